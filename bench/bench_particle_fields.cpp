// A time-resolved particle field of 1000 snapshots x 25,000 particles with two scalars
// (about 1 GB; WEX_BENCH_PARTICLE_SNAPSHOTS sets the snapshot count) and one track through
// all snapshots per particle index:
// (a) every particle and scalar read through GetSnapshot, beside the same walk over plain
//     vectors;
// (b) a lazy pass under a budget of a quarter of the field, with a loader that copies
//     from memory, beside memcpy of the same bytes into fresh vectors that hold the same
//     quarter; once over a field that has made a pass before, once as the first pass of a
//     new field. The counters give the loader's calls per pass and the peaks of the
//     budget's usage and of the bytes the allocator has handed out, beside the budget plus
//     one snapshot;
// (c) GetParticles of every track, in particles per second.
// The program ends with the ratios to the references and their goals.

#include "Core/DataObjects/ParticleField.h"

#include "Core/Common/ActivityControl.h"

#include "bench/Environment.h"
#include "bench/RatioTable.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace
{
using namespace DataObjects;

constexpr unsigned int ParticlesPerSnapshot = 25000;
constexpr unsigned int ScalarCount = 2;

unsigned int snapshotCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_PARTICLE_SNAPSHOTS", 1000, 2));
}

//! The plain form of one snapshot: particles and scalar arrays.
struct PlainSnapshot
{
    std::vector<Particle> particles;
    std::vector<float> scalars[ScalarCount];
};

//! Particle p of snapshot r lies at (p, r, 0) and links to particle p of the neighbours.
const std::vector<PlainSnapshot>& plainField()
{
    static const std::vector<PlainSnapshot> snapshots = [] {
        const unsigned int count = snapshotCount();
        std::vector<PlainSnapshot> made(count);
        for (unsigned int r = 0; r < count; ++r)
        {
            PlainSnapshot& snapshot = made[r];
            snapshot.particles.resize(ParticlesPerSnapshot);
            for (unsigned int p = 0; p < ParticlesPerSnapshot; ++p)
            {
                Particle& particle = snapshot.particles[p];
                particle = Particle(static_cast<float>(p), static_cast<float>(r), 0.0f, 1.0f + p % 7);
                particle.SetTrackId(p);
                particle.SetPreviousParticleIndex(r > 0 ? p : Particle::InvalidParticleIndex);
                particle.SetNextParticleIndex(r + 1 < count ? p : Particle::InvalidParticleIndex);
            }
            for (unsigned int s = 0; s < ScalarCount; ++s)
                snapshot.scalars[s].assign(ParticlesPerSnapshot, static_cast<float>(r + s));
        }
        return made;
    }();
    return snapshots;
}

std::vector<ParticleTrackInfo> trackInfos()
{
    std::vector<ParticleTrackInfo> infos;
    for (unsigned int p = 0; p < ParticlesPerSnapshot; ++p)
        infos.push_back({0, p, snapshotCount()});
    return infos;
}

void fill(ParticleSnapshot& snapshot, const PlainSnapshot& plain, const std::vector<bool>& flags)
{
    if (snapshot.empty())
    {
        snapshot.resizeUnfilled(static_cast<unsigned int>(plain.particles.size()));
        std::memcpy(snapshot.data(), plain.particles.data(), plain.particles.size() * sizeof(Particle));
    }
    snapshot.createDataScalars();
    for (unsigned int s = 0; s < flags.size(); ++s)
    {
        if (flags[s])
            snapshot.dataScalars(s) = plain.scalars[s];
    }
}

ParticleField& memoryField()
{
    static const std::unique_ptr<ParticleField> field = [] {
        const auto& plain = plainField();
        auto made = std::make_unique<ParticleField>(snapshotCount(), 1, ScalarCount);
        for (unsigned int r = 0; r < plain.size(); ++r)
            fill(made->GetDirectSnapshotAccess(r, 0), plain[r], std::vector<bool>(ScalarCount, true));
        made->SetTrackInfo(trackInfos(), RTE::DummyActivityControl());
        return made;
    }();
    return *field;
}

unsigned long long fieldBytes()
{
    return ParticleSnapshot::SizeOfData(static_cast<unsigned long long>(ParticlesPerSnapshot) * snapshotCount(),
                                        ScalarCount);
}

template <typename Snapshot>
double sum(const Particle* particles, std::size_t count, const Snapshot& scalarsOf)
{
    double total = 0.0;
    for (std::size_t p = 0; p < count; ++p)
        total += particles[p].GetX() + particles[p].GetY() + particles[p].GetZ() + particles[p].GetIntensity();
    for (unsigned int s = 0; s < ScalarCount; ++s)
    {
        const std::vector<float>& values = scalarsOf(s);
        for (const float value : values)
            total += value;
    }
    return total;
}

void BM_ReadThroughGetSnapshot(benchmark::State& state)
{
    const ParticleField& field = memoryField();
    for (auto _ : state)
    {
        double total = 0.0;
        for (unsigned int block = 0; block < field.BlockCount(); ++block)
        {
            const ParticleSnapshot& snapshot = field.GetSnapshot(block, 0);
            total += sum(snapshot.data(), snapshot.size(),
                         [&](unsigned int s) -> const std::vector<float>& { return snapshot.dataScalars(s); });
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fieldBytes()));
}
BENCHMARK(BM_ReadThroughGetSnapshot)->Unit(benchmark::kMillisecond);

void BM_ReferenceReadPlainVectors(benchmark::State& state)
{
    const auto& plain = plainField();
    for (auto _ : state)
    {
        double total = 0.0;
        for (const PlainSnapshot& snapshot : plain)
        {
            total += sum(snapshot.particles.data(), snapshot.particles.size(),
                         [&](unsigned int s) -> const std::vector<float>& { return snapshot.scalars[s]; });
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fieldBytes()));
}
BENCHMARK(BM_ReferenceReadPlainVectors)->Unit(benchmark::kMillisecond);

//! The budget of the lazy passes: a quarter of the field, at least 1 MB.
unsigned int budgetMegabytes()
{
    return static_cast<unsigned int>(std::max<unsigned long long>(fieldBytes() / 4 >> 20, 1));
}

unsigned long long snapshotBytes()
{
    return ParticleSnapshot::SizeOfData(ParticlesPerSnapshot, ScalarCount);
}

//! The bytes the allocator has handed out and not yet taken back.
long long heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

//! A field whose snapshots load on demand from the plain field. It counts the loader's
//! calls and, while sampling, the peak of the allocator's bytes in use above a baseline.
class LazyField
{
public:
    LazyField() : m_field(std::make_unique<ParticleField>(snapshotCount(), 1, ScalarCount))
    {
        ParticleFieldMemoryManager& memory = m_field->GetParticleFieldMemory();
        memory.SetSnapshotLoader(
            [this](ParticleSnapshot& snapshot, unsigned int raw, const std::vector<bool>& flags, bool) {
                fill(snapshot, plainField()[raw], flags);
                ++m_loads;
                if (m_sampling)
                    m_heapPeak = std::max(m_heapPeak, heapInUse() - m_heapBaseline);
            },
            std::vector<unsigned int>(snapshotCount(), ParticlesPerSnapshot));
        memory.ActivateMemoryForScalar(0);
        memory.ActivateMemoryForScalar(1);
    }

    //! Every snapshot in order through GetSnapshot.
    double pass()
    {
        const ParticleField& field = *m_field;
        double total = 0.0;
        for (unsigned int block = 0; block < field.BlockCount(); ++block)
        {
            const ParticleSnapshot& snapshot = field.GetSnapshot(block, 0);
            total += snapshot.GetParticle(0).GetX() + snapshot.dataScalars(1).back();
            if (m_sampling)
            {
                m_budgetPeak = std::max(m_budgetPeak, ParticleFieldMemoryManager::GetMemoryUsage());
                m_heapPeak = std::max(m_heapPeak, heapInUse() - m_heapBaseline);
            }
        }
        return total;
    }

    //! One pass that records the peaks of the budget's usage and of the bytes in use.
    double sampledPass()
    {
        m_sampling = true;
        m_heapBaseline = heapInUse();
        const double total = pass();
        m_sampling = false;
        return total;
    }

    unsigned long long loads() const { return m_loads; }
    unsigned long long budgetPeak() const { return m_budgetPeak; }
    long long heapPeak() const { return m_heapPeak; }

private:
    std::unique_ptr<ParticleField> m_field;
    unsigned long long m_loads = 0;
    bool m_sampling = false;
    long long m_heapBaseline = 0;
    long long m_heapPeak = 0;
    unsigned long long m_budgetPeak = 0;
};

void reportLazyPass(benchmark::State& state, const LazyField& sampled, unsigned long long loads)
{
    constexpr double Megabyte = 1 << 20;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fieldBytes()));
    state.counters["loads_per_pass"] = static_cast<double>(loads) / static_cast<double>(state.iterations());
    state.counters["budget_peak_MB"] = static_cast<double>(sampled.budgetPeak()) / Megabyte;
    state.counters["heap_peak_MB"] = static_cast<double>(sampled.heapPeak()) / Megabyte;
    state.counters["budget_plus_one_MB"] =
        static_cast<double>((static_cast<unsigned long long>(budgetMegabytes()) << 20) + snapshotBytes()) / Megabyte;
}

//! Fresh vectors that take a copy of every snapshot in turn and keep the newest as many
//! snapshots as the budget holds, as a lazy pass does: the plain form of the same work.
class CopiesHoldingQuarter
{
public:
    CopiesHoldingQuarter()
        : m_kept(std::max<std::size_t>((static_cast<unsigned long long>(budgetMegabytes()) << 20) / snapshotBytes(), 1))
    {
    }

    double pass()
    {
        double total = 0.0;
        for (const PlainSnapshot& snapshot : plainField())
        {
            if (m_copies.size() == m_kept)
                m_copies.pop_front();
            PlainSnapshot& copy = m_copies.emplace_back();
            copy.particles.resize(snapshot.particles.size());
            std::memcpy(copy.particles.data(), snapshot.particles.data(), copy.particles.size() * sizeof(Particle));
            for (unsigned int s = 0; s < ScalarCount; ++s)
                copy.scalars[s] = snapshot.scalars[s];
            total += copy.particles[0].GetX() + copy.scalars[1].back();
        }
        return total;
    }

private:
    std::size_t m_kept;
    std::deque<PlainSnapshot> m_copies;
};

// Goal (b) compares passes that do the same work: both load every snapshot into storage
// of its own and hold the newest quarter of the field, so that both write into memory
// last used a quarter of the field earlier.
//
// Passes over one field: each pass loads every snapshot again (the budget holds the last
// quarter when a pass ends, and the next pass unloads it in order while it loads the first
// quarter). The first pass, untimed, samples the peaks of memory.
void BM_LazyPassUnderQuarterBudget(benchmark::State& state)
{
    plainField();
    ParticleFieldMemoryManager::SetupMemoryManagerLimit(budgetMegabytes(), 0);
    LazyField lazy;
    benchmark::DoNotOptimize(lazy.sampledPass());
    const unsigned long long before = lazy.loads();
    for (auto _ : state)
        benchmark::DoNotOptimize(lazy.pass());
    reportLazyPass(state, lazy, lazy.loads() - before);
}
BENCHMARK(BM_LazyPassUnderQuarterBudget)->Unit(benchmark::kMillisecond);

void BM_ReferenceMemcpyHoldingQuarter(benchmark::State& state)
{
    plainField();
    CopiesHoldingQuarter copies;
    benchmark::DoNotOptimize(copies.pass());
    for (auto _ : state)
        benchmark::DoNotOptimize(copies.pass());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fieldBytes()));
}
BENCHMARK(BM_ReferenceMemcpyHoldingQuarter)->Unit(benchmark::kMillisecond);

// The first pass of a new field each time: the quarter the budget holds needs storage that
// the allocator may take from the system afresh (it gave the last field's storage back).
void BM_FirstLazyPassOfNewField(benchmark::State& state)
{
    plainField();
    ParticleFieldMemoryManager::SetupMemoryManagerLimit(budgetMegabytes(), 0);
    unsigned long long loads = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto lazy = std::make_unique<LazyField>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(lazy->pass());
        state.PauseTiming();
        loads += lazy->loads();
        lazy.reset();
        state.ResumeTiming();
    }
    LazyField sampled;
    benchmark::DoNotOptimize(sampled.sampledPass());
    reportLazyPass(state, sampled, loads);
}
BENCHMARK(BM_FirstLazyPassOfNewField)->Unit(benchmark::kMillisecond);

void BM_ReferenceFirstMemcpyHoldingQuarter(benchmark::State& state)
{
    plainField();
    for (auto _ : state)
    {
        auto copies = std::make_unique<CopiesHoldingQuarter>();
        benchmark::DoNotOptimize(copies->pass());
        state.PauseTiming();
        copies.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fieldBytes()));
}
BENCHMARK(BM_ReferenceFirstMemcpyHoldingQuarter)->Unit(benchmark::kMillisecond);

// The copy of one snapshot at a time into fresh vectors, which the allocator hands back the
// same storage each time, still in the cache: shown beside the lazy pass without a goal.
void BM_ReferenceMemcpyIntoFreshVectors(benchmark::State& state)
{
    const auto& plain = plainField();
    for (auto _ : state)
    {
        double total = 0.0;
        for (const PlainSnapshot& snapshot : plain)
        {
            std::vector<Particle> particles(snapshot.particles.size());
            std::memcpy(particles.data(), snapshot.particles.data(), particles.size() * sizeof(Particle));
            std::vector<float> scalars[ScalarCount];
            for (unsigned int s = 0; s < ScalarCount; ++s)
                scalars[s] = snapshot.scalars[s];
            total += particles[0].GetX() + scalars[1].back();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fieldBytes()));
}
BENCHMARK(BM_ReferenceMemcpyIntoFreshVectors)->Unit(benchmark::kMillisecond);

void BM_ParticlesOfEveryTrack(benchmark::State& state)
{
    ParticleField& field = memoryField();
    for (auto _ : state)
    {
        double total = 0.0;
        for (unsigned long long id = 0; id < field.TrackCount(); ++id)
        {
            const std::vector<Particle> particles = field.GetParticles(id);
            total += particles.back().GetY();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * ParticlesPerSnapshot * snapshotCount());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * ParticlesPerSnapshot * snapshotCount() *
                            static_cast<std::int64_t>(sizeof(Particle)));
}
BENCHMARK(BM_ParticlesOfEveryTrack)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return Bench::runWithRatioTable(
        argc, argv,
        {{"read through GetSnapshot / plain vectors", "BM_ReadThroughGetSnapshot", "BM_ReferenceReadPlainVectors", 0.9},
         {"lazy pass, quarter budget / memcpy holding 1/4", "BM_LazyPassUnderQuarterBudget",
          "BM_ReferenceMemcpyHoldingQuarter", 0.7},
         {"first lazy pass of a new field / same, memcpy", "BM_FirstLazyPassOfNewField",
          "BM_ReferenceFirstMemcpyHoldingQuarter", 0.7},
         {"lazy pass / memcpy of one snapshot at a time", "BM_LazyPassUnderQuarterBudget",
          "BM_ReferenceMemcpyIntoFreshVectors", 0.0},
         {"GetParticles of every track / read (bytes)", "BM_ParticlesOfEveryTrack", "BM_ReadThroughGetSnapshot", 0.0}});
}
