#pragma once

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ParticleTrackV1.h"

#include "Core/Common/BoundingBox.h"
#include "Core/Common/Point.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <vector>

namespace DataObjects
{
//! A particle of the older model, 24 bytes: track index, x, y, z, intensity.
class WEXBASE_EXPORT ParticleV1
{
public:
    ParticleV1() = default;
    ParticleV1(unsigned long long trackIndex, float x, float y, float z, float intensity)
        : m_trackIndex(trackIndex), m_position(x, y, z), m_intensity(intensity)
    {
    }
    ParticleV1(unsigned long long trackIndex, const Math::Point3T<float>& position, float intensity)
        : m_trackIndex(trackIndex), m_position(position), m_intensity(intensity)
    {
    }

    void SetPosition(float x, float y, float z) { m_position.Set(x, y, z); }
    void SetPosition(const Math::Point3T<float>& position) { m_position = position; }
    const Math::Point3T<float>& GetPosition() const { return m_position; }
    float GetX() const { return m_position.x; }
    float GetY() const { return m_position.y; }
    float GetZ() const { return m_position.z; }
    void SetIntensity(float intensity) { m_intensity = intensity; }
    float GetIntensity() const { return m_intensity; }
    unsigned long long GetTrackIndex() const { return m_trackIndex; }

    bool operator==(const ParticleV1& other) const
    {
        return m_trackIndex == other.m_trackIndex && m_position == other.m_position && m_intensity == other.m_intensity;
    }
    bool operator!=(const ParticleV1& other) const { return !(*this == other); }

private:
    unsigned long long m_trackIndex = 0;
    Math::Point3T<float> m_position;
    float m_intensity = 0.0f;
};
static_assert(sizeof(ParticleV1) == 24);

//! "(track index, (x,y,z), intensity)".
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const ParticleV1& particle);

//! The particles of one instant of the older model.
class WEXBASE_EXPORT ParticleSnapshotV1
{
public:
    ParticleSnapshotV1(unsigned int snapshotIndex, double timeSeconds)
        : m_snapshotIndex(snapshotIndex), m_timeSeconds(timeSeconds)
    {
    }

    unsigned int GetSnapshotIndex() const { return m_snapshotIndex; }
    double GetTimeSeconds() const { return m_timeSeconds; }
    //! 24 bytes per particle held now.
    unsigned long long GetSizeOfData() const { return particles.size() * sizeof(ParticleV1); }

    //! In particle-index order; a loader fills it.
    std::vector<ParticleV1> particles;

private:
    unsigned int m_snapshotIndex;
    double m_timeSeconds;
};

//! The particle field of the first set format: a flat list of snapshots and tracks over
//! them. Snapshots may be loaded lazily by an installed loader; nothing is unloaded by
//! itself. Lazy loading happens in const operations without a lock: one manager is used
//! by one thread at a time.
class WEXBASE_EXPORT ParticleFieldManagerV1
{
public:
    using SnapshotLoader = std::function<void(ParticleSnapshotV1& snapshot, unsigned int snapshotIndex)>;

    struct SnapshotMemoryInfo
    {
        bool loaded = false;
        unsigned long long size = 0;
    };

    //! Snapshot i at i x timeStep + t0 seconds.
    ParticleFieldManagerV1(unsigned int snapshotCount, double timeStep, double t0);

    //! RTE::AssertionFailed unless there is one count per snapshot.
    void SetSnapshotLoader(SnapshotLoader loader, const std::vector<unsigned int>& p_particlesPerSnapshot);

    // Every snapshot access: RTE::AssertionFailed "Assertion failed: '(size_t)snapshotIndex < m_snapshots.size()'!".
    const ParticleSnapshotV1& GetSnapshot(unsigned int snapshotIndex) const;
    ParticleSnapshotV1& GetDirectSnapshotAccess(unsigned int snapshotIndex);
    const ParticleSnapshotV1& GetSnapshotFromMemoryManager(unsigned int snapshotIndex) const;
    //! Calls the loader whatever the snapshot's state; returns its memory figure. An
    //! exception of the loader passes and leaves the snapshot marked not loaded.
    unsigned long long LoadSnapshot(unsigned int snapshotIndex) const;
    //! Drops the particles; the snapshot keeps its loaded mark.
    void ClearSnapshot(unsigned int snapshotIndex) const;

    ParticleTrackV1& CreateNewTrack(unsigned int firstSnapshot);
    //! RTE::AssertionFailed when the track already reaches the last snapshot.
    void AppendParticleToTrack(ParticleTrackV1& track, float x, float y, float z, float intensity);
    void AppendParticleToTrack(ParticleTrackV1& track, const Math::Point3T<float>& position, float intensity);
    //! RTE::AssertionFailed "Assertion failed: 'trackIndex < m_tracks.size()'!".
    const ParticleTrackV1& GetTrack(unsigned long long trackIndex) const;
    ParticleTrackV1& GetDirectTrackAccess(unsigned long long trackIndex);
    //! The track's k-th particle; copies, as the lists below.
    ParticleV1 GetParticle(const ParticleTrackV1& track, unsigned int k) const;
    std::vector<ParticleV1> GetParticles(const ParticleTrackV1& track) const;
    std::vector<ParticleV1> GetParticlesForSnapshotRange(const ParticleTrackV1& track, unsigned int from,
                                                         unsigned int to) const;

    unsigned long long TrackCount() const { return m_tracks.size(); }
    unsigned int SnapshotCount() const { return static_cast<unsigned int>(m_snapshots.size()); }
    //! Loads every snapshot not loaded yet.
    unsigned long long ParticleCount() const;
    double GetTimeStepS() const { return m_timeStep; }
    double GetTimeT0() const { return m_t0; }

    void SetScaleX(const Hn::LinearScale& scale) { m_scaleX = scale; }
    void SetScaleY(const Hn::LinearScale& scale) { m_scaleY = scale; }
    void SetScaleZ(const Hn::LinearScale& scale) { m_scaleZ = scale; }
    void SetScaleI(const Hn::LinearScale& scale) { m_scaleI = scale; }
    const Hn::LinearScale& GetScaleX() const { return m_scaleX; }
    const Hn::LinearScale& GetScaleY() const { return m_scaleY; }
    const Hn::LinearScale& GetScaleZ() const { return m_scaleZ; }
    const Hn::LinearScale& GetScaleI() const { return m_scaleI; }

    //! The box around all track boxes.
    const Math::BoundingBoxT<float>& GetParticleBounds() const;
    const Math::BoundingBoxT<float>& GetVolumeBounds() const { return m_volumeBounds; }
    void SetVolumeBounds(const Math::BoundingBoxT<float>& bounds) { m_volumeBounds = bounds; }
    AttributesContainer& Attributes() { return m_attributes; }
    const AttributesContainer& GetAttributes() const { return m_attributes; }

    unsigned long long GetUsedMemoryForSnapshots() const;
    unsigned long long GetMaxMemoryForSnapshotSeries(unsigned int seriesLength) const;
    void ReserveMemoryInSnapshots(unsigned int particleCount);
    void ReserveMemoryForTracks(std::size_t count) { m_tracks.reserve(count); }

    //! Drops snapshots, memory records and tracks; scales, attributes, bounds, times and
    //! the loader stay.
    void Clear();
    void ClearTracks();
    void ClearSnapshots();

private:
    void ensureLoaded(unsigned int snapshotIndex) const;
    const ParticleV1& particleAt(unsigned int snapshotIndex, unsigned int particleIndex) const;

    Math::BoundingBoxT<float> m_volumeBounds;
    mutable bool m_particleBoundsStale = true;
    mutable Math::BoundingBoxT<float> m_particleBounds;
    mutable std::mutex m_boundsMutex;
    mutable std::vector<ParticleSnapshotV1> m_snapshots;
    std::vector<ParticleTrackV1> m_tracks;
    Hn::LinearScale m_scaleX{Hn::ScalePreset::X};
    Hn::LinearScale m_scaleY{Hn::ScalePreset::Y};
    Hn::LinearScale m_scaleZ{Hn::ScalePreset::Z};
    Hn::LinearScale m_scaleI{Hn::ScalePreset::I};
    AttributesContainer m_attributes;
    double m_timeStep;
    double m_t0;
    SnapshotLoader m_loader;
    mutable std::vector<SnapshotMemoryInfo> m_memoryInfo;
};

//! The snapshots between a and b (either order) with the tracks that cross them,
//! renumbered. RTE::VerificationFailed "Snapshot range invalid".
WEXBASE_EXPORT std::unique_ptr<ParticleFieldManagerV1> CreateShrinkedParticleField(const ParticleFieldManagerV1& source,
                                                                                   unsigned int a, unsigned int b);
} // namespace DataObjects
