#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

namespace RTE
{
//! Process-wide answers about the processor, memory, load, user, host and domain.
//! Created on first use. The high-resolution counter is the monotonic clock in
//! nanoseconds (frequency 1e9 ticks per second). Failed platform queries answer 0 or an
//! empty text.
class WEXBASE_EXPORT C_SystemInfo
{
public:
    static C_SystemInfo& GetInstance();

    C_SystemInfo(const C_SystemInfo&) = delete;
    C_SystemInfo& operator=(const C_SystemInfo&) = delete;

    bool InitHighResTime();
    bool IsHighResTimeAvail();
    double GetHighResSystemFrequency();
    std::uint64_t GetHighResSystemCounter64();
    double GetHighResSystemCounter();
    double GetHighResSystemMicroSec();

    //! Processors online; queried once and then kept (a zero answer is asked again).
    std::uint32_t GetProcessorNumber();
    //! Nominal processor frequency in MHz, 0 when the platform does not tell; kept once known.
    std::uint32_t GetProcessorSpeedMHz();

    //! Resident memory of this process in KiB; 0 when the query fails.
    std::uint64_t GetMemoryProcess();
    //! Physical memory of the machine in KiB.
    std::uint64_t GetMemoryTotal();
    //! Memory available for new work (without swapping) in KiB.
    std::uint64_t GetMemoryAvail();
    //! Percentage of physical memory in use, truncated.
    std::uint64_t GetMemoryUsage();
    //! One-minute load average in percent per processor, truncated.
    int GetSystemLoad();

    bool isRemoteDesktop();
    //! USER, else USERNAME (each only when not empty), else "unknown".
    QString getUserName();
    //! HOSTNAME, else gethostname, else the first word of "/etc/hostname", else empty.
    QString GetHostName();
    //! The NIS domain name; empty when unset ("(none)") or when the query fails.
    QString GetDomainName();
    bool isHalvorenDomain();

    void StartCPUThread();
    void StopCPUThread();

    //! One running process: its id and the full path of its executable.
    struct procinfo_t
    {
        long long pid = 0;
        QString path;
    };

    //! Runs the program with the arguments and returns its standard output and standard
    //! error, decoded from UTF-8. The program runs in a process group of its own, which
    //! is stopped as a whole (SIGKILL) when it runs longer than timeoutMs; it then gives
    //! two empty texts. A program that cannot be started gives an empty output and Qt's
    //! error text. With timeoutMs <= 0 the program is started detached and two empty
    //! texts come back at once.
    QList<QString> RunCommandAndReturnOutput(const QString& program, const QList<QString>& arguments, int timeoutMs);
    //! Runs the shell text `command` with "/bin/bash -c", each argument handed to it
    //! as one positional parameter after the command: the arguments are taken literally,
    //! never read as shell text ("ls -1" with "x; touch y" lists the name "x; touch y").
    //! Results as RunCommandAndReturnOutput.
    QList<QString> RunCommandInShellAndReturnOutput(const QString& command, const QList<QString>& arguments,
                                                    int timeoutMs);
    //! Sends SIGTERM to the process; ids outside 1 to INT_MAX (which would address a
    //! process group or every process) are ignored.
    void killProcess(unsigned long long pid);
    //! The path of the process's executable; empty when it cannot be read.
    QString GetExecutableFile(long long pid);
    //! The processes whose executable file name equals fileName exactly, by ascending
    //! id; processes whose executable cannot be read are skipped.
    std::vector<procinfo_t> GetProcessInfos(const QString& fileName);
    //! False when another process runs an executable of the same name from the same
    //! installation folder (the parent of the executable's folder).
    bool IsUniqueProcessOfCurrentExecutable();

private:
    C_SystemInfo() = default;
    ~C_SystemInfo();

    // Written without a lock by concurrent first calls, which store the same value.
    std::atomic<std::uint32_t> m_processorCount{0};
    std::atomic<std::uint32_t> m_processorMHz{0};
};

//! Skips leading blanks (' ' only) and reads the decimal number that follows as atol
//! does: optional white space and sign, digits up to the first non-digit, 0 when there
//! is none. Out-of-range values saturate instead of overflowing. A null text gives 0.
WEXBASE_EXPORT long Str2Long(const char* text);

//! The pieces of C_SystemInfo that read platform texts, separated so that the figures
//! can be checked on texts with known content.
namespace SystemFigures
{
//! (total − available) × 100 / total in integer arithmetic; 0 when total is 0,
//! and available beyond total counts as nothing in use.
WEXBASE_EXPORT std::uint64_t memoryUsagePercent(std::uint64_t totalKiB, std::uint64_t availableKiB);
//! The first figure of a "/proc/loadavg" text times 100, divided by the processor count
//! (at least 1) in single precision and truncated; 0 when the text holds no number.
WEXBASE_EXPORT int loadPercent(const QByteArray& loadavgText, std::uint32_t processors);
//! The value in KiB of a "/proc/meminfo" field such as "MemAvailable"; 0 when absent.
WEXBASE_EXPORT std::uint64_t memInfoKiB(const QByteArray& meminfoText, const QByteArray& field);
//! The resident page count (second figure) of a "/proc/self/statm" text; 0 when absent.
WEXBASE_EXPORT std::uint64_t residentPages(const QByteArray& statmText);
//! The integer part of the first "cpu MHz" line of a "/proc/cpuinfo" text; 0 when absent.
WEXBASE_EXPORT std::uint32_t cpuInfoMHz(const QByteArray& cpuinfoText);
//! The first white-space-separated word of the file, read as Latin-1; empty when the
//! file cannot be opened or holds no word.
WEXBASE_EXPORT QString firstWordOfFile(const QString& path);
//! Reads a small text file of the proc file system completely; empty when it cannot be read.
WEXBASE_EXPORT QByteArray readProcFile(const char* path);
} // namespace SystemFigures
} // namespace RTE
