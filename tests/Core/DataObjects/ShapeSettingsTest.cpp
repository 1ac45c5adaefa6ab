/*
 * Pins down the XML that shapes write and the values they take when keys, classes or versions in
 * that XML are missing or foreign. One table pairs a function that builds a shape with the child
 * elements expected for it; one test compares the written text with it, another parses that text
 * again and reads it into a different object. Several reading tests start from shapes holding
 * other values than the expected ones, so a reset value can be told from a kept one. The text
 * comparisons are exact, so indentation, attribute order and number format all count.
 */
#include "Core/DataObjects/ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using namespace DataObjects;
using ShapeTest::Point;
using Storage::SettingsStringBasedDocument;

// Numbers are passed as text because the written spelling is what is tested. The indent belongs to
// the element itself and the coordinates sit one space deeper; inside a collection item the caller
// passes two spaces.
QString pointXml(const char* key, const char* x, const char* y, const QString& indent = QStringLiteral(" "))
{
    return indent + QStringLiteral("<%1 class=\"point2D\">\n").arg(QLatin1String(key)) + indent +
           QStringLiteral(" <X class=\"double\" value=\"%1\" />\n").arg(QLatin1String(x)) + indent +
           QStringLiteral(" <Y class=\"double\" value=\"%1\" />\n").arg(QLatin1String(y)) + indent +
           QStringLiteral("</%1>\n").arg(QLatin1String(key));
}

// This point class differs from point2D in its lower-case x and y and in its version attribute,
// which comes after class, whereas the list element puts version first. The order counts because
// whole strings are compared.
QString pointFXml(const char* key, const char* x, const char* y)
{
    return QStringLiteral(" <%1 class=\"point2DF\" version=\"1\">\n"
                          "  <x class=\"double\" value=\"%2\" />\n"
                          "  <y class=\"double\" value=\"%3\" />\n"
                          " </%1>\n")
        .arg(QLatin1String(key), QLatin1String(x), QLatin1String(y));
}

// The text goes in without escaping, so the caller gives it in its XML form, with the entity for a
// less-than sign already in place.
QString value(const char* key, const char* type, const char* text)
{
    return QStringLiteral(" <%1 class=\"%2\" value=\"%3\" />\n")
        .arg(QLatin1String(key), QLatin1String(type), QLatin1String(text));
}

// A list of two points (1, 2) and (3.5, -4), as written under "Points".
QString twoPointList()
{
    return QStringLiteral(" <Points version=\"1\" class=\"list\">\n"
                          "  <item index=\"0\" class=\"point2D\">\n"
                          "   <X class=\"double\" value=\"1\" />\n"
                          "   <Y class=\"double\" value=\"2\" />\n"
                          "  </item>\n"
                          "  <item index=\"1\" class=\"point2D\">\n"
                          "   <X class=\"double\" value=\"3.5\" />\n"
                          "   <Y class=\"double\" value=\"-4\" />\n"
                          "  </item>\n"
                          " </Points>\n");
}

// Has to agree with the numbers written out in twoPointList(), since the golden cases build shapes
// from one and expect the other.
const std::vector<Point> twoPoints{{1.0, 2.0}, {3.5, -4.0}};

struct GoldenCase
{
    const char* label;
    // A function rather than a shape, because the table is built from an initializer list, which
    // copies its entries, and a unique_ptr cannot be copied. Each call also gives its test a fresh
    // shape.
    std::function<std::unique_ptr<ShapeBase>()> make;
    QString body;         // the element's children
    const char* classTag; // nullptr: no class attribute
};

template <typename T>
std::unique_ptr<ShapeBase> named(std::unique_ptr<T> shape, const char* name)
{
    shape->SetName(QString::fromUtf8(name));
    return shape;
}

// Some entries show a value changed on its way to the text. The rectangle's corners (10, 5) and
// (2, 8) are written as (2, 5) and (10, 8), the smaller coordinates going to the top left. The
// number 3e-7 is written as 3e-07. The orientation Vertical is 0 for an arrowed range but 2 for a
// line, so the two enumerations must not be mixed. Polyline and angle measurement are given a name
// that their expected text leaves out.
std::vector<GoldenCase> goldenCases()
{
    return {
        {"point", [] { return named(std::make_unique<PointShape>(Point(1.5, -2)), "P"); },
         value("Name", "string", "P") + pointXml("Point", "1.5", "-2"), "Point"},
        {"line",
         [] {
             // The direction (0, 2) has length 2 and the constructor scales it to (0, 1), which is
             // what the expected V1 and V2 hold. Different values for the two arrows would reveal
             // a swap.
             return named(std::make_unique<LineShape>(Point(1, 2), Point(3, 4), true, Math::Vector2T<double>(0, 2),
                                                      LineShape::Orientation::Vertical, true, false),
                          "L");
         },
         value("Name", "string", "L") + pointXml("Point1", "1", "2") + pointXml("Point2", "3", "4") +
             value("HasFixedDirection", "bool", "true") +
             QStringLiteral(" <FixedDirection class=\"Vector2D\">\n  <V1 class=\"double\" value=\"0\" />\n"
                            "  <V2 class=\"double\" value=\"1\" />\n </FixedDirection>\n") +
             value("Orientation", "int32", "2") + value("StartArrow", "bool", "true") +
             value("EndArrow", "bool", "false"),
         "Line"},
        {"polyline", [] { return named(std::make_unique<PolylineShape>(twoPoints, true, true), "ignored"); },
         twoPointList() + value("StartArrow", "bool", "true") + value("EndArrow", "bool", "true"), nullptr},
        {"angle", [] { return named(std::make_unique<AngleMeasurementShape>(twoPoints), "ignored"); }, twoPointList(),
         nullptr},
        {"ellipse", [] { return named(std::make_unique<EllipseShape>(Point(1.5, 2.25), 3, 4, 30, false, 0.5), "E"); },
         value("Name", "string", "E") + value("IsInside", "bool", "false") +
             value("FixedAspectRatio", "double", "0.5") + pointXml("CenterPoint", "1.5", "2.25") +
             value("RadiusX", "double", "3") + value("RadiusY", "double", "4") + value("Angle", "double", "30"),
         "Ellipse"},
        {"polygon", [] { return named(std::make_unique<PolygonShape>(twoPoints, true, 0), "G"); },
         value("Name", "string", "G") + value("IsInside", "bool", "true") + value("FixedAspectRatio", "double", "0") +
             twoPointList(),
         "Polygon"},
        {"rectangle", [] { return named(std::make_unique<RectangleShape>(Point(10, 5), Point(2, 8), true, 1), "R"); },
         value("Name", "string", "R") + value("IsInside", "bool", "true") + value("FixedAspectRatio", "double", "1") +
             pointXml("TopLeftPoint", "2", "5") + pointXml("BottomRightPoint", "10", "8"),
         "Rectangle"},
        {"range", [] { return named(std::make_unique<RangeShape>(RTE::RangeT<double>(-1.5, 7), false, true), "N"); },
         value("Name", "string", "N") + value("IsInside", "bool", "true") + value("FixedAspectRatio", "double", "0") +
             QStringLiteral(" <Range class=\"range\">\n  <min class=\"double\" value=\"-1.5\" />\n"
                            "  <max class=\"double\" value=\"7\" />\n </Range>\n") +
             value("Horizontal", "bool", "false"),
         "Range"},
        {"text",
         [] {
             auto text = std::make_unique<TextShape>("a<b", "Sans", 12.5, -90, Point(4, 5));
             text->SetFontStyle(5);
             return named(std::move(text), "T");
         },
         value("Name", "string", "T") + value("Text", "string", "a&lt;b") + value("FontName", "string", "Sans") +
             value("FontSize", "double", "12.5") + value("FontStyle", "int32", "5") + value("Angle", "double", "-90") +
             pointXml("Position", "4", "5"),
         "Text"},
        {"two point", [] { return named(std::make_unique<TwoPointShape>(QPointF(0.5, 1), QPointF(-2, 3e-7)), "W"); },
         value("Name", "string", "W") + pointFXml("Position1", "0.5", "1") + pointFXml("Position2", "-2", "3e-07"),
         "TwoPointShape"},
        {"mark",
         [] {
             return named(std::make_unique<MarkDefinitionShape>(QPointF(1, 2), QPointF(3, 4), QPointF(5, 6), true),
                          "M");
         },
         value("Name", "string", "M") + pointFXml("Position1", "1", "2") + pointFXml("Position2", "3", "4") +
             pointFXml("Position3", "5", "6") + value("IsMirrored", "bool", "true"),
         "MarkDefinition"},
        {"arrowed range",
         [] { return named(std::make_unique<ArrowedRangeShape>(1, 2.5, -3, RangeOrientation::Vertical, false), "A"); },
         value("Name", "string", "A") + value("IsInside", "bool", "false") + value("FixedAspectRatio", "double", "0") +
             value("Position1", "double", "1") + value("Position2", "double", "2.5") +
             value("Orientation", "int32", "0") + value("Position", "double", "-3"),
         "ArrowedRange"},
        {"axis", [] { return named(std::make_unique<AxisShape>(QPointF(0, 0), QPointF(10, 0.25)), "X"); },
         value("Name", "string", "X") + pointFXml("Position1", "0", "0") + pointFXml("Position2", "10", "0.25"),
         "AxisShape"},
    };
}

// The text itself is tested here because a reader and a writer could agree on a wrong key, and the
// read-back test would then still pass.
TEST(ShapeSettings, GoldenFormOfEveryClass)
{
    for (const GoldenCase& c : goldenCases())
    {
        SCOPED_TRACE(c.label);
        const std::unique_ptr<ShapeBase> shape = c.make();
        const QString head =
            c.classTag != nullptr ? QStringLiteral("<s class=\"%1\">\n").arg(c.classTag) : QStringLiteral("<s>\n");
        EXPECT_EQ(ShapeTest::xmlOf(*shape), head + c.body + QStringLiteral("</s>"));
    }
}

// Within a collection each item gets an index and a class, including the polyline and the angle
// measurement, which write no class on their own. The point without a name still has a Name
// element, whereas those two have none.
TEST(ShapeSettings, GoldenFormOfMixedCollection)
{
    Shapes shapes;
    shapes.Add(std::make_shared<PointShape>(Point(1, 2)));
    shapes.Add(std::make_shared<PolylineShape>(twoPoints, false, true));
    auto axis = std::make_shared<AxisShape>(QPointF(1, 2), QPointF(3, 4));
    axis->SetName("a");
    shapes.Add(axis);
    shapes.Add(std::make_shared<AngleMeasurementShape>(std::vector<Point>{{1, 2}}));

    const QString expected = QStringLiteral("<s class=\"Shapes\">\n"
                                            " <Shape index=\"0\" class=\"Point\">\n"
                                            "  <Name class=\"string\" value=\"\" />\n") +
                             pointXml("Point", "1", "2", "  ") +
                             QStringLiteral(" </Shape>\n"
                                            " <Shape index=\"1\" class=\"Polyline\">\n"
                                            "  <Points version=\"1\" class=\"list\">\n"
                                            "   <item index=\"0\" class=\"point2D\">\n"
                                            "    <X class=\"double\" value=\"1\" />\n"
                                            "    <Y class=\"double\" value=\"2\" />\n"
                                            "   </item>\n"
                                            "   <item index=\"1\" class=\"point2D\">\n"
                                            "    <X class=\"double\" value=\"3.5\" />\n"
                                            "    <Y class=\"double\" value=\"-4\" />\n"
                                            "   </item>\n"
                                            "  </Points>\n"
                                            "  <StartArrow class=\"bool\" value=\"false\" />\n"
                                            "  <EndArrow class=\"bool\" value=\"true\" />\n"
                                            " </Shape>\n"
                                            " <Shape index=\"2\" class=\"AxisShape\">\n"
                                            "  <Name class=\"string\" value=\"a\" />\n"
                                            "  <Position1 class=\"point2DF\" version=\"1\">\n"
                                            "   <x class=\"double\" value=\"1\" />\n"
                                            "   <y class=\"double\" value=\"2\" />\n"
                                            "  </Position1>\n"
                                            "  <Position2 class=\"point2DF\" version=\"1\">\n"
                                            "   <x class=\"double\" value=\"3\" />\n"
                                            "   <y class=\"double\" value=\"4\" />\n"
                                            "  </Position2>\n"
                                            " </Shape>\n"
                                            " <Shape index=\"3\" class=\"AngleMeasurementShape\">\n"
                                            "  <Points version=\"1\" class=\"list\">\n"
                                            "   <item index=\"0\" class=\"point2D\">\n"
                                            "    <X class=\"double\" value=\"1\" />\n"
                                            "    <Y class=\"double\" value=\"2\" />\n"
                                            "   </item>\n"
                                            "  </Points>\n"
                                            " </Shape>\n"
                                            "</s>");
    EXPECT_EQ(ShapeTest::xmlOf(shapes), expected);
}

// Every golden form, written, passed through the document's XML text and read into a
// shape of the factory (or a default polyline / angle measurement), equals the shape.
TEST(ShapeSettings, WrittenShapesReadBackEqual)
{
    for (const GoldenCase& c : goldenCases())
    {
        SCOPED_TRACE(c.label);
        const std::unique_ptr<ShapeBase> shape = c.make();
        SettingsStringBasedDocument doc;
        shape->SerializeTo(*doc.CreateNode("s"));
        SettingsStringBasedDocument copy(doc.GetContent());
        std::unique_ptr<ShapeBase> read;
        // The factory has no creator for the polyline and the angle measurement, so these are
        // built by hand and told apart by type id. The polyline starts with the point (9, 9) and
        // no arrows; the golden one has two other points and both arrows, so equality requires
        // that these were read.
        if (c.classTag != nullptr)
            read = ShapeFactory::instance().createShape(QString::fromLatin1(c.classTag));
        else if (shape->GetTypeId() == PolylineShape::GetStaticTypeId())
            read = std::make_unique<PolylineShape>(std::vector<Point>{{9, 9}}, false, false);
        else
            read = std::make_unique<AngleMeasurementShape>(std::vector<Point>());
        read->DeserializeFrom(*copy.GetNode("s"));
        EXPECT_TRUE(*read == *shape);
        EXPECT_FALSE(*read != *shape);
        // The golden name of a polyline or angle measurement is not written, so comparing names
        // would fail for them.
        if (c.classTag != nullptr)
        {
            EXPECT_EQ(read->GetName(), shape->GetName());
        }
        EXPECT_FALSE(copy.HasReports());
    }
}

// ---------------------------------------------------------------------------------
// Reading: missing keys and foreign classes

std::unique_ptr<ShapeBase> readFrom(const QString& element, std::unique_ptr<ShapeBase> shape)
{
    // The document lives only for this call, so a test that asks for reports afterwards has to
    // keep its own, as the one on point versions does. The shape passed in is the one returned,
    // which lets a test preset its values and see which survive.
    SettingsStringBasedDocument doc(ShapeTest::documentWith(element));
    shape->DeserializeFrom(*ShapeTest::nodeOf(doc));
    return shape;
}

TEST(ShapeReading, AreaShapesWithoutKeys)
{
    // The factory gives the ratio 0; a stored shape without the key reads as 1.
    for (const char* type : {"Ellipse", "Polygon", "Rectangle", "Range", "ArrowedRange"})
    {
        SCOPED_TRACE(type);
        auto created = ShapeFactory::instance().createShape(QString::fromLatin1(type));
        auto& area = dynamic_cast<AreaShapeBase&>(*created);
        EXPECT_EQ(area.GetFixedAspectRatio(), 0.0);
        // Inside is set to false first, so the true found after reading must come from the default
        // for the missing key and not from the factory.
        area.SetInside(false);
        area.SetName("before");
        const auto read = readFrom(QStringLiteral("<s class=\"%1\"><Name class=\"string\" value=\"n\"/></s>").arg(type),
                                   std::move(created));
        const auto& readArea = dynamic_cast<const AreaShapeBase&>(*read);
        EXPECT_TRUE(readArea.IsInside());
        EXPECT_EQ(readArea.GetFixedAspectRatio(), 1.0);
        EXPECT_TRUE(readArea.HasFixedAspect());
        EXPECT_EQ(readArea.GetName(), "n");
    }
}

TEST(ShapeReading, ArrowedRangeWithBaseKeysOnly)
{
    // Each argument differs from the value expected below, so the missing keys are shown to reset
    // the fields: 5, 6 and 7 become 0, Vertical becomes Horizontal and false becomes true.
    auto shape = std::make_unique<ArrowedRangeShape>(5, 6, 7, RangeOrientation::Vertical, false);
    const auto read = readFrom("<s class=\"ArrowedRange\"><Name class=\"string\" value=\"r\"/></s>", std::move(shape));
    const auto& range = dynamic_cast<const ArrowedRangeShape&>(*read);
    EXPECT_EQ(range.GetPosition1(), 0.0);
    EXPECT_EQ(range.GetPosition2(), 0.0);
    EXPECT_EQ(range.GetPosition(), 0.0);
    EXPECT_EQ(range.GetOrientation(), RangeOrientation::Horizontal);
    // The default is not the enumerator with the value 0, which is Vertical; a reader falling back
    // to zero would turn the range.
    EXPECT_EQ(static_cast<int>(range.GetOrientation()), 1);
    EXPECT_TRUE(range.IsInside());
    EXPECT_EQ(range.GetFixedAspectRatio(), 1.0);
}

TEST(ShapeReading, LineWithFirstPointOnly)
{
    // Run with both settings, because arrow flags missing from the XML keep their earlier value,
    // while the second point, the fixed direction and the orientation are reset. One run alone
    // could not tell keeping from a default.
    for (const bool arrows : {false, true})
    {
        auto line = std::make_unique<LineShape>(Point(7, 7), Point(8, 8), true, Math::Vector2T<double>(0, 1),
                                                LineShape::Orientation::Horizontal, arrows, arrows);
        const auto read = readFrom("<s class=\"Line\"><Point1 class=\"point2D\"><X class=\"double\" value=\"1\"/>"
                                   "<Y class=\"double\" value=\"2\"/></Point1></s>",
                                   std::move(line));
        const auto& l = dynamic_cast<const LineShape&>(*read);
        EXPECT_EQ(l.GetPoint1(), Point(1, 2));
        EXPECT_EQ(l.GetPoint2(), Point(0, 0));
        EXPECT_FALSE(l.HasFixedDirection());
        // A missing direction reads as (0, 0), not as the (1, 0) a line from the factory starts
        // with.
        EXPECT_EQ(l.GetFixedDirection(), Math::Vector2T<double>(0, 0));
        EXPECT_EQ(l.GetOrientation(), LineShape::Orientation::Free);
        EXPECT_EQ(l.HasStartArrow(), arrows);
        EXPECT_EQ(l.HasEndArrow(), arrows);
        EXPECT_EQ(l.GetName(), "");
    }
}

TEST(ShapeReading, StoredDirectionKeptAndCloneRenormalised)
{
    const auto read = readFrom("<s class=\"Line\"><FixedDirection class=\"Vector2D\"><V1 class=\"double\" value=\"3\"/>"
                               "<V2 class=\"double\" value=\"4\"/></FixedDirection></s>",
                               ShapeFactory::instance().createShape("Line"));
    const auto& line = dynamic_cast<const LineShape&>(*read);
    // Reading stores the vector as found, with length 5. Cloning normalises it: 3 / 5 = 0.6 and 4
    // / 5 = 0.8.
    EXPECT_EQ(line.GetFixedDirection(), Math::Vector2T<double>(3, 4));
    const auto clone = line.Clone();
    EXPECT_EQ(dynamic_cast<const LineShape&>(*clone).GetFixedDirection(), Math::Vector2T<double>(0.6, 0.8));
    // The direction takes part in equality, so this clone differs from its source; code that
    // compares a line with its copy has to expect that after reading.
    EXPECT_FALSE(*clone == line);
}

TEST(ShapeReading, PolylineAndAngleFromEmptyNode)
{
    const auto polyline = readFrom("<s/>", std::make_unique<PolylineShape>(twoPoints, true, false));
    const auto& p = dynamic_cast<const PolylineShape&>(*polyline);
    // The points are emptied although their key is missing, while the arrow flags keep the
    // constructor's true and false, as they do for a line.
    EXPECT_EQ(p.getPointCount(), 0u);
    EXPECT_TRUE(p.hasStartArrow());
    EXPECT_FALSE(p.hasEndArrow());

    auto named = std::make_unique<AngleMeasurementShape>(twoPoints);
    named->SetName("kept");
    // The Points element carries the class vector, not the list that is written, and yields no
    // points. The name stays, in contrast to a point read without a matching class, whose name is
    // cleared.
    const auto angle = readFrom("<s class=\"AngleMeasurementShape\"><Points class=\"vector\"/></s>", std::move(named));
    EXPECT_EQ(dynamic_cast<const AngleMeasurementShape&>(*angle).getPointCount(), 0u);
    EXPECT_EQ(angle->GetName(), "kept");
}

TEST(ShapeReading, TextStyleReadUnmasked)
{
    const auto read = readFrom("<s class=\"Text\"><FontStyle class=\"int32\" value=\"8\"/></s>",
                               ShapeFactory::instance().createShape("Text"));
    const auto& text = dynamic_cast<const TextShape&>(*read);
    // The number 8 is kept as stored although none of the three style queries below answers to it,
    // so FontStyle() can return values outside those flags.
    EXPECT_EQ(text.FontStyle(), 8);
    EXPECT_FALSE(text.IsItalic());
    EXPECT_FALSE(text.IsUnderline());
    EXPECT_FALSE(text.IsBold());
    EXPECT_FALSE(static_cast<const I_Shape&>(text) == *ShapeFactory::instance().createShape("Text"));
}

TEST(ShapeReading, ForeignClassReadsKeysAndClearsName)
{
    // The keys of a polygon under the class of an ellipse.
    auto polygon = std::make_unique<PolygonShape>(std::vector<Point>(), true, 0);
    polygon->SetName("old");
    // The class attribute decides about the name: its key is present but the name ends up empty,
    // while the inside flag and the points are read as usual.
    const auto read = readFrom(QStringLiteral("<s class=\"Ellipse\">") + value("Name", "string", "new") +
                                   value("IsInside", "bool", "false") + twoPointList() + "</s>",
                               std::move(polygon));
    const auto& p = dynamic_cast<const PolygonShape&>(*read);
    EXPECT_EQ(p.GetName(), "");
    EXPECT_FALSE(p.IsInside());
    EXPECT_EQ(p.GetPoints(), twoPoints);

    auto point = std::make_unique<PointShape>(Point(1, 1));
    point->SetName("old");
    // No class at all counts as a foreign one, so the name is cleared here too; the missing Point
    // key resets (1, 1) to (0, 0).
    const auto readPoint = readFrom(QStringLiteral("<s>") + value("Name", "string", "new") + "</s>", std::move(point));
    EXPECT_EQ(readPoint->GetName(), "");
    EXPECT_EQ(dynamic_cast<const PointShape&>(*readPoint).GetPoint(), Point(0, 0));
}

TEST(ShapeReading, RangeCases)
{
    struct Case
    {
        const char* content;
        double min;
        double max;
    };
    // A missing bound counts as 0, and then a minimum above the maximum is lowered to it: (5, 3)
    // becomes (3, 3), and 5 without a maximum goes from (5, 0) to (0, 0), whereas -5 gives (-5,
    // 0). A version of 9 does not matter, but the class does: under interval neither number is
    // read.
    const Case cases[] = {
        {"<Range class=\"range\"><min class=\"double\" value=\"5\"/><max class=\"double\" value=\"3\"/></Range>", 3, 3},
        {"<Range class=\"range\"><min class=\"double\" value=\"2\"/><max class=\"double\" value=\"7\"/></Range>", 2, 7},
        {"<Range class=\"range\"><min class=\"double\" value=\"5\"/></Range>", 0, 0},
        {"<Range class=\"range\"><min class=\"double\" value=\"-5\"/></Range>", -5, 0},
        {"<Range class=\"range\" version=\"9\"><max class=\"double\" value=\"4\"/></Range>", 0, 4},
        {"<Range class=\"interval\"><min class=\"double\" value=\"1\"/><max class=\"double\" value=\"2\"/></Range>", 0,
         0},
        {"", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.content);
        // Starts at (10, 20) and not horizontal, values that none of the cases expects, so nothing
        // left over can pass. The Horizontal key is missing in every case and reads as true.
        auto shape = std::make_unique<RangeShape>(RTE::RangeT<double>(10, 20), false, true);
        const auto read =
            readFrom(QStringLiteral("<s class=\"Range\">%1</s>").arg(QLatin1String(c.content)), std::move(shape));
        const auto& range = dynamic_cast<const RangeShape&>(*read);
        EXPECT_EQ(range.GetRange().min, c.min);
        EXPECT_EQ(range.GetRange().max, c.max);
        EXPECT_TRUE(range.IsHorizontal());
    }
}

TEST(ShapeReading, PointFOfAnotherVersionReportedAndZero)
{
    for (const char* type : {"TwoPointShape", "MarkDefinition", "AxisShape"})
    {
        SCOPED_TRACE(type);
        // Only Position1 has the other version. Its numbers 1 and 2 are discarded with a report,
        // and the reading goes on to Position2, whose (3, 4) must arrive. The range element above,
        // by contrast, accepts a foreign version.
        SettingsStringBasedDocument doc(ShapeTest::documentWith(
            QStringLiteral(
                "<s class=\"%1\"><Position1 class=\"point2DF\" version=\"2\"><x class=\"double\" value=\"1\"/>"
                "<y class=\"double\" value=\"2\"/></Position1><Position2 class=\"point2DF\" version=\"1\">"
                "<x class=\"double\" value=\"3\"/><y class=\"double\" value=\"4\"/></Position2></s>")
                .arg(type)));
        auto shape = ShapeFactory::instance().createShape(type);
        shape->DeserializeFrom(*ShapeTest::nodeOf(doc));
        EXPECT_TRUE(doc.HasReports());
        QPointF first;
        QPointF second;
        // The positions are reached through the concrete class. The last branch casts to a
        // reference, which throws std::bad_cast for an unexpected type instead of going on with a
        // null pointer.
        if (auto* two = dynamic_cast<TwoPointShape*>(shape.get()))
        {
            first = two->GetPosition1();
            second = two->GetPosition2();
        }
        else if (auto* mark = dynamic_cast<MarkDefinitionShape*>(shape.get()))
        {
            first = mark->GetPosition1();
            second = mark->GetPosition2();
        }
        else
        {
            auto& axis = dynamic_cast<AxisShape&>(*shape);
            first = axis.GetPosition1();
            second = axis.GetPosition2();
        }
        EXPECT_EQ(first.x(), 0.0);
        EXPECT_EQ(first.y(), 0.0);
        EXPECT_EQ(second.x(), 3.0);
        EXPECT_EQ(second.y(), 4.0);
    }
}

} // namespace
