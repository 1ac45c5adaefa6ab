#pragma once

// Pixel storage: the typed two-dimensional pixel array behind images and scalar fields,
// for the six pixel types unsigned char, unsigned short, unsigned int, int, float and
// double. Pixels lie row-major without gaps: pixel (x, y) is element y × width + x.
//
// A storage owns an array of T (freed with delete[]), borrows memory that somebody else
// keeps alive, or holds an RTE::MemoryBlock that it releases when it dies.

#include "Core/Buffer/DataType.h"
#include "Core/Common/MemoryBlock.h"
#include "Core/Common/Point.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Precondition.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace DataObjects
{
namespace Private
{
//! The pixel types whose storage adds and subtracts in place by clamping and truncating.
template <typename T>
concept TruncatingPixel = std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned int> || std::is_same_v<T, int>;
} // namespace Private

//! Pixel storage of a pixel type known only at run time.
class WEXBASE_EXPORT ImageDataVariant
{
public:
    virtual ~ImageDataVariant();
    virtual const Math::Size2T<unsigned int>& GetSize() const = 0;
    virtual unsigned int GetWidth() const = 0;
    virtual unsigned int GetHeight() const = 0;
    //! A new deep copy that owns its pixels.
    virtual std::unique_ptr<ImageDataVariant> CreateCopy() const = 0;
    virtual BufferApi::E_DataType GetDataType() const = 0;
    virtual bool HasOwnerShip() const = 0;
    //! Copies the pixels of a storage of any pixel type and equal size into this one,
    //! converting them.
    virtual void Assign(const ImageDataVariant& source) = 0;
};

template <typename T>
class WEXBASE_EXPORT ImageData : public ImageDataVariant
{
public:
    using value_type = T;
    using Size = Math::Size2T<unsigned int>;
    using Position = Math::Point2T<unsigned int>;

    //! Wraps the pixels without copying them. With `owner` true the array comes from
    //! new T[] and is freed here; otherwise it must outlive the storage. Throws
    //! RTE::VerificationFailed "data-pointer is null" for a null pointer.
    ImageData(T* data, const Size& size, bool owner);
    ImageData(T* data, unsigned int width, unsigned int height, bool owner);
    //! Pixels in the block's memory (at least width × height × sizeof(T) bytes), which the
    //! storage keeps and releases when it dies. An empty block or one whose get() gives
    //! null throws "data-pointer is null"; an exception of get() passes through.
    ImageData(std::unique_ptr<RTE::MemoryBlock> block, unsigned int width, unsigned int height);
    ImageData(std::unique_ptr<RTE::MemoryBlock> block, unsigned int width, unsigned int height, T value);
    //! An owned array of the size whose pixels are not initialised.
    explicit ImageData(const Size& size);
    ImageData(unsigned int width, unsigned int height);
    //! An owned array of the size with every pixel set to the value.
    ImageData(const Size& size, T value);
    ImageData(unsigned int width, unsigned int height, T value);
    //! An owned deep copy, whatever the source's kind.
    ImageData(const ImageData& other);
    //! Takes pixels, size, ownership and block over; the source is left 0 × 0, owning nothing.
    ImageData(ImageData&& other) noexcept;
    //! An owned storage of the source's size; with `copyPixels` every pixel converted from
    //! the source, otherwise the pixels are not initialised.
    template <typename U>
    ImageData(const ImageData<U>& source, bool copyPixels);
    ~ImageData() override;

    //! Copies the pixels into this storage's memory; the sizes must be equal.
    ImageData& operator=(const ImageData& other);
    //! Into an owning storage: takes the source's pixels over and empties the source.
    //! Into a borrowed or block storage: copies the pixels into it (reallocating, owned,
    //! when the sizes differ) and leaves the source as it was.
    ImageData& operator=(ImageData&& other);
    //! Sets every pixel to the value.
    ImageData& operator=(T value)
    {
        Fill(value);
        return *this;
    }
    //! The same as the move assignment.
    void MoveFrom(ImageData&& other) { *this = std::move(other); }

    //! Copies (same type) or converts every pixel of the source into this storage's memory.
    //! Throws RTE::VerificationFailed "Source and destination have different sizes." when
    //! width or height differ.
    template <typename U>
    void DeepCopyFrom(const ImageData<U>& source);

    const Size& GetSize() const override { return m_size; }
    unsigned int GetWidth() const override { return m_size.width; }
    unsigned int GetHeight() const override { return m_size.height; }
    std::uint64_t GetRawSize() const { return std::uint64_t(m_size.width) * m_size.height; }
    std::uint64_t size() const { return GetRawSize(); }
    bool empty() const { return m_size.width == 0 || m_size.height == 0; }

    std::unique_ptr<ImageDataVariant> CreateCopy() const override;
    BufferApi::E_DataType GetDataType() const override { return BufferApi::GetDataType<T>(); }
    bool HasOwnerShip() const override { return m_owner; }
    void Assign(const ImageDataVariant& source) override;

    //! Null in a moved-from or released storage.
    T* GetRawPointer() { return m_data; }
    const T* GetRawPointer() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + GetRawSize(); }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + GetRawSize(); }

    //! Element i in row-major order, without bounds test.
    T& operator[](std::uint64_t index) { return m_data[index]; }
    const T& operator[](std::uint64_t index) const { return m_data[index]; }

    std::uint64_t GetArrayOffset(unsigned int x, unsigned int y) const { return std::uint64_t(y) * m_size.width + x; }
    std::uint64_t GetArrayOffset(const Position& pos) const { return GetArrayOffset(pos.x, pos.y); }
    bool IsValidPosition(unsigned int x, unsigned int y) const { return x < m_size.width && y < m_size.height; }
    bool IsValidPosition(const Position& pos) const { return IsValidPosition(pos.x, pos.y); }

    // Pixel access by position. A position outside the storage ends the process.
    T GetPixel(unsigned int x, unsigned int y) const
    {
        WEX_EXPECTS("GetPixel", x < m_size.width, "x < m_size.Width");
        WEX_EXPECTS("GetPixel", y < m_size.height, "y < m_size.Height");
        return m_data[GetArrayOffset(x, y)];
    }
    T GetPixel(const Position& pos) const { return GetPixel(pos.x, pos.y); }
    void SetPixel(unsigned int x, unsigned int y, T value)
    {
        WEX_EXPECTS("SetPixel", x < m_size.width, "x < m_size.Width");
        WEX_EXPECTS("SetPixel", y < m_size.height, "y < m_size.Height");
        m_data[GetArrayOffset(x, y)] = value;
    }
    void SetPixel(const Position& pos, T value)
    {
        WEX_EXPECTS("SetPixel", pos.x < m_size.width, "pos.x < m_size.Width");
        WEX_EXPECTS("SetPixel", pos.y < m_size.height, "pos.y < m_size.Height");
        m_data[GetArrayOffset(pos)] = value;
    }
    T& operator()(unsigned int x, unsigned int y)
    {
        WEX_EXPECTS("operator()", x < m_size.width, "x < m_size.Width");
        WEX_EXPECTS("operator()", y < m_size.height, "y < m_size.Height");
        return m_data[GetArrayOffset(x, y)];
    }
    T operator()(unsigned int x, unsigned int y) const { return GetPixel(x, y); }
    T& operator[](const Position& pos) { return (*this)(pos.x, pos.y); }
    T operator[](const Position& pos) const { return GetPixel(pos.x, pos.y); }

    //! Sets every pixel to the value (its exact bits); nothing for a storage without pixels.
    void Fill(T value);

    // Arithmetic with a double operand, one pass by the rule of T: unsigned short rounds
    // (the operand of + and - once, the results of * and / half away from zero), unsigned
    // char, unsigned int and int clamp the double result to their range and truncate,
    // float works in single precision on the operand rounded once to float (a quotient is
    // formed in double and rounded), double follows IEEE. Division by zero gives T's
    // largest value in every pixel other than 0. A NaN result stores 0 in unsigned types
    // and -2147483648 in int.
    ImageData& operator*=(double value);
    ImageData& operator/=(double value);
    ImageData& operator+=(double value) requires Private::TruncatingPixel<T>;
    ImageData& operator-=(double value) requires Private::TruncatingPixel<T>;
    //! A new owned storage holding this one's pixels with the operation applied.
    ImageData operator+(double value) const;
    ImageData operator-(double value) const;
    ImageData operator*(double value) const;
    ImageData operator/(double value) const;
    //! Pixel by pixel: p / d formed in double (in float for float), clamped and truncated;
    //! a divisor 0 gives T's largest value where p is not 0. Throws RTE::VerificationFailed
    //! "Mismatching image sizes" before anything changes unless the sizes are equal.
    ImageData& operator/=(const ImageData& divisor);

    //! Owned storage: hands the array to the caller (who frees it with delete[]) and keeps
    //! size and owner flag over a null pointer. Otherwise null, and nothing changes.
    T* ReleaseRawPointer();

private:
    template <typename U>
    friend class ImageData;

    //! Throws RTE::LogicError when the storage has pixels by its size but no memory
    //! (after ReleaseRawPointer).
    void CheckNotReleased() const;
    //! Frees the owned array and releases the block.
    void FreeMemory() noexcept;

    bool m_owner = true;
    Size m_size;
    T* m_data = nullptr;
    std::unique_ptr<RTE::MemoryBlock> m_block;
};

//! Throws RTE::Exception "Unsupported image data type".
[[noreturn]] WEXBASE_EXPORT void ThrowUnsupportedImageDataType();

namespace Private
{
//! Calls visitor.template operator()<T>() for the element type of the code, or
//! `unsupported` (which throws) for a code that names none.
template <typename Visitor, typename Unsupported>
decltype(auto) visitElementType(int type, Visitor&& visitor, Unsupported&& unsupported)
{
    switch (type)
    {
    case BufferApi::DT_BYTE:
        return visitor.template operator()<unsigned char>();
    case BufferApi::DT_DOUBLE:
        return visitor.template operator()<double>();
    case BufferApi::DT_FLOAT:
        return visitor.template operator()<float>();
    case BufferApi::DT_INT32:
        return visitor.template operator()<int>();
    case BufferApi::DT_UINT32:
        return visitor.template operator()<unsigned int>();
    case BufferApi::DT_WORD:
        return visitor.template operator()<unsigned short>();
    default:
        unsupported();
        __builtin_unreachable();
    }
}
} // namespace Private

//! Calls `visitor` with the storage seen as the ImageData<T> of its pixel type (const like
//! the argument), followed by the further arguments, and returns its result. A type code
//! that is no pixel type throws RTE::Exception "Unsupported image data type" first.
template <typename Visitor, typename Variant, typename... Args>
requires std::is_base_of_v<ImageDataVariant, std::remove_const_t<Variant>>
decltype(auto) visitImageData(Visitor&& visitor, Variant& variant, Args&&... args)
{
    constexpr bool isConst = std::is_const_v<Variant>;
    std::conditional_t<isConst, const ImageDataVariant, ImageDataVariant>& data = variant;
    return Private::visitElementType(
        data.GetDataType(),
        [&]<typename T>() -> decltype(auto) {
            using Typed = std::conditional_t<isConst, const ImageData<T>, ImageData<T>>;
            return visitor(static_cast<Typed&>(data), std::forward<Args>(args)...);
        },
        [] { ThrowUnsupportedImageDataType(); });
}

//! Row `row` of the storage, one value per column, exactly as double; empty for a row at
//! or beyond the height. "Unsupported image data type" for a type code that is no pixel type.
WEXBASE_EXPORT std::vector<double> getImageDataLine(const ImageDataVariant& data, unsigned int row);

//! Makes `target` a copy of `source`, converting the pixels: both sizes must be equal.
//! Throws "Unsupported image data type" for a type code of either that is no pixel type.
WEXBASE_EXPORT void Assign(const ImageDataVariant& source, ImageDataVariant& target);
template <typename U>
WEXBASE_EXPORT void AssignT(const ImageData<U>& source, ImageDataVariant& target);

//! A new owned storage of pixel type T of the source's size; with `copyPixels` every pixel
//! converted (or copied) from the source. Never shares memory with the source.
//! (V is ImageDataVariant; it is not deduced, so that any storage converts to it.)
template <typename T, typename V = ImageDataVariant>
WEXBASE_EXPORT ImageData<T> CreateImageDataCopyOfType(const std::type_identity_t<V>& source, bool copyPixels);

#define WEX_DECLARE_IMAGE_DATA(T)                                                                                      \
    extern template class ImageData<T>;                                                                                \
    extern template void AssignT<T>(const ImageData<T>&, ImageDataVariant&);                                           \
    extern template ImageData<T> CreateImageDataCopyOfType<T, ImageDataVariant>(const ImageDataVariant&, bool);
WEX_DECLARE_IMAGE_DATA(unsigned char)
WEX_DECLARE_IMAGE_DATA(unsigned short)
WEX_DECLARE_IMAGE_DATA(unsigned int)
WEX_DECLARE_IMAGE_DATA(int)
WEX_DECLARE_IMAGE_DATA(float)
WEX_DECLARE_IMAGE_DATA(double)
#undef WEX_DECLARE_IMAGE_DATA
} // namespace DataObjects
