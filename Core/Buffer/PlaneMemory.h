#pragma once

#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"

#include <cstdint>
#include <memory>
#include <utility>

//! Raw blocks of plane memory.
class WEXBASE_EXPORT C_BufferLibMemory
{
public:
    //! A zero-filled block of `size` bytes (0 bytes allowed); throws RTE::Exception
    //! "Not enough free memory available." when the system has none.
    static void* AllocateMemory(std::uint64_t size);
    //! Gives a block of AllocateMemory back; null does nothing.
    static void FreeMemory(void* memory);
};

//! One zero-filled block holding several equally sized planes one after another
//! (the planes of a multi-frame image). Always held through std::shared_ptr: every
//! plane lying in the block keeps a share, so the block lives as long as its last plane.
class WEXBASE_EXPORT C_ConsecutivePlaneMemory
{
public:
    C_ConsecutivePlaneMemory(unsigned int sizeX, unsigned int sizeY, BufferApi::E_DataType type,
                             unsigned int planeCount);
    ~C_ConsecutivePlaneMemory();
    C_ConsecutivePlaneMemory(const C_ConsecutivePlaneMemory&) = delete;
    C_ConsecutivePlaneMemory& operator=(const C_ConsecutivePlaneMemory&) = delete;

    //! Block start + index × plane bytes; the index is not checked.
    unsigned char* GetMemoryPointer(unsigned int index) const;
    std::uint64_t GetPlaneByteSize() const { return m_planeByteSize; }
    //! Whether `bytes` bytes from `plane` on lie inside the block.
    bool Holds(const unsigned char* plane, std::uint64_t bytes) const;
    unsigned int GetPlaneCount() const { return m_planeCount; }

private:
    std::uint64_t m_planeByteSize;
    void* m_block;
    unsigned int m_planeCount;
};

//! A share of a consecutive block and the address of one plane inside it.
class WEXBASE_EXPORT C_ConsecutivePlaneMemoryParameter
{
public:
    C_ConsecutivePlaneMemoryParameter() = default;
    C_ConsecutivePlaneMemoryParameter(std::shared_ptr<C_ConsecutivePlaneMemory> memory, unsigned char* plane)
        : m_memory(std::move(memory)), m_plane(plane)
    {
    }

    std::shared_ptr<C_ConsecutivePlaneMemory> GetConsecutivePlaneMemory() const { return m_memory; }
    unsigned char* GetPlanePointer() const { return m_plane; }
    //! Whether the parameter names a plane inside a block.
    bool IsSet() const { return m_plane != nullptr; }
    //! Whether a plane of `bytes` bytes at the named address lies inside the held block.
    bool Fits(std::uint64_t bytes) const { return m_memory != nullptr && m_memory->Holds(m_plane, bytes); }

private:
    std::shared_ptr<C_ConsecutivePlaneMemory> m_memory;
    unsigned char* m_plane = nullptr;
};
