// Bulk work on frames of the buffer model beside plain loops over the same memory:
// converting pixel types, copying a component plane and filling a plane with a constant.

#include "Core/Buffer/ComponentOp.h"
#include "Core/Buffer/FrameImage.h"

#include "bench/RatioTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Each benchmark works on one frame of this size, 2560 x 2160 = 5,529,600 pixels: 22,118,400 bytes
// as floats, 11,059,200 as words. The cast makes the product a std::size_t, the type the loops and
// vector sizes use.
constexpr unsigned Width = 2560;
constexpr unsigned Height = 2160;
constexpr std::size_t Pixels = std::size_t(Width) * Height;

//! A float image of a ramp reaching past the unsigned short range.
std::unique_ptr<BufferApi::C_FrameImage> floatImage()
{
    auto frame = std::make_unique<BufferApi::C_FrameImage>(Width, Height, 1, BufferApi::DT_FLOAT);
    auto* values = static_cast<float*>(frame->GetRawPointer(0));
    // The ramp restarts every 100000 pixels and runs from -10.5 to 99988.5, so a conversion meets
    // both limits: in a full period the first 11 values are below zero and the last 34454, from
    // 65535.5 on, exceed the word range.
    for (std::size_t i = 0; i < Pixels; ++i)
        values[i] = static_cast<float>(i % 100000) - 10.5f;
    return frame;
}

void reportBytes(benchmark::State& state, std::size_t bytesPerIteration)
{
    // Must run after the timing loop, when iterations() holds the final count. The conversions
    // pass the size of their float input, not of the words they write, so their rates compare with
    // one another.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytesPerIteration));
}

void BM_ReferenceConvertFloatToWord(benchmark::State& state)
{
    const auto frame = floatImage();
    const auto* source = static_cast<const float*>(frame->GetRawPointer(0));
    // Allocated once outside the loop, so the iterations reuse the memory and the time is that of
    // the conversion.
    std::vector<unsigned short> target(Pixels);
    for (auto _ : state)
    {
        std::transform(source, source + Pixels, target.begin(), [](float v) {
            // The limits are tested before the cast because converting a float outside the
            // target's range is undefined. Values between them lose their fraction: 0.5 becomes 0
            // and 65534.5 becomes 65534.
            return v <= 0.0f ? 0 : v >= 65535.0f ? 65535 : static_cast<unsigned short>(v);
        });
        benchmark::DoNotOptimize(target.data());
    }
    reportBytes(state, Pixels * sizeof(float));
}
BENCHMARK(BM_ReferenceConvertFloatToWord);

//! The same loop into new memory, as ConvertImageData makes a new frame.
void BM_ReferenceConvertFloatToWordNew(benchmark::State& state)
{
    const auto frame = floatImage();
    const auto* source = static_cast<const float*>(frame->GetRawPointer(0));
    for (auto _ : state)
    {
        // Allocating, zeroing and freeing the vector all fall inside the timed loop.
        std::vector<unsigned short> target(Pixels);
        std::transform(source, source + Pixels, target.begin(), [](float v) {
            return v <= 0.0f ? 0 : v >= 65535.0f ? 65535 : static_cast<unsigned short>(v);
        });
        benchmark::DoNotOptimize(target.data());
    }
    reportBytes(state, Pixels * sizeof(float));
}
BENCHMARK(BM_ReferenceConvertFloatToWordNew);

void BM_ConvertImageDataFloatToWord(benchmark::State& state)
{
    const auto frame = floatImage();
    for (auto _ : state)
    {
        // The unique_ptr owns the returned frame and deletes it at the end of each iteration, so
        // its release is timed too.
        std::unique_ptr<BufferApi::I_FrameImage> converted(frame->ConvertImageData(BufferApi::DT_WORD));
        benchmark::DoNotOptimize(converted->GetRawPointer(0));
    }
    reportBytes(state, Pixels * sizeof(float));
}
BENCHMARK(BM_ConvertImageDataFloatToWord);

void BM_ReferenceCopy(benchmark::State& state)
{
    const auto frame = floatImage();
    std::vector<float> target(Pixels);
    for (auto _ : state)
    {
        std::memcpy(target.data(), frame->GetRawPointer(0), Pixels * sizeof(float));
        benchmark::DoNotOptimize(target.data());
    }
    reportBytes(state, Pixels * sizeof(float));
}
BENCHMARK(BM_ReferenceCopy);

void BM_CopyComponentPlane(benchmark::State& state)
{
    const auto source = floatImage();
    // Same size and pixel type as the source, which keeps the work comparable to the memcpy of
    // BM_ReferenceCopy.
    BufferApi::C_FrameImage target(Width, Height, 1, BufferApi::DT_FLOAT);
    for (auto _ : state)
    {
        // The temporary string for the component name is built in every iteration and counts
        // towards the time.
        BufferApi::C_ComponentOp::CopyComponent(source.get(), std::string("PIXEL"), 0, &target, 0);
        benchmark::DoNotOptimize(target.GetRawPointer(0));
    }
    reportBytes(state, Pixels * sizeof(float));
}
BENCHMARK(BM_CopyComponentPlane);

void BM_ReferenceFill(benchmark::State& state)
{
    std::vector<unsigned short> target(Pixels);
    for (auto _ : state)
    {
        std::fill(target.begin(), target.end(), static_cast<unsigned short>(1234));
        benchmark::DoNotOptimize(target.data());
    }
    reportBytes(state, Pixels * sizeof(unsigned short));
}
BENCHMARK(BM_ReferenceFill);

void BM_SetComponentConst(benchmark::State& state)
{
    BufferApi::C_FrameImage frame(Width, Height, 1, BufferApi::DT_WORD);
    for (auto _ : state)
    {
        // The constant is passed as a double although the frame holds words; 1234 is exact in
        // both, matching BM_ReferenceFill.
        BufferApi::C_ComponentOp::SetComponentConst(&frame, 0u, 1234.0, 0, false);
        benchmark::DoNotOptimize(frame.GetRawPointer(0));
    }
    reportBytes(state, Pixels * sizeof(unsigned short));
}
BENCHMARK(BM_SetComponentConst);
} // namespace

int main(int argc, char** argv)
{
    // Rows find their benchmarks by name, and BENCHMARK registers each under its function's name,
    // so renaming a function means changing these strings too; the compiler won't notice a
    // mismatch.
    return Bench::runWithRatioTable(
        argc, argv,
        {{"ConvertImageData float to word / plain loop", "BM_ConvertImageDataFloatToWord",
          "BM_ReferenceConvertFloatToWord", 0.9},
         {"ConvertImageData float to word / loop into new memory", "BM_ConvertImageDataFloatToWord",
          "BM_ReferenceConvertFloatToWordNew", 0.9},
         {"component plane copy / memcpy", "BM_CopyComponentPlane", "BM_ReferenceCopy", 0.9},
         {"component constant / fill", "BM_SetComponentConst", "BM_ReferenceFill", 0.9}});
}
