/*
 * Wraps a borrowed address and its size: construction rejects null and zero, and after release()
 * the size reads 0 while get() throws.
 */
#include "Core/Common/UnmanagedMemory.h"

#include "Core/Common/Exception.h"

namespace RTE
{
UnmanagedMemory::UnmanagedMemory(void* memory, unsigned long size) : m_memory(memory), m_size(size)
{
    // Null is tested before the size, so a null pointer of size 0 reports the null.
    if (memory == nullptr)
        RTE_THROW(InvalidArgumentError, QStringLiteral("Memory is null"));
    if (size == 0)
        RTE_THROW(InvalidArgumentError, QStringLiteral("Memory size is zero"));
}

UnmanagedMemory::~UnmanagedMemory()
{
    m_memory = nullptr;
    m_size = 0;
}

void* UnmanagedMemory::get() const
{
    if (m_memory == nullptr)
        RTE_THROW(LogicError, QStringLiteral("Memory has already been released"));
    return m_memory;
}

void UnmanagedMemory::release()
{
    m_memory = nullptr;
    m_size = 0;
}
} // namespace RTE
