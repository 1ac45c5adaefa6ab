// Throughput of the set layer's writer (StoreBufferLibFile::store) on an image buffer of
// 2560 x 2160 unsigned 16-bit camera frames (the size of bench_buffer_files), for the pack
// types 0 (unpacked), 2 (zlib), 20 (LZ4) and 19 (IMX, rows packed independently), with and
// without plane-wise storage, beside ExportBuffer of the same frames as a buffer and plain
// write() of the same bytes in the same run. Bytes per second count the unpacked image
// bytes; runs repeat three times and report medians, and the ratio table at the end
// compares each path with its reference and its goal.
//
// An image buffer always has masks: the store writes them (all valid here) as ExportBuffer
// writes those of the buffer, half as many bytes again as the pixels; the unpacked store
// also runs without them (disableMaskStorage), which writes the bytes that write() writes.
// The store replaces a file safely (written beside it, synced, renamed into place), so
// write() runs plain and with fdatasync() and rename() as well.
//
// "extra MB" is the memory a store (or an export) adds at its peak beyond the object it
// writes; the goal is at most one frame ("frame MB") unpacked, and one frame plus one
// packed block otherwise.
//
// The number of frames is 40 by default (about 440 MB); WEX_BENCH_FRAMES changes it. The
// files go to $TMPDIR (or /tmp) and are removed at the end.

#include "Buffer2File.IM7/BufferImportExport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageBufferToBuffer.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"
#include "bench/Environment.h"
#include "bench/PeakMemory.h"
#include "bench/RatioTable.h"
#include "bench/SyntheticImage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace
{
using Frames = DataObjects::ImageBuffer<unsigned short>;

const auto frameCount = Bench::cameraFrameCount;
const auto frameBytes = Bench::cameraFrameBytes;
const auto totalBytes = Bench::cameraTotalBytes;

QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-store-buffer-lib-file-XXXXXX"));
    return dir;
}

//! The image buffer of camera frames, each a copy of the synthetic image with a frame
//! number in its first pixel (so that no two frames are equal).
const Frames& cameraFrames()
{
    static const std::unique_ptr<Frames> frames = [] {
        auto buffer = std::make_unique<Frames>(Bench::ImageWidth, Bench::ImageHeight, 1, frameCount(), true);
        const auto& image = Bench::syntheticImage();
        for (unsigned int f = 0; f < frameCount(); ++f)
        {
            unsigned short* pixels = buffer->getFrame(f).getPlane(0).GetRawPointer();
            std::memcpy(pixels, image.data(), image.size());
            pixels[0] = static_cast<unsigned short>(f);
        }
        return buffer;
    }();
    return *frames;
}

//! The same frames as a buffer of the buffer model, with masks, as ExportBuffer takes them.
const BufferApi::I_Buffer& cameraBuffer()
{
    static const std::unique_ptr<BufferApi::I_Buffer> buffer =
        DataObjects::CreateBufferFromImageBufferT(cameraFrames(), true);
    return *buffer;
}

QString filePath(const char* kind, int packType, bool planeWise)
{
    return folder().path() + QStringLiteral("/%1_%2_%3.im7").arg(QLatin1String(kind)).arg(packType).arg(planeWise);
}

void setCounters(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(totalBytes()));
    state.counters["frames"] = frameCount();
}

using Bench::peakAddedMegabytes;

void setPeakCounters(benchmark::State& state, double addedMegabytes, const QString& path)
{
    state.counters["extra MB"] = addedMegabytes;
    state.counters["frame MB"] = double(frameBytes()) / 1e6;
    state.counters["file MB"] = double(QFileInfo(path).size()) / 1e6;
}

bool store(const Frames& frames, const QString& path, int packType, bool planeWise, bool masks, benchmark::State& state)
{
    SetApi::StoreBufferLibFile writer(path);
    writer.setPackType(static_cast<BufferApi::BufferPackType_t>(packType));
    writer.setPlaneWiseStorage(planeWise);
    if (!masks)
        writer.disableMaskStorage();
    if (writer.store(frames))
        return true;
    state.SkipWithError(writer.error().message.toStdString().c_str());
    return false;
}

void BM_Store(benchmark::State& state)
{
    const int packType = static_cast<int>(state.range(0));
    const bool planeWise = state.range(1) != 0;
    const bool masks = state.range(2) != 0;
    const Frames& frames = cameraFrames();
    const QString path = filePath("store", packType, planeWise);
    bool stored = true;
    const double added = peakAddedMegabytes([&] { stored = store(frames, path, packType, planeWise, masks, state); });
    if (!stored)
        return;
    for (auto _ : state)
        if (!store(frames, path, packType, planeWise, masks, state))
            break;
    setCounters(state);
    setPeakCounters(state, added, path);
}

void BM_Export(benchmark::State& state)
{
    const int packType = static_cast<int>(state.range(0));
    const bool planeTable = state.range(1) != 0;
    const BufferApi::I_Buffer& buffer = cameraBuffer();
    const QString path = filePath("export", packType, planeTable);
    const double added = peakAddedMegabytes([&] {
        BufferApi::ExportBuffer(&buffer, path, {{"PackType", packType}, {"PlaneTable", planeTable}});
    });
    for (auto _ : state)
        BufferApi::ExportBuffer(&buffer, path, {{"PackType", packType}, {"PlaneTable", planeTable}});
    setCounters(state);
    setPeakCounters(state, added, path);
}

//! write() of every frame's pixel bytes to a new file, as a writer without any format
//! would; with `replacing`, into a file beside the target, fdatasync() and rename() over
//! the target, as a writer that keeps the old file until the new one is complete.
void BM_WriteReference(benchmark::State& state)
{
    const bool replacing = state.range(0) != 0;
    const Frames& frames = cameraFrames();
    const QByteArray path = (folder().path() + QStringLiteral("/reference.bin")).toLocal8Bit();
    const QByteArray target = replacing ? path + ".new" : path;
    for (auto _ : state)
    {
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (unsigned int f = 0; f < frames.getFrameCount(); ++f)
        {
            const auto* bytes = reinterpret_cast<const char*>(frames.getFrame(f).getPlane(0).GetRawPointer());
            for (std::uint64_t done = 0; done < frameBytes();)
            {
                const ssize_t n = ::write(fd, bytes + done, frameBytes() - done);
                if (n <= 0)
                {
                    state.SkipWithError("write failed");
                    break;
                }
                done += std::uint64_t(n);
            }
        }
        if (replacing)
            ::fdatasync(fd);
        ::close(fd);
        if (replacing)
            ::rename(target.constData(), path.constData());
    }
    setCounters(state);
}

void longRuns(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}

void packTypes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"pack", "planes"});
    for (const int packType : {0, 2, 20, 19})
        for (const int planeWise : {0, 1})
            benchmark->Args({packType, planeWise});
    longRuns(benchmark);
}

BENCHMARK(BM_WriteReference)->ArgName("replacing")->Arg(0)->Arg(1)->Apply(longRuns);
BENCHMARK(BM_Export)->Apply(packTypes);
//! The store with masks (an image buffer always has them, all valid here) and, unpacked,
//! without them (disableMaskStorage), which writes the bytes that write() writes.
void stores(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"pack", "planes", "masks"});
    for (const int packType : {0, 2, 20, 19})
        for (const int planeWise : {0, 1})
            benchmark->Args({packType, planeWise, 1});
    benchmark->Args({0, 0, 0});
    longRuns(benchmark);
}

BENCHMARK(BM_Store)->Apply(stores);
} // namespace

int main(int argc, char** argv)
{
    return Bench::runWithRatioTable(
        argc, argv,
        {
            {"store, unpacked, no masks / write()", "BM_Store/pack:0/planes:0/masks:0", "BM_WriteReference/replacing:0",
             0.8},
            {"store, unpacked, no masks / write+sync+rename", "BM_Store/pack:0/planes:0/masks:0",
             "BM_WriteReference/replacing:1", 0.8},
            {"store, unpacked / write+sync+rename", "BM_Store/pack:0/planes:0/masks:1", "BM_WriteReference/replacing:1",
             0.0},
            {"store, unpacked / ExportBuffer", "BM_Store/pack:0/planes:0/masks:1", "BM_Export/pack:0/planes:0", 0.9},
            {"store, unpacked planes / ExportBuffer", "BM_Store/pack:0/planes:1/masks:1", "BM_Export/pack:0/planes:1",
             0.9},
            {"store, zlib / ExportBuffer", "BM_Store/pack:2/planes:0/masks:1", "BM_Export/pack:2/planes:0", 0.0},
            {"store, zlib planes / ExportBuffer", "BM_Store/pack:2/planes:1/masks:1", "BM_Export/pack:2/planes:1", 0.0},
            {"store, LZ4 / ExportBuffer", "BM_Store/pack:20/planes:0/masks:1", "BM_Export/pack:20/planes:0", 0.0},
            {"store, LZ4 planes / ExportBuffer", "BM_Store/pack:20/planes:1/masks:1", "BM_Export/pack:20/planes:1",
             0.0},
            {"store, IMX rows / ExportBuffer", "BM_Store/pack:19/planes:0/masks:1", "BM_Export/pack:19/planes:0", 0.0},
            {"store, IMX rows planes / ExportBuffer", "BM_Store/pack:19/planes:1/masks:1", "BM_Export/pack:19/planes:1",
             0.0},
        });
}
