/*
 * Keeps one particle index for each consecutive snapshot a track crosses: entry 0 in its own
 * member, the later ones in a table that can stay empty while they are unknown. Code that writes
 * later entries calls materialize first, so the table holds count - 1 slots before an index lands
 * in it. Append and prepend grow the track at either end and widen its block span.
 */
#include "Core/DataObjects/ParticleTrack.h"

#include "Core/Common/Exception.h"

#include <algorithm>

namespace DataObjects
{
ParticleTrack::ParticleTrack(unsigned long long id, unsigned int firstSnapshot, unsigned int firstBlock,
                             unsigned int particleCount, unsigned int lastBlock)
    : m_trackId(id), m_firstSnapshotIndex(firstSnapshot), m_firstBlockIndex(firstBlock),
      m_lastBlockIndex(lastBlock == NoBlock ? firstBlock : lastBlock), m_particleCount(particleCount)
{
}

// Can be const because it only makes room for unknown entries: GetParticleIndex answers the same
// before and after. A count of 4 gives three slots.
void ParticleTrack::materialize() const
{
    if (m_particleCount > 1 && m_laterIndices.size() != m_particleCount - 1)
        m_laterIndices.resize(m_particleCount - 1, Particle::InvalidParticleIndex);
}

unsigned int ParticleTrack::GetLastSnapshotIndex() const
{
    return m_particleCount < 2 ? m_firstSnapshotIndex : m_firstSnapshotIndex + m_particleCount - 1;
}

void ParticleTrack::SetSnapshotIndexOfParticle(unsigned int i, unsigned int particleIndex) const
{
    if (i >= m_particleCount)
        return;
    if (i == 0)
    {
        m_firstParticleIndex = particleIndex;
        return;
    }
    // An unknown entry stays unknown without a table.
    if (m_laterIndices.empty() && particleIndex == Particle::InvalidParticleIndex)
        return;
    materialize();
    m_laterIndices[i - 1] = particleIndex;
}

void ParticleTrack::AppendIndexForNextSnapshot(unsigned int particleIndex, unsigned int blockIndex)
{
    if (m_particleCount == 0)
    {
        m_firstParticleIndex = particleIndex;
    }
    else
    {
        // Without this an empty table would take the new index as entry 1. With count 3, two
        // unknown entries are made first and the new index becomes entry 3.
        materialize();
        m_laterIndices.push_back(particleIndex);
    }
    ++m_particleCount;
    if (blockIndex != NoBlock && blockIndex > m_lastBlockIndex)
        m_lastBlockIndex = blockIndex;
}

void ParticleTrack::PrependIndexForPrecedingSnapshot(unsigned int particleIndex, unsigned int blockIndex)
{
    if (m_particleCount == 0)
    {
        m_firstParticleIndex = particleIndex;
    }
    else
    {
        // Checked before anything changes, so a failed call leaves the track as it was.
        RTE_VERIFY(m_firstSnapshotIndex != 0, QStringLiteral("Can't prepend to first snapshot"));
        --m_firstSnapshotIndex;
        materialize();
        // The old first entry becomes entry 1: a track at snapshot 5 with entries 7, 8 that is
        // given 6 then starts at 4 with 6, 7, 8.
        m_laterIndices.insert(m_laterIndices.begin(), m_firstParticleIndex);
        m_firstParticleIndex = particleIndex;
    }
    ++m_particleCount;
    if (blockIndex != NoBlock && blockIndex < m_firstBlockIndex)
        m_firstBlockIndex = blockIndex;
}

bool ParticleTrack::IsCompletelyInSnapshotRange(const RTE::RangeT<unsigned int>& range) const
{
    return m_firstSnapshotIndex >= range.min && GetLastSnapshotIndex() <= range.max;
}

bool ParticleTrack::IsPartiallyInSnapshotRange(const RTE::RangeT<unsigned int>& range) const
{
    // Both ends are inclusive: a track over 5 to 9 matches the range 9 to 12.
    return m_firstSnapshotIndex <= range.max && GetLastSnapshotIndex() >= range.min;
}

void ParticleTrack::MoveEarlier(unsigned int snapshots, unsigned int blocks)
{
    // Each index is clamped on its own: 3 moved by 5 gives 0 instead of wrapping around.
    m_firstSnapshotIndex -= std::min(m_firstSnapshotIndex, snapshots);
    m_firstBlockIndex -= std::min(m_firstBlockIndex, blocks);
    m_lastBlockIndex -= std::min(m_lastBlockIndex, blocks);
}

bool ParticleTrack::operator==(const ParticleTrack& other) const
{
    if (m_trackId != other.m_trackId || m_firstSnapshotIndex != other.m_firstSnapshotIndex ||
        m_firstBlockIndex != other.m_firstBlockIndex || m_lastBlockIndex != other.m_lastBlockIndex ||
        m_particleCount != other.m_particleCount)
        return false;
    if (m_laterIndices.size() == other.m_laterIndices.size())
        return GetParticleIndex(0) == other.GetParticleIndex(0) && m_laterIndices == other.m_laterIndices;
    // One table is not made yet: its entries are all unknown.
    for (unsigned int i = 0; i < m_particleCount; ++i)
    {
        if (GetParticleIndex(i) != other.GetParticleIndex(i))
            return false;
    }
    return true;
}
} // namespace DataObjects
