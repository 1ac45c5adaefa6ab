#pragma once

// Image buffers over whole buffers: one image volume per frame, in frame order. A view
// borrows the frames' memory, and its global attributes are live on the buffer's; a
// read-only view is the view without mask demand; a take-over (from a buffer given up)
// moves the memory of every frame into the image buffer and copies the global attributes.
// A take-over checks every frame and plane before the first gives its memory up and leaves
// the buffer as it was when it fails; a buffer taken over keeps its frames with emptied
// planes and is meant to be destroyed.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/ImageBuffer.h"

#include <memory>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
// Typed forms. A frame that is no image frame throws RTE::VerificationFailed "Frame of
// buffer is not from type image!"; a buffer without frames "Image volume list is empty".
// With `requireMask` every frame must have a mask.
template <typename T>
WEXBASE_EXPORT ImageBuffer<T> GetImageBufferT(BufferApi::I_Buffer& buffer, bool requireMask);
template <typename T>
WEXBASE_EXPORT const ImageBuffer<T> GetImageBufferT(const BufferApi::I_Buffer& buffer);
template <typename T>
WEXBASE_EXPORT ImageBuffer<T> GetImageBufferT(BufferApi::I_Buffer&& buffer, bool requireMask);

// Untyped forms: the pixel type of frame 0. A buffer without frames throws
// RTE::VerificationFailed "Given buffer has no frames", an RGB frame 0 RTE::Exception "RGB
// ImageBuffer is not supported.", a frame 0 of a type without pixel type "Image volume list
// has unsupported data type".
WEXBASE_EXPORT std::unique_ptr<ImageBufferVariant> GetImageBuffer(BufferApi::I_Buffer& buffer, bool requireMask);
WEXBASE_EXPORT std::unique_ptr<const ImageBufferVariant> GetImageBuffer(const BufferApi::I_Buffer& buffer);
WEXBASE_EXPORT std::unique_ptr<ImageBufferVariant> GetImageBuffer(BufferApi::I_Buffer&& buffer, bool requireMask);

#define WEX_DECLARE_IMAGE_BUFFER_FROM_BUFFER(T)                                                                        \
    extern template ImageBuffer<T> GetImageBufferT<T>(BufferApi::I_Buffer&, bool);                                     \
    extern template const ImageBuffer<T> GetImageBufferT<T>(const BufferApi::I_Buffer&);                               \
    extern template ImageBuffer<T> GetImageBufferT<T>(BufferApi::I_Buffer&&, bool);
WEX_DECLARE_IMAGE_BUFFER_FROM_BUFFER(unsigned char)
WEX_DECLARE_IMAGE_BUFFER_FROM_BUFFER(unsigned short)
WEX_DECLARE_IMAGE_BUFFER_FROM_BUFFER(unsigned int)
WEX_DECLARE_IMAGE_BUFFER_FROM_BUFFER(int)
WEX_DECLARE_IMAGE_BUFFER_FROM_BUFFER(float)
WEX_DECLARE_IMAGE_BUFFER_FROM_BUFFER(double)
#undef WEX_DECLARE_IMAGE_BUFFER_FROM_BUFFER
} // namespace DataObjects
