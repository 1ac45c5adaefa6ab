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
} // namespace

namespace
{
// A link at the name of a set's lock file (".S.writing.lock"), dangling or to a file in
// another folder: the lock is never made through it, and the link does not block the set.
// Looking at the set writes nothing, and a call on the set does its work without creating,
// changing or deleting anything in the other folder or the link itself.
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
        // A change of the set takes the lock at the set's next lock name.
        {"Move, dangling link", true, false, true, [](auto& s, auto& t) { return F().Move(s, t, true); }},
        {"Remove, link to a file", false, false, false,
         [](auto& s, auto&) {
             QString errorText;
             return F().Remove(s, errorText) && errorText.isEmpty();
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
        {
            EXPECT_FALSE(name.contains(QLatin1String(".writing/"))) << name.toStdString();
            EXPECT_FALSE(name.contains(QLatin1String(".writing.lck"))) << name.toStdString();
        }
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
