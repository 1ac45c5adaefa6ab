#pragma once

// Scalar fields read as images and image volumes. Images, vector fields and the planes of
// volumes carry named scalar fields; the functions here present one of them as an
// Image<T> or ImageVolume<T> so that every image tool can work on it.
//
// Two kinds of result:
// - readers (GetScalarFieldAsImageT, GetScalarFieldAsImage, WrapImageVariantFromScalarField,
//   GetScalarFieldAsImageVolumeT) share the field's image-data object: no element is
//   copied, a pixel written through the result changes the field and the reverse, and the
//   result keeps its share when the field is later removed from its collection. The image
//   readers also share the source image's own mask object;
// - creators (CreateImageVariantFromScalarField, CreateImageVolumeFromScalarField) copy the
//   elements and the mask and share nothing with their sources.
//
// No element value is ever converted: a typed function accepts only a field of its own
// element type T, an untyped one builds a result of exactly the field's element type.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/Mask.h"
#include "Core/DataObjects/ScalarField.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <type_traits>

namespace DataObjects
{
class VectorField;
class VectorVolume;

namespace Private
{
template <typename I>
struct IsTypedImage : std::false_type
{
};
template <typename U>
struct IsTypedImage<Image<U>> : std::true_type
{
};
} // namespace Private

// Masks and scales.

//! A new owned mask of the vector field's grid size: at each grid point the point's enabled
//! flag byte as stored where the vector field's mask element equals 1, 0 elsewhere (also
//! for mask bytes other than 0 and 1).
WEXBASE_EXPORT Mask CreateMaskForScalarField(const VectorField& source);
//! A new owned copy of the image's mask (a lazy mask is created by this access).
WEXBASE_EXPORT Mask CreateMaskForScalarField(const ImageVariant& image);

//! Sets the target's intensity scale from the field, and its X, Y and Z scales and
//! attributes from the source. Exists for VectorField only: there the X factor is
//! multiplied by the grid spacing in X, the Y factor by the spacing in Y and the Z factor
//! by the spacing in X (a 2-D vector field takes its Z spacing to equal its X spacing).
template <typename Source>
void CopyScalesAndAttributes(const ScalarFieldVariant& field, const Source& source, ImageVariant& target);
template <>
WEXBASE_EXPORT void CopyScalesAndAttributes<VectorField>(const ScalarFieldVariant& field, const VectorField& source,
                                                         ImageVariant& target);

// Readers that share the field's storage. A missing name throws RTE::VerificationFailed
// "Scalar field '<name>' is not existing.", a field of another element type than T
// "Scalar field '<name>' is not of given type".

//! The scalar field `name` of the vector field as an image: a new mask by the vector-field
//! rule, the vector field's scales (factors times grid spacings) and attributes, the
//! field's intensity scale.
template <typename T>
WEXBASE_EXPORT Image<T> GetScalarFieldAsImageT(const VectorField& source, const QString& name);
//! The scalar field `name` (element type T) of an image of any pixel type (ImageType is
//! Image<U>; the image's pixels are never read): the image's own mask object, its scales
//! and attributes, the field's intensity scale.
template <typename T, typename ImageType>
requires Private::IsTypedImage<ImageType>::value WEXBASE_EXPORT Image<T> GetScalarFieldAsImageT(const ImageType& image,
                                                                                                const QString& name);
//! GetScalarFieldAsImageT<T, Image<U>> for the image's pixel type U; a type code that is
//! no pixel type throws RTE::Exception "Unsupported image type".
template <typename T>
WEXBASE_EXPORT Image<T> GetScalarFieldAsImage(const ImageVariant& image, const QString& name);

//! A read-only image over the field's storage with the image's mask object, scales and
//! attributes and the field's intensity scale. A field of another width or height than the
//! image throws RTE::VerificationFailed "size of scalar field and image has to be
//! identical!".
template <typename T>
WEXBASE_EXPORT std::unique_ptr<const ImageVariant> WrapImageVariantFromScalarFieldT(const ScalarField<T>& field,
                                                                                    const ImageVariant& image);
//! The typed wrap of the field's element type; a code that is no element type throws
//! RTE::Exception "Unsupported scalar field type" before the sizes are compared.
WEXBASE_EXPORT std::unique_ptr<const ImageVariant> WrapImageVariantFromScalarField(const ScalarFieldVariant& field,
                                                                                   const ImageVariant& image);

// Creators that copy: a new Image<T> owning a copy of the field's elements and a new mask,
// with the scales and attributes taken from the source as the readers take them. The
// field must have the source's size, else RTE::VerificationFailed "size of scalar field and
// image has to be identical!" is thrown before anything is made. The untyped forms throw
// RTE::Exception "Unsupported scalar field type" for a code that is no element type.

template <typename T>
WEXBASE_EXPORT std::unique_ptr<ImageVariant> CreateImageVariantFromScalarFieldT(const ScalarField<T>& field,
                                                                                const VectorField& source);
template <typename T>
WEXBASE_EXPORT std::unique_ptr<ImageVariant> CreateImageVariantFromScalarFieldT(const ScalarField<T>& field,
                                                                                const ImageVariant& source);
WEXBASE_EXPORT std::unique_ptr<ImageVariant> CreateImageVariantFromScalarField(const ScalarFieldVariant& field,
                                                                               const VectorField& source);
WEXBASE_EXPORT std::unique_ptr<ImageVariant> CreateImageVariantFromScalarField(const ScalarFieldVariant& field,
                                                                               const ImageVariant& source);

// Sizes.

//! Width × height × sizeof(T): the bytes of the field's elements.
template <typename T>
WEXBASE_EXPORT unsigned long GetSizeOfScalarFieldT(const ScalarField<T>& field);
//! The same for a field of any element type; a code that is no element type throws
//! RTE::Exception "Unsupported scalar field type".
WEXBASE_EXPORT std::uint64_t GetSizeOfScalarField(const ScalarFieldVariant& field);

// Scalar fields of volumes as image volumes.

//! The scalar field `name` of every z-plane as plane z of an image volume sharing the
//! fields' storage. Plane masks are copies of the source planes' masks (image volume) or
//! made by the vector-field rule (vector volume); X, Y, Z scales and attributes are the
//! volume's (for a vector volume the factors times GetGridX, GetGridY and GetGridZ); the
//! intensity scale is that of the field of the last z-plane. Failures of the field lookup
//! pass through and leave nothing behind.
template <typename T>
WEXBASE_EXPORT ImageVolume<T> GetScalarFieldAsImageVolumeT(const ImageVolumeVariant& volume, const QString& name);
template <typename T>
WEXBASE_EXPORT ImageVolume<T> GetScalarFieldAsImageVolumeT(const VectorVolume& volume, const QString& name);

//! An independent copy of the typed reader's volume, of the element type of the field of
//! z-plane 0. A field of none of the six element types throws RTE::Exception "Scalar field
//! type is not supported.".
WEXBASE_EXPORT std::unique_ptr<ImageVolumeVariant> CreateImageVolumeFromScalarField(const ImageVolumeVariant& volume,
                                                                                    const QString& name);
WEXBASE_EXPORT std::unique_ptr<ImageVolumeVariant> CreateImageVolumeFromScalarField(const VectorVolume& volume,
                                                                                    const QString& name);

//! Copies the X, Y and Z scales and the attributes of the source onto the target; the
//! target's intensity scale is left as it is.
WEXBASE_EXPORT void CopyScalesAndAttributes(const ImageVolumeVariant& source, ImageVolumeVariant& target);
//! The same from a vector volume, the X, Y and Z factors multiplied by GetGridX, GetGridY
//! and GetGridZ.
WEXBASE_EXPORT void CopyScalesAndAttributes(const VectorVolume& source, ImageVolumeVariant& target);

#define WEX_DECLARE_SCALAR_FIELD_IMAGE_READER(T, U)                                                                    \
    extern template Image<T> GetScalarFieldAsImageT<T, Image<U>>(const Image<U>&, const QString&);
#define WEX_DECLARE_SCALAR_FIELD_ACCESS(T)                                                                             \
    extern template Image<T> GetScalarFieldAsImageT<T>(const VectorField&, const QString&);                            \
    WEX_DECLARE_SCALAR_FIELD_IMAGE_READER(T, unsigned char)                                                            \
    WEX_DECLARE_SCALAR_FIELD_IMAGE_READER(T, unsigned short)                                                           \
    WEX_DECLARE_SCALAR_FIELD_IMAGE_READER(T, unsigned int)                                                             \
    WEX_DECLARE_SCALAR_FIELD_IMAGE_READER(T, int)                                                                      \
    WEX_DECLARE_SCALAR_FIELD_IMAGE_READER(T, float)                                                                    \
    WEX_DECLARE_SCALAR_FIELD_IMAGE_READER(T, double)                                                                   \
    extern template Image<T> GetScalarFieldAsImage<T>(const ImageVariant&, const QString&);                            \
    extern template std::unique_ptr<const ImageVariant> WrapImageVariantFromScalarFieldT<T>(const ScalarField<T>&,     \
                                                                                            const ImageVariant&);      \
    extern template std::unique_ptr<ImageVariant> CreateImageVariantFromScalarFieldT<T>(const ScalarField<T>&,         \
                                                                                        const VectorField&);           \
    extern template std::unique_ptr<ImageVariant> CreateImageVariantFromScalarFieldT<T>(const ScalarField<T>&,         \
                                                                                        const ImageVariant&);          \
    extern template unsigned long GetSizeOfScalarFieldT<T>(const ScalarField<T>&);                                     \
    extern template ImageVolume<T> GetScalarFieldAsImageVolumeT<T>(const ImageVolumeVariant&, const QString&);         \
    extern template ImageVolume<T> GetScalarFieldAsImageVolumeT<T>(const VectorVolume&, const QString&);
WEX_DECLARE_SCALAR_FIELD_ACCESS(unsigned char)
WEX_DECLARE_SCALAR_FIELD_ACCESS(unsigned short)
WEX_DECLARE_SCALAR_FIELD_ACCESS(unsigned int)
WEX_DECLARE_SCALAR_FIELD_ACCESS(int)
WEX_DECLARE_SCALAR_FIELD_ACCESS(float)
WEX_DECLARE_SCALAR_FIELD_ACCESS(double)
#undef WEX_DECLARE_SCALAR_FIELD_ACCESS
#undef WEX_DECLARE_SCALAR_FIELD_IMAGE_READER

// Creators from RGB images.

class RGBImage;

//! A new Image<T> owning a copy of the field's elements and of the RGB image's mask; the
//! field's intensity scale, the RGB image's X and Y scales and attributes, and a Z scale of
//! factor 1, offset 0 and empty unit and description (an RGB image has no Z scale). A field
//! of another size than the RGB image throws RTE::VerificationFailed "size of scalar field
//! and image has to be identical!" before anything is made.
template <typename T>
WEXBASE_EXPORT std::unique_ptr<ImageVariant> CreateImageVariantFromScalarFieldT(const ScalarField<T>& field,
                                                                                const RGBImage& source);
//! The typed creator of the field's element type; a code that is no element type throws
//! RTE::Exception "Unsupported scalar field type".
WEXBASE_EXPORT std::unique_ptr<ImageVariant> CreateImageVariantFromScalarField(const ScalarFieldVariant& field,
                                                                               const RGBImage& source);

#define WEX_DECLARE_RGB_SCALAR_FIELD_CREATOR(T)                                                                        \
    extern template std::unique_ptr<ImageVariant> CreateImageVariantFromScalarFieldT<T>(const ScalarField<T>&,         \
                                                                                        const RGBImage&);
WEX_DECLARE_RGB_SCALAR_FIELD_CREATOR(unsigned char)
WEX_DECLARE_RGB_SCALAR_FIELD_CREATOR(unsigned short)
WEX_DECLARE_RGB_SCALAR_FIELD_CREATOR(unsigned int)
WEX_DECLARE_RGB_SCALAR_FIELD_CREATOR(int)
WEX_DECLARE_RGB_SCALAR_FIELD_CREATOR(float)
WEX_DECLARE_RGB_SCALAR_FIELD_CREATOR(double)
#undef WEX_DECLARE_RGB_SCALAR_FIELD_CREATOR
} // namespace DataObjects
