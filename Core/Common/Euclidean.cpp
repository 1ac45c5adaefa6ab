/*
 * Composes, applies, inverts and stores transformations made of a rotation and a translation. The
 * products all rest on p -> R * p + T and the local sum() helper; the point version goes through
 * the vector version, so both give the same coordinates. SerializeTo and DeserializeFrom must
 * agree on the class and child names, or a stored node is ignored or read as defaults.
 */
#include "Core/Common/Euclidean.h"

#include "Core/Common/Settings.h"

#include <ostream>

namespace Math
{
namespace
{
Vector3T<double> sum(const Vector3T<double>& a, const Vector3T<double>& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
} // namespace

Euclidean::Euclidean(const Vector3T<double>& angles, const Vector3T<double>& translation)
    : m_rotation(angles), m_translation(translation)
{
}

Euclidean::Euclidean(const RotationMatrix3& rotation, const Vector3T<double>& translation)
    : m_rotation(rotation), m_translation(translation)
{
}

Euclidean::Euclidean(double alpha, double beta, double gamma, double tx, double ty, double tz)
    : m_rotation(alpha, beta, gamma), m_translation(tx, ty, tz)
{
}

Euclidean Euclidean::operator*(const Euclidean& other) const
{
    // From A * (B * p) = Ra * (Rb * p + Tb) + Ta: the rotations multiply, and B's translation is
    // turned by A before A's own is added.
    return {m_rotation * other.m_rotation, sum(m_rotation * other.m_translation, m_translation)};
}

Euclidean& Euclidean::operator*=(const Euclidean& other)
{
    *this = *this * other;
    return *this;
}

Euclidean Euclidean::operator*(const RotationMatrix3& rotation) const
{
    return {m_rotation * rotation, m_translation};
}

Euclidean& Euclidean::operator*=(const RotationMatrix3& rotation)
{
    m_rotation *= rotation;
    return *this;
}

Vector3T<double> Euclidean::operator*(const Vector3T<double>& vector) const
{
    return sum(m_rotation * vector, m_translation);
}

Point3T<double> Euclidean::operator*(const Point3T<double>& point) const
{
    return Point3T<double>(*this * Vector3T<double>(point.x, point.y, point.z));
}

Euclidean Euclidean::GetInverted() const
{
    const RotationMatrix3 transposed = m_rotation.GetTransposed();
    // Solving q = R * p + T for p gives R' * q - R' * T. With no rotation and T = (1, 2, 3) the
    // result shifts by (-1, -2, -3).
    return {transposed, -(transposed * m_translation)};
}

bool Euclidean::operator==(const Euclidean& other) const
{
    return m_rotation == other.m_rotation && m_translation == other.m_translation;
}

bool Euclidean::Equals(const Euclidean& other, double tolerance) const
{
    return m_rotation.Equals(other.m_rotation, tolerance) && m_translation.Equals(other.m_translation, tolerance);
}

void Euclidean::Translate(const Vector3T<double>& shift)
{
    // With an R that turns x into y and T = (1, 0, 0), a shift of (2, 0, 0) gives T = (1, 2, 0).
    m_translation = sum(m_translation, m_rotation * shift);
}

void Euclidean::Translate(const Vector2T<double>& shift)
{
    const RotationMatrix3& r = m_rotation;
    // The same as the 3D version with a z shift of 0, so the third column (M3, M6, M9) drops out.
    m_translation.x += r.M1() * shift.x + r.M2() * shift.y;
    m_translation.y += r.M4() * shift.x + r.M5() * shift.y;
    m_translation.z += r.M7() * shift.x + r.M8() * shift.y;
}

Storage::Settings& Euclidean::SerializeTo(Storage::Settings& node) const
{
    node.SetClass(QStringLiteral("C_Euclidian"));
    node.Set(QStringLiteral("m_zT"), m_translation);
    node.Set(QStringLiteral("m_zR"), m_rotation);
    return node;
}

void Euclidean::DeserializeFrom(const Storage::Settings& node)
{
    if (!node.IsClass(QStringLiteral("C_Euclidian")))
        return;
    m_translation = node.Get(QStringLiteral("m_zT"), Vector3T<double>());
    m_rotation = node.Get(QStringLiteral("m_zR"), RotationMatrix3());
}

std::ostream& operator<<(std::ostream& stream, const Euclidean& transformation)
{
    const Vector3T<double> angles = transformation.R().EulerAnglesInRad();
    const Vector3T<double>& t = transformation.T();
    stream << "rotation: " << angles.x << ", " << angles.y << ", " << angles.z << std::endl;
    return stream << "translation: " << t.x << ",  " << t.y << ", " << t.z;
}
} // namespace Math
