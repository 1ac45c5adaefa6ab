/*
 * Checks how shapes are read from bad and from very large input. An element string is wrapped by
 * documentWith, parsed by SettingsStringBasedDocument and turned by nodeOf into the node that
 * DeserializeFrom gets. The first test asks only that no read throws; the second looks at the
 * values that were read.
 */
#include "Core/DataObjects/ShapeTestSupport.h"

#include "Core/Common/StorageErrors.h"

#include <gtest/gtest.h>

namespace
{
using namespace DataObjects;
using Storage::SettingsStringBasedDocument;

// Malformed shape nodes read as defaults or reports, never as another exception.
TEST(ShapeBadInput, MalformedNodesReadAsDefaults)
{
    // The entries break things a reader could rely on: a number that does not parse, 99999999999
    // beyond the int32 limit of 2147483647, a list item of another class, indexes that jump from 0
    // to 7, a scalar where a list belongs.
    const char* const elements[] = {
        "<s class=\"Ellipse\"><RadiusX class=\"double\" value=\"wide\"/><IsInside class=\"bool\" value=\"7\"/></s>",
        "<s class=\"Line\"><Point1 index=\"0\" class=\"point2D\"/><Orientation class=\"int32\" "
        "value=\"99999999999\"/></s>",
        "<s class=\"Polygon\"><Points class=\"list\"><item index=\"0\" class=\"string\" value=\"x\"/>"
        "<item index=\"7\" class=\"point2D\"/></Points></s>",
        "<s class=\"Polygon\"><Points class=\"double\" value=\"3\"/></s>",
        "<s class=\"Range\"><Range index=\"0\" class=\"range\"/></s>",
        "<s class=\"Text\"><Text class=\"point2D\"><X class=\"double\" value=\"1\"/></Text></s>",
        "<s class=\"Shapes\"><Shape class=\"Ellipse\"/><Shape index=\"x\" class=\"Point\"/></s>",
        "<s class=\"Shapes\"><Shape index=\"1\" class=\"Point\"/><Shape index=\"0\"/></s>",
        "<s class=\"MarkDefinition\"><Position1 class=\"point2DF\"/><IsMirrored index=\"0\" class=\"bool\" "
        "value=\"true\"/></s>",
    };
    for (const char* element : elements)
    {
        SCOPED_TRACE(element);
        SettingsStringBasedDocument doc(ShapeTest::documentWith(QString::fromUtf8(element)));
        const auto node = ShapeTest::nodeOf(doc);
        Shapes shapes;
        EXPECT_NO_THROW(shapes.DeserializeFrom(*node));
        // Each node also goes to types it was not written for, so a Line element is read as an
        // Ellipse and a Text too.
        for (const char* type : {"ArrowedRange", "AxisShape", "Ellipse", "Line", "MarkDefinition", "Point", "Polygon",
                                 "Range", "Rectangle", "Text", "TwoPointShape"})
        {
            auto shape = ShapeFactory::instance().createShape(QString::fromLatin1(type));
            EXPECT_NO_THROW(shape->DeserializeFrom(*node)) << type;
        }
        PolylineShape polyline({}, false, false);
        EXPECT_NO_THROW(polyline.DeserializeFrom(*node));
    }
}

TEST(ShapeBadInput, HundredThousandListItems)
{
    QString items;
    // arg replaces both %1 marks, so item 99999 has index 99999 and X 99999. Y is left out and
    // must read as 0.
    for (int i = 0; i < 100000; ++i)
        items +=
            QStringLiteral("<item index=\"%1\" class=\"point2D\"><X class=\"double\" value=\"%1\"/></item>").arg(i);
    SettingsStringBasedDocument doc(ShapeTest::documentWith(
        QStringLiteral("<s class=\"Polygon\"><Points version=\"1\" class=\"list\">%1</Points></s>").arg(items)));
    auto polygon = ShapeFactory::instance().createShape("Polygon");
    polygon->DeserializeFrom(*ShapeTest::nodeOf(doc));
    const auto& points = dynamic_cast<const PolygonShape&>(*polygon).GetPoints();
    // ASSERT rather than EXPECT, because points[99999] would run past the end of a shorter list.
    ASSERT_EQ(points.size(), 100000u);
    EXPECT_EQ(points[99999], ShapeTest::Point(99999, 0));
}
} // namespace
