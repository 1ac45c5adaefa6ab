#pragma once

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Particle.h"
#include "Core/DataObjects/ParticleFieldMemoryManager.h"
#include "Core/DataObjects/ParticleSnapshot.h"
#include "Core/DataObjects/ParticleTrack.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Common/BoundingBox.h"
#include "Core/Common/TimeStamp.h"
#include "Core/Common/UnitConstants.h"
#include "Core/Common/Vector.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace RTE
{
class I_ActivityControl;
}

namespace DataObjects
{
//! A particle measurement: blocks of equally many snapshots, per-particle float scalars
//! with names and scales, tracks through the snapshots, axis scales, global and per-block
//! attributes and the bounds of the measurement and calibration volumes. One snapshot
//! per block is a time series; two or four hold double- or four-pulse recordings.
//!
//! Snapshots are addressed by (block index, index in block); raw index = index in block +
//! block index x snapshots per block. Bad indices are RTE::AssertionFailed, the index in
//! the block tested first. The snapshots live in a ParticleFieldMemoryManager, which may
//! load them lazily under the process-wide budget: particle lists are therefore handed
//! out as copies, never as references into snapshots.
class WEXBASE_EXPORT ParticleField : public Variant
{
public:
    struct ScalarInformation
    {
        QString name;
        Hn::LinearScale scale;
    };

    using TrackList = std::vector<std::reference_wrapper<const ParticleTrack>>;

    //! A block count of 0 gives one block. RTE::VerificationFailed
    //! "snapshotsPerBlock must not be 0".
    ParticleField(unsigned int blockCount, unsigned int snapshotsPerBlock, unsigned int scalarCount);
    //! Snapshot (i, j) at (i x blockTimeStep + startTime) + j x snapshotTimeStep seconds.
    ParticleField(unsigned int blockCount, unsigned int snapshotsPerBlock, double blockTimeStep,
                  double snapshotTimeStep, double startTime, unsigned int scalarCount);
    //! Snapshot (i, j) at blockStartTimes[i] + intraBlockTimes[j] seconds; without block
    //! start times the one block starts at 0 s.
    ParticleField(const std::vector<double>& blockStartTimes, const std::vector<double>& intraBlockTimes,
                  unsigned int scalarCount);
    ParticleField(const ParticleField&) = delete;
    ParticleField& operator=(const ParticleField&) = delete;
    ~ParticleField() override;

    unsigned int SnapshotsPerBlockCount() const { return m_snapshotsPerBlockCount; }
    unsigned int BlockCount() const { return m_blockCount; }
    unsigned int ScalarsCount() const { return static_cast<unsigned int>(m_scalarScales.size()); }
    unsigned long long ParticleCount() const { return m_memory.ParticleCount(); }
    std::vector<unsigned int> ParticleCountPerSnapshot() const { return m_memory.ParticleCountPerSnapshot(); }
    unsigned long long GetMaxDataSize() const { return m_memory.GetMaxDataSize(); }

    //! Appends a block whose snapshots are those of block 0 moved by timeOffset seconds.
    void CreateNewBlock(double timeOffset);
    //! Keeps the first count blocks (their removed snapshots must hold no particles).
    void RemoveBlocks(unsigned int count);
    //! Drops the first count blocks; tracks move to earlier snapshots.
    void RemoveFirstBlocks(unsigned int count);

    // Snapshots -------------------------------------------------------------------

    ParticleSnapshot& GetSnapshot(unsigned int blockIndex, unsigned int indexInBlock);
    const ParticleSnapshot& GetSnapshot(unsigned int blockIndex, unsigned int indexInBlock) const;
    //! The snapshot without loading it; the caller may change it, so the time caches and
    //! the particle bounds are renewed and a loaded snapshot is kept from the budget.
    ParticleSnapshot& GetDirectSnapshotAccess(unsigned int blockIndex, unsigned int indexInBlock);
    const ParticleSnapshot& GetDirectSnapshotAccess(unsigned int blockIndex, unsigned int indexInBlock) const;
    ParticleFieldMemoryManager& GetParticleFieldMemory();
    const ParticleFieldMemoryManager& GetParticleFieldMemory() const { return m_memory; }
    void ActivateMemoryForScalarsAndShapes() const;

    // Times -------------------------------------------------------------------------

    //! Seconds from the field's reference time ("Timestamp" of the field, else of block
    //! 0, else for time series raw snapshot 0, else the epoch); seconds since the epoch
    //! for a snapshot before the reference.
    double GetSnapshotTime(unsigned int blockIndex, unsigned int indexInBlock) const;
    double GetSnapshotRelativeTime(unsigned int blockIndex, unsigned int indexInBlock) const;
    //! Seconds to the next raw snapshot; 0 for the last one.
    double GetDifferentialTime(unsigned int blockIndex, unsigned int indexInBlock) const;
    RTE::TimeStamp GetSnapshotTimeStamp(unsigned int blockIndex, unsigned int indexInBlock) const;
    void SetSnapshotTime(unsigned int blockIndex, unsigned int indexInBlock, double seconds);
    void SetSnapshotTimeStamp(unsigned int blockIndex, unsigned int indexInBlock, const RTE::TimeStamp& timeStamp);
    const std::vector<double>& GetBlockStartTimes() const;
    const std::vector<std::vector<double>>& GetIntraBlockTimes() const;
    std::vector<double> GetIntraBlockTimesForBlockIndex(unsigned int blockIndex) const;
    bool AreAllIntraBlockTimesEqual() const;
    void ClearSnapshotTimesCaches();

    // Bounds ------------------------------------------------------------------------

    const Math::BoundingBoxT<double>& GetMeasurementVolumeBounds() const { return m_measurementVolumeBounds; }
    void SetMeasurementVolumeBounds(const Math::BoundingBoxT<double>& bounds) { m_measurementVolumeBounds = bounds; }
    const Math::BoundingBoxT<double>& GetCalibrationVolumeBounds() const { return m_calibrationVolumeBounds; }
    void SetCalibrationVolumeBounds(const Math::BoundingBoxT<double>& bounds) { m_calibrationVolumeBounds = bounds; }
    const Math::BoundingBoxT<double>& GetParticleBounds() const;
    //! (minimum, maximum) of all intensities, loading every snapshot.
    std::pair<double, double> GetIntensityBounds() const;
    bool is3D() const;
    Math::Vector3T<double> getScaleFactorMeter() const;

    // Scalars, attributes, kinds ------------------------------------------------------

    std::optional<unsigned int> getScalarIndex(const QString& name) const;
    bool hasDiameterInformation() const;
    //! One entry per distinct non-empty scalar name, in scalar order.
    std::vector<ScalarInformation> GetScalarInformation() const;
    GlobalAndFrameAttributes getAllAttributes() const override;
    //! RTE::VerificationFailed "Block index out of range.".
    GlobalAndFrameAttributes getAllAttributes(unsigned int blockIndex) const;
    bool isIPR() const { return m_tracks.empty(); }
    bool isTimeResolved() const { return !isIPR() && m_snapshotsPerBlockCount == 1; }
    bool is2Pulse() const { return !isIPR() && m_snapshotsPerBlockCount == 2; }
    bool is4Pulse() const { return !isIPR() && m_snapshotsPerBlockCount == 4; }
    bool isMultiPulse() const { return is2Pulse() || is4Pulse(); }
    QString getTypeIdentifier() const override { return TypeIdentifier::ParticleField; }
    //! RTE::InvalidRequest: a particle field cannot be copied.
    std::unique_ptr<Variant> createCopy() const override;

    // Tracks --------------------------------------------------------------------------

    unsigned long long TrackCount() const { return m_tracks.size(); }
    unsigned long long CreateTrack(unsigned int blockIndex, unsigned int indexInBlock);
    //! Adds the particle in the snapshot after the track; returns its position in the track.
    unsigned int AppendParticleToTrack(unsigned long long trackId, const Particle& particle,
                                       const std::vector<float>& scalars = {},
                                       std::shared_ptr<I_ParticleShape> shape = {});
    unsigned int AppendParticleToTrack(unsigned long long trackId, float x, float y, float z, float intensity,
                                       const std::vector<float>& scalars = {},
                                       std::shared_ptr<I_ParticleShape> shape = {});
    //! Adds the particle in the snapshot before the track.
    void PrependParticleToTrack(unsigned long long trackId, const Particle& particle,
                                const std::vector<float>& scalars = {}, std::shared_ptr<I_ParticleShape> shape = {});
    void PrependParticleToTrack(unsigned long long trackId, float x, float y, float z, float intensity,
                                const std::vector<float>& scalars = {}, std::shared_ptr<I_ParticleShape> shape = {});
    //! Adds a particle without track; returns its index in the snapshot.
    unsigned int AppendParticleToSnapshot(unsigned int blockIndex, unsigned int indexInBlock, const Particle& particle,
                                          const std::vector<float>& scalars = {},
                                          std::shared_ptr<I_ParticleShape> shape = {});
    //! Continues a particle into the next raw snapshot, creating its track on demand;
    //! returns the new particle's index there.
    unsigned int AppendParticleToParticle(unsigned int blockIndex, unsigned int indexInBlock,
                                          unsigned int particleIndex, const Particle& particle,
                                          const std::vector<float>& scalars = {},
                                          std::shared_ptr<I_ParticleShape> shape = {});
    unsigned long long CreateTrackFromParticleList(const std::vector<Particle>& particles, unsigned int blockIndex,
                                                   unsigned int indexInBlock);
    void SetTrack(unsigned long long trackId, unsigned int firstSnapshot,
                  const std::vector<unsigned int>& particleIndices);
    //! Rebuilds the track list from stored records. A record reaching beyond the
    //! snapshots is refused (RTE::VerificationFailed "Invalid track info") before
    //! anything changes; a cancelled control leaves the remaining tracks default.
    void SetTrackInfo(const std::vector<ParticleTrackInfo>& infos, const RTE::I_ActivityControl& control);
    std::vector<ParticleTrackInfo> GetTrackInfo() const;
    const ParticleTrack& GetTrack(unsigned long long trackId) const;
    //! The no-track sentinel for a particle without track; RTE::VerificationFailed
    //! "Invalid track ID" for an id beyond the tracks.
    const ParticleTrack& GetTrackForParticle(unsigned int blockIndex, unsigned int indexInBlock,
                                             unsigned int particleIndex) const;
    //! Resolves entry i by following the links from the nearest known entry and fills
    //! in every entry on the way. RTE::VerificationFailed "Incomplete track info".
    unsigned int GetParticleIndexInSnapshotForTrack(const ParticleTrack& track, unsigned int i) const;

    Particle GetParticle(unsigned long long trackId, unsigned int i) const;
    Particle GetParticle(const ParticleTrack& track, unsigned int i) const;
    Particle GetParticle(unsigned int blockIndex, unsigned int indexInBlock, unsigned int particleIndex) const;
    std::vector<Particle> GetParticles(unsigned long long trackId) const;
    std::vector<Particle> GetParticles(const ParticleTrack& track) const;
    std::vector<Particle> GetParticles(unsigned long long trackId, unsigned int firstBlock, unsigned int lastBlock,
                                       unsigned int firstIndexInBlock, unsigned int lastIndexInBlock) const;
    std::vector<Particle> GetParticles(const ParticleTrack& track, unsigned int firstBlock, unsigned int lastBlock,
                                       unsigned int firstIndexInBlock, unsigned int lastIndexInBlock) const;
    //! The first particle of each track.
    std::vector<Particle> GetParticles(const TrackList& tracks) const;
    //! Every particle of the snapshots from (firstBlock, firstIndexInBlock) to
    //! (lastBlock, lastIndexInBlock).
    std::vector<Particle> GetParticles(unsigned int firstBlock, unsigned int lastBlock, unsigned int firstIndexInBlock,
                                       unsigned int lastIndexInBlock) const;

    //! Raw values; the scalar is activated first.
    float GetParticleScalar(const ParticleTrack& track, unsigned int i, unsigned int scalarIndex) const;
    float GetParticleScalar(unsigned int blockIndex, unsigned int indexInBlock, unsigned int particleIndex,
                            unsigned int scalarIndex) const;
    //! Scaled values (m_scalarScales); the scalar is not activated.
    std::vector<float> GetParticleScalars(unsigned int scalarIndex, unsigned int firstBlock, unsigned int lastBlock,
                                          unsigned int firstIndexInBlock, unsigned int lastIndexInBlock) const;
    std::vector<float> GetParticleScalarsForIPR(unsigned int scalarIndex, const TrackList& tracks) const;
    //! Along the track from the first snapshot of firstBlock to the first of lastBlock.
    std::vector<float> GetParticleScalars(const ParticleTrack& track, unsigned int scalarIndex, unsigned int firstBlock,
                                          unsigned int lastBlock) const;

    TrackList GetTracksFromBlockRange(unsigned int firstBlock, unsigned int lastBlock, unsigned int firstIndexInBlock,
                                      unsigned int lastIndexInBlock, bool onlyStartingInRange,
                                      bool onlyEndingInRange) const;
    //! One-particle pseudo tracks for fields without tracks; valid until the next call.
    TrackList GetIPRTracksFromBlockRange(unsigned int firstBlock, unsigned int lastBlock,
                                         unsigned int firstIndexInBlock, unsigned int lastIndexInBlock) const;

private:
    RTE::TimeStamp referenceTime() const;
    const RTE::TimeStamp& stampAt(unsigned int raw) const
    {
        return m_memory.GetDirectSnapshotAccess(raw).GetTimeStamp();
    }
    //! A raw index given as 64 bits, checked with the block assertions.
    unsigned int checkedRaw(unsigned long long raw) const;
    const ParticleSnapshot& checkedSnapshot(unsigned long long raw) const;
    unsigned int rawIndex(unsigned int blockIndex, unsigned int indexInBlock) const;
    unsigned int snapshotCount() const { return m_memory.RawSnapshotCount(); }
    void invalidateTimes();
    void widenParticleBounds(const Math::Point3T<float>& position) const;
    const ParticleTrack& trackAt(unsigned long long trackId) const;
    ParticleTrack& checkedTrack(unsigned long long trackId);
    //! Adds the particle to raw snapshot `raw` and keeps the snapshot from the budget.
    unsigned int addParticle(unsigned int raw, const Particle& particle, const std::vector<float>& scalars,
                             std::shared_ptr<I_ParticleShape> shape);
    //! Sets a link of particle `particleIndex` of raw snapshot `raw`.
    void link(unsigned int raw, unsigned int particleIndex, bool next, unsigned int target);
    //! The raw indices of (firstBlock, firstIndexInBlock) and (lastBlock, lastIndexInBlock), checked.
    std::pair<unsigned int, unsigned int> snapshotRange(unsigned int firstBlock, unsigned int lastBlock,
                                                        unsigned int firstIndexInBlock,
                                                        unsigned int lastIndexInBlock) const;
    //! The range of the track searches: the last block limited to the field, in-block
    //! indices to the block, the later of each pair taken as the end.
    std::pair<unsigned int, unsigned int> clampedSnapshotRange(unsigned int firstBlock, unsigned int lastBlock,
                                                               unsigned int firstIndexInBlock,
                                                               unsigned int lastIndexInBlock) const;
    void checkScalarIndex(unsigned int scalarIndex) const;

    unsigned int m_snapshotsPerBlockCount = 1;
    unsigned int m_blockCount = 1;
    ParticleFieldMemoryManager m_memory;
    mutable std::vector<double> m_blockStartTimes;
    mutable std::vector<std::vector<double>> m_intraBlockTimes;
    mutable bool m_allIntraBlockTimesEqual = false;
    mutable bool m_allIntraBlockTimesEqualStale = true;
    std::mutex m_trackMutex;
    std::vector<ParticleTrack> m_tracks;
    mutable std::vector<ParticleTrack> m_iprTracks;
    ParticleTrack m_noTrack;
    Math::BoundingBoxT<double> m_measurementVolumeBounds;
    Math::BoundingBoxT<double> m_calibrationVolumeBounds;
    mutable bool m_particleBoundsStale = false;
    mutable Math::BoundingBoxT<double> m_particleBounds;
    mutable std::mutex m_boundsMutex;
    mutable std::mutex m_intensityMutex;

public:
    Hn::LinearScale m_scaleX{Hn::ScalePreset::X};
    Hn::LinearScale m_scaleY{Hn::ScalePreset::Y};
    Hn::LinearScale m_scaleZ{Hn::ScalePreset::Z};
    Hn::LinearScale m_scaleI{Hn::ScalePreset::I};
    std::vector<Hn::LinearScale> m_scalarScales;
    std::vector<QString> m_scalarNames;
    AttributesContainer m_attributes;
    std::vector<AttributesContainer> m_blockAttributes;
};
} // namespace DataObjects
