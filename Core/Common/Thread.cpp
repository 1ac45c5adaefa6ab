/*
 * Runs a virtual body on a std::thread and turns whatever escapes it into text for a handler. The
 * default handler files that text in a process-wide map, keyed by thread and guarded by one mutex,
 * from which Dump builds a report.
 */
#include "Core/Common/Thread.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThreadHandle.h"

#include <map>
#include <mutex>
#include <string>

namespace RTE
{
namespace
{
struct ExceptionOfThread
{
    std::mutex mutex;
    std::map<std::int64_t, QString> map;
};

ExceptionOfThread& report()
{
    // Built on first use, and the language makes that initialization thread-safe, so threads may
    // report at any time after start.
    static ExceptionOfThread instance;
    return instance;
}

//! The message as 8-bit text: Latin-1 (other characters replaced), cut at the first zero.
QString asEightBitText(const QString& message)
{
    const QByteArray latin1 = message.toLatin1();
    return QString::fromLatin1(latin1.constData());
}

QString messageOfCurrentException()
{
    try
    {
        // Rethrows the exception being handled so that the clauses below can sort it by type. Call
        // this only from inside a catch block; with no active exception, throw ends the process.
        throw;
    }
    catch (const RTE::Exception& e)
    {
        return e.message();
    }
    catch (const std::exception& e)
    {
        return QString::fromLatin1(e.what());
    }
    catch (const std::string& text)
    {
        return QString::fromLatin1(text.c_str());
    }
    catch (...)
    {
        return QStringLiteral("Unknown exception");
    }
}
} // namespace

I_ThreadExceptionHandler::~I_ThreadExceptionHandler() = default;

C_DefaultThreadExeptionHandler::~C_DefaultThreadExeptionHandler() = default;

void C_DefaultThreadExeptionHandler::Handle(const QString& message)
{
    ThreadExceptionReport::Add(message);
}

std::shared_ptr<I_ThreadExceptionHandler> CreateDefaultThreadExeptionHandler()
{
    return std::make_shared<C_DefaultThreadExeptionHandler>();
}

Thread::Thread(std::shared_ptr<I_ThreadExceptionHandler> handler) : m_handler(RTE_NOT_NULL(std::move(handler))) {}

Thread::~Thread()
{
    Join();
}

void Thread::Create()
{
    // Assigning to a std::thread that is still joinable would call std::terminate, so the earlier
    // run must be joined first.
    Join();
    m_thread = std::thread(&Thread::ThreadFunctionInternal, this);
}

void Thread::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void Thread::ThreadFunctionInternal()
{
    QString message;
    try
    {
        try
        {
            ThreadFunction();
        }
        catch (...)
        {
            message = asEightBitText(messageOfCurrentException());
        }
    }
    catch (...)
    {
        // Turning the exception into text failed (out of memory): report what is certain.
        message = QStringLiteral("Unknown exception");
    }
    // This stands outside both try blocks: an exception thrown by the handler would leave the
    // thread function and terminate the process.
    if (!message.isEmpty())
        m_handler->Handle(message);
}

void ThreadExceptionReport::Add(const QString& message)
{
    const std::int64_t key = GetMyThreadId();
    std::lock_guard<std::mutex> lock(report().mutex);
    report().map[key] = message;
}

QString ThreadExceptionReport::Dump()
{
    std::lock_guard<std::mutex> lock(report().mutex);
    auto& map = report().map;
    // Indexing with 0 adds an empty entry when the main thread has filed nothing, so its line
    // appears in each dump. The loop below then skips that key.
    QString text = QStringLiteral("Main thread: ") + map[0] + QLatin1Char('\n');
    for (const auto& [key, message] : map)
    {
        if (key != 0)
            text += QStringLiteral("Thread id=%1: %2\n").arg(QString::number(key), message);
    }
    return text;
}

void ThreadExceptionReport::UnregisterThread()
{
    const std::int64_t key = GetMyThreadId();
    std::lock_guard<std::mutex> lock(report().mutex);
    report().map.erase(key);
}

void ThreadExceptionReport::Clean()
{
    std::lock_guard<std::mutex> lock(report().mutex);
    report().map.clear();
}
} // namespace RTE

std::int64_t GetMyThreadId()
{
    return RTE::ThreadHandle::IsMainThread() ? 0 : RTE::ThreadHandle::GetThreadId();
}
