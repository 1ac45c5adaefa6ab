// What reading through a multi set costs beside reading its sub sets directly.
//
// Buffers: N buffers (WEX_BENCH_MULTI_BUFFERS, 40 by default) of 1024 x 1024 unsigned
// 16-bit pixels, unpacked (pack type 0), spread evenly over 20 native sub sets of one multi
// set, are read with LoadBuffer through the multi set (items 0 to N - 1) beside the same
// calls on the sub sets, each opened once through the set factory beforehand. Bytes per
// second count the pixel bytes; goal 0.9.
//
// Headers: 20 sub sets of 2,000 buffer files each (WEX_BENCH_MULTI_FILES; small 16 x 16
// images, hard links of one file) are asked for the attributes of a sample of their
// buffers (WEX_BENCH_MULTI_SAMPLES in all, 2,000 by default, spread evenly) with
// GetAttributes, which reads a file's header only: through the multi set beside the sub
// sets opened once. Bytes per second count the bytes of the files asked; goal 0.8.
//
// Every iteration runs both ways once, in alternating order, so that both see the same
// machine load; the table gives each way's throughput and the median of the per-repetition
// ratios of their times. Each pair runs with the set factory's cache off (the default;
// every mapped call could open the sub sets again, listing their folders) and on. Runs
// repeat five times in random interleaving and report medians. The files go to $TMPDIR
// (or /tmp) and are removed at the end.

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/MultiSet.h"
#include "bench/Environment.h"
#include "bench/RatioTable.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "bench/Failure.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace
{
using SetApi::C_SetFactory;
using SetApi::I_Set;

constexpr unsigned int SubSets = 20;
constexpr unsigned int Side = 1024;
constexpr unsigned int SmallSide = 16;

// Buffers are allocated and freed in every load; kept in the allocator's heap, both ways
// measure reading, not the page faults of freshly mapped memory.
const Bench::LargeBlocksKeptInTheHeap heapKept;

unsigned int bufferCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_MULTI_BUFFERS", 40));
}

unsigned int filesPerSubSet()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_MULTI_FILES", 2000));
}

unsigned int sampleCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_MULTI_SAMPLES", 2000));
}

QTemporaryDir& root()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-multi-sets-XXXXXX"));
    return dir;
}

std::unique_ptr<BufferApi::I_Buffer> image(unsigned int side, unsigned int seed)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(side, side, 1, BufferApi::DT_WORD);
    auto* pixels = static_cast<std::uint16_t*>(frame->GetRawPointer(0));
    std::uint32_t noise = 977u * seed + 1u;
    for (unsigned int i = 0; i < side * side; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        pixels[i] = static_cast<std::uint16_t>(noise >> 20);
    }
    return buffer;
}

//! A multi set on disk and the items asked of it: multi-set index and, for the plain way,
//! sub-set number and index in that sub set.
struct Loop
{
    QString path;
    std::vector<QString> subSetPaths;
    struct Item
    {
        unsigned int index;
        unsigned int subSet;
        unsigned int subSetIndex;
    };
    std::vector<Item> items;
    std::int64_t bytesPerPass = 0;
    QString error;
};

//! The sub-set name of number i.
QString subSetName(unsigned int i)
{
    return QStringLiteral("Cycle_%1").arg(i + 1, 2, 10, QLatin1Char('0'));
}

//! N big buffers over 20 sub sets (sub set i holds the buffers i, i + 20, ...).
const Loop& bufferLoop()
{
    static const Loop loop = [] {
        Loop made;
        made.path = root().path() + QStringLiteral("/Buffers");
        try
        {
            const auto multiSet = C_SetFactory::Instance().CreateMultiSet(made.path, I_Set::SET_TYPE_IMAGE);
            std::vector<unsigned int> sizes(SubSets, 0);
            for (unsigned int k = 0; k < bufferCount(); ++k)
                ++sizes[k % SubSets];
            unsigned int index = 0;
            for (unsigned int i = 0; i < SubSets; ++i)
            {
                const auto set = multiSet->CreateSubSet<SetApi::C_Set>(subSetName(i), I_Set::SET_TYPE_IMAGE);
                set->SetPackTypeWord(static_cast<BufferApi::BufferPackType_t>(0));
                for (unsigned int j = 0; j < sizes[i]; ++j)
                {
                    set->AppendBuffer(image(Side, index).get());
                    made.items.push_back({index++, i, j});
                }
                set->Close();
                made.subSetPaths.push_back(made.path + QLatin1Char('/') + subSetName(i));
            }
            multiSet->Close();
            made.bytesPerPass = std::int64_t(bufferCount()) * Side * Side * 2;
        }
        catch (const RTE::Exception& e)
        {
            made.error = e.message();
        }
        return made;
    }();
    return loop;
}

//! 20 sub sets of many small buffer files, hard links of one, and an even sample of items.
const Loop& headerLoop()
{
    static const Loop loop = [] {
        Loop made;
        made.path = root().path() + QStringLiteral("/Headers");
        try
        {
            const auto multiSet = C_SetFactory::Instance().CreateMultiSet(made.path, I_Set::SET_TYPE_IMAGE);
            const unsigned int files = filesPerSubSet();
            for (unsigned int i = 0; i < SubSets; ++i)
            {
                const QString folder = made.path + QLatin1Char('/') + subSetName(i);
                {
                    const auto set = multiSet->CreateSubSet<SetApi::C_Set>(subSetName(i), I_Set::SET_TYPE_IMAGE);
                    set->AppendBuffer(image(SmallSide, i).get());
                    set->Close();
                }
                const QByteArray first = QFile::encodeName(folder + QStringLiteral("/B00001.im7"));
                for (unsigned int k = 2; k <= files; ++k)
                {
                    const QByteArray name =
                        QFile::encodeName(folder + QStringLiteral("/B%1.im7").arg(k, 5, 10, QLatin1Char('0')));
                    if (::link(first.constData(), name.constData()) != 0)
                        throw std::runtime_error("link() failed");
                }
                made.subSetPaths.push_back(folder);
            }
            multiSet->Close();
            const qint64 fileSize = QFileInfo(made.subSetPaths[0] + QStringLiteral("/B00001.im7")).size();
            const unsigned int total = SubSets * files;
            const unsigned int samples = std::min(sampleCount(), total);
            for (unsigned int s = 0; s < samples; ++s)
            {
                const unsigned int index = static_cast<unsigned int>(std::uint64_t(s) * total / samples);
                made.items.push_back({index, index / files, index % files});
            }
            made.bytesPerPass = std::int64_t(samples) * fileSize;
        }
        catch (...)
        {
            made.error = QString::fromStdString(Bench::currentFailure());
        }
        return made;
    }();
    return loop;
}

//! Switches the factory's cache for one benchmark run, off again at the end.
class CacheSwitch
{
public:
    explicit CacheSwitch(bool on) { C_SetFactory::Instance().EnableCache(on); }
    ~CacheSwitch() { C_SetFactory::Instance().EnableCache(false); }
};

template <typename Step>
bool guarded(benchmark::State& state, Step step)
{
    try
    {
        step();
        return true;
    }
    catch (...)
    {
        state.SkipWithError(Bench::currentFailure().c_str());
    }
    return false;
}

using Clock = std::chrono::steady_clock;

template <typename Step>
double secondsOf(Step step)
{
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

enum class Call
{
    LoadBuffer,
    GetAttributes
};

//! One call on the set for the item.
void call(const I_Set& set, Call what, unsigned int index)
{
    if (what == Call::LoadBuffer)
    {
        const auto buffer = set.LoadBuffer(index);
        if (!buffer || buffer->GetFrameCount() != 1)
            throw std::runtime_error("a buffer did not load");
        benchmark::DoNotOptimize(buffer.get());
    }
    else
    {
        const auto attributes = set.GetAttributes(index);
        benchmark::DoNotOptimize(attributes.frameAttributes.size());
    }
}

//! Every iteration reads the items once through the multi set, opened once by the factory,
//! and once through the sub sets, each opened once, in alternating order so that both see
//! the same machine load. The iteration time is the multi set's; the counters give the sub
//! sets' throughput and the ratio of the times.
void runPaired(benchmark::State& state, const Loop& loop, Call what)
{
    if (!loop.error.isEmpty())
    {
        state.SkipWithError(loop.error.toStdString().c_str());
        return;
    }
    const bool cached = state.range(0) != 0;
    const CacheSwitch cache(cached);
    std::shared_ptr<I_Set> multiSet;
    std::vector<std::shared_ptr<I_Set>> subSets;
    const auto throughMultiSet = [&] {
        for (const Loop::Item& item : loop.items)
            call(*multiSet, what, item.index);
    };
    const auto throughSubSets = [&] {
        for (const Loop::Item& item : loop.items)
            call(*subSets[item.subSet], what, item.subSetIndex);
    };
    if (!guarded(state, [&] {
            multiSet = C_SetFactory::Instance().Open(loop.path, cached);
            if (!SetApi::IsMultiSet(multiSet))
                throw std::runtime_error("the factory did not open a multi set");
            for (const QString& path : loop.subSetPaths)
                subSets.push_back(C_SetFactory::Instance().Open(path, cached));
            // Untimed: the first pass sizes the sub sets and brings the files into memory.
            throughMultiSet();
            throughSubSets();
        }))
        return;
    double multiSeconds = 0.0;
    double subSetSeconds = 0.0;
    bool multiFirst = true;
    for (auto _ : state)
    {
        double multi = 0.0;
        double plain = 0.0;
        if (!guarded(state, [&] {
                if (multiFirst)
                    multi = secondsOf(throughMultiSet);
                plain = secondsOf(throughSubSets);
                if (!multiFirst)
                    multi = secondsOf(throughMultiSet);
            }))
            break;
        multiFirst = !multiFirst;
        state.SetIterationTime(multi);
        multiSeconds += multi;
        subSetSeconds += plain;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * loop.bytesPerPass);
    if (multiSeconds > 0.0 && subSetSeconds > 0.0)
    {
        state.counters["sub sets MB/s"] = double(state.iterations()) * double(loop.bytesPerPass) / subSetSeconds / 1e6;
        state.counters["ratio"] = subSetSeconds / multiSeconds;
    }
    multiSet->Close();
}

//! LoadBuffer of N big buffers through the multi set beside the sub sets.
void BM_LoadBuffer(benchmark::State& state)
{
    runPaired(state, bufferLoop(), Call::LoadBuffer);
}

//! GetAttributes of a sample of small buffers through the multi set beside the sub sets.
void BM_GetAttributes(benchmark::State& state)
{
    runPaired(state, headerLoop(), Call::GetAttributes);
}

void cacheOffAndOn(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("cache")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.3);
}

BENCHMARK(BM_LoadBuffer)->Apply(cacheOffAndOn);
BENCHMARK(BM_GetAttributes)->Apply(cacheOffAndOn);

//! The console reporter that keeps the medians of the paired counters.
class PairedCollector : public Bench::RatioCollector
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred || Bench::forcedToFail(Bench::runName(run)) || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            const auto rate = run.counters.find("bytes_per_second");
            const auto plain = run.counters.find("sub sets MB/s");
            const auto ratio = run.counters.find("ratio");
            if (rate != run.counters.end() && plain != run.counters.end() && ratio != run.counters.end())
                m_rows[run.run_name.function_name + "/" + run.run_name.args] = {
                    rate->second.value / 1e6, plain->second.value, ratio->second.value};
        }
        // The common collector keeps which runs failed (or were forced to).
        RatioCollector::ReportRuns(runs);
    }

    struct Row
    {
        double ours;
        double plain;
        double ratio;
    };

    std::optional<Row> row(const std::string& name) const
    {
        const auto found = m_rows.find(name);
        return found != m_rows.end() && failure(name) == nullptr ? std::optional(found->second) : std::nullopt;
    }

private:
    std::map<std::string, Row> m_rows;
};

//! The multi set's and the sub sets' throughput (medians) and the median of the
//! per-repetition ratios, with the goals for the cache off, and the load at the end; false
//! when a row's benchmark failed or did not run.
bool printTable(const PairedCollector& results)
{
    const struct
    {
        const char* path;
        const char* benchmark;
        double goal;
    } rows[] = {
        {"LoadBuffer, multi set / sub sets, cache off", "BM_LoadBuffer/cache:0", 0.9},
        {"GetAttributes, multi set / sub sets, cache off", "BM_GetAttributes/cache:0", 0.8},
        {"LoadBuffer, multi set / sub sets, cache on", "BM_LoadBuffer/cache:1", 0.0},
        {"GetAttributes, multi set / sub sets, cache on", "BM_GetAttributes/cache:1", 0.0},
    };
    std::printf("\n%-52s %12s %12s %7s %6s  %s\n", "path (paired)", "ours MB/s", "ref MB/s", "ratio", "goal", "");
    bool complete = true;
    for (const auto& row : rows)
    {
        const auto found = results.row(row.benchmark);
        const std::string* error = results.failure(row.benchmark);
        if (!found && error == nullptr && Bench::excludedByFilter(row.benchmark))
            std::printf("%-52s %12s %12s %7s %6s  not run (filter)\n", row.path, "", "", "", "");
        else if (!found)
        {
            complete = false;
            std::printf("%-52s %12s %12s %7s %6s  FAILED (%s: %s)\n", row.path, "-", "-", "", "", row.benchmark,
                        error != nullptr ? error->c_str() : "did not run");
        }
        else if (row.goal <= 0.0)
            std::printf("%-52s %12.1f %12.1f %7.2f %6s  information\n", row.path, found->ours, found->plain,
                        found->ratio, "-");
        else
            std::printf("%-52s %12.1f %12.1f %7.2f %6.2f  %s\n", row.path, found->ours, found->plain, found->ratio,
                        row.goal, found->ratio >= row.goal ? "met" : "NOT MET");
    }
    if (!complete)
        std::printf("FAILED: at least one row's benchmark failed or did not run\n");
    Bench::printMachineLoad("the end");
    return complete;
}
} // namespace

int main(int argc, char** argv)
{
    std::printf("%u buffers of %u x %u unsigned short pixels over %u sub sets; %u header reads over %u sub sets of "
                "%u files\n",
                bufferCount(), Side, Side, SubSets, sampleCount(), SubSets, filesPerSubSet());
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    PairedCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const bool complete = printTable(collector);
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
