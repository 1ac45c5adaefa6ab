#pragma once

#include "Core/Common/ElementArithmetic.h"
#include "Core/Common/WexbaseExport.h"

#include <iosfwd>
#include <string>

namespace Storage
{
class Settings;
}

namespace Math
{
//! A two-component direction or displacement. Integer arithmetic (dot product,
//! negation, squared length) wraps at the width of the element type.
template <typename T>
class WEXBASE_EXPORT Vector2T
{
public:
    using value_type = T;

    T x{};
    T y{};

    constexpr Vector2T() = default;
    constexpr Vector2T(T x_, T y_) : x(x_), y(y_) {}

    //! Scales to unit length. A vector whose squared length is 0 stays as it is; so does
    //! an integer vector whose wrapped squared length is negative. Integer components
    //! are truncated toward zero.
    Vector2T& Normalize();
    Vector2T Normalized() const;

    //! x*x' + y*y', evaluated in T.
    constexpr T Dot(const Vector2T& other) const
    {
        return Arithmetic::add(Arithmetic::multiply(x, other.x), Arithmetic::multiply(y, other.y));
    }

    constexpr Vector2T operator-() const { return {Arithmetic::negate(x), Arithmetic::negate(y)}; }

    constexpr bool operator==(const Vector2T& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const Vector2T& other) const { return !(*this == other); }

    //! Sets every component to the scalar.
    constexpr Vector2T& operator=(const T& value)
    {
        x = value;
        y = value;
        return *this;
    }

    constexpr bool IsNull() const { return x == T(0) && y == T(0); }

    //! "( x, y)" in the C locale with six significant digits.
    std::string ToString() const;

    //! Class "Vector2D" with "V1" and "V2". Reading does not look at the class; a
    //! missing key reads as 0.
    Storage::Settings& SerializeTo(Storage::Settings& node) const;
    void DeserializeFrom(const Storage::Settings& node);
};

//! A three-component direction or displacement; see Vector2T.
template <typename T>
class WEXBASE_EXPORT Vector3T
{
public:
    using value_type = T;

    T x{};
    T y{};
    T z{};

    constexpr Vector3T() = default;
    constexpr Vector3T(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    Vector3T& Normalize();
    Vector3T Normalized() const;

    constexpr T Dot(const Vector3T& other) const
    {
        using namespace Arithmetic;
        return add(add(multiply(x, other.x), multiply(y, other.y)), multiply(z, other.z));
    }

    constexpr Vector3T operator-() const
    {
        return {Arithmetic::negate(x), Arithmetic::negate(y), Arithmetic::negate(z)};
    }

    constexpr bool operator==(const Vector3T& other) const { return x == other.x && y == other.y && z == other.z; }
    constexpr bool operator!=(const Vector3T& other) const { return !(*this == other); }

    constexpr Vector3T& operator=(const T& value)
    {
        x = value;
        y = value;
        z = value;
        return *this;
    }

    constexpr bool IsNull() const { return x == T(0) && y == T(0) && z == T(0); }

    //! True when every component differs from the other's by at most the tolerance
    //! (inclusive; NaN fails). Integer differences are exact, never wrapped.
    bool Equals(const Vector3T& other, double tolerance) const;

    //! "(x, y, z)" in the C locale with six significant digits.
    std::string ToString() const;

    //! Class "Vector3d" with "V1", "V2" and "V3". Reading does not look at the class;
    //! a missing key reads as 0.
    Storage::Settings& SerializeTo(Storage::Settings& node) const;
    void DeserializeFrom(const Storage::Settings& node);
};

template <typename T>
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const Vector2T<T>& vector);
template <typename T>
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const Vector3T<T>& vector);

extern template class Vector2T<float>;
extern template class Vector2T<double>;
extern template class Vector2T<int>;
extern template class Vector2T<unsigned short>;
extern template class Vector2T<short>;
extern template class Vector2T<unsigned int>;
extern template class Vector3T<float>;
extern template class Vector3T<double>;
extern template class Vector3T<int>;
extern template class Vector3T<unsigned int>;
} // namespace Math
