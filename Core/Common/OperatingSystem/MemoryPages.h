#pragma once

// Handing memory pages that hold no more needed data back to the system while the
// block that holds them stays allocated, and asking for huge pages behind large blocks.

#include "Core/Common/WexbaseExport.h"

#include <cstdint>

namespace RTE::MemoryPages
{
//! Gives the whole pages between `begin` and `end` back to the system: their contents
//! are no longer needed and read as zeros should they be touched again. Parts of pages
//! at either end are kept.
WEXBASE_EXPORT void Release(void* begin, const void* end);
//! Asks the system to back the whole 2 MB pages of a block of 4 MB or more with huge pages
//! before it is first touched (as numpy does for its arrays): first touches of plane-sized
//! blocks then cost one fault per 2 MB instead of one per 4 KB. Only advice: the contents
//! and the way the block is freed stay as they are.
WEXBASE_EXPORT void AdviseHugePages(void* memory, std::uint64_t size);
} // namespace RTE::MemoryPages
