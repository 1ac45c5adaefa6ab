/*
 * Turns data objects into text so that a test can compare two of them and show where they differ.
 * The describe overloads build on each other: the one for a general object finds the concrete
 * buffer type, the buffer overloads walk through frames and planes, and these add masks, scales,
 * scalar fields and attributes. An overload can call only those declared above it, so their order
 * in the file matters. expectSameDescription takes two finished texts and uses headings such as
 * "frame " and "plane " to say where a difference lies, so the wording of both has to change
 * together.
 */
#pragma once

// Line-by-line descriptions of data objects for comparisons with readable differences:
// pixels, scalar fields and vector components as their bytes (so that equal texts mean
// bit-equal data), masks, enabled flags, active choices and processing flags, the X, Y, Z
// and intensity scales, and every attribute with its value type.

#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/Variant.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace DataObjectDescription
{
//! The shortest text that reads back as the same double.
inline std::string number(double value)
{
    // The shortest form of a double takes at most 24 characters, so the buffer suffices and the
    // error code needs no check. to_chars writes no terminating zero, which is why the string is
    // built from the end pointer.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Writes the bytes in memory order, so the 16-bit value 0x1234 reads 3412 on a little-endian
// machine. Texts are therefore comparable only between machines of the same byte order. A size of
// zero gives an empty text.
inline std::string hexBytes(const void* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i)
    {
        // The high half of the byte comes first: 0x5A gives '5' and then 'a'.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The quotes make an empty unit or a trailing space visible. Factor 2, offset 0.5, unit mm and
// description x give: 2 0.5 'mm' 'x'.
inline std::string describe(const Hn::LinearScale& s)
{
    return number(s.getFactor()) + " " + number(s.getOffset()) + " '" + s.getUnit().toStdString() + "' '" +
           s.getDescription().toStdString() + "'";
}

// The type number goes in front so that values of different types never match, even if their
// contents read the same, such as the number 5 and the text 5.
inline std::string describe(const DataObjects::AttributeValue& value)
{
    using V = DataObjects::AttributeValue;
    std::string text = "type " + std::to_string(int(value.GetType())) + ": ";
    // Widening to double is exact for all four element types used below, so different numbers give
    // different texts. A float 0.1 appears as 0.10000000149011612. Each element is followed by a
    // comma, so {1, 2} gives "1,2," and an empty list gives nothing after the type.
    auto list = [&text]<typename T>(const std::vector<T>& elements) {
        for (const T& e : elements)
            text += number(double(e)) + ",";
    };
    switch (value.GetType())
    {
    case V::UInt16List:
        list(value.value<std::vector<unsigned short>>());
        break;
    case V::Int32List:
        list(value.value<std::vector<int>>());
        break;
    case V::FloatList:
        list(value.value<std::vector<float>>());
        break;
    case V::DoubleList:
        list(value.value<std::vector<double>>());
        break;
    // Types without a case of their own are compared through their text form.
    default:
        text += value.toUnicode().toStdString();
    }
    return text;
}

//! Every attribute, one per line, in name order.
inline std::string describe(const DataObjects::Attributes& attributes, const std::string& indent = "  ")
{
    // The order is the one toStdVector() delivers, since nothing is sorted here. Two objects match
    // only if that order agrees too.
    std::string text;
    for (const DataObjects::Attribute& a : attributes.toStdVector())
        text += indent + a.name + " = " + describe(a.value) + "\n";
    return text;
}

// One line per row with '1' for a valid pixel and '0' for a masked one, so a difference can be
// traced to its row by the line number.
inline std::string describe(const DataObjects::Mask& mask)
{
    std::string text;
    for (unsigned int y = 0; y < mask.GetHeight(); ++y)
    {
        text += "  mask ";
        for (unsigned int x = 0; x < mask.GetWidth(); ++x)
            text += mask.IsValid(x, y) ? '1' : '0';
        text += '\n';
    }
    return text;
}

//! Element type, size and the bytes of every row.
inline std::string describe(const DataObjects::ImageDataVariant& data, const std::string& label)
{
    // The visitor calls the lambda with the concrete image type, and T then supplies the element
    // size for the byte dump.
    return DataObjects::visitImageData(
        [&label]<typename T>(const DataObjects::ImageData<T>& typed) {
            std::string text = label + " type " + std::to_string(int(typed.GetDataType())) + " " +
                               std::to_string(typed.GetWidth()) + "x" + std::to_string(typed.GetHeight()) + "\n";
            // Rows are read as lying one after another with no padding. The row index is widened
            // to 64 bits before the multiplication, because y * width could wrap in 32 bits for a
            // very large image. A row of three 16-bit pixels gives 6 bytes, or 12 digits.
            for (unsigned int y = 0; y < typed.GetHeight(); ++y)
                text += "  " +
                        hexBytes(typed.GetRawPointer() + std::uint64_t(y) * typed.GetWidth(),
                                 sizeof(T) * typed.GetWidth()) +
                        "\n";
            return text;
        },
        data);
}

// Each field gives a line with its scale, followed by its data under the same label, so a
// difference can be assigned to a field by name. The fields follow the order of GetNames().
inline std::string describe(const DataObjects::ScalarFields& fields)
{
    std::string text;
    for (const QString& name : fields.GetNames())
    {
        const auto field = fields.Get(name);
        text += "  field '" + name.toStdString() + "' scale " + describe(field->GetScaleI()) + "\n";
        text += describe(field->GetData(), "  field '" + name.toStdString() + "'");
    }
    return text;
}

// Bundles the scales of one object for a single describe call. The pointers own nothing, and the
// scales must outlive that call. Only z may be null, as the others are dereferenced without a
// check.
struct Scales
{
    const Hn::LinearScale* x;
    const Hn::LinearScale* y;
    const Hn::LinearScale* z; // null for objects without one
    const Hn::LinearScale* i;
};

// A missing Z scale drops its line altogether, so such an object gives three scale lines instead
// of four.
inline std::string describe(const Scales& s)
{
    return "  scale X " + describe(*s.x) + "\n  scale Y " + describe(*s.y) + "\n" +
           (s.z != nullptr ? "  scale Z " + describe(*s.z) + "\n" : std::string()) + "  scale I " + describe(*s.i) +
           "\n";
}

//! One image plane: pixels, mask, scales, scalar fields and (with `attributes`) its attributes.
inline std::string describe(const DataObjects::ImageVariant& image, bool attributes = true)
{
    // Passing false for attributes lets two planes that differ only in their attributes compare as
    // equal.
    std::string text = describe(image.GetImageData(), "pixels");
    text += describe(image.GetMask());
    text += describe(Scales{&image.GetScaleX(), &image.GetScaleY(), &image.GetScaleZ(), &image.GetScaleI()});
    text += describe(image.GetScalarFields());
    if (attributes)
        text += "  attributes\n" + describe(image.GetAttributes(), "    ");
    return text;
}

// The type, the frame count and the global attributes come first, so a difference in structure is
// reported before the differences in pixels that follow from it.
inline std::string describe(const DataObjects::ImageBufferVariant& buffer)
{
    std::string text = "image buffer of type " + std::to_string(int(buffer.GetDataType())) + ", " +
                       std::to_string(buffer.getFrameCount()) + " frames\nglobal attributes\n" +
                       describe(buffer.GetGlobalAttributes());
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
    {
        const DataObjects::ImageVolumeVariant& volume = buffer.getFrame(f);
        text += "frame " + std::to_string(f) + " depth " + std::to_string(volume.GetDepth()) + "\n";
        for (unsigned int z = 0; z < volume.GetDepth(); ++z)
            text += "plane " + std::to_string(z) + "\n" + describe(volume.getPlane(z));
    }
    return text;
}

// Works like the image buffer overload, but a colour frame is a single image, so there is no depth
// and no plane heading.
inline std::string describe(const DataObjects::RGBImageBuffer& buffer)
{
    std::string text = "RGB image buffer, " + std::to_string(buffer.getFrameCount()) + " frames\nglobal attributes\n" +
                       describe(buffer.GetGlobalAttributes());
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
    {
        const DataObjects::RGBImage& image = buffer.getFrame(f);
        text += "frame " + std::to_string(f) + " " + std::to_string(image.GetWidth()) + "x" +
                std::to_string(image.GetHeight()) + "\n";
        for (unsigned int y = 0; y < image.GetHeight(); ++y)
        {
            // Colours are written as decimal triples, one line per row: a red and a blue pixel may
            // read "rgb 255,0,0 0,0,255".
            text += "  rgb";
            for (unsigned int x = 0; x < image.GetWidth(); ++x)
                text += " " + std::to_string(image(x, y).red) + "," + std::to_string(image(x, y).green) + "," +
                        std::to_string(image(x, y).blue);
            text += "\n";
        }
        text += describe(image.GetMask());
        text += describe(Scales{&image.GetScaleX(), &image.GetScaleY(), nullptr, &image.GetScaleI()});
        text += describe(image.GetScalarFields());
        text += "  attributes\n" + describe(image.GetAttributes(), "    ");
    }
    return text;
}

// Gives one line per grid position, row by row, with its state and its vectors, and then the parts
// shared with image planes.
inline std::string describe(const DataObjects::VectorField& field)
{
    std::string text = "  " + std::to_string(field.GetWidth()) + "x" + std::to_string(field.GetHeight()) + " grid " +
                       std::to_string(field.GetGridX()) + "," + std::to_string(field.GetGridY()) + " choices " +
                       std::to_string(field.GetChoicesCount()) + (field.HasVz() ? " three components" : "") + "\n";
    for (unsigned int y = 0; y < field.GetHeight(); ++y)
        for (unsigned int x = 0; x < field.GetWidth(); ++x)
        {
            text += "  (" + std::to_string(x) + "," + std::to_string(y) + ")" +
                    (field.IsEnabled(x, y) ? " enabled" : " disabled") + " choice " +
                    std::to_string(field.GetActiveChoice(x, y)) + " flag " +
                    std::to_string(int(field.GetProcessingFlag(x, y))) + ":";
            // Writes every stored choice, not just the active one, so a difference in an unused
            // choice is found as well.
            for (unsigned int c = 0; c < field.GetChoicesCount(); ++c)
            {
                const auto v = field.GetVectorAtChoice(x, y, c);
                // The array puts the components next to each other, whatever the layout of the
                // vector type. Two floats take 8 bytes and three take 12, so z is written only for
                // fields that have it. As bytes are compared, 0.0 and -0.0 count as different.
                const float components[3] = {v.x, v.y, v.z};
                text += " " + hexBytes(components, field.HasVz() ? 12 : 8);
            }
            text += "\n";
        }
    text += describe(field.GetMask());
    text += describe(Scales{&field.GetScaleX(), &field.GetScaleY(), &field.GetScaleZ(), &field.GetScaleI()});
    text += describe(field.GetScalarFields());
    text += "  attributes\n" + describe(field.GetAttributes(), "    ");
    return text;
}

// The grid spacing in z belongs to the whole volume and so stands in the frame line, while the x
// and y spacing is written with each plane.
inline std::string describe(const DataObjects::VectorBuffer& buffer)
{
    std::string text = "vector buffer, " + std::to_string(buffer.getFrameCount()) + " frames\nglobal attributes\n" +
                       describe(buffer.GetGlobalAttributes());
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
    {
        const DataObjects::VectorVolume& volume = buffer.getFrame(f);
        text += "frame " + std::to_string(f) + " depth " + std::to_string(volume.GetDepth()) + " grid z " +
                std::to_string(volume.GetGridZ()) + "\n";
        for (unsigned int z = 0; z < volume.GetDepth(); ++z)
            text += "plane " + std::to_string(z) + "\n" + describe(volume.getPlane(z));
    }
    return text;
}

//! Any of the three top-level objects a buffer file gives.
inline std::string describe(const DataObjects::Variant& object)
{
    if (const auto* image = dynamic_cast<const DataObjects::ImageBufferVariant*>(&object))
        return describe(*image);
    if (const auto* rgb = dynamic_cast<const DataObjects::RGBImageBuffer*>(&object))
        return describe(*rgb);
    if (const auto* vector = dynamic_cast<const DataObjects::VectorBuffer*>(&object))
        return describe(*vector);
    // For other types only the type name is written, so their contents take no part in a
    // comparison.
    return "object of type " + object.getTypeIdentifier().toStdString() + "\n";
}

//! The global attributes of any of the three top-level objects a buffer file gives.
inline DataObjects::Attributes& globalAttributes(DataObjects::Variant& object)
{
    // Returns a reference into the object, so a test can change its global attributes in place.
    // The reference is valid only as long as the object lives.
    if (auto* image = dynamic_cast<DataObjects::ImageBufferVariant*>(&object))
        return image->GetGlobalAttributes();
    if (auto* rgb = dynamic_cast<DataObjects::RGBImageBuffer*>(&object))
        return rgb->GetGlobalAttributes();
    // A cast to a reference cannot give null: an object of yet another type ends in std::bad_cast.
    return dynamic_cast<DataObjects::VectorBuffer&>(object).GetGlobalAttributes();
}

//! Compares two descriptions line by line and reports the first lines that differ (the
//! whole texts are too long to read in a failure message).
inline void expectSameDescription(const std::string& expected, const std::string& actual, const std::string& label)
{
    // The usual case of equal texts ends here, without splitting them into lines.
    if (expected == actual)
        return;
    std::istringstream a(expected), b(actual);
    std::string lineA, lineB, context;
    int line = 0, reported = 0;
    std::string report;
    // Stops after eight differing lines. Lines are paired strictly by position, so one extra line
    // shifts all that follow and would otherwise flood the message.
    while (reported < 8)
    {
        // Both texts advance in every round, even if one has already ended. The loop ends when
        // both are used up, and until then "<end>" takes the place of the missing line.
        const bool moreA = bool(std::getline(a, lineA));
        const bool moreB = bool(std::getline(b, lineB));
        if (!moreA && !moreB)
            break;
        ++line;
        if (!moreA)
            lineA = "<end>";
        if (!moreB)
            lineB = "<end>";
        if (lineA != lineB)
        {
            // The context is the last equal line that is a frame or plane heading or holds no
            // colon. Attribute and vector lines contain a colon and so do not replace it.
            report += "line " + std::to_string(line) + " (after '" + context + "')\n  expected: " + lineA +
                      "\n  actual:   " + lineB + "\n";
            ++reported;
        }
        else if (lineA.rfind("frame ", 0) == 0 || lineA.rfind("plane ", 0) == 0 || lineA.find(':') == std::string::npos)
            context = lineA;
    }
    // Records a failure without leaving the test. It is reached even with an empty report, for
    // example when the texts differ only in a final line break.
    ADD_FAILURE() << label << ": the descriptions differ\n" << report;
}
} // namespace DataObjectDescription
