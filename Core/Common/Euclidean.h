#pragma once

#include "Core/Common/Point.h"
#include "Core/Common/RotationMatrix.h"
#include "Core/Common/Vector.h"
#include "Core/Common/WexbaseExport.h"

#include <iosfwd>

namespace Math
{
//! A rigid transformation p -> R * p + T: rotation first, then translation. The product
//! A * B applies B first, then A. Vectors are translated too.
class WEXBASE_EXPORT Euclidean
{
public:
    //! The identity.
    Euclidean() = default;
    //! R from the angles (radians, about x, y, z), T the translation.
    Euclidean(const Vector3T<double>& angles, const Vector3T<double>& translation);
    Euclidean(const RotationMatrix3& rotation, const Vector3T<double>& translation);
    Euclidean(double alpha, double beta, double gamma, double tx, double ty, double tz);

    const RotationMatrix3& R() const { return m_rotation; }
    RotationMatrix3& R() { return m_rotation; }
    const Vector3T<double>& T() const { return m_translation; }
    Vector3T<double>& T() { return m_translation; }
    void setRotationMatrix(const RotationMatrix3& rotation) { m_rotation = rotation; }
    void setTranslation(const Vector3T<double>& translation) { m_translation = translation; }

    Euclidean operator*(const Euclidean& other) const;
    Euclidean& operator*=(const Euclidean& other);
    //! The rotation is applied first: R * m, T unchanged.
    Euclidean operator*(const RotationMatrix3& rotation) const;
    Euclidean& operator*=(const RotationMatrix3& rotation);
    Vector3T<double> operator*(const Vector3T<double>& vector) const;
    Point3T<double> operator*(const Point3T<double>& point) const;

    //! Transposed R and -(R' * T): the inverse for an orthonormal R.
    Euclidean GetInverted() const;

    bool operator==(const Euclidean& other) const;
    bool operator!=(const Euclidean& other) const { return !(*this == other); }
    //! R within the tolerance element by element, and T component by component.
    bool Equals(const Euclidean& other, double tolerance) const;

    //! T += R * shift: a shift expressed in the transformation's own rotated frame.
    void Translate(const Vector3T<double>& shift);
    void Translate(const Vector2T<double>& shift);

    //! Class "C_Euclidian" with the children "m_zT" (translation) and "m_zR" (rotation).
    Storage::Settings& SerializeTo(Storage::Settings& node) const;
    //! A node of another class leaves the transformation unchanged; a missing child
    //! gives the zero translation or the identity rotation.
    void DeserializeFrom(const Storage::Settings& node);

private:
    RotationMatrix3 m_rotation;
    Vector3T<double> m_translation;
};

//! "rotation: ax, ay, az" (radians, then a line end) and "translation: x,  y, z".
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const Euclidean& transformation);
} // namespace Math
