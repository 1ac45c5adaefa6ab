// Sustained recording into stream sets: what the stream-set writers cost over writing the
// same bytes with write().
//
// A pass records 2560 x 2160 unsigned 16-bit images of 1, 2 and 4 cameras (one frame per
// camera in each image) into a new set, about WEX_BENCH_WRITER_MB megabytes of pixels
// (2000 by default), unpacked (pack type 0) or zlib-packed (pack type 2), in two ways:
// - BufferStreamWriter::Store of buffers, synchronous;
// - StreamSetWriter with raw recorded images (16-bit decoder, no transformers), queue
//   bounded at WEX_BENCH_WRITER_QUEUE images (8 by default). The images' frames lie in a
//   ring of frame memory filled before the passes, as a frame grabber delivers them: an
//   image holds its slots until the writer is done with it, and the producer costs nothing
//   the reference does not pay.
// Beside them, in the same run, the reference: one thread per camera write()s the same
// frames to a file of its own, in the chunk size of the stream writer's frame-data files
// (the whole frame when the writing strategy sets none), for pack type 2 each frame first
// packed by zlib's compress2 at the level the "Zlib" codec uses (zlib's default). Every way
// cycles through as many copies of each camera's frame as the ring holds (queue bound + 3
// images), so that all read their frames from memory alike, none from a block the caches
// keep warm, and every copy lies in huge pages asked for as the library asks for them
// behind its buffers' planes.
// Every pass ends with fdatasync: the reference syncs its files, the library side syncs
// every file of the set (folder and ".set" file) once the writer has closed them. Bytes
// per second count the pixel bytes of the images for every way, so ratios are inverse time
// ratios; goal 0.9 at every camera count and both pack types.
//
// After the table the program prints, per way and shape, the peak of pendingImages during
// the timed passes, the memory a pass adds at its peak (goal for the asynchronous writer:
// at most (queue bound + 2) images + 64 MB, its images here each in memory of their own,
// allocated and filled by the producer, so that the queue holds what it would hold without
// a ring; for unpacked synchronous stores: under one frame; packed synchronous stores:
// information), and the CPU time the process spends in one second while a parallel frame
// writer of four workers idles (goal: under 1 % of a core).
//
// Runs repeat five times in random interleaving and report medians (real time: the work
// runs on several threads). Sets and files go to $TMPDIR (or /tmp) and each is removed once
// its pass is over; a pass of 2000 MB needs about 2 GB free, packed passes take minutes
// each (zlib packs some 20 MB/s per thread), so use WEX_BENCH_WRITER_MB for quick runs.

#include "bench/Environment.h"
#include "bench/PeakMemory.h"
#include "bench/RatioTable.h"
#include "bench/SyntheticImage.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "bench/Failure.h"
#include "Core/Common/MemoryBlock.h"
#include "Core/Common/OperatingSystem/MemoryPages.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"
#include "Core/DataObjects/FrameTransformerChain.h"
#include "Core/DataObjects/RecordedFrame.h"
#include "Core/DataObjects/RecordedImage.h"
#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/ParallelFrameWriter.h"
#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/ImageWriterFile.h"
#include "Core/Sets/StreamSetWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace
{
constexpr unsigned int Width = Bench::ImageWidth;
constexpr unsigned int Height = Bench::ImageHeight;
constexpr std::uint64_t FrameBytes = std::uint64_t(Width) * Height * 2;
constexpr double MB = 1e6;

double passMegabytes()
{
    return double(Bench::countFromEnvironment("WEX_BENCH_WRITER_MB", 2000));
}

std::size_t queueBound()
{
    return Bench::countFromEnvironment("WEX_BENCH_WRITER_QUEUE", 8);
}

//! Images of a pass: about WEX_BENCH_WRITER_MB of pixels, at least one.
unsigned int imagesPerPass(unsigned int cameras)
{
    const double images = std::round(passMegabytes() * MB / double(FrameBytes * cameras));
    return std::max(1u, static_cast<unsigned int>(images));
}

double passBytes(unsigned int cameras)
{
    return double(FrameBytes) * cameras * imagesPerPass(cameras);
}

QTemporaryDir& root()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-stream-writers-XXXXXX"));
    return dir;
}

//! A path in the root not used before in this run.
QString freshPath(const char* what)
{
    static std::atomic<unsigned int> counter{0};
    return root().path() + QStringLiteral("/%1-%2").arg(QLatin1String(what)).arg(counter++);
}

//! The frame of camera c: its own noise, the same in every image.
const std::vector<std::uint16_t>& cameraFrame(unsigned int camera)
{
    static std::map<unsigned int, std::vector<std::uint16_t>> frames;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = frames.find(camera);
    if (found == frames.end())
    {
        std::vector<std::uint16_t> pixels(std::size_t(Width) * Height);
        Bench::makeCameraFrame(camera, pixels.data());
        found = frames.emplace(camera, std::move(pixels)).first;
    }
    return found->second;
}

//! The largest single write() of the stream writer's frame-data files; 0 writes a frame at once.
std::uint64_t writerChunkSize()
{
    const SetApi::ImageWritingStrategy strategy = SetApi::ImageWriter::writingStrategy();
    return SetApi::ImageWriterFile(strategy.m_maxChunkSize, strategy.m_maxParallelWrites).chunkSize();
}

BufferApi::BufferPackType_t packType(int pack)
{
    return static_cast<BufferApi::BufferPackType_t>(pack);
}

//! fdatasync of every file of the set: its folder's files and its ".set" file.
void syncSet(const QString& folder)
{
    QStringList files{folder + QStringLiteral(".set")};
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files.push_back(it.next());
    for (const QString& file : files)
    {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        if (fd < 0)
            throw std::runtime_error("cannot open a file of the set to sync it: " + file.toStdString());
        const bool synced = ::fdatasync(fd) == 0;
        ::close(fd);
        if (!synced)
            throw std::runtime_error("fdatasync of a file of the set failed: " + file.toStdString());
    }
}

void removeSet(const QString& folder)
{
    QDir(folder).removeRecursively();
    QFile::remove(folder + QStringLiteral(".set"));
}

//! Images whose memory every way cycles through: the queue's bound, the image being written,
//! the one being made and one to spare. Each way reads its frames from as many distinct
//! blocks, so that none writes from memory the processor's caches keep warm for it.
std::size_t ringImages()
{
    return queueBound() + 3;
}

//! A copy of camera c's frame in memory of the policy the library's frames have: huge pages
//! asked for before the first touch.
using FrameCopy = std::unique_ptr<std::uint16_t[]>;

FrameCopy copyOfFrame(unsigned int camera)
{
    FrameCopy copy = std::make_unique_for_overwrite<std::uint16_t[]>(std::size_t(Width) * Height);
    RTE::MemoryPages::AdviseHugePages(copy.get(), FrameBytes);
    std::memcpy(copy.get(), cameraFrame(camera).data(), FrameBytes);
    return copy;
}

//! The reference's copies of camera c's frame, ringImages() of them, made once.
const std::vector<FrameCopy>& cameraSlots(unsigned int camera)
{
    static std::map<unsigned int, std::vector<FrameCopy>> byCamera;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<FrameCopy>& copies = byCamera[camera];
    while (copies.size() < ringImages())
        copies.push_back(copyOfFrame(camera));
    return copies;
}

//! ringImages() buffers of one image of `cameras` frames, made once per camera count.
const std::vector<std::unique_ptr<BufferApi::I_Buffer>>& cameraBuffers(unsigned int cameras)
{
    static std::map<unsigned int, std::vector<std::unique_ptr<BufferApi::I_Buffer>>> buffers;
    std::vector<std::unique_ptr<BufferApi::I_Buffer>>& list = buffers[cameras];
    while (list.size() < ringImages())
    {
        std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
        for (unsigned int c = 0; c < cameras; ++c)
        {
            BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(Width, Height, 1, BufferApi::DT_WORD);
            std::memcpy(frame->GetRawPointer(0), cameraFrame(c).data(), FrameBytes);
        }
        list.push_back(std::move(buffer));
    }
    return list;
}

//! The frame memory of a frame grabber: a ring of frames filled once with the cameras'
//! frames; a recorded image borrows one slot per camera and gives it back when it is
//! destroyed. A producer waits for a free slot (none does while the ring has more slots
//! than the queue bound plus the image being written and the one being made).
class FrameRing
{
public:
    FrameRing(unsigned int cameras, std::size_t imagesHeld) : m_cameras(cameras)
    {
        for (std::size_t i = 0; i < imagesHeld; ++i)
            for (unsigned int c = 0; c < cameras; ++c)
            {
                m_slots.push_back(copyOfFrame(c));
                m_free.push_back(m_slots.size() - 1);
            }
    }

    //! A slot holding camera c's frame.
    std::unique_ptr<RTE::MemoryBlock> take(unsigned int camera)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            const auto found = std::find_if(m_free.begin(), m_free.end(),
                                            [&](std::size_t slot) { return slot % m_cameras == camera; });
            if (found != m_free.end())
            {
                const std::size_t slot = *found;
                m_free.erase(found);
                return std::make_unique<Slot>(*this, slot);
            }
            m_returned.wait(lock);
        }
    }

private:
    class Slot : public RTE::MemoryBlock
    {
    public:
        Slot(FrameRing& ring, std::size_t index) : m_ring(ring), m_index(index) {}
        ~Slot() override { m_ring.giveBack(m_index); }
        void* get() const override { return m_ring.m_slots[m_index].get(); }
        std::uint64_t size() const override { return FrameBytes; }
        void release() override {}

    private:
        FrameRing& m_ring;
        std::size_t m_index;
    };

    void giveBack(std::size_t slot)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_free.push_back(slot);
        }
        m_returned.notify_all();
    }

    unsigned int m_cameras;
    std::vector<FrameCopy> m_slots;
    std::vector<std::size_t> m_free;
    std::mutex m_mutex;
    std::condition_variable m_returned;
};

std::unique_ptr<DataObjects::RecordedFrame> rawFrame(std::unique_ptr<RTE::MemoryBlock> memory, QSize size)
{
    return std::make_unique<DataObjects::RecordedFrame>(size, std::move(memory),
                                                        std::make_unique<DataObjects::FrameDecoder::Raw16>(),
                                                        DataObjects::FrameTransformerChain());
}

//! One recorded image in frames of the ring.
std::shared_ptr<const DataObjects::RecordedImage> recordedImage(FrameRing& ring, unsigned int cameras)
{
    std::vector<std::unique_ptr<DataObjects::RecordedFrame>> frames;
    for (unsigned int c = 0; c < cameras; ++c)
        frames.push_back(rawFrame(ring.take(c), QSize(int(Width), int(Height))));
    return std::make_shared<const DataObjects::RecordedImage>(std::move(frames));
}

//! One recorded image with every frame in memory of its own, allocated and filled here.
std::shared_ptr<const DataObjects::RecordedImage> recordedImage(unsigned int cameras, std::uint64_t frameBytes,
                                                                QSize size)
{
    std::vector<std::unique_ptr<DataObjects::RecordedFrame>> frames;
    for (unsigned int c = 0; c < cameras; ++c)
    {
        auto memory = std::make_unique<RTE::HeapMemory>(static_cast<unsigned long>(frameBytes));
        std::memcpy(memory->get(), cameraFrame(c).data(), frameBytes);
        frames.push_back(rawFrame(std::move(memory), size));
    }
    return std::make_shared<const DataObjects::RecordedImage>(std::move(frames));
}

// ---- the passes ------------------------------------------------------------------------

//! Stores `images` buffers (cycling through the camera buffers), closes the writer and
//! syncs the set.
void storeBuffersPass(int pack, unsigned int cameras, unsigned int images, const QString& folder)
{
    const std::vector<std::unique_ptr<BufferApi::I_Buffer>>& buffers = cameraBuffers(cameras);
    {
        SetApi::BufferStreamWriter writer(folder, SetApi::I_Set::SET_TYPE_IMAGE, packType(pack));
        for (unsigned int i = 0; i < images; ++i)
            writer.Store(buffers[i % buffers.size()].get());
    }
    syncSet(folder);
}

//! Records `images` images through the asynchronous writer, closes it and syncs the set;
//! returns the peak of pendingImages seen after each store. The images' frames are those
//! of the ring, or, without one, memory of their own made for each image.
std::size_t recordPass(int pack, unsigned int cameras, unsigned int images, const QString& folder,
                       FrameRing* ring = nullptr)
{
    std::size_t peak = 0;
    {
        SetApi::StreamSetWriter writer(folder, packType(pack));
        writer.setMaxPendingImages(queueBound());
        for (unsigned int i = 0; i < images; ++i)
        {
            writer.store(ring ? recordedImage(*ring, cameras)
                              : recordedImage(cameras, FrameBytes, QSize(int(Width), int(Height))));
            peak = std::max(peak, writer.pendingImages());
        }
        writer.close();
        if (writer.hasError())
            throw std::runtime_error("the stream-set writer failed: " + writer.errorText().toStdString());
    }
    syncSet(folder);
    return peak;
}

//! One thread per camera writes its frame `images` times to its own file (zlib-packed
//! first for pack type 2) in the writer's chunk size and syncs it.
void referencePass(int pack, unsigned int cameras, unsigned int images, const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the reference folder");
    const std::uint64_t chunk = writerChunkSize();
    std::vector<std::string> errors(cameras);
    std::vector<std::thread> threads;
    for (unsigned int c = 0; c < cameras; ++c)
        threads.emplace_back([&, c] {
            const std::string path = QFile::encodeName(folder + QStringLiteral("/camera-%1").arg(c)).toStdString();
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
            {
                errors[c] = "cannot create " + path;
                return;
            }
            const std::vector<FrameCopy>& copies = cameraSlots(c);
            std::vector<Bytef> packed(pack == 2 ? compressBound(FrameBytes) : 0);
            for (unsigned int i = 0; i < images && errors[c].empty(); ++i)
            {
                const auto* pixels = reinterpret_cast<const Bytef*>(copies[i % copies.size()].get());
                const Bytef* data = pixels;
                std::uint64_t size = FrameBytes;
                if (pack == 2)
                {
                    uLongf length = packed.size();
                    if (compress2(packed.data(), &length, pixels, FrameBytes, Z_DEFAULT_COMPRESSION) != Z_OK)
                    {
                        errors[c] = "compress2 failed";
                        break;
                    }
                    data = packed.data();
                    size = length;
                }
                const std::uint64_t piece = chunk == 0 ? size : chunk;
                for (std::uint64_t done = 0; done < size;)
                {
                    const ssize_t written = ::write(fd, data + done, std::min(piece, size - done));
                    if (written <= 0)
                    {
                        errors[c] = "write failed";
                        break;
                    }
                    done += std::uint64_t(written);
                }
            }
            if (::fdatasync(fd) != 0 && errors[c].empty())
                errors[c] = "fdatasync failed";
            ::close(fd);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& error : errors)
        if (!error.empty())
            throw std::runtime_error(error);
}

// ---- the benchmarks --------------------------------------------------------------------

//! Peaks of pendingImages over the timed passes, by shape.
std::map<std::pair<int, unsigned int>, std::size_t>& pendingPeaks()
{
    static std::map<std::pair<int, unsigned int>, std::size_t> peaks;
    return peaks;
}

//! Throws unless the set opens through the set factory with `images` images and its last
//! image holds the cameras' frames: a writer that loses or garbles images is not measured.
void checkSet(const QString& folder, unsigned int cameras, unsigned int images)
{
    const std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(folder, false);
    if (!set || set->getSize() != images)
        throw std::runtime_error("the written set does not hold every image: " + folder.toStdString());
    const std::unique_ptr<BufferApi::I_Buffer> last = set->LoadBuffer(images - 1);
    if (!last || last->GetFrameCount() != cameras)
        throw std::runtime_error("the last image of the written set has not a frame per camera");
    for (unsigned int c = 0; c < cameras; ++c)
    {
        auto* frame = dynamic_cast<BufferApi::I_FrameImage*>(last->GetFrame(c));
        if (!frame || frame->GetDataType() != BufferApi::DT_WORD || frame->GetSizeX() != Width ||
            frame->GetSizeY() != Height || std::memcmp(frame->GetRawPointer(0), cameraFrame(c).data(), FrameBytes) != 0)
            throw std::runtime_error("a frame of the written set differs from the camera's frame");
    }
}

//! Runs the pass of each iteration timed, its check (the library's passes) and cleaning-up
//! untimed; a failure ends the benchmark with its message.
template <typename Pass>
void timedPasses(benchmark::State& state, const char* what, Pass pass, bool check = true)
{
    const int pack = static_cast<int>(state.range(0));
    const auto cameras = static_cast<unsigned int>(state.range(1));
    try
    {
        // The data is made before the first pass, outside the timing.
        for (unsigned int c = 0; c < cameras; ++c)
            cameraSlots(c);
        cameraBuffers(cameras);
        for (auto _ : state)
        {
            const QString folder = freshPath(what);
            pass(pack, cameras, imagesPerPass(cameras), folder);
            state.PauseTiming();
            if (check)
                checkSet(folder, cameras, imagesPerPass(cameras));
            removeSet(folder);
            state.ResumeTiming();
        }
    }
    catch (...)
    {
        state.SkipWithError(Bench::currentFailure().c_str());
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(passBytes(cameras) * double(state.iterations())));
}

void BM_StoreBuffers(benchmark::State& state)
{
    timedPasses(state, "store", storeBuffersPass);
}

void BM_RecordImages(benchmark::State& state)
{
    std::size_t peak = 0;
    const auto cameras = static_cast<unsigned int>(state.range(1));
    FrameRing ring(cameras, ringImages());
    timedPasses(state, "record", [&](int pack, unsigned int, unsigned int images, const QString& folder) {
        peak = std::max(peak, recordPass(pack, cameras, images, folder, &ring));
    });
    std::size_t& kept = pendingPeaks()[{static_cast<int>(state.range(0)), static_cast<unsigned int>(state.range(1))}];
    kept = std::max(kept, peak);
    state.counters["peak_pending"] = double(peak);
}

void BM_WriteReference(benchmark::State& state)
{
    timedPasses(state, "reference", referencePass, false);
}

void shapes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"pack", "cameras"});
    for (int pack : {0, 2})
        for (int cameras : {1, 2, 4})
            b->Args({pack, cameras});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

BENCHMARK(BM_StoreBuffers)->Apply(shapes);
BENCHMARK(BM_RecordImages)->Apply(shapes);
BENCHMARK(BM_WriteReference)->Apply(shapes);

std::string shape(int pack, unsigned int cameras)
{
    return "/pack:" + std::to_string(pack) + "/cameras:" + std::to_string(cameras);
}

std::string cameraText(unsigned int cameras)
{
    return std::to_string(cameras) + (cameras == 1 ? " camera" : " cameras");
}

// ---- figures after the table -----------------------------------------------------------

void printPendingPeaks()
{
    for (const auto& [key, peak] : pendingPeaks())
        std::printf("peak pendingImages, StreamSetWriter, pack %d, %s: %zu (bound %zu)\n", key.first,
                    cameraText(key.second).c_str(), peak, queueBound());
}

//! The memory a pass adds at its peak: a few synchronous stores, and enough recorded images
//! to fill the queue twice over (a full pass would show the same peak, in minutes for zlib).
void printPeakMemory()
{
    const double frameMB = double(FrameBytes) / MB;
    for (int pack : {0, 2})
        for (unsigned int cameras : {1u, 2u, 4u})
        {
            const double imageMB = frameMB * cameras;
            const std::string what = "pack " + std::to_string(pack) + ", " + cameraText(cameras);
            // A shape the benchmark filter leaves out is left out here too.
            const bool storeWanted = !Bench::excludedByFilter("BM_StoreBuffers" + shape(pack, cameras));
            const bool recordWanted = !Bench::excludedByFilter("BM_RecordImages" + shape(pack, cameras));
            try
            {
                if (storeWanted)
                {
                    cameraBuffers(cameras);
                    const unsigned int images = std::min(imagesPerPass(cameras), 4u);
                    const QString folder = freshPath("memory-store");
                    const double added =
                        Bench::peakAddedMegabytes([&] { storeBuffersPass(pack, cameras, images, folder); });
                    removeSet(folder);
                    const std::string verdict = pack != 0                       ? "information"
                                                : added >= 0 && added < frameMB ? "met"
                                                                                : "NOT MET";
                    std::printf("peak memory, Store of buffers, %s, %u images: %.1f MB added; one frame %.1f MB (%s)\n",
                                what.c_str(), images, added, frameMB, verdict.c_str());
                }
                if (recordWanted)
                {
                    for (unsigned int c = 0; c < cameras; ++c)
                        cameraFrame(c);
                    const unsigned int images =
                        std::min<unsigned int>(imagesPerPass(cameras), static_cast<unsigned int>(2 * queueBound() + 4));
                    const QString folder = freshPath("memory-record");
                    const double added = Bench::peakAddedMegabytes([&] { recordPass(pack, cameras, images, folder); });
                    removeSet(folder);
                    const double limit = double(queueBound() + 2) * imageMB + 64.0;
                    std::printf("peak memory, StreamSetWriter, %s, %u images: %.1f MB added; (bound %zu + 2) x image "
                                "%.1f MB + 64 MB = %.1f MB (%s)\n",
                                what.c_str(), images, added, queueBound(), imageMB, limit,
                                added >= 0 && added <= limit ? "met" : "NOT MET");
                }
            }
            catch (...)
            {
                std::printf("peak memory, %s: FAILED (%s)\n", what.c_str(), Bench::currentFailure().c_str());
            }
        }
}

//! A frame writer that only takes the bytes.
class DiscardingFrameWriter : public DataObjects::RecordedFrameWriter
{
public:
    void write(const RTE::MemoryBlock& encodedData) override { m_bytes += encodedData.size(); }

private:
    std::uint64_t m_bytes = 0;
};

double processCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

//! The CPU time of the process during one second in which a parallel frame writer of four
//! workers, started by one image, waits for the next; nothing else runs in the process.
void printIdleCpu()
{
    constexpr unsigned int Workers = 4;
    try
    {
        std::vector<std::shared_ptr<DataObjects::RecordedFrameWriter>> writers;
        for (unsigned int w = 0; w < Workers; ++w)
            writers.push_back(std::make_shared<DiscardingFrameWriter>());
        SetApi::ParallelFrameWriter writer(writers);
        const QStringList errors = writer.write(*recordedImage(Workers, 2 * 64 * 64, QSize(64, 64)));
        if (!errors.isEmpty())
            throw std::runtime_error("the parallel frame writer failed: " +
                                     errors.join(QStringLiteral("; ")).toStdString());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double cpuBefore = processCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double cpu = processCpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        const double share = 100.0 * cpu / wall;
        std::printf("idle CPU, parallel frame writer of %u workers: %.2f ms in %.2f s = %.3f %% of a core; goal < 1 "
                    "%% (%s)\n",
                    Workers, cpu * 1e3, wall, share, share < 1.0 ? "met" : "NOT MET");
    }
    catch (...)
    {
        std::printf("idle CPU, parallel frame writer: FAILED (%s)\n", Bench::currentFailure().c_str());
    }
}
} // namespace

int main(int argc, char** argv)
{
    // The library finds its settings (feature flags among them) through the application;
    // they are looked for in the temporary folder, so that the program leaves no trace in
    // the user's configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root().path()));
    QCoreApplication application(argc, argv);
    std::printf("stream-set writers: %u x %u 16-bit frames, passes of about %.0f MB (%u / %u / %u images of 1 / 2 / "
                "4 cameras), queue bound %zu, frame-data chunk %s, in %s\n",
                Width, Height, passMegabytes(), imagesPerPass(1), imagesPerPass(2), imagesPerPass(4), queueBound(),
                writerChunkSize() == 0 ? "a whole frame" : (std::to_string(writerChunkSize()) + " bytes").c_str(),
                QDir::tempPath().toLocal8Bit().constData());
    std::vector<Bench::RatioRow> rows;
    for (int pack : {0, 2})
        for (unsigned int cameras : {1u, 2u, 4u})
        {
            const std::string suffix = shape(pack, cameras);
            const std::string what = cameraText(cameras) + ", pack " + std::to_string(pack);
            rows.push_back({"Store of buffers vs write(), " + what, "BM_StoreBuffers" + suffix,
                            "BM_WriteReference" + suffix, 0.9});
            rows.push_back(
                {"StreamSetWriter vs write(), " + what, "BM_RecordImages" + suffix, "BM_WriteReference" + suffix, 0.9});
        }
    const int status = Bench::runWithRatioTable(argc, argv, rows);
    printPendingPeaks();
    printPeakMemory();
    printIdleCpu();
    Bench::printMachineLoad("the end of the extra figures");
    return status;
}
