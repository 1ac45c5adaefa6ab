// Changes of a set take turns whichever folder their account may write, and a read during a
// replacement of the set finds the old set or the new one, never none.

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetReplace.h"
#include "Core/Sets/StoredMultiSetSupport.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
SetApi::C_SetFactory& factory()
{
    return SetApi::C_SetFactory::Instance();
}

//! The number in the counter file (-1 when it can't be read).
long readCount(const QString& file)
{
    QFile counter(file);
    if (!counter.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const long value = counter.readAll().trimmed().toLong(&ok);
    return ok ? value : -1;
}

//! Writes the number into the existing counter file (no new entry is made).
bool writeCount(const QString& file, long value)
{
    const int descriptor = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const QByteArray text = QByteArray::number(qlonglong(value)) + "\n";
    const bool written = ::write(descriptor, text.constData(), std::size_t(text.size())) == text.size();
    return ::close(descriptor) == 0 && written;
}

//! One change under the set's door: the counter beside the set's files is read, and after a
//! pause written one higher. Two changes that do not take turns lose a step.
void countUnderDoor(SetApi::SetEntryPoint entry, const QString& set, const QString& counter)
{
    const SetApi::SetDoor door(entry, {set}, SetApi::SetAccess::Change);
    const long value = readCount(counter);
    if (value < 0)
        throw std::runtime_error("the counter can't be read");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!writeCount(counter, value + 1))
        throw std::runtime_error("the counter can't be written");
}

//! A replacement of the set as write_set makes it, with the counter stepped under the same
//! door: a change that needs the set's parent folder.
void replaceAndCount(const QString& set, const QString& counter, unsigned int size)
{
    const SetApi::SetDoor door(SetApi::SetEntryPoint::PyWriteSet, {set}, SetApi::SetAccess::Change);
    const QString work = SetApi::MakeSetStagingFolder(door.path(0));
    MultiSetTests::writeNativeSet(SetApi::StagedSetPath(work, door.path(0)), size, 7);
    factory().RemoveFromCacheAndClose(SetApi::StagedSetPath(work, door.path(0)));
    SetApi::MoveSetIntoPlace(work, door.path(0));
    const long value = readCount(counter);
    if (value < 0)
        throw std::runtime_error("the counter can't be read");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!writeCount(counter, value + 1))
        throw std::runtime_error("the counter can't be written");
}

//! Forks a child that runs the body `rounds` times, as the unprivileged account when asked
//! (and when this test runs as root); the child's exit code is 0 when every round passed.
pid_t forkRounds(bool unprivileged, int rounds, const std::function<void()>& body)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    if (unprivileged && TestSupport::runsAsRoot())
    {
        const TestSupport::Account account = TestSupport::unprivilegedAccount();
        if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)
            ::_exit(100);
    }
    try
    {
        for (int round = 0; round < rounds; ++round)
            body();
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "child %d: %s\n", int(::getpid()), error.what());
        ::_exit(2);
    }
    catch (...)
    {
        ::_exit(3);
    }
    ::_exit(0);
}

int exitCodeOf(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

// A set of an account's own in a folder of another account (that takes no new entries of
// it): every change that this account can make there (its buffers added in the set's
// folder) takes turns, with another process of the same account and with a process of an
// account that may write the parent folder too (which may be replacing the set).
TEST(SetTurns, ChangesTakeTurnsWhereTheParentFolderTakesNoNewEntries)
{
    struct Row
    {
        const char* name;
        SetApi::SetEntryPoint entry;
        bool otherMayWriteParent; //!< the second process may write the parent (root only)
        bool otherReplaces;       //!< and replaces the set each round
    };
    const std::vector<Row> rows = {
        {"two appends of one account", SetApi::SetEntryPoint::PyAppendToSet, false, false},
        {"two writes of created sets", SetApi::SetEntryPoint::WriteCreatedSet, false, false},
        {"two scribes", SetApi::SetEntryPoint::PyScribe, false, false},
        {"an append beside one that may write the parent", SetApi::SetEntryPoint::PyAppendToSet, true, false},
        {"a write of a created set beside a replacement", SetApi::SetEntryPoint::WriteCreatedSet, true, true},
    };
    constexpr int Rounds = 8;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        if (row.otherMayWriteParent && !TestSupport::runsAsRoot())
            continue; // a second account is needed
        TestSupport::UnprivilegedFolder shared;
        const QString parent = QFileInfo(shared.path()).canonicalFilePath() + QStringLiteral("/P");
        const QString set = parent + QStringLiteral("/x");
        const QString counter = set + QStringLiteral("/count.txt");
        ASSERT_TRUE(QDir().mkpath(parent));
        MultiSetTests::writeNativeSet(set, 2, 1);
        factory().RemoveFromCacheAndClose(set);
        {
            QFile file(counter);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("0\n");
        }
        if (TestSupport::runsAsRoot())
        {
            // The set is the unprivileged account's, the folder holding it root's.
            shared.handOver();
            ASSERT_EQ(::chown(QFile::encodeName(parent).constData(), 0, 0), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(parent).constData(), 0755), 0);
        }
        else
        {
            ASSERT_EQ(::chmod(QFile::encodeName(parent).constData(), 0555), 0);
        }
        const pid_t first = forkRounds(true, Rounds, [&] { countUnderDoor(row.entry, set, counter); });
        const pid_t second = forkRounds(!row.otherMayWriteParent, Rounds, [&] {
            if (row.otherReplaces)
                replaceAndCount(set, counter, 3);
            else
                countUnderDoor(row.entry, set, counter);
        });
        EXPECT_EQ(exitCodeOf(first), 0);
        EXPECT_EQ(exitCodeOf(second), 0);
        EXPECT_EQ(readCount(counter), 2 * Rounds);
        ::chmod(QFile::encodeName(parent).constData(), 0755);
    }
}

namespace
{
void pauseAtEachStep(int)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
} // namespace

// While another process replaces a set again and again (each step of its move into place
// made slow, so that a reader meets the moment between them often), every read call of the
// factory finds the set: Exists true, Open an open set of the old or the new size.
TEST(SetTurns, AReadDuringAReplacementFindsTheOldOrTheNewSet)
{
    struct Call
    {
        const char* name;
        std::function<bool(const QString&)> finds;
    };
    const std::vector<Call> calls = {
        {"Exists", [](const QString& set) { return factory().Exists(set); }},
        {"Open",
         [](const QString& set) {
             factory().RemoveFromCacheAndClose(set);
             const std::shared_ptr<SetApi::I_Set> opened = factory().Open(set, false);
             const bool open = opened && opened->IsOpen() && (opened->getSize() == 2 || opened->getSize() == 3);
             if (opened)
                 opened->Close();
             return open;
         }},
        {"Open through its parameter file",
         [](const QString& set) {
             factory().RemoveFromCacheAndClose(set);
             const std::shared_ptr<SetApi::I_Set> opened = factory().Open(set + QStringLiteral(".set"), false);
             const bool open = opened && opened->IsOpen();
             if (opened)
                 opened->Close();
             return open;
         }},
    };
    for (const Call& call : calls)
    {
        SCOPED_TRACE(call.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString set = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/x");
        MultiSetTests::writeNativeSet(set, 2, 1);
        factory().RemoveFromCacheAndClose(set);
        std::fflush(nullptr);
        const pid_t writer = ::fork();
        if (writer == 0)
        {
            SetApi::SetSetReplaceStepHook(pauseAtEachStep);
            try
            {
                for (unsigned int round = 0;; ++round)
                {
                    const SetApi::SetDoor door(SetApi::SetEntryPoint::PyWriteSet, {set}, SetApi::SetAccess::Change);
                    const QString work = SetApi::MakeSetStagingFolder(door.path(0));
                    MultiSetTests::writeNativeSet(SetApi::StagedSetPath(work, door.path(0)), 2 + round % 2, round);
                    factory().RemoveFromCacheAndClose(SetApi::StagedSetPath(work, door.path(0)));
                    SetApi::MoveSetIntoPlace(work, door.path(0));
                }
            }
            catch (...)
            {
                ::_exit(2);
            }
        }
        ASSERT_GT(writer, 0);
        int looks = 0;
        int missed = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < end)
        {
            ++looks;
            if (!call.finds(set))
                ++missed;
        }
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";
        EXPECT_GE(looks, 3);
        EXPECT_EQ(missed, 0) << "of " << looks << " looks";
    }
}
