#pragma once

#include "Core/Common/BoundingBox.h"
#include "Core/Common/Point.h"
#include "Core/Common/WexbaseExport.h"

#include <vector>

namespace DataObjects
{
//! A track of the older particle model: the particle index in each consecutive
//! snapshot from its first snapshot on, and a box around its positions.
class WEXBASE_EXPORT ParticleTrackV1
{
public:
    ParticleTrackV1() = default;
    ParticleTrackV1(unsigned int firstSnapshot, unsigned long long trackIndex)
        : m_indexOfFirstSnapshot(firstSnapshot), m_trackIndex(trackIndex)
    {
    }

    void AppendIndexForNextSnapshot(unsigned int particleIndex)
    {
        m_listOfPositionsInSnapshots.push_back(particleIndex);
    }
    unsigned int GetFirstSnapshotIndex() const { return m_indexOfFirstSnapshot; }
    //! First + count - 1 in 32 bits: an empty track reports first - 1.
    unsigned int GetLastSnapshotIndex() const
    {
        return m_indexOfFirstSnapshot + static_cast<unsigned int>(m_listOfPositionsInSnapshots.size()) - 1;
    }
    unsigned int GetSnapshotIndex(unsigned int k) const { return m_indexOfFirstSnapshot + k; }
    //! RTE::AssertionFailed for a snapshot outside the track.
    unsigned int GetParticleIndexInSnapshot(unsigned int snapshotIndex) const;
    unsigned long long GetTrackIndex() const { return m_trackIndex; }
    unsigned int GetNumberOfParticles() const { return static_cast<unsigned int>(m_listOfPositionsInSnapshots.size()); }
    const std::vector<unsigned int>& GetListOfPositionsInSnapshots() const { return m_listOfPositionsInSnapshots; }
    const Math::BoundingBoxT<float>& GetBounds() const { return m_bounds; }
    void SetBounds(const Math::BoundingBoxT<float>& bounds) { m_bounds = bounds; }
    void AddPositionToBounds(const Math::Point3T<float>& position);

    bool operator==(const ParticleTrackV1& other) const;
    bool operator!=(const ParticleTrackV1& other) const { return !(*this == other); }

private:
    unsigned int m_indexOfFirstSnapshot = 0;
    unsigned long long m_trackIndex = 0;
    std::vector<unsigned int> m_listOfPositionsInSnapshots;
    Math::BoundingBoxT<float> m_bounds;
};
} // namespace DataObjects
