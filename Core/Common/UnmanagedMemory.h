#pragma once

#include "Core/Common/MemoryBlock.h"

namespace RTE
{
//! Memory owned by somebody else behind the MemoryBlock interface. Nothing is ever
//! allocated or freed here; the owner keeps the memory alive while this object is used.
class WEXBASE_EXPORT UnmanagedMemory : public MemoryBlock
{
public:
    //! Throws InvalidArgumentError "Memory is null", then "Memory size is zero".
    UnmanagedMemory(void* memory, unsigned long size);
    ~UnmanagedMemory() override;

    //! Throws LogicError "Memory has already been released" after release().
    void* get() const override;
    std::uint64_t size() const override { return m_size; }
    //! Forgets the memory without touching it.
    void release() override;

private:
    void* m_memory;
    std::uint64_t m_size;
};
} // namespace RTE
