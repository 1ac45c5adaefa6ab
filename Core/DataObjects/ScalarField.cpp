/*
 * Implements a typed two-dimensional field made of pixel storage and a linear scale, each held by
 * a shared pointer, along with conversion between the six element types. Moving a field away
 * leaves its pointers null; the Data and Scale accessors then recreate them or supply an empty
 * image and the identity scale, so a moved-from field can still be used. Copy assignment and
 * SetData write into the existing storage and require equal sizes. The free functions at the end
 * find the element type at run time and pass on to the typed code, and the macros instantiate the
 * templates for each supported type.
 */
#include "Core/DataObjects/ScalarField.h"

#include "Core/Common/Exception.h"

#include <ostream>

namespace DataObjects
{
namespace Private
{
// Built on first use, which makes it available to other static objects whatever their order of
// initialization. Fields without a scale of their own all refer to this one object, so it is
// handed out as const.
const Hn::LinearScale& IdentityScale()
{
    static const Hn::LinearScale scale(1.0, 0.0, QString(), QString());
    return scale;
}
} // namespace Private

namespace
{
// Called from a member initializer, so a null pointer throws before a field comes into being.
template <typename T>
std::shared_ptr<ImageData<T>> CheckedStorage(std::unique_ptr<ImageData<T>>&& data)
{
    if (!data)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Scalar field is null"));
    return std::shared_ptr<ImageData<T>>(std::move(data));
}

// Width and height are compared separately: 640 x 480 and 480 x 640 have the same pixel count but
// do not match.
bool SameSize(const Math::Size2T<unsigned int>& a, const Math::Size2T<unsigned int>& b)
{
    return a.width == b.width && a.height == b.height;
}
} // namespace

std::ostream& operator<<(std::ostream& stream, E_DataType type)
{
    switch (type)
    {
    case DT_BYTE:
        return stream << "DT_BYTE";
    case DT_DOUBLE:
        return stream << "DT_DOUBLE";
    case DT_FLOAT:
        return stream << "DT_FLOAT";
    case DT_INT32:
        return stream << "DT_INT32";
    case DT_UINT32:
        return stream << "DT_UINT32";
    case DT_WORD:
        return stream << "DT_WORD";
    }
    // Reached only for a number outside the listed enumerators; nothing is written then.
    return stream;
}

ScalarFieldVariant::~ScalarFieldVariant() = default;

void ThrowUnsupportedScalarFieldType()
{
    RTE_THROW(RTE::Exception, QStringLiteral("Unsupported scalar field type"));
}

void ThrowBadScalarFieldCast()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("bad scalar field cast"));
}

template <typename T>
ScalarField<T>::ScalarField(const ImageData<T>& data, const Hn::LinearScale& scale)
    : m_data(std::make_shared<ImageData<T>>(data)), m_scale(std::make_shared<Hn::LinearScale>(scale))
{
}

template <typename T>
ScalarField<T>::ScalarField(ImageData<T>&& data, const Hn::LinearScale& scale)
    : m_data(std::make_shared<ImageData<T>>(std::move(data))), m_scale(std::make_shared<Hn::LinearScale>(scale))
{
}

template <typename T>
ScalarField<T>::ScalarField(std::unique_ptr<ImageData<T>>&& data, const Hn::LinearScale& scale)
    : m_data(CheckedStorage(std::move(data))), m_scale(std::make_shared<Hn::LinearScale>(scale))
{
}

template <typename T>
ScalarField<T>::ScalarField(const Size& size, const Hn::LinearScale& scale)
    : m_data(std::make_shared<ImageData<T>>(size)), m_scale(std::make_shared<Hn::LinearScale>(scale))
{
}

template <typename T>
ScalarField<T>::ScalarField(unsigned int width, unsigned int height, const Hn::LinearScale& scale)
    : ScalarField(Size(width, height), scale)
{
}

template <typename T>
ScalarField<T>::ScalarField(unsigned int width, unsigned int height, T* data, bool owner, const Hn::LinearScale& scale)
    : m_data(std::make_shared<ImageData<T>>(data, width, height, owner)),
      m_scale(std::make_shared<Hn::LinearScale>(scale))
{
}

// Makes new storage and a new scale, so the two fields can be changed independently. The scale is
// read through its accessor because the source's pointer is null after a move.
template <typename T>
ScalarField<T>::ScalarField(const ScalarField& other)
    : m_data(std::make_shared<ImageData<T>>(other.GetDataT())),
      m_scale(std::make_shared<Hn::LinearScale>(other.GetScaleI()))
{
}

// Only the pointers change hands, so no pixel is copied and nothing can throw.
template <typename T>
ScalarField<T>::ScalarField(ScalarField&& other) noexcept
    : m_data(std::move(other.m_data)), m_scale(std::move(other.m_scale))
{
}

// Converts the pixels to T and carries the scale over as it is. A constructor template never
// counts as the copy constructor, so copying a field of the same type goes to the one above.
template <typename T>
template <typename U>
ScalarField<T>::ScalarField(const ScalarField<U>& source)
    : m_data(std::make_shared<ImageData<T>>(source.GetDataT(), true)),
      m_scale(std::make_shared<Hn::LinearScale>(source.GetScaleI()))
{
}

template <typename T>
ScalarField<T>::~ScalarField()
{
    // The scale goes first, then the storage.
    m_scale.reset();
    // Drops only this field's share; storage handed out by ShareData lives on until its last
    // holder lets go.
    m_data.reset();
}

template <typename T>
ImageData<T>& ScalarField<T>::Data()
{
    // Null only after a move. The empty storage created here gives callers something to refer to.
    if (!m_data)
        m_data = std::make_shared<ImageData<T>>(0u, 0u);
    return *m_data;
}

template <typename T>
const ImageData<T>& ScalarField<T>::Data() const
{
    // A const field cannot create its missing storage, so it refers to one empty image per element
    // type.
    static const ImageData<T> empty(0u, 0u);
    return m_data ? *m_data : empty;
}

template <typename T>
Hn::LinearScale& ScalarField<T>::Scale()
{
    // The field gets its own copy of the identity scale; changing the shared one would alter every
    // field that falls back to it.
    if (!m_scale)
        m_scale = std::make_shared<Hn::LinearScale>(Private::IdentityScale());
    return *m_scale;
}

template <typename T>
const Hn::LinearScale& ScalarField<T>::GetScaleI() const
{
    return m_scale ? *m_scale : Private::IdentityScale();
}

template <typename T>
ScalarField<T>& ScalarField<T>::operator=(const ScalarField& other)
{
    if (this == &other)
        return *this;
    // Checked before anything is written, so a mismatch leaves the target as it was.
    if (!SameSize(GetSize(), other.GetSize()))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source and destination have different sizes."));
    // The pixels go into the storage object already in use, so holders of a pointer from ShareData
    // see the new values.
    Data().DeepCopyFrom(other.GetDataT());
    Scale().set(other.GetScaleI());
    return *this;
}

template <typename T>
ScalarField<T>& ScalarField<T>::operator=(ScalarField&& other) noexcept
{
    // Sizes are not compared here, unlike in the copy assignment, because storage is taken over
    // rather than filled.
    if (this == &other)
        return *this;
    if (!other.m_data)
        m_data.reset(); // from a field that was moved from: this one acts as 0 × 0 too
    else if (m_data && m_data->HasOwnerShip())
        *m_data = std::move(*other.m_data); // an owning storage only takes pointers over
    else
        m_data = other.m_data;
    m_scale = other.m_scale;
    return *this;
}

template <typename T>
void ScalarField<T>::SetData(const ImageData<T>& data)
{
    // Only pixels are replaced, never the size; the scale stays as it is.
    if (!SameSize(GetSize(), data.GetSize()))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Image data has different size than scalar field."));
    Data().DeepCopyFrom(data);
}

template <typename T>
void ScalarField<T>::SetScaleI(const Hn::LinearScale& scale)
{
    Scale().set(scale);
}

template <typename T>
std::unique_ptr<ScalarFieldVariant> ScalarField<T>::CreateCopy() const
{
    return std::make_unique<ScalarField>(*this);
}

// Hands storage and scale to a new field of the same type. This one is left with null pointers and
// from then on acts as an empty field with the identity scale.
template <typename T>
std::unique_ptr<ScalarFieldVariant> ScalarField<T>::MoveFrom()
{
    std::unique_ptr<ScalarField> moved(new ScalarField());
    moved->m_data = std::move(m_data);
    moved->m_scale = std::move(m_scale);
    return moved;
}

// Casts without converting pixels, then uses the copy assignment, so its size check applies here
// too.
template <typename T>
void ScalarField<T>::DeepCopyFrom(const ScalarFieldVariant& other)
{
    *this = CastScalarFieldTo<T>(other);
}

template <typename T>
void ScalarField<T>::InitializeWithZeros()
{
    // A moved-from field has no pixels to clear, so no storage is created for it. The scale is not
    // reset.
    if (m_data)
        m_data->Fill(T(0));
}

template <typename T>
std::shared_ptr<const ImageDataVariant> ScalarField<T>::ShareData() const
{
    // May be null for a moved-from field, in contrast to the overload below.
    return m_data;
}

template <typename T>
std::shared_ptr<ImageDataVariant> ScalarField<T>::ShareData()
{
    // Called for its side effect: it creates missing storage, so the returned pointer is not null.
    Data();
    return m_data;
}

template <typename T>
void ScalarField<T>::Assign(const ScalarFieldVariant& other)
{
    // The namespace is needed, because the plain name would find this member, which takes one
    // argument.
    DataObjects::Assign(other, *this);
}

template <typename T>
ScalarField<T> CreateScalarFieldCopyOfType(const ScalarFieldVariant& field)
{
    // The copy constructor for the same type, the converting one otherwise.
    return visitScalarField([]<typename U>(const ScalarField<U>& typed) { return ScalarField<T>(typed); }, field);
}

template <typename T>
ScalarField<T> CastOrCreateScalarFieldCopyOfType(ScalarFieldVariant&& field)
{
    // A field of type T gives up its storage to the result. One of another type is only read,
    // since the named parameter binds as an lvalue below, and keeps its pixels.
    if (IsScalarFieldOfType<T>(field))
        return ScalarField<T>(CastScalarFieldTo<T>(std::move(field)));
    return CreateScalarFieldCopyOfType<T>(field);
}

template <typename T>
std::shared_ptr<const ScalarField<T>> CastOrCreateScalarFieldCopyOfType(std::shared_ptr<const ScalarFieldVariant> field)
{
    if (!field)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Scalar field is null"));
    // With a matching type the caller gets the same object back, without a copy; otherwise a new
    // converted field is made and the source stays untouched.
    if (IsScalarFieldOfType<T>(*field))
        return std::static_pointer_cast<const ScalarField<T>>(std::move(field));
    return std::make_shared<const ScalarField<T>>(CreateScalarFieldCopyOfType<T>(*field));
}

void Assign(const ScalarFieldVariant& source, ScalarFieldVariant& target)
{
    // The visit settles the source's element type; AssignT then deals with the target's.
    visitScalarField([&target](const auto& typedSource) { AssignT(typedSource, target); }, source);
}

template <typename T>
void AssignT(const ScalarField<T>& source, ScalarFieldVariant& target)
{
    // The visitor does nothing for a supported type. The call is there to throw for an unsupported
    // target before DeepCopyFrom touches it.
    Private::visitElementType(
        target.GetDataType(), []<typename>() {}, [] { ThrowUnsupportedScalarFieldType(); });
    target.DeepCopyFrom(source);
}

// The converting constructors of the 30 pairs of different types.
#define WEX_INSTANTIATE_CONVERSIONS(T, U1, U2, U3, U4, U5)                                                             \
    template ScalarField<T>::ScalarField(const ScalarField<U1>&);                                                      \
    template ScalarField<T>::ScalarField(const ScalarField<U2>&);                                                      \
    template ScalarField<T>::ScalarField(const ScalarField<U3>&);                                                      \
    template ScalarField<T>::ScalarField(const ScalarField<U4>&);                                                      \
    template ScalarField<T>::ScalarField(const ScalarField<U5>&);
// The template bodies live in this source file, so other files can link only to what is
// instantiated here. A new element type needs a line for this macro, one for the conversions, and
// a place in the conversion list of each existing type.
#define WEX_INSTANTIATE_SCALAR_FIELD(T)                                                                                \
    template class ScalarField<T>;                                                                                     \
    template ScalarField<T> CreateScalarFieldCopyOfType<T>(const ScalarFieldVariant&);                                 \
    template ScalarField<T> CastOrCreateScalarFieldCopyOfType<T>(ScalarFieldVariant &&);                               \
    template std::shared_ptr<const ScalarField<T>> CastOrCreateScalarFieldCopyOfType<T>(                               \
        std::shared_ptr<const ScalarFieldVariant>);                                                                    \
    template void AssignT<T>(const ScalarField<T>&, ScalarFieldVariant&);
// Instantiating the class does not instantiate its constructor template, which is why the
// conversions are listed separately: six types with five sources each.
WEX_INSTANTIATE_SCALAR_FIELD(unsigned char)
WEX_INSTANTIATE_SCALAR_FIELD(unsigned short)
WEX_INSTANTIATE_SCALAR_FIELD(unsigned int)
WEX_INSTANTIATE_SCALAR_FIELD(int)
WEX_INSTANTIATE_SCALAR_FIELD(float)
WEX_INSTANTIATE_SCALAR_FIELD(double)
WEX_INSTANTIATE_CONVERSIONS(unsigned char, unsigned short, unsigned int, int, float, double)
WEX_INSTANTIATE_CONVERSIONS(unsigned short, unsigned char, unsigned int, int, float, double)
WEX_INSTANTIATE_CONVERSIONS(unsigned int, unsigned char, unsigned short, int, float, double)
WEX_INSTANTIATE_CONVERSIONS(int, unsigned char, unsigned short, unsigned int, float, double)
WEX_INSTANTIATE_CONVERSIONS(float, unsigned char, unsigned short, unsigned int, int, double)
WEX_INSTANTIATE_CONVERSIONS(double, unsigned char, unsigned short, unsigned int, int, float)
#undef WEX_INSTANTIATE_SCALAR_FIELD
#undef WEX_INSTANTIATE_CONVERSIONS
} // namespace DataObjects
