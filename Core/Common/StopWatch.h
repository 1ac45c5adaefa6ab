#pragma once

// Measuring wall-clock time and stamping the current local time.

#include "Core/Common/WexbaseExport.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace RTE
{
//! Elapsed time on the steady (monotonic) clock.
class WEXBASE_EXPORT Timer
{
public:
    Timer();
    void restart();
    //! Seconds since the start.
    double elapsed() const;
    //! Milliseconds since the start.
    double elapsedMsec() const;

private:
    std::chrono::steady_clock::time_point m_start;
};

//! Elapsed time in ticks of the system's high-resolution counter (C_SystemInfo).
class WEXBASE_EXPORT StopWatch
{
public:
    StopWatch();

    static std::uint64_t GetPerformanceCounter();
    void Restart();
    //! Current count − start count, modulo 2^64.
    std::uint64_t GetElapsedTimeTicks() const;
    double GetElapsedTimeSec() const;
    double GetResolutionSec() const;
    //! The counter's current frequency in ticks per second, truncated.
    std::uint64_t GetPerformanceFrequency() const;
    //! Writes "<name> took <seconds> s" and a line end to standard output, flushes and
    //! returns the seconds.
    double PrintElapsedTimeToCout(const std::string& name) const;

private:
    double m_frequency;
    std::uint64_t m_start;
};
} // namespace RTE

namespace chrono_tools
{
//! The current local time formatted with a strftime-style format ("%Y-%m-%d").
WEXBASE_EXPORT std::string time_g(const char* format);
} // namespace chrono_tools
