#pragma once

// Private to the shape sources: reading one key of a shape's settings node.

#include "Core/Common/Settings.h"
#include "Core/Common/SettingsContainers.h"
#include "Core/Common/SettingsQtTypes.h"
#include "Core/Common/StorageErrors.h"

#include <QString>

namespace DataObjects::Private
{
//! The value under key, or fallback when the node has no such key. A key that cannot be
//! read (there only as collection items, or a list with a gap among its items) is
//! reported and reads as fallback too, so a malformed document never stops a shape from
//! reading.
template <typename T>
T readSetting(const Storage::Settings& node, const QString& key, const T& fallback)
{
    if (!node.Contains(key))
        return fallback;
    try
    {
        return node.Get(key, fallback);
    }
    catch (const Storage::NotExistingSetting& error)
    {
        node.Report(QStringLiteral("Setting \"") + key + QStringLiteral("\" cannot be read: ") + error.message());
        return fallback;
    }
}
} // namespace DataObjects::Private
