// The roads between buffers and vector buffers on a buffer of three-component vector
// frames of four choices, 160 x 160 x 50 grid points each (WEX_BENCH_VECTOR_FRAMES frames,
// default 20, about 1.4 GB of vector data: U, V and W of every choice, the enabled bytes
// and the active choices):
//   - CreateBufferFromVectorBuffer, which copies a vector buffer into a new buffer, beside
//     memcpy of the same bytes into new memory: goal at least 0.7 of the memcpy's rate;
//   - GetVectorBufferFromBuffer, the view, which copies nothing: under 1% of the memcpy's
//     time (a ratio of at least 100);
//   - createVectorBufferFromBuffer, the copy of a buffer into a vector buffer, beside the
//     same memcpy, without a goal.
// The benchmarks run with repetitions in random interleaving unless the command line says
// otherwise; the table at the end gives the medians' ratios. Bytes per second count the
// vector data bytes.

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorBufferToBuffer.h"

#include "RatioTable.h"

#include "bench/Environment.h"

#include <benchmark/benchmark.h>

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
constexpr unsigned int Width = 160, Height = 160, Depth = 50, Choices = 4;
constexpr std::size_t PlanePoints = std::size_t(Width) * Height;
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;

unsigned int frameCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_VECTOR_FRAMES", 20));
}

//! The components that hold vector data, with the bytes of one element.
struct DataComponent
{
    std::string name;
    std::size_t elementBytes;
};

std::vector<DataComponent> dataComponents()
{
    std::vector<DataComponent> components;
    for (unsigned int c = 0; c < Choices; ++c)
        for (const char* axis : {"U", "V", "W"})
            components.push_back({axis + std::to_string(c), sizeof(float)});
    components.push_back({BufferApi::I_FrameVector::COMPONENT_ENABLED, sizeof(unsigned char)});
    components.push_back({BufferApi::I_FrameVector::COMPONENT_ACTIVE_CHOICE, sizeof(int)});
    return components;
}

std::size_t vectorBytes()
{
    std::size_t perPoint = 0;
    for (const DataComponent& component : dataComponents())
        perPoint += component.elementBytes;
    return perPoint * PlanePoints * Depth * frameCount();
}

void* planeMemory(const BufferApi::I_Frame& frame, const std::string& component, unsigned int z)
{
    return frame.GetComponentPlane(frame.GetComponentIndex(component), z)->GetDataPointer();
}

//! Frames of varied vectors, every seventh point disabled, active choices in turn.
BufferPtr makeBuffer()
{
    BufferPtr buffer(BufferApi::CreateBuffer());
    for (unsigned int f = 0; f < frameCount(); ++f)
    {
        BufferApi::I_FrameVector3C* frame =
            buffer->CreateFrameVector3C(Width, Height, Depth, int(Choices), BufferApi::DT_FLOAT, 16, 16, 16);
        for (unsigned int z = 0; z < Depth; ++z)
        {
            for (unsigned int c = 0; c < Choices; ++c)
                for (const char* axis : {"U", "V", "W"})
                {
                    auto* values = static_cast<float*>(planeMemory(*frame, axis + std::to_string(c), z));
                    for (std::size_t i = 0; i < PlanePoints; ++i)
                        values[i] = float(i % 997) * 0.01f + float(c) - float(axis[0] - 'U') + float(z + f);
                }
            auto* enabled =
                static_cast<unsigned char*>(planeMemory(*frame, BufferApi::I_FrameVector::COMPONENT_ENABLED, z));
            auto* active = static_cast<int*>(planeMemory(*frame, BufferApi::I_FrameVector::COMPONENT_ACTIVE_CHOICE, z));
            for (std::size_t i = 0; i < PlanePoints; ++i)
            {
                enabled[i] = i % 7 != 0 ? 1 : 0;
                active[i] = int(i % Choices);
            }
        }
    }
    return buffer;
}

const BufferApi::I_Buffer& sourceBuffer()
{
    static const BufferPtr buffer = makeBuffer();
    return *buffer;
}

void setBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(vectorBytes()));
}

void BM_CreateBufferFromVectorBuffer(benchmark::State& state)
{
    BufferApi::I_Buffer& source = const_cast<BufferApi::I_Buffer&>(sourceBuffer());
    const VectorBuffer view = GetVectorBufferFromBuffer(source);
    for (auto _ : state)
    {
        BufferPtr copy = CreateBufferFromVectorBuffer(view, false);
        benchmark::DoNotOptimize(copy->GetFrame(0));
    }
    setBytes(state);
}
BENCHMARK(BM_CreateBufferFromVectorBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetVectorBufferFromBuffer(benchmark::State& state)
{
    BufferApi::I_Buffer& source = const_cast<BufferApi::I_Buffer&>(sourceBuffer());
    for (auto _ : state)
    {
        VectorBuffer view = GetVectorBufferFromBuffer(source);
        benchmark::DoNotOptimize(view.getFrame(0).getPlane(0).GetEnabledRawPointer());
    }
    setBytes(state);
}
BENCHMARK(BM_GetVectorBufferFromBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyBufferIntoVectorBuffer(benchmark::State& state)
{
    const std::shared_ptr<const BufferApi::I_Buffer> source(&sourceBuffer(), [](const BufferApi::I_Buffer*) {});
    for (auto _ : state)
    {
        std::shared_ptr<VectorBuffer> copy = createVectorBufferFromBuffer(source);
        benchmark::DoNotOptimize(copy.get());
    }
    setBytes(state);
}
BENCHMARK(BM_CopyBufferIntoVectorBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

//! Every plane of every vector data component copied into new memory.
void BM_MemcpyVectorData(benchmark::State& state)
{
    const BufferApi::I_Buffer& source = sourceBuffer();
    const std::vector<DataComponent> components = dataComponents();
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<unsigned char[]>> copies;
        copies.reserve(std::size_t(source.GetFrameCount()) * Depth * components.size());
        for (unsigned int f = 0; f < source.GetFrameCount(); ++f)
            for (const DataComponent& component : components)
                for (unsigned int z = 0; z < Depth; ++z)
                {
                    const std::size_t bytes = PlanePoints * component.elementBytes;
                    copies.emplace_back(new unsigned char[bytes]);
                    std::memcpy(copies.back().get(), planeMemory(*source.GetFrame(f), component.name, z), bytes);
                }
        benchmark::DoNotOptimize(copies.back().get());
    }
    setBytes(state);
}
BENCHMARK(BM_MemcpyVectorData)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    std::printf("buffer of %u three-component vector frames of %u x %u x %u points, %u choices (%.2f GB)\n",
                frameCount(), Width, Height, Depth, Choices, double(vectorBytes()) / 1e9);
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    sourceBuffer();
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const bool complete = Bench::printRatioTable(
        collector,
        {{"CreateBufferFromVectorBuffer / memcpy", "BM_CreateBufferFromVectorBuffer", "BM_MemcpyVectorData", 0.7},
         {"GetVectorBufferFromBuffer (view) / memcpy", "BM_GetVectorBufferFromBuffer", "BM_MemcpyVectorData", 100.0},
         {"createVectorBufferFromBuffer (copy) / memcpy", "BM_CopyBufferIntoVectorBuffer", "BM_MemcpyVectorData",
          0.0}});
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
