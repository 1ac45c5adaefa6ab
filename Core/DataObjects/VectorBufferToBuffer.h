#pragma once

// Vector buffers written into buffers of the buffer model: one vector frame per volume,
// in order (see VectorVolumeToBuffer.h), and the global attributes as the buffer's.

#include "Core/Common/WexbaseExport.h"

#include <memory>

namespace BufferApi
{
class I_Buffer;
} // namespace BufferApi

namespace DataObjects
{
class VectorBuffer;

//! Replaces the buffer's frames and attributes by one new frame per volume (with
//! `withMask` each gets a "MASK" component with the volume's masks) and the vector
//! buffer's global attributes. Every frame and the attributes are built before the buffer
//! is touched: a failure leaves the buffer as it was, and a vector buffer that views this
//! very buffer is read completely before its frames are replaced. Such a view sees
//! destroyed frames afterwards: only its destruction is left (its callback then writes
//! the grids into the new frames).
WEXBASE_EXPORT void CopyVectorBufferToBuffer(const VectorBuffer& vectorBuffer, BufferApi::I_Buffer& buffer,
                                             bool withMask);
//! A new buffer holding the vector buffer, as CopyVectorBufferToBuffer writes it.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromVectorBuffer(const VectorBuffer& vectorBuffer,
                                                                                 bool withMask);
} // namespace DataObjects
