// Replaces the global operator new of the test binary (plain and array forms, with their
// deletes) by malloc and free with an optional size limit.

#include "AllocationLimit.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Zero means no limit. Both atomics are constant-initialised, so allocations made before main
// already find them ready.
std::atomic<std::size_t> limit{0};
std::atomic<std::size_t> refused{0};

void* allocate(std::size_t size)
{
    const std::size_t current = limit.load(std::memory_order_relaxed);
    // A request of exactly the limit still passes.
    if (current != 0 && size > current)
    {
        std::size_t seen = refused.load();
        // Keeps the maximum across threads: a failed exchange reloads seen, and the loop ends once
        // the stored value is at least size. After 100, a refused 50 changes nothing.
        while (size > seen && !refused.compare_exchange_weak(seen, size))
        {
        }
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like exhausted memory.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateNoThrow(std::size_t size) noexcept
{
    // An exception leaving a noexcept function would terminate the program.
    try
    {
        return allocate(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
} // namespace

namespace AllocationLimit
{
Guard::Guard(std::size_t bytes)
{
    // Cleared before the limit applies, so no refusal under the new limit is lost.
    refused = 0;
    limit = bytes;
}

Guard::~Guard()
{
    // Lifts the limit entirely instead of restoring an earlier one, so guards must not be nested.
    limit = 0;
}

std::size_t Guard::largestRefused() const
{
    return refused.load();
}
} // namespace AllocationLimit

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
