#pragma once

// Pixel memory of planes as the arrays that planes own (allocated with new[], freed with
// delete[] of the plane's value type), for code that hands memory to planes or takes it over.

#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"

#include <cstdint>
#include <vector>

namespace BufferApi
{
//! An array of `count` values of the type without initial values, for data that overwrite
//! every value; null for an unknown type, or when the memory cannot be had.
WEXBASE_EXPORT void* AllocateUninitializedPlaneValues(E_DataType type, std::uint64_t count);
//! `planes` such arrays of `count` values each; none when one cannot be had (those made
//! before are freed then).
WEXBASE_EXPORT std::vector<void*> AllocateUninitializedPlanes(E_DataType type, std::uint64_t count,
                                                              unsigned int planes);
//! Frees an array of the type as planes allocate it (or hand it over with
//! ReleaseDataPointer); null does nothing.
WEXBASE_EXPORT void FreePlaneValues(void* values, E_DataType type);
} // namespace BufferApi
