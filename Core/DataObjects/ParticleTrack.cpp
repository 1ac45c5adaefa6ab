#include "Core/DataObjects/ParticleTrack.h"

#include "Core/Common/Exception.h"

#include <algorithm>

namespace DataObjects
{
ParticleTrack::ParticleTrack(unsigned long long id, unsigned int firstSnapshot, unsigned int firstBlock,
                             unsigned int particleCount, unsigned int lastBlock)
    : m_trackId(id), m_firstSnapshotIndex(firstSnapshot), m_firstBlockIndex(firstBlock),
      m_lastBlockIndex(lastBlock == NoBlock ? firstBlock : lastBlock),
      m_particleIndices(particleCount, Particle::InvalidParticleIndex)
{
}

unsigned int ParticleTrack::GetLastSnapshotIndex() const
{
    return m_particleIndices.size() < 2 ? m_firstSnapshotIndex : m_firstSnapshotIndex + GetNumberOfParticles() - 1;
}

void ParticleTrack::SetSnapshotIndexOfParticle(unsigned int i, unsigned int particleIndex) const
{
    if (i < m_particleIndices.size())
        m_particleIndices[i] = particleIndex;
}

void ParticleTrack::AppendIndexForNextSnapshot(unsigned int particleIndex, unsigned int blockIndex)
{
    m_particleIndices.push_back(particleIndex);
    if (blockIndex != NoBlock && blockIndex > m_lastBlockIndex)
        m_lastBlockIndex = blockIndex;
}

void ParticleTrack::PrependIndexForPrecedingSnapshot(unsigned int particleIndex, unsigned int blockIndex)
{
    if (m_particleIndices.empty())
    {
        m_particleIndices.push_back(particleIndex);
    }
    else
    {
        RTE_VERIFY(m_firstSnapshotIndex != 0, QStringLiteral("Can't prepend to first snapshot"));
        --m_firstSnapshotIndex;
        m_particleIndices.insert(m_particleIndices.begin(), particleIndex);
    }
    if (blockIndex != NoBlock && blockIndex < m_firstBlockIndex)
        m_firstBlockIndex = blockIndex;
}

bool ParticleTrack::IsCompletelyInSnapshotRange(const RTE::RangeT<unsigned int>& range) const
{
    return m_firstSnapshotIndex >= range.min && GetLastSnapshotIndex() <= range.max;
}

bool ParticleTrack::IsPartiallyInSnapshotRange(const RTE::RangeT<unsigned int>& range) const
{
    return m_firstSnapshotIndex <= range.max && GetLastSnapshotIndex() >= range.min;
}

void ParticleTrack::MoveEarlier(unsigned int snapshots, unsigned int blocks)
{
    m_firstSnapshotIndex -= std::min(m_firstSnapshotIndex, snapshots);
    m_firstBlockIndex -= std::min(m_firstBlockIndex, blocks);
    m_lastBlockIndex -= std::min(m_lastBlockIndex, blocks);
}

bool ParticleTrack::operator==(const ParticleTrack& other) const
{
    return m_trackId == other.m_trackId && m_firstSnapshotIndex == other.m_firstSnapshotIndex &&
           m_firstBlockIndex == other.m_firstBlockIndex && m_lastBlockIndex == other.m_lastBlockIndex &&
           m_particleIndices == other.m_particleIndices;
}
} // namespace DataObjects
