#include "Core/Sets/DataObjectSerialization/AttributeBlock.h"

#include "Core/Sets/DataObjectSerialization/LegacyProfile.h"
#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"

#include "Buffer2File.IM7/Container/Bytes.h"
#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/LeadingNumbers.h"
#include "Buffer2File.IM7/Container/Records.h"
#include "Buffer2File.IM7/IM7Attributes.h"

#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "Core/Buffer/BufferAttributes.h"
#include "Core/Common/Attr.h"
#include "Utils/StringConversion.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace PrivateBufferIM7
{
namespace
{
using DataObjects::AttributeValue;
using DataObjects::GlobalAndFrameAttributes;
using IM7Container::ArrayItem;
using IM7Container::ElementType;

std::size_t frameCountOf(const GlobalAndFrameAttributes& attributes)
{
    return attributes.frameAttributes.size();
}

//! Whether the index from a key's trailing digits names one of the frames.
bool namesFrame(const GlobalAndFrameAttributes& attributes, int frameIndex)
{
    return frameIndex >= 0 && static_cast<std::size_t>(frameIndex) < frameCountOf(attributes);
}

//! The scale list of frame scales that a "FrameScale<axis>" name sets; null for other names.
std::vector<Hn::LinearScale>* frameScalesOf(GlobalAndFrameAttributes& attributes, const std::string& name)
{
    static const std::string prefix = "FrameScale";
    if (name.size() != prefix.size() + 1 || !name.starts_with(prefix))
        return nullptr;
    switch (name.back())
    {
    case 'X':
        return &attributes.frameScalesX;
    case 'Y':
        return &attributes.frameScalesY;
    case 'Z':
        return &attributes.frameScalesZ;
    case 'I':
        return &attributes.frameScalesI;
    default:
        return nullptr;
    }
}

std::vector<Hn::LinearScale>& axisScalesOf(GlobalAndFrameAttributes& attributes, char axis)
{
    switch (axis)
    {
    case 'X':
        return attributes.frameScalesX;
    case 'Y':
        return attributes.frameScalesY;
    case 'Z':
        return attributes.frameScalesZ;
    default:
        return attributes.frameScalesI;
    }
}

template <typename T>
AttributeValue listOf(std::string_view bytes)
{
    std::vector<T> values(bytes.size() / sizeof(T));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = IM7Container::loadLE<T>(bytes.data() + i * sizeof(T));
    return AttributeValue(values);
}

//! The flat list of an array or table item's values, in their element type.
AttributeValue listValue(const ArrayItem& array)
{
    switch (array.element)
    {
    case ElementType::Float:
        return listOf<float>(array.values);
    case ElementType::Int32:
        return listOf<int>(array.values);
    case ElementType::Word:
        return listOf<unsigned short>(array.values);
    default:
        return listOf<double>(array.values);
    }
}

//! The data-object model's sink of the attribute items.
class DataObjectSink final : public BufferApi::IM7Attributes::AttributeItemSink
{
public:
    explicit DataObjectSink(GlobalAndFrameAttributes& attributes) : m_attributes(attributes) {}

    void axisScale(char axis, const SCScale& scale) override
    {
        for (Hn::LinearScale& frameScale : axisScalesOf(m_attributes, axis))
            frameScale = scale;
    }
    void fixedText(const std::string& name, const QString& value) override
    {
        CreateAttribute(m_attributes, name, value);
    }
    void keyedText(const std::string& key, const QString& value) override { CreateAttribute(m_attributes, key, value); }
    void frameScale(const SCScale& scale) override
    {
        CreateAttribute(m_attributes, Attr::frameScale, scale.ToString());
    }
    void array(const ArrayItem& array) override
    {
        // Neither empty names nor typed scalars travel as array items (the buffer reader
        // drops them too).
        if (array.key.empty() || array.key.starts_with("TS:"))
            return;
        std::string name;
        int frameIndex = -1;
        BufferApi::Attributes::GetFrameIndexAndName(array.key, name, frameIndex);
        if (namesFrame(m_attributes, frameIndex))
            m_attributes.frameAttributes[static_cast<std::size_t>(frameIndex)].setAV(name, listValue(array));
        else
            // Digits that name no frame end the name of a global attribute: it keeps its
            // whole name.
            m_attributes.globalAttributes.setAV(array.key, listValue(array));
    }

private:
    GlobalAndFrameAttributes& m_attributes;
};

//! "Component..." keys: only the names and scales of extra scalar planes are kept, with
//! their digits, in the global attributes.
void storeComponentKey(GlobalAndFrameAttributes& attributes, const std::string& key, const std::string& name,
                       const QString& value)
{
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    const std::string_view stem = std::string_view(name).substr(0, digits);
    if (stem == "ComponentName" || stem == "ComponentScale")
        attributes.globalAttributes.setValue(key, value);
}
} // namespace

void ReadIM7Attributes(IM7Container::FileReader& reader, GlobalAndFrameAttributes& attributes)
{
    DataObjectSink sink(attributes);
    BufferApi::IM7Attributes::ParseIM7Attributes(reader, sink);
}

void CreateAttribute(GlobalAndFrameAttributes& attributes, const std::string& key, const QString& value)
{
    std::string name;
    int frameIndex = -1;
    if (!BufferApi::Attributes::GetFrameIndexAndName(key, name, frameIndex))
        return; // empty keys, typed scalars, lone digits
    DataObjects::AttributesContainer& global = attributes.globalAttributes;
    const bool inFrame = namesFrame(attributes, frameIndex);
    // Digits that name no frame end the name of a global attribute: it keeps its whole
    // name rather than being dropped (as the buffer reader keeps it).
    const bool beyondFrames = frameIndex >= 0 && !inFrame;

    if (key.find('.') != std::string::npos)
    {
        if (inFrame)
            attributes.frameAttributes[static_cast<std::size_t>(frameIndex)].setValue(name, value);
        else
            global.setValue(key, value);
        return;
    }
    if (name == "Frame_RGB_MATRIX")
    {
        // The value counts frames from 1; a text that is no number names none.
        const long long frame = IM7Container::LeadingInteger(Hn::toStdString(value));
        if (frame >= 1 && static_cast<unsigned long long>(frame) <= frameCountOf(attributes))
            attributes.frameAttributes[static_cast<std::size_t>(frame - 1)].setValue(Attr::rgbFrame,
                                                                                     QStringLiteral("1"));
        return;
    }
    if (name.starts_with("Component"))
    {
        storeComponentKey(attributes, key, name, value);
        return;
    }
    if (beyondFrames || frameIndex < 0)
    {
        global.setValue(beyondFrames ? key : name, value);
        return;
    }
    if (std::vector<Hn::LinearScale>* scales = frameScalesOf(attributes, name))
    {
        if (static_cast<std::size_t>(frameIndex) >= scales->size())
            return;
        SCScale scale;
        scale.Read(value);
        // Only the four values of the scale; the frame's scale keeps its own callback.
        (*scales)[static_cast<std::size_t>(frameIndex)] = scale;
        return;
    }
    attributes.frameAttributes[static_cast<std::size_t>(frameIndex)].setValue(name, value);
}
} // namespace PrivateBufferIM7

namespace SetApi
{
void LoadBufferLibFile::readAttributes()
{
    if (!isValid() || m_attributesRead)
        return;
    m_attributesRead = true;

    // One container and one scale of each kind per frame; the block fills them. A scale
    // the block does not set keeps what the buffer reader's frames start with: pixels for
    // the axes, counts for the intensity of images and pixels for that of vectors.
    const std::size_t frames = m_structureInformation.frameCount;
    m_attributes.frameAttributes.assign(frames, DataObjects::AttributesContainer());
    const Hn::LinearScale axis(1.0, 0.0, QStringLiteral("pixel"), QString());
    m_attributes.frameScalesX.assign(frames, axis);
    m_attributes.frameScalesY.assign(frames, axis);
    m_attributes.frameScalesZ.assign(frames, axis);
    m_attributes.frameScalesI.assign(
        frames, m_vectorFile ? axis : Hn::LinearScale(1.0, 0.0, QStringLiteral("counts"), QString()));
    PrivateBufferIM7::ReadIM7Attributes(fileReader(), m_attributes);

    // Where the buffer was loaded from; where it was once stored or loaded belongs to
    // that other set.
    DataObjects::AttributesContainer& global = m_attributes.globalAttributes;
    global.setValue(Attr::loadFile, m_fileName);
    for (const Attr::Name* name : {&Attr::sourceFileExp, &Attr::sourceSet, &Attr::sourceSetIndex, &Attr::loadSet,
                                   &Attr::loadSetIndex, &Attr::loadSetType})
        global.remove(*name);
    global.remove(static_cast<const std::string&>(Attr::pathValuePrefix) + '*');
}

void LoadBufferLibFile::postLoadAttributeModifications(int packType)
{
    DataObjects::GlobalAndFrameAttributes& attributes = m_attributes;
    DataObjects::AttributesContainer& global = attributes.globalAttributes;
    DataObjects::BufferStructureInformation& structure = m_structureInformation;

    // Images whose invalid pixels are stored as zeros have a mask.
    if (!m_vectorFile && !structure.hasMask)
    {
        const std::string& zero = Attr::displayReplaceByZero;
        structure.hasMask =
            global.contains(zero) ||
            std::any_of(attributes.frameAttributes.begin(), attributes.frameAttributes.end(),
                        [&zero](const DataObjects::AttributesContainer& frame) { return frame.contains(zero); });
    }

    global.setValue(Attr::headerPackType, QString::number(packType));
    if (!structure.softwareVersion.isNull())
        global.setValue(Attr::headerMinimalVersion, QStringLiteral("%1.%2")
                                                        .arg(structure.softwareVersion.majorVersion())
                                                        .arg(structure.softwareVersion.minorVersion()));

    PrivateBufferIM7::PostLoadIM7_ChangeOldDtAttributesToAcqTime(attributes);

    // A profile set stored as one image is described as one frame per row.
    if (m_legacyProfile)
    {
        if (PrivateBufferIM7::IsLegacyProfile(structure, attributes))
        {
            structure.frameCount = structure.height;
            structure.height = 1;
        }
        else
            m_legacyProfile = false;
    }

    // Profile titles of older files.
    if (global.contains(Attr::preferredDisplayMode))
    {
        const std::string oldTitle = "Title";
        for (DataObjects::AttributesContainer& frame : attributes.frameAttributes)
        {
            if (!frame.contains(oldTitle))
                continue;
            const DataObjects::AttributeValue title = frame.attributeValue(oldTitle);
            frame.remove(oldTitle);
            frame.setValue(Attr::title, title.toString());
        }
    }
}
} // namespace SetApi
