// Running programs and shell commands, stopping and listing processes. Every wait is
// bounded: a fault shows as a failure, never as a hanging test.

#include "Core/Common/FileNameOps.h"
#include "Core/Common/OperatingSystem/FileSystem_linux.h"
#include "Core/Common/OperatingSystem/SystemInfo.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using RTE::C_SystemInfo;
using Clock = std::chrono::steady_clock;

C_SystemInfo& info()
{
    return C_SystemInfo::GetInstance();
}

//! Polls the condition up to the time limit.
template <typename Condition>
bool becomes(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    // The steady clock does not jump when the system time is set, so the limit stays a true
    // duration.
    const auto end = Clock::now() + limit;
    // The condition is tested before the time, so it is evaluated at least once even with a limit
    // of zero. The wait can overrun the limit by about one pause of 10 ms plus the time the
    // condition takes.
    while (!condition())
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

//! Whether a process is gone (or only a zombie waiting for its parent).
bool processEnded(long long pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The state letter follows the program name, which stands in parentheses and may itself
    // contain spaces or parentheses, so the search starts from the end. In "12 (sleep) Z 1" the
    // last parenthesis is at index 9 and the state at 11.
    const qsizetype close = text.lastIndexOf(')');
    // Text without a parenthesis, such as an empty read after the process vanished between open
    // and read, counts as ended.
    return close < 0 || text.mid(close + 2, 1) == "Z" || text.mid(close + 2, 1) == "X";
}

QString writeScript(const QString& folder, const QString& name, const QByteArray& body)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body + "\n");
    // The file must be closed before it is run: closing writes out the buffered text, and Linux
    // refuses to execute a file that is still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(Processes, RunProgramCollectsItsOutput)
{
    // The result has two entries, standard output first and standard error second, with line ends
    // kept.
    EXPECT_EQ(info().RunCommandAndReturnOutput(QStringLiteral("/bin/echo"), {QStringLiteral("hi")}, 1000),
              (QList<QString>{QStringLiteral("hi\n"), QString()}));
    // The shell's printf turns the octal escapes into the bytes C3 A4, the UTF-8 form of one
    // letter, so the output has to be decoded as UTF-8.
    EXPECT_EQ(info().RunCommandAndReturnOutput(
                  QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("printf 'out\\303\\244'; echo err >&2")}, 5000),
              (QList<QString>{QStringLiteral("out\u00e4"), QStringLiteral("err\n")}));
    // A program that cannot be started still gives two entries, with the reason in the error
    // entry, so callers may index the list without checking its size.
    const QList<QString> missing = info().RunCommandAndReturnOutput(QStringLiteral("/no/such/program"), {}, 1000);
    ASSERT_EQ(missing.size(), 2);
    EXPECT_TRUE(missing[0].isEmpty());
    EXPECT_FALSE(missing[1].isEmpty());
}

TEST(Processes, ZeroTimeoutStartsDetached)
{
    const QString marker = TestSupport::makeTempFolder() + QStringLiteral("/started");
    const auto start = Clock::now();
    EXPECT_EQ(
        info().RunCommandAndReturnOutput(QStringLiteral("/bin/sh"),
                                         {QStringLiteral("-c"), QStringLiteral("sleep 2; touch '%1'").arg(marker)}, 0),
        (QList<QString>{QString(), QString()}));
    // The script sleeps for 2 s before it touches the marker. A call that waited for it would take
    // longer than 1.5 s, and the marker would already exist at the next check.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_FALSE(QFile::exists(marker));
    // The marker must still appear later: the program goes on running after the call has returned.
    EXPECT_TRUE(becomes([&] { return QFile::exists(marker); }));
}

// A timeout stops the program together with the children it started, which would
// otherwise hold the output pipes open.
TEST(Processes, TimeoutStopsTheWholeProcessGroup)
{
    const QString pidFile = TestSupport::makeTempFolder() + QStringLiteral("/child");
    const auto start = Clock::now();
    // The background sleep writes its process id to the file passed as $1. Arguments are also
    // placed after the command text, as the ls test below shows, so the closing true takes the
    // path instead of wait.
    const QList<QString> result = info().RunCommandInShellAndReturnOutput(
        QStringLiteral("sleep 30 & echo $! > \"$1\"; echo started; wait; true"), {pidFile}, 500);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    // After a timeout both entries are empty, although the command had already printed "started".
    EXPECT_EQ(result, (QList<QString>{QString(), QString()}));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const long long child = file.readAll().trimmed().toLongLong();
    // Text that is no number converts to 0, and processEnded(0) would report success because there
    // is no /proc/0.
    ASSERT_GT(child, 0);
    // A signal takes effect some time after it is sent, so the end of the child is polled for.
    EXPECT_TRUE(becomes([&] { return processEnded(child); })) << "the child " << child << " still runs";
}

TEST(Processes, ShellArgumentsAreTakenLiterally)
{
    const QString folder = TestSupport::makeTempFolder();
    for (const char* name : {"b", "a"})
        QFile(folder + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly);
    // Plain arguments read as if written after the command.
    EXPECT_EQ(info().RunCommandInShellAndReturnOutput(QStringLiteral("ls -1"), {folder}, 5000),
              (QList<QString>{QStringLiteral("a\nb\n"), QString()}));
    EXPECT_EQ(info().RunCommandInShellAndReturnOutput(QStringLiteral("echo plain"), {}, 5000)[0],
              QStringLiteral("plain\n"));

    // If the shell interpreted the semicolon, touch would create this file. Taken literally, the
    // whole text is one file name, which ls reports as missing on standard error.
    const QString injected = folder + QStringLiteral("/y");
    const QList<QString> result = info().RunCommandInShellAndReturnOutput(
        QStringLiteral("ls -1"), {QStringLiteral("x; touch %1").arg(injected)}, 5000);
    EXPECT_TRUE(result[0].isEmpty());
    EXPECT_TRUE(result[1].contains(QStringLiteral("x; touch"))) << result[1].toStdString();
    EXPECT_FALSE(QFile::exists(injected));

    const QList<QString> words{
        QStringLiteral("a b"),   QStringLiteral("$HOME"), QStringLiteral("*"), QStringLiteral("'\"`id`"), QString(),
        QStringLiteral("\u00e4")};
    // The shell's printf repeats its format for each argument, so every word gets its own
    // brackets. A word split at its space would add a line, and a lost empty word would remove the
    // [] line.
    EXPECT_EQ(info().RunCommandInShellAndReturnOutput(QStringLiteral("printf '[%s]\\n'"), words, 5000)[0],
              QStringLiteral("[a b]\n[$HOME]\n[*]\n['\"`id`]\n[]\n[\u00e4]\n"));
}

// Each call runs its own command: no script file is shared between calls.
TEST(Processes, ConcurrentShellCommandsRunTheirOwnCommand)
{
    constexpr int threads = 6;
    constexpr int rounds = 5;
    // Each thread writes only its own element, and the sums are read after all threads have been
    // joined, so no lock is needed.
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &mismatches] {
            for (int r = 0; r < rounds; ++r)
            {
                // The word is sent both in the command text and as an argument. The expected line
                // for thread 0, round 0 is "thread0round0 thread0round0", so a mix-up of either
                // part is noticed.
                const QString word = QStringLiteral("thread%1round%2").arg(t).arg(r);
                const QList<QString> result = C_SystemInfo::GetInstance().RunCommandInShellAndReturnOutput(
                    QStringLiteral("echo ") + word, {word}, 10000);
                if (result[0] != word + QLatin1Char(' ') + word + QLatin1Char('\n'))
                    ++mismatches[t];
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(Processes, KillProcessSendsTerminate)
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted(5000));
    info().killProcess(static_cast<unsigned long long>(sleeper.processId()));
    ASSERT_TRUE(sleeper.waitForFinished(10000));
    // QProcess reports a program ended by a signal as a crash and gives the signal number as its
    // exit code. This tells SIGTERM apart from SIGKILL.
    EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(sleeper.exitCode(), SIGTERM);
}

// Ids that would address the caller's process group once narrowed to a process id are
// ignored. Checked in a child with a group of its own, so that a fault ends only it.
TEST(Processes, KillProcessIgnoresIdsThatAddressGroups)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit: returning would make it run the remaining tests a second
    // time, and a normal exit would run the handlers inherited from the parent.
    if (child == 0)
    {
        ::setpgid(0, 0);
        C_SystemInfo::GetInstance().killProcess(0);
        // The low 32 bits of this value are zero, so as a process id it would become 0, which
        // makes kill signal the caller's whole group.
        C_SystemInfo::GetInstance().killProcess(1ull << 32);
        ::usleep(100000);
        ::_exit(7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // The child reaches the exit code 7 only if neither call has ended it.
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(Processes, ExecutablesOfProcesses)
{
    const long long self = ::getpid();
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    EXPECT_EQ(info().GetExecutableFile(self), executable);
    // None of these can be a process: zero and a negative number are no valid ids, and 1 << 40
    // does not fit into a process id and would be narrowed to 0.
    for (long long pid : {0LL, -1LL, 1LL << 40})
        EXPECT_TRUE(info().GetExecutableFile(pid).isEmpty()) << pid;

    const std::vector<C_SystemInfo::procinfo_t> processes = info().GetProcessInfos(QFileInfo(executable).fileName());
    bool found = false;
    for (const C_SystemInfo::procinfo_t& process : processes)
    {
        // The search is by file name, so a program of the same name in another folder may be
        // listed too. Only the entry for this process must match in full path and id.
        EXPECT_EQ(QFileInfo(process.path).fileName(), QFileInfo(executable).fileName());
        found = found || (process.pid == self && process.path == executable);
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(info().GetProcessInfos(QStringLiteral("no-such-executable-name")).empty());
}

// Started by the next test as a second process of this executable.
TEST(Processes, DISABLED_SleepAsSecondInstance)
{
    // The pause is long enough for the other test to look, yet ends by itself if nobody kills the
    // process.
    std::this_thread::sleep_for(std::chrono::seconds(20));
}

TEST(Processes, SecondInstanceOfTheExecutableIsNoticed)
{
    QProcess second;
    // The filter alone would select nothing to run, because GoogleTest skips names with the
    // DISABLED_ prefix unless the first option is given.
    second.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                 {QStringLiteral("--gtest_also_run_disabled_tests"),
                  QStringLiteral("--gtest_filter=Processes.DISABLED_SleepAsSecondInstance")});
    ASSERT_TRUE(second.waitForStarted(5000));
    EXPECT_FALSE(info().IsUniqueProcessOfCurrentExecutable());
    second.kill();
    // Waiting after the kill ensures that the second instance is gone before later tests look at
    // the processes.
    second.waitForFinished(10000);
}

TEST(Processes, FileVersionFromTheProgramsAnswer)
{
    const QString folder = TestSupport::makeTempFolder();
    struct Case
    {
        QByteArray answer;
        bool valid;
        QString version;
    };
    // Missing parts are filled with zeros, so 10.2.0 becomes 10.2.0.0. Only standard output
    // counts: the version sent to standard error is as invalid as no answer, and an invalid
    // version prints as 0.0.0.0.
    const Case cases[] = {
        {"echo 10.2.0", true, QStringLiteral("10.2.0.0")},  {"echo 1.2.3.4", true, QStringLiteral("1.2.3.4")},
        {"echo unknown", false, QStringLiteral("0.0.0.0")}, {"true", false, QStringLiteral("0.0.0.0")},
        {"echo 1.2 >&2", false, QStringLiteral("0.0.0.0")},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const QString program = writeScript(folder, QStringLiteral("p%1").arg(++n), c.answer);
        const RTE::FileSystem::FileVersion version = RTE::FileSystem::GetFileVersion(program);
        EXPECT_EQ(version.valid, c.valid) << c.answer.constData();
        EXPECT_EQ(version.toString(), c.version) << c.answer.constData();
    }
    EXPECT_FALSE(RTE::FileSystem::GetFileVersion(folder + QStringLiteral("/missing")).valid);
}
} // namespace
