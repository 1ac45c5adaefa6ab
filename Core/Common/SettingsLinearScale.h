#pragma once

// Settings form of the linear calibration scale: class "LinearScale", version 1, with
// "Offset" and "Factor" (doubles), "Unit" and "Description" (texts). The change
// callback of a scale is not stored. Found by argument-dependent lookup, so
// Settings::Set, Get and Read take scales once this header is included.

#include "Core/Common/Settings.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

namespace Storage
{
//! "LinearScale"
WEXBASE_EXPORT extern const QString LinearScaleClassName;

WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const Hn::LinearScale& scale);
//! Always assigns the scale with its set(), so its change callback runs exactly once.
//! A node of another class gives the identity scale; another version is reported
//! ("Not supported version (n)") and gives the identity scale too. Missing keys give
//! factor 1, offset 0 and empty texts.
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, Hn::LinearScale& scale);
} // namespace Storage
