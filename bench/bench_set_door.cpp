// Opening every set of a folder through the set factory, for folders of 100, 2,000 and
// 10,000 small native sets: what a call costs to find what a killed call left at a set (one
// look at the set's fixed staging name) must not grow with the folder, so the time per set
// stays flat. Beside it, the plain reference: read() of each set's parameter file.
// Both count 1,000 bytes per set as processed, so that their rates compare the time per set.
// The factory's cache, holding every set of the folder, is asked for names it does not hold:
// a miss is one look-up, so its time stays flat too.

#include "Core/Sets/C_SetFactory.h"

#include "bench/Environment.h"
#include "bench/NativeSetFolder.h"
#include "bench/RatioTable.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <map>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace
{
//! A folder of native sets Run_00000, Run_00001, ...: made once per size and process.
struct SetFolder : Bench::NativeSetFolder
{
    explicit SetFolder(int count) : Bench::NativeSetFolder(count, 5) {}
    //! Counted as processed per pass: the same per set in every folder, so that the rates
    //! compare the time per set.
    std::int64_t bytes() const { return names.size() * std::int64_t(1000); }
};

const SetFolder& folder(int count)
{
    static std::map<int, std::unique_ptr<SetFolder>> made;
    auto& entry = made[count];
    if (!entry)
        entry = std::make_unique<SetFolder>(count);
    return *entry;
}

void BM_OpenEverySet(benchmark::State& state)
{
    const SetFolder& sets = folder(static_cast<int>(state.range(0)));
    SetApi::C_SetFactory& factory = SetApi::C_SetFactory::Instance();
    for (auto _ : state)
    {
        qsizetype opened = 0;
        for (const QString& name : sets.names)
            opened += factory.Open(name, false)->IsOpen() ? 1 : 0;
        if (opened != sets.names.size())
            state.SkipWithError("not every set opened");
    }
    state.SetBytesProcessed(state.iterations() * sets.bytes());
    state.counters["us_per_set"] =
        benchmark::Counter(double(state.iterations()) * double(sets.names.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_OpenEverySet_reference(benchmark::State& state)
{
    const SetFolder& sets = folder(static_cast<int>(state.range(0)));
    char buffer[65536];
    for (auto _ : state)
    {
        std::int64_t total = 0;
        for (const QString& name : sets.names)
        {
            const int descriptor = ::open(QFile::encodeName(name + QStringLiteral(".set")).constData(), O_RDONLY);
            if (descriptor < 0)
                continue;
            for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;)
                total += got;
            ::close(descriptor);
        }
        if (total != sets.parameterBytes)
            state.SkipWithError("not every parameter file read");
    }
    state.SetBytesProcessed(state.iterations() * sets.bytes());
}

//! Looks up, with every set of the folder cached, a name per set that the cache does not
//! hold (another spelling of the folder's sets is found directly; a miss must not pass over
//! the cache), so the time per look-up stays flat as the cache grows.
void BM_CacheMissPerSet(benchmark::State& state)
{
    const SetFolder& sets = folder(static_cast<int>(state.range(0)));
    SetApi::C_SetFactory& factory = SetApi::C_SetFactory::Instance();
    factory.EnableCache(true);
    for (const QString& name : sets.names)
        factory.Open(name, true);
    for (auto _ : state)
    {
        qsizetype found = 0;
        for (const QString& name : sets.names)
            found += factory.findInCache(name + QStringLiteral("_other"))->IsOpen() ? 1 : 0;
        if (found != 0)
            state.SkipWithError("a name that is not cached was found");
    }
    factory.EnableCache(false);
    state.SetBytesProcessed(state.iterations() * sets.bytes());
}

BENCHMARK(BM_CacheMissPerSet)->ArgName("sets")->Arg(100)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEverySet)->ArgName("sets")->Arg(100)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEverySet_reference)->ArgName("sets")->Arg(100)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::printf("Open of every set of folders of 100, 2,000 and 10,000 native sets\n");
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // The goal: the time per set of the largest folders within 1.5 times that of 100 sets,
    // so their rate at least 1 / 1.5 of it. Beside read() of the parameter files: information.
    const bool complete = Bench::printRatioTable(
        collector,
        {{"Open, 2,000 sets / 100 sets (per set)", "BM_OpenEverySet/sets:2000", "BM_OpenEverySet/sets:100", 1.0 / 1.5},
         {"Open, 10,000 sets / 100 sets (per set)", "BM_OpenEverySet/sets:10000", "BM_OpenEverySet/sets:100",
          1.0 / 1.5},
         {"Cache miss, 10,000 cached sets / 100 cached sets (per look-up)", "BM_CacheMissPerSet/sets:10000",
          "BM_CacheMissPerSet/sets:100", 1.0 / 1.5},
         {"Open / read() of the parameter file, 10,000 sets", "BM_OpenEverySet/sets:10000",
          "BM_OpenEverySet_reference/sets:10000", 0.0}});
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
