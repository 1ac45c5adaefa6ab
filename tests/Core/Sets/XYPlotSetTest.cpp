// The XY-plot set: data-file bytes from the layout, ".set" files, round trips, side files,
// refusals and damaged files.

#include "PlotSetTestSupport.h"

#include "support/FileSizeLimit.h"

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/ScatterPlotSet.h"
#include "Core/Sets/XYPlotSet.h"

#include "Core/Buffer/Buffer.h"
#include "Core/DataObjects/BufferStructureInformation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

namespace
{
using namespace PlotSetTests;
using DataObjects::XYPlot;
using DataObjects::XYPlotList;
using SetApi::XYPlotSet;

// Joins a temporary folder and the name, and makes neither the set's folder nor its ".set" file.
// Tests that lay out a data file by hand therefore call mkpath on the result before they write.
QString freshSet(const char* name = "S")
{
    return TestSupport::makeTempFolder() + QLatin1Char('/') + QLatin1String(name);
}

// Writes the lists through the real writer and closes the set, which completes the data file with
// its tables. The version 1 create takes no title, so "Titel" goes into version 2 sets only. The
// returned object refuses further appends but can still be read.
std::unique_ptr<XYPlotSet> writeSet(const QString& path, const std::vector<XYPlotList>& lists, bool version1 = false)
{
    auto set = version1 ? XYPlotSet::CreateV1ForTests(path) : XYPlotSet::Create(path, QStringLiteral("Titel"));
    for (const XYPlotList& list : lists)
        set->AppendXYPlotList(list);
    set->Close();
    return set;
}

//! Every list loads with the written plots (ids "AUTO_ID_k") and global attributes plus the
//! load attributes.
void expectLoadsAs(const XYPlotSet& set, const std::vector<XYPlotList>& lists, const std::string& what)
{
    // An ASSERT in a helper returns from the helper alone, and the calling test goes on. The size
    // is checked first because the loop below uses the positions of `lists` on the loaded set.
    ASSERT_EQ(set.getSize(), lists.size()) << what;
    for (unsigned int i = 0; i < lists.size(); ++i)
    {
        const XYPlotList loaded = set.LoadXYPlotList(i);
        const std::string item = what + " list " + std::to_string(i);
        ASSERT_EQ(loaded.getSize(), lists[i].getSize()) << item;
        for (unsigned int k = 0; k < loaded.getSize(); ++k)
        {
            // The data file has no field for a plot's id, so a load numbers the plots by position:
            // the third plot of a list is "AUTO_ID_2", whatever id it was written with.
            EXPECT_EQ(loaded.getPlot(k).getId(), QStringLiteral("AUTO_ID_%1").arg(k)) << item;
            expectSamePlot(loaded.getPlot(k), lists[i].getPlot(k), item + " plot " + std::to_string(k));
        }
        // The three entries that a load adds are checked and then erased from this local map. What
        // remains must equal the written attributes exactly, so a further entry added by the load,
        // or one lost on the way, fails the last comparison.
        auto global = attributeMap(loaded.getGlobalAttributes());
        EXPECT_EQ(global["LoadSet"].toUnicode(), set.GetPath()) << item;
        // The stored index counts from 1: list 0 carries "1".
        EXPECT_EQ(global["LoadSetIndex"].toUnicode(), QString::number(i + 1)) << item;
        EXPECT_EQ(global["LoadSetType"].toUnicode(), SetApi::SET_TYPE_ID_XY_PLOT) << item;
        global.erase("LoadSet");
        global.erase("LoadSetIndex");
        global.erase("LoadSetType");
        EXPECT_TRUE(global == attributeMap(lists[i].getGlobalAttributes())) << item;
    }
}

TEST(XYPlotSetFile, EmptyClosedSetIsTwentyFourBytes)
{
    const QString path = freshSet();
    XYPlotSet::Create(path, QString())->Close();
    // Four 32-bit fields and the 64-bit table offset make 4 * 4 + 8 = 24 bytes. Without lists the
    // tables are empty, so the offset points right behind the header, which is also the end of the
    // file.
    const QByteArray expected = Bytes().u32(2).u32(0).u32(0).u32(0).u64(24);
    EXPECT_EQ(readFile(path + "/data.xyplot"), expected);

    const auto set = XYPlotSet::Open(path);
    EXPECT_EQ(set->getSize(), 0u);
    EXPECT_TRUE(set->isEmpty());
    // Start values other than zero show that GetInfo writes to all three arguments for an empty
    // set too, instead of leaving them as they were.
    unsigned int count = 7, first = 7, last = 7;
    set->GetInfo(count, first, last);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
}

// The expected bytes are put together by hand, not by the writer. A layout change made in writer
// and reader alike would pass the round trips but fails here.
TEST(XYPlotSetFile, SmallSetsMatchTheLayoutByteForByte)
{
    // Two lists: (one plot of two points titled "ab", one plot without points) and
    // (one plot of one point titled "µ").
    std::vector<XYPlotList> lists(2);
    XYPlot a(QStringLiteral("a"), {{1.5, -2.0, true, 0.25}, {3.0, 4.0, false, 0.0}}, identity(), identity());
    a.setTitle(QStringLiteral("ab"));
    XYPlot b(QStringLiteral("b"), std::vector<DataObjects::XYPlotPoint>{}, identity(), identity());
    b.setTitle(QStringLiteral("x"));
    XYPlot c(QStringLiteral("c"), {{-1.0, 0.5, true, 0.0}}, identity(), identity());
    c.setTitle(QStringLiteral("µ"));
    lists[0] = XYPlotList(std::vector<XYPlot>{a, b});
    lists[1] = XYPlotList(std::vector<XYPlot>{c});

    // A plot is its point count, 32 bytes per point (two doubles, the flag with seven bytes of
    // padding, a third double), the byte count of the title and the title itself. This one takes 4
    // + 2 * 32 + 4 + 2 = 74 bytes.
    const Bytes plotA = Bytes().u32(2).xyPoint(1.5, -2.0, true, 0.25).xyPoint(3.0, 4.0, false, 0.0).u32(2).text("ab");
    // A plot without points still has its count and its title: 4 + 4 + 1 = 9 bytes.
    const Bytes plotB = Bytes().u32(0).u32(1).text("x");
    // The title length counts UTF-8 bytes, not characters: the single character "µ" takes two
    // bytes, so the length is 2 and the plot has 4 + 32 + 4 + 2 = 42 bytes.
    const Bytes plotC = Bytes().u32(1).xyPoint(-1.0, 0.5, true, 0.0).u32(2).text("\xC2\xB5");
    // Offsets count from the start of the file. The second list begins at 24 + 74 + 9 = 107, and
    // the tables follow the last plot at 107 + 42 = 149.
    const std::uint64_t second = 24 + plotA.size() + plotB.size();
    const std::uint64_t table = second + plotC.size();

    struct Case
    {
        const char* name;
        bool version1;
        std::vector<XYPlotList> lists;
        QByteArray expected;
    };
    // Version 2 leaves the third header field 0 and writes the plot counts (2, 1) behind the list
    // offsets (24, 107). Version 1 has one plot count in the header and no count table, so its
    // lists must agree in size: lists[0] is written twice, and the table starts at 24 + 2 * 83 =
    // 190.
    const Case cases[] = {
        {"version 2", false, lists,
         Bytes()
             .u32(2)
             .u32(2)
             .u32(0)
             .u32(0)
             .u64(table)
             .text(plotA)
             .text(plotB)
             .text(plotC)
             .u64(24)
             .u64(second)
             .u32(2)
             .u32(1)},
        {"version 1",
         true,
         {lists[0], lists[0]},
         Bytes()
             .u32(1)
             .u32(2)
             .u32(2)
             .u32(0)
             .u64(24 + 2 * (second - 24))
             .text(plotA)
             .text(plotB)
             .text(plotA)
             .text(plotB)
             .u64(24)
             .u64(second)},
    };
    for (const Case& c : cases)
    {
        const QString path = freshSet();
        writeSet(path, c.lists, c.version1);
        // Comparing hex text keeps a mismatch readable in the test output. The whole file is
        // compared, so surplus bytes at the end fail as well.
        EXPECT_EQ(readFile(path + "/data.xyplot").toHex().toStdString(), c.expected.toHex().toStdString()) << c.name;
        const auto set = XYPlotSet::Open(path);
        expectLoadsAs(*set, c.lists, c.name);
    }
}

TEST(XYPlotSetFile, PaddingIsWrittenAsZerosWhateverWasRead)
{
    // A file whose point padding holds other bytes: the loaded plot stored again writes zeros.
    const QString source = freshSet("Source");
    QDir().mkpath(source);
    // The seven 0xAB bytes lie between the flag and the third double. The record has 4 + 32 + 4 +
    // 1 = 41 bytes, which puts the tables at 24 + 41 = 65. The fourth header field of the source
    // is filled with ones too; the load must accept it, and the copy must hold 0 there.
    const Bytes record = Bytes().u32(1).f64(1.0).f64(2.0).u8(1).text(QByteArray(7, '\xAB')).f64(0.5).u32(1).text("t");
    writeFile(source + "/data.xyplot",
              Bytes().u32(2).u32(1).u32(0).u32(0xFFFFFFFF).u64(24 + record.size()).text(record).u64(24).u32(1));
    // The list is held by value and outlives the temporary set, so the copy below is written with
    // the source set already gone.
    const XYPlotList loaded = XYPlotSet::Open(source)->LoadXYPlotList(0);

    const QString copy = freshSet("Copy");
    writeSet(copy, {loaded});
    const QByteArray expected = Bytes()
                                    .u32(2)
                                    .u32(1)
                                    .u32(0)
                                    .u32(0)
                                    .u64(24 + record.size())
                                    .u32(1)
                                    .xyPoint(1.0, 2.0, true, 0.5)
                                    .u32(1)
                                    .text("t")
                                    .u64(24)
                                    .u32(1);
    EXPECT_EQ(readFile(copy + "/data.xyplot").toHex().toStdString(), expected.toHex().toStdString());
}

TEST(XYPlotSetFile, ParameterFileHoldsTheDefaultsThenTheIdentifier)
{
    // The value 32768 that plot sets write as "SetType" is also the trash can's bit; both
    // are pinned here so that neither is "mended" alone.
    static_assert(static_cast<int>(SetApi::I_Set::SET_TYPE_TRASHCAN) == 32768);

    const QString path = freshSet();
    XYPlotSet::Create(path, QStringLiteral("Mein Titel"))->Close();
    QFile file(path + ".set");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<std::pair<QString, QString>> values;
    // Matches lines of the form "Name = value;" and lets others pass without a failure; a
    // parameter written in another form shows up in the size check below. Quotes stay in the
    // captured value, which is why the expected texts carry them.
    const QRegularExpression line(QStringLiteral("^(\\w+) = (.*);$"));
    for (const QString& text : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
    {
        const auto match = line.match(text);
        if (match.hasMatch())
            values.emplace_back(match.captured(1), match.captured(2));
    }
    const std::vector<QString> names{"SetType",  "SetGroups",       "SetTime",         "SetComments",
                                     "SetStart", "SetInc",          "SetEnd",          "SetSourceSet",
                                     "SetTitle", "SetViewCallback", "SetLoadCallback", "SetIdentifier"};
    // This has to stop the test on a mismatch, because the checks below read the fixed positions
    // 0, 2, 8 and 11 without looking at the size again.
    ASSERT_EQ(values.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(values[i].first, names[i]) << i;
    EXPECT_EQ(values[0].second, QStringLiteral("32768"));
    // The time differs from run to run, so its form is checked: an opening quote, the date, "T"
    // and the time down to the second. The pattern has no end anchor, so more text may follow.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d"))
                    .match(values[2].second)
                    .hasMatch())
        << values[2].second.toStdString();
    EXPECT_EQ(values[8].second, QStringLiteral("\"Mein Titel\""));
    EXPECT_EQ(values[11].second, QStringLiteral("\"SET_TYPE_ID_XY_PLOT\""));

    const auto set = XYPlotSet::Open(path);
    EXPECT_EQ(set->GetTitle(), QStringLiteral("Mein Titel"));
    EXPECT_EQ(static_cast<int>(set->GetSetType()), 32768);
}

TEST(XYPlotSetRoundTrip, ListsComeBackAsWritten)
{
    // A list without plots has no record in the data file, yet its global attributes must come
    // back. It is the last list of the missing-position case below.
    XYPlotList noPlots;
    DataObjects::AttributesContainer global;
    global.setValue<QString>("Leer", QStringLiteral("ohne Kurven"));
    noPlots.setGlobalAttributes(global);
    XYPlotList plain(std::vector<XYPlot>{XYPlot(QStringLiteral("p"), {{1, 2}}, identity(), identity())});

    struct Case
    {
        const char* name;
        bool version1;
        std::vector<XYPlotList> lists;
    };
    // Version 1 fixes the number of plots per list, not the number of points: its three lists have
    // two plots each, with 2 and 3, 4 and 0, and 1 and 1 points. In the missing-position case the
    // lists have 2, 1 and 0 plots, so position 1 exists in the first list alone and position 0 is
    // missing from the third.
    const Case cases[] = {
        {"lists of different sizes",
         false,
         {makeList({3, 0, 5}, 1.0), makeList({2}, 2.0), makeList({1, 1, 1, 4}, 3.0)}},
        {"a position missing from later lists", false, {makeList({2, 2}, 1.0), makeList({4}, 5.0), noPlots}},
        {"non-ASCII titles", false, {makeList({1, 2}, 1.0, QStringLiteral("Größe µm ∆t 日本"))}},
        {"version 1", true, {makeList({2, 3}, 1.0), makeList({4, 0}, 2.0), makeList({1, 1}, 3.0)}},
        {"plain plots, no attributes or units", false, {plain, plain}},
    };
    for (const Case& c : cases)
    {
        const QString path = freshSet();
        writeSet(path, c.lists, c.version1);
        const auto set = XYPlotSet::Open(path);
        expectLoadsAs(*set, c.lists, c.name);
        // The same list again gives the same automatic ids.
        if (!c.lists.empty() && c.lists[0].getSize() > 0)
        {
            // expectLoadsAs has loaded list 0 from this object before, so a numbering that ran on
            // from one load to the next would give a higher id here.
            EXPECT_EQ(set->LoadXYPlotList(0).getPlot(0).getId(), QStringLiteral("AUTO_ID_0")) << c.name;
        }
    }
}

// Side files are kept per plot position, and a units file marks its elements with the index of the
// list. With 2, 1 and 2 plots, "units1.units" holds Index 0 and 2 but not 1. List 2 must find its
// element by that index: taken by order, the file has no third element.
TEST(XYPlotSetRoundTrip, MissingPositionLeavesEmptyAttributeImageAndUnitsElement)
{
    const QString path = freshSet();
    writeSet(path, {makeList({1, 1}, 1.0), makeList({1}, 2.0), makeList({1, 1}, 3.0)});
    const auto set = XYPlotSet::Open(path);
    const DataObjects::GlobalAndFrameAttributes middle = set->GetAttributes(1);
    // The middle list answers with its own plot count of 1, although its neighbours have
    // attributes at position 1 as well.
    EXPECT_EQ(middle.frameAttributes.size(), 1u);
    // Position 1 of list 1 has no units element: a reader asked for it says so.
    const QString units = readFile(path + "/units1.units");
    EXPECT_TRUE(units.contains(QStringLiteral("Index=\"0\"")));
    EXPECT_FALSE(units.contains(QStringLiteral("Index=\"1\"")));
    EXPECT_TRUE(units.contains(QStringLiteral("Index=\"2\"")));
    EXPECT_EQ(set->LoadXYPlotList(2).getSize(), 2u);
}

TEST(XYPlotSetRoundTrip, TitleEndsAtTheFirstZeroByte)
{
    const QString path = freshSet();
    QDir().mkpath(path);
    // The length 7 is passed by hand because an array made from the bare literal would end at the
    // zero byte. The stored title length is 7 too, so the reader has to accept all seven bytes
    // even though the title it gives out has three characters.
    const Bytes record = Bytes().u32(1).xyPoint(1, 2, true, 0).u32(7).text(QByteArray("abc\0xyz", 7));
    writeFile(path + "/data.xyplot",
              Bytes().u32(2).u32(1).u32(0).u32(0).u64(24 + record.size()).text(record).u64(24).u32(1));
    // There is no ".set" file beside this folder: the data file alone is enough for Open.
    const auto set = XYPlotSet::Open(path);
    const XYPlotList list = set->LoadXYPlotList(0);
    ASSERT_EQ(list.getSize(), 1u);
    EXPECT_EQ(list.getPlot(0).getTitle(), QStringLiteral("abc"));
    // Without side files: identity scales, no attributes, empty global attributes apart
    // from nothing at all (there is no global stream to read).
    expectSameScale(list.getPlot(0).getScaleX(), identity(), "x");
    expectSameScale(list.getPlot(0).getScaleY(), identity(), "y");
    EXPECT_TRUE(list.getPlot(0).getAttributes().isEmpty());
    // The load attributes "LoadSet", "LoadSetIndex" and "LoadSetType" are absent as well in this
    // case, so code that uses a loaded list cannot count on them.
    EXPECT_TRUE(list.getGlobalAttributes().isEmpty());
}

TEST(XYPlotSetRoundTrip, AllPlotsOfALargeListLoad)
{
    const QString path = freshSet();
    std::vector<unsigned int> sizes(501, 1);
    std::vector<XYPlot> plots;
    for (unsigned int k = 0; k < 501; ++k)
        plots.emplace_back(QStringLiteral("p%1").arg(k), std::vector<DataObjects::XYPlotPoint>{{double(k), 1.0}},
                           identity(), identity());
    writeSet(path, {XYPlotList(std::move(plots))});
    const XYPlotList list = XYPlotSet::Open(path)->LoadXYPlotList(0);
    ASSERT_EQ(list.getSize(), 501u);
    // The x value of a plot's point is the plot's own index, so 500 in the last plot shows that no
    // record was dropped, repeated or shifted on the way.
    EXPECT_EQ(list.getPlot(500).getPoint(0).x, 500.0);
    EXPECT_EQ(list.getPlot(500).getId(), QStringLiteral("AUTO_ID_500"));
}

TEST(XYPlotSetRoundTrip, InMemorySetsKeepTheirLists)
{
    const std::vector<XYPlotList> lists{makeList({2}, 1.0), makeList({1, 3}, 2.0)};
    const auto fromLists = XYPlotSet::Create(lists);
    // A set made from lists is given no path or title, and both read as the fixed text "XYPlot".
    EXPECT_EQ(fromLists->GetPath(), QStringLiteral("XYPlot"));
    EXPECT_EQ(fromLists->GetTitle(), QStringLiteral("XYPlot"));
    EXPECT_EQ(fromLists->getSize(), 2u);
    expectSamePlot(fromLists->LoadXYPlotList(1).getPlot(1), lists[1].getPlot(1), "memory");
    // Lists in memory are handed out with the ids they came with, unlike loads from disk, which
    // number the plots anew.
    EXPECT_EQ(fromLists->LoadXYPlotList(1).getPlot(1).getId(), lists[1].getPlot(1).getId());
    EXPECT_EQ(fromLists->GetAttributes(1).frameAttributes.size(), 2u);
    // Index 5 is beyond the two lists. GetAttributes of a set in memory answers with empty
    // attributes here, whereas LoadXYPlotList raises "Invalid index" for an index past the end.
    EXPECT_TRUE(fromLists->GetAttributes(5).globalAttributes.isEmpty());

    const QString path = freshSet();
    const auto named = XYPlotSet::CreateInMemory(path, QStringLiteral("T"));
    named->AppendXYPlotList(lists[0]);
    named->Close();
    // Close does not end the use of a set in memory: it stays open with its list. The path it was
    // given is a name only, and nothing appears on disk there.
    EXPECT_TRUE(named->IsOpen());
    EXPECT_EQ(named->getSize(), 1u);
    EXPECT_FALSE(QFileInfo::exists(path + ".set"));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(XYPlotSetSideFiles, MissingFilesAreToleratedDamagedOnesRaise)
{
    // Both lists have two plots, so the side files of positions 0 and 1 each matter to list 1, the
    // list that is loaded below.
    const std::vector<XYPlotList> lists{makeList({2, 1}, 1.0), makeList({1, 1}, 2.0)};
    struct Case
    {
        const char* name;
        const char* file;
        bool remove;         // else overwrite with bytes no reader accepts
        const char* message; // empty: loads; else a text the reader's message holds
    };
    const Case cases[] = {
        {"attributes of position 0 missing", "attributes0.attr", true, ""},
        {"scales of position 1 missing", "scales1.scales", true, ""},
        {"units of position 0 missing", "units0.units", true, ""},
        {"global attributes missing", "attributes.attr", true, ""},
        {"attributes of position 0 damaged", "attributes0.attr", false, "attributes0.attr"},
        {"scales of position 1 damaged", "scales1.scales", false, "Reading scales from XML-content failed"},
        {"global attributes damaged", "attributes.attr", false, "attributes.attr"},
    };
    for (const Case& c : cases)
    {
        const QString path = freshSet();
        writeSet(path, lists);
        const QString file = path + "/" + c.file;
        // The damaged content contains zero bytes, so its length of 14 is passed by hand;
        // otherwise the array would end at the first of them.
        if (c.remove)
            ASSERT_TRUE(QFile::remove(file)) << c.name;
        else
            writeFile(file, QByteArray("\x01\x00\x00\x00<no stream", 14));
        // The set is opened after the file was removed or overwritten. An object that had already
        // loaded a list could answer from the scales and units it keeps in memory and would miss
        // the change.
        const auto set = XYPlotSet::Open(path);
        const QString message = messageOf<RTE::Exception>([&] { set->LoadXYPlotList(1); });
        if (*c.message == 0)
        {
            // messageOf gives this text when the call returns normally, so the comparison demands
            // a load without an exception.
            EXPECT_EQ(message, QStringLiteral("<no exception>")) << c.name;
            const XYPlotList loaded = set->LoadXYPlotList(1);
            ASSERT_EQ(loaded.getSize(), 2u) << c.name;
            const QString name = QString::fromLatin1(c.file);
            // What a load falls back to depends on the file that is gone: empty attributes,
            // identity scales, an empty base unit or empty global attributes. Each block looks at
            // the plot position named in its file.
            if (name == "attributes0.attr")
            {
                EXPECT_TRUE(loaded.getPlot(0).getAttributes().isEmpty()) << c.name;
            }
            if (name == "scales1.scales")
            {
                expectSameScale(loaded.getPlot(1).getScaleX(), identity(), c.name);
                expectSameScale(loaded.getPlot(1).getScaleY(), identity(), c.name);
                // Plot 0 takes its scales from "scales0.scales", which is still there: a missing
                // file affects its own position and leaves the other plot of the list as written.
                expectSameScale(loaded.getPlot(0).getScaleX(), lists[1].getPlot(0).getScaleX(), c.name);
            }
            if (name == "units0.units")
            {
                EXPECT_TRUE(loaded.getPlot(0).getUnits().GetBaseUnit().id.isEmpty()) << c.name;
            }
            if (name == "attributes.attr")
            {
                EXPECT_TRUE(loaded.getGlobalAttributes().isEmpty()) << c.name;
                // GetAttributes is stricter than a load: it raises for the missing global stream
                // that LoadXYPlotList has just passed over.
                EXPECT_NE(messageOf<RTE::Exception>([&] { set->GetAttributes(1); }), "<no exception>") << c.name;
            }
        }
        else
        {
            // A text that begins with '<', such as "<no exception>", is a marker from messageOf
            // and must not count as the reader's message.
            EXPECT_TRUE(message.contains(QString::fromLatin1(c.message)) && !message.startsWith('<'))
                << c.name << ": " << message.toStdString();
        }
    }
}

TEST(XYPlotSetSideFiles, ParsedSideFilesAreKeptPerPosition)
{
    const std::vector<XYPlotList> lists{makeList({1, 1}, 1.0), makeList({1, 1}, 2.0)};
    const QString path = freshSet();
    writeSet(path, lists);
    const auto set = XYPlotSet::Open(path);
    // List 0 has two plots, so this one load parses the scales and units files of both positions.
    // The entries for list 1 must be kept from the same pass, because two of the files are gone
    // when list 1 is loaded.
    set->LoadXYPlotList(0);
    // The set parses each scale and units file once; later loads do not go back to them.
    for (const char* file : {"scales0.scales", "units1.units"})
        ASSERT_TRUE(QFile::remove(path + "/" + file)) << file;
    const XYPlotList second = set->LoadXYPlotList(1);
    expectSamePlot(second.getPlot(0), lists[1].getPlot(0), "plot 0");
    expectSamePlot(second.getPlot(1), lists[1].getPlot(1), "plot 1");
}

TEST(XYPlotSetWriting, CreateUsesThePreparedPath)
{
    const QString folder = TestSupport::makeTempFolder();
    // A path may carry the ".set" ending. It is cut off for the data folder and for GetPath, and
    // Open accepts the same spelling as Create.
    writeSet(folder + "/S.set", {makeList({2}, 1.0)});
    EXPECT_TRUE(QFileInfo::exists(folder + "/S/data.xyplot"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/S.set"));
    const auto set = XYPlotSet::Open(folder + "/S.set");
    EXPECT_EQ(set->GetPath(), folder + "/S");
    expectLoadsAs(*set, {makeList({2}, 1.0)}, "prepared path");
}

TEST(XYPlotSetWriting, ReadsWhileWritingAndAppendsAfterCloseAreRefused)
{
    const QString path = freshSet();
    const auto set = XYPlotSet::Create(path, QString());
    set->AppendXYPlotList(makeList({2}, 1.0));
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set->LoadXYPlotList(0); }),
              QStringLiteral("Can't read XYPlotSet while it is being written"));
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set->GetAttributes(0); }),
              QStringLiteral("Can't read XYPlotSet while it is being written"));
    // The refused reads left the writer intact: later appends and the tables arrive.
    set->AppendXYPlotList(makeList({1, 1}, 2.0));
    set->Close();
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { set->AppendXYPlotList(makeList({1}, 3.0)); }),
              QStringLiteral("Can't write xyplots in read-only mode"));
    // Close turns the writing object into a readable one. It is compared with a freshly opened
    // set, so that what it serves is known to match what is on disk.
    expectLoadsAs(*set, {makeList({2}, 1.0), makeList({1, 1}, 2.0)}, "same object after Close");
    expectLoadsAs(*XYPlotSet::Open(path), {makeList({2}, 1.0), makeList({1, 1}, 2.0)}, "reopened");
}

// A plot of 40 points takes 4 + 40 * 32 + 4 = 1288 bytes before its title. A limit of 20 is below
// the 24-byte header, 600 and 1100 end inside the first plot, and 2000 is less than the two lists
// together, which need at least 2 * 1392 = 2784 bytes.
TEST(XYPlotSetWriting, AFullDiskNeverGoesUnnoticed)
{
    // Limits that cut the data file, an attribute stream or a scale file short.
    for (const rlim_t limit : {rlim_t(20), rlim_t(600), rlim_t(1100), rlim_t(2000)})
    {
        const QString path = freshSet();
        const auto set = XYPlotSet::Create(path, QString());
        QString message;
        {
            // The limit belongs to this block, so that it is gone before the result is checked and
            // the set is closed once more.
            const TestSupport::FileSizeLimit limited(limit);
            ASSERT_TRUE(limited.active());
            // Written data may wait in a buffer, so a failure can surface at either append or not
            // before Close. The test demands that one of the three calls throws and leaves open
            // which.
            message = messageOf<RTE::Exception>([&] {
                set->AppendXYPlotList(makeList({40, 3}, 1.0));
                set->AppendXYPlotList(makeList({40, 3}, 2.0));
                set->Close();
            });
        }
        EXPECT_NE(message, QStringLiteral("<no exception>")) << limit;
        // If an append threw, the Close above was not reached and this is the first one; otherwise
        // it is the second. It must not throw in either case, since an exception here would fail
        // the test.
        set->Close();
    }
}

TEST(XYPlotSetWriting, CloseReportsTheFileItCouldNotFinish)
{
    const QString path = freshSet();
    const auto set = XYPlotSet::Create(path, QString());
    // The append is made before the limit is set, so the error can come from Close alone. With the
    // 24 bytes of the header on disk the limit becomes 24 + 36 = 60. The plot needs 4 + 32 + 4
    // bytes and its title, so the file is cut behind the point, before the title's length.
    set->AppendXYPlotList(makeList({1}, 1.0));
    QString message;
    {
        // Room for the header, which the create has written, and a part of the list: the data
        // file holds the rest and its tables only once they are flushed at Close.
        const TestSupport::FileSizeLimit limited(QFileInfo(path + "/data.xyplot").size() + 36);
        message = messageOf<RTE::VerificationFailed>([&] { set->Close(); });
    }
    EXPECT_EQ(message, QStringLiteral("Can't write file ") + path + "/data.xyplot");
}

TEST(XYPlotSetErrors, EveryRefusalHasItsText)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString written = folder + "/written";
    // One list, so index 1 is the first one past the end. The cases below leave this set as it is,
    // because the append to it is refused.
    writeSet(written, {makeList({1}, 1.0)});
    const QString v1 = folder + "/v1";
    const QString onlySetFile = folder + "/onlyset";
    XYPlotSet::Create(onlySetFile, QString())->Close();
    // The ".set" file is now the only trace of the set. Open then reports version 0, whereas a
    // path with neither file gives an exception without text.
    QFile::remove(onlySetFile + "/data.xyplot");
    // A set made first, with a folder where its data file goes: a create into a user's plain
    // folder that holds entries is refused before it tries the data file.
    const QString blockedData = folder + "/blocked";
    XYPlotSet::Create(blockedData, QString())->Close();
    QFile::remove(blockedData + "/data.xyplot");
    QDir().mkpath(blockedData + "/data.xyplot");
    const QString blockedSetFile = folder + "/blockedset";
    // A folder at the name of the parameter file keeps that file from being opened for writing.
    QDir().mkpath(blockedSetFile + ".set");
    const QString noUnitEntry = folder + "/nounit";
    writeSet(noUnitEntry, {makeList({1}, 1.0), makeList({1}, 2.0)});
    {
        // A units file without the element of list 1.
        auto writer = XYPlotSet::Create(folder + "/tmp", QString());
        writer->AppendXYPlotList(makeList({1}, 1.0));
        writer->Close();
        // QFile::copy does not overwrite, so the units file for two lists has to go first. The one
        // put in its place knows list 0 alone. A units file that is missing altogether is
        // tolerated, but one without the element for the requested list raises.
        QFile::remove(noUnitEntry + "/units0.units");
        QFile::copy(folder + "/tmp/units0.units", noUnitEntry + "/units0.units");
    }

    struct Case
    {
        const char* name;
        std::function<void()> call;
        // Empty means an exception without text. A call that does not throw yields "<no
        // exception>" and so fails the comparison as well.
        QString message;
    };
    const std::vector<Case> cases{
        {"Open empty path", [] { XYPlotSet::Open(QString()); }, QString()},
        {"Create empty path", [] { XYPlotSet::Create(QString(), QString()); }, QString()},
        {"CreateInMemory empty path", [] { XYPlotSet::CreateInMemory(QString(), QString()); }, QString()},
        {"CreateV1ForTests empty path", [] { XYPlotSet::CreateV1ForTests(QString()); }, QString()},
        {"nothing to read", [&] { XYPlotSet::Open(folder + "/none"); }, QString()},
        {"only the .set file", [&] { XYPlotSet::Open(onlySetFile); }, "Can't read XYPlotSet of version 0"},
        {"read-only append", [&] { XYPlotSet::Open(written)->AppendXYPlotList(makeList({1}, 1.0)); },
         "Can't write xyplots in read-only mode"},
        {"version 1 size change",
         [&] {
             // The first list fixes the plot count of a version 1 set at 2, since the header has
             // room for one count; the following list with a single plot is refused.
             auto set = XYPlotSet::CreateV1ForTests(v1);
             set->AppendXYPlotList(makeList({1, 1}, 1.0));
             set->AppendXYPlotList(makeList({1}, 1.0));
         },
         "Size of XYPlotList may not change"},
        {"memory index", [] { XYPlotSet::Create(std::vector<XYPlotList>{XYPlotList()})->LoadXYPlotList(1); },
         "Invalid index"},
        {"disk index", [&] { XYPlotSet::Open(written)->LoadXYPlotList(1); }, "Invalid set index"},
        {"data file cannot be created", [&] { XYPlotSet::Create(blockedData, QString()); },
         "Can't open file '" + blockedData + "/data.xyplot' for writing"},
        {"set file cannot be written", [&] { XYPlotSet::Create(blockedSetFile, QString()); },
         "Can't write set file " + blockedSetFile + ".set"},
        {"units element missing", [&] { XYPlotSet::Open(noUnitEntry)->LoadXYPlotList(1); },
         "No preferred units defined for index 1"},
    };
    // This loop catches by the base class RTE::Exception and compares texts, so it does not tell
    // the kinds of exception apart; the check after it does so for one refusal.
    for (const Case& c : cases)
        EXPECT_EQ(messageOf<RTE::Exception>(c.call), c.message) << c.name;

    // Errors keep their kind: these are verification failures.
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { XYPlotSet::Open(written)->LoadXYPlotList(3); }),
              QStringLiteral("Invalid set index"));
}

TEST(XYPlotSetHostile, DamagedDataFilesAreRefused)
{
    // The sound record has 4 + 2 * 32 + 4 + 1 = 73 bytes, so the tables start at 97, and with one
    // offset and one count the sound file ends at 109.
    const Bytes record = Bytes().u32(2).xyPoint(1, 2, true, 0).xyPoint(3, 4, true, 0).u32(1).text("t");
    const std::uint64_t table = 24 + record.size();
    // Joins header, body and tables without checking that they fit together, so a case can spoil
    // one value and keep the rest as in a readable file.
    const auto file = [&](std::uint32_t version, std::uint32_t lists, std::uint32_t perList, std::uint64_t offset,
                          const QByteArray& body, const QByteArray& tables) {
        return QByteArray(Bytes().u32(version).u32(lists).u32(perList).u32(0).u64(offset)) + body + tables;
    };
    const QByteArray tables = Bytes().u64(24).u32(1);

    struct Case
    {
        const char* name;
        QByteArray data;
        QString message;
    };
    // 0x40000000 offsets of 8 bytes make 2^33 bytes, and 0x20000000 plots of at least 8 bytes make
    // 2^32. Both are 0 in 32 bits, so the size checks need 64-bit arithmetic. The spoiled title
    // length sits behind the count and two points, at byte 4 + 64 = 68 of the record. The last
    // case keeps 30 bytes, which end inside the first point, as that would reach to 36.
    const std::vector<Case> cases{
        {"version 3", file(3, 1, 0, table, record, tables), "Can't read XYPlotSet of version 3"},
        {"short header", QByteArray(Bytes().u32(2).u32(0)), "Corrupt data."},
        {"list count beyond the file", file(2, 0x40000000, 0, table, record, tables), "Corrupt data."},
        {"table offset beyond the file", file(2, 1, 0, 1ULL << 62, record, tables), "Corrupt data."},
        {"list offset beyond the file", file(2, 1, 0, table, record, Bytes().u64(1ULL << 40).u32(1)), "Corrupt data."},
        {"plot count beyond the file", file(2, 1, 0, table, record, Bytes().u64(24).u32(0xFFFFFFFF)), "Corrupt data."},
        {"version 1 plots per list beyond the file", file(1, 1, 0x20000000, table, record, Bytes().u64(24)),
         "Corrupt data."},
        {"point count beyond the file",
         file(2, 1, 0, table, QByteArray(Bytes().u32(0x7FFFFFFF)) + QByteArray(record).mid(4), tables),
         "Corrupt data."},
        {"title length beyond the file",
         file(2, 1, 0, table, QByteArray(record).left(4 + 64) + QByteArray(Bytes().u32(0xFFFFFFF0)) + "t", tables),
         "Corrupt data."},
        {"record cut short", file(2, 1, 0, 24 + 30, QByteArray(record).left(30), tables), "Corrupt data."},
    };
    for (const Case& c : cases)
    {
        const QString path = freshSet();
        QDir().mkpath(path);
        writeFile(path + "/data.xyplot", c.data);
        // Open, the loads and GetAttributes share one call because a damaged value may be noticed
        // at any of them. The test fixes the text and the kind of the exception, not the place it
        // comes from.
        const QString message = messageOf<RTE::VerificationFailed>([&] {
            const auto set = XYPlotSet::Open(path);
            for (unsigned int i = 0; i < set->getSize(); ++i)
                set->LoadXYPlotList(i);
            set->GetAttributes(0);
        });
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST(XYPlotSetFactory, OpensAndCreatesByIdentifier)
{
    auto& factory = SetApi::C_SetFactory::Instance();
    const QString path = freshSet();
    {
        // The factory returns the general interface, which has to be cast before XY-plot lists can
        // be appended. The block ends the life of this writer before the set is opened again by
        // its path.
        const std::shared_ptr<SetApi::I_Set> created = factory.Create(path, SetApi::SET_TYPE_ID_XY_PLOT, false);
        auto* set = dynamic_cast<XYPlotSet*>(created.get());
        ASSERT_NE(set, nullptr);
        EXPECT_TRUE(XYPlotSet::IsXYPlotSet(*created));
        set->AppendXYPlotList(makeList({2, 1}, 1.0));
        created->Close();
    }
    const std::shared_ptr<SetApi::I_Set> opened = factory.Open(path, false);
    ASSERT_TRUE(opened->IsOpen());
    EXPECT_EQ(opened->GetTypeIdentifier(), SetApi::SET_TYPE_ID_XY_PLOT);
    EXPECT_EQ(static_cast<int>(opened->GetSetType()), 32768);
    EXPECT_EQ(opened->getSize(), 1u);
    // The general load returns the list under a common type, so a caller that works through I_Set
    // casts the result to reach the plots.
    const auto loaded = opened->load(0u);
    auto* list = dynamic_cast<XYPlotList*>(loaded.get());
    ASSERT_NE(list, nullptr);
    expectSamePlot(list->getPlot(1), makeList({2, 1}, 1.0).getPlot(1), "via factory");

    // The inherited defaults of the set interface.
    const DataObjects::BufferStructureInformation info = opened->GetBufferStructureInformation(9);
    // Index 9 is past the single list, yet the call gives an empty description instead of an
    // exception.
    EXPECT_EQ(info.frameCount, 0u);
    EXPECT_EQ(info.width, 0u);
    EXPECT_TRUE(info.scalarNames.empty());
    // A plot list is not a buffer: LoadBuffer throws for index 0 although load has just succeeded
    // for it.
    EXPECT_THROW(opened->LoadBuffer(0), RTE::NotImplemented);
    EXPECT_FALSE(opened->WriteSetFile());
    EXPECT_FALSE(opened->hasTraces());
    EXPECT_TRUE(opened->GetSourceSet().isEmpty());

    // A data file that cannot be created gives the factory's closed null set.
    const QString blocked = freshSet();
    QDir().mkpath(blocked + "/data.xyplot");
    // Through the factory a failed create does not throw, as XYPlotSet::Create does in
    // EveryRefusalHasItsText. Callers have to look at IsOpen before they use the result.
    EXPECT_FALSE(factory.Create(blocked, SetApi::SET_TYPE_ID_XY_PLOT, false)->IsOpen());
    EXPECT_FALSE(XYPlotSet::IsXYPlotSet(*factory.Create(blocked, SetApi::SET_TYPE_ID_XY_PLOT, false)));
}

TEST(XYPlotSetTitle, TitleFallsBackToTheFolderName)
{
    // The set is written with an empty title, and the last part of its path, "Ordner", is what
    // GetTitle gives after reopening.
    const QString path = freshSet("Ordner");
    XYPlotSet::Create(path, QString())->Close();
    EXPECT_EQ(XYPlotSet::Open(path)->GetTitle(), QStringLiteral("Ordner"));
}
} // namespace

// The shift by 32 relies on an unsigned long of 64 bits. Both plot set types are checked, since a
// narrowing of the index in either would load the wrong entry without a sign of it.
TEST(PlotSetIndices, AnIndexBeyondThirtyTwoBitsIsRefusedInsteadOfWrapping)
{
    // 2^32 would wrap to index 0, which both sets hold.
    const unsigned long beyond = 1ul << 32;
    const QString xyPath = freshSet();
    writeSet(xyPath, {makeList({1}, 1.0)});
    const auto xy = XYPlotSet::Open(xyPath);
    // Loading index 0 first shows that the entry a wrapped index would reach is there, so the
    // exception that follows can be put down to the range check and not to an empty set.
    ASSERT_TRUE(xy->load(0ul));
    EXPECT_THROW(xy->load(beyond), RTE::OutOfRangeError);

    const QString scatterPath = freshSet();
    {
        const auto set = SetApi::ScatterPlotSet::Create(scatterPath, QStringLiteral("T"), false);
        // The point has one coordinate, matched by one scale and one name. The set is closed at
        // the end of the block, before it is opened for reading.
        set->AppendScatterPlot(DataObjects::ScatterPlot({DataObjects::ScatterPlotPoint{{{1.0, true}}}},
                                                        {Hn::LinearScale()}, {QStringLiteral("x")}));
        set->Close();
    }
    const auto scatter = SetApi::ScatterPlotSet::Open(scatterPath);
    ASSERT_TRUE(scatter->load(0ul));
    EXPECT_THROW(scatter->load(beyond), RTE::OutOfRangeError);
}
