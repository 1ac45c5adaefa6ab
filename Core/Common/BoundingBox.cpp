/*
 * Implements a box as two corners and derives sizes, centre, ranges and containment from them axis
 * by axis. Set and the SetBounds methods order their input, while SetMin and SetMax keep the given
 * corner and move the opposite one if needed. An inverted pair of corners is a legal state that
 * stands for emptiness, so the queries have to cope with it.
 */
#include "Core/Common/BoundingBox.h"

#include "Core/Common/GeometryAxes.h"
#include "Core/Common/GeometrySettings.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace Math
{
namespace
{
// Orders two bounds of one axis: a <= b gives (a, b), anything else (also NaN) (b, a).
template <typename T>
void orderedBounds(T a, T b, T& min, T& max)
{
    // The bounds come in by value, so a caller may pass the very members that min and max refer
    // to.
    if (a <= b)
    {
        min = a;
        max = b;
    }
    else
    {
        min = b;
        max = a;
    }
}

template <typename T>
T clampedExtent(T min, T max)
{
    // An inverted axis counts as 0 instead of a negative length, and so does one with a NaN bound,
    // because the comparison is then false.
    return max > min ? Arithmetic::subtract(max, min) : T(0);
}

template <typename T>
RTE::RangeT<T> rangeOf(T a, T b)
{
    return {std::min(a, b), std::max(a, b)};
}

template <typename T>
T middle(T min, T max)
{
    // The 64-bit sum keeps two large int bounds from overflowing. The division truncates toward
    // zero, so -3 and 0 give -1.
    if constexpr (std::is_integral_v<T>)
        return static_cast<T>((static_cast<std::int64_t>(min) + static_cast<std::int64_t>(max)) / 2);
    else
        return (min + max) * T(0.5);
}
} // namespace

// The corners are deliberately inverted and must not pass through Set, which would order them into
// a box spanning the whole finite range.
template <typename T>
BoundingBoxT<T>::BoundingBoxT() : m_min(Axes::emptyMinimum<Point>()), m_max(Axes::emptyMaximum<Point>())
{
}

template <typename T>
BoundingBoxT<T>::BoundingBoxT(const Point& corner1, const Point& corner2)
{
    Set(corner1, corner2);
}

template <typename T>
BoundingBoxT<T>::BoundingBoxT(const Point& center, const Size& size)
{
    constexpr auto cs = Axes::coordinates<Point>;
    constexpr auto ss = Axes::components<Size>;
    for (std::size_t i = 0; i < cs.size(); ++i)
    {
        const T c = center.*cs[i];
        const T s = size.*ss[i];
        if constexpr (std::is_integral_v<T>)
        {
            // Integer halves are truncated: size 5 around 10 gives 8 to 12, a width of 4. Size -4
            // gives 12 to 8, which is empty.
            const T half = static_cast<T>(s / 2);
            m_min.*cs[i] = Arithmetic::subtract(c, half);
            m_max.*cs[i] = Arithmetic::add(half, c);
        }
        else
        {
            m_min.*cs[i] = c - s * T(0.5);
            m_max.*cs[i] = s * T(0.5) + c;
        }
    }
}

template <typename T>
BoundingBoxT<T>::BoundingBoxT(const Range& x, const Range& y, const Range& z)
    : BoundingBoxT(Point(x.min, y.min, z.min), Point(x.max, y.max, z.max))
{
}

template <typename T>
BoundingBoxT<T>::BoundingBoxT(const T& x1, const T& x2, const T& y1, const T& y2, const T& z1, const T& z2)
    : BoundingBoxT(Point(x1, y1, z1), Point(x2, y2, z2))
{
}

template <typename T>
void BoundingBoxT<T>::Set(const Point& corner1, const Point& corner2)
{
    for (auto c : Axes::coordinates<Point>)
        orderedBounds(corner1.*c, corner2.*c, m_min.*c, m_max.*c);
}

// Replaces both bounds of this axis and leaves the others alone, so a default box stays empty
// until all three axes are set.
template <typename T>
void BoundingBoxT<T>::SetBoundsX(T bound1, T bound2)
{
    orderedBounds(bound1, bound2, m_min.x, m_max.x);
}

template <typename T>
void BoundingBoxT<T>::SetBoundsY(T bound1, T bound2)
{
    orderedBounds(bound1, bound2, m_min.y, m_max.y);
}

template <typename T>
void BoundingBoxT<T>::SetBoundsZ(T bound1, T bound2)
{
    orderedBounds(bound1, bound2, m_min.z, m_max.z);
}

// With x from 0 to 10, a new minimum of 5 gives 5 to 10, and one of 12 gives 12 to 12. On a
// default box the maximum follows on every axis, leaving a box of just that point.
template <typename T>
void BoundingBoxT<T>::SetMin(const Point& point)
{
    m_min = point;
    for (auto c : Axes::coordinates<Point>)
        if (point.*c > m_max.*c)
            m_max.*c = point.*c;
}

template <typename T>
void BoundingBoxT<T>::SetMax(const Point& point)
{
    m_max = point;
    for (auto c : Axes::coordinates<Point>)
        if (point.*c < m_min.*c)
            m_min.*c = point.*c;
}

template <typename T>
typename BoundingBoxT<T>::Point BoundingBoxT<T>::GetCenter() const
{
    return {middle(m_min.x, m_max.x), middle(m_min.y, m_max.y), middle(m_min.z, m_max.z)};
}

template <typename T>
T BoundingBoxT<T>::GetWidth() const
{
    return clampedExtent(m_min.x, m_max.x);
}

template <typename T>
T BoundingBoxT<T>::GetHeight() const
{
    return clampedExtent(m_min.y, m_max.y);
}

template <typename T>
T BoundingBoxT<T>::GetDepth() const
{
    return clampedExtent(m_min.z, m_max.z);
}

template <typename T>
typename BoundingBoxT<T>::Size BoundingBoxT<T>::GetSize() const
{
    return {GetWidth(), GetHeight(), GetDepth()};
}

// For finite extents, one axis without length makes the product 0, so flat boxes give 0 as well as
// empty ones.
template <typename T>
T BoundingBoxT<T>::GetArea() const
{
    return Arithmetic::multiply(Arithmetic::multiply(GetWidth(), GetHeight()), GetDepth());
}

template <typename T>
T BoundingBoxT<T>::GetMaxDimension() const
{
    return std::max(std::max(GetWidth(), GetHeight()), GetDepth());
}

template <typename T>
typename BoundingBoxT<T>::Range BoundingBoxT<T>::GetRangeX() const
{
    return rangeOf(m_min.x, m_max.x);
}

template <typename T>
typename BoundingBoxT<T>::Range BoundingBoxT<T>::GetRangeY() const
{
    return rangeOf(m_min.y, m_max.y);
}

template <typename T>
typename BoundingBoxT<T>::Range BoundingBoxT<T>::GetRangeZ() const
{
    return rangeOf(m_min.z, m_max.z);
}

template <typename T>
bool BoundingBoxT<T>::IsEmpty() const
{
    // Equal bounds are not empty, so a single point counts as a box. Writing the test as !(min >
    // max) also makes a NaN bound count as not empty.
    return !Axes::allAxes(m_min, m_max, [](T min, T max) { return !(min > max); });
}

template <typename T>
bool BoundingBoxT<T>::Contains(const BoundingBoxT& other) const
{
    return Axes::containsBox(m_min, m_max, other.m_min, other.m_max);
}

// Only the ends of the other box are tested: against 0 to 10 an interval of 5 to 15 passes, but -5
// to 15 fails although it overlaps.
template <typename T>
bool BoundingBoxT<T>::PartiallyContains(const BoundingBoxT& other) const
{
    auto within = [](T min, T max, T value) { return min <= value && value <= max; };
    for (auto c : Axes::coordinates<Point>)
        if (!within(m_min.*c, m_max.*c, other.m_min.*c) && !within(m_min.*c, m_max.*c, other.m_max.*c))
            return false;
    return true;
}

template <typename T>
Storage::Settings& BoundingBoxT<T>::SerializeTo(Storage::Settings& node) const
{
    return GeometrySettings::writeCorners(node, "BoundingBox", m_min, m_max);
}

template <typename T>
void BoundingBoxT<T>::DeserializeFrom(const Storage::Settings& node)
{
    // Ordering happens only when readCorners asks for it; doing it every time would turn a stored
    // empty box into a filled one. Set gets copies, apart from the members it overwrites.
    if (GeometrySettings::readCorners(node, "BoundingBox", m_min, m_max))
        Set(Point(m_min), Point(m_max));
}

// The member bodies are visible only here, so a further coordinate type needs its own
// instantiation here and the matching extern declaration in the header.
template class BoundingBoxT<float>;
template class BoundingBoxT<double>;
template class BoundingBoxT<int>;
} // namespace Math
