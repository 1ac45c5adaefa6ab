/*
 * Checks how a worker run by RTE::SimpleThread is started, stopped, canceled and joined, and how
 * its exceptions reach the owner. A small subclass runs a callable handed in by the test, so the
 * test body decides what happens on the worker. Where a test needs the worker at a known point, it
 * waits with a time limit on a condition that the worker signals.
 */
#include "Core/Common/SimpleThread.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/Condition.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ExceptionTransfer.h"

#include "ThreadTestSupport.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>
#include <typeinfo>

namespace
{
using TestSupport::boundMs;
using TestSupport::expectRethrows;

class WorkThread : public RTE::SimpleThread
{
public:
    using Work = std::function<void(WorkThread&)>;
    WorkThread(const RTE::I_ActivityControl& control, Work work) : SimpleThread(control), m_work(std::move(work)) {}
    // The join has to happen here, while m_work and notifications still exist: the overrides use
    // them, and the base class destructor runs after they are gone.
    ~WorkThread() override { join(); }

    // Counts calls of onExceptionOccured(), not kept exceptions, so it reaches 2 while only the
    // first exception is stored.
    std::atomic<int> notifications{0};

protected:
    void execute() override { m_work(*this); }
    void onExceptionOccured() override { ++notifications; }

private:
    Work m_work;
};

//! Polls stop and cancellation as real work does, bounded so that a fault fails the test.
enum class Ended
{
    stopped,
    canceled,
    timedOut
};

// Signals before the first check, so the owner can stop or cancel knowing that the work has begun.
// Stop is tested ahead of cancel, so the result is stopped if both are set.
Ended pollUntilStopped(WorkThread& self, RTE::Condition& running)
{
    running.Signal();
    for (QDeadlineTimer deadline(boundMs); !deadline.hasExpired();)
    {
        if (self.isStopped())
            return Ended::stopped;
        if (self.isCanceled())
            return Ended::canceled;
        std::this_thread::yield();
    }
    return Ended::timedOut;
}

TEST(SimpleThread, ExceptionsAreKeptForTheOwner)
{
    RTE::DummyActivityControl control;
    {
        // The OutOfRangeError comes back as a plain RTE::Exception: message and source file
        // survive the transfer, the derived type does not, hence the exact typeid comparison.
        WorkThread thread(control, [](WorkThread&) { RTE_THROW(RTE::OutOfRangeError, QStringLiteral("x")); });
        thread.start();
        thread.join();
        ASSERT_TRUE(thread.exceptionOccured());
        EXPECT_EQ(thread.notifications.load(), 1);
        expectRethrows<RTE::Exception>([&] { thread.rethrow(); },
                                       [](const RTE::Exception& e) {
                                           EXPECT_EQ(typeid(e), typeid(RTE::Exception));
                                           EXPECT_EQ(e.message(), QStringLiteral("x"));
                                           EXPECT_TRUE(e.sourceFile().endsWith(QStringLiteral("SimpleThreadTest.cpp")));
                                       });
    }
    {
        WorkThread thread(control, [](WorkThread&) { throw std::runtime_error("disk full"); });
        thread.start();
        thread.join();
        ASSERT_TRUE(thread.exceptionOccured());
        expectRethrows<std::exception>([&] { thread.rethrow(); },
                                       [](const std::exception& e) {
                                           EXPECT_EQ(typeid(e), typeid(RTE::TransferredException))
                                               << "the class is not kept";
                                           EXPECT_STREQ(e.what(), "disk full");
                                       });
    }
    {
        WorkThread thread(control, [](WorkThread&) { throw 7; });
        thread.start();
        thread.join();
        EXPECT_THROW(thread.rethrow(), int);
    }
    {
        WorkThread thread(control, [](WorkThread&) {});
        thread.start();
        thread.join();
        EXPECT_FALSE(thread.exceptionOccured());
        EXPECT_NO_THROW(thread.rethrow());
        EXPECT_EQ(thread.notifications.load(), 0);
    }
}

TEST(SimpleThread, FirstExceptionWinsAndEveryOneNotifies)
{
    RTE::DummyActivityControl control;
    WorkThread thread(control, [](WorkThread&) {});
    // No run is needed, because setException() can be called directly from the owner's thread.
    thread.setException(std::make_exception_ptr(RTE::Exception(QStringLiteral("first"))));
    thread.setException(std::make_exception_ptr(RTE::Exception(QStringLiteral("second"))));
    EXPECT_EQ(thread.notifications.load(), 2);
    expectRethrows<RTE::Exception>([&] { thread.rethrow(); },
                                   [](const RTE::Exception& e) { EXPECT_EQ(e.message(), QStringLiteral("first")); });
}

TEST(SimpleThread, WorkEndsOnStopOrCancel)
{
    for (bool cancel : {false, true})
    {
        RTE::ActivityControl control;
        RTE::Condition running;
        // The worker writes this plain variable and the test reads it after join(), which orders
        // the two accesses. Starting at timedOut makes a run that never polled fail the
        // comparison.
        Ended ended = Ended::timedOut;
        WorkThread thread(control, [&](WorkThread& self) { ended = pollUntilStopped(self, running); });
        thread.start();
        ASSERT_TRUE(running.TimedWait(boundMs));
        cancel ? control.cancel() : thread.stop();
        thread.join();
        EXPECT_EQ(ended, cancel ? Ended::canceled : Ended::stopped);
        EXPECT_EQ(thread.isCanceled(), cancel);
    }
}

TEST(SimpleThread, StartDoesNothingUntilThePreviousRunIsJoined)
{
    RTE::DummyActivityControl control;
    std::atomic<int> runs{0};
    std::atomic<bool> stoppedAtStart{true};
    RTE::Condition done;
    WorkThread thread(control, [&](WorkThread& self) {
        stoppedAtStart = self.isStopped();
        ++runs;
        done.Signal();
    });
    // A stop requested before the run leaves the flag set, which gives the next start() something
    // to clear.
    thread.stop();
    thread.start();
    ASSERT_TRUE(done.TimedWait(boundMs));
    EXPECT_FALSE(stoppedAtStart.load()) << "start clears the stop flag";
    thread.start(); // finished but not joined: nothing happens
    thread.join();
    EXPECT_EQ(runs.load(), 1);
    // Drops the first run's signal so that the next timed wait answers for the second run.
    done.Reset();
    thread.start();
    ASSERT_TRUE(done.TimedWait(boundMs));
    thread.join();
    EXPECT_EQ(runs.load(), 2);
}

TEST(SimpleThread, DestroyingAFinishedRunThatWasNotJoinedIsSafe)
{
    // A derived class that forgets to join: destroying a joinable std::thread would end
    // the process.
    class Forgetful : public RTE::SimpleThread
    {
    public:
        Forgetful(const RTE::I_ActivityControl& control, RTE::Condition& done) : SimpleThread(control), m_done(done) {}

    protected:
        void execute() override { m_done.Signal(); }

    private:
        RTE::Condition& m_done;
    };
    RTE::DummyActivityControl control;
    RTE::Condition done;
    {
        // The condition is declared outside this block because the thread holds a reference to it
        // and must be destroyed first. The block ends without a join() once execute() has
        // signaled.
        Forgetful thread(control, done);
        thread.start();
        ASSERT_TRUE(done.TimedWait(boundMs));
    }
    SUCCEED();
}
} // namespace
