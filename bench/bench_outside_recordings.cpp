// Reading frames of outside recordings: cine files (16-bit unpacked, packed 10-bit and
// packed 12-bit) and MRAW raw files (8, 12 and 16 bits) of 1280 x 800 frames, about
// WEX_BENCH_RECORDING_MB megabytes each (default 1024), written to TMPDIR once and read
// frame after frame through the frame-reader plug-ins.
//
// References on the same bytes: read() of the frame's stored bytes into memory, and read()
// followed by a plain loop of the format's rule (unpacking, the 10-bit table, the row
// reversal and the scaling into 16 bits). Goals: LoadFrame at 0.8 of read() plus the rule,
// MRAW 16-bit at 0.9 of read() alone. The peak memory that one LoadFrame adds is reported
// as a counter (MB) beside the frame size.

#include "bench/Environment.h"
#include "bench/PeakMemory.h"
#include "bench/RatioTable.h"

#include "Core/Sets/Cine/CinePixels.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "tests/Core/Sets/Cine/CineFileBuilder.h"
#include "tests/Core/Sets/MRaw/MRawFileBuilder.h"

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Pixels is 1,024,000, a multiple of 8, so packed frames end on a whole byte and the loops in
// applyRule that take two pixels a step finish exactly at the frame's end. Another size must keep
// that.
constexpr unsigned Width = 1280;
constexpr unsigned Height = 800;
constexpr std::size_t Pixels = std::size_t(Width) * Height;

// The order carries meaning. The values index FormatNames, serve as the benchmark arguments, and f
// <= Cine12 separates cine from MRAW, so a new cine format belongs before Mraw8 and needs its name
// at the same place.
enum Format
{
    Cine16,
    Cine10,
    Cine12,
    Mraw8,
    Mraw12,
    Mraw16
};
const char* const FormatNames[] = {"cine16", "cine10", "cine12", "mraw8", "mraw12", "mraw16"};

// Multiplying before dividing keeps the sizes exact: 1,280,000 bytes for 10 bits, 1,536,000 for 12
// and 2,048,000 for 16. The cine record head is not counted.
std::size_t storedFrameBytes(Format f)
{
    switch (f)
    {
    case Cine10:
        return Pixels * 10 / 8;
    case Cine12:
    case Mraw12:
        return Pixels * 12 / 8;
    case Mraw8:
        return Pixels;
    default:
        return Pixels * 2;
    }
}

// Owns the descriptor and the reader. The destructor closes fd, and the type can be neither copied
// nor moved, so recording() keeps it behind a unique_ptr.
struct Recording
{
    QString prefix;
    std::vector<std::int64_t> frameOffsets; // file offset of every frame's pixel bytes
    int fd = -1;
    std::unique_ptr<SetApi::I_RecordingFrameReader> reader;
    ~Recording()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Created on first use and removed with its files when the static is destroyed at normal exit. The
// recordings are therefore written again in each run.
QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-recordings-XXXXXX"));
    return dir;
}

//! Writes a file of `frames` frames of `frameBytes` each, frame k filled from a pattern.
void appendFrames(QFile& file, std::size_t frames, std::size_t frameBytes, std::size_t recordHead,
                  std::vector<std::int64_t>& offsets)
{
    // One buffer serves every frame, with the record head (if any) in front of the pixels, so each
    // record goes out in a single write.
    std::vector<std::uint8_t> frame(recordHead + frameBytes);
    for (std::size_t i = 0; i < frameBytes; ++i)
        frame[recordHead + i] = std::uint8_t((i * 7) ^ (i >> 11));
    if (recordHead)
    {
        CineTest::put32(frame, 0, 8);
        CineTest::put32(frame, 4, std::uint32_t(frameBytes));
    }
    for (std::size_t k = 0; k < frames; ++k)
    {
        // The position has to be taken before the write. Adding recordHead makes the offset point
        // at the pixels, which is where the reference reads start.
        offsets.push_back(file.pos() + std::int64_t(recordHead));
        // Only the first pixel byte differs between frames, and it wraps after 256 of them.
        frame[recordHead] = std::uint8_t(k);
        file.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
    }
}

// Builds the file on the first request for a format and returns the same Recording afterwards, so
// all three benchmarks read the same bytes. They call it ahead of their timed loops, which keeps
// the writing out of the measurement.
Recording& recording(Format f)
{
    static std::map<Format, std::unique_ptr<Recording>> made;
    auto& slot = made[f];
    if (slot)
        return *slot;
    slot = std::make_unique<Recording>();
    Recording& r = *slot;
    const std::size_t megabytes = Bench::countFromEnvironment("WEX_BENCH_RECORDING_MB", 1024);
    // With the default 1024 this gives 500 frames for 16 bits, 666 for 12, 800 for 10 and 1000 for
    // 8. At least two are made, however small the setting.
    const std::size_t frames = std::max<std::size_t>(2, megabytes * 1000000 / storedFrameBytes(f));
    const QString name = QString::fromLatin1(FormatNames[f]);
    // The prefix has no extension: the XML and the data file both add theirs to it, and the reader
    // is opened with the prefix alone.
    r.prefix = folder().path() + QLatin1Char('/') + name;
    QString dataPath;
    if (f <= Cine12)
    {
        // Headers, setup and offset table from the layout, then the image records.
        CineTest::CineFile cine;
        cine.width = Width;
        cine.height = Height;
        cine.compression = f == Cine10 ? 256 : f == Cine12 ? 1024 : 0;
        cine.sizeImage = cine.compression ? std::uint32_t(storedFrameBytes(f)) : 0;
        // These levels and the 12 bits are repeated as numbers in applyRule's Scaling. Change both
        // together, or the reference loop computes a different picture from the one the file
        // describes.
        cine.blackLevel = 64;
        cine.whiteLevel = 4064;
        cine.bitsPerPixel = 12;
        std::vector<std::uint8_t> head = cine.build(); // no images yet
        // The offset table starts where the built head ends, with 8 bytes per frame. It is written
        // as zeros first to reserve its place, since the records follow it directly.
        const std::size_t table = head.size();
        head.resize(table + 8 * frames);
        CineTest::put32(head, 12, std::uint32_t(frames));
        CineTest::put32(head, 20, std::uint32_t(frames));
        dataPath = r.prefix + QStringLiteral(".cine");
        QFile file(dataPath);
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(head.data()), qint64(head.size()));
        appendFrames(file, frames, storedFrameBytes(f), 8, r.frameOffsets);
        // Second pass, once the offsets are known. A table entry points at the start of the
        // record, 8 bytes before the pixels, so entry 0 equals table + 8 * frames.
        for (std::size_t k = 0; k < frames; ++k)
        {
            std::vector<std::uint8_t> entry(8);
            CineTest::put64(entry, 0, std::uint64_t(r.frameOffsets[k] - 8));
            file.seek(qint64(table + 8 * k));
            file.write(reinterpret_cast<const char*>(entry.data()), 8);
        }
        file.close();
        QString list;
        for (std::size_t k = 0; k < frames; ++k)
            list += QString::number(k) + QLatin1Char(';');
        CineTest::writeCineMetaData(r.prefix + QStringLiteral(".xml"), QStringLiteral("."), 1, list);
    }
    else
    {
        MRawTest::MetaData m;
        m.bitsPerPixel = f == Mraw8 ? 8 : f == Mraw12 ? 12 : 16;
        m.width = Width;
        m.height = Height;
        m.imageCount = unsigned(frames);
        MRawTest::writeMetaData(r.prefix + QStringLiteral(".xml"), m);
        dataPath = r.prefix + QStringLiteral(".mraw");
        QFile file(dataPath);
        file.open(QIODevice::WriteOnly);
        // No record head here, so frames lie back to back from offset 0. The QFile closes at the
        // end of this block, which flushes it before the file is opened for reading below.
        appendFrames(file, frames, storedFrameBytes(f), 0, r.frameOffsets);
    }
    // A descriptor of its own for the reference reads, independent of the reader.
    r.fd = ::open(dataPath.toLocal8Bit().constData(), O_RDONLY);
    r.reader = SetApi::createRecordingReader<SetApi::I_RecordingFrameReader>(SetApi::RecordingFamily::FrameReader,
                                                                             f <= Cine12 ? "CINE" : "MRAW");
    r.reader->Open(r.prefix);
    return r;
}

// Loops because pread may return fewer bytes than asked. An error or the end of the file aborts
// the run, so a short file cannot pass as a fast read.
void readExactly(int fd, void* to, std::size_t size, std::int64_t at)
{
    char* out = static_cast<char*>(to);
    while (size > 0)
    {
        const ssize_t got = ::pread(fd, out, size, at);
        if (got <= 0)
            std::abort();
        out += got;
        size -= std::size_t(got);
        at += got;
    }
}

// The rule of each format, written plainly.
struct Scaling
{
    double scale, offset, maximum;
    // Clamps to 0..maximum and drops the fraction. With the values from applyRule, 2000 becomes
    // 1982.464 and so 1982, anything below 64 becomes 0, and 4064 reaches 4096 and is cut to 4095.
    unsigned short operator()(double v) const
    {
        const double y = v * scale + offset;
        return static_cast<unsigned short>(y < 0 ? 0 : std::min(y, maximum));
    }
};

void applyRule(Format f, const std::uint8_t* in, unsigned short* out)
{
    // Stretches black 64 to white 4064, a span of 4000, over 4096 steps; the offset moves 64 to
    // zero.
    const Scaling scaling{4096.0 / 4000.0, -64.0 * 4096.0 / 4000.0, 4095.0};
    switch (f)
    {
    case Cine16:
    {
        const auto* words = reinterpret_cast<const std::uint16_t*>(in);
        for (unsigned row = 0; row < Height; ++row)
        {
            // Unpacked cine rows are stored bottom up: output row 0 comes from stored row 799. The
            // packed formats below keep their order.
            const std::uint16_t* source = words + std::size_t(Height - 1 - row) * Width;
            unsigned short* target = out + std::size_t(row) * Width;
            for (unsigned x = 0; x < Width; ++x)
                target[x] = scaling(source[x]);
        }
        break;
    }
    case Cine10:
        for (std::size_t i = 0; i < Pixels; ++i)
        {
            // Pixel i starts at bit 10 * i, and s is 0, 2, 4 or 6. For i = 1, k is 1 and s is 2:
            // the low six bits of byte 1 become the top of v and the high four bits of byte 2 its
            // bottom. The last pixel uses the frame's last two bytes, so in[k + 1] stays inside
            // the frame.
            const std::size_t k = 10 * i / 8;
            const unsigned s = 10 * i % 8;
            const unsigned v = ((in[k] << (s + 2)) & 0x3FC) | (in[k + 1] >> (6 - s));
            // The table comes before the scaling: the black and white levels apply to its output,
            // not to the raw ten bits.
            out[i] = scaling(SetApi::Cine::LUT10bit[v]);
        }
        break;
    case Cine12:
        for (std::size_t i = 0; i < Pixels; i += 2)
        {
            // Three bytes hold two pixels, high bits first: AB CD EF gives ABC and DEF.
            const std::uint8_t* g = in + i / 2 * 3;
            out[i] = scaling(g[0] * 16 + (g[1] >> 4));
            out[i + 1] = scaling((g[1] & 0x0F) * 256 + g[2]);
        }
        break;
    case Mraw8:
        for (std::size_t i = 0; i < Pixels; ++i)
            out[i] = in[i];
        break;
    case Mraw12:
        for (std::size_t i = 0; i < Pixels; i += 2)
        {
            const std::uint8_t* g = in + i / 2 * 3;
            out[i] = static_cast<unsigned short>(g[0] * 16 + (g[1] >> 4));
            out[i + 1] = static_cast<unsigned short>((g[1] & 0x0F) * 256 + g[2]);
        }
        break;
    case Mraw16:
        std::copy_n(reinterpret_cast<const std::uint16_t*>(in), Pixels, out);
        break;
    }
}

void BM_LoadFrame(benchmark::State& state)
{
    const Format f = Format(state.range(0));
    Recording& r = recording(f);
    std::vector<unsigned short> frame(Pixels);
    const unsigned images = r.reader->GetImageCount();
    unsigned image = 0;
    for (auto _ : state)
    {
        r.reader->LoadFrame(image, 0, frame.data());
        benchmark::DoNotOptimize(frame.data());
        image = (image + 1) % images;
    }
    // Counts stored bytes, not the 16-bit output, so the rates of the three benchmarks compare
    // directly.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(storedFrameBytes(f)));
    // What one LoadFrame adds at its peak, beside the frame's own size.
    state.counters["peak_MB"] = Bench::peakAddedMegabytes([&] { r.reader->LoadFrame(0, 0, frame.data()); });
    state.counters["frame_MB"] = double(Pixels * 2) / 1e6;
}

void BM_Read(benchmark::State& state)
{
    const Format f = Format(state.range(0));
    Recording& r = recording(f);
    std::vector<std::uint8_t> bytes(storedFrameBytes(f));
    std::size_t k = 0;
    for (auto _ : state)
    {
        readExactly(r.fd, bytes.data(), bytes.size(), r.frameOffsets[k]);
        benchmark::DoNotOptimize(bytes.data());
        k = (k + 1) % r.frameOffsets.size();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

void BM_ReadAndRule(benchmark::State& state)
{
    const Format f = Format(state.range(0));
    Recording& r = recording(f);
    // The buffer is longer than a frame, so the read takes storedFrameBytes(f) and not
    // bytes.size(). Eight bytes more would run past the end of the file on the last frame and
    // abort.
    std::vector<std::uint8_t> bytes(storedFrameBytes(f) + 8);
    std::vector<unsigned short> frame(Pixels);
    std::size_t k = 0;
    for (auto _ : state)
    {
        readExactly(r.fd, bytes.data(), storedFrameBytes(f), r.frameOffsets[k]);
        applyRule(f, bytes.data(), frame.data());
        benchmark::DoNotOptimize(frame.data());
        k = (k + 1) % r.frameOffsets.size();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(storedFrameBytes(f)));
}

// DenseRange includes both ends, so each benchmark runs for all six formats. Real time is used so
// that waiting for the disk counts.
BENCHMARK(BM_LoadFrame)->DenseRange(Cine16, Mraw16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read)->DenseRange(Cine16, Mraw16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndRule)->DenseRange(Cine16, Mraw16)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    std::vector<Bench::RatioRow> rows;
    for (int f = Cine16; f <= Mraw16; ++f)
    {
        const std::string arg = "/" + std::to_string(f);
        const std::string name = FormatNames[f];
        rows.push_back({name + " LoadFrame / read()+rule", "BM_LoadFrame" + arg, "BM_ReadAndRule" + arg, 0.8});
        // Only mraw16, whose rule is a plain copy, has a goal against read() alone; the other
        // formats pass 0.0.
        rows.push_back({name + " LoadFrame / read()", "BM_LoadFrame" + arg, "BM_Read" + arg, f == Mraw16 ? 0.9 : 0.0});
    }
    return Bench::runWithRatioTable(argc, argv, rows);
}
