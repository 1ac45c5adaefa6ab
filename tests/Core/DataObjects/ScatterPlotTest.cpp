// Scatter plots: scales sized to the points, titles falling back to scale descriptions,
// the refusal of points of another dimension and of indices beyond their lists, and the
// pairs a viewer draws.

#include "Core/DataObjects/ScatterPlot.h"

#include "Core/Common/Exception.h"

#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
// Stands for a gap in a value list, so point({1, missing, 3}) yields three values of which the
// second is not valid.
constexpr std::nullopt_t missing = std::nullopt;

// A missing value is stored as 0.0 with its flag false. The number alone therefore cannot tell a
// gap from a real zero, and a check that cares must read the flag.
ScatterPlotPoint point(std::initializer_list<std::optional<double>> values)
{
    ScatterPlotPoint result;
    for (const std::optional<double>& value : values)
        result.values.push_back({value.value_or(0.0), value.has_value()});
    return result;
}

// Scales made here can differ in factor and description alone, since the other two arguments are
// fixed. Two calls with the same text and factor compare equal, which the expected scale lists
// rely on.
Hn::LinearScale described(const QString& description, double factor = 1.0)
{
    return Hn::LinearScale(factor, 0.0, QStringLiteral("mm"), description);
}

// The scale a plot is expected to give to a dimension that has points or a requested count but no
// scale of its own. Its empty description matters too, because titles can fall back to it.
const Hn::LinearScale identity(1.0, 0.0, QString(), QString());

// Records which exception class was caught, so that a table row can hold the class and its message
// as one comparable pair.
enum class Refusal
{
    None,
    Verification,
    OutOfRange,
};

// Runs the action and turns its outcome into a value. A normal return gives None with an empty
// message; an exception of another type is not caught here and fails the test that called.
std::pair<Refusal, QString> refusalOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const RTE::VerificationFailed& e)
    {
        return {Refusal::Verification, e.message()};
    }
    catch (const RTE::OutOfRangeError& e)
    {
        return {Refusal::OutOfRange, e.message()};
    }
    return {Refusal::None, QString()};
}

// Drops the valid flags, so comparisons made through this helper cover the numbers and their count
// but not whether a value is missing.
std::vector<double> valuesOf(const ScatterPlotPoint& p)
{
    std::vector<double> values;
    for (const ScatterPlotValue& value : p.values)
        values.push_back(value.value);
    return values;
}
} // namespace

// The rules in the table: points decide the number of scales, filling up with identity or cutting
// the surplus. Titles are taken from the scales when scales are the sole argument, and are
// otherwise left at the length given.
TEST(ScatterPlot, ConstructionSizesScalesNotTitles)
{
    const QString x = QStringLiteral("x");
    const QString y = QStringLiteral("y");
    struct Case
    {
        const char* name;
        // A factory rather than a finished plot, because the rows use different constructors.
        // Running it in the loop also puts a failure in construction under the trace of its row.
        std::function<ScatterPlot()> make;
        std::vector<Hn::LinearScale> scales;
        std::vector<QString> titles;
        unsigned int dimension;
    };
    const std::vector<Case> cases = {
        {"empty", [] { return ScatterPlot(); }, {}, {}, 0},
        {"dimension 3", [] { return ScatterPlot(3u); }, {identity, identity, identity}, {{}, {}, {}}, 0},
        {"scales give titles",
         [&] {
             // With scales as the sole argument their descriptions become the titles, hence x and
             // y in the expected list.
             return ScatterPlot(std::vector{described(x), described(y)});
         },
         {described(x), described(y)},
         {x, y},
         0},
        {"titles alone", [&] { return ScatterPlot(std::vector{x}); }, {}, {x}, 0},
        {"scales and titles unchanged",
         [&] {
             // Without points nothing forces the two lists to agree: one scale and two titles stay
             // as they are, and the title y is not replaced by the description x.
             return ScatterPlot(std::vector{described(x)}, std::vector{y, x});
         },
         {described(x)},
         {y, x},
         0},
        {"4-value points and one scale",
         [&] {
             // The first scale is kept and three identity scales are appended to reach four. The
             // titles stay empty here although the first scale has a description, unlike in the
             // row built from scales alone.
             return ScatterPlot(std::vector{point({1, 2, 3, 4})}, std::vector{described(x)});
         },
         {described(x), identity, identity, identity},
         {},
         4},
        {"2-value points cut three scales",
         [&] {
             // The points have two values, so the third scale is dropped. The single title is not
             // extended to two.
             return ScatterPlot(std::vector{point({1, 2})}, std::vector{described(x), described(y), described(x)},
                                std::vector{y});
         },
         {described(x), described(y)},
         {y},
         2},
        {"moved points",
         [&] {
             // The gap in the middle still counts as a value, so the dimension is 3 and three
             // identity scales appear. The four titles outnumber the dimensions and are kept
             // nevertheless.
             std::vector points{point({1, missing, 3})};
             return ScatterPlot(std::move(points), std::vector<Hn::LinearScale>{}, std::vector{x, y, x, y});
         },
         {identity, identity, identity},
         {x, y, x, y},
         3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ScatterPlot plot = c.make();
        EXPECT_EQ(plot.GetScales(), c.scales);
        EXPECT_EQ(plot.GetTitles(), c.titles);
        EXPECT_EQ(plot.GetDimensionOfPoints(), c.dimension);
        EXPECT_EQ(plot.getTypeIdentifier(), QStringLiteral("ScatterPlot"));
    }
}

TEST(ScatterPlot, TitlesAndTheirDimensions)
{
    const ScatterPlot fromScales(std::vector{described(QStringLiteral("x")), described(QStringLiteral("y"))});
    // The titles came from the descriptions, so y is found at the position of the second scale.
    EXPECT_EQ(fromScales.GetDimensionOfTitle(QStringLiteral("y")), 1u);
    EXPECT_TRUE(fromScales.HasTitle(QStringLiteral("x")));
    // The lookup respects case: the title is a small x.
    EXPECT_FALSE(fromScales.HasTitle(QStringLiteral("X")));

    // No titles: GetTitle reads the scales, GetDimensionOfTitle searches titles only.
    const ScatterPlot fromPoints(std::vector{point({1, 2, 3, 4})}, std::vector{described(QStringLiteral("Speed"))});
    EXPECT_EQ(fromPoints.GetTitle(0), QStringLiteral("Speed"));
    // Dimension 3 has one of the identity scales added for the four values, and its description is
    // empty.
    EXPECT_EQ(fromPoints.GetTitle(3), QString());
    // Index 4 is beyond both the titles and the four scales. GetTitle answers with an empty text
    // there, whereas GetScale throws for an index beyond its list.
    EXPECT_EQ(fromPoints.GetTitle(4), QString());
    // Speed is the description of scale 0 and still not found. The second text checks that letters
    // outside ASCII reach the message intact, and the empty one that an empty title list matches
    // nothing.
    for (const QString& text : {QStringLiteral("Speed"), QStringLiteral("Größe"), QString()})
    {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(thrownMessage<RTE::InvalidRequest>([&] { fromPoints.GetDimensionOfTitle(text); }),
                  QStringLiteral("Dimension of title: %1 was not found.").arg(text));
    }

    // The count constructor makes three empty titles as well as three scales, so setTitle may use
    // the indices 0 to 2 at once.
    ScatterPlot three(3u);
    EXPECT_EQ(three.GetTitle(1), QString());
    three.setTitle(2, QStringLiteral("z"));
    // Now two dimensions share a title, and the lookup returns the lower index. Index 2 was set
    // first, so the result 1 shows that position decides and not the order of the calls.
    three.setTitle(1, QStringLiteral("z"));
    EXPECT_EQ(three.GetDimensionOfTitle(QStringLiteral("z")), 1u);
}

// SetScale grows the titles to the index and fills an empty title only.
TEST(ScatterPlot, SetScaleFillsEmptyTitles)
{
    // Three scales but two titles: index 2 is valid for SetScale while no title exists there yet.
    ScatterPlot plot(std::vector{identity, identity, identity}, std::vector{QStringLiteral("a"), QStringLiteral("b")});
    plot.SetScale(2, described(QStringLiteral("Depth"), 2.0));
    EXPECT_EQ(plot.GetTitles(), (std::vector{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Depth")}));
    EXPECT_EQ(plot.GetScale(2), described(QStringLiteral("Depth"), 2.0));
    // The title at 2 is no longer empty, so it stays Depth although the scale itself is replaced
    // and its factor becomes 3.
    plot.SetScale(2, described(QStringLiteral("Other"), 3.0));
    EXPECT_EQ(plot.GetTitle(2), QStringLiteral("Depth"));
    EXPECT_EQ(plot.GetScale(2).getFactor(), 3.0);
    // A title given to the constructor is protected in the same way as one filled in by SetScale.
    plot.SetScale(0, described(QStringLiteral("Other")));
    EXPECT_EQ(plot.GetTitle(0), QStringLiteral("a"));
}

// Every refusal: the exception named, the plot as it was.
TEST(ScatterPlot, RefusalsLeaveThePlotUnchanged)
{
    // One scale for points of two values grows to two scales, while the titles stay at one. That
    // is why the messages below name 2 scales but 1 title.
    ScatterPlot plot(std::vector{point({1, 2})}, std::vector{described(QStringLiteral("x"))},
                     std::vector{QStringLiteral("x")});
    // The second point brings the count to 2, so index 2 is the first one that GetPoint must
    // refuse.
    plot.AddPoint(point({3, 4}));

    struct Case
    {
        const char* name;
        // The actions work on the one plot by reference and run one after the other, so a change
        // made by a refused call would also show in the rows after it.
        std::function<void()> action;
        Refusal kind;
        QString message;
    };
    const std::vector<Case> cases = {
        {"point of 3 values",
         [&] {
             plot.AddPoint(point({5, 6, 7}));
         },
         Refusal::Verification, QStringLiteral("The scatter plot's points have 2 values, the added point has 3.")},
        {"point of 1 value", [&] { plot.AddPoint(point({5})); }, Refusal::Verification,
         QStringLiteral("The scatter plot's points have 2 values, the added point has 1.")},
        {"GetPoint beyond", [&] { plot.GetPoint(2); }, Refusal::OutOfRange,
         QStringLiteral("Point index 2 is beyond the 2 points of the scatter plot.")},
        {"SetPoint beyond",
         [&] {
             // The point has the two values the plot expects, which leaves the index as the reason
             // for the refusal.
             plot.SetPoint(7, point({0, 0}));
         },
         Refusal::OutOfRange, QStringLiteral("Point index 7 is beyond the 2 points of the scatter plot.")},
        {"GetScale beyond", [&] { plot.GetScale(2); }, Refusal::OutOfRange,
         QStringLiteral("Scale index 2 is beyond the 2 scales of the scatter plot.")},
        {"SetScale beyond", [&] { plot.SetScale(5, described(QStringLiteral("w"))); }, Refusal::OutOfRange,
         QStringLiteral("Scale index 5 is beyond the 2 scales of the scatter plot.")},
        {"setTitle beyond", [&] { plot.setTitle(1, QStringLiteral("y")); }, Refusal::OutOfRange,
         QStringLiteral("Title index 1 is beyond the 1 titles of the scatter plot.")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalOf(c.action), std::make_pair(c.kind, c.message));
        // Stops the test when the count is off, because GetPoint(1) would otherwise throw outside
        // of refusalOf and hide the real cause.
        ASSERT_EQ(plot.GetPointCount(), 2u);
        EXPECT_EQ(valuesOf(plot.GetPoint(0)), (std::vector<double>{1, 2}));
        EXPECT_EQ(valuesOf(plot.GetPoint(1)), (std::vector<double>{3, 4}));
        EXPECT_EQ(plot.GetScales(), (std::vector{described(QStringLiteral("x")), identity}));
        EXPECT_EQ(plot.GetTitles(), std::vector{QStringLiteral("x")});
    }

    // SetPoint takes any number of values; AddPoint then still compares with the first.
    plot.SetPoint(1, point({1, 2, 3}));
    EXPECT_EQ(valuesOf(plot.GetPoint(1)), (std::vector<double>{1, 2, 3}));
    // Point 1 has three values by now, but point 0 still has two, and a new point is measured
    // against that one.
    EXPECT_THROW(plot.AddPoint(point({1, 2, 3})), RTE::VerificationFailed);
}

TEST(ScatterPlot, PairsOfTwoDimensions)
{
    struct Case
    {
        const char* name;
        unsigned int xDimension;
        unsigned int yDimension;
        QList<QPointF> pairs;
    };
    // The factor 100 on the first scale would turn 1 into 100 if getPoints applied the scales; the
    // expected pairs hold the raw 1, 3 and 5.
    ScatterPlot plot(std::vector{point({1, 2, 10}), point({3, missing, 11}), point({5, 6, 12})},
                     std::vector{described(QStringLiteral("x"), 100.0)}, {});
    // A point lacking the third dimension counts as missing there.
    plot.SetPoint(1, point({3, missing}));
    // A pair needs both values to be present. Point 1 is now 3 and a gap, so it drops out of the
    // first row for the gap and out of the second for lacking index 2, yet it gives (3, 3) when
    // dimension 0 is paired with itself.
    const Case cases[] = {
        {"x over y, raw values", 0, 1, {{1, 2}, {5, 6}}},
        {"third over first", 2, 0, {{10, 1}, {12, 5}}},
        {"same dimension", 0, 0, {{1, 1}, {3, 3}, {5, 5}}},
        {"beyond every point", 0, 3, {}},
    };
    for (const Case& c : cases)
    {
        // An index that no point reaches gives an empty list and not an exception, as the last row
        // shows.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plot.getPoints(c.xDimension, c.yDimension), c.pairs);
    }
}

TEST(ScatterPlot, ClearPointsThenTheNextPointSizesTheScales)
{
    // The point has three values, so two identity scales join the one given. The single title
    // stays alone.
    ScatterPlot plot(std::vector{point({1, 2, 3})}, std::vector{described(QStringLiteral("x"))},
                     std::vector{QStringLiteral("t")});
    plot.Attributes().setValue("Run", 3);
    plot.clearPoints();
    EXPECT_EQ(plot.GetPointCount(), 0u);
    EXPECT_EQ(plot.GetDimensionOfPoints(), 0u);
    // Clearing removes the points but not the scales sized to them, so the scale count (3) and the
    // dimension of the points (0) differ until a point is added.
    EXPECT_EQ(plot.GetScales().size(), 3u);
    EXPECT_EQ(plot.GetTitles(), std::vector{QStringLiteral("t")});
    EXPECT_TRUE(plot.Attributes().contains("Run"));

    // The first point after clearing has nothing to be compared with, so its single value is
    // accepted. It then cuts the scales from three to one and keeps the described one in front.
    plot.AddPoint(point({4}));
    EXPECT_EQ(plot.GetScales(), std::vector{described(QStringLiteral("x"))});
    EXPECT_EQ(plot.GetDimensionOfPoints(), 1u);
}

TEST(ScatterPlot, CopiesAreIndependent)
{
    ScatterPlot source(std::vector{point({1, 2})}, std::vector{described(QStringLiteral("x"))},
                       std::vector{QStringLiteral("a"), QStringLiteral("b")});
    // The attribute text has a character outside Latin-1, so the check below also covers that
    // copies keep it whole.
    source.Attributes().setValue("Run", QStringLiteral("Lauf ∆"));

    // The copy comes back as the base type, and the cast proves that it is still a ScatterPlot.
    // The variant owns it and must outlive the raw pointer.
    const std::unique_ptr<Variant> variant = source.createCopy();
    const auto* copy = dynamic_cast<const ScatterPlot*>(variant.get());
    ASSERT_NE(copy, nullptr);
    const ScatterPlot constructed(source);
    ScatterPlot assigned;
    assigned = source;
    // The changes are made after all three copies exist. Storage shared between source and copy
    // would show up as 9, as the changed title or as the number 0 in Run.
    source.SetPoint(0, point({9, 9}));
    source.setTitle(0, QStringLiteral("changed"));
    source.Attributes().setValue("Run", 0);

    for (const ScatterPlot* plot : std::vector<const ScatterPlot*>{copy, &constructed, &assigned})
    {
        EXPECT_EQ(valuesOf(plot->GetPoint(0)), (std::vector<double>{1, 2}));
        EXPECT_EQ(plot->GetTitles(), (std::vector{QStringLiteral("a"), QStringLiteral("b")}));
        // The identity scale added for the second value is copied along with the one that was
        // given.
        EXPECT_EQ(plot->GetScales(), (std::vector{described(QStringLiteral("x")), identity}));
        const GlobalAndFrameAttributes attributes = plot->getAllAttributes();
        EXPECT_EQ(attributes.globalAttributes.attributeValue("Run").toString(), QStringLiteral("Lauf ∆"));
        EXPECT_TRUE(attributes.frameAttributes.empty());
    }

    ScatterPlot moved(std::move(assigned));
    EXPECT_EQ(moved.GetPointCount(), 1u);
    // The moved-from plot is read on purpose: after a move its points, scales and titles are
    // expected to be empty, and the move assignment below must leave its source's titles empty
    // too.
    EXPECT_EQ(assigned.GetPointCount(), 0u);
    EXPECT_TRUE(assigned.GetScales().empty());
    EXPECT_TRUE(assigned.GetTitles().empty());
    ScatterPlot moveAssigned;
    moveAssigned = std::move(moved);
    EXPECT_EQ(moveAssigned.GetTitles().size(), 2u);
    EXPECT_TRUE(moved.GetTitles().empty());
}

namespace
{
//! n values i + 0.5, every third one missing.
std::vector<ScatterPlotValue> sequence(std::size_t n, double shift = 0.0)
{
    std::vector<ScatterPlotValue> values;
    // With n = 4 this gives 0.5, 1.5, 2.5 and 3.5, the third not valid. Missing entries keep a
    // nonzero number, so a copy that loses it is noticed, and the shift moves a whole sequence
    // away from another one.
    for (std::size_t i = 0; i < n; ++i)
        values.push_back({static_cast<double>(i) + 0.5 + shift, i % 3 != 2});
    return values;
}

// Appends one value at a time, so the capacity is the one reached by growing. The test of
// appending own values needs that: it expects exactly 3, 6 and 12 after as many appends.
ScatterPlotValues built(const std::vector<ScatterPlotValue>& values)
{
    ScatterPlotValues result;
    for (const ScatterPlotValue& value : values)
        result.push_back(value);
    return result;
}

void expectValues(const ScatterPlotValues& actual, const std::vector<ScatterPlotValue>& expected,
                  const std::string& what)
{
    // A different size ends this helper before the loop could read beyond the actual values. The
    // assertion leaves the helper alone, so the calling test goes on with its next check.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    EXPECT_EQ(actual.empty(), expected.empty()) << what;
    EXPECT_EQ(static_cast<std::size_t>(actual.end() - actual.begin()), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(actual[i].value, expected[i].value) << what << " value " << i;
        EXPECT_EQ(actual[i].valid, expected[i].valid) << what << " value " << i;
    }
}

// Sizes on both sides of the values a point holds inside itself.
const std::size_t ValueCounts[] = {0, 1, 2, 3, 4, 6, 7, 25};
} // namespace

TEST(ScatterPlotValues, AppendedValuesStayInOrderWhereverTheyAreKept)
{
    for (const std::size_t n : ValueCounts)
    {
        const std::string what = std::to_string(n) + " values";
        const ScatterPlotValues values = built(sequence(n));
        expectValues(values, sequence(n), what);
        // The capacity is compared with at least, since room beyond the values is allowed.
        EXPECT_GE(values.capacity(), n) << what;
        expectValues(ScatterPlotValues(sequence(n)), sequence(n), what + " from a vector");
        // Uses the implicit conversion to a standard vector, which has to keep the order as well.
        const std::vector<ScatterPlotValue> back = values;
        ASSERT_EQ(back.size(), n) << what;
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(back[i].value, sequence(n)[i].value) << what;
        // Without values there is no first or last one to read. For 25 values the last is 24 +
        // 0.5, which is 25 - 0.5.
        if (n != 0)
        {
            EXPECT_EQ(values.front().value, 0.5) << what;
            EXPECT_EQ(values.back().value, static_cast<double>(n) - 0.5) << what;
        }
    }
    const ScatterPlotValues listed{{1.5, true}, {-2.0, false}, {3.0, true}, {4.0, true}};
    expectValues(listed, {{1.5, true}, {-2.0, false}, {3.0, true}, {4.0, true}}, "initializer list");
}

TEST(ScatterPlotValues, CopiesAndMovesBetweenEverySizeAreIndependent)
{
    // Eight sizes against eight cover assignments within the inner storage, within a separate
    // block, and from either one to the other.
    for (const std::size_t from : ValueCounts)
        for (const std::size_t to : ValueCounts)
        {
            const std::string what = std::to_string(from) + " onto " + std::to_string(to);
            const ScatterPlotValues source = built(sequence(from));

            // The target starts with 100.5, 101.5 and so on, so a value left over from before the
            // assignment cannot pass for one of the source.
            ScatterPlotValues copied = built(sequence(to, 100.0));
            copied = source;
            expectValues(copied, sequence(from), what + " copied");
            // Changing the copy leaves the source as it was.
            copied.push_back({-1.0, true});
            for (ScatterPlotValue& value : copied)
                value.value = -7.0;
            expectValues(source, sequence(from), what + " source after the copy changed");

            ScatterPlotValues donor = built(sequence(from));
            ScatterPlotValues moved = built(sequence(to, 100.0));
            moved = std::move(donor);
            expectValues(moved, sequence(from), what + " moved");
            expectValues(donor, {}, what + " moved-from");
            // A moved-from vector is usable again.
            donor.push_back({8.0, true});
            expectValues(donor, {{8.0, true}}, what + " refilled");
            // The donor has been written to again; had it kept hold of the storage it gave away,
            // the 8.0 would appear in the moved values.
            expectValues(moved, sequence(from), what + " moved after the donor was refilled");
        }
    for (const std::size_t n : ValueCounts)
    {
        const std::string what = std::to_string(n) + " values";
        ScatterPlotValues values = built(sequence(n));
        ScatterPlotValues constructed(values);
        ScatterPlotValues taken(std::move(constructed));
        expectValues(taken, sequence(n), what + " move-constructed");
        expectValues(constructed, {}, what + " move-constructed from");
        // Source and target are the same object here. An assignment that cleared or released its
        // target first would destroy the values it is about to read, and the move form must keep
        // them too.
        ScatterPlotValues& self = values;
        values = self;
        expectValues(values, sequence(n), what + " assigned to itself");
        values = std::move(self);
        expectValues(values, sequence(n), what + " moved to itself");
    }
}

TEST(ScatterPlotValues, ResizeFillsWithMissingValuesAndShrinkingKeepsTheFront)
{
    struct Case
    {
        std::size_t from;
        std::size_t to;
    };
    // The steps cross the limit of three inner values in both directions, such as 3 to 4 and 4 to
    // 3, and include shrinking to nothing and a resize that changes nothing.
    const Case cases[] = {{0, 3}, {2, 3}, {3, 4}, {2, 9}, {9, 2}, {9, 0}, {4, 3}, {3, 3}};
    for (const Case& c : cases)
    {
        const std::string what = std::to_string(c.from) + " to " + std::to_string(c.to);
        std::vector<ScatterPlotValue> expected = sequence(c.from);
        // The standard vector sets the expectation: values it adds are default ones, those cut are
        // taken from the end.
        expected.resize(c.to);
        ScatterPlotValues values = built(sequence(c.from));
        values.resize(c.to);
        expectValues(values, expected, what);

        std::vector<ScatterPlotValue> filled = sequence(c.from);
        filled.resize(c.to, {2.5, true});
        ScatterPlotValues withValue = built(sequence(c.from));
        withValue.resize(c.to, {2.5, true});
        expectValues(withValue, filled, what + " with a value");
    }
    expectValues(ScatterPlotValues(5), std::vector<ScatterPlotValue>(5), "five missing values");
    ScatterPlotValues cleared = built(sequence(9));
    // Clearing removes the values but keeps the room, so the capacity of nine appended values must
    // be the same afterwards.
    const std::size_t capacity = cleared.capacity();
    cleared.clear();
    EXPECT_TRUE(cleared.empty());
    EXPECT_EQ(cleared.capacity(), capacity);
    cleared.assign({{1.0, true}});
    expectValues(cleared, {{1.0, true}}, "assigned after clearing");
}

TEST(ScatterPlotValues, AppendingOrFillingWithOwnValuesSurvivesGrowing)
{
    // Each size fills the room the values have, so the next append moves them to a larger block.
    for (const std::size_t n : {std::size_t(3), std::size_t(6), std::size_t(12)})
    {
        const std::string what = std::to_string(n) + " values";
        ScatterPlotValues values = built(sequence(n));
        values.reserve(n);
        // The precondition of the test: with spare room the append would not move the values, and
        // the case would show nothing.
        ASSERT_EQ(values.capacity(), n) << what;
        // The argument refers to a value inside the storage that is being replaced. It has to be
        // copied before the old block goes, or the appended value would be read from released
        // memory.
        values.push_back(values.front());
        std::vector<ScatterPlotValue> expected = sequence(n);
        expected.push_back(expected.front());
        expectValues(values, expected, what + " front appended");

        ScatterPlotValues filled = built(sequence(n));
        ASSERT_EQ(filled.capacity(), n) << what;
        // For n = 3 this asks for 7 values, one more than twice the room, while the fill value
        // still refers to the old storage.
        filled.resize(2 * n + 1, filled.back());
        std::vector<ScatterPlotValue> expectedFill = sequence(n);
        expectedFill.resize(2 * n + 1, expectedFill.back());
        expectValues(filled, expectedFill, what + " filled with the back");

        ScatterPlotValues emplaced = built(sequence(n));
        // The returned reference must point to the value in its new place after growing, so
        // setting valid through it changes what back() reports.
        emplaced.emplace_back(9.0, false).valid = true;
        EXPECT_EQ(emplaced.back().value, 9.0) << what;
        EXPECT_TRUE(emplaced.back().valid) << what;
        emplaced.pop_back();
        expectValues(emplaced, sequence(n), what + " after pop_back");
    }
}

TEST(ScatterPlot, PointsOfEveryDimensionKeepTheirValues)
{
    // A plot holds points of up to three values inside them and longer ones apart; copies
    // and moves of the plot carry both.
    std::vector<ScatterPlotPoint> points;
    // Shifting by n gives the points different numbers: the one with two values holds 2.5 and 3.5,
    // the one with three begins at 3.5. A mix-up between points is therefore visible.
    for (const std::size_t n : ValueCounts)
        points.push_back(ScatterPlotPoint{built(sequence(n, static_cast<double>(n)))});
    // The constructor accepts points of different lengths together, although AddPoint would refuse
    // them one by one.
    ScatterPlot plot(points, {});
    ScatterPlot copy(plot);
    // Replaces the point of one value by one of thirty after the copy was made; the copy, moved
    // once more below, must still have the single value.
    plot.SetPoint(1, ScatterPlotPoint{built(sequence(30))});
    const ScatterPlot moved(std::move(copy));
    for (std::size_t p = 0; p < points.size(); ++p)
        expectValues(moved.GetPoint(static_cast<unsigned int>(p)).values,
                     sequence(ValueCounts[p], static_cast<double>(ValueCounts[p])), "point " + std::to_string(p));
    expectValues(plot.GetPoint(1).values, sequence(30), "replaced point");
}
