/*
 * Checks the text that the drawing functions append to the attribute "Overlay": one record per
 * shape, made of key=value lines and closed by an empty line. One table of writing calls and
 * expected texts is run twice, the second time under a locale with a decimal comma, because the
 * text must not depend on the locale. Further tests append several records, turn shape objects
 * into the same records, and make sure that a refused shape leaves the attribute as it was.
 */
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/OverlayRecords.h"
#include "Core/DataObjects/ShapeTestSupport.h"
#include "Core/DataObjects/ShapeToOverlay.h"

#include "Core/Common/Exception.h"

#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using namespace DataObjects;
using ShapeTest::Point;

QString overlayOf(const Attributes& attributes)
{
    return attributes.attributeValue("Overlay").toString();
}

// Ends each line with a line feed and adds one more to close the record, so {"A", "B"} becomes
// "A\nB\n\n". The pieces are read as UTF-8, which the case with a Greek letter in its name needs.
QString lines(std::initializer_list<const char*> record)
{
    QString text;
    for (const char* line : record)
        text += QString::fromUtf8(line) + QLatin1Char('\n');
    return text + QLatin1Char('\n');
}

// One writing call and the exact text it must leave in a container that was empty before.
struct RecordCase
{
    const char* label;
    std::function<void(Attributes&)> write;
    QString expected;
};

// An empty name is replaced by one built from the type and the geometry, while a given name is
// kept. Rectangles arrive as position and size but are written as two corners: (1, 2) with size
// (3, 4) ends at (4, 6), and the negative size (-2, -7.5) takes (5, 5) to (3, -2.5) without
// sorting the corners.
std::vector<RecordCase> recordCases()
{
    // The last number of addLine holds the arrows as bits: 3 sets both, 2 only EArrow, 0 none.
    // Reals have six significant digits, which also hides the rounding of 0.1f. The colour
    // 4294901760 does not fit a signed 32-bit number and appears as 4294901760 - 4294967296 =
    // -65536. In a text a line feed becomes a space, since it would otherwise end the line, but a
    // carriage return stays.
    return {
        {"line", [](Attributes& a) { addLine(a, QPointF(1, 2), QPointF(3.5, 4), 255, 2, 3, QString()); },
         lines({"Type=Line", "Name=Line 1/2 3.5/4", "PenColor=255", "FillColor=-1", "LineWidth=2", "Point=1 2",
                "Point=3.5 4", "SArrow=1", "EArrow=1"})},
        {"line arrows", [](Attributes& a) { addLine(a, QPointF(0, 0), QPointF(1, 1), -1, 0, 2, "n"); },
         lines({"Type=Line", "Name=n", "PenColor=-1", "FillColor=-1", "LineWidth=0", "Point=0 0", "Point=1 1",
                "SArrow=0", "EArrow=1"})},
        {"filled rect", [](Attributes& a) { addFilledRect(a, QRectF(1, 2, 3, 4), 10, 20, 3, QString()); },
         lines({"Type=Rect", "Name=Rect 1/2 4/6", "PenColor=10", "FillColor=20", "LineWidth=3", "Point=1 2",
                "Point=4 6"})},
        {"negative rect", [](Attributes& a) { addFilledRect(a, QRectF(5, 5, -2, -7.5), 1, 2, 3, "r"); },
         lines({"Type=Rect", "Name=r", "PenColor=1", "FillColor=2", "LineWidth=3", "Point=5 5", "Point=3 -2.5"})},
        {"ellipse", [](Attributes& a) { addEllipse(a, QPointF(1.5, 2), 0.1f, 3.0f, 45.5f, 7, 1, -1, QString()); },
         lines({"Type=Ellipse", "Name=Ellipse 1.5/2 rx=0.1 ry=3", "PenColor=7", "FillColor=-1", "LineWidth=1",
                "Center=1.5 2", "XRadius=0.1", "YRadius=3", "RotAngle=45.5"})},
        {"polygon",
         [](Attributes& a) {
             // The numbers after the points are pen colour, line width and fill colour, whereas
             // addFilledRect takes the fill colour before the width. A space precedes each
             // coordinate, so an empty polygon ends right after "Points=".
             addPolygon(a, {QPointF(0, 0), QPointF(1e6, 1e-5)}, 1, 2, 3, QString());
         },
         lines({"Type=Polygon", "Name=Polygon 2 points", "PenColor=1", "FillColor=3", "LineWidth=2",
                "Points= 0 0 1e+06 1e-05"})},
        {"empty polygon", [](Attributes& a) { addPolygon(a, {}, 1, 2, 3, QString()); },
         lines({"Type=Polygon", "Name=Polygon 0 points", "PenColor=1", "FillColor=3", "LineWidth=2", "Points="})},
        {"text", [](Attributes& a) { addText(a, QPointF(1.5, 2), "two\nlines\r", 12, 99, QString()); },
         lines({"Type=Text", "Name=Text_1.52", "PenColor=99", "FillColor=-1", "Font=T", "Style=N", "Size=12",
                "Point=1.5 2", "Text=two lines\r", "FixedSize=0"})},
        {"colour with top bit",
         [](Attributes& a) { addRect(a, QRectF(0, 0, 1, 1), static_cast<int>(4294901760u), 1, "c"); },
         lines({"Type=Rect", "Name=c", "PenColor=-65536", "FillColor=-1", "LineWidth=1", "Point=0 0", "Point=1 1"})},
        {"reals",
         [](Attributes& a) {
             // Not-a-number and the infinities are written as words, and 123456789 is shortened to
             // 1.23457e+08.
             const double inf = std::numeric_limits<double>::infinity();
             addPolygon(a, {QPointF(2, 1.5), QPointF(1e6, 1e-5), QPointF(std::nan(""), inf), QPointF(-inf, 123456789)},
                        0, 0, 0, "reals");
         },
         lines({"Type=Polygon", "Name=reals", "PenColor=0", "FillColor=0", "LineWidth=0",
                "Points= 2 1.5 1e+06 1e-05 nan inf -inf 1.23457e+08"})},
        // A name holding a line feed cannot end its record early.
        {"name with line feed",
         [](Attributes& a) { addLine(a, QPointF(0, 0), QPointF(1, 1), 1, 1, 0, "x\n\nType=Line\nName=y"); },
         lines({"Type=Line", "Name=x  Type=Line Name=y", "PenColor=1", "FillColor=-1", "LineWidth=1", "Point=0 0",
                "Point=1 1", "SArrow=0", "EArrow=0"})},
        {"unicode name", [](Attributes& a) { addText(a, QPointF(0, 0), "t", 1, 2, QString::fromUtf8("Ω €")); },
         lines({"Type=Text", "Name=Ω €", "PenColor=2", "FillColor=-1", "Font=T", "Style=N", "Size=1", "Point=0 0",
                "Text=t", "FixedSize=0"})},
    };
}

TEST(OverlayRecords, GoldenRecords)
{
    for (const RecordCase& c : recordCases())
    {
        SCOPED_TRACE(c.label);
        AttributesContainer attributes;
        c.write(attributes);
        // The type is checked as well, since toString() would also turn an attribute of another
        // type into text.
        EXPECT_EQ(attributes.attributeValue("Overlay").GetType(), AttributeValue::String);
        EXPECT_EQ(overlayOf(attributes), c.expected);
    }
}

// A comma as decimal sign would turn "3.5" into "3,5" and break the records for their reader.
TEST(OverlayRecords, GoldenRecordsUnderDecimalComma)
{
    TestSupport::DecimalCommaLocale locale;
    // Without such a locale on the machine the loop would only repeat the previous test, so the
    // test is reported as skipped.
    if (!locale.active())
        GTEST_SKIP() << "no locale with a decimal comma installed";
    for (const RecordCase& c : recordCases())
    {
        SCOPED_TRACE(c.label);
        AttributesContainer attributes;
        c.write(attributes);
        EXPECT_EQ(overlayOf(attributes), c.expected);
    }
}

TEST(OverlayRecords, RecordsAppend)
{
    AttributesContainer attributes;
    addRect(attributes, QRectF(1, 2, 3, 4), 5, 6, "a");
    // Kept so that the second call can be compared with the first record written twice.
    const QString first = overlayOf(attributes);
    addFilledRect(attributes, QRectF(1, 2, 3, 4), 5, -1, 6, "a");
    // addRect is addFilledRect with the fill colour -1, and records follow each other.
    EXPECT_EQ(overlayOf(attributes), first + first);

    // An "Overlay" of another type becomes its text with the record appended.
    AttributesContainer numbered;
    // The number becomes "42" and the record follows without a separator, so the text begins with
    // "42Type=Polygon".
    numbered.setValue("Overlay", 42);
    addPolygon(numbered, {}, 0, 0, 0, "p");
    EXPECT_EQ(numbered.attributeValue("Overlay").GetType(), AttributeValue::String);
    EXPECT_EQ(overlayOf(numbered),
              "42" + lines({"Type=Polygon", "Name=p", "PenColor=0", "FillColor=0", "LineWidth=0", "Points="}));
}

// ---------------------------------------------------------------------------------
// Shapes into the overlay

TEST(ShapeToOverlay, RecordsOfTheClosedShapes)
{
    {
        AttributesContainer attributes;
        // A closed polygon repeats its first point at the end, so three corners give four points.
        AddShapeToOverlayAttribute(attributes, PolygonShape({{0, 0}, {4, 0}, {0, 3}}, true, 0), 255, 2, -1);
        EXPECT_EQ(overlayOf(attributes), "Type=Polygon\nName=Polygon 4 points\nPenColor=255\nFillColor=-1\n"
                                         "LineWidth=2\nPoints= 0 0 4 0 0 3 0 0\n\n");
    }
    {
        AttributesContainer attributes;
        // A single point is not repeated, and no points give an empty list; both records end up in
        // the same attribute, in the order of the calls.
        AddShapeToOverlayAttribute(attributes, PolygonShape({{7, 8}}, true, 0), 1, 1, 1);
        AddShapeToOverlayAttribute(attributes, PolygonShape({}, true, 0), 1, 1, 1);
        EXPECT_EQ(overlayOf(attributes), lines({"Type=Polygon", "Name=Polygon 1 points", "PenColor=1", "FillColor=1",
                                                "LineWidth=1", "Points= 7 8"}) +
                                             lines({"Type=Polygon", "Name=Polygon 0 points", "PenColor=1",
                                                    "FillColor=1", "LineWidth=1", "Points="}));
    }
    {
        AttributesContainer attributes;
        // The unsigned colour 4294967295 has all 32 bits set and is written as the signed -1. The
        // two points given are the corners themselves, not a position and a size.
        AddShapeToOverlayAttribute(attributes, RectangleShape(Point(1, 2), Point(5, 8), true, 0), 4294967295u, 3, 9);
        EXPECT_EQ(overlayOf(attributes), lines({"Type=Rect", "Name=Rect 1/2 5/8", "PenColor=-1", "FillColor=9",
                                                "LineWidth=3", "Point=1 2", "Point=5 8"}));
    }
    {
        AttributesContainer attributes;
        AddShapeToOverlayAttribute(attributes, EllipseShape(Point(1, 2), 0.1, 4, 30, true, 0), 11, 3, 9);
        EXPECT_EQ(overlayOf(attributes),
                  lines({"Type=Ellipse", "Name=Ellipse 1/2 rx=0.1 ry=4", "PenColor=11", "FillColor=9", "LineWidth=3",
                         "Center=1 2", "XRadius=0.1", "YRadius=4", "RotAngle=30"}));
    }
}

// A shape whose type id names another class.
class Impostor : public AreaShapeBase
{
public:
    // The given type id is reported whatever it is, so the conversion chooses its branch by the id
    // and then meets an object of the wrong class.
    explicit Impostor(QString type) : AreaShapeBase(true, 0), m_type(std::move(type)) {}
    QString GetTypeId() const override { return m_type; }
    std::unique_ptr<I_Shape> Clone() const override { return std::make_unique<Impostor>(m_type); }

private:
    QString m_type;
};

TEST(ShapeToOverlay, RefusedShapesLeaveOverlay)
{
    struct Case
    {
        std::function<std::unique_ptr<AreaShapeBase>()> shape;
        // Null where the text of the error is not compared, only its type.
        const char* message;
        // True if a VerificationFailed is expected, false if it must be a plain RTE::Exception.
        bool verification;
    };
    // The first three shapes lie about their type; the two range shapes are honest, but have no
    // overlay record.
    const Case cases[] = {
        {[] { return std::make_unique<Impostor>("Polygon"); }, "Type Id does not match to polygon type.", true},
        {[] { return std::make_unique<Impostor>("Ellipse"); }, "Type Id does not match to ellipse type.", true},
        {[] { return std::make_unique<Impostor>("Rectangle"); }, nullptr, true},
        {[] { return std::make_unique<ArrowedRangeShape>(1, 2, 3, RangeOrientation::Horizontal, true); },
         "Shape type not supported", false},
        {[] { return std::make_unique<RangeShape>(RTE::RangeT<double>(1, 2), true, true); }, "Shape type not supported",
         false},
    };
    for (const Case& c : cases)
    {
        const auto shape = c.shape();
        // The label comes from the shape, so the shape has to exist before the trace is set.
        SCOPED_TRACE(shape->GetTypeId().toStdString());
        AttributesContainer attributes;
        attributes.setValue("Overlay", QStringLiteral("before"));
        try
        {
            AddShapeToOverlayAttribute(attributes, *shape, 1, 1, 1);
            // Reached only if nothing was thrown. The handler below catches RTE::Exception alone,
            // so this failure is not swallowed.
            ADD_FAILURE() << "no exception";
        }
        catch (const RTE::Exception& error)
        {
            EXPECT_EQ(dynamic_cast<const RTE::VerificationFailed*>(&error) != nullptr, c.verification);
            if (!c.verification)
            {
                // typeid compares the exact class, so an exception derived from RTE::Exception
                // would not pass here.
                EXPECT_EQ(typeid(error), typeid(RTE::Exception));
            }
            if (c.message != nullptr)
            {
                EXPECT_EQ(error.message(), c.message);
            }
        }
        // The shape must be checked before anything is written, or half a record could follow the
        // old text.
        EXPECT_EQ(overlayOf(attributes), "before");
    }
}
} // namespace
