// The sub-set list file of multi sets ("RecLoopData.xml"): the text a model saves, round
// trips, the older archive form, the merge of scan values and the failures.

#include "Core/Sets/SubSetParameter.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{
using SetApi::ScanValueInfo;
using SetApi::Private::SubSetParameter;
using TestSupport::thrownMessage;

// Reads without text mode, so line ends arrive as they are stored and a comparison is byte for
// byte. A file that cannot be opened gives an empty array, which then fails the comparison with
// the expected text.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Returns void because the ASSERT macros leave the function with a plain return. A failure ends
// this helper only, and the calling test goes on. The file is closed when the function returns, so
// a Load that follows finds all bytes.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncate matters where a test writes the same path twice: without it, the tail of a longer
    // first text could stay behind the second one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

//! The fields a sub set's own list keeps: name and value.
std::vector<std::pair<QString, QString>> namesAndValues(const std::vector<ScanValueInfo>& list)
{
    std::vector<std::pair<QString, QString>> result;
    for (const ScanValueInfo& info : list)
        result.emplace_back(info.name, info.value);
    return result;
}

//! The fields the global list keeps: name, label and unit.
std::vector<std::vector<QString>> namesLabelsUnits(const std::vector<ScanValueInfo>& list)
{
    std::vector<std::vector<QString>> result;
    for (const ScanValueInfo& info : list)
        result.push_back({info.name, info.label, info.unit});
    return result;
}

// The arguments follow the field order of ScanValueInfo: name, label, value, unit. The value
// stands before the unit, although the global list is compared as name, label, unit. The texts are
// read as UTF-8, which "°C" needs.
ScanValueInfo scanValue(const char* name, const char* label, const char* value, const char* unit)
{
    return {QString::fromUtf8(name), QString::fromUtf8(label), QString::fromUtf8(value), QString::fromUtf8(unit)};
}

// The whole text of an untouched model: empty lists are written as closed elements with their
// size, and counters that were not set do not appear. The failure test below also cuts this text
// short for one of its cases.
const QByteArray newModelText = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                                "<LoopData>\n"
                                "\t<Identifier>Cycle</Identifier>\n"
                                "\t<SetFiles size=\"0\" version=\"1\" />\n"
                                "\t<ScanValues />\n"
                                "\t<SubSets size=\"0\" version=\"1\" />\n"
                                "</LoopData>\n";

// Making a model only sets its path and defaults; the file appears with the first Save.
TEST(SubSetParameter, NewModelSavesTheEmptyListByteForByte)
{
    const QString folder = TestSupport::makeTempFolder();
    const SubSetParameter model(folder);
    EXPECT_EQ(model.GetFileName(), folder + "/RecLoopData.xml");
    EXPECT_EQ(SubSetParameter::FileName, QStringLiteral("RecLoopData.xml"));
    EXPECT_FALSE(model.Exists());
    EXPECT_EQ(model.getIdentifier(), QStringLiteral("Cycle"));
    // Tests that the optional is empty, not that the number is 0. A counter set to 0 would fail
    // here.
    EXPECT_FALSE(model.getSetsWithTracesCount());
    EXPECT_FALSE(model.getMaxSetSize());
    EXPECT_FALSE(model.getTotalElementCount());

    model.Save();
    EXPECT_TRUE(model.Exists());
    EXPECT_EQ(readFile(model.GetFileName()), newModelText);
    // Hidden files are listed too, so a leftover helper file with a leading dot would be found.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"RecLoopData.xml"})
        << "nothing is left beside the file";
}

//! Two sub sets with scan values (markup and non-ASCII characters included) and all three
//! counters, 0 among them.
SubSetParameter populatedModel(const QString& folder)
{
    SubSetParameter model(folder);
    // T is given before P on purpose: the sub set keeps this order, while the global list is
    // sorted to P, T.
    model.appendSubSetName("X=1",
                           {scanValue("T", "Temperature", "300.5", "K"), scanValue("P", "Pressure", "1", "bar")});
    // The name needs escaping and has a non-ASCII letter. Its T has another label and unit than
    // the T of "X=1"; the global list keeps those of the first, Temperature and K.
    model.appendSubSetName(QString::fromUtf8("Lauf <ä> & \"b\""), {scanValue("T", "Temperatur", "abc", "°C")});
    model.setNumberOfSetsWithTraces(0);
    model.setMaxSetSize(12);
    // 4294967295 is 2^32 - 1, the largest 32-bit unsigned value, so a step through a signed 32-bit
    // number would not bring it back.
    model.setTotalElementCount(4294967295u);
    return model;
}

TEST(SubSetParameter, PopulatedModelSavesItsTextAndLoadsBack)
{
    const QString folder = TestSupport::makeTempFolder();
    populatedModel(folder).Save();
    // The second name is escaped in two ways. As item text, the angle brackets and the ampersand
    // are replaced and the quotes stay. As an attribute, the quotes are replaced and the closing
    // bracket stays. Both read back as the same name, but the comparison is for bytes, so a change
    // of the XML writer that alters either form fails here.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                                "<LoopData>\n"
                                "\t<Identifier>Cycle</Identifier>\n"
                                "\t<SetFiles size=\"2\" version=\"1\">\n"
                                "\t\t<item>X=1</item>\n"
                                "\t\t<item>Lauf &lt;\xC3\xA4&gt; &amp; \"b\"</item>\n"
                                "\t</SetFiles>\n"
                                "\t<ScanValues>\n"
                                "\t\t<ScanValue name=\"P\" label=\"Pressure\" unit=\"bar\" />\n"
                                "\t\t<ScanValue name=\"T\" label=\"Temperature\" unit=\"K\" />\n"
                                "\t</ScanValues>\n"
                                "\t<SubSets size=\"2\" version=\"1\">\n"
                                "\t\t<set name=\"X=1\">\n"
                                "\t\t\t<ScanValue name=\"T\" value=\"300.5\" />\n"
                                "\t\t\t<ScanValue name=\"P\" value=\"1\" />\n"
                                "\t\t</set>\n"
                                "\t\t<set name=\"Lauf &lt;\xC3\xA4> &amp; &quot;b&quot;\">\n"
                                "\t\t\t<ScanValue name=\"T\" value=\"abc\" />\n"
                                "\t\t</set>\n"
                                "\t</SubSets>\n"
                                "\t<SetsWithTraces>0</SetsWithTraces>\n"
                                "\t<MaxSetSize>12</MaxSetSize>\n"
                                "\t<TotalElementCount>4294967295</TotalElementCount>\n"
                                "</LoopData>\n";
    EXPECT_EQ(readFile(folder + "/RecLoopData.xml"), expected);

    // The model is filled with other data first, to show that Load replaces and does not add:
    // "stale" must be gone afterwards, S must not be in the global list, and 99 must have become
    // 12.
    SubSetParameter loaded(folder);
    loaded.appendSubSetName("stale", {scanValue("S", "s", "1", "")});
    loaded.setMaxSetSize(99);
    loaded.Load();
    EXPECT_EQ(loaded.getIdentifier(), QStringLiteral("Cycle"));
    EXPECT_EQ(loaded.getSubSetNames(), (std::vector<QString>{"X=1", QString::fromUtf8("Lauf <ä> & \"b\"")}));
    // The global list comes back sorted by name, with the label and unit of the first T. It has no
    // values, because a value belongs to a single sub set.
    EXPECT_EQ(namesLabelsUnits(loaded.scanValues()),
              (std::vector<std::vector<QString>>{{"P", "Pressure", "bar"}, {"T", "Temperature", "K"}}));
    for (const ScanValueInfo& info : loaded.scanValues())
        EXPECT_TRUE(info.value.isEmpty());
    // The sub set's own list keeps the order in which it was appended, T before P, unlike the
    // global list.
    EXPECT_EQ(namesAndValues(loaded.scanValueInfos(0)),
              (std::vector<std::pair<QString, QString>>{{"T", "300.5"}, {"P", "1"}}));
    EXPECT_EQ(namesAndValues(loaded.scanValueInfos(1)), (std::vector<std::pair<QString, QString>>{{"T", "abc"}}));
    for (const ScanValueInfo& info : loaded.scanValueInfos(0))
        EXPECT_TRUE(info.label.isEmpty() && info.unit.isEmpty()) << "a sub set's list keeps name and value only";
    // Compared with a filled optional, so a counter that was lost in the file would not pass as 0.
    EXPECT_EQ(loaded.getSetsWithTracesCount(), std::optional<unsigned int>(0));
    EXPECT_EQ(loaded.getMaxSetSize(), std::optional<unsigned int>(12));
    EXPECT_EQ(loaded.getTotalElementCount(), std::optional<unsigned int>(4294967295u));

    // Saving what was loaded gives the same bytes again.
    loaded.Save();
    // The labels and units are no longer in the sub sets' own lists after loading, so the equal
    // text shows that they are written from the global list.
    EXPECT_EQ(readFile(folder + "/RecLoopData.xml"), expected);
}

// Whether a counter is written depends on whether it was set and not on its value: the cases use 0
// for each of the three counters.
TEST(SubSetParameter, OnlyTheCountersThatWereSetAreWrittenAndLoaded)
{
    struct Case
    {
        const char* name;
        // An empty optional means that the setter is not called for this counter.
        std::optional<unsigned int> setsWithTraces, maxSetSize, totalElementCount;
    };
    const std::vector<Case> cases = {
        {"none", {}, {}, {}},       {"traces only", 0u, {}, {}},      {"size only", {}, 0u, {}},
        {"total only", {}, {}, 7u}, {"traces and total", 3u, {}, 0u},
    };
    for (const Case& c : cases)
    {
        const QString folder = TestSupport::makeTempFolder();
        SubSetParameter model(folder);
        if (c.setsWithTraces)
            model.setNumberOfSetsWithTraces(*c.setsWithTraces);
        if (c.maxSetSize)
            model.setMaxSetSize(*c.maxSetSize);
        if (c.totalElementCount)
            model.setTotalElementCount(*c.totalElementCount);
        model.Save();
        const QByteArray text = readFile(model.GetFileName());
        // Looks for the opening tag only; the value is checked by loading the file again below.
        EXPECT_EQ(text.contains("<SetsWithTraces>"), c.setsWithTraces.has_value()) << c.name;
        EXPECT_EQ(text.contains("<MaxSetSize>"), c.maxSetSize.has_value()) << c.name;
        EXPECT_EQ(text.contains("<TotalElementCount>"), c.totalElementCount.has_value()) << c.name;

        SubSetParameter loaded(folder);
        loaded.Load();
        // Two optionals are compared, so a counter that was not set must come back empty and not
        // as 0.
        EXPECT_EQ(loaded.getSetsWithTracesCount(), c.setsWithTraces) << c.name;
        EXPECT_EQ(loaded.getMaxSetSize(), c.maxSetSize) << c.name;
        EXPECT_EQ(loaded.getTotalElementCount(), c.totalElementCount) << c.name;
    }
}

// A counter element that is there always gives a number in these cases, even when its text is not
// one: "12abc" gives 12, " 7" gives 7 after the blank, and "abc", the empty text and "-3" give 0.
// None of them makes Load fail.
TEST(SubSetParameter, CounterTextsLoadAsTheirLeadingDigits)
{
    const std::vector<std::pair<const char*, unsigned int>> cases = {
        {"12", 12}, {"abc", 0}, {"", 0}, {"12abc", 12}, {" 7", 7}, {"-3", 0},
    };
    for (const auto& [text, expected] : cases)
    {
        const QString folder = TestSupport::makeTempFolder();
        // The identifier and the empty "SubSets" have to be there, because Load fails when either
        // the identifier or the sub-set list is missing. Only the counter is under test.
        writeFile(folder + "/RecLoopData.xml",
                  QByteArray("<LoopData><Identifier>C</Identifier><SubSets/><MaxSetSize>") + text +
                      "</MaxSetSize></LoopData>");
        SubSetParameter model(folder);
        model.Load();
        EXPECT_EQ(model.getMaxSetSize(), std::optional<unsigned int>(expected)) << text;
    }
}

//! The older archive form, Latin-1, with or without its closing root tag.
QByteArray archiveText(bool closed)
{
    // The header declares UTF-8, but the letter in the second item is the single byte E4, which is
    // its Latin-1 form. The reader must therefore not go by the declaration for this form.
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                      "<!DOCTYPE boost_serialization>\n"
                      "<boost_serialization signature=\"serialization::archive\" version=\"9\">\n"
                      "<m_sRecLoopIdentifier>Loop</m_sRecLoopIdentifier>\n"
                      "<m_RecLoopSetFiles class_id=\"0\" tracking_level=\"0\" version=\"0\">\n"
                      "\t<count>2</count>\n"
                      "\t<item_version>0</item_version>\n"
                      "\t<item>Run_1</item>\n"
                      "\t<item>L\xE4uf</item>\n"
                      "</m_RecLoopSetFiles>\n";
    // Without this line the root element stays open and the text is not well-formed XML; the test
    // below expects it to load all the same.
    if (closed)
        text += "</boost_serialization>\n";
    return text;
}

// Both variants must give the same model, and saving it must replace the file by the current form.
TEST(SubSetParameter, OlderArchiveFormLoadsAndSavesInTheCurrentForm)
{
    for (const bool closed : {true, false})
    {
        SCOPED_TRACE(closed ? "with closing tag" : "without closing tag");
        const QString folder = TestSupport::makeTempFolder();
        writeFile(folder + "/RecLoopData.xml", archiveText(closed));
        SubSetParameter model(folder);
        model.Load();
        EXPECT_EQ(model.getIdentifier(), QStringLiteral("Loop"));
        EXPECT_EQ(model.getSubSetNames(), (std::vector<QString>{"Run_1", QString::fromUtf8("Läuf")}));
        // The older form has no scan values, yet both sub sets have a list of their own, empty and
        // reachable by index. An index without a list would throw.
        EXPECT_TRUE(model.scanValueInfos(0).empty());
        EXPECT_TRUE(model.scanValueInfos(1).empty());
        EXPECT_FALSE(model.hasScanValueInfos());
        EXPECT_FALSE(model.getSetsWithTracesCount());
        EXPECT_FALSE(model.getMaxSetSize());
        EXPECT_FALSE(model.getTotalElementCount());

        model.Save();
        const QByteArray saved = readFile(model.GetFileName());
        EXPECT_FALSE(saved.contains("boost_serialization"));
        // The byte E4 was read as a letter and is now written as the two UTF-8 bytes C3 A4. A sub
        // set without scan values is written as a closed element.
        EXPECT_TRUE(saved.contains("\t\t<set name=\"L\xC3\xA4uf\" />\n")) << saved.toStdString();
        SubSetParameter reloaded(folder);
        reloaded.Load();
        EXPECT_EQ(reloaded.getIdentifier(), QStringLiteral("Loop"));
        EXPECT_EQ(reloaded.getSubSetNames(), model.getSubSetNames());
    }
}

TEST(SubSetParameter, NamesHoldingTheArchiveWordsLoadBackAsSaved)
{
    // Only the archive's root tag marks the older form: these names are texts of the current form.
    const std::vector<QString> names = {"boost_serialization", "</boost_serialization", "m_RecLoopSetFiles",
                                        QString::fromUtf8("m_sRecLoopIdentifier ä")};
    const QString folder = TestSupport::makeTempFolder();
    SubSetParameter model(folder);
    // The scan value carries the archive word as well, so it is in the global list and in an
    // attribute of each set, besides the item texts. In "</boost_serialization" the bracket is
    // escaped on saving, so the file holds no real closing tag of the archive.
    for (const QString& name : names)
        model.appendSubSetName(name, {scanValue("boost_serialization", "", "1", "")});
    model.Save();
    SubSetParameter loaded(folder);
    loaded.Load();
    EXPECT_EQ(loaded.getIdentifier(), QStringLiteral("Cycle"));
    EXPECT_EQ(loaded.getSubSetNames(), names);
    // Index 3 is the last name, the one with the non-ASCII letter; reading it shows that its list
    // came through with it.
    EXPECT_EQ(namesAndValues(loaded.scanValueInfos(3)),
              (std::vector<std::pair<QString, QString>>{{"boost_serialization", "1"}}));
}

// "SubSets" wins as a whole when both lists are in the file: "SetFiles" holds A and B, "SubSets"
// holds C, and the model lists C alone. The two are not merged.
TEST(SubSetParameter, SubSetsAreTakenBeforeSetFiles)
{
    const QString folder = TestSupport::makeTempFolder();
    writeFile(folder + "/RecLoopData.xml", "<LoopData><Identifier>Cycle</Identifier>"
                                           "<SetFiles size=\"2\" version=\"1\"><item>A</item><item>B</item></SetFiles>"
                                           "<SubSets size=\"1\" version=\"1\"><set name=\"C\">"
                                           "<ScanValue name=\"X\" value=\"5\"/></set></SubSets></LoopData>");
    SubSetParameter model(folder);
    model.Load();
    EXPECT_EQ(model.getSubSetNames(), std::vector<QString>{"C"});
    EXPECT_EQ(namesAndValues(model.scanValueInfos(0)), (std::vector<std::pair<QString, QString>>{{"X", "5"}}));

    // Without "SubSets" the items of "SetFiles" are the list, in UTF-8 and without scan values.
    writeFile(folder + "/RecLoopData.xml", "<LoopData><Identifier>Cycle</Identifier>"
                                           "<SetFiles size=\"2\" version=\"1\"><item>A</item><item>\xC3\xA4</item>"
                                           "</SetFiles></LoopData>");
    // The same model loads again, so C and its X = 5 from the first file must be gone.
    model.Load();
    EXPECT_EQ(model.getSubSetNames(), (std::vector<QString>{"A", QString::fromUtf8("ä")}));
    EXPECT_TRUE(model.scanValueInfos(1).empty());
}

// Neither text has an XML declaration, so the mark at the start is what tells the encoding.
TEST(SubSetParameter, ByteOrderMarkIsRecognised)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString text = QString::fromUtf8("<LoopData><Identifier>Zyklus ä</Identifier><SubSets>"
                                           "<set name=\"ö\"/></SubSets></LoopData>");
    // The UTF-16 bytes are taken from the string's memory, two for each 16-bit unit, so their
    // order is that of the machine and matches the mark FF FE on a little-endian one. The mark is
    // given with its length of 2.
    const std::vector<std::pair<const char*, QByteArray>> files = {
        {"UTF-8", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16LE",
         QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
    };
    for (const auto& [name, bytes] : files)
    {
        writeFile(folder + "/RecLoopData.xml", bytes);
        SubSetParameter model(folder);
        model.Load();
        EXPECT_EQ(model.getIdentifier(), QString::fromUtf8("Zyklus ä")) << name;
        EXPECT_EQ(model.getSubSetNames(), std::vector<QString>{QString::fromUtf8("ö")}) << name;
    }
}

// Load throws the same text for every cause, from a missing file to a missing element. After the
// exception the model holds what could be read from the file and nothing from before the call.
TEST(SubSetParameter, LoadFailuresNameThePathAndKeepWhatWasRead)
{
    struct Case
    {
        const char* name;
        // Tells a missing file from an empty one: with nullopt nothing is written, with an empty
        // array a file of 0 bytes is.
        std::optional<QByteArray> file; // none: no file at all
        QString identifier;
        std::vector<QString> subSets;
    };
    // A missing part does not discard the rest: without an identifier the sub set A is kept,
    // without a list the identifier Id is. Under another root nothing is taken, although the
    // elements inside look right. The last case keeps 60 bytes: the XML header with its line end
    // takes 55, so the text breaks off after "<Loop", inside the root tag.
    const std::vector<Case> cases = {
        {"missing file", std::nullopt, "", {}},
        {"empty file", QByteArray(), "", {}},
        {"not XML", "this is <not xml", "", {}},
        {"other root", "<Other><Identifier>A</Identifier><SubSets><set name=\"s\"/></SubSets></Other>", "", {}},
        {"no identifier",
         "<LoopData><SubSets size=\"1\" version=\"1\"><set name=\"A\"/></SubSets></LoopData>",
         "",
         {"A"}},
        {"no sub-set list", "<LoopData><Identifier>Id</Identifier><ScanValues/></LoopData>", "Id", {}},
        {"cut short", newModelText.left(60), "", {}},
    };
    for (const Case& c : cases)
    {
        const QString folder = TestSupport::makeTempFolder();
        if (c.file)
            writeFile(folder + "/RecLoopData.xml", *c.file);
        SubSetParameter model(folder);
        // Old content that must be gone after the failed Load: the name "before", its scan value S
        // and the element count.
        model.appendSubSetName("before", {scanValue("S", "s", "1", "")});
        model.setTotalElementCount(3);
        // thrownMessage gives an optional, so a Load that does not throw fails the comparison too.
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { model.Load(); }),
                  QStringLiteral("Loading parameter file '%1/RecLoopData.xml' failed.").arg(folder))
            << c.name;
        EXPECT_EQ(model.getIdentifier(), c.identifier) << c.name;
        EXPECT_EQ(model.getSubSetNames(), c.subSets) << c.name;
        EXPECT_FALSE(model.hasScanValueInfos()) << c.name;
        EXPECT_FALSE(model.getTotalElementCount()) << c.name;
        // A failed Load keeps the path, so the same model can still load or save there; clear() is
        // what empties it.
        EXPECT_EQ(model.GetFileName(), folder + "/RecLoopData.xml") << c.name;
    }
}

// Save does not make the folder: with a folder that is not there it throws and no file appears.
TEST(SubSetParameter, SaveFailureNamesThePath)
{
    const QString folder = TestSupport::makeTempFolder() + "/missing";
    const SubSetParameter model(folder);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { model.Save(); }),
              QStringLiteral("Saving parameter file '%1/RecLoopData.xml' failed.").arg(folder));
    EXPECT_FALSE(QFile::exists(folder + "/RecLoopData.xml"));

    SubSetParameter cleared(TestSupport::makeTempFolder());
    cleared.clear();
    // clear() has emptied the path as well, so the message has nothing between its quotes.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { cleared.Save(); }),
              QStringLiteral("Saving parameter file '' failed."));
}

// Follows the two lists side by side: each sub set keeps its own list as given, while the global
// list takes in each new name once and stays sorted.
TEST(SubSetParameter, AppendMergesScanValuesIntoOneSortedGlobalList)
{
    SubSetParameter model(TestSupport::makeTempFolder());
    EXPECT_FALSE(model.hasScanValueInfos());
    model.appendSubSetName("A", {scanValue("Z", "z", "1", "m"), scanValue("X", "x", "2", "s")});
    // X is known from A, so its label and unit here are dropped from the global list, but its
    // value 3 stays with B. Y is new and is sorted in between X and Z.
    model.appendSubSetName("B", {scanValue("X", "other label", "3", "other unit"), scanValue("Y", "y", "4", "K")});
    EXPECT_TRUE(model.hasScanValueInfos());
    // One X, and the one listed first keeps its label and unit.
    EXPECT_EQ(namesLabelsUnits(model.scanValues()),
              (std::vector<std::vector<QString>>{{"X", "x", "s"}, {"Y", "y", "K"}, {"Z", "z", "m"}}));
    EXPECT_EQ(namesAndValues(model.scanValueInfos(0)),
              (std::vector<std::pair<QString, QString>>{{"Z", "1"}, {"X", "2"}}));
    EXPECT_EQ(namesAndValues(model.scanValueInfos(1)),
              (std::vector<std::pair<QString, QString>>{{"X", "3"}, {"Y", "4"}}));
    // A sub set's own list is kept as given, whole, even with a name twice.
    model.appendSubSetName("C", {scanValue("Y", "", "5", ""), scanValue("Y", "", "6", "")});
    EXPECT_EQ(namesAndValues(model.scanValueInfos(2)),
              (std::vector<std::pair<QString, QString>>{{"Y", "5"}, {"Y", "6"}}));
    // Y was already known, so the two entries of C add nothing: X, Y and Z remain.
    EXPECT_EQ(model.scanValues().size(), 3u);
    // Case matters: "x" is a name of its own, and sorts after the upper-case ones.
    model.appendSubSetName("D", {scanValue("x", "", "7", "")});
    // Sorting goes by character code: the lower-case "x" (78 hex) comes after "Z" (5A hex) and so
    // stands last, apart from "X".
    EXPECT_EQ(namesLabelsUnits(model.scanValues()).back(), (std::vector<QString>{"x", "", ""}));
}

// A name may be listed more than once. Looking up finds its first place, removing takes out all of
// them, and both tell upper from lower case in the look-up checks here.
TEST(SubSetParameter, RepeatedNamesAreListedFoundFirstAndRemovedTogether)
{
    SubSetParameter model(TestSupport::makeTempFolder());
    model.appendSubSetName("A", {scanValue("X", "x", "1", "")});
    model.appendSubSetName("B", {});
    model.appendSubSetName("A", {scanValue("X", "x", "2", "")});
    EXPECT_EQ(model.getSubSetNames(), (std::vector<QString>{"A", "B", "A"}));
    // A stands at 0 and at 2; the first place is the answer.
    EXPECT_EQ(model.indexOfSubSetName("A"), 0);
    EXPECT_EQ(model.indexOfSubSetName("B"), 1);
    EXPECT_EQ(model.indexOfSubSetName("a"), -1);
    EXPECT_TRUE(model.hasSubSetName("A"));
    EXPECT_FALSE(model.hasSubSetName("a"));

    // Takes out both places of A, so the list goes from A, B, A to B. The scan value lists must go
    // with them: if they were left behind, index 0 would show the X of the first A instead of B's
    // empty list.
    model.removeSubSetName("A");
    EXPECT_EQ(model.getSubSetNames(), std::vector<QString>{"B"});
    EXPECT_TRUE(model.scanValueInfos(0).empty()) << "B's own (empty) list stays with B";
    EXPECT_EQ(model.scanValues().size(), 1u) << "the global list is not changed";
    // Removing a name that is not listed changes nothing and does not throw.
    model.removeSubSetName("missing");
    EXPECT_EQ(model.getSubSetNames(), std::vector<QString>{"B"});
}

TEST(SubSetParameter, ReplaceRenamesAndKeepsTheScanValues)
{
    SubSetParameter model(TestSupport::makeTempFolder());
    model.appendSubSetName("A", {scanValue("X", "x", "1", "")});
    model.appendSubSetName("B", {});
    // Renames by index, so with repeated names just the one at that place would change. The scan
    // values belong to the place and stay there under the new name.
    model.replaceSubSetName(0, "A2");
    EXPECT_EQ(model.getSubSetNames(), (std::vector<QString>{"A2", "B"}));
    EXPECT_EQ(namesAndValues(model.scanValueInfos(0)), (std::vector<std::pair<QString, QString>>{{"X", "1"}}));
}

// With two sub sets the valid indices are 0 and 1, so 2 is the first one outside. These calls
// throw VerificationFailed with the index in the text.
TEST(SubSetParameter, IndicesOutsideTheListFail)
{
    SubSetParameter model(TestSupport::makeTempFolder());
    model.appendSubSetName("A", {});
    model.appendSubSetName("B", {});
    // The readers are called with 4294967295 and report it as that number, while the rename
    // reports -1, so a result of indexOfSubSetName can be passed on and still fails with a clear
    // index. The lambdas hold the model by reference and all run on the same one.
    const std::vector<std::pair<std::function<void()>, QString>> cases = {
        {[&] { model.getSubSetName(2); }, "Invalid subset index 2"},
        {[&] { model.getSubSetName(4294967295u); }, "Invalid subset index 4294967295"},
        {[&] { model.scanValueInfos(2); }, "Invalid subset index 2"},
        {[&] { model.replaceSubSetName(2, "C"); }, "Invalid subset index 2"},
        {[&] { model.replaceSubSetName(-1, "C"); }, "Invalid subset index -1"},
        // indexOfSubSetName gives -1 for a name that is not listed; renaming it fails too.
        {[&] { model.replaceSubSetName(model.indexOfSubSetName("missing"), "C"); }, "Invalid subset index -1"},
    };
    for (const auto& [call, message] : cases)
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(call), message);
    // None of the refused renames may have touched the list.
    EXPECT_EQ(model.getSubSetNames(), (std::vector<QString>{"A", "B"}));
    EXPECT_EQ(model.getSubSetName(1), QStringLiteral("B"));
}

// Starts from a model with names, scan values and all three counters, so each check below has
// something that clear() had to remove. The identifier ends up empty, not back at the "Cycle" of a
// new model.
TEST(SubSetParameter, ClearEmptiesEverythingTheFilePathToo)
{
    SubSetParameter model = populatedModel(TestSupport::makeTempFolder());
    model.clear();
    // Without a path the model can no longer be saved, as the failure test above shows; a new
    // model is needed for that.
    EXPECT_TRUE(model.GetFileName().isEmpty());
    EXPECT_TRUE(model.getIdentifier().isEmpty());
    EXPECT_TRUE(model.getSubSetNames().empty());
    EXPECT_FALSE(model.hasScanValueInfos());
    EXPECT_FALSE(model.getSetsWithTracesCount());
    EXPECT_FALSE(model.getMaxSetSize());
    EXPECT_FALSE(model.getTotalElementCount());
    EXPECT_FALSE(model.Exists());
}
} // namespace
