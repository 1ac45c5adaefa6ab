/*
 * Measures elapsed time in two ways, on the steady clock and on the system's high-resolution
 * counter, and formats the current local time. Both watches start at construction and keep just a
 * start point, so reading them does not stop them.
 */
#include "Core/Common/StopWatch.h"

#include "Core/Common/OperatingSystem/SystemInfo.h"

#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace RTE
{
Timer::Timer() : m_start(std::chrono::steady_clock::now()) {}

void Timer::restart()
{
    m_start = std::chrono::steady_clock::now();
}

double Timer::elapsed() const
{
    // Whole nanoseconds are counted first and then scaled as a double: 1500000000 ns gives 1.5 s.
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_start)
                   .count()) /
           1e9;
}

double Timer::elapsedMsec() const
{
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_start)
                   .count()) /
           1e6;
}

// The frequency is read once here and used for all later conversions to seconds. The counter is
// read last, so the frequency lookup is not part of the measured time.
StopWatch::StopWatch()
    : m_frequency(C_SystemInfo::GetInstance().GetHighResSystemFrequency()),
      m_start(C_SystemInfo::GetInstance().GetHighResSystemCounter64())
{
}

std::uint64_t StopWatch::GetPerformanceCounter()
{
    return C_SystemInfo::GetInstance().GetHighResSystemCounter64();
}

void StopWatch::Restart()
{
    m_start = GetPerformanceCounter();
}

std::uint64_t StopWatch::GetElapsedTimeTicks() const
{
    // Unsigned subtraction stays right across one wrap of the counter: a start of 2^64 - 5 and a
    // current count of 10 give 15.
    return GetPerformanceCounter() - m_start;
}

double StopWatch::GetElapsedTimeSec() const
{
    return static_cast<double>(GetElapsedTimeTicks()) / m_frequency;
}

double StopWatch::GetResolutionSec() const
{
    return 1.0 / m_frequency;
}

std::uint64_t StopWatch::GetPerformanceFrequency() const
{
    return static_cast<std::uint64_t>(C_SystemInfo::GetInstance().GetHighResSystemFrequency());
}

double StopWatch::PrintElapsedTimeToCout(const std::string& name) const
{
    const double seconds = GetElapsedTimeSec();
    std::cout << name << " took " << seconds << " s" << std::endl;
    return seconds;
}
} // namespace RTE

namespace chrono_tools
{
std::string time_g(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::ostringstream text;
    // put_time takes its locale from the stream, which picked up the global one when it was built.
    text << std::put_time(&local, format);
    return text.str();
}
} // namespace chrono_tools
