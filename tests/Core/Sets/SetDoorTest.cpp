// The door of the calls on a set: what a kill left at a set is settled before any call
// looks at it or changes it, only where this library provably made it; entries of the
// user's that look like a staging folder, a lock or a journal are kept and do not block the
// set; a set named through links is settled and locked at the real set.

#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetReplace.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/FolderTree.h"
#include "Core/Sets/KillTableSupport.h"
#include "Core/Sets/SetFileTestSupport.h"
#include "Core/Sets/SetTrashCan.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Sets/StoredMultiSetSupport.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using SetTest::Tree;

constexpr unsigned int OldSize = 3;
constexpr unsigned int NewSize = 2;

//! Writes a file, making its folders.
bool put(const QString& path, const QByteArray& bytes)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && SetTest::writeBytes(path, bytes);
}

SetApi::C_SetFactory& factory()
{
    return SetApi::C_SetFactory::Instance();
}

//! The entries made in a folder (not below it) while it is watched: a look at a set must
//! make none, not even one it removes again.
class EntriesMadeIn
{
public:
    explicit EntriesMadeIn(const QString& folder) : m_watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(m_watch, 0);
        EXPECT_GE(::inotify_add_watch(m_watch, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO), 0);
    }
    EntriesMadeIn(const EntriesMadeIn&) = delete;
    EntriesMadeIn& operator=(const EntriesMadeIn&) = delete;
    ~EntriesMadeIn() { ::close(m_watch); }

    QStringList names()
    {
        QStringList made;
        alignas(inotify_event) char events[16384];
        for (;;)
        {
            const ssize_t got = ::read(m_watch, events, sizeof events);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0)
                    made.append(QFile::decodeName(event->name));
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return made;
    }

private:
    int m_watch;
};

//! Runs the function in a forked child that is killed before its file-system step `step`
//! of the journal or the settle; true when the child was killed, false when it ran to its
//! end first.
bool killedAt(int step, const std::function<void()>& function)
{
    return KillTable::runKilledAt(KillTable::Steps::File, step, [&function] {
               function();
               return true;
           }) == KillTable::Ending::Killed;
}

struct Scene
{
    QString parent;
    QString folder;
    Tree old;      // the tree around the set before the replacement
    Tree replaced; // the tree after a finished replacement
};

//! A set of three buffers with the user's files in and beside its folder.
Scene makeOldSet()
{
    Scene scene;
    scene.parent = TestSupport::makeTempFolder();
    scene.folder = scene.parent + QStringLiteral("/shot");
    MultiSetTests::writeNativeSet(scene.folder, OldSize, 1);
    for (const auto& [name, bytes] : {std::pair{"shot/notes.txt", "mine"}, std::pair{"beside.txt", "beside"}})
        EXPECT_TRUE(SetTest::writeBytes(scene.parent + u'/' + QLatin1String(name), bytes));
    factory().RemoveFromCacheAndClose(scene.folder);
    scene.old = SetTest::folderTree(scene.parent);
    return scene;
}

//! A fresh folder holding the set x of OldSize buffers, dropped from the factory's cache so
//! that the next call reads it from disk: the folder's path.
QString folderWithOldX()
{
    const QString dir = TestSupport::makeTempFolder();
    MultiSetTests::writeNativeSet(dir + QStringLiteral("/x"), OldSize, 1);
    factory().RemoveFromCacheAndClose(dir + QStringLiteral("/x"));
    return dir;
}

//! A fresh folder with the old set x and a user's file at the set's first lock name.
struct UsersFileAtTheLockName
{
    QString dir;
    QString d;      //!< dir with a trailing "/"
    QString first;  //!< the first lock name, the user's file
    QString second; //!< the lock name a call takes beside it
    Tree plain;     //!< the folder tree before any call
};

void layOut(UsersFileAtTheLockName& scene)
{
    scene.dir = folderWithOldX();
    scene.d = scene.dir + QLatin1Char('/');
    scene.first = scene.d + ".x.writing.lock";
    scene.second = scene.d + ".x.writing.lck1";
    ASSERT_TRUE(put(scene.first, "the user's lock name"));
    scene.plain = SetTest::folderTree(scene.dir);
}

//! An entry of the user's at a name beside the set (a staging or a lock name).
struct UsersEntry
{
    const char* name;
    std::function<void(const QString& at)> make;
};

//! Every kind of entry a user may have at a staging or a lock name.
const std::vector<UsersEntry>& usersEntries()
{
    static const std::vector<UsersEntry> all = {
        {"a folder with a file", [](const QString& at) { EXPECT_TRUE(put(at + QStringLiteral("/mine.txt"), "mine")); }},
        {"an empty folder of mode 0700",
         [](const QString& at) {
             EXPECT_TRUE(QDir().mkdir(at));
             EXPECT_EQ(::chmod(QFile::encodeName(at).constData(), 0700), 0);
         }},
        {"an empty folder of mode 0",
         [](const QString& at) {
             EXPECT_TRUE(QDir().mkdir(at));
             EXPECT_EQ(::chmod(QFile::encodeName(at).constData(), 0), 0);
         }},
        {"a file", [](const QString& at) { EXPECT_TRUE(put(at, "mine")); }},
        {"an empty file", [](const QString& at) { EXPECT_TRUE(put(at, "")); }},
        {"a link to a folder with a file",
         [](const QString& at) {
             const QString led = QFileInfo(at).absolutePath() + QStringLiteral("/outside/led");
             EXPECT_TRUE(put(led + QStringLiteral("/mine.txt"), "mine"));
             EXPECT_TRUE(QFile::link(led, at));
         }},
        {"a dangling link",
         [](const QString& at) {
             EXPECT_TRUE(QFile::link(QFileInfo(at).absolutePath() + QStringLiteral("/outside/nothing"), at));
         }},
    };
    return all;
}

//! The move of the staged set into place, under the set's lock as every caller holds it.
void replaceAt(const QString& folder)
{
    SetApi::SetReplaceLock lock(folder);
    lock.acquire(true);
    SetApi::MoveSetIntoPlace(SetApi::SetStagingFolder(folder), folder);
}

//! An old set with a new set of two buffers written in its staging folder, as write_set
//! leaves it before the move into place; `replaced` is the tree a finished move gives. The
//! plant makes the user's entries beside the set first.
Scene makeScene(const std::function<void(const QString& parent)>& plant = {})
{
    Scene scene = makeOldSet();
    if (plant)
    {
        plant(scene.parent);
        scene.old = SetTest::folderTree(scene.parent);
    }
    SetApi::SetReplaceLock lock(scene.folder);
    EXPECT_TRUE(lock.acquire(true));
    const QString work = SetApi::MakeSetStagingFolder(scene.folder);
    MultiSetTests::writeNativeSet(SetApi::StagedSetPath(work, scene.folder), NewSize, 50);
    factory().RemoveFromCacheAndClose(SetApi::StagedSetPath(work, scene.folder));
    scene.replaced = scene.old;
    for (const auto& [name, bytes] : scene.old)
        if (name == QLatin1String("shot.set") || (name.startsWith(QLatin1String("shot/B")) && name.endsWith(".im7")))
            scene.replaced.erase(name);
    for (const auto& [name, bytes] : SetTest::folderTree(work + QStringLiteral("/new")))
        if (name != QLatin1String("shot/"))
            scene.replaced[name] = bytes;
    return scene;
}

//! The move of the staged set into place.
void replace(const Scene& scene)
{
    replaceAt(scene.folder);
}

unsigned int openedSize(const QString& folder)
{
    factory().RemoveFromCacheAndClose(folder);
    const std::shared_ptr<SetApi::I_Set> set = factory().Open(folder, false);
    return set && set->IsOpen() ? set->getSize() : 0u;
}

//! Where the replacement's journal is marked forward among its steps: the replacement of a
//! scene watched once (every scene takes the same steps).
const KillTable::ForwardMark& replacementMark()
{
    static const KillTable::ForwardMark mark = [] {
        const Scene scene = makeScene();
        return KillTable::ForwardMark::watch(KillTable::Steps::File, {scene.parent}, [&scene] {
            replace(scene);
            return true;
        });
    }();
    return mark;
}

//! The tree after a replacement killed before the step and settled: the old set's where the
//! kill came before the journal's forward mark, the replaced one's after it.
void expectSettled(const Scene& scene, int step, const Tree& now)
{
    const bool forward = replacementMark().forwardBefore(step);
    EXPECT_EQ(SetTest::difference(forward ? scene.replaced : scene.old, now), "")
        << (forward ? "killed after the forward mark, the replacement is not finished"
                    : "killed before the forward mark, the old set is not back");
}

//! The contents of the files of a tree, sorted: equal when files only moved (the set's
//! lock file is not counted).
std::vector<QByteArray> contents(const Tree& tree)
{
    std::vector<QByteArray> files;
    for (const auto& [name, bytes] : tree)
        if (!name.endsWith(QLatin1Char('/')) && !name.endsWith(QLatin1String(".writing.lock")))
            files.push_back(bytes);
    std::sort(files.begin(), files.end());
    return files;
}

enum class Meet
{
    Open,
    Exists,
    Create,
    Remove
};

// A replacement killed before each of its file-system steps, then met by each kind of call:
// the factory finds the old set or the new set whole; a create over it gives the created
// set only; a removal removes the set and nothing of the user's.
class SetDoorKilledReplacement : public ::testing::TestWithParam<Meet>
{
};

TEST_P(SetDoorKilledReplacement, MetByTheCallLeavesTheOldOrTheNewSetWhole)
{
    const Meet meet = GetParam();
    ASSERT_TRUE(replacementMark().succeeded());
    ASSERT_TRUE(replacementMark().marked());
    bool finished = false;
    for (int step = 1; step < 60 && !finished; ++step)
    {
        SCOPED_TRACE("after a kill at step " + std::to_string(step));
        const Scene scene = makeScene();
        finished = !killedAt(step, [&] { replace(scene); });
        if (finished)
        {
            EXPECT_EQ(step, replacementMark().steps() + 1) << "the replacement took other steps than when watched";
        }
        switch (meet)
        {
        case Meet::Open:
        {
            const unsigned int size = openedSize(scene.folder);
            EXPECT_EQ(size, replacementMark().forwardBefore(step) ? NewSize : OldSize);
            expectSettled(scene, step, SetTest::folderTree(scene.parent));
            break;
        }
        case Meet::Exists:
            EXPECT_TRUE(factory().Exists(scene.folder));
            expectSettled(scene, step, SetTest::folderTree(scene.parent));
            break;
        case Meet::Create:
        {
            const std::shared_ptr<SetApi::I_Set> set = factory().CreateWithDepricatedSetType(
                QString(), scene.folder, SetApi::I_Set::SET_TYPE_IMAGE, false, false);
            ASSERT_TRUE(set && set->IsOpen());
            for (unsigned int i = 0; i < 5; ++i)
                set->AppendBuffer(MultiSetTests::sampleBuffer(90 + i).get());
            set->Close();
            EXPECT_EQ(openedSize(scene.folder), 5u);
            const Tree now = SetTest::folderTree(scene.parent);
            EXPECT_EQ(now.count(QStringLiteral(".shot.writing/")), 0u);
            EXPECT_EQ(now.at(QStringLiteral("beside.txt")), QByteArray("beside"));
            break;
        }
        case Meet::Remove:
        {
            EXPECT_TRUE(factory().Remove(scene.folder));
            EXPECT_FALSE(factory().Exists(scene.folder));
            const Tree now = SetTest::folderTree(scene.parent);
            EXPECT_EQ(now.count(QStringLiteral(".shot.writing/")), 0u);
            EXPECT_EQ(now.count(QStringLiteral("shot.set")), 0u);
            EXPECT_EQ(now.at(QStringLiteral("beside.txt")), QByteArray("beside"));
            break;
        }
        }
    }
    EXPECT_TRUE(finished) << "the replacement never ran to its end";
}

std::string meetName(const ::testing::TestParamInfo<Meet>& info)
{
    static const char* const names[] = {"Open", "Exists", "Create", "Remove"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachCall, SetDoorKilledReplacement,
                         ::testing::Values(Meet::Open, Meet::Exists, Meet::Create, Meet::Remove), meetName);

// The settle itself killed before each of its steps, after a replacement killed before the
// step of the parameter: the next look still finds the old set or the new set whole.
constexpr int LastReplacementStep = 16;

class SetDoorKilledSettle : public ::testing::TestWithParam<int>
{
protected:
    //! Kills the replacement before this row's step, then the call that settles what it left
    //! before each of its own steps in turn, each time on a fresh scene, until the call runs
    //! to its end. Each time it is killed, the next look finds the old set or the new one
    //! whole; once it ran to its end, `whenDone` checks the scene. Past the replacement's
    //! last step the row has nothing to settle.
    static void killTheSettleAtEachStep(const std::function<void(const Scene&)>& call,
                                        const std::function<void(const Scene&)>& whenDone,
                                        const std::function<void(const Scene&)>& whenKilled = &expectOldOrNewWhole)
    {
        const int step = GetParam();
        bool done = false;
        for (int settleStep = 1; settleStep < 60 && !done; ++settleStep)
        {
            SCOPED_TRACE("settle killed at " + std::to_string(settleStep));
            const Scene scene = makeScene();
            if (!killedAt(step, [&] { replace(scene); }))
                return;
            ASSERT_LT(step, LastReplacementStep) << "the replacement has more steps than the table covers";
            done = !killedAt(settleStep, [&] { call(scene); });
            if (done)
            {
                whenDone(scene);
                continue;
            }
            whenKilled(scene);
        }
        EXPECT_TRUE(done) << "the call never ran to its end";
    }

    //! The set at the scene's name is the old one or the new one, whole, as the
    //! replacement's forward mark says for this row's step.
    static void expectOldOrNewWhole(const Scene& scene)
    {
        const int step = GetParam();
        EXPECT_EQ(openedSize(scene.folder), replacementMark().forwardBefore(step) ? NewSize : OldSize);
        expectSettled(scene, step, SetTest::folderTree(scene.parent));
    }
};

TEST_P(SetDoorKilledSettle, IsFinishedByTheNextCall)
{
    killTheSettleAtEachStep([](const Scene& scene) { factory().Open(scene.folder, false); }, &expectOldOrNewWhole);
}

// The same for the settle a create makes first, under the set's lock: killed there, the
// old set or the new one is whole; let through, the create makes its set in place of it.
TEST_P(SetDoorKilledSettle, InACreateIsFinishedByTheNextCall)
{
    killTheSettleAtEachStep(
        [](const Scene& scene) {
            const std::shared_ptr<SetApi::I_Set> set = factory().CreateWithDepricatedSetType(
                QString(), scene.folder, SetApi::I_Set::SET_TYPE_IMAGE, false, false);
            set->AppendBuffer(MultiSetTests::sampleBuffer(90).get());
            set->Close();
        },
        [](const Scene& scene) {
            EXPECT_EQ(openedSize(scene.folder), 1u);
            const Tree now = SetTest::folderTree(scene.parent);
            EXPECT_EQ(now.count(QStringLiteral(".shot.writing/")), 0u);
            EXPECT_EQ(now.at(QStringLiteral("beside.txt")), QByteArray("beside"));
        },
        [](const Scene& scene) {
            // Killed once the create's own replacement went forward: its new set, empty and
            // whole (no buffer file of the sets before), the user's files kept.
            // Opening settles what the kill left; the tree is looked at after it.
            const unsigned int size = openedSize(scene.folder);
            const Tree now = SetTest::folderTree(scene.parent);
            const bool createsSet = size == 0 && std::none_of(now.begin(), now.end(), [](const auto& entry) {
                                        return entry.first.startsWith(QStringLiteral("shot/")) &&
                                               entry.first.endsWith(QStringLiteral(".im7"));
                                    });
            if (!createsSet)
            {
                expectOldOrNewWhole(scene);
                return;
            }
            EXPECT_EQ(now.at(QStringLiteral("shot/notes.txt")), QByteArray("mine"));
            EXPECT_EQ(now.at(QStringLiteral("beside.txt")), QByteArray("beside"));
            EXPECT_EQ(now.count(QStringLiteral(".shot.writing/")), 0u);
        });
}

INSTANTIATE_TEST_SUITE_P(ReplacementKilledAtStep, SetDoorKilledSettle, ::testing::Range(1, LastReplacementStep + 1));

//! Makes a staging folder of the set as this library does, with a journal of the text.
QString plantJournal(const QString& folder, const QByteArray& journal)
{
    const QString work = SetApi::MakeSetStagingFolder(folder);
    EXPECT_TRUE(SetTest::writeBytes(work + QStringLiteral("/journal"), journal));
    return work;
}

QByteArray journalText(const QString& id, const QStringList& sets, const QString& from, const QString& to,
                       const QString& identityOf)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(identityOf).constData(), &info), 0);
    return QStringLiteral(R"({"format":"wexbase-set-journal","version":2,"id":"%1","sets":["%2"],"forward":false,)"
                          R"("steps":[{"kind":"rename","from":"%3","to":"%4","device":"%5","inode":"%6"}]})")
        .arg(id, sets.join(QStringLiteral("\",\"")), from, to, QString::number(info.st_dev),
             QString::number(info.st_ino))
        .toUtf8();
}

// Journals that name what is not the set's own, or a second set whose staging folder does
// not hold the same change: nothing is moved or deleted, and the set reads.
TEST(SetDoor, AJournalThatNamesWhatIsNotItsSetsMovesNothing)
{
    struct Case
    {
        const char* name;
        // Plants the journal at the set x beside the folder "victim" (paths end in "/").
        std::function<void(const QString& d)> plant;
    };
    const Case cases[] = {
        {"a rename of a folder outside the set back to its name",
         [](const QString& d) {
             // "undo" the rename victim -> x/victim: would move victim's folder into the set.
             plantJournal(d + "x", journalText("a1", {d + "x"}, d + "x/victim", d + "victim", d + "victim"));
         }},
        {"a second set named by the journal alone",
         [](const QString& d) {
             plantJournal(d + "x", journalText("a2", {d + "x", d + "victim"}, d + "victim/data.bin", d + "x/data.bin",
                                               d + "victim/data.bin"));
         }},
        {"a second set whose staging folder holds another change",
         [](const QString& d) {
             plantJournal(d + "x", journalText("a3", {d + "x", d + "victim"}, d + "victim/data.bin", d + "x/data.bin",
                                               d + "victim/data.bin"));
             plantJournal(d + "victim", journalText("other", {d + "x", d + "victim"}, d + "victim/data.bin",
                                                    d + "x/data.bin", d + "victim/data.bin"));
         }},
        {"a journal of the earlier kind beside the set, naming the folder for discarding",
         [](const QString& d) {
             QDir().mkpath(d + ".x.writing-abcdefgh");
             SetTest::writeBytes(
                 d + ".x.writing-abcdefgh/change",
                 QStringLiteral(R"({"sets":["%1x"],"journals":["%1.x.writing-abcdefgh"],)"
                                R"("renames":[["%1victim","%1_Temp1"]],"drop":[],"discard":["%1_Temp1"]})")
                     .arg(d)
                     .toUtf8());
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString dir = folderWithOldX();
        const QString d = dir + QLatin1Char('/');
        ASSERT_TRUE(put(d + "victim/data.bin", "the user's data"));
        c.plant(d);
        // The set's own staging folder may be settled away; nothing else changes.
        const auto withoutStaging = [&dir] {
            Tree tree = SetTest::folderTree(dir);
            for (auto entry = tree.begin(); entry != tree.end();)
                entry = entry->first.startsWith(QLatin1String(".x.writing/")) ? tree.erase(entry) : std::next(entry);
            return tree;
        };
        const Tree before = withoutStaging();
        EXPECT_EQ(openedSize(d + "x"), OldSize);
        EXPECT_TRUE(factory().Exists(d + "x"));
        EXPECT_EQ(SetTest::difference(before, withoutStaging()), "");
    }
}

//! A set's replacement as write_set makes it: through the door, the new set written in a
//! staging folder, then moved into place.
void writeReplacement(const QString& folder, unsigned int size)
{
    const SetApi::SetDoor door(SetApi::SetEntryPoint::PyWriteSet, {folder}, SetApi::SetAccess::Change);
    const QString work = SetApi::MakeSetStagingFolder(door.path(0));
    MultiSetTests::writeNativeSet(SetApi::StagedSetPath(work, door.path(0)), size, 50);
    factory().RemoveFromCacheAndClose(SetApi::StagedSetPath(work, door.path(0)));
    SetApi::MoveSetIntoPlace(work, door.path(0));
}

//! The entries of the tree at the names (and below them), and everything outside the set's
//! folder that the user has beside it.
Tree usersPart(const Tree& tree, const QStringList& names)
{
    Tree part;
    for (const auto& [name, bytes] : tree)
        if (name.startsWith(QLatin1String("outside/")) ||
            std::any_of(names.cbegin(), names.cend(), [&name](const QString& planted) {
                return name == planted || name.startsWith(planted + QLatin1Char('/')) ||
                       name.startsWith(planted + QLatin1String(" -> "));
            }))
            part[name] = bytes;
    return part;
}

//! The names in the folder's top level that a call on the sets x and t left at their staging
//! and lock names (apart from the user's).
QStringList leftBeside(const QString& dir, const QStringList& planted)
{
    QStringList left;
    for (const QString& name :
         QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if ((name.startsWith(QLatin1String(".x.writing")) || name.startsWith(QLatin1String(".t.writing"))) &&
            !planted.contains(name))
            left.append(name);
    return left;
}

// Entries of the user's named like a staging folder, a lock or a journal, with any content:
// kept byte for byte by every look and every replacement, and the set reads and is replaced.
TEST(SetDoor, LookAlikeEntriesAreKeptAndDoNotBlockTheSet)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files; // path -> content ("/" at the end: folder)
    };
    const Case cases[] = {
        {"a dated folder like a staging folder", {{".x.writing-20241217/new/x/B00001.im7", "mine"}}},
        {"a dated folder like a finished one", {{".x.replaced-20241217/notes.txt", "mine"}}},
        {"a file like the lock", {{".x.writing.lock", "mine"}}},
        {"an empty file like the lock", {{".x.writing.lock", ""}}},
        {"a folder of the staging name with a journal", {{".x.writing/journal", "{\"format\":1}"}}},
        {"a folder of the staging name with a change", {{".x.writing/change", "anything"}}},
        {"a folder of the staging name with files", {{".x.writing/new/x.set", "mine"}, {".x.writing/old/", ""}}},
        {"user files named journal and change in a dated folder",
         {{".x.writing-20241217/journal", "x"}, {".x.writing-20241217/change", "y"}}},
        {"folders at the staging name and the next two",
         {{".x.writing/mine.txt", "a"}, {".x.writing.1/mine.txt", "b"}, {".x.writing.2/", ""}}},
        {"files at the lock name and the next two",
         {{".x.writing.lock", "a"}, {".x.writing.lck1", "b"}, {".x.writing.lck2/", ""}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString dir = folderWithOldX();
        const QString d = dir + QLatin1Char('/');
        for (const auto& [path, content] : c.files)
        {
            const QString name = d + QLatin1String(path);
            if (name.endsWith(QLatin1Char('/')))
                ASSERT_TRUE(QDir().mkpath(name));
            else
                ASSERT_TRUE(put(name, content));
        }
        const Tree before = SetTest::folderTree(dir);
        EntriesMadeIn watch(dir);
        EXPECT_EQ(openedSize(d + "x"), OldSize);
        EXPECT_TRUE(factory().Exists(d + "x"));
        {
            const SetApi::SetDoor door(SetApi::SetEntryPoint::PyReadSet, {d + "x"}, SetApi::SetAccess::Read);
        }
        EXPECT_EQ(watch.names(), QStringList()) << "a look at the set made files beside it";
        EXPECT_EQ(SetTest::difference(before, SetTest::folderTree(dir)), "");
        EXPECT_NO_THROW(writeReplacement(d + "x", NewSize));
        EXPECT_EQ(openedSize(d + "x"), NewSize);
        const Tree after = SetTest::folderTree(dir);
        for (const auto& [path, content] : c.files)
        {
            const QString name = QLatin1String(path);
            ASSERT_EQ(after.count(name), 1u) << path;
            EXPECT_EQ(after.at(name), before.at(name)) << path;
        }
        for (const auto& [name, bytes] : after)
            EXPECT_TRUE(before.count(name) != 0 || name.startsWith(QLatin1String("x/")) || name == "x.set")
                << "left: " << name.toStdString();
    }
}

struct ChangeCall
{
    const char* name;
    bool targetSet; //!< a set t of one buffer is there before the call
    std::function<bool(const QString& x, const QString& t)> run;
    unsigned int xSize; //!< buffers at x after the call (0: no set)
    unsigned int tSize; //!< buffers at t after the call (0: no set)
};

//! Every kind of call that changes a set, with what it leaves at x and t.
const std::vector<ChangeCall>& changeCalls()
{
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    static const auto create = [](const QString& path) {
        const std::shared_ptr<SetApi::I_Set> set =
            factory().CreateWithDepricatedSetType(QString(), path, SetApi::I_Set::SET_TYPE_IMAGE, false, false);
        if (!set || !set->IsOpen())
            return false;
        for (unsigned int i = 0; i < 5; ++i)
            set->AppendBuffer(MultiSetTests::sampleBuffer(90 + i).get());
        set->Close();
        return true;
    };
    static const std::vector<ChangeCall> all = {
        {"replacement as write_set makes it", false,
         [](auto& x, auto&) {
             writeReplacement(x, NewSize);
             return true;
         },
         NewSize, 0},
        {"Move", false, [](auto& x, auto& t) { return factory().Move(x, t, true); }, 0, OldSize},
        {"Move over a set", true, [](auto& x, auto& t) { return factory().Move(x, t, true); }, 0, OldSize},
        {"Move with progress", false, [](auto& x, auto& t) { return factory().Move(x, t, control, feedback, true); }, 0,
         OldSize},
        {"Remove", false, [](auto& x, auto&) { return factory().Remove(x); }, 0, 0},
        {"Remove with progress", false, [](auto& x, auto&) { return factory().Remove(x, control, feedback, nullptr); },
         0, 0},
        {"Rename", false, [](auto& x, auto&) { return factory().Rename(x, QStringLiteral("t")); }, 0, OldSize},
        {"Copy over a set", true, [](auto& x, auto& t) { return factory().Copy(x, t, true, true); }, OldSize, OldSize},
        {"Copy with progress", false,
         [](auto& x, auto& t) { return factory().Copy(x, t, control, feedback, true, true); }, OldSize, OldSize},
        {"trash can put", false,
         [](auto& x, auto&) {
             SetApi::SetTrashCan trash(QFileInfo(x).absolutePath() + QStringLiteral("/trash"), QString(), false, false);
             return trash.put(x) && trash.getSetsInTrashCan().size() == 1 &&
                    openedSize(trash.getSetsInTrashCan().front()) == OldSize;
         },
         0, 0},
        {"create over the set", false, [](auto& x, auto&) { return create(x); }, 5, 0},
        {"create of a new set", false, [](auto&, auto& t) { return create(t); }, OldSize, 5},
    };
    return all;
}

// A user's entry of every kind at a staging name or a lock name of the sets a call changes:
// every call that changes a set succeeds beside it, the user's entry stays byte for byte
// (what a link leads to too), the set reads what the call made, and nothing of the call is
// left at the sets' other staging or lock names.
class SetDoorBesideAUsersEntry : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(SetDoorBesideAUsersEntry, TheCallSucceedsAndKeepsTheEntry)
{
    const ChangeCall& call = changeCalls().at(GetParam());
    for (const char* const at : {"writing", "writing.lock"})
    {
        for (const UsersEntry& entry : usersEntries())
        {
            SCOPED_TRACE(std::string(entry.name) + " at ." + at);
            const QString dir = folderWithOldX();
            const QString d = dir + QLatin1Char('/');
            if (call.targetSet)
            {
                MultiSetTests::writeNativeSet(d + "t", 1, 7);
                factory().RemoveFromCacheAndClose(d + "t");
            }
            const QStringList planted = {QStringLiteral(".x.") + QLatin1String(at),
                                         QStringLiteral(".t.") + QLatin1String(at)};
            for (const QString& name : planted)
                entry.make(d + name);
            const Tree users = usersPart(SetTest::folderTree(dir), planted);
            ASSERT_FALSE(users.empty());
            EXPECT_TRUE(call.run(d + "x", d + "t"));
            factory().RemoveFromCacheAndClose(d + "x");
            factory().RemoveFromCacheAndClose(d + "t");
            EXPECT_EQ(factory().Exists(d + "x"), call.xSize != 0);
            EXPECT_EQ(factory().Exists(d + "t"), call.tSize != 0);
            EXPECT_EQ(call.xSize != 0 ? openedSize(d + "x") : 0u, call.xSize);
            EXPECT_EQ(call.tSize != 0 ? openedSize(d + "t") : 0u, call.tSize);
            EXPECT_EQ(SetTest::difference(users, usersPart(SetTest::folderTree(dir), planted)), "");
            EXPECT_EQ(leftBeside(dir, planted), QStringList());
        }
    }
}

std::string alphanumeric(std::string name)
{
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EachCall, SetDoorBesideAUsersEntry, ::testing::Range(std::size_t(0), changeCalls().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return alphanumeric(changeCalls().at(info.param).name);
                         });

//! The change calls of two names, by name in changeCalls().
const std::vector<std::string>& twoNameChanges()
{
    static const std::vector<std::string> names = {"Move", "Move over a set", "Move with progress", "Rename",
                                                   "trash can put"};
    return names;
}

const ChangeCall& changeCall(const std::string& name)
{
    for (const ChangeCall& call : changeCalls())
        if (name == call.name)
            return call;
    throw std::runtime_error("no such change call: " + name);
}

//! The staging entries of the sets x and t (and of the trash can's x) below dir.
QStringList stagingLeft(const QString& dir)
{
    QStringList left;
    for (const QString& folder : {dir, dir + QStringLiteral("/trash")})
        for (const QString& name :
             QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (name.startsWith(QLatin1String(".x.writing")) || name.startsWith(QLatin1String(".t.writing")))
                if (!SetApi::SetLockNames(folder + QStringLiteral("/x")).contains(folder + QLatin1Char('/') + name) &&
                    !SetApi::SetLockNames(folder + QStringLiteral("/t")).contains(folder + QLatin1Char('/') + name))
                    left.append(QDir(dir).relativeFilePath(folder + QLatin1Char('/') + name));
    return left;
}

// A change of two names killed before each of its file-system steps after its journal's
// forward mark (the drops, then the removal of its staging folders at both names) is
// finished whole by one call on the set's new name: the tree is the one after the call, and
// nothing of the change is left at the old name, where no set is left to be called on.
class SetDoorKilledTwoNameChange : public ::testing::TestWithParam<std::string>
{
};

//! The tree below dir with the parameter files masked and dir's path in a file's bytes (the
//! trash can's record of a set's place) written as "<dir>". A lock file of this library
//! that the killed call held is no part of it: the next call that locks that name takes it
//! over or removes it.
Tree maskedTree(const QString& dir)
{
    Tree tree = KillTable::treeOf(dir, true);
    std::erase_if(tree, [&dir](const auto& entry) {
        return QFileInfo(entry.first).fileName().contains(QLatin1String(".writing.l")) &&
               SetApi::IsSetLockFile(dir + QLatin1Char('/') + entry.first);
    });
    for (auto& [name, bytes] : tree)
        bytes.replace(QFile::encodeName(dir), "<dir>");
    return tree;
}

TEST_P(SetDoorKilledTwoNameChange, IsFinishedWholeByOneCallOnTheNewName)
{
    const ChangeCall& call = changeCall(GetParam());
    const auto layOut = [&call](const QString& dir) {
        MultiSetTests::writeNativeSet(dir + QStringLiteral("/x"), OldSize, 1);
        factory().RemoveFromCacheAndClose(dir + QStringLiteral("/x"));
        if (call.targetSet)
        {
            MultiSetTests::writeNativeSet(dir + QStringLiteral("/t"), 1, 7);
            factory().RemoveFromCacheAndClose(dir + QStringLiteral("/t"));
        }
        EXPECT_TRUE(put(dir + QStringLiteral("/beside.txt"), "beside"));
        EXPECT_TRUE(put(dir + QStringLiteral("/x/notes.txt"), "mine"));
    };
    const QString newName = GetParam() == "trash can put" ? QStringLiteral("/trash/x") : QStringLiteral("/t");
    const QString watched = TestSupport::makeTempFolder();
    layOut(watched);
    const KillTable::ForwardMark mark =
        KillTable::ForwardMark::watch(KillTable::Steps::File, {watched, watched + QStringLiteral("/trash")}, [&] {
            return call.run(watched + QStringLiteral("/x"), watched + QStringLiteral("/t"));
        });
    ASSERT_TRUE(mark.succeeded());
    ASSERT_TRUE(mark.marked());
    factory().ClearCache();
    const Tree after = maskedTree(watched);
    int first = 1;
    while (!mark.forwardBefore(first))
        ++first;
    bool finished = false;
    for (int step = first; step <= mark.steps() + 1 && !finished; ++step)
    {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        const QString dir = TestSupport::makeTempFolder();
        layOut(dir);
        finished = !killedAt(step, [&] { call.run(dir + QStringLiteral("/x"), dir + QStringLiteral("/t")); });
        factory().ClearCache();
        EXPECT_EQ(openedSize(dir + newName), OldSize);
        EXPECT_EQ(SetTest::difference(after, maskedTree(dir)), "");
        EXPECT_EQ(stagingLeft(dir), QStringList());
    }
    EXPECT_TRUE(finished) << "the change never ran to its end";
}

INSTANTIATE_TEST_SUITE_P(EachCall, SetDoorKilledTwoNameChange, ::testing::ValuesIn(twoNameChanges()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return alphanumeric(info.param); });

// Entries of a user at the first staging and lock names (a folder of their own at each of
// the four staging names, files at the four lock names, both, a thousand of either) never
// refuse a change: it takes the next free name beyond them and keeps them (entries this
// library did not make push the ceiling of names further).
TEST(SetDoor, UsersEntriesAtTheFirstStagingAndLockNamesNeverRefuseTheChange)
{
    const struct
    {
        const char* row;
        int staging; // staging names taken by a user's folder, from the first
        int locks;   // lock names taken by a user's file, from the first
    } cases[] = {
        {"four staging names", 4, 0},
        {"four lock names", 0, 4},
        {"four of each", 4, 4},
        {"a thousand staging names", 1000, 0},
        {"a thousand lock names", 0, 1000},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.row);
        const QString dir = folderWithOldX();
        const QString d = dir + QLatin1Char('/');
        for (int index = 0; index < row.staging; ++index)
            ASSERT_TRUE(put(d + ".x.writing" + (index == 0 ? QString() : QStringLiteral(".%1").arg(index)) +
                                QStringLiteral("/mine.txt"),
                            "mine"));
        for (int index = 0; index < row.locks; ++index)
            ASSERT_TRUE(
                put(d + ".x.writing." + (index == 0 ? QStringLiteral("lock") : QStringLiteral("lck%1").arg(index)),
                    "the user's file"));
        const Tree before = SetTest::folderTree(dir);
        EXPECT_NO_THROW(writeReplacement(d + "x", NewSize));
        factory().RemoveFromCacheAndClose(d + "x");
        EXPECT_EQ(openedSize(d + "x"), NewSize);
        // Every user's entry stays as it was, and the change left nothing beside them.
        const Tree after = SetTest::folderTree(dir);
        for (const auto& [name, bytes] : before)
            if (!name.startsWith(QStringLiteral("x/")) && name != QStringLiteral("x.set"))
            {
                ASSERT_EQ(after.count(name), 1u) << name.toStdString();
                EXPECT_EQ(after.at(name), bytes) << name.toStdString();
            }
        for (const auto& [name, bytes] : after)
            EXPECT_TRUE(before.count(name) != 0 || name.startsWith(QStringLiteral("x/")) ||
                        name == QStringLiteral("x.set"))
                << "left: " << name.toStdString();
    }
}

// A moved entry that was replaced since the journal recorded it is not moved back: the
// settle keeps everything, names the entry, and deletes nothing.
TEST(SetDoor, AnEntryWhoseIdentityChangedSinceItWasJournaledIsNotMoved)
{
    // Killed after every rename of the old set out and the new buffers in, before the new
    // parameter file: find that step by the tree (the new parameter file still staged).
    bool found = false;
    for (int step = 1; step < 60 && !found; ++step)
    {
        const Scene now = makeScene();
        if (!killedAt(step, [&] { replace(now); }))
            break;
        const Tree stopped = SetTest::folderTree(now.parent);
        if (stopped.count(QStringLiteral(".shot.writing/new/shot.set")) == 0 ||
            stopped.count(QStringLiteral(".shot.writing/new/shot/B00001.im7")) != 0 ||
            stopped.count(QStringLiteral(".shot.writing/old/shot/B00001.im7")) == 0)
            continue;
        found = true;
        // The user puts a file of their own in place of the moved-in buffer.
        const QString buffer = now.folder + QStringLiteral("/B00001.im7");
        ASSERT_EQ(::unlink(QFile::encodeName(buffer).constData()), 0);
        ASSERT_TRUE(SetTest::writeBytes(buffer, "the user's own file"));
        const Tree before = SetTest::folderTree(now.parent);
        try
        {
            factory().Open(now.folder, false);
            ADD_FAILURE() << "the settle reported nothing";
        }
        catch (const SetApi::SetReplaceError& error)
        {
            EXPECT_EQ(error.systemError(), EEXIST);
            EXPECT_TRUE(error.message().contains(buffer)) << error.message().toStdString();
        }
        // Entries may have moved back, but no byte is lost or overwritten, the user's file
        // is where the user put it, and the journal stays.
        const Tree after = SetTest::folderTree(now.parent);
        EXPECT_EQ(contents(after), contents(before));
        EXPECT_EQ(after.at(QStringLiteral("shot/B00001.im7")), QByteArray("the user's own file"));
        EXPECT_EQ(after.count(QStringLiteral(".shot.writing/journal")), 1u);
    }
    EXPECT_TRUE(found);
}

// A copy that a change makes is made inside its staging folder and renamed into place: the
// undo of a change stopped at any point removes only that copy (or moves it back while it
// is the entry the journal recorded), never an entry a user made at the target's name.
TEST(SetDoor, TheUndoOfACopyRemovesOnlyTheCopyItMade)
{
    enum class After
    {
        CopyMade,           //!< stopped before the copy was renamed into place
        CopyInPlace,        //!< stopped after the rename
        CopyReplacedByUser, //!< stopped after the rename; the user put an entry there instead
        CopyOutside         //!< a journal that names a copy outside the staging folder
    };
    for (const After after : {After::CopyMade, After::CopyInPlace, After::CopyReplacedByUser, After::CopyOutside})
    {
        SCOPED_TRACE(int(after));
        const QString parent = TestSupport::makeTempFolder();
        const QString set = parent + QStringLiteral("/shot");
        const QString target = set + QStringLiteral("/copied.txt");
        ASSERT_TRUE(QDir().mkpath(set));
        SetApi::SetReplaceLock lock(set);
        ASSERT_TRUE(lock.acquire(true));
        {
            SetApi::SetJournal journal(set);
            // A path outside the staging folder is not taken as a copy's place.
            EXPECT_THROW(journal.copying(target), SetApi::SetReplaceError);
            const QString copy = journal.scratchBeside(target, QStringLiteral("copy"));
            EXPECT_TRUE(copy.startsWith(SetApi::SetStagingFolder(set) + QLatin1Char('/')));
            journal.copying(copy);
            ASSERT_TRUE(SetTest::writeBytes(copy, "the copy"));
            if (after == After::CopyInPlace || after == After::CopyReplacedByUser)
                journal.rename(copy, target);
            // Left without an end, as a kill leaves it.
        }
        if (after == After::CopyOutside)
        {
            // The journal as a change that copied straight to the target's name would leave it.
            const QString journalPath = SetApi::SetStagingFolder(set) + QStringLiteral("/journal");
            QFile file(journalPath);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QByteArray text = file.readAll();
            file.close();
            const QByteArray inside = QFile::encodeName(SetApi::SetStagingFolder(set) + QStringLiteral("/copy"));
            ASSERT_TRUE(text.contains(inside));
            text.replace(inside, QFile::encodeName(target));
            ASSERT_TRUE(SetTest::writeBytes(journalPath, text));
        }
        if (after == After::CopyReplacedByUser)
        {
            ASSERT_EQ(::unlink(QFile::encodeName(target).constData()), 0);
        }
        if (after != After::CopyInPlace)
        {
            ASSERT_TRUE(SetTest::writeBytes(target, "the user's own file"));
        }
        SetApi::SettleSetStaging(set);
        const Tree tree = SetTest::folderTree(parent);
        EXPECT_EQ(tree.count(QStringLiteral(".shot.writing/")), 0u);
        if (after == After::CopyInPlace)
        {
            EXPECT_EQ(tree.count(QStringLiteral("shot/copied.txt")), 0u);
        }
        else
        {
            ASSERT_EQ(tree.count(QStringLiteral("shot/copied.txt")), 1u) << "the user's file is gone";
            EXPECT_EQ(tree.at(QStringLiteral("shot/copied.txt")), QByteArray("the user's own file"));
        }
    }
}

// A set named through a link of its folder (and of its parameter file) is settled and
// locked at the real set, whichever name a call uses.
TEST(SetDoor, ASetNamedThroughLinksIsSettledAndLockedAtTheRealSet)
{
    const struct
    {
        const char* name;
        bool linkParameters;
    } cases[] = {{"folder link", false}, {"folder and parameter file links", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Scene scene = makeScene();
        const QString links = TestSupport::makeTempFolder();
        const QString named = links + QStringLiteral("/linked");
        ASSERT_TRUE(QFile::link(scene.folder, named));
        if (c.linkParameters)
        {
            ASSERT_TRUE(QFile::link(scene.folder + QStringLiteral(".set"), named + QStringLiteral(".set")));
        }
        EXPECT_EQ(SetApi::RealSetPath(named), QFileInfo(scene.folder).canonicalFilePath());
        // Killed in the middle of the replacement at the real set.
        ASSERT_TRUE(killedAt(5, [&] { replace(scene); }));
        ASSERT_TRUE(QFileInfo::exists(scene.parent + QStringLiteral("/.shot.writing")));
        factory().RemoveFromCacheAndClose(named);
        const std::shared_ptr<SetApi::I_Set> set = factory().Open(named, false);
        EXPECT_FALSE(QFileInfo::exists(scene.parent + QStringLiteral("/.shot.writing")));
        expectSettled(scene, 5, SetTest::folderTree(scene.parent));
        // A door on the linked name holds the real set's lock.
        const SetApi::SetDoor door(SetApi::SetEntryPoint::PyWriteSet, {named}, SetApi::SetAccess::Change);
        EXPECT_EQ(door.path(0), QFileInfo(scene.folder).canonicalFilePath());
        std::atomic<int> other{-1};
        std::thread([&] {
            SetApi::SetReplaceLock lock(scene.folder);
            other = lock.acquire(false) ? 1 : 0;
        }).join();
        EXPECT_EQ(other.load(), 0) << "the real set's lock was free while a door on the link held it";
    }
}

// A second lock of a set in the thread that holds it is an error, never a wait for itself;
// a door inside a door of the same set passes on its lock.
TEST(SetDoor, ASecondLockInTheSameThreadIsAnErrorNotAHang)
{
    const QString dir = TestSupport::makeTempFolder();
    const QString set = dir + QStringLiteral("/x");
    MultiSetTests::writeNativeSet(set, 1, 1);
    {
        SetApi::SetReplaceLock lock(set);
        ASSERT_TRUE(lock.acquire(true));
        try
        {
            const SetApi::SetDoor door(SetApi::SetEntryPoint::FactoryCreate, {set}, SetApi::SetAccess::Change);
            ADD_FAILURE() << "the door took a lock this thread holds";
        }
        catch (const SetApi::SetReplaceError& error)
        {
            EXPECT_EQ(error.systemError(), EDEADLK);
        }
        SetApi::SetReplaceLock again(set);
        EXPECT_FALSE(again.acquire(false));
        EXPECT_THROW(again.acquire(true), SetApi::SetReplaceError);
    }
    {
        const SetApi::SetDoor outer(SetApi::SetEntryPoint::FactoryCreate, {set}, SetApi::SetAccess::Change);
        const quint64 passes = SetApi::SetDoorPasses(SetApi::SetEntryPoint::CreateNative);
        const SetApi::SetDoor inner(SetApi::SetEntryPoint::CreateNative, {set}, SetApi::SetAccess::Change);
        EXPECT_EQ(SetApi::SetDoorPasses(SetApi::SetEntryPoint::CreateNative), passes + 1);
        EXPECT_TRUE(SetApi::SetLockHeldByThisThread(set));
    }
    EXPECT_FALSE(SetApi::SetLockHeldByThisThread(set));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/.x.writing.lock")));
}

// A change door that may not wait is refused at once while another call holds the set's
// lock (SetReplaceError EWOULDBLOCK naming the set), having locked, settled and made
// nothing, so that its caller may handle signals and try again; once the lock is free it
// passes and settles what a killed change left.
TEST(SetDoor, ADoorThatMayNotWaitIsRefusedWhileTheLockIsHeldAndSettlesNothing)
{
    const Scene scene = makeScene();
    ASSERT_TRUE(killedAt(5, [&] { replace(scene); }));
    const Tree killed = SetTest::folderTree(scene.parent);
    std::atomic<bool> held{false};
    std::atomic<bool> letGo{false};
    std::thread holder([&] {
        SetApi::SetReplaceLock lock(scene.folder);
        held = lock.acquire(true);
        while (!letGo)
            std::this_thread::yield();
    });
    while (!held)
        std::this_thread::yield();
    for (const SetApi::SetEntryPoint entry : {SetApi::SetEntryPoint::PyScribe, SetApi::SetEntryPoint::FactoryCreate})
    {
        SCOPED_TRACE(SetApi::SetEntryPointName(entry));
        try
        {
            const SetApi::SetDoor door(entry, {scene.folder}, SetApi::SetAccess::Change, false);
            ADD_FAILURE() << "the door passed while another call held the lock";
        }
        catch (const SetApi::SetReplaceError& error)
        {
            EXPECT_EQ(error.systemError(), EWOULDBLOCK);
            EXPECT_EQ(error.fileName(), QFileInfo(scene.folder).canonicalFilePath());
        }
        EXPECT_FALSE(SetApi::SetLockHeldByThisThread(scene.folder));
        EXPECT_EQ(SetTest::difference(killed, SetTest::folderTree(scene.parent)), "");
    }
    letGo = true;
    holder.join();
    {
        const SetApi::SetDoor door(SetApi::SetEntryPoint::PyScribe, {scene.folder}, SetApi::SetAccess::Change, false);
        EXPECT_TRUE(SetApi::SetLockHeldByThisThread(scene.folder));
    }
    expectSettled(scene, 5, SetTest::folderTree(scene.parent));
}

// Names that name no set are refused; others resolve to the real set.
TEST(SetDoor, RealSetPathResolvesNamesOnce)
{
    for (const char* bad : {"", ".", "..", "/", "./"})
    {
        SCOPED_TRACE(bad);
        EXPECT_THROW(SetApi::RealSetPath(QString::fromLatin1(bad)), RTE::InvalidArgumentError);
    }
    const QString dir = QFileInfo(TestSupport::makeTempFolder()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/real/sub")));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/real"), dir + QStringLiteral("/alias")));
    EXPECT_EQ(SetApi::RealSetPath(dir + QStringLiteral("/alias/sub/../x.set")), dir + QStringLiteral("/real/x"));
    EXPECT_EQ(SetApi::RealSetPath(dir + QStringLiteral("/alias/x")), dir + QStringLiteral("/real/x"));
}

// A journal planted by another account in a shared sticky folder is not this account's:
// root's look at its set beside it moves and deletes nothing.
TEST(SetDoor, AJournalOfAnotherAccountIsNotTrusted)
{
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "needs root to plant as an unprivileged account";
    TestSupport::UnprivilegedFolder shared;
    const QString d = shared.path() + QLatin1Char('/');
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    MultiSetTests::writeNativeSet(d + "x", OldSize, 1);
    factory().RemoveFromCacheAndClose(d + "x");
    ASSERT_TRUE(put(d + "rootsdata/keep.bin", "root's"));
    const QByteArray journal = journalText("p1", {d + "x"}, d + "x/rootsdata", d + "rootsdata", d + "rootsdata");
    const QByteArray reply = TestSupport::runUnprivileged([&] {
        const QString work = SetApi::MakeSetStagingFolder(d + "x");
        if (!SetTest::writeBytes(work + QStringLiteral("/journal"), journal))
            return QByteArray("journal not written");
        return QByteArray("planted");
    });
    ASSERT_EQ(reply, QByteArray("planted"));
    const Tree before = SetTest::folderTree(shared.path());
    EXPECT_EQ(openedSize(d + "x"), OldSize);
    EXPECT_TRUE(factory().Exists(d + "x"));
    EXPECT_EQ(SetTest::difference(before, SetTest::folderTree(shared.path())), "");
}

// Files that look like this library's lock files, left by another account at the lock names
// beside root's set in a shared sticky folder and held locked: root's change of its own
// set takes a free lock name (or, with every name taken, is refused) instead of waiting for
// the other account; the files stay as they were. In a folder without the sticky bit such a
// file is a lock like any other and keeps the change out.
TEST(SetDoor, LockFilesOfAnotherAccountInASharedFolderDoNotHoldTheSetsOwnerOut)
{
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "needs root to plant as an unprivileged account";
    const QByteArray record = QByteArrayLiteral("wexbase set lock\nstaging 2e782e77726974696e67 1 2\n");
    enum Outcome
    {
        TakesAnother, // the change takes a free lock name
        Refused,      // every name taken: refused at once
        Waits         // the held file keeps the change out
    };
    const struct
    {
        const char* row;
        std::vector<const char*> names; // planted and held
        QByteArray content;             // empty: an empty file with the lock files' time
        bool sticky;
        Outcome outcome;
        bool plantersSet = false; // the set is the planting account's
    } cases[] = {
        {"empty file with the lock time", {".x.writing.lock"}, {}, true, TakesAnother},
        {"the lock text", {".x.writing.lock"}, QByteArrayLiteral("wexbase set lock\n"), true, TakesAnother},
        {"the lock text with a record", {".x.writing.lock"}, record, true, TakesAnother},
        {"three names", {".x.writing.lck1", ".x.writing.lock", ".x.writing.lck2"}, {}, true, TakesAnother},
        {"the four first names",
         {".x.writing.lock", ".x.writing.lck1", ".x.writing.lck2", ".x.writing.lck3"},
         {},
         true,
         TakesAnother},
        {"a folder without the sticky bit", {".x.writing.lock"}, {}, false, Waits},
        {"the lock of the set's owner, met by root", {".x.writing.lock"}, {}, true, Waits, true},
        {"the held lock of the set's owner at a later name", {".x.writing.lck1"}, {}, true, Waits, true},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.row);
        TestSupport::UnprivilegedFolder shared;
        const QString d = shared.path() + QLatin1Char('/');
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), row.sticky ? 01777 : 0777), 0);
        MultiSetTests::writeNativeSet(d + "x", OldSize, 1);
        factory().RemoveFromCacheAndClose(d + "x");
        if (row.plantersSet)
        {
            // The set made by the planting account: root changes it beside that account.
            const TestSupport::Account account = TestSupport::unprivilegedAccount();
            for (const auto& entry : std::filesystem::recursive_directory_iterator(
                     std::filesystem::path(QFile::encodeName(d + "x").constData())))
                ASSERT_EQ(::lchown(entry.path().c_str(), account.uid, account.gid), 0) << entry.path();
            for (const QString& part : {d + "x", d + "x.set"})
                ASSERT_EQ(::lchown(QFile::encodeName(part).constData(), account.uid, account.gid), 0)
                    << part.toStdString();
        }
        const QByteArray reply = TestSupport::runUnprivileged([&] {
            for (const char* name : row.names)
            {
                const int made = ::open(QFile::encodeName(d + name).constData(), O_CREAT | O_EXCL | O_WRONLY, 0644);
                const timespec times[2] = {{1, 271828182}, {1, 271828182}};
                const bool written =
                    made >= 0 &&
                    ::write(made, row.content.constData(), std::size_t(row.content.size())) == row.content.size() &&
                    ::futimens(made, times) == 0;
                if (made >= 0)
                    ::close(made);
                if (!written)
                    return QByteArray("not planted: ") + name;
            }
            return QByteArray("planted");
        });
        ASSERT_EQ(reply, QByteArray("planted"));
        for (const char* name : row.names)
            ASSERT_TRUE(SetApi::IsSetLockFile(d + name)) << name;
        // Each file held locked as its maker would hold it while it changes the set.
        std::vector<int> held;
        for (const char* name : row.names)
        {
            held.push_back(::open(QFile::encodeName(d + name).constData(), O_RDONLY | O_CLOEXEC));
            ASSERT_GE(held.back(), 0) << name;
            ASSERT_EQ(::flock(held.back(), LOCK_EX | LOCK_NB), 0) << name;
        }
        SetTest::Tree planted;
        const SetTest::Tree whole = SetTest::folderTree(shared.path());
        for (const char* name : row.names)
            planted[name] = whole.at(name);
        {
            SetApi::SetReplaceLock lock(d + "x");
            if (row.outcome == Refused)
            {
                try
                {
                    lock.acquire(false);
                    ADD_FAILURE() << "taken beside every lock name held by another account";
                }
                catch (const SetApi::SetReplaceError& error)
                {
                    EXPECT_EQ(error.systemError(), EEXIST);
                }
            }
            else
            {
                // Checked before the whole change below, which would wait for the holder.
                ASSERT_EQ(lock.acquire(false), row.outcome == TakesAnother);
            }
        }
        if (row.outcome == TakesAnother)
        {
            // The whole change passes the door beside the held file.
            MultiSetTests::writeNativeSet(d + "x", NewSize, 2);
            factory().RemoveFromCacheAndClose(d + "x");
        }
        EXPECT_EQ(openedSize(d + "x"), row.outcome == TakesAnother ? NewSize : OldSize);
        for (const int descriptor : held)
            ::close(descriptor);
        const SetTest::Tree after = SetTest::folderTree(shared.path());
        for (const char* name : row.names)
        {
            ASSERT_EQ(after.count(name), 1u) << name;
            EXPECT_EQ(after.at(name), planted.at(name)) << name;
            struct stat info
            {
            };
            ASSERT_EQ(::lstat(QFile::encodeName(d + name).constData(), &info), 0);
            EXPECT_NE(info.st_uid, 0u) << name;
            EXPECT_EQ(info.st_mtim.tv_nsec, 271828182) << name;
        }
    }
}

// A folder at the staging name that holds only an empty or partial marker, or nothing, is
// what a kill in the making of a staging folder would leave, but no lock of this library
// records it: it is the user's and stays, and the set is read and replaced beside it.
TEST(SetDoor, AStagingFolderThatNoLockRecordsIsKept)
{
    const struct
    {
        const char* content; // null: no marker
        mode_t mode;
    } cases[] = {{nullptr, 0700}, {nullptr, 0}, {"", 0700}, {"wexbase set", 0700}, {"mine", 0700}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.content ? c.content : "no marker") + ", mode " + std::to_string(c.mode));
        const QString dir = folderWithOldX();
        const QString d = dir + QLatin1Char('/');
        const QString work = d + ".x.writing";
        ASSERT_TRUE(QDir().mkdir(work));
        if (c.content)
        {
            ASSERT_TRUE(put(work + "/owner", c.content));
        }
        ASSERT_EQ(chmod(QFile::encodeName(work).constData(), c.mode), 0);
        const Tree before = SetTest::folderTree(dir);
        EXPECT_EQ(openedSize(d + "x"), OldSize);
        EXPECT_NO_THROW(writeReplacement(d + "x", NewSize));
        EXPECT_EQ(openedSize(d + "x"), NewSize);
        const Tree after = SetTest::folderTree(dir);
        EXPECT_EQ(SetTest::difference(usersPart(before, {QStringLiteral(".x.writing")}),
                                      usersPart(after, {QStringLiteral(".x.writing")})),
                  "");
        EXPECT_EQ(leftBeside(dir, {QStringLiteral(".x.writing")}), QStringList());
    }
}

// With a user's entry of each kind at the set's staging name and at its lock name, a change
// killed before each file-system step (the making of its staging folder, then each step of
// the move into place) is settled by the next look: the old set or the new one whole, the
// user's entries as they were, nothing of the change left.
class SetDoorKilledBesideAUsersEntry : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(SetDoorKilledBesideAUsersEntry, IsSettledAndTheEntriesStay)
{
    const UsersEntry& entry = usersEntries().at(GetParam());
    const QStringList planted = {QStringLiteral(".shot.writing"), QStringLiteral(".shot.writing.lock")};
    const auto plant = [&](const QString& parent) {
        for (const QString& name : planted)
            entry.make(parent + QLatin1Char('/') + name);
    };
    // The making of the staging folder, under the door as write_set makes it.
    bool made = false;
    for (int step = 1; step < 30 && !made; ++step)
    {
        SCOPED_TRACE("making killed at step " + std::to_string(step));
        Scene scene = makeOldSet();
        plant(scene.parent);
        scene.old = SetTest::folderTree(scene.parent);
        made = !killedAt(step, [&] {
            const SetApi::SetDoor door(SetApi::SetEntryPoint::PyWriteSet, {scene.folder}, SetApi::SetAccess::Change);
            SetApi::MakeSetStagingFolder(door.path(0));
        });
        EXPECT_EQ(openedSize(scene.folder), OldSize);
        EXPECT_EQ(SetTest::difference(scene.old, SetTest::folderTree(scene.parent)), "");
    }
    EXPECT_TRUE(made) << "the making never ran to its end";
    // The move into place.
    bool finished = false;
    for (int step = 1; step < 60 && !finished; ++step)
    {
        SCOPED_TRACE("move killed at step " + std::to_string(step));
        const Scene scene = makeScene(plant);
        finished = !killedAt(step, [&] { replace(scene); });
        const unsigned int size = openedSize(scene.folder);
        EXPECT_TRUE(size == OldSize || size == NewSize) << size;
        const Tree now = SetTest::folderTree(scene.parent);
        EXPECT_EQ(SetTest::difference(size == OldSize ? scene.old : scene.replaced, now), "");
    }
    EXPECT_TRUE(finished) << "the move never ran to its end";
}

INSTANTIATE_TEST_SUITE_P(EachKind, SetDoorKilledBesideAUsersEntry,
                         ::testing::Range(std::size_t(0), usersEntries().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return alphanumeric(usersEntries().at(info.param).name);
                         });

TEST(SetDoor, ASetWhoseNameLeavesNoRoomForItsLockIsReadButNeverChanged)
{
    // A set of such a name can only have been made by hand: a change of it could hold off
    // no other call and leave a journal that nothing settles, so every change refuses it
    // before anything is touched, while reading it goes on.
    const QString parent = TestSupport::makeTempFolder();
    const QString made = parent + QStringLiteral("/short");
    MultiSetTests::writeNativeSet(made, 2, 1);
    const QString longName = parent + QLatin1Char('/') + QString(NAME_MAX - 13, QLatin1Char('n'));
    ASSERT_TRUE(QFile::rename(made, longName));
    ASSERT_TRUE(QFile::rename(made + QStringLiteral(".set"), longName + QStringLiteral(".set")));
    const SetTest::Tree before = SetTest::folderTree(parent);
    auto& factory = SetApi::C_SetFactory::Instance();
    factory.ClearCache();
    EXPECT_TRUE(factory.Exists(longName));
    const std::vector<std::pair<const char*, std::function<bool()>>> changes = {
        {"Move", [&] { return factory.Move(longName, parent + QStringLiteral("/moved"), false); }},
        {"Rename", [&] { return factory.Rename(longName, QStringLiteral("renamed")); }},
        {"Remove", [&] { return factory.Remove(longName); }},
        {"Copy over it",
         [&] {
             MultiSetTests::writeNativeSet(parent + QStringLiteral("/source"), 1, 1);
             const bool copied = factory.Copy(parent + QStringLiteral("/source"), longName, true, true);
             QDir(parent + QStringLiteral("/source")).removeRecursively();
             QFile::remove(parent + QStringLiteral("/source.set"));
             return copied;
         }},
    };
    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE(what);
        EXPECT_FALSE(change());
        EXPECT_TREE(before, SetTest::folderTree(parent));
    }
    try
    {
        SetApi::SetDoor door(SetApi::SetEntryPoint::FactoryRemove, {longName}, SetApi::SetAccess::Change);
        ADD_FAILURE() << "the door let a change of the set in";
    }
    catch (const SetApi::SetReplaceError& error)
    {
        EXPECT_EQ(error.systemError(), ENAMETOOLONG);
    }
    factory.ClearCache();
    const auto set = factory.Open(longName, false);
    ASSERT_TRUE(set && set->IsOpen());
    EXPECT_EQ(set->getSize(), 2u);
}

//! Runs the function in a forked child that ends without giving anything back (as a kill
//! ends it): a lock it holds is left as a killed call leaves it.
void inChildThatDies(const std::function<void()>& function)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        try
        {
            function();
        }
        catch (...)
        {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

//! Identity of the entry at the path (device and inode), or {0, 0}.
std::pair<dev_t, ino_t> identityAt(const QString& path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {0, 0};
    return {info.st_dev, info.st_ino};
}

// While a user's file is at a set's first lock name, a call takes the next one. A lock file
// that such a call left when it was killed is removed by the next call on the set once
// nobody holds it and it provably is this library's (empty with the lock time, or the lock
// text): by a change after the user's file went as well as by a look beside the user's file,
// which makes no file of its own for it. A lock file still held by a call, and the user's
// entries at the lock names, stay.
TEST(SetDoor, ALockFileThatAKilledCallLeftIsRemovedOnceFreeAndNothingElse)
{
    enum class Left
    {
        Empty,      //!< killed right after it took the lock
        WithRecord, //!< killed after it made its staging folder (recorded in the lock file)
        Held,       //!< a call that still runs holds it
        UsersText,  //!< the user's file of text at the second lock name
        UsersEmpty, //!< the user's empty file at the second lock name
    };
    enum class Meeting
    {
        ChangeAfterTheUsersFileWent,
        LookBesideTheUsersFile,
    };
    const struct
    {
        const char* row;
        Left left;
        bool stays;
    } rows[] = {
        {"empty lock file of a killed call", Left::Empty, false},
        {"lock file with a record of a killed call", Left::WithRecord, false},
        {"lock file held by a running call", Left::Held, true},
        {"the user's file of text", Left::UsersText, true},
        {"the user's empty file", Left::UsersEmpty, true},
    };
    for (const auto& row : rows)
    {
        for (const Meeting meeting : {Meeting::ChangeAfterTheUsersFileWent, Meeting::LookBesideTheUsersFile})
        {
            SCOPED_TRACE(std::string(row.row) +
                         (meeting == Meeting::LookBesideTheUsersFile ? ", met by a look" : ", met by a change"));
            UsersFileAtTheLockName scene;
            ASSERT_NO_FATAL_FAILURE(layOut(scene));
            const auto& [dir, d, first, second, plain] = scene;
            int release[2] = {-1, -1};
            pid_t holder = -1;
            switch (row.left)
            {
            case Left::Empty:
                inChildThatDies([&] {
                    SetApi::SetReplaceLock lock(d + "x");
                    if (!lock.acquire(true))
                        throw std::runtime_error("not locked");
                    ::_exit(0);
                });
                break;
            case Left::WithRecord:
                inChildThatDies([&] {
                    SetApi::SetReplaceLock lock(d + "x");
                    if (!lock.acquire(true))
                        throw std::runtime_error("not locked");
                    SetApi::MakeSetStagingFolder(d + "x");
                    ::_exit(0);
                });
                ASSERT_TRUE(QFileInfo::exists(d + ".x.writing/owner"));
                break;
            case Left::Held:
            {
                int ready[2];
                ASSERT_EQ(::pipe(ready), 0);
                ASSERT_EQ(::pipe(release), 0);
                std::fflush(nullptr);
                holder = ::fork();
                if (holder == 0)
                {
                    ::close(ready[0]);
                    ::close(release[1]);
                    SetApi::SetReplaceLock lock(d + "x");
                    const char sign = lock.acquire(true) ? '1' : '0';
                    (void)!::write(ready[1], &sign, 1);
                    char wait = 0;
                    (void)!::read(release[0], &wait, 1);
                    ::_exit(0);
                }
                ::close(ready[1]);
                ::close(release[0]);
                char sign = 0;
                ASSERT_EQ(::read(ready[0], &sign, 1), 1);
                ::close(ready[0]);
                ASSERT_EQ(sign, '1');
                break;
            }
            case Left::UsersText:
                ASSERT_TRUE(put(second, "the user's second name"));
                break;
            case Left::UsersEmpty:
                ASSERT_TRUE(put(second, ""));
                break;
            }
            ASSERT_TRUE(QFileInfo::exists(second));
            const bool ours = row.left == Left::Empty || row.left == Left::WithRecord || row.left == Left::Held;
            EXPECT_EQ(SetApi::IsSetLockFile(second), ours);
            const auto identity = identityAt(second);
            const QByteArray bytes = SetTest::folderTree(dir).at(QStringLiteral(".x.writing.lck1"));
            Tree expected = plain;
            if (meeting == Meeting::ChangeAfterTheUsersFileWent)
            {
                ASSERT_TRUE(QFile::remove(first));
                expected.erase(QStringLiteral(".x.writing.lock"));
                if (row.left == Left::Held)
                {
                    // The running call holds the set's lock at the second name still: a
                    // change waits for it rather than lock the first name beside it.
                    SetApi::SetReplaceLock lock(d + "x");
                    EXPECT_FALSE(lock.acquire(false)) << "the lock taken beside the running call's";
                }
                else
                {
                    const SetApi::SetDoor door(SetApi::SetEntryPoint::PyAppendToSet, {d + "x"},
                                               SetApi::SetAccess::Change);
                }
            }
            else
            {
                EntriesMadeIn watch(dir);
                EXPECT_EQ(openedSize(d + "x"), OldSize);
                EXPECT_TRUE(factory().Exists(d + "x"));
                EXPECT_EQ(watch.names(), QStringList()) << "a look at the set made files beside it";
            }
            if (row.stays)
            {
                expected[QStringLiteral(".x.writing.lck1")] = bytes;
                EXPECT_EQ(identityAt(second), identity) << "the entry at the second lock name was made anew";
            }
            EXPECT_EQ(SetTest::difference(expected, SetTest::folderTree(dir)), "");
            EXPECT_EQ(openedSize(d + "x"), OldSize);
            if (holder > 0)
            {
                ::close(release[1]);
                int status = 0;
                ASSERT_EQ(::waitpid(holder, &status, 0), holder);
            }
        }
    }
}

// One call holds the set's lock at a time, also when a user removes their entry at an
// earlier lock name while a call holds a later one or is taking it: a call that locks the
// earlier name meanwhile finds the holder and waits for it, and a call whose earlier name
// went free while it took a later one takes the earlier name instead.
TEST(SetDoor, TheLockHasOneHolderWhenAUsersEntryAtAnEarlierLockNameGoes)
{
    enum class Gone
    {
        WhileHeld,
        WhileLocking
    };
    static QString firstName;
    for (const Gone gone : {Gone::WhileHeld, Gone::WhileLocking})
    {
        SCOPED_TRACE(gone == Gone::WhileHeld ? "the user's entry went while the lock was held"
                                             : "the user's entry went while the lock was being taken");
        UsersFileAtTheLockName scene;
        ASSERT_NO_FATAL_FAILURE(layOut(scene));
        const auto& [dir, d, first, second, plain] = scene;
        firstName = first;
        SetApi::SetReplaceLock holder(d + "x");
        if (gone == Gone::WhileLocking)
            SetApi::SetSetLockTakenHook([](const QString& lockFile) {
                if (lockFile != firstName)
                    QFile::remove(firstName);
            });
        const bool taken = holder.acquire(true);
        SetApi::SetSetLockTakenHook(nullptr);
        ASSERT_TRUE(taken);
        if (gone == Gone::WhileHeld)
        {
            ASSERT_EQ(holder.path(), second);
            ASSERT_TRUE(QFile::remove(first));
        }
        else
            EXPECT_EQ(holder.path(), first) << "the lock stayed at a later name while the earlier one was free";
        Tree expected = plain;
        expected.erase(QStringLiteral(".x.writing.lock"));
        const QString held = QFileInfo(holder.path()).fileName();
        expected[held] = SetTest::folderTree(dir).at(held);
        EXPECT_EQ(SetTest::difference(expected, SetTest::folderTree(dir)), "");
        bool secondTaken = true;
        std::thread([&] {
            SetApi::SetReplaceLock other(d + "x");
            secondTaken = other.acquire(false);
        }).join();
        EXPECT_FALSE(secondTaken) << "a second call took the lock while " << holder.path().toStdString() << " was held";
        EXPECT_EQ(SetTest::difference(expected, SetTest::folderTree(dir)), "")
            << "the call that did not get the lock left a file";
        std::atomic<bool> waiterHolds{false};
        QString waiterPath;
        std::thread waiter([&] {
            SetApi::SetReplaceLock other(d + "x");
            waiterHolds = other.acquire(true);
            waiterPath = other.path();
        });
        holder.release();
        waiter.join();
        EXPECT_TRUE(waiterHolds);
        EXPECT_EQ(waiterPath, first);
        expected.erase(held);
        EXPECT_EQ(SetTest::difference(expected, SetTest::folderTree(dir)), "");
    }
}

//! The entries of the user's at the names of the set: a name of the list ("writing",
//! "writing.3", "writing.lock", "writing.lck5") of ".<set>." in the folder, each a folder or
//! a file of the user's of its own text.
void plantUsersNames(const QString& d, const QString& set, const QStringList& names)
{
    for (const QString& name : names)
    {
        const QString path = d + QLatin1Char('.') + set + QLatin1Char('.') + name;
        if (name.contains(QStringLiteral(".l")))
            ASSERT_TRUE(put(path, "the user's " + name.toUtf8()));
        else
            ASSERT_TRUE(put(path + QStringLiteral("/mine.txt"), "the user's " + name.toUtf8()));
    }
}

//! Whether the thread (of this process) waits for the holder of a lock: in flock, or in the
//! pause between two tries of a lock (a waiting call tries again in steps).
bool waitsInFlock(pid_t thread)
{
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray call = file.readAll();
    for (const long number : {long(SYS_flock), long(SYS_nanosleep), long(SYS_clock_nanosleep)})
        if (call.startsWith(QByteArray::number(number) + ' '))
            return true;
    return false;
}

// A call that holds a set's lock at a name past the first four (the four before it held by
// a user's files) is seen by every other call that takes the lock, also when the user then
// removes entries between (a gap in the names), so that the other call would make its lock
// file at an earlier name: each call that changes the set waits for the holder, changes
// nothing meanwhile, and goes ahead once the holder lets go.
class SetDoorHolderPastAGap : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(SetDoorHolderPastAGap, IsWaitedForByEveryCall)
{
    const ChangeCall& call = changeCalls().at(GetParam());
    const std::string name = call.name;
    // The set whose lock the call takes first: the target of a copy and of a new set's create.
    const QString locked =
        name.rfind("Copy", 0) == 0 || name == "create of a new set" ? QStringLiteral("t") : QStringLiteral("x");
    const QStringList usersNames = {QStringLiteral("writing.lock"), QStringLiteral("writing.lck1"),
                                    QStringLiteral("writing.lck2"), QStringLiteral("writing.lck3"),
                                    QStringLiteral("writing.lck4"), QStringLiteral("writing.lck5")};
    const struct
    {
        const char* row;
        QStringList removed; // the user's entries removed while the lock is held
    } cases[] = {
        {"one name after the first four", {QStringLiteral("writing.lck5")}},
        {"two names after the first four", {QStringLiteral("writing.lck4"), QStringLiteral("writing.lck5")}},
        {"the second to fourth names",
         {QStringLiteral("writing.lck1"), QStringLiteral("writing.lck2"), QStringLiteral("writing.lck3")}},
        {"every name before the holder's", usersNames},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.row);
        const QString dir = TestSupport::makeTempFolder();
        const QString d = dir + QLatin1Char('/');
        MultiSetTests::writeNativeSet(d + "x", OldSize, 1);
        factory().RemoveFromCacheAndClose(d + "x");
        if (call.targetSet)
        {
            MultiSetTests::writeNativeSet(d + "t", 1, 7);
            factory().RemoveFromCacheAndClose(d + "t");
        }
        ASSERT_NO_FATAL_FAILURE(plantUsersNames(d, locked, usersNames));
        auto holder = std::make_unique<SetApi::SetReplaceLock>(d + locked);
        ASSERT_TRUE(holder->acquire(false));
        ASSERT_EQ(holder->path(), d + QLatin1Char('.') + locked + QStringLiteral(".writing.lck6"));
        for (const QString& gone : row.removed)
            ASSERT_TRUE(QFile::remove(d + QLatin1Char('.') + locked + QLatin1Char('.') + gone));
        const Tree held = SetTest::folderTree(dir);
        std::atomic<pid_t> thread{0};
        std::atomic<bool> done{false};
        bool result = false;
        std::thread caller([&] {
            thread = static_cast<pid_t>(::syscall(SYS_gettid));
            result = call.run(d + "x", d + "t");
            done = true;
        });
        // The call waits for the holder, or (not seeing it) runs to its end.
        while (!done && (thread == 0 || !waitsInFlock(thread)))
            std::this_thread::yield();
        EXPECT_FALSE(done) << "the call ran beside the holder of " << holder->path().toStdString();
        if (!done)
        {
            // The waiting call may hold the lock of its other set, which it takes first (in the
            // one order of all locks), and the trash can's folder is made with the trash can;
            // it changes nothing else.
            Tree now = SetTest::folderTree(dir);
            std::erase_if(now, [&](const auto& entry) {
                const QString set = SetApi::SetOfLockName(d + entry.first);
                return !held.count(entry.first) &&
                       ((!set.isEmpty() && set != d + locked) || entry.first.startsWith(QStringLiteral("trash/")));
            });
            EXPECT_EQ(SetTest::difference(held, now), "") << "the waiting call changed the folder";
        }
        holder.reset();
        caller.join();
        EXPECT_TRUE(result);
        factory().RemoveFromCacheAndClose(d + "x");
        factory().RemoveFromCacheAndClose(d + "t");
        EXPECT_EQ(call.xSize != 0 ? openedSize(d + "x") : 0u, call.xSize);
        EXPECT_EQ(call.tSize != 0 ? openedSize(d + "t") : 0u, call.tSize);
    }
}

INSTANTIATE_TEST_SUITE_P(EachCall, SetDoorHolderPastAGap, ::testing::Range(std::size_t(0), changeCalls().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return alphanumeric(changeCalls().at(info.param).name);
                         });

// A replacement killed at any step while a user's folders took the first seven staging
// names leaves its staging folder at the eighth; the user then removes some of theirs (a gap
// in the names). The next change of the set finds that staging folder past the gap and
// finishes or undoes the killed replacement: the set is the old one or the new one whole,
// nothing of the killed call is left, and the user's remaining folders stay as they were. A
// read does the same while one of the second to fourth staging names is still taken (it
// lists the folder only then, so that a look at a set in a large folder stays a few lstats).
struct StagingGap
{
    const char* row;
    std::vector<const char*> removed; // the user's folders removed after the kill
    bool readSettles;
};

const std::vector<const char*>& usersStagingNames()
{
    static const std::vector<const char*> names = {"writing",   "writing.1", "writing.2", "writing.3",
                                                   "writing.4", "writing.5", "writing.6"};
    return names;
}

const std::vector<StagingGap>& stagingGaps()
{
    static const std::vector<StagingGap> rows = {
        {"one name after the first four", {"writing.5"}, true},
        {"three names after the first four", {"writing.4", "writing.5", "writing.6"}, true},
        {"the second to fourth names", {"writing.1", "writing.2", "writing.3"}, false},
        {"every name before the killed call's", usersStagingNames(), false},
    };
    return rows;
}

class SetDoorStagingPastAGap : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(SetDoorStagingPastAGap, IsSettled)
{
    const StagingGap& row = stagingGaps().at(GetParam());
    QStringList usersNames;
    for (const char* name : usersStagingNames())
        usersNames.append(QLatin1String(name));
    // A memory file system where there is one: the journal syncs every step.
    QTemporaryDir quick(QStringLiteral("/dev/shm/wex-test-XXXXXX"));
    const QString root = quick.isValid() ? quick.path() : TestSupport::makeTempFolder();
    int folders = 0;
    // The set's buffer files before and after the replacement (the set's folder alone: its
    // parameter file holds the time it was written).
    const auto bufferFiles = [](const QString& dir, const QString& set) {
        Tree files;
        for (const auto& [name, bytes] : SetTest::folderTree(dir))
            if (name.startsWith(set + QLatin1Char('/')))
                files[name.mid(set.size())] = bytes;
        return files;
    };
    Tree oldFiles;
    Tree newFiles;
    {
        const QString dir = root + QStringLiteral("/%1").arg(++folders);
        MultiSetTests::writeNativeSet(dir + "/x", OldSize, 1);
        factory().RemoveFromCacheAndClose(dir + "/x");
        oldFiles = bufferFiles(dir, QStringLiteral("x"));
        writeReplacement(dir + "/x", NewSize);
        factory().RemoveFromCacheAndClose(dir + "/x");
        newFiles = bufferFiles(dir, QStringLiteral("x"));
        ASSERT_NE(oldFiles, newFiles);
    }
    for (const bool change : {false, true})
    {
        if (!change && !row.readSettles)
            continue;
        bool finished = false;
        for (int step = 1; step < 60 && !finished; ++step)
        {
            SCOPED_TRACE(std::string(change ? "met by a change" : "met by a read") + ", killed at step " +
                         std::to_string(step));
            const QString dir = root + QStringLiteral("/%1").arg(++folders);
            const QString d = dir + QLatin1Char('/');
            MultiSetTests::writeNativeSet(d + "x", OldSize, 1);
            factory().RemoveFromCacheAndClose(d + "x");
            ASSERT_NO_FATAL_FAILURE(plantUsersNames(d, QStringLiteral("x"), usersNames));
            finished = !killedAt(step, [&] { writeReplacement(d + "x", NewSize); });
            if (finished)
                break;
            const bool killedsFolder = QFileInfo::exists(d + ".x.writing.7");
            QStringList planted;
            for (const QString& name : usersNames)
            {
                if (std::find(row.removed.begin(), row.removed.end(), name) != row.removed.end())
                    ASSERT_TRUE(QDir(d + ".x." + name).removeRecursively());
                else
                    planted.append(QStringLiteral(".x.") + name);
            }
            const Tree users = usersPart(SetTest::folderTree(dir), planted);
            // Renamed to t by the change: the set there is the old or the new one whole.
            if (change)
            {
                ASSERT_TRUE(factory().Rename(d + "x", QStringLiteral("t")));
            }
            const QString set = change ? QStringLiteral("t") : QStringLiteral("x");
            const unsigned int size = openedSize(d + set);
            const Tree files = bufferFiles(dir, set);
            EXPECT_TRUE((size == OldSize && files == oldFiles) || (size == NewSize && files == newFiles))
                << "a set of " << size << " buffers:" << SetTest::difference(oldFiles, files);
            EXPECT_EQ(leftBeside(dir, planted), QStringList())
                << (killedsFolder ? "the kill left its staging folder at .x.writing.7" : "");
            EXPECT_EQ(SetTest::difference(users, usersPart(SetTest::folderTree(dir), planted)), "");
            QDir(dir).removeRecursively();
        }
        EXPECT_TRUE(finished) << "the replacement was killed at every step";
    }
}

INSTANTIATE_TEST_SUITE_P(EachGap, SetDoorStagingPastAGap, ::testing::Range(std::size_t(0), stagingGaps().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return alphanumeric(stagingGaps().at(info.param).row);
                         });

// Two accounts make one new set in a folder that every account may write, with the sticky
// bit (/tmp): the folder is neither's, and there is no set yet whose owner's lock would be
// honoured. A lock file of this library at the set's name is honoured then whoever holds
// it: while one account holds the lock, the other account's call does not get it, in
// either order. Once the set is there, the lock of an account that is not the set's owner
// (nor root's, nor the folder owner's) is passed over, so that it never holds the owner out.
TEST(SetDoor, TwoAccountsMakingOneNewSetInASharedFolderTakeTurns)
{
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "needs root to run calls as two accounts";
    const TestSupport::Account first = TestSupport::unprivilegedAccount();
    const TestSupport::Account second{first.uid - 1, first.gid - 1};
    enum class SetThere
    {
        None,
        HoldersSet,
        OtherAccountsSet,
        ThirdAccountsSet,
    };
    const struct
    {
        const char* row;
        SetThere set;
        bool secondTakesTheLock;
    } cases[] = {
        {"no set at the name yet", SetThere::None, false},
        {"the holder's set", SetThere::HoldersSet, false},
        {"the set of the account that comes second", SetThere::OtherAccountsSet, true},
        {"a set of a third account", SetThere::ThirdAccountsSet, true},
    };
    for (const auto& row : cases)
    {
        for (const bool swapped : {false, true})
        {
            SCOPED_TRACE(std::string(row.row) + (swapped ? ", accounts swapped" : ""));
            const TestSupport::Account holder = swapped ? second : first;
            const TestSupport::Account other = swapped ? first : second;
            TestSupport::UnprivilegedFolder shared;
            const QString d = shared.path() + QLatin1Char('/');
            ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
            if (row.set != SetThere::None)
            {
                MultiSetTests::writeNativeSet(d + "x", OldSize, 1);
                factory().RemoveFromCacheAndClose(d + "x");
                const TestSupport::Account owner = row.set == SetThere::HoldersSet         ? holder
                                                   : row.set == SetThere::OtherAccountsSet ? other
                                                                                           : first;
                const uid_t ownerUid = row.set == SetThere::ThirdAccountsSet ? first.uid - 2 : owner.uid;
                for (const auto& entry : std::filesystem::recursive_directory_iterator(
                         std::filesystem::path(QFile::encodeName(d + "x").constData())))
                    ASSERT_EQ(::lchown(entry.path().c_str(), ownerUid, owner.gid), 0);
                for (const QString& part : {d + "x", d + "x.set"})
                    ASSERT_EQ(::lchown(QFile::encodeName(part).constData(), ownerUid, owner.gid), 0);
            }
            // The holder: a child process of the first account that takes the lock and keeps
            // it until told to let go.
            int ready[2];
            int letGo[2];
            ASSERT_EQ(::pipe(ready), 0);
            ASSERT_EQ(::pipe(letGo), 0);
            std::fflush(nullptr);
            const pid_t child = ::fork();
            if (child == 0)
            {
                ::close(ready[0]);
                ::close(letGo[1]);
                char answer = 'n';
                if (::setgroups(0, nullptr) == 0 && ::setgid(holder.gid) == 0 && ::setuid(holder.uid) == 0)
                {
                    try
                    {
                        SetApi::SetReplaceLock lock(d + "x");
                        if (lock.acquire(true))
                        {
                            answer = 'y';
                            (void)!::write(ready[1], &answer, 1);
                            (void)!::read(letGo[0], &answer, 1);
                            lock.release();
                            ::_exit(0);
                        }
                    }
                    catch (...)
                    {
                    }
                }
                (void)!::write(ready[1], &answer, 1);
                ::_exit(1);
            }
            ::close(ready[1]);
            ::close(letGo[0]);
            char answer = 0;
            ASSERT_EQ(::read(ready[0], &answer, 1), 1);
            ::close(ready[0]);
            ASSERT_EQ(answer, 'y') << "the holder did not get the lock";
            // The other account's call, in a child of its own.
            int reply[2];
            ASSERT_EQ(::pipe(reply), 0);
            const pid_t second = ::fork();
            if (second == 0)
            {
                ::close(reply[0]);
                char taken = 'e';
                if (::setgroups(0, nullptr) == 0 && ::setgid(other.gid) == 0 && ::setuid(other.uid) == 0)
                {
                    try
                    {
                        SetApi::SetReplaceLock lock(d + "x");
                        taken = lock.acquire(false) ? 'y' : 'n';
                    }
                    catch (...)
                    {
                    }
                }
                (void)!::write(reply[1], &taken, 1);
                ::_exit(0);
            }
            ::close(reply[1]);
            char taken = 0;
            EXPECT_EQ(::read(reply[0], &taken, 1), 1);
            ::close(reply[0]);
            int status = 0;
            ::waitpid(second, &status, 0);
            EXPECT_EQ(taken, row.secondTakesTheLock ? 'y' : 'n');
            (void)!::write(letGo[1], "x", 1);
            ::close(letGo[1]);
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
}

// A set in a folder that takes no changes of this account has no lock file: a change of it
// that needs that folder is refused before anything is touched, with EACCES naming that
// folder, whichever name reaches it (its own, links of its folder and parameter file, a
// linked parent folder) and whichever call makes it; calls that report by bool report false.
// An append, which changes the set's own folder alone, passes under that folder's lock.
// Reading it goes on and makes no file.
TEST(SetDoor, AChangeOfASetWhoseFolderTakesNoChangesIsRefusedByEveryName)
{
    TestSupport::UnprivilegedFolder shared;
    const QString u = QFileInfo(shared.path()).canonicalFilePath() + QLatin1Char('/');
    MultiSetTests::writeNativeSet(u + "ro/x", OldSize, 1);
    factory().RemoveFromCacheAndClose(u + "ro/x");
    ASSERT_TRUE(QDir().mkpath(u + "rw"));
    for (const auto& [target, at] :
         {std::pair{"../ro/x", "rw/both"}, std::pair{"../ro/x.set", "rw/both.set"}, std::pair{"../ro", "rw/parent"}})
        ASSERT_EQ(::symlink(target, QFile::encodeName(u + at).constData()), 0) << at;
    if (TestSupport::runsAsRoot())
        shared.handOver();
    ASSERT_EQ(::chmod(QFile::encodeName(u + "ro").constData(), 0555), 0);
    const Tree before = SetTest::folderTree(shared.path());
    const std::vector<std::pair<const char*, std::function<std::string(const QString&)>>> calls = {
        {"change door",
         [](const QString& name) {
             const SetApi::SetDoor door(SetApi::SetEntryPoint::PyWriteSet, {name}, SetApi::SetAccess::Change);
             return std::string("passed");
         }},
        {"append door",
         [](const QString& name) {
             const SetApi::SetDoor door(SetApi::SetEntryPoint::PyAppendToSet, {name}, SetApi::SetAccess::Change);
             return std::string("passed");
         }},
        {"replacement",
         [](const QString& name) {
             writeReplacement(name, NewSize);
             return std::string("replaced");
         }},
        {"Remove", [](const QString& name) { return std::string(factory().Remove(name) ? "true" : "false"); }},
        {"Rename",
         [](const QString& name) {
             return std::string(factory().Rename(name, QStringLiteral("renamed")) ? "true" : "false");
         }},
        {"Move",
         [u](const QString& name) {
             return std::string(factory().Move(name, u + "rw/moved", false) ? "true" : "false");
         }},
        {"makeHidden",
         [](const QString& name) {
             factory().makeHidden(name, QStringLiteral("hidden"));
             return std::string("hidden");
         }},
    };
    const auto refusal = [u] { return "refused " + std::to_string(EACCES) + " " + (u + "ro").toStdString(); };
    const QByteArray reply = [&] {
        const auto run = [&] {
            QByteArray text;
            for (const char* name : {"ro/x", "rw/both", "rw/parent/x"})
            {
                for (const auto& [what, call] : calls)
                {
                    factory().ClearCache();
                    std::string outcome;
                    try
                    {
                        outcome = call(u + name);
                    }
                    catch (const SetApi::SetReplaceError& error)
                    {
                        outcome =
                            "refused " + std::to_string(error.systemError()) + " " + error.fileName().toStdString();
                    }
                    catch (const std::exception& error)
                    {
                        outcome = std::string("threw ") + error.what();
                    }
                    text += QByteArray(name) + " " + what + ": " + QByteArray::fromStdString(outcome) + "\n";
                }
                EntriesMadeIn watchSet(u + "ro");
                EntriesMadeIn watchLinks(u + "rw");
                factory().ClearCache();
                const std::shared_ptr<SetApi::I_Set> set = factory().Open(u + name, false);
                text += QByteArray(name) + " read: " + QByteArray::number(set && set->IsOpen() ? set->getSize() : 0) +
                        " made " + (watchSet.names() + watchLinks.names()).join(QLatin1Char(' ')).toUtf8() + "\n";
            }
            return text;
        };
        return TestSupport::runsAsRoot() ? TestSupport::runUnprivileged(run) : run();
    }();
    QByteArray expected;
    for (const char* name : {"ro/x", "rw/both", "rw/parent/x"})
    {
        for (const auto& [what, unused] : calls)
        {
            // Calls that report by bool say false; makeHidden reports nothing (it logs). An
            // append changes the set's own folder alone, which takes new files: it passes
            // under that folder's lock.
            const std::string kind = what;
            const std::string outcome = kind == "Remove" || kind == "Rename" || kind == "Move" ? "false"
                                        : kind == "makeHidden"                                 ? "hidden"
                                        : kind == "append door"                                ? "passed"
                                                                                               : refusal();
            expected += QByteArray(name) + " " + what + ": " + QByteArray::fromStdString(outcome) + "\n";
        }
        expected += QByteArray(name) + " read: " + QByteArray::number(OldSize) + " made \n";
    }
    EXPECT_EQ(reply.toStdString(), expected.toStdString());
    ::chmod(QFile::encodeName(u + "ro").constData(), 0755);
    EXPECT_EQ(SetTest::difference(before, SetTest::folderTree(shared.path())), "");
}

//! A set of which one part is a link, laid out below `root` with relative links (so that a
//! copy of the tree is the same set): the real parts of a set "shot" in A/, the set named
//! L/x, its folder or its parameter file a link into A/.
struct HalfLinked
{
    const char* row;
    bool folderLinked; //!< L/x -> ../A/shot beside a real L/x.set; else a real L/x beside L/x.set -> ../A/shot.set
};

void layOutHalfLinked(const HalfLinked& kind, const QString& root)
{
    MultiSetTests::writeNativeSet(root + QStringLiteral("/A/shot"), OldSize, 1);
    factory().RemoveFromCacheAndClose(root + QStringLiteral("/A/shot"));
    ASSERT_TRUE(put(root + QStringLiteral("/A/shot/notes.txt"), "the user's notes"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/L")));
    if (kind.folderLinked)
    {
        ASSERT_TRUE(QFile::rename(root + QStringLiteral("/A/shot.set"), root + QStringLiteral("/L/x.set")));
        ASSERT_EQ(::symlink("../A/shot", QFile::encodeName(root + QStringLiteral("/L/x")).constData()), 0);
    }
    else
    {
        ASSERT_TRUE(QDir().rename(root + QStringLiteral("/A/shot"), root + QStringLiteral("/L/x")));
        ASSERT_EQ(::symlink("../A/shot.set", QFile::encodeName(root + QStringLiteral("/L/x.set")).constData()), 0);
    }
}

void copyTree(const QString& from, const QString& to)
{
    std::filesystem::copy(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
}

//! The tree below root, links shown with where they lead relative to root.
Tree treeBelow(const QString& root)
{
    Tree tree;
    for (auto [name, bytes] : SetTest::folderTree(root))
        tree[QString(name).replace(root + QLatin1Char('/'), QStringLiteral("<root>/"))] = bytes;
    return tree;
}

//! The tree without the sets' staging and lock names.
Tree withoutChangeEntries(Tree tree)
{
    std::erase_if(tree, [](const auto& entry) { return entry.first.contains(QStringLiteral("/.x.writing")); });
    return tree;
}

const HalfLinked halfLinkedKinds[] = {{"folder linked beside a real parameter file", true},
                                      {"parameter file linked beside a real folder", false}};

// A set of which only the folder or only the parameter file is a link is the set at its
// name (there its two parts stand side by side): a door on it locks that set and the set
// the link leads to, so that calls through either name take turns.
TEST(SetDoor, ASetOfWhichOnePartIsALinkIsLockedAtItsNameAndWhereTheLinkLeads)
{
    for (const HalfLinked& kind : halfLinkedKinds)
    {
        SCOPED_TRACE(kind.row);
        const QString root = QFileInfo(TestSupport::makeTempFolder()).canonicalFilePath();
        ASSERT_NO_FATAL_FAILURE(layOutHalfLinked(kind, root));
        const QString named = root + QStringLiteral("/L/x");
        EXPECT_EQ(SetApi::RealSetPath(named), named);
        EXPECT_EQ(openedSize(named), OldSize);
        const SetApi::SetDoor door(SetApi::SetEntryPoint::PyWriteSet, {named}, SetApi::SetAccess::Change);
        EXPECT_EQ(door.path(0), named);
        for (const QString& place : {named, root + QStringLiteral("/A/shot")})
        {
            std::atomic<int> other{-1};
            std::thread([&] {
                SetApi::SetReplaceLock lock(place);
                other = lock.acquire(false) ? 1 : 0;
            }).join();
            EXPECT_EQ(other.load(), 0) << "the lock of " << place.toStdString() << " was free while a door on "
                                       << named.toStdString() << " held it";
        }
    }
}

// A replacement of a set of which one part is a link, killed before each of its file-system
// steps: the next look at the set's name settles it there, even while the kill left the
// name leading through the link to the other place (the real part moved aside). The set
// reads as the old or the new one, the tree of both places is the one before or after the
// replacement, and nothing of the change is left.
class SetDoorKilledHalfLinkedReplacement : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(SetDoorKilledHalfLinkedReplacement, IsSettledAtTheSetsName)
{
    const HalfLinked& kind = halfLinkedKinds[GetParam()];
    const QString base = QFileInfo(TestSupport::makeTempFolder()).canonicalFilePath();
    // The old set with the new one staged at its name, as write_set leaves it before the
    // move into place; each row starts from a copy of it.
    const QString staged = base + QStringLiteral("/staged");
    ASSERT_NO_FATAL_FAILURE(layOutHalfLinked(kind, staged));
    const Tree old = withoutChangeEntries(treeBelow(staged));
    {
        SetApi::SetReplaceLock lock(staged + QStringLiteral("/L/x"));
        ASSERT_TRUE(lock.acquire(true));
        const QString work = SetApi::MakeSetStagingFolder(staged + QStringLiteral("/L/x"));
        MultiSetTests::writeNativeSet(SetApi::StagedSetPath(work, staged + QStringLiteral("/L/x")), NewSize, 50);
        factory().RemoveFromCacheAndClose(SetApi::StagedSetPath(work, staged + QStringLiteral("/L/x")));
    }
    const QString finished = base + QStringLiteral("/finished");
    copyTree(staged, finished);
    replaceAt(finished + QStringLiteral("/L/x"));
    EXPECT_EQ(openedSize(finished + QStringLiteral("/L/x")), NewSize);
    const Tree replaced = treeBelow(finished);
    ASSERT_NE(old, replaced);
    bool done = false;
    for (int step = 1; step < 60 && !done; ++step)
    {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        const QString root = base + QStringLiteral("/row") + QString::number(step);
        copyTree(staged, root);
        done = !killedAt(step, [&] { replaceAt(root + QStringLiteral("/L/x")); });
        const unsigned int size = openedSize(root + QStringLiteral("/L/x"));
        EXPECT_TRUE(size == OldSize || size == NewSize) << size;
        EXPECT_EQ(SetTest::difference(size == NewSize ? replaced : old, treeBelow(root)), "");
        QDir(root).removeRecursively();
    }
    EXPECT_TRUE(done) << "the replacement never ran to its end";
}

INSTANTIATE_TEST_SUITE_P(EachKind, SetDoorKilledHalfLinkedReplacement,
                         ::testing::Range(std::size_t(0), std::size(halfLinkedKinds)),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return alphanumeric(halfLinkedKinds[info.param].row);
                         });
} // namespace
