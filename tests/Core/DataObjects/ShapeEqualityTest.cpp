/*
 * Pins down what shape equality looks at, what Clone carries over and how constructors and setters
 * change the values they get. Shape comparisons go through expectEqual, which takes two shapes by
 * their base interface and the expected verdict. The clone cases use it as a probe: they compare a
 * clone with its source and, for some shapes, put back a lost value such as the name and compare
 * again. Each test builds its own shapes, so none depends on another having run.
 */
#include "Core/DataObjects/ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace DataObjects;
using ShapeTest::Point;

// Checks both operand orders and both operators, so an operator== that depends on which shape
// stands left, or an operator!= that is not its exact negation, fails here.
void expectEqual(const I_Shape& a, const I_Shape& b, bool equal)
{
    EXPECT_EQ(a == b, equal);
    EXPECT_EQ(b == a, equal);
    EXPECT_EQ(a != b, !equal);
    EXPECT_EQ(b != a, !equal);
}

TEST(ShapeEquality, ToleranceCases)
{
    struct Case
    {
        const char* label;
        std::function<std::unique_ptr<I_Shape>()> a;
        std::function<std::unique_ptr<I_Shape>()> b;
        bool equal;
    };
    // The inner lambda runs only in the loop below, after cx and the other parameters are gone, so
    // it has to capture them by value.
    auto ellipse = [](double cx, double rx, double ry, double angle) {
        return [=] { return std::make_unique<EllipseShape>(Point(cx, 2), rx, ry, angle, true, 0); };
    };
    auto arrowed = [](double ratio, const char* name) {
        return [=] {
            auto shape = std::make_unique<ArrowedRangeShape>(1, 2, 3, RangeOrientation::Horizontal, true);
            shape->SetFixedAspectRatio(ratio);
            shape->SetName(name);
            return shape;
        };
    };
    auto axis = [](QPointF p) { return [=] { return std::make_unique<AxisShape>(p, QPointF(5, 5)); }; };
    auto twoPoint = [](QPointF p) { return [=] { return std::make_unique<TwoPointShape>(p, QPointF(5, 5)); }; };
    auto mark = [](QPointF p) {
        return [=] { return std::make_unique<MarkDefinitionShape>(QPointF(1, 1), QPointF(2, 2), p, false); };
    };
    // Two kinds of tolerance meet here. Ellipse radii and angle accept a difference of 1e-6 and
    // the area ratio one of 9e-6, but none accepts 2e-5, and the ellipse centre does not even
    // accept 1e-6. For the QPointF shapes the limit grows with the coordinate: at 1000 a shift of
    // 1e-10 is 1e-13 of the value and passes, while 1e-8 is 1e-11 of it and fails.
    const Case cases[] = {
        {"ellipse radius x 1e-6", ellipse(1, 3, 4, 30), ellipse(1, 3.000001, 4, 30), true},
        {"ellipse radius y 1e-6", ellipse(1, 3, 4, 30), ellipse(1, 3, 4.000001, 30), true},
        {"ellipse radius x 2e-5", ellipse(1, 3, 4, 30), ellipse(1, 3.00002, 4, 30), false},
        {"ellipse radius y 2e-5", ellipse(1, 3, 4, 30), ellipse(1, 3, 4.00002, 30), false},
        {"ellipse angle 1e-6", ellipse(1, 3, 4, 30), ellipse(1, 3, 4, 30.000001), true},
        {"ellipse angle 2e-5", ellipse(1, 3, 4, 30), ellipse(1, 3, 4, 30.00002), false},
        {"ellipse centre 1e-6", ellipse(1, 3, 4, 30), ellipse(1.000001, 3, 4, 30), false},
        {"area ratio 9e-6", arrowed(1.0, "R"), arrowed(1.000009, "R"), true},
        {"area ratio 2e-5", arrowed(1.0, "R"), arrowed(1.00002, "R"), false},
        {"named and unnamed", arrowed(1.0, "R"), arrowed(1.0, ""), false},
        {"axis 1e-13", axis(QPointF(1, 0)), axis(QPointF(1 + 1e-13, 1e-13)), true},
        {"axis 1e-3", axis(QPointF(1, 0)), axis(QPointF(1.001, 0)), false},
        {"two point 1 + 1e-13", twoPoint(QPointF(1, 0)), twoPoint(QPointF(1 + 1e-13, 0)), true},
        {"two point 2e-12 at 0", twoPoint(QPointF(0, 0)), twoPoint(QPointF(2e-12, 0)), false},
        {"two point 1e-12 at 0", twoPoint(QPointF(0, 0)), twoPoint(QPointF(1e-12, 0)), true},
        {"two point 1e3 + 1e-10", twoPoint(QPointF(1e3, 0)), twoPoint(QPointF(1e3 + 1e-10, 0)), true},
        {"two point 1e3 + 1e-8", twoPoint(QPointF(1e3, 0)), twoPoint(QPointF(1e3 + 1e-8, 0)), false},
        {"mark third 1e-13", mark(QPointF(3, 3)), mark(QPointF(3 + 1e-13, 3)), true},
        {"mark third 1e-9", mark(QPointF(3, 3)), mark(QPointF(3 + 1e-9, 3)), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        expectEqual(*c.a(), *c.b(), c.equal);
    }
}

TEST(ShapeEquality, FuzzyPointRule)
{
    // Either coordinate exactly 0: absolute 1e-12; otherwise relative to the smaller.
    EXPECT_TRUE(FuzzyPointsEqual(QPointF(0, 0), QPointF(1e-12, -1e-12)));
    EXPECT_FALSE(FuzzyPointsEqual(QPointF(0, 0), QPointF(0, 2e-12)));
    EXPECT_TRUE(FuzzyPointsEqual(QPointF(1e-20, 5), QPointF(1e-20, 5)));
    // The gap of 1e-20 is far below 1e-12, yet neither x is exactly 0, so the relative rule
    // applies and a gap as large as the smaller value is too much.
    EXPECT_FALSE(FuzzyPointsEqual(QPointF(1e-20, 5), QPointF(2e-20, 5)));
    EXPECT_FALSE(FuzzyPointsEqual(QPointF(-1, 5), QPointF(1, 5)));
}

TEST(ShapeEquality, NamesAndClasses)
{
    EllipseShape a(Point(1, 2), 3, 4, 0, true, 0);
    EllipseShape b(Point(1, 2), 3, 4, 0, true, 0);
    a.SetName("Region");
    b.SetName("region");
    expectEqual(a, b, false);
    b.SetName("Region");
    expectEqual(a, b, true);

    RectangleShape r(Point(1, 2), Point(3, 4), true, 0);
    r.SetName("Region");
    expectEqual(a, r, false);
    PolygonShape p({{1, 2}}, true, 0);
    p.SetName("Region");
    expectEqual(a, p, false);

    // Both shapes have the same first two points and the same name, so the verdict must come from
    // the class or the third point, whichever shape stands left.
    MarkDefinitionShape m(QPointF(1, 2), QPointF(3, 4), QPointF(0, 0), false);
    TwoPointShape t(QPointF(1, 2), QPointF(3, 4));
    m.SetName("x");
    t.SetName("x");
    expectEqual(m, t, false);

    // Polylines, like the angle measurements below, compare without their names, but the order of
    // the points and the arrow flags count.
    PolylineShape line1({{1, 2}, {3, 4}}, true, false);
    PolylineShape line2({{1, 2}, {3, 4}}, true, false);
    line1.SetName("one");
    line2.SetName("two");
    expectEqual(line1, line2, true);
    expectEqual(line1, PolylineShape({{3, 4}, {1, 2}}, true, false), false);
    expectEqual(PolylineShape({}, false, true), PolylineShape({}, false, true), true);
    expectEqual(PolylineShape({}, false, true), PolylineShape({}, true, true), false);

    AngleMeasurementShape angle1({{1, 2}, {3, 4}, {5, 6}});
    AngleMeasurementShape angle2({{1, 2}, {3, 4}, {5, 6}});
    angle2.SetName("named");
    expectEqual(angle1, angle2, true);
    expectEqual(angle1, AngleMeasurementShape({{3, 4}, {1, 2}, {5, 6}}), false);

    const auto makeLine = [](LineShape::Orientation orientation) {
        return LineShape(Point(0, 0), Point(1, 1), false, Math::Vector2T<double>(1, 0), orientation, false, false);
    };
    expectEqual(makeLine(LineShape::Orientation::Free), makeLine(LineShape::Orientation::Horizontal), false);

    TextShape text1("t", "Sans", 10, 0, Point(0, 0));
    expectEqual(text1, TextShape("t", "sans", 10, 0, Point(0, 0)), false);
    // The size gets no tolerance: 1e-9 on top of 10 is enough to differ.
    expectEqual(text1, TextShape("t", "Sans", 10 + 1e-9, 0, Point(0, 0)), false);
    expectEqual(text1, TextShape("t", "Sans", 10, 0, Point(0, 0)), true);

    PolygonShape corners({{0, 0}, {1, 0}, {1, 1}}, true, 0);
    // The same triangle started at another corner is a different polygon, since points are
    // compared by their place in the list.
    expectEqual(corners, PolygonShape({{1, 0}, {1, 1}, {0, 0}}, true, 0), false);
}

TEST(ShapeClone, ValuesWithoutName)
{
    EllipseShape ellipse(Point(1, 2), 3, 4, 5, false, 2);
    ellipse.SetName("E");
    auto clone = ellipse.Clone();
    EXPECT_EQ(clone->GetName(), "");
    // The missing name alone makes the clone unequal. Equality after SetName shows that the other
    // compared values were copied.
    expectEqual(*clone, ellipse, false);
    clone->SetName("E");
    expectEqual(*clone, ellipse, true);

    // Range and arrowed range clones have the ratio 0.
    RangeShape range(RTE::RangeT<double>(1, 2), false, false);
    range.SetFixedAspectRatio(2);
    auto rangeClone = range.Clone();
    // Copying the name first leaves the ratio, 0 against 2, as the reason for the inequality
    // below.
    rangeClone->SetName(range.GetName());
    EXPECT_EQ(ShapeTest::as<RangeShape>(*rangeClone).GetFixedAspectRatio(), 0.0);
    EXPECT_FALSE(ShapeTest::as<RangeShape>(*rangeClone).IsHorizontal());
    expectEqual(*rangeClone, range, false);

    ArrowedRangeShape arrowed(1, 2, 3, RangeOrientation::Vertical, false);
    arrowed.SetName("R");
    arrowed.SetFixedAspectRatio(2);
    auto arrowedClone = arrowed.Clone();
    auto& a = ShapeTest::as<ArrowedRangeShape>(*arrowedClone);
    EXPECT_EQ(a.GetName(), "");
    EXPECT_EQ(a.GetFixedAspectRatio(), 0.0);
    EXPECT_EQ(a.GetOrientation(), RangeOrientation::Vertical);
    EXPECT_EQ(a.GetPosition(), 3.0);
    EXPECT_FALSE(a.IsInside());
    a.SetName("R");
    expectEqual(a, arrowed, false);
    // With name and ratio put back the shapes are equal, so these two are the only compared values
    // that Clone drops here.
    a.SetFixedAspectRatio(2);
    expectEqual(a, arrowed, true);

    // A rectangle whose corners were set in the wrong order is reordered by its clone.
    RectangleShape rectangle(Point(0, 0), Point(0, 0), true, 0);
    // SetPoints keeps the corners as given, and a size is the far edge minus the near edge plus 1:
    // 2 - 10 + 1 = -7 and 5 - 8 + 1 = -2.
    rectangle.SetPoints(Point(10, 8), Point(2, 5));
    EXPECT_EQ(rectangle.GetSize().width, -7.0);
    EXPECT_EQ(rectangle.GetSize().height, -2.0);
    auto rectangleClone = rectangle.Clone();
    EXPECT_EQ(ShapeTest::as<RectangleShape>(*rectangleClone).GetTopLeftPoint(), Point(2, 5));
    EXPECT_EQ(ShapeTest::as<RectangleShape>(*rectangleClone).GetBottomRightPoint(), Point(10, 8));
    expectEqual(*rectangleClone, rectangle, false);

    // Polyline clones lose their arrows.
    PolylineShape polyline({{1, 2}, {3, 4}}, true, true);
    auto polylineClone = polyline.Clone();
    EXPECT_EQ(ShapeTest::as<PolylineShape>(*polylineClone).getPoints(), polyline.getPoints());
    EXPECT_FALSE(ShapeTest::as<PolylineShape>(*polylineClone).hasStartArrow());
    EXPECT_FALSE(ShapeTest::as<PolylineShape>(*polylineClone).hasEndArrow());
    expectEqual(*polylineClone, polyline, false);

    TextShape text("t", "Sans", 10, 0, Point(0, 0));
    text.SetFontStyle(TextShape::Bold | TextShape::Italic);
    auto textClone = text.Clone();
    EXPECT_TRUE(ShapeTest::as<TextShape>(*textClone).IsBold());
    EXPECT_TRUE(ShapeTest::as<TextShape>(*textClone).IsItalic());
    expectEqual(*textClone, text, true);
}

TEST(ShapeGeometry, ValuesAsGiven)
{
    // The constructor orders each axis on its own: x 10 and 2 swap, y 5 and 8 stay. Both edges
    // count as part of the area, giving 10 - 2 + 1 = 9 by 8 - 5 + 1 = 4, and a single point
    // measures 1 by 1.
    RectangleShape rectangle(Point(10, 5), Point(2, 8), true, 0);
    EXPECT_EQ(rectangle.GetTopLeftPoint(), Point(2, 5));
    EXPECT_EQ(rectangle.GetBottomRightPoint(), Point(10, 8));
    EXPECT_EQ(rectangle.GetSize().width, 9.0);
    EXPECT_EQ(rectangle.GetSize().height, 4.0);
    EXPECT_EQ(RectangleShape(Point(0, 0), Point(0, 0), true, 0).GetSize().width, 1.0);
    EXPECT_EQ(RectangleShape(Point(0, 0), Point(0, 0), true, 0).GetSize().height, 1.0);

    LineShape line(Point(0, 0), Point(1, 1), false, Math::Vector2T<double>(1, 0), LineShape::Orientation::Free, false,
                   false);
    // The direction is scaled to length 1: (3, 4) has length 5 and becomes (0.6, 0.8). A zero
    // vector has no length to divide by and stays zero.
    line.SetFixedDirection(Math::Vector2T<double>(3, 4));
    EXPECT_EQ(line.GetFixedDirection(), Math::Vector2T<double>(0.6, 0.8));
    line.SetFixedDirection(Math::Vector2T<double>(0, 0));
    EXPECT_EQ(line.GetFixedDirection(), Math::Vector2T<double>(0, 0));
    // The constructor scales the direction too, which is why (2, 0) can equal the (1, 0) of the
    // other line.
    const LineShape fromInts(Math::Point2T<int>(1, 2), Math::Point2T<int>(3, 4), true, Math::Vector2T<double>(2, 0),
                             LineShape::Orientation::Vertical, true, false);
    const LineShape fromDoubles(Point(1, 2), Point(3, 4), true, Math::Vector2T<double>(1, 0),
                                LineShape::Orientation::Vertical, true, false);
    EXPECT_EQ(fromInts.GetPoint1(), Point(1.0, 2.0));
    expectEqual(fromInts, fromDoubles, true);

    TextShape text("", "", 0, 0, Point(0, 0));
    // Only the three lowest bits are kept, so 15 (binary 1111) is stored as 7 (0111).
    text.SetFontStyle(15);
    EXPECT_EQ(text.FontStyle(), 7);
    EXPECT_TRUE(text.IsItalic() && text.IsUnderline() && text.IsBold());

    AngleMeasurementShape angle({{1, 1}});
    // With a single point present there is no third slot to set, so setPoint3 appends and (5, 6)
    // becomes the second point. Once three points exist it overwrites the last, replacing (7, 8)
    // with (9, 10).
    angle.setPoint3(5, 6);
    EXPECT_EQ(angle.getPoints(), (std::vector<Point>{{1, 1}, {5, 6}}));
    angle.addPoint(Point(7, 8));
    angle.setPoint3(9, 10);
    EXPECT_EQ(angle.getPoints(), (std::vector<Point>{{1, 1}, {5, 6}, {9, 10}}));
    AngleMeasurementShape empty({});
    // Setting the second point of an empty list appends in the same way, so it ends up first.
    empty.setPoint2(1, 2);
    EXPECT_EQ(empty.getPoints(), (std::vector<Point>{{1, 2}}));
    angle.translate(1, -1);
    EXPECT_EQ(angle.getPoints(), (std::vector<Point>{{2, 0}, {6, 5}, {10, 9}}));
    EXPECT_EQ(AngleMeasurementShape({{1, 2}, {3.5, -4}}).pointsToString(), "Point1: (1, 2), Point2: (3.5, -4)");
    EXPECT_EQ(AngleMeasurementShape({}).pointsToString(), "");

    AreaShapeBase& area = rectangle;
    area.SetOutside(true);
    EXPECT_FALSE(area.IsInside());
    EXPECT_FALSE(area.HasFixedAspect());
}
} // namespace
