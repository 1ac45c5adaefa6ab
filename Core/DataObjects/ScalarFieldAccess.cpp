/*
 * Turns the scalar fields of vector fields, images and volumes into images and image volumes, and
 * works out a field's size in bytes. Values and intensity scale come from the field; mask, X and Y
 * scales and attributes come from the source, whose grid spacing multiplies the axis factors for
 * vector data. The GetScalarFieldAs readers and the Wrap functions share the field's storage
 * object, whereas the Create functions build their result from a copy.
 */
#include "Core/DataObjects/ScalarFieldAccess.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Utils/LinearScale.h"

#include <utility>
#include <vector>

namespace DataObjects
{
namespace
{
void CheckSameSize(const ScalarFieldVariant& field, unsigned int width, unsigned int height)
{
    // Width and height are compared separately, as equal element counts are not enough: a 6 × 4
    // field and a 4 × 6 image both have 24 values, yet their rows do not line up.
    if (field.GetWidth() != width || field.GetHeight() != height)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("size of scalar field and image has to be identical!"));
}

//! Intensity scale from the field; X, Y, Z scales and attributes from the image, unchanged.
void CopyScalesAndAttributesFromImage(const ScalarFieldVariant& field, const ImageVariant& source, ImageVariant& target)
{
    target.SetScaleI(field.GetScaleI());
    target.SetScaleX(source.GetScaleX());
    target.SetScaleY(source.GetScaleY());
    target.SetScaleZ(source.GetScaleZ());
    target.SetAttributes(source.GetAttributes());
}

//! Multiplies the scale's factor by a grid spacing, converted exactly to double.
void MultiplyFactor(Hn::LinearScale& scale, unsigned int grid)
{
    // Works in place and leaves the offset alone: a factor of 0.5 and a grid of 16 give 8.0. A
    // second call would multiply again, so callers set the scale afresh first.
    scale.setFactor(static_cast<double>(grid) * scale.getFactor());
}

//! The image of plane z of a volume: the field's storage shared, the mask given.
template <typename T>
typename Image<T>::SPtr MakePlaneImage(const ScalarField<T>& field, std::shared_ptr<Mask> mask)
{
    // Only the pointer is copied, so writing to the image changes the field, const or not. A field
    // that was moved from would give an empty pointer here, not the 0 × 0 storage that GetDataT
    // supplies.
    return std::make_shared<Image<T>>(field.GetSharedDataT(), std::move(mask));
}

//! The volume reader's loop over the planes of either volume kind. `planeOf(z)` gives the
//! plane (an image or a vector field), `maskOf(plane)` the plane's new mask.
template <typename T, typename Volume, typename PlaneOf, typename MaskOf>
ImageVolume<T> ReadVolume(const Volume& volume, const QString& name, PlaneOf planeOf, MaskOf maskOf)
{
    const unsigned int depth = volume.GetDepth();
    typename ImageVolume<T>::PlaneList planes;
    planes.reserve(depth);
    // Each plane overwrites this, so the volume ends up with the last plane's intensity scale;
    // with 3 planes that is plane 2's. Without planes it stays default-constructed.
    Hn::LinearScale intensity;
    for (unsigned int z = 0; z < depth; ++z)
    {
        const auto& plane = planeOf(z);
        const auto field = plane.GetScalarFields().template GetT<T>(name);
        intensity = field->GetScaleI();
        planes.push_back(MakePlaneImage<T>(*field, std::make_shared<Mask>(maskOf(plane))));
    }
    ImageVolume<T> result(planes);
    // Neither overload touches the intensity scale, hence the separate call after it.
    CopyScalesAndAttributes(volume, result);
    result.SetScaleI(intensity);
    return result;
}

//! Plane 0's field `name` decides the element type, tested in the order float, unsigned
//! short, double, unsigned int, int, unsigned char; the typed volume is then copied.
template <typename Volume, typename Plane0>
std::unique_ptr<ImageVolumeVariant> CreateVolumeCopy(const Volume& volume, const QString& name, const Plane0& plane0)
{
    const auto field = plane0.GetScalarFields().Get(name);
    std::unique_ptr<ImageVolumeVariant> result;
    auto tryType = [&]<typename T>() {
        // Once a type has matched, result is set and the remaining calls return at once. Only
        // plane 0 is tested; ReadVolume then asks every plane for a field of this same type T.
        if (result || !IsScalarFieldOfType<T>(*field))
            return;
        // This volume still shares its elements with the source planes, so it serves only as the
        // model for the copy that is returned.
        const ImageVolume<T> shared = GetScalarFieldAsImageVolumeT<T>(volume, name);
        result = std::make_unique<ImageVolume<T>>(shared);
    };
    tryType.template operator()<float>();
    tryType.template operator()<unsigned short>();
    tryType.template operator()<double>();
    tryType.template operator()<unsigned int>();
    tryType.template operator()<int>();
    tryType.template operator()<unsigned char>();
    if (!result)
        RTE_THROW(RTE::Exception, QStringLiteral("Scalar field type is not supported."));
    return result;
}
} // namespace

// One mask byte per vector: the enabled byte where the vector's mask byte is exactly 1, otherwise
// 0. Mask 1 with enabled 1 gives 1, mask 1 with enabled 0 gives 0, and mask 2 with enabled 1 gives
// 0. Later changes to the vector field's flags do not reach the result.
Mask CreateMaskForScalarField(const VectorField& source)
{
    Mask mask(source.GetSize());
    // Bytes, not bools: a mask byte other than 0 and 1 counts as invalid, and the enabled
    // flag is carried over as stored.
    const auto* valid = reinterpret_cast<const unsigned char*>(source.GetMask().GetRawPointer());
    const auto* enabled = reinterpret_cast<const unsigned char*>(source.GetEnabledRawPointer());
    auto* target = reinterpret_cast<unsigned char*>(mask.GetRawPointer());
    const std::uint64_t count = source.GetRawSize();
    for (std::uint64_t i = 0; i < count; ++i)
        target[i] = valid[i] == 1 ? enabled[i] : 0;
    return mask;
}

Mask CreateMaskForScalarField(const ImageVariant& image)
{
    return Mask(image.GetMask());
}

// The result has one pixel per vector, and neighbouring vectors lie a whole grid step apart, so
// the step goes into the axis factors. With a factor of 0.5 and a grid of 16, pixel 3 lies at 3 ×
// 8.0 = 24 plus the offset.
template <>
void CopyScalesAndAttributes<VectorField>(const ScalarFieldVariant& field, const VectorField& source,
                                          ImageVariant& target)
{
    target.SetScaleI(field.GetScaleI());
    // Set first, multiply second: the multiplication edits the target's scale through the returned
    // reference, and a later SetScaleX would overwrite the product.
    target.SetScaleX(source.GetScaleX());
    MultiplyFactor(target.GetScaleX(), source.GetGridX());
    target.SetScaleY(source.GetScaleY());
    MultiplyFactor(target.GetScaleY(), source.GetGridY());
    // A 2-D vector field has no Z spacing of its own: it is taken to equal the X spacing.
    target.SetScaleZ(source.GetScaleZ());
    MultiplyFactor(target.GetScaleZ(), source.GetGridX());
    target.SetAttributes(source.GetAttributes());
}

// Shares the field's storage but builds a new mask: edits to pixels show up in the vector field,
// edits to the mask do not. The shared pointer keeps the storage object alive, but not elements
// that the storage merely borrows.
template <typename T>
Image<T> GetScalarFieldAsImageT(const VectorField& source, const QString& name)
{
    const auto field = source.GetScalarFields().GetT<T>(name);
    Image<T> image(field->GetSharedDataT(), std::make_shared<Mask>(CreateMaskForScalarField(source)));
    CopyScalesAndAttributes<VectorField>(*field, source, image);
    return image;
}

// T need not match the image's pixel type: a float field can be read from an unsigned char image.
// Writing to the result's elements or mask changes the source too.
template <typename T, typename ImageType>
requires Private::IsTypedImage<ImageType>::value Image<T> GetScalarFieldAsImageT(const ImageType& image,
                                                                                 const QString& name)
{
    const auto field = image.GetScalarFields().template GetT<T>(name);
    // The mask object itself is shared with the source image; it is handed out const only
    // because the image is, as the field's storage is.
    auto mask = std::const_pointer_cast<Mask>(image.GetMaskSPtr());
    Image<T> result(field->GetSharedDataT(), std::move(mask));
    CopyScalesAndAttributesFromImage(*field, image, result);
    return result;
}

template <typename T>
Image<T> GetScalarFieldAsImage(const ImageVariant& image, const QString& name)
{
    return visitImage(
        [&]<typename U>(const Image<U>& typed) { return GetScalarFieldAsImageT<T, Image<U>>(typed, name); }, image);
}

// The field is passed in separately from the image, so its size is checked before anything is
// built. Storage and mask are both shared, and the const result keeps callers from writing through
// it into either.
template <typename T>
std::unique_ptr<const ImageVariant> WrapImageVariantFromScalarFieldT(const ScalarField<T>& field,
                                                                     const ImageVariant& image)
{
    CheckSameSize(field, image.GetWidth(), image.GetHeight());
    auto result =
        std::make_unique<Image<T>>(field.GetSharedDataT(), std::const_pointer_cast<Mask>(image.GetMaskSPtr()));
    CopyScalesAndAttributesFromImage(field, image, *result);
    return result;
}

std::unique_ptr<const ImageVariant> WrapImageVariantFromScalarField(const ScalarFieldVariant& field,
                                                                    const ImageVariant& image)
{
    return visitScalarField(
        [&]<typename T>(const ScalarField<T>& typed) { return WrapImageVariantFromScalarFieldT<T>(typed, image); },
        field);
}

// Copy-constructs an ImageData for the image, so result and field share no storage object. A field
// that was moved from counts as 0 × 0 and passes only against a source of that size.
template <typename T>
std::unique_ptr<ImageVariant> CreateImageVariantFromScalarFieldT(const ScalarField<T>& field, const VectorField& source)
{
    CheckSameSize(field, source.GetWidth(), source.GetHeight());
    auto result = std::make_unique<Image<T>>(ImageData<T>(field.GetDataT()), CreateMaskForScalarField(source));
    CopyScalesAndAttributes<VectorField>(field, source, *result);
    return result;
}

template <typename T>
std::unique_ptr<ImageVariant> CreateImageVariantFromScalarFieldT(const ScalarField<T>& field,
                                                                 const ImageVariant& source)
{
    CheckSameSize(field, source.GetWidth(), source.GetHeight());
    auto result = std::make_unique<Image<T>>(ImageData<T>(field.GetDataT()), CreateMaskForScalarField(source));
    CopyScalesAndAttributesFromImage(field, source, *result);
    return result;
}

std::unique_ptr<ImageVariant> CreateImageVariantFromScalarField(const ScalarFieldVariant& field,
                                                                const VectorField& source)
{
    return visitScalarField(
        [&]<typename T>(const ScalarField<T>& typed) { return CreateImageVariantFromScalarFieldT<T>(typed, source); },
        field);
}

std::unique_ptr<ImageVariant> CreateImageVariantFromScalarField(const ScalarFieldVariant& field,
                                                                const ImageVariant& source)
{
    return visitScalarField(
        [&]<typename T>(const ScalarField<T>& typed) { return CreateImageVariantFromScalarFieldT<T>(typed, source); },
        field);
}

// Counts the element bytes only, not the objects around them: a float field of 100 × 50 gives 100
// × 50 × 4 = 20000, and a 0 × 0 field gives 0.
template <typename T>
unsigned long GetSizeOfScalarFieldT(const ScalarField<T>& field)
{
    return std::uint64_t(field.GetWidth()) * field.GetHeight() * sizeof(T);
}

std::uint64_t GetSizeOfScalarField(const ScalarFieldVariant& field)
{
    return visitScalarField(
        []<typename T>(const ScalarField<T>& typed) -> std::uint64_t { return GetSizeOfScalarFieldT<T>(typed); },
        field);
}

template <typename T>
ImageVolume<T> GetScalarFieldAsImageVolumeT(const ImageVolumeVariant& volume, const QString& name)
{
    // The written return type keeps planeOf returning a reference; a lambda without it would
    // return the plane by value.
    return ReadVolume<T>(
        volume, name, [&](unsigned int z) -> const ImageVariant& { return volume.getPlane(z); },
        [](const ImageVariant& plane) { return CreateMaskForScalarField(plane); });
}

template <typename T>
ImageVolume<T> GetScalarFieldAsImageVolumeT(const VectorVolume& volume, const QString& name)
{
    return ReadVolume<T>(
        volume, name, [&](unsigned int z) -> const VectorField& { return volume.getPlane(z); },
        [](const VectorField& plane) { return CreateMaskForScalarField(plane); });
}

// The field in plane 0 fixes the element type of the result and is read before any other plane, so
// the volume needs at least one plane.
std::unique_ptr<ImageVolumeVariant> CreateImageVolumeFromScalarField(const ImageVolumeVariant& volume,
                                                                     const QString& name)
{
    return CreateVolumeCopy(volume, name, volume.getPlane(0));
}

std::unique_ptr<ImageVolumeVariant> CreateImageVolumeFromScalarField(const VectorVolume& volume, const QString& name)
{
    return CreateVolumeCopy(volume, name, volume.getPlane(0));
}

// Leaves the target's intensity scale as it was; ReadVolume sets that from the field.
void CopyScalesAndAttributes(const ImageVolumeVariant& source, ImageVolumeVariant& target)
{
    target.SetScaleX(source.GetScaleX());
    target.SetScaleY(source.GetScaleY());
    target.SetScaleZ(source.GetScaleZ());
    target.SetAttributes(source.GetAttributes());
}

// A volume has a Z grid of its own, whereas the 2-D specialisation reuses the X grid for Z. Grids
// of 16, 16 and 4 turn factors of 0.5 into 8, 8 and 2.
void CopyScalesAndAttributes(const VectorVolume& source, ImageVolumeVariant& target)
{
    target.SetScaleX(source.GetScaleX());
    target.SetScaleY(source.GetScaleY());
    target.SetScaleZ(source.GetScaleZ());
    MultiplyFactor(target.GetScaleX(), source.GetGridX());
    MultiplyFactor(target.GetScaleY(), source.GetGridY());
    MultiplyFactor(target.GetScaleZ(), source.GetGridZ());
    target.SetAttributes(source.GetAttributes());
}

// One reader for each pair of field type T and pixel type U, 36 in all. The template bodies live
// in this source file, so other source files can link only to the pairs instantiated here.
#define WEX_INSTANTIATE_SCALAR_FIELD_IMAGE_READER(T, U)                                                                \
    template Image<T> GetScalarFieldAsImageT<T, Image<U>>(const Image<U>&, const QString&);
#define WEX_INSTANTIATE_SCALAR_FIELD_ACCESS(T)                                                                         \
    template Image<T> GetScalarFieldAsImageT<T>(const VectorField&, const QString&);                                   \
    WEX_INSTANTIATE_SCALAR_FIELD_IMAGE_READER(T, unsigned char)                                                        \
    WEX_INSTANTIATE_SCALAR_FIELD_IMAGE_READER(T, unsigned short)                                                       \
    WEX_INSTANTIATE_SCALAR_FIELD_IMAGE_READER(T, unsigned int)                                                         \
    WEX_INSTANTIATE_SCALAR_FIELD_IMAGE_READER(T, int)                                                                  \
    WEX_INSTANTIATE_SCALAR_FIELD_IMAGE_READER(T, float)                                                                \
    WEX_INSTANTIATE_SCALAR_FIELD_IMAGE_READER(T, double)                                                               \
    template Image<T> GetScalarFieldAsImage<T>(const ImageVariant&, const QString&);                                   \
    template std::unique_ptr<const ImageVariant> WrapImageVariantFromScalarFieldT<T>(const ScalarField<T>&,            \
                                                                                     const ImageVariant&);             \
    template std::unique_ptr<ImageVariant> CreateImageVariantFromScalarFieldT<T>(const ScalarField<T>&,                \
                                                                                 const VectorField&);                  \
    template std::unique_ptr<ImageVariant> CreateImageVariantFromScalarFieldT<T>(const ScalarField<T>&,                \
                                                                                 const ImageVariant&);                 \
    template unsigned long GetSizeOfScalarFieldT<T>(const ScalarField<T>&);                                            \
    template ImageVolume<T> GetScalarFieldAsImageVolumeT<T>(const ImageVolumeVariant&, const QString&);                \
    template ImageVolume<T> GetScalarFieldAsImageVolumeT<T>(const VectorVolume&, const QString&);
// This list must follow the template definitions above, because an explicit instantiation needs
// the body. A further element type also needs an entry in the RGB list below and in the type tests
// of CreateVolumeCopy.
WEX_INSTANTIATE_SCALAR_FIELD_ACCESS(unsigned char)
WEX_INSTANTIATE_SCALAR_FIELD_ACCESS(unsigned short)
WEX_INSTANTIATE_SCALAR_FIELD_ACCESS(unsigned int)
WEX_INSTANTIATE_SCALAR_FIELD_ACCESS(int)
WEX_INSTANTIATE_SCALAR_FIELD_ACCESS(float)
WEX_INSTANTIATE_SCALAR_FIELD_ACCESS(double)
#undef WEX_INSTANTIATE_SCALAR_FIELD_ACCESS
#undef WEX_INSTANTIATE_SCALAR_FIELD_IMAGE_READER

// Creators from RGB images.

template <typename T>
std::unique_ptr<ImageVariant> CreateImageVariantFromScalarFieldT(const ScalarField<T>& field, const RGBImage& source)
{
    CheckSameSize(field, source.GetWidth(), source.GetHeight());
    auto result = std::make_unique<Image<T>>(ImageData<T>(field.GetDataT()), Mask(source.GetMask()));
    result->SetScaleI(field.GetScaleI());
    result->SetScaleX(source.GetScaleX());
    result->SetScaleY(source.GetScaleY());
    // Z gets factor 1 and offset 0, so a position equals its index; unlike X and Y, nothing is
    // taken from the RGB image.
    result->SetScaleZ(Hn::LinearScale(1.0, 0.0, QString(), QString()));
    result->SetAttributes(source.GetAttributes());
    return result;
}

std::unique_ptr<ImageVariant> CreateImageVariantFromScalarField(const ScalarFieldVariant& field, const RGBImage& source)
{
    return visitScalarField(
        [&]<typename T>(const ScalarField<T>& typed) { return CreateImageVariantFromScalarFieldT<T>(typed, source); },
        field);
}

// A separate macro, since the RGB creator is defined only after the first list has been expanded
// and could not be instantiated there.
#define WEX_INSTANTIATE_RGB_SCALAR_FIELD_CREATOR(T)                                                                    \
    template std::unique_ptr<ImageVariant> CreateImageVariantFromScalarFieldT<T>(const ScalarField<T>&,                \
                                                                                 const RGBImage&);
WEX_INSTANTIATE_RGB_SCALAR_FIELD_CREATOR(unsigned char)
WEX_INSTANTIATE_RGB_SCALAR_FIELD_CREATOR(unsigned short)
WEX_INSTANTIATE_RGB_SCALAR_FIELD_CREATOR(unsigned int)
WEX_INSTANTIATE_RGB_SCALAR_FIELD_CREATOR(int)
WEX_INSTANTIATE_RGB_SCALAR_FIELD_CREATOR(float)
WEX_INSTANTIATE_RGB_SCALAR_FIELD_CREATOR(double)
#undef WEX_INSTANTIATE_RGB_SCALAR_FIELD_CREATOR
} // namespace DataObjects
