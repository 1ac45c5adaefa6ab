#pragma once

// Buffers for the buffer stream writer's tests: every pixel, mask flag, typed-scalar value
// and attribute is a function of its image, frame position and place, so a test computes
// what it expects to read back instead of keeping copies.

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/DataType.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/TypedScalar.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace StreamWriterTest
{
struct Scalar
{
    std::string name;
    BufferApi::E_DataType type;
};

struct BufferSpec
{
    BufferApi::E_DataType type = BufferApi::DT_WORD;
    unsigned int frames = 2;
    bool masks = false;
    std::vector<Scalar> scalars = {};
    //! Damage for refusal tests: the last frame one pixel narrower, frame 1 of depth 2 or
    //! not an image frame, a mask on the last frame only.
    bool narrowerLastFrame = false;
    bool deepFrame1 = false;
    bool vectorFrame1 = false;
    bool maskOnLastFrameOnly = false;
    bool scalarsReversedOnLastFrame = false;
};

//! Every frame position has the same size (a set reads its frames into one buffer); the
//! values tell the positions apart.
inline unsigned int width(unsigned int)
{
    return 5;
}
inline unsigned int height(unsigned int)
{
    return 3;
}

inline bool isFloat(BufferApi::E_DataType type)
{
    return type == BufferApi::DT_FLOAT || type == BufferApi::DT_DOUBLE;
}

inline double pixel(BufferApi::E_DataType type, unsigned int image, unsigned int frame, unsigned int x, unsigned int y)
{
    const double whole = (image * 37 + frame * 11 + x * 3 + y * 5) % 200;
    return isFloat(type) ? whole + 0.25 : whole;
}

inline bool maskValid(unsigned int image, unsigned int frame, unsigned int x, unsigned int y)
{
    return (x + y + image + frame) % 3 != 0;
}

inline double scalarValue(BufferApi::E_DataType type, std::size_t k, unsigned int image, unsigned int frame,
                          unsigned int x, unsigned int y)
{
    const double whole = 100 + k * 50 + image * 7 + frame * 3 + x + y * 2;
    return isFloat(type) ? whole + 0.5 : whole;
}

inline QString exposure(unsigned int image)
{
    return QString::number(image * 10 + 1);
}
inline QString gain(unsigned int image, unsigned int frame)
{
    return QStringLiteral("g%1.%2").arg(image).arg(frame);
}

inline std::unique_ptr<BufferApi::I_Buffer> makeBuffer(const BufferSpec& spec, unsigned int image)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    for (unsigned int f = 0; f < spec.frames; ++f)
    {
        const bool last = f + 1 == spec.frames;
        if (spec.vectorFrame1 && f == 1)
        {
            buffer->CreateFrameVector2C(width(f), height(f), 1, 1, BufferApi::DT_FLOAT, 1, 1, 1);
            continue;
        }
        const unsigned int w = width(f) - (spec.narrowerLastFrame && last ? 1 : 0);
        BufferApi::I_FrameImage* frame =
            buffer->CreateFrameImage(w, height(f), spec.deepFrame1 && f == 1 ? 2 : 1, spec.type);
        for (unsigned int y = 0; y < height(f); ++y)
            for (unsigned int x = 0; x < w; ++x)
                frame->SetComponentPixel(0, x, y, 0, pixel(spec.type, image, f, x, y));
        if (spec.masks || (spec.maskOnLastFrameOnly && last))
        {
            frame->CreateMask();
            for (unsigned int y = 0; y < height(f); ++y)
                for (unsigned int x = 0; x < w; ++x)
                    frame->SetMask(x, y, 0, maskValid(image, f, x, y));
        }
        for (std::size_t i = 0; i < spec.scalars.size(); ++i)
        {
            const std::size_t k = spec.scalarsReversedOnLastFrame && last ? spec.scalars.size() - 1 - i : i;
            BufferApi::CreateTypedScalarInFrame(frame, spec.scalars[k].name, spec.scalars[k].type);
            const int component = frame->GetComponentIndex("TS:" + spec.scalars[k].name);
            for (unsigned int y = 0; y < height(f); ++y)
                for (unsigned int x = 0; x < w; ++x)
                    frame->SetComponentPixel(component, x, y, 0, scalarValue(spec.scalars[k].type, k, image, f, x, y));
        }
        BufferApi::C_FrameAttributes(frame).SetString("Gain", gain(image, f));
        frame->SetScaleX(Hn::LinearScale(0.5 + f, 1.0, QStringLiteral("mm"), QStringLiteral("X")));
    }
    BufferApi::C_BufferAttributes attributes(buffer.get());
    attributes.SetString("Exposure", exposure(image));
    attributes.SetString("_Comment", QStringLiteral("not stored"));
    return buffer;
}
//! Which parts of a read frame hold what the writes above put into frame `f` of image `image`.
struct FrameMatch
{
    bool pixels = true;
    bool masks = true;
    bool scalars = true;
};

//! Compares every pixel of a read frame with frame `f` of image `image`: the pixels, the mask
//! when `masks`, and each typed scalar of `scalars`.
inline FrameMatch matchFrame(BufferApi::I_Frame& frame, BufferApi::E_DataType type, bool masks,
                             const std::vector<Scalar>& scalars, unsigned int image, unsigned int f)
{
    FrameMatch match;
    for (unsigned int y = 0; y < height(f); ++y)
        for (unsigned int x = 0; x < width(f); ++x)
        {
            match.pixels = match.pixels && frame.GetComponentPixel(0, x, y, 0) == pixel(type, image, f, x, y);
            if (masks)
                match.masks = match.masks && frame.GetMask(x, y, 0) == maskValid(image, f, x, y);
            for (std::size_t k = 0; k < scalars.size(); ++k)
            {
                const int component = frame.GetComponentIndex("TS:" + scalars[k].name);
                match.scalars =
                    match.scalars && component >= 0 &&
                    frame.GetComponentPixel(component, x, y, 0) == scalarValue(scalars[k].type, k, image, f, x, y);
            }
        }
    return match;
}
} // namespace StreamWriterTest
