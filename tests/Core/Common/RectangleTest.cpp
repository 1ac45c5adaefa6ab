/*
 * Checks two-, three- and four-dimensional boxes, each kept as a minimum and a maximum corner,
 * with signed, unsigned and floating elements. The tests pin down how corners get ordered:
 * building from two points sorts each axis, while building from an origin and a size, or calling
 * SetSize, leaves a negative extent unordered until SwapMinMaxIfRequired. They also fix the empty
 * state, the inclusive bounds, the wrapping of integer results and the exact text output. Each
 * test builds its own boxes, so the order of the tests does not matter.
 */
#include "Core/Common/Rectangle.h"

#include "GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Math;
using GeometryTest::text;

namespace
{
constexpr int intMax = std::numeric_limits<int>::max();
constexpr int intMin = std::numeric_limits<int>::min();

// Each box converts only to the next lower dimension.
template <typename Box>
concept ToTwoDimensions = requires(Box box)
{
    // Only checked for whether it compiles; nothing is called.
    box.ToRectangle2();
};
template <typename Box>
concept ToThreeDimensions = requires(Box box)
{
    box.ToRectangle3();
};
// A conversion added or removed by mistake stops the build here instead of failing a test.
static_assert(ToTwoDimensions<Rectangle3T<int>> && !ToThreeDimensions<Rectangle3T<int>>);
static_assert(ToThreeDimensions<Rectangle4T<float>> && !ToTwoDimensions<Rectangle4T<float>>);

// T is deduced from all three arguments and must agree, hence literals such as 0u and 0.0f at the
// calls.
template <typename T>
void expectSize(const Size2T<T>& size, T width, T height)
{
    EXPECT_EQ(size.width, width);
    EXPECT_EQ(size.height, height);
}

TEST(Rectangle, EmptyRectanglesOfEveryElementType)
{
    // The lowest float is -max(); numeric_limits<float>::min() is the smallest positive normal
    // value and would not serve as an empty maximum.
    const float fmax = std::numeric_limits<float>::max();
    const double dmax = std::numeric_limits<double>::max();
    EXPECT_EQ(Rectangle2T<float>().GetMin(), Point2T<float>(fmax, fmax));
    EXPECT_EQ(Rectangle2T<float>().GetMax(), Point2T<float>(-fmax, -fmax));
    EXPECT_EQ(Rectangle2T<double>().GetMax(), Point2T<double>(-dmax, -dmax));
    EXPECT_EQ(Rectangle2T<int>().GetMin(), Point2T<int>(intMax, intMax));
    EXPECT_EQ(Rectangle2T<int>().GetMax(), Point2T<int>(intMin, intMin));
    EXPECT_EQ(Rectangle3T<unsigned int>().GetMin(), Point3T<unsigned int>(4294967295u, 4294967295u, 4294967295u));
    EXPECT_EQ(Rectangle4T<unsigned int>().GetMax(), Point4T<unsigned int>(0, 0, 0, 0));
    EXPECT_EQ(Rectangle4T<double>().GetMin(), Point4T<double>(dmax, dmax, dmax, dmax));

    Rectangle2T<float> empty;
    EXPECT_FALSE(empty.IsValid());
    expectSize(empty.GetSize(), 0.0f, 0.0f);
    EXPECT_EQ(empty.GetArea(), 0.0f);
    // Plain unsigned subtraction, 0 - 4294967295, would wrap to 1, so the empty case must give 0
    // explicitly.
    EXPECT_EQ(Rectangle2T<unsigned int>().GetSize().width, 0u);

    // With the empty limits, min(fmax, 2) and max(-fmax, 2) both give 2, so the first point
    // becomes both corners. The address comparison checks that the operator returns the rectangle
    // itself.
    EXPECT_EQ(&(empty |= Point2T<float>(2, 3)), &empty);
    EXPECT_EQ(empty, Rectangle2T<float>(Point2T<float>(2, 3), Point2T<float>(2, 3)));
    // A single point is valid although its size is zero, so a zero size does not mean empty.
    EXPECT_TRUE(empty.IsValid());
    expectSize(empty.GetSize(), 0.0f, 0.0f);
}

TEST(Rectangle, CornersExtentCentreAndArea)
{
    // Each axis is sorted on its own: x 5 and 2 become 2..5, y 1 and 4 stay 1..4.
    const Rectangle2T<int> r(5, 1, 2, 4);
    EXPECT_EQ(r.GetMin(), Point2T<int>(2, 1));
    EXPECT_EQ(r.GetMax(), Point2T<int>(5, 4));
    expectSize(r.GetSize(), 3, 3);
    EXPECT_EQ(r.GetArea(), 9);
    EXPECT_EQ(r.GetMaxDimension(), 3);
    // The centre is in double even for int corners: (2 + 5) / 2 is 3.5, not 3.
    EXPECT_EQ(r.GetCenter(), Point2T<double>(3.5, 2.5));
    EXPECT_EQ(Rectangle2T<int>(0, 0, 3, 3).GetCenter(), Point2T<double>(1.5, 1.5));
    EXPECT_EQ(Rectangle2T<double>(0, 0, 4, 1.5).GetMaxDimension(), 4.0);

    Rectangle2T<double> s;
    s.Set(Point2T<double>(1, 8), Point2T<double>(-1, 2));
    EXPECT_EQ(s, Rectangle2T<double>(-1, 2, 1, 8));
    EXPECT_NE(s, Rectangle2T<double>(-1, 2, 1, 8.5));

    // From an origin and a size: not ordered.
    const Rectangle2T<float> sized(Point2T<float>(0, 0), Size2T<float>(-2, 3));
    EXPECT_EQ(sized.GetMin(), Point2T<float>(0, 0));
    EXPECT_EQ(sized.GetMax(), Point2T<float>(-2, 3));
    EXPECT_FALSE(sized.IsValid());
    // Width would be -2 - 0 = -2 and is clamped to 0; the ordered y axis keeps its 3.
    expectSize(sized.GetSize(), 0.0f, 3.0f);
    Rectangle2T<float> swapped(sized);
    // Swaps only the axes that are out of order: x becomes -2..0, y stays 0..3.
    swapped.SwapMinMaxIfRequired();
    EXPECT_EQ(swapped, Rectangle2T<float>(-2, 0, 0, 3));
}

TEST(Rectangle, Containment)
{
    const Rectangle2T<int> r(0, 0, 10, 10);
    EXPECT_EQ(r.GetSize().width, 10);
    struct Case
    {
        Point2T<int> point;
        bool inside;
    };
    // Both edges are inside: the width is 10, yet x = 0 and x = 10 both belong to the rectangle.
    const Case cases[] = {{{10, 10}, true}, {{0, 0}, true}, {{5, 10}, true}, {{11, 0}, false}, {{0, -1}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(r.Contains(c.point), c.inside) << text(c.point);

    EXPECT_TRUE(r.Contains(r));
    // An empty rectangle lies within any other here, and comparing corners agrees: intMax >= 0 and
    // intMin <= 10.
    EXPECT_TRUE(r.Contains(Rectangle2T<int>()));
    EXPECT_TRUE(Rectangle2T<int>().Contains(Rectangle2T<int>()));
    EXPECT_TRUE(r.Contains(Rectangle2T<int>(2, 2, 10, 3)));
    EXPECT_FALSE(r.Contains(Rectangle2T<int>(2, 2, 11, 3)));

    const Rectangle3T<double> box(Point3T<double>(0, 0, 0), Point3T<double>(1, 1, 1));
    EXPECT_TRUE(box.Contains(Point3T<double>(1, 0.5, 0)));
    EXPECT_FALSE(box.Contains(Point3T<double>(0.5, 0.5, 1.01)));
    EXPECT_TRUE(box.Contains(Rectangle3T<double>()));
    const Rectangle4T<int> span(Point4T<int>(0, 0, 0, 0), Point4T<int>(2, 2, 2, 2));
    // Only the fourth coordinate is outside, so a test that ignored it would pass this point.
    EXPECT_FALSE(span.Contains(Point4T<int>(1, 1, 1, 3)));
    EXPECT_TRUE(span.Contains(Point4T<int>(1, 1, 1, 2)));
}

TEST(Rectangle, UnionAndIntersection)
{
    Rectangle2T<int> a(0, 0, 2, 2);
    a |= Rectangle2T<int>(-1, 1, 1, 5);
    EXPECT_EQ(a, Rectangle2T<int>(-1, 0, 2, 5));
    Rectangle2T<int> empty;
    // Empty is the neutral start for a union, so a bounding box can be grown from a default
    // rectangle.
    empty |= a;
    EXPECT_EQ(empty, a);

    Rectangle2T<int> disjoint(0, 0, 2, 2);
    EXPECT_EQ(&(disjoint &= Rectangle2T<int>(3, 3, 4, 4)), &disjoint);
    // Intersection takes the larger minimum, 3, and the smaller maximum, 2. The crossed corners
    // stay as they are and are not reset to the empty limits; IsValid is what tells that nothing
    // is shared.
    EXPECT_EQ(disjoint.GetMin(), Point2T<int>(3, 3));
    EXPECT_EQ(disjoint.GetMax(), Point2T<int>(2, 2));
    EXPECT_FALSE(disjoint.IsValid());
    expectSize(disjoint.GetSize(), 0, 0);

    Rectangle2T<int> touching(0, 0, 2, 2);
    // Sharing only the edge x = 2 gives a valid rectangle of width 0, unlike the disjoint case.
    touching &= Rectangle2T<int>(2, 0, 4, 2);
    EXPECT_EQ(touching, Rectangle2T<int>(2, 0, 2, 2));
    EXPECT_TRUE(touching.IsValid());

    // An unsigned rectangle with minimum 5 and maximum 3 on x has width 0, not a wrapped value.
    Rectangle2T<unsigned int> u(0, 0, 3, 3);
    u &= Rectangle2T<unsigned int>(5, 0, 9, 3);
    EXPECT_EQ(u.GetMin().x, 5u);
    EXPECT_EQ(u.GetMax().x, 3u);
    // In 32 bits 3 - 5 would wrap to 4294967294.
    expectSize(u.GetSize(), 0u, 3u);
    EXPECT_EQ(u.GetArea(), 0u);

    Rectangle3T<float> grown;
    grown |= Point3T<float>(1, 2, 3);
    grown |= Point3T<float>(-1, 5, 0);
    EXPECT_EQ(grown, Rectangle3T<float>(Point3T<float>(-1, 2, 0), Point3T<float>(1, 5, 3)));
    Rectangle4T<int> grown4;
    grown4 |= Rectangle4T<int>(Point4T<int>(1, 1, 1, 1), Point4T<int>(0, 0, 0, 0));
    EXPECT_EQ(grown4.GetMax(), Point4T<int>(1, 1, 1, 1));
}

TEST(Rectangle, ThreeAndFourDimensionalBoxes)
{
    Rectangle3T<int> box(Point3T<int>(5, 5, 5), Size3T<int>(-2, 1, 1));
    EXPECT_EQ(box.GetMax(), Point3T<int>(3, 6, 6));
    const Size3T<int> raw = box.GetSize();
    EXPECT_EQ(raw.width, -2) << "the extent of an unordered box is not clamped";
    // Dropping z also sorts the rest: x 5..3 becomes 3..5.
    EXPECT_EQ(box.ToRectangle2(), Rectangle2T<int>(3, 5, 5, 6));

    // The minimum stays at 5 and the maximum moves to minimum plus size, which also makes the box
    // ordered again.
    box.SetSize(Size3T<int>(1, 2, 3));
    EXPECT_EQ(box.GetMin(), Point3T<int>(5, 5, 5));
    EXPECT_EQ(box.GetMax(), Point3T<int>(6, 7, 8));
    box.Set(Point3T<int>(9, 0, 1), Point3T<int>(0, 9, 0));
    EXPECT_EQ(box.GetMin(), Point3T<int>(0, 0, 0));
    EXPECT_EQ(box.GetMax(), Point3T<int>(9, 9, 1));

    Rectangle4T<double> span(Point4T<double>(1, 2, 3, 4), Point4T<double>(0, 2, 5, -4));
    EXPECT_EQ(span.GetMin(), Point4T<double>(0, 2, 3, -4));
    EXPECT_EQ(span.GetMax(), Point4T<double>(1, 2, 5, 4));
    EXPECT_EQ(span.GetSize(), Size4T<double>(1, 0, 2, 8));
    // From minimum (0,2,3,-4) the last axis ends at -4 - 1 = -5, below its minimum, until the swap
    // below.
    span.SetSize(Size4T<double>(1, 1, 1, -1));
    EXPECT_EQ(span.GetMax(), Point4T<double>(1, 3, 4, -5));
    span.SwapMinMaxIfRequired();
    EXPECT_EQ(span.GetMin(), Point4T<double>(0, 2, 3, -5));
    EXPECT_EQ(span.GetMax(), Point4T<double>(1, 3, 4, -4));
    EXPECT_EQ(span.ToRectangle3(), Rectangle3T<double>(Point3T<double>(0, 2, 3), Point3T<double>(1, 3, 4)));
    EXPECT_EQ(Rectangle4T<int>(Point4T<int>(1, 2, 3, 4), Size4T<int>(1, 1, 1, 1)).GetMax(), Point4T<int>(2, 3, 4, 5));
}

TEST(Rectangle, IntegerOverflowWrapsAndCentreStaysExact)
{
    // intMax - 1 + 3 passes intMax by 2 and is expected to wrap to intMin + 1.
    const Rectangle2T<int> beyond(Point2T<int>(intMax - 1, 0), Size2T<int>(3, 1));
    EXPECT_EQ(beyond.GetMax(), Point2T<int>(intMin + 1, 1));

    const Rectangle2T<int> huge(-2000000000, -1, 2000000000, 1);
    // The corners are in order, so the clamp to 0 does not apply and the wrapped negative width
    // comes through: 4000000000 - 4294967296 = -294967296.
    expectSize(huge.GetSize(), -294967296, 2); // 4e9 wrapped at 32 bits
    EXPECT_EQ(huge.GetCenter(), Point2T<double>(0, 0));
    // 65536 * 65536 is 2^32, which wraps to 0 although the rectangle is not empty.
    EXPECT_EQ(Rectangle2T<int>(65536, 0, 131072, 65536).GetArea(), 0);
    // Double holds every 32-bit integer exactly, so the half is not lost.
    EXPECT_EQ(Rectangle2T<unsigned int>(0, 0, 4294967295u, 1).GetCenter(), Point2T<double>(2147483647.5, 0.5));

    Rectangle3T<unsigned int> box(Point3T<unsigned int>(4294967295u, 0, 0), Size3T<unsigned int>(2, 0, 0));
    EXPECT_EQ(box.GetMax().x, 1u);
}

TEST(Rectangle, TextForms)
{
    EXPECT_EQ(text(Rectangle2T<float>(1, 2, 3, 4)), "(1,2); (3,4)");
    // The exponent is written with at least two digits, so 1e-7 reads 1e-07.
    EXPECT_EQ(text(Rectangle2T<double>(0.5, -1, 2, 1e-7)), "(0.5,-1); (2,1e-07)");
    EXPECT_EQ(text(Rectangle3T<int>(Point3T<int>(1, 2, 3), Point3T<int>(4, 5, 6))), "(p1: (1,2,3) p2: (4,5,6))");
    // The comparison is exact, spacing included: no space after the first comma of a point, one
    // after each later comma.
    EXPECT_EQ(text(Rectangle4T<unsigned int>(Point4T<unsigned int>(1, 2, 3, 4), Point4T<unsigned int>(5, 6, 7, 8))),
              "(p1: (1,2, 3, 4) p2: (5,6, 7, 8))");
}
} // namespace
