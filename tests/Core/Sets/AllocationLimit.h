#pragma once

// A limit on single allocations of the test binary while a guard is alive: an allocation
// above it fails with std::bad_alloc and is remembered, so that a test can tell that a
// reader asked for memory that the file it reads cannot fill.

#include <cstddef>

namespace AllocationLimit
{
class Guard
{
public:
    //! Allocations above `limit` bytes fail while the guard lives.
    explicit Guard(std::size_t limit);
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard();

    //! The largest refused request since the guard was made; 0 when none.
    std::size_t largestRefused() const;
};
} // namespace AllocationLimit
