#pragma once

// Images over one z-plane of an image frame, or of frame `frameIndex` of a buffer.
//
// A view (from a frame or buffer given by reference or pointer) borrows the pixel and mask
// memory of plane z; its scales are copies of the frame's that write every change back,
// and its attributes and scalar fields are live on the frame. A read-only view (from a
// const reference) is the view made without mask demand, handed out as const. A take-over
// (from a frame or buffer given up) moves the pixel, mask and typed-scalar memory of plane
// z into the image and copies scales and attributes; it checks everything first and leaves
// the frame as it was when it fails. `requireMask` demands a "MASK" component ("Frame
// requires a mask, but has no mask."); without it a frame without mask gives an image with
// every pixel valid, whose mask is not written to the frame.
//
// The buffer and its frames must outlive every view and every part shared out of it.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Image.h"

#include <memory>

namespace BufferApi
{
class I_Buffer;
class I_FrameImage;
} // namespace BufferApi

namespace DataObjects
{
// Typed forms. A plane z beyond the frame's depth throws RTE::VerificationFailed "Z-Plane
// for given frame not valid", a pixel plane of another type "Pixel-plane of given frame has
// not the required type" (the take-over: "Invalid plane-index <z>" and the same type
// message), both before anything else. A null frame throws "Frame is NULL.", a null buffer
// "Buffer is NULL", a frame index beyond the frames or a frame that is no image frame
// "Frame type is not image.".
template <typename T>
WEXBASE_EXPORT Image<T> GetImageT(BufferApi::I_FrameImage& frame, unsigned int z, bool requireMask);
template <typename T>
WEXBASE_EXPORT const Image<T> GetImageT(const BufferApi::I_FrameImage& frame, unsigned int z);
template <typename T>
WEXBASE_EXPORT Image<T> GetImageT(BufferApi::I_FrameImage* frame, unsigned int z, bool requireMask);
template <typename T>
WEXBASE_EXPORT Image<T> GetImageT(BufferApi::I_Buffer& buffer, unsigned int frameIndex, unsigned int z,
                                  bool requireMask);
template <typename T>
WEXBASE_EXPORT Image<T> GetImageT(BufferApi::I_Buffer* buffer, unsigned int frameIndex, unsigned int z,
                                  bool requireMask);
template <typename T>
WEXBASE_EXPORT const Image<T> GetImageT(const BufferApi::I_Buffer* buffer, unsigned int frameIndex, unsigned int z);
template <typename T>
WEXBASE_EXPORT const Image<T> GetImageT(const BufferApi::I_Buffer& buffer, unsigned int frameIndex, unsigned int z);
template <typename T>
WEXBASE_EXPORT Image<T> GetImageT(BufferApi::I_FrameImage&& frame, unsigned int z, bool requireMask);

// Untyped forms: the image of the frame's pixel type, chosen before anything else is
// looked at. An RGB frame throws RTE::Exception "RGB image is not supported.", a type
// without pixel type "Image has unsupported data type". A null frame throws "ImageFrame is
// NULL", a null buffer "Buffer is NULL", a frame index beyond the frames or a frame that
// is no image frame "Frame type is not an image.".
WEXBASE_EXPORT std::unique_ptr<ImageVariant> GetImage(BufferApi::I_FrameImage& frame, unsigned int z, bool requireMask);
WEXBASE_EXPORT std::unique_ptr<const ImageVariant> GetImage(const BufferApi::I_FrameImage& frame, unsigned int z);
WEXBASE_EXPORT std::unique_ptr<ImageVariant> GetImage(BufferApi::I_FrameImage* frame, unsigned int z, bool requireMask);
WEXBASE_EXPORT std::unique_ptr<ImageVariant> GetImage(BufferApi::I_FrameImage&& frame, unsigned int z,
                                                      bool requireMask);
WEXBASE_EXPORT std::unique_ptr<ImageVariant> GetImage(BufferApi::I_Buffer& buffer, unsigned int frameIndex,
                                                      unsigned int z, bool requireMask);
WEXBASE_EXPORT std::unique_ptr<const ImageVariant> GetImage(const BufferApi::I_Buffer& buffer, unsigned int frameIndex,
                                                            unsigned int z);
WEXBASE_EXPORT std::unique_ptr<ImageVariant> GetImage(BufferApi::I_Buffer* buffer, unsigned int frameIndex,
                                                      unsigned int z, bool requireMask);
WEXBASE_EXPORT std::unique_ptr<ImageVariant> GetImage(BufferApi::I_Buffer&& buffer, unsigned int frameIndex,
                                                      unsigned int z, bool requireMask);

//! Gives the frame a mask when it has none (every element 0, invalid) and returns the view
//! of plane z, whose mask edits the frame's mask plane. "ImageFrame is NULL" for null.
WEXBASE_EXPORT std::unique_ptr<ImageVariant> AttachMaskAndGetImage(BufferApi::I_FrameImage* frame, unsigned int z);

#define WEX_DECLARE_IMAGE_FROM_BUFFER(T)                                                                               \
    extern template Image<T> GetImageT<T>(BufferApi::I_FrameImage&, unsigned int, bool);                               \
    extern template const Image<T> GetImageT<T>(const BufferApi::I_FrameImage&, unsigned int);                         \
    extern template Image<T> GetImageT<T>(BufferApi::I_FrameImage*, unsigned int, bool);                               \
    extern template Image<T> GetImageT<T>(BufferApi::I_Buffer&, unsigned int, unsigned int, bool);                     \
    extern template Image<T> GetImageT<T>(BufferApi::I_Buffer*, unsigned int, unsigned int, bool);                     \
    extern template const Image<T> GetImageT<T>(const BufferApi::I_Buffer*, unsigned int, unsigned int);               \
    extern template const Image<T> GetImageT<T>(const BufferApi::I_Buffer&, unsigned int, unsigned int);               \
    extern template Image<T> GetImageT<T>(BufferApi::I_FrameImage&&, unsigned int, bool);
WEX_DECLARE_IMAGE_FROM_BUFFER(unsigned char)
WEX_DECLARE_IMAGE_FROM_BUFFER(unsigned short)
WEX_DECLARE_IMAGE_FROM_BUFFER(unsigned int)
WEX_DECLARE_IMAGE_FROM_BUFFER(int)
WEX_DECLARE_IMAGE_FROM_BUFFER(float)
WEX_DECLARE_IMAGE_FROM_BUFFER(double)
#undef WEX_DECLARE_IMAGE_FROM_BUFFER
} // namespace DataObjects
