/*
 * Checks what the operating system layer answers on Linux: fixed platform predicates, the text for
 * errno, the signal slots, the program folder, the dump manager and the name a time logger holds.
 * The slots are reached through the one instance that OperatingSystem::GetInstance() returns, so a
 * function left registered by one test would make the next registration throw. The slot tests
 * therefore share a fixture that registers empty functions after each of them. Shutdown, resume
 * and suspend run through one loop over member pointers, while the crash slot has its own test
 * because its callback takes a pointer.
 */
#include "Core/Common/OperatingSystem/MemoryDumpManager.h"
#include "Core/Common/OperatingSystem/OperatingSystem.h"
#include "Core/Common/OperatingSystem/ProgramPath.h"
#include "Core/Common/OperatingSystem/TimeLogger.h"

#include "Core/Common/Exception.h"

#include "Core/Common/ThrownMessage.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

namespace
{
using RTE::OperatingSystem;

TEST(OperatingSystem, PredicatesOfThisPlatform)
{
    OperatingSystem& os = OperatingSystem::GetInstance();
    using Predicate = bool (OperatingSystem::*)();
    // Each predicate is paired with its name, so that a failure in the loop tells which one
    // answered true.
    const std::pair<const char*, Predicate> falsePredicates[] = {
        {"Win98", &OperatingSystem::IsWin98},
        {"WinNT", &OperatingSystem::IsWinNT},
        {"Win2000", &OperatingSystem::IsWin2000},
        {"WinXP", &OperatingSystem::IsWinXP},
        {"Win2003Server", &OperatingSystem::IsWin2003Server},
        {"Win2008Server", &OperatingSystem::IsWin2008Server},
        {"WinVista", &OperatingSystem::IsWinVista},
        {"Windows7", &OperatingSystem::IsWindows7},
        {"Windows8", &OperatingSystem::IsWindows8},
        {"Windows8_1", &OperatingSystem::IsWindows8_1},
        {"Windows10", &OperatingSystem::IsWindows10},
        {"Windows11", &OperatingSystem::IsWindows11},
        {"Win64bit", &OperatingSystem::IsWin64bit},
        {"Unknown", &OperatingSystem::IsUnknown},
        {"TerminalServer", &OperatingSystem::IsTerminalServer},
        {"VirtualMachine", &OperatingSystem::IsVirtualMachine},
        {"LanguageGerman", &OperatingSystem::IsLanguageGerman},
        {"LanguageFrench", &OperatingSystem::IsLanguageFrench},
    };
    // The inner parentheses are needed because a call binds more tightly than the .* operator.
    for (const auto& [name, predicate] : falsePredicates)
        EXPECT_FALSE((os.*predicate)()) << name;
    // This holds only in a 64-bit build. It is independent of IsWin64bit, which is expected to be
    // false above.
    EXPECT_TRUE(os.Is64bitExecutable());
    EXPECT_TRUE(os.IsLanguageEnglish());
    EXPECT_TRUE(os.IsLinux());
    EXPECT_EQ(os.GetLanguageID(), 0u);
    EXPECT_EQ(os.GetOperatingSystemName(), QStringLiteral("Linux"));

    // The request to stay awake is refused, and the refusal must not be remembered as an active
    // prevention.
    EXPECT_FALSE(os.PreventSystemSleepTimer(true));
    EXPECT_FALSE(os.IsSystemSleepTimerPrevented());
    EXPECT_FALSE(os.Shutdown(false));
}

TEST(OperatingSystem, LastErrorText)
{
    // The text depends on errno at the moment of the call, so errno is set directly before each
    // one; a library call in between could overwrite it. The expected texts are the untranslated
    // messages of the C library.
    errno = ENOENT;
    EXPECT_EQ(OperatingSystem::GetInstance().GetLastErrorText(), "No such file or directory");
    errno = EACCES;
    EXPECT_EQ(OperatingSystem::GetInstance().GetLastErrorText(), "Permission denied");
}

// The slots belong to the process-wide instance; each test leaves them empty.
class OperatingSystemSlots : public ::testing::Test
{
protected:
    void TearDown() override
    {
        OperatingSystem& os = OperatingSystem::GetInstance();
        // The tests register lambdas that refer to their local variables. A function that stayed
        // in a slot would point to dead variables, and TearDown also runs when an assertion has
        // ended the test early.
        os.registerForApplicationCrash({});
        os.registerForShutdownSignal({});
        os.registerForResumeSignal({});
        os.registerForSuspendSignal({});
    }
};

TEST_F(OperatingSystemSlots, SecondRegistrationFailsAndKeepsTheFirst)
{
    OperatingSystem& os = OperatingSystem::GetInstance();
    using Register = void (OperatingSystem::*)(std::function<void()>);
    using Call = void (OperatingSystem::*)();
    struct Case
    {
        Register registration;
        Call call;
        const char* message;
    } cases[] = {
        {&OperatingSystem::registerForShutdownSignal, &OperatingSystem::callSignalShutdown,
         "Don't register for SignalShutdown twice."},
        {&OperatingSystem::registerForResumeSignal, &OperatingSystem::callSignalResume,
         "Don't register for SignalResume twice."},
        {&OperatingSystem::registerForSuspendSignal, &OperatingSystem::callSignalSuspend,
         "Don't register for SignalSuspend twice."},
    };
    // Each pass takes one slot through empty, filled, refused, cleared and filled again, and
    // leaves it empty.
    for (const Case& c : cases)
    {
        int first = 0;
        int second = 0;
        (os.*c.call)(); // an empty slot calls nothing
        (os.*c.registration)([&first] { ++first; });
        // The refused registration has to throw before it touches the slot: the call that follows
        // must raise the first counter to 1 and leave the second at 0.
        EXPECT_EQ(
            TestSupport::thrownMessage<RTE::VerificationFailed>([&] { (os.*c.registration)([&second] { ++second; }); }),
            QString::fromLatin1(c.message));
        (os.*c.call)();
        EXPECT_EQ(first, 1) << c.message;
        EXPECT_EQ(second, 0) << c.message;

        // Clearing the slot makes room for a new function.
        (os.*c.registration)({});
        (os.*c.call)();
        // Still 1, since calling the cleared slot must not reach the function that was there
        // before.
        EXPECT_EQ(first, 1) << c.message;
        (os.*c.registration)([&second] { ++second; });
        (os.*c.call)();
        // Exactly 1 also shows that the function refused earlier was not kept to run now.
        EXPECT_EQ(second, 1) << c.message;
        (os.*c.registration)({});
    }
}

TEST_F(OperatingSystemSlots, CrashCallbackReceivesTheContext)
{
    OperatingSystem& os = OperatingSystem::GetInstance();
    void* received = nullptr;
    int context = 0;
    os.registerForApplicationCrash([&received](void* p) { received = p; });
    EXPECT_EQ(
        TestSupport::thrownMessage<RTE::VerificationFailed>([&] { os.registerForApplicationCrash([](void*) {}); }),
        QStringLiteral("Don't register for SignalApplicationCrash twice."));
    // The address of a local variable is enough here, because the callback only stores the pointer
    // and the test compares it without reading through it.
    os.callSignalApplicationCrash(&context);
    EXPECT_EQ(received, &context);
}

TEST(ProgramPath, IsTheFolderOfThisExecutable)
{
    const QString folder = RTE::FileSystem::GetProgramPath();
    EXPECT_TRUE(folder.startsWith(QLatin1Char('/')));
    EXPECT_FALSE(folder.endsWith(QLatin1Char('/')));
    // The folder comes without a closing slash, so one is added before the program name, which
    // glibc takes from the last part of argv[0].
    const QFileInfo self(folder + QLatin1Char('/') + QString::fromLocal8Bit(program_invocation_short_name));
    EXPECT_TRUE(self.isFile() && self.isExecutable()) << self.filePath().toStdString();
    // Both sides are made canonical, so symbolic links in either path do not matter.
    EXPECT_EQ(self.canonicalFilePath(), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
}

TEST(MemoryDumpManager, WritesNoDumps)
{
    RTE::MemoryDumpManager& manager = RTE::MemoryDumpManager::getInstance();
    manager.registerHandlers();
    int context = 0;
    EXPECT_TRUE(manager.createMemoryDump(&context).isEmpty());
    EXPECT_TRUE(manager.createMemoryDump().isEmpty());
    // No path may be recorded even after two requests for a dump, one with a context and one
    // without.
    EXPECT_FALSE(manager.getLastCrashDumpFilePath().has_value());
    EXPECT_EQ(&manager, &RTE::MemoryDumpManager::getInstance());
}

TEST(TimeLogger, KeepsItsOwnNameOfATemporary)
{
    // A temporary name dies at the end of the full expression; the logger must not
    // refer to it afterwards (AddressSanitizer reports a dangling reference).
    RTE::Profiling::TimeLogger logger(QStringLiteral("load ") + QString::number(42), true);
    EXPECT_EQ(logger.name(), QStringLiteral("load 42"));
}
} // namespace
