// The set tools beside plain file-system work on the same data.
//
// Copy: a set of N files (WEX_BENCH_COPY_FILES, 2,000 by default) of together M MB
// (WEX_BENCH_COPY_MB, 1,024 by default) is copied with SetCopier::Copy, beside a plain copy of
// the same files with read() and write() into a fresh folder followed by one syncfs() of the
// target's file system, as the copier does once per set (goal 0.8). The plain copy without
// any sync and the one that calls fsync() on every file are listed without goal, to show
// what the syncing costs. Each
// iteration copies every file once; the target is removed outside the timed part. Bytes
// per second count the bytes of the files.
//
// Runs repeat five times in random interleaving and report medians. The files go to
// $TMPDIR (or /tmp) and are removed at the end; TMPDIR=/dev/shm gives steadier ratios.
// A quick run: WEX_BENCH_COPY_FILES=50 WEX_BENCH_COPY_MB=8.
//
// Further comparisons of the set tools go into this program as benchmarks of their own and
// rows of the table in main().

#include "Core/Sets/SetCopier.h"
#include "bench/Environment.h"
#include "bench/RatioTable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
unsigned long copyFileCount()
{
    return Bench::countFromEnvironment("WEX_BENCH_COPY_FILES", 2000);
}

std::uint64_t copyBytes()
{
    return std::uint64_t(Bench::countFromEnvironment("WEX_BENCH_COPY_MB", 1024)) << 20;
}

//! The source set of the copy benchmarks, made once per process.
struct CopySource
{
    std::unique_ptr<QTemporaryDir> root;
    QString set;
    QStringList files;
    std::uint64_t bytes = 0;
    QString error;
};

const CopySource& copySource()
{
    static const CopySource source = [] {
        CopySource made;
        made.root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/bench_set_tools-XXXXXX"));
        if (!made.root->isValid())
        {
            made.error = QStringLiteral("no temporary folder");
            return made;
        }
        made.set = made.root->path() + QStringLiteral("/Source");
        QDir().mkpath(made.set);
        QFile setFile(made.set + QStringLiteral(".set"));
        if (!setFile.open(QIODevice::WriteOnly) || setFile.write("SetType=256\n") < 0)
            made.error = QStringLiteral("the set file cannot be written");
        const unsigned long count = copyFileCount();
        const std::uint64_t each = copyBytes() / count;
        QByteArray content(qsizetype(each), Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((i * 2654435761u) >> 13);
        for (unsigned long i = 0; i < count && made.error.isEmpty(); ++i)
        {
            const QString name = QStringLiteral("B%1.im7").arg(i + 1, 5, 10, QLatin1Char('0'));
            QFile file(made.set + QLatin1Char('/') + name);
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                made.error = QStringLiteral("a source file cannot be written");
            made.files.append(name);
            made.bytes += std::uint64_t(content.size());
        }
        return made;
    }();
    return source;
}

QString copyTarget()
{
    return copySource().root->path() + QStringLiteral("/Target");
}

void removeTarget()
{
    QDir(copyTarget()).removeRecursively();
    QFile::remove(copyTarget() + QStringLiteral(".set"));
}

enum class Sync
{
    None,
    EachFile,
    OnceAtEnd
};

bool plainCopy(const QString& from, const QString& to, bool sync, std::vector<char>& chunk)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
    {
        ::close(in);
        return false;
    }
    bool ok = true;
    for (;;)
    {
        const ssize_t got = ::read(in, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; done < got;)
        {
            const ssize_t put = ::write(out, chunk.data() + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
            {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
    }
    if (ok && sync)
        ok = ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

void runPlainCopy(benchmark::State& state, Sync sync)
{
    const CopySource& source = copySource();
    if (!source.error.isEmpty())
    {
        state.SkipWithError(source.error.toStdString().c_str());
        return;
    }
    std::vector<char> chunk(std::size_t(1) << 20);
    for (auto _ : state)
    {
        state.PauseTiming();
        removeTarget();
        state.ResumeTiming();
        const QString target = copyTarget();
        const bool eachFile = sync == Sync::EachFile;
        bool ok = QDir().mkdir(target) &&
                  plainCopy(source.set + QStringLiteral(".set"), target + QStringLiteral(".set"), eachFile, chunk);
        for (const QString& name : source.files)
            ok = ok &&
                 plainCopy(source.set + QLatin1Char('/') + name, target + QLatin1Char('/') + name, eachFile, chunk);
        if (ok && sync == Sync::OnceAtEnd)
        {
            const int folder = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ok = folder >= 0 && ::syncfs(folder) == 0;
            if (folder >= 0)
                ::close(folder);
        }
        if (!ok)
        {
            state.SkipWithError("a plain copy failed");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * source.bytes));
    removeTarget();
}

void BM_SetCopierCopy(benchmark::State& state)
{
    const CopySource& source = copySource();
    if (!source.error.isEmpty())
    {
        state.SkipWithError(source.error.toStdString().c_str());
        return;
    }
    SetApi::SetCopier copier(nullptr);
    for (auto _ : state)
    {
        state.PauseTiming();
        removeTarget();
        state.ResumeTiming();
        if (!copier.Copy({source.set}, {copyTarget()}) || copier.GetTargetSets() != QList<QString>{copyTarget()})
        {
            state.SkipWithError("SetCopier::Copy failed");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * source.bytes));
    removeTarget();
}

void BM_PlainReadWriteCopy(benchmark::State& state)
{
    runPlainCopy(state, Sync::None);
}

void BM_PlainReadWriteSyncfsCopy(benchmark::State& state)
{
    runPlainCopy(state, Sync::OnceAtEnd);
}

void BM_PlainReadWriteFsyncCopy(benchmark::State& state)
{
    runPlainCopy(state, Sync::EachFile);
}

void copies(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

BENCHMARK(BM_SetCopierCopy)->Apply(copies);
BENCHMARK(BM_PlainReadWriteCopy)->Apply(copies);
BENCHMARK(BM_PlainReadWriteSyncfsCopy)->Apply(copies);
BENCHMARK(BM_PlainReadWriteFsyncCopy)->Apply(copies);
} // namespace

int main(int argc, char** argv)
{
    std::printf("copy: %lu files, %llu MB in all\n", copyFileCount(),
                static_cast<unsigned long long>(copyBytes() >> 20));
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const std::vector<Bench::RatioRow> rows = {
        {"SetCopier::Copy / read()+write()+syncfs()", "BM_SetCopierCopy", "BM_PlainReadWriteSyncfsCopy", 0.8},
        {"SetCopier::Copy / read()+write()", "BM_SetCopierCopy", "BM_PlainReadWriteCopy", 0.0},
        {"SetCopier::Copy / read()+write()+fsync()", "BM_SetCopierCopy", "BM_PlainReadWriteFsyncCopy", 0.0},
    };
    const bool complete = Bench::printRatioTable(collector, rows);
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
