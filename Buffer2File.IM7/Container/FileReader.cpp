/*
 * Keeps two marks beside the stream's own position: m_end, against which remaining() measures, and
 * m_furthest, which reads, skips and seeks raise. read, skip and readNew compare the size with
 * remaining() before they read, move or allocate, and throw DamagedFile when it is too large.
 * readSome takes what there is instead, and seek does not look at m_end at all.
 */
#include "Buffer2File.IM7/Container/FileReader.h"

#include "Core/Common/FileSystem.h"
#include "Core/Common/OperatingSystem/MemoryPages.h"
#include "Core/Common/OperatingSystem/StreamPath.h"

#include <algorithm>
#include <limits>
#include <new>

namespace IM7Container
{
FileReader::FileReader(FILE* file, const char* section)
    : m_file(file), m_size(RTE::FileSystem::GetSize(file)), m_end(m_size), m_section(section)
{
}

void FileReader::reached()
{
    m_furthest = std::max(m_furthest, position());
}

std::uint64_t FileReader::position() const
{
    return RTE::FileSystem::GetPosition(m_file);
}

std::uint64_t FileReader::remaining() const
{
    const std::uint64_t at = position();
    // seek can go past m_end, and the subtraction would then wrap; such a position has 0 bytes
    // left.
    return m_end > at ? m_end - at : 0;
}

void FileReader::seek(std::uint64_t position)
{
    RTE::FileSystem::SetPosition(m_file, position);
    m_furthest = std::max(m_furthest, position);
}

const char* FileReader::enter(const char* section)
{
    const char* before = m_section;
    m_section = section;
    return before;
}

FilePlace FileReader::place() const
{
    return place(position());
}

FilePlace FileReader::place(std::uint64_t offset) const
{
    return place(offset, m_section);
}

FilePlace FileReader::place(std::uint64_t offset, const char* section) const
{
    return FilePlace{RTE::FileSystem::PathOfStream(m_file), section, offset};
}

std::size_t FileReader::readSome(void* target, std::size_t size)
{
    // Clamped to remaining(), so a short count also comes back at the end set by endAt, not just
    // at the end of the file.
    const std::size_t got =
        std::fread(target, 1, static_cast<std::size_t>(std::min<std::uint64_t>(size, remaining())), m_file);
    reached();
    return got;
}

void FileReader::read(void* target, std::uint64_t size, const char* message)
{
    if (size == 0)
        return;
    // The size is compared first, so the target stays untouched when too little is left. A short
    // fread after that ends in the same exception, placed where the stream then stands.
    if (size > remaining() || std::fread(target, 1, static_cast<std::size_t>(size), m_file) != size)
        IM7_THROW_DAMAGED(*this, message);
    reached();
}

void FileReader::skip(std::uint64_t size, const char* message)
{
    if (size > remaining())
        IM7_THROW_DAMAGED(*this, message);
    // The sum cannot pass m_end, since the size was held against remaining() above.
    seek(position() + size);
}

std::unique_ptr<unsigned char[]> FileReader::readNew(std::uint64_t size, const char* message)
{
    // Checked before allocating, so a corrupt huge size is reported as a damaged file and not as
    // lack of memory.
    if (size > remaining())
        IM7_THROW_DAMAGED(*this, message);
    auto bytes = allocateBytes(size, "Out of memory.");
    read(bytes.get(), size, message);
    return bytes;
}

std::unique_ptr<unsigned char[]> allocateBytes(std::uint64_t size, const char* outOfMemory)
{
    // Size 0 still gets one byte, so a null pointer here means failure alone.
    unsigned char* bytes = size <= std::numeric_limits<std::size_t>::max() / 2
                               ? new (std::nothrow) unsigned char[size == 0 ? 1 : size]
                               : nullptr;
    if (bytes == nullptr)
        RTE_THROW(RTE::Exception, QString::fromLatin1(outOfMemory));
    // Blocks of whole data sections are written once from end to end: huge pages make
    // their first touch cheap.
    RTE::MemoryPages::AdviseHugePages(bytes, size);
    return std::unique_ptr<unsigned char[]>(bytes);
}

std::uint64_t saturatingProduct(std::initializer_list<std::uint64_t> factors)
{
    std::uint64_t product = 1;
    for (const std::uint64_t factor : factors)
    {
        // Tested by division before multiplying: for 2^40 and then 2^30, 2^40 exceeds max / 2^30 =
        // 2^34 - 1, so the result saturates. A factor of 0 skips the division.
        if (factor != 0 && product > std::numeric_limits<std::uint64_t>::max() / factor)
            return std::numeric_limits<std::uint64_t>::max();
        product *= factor;
    }
    return product;
}
} // namespace IM7Container
