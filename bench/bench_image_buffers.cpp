// Image buffers of 2560 x 2160 unsigned short frames (WEX_BENCH_FRAMES frames, default 90,
// about 1 GB of pixels; every frame with a created mask):
//   - CreateImageBufferCopyOfType<float> beside a plain loop into new memory (huge pages
//     asked for behind each frame, as the library does) and beside numpy's astype(np.float32)
//     of an array of the same bytes, run in this process (bench/NumpyReference.h);
//   - the copy constructor beside memcpy of the same pixel and mask bytes into new memory;
//   - operator*=(2.0) beside a plain clamped loop of the same rule.
// The benchmarks run with repetitions in random interleaving unless the command line says
// otherwise, so that the ratios compare runs made under the same machine load; the table
// at the end gives the medians' ratios. Bytes per second count the source's pixel bytes
// (pixel and mask bytes for the copies).

#include "bench/NumpyReference.h"

#include "Core/Common/OperatingSystem/MemoryPages.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageVolume.h"

#include "RatioTable.h"

#include "bench/Environment.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace DataObjects;

namespace
{
constexpr unsigned int Width = 2560;
constexpr unsigned int Height = 2160;
constexpr std::size_t FramePixels = std::size_t(Width) * Height;

unsigned int frameCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_FRAMES", 90));
}

//! The buffer every benchmark reads, made once: values spread over the whole range.
ImageBuffer<unsigned short>& sourceBuffer()
{
    static ImageBuffer<unsigned short> buffer = [] {
        ImageBuffer<unsigned short> made(Width, Height, 1, frameCount(), true);
        std::uint32_t state = 12345;
        for (const auto& frame : made)
            for (const auto& plane : *frame)
                for (unsigned short& value : *plane)
                {
                    state = state * 1664525u + 1013904223u;
                    value = static_cast<unsigned short>(state >> 16);
                }
        return made;
    }();
    return buffer;
}

std::size_t pixelCount()
{
    return FramePixels * sourceBuffer().getFrameCount();
}

void setBytes(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void BM_ConvertToFloat(benchmark::State& state)
{
    const ImageBuffer<unsigned short>& source = sourceBuffer();
    for (auto _ : state)
    {
        ImageBuffer<float> converted = CreateImageBufferCopyOfType<float>(source);
        benchmark::DoNotOptimize(converted.getFrame(0).getPlaneSPtrT(0)->GetRawPointer());
    }
    setBytes(state, pixelCount() * sizeof(unsigned short));
}
BENCHMARK(BM_ConvertToFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

//! The same conversion as a plain loop into new memory, frame by frame.
void BM_PlainConvertToFloat(benchmark::State& state)
{
    const ImageBuffer<unsigned short>& source = sourceBuffer();
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<float[]>> frames;
        for (const auto& frame : source)
        {
            const unsigned short* pixels = frame->getPlaneSPtrT(0)->GetRawPointer();
            frames.emplace_back(new float[FramePixels]);
            RTE::MemoryPages::AdviseHugePages(frames.back().get(), FramePixels * sizeof(float));
            std::transform(pixels, pixels + FramePixels, frames.back().get(),
                           [](unsigned short v) { return static_cast<float>(v); });
        }
        benchmark::DoNotOptimize(frames.back().get());
    }
    setBytes(state, pixelCount() * sizeof(unsigned short));
}
BENCHMARK(BM_PlainConvertToFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

//! numpy's astype(np.float32) of one array holding the same pixels.
void BM_NumpyConvertToFloat(benchmark::State& state)
{
    PyObject* reference = nullptr;
    {
        std::vector<unsigned short> pixels;
        pixels.reserve(pixelCount());
        for (const auto& frame : sourceBuffer())
        {
            const unsigned short* plane = frame->getPlaneSPtrT(0)->GetRawPointer();
            pixels.insert(pixels.end(), plane, plane + FramePixels);
        }
        reference = Bench::Numpy::make("conversion", pixels.data(), pixels.size() * sizeof(unsigned short),
                                       {"uint16", "float32"});
    }
    Bench::Numpy::time(state, reference);
    setBytes(state, pixelCount() * sizeof(unsigned short));
}
BENCHMARK(BM_NumpyConvertToFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyConstructor(benchmark::State& state)
{
    const ImageBuffer<unsigned short>& source = sourceBuffer();
    for (auto _ : state)
    {
        ImageBuffer<unsigned short> copy(source);
        benchmark::DoNotOptimize(copy.getFrame(0).getPlaneSPtrT(0)->GetRawPointer());
    }
    setBytes(state, pixelCount() * (sizeof(unsigned short) + 1));
}
BENCHMARK(BM_CopyConstructor)->Unit(benchmark::kMillisecond)->UseRealTime();

//! The pixel and mask bytes of every frame copied into new memory (huge pages asked for, as
//! the library does for new pixel arrays and masks).
void BM_MemcpyPixelsAndMasks(benchmark::State& state)
{
    const ImageBuffer<unsigned short>& source = sourceBuffer();
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<unsigned short[]>> pixels;
        std::vector<std::unique_ptr<bool[]>> masks;
        for (const auto& frame : source)
        {
            const Image<unsigned short>& plane = *frame->getPlaneSPtrT(0);
            pixels.emplace_back(new unsigned short[FramePixels]);
            RTE::MemoryPages::AdviseHugePages(pixels.back().get(), FramePixels * sizeof(unsigned short));
            std::memcpy(pixels.back().get(), plane.GetRawPointer(), FramePixels * sizeof(unsigned short));
            masks.emplace_back(new bool[FramePixels]);
            RTE::MemoryPages::AdviseHugePages(masks.back().get(), FramePixels);
            std::memcpy(masks.back().get(), plane.GetMask().GetRawPointer(), FramePixels);
        }
        benchmark::DoNotOptimize(pixels.back().get());
        benchmark::DoNotOptimize(masks.back().get());
    }
    setBytes(state, pixelCount() * (sizeof(unsigned short) + 1));
}
BENCHMARK(BM_MemcpyPixelsAndMasks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Multiply(benchmark::State& state)
{
    ImageBuffer<unsigned short>& buffer = sourceBuffer();
    for (auto _ : state)
    {
        buffer *= 2.0;
        benchmark::DoNotOptimize(buffer.getFrame(0).getPlaneSPtrT(0)->GetRawPointer());
    }
    setBytes(state, pixelCount() * sizeof(unsigned short));
}
BENCHMARK(BM_Multiply)->Unit(benchmark::kMillisecond)->UseRealTime();

//! The unsigned short rule written out: the product rounded half away from zero, clamped.
void BM_PlainMultiply(benchmark::State& state)
{
    ImageBuffer<unsigned short>& buffer = sourceBuffer();
    const double factor = 2.0;
    for (auto _ : state)
    {
        for (const auto& frame : buffer)
        {
            unsigned short* pixels = frame->getPlaneSPtrT(0)->GetRawPointer();
            std::transform(pixels, pixels + FramePixels, pixels, [factor](unsigned short p) {
                double v = p * factor;
                v = v > 0.0 ? v + 0.5 : v - 0.5;
                return static_cast<unsigned short>(std::clamp(v, 0.0, 65535.0));
            });
        }
        benchmark::DoNotOptimize(buffer.getFrame(0).getPlaneSPtrT(0)->GetRawPointer());
    }
    setBytes(state, pixelCount() * sizeof(unsigned short));
}
BENCHMARK(BM_PlainMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    std::printf("image buffer of %u frames of %u x %u unsigned short pixels (%.2f GB)\n", frameCount(), Width, Height,
                double(FramePixels) * frameCount() * sizeof(unsigned short) / 1e9);
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const bool complete = Bench::printRatioTable(
        collector,
        {{"CreateImageBufferCopyOfType<float> / plain loop", "BM_ConvertToFloat", "BM_PlainConvertToFloat", 0.8},
         {"CreateImageBufferCopyOfType<float> / numpy astype", "BM_ConvertToFloat", "BM_NumpyConvertToFloat", 0.8},
         {"copy constructor / memcpy of pixels and masks", "BM_CopyConstructor", "BM_MemcpyPixelsAndMasks", 0.8},
         {"operator*=(2.0) / plain clamped loop", "BM_Multiply", "BM_PlainMultiply", 0.8}});
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
