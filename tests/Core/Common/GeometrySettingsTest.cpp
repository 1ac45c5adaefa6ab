/*
 * Pins down the XML that geometry values turn into when kept in a settings document, and what
 * comes back when such XML is read, including XML with foreign classes, absent keys and
 * out-of-range numbers. Three helpers carry the checks: one looks only at the written text, one
 * sends a value through text and back, and one reads handwritten XML into a value that already has
 * contents. Tables of cases cover the regular forms, and single checks cover types or inputs that
 * do not fit a table. The tests build their own documents and share no state, so they can run in
 * any order.
 */
#include "Core/Common/BoundingBox.h"
#include "Core/Common/Euclidean.h"
#include "Core/Common/Rectangle.h"
#include "Core/Common/SettingsDocument.h"

#include "GeometryTestSupport.h"
#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <numbers>

using namespace Math;
using GeometryTest::text;
using Storage::SettingsStringBasedDocument;

namespace
{
// Stores the value under "v" of a fresh document and returns the node as XML.
template <typename T>
QString stored(const T& value)
{
    // The document is local, so the node is turned into a string before the function returns;
    // handing out the node itself would leave it without its document.
    SettingsStringBasedDocument doc;
    doc.Set("v", value);
    return doc.GetNode("v")->ToString();
}

// Stores the value under "v", passes the document through its XML text and reads it back.
template <typename T>
T roundTrip(const T& value)
{
    SettingsStringBasedDocument doc;
    doc.Set("v", value);
    // The second document is built from text alone, so nothing held in memory by the first can
    // hide a loss. Rounding to the written number of digits therefore shows in the result.
    const SettingsStringBasedDocument copy(doc.GetContent());
    // A key lost on the way comes back as T{}, which then differs from the non-default values
    // passed in.
    return copy.Get("v", T{});
}

// Reads the value from the root of a document made of the text, starting from start.
template <typename T>
T readRoot(const char* xml, T start = T{}, bool* reported = nullptr)
{
    const SettingsStringBasedDocument doc(QString::fromUtf8(xml));
    doc.GetClass(); // a document that did not parse has no class: the tests below always give one
    // Reading goes straight into start instead of through Get, so whatever the reader leaves alone
    // keeps its old contents. Callers pass non-zero values to tell "reset to zero" from "not
    // touched".
    start.DeserializeFrom(doc);
    // The reports are collected while reading, so they are queried only after DeserializeFrom. The
    // flag is overwritten in both directions, so its earlier value does not matter.
    if (reported != nullptr)
        *reported = doc.HasReports();
    return start;
}

// One row of a table. The two functions hide the value's type, which lets points, sizes, vectors
// and boxes of different number types sit in the same array.
struct FormCase
{
    const char* label;
    std::function<QString()> xml;
    std::function<bool()> readsBack;
    const char* expected;
};

// Bounding boxes have no equality of their own: compare their corners.
template <typename T>
bool same(const T& a, const T& b)
{
    // The test for == is made at compile time and the branch not chosen is never instantiated, so
    // a type needs either == or GetMin and GetMax. A type with neither does not compile here and
    // has to be checked outside the tables.
    if constexpr (requires { a == b; })
        return a == b;
    else
        return a.GetMin() == b.GetMin() && a.GetMax() == b.GetMax();
}

template <typename T>
FormCase form(const char* label, const T& value, const char* expected)
{
    // The lambdas capture a copy because value usually refers to a temporary that is gone when the
    // loop calls them. The label and expected text are kept as bare pointers, so they must be
    // string literals or live as long as the row.
    return {label, [value] { return stored(value); }, [value] { return same(roundTrip(value), value); }, expected};
}

// Points and vectors write a class attribute on their node, sizes write none. The expected strings
// are compared character by character, so attribute order, indentation and the space before "/>"
// all count.
TEST(GeometrySettings, StoredFormsOfPointsSizesAndVectors)
{
    // Floats are written with ten significant digits: 0.1f is about 0.10000000149 and becomes
    // 0.1000000015, which is enough to get the same float back. Small integers are written as
    // numbers, so the unsigned char 65 gives "65" and not the letter A.
    const FormCase cases[] = {
        form("point2 int", Point2T<int>(-3, 7),
             "<v class=\"point2D\">\n <X class=\"int32\" value=\"-3\" />\n <Y class=\"int32\" value=\"7\" />\n</v>"),
        form("point2 uint8", Point2T<unsigned char>(65, 255),
             "<v class=\"point2D\">\n <X class=\"uint8\" value=\"65\" />\n <Y class=\"uint8\" value=\"255\" />\n</v>"),
        form("point3 float", Point3T<float>(0.1f, -2, 3e38f),
             "<v class=\"point3D\">\n <X class=\"float\" value=\"0.1000000015\" />\n"
             " <Y class=\"float\" value=\"-2\" />\n <Z class=\"float\" value=\"3.000000005e+38\" />\n</v>"),
        form("point3 uint32", Point3T<unsigned int>(4294967295u, 0, 1),
             "<v class=\"point3D\">\n <X class=\"uint32_t\" value=\"4294967295\" />\n"
             " <Y class=\"uint32_t\" value=\"0\" />\n <Z class=\"uint32_t\" value=\"1\" />\n</v>"),
        form("point4 uint16", Point4T<unsigned short>(1, 2, 3, 65535),
             "<v class=\"point4D\">\n <X class=\"uint16\" value=\"1\" />\n <Y class=\"uint16\" value=\"2\" />\n"
             " <Z class=\"uint16\" value=\"3\" />\n <T class=\"uint16\" value=\"65535\" />\n</v>"),
        form("size3 uint32", Size4T<int>(1, -2, 3, 4),
             "<v>\n <Width class=\"int32\" value=\"1\" />\n <Height class=\"int32\" value=\"-2\" />\n"
             " <Depth class=\"int32\" value=\"3\" />\n <Time class=\"int32\" value=\"4\" />\n</v>"),
        form("vector2 int16", Vector2T<short>(-3, 4),
             "<v class=\"Vector2D\">\n <V1 class=\"int16\" value=\"-3\" />\n <V2 class=\"int16\" value=\"4\" />\n</v>"),
        form("vector2 uint16", Vector2T<unsigned short>(65535, 0),
             "<v class=\"Vector2D\">\n <V1 class=\"uint16\" value=\"65535\" />\n <V2 class=\"uint16\" value=\"0\" "
             "/>\n</v>"),
        form("vector3 double", Vector3T<double>(0.5, -1e-7, 1e20),
             "<v class=\"Vector3d\">\n <V1 class=\"double\" value=\"0.5\" />\n <V2 class=\"double\" value=\"-1e-07\" "
             "/>\n"
             " <V3 class=\"double\" value=\"1e+20\" />\n</v>"),
    };
    for (const FormCase& c : cases)
    {
        EXPECT_EQ(c.xml(), QString::fromUtf8(c.expected)) << c.label;
        // Matching text alone does not prove that the reader understands it, so the same value
        // also has to survive the round trip.
        EXPECT_TRUE(c.readsBack()) << c.label;
    }

    // Sizes 2 and 3 have no comparison of their own.
    const Size3T<unsigned int> volume = roundTrip(Size3T<unsigned int>(1, 2, 3));
    // The printed form stands in for the missing comparison.
    EXPECT_EQ(text(volume), "1 x 2 x 3");
    EXPECT_EQ(stored(Size3T<unsigned int>(1, 2, 3)),
              "<v>\n <Width class=\"uint32_t\" value=\"1\" />\n <Height class=\"uint32_t\" value=\"2\" />\n"
              " <Depth class=\"uint32_t\" value=\"3\" />\n</v>");
    // Both numbers need 64 bits: 5000000000 does not fit in 32, and 18446744073709551615 is the
    // largest unsigned 64-bit value. A detour through a double would round the latter up to 2^64,
    // and a signed type could not hold it.
    const Size2T<unsigned long long> large =
        roundTrip(Size2T<unsigned long long>(5000000000ull, 18446744073709551615ull));
    EXPECT_EQ(large.width, 5000000000ull);
    EXPECT_EQ(large.height, 18446744073709551615ull);
    EXPECT_EQ(stored(Size2T<unsigned long long>(1, 2)),
              "<v>\n <Width class=\"uint64\" value=\"1\" />\n <Height class=\"uint64\" value=\"2\" />\n</v>");

    // Doubles keep fifteen significant digits.
    EXPECT_EQ(roundTrip(Point3T<double>(0.1 + 0.2, 1.0 / 3, -7)), Point3T<double>(0.3, 0.333333333333333, -7));
}

// Here the values are nested, so the tables also fix the names and order of the children.
// Rectangle2T writes a class with Min and Max, while Rectangle3T writes no class and calls its
// corners TopLeft and BottomRight.
TEST(GeometrySettings, StoredFormsOfBoxesAndTransformations)
{
    // The nine matrix entries differ from one another, so a swapped pair or a transposed order
    // would show. They do not form a rotation, which also shows that the entries are stored as
    // given, without being normalised.
    const FormCase cases[] = {
        form("rectangle2", Rectangle2T<int>(1, 2, 3, 4),
             "<v class=\"Rectangle\">\n <Min class=\"point2D\">\n  <X class=\"int32\" value=\"1\" />\n"
             "  <Y class=\"int32\" value=\"2\" />\n </Min>\n <Max class=\"point2D\">\n"
             "  <X class=\"int32\" value=\"3\" />\n  <Y class=\"int32\" value=\"4\" />\n </Max>\n</v>"),
        form("rectangle3", Rectangle3T<float>(Point3T<float>(0, 0, 0), Point3T<float>(1, 2, 3)),
             "<v>\n <TopLeft class=\"point3D\">\n  <X class=\"float\" value=\"0\" />\n"
             "  <Y class=\"float\" value=\"0\" />\n  <Z class=\"float\" value=\"0\" />\n </TopLeft>\n"
             " <BottomRight class=\"point3D\">\n  <X class=\"float\" value=\"1\" />\n"
             "  <Y class=\"float\" value=\"2\" />\n  <Z class=\"float\" value=\"3\" />\n </BottomRight>\n</v>"),
        form("boundingbox", BoundingBoxT<int>(Point3T<int>(0, -1, 2), Point3T<int>(3, 4, 5)),
             "<v class=\"BoundingBox\">\n <Min class=\"point3D\">\n  <X class=\"int32\" value=\"0\" />\n"
             "  <Y class=\"int32\" value=\"-1\" />\n  <Z class=\"int32\" value=\"2\" />\n </Min>\n"
             " <Max class=\"point3D\">\n  <X class=\"int32\" value=\"3\" />\n  <Y class=\"int32\" value=\"4\" />\n"
             "  <Z class=\"int32\" value=\"5\" />\n </Max>\n</v>"),
        form("matrix", RotationMatrix3(1, 2, 3, 4, 5, 6, 7, 8, 0.5),
             "<v class=\"C_RMatrix3D\">\n <M1 class=\"double\" value=\"1\" />\n <M2 class=\"double\" value=\"2\" />\n"
             " <M3 class=\"double\" value=\"3\" />\n <M4 class=\"double\" value=\"4\" />\n"
             " <M5 class=\"double\" value=\"5\" />\n <M6 class=\"double\" value=\"6\" />\n"
             " <M7 class=\"double\" value=\"7\" />\n <M8 class=\"double\" value=\"8\" />\n"
             " <M9 class=\"double\" value=\"0.5\" />\n</v>"),
        form("euclidean", Euclidean(RotationMatrix3(), Vector3T<double>(1, 2, 3)),
             "<v class=\"C_Euclidian\">\n <m_zT class=\"Vector3d\">\n  <V1 class=\"double\" value=\"1\" />\n"
             "  <V2 class=\"double\" value=\"2\" />\n  <V3 class=\"double\" value=\"3\" />\n </m_zT>\n"
             " <m_zR class=\"C_RMatrix3D\">\n  <M1 class=\"double\" value=\"1\" />\n"
             "  <M2 class=\"double\" value=\"0\" />\n  <M3 class=\"double\" value=\"0\" />\n"
             "  <M4 class=\"double\" value=\"0\" />\n  <M5 class=\"double\" value=\"1\" />\n"
             "  <M6 class=\"double\" value=\"0\" />\n  <M7 class=\"double\" value=\"0\" />\n"
             "  <M8 class=\"double\" value=\"0\" />\n  <M9 class=\"double\" value=\"1\" />\n </m_zR>\n</v>"),
    };
    for (const FormCase& c : cases)
    {
        EXPECT_EQ(c.xml(), QString::fromUtf8(c.expected)) << c.label;
        EXPECT_TRUE(c.readsBack()) << c.label;
    }

    // Only the round trip is checked for four dimensions; the last coordinate, 7.5, makes sure
    // that the fourth component is not dropped or cut to an integer.
    const Rectangle4T<double> span(Point4T<double>(0, 1, 2, 3), Point4T<double>(4, 5, 6, 7.5));
    EXPECT_EQ(roundTrip(span), span);
    EXPECT_EQ(roundTrip(BoundingBoxT<double>(Point3T<double>(-1.5, 0, 2), Point3T<double>(3, 4, 5))).GetMax(),
              Point3T<double>(3, 4, 5));
    // The matrix entries computed from the first three numbers are not short decimals, so writing
    // fifteen digits drops their last bits. For an entry below 1 that costs at most about 5e-16,
    // well inside the tolerance of 1e-14, while an exact comparison could fail.
    const Euclidean turned(0.1, -0.2, 0.3, 1.5, -2.5, 1e-3);
    EXPECT_TRUE(roundTrip(turned).Equals(turned, 1e-14));
}

// Writing onto a node that already holds a box has to replace the corners. If the writer appended
// instead, there would be two Min children and a reader could pick the old one.
TEST(GeometrySettings, WritingTwiceLeavesOneChildPerCorner)
{
    SettingsStringBasedDocument doc;
    doc.Set("r", Rectangle2T<int>(0, 0, 1, 1));
    doc.Set("b", BoundingBoxT<float>(Point3T<float>(0, 0, 0), Point3T<float>(1, 1, 1)));
    // SerializeTo is called on the existing node, since going through Set again would not show
    // what the box itself does with children left from the first write.
    Rectangle2T<int>(5, 5, 6, 6).SerializeTo(*doc.GetNode("r"));
    BoundingBoxT<float>(Point3T<float>(2, 2, 2), Point3T<float>(3, 3, 3)).SerializeTo(*doc.GetNode("b"));
    for (const char* key : {"r", "b"})
    {
        EXPECT_EQ(doc.GetNode(key)->Count("Min"), 1u) << key;
        EXPECT_EQ(doc.GetNode(key)->Count("Max"), 1u) << key;
    }
    // One child per corner is not enough, it must also be the newer one: the first write held 0
    // and 1, the second 5 and 6.
    EXPECT_EQ(doc.Get("r", Rectangle2T<int>()), Rectangle2T<int>(5, 5, 6, 6));
    EXPECT_EQ(doc.Get("b", BoundingBoxT<float>()).GetMin(), Point3T<float>(2, 2, 2));
    EXPECT_EQ(doc.GetNode("r")->GetVersion(), 0u) << "no version is written";
}

// Points depend on the class: it decides whether anything is read and which key names apply.
// Nothing in the table is reported, neither a foreign class nor an absent key nor a malformed
// number.
TEST(GeometrySettings, PointsFromOtherClassesAndMissingKeys)
{
    struct Case
    {
        const char* xml;
        Point3T<double> expected;
    };
    // An absent Y gives 0, not the 9 from the starting point. Class names are case sensitive, so
    // "Point3D" is foreign and even its valid X is ignored. Numbers too large for a double are
    // clamped, 1e400 to the largest and -1e999 to the lowest finite value, and "abc" reads as 0.
    const Case cases[] = {
        {"<root class=\"point3D\"><X class=\"double\" value=\"1\"/><Z class=\"double\" value=\"3\"/></root>",
         {1, 0, 3}},
        {"<root class=\"point2D\"><X class=\"double\" value=\"1\"/></root>", {0, 0, 0}},
        {"<root class=\"Point3D\"><X class=\"double\" value=\"1\"/></root>", {0, 0, 0}},
        {"<root class=\"point3D\"><X class=\"double\" value=\"1e400\"/><Y class=\"double\" value=\"-1e999\"/>"
         "<Z class=\"double\" value=\"abc\"/></root>",
         {std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(), 0}},
    };
    for (const Case& c : cases)
    {
        // Starts as true so that the check below passes only if the read really finished without a
        // report.
        bool reported = true;
        EXPECT_EQ(readRoot(c.xml, Point3T<double>(9, 9, 9), &reported), c.expected) << c.xml;
        EXPECT_FALSE(reported) << c.xml;
    }

    // The class "Point2" goes with lower-case keys, "point2D" with upper-case ones. The three
    // checks show that the spellings do not mix: with "point2D" the lower-case x is skipped and
    // gives 0, while Y still gives 4.
    EXPECT_EQ(readRoot("<root class=\"Point2\"><x class=\"int32\" value=\"3\"/><y class=\"int32\" value=\"4\"/></root>",
                       Point2T<int>(9, 9)),
              Point2T<int>(3, 4));
    EXPECT_EQ(readRoot("<root class=\"Point2\"><X class=\"int32\" value=\"3\"/><Y class=\"int32\" value=\"4\"/></root>",
                       Point2T<int>(9, 9)),
              Point2T<int>(0, 0));
    EXPECT_EQ(
        readRoot("<root class=\"point2D\"><x class=\"int32\" value=\"3\"/><Y class=\"int32\" value=\"4\"/></root>",
                 Point2T<int>(9, 9)),
        Point2T<int>(0, 4));
    // A point of another dimension counts as a foreign class, so X is not taken over although the
    // key exists in both.
    EXPECT_EQ(readRoot("<root class=\"point3D\"><X class=\"int32\" value=\"3\"/></root>", Point4T<int>(9, 9, 9, 9)),
              Point4T<int>(0, 0, 0, 0));
    // A number too large for the component wraps instead of being clamped: 300 - 256 = 44.
    EXPECT_EQ(readRoot("<root class=\"point4D\"><T class=\"uint8\" value=\"300\"/></root>", Point4T<unsigned char>()),
              Point4T<unsigned char>(0, 0, 0, 44));
    // The largest finite values come back although 15 digits round them past the range.
    const double dmax = std::numeric_limits<double>::max();
    // The maximum, about 1.7976931348623157e308, is written as 1.79769313486232e+308, which lies
    // just above the range. Clamping, as for 1e400 in the table, turns it back into the exact
    // maximum.
    EXPECT_EQ(roundTrip(Point2T<double>(dmax, -dmax)), Point2T<double>(dmax, -dmax));
}

// Unlike points, these types read by key alone. That lets one size or vector be read from the node
// of another with fewer dimensions.
TEST(GeometrySettings, SizesAndVectorsIgnoreTheClass)
{
    Size2T<int> size(5, 9);
    size.DeserializeFrom(SettingsStringBasedDocument(
        QStringLiteral("<root class=\"whatever\"><Width class=\"int32\" value=\"7\"/></root>")));
    // The height drops from 9 to 0, so an absent key resets the component here too.
    EXPECT_EQ(text(size), "7 x 0");
    Size4T<int> four(1, 1, 1, 1);
    SettingsStringBasedDocument doc;
    doc.Set("s", Size3T<int>(1, 2, 3));
    // The node has no Time, so the fourth component becomes 0 instead of keeping its 1.
    four.DeserializeFrom(*doc.GetNode("s"));
    EXPECT_EQ(four, Size4T<int>(1, 2, 3, 0));

    EXPECT_EQ(readRoot("<root class=\"Vector2D\"><V1 class=\"int32\" value=\"4\"/></root>", Vector3T<int>(9, 9, 9)),
              Vector3T<int>(4, 0, 0));
    EXPECT_EQ(readRoot("<root><V2 class=\"double\" value=\"2.5\"/></root>", Vector2T<double>(9, 9)),
              Vector2T<double>(0, 2.5));
}

// The three box types treat gaps differently: Rectangle2T and BoundingBoxT fill in the origin,
// while Rectangle3T and Rectangle4T keep the corner they had and report it.
TEST(GeometrySettings, BoxesFromOtherClassesAndMissingCorners)
{
    // Rectangle2T: another class gives the origin; a missing corner is the origin, ordered.
    EXPECT_EQ(readRoot("<root class=\"point2D\"/>", Rectangle2T<int>(1, 1, 2, 2)), Rectangle2T<int>(0, 0, 0, 0));
    bool reported = true;
    // Min is read as (5, 5) and the absent Max becomes (0, 0). Ordering the corners then swaps
    // them, which gives the box from 0 to 5.
    EXPECT_EQ(readRoot("<root class=\"Rectangle\"><Min class=\"point2D\"><X class=\"int32\" value=\"5\"/>"
                       "<Y class=\"int32\" value=\"5\"/></Min></root>",
                       Rectangle2T<int>(), &reported),
              Rectangle2T<int>(0, 0, 5, 5));
    EXPECT_FALSE(reported);

    // Rectangle3T: a missing corner is reported and kept, the corners ordered.
    const Rectangle3T<int> before(Point3T<int>(0, 0, 0), Point3T<int>(1, 1, 1));
    // TopLeft is read as (5, -1, 0) and BottomRight stays (1, 1, 1) from before. Each axis is
    // ordered by itself: x gives 1 and 5, y gives -1 and 1, z gives 0 and 1, so both resulting
    // corners mix coordinates from the two sources.
    const Rectangle3T<int> read =
        readRoot("<root><TopLeft class=\"point3D\"><X class=\"int32\" value=\"5\"/>"
                 "<Y class=\"int32\" value=\"-1\"/><Z class=\"int32\" value=\"0\"/></TopLeft></root>",
                 before, &reported);
    EXPECT_TRUE(reported);
    EXPECT_EQ(read.GetMin(), Point3T<int>(1, -1, 0));
    EXPECT_EQ(read.GetMax(), Point3T<int>(5, 1, 1));
    EXPECT_EQ(readRoot("<root class=\"anything\"/>", Rectangle4T<int>(), &reported), Rectangle4T<int>());
    EXPECT_TRUE(reported) << "both corners missing";

    // BoundingBoxT: another class gives the (non-empty) origin box; a missing corner is the origin.
    const BoundingBoxT<double> other = readRoot("<root class=\"point3D\"/>", BoundingBoxT<double>());
    // The starting box is empty, so this shows that a foreign class really replaces it. A box from
    // the origin to the origin has no extent but does not count as empty.
    EXPECT_FALSE(other.IsEmpty());
    EXPECT_EQ(other.GetMax(), Point3T<double>(0, 0, 0));
    // Either corner alone leads to the same box: with only Min given, the point (2, 2, 2) ends up
    // as the maximum once the corners are ordered.
    for (const char* corner : {"Min", "Max"})
    {
        const std::string xml = std::string("<root class=\"BoundingBox\"><") + corner +
                                " class=\"point3D\"><X class=\"double\" value=\"2\"/><Y class=\"double\" value=\"2\"/>"
                                "<Z class=\"double\" value=\"2\"/></" +
                                corner + "></root>";
        const BoundingBoxT<double> box = readRoot(xml.c_str(), BoundingBoxT<double>());
        EXPECT_EQ(box.GetMin(), Point3T<double>(0, 0, 0)) << corner;
        EXPECT_EQ(box.GetMax(), Point3T<double>(2, 2, 2)) << corner;
    }
}

// Emptiness has to survive storing. A reader that rearranged the corners of such boxes, as it does
// when one is absent, could turn them into boxes with a volume.
TEST(GeometrySettings, EmptyBoxesStayEmpty)
{
    // The lambda is generic so that it serves the int, float and double boxes alike, and it prints
    // the corner because the three start from different values.
    auto expectSameBox = [](const auto& box, const auto& back, const char* label) {
        EXPECT_EQ(back.GetMin(), box.GetMin()) << label << " " << text(back.GetMin());
        EXPECT_EQ(back.GetMax(), box.GetMax()) << label << " " << text(back.GetMax());
    };
    const BoundingBoxT<int> emptyInt;
    const BoundingBoxT<float> emptyFloat;
    const BoundingBoxT<double> emptyDouble;
    EXPECT_TRUE(roundTrip(emptyInt).IsEmpty());
    EXPECT_TRUE(roundTrip(emptyFloat).IsEmpty());
    EXPECT_TRUE(roundTrip(emptyDouble).IsEmpty());
    // IsEmpty alone would accept any other empty box, so the exact corners are compared as well.
    expectSameBox(emptyInt, roundTrip(emptyInt), "int");
    expectSameBox(emptyFloat, roundTrip(emptyFloat), "float");
    expectSameBox(emptyDouble, roundTrip(emptyDouble), "double");
    // A width of -2 gives a box that is not the default one, so its corners must come back
    // unchanged without relying on the reader's starting value.
    const BoundingBoxT<float> negative(Point3T<float>(0, 0, 0), Size3T<float>(-2, 2, 2));
    expectSameBox(negative, roundTrip(negative), "negative size");

    EXPECT_FALSE(roundTrip(Rectangle2T<double>()).IsValid());
    EXPECT_EQ(roundTrip(Rectangle2T<double>()), Rectangle2T<double>());
    // The two rectangles share no point, as the first ends at 2 and the second begins at 3.
    // Whatever the intersection leaves in the unsigned corners must be stored and read without
    // change.
    Rectangle2T<unsigned int> disjoint(0, 0, 2, 2);
    disjoint &= Rectangle2T<unsigned int>(3, 3, 4, 4);
    EXPECT_EQ(roundTrip(disjoint), disjoint);
    EXPECT_EQ(roundTrip(Rectangle3T<int>()), Rectangle3T<int>());
    EXPECT_EQ(roundTrip(Rectangle4T<float>()), Rectangle4T<float>());
}

// A foreign class leaves matrices and transformations as they were, whereas points and Rectangle2T
// are reset by it. Absent keys inside the right class do reset the entries.
TEST(GeometrySettings, MatrixAndTransformationFromOtherClassesAndMissingKeys)
{
    // The starting matrix is full of 2, so the identity can come out only if the six absent
    // entries are set to 0.
    EXPECT_EQ(
        readRoot("<root class=\"C_RMatrix3D\"><M1 class=\"double\" value=\"1\"/><M5 class=\"double\" value=\"1\"/>"
                 "<M9 class=\"double\" value=\"1\"/></root>",
                 RotationMatrix3(2, 2, 2, 2, 2, 2, 2, 2, 2)),
        RotationMatrix3());
    // Absent entries on the diagonal become 0 too; they are not filled in from the identity the
    // matrix started with.
    EXPECT_EQ(readRoot("<root class=\"C_RMatrix3D\"><M1 class=\"double\" value=\"0.5\"/></root>", RotationMatrix3()),
              RotationMatrix3(0.5, 0, 0, 0, 0, 0, 0, 0, 0));
    const RotationMatrix3 kept(0.1, 0.2, 0.3);
    EXPECT_EQ(readRoot("<root class=\"C_Euclidian\"/>", kept), kept);

    const Euclidean transformation(0.1, 0.2, 0.3, 4, 5, 6);
    EXPECT_EQ(readRoot("<root class=\"C_RMatrix3D\"/>", transformation), transformation);
    // The absent m_zR gives the identity, not the rotation of the starting value, and the absent
    // V2 gives 0 instead of 5.
    const Euclidean withoutRotation =
        readRoot("<root class=\"C_Euclidian\"><m_zT class=\"Vector3d\"><V1 class=\"double\" value=\"1\"/>"
                 "<V3 class=\"double\" value=\"3\"/></m_zT></root>",
                 transformation);
    EXPECT_EQ(withoutRotation, Euclidean(RotationMatrix3(), Vector3T<double>(1, 0, 3)));
    // Here the outer class fits, so the old value is not kept: the foreign m_zR gives the identity
    // and the absent m_zT a zero translation.
    const Euclidean foreignChildren =
        readRoot("<root class=\"C_Euclidian\"><m_zR class=\"point3D\"/></root>", transformation);
    EXPECT_EQ(foreignChildren, Euclidean());

    // Get of a matrix child of another class gives the identity, not the caller's default.
    const SettingsStringBasedDocument doc(QStringLiteral("<root><m class=\"point3D\"/></root>"));
    EXPECT_EQ(doc.Get("m", kept), RotationMatrix3());
    // Only an absent key brings back the caller's default. The child m exists, so its foreign
    // class does not count as missing.
    EXPECT_EQ(doc.Get("missing", kept), kept);
}
} // namespace
