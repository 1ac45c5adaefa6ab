/*
 * Passes the text of caught exceptions to one handler shared by the process; entries written
 * before a handler is installed are dropped.
 */
#include "Core/Sets/SetLogger.h"

#include "Core/Common/Exception.h"

#include <utility>

namespace SetApi
{
SetLogger& SetLogger::instance()
{
    static SetLogger logger;
    return logger;
}

void SetLogger::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void SetLogger::write(const QString& entry) const
{
    if (m_handler)
        m_handler(name(), entry);
}

void logCaughtException(const std::exception& error) noexcept
{
    // The handler may throw, and an exception leaving this noexcept function would end the
    // process.
    try
    {
        if (const auto* rteError = dynamic_cast<const RTE::Exception*>(&error))
            SetLogger::instance().write(rteError->logEntry());
        else
            SetLogger::instance().write(QString::fromLocal8Bit(error.what()));
    }
    catch (...)
    {
        // Logging never fails an operation.
    }
}
} // namespace SetApi
