// The set trash can: sets moved in whole and brought back to where they were, the side file
// that records their former place, and the folders that a trash can must never empty.

#include "SetFileTestSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetTrashCan.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"

#include "Utils/QtPrinters.h"
#include "FolderTree.h"
#include "StoredMultiSetSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
using SetApi::SetTrashCan;
using SetTest::folderTree;
using SetTest::readBytes;
using SetTest::subTree;
using SetTest::Tree;
using SetTest::writeBytes;

//! A native set with two buffer files of its own bytes.
QString makeSet(const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(QDir().mkpath(folder));
    const std::shared_ptr<SetApi::I_Set> set =
        SetApi::C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    EXPECT_TRUE(set->IsOpen()) << path.toStdString();
    set->Close();
    EXPECT_TRUE(writeBytes(path + QStringLiteral("/B00001.im7"), "first of " + path.toUtf8()));
    EXPECT_TRUE(writeBytes(path + QStringLiteral("/B00002.im7"), "second of " + path.toUtf8()));
    return path;
}

//! The set's folder and parameter file as they lie on disk.
Tree setOnDisk(const QString& path)
{
    Tree entries = subTree(folderTree(QFileInfo(path).absolutePath()), QFileInfo(path).fileName());
    entries[QStringLiteral(".set")] = readBytes(path + QStringLiteral(".set"));
    return entries;
}

TEST(SetTrashCan, PutAndRestoreKeepSetsWholeAndRecordSubFolders)
{
    const QString project = TestSupport::makeTempFolder();
    const QString top = makeSet(project, QStringLiteral("Run"));
    const QString nested = makeSet(project + QStringLiteral("/sub"), QStringLiteral("Run"));
    const Tree topBefore = setOnDisk(top);
    const Tree nestedBefore = setOnDisk(nested);

    SetTrashCan trashCan(project + QStringLiteral("/Trash"), project, false, false);
    ASSERT_TRUE(trashCan.isValid());
    EXPECT_EQ(trashCan.getRootFolder(), project + QStringLiteral("/Trash"));
    ASSERT_TRUE(trashCan.put(top));
    ASSERT_TRUE(trashCan.put(nested));
    const QString trash = project + QStringLiteral("/Trash");
    EXPECT_EQ(setOnDisk(trash + QStringLiteral("/Run")), topBefore);
    EXPECT_EQ(setOnDisk(trash + QStringLiteral("/Run_01")), nestedBefore);
    // The name in the trash says where the first set came from; the second needs the record.
    EXPECT_FALSE(QFileInfo::exists(trash + QStringLiteral("/Run.originalSetName")));
    EXPECT_EQ(readBytes(trash + QStringLiteral("/Run_01.originalSetName")), QByteArray("sub/Run"));
    EXPECT_FALSE(QFileInfo::exists(top + QStringLiteral(".set")));
    EXPECT_FALSE(QFileInfo::exists(nested));

    QList<QString> inTrash = trashCan.getSetsInTrashCan();
    std::sort(inTrash.begin(), inTrash.end());
    EXPECT_EQ(inTrash, (QList<QString>{trash + QStringLiteral("/Run"), trash + QStringLiteral("/Run_01")}));

    ASSERT_TRUE(trashCan.restore(inTrash));
    EXPECT_TRUE(trashCan.getErrors().isEmpty());
    EXPECT_EQ(setOnDisk(top), topBefore);
    EXPECT_EQ(setOnDisk(nested), nestedBefore);
    EXPECT_TRUE(folderTree(trash).empty());
}

// A folder beside a parameter-file name that is a link to nothing, or beside no parameter
// file at all, names no set: put refuses it as the removing calls do, and nothing moves.
TEST(SetTrashCan, PutRefusesANameThatNamesNoSet)
{
    const QString root = TestSupport::makeTempFolder();
    const QString project = root + QStringLiteral("/project");
    SetTrashCan trashCan(project + QStringLiteral("/trash"), project, false, false);
    ASSERT_TRUE(trashCan.isValid());
    struct Row
    {
        const char* name;
        std::function<void(const QString& x)> make;
    };
    const Row rows[] = {
        {"folder beside a dangling link",
         [](const QString& x) {
             ASSERT_TRUE(QFile::remove(x + QStringLiteral(".set")));
             ASSERT_TRUE(QFile::link(QStringLiteral("nowhere.set"), x + QStringLiteral(".set")));
         }},
        {"folder without a parameter file",
         [](const QString& x) { ASSERT_TRUE(QFile::remove(x + QStringLiteral(".set"))); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const QString folder = project + QStringLiteral("/") + QString::fromUtf8(row.name).replace(' ', '_');
        const QString x = makeSet(folder, QStringLiteral("x"));
        row.make(x);
        ASSERT_FALSE(SetApi::C_SetFactory::Instance().Exists(x));
        const Tree before = folderTree(root);
        EXPECT_FALSE(trashCan.put(x));
        EXPECT_EQ(folderTree(root), before);
    }
}

//! The four ways to put one path: alone or in a list, with or without activity objects.
struct PutCall
{
    const char* name;
    std::function<bool(SetTrashCan&, const QString&)> put;
};

const std::vector<PutCall>& putCalls()
{
    static const std::vector<PutCall> calls = {
        {"put(path)", [](SetTrashCan& can, const QString& path) { return can.put(path); }},
        {"put(path, control, feedback)",
         [](SetTrashCan& can, const QString& path) {
             RTE::DummyActivityControl control;
             RTE::ActivityFeedback feedback;
             return can.put(path, control, feedback);
         }},
        {"put(list)", [](SetTrashCan& can, const QString& path) { return can.put(QList<QString>{path}); }},
        {"put(list, control, feedback)",
         [](SetTrashCan& can, const QString& path) {
             RTE::DummyActivityControl control;
             RTE::ActivityFeedback feedback;
             return can.put(QList<QString>{path}, control, feedback);
         }},
    };
    return calls;
}

//! What the set log received while the call ran.
QStringList loggedDuring(const std::function<void()>& call)
{
    QStringList log;
    SetApi::SetLogger::instance().setHandler([&log](const QString&, const QString& entry) { log.append(entry); });
    call();
    SetApi::SetLogger::instance().setHandler({});
    return log;
}

// Every put refuses what names no set or a sub set that its multi set lists (a sub set goes
// through its multi set, which keeps its list): nothing moves, the path is in getErrors()
// and the set log says why, naming it.
TEST(SetTrashCan, EveryPutRefusesWhatItMustNotTakeWithThePathInTheErrorsAndTheReasonInTheLog)
{
    struct Row
    {
        const char* name;
        //! The path to put, made in the project folder D.
        std::function<QString(const QString& d)> make;
    };
    const Row rows[] = {
        {"empty name", [](const QString&) { return QString(); }},
        {"current folder", [](const QString&) { return QStringLiteral("."); }},
        {"parent folder", [](const QString&) { return QStringLiteral(".."); }},
        {"plain folder",
         [](const QString& d) {
             EXPECT_TRUE(QDir().mkpath(d + QStringLiteral("/plain")));
             return d + QStringLiteral("/plain");
         }},
        {"set name with a trailing dot", [](const QString& d) { return makeSet(d, QStringLiteral("x")) + "."; }},
        {"set folder and \"/.\"", [](const QString& d) { return makeSet(d, QStringLiteral("x")) + "/."; }},
        {"listed sub set",
         [](const QString& d) {
             auto multiSet = SetApi::MultiSet::Create(d + QStringLiteral("/m"), QString(), SetApi::I_Set::SET_TYPE_IMAGE);
             MultiSetTests::addNativeSubSet(*multiSet, QStringLiteral("Sub1"), 1);
             MultiSetTests::addNativeSubSet(*multiSet, QStringLiteral("Sub2"), 1);
             multiSet->Close();
             return d + QStringLiteral("/m/Sub1");
         }},
        {"listed sub set by its parameter file",
         [](const QString& d) {
             auto multiSet = SetApi::MultiSet::Create(d + QStringLiteral("/m"), QString(), SetApi::I_Set::SET_TYPE_IMAGE);
             MultiSetTests::addNativeSubSet(*multiSet, QStringLiteral("Sub1"), 1);
             multiSet->Close();
             return d + QStringLiteral("/m/Sub1.set");
         }},
    };
    for (const PutCall& call : putCalls())
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(call.name) + ", " + row.name);
            const QString d = TestSupport::makeTempFolder();
            SetTrashCan trashCan(d + QStringLiteral("/Trash"), d, false, false);
            ASSERT_TRUE(trashCan.isValid());
            const QString path = row.make(d);
            const Tree before = folderTree(d);
            bool moved = true;
            const QStringList log = loggedDuring([&] { moved = call.put(trashCan, path); });
            EXPECT_FALSE(moved);
            EXPECT_EQ(folderTree(d), before);
            EXPECT_EQ(trashCan.getErrors(), QList<QString>{path});
            const QString quoted = QLatin1Char('"') + path + QLatin1Char('"');
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& entry) {
                return entry.contains(quoted) && entry.contains(QStringLiteral("failed"));
            })) << log.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// The factory takes "x", "x.set" and "x.SET" for the set x: so does every put, which moves
// the whole set into the trash can and records no error.
TEST(SetTrashCan, EveryPutTakesTheSetByItsParameterFileAsTheFactoryDoes)
{
    for (const PutCall& call : putCalls())
    {
        for (const QString suffix : {QString(), QStringLiteral(".set"), QStringLiteral(".SET"), QStringLiteral(".Set")})
        {
            SCOPED_TRACE(std::string(call.name) + ", suffix \"" + suffix.toStdString() + "\"");
            const QString d = TestSupport::makeTempFolder();
            const QString x = makeSet(d, QStringLiteral("x"));
            ASSERT_TRUE(SetApi::C_SetFactory::Instance().Exists(x + suffix));
            const Tree before = setOnDisk(x);
            SetTrashCan trashCan(d + QStringLiteral("/Trash"), d, false, false);
            EXPECT_TRUE(call.put(trashCan, x + suffix));
            EXPECT_TRUE(trashCan.getErrors().isEmpty());
            EXPECT_FALSE(QFileInfo::exists(x));
            EXPECT_FALSE(QFileInfo::exists(x + QStringLiteral(".set")));
            EXPECT_EQ(setOnDisk(d + QStringLiteral("/Trash/x")), before);
        }
    }
}

TEST(SetTrashCan, RootIsComparedByPathComponents)
{
    // /base/proj is no folder of /base/project2/Run, though its text begins that one's.
    const QString base = TestSupport::makeTempFolder();
    const QString project = base + QStringLiteral("/proj");
    ASSERT_TRUE(QDir().mkpath(project));
    const QString outside = makeSet(base + QStringLiteral("/project2"), QStringLiteral("Run"));
    const Tree before = setOnDisk(outside);

    SetTrashCan trashCan(base + QStringLiteral("/Trash"), project, false, false);
    ASSERT_TRUE(trashCan.put(outside));
    const QString trashed = base + QStringLiteral("/Trash/Run");
    EXPECT_EQ(SetTrashCan::getOriginalSetName(trashed), outside);
    // With a project, a set from outside it comes back into the project by its name.
    ASSERT_TRUE(trashCan.restore(QList<QString>{trashed}));
    EXPECT_EQ(setOnDisk(project + QStringLiteral("/Run")), before);
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/Trash/Run.originalSetName")));
}

TEST(SetTrashCan, WithoutProjectTheWholeFormerPathIsRecordedAndRestored)
{
    const QString base = TestSupport::makeTempFolder();
    const QString path = makeSet(base + QStringLiteral("/deep/er"), QStringLiteral("Run"));
    const Tree before = setOnDisk(path);
    SetTrashCan trashCan(base + QStringLiteral("/Trash"), QString(), false, false);
    ASSERT_TRUE(trashCan.put(path));
    const QString trashed = base + QStringLiteral("/Trash/Run");
    EXPECT_EQ(readBytes(trashed + QStringLiteral(".originalSetName")), path.toUtf8());
    ASSERT_TRUE(trashCan.restore(QList<QString>{trashed + QStringLiteral(".set")}));
    EXPECT_EQ(setOnDisk(path), before);

    // A set without record has no known place: it stays in the trash can.
    const QString stray = makeSet(base + QStringLiteral("/Trash"), QStringLiteral("Stray"));
    EXPECT_FALSE(trashCan.restore(QList<QString>{stray}));
    EXPECT_EQ(trashCan.getErrors(), QList<QString>{stray});
    EXPECT_TRUE(QFileInfo::exists(stray + QStringLiteral(".set")));
}

TEST(SetTrashCan, RecordsLeavingTheProjectRestoreIntoItByName)
{
    struct Case
    {
        const char* what;
        QByteArray record;
        QString restoredAt;
    };
    const QString base = TestSupport::makeTempFolder();
    const std::vector<Case> cases = {
        {"relative with blanks and a line end", "  sub/Place\n", "sub/Place"},
        {"leaving through ..", "../outside/Place", "Place"},
        {"leaving through .. inside", "sub/../../x/Place", "Place"},
        {"absolute", (base + "/elsewhere/Place").toUtf8(), "Place"},
        {"only ..", "..", "Kept"},
    };
    for (const Case& c : cases)
    {
        const QString project = TestSupport::makeTempFolder();
        ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/sub")));
        SetTrashCan trashCan(project + QStringLiteral("/Trash"), project, false, false);
        const QString trashed = makeSet(project + QStringLiteral("/Trash"), QStringLiteral("Kept"));
        const Tree before = setOnDisk(trashed);
        ASSERT_TRUE(writeBytes(trashed + QStringLiteral(".originalSetName"), c.record));
        ASSERT_TRUE(trashCan.restore(QList<QString>{trashed})) << c.what;
        EXPECT_EQ(setOnDisk(project + QLatin1Char('/') + c.restoredAt), before) << c.what;
        EXPECT_TRUE(folderTree(project + QStringLiteral("/Trash")).empty()) << c.what;
        EXPECT_TRUE(folderTree(base).empty()) << c.what;
    }
}

TEST(SetTrashCan, FoldersThatHoldTheProjectMakeAnInvalidTrashCanThatDeletesNothing)
{
    const QString base = TestSupport::makeTempFolder();
    const QString project = base + QStringLiteral("/project");
    const QString path = makeSet(project, QStringLiteral("Run"));
    const Tree before = folderTree(base);
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(project));
    const std::vector<QString> trashFolders = {QString(), QStringLiteral("/"),
                                               project,   project + QStringLiteral("/"),
                                               base,      project + QStringLiteral("/sub/..")};
    for (const QString& folder : trashFolders)
    {
        for (const bool background : {false, true})
        {
            {
                SetTrashCan trashCan(folder, project, true, background);
                EXPECT_FALSE(trashCan.isValid()) << folder.toStdString();
                EXPECT_FALSE(trashCan.put(path)) << folder.toStdString();
                EXPECT_FALSE(trashCan.put(QList<QString>{path}));
                EXPECT_FALSE(trashCan.restore(QList<QString>{path}));
                EXPECT_TRUE(trashCan.getSetsInTrashCan().isEmpty());
                trashCan.empty();
            }
            EXPECT_EQ(folderTree(base), before) << folder.toStdString();
        }
    }
    QDir::setCurrent(current);

    // A folder that cannot be made.
    ASSERT_TRUE(writeBytes(base + QStringLiteral("/file"), "x"));
    EXPECT_FALSE(SetTrashCan(base + QStringLiteral("/file/Trash"), project, false, false).isValid());
}

TEST(SetTrashCan, EmptyingRemovesLinksNeverTheirTargets)
{
    const QString base = TestSupport::makeTempFolder();
    const QString keep = makeSet(base + QStringLiteral("/keep"), QStringLiteral("Data"));
    const Tree kept = folderTree(base + QStringLiteral("/keep"));
    for (const bool background : {false, true})
    {
        const QString trash = base + QStringLiteral("/Trash");
        {
            SetTrashCan trashCan(trash, QString(), false, background);
            ASSERT_TRUE(trashCan.isValid());
            makeSet(trash, QStringLiteral("Old"));
            ASSERT_TRUE(QFile::link(keep, trash + QStringLiteral("/linkToFolder")));
            ASSERT_TRUE(QFile::link(keep + QStringLiteral(".set"), trash + QStringLiteral("/linkToFile.set")));
            ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/Old/inner")));
            ASSERT_TRUE(QFile::link(keep, trash + QStringLiteral("/Old/inner/deepLink")));
            trashCan.empty();
        }
        // The destructor waits for an emptying in the background.
        EXPECT_TRUE(QFileInfo(trash).isDir());
        EXPECT_TRUE(folderTree(trash).empty());
        EXPECT_EQ(folderTree(base + QStringLiteral("/keep")), kept);
    }

    // Removed when destroyed: the trash folder goes, what its links lead to stays.
    {
        SetTrashCan trashCan(base + QStringLiteral("/Gone"), QString(), true, false);
        ASSERT_TRUE(QFile::link(keep, base + QStringLiteral("/Gone/link")));
    }
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/Gone")));
    EXPECT_EQ(folderTree(base + QStringLiteral("/keep")), kept);
}

TEST(SetTrashCan, SideFilesOfFailedMovesAreNotLeftBehind)
{
    const QString project = TestSupport::makeTempFolder();
    const QString trash = project + QStringLiteral("/Trash");
    SetTrashCan trashCan(trash, project, false, false);
    const QString nested = makeSet(project + QStringLiteral("/sub"), QStringLiteral("Run"));
    const Tree before = setOnDisk(nested);

    // A cancelled move leaves the set whole and takes its record away again.
    RTE::ActivityControl cancelled;
    cancelled.cancel();
    RTE::ActivityFeedback feedback;
    EXPECT_FALSE(trashCan.put(nested, cancelled, feedback));
    EXPECT_EQ(setOnDisk(nested), before);
    EXPECT_TRUE(folderTree(trash).empty());

    // A record that cannot be written refuses the move.
    {
        const SetTest::FileSizeLimit limit(1);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(trashCan.put(nested));
    }
    EXPECT_EQ(setOnDisk(nested), before);
    EXPECT_TRUE(folderTree(trash).empty());

    // A stale record under the name the set gets is not taken for the set's.
    const QString top = makeSet(project, QStringLiteral("Top"));
    ASSERT_TRUE(writeBytes(trash + QStringLiteral("/Top.originalSetName"), "elsewhere/Top"));
    ASSERT_TRUE(trashCan.put(top));
    EXPECT_FALSE(QFileInfo::exists(trash + QStringLiteral("/Top.originalSetName")));
    ASSERT_TRUE(trashCan.restore(QList<QString>{trash + QStringLiteral("/Top")}));
    EXPECT_TRUE(QFileInfo::exists(top + QStringLiteral(".set")));
}

// Emptying takes every entry, also where a program filled the trash folder with entries at
// the look-alike names of a trashed set's staging folders and locks: which set each entry
// belongs to is decided once, as the folder was listed, and a removal of some of them does
// not make the others count as no one's (and so be passed over).
TEST(SetTrashCan, EmptyingRemovesEveryEntryOfLookAlikeNames)
{
    for (const int lookAlikes : {5, 40})
    {
        SCOPED_TRACE(std::to_string(lookAlikes) + " look-alike names");
        const QString project = TestSupport::makeTempFolder();
        const QString trash = project + QStringLiteral("/Trash");
        SetTrashCan trashCan(trash, project, false, false);
        ASSERT_TRUE(trashCan.put(makeSet(project, QStringLiteral("Run"))));
        for (int i = 1; i <= lookAlikes; ++i)
            ASSERT_TRUE(writeBytes(trash + QStringLiteral("/.Run.writing.%1").arg(i), "a program's file"));
        ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/.Run.writing.%1").arg(lookAlikes + 1)));
        ASSERT_TRUE(
            writeBytes(trash + QStringLiteral("/.Run.writing.%1/inside").arg(lookAlikes + 1), "a program's folder"));
        for (const char* other : {".Run.writing.lck1", ".Run.writing.lck2", ".Run.writingX", ".Other.writing.2",
                                  "notes.txt", "Run.originalSetName.txt"})
            ASSERT_TRUE(writeBytes(trash + QLatin1Char('/') + QLatin1String(other), "a program's file"));
        ASSERT_GT(folderTree(trash).size(), std::size_t(lookAlikes));
        trashCan.empty();
        EXPECT_EQ(folderTree(trash), Tree());
        EXPECT_TRUE(QFileInfo(trash).isDir());
    }
}

TEST(SetTrashCan, ListsErrorsAndSetsInTheFolder)
{
    const QString project = TestSupport::makeTempFolder();
    const QString trash = project + QStringLiteral("/Trash");
    SetTrashCan trashCan(trash, project, false, false);
    const QString run = makeSet(project, QStringLiteral("Run"));
    const QString missing = project + QStringLiteral("/Missing");
    EXPECT_FALSE(trashCan.put(missing));
    EXPECT_EQ(trashCan.getErrors(), QList<QString>{missing});
    EXPECT_FALSE(trashCan.put(QList<QString>{run, missing}));
    EXPECT_EQ(trashCan.getErrors(), QList<QString>{missing});
    EXPECT_TRUE(trashCan.put(QList<QString>{}));
    EXPECT_TRUE(trashCan.getErrors().isEmpty());
    EXPECT_TRUE(trashCan.restore(QList<QString>{}));

    ASSERT_TRUE(writeBytes(trash + QStringLiteral("/Other.set"), "SetType = 0;\n"));
    ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/Folder.set")));
    QList<QString> sets = trashCan.getSetsInTrashCan();
    std::sort(sets.begin(), sets.end());
    EXPECT_EQ(sets, (QList<QString>{trash + QStringLiteral("/Other"), trash + QStringLiteral("/Run")}));
    EXPECT_TRUE(SetTrashCan::getOriginalSetName(trash + QStringLiteral("/Run")).isNull());
}

//! A name of `bytes` bytes as the file system stores it, of letters that take `width` bytes
//! each (1 to 4), filled up with plain letters.
QString nameOfBytes(int bytes, int width)
{
    const QString letter = width == 1   ? QStringLiteral("a")
                           : width == 2 ? QStringLiteral("\u00e4")
                           : width == 3 ? QStringLiteral("\u20ac")
                                        : QStringLiteral("\U0001F600");
    QString name;
    while (QFile::encodeName(name + letter).size() <= bytes)
        name += letter;
    while (QFile::encodeName(name).size() < bytes)
        name += QLatin1Char('b');
    return name;
}

//! Puts two sets of the name (in the folders one and two of a project) into the trash can
//! and brings them back: both must arrive in the trash can whole, each under a name with
//! room for its record, and come back to their own names, whole.
void trashAndRestoreTwoSetsNamed(const QString& name, bool withProject)
{
    const QByteArray record = ".originalSetName";
    const QString project = TestSupport::makeTempFolder();
    // Two sets of the name: the second meets the first's name in the trash can.
    const QString first = makeSet(project + QStringLiteral("/one"), name);
    const QString second = makeSet(project + QStringLiteral("/two"), name);
    const Tree firstBefore = setOnDisk(first);
    const Tree secondBefore = setOnDisk(second);
    const QString trash = project + QStringLiteral("/Trash");
    SetTrashCan trashCan(trash, withProject ? project : QString(), false, false);
    ASSERT_TRUE(trashCan.put(first));
    ASSERT_TRUE(trashCan.put(second));
    EXPECT_FALSE(QFileInfo::exists(first + QStringLiteral(".set")));
    EXPECT_FALSE(QFileInfo::exists(second + QStringLiteral(".set")));

    const QList<QString> trashed = trashCan.getSetsInTrashCan();
    ASSERT_EQ(trashed.size(), 2);
    for (const QString& set : trashed)
    {
        EXPECT_LE(QFile::encodeName(QFileInfo(set).fileName() + QString::fromLatin1(record)).size(), NAME_MAX)
            << set.toStdString();
        EXPECT_TRUE(QFileInfo(set).isDir());
        // The record of a set whose name in the trash can is not its own says where it
        // came from.
        const QString inTrash = QFileInfo(set).fileName();
        if (inTrash != name)
        {
            EXPECT_TRUE(SetTrashCan::getOriginalSetName(set).endsWith(QLatin1Char('/') + name)) << set.toStdString();
            // The name's beginning, whole letters only, and a counter.
            const QString kept =
                inTrash.left(std::max(inTrash.lastIndexOf(QLatin1Char('_')), inTrash.lastIndexOf(QLatin1Char('~'))));
            EXPECT_FALSE(kept.isEmpty());
            EXPECT_TRUE(name.startsWith(kept)) << set.toStdString();
            EXPECT_FALSE(inTrash.contains(QChar::ReplacementCharacter)) << set.toStdString();
        }
    }

    ASSERT_TRUE(trashCan.restore(trashed));
    EXPECT_EQ(setOnDisk(first), firstBefore);
    EXPECT_EQ(setOnDisk(second), secondBefore);
    EXPECT_EQ(QDir(trash).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Every set the library makes can be put into the trash can and brought back, whatever the
// length of its name up to the longest a create takes: a name whose record would not fit
// beside it ("<name>.originalSetName") is trashed under a shorter name, and the record
// keeps where it came from; a name taken in the trash can gives way to a free one that
// fits ("_01" while it fits, else a shorter one).
TEST(SetTrashCan, EverySetTheLibraryMakesIsTrashedAndRestoredWhateverTheLengthOfItsName)
{
    // Around the lengths where "_01" stops fitting (237) and the record stops fitting (240);
    // without a project the record holds the whole former path.
    const std::vector<std::pair<int, bool>> rows = {
        {236, true},
        {237, true},
        {240, true},
        {SetApi::longestSetNameWithLock, true},
        {SetApi::longestSetNameWithLock, false},
    };
    for (const auto& [bytes, withProject] : rows)
    {
        SCOPED_TRACE(std::to_string(bytes) + " bytes" + (withProject ? ", in a project" : ", no project"));
        const QString name = nameOfBytes(bytes, 1);
        ASSERT_EQ(QFile::encodeName(name).size(), bytes);
        trashAndRestoreTwoSetsNamed(name, withProject);
    }
}

// The shorter name in the trash can is never cut inside a letter of several bytes.
TEST(SetTrashCan, ALongNameOfLettersOfSeveralBytesIsShortenedBetweenLetters)
{
    for (const int width : {2, 3, 4})
    {
        SCOPED_TRACE(std::to_string(width) + "-byte letters");
        const QString name = nameOfBytes(SetApi::longestSetNameWithLock, width);
        ASSERT_EQ(QFile::encodeName(name).size(), SetApi::longestSetNameWithLock);
        trashAndRestoreTwoSetsNamed(name, true);
    }
}
} // namespace
