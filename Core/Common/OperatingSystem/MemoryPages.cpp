#include "Core/Common/OperatingSystem/MemoryPages.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace RTE::MemoryPages
{
void Release(void* begin, const void* end)
{
    static const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) / page * page;
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void AdviseHugePages(void* memory, std::uint64_t size)
{
    constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
    if (memory == nullptr || size < 2 * HugePage)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (start + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t last = (start + static_cast<std::uintptr_t>(size)) & ~(HugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // advice: failure changes nothing
}
} // namespace RTE::MemoryPages
