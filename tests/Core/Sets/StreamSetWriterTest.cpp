// The asynchronous stream-set writer: images stored from the caller's thread are written
// in order by the worker, stop drains the queue and abort drops it, failures are collected
// and a writer that can store no more ends the work, and a bounded queue makes store wait
// instead of dropping images.

#include "support/TestSupport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"
#include "Core/DataObjects/RecordedImage.h"
#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/StreamSetWriter.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using BufferApi::BufferPackType_t;
using DataObjects::RecordedFrame;
using DataObjects::RecordedImage;
using SetApi::StreamSetWriter;

namespace
{
using namespace std::chrono_literals;

// Width and height differ, so a mix-up of rows and columns shows up in the size check of
// storedIds. A frame has 15 pixels, which makes 30 bytes.
constexpr unsigned int frameWidth = 5;
constexpr unsigned int frameHeight = 3;
constexpr unsigned int framesPerImage = 2;

//! Pixel (x, y) of frame f of the image with that id; pixel (0, 0) is the id itself.
unsigned short pixel(unsigned int id, unsigned int f, unsigned int x, unsigned int y)
{
    // storedIds reads the id back from this pixel, so an id must fit in 16 bits. The largest one
    // used in these tests is 206.
    if (x == 0 && y == 0)
        return static_cast<unsigned short>(id);
    // The frame number and both coordinates enter the value, so swapped frames or shifted rows are
    // noticed. For id 1, frame 1, x = 2, y = 1 it is 37 + 11 + 6 + 5 = 59.
    return static_cast<unsigned short>((id * 37 + f * 11 + x * 3 + y * 5) % 250);
}

QString exposure(unsigned int id)
{
    return QString::number(id * 10 + 1);
}

QString gain(unsigned int id, unsigned int f)
{
    return QStringLiteral("g%1.%2").arg(id).arg(f);
}

//! A gate the test opens: a frame whose bytes pass it waits there until then.
struct Gate
{
    // Guards both flags. A test that reads them directly has to hold it too.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool reached = false;

    // Reports the arrival first and then blocks. The predicate makes the order of pass() and
    // release() irrelevant: if the gate is already open, the wait returns at once, and a spurious
    // wake-up goes back to waiting.
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        reached = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    // Gives up after five seconds and returns false, so a worker that never reads the bytes fails
    // the test instead of hanging it.
    bool waitReached()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 5s, [this] { return reached; });
    }
    // The gate stays open from here on, so later calls of pass() go straight through.
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

//! Frame bytes; reading them may first pass a gate or fail.
class Bytes : public RTE::MemoryBlock
{
public:
    Bytes(std::vector<unsigned char> bytes, std::function<void()> onRead)
        : m_bytes(std::move(bytes)), m_onRead(std::move(onRead))
    {
    }
    // Runs the hook in whichever thread reads the bytes, at each call. What the hook throws leaves
    // through get(), which is how the tests produce a failure in the middle of writing an image.
    void* get() const override
    {
        if (m_onRead)
            m_onRead();
        return const_cast<unsigned char*>(m_bytes.data());
    }
    std::uint64_t size() const override { return m_bytes.size(); }
    // Nothing to free here: the bytes belong to the vector and go with the object.
    void release() override {}

private:
    std::vector<unsigned char> m_bytes;
    std::function<void()> m_onRead;
};

//! A recorded image of 16-bit frames; the bytes of its first frame call onRead when read.
std::shared_ptr<const RecordedImage> recorded(unsigned int id, std::function<void()> onRead = {},
                                              unsigned int frames = framesPerImage)
{
    std::vector<std::unique_ptr<RecordedFrame>> list;
    for (unsigned int f = 0; f < frames; ++f)
    {
        std::vector<unsigned char> bytes;
        for (unsigned int y = 0; y < frameHeight; ++y)
            for (unsigned int x = 0; x < frameWidth; ++x)
            {
                const unsigned short value = pixel(id, f, x, y);
                // The low byte goes first, the layout Raw16 is expected to decode: the value 59
                // becomes the bytes 59 and 0.
                bytes.push_back(static_cast<unsigned char>(value & 0xFF));
                bytes.push_back(static_cast<unsigned char>(value >> 8));
            }
        // Only frame 0 gets the hook. The other frames get an empty function, which Bytes::get
        // skips, so a gate or a failure takes effect at the first frame of the image.
        auto frame = std::make_unique<RecordedFrame>(
            QSize(frameWidth, frameHeight), std::make_unique<Bytes>(std::move(bytes), f == 0 ? onRead : nullptr),
            std::make_unique<DataObjects::FrameDecoder::Raw16>(), DataObjects::FrameTransformerChain());
        frame->attributes().setValue("Gain", gain(id, f));
        list.push_back(std::move(frame));
    }
    auto image = std::make_shared<RecordedImage>(std::move(list));
    image->globalAttributes().setValue("Exposure", exposure(id));
    return image;
}

// Runs the action and turns an RTE::Exception into its message. The fixed text at the end marks
// that nothing was thrown; an exception of another type is not caught here and fails the test.
QString message(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const RTE::Exception& e)
    {
        return e.message();
    }
    return QStringLiteral("<nothing thrown>");
}

//! The ids of the images of the set, read through the set factory; every pixel and
//! attribute of each image must be those of its id.
std::vector<unsigned int> storedIds(const QString& path)
{
    std::vector<unsigned int> ids;
    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(path, false);
    if (!set)
    {
        ADD_FAILURE() << "the set does not open";
        return ids;
    }
    EXPECT_EQ(set->GetTypeIdentifier(), SetApi::SET_TYPE_ID_RECORDING);
    for (unsigned int i = 0; i < set->getSize(); ++i)
    {
        std::unique_ptr<BufferApi::I_Buffer> buffer = set->LoadBuffer(i);
        // The count is checked before any frame is touched. An image that fails the check is left
        // out of the result, so the caller's comparison of ids fails as well.
        if (!buffer || buffer->GetFrameCount() != framesPerImage)
        {
            ADD_FAILURE() << "image " << i << " has not " << framesPerImage << " frames";
            continue;
        }
        // The image says itself which id it has, and the rest of its content is checked against
        // that id. The order of the images is therefore left to the caller, who compares the
        // returned list.
        const auto id = static_cast<unsigned int>(buffer->GetFrame(0)->GetComponentPixel(0, 0, 0, 0));
        ids.push_back(id);
        EXPECT_EQ(BufferApi::C_BufferAttributes(buffer.get()).GetString("Exposure"), exposure(id)) << "image " << i;
        for (unsigned int f = 0; f < framesPerImage; ++f)
        {
            BufferApi::I_Frame* frame = buffer->GetFrame(f);
            EXPECT_EQ(BufferApi::C_FrameAttributes(frame).GetString("Gain"), gain(id, f)) << "image " << i;
            // The size decides whether the pixels are read at all, and the loops end at the first
            // difference, so a bad frame is reported once.
            bool equal = frame->GetSizeX() == frameWidth && frame->GetSizeY() == frameHeight;
            for (unsigned int y = 0; equal && y < frameHeight; ++y)
                for (unsigned int x = 0; equal && x < frameWidth; ++x)
                    equal = frame->GetComponentPixel(0, x, y, 0) == pixel(id, f, x, y);
            EXPECT_TRUE(equal) << "image " << i << " frame " << f;
        }
    }
    return ids;
}

// The end is not included: range(0, 3) gives 0, 1, 2, and equal arguments give an empty list.
std::vector<unsigned int> range(unsigned int first, unsigned int end)
{
    std::vector<unsigned int> ids;
    for (unsigned int id = first; id < end; ++id)
        ids.push_back(id);
    return ids;
}

class StreamSetWriterTest : public ::testing::Test
{
protected:
    QString root = TestSupport::makeTempFolder();
    // Initialised after root, on which it depends, so the two declarations must keep this order.
    // Nothing exists at this path yet; the writer creates the set there.
    QString path = root + QStringLiteral("/Recording");
};

TEST_F(StreamSetWriterTest, QueuedImagesAreWrittenInOrderHoweverTheWriterIsFinished)
{
    const std::vector<std::pair<const char*, std::function<void(StreamSetWriter&)>>> endings = {
        {"stop and wait", [](StreamSetWriter& w) { w.stop(), w.waitUntilDone(); }},
        {"close", [](StreamSetWriter& w) { w.close(); }},
        {"destruction", [](StreamSetWriter&) {}},
    };
    for (std::size_t e = 0; e < endings.size(); ++e)
    {
        SCOPED_TRACE(endings[e].first);
        // Each ending needs a path of its own, because a set cannot be created over an existing
        // one.
        const QString set = path + QString::number(e);
        {
            // The run that ends with close() uses pack type 2 and the others use 0, so both values
            // are written and read back.
            StreamSetWriter writer(set, BufferPackType_t(e == 1 ? 2 : 0));
            for (unsigned int id = 0; id < 3; ++id)
                writer.store(recorded(id));
            endings[e].second(writer);
            // The last entry has not ended the writer at this point, since only the closing brace
            // below does. An image stored now would still be accepted there and spoil the expected
            // ids.
            if (e != 2)
            {
                EXPECT_EQ(writer.pendingImages(), 0u);
                EXPECT_FALSE(writer.hasError()) << writer.errorText().toStdString();
                // Images after the end are dropped without a word.
                writer.store(recorded(7));
                EXPECT_EQ(writer.pendingImages(), 0u);
            }
        }
        EXPECT_EQ(storedIds(set), range(0, 3));
    }
}

TEST_F(StreamSetWriterTest, WrittenSetOnlyOnceTheWorkerWasWaitedFor)
{
    StreamSetWriter writer(path, BufferPackType_t(0));
    for (unsigned int id = 0; id < 2; ++id)
        writer.store(recorded(id));
    // The call is refused however far the worker has come: what counts is that nobody has waited
    // for it yet.
    EXPECT_EQ(message([&] { writer.writtenSet(); }),
              QStringLiteral("Stream format set writer did not finish the writing actions."));
    writer.close();
    std::shared_ptr<SetApi::I_Set> set = writer.writtenSet();
    ASSERT_TRUE(set);
    EXPECT_EQ(set->GetTypeIdentifier(), SetApi::SET_TYPE_ID_RECORDING);
    EXPECT_EQ(set->getSize(), 2u);
    EXPECT_EQ(storedIds(path), range(0, 2));
}

TEST_F(StreamSetWriterTest, EmptyImageIsRefused)
{
    StreamSetWriter writer(path, BufferPackType_t(0));
    // A null image is refused by an exception in the calling thread, unlike an image the worker
    // cannot write, which shows up only in hasError and errorText.
    EXPECT_EQ(message([&] { writer.store(nullptr); }), QStringLiteral("Image must not be empty"));
    EXPECT_EQ(writer.pendingImages(), 0u);
}

TEST_F(StreamSetWriterTest, TheSetCannotBeCreatedOverAnExistingOne)
{
    {
        // Creating and destroying a writer without storing anything already leaves a set on disk,
        // which is enough to make the second one fail.
        StreamSetWriter first(path, BufferPackType_t(0));
    }
    // The error of the set's creation reaches the caller; no writer, no thread.
    EXPECT_NE(message([&] { StreamSetWriter second(path, BufferPackType_t(0)); }), QStringLiteral("<nothing thrown>"));
}

TEST_F(StreamSetWriterTest, DecodedImagesAreStoredAsSixteenBitImages)
{
    {
        StreamSetWriter writer(path, BufferPackType_t(0));
        // Has to come before the first store: the first image fixes the kind for the whole set,
        // and images of the other kind are refused afterwards.
        writer.setCompressed(false);
        for (unsigned int id = 0; id < 3; ++id)
            writer.store(recorded(id));
        writer.close();
        EXPECT_FALSE(writer.hasError()) << writer.errorText().toStdString();
    }
    EXPECT_EQ(storedIds(path), range(0, 3));
    // Decoded images need no decoder description beside their streams; recorded ones do.
    const QString recordedPath = path + QStringLiteral("Recorded");
    {
        StreamSetWriter writer(recordedPath, BufferPackType_t(0));
        writer.store(recorded(0));
    }
    const auto decoderFiles = [](const QString& folder) {
        return QDir(folder).entryList({QStringLiteral("*-decoder.xml")}, QDir::Files).size();
    };
    EXPECT_EQ(decoderFiles(path), 0);
    // One description per frame of the image, here two, and counted only after the writer's scope
    // has ended and its files are written.
    EXPECT_EQ(decoderFiles(recordedPath), qsizetype(framesPerImage));
}

TEST_F(StreamSetWriterTest, ARefusedImageIsReportedAndTheNextOnesAreWritten)
{
    // What the synchronous writer says to each refused image.
    const QString otherKind = QStringLiteral("Stream set writer: image kind differs from the first image.");
    // Filled from the synchronous writer below, so the asynchronous one is compared with the
    // actual wording and no copy of it is kept here.
    QString otherFrameCount;
    {
        SetApi::BufferStreamWriter direct(root + QStringLiteral("/Direct"), SetApi::I_Set::SET_TYPE_RECORDING,
                                          BufferPackType_t(0));
        direct.DisableMaskStorage();
        direct.Store(*recorded(0));
        otherFrameCount = message([&] { direct.Store(*recorded(1, {}, 3)); });
        // get() supplies the decoded form of the image, which differs in kind from the recorded
        // image 0 stored before it.
        EXPECT_EQ(message([&] { direct.Store(*recorded(1)->get()); }), otherKind);
        ASSERT_NE(otherFrameCount, QStringLiteral("<nothing thrown>"));
    }
    StreamSetWriter writer(path, BufferPackType_t(0));
    writer.store(recorded(0));
    writer.store(recorded(1, {}, 3));
    // A decoded image after recorded ones does not fit the streams laid out for them.
    writer.setCompressed(false);
    writer.store(recorded(2));
    // The worker may still be behind when the switch is set back, yet only image 2 is expected to
    // be refused. Each image must therefore keep the setting that was in force when it was stored.
    writer.setCompressed(true);
    writer.store(recorded(3));
    writer.close();
    EXPECT_TRUE(writer.hasError());
    // One line per refused image, in the order of storing, each closed by a line break.
    EXPECT_EQ(writer.errorText(), otherFrameCount + QLatin1Char('\n') + otherKind + QLatin1Char('\n'));
    EXPECT_EQ(storedIds(path), (std::vector<unsigned int>{0, 3}));
}

TEST_F(StreamSetWriterTest, AFailedWriteEndsTheWorkAsAnAbort)
{
    // A failure while the bytes of an image are written leaves the writer unable to store
    // more: the worker reports it once and drops the queue, whatever was thrown.
    const std::vector<std::pair<const char*, std::function<void()>>> failures = {
        {"rte", [] { RTE_THROW(RTE::FileWriteError, QStringLiteral("Frame0-1.ims")); }},
        {"std", [] { throw std::runtime_error("disk gone"); }},
        {"other", [] { throw 42; }},
    };
    for (std::size_t i = 0; i < failures.size(); ++i)
    {
        SCOPED_TRACE(failures[i].first);
        const QString set = path + QString::number(i);
        Gate gate;
        {
            StreamSetWriter writer(set, BufferPackType_t(0));
            writer.store(recorded(0));
            writer.store(recorded(1, failures[i].second));
            // Nothing opens this gate. It only records whether the worker ever got as far as
            // reading image 2.
            writer.store(recorded(2, [&gate] { gate.pass(); }));
            writer.store(recorded(3));
            // A plain stop would drain the queue, so if images 2 and 3 are missing afterwards,
            // that comes from the failure of image 1.
            writer.stop();
            writer.waitUntilDone();
            EXPECT_TRUE(writer.hasError());
            const QString text = writer.errorText();
            // One line break means one report: the images dropped from the queue add no messages
            // of their own.
            EXPECT_EQ(text.count(QLatin1Char('\n')), 1) << text.toStdString();
            EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
            EXPECT_GT(text.size(), 1);
            if (i == 0)
            {
                EXPECT_TRUE(text.contains(QStringLiteral("Frame0-1.ims"))) << text.toStdString();
            }
            EXPECT_EQ(writer.pendingImages(), 0u);
            writer.store(recorded(4));
            EXPECT_EQ(writer.pendingImages(), 0u);
        }
        // Image 2 never reached its frames: the worker stopped before it.
        std::lock_guard<std::mutex> lock(gate.mutex);
        EXPECT_FALSE(gate.reached);
        const std::vector<unsigned int> ids = storedIds(set);
        // Image 0 was finished before the failure and stays readable, and the half-written image 1
        // does not count as an image of the set.
        EXPECT_EQ(ids, std::vector<unsigned int>{0});
    }
}

TEST_F(StreamSetWriterTest, AbortDropsTheQueueAndFinishesTheImageInProgress)
{
    // Declared before the writer and so destroyed after it, because the worker may still be using
    // the gate while the writer is torn down.
    Gate gate;
    StreamSetWriter writer(path, BufferPackType_t(0));
    writer.store(recorded(0, [&gate] { gate.pass(); }));
    // Once the gate is reached, image 0 has left the queue and is being written. Without this wait
    // it could still be counted, and the three images stored next would give 4 pending instead of
    // 3.
    ASSERT_TRUE(gate.waitReached());
    for (unsigned int id = 1; id < 4; ++id)
        writer.store(recorded(id));
    EXPECT_EQ(writer.pendingImages(), 3u);
    writer.abort();
    EXPECT_EQ(writer.pendingImages(), 0u);
    writer.store(recorded(9));
    EXPECT_EQ(writer.pendingImages(), 0u);
    // abort() returned while the worker was still held in image 0. The gate must open before
    // waitUntilDone, which would otherwise wait forever.
    gate.release();
    writer.waitUntilDone();
    EXPECT_FALSE(writer.hasError()) << writer.errorText().toStdString();
    writer.close();
    EXPECT_EQ(storedIds(path), std::vector<unsigned int>{0});
}

// Adds nothing to the fixture, but gives the tests that use extra threads a suite name of their
// own, by which they can be selected.
class StreamSetWriterThreads : public StreamSetWriterTest
{
};

TEST_F(StreamSetWriterThreads, ABoundedQueueMakesStoreWaitAndDropsNothing)
{
    constexpr unsigned int bound = 2;
    constexpr unsigned int images = 8;
    Gate gate;
    StreamSetWriter writer(path, BufferPackType_t(0));
    writer.setMaxPendingImages(bound);
    writer.store(recorded(0, [&gate] { gate.pass(); }));
    ASSERT_TRUE(gate.waitReached());
    // Starts at 1 for image 0, which this thread has already stored. The producer increases it
    // only after a store has returned, so a store that is still waiting is not counted.
    std::atomic<unsigned int> stored{1};
    auto producer = std::async(std::launch::async, [&] {
        for (unsigned int id = 1; id < images; ++id)
        {
            writer.store(recorded(id));
            ++stored;
        }
    });
    // The worker is held in image 0: the producer gets `bound` images in and then waits.
    EXPECT_EQ(producer.wait_for(200ms), std::future_status::timeout);
    // With a bound of 2 this is 3: image 0 in progress and images 1 and 2 queued, while the store
    // of image 3 waits.
    EXPECT_EQ(stored.load(), 1 + bound);
    EXPECT_EQ(writer.pendingImages(), bound);
    std::size_t peak = 0;
    gate.release();
    // Polls about once a millisecond while the worker drains and the producer refills, and keeps
    // the largest queue length seen.
    while (producer.wait_for(1ms) != std::future_status::ready)
        peak = std::max(peak, writer.pendingImages());
    EXPECT_LE(peak, bound);
    writer.close();
    EXPECT_FALSE(writer.hasError()) << writer.errorText().toStdString();
    EXPECT_EQ(storedIds(path), range(0, images));
}

TEST_F(StreamSetWriterThreads, AbortReleasesAProducerWaitingForRoom)
{
    Gate gate;
    StreamSetWriter writer(path, BufferPackType_t(0));
    writer.setMaxPendingImages(1);
    writer.store(recorded(0, [&gate] { gate.pass(); }));
    ASSERT_TRUE(gate.waitReached());
    writer.store(recorded(1));
    auto producer = std::async(std::launch::async, [&] { writer.store(recorded(2)); });
    EXPECT_EQ(producer.wait_for(100ms), std::future_status::timeout);
    writer.abort();
    // The gate is still closed, so the worker cannot have made room by taking image 1. Only the
    // abort can have let the producer go.
    EXPECT_EQ(producer.wait_for(5s), std::future_status::ready);
    gate.release();
    writer.close();
    // Image 1 was dropped from the queue and image 2 never got in; image 0 was in progress and is
    // finished.
    EXPECT_EQ(storedIds(path), std::vector<unsigned int>{0});
}

TEST_F(StreamSetWriterThreads, DestructionWithAFullQueueWritesEveryImage)
{
    Gate gate;
    {
        StreamSetWriter writer(path, BufferPackType_t(2));
        // Images 1 to 3 fill the queue exactly. One more store would block this thread while the
        // worker is held at the gate.
        writer.setMaxPendingImages(3);
        writer.store(recorded(0, [&gate] { gate.pass(); }));
        ASSERT_TRUE(gate.waitReached());
        for (unsigned int id = 1; id < 4; ++id)
            writer.store(recorded(id));
        EXPECT_EQ(writer.pendingImages(), 3u);
        auto opener = std::async(std::launch::async, [&gate] {
            std::this_thread::sleep_for(50ms);
            gate.release();
        });
    }
    EXPECT_EQ(storedIds(path), range(0, 4));
}

TEST_F(StreamSetWriterThreads, StoreStopAbortAndCloseFromSeveralThreads)
{
    // Producers store numbered images while other threads end the writer. Whatever got in
    // is written whole and in each producer's order; once a producer's image is dropped,
    // every later one is too; nothing is left queued.
    constexpr unsigned int producers = 3;
    constexpr unsigned int perProducer = 6;
    enum Ending
    {
        Stop,
        Abort,
        Close
    };
    for (Ending ending : {Stop, Abort, Close})
    {
        SCOPED_TRACE(int(ending));
        const QString set = path + QString::number(int(ending));
        {
            StreamSetWriter writer(set, BufferPackType_t(0));
            // The abort round gets a bound of 2, so producers can be waiting for room at the
            // moment the abort arrives.
            writer.setMaxPendingImages(ending == Abort ? 2 : 0);
            std::vector<std::future<void>> running;
            for (unsigned int p = 0; p < producers; ++p)
                running.push_back(std::async(std::launch::async, [&writer, p] {
                    // The id holds the producer in the hundreds and a running number from 1 below
                    // them: producer 2 and i = 5 give 206, which is split again with 206 / 100 = 2
                    // and 206 % 100 = 6.
                    for (unsigned int i = 0; i < perProducer; ++i)
                        writer.store(recorded(p * 100 + i + 1));
                }));
            running.push_back(std::async(std::launch::async, [&writer, ending] {
                std::this_thread::sleep_for(5ms);
                ending == Stop ? writer.stop() : ending == Abort ? writer.abort() : writer.close();
            }));
            // Two more threads wait for the end at the same time.
            running.push_back(std::async(std::launch::async, [&writer] {
                std::this_thread::sleep_for(5ms);
                writer.stop();
                writer.waitUntilDone();
            }));
            running.push_back(std::async(std::launch::async, [&writer] {
                std::this_thread::sleep_for(5ms);
                writer.close();
            }));
            // A limited wait turns a deadlock between the ending calls into a failed assertion.
            for (auto& r : running)
                ASSERT_EQ(r.wait_for(8s), std::future_status::ready);
            EXPECT_EQ(writer.pendingImages(), 0u);
            EXPECT_FALSE(writer.hasError()) << writer.errorText().toStdString();
        }
        std::map<unsigned int, std::vector<unsigned int>> byProducer;
        for (unsigned int id : storedIds(set))
            byProducer[id / 100].push_back(id % 100);
        // How many images got in depends on timing, so only the shape is checked: the numbers must
        // run from 1 without a gap. {1, 2, 3} passes, while {1, 3} is compared with {1, 2} and
        // fails. A producer with no stored image has no entry here.
        for (const auto& [p, numbers] : byProducer)
            EXPECT_EQ(numbers, range(1, 1 + static_cast<unsigned int>(numbers.size()))) << "producer " << p;
    }
}
} // namespace
