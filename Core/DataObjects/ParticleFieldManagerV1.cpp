/*
 * Stores particles in a row of evenly spaced snapshots, together with tracks that link one
 * particle per snapshot over consecutive snapshots. The particles lie in the snapshots; a track
 * supplies the index of its particle in each of them, so lookups go from track to snapshot to
 * particle. Snapshots can be filled on demand: once a loader is set, checked reads and track
 * appends first run it for a snapshot not yet marked as loaded. Appending to a track also marks
 * the cached bounds stale, and they are rebuilt from the track boxes at the next request. A free
 * function copies a range of snapshots, with the track pieces inside it, into a new field.
 */
#include "Core/DataObjects/ParticleFieldManagerV1.h"

#include "Core/Common/Exception.h"

#include <algorithm>
#include <cstdint>
#include <ostream>

namespace DataObjects
{
std::ostream& operator<<(std::ostream& stream, const ParticleV1& particle)
{
    return stream << '(' << particle.GetTrackIndex() << ", " << particle.GetPosition() << ", "
                  << particle.GetIntensity() << ')';
}

ParticleFieldManagerV1::ParticleFieldManagerV1(unsigned int snapshotCount, double timeStep, double t0)
    : m_timeStep(timeStep), m_t0(t0)
{
    m_snapshots.reserve(snapshotCount);
    // Snapshot i gets the time i * timeStep + t0: with a step of 0.5 and a start of 2, snapshot 3
    // lies at 3.5.
    for (unsigned int i = 0; i < snapshotCount; ++i)
        m_snapshots.emplace_back(i, i * timeStep + t0);
}

// Needs one particle count per existing snapshot. The counts give a size for each snapshot before
// it is loaded, which GetMaxMemoryForSnapshotSeries relies on; LoadSnapshot later replaces it with
// the measured size.
void ParticleFieldManagerV1::SetSnapshotLoader(SnapshotLoader loader,
                                               const std::vector<unsigned int>& p_particlesPerSnapshot)
{
    RTE_ASSERT(p_particlesPerSnapshot.size() == m_snapshots.size());
    m_loader = std::move(loader);
    m_memoryInfo.resize(m_snapshots.size());
    // Widened to 64 bits before the multiplication, so a large count cannot overflow.
    for (std::size_t i = 0; i < m_memoryInfo.size(); ++i)
        m_memoryInfo[i].size = static_cast<unsigned long long>(p_particlesPerSnapshot[i]) * sizeof(ParticleV1);
}

// An empty m_memoryInfo means that no loader was set and the snapshots are used as they are. The
// index must already be checked by the caller.
void ParticleFieldManagerV1::ensureLoaded(unsigned int snapshotIndex) const
{
    if (!m_memoryInfo.empty() && !m_memoryInfo[snapshotIndex].loaded)
        LoadSnapshot(snapshotIndex);
}

const ParticleSnapshotV1& ParticleFieldManagerV1::GetSnapshot(unsigned int snapshotIndex) const
{
    RTE_ASSERT((size_t)snapshotIndex < m_snapshots.size());
    ensureLoaded(snapshotIndex);
    return m_snapshots[snapshotIndex];
}

// Hands out the snapshot without running the loader, so it may still be empty where GetSnapshot
// would fill it.
ParticleSnapshotV1& ParticleFieldManagerV1::GetDirectSnapshotAccess(unsigned int snapshotIndex)
{
    RTE_ASSERT((size_t)snapshotIndex < m_snapshots.size());
    return m_snapshots[snapshotIndex];
}

const ParticleSnapshotV1& ParticleFieldManagerV1::GetSnapshotFromMemoryManager(unsigned int snapshotIndex) const
{
    return GetSnapshot(snapshotIndex);
}

// Runs the loader whether or not the snapshot is already marked as loaded; ensureLoaded makes that
// test. Returns the size of the data afterwards.
unsigned long long ParticleFieldManagerV1::LoadSnapshot(unsigned int snapshotIndex) const
{
    RTE_ASSERT((size_t)snapshotIndex < m_snapshots.size());
    ParticleSnapshotV1& snapshot = m_snapshots[snapshotIndex];
    m_loader(snapshot, snapshotIndex);
    const unsigned long long size = snapshot.GetSizeOfData();
    // Marked as loaded after the loader has returned, so a loader that throws does not set the
    // flag.
    if (snapshotIndex < m_memoryInfo.size())
        m_memoryInfo[snapshotIndex] = {true, size};
    return size;
}

void ParticleFieldManagerV1::ClearSnapshot(unsigned int snapshotIndex) const
{
    RTE_ASSERT((size_t)snapshotIndex < m_snapshots.size());
    std::vector<ParticleV1>().swap(m_snapshots[snapshotIndex].particles);
}

// The track's index is its position in m_tracks. The returned reference holds until the next track
// is created, since growing the vector may move the tracks.
ParticleTrackV1& ParticleFieldManagerV1::CreateNewTrack(unsigned int firstSnapshot)
{
    return m_tracks.emplace_back(firstSnapshot, m_tracks.size());
}

void ParticleFieldManagerV1::AppendParticleToTrack(ParticleTrackV1& track, float x, float y, float z, float intensity)
{
    AppendParticleToTrack(track, Math::Point3T<float>(x, y, z), intensity);
}

// Puts the particle in the snapshot right after the track's last one, which must exist. Particle
// and track refer to each other: the particle stores the track index, the track stores the
// particle's index in the snapshot.
void ParticleFieldManagerV1::AppendParticleToTrack(ParticleTrackV1& track, const Math::Point3T<float>& position,
                                                   float intensity)
{
    const unsigned int nextSnapshot = track.GetLastSnapshotIndex() + 1;
    RTE_ASSERT(nextSnapshot < (uint32_t)m_snapshots.size());
    // Must come before the size is read: the new index counts the particles already there, and
    // those from the loader have to be among them.
    ensureLoaded(nextSnapshot);
    std::vector<ParticleV1>& particles = m_snapshots[nextSnapshot].particles;
    const unsigned int particleIndex = static_cast<unsigned int>(particles.size());
    particles.emplace_back(track.GetTrackIndex(), position, intensity);
    track.AppendIndexForNextSnapshot(particleIndex);
    track.AddPositionToBounds(position);
    m_particleBoundsStale = true;
}

const ParticleTrackV1& ParticleFieldManagerV1::GetTrack(unsigned long long trackIndex) const
{
    RTE_ASSERT(trackIndex < m_tracks.size());
    return m_tracks[trackIndex];
}

ParticleTrackV1& ParticleFieldManagerV1::GetDirectTrackAccess(unsigned long long trackIndex)
{
    RTE_ASSERT(trackIndex < m_tracks.size());
    return m_tracks[trackIndex];
}

const ParticleV1& ParticleFieldManagerV1::particleAt(unsigned int snapshotIndex, unsigned int particleIndex) const
{
    const std::vector<ParticleV1>& particles = GetSnapshot(snapshotIndex).particles;
    RTE_ASSERT(particleIndex < particles.size());
    return particles[particleIndex];
}

// k counts along the track; it is turned into a snapshot index first, then into the particle's
// index in that snapshot. Reading may load the snapshot.
ParticleV1 ParticleFieldManagerV1::GetParticle(const ParticleTrackV1& track, unsigned int k) const
{
    const unsigned int snapshotIndex = track.GetSnapshotIndex(k);
    return particleAt(snapshotIndex, track.GetParticleIndexInSnapshot(snapshotIndex));
}

std::vector<ParticleV1> ParticleFieldManagerV1::GetParticles(const ParticleTrackV1& track) const
{
    return GetParticlesForSnapshotRange(track, track.GetFirstSnapshotIndex(), track.GetLastSnapshotIndex());
}

// Both ends are inclusive and are cut to the track. For a track over snapshots 3 to 8, the range 5
// to 20 gives the four particles of 5 to 8, while 10 to 12 gives first 10 and last 8, so the loop
// does not run and the result is empty.
std::vector<ParticleV1> ParticleFieldManagerV1::GetParticlesForSnapshotRange(const ParticleTrackV1& track,
                                                                             unsigned int from, unsigned int to) const
{
    std::vector<ParticleV1> particles;
    if (track.GetNumberOfParticles() == 0)
        return particles;
    const unsigned int first = std::max(from, track.GetFirstSnapshotIndex());
    const unsigned int last = std::min(to, track.GetLastSnapshotIndex());
    // The counter is wider than last, so the loop also ends when last is the largest unsigned int.
    for (unsigned long long s = first; s <= last; ++s)
    {
        const unsigned int snapshotIndex = static_cast<unsigned int>(s);
        particles.push_back(particleAt(snapshotIndex, track.GetParticleIndexInSnapshot(snapshotIndex)));
    }
    return particles;
}

// Goes through GetSnapshot and therefore loads the snapshots that are not loaded yet.
unsigned long long ParticleFieldManagerV1::ParticleCount() const
{
    unsigned long long count = 0;
    for (unsigned int i = 0; i < m_snapshots.size(); ++i)
        count += GetSnapshot(i).particles.size();
    return count;
}

// Merges the boxes kept by the tracks, without reading any snapshot. The result is cached until an
// append marks it stale.
const Math::BoundingBoxT<float>& ParticleFieldManagerV1::GetParticleBounds() const
{
    std::lock_guard lock(m_boundsMutex);
    if (m_particleBoundsStale)
    {
        m_particleBoundsStale = false;
        m_particleBounds = Math::BoundingBoxT<float>();
        for (const ParticleTrackV1& track : m_tracks)
        {
            if (track.GetBounds().IsEmpty())
                continue;
            // The first box found is taken over whole, so the corners of an empty box do not enter
            // the minimum and maximum. Boxes with x from 0 to 2 and from -1 to 1 then merge to -1
            // to 2.
            if (m_particleBounds.IsEmpty())
            {
                m_particleBounds = track.GetBounds();
                continue;
            }
            const auto& min = m_particleBounds.GetMin();
            const auto& max = m_particleBounds.GetMax();
            const auto& trackMin = track.GetBounds().GetMin();
            const auto& trackMax = track.GetBounds().GetMax();
            m_particleBounds =
                Math::BoundingBoxT<float>(Math::Point3T<float>(std::min(min.x, trackMin.x), std::min(min.y, trackMin.y),
                                                               std::min(min.z, trackMin.z)),
                                          Math::Point3T<float>(std::max(max.x, trackMax.x), std::max(max.y, trackMax.y),
                                                               std::max(max.z, trackMax.z)));
        }
    }
    return m_particleBounds;
}

// Counts what the snapshots hold now and loads nothing.
unsigned long long ParticleFieldManagerV1::GetUsedMemoryForSnapshots() const
{
    unsigned long long size = 0;
    for (const ParticleSnapshotV1& snapshot : m_snapshots)
        size += snapshot.GetSizeOfData();
    return size;
}

// Largest total size of seriesLength consecutive snapshots, found with a sliding window. Sizes 10,
// 30, 20 and a length of 2 give the sums 10, 40, 50 and so the result 50. A length beyond the
// snapshot count gives the total, a length of 0 gives 0.
unsigned long long ParticleFieldManagerV1::GetMaxMemoryForSnapshotSeries(unsigned int seriesLength) const
{
    const auto sizeOf = [this](std::size_t i) {
        return m_memoryInfo.empty() ? m_snapshots[i].GetSizeOfData() : m_memoryInfo[i].size;
    };
    unsigned long long sum = 0;
    unsigned long long maximum = 0;
    for (std::size_t i = 0; i < m_snapshots.size(); ++i)
    {
        sum += sizeOf(i);
        // The new size is added before the old one is taken off, so the unsigned sum cannot drop
        // below zero.
        if (i >= seriesLength)
            sum -= sizeOf(i - seriesLength);
        maximum = std::max(maximum, sum);
    }
    return maximum;
}

// The count applies to each snapshot, not to the field as a whole.
void ParticleFieldManagerV1::ReserveMemoryInSnapshots(unsigned int particleCount)
{
    if (particleCount == 0)
        return;
    for (ParticleSnapshotV1& snapshot : m_snapshots)
        snapshot.particles.reserve(particleCount);
}

void ParticleFieldManagerV1::Clear()
{
    ClearSnapshots();
    ClearTracks();
    std::lock_guard lock(m_boundsMutex);
    m_particleBounds = Math::BoundingBoxT<float>();
    m_particleBoundsStale = false;
}

void ParticleFieldManagerV1::ClearTracks()
{
    std::vector<ParticleTrackV1>().swap(m_tracks);
}

// Swapping with empty vectors also frees their storage, which clear() would keep. Both go together
// because m_memoryInfo is indexed by snapshot.
void ParticleFieldManagerV1::ClearSnapshots()
{
    std::vector<ParticleSnapshotV1>().swap(m_snapshots);
    std::vector<SnapshotMemoryInfo>().swap(m_memoryInfo);
}

// Copies snapshots a to b, both included and in either order: 7 and 4 give four snapshots, the
// first with the time of source snapshot 4. Tracks are numbered anew, as those outside the range
// are left out.
std::unique_ptr<ParticleFieldManagerV1> CreateShrinkedParticleField(const ParticleFieldManagerV1& source,
                                                                    unsigned int a, unsigned int b)
{
    RTE_VERIFY(a < source.SnapshotCount() && b < source.SnapshotCount(), QStringLiteral("Snapshot range invalid"));
    const unsigned int lo = std::min(a, b);
    const unsigned int hi = std::max(a, b);
    auto shrinked = std::make_unique<ParticleFieldManagerV1>(hi - lo + 1, source.GetTimeStepS(),
                                                             source.GetSnapshot(lo).GetTimeSeconds());
    for (unsigned long long t = 0; t < source.TrackCount(); ++t)
    {
        const ParticleTrackV1& track = source.GetTrack(t);
        if (track.GetFirstSnapshotIndex() > hi || track.GetLastSnapshotIndex() < lo)
            continue;
        const unsigned int first = track.GetFirstSnapshotIndex();
        // Start indices move by lo, and a track that began earlier starts at 0: with lo = 4, a
        // start of 2 becomes 0 and a start of 5 becomes 1. The reference is filled before the next
        // track is created, which could invalidate it.
        ParticleTrackV1& kept = shrinked->CreateNewTrack(first < lo ? 0 : first - lo);
        for (const ParticleV1& particle : source.GetParticlesForSnapshotRange(track, lo, hi))
            shrinked->AppendParticleToTrack(kept, particle.GetPosition(), particle.GetIntensity());
    }
    shrinked->SetScaleX(source.GetScaleX());
    shrinked->SetScaleY(source.GetScaleY());
    shrinked->SetScaleZ(source.GetScaleZ());
    shrinked->SetScaleI(source.GetScaleI());
    shrinked->Attributes().addAttributes(source.GetAttributes(), true);
    return shrinked;
}
} // namespace DataObjects
