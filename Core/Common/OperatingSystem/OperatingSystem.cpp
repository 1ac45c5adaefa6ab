/*
 * Holds one process-wide object that answers platform questions from flags and forwards system
 * signals to registered callbacks. The flag queries run the one-time detection first, which sets
 * only the 64-bit and English flags, so the Windows names fall through to "Linux". Each signal has
 * one slot: a register method fills or clears it, and the matching call method runs it if filled.
 * The system event hooks are empty, so signals arrive only through the call methods.
 */
#include "Core/Common/OperatingSystem/OperatingSystem.h"

#include "Core/Common/Exception.h"

#include <cerrno>
#include <cstring>

namespace RTE
{
namespace
{
// Shared by the four register methods. Passing an empty callback is always accepted and clears the
// slot; replacing a callback therefore takes two calls, first an empty one, then the new one.
template <typename Function>
void fillSlot(Function& slot, Function callback, const QString& message)
{
    // Checked before the assignment, so a refused registration leaves the earlier callback in
    // place.
    RTE_VERIFY(!(callback && slot), message);
    slot = std::move(callback);
}
} // namespace

OperatingSystem& OperatingSystem::GetInstance()
{
    // Built on the first call, which C++ makes safe between threads, and destroyed at process
    // exit.
    static OperatingSystem instance;
    return instance;
}

OperatingSystem::~OperatingSystem()
{
    deregisterSystemEvents();
}

void OperatingSystem::detectOperatingSystem()
{
    // Threads arriving during the first run wait for it to finish, so none reads a flag before it
    // is set. Flags not named here keep their false defaults.
    std::call_once(m_detected, [this] {
        m_64bitExecutable = true;
        m_languageEnglish = true;
    });
}

void OperatingSystem::detectWindows11() {}
void OperatingSystem::registerSystemEvents() {}
void OperatingSystem::deregisterSystemEvents() {}

// Defines a predicate that detects before it reads its flag. IsWindows10 and IsWindows11 are
// written out below because they also call detectWindows11.
#define RTE_OS_PREDICATE(Name, flag)                                                                                   \
    bool OperatingSystem::Name()                                                                                       \
    {                                                                                                                  \
        detectOperatingSystem();                                                                                       \
        return flag;                                                                                                   \
    }

RTE_OS_PREDICATE(IsWin98, m_win98)
RTE_OS_PREDICATE(IsWinNT, m_winNT)
RTE_OS_PREDICATE(IsWin2000, m_win2000)
RTE_OS_PREDICATE(IsWinXP, m_winXP)
RTE_OS_PREDICATE(IsWin2003Server, m_win2003Server)
RTE_OS_PREDICATE(IsWin2008Server, m_win2008Server)
RTE_OS_PREDICATE(IsWinVista, m_winVista)
RTE_OS_PREDICATE(IsWindows7, m_windows7)
RTE_OS_PREDICATE(IsWindows8, m_windows8)
RTE_OS_PREDICATE(IsWindows8_1, m_windows8_1)
RTE_OS_PREDICATE(IsWin64bit, m_win64bit)
RTE_OS_PREDICATE(IsUnknown, m_unknown)
RTE_OS_PREDICATE(Is64bitExecutable, m_64bitExecutable)
RTE_OS_PREDICATE(IsTerminalServer, m_terminalServer)
RTE_OS_PREDICATE(IsVirtualMachine, m_virtualMachine)
RTE_OS_PREDICATE(IsLanguageEnglish, m_languageEnglish)
RTE_OS_PREDICATE(IsLanguageGerman, m_languageGerman)
RTE_OS_PREDICATE(IsLanguageFrench, m_languageFrench)
#undef RTE_OS_PREDICATE

std::uint32_t OperatingSystem::GetLanguageID()
{
    detectOperatingSystem();
    return m_languageId;
}

bool OperatingSystem::IsWindows10()
{
    detectOperatingSystem();
    detectWindows11();
    return m_windows10;
}

bool OperatingSystem::IsWindows11()
{
    detectOperatingSystem();
    detectWindows11();
    return m_windows11;
}

bool OperatingSystem::PreventSystemSleepTimer(bool)
{
    // The request is refused and m_sleepTimerPrevented stays untouched, so
    // IsSystemSleepTimerPrevented goes on answering false.
    return false;
}

bool OperatingSystem::Shutdown(bool)
{
    return false;
}

QString OperatingSystem::GetOperatingSystemName()
{
    // All predicates are evaluated while the table is built; the loop then takes the first one
    // set, so order matters. If the flags for 8.1 and 8 were both set, the answer would be
    // "Windows 8.1".
    const std::pair<bool, const char*> names[] = {
        {IsWindows11(), "Windows 11"},   {IsWindows10(), "Windows 10"},
        {IsWindows8_1(), "Windows 8.1"}, {IsWindows8(), "Windows 8"},
        {IsWindows7(), "Windows 7"},     {IsWin2008Server(), "Windows 2008 Server"},
        {IsWinVista(), "Windows Vista"}, {IsWin2003Server(), "Windows 2003 Server"},
        {IsWinXP(), "Windows XP"},       {IsWin2000(), "Windows 2000"},
        {IsWinNT(), "Windows NT"},
    };
    for (const auto& [set, name] : names)
    {
        if (set)
            return QString::fromLatin1(name);
    }
    return IsLinux() ? QStringLiteral("Linux") : QStringLiteral("Unknown");
}

std::string OperatingSystem::GetLastErrorText() const
{
    // Copied first, because later library calls may overwrite errno.
    const int error = errno;
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not lie in the buffer.
    return std::string(::strerror_r(error, buffer, sizeof buffer));
}

void OperatingSystem::registerForApplicationCrash(std::function<void(void*)> callback)
{
    fillSlot(m_applicationCrash, std::move(callback),
             QStringLiteral("Don't register for SignalApplicationCrash twice."));
}

void OperatingSystem::registerForShutdownSignal(std::function<void()> callback)
{
    fillSlot(m_shutdown, std::move(callback), QStringLiteral("Don't register for SignalShutdown twice."));
}

void OperatingSystem::registerForResumeSignal(std::function<void()> callback)
{
    fillSlot(m_resume, std::move(callback), QStringLiteral("Don't register for SignalResume twice."));
}

void OperatingSystem::registerForSuspendSignal(std::function<void()> callback)
{
    fillSlot(m_suspend, std::move(callback), QStringLiteral("Don't register for SignalSuspend twice."));
}

void OperatingSystem::callSignalApplicationCrash(void* context)
{
    // Calling an empty std::function throws std::bad_function_call, so an unfilled slot is
    // skipped; the other three call methods do the same.
    if (m_applicationCrash)
        m_applicationCrash(context);
}

void OperatingSystem::callSignalShutdown()
{
    if (m_shutdown)
        m_shutdown();
}

void OperatingSystem::callSignalResume()
{
    if (m_resume)
        m_resume();
}

void OperatingSystem::callSignalSuspend()
{
    if (m_suspend)
        m_suspend();
}
} // namespace RTE
