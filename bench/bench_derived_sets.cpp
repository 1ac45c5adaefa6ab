// What reading through the sets that present other sets costs beside reading the native
// set itself.
//
// N buffers (WEX_BENCH_DERIVED_BUFFERS, 8 by default) of 2560 x 2160 unsigned 16-bit pixels,
// unpacked (pack type 0), lie in one native set in $TMPDIR (or /tmp). Each view maps its
// index i to buffer i of that set; a pass loads every buffer once with LoadBuffer through
// the view and, as the reference, through the native set itself. Bytes per second count
// the pixel bytes; goal 0.95:
// - the linked-range set: a set of its own, created over the native set with the range
//   of all its buffers;
// - the offset view: offset 1, so that its indices 0 to N - 2 load buffers 1 to N - 1;
// - the virtual set: one (native set, i) pair per index;
// - the virtual multi set: the native set as its first sub set.
//
// A memory set holding the N buffers hands out a copy of each with LoadBuffer; the
// reference copies the frame bytes with memcpy into newly allocated memory. Goal 0.7.
//
// Runs repeat five times in random interleaving and report medians, so that views and
// reference see the same machine load. The files are removed at the end.

#include "Core/Sets/C_Set.h"
#include "Core/Sets/LinkedRangedSet.h"
#include "Core/Sets/MemorySet.h"
#include "Core/Sets/ResultSetWithOffset.h"
#include "Core/Sets/VirtualMultiSet.h"
#include "Core/Sets/VirtualSet.h"
#include "bench/Environment.h"
#include "bench/RatioTable.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "bench/Failure.h"
#include "Core/Common/IndexRange.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <malloc.h>

namespace
{
using SetApi::I_Set;

constexpr unsigned int Width = 2560;
constexpr unsigned int Height = 2160;
constexpr std::int64_t FrameBytes = std::int64_t(Width) * Height * 2;

// Buffers are allocated and freed in every load; kept in the allocator's heap, every way
// measures reading, not the page faults of freshly mapped memory.
const Bench::LargeBlocksKeptInTheHeap heapKept;

unsigned int bufferCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_DERIVED_BUFFERS", 8));
}

QTemporaryDir& root()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-derived-sets-XXXXXX"));
    return dir;
}

std::unique_ptr<BufferApi::I_Buffer> image(unsigned int seed)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(Width, Height, 1, BufferApi::DT_WORD);
    auto* pixels = static_cast<std::uint16_t*>(frame->GetRawPointer(0));
    std::uint32_t noise = 977u * seed + 1u;
    for (std::int64_t i = 0; i < std::int64_t(Width) * Height; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        pixels[i] = static_cast<std::uint16_t>(noise >> 20);
    }
    return buffer;
}

//! The native set of N buffers, written once; its path, or the error that stopped it.
struct NativeSet
{
    QString path;
    QString error;
};

const NativeSet& nativeSet()
{
    static const NativeSet made = [] {
        NativeSet result;
        result.path = root().path() + QStringLiteral("/Native");
        try
        {
            const auto set = SetApi::C_Set::Create(result.path, QString(), I_Set::SET_TYPE_IMAGE);
            set->SetPackTypeWord(static_cast<BufferApi::BufferPackType_t>(0));
            for (unsigned int i = 0; i < bufferCount(); ++i)
                set->AppendBuffer(image(i).get());
            set->Close();
        }
        catch (const RTE::Exception& e)
        {
            result.error = e.message();
        }
        return result;
    }();
    return made;
}

std::shared_ptr<I_Set> openNative()
{
    const NativeSet& native = nativeSet();
    if (!native.error.isEmpty())
        throw std::runtime_error(native.error.toStdString());
    auto set = SetApi::C_Set::Open(native.path);
    if (set->getSize() != bufferCount())
        throw std::runtime_error("the native set does not hold its buffers");
    return set;
}

//! Loads `count` buffers of the view (indices 0 to count - 1) once per iteration.
void loadBuffers(benchmark::State& state, const std::function<std::shared_ptr<I_Set>()>& makeView, unsigned int count)
{
    std::shared_ptr<I_Set> view;
    try
    {
        view = makeView();
        // Untimed: the first pass brings the files into memory.
        for (unsigned int i = 0; i < count; ++i)
            if (!view->LoadBuffer(i))
                throw std::runtime_error("a buffer did not load");
    }
    catch (...)
    {
        state.SkipWithError(Bench::currentFailure().c_str());
        return;
    }
    for (auto _ : state)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            const std::unique_ptr<BufferApi::I_Buffer> buffer = view->LoadBuffer(i);
            benchmark::DoNotOptimize(buffer.get());
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * count * FrameBytes);
}

void loadEveryBuffer(benchmark::State& state, const std::function<std::shared_ptr<I_Set>()>& makeView)
{
    loadBuffers(state, makeView, bufferCount());
}

void BM_LoadBuffer_Native(benchmark::State& state)
{
    loadEveryBuffer(state, openNative);
}

void BM_LoadBuffer_VirtualSet(benchmark::State& state)
{
    loadEveryBuffer(state, [] {
        const std::shared_ptr<I_Set> native = openNative();
        auto view = std::make_shared<SetApi::C_VirtualSet>(SetApi::SET_TYPE_ID_IMAGE, root().path() + "/Virtual");
        for (unsigned int i = 0; i < bufferCount(); ++i)
            view->AppendSetAndIndex(native, i);
        return view;
    });
}

void BM_LoadBuffer_VirtualMultiSet(benchmark::State& state)
{
    loadEveryBuffer(state, [] {
        auto view = std::make_shared<SetApi::VirtualMultiSet>(root().path() + "/VirtualMulti", QString());
        view->AppendSubSet(openNative());
        return view;
    });
}

void BM_LoadBuffer_LinkedRangedSet(benchmark::State& state)
{
    loadEveryBuffer(state, [] {
        return std::shared_ptr<I_Set>(SetApi::LinkedRangedSet::create(root().path() + QStringLiteral("/Linked"),
                                                                      QString(), openNative(),
                                                                      RTE::IndexRange(0, bufferCount() - 1, 1)));
    });
}

void BM_LoadBuffer_OffsetView(benchmark::State& state)
{
    loadBuffers(
        state, [] { return std::make_shared<SetApi::ResultSetWithOffset>(openNative(), 1u); }, bufferCount() - 1);
}

void BM_LoadBuffer_MemorySet(benchmark::State& state)
{
    loadEveryBuffer(state, [] {
        auto set = std::make_shared<SetApi::MemorySet>(SetApi::SET_TYPE_ID_IMAGE);
        for (unsigned int i = 0; i < bufferCount(); ++i)
            set->AppendBuffer(image(i).get());
        return set;
    });
}

//! The frame bytes of each buffer copied into newly allocated memory.
void BM_Memcpy_Frames(benchmark::State& state)
{
    std::vector<std::unique_ptr<BufferApi::I_Buffer>> buffers;
    for (unsigned int i = 0; i < bufferCount(); ++i)
        buffers.push_back(image(i));
    for (auto _ : state)
    {
        for (const std::unique_ptr<BufferApi::I_Buffer>& buffer : buffers)
        {
            auto* frame = dynamic_cast<BufferApi::I_FrameImage*>(buffer->GetFrame(0));
            std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[FrameBytes]);
            std::memcpy(copy.get(), frame->GetRawPointer(0), FrameBytes);
            benchmark::DoNotOptimize(copy.get());
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bufferCount() * FrameBytes);
}

void loads(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
}

BENCHMARK(BM_LoadBuffer_Native)->Apply(loads);
BENCHMARK(BM_LoadBuffer_VirtualSet)->Apply(loads);
BENCHMARK(BM_LoadBuffer_VirtualMultiSet)->Apply(loads);
BENCHMARK(BM_LoadBuffer_LinkedRangedSet)->Apply(loads);
BENCHMARK(BM_LoadBuffer_OffsetView)->Apply(loads);
BENCHMARK(BM_LoadBuffer_MemorySet)->Apply(loads);
BENCHMARK(BM_Memcpy_Frames)->Apply(loads);
} // namespace

int main(int argc, char** argv)
{
    std::printf("%u buffers of %u x %u unsigned short pixels, unpacked\n", bufferCount(), Width, Height);
    return Bench::runWithRatioTable(
        argc, argv,
        {{"LoadBuffer linked-range set / native set", "BM_LoadBuffer_LinkedRangedSet", "BM_LoadBuffer_Native", 0.95},
         {"LoadBuffer offset view / native set", "BM_LoadBuffer_OffsetView", "BM_LoadBuffer_Native", 0.95},
         {"LoadBuffer virtual set / native set", "BM_LoadBuffer_VirtualSet", "BM_LoadBuffer_Native", 0.95},
         {"LoadBuffer virtual multi set / native set", "BM_LoadBuffer_VirtualMultiSet", "BM_LoadBuffer_Native", 0.95},
         {"LoadBuffer memory set / memcpy of the frame bytes", "BM_LoadBuffer_MemorySet", "BM_Memcpy_Frames", 0.7}});
}
