#pragma once

#include "Core/Common/ElementArithmetic.h"
#include "Core/Common/Vector.h"
#include "Core/Common/WexbaseExport.h"

#include <iosfwd>

namespace Storage
{
class Settings;
}

namespace Math
{
// Points of two, three and four coordinates over one element type. The coordinates
// are the only members and lie contiguously, so a point copies as a block.
//
// Arithmetic: a point moves by a vector, the difference of two points is a vector,
// and a point scales by a scalar. Integer arithmetic wraps at the width of the element
// type; dividing by zero throws RTE::InvalidArgumentError. Conversion to another element
// type is explicit and checked (RTE::OutOfRangeError for a value the target cannot hold).
//
// Settings form: a class name and one typed value per coordinate; a missing key reads as
// 0, and a floating coordinate stored beyond the range of T (the largest double written
// with 15 digits) reads as the largest finite value of its sign.

template <typename T>
class WEXBASE_EXPORT Point2T
{
public:
    using value_type = T;

    T x{};
    T y{};

    constexpr Point2T() = default;
    constexpr Point2T(T x_, T y_) : x(x_), y(y_) {}
    constexpr explicit Point2T(const Vector2T<T>& vector) : x(vector.x), y(vector.y) {}
    template <typename U>
    explicit Point2T(const Point2T<U>& other) : x(Arithmetic::convert<T>(other.x)), y(Arithmetic::convert<T>(other.y))
    {
    }

    constexpr Point2T& operator=(const Vector2T<T>& vector)
    {
        x = vector.x;
        y = vector.y;
        return *this;
    }

    constexpr void Set(const T& x_, const T& y_)
    {
        x = x_;
        y = y_;
    }

    constexpr bool IsNull() const { return x == T(0) && y == T(0); }

    constexpr bool operator==(const Point2T& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const Point2T& other) const { return !(*this == other); }

    //! Class "point2D" with the coordinates under "X" and "Y". Reading also takes the
    //! older class "Point2" with "x" and "y"; a node of another class gives the zero point.
    Storage::Settings& SerializeTo(Storage::Settings& node) const;
    void DeserializeFrom(const Storage::Settings& node);

    constexpr Point2T& operator+=(const Vector2T<T>& v)
    {
        x = Arithmetic::add(x, v.x);
        y = Arithmetic::add(y, v.y);
        return *this;
    }
    constexpr Point2T& operator-=(const Vector2T<T>& v)
    {
        x = Arithmetic::subtract(x, v.x);
        y = Arithmetic::subtract(y, v.y);
        return *this;
    }
    constexpr Point2T& operator*=(T factor)
    {
        x = Arithmetic::multiply(x, factor);
        y = Arithmetic::multiply(y, factor);
        return *this;
    }
    Point2T& operator/=(T divisor)
    {
        x = Arithmetic::divide(x, divisor);
        y = Arithmetic::divide(y, divisor);
        return *this;
    }

    constexpr Point2T operator+(const Vector2T<T>& v) const { return Point2T(*this) += v; }
    constexpr Point2T operator-(const Vector2T<T>& v) const { return Point2T(*this) -= v; }
    constexpr Point2T operator*(T factor) const { return Point2T(*this) *= factor; }
    Point2T operator/(T divisor) const { return Point2T(*this) /= divisor; }
    //! The displacement from other to this point.
    constexpr Vector2T<T> operator-(const Point2T& other) const
    {
        return {Arithmetic::subtract(x, other.x), Arithmetic::subtract(y, other.y)};
    }
};

template <typename T>
class WEXBASE_EXPORT Point3T
{
public:
    using value_type = T;

    T x{};
    T y{};
    T z{};

    constexpr Point3T() = default;
    constexpr Point3T(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
    constexpr explicit Point3T(const Vector3T<T>& vector) : x(vector.x), y(vector.y), z(vector.z) {}
    template <typename U>
    explicit Point3T(const Point3T<U>& other)
        : x(Arithmetic::convert<T>(other.x)), y(Arithmetic::convert<T>(other.y)), z(Arithmetic::convert<T>(other.z))
    {
    }

    constexpr Point3T& operator=(const Vector3T<T>& vector)
    {
        x = vector.x;
        y = vector.y;
        z = vector.z;
        return *this;
    }

    constexpr void Set(const T& x_, const T& y_, const T& z_)
    {
        x = x_;
        y = y_;
        z = z_;
    }

    constexpr bool IsNull() const { return x == T(0) && y == T(0) && z == T(0); }

    constexpr bool operator==(const Point3T& other) const { return x == other.x && y == other.y && z == other.z; }
    constexpr bool operator!=(const Point3T& other) const { return !(*this == other); }

    constexpr Point2T<T> ToPoint2() const { return {x, y}; }

    //! Class "point3D" with "X", "Y", "Z"; a node of another class gives the zero point.
    Storage::Settings& SerializeTo(Storage::Settings& node) const;
    void DeserializeFrom(const Storage::Settings& node);

    //! Euclidean distance; the coordinates are converted to double before they are
    //! subtracted, so unsigned coordinates never wrap.
    double DistanceTo(const Point3T& other) const;
    double DistanceToSqr(const Point3T& other) const;

    constexpr Point3T& operator+=(const Vector3T<T>& v)
    {
        x = Arithmetic::add(x, v.x);
        y = Arithmetic::add(y, v.y);
        z = Arithmetic::add(z, v.z);
        return *this;
    }
    constexpr Point3T& operator-=(const Vector3T<T>& v)
    {
        x = Arithmetic::subtract(x, v.x);
        y = Arithmetic::subtract(y, v.y);
        z = Arithmetic::subtract(z, v.z);
        return *this;
    }
    constexpr Point3T& operator*=(T factor)
    {
        x = Arithmetic::multiply(x, factor);
        y = Arithmetic::multiply(y, factor);
        z = Arithmetic::multiply(z, factor);
        return *this;
    }
    Point3T& operator/=(T divisor)
    {
        x = Arithmetic::divide(x, divisor);
        y = Arithmetic::divide(y, divisor);
        z = Arithmetic::divide(z, divisor);
        return *this;
    }

    constexpr Point3T operator+(const Vector3T<T>& v) const { return Point3T(*this) += v; }
    constexpr Point3T operator-(const Vector3T<T>& v) const { return Point3T(*this) -= v; }
    constexpr Point3T operator*(T factor) const { return Point3T(*this) *= factor; }
    Point3T operator/(T divisor) const { return Point3T(*this) /= divisor; }
    constexpr Vector3T<T> operator-(const Point3T& other) const
    {
        using namespace Arithmetic;
        return {subtract(x, other.x), subtract(y, other.y), subtract(z, other.z)};
    }
};

template <typename T>
class WEXBASE_EXPORT Point4T
{
public:
    using value_type = T;

    T x{};
    T y{};
    T z{};
    T t{};

    constexpr Point4T() = default;
    constexpr Point4T(const T& x_, const T& y_, const T& z_, const T& t_) : x(x_), y(y_), z(z_), t(t_) {}
    template <typename U>
    explicit Point4T(const Point4T<U>& other)
        : x(Arithmetic::convert<T>(other.x)), y(Arithmetic::convert<T>(other.y)), z(Arithmetic::convert<T>(other.z)),
          t(Arithmetic::convert<T>(other.t))
    {
    }

    constexpr void Set(const T& x_, const T& y_, const T& z_, const T& t_)
    {
        x = x_;
        y = y_;
        z = z_;
        t = t_;
    }

    constexpr bool IsNull() const { return x == T(0) && y == T(0) && z == T(0) && t == T(0); }

    constexpr bool operator==(const Point4T& other) const
    {
        return x == other.x && y == other.y && z == other.z && t == other.t;
    }
    constexpr bool operator!=(const Point4T& other) const { return !(*this == other); }

    constexpr Point3T<T> ToPoint3() const { return {x, y, z}; }

    //! Class "point4D" with "X", "Y", "Z", "T"; a node of another class gives the zero point.
    Storage::Settings& SerializeTo(Storage::Settings& node) const;
    void DeserializeFrom(const Storage::Settings& node);
};

//! "(x,y)"; unsigned char coordinates are written as single characters.
template <typename T>
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const Point2T<T>& point);
//! "(x,y,z)".
template <typename T>
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const Point3T<T>& point);
//! "(x,y, z, t)".
template <typename T>
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const Point4T<T>& point);

#define WEX_DECLARE_POINTS(Type)                                                                                       \
    extern template class Point2T<Type>;                                                                               \
    extern template class Point3T<Type>;                                                                               \
    extern template class Point4T<Type>;
WEX_DECLARE_POINTS(unsigned char)
WEX_DECLARE_POINTS(unsigned short)
WEX_DECLARE_POINTS(unsigned int)
WEX_DECLARE_POINTS(int)
WEX_DECLARE_POINTS(float)
WEX_DECLARE_POINTS(double)
#undef WEX_DECLARE_POINTS
} // namespace Math
