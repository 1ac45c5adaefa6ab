#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <map>

//! Attributes that a host application attaches to everything the data writers write
//! (for example the product version or the processing machine). Each entry is either
//! active (written) or deactivated (kept aside until activated again). The registries
//! take no lock: hosts fill them before writers run on other threads.
namespace SetApi::SystemAttributes
{
//! The product version that wrote the data.
inline const QString SoftwareVersion = QStringLiteral("_ZentuVersion");
//! The machine that processed the data.
inline const QString Worker = QStringLiteral("ProcessedByHost");

//! Sets the active entry `name` to `value`; throws RTE::VerificationFailed on an empty name.
WEXBASE_EXPORT void Register(const QString& name, const QString& value);
//! Moves an active entry aside; unknown names are ignored.
WEXBASE_EXPORT void Deactivate(const QString& name);
//! Moves a deactivated entry back, replacing an active one of the same name.
WEXBASE_EXPORT void Activate(const QString& name);
//! The active entries in name order.
WEXBASE_EXPORT const std::map<QString, QString>& Get();

namespace Tests
{
//! Empties the active registry; deactivated entries stay.
WEXBASE_EXPORT void ClearRegistry();
} // namespace Tests
} // namespace SetApi::SystemAttributes
