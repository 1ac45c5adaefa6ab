/*
 * Implements the planes of six numeric types and the storage beneath them. A plane keeps its size
 * in C_PlaneBase and its values in a PlaneStorage, which either owns an array from new[] or lies
 * in a shared block; m_block tells which. Pixel access indexes that memory directly and converts
 * through Pixel::Convert, while resizing and releasing go through the storage. Size and memory
 * change together, except that a released plane keeps its size with null memory. Creators for the
 * six types are registered with C_PlaneFactory during static initialisation.
 */
#include "Core/Buffer/Plane.h"

#include "Core/Buffer/PixelConversion.h"
#include "Core/Buffer/PlaneFactory.h"
#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/MemoryPages.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace BufferApi
{
namespace Detail
{
template <typename T>
T* AllocateValues(std::uint64_t count)
{
    try
    {
        // A count whose byte size does not fit size_t ends in the same exception as a failed new,
        // and the product passed on below cannot wrap.
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        // Advised before the zeros touch it, so that large planes get huge pages.
        T* values = new T[static_cast<std::size_t>(count)];
        RTE::MemoryPages::AdviseHugePages(values, count * sizeof(T));
        std::fill_n(values, static_cast<std::size_t>(count), T{});
        return values;
    }
    catch (const std::bad_alloc&)
    {
        RTE_THROW(RTE::Exception, QStringLiteral("Not enough free memory available."));
    }
}

template <typename T>
void PlaneStorage<T>::UseBlock(const C_ConsecutivePlaneMemoryParameter& parameter, std::uint64_t count)
{
    // The division test comes first because count * sizeof(T) could wrap to a small number that
    // Fits would accept. Both tests run before Free, so a refused block leaves the old memory in
    // place.
    if (count > std::numeric_limits<std::uint64_t>::max() / sizeof(T) || !parameter.Fits(count * sizeof(T)))
        RTE_THROW(RTE::Exception, QStringLiteral("The plane does not lie inside its block of plane memory."));
    Free();
    m_block = parameter.GetConsecutivePlaneMemory();
    m_data = reinterpret_cast<T*>(parameter.GetPlanePointer());
}

template <typename T>
void PlaneStorage<T>::Replace(T* memory)
{
    Free();
    m_data = memory;
}

// Hands out an array that the caller can delete[]. Values in a shared block are copied to a new
// array first, as a slice cannot be freed on its own. The block is let go only after the copy, so
// a failed allocation changes nothing.
template <typename T>
T* PlaneStorage<T>::Release(std::uint64_t count)
{
    if (m_data == nullptr)
        return nullptr;
    T* released = m_data;
    if (m_block)
    {
        released = AllocateValues<T>(count);
        std::copy(m_data, m_data + count, released);
        m_block.reset();
    }
    m_data = nullptr;
    return released;
}

// Block memory is not this plane's to delete, so only the hold on it is dropped; own memory is
// deleted, and null is harmless there.
template <typename T>
void PlaneStorage<T>::Free()
{
    if (m_block)
        m_block.reset();
    else
        delete[] m_data;
    m_data = nullptr;
}

template <typename T>
void PlaneStorage<T>::Fill(std::uint64_t count, T value)
{
    if (m_data != nullptr)
        std::fill(m_data, m_data + count, value);
}

// Builds the whole new array before Replace drops the old one, so an exception leaves the plane as
// it was. sizeX and sizeY refer to the caller's own size fields and must describe the old layout
// until the copying is done.
template <typename T>
void PlaneStorage<T>::Resize(unsigned int& sizeX, unsigned int& sizeY, int x0, int x1, int y0, int y1, T fill)
{
    const T* values = m_data;
    if (x1 < x0 || y1 < y0)
        RTE_THROW(RTE::Exception,
                  QStringLiteral("One of the lower end of the boundaries is larger than the upper end."));
    const std::int64_t width = std::int64_t(x1) - x0 + 1;
    const std::int64_t height = std::int64_t(y1) - y0 + 1;
    // The 64-bit sums hold even the widest range: INT_MIN..INT_MAX gives 4294967296, one more than
    // an unsigned int can store.
    if (width > std::numeric_limits<unsigned int>::max() || height > std::numeric_limits<unsigned int>::max())
        RTE_THROW(RTE::Exception, QStringLiteral("Not enough free memory available."));
    T* result = AllocateValues<T>(std::uint64_t(width) * std::uint64_t(height));
    const bool outside = x1 < 0 || y1 < 0 || x0 > std::int64_t(sizeX) || y0 > std::int64_t(sizeY);
    if (!outside)
    {
        // Columns of the new rows that lie over old columns.
        const std::int64_t firstOld = std::max<std::int64_t>(0, -std::int64_t(x0));
        // With 10 old columns, x0 = -2 and x1 = 11, width is 14, firstOld 2 and endOld 12: old
        // columns 0..9 land in new columns 2..11, and columns 0, 1, 12 and 13 get the fill value.
        // The clamp needs firstOld <= width, which holds because x1 >= 0 here.
        const std::int64_t endOld = std::clamp<std::int64_t>(std::int64_t(sizeX) - x0, firstOld, width);
        for (std::int64_t r = 0; r < height; ++r)
        {
            T* row = result + r * width;
            const std::int64_t oldY = y0 + r;
            if (values == nullptr || oldY < 0 || oldY >= std::int64_t(sizeY))
            {
                std::fill(row, row + width, fill);
                continue;
            }
            const T* oldRow = values + oldY * std::int64_t(sizeX);
            std::fill(row, row + firstOld, fill);
            std::copy(oldRow + (x0 + firstOld), oldRow + (x0 + endOld), row + firstOld);
            std::fill(row + endOld, row + width, fill);
        }
    }
    Replace(result);
    sizeX = static_cast<unsigned int>(width);
    sizeY = static_cast<unsigned int>(height);
}

#define BUFFER_PLANE_STORAGE(T)                                                                                        \
    template T* AllocateValues<T>(std::uint64_t);                                                                      \
    template class PlaneStorage<T>;
BUFFER_FOR_EACH_PLANE_TYPE(BUFFER_PLANE_STORAGE)
BUFFER_PLANE_STORAGE(RgbQuad)
#undef BUFFER_PLANE_STORAGE
} // namespace Detail

I_PlaneBase::~I_PlaneBase() = default;

template <typename T>
I_Plane<T>::~I_Plane() = default;

C_PlaneBase& C_PlaneBase::operator=(const C_PlaneBase& other)
{
    m_sizeX = other.m_sizeX;
    m_sizeY = other.m_sizeY;
    return *this;
}

C_PlaneBase::~C_PlaneBase()
{
    m_sizeX = 0;
    m_sizeY = 0;
}

bool C_PlaneBase::operator!=(const I_PlaneBase& other) const
{
    return !(*this == other);
}

// A plane not derived from C_PlaneBase gives null in the cast and counts as unequal, whatever its
// size.
bool C_PlaneBase::operator==(const I_PlaneBase& other) const
{
    const auto* plane = dynamic_cast<const C_PlaneBase*>(&other);
    return plane != nullptr && plane->m_sizeX == m_sizeX && plane->m_sizeY == m_sizeY;
}

template <typename T>
C_Plane<T>::C_Plane(unsigned int sizeX, unsigned int sizeY) : C_PlaneBase(sizeX, sizeY)
{
    m_storage.Allocate(ValueCount());
}

template <typename T>
C_Plane<T>::C_Plane(unsigned int sizeX, unsigned int sizeY, T* memory) : C_PlaneBase(sizeX, sizeY)
{
    m_storage.TakeOver(memory);
}

template <typename T>
C_Plane<T>::C_Plane(unsigned int sizeX, unsigned int sizeY, const C_ConsecutivePlaneMemoryParameter& block)
    : C_PlaneBase(sizeX, sizeY)
{
    m_storage.UseBlock(block, ValueCount());
}

// A source whose memory was released has nothing to copy, so the new plane gets the default value
// throughout.
template <typename T>
C_Plane<T>::C_Plane(const C_Plane& other) : I_PlaneBase(), C_PlaneBase(other), I_Plane<T>(), m_default(other.m_default)
{
    m_storage.Allocate(ValueCount());
    if (other.Data() != nullptr)
        std::copy(other.Data(), other.Data() + ValueCount(), Data());
    else
        std::fill(Data(), Data() + ValueCount(), m_default);
}

template <typename T>
C_Plane<T>::~C_Plane() = default;

// The new plane starts zero-filled, so the default is written only when it is not zero. Asking for
// the data of a plane without memory also ends in the default fill.
template <typename T>
I_PlaneBase* C_Plane<T>::CopyPlane(bool copyData)
{
    auto* copy = new C_Plane<T>(m_sizeX, m_sizeY);
    copy->m_default = m_default;
    if (copyData && Data() != nullptr)
        std::copy(Data(), Data() + ValueCount(), copy->Data());
    else if (m_default != T{})
        std::fill(copy->Data(), copy->Data() + ValueCount(), m_default);
    return copy;
}

template <typename T>
I_PlaneBase* C_Plane<T>::CreateNewPlane()
{
    return CopyPlane(false);
}

template <typename T>
void* C_Plane<T>::ReleaseDataPointer()
{
    return m_storage.Release(ValueCount());
}

template <typename T>
void C_Plane<T>::HandBackDataPointer(T* memory)
{
    m_storage.TakeOver(memory);
}

template <typename T>
double C_Plane<T>::GetPixelDouble(unsigned int x, unsigned int y) const
{
    return Contains(x, y) && Data() != nullptr ? GetPixelFast(x, y) : 0.0;
}

// Widening y before the product keeps the index right in large planes: 70000 × 70000 is
// 4900000000, beyond 32 bits. The plane must hold memory.
template <typename T>
double C_Plane<T>::GetPixelFast(unsigned int x, unsigned int y) const
{
    return Pixel::Convert<T>::ToDouble(Data()[std::size_t(y) * m_sizeX + x]);
}

// Float and double values outside the int range read as INT_MIN, and an unsigned 4294967295 reads
// as -1.
template <typename T>
int C_Plane<T>::GetPixelInt32(unsigned int x, unsigned int y) const
{
    return Contains(x, y) && Data() != nullptr ? Pixel::Convert<T>::ToInt(Data()[std::size_t(y) * m_sizeX + x]) : 0;
}

template <typename T>
void C_Plane<T>::SetPixelDouble(unsigned int x, unsigned int y, double value)
{
    if (Contains(x, y) && Data() != nullptr)
        SetPixelFast(x, y, value);
}

template <typename T>
void C_Plane<T>::SetPixelFast(unsigned int x, unsigned int y, double value)
{
    Data()[std::size_t(y) * m_sizeX + x] = Pixel::Convert<T>::FromDouble(value);
}

// Values are clamped, not wrapped: in an unsigned char plane 300 becomes 255 and -5 becomes 0.
template <typename T>
void C_Plane<T>::SetPixelInt32(unsigned int x, unsigned int y, int value)
{
    if (Contains(x, y) && Data() != nullptr)
        Data()[std::size_t(y) * m_sizeX + x] = Pixel::Convert<T>::FromInt(value);
}

template <typename T>
void C_Plane<T>::Resize(int x0, int x1, int y0, int y1)
{
    m_storage.Resize(m_sizeX, m_sizeY, x0, x1, y0, y1, m_default);
}

template <typename T>
void C_Plane<T>::SetZero()
{
    m_storage.Fill(ValueCount(), T{});
}

template <typename T>
void C_Plane<T>::SetConstantValueBase(double value)
{
    m_storage.Fill(ValueCount(), Pixel::Convert<T>::FromDouble(value));
}

// Changes no existing pixel; the value serves later Resize, SetDefaultValue and CopyPlane(false)
// calls.
template <typename T>
void C_Plane<T>::SetDefaultValueBase(double value)
{
    m_default = Pixel::Convert<T>::FromDouble(value);
}

template <typename T>
void C_Plane<T>::SetDefaultValue(unsigned int x, unsigned int y)
{
    SetPixel(x, y, m_default);
}

template <typename T>
T C_Plane<T>::GetPixel(unsigned int x, unsigned int y) const
{
    return Data()[std::size_t(y) * m_sizeX + x];
}

template <typename T>
void C_Plane<T>::SetPixel(unsigned int x, unsigned int y, T value)
{
    Data()[std::size_t(y) * m_sizeX + x] = value;
}

#define BUFFER_DEFINE_PLANE_TYPE(T)                                                                                    \
    template class I_Plane<T>;                                                                                         \
    template class C_Plane<T>;
BUFFER_FOR_EACH_PLANE_TYPE(BUFFER_DEFINE_PLANE_TYPE)
#undef BUFFER_DEFINE_PLANE_TYPE

namespace
{
//! The creator of the typed planes: inside a shared block, over handed-in memory, or
//! with own memory, in this order of preference.
template <typename T>
I_PlaneBase* CreateTypedPlane(const C_PlaneBaseParam& param)
{
    if (param.consecutivePlaneMemory.IsSet())
        return new C_Plane<T>(param.sizeX, param.sizeY, param.consecutivePlaneMemory);
    // The void pointer carries no type, so it must really point to an array of T from new[], which
    // the plane then owns.
    if (param.planeMemory != nullptr)
        return new C_Plane<T>(param.sizeX, param.sizeY, static_cast<T*>(param.planeMemory));
    return new C_Plane<T>(param.sizeX, param.sizeY);
}

// Exists for its side effect: once it has run, the factory can make these types from their codes.
// Colour planes are not registered here.
[[maybe_unused]] const bool typedPlanesRegistered = [] {
    C_PlaneFactory* factory = C_PlaneFactory::GetInstance();
    factory->Register(DT_BYTE, &CreateTypedPlane<unsigned char>);
    factory->Register(DT_DOUBLE, &CreateTypedPlane<double>);
    factory->Register(DT_FLOAT, &CreateTypedPlane<float>);
    factory->Register(DT_INT32, &CreateTypedPlane<int>);
    factory->Register(DT_UINT32, &CreateTypedPlane<unsigned int>);
    factory->Register(DT_WORD, &CreateTypedPlane<unsigned short>);
    return true;
}();
} // namespace
} // namespace BufferApi
