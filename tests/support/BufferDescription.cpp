/*
 * Turns a buffer into one line of JSON by joining strings. describeBuffer writes the buffer's
 * attributes and calls describeFrame for each frame, which uses the local helpers for scales,
 * attributes and plane values. Floating-point values pass through number and free text through
 * quoted, and keys come in a fixed order, so descriptions can be compared as plain text.
 */
#include "support/BufferDescription.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"

#include "Utils/LinearScale.h"

#include <charconv>
#include <cstdio>
#include <map>

namespace TestSupport
{
using namespace BufferApi;


std::string number(double value)
{
    // to_chars ignores the locale and writes no terminator, so the string ends at result.ptr. The
    // shortest exact form of a double fits easily: 0.1 gives "0.1".
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string quoted(const QString& text)
{
    std::string out = "\"";
    for (const char c : text.toStdString())
    {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (u < 0x20)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        }
        else
            out += c;
    }
    return out + "\"";
}

std::string quoted(const std::string& latin1)
{
    // Widening to QString first makes the output UTF-8: the single byte b5 comes out as c2 b5.
    return quoted(QString::fromLatin1(latin1));
}

namespace
{
std::string scaleJson(const Hn::LinearScale& scale)
{
    return "[" + number(scale.getFactor()) + "," + number(scale.getOffset()) + "," + quoted(scale.getUnit()) + "," +
           quoted(scale.getDescription()) + "]";
}

std::string planeValues(const I_PlaneBase* plane)
{
    // A null plane gives "[]", the same as a plane without pixels. A size above 1 means that a
    // value already follows the bracket, so a comma is due. Values go row by row.
    std::string out = "[";
    if (plane != nullptr)
        for (unsigned int y = 0; y < plane->GetSizeY(); ++y)
            for (unsigned int x = 0; x < plane->GetSizeX(); ++x)
                out += (out.size() > 1 ? "," : "") + number(plane->GetPixelDouble(x, y));
    return out + "]";
}

std::string attributeJson(const I_AttributeBase* attribute)
{
    QString text;
    // Text is tried first, then plane, then volume. Anything else is recorded by its type number
    // alone, so two such attributes with different contents read the same.
    if (Attributes::GetString(attribute, text))
        return "{\"text\":" + quoted(text) + "}";
    if (const auto* plane = dynamic_cast<const I_AttributePlane*>(attribute))
    {
        const I_PlaneBase* p = plane->GetPlane();
        return "{\"plane\":" + std::to_string(p->GetDataType()) + ",\"size\":[" + std::to_string(p->GetSizeX()) + "," +
               std::to_string(p->GetSizeY()) + "],\"values\":" + planeValues(p) + "}";
    }
    if (const auto* volume = dynamic_cast<const I_AttributeVolume*>(attribute))
    {
        const I_PlaneBase* p = volume->GetPlane();
        // A volume keeps its slices stacked in one plane, so the rows of one slice are the plane
        // height divided by Z times F: height 24 with 3 Z slices and 2 F gives 4. Neither count
        // may be zero.
        return "{\"volume\":" + std::to_string(p->GetDataType()) + ",\"size\":[" + std::to_string(p->GetSizeX()) + "," +
               std::to_string(p->GetSizeY() / (volume->GetSizeZ() * volume->GetSizeF())) + "," +
               std::to_string(volume->GetSizeZ()) + "," + std::to_string(volume->GetSizeF()) +
               "],\"scales\":{\"X\":" + scaleJson(volume->GetScaleX()) + ",\"Y\":" + scaleJson(volume->GetScaleY()) +
               ",\"Z\":" + scaleJson(volume->GetScaleZ()) + ",\"I\":" + scaleJson(volume->GetScaleI()) +
               "},\"values\":" + planeValues(p) + "}";
    }
    return "{\"other\":" + std::to_string(attribute->GetAttributeType()) + "}";
}

std::string attributesJson(const std::map<std::string, I_AttributeBase*>& attributes)
{
    std::string out = "{";
    // The map iterates in name order, so the order in which attributes were added does not show.
    for (const auto& [name, attribute] : attributes)
        out += (out.size() > 1 ? "," : "") + quoted(name) + ":" + attributeJson(attribute);
    return out + "}";
}
} // namespace

std::string describeFrame(const I_Frame* frame)
{
    // The frame must not be null, as it is dereferenced below. The vector cast decides first: a
    // frame that is also an I_FrameImage still counts as "vector" and gets the vector fields.
    const auto* vector = dynamic_cast<const I_FrameVector*>(frame);
    std::string out = "{\"kind\":\"";
    out += vector != nullptr ? "vector" : dynamic_cast<const I_FrameImage*>(frame) != nullptr ? "image" : "other";
    out += "\",\"dataType\":" + std::to_string(frame->GetDataType()) + ",\"size\":[" +
           std::to_string(frame->GetSizeX()) + "," + std::to_string(frame->GetSizeY()) + "," +
           std::to_string(frame->GetSizeZ()) + "]";
    if (vector != nullptr)
        out += ",\"threeComponents\":" + std::string(dynamic_cast<const I_FrameVector3C*>(frame) ? "true" : "false") +
               ",\"choices\":" + std::to_string(vector->GetChoices()) + ",\"grid\":[" +
               std::to_string(vector->GetVectorGridX()) + "," + std::to_string(vector->GetVectorGridY()) + "," +
               std::to_string(vector->GetVectorGridZ()) + "]";
    out += ",\"scales\":{\"X\":" + scaleJson(frame->GetScaleX()) + ",\"Y\":" + scaleJson(frame->GetScaleY()) +
           ",\"Z\":" + scaleJson(frame->GetScaleZ()) + ",\"I\":" + scaleJson(frame->GetScaleI()) + "}";
    out += ",\"attributes\":" + attributesJson(frame->GetAttributes());
    out += ",\"mask\":";
    // No mask is written as null, which keeps it distinct from a mask of zeros only. Otherwise
    // there is one digit per position, with x running fastest, then y, then z.
    if (frame->HasMask())
    {
        std::string mask;
        for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
            for (unsigned int y = 0; y < frame->GetSizeY(); ++y)
                for (unsigned int x = 0; x < frame->GetSizeX(); ++x)
                    mask += frame->GetMask(x, y, z) ? '1' : '0';
        out += "\"" + mask + "\"";
    }
    else
        out += "null";
    out += ",\"components\":[";
    // A flag rather than c > 0 decides on the comma, because component 0 may be the skipped one.
    bool first = true;
    for (int c = 0; c < frame->GetComponentCount(); ++c)
    {
        const std::string name = frame->GetComponentName(c);
        // The mask is already written above. Skipping it leaves a gap in the "index" values, since
        // the others keep their real component number.
        if (name == "MASK")
            continue;
        out += std::string(first ? "" : ",") + "{\"name\":" + quoted(name) + ",\"index\":" + std::to_string(c) +
               ",\"dataType\":" + std::to_string(frame->GetComponentType(c)) +
               ",\"optional\":" + (frame->IsOptionalComponent(c) ? "true" : "false") +
               ",\"scale\":" + scaleJson(frame->GetComponentScale(c)) + ",\"values\":[";
        std::string values;
        for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
        {
            const std::string plane = planeValues(frame->GetComponentPlane(c, z));
            // Joins the slices into one flat list by cutting off each pair of brackets: "[1,2]"
            // and "[3,4]" become "1,2,3,4". An empty plane is just "[]", size 2, and is passed
            // over so that no stray comma appears.
            if (plane.size() > 2)
                values += (values.empty() ? "" : ",") + plane.substr(1, plane.size() - 2);
        }
        out += values + "]}";
        first = false;
    }
    return out + "]}";
}

std::string describeBuffer(const I_Buffer& buffer)
{
    std::string out = "{\"frameCount\":" + std::to_string(buffer.GetFrameCount());
    out += ",\"attributes\":" + attributesJson(buffer.GetAttributes()) + ",\"frames\":[";
    // Frames keep their index order, so the same frames in another order give a different
    // description.
    for (unsigned int f = 0; f < buffer.GetFrameCount(); ++f)
        out += (f ? "," : "") + describeFrame(buffer.GetFrame(f));
    return out + "]}";
}
} // namespace TestSupport
