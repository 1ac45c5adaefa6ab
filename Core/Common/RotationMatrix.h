#pragma once

#include "Core/Common/Point.h"
#include "Core/Common/Vector.h"
#include "Core/Common/WexbaseExport.h"

#include <iosfwd>

namespace Math
{
//! A 3x3 matrix of doubles, row by row M1..M9, used as a rotation. From the angles
//! alpha, beta, gamma (radians, about x, y and z) it is Rz(gamma) * Ry(beta) * Rx(alpha):
//! applied to a column vector it rotates about x first, then y, then z. Nothing keeps the
//! matrix orthonormal.
class WEXBASE_EXPORT RotationMatrix3
{
public:
    //! The identity.
    RotationMatrix3();
    RotationMatrix3(double alpha, double beta, double gamma);
    //! The angles x, y, z of the vector.
    explicit RotationMatrix3(const Vector3T<double>& angles);
    RotationMatrix3(double m1, double m2, double m3, double m4, double m5, double m6, double m7, double m8, double m9);

    double& M1() { return m_elements[0]; }
    double& M2() { return m_elements[1]; }
    double& M3() { return m_elements[2]; }
    double& M4() { return m_elements[3]; }
    double& M5() { return m_elements[4]; }
    double& M6() { return m_elements[5]; }
    double& M7() { return m_elements[6]; }
    double& M8() { return m_elements[7]; }
    double& M9() { return m_elements[8]; }
    double M1() const { return m_elements[0]; }
    double M2() const { return m_elements[1]; }
    double M3() const { return m_elements[2]; }
    double M4() const { return m_elements[3]; }
    double M5() const { return m_elements[4]; }
    double M6() const { return m_elements[5]; }
    double M7() const { return m_elements[6]; }
    double M8() const { return m_elements[7]; }
    double M9() const { return m_elements[8]; }

    RotationMatrix3 GetTransposed() const;
    void Transpose();

    //! The matrix product this * other.
    RotationMatrix3 operator*(const RotationMatrix3& other) const;
    RotationMatrix3& operator*=(const RotationMatrix3& other);
    Vector3T<double> operator*(const Vector3T<double>& vector) const;
    Point3T<double> operator*(const Point3T<double>& point) const;

    bool operator==(const RotationMatrix3& other) const;
    bool operator!=(const RotationMatrix3& other) const { return !(*this == other); }
    //! Every element differs by at most the tolerance (inclusive; NaN fails).
    bool Equals(const RotationMatrix3& other, double tolerance) const;

    //! Angles (about x, y, z) in radians from which the matrix is rebuilt; of the two
    //! equivalent triples the one with the smaller sum of magnitudes.
    Vector3T<double> EulerAnglesInRad() const;
    Vector3T<double> EulerAnglesInDegree() const;

    //! Class "C_RMatrix3D" with the elements as doubles "M1" to "M9".
    Storage::Settings& SerializeTo(Storage::Settings& node) const;
    //! A node of another class leaves the matrix unchanged; a missing element reads as 0.
    void DeserializeFrom(const Storage::Settings& node);

private:
    double m_elements[9];
};

//! Three rows "m1, m2, m3;" ... in fixed notation with six decimals.
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const RotationMatrix3& matrix);
} // namespace Math
