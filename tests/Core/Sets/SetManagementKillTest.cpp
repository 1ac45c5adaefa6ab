// The factory's management calls killed at each of their steps. A set is two entries (its
// folder and its parameter file), so a move, rename, removal or copy over a set takes
// several renames; a kill between two of them must not leave a set in halves. Each row
// runs the call once to the end, watched, for the tree it gives and for the step from which
// its journal is marked forward, then again in a forked child that is killed (SIGKILL) at
// step k for k = 1, 2, ... until the call finishes before step k. After each kill the
// parent opens the source and the target through the factory, which settles what the kill
// left: the folder tree must be exactly the tree before the call where the kill came before
// the forward mark, exactly the tree of the finished call where it came after it, with the
// sets there opening whole.

#include "KillTableSupport.h"

#include "Core/Sets/SetReplace.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using KillTable::Ending;
using KillTable::ForwardMark;
using KillTable::makeSet;
using KillTable::opensWhole;
using KillTable::Steps;
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetTest::difference;
using SetTest::folderTree;
using SetTest::Tree;
using SetTest::writeBytes;

namespace
{
//! Makes the staging folder of the set as this library does (".<name>.writing").
bool makeStaging(const QString& work)
{
    const QFileInfo info(work);
    const QString name = info.fileName().mid(1).chopped(int(QStringLiteral(".writing").size()));
    const QString made = SetApi::MakeSetStagingFolder(info.absolutePath() + QLatin1Char('/') + name);
    return made == work && QDir(made).rmdir(QStringLiteral("new"));
}

C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

//! The tree with the parameter files' bytes masked: each fixture's sets are made anew and
//! their parameter files hold the time they were made. That they read whole is checked by
//! opening the set.
Tree treeOf(const QString& dir)
{
    return KillTable::treeOf(dir, true);
}

struct Row
{
    const char* name;
    bool targetExists; //!< a set T is there before the call
    bool targetKept;   //!< the target T holds a set after the call
    bool sourceKept;   //!< the source S holds a set after the call
    std::function<bool(const QString& s, const QString& t)> run;
};

const std::vector<Row>& rows()
{
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    static const std::vector<Row> all = {
        {"Move", false, true, false, [](auto& s, auto& t) { return F().Move(s, t, true); }},
        {"Move over a set", true, true, false, [](auto& s, auto& t) { return F().Move(s, t, true); }},
        {"Move with control", false, true, false,
         [](auto& s, auto& t) { return F().Move(s, t, control, feedback, true); }},
        {"Rename", false, true, false, [](auto& s, auto&) { return F().Rename(s, QStringLiteral("T")); }},
        {"Copy replace over a set", true, true, true, [](auto& s, auto& t) { return F().Copy(s, t, true, true); }},
        {"Copy merge into a set", true, true, true, [](auto& s, auto& t) { return F().Copy(s, t, true, false); }},
        {"Copy with control", false, true, true,
         [](auto& s, auto& t) { return F().Copy(s, t, control, feedback, true, true); }},
        {"Remove", false, false, false,
         [](auto& s, auto&) {
             QString errorText;
             return F().Remove(s, errorText);
         }},
        {"Remove with control", false, false, false,
         [](auto& s, auto&) { return F().Remove(s, control, feedback, nullptr); }},
    };
    return all;
}

//! A fresh folder with the set S (and T where the row asks), a file of the user's and a
//! folder of the user's with a file of the merge's own in the target.
QString fixture(const Row& row)
{
    const QString root = TestSupport::makeTempFolder();
    const QString dir = root + QStringLiteral("/dir");
    EXPECT_TRUE(QDir().mkpath(dir));
    makeSet(dir + QStringLiteral("/S"), "source");
    if (row.targetExists)
    {
        makeSet(dir + QStringLiteral("/T"), "target");
        EXPECT_TRUE(writeBytes(dir + QStringLiteral("/T/notes.txt"), "the user's notes in the target"));
    }
    EXPECT_TRUE(writeBytes(dir + QStringLiteral("/notes.txt"), "the user's notes"));
    return dir;
}

//! Opens source and target through the factory: the settle runs for both.
void lookAtBoth(const QString& dir)
{
    F().Exists(dir + QStringLiteral("/S"));
    F().Exists(dir + QStringLiteral("/T"));
}

//! Runs the call in a forked child killed at its k-th management step.
Ending runKilledAt(const Row& row, const QString& dir, int k)
{
    return KillTable::runKilledAt(
        Steps::Management, k, [&row, &dir] { return row.run(dir + QStringLiteral("/S"), dir + QStringLiteral("/T")); });
}

TEST(SetManagementKill, AKillAtAnyStepLeavesTheTreeBeforeOrAfterTheCall)
{
    for (const Row& row : rows())
    {
        SCOPED_TRACE(row.name);
        // The tree the finished call gives, and the step from which its journal is marked
        // forward.
        const QString reference = fixture(row);
        const Tree before = treeOf(reference);
        const ForwardMark mark = ForwardMark::watch(Steps::Management, {QFileInfo(reference).path()}, [&] {
            return row.run(reference + QStringLiteral("/S"), reference + QStringLiteral("/T"));
        });
        ASSERT_TRUE(mark.succeeded());
        lookAtBoth(reference);
        const Tree finished = treeOf(reference);
        ASSERT_NE(difference(before, finished), "");

        bool ended = false;
        for (int k = 1; k <= 40 && !ended; ++k)
        {
            const bool forward = mark.forwardBefore(k);
            SCOPED_TRACE("killed at step " + std::to_string(k) +
                         (forward ? " (after the forward mark)" : " (before the forward mark)"));
            const QString dir = fixture(row);
            ASSERT_EQ(difference(before, treeOf(dir)), "");
            const Ending ending = runKilledAt(row, dir, k);
            ASSERT_NE(ending, Ending::Failed);
            ended = ending == Ending::Finished;
            if (ended)
            {
                EXPECT_EQ(k, mark.steps() + 1) << "the call took other steps than when it was watched";
            }
            lookAtBoth(dir);
            // Undone before the forward mark, finished after it.
            const Tree after = treeOf(dir);
            EXPECT_EQ(difference(forward ? finished : before, after), "")
                << (forward ? "not the tree of the finished call" : "not the tree before the call");
            EXPECT_EQ(F().Exists(dir + QStringLiteral("/S")), forward ? row.sourceKept : true);
            EXPECT_EQ(F().Exists(dir + QStringLiteral("/T")), forward ? row.targetKept : row.targetExists);
            if (F().Exists(dir + QStringLiteral("/S")))
            {
                EXPECT_TRUE(opensWhole(dir + QStringLiteral("/S")));
            }
            if (F().Exists(dir + QStringLiteral("/T")))
            {
                EXPECT_TRUE(opensWhole(dir + QStringLiteral("/T")));
            }
        }
        EXPECT_TRUE(ended) << "the call did not finish within 40 steps";
    }
}

// What the settle does with a journal it finds, made by hand: the set T was moved aside to
// "_Temp1" (folder, then parameter file) to be deleted by a call that was killed.
TEST(SetManagementKill, TheSettleFinishesOrUndoesAJournalAndDeletesNothingItCannotPlace)
{
    struct Case
    {
        const char* name;
        bool marked;      //!< the journal says every rename was made
        bool inTheWay;    //!< a file of the user's appeared at T meanwhile
        bool unreadable;  //!< the journal does not read
        bool otherLocked; //!< the other set of the change is locked by a running call
        bool throws;
        std::vector<const char*> after; //!< the entries afterwards; empty: as before
    };
    const Case cases[] = {
        {"not marked: the set comes back",
         false,
         false,
         false,
         false,
         false,
         {"T/", "T/B00001.im7", "T.set", "notes.txt"}},
        {"marked: the set goes", true, false, false, false, false, {"notes.txt"}},
        {"not marked, something at the name: nothing is deleted",
         false,
         true,
         false,
         false,
         true,
         {"T", "T.set", "_Temp1/", "_Temp1/B00001.im7", "notes.txt", ".T.writing/", ".T.writing/change",
          ".T.writing/owner"}},
        // Kept and logged: no error that would block the set.
        {"a journal that does not read is kept", false, false, true, false, false, {}},
        {"a running call's journal is left alone", true, false, false, true, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString dir = TestSupport::makeTempFolder();
        const QString work = dir + QStringLiteral("/.T.writing");
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/_Temp1")));
        ASSERT_TRUE(makeStaging(work));
        ASSERT_TRUE(writeBytes(dir + QStringLiteral("/_Temp1/B00001.im7"), "buffer"));
        ASSERT_TRUE(writeBytes(dir + QStringLiteral("/_Temp1.set"), "parameters"));
        ASSERT_TRUE(writeBytes(dir + QStringLiteral("/notes.txt"), "the user's notes"));
        if (c.inTheWay)
        {
            ASSERT_TRUE(writeBytes(dir + QStringLiteral("/T"), "the user's new file"));
        }
        const QString d = dir + QLatin1Char('/');
        const QString journal =
            QStringLiteral(R"({"sets":["%1T","%1S"],"journals":["%2"],"renames":[["%1T","%1_Temp1"],)"
                           R"(["%1T.set","%1_Temp1.set"]],"drop":["%1_Temp1","%1_Temp1.set"],"discard":[]})")
                .arg(d, work);
        ASSERT_TRUE(
            writeBytes(work + QStringLiteral("/change"), c.unreadable ? QByteArray("{\"sets\":") : journal.toUtf8()));
        if (c.marked)
        {
            ASSERT_TRUE(writeBytes(work + QStringLiteral("/renamed"), ""));
        }
        SetApi::SetReplaceLock other(d + QStringLiteral("S"));
        if (c.otherLocked)
        {
            ASSERT_TRUE(other.acquire(false));
        }
        const Tree before = folderTree(dir);
        bool threw = false;
        try
        {
            SetApi::SettleSetReplacements(d + QStringLiteral("T"));
        }
        catch (const SetApi::SetReplaceError&)
        {
            threw = true;
        }
        EXPECT_EQ(threw, c.throws);
        const Tree after = folderTree(dir);
        if (c.after.empty())
        {
            EXPECT_EQ(difference(before, after), "");
            continue;
        }
        Tree expected;
        for (const char* name : c.after)
        {
            const auto was = before.find(QString::fromUtf8(name));
            const auto moved =
                before.find(QString::fromUtf8(name).replace(QStringLiteral("T"), QStringLiteral("_Temp1")));
            expected[QString::fromUtf8(name)] = was != before.end() ? was->second : moved->second;
        }
        EXPECT_EQ(difference(expected, after), "");
    }
}
} // namespace

namespace
{
// Journals found beside a set that name entries no call on its sets could have named: an
// entry in another folder, a user's file beside the set, a path through a link in the
// parent. The settle refuses them and moves and deletes nothing; the folder tree around
// the set (the parent and the folder beside it) stays byte for byte. A journal of a copy
// merged into a set whose folder is a link, which works where the link leads, still settles.
TEST(SetManagementKill, TheSettleMovesAndDeletesNothingAJournalNamesOutsideItsSets)
{
    struct Case
    {
        const char* name;
        const char* renames; //!< JSON pairs; %1 is the parent, %2 the folder beside it
        const char* drop;
        const char* discard;
        bool marked;
        bool refused; //!< false: the legitimate linked case, which settles
    };
    const Case cases[] = {
        {"a rename back to another folder", R"([["%2moved","%1T"]])", "", "", false, true},
        {"a rename back of the set's parameter file to another folder", R"([["%2moved.set","%1T.set"]])", "", "", false,
         true},
        {"a user's file beside the set moved", R"([["%1elsewhere","%1notes.txt"]])", "", "", false, true},
        {"a path through a link in the parent", R"([["%1moved","%1link/kept"]])", "", "", false, true},
        {"a marked journal dropping a temporary entry of another folder", "", R"("%2_Temp9")", "", true, true},
        {"an undone journal discarding a temporary entry of another folder", "", "", R"("%2_Temp9")", false, true},
        {"the merge into a linked set moved aside where the link leads", R"([["%2real","%2_Temp5"]])", "",
         R"("%2_Temp6")", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString root = TestSupport::makeTempFolder();
        const QString d = root + QStringLiteral("/dir/");
        const QString o = root + QStringLiteral("/outside/");
        ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("T")));
        ASSERT_TRUE(writeBytes(d + QStringLiteral("T/B00001.im7"), "buffer"));
        ASSERT_TRUE(writeBytes(d + QStringLiteral("T.set"), "parameters"));
        ASSERT_TRUE(writeBytes(d + QStringLiteral("notes.txt"), "the user's notes"));
        ASSERT_TRUE(QDir().mkpath(o + QStringLiteral("_Temp9")));
        ASSERT_TRUE(writeBytes(o + QStringLiteral("_Temp9/kept"), "the user's file"));
        ASSERT_TRUE(writeBytes(o + QStringLiteral("kept"), "the user's other file"));
        ASSERT_TRUE(QFile::link(o.chopped(1), d + QStringLiteral("link")));
        QString set = d + QStringLiteral("T");
        if (!c.refused)
        {
            // L's folder is a link to outside/real, which the killed merge moved aside.
            set = d + QStringLiteral("L");
            ASSERT_TRUE(QDir().mkpath(o + QStringLiteral("_Temp5")));
            ASSERT_TRUE(writeBytes(o + QStringLiteral("_Temp5/B00001.im7"), "linked buffer"));
            ASSERT_TRUE(QDir().mkpath(o + QStringLiteral("_Temp6")));
            ASSERT_TRUE(writeBytes(d + QStringLiteral("L.set"), "parameters"));
            ASSERT_TRUE(QFile::link(o + QStringLiteral("real"), set));
        }
        const QString work = d + QLatin1Char('.') + QFileInfo(set).fileName() + QStringLiteral(".writing");
        ASSERT_TRUE(makeStaging(work));
        const auto paths = [&](const char* text) {
            return *text ? QString::fromUtf8(text).replace(QStringLiteral("%1"), d).replace(QStringLiteral("%2"), o)
                         : QString();
        };
        const QString journal =
            QStringLiteral(R"({"sets":["%1"],"journals":["%2"],"renames":[%3],"drop":[%4],)"
                           R"("discard":[%5]})")
                .arg(set, work, paths(c.renames).mid(1).chopped(*c.renames ? 1 : 0), paths(c.drop), paths(c.discard));
        ASSERT_TRUE(writeBytes(work + QStringLiteral("/change"), journal.toUtf8()));
        if (c.marked)
        {
            ASSERT_TRUE(writeBytes(work + QStringLiteral("/renamed"), ""));
        }
        const Tree before = folderTree(root);
        bool threw = false;
        try
        {
            SetApi::SettleSetReplacements(set);
        }
        catch (const SetApi::SetReplaceError&)
        {
            threw = true;
        }
        const Tree after = folderTree(root);
        // A journal that names what is not its sets' is kept and logged, never an error
        // that would block the set.
        EXPECT_FALSE(threw);
        if (c.refused)
        {
            EXPECT_EQ(difference(before, after), "");
            continue;
        }
        EXPECT_TRUE(QFileInfo(o + QStringLiteral("real/B00001.im7")).isFile());
        EXPECT_FALSE(QFileInfo::exists(o + QStringLiteral("_Temp5")));
        EXPECT_FALSE(QFileInfo::exists(o + QStringLiteral("_Temp6")));
        EXPECT_FALSE(QFileInfo::exists(work));
        EXPECT_TRUE(QFileInfo(o + QStringLiteral("_Temp9/kept")).isFile());
    }
}
} // namespace

namespace
{
// A copy over a set killed while it copied the parameter file: the file copy writes under a
// hidden name beside the copy's temporary parameter file. Undoing the journal takes that
// unfinished part with the copy; a user's files of such names that the journal does not
// name stay.
TEST(SetManagementKill, UndoingAStoppedCopyTakesItsUnfinishedParameterFileToo)
{
    struct Case
    {
        const char* name;
        const char* partial; //!< the hidden file the stopped copy left, or none
        bool marked;
    };
    const Case cases[] = {
        {"stopped while the parameter file was copied", "._Temp8.set.copying", false},
        {"stopped while the folder was copied", "", false},
        {"marked: nothing of the copy is taken", "._Temp8.set.copying", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString dir = TestSupport::makeTempFolder();
        const QString d = dir + QLatin1Char('/');
        const QString work = d + QStringLiteral(".T.writing");
        makeSet(d + QStringLiteral("T"), "target");
        ASSERT_TRUE(makeStaging(work));
        ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("_Temp7")));
        ASSERT_TRUE(writeBytes(d + QStringLiteral("_Temp7/B00001.im7"), "copied"));
        ASSERT_TRUE(writeBytes(d + QStringLiteral(".notes.copying"), "the user's"));
        ASSERT_TRUE(writeBytes(d + QStringLiteral("._Temp9.set.copying"), "the user's too"));
        if (*c.partial)
        {
            ASSERT_TRUE(writeBytes(d + QString::fromUtf8(c.partial), "half a parameter file"));
        }
        const QString journal = QStringLiteral(R"({"sets":["%1T"],"journals":["%2"],"renames":[],"drop":[],)"
                                               R"("discard":["%1_Temp7","%1_Temp8.set"]})")
                                    .arg(d, work);
        ASSERT_TRUE(writeBytes(work + QStringLiteral("/change"), journal.toUtf8()));
        if (c.marked)
        {
            ASSERT_TRUE(writeBytes(work + QStringLiteral("/renamed"), ""));
        }
        Tree expected = treeOf(dir);
        for (auto entry = expected.begin(); entry != expected.end();)
        {
            const bool gone = entry->first.startsWith(QLatin1String(".T.writing")) ||
                              (!c.marked && (entry->first.startsWith(QLatin1String("_Temp7")) ||
                                             entry->first == QLatin1String("._Temp8.set.copying")));
            entry = gone ? expected.erase(entry) : std::next(entry);
        }
        EXPECT_TRUE(F().Exists(d + QStringLiteral("T")));
        EXPECT_EQ(difference(expected, treeOf(dir)), "");
        EXPECT_TRUE(opensWhole(d + QStringLiteral("T")));
    }
}
} // namespace

namespace
{
// A link at the name of a set's lock file (".S.writing.lock"), dangling or to a file in
// another folder: the lock is never made through it. Looking at the set writes nothing,
// and a call on the set does its work without creating, changing or deleting anything in
// the other folder or the link itself.
TEST(SetManagementKill, ALinkAtTheLockNameIsNeverFollowed)
{
    struct Case
    {
        const char* name;
        bool dangling;
        bool sourceKept;
        bool targetMade;
        std::function<bool(const QString& s, const QString& t)> run;
    };
    const Case cases[] = {
        {"Exists, dangling link", true, true, false, [](auto& s, auto&) { return F().Exists(s); }},
        {"Open, link to a file", false, true, false, [](auto& s, auto&) { return opensWhole(s); }},
        // A change of the set is refused while an entry that is not this library's lock sits
        // at the lock's name (the lock is never made through it); reading and copying out work.
        {"Move, dangling link", true, true, false, [](auto& s, auto& t) { return !F().Move(s, t, true); }},
        {"Remove, link to a file", false, true, false,
         [](auto& s, auto&) {
             QString errorText;
             return !F().Remove(s, errorText) && !errorText.isEmpty();
         }},
        {"Copy, dangling link", true, true, true, [](auto& s, auto& t) { return F().Copy(s, t, true, true); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString root = TestSupport::makeTempFolder();
        const QString d = root + QStringLiteral("/dir/");
        const QString o = root + QStringLiteral("/outside/");
        ASSERT_TRUE(QDir().mkpath(d));
        ASSERT_TRUE(QDir().mkpath(o));
        makeSet(d + QStringLiteral("S"), "source");
        if (!c.dangling)
        {
            ASSERT_TRUE(writeBytes(o + QStringLiteral("lead"), "the user's file"));
        }
        ASSERT_TRUE(QFile::link(o + QStringLiteral("lead"), d + QStringLiteral(".S.writing.lock")));
        const Tree outside = folderTree(o);
        const Tree before = folderTree(root);
        EXPECT_TRUE(c.run(d + QStringLiteral("S"), d + QStringLiteral("T")));
        EXPECT_EQ(difference(outside, folderTree(o)), "");
        EXPECT_TRUE(QFileInfo(d + QStringLiteral(".S.writing.lock")).isSymLink());
        EXPECT_EQ(F().Exists(d + QStringLiteral("S")), c.sourceKept);
        EXPECT_EQ(F().Exists(d + QStringLiteral("T")), c.targetMade);
        if (c.sourceKept && !c.targetMade)
        {
            EXPECT_EQ(difference(before, folderTree(root)), "");
        }
        for (const auto& [name, bytes] : folderTree(root))
            EXPECT_FALSE(name.contains(QLatin1String(".writing/"))) << name.toStdString();
    }
}
} // namespace

namespace
{
//! Writes a file, making the folders it is in.
bool putFile(const QString& path, const QByteArray& bytes)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && writeBytes(path, bytes);
}

// Entries of a user's beside a set that only have the name of a staging folder: looking at
// the set keeps them, byte for byte, and what they lead to. What a stopped replacement
// leaves (a staging folder holding only its unfinished new set) still goes.
TEST(SetManagementKill, LookingAtASetKeepsAUsersEntriesNamedLikeAStagingFolder)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& d, const QString& o)> make;
        bool cleared; //!< the staging folder is the system's and goes
    };
    const Case cases[] = {
        {"a folder with a user's file",
         [](auto& d, auto&) { EXPECT_TRUE(putFile(d + QStringLiteral(".S.writing/notes.txt"), "mine")); }, false},
        {"a folder with a user's file beside an unfinished new set",
         [](auto& d, auto&) {
             EXPECT_TRUE(putFile(d + QStringLiteral(".S.writing/new/S/B00001.im7"), "new"));
             EXPECT_TRUE(putFile(d + QStringLiteral(".S.writing/sub/notes.txt"), "mine"));
         },
         false},
        {"a link to a folder of the user's",
         [](auto& d, auto& o) {
             EXPECT_TRUE(putFile(o + QStringLiteral("new/notes.txt"), "mine"));
             EXPECT_TRUE(QFile::link(o.chopped(1), d + QStringLiteral(".S.writing")));
         },
         false},
        {"a file", [](auto& d, auto&) { EXPECT_TRUE(putFile(d + QStringLiteral(".S.writing"), "mine")); }, false},
        {"a stopped replacement's unfinished new set",
         [](auto& d, auto&) {
             EXPECT_TRUE(makeStaging(d + QStringLiteral(".S.writing")));
             EXPECT_TRUE(putFile(d + QStringLiteral(".S.writing/new/S/B00001.im7"), "new"));
             EXPECT_TRUE(putFile(d + QStringLiteral(".S.writing/journal.Ab12xY"), "{\"tar"));
         },
         true},
        {"a replacement stopped between making its folder of the old set and writing its journal",
         [](auto& d, auto&) {
             EXPECT_TRUE(makeStaging(d + QStringLiteral(".S.writing")));
             EXPECT_TRUE(putFile(d + QStringLiteral(".S.writing/new/S/B00001.im7"), "new"));
             EXPECT_TRUE(putFile(d + QStringLiteral(".S.writing/new/S.set"), "new"));
             EXPECT_TRUE(QDir().mkpath(d + QStringLiteral(".S.writing/old/S")));
         },
         true},
        {"a folder named old that holds a user's file",
         [](auto& d, auto&) {
             EXPECT_TRUE(putFile(d + QStringLiteral(".S.writing/new/S/B00001.im7"), "new"));
             EXPECT_TRUE(putFile(d + QStringLiteral(".S.writing/old/S/notes.txt"), "mine"));
         },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString root = TestSupport::makeTempFolder();
        const QString d = root + QStringLiteral("/dir/");
        const QString o = root + QStringLiteral("/outside/");
        ASSERT_TRUE(QDir().mkpath(d));
        ASSERT_TRUE(QDir().mkpath(o));
        makeSet(d + QStringLiteral("S"), "source");
        c.make(d, o);
        Tree expected = folderTree(root);
        if (c.cleared)
            for (auto entry = expected.begin(); entry != expected.end();)
                entry =
                    entry->first.startsWith(QLatin1String("dir/.S.writing")) ? expected.erase(entry) : std::next(entry);
        EXPECT_TRUE(F().Exists(d + QStringLiteral("S")));
        EXPECT_TRUE(opensWhole(d + QStringLiteral("S")));
        EXPECT_EQ(difference(expected, folderTree(root)), "");
    }
}
} // namespace
