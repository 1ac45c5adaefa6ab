// A time-resolved particle field of 1000 snapshots x 25,000 particles with two scalars
// (about 1 GB; WEX_BENCH_PARTICLE_SNAPSHOTS sets the snapshot count) and one track through
// all snapshots per particle index:
// (a) every particle and scalar read through GetSnapshot, beside the same walk over plain
//     vectors;
// (b) a lazy pass under a budget of a quarter of the field, with a loader that copies
//     from memory, beside memcpy of the same bytes into fresh vectors; the counters give
//     the peak of the budget's usage beside the budget plus one snapshot;
// (c) GetParticles of every track, in particles per second.

#include "Core/DataObjects/ParticleField.h"

#include "Core/Common/ActivityControl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace DataObjects;

constexpr unsigned int ParticlesPerSnapshot = 25000;
constexpr unsigned int ScalarCount = 2;

unsigned int snapshotCount()
{
    const char* text = std::getenv("WEX_BENCH_PARTICLE_SNAPSHOTS");
    const int count = text ? std::atoi(text) : 0;
    return count > 1 ? static_cast<unsigned int>(count) : 1000;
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
        snapshot.resize(static_cast<unsigned int>(plain.particles.size()), false);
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
            total += sum(snapshot.data(), snapshot.size(), [&](unsigned int s) -> const std::vector<float>& {
                return snapshot.dataScalars(s);
            });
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

void BM_LazyPassUnderQuarterBudget(benchmark::State& state)
{
    const auto& plain = plainField();
    const unsigned int megabytes = static_cast<unsigned int>(std::max<unsigned long long>(fieldBytes() / 4 >> 20, 1));
    ParticleFieldMemoryManager::SetupMemoryManagerLimit(megabytes, 0);
    const unsigned long long snapshotBytes = ParticleSnapshot::SizeOfData(ParticlesPerSnapshot, ScalarCount);
    unsigned long long peak = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto field = std::make_unique<ParticleField>(snapshotCount(), 1, ScalarCount);
        field->GetParticleFieldMemory().SetSnapshotLoader(
            [&plain](ParticleSnapshot& snapshot, unsigned int raw, const std::vector<bool>& flags, bool) {
                fill(snapshot, plain[raw], flags);
            },
            std::vector<unsigned int>(snapshotCount(), ParticlesPerSnapshot));
        field->GetParticleFieldMemory().ActivateMemoryForScalar(0);
        field->GetParticleFieldMemory().ActivateMemoryForScalar(1);
        state.ResumeTiming();
        double total = 0.0;
        for (unsigned int block = 0; block < field->BlockCount(); ++block)
        {
            const ParticleSnapshot& snapshot = static_cast<const ParticleField&>(*field).GetSnapshot(block, 0);
            total += snapshot.GetParticle(0).GetX() + snapshot.dataScalars(1).back();
            peak = std::max(peak, ParticleFieldMemoryManager::GetMemoryUsage());
        }
        benchmark::DoNotOptimize(total);
        state.PauseTiming();
        field.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fieldBytes()));
    state.counters["peak_MB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["budget_plus_one_MB"] = static_cast<double>((static_cast<unsigned long long>(megabytes) << 20) + snapshotBytes) / (1 << 20);
}
BENCHMARK(BM_LazyPassUnderQuarterBudget)->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
