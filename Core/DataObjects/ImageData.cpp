/*
 * Holds a two-dimensional array of pixels that is either owned, borrowed from elsewhere, or kept
 * alive by a memory block. m_owner says whether m_data is freed with delete[], while a block is
 * released through m_block. A null m_data with a non-zero size marks released memory, which
 * CheckNotReleased refuses before pixels are copied or filled. Operations between images of
 * unknown pixel type resolve first the source type and then the target type, and end in
 * DeepCopyFrom.
 */
#include "Core/DataObjects/ImageData.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/MemoryPages.h"
#include "Core/DataObjects/PixelTypeConversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace DataObjects
{
namespace
{
template <typename T>
T* CheckedPointer(T* data)
{
    if (data == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("data-pointer is null"));
    return data;
}

// A missing block and a block without memory fail with the same error.
template <typename T>
T* PointerOfBlock(const std::unique_ptr<RTE::MemoryBlock>& block)
{
    return CheckedPointer(block ? static_cast<T*>(block->get()) : static_cast<T*>(nullptr));
}

//! An uninitialised array of width × height pixels; a count whose byte size does not fit
//! fails like any allocation that is too large.
template <typename T>
T* AllocatePixels(const Math::Size2T<unsigned int>& size)
{
    // Widened before multiplying: 70000 × 70000 is 4,900,000,000, which would wrap around in 32
    // bits.
    const std::uint64_t count = std::uint64_t(size.width) * size.height;
    T* data = new T[count];
    RTE::MemoryPages::AdviseHugePages(data, count * sizeof(T));
    return data;
}

// Compares both dimensions, not the pixel count: 2 × 6 and 3 × 4 both have 12 pixels but do not
// match.
template <typename T, typename U>
void CheckSameSize(const ImageData<T>& target, const ImageData<U>& source)
{
    if (source.GetWidth() != target.GetWidth() || source.GetHeight() != target.GetHeight())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source and destination have different sizes."));
}
} // namespace

ImageDataVariant::~ImageDataVariant() = default;

void ThrowUnsupportedImageDataType()
{
    RTE_THROW(RTE::Exception, QStringLiteral("Unsupported image data type"));
}

// With `owner` set, `data` must come from new[], because FreeMemory uses delete[] on it.
template <typename T>
ImageData<T>::ImageData(T* data, const Size& size, bool owner)
    : m_owner(owner), m_size(size), m_data(CheckedPointer(data))
{
}

template <typename T>
ImageData<T>::ImageData(T* data, unsigned int width, unsigned int height, bool owner)
    : ImageData(data, Size(width, height), owner)
{
}

// The address has to be read before the block is moved away. Members are initialised in
// declaration order, so m_data must stay declared ahead of m_block. m_owner is false because the
// block, not delete[], gives this memory back.
template <typename T>
ImageData<T>::ImageData(std::unique_ptr<RTE::MemoryBlock> block, unsigned int width, unsigned int height)
    : m_owner(false), m_size(width, height), m_data(PointerOfBlock<T>(block)), m_block(std::move(block))
{
}

template <typename T>
ImageData<T>::ImageData(std::unique_ptr<RTE::MemoryBlock> block, unsigned int width, unsigned int height, T value)
    : ImageData(std::move(block), width, height)
{
    Fill(value);
}

template <typename T>
ImageData<T>::ImageData(const Size& size) : m_owner(true), m_size(size), m_data(AllocatePixels<T>(size))
{
}

template <typename T>
ImageData<T>::ImageData(unsigned int width, unsigned int height) : ImageData(Size(width, height))
{
}

template <typename T>
ImageData<T>::ImageData(const Size& size, T value) : ImageData(size)
{
    Fill(value);
}

template <typename T>
ImageData<T>::ImageData(unsigned int width, unsigned int height, T value) : ImageData(Size(width, height), value)
{
}

// Goes through the converting constructor with the same pixel type, so copying a view allocates
// new memory instead of sharing the old.
template <typename T>
ImageData<T>::ImageData(const ImageData& other) : ImageData(other, true)
{
}

template <typename T>
ImageData<T>::ImageData(ImageData&& other) noexcept
    : m_owner(other.m_owner), m_size(other.m_size), m_data(other.m_data), m_block(std::move(other.m_block))
{
    // The source is left with a null pointer and a default size, so its destructor frees nothing
    // that now belongs to this object.
    other.m_owner = true;
    other.m_size = Size();
    other.m_data = nullptr;
}

template <typename T>
template <typename U>
ImageData<T>::ImageData(const ImageData<U>& source, bool copyPixels)
{
    // Without copying, just the size of the source is used, so a source whose pixels were released
    // is accepted. The check precedes the allocation, so a refusal has nothing to clean up.
    if (copyPixels)
        source.CheckNotReleased();
    m_size = source.GetSize();
    m_data = AllocatePixels<T>(m_size);
    if (copyPixels)
        Private::ConvertPixels(source.m_data, m_data, GetRawSize());
}

template <typename T>
ImageData<T>::~ImageData()
{
    FreeMemory();
}

// Both kinds of memory can be present at once: when an image over a block is move-assigned a
// different size, it gets an array of its own but still holds the block. A plain view frees
// nothing and just forgets its pointer.
template <typename T>
void ImageData<T>::FreeMemory() noexcept
{
    if (m_owner)
        delete[] m_data;
    m_data = nullptr;
    if (m_block)
    {
        try
        {
            m_block->release();
        }
        catch (...)
        {
            // A block that has nothing left to release is destroyed all the same.
        }
        m_block.reset();
    }
}

// A 4 × 4 image after ReleaseRawPointer has a raw size of 16 and no data, so it throws. A null
// pointer with a raw size of 0 is accepted, as there are no pixels to miss.
template <typename T>
void ImageData<T>::CheckNotReleased() const
{
    if (m_data == nullptr && GetRawSize() != 0)
        RTE_THROW(RTE::LogicError, QStringLiteral("Pixel memory has been released"));
}

// Unlike move assignment, this never changes the size: the pixels go into the existing memory, for
// a view into the memory it looks at, and another size throws.
template <typename T>
ImageData<T>& ImageData<T>::operator=(const ImageData& other)
{
    if (this != &other)
        DeepCopyFrom(other);
    return *this;
}

template <typename T>
ImageData<T>& ImageData<T>::operator=(ImageData&& other)
{
    if (this == &other)
        return *this;
    // An owner takes over the other's storage as it is, and so becomes a view if the other was
    // one. A non-owner with the same size instead receives the pixels in the memory it looks at,
    // so that whoever provided that memory sees them; `other` then keeps its content.
    if (m_owner)
    {
        FreeMemory();
        m_owner = other.m_owner;
        m_size = other.m_size;
        m_data = other.m_data;
        m_block = std::move(other.m_block);
        other.m_owner = true;
        other.m_size = Size();
        other.m_data = nullptr;
        return *this;
    }
    other.CheckNotReleased();
    if (other.m_size.width != m_size.width || other.m_size.height != m_size.height)
    {
        // Allocated before anything is given up: a failed allocation leaves this storage
        // as it was. The memory viewed so far stays untouched (a block stays held).
        T* data = AllocatePixels<T>(other.m_size);
        m_data = data;
        m_size = other.m_size;
        m_owner = true;
    }
    // memmove, because two views may overlap in memory. The size test keeps null pointers of empty
    // images out of the call.
    if (GetRawSize() != 0)
        std::memmove(m_data, other.m_data, GetRawSize() * sizeof(T));
    return *this;
}

template <typename T>
template <typename U>
void ImageData<T>::DeepCopyFrom(const ImageData<U>& source)
{
    // All three checks run before the first pixel is written, so a refused copy leaves the target
    // unchanged.
    CheckSameSize(*this, source);
    source.CheckNotReleased();
    CheckNotReleased();
    Private::ConvertPixels(source.m_data, m_data, GetRawSize());
}

template <typename T>
std::unique_ptr<ImageDataVariant> ImageData<T>::CreateCopy() const
{
    return std::make_unique<ImageData>(*this);
}

template <typename T>
void ImageData<T>::Assign(const ImageDataVariant& source)
{
    // Qualified because the member's own name hides the free function.
    DataObjects::Assign(source, *this);
}

template <typename T>
void ImageData<T>::Fill(T value)
{
    // A released image keeps its size but has no memory to write to.
    CheckNotReleased();
    std::fill(begin(), end(), value);
}

// Hands the array to the caller, who must free it with delete[]. Views and images over a block
// return null, as does a second call. The size stays as it was, which is how CheckNotReleased
// recognises the state afterwards.
template <typename T>
T* ImageData<T>::ReleaseRawPointer()
{
    if (!m_owner)
        return nullptr;
    return std::exchange(m_data, nullptr);
}

// For an unsigned char source and a float target, the first visit fixes U as unsigned char,
// AssignT finds the float target, and ImageData<float>::DeepCopyFrom<unsigned char> does the work.
void Assign(const ImageDataVariant& source, ImageDataVariant& target)
{
    visitImageData([&target](const auto& typedSource) { AssignT(typedSource, target); }, source);
}

template <typename U>
void AssignT(const ImageData<U>& source, ImageDataVariant& target)
{
    visitImageData([&source](auto& typedTarget) { typedTarget.DeepCopyFrom(source); }, target);
}

// type_identity_t keeps V from being deduced from the argument; with V named as ImageDataVariant,
// a typed image is accepted through its base class.
template <typename T, typename V>
ImageData<T> CreateImageDataCopyOfType(const std::type_identity_t<V>& source, bool copyPixels)
{
    return visitImageData([copyPixels](const auto& typed) { return ImageData<T>(typed, copyPixels); }, source);
}

// Instantiating the class does not instantiate its member templates, so each pair of target and
// source type is listed, equal types included.
#define WEX_INSTANTIATE_FROM(T, U)                                                                                     \
    template ImageData<T>::ImageData(const ImageData<U>&, bool);                                                       \
    template void ImageData<T>::DeepCopyFrom<U>(const ImageData<U>&);
#define WEX_INSTANTIATE_IMAGE_DATA(T)                                                                                  \
    template class ImageData<T>;                                                                                       \
    template void AssignT<T>(const ImageData<T>&, ImageDataVariant&);                                                  \
    template ImageData<T> CreateImageDataCopyOfType<T, ImageDataVariant>(const ImageDataVariant&, bool);               \
    WEX_INSTANTIATE_FROM(T, unsigned char)                                                                             \
    WEX_INSTANTIATE_FROM(T, unsigned short)                                                                            \
    WEX_INSTANTIATE_FROM(T, unsigned int)                                                                              \
    WEX_INSTANTIATE_FROM(T, int)                                                                                       \
    WEX_INSTANTIATE_FROM(T, float)                                                                                     \
    WEX_INSTANTIATE_FROM(T, double)
WEX_INSTANTIATE_IMAGE_DATA(unsigned char)
WEX_INSTANTIATE_IMAGE_DATA(unsigned short)
WEX_INSTANTIATE_IMAGE_DATA(unsigned int)
WEX_INSTANTIATE_IMAGE_DATA(int)
WEX_INSTANTIATE_IMAGE_DATA(float)
WEX_INSTANTIATE_IMAGE_DATA(double)
#undef WEX_INSTANTIATE_IMAGE_DATA
#undef WEX_INSTANTIATE_FROM
} // namespace DataObjects

namespace DataObjects
{
std::vector<double> getImageDataLine(const ImageDataVariant& data, unsigned int row)
{
    return visitImageData(
        [row](const auto& typed) {
            std::vector<double> line;
            // A row beyond the image yields an empty line instead of an error: for a height of 4,
            // row 3 is the last one with values.
            if (row >= typed.GetHeight())
                return line;
            line.reserve(typed.GetWidth());
            for (unsigned int x = 0; x < typed.GetWidth(); ++x)
                line.push_back(static_cast<double>(typed.GetPixel(x, row)));
            return line;
        },
        data);
}
} // namespace DataObjects
