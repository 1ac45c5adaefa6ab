// Shortening of long set names on disk and its undoing: the new names, the kept name in
// "SetTitle", the folder-tree walks, and the failures that must leave a set as it was.

#include "FakeMultiSet.h"
#include "MultiSetKinds.h"

#include "Core/Sets/SubSetParameter.h"
#include "SetFileTestSupport.h"

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetNameShortening.h"

#include "Utils/QtPrinters.h"
#include "FolderTree.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using SetApi::SetNameShortening;
using SetTest::folderTree;
using SetTest::readBytes;
using SetTest::subTree;
using SetTest::Tree;
using SetTest::writeBytes;

//! The buffer files below a set folder, by their path inside it.
Tree buffers(const QString& setPath)
{
    // The keys leave out the set's own name, so the result from before a rename can be compared
    // directly with the one from after it. The parameter file stays out because storing the kept
    // name changes its bytes.
    Tree files;
    for (const auto& [name, bytes] : folderTree(setPath))
        if (name.endsWith(QLatin1String(".im7")))
            files[name] = bytes;
    return files;
}

// Creates an image set through the factory, closes it and puts one buffer file into its folder.
// The returned path has no ".set" extension; callers append it when they mean the parameter file.
QString makeSet(const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name;
    // EXPECT is used instead of ASSERT because gtest's ASSERT macros return without a value, which
    // a function returning QString cannot do.
    EXPECT_TRUE(QDir().mkpath(folder));
    const std::shared_ptr<SetApi::I_Set> set =
        SetApi::C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    EXPECT_TRUE(set->IsOpen()) << path.toStdString();
    set->Close();
    // The bytes contain the set's name, so buffers that ended up in the wrong set would show as a
    // difference.
    EXPECT_TRUE(writeBytes(path + QStringLiteral("/B00001.im7"), "bytes of " + name.toUtf8()));
    return path;
}

// Reads the title straight from the parameter file, without opening the set. The start value
// "<unreadable>" keeps a file that cannot be read apart from one whose title is empty.
QString storedTitle(const QString& setPath)
{
    SetApi::C_DataSetParameter parameters;
    QString title = QStringLiteral("<unreadable>");
    if (SetApi::C_SetUtilities::ReadSetGroupVariables(setPath + QStringLiteral(".set"), parameters))
        parameters.GetValue("SetTitle", title);
    return title;
}

// Gives each test a new temporary folder and a limit of eight characters, the value that expected
// names such as "Measurem~01" are built on.
class Shortening : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = TestSupport::makeTempFolder();
        SetNameShortening::setLimit(8);
    }
    // The limit is static and outlives the fixture object, so a test that changes it must not pass
    // its value on to whatever runs next.
    void TearDown() override { SetNameShortening::setLimit(8); }

    QString folder;
};

TEST_F(Shortening, LongNamesGetStemMarkerAndCounterAndKeepTheirName)
{
    // Both names begin with the same eight characters, "Measurem", so only the counter can keep
    // the shortened names apart.
    const QString first = makeSet(folder, QStringLiteral("Measurement"));
    const QString second = makeSet(folder, QStringLiteral("MeasurementB"));
    // The buffers have to be read now, as the old paths no longer exist after shortening.
    const Tree firstFiles = buffers(first);
    const Tree secondFiles = buffers(second);
    EXPECT_EQ(SetNameShortening::shorten(folder, QStringLiteral("Measurement")), folder + "/Measurem~01");
    // "Measurem~01" belongs to the first set by now, so the counter moves on to 02.
    EXPECT_EQ(SetNameShortening::shorten(folder, QStringLiteral("MeasurementB")), folder + "/Measurem~02");
    EXPECT_EQ(storedTitle(folder + "/Measurem~01"), QStringLiteral("Measurement"));
    EXPECT_EQ(storedTitle(folder + "/Measurem~02"), QStringLiteral("MeasurementB"));
    EXPECT_TRUE(SetNameShortening::isShortened(folder + "/Measurem~01"));
    EXPECT_EQ(buffers(folder + "/Measurem~01"), firstFiles);
    EXPECT_EQ(buffers(folder + "/Measurem~02"), secondFiles);
    // A set is a folder plus a parameter file beside it; these two checks see that neither part
    // stays behind under an old name.
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second + ".set"));

    // Undone: both come back under their names, with an empty kept name.
    const SetNameShortening::Result back = SetNameShortening::unshorten(folder, false);
    // The result maps each path as it was before the call to the path after it, both relative to
    // the folder passed in.
    const std::map<QString, QString> expected = {{"Measurem~01", "Measurement"}, {"Measurem~02", "MeasurementB"}};
    EXPECT_EQ(back.newNames, expected);
    EXPECT_TRUE(back.failed.empty());
    EXPECT_EQ(buffers(first), firstFiles);
    EXPECT_EQ(buffers(second), secondFiles);
    // The title is emptied once the name is restored; a title left in place would still mark the
    // set as shortened.
    EXPECT_EQ(storedTitle(first), QString());
}

// Runs one set per case through a given limit and compares the returned path, the kept name and,
// where nothing should happen, the whole folder tree.
TEST_F(Shortening, TheLimitDecidesStemAndWhetherToShorten)
{
    struct Case
    {
        int limit;
        QString title;
        // An empty string means that the name is short enough and the set stays as it is. Each
        // case sets a value, so it is dereferenced below without a check.
        std::optional<QString> expected;
    };
    // "Exactly8" has eight characters and stays, because only names above the limit are cut. Limit
    // 0 leaves no stem, giving "~01". A negative limit cuts nothing but still adds marker and
    // counter, giving "Run~01". Limit 3 turns "Run.2" into "Run~01".
    const std::vector<Case> cases = {
        {8, "Exactly8", QString()}, {8, "Short", QString()}, {0, "Run", "~01"},
        {-1, "Run", "Run~01"},      {3, "Run.2", "Run~01"},
    };
    for (const Case& c : cases)
    {
        // A new root per case keeps the counter at 01; in a shared folder the last two cases would
        // compete for "Run~01".
        const QString root = TestSupport::makeTempFolder();
        makeSet(root, c.title);
        const Tree before = folderTree(root);
        SetNameShortening::setLimit(c.limit);
        EXPECT_EQ(SetNameShortening::getLimit(), c.limit);
        const std::optional<QString> result = SetNameShortening::shorten(root, c.title);
        // An empty optional means failure, while an optional holding an empty string means that
        // there was nothing to do. The test stops here on failure, since the value is dereferenced
        // next.
        ASSERT_TRUE(result) << c.title.toStdString();
        if (c.expected->isEmpty())
        {
            EXPECT_EQ(*result, QString());
            EXPECT_EQ(folderTree(root), before);
        }
        else
        {
            EXPECT_EQ(*result, root + "/" + *c.expected);
            EXPECT_EQ(storedTitle(*result), c.title);
        }
    }
}

// Takes a set through several failures in turn, comparing the folder tree with a snapshot each
// time, and ends with a success that has to step around a foreign folder.
TEST_F(Shortening, FailuresLeaveTheSetAsItWas)
{
    // No parameter file to read: nothing is written, nothing moves.
    ASSERT_TRUE(QDir().mkpath(folder + "/NoParameterFile"));
    // The folder exists but has no ".set" file beside it, which counts as a failure and not as
    // "nothing to do".
    EXPECT_EQ(SetNameShortening::shorten(folder, QStringLiteral("NoParameterFile")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(folder + "/NoParameterFile.set"));
    EXPECT_TRUE(QFileInfo(folder + "/NoParameterFile").isDir());

    // The set's folder is away for the moment: the rename fails and the parameter file
    // keeps its bytes.
    const QString path = makeSet(folder, QStringLiteral("Measurement"));
    // The set's folder waits in a different temporary folder, so it does not show up in the
    // snapshots of this one.
    const QString aside = TestSupport::makeTempFolder() + "/aside";
    // Only the folder moves. "Measurement.set" stays and can still be read, so the attempt gets
    // past the point where the previous case stopped.
    ASSERT_TRUE(QDir().rename(path, aside));
    const Tree before = folderTree(folder);
    EXPECT_EQ(SetNameShortening::shorten(folder, QStringLiteral("Measurement")), std::nullopt);
    EXPECT_EQ(folderTree(folder), before);
    ASSERT_TRUE(QDir().rename(aside, path));

    // The parameter file cannot be written.
    const Tree unwritten = folderTree(folder);
    {
        // The limit lasts as long as this object, so the block ends it before the later steps
        // write files again.
        const SetTest::FileSizeLimit limit(4);
        // Without a working limit the write would succeed and the case would prove nothing.
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(SetNameShortening::shorten(folder, QStringLiteral("Measurement")), std::nullopt);
    }
    EXPECT_EQ(folderTree(folder), unwritten);
    EXPECT_EQ(storedTitle(path), QString());

    // A folder that is no set stands at the shortened name: it is a user's and keeps every
    // byte, the set takes the next name.
    ASSERT_TRUE(QDir().mkpath(folder + "/Measurem~01"));
    ASSERT_TRUE(SetTest::writeBytes(folder + "/Measurem~01/notes.txt", "kept"));
    // Only the user's folder is compared, because the rest of the tree is meant to change in this
    // step.
    const Tree users = SetTest::subTree(folderTree(folder), "Measurem~01");
    EXPECT_EQ(SetNameShortening::shorten(folder, QStringLiteral("Measurement")), folder + "/Measurem~02");
    EXPECT_EQ(SetTest::subTree(folderTree(folder), "Measurem~01"), users);
    EXPECT_EQ(storedTitle(folder + "/Measurem~02"), QStringLiteral("Measurement"));
}

// A sub set is also listed by name in its multi set, so a rename has to change disk and list
// together. This is run for each kind of multi set.
TEST_F(Shortening, SubSetsFollowInTheirMultiSetsList)
{
    for (const SetTests::MultiSetKind& kind : SetTests::multiSetKinds())
    {
        SCOPED_TRACE(kind.name);
        const QString loop = folder + "/" + kind.name + "/Loop";
        {
            // The block destroys the multi set object before the shortening starts, so the calls
            // below work on what is stored on disk.
            auto multiSet = kind.create(loop);
            SetTests::addNativeSubSet(*multiSet, QStringLiteral("FirstLongRun"));
            SetTests::addNativeSubSet(*multiSet, QStringLiteral("SecondLongRun"));
        }
        // Loads the list anew on each call, so it shows what was stored and not a state remembered
        // from before the shortening.
        const auto listed = [&] {
            SetApi::Private::SubSetParameter list(loop);
            list.Load();
            return list.getSubSetNames();
        };
        EXPECT_EQ(SetNameShortening::shorten(loop, QStringLiteral("FirstLongRun")), loop + "/FirstLon~01");
        // The new name takes the old one's position, and the other entry is untouched.
        EXPECT_EQ(listed(), (std::vector<QString>{"FirstLon~01", "SecondLongRun"}));

        // The rename fails (the sub set's folder is away for the moment): the list gets its
        // old name back, the parameter file its bytes.
        const QString aside = TestSupport::makeTempFolder() + "/aside";
        ASSERT_TRUE(QDir().rename(loop + "/SecondLongRun", aside));
        const Tree before = folderTree(loop);
        EXPECT_EQ(SetNameShortening::shorten(loop, QStringLiteral("SecondLongRun")), std::nullopt);
        EXPECT_EQ(folderTree(loop), before);
        ASSERT_TRUE(QDir().rename(aside, loop + "/SecondLongRun"));
    }

    // A multi set that refuses the new name keeps the set as it is, which is no failure.
    const QString loop = folder + "/fake/Loop";
    {
        SetTests::FakeMultiSet multiSet(loop);
        // "SecondLongRun" cut to eight characters gives "SecondLo~01", the very name that is put
        // into the list here beforehand.
        multiSet.AppendSubSet(QStringLiteral("SecondLo~01"), {});
    }
    const Tree refused = folderTree(loop);
    // The refusal comes back as an empty string, the same answer as for a name that is short
    // enough, and not as an empty optional.
    EXPECT_EQ(SetNameShortening::shorten(loop, QStringLiteral("SecondLongRun")), QString());
    EXPECT_EQ(folderTree(loop), refused);
}

TEST_F(Shortening, FolderTreesAreShortenedInsideOutAndSkipMarkedAndExcludedSets)
{
    // The name already ends in marker and counter, so the walk passes over this set and does not
    // enter it. "InsideMarked" therefore keeps its name although it exceeds the limit.
    makeSet(folder, QStringLiteral("Run~03"));
    makeSet(folder + "/Run~03", QStringLiteral("InsideMarked"));
    const QString parent = makeSet(folder, QStringLiteral("ParentSetLong"));
    makeSet(parent, QStringLiteral("ChildSetLong"));
    makeSet(folder, QStringLiteral("Experiment.2"));
    // The extension only begins like ".set", so this file must not be taken for a parameter file.
    ASSERT_TRUE(writeBytes(folder + "/Data.settings", "not a set"));
    const Tree childFiles = buffers(parent + "/ChildSetLong");

    {
        const Tree before = folderTree(folder);
        // Excluding "ParentSetLong" also covers the sets inside it: "ChildSetLong" is not named
        // here, yet it is not renamed.
        const auto result = SetNameShortening::shortenRecursive(
            folder, {QStringLiteral("ParentSetLong"), QStringLiteral("Experiment.2")}, false);
        EXPECT_TRUE(result.newNames.empty());
        EXPECT_TRUE(result.failed.empty());
        EXPECT_EQ(folderTree(folder), before);
    }

    const SetNameShortening::Result result = SetNameShortening::shortenRecursive(folder, {}, false);
    // The values are the final paths. The child's entry therefore shows its parent's new name as
    // well as its own.
    const std::map<QString, QString> expected = {
        {"Experiment.2", "Experime~01"},
        {"ParentSetLong", "ParentSe~01"},
        {"ParentSetLong/ChildSetLong", "ParentSe~01/ChildSet~01"},
    };
    EXPECT_EQ(result.newNames, expected);
    EXPECT_TRUE(result.failed.empty());
    EXPECT_EQ(storedTitle(folder + "/Experime~01"), QStringLiteral("Experiment.2"));
    EXPECT_EQ(buffers(folder + "/ParentSe~01/ChildSet~01"), childFiles);
    EXPECT_TRUE(QFileInfo::exists(folder + "/Run~03/InsideMarked.set"));
    EXPECT_EQ(readBytes(folder + "/Data.settings"), QByteArray("not a set"));

    const SetNameShortening::Result back = SetNameShortening::unshorten(folder, false);
    const std::map<QString, QString> restored = {
        {"Experime~01", "Experiment.2"},
        {"ParentSe~01", "ParentSetLong"},
        {"ParentSe~01/ChildSet~01", "ParentSetLong/ChildSetLong"},
    };
    EXPECT_EQ(back.newNames, restored);
    // The old parent path is valid again, and the child's buffers have come through two renames in
    // each direction unchanged.
    EXPECT_EQ(buffers(parent + "/ChildSetLong"), childFiles);
}

TEST_F(Shortening, LinkedFoldersAreNotEntered)
{
    const QString elsewhere = TestSupport::makeTempFolder();
    const QString outer = makeSet(elsewhere, QStringLiteral("OutsideLongName"));
    makeSet(outer, QStringLiteral("InsideLongName"));
    // Covers the link's target and the set nested in it, both of which have names above the limit
    // and would change if the walk went through the link.
    const Tree outside = folderTree(elsewhere);
    // A set whose folder is a link to another set's folder.
    ASSERT_TRUE(QFile::copy(outer + ".set", folder + "/LinkedLongName.set"));
    ASSERT_TRUE(QFile::link(outer, folder + "/LinkedLongName"));
    const SetNameShortening::Result result = SetNameShortening::shortenRecursive(folder, {}, false);
    // The link itself is renamed like a set folder. "InsideLongName", reachable only through it,
    // does not appear.
    EXPECT_EQ(result.newNames, (std::map<QString, QString>{{"LinkedLongName", "LinkedLo~01"}}));
    EXPECT_EQ(folderTree(elsewhere), outside);
}

TEST_F(Shortening, UnshortenKeepsTheNameWhenTheKeptOneIsTaken)
{
    // The shortened state is built by hand: a set with a marked name, whose title is then written
    // into its parameter file.
    const QString shortened = makeSet(folder, QStringLiteral("Measurem~01"));
    SetApi::C_DataSetParameter parameters;
    ASSERT_TRUE(SetApi::C_SetUtilities::ReadSetGroupVariables(shortened + ".set", parameters));
    parameters.SetValue("SetTitle", QStringLiteral("Measurement"));
    ASSERT_TRUE(SetApi::C_SetUtilities::WriteSettings(shortened + ".set", parameters, {}));
    // Occupies the name that the undoing would have to give back.
    makeSet(folder, QStringLiteral("Measurement"));
    const Tree before = folderTree(folder);
    // Here the path is the shortened set itself, and the failure is reported under that set's own
    // name.
    const SetNameShortening::Result result = SetNameShortening::unshorten(shortened, true);
    EXPECT_TRUE(result.newNames.empty());
    EXPECT_EQ(result.failed, std::vector<QString>{"Measurem~01"});
    EXPECT_EQ(folderTree(folder), before);
    // The kept name must survive the failed attempt, or the long name would be lost.
    EXPECT_EQ(storedTitle(shortened), QStringLiteral("Measurement"));
}

TEST_F(Shortening, StoredTitleIsReadThroughThePreparedName)
{
    const QString path = makeSet(folder, QStringLiteral("Run"));
    // A new set has an empty title and so no kept name.
    EXPECT_FALSE(SetNameShortening::isShortened(path));
    SetApi::C_DataSetParameter parameters;
    ASSERT_TRUE(SetApi::C_SetUtilities::ReadSetGroupVariables(path + ".set", parameters));
    parameters.SetValue("SetTitle", QStringLiteral("Kept"));
    ASSERT_TRUE(SetApi::C_SetUtilities::WriteSettings(path + ".set", parameters, {}));
    // "Run" has no marker, so the answer comes from the stored title and not from the look of the
    // name. The trailing space must still lead to the same set.
    EXPECT_TRUE(SetNameShortening::isShortened(path + " "));
    SetNameShortening::cleanSetTitle(path + " ");
    // Asked by the plain path, to show that the cleaning through the spaced path reached the same
    // file.
    EXPECT_FALSE(SetNameShortening::isShortened(path));
    // A file without a title line has no kept name.
    ASSERT_TRUE(writeBytes(folder + "/Bare.set", "SetType=0\n"));
    EXPECT_FALSE(SetNameShortening::isShortened(folder + "/Bare"));
    // A parameter file that does not exist gives false as well, not an error.
    EXPECT_FALSE(SetNameShortening::isShortened(folder + "/Missing"));
}
} // namespace
