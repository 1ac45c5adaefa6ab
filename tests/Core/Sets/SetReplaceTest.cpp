// Replacing a set through the set layer's move, stopped by a kill at each step: the factory
// finds the old set or the new set whole, the user's files stay, and nothing of the move is
// left once the set has been looked at.

#include "Core/Sets/SetReplace.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/FolderTree.h"
#include "Core/Sets/SetFileTestSupport.h"
#include "Core/Sets/StoredMultiSetSupport.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using SetTest::Tree;

constexpr unsigned int OldSize = 3;
constexpr unsigned int NewSize = 2;
// The old set's own entries (parameter file, three buffers, a side settings file) move
// out, then the new set's (two buffers, the parameter file) move in.
constexpr int Renames = 5 + 3;

// The step at which the child stops itself; the child's rename there is made first when
// `renameFirst` (a kill after the last rename, before the staging folder goes).
int stopAt = 0;
bool renameFirst = false;
QString lastSource;
QString lastTarget;

void stopHere(int step)
{
    if (step != stopAt)
        return;
    if (renameFirst)
        ::rename(QFile::encodeName(lastSource).constData(), QFile::encodeName(lastTarget).constData());
    ::kill(::getpid(), SIGKILL);
}

struct Scene
{
    QString parent;
    QString folder;
    QString work;
    Tree old;      // the whole tree around the set before the move
    Tree replaced; // the tree the finished move gives
};

// An old set of three buffers holding a side settings file and the user's files, and a new
// set of two buffers written in a staging folder beside it.
Scene makeScene()
{
    Scene scene;
    scene.parent = TestSupport::makeTempFolder();
    scene.folder = scene.parent + QStringLiteral("/shot");
    MultiSetTests::writeNativeSet(scene.folder, OldSize, 1);
    for (const auto& [name, bytes] : {std::pair{"shot/Settings_Acquisition.xml", "<old/>"},
                                      std::pair{"shot/notes.txt", "mine"}, std::pair{"shot/B00001.im7.orig", "copy"},
                                      std::pair{"shot/sub/kept.txt", "deep"}, std::pair{"beside.txt", "beside"}})
    {
        QDir().mkpath(QFileInfo(scene.parent + u'/' + QLatin1String(name)).absolutePath());
        EXPECT_TRUE(SetTest::writeBytes(scene.parent + u'/' + QLatin1String(name), bytes));
    }
    scene.old = SetTest::folderTree(scene.parent);
    scene.work = SetApi::MakeSetStagingFolder(scene.folder);
    MultiSetTests::writeNativeSet(SetApi::StagedSetPath(scene.work, scene.folder), NewSize, 50);
    SetApi::C_SetFactory::Instance().RemoveFromCache(SetApi::StagedSetPath(scene.work, scene.folder));
    const Tree staged = SetTest::folderTree(scene.work + QStringLiteral("/new"));
    scene.replaced = scene.old;
    for (const char* name :
         {"shot.set", "shot/B00001.im7", "shot/B00002.im7", "shot/B00003.im7", "shot/Settings_Acquisition.xml"})
        EXPECT_EQ(scene.replaced.erase(QLatin1String(name)), 1u) << name;
    for (const auto& [name, bytes] : staged)
    {
        if (name != QLatin1String("shot/"))
            scene.replaced[name] = bytes;
    }
    return scene;
}

// Runs the move in a forked child that stops itself at the step (0: runs to its end).
int moveInChild(const Scene& scene, int step, bool afterRename = false)
{
    stopAt = step;
    renameFirst = afterRename;
    lastSource = scene.work + QStringLiteral("/new/shot.set");
    lastTarget = scene.folder + QStringLiteral(".set");
    const pid_t child = ::fork();
    if (child == 0)
    {
        SetApi::SetSetReplaceStepHook(&stopHere);
        try
        {
            SetApi::MoveSetIntoPlace(scene.work, scene.folder);
        }
        catch (...)
        {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

struct StopCase
{
    const char* name;
    int step;         // the rename before which the child is killed; 0: no move made
    bool afterRename; // the child makes that rename, then is killed
    bool replaced;    // the factory finds the new set
};

const StopCase stopCases[] = {
    {"staging folder without journal", 0, false, false},
    {"journal written, nothing moved", 1, false, false},
    {"old parameter file moved out", 2, false, false},
    {"first old buffer moved out", 3, false, false},
    {"second old buffer moved out", 4, false, false},
    {"old set moved out", 6, false, false},
    {"first new buffer moved in", 7, false, false},
    {"new buffers moved in", 8, false, false},
    // Every rename made but the journal not yet marked: the change is undone whole.
    {"every new entry in, before the journal's mark", Renames, true, false},
};

enum class Look
{
    Open,
    Exists
};

// The factory's Open, or Exists, of the target after each stopped move settles it: the old
// set or the new set whole (size and every byte of the folder tree), the user's files
// there, and nothing of the move left beside the set.
TEST(SetReplace, TheFactoryFindsTheOldOrTheNewSetWholeAfterAKillAtEachStep)
{
    SetApi::C_SetFactory& factory = SetApi::C_SetFactory::Instance();
    for (const Look look : {Look::Open, Look::Exists})
    {
        for (const StopCase& c : stopCases)
        {
            SCOPED_TRACE(std::string(c.name) + (look == Look::Open ? " (Open)" : " (Exists)"));
            const Scene scene = makeScene();
            if (c.step > 0)
            {
                const int status = moveInChild(scene, c.step, c.afterRename);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
                ASSERT_TRUE(QFile::exists(scene.work + QStringLiteral("/journal")));
            }
            ASSERT_TRUE(QFileInfo(scene.work).isDir());
            if (look == Look::Exists)
            {
                EXPECT_TRUE(factory.Exists(scene.folder));
            }
            const std::shared_ptr<SetApi::I_Set> set = factory.Open(scene.folder, false);
            ASSERT_TRUE(set && set->IsOpen());
            EXPECT_EQ(set->getSize(), c.replaced ? NewSize : OldSize);
            set->Close();
            EXPECT_EQ(SetTest::folderTree(scene.parent), c.replaced ? scene.replaced : scene.old);
        }
    }
}

// Not stopped, the move replaces the set's own files and leaves the user's.
TEST(SetReplace, AFinishedMoveReplacesTheSetsOwnFilesOnly)
{
    const Scene scene = makeScene();
    ASSERT_EQ(moveInChild(scene, 0), 0);
    EXPECT_EQ(SetTest::folderTree(scene.parent), scene.replaced);
    const std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(scene.folder, false);
    ASSERT_TRUE(set && set->IsOpen());
    EXPECT_EQ(set->getSize(), NewSize);
}

// A rollback that cannot put an old file back (a file took its place) deletes nothing,
// keeps the staging folder, and says where; each later look tries again.
TEST(SetReplace, AFailedRollbackKeepsEverythingAndNamesTheStagingFolder)
{
    const Scene scene = makeScene();
    ASSERT_TRUE(WIFSIGNALED(moveInChild(scene, 7)));
    const QString inTheWay = scene.folder + QStringLiteral("/B00002.im7");
    ASSERT_TRUE(SetTest::writeBytes(inTheWay, "in the way"));
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            const std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(scene.folder, false);
            ADD_FAILURE() << "no error, the set is " << (set && set->IsOpen() ? "open" : "closed");
        }
        catch (const SetApi::SetReplaceError& error)
        {
            EXPECT_EQ(error.systemError(), EEXIST);
            EXPECT_TRUE(error.message().contains(scene.work)) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(inTheWay)) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("nothing was deleted")));
        }
        const Tree now = SetTest::folderTree(scene.parent);
        const QString kept = QFileInfo(scene.work).fileName() + QStringLiteral("/old/shot/B00002.im7");
        EXPECT_EQ(now.at(kept), scene.old.at(QStringLiteral("shot/B00002.im7")));
        EXPECT_EQ(now.at(QStringLiteral("shot/B00002.im7")), QByteArray("in the way"));
        // Every other file of the old set and every user's file is back as it was.
        for (const auto& [name, bytes] : scene.old)
        {
            if (name != QLatin1String("shot/B00002.im7"))
            {
                EXPECT_EQ(now.at(name), bytes) << name.toStdString();
            }
        }
    }
}

// A writer that is still running (it holds the lock) is neither waited for nor disturbed:
// the factory reads what is there; once the lock is free the next look settles.
TEST(SetReplace, ARunningWriterIsNotSettled)
{
    const Scene scene = makeScene();
    ASSERT_TRUE(WIFSIGNALED(moveInChild(scene, 3)));
    const Tree stopped = SetTest::folderTree(scene.parent);
    SetApi::C_SetFactory& factory = SetApi::C_SetFactory::Instance();
    {
        SetApi::SetReplaceLock lock(scene.folder);
        ASSERT_TRUE(lock.acquire(false));
        EXPECT_FALSE(factory.Open(scene.folder, false)->IsOpen());
        EXPECT_FALSE(factory.Exists(scene.folder));
        Tree now = SetTest::folderTree(scene.parent);
        EXPECT_EQ(now.erase(QStringLiteral(".shot.writing.lock")), 1u);
        EXPECT_EQ(now, stopped);
    }
    EXPECT_TRUE(factory.Exists(scene.folder));
    EXPECT_EQ(SetTest::folderTree(scene.parent), scene.old);
}

// An account that may not change the set's parent reads what is there and changes nothing.
TEST(SetReplace, AReaderThatMayNotWriteTheParentReadsWhatIsThere)
{
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "needs root to drop to an unprivileged account";
    TestSupport::UnprivilegedFolder shared;
    const QString parent = shared.path() + QStringLiteral("/sets");
    ASSERT_TRUE(QDir().mkpath(parent));
    const QString folder = parent + QStringLiteral("/shot");
    MultiSetTests::writeNativeSet(folder, OldSize, 1);
    const QString work = SetApi::MakeSetStagingFolder(folder);
    MultiSetTests::writeNativeSet(SetApi::StagedSetPath(work, folder), NewSize, 50);
    shared.handOver();
    ASSERT_EQ(::chmod(QFile::encodeName(parent).constData(), 0555), 0);
    const Tree before = SetTest::folderTree(parent);
    const QByteArray reply = TestSupport::runUnprivileged([&] {
        const std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(folder, false);
        return QByteArray::number(set && set->IsOpen() ? int(set->getSize()) : -1);
    });
    EXPECT_EQ(reply, QByteArray::number(OldSize));
    EXPECT_EQ(SetTest::folderTree(parent), before);
    ::chmod(QFile::encodeName(parent).constData(), 0755);
}
} // namespace
