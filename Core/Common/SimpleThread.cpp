/*
 * Runs execute() on a std::thread and carries an escaping exception back to the owner. The worker
 * stores it through setException() under the mutex, and the owner joins and then calls rethrow().
 */
#include "Core/Common/SimpleThread.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ExceptionTransfer.h"

namespace RTE
{
SimpleThread::SimpleThread(const I_ActivityControl& control) : m_control(control) {}

SimpleThread::~SimpleThread()
{
    // Destroying a joinable std::thread ends the process; a finished run is joined.
    join();
}

void SimpleThread::start()
{
    // A finished but unjoined thread is still joinable, and assigning over it would end the
    // process.
    if (m_thread.joinable())
        return;
    // Cleared before the launch, so a stop() that follows start() is not overwritten.
    m_stopped.store(false);
    m_thread = std::thread(&SimpleThread::run, this);
}

bool SimpleThread::isCanceled() const
{
    return m_control.isCanceled();
}

void SimpleThread::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool SimpleThread::exceptionOccured() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<bool>(m_exception);
}

void SimpleThread::rethrow() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_exception)
        std::rethrow_exception(m_exception);
}

void SimpleThread::setException(std::exception_ptr exception)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_exception)
            m_exception = std::move(exception);
    }
    // Called after the lock is released, so an override may call rethrow() or exceptionOccured(),
    // which take the same non-recursive mutex.
    onExceptionOccured();
}

void SimpleThread::onExceptionOccured() {}

void SimpleThread::run()
{
    try
    {
        execute();
    }
    catch (...)
    {
        setException(currentExceptionForTransfer());
    }
}
} // namespace RTE
