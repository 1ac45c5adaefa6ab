#pragma once

// Scalar fields: one value per grid point of an image or vector field, with an intensity
// scale that gives the values their meaning. Six element types, as pixel storage has.
// A field co-owns its storage and its scale through shared pointers: copies are deep,
// moves and the sharing accessors hand the same objects on.

#include "Core/Buffer/DataType.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/ImageData.h"

#include "Utils/LinearScale.h"

#include <iosfwd>
#include <memory>
#include <type_traits>
#include <utility>

namespace DataObjects
{
//! The element types of scalar fields by their codes; the stream operator writes the names.
enum E_DataType : int
{
    DT_BYTE = 1,
    DT_DOUBLE = 3,
    DT_FLOAT = 4,
    DT_INT32 = 5,
    DT_UINT32 = 6,
    DT_WORD = 7,
};

//! "DT_BYTE", "DT_DOUBLE", "DT_FLOAT", "DT_INT32", "DT_UINT32", "DT_WORD"; nothing for
//! other values.
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, E_DataType type);

//! A scalar field of an element type known only at run time.
class WEXBASE_EXPORT ScalarFieldVariant
{
public:
    virtual ~ScalarFieldVariant();
    virtual const Math::Size2T<unsigned int>& GetSize() const = 0;
    virtual unsigned int GetWidth() const = 0;
    virtual unsigned int GetHeight() const = 0;
    virtual const Hn::LinearScale& GetScaleI() const = 0;
    //! Gives the scale object new values (its change callback runs).
    virtual void SetScaleI(const Hn::LinearScale& scale) = 0;
    //! An independent deep copy.
    virtual std::unique_ptr<ScalarFieldVariant> CreateCopy() const = 0;
    //! A new field that takes this one's storage and scale objects over.
    virtual std::unique_ptr<ScalarFieldVariant> MoveFrom() = 0;
    //! Values and scale of a field of the same element type and size.
    virtual void DeepCopyFrom(const ScalarFieldVariant& other) = 0;
    virtual void InitializeWithZeros() = 0;
    virtual const ImageDataVariant& GetData() const = 0;
    virtual ImageDataVariant& GetData() = 0;
    virtual std::shared_ptr<const ImageDataVariant> ShareData() const = 0;
    virtual std::shared_ptr<ImageDataVariant> ShareData() = 0;
    virtual BufferApi::E_DataType GetDataType() const = 0;
    virtual bool HasSameType(const ScalarFieldVariant& other) const = 0;
    //! Copies another field through the free Assign (same element type and size).
    virtual void Assign(const ScalarFieldVariant& other) = 0;
};

template <typename T>
class WEXBASE_EXPORT ScalarField : public ScalarFieldVariant
{
public:
    using SPtr = std::shared_ptr<ScalarField<T>>;
    using ConstSPtr = std::shared_ptr<const ScalarField<T>>;
    using Size = Math::Size2T<unsigned int>;

    // Every constructor copies the scale into a new scale object of the field (without the
    // given scale's change callback).

    //! A deep copy of the storage, owning its memory.
    ScalarField(const ImageData<T>& data, const Hn::LinearScale& scale);
    //! Takes the storage's memory over; the given storage is left 0 × 0.
    ScalarField(ImageData<T>&& data, const Hn::LinearScale& scale);
    //! Takes the storage object itself over; an empty pointer throws
    //! RTE::VerificationFailed "Scalar field is null".
    ScalarField(std::unique_ptr<ImageData<T>>&& data, const Hn::LinearScale& scale);
    //! Owned elements, not initialised.
    ScalarField(const Size& size, const Hn::LinearScale& scale);
    ScalarField(unsigned int width, unsigned int height, const Hn::LinearScale& scale);
    //! Over the caller's width × height elements, freed with delete[] when `owner` is set.
    ScalarField(unsigned int width, unsigned int height, T* data, bool owner, const Hn::LinearScale& scale);
    //! Deep copy: new elements and a new scale object with the source's values.
    ScalarField(const ScalarField& other);
    //! Takes storage and scale over; the source acts as a 0 × 0 field afterwards.
    ScalarField(ScalarField&& other) noexcept;
    //! A new field of the source's size and scale values, every element converted.
    template <typename U>
    explicit ScalarField(const ScalarField<U>& source);
    ~ScalarField() override;

    //! Values into the existing storage, then the scale's values (its callback runs).
    //! Throws RTE::VerificationFailed "Source and destination have different sizes.".
    ScalarField& operator=(const ScalarField& other);
    //! An owning storage takes the source's memory over (the storage object stays the
    //! same); a borrowing one is let go for a share of the source's. The scale object is
    //! shared with the source afterwards.
    ScalarField& operator=(ScalarField&& other) noexcept;

    std::uint64_t size() const { return Data().GetRawSize(); }
    bool empty() const { return size() == 0; }
    T& operator[](std::uint64_t index) { return (*m_data)[index]; }
    const T& operator[](std::uint64_t index) const { return (*m_data)[index]; }
    T* begin() { return m_data ? m_data->begin() : nullptr; }
    T* end() { return m_data ? m_data->end() : nullptr; }
    const T* begin() const { return m_data ? std::as_const(*m_data).begin() : nullptr; }
    const T* end() const { return m_data ? std::as_const(*m_data).end() : nullptr; }
    T GetPixel(unsigned int x, unsigned int y) const { return Data().GetPixel(x, y); }
    void SetPixel(unsigned int x, unsigned int y, T value) { Data().SetPixel(x, y, value); }

    ImageData<T>& GetDataT() { return Data(); }
    const ImageData<T>& GetDataT() const { return Data(); }
    std::shared_ptr<ImageData<T>> GetSharedDataT() const { return m_data; }
    //! Copies the elements into the existing storage; throws RTE::VerificationFailed "Image
    //! data has different size than scalar field." unless the sizes are equal.
    void SetData(const ImageData<T>& data);

    const Size& GetSize() const override { return Data().GetSize(); }
    unsigned int GetWidth() const override { return Data().GetWidth(); }
    unsigned int GetHeight() const override { return Data().GetHeight(); }
    const Hn::LinearScale& GetScaleI() const override;
    void SetScaleI(const Hn::LinearScale& scale) override;
    std::unique_ptr<ScalarFieldVariant> CreateCopy() const override;
    std::unique_ptr<ScalarFieldVariant> MoveFrom() override;
    void DeepCopyFrom(const ScalarFieldVariant& other) override;
    void InitializeWithZeros() override;
    const ImageDataVariant& GetData() const override { return Data(); }
    ImageDataVariant& GetData() override { return Data(); }
    std::shared_ptr<const ImageDataVariant> ShareData() const override;
    std::shared_ptr<ImageDataVariant> ShareData() override;
    BufferApi::E_DataType GetDataType() const override { return BufferApi::GetDataType<T>(); }
    bool HasSameType(const ScalarFieldVariant& other) const override { return GetDataType() == other.GetDataType(); }
    void Assign(const ScalarFieldVariant& other) override;

protected:
    //! For the frame views, which fill both members themselves.
    ScalarField() = default;

    // Null only after the field was moved from; it then acts as a 0 × 0 field.
    std::shared_ptr<ImageData<T>> m_data;
    std::shared_ptr<Hn::LinearScale> m_scale;

private:
    //! The storage; a field that was moved from gets an empty one of its own.
    ImageData<T>& Data();
    const ImageData<T>& Data() const;
    Hn::LinearScale& Scale();
};

//! Throws RTE::Exception "Unsupported scalar field type".
[[noreturn]] WEXBASE_EXPORT void ThrowUnsupportedScalarFieldType();
//! Throws RTE::VerificationFailed "bad scalar field cast".
[[noreturn]] WEXBASE_EXPORT void ThrowBadScalarFieldCast();

template <typename T>
bool IsScalarFieldOfType(const ScalarFieldVariant& field)
{
    return field.GetDataType() == BufferApi::GetDataType<T>();
}

//! The field as ScalarField<T>; another element type throws RTE::VerificationFailed "bad
//! scalar field cast".
template <typename T>
ScalarField<T>& CastScalarFieldTo(ScalarFieldVariant& field)
{
    if (!IsScalarFieldOfType<T>(field))
        ThrowBadScalarFieldCast();
    return static_cast<ScalarField<T>&>(field);
}
template <typename T>
const ScalarField<T>& CastScalarFieldTo(const ScalarFieldVariant& field)
{
    if (!IsScalarFieldOfType<T>(field))
        ThrowBadScalarFieldCast();
    return static_cast<const ScalarField<T>&>(field);
}
template <typename T>
ScalarField<T>&& CastScalarFieldTo(ScalarFieldVariant&& field)
{
    return std::move(CastScalarFieldTo<T>(field));
}
//! The same object shared, or an empty pointer for another element type or an empty
//! argument. Never throws.
template <typename T>
typename ScalarField<T>::SPtr CastScalarFieldTo(std::shared_ptr<ScalarFieldVariant> field)
{
    if (!field || !IsScalarFieldOfType<T>(*field))
        return nullptr;
    return std::static_pointer_cast<ScalarField<T>>(std::move(field));
}
template <typename T>
typename ScalarField<T>::ConstSPtr CastScalarFieldTo(std::shared_ptr<const ScalarFieldVariant> field)
{
    if (!field || !IsScalarFieldOfType<T>(*field))
        return nullptr;
    return std::static_pointer_cast<const ScalarField<T>>(std::move(field));
}

namespace Private
{
//! Factor 1, offset 0, no unit and no description: the scale of new fields.
WEXBASE_EXPORT const Hn::LinearScale& IdentityScale();
} // namespace Private

//! Calls `visitor` with the field seen as the ScalarField<T> of its element type, keeping
//! the constness and value category it was passed with, followed by the further
//! arguments. A code that is no element type throws RTE::Exception "Unsupported scalar
//! field type" first.
template <typename Visitor, typename Field, typename... Args>
requires std::is_base_of_v<ScalarFieldVariant, std::remove_cvref_t<Field>>
decltype(auto) visitScalarField(Visitor&& visitor, Field&& field, Args&&... args)
{
    using Unreferenced = std::remove_reference_t<Field>;
    using Base = std::conditional_t<std::is_const_v<Unreferenced>, const ScalarFieldVariant, ScalarFieldVariant>;
    Base& base = field;
    return Private::visitElementType(
        base.GetDataType(),
        [&]<typename T>() -> decltype(auto) {
            using Typed = std::conditional_t<std::is_const_v<Unreferenced>, const ScalarField<T>, ScalarField<T>>;
            if constexpr (std::is_lvalue_reference_v<Field>)
                return visitor(static_cast<Typed&>(base), std::forward<Args>(args)...);
            else
                return visitor(static_cast<Typed&&>(base), std::forward<Args>(args)...);
        },
        [] { ThrowUnsupportedScalarFieldType(); });
}

// Conversion between element types. The scale is copied, never adjusted.

//! A new field of element type T: a copy for the same type, a converted field otherwise.
template <typename T>
WEXBASE_EXPORT ScalarField<T> CreateScalarFieldCopyOfType(const ScalarFieldVariant& field);
//! A field of type T is moved (no element copied, the source left 0 × 0); another type is
//! converted and the source left as it was.
template <typename T>
WEXBASE_EXPORT ScalarField<T> CastOrCreateScalarFieldCopyOfType(ScalarFieldVariant&& field);
//! The same object shared when the type matches, else a new converted field. An empty
//! pointer throws RTE::VerificationFailed "Scalar field is null".
template <typename T>
WEXBASE_EXPORT std::shared_ptr<const ScalarField<T>> CastOrCreateScalarFieldCopyOfType(
    std::shared_ptr<const ScalarFieldVariant> field);

//! Copies the source's values and scale into the target; both must have the same element
//! type ("bad scalar field cast") and size. Nothing is converted.
WEXBASE_EXPORT void Assign(const ScalarFieldVariant& source, ScalarFieldVariant& target);
template <typename T>
WEXBASE_EXPORT void AssignT(const ScalarField<T>& source, ScalarFieldVariant& target);

#define WEX_DECLARE_SCALAR_FIELD(T)                                                                                    \
    extern template class ScalarField<T>;                                                                              \
    extern template ScalarField<T> CreateScalarFieldCopyOfType<T>(const ScalarFieldVariant&);                          \
    extern template ScalarField<T> CastOrCreateScalarFieldCopyOfType<T>(ScalarFieldVariant &&);                        \
    extern template std::shared_ptr<const ScalarField<T>> CastOrCreateScalarFieldCopyOfType<T>(                        \
        std::shared_ptr<const ScalarFieldVariant>);                                                                    \
    extern template void AssignT<T>(const ScalarField<T>&, ScalarFieldVariant&);
WEX_DECLARE_SCALAR_FIELD(unsigned char)
WEX_DECLARE_SCALAR_FIELD(unsigned short)
WEX_DECLARE_SCALAR_FIELD(unsigned int)
WEX_DECLARE_SCALAR_FIELD(int)
WEX_DECLARE_SCALAR_FIELD(float)
WEX_DECLARE_SCALAR_FIELD(double)
#undef WEX_DECLARE_SCALAR_FIELD
} // namespace DataObjects
