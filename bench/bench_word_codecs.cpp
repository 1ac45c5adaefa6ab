// Throughput of the word codecs (IMX and fixed bits of word) on a camera-like
// image, beside a plain memory copy of the same bytes as the reference.

#include "Core/Common/FixedBitsOfWordCompression.h"
#include "Core/Common/IMXCompression.h"
#include "bench/SyntheticImage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr int Width = Bench::ImageWidth;
constexpr int Height = Bench::ImageHeight;

const std::vector<unsigned char>& cameraImage()
{
    return Bench::syntheticImage();
}

void setShape(RTE::I_Compression& codec, RTE::ParameterMap settings)
{
    settings["Columns"] = Width;
    settings["Rows"] = Height;
    codec.SetParameters(settings);
}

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
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    reportBytes(state);
}

template <typename Codec>
void compressAndDecompress(benchmark::State& state, Codec& codec, bool decompress)
{
    const auto& image = cameraImage();
    std::vector<unsigned char> packed(codec.GetCompressionSizeLimit(image.size()));
    unsigned long packedSize = packed.size();
    codec.Compress(image.data(), image.size(), packed.data(), packedSize);
    std::vector<unsigned char> unpacked(image.size());
    for (auto _ : state)
    {
        // The destination's capacity on entry, as the codecs' interface asks.
        unsigned long size = decompress ? unpacked.size() : packed.size();
        const int result = decompress ? codec.Decompress(packed.data(), packedSize, unpacked.data(), size)
                                      : codec.Compress(image.data(), image.size(), packed.data(), size);
        if (result != 0)
            state.SkipWithError("codec failed");
        benchmark::DoNotOptimize(size);
        benchmark::ClobberMemory();
    }
    reportBytes(state);
    state.counters["ratio"] = static_cast<double>(image.size()) / static_cast<double>(packedSize ? packedSize : 1);
}

void BM_Imx(benchmark::State& state)
{
    RTE::C_IMX codec;
    setShape(codec, {{"Parallel", state.range(0) != 0}});
    compressAndDecompress(state, codec, state.range(1) != 0);
}
BENCHMARK(BM_ReferenceCopy);
BENCHMARK(BM_Imx)->ArgNames({"lines", "decompress"})->ArgsProduct({{0, 1}, {0, 1}});

void BM_FixedBits(benchmark::State& state)
{
    RTE::C_FixedBitsOfWord codec;
    setShape(codec, {{"FixedBits", static_cast<int>(state.range(0))}, {"FixedStart", 2}, {"FixedWrapping", false}});
    compressAndDecompress(state, codec, state.range(1) != 0);
}
BENCHMARK(BM_FixedBits)->ArgNames({"bits", "decompress"})->ArgsProduct({{8, 12}, {0, 1}});
} // namespace

BENCHMARK_MAIN();
