/*
 * Checks how an image's frames are spread over several frame writers, one worker thread per
 * writer. Some tests call the callback methods, or a worker's run(), directly on the test thread,
 * where the order of calls can be read exactly. The threaded tests go through write() and then
 * look into collectors that both the test and the workers hold. Those collectors have no lock, so
 * a test may read or change them only before a write or after write() has returned. The frame
 * bytes carry the image and frame number, so a misrouted or reordered frame shows as different
 * content.
 */
#include "Core/Sets/ParallelFrameWriter.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"
#include "Core/DataObjects/RecordedImage.h"

#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace DataObjects;
using SetApi::ParallelFrameWriter;
using SetApi::ParallelFrameWriterWorker;
using FrameWriters = std::vector<std::shared_ptr<RecordedFrameWriter>>;

namespace
{
// 4 x 2 pixels at one byte each make 8 bytes per frame. The frame needs at least two bytes,
// because the first two carry the image and frame numbers.
constexpr int frameWidth = 4;
constexpr int frameHeight = 2;

// The vector owns the bytes and frees them with the block, so release() has nothing to do.
class Bytes : public RTE::MemoryBlock
{
public:
    explicit Bytes(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}
    // The interface returns a writable pointer from a const method, hence the cast. Collect reads
    // through it as const and changes nothing.
    void* get() const override { return const_cast<unsigned char*>(m_bytes.data()); }
    std::uint64_t size() const override { return m_bytes.size(); }
    void release() override {}

private:
    std::vector<unsigned char> m_bytes;
};

//! The bytes of frame `frame` of image `image`: both numbers, then a running fill.
std::vector<unsigned char> frameBytes(unsigned int image, unsigned int frame)
{
    std::vector<unsigned char> bytes(frameWidth * frameHeight);
    // For image 3, frame 2 the bytes are 3, 2, then 29 (3 * 7 + 2 * 3 + 2) running up to 34.
    // Larger sums would wrap at 256 through the cast.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i == 0 ? image : i == 1 ? frame : image * 7 + frame * 3 + i);
    return bytes;
}

// The image owns its frames and their bytes, so it must outlive the write that uses it. A frame
// count of 0 gives an image without frames, which the shutdown test relies on.
std::unique_ptr<RecordedImage> makeImage(unsigned int image, unsigned int frameCount)
{
    std::vector<std::unique_ptr<RecordedFrame>> frames;
    for (unsigned int f = 0; f < frameCount; ++f)
        frames.push_back(std::make_unique<RecordedFrame>(
            QSize(frameWidth, frameHeight), std::make_unique<Bytes>(frameBytes(image, f)),
            std::make_unique<FrameDecoder::Raw8>(), FrameTransformerChain()));
    return std::make_unique<RecordedImage>(std::move(frames));
}

//! Keeps what it is given, with the thread that gave it. Deliberately unlocked: only the
//! writer's own worker touches it until write() returns.
class Collect : public RecordedFrameWriter
{
public:
    void write(const RTE::MemoryBlock& data) override
    {
        // The hook runs before anything is recorded. If it throws, the frame leaves no trace in
        // frames or threads, which is how the tests tell a failed frame from a written one.
        if (before)
            before();
        const auto* start = static_cast<const unsigned char*>(data.get());
        // The bytes are copied because they belong to the image, and the tests often pass a
        // temporary image that is gone right after write().
        frames.emplace_back(start, start + data.size());
        threads.push_back(std::this_thread::get_id());
    }
    // Runs on the worker's thread. Set it while no write is in progress, since nothing guards it.
    std::function<void()> before;
    std::vector<std::vector<unsigned char>> frames;
    // Entry i is the thread that delivered frames[i]; both lists grow together.
    std::vector<std::thread::id> threads;
};

// The collectors are separate objects, so writers on different threads share no list.
std::vector<std::shared_ptr<Collect>> makeCollectors(unsigned int count)
{
    std::vector<std::shared_ptr<Collect>> collectors;
    for (unsigned int i = 0; i < count; ++i)
        collectors.push_back(std::make_shared<Collect>());
    return collectors;
}

// Converts the pointers one by one to the base type. Ownership is shared with the writer under
// test, so the test can still read the collectors afterwards, and their lifetime shows whether the
// writer let go.
FrameWriters asWriters(const std::vector<std::shared_ptr<Collect>>& collectors)
{
    return FrameWriters(collectors.begin(), collectors.end());
}

// Passes only if the call throws E, or a type derived from it, with exactly this message. An
// exception of another kind is not caught here and fails the test through GoogleTest.
template <typename E>
void expectMessage(const std::function<void()>& call, const QString& message)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception, expected " << message.toStdString();
    }
    catch (const E& e)
    {
        EXPECT_EQ(e.message().toStdString(), message.toStdString());
    }
}

// Reads processor time or another clock in seconds. With the CPU clocks used below, a sleeping
// thread adds nothing, so a difference shows how much work was done and not how long it took.
double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The expected messages quote the condition that was found true, so rewording a check in the
// constructors changes the text compared here.
TEST(ParallelFrameWriterTest, ConstructionRefusals)
{
    expectMessage<RTE::InvalidArgumentError>([] { ParallelFrameWriter writer{FrameWriters{}}; },
                                             QStringLiteral("Invalid argument: 'writers.empty()'"));
    // The null comes second, after a valid writer, so checking the first entry alone would not be
    // enough.
    expectMessage<RTE::InvalidArgumentError>(
        [] {
            ParallelFrameWriter writer{FrameWriters{std::make_shared<Collect>(), nullptr}};
        },
        QStringLiteral("Invalid argument: '!currWriter'"));
    // The worker takes its callback by reference, so the test needs a real object even though the
    // constructor is expected to throw. The methods do nothing.
    struct NoCallback : SetApi::ParallelFrameWorkerCallback
    {
        const RecordedImage* image(unsigned int) override { return nullptr; }
        bool isShutDown() const override { return true; }
        void imageWritten(unsigned int) override {}
        void workerError(unsigned int, const QString&) override {}
        void workerDone(unsigned int) override {}
    } callback;
    expectMessage<RTE::InvalidArgumentError>([&] { ParallelFrameWriterWorker worker(nullptr, callback, 0); },
                                             QStringLiteral("Invalid argument: '!writer'"));
}

// The test thread plays the workers' part here and calls the callback methods itself, without any
// write().
TEST(ParallelFrameWriterTest, CallbackContract)
{
    ParallelFrameWriter writer{FrameWriters{std::make_shared<Collect>(), std::make_shared<Collect>()}};
    // Two writers give the slots 0 and 1, so 2 is the first index out of range.
    expectMessage<RTE::InvalidArgumentError>([&] { writer.image(2); },
                                             QStringLiteral("Invalid argument: 'writerIndex >= m_currImages.size()'"));
    // No write has taken place, so there is no worker that could report its end.
    expectMessage<RTE::VerificationFailed>([&] { writer.workerDone(0); }, QStringLiteral("No active workers."));
    EXPECT_FALSE(writer.isShutDown());
    // An image handed over is taken once by each worker slot.
    const auto image = makeImage(0, 2);
    // The slots are taken in reverse order, 1 before 0: taking the image from one slot must not
    // empty the other.
    writer.setImage(*image);
    EXPECT_EQ(writer.image(1), image.get());
    EXPECT_EQ(writer.image(0), image.get());
    writer.shutdown();
    EXPECT_TRUE(writer.isShutDown());
}

//! Records the calls a worker makes, and hands out one image.
class ScriptedCallback : public SetApi::ParallelFrameWorkerCallback
{
public:
    const RecordedImage* image(unsigned int index) override
    {
        calls.push_back("image " + std::to_string(index));
        // Hands out the image once and null after that. The null makes the worker ask
        // isShutDown(), whose answer of true ends run(); without this pair the direct call in the
        // test would not come back.
        return std::exchange(next, nullptr);
    }
    bool isShutDown() const override
    {
        calls.push_back("isShutDown");
        return true;
    }
    void imageWritten(unsigned int index) override { calls.push_back("imageWritten " + std::to_string(index)); }
    void workerError(unsigned int index, const QString& text) override
    {
        calls.push_back("workerError " + std::to_string(index) + " " + text.toStdString());
    }
    void workerDone(unsigned int index) override { calls.push_back("workerDone " + std::to_string(index)); }

    const RecordedImage* next = nullptr;
    // Mutable because isShutDown() is const and is recorded too. The list needs no lock, as the
    // worker runs on the test thread.
    mutable std::vector<std::string> calls;
};

// Whatever the given function throws leaves write() unchanged, so one class covers exceptions of
// every type.
class Failing : public RecordedFrameWriter
{
public:
    explicit Failing(std::function<void()> fail) : m_fail(std::move(fail)) {}
    void write(const RTE::MemoryBlock&) override { m_fail(); }

private:
    std::function<void()> m_fail;
};

// One way a write can end and the text the worker should report for it.
struct FailureCase
{
    const char* name;
    std::function<void()> fail; // empty: the write succeeds
    std::string report;         // empty: no error is reported
};

// A report ending in ": " is unfinished: the tests append rteText() to it, the message of the
// thrown exception. The other two failures carry a fixed text, so "disk gone" must not appear in
// the report.
std::vector<FailureCase> failureCases()
{
    return {
        {"written", {}, ""},
        {"rte", [] { RTE_THROW(RTE::FileWriteError, QStringLiteral("frames.ims")); }, "Failed to write image: "},
        {"std", [] { throw std::runtime_error("disk gone"); }, "Failed to write image: Unknown error"},
        {"other", [] { throw 7; }, "Failed to write image: Unknown error"},
    };
}

// Throws and catches the same exception as the "rte" case to get its message, so the tests do not
// depend on how the exception class words it.
std::string rteText()
{
    try
    {
        RTE_THROW(RTE::FileWriteError, QStringLiteral("frames.ims"));
    }
    catch (const RTE::Exception& e)
    {
        return e.message().toStdString();
    }
    return {};
}

// Runs one worker on the test thread, once per way a write can end, and compares the complete list
// of callback calls.
TEST(ParallelFrameWriterTest, WorkerCallsItsCallbackInOrder)
{
    for (const auto& c : failureCases())
    {
        SCOPED_TRACE(c.name);
        ScriptedCallback callback;
        // Image number 3 has three frames and the worker has index 2, so it must pick the last
        // frame, frameBytes(3, 2).
        const auto image = makeImage(3, 3);
        callback.next = image.get();
        auto collect = std::make_shared<Collect>();
        // Without a failure the collector does the writing, so its content can be checked at the
        // end. With one it stays unused.
        std::shared_ptr<RecordedFrameWriter> writer =
            c.fail ? std::shared_ptr<RecordedFrameWriter>(std::make_shared<Failing>(c.fail)) : collect;
        auto* worker = new ParallelFrameWriterWorker(writer, callback, 2);
        bool done = false;
        // A connection to a lambda without a context object is direct, so done is set inside run()
        // and needs no event loop.
        QObject::connect(worker, &ParallelFrameWriterWorker::done, [&] { done = true; });
        worker->run();
        EXPECT_TRUE(done);
        delete worker;

        // For a successful write the list is "image 2", "imageWritten 2", "image 2", "isShutDown",
        // "workerDone 2". A failure adds "workerError 2 ..." right after the first entry.
        std::vector<std::string> expected{"image 2"};
        if (!c.report.empty())
            expected.push_back("workerError 2 " + c.report + (c.report.ends_with(": ") ? rteText() : ""));
        // imageWritten comes after a failed write too. It marks the frame as dealt with, not as
        // stored, so a caller waiting for the image is not left hanging.
        expected.insert(expected.end(), {"imageWritten 2", "image 2", "isShutDown", "workerDone 2"});
        EXPECT_EQ(callback.calls, expected);
        if (!c.fail)
        {
            EXPECT_EQ(collect->frames, std::vector<std::vector<unsigned char>>{frameBytes(3, 2)});
        }
    }
}

// A writer that never got an image must still be destroyed quickly and give up its share of the
// frame writers.
TEST(ParallelFrameWriterTest, DestroyingWithoutWriteReturnsAtOnce)
{
    auto collectors = makeCollectors(3);
    // Watches one collector without owning it. Once the writer is gone and the vector is cleared,
    // a remaining owner could only be something the writer left behind.
    std::weak_ptr<Collect> watched = collectors[1];
    const auto start = std::chrono::steady_clock::now();
    {
        ParallelFrameWriter writer{asWriters(collectors)};
    }
    // The limit is generous for destroying idle objects but far too short for a wait that runs
    // into a timeout of seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    for (const auto& c : collectors)
        EXPECT_TRUE(c->frames.empty());
    collectors.clear();
    EXPECT_TRUE(watched.expired()) << "the writer kept its frame writers";
}

// Checks content, order and thread for one to four writers, with twelve images each.
TEST(ParallelFrameWriterThreads, EveryFrameGoesToItsWriterInOrder)
{
    for (unsigned int writerCount = 1; writerCount <= 4; ++writerCount)
    {
        SCOPED_TRACE(writerCount);
        auto collectors = makeCollectors(writerCount);
        {
            ParallelFrameWriter writer{asWriters(collectors)};
            for (unsigned int i = 0; i < 12; ++i)
            {
                const auto image = makeImage(i, writerCount);
                // The image dies at the end of this loop pass, so write() must not return while a
                // worker still reads from it.
                EXPECT_TRUE(writer.write(*image).isEmpty());
                // Each frame has been handed over when write returns.
                for (unsigned int f = 0; f < writerCount; ++f)
                    ASSERT_EQ(collectors[f]->frames.size(), i + 1);
            }
        }
        // Holds the threads of the writers checked so far, so that comparing against it covers
        // every pair of writers.
        std::vector<std::thread::id> seen;
        for (unsigned int f = 0; f < writerCount; ++f)
        {
            std::vector<std::vector<unsigned char>> expected;
            for (unsigned int i = 0; i < 12; ++i)
                expected.push_back(frameBytes(i, f));
            EXPECT_EQ(collectors[f]->frames, expected) << "writer " << f;
            // One thread of its own per writer, the same for every image.
            const auto thread = collectors[f]->threads.front();
            // Holds for a single writer too: even one frame is written on a worker and not on the
            // caller's thread.
            EXPECT_NE(thread, std::this_thread::get_id());
            for (const auto& t : collectors[f]->threads)
                EXPECT_EQ(t, thread);
            for (const auto& other : seen)
                EXPECT_NE(other, thread);
            seen.push_back(thread);
        }
    }
}

TEST(ParallelFrameWriterThreads, FramesOfOneImageAreWrittenAtTheSameTime)
{
    // Every writer waits until all have started their frame: a writer that wrote the frames
    // one after the other would never get past the first.
    constexpr unsigned int writerCount = 4;
    // These are declared before the writer, so they are destroyed after it. The hooks refer to
    // them from the worker threads.
    std::mutex mutex;
    std::condition_variable allIn;
    unsigned int entered = 0;
    bool timedOut = false;
    auto collectors = makeCollectors(writerCount);
    for (auto& c : collectors)
        c->before = [&] {
            std::unique_lock<std::mutex> lock(mutex);
            ++entered;
            // Rounds up to the image being written: entries 1 to 4 give round 1, waiting for 4;
            // entry 5 gives (5 + 3) / 4 = 2, waiting for 8. Rounds cannot mix, because write()
            // returns only when all four frames are done.
            const unsigned int round = (entered + writerCount - 1) / writerCount;
            allIn.notify_all();
            // Waiting releases the mutex, so the other workers can enter. The condition guards
            // against early wake-ups, and the time limit turns a one-by-one writer into a failed
            // test instead of a hang.
            if (!allIn.wait_for(lock, std::chrono::seconds(3), [&] { return entered >= round * writerCount; }))
                timedOut = true;
        };
    ParallelFrameWriter writer{asWriters(collectors)};
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_TRUE(writer.write(*makeImage(i, writerCount)).isEmpty());
    // The counters are shared with the worker threads, so they are read under the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(entered, 3 * writerCount);
}

// One writer fails on the first image only, while its neighbour keeps working. Afterwards both
// must accept the next image.
TEST(ParallelFrameWriterThreads, FailedFramesAreReportedAndTheOthersWritten)
{
    const std::string rte = rteText();
    for (const auto& c : failureCases())
    {
        // The successful case has nothing to throw and is covered by other tests. Calling its
        // empty function would itself throw.
        if (!c.fail)
            continue;
        SCOPED_TRACE(c.name);
        auto first = std::make_shared<Collect>();
        auto second = std::make_shared<Collect>();
        bool failNext = true;
        second->before = [&] {
            // The flag is cleared before the throw, so the second image passes through the same
            // hook without failing.
            if (std::exchange(failNext, false))
                c.fail();
        };
        ParallelFrameWriter writer{FrameWriters{first, second}};
        const QStringList errors = writer.write(*makeImage(0, 2));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.front().toStdString(), c.report + (c.report.ends_with(": ") ? rte : ""));
        EXPECT_EQ(first->frames, std::vector<std::vector<unsigned char>>{frameBytes(0, 0)});
        // The hook threw before the collector recorded anything, so the failed frame is missing
        // here and is not repeated later: the list below starts with image 1.
        EXPECT_TRUE(second->frames.empty());
        // The next image starts with an empty list.
        EXPECT_TRUE(writer.write(*makeImage(1, 2)).isEmpty());
        EXPECT_EQ(first->frames.size(), 2u);
        EXPECT_EQ(second->frames, std::vector<std::vector<unsigned char>>{frameBytes(1, 1)});
    }
    // Both frames failing: both texts, none lost to the other.
    ParallelFrameWriter writer{
        FrameWriters{std::make_shared<Failing>([] { throw 1; }), std::make_shared<Failing>([] { throw 2; })}};
    // The thrown integers belong to neither exception family, so both end as the fixed text. Two
    // equal entries show that the errors are collected per frame and not merged.
    EXPECT_EQ(writer.write(*makeImage(0, 2)), QStringList({QStringLiteral("Failed to write image: Unknown error"),
                                                           QStringLiteral("Failed to write image: Unknown error")}));
}

// A refused image must not reach any writer, not even those for which it has a frame.
TEST(ParallelFrameWriterThreads, WrongFrameCountWritesNothing)
{
    auto collectors = makeCollectors(2);
    ParallelFrameWriter writer{asWriters(collectors)};
    EXPECT_TRUE(writer.write(*makeImage(0, 2)).isEmpty());
    // One frame too few and one too many for two writers.
    for (unsigned int frames : {1u, 3u})
        expectMessage<RTE::InvalidArgumentError>(
            [&] { writer.write(*makeImage(1, frames)); },
            QStringLiteral("Invalid argument: 'frameCount != unsigned(m_writers.size())'"));
    // A good image after the refusals shows that the workers are still in step. The lists then
    // hold images 0 and 2 with nothing of image 1 between them.
    EXPECT_TRUE(writer.write(*makeImage(2, 2)).isEmpty());
    for (unsigned int f = 0; f < 2; ++f)
        EXPECT_EQ(collectors[f]->frames, (std::vector<std::vector<unsigned char>>{frameBytes(0, f), frameBytes(2, f)}));
}

// Shutdown must end the threads, drop the frame writers, and leave an object that refuses further
// images.
TEST(ParallelFrameWriterThreads, ShutdownEndsTheWorkersAndReleasesTheWriters)
{
    auto collectors = makeCollectors(3);
    std::vector<std::weak_ptr<Collect>> watched(collectors.begin(), collectors.end());
    ParallelFrameWriter writer{asWriters(collectors)};
    EXPECT_TRUE(writer.write(*makeImage(0, 3)).isEmpty());
    // The contents are copied out first, because the collectors themselves are expected to
    // disappear during shutdown.
    std::vector<std::vector<std::vector<unsigned char>>> written;
    for (const auto& c : collectors)
        written.push_back(c->frames);
    collectors.clear();
    // The test gave up its own pointers just before, so the workers and the writer are the last
    // owners. The check right after this call means shutdown() has to wait until they are gone.
    writer.shutdown();
    // The workers, which shared the writers, have been deleted on their ended threads.
    for (const auto& w : watched)
        EXPECT_TRUE(w.expired());
    for (unsigned int f = 0; f < 3; ++f)
        EXPECT_EQ(written[f], std::vector<std::vector<unsigned char>>{frameBytes(0, f)});
    // A second shutdown is allowed and changes nothing.
    writer.shutdown();
    EXPECT_TRUE(writer.isShutDown());
    // No writers are left: any image with frames has the wrong count.
    expectMessage<RTE::InvalidArgumentError>(
        [&] { writer.write(*makeImage(1, 3)); },
        QStringLiteral("Invalid argument: 'frameCount != unsigned(m_writers.size())'"));
    // An image without frames matches the empty writer list, 0 against 0, and so passes the count
    // check. That is the way to reach the check for a writer already shut down, which comes after
    // it.
    expectMessage<RTE::InvalidRequest>([&] { writer.write(*makeImage(1, 0)); },
                                       QStringLiteral("Parallel frame writer already shut down"));
}

TEST(ParallelFrameWriterThreads, WaitingThreadsSleep)
{
    // Four idle workers and a caller waiting for a slow frame use next to no processor
    // time: neither the workers nor the caller test their state in a loop.
    constexpr unsigned int writerCount = 4;
    auto collectors = makeCollectors(writerCount);
    ParallelFrameWriter writer{asWriters(collectors)};
    // The first write makes sure the workers have started and gone back to waiting before the
    // measurement begins.
    EXPECT_TRUE(writer.write(*makeImage(0, writerCount)).isEmpty());

    const double idleStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A single thread testing in a loop would use about 0.3 s here and four of them up to 1.2 s,
    // so 0.06 s leaves room for scheduling noise only.
    EXPECT_LT(cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - idleStart, 0.06) << "idle workers use the processor";

    // Set between two writes, while no worker uses the hook. The delay is a sleep, so the slow
    // frame adds no processor time of its own to the measurement.
    collectors[2]->before = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    const double callerStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    EXPECT_TRUE(writer.write(*makeImage(1, writerCount)).isEmpty());
    // The thread clock counts the caller alone, the process clock below the workers as well. A
    // caller that looped until the slow frame was done would use close to 0.3 s.
    EXPECT_LT(cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - callerStart, 0.02) << "the waiting caller uses the processor";
    EXPECT_LT(cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart, 0.04);
    EXPECT_EQ(collectors[2]->frames.size(), 2u);
}
} // namespace
