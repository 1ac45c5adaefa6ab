#include "Core/Common/Condition.h"

#include <chrono>

namespace RTE
{
Condition::Condition() = default;

Condition::~Condition() = default;

void Condition::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_condition.wait(lock, [this] { return m_signaled.load(std::memory_order_relaxed); });
}

bool Condition::TimedWait(int milliseconds)
{
    // A monotonic deadline: a change of the wall clock neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_condition.wait_until(lock, deadline, [this] { return m_signaled.load(std::memory_order_relaxed); });
}

void Condition::Signal()
{
    // The flag stays set, so every thread waiting now may go on: waking only one would
    // leave the others blocked on a condition that already holds.
    Broadcast();
}

void Condition::Broadcast()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signaled.store(true, std::memory_order_release);
    m_condition.notify_all();
}

void Condition::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signaled.store(false, std::memory_order_release);
}
} // namespace RTE
