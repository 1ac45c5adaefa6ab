#pragma once

#include "Core/Common/WexbaseExport.h"

#include <cstdint>

namespace RTE
{
//! A block of raw bytes, owned (HeapMemory) or foreign (UnmanagedMemory).
class WEXBASE_EXPORT MemoryBlock
{
public:
    virtual ~MemoryBlock();
    //! The first byte; throws LogicError once the block has been released.
    virtual void* get() const = 0;
    virtual std::uint64_t size() const = 0;
    virtual void release() = 0;
};

//! A block allocated on the heap, not initialised, freed on release or destruction.
class WEXBASE_EXPORT HeapMemory : public MemoryBlock
{
public:
    //! Throws InvalidArgumentError "Memory size is zero" for size 0.
    explicit HeapMemory(unsigned long size);
    HeapMemory(HeapMemory&& other) noexcept;
    HeapMemory(const HeapMemory&) = delete;
    HeapMemory& operator=(const HeapMemory&) = delete;
    HeapMemory& operator=(HeapMemory&&) = delete;
    ~HeapMemory() override;

    void* get() const override;
    std::uint64_t size() const override { return m_size; }
    //! Frees the block; throws LogicError when it has been released already.
    void release() override;

private:
    std::uint64_t m_size = 0;
    std::uint8_t* m_data = nullptr;
};
} // namespace RTE
