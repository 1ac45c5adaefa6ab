/*
 * Stores a list of name/value texts as numbered keys of an attribute store, with one count key
 * that tells how far the numbering goes. Reading and deleting both start from that count through
 * tagCount, so pairs beyond it are neither seen nor removed. The pair keys come from tagKey, which
 * keeps writing, reading and deleting on the same spelling.
 */
#include "Core/DataObjects/CustomImageTag.h"

#include "Core/DataObjects/Attributes.h"

#include <algorithm>

namespace DataObjects
{
namespace
{
const std::string prefix = "CustomImageTag";
const std::string countSuffix = "_Count";
const std::string nameSuffix = "_Name";
const std::string valueSuffix = "_Value";

// Index 2 with nameSuffix gives "CustomImageTag2_Name"; the number is not padded.
std::string tagKey(std::size_t index, const std::string& suffix)
{
    return prefix + std::to_string(index) + suffix;
}

//! The tag count of the store limited to what it can hold; nothing when it has none.
std::optional<std::size_t> tagCount(const Attributes& attributes)
{
    const std::string countKey = prefix + countSuffix;
    if (!attributes.contains(countKey))
        return std::nullopt;
    const int count = attributes.attributeValue(countKey).value<int>();
    if (count <= 0)
        return 0;
    // A count of 1000 in a store of 7 attributes gives 7, so a wrong count can neither reserve a
    // huge block nor run a long loop.
    return std::min<std::size_t>(static_cast<std::size_t>(count), attributes.toStdVector().size());
}
} // namespace

std::vector<CustomImageTag> getCustomImageTags(const Attributes& attributes)
{
    std::vector<CustomImageTag> tags;
    const std::optional<std::size_t> count = tagCount(attributes);
    if (!count)
        return tags;
    tags.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i)
        tags.push_back({attributes.attribute(tagKey(i, nameSuffix)).value.toString(),
                        attributes.attribute(tagKey(i, valueSuffix)).value.toString()});
    return tags;
}

std::optional<QString> getCustomImageTag(const std::vector<CustomImageTag>& tags, const std::string& name)
{
    const QString wanted = QString::fromLatin1(name);
    for (const CustomImageTag& tag : tags)
        if (tag.name == wanted)
            return tag.value;
    return std::nullopt;
}

void setCustomImageTags(const std::vector<CustomImageTag>& tags, Attributes& attributes)
{
    attributes.setAttribute(Attribute(prefix + countSuffix, AttributeValue(static_cast<int>(tags.size()))));
    for (std::size_t i = 0; i < tags.size(); ++i)
    {
        attributes.setAttribute(Attribute(tagKey(i, nameSuffix), AttributeValue(tags[i].name)));
        attributes.setAttribute(Attribute(tagKey(i, valueSuffix), AttributeValue(tags[i].value)));
    }
}

void deleteCustomImageTags(Attributes& attributes)
{
    // Taken once, before the loop: the limit in tagCount depends on the size of the store, which
    // shrinks with the removals below.
    const std::optional<std::size_t> count = tagCount(attributes);
    if (!count)
        return;
    for (std::size_t i = 0; i < *count; ++i)
    {
        attributes.remove(tagKey(i, nameSuffix));
        attributes.remove(tagKey(i, valueSuffix));
    }
    attributes.remove(prefix + countSuffix);
}
} // namespace DataObjects
