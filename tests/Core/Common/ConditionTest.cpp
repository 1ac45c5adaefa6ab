/*
 * Checks the blocking behaviour of a resettable flag and of a bounded queue with real threads. The
 * pattern is the same throughout: start a blocking call with std::async, see that its future is
 * not ready after stillBlocked, do the thing that should release it, and see that it is ready
 * within bound. The flag or queue is declared before the futures, because the destructor of such a
 * future waits for its thread, which still uses the object.
 */
#include "Core/Common/BlockingQueue.h"
#include "Core/Common/Condition.h"

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

using TestSupport::bound;
using TestSupport::stillBlocked;

// Waiting does not consume the signal: Wait and the three timed waits all succeed on one Signal,
// and only Reset clears it. Zero and negative timeouts just report the current state.
TEST(Condition, FlagStaysUntilReset)
{
    RTE::Condition condition;
    EXPECT_FALSE(condition.IsSignaled());
    for (int milliseconds : {0, -5})
        EXPECT_FALSE(condition.TimedWait(milliseconds)) << milliseconds;

    condition.Signal();
    EXPECT_TRUE(condition.IsSignaled());
    condition.Wait();
    for (int milliseconds : {0, -5, 1000})
        EXPECT_TRUE(condition.TimedWait(milliseconds)) << milliseconds;
    EXPECT_TRUE(condition.IsSignaled());

    condition.Reset();
    EXPECT_FALSE(condition.IsSignaled());
    EXPECT_FALSE(condition.TimedWait(0));
}

// Only the lower limit is checked, since a loaded machine may wake the thread much later than 30
// ms.
TEST(Condition, TimedWaitWaitsForTheDeadline)
{
    RTE::Condition condition;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(condition.TimedWait(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(Condition, SignalReleasesEveryWaiter)
{
    // The flag stays set, so one Signal must release all current waiters, not one.
    for (bool broadcast : {false, true})
    {
        RTE::Condition condition;
        std::vector<std::future<void>> waiters;
        for (int i = 0; i < 3; ++i)
            waiters.push_back(std::async(std::launch::async, [&condition] { condition.Wait(); }));
        // Watching one waiter is enough here; the pause also gives the other two time to reach
        // Wait.
        EXPECT_EQ(waiters[0].wait_for(stillBlocked), std::future_status::timeout);
        broadcast ? condition.Broadcast() : condition.Signal();
        for (auto& waiter : waiters)
            EXPECT_EQ(waiter.wait_for(bound), std::future_status::ready) << "broadcast " << broadcast;
    }
}

TEST(Condition, TimedWaitReturnsWhenSignalledFromAnotherThread)
{
    RTE::Condition condition;
    // The 60-second timeout only has to outlast the test, so that a true result must come from the
    // signal and not from the deadline.
    auto waiter = std::async(std::launch::async, [&condition] { return condition.TimedWait(60000); });
    EXPECT_EQ(waiter.wait_for(stillBlocked), std::future_status::timeout);
    condition.Signal();
    ASSERT_EQ(waiter.wait_for(bound), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

TEST(BlockingQueue, FirstInFirstOut)
{
    RTE::BlockingQueue<int> queue;
    for (int i = 0; i < 5; ++i)
        queue.Enqueue(i);
    EXPECT_EQ(queue.Size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(queue.Dequeue(), i);
    EXPECT_EQ(queue.Size(), 0u);
}

// With capacity 2 the third Enqueue has to wait. Taking 1 makes room, and 3 lands behind 2, so a
// blocked producer does not break the order.
TEST(BlockingQueue, ProducerBlocksWhileFullUntilAnItemIsTaken)
{
    RTE::BlockingQueue<int> queue(2);
    queue.Enqueue(1);
    queue.Enqueue(2);
    auto producer = std::async(std::launch::async, [&queue] { queue.Enqueue(3); });
    EXPECT_EQ(producer.wait_for(stillBlocked), std::future_status::timeout);
    EXPECT_EQ(queue.Dequeue(), 1);
    ASSERT_EQ(producer.wait_for(bound), std::future_status::ready);
    EXPECT_EQ(queue.Dequeue(), 2);
    EXPECT_EQ(queue.Dequeue(), 3);
}

TEST(BlockingQueue, ConsumerBlocksWhileEmpty)
{
    RTE::BlockingQueue<int> queue;
    auto consumer = std::async(std::launch::async, [&queue] { return queue.Dequeue(); });
    EXPECT_EQ(consumer.wait_for(stillBlocked), std::future_status::timeout);
    queue.Enqueue(42);
    ASSERT_EQ(consumer.wait_for(bound), std::future_status::ready);
    EXPECT_EQ(consumer.get(), 42);
}

// Both ways out start from a full queue holding 1 and a producer waiting with 2. Clear drops 1 and
// leaves the capacity at 1, so only 2 is found afterwards. Raising the capacity drops nothing, so
// 1 and 2 are both found, in order.
TEST(BlockingQueue, ClearAndRaisedCapacityReleaseProducers)
{
    for (bool clear : {true, false})
    {
        RTE::BlockingQueue<int> queue(1);
        queue.Enqueue(1);
        auto producer = std::async(std::launch::async, [&queue] { queue.Enqueue(2); });
        EXPECT_EQ(producer.wait_for(stillBlocked), std::future_status::timeout);
        clear ? queue.Clear() : queue.RaiseCapacityToMaximum();
        ASSERT_EQ(producer.wait_for(bound), std::future_status::ready) << "clear " << clear;
        if (clear)
        {
            EXPECT_EQ(queue.Capacity(), 1u);
            EXPECT_EQ(queue.Size(), 1u);
            EXPECT_EQ(queue.Dequeue(), 2);
        }
        else
        {
            EXPECT_EQ(queue.Capacity(), RTE::BlockingQueue<int>::unbounded);
            EXPECT_EQ(queue.Dequeue(), 1);
            EXPECT_EQ(queue.Dequeue(), 2);
        }
    }
}

TEST(BlockingQueue, ManyProducersAndConsumersLoseNothing)
{
    constexpr int producers = 4;
    constexpr int consumers = 3;
    constexpr int perProducer = 2000;
    RTE::BlockingQueue<int> queue(8);
    std::vector<std::future<void>> producing;
    // An item encodes its origin as p * perProducer + i, so item 4001 is number 1 of producer 2.
    // Together the producers add each number from 0 to 7999 once.
    for (int p = 0; p < producers; ++p)
        producing.push_back(std::async(std::launch::async, [&queue, p] {
            for (int i = 0; i < perProducer; ++i)
                queue.Enqueue(p * perProducer + i);
        }));
    std::vector<std::future<std::vector<int>>> consuming;
    for (int c = 0; c < consumers; ++c)
        consuming.push_back(std::async(std::launch::async, [&queue] {
            std::vector<int> taken;
            // A negative item ends the loop and is not recorded, so a consumer takes exactly one
            // end marker.
            for (int item = queue.Dequeue(); item >= 0; item = queue.Dequeue())
                taken.push_back(item);
            return taken;
        }));
    // The end markers may go in only after the producers have finished. As the queue is first in
    // first out, they then lie behind all items, and no consumer stops while items are left.
    for (auto& p : producing)
        ASSERT_EQ(p.wait_for(bound), std::future_status::ready);
    for (int c = 0; c < consumers; ++c)
        queue.Enqueue(-1); // one end marker per consumer
    std::vector<int> all;
    for (auto& c : consuming)
    {
        ASSERT_EQ(c.wait_for(bound), std::future_status::ready);
        const std::vector<int> taken = c.get();
        // Each consumer sees the items of one producer in the order they were added.
        std::vector<int> last(producers, -1);
        for (int item : taken)
        {
            EXPECT_GT(item, last[item / perProducer]);
            last[item / perProducer] = item;
        }
        all.insert(all.end(), taken.begin(), taken.end());
    }
    // The consumers share the items in an unpredictable way, so the union is sorted; a lost or
    // doubled item would make it differ from 0 to 7999.
    std::sort(all.begin(), all.end());
    std::vector<int> expected(producers * perProducer);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(all, expected);
}
} // namespace

TEST(BlockingQueue, ClosingWakesProducerAndConsumerAndKeepsTheQueuedItems)
{
    RTE::BlockingQueue<int> queue(1);
    EXPECT_TRUE(queue.EnqueueUnlessClosed(1));
    auto producer = std::async(std::launch::async, [&queue] { return queue.EnqueueUnlessClosed(2); });
    EXPECT_EQ(producer.wait_for(stillBlocked), std::future_status::timeout);
    queue.Close();
    EXPECT_TRUE(queue.IsClosed());
    // The blocked producer gets its item back; items added after closing are refused too.
    ASSERT_EQ(producer.wait_for(bound), std::future_status::ready);
    EXPECT_FALSE(producer.get());
    EXPECT_FALSE(queue.EnqueueUnlessClosed(3));
    // What was queued before is still handed out, then the end is reported without waiting.
    EXPECT_EQ(queue.DequeueUnlessClosed(), std::optional<int>(1));
    EXPECT_EQ(queue.DequeueUnlessClosed(), std::nullopt);
    // An empty queue here also shows that the refused items 2 and 3 did not slip in.
    EXPECT_EQ(queue.Size(), 0u);

    RTE::BlockingQueue<int> empty;
    auto consumer = std::async(std::launch::async, [&empty] { return empty.DequeueUnlessClosed(); });
    EXPECT_EQ(consumer.wait_for(stillBlocked), std::future_status::timeout);
    empty.Close();
    ASSERT_EQ(consumer.wait_for(bound), std::future_status::ready);
    EXPECT_EQ(consumer.get(), std::nullopt);
}

TEST(BlockingQueue, ChangedCapacityGovernsProducers)
{
    RTE::BlockingQueue<int> queue;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(queue.EnqueueUnlessClosed(i));
    // A lowered bound keeps what is queued; producers wait until the queue is below it.
    queue.SetCapacity(2);
    EXPECT_EQ(queue.Capacity(), 2u);
    auto producer = std::async(std::launch::async, [&queue] { return queue.EnqueueUnlessClosed(3); });
    EXPECT_EQ(producer.wait_for(stillBlocked), std::future_status::timeout);
    // Taking 0 leaves two items, which still equals the bound of 2, so the producer has to go on
    // waiting.
    EXPECT_EQ(queue.DequeueUnlessClosed(), std::optional<int>(0));
    EXPECT_EQ(producer.wait_for(stillBlocked), std::future_status::timeout);
    // A raised bound releases it at once.
    queue.SetCapacity(5);
    ASSERT_EQ(producer.wait_for(bound), std::future_status::ready);
    EXPECT_TRUE(producer.get());
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(queue.DequeueUnlessClosed(), std::optional<int>(i));
}
