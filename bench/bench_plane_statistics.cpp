// Plane statistics of a 2560 x 2160 unsigned 16-bit camera image without mask, exact and
// with a percentile cut, beside std::minmax_element over the same memory.

#include "SyntheticImage.h"

#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PlaneMinMaxHistogram.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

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

BENCHMARK_MAIN();
