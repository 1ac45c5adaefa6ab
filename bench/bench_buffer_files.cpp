// Throughput of ExportBuffer and ImportBuffer on a buffer of 2560 x 2160 unsigned 16-bit
// camera frames, for the pack types 0 (unpacked), 1 (IMX), 2 (zlib), 20 (LZ4) and 19 (IMX,
// rows packed independently), with and without plane table, and as legacy IMX (the data
// block of pack type 1) and IMG (that of pack type 0) files, each beside plain write()
// and read() of the same number of bytes through the same folder. Bytes per second count the unpacked image bytes.
// ExportBuffer replaces a file safely (written beside it, synced, renamed into place):
// BM_WriteReferenceReplacing does the same with plain calls, BM_WriteReference writes
// without sync and rename.
//
// Large frames stay in the allocator's heap between iterations (see heapKept).
// "extra MB" is the memory an export or import adds at its peak beyond the data it must
// hold (nothing for an export, the returned buffer for an import); compare it with
// "frame MB".
//
// The number of frames is 40 by default (about 440 MB); WEX_BENCH_FRAMES changes it
// (about 90 frames make 1 GB). The files go to $TMPDIR (or /tmp) and are removed at the end.

#include "Buffer2File.IM7/BufferImportExport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "bench/SyntheticImage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace
{
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;

// Frames are allocated and freed in every iteration. Whether the allocator maps fresh
// pages for them (and the first touch of every page then costs a fault) or reuses its
// heap depends on its history, which differs between the benchmarks; kept in the heap,
// every benchmark after its first iteration measures the copying alone.
[[maybe_unused]] const bool heapKept = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

unsigned int frameCount()
{
    const char* text = std::getenv("WEX_BENCH_FRAMES");
    const int frames = text != nullptr ? std::atoi(text) : 0;
    return frames > 0 ? static_cast<unsigned int>(frames) : 40u;
}

std::uint64_t frameBytes()
{
    return Bench::syntheticImage().size();
}

std::uint64_t totalBytes()
{
    return frameBytes() * frameCount();
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-buffer-files-XXXXXX"));
    return dir;
}

//! The buffer of camera frames, each a copy of the synthetic image with a frame number
//! in its first pixel (so that no two frames are equal).
const BufferApi::I_Buffer& cameraFrames()
{
    static const BufferPtr buffer = [] {
        BufferPtr frames(BufferApi::CreateBuffer());
        const auto& image = Bench::syntheticImage();
        for (unsigned int f = 0; f < frameCount(); ++f)
        {
            BufferApi::I_FrameImage* frame =
                frames->CreateFrameImage(Bench::ImageWidth, Bench::ImageHeight, 1, BufferApi::DT_WORD);
            std::memcpy(frame->GetRawPointer(0), image.data(), image.size());
            static_cast<std::uint16_t*>(frame->GetRawPointer(0))[0] = static_cast<std::uint16_t>(f);
        }
        return frames;
    }();
    return *buffer;
}

QString filePath(int packType, bool planeTable)
{
    return folder().path() + QStringLiteral("/frames_%1_%2.im7").arg(packType).arg(planeTable ? 1 : 0);
}

void setCounters(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(totalBytes()));
    state.counters["frames"] = frameCount();
}

//! A figure in kB ("VmRSS", "VmHWM") of /proc/self/status; 0 when it is missing.
std::uint64_t statusKilobytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toULongLong();
    return 0;
}

//! The memory an operation adds at its peak to what the process holds before it: freed
//! heap memory is handed back first, then the resident-size high-water mark is reset
//! (Linux: "5" into /proc/self/clear_refs) and read again after the operation.
template <typename Operation>
double peakAddedMegabytes(Operation operation)
{
    ::malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const std::uint64_t before = statusKilobytes("VmRSS");
    operation();
    const std::uint64_t peak = statusKilobytes("VmHWM");
    return reset && peak > before ? double(peak - before) * 1024.0 / 1e6 : -1.0;
}

//! Counters of the peak memory: what the operation added beyond the data it must hold
//! (for an import the buffer it returns), beside the size of one frame.
void setPeakCounters(benchmark::State& state, double addedMegabytes, double heldMegabytes)
{
    state.counters["extra MB"] = addedMegabytes < 0.0 ? -1.0 : addedMegabytes - heldMegabytes;
    state.counters["frame MB"] = double(frameBytes()) / 1e6;
}

void BM_Export(benchmark::State& state)
{
    const int packType = static_cast<int>(state.range(0));
    const bool planeTable = state.range(1) != 0;
    const BufferApi::I_Buffer& buffer = cameraFrames();
    const QString path = filePath(packType, planeTable);
    const double added = peakAddedMegabytes([&] {
        BufferApi::ExportBuffer(&buffer, path, {{"PackType", packType}, {"PlaneTable", planeTable}});
    });
    for (auto _ : state)
        BufferApi::ExportBuffer(&buffer, path, {{"PackType", packType}, {"PlaneTable", planeTable}});
    setCounters(state);
    setPeakCounters(state, added, 0.0);
    state.counters["file MB"] = double(QFileInfo(path).size()) / 1e6;
}

void BM_Import(benchmark::State& state)
{
    const int packType = static_cast<int>(state.range(0));
    const bool planeTable = state.range(1) != 0;
    const QString path = filePath(packType, planeTable);
    BufferApi::ExportBuffer(&cameraFrames(), path, {{"PackType", packType}, {"PlaneTable", planeTable}});
    BufferPtr probe;
    const double added = peakAddedMegabytes([&] { probe.reset(BufferApi::ImportBuffer(path, {})); });
    probe.reset();
    for (auto _ : state)
    {
        BufferPtr read(BufferApi::ImportBuffer(path, {}));
        benchmark::DoNotOptimize(read.get());
    }
    setCounters(state);
    setPeakCounters(state, added, double(totalBytes()) / 1e6);
}

QString legacyPath(bool img)
{
    return folder().path() + (img ? QStringLiteral("/frames.img") : QStringLiteral("/frames.imx"));
}

//! ExportBuffer as a legacy file: "IMG" 1 unpacked, 0 IMX-packed.
void BM_ExportLegacy(benchmark::State& state)
{
    const bool img = state.range(0) != 0;
    const QString path = legacyPath(img);
    for (auto _ : state)
        BufferApi::ExportBuffer(&cameraFrames(), path, {{"IMG", img}});
    setCounters(state);
    state.counters["file MB"] = double(QFileInfo(path).size()) / 1e6;
}

void BM_ImportLegacy(benchmark::State& state)
{
    const bool img = state.range(0) != 0;
    const QString path = legacyPath(img);
    BufferApi::ExportBuffer(&cameraFrames(), path, {{"IMG", img}});
    for (auto _ : state)
    {
        BufferPtr read(BufferApi::ImportBuffer(path, {}));
        benchmark::DoNotOptimize(read.get());
    }
    setCounters(state);
}

//! write() of every frame's pixel bytes to the open file.
void writeFrames(int fd, const BufferApi::I_Buffer& buffer, benchmark::State& state)
{
    for (unsigned int f = 0; f < buffer.GetFrameCount(); ++f)
    {
        const auto* bytes =
            static_cast<const char*>(dynamic_cast<BufferApi::I_FrameImage*>(buffer.GetFrame(f))->GetRawPointer(0));
        for (std::uint64_t done = 0; done < frameBytes();)
        {
            const ssize_t n = ::write(fd, bytes + done, frameBytes() - done);
            if (n <= 0)
                state.SkipWithError("write failed");
            done += n > 0 ? std::uint64_t(n) : frameBytes();
        }
    }
}

//! write() of every frame's bytes to a new file, as a writer without any format would.
void BM_WriteReference(benchmark::State& state)
{
    const BufferApi::I_Buffer& buffer = cameraFrames();
    const QByteArray path = (folder().path() + QStringLiteral("/reference.bin")).toLocal8Bit();
    for (auto _ : state)
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        writeFrames(fd, buffer, state);
        ::close(fd);
    }
    setCounters(state);
}

//! write() of every frame's bytes as a file is safely replaced: into a new file beside the
//! target, fdatasync() and rename() over the target, as ExportBuffer does to keep an
//! existing file intact until the new one is complete.
void BM_WriteReferenceReplacing(benchmark::State& state)
{
    const BufferApi::I_Buffer& buffer = cameraFrames();
    const QByteArray path = (folder().path() + QStringLiteral("/reference.bin")).toLocal8Bit();
    const QByteArray temporary = path + ".new";
    for (auto _ : state)
    {
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        writeFrames(fd, buffer, state);
        ::fdatasync(fd);
        ::close(fd);
        ::rename(temporary.constData(), path.constData());
    }
    setCounters(state);
}

//! read() of the same number of bytes into newly allocated memory, one block per frame
//! as the planes of an imported buffer are.
void BM_ReadReference(benchmark::State& state)
{
    const QByteArray path = (folder().path() + QStringLiteral("/reference.bin")).toLocal8Bit();
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const auto& image = Bench::syntheticImage();
        for (unsigned int f = 0; f < frameCount(); ++f)
            if (::write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size()))
                state.SkipWithError("write failed");
        ::close(fd);
    }
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<char[]>> frames;
        const int fd = ::open(path.constData(), O_RDONLY);
        for (unsigned int f = 0; f < frameCount(); ++f)
        {
            frames.emplace_back(new char[frameBytes()]);
            for (std::uint64_t done = 0; done < frameBytes();)
            {
                const ssize_t n = ::read(fd, frames.back().get() + done, frameBytes() - done);
                if (n <= 0)
                {
                    state.SkipWithError("read failed");
                    break;
                }
                done += std::uint64_t(n);
            }
        }
        ::close(fd);
        benchmark::DoNotOptimize(frames.data());
    }
    setCounters(state);
}

void packTypes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"pack", "table"});
    for (const int packType : {0, 1, 2, 20, 19})
        for (const int planeTable : {0, 1})
            benchmark->Args({packType, planeTable});
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
}

BENCHMARK(BM_WriteReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_WriteReferenceReplacing)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Export)->Apply(packTypes);
BENCHMARK(BM_ReadReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Import)->Apply(packTypes);
BENCHMARK(BM_ExportLegacy)->ArgName("img")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ImportLegacy)->ArgName("img")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
} // namespace

BENCHMARK_MAIN();
