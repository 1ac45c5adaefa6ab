// Colour buffers to and from colour image buffers, on WEX_BENCH_RGB_FRAMES frames of
// 2560 x 2160 pixels (default 40; every frame with a mask):
//   - createRGBImageBufferFromBuffer of RGB32 frames beside a plain loop that unpacks the
//     same packed colours into new colour pixels: goal at least 0.8;
//   - createRGB32BufferFromRGBImageBuffer beside a plain loop that packs the same colour
//     pixels (each channel saturated at 255) into new packed colours: goal at least 0.8;
//   - demosaicing 16-bit Bayer frames (BayerTransformer::interpolate3x3 of the mosaics, and
//     createRGBImageBufferFromBuffer of a buffer of the same Bayer frames) beside a plain
//     row loop of the same 3 x 3 stencil: goal at least 0.7 for both;
//   - memcpy of the packed colours into new memory, beside each, without a goal.
// Bytes per second count 6 bytes (one colour pixel) per pixel everywhere, so that every
// ratio compares equal work. The benchmarks run with repetitions in random interleaving
// unless the command line says otherwise; the table at the end gives the medians' ratios.

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Attr.h"
#include "Core/DataObjects/BayerTransformer.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/RGBImageConversion.h"

#include "RatioTable.h"

#include "bench/Environment.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace DataObjects;

namespace
{
// Times the library's colour conversions and plain loops over the same in-memory frames, then
// prints ratios of their rates. Four inputs are built on first use and kept until exit: the packed
// frames feed the colour buffer, the Bayer frames feed the mosaics, and the benchmarks only read
// them. One iteration handles every frame and is credited with the same byte count in each
// benchmark, so a ratio of rates is an inverse ratio of times. main() builds the inputs before the
// run, since otherwise the first benchmark to touch one would be timed with its setup.
constexpr unsigned int Width = 2560, Height = 2160;
constexpr std::size_t FramePixels = std::size_t(Width) * Height;
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;

// Asked again at every call, while the inputs are built once, so the variable must stay the same
// for the whole run: the loops index the stored frames up to this count. The benchmarks also take
// the first or last result frame, so they need at least 1.
unsigned int frameCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_RGB_FRAMES", 40));
}

// With 6-byte pixels one frame is 5,529,600 * 6 = 33,177,600 bytes, and the default 40 frames make
// 1,327,104,000.
std::size_t pixelBytes()
{
    return FramePixels * sizeof(Rgb16) * frameCount();
}

// Call it after the timing loop, when iterations() holds the number of passes done. Every
// benchmark uses it, even where the memory written has another size, such as packed colours.
void setBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pixelBytes()));
}

// The pointer is untyped and writable even for a const frame. The caller casts it to the type the
// frame was created with: RgbQuad for RGB32 frames, 16-bit words for DT_WORD frames.
void* pixelPlane(const BufferApi::I_Frame& frame)
{
    return frame.GetComponent(BufferApi::I_FrameImage::COMPONENT_PIXEL)->GetPlane(0)->GetDataPointer();
}

void fillMask(BufferApi::I_Frame& frame)
{
    // The mask has to be created before its component can be looked up by index.
    frame.CreateMask();
    auto* mask = static_cast<unsigned char*>(
        frame.GetComponentPlane(frame.GetComponentIndex(BufferApi::I_Frame::COMPONENT_MASK), 0)->GetDataPointer());
    // Pixels 0, 11, 22 and so on get 0, the others 1. As 2560 is not a multiple of 11, the zeros
    // shift from row to row: the first row has one in column 0, the second has its first in column
    // 3 (pixel 2563 = 11 * 233).
    for (std::size_t i = 0; i < FramePixels; ++i)
        mask[i] = i % 11 != 0 ? 1 : 0;
}

// The lambda runs at the first call only; later calls return the same buffer, so the readers and
// the plain loops see identical pixels.
const BufferApi::I_Buffer& rgb32Buffer()
{
    static const BufferPtr buffer = [] {
        BufferPtr made(BufferApi::CreateBuffer());
        for (unsigned int f = 0; f < frameCount(); ++f)
        {
            BufferApi::I_FrameRGB32* frame = made->CreateFrameRGB32(Width, Height, 1);
            auto* quads = static_cast<RgbQuad*>(pixelPlane(*frame));
            // The channels are given in the order blue, green, red and wrap at 256. Pixel 100 of
            // frame 2 gets blue 702 mod 256 = 190, green 100 >> 3 = 12 and red 1300 mod 256 = 20.
            // Only blue depends on the frame.
            for (std::size_t i = 0; i < FramePixels; ++i)
                quads[i] = RgbQuad{static_cast<std::uint8_t>(i * 7 + f), static_cast<std::uint8_t>(i >> 3),
                                   static_cast<std::uint8_t>(i * 13), 0};
            fillMask(*frame);
        }
        return made;
    }();
    return *buffer;
}

const BufferApi::I_Buffer& bayerBuffer()
{
    static const BufferPtr buffer = [] {
        BufferPtr made(BufferApi::CreateBuffer());
        for (unsigned int f = 0; f < frameCount(); ++f)
        {
            BufferApi::I_FrameImage* frame = made->CreateFrameImage(Width, Height, 1, BufferApi::DT_WORD);
            auto* pixels = static_cast<std::uint16_t*>(pixelPlane(*frame));
            // The product is formed in std::size_t, then bits 4 to 19 become the sample, which
            // spreads the values over the full 16-bit range. The frame number is added before the
            // shift, so pixel 0 is 0 in frames 0 to 15 and 1 in frame 16.
            for (std::size_t i = 0; i < FramePixels; ++i)
                pixels[i] = static_cast<std::uint16_t>((i * 2654435761u + f) >> 4);
            fillMask(*frame);
            // The mosaics carry the same attribute value, so both demosaicing benchmarks describe
            // their frames alike.
            BufferAttributes(*frame).setAV(Attr::rgbFrame, "1");
        }
        return made;
    }();
    return *buffer;
}

// Made by the same conversion that BM_ReadRGB32Buffer times, and the common source of
// BM_WriteRGB32Buffer and BM_PlainPack.
const RGBImageBuffer& colourBuffer()
{
    static const RGBImageBuffer colour = createRGBImageBufferFromBuffer(rgb32Buffer());
    return colour;
}

const std::vector<Image<unsigned short>>& mosaics()
{
    static const std::vector<Image<unsigned short>> images = [] {
        std::vector<Image<unsigned short>> made;
        for (unsigned int f = 0; f < frameCount(); ++f)
        {
            Image<unsigned short> mosaic(Width, Height, true);
            // Copies 2 bytes per sample in one block, which relies on both sides holding Width *
            // Height 16-bit values row after row without gaps.
            std::memcpy(mosaic.GetRawPointer(), pixelPlane(*bayerBuffer().GetFrame(f)), FramePixels * 2);
            mosaic.GetAttributes().setValue<int>(Attr::rgbFrame, 1);
            made.push_back(std::move(mosaic));
        }
        return made;
    }();
    return images;
}

// Ours ------------------------------------------------------------------------------------

void BM_ReadRGB32Buffer(benchmark::State& state)
{
    // The result is created and destroyed within the pass, so allocating and freeing all frames is
    // part of the time, as it is in BM_PlainUnpack.
    for (auto _ : state)
    {
        RGBImageBuffer colour = createRGBImageBufferFromBuffer(rgb32Buffer());
        benchmark::DoNotOptimize(colour.getFrame(0).GetRawPointer());
    }
    setBytes(state);
}
// Wall-clock time is used for the rates, so work done on other threads would be measured as the
// caller experiences it.
BENCHMARK(BM_ReadRGB32Buffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteRGB32Buffer(benchmark::State& state)
{
    for (auto _ : state)
    {
        BufferPtr buffer = createRGB32BufferFromRGBImageBuffer(colourBuffer());
        benchmark::DoNotOptimize(buffer->GetFrame(0));
    }
    setBytes(state);
}
BENCHMARK(BM_WriteRGB32Buffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Demosaic(benchmark::State& state)
{
    for (auto _ : state)
        for (const Image<unsigned short>& mosaic : mosaics())
        {
            // Each result is released before the next mosaic, so only one colour frame exists at a
            // time, as in BM_PlainDemosaic.
            RGBImage colour = BayerTransformer().interpolate3x3(mosaic);
            benchmark::DoNotOptimize(colour.GetRawPointer());
        }
    setBytes(state);
}
BENCHMARK(BM_Demosaic)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadBayerBuffer(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Unlike BM_Demosaic, this keeps the colour images of all frames until the end of the
        // pass.
        RGBImageBuffer colour = createRGBImageBufferFromBuffer(bayerBuffer());
        benchmark::DoNotOptimize(colour.getFrame(0).GetRawPointer());
    }
    setBytes(state);
}
BENCHMARK(BM_ReadBayerBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

// References ------------------------------------------------------------------------------

//! Every packed colour into a new colour pixel, frame by frame.
void BM_PlainUnpack(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<std::vector<Rgb16>> frames;
        for (unsigned int f = 0; f < frameCount(); ++f)
        {
            const auto* quads = static_cast<const RgbQuad*>(pixelPlane(*rgb32Buffer().GetFrame(f)));
            // The reference stays valid while the frame is filled, because the outer vector grows
            // only at the next frame. That growth moves the inner vectors and copies no pixels.
            std::vector<Rgb16>& pixels = frames.emplace_back(FramePixels);
            for (std::size_t i = 0; i < FramePixels; ++i)
                pixels[i] = Rgb16(quads[i].red, quads[i].green, quads[i].blue);
        }
        benchmark::DoNotOptimize(frames.back().data());
    }
    setBytes(state);
}
BENCHMARK(BM_PlainUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();

//! Every colour pixel packed, each channel saturated at 255, into new memory.
void BM_PlainPack(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<RgbQuad[]>> frames;
        for (unsigned int f = 0; f < frameCount(); ++f)
        {
            const Rgb16* pixels = colourBuffer().getFrame(f).GetRawPointer();
            RgbQuad* quads = frames.emplace_back(new RgbQuad[FramePixels]).get();
            for (std::size_t i = 0; i < FramePixels; ++i)
            {
                // Clamping comes before the narrowing cast: 300 becomes 255, where the cast alone
                // would give 300 mod 256 = 44.
                const auto sat = [](unsigned short c) { return static_cast<std::uint8_t>(c > 255 ? 255 : c); };
                quads[i] = RgbQuad{sat(pixels[i].blue), sat(pixels[i].green), sat(pixels[i].red), 0};
            }
        }
        benchmark::DoNotOptimize(frames.back().get());
    }
    setBytes(state);
}
BENCHMARK(BM_PlainPack)->Unit(benchmark::kMillisecond)->UseRealTime();

//! The packed colours of every frame copied into new memory.
void BM_MemcpyPacked(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<RgbQuad[]>> frames;
        for (unsigned int f = 0; f < frameCount(); ++f)
        {
            RgbQuad* copy = frames.emplace_back(new RgbQuad[FramePixels]).get();
            // Copies sizeof(RgbQuad) bytes per pixel while setBytes() counts sizeof(Rgb16), so the
            // reported rate is a yardstick for the ratios and not the raw memcpy bandwidth.
            std::memcpy(copy, pixelPlane(*rgb32Buffer().GetFrame(f)), FramePixels * sizeof(RgbQuad));
        }
        benchmark::DoNotOptimize(frames.back().get());
    }
    setBytes(state);
}
BENCHMARK(BM_MemcpyPacked)->Unit(benchmark::kMillisecond)->UseRealTime();

//! Demosaicing one pixel after the other along the rows: mirrored neighbours, the colour
//! of the pixel from the arrangement R G / G B.
void BM_PlainDemosaic(benchmark::State& state)
{
    for (auto _ : state)
        for (const Image<unsigned short>& mosaic : mosaics())
        {
            std::vector<Rgb16> out(FramePixels);
            const std::uint16_t* m = mosaic.GetRawPointer();
            for (unsigned int y = 0; y < Height; ++y)
            {
                // Row 0 takes row 1 as its upper neighbour, and row 2159 takes row 2158 as its
                // lower one. Mirroring keeps the parity of the missing row and thus its colours;
                // repeating the edge row would mix in samples of the wrong colour.
                const std::uint16_t* n = m + std::size_t(y == 0 ? 1 : y - 1) * Width;
                const std::uint16_t* c = m + std::size_t(y) * Width;
                const std::uint16_t* s = m + std::size_t(y == Height - 1 ? y - 1 : y + 1) * Width;
                Rgb16* row = out.data() + std::size_t(y) * Width;
                for (unsigned int x = 0; x < Width; ++x)
                {
                    // Columns are mirrored likewise: at x = 0 both side neighbours are column 1,
                    // at x = 2559 both are column 2558.
                    const unsigned int w = x == 0 ? 1 : x - 1;
                    const unsigned int e = x == Width - 1 ? x - 1 : x + 1;
                    // The means round down, so 3 and 4 give 3. The sums are wider than 16 bits:
                    // four samples of 65535 add up to 262140, and the shift brings that back to
                    // 65535, so each mean fits a channel.
                    const unsigned int ns = (unsigned(n[x]) + s[x]) >> 1;
                    const unsigned int we = (unsigned(c[w]) + c[e]) >> 1;
                    const unsigned int sides = (unsigned(n[x]) + s[x] + c[w] + c[e]) >> 2;
                    const unsigned int corners = (unsigned(n[w]) + n[e] + s[w] + s[e]) >> 2;
                    const bool evenRow = y % 2 == 0;
                    const bool evenColumn = x % 2 == 0;
                    // Even row and even column is a red sample, odd and odd a blue one; both take
                    // green from the four sides and the opposite colour from the corners. The
                    // other two are green samples: in odd rows red lies above and below and blue
                    // beside, in even rows the reverse. Pixel x = 0, y = 1 thus takes red from
                    // rows 0 and 2 and blue from column 1.
                    if (evenRow && evenColumn)
                        row[x] = Rgb16(c[x], sides, corners);
                    else if (!evenRow && !evenColumn)
                        row[x] = Rgb16(corners, sides, c[x]);
                    else if (evenColumn)
                        row[x] = Rgb16(ns, c[x], we);
                    else
                        row[x] = Rgb16(we, c[x], ns);
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
    setBytes(state);
}
BENCHMARK(BM_PlainDemosaic)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    std::printf("%u colour frames of %u x %u pixels (%.2f GB of colour pixels)\n", frameCount(), Width, Height,
                double(pixelBytes()) / 1e9);
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    // These two calls build all four inputs, since colourBuffer() pulls in the packed frames and
    // mosaics() the Bayer frames.
    colourBuffer();
    mosaics();
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // Each row names the measured benchmark, then its reference, then the goal for the ratio of
    // their rates; 0.0 stands for no goal. The names must match the registered functions, so
    // rename both together. The return value decides the exit code.
    const bool complete = Bench::printRatioTable(
        collector,
        {{"createRGBImageBufferFromBuffer (RGB32) / plain unpack", "BM_ReadRGB32Buffer", "BM_PlainUnpack", 0.8},
         {"createRGBImageBufferFromBuffer (RGB32) / memcpy", "BM_ReadRGB32Buffer", "BM_MemcpyPacked", 0.0},
         {"createRGB32BufferFromRGBImageBuffer / plain pack", "BM_WriteRGB32Buffer", "BM_PlainPack", 0.8},
         {"createRGB32BufferFromRGBImageBuffer / memcpy", "BM_WriteRGB32Buffer", "BM_MemcpyPacked", 0.0},
         {"BayerTransformer demosaicing / plain row loop", "BM_Demosaic", "BM_PlainDemosaic", 0.7},
         {"createRGBImageBufferFromBuffer (Bayer) / plain row loop", "BM_ReadBayerBuffer", "BM_PlainDemosaic", 0.7}});
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
