/*
 * Builds image volumes from frames, either viewing a frame's memory or taking it over. The buffer
 * forms first resolve their index to an image frame through ImageFrame and then call the matching
 * frame form. The untyped forms let Untyped pick the pixel type from the frame and end in the same
 * typed forms. Whether a view or a take-over results depends only on the value category of the
 * frame argument, so it has to survive each forwarding step.
 */
#include "Core/DataObjects/ImageVolumeFromFrame.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/FrameTakeOver.h"
#include "Core/DataObjects/ImageFromBuffer.h"

#include <utility>

namespace DataObjects
{
namespace
{
// Hands out a mutable frame even from a const buffer, so that one helper serves view, read-only
// and take-over forms; read-only callers have to restore the restriction themselves.
BufferApi::I_FrameImage& ImageFrame(const BufferApi::I_Buffer& buffer, unsigned int frameIndex)
{
    // Tested before GetFrame is called: with 2 frames, indices 0 and 1 pass and 2 throws.
    if (frameIndex >= buffer.GetFrameCount())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame index out of bounds"));
    auto* frame = dynamic_cast<BufferApi::I_FrameImage*>(buffer.GetFrame(frameIndex));
    // A null pointer from GetFrame ends here too, since dynamic_cast of null yields null.
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame type of buffer is not image"));
    return *frame;
}

//! The typed form for the frame's pixel type (view or take-over as `Frame` says), moved
//! into a new object.
template <typename Frame>
std::unique_ptr<ImageVolumeVariant> Untyped(Frame&& frame, bool requireMask)
{
    const BufferApi::E_DataType type = frame.GetDataType();
    return Private::visitElementType(
        type,
        [&]<typename T>() -> std::unique_ptr<ImageVolumeVariant> {
            // For an lvalue, Frame deduces to a reference and the view overload is chosen; for an
            // rvalue it is the take-over. Without the forward, the named parameter would be an
            // lvalue and a given-up frame would merely be borrowed. Moving the result into the new
            // object hands over the plane pointers, not the pixels.
            return std::make_unique<ImageVolume<T>>(GetImageVolumeT<T>(std::forward<Frame>(frame), requireMask));
        },
        [type] {
            if (type == BufferApi::DT_RGB)
                RTE_THROW(RTE::Exception, QStringLiteral("RGB image volume is not supported."));
            RTE_THROW(RTE::Exception, QStringLiteral("Image volume has unsupported data type"));
        });
}
} // namespace

template <typename T>
ImageVolume<T> GetImageVolumeT(BufferApi::I_FrameImage& frame, bool requireMask)
{
    if (requireMask && !frame.HasMask())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame requires a mask, but has no mask."));
    typename ImageVolume<T>::PlaneList planes;
    planes.reserve(frame.GetSizeZ());
    // A frame of 3 z-planes yields images 0, 1, 2 in that order, and plane 0 later supplies the
    // scales and attributes for all.
    for (unsigned int z = 0; z < frame.GetSizeZ(); ++z)
        planes.push_back(std::make_shared<Image<T>>(GetImageT<T>(frame, z, requireMask)));
    // The constructor checks that the planes agree and rejects an empty list, so a frame with no
    // z-planes throws here.
    return ImageVolume<T>(planes);
}

template <typename T>
ImageVolume<T> GetImageVolumeT(const BufferApi::I_FrameImage& frame)
{
    // A view: the promise not to write through it is the caller's.
    return GetImageVolumeT<T>(const_cast<BufferApi::I_FrameImage&>(frame), false);
}

template <typename T>
ImageVolume<T> GetImageVolumeT(BufferApi::I_FrameImage&& frame, bool requireMask)
{
    // Every z-plane is checked before the first gives its memory up.
    Private::CheckVolumeTakeOver<T>(frame, requireMask);
    Private::PlaneTakeOver taken;
    // This call is given neither T nor requireMask, so both demands must be settled by the check
    // above. The same `taken` then goes on to AdoptVolume.
    const std::vector<Private::TakenImagePlanes> planes = Private::TakeVolumePlanes(frame, taken);
    return Private::AdoptVolume<T>(planes, taken);
}

template <typename T>
ImageVolume<T> GetImageVolumeT(BufferApi::I_Buffer& buffer, unsigned int frameIndex, bool requireMask)
{
    return GetImageVolumeT<T>(ImageFrame(buffer, frameIndex), requireMask);
}

template <typename T>
ImageVolume<T> GetImageVolumeT(const BufferApi::I_Buffer& buffer, unsigned int frameIndex)
{
    return GetImageVolumeT<T>(ImageFrame(buffer, frameIndex), false);
}

template <typename T>
ImageVolume<T> GetImageVolumeT(BufferApi::I_Buffer&& buffer, unsigned int frameIndex, bool requireMask)
{
    // ImageFrame returns an lvalue, so the move is what selects the take-over; only the frame at
    // this index is given up.
    return GetImageVolumeT<T>(std::move(ImageFrame(buffer, frameIndex)), requireMask);
}

std::unique_ptr<ImageVolumeVariant> GetImageVolume(BufferApi::I_FrameImage& frame, bool requireMask)
{
    return Untyped(frame, requireMask);
}

// Here the const in the result type keeps callers from writing through the view, which the typed
// read-only form leaves to them.
std::unique_ptr<const ImageVolumeVariant> GetImageVolume(const BufferApi::I_FrameImage& frame)
{
    return GetImageVolume(const_cast<BufferApi::I_FrameImage&>(frame), false);
}

std::unique_ptr<ImageVolumeVariant> GetImageVolume(BufferApi::I_FrameImage&& frame, bool requireMask)
{
    return Untyped(std::move(frame), requireMask);
}

std::unique_ptr<ImageVolumeVariant> GetImageVolume(BufferApi::I_Buffer& buffer, unsigned int frameIndex,
                                                   bool requireMask)
{
    return GetImageVolume(ImageFrame(buffer, frameIndex), requireMask);
}

std::unique_ptr<const ImageVolumeVariant> GetImageVolume(const BufferApi::I_Buffer& buffer, unsigned int frameIndex)
{
    return GetImageVolume(ImageFrame(buffer, frameIndex), false);
}

std::unique_ptr<ImageVolumeVariant> GetImageVolume(BufferApi::I_Buffer&& buffer, unsigned int frameIndex,
                                                   bool requireMask)
{
    return GetImageVolume(std::move(ImageFrame(buffer, frameIndex)), requireMask);
}

#define WEX_INSTANTIATE_IMAGE_VOLUME_FROM_FRAME(T)                                                                     \
    template ImageVolume<T> GetImageVolumeT<T>(BufferApi::I_FrameImage&, bool);                                        \
    template ImageVolume<T> GetImageVolumeT<T>(const BufferApi::I_FrameImage&);                                        \
    template ImageVolume<T> GetImageVolumeT<T>(BufferApi::I_FrameImage&&, bool);                                       \
    template ImageVolume<T> GetImageVolumeT<T>(BufferApi::I_Buffer&, unsigned int, bool);                              \
    template ImageVolume<T> GetImageVolumeT<T>(const BufferApi::I_Buffer&, unsigned int);                              \
    template ImageVolume<T> GetImageVolumeT<T>(BufferApi::I_Buffer&&, unsigned int, bool);
// The template bodies exist only in this source file, so these types must match the header's
// extern declarations; a type declared there but not listed here would fail to link.
WEX_INSTANTIATE_IMAGE_VOLUME_FROM_FRAME(unsigned char)
WEX_INSTANTIATE_IMAGE_VOLUME_FROM_FRAME(unsigned short)
WEX_INSTANTIATE_IMAGE_VOLUME_FROM_FRAME(unsigned int)
WEX_INSTANTIATE_IMAGE_VOLUME_FROM_FRAME(int)
WEX_INSTANTIATE_IMAGE_VOLUME_FROM_FRAME(float)
WEX_INSTANTIATE_IMAGE_VOLUME_FROM_FRAME(double)
#undef WEX_INSTANTIATE_IMAGE_VOLUME_FROM_FRAME
} // namespace DataObjects
