#pragma once

// Handing memory pages that hold no more needed data back to the system while the
// block that holds them stays allocated.

#include "Core/Common/WexbaseExport.h"

namespace RTE::MemoryPages
{
//! Gives the whole pages between `begin` and `end` back to the system: their contents
//! are no longer needed and read as zeros should they be touched again. Parts of pages
//! at either end are kept.
WEXBASE_EXPORT void Release(void* begin, const void* end);
} // namespace RTE::MemoryPages
