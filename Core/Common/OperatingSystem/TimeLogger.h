#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <chrono>

namespace RTE::Profiling
{
//! Scope timer whose report is empty on this platform: it takes the time at
//! construction and destruction and logs nothing.
class WEXBASE_EXPORT TimeLogger
{
public:
    //! The flag has no effect.
    TimeLogger(const QString& name, bool flag);
    ~TimeLogger();

    TimeLogger(const TimeLogger&) = delete;
    TimeLogger& operator=(const TimeLogger&) = delete;

    QString name() const { return m_name; }

private:
    // A copy, not a reference: callers commonly pass a temporary text.
    QString m_name;
    std::chrono::system_clock::time_point m_start;
};
} // namespace RTE::Profiling
