// Throughput of ExportBuffer and ImportBuffer on a buffer of 2560 x 2160 unsigned 16-bit
// camera frames (each with its own noise, as in a recording), for the pack types 0 (unpacked), 1 (IMX), 2 (zlib), 20
// (LZ4) and 19 (IMX, rows packed independently), with and without plane table, and as legacy IMX (the data block of
// pack type 1) and IMG (that of pack type 0) files. Bytes per second count the unpacked image bytes.
// Every path with a goal runs paired with what a user would do instead on the same bytes (BM_ImportPaired,
// BM_ExportPaired, BM_LoadPaired and the legacy pairs: both sides once in every iteration, in alternating order):
// read() of the frames into new memory for the unpacked imports and loads, the file mapped + uncompress /
// LZ4_decompress_safe for a packed import, write() + fdatasync() + rename() for the unpacked exports (ExportBuffer
// replaces a file safely: written beside it, synced, renamed into place), compress / LZ4_compress_default + write()
// + fdatasync() + rename() for a packed export. References allocate as the library does: the frames of an import in
// new memory with huge pages asked for, the packed block of an export in new memory without. All run interleaved,
// five repetitions; the ratio table at the end compares each path with its reference and its goal; comparisons of the
// library with itself (IMX with and without plane table, legacy files and IM7, the set layer and ImportBuffer) and
// with plain write() without sync and rename (BM_WriteReference) carry no goal.
//
// Large frames stay in the allocator's heap between iterations (see heapKept); the
// variants with "fresh:1" import into memory newly mapped from the system, as a user's
// first import does, and so does the reference beside them.
// "extra MB" is the memory an export or import adds at its peak beyond the data it must
// hold (nothing for an export, the returned buffer for an import); compare it with
// "frame MB".
//
// The set layer's reader (LoadBufferLibFile) loads the same files into image buffers beside
// ImportBuffer and read(), and reads single planes beside pread() of one plane's bytes; its
// "extra MB" is the memory it adds beyond the image buffer it returns, pixels and masks of
// one byte per pixel (the goal: at most one frame).
//
// The number of frames is 40 by default (about 440 MB); WEX_BENCH_FRAMES changes it
// (about 90 frames make 1 GB). The files go to $TMPDIR (or /tmp) and are removed at the end.

#include "Buffer2File.IM7/BufferImportExport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/OperatingSystem/MemoryPages.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"
#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"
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
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <lz4.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace
{
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;

// Frames are allocated and freed in every iteration. Whether the allocator maps fresh
// pages for them (and the first touch of every page then costs a fault) or reuses its
// heap depends on its history, which differs between the benchmarks; kept in the heap,
// every benchmark after its first iteration measures the copying alone.
using Bench::keepLargeBlocksInTheHeap;
const Bench::LargeBlocksKeptInTheHeap heapKept;

//! While it exists, blocks of a frame and more are mapped fresh from the system and
//! handed back when freed (the allocator's settings before its tuning).
class FreshMemory
{
public:
    explicit FreshMemory(bool active) : m_active(active)
    {
        if (!m_active)
            return;
        mallopt(M_MMAP_THRESHOLD, 128 << 10);
        mallopt(M_TRIM_THRESHOLD, 128 << 10);
        ::malloc_trim(0);
    }
    ~FreshMemory()
    {
        if (m_active)
            keepLargeBlocksInTheHeap();
    }

private:
    bool m_active;
};

const auto frameCount = Bench::cameraFrameCount;
const auto frameBytes = Bench::cameraFrameBytes;
const auto totalBytes = Bench::cameraTotalBytes;

QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-buffer-files-XXXXXX"));
    return dir;
}

//! The buffer of camera frames, each with its own noise as a recording has.
const BufferApi::I_Buffer& cameraFrames()
{
    static const BufferPtr buffer = [] {
        BufferPtr frames(BufferApi::CreateBuffer());
        for (unsigned int f = 0; f < frameCount(); ++f)
        {
            BufferApi::I_FrameImage* frame =
                frames->CreateFrameImage(Bench::ImageWidth, Bench::ImageHeight, 1, BufferApi::DT_WORD);
            Bench::makeCameraFrame(f, static_cast<std::uint16_t*>(frame->GetRawPointer(0)));
        }
        return frames;
    }();
    return *buffer;
}

//! The same frames with their planes one after another in one block of memory, as an
//! import of an LZ4 file makes them; the block is also the contiguous input of the
//! library references.
const BufferApi::I_Buffer& consecutiveCameraFrames()
{
    static const BufferPtr buffer = [] {
        BufferPtr frames(BufferApi::CreateBuffer());
        frames->CreateMultiFrameImage(Bench::ImageWidth, Bench::ImageHeight, BufferApi::DT_WORD, frameCount());
        for (unsigned int f = 0; f < frameCount(); ++f)
            std::memcpy(dynamic_cast<BufferApi::I_FrameImage*>(frames->GetFrame(f))->GetRawPointer(0),
                        dynamic_cast<BufferApi::I_FrameImage*>(cameraFrames().GetFrame(f))->GetRawPointer(0),
                        frameBytes());
        return frames;
    }();
    return *buffer;
}

const char* allFrameBytes()
{
    return static_cast<const char*>(
        dynamic_cast<BufferApi::I_FrameImage*>(consecutiveCameraFrames().GetFrame(0))->GetRawPointer(0));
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

using Bench::peakAddedMegabytes;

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
    const BufferApi::I_Buffer& buffer = state.range(2) != 0 ? consecutiveCameraFrames() : cameraFrames();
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

//! The file of the pack type, written once.
QString exportedFile(int packType, bool planeTable)
{
    const QString path = filePath(packType, planeTable);
    if (!QFileInfo::exists(path))
        BufferApi::ExportBuffer(&cameraFrames(), path, {{"PackType", packType}, {"PlaneTable", planeTable}});
    return path;
}

void BM_Import(benchmark::State& state)
{
    const int packType = static_cast<int>(state.range(0));
    const bool planeTable = state.range(1) != 0;
    const QString path = exportedFile(packType, planeTable);
    const FreshMemory fresh(state.range(2) != 0);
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

//! ExportBuffer as a legacy file: "IMG" 1 unpacked, 0 IMX-packed. Set up as BM_Export
//! and BM_Import are (one call before the timed ones, the file written once), so that the
//! legacy files and their IM7 pack types are measured alike.
void BM_ExportLegacy(benchmark::State& state)
{
    const bool img = state.range(0) != 0;
    const QString path = legacyPath(img);
    const double added = peakAddedMegabytes([&] { BufferApi::ExportBuffer(&cameraFrames(), path, {{"IMG", img}}); });
    for (auto _ : state)
        BufferApi::ExportBuffer(&cameraFrames(), path, {{"IMG", img}});
    setCounters(state);
    setPeakCounters(state, added, 0.0);
    state.counters["file MB"] = double(QFileInfo(path).size()) / 1e6;
}

void BM_ImportLegacy(benchmark::State& state)
{
    const bool img = state.range(0) != 0;
    const QString path = legacyPath(img);
    if (!QFileInfo::exists(path))
        BufferApi::ExportBuffer(&cameraFrames(), path, {{"IMG", img}});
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
void writeFramesReplacing(benchmark::State& state)
{
    const QByteArray path = (folder().path() + QStringLiteral("/reference.bin")).toLocal8Bit();
    const QByteArray temporary = path + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
    {
        state.SkipWithError("open failed");
        return;
    }
    writeFrames(fd, cameraFrames(), state);
    if (::fdatasync(fd) != 0)
        state.SkipWithError("fdatasync failed");
    ::close(fd);
    ::rename(temporary.constData(), path.constData());
}

//! New memory as the library allocates its planes and blocks: huge pages asked for.
std::unique_ptr<char[]> newBlock(std::uint64_t size)
{
    std::unique_ptr<char[]> block(new char[size]);
    RTE::MemoryPages::AdviseHugePages(block.get(), size);
    return block;
}

//! The frames' bytes in a plain file without any format, written once.
const QByteArray& referenceFile(benchmark::State& state)
{
    static const QByteArray path = [&state] {
        const QByteArray name = (folder().path() + QStringLiteral("/reference.in")).toLocal8Bit();
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        writeFrames(fd, cameraFrames(), state);
        ::close(fd);
        return name;
    }();
    return path;
}

//! read() of the frames' bytes into newly allocated memory, one block per frame as the
//! planes of an imported buffer are.
void readFrames(benchmark::State& state)
{
    std::vector<std::unique_ptr<char[]>> frames;
    const int fd = ::open(referenceFile(state).constData(), O_RDONLY);
    for (unsigned int f = 0; fd >= 0 && f < frameCount(); ++f)
    {
        frames.emplace_back(newBlock(frameBytes()));
        for (std::uint64_t done = 0; done < frameBytes();)
        {
            const ssize_t n = ::read(fd, frames.back().get() + done, frameBytes() - done);
            if (n <= 0)
            {
                state.SkipWithError("read failed");
                ::close(fd);
                return;
            }
            done += std::uint64_t(n);
        }
    }
    if (fd < 0)
        state.SkipWithError("open failed");
    else
        ::close(fd);
    benchmark::DoNotOptimize(frames.data());
}

//! The whole file mapped from the page cache, every page populated at once (as the library
//! maps a file whose block it unpacks); unmapped when it goes.
class MappedFile
{
public:
    MappedFile(const QString& path, benchmark::State& state)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        struct stat status
        {
        };
        if (fd >= 0 && ::fstat(fd, &status) == 0 && status.st_size > 0)
        {
            m_size = std::size_t(status.st_size);
            void* mapping = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (mapping != MAP_FAILED)
            {
                ::madvise(mapping, m_size, MADV_SEQUENTIAL);
                m_bytes = static_cast<const char*>(mapping);
            }
        }
        if (fd >= 0)
            ::close(fd);
        if (m_bytes == nullptr)
            state.SkipWithError("mapping failed");
    }
    ~MappedFile()
    {
        if (m_bytes != nullptr)
            ::munmap(const_cast<char*>(m_bytes), m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const char* bytes() const { return m_bytes; }

private:
    const char* m_bytes = nullptr;
    std::size_t m_size = 0;
};

// The single data block follows the 256-byte header: LZ4 with a 64-bit packed length,
// zlib with a 32-bit one (or 0 and a 64-bit one).
constexpr std::uint64_t BlockStart = 256;

std::uint64_t loadU64(const char* bytes)
{
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

//! LZ4_decompress_safe of the block of a mapped LZ4 file into the frames' memory.
bool unpackLZ4(const char* file, char* frames)
{
    const std::uint64_t packed = loadU64(file + BlockStart);
    return LZ4_decompress_safe(file + BlockStart + 8, frames, int(packed), int(totalBytes())) == int(totalBytes());
}

//! uncompress of the block of a mapped zlib file into the frames' memory.
bool unpackZlib(const char* file, char* frames)
{
    std::uint32_t length32 = 0;
    std::memcpy(&length32, file + BlockStart, 4);
    const std::uint64_t packed = length32 != 0 ? length32 : loadU64(file + BlockStart + 4);
    const std::uint64_t at = BlockStart + (length32 != 0 ? 4 : 12);
    uLongf unpacked = uLongf(totalBytes());
    return uncompress(reinterpret_cast<Bytef*>(frames), &unpacked, reinterpret_cast<const Bytef*>(file + at),
                      uLong(packed)) == Z_OK &&
           unpacked == totalBytes();
}

//! ImportBuffer of the unpacked file (pack 0) or the single-block file of the pack type
//! (2 zlib, 20 LZ4), paired with its reference: read() of the same bytes (readFrames), or
//! the file mapped, then uncompress / LZ4_decompress_safe of its block into new memory for
//! all frames. The frames of either side are new memory with huge pages asked for (the
//! library's planes are, so the reference's blocks are too) and freed in the timed call;
//! whether the system backs them with huge pages changes from second to second on a busy
//! machine, which the pairing shares out evenly. Paired calls are timed by the processor
//! time of the thread, the system's work for it (page faults, copies from the page cache)
//! included: the time passed also counts the time other processes had the processor; its
//! ratio is shown as "wall ratio".
//! ImportBuffer of `path` paired with `reference`, timed by processor time.
template <typename Reference>
void importAlternately(benchmark::State& state, const QString& path, Reference&& reference)
{
    referenceFile(state);
    Bench::timeAlternately(
        state, totalBytes(),
        [&] {
            BufferPtr read(BufferApi::ImportBuffer(path, {}));
            benchmark::DoNotOptimize(read.get());
        },
        reference, Bench::PairClock::ThreadCpu);
    state.counters["frames"] = frameCount();
}

void BM_ImportPaired(benchmark::State& state)
{
    const int packType = static_cast<int>(state.range(0));
    const QString path = exportedFile(packType, false);
    const FreshMemory fresh(state.range(1) != 0);
    const auto unpack = packType == 20 ? &unpackLZ4 : &unpackZlib;
    importAlternately(state, path, [&] {
        if (packType == 0)
        {
            readFrames(state);
            return;
        }
        const MappedFile file(path, state);
        if (file.bytes() == nullptr)
            return;
        std::unique_ptr<char[]> frames = newBlock(totalBytes());
        if (!unpack(file.bytes(), frames.get()))
            state.SkipWithError("block not as expected");
        benchmark::DoNotOptimize(frames.get());
    });
}

//! ImportBuffer of the IMG file (the unpacked data block behind the legacy header) paired
//! with read() of the same bytes, as BM_ImportPaired pairs the unpacked IM7 file.
void BM_ImportLegacyPaired(benchmark::State& state)
{
    const QString path = legacyPath(true);
    if (!QFileInfo::exists(path))
        BufferApi::ExportBuffer(&cameraFrames(), path, {{"IMG", true}});
    importAlternately(state, path, [&] { readFrames(state); });
}

//! Writes the packed bytes to a new file beside the target, fdatasync() and rename(), as
//! a safe replace does.
void writeReplacing(const char* bytes, std::uint64_t size, benchmark::State& state)
{
    const QByteArray path = (folder().path() + QStringLiteral("/reference.packed")).toLocal8Bit();
    const QByteArray temporary = path + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::uint64_t done = 0; done < size;)
    {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0)
        {
            state.SkipWithError("write failed");
            break;
        }
        done += std::uint64_t(n);
    }
    ::fdatasync(fd);
    ::close(fd);
    ::rename(temporary.constData(), path.constData());
}

//! LZ4_compress_default of all frames (from one block of memory) into new memory + write +
//! sync + rename.
void writeLZ4Reference(benchmark::State& state)
{
    const int bound = LZ4_compressBound(int(totalBytes()));
    const std::unique_ptr<char[]> packed(new char[std::size_t(bound)]);
    const int size = LZ4_compress_default(allFrameBytes(), packed.get(), int(totalBytes()), bound);
    if (size <= 0)
        state.SkipWithError("LZ4 failed");
    writeReplacing(packed.get(), std::uint64_t(size), state);
}

//! compress() of all frames (from one block of memory) into new memory + write + sync + rename.
void writeZlibReference(benchmark::State& state)
{
    uLongf size = compressBound(uLong(totalBytes()));
    const std::unique_ptr<char[]> packed(new char[size]);
    if (compress(reinterpret_cast<Bytef*>(packed.get()), &size, reinterpret_cast<const Bytef*>(allFrameBytes()),
                 uLong(totalBytes())) != Z_OK)
        state.SkipWithError("zlib failed");
    writeReplacing(packed.get(), size, state);
}

//! ExportBuffer of the frames (separate or, with "consecutive", in one block) as an
//! unpacked file (pack 0) or a single-block file of the pack type (2 zlib, 20 LZ4), paired
//! with its reference: write() of the frames + sync + rename (writeFramesReplacing), or the
//! plain library call on the frames in one block + write + sync + rename. Either side packs
//! into a block newly allocated per call as a plain new[] gives it (the library's packed
//! block is; a user's would be): no huge pages asked for, so that neither side's figure
//! depends on whether the system has huge pages at hand. Packing is timed by processor time
//! as the imports are: both sides sync the same bytes, and the wait for the disk, which
//! other processes share, is left out ("wall ratio" shows the time passed). The unpacked
//! export is timed by the time passed: writing and waiting for the disk is its work, and
//! the pairing lets both sides meet the disk in the same state.
void BM_ExportPaired(benchmark::State& state)
{
    const int packType = static_cast<int>(state.range(0));
    const BufferApi::I_Buffer& buffer = state.range(1) != 0 ? consecutiveCameraFrames() : cameraFrames();
    const QString path = filePath(packType, false);
    allFrameBytes(); // both sides' frames made before the first timed call
    Bench::timeAlternately(
        state, totalBytes(),
        [&] {
            BufferApi::ExportBuffer(&buffer, path, {{"PackType", packType}, {"PlaneTable", false}});
        },
        [&] {
            if (packType == 0)
                writeFramesReplacing(state);
            else if (packType == 20)
                writeLZ4Reference(state);
            else
                writeZlibReference(state);
        },
        packType == 0 ? Bench::PairClock::Wall : Bench::PairClock::ThreadCpu);
    state.counters["frames"] = frameCount();
    state.counters["file MB"] = double(QFileInfo(path).size()) / 1e6;
}

//! ExportBuffer as an IMG file paired with write() of the same bytes + sync + rename, as
//! BM_ExportPaired pairs the unpacked IM7 file (timed by the time passed).
void BM_ExportLegacyPaired(benchmark::State& state)
{
    const QString path = legacyPath(true);
    Bench::timeAlternately(
        state, totalBytes(), [&] { BufferApi::ExportBuffer(&cameraFrames(), path, {{"IMG", true}}); },
        [&] { writeFramesReplacing(state); });
    state.counters["frames"] = frameCount();
}

//! The set layer's reader: a reader per file, as a native set makes one, and the whole load.
void BM_Load(benchmark::State& state)
{
    const int packType = static_cast<int>(state.range(0));
    const bool planeTable = state.range(1) != 0;
    const QString path = exportedFile(packType, planeTable);
    const FreshMemory fresh(state.range(2) != 0);
    auto load = [&path] {
        SetApi::LoadBufferLibFile reader(path, false, true);
        return reader.load({});
    };
    std::unique_ptr<DataObjects::Variant> probe;
    const double added = peakAddedMegabytes([&] { probe = load(); });
    if (!probe)
        state.SkipWithError("the reader refused the file");
    probe.reset();
    for (auto _ : state)
    {
        std::unique_ptr<DataObjects::Variant> read = load();
        benchmark::DoNotOptimize(read.get());
    }
    setCounters(state);
    // The image buffer returned holds the pixels; the file has no masks, so the images
    // make theirs when they are first used.
    setPeakCounters(state, added, double(totalBytes()) / 1e6);
}

//! The set layer's load of the unpacked file paired with read() of the same bytes, as
//! BM_ImportPaired pairs ImportBuffer.
void BM_LoadPaired(benchmark::State& state)
{
    const QString path = exportedFile(0, false);
    const FreshMemory fresh(state.range(0) != 0);
    referenceFile(state);
    Bench::timeAlternately(
        state, totalBytes(),
        [&] {
            SetApi::LoadBufferLibFile reader(path, false, true);
            std::unique_ptr<DataObjects::Variant> read = reader.load({});
            if (!read)
                state.SkipWithError("the reader refused the file");
            benchmark::DoNotOptimize(read.get());
        },
        [&] { readFrames(state); }, Bench::PairClock::ThreadCpu);
    state.counters["frames"] = frameCount();
}

void setPlaneCounters(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(frameBytes()));
}

//! One plane of a frame after the other through the same reader.
void BM_LoadPlane(benchmark::State& state)
{
    const int packType = static_cast<int>(state.range(0));
    const bool planeTable = state.range(1) != 0;
    SetApi::LoadBufferLibFile reader(exportedFile(packType, planeTable), false, true);
    if (!reader.isValid() || !reader.bufferStructureInformation().planeAddressable)
        state.SkipWithError("the file cannot be read plane by plane");
    unsigned int frame = 0;
    std::unique_ptr<DataObjects::ImageVariant> probe;
    const double added = peakAddedMegabytes([&] { probe = reader.loadPlane(0, 0, false); });
    probe.reset();
    for (auto _ : state)
    {
        std::unique_ptr<DataObjects::ImageVariant> plane = reader.loadPlane(frame, 0, false);
        benchmark::DoNotOptimize(plane.get());
        frame = (frame + 1) % frameCount();
    }
    setPlaneCounters(state);
    state.counters["extra MB"] = added < 0.0 ? -1.0 : added - double(frameBytes() + frameBytes() / 2) / 1e6;
    state.counters["frame MB"] = double(frameBytes()) / 1e6;
}

//! pread() of one frame's pixel bytes of the unpacked file into new memory.
void BM_ReadPlaneReference(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(exportedFile(0, false));
    const int fd = ::open(path.constData(), O_RDONLY);
    unsigned int frame = 0;
    for (auto _ : state)
    {
        std::unique_ptr<char[]> plane = newBlock(frameBytes());
        const off_t at = off_t(BlockStart + std::uint64_t(frame) * frameBytes());
        if (::pread(fd, plane.get(), frameBytes(), at) != static_cast<ssize_t>(frameBytes()))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(plane.get());
        frame = (frame + 1) % frameCount();
    }
    ::close(fd);
    setPlaneCounters(state);
}

//! Long runs: at least a second, three repetitions, their medians reported.
void longRuns(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}

void exports(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"pack", "table", "consecutive"});
    // The single blocks of zlib and LZ4 run paired with their references (BM_ExportPaired).
    for (const int packType : {0, 1, 2, 20, 19})
        for (const int planeTable : {0, 1})
            if (planeTable != 0 || (packType != 2 && packType != 20))
                benchmark->Args({packType, planeTable, 0});
    longRuns(benchmark);
}

//! Long runs of a paired benchmark, timed by its library side.
void pairedRuns(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);
}

void imports(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"pack", "table", "fresh"});
    for (const int packType : {0, 1, 2, 20, 19})
        for (const int planeTable : {0, 1})
            benchmark->Args({packType, planeTable, 0});
    benchmark->Args({0, 0, 1});
    longRuns(benchmark);
}

//! The set layer's reader on the files of the imports: pack types 0, 2, 20 and 19, with
//! and without plane table, and the unpacked file into fresh memory.
void loads(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"pack", "table", "fresh"});
    for (const int packType : {0, 2, 20, 19})
        for (const int planeTable : {0, 1})
            benchmark->Args({packType, planeTable, 0});
    benchmark->Args({0, 0, 1});
    longRuns(benchmark);
}

BENCHMARK(BM_WriteReference)->Apply(longRuns);
BENCHMARK(BM_Export)->Apply(exports);
// Frames whose planes lie in one block, as an import of an LZ4 file gives them.
BENCHMARK(BM_ExportPaired)
    ->ArgNames({"pack", "consecutive"})
    ->Args({0, 0})
    ->Args({2, 0})
    ->Args({20, 1})
    ->Args({20, 0})
    ->Apply(pairedRuns);
BENCHMARK(BM_Import)->Apply(imports);
BENCHMARK(BM_ImportPaired)->ArgNames({"pack", "fresh"})->ArgsProduct({{0, 2, 20}, {0, 1}})->Apply(pairedRuns);
BENCHMARK(BM_Load)->Apply(loads);
BENCHMARK(BM_LoadPaired)->ArgName("fresh")->Arg(0)->Arg(1)->Apply(pairedRuns);
BENCHMARK(BM_LoadPlane)
    ->ArgNames({"pack", "table"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({2, 1})
    ->Args({20, 1})
    ->Args({19, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadPlaneReference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportLegacy)->ArgName("img")->Arg(0)->Arg(1)->Apply(longRuns);
BENCHMARK(BM_ImportLegacy)->ArgName("img")->Arg(0)->Arg(1)->Apply(longRuns);
BENCHMARK(BM_ExportLegacyPaired)->Apply(pairedRuns);
BENCHMARK(BM_ImportLegacyPaired)->Apply(pairedRuns);
} // namespace

int main(int argc, char** argv)
{
    // Rows with a goal run paired: library and reference alternate within every iteration.
    return Bench::runWithRatioTable(
        argc, argv,
        {
            {"unpacked import / read()", "BM_ImportPaired/pack:0/fresh:0",
             Bench::referenceOf("BM_ImportPaired/pack:0/fresh:0"), 0.9},
            {"unpacked import / read(), fresh memory", "BM_ImportPaired/pack:0/fresh:1",
             Bench::referenceOf("BM_ImportPaired/pack:0/fresh:1"), 0.9},
            {"zlib block import / map+uncompress", "BM_ImportPaired/pack:2/fresh:0",
             Bench::referenceOf("BM_ImportPaired/pack:2/fresh:0"), 0.9},
            {"zlib block import / map+uncompress, fresh", "BM_ImportPaired/pack:2/fresh:1",
             Bench::referenceOf("BM_ImportPaired/pack:2/fresh:1"), 0.9},
            {"LZ4 block import / map+LZ4_decompress_safe", "BM_ImportPaired/pack:20/fresh:0",
             Bench::referenceOf("BM_ImportPaired/pack:20/fresh:0"), 0.9},
            {"LZ4 block import / map+LZ4_decompress_safe, fresh", "BM_ImportPaired/pack:20/fresh:1",
             Bench::referenceOf("BM_ImportPaired/pack:20/fresh:1"), 0.9},
            {"IMX block import / IMX plane-table import", "BM_Import/pack:1/table:0/fresh:0",
             "BM_Import/pack:1/table:1/fresh:0", 0.0},
            {"unpacked export / write+sync+rename", "BM_ExportPaired/pack:0/consecutive:0",
             Bench::referenceOf("BM_ExportPaired/pack:0/consecutive:0"), 0.9},
            {"zlib block export / compress+write+sync+rename", "BM_ExportPaired/pack:2/consecutive:0",
             Bench::referenceOf("BM_ExportPaired/pack:2/consecutive:0"), 0.9},
            {"LZ4 block export / LZ4_compress+write+sync+rename", "BM_ExportPaired/pack:20/consecutive:1",
             Bench::referenceOf("BM_ExportPaired/pack:20/consecutive:1"), 0.9},
            {"LZ4 block export, separate frames / same", "BM_ExportPaired/pack:20/consecutive:0",
             Bench::referenceOf("BM_ExportPaired/pack:20/consecutive:0"), 0.9},
            {"IMX block export / IMX plane-table export", "BM_Export/pack:1/table:0/consecutive:0",
             "BM_Export/pack:1/table:1/consecutive:0", 0.0},
            {"set-layer load, unpacked / read()", "BM_LoadPaired/fresh:0",
             Bench::referenceOf("BM_LoadPaired/fresh:0"), 0.8},
            {"set-layer load, unpacked / ImportBuffer", "BM_Load/pack:0/table:0/fresh:0",
             "BM_Import/pack:0/table:0/fresh:0", 0.0},
            {"set-layer load, unpacked / read(), fresh", "BM_LoadPaired/fresh:1",
             Bench::referenceOf("BM_LoadPaired/fresh:1"), 0.8},
            {"set-layer load, unpacked / ImportBuffer, fresh", "BM_Load/pack:0/table:0/fresh:1",
             "BM_Import/pack:0/table:0/fresh:1", 0.0},
            {"set-layer load, unpacked planes / ImportBuffer", "BM_Load/pack:0/table:1/fresh:0",
             "BM_Import/pack:0/table:1/fresh:0", 0.0},
            {"set-layer load, zlib / ImportBuffer", "BM_Load/pack:2/table:0/fresh:0",
             "BM_Import/pack:2/table:0/fresh:0", 0.0},
            {"set-layer load, zlib planes / ImportBuffer", "BM_Load/pack:2/table:1/fresh:0",
             "BM_Import/pack:2/table:1/fresh:0", 0.0},
            {"set-layer load, LZ4 / ImportBuffer", "BM_Load/pack:20/table:0/fresh:0",
             "BM_Import/pack:20/table:0/fresh:0", 0.0},
            {"set-layer load, LZ4 planes / ImportBuffer", "BM_Load/pack:20/table:1/fresh:0",
             "BM_Import/pack:20/table:1/fresh:0", 0.0},
            {"set-layer load, IMX rows / ImportBuffer", "BM_Load/pack:19/table:0/fresh:0",
             "BM_Import/pack:19/table:0/fresh:0", 0.0},
            {"set-layer load, IMX rows planes / ImportBuffer", "BM_Load/pack:19/table:1/fresh:0",
             "BM_Import/pack:19/table:1/fresh:0", 0.0},
            {"set-layer plane, unpacked / pread() of a plane", "BM_LoadPlane/pack:0/table:0", "BM_ReadPlaneReference",
             0.0},
            {"set-layer plane, unpacked planes / pread()", "BM_LoadPlane/pack:0/table:1", "BM_ReadPlaneReference", 0.0},
            {"set-layer plane, zlib planes / pread()", "BM_LoadPlane/pack:2/table:1", "BM_ReadPlaneReference", 0.0},
            {"set-layer plane, LZ4 planes / pread()", "BM_LoadPlane/pack:20/table:1", "BM_ReadPlaneReference", 0.0},
            {"set-layer plane, IMX rows planes / pread()", "BM_LoadPlane/pack:19/table:1", "BM_ReadPlaneReference",
             0.0},
            // The legacy files hold the data block of pack types 0 and 1 behind their own header.
            {"IMG import / read()", "BM_ImportLegacyPaired", Bench::referenceOf("BM_ImportLegacyPaired"), 0.9},
            {"IMG export / write+sync+rename", "BM_ExportLegacyPaired",
             Bench::referenceOf("BM_ExportLegacyPaired"), 0.9},
            {"IMG import / IM7 pack 0 import", "BM_ImportLegacy/img:1", "BM_Import/pack:0/table:0/fresh:0", 0.0},
            {"IMX import / IM7 pack 1 import", "BM_ImportLegacy/img:0", "BM_Import/pack:1/table:0/fresh:0", 0.0},
            {"IMG export / IM7 pack 0 export", "BM_ExportLegacy/img:1", "BM_Export/pack:0/table:0/consecutive:0", 0.0},
            {"IMX export / IM7 pack 1 export", "BM_ExportLegacy/img:0", "BM_Export/pack:1/table:0/consecutive:0", 0.0},
            // Plain write() leaves the data in the page cache and overwrites in place: shown, no goal.
            {"unpacked export / write() unsynced", "BM_Export/pack:0/table:0/consecutive:0", "BM_WriteReference", 0.0},
        });
}
