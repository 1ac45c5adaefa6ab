/*
 * Builds images over one z-plane of an image frame, either as a view that borrows the frame's
 * memory or as a take-over that moves it into the image. The overloads for pointers, buffers and
 * const sources check and unwrap their argument, and typed calls end in the GetImageT for a frame
 * reference or in the one for an rvalue frame. The untyped GetImage forms pick T from the frame's
 * data type in Untyped and go through the same two functions, so there the type is settled before
 * z and the mask are looked at.
 */
#include "Core/DataObjects/ImageFromBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/BufferLibDataAccess.h"
#include "Core/DataObjects/FrameTakeOver.h"
#include "Core/DataObjects/LinearScaleFromBufferScale.h"
#include "Core/DataObjects/MaskFromBuffer.h"
#include "Core/DataObjects/ScalarFieldsOnFrame.h"

#include <utility>

namespace DataObjects
{
namespace
{
std::shared_ptr<Hn::LinearScale> ScaleView(BufferApi::I_FrameImage& frame, Private::E_ScaleType type)
{
    return Private::GetScaleOnFrame(&frame, type);
}

//! Frame `frameIndex` of the buffer when it is an image frame, otherwise null.
BufferApi::I_FrameImage* ImageFrameOrNull(const BufferApi::I_Buffer& buffer, unsigned int frameIndex)
{
    // A null pointer stays null through dynamic_cast, so a null from GetFrame and a frame of
    // another kind end in the same error.
    return dynamic_cast<BufferApi::I_FrameImage*>(buffer.GetFrame(frameIndex));
}

// Serves the typed forms and differs from AnImageFrame only in the message text. The reference is
// non-const even for a const buffer; callers with a const buffer restore constness in their return
// type.
BufferApi::I_FrameImage& ImageFrame(const BufferApi::I_Buffer& buffer, unsigned int frameIndex)
{
    BufferApi::I_FrameImage* frame = ImageFrameOrNull(buffer, frameIndex);
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame type is not image."));
    return *frame;
}

BufferApi::I_FrameImage& AnImageFrame(const BufferApi::I_Buffer& buffer, unsigned int frameIndex)
{
    BufferApi::I_FrameImage* frame = ImageFrameOrNull(buffer, frameIndex);
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame type is not an image."));
    return *frame;
}

//! The typed form for the frame's pixel type (view or take-over as `Frame` says), moved
//! into a new object.
template <typename Frame>
std::unique_ptr<ImageVariant> Untyped(Frame&& frame, unsigned int z, bool requireMask)
{
    // Read before the frame is forwarded, since a take-over hands it on as an rvalue. An RGB frame
    // with a bad z reports the RGB error.
    const BufferApi::E_DataType type = frame.GetDataType();
    return Private::visitElementType(
        type,
        [&]<typename T>() -> std::unique_ptr<ImageVariant> {
            // Frame deduces to I_FrameImage& for a view and to I_FrameImage for a take-over, so
            // std::forward is what picks the GetImageT overload; a plain `frame` would make a view
            // in both cases.
            return std::make_unique<Image<T>>(GetImageT<T>(std::forward<Frame>(frame), z, requireMask));
        },
        [type] {
            if (type == BufferApi::DT_RGB)
                RTE_THROW(RTE::Exception, QStringLiteral("RGB image is not supported."));
            RTE_THROW(RTE::Exception, QStringLiteral("Image has unsupported data type"));
        });
}
} // namespace

template <typename T>
Image<T> GetImageT(BufferApi::I_FrameImage& frame, unsigned int z, bool requireMask)
{
    // Comes first because it checks z and the pixel type: a wrong z or T throws before a mask is
    // asked for.
    T* pixels = Private::GetPixelPlaneRawPointer<T>(frame, z);
    const Math::Size2T<unsigned int> size(frame.GetSizeX(), frame.GetSizeY());
    auto mask = std::make_shared<Mask>(Private::GetOrCreateMask(frame, z, requireMask));
    // The attributes get the frame alone, while the scalar fields get z as well, so views of
    // different planes of one frame edit the same attributes but each its own plane of the fields.
    return Image<T>(pixels, size, std::move(mask), ScaleView(frame, Private::ST_X), ScaleView(frame, Private::ST_Y),
                    ScaleView(frame, Private::ST_Z), ScaleView(frame, Private::ST_I),
                    std::make_shared<BufferAttributes>(frame),
                    std::make_shared<Private::ScalarFieldsOnFrame>(frame, z));
}

template <typename T>
const Image<T> GetImageT(const BufferApi::I_FrameImage& frame, unsigned int z)
{
    // A view: the promise not to write through it is the caller's.
    return GetImageT<T>(const_cast<BufferApi::I_FrameImage&>(frame), z, false);
}

template <typename T>
Image<T> GetImageT(BufferApi::I_FrameImage* frame, unsigned int z, bool requireMask)
{
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame is NULL."));
    return GetImageT<T>(*frame, z, requireMask);
}

template <typename T>
Image<T> GetImageT(BufferApi::I_Buffer& buffer, unsigned int frameIndex, unsigned int z, bool requireMask)
{
    return GetImageT<T>(ImageFrame(buffer, frameIndex), z, requireMask);
}

template <typename T>
Image<T> GetImageT(BufferApi::I_Buffer* buffer, unsigned int frameIndex, unsigned int z, bool requireMask)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Buffer is NULL"));
    return GetImageT<T>(*buffer, frameIndex, z, requireMask);
}

template <typename T>
const Image<T> GetImageT(const BufferApi::I_Buffer* buffer, unsigned int frameIndex, unsigned int z)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Buffer is NULL"));
    return GetImageT<T>(*buffer, frameIndex, z);
}

template <typename T>
const Image<T> GetImageT(const BufferApi::I_Buffer& buffer, unsigned int frameIndex, unsigned int z)
{
    return GetImageT<T>(ImageFrame(buffer, frameIndex), z, false);
}

template <typename T>
Image<T> GetImageT(BufferApi::I_FrameImage&& frame, unsigned int z, bool requireMask)
{
    // Everything is checked before the first plane gives its memory up.
    Private::CheckImageTakeOver<T>(frame, z, requireMask);
    // One PlaneTakeOver goes through both the taking and the adopting, so it has to live until
    // AdoptImage has returned.
    Private::PlaneTakeOver taken;
    const Private::TakenImagePlanes planes = Private::TakeImagePlanes(frame, z, taken);
    return Private::AdoptImage<T>(planes, taken);
}

std::unique_ptr<ImageVariant> GetImage(BufferApi::I_FrameImage& frame, unsigned int z, bool requireMask)
{
    return Untyped(frame, z, requireMask);
}

// The const_cast only serves to reach the view overload; the const in the returned pointer type is
// what keeps callers from writing to the frame's pixels.
std::unique_ptr<const ImageVariant> GetImage(const BufferApi::I_FrameImage& frame, unsigned int z)
{
    return GetImage(const_cast<BufferApi::I_FrameImage&>(frame), z, false);
}

std::unique_ptr<ImageVariant> GetImage(BufferApi::I_FrameImage* frame, unsigned int z, bool requireMask)
{
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("ImageFrame is NULL"));
    return GetImage(*frame, z, requireMask);
}

std::unique_ptr<ImageVariant> GetImage(BufferApi::I_FrameImage&& frame, unsigned int z, bool requireMask)
{
    // A named rvalue reference is an lvalue, so without std::move Untyped would make a view and
    // the frame would keep its memory.
    return Untyped(std::move(frame), z, requireMask);
}

std::unique_ptr<ImageVariant> GetImage(BufferApi::I_Buffer& buffer, unsigned int frameIndex, unsigned int z,
                                       bool requireMask)
{
    return GetImage(AnImageFrame(buffer, frameIndex), z, requireMask);
}

std::unique_ptr<const ImageVariant> GetImage(const BufferApi::I_Buffer& buffer, unsigned int frameIndex, unsigned int z)
{
    return GetImage(AnImageFrame(buffer, frameIndex), z, false);
}

std::unique_ptr<ImageVariant> GetImage(BufferApi::I_Buffer* buffer, unsigned int frameIndex, unsigned int z,
                                       bool requireMask)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Buffer is NULL"));
    return GetImage(*buffer, frameIndex, z, requireMask);
}

// Only the chosen frame is given up, not the buffer: the buffer still holds that frame afterwards,
// with the memory of plane z moved out.
std::unique_ptr<ImageVariant> GetImage(BufferApi::I_Buffer&& buffer, unsigned int frameIndex, unsigned int z,
                                       bool requireMask)
{
    return GetImage(std::move(AnImageFrame(buffer, frameIndex)), z, requireMask);
}

std::unique_ptr<ImageVariant> AttachMaskAndGetImage(BufferApi::I_FrameImage* frame, unsigned int z)
{
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("ImageFrame is NULL"));
    // Has to come before GetImage, which is called with requireMask true and would refuse a frame
    // that has no mask.
    frame->AttachMask({});
    return GetImage(*frame, z, true);
}

// The template bodies are visible only here, so other sources can link GetImageT just for the
// types listed below. The list has to match the extern declarations in the header, or a declared
// form would have no definition.
#define WEX_INSTANTIATE_IMAGE_FROM_BUFFER(T)                                                                           \
    template Image<T> GetImageT<T>(BufferApi::I_FrameImage&, unsigned int, bool);                                      \
    template const Image<T> GetImageT<T>(const BufferApi::I_FrameImage&, unsigned int);                                \
    template Image<T> GetImageT<T>(BufferApi::I_FrameImage*, unsigned int, bool);                                      \
    template Image<T> GetImageT<T>(BufferApi::I_Buffer&, unsigned int, unsigned int, bool);                            \
    template Image<T> GetImageT<T>(BufferApi::I_Buffer*, unsigned int, unsigned int, bool);                            \
    template const Image<T> GetImageT<T>(const BufferApi::I_Buffer*, unsigned int, unsigned int);                      \
    template const Image<T> GetImageT<T>(const BufferApi::I_Buffer&, unsigned int, unsigned int);                      \
    template Image<T> GetImageT<T>(BufferApi::I_FrameImage&&, unsigned int, bool);
WEX_INSTANTIATE_IMAGE_FROM_BUFFER(unsigned char)
WEX_INSTANTIATE_IMAGE_FROM_BUFFER(unsigned short)
WEX_INSTANTIATE_IMAGE_FROM_BUFFER(unsigned int)
WEX_INSTANTIATE_IMAGE_FROM_BUFFER(int)
WEX_INSTANTIATE_IMAGE_FROM_BUFFER(float)
WEX_INSTANTIATE_IMAGE_FROM_BUFFER(double)
#undef WEX_INSTANTIATE_IMAGE_FROM_BUFFER
} // namespace DataObjects
