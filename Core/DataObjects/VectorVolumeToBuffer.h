#pragma once

// Vector volumes copied into a vector frame of the buffer model (plane z of every
// component is z-plane z of the volume), or into a new frame or one-frame buffer. Every
// plane's components, enabled flags, active choices, masks (only into a frame with a
// "MASK" component) and scalar fields are copied, then once the four scales and the
// attributes (the frame's are replaced); the frame's grid spacings become the volume's.

#include "Core/Common/WexbaseExport.h"

#include <memory>

namespace BufferApi
{
class I_Buffer;
class I_FrameVector;
} // namespace BufferApi

namespace DataObjects
{
class VectorVolume;

//! Copies the volume into a frame of the same width, height, depth, choice count and
//! component count. RTE::VerificationFailed, checked in this order before anything is
//! written: "Vector-field and vector-frame have different width." (height), "Depth is
//! different", "Different number of choices", "Frame or vector field has no Vz!". A volume
//! that views this very frame is left as it is. Every check of the value copy comes before
//! the first write, and the grid is written last.
WEXBASE_EXPORT void CopyVectorVolumeToFrame(const VectorVolume& volume, BufferApi::I_FrameVector& frame);
//! A new frame of the volume's shape (any choice count), owned by the caller, holding a
//! copy of the volume; with `withMask` it has a "MASK" component that receives the masks.
WEXBASE_EXPORT BufferApi::I_FrameVector* CreateFrameFromVectorVolume(const VectorVolume& volume, bool withMask);
//! A new buffer whose only frame is CreateFrameFromVectorVolume(volume, withMask).
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromVectorVolume(const VectorVolume& volume,
                                                                                 bool withMask);
} // namespace DataObjects
