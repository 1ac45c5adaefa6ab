/*
 * Checks how RTE::Thread runs a body, turns an exception that escapes it into text and passes that
 * text to a handler. FunctionThread supplies the body as a function object and RecordingHandler
 * keeps the texts for comparison. The last tests follow the texts into ThreadExceptionReport,
 * which is shared by all threads and therefore cleaned around each test. Results are read only
 * after the thread was joined, by Join or by the destructor.
 */
#include "Core/Common/Thread.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThreadHandle.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
//! Collects the messages it receives.
class RecordingHandler : public RTE::I_ThreadExceptionHandler
{
public:
    void Handle(const QString& message) override
    {
        // Handle can run on the worker while the test thread calls messages, so both take the
        // lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages << message;
    }
    QStringList messages() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }

private:
    // Mutable because the const method messages has to lock it.
    mutable std::mutex m_mutex;
    QStringList m_messages;
};

class FunctionThread : public RTE::Thread
{
public:
    FunctionThread(std::shared_ptr<RTE::I_ThreadExceptionHandler> handler, std::function<void()> body)
        : Thread(std::move(handler)), m_body(std::move(body))
    {
    }
    // The join must happen here: once this destructor ends, m_body is destroyed, and a thread
    // still running would use it.
    ~FunctionThread() override { Join(); }

protected:
    void ThreadFunction() override { m_body(); }

private:
    std::function<void()> m_body;
};

TEST(Thread, EscapingExceptionsReachTheHandlerAsText)
{
    struct Case
    {
        const char* label;
        std::function<void()> body;
        QStringList expected;
    } cases[] = {
        {"returns", [] {}, {}},
        {"std::string", [] { throw std::string("abc"); }, {"abc"}},
        {"int", [] { throw 42; }, {"Unknown exception"}},
        {"rte", [] { RTE_THROW(RTE::OutOfRangeError, QStringLiteral("x")); }, {"x"}},
        {"rte-empty", [] { throw RTE::Exception(QString()); }, {}},
        {"std", [] { throw std::runtime_error("rt"); }, {"rt"}},
        {"latin1", [] { throw RTE::Exception(QStringLiteral("a\u20acb\u00e9")); }, {"a?b\u00e9"}},
        {"cut-at-zero", [] { throw std::string("ab\0cd", 5); }, {"ab"}},
        {"rte-cut-at-zero", [] { throw RTE::Exception(QString::fromLatin1("\0tail", 5)); }, {}},
    };
    for (const Case& c : cases)
    {
        auto handler = std::make_shared<RecordingHandler>();
        {
            FunctionThread thread(handler, c.body);
            thread.Create();
            thread.Join();
        }
        EXPECT_EQ(handler->messages(), c.expected) << c.label;
    }
}

TEST(Thread, CreateAgainJoinsThePreviousRun)
{
    auto handler = std::make_shared<RecordingHandler>();
    std::atomic<int> runs{0};
    std::vector<std::int64_t> ids(2);
    FunctionThread thread(handler, [&] {
        // The index is read before the increment below: run one fills slot 0 and run two slot 1. A
        // third run would need a larger vector.
        ids[runs.load()] = RTE::ThreadHandle::GetThreadId();
        throw std::string("run ") + std::to_string(++runs);
    });
    thread.Create();
    // The second call has to wait for the first run, which keeps the messages in order and the two
    // runs from sharing runs at once.
    thread.Create();
    thread.Join();
    thread.Join(); // joining twice does nothing
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(handler->messages(), (QStringList{"run 1", "run 2"}));
}

TEST(Thread, EmptyHandlerIsRejected)
{
    EXPECT_THROW(FunctionThread(nullptr, [] {}), RTE::InvalidArgumentError);
}

// Has the same name as the class under test, so the tests must write RTE::ThreadExceptionReport to
// reach the real one.
class ThreadExceptionReport : public ::testing::Test
{
protected:
    void SetUp() override { RTE::ThreadExceptionReport::Clean(); }
    void TearDown() override { RTE::ThreadExceptionReport::Clean(); }
};

TEST_F(ThreadExceptionReport, DumpListsTheMainThreadFirst)
{
    EXPECT_EQ(RTE::ThreadExceptionReport::Dump(), QStringLiteral("Main thread: \n"));

    RTE::ThreadExceptionReport::Add(QStringLiteral("earlier"));
    // A later text replaces the earlier one of the same thread, so only "a" appears in the dump.
    RTE::ThreadExceptionReport::Add(QStringLiteral("a"));
    std::int64_t workerId = 0;
    std::thread worker([&workerId] {
        workerId = GetMyThreadId();
        // The "%1" must come out unchanged; it would be lost if the dump filled it as a
        // placeholder.
        RTE::ThreadExceptionReport::Add(QStringLiteral("b %1"));
    });
    worker.join();
    ASSERT_GT(workerId, 0);
    EXPECT_EQ(GetMyThreadId(), 0);
    EXPECT_EQ(RTE::ThreadExceptionReport::Dump(),
              QStringLiteral("Main thread: a\nThread id=") + QString::number(workerId) + QStringLiteral(": b %1\n"));

    // Removes only the calling thread's text. The main thread's line stays, empty, and the entry
    // of the finished worker remains.
    RTE::ThreadExceptionReport::UnregisterThread();
    EXPECT_EQ(RTE::ThreadExceptionReport::Dump(),
              QStringLiteral("Main thread: \nThread id=") + QString::number(workerId) + QStringLiteral(": b %1\n"));
}

TEST_F(ThreadExceptionReport, DefaultHandlerFilesUnderTheThread)
{
    std::int64_t bodyId = 0;
    {
        FunctionThread thread(RTE::CreateDefaultThreadExeptionHandler(), [&bodyId] {
            bodyId = RTE::ThreadHandle::GetThreadId();
            RTE_THROW(RTE::LogicError, QStringLiteral("copy failed"));
        });
        // No explicit Join: the destructor at the end of the block waits, so bodyId and the report
        // are complete afterwards.
        thread.Create();
    }
    EXPECT_EQ(RTE::ThreadExceptionReport::Dump(), QStringLiteral("Main thread: \nThread id=") +
                                                      QString::number(bodyId) + QStringLiteral(": copy failed\n"));
    RTE::ThreadExceptionReport::Clean();
    EXPECT_EQ(RTE::ThreadExceptionReport::Dump(), QStringLiteral("Main thread: \n"));
}
} // namespace
