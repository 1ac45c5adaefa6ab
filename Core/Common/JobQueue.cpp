#include "Core/Common/JobQueue.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ExceptionTransfer.h"
#include "Core/Common/ThreadHandle.h"

#include <QObject>

#include <algorithm>

namespace RTE
{
JobQueue::JobQueue(unsigned int capacity, unsigned int threadCount, ActivityControl& control, const QString& name)
    : m_control(control), m_queue(std::max(capacity, 1u)), m_name(name)
{
    // A producer blocked on a full queue must not wait for a worker to notice the
    // cancellation: whoever cancels the control releases it at once. The connection is
    // direct, so the release runs on the cancelling thread.
    m_canceledConnection =
        QObject::connect(&m_control, &I_ActivityControl::canceled, [this] { m_queue.RaiseCapacityToMaximum(); });
    threadCount = std::max(threadCount, 1u);
    m_workers.reserve(threadCount);
    try
    {
        for (unsigned int i = 0; i < threadCount; ++i)
            m_workers.emplace_back(&JobQueue::ThreadedFunction, this);
    }
    catch (...)
    {
        StopAndJoinWorkers();
        QObject::disconnect(m_canceledConnection);
        throw;
    }
}

JobQueue::~JobQueue()
{
    WaitUntilFinished();
    QObject::disconnect(m_canceledConnection);
}

void JobQueue::Enqueue(Job job)
{
    if (m_control.isCanceled())
        return;
    m_queue.Enqueue(job);
}

void JobQueue::WaitUntilFinished()
{
    StopAndJoinWorkers();
}

void JobQueue::StopAndJoinWorkers()
{
    // Unbounded from now on, so that the stop markers never block. They queue up behind
    // the waiting jobs, which therefore run first unless the control is cancelled.
    m_queue.RaiseCapacityToMaximum();
    for (std::size_t i = 0; i < m_workers.size(); ++i)
        m_queue.Enqueue(Job());
    for (std::thread& worker : m_workers)
    {
        if (worker.joinable())
            worker.join();
    }
}

void JobQueue::Cancel()
{
    m_control.cancel();
}

void JobQueue::Clear()
{
    m_queue.Clear();
}

bool JobQueue::ExceptionOccured() const
{
    std::lock_guard<std::mutex> lock(m_exceptionLock);
    return static_cast<bool>(m_exception);
}

void JobQueue::Rethrow()
{
    std::lock_guard<std::mutex> lock(m_exceptionLock);
    if (m_exception)
        std::rethrow_exception(m_exception);
}

void JobQueue::SetException(std::exception_ptr exception)
{
    {
        std::lock_guard<std::mutex> lock(m_exceptionLock);
        if (m_exception)
            return;
        m_exception = std::move(exception);
    }
    m_control.cancel();
}

void JobQueue::ThreadedFunction()
{
    if (!m_name.isEmpty())
        ThreadHandle::SetThreadName(m_name);
    while (!m_control.isCanceled())
    {
        Job job = m_queue.Dequeue();
        if (m_control.isCanceled() || !job)
            break;
        try
        {
            job();
        }
        catch (...)
        {
            SetException(currentExceptionForTransfer());
        }
    }
    if (m_control.isCanceled())
        m_queue.RaiseCapacityToMaximum();
}
} // namespace RTE
