/*
 * Turns the attributes and scales held by data objects into items of a buffer file and exposes
 * pixel storages in the form a writer needs. WriteIM7Attributes drives the attribute part: it
 * takes the scales of the first frame, passes the global set and then the set of each frame
 * through AppendIM7Attributes, and closes the block. AppendIM7Attributes chooses the item form
 * from the type of each value, and the encoding itself is left to the IM7Attributes functions. No
 * state is kept between calls; the order of items in the file is simply the order of calls on the
 * shared writer. The pixel helpers are independent of this and depend on one type check,
 * GetDataTypeOfImageData.
 */
#include "Core/Sets/DataObjectSerialization/StoreAttributeBlock.h"

#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Buffer2File.IM7/Container/SCScale.h"
#include "Buffer2File.IM7/IM7Attributes.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/RGBImage.h"

#include <cstdint>
#include <string_view>

namespace SetApi
{
// Factor 1 and offset 0 map each value to itself, so a frame whose scales are never set keeps its
// raw values, without unit or description.
FrameScales::FrameScales()
    : x(1.0, 0.0, QString(), QString()), y(1.0, 0.0, QString(), QString()), z(1.0, 0.0, QString(), QString()),
      intensity(1.0, 0.0, QString(), QString())
{
}

FrameScales::~FrameScales() = default;
} // namespace SetApi

namespace PrivateBufferIM7
{
namespace Items = BufferApi::IM7Attributes;
using DataObjects::AttributeValue;
using IM7Container::ElementType;

namespace
{
// The view does not own the bytes: the vector must outlive it and stay unchanged. Three floats
// give a view of 12 bytes.
template <typename T>
std::string_view bytesOf(const std::vector<T>& values)
{
    // The files are little-endian, as the machines this library runs on.
    return {reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T)};
}

// T and `element` must describe the same type, because the bytes go out as they lie in memory and
// `element` is passed along as their type.
template <typename T>
void writeList(IM7Container::FileWriter& writer, const std::string& name, const AttributeValue& value,
               ElementType element)
{
    // A named local keeps the list alive while WriteArrayItem reads it through the view of
    // bytesOf.
    const std::vector<T> values = value.value<std::vector<T>>();
    Items::WriteArrayItem(writer, name, element, static_cast<std::uint32_t>(values.size()), 1, bytesOf(values));
}

QString globalText(const DataObjects::Attributes& global, const std::string& name)
{
    return global.attributeValue(name).toString();
}
} // namespace

void WriteIM7Attributes(IM7Container::FileWriter& writer, const std::vector<SetApi::FrameScales>& frameScales,
                        const DataObjects::Attributes& global,
                        const std::vector<const DataObjects::Attributes*>& frames)
{
    // at() throws for an empty list here, before any item is written.
    const SetApi::FrameScales& first = frameScales.at(0);
    Items::WriteScaleItems(writer, first.x, first.y, first.z, first.intensity);
    AppendIM7Attributes(writer, global, std::string());
    for (std::size_t f = 0; f < frameScales.size(); ++f)
    {
        // A list shorter than the scales throws here, and a null entry is refused by the next
        // check; the items of earlier frames have already been written by then.
        const DataObjects::Attributes* attributes = frames.at(f);
        RTE_CHECK_ARGUMENT(attributes != nullptr);
        // The index becomes part of the name: an attribute "A" of frame 2 is written as "A2",
        // which keeps the sets of different frames apart.
        AppendIM7Attributes(writer, *attributes, std::to_string(f));
        const SetApi::FrameScales& scales = frameScales[f];
        Items::WriteFrameScales(writer, static_cast<int>(f), scales.x, scales.y, scales.z, scales.intensity);
    }
    // These three texts come from the global set, where AppendIM7Attributes passes over attributes
    // that have an item of their own.
    Items::WriteAttributeBlockEnd(writer, globalText(global, Attr::comment), globalText(global, Attr::time),
                                  globalText(global, Attr::date), false);
}

QString AppendIM7Attributes(IM7Container::FileWriter& writer, const DataObjects::Attributes& attributes,
                            const std::string& suffix)
{
    for (const DataObjects::Attribute& attribute : attributes.toStdVector())
    {
        const std::string name = attribute.name + suffix;
        // Only the global set is filtered. With a frame suffix the test is skipped, so a frame's
        // attribute of the same name is written as an ordinary item.
        if (suffix.empty() && Items::HasItemOrSectionOfItsOwn(name))
            continue;
        const AttributeValue& value = attribute.value;
        switch (value.GetType())
        {
        case AttributeValue::Null:
            break;
        case AttributeValue::UInt16List:
            writeList<unsigned short>(writer, name, value, ElementType::Word);
            break;
        case AttributeValue::Int32List:
            writeList<int>(writer, name, value, ElementType::Int32);
            break;
        case AttributeValue::FloatList:
            writeList<float>(writer, name, value, ElementType::Float);
            break;
        case AttributeValue::DoubleList:
            writeList<double>(writer, name, value, ElementType::Double);
            break;
        // Scalars of every type are stored as text. A value that is neither a scalar nor one of
        // the four lists above writes no item.
        default:
            if (value.IsScalar())
                Items::WRITE_ITEM_STRING(writer, name, value.toString());
            break;
        }
    }
    return QString();
}

int ScaleToCharArray(const Hn::LinearScale& scale, char* buffer, int size)
{
    return BufferApi::SCScale(scale).Write(buffer, size);
}

BufferApi::E_DataType GetDataTypeOfImageData(const DataObjects::ImageDataVariant* data)
{
    using namespace DataObjects;
    // A dynamic_cast of a null pointer gives null, so null data falls through all the tests to
    // DT_UNKNOWN.
    if (dynamic_cast<const ImageData<unsigned char>*>(data) != nullptr)
        return BufferApi::DT_BYTE;
    if (dynamic_cast<const ImageData<double>*>(data) != nullptr)
        return BufferApi::DT_DOUBLE;
    if (dynamic_cast<const ImageData<float>*>(data) != nullptr)
        return BufferApi::DT_FLOAT;
    if (dynamic_cast<const ImageData<int>*>(data) != nullptr)
        return BufferApi::DT_INT32;
    if (dynamic_cast<const ImageData<unsigned int>*>(data) != nullptr)
        return BufferApi::DT_UINT32;
    if (dynamic_cast<const ImageData<unsigned short>*>(data) != nullptr)
        return BufferApi::DT_WORD;
    return BufferApi::DT_UNKNOWN;
}

const void* GetRawDataFromImageData(const DataObjects::ImageDataVariant& data)
{
    using namespace DataObjects;
    // The static_casts below are valid only because the type was established by dynamic_cast just
    // before. A storage type added to GetDataTypeOfImageData needs a case here too, or it ends in
    // the exception.
    switch (GetDataTypeOfImageData(&data))
    {
    case BufferApi::DT_BYTE:
        return static_cast<const ImageData<unsigned char>&>(data).GetRawPointer();
    case BufferApi::DT_DOUBLE:
        return static_cast<const ImageData<double>&>(data).GetRawPointer();
    case BufferApi::DT_FLOAT:
        return static_cast<const ImageData<float>&>(data).GetRawPointer();
    case BufferApi::DT_INT32:
        return static_cast<const ImageData<int>&>(data).GetRawPointer();
    case BufferApi::DT_UINT32:
        return static_cast<const ImageData<unsigned int>&>(data).GetRawPointer();
    case BufferApi::DT_WORD:
        return static_cast<const ImageData<unsigned short>&>(data).GetRawPointer();
    default:
        break;
    }
    RTE_THROW(RTE::Exception, QStringLiteral("Unsupported image data type"));
}

std::unique_ptr<RgbQuad[]> convertRGBImageToRGBQUAD(const DataObjects::RGBImage& image)
{
    const unsigned int width = image.GetWidth();
    const unsigned int height = image.GetHeight();
    // The count in 64 bits: a 32-bit product would wrap for large images and give an
    // array smaller than the pixels written into it.
    auto pixels = std::make_unique<RgbQuad[]>(std::size_t(width) * height);
    RgbQuad* out = pixels.get();
    // The loop order fixes the layout: pixel (x, y) lands at y × width + x, so in an image 3
    // pixels wide, (1, 1) is element 4.
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
            *out++ = image.GetPixelAsRGBQUAD(x, y);
    return pixels;
}
} // namespace PrivateBufferIM7
