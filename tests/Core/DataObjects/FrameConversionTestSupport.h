#pragma once

// Buffers and frames for the conversions between frames and image data objects: frames
// with numbered pixels, masks, typed scalars, scales and attributes; snapshots of every
// plane's memory to prove that a conversion left a buffer as it was; and planes that fail
// the way damaged or exhausted buffers do.

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/BufferAttributes.h"

#include "Utils/LinearScale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace FrameConversionTests
{
//! The value of pixel (x, y) of plane z in frame `frame` of a numbered buffer; small enough
//! for unsigned char in frames of up to 4 × 3 pixels, 3 planes and 4 frames.
inline double pixelValue(unsigned int frame, unsigned int z, unsigned int x, unsigned int y)
{
    return 1 + x + 4 * y + 12 * z + 40 * frame;
}

//! The mask byte of (x, y) of plane z: every other pixel valid.
inline unsigned char maskByte(unsigned int z, unsigned int x, unsigned int y)
{
    return (x + y + z) % 2;
}

//! The value of typed scalar `name` at (x, y) of plane z.
inline double scalarValue(const std::string& name, unsigned int z, unsigned int x, unsigned int y)
{
    return (name == "Q" ? 100 : 200) + x + 4 * y + 12 * z;
}

struct FrameContent
{
    bool mask = false;
    //! Typed scalars by name and type.
    std::vector<std::pair<std::string, BufferApi::E_DataType>> typedScalars = {};
};

//! The six pixel types, for typed test suites.
using PixelTypes = testing::Types<unsigned char, unsigned short, unsigned int, int, float, double>;

//! Factor, offset, unit and description, for comparing scales.
inline std::tuple<double, double, QString, QString> scaleValues(const Hn::LinearScale& scale)
{
    return {scale.getFactor(), scale.getOffset(), scale.getUnit(), scale.getDescription()};
}

//! The memory of plane z of the named component of the frame.
inline void* planeMemory(const BufferApi::I_Frame& frame, const std::string& component, unsigned int z)
{
    return frame.GetComponent(component)->GetPlane(z)->GetDataPointer();
}

inline void* planeMemory(const BufferApi::I_Buffer& buffer, unsigned int frame, const std::string& component,
                         unsigned int z)
{
    return planeMemory(*buffer.GetFrame(frame), component, z);
}

inline BufferApi::I_FrameImage& imageFrame(const BufferApi::I_Buffer& buffer, unsigned int frame)
{
    return dynamic_cast<BufferApi::I_FrameImage&>(*buffer.GetFrame(frame));
}

//! Numbers every pixel of the frame as pixelValue says.
inline void numberFrame(BufferApi::I_Frame& frame, unsigned int index)
{
    BufferApi::I_Component* pixels = frame.GetComponent(BufferApi::I_FrameImage::COMPONENT_PIXEL);
    for (unsigned int z = 0; z < frame.GetSizeZ(); ++z)
        for (unsigned int y = 0; y < frame.GetSizeY(); ++y)
            for (unsigned int x = 0; x < frame.GetSizeX(); ++x)
                pixels->GetPlane(z)->SetPixelDouble(x, y, pixelValue(index, z, x, y));
}

//! Gives the frame what `content` names, each filled with its values, and scales and an
//! attribute that tell the frame by its index.
inline void fillFrame(BufferApi::I_Frame& frame, unsigned int index, const FrameContent& content)
{
    numberFrame(frame, index);
    if (content.mask)
    {
        frame.AttachMask({});
        BufferApi::I_Component* mask = frame.GetComponent(BufferApi::I_Frame::COMPONENT_MASK);
        for (unsigned int z = 0; z < frame.GetSizeZ(); ++z)
            for (unsigned int y = 0; y < frame.GetSizeY(); ++y)
                for (unsigned int x = 0; x < frame.GetSizeX(); ++x)
                    mask->GetPlane(z)->SetPixelDouble(x, y, maskByte(z, x, y));
    }
    for (const auto& [name, type] : content.typedScalars)
    {
        BufferApi::CreateTypedScalarInFrame(&frame, name, type);
        BufferApi::I_Component* component = frame.GetComponent("TS:" + name);
        component->SetScale(Hn::LinearScale(0.5, 2, QStringLiteral("m/s"), QString::fromStdString(name)));
        for (unsigned int z = 0; z < frame.GetSizeZ(); ++z)
            for (unsigned int y = 0; y < frame.GetSizeY(); ++y)
                for (unsigned int x = 0; x < frame.GetSizeX(); ++x)
                    component->GetPlane(z)->SetPixelDouble(x, y, scalarValue(name, z, x, y));
    }
    frame.SetScaleX(Hn::LinearScale(2 + index, 1, QStringLiteral("mm"), QStringLiteral("x")));
    frame.SetScaleY(Hn::LinearScale(3, -1, QStringLiteral("mm"), QStringLiteral("y")));
    frame.SetScaleZ(Hn::LinearScale(4, 0.5, QStringLiteral("mm"), QStringLiteral("z")));
    frame.SetScaleI(Hn::LinearScale(0.25, 10, QStringLiteral("counts"), QStringLiteral("intensity")));
    DataObjects::BufferAttributes(frame).setAV("FrameNumber", DataObjects::AttributeValue(int(index)));
}

//! A new image frame of the type and size with the content, owned by the caller.
inline BufferApi::I_FrameImage* makeFrame(BufferApi::E_DataType type, unsigned int width, unsigned int height,
                                          unsigned int depth, const FrameContent& content = {}, unsigned int index = 0)
{
    BufferApi::I_FrameImage* frame = BufferApi::CreateImageFrame(type, width, height, depth);
    fillFrame(*frame, index, content);
    return frame;
}

//! A new buffer of `frames` image frames of the type and size, each with the content, and
//! one global attribute.
inline std::unique_ptr<BufferApi::I_Buffer> makeBuffer(BufferApi::E_DataType type, unsigned int frames,
                                                       unsigned int width, unsigned int height, unsigned int depth,
                                                       const FrameContent& content = {})
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    for (unsigned int i = 0; i < frames; ++i)
        buffer->AddFrame(makeFrame(type, width, height, depth, content, i));
    DataObjects::BufferAttributes(*buffer).setAV("Source", DataObjects::AttributeValue("camera"));
    return buffer;
}

inline std::size_t elementSize(BufferApi::E_DataType type)
{
    switch (type)
    {
    case BufferApi::DT_WORD:
        return 2;
    case BufferApi::DT_RGB:
    case BufferApi::DT_FLOAT:
    case BufferApi::DT_INT32:
    case BufferApi::DT_UINT32:
        return 4;
    case BufferApi::DT_DOUBLE:
        return 8;
    default:
        return 1;
    }
}

//! One plane as a snapshot sees it: where its memory is and what it holds.
struct PlaneState
{
    std::string where; //!< frame, component and z, for messages
    const void* memory;
    std::vector<unsigned char> bytes;
    bool operator==(const PlaneState&) const = default;
};

//! Every plane of every component of every frame of the buffer (elements of the size of
//! the component's type, whatever a damaged plane reports).
inline std::vector<PlaneState> snapshot(const BufferApi::I_Buffer& buffer)
{
    std::vector<PlaneState> states;
    for (unsigned int f = 0; f < buffer.GetFrameCount(); ++f)
    {
        const BufferApi::I_Frame& frame = *buffer.GetFrame(f);
        for (int c = 0; c < frame.GetComponentCount(); ++c)
        {
            const BufferApi::I_Component& component = *frame.GetComponent(c);
            for (unsigned int z = 0; z < component.GetPlaneCount(); ++z)
            {
                BufferApi::I_PlaneBase& plane = *component.GetPlane(z);
                PlaneState state{std::to_string(f) + "/" + component.GetName() + "/" + std::to_string(z),
                                 plane.GetDataPointer(),
                                 {}};
                if (state.memory != nullptr)
                {
                    const auto* bytes = static_cast<const unsigned char*>(state.memory);
                    state.bytes.assign(bytes, bytes + std::size_t(plane.GetSizeX()) * plane.GetSizeY() *
                                                          elementSize(component.GetDataType()));
                }
                states.push_back(std::move(state));
            }
        }
    }
    return states;
}

//! The snapshot without the addresses: what the planes hold.
inline std::vector<std::pair<std::string, std::vector<unsigned char>>> contents(const std::vector<PlaneState>& states)
{
    std::vector<std::pair<std::string, std::vector<unsigned char>>> result;
    for (const PlaneState& state : states)
        result.emplace_back(state.where, state.bytes);
    return result;
}

//! A plane of T that cannot give its memory up, as a plane sharing a block fails when no
//! memory is left for its copy.
template <typename T>
class UnreleasablePlane : public BufferApi::C_Plane<T>
{
public:
    using BufferApi::C_Plane<T>::C_Plane;
    void* ReleaseDataPointer() override
    {
        RTE_THROW(RTE::Exception, QStringLiteral("Not enough free memory available."));
    }
};

//! A plane of bytes that reports another type once `retype` was called, as a damaged
//! frame's mask of bool or float values does.
class RetypedPlane : public BufferApi::C_Plane<unsigned char>
{
public:
    using BufferApi::C_Plane<unsigned char>::C_Plane;
    BufferApi::E_DataType GetDataType() const override { return m_type; }
    void retype(BufferApi::E_DataType type) { m_type = type; }

private:
    BufferApi::E_DataType m_type = BufferApi::DT_BYTE;
};

//! An image frame whose pixel type reads as bool, which no image has.
class BoolTypedFrame : public BufferApi::C_FrameImage
{
public:
    BoolTypedFrame() : C_FrameImage(3, 2, 1, BufferApi::DT_BYTE) {}
    BufferApi::E_DataType GetDataType() const override { return BufferApi::DT_UNKNOWN; }
};

//! Replaces plane z of the component by a copy of its values in a plane of class P.
template <typename P, typename T>
P& replacePlane(BufferApi::I_Frame& frame, const std::string& component, unsigned int z)
{
    BufferApi::I_Component& target = *frame.GetComponent(component);
    const BufferApi::I_PlaneBase& old = *target.GetPlane(z);
    auto plane = std::make_shared<P>(old.GetSizeX(), old.GetSizeY());
    std::memcpy(plane->GetDataPointer(), target.GetPlane(z)->GetDataPointer(),
                std::size_t(old.GetSizeX()) * old.GetSizeY() * sizeof(T));
    target.ReplacePlane(z, plane);
    return *plane;
}
} // namespace FrameConversionTests
