#pragma once

// Vector volumes over all z-planes of a vector frame of the buffer model: plane z of the
// volume is the view on plane z of the frame (see VectorFieldFromBuffer.h), so every
// change made through the volume reaches the frame at once. All planes share the scales
// and the attribute store of plane 0, which view the same frame. Masks are never demanded:
// a frame without "MASK" gives each plane an all-valid mask that belongs to no frame.
//
// The grid spacings are copies held by the volume: x and y from the frame, z from the
// frame's grid z, except that a one-plane frame reads as grid z 1 whatever it holds.
// Changing them does not change the frame (a vector buffer viewing the buffer writes them
// back when it is destroyed).
//
// A volume read from a frame holds raw pointers into it and does not keep it alive: the
// frame and its buffer must outlive the volume and everything shared out of it, and no
// component of the frame may be deleted or resized meanwhile.

#include "Core/Common/WexbaseExport.h"

namespace BufferApi
{
class I_Buffer;
class I_FrameVector;
} // namespace BufferApi

namespace DataObjects
{
class VectorVolume;

//! The view on every plane of the buffer's frame `frameIndex`. RTE::OutOfRangeError
//! "frameIndex" for an index not below the frame count, RTE::VerificationFailed "Buffer
//! contains no vector-frame(s)" for a frame that is no vector frame.
WEXBASE_EXPORT VectorVolume GetVectorVolume(BufferApi::I_Buffer& buffer, unsigned int frameIndex);
//! The view on every plane of the frame; the failures of the plane views and of the volume
//! ("VectorVolume must have at least one z-plane" for a frame without planes).
WEXBASE_EXPORT VectorVolume GetVectorVolume(BufferApi::I_FrameVector& frame);
//! The same writable views: the promise not to write through them is the caller's.
WEXBASE_EXPORT VectorVolume GetVectorVolume(const BufferApi::I_Buffer& buffer, unsigned int frameIndex);
WEXBASE_EXPORT VectorVolume GetVectorVolume(const BufferApi::I_FrameVector& frame);
} // namespace DataObjects
