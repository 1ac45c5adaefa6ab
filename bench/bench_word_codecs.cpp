// Throughput of the word codecs (IMX and fixed bits of word) on a camera-like image, beside
// a plain memory copy of the same bytes and beside zlib's compress/uncompress, the lossless
// packer a user would pick instead of IMX (LZ4, faster and packing less, as information). The benchmarks run
// interleaved; the table at the end gives the ratios.

#include "Core/Common/FixedBitsOfWordCompression.h"
#include "Core/Common/IMXCompression.h"
#include "bench/RatioTable.h"
#include "bench/SyntheticImage.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Both codecs get these two numbers as Columns and Rows, so they must describe the same image that
// cameraImage returns.
constexpr int Width = Bench::ImageWidth;
constexpr int Height = Bench::ImageHeight;

// The single source of input for the benchmarks here, so speeds and pack ratios refer to the same
// bytes and can be divided by each other.
const std::vector<unsigned char>& cameraImage()
{
    return Bench::syntheticImage();
}

// Takes the settings by value, so a caller can pass a braced list of codec options and have the
// shape added to it before everything is handed over in one SetParameters call. Run it before
// compressAndDecompress, which sizes its buffers and compresses with the codec as configured.
void setShape(RTE::I_Compression& codec, RTE::ParameterMap settings)
{
    settings["Columns"] = Width;
    settings["Rows"] = Height;
    codec.SetParameters(settings);
}

// Counts the unpacked image size per iteration in both directions, so a decompression rate is not
// understated by its small input. Call it after the timing loop, when the iteration count is
// final.
void reportBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(cameraImage().size()));
}

void BM_ReferenceCopy(benchmark::State& state)
{
    const auto& image = cameraImage();
    std::vector<unsigned char> destination(image.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), image.data(), image.size());
        // Nothing reads the copy, so without these two barriers the compiler could drop the memcpy
        // and time an empty loop.
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    reportBytes(state);
}

//! zlib's compress (level 6, its default) or uncompress of the same image.
void BM_ReferenceZlib(benchmark::State& state)
{
    const bool decompress = state.range(0) != 0;
    const auto& image = cameraImage();
    // compressBound is zlib's worst case for this input size, so even an image that does not
    // shrink fits.
    std::vector<unsigned char> packed(compressBound(image.size()));
    // An in-out value: capacity on entry, packed length on return. The timed uncompress needs that
    // length as its source size.
    uLongf packedSize = packed.size();
    // This first compress is not timed; it prepares the input for the decompress case. After an
    // error here the timing loop runs no iterations.
    if (compress(packed.data(), &packedSize, image.data(), image.size()) != Z_OK)
        state.SkipWithError("zlib failed");
    std::vector<unsigned char> unpacked(image.size());
    for (auto _ : state)
    {
        // Set afresh in each iteration, because the call overwrites the capacity with the length
        // it produced.
        uLongf size = decompress ? unpacked.size() : packed.size();
        const int result = decompress ? uncompress(unpacked.data(), &size, packed.data(), packedSize)
                                      : compress(packed.data(), &size, image.data(), image.size());
        if (result != Z_OK)
        {
            state.SkipWithError("zlib failed");
            // SkipWithError does not leave a range-for loop by itself, so the break is required.
            break;
        }
        benchmark::DoNotOptimize(size);
        benchmark::ClobberMemory();
    }
    reportBytes(state);
}
BENCHMARK(BM_ReferenceZlib)->ArgName("decompress")->Arg(0)->Arg(1);

//! LZ4's default compression or safe decompression of the same image.
void BM_ReferenceLZ4(benchmark::State& state)
{
    const bool decompress = state.range(0) != 0;
    const auto& image = cameraImage();
    // LZ4's interface counts in int, so the image size must fit in one.
    const int size = static_cast<int>(image.size());
    std::vector<char> packed(std::size_t(LZ4_compressBound(size)));
    const auto* source = reinterpret_cast<const char*>(image.data());
    const int packedSize = LZ4_compress_default(source, packed.data(), size, int(packed.size()));
    std::vector<char> unpacked(image.size());
    for (auto _ : state)
    {
        const int result = decompress ? LZ4_decompress_safe(packed.data(), unpacked.data(), packedSize, size)
                                      : LZ4_compress_default(source, packed.data(), size, int(packed.size()));
        // One test serves both directions: LZ4 compression reports failure as 0, decompression as
        // a negative number.
        if (result <= 0)
        {
            state.SkipWithError("LZ4 failed");
            break;
        }
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    reportBytes(state);
}
BENCHMARK(BM_ReferenceLZ4)->ArgName("decompress")->Arg(0)->Arg(1);

template <typename Codec>
void compressAndDecompress(benchmark::State& state, Codec& codec, bool decompress)
{
    const auto& image = cameraImage();
    std::vector<unsigned char> packed(codec.GetCompressionSizeLimit(image.size()));
    unsigned long packedSize = packed.size();
    // Untimed; it supplies the input for decompression and the packed size for the ratio, so both
    // directions report the same ratio.
    codec.Compress(image.data(), image.size(), packed.data(), packedSize);
    std::vector<unsigned char> unpacked(image.size());
    for (auto _ : state)
    {
        // The destination's capacity on entry, as the codecs' interface asks.
        unsigned long size = decompress ? unpacked.size() : packed.size();
        const int result = decompress ? codec.Decompress(packed.data(), packedSize, unpacked.data(), size)
                                      : codec.Compress(image.data(), image.size(), packed.data(), size);
        if (result != 0)
        {
            state.SkipWithError("codec failed");
            break;
        }
        benchmark::DoNotOptimize(size);
        benchmark::ClobberMemory();
    }
    reportBytes(state);
    // Original size over packed size: 4000 bytes packed into 1000 give 4.0. A packed size of 0 is
    // replaced by 1 to avoid dividing by zero.
    state.counters["ratio"] = static_cast<double>(image.size()) / static_cast<double>(packedSize ? packedSize : 1);
}

void BM_Imx(benchmark::State& state)
{
    RTE::C_IMX codec;
    setShape(codec, {{"Parallel", state.range(0) != 0}});
    compressAndDecompress(state, codec, state.range(1) != 0);
}
BENCHMARK(BM_ReferenceCopy);
// Registers four runs. The argument names and their order become part of the run name, such as
// BM_Imx/lines:1/decompress:0, which main spells out again.
BENCHMARK(BM_Imx)->ArgNames({"lines", "decompress"})->ArgsProduct({{0, 1}, {0, 1}});

void BM_FixedBits(benchmark::State& state)
{
    RTE::C_FixedBitsOfWord codec;
    // Only the number of bits varies between runs; start and wrapping stay the same, so
    // differences in speed come from the bit count and the direction.
    setShape(codec, {{"FixedBits", static_cast<int>(state.range(0))}, {"FixedStart", 2}, {"FixedWrapping", false}});
    compressAndDecompress(state, codec, state.range(1) != 0);
}
BENCHMARK(BM_FixedBits)->ArgNames({"bits", "decompress"})->ArgsProduct({{8, 12}, {0, 1}});
} // namespace

int main(int argc, char** argv)
{
    std::vector<Bench::RatioRow> rows;
    // The texts 0 and 1 are the argument values as they appear in run names, so they can be
    // appended directly. Each direction yields six IMX rows and two fixed-bits rows, 16 in all.
    for (const char* direction : {"0", "1"})
    {
        const std::string way = direction[0] == '1' ? "decompress" : "compress";
        const std::string zlib = std::string("BM_ReferenceZlib/decompress:") + direction;
        for (const char* lines : {"0", "1"})
        {
            const std::string imx = std::string("BM_Imx/lines:") + lines + "/decompress:" + direction;
            const std::string what = std::string("IMX") + (lines[0] == '1' ? " rows " : " ") + way;
            rows.push_back({what + " / zlib", imx, zlib, 1.0});
            rows.push_back({what + " / LZ4", imx, std::string("BM_ReferenceLZ4/decompress:") + direction, 0.0});
            rows.push_back({what + " / memcpy", imx, "BM_ReferenceCopy", 0.0});
        }
        // Keep these in step with the bit counts registered for BM_FixedBits.
        for (const char* bits : {"8", "12"})
            rows.push_back({std::string("fixed ") + bits + " bits " + way + " / memcpy",
                            std::string("BM_FixedBits/bits:") + bits + "/decompress:" + direction, "BM_ReferenceCopy",
                            0.0});
    }
    return Bench::runWithRatioTable(argc, argv, rows);
}
