// The scatter-plot set: data-file bytes from the layout, ".set" files, round trips,
// per-coordinate scale files, refusals and damaged files.

#include "PlotSetTestSupport.h"

#include "support/FileSizeLimit.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/ScatterPlotSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <functional>

namespace
{
using namespace PlotSetTests;
using DataObjects::ScatterPlot;
using DataObjects::ScatterPlotPoint;
using SetApi::ScatterPlotSet;

// Gives a path without an extension inside a temp folder. The set's data then lies in the folder
// of that name, as path + "/data.scatterplot", and its parameters beside it, as path + ".set".
// Nothing is created at the path itself, so a test that writes the data file by hand has to make
// the folder first.
QString freshSet(const char* name = "S")
{
    return TestSupport::makeTempFolder() + QLatin1Char('/') + QLatin1String(name);
}

//! `points` points of `dimension` coordinates, some empty, a scale and a title per coordinate
//! and an attribute, all depending on the seed.
ScatterPlot makeScatter(unsigned int points, unsigned int dimension, double seed)
{
    std::vector<ScatterPlotPoint> values;
    for (unsigned int p = 0; p < points; ++p)
    {
        ScatterPlotPoint point;
        // Values fall by 0.5 per coordinate, and a coordinate is empty when (p + d) % 3 is 2. With
        // seed 1, point 1 and coordinate 1 this gives 1 + 1 - 0.5 = 1.5, marked empty. The
        // multiples of 0.5 are exact in a double, so the comparisons need no tolerance.
        for (unsigned int d = 0; d < dimension; ++d)
            point.values.push_back({seed + p - 0.5 * d, (p + d) % 3 != 2});
        values.push_back(point);
    }
    std::vector<Hn::LinearScale> scales;
    std::vector<QString> titles;
    // A dimension of 0 leaves both lists empty, which is how makeScatter(0, 0, 3.0) yields a plot
    // without points, scales and titles but still with its attribute.
    for (unsigned int d = 0; d < dimension; ++d)
    {
        scales.push_back(scale(1.0 + d, seed, "px", "Achse"));
        titles.push_back(QStringLiteral("Größe %1").arg(d));
    }
    ScatterPlot plot(std::move(values), scales, titles);
    // The seed goes into the attribute so that expectLoadsAs can tell plots of one set apart by
    // their attributes, even where a plot has no points to compare.
    plot.Attributes().setValue<QString>("Herkunft", QStringLiteral("seed %1").arg(seed));
    return plot;
}

// Compares points, scales and titles but not attributes, because loading adds some; expectLoadsAs
// checks those. A failed ASSERT leaves only this helper, not the test that called it.
void expectSameScatter(const ScatterPlot& actual, const ScatterPlot& expected, const std::string& what)
{
    ASSERT_EQ(actual.GetPointCount(), expected.GetPointCount()) << what;
    for (unsigned int p = 0; p < actual.GetPointCount(); ++p)
    {
        const auto& a = actual.GetPoint(p).values;
        const auto& e = expected.GetPoint(p).values;
        // Has to be an ASSERT: the loop below indexes both lists by the size of the first one.
        ASSERT_EQ(a.size(), e.size()) << what << " point " << p;
        for (std::size_t d = 0; d < a.size(); ++d)
        {
            // The number is compared for empty coordinates too, so the file must keep the value of
            // a coordinate whose flag says it is missing.
            EXPECT_EQ(a[d].value, e[d].value) << what << " point " << p;
            EXPECT_EQ(a[d].valid, e[d].valid) << what << " point " << p;
        }
    }
    ASSERT_EQ(actual.GetScales().size(), expected.GetScales().size()) << what;
    for (std::size_t d = 0; d < actual.GetScales().size(); ++d)
        expectSameScale(actual.GetScales()[d], expected.GetScales()[d], what + " scale " + std::to_string(d));
    EXPECT_EQ(actual.GetTitles(), expected.GetTitles()) << what;
}

// Loads the plots by index and checks content and attributes against what was appended. It expects
// a set opened from disk whose plots carry the "Herkunft" attribute of makeScatter.
void expectLoadsAs(const ScatterPlotSet& set, const std::vector<ScatterPlot>& plots, const std::string& what)
{
    ASSERT_EQ(set.getSize(), plots.size()) << what;
    for (unsigned int i = 0; i < plots.size(); ++i)
    {
        const ScatterPlot loaded = set.LoadScatterPlot(i);
        const std::string item = what + " plot " + std::to_string(i);
        if (plots[i].GetPointCount() == 0)
        {
            // A plot without points loads without scales and titles.
            EXPECT_EQ(loaded.GetPointCount(), 0u) << item;
            EXPECT_TRUE(loaded.GetScales().empty()) << item;
            EXPECT_TRUE(loaded.GetTitles().empty()) << item;
        }
        else
        {
            expectSameScatter(loaded, plots[i], item);
        }
        auto attributes = attributeMap(loaded.Attributes());
        EXPECT_EQ(attributes["LoadSet"].toUnicode(), set.GetPath()) << item;
        // The stored index counts from 1 while LoadScatterPlot counts from 0, so plot 0 carries
        // "1".
        EXPECT_EQ(attributes["LoadSetIndex"].toUnicode(), QString::number(i + 1)) << item;
        EXPECT_EQ(attributes["LoadSetType"].toUnicode(), SetApi::SET_TYPE_ID_SCATTER_PLOT) << item;
        EXPECT_EQ(attributes["Herkunft"].toUnicode(), attributeMap(plots[i].Attributes())["Herkunft"].toUnicode())
            << item;
        // The 3 are LoadSet, LoadSetIndex and LoadSetType, which loading adds to the attributes
        // the plot was written with. Any further or lost attribute shows up here.
        EXPECT_EQ(attributes.size(), attributeMap(plots[i].Attributes()).size() + 3) << item;
    }
}

TEST(ScatterPlotSetFile, FactoryMadeEmptySetIsTwentyFourBytesOfVersionOne)
{
    const QString path = freshSet();
    SetApi::C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_SCATTER_PLOT, false)->Close();
    // The header is four 32-bit fields and one 64-bit field, 16 + 8 = 24 bytes. The last field is
    // the offset of the table of plot positions; without plots the table is empty and would start
    // right at the end of the file, hence 24.
    const QByteArray expected = Bytes().u32(1).u32(0).u32(0).u32(0).u64(24);
    EXPECT_EQ(readFile(path + "/data.scatterplot"), expected);
    const auto set = ScatterPlotSet::Open(path);
    EXPECT_TRUE(set->isEmpty());
    EXPECT_EQ(static_cast<int>(set->GetSetType()), 32768);
    const QString parameters = readFile(path + ".set");
    // The expected text spans a line break, so it also pins that the identifier follows directly
    // after the callback line.
    EXPECT_TRUE(parameters.contains(QStringLiteral("SetLoadCallback = \"\";\nSetIdentifier = "
                                                   "\"SET_TYPE_ID_SCATTER_PLOT\";")))
        << parameters.toStdString();
    EXPECT_TRUE(parameters.contains(QStringLiteral("SetType = 32768;")));
}

TEST(ScatterPlotSetFile, SmallSetsMatchTheLayoutByteForByte)
{
    ScatterPlotPoint a{{{1.5, true}, {-2.0, false}}};
    ScatterPlotPoint b{{{0.25, true}, {8.0, true}}};
    ScatterPlotPoint c{{{3.0, true}}};
    const ScatterPlot twoPoints(std::vector<ScatterPlotPoint>{a, b}, {});
    const ScatterPlot onePoint(std::vector<ScatterPlotPoint>{c}, {});
    // A point record is a 32-bit coordinate count followed by 16 bytes per coordinate. Two points
    // of two coordinates therefore take 2 * (4 + 2 * 16) = 72 bytes, and pointC below takes 4 + 16
    // = 20.
    const Bytes pointsAB = Bytes()
                               .u32(2)
                               .coordinate(1.5, true)
                               .coordinate(-2.0, false)
                               .u32(2)
                               .coordinate(0.25, true)
                               .coordinate(8.0, true);
    const Bytes pointC = Bytes().u32(1).coordinate(3.0, true);

    struct Case
    {
        const char* name;
        bool fixedSizes;
        std::vector<ScatterPlot> plots;
        QByteArray expected;
    };
    // In version 2 a point count stands before the points of each plot: the plots start at 24 and
    // 24 + 4 + 72 = 100, and the table at 100 + 4 + 20 = 124. In version 1 the header gives the
    // points per plot, so the plots follow each other directly at 24 and 96, with the table at
    // 168. The point records keep their own coordinate count in both versions.
    const Case cases[] = {
        {"version 2",
         false,
         {twoPoints, onePoint},
         Bytes()
             .u32(2)
             .u32(2)
             .u32(0)
             .u32(0)
             .u64(24 + 4 + pointsAB.size() + 4 + pointC.size())
             .u32(2)
             .text(pointsAB)
             .u32(1)
             .text(pointC)
             .u64(24)
             .u64(24 + 4 + pointsAB.size())},
        {"version 1",
         true,
         {twoPoints, twoPoints},
         Bytes()
             .u32(1)
             .u32(2)
             .u32(2)
             .u32(2)
             .u64(24 + 2 * pointsAB.size())
             .text(pointsAB)
             .text(pointsAB)
             .u64(24)
             .u64(24 + pointsAB.size())},
    };
    for (const Case& c : cases)
    {
        // The inner block closes and releases the writing set before the file is read, since the
        // table and the final header are only certain to be on disk after Close.
        const QString path = freshSet();
        {
            const auto set = ScatterPlotSet::Create(path, QStringLiteral("T"), c.fixedSizes);
            for (const ScatterPlot& plot : c.plots)
                set->AppendScatterPlot(plot);
            set->Close();
        }
        // Hex text makes a mismatch readable in the test output, where raw bytes would not be.
        EXPECT_EQ(readFile(path + "/data.scatterplot").toHex().toStdString(), c.expected.toHex().toStdString())
            << c.name;
        const auto set = ScatterPlotSet::Open(path);
        ASSERT_EQ(set->getSize(), c.plots.size()) << c.name;
        // The bytes are already proven equal, so a look at the first point is enough to show that
        // reading follows the same layout.
        for (unsigned int i = 0; i < c.plots.size(); ++i)
        {
            const ScatterPlot loaded = set->LoadScatterPlot(i);
            ASSERT_EQ(loaded.GetPointCount(), c.plots[i].GetPointCount()) << c.name;
            EXPECT_EQ(loaded.GetPoint(0).values.size(), c.plots[i].GetPoint(0).values.size()) << c.name;
            EXPECT_EQ(loaded.GetPoint(0).values[0].value, c.plots[i].GetPoint(0).values[0].value) << c.name;
        }
    }
}

TEST(ScatterPlotSetRoundTrip, PlotsComeBackAsWritten)
{
    struct Case
    {
        const char* name;
        bool fixedSizes;
        std::vector<ScatterPlot> plots;
    };
    // Fixed sizes demand equal point and coordinate counts within a set, so the version 1 case
    // varies only the seed. The mixed case puts a plot without points between others, which shows
    // that the plot after it is still found.
    const Case cases[] = {
        {"version 1", true, {makeScatter(4, 3, 1.0), makeScatter(4, 3, 2.0)}},
        {"version 2 of mixed sizes",
         false,
         {makeScatter(5, 2, 1.0), makeScatter(1, 3, 2.0), makeScatter(0, 0, 3.0), makeScatter(7, 1, 4.0)}},
        {"three titled coordinates", false, {makeScatter(2, 3, 5.0)}},
    };
    for (const Case& c : cases)
    {
        const QString path = freshSet();
        {
            const auto set = ScatterPlotSet::Create(path, QStringLiteral("T"), c.fixedSizes);
            for (const ScatterPlot& plot : c.plots)
                set->AppendScatterPlot(plot);
            set->Close();
        }
        const auto set = ScatterPlotSet::Open(path);
        expectLoadsAs(*set, c.plots, c.name);
        // The attributes can be read by index without loading the plot. They come back as global
        // attributes, with no per-frame ones.
        EXPECT_EQ(set->GetAttributes(0).frameAttributes.size(), 0u) << c.name;
        EXPECT_EQ(attributeMap(set->GetAttributes(0).globalAttributes)["Herkunft"].toUnicode(),
                  attributeMap(c.plots[0].Attributes())["Herkunft"].toUnicode())
            << c.name;
    }
    // The titles of the coordinates are stored as the descriptions of the intensity scales.
    const QString path = freshSet();
    {
        const auto set = ScatterPlotSet::Create(path, QString(), false);
        set->AppendScatterPlot(makeScatter(2, 3, 5.0));
        set->Close();
    }
    // There is one scale file per coordinate, numbered from 0. Title and scale share that file, so
    // losing it loses both, as MissingScaleFileLeavesThatCoordinateAlone shows.
    for (int d = 0; d < 3; ++d)
    {
        const QString scales = readFile(path + QStringLiteral("/scales%1.scales").arg(d));
        EXPECT_TRUE(scales.contains(QStringLiteral("Description=\"Größe %1\"").arg(d))) << scales.toStdString();
    }
}

//! A plot of the given point dimensions, one after the other, without scales and titles;
//! the values depend on point and coordinate, every fourth one missing.
ScatterPlot plotOfDimensions(const std::vector<unsigned int>& dimensions)
{
    std::vector<ScatterPlotPoint> points(dimensions.size());
    // Point p and coordinate d get p * 0.25 - d, and are missing when (p + d) % 4 is 1. For
    // dimensions {2, 1} the values are 0 (present), -1 (missing) and 0.25 (missing); the test of
    // the present flags relies on exactly these.
    for (std::size_t p = 0; p < dimensions.size(); ++p)
        for (unsigned int d = 0; d < dimensions[p]; ++d)
            points[p].values.push_back({p * 0.25 - d, (p + d) % 4 != 1});
    return ScatterPlot(std::move(points), {});
}

//! The same points; a difference is reported once, at the first point and coordinate.
void expectSamePoints(const ScatterPlot& actual, const ScatterPlot& expected, const std::string& what)
{
    ASSERT_EQ(actual.GetPointCount(), expected.GetPointCount()) << what;
    for (unsigned int p = 0; p < expected.GetPointCount(); ++p)
    {
        const auto& a = actual.GetPoint(p).values;
        const auto& e = expected.GetPoint(p).values;
        ASSERT_EQ(a.size(), e.size()) << what << " point " << p;
        // FAIL returns from the helper at the first difference; with tens of thousands of
        // coordinates, a check that went on would bury the useful message.
        for (std::size_t d = 0; d < a.size(); ++d)
            if (a[d].value != e[d].value || a[d].valid != e[d].valid)
                FAIL() << what << " point " << p << " coordinate " << d << ": " << a[d].value << " " << a[d].valid
                       << " instead of " << e[d].value << " " << e[d].valid;
    }
}

std::vector<unsigned int> repeated(std::size_t count, unsigned int dimension)
{
    // The parentheses matter: braces would mean a list of the two elements count and dimension.
    return std::vector<unsigned int>(count, dimension);
}

TEST(ScatterPlotSetRoundTrip, LargePlotsOfEveryPointSizeComeBackWhole)
{
    // Plots of several hundred kilobytes: point records end at every position of the blocks
    // the file is read in, and one point is longer than a whole block.
    std::vector<unsigned int> cycling;
    // Records of 0 to 7 coordinates take 4 to 116 bytes. One round of eight points is 8 * 4 + 28 *
    // 16 = 480 bytes, and 9000 points make 1125 rounds, or 540,000 bytes.
    for (unsigned int p = 0; p < 9000; ++p)
        cycling.push_back(p % 8);
    std::vector<unsigned int> longPoint = repeated(300, 3);
    // This single record takes 4 + 40000 * 16 = 640,004 bytes. Short points stand before and after
    // it, so the reader must get into the long record from the middle of a block and find its way
    // back to normal ones.
    longPoint.push_back(40000);
    for (unsigned int p = 0; p < 300; ++p)
        longPoint.push_back(2);
    struct Case
    {
        const char* name;
        bool fixedSizes;
        std::vector<unsigned int> dimensions;
    };
    const Case cases[] = {
        {"3 coordinates", false, repeated(12000, 3)},
        {"5 coordinates", true, repeated(7000, 5)},
        {"0 to 7 coordinates by turns", false, cycling},
        {"a point longer than a block", false, longPoint},
    };
    for (const Case& c : cases)
    {
        const ScatterPlot plot = plotOfDimensions(c.dimensions);
        const ScatterPlot small = plotOfDimensions({2, 1});
        const QString path = freshSet();
        {
            const auto set = ScatterPlotSet::Create(path, QString(), c.fixedSizes);
            set->AppendScatterPlot(plot);
            // A set of fixed sizes would refuse the small plot because its point count differs. In
            // the other sets it follows the large plot, so loading it shows that the position
            // after hundreds of kilobytes was recorded correctly.
            if (!c.fixedSizes)
                set->AppendScatterPlot(small);
            set->Close();
        }
        const auto set = ScatterPlotSet::Open(path);
        expectSamePoints(set->LoadScatterPlot(0), plot, c.name);
        if (!c.fixedSizes)
            expectSamePoints(set->LoadScatterPlot(1), small, std::string(c.name) + " after it");
    }
}

TEST(ScatterPlotSetFile, AnyNonZeroPresentFlagMarksAValueAndPaddingIsIgnored)
{
    const QString path = freshSet();
    {
        const auto set = ScatterPlotSet::Create(path, QString(), false);
        set->AppendScatterPlot(plotOfDimensions({2, 1}));
        set->Close();
    }
    // Header, point count, first coordinate count; then the coordinates of 16 bytes.
    QByteArray data = readFile(path + "/data.scatterplot");
    // The first coordinate starts at 32: header 24, point count 4, coordinate count 4.
    const qsizetype first = 24 + 4 + 4;
    struct Patch
    {
        qsizetype at;
        char flag;
    };
    // The second coordinate lies 16 bytes on; the third belongs to the next point, so that point's
    // 4-byte count has to be skipped as well. The flag 0x80 is negative where char is signed, so a
    // test for greater than zero would miss it. The second coordinate was written as missing and
    // turns present here, while the third stays missing.
    const Patch patches[] = {{first, 0x02}, {first + 16, char(0x80)}, {first + 32 + 4, 0x00}};
    for (const Patch& patch : patches)
    {
        // A coordinate holds its value in bytes 0 to 7, the flag in byte 8 and padding in bytes 9
        // to 15. Filling the padding with non-zero bytes catches a reader that takes the flag from
        // more than its one byte.
        data[patch.at + 8] = patch.flag;
        for (int i = 9; i < 16; ++i)
            data[patch.at + i] = char(0xA5);
    }
    writeFile(path + "/data.scatterplot", data);
    const ScatterPlot loaded = ScatterPlotSet::Open(path)->LoadScatterPlot(0);
    ASSERT_EQ(loaded.GetPointCount(), 2u);
    ASSERT_EQ(loaded.GetPoint(0).values.size(), 2u);
    ASSERT_EQ(loaded.GetPoint(1).values.size(), 1u);
    EXPECT_TRUE(loaded.GetPoint(0).values[0].valid);
    EXPECT_TRUE(loaded.GetPoint(0).values[1].valid);
    EXPECT_FALSE(loaded.GetPoint(1).values[0].valid);
    // The numbers must be those plotOfDimensions wrote, including -1 and 0.25, which were stored
    // although marked missing.
    EXPECT_EQ(loaded.GetPoint(0).values[0].value, 0.0);
    EXPECT_EQ(loaded.GetPoint(0).values[1].value, -1.0);
    EXPECT_EQ(loaded.GetPoint(1).values[0].value, 0.25);
}

TEST(ScatterPlotSetRoundTrip, MissingScaleFileLeavesThatCoordinateAlone)
{
    const ScatterPlot plot = makeScatter(3, 3, 1.0);
    const QString path = freshSet();
    {
        const auto set = ScatterPlotSet::Create(path, QString(), false);
        set->AppendScatterPlot(plot);
        set->Close();
    }
    // The ASSERT also proves that the file was there, so the test cannot pass on a wrong file
    // name.
    ASSERT_TRUE(QFile::remove(path + "/scales1.scales"));
    const ScatterPlot loaded = ScatterPlotSet::Open(path)->LoadScatterPlot(0);
    ASSERT_EQ(loaded.GetScales().size(), 3u);
    expectSameScale(loaded.GetScales()[0], plot.GetScales()[0], "coordinate 0");
    // Without its file the middle coordinate falls back to the identity scale and an untitled
    // entry. The lists keep their length of three, so the scale and title of coordinate 2 do not
    // move up.
    expectSameScale(loaded.GetScales()[1], identity(), "coordinate 1");
    expectSameScale(loaded.GetScales()[2], plot.GetScales()[2], "coordinate 2");
    EXPECT_EQ(loaded.GetTitles(), (std::vector<QString>{plot.GetTitles()[0], QString(), plot.GetTitles()[2]}));
}

TEST(ScatterPlotSetRoundTrip, SourceNameChangesTheObjectOnly)
{
    const QString path = freshSet();
    {
        const auto set = ScatterPlotSet::Create(path, QString(), false);
        set->AppendScatterPlot(makeScatter(1, 1, 1.0));
        set->Close();
    }
    const QByteArray before = readFile(path + ".set");
    const auto set = ScatterPlotSet::Open(path);
    set->SetSourceName(QStringLiteral("/quelle/Q"));
    QString source;
    EXPECT_TRUE(set->parameters().GetValue("SetSourceSet", source));
    EXPECT_EQ(source, QStringLiteral("/quelle/Q"));
    // SetSourceName must not touch the parameter file; the new name lives only in this object.
    EXPECT_EQ(readFile(path + ".set"), before);
    // The variable still holds "/quelle/Q" from above, so finding it empty afterwards proves that
    // the reopened set has the parameter and overwrote the variable with its stored value.
    EXPECT_EQ(ScatterPlotSet::Open(path)->parameters().GetValue("SetSourceSet", source), true);
    EXPECT_TRUE(source.isEmpty());
}

TEST(ScatterPlotSetRoundTrip, InMemorySetsKeepTheirPlots)
{
    const auto set = ScatterPlotSet::Create(std::vector<ScatterPlot>{makeScatter(2, 2, 1.0)});
    EXPECT_EQ(set->GetPath(), QStringLiteral("ScatterPlot"));
    EXPECT_EQ(set->GetTitle(), QStringLiteral("ScatterPlot"));
    // This plot differs from the first in both point and coordinate count; a set in memory accepts
    // it, unlike one of fixed sizes on disk.
    set->AppendScatterPlot(makeScatter(1, 3, 2.0));
    EXPECT_EQ(set->getSize(), 2u);
    expectSameScatter(set->LoadScatterPlot(1), makeScatter(1, 3, 2.0), "memory");
    // An index past the two plots gives empty attributes here, whereas LoadScatterPlot refuses a
    // bad index with an exception.
    EXPECT_TRUE(set->GetAttributes(7).globalAttributes.isEmpty());
}

TEST(ScatterPlotSetWriting, CreateUsesThePreparedPathAndAppendsAfterCloseAreRefused)
{
    const QString folder = TestSupport::makeTempFolder();
    // The path is given with its ".set" ending, yet the data must land in the folder S without it.
    const auto set = ScatterPlotSet::Create(folder + "/S.set", QString(), false);
    set->AppendScatterPlot(makeScatter(2, 2, 1.0));
    // Loading while the set is still being written is refused, and the append that follows shows
    // that the failed load does not disturb the writing.
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set->LoadScatterPlot(0); }),
              "Can't open file '" + folder + "/S/data.scatterplot' for reading");
    set->AppendScatterPlot(makeScatter(1, 2, 2.0));
    set->Close();
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set->AppendScatterPlot(makeScatter(1, 2, 3.0)); }),
              QStringLiteral("Can't write scatter plots in read-only mode"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/S/data.scatterplot"));
    // Exactly the two plots appended before Close may be there; the size check in expectLoadsAs
    // would notice a trace of the refused third one.
    expectLoadsAs(*ScatterPlotSet::Open(folder + "/S"), {makeScatter(2, 2, 1.0), makeScatter(1, 2, 2.0)}, "reopened");
}

TEST(ScatterPlotSetWriting, AFullDiskNeverGoesUnnoticed)
{
    // A plot of 60 points takes 4 + 60 * 52 = 3124 bytes, so by the layout the first ends at 3148
    // and the second at 6272. The limits thus fall into the header (20), the first plot (600 and
    // 1100) and the second plot (4000).
    for (const rlim_t limit : {rlim_t(20), rlim_t(600), rlim_t(1100), rlim_t(4000)})
    {
        const QString path = freshSet();
        const auto set = ScatterPlotSet::Create(path, QString(), false);
        QString message;
        {
            const TestSupport::FileSizeLimit limited(limit);
            ASSERT_TRUE(limited.active());
            // Appends and Close share one call because buffered writing may report a failure late;
            // it matters only that some step throws.
            message = messageOf<RTE::Exception>([&] {
                set->AppendScatterPlot(makeScatter(60, 3, 1.0));
                set->AppendScatterPlot(makeScatter(60, 3, 2.0));
                set->Close();
            });
        }
        EXPECT_NE(message, QStringLiteral("<no exception>")) << limit;
        // Closing again after the failure, with the limit lifted, must not throw, since an
        // exception here would fail the test.
        set->Close();
    }
}

TEST(ScatterPlotSetErrors, EveryRefusalHasItsText)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString written = folder + "/written";
    {
        const auto set = ScatterPlotSet::Create(written, QString(), false);
        set->AppendScatterPlot(makeScatter(1, 1, 1.0));
        set->Close();
    }
    // A set made first, with a folder where its data file goes: a create into a user's plain
    // folder that holds entries is refused before it tries the data file.
    const QString blocked = folder + "/blocked";
    ScatterPlotSet::Create(blocked, QString(), false)->Close();
    QFile::remove(blocked + "/data.scatterplot");
    QDir().mkpath(blocked + "/data.scatterplot");
    const QString wrongVersion = folder + "/version";
    QDir().mkpath(wrongVersion);
    writeFile(wrongVersion + "/data.scatterplot", Bytes().u32(7).u32(0).u32(0).u32(0).u64(24));

    struct Case
    {
        const char* name;
        std::function<void()> call;
        QString message;
    };
    // Refusals without a text expect an empty message. That still differs from a call that does
    // not throw, for which messageOf gives "<no exception>".
    const std::vector<Case> cases{
        {"Open empty path", [] { ScatterPlotSet::Open(QString()); }, QString()},
        {"Create empty path", [] { ScatterPlotSet::Create(QString(), QString(), true); }, QString()},
        {"no data file", [&] { ScatterPlotSet::Open(folder + "/none"); },
         "Can't open file '" + folder + "/none/data.scatterplot' for reading"},
        {"version 7", [&] { ScatterPlotSet::Open(wrongVersion); }, "Can't read ScatterPlotSet of version 7"},
        {"read-only append", [&] { ScatterPlotSet::Open(written)->AppendScatterPlot(makeScatter(1, 1, 1.0)); },
         "Can't write scatter plots in read-only mode"},
        {"version 1 point count changes first",
         [&] {
             // The second plot changes both the point count and the coordinate count, and the
             // expected text names the size, so the point count must be checked first. The next
             // case keeps two points and changes only the coordinates to reach the other text.
             auto set = ScatterPlotSet::Create(folder + "/v1a", QString(), true);
             set->AppendScatterPlot(makeScatter(2, 2, 1.0));
             set->AppendScatterPlot(makeScatter(3, 3, 1.0));
         },
         "Size of ScatterPlot may not change"},
        {"version 1 coordinate count changes",
         [&] {
             auto set = ScatterPlotSet::Create(folder + "/v1b", QString(), true);
             set->AppendScatterPlot(makeScatter(2, 2, 1.0));
             set->AppendScatterPlot(makeScatter(2, 3, 1.0));
         },
         "Dimension of points of ScatterPlot may not change"},
        {"memory index", [] { ScatterPlotSet::Create(std::vector<ScatterPlot>{})->LoadScatterPlot(0); },
         "Invalid index"},
        {"disk index", [&] { ScatterPlotSet::Open(written)->LoadScatterPlot(1); }, "Invalid set index"},
        {"data file cannot be created", [&] { ScatterPlotSet::Create(blocked, QString(), false); },
         "Can't open file '" + blocked + "/data.scatterplot' for writing"},
        {"no buffer structure", [&] { ScatterPlotSet::Open(written)->GetBufferStructureInformation(0); }, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageOf<RTE::Exception>(c.call), c.message) << c.name;
    // The loop accepts any RTE::Exception and compares only the text, which is empty here, so the
    // exact type is pinned separately.
    EXPECT_THROW(ScatterPlotSet::Open(written)->GetBufferStructureInformation(0), RTE::NotImplemented);
    // Where ScatterPlotSet::Create throws for the blocked data file, the factory returns a set
    // that is not open; its callers have to ask IsOpen.
    EXPECT_FALSE(SetApi::C_SetFactory::Instance().Create(blocked, SetApi::SET_TYPE_ID_SCATTER_PLOT, false)->IsOpen());
}

TEST(ScatterPlotSetHostile, DamagedDataFilesAreRefused)
{
    // The intact plot has one point of two coordinates and one of a single coordinate: 4 + 36 + 20
    // = 60 bytes, which puts the table at 84.
    const Bytes plot = Bytes().u32(2).u32(2).coordinate(1, true).coordinate(2, true).u32(1).coordinate(3, false);
    const auto file = [&](std::uint32_t version, std::uint32_t plots, std::uint32_t perPlot, std::uint64_t table,
                          const QByteArray& body, const QByteArray& offsets) {
        return QByteArray(Bytes().u32(version).u32(plots).u32(perPlot).u32(0).u64(table)) + body + offsets;
    };
    const std::uint64_t table = 24 + plot.size();
    const QByteArray offsets = Bytes().u64(24);

    struct Case
    {
        const char* name;
        QByteArray data;
    };
    // Some counts are chosen to overflow careless arithmetic: 0x20000000 table entries of 8 bytes
    // are exactly 2^32 bytes, which is 0 in 32 bits. The record cut short keeps 20 bytes, two
    // counts and 12 of the first coordinate's 16, with the table directly behind at 44.
    const std::vector<Case> cases{
        {"short header", QByteArray(Bytes().u32(2))},
        {"plot count beyond the table", file(2, 0x20000000, 0, table, plot, offsets)},
        {"table offset beyond the file", file(2, 1, 0, 1ULL << 61, plot, offsets)},
        {"plot offset beyond the file", file(2, 1, 0, table, plot, Bytes().u64(1ULL << 42))},
        {"point count beyond the file",
         file(2, 1, 0, table, QByteArray(Bytes().u32(0x7FFFFFFF)) + plot.operator QByteArray().mid(4), offsets)},
        {"coordinate count beyond the file",
         file(2, 1, 0, table, QByteArray(Bytes().u32(1).u32(0x0FFFFFFF)) + "x", offsets)},
        {"version 1 points per plot beyond the file", file(1, 1, 0x40000000, table, QByteArray(plot).mid(4), offsets)},
        {"record cut short", file(2, 1, 0, 24 + 20, QByteArray(plot).left(20), offsets)},
    };
    for (const Case& c : cases)
    {
        const QString path = freshSet();
        QDir().mkpath(path);
        writeFile(path + "/data.scatterplot", c.data);
        // Damage may be noticed on opening or only when a plot is loaded, so both run inside the
        // checked call and either may throw.
        const QString message = messageOf<RTE::VerificationFailed>([&] {
            const auto set = ScatterPlotSet::Open(path);
            for (unsigned int i = 0; i < set->getSize(); ++i)
                set->LoadScatterPlot(i);
        });
        EXPECT_EQ(message, QStringLiteral("Corrupt data.")) << c.name;
    }
}

TEST(ScatterPlotSetHostile, DamageDeepInsideALargePlotIsRefused)
{
    // 12,000 points of 3 coordinates: 52 bytes each from offset 28 on, the table after them.
    const unsigned int points = 12000;
    const qsizetype record = 4 + 3 * 16;
    // Gives the offset of a point's coordinate count: point 9000 starts at 28 + 9000 * 52 =
    // 468,028. For p equal to the number of points it is the start of the table.
    const auto pointAt = [&](unsigned int p) { return 24 + 4 + p * record; };
    const QString written = freshSet();
    {
        const auto set = ScatterPlotSet::Create(written, QString(), false);
        set->AppendScatterPlot(plotOfDimensions(repeated(points, 3)));
        set->Close();
    }
    const QByteArray intact = readFile(written + "/data.scatterplot");
    // Pins the computed layout, 624,028 bytes plus one table entry of 8; if it were off, the
    // patches below would hit something other than the counts.
    ASSERT_EQ(intact.size(), pointAt(points) + 8);

    struct Case
    {
        const char* name;
        qsizetype at;
        std::uint32_t count;
    };
    // A fourth coordinate makes the last record 68 bytes long, which runs through the 8 bytes of
    // the table and past the end of the file. One point too many makes the reader come upon the
    // table where it expects another record.
    const Case cases[] = {
        {"huge coordinate count far into the plot", pointAt(9000), 0x0FFFFFFF},
        {"last point one coordinate too long", pointAt(points - 1), 4},
        {"point count one beyond the points", 24, points + 1},
    };
    for (const Case& c : cases)
    {
        QByteArray data = intact;
        // Overwrites the count in place, so the file size stays right and only the content is
        // wrong. The non-const data() detaches the copy, which leaves intact unchanged for the
        // next case.
        std::memcpy(data.data() + c.at, &c.count, 4);
        const QString path = freshSet();
        ASSERT_TRUE(QDir().mkpath(path));
        // The scale files and the parameter file are copied too, so that the damaged count is the
        // only difference from a set that loads.
        for (const QFileInfo& file : QDir(written).entryInfoList(QDir::Files))
            ASSERT_TRUE(QFile::copy(file.filePath(), path + QLatin1Char('/') + file.fileName()));
        writeFile(path + "/data.scatterplot", data);
        ASSERT_TRUE(QFile::copy(written + ".set", path + ".set"));
        EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { ScatterPlotSet::Open(path)->LoadScatterPlot(0); }),
                  QStringLiteral("Corrupt data."))
            << c.name;
    }
}

TEST(ScatterPlotSetFactory, OpensAndCreatesByIdentifier)
{
    auto& factory = SetApi::C_SetFactory::Instance();
    const QString path = freshSet();
    {
        const std::shared_ptr<SetApi::I_Set> created = factory.CreateWithDepricatedSetType(
            SetApi::SET_TYPE_ID_SCATTER_PLOT, path, SetApi::I_Set::SET_TYPE_PLOT, false, false);
        // The factory hands out the general interface, and appending plots needs the concrete
        // class; the cast also proves that the identifier selected it.
        auto* set = dynamic_cast<ScatterPlotSet*>(created.get());
        ASSERT_NE(set, nullptr);
        set->AppendScatterPlot(makeScatter(3, 2, 1.0));
        created->Close();
    }
    const std::shared_ptr<SetApi::I_Set> opened = factory.Open(path, false);
    ASSERT_TRUE(ScatterPlotSet::IsScatterPlotSet(*opened));
    EXPECT_EQ(static_cast<int>(opened->GetSetType()), 32768);
    const auto loaded = opened->load(0ul);
    auto* plot = dynamic_cast<ScatterPlot*>(loaded.get());
    ASSERT_NE(plot, nullptr);
    expectSameScatter(*plot, makeScatter(3, 2, 1.0), "via factory");
    // The 9s are values the call must replace, so an output left unset fails the checks. The last
    // index is inclusive: one plot gives first 0 and last 0.
    unsigned int count = 0, first = 9, last = 9;
    opened->GetInfo(count, first, last);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
    // The factory's sets are of version 1.
    EXPECT_EQ(readFile(path + "/data.scatterplot").left(4), QByteArray(Bytes().u32(1)));
}
} // namespace
