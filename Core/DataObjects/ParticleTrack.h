#pragma once

#include "Core/DataObjects/Particle.h"

#include "Core/Common/Range.h"
#include "Core/Common/WexbaseExport.h"

#include <vector>

namespace DataObjects
{
//! How a set stores one track: the raw index of its first snapshot, the index of its
//! first particle there and its particle count, three unsigned 32-bit values.
struct ParticleTrackInfo
{
    unsigned int firstSnapshotIndex = 0;
    unsigned int firstParticleIndex = Particle::InvalidParticleIndex;
    unsigned int particleCount = 0;

    bool operator==(const ParticleTrackInfo&) const = default;
};
static_assert(sizeof(ParticleTrackInfo) == 12);

//! One track of a particle field: the particle index in each consecutive snapshot it
//! crosses, from its first snapshot on. Entries that are not known yet hold
//! Particle::InvalidParticleIndex; the field fills them in by following the particles'
//! links, also from const operations.
//!
//! A loaded set knows only the first entry of each track. The entries after it take
//! memory only once one of them becomes known, so that opening a set of hundreds of
//! thousands of tracks does not allocate a table per track that nobody may read.
class WEXBASE_EXPORT ParticleTrack
{
public:
    static constexpr unsigned int NoBlock = ~0U;

    ParticleTrack() = default;
    //! particleCount unknown entries; a lastBlock of NoBlock makes it the first block.
    ParticleTrack(unsigned long long id, unsigned int firstSnapshot, unsigned int firstBlock,
                  unsigned int particleCount, unsigned int lastBlock = NoBlock);

    unsigned long long GetTrackId() const { return m_trackId; }
    unsigned int GetFirstBlockIndex() const { return m_firstBlockIndex; }
    unsigned int GetLastBlockIndex() const { return m_lastBlockIndex; }
    unsigned int GetFirstSnapshotIndex() const { return m_firstSnapshotIndex; }
    void SetFirstSnapshotIndex(unsigned int index) { m_firstSnapshotIndex = index; }
    //! First + count - 1, or the first snapshot for a track of 0 or 1 particles.
    unsigned int GetLastSnapshotIndex() const;
    unsigned int GetNumberOfParticles() const { return m_particleCount; }
    unsigned int GetSnapshotIndex(unsigned int i) const { return m_firstSnapshotIndex + i; }
    //! Particle::InvalidParticleIndex beyond the entries.
    unsigned int GetParticleIndex(unsigned int i) const
    {
        if (i == 0)
            return m_particleCount != 0 ? m_firstParticleIndex : Particle::InvalidParticleIndex;
        return i - 1 < m_laterIndices.size() ? m_laterIndices[i - 1] : Particle::InvalidParticleIndex;
    }
    //! Fills in entry i; an i beyond the entries is ignored.
    void SetSnapshotIndexOfParticle(unsigned int i, unsigned int particleIndex) const;

    //! A blockIndex of NoBlock leaves the last block as it is.
    void AppendIndexForNextSnapshot(unsigned int particleIndex, unsigned int blockIndex);
    //! RTE::VerificationFailed "Can't prepend to first snapshot" when the track has
    //! entries and starts at snapshot 0.
    void PrependIndexForPrecedingSnapshot(unsigned int particleIndex, unsigned int blockIndex);

    bool IsCompletelyInSnapshotRange(const RTE::RangeT<unsigned int>& range) const;
    bool IsPartiallyInSnapshotRange(const RTE::RangeT<unsigned int>& range) const;

    //! Moves the track to snapshots and blocks that many places earlier (not below 0).
    void MoveEarlier(unsigned int snapshots, unsigned int blocks);

    //! Compares ids, first snapshot, blocks and every entry.
    bool operator==(const ParticleTrack& other) const;
    bool operator!=(const ParticleTrack& other) const { return !(*this == other); }

private:
    //! Sizes the entries after the first to the particle count (new ones unknown).
    void materialize() const;

    unsigned long long m_trackId = 0;
    unsigned int m_firstSnapshotIndex = 0;
    unsigned int m_firstBlockIndex = 0;
    unsigned int m_lastBlockIndex = 0;
    unsigned int m_particleCount = 0;
    //! Entry 0 (meaningful while the count is not 0).
    mutable unsigned int m_firstParticleIndex = Particle::InvalidParticleIndex;
    //! Entries 1 to count - 1; empty while none of them is known.
    mutable std::vector<unsigned int> m_laterIndices;
};
} // namespace DataObjects
