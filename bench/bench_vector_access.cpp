// Filling and reading one slice of a four-choice, three-component vector frame through
// the per-slice vector access, beside plain loops over the same plane memory that touch the
// same values (a read takes the three components of the active choice on both sides). The access
// is what the file codec runs its per-point loops through.

#include "Core/Buffer/CompatibleVectorPlaneAccess.h"
#include "Core/Buffer/FrameVector.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/VectorAccess.h"

#include "bench/RatioTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace
{
constexpr unsigned Width = 1024;
constexpr unsigned Height = 1024;
constexpr int Choices = 4;
// One slice holds 1024 × 1024 = 1,048,576 points. The plain loops index planes with this flat
// count, while the access loops use x and y, so both must cover the same range.
constexpr std::size_t Points = std::size_t(Width) * Height;
//! Bytes touched per point when filling: 4 choices × 3 floats, the active choice and the flag.
constexpr std::size_t FillBytes = Choices * 3 * sizeof(float) + sizeof(int) + 1;

// The frame is one slice deep, which is why plane and access lookups in the benchmarks pass slice
// 0. The caller owns the frame, and pointers taken from it must not outlive it.
std::unique_ptr<BufferApi::C_FrameVector3C> vectorFrame()
{
    return std::make_unique<BufferApi::C_FrameVector3C>(Width, Height, 1, BufferApi::DT_FLOAT, Choices);
}

// T must be the element type the component really stores, since the cast checks nothing: float for
// the vector components, int for the active choice, unsigned char for the flag.
template <typename T>
T* planeOf(BufferApi::C_FrameVector3C& frame, const std::string& name)
{
    return static_cast<T*>(frame.GetComponentPlane(frame.GetComponentIndex(name), 0)->GetDataPointer());
}

// Both factors are widened to 64 bits before multiplying. The two sides of a comparison must pass
// the same byte count, or the ratio of their rates no longer reflects time.
void reportBytes(benchmark::State& state, std::size_t bytesPerIteration)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytesPerIteration));
}

void BM_ReferenceFillVectorPlanes(benchmark::State& state)
{
    auto frame = vectorFrame();
    float* planes[Choices][3];
    // Component names join an axis letter and a choice number: c = 2 and a = 1 give "V2". The
    // lookups stay outside the timed loop.
    for (int c = 0; c < Choices; ++c)
        for (int a = 0; a < 3; ++a)
            planes[c][a] = planeOf<float>(*frame, std::string(1, "UVW"[a]) + std::to_string(c));
    int* active = planeOf<int>(*frame, "ACTIVE_CHOICE");
    auto* enabled = planeOf<unsigned char>(*frame, "ENABLED");
    for (auto _ : state)
    {
        // Choices run from 3 down to 0, the same order as in the access benchmark, so both sides
        // walk the planes alike.
        for (int c = Choices - 1; c >= 0; --c)
            for (unsigned y = 0; y < Height; ++y)
                for (unsigned x = 0; x < Width; ++x)
                {
                    // Rows follow each other without gaps: x = 5, y = 2 gives 2 * 1024 + 5 = 2053.
                    const std::size_t i = std::size_t(y) * Width + x;
                    planes[c][0][i] = float(x);
                    planes[c][1][i] = float(y);
                    planes[c][2][i] = float(c);
                }
        for (std::size_t i = 0; i < Points; ++i)
        {
            // Active choices cycle 0, 1, 2, 3 along the points; point 2053 gets 1.
            active[i] = int(i % Choices);
            enabled[i] = 1;
        }
        benchmark::DoNotOptimize(active);
    }
    reportBytes(state, Points * FillBytes);
}
BENCHMARK(BM_ReferenceFillVectorPlanes);

void BM_VectorPlaneAccessFill(benchmark::State& state)
{
    auto frame = vectorFrame();
    for (auto _ : state)
    {
        // Built anew in each iteration, so its setup and teardown count in the measured time,
        // spread over about a million points.
        BufferApi::C_VectorPlaneAccess access(frame.get(), 0);
        for (int c = Choices - 1; c >= 0; --c)
            for (unsigned y = 0; y < Height; ++y)
                for (unsigned x = 0; x < Width; ++x)
                    access.SetVector(x, y, float(x), float(y), float(c), c);
        for (unsigned y = 0; y < Height; ++y)
            for (unsigned x = 0; x < Width; ++x)
            {
                // The flat index is rebuilt from x and y so that each point gets the same active
                // choice as in the plain loop.
                access.SetVectorActive(x, y, int((std::size_t(y) * Width + x) % Choices));
                access.SetEnabled(x, y, true);
            }
        benchmark::DoNotOptimize(&access);
    }
    reportBytes(state, Points * FillBytes);
}
BENCHMARK(BM_VectorPlaneAccessFill);

void BM_ReferenceReadActiveVectors(benchmark::State& state)
{
    auto frame = vectorFrame();
    // Both read benchmarks prepare their frame with this same call before timing starts, so they
    // meet the same flags and active choices.
    frame->SetConstantValue(1.0);
    const float* planes[Choices][3];
    for (int c = 0; c < Choices; ++c)
        for (int a = 0; a < 3; ++a)
            planes[c][a] = planeOf<float>(*frame, std::string(1, "UVW"[a]) + std::to_string(c));
    const int* active = planeOf<int>(*frame, "ACTIVE_CHOICE");
    const auto* enabled = planeOf<unsigned char>(*frame, "ENABLED");
    for (auto _ : state)
    {
        // The three components of the active choice, as the access reads them.
        float sum = 0, u = 0, v = 0, w = 0;
        for (std::size_t i = 0; i < Points; ++i)
        {
            if (enabled[i] == 0)
                continue;
            // An active choice past the end falls back to the last one: 7 would select planes[3].
            // The result is that choice's row of three plane pointers.
            const float* const* choice = planes[active[i] < Choices ? active[i] : Choices - 1];
            u = choice[0][i];
            v = choice[1][i];
            w = choice[2][i];
            // Only u enters the sum; v and w go to DoNotOptimize, which keeps the compiler from
            // dropping their loads.
            sum += u;
            benchmark::DoNotOptimize(v);
            benchmark::DoNotOptimize(w);
        }
        benchmark::DoNotOptimize(sum);
    }
    // 3 * 4 + 4 + 1 = 17 bytes per point with 4-byte int, counted for disabled points too.
    reportBytes(state, Points * (3 * sizeof(float) + sizeof(int) + 1));
}
BENCHMARK(BM_ReferenceReadActiveVectors);

void BM_CompatibleAccessReadActiveVectors(benchmark::State& state)
{
    auto frame = vectorFrame();
    frame->SetConstantValue(1.0);
    for (auto _ : state)
    {
        BufferApi::C_CompatibleVectorPlaneAccess access(frame.get(), 0);
        float sum = 0, u = 0, v = 0, w = 0;
        // A zero return skips the point, matching the plain loop's test of the enabled flag; u, v
        // and w are used only after a nonzero return.
        for (unsigned y = 0; y < Height; ++y)
            for (unsigned x = 0; x < Width; ++x)
                if (access.GetVector3D(x, y, u, v, w, BufferApi::VECTOR_ACTIVE) != 0)
                {
                    sum += u;
                    benchmark::DoNotOptimize(v);
                    benchmark::DoNotOptimize(w);
                }
        benchmark::DoNotOptimize(sum);
    }
    reportBytes(state, Points * (3 * sizeof(float) + sizeof(int) + 1));
}
BENCHMARK(BM_CompatibleAccessReadActiveVectors);
} // namespace

int main(int argc, char** argv)
{
    // Rows find their benchmarks by name, so renaming a benchmark function means changing its
    // string here as well.
    return Bench::runWithRatioTable(
        argc, argv,
        {{"vector-plane fill / plain loop", "BM_VectorPlaneAccessFill", "BM_ReferenceFillVectorPlanes", 0.9},
         {"compatible-access read / plain loop", "BM_CompatibleAccessReadActiveVectors",
          "BM_ReferenceReadActiveVectors", 0.9}});
}
