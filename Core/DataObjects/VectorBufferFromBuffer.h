#pragma once

// Vector buffers over whole buffers of the buffer model: one vector volume per frame, in
// frame order (see VectorVolumeFromBuffer.h).
//
// A view (GetVectorBufferFromBuffer, GetVectorBufferUPtrFromBuffer) copies no vector
// data: its volumes view the frames and its global attributes are live on the buffer's,
// so every change reaches the buffer at once. Only the grid spacings are copies; the
// view's destruction callback writes them back into the buffer's vector frames when the
// view is destroyed. The buffer must therefore outlive the view, its destruction callback
// included, and must not lose, gain or resize frames meanwhile. A vector buffer
// move-constructed from a view takes the callback over; a copy of a view owns its memory
// and carries none.
//
// A copy (createVectorBufferFromBuffer) owns all its memory and holds no reference to the
// buffer.

#include "Core/Common/WexbaseExport.h"

#include <memory>

namespace BufferApi
{
class I_Buffer;
} // namespace BufferApi

namespace DataObjects
{
class VectorBuffer;

//! The view on every frame of the buffer; frames may differ in size, grid, choice count
//! and component count. RTE::VerificationFailed "Buffer contains no vector-frame(s)" when
//! a frame is no vector frame, "Size of VectorBuffer must be > 0" for a buffer without
//! frames.
WEXBASE_EXPORT VectorBuffer GetVectorBufferFromBuffer(BufferApi::I_Buffer& buffer);
//! The same writable view: the promise not to write through it is the caller's.
WEXBASE_EXPORT VectorBuffer GetVectorBufferFromBuffer(const BufferApi::I_Buffer& buffer);
//! The same view in a new object on the heap.
WEXBASE_EXPORT std::unique_ptr<VectorBuffer> GetVectorBufferUPtrFromBuffer(BufferApi::I_Buffer& buffer);
//! A new vector buffer holding a copy of the buffer's frames and global attributes. All
//! frames must agree: the failures of the checking VectorBuffer constructor ("volumes have
//! different sizes.", "planes have different grids in x.", …), and "Size of VectorBuffer
//! must be > 0" for a buffer without frames.
WEXBASE_EXPORT std::shared_ptr<VectorBuffer> createVectorBufferFromBuffer(
    std::shared_ptr<const BufferApi::I_Buffer> buffer);
} // namespace DataObjects
