// Particle-field sets on disk, with the time-resolved field of bench_particle_fields: 1000
// snapshots x 25,000 particles with two scalars (about 1 GB; WEX_BENCH_PARTICLE_SNAPSHOTS
// sets the snapshot count) and one track through all snapshots per particle index:
// (a) Store of the field into a new set, beside write() of the same bytes (particles and
//     each scalar into files of their own, one call per snapshot and file);
// (b) an eager LoadParticleField of the stored set (memory manager off), beside read() of
//     every file of the set's folder into memory;
// (c) a lazy LoadParticleField under a budget of a quarter of the field and a pass through
//     every snapshot with its scalars, beside the same read() of the folder. The counters
//     give the peaks of the budget's usage and of the bytes the allocator has handed out
//     during the pass, beside the budget plus one snapshot.
// The sets lie in a temporary folder (TMPDIR), which is removed at the end. The program
// ends with the ratios to the references and their goals, and the peak against its bound.
//
// An eager load writes the field's memory twice where read() writes it once: the particle
// model sizes a snapshot by default-constructing every particle and zero-filling every
// scalar array before the loader reads the bytes over them (the model has no
// uninitialised resize). Its ratio falls short of the goal for that reason.

#include "Core/Sets/C_ParticleFieldSet.h"

#include "Core/Common/ActivityControl.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldMemoryManager.h"

#include "bench/Environment.h"
#include "bench/RatioTable.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
using namespace DataObjects;
using SetApi::C_ParticleFieldSet;

constexpr unsigned int ParticlesPerSnapshot = 25000;
constexpr unsigned int ScalarCount = 2;
constexpr double Megabyte = 1 << 20;

unsigned int snapshotCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_PARTICLE_SNAPSHOTS", 1000, 2));
}

unsigned long long fieldBytes()
{
    return ParticleSnapshot::SizeOfData(static_cast<unsigned long long>(ParticlesPerSnapshot) * snapshotCount(),
                                        ScalarCount);
}

unsigned long long snapshotBytes()
{
    return ParticleSnapshot::SizeOfData(ParticlesPerSnapshot, ScalarCount);
}

//! The budget of the lazy pass: a quarter of the field, at least 1 MB.
unsigned int budgetMegabytes()
{
    return static_cast<unsigned int>(std::max<unsigned long long>(fieldBytes() / 4 >> 20, 1));
}

const QString& benchFolder()
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder");
    static const QString path = folder.path();
    return path;
}

//! Particle p of snapshot r lies at (p, r, 0) and links to particle p of the neighbours;
//! scalar s of snapshot r is r + s.
const ParticleField& memoryField()
{
    static const std::unique_ptr<ParticleField> field = [] {
        const unsigned int count = snapshotCount();
        auto made = std::make_unique<ParticleField>(count, 1, 0.001, 0.0, 0.0, ScalarCount);
        for (unsigned int r = 0; r < count; ++r)
        {
            ParticleSnapshot& snapshot = made->GetDirectSnapshotAccess(r, 0);
            snapshot.resize(ParticlesPerSnapshot, true);
            Particle* particles = snapshot.data();
            for (unsigned int p = 0; p < ParticlesPerSnapshot; ++p)
            {
                particles[p] = Particle(static_cast<float>(p), static_cast<float>(r), 0.0f, 1.0f + p % 7);
                particles[p].SetTrackId(p);
                particles[p].SetPreviousParticleIndex(r > 0 ? p : Particle::InvalidParticleIndex);
                particles[p].SetNextParticleIndex(r + 1 < count ? p : Particle::InvalidParticleIndex);
            }
            for (unsigned int s = 0; s < ScalarCount; ++s)
                std::fill(snapshot.dataScalars(s).begin(), snapshot.dataScalars(s).end(), static_cast<float>(r + s));
        }
        std::vector<ParticleTrackInfo> infos;
        for (unsigned int p = 0; p < ParticlesPerSnapshot; ++p)
            infos.push_back({0, p, count});
        made->SetTrackInfo(infos, RTE::DummyActivityControl());
        return made;
    }();
    return *field;
}

//! The set the loads read, stored once.
const QString& storedSet()
{
    static const QString path = [] {
        const QString made = benchFolder() + QStringLiteral("/Stored");
        C_ParticleFieldSet::Store(made, memoryField(), 0);
        return made;
    }();
    return path;
}

void removeSet(const QString& path)
{
    QDir(path).removeRecursively();
    QFile::remove(path + QStringLiteral(".set"));
}

void writeAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t written = ::write(fd, bytes, size);
        if (written <= 0)
            throw std::runtime_error("write failed");
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

//! Every file of the folder read into memory with read().
unsigned long long readFolder(const QString& folder, std::vector<std::vector<char>>& contents)
{
    unsigned long long total = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    contents.resize(static_cast<std::size_t>(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i)
    {
        std::vector<char>& content = contents[static_cast<std::size_t>(i)];
        content.resize(static_cast<std::size_t>(files[i].size()));
        const int fd = ::open(files[i].filePath().toLocal8Bit().constData(), O_RDONLY);
        if (fd < 0)
            throw std::runtime_error("open failed");
        std::size_t done = 0;
        while (done < content.size())
        {
            const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        ::close(fd);
        total += done;
    }
    return total;
}

//! The bytes the allocator has handed out and not yet taken back.
long long heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

// (a) Storing ---------------------------------------------------------------------------------

void BM_Store(benchmark::State& state)
{
    const ParticleField& field = memoryField();
    const QString path = benchFolder() + QStringLiteral("/Written");
    for (auto _ : state)
    {
        C_ParticleFieldSet::Store(path, field, 0);
        state.PauseTiming();
        removeSet(path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fieldBytes()));
}
BENCHMARK(BM_Store)->Unit(benchmark::kMillisecond);

void BM_ReferenceWrite(benchmark::State& state)
{
    const ParticleField& field = memoryField();
    const QString folder = benchFolder() + QStringLiteral("/Plain");
    for (auto _ : state)
    {
        QDir().mkpath(folder);
        int files[1 + ScalarCount];
        for (unsigned int f = 0; f < 1 + ScalarCount; ++f)
        {
            files[f] = ::open(QStringLiteral("%1/file%2.bin").arg(folder).arg(f).toLocal8Bit().constData(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (files[f] < 0)
                throw std::runtime_error("open failed");
        }
        for (unsigned int r = 0; r < field.BlockCount(); ++r)
        {
            const ParticleSnapshot& snapshot = field.GetSnapshot(r, 0);
            writeAll(files[0], snapshot.data(), snapshot.size() * sizeof(Particle));
            for (unsigned int s = 0; s < ScalarCount; ++s)
                writeAll(files[1 + s], snapshot.dataScalars(s).data(), snapshot.size() * sizeof(float));
        }
        for (const int fd : files)
            ::close(fd);
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fieldBytes()));
}
BENCHMARK(BM_ReferenceWrite)->Unit(benchmark::kMillisecond);

// (b) Eager loading -----------------------------------------------------------------------------

void BM_LoadEager(benchmark::State& state)
{
    const QString& path = storedSet();
    ParticleFieldMemoryManager::DisableMemoryManager();
    for (auto _ : state)
    {
        std::unique_ptr<C_ParticleFieldSet> set = C_ParticleFieldSet::Open(path);
        std::shared_ptr<ParticleField> field = set->LoadParticleField(RTE::DummyActivityControl(), nullptr);
        benchmark::DoNotOptimize(field->GetSnapshot(field->BlockCount() - 1, 0).GetParticle(0).GetX());
        state.PauseTiming();
        // The field's storage is given back outside the timing.
        field.reset();
        set.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fieldBytes()));
}
BENCHMARK(BM_LoadEager)->Unit(benchmark::kMillisecond);

void BM_ReferenceReadFolder(benchmark::State& state)
{
    const QString& path = storedSet();
    for (auto _ : state)
    {
        std::vector<std::vector<char>> contents;
        benchmark::DoNotOptimize(readFolder(path, contents));
        state.PauseTiming();
        contents.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fieldBytes()));
}
BENCHMARK(BM_ReferenceReadFolder)->Unit(benchmark::kMillisecond);

// (c) Lazy pass ---------------------------------------------------------------------------------

struct LazyPeaks
{
    unsigned long long budget = 0;
    long long heap = 0;
};

//! Opens the set, loads its field lazily and touches every snapshot's particles and
//! scalars; with `peaks` it samples the budget's usage and the heap after every snapshot.
double lazyPass(const QString& path, LazyPeaks* peaks)
{
    const long long baseline = heapInUse();
    const std::unique_ptr<C_ParticleFieldSet> set = C_ParticleFieldSet::Open(path);
    const std::shared_ptr<ParticleField> field = set->LoadParticleField(RTE::DummyActivityControl(), nullptr);
    double total = 0.0;
    for (unsigned int block = 0; block < field->BlockCount(); ++block)
    {
        const ParticleSnapshot& snapshot = field->GetSnapshot(block, 0);
        total += snapshot.GetParticle(snapshot.size() - 1).GetX() + snapshot.GetScalar(0, 1);
        if (peaks != nullptr)
        {
            peaks->budget = std::max(peaks->budget, ParticleFieldMemoryManager::GetMemoryUsage());
            peaks->heap = std::max(peaks->heap, heapInUse() - baseline);
        }
    }
    return total;
}

LazyPeaks& lazyPeaks()
{
    static LazyPeaks peaks;
    return peaks;
}

void BM_LazyPassUnderQuarterBudget(benchmark::State& state)
{
    const QString& path = storedSet();
    ParticleFieldMemoryManager::SetupMemoryManagerLimit(budgetMegabytes(), 0);
    LazyPeaks& peaks = lazyPeaks();
    benchmark::DoNotOptimize(lazyPass(path, &peaks));
    for (auto _ : state)
        benchmark::DoNotOptimize(lazyPass(path, nullptr));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fieldBytes()));
    state.counters["budget_peak_MB"] = static_cast<double>(peaks.budget) / Megabyte;
    state.counters["heap_peak_MB"] = static_cast<double>(peaks.heap) / Megabyte;
    state.counters["budget_plus_one_MB"] =
        static_cast<double>((static_cast<unsigned long long>(budgetMegabytes()) << 20) + snapshotBytes()) / Megabyte;
}
BENCHMARK(BM_LazyPassUnderQuarterBudget)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const bool complete = Bench::printRatioTable(
        collector, {{"Store / write() of the same bytes", "BM_Store", "BM_ReferenceWrite", 0.8},
                    {"eager LoadParticleField / read() of the folder", "BM_LoadEager", "BM_ReferenceReadFolder", 0.8},
                    {"lazy pass, quarter budget / read() of the folder", "BM_LazyPassUnderQuarterBudget",
                     "BM_ReferenceReadFolder", 0.7}});
    const LazyPeaks& peaks = lazyPeaks();
    if (peaks.budget > 0)
    {
        const double bound =
            static_cast<double>((static_cast<unsigned long long>(budgetMegabytes()) << 20) + snapshotBytes());
        // The heap figure also holds what the field keeps besides its snapshots (the track
        // table, the position table); the bound is about the snapshots the budget holds.
        std::printf("\nlazy pass: snapshot memory peak %.1f MB, budget + one snapshot %.1f MB: %s "
                    "(heap peak during the pass %.1f MB)\n",
                    static_cast<double>(peaks.budget) / Megabyte, bound / Megabyte,
                    static_cast<double>(peaks.budget) <= bound ? "met" : "NOT MET",
                    static_cast<double>(peaks.heap) / Megabyte);
    }
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
