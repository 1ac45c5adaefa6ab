#pragma once

// Sizes of the benchmark data that an environment variable may change, and the memory
// policy of programs that allocate and free large blocks in every iteration.

#include <cstdlib>

#include <malloc.h>

namespace Bench
{
//! The positive count in the environment variable `name`, or `fallback` when it is unset,
//! not a number or below `least`.
inline unsigned long countFromEnvironment(const char* name, unsigned long fallback, unsigned long least = 1)
{
    const char* text = std::getenv(name);
    const long count = text != nullptr ? std::atol(text) : 0;
    return count >= 0 && static_cast<unsigned long>(count) >= least ? static_cast<unsigned long>(count) : fallback;
}

//! Keeps blocks up to 32 MB (the largest threshold the allocator accepts) in the
//! allocator's heap when they are freed instead of handing them back to the system, so
//! that a benchmark allocating and freeing them in every iteration measures its work, not
//! the page faults of freshly mapped memory, on the library's side and the reference's alike.
inline void keepLargeBlocksInTheHeap()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

//! Set up at start-up by a program that measures with reused memory.
struct LargeBlocksKeptInTheHeap
{
    LargeBlocksKeptInTheHeap() { keepLargeBlocksInTheHeap(); }
};
} // namespace Bench
