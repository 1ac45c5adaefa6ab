#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <thread>

namespace RTE
{
//! Receives, as text, what escaped the body of an RTE::Thread. Called on that thread;
//! must not throw.
class WEXBASE_EXPORT I_ThreadExceptionHandler
{
public:
    virtual ~I_ThreadExceptionHandler();
    virtual void Handle(const QString& message) = 0;
};

//! Files every message in the process-wide ThreadExceptionReport.
class WEXBASE_EXPORT C_DefaultThreadExeptionHandler : public I_ThreadExceptionHandler
{
public:
    ~C_DefaultThreadExeptionHandler() override;
    void Handle(const QString& message) override;
};

WEXBASE_EXPORT std::shared_ptr<I_ThreadExceptionHandler> CreateDefaultThreadExeptionHandler();

//! A thread whose body is ThreadFunction(). What escapes the body reaches the handler as
//! text. A class that derives from it must call Join() in its own destructor: the base
//! destructor joins too, but by then the derived part, which the body uses, is gone.
class WEXBASE_EXPORT Thread
{
public:
    //! Throws InvalidArgumentError when the handler is empty.
    explicit Thread(std::shared_ptr<I_ThreadExceptionHandler> handler);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    //! Joins a previous run of this object, then starts a new thread running the body.
    //! Fails with std::system_error when no thread can be started.
    void Create();
    //! Joins the thread when it is joinable.
    void Join();

protected:
    virtual void ThreadFunction() = 0;

private:
    void ThreadFunctionInternal();

    std::thread m_thread;
    std::shared_ptr<I_ThreadExceptionHandler> m_handler;
};

//! The last exception text that each thread reported, for diagnostics. Shared by all
//! threads under one mutex. The main thread is filed under key 0, every other thread
//! under its thread id.
class WEXBASE_EXPORT ThreadExceptionReport
{
public:
    //! Files the text under the calling thread, replacing its earlier text.
    static void Add(const QString& message);
    //! "Main thread: <text>\n" followed by "Thread id=<id>: <text>\n" per other thread in
    //! ascending id order.
    static QString Dump();
    //! Removes the calling thread's entry.
    static void UnregisterThread();
    //! Removes all entries.
    static void Clean();
};
} // namespace RTE

//! 0 on the main thread (the thread that loaded the library), the thread id otherwise.
WEXBASE_EXPORT std::int64_t GetMyThreadId();
