#pragma once

// Buffers whose values are the same on every run, for the tests and tools that write
// IM7/VC7 files: images of every element type, vector frames of every kind, masks and
// attributes of every kind the attribute block carries.

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/VectorAccess.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace SampleBuffers
{
//! A value pattern with large and small steps between neighbours (so that the IMX codec
//! uses all of its code forms).
inline std::uint32_t pattern(std::uint32_t index, std::uint32_t seed)
{
    std::uint32_t x = (index + 1) * 2654435761u ^ (seed * 40503u);
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return x;
}

//! Runs of small steps, single bytes and whole values.
inline std::uint16_t wordValue(std::uint32_t i, std::uint32_t seed)
{
    switch ((i / 9) % 3)
    {
    case 0:
        return static_cast<std::uint16_t>(1000 + (i % 9) * 3);
    case 1:
        return static_cast<std::uint16_t>(2000 + (pattern(i, seed) % 200));
    default:
        return static_cast<std::uint16_t>(pattern(i, seed));
    }
}

//! Image frames of the type whose pixels follow the pattern of the seed.
inline std::unique_ptr<BufferApi::I_Buffer> makeImages(BufferApi::E_DataType type, unsigned int sizeX,
                                                       unsigned int sizeY, unsigned int sizeZ, unsigned int frames,
                                                       std::uint32_t seed)
{
    using namespace BufferApi;
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    std::uint32_t i = 0;
    for (unsigned int f = 0; f < frames; ++f)
    {
        I_FrameImage* frame = buffer->CreateFrameImage(sizeX, sizeY, sizeZ, type);
        for (unsigned int z = 0; z < sizeZ; ++z)
            for (unsigned int y = 0; y < sizeY; ++y)
                for (unsigned int x = 0; x < sizeX; ++x, ++i)
                {
                    if (type == DT_FLOAT || type == DT_DOUBLE)
                        frame->SetPixelDouble(x, y, z, (double(pattern(i, seed) % 20001) - 10000.0) / 64.0);
                    else if (type == DT_RGB || type == DT_INT32)
                        static_cast<std::uint32_t*>(frame->GetRawPointer(z))[y * sizeX + x] =
                            type == DT_RGB ? pattern(i, seed) & 0xFFFFFFu : pattern(i, seed);
                    else if (type == DT_BYTE)
                        frame->SetPixelInt32(x, y, z, int(pattern(i, seed) % 256));
                    else
                        frame->SetPixelInt32(x, y, z, wordValue(i, seed));
                }
    }
    return buffer;
}

//! Gives the frame a mask with about a third of its pixels invalid.
inline void setMask(BufferApi::I_Frame* frame, std::uint32_t seed)
{
    frame->CreateMask();
    std::uint32_t i = 0;
    for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
        for (unsigned int y = 0; y < frame->GetSizeY(); ++y)
            for (unsigned int x = 0; x < frame->GetSizeX(); ++x, ++i)
                frame->SetMask(x, y, z, pattern(i, seed) % 3 != 0);
}

//! Fills the plane row by row with start, start + step, ...
inline void fillPlane(BufferApi::I_PlaneBase* plane, double start, double step)
{
    double value = start;
    for (unsigned int y = 0; y < plane->GetSizeY(); ++y)
        for (unsigned int x = 0; x < plane->GetSizeX(); ++x, value += step)
            plane->SetPixelDouble(x, y, value);
}

//! Text, array and scale attributes of the buffer and its frames, with the comment given.
inline void addAttributes(BufferApi::I_Buffer* buffer, const QString& comment)
{
    using namespace BufferApi;
    C_BufferAttributes attributes(buffer);
    attributes.SetString("Experiment", QStringLiteral("tunnel"));
    attributes.SetString("Operator", QString::fromUtf8("\xC5\x81ukasz \xCE\xA9")); // Ł and Ω: beyond Latin-1
    attributes.SetString("Place", QString::fromUtf8("Stra\xC3\x9F"
                                                    "e")); // ß: Latin-1
    attributes.SetString("_Comment", comment);
    attributes.SetString("_Time", QStringLiteral("12:34:56"));
    attributes.SetString("_Date", QStringLiteral("2024-01-02"));
    fillPlane(buffer->CreateAttributePlane("Calib", 4, 1, DT_FLOAT)->GetPlane(), 0.25, 1.5);
    fillPlane(buffer->CreateAttributePlane("Grid", 3, 2, DT_INT32)->GetPlane(), -3, 7);
    fillPlane(buffer->CreateAttributePlane("Counts", 5, 1, DT_WORD)->GetPlane(), 65530, 1);
    fillPlane(buffer->CreateAttributePlane("Matrix", 2, 2, DT_DOUBLE)->GetPlane(), 1.0 / 3.0, 0.125);
    fillPlane(buffer->CreateAttributePlane("Coefficients", 3, 1, DT_DOUBLE)->GetPlane(), -1e-7, 2.5e10);

    const Hn::LinearScale scaleX(0.5, -3.0, QStringLiteral("mm"), QStringLiteral("position"));
    const Hn::LinearScale scaleI(2.5e6, 0.0001, QStringLiteral("counts"),
                                 QString::fromUtf8("\xC2\xB5-Intensit\xC3\xA4t"));
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        frame->SetScaleX(scaleX);
        frame->SetScaleI(scaleI);
        C_FrameAttributes(frame).SetString("Label", QStringLiteral("frame %1").arg(f));
    }
    buffer->GetFrame(0)->SetScaleZ(
        Hn::LinearScale(1e-5, 12345678.0, QStringLiteral("s"), QString::fromUtf8("\xCF\x89 axis")));
    fillPlane(buffer->GetFrame(0)->CreateAttributePlane("Histogram", 2, 2, DT_WORD)->GetPlane(), 7, 1000);
    if (buffer->GetFrameCount() > 1)
    {
        buffer->GetFrame(1)->SetScaleY(Hn::LinearScale(0.0123456789, -0.5, QStringLiteral("mm"), QString()));
        C_FrameAttributes(buffer->GetFrame(1)).SetString("Note", QString::fromUtf8("\xC3\xBCn\xC3\xAF \xE2\x9C\x93"));
    }
}

inline float vectorValue(std::uint32_t i)
{
    return float(int(pattern(i, 77) % 4001) - 2000) / 16.0f;
}

//! Vector frames of 5 × 3 × 2 grid points with the given choices (and peak ratio, with a
//! scale of its own per frame when `peakScales`), grid spacings 8, gridY and 8, every
//! fourth point disabled, the active choices cycling.
inline std::unique_ptr<BufferApi::I_Buffer> makeVectors(bool threeComponents, int choices, bool peakRatio,
                                                        unsigned int frames, unsigned int gridY, bool peakScales)
{
    using namespace BufferApi;
    constexpr unsigned int SizeX = 5, SizeY = 3, SizeZ = 2;
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    std::uint32_t i = 0;
    for (unsigned int f = 0; f < frames; ++f)
    {
        I_FrameVector* frame =
            threeComponents ? static_cast<I_FrameVector*>(
                                  buffer->CreateFrameVector3C(SizeX, SizeY, SizeZ, choices, DT_FLOAT, 8, gridY, 8))
                            : buffer->CreateFrameVector2C(SizeX, SizeY, SizeZ, choices, DT_FLOAT, 8, gridY, 8);
        if (peakRatio)
        {
            const int peak = frame->AddComponent("TS:Peak ratio", DT_FLOAT, {});
            if (peakScales)
                frame->SetComponentScale(
                    peak, Hn::LinearScale(0.5 + f, 0.0, QStringLiteral("ratio"), QStringLiteral("peak")));
        }
        for (unsigned int z = 0; z < SizeZ; ++z)
        {
            C_VectorPlaneAccess access(frame, z);
            for (unsigned int y = 0; y < SizeY; ++y)
                for (unsigned int x = 0; x < SizeX; ++x, ++i)
                {
                    for (int c = 0; c < choices; ++c)
                        access.SetVector(x, y, vectorValue(i * 16 + c * 3), vectorValue(i * 16 + c * 3 + 1),
                                         vectorValue(i * 16 + c * 3 + 2), c);
                    access.SetEnabled(x, y, i % 4 != 1);
                    access.SetVectorActive(x, y, int(i % unsigned(choices)));
                    if (peakRatio)
                        access.SetPeakRatio(x, y, 1.25f + float(i % 7));
                }
        }
        frame->SetScaleI(Hn::LinearScale(0.001, 0.0, QStringLiteral("m/s"), QStringLiteral("velocity")));
    }
    return buffer;
}
} // namespace SampleBuffers
