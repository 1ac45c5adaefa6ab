/*
 * Builds, copies, converts and resizes images made of pixel data, a mask strategy, four scales,
 * attributes and scalar fields. The parts are held by pointer and may be shared or sit on borrowed
 * memory, so setters write into the existing part instead of replacing it. Constructors check
 * sizes and types and then create the parts they were not given. Calls on an image of unknown
 * pixel type go through visitImage to a typed template, and explicit instantiations at the end
 * supply these templates for six pixel types.
 */
#include "Core/DataObjects/Image.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/FrameProcessingAttributes.h"
#include "Core/DataObjects/PixelArithmetic.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace DataObjects
{
namespace
{
bool SameSize(const Math::Size2T<unsigned int>& a, const Math::Size2T<unsigned int>& b)
{
    return a.width == b.width && a.height == b.height;
}

//! The size of the strategy's mask, where it can be known without creating the mask.
std::optional<Math::Size2T<unsigned int>> MaskSizeOf(const MaskStrategy& strategy)
{
    // A spawned mask is asked directly. An unspawned LazyMask already knows its size, and for
    // other unspawned strategies the size stays unknown.
    if (strategy.IsMaskSpawned())
        return strategy.ref().GetSize();
    if (const auto* lazy = dynamic_cast<const LazyMask*>(&strategy))
        return lazy->GetSize();
    return std::nullopt;
}

void CheckMaskSize(const Math::Size2T<unsigned int>& mask, const Math::Size2T<unsigned int>& image)
{
    if (!SameSize(mask, image))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mask has invalid size."));
}

// Null is refused. A strategy whose size cannot be known yet passes, as creating its mask just for
// this check would defeat the delay.
void CheckStrategy(const MaskStrategy* strategy, const Math::Size2T<unsigned int>& size)
{
    if (strategy == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mask strategy is not valid."));
    if (const auto maskSize = MaskSizeOf(*strategy))
        CheckMaskSize(*maskSize, size);
}

//! Replaces every attribute of the target by those of the source. The source's list is
//! taken first, so that a source sharing the target's store is not emptied on the way.
void ReplaceAttributes(Attributes& target, const Attributes& source)
{
    if (&target == &source)
        return;
    const AttributesContainer copy(source.toStdVector());
    target.clear();
    target.addAttributes(copy, true);
}

// A null pointer with a size other than 0 means the pixels were given away, which is an error; an
// image of size 0 may have a null pointer.
template <typename T>
T* PixelsOf(ImageData<T>& data)
{
    if (data.GetRawPointer() == nullptr && data.size() != 0)
        RTE_THROW(RTE::LogicError, QStringLiteral("Pixel memory has been released"));
    return data.GetRawPointer();
}
} // namespace

ImageVariant::~ImageVariant() = default;

void ThrowUnsupportedImageType()
{
    RTE_THROW(RTE::Exception, QStringLiteral("Unsupported image type"));
}

// The data type is compared before the static_cast, because that cast itself checks nothing; a
// mismatch throws and leaves the data untouched.
template <typename T>
ImageData<T>& CastImageDataTo(ImageDataVariant& data)
{
    if (data.GetDataType() != BufferApi::GetDataType<T>())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("bad image data cast"));
    return static_cast<ImageData<T>&>(data);
}

// Gives the image preset scales, an empty attribute container and scalar fields of the image size.
// Each constructor that is not handed these parts has to call it, since the setters dereference
// the pointers without a test.
template <typename T>
void Image<T>::MakeOwnParts(const Size& size)
{
    m_scaleX = std::make_shared<Hn::LinearScale>(Hn::ScalePreset::X);
    m_scaleY = std::make_shared<Hn::LinearScale>(Hn::ScalePreset::Y);
    m_scaleZ = std::make_shared<Hn::LinearScale>(Hn::ScalePreset::Z);
    m_scaleI = std::make_shared<Hn::LinearScale>(Hn::ScalePreset::I);
    m_attributes = std::make_shared<AttributesContainer>();
    m_scalarFields = std::make_shared<ScalarFields>(size);
}

template <typename T>
Image<T>::Image(const Size& size, T value, bool valid)
    : m_data(std::make_shared<ImageData<T>>(size, value)),
      m_maskStrategy(std::make_unique<InstantMask>(size.width, size.height, valid))
{
    MakeOwnParts(size);
}

template <typename T>
Image<T>::Image(unsigned int width, unsigned int height, T value, bool valid) : Image(Size(width, height), value, valid)
{
}

template <typename T>
Image<T>::Image(const Size& size, bool valid)
    : m_data(std::make_shared<ImageData<T>>(size)),
      m_maskStrategy(std::make_unique<InstantMask>(size.width, size.height, valid))
{
    MakeOwnParts(size);
}

template <typename T>
Image<T>::Image(unsigned int width, unsigned int height, bool valid) : Image(Size(width, height), valid)
{
}

template <typename T>
Image<T>::Image(std::unique_ptr<RTE::MemoryBlock> block, std::unique_ptr<MaskStrategy> strategy, unsigned int width,
                unsigned int height)
{
    // Read before the block is moved away on the next line; a null block counts as 0 bytes.
    const std::uint64_t available = block ? block->size() : 0;
    auto data = std::make_shared<ImageData<T>>(std::move(block), width, height);
    // Dividing the byte count avoids a product that could overflow. A block of 100 bytes holds 100
    // / 8 = 12 doubles, so 4 × 3 pixels fit and 13 × 1 do not.
    if (available / sizeof(T) < data->GetRawSize())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Memory block is too small for the image."));
    CheckStrategy(strategy.get(), data->GetSize());
    m_data = std::move(data);
    m_maskStrategy = std::move(strategy);
    MakeOwnParts(Size(width, height));
}

// The image shares pixels and mask with the caller's pointers, so changes made on either side are
// seen on both.
template <typename T>
Image<T>::Image(std::shared_ptr<ImageDataVariant> data, std::shared_ptr<Mask> mask)
{
    if (!data)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Image data is not valid."));
    ImageData<T>& typed = CastImageDataTo<T>(*data);
    if (!mask)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mask is not valid."));
    CheckMaskSize(mask->GetSize(), typed.GetSize());
    // Aliasing constructor: the new pointer has the typed address but keeps the reference count of
    // the original, so the data is freed once, after the last holder of either type is gone.
    m_data = std::shared_ptr<ImageData<T>>(std::move(data), &typed);
    m_maskStrategy = std::make_unique<InstantMask>(std::move(mask));
    MakeOwnParts(m_data->GetSize());
}

template <typename T>
Image<T>::Image(ImageDataVariant&& data, Mask&& mask) : Image(std::move(CastImageDataTo<T>(data)), std::move(mask))
{
}

template <typename T>
Image<T>::Image(ImageData<T>&& data, Mask&& mask)
{
    // Checked before anything is moved, so a size mismatch leaves the caller's data and mask as
    // they were.
    CheckMaskSize(mask.GetSize(), data.GetSize());
    m_data = std::make_shared<ImageData<T>>(std::move(data));
    m_maskStrategy = std::make_unique<InstantMask>(std::move(mask));
    MakeOwnParts(m_data->GetSize());
}

// Unlike the moving constructors this one accepts data of another pixel type, because the pixels
// are copied into type T. The mask is copied as well.
template <typename T>
Image<T>::Image(const ImageDataVariant& data, const Mask& mask)
{
    CheckMaskSize(mask.GetSize(), data.GetSize());
    m_data = std::make_shared<ImageData<T>>(CreateImageDataCopyOfType<T>(data, true));
    m_maskStrategy = std::make_unique<InstantMask>(std::make_shared<Mask>(mask));
    MakeOwnParts(m_data->GetSize());
}

template <typename T>
Image<T>::Image(ImageDataVariant&& data)
{
    ImageData<T>& typed = CastImageDataTo<T>(data);
    m_data = std::make_shared<ImageData<T>>(std::move(typed));
    // The size is read from the new data, since the source has been moved from. The mask starts
    // with all pixels valid.
    m_maskStrategy = std::make_unique<InstantMask>(m_data->GetWidth(), m_data->GetHeight(), true);
    MakeOwnParts(m_data->GetSize());
}

template <typename T>
Image<T>::Image(ImageDataVariant&& data, std::unique_ptr<MaskStrategy> strategy)
{
    ImageData<T>& typed = CastImageDataTo<T>(data);
    // Both checks come before the move, so a failed one leaves the pixels with the caller.
    CheckStrategy(strategy.get(), typed.GetSize());
    m_data = std::make_shared<ImageData<T>>(std::move(typed));
    m_maskStrategy = std::move(strategy);
    MakeOwnParts(m_data->GetSize());
}

template <typename T>
Image<T>::Image(T* data, const Size& size, bool owner, bool valid)
    : m_data(std::make_shared<ImageData<T>>(data, size, owner)),
      m_maskStrategy(std::make_unique<InstantMask>(size.width, size.height, valid))
{
    MakeOwnParts(size);
}

template <typename T>
Image<T>::Image(T* data, unsigned int width, unsigned int height, bool owner, bool valid)
    : Image(data, Size(width, height), owner, valid)
{
}

// Borrows both arrays: the flag false means no ownership, so the caller has to keep them alive as
// long as the image uses them, and writes to the image land in them.
template <typename T>
Image<T>::Image(T* data, bool* mask, unsigned int width, unsigned int height)
    : m_data(std::make_shared<ImageData<T>>(data, width, height, false)),
      m_maskStrategy(std::make_unique<InstantMask>(std::make_shared<Mask>(mask, width, height, false)))
{
    MakeOwnParts(Size(width, height));
}

// Wraps borrowed pixels and joins parts that others may hold too. None of the parts is replaced by
// a default: a null one throws, and the mask and the scalar fields must also match the image size.
template <typename T>
Image<T>::Image(T* data, const Size& size, std::shared_ptr<Mask> mask, std::shared_ptr<Hn::LinearScale> scaleX,
                std::shared_ptr<Hn::LinearScale> scaleY, std::shared_ptr<Hn::LinearScale> scaleZ,
                std::shared_ptr<Hn::LinearScale> scaleI, std::shared_ptr<Attributes> attributes,
                std::shared_ptr<ScalarFields> scalarFields)
    : m_data(std::make_shared<ImageData<T>>(data, size, false))
{
    if (!mask)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mask is not valid."));
    CheckMaskSize(mask->GetSize(), size);
    if (!scaleX)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("ScaleX is not valid."));
    if (!scaleY)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("ScaleY is not valid."));
    if (!scaleZ)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("ScaleZ is not valid."));
    if (!scaleI)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("ScaleI is not valid."));
    if (!attributes)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Attributes are not valid."));
    if (!scalarFields)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Scalar fields are not valid."));
    if (!SameSize(scalarFields->GetSizeOfScalarFields(), size))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Sizes of scalar fields is different to image size."));
    // Parts are taken over only after the last check.
    m_maskStrategy = std::make_unique<InstantMask>(std::move(mask));
    m_scaleX = std::move(scaleX);
    m_scaleY = std::move(scaleY);
    m_scaleZ = std::move(scaleZ);
    m_scaleI = std::move(scaleI);
    m_attributes = std::move(attributes);
    m_scalarFields = std::move(scalarFields);
}

// Allocates pixels and parts of its own first, because DeepCopyFrom fills existing parts. The copy
// therefore never writes into memory that the other image borrows. Its mask starts lazy, so none
// has to be created up front.
template <typename T>
Image<T>::Image(const Image& other)
    : m_data(std::make_shared<ImageData<T>>(other.GetSize())),
      m_maskStrategy(std::make_unique<LazyMask>(other.GetWidth(), other.GetHeight(), true))
{
    MakeOwnParts(other.GetSize());
    DeepCopyFrom(other);
}

// Takes the pointers themselves, so the source is left with null parts and must not be used as an
// image until it gets new ones.
template <typename T>
Image<T>::Image(Image&& other) noexcept = default;

template <typename T>
Image<T>::~Image() = default;

// Takes the other image's content while respecting borrowed memory. Pixels that this image owns
// are exchanged for the source's pointers; borrowed pixels are overwritten in place, so that the
// owner of the memory sees the new values. The mask is decided separately, because it can be
// borrowed when the pixels are not, and the other way round.
template <typename T>
void Image<T>::MoveFrom(Image&& other)
{
    if (&other == this)
        return;
    // Has to be stored now: once the pointers are moved, m_data describes the source's pixels.
    const bool takeOver = m_data->HasOwnerShip();
    if (takeOver)
    {
        m_data = std::move(other.m_data);
        m_scaleX = std::move(other.m_scaleX);
        m_scaleY = std::move(other.m_scaleY);
        m_scaleZ = std::move(other.m_scaleZ);
        m_scaleI = std::move(other.m_scaleI);
        m_attributes = std::move(other.m_attributes);
        m_scalarFields = std::move(other.m_scalarFields);
    }
    else
    {
        m_data->DeepCopyFrom(*other.m_data);
        CopyScalesAttributesAndFieldsFrom(other);
    }

    Mask& mask = m_maskStrategy->ref();
    // An owned mask can simply change places, and the source keeps the old one. A borrowed mask is
    // written in place as long as its size fits; GetSize already gives the size of the new pixels
    // here.
    if (mask.HasOwnerShip())
        m_maskStrategy.swap(other.m_maskStrategy);
    else if (!takeOver || SameSize(mask.GetSize(), GetSize()))
        CopyMaskFromVariant(other);
    else
    {
        // A borrowed mask of the old size cannot take the new pixels' validity: the
        // image gets a mask of its own, a copy of the source's.
        auto own =
            other.IsMaskSpawned() ? std::make_shared<Mask>(other.GetMask()) : std::make_shared<Mask>(GetSize(), true);
        m_maskStrategy = std::make_unique<InstantMask>(std::move(own));
    }
}

// Writes into the existing scale object, so other holders of a shared scale see the change. The
// other three scale setters work the same way.
template <typename T>
void Image<T>::SetScaleX(const Hn::LinearScale& scale)
{
    m_scaleX->set(scale);
}

template <typename T>
void Image<T>::SetScaleY(const Hn::LinearScale& scale)
{
    m_scaleY->set(scale);
}

template <typename T>
void Image<T>::SetScaleZ(const Hn::LinearScale& scale)
{
    m_scaleZ->set(scale);
}

template <typename T>
void Image<T>::SetScaleI(const Hn::LinearScale& scale)
{
    m_scaleI->set(scale);
}

template <typename T>
void Image<T>::SetAttributes(const Attributes& attributes)
{
    ReplaceAttributes(*m_attributes, attributes);
}

// The copy keeps pixel type T behind the base pointer, so a caller needs no knowledge of the type,
// and owns the result.
template <typename T>
std::unique_ptr<ImageVariant> Image<T>::CreateCopy() const
{
    return std::make_unique<Image>(*this, true, true);
}

template <typename T>
void Image<T>::ReplaceMaskStrategy(std::unique_ptr<MaskStrategy> strategy)
{
    // The previous strategy is destroyed once the new one is in place.
    std::unique_ptr<MaskStrategy> previous = std::exchange(m_maskStrategy, std::move(strategy));
}

template <typename T>
void Image<T>::Assign(const ImageVariant& other)
{
    // Needs the namespace: the plain name would find this member function and not the free
    // function that dispatches on both types.
    DataObjects::Assign(other, *this);
}

// Brings the source's validity into the mask this image already has, so a borrowed mask is updated
// in place. An unspawned source mask means all valid: a mask that exists here is filled with true,
// and otherwise creation is put off again.
template <typename T>
void Image<T>::CopyMaskFromVariant(const ImageVariant& source)
{
    if (source.IsMaskSpawned())
        m_maskStrategy->ref() = source.GetMask();
    else if (m_maskStrategy->IsMaskSpawned())
        m_maskStrategy->ref().Fill(true);
    else
        dynamic_cast<LazyMask&>(*m_maskStrategy).initializeLater();
}

// Sets values inside the existing parts and swaps no pointer, so scales and attributes shared with
// others stay shared.
template <typename T>
void Image<T>::CopyScalesAttributesAndFieldsFrom(const ImageVariant& source)
{
    m_scaleX->set(source.GetScaleX());
    m_scaleY->set(source.GetScaleY());
    m_scaleZ->set(source.GetScaleZ());
    m_scaleI->set(source.GetScaleI());
    ReplaceAttributes(*m_attributes, source.GetAttributes());
    m_scalarFields->DeepCopyFrom(source.GetScalarFields());
}

// Replaces the scale objects themselves, in contrast to the setters. From then on a change through
// this image reaches all holders of these scales, and the former scale objects are no longer
// affected. The pointers must not be null, as the setters dereference them.
template <typename T>
void Image<T>::SetSharedScales(std::shared_ptr<Hn::LinearScale> x, std::shared_ptr<Hn::LinearScale> y,
                               std::shared_ptr<Hn::LinearScale> z, std::shared_ptr<Hn::LinearScale> i)
{
    m_scaleX = std::move(x);
    m_scaleY = std::move(y);
    m_scaleZ = std::move(z);
    m_scaleI = std::move(i);
}

// Sets the pixels only; mask, scales, attributes and scalar fields keep their content.
template <typename T>
Image<T>& Image<T>::operator=(T value)
{
    *m_data = value;
    return *this;
}

// Changes the pixels in place, so borrowed memory is changed as well. Throws RTE::LogicError if
// the pixel memory has been released.
template <typename T>
Image<T>& Image<T>::operator+=(double value)
{
    Private::AddToPixels(PixelsOf(*m_data), size(), value);
    return *this;
}

template <typename T>
Image<T>& Image<T>::operator-=(double value)
{
    // Subtraction is addition of the negated value, so both operators follow the same pixel
    // conversion.
    Private::AddToPixels(PixelsOf(*m_data), size(), -value);
    return *this;
}

template <typename T>
Image<T>& Image<T>::operator*=(double value)
{
    *m_data *= value;
    return *this;
}

template <typename T>
Image<T>& Image<T>::operator/=(double value)
{
    *m_data /= value;
    return *this;
}

// The operators that return an image work on a copy with its own pixels and reuse the compound
// form, so this image and memory it borrows stay unchanged.
template <typename T>
Image<T> Image<T>::operator+(double value) const
{
    Image result(*this);
    result += value;
    return result;
}

template <typename T>
Image<T> Image<T>::operator-(double value) const
{
    Image result(*this);
    result -= value;
    return result;
}

template <typename T>
Image<T> Image<T>::operator*(double value) const
{
    Image result(*this);
    result *= value;
    return result;
}

template <typename T>
Image<T> Image<T>::operator/(double value) const
{
    Image result(*this);
    result /= value;
    return result;
}

template <typename T>
Image<T> Image<T>::operator/(const Image& divisor) const
{
    Image result(*this);
    *result.m_data /= *divisor.m_data;
    // A quotient is valid only where both images are valid: a pixel valid in the dividend but not
    // in the divisor becomes invalid. Asking for the reference creates the divisor's mask if it
    // was not spawned.
    const Mask& divisorMask = divisor.m_maskStrategy->ref();
    result.m_maskStrategy->ref() &= divisorMask;
    return result;
}

// First of two dispatch steps: this one finds the source's pixel type and AssignT finds the
// target's, after which DeepCopyFrom knows both. Six types on each side make 36 pairs.
void Assign(const ImageVariant& source, ImageVariant& target)
{
    visitImage([&target](const auto& typedSource) { AssignT(typedSource, target); }, source);
}

template <typename U>
void AssignT(const Image<U>& source, ImageVariant& target)
{
    visitImage([&source](auto& typedTarget) { typedTarget.DeepCopyFrom(source); }, target);
}

// The std::type_identity_t parameter keeps V from being deduced from the argument, so an Image of
// a concrete type is passed as its base class and needs no instantiation of its own.
template <typename T, typename V>
Image<T> CreateImageCopyOfType(const std::type_identity_t<V>& image, bool copyPixels)
{
    return visitImage([copyPixels](const auto& typed) { return Image<T>(typed, copyPixels, true); }, image);
}

// Reuses the given image when its pixel type already is T, and otherwise returns a converted copy.
// The argument is taken by value, so the original is destroyed at the end of the call in the
// second case.
template <typename T>
typename Image<T>::UPtr CastOrCreateImageCopyOfType(std::unique_ptr<ImageVariant> image)
{
    if (!image)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Image is null"));
    // The type test is what makes the static_cast valid. Ownership goes directly from release into
    // the returned pointer, without a copy of the pixels.
    if (image->GetDataType() == BufferApi::GetDataType<T>())
        return typename Image<T>::UPtr(static_cast<Image<T>*>(image.release()));
    return std::make_unique<Image<T>>(CreateImageCopyOfType<T>(*image, true));
}

namespace Private
{
// Keeps the "RealFrameSize" attribute in step with a changed canvas. Without the attribute, a 100
// × 80 source on a 120 × 60 canvas gets 100 × 60, the part of the canvas that real pixels cover.
// If the canvas is only smaller, nothing is written, since all of it is real data.
void AdjustRealFrameSizeCanvasResize(const Attributes& source, const Math::Size2T<unsigned int>& sourceSize,
                                     Attributes& target, const Math::Size2T<unsigned int>& targetSize)
{
    using Size = Math::Size2T<unsigned int>;
    const Size& s = sourceSize;
    const Size& d = targetSize;
    if (!source.contains("RealFrameSize"))
    {
        // The whole source is real frame data: only a larger canvas needs saying so.
        if (d.width > s.width || d.height > s.height)
            setRealFrameSize(target, Size(std::min(d.width, s.width), std::min(d.height, s.height)));
        return;
    }
    const AttributeValue value = source.attributeValue("RealFrameSize");
    // The type is tested before the list is read and its length before two entries are relied on.
    if (!value.IsList<int>() || value.value<std::vector<int>>().size() < 2)
        return; // no list of two ints: left as copied
    // With a real size of 90 × 80 in a 100 × 80 source, a 120 × 70 canvas gets 90 × 70. A 90 × 80
    // canvas equals the real size, so the copied attribute already fits and is not written again.
    const Size r = GetRealFrameSize(source, s);
    // Written again for an equal size; where the canvas reaches beyond the real data, or
    // the real data beyond the canvas, the part of the canvas that holds real data.
    if (SameSize(s, d) || d.width != r.width || d.height != r.height)
        setRealFrameSize(target, Size(std::min(d.width, r.width), std::min(d.height, r.height)));
}
} // namespace Private

// Crops or extends at the right and bottom; pixel (0, 0) keeps its place and nothing is scaled.
// Scalar fields are not carried over: the result has fresh ones of the new size.
template <typename T>
typename Image<T>::UPtr ResizeImageT(const Image<T>& image, const Math::Size2T<unsigned int>& size)
{
    auto result = std::make_unique<Image<T>>(size, false);
    const unsigned int w0 = image.GetWidth();
    const unsigned int h0 = image.GetHeight();
    // Only a canvas larger in some direction has pixels the copy below does not reach; they become
    // 0 and invalid. Otherwise each pixel and mask entry is overwritten.
    if (w0 < size.width || h0 < size.height)
    {
        *result = T(0);
        result->GetMask().Fill(false);
    }
    const std::uint64_t columns = std::min(size.width, w0);
    const unsigned int rows = std::min(size.height, h0);
    const T* pixels = image.GetRawPointer();
    T* target = result->GetRawPointer();
    bool* targetMask = result->GetMask().GetRawPointer();
    // Null stands for a source mask that was never spawned, which counts as all valid; reading it
    // this way avoids creating the mask.
    const bool* sourceMask = image.IsMaskSpawned() ? image.GetMask().GetRawPointer() : nullptr;
    // With no columns there is nothing to copy, and memcpy is not called with pointers that may be
    // null.
    if (columns != 0)
    {
        for (unsigned int y = 0; y < rows; ++y)
        {
            // Source and target rows have different lengths, so each has its own offset. From
            // width 3 to width 5, row 1 starts at pixel 3 in the source and at 5 in the target,
            // and 3 pixels are copied.
            std::memcpy(target + std::uint64_t(y) * size.width, pixels + std::uint64_t(y) * w0, columns * sizeof(T));
            bool* maskRow = targetMask + std::uint64_t(y) * size.width;
            if (sourceMask != nullptr)
                std::memcpy(maskRow, sourceMask + std::uint64_t(y) * w0, columns);
            else
                std::memset(maskRow, 1, columns);
        }
    }
    result->SetScaleX(image.GetScaleX());
    result->SetScaleY(image.GetScaleY());
    result->SetScaleZ(image.GetScaleZ());
    result->SetScaleI(image.GetScaleI());
    // Must come before the adjustment below, because it replaces the whole attribute list and
    // would discard a "RealFrameSize" written earlier.
    result->SetAttributes(image.GetAttributes());
    adjustRealFrameSizeCanvasResize(image, *result);
    return result;
}

std::unique_ptr<ImageVariant> ResizeImage(const ImageVariant& image, const Math::Size2T<unsigned int>& size)
{
    // The return type is spelled out because each pixel type yields its own pointer type, and the
    // visitor needs a common one.
    return visitImage([&size](const auto& typed) -> std::unique_ptr<ImageVariant> { return ResizeImageT(typed, size); },
                      image);
}

// The template bodies are in this source only, so other sources can link just the types listed
// below. A new pixel type needs a line here.
#define WEX_INSTANTIATE_IMAGE(T)                                                                                       \
    template class Image<T>;                                                                                           \
    template ImageData<T>& CastImageDataTo<T>(ImageDataVariant&);                                                      \
    template void AssignT<T>(const Image<T>&, ImageVariant&);                                                          \
    template Image<T> CreateImageCopyOfType<T, ImageVariant>(const ImageVariant&, bool);                               \
    template Image<T>::UPtr CastOrCreateImageCopyOfType<T>(std::unique_ptr<ImageVariant>);                             \
    template Image<T>::UPtr ResizeImageT<T>(const Image<T>&, const Math::Size2T<unsigned int>&);
WEX_INSTANTIATE_IMAGE(unsigned char)
WEX_INSTANTIATE_IMAGE(unsigned short)
WEX_INSTANTIATE_IMAGE(unsigned int)
WEX_INSTANTIATE_IMAGE(int)
WEX_INSTANTIATE_IMAGE(float)
WEX_INSTANTIATE_IMAGE(double)
#undef WEX_INSTANTIATE_IMAGE
} // namespace DataObjects
