// What a killed change leaves at a set's staging and lock names, found and settled from
// every name, and a set whose lock names others have taken.
//
// A change of two sets (a move, rename or copy to another name, the trash can's put and
// restore) locks both and journals its steps at both. Killed before each of its steps, the
// first call that names either set (or the trash can's listing) settles what the change left
// at BOTH names: the folder tree afterwards is the tree before the call (a kill before the
// forward mark) or the finished call's (after it), byte for byte, lock files included: no
// lock file, staging folder or journal of this library stays at the other name, and the
// user's files beside the sets are as they were.
//
// Entries that another account or a user planted at a set's lock names (links, folders,
// files) are passed over and kept; only real locks count toward the ceiling of names, and
// where no lock name is left the refusal says so (ENAMETOOLONG where the next name would be
// longer than the file system takes).

#include "KillTableSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetReplace.h"
#include "Core/Sets/SetTrashCan.h"

#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using KillTable::buffersAt;
using KillTable::Ending;
using KillTable::ForwardMark;
using KillTable::Steps;
using SetApi::C_SetFactory;
using SetApi::SetTrashCan;
using SetTest::difference;
using SetTest::Tree;
using SetTest::writeBytes;

namespace
{
C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

//! The whole folder tree, lock files and staging folders included; the parameter files'
//! bytes masked (a copy or rename rewrites its title, a set made anew holds its time).
Tree wholeTree(const QString& dir)
{
    Tree tree = SetTest::folderTree(dir);
    for (auto& [name, bytes] : tree)
        if (name.endsWith(QLatin1String(".set")))
            bytes = "<parameters>";
    return tree;
}

//! The entries of the tree that lie at a set's staging or lock name (or inside one).
std::string leftoversIn(const QString& dir, const Tree& tree)
{
    std::string text;
    for (const auto& [name, bytes] : tree)
    {
        QString path = name.section(QStringLiteral(" -> "), 0, 0);
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        const QStringList parts = path.split(QLatin1Char('/'));
        for (qsizetype i = 1; i <= parts.size(); ++i)
        {
            const QString entry = dir + QLatin1Char('/') + parts.mid(0, i).join(QLatin1Char('/'));
            if (!SetApi::SetOfStagingName(entry).isEmpty() || !SetApi::SetOfLockName(entry).isEmpty())
            {
                text += "\n  " + name.toStdString();
                break;
            }
        }
    }
    return text;
}

//! Puts the tree back at the folder, which is emptied first (files and folders only).
void writeTree(const QString& root, const Tree& tree, const Tree& bytesOfParameters)
{
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root));
    for (const auto& [name, bytes] : tree)
    {
        const QString path = root + QLatin1Char('/') + name;
        if (name.endsWith(QLatin1Char('/')))
        {
            ASSERT_TRUE(QDir().mkpath(path));
            continue;
        }
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_TRUE(writeBytes(path, bytesOfParameters.count(name) ? bytesOfParameters.at(name) : bytes));
    }
    F().ClearCache();
}

const QString Project = QStringLiteral("project");
const QString Trash = QStringLiteral("project/Trash");

SetTrashCan trashCanIn(const QString& dir)
{
    return SetTrashCan(dir + QLatin1Char('/') + Trash, dir + QLatin1Char('/') + Project, false, false);
}

//! The user's files beside the sets, which no call and no settle touches.
void userFiles(const QString& dir)
{
    ASSERT_TRUE(writeBytes(dir + QStringLiteral("/project/sub/notes.txt"), "the user's notes"));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/project/other")));
    ASSERT_TRUE(writeBytes(dir + QStringLiteral("/project/other/notes.txt"), "more notes"));
}

struct Change
{
    const char* name;
    std::function<void(const QString& dir)> fixture;
    std::function<bool(const QString& dir)> run;
    QString from;
    QString to;
    bool trash = false;
    //! Whether the call changes the source too (and so locks it): a copy only reads it, and
    //! leaves nothing there that a look at it could start from.
    bool changesSource = true;
};

const std::vector<Change>& changes()
{
    static const std::vector<Change> all = {
        {"move to another folder",
         [](const QString& dir) { KillTable::makeSet(dir + QStringLiteral("/project/sub/Run"), "run"); },
         [](const QString& dir) {
             return F().Move(dir + QStringLiteral("/project/sub/Run"), dir + QStringLiteral("/project/other/Run"),
                             false);
         },
         QStringLiteral("project/sub/Run"), QStringLiteral("project/other/Run")},
        {"rename",
         [](const QString& dir) { KillTable::makeSet(dir + QStringLiteral("/project/sub/Run"), "run"); },
         [](const QString& dir) { return F().Rename(dir + QStringLiteral("/project/sub/Run"), QStringLiteral("Walk")); },
         QStringLiteral("project/sub/Run"), QStringLiteral("project/sub/Walk")},
        {"copy to another folder",
         [](const QString& dir) { KillTable::makeSet(dir + QStringLiteral("/project/sub/Run"), "run"); },
         [](const QString& dir) {
             return F().Copy(dir + QStringLiteral("/project/sub/Run"), dir + QStringLiteral("/project/other/Run"),
                             false, false);
         },
         QStringLiteral("project/sub/Run"), QStringLiteral("project/other/Run"), false, false},
        {"put into the trash can",
         [](const QString& dir) {
             KillTable::makeSet(dir + QStringLiteral("/project/sub/Run"), "run");
             ASSERT_TRUE(QDir().mkpath(dir + QLatin1Char('/') + Trash));
         },
         [](const QString& dir) { return trashCanIn(dir).put(dir + QStringLiteral("/project/sub/Run")); },
         QStringLiteral("project/sub/Run"), QStringLiteral("project/Trash/Run"), true},
        {"restore from the trash can",
         [](const QString& dir) {
             KillTable::makeSet(dir + QStringLiteral("/project/sub/Run"), "run");
             ASSERT_TRUE(trashCanIn(dir).put(dir + QStringLiteral("/project/sub/Run")));
         },
         [](const QString& dir) {
             return trashCanIn(dir).restore(QList<QString>{dir + QStringLiteral("/project/Trash/Run")});
         },
         QStringLiteral("project/Trash/Run"), QStringLiteral("project/sub/Run"), true},
    };
    return all;
}

//! The one call after the kill: it names one of the two sets only.
enum class Meeting
{
    SourceName,
    TargetName,
    TrashListing,
    TrashEmptying,
};

const char* nameOf(Meeting meeting)
{
    switch (meeting)
    {
    case Meeting::SourceName:
        return "a look at the source name";
    case Meeting::TargetName:
        return "a look at the target name";
    case Meeting::TrashListing:
        return "the trash can's listing";
    case Meeting::TrashEmptying:
        return "emptying the trash can";
    }
    return "";
}

class TwoSetChangeKill : public testing::TestWithParam<std::tuple<int, Meeting>>
{
};

TEST_P(TwoSetChangeKill, OneCallOnEitherNameSettlesWhatTheChangeLeftAtBoth)
{
    const Change& change = changes()[static_cast<std::size_t>(std::get<0>(GetParam()))];
    const Meeting meeting = std::get<1>(GetParam());
    SCOPED_TRACE(change.name);
    const std::unique_ptr<QTemporaryDir> memory = KillTable::memoryFolder();
    const QString dir =
        (memory ? memory->path() : TestSupport::makeTempFolder()) + QStringLiteral("/work");
    const QString from = dir + QLatin1Char('/') + change.from;
    const QString to = dir + QLatin1Char('/') + change.to;

    change.fixture(dir);
    userFiles(dir);
    // The parameter files' own bytes, to put the fixture back byte for byte.
    Tree parameters;
    for (const auto& [name, bytes] : SetTest::folderTree(dir))
        if (name.endsWith(QLatin1String(".set")))
            parameters[name] = bytes;
    const Tree before = wholeTree(dir);
    ASSERT_EQ(leftoversIn(dir, before), "") << "the fixture leaves nothing of a change";
    const ForwardMark mark = ForwardMark::watch(Steps::File, {dir}, [&change, &dir] { return change.run(dir); });
    ASSERT_TRUE(mark.succeeded());
    const Tree finished = wholeTree(dir);
    ASSERT_EQ(leftoversIn(dir, finished), "") << "the finished call leaves nothing of a change";
    ASSERT_EQ(buffersAt(to), 2);

    int kills = 0;
    bool ended = false;
    for (int k = 1; k <= 80 && !ended; ++k)
    {
        const bool forward = mark.forwardBefore(k);
        SCOPED_TRACE("killed before step " + std::to_string(k) + (forward ? " (forward)" : " (before forward)"));
        writeTree(dir, before, parameters);
        const Ending ending = KillTable::runKilledAt(Steps::File, k, [&change, &dir] { return change.run(dir); });
        ASSERT_NE(ending, Ending::Failed);
        ended = ending == Ending::Finished;
        kills += ended ? 0 : 1;
        if (!ended && (change.changesSource || meeting == Meeting::SourceName))
        {
            // The kill leaves something at the other name: a lock file at least (a copy
            // leaves nothing at its source).
            const QString other = meeting == Meeting::SourceName ? to : from;
            bool atOther = false;
            for (const QString& name : SetApi::SetLockNames(other))
                atOther = atOther || QFileInfo(name).exists();
            EXPECT_TRUE(atOther) << "the kill left nothing at the other name";
        }

        switch (meeting)
        {
        case Meeting::SourceName:
            F().Exists(from);
            break;
        case Meeting::TargetName:
            F().Exists(to);
            break;
        case Meeting::TrashListing:
            trashCanIn(dir).getSetsInTrashCan();
            break;
        case Meeting::TrashEmptying:
            trashCanIn(dir).empty();
            break;
        }

        const Tree after = wholeTree(dir);
        EXPECT_EQ(leftoversIn(dir, after), "") << "what the change left stays after " << nameOf(meeting);
        if (meeting == Meeting::TrashEmptying)
        {
            // The trash can is empty, the user's files and whatever is outside it as the
            // settle left them: the set whole at its place or gone with the trash.
            EXPECT_EQ(QDir(dir + QLatin1Char('/') + Trash)
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                      QStringList());
            Tree outside;
            for (const auto& [name, bytes] : after)
                if (!name.startsWith(Trash + QLatin1Char('/')))
                    outside[name] = bytes;
            Tree expected;
            for (const auto& [name, bytes] : (forward ? finished : before))
                if (!name.startsWith(Trash + QLatin1Char('/')))
                    expected[name] = bytes;
            EXPECT_EQ(difference(expected, outside), "");
            continue;
        }
        EXPECT_EQ(difference(forward ? finished : before, after), "")
            << "after the kill and " << nameOf(meeting) << " the tree is not the tree "
            << (forward ? "of the finished call" : "before the call");
    }
    EXPECT_TRUE(ended) << "the call finished within the steps tried";
    EXPECT_GT(kills, 0);
}

std::string caseName(const testing::TestParamInfo<std::tuple<int, Meeting>>& info)
{
    return KillTable::caseName(std::string(changes()[static_cast<std::size_t>(std::get<0>(info.param))].name) +
                               " then " + nameOf(std::get<1>(info.param)));
}

std::vector<std::tuple<int, Meeting>> killCases()
{
    std::vector<std::tuple<int, Meeting>> cases;
    for (int i = 0; i < static_cast<int>(changes().size()); ++i)
    {
        if (changes()[static_cast<std::size_t>(i)].changesSource)
            cases.emplace_back(i, Meeting::SourceName);
        cases.emplace_back(i, Meeting::TargetName);
        if (changes()[static_cast<std::size_t>(i)].trash)
        {
            cases.emplace_back(i, Meeting::TrashListing);
            cases.emplace_back(i, Meeting::TrashEmptying);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Changes, TwoSetChangeKill, testing::ValuesIn(killCases()), caseName);
} // namespace
