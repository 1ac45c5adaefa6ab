#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace RTE
{
//! Process-wide operating-system predicates and event slots. On this platform the
//! Windows predicates answer false, IsLinux true, and sleep-timer and shutdown
//! requests do nothing. Hosts register the callbacks before other threads can raise
//! the signals; the slots take no lock.
class WEXBASE_EXPORT OperatingSystem
{
public:
    static OperatingSystem& GetInstance();

    OperatingSystem(const OperatingSystem&) = delete;
    OperatingSystem& operator=(const OperatingSystem&) = delete;

    bool IsWin98();
    bool IsWinNT();
    bool IsWin2000();
    bool IsWinXP();
    bool IsWin2003Server();
    bool IsWin2008Server();
    bool IsWinVista();
    bool IsWindows7();
    bool IsWindows8();
    bool IsWindows8_1();
    bool IsWindows10();
    bool IsWindows11();
    bool IsWin64bit();
    bool IsUnknown();
    bool Is64bitExecutable();
    bool IsTerminalServer();
    bool IsVirtualMachine();
    bool IsLanguageEnglish();
    bool IsLanguageGerman();
    bool IsLanguageFrench();
    bool IsLinux() const { return true; }
    std::uint32_t GetLanguageID();

    bool IsSystemSleepTimerPrevented() const { return m_sleepTimerPrevented; }
    bool PreventSystemSleepTimer(bool prevent);
    bool Shutdown(bool force);

    //! "Linux" on this platform; the first Windows name whose flag is set elsewhere.
    QString GetOperatingSystemName();
    //! The standard error text of the current errno.
    std::string GetLastErrorText() const;

    //! Each registration fills an empty slot or clears a slot (with an empty function);
    //! a non-empty function for a filled slot throws VerificationFailed.
    void registerForApplicationCrash(std::function<void(void*)> callback);
    void registerForShutdownSignal(std::function<void()> callback);
    void registerForResumeSignal(std::function<void()> callback);
    void registerForSuspendSignal(std::function<void()> callback);

    void callSignalApplicationCrash(void* context);
    void callSignalShutdown();
    void callSignalResume();
    void callSignalSuspend();

    void registerSystemEvents();
    void deregisterSystemEvents();
    void detectWindows11();
    void detectOperatingSystem();

private:
    OperatingSystem() = default;
    ~OperatingSystem();

    bool m_win98 = false;
    bool m_winNT = false;
    bool m_win2000 = false;
    bool m_winXP = false;
    bool m_win2003Server = false;
    bool m_win2008Server = false;
    bool m_winVista = false;
    bool m_windows7 = false;
    bool m_windows8 = false;
    bool m_windows8_1 = false;
    bool m_windows10 = false;
    bool m_windows11 = false;
    bool m_win64bit = false;
    bool m_unknown = false;
    bool m_64bitExecutable = false;
    bool m_terminalServer = false;
    bool m_virtualMachine = false;
    bool m_sleepTimerPrevented = false;
    bool m_languageEnglish = false;
    bool m_languageGerman = false;
    bool m_languageFrench = false;
    std::uint32_t m_languageId = 0;
    std::function<void(void*)> m_applicationCrash;
    std::function<void()> m_shutdown;
    std::function<void()> m_resume;
    std::function<void()> m_suspend;
    // The detection runs once, so that predicates asked from several threads never
    // write the flags concurrently.
    std::once_flag m_detected;
};
} // namespace RTE
