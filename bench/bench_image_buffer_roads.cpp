// The roads between buffers and image buffers on a buffer of 2560 x 2160 unsigned short
// frames (WEX_BENCH_FRAMES frames, default 90, about 1 GB of pixels):
//   - GetImageBuffer(&&) and CreateBufferFromImageBuffer(&&), which hand the plane memory
//     over without copying it, beside memcpy of the same pixel bytes into new memory: each
//     must take under 1% of the memcpy's time (a ratio of at least 100);
//   - CreateBufferFromImageBuffer(const&, true), which copies pixels and masks, beside
//     memcpy of the same pixel and mask bytes into new memory (goal 0.8);
//   - the peak memory of the take-over road, buffer to image buffer and back, on a buffer
//     without masks, against the size of the buffer (goal: at most 2% above it).
// The benchmarks run with repetitions in random interleaving unless the command line says
// otherwise; the table at the end gives the medians' ratios. Bytes per second count the
// pixel bytes (pixel and mask bytes for the copy).

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ImageBufferToBuffer.h"

#include "RatioTable.h"

#include "bench/Environment.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace DataObjects;

namespace
{
constexpr unsigned int Width = 2560;
constexpr unsigned int Height = 2160;
constexpr std::size_t FramePixels = std::size_t(Width) * Height;
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;

unsigned int frameCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_FRAMES", 90));
}

//! A buffer of numbered frames, with or without a mask in each frame.
BufferPtr makeBuffer(bool withMask)
{
    BufferPtr buffer(BufferApi::CreateBuffer());
    for (unsigned int f = 0; f < frameCount(); ++f)
    {
        BufferApi::I_FrameImage* frame = BufferApi::CreateImageFrame(BufferApi::DT_WORD, Width, Height, 1);
        auto* pixels = static_cast<unsigned short*>(
            frame->GetComponentPlane(frame->GetComponentIndex(BufferApi::I_FrameImage::COMPONENT_PIXEL), 0)
                ->GetDataPointer());
        for (std::size_t i = 0; i < FramePixels; ++i)
            pixels[i] = static_cast<unsigned short>(i * 7 + f);
        if (withMask)
            frame->CreateMask();
        buffer->AddFrame(frame);
    }
    return buffer;
}

std::size_t pixelBytes()
{
    return FramePixels * sizeof(unsigned short) * frameCount();
}

void setBytes(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

//! The buffer that travels between the two take-over benchmarks, and the image buffer it
//! becomes: each take-over benchmark times one direction and takes the other back untimed.
struct Traveller
{
    BufferPtr buffer = makeBuffer(false);
    std::unique_ptr<ImageBufferVariant> imageBuffer;
};
Traveller& traveller()
{
    static Traveller t;
    return t;
}

void toImageBuffer(Traveller& t)
{
    t.imageBuffer = GetImageBuffer(std::move(*t.buffer), false);
    t.buffer.reset();
}

void toBuffer(Traveller& t)
{
    t.buffer = CreateBufferFromImageBuffer(std::move(*t.imageBuffer), false);
    t.imageBuffer.reset();
}

void BM_TakeOverToImageBuffer(benchmark::State& state)
{
    Traveller& t = traveller();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        toImageBuffer(t);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        toBuffer(t);
    }
    setBytes(state, pixelBytes());
}
BENCHMARK(BM_TakeOverToImageBuffer)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_TakeOverToBuffer(benchmark::State& state)
{
    Traveller& t = traveller();
    for (auto _ : state)
    {
        toImageBuffer(t);
        const auto start = std::chrono::steady_clock::now();
        toBuffer(t);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    setBytes(state, pixelBytes());
}
BENCHMARK(BM_TakeOverToBuffer)->Unit(benchmark::kMillisecond)->UseManualTime();

//! The pixel bytes of every frame copied into new memory.
void BM_MemcpyPixels(benchmark::State& state)
{
    const BufferApi::I_Buffer& source = *traveller().buffer;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<unsigned short[]>> copies;
        for (unsigned int f = 0; f < source.GetFrameCount(); ++f)
        {
            copies.emplace_back(new unsigned short[FramePixels]);
            std::memcpy(copies.back().get(), source.GetFrame(f)->GetComponentPlane(0, 0)->GetDataPointer(),
                        FramePixels * sizeof(unsigned short));
        }
        benchmark::DoNotOptimize(copies.back().get());
    }
    setBytes(state, pixelBytes());
}
BENCHMARK(BM_MemcpyPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

//! The image buffer that the copying road reads: its frames hold a created mask.
const ImageBufferVariant& maskedImageBuffer()
{
    static const std::unique_ptr<ImageBufferVariant> imageBuffer = GetImageBuffer(std::move(*makeBuffer(true)), true);
    return *imageBuffer;
}

void BM_CopyToBuffer(benchmark::State& state)
{
    const ImageBufferVariant& source = maskedImageBuffer();
    for (auto _ : state)
    {
        BufferPtr copy = CreateBufferFromImageBuffer(source, true);
        benchmark::DoNotOptimize(copy->GetFrame(0));
    }
    setBytes(state, pixelBytes() / sizeof(unsigned short) * (sizeof(unsigned short) + 1));
}
BENCHMARK(BM_CopyToBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

//! The pixel and mask bytes of every frame copied into new memory.
void BM_MemcpyPixelsAndMasks(benchmark::State& state)
{
    const auto& source = static_cast<const ImageBuffer<unsigned short>&>(maskedImageBuffer());
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<unsigned short[]>> pixels;
        std::vector<std::unique_ptr<unsigned char[]>> masks;
        for (unsigned int f = 0; f < source.getFrameCount(); ++f)
        {
            const Image<unsigned short>& plane = source.getFrame(f).getPlane(0);
            pixels.emplace_back(new unsigned short[FramePixels]);
            std::memcpy(pixels.back().get(), plane.GetRawPointer(), FramePixels * sizeof(unsigned short));
            masks.emplace_back(new unsigned char[FramePixels]);
            std::memcpy(masks.back().get(), plane.GetMask().GetRawPointer(), FramePixels);
        }
        benchmark::DoNotOptimize(pixels.back().get());
        benchmark::DoNotOptimize(masks.back().get());
    }
    setBytes(state, pixelBytes() / sizeof(unsigned short) * (sizeof(unsigned short) + 1));
}
BENCHMARK(BM_MemcpyPixelsAndMasks)->Unit(benchmark::kMillisecond)->UseRealTime();

//! A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::int64_t statusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::atoll(line.c_str() + field.size() + 1) * 1024;
    return -1;
}

//! The peak resident memory of the take-over road (buffer without masks to image buffer
//! and back) above the resident memory before it, against the buffer's pixel bytes.
//! Returns the line that reports it.
std::string measurePeakMemory()
{
    Traveller& t = traveller();
    const std::int64_t before = statusBytes("VmRSS");
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5"; // resets the peak to the current resident size
    }
    toImageBuffer(t);
    toBuffer(t);
    const std::int64_t peak = statusBytes("VmHWM");
    if (before < 0 || peak < 0)
        return "(peak memory not measured: /proc/self/status is missing)\n";
    const double above = double(peak - before) / double(pixelBytes());
    char line[160];
    std::snprintf(line, sizeof line, "%-52s %6.2f%% above the buffer, goal <= 2%%  %s\n",
                  "take-over road peak memory (no masks)", 100.0 * above, above <= 0.02 ? "met" : "NOT MET");
    return line;
}
} // namespace

int main(int argc, char** argv)
{
    std::printf("buffer of %u frames of %u x %u unsigned short pixels (%.2f GB)\n", frameCount(), Width, Height,
                double(pixelBytes()) / 1e9);
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    const std::string peakMemory = measurePeakMemory();
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const bool complete = Bench::printRatioTable(
        collector,
        {{"GetImageBuffer(&&) / memcpy of the pixels", "BM_TakeOverToImageBuffer", "BM_MemcpyPixels", 100.0},
         {"CreateBufferFromImageBuffer(&&) / memcpy of the pixels", "BM_TakeOverToBuffer", "BM_MemcpyPixels", 100.0},
         {"CreateBufferFromImageBuffer(const&, true) / memcpy", "BM_CopyToBuffer", "BM_MemcpyPixelsAndMasks", 0.8}});
    std::printf("%s", peakMemory.c_str());
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
