#pragma once

// Memory pages handed to and from the system: pages of a block that hold no more needed
// data given back while the block stays allocated, huge pages asked for behind large
// blocks, and read-only views of file bytes.

#include "Core/Common/WexbaseExport.h"

#include <cstddef>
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

//! A read-only view of `size` bytes of an open file from `offset` on, mapped from the
//! page cache instead of copied into memory of the process. Empty (data() null) when the
//! descriptor cannot be mapped (a pipe, a special file) or the range lies outside the file;
//! the caller then reads the bytes. The file must not shrink while the view exists.
class WEXBASE_EXPORT FileView
{
public:
    FileView(int descriptor, std::uint64_t offset, std::uint64_t size);
    ~FileView();
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    const unsigned char* data() const { return m_data; }
    std::uint64_t size() const { return m_size; }

private:
    void* m_mapping = nullptr;
    std::size_t m_mappedLength = 0;
    const unsigned char* m_data = nullptr;
    std::uint64_t m_size = 0;
};
} // namespace RTE::MemoryPages
