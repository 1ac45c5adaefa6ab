// Plane statistics of a 2560 x 2160 unsigned 16-bit camera image without mask, exact and
// with a percentile cut, beside what a user would write instead: for the range a plain
// minimum-maximum loop (at -O3, which puts it on vector registers),
// and std::minmax_element over the same memory as information; and for the percentile cut a copy of the pixels with two
// std::nth_element calls for the 0.5 % and 99.5 % values. The benchmarks run interleaved;
// the table at the end gives the ratios.

#include "RatioTable.h"
#include "SyntheticImage.h"

#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneMinMaxHistogram.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr std::size_t Pixels = std::size_t(Bench::ImageWidth) * Bench::ImageHeight;

const BufferApi::C_Plane<unsigned short>& wordPlane()
{
    static const auto plane = [] {
        auto made = std::make_unique<BufferApi::C_Plane<unsigned short>>(Bench::ImageWidth, Bench::ImageHeight);
        const std::vector<unsigned char>& bytes = Bench::syntheticImage();
        for (std::size_t i = 0; i < Pixels; ++i)
            made->Data()[i] = static_cast<unsigned short>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        return made;
    }();
    return *plane;
}

void reportBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Pixels * 2));
}

void BM_ReferenceMinMaxElement(benchmark::State& state)
{
    const unsigned short* values = wordPlane().Data();
    for (auto _ : state)
    {
        const auto [low, high] = std::minmax_element(values, values + Pixels);
        benchmark::DoNotOptimize(*low);
        benchmark::DoNotOptimize(*high);
    }
    reportBytes(state);
}
BENCHMARK(BM_ReferenceMinMaxElement);

//! Minimum and maximum as a plain loop; built at -O3 as the library's pixel loops are, so
//! that the compiler runs it on vector registers.
[[gnu::optimize("O3")]] std::pair<unsigned short, unsigned short> minMaxLoop(const unsigned short* values,
                                                                             std::size_t count)
{
    unsigned short low = 0xFFFF, high = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        low = std::min(low, values[i]);
        high = std::max(high, values[i]);
    }
    return {low, high};
}

void BM_ReferenceMinMaxLanes(benchmark::State& state)
{
    const unsigned short* values = wordPlane().Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(minMaxLoop(values, Pixels));
    reportBytes(state);
}
BENCHMARK(BM_ReferenceMinMaxLanes);

//! The values at 0.5 % and 99.5 % of a copy of the pixels, found by std::nth_element.
void BM_ReferenceNthElement(benchmark::State& state)
{
    const unsigned short* values = wordPlane().Data();
    std::vector<unsigned short> copy(Pixels);
    for (auto _ : state)
    {
        std::copy(values, values + Pixels, copy.begin());
        const auto low = copy.begin() + std::ptrdiff_t(Pixels / 200);
        const auto high = copy.begin() + std::ptrdiff_t(Pixels - Pixels / 200 - 1);
        std::nth_element(copy.begin(), low, copy.end());
        std::nth_element(low, high, copy.end());
        benchmark::DoNotOptimize(*low);
        benchmark::DoNotOptimize(*high);
    }
    reportBytes(state);
}
BENCHMARK(BM_ReferenceNthElement);

void processWords(benchmark::State& state, double percentage)
{
    auto* plane = const_cast<BufferApi::C_Plane<unsigned short>*>(&wordPlane());
    for (auto _ : state)
    {
        BufferApi::C_PlaneMinMaxHistogram statistics(percentage);
        statistics.Process(plane, nullptr);
        statistics.Finish(BufferApi::CM_RANGE);
        benchmark::DoNotOptimize(statistics.GetMax());
    }
    reportBytes(state);
}

void BM_PlaneMinMaxHistogram100Percent(benchmark::State& state)
{
    processWords(state, 100.0);
}
BENCHMARK(BM_PlaneMinMaxHistogram100Percent);

void BM_PlaneMinMaxHistogram99Percent(benchmark::State& state)
{
    processWords(state, 99.0);
}
BENCHMARK(BM_PlaneMinMaxHistogram99Percent);
} // namespace

int main(int argc, char** argv)
{
    return Bench::runWithRatioTable(
        argc, argv,
        {{"range (100 %) / plain min-max loop", "BM_PlaneMinMaxHistogram100Percent", "BM_ReferenceMinMaxLanes", 0.8},
         {"range (100 %) / std::minmax_element", "BM_PlaneMinMaxHistogram100Percent", "BM_ReferenceMinMaxElement", 0.0},
         {"99 % cut / std::nth_element percentiles", "BM_PlaneMinMaxHistogram99Percent", "BM_ReferenceNthElement",
          1.0}});
}
