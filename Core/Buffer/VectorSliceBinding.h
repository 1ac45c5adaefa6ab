#pragma once

// Binding the slices of the plane-wise vector accessors to a frame; internal to the library.

#include "Core/Buffer/VectorSlice.h"

namespace BufferApi
{
class I_Buffer;
class I_FrameVector;
} // namespace BufferApi

namespace BufferApi::Detail
{
//! Frame frameIndex of the buffer as vector frame; null when it is none. Throws
//! RTE::Exception "Buffer must not be NULL." for a null buffer.
const I_FrameVector* VectorFrameOf(const I_Buffer* buffer, unsigned int frameIndex);

//! Binds slice z of the frame. Throws RTE::Exception for frames the tables cannot serve:
//! more than four choices, a missing or non-float vector component, a missing "ENABLED",
//! a component without plane z, or planes of another type or size than the frame's.
//! A peak ratio that is not float is refused only when `needPeakRatio` is set.
void BindVectorSlice(VectorSlice& slice, const I_FrameVector* frame, unsigned int z, bool needPeakRatio);
} // namespace BufferApi::Detail
