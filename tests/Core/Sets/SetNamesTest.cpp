// Set paths and set folders: the unique-name rule, storage names, the sets of a folder and
// the parameter file copied without its identifier.

#include "FakeMultiSet.h"
#include "MultiSetKinds.h"
#include "SetFileTestSupport.h"

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/Tools.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace
{
using SetTest::readBytes;
using SetTest::writeBytes;
using TestSupport::thrownMessage;

//! A parameter file that the factory opens as a native set, with the title when one is
//! given; the folder beside it is made too.
void makeSetFile(const QString& path, const QString& title = QString())
{
    // Writes the parameter file directly, without creating a set object. The path is given without
    // ".set"; missing parent folders are made, so a child set can be placed inside another set's
    // folder.
    SetApi::C_DataSetParameter parameters;
    parameters.SetValue("SetTitle", title);
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_TRUE(SetApi::C_SetUtilities::WriteSettings(path + QStringLiteral(".set"), parameters, {}));
}

// Each case fills a new folder with the taken names and asks for one more, so the results do not
// depend on each other.
TEST(SetNames, UniqueNameNumbersWhatIsTaken)
{
    struct Case
    {
        const char* what;
        // Names of the sets that exist before the question is asked.
        std::vector<QString> taken;
        QString asked;
        QString expected;
    };
    // Two kinds of counter meet here. A plain name gets "_01" appended, even if it already ends in
    // digits: "Run_03" becomes "Run_03_01". A number behind "~" is replaced instead, counting from
    // 01: "LongNa~3" becomes "LongNa~01". "~0" and "~x" do not count as marker and counter, so
    // they are treated like plain names.
    const std::vector<Case> cases = {
        {"free", {}, "Run", "Run"},
        {"taken once", {"Run"}, "Run", "Run_01"},
        {"taken twice", {"Run", "Run_01"}, "Run", "Run_02"},
        {"a counter without marker is kept", {"Run_03"}, "Run_03", "Run_03_01"},
        {"counter behind the marker replaced", {"LongNa~3"}, "LongNa~3", "LongNa~01"},
        {"a trailing marker is never free", {}, "LongNa~", "LongNa~01"},
        {"the first numbers behind a marker are taken", {"LongNa~01"}, "LongNa~", "LongNa~02"},
        {"zero is no counter", {"Name~0"}, "Name~0", "Name~0_01"},
        {"text behind the marker is no counter", {"Name~x"}, "Name~x", "Name~x_01"},
    };
    for (const Case& c : cases)
    {
        const QString folder = TestSupport::makeTempFolder();
        for (const QString& name : c.taken)
            makeSetFile(folder + "/" + name);
        EXPECT_EQ(SetApi::MakeUniqueSetName(folder + "/" + c.asked, false), folder + "/" + c.expected) << c.what;
    }
}

TEST(SetNames, UniqueNameAvoidsTitlesAndKeepsAcceptedNames)
{
    const QString folder = TestSupport::makeTempFolder();
    // The path is "Other" but the title is "Run", so the two sources of taken names can be told
    // apart.
    makeSetFile(folder + "/Other", QStringLiteral("Run"));
    // A title in use takes the name, though no set has that path.
    EXPECT_EQ(SetApi::MakeUniqueSetName(folder + "/Run", false), folder + "/Run_01");
    // Titles count by exact letter case.
    EXPECT_EQ(SetApi::MakeUniqueSetName(folder + "/RUN", false), folder + "/RUN");
    // An accepted name is free even when its set exists.
    EXPECT_EQ(SetApi::MakeUniqueSetNameIntern(folder + "/Other", {QStringLiteral("Other")}, false), folder + "/Other");
    // A name ending in the marker normally gets a number even in an empty folder; being on the
    // accepted list overrides that too.
    EXPECT_EQ(SetApi::MakeUniqueSetNameIntern(folder + "/Run~", {QStringLiteral("Run~")}, false), folder + "/Run~");
    // A relative path stays relative.
    const QString current = QDir::currentPath();
    // The current directory belongs to the whole process. It is put back before the results are
    // compared, and the answers are kept in variables until then.
    ASSERT_TRUE(QDir::setCurrent(folder));
    const QString relative = SetApi::MakeUniqueSetName(QStringLiteral("Other"), false);
    // A marker at the very start of the text is no marker.
    makeSetFile(folder + "/~5");
    // Asked as a relative path so that "~" is the first character of the whole text. With no stem
    // before it, "~5" is a plain name and gets "_01" appended instead of having its number
    // replaced.
    const QString marker = SetApi::MakeUniqueSetName(QStringLiteral("~5"), false);
    QDir::setCurrent(current);
    EXPECT_EQ(relative, QStringLiteral("Other_01"));
    EXPECT_EQ(marker, QStringLiteral("~5_01"));
}

// Two digits are the least width of the counter, not its upper bound: after 99 it goes on with
// 100.
TEST(SetNames, UniqueNameCountersGrowBeyondTwoDigits)
{
    const QString folder = TestSupport::makeTempFolder();
    makeSetFile(folder + "/Run");
    // Fills Run_01 to Run_99, padded with zeros to two digits. Parameter files without folders are
    // enough to make these names taken.
    for (int i = 1; i <= 99; ++i)
        ASSERT_TRUE(writeBytes(folder + QStringLiteral("/Run_%1.set").arg(i, 2, 10, QLatin1Char('0')), "SetType=0\n"));
    EXPECT_EQ(SetApi::MakeUniqueSetName(folder + "/Run", false), folder + "/Run_100");
}

// Checks the exact messages, including which characters are reported and which of two faults in
// one name comes first.
TEST(SetNames, StorageNamesRejectReservedCharactersAndEndings)
{
    struct Case
    {
        QString name;
        // Empty when the name is accepted and no exception may be thrown.
        QString message;
    };
    // Each reserved character is reported once, in the order of its first appearance: "a<b<c>"
    // gives "<>". Characters are checked before the ending, so "a?." reports only the question
    // mark. The empty name passes here, although isValidNameInFolder refuses it.
    const std::vector<Case> cases = {
        {"", ""},
        {"Run 1.a", ""},
        {"a<b<c>", "The storage name 'a<b<c>' contains invalid characters: <>"},
        {"x:\"/\\|?*", "The storage name 'x:\"/\\|?*' contains invalid characters: :\"/\\|?*"},
        {"tab\there", "The storage name 'tab\there' contains invalid characters: \t"},
        {"Run.", "The storage name 'Run.' must not end with a dot or space."},
        {"Run ", "The storage name 'Run ' must not end with a dot or space."},
        {"a?.", "The storage name 'a?.' contains invalid characters: ?"},
    };
    for (const Case& c : cases)
    {
        if (c.message.isEmpty())
            EXPECT_NO_THROW(SetApi::verifyStorageName(c.name)) << c.name.toStdString();
        else
            EXPECT_EQ(thrownMessage<RTE::Exception>([&] { SetApi::verifyStorageName(c.name); }), c.message);
    }
}

// Runs each name through both functions: isValidNameInFolder, which answers with a reason, and
// pathOfNameInFolder, which throws with the same reason in its message.
TEST(SetNames, NamesInsideAFolderRefuseEverythingThatLeavesIt)
{
    struct Case
    {
        QString name;
        // Says whether the name may consist of several parts separated by "/" or must be a single
        // one.
        SetApi::NameComponents components;
        QString reason; // empty: accepted
    };
    using C = SetApi::NameComponents;
    // Where several rules are broken, the expected reason fixes which one is reported. "A/.." is
    // refused for its "/" when one name is wanted, and for ".." when several parts are allowed.
    // "." is reported as a dot component, not as a name ending in a dot. The ".set" ending is
    // refused in either letter case.
    const std::vector<Case> cases = {
        {"A", C::One, ""},
        {"Run 1.a", C::One, ""},
        {QString(255, QLatin1Char('n')), C::One, ""},
        {"A/B", C::Several, ""},
        {"", C::One, "the name is empty"},
        {".", C::One, "it has a \".\" or \"..\" component"},
        {"..", C::One, "it has a \".\" or \"..\" component"},
        {"A/..", C::Several, "it has a \".\" or \"..\" component"},
        {"./A", C::Several, "it has a \".\" or \"..\" component"},
        {"A/./B", C::Several, "it has a \".\" or \"..\" component"},
        {"B/../A", C::Several, "it has a \".\" or \"..\" component"},
        {"A//", C::Several, "it has an empty component"},
        {"A/", C::Several, "it has an empty component"},
        {"A/B", C::One, "it is not one name (it contains a \"/\")"},
        {"A/..", C::One, "it is not one name (it contains a \"/\")"},
        {"/etc", C::Several, "it is an absolute path"},
        {"a\\b", C::One, "it contains a \"\\\""},
        {"a\nb", C::One, "it contains a control character"},
        {"A.", C::One, "a component ends in a dot or a space"},
        {"A ", C::One, "a component ends in a dot or a space"},
        {"A.set", C::One, "a component ends with \".set\""},
        {"A.SET", C::One, "a component ends with \".set\""},
    };
    for (const Case& c : cases)
    {
        const std::string label = c.name.toStdString();
        if (c.reason.isEmpty())
        {
            EXPECT_TRUE(SetApi::isValidNameInFolder(c.name, c.components)) << label;
            // The folder is passed with a trailing slash here, which must not be doubled in the
            // result.
            EXPECT_EQ(SetApi::pathOfNameInFolder(QStringLiteral("/p/q/"), c.name, c.components),
                      QStringLiteral("/p/q/") + c.name)
                << label;
            // The rest of the loop body is for refused names only.
            continue;
        }
        QString why;
        EXPECT_FALSE(SetApi::isValidNameInFolder(c.name, c.components, &why)) << label;
        EXPECT_EQ(why, c.reason) << label;
        // The message quotes the folder and repeats the reason. Passing both values in one arg
        // call keeps Qt from searching the inserted name for further place markers.
        EXPECT_EQ(
            thrownMessage<RTE::InvalidArgumentError>(
                [&] { SetApi::pathOfNameInFolder(QStringLiteral("/p/q"), c.name, c.components); }),
            QStringLiteral("The name \"%1\" cannot name an entry of the folder \"/p/q\": %2").arg(c.name, c.reason))
            << label;
    }
}

TEST(SetNames, ResolvedEntryPathsFollowLinksOfTheExistingPart)
{
    // The temporary folder may itself lie behind a link. Without its canonical form the expected
    // paths could differ from the resolved ones for that reason alone.
    const QString root = QFileInfo(TestSupport::makeTempFolder()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/real/A")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/real"), root + QStringLiteral("/link")));
    EXPECT_EQ(SetApi::resolvedEntryPath(root + QStringLiteral("/link/A")), root + QStringLiteral("/real/A"));
    // "New/x" does not exist. The link before it is still resolved, and the missing rest is
    // appended as it stands.
    EXPECT_EQ(SetApi::resolvedEntryPath(root + QStringLiteral("/link/New/x")), root + QStringLiteral("/real/New/x"));
    EXPECT_EQ(SetApi::resolvedEntryPath(root + QStringLiteral("/real/A/../A")), root + QStringLiteral("/real/A"));
    // Different entries must stay different after resolving, even though one path runs through the
    // link and the other names an entry that does not exist.
    EXPECT_NE(SetApi::resolvedEntryPath(root + QStringLiteral("/link/A")),
              SetApi::resolvedEntryPath(root + QStringLiteral("/real/B")));
}

TEST(SetNames, ChildSetsAreParameterFilesInTheSetFolder)
{
    const QString folder = TestSupport::makeTempFolder();
    makeSetFile(folder + "/X");
    makeSetFile(folder + "/X/Child");
    makeSetFile(folder + "/Y");
    // A folder whose name ends in ".set" is not a parameter file, so "Y" still counts as having no
    // child sets.
    ASSERT_TRUE(QDir().mkpath(folder + "/Y/Folder.set"));
    EXPECT_TRUE(SetApi::HasChildSets(folder + "/X.set"));
    // The set may be given with or without its extension.
    EXPECT_TRUE(SetApi::HasChildSets(folder + "/X"));
    EXPECT_FALSE(SetApi::HasChildSets(folder + "/Y.set"));
    EXPECT_FALSE(SetApi::HasChildSets(folder + "/X/Child"));
    // A path where nothing exists gives false, not an error.
    EXPECT_FALSE(SetApi::HasChildSets(folder + "/none"));
}

// Mixes sets that a multi set lists as its sub sets, B and D, with others that merely lie in its
// folder, A and C, and asks with and without the exclusion.
TEST(SetNames, SetsOfAFolderWithAndWithoutSubSets)
{
    for (const SetTests::MultiSetKind& kind : SetTests::multiSetKinds())
    {
        SCOPED_TRACE(kind.name);
        const QString folder = TestSupport::makeTempFolder();
        const QString loop = folder + "/Loop";
        {
            // The block destroys the multi set object before the folder is read, so B and D have
            // to be recognised from what is stored.
            auto multiSet = kind.create(loop);
            SetTests::addNativeSubSet(*multiSet, QStringLiteral("B"));
            SetTests::addNativeSubSet(*multiSet, QStringLiteral("D"));
        }
        // C is made before A, so the expected order shows that the names come back sorted and not
        // in order of creation.
        makeSetFile(loop + "/C");
        makeSetFile(loop + "/A");
        makeSetFile(folder + "/Plain");

        // With true, the sub sets of the multi set are left out.
        EXPECT_EQ(SetApi::GetSetNamesFromPath(loop, true), (QList<QString>{loop + "/A", loop + "/C"}));
        EXPECT_EQ(SetApi::GetSetNamesFromPath(loop, false),
                  (QList<QString>{loop + "/A", loop + "/B", loop + "/C", loop + "/D"}));
        // A folder that is no multi set lists everything, with or without the exclusion.
        EXPECT_EQ(SetApi::GetSetNamesFromPath(folder, true), (QList<QString>{loop, folder + "/Plain"}));
        // The path of a parameter file is accepted too; this set's folder is empty, and so is the
        // list.
        EXPECT_TRUE(SetApi::GetSetNamesFromPath(folder + "/Plain.set", true).isEmpty());
        EXPECT_TRUE(SetApi::GetSetNamesFromPath(folder + "/none", false).isEmpty());

        const auto sets = SetApi::GetSetsFromPath(loop, true);
        // Stops the test on a wrong size, because the elements are accessed by index below.
        ASSERT_EQ(sets.size(), 2u);
        EXPECT_EQ(sets[0]->GetPath(), loop + "/A");
        EXPECT_TRUE(sets[1]->IsOpen());
    }
    // The factory is one instance shared by the whole test program, so the cache state set here
    // carries over to later tests.
    SetApi::C_SetFactory::Instance().EnableCache(false);
}

TEST(SetNames, ParameterFileCopyDropsTheIdentifierAndWritesUtf8)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString source = folder + "/Source.set";
    // Packs several rules into one text: the identifier line is indented and must still be
    // dropped, "MySetIdentifier" only ends in the same word and stays, lines end in CR LF, the
    // last one has no line end, and the title holds characters of two and three bytes in UTF-8.
    const QByteArray text = "SetType=4\r\n  SetIdentifier=Fake\r\nMySetIdentifier=kept\r\nSetTitle=M\xc3\xbc"
                            "nchen \xe2\x82\xac\r\nLast=1";
    ASSERT_TRUE(writeBytes(source, text));
    ASSERT_TRUE(SetApi::CopySetFileWithoutSetIdentifier(QFileInfo(source), QFileInfo(folder + "/Target.set")));
    // Each remaining line ends in a single LF, the last one included, and the bytes of the title
    // are unchanged.
    EXPECT_EQ(readBytes(folder + "/Target.set"),
              QByteArray("SetType=4\nMySetIdentifier=kept\nSetTitle=M\xc3\xbcnchen \xe2\x82\xac\nLast=1\n"));
    EXPECT_EQ(readBytes(source), text);
}

// Wrong arguments throw a message of their own, while a target that cannot be written gives false;
// the end of the test checks that no file is left over.
TEST(SetNames, ParameterFileCopyRefusesAndFailsWithoutTarget)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString source = folder + "/Source.set";
    ASSERT_TRUE(writeBytes(source, "SetType=4\n"));
    ASSERT_TRUE(writeBytes(folder + "/Taken.set", "x"));
    ASSERT_TRUE(QDir().mkpath(folder + "/Folder.set"));
    struct Case
    {
        QString source;
        QString target;
        QString message;
    };
    // "/./Source.set" is the source file in another spelling, so a plain text comparison of the
    // paths would not notice it. The target also exists in that case, yet the message about equal
    // files is the one expected.
    const std::vector<Case> cases = {
        {source, folder + "/./Source.set", "Source and target set file must not be the same!"},
        {folder + "/none.set", folder + "/T.set", "Source set file does not exists"},
        {folder + "/Folder.set", folder + "/T.set",
         "sourceSetFile is not a file. Make sure you have created the QFileInfo object from the set file path with "
         "the extension!"},
        {source, folder + "/Taken.set", "Target set file already exists"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                      [&] { SetApi::CopySetFileWithoutSetIdentifier(QFileInfo(c.source), QFileInfo(c.target)); }),
                  c.message);

    // A target that cannot be written gives false and leaves nothing.
    EXPECT_FALSE(SetApi::CopySetFileWithoutSetIdentifier(QFileInfo(source), QFileInfo(folder + "/none/T.set")));
    // The missing target folder must not be created on the way.
    EXPECT_FALSE(QFileInfo::exists(folder + "/none"));
    // Far larger than the limit of 16 bytes set below, so the copy cannot be written completely.
    const QByteArray large(4096, 'a');
    ASSERT_TRUE(writeBytes(folder + "/Large.set", large));
    {
        // Holds only inside this block.
        const SetTest::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(
            SetApi::CopySetFileWithoutSetIdentifier(QFileInfo(folder + "/Large.set"), QFileInfo(folder + "/T.set")));
    }
    EXPECT_FALSE(QFileInfo::exists(folder + "/T.set"));
    // Only Source.set, Taken.set and Large.set may remain. Hidden files are counted so that a
    // leftover helper file would be noticed, while "Folder.set" is a directory and does not count.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
}
} // namespace
