#pragma once

// Image volumes over the z-planes of an image frame, or of frame `frameIndex` of a buffer:
// one image per z-plane, in z order, all sharing one set of scales and one attribute store.
// A view borrows the frame's memory and writes scale and attribute changes back to the
// frame; a read-only view is the view without mask demand; a take-over (from a frame or
// buffer given up) moves the memory of every z-plane into the volume, checking every plane
// first, and leaves the frame as it was when it fails. `requireMask` demands a "MASK"
// component ("Frame requires a mask, but has no mask.") before any plane is converted.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/ImageVolume.h"

#include <memory>

namespace BufferApi
{
class I_Buffer;
class I_FrameImage;
} // namespace BufferApi

namespace DataObjects
{
// Typed forms. A pixel plane of another type fails in plane 0 with RTE::VerificationFailed
// "Pixel-plane of given frame has not the required type". The buffer forms throw "Frame
// index out of bounds" for an index beyond the frames and "Frame type of buffer is not
// image" for a frame that is no image frame.
template <typename T>
WEXBASE_EXPORT ImageVolume<T> GetImageVolumeT(BufferApi::I_FrameImage& frame, bool requireMask);
template <typename T>
WEXBASE_EXPORT ImageVolume<T> GetImageVolumeT(const BufferApi::I_FrameImage& frame);
template <typename T>
WEXBASE_EXPORT ImageVolume<T> GetImageVolumeT(BufferApi::I_FrameImage&& frame, bool requireMask);
template <typename T>
WEXBASE_EXPORT ImageVolume<T> GetImageVolumeT(BufferApi::I_Buffer& buffer, unsigned int frameIndex, bool requireMask);
template <typename T>
WEXBASE_EXPORT ImageVolume<T> GetImageVolumeT(const BufferApi::I_Buffer& buffer, unsigned int frameIndex);
template <typename T>
WEXBASE_EXPORT ImageVolume<T> GetImageVolumeT(BufferApi::I_Buffer&& buffer, unsigned int frameIndex, bool requireMask);

// Untyped forms: the volume of the frame's pixel type, chosen before anything else. An RGB
// frame throws RTE::Exception "RGB image volume is not supported.", a type without pixel
// type "Image volume has unsupported data type".
WEXBASE_EXPORT std::unique_ptr<ImageVolumeVariant> GetImageVolume(BufferApi::I_FrameImage& frame, bool requireMask);
WEXBASE_EXPORT std::unique_ptr<const ImageVolumeVariant> GetImageVolume(const BufferApi::I_FrameImage& frame);
WEXBASE_EXPORT std::unique_ptr<ImageVolumeVariant> GetImageVolume(BufferApi::I_FrameImage&& frame, bool requireMask);
WEXBASE_EXPORT std::unique_ptr<ImageVolumeVariant> GetImageVolume(BufferApi::I_Buffer& buffer, unsigned int frameIndex,
                                                                  bool requireMask);
WEXBASE_EXPORT std::unique_ptr<const ImageVolumeVariant> GetImageVolume(const BufferApi::I_Buffer& buffer,
                                                                        unsigned int frameIndex);
WEXBASE_EXPORT std::unique_ptr<ImageVolumeVariant> GetImageVolume(BufferApi::I_Buffer&& buffer, unsigned int frameIndex,
                                                                  bool requireMask);

#define WEX_DECLARE_IMAGE_VOLUME_FROM_FRAME(T)                                                                         \
    extern template ImageVolume<T> GetImageVolumeT<T>(BufferApi::I_FrameImage&, bool);                                 \
    extern template ImageVolume<T> GetImageVolumeT<T>(const BufferApi::I_FrameImage&);                                 \
    extern template ImageVolume<T> GetImageVolumeT<T>(BufferApi::I_FrameImage&&, bool);                                \
    extern template ImageVolume<T> GetImageVolumeT<T>(BufferApi::I_Buffer&, unsigned int, bool);                       \
    extern template ImageVolume<T> GetImageVolumeT<T>(const BufferApi::I_Buffer&, unsigned int);                       \
    extern template ImageVolume<T> GetImageVolumeT<T>(BufferApi::I_Buffer&&, unsigned int, bool);
WEX_DECLARE_IMAGE_VOLUME_FROM_FRAME(unsigned char)
WEX_DECLARE_IMAGE_VOLUME_FROM_FRAME(unsigned short)
WEX_DECLARE_IMAGE_VOLUME_FROM_FRAME(unsigned int)
WEX_DECLARE_IMAGE_VOLUME_FROM_FRAME(int)
WEX_DECLARE_IMAGE_VOLUME_FROM_FRAME(float)
WEX_DECLARE_IMAGE_VOLUME_FROM_FRAME(double)
#undef WEX_DECLARE_IMAGE_VOLUME_FROM_FRAME
} // namespace DataObjects
