#pragma once

// The pixel memory of a plane: an array of values that the plane owns, or a slice of a
// consecutive block of which the plane holds a share. Shared by the typed and the RGB planes.

#include "Core/Buffer/PlaneMemory.h"

#include <cstdint>
#include <memory>

namespace BufferApi::Detail
{
//! A zero-filled array of `count` values, freed with delete[]; throws RTE::Exception
//! "Not enough free memory available." when it cannot be had.
template <typename T>
T* AllocateValues(std::uint64_t count);

template <typename T>
class PlaneStorage
{
public:
    PlaneStorage() = default;
    PlaneStorage(const PlaneStorage&) = delete;
    PlaneStorage& operator=(const PlaneStorage&) = delete;
    ~PlaneStorage() { Free(); }

    T* Data() const { return m_data; }
    bool InBlock() const { return m_block != nullptr; }

    //! Own zero-filled memory of `count` values.
    void Allocate(std::uint64_t count) { Replace(AllocateValues<T>(count)); }
    //! Memory that the plane takes over and frees as an array.
    void TakeOver(T* memory) { Replace(memory); }
    //! A slice of a shared block; throws RTE::Exception when `count` values at the
    //! parameter's address do not lie inside its block.
    void UseBlock(const C_ConsecutivePlaneMemoryParameter& parameter, std::uint64_t count);
    //! Frees what is held and takes `memory` as owned.
    void Replace(T* memory);
    //! Hands the values to the caller (a copy when they lie in a block) and holds nothing.
    T* Release(std::uint64_t count);
    void Free();
    //! Sets `count` values (all of them) to the value; nothing without memory.
    void Fill(std::uint64_t count, T value);
    //! Crops or extends the values to columns x0..x1 and rows y0..y1 of their current
    //! coordinates and updates the sizes; added pixels take `fill`, and a range lying
    //! wholly outside (x1 < 0, y1 < 0, x0 > sizeX, y0 > sizeY) gives all zeros. The
    //! result is always owned memory. Throws, changing nothing, for reversed bounds.
    void Resize(unsigned int& sizeX, unsigned int& sizeY, int x0, int x1, int y0, int y1, T fill);

private:
    T* m_data = nullptr;
    std::shared_ptr<C_ConsecutivePlaneMemory> m_block;
};

} // namespace BufferApi::Detail
