#pragma once

// Vector fields copied into one z-plane of a vector frame of the buffer model, or into a
// new one-plane frame or one-frame buffer. Everything a field holds is copied: the
// components of every choice, the enabled flags, the active choices, the mask (only into a
// frame with a "MASK" component), the X, Y, Z and intensity scales, the attributes (the
// frame's are replaced) and the scalar fields (as typed scalars of the plane). The frame's
// grid spacings x and y become the field's, and its grid z receives the field's grid x (a
// vector field has no z spacing of its own).

#include "Core/Common/WexbaseExport.h"

#include <memory>

namespace BufferApi
{
class I_Buffer;
class I_FrameVector;
} // namespace BufferApi

namespace DataObjects
{
class VectorField;

//! Copies the field into plane z of a frame of the same width, height, choice count and
//! component count. RTE::VerificationFailed, checked in this order: "Vector field and
//! vector frame have different width" (height), "Invalid plane index.", "Different number
//! of choices", "Frame or vector field has no Vz!". A field that views this very plane is
//! left as it is: nothing is written, not even the grid. Every check of the value copy
//! comes before the first write, and the grid is written last, so a refused copy leaves
//! the frame's grid as it was.
WEXBASE_EXPORT void CopyVectorFieldToFrame(const VectorField& field, BufferApi::I_FrameVector& frame, unsigned int z);
//! As above; RTE::VerificationFailed "Destination frame must not be empty." for null.
WEXBASE_EXPORT void CopyVectorFieldToFrame(const VectorField& field, BufferApi::I_FrameVector* frame, unsigned int z);
//! A new one-plane frame (two or three components as the field has), owned by the caller,
//! holding a copy of the field; with `withMask` it has a "MASK" component that receives
//! the field's mask, without it the field's invalid points are not recorded.
//! RTE::VerificationFailed "Choices-count not 1 or 4." for another choice count.
WEXBASE_EXPORT BufferApi::I_FrameVector* CreateFrameFromVectorField(const VectorField& field, bool withMask);
//! A new buffer whose only frame is CreateFrameFromVectorField(field, withMask).
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromVectorField(const VectorField& field,
                                                                                bool withMask);
} // namespace DataObjects
