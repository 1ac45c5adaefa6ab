/*
 * Implements axis-aligned boxes of two, three and four dimensions as pairs of corners. The
 * per-axis work goes to the Axes helpers, shared by the 2-D class and the template behind the 3-D
 * and 4-D boxes. Reversed corners are a legal state that stands for an empty or disjoint box, so
 * ordering is left to the two-corner paths and to reads with a missing corner. The instantiations
 * at the end supply the code for four element types.
 */
#include "Core/Common/Rectangle.h"

#include "Core/Common/GeometryAxes.h"
#include "Core/Common/GeometrySettings.h"

#include <algorithm>
#include <ostream>
#include <type_traits>

namespace Math
{
namespace
{
// Extent along one axis as double: max - min when max is greater, else 0. Integer
// extents are formed in double, where they are exact and cannot wrap.
template <typename T>
double extentAsDouble(T min, T max)
{
    // The negated comparison makes a NaN corner give 0 as well.
    if (!(max > min))
        return 0.0;
    // Corners -2000000000 and 2000000000 give 4000000000, more than a 32-bit int holds. Floating
    // types are subtracted in T and then widened.
    if constexpr (std::is_integral_v<T>)
        return static_cast<double>(max) - static_cast<double>(min);
    else
        return static_cast<double>(max - min);
}
} // namespace

// ---- Rectangle2T --------------------------------------------------------------------

template <typename T>
Rectangle2T<T>::Rectangle2T() : m_min(Axes::emptyMinimum<Point>()), m_max(Axes::emptyMaximum<Point>())
{
}

template <typename T>
Rectangle2T<T>::Rectangle2T(const Point& corner1, const Point& corner2) : m_min(corner1), m_max(corner2)
{
    // The corners of an empty rectangle passed in here become the full range of T; copy an empty
    // rectangle by assignment instead.
    SwapMinMaxIfRequired();
}

// A negative size leaves a reversed axis: origin (5, 5) and size (-2, 3) give the maximum (3, 8),
// which IsValid rejects.
template <typename T>
Rectangle2T<T>::Rectangle2T(const Point& origin, const Size& size) : m_min(origin), m_max(Axes::shifted(origin, size))
{
}

template <typename T>
Rectangle2T<T>::Rectangle2T(const T& x1, const T& y1, const T& x2, const T& y2)
    : Rectangle2T(Point(x1, y1), Point(x2, y2))
{
}

template <typename T>
void Rectangle2T<T>::Set(const Point& corner1, const Point& corner2)
{
    *this = Rectangle2T(corner1, corner2);
}

template <typename T>
void Rectangle2T<T>::SwapMinMaxIfRequired()
{
    Axes::order(m_min, m_max);
}

template <typename T>
typename Rectangle2T<T>::Size Rectangle2T<T>::GetSize() const
{
    // The last argument asks for clamping at 0. The corners are inclusive, but the extent is a
    // plain difference: 0 to 9 gives 9, not 10.
    return Axes::extent<Size>(m_min, m_max, true);
}

template <typename T>
Point2T<double> Rectangle2T<T>::GetCenter() const
{
    // Adding half the extent keeps halves for integer corners: 1 to 4 gives 1 + 0.5 * 3 = 2.5. On
    // a reversed axis the extent is 0, so the centre is the minimum.
    return {static_cast<double>(m_min.x) + 0.5 * extentAsDouble(m_min.x, m_max.x),
            static_cast<double>(m_min.y) + 0.5 * extentAsDouble(m_min.y, m_max.y)};
}

template <typename T>
T Rectangle2T<T>::GetArea() const
{
    // Without clamped sides, two reversed axes would multiply to a positive area. With a 32-bit
    // int, 70000 by 70000 wraps to 605032704.
    const Size size = GetSize();
    return Arithmetic::multiply(size.width, size.height);
}

template <typename T>
T Rectangle2T<T>::GetMaxDimension() const
{
    const Size size = GetSize();
    return std::max(size.width, size.height);
}

template <typename T>
bool Rectangle2T<T>::IsValid() const
{
    return Axes::allAxes(m_max, m_min, [](auto max, auto min) { return max >= min; });
}

template <typename T>
bool Rectangle2T<T>::Contains(const Point& point) const
{
    return Axes::containsPoint(m_min, m_max, point);
}

template <typename T>
bool Rectangle2T<T>::Contains(const Rectangle2T& other) const
{
    return Axes::containsBox(m_min, m_max, other.m_min, other.m_max);
}

template <typename T>
Rectangle2T<T>& Rectangle2T<T>::operator|=(const Point& point)
{
    // The point serves as both corners of a box without extent. From empty, (3, 7) sets both
    // corners to (3, 7); (1, 9) then widens them to (1, 7) and (3, 9).
    Axes::grow(m_min, m_max, point, point);
    return *this;
}

template <typename T>
Rectangle2T<T>& Rectangle2T<T>::operator|=(const Rectangle2T& other)
{
    Axes::grow(m_min, m_max, other.m_min, other.m_max);
    return *this;
}

template <typename T>
Rectangle2T<T>& Rectangle2T<T>::operator&=(const Rectangle2T& other)
{
    // The ranges 0 to 4 and 6 to 9 give 6 to 4. Ordering that would turn the gap into a rectangle
    // from 4 to 6, so it stays reversed for IsValid to detect.
    for (auto c : Axes::coordinates<Point>)
    {
        m_min.*c = std::max(m_min.*c, other.m_min.*c);
        m_max.*c = std::min(m_max.*c, other.m_max.*c);
    }
    return *this;
}

template <typename T>
Storage::Settings& Rectangle2T<T>::SerializeTo(Storage::Settings& node) const
{
    return GeometrySettings::writeCorners(node, "Rectangle", m_min, m_max);
}

template <typename T>
void Rectangle2T<T>::DeserializeFrom(const Storage::Settings& node)
{
    // The result tells whether to order. Two stored corners must skip it, or a saved empty
    // rectangle would come back as the full range of T.
    if (GeometrySettings::readCorners(node, "Rectangle", m_min, m_max))
        SwapMinMaxIfRequired();
}

template <typename T>
std::ostream& operator<<(std::ostream& stream, const Rectangle2T<T>& rectangle)
{
    return stream << rectangle.GetMin() << "; " << rectangle.GetMax();
}

// ---- Rectangle3T and Rectangle4T ----------------------------------------------------

template <typename P, typename S>
AxisBoxT<P, S>::AxisBoxT() : m_topLeft(Axes::emptyMinimum<P>()), m_bottomRight(Axes::emptyMaximum<P>())
{
}

template <typename P, typename S>
AxisBoxT<P, S>::AxisBoxT(const Point& corner1, const Point& corner2) : m_topLeft(corner1), m_bottomRight(corner2)
{
    SwapMinMaxIfRequired();
}

template <typename P, typename S>
AxisBoxT<P, S>::AxisBoxT(const Point& origin, const Size& size)
    : m_topLeft(origin), m_bottomRight(Axes::shifted(origin, size))
{
}

template <typename P, typename S>
void AxisBoxT<P, S>::Set(const Point& corner1, const Point& corner2)
{
    *this = AxisBoxT(corner1, corner2);
}

template <typename P, typename S>
void AxisBoxT<P, S>::SwapMinMaxIfRequired()
{
    Axes::order(m_topLeft, m_bottomRight);
}

template <typename P, typename S>
void AxisBoxT<P, S>::SetSize(const Size& size)
{
    m_bottomRight = Axes::shifted(m_topLeft, size);
}

template <typename P, typename S>
S AxisBoxT<P, S>::GetSize() const
{
    // Unlike in Rectangle2T, a reversed axis of a signed type keeps its sign: 5 to 3 gives -2.
    return Axes::extent<S>(m_topLeft, m_bottomRight, false);
}

template <typename P, typename S>
bool AxisBoxT<P, S>::Contains(const Point& point) const
{
    return Axes::containsPoint(m_topLeft, m_bottomRight, point);
}

template <typename P, typename S>
bool AxisBoxT<P, S>::Contains(const AxisBoxT& other) const
{
    return Axes::containsBox(m_topLeft, m_bottomRight, other.m_topLeft, other.m_bottomRight);
}

template <typename P, typename S>
AxisBoxT<P, S>& AxisBoxT<P, S>::operator|=(const Point& point)
{
    Axes::grow(m_topLeft, m_bottomRight, point, point);
    return *this;
}

template <typename P, typename S>
AxisBoxT<P, S>& AxisBoxT<P, S>::operator|=(const AxisBoxT& other)
{
    Axes::grow(m_topLeft, m_bottomRight, other.m_topLeft, other.m_bottomRight);
    return *this;
}

template <typename P, typename S>
Storage::Settings& AxisBoxT<P, S>::SerializeTo(Storage::Settings& node) const
{
    node.Set(QStringLiteral("TopLeft"), m_topLeft);
    node.Set(QStringLiteral("BottomRight"), m_bottomRight);
    return node;
}

template <typename P, typename S>
void AxisBoxT<P, S>::DeserializeFrom(const Storage::Settings& node)
{
    const QString minKey = QStringLiteral("TopLeft");
    const QString maxKey = QStringLiteral("BottomRight");
    // A missing key keeps the old corner, so the result depends on the box before the call: a kept
    // maximum of 5 and a stored minimum of 8 end up as 5 to 8.
    node.Read(minKey, m_topLeft);
    node.Read(maxKey, m_bottomRight);
    // As for the 2-D rectangle: only a box that kept one of its corners is ordered.
    if (node.Contains(minKey) != node.Contains(maxKey))
        SwapMinMaxIfRequired();
}

template <typename P, typename S>
std::ostream& operator<<(std::ostream& stream, const AxisBoxT<P, S>& box)
{
    return stream << "(p1: " << box.GetMin() << " p2: " << box.GetMax() << ')';
}

// The member bodies are in this .cpp, so a new element type needs an entry here and in the
// header's extern list. Stream operators are listed separately because instantiating a class does
// not instantiate free functions.
#define WEX_INSTANTIATE_RECTANGLES(Type)                                                                               \
    template class Rectangle2T<Type>;                                                                                  \
    template class AxisBoxT<Point3T<Type>, Size3T<Type>>;                                                              \
    template class AxisBoxT<Point4T<Type>, Size4T<Type>>;                                                              \
    template std::ostream& operator<<(std::ostream&, const Rectangle2T<Type>&);                                        \
    template std::ostream& operator<<(std::ostream&, const Rectangle3T<Type>&);                                        \
    template std::ostream& operator<<(std::ostream&, const Rectangle4T<Type>&);

WEX_INSTANTIATE_RECTANGLES(float)
WEX_INSTANTIATE_RECTANGLES(double)
WEX_INSTANTIATE_RECTANGLES(int)
WEX_INSTANTIATE_RECTANGLES(unsigned int)

#undef WEX_INSTANTIATE_RECTANGLES
} // namespace Math
