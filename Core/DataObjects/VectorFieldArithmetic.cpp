// Element-wise arithmetic on vector fields: with another field, with a number and with an
// image of any pixel type.

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/VectorField.h"
#include "Utils/LinearScale.h"

#include <QObject>

#include <cmath>
#include <limits>

namespace DataObjects
{
namespace
{
using Vector = VectorField::Vector;

// Compares width, height and both grid steps, and nothing else: the number of choices and the
// has-Vz state may differ, since the callers work on the vectors of current choices. Mask sizes
// are not looked at here.
void CheckSameLayout(const VectorField& a, const VectorField& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        RTE_THROW(
            RTE::VerificationFailed,
            QStringLiteral("Arithmetic operations on vector fields don't allow vector fields with different sizes."));
    // Equal counts are not enough: two 64 × 64 fields with grids 8 and 16 pass the size test above
    // and are refused here.
    if (a.GetGridX() != b.GetGridX())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral(
                      "Arithmetic operations on vector fields don't allow vector fields with different grid sizes."));
    if (a.GetGridY() != b.GetGridY())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Arithmetic operations on vector fields don't allow vector fields with different "
                                 "grid sizes in y."));
}

Vector Add(const Vector& a, const Vector& b)
{
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z);
}

Vector Subtract(const Vector& a, const Vector& b)
{
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vector Scale(const Vector& v, float s)
{
    return Vector(v.x * s, v.y * s, v.z * s);
}

//! Division by a float; 0 of either sign gives the zero vector.
Vector Divide(const Vector& v, float s)
{
    // -0.0f compares equal to 0.0f and lands here as well; NaN compares unequal and goes on to the
    // division, which makes all three components NaN.
    if (s == 0.0f)
        return Vector(0.0f, 0.0f, 0.0f);
    return Vector(v.x / s, v.y / s, v.z / s);
}

//! Applies `op` to the vector of every point that takes part (enabled and valid).
template <typename Op>
void ForEachParticipating(VectorField& field, Op op)
{
    const unsigned int width = field.GetWidth();
    const unsigned int height = field.GetHeight();
    // GetVector and SetVector resolve the same current choice, because SetVector leaves the
    // active-choice value alone. With a stored 4 in a three-choice field, choice 2 is read and
    // written, the 4 stays, and choices 0 and 1 are untouched.
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
            if (field.IsMaskValidAndEnabled(x, y))
                field.SetVector(x, y, op(field.GetVector(x, y), x, y));
}

// The mask is narrowed first, so the loop needs to test only this field's mask to cover both. The
// mask object is changed in place, and every field sharing it sees the result. Adding a field to
// itself works: `op` gets both vectors before the point is written.
template <typename Op>
void CombineInPlace(VectorField& field, const VectorField& other, Op op)
{
    CheckSameLayout(field, other);
    // Throws "Other mask has wrong size." before anything has changed.
    field.GetMask() &= other.GetMask();
    const unsigned int width = field.GetWidth();
    const unsigned int height = field.GetHeight();
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
        {
            // A point disabled here is never switched on by the other field; its vector stays,
            // although its mask value has already been combined.
            if (!field.IsEnabled(x, y))
                continue;
            // Tested before the mask, so a point that is invalid in the mask is disabled too. A
            // point enabled in both fields but invalid in the combined mask keeps its old vector.
            if (!other.IsEnabled(x, y))
                field.SetEnabled(x, y, false);
            else if (field.IsMaskValid(x, y))
                field.SetVector(x, y, op(field.GetVector(x, y), other.GetVector(x, y)));
        }
}

//! A new one-choice field with the layout of `source`, its scale values, attributes and
//! a deep copy of its scalar fields.
VectorField NewSingleChoiceLike(const VectorField& source)
{
    // The new field starts with zero vectors, all points enabled and an all-valid mask. The
    // callers rely on this: a point they skip reads as an enabled (0, 0, 0).
    VectorField result(source.GetSize(), source.GetGridX(), source.GetGridY(), source.HasVz(), 1);
    // The setters copy values into the result's own scale objects, so later changes to the
    // result's scales do not reach `source`.
    result.SetScaleX(source.GetScaleX());
    result.SetScaleY(source.GetScaleY());
    result.SetScaleZ(source.GetScaleZ());
    result.SetScaleI(source.GetScaleI());
    result.GetAttributes().addAttributes(source.GetAttributes(), true);
    result.GetScalarFields().DeepCopyFrom(source.GetScalarFields());
    return result;
}

// Each operand is read through its own current choice, so multi-choice fields collapse into one:
// (1, 2, 3) from choice 2 of `a` plus (4, 5, 6) from choice 0 of `b` gives (5, 7, 9) in choice 0.
// Scales, attributes and scalar fields come from `a`, so swapping the operands can change them.
template <typename Op>
VectorField Combine(const VectorField& a, const VectorField& b, Op op)
{
    CheckSameLayout(a, b);
    VectorField result = NewSingleChoiceLike(a);
    const unsigned int width = a.GetWidth();
    const unsigned int height = a.GetHeight();
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
        {
            // Worked out for disabled points as well, so the result's mask does not depend on the
            // enabled flags.
            const bool valid = a.IsMaskValid(x, y) && b.IsMaskValid(x, y);
            result.SetMaskValid(x, y, valid);
            if (!a.IsEnabled(x, y) || !b.IsEnabled(x, y))
                result.SetEnabled(x, y, false);
            else if (valid)
                result.SetVector(x, y, op(a.GetVector(x, y), b.GetVector(x, y)));
        }
    return result;
}

//! The nearest float, saturated to the finite range; NaN stays NaN.
float SaturateToFloat(double value)
{
    // The largest float is exactly representable as a double, so the comparisons below are exact.
    constexpr double largest = std::numeric_limits<float>::max();
    if (std::isnan(value))
        return std::numeric_limits<float>::quiet_NaN();
    // Infinities are caught here and below too; 1e39 becomes about 3.4e38. The range must be
    // limited before the cast, because converting an out-of-range double to float is undefined.
    if (value <= -largest)
        return -std::numeric_limits<float>::max();
    if (value >= largest)
        return std::numeric_limits<float>::max();
    // Tiny values round to zero: 1e-50 becomes 0.0f, so dividing a field by it takes the
    // division-by-zero path and gives zero vectors.
    return static_cast<float>(value);
}

template <typename Op>
VectorField ScaleByNumber(const VectorField& field, double value, Op op)
{
    const float number = SaturateToFloat(value);
    VectorField result = NewSingleChoiceLike(field);
    result.GetMask() = field.GetMask();
    const unsigned int width = field.GetWidth();
    const unsigned int height = field.GetHeight();
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
        {
            // Enabled points that are invalid in the mask match neither branch and keep the zero
            // vector of the new field, whereas the compound operators leave the old vector in
            // place.
            if (!field.IsEnabled(x, y))
                result.SetEnabled(x, y, false);
            else if (field.IsMaskValid(x, y))
                result.SetVector(x, y, op(field.GetVector(x, y), number));
        }
    return result;
}

template <typename T>
void CheckImageSize(const VectorField& field, const Image<T>& image)
{
    // Pixel (x, y) belongs to vector (x, y), not to a raw position: a 64 × 64 field with grid 8
    // needs a 64 × 64 image, not a 512 × 512 one.
    if (image.GetWidth() != field.GetWidth() || image.GetHeight() != field.GetHeight())
        RTE_THROW(RTE::VerificationFailed, QObject::tr("The size of the image and this vector field aren't equal."));
}

template <typename T>
Vector DivideByPixel(const Vector& v, T pixel)
{
    if (pixel == T(0))
        return Vector(0.0f, 0.0f, 0.0f);
    if constexpr (std::is_same_v<T, float>)
        return Vector(v.x / pixel, v.y / pixel, v.z / pixel);
    else
    {
        // A double holds every 32-bit integer exactly, a float does not: 16777217 would become
        // 16777216 as a float divisor. The quotient is rounded to float once, at the end.
        const double p = static_cast<double>(pixel);
        return Vector(static_cast<float>(double(v.x) / p), static_cast<float>(double(v.y) / p),
                      static_cast<float>(double(v.z) / p));
    }
}
} // namespace

VectorField& VectorField::operator+=(const VectorField& other)
{
    CombineInPlace(*this, other, Add);
    return *this;
}

VectorField& VectorField::operator-=(const VectorField& other)
{
    CombineInPlace(*this, other, Subtract);
    return *this;
}

VectorField& VectorField::operator+=(float value)
{
    // The number is added to the stored components as they are, without applying scale I.
    ForEachParticipating(*this, [value](const Vector& v, unsigned int, unsigned int) {
        return Vector(v.x + value, v.y + value, v.z + value);
    });
    return *this;
}

VectorField& VectorField::operator*=(float value)
{
    ForEachParticipating(*this, [value](const Vector& v, unsigned int, unsigned int) { return Scale(v, value); });
    return *this;
}

VectorField& VectorField::operator/=(float value)
{
    // A zero divisor clears participating points only; disabled or invalid points keep their
    // vectors.
    ForEachParticipating(*this, [value](const Vector& v, unsigned int, unsigned int) { return Divide(v, value); });
    return *this;
}

VectorField& VectorField::operator*=(const ImageVariant& image)
{
    // `typed` is an image of a concrete pixel type, so the call picks the template overload as the
    // better match and does not come back to this one.
    visitImage([this](const auto& typed) { *this *= typed; }, image);
    return *this;
}

VectorField& VectorField::operator/=(const ImageVariant& image)
{
    visitImage([this](const auto& typed) { *this /= typed; }, image);
    return *this;
}

template <typename T>
VectorField& VectorField::operator*=(const Image<T>& image)
{
    CheckImageSize(*this, image);
    // A pixel invalid in the image's mask hands back the vector unchanged; the field's own mask is
    // not narrowed by the image.
    ForEachParticipating(*this, [&image](const Vector& v, unsigned int x, unsigned int y) {
        return image.IsMaskValid(x, y) ? Scale(v, static_cast<float>(image.GetPixel(x, y))) : v;
    });
    return *this;
}

template <typename T>
VectorField& VectorField::operator/=(const Image<T>& image)
{
    CheckImageSize(*this, image);
    // A valid pixel of 0 zeroes the vector, but the point stays enabled and valid.
    ForEachParticipating(*this, [&image](const Vector& v, unsigned int x, unsigned int y) {
        return image.IsMaskValid(x, y) ? DivideByPixel(v, image.GetPixel(x, y)) : v;
    });
    return *this;
}

#define WEX_INSTANTIATE_VECTOR_FIELD_IMAGE_OPERATORS(T)                                                                \
    template VectorField& VectorField::operator*=<T>(const Image<T>&);                                                 \
    template VectorField& VectorField::operator/=<T>(const Image<T>&);
// The template bodies live in this source file, so other files can link only the pixel types
// listed here. The list must match the extern declarations in the header.
WEX_INSTANTIATE_VECTOR_FIELD_IMAGE_OPERATORS(unsigned char)
WEX_INSTANTIATE_VECTOR_FIELD_IMAGE_OPERATORS(unsigned short)
WEX_INSTANTIATE_VECTOR_FIELD_IMAGE_OPERATORS(unsigned int)
WEX_INSTANTIATE_VECTOR_FIELD_IMAGE_OPERATORS(int)
WEX_INSTANTIATE_VECTOR_FIELD_IMAGE_OPERATORS(float)
WEX_INSTANTIATE_VECTOR_FIELD_IMAGE_OPERATORS(double)
#undef WEX_INSTANTIATE_VECTOR_FIELD_IMAGE_OPERATORS

VectorField operator+(const VectorField& a, const VectorField& b)
{
    return Combine(a, b, Add);
}

VectorField operator-(const VectorField& a, const VectorField& b)
{
    return Combine(a, b, Subtract);
}

VectorField operator*(const VectorField& field, double value)
{
    return ScaleByNumber(field, value, Scale);
}

VectorField operator/(const VectorField& field, double value)
{
    return ScaleByNumber(field, value, Divide);
}

VectorField operator*(const VectorField& field, const ImageVariant& image)
{
    // The deep copy keeps all choices and owns its mask and flags, so `field` stays unchanged; if
    // the image is refused, the copy is simply discarded.
    VectorField result(field);
    result *= image;
    return result;
}

VectorField operator/(const VectorField& field, const ImageVariant& image)
{
    VectorField result(field);
    result /= image;
    return result;
}
} // namespace DataObjects
