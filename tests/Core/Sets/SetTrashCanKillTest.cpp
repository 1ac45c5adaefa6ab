// The trash can's put and restore, name shortening and giving names back, and a rename of a
// set into the entry it already is, killed at each of their file-system steps. Each moves a
// set (its folder and its parameter file, and the trash can's record) by several renames;
// a kill between two of them must never leave a set in halves. Each row runs the call once
// to the end, watched, for the tree it gives and for the step from which its journal is
// marked forward, then again in a forked child killed (SIGKILL) before step k of the journal
// for k = 1, 2, ... until the call finishes first. The first call after the kill is one of
// the ways a user meets the set (open either name, ask whether either exists, list the
// trash can, try the call again); it must see the set whole at one name and nothing at the
// other, and afterwards the folder tree is byte for byte the tree before the call where the
// kill came before the forward mark, the tree of the finished call where it came after it
// (after a retry: the finished one).

#include "KillTableSupport.h"

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetNameShortening.h"
#include "Core/Sets/SetRename.h"
#include "Core/Sets/SetTrashCan.h"

#include "support/TestSupport.h"

#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using KillTable::buffersAt;
using KillTable::Ending;
using KillTable::ForwardMark;
using KillTable::Steps;
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::SetNameShortening;
using SetApi::SetTrashCan;
using SetTest::difference;
using SetTest::folderTree;
using SetTest::Tree;
using SetTest::writeBytes;

namespace
{
C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

void makeSet(const QString& path)
{
    KillTable::makeSet(path, path.toUtf8());
}

//! Puts the tree back at the folder, which is emptied first (files and folders only).
void writeTree(const QString& root, const Tree& tree)
{
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root));
    for (const auto& [name, bytes] : tree)
    {
        ASSERT_FALSE(name.contains(QStringLiteral(" -> "))) << "no links in these fixtures";
        if (name.endsWith(QLatin1Char('/')))
            ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + name));
        else
        {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(root + QLatin1Char('/') + name).absolutePath()));
            ASSERT_TRUE(writeBytes(root + QLatin1Char('/') + name, bytes));
        }
    }
    F().ClearCache();
}

//! The folder tree without the empty lock files of the sets, byte for byte otherwise.
Tree treeOf(const QString& dir)
{
    return KillTable::treeOf(dir, false);
}

struct Operation
{
    const char* name;
    //! Makes the sets of the row below the folder.
    std::function<void(const QString& dir)> fixture;
    //! The call; true when it did what it was asked.
    std::function<bool(const QString& dir)> run;
    //! The set's name before the call and after it, relative to the folder.
    QString from;
    QString to;
    //! The folder of the trash can, relative to the folder; empty for rows without one.
    QString trash;
};

const QString Project = QStringLiteral("project");
const QString Trash = QStringLiteral("project/Trash");

SetTrashCan trashCanIn(const QString& dir)
{
    return SetTrashCan(dir + QLatin1Char('/') + Trash, dir + QLatin1Char('/') + Project, false, false);
}

const std::vector<Operation>& operations()
{
    static const std::vector<Operation> all = {
        {"put into the trash can",
         [](const QString& dir) {
             makeSet(dir + QStringLiteral("/project/sub/Run"));
             ASSERT_TRUE(QDir().mkpath(dir + QLatin1Char('/') + Trash));
         },
         [](const QString& dir) { return trashCanIn(dir).put(dir + QStringLiteral("/project/sub/Run")); },
         QStringLiteral("project/sub/Run"), QStringLiteral("project/Trash/Run"), Trash},
        {"restore from the trash can",
         [](const QString& dir) {
             makeSet(dir + QStringLiteral("/project/sub/Run"));
             ASSERT_TRUE(trashCanIn(dir).put(dir + QStringLiteral("/project/sub/Run")));
         },
         [](const QString& dir) {
             return trashCanIn(dir).restore(QList<QString>{dir + QStringLiteral("/project/Trash/Run")});
         },
         QStringLiteral("project/Trash/Run"), QStringLiteral("project/sub/Run"), Trash},
        {"shorten", [](const QString& dir) { makeSet(dir + QStringLiteral("/ExperimentRun17")); },
         [](const QString& dir) {
             const std::optional<QString> shortened =
                 SetNameShortening::shorten(dir, QStringLiteral("ExperimentRun17"));
             return shortened && !shortened->isEmpty();
         },
         QStringLiteral("ExperimentRun17"), QStringLiteral("Experime~01"), QString()},
        {"give the name back",
         [](const QString& dir) {
             makeSet(dir + QStringLiteral("/ExperimentRun17"));
             ASSERT_EQ(SetNameShortening::shorten(dir, QStringLiteral("ExperimentRun17")),
                       dir + QStringLiteral("/Experime~01"));
         },
         [](const QString& dir) {
             const SetNameShortening::Result result = SetNameShortening::unshorten(dir, false);
             return result.failed.empty() && result.newNames.size() == 1;
         },
         QStringLiteral("Experime~01"), QStringLiteral("ExperimentRun17"), QString()},
        {"rename into the entry it is, with new parameters",
         // The way of a letter-case rename on a file system that ignores case: the set
         // passes through the staging folder and comes back with its new parameter file.
         [](const QString& dir) { makeSet(dir + QStringLiteral("/Run")); },
         [](const QString& dir) {
             const QString path = dir + QStringLiteral("/Run");
             SetApi::SetDoor door(SetApi::SetEntryPoint::FactoryRename, {path}, SetApi::SetAccess::Change);
             SetApi::C_DataSetParameter parameters;
             if (!SetApi::C_SetUtilities::ReadSetGroupVariables(path + QStringLiteral(".set"), parameters))
                 return false;
             parameters.SetValue("SetTitle", QStringLiteral("Renamed"));
             return SetApi::renameSetOrProject(door, path, path, QStringLiteral(".set"), false, &parameters);
         },
         QStringLiteral("Run"), QStringLiteral("Run"), QString()},
    };
    return all;
}

//! Runs the call in a forked child that is killed before the k-th file-system step.
Ending runKilledAt(const Operation& operation, const QString& dir, int k)
{
    return KillTable::runKilledAt(Steps::File, k, [&operation, &dir] { return operation.run(dir); });
}

//! The ways a user meets the set after the kill, each the first call after it.
enum class Meeting
{
    OpenFromFirst,
    ExistsToFirst,
    Listing,
    Retry,
};

const char* nameOf(Meeting meeting)
{
    switch (meeting)
    {
    case Meeting::OpenFromFirst:
        return "open the old name first";
    case Meeting::ExistsToFirst:
        return "ask for the new name first";
    case Meeting::Listing:
        return "list the trash can";
    case Meeting::Retry:
        return "try again";
    }
    return "";
}

class SetMoveKill : public testing::TestWithParam<std::tuple<int, Meeting>>
{
};

TEST_P(SetMoveKill, EveryKilledStateIsMetWholeAtOneName)
{
    const Operation& operation = operations()[static_cast<std::size_t>(std::get<0>(GetParam()))];
    const Meeting meeting = std::get<1>(GetParam());
    SCOPED_TRACE(operation.name);
    const QString dir = TestSupport::makeTempFolder() + QStringLiteral("/work");
    const QString from = dir + QLatin1Char('/') + operation.from;
    const QString to = dir + QLatin1Char('/') + operation.to;
    const bool sameName = operation.from == operation.to;

    operation.fixture(dir);
    const Tree before = treeOf(dir);
    ASSERT_EQ(buffersAt(from), 2);
    const ForwardMark mark = ForwardMark::watch(Steps::File, {dir}, [&operation, &dir] { return operation.run(dir); });
    ASSERT_TRUE(mark.succeeded());
    ASSERT_TRUE(mark.marked()) << "the call's journal was never seen marked forward";
    const Tree finished = treeOf(dir);
    ASSERT_NE(difference(before, finished), "") << "the call changes the tree";
    ASSERT_EQ(buffersAt(to), 2);
    if (!sameName)
    {
        ASSERT_EQ(buffersAt(from), -1);
    }

    int kills = 0;
    bool ended = false;
    {
        for (int k = 1; k <= 60 && !ended; ++k)
        {
            const bool forward = mark.forwardBefore(k);
            SCOPED_TRACE("killed before step " + std::to_string(k) +
                         (forward ? " (after the forward mark)" : " (before the forward mark)"));
            writeTree(dir, before);
            const Ending ending = runKilledAt(operation, dir, k);
            ASSERT_NE(ending, Ending::Failed);
            ended = ending == Ending::Finished;
            kills += ended ? 0 : 1;
            if (ended)
            {
                EXPECT_EQ(k, mark.steps() + 1) << "the call took other steps than when it was watched";
            }

            // The first call after the kill, and what it answered.
            int fromBuffers = 0;
            int toBuffers = 0;
            bool fromExists = false;
            bool toExists = false;
            bool listed = false;
            switch (meeting)
            {
            case Meeting::OpenFromFirst:
                fromBuffers = buffersAt(from);
                toBuffers = buffersAt(to);
                break;
            case Meeting::ExistsToFirst:
                toExists = F().Exists(to);
                fromExists = F().Exists(from);
                break;
            case Meeting::Listing:
                listed = trashCanIn(dir).getSetsInTrashCan().contains(dir + QStringLiteral("/project/Trash/Run"));
                break;
            case Meeting::Retry:
                operation.run(dir);
                break;
            }

            // Whatever came first, the set is whole at exactly one of its names now. Both
            // names are opened once more first, so that the staging folder of either name is
            // settled whatever the order of the calls before.
            buffersAt(from);
            buffersAt(to);
            const int fromNow = buffersAt(from);
            const int toNow = buffersAt(to);
            // Undone before the forward mark, finished after it; a retried call ends as the
            // call does either way.
            const Tree after = treeOf(dir);
            const bool isFinished = forward || meeting == Meeting::Retry;
            const bool isBefore = !isFinished;
            ASSERT_EQ(difference(isFinished ? finished : before, after), "")
                << "after the kill and the next call the tree is not "
                << (isFinished ? "the tree of the finished call" : "the tree before the call");
            if (sameName)
            {
                EXPECT_EQ(toNow, 2);
                continue;
            }
            EXPECT_EQ(fromNow, isBefore ? 2 : -1);
            EXPECT_EQ(toNow, isFinished ? 2 : -1);
            switch (meeting)
            {
            case Meeting::OpenFromFirst:
                EXPECT_EQ(fromBuffers, fromNow);
                EXPECT_EQ(toBuffers, toNow);
                break;
            case Meeting::ExistsToFirst:
                EXPECT_EQ(fromExists, isBefore);
                EXPECT_EQ(toExists, isFinished);
                break;
            case Meeting::Listing:
                // The set the listing names is in the trash can whole; one it does not name
                // is whole at its place.
                EXPECT_EQ(listed, (operation.to.startsWith(Trash) ? isFinished : isBefore));
                break;
            case Meeting::Retry:
                break;
            }
        }
        EXPECT_TRUE(ended) << "the call finished within the steps tried";
    }
    EXPECT_GT(kills, 0) << "the hook stopped the call at its steps";
}

std::string caseName(const testing::TestParamInfo<std::tuple<int, Meeting>>& info)
{
    return KillTable::caseName(std::string(operations()[static_cast<std::size_t>(std::get<0>(info.param))].name) +
                               " then " + nameOf(std::get<1>(info.param)));
}

//! Each call with each way of meeting it: open (the old name first) and exists (the new name
//! first) look at both names in both orders between them; the listing where there is a trash
//! can.
std::vector<std::tuple<int, Meeting>> killCases()
{
    std::vector<std::tuple<int, Meeting>> cases;
    for (int i = 0; i < static_cast<int>(operations().size()); ++i)
    {
        for (const Meeting meeting : {Meeting::OpenFromFirst, Meeting::ExistsToFirst, Meeting::Listing, Meeting::Retry})
        {
            if (meeting != Meeting::Listing || !operations()[static_cast<std::size_t>(i)].trash.isEmpty())
                cases.emplace_back(i, meeting);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Calls, SetMoveKill, testing::ValuesIn(killCases()), caseName);
} // namespace

namespace
{
int stepsMade = 0;

void countStep(const char*, int)
{
    ++stepsMade;
}

//! Rename(x, "X") while another entry is at "X": refused before any file-system step, both
//! entries as they were. On this file system "x" and "X" are two entries, so only the set's
//! own entry could take the letter-case way.
TEST(SetLetterCaseRename, ATakenNameOfOtherLetterCaseIsRefusedBeforeAnythingMoves)
{
    struct Case
    {
        const char* what;
        std::function<void(const QString& dir)> make;
    };
    const std::vector<Case> cases = {
        {"another set", [](const QString& dir) { makeSet(dir + QStringLiteral("/RUN")); }},
        {"a folder of the user's",
         [](const QString& dir) {
             ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/RUN")));
             ASSERT_TRUE(writeBytes(dir + QStringLiteral("/RUN/notes.txt"), "the user's notes"));
         }},
        {"an empty folder", [](const QString& dir) { ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/RUN"))); }},
        {"a parameter file alone",
         [](const QString& dir) { ASSERT_TRUE(writeBytes(dir + QStringLiteral("/RUN.set"), "#GROUP Sets\n")); }},
        {"links to the set itself",
         [](const QString& dir) {
             ASSERT_TRUE(QFile::link(dir + QStringLiteral("/Run"), dir + QStringLiteral("/RUN")));
             ASSERT_TRUE(QFile::link(dir + QStringLiteral("/Run.set"), dir + QStringLiteral("/RUN.set")));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QString dir = TestSupport::makeTempFolder();
        makeSet(dir + QStringLiteral("/Run"));
        c.make(dir);
        const Tree before = folderTree(dir);
        stepsMade = 0;
        SetApi::SetSetFileStepHook(&countStep);
        EXPECT_FALSE(F().Rename(dir + QStringLiteral("/Run"), QStringLiteral("RUN")));
        EXPECT_FALSE(SetApi::renameSetOrProject(dir + QStringLiteral("/Run"), dir + QStringLiteral("/RUN"),
                                                QStringLiteral(".set"), false));
        SetApi::SetSetFileStepHook(nullptr);
        EXPECT_EQ(stepsMade, 0);
        EXPECT_TREE(before, folderTree(dir));
        EXPECT_EQ(buffersAt(dir + QStringLiteral("/Run")), 2);
    }

    // A free name of other letter case is an ordinary rename.
    const QString dir = TestSupport::makeTempFolder();
    makeSet(dir + QStringLiteral("/Run"));
    const Tree before = folderTree(dir);
    EXPECT_TRUE(F().Rename(dir + QStringLiteral("/Run"), QStringLiteral("RUN")));
    const Tree after = folderTree(dir);
    EXPECT_TREE(SetTest::subTree(before, QStringLiteral("Run")), SetTest::subTree(after, QStringLiteral("RUN")));
    EXPECT_EQ(after.count(QStringLiteral("Run/")) + after.count(QStringLiteral("Run.set")), 0u);
    EXPECT_EQ(buffersAt(dir + QStringLiteral("/RUN")), 2);
}

//! A shared trash can (a folder every account may add to, with the sticky bit) that holds a
//! set another account keeps unreadable, beside a project with another such set: putting
//! the account's own sets in goes on, and putting the unreadable set is a false result
//! whose reason is logged, never an exception.
TEST(SetTrashCanShared, AnUnreadableSetOfAnotherAccountIsReportedByTheResult)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to an unprivileged account";
    if (::getpwnam("nobody") == nullptr)
        GTEST_SKIP() << "no unprivileged account to drop to";
    const QString base = TestSupport::makeTempFolder();
    const QString shared = base + QStringLiteral("/shared");
    const QString trash = shared + QStringLiteral("/Trash");
    ASSERT_TRUE(QDir().mkpath(trash));
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    for (const QString& folder : {QFileInfo(base).absolutePath(), base})
        ASSERT_TRUE(QFile::setPermissions(folder, open));
    for (const QString& folder : {shared, trash})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
    const auto hide = [](const QString& set) {
        ASSERT_EQ(::chmod(QFile::encodeName(set).constData(), 0700), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(set + QStringLiteral(".set")).constData(), 0600), 0);
    };
    makeSet(trash + QStringLiteral("/Secret"));
    hide(trash + QStringLiteral("/Secret"));
    makeSet(shared + QStringLiteral("/Locked"));
    hide(shared + QStringLiteral("/Locked"));
    const Tree before = folderTree(trash);

    const int code = TestSupport::exitCodeUnprivileged(shared, [&] {
        std::vector<QString> logged;
        SetApi::SetLogger::instance().setHandler(
            [&logged](const QString&, const QString& entry) { logged.push_back(entry); });
        int failures = 0;
        const QString mine = shared + QStringLiteral("/mine");
        if (!QDir().mkpath(mine))
            return 104;
        for (const QString& name : {QStringLiteral("Run"), QStringLiteral("Secret"), QStringLiteral("Other")})
        {
            const std::shared_ptr<I_Set> set =
                F().Create(mine + QLatin1Char('/') + name, SetApi::SET_TYPE_ID_IMAGE, false);
            if (!set || !set->IsOpen())
                return 105;
            set->Close();
        }
        SetTrashCan trashCan(trash, QString(), false, false);
        // The account's own sets go in; "Secret" takes a free name beside the other's set.
        failures |= trashCan.put(mine + QStringLiteral("/Run")) ? 0 : 1;
        failures |= trashCan.put(mine + QStringLiteral("/Secret")) ? 0 : 2;
        failures |= QFileInfo::exists(trash + QStringLiteral("/Secret_01.set")) ? 0 : 4;
        // The other account's set is refused by the result, its reason logged.
        logged.clear();
        failures |= trashCan.put(shared + QStringLiteral("/Locked")) ? 8 : 0;
        bool named = false;
        for (const QString& entry : logged)
            named = named || entry.contains(shared + QStringLiteral("/Locked"));
        failures |= named ? 0 : 16;
        failures |=
            trashCan.put(QList<QString>{shared + QStringLiteral("/Locked"), mine + QStringLiteral("/Other")}) ? 32 : 0;
        failures |= trashCan.getErrors() == QList<QString>{shared + QStringLiteral("/Locked")} ? 0 : 64;
        SetApi::SetLogger::instance().setHandler({});
        return failures;
    });
    if (code == 101)
        GTEST_SKIP() << "the unprivileged account cannot reach the test's folder";
    EXPECT_EQ(code, 0) << "failed checks (bits): 1 own set, 2 own set of a taken name, 4 its free name, 8 the "
                          "other's set put, 16 reason not logged, 32 list put, 64 list errors; 100+ set-up";
    // The other account's sets are where they were, untouched.
    const Tree after = folderTree(trash);
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(after.count(name) == 1 && after.at(name) == bytes) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(shared + QStringLiteral("/Locked.set")));
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/Run.set")));
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/Other.set")));
}
} // namespace
