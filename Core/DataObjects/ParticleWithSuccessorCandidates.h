#pragma once

#include "Core/DataObjects/Particle.h"

#include "Core/Common/WexbaseExport.h"

#include <vector>

namespace DataObjects
{
//! One particle of a sampled time step with the bookkeeping of the track rebuild in
//! fillParticleFieldWithTimeResolvedSTB.
struct WEXBASE_EXPORT ParticleWithSuccessorCandidates : public Particle
{
    ParticleWithSuccessorCandidates() = default;
    explicit ParticleWithSuccessorCandidates(const Particle& particle) : Particle(particle) {}

    bool isTrackIdValid() const { return GetTrackId() != Particle::InvalidTrackId; }
    bool isSameTrackId(const ParticleWithSuccessorCandidates& other) const
    {
        return GetTrackId() == other.GetTrackId();
    }

    //! The particle's scalar values in the field's scalar order.
    std::vector<float> scalars;
    //! Per window entry, oldest first, the index of the record this one descends from;
    //! the last element is the record's own index.
    std::vector<unsigned long long> chainIndices;
    //! Written into the new field as the successor of another particle.
    bool isLinked = false;
    //! Written into the new field at all.
    bool isStored = false;
    //! The particle's index in its snapshot of the new field, once stored.
    unsigned long long targetIndex = ~0ULL;
};
} // namespace DataObjects
