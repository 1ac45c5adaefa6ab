#pragma once

// Attributes that camera-frame processing keeps in a frame's store. "RealFrameSize" is
// the size of the region of real frame data, anchored at the top-left corner, as the int
// list [width, height].

#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"

namespace DataObjects
{
class Attributes;

//! The first two entries of "RealFrameSize" when it is a list of int with at least two
//! entries; otherwise `fallback`.
WEXBASE_EXPORT Math::Size2T<unsigned int> GetRealFrameSize(const Attributes& attributes,
                                                           const Math::Size2T<unsigned int>& fallback);
//! Stores "RealFrameSize" as [width, height]; 4294967295 is stored as -1.
WEXBASE_EXPORT void setRealFrameSize(Attributes& attributes, const Math::Size2T<unsigned int>& size);
} // namespace DataObjects
