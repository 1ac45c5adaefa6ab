/*
 * Checks the registry that builds shapes from a type string, and the shape collection that is
 * written to and read from settings documents. The factory tests share the one object returned by
 * instance(), so a change made by one test would be seen by the next in the same process; outside
 * a child process they only try registrations that are refused. The collection tests either pass
 * shapes through a document's text into a second document, or hand a node of hand-written XML to
 * DeserializeFrom and look at what the collection holds afterwards.
 */
#include "Core/DataObjects/ShapeTestSupport.h"

#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

namespace
{
using namespace DataObjects;
using ShapeTest::Point;
using Storage::SettingsStringBasedDocument;

// Error has to be named by the caller while Call is deduced. The text is compared whole, and an
// exception of an unrelated type is not caught here, so it leaves the helper and fails the test
// through GoogleTest.
template <typename Error, typename Call>
void expectError(Call call, const QString& message)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception, expected: " << message.toStdString();
    }
    catch (const Error& error)
    {
        EXPECT_EQ(error.message(), message);
    }
}

TEST(ShapeFactory, CreatesTheElevenDefaults)
{
    struct Case
    {
        const char* type;
        // The owning pointer makes Case move-only, which is why the table is a plain array and the
        // loop takes its entries by reference.
        std::unique_ptr<ShapeBase> expected;
    };
    Case cases[] = {
        {"ArrowedRange", std::make_unique<ArrowedRangeShape>(0, 0, 0, RangeOrientation::Horizontal, true)},
        {"AxisShape", std::make_unique<AxisShape>(QPointF(0, 0), QPointF(0, 0))},
        {"Ellipse", std::make_unique<EllipseShape>(Point(0, 0), 0, 0, 0, true, 0)},
        {"Line", std::make_unique<LineShape>(Point(0, 0), Point(0, 0), false, Math::Vector2T<double>(1, 0),
                                             LineShape::Orientation::Free, false, false)},
        {"MarkDefinition", std::make_unique<MarkDefinitionShape>(QPointF(0, 0), QPointF(0, 0), QPointF(0, 0), false)},
        {"Point", std::make_unique<PointShape>(Point(0, 0))},
        {"Polygon", std::make_unique<PolygonShape>(std::vector<Point>(), true, 0)},
        {"Range", std::make_unique<RangeShape>(RTE::RangeT<double>(0, 0), true, true)},
        {"Rectangle", std::make_unique<RectangleShape>(Point(0, 0), Point(0, 0), true, 0)},
        {"Text", std::make_unique<TextShape>("", "", 0, 0, Point(0, 0))},
        {"TwoPointShape", std::make_unique<TwoPointShape>(QPointF(0, 0), QPointF(0, 0))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        const auto shape = ShapeFactory::instance().createShape(QString::fromLatin1(c.type));
        EXPECT_EQ(shape->GetTypeId(), c.type);
        // The name is checked on its own because equality does not cover it for every class: the
        // round trip below finds a polyline equal although its name was lost.
        EXPECT_EQ(shape->GetName(), "");
        EXPECT_TRUE(*shape == *c.expected);
        if (auto* area = dynamic_cast<AreaShapeBase*>(shape.get()))
        {
            EXPECT_TRUE(area->IsInside());
            EXPECT_EQ(area->GetFixedAspectRatio(), 0.0);
        }
    }
    EXPECT_EQ(dynamic_cast<LineShape&>(*ShapeFactory::instance().createShape("Line")).GetFixedDirection(),
              Math::Vector2T<double>(1, 0));
    // The number matters as well as the enumerator, since the orientation is stored as an int32:
    // Horizontal is 1 here, and Vertical is written as 0 in the settings tests.
    EXPECT_EQ(
        static_cast<int>(
            dynamic_cast<ArrowedRangeShape&>(*ShapeFactory::instance().createShape("ArrowedRange")).GetOrientation()),
        1);
}

TEST(ShapeFactory, RefusedTypesAndRegistrations)
{
    // The lookup takes the type string as it is: a lower-case first letter or a trailing blank is
    // enough to miss. Polyline and AngleMeasurementShape are real type ids that a collection can
    // read, yet they have no creator.
    for (const char* type : {"ellipse", "", "Polyline", "AngleMeasurementShape", "Ellipse "})
    {
        SCOPED_TRACE(type);
        expectError<RTE::InvalidRequest>([&] { ShapeFactory::instance().createShape(QString::fromLatin1(type)); },
                                         QStringLiteral("No creator for shape type '%1'").arg(type));
    }
    const ShapeFactory::Creator creator = [] { return std::make_unique<PointShape>(Point(1, 1)); };
    // The creator itself is usable, so the taken name alone causes the refusal; a second
    // registration does not replace the first.
    expectError<RTE::InvalidRequest>([&] { ShapeFactory::instance().registerCreator("Line", creator); },
                                     "Creator for shape type 'Line' already registered");
    expectError<RTE::InvalidArgumentError>([&] { ShapeFactory::instance().registerCreator("", creator); },
                                           "Bad ShapeFactory::registerCreator(): Empty type string");
    // A default-constructed Creator is refused at registration, whereas one that returns null is
    // only noticed when createShape runs it, as the death test shows.
    expectError<RTE::InvalidArgumentError>(
        [&] { ShapeFactory::instance().registerCreator("NewType", ShapeFactory::Creator()); },
        "Bad ShapeFactory::registerCreator(): Empty creator");
    // The refused registrations left the registry as it was.
    EXPECT_EQ(ShapeFactory::instance().createShape("Line")->GetTypeId(), "Line");
    expectError<RTE::InvalidRequest>([&] { ShapeFactory::instance().createShape("NewType"); },
                                     "No creator for shape type 'NewType'");
}

// clear() removes the registrations of the library's load; it runs in a child process so
// that the other tests keep them.
TEST(ShapeFactoryDeathTest, ClearRemovesLoadTimeRegistrations)
{
    // This style runs the test program again for the child, so the load-time registrations are
    // made afresh there and clear() finds them in place.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failed EXPECT in the child would not reach the parent, so the results are gathered in
    // flags and turned into the exit code: 0 when all three hold, otherwise 1.
    EXPECT_EXIT(
        {
            ShapeFactory& factory = ShapeFactory::instance();
            factory.clear();
            bool ellipseFails = false;
            try
            {
                factory.createShape("Ellipse");
            }
            catch (const RTE::InvalidRequest&)
            {
                ellipseFails = true;
            }
            factory.registerCreator("Line", [] { return std::make_unique<PointShape>(Point(2, 3)); });
            const bool lineCreated = factory.createShape("Line")->GetTypeId() == "Point";
            bool nullFails = false;
            factory.registerCreator("Null", [] { return std::unique_ptr<ShapeBase>(); });
            try
            {
                factory.createShape("Null");
            }
            catch (const RTE::AssertionFailed& error)
            {
                nullFails = error.message() == "Assertion failed: 'result'!";
            }
            std::exit(ellipseFails && lineCreated && nullFails ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------------
// Collections

std::shared_ptr<ShapeBase> namedEllipse(const char* name)
{
    auto ellipse = std::make_shared<EllipseShape>(Point(1.5, 2.25), 3, 4, 30, true, 0);
    ellipse->SetName(name);
    return ellipse;
}

// Thirteen shapes, each of a different class, are written, turned into text, parsed again and read
// behind two shapes already present, so 15 are expected. This also shows that reading appends to
// the collection.
TEST(Shapes, RoundTripOfEveryClass)
{
    Shapes shapes;
    shapes.Add(namedEllipse("e"));
    shapes.Add(std::make_shared<PolylineShape>(std::vector<Point>{{1, 2}, {3, 4}}, true, false));
    shapes.Add(std::make_shared<AngleMeasurementShape>(std::vector<Point>{{0, 0}, {1, 0}, {0, 1}}));
    shapes.Add(std::make_shared<RectangleShape>(Point(1, 2), Point(5, 8), false, 1.5));
    shapes.Add(std::make_shared<TextShape>("label", "Mono", 9, 45, Point(3, 3)));
    shapes.Add(std::make_shared<MarkDefinitionShape>(QPointF(1, 2), QPointF(3, 4), QPointF(5, 6), true));
    shapes.Add(std::make_shared<ArrowedRangeShape>(1, 2, 3, RangeOrientation::Vertical, true));
    shapes.Add(std::make_shared<AxisShape>(QPointF(-1, 0), QPointF(1, 0)));
    shapes.Add(std::make_shared<LineShape>(Point(0, 1), Point(2, 3), true, Math::Vector2T<double>(0, 1),
                                           LineShape::Orientation::Horizontal, true, true));
    shapes.Add(std::make_shared<PointShape>(Point(9, 9)));
    shapes.Add(std::make_shared<PolygonShape>(std::vector<Point>{{0, 0}, {4, 0}, {0, 3}}, true, 0));
    shapes.Add(std::make_shared<RangeShape>(RTE::RangeT<double>(-2, 2), false, false));
    shapes.Add(std::make_shared<TwoPointShape>(QPointF(0.5, 0.5), QPointF(1.5, 1.5)));
    // The position goes into the name, so two swapped items would be noticed.
    for (std::size_t i = 0; i < shapes.GetSize(); ++i)
        shapes.GetShapes()[i]->SetName(QStringLiteral("shape %1").arg(i));

    SettingsStringBasedDocument doc;
    doc.Set("shapes", shapes);
    SettingsStringBasedDocument copy(doc.GetContent());
    Shapes read;
    read.Add(namedEllipse("first"));
    read.Add(namedEllipse("second"));
    copy.Read("shapes", read);
    EXPECT_FALSE(copy.HasReports());
    // Fatal, because the loop below indexes read by i + 2 and must not run past its end.
    ASSERT_EQ(read.GetSize(), shapes.GetSize() + 2);
    EXPECT_EQ(read.GetShapes()[0]->GetName(), "first");
    EXPECT_EQ(read.GetShapes()[1]->GetName(), "second");
    for (std::size_t i = 0; i < shapes.GetSize(); ++i)
    {
        SCOPED_TRACE(shapes.GetShapes()[i]->GetTypeId().toStdString());
        const ShapeBase& written = *shapes.GetShapes()[i];
        const ShapeBase& back = *read.GetShapes()[i + 2];
        EXPECT_EQ(back.GetTypeId(), written.GetTypeId());
        EXPECT_TRUE(back == written);
        // Polylines and angle measurements keep no name.
        const bool keepsName = written.GetTypeId() != "Polyline" && written.GetTypeId() != "AngleMeasurementShape";
        EXPECT_EQ(back.GetName(), keepsName ? written.GetName() : QString());
    }
}

TEST(Shapes, CollectionNodeCases)
{
    // A node of another class empties the collection.
    Shapes shapes;
    shapes.Add(namedEllipse("a"));
    shapes.Add(namedEllipse("a")); // repeated shapes are taken
    EXPECT_EQ(shapes.GetSize(), 2u);
    // Shape and Shapes differ by one letter, so the class has to match in full; the two ellipses
    // added above are dropped.
    SettingsStringBasedDocument other(ShapeTest::documentWith("<s class=\"Shape\"/>"));
    shapes.DeserializeFrom(*ShapeTest::nodeOf(other));
    EXPECT_TRUE(shapes.IsEmpty());

    // A "Shapes" node without items leaves the collection as it was.
    shapes.Add(namedEllipse("a"));
    SettingsStringBasedDocument empty(ShapeTest::documentWith("<s class=\"Shapes\"/>"));
    shapes.DeserializeFrom(*ShapeTest::nodeOf(empty));
    EXPECT_EQ(shapes.GetSize(), 1u);
}

TEST(Shapes, UnknownMiddleItemReportedAndSkipped)
{
    SettingsStringBasedDocument doc(
        ShapeTest::documentWith("<s class=\"Shapes\">"
                                "<Shape index=\"0\" class=\"Point\"><Name class=\"string\" value=\"first\"/></Shape>"
                                "<Shape index=\"1\" class=\"Blob\"><Name class=\"string\" value=\"middle\"/></Shape>"
                                "<Shape index=\"2\" class=\"Text\"><Name class=\"string\" value=\"third\"/></Shape>"
                                "</s>"));
    // The recorder stands in for the node and keeps the texts reported while reading; the check at
    // the end shows that the report arrives at the document too.
    ShapeTest::ReportRecorder node(ShapeTest::nodeOf(doc));
    Shapes shapes;
    shapes.DeserializeFrom(node);
    // The stored indexes 0 and 2 become positions 0 and 1: no empty pointer is left where the
    // unknown item stood.
    ASSERT_EQ(shapes.GetSize(), 2u);
    EXPECT_EQ(shapes.GetShapes()[0]->GetTypeId(), "Point");
    EXPECT_EQ(shapes.GetShapes()[0]->GetName(), "first");
    EXPECT_EQ(shapes.GetShapes()[1]->GetTypeId(), "Text");
    EXPECT_EQ(shapes.GetShapes()[1]->GetName(), "third");
    EXPECT_EQ(node.reports, QStringList({"No creator for shape type 'Blob'"}));
    EXPECT_TRUE(doc.HasReports());
}

TEST(Shapes, EmptyPointerRefused)
{
    Shapes shapes;
    shapes.Add(namedEllipse("a"));
    EXPECT_THROW(shapes.Add(nullptr), RTE::InvalidArgumentError);
    EXPECT_THROW(shapes.Add(std::shared_ptr<ShapeBase>()), RTE::InvalidArgumentError);
    EXPECT_EQ(shapes.GetSize(), 1u);
    SettingsStringBasedDocument doc;
    doc.Set("s", shapes);
    EXPECT_EQ(doc.GetNode("s")->Count("Shape"), 1u);
}

TEST(Shapes, PlainShapeSettingReplaced)
{
    // The node already holds a plain setting under the key the items use. After writing two shapes
    // the count is 2, not 3, so the old entry is gone and cannot be read back as an item.
    SettingsStringBasedDocument doc(
        ShapeTest::documentWith("<s class=\"Shapes\"><Shape class=\"string\" value=\"plain\"/></s>"));
    Shapes shapes;
    shapes.Add(std::make_shared<PointShape>(Point(1, 2)));
    shapes.Add(std::make_shared<PolylineShape>(std::vector<Point>{{1, 2}}, false, false));
    shapes.SerializeTo(*ShapeTest::nodeOf(doc));
    EXPECT_EQ(ShapeTest::nodeOf(doc)->Count("Shape"), 2u);
    Shapes read;
    read.DeserializeFrom(*ShapeTest::nodeOf(doc));
    ASSERT_EQ(read.GetSize(), 2u);
    EXPECT_TRUE(*read.GetShapes()[0] == *shapes.GetShapes()[0]);
    EXPECT_TRUE(*read.GetShapes()[1] == *shapes.GetShapes()[1]);
}
} // namespace
