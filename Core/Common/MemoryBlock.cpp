/*
 * Owns a heap buffer whose null pointer marks it as released, the state that get() and release()
 * both test first.
 */
#include "Core/Common/MemoryBlock.h"

#include "Core/Common/Exception.h"

namespace RTE
{
MemoryBlock::~MemoryBlock() = default;

HeapMemory::HeapMemory(unsigned long size)
{
    if (size == 0)
        RTE_THROW(InvalidArgumentError, QStringLiteral("Memory size is zero"));
    m_data = new std::uint8_t[size];
    m_size = size;
}

HeapMemory::HeapMemory(HeapMemory&& other) noexcept : m_size(other.m_size), m_data(other.m_data)
{
    // The source must forget the buffer, or both destructors would free it.
    other.m_size = 0;
    other.m_data = nullptr;
}

HeapMemory::~HeapMemory()
{
    // Deleting null does nothing, so a released or moved-from block needs no test.
    delete[] m_data;
}

void* HeapMemory::get() const
{
    if (m_data == nullptr)
        RTE_THROW(LogicError, QStringLiteral("Memory has already been released"));
    return m_data;
}

void HeapMemory::release()
{
    if (m_data == nullptr)
        RTE_THROW(LogicError, QStringLiteral("Memory has already been released"));
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
}
} // namespace RTE
