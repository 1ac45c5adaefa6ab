// The frame steps on one 2560 x 2160 16-bit camera frame, each beside a plain loop of the
// same rule on the same data in the same run:
//   - the in-place steps (horizontal and vertical mirror, half turn, fixed offset) work
//     on one frame again and again, and so do their loops (std::reverse of each row,
//     std::swap_ranges of row pairs, std::reverse of the whole array, a clamped add):
//     goal at least 0.9;
//   - the four quarter turns turn a frame into a new one and back (each iteration one
//     turn into newly allocated memory), beside a plain double loop that reads the
//     source pixel of every target pixel: goal at least 1.0;
//   - binning 2 x 2 and 4 x 4 of a fresh copy of the frame (the copy is not timed),
//     beside a plain loop that sums rows and then columns: goal at least 1.0;
//   - the corrections (dark, background and white image, sCMOS dark image, sCMOS
//     blinkers at 0.5 % of the pixels) work in place on a fresh copy of the frame, paired
//     with plain loops of the same rules on the same references (the blinker loop takes
//     each blinker's neighbours from a list made by looking every neighbour up): goal at
//     least 0.9;
//   - memcpy of a frame into new memory as the ceiling, without goal.
// Bytes per second count the input frame's bytes everywhere. The benchmarks repeat in
// random interleaving unless the command line says otherwise; the table at the end
// gives the medians' ratios.

#include "Core/DataObjects/AddOffset.h"
#include "Core/DataObjects/Binner.h"
#include "Core/DataObjects/FrameData.h"
#include "Core/DataObjects/GeometryTransformers.h"
#include "Core/DataObjects/ReferenceImageCorrections.h"
#include "Core/DataObjects/ScmosBlinkerCorrection.h"
#include "Core/DataObjects/ScmosDarkImageSubtraction.h"

#include "RatioTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace DataObjects;

namespace
{
constexpr int Width = 2560, Height = 2160;
constexpr std::size_t FramePixels = std::size_t(Width) * Height;
constexpr std::int64_t FrameBytes = std::int64_t(FramePixels * sizeof(std::uint16_t));
constexpr int Offset = 1200;

const std::vector<std::uint16_t>& sourcePixels()
{
    static const std::vector<std::uint16_t> pixels = [] {
        std::vector<std::uint16_t> p(FramePixels);
        std::mt19937 random(2160);
        for (auto& v : p)
            v = static_cast<std::uint16_t>(random() % 4096 + (random() % 64 == 0 ? 60000 : 0));
        return p;
    }();
    return pixels;
}

FrameData sourceFrame()
{
    FrameData frame(QSize(Width, Height));
    std::copy(sourcePixels().begin(), sourcePixels().end(), frame.begin());
    return frame;
}

void setBytes(benchmark::State& state)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * FrameBytes);
}

// The steps by number, in the order of the ratio table.
std::unique_ptr<FrameTransformer> stepOf(int step)
{
    switch (step)
    {
    case 0:
        return std::make_unique<HorizontalMirror>();
    case 1:
        return std::make_unique<VerticalMirror>();
    case 2:
        return std::make_unique<Rotate180>();
    case 3:
        return std::make_unique<AddOffset>(Offset);
    case 4:
        return std::make_unique<RotateCcw90>();
    case 5:
        return std::make_unique<RotateCw90>();
    case 6:
        return std::make_unique<RotateCcw90VMirror>();
    case 7:
        return std::make_unique<RotateCw90VMirror>();
    case 8:
        return std::make_unique<Binner>(2, 2);
    default:
        return std::make_unique<Binner>(4, 4);
    }
}

void BM_Step(benchmark::State& state)
{
    const int step = int(state.range(0));
    const std::unique_ptr<FrameTransformer> transformer = stepOf(step);
    FrameData frame = sourceFrame();
    const bool consumesCopy = step >= 8;
    for (auto _ : state)
    {
        if (consumesCopy)
        {
            state.PauseTiming();
            frame = sourceFrame();
            state.ResumeTiming();
        }
        frame = transformer->transformed(std::move(frame));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

using Pixels = std::unique_ptr<std::uint16_t[]>;

Pixels copyOfSource()
{
    Pixels pixels(new std::uint16_t[FramePixels]);
    std::memcpy(pixels.get(), sourcePixels().data(), FrameBytes);
    return pixels;
}

void plainInPlace(int step, std::uint16_t* p)
{
    switch (step)
    {
    case 0:
        for (int y = 0; y < Height; ++y)
            std::reverse(p + std::size_t(y) * Width, p + std::size_t(y + 1) * Width);
        break;
    case 1:
        for (int y = 0; y < Height / 2; ++y)
            std::swap_ranges(p + std::size_t(y) * Width, p + std::size_t(y + 1) * Width,
                             p + std::size_t(Height - 1 - y) * Width);
        break;
    case 2:
        std::reverse(p, p + FramePixels);
        break;
    default:
        for (std::size_t i = 0; i < FramePixels; ++i)
            p[i] = static_cast<std::uint16_t>(std::clamp(int(p[i]) + Offset, 0, 65535));
        break;
    }
}

// Output pixel (x, y) of a w x h input turned into h x w, by the source of each step.
void plainTurn(int step, const std::uint16_t* in, std::uint16_t* out, int w, int h)
{
    const int outWidth = h, outHeight = w;
    for (int y = 0; y < outHeight; ++y)
        for (int x = 0; x < outWidth; ++x)
        {
            int sx = 0, sy = 0;
            switch (step)
            {
            case 4:
                sx = w - 1 - y, sy = x;
                break;
            case 5:
                sx = y, sy = h - 1 - x;
                break;
            case 6:
                sx = y, sy = x;
                break;
            default:
                sx = w - 1 - y, sy = h - 1 - x;
                break;
            }
            out[std::size_t(y) * outWidth + x] = in[std::size_t(sy) * w + sx];
        }
}

void plainBin(const std::uint16_t* in, int factor, Pixels& out)
{
    const int outWidth = Width / factor, outHeight = Height / factor;
    std::vector<std::uint32_t> rows(std::size_t(outWidth) * Height);
    for (int y = 0; y < Height; ++y)
        for (int j = 0; j < outWidth; ++j)
        {
            std::uint32_t sum = 0;
            for (int k = 0; k < factor; ++k)
                sum += in[std::size_t(y) * Width + j * factor + k];
            rows[std::size_t(y) * outWidth + j] = std::min<std::uint32_t>(sum, 65535);
        }
    out.reset(new std::uint16_t[std::size_t(outWidth) * outHeight]);
    for (int i = 0; i < outHeight; ++i)
        for (int x = 0; x < outWidth; ++x)
        {
            std::uint32_t sum = 0;
            for (int k = 0; k < factor; ++k)
                sum += rows[std::size_t(i * factor + k) * outWidth + x];
            out[std::size_t(i) * outWidth + x] = static_cast<std::uint16_t>(std::min<std::uint32_t>(sum, 65535));
        }
}

void BM_PlainLoop(benchmark::State& state)
{
    const int step = int(state.range(0));
    Pixels frame = copyOfSource();
    int w = Width, h = Height;
    for (auto _ : state)
    {
        if (step <= 3)
            plainInPlace(step, frame.get());
        else if (step <= 7)
        {
            Pixels turned(new std::uint16_t[FramePixels]);
            plainTurn(step, frame.get(), turned.get(), w, h);
            frame = std::move(turned);
            std::swap(w, h);
        }
        else
        {
            state.PauseTiming();
            frame = copyOfSource();
            state.ResumeTiming();
            Pixels binned;
            plainBin(frame.get(), step == 8 ? 2 : 4, binned);
            frame = std::move(binned);
        }
        benchmark::DoNotOptimize(frame.get());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

void BM_Memcpy(benchmark::State& state)
{
    for (auto _ : state)
    {
        Pixels copy(new std::uint16_t[FramePixels]);
        std::memcpy(copy.get(), sourcePixels().data(), FrameBytes);
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    setBytes(state);
}

void steps(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("step")->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Step)->Apply(steps);
BENCHMARK(BM_PlainLoop)->Apply(steps);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Corrections ------------------------------------------------------------------------------

constexpr int CorrectionCount = 5;
constexpr double BlinkerShare = 0.005;

const std::vector<std::uint16_t>& darkPixels(unsigned int seed)
{
    static std::vector<std::uint16_t> pixels[2];
    std::vector<std::uint16_t>& p = pixels[seed % 2];
    if (p.empty())
    {
        p.resize(FramePixels);
        std::mt19937 random(seed);
        for (auto& v : p)
            v = static_cast<std::uint16_t>(90 + random() % 40);
    }
    return p;
}

const std::vector<float>& whitePixels()
{
    static const std::vector<float> pixels = [] {
        std::vector<float> p(FramePixels);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> value(0.8f, 1.25f);
        for (auto& v : p)
            v = value(random);
        return p;
    }();
    return pixels;
}

//! About 0.5 % of the pixels, in ascending order.
const std::vector<QPoint>& blinkers()
{
    static const std::vector<QPoint> points = [] {
        std::vector<QPoint> p;
        std::mt19937 random(17);
        std::bernoulli_distribution pick(BlinkerShare);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if (pick(random))
                    p.emplace_back(x, y);
        return p;
    }();
    return points;
}

std::shared_ptr<FrameData> wordFrame(const std::vector<std::uint16_t>& pixels)
{
    auto frame = std::make_shared<FrameData>(QSize(Width, Height));
    std::copy(pixels.begin(), pixels.end(), frame->begin());
    return frame;
}

std::unique_ptr<FrameTransformer> correctionOf(int correction)
{
    switch (correction)
    {
    case 0:
        return std::make_unique<DarkImageSubtraction>(wordFrame(darkPixels(1)));
    case 1:
        return std::make_unique<BackgroundSubtraction>(wordFrame(darkPixels(2)));
    case 2:
    {
        auto white = std::make_shared<FloatFrame>(QSize(Width, Height));
        std::copy(whitePixels().begin(), whitePixels().end(), white->begin());
        return std::make_unique<WhiteImageCorrection>(white);
    }
    case 3:
        return std::make_unique<ScmosDarkImageSubtraction>(wordFrame(darkPixels(3)));
    default:
        return std::make_unique<ScmosBlinkerCorrection>(
            BlinkerCollection(std::make_shared<std::vector<QPoint>>(blinkers())), QSize(Width, Height));
    }
}

//! A blinker and the indices of its usable neighbours, found by looking each one up.
struct Blinker
{
    std::size_t target;
    int count;
    std::size_t neighbours[4];
};

const std::vector<Blinker>& blinkerNeighbours()
{
    static const std::vector<Blinker> list = [] {
        std::vector<bool> isBlinker(FramePixels, false);
        for (const QPoint& p : blinkers())
            isBlinker[std::size_t(p.y()) * Width + p.x()] = true;
        std::vector<Blinker> out;
        for (const QPoint& p : blinkers())
        {
            Blinker b{std::size_t(p.y()) * Width + p.x(), 0, {}};
            const int dx[] = {-1, 1, 0, 0}, dy[] = {0, 0, -1, 1};
            for (int k = 0; k < 4; ++k)
            {
                const int x = p.x() + dx[k], y = p.y() + dy[k];
                if (x >= 0 && y >= 0 && x < Width && y < Height && !isBlinker[std::size_t(y) * Width + x])
                    b.neighbours[b.count++] = std::size_t(y) * Width + x;
            }
            if (b.count >= 2)
                out.push_back(b);
        }
        return out;
    }();
    return list;
}

void plainCorrection(int correction, std::uint16_t* p)
{
    switch (correction)
    {
    case 0:
    case 1:
    {
        const std::uint16_t* r = darkPixels(correction + 1).data();
        for (std::size_t i = 0; i < FramePixels; ++i)
            p[i] = r[i] < p[i] ? std::uint16_t(p[i] - r[i]) : std::uint16_t(0);
        break;
    }
    case 2:
    {
        const float* w = whitePixels().data();
        for (std::size_t i = 0; i < FramePixels; ++i)
            if (w[i] > 0.0f)
            {
                const float q = float(p[i]) / w[i];
                p[i] = q < 65535.0f ? std::uint16_t(q) : std::uint16_t(65535);
            }
            else if (w[i] != w[i])
                p[i] = 65535;
        break;
    }
    case 3:
    {
        const std::uint16_t* d = darkPixels(3).data();
        for (std::size_t i = 0; i < FramePixels; ++i)
            p[i] = std::uint16_t(std::clamp(int(p[i]) - int(d[i]) + 300, 0, 65535));
        break;
    }
    default:
        for (const Blinker& b : blinkerNeighbours())
        {
            double sum = 0.0;
            for (int k = 0; k < b.count; ++k)
                sum += p[b.neighbours[k]];
            p[b.target] = std::uint16_t(sum / b.count + 0.5);
        }
        break;
    }
}

// The correction paired with its plain loop: both once in every iteration, in alternating
// order, each in place on its own frame, which is set to the source pixels before each call
// (not timed), so that both see the same data every time. Timed by the processor time of
// the thread: calls of a few milliseconds vary by more than the goal's margin when other
// processes take turns, and the pairing lets both sides meet the same moments.
void BM_CorrectionPaired(benchmark::State& state)
{
    const int correction = int(state.range(0));
    const std::unique_ptr<FrameTransformer> transformer = correctionOf(correction);
    FrameData frame = sourceFrame();
    Pixels plain = copyOfSource();
    if (correction == 4)
        blinkerNeighbours();
    Bench::timeAlternately(
        state, FrameBytes,
        [&] {
            frame = transformer->transformed(std::move(frame));
            benchmark::DoNotOptimize(frame.data());
            benchmark::ClobberMemory();
        },
        [&] {
            plainCorrection(correction, plain.get());
            benchmark::DoNotOptimize(plain.get());
            benchmark::ClobberMemory();
        },
        Bench::PairClock::ThreadCpu,
        [&](int side) {
            if (side == 0)
                std::copy(sourcePixels().begin(), sourcePixels().end(), frame.begin());
            else
                std::memcpy(plain.get(), sourcePixels().data(), FrameBytes);
        });
}

BENCHMARK(BM_CorrectionPaired)
    ->ArgName("correction")
    ->DenseRange(0, CorrectionCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

const char* const correctionNames[] = {"dark image", "background image", "white image", "sCMOS dark image",
                                       "sCMOS blinkers (0.5 %)"};

const char* const stepNames[] = {"horizontal mirror",
                                 "vertical mirror",
                                 "rotation by 180",
                                 "add offset",
                                 "counterclockwise 90",
                                 "clockwise 90",
                                 "counterclockwise 90 + mirror",
                                 "clockwise 90 + mirror",
                                 "binning 2 x 2",
                                 "binning 4 x 4"};
} // namespace

int main(int argc, char** argv)
{
    std::printf("one frame of %d x %d 16-bit pixels (%.1f MB)\n", Width, Height, double(FrameBytes) / 1e6);
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    std::vector<Bench::RatioRow> rows;
    for (int step = 0; step < 10; ++step)
    {
        const std::string arg = "/step:" + std::to_string(step);
        const double goal = (step <= 3) ? 0.9 : 1.0;
        rows.push_back({std::string(stepNames[step]) + " / plain loop", "BM_Step" + arg, "BM_PlainLoop" + arg, goal});
    }
    for (int correction = 0; correction < CorrectionCount; ++correction)
    {
        const std::string arg = "/correction:" + std::to_string(correction);
        rows.push_back({std::string(correctionNames[correction]) + " / plain loop", "BM_CorrectionPaired" + arg,
                        Bench::referenceOf("BM_CorrectionPaired" + arg), 0.9});
    }
    for (int step = 0; step < 10; ++step)
        rows.push_back(
            {std::string(stepNames[step]) + " / memcpy", "BM_Step/step:" + std::to_string(step), "BM_Memcpy", 0.0});
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const bool complete = Bench::printRatioTable(collector, rows);
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
