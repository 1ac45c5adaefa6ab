// Every call of the set layer that changes sets, killed before each change it makes on disk,
// whichever code makes it. This program runs with the kill library preloaded (it starts
// itself again with it when it is not), which kills a process before its Nth rename,
// unlink, link, folder made or removed, or file opened for writing once armed. Each call
// runs once per kill point in a child of its own; another child then meets what the kill
// left (Exists and Open of the call's names, or a rename of the set to another name), and
// the folder around the sets, and what every set there reads as, must be what the same
// meeting finds when the call was not made, or after it completed: never a set lost, half
// there, or an entry left behind.
//
// The kill points come from the changes the call makes unkilled: every rename, unlink,
// link and folder made or removed, and the first opening for writing of each file; of the
// files it opens for writing again (a journal rewritten before each step), every third
// such opening, counted across the call.
//
// The sets lie in a memory file system where there is one: what a killed process leaves is
// what it handed to the kernel, synced or not, so the syncs of each step, which cost a
// disk's time, change nothing the table checks.

#include "Core/Sets/FolderTree.h"
#include "Core/Sets/KillTableSupport.h"
#include "Core/Sets/kill/SetKillCalls.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using Arm = void (*)(long);
using Disarm = long (*)();

Arm armKills()
{
    return reinterpret_cast<Arm>(::dlsym(RTLD_DEFAULT, "wex_killshim_arm"));
}

Disarm disarmKills()
{
    return reinterpret_cast<Disarm>(::dlsym(RTLD_DEFAULT, "wex_killshim_disarm"));
}

using Outcome = KillTable::ChildOutcome;

//! Runs this program again with the kill library preloaded (after the sanitizer runtime in
//! a sanitizer build, which must come first), for the one test case; its exit code.
int rerunWithKillLibrary(const std::string& testName)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("LD_PRELOAD=", 0) != 0)
            environment.emplace_back(*entry);
    environment.push_back(std::string("LD_PRELOAD=") + WEX_KILL_PRELOAD);
    std::vector<std::string> words{"/proc/self/exe", "--gtest_filter=" + testName};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::execve("/proc/self/exe", argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

//! What is on disk: the folder tree (a parameter file without its time of creation, which
//! differs from run to run) and what each set reads as.
struct Observed
{
    SetTest::Tree tree;
    std::string sets;
};

SetTest::Tree treeOf(const QString& root)
{
    SetTest::Tree tree = SetTest::folderTree(root);
    std::erase_if(tree, [](const auto& entry) { return KillTable::isLockFile(entry.first, entry.second); });
    for (auto& [name, bytes] : tree)
    {
        if (!name.endsWith(QStringLiteral(".set")))
            continue;
        QList<QByteArray> lines = bytes.split('\n');
        lines.removeIf([](const QByteArray& line) { return line.startsWith("SetTime"); });
        bytes = lines.join('\n');
    }
    return tree;
}

std::string describe(const Observed& observed)
{
    std::string text = "sets:\n" + observed.sets + "entries:";
    for (const auto& [name, bytes] : observed.tree)
        text += "\n  " + name.toStdString();
    return text;
}

//! One change the kill library counted: its number from 1, its kind ("rename", "open64",
//! ...) and the path it names.
struct Change
{
    long number = 0;
    std::string kind;
    std::string path;
};

//! The changes a log of the kill library lists ("N kind path" a line).
std::vector<Change> changesIn(const QString& log)
{
    QFile file(log);
    std::vector<Change> changes;
    if (!file.open(QIODevice::ReadOnly))
        return changes;
    for (const QByteArray& line : file.readAll().split('\n'))
    {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() < 2)
            continue;
        const int pathStart = int(words[0].size() + 1 + words[1].size() + 1);
        changes.push_back({words[0].toLong(), words[1].toStdString(),
                           pathStart < line.size() ? line.mid(pathStart).toStdString() : std::string()});
    }
    return changes;
}

//! Whether the change opens a file for writing (the other kinds rename, unlink, link, or
//! make or remove a folder).
bool opensForWriting(const std::string& kind)
{
    return kind.rfind("open", 0) == 0 || kind.rfind("fopen", 0) == 0 || kind == "creat";
}

//! The repeated openings of one file for writing of which one is a kill point.
constexpr std::size_t repeatedOpeningStride = 3;

//! The file the change at `index` opens for writing: its path, or, for a file opened without
//! a name in a folder and then linked into it (the path names the folder), the name it is
//! linked at first.
std::string fileOpenedAt(const std::vector<Change>& changes, std::size_t index)
{
    const std::string& path = changes[index].path;
    if (index + 1 < changes.size())
    {
        const Change& next = changes[index + 1];
        if (next.kind.rfind("link", 0) == 0 && next.path.rfind(path + "/", 0) == 0)
            return next.path;
    }
    return path;
}

//! The kill points of a call that made the changes, in order: every change that renames,
//! unlinks, links, or makes or removes a folder, and the first opening for writing of each
//! file; of the later openings of a file already opened (each rewrite of a journal or a
//! parameter file), every `repeatedOpeningStride`-th, counted across the call, so that they
//! are sampled through the whole call.
std::vector<long> killPoints(const std::vector<Change>& changes)
{
    std::vector<long> points;
    std::set<std::string> opened;
    std::size_t repeated = 0;
    for (std::size_t index = 0; index < changes.size(); ++index)
    {
        const Change& change = changes[index];
        if (opensForWriting(change.kind) && !opened.insert(fileOpenedAt(changes, index)).second &&
            repeated++ % repeatedOpeningStride != 0)
            continue;
        points.push_back(change.number);
    }
    return points;
}

class SetShimKill : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        m_call = GetParam();
        m_memory = KillTable::memoryFolder();
        const QString folder = m_memory ? m_memory->path() : TestSupport::makeTempFolder();
        m_root = folder + QStringLiteral("/sets");
        m_pristine = folder + QStringLiteral("/pristine");
        m_log = folder + QStringLiteral("/calls.log");
    }

    //! Lays the call's sets out once (at root, so that what they record of their place
    //! holds) and keeps them aside: each run starts from a copy.
    void layOut()
    {
        ASSERT_TRUE(QDir().mkpath(m_root));
        const Outcome setup = KillTable::runInChild([this] {
            SetKill::root = m_root;
            SetKill::userEntries();
            SetKill::calls().at(m_call).setup();
            return std::string();
        });
        ASSERT_EQ(setup.code, 0) << setup.output;
        ASSERT_TRUE(QDir().rename(m_root, m_pristine));
    }

    void fresh()
    {
        QDir(m_root).removeRecursively();
        std::filesystem::copy(QFile::encodeName(m_pristine).toStdString(), QFile::encodeName(m_root).toStdString(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    }

    //! The call, killed before its change `killAt` (0: not killed): the number of changes
    //! it made and whether it succeeded, when it was not killed.
    Outcome run(long killAt)
    {
        QFile::remove(m_log);
        return KillTable::runInChild([this, killAt] {
            SetKill::root = m_root;
            ::setenv("WEX_KILL_LOG", QFile::encodeName(m_log).constData(), 1);
            armKills()(killAt);
            const bool done = SetKill::calls().at(m_call).run();
            const long count = disarmKills()();
            return "count " + std::to_string(count) + " result " + (done ? "1" : "0");
        });
    }

    //! What a meeting of the call's names finds (none: what is there now).
    Observed observe(const std::string& meeting)
    {
        const Outcome met = KillTable::runInChild([this, meeting] {
            SetKill::root = m_root;
            std::string text = meeting.empty() ? std::string() : SetKill::meet(m_call, meeting);
            return text + SetKill::describeSets();
        });
        EXPECT_EQ(met.code, 0) << met.output;
        Observed observed;
        observed.sets = met.output;
        observed.tree = treeOf(m_root);
        return observed;
    }

    //! The last change the kill library counted: the one it killed before.
    Change killedBefore() const
    {
        const std::vector<Change> changes = changesIn(m_log);
        return changes.empty() ? Change{0, "(none logged)", {}} : changes.back();
    }

    //! Whether the state is one that the call's kind of kill may leave (SetKill::Leaves).
    bool leftWhatItMay(const Observed& now, const Observed& before, const Observed& after) const
    {
        const QString newName = SetKill::namesOf(m_call).front();
        switch (SetKill::calls().at(m_call).leaves)
        {
        case SetKill::Leaves::BeforeOrAfter:
            return false;
        case SetKill::Leaves::PartOfNewSets:
        {
            // Everything of before is there as it was; what is more lies at the new name, or
            // where the change meeting renamed the part of the new set to when that name
            // holds nothing of before.
            const QString probe = QStringLiteral("probe");
            const bool probeIsNew = std::none_of(before.tree.begin(), before.tree.end(),
                                                 [&probe](const auto& entry) { return entry.first.startsWith(probe); });
            const auto atNewName = [&](const QString& entry) {
                for (const QString& name : {newName, probe})
                    if ((name == newName || probeIsNew) &&
                        (entry.startsWith(name) || entry.startsWith(QLatin1Char('.') + name)))
                        return true;
                return false;
            };
            const auto besides = [&atNewName](SetTest::Tree tree) {
                std::erase_if(tree, [&](const auto& entry) { return atNewName(entry.first); });
                return tree;
            };
            const auto setsBesides = [&atNewName](const std::string& sets) {
                std::string kept;
                for (const QString& line : QString::fromStdString(sets).split(QLatin1Char('\n')))
                    if (!atNewName(line))
                        kept += line.toStdString() + "\n";
                return kept;
            };
            return besides(now.tree) == besides(before.tree) && setsBesides(now.sets) == setsBesides(before.sets);
        }
        case SetKill::Leaves::WholeNewSets:
        {
            // What the call adds, by the set it belongs to (the first part of its path,
            // without ".set"): all of it there as after, or none of it.
            std::map<QString, std::pair<int, int>> added; // set: entries after, entries now
            const auto setOf = [](const QString& entry) {
                const QString top = entry.section(QLatin1Char('/'), 0, 0);
                return top.endsWith(QStringLiteral(".set")) ? top.chopped(4) : top;
            };
            for (const auto& [name, bytes] : after.tree)
                if (before.tree.count(name) == 0 || before.tree.at(name) != bytes)
                    ++added[setOf(name)].first;
            for (const auto& [name, bytes] : now.tree)
            {
                if (before.tree.count(name) != 0 && before.tree.at(name) == bytes)
                    continue;
                // An entry that is neither of before nor of after.
                if (after.tree.count(name) == 0 || after.tree.at(name) != bytes)
                    return false;
                ++added[setOf(name)].second;
            }
            for (const auto& [set, counts] : added)
                if (counts.second != 0 && counts.second != counts.first)
                    return false;
            // Everything of before is there as it was.
            for (const auto& [name, bytes] : before.tree)
                if (now.tree.count(name) == 0 || now.tree.at(name) != bytes)
                    return false;
            // Each set there reads as before or as after.
            const auto lines = [](const std::string& sets) {
                const QStringList list = QString::fromStdString(sets).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                return std::set<QString>(list.begin(), list.end());
            };
            const std::set<QString> was = lines(before.sets);
            const std::set<QString> will = lines(after.sets);
            const std::set<QString> is = lines(now.sets);
            return std::includes(is.begin(), is.end(), was.begin(), was.end()) &&
                   std::all_of(is.begin(), is.end(),
                               [&](const QString& line) { return was.count(line) != 0 || will.count(line) != 0; });
        }
        }
        return false;
    }

    std::string m_call;
    std::unique_ptr<QTemporaryDir> m_memory;
    QString m_root;
    QString m_pristine;
    QString m_log;
};

TEST_P(SetShimKill, KilledBeforeEveryChangeOnDiskLeavesTheSetsAsBeforeOrAfter)
{
    if (!armKills() || !disarmKills())
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        EXPECT_EQ(rerunWithKillLibrary(std::string(test->test_suite_name()) + "." + test->name()), 0)
            << "the case failed when run with the kill library preloaded (" << WEX_KILL_PRELOAD << ")";
        return;
    }
    ASSERT_NO_FATAL_FAILURE(layOut());

    // The references: what each meeting finds when the call was not made, and after it
    // completed; the changes the unkilled call makes.
    const std::vector<std::string> meetings{"read", "change"};
    std::map<std::string, std::vector<Observed>> expected;
    int count = 0;
    std::vector<Change> changes;
    for (const std::string& meeting : meetings)
    {
        fresh();
        expected[meeting].push_back(observe(meeting));
        fresh();
        const Outcome done = run(0);
        ASSERT_FALSE(done.killed);
        ASSERT_EQ(done.code, 0) << done.output;
        ASSERT_NE(done.output.find("result 1"), std::string::npos) << "the call fails unkilled: " << done.output;
        const int made = std::atoi(done.output.c_str() + done.output.find("count ") + 6);
        ASSERT_GT(made, 0) << "the call changed nothing on disk: " << done.output;
        // The call makes the same changes each time it runs, or its kill points could not be
        // planned from one run.
        if (count != 0)
        {
            ASSERT_EQ(made, count) << "the unkilled call changed a different number of entries when run again";
        }
        count = made;
        changes = changesIn(m_log);
        ASSERT_EQ(changes.size(), std::size_t(count)) << "the kill library logged other changes than it counted";
        expected[meeting].push_back(observe(meeting));
    }
    // The call changes what is on disk, or the table could not tell its kills apart.
    ASSERT_NE(expected["read"][0].tree, expected["read"][1].tree);

    // Armed past its last change, the call completes: every change it made was counted.
    fresh();
    const Outcome past = run(count + 1);
    EXPECT_FALSE(past.killed) << "the call made more changes than its unkilled run: " << past.output;
    EXPECT_EQ(past.code, 0) << past.output;

    for (const long at : killPoints(changes))
    {
        fresh();
        const Outcome killed = run(at);
        if (!killed.killed)
        {
            ADD_FAILURE() << m_call << " was not killed before change " << at << " of its " << count << ": "
                          << killed.output;
            break;
        }
        const Change killedAt = killedBefore();
        const Change& planned = changes[std::size_t(at - 1)];
        // The kill hit the change the plan chose, not another one of a run that went otherwise.
        EXPECT_EQ(killedAt.number, at);
        EXPECT_EQ(killedAt.kind, planned.kind) << "killed before " << killedAt.path << ", planned " << planned.path;
        const std::string where = killedAt.kind + " " + killedAt.path;
        const std::string& meeting = meetings[static_cast<std::size_t>(at) % meetings.size()];
        const Observed now = observe(meeting);
        const Observed& before = expected[meeting][0];
        const Observed& after = expected[meeting][1];
        const bool asBefore = now.tree == before.tree && now.sets == before.sets;
        const bool asAfter = now.tree == after.tree && now.sets == after.sets;
        EXPECT_TRUE(asBefore || asAfter || leftWhatItMay(now, before, after))
            << m_call << " killed before change " << at << " (" << where << "), met by " << meeting << "\nfound "
            << describe(now) << "\nentries that differ from before:" << SetTest::difference(before.tree, now.tree)
            << "\nfrom after:" << SetTest::difference(after.tree, now.tree) << "\nsets before:\n"
            << before.sets << "sets after:\n"
            << after.sets;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, SetShimKill, ::testing::ValuesIn(SetKill::callNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
} // namespace
