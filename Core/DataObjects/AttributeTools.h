#pragma once

// Tools over the attribute record of a data object: all attribute texts keyed by
// prefixed names, placeholders such as "<attr:Gain>" in user texts (file names) resolved
// from them, and lookups across global and frame attributes.

#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "Core/Common/HierarchyPath.h"
#include "Core/Common/TimeStamp.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <map>
#include <optional>
#include <string>

namespace DataObjects
{
namespace PlaceholderPrefix
{
//! "attr:"
extern WEXBASE_EXPORT const QString attrPrefix;
//! "device:"
extern WEXBASE_EXPORT const QString devDataPrefix;
//! "tag:"
extern WEXBASE_EXPORT const QString citPrefix;
} // namespace PlaceholderPrefix

//! The level of attributes that the dictionary does not place: "Misc".
extern WEXBASE_EXPORT const RTE::HierarchyPath MiscAttributeLevel;

//! "attr:" + name for every global and then every frame attribute (a later frame wins),
//! leaving out device data and custom image tags; with the flags also "tag:" + tag name
//! and "device:" + alias with the average of the entry (six significant digits).
WEXBASE_EXPORT std::map<QString, QString> GetKeyValuePairsFromAttributes(const GlobalAndFrameAttributes& attributes,
                                                                         bool withCustomImageTags, bool withDeviceData);

//! Replaces every placeholder "<attr:Name>", "<device:Alias>" or "<tag:Name>" of the text
//! by its value, "_" when there is none. The text is read once from the start, so text
//! that a replacement brings in is never resolved again. With makeValidFileName the
//! values are made valid as one file name ("." and ".." become "_").
WEXBASE_EXPORT QString resolveAttributes(const QString& text, const GlobalAndFrameAttributes& attributes,
                                         bool makeValidFileName);

WEXBASE_EXPORT bool containsAttribute(const GlobalAndFrameAttributes& attributes, const std::string& name);
//! The text of the global attribute, else of the first frame holding it, else empty.
WEXBASE_EXPORT QString getAttributeValue(const GlobalAndFrameAttributes& attributes, const std::string& name);
//! "Global", "Frame", "Device Data", "Custom Image Tag"; "None" for any other scope.
WEXBASE_EXPORT QString getAttributeScopeAsString(AttributeScope scope);
WEXBASE_EXPORT std::optional<RTE::TimeStamp> getTimeStampFromAttributes(const AttributesContainer& attributes);
//! "CellSizeOrientation" is 10.
WEXBASE_EXPORT bool hasEllipseData(const Attributes& attributes);
} // namespace DataObjects
