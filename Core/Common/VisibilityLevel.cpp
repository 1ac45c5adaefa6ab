/*
 * Keeps one process-wide visibility level and announces each set, even to the same value, through
 * a signal. Queries read the atomic directly and never wait.
 */
#include "Core/Common/VisibilityLevel.h"

#include <atomic>
#include <cstdint>

namespace Service
{
namespace
{
// Read by any thread that decides what to show; set from the host's main thread.
std::atomic<std::int32_t> m_activeLevel{CustomerLevel};
} // namespace

ServiceLevelChangedSender& ServiceLevelChangedSender::getInstance()
{
    static ServiceLevelChangedSender instance;
    return instance;
}

void ServiceLevelChangedSender::emitVisibilityChanged()
{
    emit visibilityChanged();
}

void SetVisibilityLevel(VisibilityLevel level)
{
    // Stored before the signal, so directly connected slots already read the new level.
    m_activeLevel.store(level, std::memory_order_relaxed);
    ServiceLevelChangedSender::getInstance().emitVisibilityChanged();
}

VisibilityLevel GetVisibilityLevel()
{
    return static_cast<VisibilityLevel>(m_activeLevel.load(std::memory_order_relaxed));
}

bool IsVisibilityLevel(VisibilityLevel level)
{
    const std::int32_t active = m_activeLevel.load(std::memory_order_relaxed);
    switch (static_cast<std::int32_t>(level))
    {
    case CustomerLevel:
        return true;
    case ServiceLevel:
        // Service items also show at developer level; only the customer level hides them.
        return active != CustomerLevel;
    case DeveloperLevel:
        return active == DeveloperLevel;
    // A value outside the three levels counts as not visible.
    default:
        return false;
    }
}

bool IsDeveloperLevel()
{
    return m_activeLevel.load(std::memory_order_relaxed) == DeveloperLevel;
}
} // namespace Service
