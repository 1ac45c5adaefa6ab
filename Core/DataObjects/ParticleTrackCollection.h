#pragma once

#include "Core/DataObjects/Particle.h"

#include "Core/Common/BoundingBox.h"
#include "Core/Common/Range.h"
#include "Core/Common/Vector.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <memory>
#include <vector>

namespace DataObjects
{
class ParticleField;

//! A prepared view of tracks of one field for hosts: per track its particles (copies,
//! so that no unloaded snapshot can pull them away), one scalar value, radius and
//! filtered position per particle, the field's axis scales, the range of all scalar
//! values and a 512-bin histogram from which a central percentile range is cut. No lock.
class WEXBASE_EXPORT ParticleTrackCollection
{
public:
    struct TrackEntry
    {
        unsigned long long trackId = 0;
        std::vector<Particle> particles;
        std::vector<float> scalars;
        std::vector<float> radii;
        std::vector<Math::Vector3T<double>> filteredPositions;
        unsigned int headParticleIndex = 0;
    };

    //! RTE::InvalidArgumentError for an empty field pointer.
    ParticleTrackCollection(std::shared_ptr<const ParticleField> field, const QString& scalarAlgorithmIdentifier,
                            bool hasTracks);

    //! Widens the scalar range by the finite values; adds an entry unless there are no
    //! particles. The diameters are halved into radii.
    void AddTrack(unsigned long long trackId, std::vector<Particle>&& particles, std::vector<float>&& scalars,
                  std::vector<float>&& diameters, std::vector<Math::Vector3T<double>> filteredPositions,
                  unsigned int headParticleIndex);
    void ReserveTrackEntries(std::size_t count) { m_entries.reserve(count); }
    unsigned long long TrackCount() const { return m_entries.size(); }

    // Every per-entry accessor: RTE::AssertionFailed "Assertion failed: 'index < TrackCount()'!".
    unsigned long long GetTrackID(unsigned long long index) const;
    const std::vector<Particle>& GetParticlesForTrack(unsigned long long index) const;
    const std::vector<float>& GetScalarsForTrack(unsigned long long index) const;
    const std::vector<float>& GetRadiiForTrack(unsigned long long index) const;
    const std::vector<Math::Vector3T<double>>& GetFilteredPositionsForTrack(unsigned long long index) const;
    unsigned long long ParticleCountForTrack(unsigned long long index) const;
    unsigned int GetHeadParticleIndex(unsigned long long index) const;

    unsigned int SnapshotsPerBlockCount() const { return m_snapshotsPerBlock; }
    bool HasTracks() const { return m_hasTracks; }
    bool hasDiameterInformation() const { return m_hasDiameterInformation; }
    bool isTimeResolved() const;
    const QString& GetScalarAlgorithmIdentifier() const { return m_scalarAlgorithmIdentifier; }
    bool IsProcessedBy(const QString& identifier) const { return identifier == m_scalarAlgorithmIdentifier; }

    const Hn::LinearScale& GetScaleX() const { return m_scaleX; }
    const Hn::LinearScale& GetScaleY() const { return m_scaleY; }
    const Hn::LinearScale& GetScaleZ() const { return m_scaleZ; }
    const Hn::LinearScale& GetScaleI() const { return m_scaleI; }
    const Hn::LinearScale& GetScaleScalar() const { return m_scaleScalar; }
    void SetScaleScalar(const Hn::LinearScale& scale) { m_scaleScalar = scale; }
    const Math::BoundingBoxT<double>& GetVolumeBounds() const { return m_volumeBounds; }
    void SetVolumeBounds(const Math::BoundingBoxT<double>& bounds) { m_volumeBounds = bounds; }
    //! The volume bounds through the X, Y and Z scales, in single precision.
    Math::BoundingBoxT<double> GetScaledVolumeBounds() const;

    //! (NaN, NaN) for percent <= 0 or no values; the whole range for percent >= 100;
    //! otherwise the lower bin edges that cut half of the excluded share on each side.
    RTE::RangeT<float> GetScalarRangeWithHistogram(float percent) const;

    //! Resets the range, histogram, entries and scales; keeps the field, the identifier,
    //! the flags and the volume bounds.
    void Clear();

private:
    const TrackEntry& entry(unsigned long long index) const;
    void buildHistogram() const;

    std::shared_ptr<const ParticleField> m_field;
    float m_scalarMinimum;
    float m_scalarMaximum;
    mutable std::vector<unsigned int> m_histogram;
    mutable unsigned int m_histogramCount = 0;
    mutable float m_binWidth = 0.0f;
    std::vector<TrackEntry> m_entries;
    bool m_hasTracks;
    bool m_hasDiameterInformation;
    unsigned int m_snapshotsPerBlock;
    Hn::LinearScale m_scaleX;
    Hn::LinearScale m_scaleY;
    Hn::LinearScale m_scaleZ;
    Hn::LinearScale m_scaleI;
    Hn::LinearScale m_scaleScalar;
    QString m_scalarAlgorithmIdentifier;
    Math::BoundingBoxT<double> m_volumeBounds;
};

//! Float values of one track.
class WEXBASE_EXPORT ParticleTrackScalars
{
public:
    ParticleTrackScalars(unsigned long long trackId, unsigned int count) : m_trackId(trackId), scalars(count, 0.0f) {}

    unsigned long long GetTrackId() const { return m_trackId; }
    //! RTE::OutOfRangeError for an index beyond the values.
    void SetScalar(unsigned int index, float value);
    const std::vector<float>& GetScalars() const { return scalars; }
    //! The smallest and largest value, NaN ignored; (lowest, largest float) without values.
    RTE::RangeT<float> GetValueRange() const;

private:
    unsigned long long m_trackId;

public:
    std::vector<float> scalars;
};
} // namespace DataObjects
