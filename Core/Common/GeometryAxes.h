#pragma once

// Private to the geometry sources: the coordinates of a point and the components of a
// size as arrays of member pointers, so that per-axis rules are written once for every
// dimension. Axis i of a point matches component i of a size (x-width, y-height,
// z-depth, t-time).

#include "Core/Common/Point.h"
#include "Core/Common/Size.h"

#include <array>
#include <cstddef>
#include <limits>
#include <utility>

namespace Math::Axes
{
template <typename T>
constexpr std::array<T Point2T<T>::*, 2> coordinatesOf(const Point2T<T>*)
{
    return {&Point2T<T>::x, &Point2T<T>::y};
}
template <typename T>
constexpr std::array<T Point3T<T>::*, 3> coordinatesOf(const Point3T<T>*)
{
    return {&Point3T<T>::x, &Point3T<T>::y, &Point3T<T>::z};
}
template <typename T>
constexpr std::array<T Point4T<T>::*, 4> coordinatesOf(const Point4T<T>*)
{
    return {&Point4T<T>::x, &Point4T<T>::y, &Point4T<T>::z, &Point4T<T>::t};
}

template <typename T>
constexpr std::array<T Vector2T<T>::*, 2> coordinatesOf(const Vector2T<T>*)
{
    return {&Vector2T<T>::x, &Vector2T<T>::y};
}
template <typename T>
constexpr std::array<T Vector3T<T>::*, 3> coordinatesOf(const Vector3T<T>*)
{
    return {&Vector3T<T>::x, &Vector3T<T>::y, &Vector3T<T>::z};
}

template <typename T>
constexpr std::array<T Size2T<T>::*, 2> componentsOf(const Size2T<T>*)
{
    return {&Size2T<T>::width, &Size2T<T>::height};
}
template <typename T>
constexpr std::array<T Size3T<T>::*, 3> componentsOf(const Size3T<T>*)
{
    return {&Size3T<T>::width, &Size3T<T>::height, &Size3T<T>::depth};
}
template <typename T>
constexpr std::array<T Size4T<T>::*, 4> componentsOf(const Size4T<T>*)
{
    return {&Size4T<T>::width, &Size4T<T>::height, &Size4T<T>::depth, &Size4T<T>::time};
}

//! The member pointers of the coordinates of point (or vector) type P, in the order x, y, z, t.
template <typename P>
inline constexpr auto coordinates = coordinatesOf(static_cast<const P*>(nullptr));
//! The member pointers of the components of size type S, in the order width, height, depth, time.
template <typename S>
inline constexpr auto components = componentsOf(static_cast<const S*>(nullptr));

//! The member pointers of the components of a point, vector or size, in their order.
template <typename V>
inline constexpr auto members = [] {
    if constexpr (requires { coordinatesOf(static_cast<const V*>(nullptr)); })
        return coordinates<V>;
    else
        return components<V>;
}();

//! True when the predicate holds for the coordinates of a and b on every axis.
template <typename P, typename Predicate>
bool allAxes(const P& a, const P& b, Predicate predicate)
{
    for (auto c : coordinates<P>)
        if (!predicate(a.*c, b.*c))
            return false;
    return true;
}

//! The point with every coordinate set to the value.
template <typename P>
P filled(typename P::value_type value)
{
    P point;
    for (auto c : coordinates<P>)
        point.*c = value;
    return point;
}

//! The corners of the empty box: the largest finite value of T as minimum, the lowest as maximum.
template <typename P>
P emptyMinimum()
{
    return filled<P>(std::numeric_limits<typename P::value_type>::max());
}
template <typename P>
P emptyMaximum()
{
    return filled<P>(std::numeric_limits<typename P::value_type>::lowest());
}

//! min <= point <= max on every axis.
template <typename P>
bool containsPoint(const P& min, const P& max, const P& point)
{
    return allAxes(min, point, [](auto m, auto p) { return m <= p; }) &&
           allAxes(point, max, [](auto p, auto m) { return p <= m; });
}

//! The box [otherMin, otherMax] lies within [min, max] on every axis; neither is tested
//! for emptiness.
template <typename P>
bool containsBox(const P& min, const P& max, const P& otherMin, const P& otherMax)
{
    return allAxes(otherMin, min, [](auto o, auto m) { return o >= m; }) &&
           allAxes(max, otherMax, [](auto m, auto o) { return m >= o; });
}

//! Exchanges the coordinates of min and max on every axis where min is greater.
template <typename P>
void order(P& min, P& max)
{
    for (auto c : coordinates<P>)
        if (min.*c > max.*c)
            std::swap(min.*c, max.*c);
}

//! Lowers min and raises max to include the range [low, high] on every axis.
template <typename P>
void grow(P& min, P& max, const P& low, const P& high)
{
    for (auto c : coordinates<P>)
    {
        if (low.*c < min.*c)
            min.*c = low.*c;
        if (high.*c > max.*c)
            max.*c = high.*c;
    }
}

//! origin + size on every axis (integers wrap).
template <typename P, typename S>
P shifted(const P& origin, const S& size)
{
    P result = origin;
    constexpr auto cs = coordinates<P>;
    constexpr auto ss = components<S>;
    static_assert(cs.size() == ss.size());
    for (std::size_t i = 0; i < cs.size(); ++i)
        result.*cs[i] = Arithmetic::add(origin.*cs[i], size.*ss[i]);
    return result;
}

//! max - min on every axis; with clamp, 0 where max is not greater than min.
template <typename S, typename P>
S extent(const P& min, const P& max, bool clamp)
{
    S result;
    constexpr auto cs = coordinates<P>;
    constexpr auto ss = components<S>;
    static_assert(cs.size() == ss.size());
    for (std::size_t i = 0; i < cs.size(); ++i)
    {
        const auto c = cs[i];
        if (!clamp || max.*c > min.*c)
            result.*ss[i] = Arithmetic::subtract(max.*c, min.*c);
    }
    return result;
}
} // namespace Math::Axes
