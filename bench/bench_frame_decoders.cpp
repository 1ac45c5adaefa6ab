// The frame decoders on one 2560 x 2160 camera frame per format, each beside its fair
// reference on the same bytes in the same run:
//   - decode(span, MemoryBlock) into an existing frame, for every format;
//   - Raw16 beside memcpy of the source into the frame: goal at least 0.9;
//   - Raw8 beside a plain widening loop, Rgb24 beside a plain loop of the same
//     single-precision rule, each packed format beside a plain loop that unpacks one group
//     per step by its layout: goal at least 1.0;
//   - memcpy of the output bytes as the ceiling, without goal;
//   - RecordedFrame::get() with an empty chain beside decode(span, QSize), both making a
//     new frame from the Mono12p bytes: goal at least 0.9.
// Every bit of a group belongs to a pixel, so random bytes are the encoding of random
// pixels in every format. Bytes per second count the decoded frame's bytes (2 per
// pixel) everywhere, so the figures of the formats compare directly; the frames per
// second follow the table. The benchmarks repeat in random interleaving unless the
// command line says otherwise; the table gives the medians' ratios.

#include "Core/Common/MemoryBlock.h"
#include "Core/Common/UnmanagedMemory.h"
#include "Core/DataObjects/FrameData.h"
#include "Core/DataObjects/FrameDecoders/FrameDecoder.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"
#include "Core/DataObjects/FrameTransformerChain.h"
#include "Core/DataObjects/RecordedFrame.h"

#include "RatioTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace DataObjects;
using namespace DataObjects::FrameDecoder;

namespace
{
// Both are int because QSize takes int; the products below widen to 64 bits first.
constexpr int Width = 2560, Height = 2160;
// 5,529,600 pixels. The count must stay a multiple of 4, or the group loops, which run FramePixels
// / 4 or / 2 steps, would leave the last pixels unwritten.
constexpr std::uint64_t FramePixels = std::uint64_t(Width) * Height;
// 11,059,200 bytes of decoded 16-bit pixels. It is the unit of every rate here and also the length
// of each memcpy and memcmp.
constexpr std::int64_t FrameBytes = std::int64_t(FramePixels * sizeof(std::uint16_t));

// The values serve as benchmark argument, as index into formatNames and the encoded frames, and as
// part of the random seed. They must run from 0 without gaps, with FormatCount last.
enum Format
{
    FormatMono10p,
    FormatMono10pmsb,
    FormatMono12p,
    FormatMono12packed,
    FormatMono12pmsb,
    FormatRaw16,
    FormatRaw8,
    FormatRgb24,
    FormatCount
};

// Indexed by Format, so the order must match the enum. The array takes its size from the list, so
// the compiler does not report a missing name.
const char* const formatNames[] = {"Mono10p",    "Mono10pmsb", "Mono12p", "Mono12packed",
                                   "Mono12pmsb", "Raw16",      "Raw8",    "Rgb24"};

// Makes a new decoder that the caller owns. The default case stands for FormatRgb24, so a format
// added to the enum without a case here would silently be decoded as Rgb24.
std::unique_ptr<I_FrameDecoder> decoderOf(int format)
{
    switch (format)
    {
    case FormatMono10p:
        return std::make_unique<Mono10p>();
    case FormatMono10pmsb:
        return std::make_unique<Mono10pmsb>();
    case FormatMono12p:
        return std::make_unique<Mono12p>();
    case FormatMono12packed:
        return std::make_unique<Mono12packed>();
    case FormatMono12pmsb:
        return std::make_unique<Mono12pmsb>();
    case FormatRaw16:
        return std::make_unique<Raw16>();
    case FormatRaw8:
        return std::make_unique<Raw8>();
    default:
        return std::make_unique<Rgb24>();
    }
}

//! The encoded frame of each format, made once.
const std::vector<std::uint8_t>& encoded(int format)
{
    // One slot per format, filled on the first request; an empty vector means not yet made. The
    // array never moves, so the returned references stay valid until the program ends.
    static std::vector<std::uint8_t> bytes[FormatCount];
    std::vector<std::uint8_t>& b = bytes[format];
    if (b.empty())
    {
        // The decoder itself says how many bytes a frame of this size takes, so no format's
        // packing ratio is repeated here.
        b.resize(decoderOf(format)->encodedSize(QSize(Width, Height)));
        // A fixed seed per format gives the same bytes in every run, and different ones for each
        // format.
        std::mt19937 random(2560 + format);
        for (auto& v : b)
            v = static_cast<std::uint8_t>(random());
    }
    return b;
}

// Counts decoded bytes, not the bytes read: a Mono12p frame is read at 1.5 bytes per pixel but
// counted at 2.
void setBytes(benchmark::State& state)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * FrameBytes);
}

// Times the decoder alone: decoder, source bytes and target frame are made before the loop, and
// each iteration overwrites the same frame.
void BM_Decode(benchmark::State& state)
{
    const int format = int(state.range(0));
    const std::unique_ptr<I_FrameDecoder> decoder = decoderOf(format);
    const std::vector<std::uint8_t>& bytes = encoded(format);
    const Hn::span<const unsigned char> source(bytes.data(), bytes.size());
    FrameData frame(QSize(Width, Height));
    // Points at the pixels of the frame above, so that frame has to live as long as this block is
    // in use.
    const RTE::UnmanagedMemory destination(frame.data(), static_cast<unsigned long>(frame.dataSize()));
    for (auto _ : state)
    {
        decoder->decode(source, destination);
        // Together these two calls make the compiler treat the pixels as read by someone else;
        // without them it could drop or merge the writes of repeated iterations.
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

// The plain loops, one group (or pixel) per step, written from the layouts.
void plainMono10p(const std::uint8_t* in, std::uint16_t* out, std::uint64_t groups)
{
    // Five bytes hold four 10-bit pixels, lowest bits first. Bytes 0x34 0x06 give out[0] = 0x34 |
    // 2 << 8 = 0x234, and the remaining bits of 0x06 (value 1) become the low 6 bits of out[1].
    for (std::uint64_t g = 0; g < groups; ++g, in += 5, out += 4)
    {
        out[0] = std::uint16_t(in[0] | (in[1] & 0x3) << 8);
        out[1] = std::uint16_t(in[1] >> 2 | (in[2] & 0xF) << 6);
        out[2] = std::uint16_t(in[2] >> 4 | (in[3] & 0x3F) << 4);
        out[3] = std::uint16_t(in[3] >> 6 | in[4] << 2);
    }
}

void plainMono10pmsb(const std::uint8_t* in, std::uint16_t* out, std::uint64_t groups)
{
    // The same group size with the highest bits first. Bytes 0x8D 0x40 give out[0] = 0x234 | 1 =
    // 0x235; the low 6 bits of the second byte become the top of out[1].
    for (std::uint64_t g = 0; g < groups; ++g, in += 5, out += 4)
    {
        out[0] = std::uint16_t(in[0] << 2 | in[1] >> 6);
        out[1] = std::uint16_t((in[1] & 0x3F) << 4 | in[2] >> 4);
        out[2] = std::uint16_t((in[2] & 0xF) << 6 | in[3] >> 2);
        out[3] = std::uint16_t((in[3] & 0x3) << 8 | in[4]);
    }
}

void plainMono12p(const std::uint8_t* in, std::uint16_t* out, std::uint64_t groups)
{
    // Three bytes hold two 12-bit pixels, and the middle byte is shared. Bytes 0x34 0x52 0x67 give
    // 0x234 and 0x675.
    for (std::uint64_t g = 0; g < groups; ++g, in += 3, out += 2)
    {
        out[0] = std::uint16_t(in[0] | (in[1] & 0xF) << 8);
        out[1] = std::uint16_t(in[1] >> 4 | in[2] << 4);
    }
}

void plainMono12packed(const std::uint8_t* in, std::uint16_t* out, std::uint64_t groups)
{
    // The outer bytes hold the upper 8 bits of each pixel, the middle byte both low nibbles, that
    // of the first pixel in its lower half. Bytes 0x34 0x52 0x67 give 0x342 and 0x675.
    for (std::uint64_t g = 0; g < groups; ++g, in += 3, out += 2)
    {
        out[0] = std::uint16_t(in[0] << 4 | (in[1] & 0xF));
        out[1] = std::uint16_t(in[2] << 4 | in[1] >> 4);
    }
}

void plainMono12pmsb(const std::uint8_t* in, std::uint16_t* out, std::uint64_t groups)
{
    // One continuous bit stream, highest bits first: bytes 0x34 0x52 0x67 give 0x345 and 0x267.
    for (std::uint64_t g = 0; g < groups; ++g, in += 3, out += 2)
    {
        out[0] = std::uint16_t(in[0] << 4 | in[1] >> 4);
        out[1] = std::uint16_t((in[1] & 0xF) << 8 | in[2]);
    }
}

// Widens without scaling: 255 stays 255.
void plainRaw8(const std::uint8_t* in, std::uint16_t* out, std::uint64_t pixels)
{
    for (std::uint64_t i = 0; i < pixels; ++i)
        out[i] = in[i];
}

void plainRgb24(const std::uint8_t* in, std::uint16_t* out, std::uint64_t pixels)
{
    for (std::uint64_t i = 0; i < pixels; ++i, in += 3)
    {
        // The order of the additions matters: float sums round differently in another order, and
        // plainLoopsAgree compares the results bit for bit.
        const float s = float(in[0]) * 29.89f + float(in[1]) * 11.4f;
        // The cast drops the fraction. The largest sum, for three bytes of 255, is about 25497.45
        // and gives 25497, so no clamp to 16 bits is needed.
        out[i] = static_cast<std::uint16_t>(float(in[2]) * 58.7f + s);
    }
}

// Picks the reference loop for a format and turns the pixel count into its step count: a quarter
// for the 10-bit formats, half for the 12-bit ones, one step per pixel for Raw8 and Rgb24.
void plainDecode(int format, const std::uint8_t* in, std::uint16_t* out)
{
    switch (format)
    {
    case FormatMono10p:
        return plainMono10p(in, out, FramePixels / 4);
    case FormatMono10pmsb:
        return plainMono10pmsb(in, out, FramePixels / 4);
    case FormatMono12p:
        return plainMono12p(in, out, FramePixels / 2);
    case FormatMono12packed:
        return plainMono12packed(in, out, FramePixels / 2);
    case FormatMono12pmsb:
        return plainMono12pmsb(in, out, FramePixels / 2);
    case FormatRaw16:
        std::memcpy(out, in, FrameBytes);
        return;
    case FormatRaw8:
        return plainRaw8(in, out, FramePixels);
    default:
        return plainRgb24(in, out, FramePixels);
    }
}

// Built like BM_Decode, with the same source bytes and a frame reused across iterations, so that
// the two differ only in the decoding code.
void BM_Plain(benchmark::State& state)
{
    const int format = int(state.range(0));
    const std::vector<std::uint8_t>& bytes = encoded(format);
    FrameData frame(QSize(Width, Height));
    for (auto _ : state)
    {
        plainDecode(format, bytes.data(), frame.data());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

// The plain loops must give the decoders' pixels, or the comparison means nothing.
bool plainLoopsAgree()
{
    // A mismatch does not end the loop, so one run names every format that differs. As main calls
    // this first, the encoded frames also exist before any benchmark starts.
    bool agree = true;
    for (int format = 0; format < FormatCount; ++format)
    {
        const std::vector<std::uint8_t>& bytes = encoded(format);
        const FrameData decoded =
            decoderOf(format)->decode(Hn::span<const unsigned char>(bytes.data(), bytes.size()), QSize(Width, Height));
        FrameData plain(QSize(Width, Height));
        plainDecode(format, bytes.data(), plain.data());
        if (std::memcmp(decoded.data(), plain.data(), FrameBytes) != 0)
        {
            std::fprintf(stderr, "%s: the plain loop and the decoder differ\n", formatNames[format]);
            agree = false;
        }
    }
    return agree;
}

void BM_Memcpy(benchmark::State& state)
{
    // The Raw16 frame serves as source because it has two bytes per pixel, as many as the copy
    // reads.
    const std::vector<std::uint8_t>& bytes = encoded(FormatRaw16);
    FrameData frame(QSize(Width, Height));
    for (auto _ : state)
    {
        std::memcpy(frame.data(), bytes.data(), FrameBytes);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

//! A copy of the Mono12p frame that a recorded frame owns.
class EncodedBlock : public RTE::MemoryBlock
{
public:
    EncodedBlock() : m_bytes(encoded(FormatMono12p)) {}
    // The interface returns a writable pointer from a const method, hence the cast.
    void* get() const override { return const_cast<std::uint8_t*>(m_bytes.data()); }
    std::uint64_t size() const override { return m_bytes.size(); }
    // Swapping with an empty temporary hands the storage to the temporary, which frees it at once;
    // clear() would keep the capacity. Afterwards size() is 0.
    void release() override { std::vector<std::uint8_t>().swap(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Every iteration makes an image and destroys it at the end of the loop body, so its allocation
// and release are timed, as they are in BM_DecodeNewFrame.
void BM_RecordedFrameGet(benchmark::State& state)
{
    const RecordedFrame frame(QSize(Width, Height), std::make_unique<EncodedBlock>(), decoderOf(FormatMono12p),
                              FrameTransformerChain());
    for (auto _ : state)
    {
        const std::unique_ptr<Image<unsigned short>> image = frame.get();
        benchmark::DoNotOptimize(image.get());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

void BM_DecodeNewFrame(benchmark::State& state)
{
    const std::unique_ptr<I_FrameDecoder> decoder = decoderOf(FormatMono12p);
    const std::vector<std::uint8_t>& bytes = encoded(FormatMono12p);
    const Hn::span<const unsigned char> source(bytes.data(), bytes.size());
    for (auto _ : state)
    {
        const FrameData frame = decoder->decode(source, QSize(Width, Height));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

void formats(benchmark::internal::Benchmark* benchmark)
{
    // DenseRange includes its upper bound, hence FormatCount - 1. ArgName puts "format:" into the
    // benchmark names, and main builds its row keys from the same text, so the two must change
    // together.
    benchmark->ArgName("format")->DenseRange(0, FormatCount - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Decode)->Apply(formats);
BENCHMARK(BM_Plain)->Apply(formats);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordedFrameGet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeNewFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    std::printf("one frame of %d x %d pixels, decoded to %.1f MB\n", Width, Height, double(FrameBytes) / 1e6);
    // Checked before anything is timed; a difference ends the program with code 1.
    if (!plainLoopsAgree())
        return 1;
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    std::vector<Bench::RatioRow> rows;
    for (int format = 0; format < FormatCount; ++format)
    {
        const std::string arg = "/format:" + std::to_string(format);
        // For Raw16, BM_Plain itself runs memcpy, so the label says so and the goal below is 0.9
        // instead of 1.0.
        const std::string reference = format == FormatRaw16   ? "memcpy"
                                      : format == FormatRaw8  ? "plain widening loop"
                                      : format == FormatRgb24 ? "plain float loop"
                                                              : "plain group loop";
        rows.push_back({std::string(formatNames[format]) + " / " + reference, "BM_Decode" + arg, "BM_Plain" + arg,
                        format == FormatRaw16 ? 0.9 : 1.0});
    }
    rows.push_back({"RecordedFrame::get / decode into a new frame", "BM_RecordedFrameGet", "BM_DecodeNewFrame", 0.9});
    // The ceiling rows follow in a loop of their own, which keeps them below all rows with a goal;
    // 0.0 stands for no goal.
    for (int format = 0; format < FormatCount; ++format)
        rows.push_back({std::string(formatNames[format]) + " / memcpy of the output",
                        "BM_Decode/format:" + std::to_string(format), "BM_Memcpy", 0.0});
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    Bench::printRatioTable(collector, rows);

    std::printf("\n%-52s %12s\n", "frames per second", "ours");
    auto printFrames = [&](const std::string& label, const std::string& name) {
        // The rate is in bytes per second, so dividing by the bytes of one frame gives frames per
        // second. A benchmark without a positive rate gets no line.
        const double rate = collector.rate(name);
        if (rate > 0.0)
            std::printf("%-52s %12.1f\n", label.c_str(), rate / double(FrameBytes));
    };
    for (int format = 0; format < FormatCount; ++format)
        printFrames(std::string(formatNames[format]) + " decode", "BM_Decode/format:" + std::to_string(format));
    printFrames("RecordedFrame::get (Mono12p, empty chain)", "BM_RecordedFrameGet");
    printFrames("memcpy of a frame", "BM_Memcpy");
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
