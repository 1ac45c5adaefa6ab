/*
 * Builds image buffers from the frames of a buffer, where the overload chosen by the buffer
 * argument decides what happens to the memory: an lvalue is viewed, an rvalue is taken over. The
 * untyped entry points go through Untyped, which reads the pixel type from frame 0 and calls the
 * matching typed form. The typed forms turn each frame into one volume and finish with the global
 * attributes, linked for a view and copied for a take-over.
 */
#include "Core/DataObjects/ImageBufferFromBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/FrameTakeOver.h"
#include "Core/DataObjects/ImageVolumeFromFrame.h"

#include <utility>
#include <vector>

namespace DataObjects
{
namespace
{
// A null frame ends in the same error as a frame of another kind, because dynamic_cast passes null
// through. The reference is writable even though the buffer is const.
BufferApi::I_FrameImage& ImageFrame(const BufferApi::I_Buffer& buffer, unsigned int index)
{
    auto* frame = dynamic_cast<BufferApi::I_FrameImage*>(buffer.GetFrame(index));
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame of buffer is not from type image!"));
    return *frame;
}

//! The typed form for the pixel type of frame 0 (view or take-over as `Buffer` says),
//! moved into a new object.
template <typename Buffer>
std::unique_ptr<ImageBufferVariant> Untyped(Buffer&& buffer, bool requireMask)
{
    // Has to come first, since the next statement dereferences frame 0.
    if (buffer.GetFrameCount() == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Given buffer has no frames"));
    const BufferApi::E_DataType type = buffer.GetFrame(0)->GetDataType();
    return Private::visitElementType(
        type,
        [&]<typename T>() -> std::unique_ptr<ImageBufferVariant> {
            // std::forward picks the overload: for an lvalue `Buffer` is a reference type and the
            // view form is called, for an rvalue the take-over form.
            return std::make_unique<ImageBuffer<T>>(GetImageBufferT<T>(std::forward<Buffer>(buffer), requireMask));
        },
        [type] {
            if (type == BufferApi::DT_RGB)
                RTE_THROW(RTE::Exception, QStringLiteral("RGB ImageBuffer is not supported."));
            RTE_THROW(RTE::Exception, QStringLiteral("Image volume list has unsupported data type"));
        });
}
} // namespace

template <typename T>
ImageBuffer<T> GetImageBufferT(BufferApi::I_Buffer& buffer, bool requireMask)
{
    const unsigned int count = buffer.GetFrameCount();
    std::vector<std::unique_ptr<ImageVolume<T>>> volumes;
    volumes.reserve(count);
    // Without frames the loop leaves an empty list; there is no check for it here, so the refusal
    // comes from ImageBuffer<T>.
    for (unsigned int i = 0; i < count; ++i)
        volumes.push_back(std::make_unique<ImageVolume<T>>(GetImageVolumeT<T>(ImageFrame(buffer, i), requireMask)));
    // The attributes object works on `buffer` itself, so the buffer has to outlive the returned
    // view.
    return ImageBuffer<T>(std::move(volumes), std::make_unique<BufferAttributes>(buffer));
}

template <typename T>
const ImageBuffer<T> GetImageBufferT(const BufferApi::I_Buffer& buffer)
{
    // A view: the promise not to write through it is the caller's.
    return GetImageBufferT<T>(const_cast<BufferApi::I_Buffer&>(buffer), false);
}

template <typename T>
ImageBuffer<T> GetImageBufferT(BufferApi::I_Buffer&& buffer, bool requireMask)
{
    // Every frame and plane is checked before the first plane gives its memory up, and
    // all memory is released before any of it goes into a data object.
    const unsigned int count = buffer.GetFrameCount();
    std::vector<BufferApi::I_FrameImage*> frames;
    frames.reserve(count);
    // With three frames of which the last is no image frame, ImageFrame throws at i = 2, while
    // frames 0 and 1 still have their memory.
    for (unsigned int i = 0; i < count; ++i)
    {
        BufferApi::I_FrameImage& frame = ImageFrame(buffer, i);
        Private::CheckVolumeTakeOver<T>(frame, requireMask);
        frames.push_back(&frame);
    }
    // One object serves all frames and is needed again by AdoptVolume below, so it must live until
    // the last volume is built.
    Private::PlaneTakeOver taken;
    std::vector<std::vector<Private::TakenImagePlanes>> planes;
    planes.reserve(count);
    for (BufferApi::I_FrameImage* frame : frames)
        planes.push_back(Private::TakeVolumePlanes(*frame, taken));

    std::vector<std::unique_ptr<ImageVolume<T>>> volumes;
    volumes.reserve(count);
    for (const auto& framePlanes : planes)
        volumes.push_back(std::make_unique<ImageVolume<T>>(Private::AdoptVolume<T>(framePlanes, taken)));
    // Copied into a container of its own, because the buffer is not expected to live on after a
    // take-over.
    return ImageBuffer<T>(std::move(volumes), AttributesContainer(BufferAttributes(buffer)));
}

std::unique_ptr<ImageBufferVariant> GetImageBuffer(BufferApi::I_Buffer& buffer, bool requireMask)
{
    return Untyped(buffer, requireMask);
}

std::unique_ptr<const ImageBufferVariant> GetImageBuffer(const BufferApi::I_Buffer& buffer)
{
    return GetImageBuffer(const_cast<BufferApi::I_Buffer&>(buffer), false);
}

std::unique_ptr<ImageBufferVariant> GetImageBuffer(BufferApi::I_Buffer&& buffer, bool requireMask)
{
    // The named parameter is an lvalue; without std::move this would build a view on a buffer that
    // is being given up.
    return Untyped(std::move(buffer), requireMask);
}

// The template bodies are visible in this file only, so a new pixel type needs a line here and one
// in the header's extern list.
#define WEX_INSTANTIATE_IMAGE_BUFFER_FROM_BUFFER(T)                                                                    \
    template ImageBuffer<T> GetImageBufferT<T>(BufferApi::I_Buffer&, bool);                                            \
    template const ImageBuffer<T> GetImageBufferT<T>(const BufferApi::I_Buffer&);                                      \
    template ImageBuffer<T> GetImageBufferT<T>(BufferApi::I_Buffer&&, bool);
WEX_INSTANTIATE_IMAGE_BUFFER_FROM_BUFFER(unsigned char)
WEX_INSTANTIATE_IMAGE_BUFFER_FROM_BUFFER(unsigned short)
WEX_INSTANTIATE_IMAGE_BUFFER_FROM_BUFFER(unsigned int)
WEX_INSTANTIATE_IMAGE_BUFFER_FROM_BUFFER(int)
WEX_INSTANTIATE_IMAGE_BUFFER_FROM_BUFFER(float)
WEX_INSTANTIATE_IMAGE_BUFFER_FROM_BUFFER(double)
#undef WEX_INSTANTIATE_IMAGE_BUFFER_FROM_BUFFER
} // namespace DataObjects
