// The sub-set list of the stored multi set: names and titles, the counters that
// AppendSubSet keeps, renaming and removing sub sets with the external data files they
// share, names that would lead out of the multi set, and the scan information.

#include "StoredMultiSetSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SubSetParameter.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using MultiSetTests::ProbeHooks;
using MultiSetTests::ProbeSet;
using MultiSetTests::readFile;
using MultiSetTests::treeOf;
using MultiSetTests::writeFile;
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::MultiSet;
using TestSupport::thrownMessage;

// The caller owns the multi set; letting go of the pointer ends its life.
std::unique_ptr<MultiSet> newMultiSet(const QString& path)
{
    return MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE);
}

// The counters as the list stores them. Each is optional, since a counter that was not stored
// means something other than a stored 0.
struct Counters
{
    std::optional<unsigned int> withTraces;
    std::optional<unsigned int> maxSize;
    std::optional<unsigned int> total;
    // An empty optional equals only another empty one, so "none" and 0 do not pass for each other.
    bool operator==(const Counters&) const = default;
};

// GoogleTest uses this to print both sides when a comparison of counters fails.
std::ostream& operator<<(std::ostream& out, const Counters& c)
{
    const auto text = [](std::optional<unsigned int> v) { return v ? std::to_string(*v) : std::string("none"); };
    return out << "traces " << text(c.withTraces) << ", max " << text(c.maxSize) << ", total " << text(c.total);
}

// Loads the list from disk into an object of its own, so the result shows what was saved and not
// what an open multi set has in memory. The order of the three values has to match the fields of
// Counters.
Counters storedCounters(const QString& path)
{
    SetApi::Private::SubSetParameter list(path);
    list.Load();
    return {list.getSetsWithTracesCount(), list.getMaxSetSize(), list.getTotalElementCount()};
}

TEST(StoredMultiSetSubSets, NamesAndIndicesOfSubSets)
{
    const QString path = TestSupport::makeTempFolder() + "/Loop";
    const auto multiSet = newMultiSet(path);
    // An empty multi set has its own message; an index out of range in a filled one gets a
    // different text below.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { multiSet->GetSubSetName(0); }),
              QStringLiteral("MultiSet::GetSubSetName: empty multi set %1").arg(path));
    // Fetching a sub set reports the error under the name of GetSubSetName, as the index is
    // checked there.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { multiSet->GetSubSetAt(0); }),
              QStringLiteral("MultiSet::GetSubSetName: empty multi set %1").arg(path));
    MultiSetTests::addNativeSubSet(*multiSet, "Cycle_1", 1);
    MultiSetTests::addNativeSubSet(*multiSet, "Cycle_2", 1);
    EXPECT_EQ(multiSet->GetSubSetName(0), path + "/Cycle_1");
    // With two sub sets, 2 is the first index that is out of range.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { multiSet->GetSubSetName(2); }),
              QStringLiteral("MultiSet::GetSubSetName: invalid subset index 2"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { multiSet->getSubSetAt(7ul); }),
              QStringLiteral("MultiSet::GetSubSetName: invalid subset index 7"));
    EXPECT_EQ(multiSet->GetSubSetAt(1)->GetPath(), path + "/Cycle_2");
    EXPECT_TRUE(multiSet->Contains("Cycle_2"));
    // Titles are compared with regard to upper and lower case, whatever the file system does.
    EXPECT_FALSE(multiSet->Contains("cycle_2"));

    EXPECT_EQ(multiSet->GetSubSetIndex(multiSet->GetSubSetAt(1)), 1u);
    // The path lies inside the folder of the multi set but is not in its list, and only the list
    // decides what counts as a sub set.
    const auto stranger = C_SetFactory::Instance().Open(path + "/Other", false);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { multiSet->GetSubSetIndex(stranger); }),
              QStringLiteral("Specified set '%1/Other' is not a subset of '%1'").arg(path));
}

TEST(StoredMultiSetSubSets, UniqueTitlesCountOnWithTwoDigitsAtLeast)
{
    struct Case
    {
        std::vector<QString> listed;
        QString title;
        QString expected;
    };
    std::vector<QString> hundred = {"Run"};
    // Pads the number to two digits, giving Run_01 to Run_99. Together with plain Run, that makes
    // 100 titles taken.
    for (int n = 1; n <= 99; ++n)
        hundred.push_back(QStringLiteral("Run_%1").arg(n, 2, 10, QLatin1Char('0')));
    // A free title is used as it is, even if Run_01 is taken. Otherwise the lowest free number
    // wins: with Run and Run_02 listed, the gap at Run_01 is filled. After Run_99 the number
    // simply grows to three digits.
    const std::vector<Case> cases = {
        {{"Run", "Run_01"}, "Run", "Run_02"}, {{}, "Run", "Run"},          {{"Other", "Run_01"}, "Run", "Run"},
        {{"Run", "Run_02"}, "Run", "Run_01"}, {hundred, "Run", "Run_100"},
    };
    for (const Case& c : cases)
    {
        const QString path = TestSupport::makeTempFolder() + "/Loop";
        const auto multiSet = newMultiSet(path);
        // No such sets exist on disk; a listed name is enough to make a title count as taken.
        for (const QString& name : c.listed)
            multiSet->AppendSubSet(name, {});
        EXPECT_EQ(multiSet->CreateUniqueSubSetTitle(c.title), c.expected) << c.listed.size();
    }
}

TEST(StoredMultiSetSubSets, AppendingKeepsTheTraceCountAndMaximalSize)
{
    ProbeHooks hooks;
    struct SubSet
    {
        int size;
        bool traces;
    };
    struct Case
    {
        const char* what;
        std::vector<SubSet> appended;
        Counters expected;
    };
    // The total is not stored by appending in any of the cases. Two sub sets without traces leave
    // all three counters out. If only the second one has traces, the count of 1 is stored but no
    // maximal size, since the 5 of that sub set alone would not speak for the first one.
    const std::vector<Case> cases = {
        {"first with traces", {{4, true}}, {1, 4, std::nullopt}},
        {"then one without", {{4, true}, {9, false}}, {1, 9, std::nullopt}},
        {"traces agree, nothing stored", {{3, false}, {9, false}}, {}},
        {"second with traces, first without", {{3, false}, {5, true}}, {1, std::nullopt, std::nullopt}},
        {"both with traces", {{3, true}, {8, true}}, {2, 8, std::nullopt}},
    };
    for (const Case& c : cases)
    {
        const QString path = TestSupport::makeTempFolder() + "/Loop";
        const auto multiSet = newMultiSet(path);
        for (std::size_t k = 0; k < c.appended.size(); ++k)
        {
            const QString name = QStringLiteral("S%1").arg(k);
            // The set has to be on disk before its name is appended, because the size and the
            // traces that enter the counters are those of the set.
            ProbeSet::write(path + "/" + name, c.appended[k].size, c.appended[k].traces);
            multiSet->AppendSubSet(name, {});
        }
        EXPECT_EQ(storedCounters(path), c.expected) << c.what;
    }
}

TEST(StoredMultiSetSubSets, NamesLeadingOutOfTheMultiSetAreRefused)
{
    const QString root = TestSupport::makeTempFolder();
    const QString path = root + "/Loop";
    const auto multiSet = newMultiSet(path);
    // A real sub set serves as the valid old name below, so a refused rename can only be due to
    // the new name.
    MultiSetTests::addNativeSubSet(*multiSet, "A", 2);
    // A set that really exists where several of the names lead, so following one of them would
    // find something to change.
    MultiSetTests::writeNativeSet(root + "/x", 1);
    const auto before = treeOf(root);
    const std::vector<QString> listBefore = multiSet->getSubSetList();

    const QString empty = QStringLiteral("Name of subset must not be empty!");
    struct Case
    {
        QString name;
        QString appendMessage;
    };
    // An empty second field stands for the general refusal. Besides plain steps up and absolute
    // paths, the list holds "a/../../x", which ends beside the multi set only once it is resolved,
    // and "..\x" with the separator of Windows.
    const std::vector<Case> cases = {
        {"", empty}, {"..", {}},        {"../x", {}}, {"/abs", {}},  {root + "/x", {}},
        {"...", {}}, {"a/../../x", {}}, {".", {}},    {"..\\x", {}}, {"./", {}},
    };
    for (const Case& c : cases)
    {
        const std::string label = "name \"" + c.name.toStdString() + "\"";
        // The refusal names the name and the folder it cannot name an entry of.
        const QString invalid =
            QStringLiteral("The name \"%1\" cannot name an entry of the folder \"%2\": ").arg(c.name, path);
        const auto invalidName = [&](const std::optional<QString>& message) {
            return message && message->startsWith(invalid);
        };
        // The empty name has a message of its own when a sub set is appended or created, and the
        // other names share the general one.
        const auto refused = [&](const std::optional<QString>& message) {
            return c.appendMessage.isEmpty() ? invalidName(message) : message == c.appendMessage;
        };
        EXPECT_PRED1(refused, thrownMessage<RTE::Exception>([&] { multiSet->AppendSubSet(c.name, {}); })) << label;
        EXPECT_PRED1(refused, thrownMessage<RTE::Exception>(
                                  [&] { multiSet->CreateSubSet<SetApi::C_Set>(c.name, I_Set::SET_TYPE_IMAGE); }))
            << label;
        // Changing the list alone and renaming on disk both check the new name, and for them the
        // empty name gets the general message too.
        EXPECT_PRED1(invalidName, thrownMessage<RTE::InvalidArgumentError>(
                                      [&] { multiSet->ChangePathInConfiguration("A", c.name); }))
            << label;
        EXPECT_PRED1(invalidName,
                     thrownMessage<RTE::InvalidArgumentError>([&] { multiSet->RenameSubSet("A", c.name); }))
            << label;
        // Checked after each name, so that the label points to the one that slipped through.
        EXPECT_EQ(multiSet->getSubSetList(), listBefore) << label;
        EXPECT_EQ(treeOf(root), before) << label;
    }

    // A listed name is not created again (creating would empty the existing sub set).
    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>(
                  [&] { multiSet->CreateSubSet<SetApi::C_Set>("A", I_Set::SET_TYPE_IMAGE); }),
              QStringLiteral("A subset with the title \"A\" exists already."));
    EXPECT_EQ(treeOf(root), before);
    // Still 2 buffers, so the refusal came before the set was created again.
    EXPECT_EQ(C_SetFactory::Instance().Open(path + "/A", false)->getSize(), 2u);
}

TEST(StoredMultiSetSubSets, RenamingChangesListAndDiskOrNothing)
{
    const QString root = TestSupport::makeTempFolder();
    const QString path = root + "/Loop";
    const auto multiSet = newMultiSet(path);
    MultiSetTests::addNativeSubSet(*multiSet, "A", 2);
    // On disk but not in the list: the clash can only be noticed when the files are to be renamed.
    MultiSetTests::writeNativeSet(path + "/Taken", 1);
    const auto before = treeOf(root);
    // RecLoopData.xml holds the list of sub sets. Its bytes are kept to show that a failed rename
    // does not leave the new name in it.
    const QByteArray listBefore = readFile(path + "/RecLoopData.xml");

    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>([&] { multiSet->RenameSubSet("Z", "Y"); }),
              QStringLiteral("There is no subset with the title \"Z\"."));
    EXPECT_EQ(thrownMessage<RTE::LogicError>([&] { multiSet->RenameSubSet("A", "Taken"); }),
              QStringLiteral("Renaming subset \"A\" to \"Taken\" failed."));
    // The rename that failed on disk must leave both sides as they were, since a list naming Taken
    // would take in a foreign set.
    EXPECT_EQ(treeOf(root), before);
    EXPECT_EQ(readFile(path + "/RecLoopData.xml"), listBefore);

    MultiSetTests::writeNativeSet(path + "/Scanned", 1);
    multiSet->AppendSubSet("Scanned", {{"X", "Position", "3", "mm"}});
    // The renamed sub set keeps its place: B stands at index 0, where A was.
    multiSet->RenameSubSet("A", "B");
    EXPECT_EQ(multiSet->getSubSetList(), (std::vector<QString>{"B", "Scanned"}));
    EXPECT_EQ(C_SetFactory::Instance().Open(path + "/B", false)->getSize(), 2u);
    EXPECT_FALSE(QFileInfo::exists(path + "/A.set"));
    multiSet->RenameSubSet("Scanned", "Renamed");
    // The scan value belongs to the entry at index 1 and survives its new name, also after opening
    // the multi set again.
    EXPECT_EQ(MultiSet::Open(path)->GetScanInfo()->scanValue(1, "X"), std::optional<double>(3.0));

    // Recording a rename made elsewhere changes only the list.
    EXPECT_FALSE(multiSet->ChangePathInConfiguration("Nothing", "B2"));
    // B2 now stands in the list although the disk still has B.set, which is why this call is meant
    // for renames already done elsewhere.
    EXPECT_TRUE(multiSet->ChangePathInConfiguration("B", "B2"));
    EXPECT_EQ(MultiSet::Open(path)->getSubSetList(), (std::vector<QString>{"B2", "Renamed"}));
    EXPECT_TRUE(QFileInfo::exists(path + "/B.set"));
}

TEST(StoredMultiSetSubSets, RemovingDeletesExternalFilesOnlyForTheLastUserAndOnlyInsideTheMultiSet)
{
    ProbeHooks hooks;
    const QString root = TestSupport::makeTempFolder();
    const QString path = root + "/Loop";
    const auto multiSet = newMultiSet(path);
    writeFile(path + "/raw/a.bin", "a");
    writeFile(path + "/raw/b.bin", "b");
    writeFile(path + "/own/c.bin", "c");
    writeFile(root + "/outside/o.bin", "o");
    writeFile(root + "/beside/s.bin", "s");
    // The folder has to exist before a link can be made in it.
    QDir().mkpath(path + "/links");
    // By its path the link lies inside the multi set, but the file it leads to lies outside.
    QFile::link(root + "/beside/s.bin", path + "/links/s.bin");
    const QStringList shared = {"raw/a.bin", "raw/b.bin"};
    ProbeSet::write(path + "/S1", 1, true, shared);
    ProbeSet::write(path + "/S2", 1, false, shared);
    ProbeSet::write(path + "/Own", 1, false, {"own/c.bin"});
    // Three ways to name a file outside: an absolute path, a relative one with a step up, and a
    // link within the folder.
    ProbeSet::write(path + "/Out", 1, false, {root + "/outside/o.bin", "../beside/s.bin", "links/s.bin"});
    for (const char* name : {"S1", "S2", "Own", "Out"})
        multiSet->AppendSubSet(name, {});
    RTE::DummyActivityControl control;
    RTE::ActivityFeedback feedback;

    // The question is asked with absolute paths although the probe sets name the files relative to
    // the multi set, so both must be brought to the same form. Own and Out use other files and do
    // not appear.
    EXPECT_EQ(multiSet->GetSubSetTitlesWithExternalData(QList<QString>{path + "/raw/a.bin", path + "/raw/b.bin"}),
              (QList<QString>{"S1", "S2"}));

    struct Step
    {
        const char* name;
        bool result;
        std::vector<QString> remainingFiles;
    };
    // The steps build on each other. Removing S1 leaves the raw files because S2 still uses them;
    // removing S2, their last user, deletes them. An unknown title gives false and changes
    // nothing.
    const std::vector<Step> steps = {
        {"Nothing", false, {"raw/a.bin", "raw/b.bin", "own/c.bin"}},
        {"S1", true, {"raw/a.bin", "raw/b.bin", "own/c.bin"}},
        {"S2", true, {"own/c.bin"}},
        {"Own", true, {}},
        {"Out", true, {}},
    };
    for (const Step& s : steps)
    {
        EXPECT_EQ(multiSet->RemoveSubSet(s.name, control, feedback, nullptr), s.result) << s.name;
        EXPECT_FALSE(multiSet->Contains(s.name)) << s.name;
        EXPECT_FALSE(QFileInfo::exists(path + "/" + s.name + ".set")) << s.name;
        for (const char* file : {"raw/a.bin", "raw/b.bin", "own/c.bin"})
        {
            const bool expected =
                std::find(s.remainingFiles.begin(), s.remainingFiles.end(), QString(file)) != s.remainingFiles.end();
            EXPECT_EQ(QFileInfo::exists(path + "/" + file), expected) << s.name << " " << file;
        }
        // Checked after each step, but it counts most for Out, whose removal succeeds without
        // touching the files it names.
        EXPECT_EQ(readFile(root + "/outside/o.bin"), QByteArray("o")) << s.name;
        EXPECT_EQ(readFile(root + "/beside/s.bin"), QByteArray("s")) << s.name;
    }
    // Folders go only when the last file has left them and only below the folder of the multi set.
    EXPECT_FALSE(QFileInfo::exists(path + "/raw")) << "a folder left empty goes";
    EXPECT_FALSE(QFileInfo::exists(path + "/own"));
    EXPECT_TRUE(QFileInfo::exists(root + "/outside")) << "a folder outside stays";
    EXPECT_TRUE(QFileInfo(path).isDir()) << "the multi set's folder stays";
    // S1 was the only sub set with traces. Its removal takes the stored count from 1 to 0, and the
    // 0 is kept as a value rather than left out.
    EXPECT_EQ(storedCounters(path).withTraces, std::optional<unsigned int>(0));
}

TEST(StoredMultiSetSubSets, AskingForSharedExternalFilesLeavesOthersSubSetsOpen)
{
    ProbeHooks hooks;
    // With the cache on, the multi set and the holder below can share the same set object, and
    // only then could a query close a set that someone else is using.
    MultiSetTests::FactoryCacheOn cache;
    const QString path = TestSupport::makeTempFolder() + "/Loop";
    const auto multiSet = newMultiSet(path);
    // The raw file itself is not written, since the query only compares the names of the files.
    ProbeSet::write(path + "/A", 1, false, {"raw/a.bin"});
    ProbeSet::write(path + "/B", 1, false, {"raw/a.bin"});
    multiSet->AppendSubSet("A", {});
    multiSet->AppendSubSet("B", {});
    const std::shared_ptr<I_Set> held = multiSet->GetSubSetAt(0);
    ASSERT_TRUE(held->IsOpen());
    // To answer, the multi set has to look at the external files of its sub sets, among them the
    // one held here.
    EXPECT_EQ(multiSet->GetSubSetTitlesWithExternalData(held->GetExternalDataFiles()), (QList<QString>{"A", "B"}));
    // The query must not close what it did not open for itself, or the holder would be left with a
    // closed set.
    EXPECT_TRUE(held->IsOpen());
    EXPECT_TRUE(multiSet->GetSubSetAt(1)->IsOpen());
}

TEST(StoredMultiSetSubSets, ScanInformationComesFromTheListWhenItHoldsScanValues)
{
    const QString path = TestSupport::makeTempFolder() + "/Loop";
    const auto multiSet = newMultiSet(path);
    // The titles say 1 and 2 while the values are 1.5 and 2.5, so a value read from the title
    // would be noticed.
    multiSet->AppendSubSet("X=1", {{"X", "Position", "1.5", "mm"}});
    multiSet->AppendSubSet("X=2", {{"X", "Position", "2.5", "mm"}});
    const std::unique_ptr<SetApi::I_ScanInfo> info = multiSet->GetScanInfo();
    ASSERT_TRUE(info);
    // The information is read only after closing, so it must hold its own data and not reach back
    // into the multi set.
    multiSet->Close();
    EXPECT_EQ(info->scanValueNames(), std::vector<QString>{"X"});
    EXPECT_EQ(info->scanValueAlias("X"), QStringLiteral("Position"));
    EXPECT_EQ(info->scanValueUnit("X"), QStringLiteral("mm"));
    // The index is that of the sub set in the list: 1 is the second one, with 2.5.
    EXPECT_EQ(info->scanValue(1, "X"), std::optional<double>(2.5));

    const auto plain = newMultiSet(TestSupport::makeTempFolder() + "/Plain");
    plain->AppendSubSet("A", {});
    const std::unique_ptr<SetApi::I_ScanInfo> other = plain->GetScanInfo();
    // Without scan values in the list the information does not come from the list.
    EXPECT_TRUE(!other || other->scanValueNames().empty());
}
} // namespace
