// The unique-name rule (MakeUniqueSetName) in a folder of native sets beside its plain
// reference, one Open through the set factory of each set of the folder: the rule opens every
// parameter file of the folder once, so its cost should stay close to that of the opens.
// Both count the bytes of the folder's parameter files as processed.
//
// Size: WEX_BENCH_SET_NAMES_SETS sets (default 1000).

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetNames.h"

#include "bench/Environment.h"
#include "bench/RatioTable.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace
{
unsigned int setCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_SET_NAMES_SETS", 1000));
}

//! A folder of native sets Run_0000, Run_0001, ...: each a parameter file (with a title)
//! beside its folder. Made once per process.
struct SetFolder
{
    SetFolder()
    {
        if (!temporary.isValid())
            throw std::runtime_error("no temporary folder");
        for (unsigned int i = 0; i < setCount(); ++i)
        {
            const QString path = QStringLiteral("%1/Run_%2").arg(temporary.path()).arg(i, 4, 10, QLatin1Char('0'));
            SetApi::C_DataSetParameter parameters;
            parameters.SetValue("SetTitle", QStringLiteral("Title %1").arg(i));
            parameters.SetValue("SetType", 0x100);
            QDir().mkpath(path);
            if (!SetApi::C_SetUtilities::WriteSettings(path + QStringLiteral(".set"), parameters, {}))
                throw std::runtime_error("cannot write a parameter file");
            bytes += QFileInfo(path + QStringLiteral(".set")).size();
        }
    }
    QTemporaryDir temporary;
    std::int64_t bytes = 0;
};

const SetFolder& folder()
{
    static const SetFolder made;
    return made;
}

void BM_MakeUniqueSetName(benchmark::State& state)
{
    const SetFolder& sets = folder();
    // A taken name: the rule reads every title, then tests the first numbered variant too.
    const QString taken = sets.temporary.path() + QStringLiteral("/Run_0500");
    for (auto _ : state)
    {
        const QString free = SetApi::MakeUniqueSetName(taken, false);
        benchmark::DoNotOptimize(free);
        if (free != taken + QStringLiteral("_01"))
            state.SkipWithError("unexpected name");
    }
    state.SetBytesProcessed(state.iterations() * sets.bytes);
}

void BM_OpenEachSet(benchmark::State& state)
{
    const SetFolder& sets = folder();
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
    state.SetBytesProcessed(state.iterations() * sets.bytes);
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
