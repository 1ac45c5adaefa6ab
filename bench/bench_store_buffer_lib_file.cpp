// Throughput of the set layer's writer (StoreBufferLibFile::store) on an image buffer of
// 2560 x 2160 unsigned 16-bit camera frames (the size of bench_buffer_files), for the pack
// types 0 (unpacked), 2 (zlib), 20 (LZ4) and 19 (IMX, rows packed independently), with and
// without plane-wise storage, beside ExportBuffer of the same frames as a buffer and plain
// write() of the same bytes, interleaved. Bytes per second count the unpacked image
// bytes; the ratio table at the end
// compares each path with its reference and its goal.
//
// An image buffer always has masks: the store writes them (all valid here) as ExportBuffer
// writes those of the buffer, half as many bytes again as the pixels; the unpacked store
// also runs without them (disableMaskStorage). The references write the same bytes: each
// frame's pixels, and with masks each frame's mask bytes after them (packed by zlib beside a
// plane-wise store, which packs its mask planes whatever the pixels' pack type). The store replaces a
// file safely (written beside it, synced, renamed into place), so the goals compare it with
// write() + fdatasync() + rename(); plain write() into the page cache is shown without goal,
// and so are the comparisons with ExportBuffer, which shares the store's code. Every store
// with a goal runs paired with its reference (both once in every iteration, in alternating
// order): the unpacked ones with write() + fdatasync() + rename() (BM_StoreUnpackedPaired),
// the packed plane-wise ones with their plain zlib/LZ4 references (BM_StorePaired), each
// packing into a block allocated per plane.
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
#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

//! The image buffer of camera frames, each with its own noise as a recording has.
const Frames& cameraFrames()
{
    static const std::unique_ptr<Frames> frames = [] {
        auto buffer = std::make_unique<Frames>(Bench::ImageWidth, Bench::ImageHeight, 1, frameCount(), true);
        for (unsigned int f = 0; f < frameCount(); ++f)
            Bench::makeCameraFrame(f, buffer->getFrame(f).getPlane(0).GetRawPointer());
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

//! Writes all of `bytes` to `fd`; false (the benchmark marked failed) on an error.
bool writeAll(int fd, const char* bytes, std::uint64_t size, benchmark::State& state)
{
    for (std::uint64_t done = 0; done < size;)
    {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0)
        {
            state.SkipWithError("write failed");
            return false;
        }
        done += std::uint64_t(n);
    }
    return true;
}

//! write() of every frame's pixel bytes (and with `masks` its mask bytes) to a new file, as
//! a writer without any format would; with `replacing`, into a file beside the target,
//! fdatasync() and rename() over the target, as a writer that keeps the old file until the
//! new one is complete. With `packedMasks`, each mask is packed by zlib's compress() into
//! a block allocated per plane before it is written, as a plane-wise store packs its mask
//! planes whatever the pack type of the pixels. False (the benchmark marked failed) on an
//! error.
bool writeFramesReference(bool replacing, bool masks, benchmark::State& state, bool packedMasks = false)
{
    const Frames& frames = cameraFrames();
    const std::uint64_t maskBytes = frameBytes() / sizeof(unsigned short);
    const QByteArray path = (folder().path() + QStringLiteral("/reference.bin")).toLocal8Bit();
    const QByteArray target = replacing ? path + ".new" : path;
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool written = fd >= 0;
    if (!written)
        state.SkipWithError("open failed");
    for (unsigned int f = 0; written && f < frames.getFrameCount(); ++f)
    {
        const auto& plane = frames.getFrame(f).getPlane(0);
        written = writeAll(fd, reinterpret_cast<const char*>(plane.GetRawPointer()), frameBytes(), state);
        const auto* mask = reinterpret_cast<const char*>(plane.GetMask().GetRawPointer());
        if (written && masks && !packedMasks)
            written = writeAll(fd, mask, maskBytes, state);
        else if (written && masks)
        {
            uLongf length = compressBound(uLong(maskBytes));
            const std::unique_ptr<char[]> packed(new char[length]);
            written = compress(reinterpret_cast<Bytef*>(packed.get()), &length, reinterpret_cast<const Bytef*>(mask),
                               uLong(maskBytes)) == Z_OK &&
                      writeAll(fd, packed.get(), length, state);
        }
    }
    if (replacing && written && ::fdatasync(fd) != 0)
    {
        state.SkipWithError("fdatasync failed");
        written = false;
    }
    if (fd >= 0)
        ::close(fd);
    if (replacing && written)
        ::rename(target.constData(), path.constData());
    return written;
}

void BM_WriteReference(benchmark::State& state)
{
    for (auto _ : state)
        if (!writeFramesReference(state.range(0) != 0, state.range(1) != 0, state))
            break;
    setCounters(state);
}

//! The unpacked store (plane-wise or not, with or without masks) paired with write() of the
//! same bytes (plane-wise, the masks packed by zlib as the store packs them) + fdatasync() +
//! rename(): both once in every iteration, in alternating order,
//! so that both meet the page cache and the disk in the same state. Timed by the time
//! passed: writing and waiting for the disk is the work of both.
void BM_StoreUnpackedPaired(benchmark::State& state)
{
    const bool planeWise = state.range(0) != 0;
    const bool masks = state.range(1) != 0;
    const Frames& frames = cameraFrames();
    const QString path = filePath("paired", 0, planeWise);
    Bench::timeAlternately(
        state, totalBytes(), [&] { store(frames, path, 0, planeWise, masks, state); },
        [&] { writeFramesReference(true, masks, state, planeWise); });
    state.counters["frames"] = frameCount();
    state.counters["file MB"] = double(QFileInfo(path).size()) / 1e6;
}

//! The plain library calls a user would make to store the frames packed, plane by plane:
//! each frame's pixel bytes and then its mask bytes packed by zlib's compress (pack 2) or
//! LZ4_compress_default (pack 20) into a block allocated per plane by new[] (as the store
//! allocates its packed blocks), written, and the file synced and renamed over the target.
void writePackedReference(bool lz4, benchmark::State& state)
{
    const Frames& frames = cameraFrames();
    const std::uint64_t maskBytes = frameBytes() / sizeof(unsigned short);
    const QByteArray path = (folder().path() + QStringLiteral("/reference.packed")).toLocal8Bit();
    const QByteArray target = path + ".new";
    const auto pack = [&](const void* bytes, std::uint64_t size, std::unique_ptr<char[]>& packed) -> std::uint64_t {
        if (lz4)
        {
            const int bound = LZ4_compressBound(int(size));
            packed.reset(new char[std::size_t(bound)]);
            return std::uint64_t(
                std::max(0, LZ4_compress_default(static_cast<const char*>(bytes), packed.get(), int(size), bound)));
        }
        uLongf length = compressBound(uLong(size));
        packed.reset(new char[length]);
        return compress(reinterpret_cast<Bytef*>(packed.get()), &length, static_cast<const Bytef*>(bytes),
                        uLong(size)) == Z_OK
                   ? length
                   : 0;
    };
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool written = fd >= 0;
    for (unsigned int f = 0; written && f < frames.getFrameCount(); ++f)
    {
        const auto& plane = frames.getFrame(f).getPlane(0);
        for (const auto& [bytes, size] : {std::pair<const void*, std::uint64_t>{plane.GetRawPointer(), frameBytes()},
                                          {plane.GetMask().GetRawPointer(), maskBytes}})
        {
            std::unique_ptr<char[]> packed;
            const std::uint64_t length = pack(bytes, size, packed);
            written = written && length > 0 && writeAll(fd, packed.get(), length, state);
        }
    }
    if (written && ::fdatasync(fd) != 0)
        state.SkipWithError("fdatasync failed");
    if (fd >= 0)
        ::close(fd);
    if (!written)
    {
        state.SkipWithError("packing or writing failed");
        return;
    }
    ::rename(target.constData(), path.constData());
}

//! The plane-wise store with masks, packed by zlib (pack 2) or LZ4 (pack 20), paired with
//! its reference (writePackedReference): both once in every iteration, in alternating
//! order, so that the load of a busy machine weighs on both alike. Timed by the processor
//! time of the thread (packing is most of the work): both sides sync the same bytes, and
//! the wait for the disk, which other processes share, is left out ("wall ratio" shows the
//! ratio of the time passed).
void BM_StorePaired(benchmark::State& state)
{
    const int packType = static_cast<int>(state.range(0));
    const Frames& frames = cameraFrames();
    const QString path = filePath("paired", packType, true);
    Bench::timeAlternately(
        state, totalBytes(), [&] { store(frames, path, packType, true, true, state); },
        [&] { writePackedReference(packType == 20, state); }, Bench::PairClock::ThreadCpu);
    state.counters["frames"] = frameCount();
    state.counters["file MB"] = double(QFileInfo(path).size()) / 1e6;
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

BENCHMARK(BM_StorePaired)
    ->ArgName("pack")
    ->Arg(2)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(0.5);
BENCHMARK(BM_StoreUnpackedPaired)
    ->ArgNames({"planes", "masks"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(0.5);
// Plain write() into the page cache, without sync and rename: shown beside the store, no goal.
BENCHMARK(BM_WriteReference)->ArgNames({"replacing", "masks"})->Args({0, 0})->Args({0, 1})->Apply(longRuns);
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
            // Paired: the store and its reference alternate within every iteration.
            {"store, unpacked, no masks / write+sync+rename", "BM_StoreUnpackedPaired/planes:0/masks:0",
             Bench::referenceOf("BM_StoreUnpackedPaired/planes:0/masks:0"), 0.8},
            {"store, unpacked / write+sync+rename", "BM_StoreUnpackedPaired/planes:0/masks:1",
             Bench::referenceOf("BM_StoreUnpackedPaired/planes:0/masks:1"), 0.8},
            {"store, unpacked planes / write+sync+rename", "BM_StoreUnpackedPaired/planes:1/masks:1",
             Bench::referenceOf("BM_StoreUnpackedPaired/planes:1/masks:1"), 0.8},
            {"store, unpacked, no masks / write() unsynced", "BM_Store/pack:0/planes:0/masks:0",
             "BM_WriteReference/replacing:0/masks:0", 0.0},
            {"store, unpacked / write() unsynced", "BM_Store/pack:0/planes:0/masks:1",
             "BM_WriteReference/replacing:0/masks:1", 0.0},
            {"store, unpacked / ExportBuffer", "BM_Store/pack:0/planes:0/masks:1", "BM_Export/pack:0/planes:0", 0.0},
            {"store, unpacked planes / ExportBuffer", "BM_Store/pack:0/planes:1/masks:1", "BM_Export/pack:0/planes:1",
             0.0},
            {"store, zlib planes / compress+write+sync+rename", "BM_StorePaired/pack:2",
             Bench::referenceOf("BM_StorePaired/pack:2"), 0.9},
            {"store, LZ4 planes / LZ4_compress+write+sync+rename", "BM_StorePaired/pack:20",
             Bench::referenceOf("BM_StorePaired/pack:20"), 0.9},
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
