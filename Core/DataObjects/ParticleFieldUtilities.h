#pragma once

#include "Core/DataObjects/ParticleWithSuccessorCandidates.h"

#include "Core/Common/Point.h"
#include "Core/Common/WexbaseExport.h"

#include <deque>
#include <vector>

namespace RTE
{
class IndexRange;
}

namespace DataObjects
{
class ParticleField;
class ParticleSnapshot;

//! One list of records per sampled time step, oldest first.
using ParticleWindow = std::deque<std::vector<ParticleWithSuccessorCandidates>>;

//! Carries scales, attributes, snapshot times, scalar names and scales and the volume
//! bounds from source to target; target block i takes source block range.Map(i) where
//! that block exists. The target needs at least the source's scalar count
//! (RTE::OutOfRangeError naming the first missing scalar otherwise, before any change).
WEXBASE_EXPORT void copyAttributesAndScales(const ParticleField& source, ParticleField& target,
                                            const RTE::IndexRange& range);

//! The stored values of every scalar of one particle.
WEXBASE_EXPORT std::vector<float> getScalars(unsigned int particleIndex, const ParticleSnapshot& snapshot);

//! One record per particle of snapshot 0 of the block: links cleared, the position
//! moved by -origin, the scalars read.
WEXBASE_EXPORT std::vector<ParticleWithSuccessorCandidates> fillOneSnapshotOfParticleOfRange(
    const ParticleField& field, unsigned int blockIndex, const Math::Point3T<double>& origin);

//! Writes the listed records of the newest window entry into the target: appended to
//! the track of an already linked predecessor, or written as a new chain through the
//! whole window. Returns the number of records that took the chain path.
//! RTE::OutOfRangeError for a window of fewer than two entries, a listed index beyond
//! the newest entry and a chain index beyond its entry.
WEXBASE_EXPORT double fillParticleFieldWithTimeResolvedSTB(const std::vector<unsigned long long>& newestIndices,
                                                           ParticleField& target, ParticleWindow& window,
                                                           unsigned int newest);
} // namespace DataObjects
