/*
 * Looks up, compares and bounds the particles of an older-model track, whose list position k
 * stands for the first snapshot plus k.
 */
#include "Core/DataObjects/ParticleTrackV1.h"

#include "Core/Common/Exception.h"

#include <algorithm>
#include <cstdint>

namespace DataObjects
{
unsigned int ParticleTrackV1::GetParticleIndexInSnapshot(unsigned int snapshotIndex) const
{
    // A track that starts at 10 with three entries accepts 10 to 12; an empty one accepts nothing.
    RTE_ASSERT(m_indexOfFirstSnapshot <= snapshotIndex &&
               snapshotIndex < m_indexOfFirstSnapshot + (uint32_t)m_listOfPositionsInSnapshots.size());
    return m_listOfPositionsInSnapshots[snapshotIndex - m_indexOfFirstSnapshot];
}

void ParticleTrackV1::AddPositionToBounds(const Math::Point3T<float>& position)
{
    const Math::Point3T<float>& min = m_bounds.GetMin();
    const Math::Point3T<float>& max = m_bounds.GetMax();
    // The new box is complete before it is assigned, so the old corners are still intact while
    // they are read.
    m_bounds = Math::BoundingBoxT<float>(
        Math::Point3T<float>(std::min(min.x, position.x), std::min(min.y, position.y), std::min(min.z, position.z)),
        Math::Point3T<float>(std::max(max.x, position.x), std::max(max.y, position.y), std::max(max.z, position.z)));
}

// The boxes must match exactly, with no tolerance.
bool ParticleTrackV1::operator==(const ParticleTrackV1& other) const
{
    return m_indexOfFirstSnapshot == other.m_indexOfFirstSnapshot && m_trackIndex == other.m_trackIndex &&
           m_listOfPositionsInSnapshots == other.m_listOfPositionsInSnapshots &&
           m_bounds.GetMin() == other.m_bounds.GetMin() && m_bounds.GetMax() == other.m_bounds.GetMax();
}
} // namespace DataObjects
