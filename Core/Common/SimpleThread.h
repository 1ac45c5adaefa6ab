#pragma once

#include "Core/Common/WexbaseExport.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace RTE
{
class I_ActivityControl;

//! A thread object whose work, execute(), polls isStopped() and isCanceled(). What
//! escapes the work is kept (the first exception wins) for the owner to rethrow: an
//! RTE::Exception as a plain RTE::Exception, another std::exception as a
//! TransferredException with its message, anything else as thrown.
class WEXBASE_EXPORT SimpleThread
{
public:
    //! The control is not owned and must outlive this object.
    explicit SimpleThread(const I_ActivityControl& control);
    //! Joins a thread that is still joinable. A derived class whose work may still run
    //! must join in its own destructor, before its part of the object is gone.
    virtual ~SimpleThread();
    SimpleThread(const SimpleThread&) = delete;
    SimpleThread& operator=(const SimpleThread&) = delete;

    //! Starts the work on a new thread, unless a previous run has not been joined yet.
    //! Fails with std::system_error when no thread can be started.
    void start();
    void stop() { m_stopped.store(true); }
    bool isStopped() const { return m_stopped.load(); }
    bool isCanceled() const;
    void join();

    bool exceptionOccured() const;
    //! Rethrows the kept exception; does nothing when none is kept.
    void rethrow() const;
    //! Keeps the exception unless one is kept already, then calls onExceptionOccured().
    void setException(std::exception_ptr exception);

protected:
    virtual void execute() = 0;
    virtual void onExceptionOccured();
    //! Runs execute() and keeps what escapes it.
    void run();

private:
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::exception_ptr m_exception;
    const I_ActivityControl& m_control;
    std::atomic<bool> m_stopped{false};
};
} // namespace RTE
