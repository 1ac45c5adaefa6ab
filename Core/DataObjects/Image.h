#pragma once

// The two-dimensional image of the data-object model: pixel storage of one of the six
// pixel types, a validity mask held through a mask strategy, four linear scales (X, Y, Z
// and intensity), an attribute store and a collection of scalar fields of the image's
// size. Scales, attributes, scalar fields, pixel storage and mask are objects of their
// own that several holders may share; the mask strategy belongs to one image alone.
//
// ImageVariant is the untyped interface; visitImage turns it back into Image<T>.

#include "Core/Buffer/DataType.h"
#include "Core/Common/MemoryBlock.h"
#include "Core/Common/Point.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/Mask.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace Hn
{
class LinearScale;
}

namespace DataObjects
{
class Attributes;
class ScalarFields;

class WEXBASE_EXPORT ImageVariant
{
public:
    using UPtr = std::unique_ptr<ImageVariant>;
    using SPtr = std::shared_ptr<ImageVariant>;
    using ConstSPtr = std::shared_ptr<const ImageVariant>;

    virtual ~ImageVariant();

    //! The mask; a lazy mask is created by the first access, also through the const form.
    virtual Mask& GetMask() = 0;
    virtual const Mask& GetMask() const = 0;
    virtual BufferApi::E_DataType GetDataType() const = 0;

    virtual Hn::LinearScale& GetScaleX() = 0;
    virtual const Hn::LinearScale& GetScaleX() const = 0;
    //! Writes the values into the scale object, which every image sharing it sees.
    virtual void SetScaleX(const Hn::LinearScale& scale) = 0;
    virtual Hn::LinearScale& GetScaleY() = 0;
    virtual const Hn::LinearScale& GetScaleY() const = 0;
    virtual void SetScaleY(const Hn::LinearScale& scale) = 0;
    virtual Hn::LinearScale& GetScaleZ() = 0;
    virtual const Hn::LinearScale& GetScaleZ() const = 0;
    virtual void SetScaleZ(const Hn::LinearScale& scale) = 0;
    virtual Hn::LinearScale& GetScaleI() = 0;
    virtual const Hn::LinearScale& GetScaleI() const = 0;
    virtual void SetScaleI(const Hn::LinearScale& scale) = 0;

    virtual Attributes& GetAttributes() = 0;
    virtual const Attributes& GetAttributes() const = 0;
    //! Replaces every attribute by those of the given store (its own store included).
    virtual void SetAttributes(const Attributes& attributes) = 0;
    virtual ScalarFields& GetScalarFields() = 0;
    virtual const ScalarFields& GetScalarFields() const = 0;

    virtual const Math::Size2T<unsigned int>& GetSize() const = 0;
    virtual unsigned int GetWidth() const = 0;
    virtual unsigned int GetHeight() const = 0;
    //! A new image of the same pixel type and size that shares nothing with this one.
    virtual std::unique_ptr<ImageVariant> CreateCopy() const = 0;

    virtual std::shared_ptr<Mask> GetMaskSPtr() = 0;
    virtual std::shared_ptr<const Mask> GetMaskSPtr() const = 0;
    virtual std::shared_ptr<ImageDataVariant> GetImageDataSPtr() = 0;
    virtual std::shared_ptr<const ImageDataVariant> GetImageDataSPtr() const = 0;
    virtual ImageDataVariant& GetImageData() = 0;
    virtual const ImageDataVariant& GetImageData() const = 0;
    //! Whether the mask exists yet; never creates it.
    virtual bool IsMaskSpawned() const = 0;
    //! Installs the strategy, whose mask must have the image's size, and destroys the old one.
    virtual void ReplaceMaskStrategy(std::unique_ptr<MaskStrategy> strategy) = 0;
    //! Makes this image a copy of an image of any pixel type and the same size, converting
    //! the pixels.
    virtual void Assign(const ImageVariant& other) = 0;

protected:
    ImageVariant() = default;
    ImageVariant(const ImageVariant&) = default;
    ImageVariant& operator=(const ImageVariant&) = default;
};

template <typename T>
class WEXBASE_EXPORT Image : public ImageVariant
{
public:
    using UPtr = std::unique_ptr<Image>;
    using SPtr = std::shared_ptr<Image>;
    using value_type = T;
    using Size = Math::Size2T<unsigned int>;
    using Position = Math::Point2T<unsigned int>;

    // Images owning all their parts. With `valid` every mask element starts valid,
    // otherwise the mask is not initialised; without a value neither are the pixels.
    Image(const Size& size, T value, bool valid);
    Image(unsigned int width, unsigned int height, T value, bool valid);
    Image(const Size& size, bool valid);
    Image(unsigned int width, unsigned int height, bool valid);

    // Images around pixel storage and masks that the caller holds; the scales, the
    // attributes and the scalar fields are always new.
    //! Pixels in the block's memory (at least width × height × sizeof(T) bytes), mask
    //! through the strategy; both are taken over. The strategy's mask must have the size.
    Image(std::unique_ptr<RTE::MemoryBlock> block, std::unique_ptr<MaskStrategy> strategy, unsigned int width,
          unsigned int height);
    //! Shares storage (of pixel type T) and mask (of the storage's size) with the caller.
    Image(std::shared_ptr<ImageDataVariant> data, std::shared_ptr<Mask> mask);
    //! Moves storage (of pixel type T) and mask into new objects; both are left 0 × 0.
    Image(ImageDataVariant&& data, Mask&& mask);
    Image(ImageData<T>&& data, Mask&& mask);
    //! Copies storage of any pixel type, converting the pixels, and the mask.
    Image(const ImageDataVariant& data, const Mask& mask);
    //! Moves the storage in; every mask element valid.
    explicit Image(ImageDataVariant&& data);
    //! Moves the storage in and takes the strategy over.
    Image(ImageDataVariant&& data, std::unique_ptr<MaskStrategy> strategy);

    // Images over caller memory; no pixel and no mask element is copied.
    //! With `owner` the array (from new T[]) belongs to the image; with `valid` every mask
    //! element starts valid, otherwise the mask is not initialised.
    Image(T* data, const Size& size, bool owner, bool valid);
    Image(T* data, unsigned int width, unsigned int height, bool owner, bool valid);
    //! Borrows the pixels and the mask flags.
    Image(T* data, bool* mask, unsigned int width, unsigned int height);
    //! Borrows the pixels and shares the caller's mask, scales, attributes and scalar
    //! fields, each of which must be present and of the image's size.
    Image(T* data, const Size& size, std::shared_ptr<Mask> mask, std::shared_ptr<Hn::LinearScale> scaleX,
          std::shared_ptr<Hn::LinearScale> scaleY, std::shared_ptr<Hn::LinearScale> scaleZ,
          std::shared_ptr<Hn::LinearScale> scaleI, std::shared_ptr<Attributes> attributes,
          std::shared_ptr<ScalarFields> scalarFields);

    //! A new, independent image from an image of any pixel type: pixels converted (with
    //! `copyPixels`, otherwise not initialised), the mask copied (with `copyMask`, otherwise
    //! all valid), scale values, attributes and scalar fields copied.
    template <typename U>
    Image(const Image<U>& source, bool copyPixels, bool copyMask) : Image(source.GetSize(), !copyMask)
    {
        if (copyPixels)
            m_data->DeepCopyFrom(source.GetImageData());
        if (copyMask)
            CopyMaskFrom(source);
        CopyScalesAttributesAndFieldsFrom(source);
    }

    //! An independent deep copy; a mask that the source never created stays uncreated.
    Image(const Image& other);
    //! Takes every part over; the source may only be destroyed afterwards.
    Image(Image&& other) noexcept;
    ~Image() override;

    Image& operator=(const Image& other) { return DeepCopyFrom(other); }
    Image& operator=(Image&& other)
    {
        MoveFrom(std::move(other));
        return *this;
    }

    //! Copies pixels (converted), mask, scale values, attributes and scalar fields of an
    //! image of equal size into this image's own parts, which keep whoever shares them.
    //! Throws RTE::VerificationFailed "Source and destination have different sizes." before
    //! anything changes.
    template <typename U>
    Image& DeepCopyFrom(const Image<U>& source)
    {
        if (static_cast<const void*>(&source) == static_cast<const void*>(this))
            return *this;
        m_data->DeepCopyFrom(source.GetImageData());
        CopyMaskFrom(source);
        CopyScalesAttributesAndFieldsFrom(source);
        return *this;
    }
    //! Takes the parts of `other` over when this image owns its pixel memory; otherwise
    //! copies the values into this image's parts (sizes must be equal).
    void MoveFrom(Image&& other);

    // ImageVariant
    Mask& GetMask() override { return m_maskStrategy->ref(); }
    const Mask& GetMask() const override { return m_maskStrategy->ref(); }
    BufferApi::E_DataType GetDataType() const override { return BufferApi::GetDataType<T>(); }
    Hn::LinearScale& GetScaleX() override { return *m_scaleX; }
    const Hn::LinearScale& GetScaleX() const override { return *m_scaleX; }
    void SetScaleX(const Hn::LinearScale& scale) override;
    Hn::LinearScale& GetScaleY() override { return *m_scaleY; }
    const Hn::LinearScale& GetScaleY() const override { return *m_scaleY; }
    void SetScaleY(const Hn::LinearScale& scale) override;
    Hn::LinearScale& GetScaleZ() override { return *m_scaleZ; }
    const Hn::LinearScale& GetScaleZ() const override { return *m_scaleZ; }
    void SetScaleZ(const Hn::LinearScale& scale) override;
    Hn::LinearScale& GetScaleI() override { return *m_scaleI; }
    const Hn::LinearScale& GetScaleI() const override { return *m_scaleI; }
    void SetScaleI(const Hn::LinearScale& scale) override;
    Attributes& GetAttributes() override { return *m_attributes; }
    const Attributes& GetAttributes() const override { return *m_attributes; }
    void SetAttributes(const Attributes& attributes) override;
    ScalarFields& GetScalarFields() override { return *m_scalarFields; }
    const ScalarFields& GetScalarFields() const override { return *m_scalarFields; }
    const Size& GetSize() const override { return m_data->GetSize(); }
    unsigned int GetWidth() const override { return m_data->GetWidth(); }
    unsigned int GetHeight() const override { return m_data->GetHeight(); }
    std::unique_ptr<ImageVariant> CreateCopy() const override;
    std::shared_ptr<Mask> GetMaskSPtr() override { return m_maskStrategy->sptr(); }
    std::shared_ptr<const Mask> GetMaskSPtr() const override { return m_maskStrategy->sptr(); }
    std::shared_ptr<ImageDataVariant> GetImageDataSPtr() override { return m_data; }
    std::shared_ptr<const ImageDataVariant> GetImageDataSPtr() const override { return m_data; }
    ImageData<T>& GetImageData() override { return *m_data; }
    const ImageData<T>& GetImageData() const override { return *m_data; }
    bool IsMaskSpawned() const override { return m_maskStrategy->IsMaskSpawned(); }
    void ReplaceMaskStrategy(std::unique_ptr<MaskStrategy> strategy) override;
    void Assign(const ImageVariant& other) override;

    // Pixels, row-major; positions outside the image end the process.
    T* GetRawPointer() { return m_data->GetRawPointer(); }
    const T* GetRawPointer() const { return m_data->GetRawPointer(); }
    T GetPixel(const Position& pos) const { return m_data->GetPixel(pos); }
    T GetPixel(unsigned int x, unsigned int y) const { return std::as_const(*m_data)(x, y); }
    void SetPixel(const Position& pos, const T& value) { m_data->SetPixel(pos, value); }
    void SetPixel(unsigned int x, unsigned int y, const T& value) { (*m_data)(x, y) = value; }
    T& operator[](const Position& pos) { return (*m_data)[pos]; }
    T operator[](const Position& pos) const { return std::as_const(*m_data)[pos]; }
    T& operator()(unsigned int x, unsigned int y) { return (*m_data)(x, y); }
    T operator()(unsigned int x, unsigned int y) const { return std::as_const(*m_data)(x, y); }
    //! Pixel i of the row-major sequence, not verified.
    T& operator[](unsigned long i) { return (*m_data)[i]; }
    const T& operator[](unsigned long i) const { return std::as_const(*m_data)[i]; }
    T* begin() { return m_data->begin(); }
    T* end() { return m_data->end(); }
    const T* begin() const { return std::as_const(*m_data).begin(); }
    const T* end() const { return std::as_const(*m_data).end(); }
    unsigned long size() const { return m_data->size(); }
    bool empty() const { return size() == 0; }

    // Mask through the image (creating a lazy one first).
    bool IsMaskValid(const Position& pos) const { return GetMask().IsValid(pos.x, pos.y); }
    bool IsMaskValid(unsigned int x, unsigned int y) const { return GetMask().IsValid(x, y); }
    void SetMaskValid(const Position& pos, bool valid) { GetMask().SetValid(pos, valid); }
    void SetMaskValid(unsigned int x, unsigned int y, bool valid) { GetMask().SetValid(x, y, valid); }
    //! Makes this image's mask equal to the source's (of this image's size); a mask the
    //! source never created counts as all valid, and a lazy mask here is then not created.
    template <typename U>
    void CopyMaskFrom(const Image<U>& source)
    {
        CopyMaskFromVariant(source);
    }

    std::shared_ptr<Hn::LinearScale> GetScaleXShared() const { return m_scaleX; }
    std::shared_ptr<Hn::LinearScale> GetScaleYShared() const { return m_scaleY; }
    std::shared_ptr<Hn::LinearScale> GetScaleZShared() const { return m_scaleZ; }
    std::shared_ptr<Hn::LinearScale> GetScaleIShared() const { return m_scaleI; }
    //! Uses the four scale objects (none null) from now on.
    void SetSharedScales(std::shared_ptr<Hn::LinearScale> x, std::shared_ptr<Hn::LinearScale> y,
                         std::shared_ptr<Hn::LinearScale> z, std::shared_ptr<Hn::LinearScale> i);
    std::shared_ptr<Attributes> GetAttributesSPtr() { return m_attributes; }
    //! Exchanges the attribute store with the caller's (not null).
    void SwapAttributes(std::shared_ptr<Attributes>& store) { m_attributes.swap(store); }

    // Arithmetic on the pixels by the rules of T (see ImageData); masks, scales,
    // attributes and scalar fields stay as they are.
    Image& operator=(T value);
    Image& operator+=(double value);
    Image& operator-=(double value);
    Image& operator*=(double value);
    Image& operator/=(double value);
    //! A copy of this image with the operation applied to its pixels.
    Image operator+(double value) const;
    Image operator-(double value) const;
    Image operator*(double value) const;
    Image operator/(double value) const;
    //! Pixel-by-pixel quotient; valid where both images are valid. Throws
    //! RTE::VerificationFailed "Mismatching image sizes" for another width or height.
    Image operator/(const Image& divisor) const;

private:
    template <typename U>
    friend class Image;

    //! The parts that every constructor not given them makes: preset scales, an empty
    //! attribute container and empty scalar fields of the size.
    void MakeOwnParts(const Size& size);
    void CopyMaskFromVariant(const ImageVariant& source);
    void CopyScalesAttributesAndFieldsFrom(const ImageVariant& source);

    std::shared_ptr<ImageData<T>> m_data;
    std::unique_ptr<MaskStrategy> m_maskStrategy;
    std::shared_ptr<Hn::LinearScale> m_scaleX;
    std::shared_ptr<Hn::LinearScale> m_scaleY;
    std::shared_ptr<Hn::LinearScale> m_scaleZ;
    std::shared_ptr<Hn::LinearScale> m_scaleI;
    std::shared_ptr<Attributes> m_attributes;
    std::shared_ptr<ScalarFields> m_scalarFields;
};

//! The storage seen as ImageData<T>; RTE::VerificationFailed "bad image data cast" when
//! its pixel type is another.
template <typename T>
WEXBASE_EXPORT ImageData<T>& CastImageDataTo(ImageDataVariant& data);

//! Throws RTE::Exception "Unsupported image type".
[[noreturn]] WEXBASE_EXPORT void ThrowUnsupportedImageType();

//! Calls `visitor` with the image seen as the Image<T> of its pixel type (const like the
//! argument), followed by the further arguments, and returns its result. A type code that
//! is no pixel type throws RTE::Exception "Unsupported image type" first.
template <typename Visitor, typename Variant, typename... Args>
requires std::is_base_of_v<ImageVariant, std::remove_const_t<Variant>>
decltype(auto) visitImage(Visitor&& visitor, Variant& variant, Args&&... args)
{
    constexpr bool isConst = std::is_const_v<Variant>;
    std::conditional_t<isConst, const ImageVariant, ImageVariant>& image = variant;
    return Private::visitElementType(
        image.GetDataType(),
        [&]<typename T>() -> decltype(auto) {
            using Typed = std::conditional_t<isConst, const Image<T>, Image<T>>;
            return visitor(static_cast<Typed&>(image), std::forward<Args>(args)...);
        },
        [] { ThrowUnsupportedImageType(); });
}

//! Makes `target` a copy of `source` (equal sizes), converting the pixels.
WEXBASE_EXPORT void Assign(const ImageVariant& source, ImageVariant& target);
template <typename U>
WEXBASE_EXPORT void AssignT(const Image<U>& source, ImageVariant& target);

//! A new image of pixel type T from an image of any pixel type: mask, scale values,
//! attributes and scalar fields copied, pixels converted with `copyPixels`.
//! (V is ImageVariant; it is not deduced, so that any image converts to it.)
template <typename T, typename V = ImageVariant>
WEXBASE_EXPORT Image<T> CreateImageCopyOfType(const std::type_identity_t<V>& image, bool copyPixels);

//! The image itself when it has pixel type T, otherwise a converted copy (the given image
//! is then destroyed). RTE::VerificationFailed "Image is null" for an empty pointer.
template <typename T>
WEXBASE_EXPORT typename Image<T>::UPtr CastOrCreateImageCopyOfType(std::unique_ptr<ImageVariant> image);

namespace Private
{
//! The real-frame-size adjustment of a canvas resize from an image of `sourceSize` with the
//! attributes `source` to one of `targetSize` with the attributes `target`.
WEXBASE_EXPORT void AdjustRealFrameSizeCanvasResize(const Attributes& source,
                                                    const Math::Size2T<unsigned int>& sourceSize, Attributes& target,
                                                    const Math::Size2T<unsigned int>& targetSize);
} // namespace Private

//! Keeps "RealFrameSize" of the target consistent after a canvas resize: where the target
//! reaches beyond the source's real frame data, or that data beyond the target, the target
//! gets the part of its canvas that holds real frame data. An attribute that is no list of
//! at least two ints stays as it is.
template <typename Source, typename Target>
void adjustRealFrameSizeCanvasResize(const Source& source, Target& target)
{
    Private::AdjustRealFrameSizeCanvasResize(
        source.GetAttributes(), Math::Size2T<unsigned int>(source.GetWidth(), source.GetHeight()),
        target.GetAttributes(), Math::Size2T<unsigned int>(target.GetWidth(), target.GetHeight()));
}

//! A new image of the size holding the source's pixels and validity in the region both
//! share, anchored at pixel (0, 0); beyond the source pixels are 0 and invalid. Scales and
//! attributes are copied, scalar fields are not. The source's mask is never created.
template <typename T>
WEXBASE_EXPORT typename Image<T>::UPtr ResizeImageT(const Image<T>& image, const Math::Size2T<unsigned int>& size);
WEXBASE_EXPORT std::unique_ptr<ImageVariant> ResizeImage(const ImageVariant& image,
                                                         const Math::Size2T<unsigned int>& size);

#define WEX_DECLARE_IMAGE(T)                                                                                           \
    extern template class Image<T>;                                                                                    \
    extern template ImageData<T>& CastImageDataTo<T>(ImageDataVariant&);                                               \
    extern template void AssignT<T>(const Image<T>&, ImageVariant&);                                                   \
    extern template Image<T> CreateImageCopyOfType<T, ImageVariant>(const ImageVariant&, bool);                        \
    extern template Image<T>::UPtr CastOrCreateImageCopyOfType<T>(std::unique_ptr<ImageVariant>);                      \
    extern template Image<T>::UPtr ResizeImageT<T>(const Image<T>&, const Math::Size2T<unsigned int>&);
WEX_DECLARE_IMAGE(unsigned char)
WEX_DECLARE_IMAGE(unsigned short)
WEX_DECLARE_IMAGE(unsigned int)
WEX_DECLARE_IMAGE(int)
WEX_DECLARE_IMAGE(float)
WEX_DECLARE_IMAGE(double)
#undef WEX_DECLARE_IMAGE
} // namespace DataObjects
