/*
 * Renders a buffer and its frames as plain text, one labelled line per fact. ToString drives
 * everything: it writes the buffer's attributes first, then a block for each frame in index order,
 * using DumpAttribute and DumpScale for the repeated pieces. The helpers build their text in
 * streams from classicStream, so number formatting does not follow the global locale. Kind and
 * pixel sample are worked out together in describeImage, but the sample goes to its own stream
 * because it is printed later than the kind.
 */
#include "Core/Buffer/BufferDump.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneMinMaxHistogram.h"

#include "Utils/StringConversion.h"

#include <iomanip>
#include <locale>
#include <sstream>

namespace BufferApi
{
namespace
{
//! A stream that writes numbers in the C locale.
std::ostringstream classicStream()
{
    // A new stream takes the global locale, which could write 1.5 as "1,5" or group thousands, so
    // the classic locale is imbued before any output.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

// A null plane falls through to "float", so DumpAttribute reports an attribute without plane as "0
// x 0 of type float".
const char* elementTypeName(const I_PlaneBase* plane)
{
    if (plane != nullptr && plane->GetDataType() == DT_WORD)
        return "word";
    if (plane != nullptr && plane->GetDataType() == DT_INT32)
        return "int32";
    return "float";
}

//! The six sample positions: (0, 0), (1, 0), (2, 0), (0, 1), (1, 1), (2, 1).
constexpr unsigned int SampleX[] = {0, 1, 2, 0, 1, 2};
constexpr unsigned int SampleY[] = {0, 0, 0, 1, 1, 1};

//! "Pixel " and six values of the first pixel plane; positions outside the plane give 0.
template <typename T>
void writeSample(std::ostream& out, I_PlaneBase* plane, bool fixed)
{
    // The cast gives null both for a null plane and for one whose element type is not T. The
    // checks on readable then short-circuit, so the plane is not dereferenced and six zeros are
    // written.
    const auto* typed = dynamic_cast<const I_Plane<T>*>(plane);
    const bool readable = typed != nullptr && plane->GetDataPointer() != nullptr;
    out << "Pixel ";
    for (int i = 0; i < 6; ++i)
    {
        const unsigned int x = SampleX[i];
        const unsigned int y = SampleY[i];
        // Each position is tested against the plane's size before it is read. A plane 2 wide and 1
        // high yields its two pixels and then four zeros.
        const T value = readable && x < plane->GetSizeX() && y < plane->GetSizeY() ? typed->GetPixel(x, y) : T{};
        if (i > 0)
            out << ' ';
        // The width applies only to the next output, so it is set again for each value: 1.5
        // becomes "1.500" with five spaces before it. The unary plus in the other branch promotes
        // unsigned char to int, so a pixel of 65 prints as 65 and not as "A".
        if (fixed)
            out << std::fixed << std::setprecision(3) << std::setw(10) << static_cast<double>(value);
        else
            out << +value;
    }
    out << '\n';
}

//! The kind name of a frame; writes its pixel sample (with the tab before it) when it has one.
const char* describeImage(const I_Frame& frame, std::ostream& sample)
{
    const auto* image = dynamic_cast<const I_FrameImage*>(&frame);
    if (image == nullptr)
        return "unknown";
    I_PlaneBase* plane = image->GetPixelPlane(0);
    // The frame's data type selects the T that writeSample casts the plane to. Types without a
    // case are still named "Image" but leave the sample empty.
    switch (frame.GetDataType())
    {
    case DT_BYTE:
        writeSample<unsigned char>(sample, plane, false);
        return "Byte-Image";
    case DT_WORD:
        writeSample<unsigned short>(sample, plane, false);
        return "Word-Image";
    case DT_FLOAT:
        writeSample<float>(sample, plane, true);
        return "Float-Image";
    case DT_DOUBLE:
        writeSample<double>(sample, plane, true);
        return "Double-Image";
    default:
        return "Image";
    }
}
} // namespace

std::string C_BufferDump::DumpScale(const Hn::LinearScale& scale, char axis)
{
    // The returned text ends with a newline but has no indentation; ToString puts the tab in
    // front.
    std::ostringstream out = classicStream();
    out << axis << "-Scale: " << scale.getFactor() << ' ' << scale.getOffset() << " ["
        << Hn::toStdString(scale.getUnit()) << "] " << Hn::toStdString(scale.getDescription()) << '\n';
    return out.str();
}

std::string C_BufferDump::DumpAttribute(I_AttributeBase* attribute, const std::string& prefix)
{
    std::ostringstream out = classicStream();
    out << prefix << "Attribute: " << attribute->GetAttributeName() << '\n';
    // The kind is found by trying casts, so an attribute that is neither a plane nor a QString
    // attribute ends as "(unknown type)". The attribute itself must not be null, as its name is
    // read before this.
    if (const auto* planeAttribute = dynamic_cast<const I_AttributePlane*>(attribute))
    {
        // An attribute without plane reads as 0 x 0.
        const I_PlaneBase* plane = planeAttribute->GetPlane();
        out << " (plane): " << (plane != nullptr ? plane->GetSizeX() : 0u) << " x "
            << (plane != nullptr ? plane->GetSizeY() : 0u) << " of type " << elementTypeName(plane);
    }
    else if (const auto* text = dynamic_cast<const I_Attribute<QString>*>(attribute))
        out << " (string): " << Hn::toStdString(text->GetValue());
    else
        out << " (unknown type)";
    out << '\n';
    return out.str();
}

std::string C_BufferDump::ToString()
{
    if (m_buffer == nullptr)
        return std::string();
    std::ostringstream out = classicStream();
    const auto& attributes = m_buffer->GetAttributes();
    out << "Global Attributes: " << attributes.size() << '\n';
    for (const auto& [name, attribute] : attributes)
        out << DumpAttribute(attribute, " ");

    // Stands in as the intensity scale for frames that are neither image nor vector frames; it
    // prints factor 1, offset 0 and an empty unit.
    static const Hn::LinearScale neutral(1.0, 0.0, QString(), QString());
    const unsigned int frames = m_buffer->GetFrameCount();
    out << "Frames: " << frames << '\n';
    for (unsigned int i = 0; i < frames; ++i)
    {
        I_Frame* frame = m_buffer->GetFrame(i);
        std::ostringstream sample = classicStream();
        const char* kind = describeImage(*frame, sample);
        out << "Frame #" << i << '\n';
        out << "\tName: " << frame->GetName() << '\n';
        out << "\tType: " << kind << '\n';
        out << "\tSize: " << frame->GetSizeX() << " x " << frame->GetSizeY() << " x " << frame->GetSizeZ() << '\n';
        out << '\t' << DumpScale(frame->GetScaleX(), 'X');
        out << '\t' << DumpScale(frame->GetScaleY(), 'Y');
        out << '\t' << DumpScale(frame->GetScaleZ(), 'Z');
        const bool ownIntensity =
            dynamic_cast<const I_FrameImage*>(frame) != nullptr || dynamic_cast<const I_FrameVector*>(frame) != nullptr;
        out << '\t' << DumpScale(ownIntensity ? frame->GetScaleI() : neutral, 'I');

        // A new object for each frame keeps the values of one frame out of the next one's range.
        // Process has to come before Finish, and the results are read after both.
        C_PlaneMinMaxHistogram range(100.0);
        range.useMask = true;
        range.Process(frame, I_FrameImage::COMPONENT_PIXEL);
        range.Finish(CM_RANGE);
        out << "\tMin= " << range.GetMin() << ", Max= " << range.GetMax() << ", Count= " << range.GetCount() << '\n';
        out << '\t' << sample.str();

        const int components = frame->GetComponentCount();
        out << "\tComponents: " << components << '\n';
        for (int k = 0; k < frame->GetComponentCount(); ++k)
            out << "\t#" << k << " Name: " << frame->GetComponentName(k) << '\n';
    }
    return out.str();
}
} // namespace BufferApi
