/*
 * Allocates zero-filled plane memory and lays several equally sized planes end to end in one
 * block. The block's constructor works out the byte size, the allocator turns an impossible or
 * failed request into an exception, and the destructor frees the block.
 */
#include "Core/Buffer/PlaneMemory.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/MemoryPages.h"

#include <cstdlib>
#include <limits>

namespace
{
[[noreturn]] void throwOutOfMemory()
{
    RTE_THROW(RTE::Exception, QStringLiteral("Not enough free memory available."));
}
} // namespace

void* C_BufferLibMemory::AllocateMemory(std::uint64_t size)
{
    // Where size_t has 32 bits, the cast below would cut a larger size and yield too small a
    // block.
    if (size > std::numeric_limits<std::size_t>::max())
        throwOutOfMemory();
    // calloc(0, 1) may answer null; a one-byte block keeps "0 bytes" a success.
    void* block = std::calloc(size == 0 ? 1 : static_cast<std::size_t>(size), 1);
    if (block == nullptr)
        throwOutOfMemory();
    RTE::MemoryPages::AdviseHugePages(block, size);
    return block;
}

void C_BufferLibMemory::FreeMemory(void* memory)
{
    std::free(memory);
}

C_ConsecutivePlaneMemory::C_ConsecutivePlaneMemory(unsigned int sizeX, unsigned int sizeY, BufferApi::E_DataType type,
                                                   unsigned int planeCount)
    : m_planeByteSize(0), m_block(nullptr), m_planeCount(planeCount)
{
    // Each factor is below 2^32 and the value size at most 8, so one product of three
    // fits into 64 bits only when checked step by step.
    const std::uint64_t values = std::uint64_t(sizeX) * sizeY;
    const std::uint64_t valueSize = BufferApi::GetDataTypeSize(type);
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    if (valueSize != 0 && values > limit / valueSize)
        throwOutOfMemory();
    m_planeByteSize = values * valueSize;
    if (planeCount != 0 && m_planeByteSize > limit / planeCount)
        throwOutOfMemory();
    m_block = C_BufferLibMemory::AllocateMemory(m_planeByteSize * planeCount);
}

C_ConsecutivePlaneMemory::~C_ConsecutivePlaneMemory()
{
    C_BufferLibMemory::FreeMemory(m_block);
}

unsigned char* C_ConsecutivePlaneMemory::GetMemoryPointer(unsigned int index) const
{
    // The product is formed in 64 bits. Planes of 4 × 3 two-byte values take 24 bytes each, so
    // index 2 starts at byte 48.
    return static_cast<unsigned char*>(m_block) + index * m_planeByteSize;
}

bool C_ConsecutivePlaneMemory::Holds(const unsigned char* plane, std::uint64_t bytes) const
{
    const auto start = reinterpret_cast<std::uintptr_t>(m_block);
    const auto address = reinterpret_cast<std::uintptr_t>(plane);
    if (address < start)
        return false;
    const std::uint64_t offset = address - start;
    const std::uint64_t size = m_planeByteSize * m_planeCount;
    // Comparing with the bytes left after offset avoids the sum offset + bytes, which could wrap.
    // In a block of 48 bytes, offset 24 with 24 bytes fits and with 25 does not.
    return offset <= size && bytes <= size - offset;
}
