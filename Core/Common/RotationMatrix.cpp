/*
 * Builds, combines and applies 3x3 matrices stored row by row, and turns them back into angles.
 * The angle constructor writes out the finished product of three axis rotations and
 * EulerAnglesInRad reads that layout in reverse, so a changed sign or order in one must be matched
 * in the other. Settings and text output walk the same nine elements in index order.
 */
#include "Core/Common/RotationMatrix.h"

#include "Core/Common/Settings.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <ostream>
#include <utility>

namespace Math
{
namespace
{
constexpr double pi = std::numbers::pi;
constexpr const char* elementKeys[] = {"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9"};

// Fixed notation with six decimals in the C locale, as std::to_string would give it in
// the "C" locale ("-nan" and "inf" included).
void putFixed(std::ostream& stream, double value)
{
    // The longest finite double needs 317 characters: a sign, 309 digits, the point and six
    // decimals. to_chars writes no terminating zero, so the length comes from its end pointer.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    stream.write(text, result.ptr - text);
}
} // namespace

RotationMatrix3::RotationMatrix3() : m_elements{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0} {}

RotationMatrix3::RotationMatrix3(double alpha, double beta, double gamma)
{
    const double sa = std::sin(alpha), ca = std::cos(alpha);
    const double sb = std::sin(beta), cb = std::cos(beta);
    const double sg = std::sin(gamma), cg = std::cos(gamma);
    // With gamma at 90 degrees and the other angles 0, the first column becomes about (0, 1, 0):
    // the x axis turns onto y.
    m_elements[0] = cb * cg;
    m_elements[1] = sa * cg * sb - sg * ca;
    m_elements[2] = sa * sg + sb * (cg * ca);
    m_elements[3] = cb * sg;
    m_elements[4] = sa * sb * sg + cg * ca;
    m_elements[5] = ca * sb * sg - sa * cg;
    m_elements[6] = -sb;
    m_elements[7] = sa * cb;
    m_elements[8] = ca * cb;
}

RotationMatrix3::RotationMatrix3(const Vector3T<double>& angles) : RotationMatrix3(angles.x, angles.y, angles.z) {}

RotationMatrix3::RotationMatrix3(double m1, double m2, double m3, double m4, double m5, double m6, double m7, double m8,
                                 double m9)
    : m_elements{m1, m2, m3, m4, m5, m6, m7, m8, m9}
{
}

RotationMatrix3 RotationMatrix3::GetTransposed() const
{
    RotationMatrix3 result(*this);
    result.Transpose();
    return result;
}

void RotationMatrix3::Transpose()
{
    // Swaps the three pairs mirrored across the diagonal. For an orthonormal matrix the result is
    // also the inverse.
    std::swap(m_elements[1], m_elements[3]);
    std::swap(m_elements[2], m_elements[6]);
    std::swap(m_elements[5], m_elements[7]);
}

RotationMatrix3 RotationMatrix3::operator*(const RotationMatrix3& other) const
{
    RotationMatrix3 result;
    const double* a = m_elements;
    const double* b = other.m_elements;
    // Row 1, column 2 fills element 5 with a[3] * b[2] + a[4] * b[5] + a[5] * b[8]. The separate
    // result keeps both operands whole, so a matrix can be multiplied by itself in place.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            result.m_elements[3 * row + column] =
                a[3 * row] * b[column] + a[3 * row + 1] * b[3 + column] + a[3 * row + 2] * b[6 + column];
    return result;
}

RotationMatrix3& RotationMatrix3::operator*=(const RotationMatrix3& other)
{
    *this = *this * other;
    return *this;
}

Vector3T<double> RotationMatrix3::operator*(const Vector3T<double>& v) const
{
    const double* m = m_elements;
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

Point3T<double> RotationMatrix3::operator*(const Point3T<double>& point) const
{
    return Point3T<double>(*this * Vector3T<double>(point.x, point.y, point.z));
}

bool RotationMatrix3::operator==(const RotationMatrix3& other) const
{
    // A NaN element makes a matrix unequal even to itself.
    for (int k = 0; k < 9; ++k)
        if (!(m_elements[k] == other.m_elements[k]))
            return false;
    return true;
}

bool RotationMatrix3::Equals(const RotationMatrix3& other, double tolerance) const
{
    // Equal infinities fail too, since their difference is NaN.
    for (int k = 0; k < 9; ++k)
        if (!(std::fabs(m_elements[k] - other.m_elements[k]) <= tolerance))
            return false;
    return true;
}

Vector3T<double> RotationMatrix3::EulerAnglesInRad() const
{
    const double s = M7();
    if (!(std::fabs(s) <= 1.0))
    {
        // At the pole (or beyond it through rounding): only x + z is determined.
        return {std::atan2(M2(), M3()), s <= -1.0 ? pi / 2 : -pi / 2, 0.0};
    }
    // M7 is -sin(beta), so beta is -theta or pi + theta, which share a sine. Their cosines are
    // opposite, hence the negated atan2 arguments in the second triple.
    const double theta = std::asin(s);
    const double y1 = -theta;
    const double y2 = pi + theta;
    const double c1 = std::cos(theta);
    const double c2 = std::cos(y2);
    const Vector3T<double> first(std::atan2(M8(), M9()), y1, std::atan2(M4(), M1()));
    if (c1 > 0.0 && c2 > 0.0)
        return {first.x, std::fabs(theta) < std::fabs(y2) ? y1 : y2, first.z};
    const Vector3T<double> second(std::atan2(-M8(), -M9()), y2, std::atan2(-M4(), -M1()));
    // In degrees, (170, -45, 170) and (-10, 225, -10) are the same rotation; the sums 385 and 245
    // select the second. Angles are not wrapped, so y can exceed 180. A tie keeps the first.
    auto magnitude = [](const Vector3T<double>& a) { return std::fabs(a.x) + std::fabs(a.y) + std::fabs(a.z); };
    return magnitude(second) >= magnitude(first) ? first : second;
}

Vector3T<double> RotationMatrix3::EulerAnglesInDegree() const
{
    const Vector3T<double> radians = EulerAnglesInRad();
    return {radians.x * 180.0 / pi, radians.y * 180.0 / pi, radians.z * 180.0 / pi};
}

Storage::Settings& RotationMatrix3::SerializeTo(Storage::Settings& node) const
{
    node.SetClass(QStringLiteral("C_RMatrix3D"));
    for (int k = 0; k < 9; ++k)
        node.Set(QString::fromLatin1(elementKeys[k]), m_elements[k]);
    return node;
}

void RotationMatrix3::DeserializeFrom(const Storage::Settings& node)
{
    if (!node.IsClass(QStringLiteral("C_RMatrix3D")))
        return;
    // A node of this class without any elements gives the zero matrix, not the identity.
    for (int k = 0; k < 9; ++k)
        m_elements[k] = node.Get(QString::fromLatin1(elementKeys[k]), 0.0);
}

std::ostream& operator<<(std::ostream& stream, const RotationMatrix3& matrix)
{
    const double elements[9] = {matrix.M1(), matrix.M2(), matrix.M3(), matrix.M4(), matrix.M5(),
                                matrix.M6(), matrix.M7(), matrix.M8(), matrix.M9()};
    for (int k = 0; k < 9; ++k)
    {
        putFixed(stream, elements[k]);
        // Element 8 is tested first because 8 % 3 is also 2 and would otherwise add a semicolon to
        // the last row.
        stream << (k == 8 ? "\n" : k % 3 == 2 ? ";\n" : ", ");
    }
    return stream;
}
} // namespace Math
