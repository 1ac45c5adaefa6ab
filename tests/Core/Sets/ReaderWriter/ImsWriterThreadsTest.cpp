// Frame writes from several threads: the process-wide limit on writes in flight, and
// changing that limit while writes hold permits. Run under ThreadSanitizer by
// scripts/tsan.sh (the suites whose names end in "Threads").

#include "ImsTestSupport.h"

#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/ImageWriterFile.h"
#include "Core/Sets/ReaderWriter/ImsFrameReader.h"

#include "Core/Common/UnmanagedMemory.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace ImsTests;
using SetApi::FrameDescriptor;
using SetApi::ImageWriter;
using SetApi::ImageWriterFile;

namespace
{
//! Counts the writes that are inside writeImpl at the same time, over all files.
struct InFlight
{
    std::atomic<int> now{0};
    std::atomic<int> most{0};
    // Counts the moments when the base class's own counter stood above its limit, a second check
    // that does not depend on now and most.
    std::atomic<int> overLimit{0};
};

class CountingFile : public ImageWriterFile
{
public:
    CountingFile(std::uint32_t parallelWrites, InFlight& counter)
        : ImageWriterFile(0, parallelWrites), m_counter(counter)
    {
    }

protected:
    qint64 writeImpl(const char* data, unsigned long size) override
    {
        // The increment returns this thread's own new count, so two threads entering together
        // cannot both see the same value.
        const int now = ++m_counter.now;
        int most = m_counter.most.load();
        // A failed exchange reloads most, so the loop ends once this count is stored or a larger
        // one is there. With now 3 and most 1, another thread storing 2 makes the exchange fail; 3
        // > 2 then tries again.
        while (now > most && !m_counter.most.compare_exchange_weak(most, now))
        {
        }
        if (ImageWriterFile::writesInFlight() > ImageWriterFile::writeLimit())
            ++m_counter.overLimit;
        // Stretches each write so that the threads overlap; very short writes might run one after
        // another and leave the limit untested.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const qint64 written = ImageWriterFile::writeImpl(data, size);
        // Counts down before control returns to the base class, so now does not include a write
        // that has already left this method.
        --m_counter.now;
        return written;
    }

private:
    InFlight& m_counter;
};

//! A file whose writes wait inside writeImpl until the test lets them go.
class Gate
{
public:
    void enter()
    {
        std::unique_lock lock(m_mutex);
        ++m_inside;
        m_changed.notify_all();
        // The predicate covers spurious wake-ups and also a release granted before this thread
        // arrived.
        m_changed.wait(lock, [this] { return m_released > 0; });
        // Each thread uses up one release, so release(4) lets exactly four of six waiting threads
        // go.
        --m_released;
        --m_inside;
    }
    void release(int count)
    {
        std::lock_guard lock(m_mutex);
        m_released += count;
        // Writers in enter and the test in waitInside share one condition variable, so all of them
        // must wake and check their own condition.
        m_changed.notify_all();
    }
    bool waitInside(int count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        // Gives false after the timeout, so a write that does not start fails the test instead of
        // hanging it.
        return m_changed.wait_for(lock, timeout, [&] { return m_inside >= count; });
    }
    int inside()
    {
        std::lock_guard lock(m_mutex);
        return m_inside;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_inside = 0;
    int m_released = 0;
};

class GatedFile : public ImageWriterFile
{
public:
    GatedFile(std::uint32_t parallelWrites, Gate& gate) : ImageWriterFile(0, parallelWrites), m_gate(gate) {}

protected:
    qint64 writeImpl(const char* data, unsigned long size) override
    {
        // Blocks before the base write, so the write stays in flight, with its permit held, for as
        // long as the test wants.
        m_gate.enter();
        return ImageWriterFile::writeImpl(data, size);
    }

private:
    Gate& m_gate;
};
} // namespace

TEST(ImsWriterThreads, WritesInFlightStayWithinTheLimit)
{
    const QString folder = TestSupport::makeTempFolder();
    InFlight counter;
    constexpr int threads = 8;
    constexpr int frames = 25;
    std::vector<std::thread> workers;
    // Sized before the threads start: each thread appends to its own inner vector and the outer
    // one does not change, so no lock is needed.
    std::vector<std::vector<FrameDescriptor>> entries(threads);
    std::vector<std::unique_ptr<CountingFile>> files;
    for (int t = 0; t < threads; ++t)
    {
        files.push_back(std::make_unique<CountingFile>(3, counter));
        files.back()->setFileName(folder + QStringLiteral("/S%1").arg(t), QStringLiteral("ims"));
        // Every file opens before the first thread starts, so a failed assertion leaves no
        // joinable thread behind.
        ASSERT_TRUE(files.back()->open());
    }
    EXPECT_EQ(ImageWriterFile::writeLimit(), 3u);
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            const std::vector<std::uint8_t> frame = frameBytes(256, static_cast<std::uint32_t>(t));
            for (int i = 0; i < frames; ++i)
                entries[t].push_back(files[t]->write(reinterpret_cast<const char*>(frame.data()), 256));
        });
    for (auto& worker : workers)
        worker.join();
    for (auto& file : files)
        file->close();

    EXPECT_LE(counter.most.load(), 3);
    // How many writes really overlap depends on the scheduler, so the test demands no more than
    // one.
    EXPECT_GE(counter.most.load(), 1);
    EXPECT_EQ(counter.overLimit.load(), 0);
    EXPECT_EQ(ImageWriterFile::writesInFlight(), 0u);
    // Offsets count per file, whatever the order of the threads: frame 24 of each file starts at
    // 256 * 24 = 6144.
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < frames; ++i)
            EXPECT_EQ(entries[t][i], (FrameDescriptor{1, 256u * i, 256}));
}

TEST(ImsWriterThreads, LowerLimitWhileWritesHoldPermits)
{
    const QString folder = TestSupport::makeTempFolder();
    Gate gate;
    constexpr int early = 6;
    std::vector<std::unique_ptr<GatedFile>> files;
    // Makes seven files: 0 to 5 for the early writes and 6 for the write that has to wait.
    for (int t = 0; t <= early; ++t)
    {
        files.push_back(std::make_unique<GatedFile>(16, gate));
        files.back()->setFileName(folder + QStringLiteral("/S%1").arg(t), QStringLiteral("ims"));
        ASSERT_TRUE(files.back()->open());
    }
    const std::vector<std::uint8_t> frame = frameBytes(64, 1);
    auto writeOne = [&](int t) {
        const FrameDescriptor entry = files[t]->write(reinterpret_cast<const char*>(frame.data()), 64);
        EXPECT_EQ(entry, (FrameDescriptor{1, 0, 64}));
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < early; ++t)
        workers.emplace_back(writeOne, t);
    // The permits can be counted reliably only when all six threads are known to be inside the
    // gate.
    ASSERT_TRUE(gate.waitInside(early, std::chrono::seconds(5)));
    EXPECT_EQ(ImageWriterFile::writesInFlight(), static_cast<std::uint32_t>(early));

    // Another stream opens with a limit of 2: the six keep their permits, a new write waits.
    ImageWriterFile lower(0, 2);
    lower.setFileName(folder + QStringLiteral("/Lower"), QStringLiteral("ims"));
    ASSERT_TRUE(lower.open());
    EXPECT_EQ(ImageWriterFile::writeLimit(), 2u);
    workers.emplace_back(writeOne, early);
    // Gives the seventh write time to start wrongly, since a write that stays out sends no signal
    // to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(gate.inside(), early) << "a write started beyond the lower limit";

    gate.release(4); // two still in flight: the limit is reached, the new write still waits
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(gate.inside(), 2);
    EXPECT_EQ(ImageWriterFile::writesInFlight(), 2u);

    gate.release(1); // one in flight: the new write may start
    ASSERT_TRUE(gate.waitInside(2, std::chrono::seconds(5)));
    // The releases add up to 4 + 1 + 2 = 7, one for each write, so every join below can finish.
    gate.release(2);
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(ImageWriterFile::writesInFlight(), 0u);

    // Raising the limit again lets that many writes run together.
    ImageWriterFile higher(0, 0);
    higher.setFileName(folder + QStringLiteral("/Higher"), QStringLiteral("ims"));
    ASSERT_TRUE(higher.open());
    // A requested limit of 0 gives 16.
    EXPECT_EQ(ImageWriterFile::writeLimit(), 16u);
    for (auto& file : files)
        file->close();
}

TEST(ImsWriterThreads, WritersOnSeveralThreadsReadBack)
{
    const QString folder = TestSupport::makeTempFolder();
    constexpr int threads = 4;
    constexpr unsigned int frames = 12;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            ImageWriter writer(16, 8, 2, ImageWriter::e16Bit, t % 2 ? QStringLiteral("LZ4") : QString());
            writer.SetSplitFileSize(1000);
            writer.Open(folder + QStringLiteral("/Camera%1").arg(t));
            for (unsigned int i = 0; i < frames; ++i)
            {
                // The seed differs for each thread and frame, for example 205 for frame 5 of
                // thread 2, so data mixed up between recordings shows in the comparison.
                std::vector<std::uint16_t> pixels = smoothPixels(128, i + 100 * static_cast<unsigned>(t));
                writer.AppendFrame(RTE::UnmanagedMemory(pixels.data(), 256));
            }
            writer.Close();
        });
    for (auto& worker : workers)
        worker.join();

    for (int t = 0; t < threads; ++t)
    {
        SetApi::ImsFrameReader reader;
        reader.Open(folder + QStringLiteral("/Camera%1").arg(t));
        ASSERT_EQ(reader.GetImageCount(), frames / 2);
        EXPECT_TRUE(reader.IsDataConsistent());
        for (unsigned int i = 0; i < frames; ++i)
        {
            std::vector<std::uint16_t> got(128);
            // Two frames make an image, so frame 7 is read as image 3, frame 1.
            reader.LoadFrame(i / 2, i % 2, got.data());
            EXPECT_EQ(got, smoothPixels(128, i + 100 * static_cast<unsigned>(t))) << t << "/" << i;
        }
    }
}
