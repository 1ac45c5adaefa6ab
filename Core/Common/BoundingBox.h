#pragma once

#include "Core/Common/Point.h"
#include "Core/Common/Range.h"
#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"

namespace Storage
{
class Settings;
}

namespace Math
{
//! An axis-aligned 3-D box held as an inclusive minimum and maximum corner.
//!
//! The default box is empty: its minimum holds the largest and its maximum the lowest
//! finite value of T. A box is empty when the minimum exceeds the maximum on some axis.
//! The two-corner, range and six-scalar constructors, Set and SetBoundsX/Y/Z order each
//! axis; the centre-and-size constructor does not. Integer extents, volumes and sums wrap
//! at 32 bits; the integer centre is exact.
template <typename T>
class WEXBASE_EXPORT BoundingBoxT
{
public:
    using Point = Point3T<T>;
    using Size = Size3T<T>;
    using Range = RTE::RangeT<T>;

    BoundingBoxT();
    BoundingBoxT(const Point& corner1, const Point& corner2);
    //! Centre -/+ half the size on every axis; a negative size makes the box empty.
    BoundingBoxT(const Point& center, const Size& size);
    BoundingBoxT(const Range& x, const Range& y, const Range& z);
    BoundingBoxT(const T& x1, const T& x2, const T& y1, const T& y2, const T& z1, const T& z2);
    BoundingBoxT(const BoundingBoxT& other) = default;
    BoundingBoxT& operator=(const BoundingBoxT& other) = default;

    void Set(const Point& corner1, const Point& corner2);
    void SetBoundsX(T bound1, T bound2);
    void SetBoundsY(T bound1, T bound2);
    void SetBoundsZ(T bound1, T bound2);
    //! The minimum becomes the point; the maximum rises where the point lies above it.
    void SetMin(const Point& point);
    //! The maximum becomes the point; the minimum drops where the point lies below it.
    void SetMax(const Point& point);

    const Point& GetMin() const { return m_min; }
    const Point& GetMax() const { return m_max; }
    Point GetCenter() const;

    //! Maximum - minimum along the axis, 0 where the maximum is not greater.
    T GetWidth() const;
    T GetHeight() const;
    T GetDepth() const;
    Size GetSize() const;
    //! Width x height x depth: the volume.
    T GetArea() const;
    T GetMaxDimension() const;

    //! The smaller and the larger corner coordinate of the axis, ordered even for an empty box.
    Range GetRangeX() const;
    Range GetRangeY() const;
    Range GetRangeZ() const;

    bool IsEmpty() const;
    //! The other box lies within this one (the empty box lies within every box).
    bool Contains(const BoundingBoxT& other) const;
    //! On every axis one end of the other box lies within this box's interval.
    bool PartiallyContains(const BoundingBoxT& other) const;

    //! Class "BoundingBox" with the corners as child points "Min" and "Max".
    Storage::Settings& SerializeTo(Storage::Settings& node) const;
    //! A node of another class gives the box from the origin to the origin. With both
    //! corners present the box reads back exactly as stored (an empty box stays empty);
    //! a missing corner reads as the origin, ordered against the other one.
    void DeserializeFrom(const Storage::Settings& node);

private:
    Point m_min;
    Point m_max;
};

extern template class BoundingBoxT<float>;
extern template class BoundingBoxT<double>;
extern template class BoundingBoxT<int>;
} // namespace Math
