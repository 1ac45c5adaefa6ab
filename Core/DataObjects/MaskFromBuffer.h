#pragma once

// Validity masks over the "MASK" planes of buffer frames: a view borrows a plane's flag
// bytes (changes reach the frame), a take-over owns them and leaves the plane without
// memory, and a frame without mask can be given a new all-valid mask of its own. Only a
// plane of unsigned char becomes a mask. Every check comes before a plane is touched.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Mask.h"

namespace BufferApi
{
class I_Frame;
class I_PlaneBase;
} // namespace BufferApi

namespace DataObjects
{
//! A mask borrowing the plane's memory. RTE::VerificationFailed "plane type cannot be
//! mapped onto a bool array" for a plane that is not of unsigned char.
WEXBASE_EXPORT Mask GetMask(BufferApi::I_PlaneBase& plane);
//! A mask owning the plane's memory (a copy when the plane shares a block); the plane
//! holds none afterwards. The same type check, before anything is taken.
WEXBASE_EXPORT Mask GetMask(BufferApi::I_PlaneBase&& plane);
//! A view on plane `z` of the frame's "MASK" component; writable although the frame is
//! const. RTE::VerificationFailed "Z is out of range" (tested first) or "Frame has no mask".
WEXBASE_EXPORT Mask GetMask(const BufferApi::I_Frame& frame, unsigned int z);

namespace Private
{
//! A view on the frame's mask plane `z`, or, for a frame without mask, a new owned mask of
//! the frame's size with every element valid (not written to the frame; `z` not tested).
//! RTE::VerificationFailed "Frame requires a mask, but has no mask." with `requireMask` and
//! no mask, "Z is out of range" for a frame with mask and `z` beyond its depth.
WEXBASE_EXPORT Mask GetOrCreateMask(const BufferApi::I_Frame& frame, unsigned int z, bool requireMask);
//! The same held through a strategy: the view as InstantMask, the all-valid mask as a
//! LazyMask that is made on first access.
WEXBASE_EXPORT std::shared_ptr<MaskStrategy> GetOrCreateMaskStrategy(const BufferApi::I_Frame& frame, unsigned int z,
                                                                     bool requireMask);
//! The same, but a present mask plane's memory is taken over.
WEXBASE_EXPORT Mask MoveOrCreateMask(BufferApi::I_Frame&& frame, unsigned int z, bool requireMask);
} // namespace Private
} // namespace DataObjects
