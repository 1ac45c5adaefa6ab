#pragma once

#include "Core/Common/BlockingQueue.h"
#include "Core/Common/WexbaseExport.h"

#include <QMetaObject>
#include <QString>

#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace RTE
{
class ActivityControl;

//! A bounded queue of jobs worked off by its own worker threads.
//!
//! The first exception a job throws is kept for the owner (ExceptionOccured, Rethrow) and
//! cancels the shared control, which stops every worker at its next job and drops further
//! jobs. Kept are an RTE::Exception as a plain RTE::Exception (message, source file and
//! line), another std::exception as a TransferredException with its message, anything
//! else as thrown. Once the control is cancelled, by whomever, producers blocked on a
//! full queue are released.
class WEXBASE_EXPORT JobQueue
{
public:
    using Job = std::function<void()>;

    //! Starts threadCount workers at once (0 counts as 1); the queue holds at most
    //! capacity waiting jobs (0 counts as 1). The control is not owned and must outlive
    //! the queue. Fails with std::system_error when a worker cannot be started, after
    //! stopping the workers already started.
    JobQueue(unsigned int capacity, unsigned int threadCount, ActivityControl& control, const QString& name);
    //! Waits until the workers finished (WaitUntilFinished).
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    //! Adds the job, blocking while the queue is full; drops it when the control is
    //! cancelled. An empty function ends one worker.
    void Enqueue(Job job);
    //! Runs every job enqueued before the call (unless cancelled) and joins the workers.
    //! Must not be called from a job of this queue.
    void WaitUntilFinished();
    //! Cancels the shared control.
    void Cancel();
    //! Drops every waiting job and releases blocked producers.
    void Clear();
    bool ExceptionOccured() const;
    //! Rethrows the first exception a job threw; does nothing when there is none. The
    //! exception stays kept.
    void Rethrow();

private:
    void ThreadedFunction();
    void SetException(std::exception_ptr exception);
    void StopAndJoinWorkers();

    ActivityControl& m_control;
    BlockingQueue<Job> m_queue;
    std::vector<std::thread> m_workers;
    std::exception_ptr m_exception;
    mutable std::mutex m_exceptionLock;
    QString m_name;
    QMetaObject::Connection m_canceledConnection;
};
} // namespace RTE
