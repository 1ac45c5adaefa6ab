// Emptying a trash can whose folder holds one trashed set and many entries at look-alike
// names of that set's staging folders (".Run.writing.1", ".Run.writing.2", ...), as a program
// that fills a folder with such names leaves them: which set an entry belongs to is told by
// the set's staging and lock names, which are listed once per set, so the time per entry
// must not grow with the number of look-alikes. Beside it, the plain reference: the same
// folder removed by QDir::removeRecursively(). Both count 1,000 bytes per entry as
// processed, so that their rates compare the time per entry.

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/SetTrashCan.h"

#include "bench/RatioTable.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace
{
//! A trash folder holding the set "Run" (put there by the trash can) and `lookAlikes` files
//! at the names ".Run.writing.1", ".Run.writing.2", ...
void layOut(const QString& root, int lookAlikes)
{
    const QString project = root + QStringLiteral("/project");
    const QString trash = project + QStringLiteral("/Trash");
    QDir().mkpath(project);
    const std::shared_ptr<SetApi::I_Set> set =
        SetApi::C_SetFactory::Instance().Create(project + QStringLiteral("/Run"), SetApi::SET_TYPE_ID_IMAGE, false);
    if (set)
        set->Close();
    SetApi::SetTrashCan(trash, project, false, false).put(project + QStringLiteral("/Run"));
    for (int i = 1; i <= lookAlikes; ++i)
    {
        QFile file(trash + QStringLiteral("/.Run.writing.%1").arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write("a program's file");
    }
}

qsizetype entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size();
}

void BM_EmptyTrashCan(benchmark::State& state)
{
    const int lookAlikes = static_cast<int>(state.range(0));
    qsizetype entries = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        QTemporaryDir root;
        layOut(root.path(), lookAlikes);
        const QString trash = root.path() + QStringLiteral("/project/Trash");
        entries = entriesOf(trash);
        SetApi::SetTrashCan trashCan(trash, root.path() + QStringLiteral("/project"), false, false);
        state.ResumeTiming();
        trashCan.empty();
        state.PauseTiming();
        if (entriesOf(trash) != 0)
        {
            state.SkipWithError("the trash can was not emptied");
            break;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * entries * 1000);
}

void BM_EmptyTrashCan_reference(benchmark::State& state)
{
    const int lookAlikes = static_cast<int>(state.range(0));
    qsizetype entries = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        QTemporaryDir root;
        layOut(root.path(), lookAlikes);
        const QString trash = root.path() + QStringLiteral("/project/Trash");
        entries = entriesOf(trash);
        state.ResumeTiming();
        QDir(trash).removeRecursively();
    }
    state.SetBytesProcessed(state.iterations() * entries * 1000);
}

BENCHMARK(BM_EmptyTrashCan)->ArgName("lookalikes")->Arg(100)->Arg(900)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyTrashCan_reference)->ArgName("lookalikes")->Arg(100)->Arg(900)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::printf("Emptying a trash can with 100 and 900 look-alike names of a trashed set's staging folders\n");
    // The goal: the time per entry with 900 look-alikes within 1.5 times that with 100, so
    // its rate at least 1 / 1.5 of it. Beside the plain removal of the folder: information.
    return Bench::runWithRatioTable(
        argc, argv,
        {{"Emptying, 900 look-alikes / 100 look-alikes (per entry)", "BM_EmptyTrashCan/lookalikes:900",
          "BM_EmptyTrashCan/lookalikes:100", 1.0 / 1.5},
         {"Emptying / removeRecursively(), 900 look-alikes", "BM_EmptyTrashCan/lookalikes:900",
          "BM_EmptyTrashCan_reference/lookalikes:900", 0.0}});
}
