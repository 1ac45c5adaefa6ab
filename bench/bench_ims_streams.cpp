// Throughput of ims stream writing and reading, each beside plain file calls on the same
// bytes.
//
// The stream holds about 1 GB of 2560 x 2160 16-bit frames ("WEX_BENCH_IMS_FRAMES", 96 by
// default), written into a folder below TMPDIR:
// - AppendFrame of every frame beside write() of the same bytes, uncompressed and with LZ4
//   (the reference packs each frame with LZ4_compress_default before writing it);
// - four writer threads, each with a stream of its own, beside four write() loops;
// - LoadFrame of every frame beside read() of the same bytes into the caller's buffer,
//   uncompressed, with LZ4 (plus LZ4_decompress_safe) and for 8-bit frames (plus a loop
//   that widens the bytes to 16-bit words).
// The reads run on files the writes left in the page cache. Times are wall-clock times;
// bytes per second count the unpacked frame bytes. The peak memory a compressed LoadFrame
// adds beside the caller's buffer is reported as "peakMB" (the goal: one stored frame).

#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/ImsFrameReader.h"

#include "Core/Common/UnmanagedMemory.h"

#include "bench/Environment.h"
#include "bench/PeakMemory.h"
#include "bench/RatioTable.h"
#include "bench/SyntheticImage.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <map>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using SetApi::ImageWriter;
using Bytes = std::vector<unsigned char>;

constexpr unsigned int Width = Bench::ImageWidth;
constexpr unsigned int Height = Bench::ImageHeight;
constexpr std::size_t Pixels = std::size_t(Width) * Height;

unsigned int frameCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_IMS_FRAMES", 96));
}

const QString& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_ims_XXXXXX"));
    static const QString path = dir.path();
    return path;
}

const Bytes& frame16()
{
    return Bench::syntheticImage();
}

const Bytes& frame8()
{
    static const Bytes bytes = [] {
        Bytes out(Pixels);
        const Bytes& words = frame16();
        for (std::size_t i = 0; i < Pixels; ++i)
            out[i] = words[2 * i + 1] ^ words[2 * i];
        return out;
    }();
    return bytes;
}

void setBytes(benchmark::State& state, std::uint64_t frameBytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frameCount() * frameBytes));
}

//! Writes every frame of one stream at the prefix; false on an exception.
bool writeStream(const QString& prefix, const Bytes& frame, ImageWriter::E_BitsPerPixel kind, const QString& codec,
                 unsigned int frames)
{
    try
    {
        ImageWriter writer(Width, Height, 1, kind, codec);
        writer.Open(prefix);
        const RTE::UnmanagedMemory block(const_cast<unsigned char*>(frame.data()),
                                         static_cast<unsigned long>(frame.size()));
        for (unsigned int i = 0; i < frames; ++i)
            writer.AppendFrame(block);
        writer.Close();
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

//! write() of the frames into one file, each packed by `pack` first when given.
bool writeReference(const std::string& path, const Bytes& frame, unsigned int frames, bool lz4)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    Bytes packed(lz4 ? static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(frame.size()))) : 0);
    bool ok = true;
    for (unsigned int i = 0; i < frames && ok; ++i)
    {
        const unsigned char* data = frame.data();
        std::size_t size = frame.size();
        if (lz4)
        {
            size = static_cast<std::size_t>(LZ4_compress_default(
                reinterpret_cast<const char*>(frame.data()), reinterpret_cast<char*>(packed.data()),
                static_cast<int>(frame.size()), static_cast<int>(packed.size())));
            data = packed.data();
        }
        ok = ::write(fd, data, size) == static_cast<ssize_t>(size);
    }
    return ::close(fd) == 0 && ok;
}

void BM_AppendFrame(benchmark::State& state, const char* codec)
{
    const QString prefix = folder() + QStringLiteral("/Write") + QString::fromLatin1(codec);
    for (auto _ : state)
        if (!writeStream(prefix, frame16(), ImageWriter::e16Bit, QString::fromLatin1(codec), frameCount()))
            state.SkipWithError("writing failed");
    setBytes(state, frame16().size());
}

void BM_WriteReference(benchmark::State& state, bool lz4)
{
    const std::string path = (folder() + QStringLiteral("/reference.bin")).toStdString();
    for (auto _ : state)
        if (!writeReference(path, frame16(), frameCount(), lz4))
            state.SkipWithError("writing failed");
    setBytes(state, frame16().size());
}

void BM_AppendFrameThreads(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        std::vector<char> ok(4, 0);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t, &ok] {
                ok[t] = writeStream(folder() + QStringLiteral("/Thread%1").arg(t), frame16(), ImageWriter::e16Bit,
                                    QString(), frameCount() / 4);
            });
        for (auto& thread : threads)
            thread.join();
        if (std::count(ok.begin(), ok.end(), 0) != 0)
            state.SkipWithError("writing failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (frameCount() / 4) * 4 * frame16().size()));
}

void BM_WriteReferenceThreads(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        std::vector<char> ok(4, 0);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t, &ok] {
                ok[t] = writeReference((folder() + QStringLiteral("/reference%1.bin").arg(t)).toStdString(), frame16(),
                                       frameCount() / 4, false);
            });
        for (auto& thread : threads)
            thread.join();
        if (std::count(ok.begin(), ok.end(), 0) != 0)
            state.SkipWithError("writing failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (frameCount() / 4) * 4 * frame16().size()));
}

//! The stream a read benchmark reads, written once.
struct ReadStream
{
    QString prefix;
    bool written = false;
};

const ReadStream& readStream(const char* name, ImageWriter::E_BitsPerPixel kind, const char* codec)
{
    static std::map<std::string, ReadStream> streams;
    ReadStream& stream = streams[name];
    if (stream.prefix.isEmpty())
    {
        stream.prefix = folder() + QStringLiteral("/Read") + QString::fromLatin1(name);
        stream.written = writeStream(stream.prefix, kind == ImageWriter::e8Bit ? frame8() : frame16(), kind,
                                     QString::fromLatin1(codec), frameCount());
    }
    return stream;
}

void BM_LoadFrame(benchmark::State& state, const char* name, ImageWriter::E_BitsPerPixel kind, const char* codec)
{
    const ReadStream& stream = readStream(name, kind, codec);
    if (!stream.written)
    {
        state.SkipWithError("writing failed");
        return;
    }
    std::vector<unsigned short> buffer(Pixels);
    SetApi::ImsFrameReader reader;
    reader.Open(stream.prefix);
    if (*codec)
        state.counters["peakMB"] = Bench::peakAddedMegabytes([&] { reader.LoadFrame(0, 0, buffer.data()); });
    for (auto _ : state)
        for (unsigned int i = 0; i < frameCount(); ++i)
        {
            reader.LoadFrame(i, 0, buffer.data());
            benchmark::DoNotOptimize(buffer.data());
        }
    setBytes(state, Pixels * 2);
}

//! read() of every stored frame at its table position into the caller's buffer, unpacked
//! or widened as the reader does.
void BM_ReadReference(benchmark::State& state, const char* name, ImageWriter::E_BitsPerPixel kind, const char* codec)
{
    const ReadStream& stream = readStream(name, kind, codec);
    if (!stream.written)
    {
        state.SkipWithError("writing failed");
        return;
    }
    // The positions come from the table, read once here.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> entries;
    {
        const int toc = ::open(ImageWriter::GetFilenameForTOC(stream.prefix).toStdString().c_str(), O_RDONLY);
        unsigned char entry[20];
        while (::pread(toc, entry, 20, 1024 + 20 * static_cast<off_t>(entries.size())) == 20)
        {
            std::uint64_t offset, size;
            std::memcpy(&offset, entry + 4, 8);
            std::memcpy(&size, entry + 12, 8);
            entries.emplace_back(offset, size);
        }
        ::close(toc);
    }
    const std::string data = ImageWriter::GetFilenameForFrameData(stream.prefix, 1).toStdString();
    std::vector<unsigned short> buffer(Pixels);
    Bytes scratch;
    for (auto _ : state)
        for (const auto& [offset, size] : entries)
        {
            // Each load opens the file anew, as the reader does.
            const int fd = ::open(data.c_str(), O_RDONLY);
            if (*codec)
            {
                scratch.resize(size);
                ::pread(fd, scratch.data(), size, static_cast<off_t>(offset));
                LZ4_decompress_safe(reinterpret_cast<const char*>(scratch.data()),
                                    reinterpret_cast<char*>(buffer.data()), static_cast<int>(size),
                                    static_cast<int>(Pixels * 2));
            }
            else
            {
                ::pread(fd, buffer.data(), size, static_cast<off_t>(offset));
                if (kind == ImageWriter::e8Bit)
                {
                    auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
                    for (std::size_t i = Pixels; i-- > 0;)
                        buffer[i] = bytes[i];
                }
            }
            ::close(fd);
            benchmark::DoNotOptimize(buffer.data());
        }
    setBytes(state, Pixels * 2);
}
} // namespace

int main(int argc, char** argv)
{
    std::printf("ims streams: %u frames of %u x %u pixels in %s\n", frameCount(), Width, Height, qPrintable(folder()));
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    // The frames are made before any timing starts.
    (void)frame16();
    (void)frame8();
    std::vector<Bench::RatioRow> rows;
    auto add = [](const std::string& name, auto function) {
        // Wall-clock time: the writes and reads spend it in the system, and the thread
        // benchmarks in threads of their own.
        benchmark::RegisterBenchmark(name.c_str(), function)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    };
    add("AppendFrame/uncompressed", [](benchmark::State& s) { BM_AppendFrame(s, ""); });
    add("WriteReference/uncompressed", [](benchmark::State& s) { BM_WriteReference(s, false); });
    add("AppendFrame/LZ4", [](benchmark::State& s) { BM_AppendFrame(s, "LZ4"); });
    add("WriteReference/LZ4", [](benchmark::State& s) { BM_WriteReference(s, true); });
    add("AppendFrame/threads:4", BM_AppendFrameThreads);
    add("WriteReference/threads:4", BM_WriteReferenceThreads);
    add("LoadFrame/uncompressed", [](benchmark::State& s) { BM_LoadFrame(s, "16", ImageWriter::e16Bit, ""); });
    add("ReadReference/uncompressed", [](benchmark::State& s) { BM_ReadReference(s, "16", ImageWriter::e16Bit, ""); });
    add("LoadFrame/LZ4", [](benchmark::State& s) { BM_LoadFrame(s, "LZ4", ImageWriter::e16Bit, "LZ4"); });
    add("ReadReference/LZ4", [](benchmark::State& s) { BM_ReadReference(s, "LZ4", ImageWriter::e16Bit, "LZ4"); });
    add("LoadFrame/8bit", [](benchmark::State& s) { BM_LoadFrame(s, "8", ImageWriter::e8Bit, ""); });
    add("ReadReference/8bit", [](benchmark::State& s) { BM_ReadReference(s, "8", ImageWriter::e8Bit, ""); });
    rows.push_back(
        {"AppendFrame uncompressed / write()", "AppendFrame/uncompressed", "WriteReference/uncompressed", 0.9});
    rows.push_back({"AppendFrame LZ4 / LZ4 + write()", "AppendFrame/LZ4", "WriteReference/LZ4", 0.9});
    rows.push_back({"4 writer threads / 4 write() loops", "AppendFrame/threads:4", "WriteReference/threads:4", 0.8});
    rows.push_back({"LoadFrame uncompressed / read()", "LoadFrame/uncompressed", "ReadReference/uncompressed", 0.8});
    rows.push_back({"LoadFrame LZ4 / read() + decompress", "LoadFrame/LZ4", "ReadReference/LZ4", 0.8});
    rows.push_back({"LoadFrame 8 bits / read() + widening", "LoadFrame/8bit", "ReadReference/8bit", 0.8});
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    Bench::printRatioTable(collector, rows);
    benchmark::Shutdown();
    return 0;
}
