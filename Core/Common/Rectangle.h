#pragma once

#include "Core/Common/Point.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"

#include <iosfwd>
#include <type_traits>

namespace Math
{
// Axis-aligned boxes of two, three and four dimensions, held as an inclusive minimum
// and maximum corner. The default box is empty: its minimum holds the largest and its
// maximum the lowest finite value of T, so growing it by points gives their bounds.
//
// The two-corner constructors, Set, SwapMinMaxIfRequired (and reading from settings)
// order every axis; the origin-and-size constructor, SetSize and the intersection do
// not. Integer sums and products wrap at the width of T.
//
// Settings form: the corners as child points, "Min" and "Max" under the class
// "Rectangle" (2-D), "TopLeft" and "BottomRight" without a class (3-D and 4-D).
template <typename T>
class WEXBASE_EXPORT Rectangle2T
{
public:
    using Point = Point2T<T>;
    using Size = Size2T<T>;

    Rectangle2T();
    Rectangle2T(const Point& corner1, const Point& corner2);
    //! Minimum = origin, maximum = origin + size; not ordered.
    Rectangle2T(const Point& origin, const Size& size);
    Rectangle2T(const T& x1, const T& y1, const T& x2, const T& y2);
    Rectangle2T(const Rectangle2T& other) = default;
    Rectangle2T& operator=(const Rectangle2T& other) = default;

    void Set(const Point& corner1, const Point& corner2);
    //! Exchanges minimum and maximum on every axis where the minimum is greater.
    void SwapMinMaxIfRequired();

    const Point& GetMin() const { return m_min; }
    const Point& GetMax() const { return m_max; }

    //! Maximum - minimum on each axis, 0 where the maximum is not greater.
    Size GetSize() const;
    //! Minimum + half the extent, in double.
    Point2T<double> GetCenter() const;
    T GetArea() const;
    T GetMaxDimension() const;
    //! Maximum >= minimum on both axes (degenerate rectangles are valid).
    bool IsValid() const;

    //! Inclusive on both ends of every axis.
    bool Contains(const Point& point) const;
    bool Contains(const Rectangle2T& other) const;

    //! Grows to include the point or the other rectangle.
    Rectangle2T& operator|=(const Point& point);
    Rectangle2T& operator|=(const Rectangle2T& other);
    //! Intersection; disjoint rectangles give an invalid one (minimum > maximum).
    Rectangle2T& operator&=(const Rectangle2T& other);

    bool operator==(const Rectangle2T& other) const { return m_min == other.m_min && m_max == other.m_max; }
    bool operator!=(const Rectangle2T& other) const { return !(*this == other); }

    Storage::Settings& SerializeTo(Storage::Settings& node) const;
    //! A node of another class gives the rectangle from the origin to the origin. With
    //! both corners present the rectangle reads back exactly as stored (an empty one stays
    //! empty); a missing corner reads as the origin, ordered against the other one.
    void DeserializeFrom(const Storage::Settings& node);

private:
    Point m_min;
    Point m_max;
};

//! The three- and four-dimensional boxes: one template over the corner type P
//! (Point3T or Point4T) and the matching size type S, named Rectangle3T and Rectangle4T.
//! The minimum corner is called TopLeft and the maximum corner BottomRight.
template <typename P, typename S>
class WEXBASE_EXPORT AxisBoxT
{
public:
    using value_type = typename P::value_type;
    using Point = P;
    using Size = S;

    AxisBoxT();
    AxisBoxT(const Point& corner1, const Point& corner2);
    AxisBoxT(const Point& origin, const Size& size);

    void Set(const Point& corner1, const Point& corner2);
    void SwapMinMaxIfRequired();
    //! Maximum = minimum + size; not ordered.
    void SetSize(const Size& size);

    Point GetMin() const { return m_topLeft; }
    Point GetMax() const { return m_bottomRight; }
    //! Maximum - minimum on every axis, not clamped.
    Size GetSize() const;

    bool Contains(const Point& point) const;
    bool Contains(const AxisBoxT& other) const;
    AxisBoxT& operator|=(const Point& point);
    AxisBoxT& operator|=(const AxisBoxT& other);

    bool operator==(const AxisBoxT& other) const
    {
        return m_topLeft == other.m_topLeft && m_bottomRight == other.m_bottomRight;
    }
    bool operator!=(const AxisBoxT& other) const { return !(*this == other); }

    Storage::Settings& SerializeTo(Storage::Settings& node) const;
    //! Reads each corner into the present one. With both corners present the box reads
    //! back exactly as stored; a missing corner is reported on the node ("Setting
    //! \"TopLeft\" not found.") and kept, and when only one is missing the corners are
    //! then ordered.
    void DeserializeFrom(const Storage::Settings& node);

    //! The 2-D rectangle of x and y (3-D boxes only), ordered.
    // Member templates, so that explicit instantiations of the class leave them out where
    // their constraint fails (clang instantiates constrained non-template members).
    template <typename Q = P>
    Rectangle2T<value_type> ToRectangle2() const requires std::is_same_v<Q, Point3T<value_type>>
    {
        return Rectangle2T<value_type>(m_topLeft.ToPoint2(), m_bottomRight.ToPoint2());
    }
    //! The 3-D box of x, y and z (4-D boxes only), ordered.
    template <typename Q = P>
    AxisBoxT<Point3T<value_type>, Size3T<value_type>> ToRectangle3()
        const requires std::is_same_v<Q, Point4T<value_type>>
    {
        return {m_topLeft.ToPoint3(), m_bottomRight.ToPoint3()};
    }

private:
    Point m_topLeft;
    Point m_bottomRight;
};

template <typename T>
using Rectangle3T = AxisBoxT<Point3T<T>, Size3T<T>>;
template <typename T>
using Rectangle4T = AxisBoxT<Point4T<T>, Size4T<T>>;

//! "min; max" in the points' text form.
template <typename T>
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const Rectangle2T<T>& rectangle);
//! "(p1: min p2: max)".
template <typename P, typename S>
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const AxisBoxT<P, S>& box);

#define WEX_DECLARE_RECTANGLES(Type)                                                                                   \
    extern template class Rectangle2T<Type>;                                                                           \
    extern template class AxisBoxT<Point3T<Type>, Size3T<Type>>;                                                       \
    extern template class AxisBoxT<Point4T<Type>, Size4T<Type>>;
WEX_DECLARE_RECTANGLES(float)
WEX_DECLARE_RECTANGLES(double)
WEX_DECLARE_RECTANGLES(int)
WEX_DECLARE_RECTANGLES(unsigned int)
#undef WEX_DECLARE_RECTANGLES
} // namespace Math
