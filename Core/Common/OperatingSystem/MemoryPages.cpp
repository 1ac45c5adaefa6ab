/*
 * Works on whole pages of memory through madvise and mmap. The two free functions shrink a block
 * to the pages lying fully inside it and pass only those to the system. The view maps a file range
 * from a page boundary and keeps both the mapping, for unmapping, and a pointer to the requested
 * byte.
 */
#include "Core/Common/OperatingSystem/MemoryPages.h"

#include <cstdint>
#include <limits>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RTE::MemoryPages
{
namespace
{
// The size is asked for once; 0 stands for a failed query, and callers must test for it before
// dividing.
std::uintptr_t pageSize()
{
    static const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uintptr_t>(size) : 0;
}
} // namespace

void Release(void* begin, const void* end)
{
    const std::uintptr_t page = pageSize();
    if (page == 0)
        return;
    // The start rounds up and the end down, so bytes outside the range survive. With 4096-byte
    // pages, 5000 to 13000 gives 8192 to 12288, one page.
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

FileView::FileView(int descriptor, std::uint64_t offset, std::uint64_t size)
{
    struct stat status
    {
    };
    const std::uint64_t page = pageSize();
    if (descriptor < 0 || size == 0 || page == 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return;
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);
    // Subtracting avoids the wrap-around that offset + size could have; the first test keeps the
    // difference from going below zero.
    if (offset > fileSize || size > fileSize - offset)
        return;
    // Mappings start at a page boundary; the view begins inside the first page.
    const std::uint64_t start = offset / page * page;
    // With 4096-byte pages, offset 5000 and size 100 give start 4096, length 1004 and data 904
    // bytes into the mapping.
    const std::uint64_t length = offset - start + size;
    if (length > std::numeric_limits<std::size_t>::max() ||
        start > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return;
    // Populated at once: one call maps every page instead of a fault per page on first read.
    void* mapping = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor,
                           static_cast<off_t>(start));
    if (mapping == MAP_FAILED)
        return;
    ::madvise(mapping, static_cast<std::size_t>(length), MADV_SEQUENTIAL);
    // Set only after mmap succeeds, so every early return leaves data() null and the destructor
    // nothing to unmap.
    m_mapping = mapping;
    m_mappedLength = static_cast<std::size_t>(length);
    m_data = static_cast<const unsigned char*>(mapping) + (offset - start);
    m_size = size;
}

FileView::~FileView()
{
    if (m_mapping != nullptr)
        ::munmap(m_mapping, m_mappedLength);
}
} // namespace RTE::MemoryPages
