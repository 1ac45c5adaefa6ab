#pragma once

// Vector frames and buffers for the checks of the whole road between buffers and vector
// buffers: frames of either kind, one or several choices and planes, with every value
// distinct, and readers of the buffer model's own vector access to compare with.

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/DataObjects/BufferAttributes.h"

#include "Utils/LinearScale.h"

#include <array>
#include <memory>
#include <ostream>
#include <string>

namespace VectorRoadTests
{
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;

//! What a sample vector frame holds.
struct VectorFrameShape
{
    bool threeComponents = false;
    unsigned int choices = 1;
    unsigned int depth = 1;
    bool mask = false;
    bool typedScalars = false;
    //! Some points carry the processing-flag codes 4 and 5 as active choice.
    bool processingFlags = false;
};

inline std::string shapeName(const VectorFrameShape& s)
{
    return std::string(s.threeComponents ? "3C" : "2C") + "_choices" + std::to_string(s.choices) + "_depth" +
           std::to_string(s.depth) + (s.mask ? "_mask" : "_nomask") + (s.typedScalars ? "_scalars" : "_noscalars") +
           (s.processingFlags ? "_flags" : "_noflags");
}

inline void PrintTo(const VectorFrameShape& s, std::ostream* os)
{
    *os << shapeName(s);
}

constexpr unsigned int SampleWidth = 5, SampleHeight = 4;

//! Component a (0 U, 1 V, 2 W) of choice c at point i of plane z in frame f: distinct for
//! every argument and exact in float.
inline float sampleComponent(unsigned int f, unsigned int z, unsigned int c, unsigned int a, unsigned int i)
{
    return 0.25f * float(i) + 8.0f * float(c) + 40.0f * float(a) - 160.0f * float(z) + 1000.0f * float(f) - 3.5f;
}

//! The active-choice value stored at point i: every choice in turn, and with processing
//! flags every fifth point holds 4 and every seventh 5.
inline int sampleActive(const VectorFrameShape& s, unsigned int f, unsigned int z, unsigned int i)
{
    if (s.processingFlags && i % 5 == 1)
        return 4;
    if (s.processingFlags && i % 7 == 3)
        return 5;
    return int((i + z + f) % s.choices);
}

inline bool sampleEnabled(unsigned int f, unsigned int z, unsigned int i)
{
    return (i + 2 * z + f) % 3 != 0;
}

//! The vector of a choice through the frame's own access (w 0 on two-component frames).
inline std::array<double, 3> frameVector(const BufferApi::I_FrameVector& frame, unsigned int x, unsigned int y,
                                         unsigned int z, unsigned int choice)
{
    double u = 0, v = 0, w = 0;
    if (const auto* three = dynamic_cast<const BufferApi::I_FrameVector3C*>(&frame))
        three->GetVector(x, y, z, u, v, w, choice);
    else
        dynamic_cast<const BufferApi::I_FrameVector2C&>(frame).GetVector(x, y, z, u, v, choice);
    return {u, v, w};
}

inline void setFrameVector(BufferApi::I_FrameVector& frame, unsigned int x, unsigned int y, unsigned int z,
                           unsigned int choice, const std::array<double, 3>& vector)
{
    if (auto* three = dynamic_cast<BufferApi::I_FrameVector3C*>(&frame))
        three->SetVector(x, y, z, vector[0], vector[1], vector[2], choice);
    else
        dynamic_cast<BufferApi::I_FrameVector2C&>(frame).SetVector(x, y, z, vector[0], vector[1], choice);
}

inline Hn::LinearScale sampleScale(double factor, double offset, const char* unit, const char* description)
{
    return Hn::LinearScale(factor, offset, QString::fromLatin1(unit), QString::fromLatin1(description));
}

//! Frame f of the shape, added to the buffer: float components with the sample values,
//! flags and active choices, grid 8 x 6 (x 4 in z for several planes), scales and a text
//! attribute; with `mask` some invalid points in every plane (the mask is made before the
//! typed scalars, as the conversions into frames do), with `typedScalars` a float "Peak
//! ratio" and an int "Count" with scales of their own.
inline BufferApi::I_FrameVector& addSampleFrame(BufferApi::I_Buffer& buffer, const VectorFrameShape& s, unsigned int f)
{
    using namespace BufferApi;
    const unsigned int gridZ = s.depth > 1 ? 4 : 1;
    I_FrameVector* frame = nullptr;
    if (s.threeComponents)
        frame = buffer.CreateFrameVector3C(SampleWidth, SampleHeight, s.depth, int(s.choices), DT_FLOAT, 8, 6, gridZ);
    else
        frame = buffer.CreateFrameVector2C(SampleWidth, SampleHeight, s.depth, int(s.choices), DT_FLOAT, 8, 6, gridZ);
    for (unsigned int z = 0; z < s.depth; ++z)
        for (unsigned int i = 0; i < SampleWidth * SampleHeight; ++i)
        {
            const unsigned int x = i % SampleWidth, y = i / SampleWidth;
            for (unsigned int c = 0; c < s.choices; ++c)
                setFrameVector(
                    *frame, x, y, z, c,
                    {sampleComponent(f, z, c, 0, i), sampleComponent(f, z, c, 1, i), sampleComponent(f, z, c, 2, i)});
            frame->SetVectorEnabled(int(x), int(y), int(z), sampleEnabled(f, z, i));
            frame->SetActiveChoice(int(x), int(y), int(z), sampleActive(s, f, z, i));
        }
    frame->SetScaleX(sampleScale(0.5 + f, 1.0, "mm", "x"));
    frame->SetScaleY(sampleScale(-0.25, 2.0, "mm", "y"));
    frame->SetScaleZ(sampleScale(2.0, -1.0, "mm", "z"));
    frame->SetScaleI(sampleScale(0.125, 0.5 * f, "m/s", "velocity"));
    DataObjects::BufferAttributes(*frame).setAV("Camera", "camera " + std::to_string(f + 1));
    if (s.mask)
    {
        frame->CreateMask();
        for (unsigned int z = 0; z < s.depth; ++z)
            for (unsigned int i = 0; i < SampleWidth * SampleHeight; i += 4 + z + f)
                frame->SetMask(i % SampleWidth, i / SampleWidth, z, false);
    }
    if (s.typedScalars)
    {
        // In name order: scalar fields are a collection by name, and the conversions into
        // frames add their components in that order.
        CreateTypedScalarInFrame(frame, "Count", DT_INT32);
        CreateTypedScalarInFrame(frame, "Peak ratio", DT_FLOAT);
        const int ratio = frame->GetComponentIndex("TS:Peak ratio");
        const int count = frame->GetComponentIndex("TS:Count");
        frame->SetComponentScale(ratio, sampleScale(1.0, 0.0, "", "peak ratio"));
        frame->SetComponentScale(count, sampleScale(2.0, 1.0, "1/window", "particles"));
        for (unsigned int z = 0; z < s.depth; ++z)
            for (unsigned int i = 0; i < SampleWidth * SampleHeight; ++i)
            {
                frame->GetComponentPlane(ratio, z)->SetPixelDouble(i % SampleWidth, i / SampleWidth,
                                                                   1.0 + 0.125 * i + z + f);
                frame->GetComponentPlane(count, z)->SetPixelInt32(i % SampleWidth, i / SampleWidth,
                                                                  int(i % 6) - int(z + f));
            }
    }
    return *frame;
}

//! A buffer of `frames` sample frames of the shape and a global text attribute.
inline BufferPtr makeSampleBuffer(const VectorFrameShape& s, unsigned int frames = 2)
{
    BufferPtr buffer(BufferApi::CreateBuffer());
    for (unsigned int f = 0; f < frames; ++f)
        addSampleFrame(*buffer, s, f);
    DataObjects::BufferAttributes(*buffer).setAV("Run", "7");
    return buffer;
}
} // namespace VectorRoadTests
