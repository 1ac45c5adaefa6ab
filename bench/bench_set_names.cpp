// The unique-name rule (MakeUniqueSetName) in a folder of native sets beside its plain
// reference, one Open through the set factory of each set of the folder: the rule opens every
// parameter file of the folder once, so its cost should stay close to that of the opens.
// Both count the bytes of the folder's parameter files as processed.
//
// Size: WEX_BENCH_SET_NAMES_SETS sets (default 1000).

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetNames.h"

#include "bench/Environment.h"
#include "bench/NativeSetFolder.h"
#include "bench/RatioTable.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace
{
unsigned int setCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_SET_NAMES_SETS", 1000));
}

//! A folder of native sets Run_0000, Run_0001, ...: made once per process.
const Bench::NativeSetFolder& folder()
{
    static const Bench::NativeSetFolder made(static_cast<int>(setCount()), 4);
    return made;
}

void BM_MakeUniqueSetName(benchmark::State& state)
{
    const Bench::NativeSetFolder& sets = folder();
    // A taken name: the rule reads every title, then tests the first numbered variant too.
    const QString taken = sets.temporary.path() + QStringLiteral("/Run_0500");
    for (auto _ : state)
    {
        const QString free = SetApi::MakeUniqueSetName(taken, false);
        benchmark::DoNotOptimize(free);
        if (free != taken + QStringLiteral("_01"))
            state.SkipWithError("unexpected name");
    }
    state.SetBytesProcessed(state.iterations() * sets.parameterBytes);
}

void BM_OpenEachSet(benchmark::State& state)
{
    const Bench::NativeSetFolder& sets = folder();
    SetApi::C_SetFactory& factory = SetApi::C_SetFactory::Instance();
    for (auto _ : state)
    {
        QStringList titles;
        const QDir dir(sets.temporary.path());
        for (const QString& name : dir.entryList({QStringLiteral("*.set")}, QDir::Files, QDir::Name))
        {
            const std::shared_ptr<SetApi::I_Set> set = factory.Open(dir.filePath(name), false);
            if (set->IsOpen())
                titles.append(set->GetTitle());
        }
        benchmark::DoNotOptimize(titles);
        if (titles.size() != static_cast<qsizetype>(setCount()))
            state.SkipWithError("not every set opened");
    }
    state.SetBytesProcessed(state.iterations() * sets.parameterBytes);
}

BENCHMARK(BM_MakeUniqueSetName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEachSet)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::printf("MakeUniqueSetName in a folder of %u native sets beside one Open of each\n", setCount());
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // The goal: at most 1.2 times the time of the opens, so at least 1 / 1.2 of their rate.
    const bool complete = Bench::printRatioTable(
        collector, {{"MakeUniqueSetName / Open of each set", "BM_MakeUniqueSetName", "BM_OpenEachSet", 1.0 / 1.2}});
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
