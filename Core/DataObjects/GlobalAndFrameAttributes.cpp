/*
 * Answers name queries on a set of attribute containers and fills that set from a buffer. The two
 * contains overloads route a scope to the matching getter and test whether it found something, so
 * lookup rules live in the getters alone. Getters hand out copies, and a missing name is an empty
 * optional instead of an error. The buffer functions read a buffer's frames into plain values.
 */
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/DeviceDataFromAttributes.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"

#include "Utils/StringConversion.h"

#include <algorithm>

namespace DataObjects
{
namespace
{
//! The attribute of the name in the container, as its stored name and a copy of its value.
std::optional<Attribute> attributeIn(const AttributesContainer& container, const std::string& name)
{
    // Asked first, so that a missing name stays distinct from an attribute that is present with an
    // empty value.
    if (!container.contains(name))
        return std::nullopt;
    if (name.empty())
    {
        // The store refuses to read the empty name, which it may nevertheless hold.
        for (Attribute& attribute : container.toStdVector())
            if (attribute.name.empty())
                return attribute;
    }
    return Attribute(name, container.attributeValue(name));
}
} // namespace

Variant::~Variant() = default;

std::optional<Attribute> GlobalAndFrameAttributes::getGlobalAttribute(const QString& name) const
{
    return attributeIn(globalAttributes, Hn::toStdString(name));
}

// Element i belongs to frame i: with three frames and the name only in the second, the result is
// empty, attribute, empty.
std::vector<std::optional<Attribute>> GlobalAndFrameAttributes::getFrameAttributes(const QString& name) const
{
    const std::string key = Hn::toStdString(name);
    std::vector<std::optional<Attribute>> result;
    result.reserve(frameAttributes.size());
    for (const AttributesContainer& frame : frameAttributes)
        result.push_back(attributeIn(frame, key));
    return result;
}

std::optional<RTE::DeviceDataT<double>> GlobalAndFrameAttributes::getDeviceData(const QString& name) const
{
    // Cuts "Laser - Power - Max" to "Laser"; a name without the separator is used whole.
    const QString entryName = name.section(QStringLiteral(" - "), 0, 0);
    for (RTE::DeviceDataT<double>& entry : GetAllDevData(globalAttributes))
        if (entry.getName() == entryName)
            return entry;
    return std::nullopt;
}

std::optional<CustomImageTag> GlobalAndFrameAttributes::getCustomImageTag(const QString& name) const
{
    for (CustomImageTag& tag : DataObjects::getCustomImageTags(globalAttributes))
        if (tag.name == name)
            return tag;
    return std::nullopt;
}

bool GlobalAndFrameAttributes::contains(const QString& name, AttributeScope scope) const
{
    switch (scope)
    {
    case AttributeScope::Global:
        return getGlobalAttribute(name).has_value();
    case AttributeScope::Frame:
    {
        const auto frames = getFrameAttributes(name);
        // One frame with the name is enough, and an object without frames gives false.
        return std::any_of(frames.begin(), frames.end(), [](const auto& a) { return a.has_value(); });
    }
    case AttributeScope::DeviceData:
        return getDeviceData(name).has_value();
    case AttributeScope::CustomImageTag:
        return getCustomImageTag(name).has_value();
    // Reached by None and by a number outside the enumeration.
    default:
        return false;
    }
}

bool GlobalAndFrameAttributes::contains(const std::string& name, AttributeScope scope) const
{
    // Each byte becomes one character and turns back into the same byte in the attribute lookup,
    // so the UTF-8 bytes C3 A9 pass as two characters and still match a stored name with these
    // bytes.
    return contains(QString::fromLatin1(name), scope);
}

std::vector<CustomImageTag> getCustomImageTags(const GlobalAndFrameAttributes& attributes)
{
    return getCustomImageTags(attributes.globalAttributes);
}

// Each pass of the loop appends once to the frame attributes and to all four scale lists, so one
// index means the same frame in all five.
GlobalAndFrameAttributes GetBufferAttributes(const BufferApi::I_Buffer& buffer)
{
    // BufferAttributes takes a non-const reference, hence the cast; the attributes are only copied
    // out here.
    auto& target = const_cast<BufferApi::I_Buffer&>(buffer);
    GlobalAndFrameAttributes result;
    result.globalAttributes = AttributesContainer(BufferAttributes(target));
    const unsigned int frames = buffer.GetFrameCount();
    result.frameAttributes.reserve(frames);
    for (unsigned int i = 0; i < frames; ++i)
    {
        BufferApi::I_Frame* frame = buffer.GetFrame(i);
        result.frameAttributes.emplace_back(BufferAttributes(*frame));
        result.frameScalesX.push_back(frame->GetScaleX());
        result.frameScalesY.push_back(frame->GetScaleY());
        result.frameScalesZ.push_back(frame->GetScaleZ());
        result.frameScalesI.push_back(frame->GetScaleI());
    }
    return result;
}

BufferStructureInformation GetBufferStructureInformationForBuffer(const BufferApi::I_Buffer& buffer)
{
    BufferStructureInformation info;
    info.frameCount = buffer.GetFrameCount();
    const BufferApi::I_Frame* frame = info.frameCount > 0 ? buffer.GetFrame(0) : nullptr;
    if (frame == nullptr)
        return info;
    info.width = frame->GetSizeX();
    info.height = frame->GetSizeY();
    info.depth = frame->GetSizeZ();
    info.dataType = frame->GetDataType();
    info.hasMask = frame->HasMask();
    // The vector test comes first and decides alone: a vector frame is reported as no image,
    // whatever other interfaces it has, and only other frames are tested for the image interface.
    if (const auto* vector = dynamic_cast<const BufferApi::I_FrameVector*>(frame))
    {
        info.isVector = true;
        info.is3Component = dynamic_cast<const BufferApi::I_FrameVector3C*>(frame) != nullptr;
        info.isImage = false;
        info.gridX = vector->GetVectorGridX();
        info.gridY = vector->GetVectorGridY();
        info.gridZ = vector->GetVectorGridZ();
    }
    else
    {
        info.isImage = dynamic_cast<const BufferApi::I_FrameImage*>(frame) != nullptr;
    }
    return info;
}
} // namespace DataObjects
