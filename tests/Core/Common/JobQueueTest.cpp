/*
 * Checks how a job queue with room for a limited number of waiting jobs and a fixed number of
 * workers runs, drops and reports jobs. Jobs made by RunLog write their id to a shared log and can
 * signal one condition at their start and block on another, so the test thread knows which job
 * holds a worker before it takes its next step. A producer that is expected to block runs in
 * std::async, where a short wait that times out shows the blocking and a longer one shows the
 * release. Logs, counters and conditions are declared before the queue that uses them, so they
 * still exist while its destructor finishes the work.
 */
#include "Core/Common/JobQueue.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/Condition.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ExceptionTransfer.h"

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
using Job = RTE::JobQueue::Job;
using TestSupport::bound;
using TestSupport::boundMs;
using TestSupport::expectRethrows;
using TestSupport::stillBlocked;

// Jobs held by a test are released by it; the longer bound only ends them when the test
// failed, after its own bounded waits have expired and reported it.
constexpr int holdMs = 3 * boundMs;

//! The ids of the jobs that ran, in the order they started.
class RunLog
{
public:
    // The job keeps pointers to this log and to both conditions, so they must outlive the queue
    // that runs it. The id is stored before started is signalled: a test that has seen the signal
    // also finds the id in ids(). The wait for release lies outside the lock, or ids() and the
    // other jobs would hang while one job is held.
    Job job(int id, RTE::Condition* started = nullptr, RTE::Condition* release = nullptr)
    {
        return [this, id, started, release] {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_ids.push_back(id);
            }
            if (started)
                started->Signal();
            if (release)
                release->TimedWait(holdMs);
        };
    }
    // Returns a copy made under the lock, because workers may still append while the test
    // compares.
    std::vector<int> ids() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ids;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_ids;
};

//! Signalled when the control is cancelled, from whichever thread cancels it.
class CancelWatch
{
public:
    explicit CancelWatch(RTE::ActivityControl& control)
    {
        // A direct connection runs the lambda in the thread that cancels. With an automatic one, a
        // cancel from a worker would be queued for the receiver's thread, which runs no event loop
        // here, and waitForCancel() would time out.
        QObject::connect(
            &control, &RTE::I_ActivityControl::canceled, &m_receiver, [this] { m_cancelled.Signal(); },
            Qt::DirectConnection);
    }
    bool waitForCancel() { return m_cancelled.TimedWait(boundMs); }

private:
    // Context of the connection: once it is destroyed, Qt no longer calls the lambda, which holds
    // this.
    QObject m_receiver;
    RTE::Condition m_cancelled;
};

// Passes 0 for both sizes and expects the behaviour of 1 and 1: job 1 holds the worker, job 2
// takes the one waiting place, and job 3 blocks its producer until job 1 is released.
TEST(JobQueue, ZeroCapacityAndThreadCountMeanOne)
{
    RTE::ActivityControl control;
    RunLog log;
    RTE::Condition started;
    RTE::Condition release;
    RTE::JobQueue queue(0, 0, control, QString());
    queue.Enqueue(log.job(1, &started, &release));
    // Job 1 must have left the waiting place before job 2 comes, or the next Enqueue would block
    // the test thread itself.
    ASSERT_TRUE(started.TimedWait(boundMs));
    queue.Enqueue(log.job(2)); // waits: the one worker is busy
    auto third = std::async(std::launch::async, [&] { queue.Enqueue(log.job(3)); });
    EXPECT_EQ(third.wait_for(stillBlocked), std::future_status::timeout) << "capacity is one job";
    EXPECT_EQ(log.ids(), std::vector<int>{1}) << "one worker only";
    release.Signal();
    ASSERT_EQ(third.wait_for(bound), std::future_status::ready);
    queue.WaitUntilFinished();
    EXPECT_EQ(log.ids(), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(queue.ExceptionOccured());
    EXPECT_FALSE(control.isCanceled());
}

// Two threads enqueue 300 jobs each into a queue with room for 2, so the producers have to wait
// for space again and again. A sum of 600 shows that no job got lost on the way.
TEST(JobQueue, WaitUntilFinishedRunsEveryWaitingJob)
{
    RTE::ActivityControl control;
    std::atomic<int> ran{0};
    RTE::JobQueue queue(2, 3, control, QStringLiteral("Worker"));
    auto producer = std::async(std::launch::async, [&] {
        for (int i = 0; i < 300; ++i)
            queue.Enqueue([&ran] { ++ran; });
    });
    for (int i = 0; i < 300; ++i)
        queue.Enqueue([&ran] { ++ran; });
    // The producer must be done before WaitUntilFinished() ends the workers, since a job enqueued
    // after that is never run.
    ASSERT_EQ(producer.wait_for(bound), std::future_status::ready);
    queue.WaitUntilFinished();
    EXPECT_EQ(ran.load(), 600);
    queue.WaitUntilFinished(); // a second call joins nothing and returns
    EXPECT_FALSE(queue.ExceptionOccured());
    EXPECT_NO_THROW(queue.Rethrow()); // nothing kept: nothing thrown
}

// When the block ends, up to 4 of the 50 jobs may still be waiting. The destructor has to run them
// too, or the count stays below 50.
TEST(JobQueue, DestructorFinishesTheWork)
{
    RTE::ActivityControl control;
    std::atomic<int> ran{0};
    {
        RTE::JobQueue queue(4, 2, control, QStringLiteral("Worker"));
        for (int i = 0; i < 50; ++i)
            queue.Enqueue([&ran] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(JobQueue, FailureReachesTheOwnerAsAPlainRteException)
{
    RTE::ActivityControl control;
    CancelWatch watch(control);
    unsigned int line = 0;
    bool ranLater = false;
    RTE::JobQueue queue(10, 1, control, QString());
    queue.Enqueue([&line] {
        // __LINE__ is the line of this assignment, so one more is the line of the throw. The two
        // statements must stay on neighbouring lines.
        line = __LINE__ + 1;
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("x"));
    });
    // Waiting here puts the failure before the next Enqueue. Otherwise the later job could get in
    // first, and the check of ranLater would depend on timing.
    ASSERT_TRUE(watch.waitForCancel()) << "a failure cancels the control";
    EXPECT_TRUE(queue.ExceptionOccured());
    queue.Enqueue([&ranLater] { ranLater = true; });
    queue.WaitUntilFinished();
    EXPECT_FALSE(ranLater) << "jobs after a failure are dropped";
    for (int attempt = 0; attempt < 2; ++attempt) // the exception stays kept
    {
        expectRethrows<RTE::Exception>([&] { queue.Rethrow(); },
                                       [line](const RTE::Exception& e) {
                                           EXPECT_EQ(typeid(e), typeid(RTE::Exception)) << "the subclass is not kept";
                                           EXPECT_EQ(e.message(), QStringLiteral("x"));
                                           EXPECT_EQ(e.sourceLine(), line);
                                           EXPECT_TRUE(e.sourceFile().endsWith(QStringLiteral("JobQueueTest.cpp")))
                                               << e.sourceFile().toStdString();
                                       });
    }
}

TEST(JobQueue, StandardExceptionKeepsItsMessage)
{
    // The text expected for bad_alloc is the one this platform's standard library returns; the C++
    // standard leaves it to the implementation.
    struct Case
    {
        const char* label;
        Job job;
        const char* message;
    } cases[] = {
        {"runtime_error", [] { throw std::runtime_error("boom"); }, "boom"},
        {"out_of_range", [] { throw std::out_of_range("index 7 beyond 3"); }, "index 7 beyond 3"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
    };
    for (Case& c : cases)
    {
        // Each case needs its own control and queue: a failure cancels the control, and the job of
        // the next case would be dropped.
        RTE::ActivityControl control;
        RTE::JobQueue queue(1, 1, control, QString());
        queue.Enqueue(c.job);
        queue.WaitUntilFinished();
        ASSERT_TRUE(queue.ExceptionOccured()) << c.label;
        expectRethrows<std::exception>([&] { queue.Rethrow(); },
                                       [&c](const std::exception& e) {
                                           // Neither the class (nor an RTE::Exception in its place) but the message.
                                           EXPECT_EQ(typeid(e), typeid(RTE::TransferredException)) << c.label;
                                           EXPECT_STREQ(e.what(), c.message) << c.label;
                                       },
                                       c.label);
    }
}

TEST(JobQueue, OtherThrownValuesArriveAsThrown)
{
    RTE::ActivityControl control;
    RTE::JobQueue queue(1, 1, control, QString());
    queue.Enqueue([] { throw 7; });
    queue.WaitUntilFinished();
    ASSERT_TRUE(queue.ExceptionOccured());
    expectRethrows<int>([&] { queue.Rethrow(); }, [](int value) { EXPECT_EQ(value, 7); });
}

// Both jobs must be running before either throws. If the first failed earlier, the cancellation
// would drop the second job and there would be no second failure to ignore.
TEST(JobQueue, FirstFailureWins)
{
    RTE::ActivityControl control;
    CancelWatch watch(control);
    std::atomic<int> arrived{0};
    RTE::Condition bothRunning;
    // Meeting point of the two jobs: the one that raises arrived to 2 signals, and both wait on
    // the same condition, so one Signal() has to let both through.
    auto meet = [&] {
        if (++arrived == 2)
            bothRunning.Signal();
        bothRunning.TimedWait(boundMs);
    };
    RTE::JobQueue queue(2, 2, control, QString());
    queue.Enqueue([&] {
        meet();
        throw RTE::Exception(QStringLiteral("first"));
    });
    queue.Enqueue([&] {
        meet();
        watch.waitForCancel(); // fails only after the first failure was stored
        throw RTE::Exception(QStringLiteral("second"));
    });
    queue.WaitUntilFinished();
    ASSERT_TRUE(queue.ExceptionOccured());
    expectRethrows<RTE::Exception>([&] { queue.Rethrow(); },
                                   [](const RTE::Exception& e) { EXPECT_EQ(e.message(), QStringLiteral("first")); });
}

//! One worker, busy with job 1 until the test releases it; jobs 2 and 3 wait.
class BusyJobQueue : public ::testing::Test
{
protected:
    // The wait makes sure that job 1 has left the queue, so exactly jobs 2 and 3 are waiting when
    // a test begins. With room for 10, none of these calls blocks.
    void SetUp() override
    {
        queue.Enqueue(log.job(1, &started, &release));
        ASSERT_TRUE(started.TimedWait(boundMs));
        queue.Enqueue(log.job(2));
        queue.Enqueue(log.job(3));
    }
    // Also runs after a failed assertion, so the queue's destructor need not wait until job 1
    // gives up after holdMs.
    void TearDown() override { release.Signal(); }

    RTE::ActivityControl control;
    RunLog log;
    RTE::Condition started;
    RTE::Condition release;
    // Declared last and therefore destroyed first, while the log and the conditions its jobs point
    // to still exist.
    RTE::JobQueue queue{10, 1, control, QString()};
};

// Job 1 already runs and is allowed to end; jobs 2 and 3 are dropped. Cancelling is not a failure,
// so no exception is reported.
TEST_F(BusyJobQueue, CancelDropsWaitingJobs)
{
    queue.Cancel();
    EXPECT_TRUE(control.isCanceled());
    queue.Enqueue(log.job(4)); // dropped at once
    release.Signal();
    queue.WaitUntilFinished();
    EXPECT_EQ(log.ids(), std::vector<int>{1});
    EXPECT_FALSE(queue.ExceptionOccured());
}

TEST_F(BusyJobQueue, ClearDropsWaitingJobsOnly)
{
    queue.Clear();
    queue.Enqueue(log.job(4)); // the queue goes on working
    release.Signal();
    queue.WaitUntilFinished();
    EXPECT_EQ(log.ids(), (std::vector<int>{1, 4}));
    EXPECT_FALSE(control.isCanceled());
}

TEST(JobQueue, CancellationReleasesABlockedProducer)
{
    enum class Way
    {
        queueCancel,
        controlCancel,
        jobFailure
    };
    for (Way way : {Way::queueCancel, Way::controlCancel, Way::jobFailure})
    {
        const int label = static_cast<int>(way);
        RTE::ActivityControl control;
        RunLog log;
        RTE::Condition firstStarted;
        RTE::Condition secondStarted;
        RTE::Condition trigger;
        RTE::Condition release;
        RTE::JobQueue queue(1, 2, control, QString());
        // Both workers busy: one holds until the end, the other until the trigger when
        // it is the failing job.
        queue.Enqueue(log.job(1, &firstStarted, &release));
        // The queue has one waiting place, so job 1 must be on a worker before the next job is
        // enqueued.
        ASSERT_TRUE(firstStarted.TimedWait(boundMs)) << label;
        if (way == Way::jobFailure)
        {
            queue.Enqueue([&] {
                secondStarted.Signal();
                trigger.TimedWait(boundMs);
                throw RTE::Exception(QStringLiteral("failed"));
            });
        }
        else
        {
            queue.Enqueue(log.job(2, &secondStarted, &release));
        }
        ASSERT_TRUE(secondStarted.TimedWait(boundMs)) << label;
        queue.Enqueue(log.job(3)); // fills the queue
        auto producer = std::async(std::launch::async, [&] { queue.Enqueue(log.job(4)); });
        EXPECT_EQ(producer.wait_for(stillBlocked), std::future_status::timeout) << label;

        switch (way)
        {
        case Way::queueCancel:
            queue.Cancel();
            break;
        case Way::controlCancel:
            control.cancel();
            break;
        case Way::jobFailure:
            trigger.Signal();
            break;
        }
        // Released while the first job still holds its worker.
        EXPECT_EQ(producer.wait_for(bound), std::future_status::ready) << label;
        EXPECT_FALSE(release.IsSignaled());
        release.Signal();
        queue.WaitUntilFinished();
        const std::vector<int> ids = log.ids();
        // Only 3 and 4 are counted because the rest of the log differs: it holds 1 and 2 after the
        // two cancels, but just 1 when the second job fails, as that job does not log.
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 3), 0) << label;
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 4), 0) << label;
        EXPECT_EQ(queue.ExceptionOccured(), way == Way::jobFailure) << label;
    }
}

TEST(JobQueue, EmptyJobEndsOneWorker)
{
    RTE::ActivityControl control;
    RunLog log;
    RTE::Condition started;
    RTE::Condition release;
    RTE::Condition secondDone;
    RTE::JobQueue queue(10, 2, control, QString());
    queue.Enqueue(Job()); // the first worker to ask takes it and ends
    queue.Enqueue(log.job(1, &started, &release));
    ASSERT_TRUE(started.TimedWait(boundMs));
    // Here secondDone is passed as the start condition, so it is signalled when job 2 begins. With
    // two workers left that would happen at once, within the 50 ms below.
    queue.Enqueue(log.job(2, &secondDone));
    EXPECT_FALSE(secondDone.TimedWait(50)) << "one worker must be left, and it is busy";
    release.Signal();
    EXPECT_TRUE(secondDone.TimedWait(boundMs)) << "the remaining worker goes on";
    queue.WaitUntilFinished();
    EXPECT_EQ(log.ids(), (std::vector<int>{1, 2}));
}

TEST(JobQueue, JobAfterTheWorkersEndedIsDestroyedUnrun)
{
    RTE::ActivityControl control;
    auto token = std::make_shared<int>(0);
    bool ran = false;
    {
        RTE::JobQueue queue(1, 2, control, QString());
        queue.WaitUntilFinished();
        queue.Enqueue([token, &ran] { ran = true; });
        // One reference is held by the test and one by the job kept in the queue. No worker is
        // left to take the job, so only the queue's destruction brings the count back to 1.
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(token.use_count(), 1);
}
} // namespace
