// XY plots and plot lists: the byte layout of the point record, NaN points kept out of
// every plot, derived titles, the id rules of the list and its attribute view.

#include "Core/DataObjects/XYPlot.h"
#include "Core/DataObjects/XYPlotList.h"

#include "Core/Common/Exception.h"

#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
// Never equal to anything, itself included. The tests below therefore compare the coordinates of
// the points that remain, not the NaN itself.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

using Record = std::array<std::uint8_t, 32>;

// Copies the whole object, padding included, so a comparison also sees bytes that no member access
// would show. The point must not be larger than the 32 bytes of Record, or the copy would run past
// the array.
Record bytesOf(const XYPlotPoint& point)
{
    Record bytes{};
    std::memcpy(bytes.data(), &point, sizeof point);
    return bytes;
}

// Writes the bit pattern lowest byte first by shifting, so the expected bytes are the same on any
// host. For 0x3FF8000000000000 the last two bytes become F8 and 3F. The offset may be at most 24.
void putDouble(Record& bytes, std::size_t offset, std::uint64_t bits)
{
    for (std::size_t index = 0; index < 8; ++index)
        bytes[offset + index] = static_cast<std::uint8_t>(bits >> (8 * index));
}

// The unit comes before the description, as in the constructor of LinearScale; both are strings,
// so the compiler does not notice a swap.
Hn::LinearScale scale(const QString& unit, const QString& description)
{
    return Hn::LinearScale(1.0, 0.0, unit, description);
}

// The y scale is described as "y" and has no unit, so a plot made here answers "y" as its title
// until one is set. The list tests rely on that.
XYPlot plot(const QString& id, std::vector<XYPlotPoint> points = {})
{
    return XYPlot(id, std::move(points), scale({}, QStringLiteral("x")), scale({}, QStringLiteral("y")));
}

std::vector<QString> idsOf(const XYPlotList& list)
{
    // Keeps the order of the list and repeats duplicates, so it shows both the order and the
    // number of plots.
    std::vector<QString> ids;
    for (unsigned int index = 0; index < list.getSize(); ++index)
        ids.push_back(list.getPlot(index).getId());
    return ids;
}

std::vector<std::pair<double, double>> coordinatesOf(const XYPlot& plot)
{
    // Leaves out the flag and the uncertainty, so expectations with a NaN uncertainty can still be
    // compared.
    std::vector<std::pair<double, double>> coordinates;
    for (const XYPlotPoint& point : plot.getPoints())
        coordinates.emplace_back(point.x, point.y);
    return coordinates;
}
} // namespace

// The record as the XY-plot set writes it: IEEE doubles little-endian at 0, 8 and 24,
// the valid byte at 16, zero padding.
TEST(XYPlotPoint, RecordBytesMatchTheFileLayout)
{
    // Starts as zeros, and only the fields are filled in, so the comparison also demands that
    // bytes 17 to 23 are zero.
    Record expected{};
    putDouble(expected, 0, 0x3FF8000000000000ull); // 1.5
    putDouble(expected, 8, 0xC000000000000000ull); // -2
    expected[16] = 1;
    putDouble(expected, 24, 0x3FD0000000000000ull); // 0.25
    EXPECT_EQ(bytesOf(XYPlotPoint(1.5, -2.0, true, 0.25)), expected);

    // Only the flag byte may differ for an invalid point; its coordinates and uncertainty are
    // still stored.
    expected[16] = 0;
    EXPECT_EQ(bytesOf(XYPlotPoint(1.5, -2.0, false, 0.25)), expected);
}

// Every constructor zeroes the padding, also over memory that held other bytes.
TEST(XYPlotPoint, EveryConstructorZeroesThePadding)
{
    // Each entry builds the point in memory handed to it, so the test decides what the bytes were
    // before.
    const std::vector<std::pair<const char*, std::function<XYPlotPoint*(void*)>>> constructions = {
        {"default", [](void* memory) { return new (memory) XYPlotPoint(); }},
        {"coordinates", [](void* memory) { return new (memory) XYPlotPoint(3.0, 4.0); }},
        {"invalid", [](void* memory) { return new (memory) XYPlotPoint(3.0, 4.0, false); }},
        {"uncertainty", [](void* memory) { return new (memory) XYPlotPoint(3.0, 4.0, true, 0.5); }},
    };
    for (const auto& [name, construct] : constructions)
    {
        SCOPED_TRACE(name);
        // A plain byte array has no alignment guarantee that suits doubles, and placement new
        // needs one.
        alignas(XYPlotPoint) std::uint8_t memory[sizeof(XYPlotPoint)];
        // The filler must not be zero: over cleared memory a constructor that forgets the padding
        // would still pass.
        std::memset(memory, 0xAB, sizeof memory);
        construct(memory);
        // Bytes 17 to 23 lie between the valid byte at 16 and the uncertainty at 24.
        for (std::size_t offset = 17; offset < 24; ++offset)
            EXPECT_EQ(memory[offset], 0) << "offset " << offset;
    }
}

// Records read from a file keep their valid byte: any value but 0 is valid, and the bytes
// go back out unchanged.
TEST(XYPlotPoint, RecordsReadFromBytesRoundTrip)
{
    struct Case
    {
        std::uint8_t validByte;
        bool valid;
    };
    // 2 and 0xFF are values that the constructors do not write, but a file may hold them.
    const Case cases[] = {{0, false}, {1, true}, {2, true}, {0xFF, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.validByte));
        Record bytes{};
        putDouble(bytes, 0, 0x4000000000000000ull); // 2
        putDouble(bytes, 8, 0x4008000000000000ull); // 3
        bytes[16] = c.validByte;
        putDouble(bytes, 24, 0x3FE0000000000000ull); // 0.5
        // The point must exist before the bytes are copied over it, hence a vector of size 1 and
        // not just reserved memory.
        std::vector<XYPlotPoint> points(1);
        std::memcpy(points.data(), bytes.data(), bytes.size());
        EXPECT_EQ(points[0].x, 2.0);
        EXPECT_EQ(points[0].y, 3.0);
        EXPECT_EQ(points[0].uncertainty, 0.5);

        const XYPlot fromFile = plot(QStringLiteral("P"), points);
        EXPECT_EQ(fromFile.isPointValid(0), c.valid);
        EXPECT_EQ(fromFile.areAllPointsValid(), c.valid);
        // The byte must come back as it was read: 0xFF stays 0xFF and is not turned into 1, even
        // after passing through a plot.
        EXPECT_EQ(bytesOf(fromFile.getPoint(0)), bytes);
    }
}

TEST(XYPlot, EmptyIdRefused)
{
    // The message quotes the checked condition word for word, so renaming the member in the
    // assertion changes this text as well.
    const QString expected = QStringLiteral("Assertion failed: '!m_id.isEmpty()'!");
    const std::vector<XYPlotPoint> points{{1.0, 2.0}};
    // One entry for each way of building plots from ids. In the id list the first id is good and
    // the second is empty, so the check has to reach the later ones too.
    const std::vector<std::pair<const char*, std::function<void()>>> constructions = {
        {"scales", [] { XYPlot(QString(), Hn::LinearScale(), Hn::LinearScale()); }},
        {"copied points", [&] { XYPlot(QString(), points, Hn::LinearScale(), Hn::LinearScale()); }},
        {"moved points",
         [] {
             XYPlot(QString(), std::vector<XYPlotPoint>{{1.0, 2.0}}, {}, {});
         }},
        {"id list",
         [] {
             XYPlotList({QStringLiteral("A"), QString()});
         }},
    };
    for (const auto& [name, construct] : constructions)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(thrownMessage<RTE::AssertionFailed>(construct), expected);
    }

    // A copy under another id takes any id.
    const XYPlot renamed(QString(), plot(QStringLiteral("A"), points));
    EXPECT_TRUE(renamed.getId().isEmpty());
    EXPECT_EQ(renamed.getSize(), 1u);
}

// No way into a plot lets a point with a NaN coordinate in; the others keep their order.
TEST(XYPlot, NanPointsNeverStored)
{
    // The two middle points have a NaN coordinate and must go. The last one is invalid and has a
    // NaN uncertainty but must stay, as only x and y decide.
    const std::vector<XYPlotPoint> mixed = {{0, 1}, {notANumber, 2}, {3, notANumber}, {4, 5, false, notANumber}};
    const std::vector<std::pair<double, double>> kept = {{0, 1}, {4, 5}};

    struct Case
    {
        const char* name;
        // A function rather than a finished plot, so the plot is built inside the loop, where a
        // failure carries the case name.
        std::function<XYPlot()> make;
        std::vector<std::pair<double, double>> expected;
    };
    const std::vector<Case> cases = {
        {"copied points", [&] { return plot(QStringLiteral("P"), mixed); }, kept},
        {"moved points", [&] { return XYPlot(QStringLiteral("P"), std::vector<XYPlotPoint>(mixed), {}, {}); }, kept},
        {"setPoints",
         [&] {
             // The starting point {9, 9} must be gone afterwards: setPoints replaces the old
             // points and does not append.
             XYPlot p = plot(QStringLiteral("P"), {{9, 9}});
             p.setPoints(mixed);
             return p;
         },
         kept},
        {"addPoint of NaN x and NaN y",
         [&] {
             XYPlot p = plot(QStringLiteral("P"), {{0, 1}});
             // Both NaN points are dropped silently, without an exception, so a caller can detect
             // it only by the unchanged size.
             p.addPoint({notANumber, 0});
             p.addPoint({0, notANumber});
             p.addPoint({4, 5});
             return p;
         },
         kept},
        {"setPoint of NaN y keeps the point",
         [&] {
             XYPlot p = plot(QStringLiteral("P"), {{0, 1}, {4, 5}});
             // Here a NaN means that nothing happens: the old point stays in place, and the plot
             // neither shrinks nor stores the NaN.
             p.setPoint(0, {1, notANumber});
             p.setPoint(1, {notANumber, 1});
             return p;
         },
         kept},
        {"setPoint of a number replaces",
         [&] {
             XYPlot p = plot(QStringLiteral("P"), {{7, 7}, {4, 5}});
             p.setPoint(0, {0, 1});
             return p;
         },
         kept},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const XYPlot result = c.make();
        EXPECT_EQ(coordinatesOf(result), c.expected);
        EXPECT_EQ(result.getSize(), c.expected.size());
    }
}

TEST(XYPlot, DefaultTitleFromTheYScale)
{
    struct Case
    {
        QString description;
        QString unit;
        QString title;
    };
    // The unit is added in brackets only if there is one. An empty description still leaves the
    // blank before the bracket, giving " [mm]". The unit "%1/s" shows that a text looking like a
    // placeholder is kept as it is.
    const Case cases[] = {
        {QStringLiteral("Velocity"), QStringLiteral("m/s"), QStringLiteral("Velocity [m/s]")},
        {QStringLiteral("Velocity"), QString(), QStringLiteral("Velocity")},
        {QString(), QStringLiteral("mm"), QStringLiteral(" [mm]")},
        {QString(), QString(), QString()},
        {QStringLiteral("Dichte ρ"), QStringLiteral("kg/m³"), QStringLiteral("Dichte ρ [kg/m³]")},
        {QStringLiteral("Rate"), QStringLiteral("%1/s"), QStringLiteral("Rate [%1/s]")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title.toStdString());
        // The x scale has texts of its own, "Time" and "s", so a title taken from the wrong axis
        // would be noticed.
        XYPlot p(QStringLiteral("P"), scale(QStringLiteral("s"), QStringLiteral("Time")), scale(c.unit, c.description));
        EXPECT_EQ(p.GetDefaultTitle(), c.title);
        EXPECT_EQ(p.getTitle(), c.title);
        p.setTitle(QStringLiteral("Own"));
        EXPECT_EQ(p.getTitle(), QStringLiteral("Own"));
        // Setting an empty title does not blank it but brings the derived one back.
        p.setTitle(QString());
        EXPECT_EQ(p.getTitle(), c.title);
    }
}

TEST(XYPlot, UncertaintiesAndValidity)
{
    struct Case
    {
        const char* name;
        std::vector<XYPlotPoint> points;
        bool uncertainties;
        bool allValid;
    };
    // Uncertainties count as present once one value differs from 0, which includes NaN and
    // negative numbers. An explicit 0.0 is the same as none. A plot without points has no
    // uncertainties and counts as all valid.
    const Case cases[] = {
        {"no points", {}, false, true},
        {"all zero, all valid", {{1, 2}, {3, 4, true, 0.0}}, false, true},
        {"one NaN uncertainty", {{1, 2}, {3, 4, true, notANumber}}, true, true},
        {"one negative uncertainty", {{1, 2, true, -0.5}}, true, true},
        {"one invalid", {{1, 2}, {3, 4, false}}, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const XYPlot p = plot(QStringLiteral("P"), c.points);
        EXPECT_EQ(p.hasUncertainties(), c.uncertainties);
        EXPECT_EQ(p.areAllPointsValid(), c.allValid);
    }

    XYPlot p = plot(QStringLiteral("P"), {{1, 2}, {3, 4}});
    p.setPointValid(1, false);
    EXPECT_FALSE(p.isPointValid(1));
    // Looks at the raw byte as well, since this is what a file gets: the setter writes exactly 0
    // or 1.
    EXPECT_EQ(p.getPoint(1).valid, 0);
    EXPECT_FALSE(p.areAllPointsValid());
    p.setPointValid(1, true);
    EXPECT_EQ(p.getPoint(1).valid, 1);
}

// Copies carry every field; a moved-from plot has no points; a copy under another id
// differs only in the id.
TEST(XYPlot, CopiesAndMovesCarryEveryField)
{
    // The fields differ from their defaults and the two scales from each other, so a field that a
    // copy loses or swaps shows up.
    XYPlot source(QStringLiteral("Source"), std::vector<XYPlotPoint>{{1, 2, false, 0.5}, {3, 4}},
                  Hn::LinearScale(2.0, 1.0, QStringLiteral("mm"), QStringLiteral("Position")),
                  Hn::LinearScale(0.5, -1.0, QStringLiteral("m/s"), QStringLiteral("Velocity")));
    source.setTitle(QStringLiteral("Profil ä→ü"));
    source.modifyAttributes([](Attributes& attributes) { attributes.setValue("Note", QStringLiteral("kept")); });
    RTE::PreferredUnits units(QStringLiteral("m/s"), QStringLiteral("m/s"));
    source.setUnits(units);

    // Compares with `source` by reference, so the calls must come before `source` is changed
    // further down. Points are compared as bytes, which covers flag, uncertainty and padding.
    const auto expectLikeSource = [&](const XYPlot& p, const QString& id) {
        EXPECT_EQ(p.getId(), id);
        EXPECT_EQ(p.getScaleX(), source.getScaleX());
        EXPECT_EQ(p.getScaleY(), source.getScaleY());
        // Leaves only the lambda when it fails, but that is enough to keep getPoint() from being
        // called with a bad index.
        ASSERT_EQ(p.getSize(), 2u);
        EXPECT_EQ(bytesOf(p.getPoint(0)), bytesOf(XYPlotPoint(1, 2, false, 0.5)));
        EXPECT_EQ(bytesOf(p.getPoint(1)), bytesOf(XYPlotPoint(3, 4)));
        EXPECT_EQ(p.getTitle(), QStringLiteral("Profil ä→ü"));
        EXPECT_EQ(p.getAttributes().attributeValue("Note").toString(), QStringLiteral("kept"));
        EXPECT_EQ(p.getUnits().getPreferredUnitId(), QStringLiteral("m/s"));
    };

    const XYPlot copy(source);
    expectLikeSource(copy, QStringLiteral("Source"));
    expectLikeSource(XYPlot(QStringLiteral("Renamed"), source), QStringLiteral("Renamed"));

    // Begins with another id and point, so the assignment has to replace content and not merely
    // fill an empty plot.
    XYPlot assigned = plot(QStringLiteral("Other"), {{9, 9}});
    assigned = source;
    expectLikeSource(assigned, QStringLiteral("Source"));

    XYPlot moved(std::move(assigned));
    expectLikeSource(moved, QStringLiteral("Source"));
    // A moved-from plot is read here on purpose: the class promises that it is empty, which the
    // language alone does not for members in general.
    EXPECT_EQ(assigned.getSize(), 0u);

    XYPlot moveAssigned = plot(QStringLiteral("Other"));
    moveAssigned = std::move(moved);
    expectLikeSource(moveAssigned, QStringLiteral("Source"));
    EXPECT_EQ(moved.getSize(), 0u);

    // The copies are independent of their source.
    source.setPoint(0, {7, 7});
    source.modifyAttributes([](Attributes& attributes) { attributes.setValue("Note", QStringLiteral("changed")); });
    EXPECT_EQ(copy.getPoint(0).x, 1.0);
    EXPECT_EQ(copy.getAttributes().attributeValue("Note").toString(), QStringLiteral("kept"));
}

TEST(XYPlot, DefaultsOfAPlotFromAnId)
{
    const XYPlot p(QStringLiteral("P"), Hn::LinearScale(), Hn::LinearScale());
    EXPECT_EQ(p.getSize(), 0u);
    EXPECT_TRUE(p.getAttributes().isEmpty());
    EXPECT_TRUE(p.getUnits().isEmpty());
    EXPECT_TRUE(p.getTitle().isEmpty());

    XYPlot edited = p;
    // The braces make an empty std::function; calling it throws, so the error reaches the caller
    // and is not ignored.
    EXPECT_THROW(edited.modifyAttributes({}), std::bad_function_call);
    // The title is worked out when asked for, so a new y scale changes it at once as long as no
    // title was set.
    edited.setScaleY(scale(QStringLiteral("V"), QStringLiteral("Voltage")));
    EXPECT_EQ(edited.getTitle(), QStringLiteral("Voltage [V]"));
}

// The list's constructors: ids, titles and the duplicate rule.
TEST(XYPlotList, Construction)
{
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    const QString t = QStringLiteral("T");
    struct Case
    {
        const char* name;
        std::function<XYPlotList()> make;
        std::vector<QString> ids;
        std::vector<QString> titles;
    };
    // An id list may repeat an id, giving {A, A}, whereas a vector of plots with a repeated id is
    // refused. Titles are matched by position: a plot without one keeps its default "y", and
    // surplus titles are ignored.
    const std::vector<Case> cases = {
        {"count 3",
         [] { return XYPlotList(3); },
         {QStringLiteral("AUTO_ID_0"), QStringLiteral("AUTO_ID_1"), QStringLiteral("AUTO_ID_2")},
         {QString(), QString(), QString()}},
        {"count 0", [] { return XYPlotList(0); }, {}, {}},
        {"id list with a duplicate",
         [&] {
             return XYPlotList({a, a});
         },
         {a, a},
         {QString(), QString()}},
        {"empty vector with a title", [&] { return XYPlotList(std::vector<XYPlot>{}, {t}); }, {}, {}},
        {"more plots than titles",
         [&] {
             return XYPlotList(std::vector<XYPlot>{plot(a), plot(b)}, {t});
         },
         {a, b},
         {t, QStringLiteral("y")}},
        {"more titles than plots",
         [&] {
             // A named const vector selects the constructor that copies; the case above passes a
             // temporary, which can be moved.
             const std::vector<XYPlot> plots{plot(a)};
             return XYPlotList(plots, {t, QStringLiteral("ignored")});
         },
         {a},
         {t}},
        {"copied vector",
         [&] {
             const std::vector<XYPlot> plots{plot(b), plot(a)};
             return XYPlotList(plots);
         },
         {b, a},
         {QStringLiteral("y"), QStringLiteral("y")}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const XYPlotList list = c.make();
        EXPECT_EQ(idsOf(list), c.ids);
        EXPECT_EQ(list.isEmpty(), c.ids.empty());
        // Must hold before the loop, which uses the same index for the plots and the titles.
        ASSERT_EQ(list.getSize(), c.titles.size());
        for (unsigned int index = 0; index < list.getSize(); ++index)
            EXPECT_EQ(list.getPlot(index).getTitle(), c.titles[index]);
        EXPECT_TRUE(list.getGlobalAttributes().isEmpty());
    }

    // Plots made from an id alone: no points, factor 1, offset 0, no texts.
    const XYPlotList autoList(1);
    const Hn::LinearScale identity(1.0, 0.0, QString(), QString());
    EXPECT_EQ(autoList.getPlot(0).getScaleX(), identity);
    EXPECT_EQ(autoList.getPlot(0).getScaleY(), identity);
    EXPECT_EQ(autoList.getPlot(0).getSize(), 0u);
}

// Every refusal of the list: InvalidArgumentError with an empty message, list unchanged.
TEST(XYPlotList, RefusalsLeaveTheListUnchanged)
{
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    // Starts with a repeated id, which the id-list constructor allows, and then gets a plot titled
    // "U". The refusals below are tried on these three plots.
    XYPlotList list({a, a});
    list.addXYPlot(plot(QStringLiteral("P3")), QStringLiteral("U"));
    const std::vector<QString> before = idsOf(list);

    // Each entry must throw; the ones that work on `list` must also leave its ids as they were.
    const std::vector<std::pair<const char*, std::function<void()>>> refusals = {
        {"vector with a duplicate",
         [&] {
             XYPlotList(std::vector<XYPlot>{plot(a), plot(b), plot(a)});
         }},
        {"copied vector with a duplicate",
         [&] {
             const std::vector<XYPlot> plots{plot(a), plot(a)};
             XYPlotList(plots, {QStringLiteral("T")});
         }},
        {"addXYPlot copy of a taken id", [&] { list.addXYPlot(static_cast<const XYPlot&>(plot(a))); }},
        {"addXYPlot move of a taken id", [&] { list.addXYPlot(plot(a)); }},
        {"addXYPlot with title of a taken id",
         [&] { list.addXYPlot(plot(QStringLiteral("P3")), QStringLiteral("V")); }},
        {"index beyond", [&] { list[3u]; }},
        {"const index beyond", [&] { static_cast<const XYPlotList&>(list)[100u]; }},
        {"id of other case", [&] { list[QStringLiteral("p3")]; }},
        {"const unknown id", [&] { static_cast<const XYPlotList&>(list)[QStringLiteral("B")]; }},
    };
    for (const auto& [name, refusal] : refusals)
    {
        SCOPED_TRACE(name);
        // The message is empty, so callers can tell the refusal only by its type.
        EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>(refusal), QString());
        EXPECT_EQ(idsOf(list), before);
    }
    // Still "U": the refused call with the title "V" must not have retitled the plot that holds
    // the id.
    EXPECT_EQ(list[QStringLiteral("P3")].getTitle(), QStringLiteral("U"));
    EXPECT_EQ(list[2u].getId(), QStringLiteral("P3"));
}

TEST(XYPlotList, LookupsAndAdding)
{
    XYPlotList list;
    EXPECT_TRUE(list.isEmpty());
    // Asks whether the plot could be added, that is, whether its id is still free; it does not
    // look at the points.
    EXPECT_TRUE(list.isPlotValid(plot(QStringLiteral("A"))));
    list.addXYPlot(plot(QStringLiteral("A"), {{1, 1}}));
    list.addXYPlot(plot(QStringLiteral("B"), {{2, 2}}));
    EXPECT_TRUE(list.hasPlotId(QStringLiteral("B")));
    EXPECT_FALSE(list.hasPlotId(QStringLiteral("b")));
    EXPECT_FALSE(list.isPlotValid(plot(QStringLiteral("B"))));
    EXPECT_TRUE(list.isPlotValid(plot(QStringLiteral("C"))));

    // Mutable access reaches the stored plot; ids changed this way are not tested again.
    list[QStringLiteral("B")].addPoint({3, 3});
    EXPECT_EQ(list.getPlot(1).getSize(), 2u);
    // Makes a copy of plot 1 under the id "A" and stores it over the original. This gets round the
    // duplicate check of addXYPlot and leaves two plots with the same id.
    list[1u] = XYPlot(QStringLiteral("A"), list[1u]);
    EXPECT_EQ(idsOf(list), (std::vector<QString>{QStringLiteral("A"), QStringLiteral("A")}));
    // The first plot of the id answers.
    EXPECT_EQ(list[QStringLiteral("A")].getPoint(0).x, 1.0);

    list.modifyGlobalAttributes([](Attributes& attributes) { attributes.setValue("Global", 4); });
    // Removes only the plots; the global attributes stay, as the next lines check.
    list.clearPlots();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.getGlobalAttributes().attributeValue("Global").toString(), QStringLiteral("4"));
    EXPECT_THROW(list.modifyGlobalAttributes({}), std::bad_function_call);
}

TEST(XYPlotList, AllAttributesOnePerPlotInOrder)
{
    XYPlotList list({QStringLiteral("A"), QStringLiteral("B")});
    list.getPlot(0).modifyAttributes(
        [](Attributes& attributes) { attributes.setValue("Name", QStringLiteral("first")); });
    list.getPlot(1).modifyAttributes(
        [](Attributes& attributes) { attributes.setValue("Name", QStringLiteral("second")); });
    AttributesContainer global;
    global.setValue("Run", QStringLiteral("Lauf ∆"));
    list.setGlobalAttributes(global);

    // One set of attributes for each plot, in list order. The scale lists stay empty although
    // plots have scales, so callers must not index them by plot.
    const GlobalAndFrameAttributes all = list.getAllAttributes();
    EXPECT_EQ(all.globalAttributes.attributeValue("Run").toString(), QStringLiteral("Lauf ∆"));
    ASSERT_EQ(all.frameAttributes.size(), 2u);
    EXPECT_EQ(all.frameAttributes[0].attributeValue("Name").toString(), QStringLiteral("first"));
    EXPECT_EQ(all.frameAttributes[1].attributeValue("Name").toString(), QStringLiteral("second"));
    EXPECT_TRUE(all.frameScalesX.empty());
    EXPECT_TRUE(all.frameScalesY.empty());
    EXPECT_TRUE(all.frameScalesZ.empty());
    EXPECT_TRUE(all.frameScalesI.empty());
    EXPECT_EQ(list.getTypeIdentifier(), QStringLiteral("XYPlotList"));
}

// Copies of a list, by createCopy, copy and move, are independent of their source.
TEST(XYPlotList, CopiesAreIndependent)
{
    XYPlotList source(std::vector<XYPlot>{plot(QStringLiteral("A"), {{1, 2}}), plot(QStringLiteral("B"))});
    source.modifyGlobalAttributes([](Attributes& attributes) { attributes.setValue("Run", 1); });

    // Owns the copy that the raw pointer below refers to, so it has to live until the loop at the
    // end is done.
    const std::unique_ptr<Variant> variant = source.createCopy();
    const auto* copy = dynamic_cast<const XYPlotList*>(variant.get());
    ASSERT_NE(copy, nullptr);
    const XYPlotList constructed(source);
    XYPlotList assigned;
    assigned = source;

    // Changes a point, the number of plots and a global attribute, one for each check in the loop
    // below, so a copy that shares any of these with the source fails.
    source.getPlot(0).setPoint(0, {5, 5});
    source.addXYPlot(plot(QStringLiteral("C")));
    source.modifyGlobalAttributes([](Attributes& attributes) { attributes.setValue("Run", 2); });

    // The element type is written out because the three addresses differ in constness and would
    // not deduce to one type.
    for (const XYPlotList* list : std::vector<const XYPlotList*>{copy, &constructed, &assigned})
    {
        EXPECT_EQ(idsOf(*list), (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B")}));
        EXPECT_EQ(list->getPlot(0).getPoint(0).x, 1.0);
        EXPECT_EQ(list->getGlobalAttributes().attributeValue("Run").toString(), QStringLiteral("1"));
    }

    // Moving takes the plots along and leaves the source empty but usable, as the check after it
    // relies on.
    XYPlotList moved(std::move(assigned));
    EXPECT_EQ(moved.getSize(), 2u);
    EXPECT_TRUE(assigned.isEmpty());
    XYPlotList moveAssigned;
    moveAssigned = std::move(moved);
    EXPECT_EQ(moveAssigned.getSize(), 2u);
    EXPECT_TRUE(moved.isEmpty());
}

TEST(XYPlotList, SharedPointerTravelsThroughQVariant)
{
    // The lookup uses the exact spelling of the type, namespace included, so it succeeds only if
    // the type is known to Qt under that very name.
    const QMetaType byName = QMetaType::fromName("std::shared_ptr<DataObjects::XYPlotList>");
    EXPECT_TRUE(byName.isValid());
    EXPECT_EQ(byName, QMetaType::fromType<std::shared_ptr<XYPlotList>>());

    auto list = std::make_shared<XYPlotList>(2);
    const QVariant value = QVariant::fromValue(list);
    // The addresses must match: the variant carries the shared pointer and not a copy of the list,
    // so changes made through either are seen by both.
    EXPECT_EQ(value.value<std::shared_ptr<XYPlotList>>().get(), list.get());
}
