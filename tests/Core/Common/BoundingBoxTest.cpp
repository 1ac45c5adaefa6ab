/*
 * Checks a three-dimensional box kept as a minimum and a maximum corner, for int, float and
 * double. A box is empty when an axis is inverted, and the default box is inverted as far as the
 * number type allows, which lets the first corner set on it replace both ends. Building a box from
 * two corners orders each axis, whereas building it from a centre and a size does not. The tests
 * end with integer boxes at the limits of 32 bits.
 */
#include "Core/Common/BoundingBox.h"

#include "GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Math;
using GeometryTest::text;

namespace
{
constexpr int intMax = std::numeric_limits<int>::max();
constexpr int intMin = std::numeric_limits<int>::min();

// Keeps the table of the containment test readable; the corners may come in any order.
BoundingBoxT<double> box3(double x1, double y1, double z1, double x2, double y2, double z2)
{
    return BoundingBoxT<double>(Point3T<double>(x1, y1, z1), Point3T<double>(x2, y2, z2));
}

template <typename T>
void expectCorners(const BoundingBoxT<T>& box, Point3T<T> min, Point3T<T> max)
{
    EXPECT_EQ(box.GetMin(), min) << text(box.GetMin());
    EXPECT_EQ(box.GetMax(), max) << text(box.GetMax());
}

// The measures and the centre of an empty box are zero instead of figures derived from its extreme
// corners.
TEST(BoundingBox, EmptyBox)
{
    const double dmax = std::numeric_limits<double>::max();
    const BoundingBoxT<double> box;
    expectCorners(box, {dmax, dmax, dmax}, {-dmax, -dmax, -dmax});
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(box.GetWidth(), 0.0);
    EXPECT_EQ(box.GetHeight(), 0.0);
    EXPECT_EQ(box.GetDepth(), 0.0);
    EXPECT_EQ(box.GetArea(), 0.0);
    EXPECT_EQ(box.GetMaxDimension(), 0.0);
    EXPECT_EQ(box.GetCenter(), Point3T<double>(0, 0, 0));
    // Read as a range, the inverted axis comes out in order and so spans the whole number range.
    EXPECT_EQ(box.GetRangeX(), RTE::RangeT<double>(-dmax, dmax));
    EXPECT_EQ(box.GetRangeZ(), RTE::RangeT<double>(-dmax, dmax));

    const BoundingBoxT<int> ints;
    expectCorners(ints, {intMax, intMax, intMax}, {intMin, intMin, intMin});
    EXPECT_EQ(ints.GetCenter(), Point3T<int>(0, 0, 0));
    EXPECT_EQ(ints.GetSize().width, 0);
    EXPECT_EQ(ints.GetRangeY(), RTE::RangeT<int>(intMin, intMax));
    const float fmax = std::numeric_limits<float>::max();
    expectCorners(BoundingBoxT<float>(), {fmax, fmax, fmax}, {-fmax, -fmax, -fmax});
    EXPECT_EQ(BoundingBoxT<float>().GetCenter(), Point3T<float>(0, 0, 0));
}

TEST(BoundingBox, ConstructorsOrderEveryAxis)
{
    expectCorners(BoundingBoxT<double>(Point3T<double>(4, 0, 9), Point3T<double>(1, 5, 2)), {1, 0, 2}, {4, 5, 9});
    // The six numbers are pairs per axis, not two points: x from 3 and 1, y from 0 and 2, z from 5
    // and 5.
    const BoundingBoxT<double> six(3, 1, 0, 2, 5, 5);
    expectCorners(six, {1, 0, 5}, {3, 2, 5});
    // A flat box with equal ends on one axis has no depth but is not empty.
    EXPECT_FALSE(six.IsEmpty());
    EXPECT_EQ(six.GetDepth(), 0.0);
    const BoundingBoxT<float> ranges(RTE::RangeT<float>(3, 1), RTE::RangeT<float>(0, 2), RTE::RangeT<float>(5, 5));
    expectCorners(ranges, {1, 0, 5}, {3, 2, 5});
    EXPECT_EQ(ranges.GetRangeX(), RTE::RangeT<float>(1, 3));

    BoundingBoxT<int> box;
    box.Set({1, 1, 1}, {0, 2, 0});
    expectCorners(box, {0, 1, 0}, {1, 2, 1});
    // Changes one axis, ordering its two values, and leaves the other two as they were.
    box.SetBoundsX(5, 2);
    box.SetBoundsZ(-1, 7);
    expectCorners(box, {2, 1, -1}, {5, 2, 7});
    box.SetBoundsY(3, 3);
    expectCorners(box, {2, 3, -1}, {5, 3, 7});

    // NaN fails the ordering test: the second value becomes the minimum.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const BoundingBoxT<double> withNan(Point3T<double>(nan, 0, 0), Point3T<double>(1, 0, 0));
    EXPECT_EQ(withNan.GetMin().x, 1.0);
    EXPECT_TRUE(std::isnan(withNan.GetMax().x));
}

TEST(BoundingBox, CentreAndSize)
{
    // Half the size goes to each side in integer division: 3 / 2 = 1 gives x from 4 to 6, so an
    // odd size loses one.
    const BoundingBoxT<int> ints({5, 5, 5}, Size3T<int>(3, 4, 0));
    expectCorners(ints, {4, 3, 5}, {6, 7, 5});
    EXPECT_EQ(ints.GetCenter(), Point3T<int>(5, 5, 5));

    // The ends are not swapped here: 0 - (-1) = 1 becomes the minimum and -1 the maximum, which
    // makes the box empty.
    const BoundingBoxT<float> negative({0, 0, 0}, Size3T<float>(-2, 2, 2));
    EXPECT_TRUE(negative.IsEmpty());
    EXPECT_EQ(negative.GetMin().x, 1.0f);
    EXPECT_EQ(negative.GetMax().x, -1.0f);
    EXPECT_EQ(negative.GetWidth(), 0.0f);

    const BoundingBoxT<double> doubles({1, 2, 3}, Size3T<double>(1, 2, 3));
    expectCorners(doubles, {0.5, 1, 1.5}, {1.5, 3, 4.5});
    EXPECT_EQ(doubles.GetCenter(), Point3T<double>(1, 2, 3));
    const Size3T<double> size = doubles.GetSize();
    EXPECT_EQ(size.width, 1.0);
    EXPECT_EQ(size.height, 2.0);
    EXPECT_EQ(size.depth, 3.0);
    // The area of this box type is the volume, 1 * 2 * 3.
    EXPECT_EQ(doubles.GetArea(), 6.0);
    EXPECT_EQ(doubles.GetMaxDimension(), 3.0);

    const BoundingBoxT<int> box(Point3T<int>(0, 0, 0), Point3T<int>(2, 3, 4));
    EXPECT_EQ(box.GetArea(), 24);
    EXPECT_EQ(box.GetMaxDimension(), 4);
    // The x centre of -3 and 0 is -1.5, which is cut towards zero and not rounded down to -2.
    EXPECT_EQ(BoundingBoxT<int>(Point3T<int>(-3, 0, 0), Point3T<int>(0, 1, 1)).GetCenter(), Point3T<int>(-1, 0, 0));
}

TEST(BoundingBox, SetMinAndSetMaxKeepTheAxesOrdered)
{
    BoundingBoxT<double> box;
    // On an empty box the maximum lies below any new minimum, so it is pulled along and the box
    // becomes a single point.
    box.SetMin({1, 2, 3});
    expectCorners(box, {1, 2, 3}, {1, 2, 3});
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_EQ(box.GetMaxDimension(), 0.0);
    // Only x is in conflict: the new maximum 0 lies below the minimum 1 and pulls it down to 0.
    // The minimum of y and z stays.
    box.SetMax({0, 5, 5});
    expectCorners(box, {0, 2, 3}, {0, 5, 5});
    box.SetMin({-1, 6, 0});
    expectCorners(box, {-1, 6, 0}, {0, 6, 5});
}

TEST(BoundingBox, Containment)
{
    const BoundingBoxT<double> box(Point3T<double>(0, 0, 0), Point3T<double>(10, 10, 10));
    struct Case
    {
        BoundingBoxT<double> other;
        bool contains;
        bool partially;
    };
    // Borders count as inside, so a box starting at z = 10 still touches. A box that reaches past
    // both ends of an axis is not partially contained: z from -5 to 20 gives false although x and
    // y fit.
    const Case cases[] = {
        {box3(2, 2, 2, 3, 3, 3), true, true},     {box, true, true},
        {box3(-1, 2, 2, 3, 3, 3), false, true},   {box3(5, 5, 5, 20, 20, 20), false, true},
        {box3(-5, 5, 5, 5, 6, 6), false, true},   {box3(-5, -5, -5, 20, 20, 20), false, false},
        {box3(11, 0, 0, 12, 1, 1), false, false}, {box3(0, 0, 10, 1, 1, 30), false, true},
        {box3(0, 0, -5, 1, 1, 20), false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(box.Contains(c.other), c.contains) << text(c.other.GetMin()) << text(c.other.GetMax());
        EXPECT_EQ(box.PartiallyContains(c.other), c.partially) << text(c.other.GetMin()) << text(c.other.GetMax());
    }
    // An empty box counts as contained even though its corners lie far outside, and this holds for
    // an empty container too.
    EXPECT_TRUE(box.Contains(BoundingBoxT<double>()));
    EXPECT_TRUE(BoundingBoxT<double>().Contains(BoundingBoxT<double>()));
}

TEST(BoundingBox, IntegerOverflowIsDefined)
{
    // The centre is exact even where the 32-bit sum of the corners would overflow.
    const BoundingBoxT<int> high(Point3T<int>(2147483000, intMax, intMin), Point3T<int>(intMax, intMax, intMin + 2));
    // For x the sum is 4294966647, and half of it, cut to a whole number, is 2147483323.
    EXPECT_EQ(high.GetCenter(), Point3T<int>(2147483323, intMax, intMin + 1));
    // Extents and the volume wrap at 32 bits.
    const BoundingBoxT<int> wide(Point3T<int>(-2000000000, 0, 0), Point3T<int>(2000000000, 65536, 65536));
    // The true width 4000000000 less 2^32 is -294967296.
    EXPECT_EQ(wide.GetWidth(), -294967296);
    // 65536 * 65536 is exactly 2^32, which wraps to 0.
    EXPECT_EQ(BoundingBoxT<int>(Point3T<int>(0, 0, 0), Point3T<int>(65536, 65536, 1)).GetArea(), 0);
    // Half the size is 2, so the upper end wraps past the largest int to the smallest plus 1. It
    // then lies below the lower end, which makes the box empty.
    const BoundingBoxT<int> beyond({intMax, 0, 0}, Size3T<int>(4, 0, 0));
    EXPECT_EQ(beyond.GetMin().x, intMax - 2);
    EXPECT_EQ(beyond.GetMax().x, intMin + 1);
    EXPECT_TRUE(beyond.IsEmpty());
}
} // namespace
