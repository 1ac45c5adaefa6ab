#pragma once

#include "Core/Common/WexbaseExport.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace RTE
{
//! A manual-reset event: once signalled it stays signalled, and every wait returns at
//! once, until Reset().
class WEXBASE_EXPORT Condition
{
public:
    Condition();
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    //! Blocks until the condition is signalled.
    void Wait();
    //! Waits until the condition is signalled or the milliseconds have passed (0 or a
    //! negative value does not wait); returns whether it is signalled.
    bool TimedWait(int milliseconds);
    //! Signals. Since the condition stays signalled, every current waiter wakes.
    void Signal();
    //! Signals and wakes all waiters.
    void Broadcast();
    void Reset();
    bool IsSignaled() const { return m_signaled.load(std::memory_order_acquire); }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    // Changed only under the mutex; atomic so that IsSignaled may read it without.
    std::atomic<bool> m_signaled{false};
};
} // namespace RTE
