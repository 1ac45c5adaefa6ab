#pragma once

// Custom image tags: named texts attached to images, kept in a store as the family
// "CustomImageTag_Count" and "CustomImageTag" i "_Name" / "_Value" for i from 0.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace DataObjects
{
class Attributes;

struct CustomImageTag
{
    QString name;
    QString value;
};

//! The tags of the store in index order; none when the count is absent or negative,
//! and never more than the store has attributes.
WEXBASE_EXPORT std::vector<CustomImageTag> getCustomImageTags(const Attributes& attributes);
//! The value of the first tag of that name (Latin-1, compared exactly).
WEXBASE_EXPORT std::optional<QString> getCustomImageTag(const std::vector<CustomImageTag>& tags,
                                                        const std::string& name);
//! Writes the count and the tags; attributes of higher indices of an earlier, larger
//! family stay (delete the family first to shrink it).
WEXBASE_EXPORT void setCustomImageTags(const std::vector<CustomImageTag>& tags, Attributes& attributes);
WEXBASE_EXPORT void deleteCustomImageTags(Attributes& attributes);
} // namespace DataObjects
