/*
 * Tests how ranges, point lists and collection items are written to and read from settings XML.
 * The writing tests compare the exact element text, then parse the document's content into a
 * second document, so the values have really passed through text. The damage tests go the other
 * way: they build documents from handwritten XML and pin down what missing, misordered,
 * misnumbered or wrongly typed elements read as. The collection tests hold the different ways of
 * reading items against each other, so that a lookup by index and a read of the whole collection
 * agree.
 */
#include "Core/Common/Point.h"
#include "Core/Common/Range.h"
#include "Core/Common/Settings.h"
#include "Core/Common/SettingsContainers.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/Common/StorageErrors.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using Point = Math::Point2T<double>;
using Range = RTE::RangeT<double>;
using Storage::Settings;
using Storage::SettingsStringBasedDocument;

// Wraps the fragment in a declaration and one root element, because XML allows a single root while
// the tests pass several siblings. The fragment's elements become direct children of the document
// and are reached by GetNode.
SettingsStringBasedDocument documentOf(const QString& content)
{
    return SettingsStringBasedDocument(QStringLiteral("<?xml version=\"1.0\"?><root>") + content +
                                       QStringLiteral("</root>"));
}

TEST(RangeSettings, FormAndRoundTrip)
{
    SettingsStringBasedDocument doc;
    doc.Set("v", Range(-1.5, 7));
    // A range carries no version attribute, unlike a list. The order of the attributes and the
    // indentation of one space per level are part of the comparison.
    EXPECT_EQ(doc.GetNode("v")->ToString(), "<v class=\"range\">\n"
                                            " <min class=\"double\" value=\"-1.5\" />\n"
                                            " <max class=\"double\" value=\"7\" />\n"
                                            "</v>");
    // Fifteen significant digits survive the text.
    const Range precise(-0.123456789012345, 98765.4321098765);
    doc.Set("p", precise);
    // Parsing the content again makes the comparison below depend on the text alone and not on
    // values still held by the first document.
    const SettingsStringBasedDocument copy(doc.GetContent());
    EXPECT_EQ(copy.Get("p", Range()), precise);
    EXPECT_EQ(copy.Get("v", Range()), Range(-1.5, 7));
    EXPECT_FALSE(copy.HasReports());
}

TEST(RangeSettings, ReadingKeepsMinimumAtMostMaximum)
{
    // One element named "v", the range before reading and the range expected afterwards. A start
    // value other than the default shows whether old bounds leak into the result.
    struct Case
    {
        const char* node;
        Range start;
        Range expected;
    };
    // A missing bound reads as 0, and a minimum above the maximum is pulled down to it. Minimum 5
    // with maximum 3 gives (3, 3); minimum 5 alone meets a maximum of 0 and gives (0, 0); maximum
    // -2 alone meets a minimum of 0 and gives (-2, -2). A foreign or absent class resets the range
    // to (0, 0) even where both bounds are present, while an unexpected version is ignored.
    const Case cases[] = {
        {"<v class=\"range\"><min class=\"double\" value=\"5\"/><max class=\"double\" value=\"3\"/></v>", {}, {3, 3}},
        {"<v class=\"range\"><min class=\"double\" value=\"2\"/><max class=\"double\" value=\"7\"/></v>", {}, {2, 7}},
        {"<v class=\"range\"><min class=\"double\" value=\"5\"/></v>", {}, {0, 0}},
        {"<v class=\"range\"><min class=\"double\" value=\"-5\"/></v>", {}, {-5, 0}},
        {"<v class=\"range\"><max class=\"double\" value=\"-2\"/></v>", {}, {-2, -2}},
        // Whatever the range held before, "max" decides the maximum.
        {"<v class=\"range\"><min class=\"double\" value=\"5\"/></v>", {10, 20}, {0, 0}},
        {"<v class=\"range\" version=\"3\"><min class=\"double\" value=\"1\"/><max class=\"double\" value=\"4\"/></v>",
         {},
         {1, 4}},
        {"<v class=\"interval\"><min class=\"double\" value=\"1\"/><max class=\"double\" value=\"2\"/></v>",
         {10, 20},
         {0, 0}},
        {"<v/>", {10, 20}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.node);
        const SettingsStringBasedDocument doc = documentOf(QString::fromLatin1(c.node));
        Range range = c.start;
        // Called on the range itself and not through Get, since the result must not depend on what
        // the target held before.
        range.DeserializeFrom(*doc.GetNode("v"));
        EXPECT_EQ(range, c.expected);
        EXPECT_FALSE(doc.HasReports());
    }
}

TEST(PointListSettings, FormAndRoundTrip)
{
    const std::vector<Point> points{{1, 2}, {3.5, -4}};
    SettingsStringBasedDocument doc;
    doc.Set("v", points);
    EXPECT_EQ(doc.GetNode("v")->ToString(), "<v version=\"1\" class=\"list\">\n"
                                            " <item index=\"0\" class=\"point2D\">\n"
                                            "  <X class=\"double\" value=\"1\" />\n"
                                            "  <Y class=\"double\" value=\"2\" />\n"
                                            " </item>\n"
                                            " <item index=\"1\" class=\"point2D\">\n"
                                            "  <X class=\"double\" value=\"3.5\" />\n"
                                            "  <Y class=\"double\" value=\"-4\" />\n"
                                            " </item>\n"
                                            "</v>");
    doc.Set("e", std::vector<Point>());
    // An empty list still leaves an element with its class, which is how it differs from a list
    // that was not stored.
    EXPECT_EQ(doc.GetNode("e")->ToString(), "<e version=\"1\" class=\"list\" />");
    const SettingsStringBasedDocument copy(doc.GetContent());
    EXPECT_EQ(copy.Get("v", std::vector<Point>()), points);
    // The non-empty default shows the difference: a stored empty list reads as empty, while the
    // missing key below yields the default.
    EXPECT_TRUE(copy.Get("e", points).empty());
    EXPECT_EQ(copy.Get("missing", points), points);
}

TEST(PointListSettings, DamagedLists)
{
    const SettingsStringBasedDocument doc = documentOf(
        "<gap class=\"list\"><item index=\"0\" class=\"point2D\"><X class=\"double\" value=\"1\"/></item>"
        "<item index=\"2\" class=\"point2D\"/></gap>"
        "<noZero class=\"list\"><item index=\"1\" class=\"point2D\"><X class=\"double\" value=\"1\"/></item></noZero>"
        "<text class=\"list\"><item index=\"0\" class=\"string\" value=\"x\"/>"
        "<item index=\"1\" class=\"point2D\"><Y class=\"double\" value=\"wide\"/></item></text>"
        "<other class=\"vector\"><item index=\"0\" class=\"point2D\"/></other>");
    // A gap among the items ends the reading as it does for every list.
    std::vector<Point> points{{9, 9}};
    // The list has two elements, numbered 0 and 2, so the lookup of index 1 throws. By then the
    // old content (9, 9) is gone and item 0 has been stored, with its absent Y read as 0; a caller
    // that catches the exception holds this partial list.
    EXPECT_THROW(Storage::DeserializeFrom(*doc.GetNode("gap"), points), Storage::NotExistingSetting);
    EXPECT_EQ(points, std::vector<Point>({{1, 0}}));
    // Without item 0 there is no collection: every position reads as (0, 0).
    EXPECT_EQ(doc.Get("noZero", std::vector<Point>()), std::vector<Point>({{0, 0}}));
    // An item of another class and a coordinate that is no number both read as 0, yet each keeps
    // its position, so the list still has two points.
    EXPECT_EQ(doc.Get("text", std::vector<Point>()), std::vector<Point>({{0, 0}, {0, 0}}));
    // The key exists, so the default (1, 1) is not used; the foreign class makes the list empty.
    EXPECT_TRUE(doc.Get("other", std::vector<Point>({{1, 1}})).empty());
}

TEST(SettingsCollections, ReadCollectionItemKeepsTheValueWithoutItem)
{
    SettingsStringBasedDocument doc;
    doc.AppendCollectionItem("n", 10);
    doc.AppendCollectionItem("n", 20);
    doc.AppendCollectionItem("p", Point(1.5, -2));
    doc.Set("plain", 5);

    int number = -1;
    doc.ReadCollectionItem("n", 1, number);
    EXPECT_EQ(number, 20);
    Point point(7, 7);
    doc.ReadCollectionItem("p", 0, point);
    EXPECT_EQ(point, Point(1.5, -2));

    struct Case
    {
        const char* key;
        unsigned long index;
    };
    // An index just past the end, an unknown key, and a plain element that has no index. The key
    // "p" holds one item, so its index 1 is past the end too.
    for (const Case& c : {Case{"n", 2}, Case{"missing", 0}, Case{"plain", 0}, Case{"p", 1}})
    {
        SCOPED_TRACE(c.key);
        int unchanged = -1;
        doc.ReadCollectionItem(c.key, c.index, unchanged);
        EXPECT_EQ(unchanged, -1);
        Point kept(7, 7);
        doc.ReadCollectionItem(c.key, c.index, kept);
        EXPECT_EQ(kept, Point(7, 7));
    }
    // A missing item is no error here, unlike a missing key in Read, which sets the report flag.
    EXPECT_FALSE(doc.HasReports());
}

// The items found in one pass are those that the lookup by index finds.
TEST(SettingsCollections, ItemsInOnePassAsByIndex)
{
    // Eight elements named A, of which three indices are usable: 0, 2 and 3. The others have no
    // index, a leading zero, a repeated 3, or text that is no valid index. B has one element
    // without an index, and C does not occur.
    const QString children =
        QStringLiteral("<A index=\"0\" class=\"int32\" value=\"0\"/><A class=\"int32\" value=\"9\"/>"
                       "<A index=\"01\" class=\"int32\" value=\"1\"/><A index=\"3\" class=\"int32\" value=\"3\"/>"
                       "<A index=\"3\" class=\"int32\" value=\"33\"/><A index=\"x\" class=\"int32\" value=\"7\"/>"
                       "<A index=\"-1\" class=\"int32\" value=\"7\"/><A index=\"2\" class=\"int32\" value=\"2\"/>"
                       "<B class=\"int32\" value=\"1\"/>");
    // The same children in an element and in the document's root.
    const SettingsStringBasedDocument doc =
        documentOf(children + QStringLiteral("<s>") + children + QStringLiteral("</s>"));
    // The null pointer stands for the document itself, which is not held by a shared pointer.
    for (const std::shared_ptr<Settings>& node : {doc.GetNode("s"), std::shared_ptr<Settings>()})
    {
        const Settings& parent = node ? *node : static_cast<const Settings&>(doc);
        for (const char* key : {"A", "B", "C"})
        {
            SCOPED_TRACE(key);
            const std::vector<std::shared_ptr<Settings>> items = parent.GetCollectionItems(key);
            // The vector has one slot for each element of that name, usable index or not, so the
            // loop can ask for every position below the count.
            ASSERT_EQ(items.size(), parent.Count(key));
            for (unsigned long i = 0; i < items.size(); ++i)
            {
                std::shared_ptr<Settings> byIndex;
                try
                {
                    byIndex = parent.GetChild(key, true, i);
                }
                catch (const Storage::NotExistingSetting&)
                {
                }
                // GetChild throws where the vector has a null entry; the two must agree on each
                // index before the texts can be compared.
                ASSERT_EQ(items[i] != nullptr, byIndex != nullptr) << i;
                if (byIndex)
                {
                    EXPECT_EQ(items[i]->ToString(), byIndex->ToString());
                }
            }
        }
        {
            // Slot 1 stays null because "01" is not the text "1". Slot 3 takes the first of the
            // two elements with index 3, so the value is 3 and not 33. Item 2 is found although it
            // comes after item 3 in the document.
            const std::vector<std::shared_ptr<Settings>> items = parent.GetCollectionItems("A");
            ASSERT_EQ(items.size(), 8u);
            EXPECT_EQ(items[0]->Get<int>(), 0);
            EXPECT_EQ(items[1], nullptr);
            EXPECT_EQ(items[2]->Get<int>(), 2);
            EXPECT_EQ(items[3]->Get<int>(), 3);
            EXPECT_EQ(items[4], nullptr);
        }
    }
}
} // namespace
