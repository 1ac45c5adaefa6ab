#pragma once

// Image buffers written into new buffers of the buffer model: one image frame per image
// volume, in order, and the global attributes as the buffer's global attributes. The
// const forms copy; the rvalue forms take over the memory the volumes own.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/ImageBuffer.h"

#include <memory>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
//! A new buffer holding a copy of every volume (with `withMask` their masks).
template <typename T>
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageBufferT(const ImageBuffer<T>& imageBuffer,
                                                                                 bool withMask);
//! A new buffer over the volumes' memory, taken over where a volume's planes own it (see
//! MoveImageVolumeToFrameT). Every volume is checked before the first one gives up its
//! memory; a failure afterwards gives all of it back, so a refused conversion leaves the
//! image buffer as it was.
template <typename T>
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageBufferT(ImageBuffer<T>&& imageBuffer,
                                                                                 bool withMask);

// The same for a pixel type known at run time; RTE::Exception "Unsupported image type"
// for a type code that is no pixel type.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageBuffer(const ImageBufferVariant& imageBuffer,
                                                                                bool withMask);
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromImageBuffer(ImageBufferVariant&& imageBuffer,
                                                                                bool withMask);
} // namespace DataObjects
