#pragma once

#include "Core/Common/ThreadTestSupport.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace ParameterTest
{
//! The bound for work that must finish, and the time a blocked call is given to show that
//! it does not finish early.
constexpr std::chrono::milliseconds MustFinishWithin = TestSupport::bound;
constexpr std::chrono::milliseconds StaysBlockedFor = TestSupport::stillBlocked;

//! Runs a function on its own thread; the thread is detached when the test gives up on it,
//! so that a deadlocked call fails the test instead of hanging the test program.
class BoundedThread
{
public:
    explicit BoundedThread(std::function<void()> work)
    {
        auto promise = std::make_shared<std::promise<void>>();
        m_done = promise->get_future();
        m_thread = std::thread([promise, work = std::move(work)] {
            try
            {
                work();
                promise->set_value();
            }
            catch (...)
            {
                promise->set_exception(std::current_exception());
            }
        });
    }

    ~BoundedThread()
    {
        if (m_thread.joinable())
        {
            if (m_done.wait_for(MustFinishWithin) == std::future_status::ready)
                m_thread.join();
            else
                m_thread.detach();
        }
    }

    //! Whether the work finished (or threw) within the time given.
    bool finishedWithin(std::chrono::milliseconds timeout) const
    {
        return m_done.wait_for(timeout) == std::future_status::ready;
    }

    //! Waits for the end of the work within the bound and rethrows its error; false on timeout.
    bool join()
    {
        if (!finishedWithin(MustFinishWithin))
            return false;
        m_thread.join();
        m_done.get();
        return true;
    }

private:
    std::thread m_thread;
    std::future<void> m_done;
};

//! A one-shot signal between threads.
class Gate
{
public:
    void open() { m_promise.set_value(); }
    bool waitOpen(std::chrono::milliseconds timeout = MustFinishWithin)
    {
        return m_future.wait_for(timeout) == std::future_status::ready;
    }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_future = m_promise.get_future().share();
};
} // namespace ParameterTest
