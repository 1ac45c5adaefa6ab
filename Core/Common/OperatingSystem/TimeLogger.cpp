/*
 * Takes the wall-clock time at construction and destruction and drops the difference without
 * reporting it.
 */
#include "Core/Common/OperatingSystem/TimeLogger.h"

namespace RTE::Profiling
{
TimeLogger::TimeLogger(const QString& name, bool) : m_name(name), m_start(std::chrono::system_clock::now()) {}

TimeLogger::~TimeLogger()
{
    [[maybe_unused]] const auto elapsed = std::chrono::system_clock::now() - m_start;
}
} // namespace RTE::Profiling
