#pragma once

// What the kill tables of the set changes share: a call run in a forked child that is killed
// (SIGKILL) before its k-th step, the watch that tells before which steps the change had
// passed its journal's forward mark, the folder tree as the tables compare it, and the sets
// they build.
//
// A change of a set that takes several file-system steps writes its journal before each step;
// the journal is marked forward once every step that can be undone is made (for a move across
// volumes: once the copy at the target is whole). A kill before the mark is undone by the next
// call on the set (the tree before the call comes back byte for byte); a kill after it is
// finished forward (the tree of the finished call). The tables run the call once, watched,
// to learn where the mark lies, then kill it before each step and check the one outcome that
// the step allows.

#include "FolderTree.h"
#include "SetFileTestSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetManagementFaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KillTable
{
using SetTest::Tree;

inline SetApi::C_SetFactory& factory()
{
    return SetApi::C_SetFactory::Instance();
}

// ---------------------------------------------------------------------------------------
// The steps a child is killed at.

//! The kinds of step a call can be stopped before: every file-system step of the journal and
//! the settle (the journal's step hook), or every step of the factory's management code (its
//! fault hook).
enum class Steps
{
    File,
    Management,
};

enum class Ending
{
    Killed,   //!< the child was killed before the step
    Finished, //!< the call ran to its end first and did what it was asked
    Failed,   //!< the call failed or threw, or the child ended otherwise
};

namespace Detail
{
inline int killBefore = 0;
inline int stepsSeen = 0;

inline void killAtFileStep(const char*, int)
{
    if (++stepsSeen == killBefore)
        ::kill(::getpid(), SIGKILL);
}

//! Installs, in this process, the hook that kills it before its k-th step of the kind.
inline void killThisProcessBefore(Steps kind, int k)
{
    killBefore = k;
    stepsSeen = 0;
    if (kind == Steps::File)
    {
        SetApi::SetSetFileStepHook(&killAtFileStep);
        return;
    }
    SetApi::Private::setManagementFault([](SetApi::Private::ManagementStep, const QString&) {
        if (++stepsSeen == killBefore)
            ::kill(::getpid(), SIGKILL);
        return false;
    });
}
} // namespace Detail

//! Runs the call in a forked child that is killed before its k-th step of the kind.
inline Ending runKilledAt(Steps kind, int k, const std::function<bool()>& call)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        Detail::killThisProcessBefore(kind, k);
        bool done = false;
        try
        {
            done = call();
        }
        catch (...)
        {
        }
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return Ending::Failed;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return Ending::Killed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return Ending::Finished;
    return Ending::Failed;
}

//! What a function run in a forked child (runInChild()) gave.
struct ChildOutcome
{
    bool killed = false; //!< the child was killed (SIGKILL)
    //! The child's exit code: 0 where the function returned, 2 where it threw an exception
    //! of the standard library, 3 where it threw anything else; -1 where it did not exit.
    int code = -1;
    //! The text the function returned; "threw: " and the exception's text where it threw one
    //! of the standard library.
    std::string output;
};

//! Runs the function in a forked child; its text comes back through a pipe.
inline ChildOutcome runInChild(const std::function<std::string()>& function)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {false, -1, "no pipe"};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        int code = 0;
        std::string text;
        try
        {
            text = function();
        }
        catch (const std::exception& error)
        {
            text = std::string("threw: ") + error.what();
            code = 2;
        }
        catch (...)
        {
            code = 3;
        }
        for (std::size_t written = 0; written < text.size();)
        {
            const ssize_t n = ::write(channel[1], text.data() + written, text.size() - written);
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
        ::_exit(code);
    }
    ::close(channel[1]);
    ChildOutcome outcome;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got > 0)
            outcome.output.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(channel[0]);
    if (child < 0)
        return outcome;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return outcome;
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

//! Runs the function in a forked child and gives the text it returned ("crash" when the
//! child ended otherwise, "an exception" when the function threw).
inline std::string inChild(const std::function<std::string()>& run)
{
    const ChildOutcome outcome = runInChild(run);
    if (outcome.code < 0)
        return "crash";
    if (outcome.code == 2 || outcome.code == 3)
        return "an exception";
    return outcome.output;
}

// ---------------------------------------------------------------------------------------
// Where the forward mark lies.

//! Whether a journal of this library below the folder is marked forward now; `found` tells
//! whether there is any journal below it.
inline bool journalMarkedForward(const QString& root, bool& found)
{
    found = false;
    bool forward = false;
    QDirIterator it(root, {QStringLiteral("journal")}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        const QString folder = QFileInfo(QFileInfo(path).absolutePath()).fileName();
        if (!folder.startsWith(QLatin1Char('.')) || !folder.endsWith(QLatin1String(".writing")))
            continue;
        const QJsonObject journal = QJsonDocument::fromJson(SetTest::readBytes(path)).object();
        if (journal.value(QStringLiteral("format")).toString() != QLatin1String("wexbase-set-journal"))
            continue;
        found = true;
        forward = forward || journal.value(QStringLiteral("forward")).toBool();
    }
    return forward;
}

//! Where the forward mark of a call's change lies among its steps.
class ForwardMark
{
public:
    //! Runs the call in this process to its end, looking at the journals below the folders
    //! before each step of the kind. A kill before a step at which a journal there is marked forward
    //! comes after the mark; so does one after the journals are removed again, once one was
    //! seen marked (a later journal of the call, not marked, counts from its start again).
    static ForwardMark watch(Steps kind, const QStringList& roots, const std::function<bool()>& call)
    {
        static ForwardMark* watching = nullptr;
        ForwardMark mark;
        mark.m_roots = roots;
        watching = &mark;
        if (kind == Steps::File)
            SetApi::SetSetFileStepHook([](const char*, int) { watching->look(); });
        else
            SetApi::Private::setManagementFault([](SetApi::Private::ManagementStep, const QString&) {
                watching->look();
                return false;
            });
        try
        {
            mark.m_succeeded = call();
        }
        catch (...)
        {
            mark.m_succeeded = false;
        }
        SetApi::SetSetFileStepHook(nullptr);
        SetApi::Private::setManagementFault({});
        watching = nullptr;
        return mark;
    }

    //! Whether a kill before step k (from 1) comes after the forward mark; a step past the
    //! last one is the finished call.
    bool forwardBefore(int k) const { return k > int(m_forward.size()) || m_forward.at(std::size_t(k - 1)); }
    //! The number of steps the call made.
    int steps() const { return int(m_forward.size()); }
    //! Whether the first step of the kind that comes after the mark exists (the call has one).
    bool marked() const
    {
        for (const bool forward : m_forward)
            if (forward)
                return true;
        return false;
    }
    //! Whether the watched call did what it was asked.
    bool succeeded() const { return m_succeeded; }

private:
    void look()
    {
        bool any = false;
        bool forward = false;
        for (const QString& root : m_roots)
        {
            bool found = false;
            forward = journalMarkedForward(root, found) || forward;
            any = any || found;
        }
        if (any)
            m_now = forward;
        m_forward.push_back(m_now);
    }

    QStringList m_roots;
    std::vector<bool> m_forward;
    bool m_now = false;
    bool m_succeeded = false;
};

// ---------------------------------------------------------------------------------------
// Trees and sets.

//! Whether the entry (its path and bytes in a folder tree) is a set's lock file: empty,
//! ".<name>.writing.lock", made by a call that changes the set and unlinked when the call
//! ends; a kill before that unlink leaves it, and the next call that locks the set takes it.
inline bool isLockFile(const QString& name, const QByteArray& bytes)
{
    const QString file = QFileInfo(name).fileName();
    return bytes.isEmpty() && file.startsWith(QLatin1Char('.')) && file.endsWith(QLatin1String(".writing.lock"));
}

//! The folder tree with the empty lock files of the sets left out (".<name>.writing.lock": a
//! killed call leaves its lock file, which the next change of the set takes over; it holds
//! nothing and is no part of a set); with `maskParameters`, the parameter files' bytes masked
//! as well (a set made anew holds the time it was made, a copy or rename empties the title;
//! the tables check that they read by opening the set).
inline Tree treeOf(const QString& dir, bool maskParameters)
{
    Tree tree = SetTest::folderTree(dir);
    for (auto entry = tree.begin(); entry != tree.end();)
    {
        if (isLockFile(entry->first, entry->second))
        {
            entry = tree.erase(entry);
            continue;
        }
        if (maskParameters && QFileInfo(entry->first).fileName().endsWith(QLatin1String(".set")))
            entry->second = "<parameters>";
        ++entry;
    }
    return tree;
}

//! Makes an image set at the path (and the folders above it) with two buffer files whose
//! bytes name the set: "<label> first" and "<label> second".
inline void makeSet(const QString& path, const QByteArray& label)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const std::shared_ptr<SetApi::I_Set> set = factory().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    ASSERT_TRUE(set && set->IsOpen()) << path.toStdString();
    set->Close();
    ASSERT_TRUE(SetTest::writeBytes(path + QStringLiteral("/B00001.im7"), label + " first"));
    ASSERT_TRUE(SetTest::writeBytes(path + QStringLiteral("/B00002.im7"), label + " second"));
}

//! A fresh folder in the memory file system at /dev/shm, removed with the object; none where
//! there is no such file system or no folder can be made in it. A kill test that makes and
//! settles many changes runs there at a fraction of a disk's time: a process killed leaves
//! what it handed to the kernel whether it synced it or not, so the syncs (which cost nothing
//! in memory) change nothing such a test checks.
inline std::unique_ptr<QTemporaryDir> memoryFolder()
{
    struct statfs system
    {
    };
    if (::statfs("/dev/shm", &system) != 0 || system.f_type != TMPFS_MAGIC)
        return nullptr;
    auto folder = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/wex-kill-XXXXXX"));
    if (!folder->isValid())
        return nullptr;
    return folder;
}

//! Whether the set at the path opens.
inline bool opensWhole(const QString& path)
{
    const std::shared_ptr<SetApi::I_Set> set = factory().Open(path, true);
    const bool open = set && set->IsOpen();
    if (set)
        set->Close();
    return open;
}

//! Whether a set at the path opens (true where none is).
inline bool opensWhereThere(const QString& path)
{
    return !factory().Exists(path) || opensWhole(path);
}

//! The number of buffers of the set at the path when it opens; -1 when none opens there,
//! -2 when opening it threw.
inline int buffersAt(const QString& path)
{
    try
    {
        const std::shared_ptr<SetApi::I_Set> set = factory().Open(path, false);
        if (!set || !set->IsOpen())
            return -1;
        const int size = static_cast<int>(set->getSize());
        set->Close();
        return size;
    }
    catch (const std::exception&)
    {
        return -2;
    }
}

//! A test name of letters and digits from a row's name ("Copy with control" gives
//! "CopyWithControl").
inline std::string caseName(const std::string& text)
{
    std::string name;
    bool upper = true;
    for (const char c : text)
    {
        if (!std::isalnum(static_cast<unsigned char>(c)))
        {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}
} // namespace KillTable
