/*
 * Allocates and frees bare pixel arrays for callers that know the value type just at run time. The
 * type selects the element type of new[], and FreePlaneValues must be given that same type again,
 * since delete[] through a pointer of another type is undefined.
 */
#include "Core/Buffer/PlaneValues.h"

#include "Core/Common/OperatingSystem/MemoryPages.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace BufferApi
{
namespace
{
template <typename T>
T* uninitialized(std::uint64_t count)
{
    // Refuses counts whose size in bytes would not fit size_t, so neither the cast nor the
    // multiplication below can wrap.
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
        return nullptr;
    // The nothrow form turns a lack of memory into null, which the callers test for.
    T* values = new (std::nothrow) T[static_cast<std::size_t>(count)];
    if (values != nullptr)
        RTE::MemoryPages::AdviseHugePages(values, count * sizeof(T));
    return values;
}
} // namespace

void* AllocateUninitializedPlaneValues(E_DataType type, std::uint64_t count)
{
    switch (type)
    {
    case DT_BYTE:
        return uninitialized<unsigned char>(count);
    case DT_WORD:
        return uninitialized<unsigned short>(count);
    case DT_INT32:
        return uninitialized<int>(count);
    case DT_UINT32:
        return uninitialized<unsigned int>(count);
    case DT_FLOAT:
        return uninitialized<float>(count);
    case DT_DOUBLE:
        return uninitialized<double>(count);
    case DT_RGB:
        return uninitialized<RgbQuad>(count);
    default:
        return nullptr;
    }
}

std::vector<void*> AllocateUninitializedPlanes(E_DataType type, std::uint64_t count, unsigned int planes)
{
    std::vector<void*> arrays;
    for (unsigned int z = 0; z < planes; ++z)
    {
        void* values = AllocateUninitializedPlaneValues(type, count);
        if (values == nullptr)
        {
            for (void* made : arrays)
                FreePlaneValues(made, type);
            // The result is also empty for planes = 0, so a caller tells failure apart by
            // comparing with the count it asked for.
            return {};
        }
        arrays.push_back(values);
    }
    return arrays;
}

void FreePlaneValues(void* values, E_DataType type)
{
    switch (type)
    {
    case DT_BYTE:
        delete[] static_cast<unsigned char*>(values);
        break;
    case DT_RGB:
        delete[] static_cast<RgbQuad*>(values);
        break;
    case DT_DOUBLE:
        delete[] static_cast<double*>(values);
        break;
    case DT_FLOAT:
        delete[] static_cast<float*>(values);
        break;
    case DT_INT32:
        delete[] static_cast<int*>(values);
        break;
    case DT_UINT32:
        delete[] static_cast<unsigned int*>(values);
        break;
    case DT_WORD:
        delete[] static_cast<unsigned short*>(values);
        break;
    // Matches the allocation, which gives null for these types, so there is nothing to free.
    default:
        break;
    }
}

} // namespace BufferApi
