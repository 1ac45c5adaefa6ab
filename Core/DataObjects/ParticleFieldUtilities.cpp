/*
 * Moves particle data between fields and the records used for tracking. One helper carries
 * field-level metadata over, two others read scalars and records out of snapshots, and the last
 * writes finished tracks back into a field. That writer works on a sliding window of records: it
 * stores each record's index in the target field, plus stored and linked flags, in the window
 * itself. Those marks let a later call extend a track instead of writing it again, so the window
 * has to keep them between calls.
 */
#include "Core/DataObjects/ParticleFieldUtilities.h"

#include "Core/DataObjects/ParticleField.h"

#include "Core/Common/Exception.h"
#include "Core/Common/IndexRange.h"

#include <algorithm>
#include <limits>

namespace DataObjects
{
namespace
{
ParticleWithSuccessorCandidates& recordAt(std::vector<ParticleWithSuccessorCandidates>& entry, unsigned long long index)
{
    // Checked in 64 bits before indexing, so an index with all bits set throws instead of
    // wrapping.
    if (index >= entry.size())
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Particle index %1 out of range.").arg(index));
    return entry[index];
}

unsigned int particleIndexOf(unsigned long long targetIndex)
{
    // A record never stored has all bits set: the field refuses it as an invalid index.
    return static_cast<unsigned int>(
        std::min<unsigned long long>(targetIndex, std::numeric_limits<unsigned int>::max()));
}
} // namespace

void copyAttributesAndScales(const ParticleField& source, ParticleField& target, const RTE::IndexRange& range)
{
    const std::size_t scalarCount = source.m_scalarNames.size();
    // Names and scales are both written per scalar, so the shorter list sets the limit. With 3
    // source scalars, 4 target names and 2 target scales, there are 2 slots and the error names
    // index 2.
    const std::size_t targetSlots = std::min(target.m_scalarNames.size(), target.m_scalarScales.size());
    if (scalarCount > targetSlots || source.m_scalarScales.size() < scalarCount)
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Scalar index %1 out of range.").arg(targetSlots));

    target.m_scaleI = source.m_scaleI;
    target.m_scaleX = source.m_scaleX;
    target.m_scaleY = source.m_scaleY;
    target.m_scaleZ = source.m_scaleZ;
    // Copying a field onto itself must skip this, since the clear would wipe the attributes before
    // they are read.
    if (&source != &target)
    {
        target.m_attributes.clear();
        target.m_attributes.addAttributes(source.m_attributes, true);
    }
    for (unsigned int i = 0; i < target.BlockCount(); ++i)
    {
        const unsigned int m = range.Map(i);
        // Target blocks without a source block keep their own attributes and time stamps.
        if (m >= source.BlockCount())
            continue;
        // The address test protects a block mapped onto itself, whose attributes the clear would
        // otherwise destroy.
        if (i < target.m_blockAttributes.size() && m < source.m_blockAttributes.size() &&
            &source.m_blockAttributes[m] != &target.m_blockAttributes[i])
        {
            target.m_blockAttributes[i].clear();
            target.m_blockAttributes[i].addAttributes(source.m_blockAttributes[m], true);
        }
        for (unsigned int j = 0; j < source.SnapshotsPerBlockCount(); ++j)
            target.SetSnapshotTimeStamp(i, j, source.GetSnapshotTimeStamp(m, j));
    }
    // Target scalars past the source's count keep their names and scales.
    for (std::size_t k = 0; k < scalarCount; ++k)
    {
        target.m_scalarNames[k] = source.m_scalarNames[k];
        target.m_scalarScales[k] = source.m_scalarScales[k];
    }
    target.SetMeasurementVolumeBounds(source.GetMeasurementVolumeBounds());
    target.SetCalibrationVolumeBounds(source.GetCalibrationVolumeBounds());
}

// Walks the declared scalar count, not the arrays present, so GetScalar throws if a declared
// scalar's array is missing or too short.
std::vector<float> getScalars(unsigned int particleIndex, const ParticleSnapshot& snapshot)
{
    std::vector<float> values;
    values.reserve(snapshot.GetParticleScalarCount());
    for (unsigned int s = 0; s < snapshot.GetParticleScalarCount(); ++s)
        values.push_back(snapshot.GetScalar(particleIndex, s));
    return values;
}

std::vector<ParticleWithSuccessorCandidates> fillOneSnapshotOfParticleOfRange(const ParticleField& field,
                                                                              unsigned int blockIndex,
                                                                              const Math::Point3T<double>& origin)
{
    const ParticleSnapshot& snapshot = field.GetSnapshot(blockIndex, 0);
    const unsigned int scalarCount = field.ScalarsCount();
    std::vector<ParticleWithSuccessorCandidates> records;
    records.reserve(snapshot.GetParticleCount());
    for (unsigned int i = 0; i < snapshot.GetParticleCount(); ++i)
    {
        ParticleWithSuccessorCandidates record(snapshot.GetParticle(i));
        record.SetPreviousParticleIndex(Particle::InvalidParticleIndex);
        record.SetNextParticleIndex(Particle::InvalidParticleIndex);
        const Math::Point3T<float>& position = record.GetPosition();
        // The subtraction runs in double and is rounded to float once: 1000.5 with origin 1000.25
        // gives 0.25. All three differences are evaluated before the call, so the update cannot
        // disturb its own inputs.
        record.SetPosition(static_cast<float>(static_cast<double>(position.x) - origin.x),
                           static_cast<float>(static_cast<double>(position.y) - origin.y),
                           static_cast<float>(static_cast<double>(position.z) - origin.z));
        for (unsigned int s = 0; s < scalarCount; ++s)
            record.scalars.push_back(snapshot.GetScalar(i, s));
        records.push_back(std::move(record));
    }
    return records;
}

double fillParticleFieldWithTimeResolvedSTB(const std::vector<unsigned long long>& newestIndices, ParticleField& target,
                                            ParticleWindow& window, unsigned int newest)
{
    if (newestIndices.empty())
        return 0.0;
    const std::size_t n = window.size();
    if (n < 2)
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Window of %1 entries is too short.").arg(n));
    std::vector<ParticleWithSuccessorCandidates>& newestEntry = window[n - 1];
    std::vector<ParticleWithSuccessorCandidates>& previousEntry = window[n - 2];
    // The block of the oldest entry: newest 7 with 4 entries gives block 4, so entry j belongs to
    // block 4 + j.
    const unsigned int firstBlock = newest - static_cast<unsigned int>(n) + 1;
    double count = 0.0;
    for (const unsigned long long k : newestIndices)
    {
        ParticleWithSuccessorCandidates& c = recordAt(newestEntry, k);
        // A chain that does not yet span the window is passed over without an error and stays
        // unstored.
        if (c.chainIndices.size() < n)
            continue;
        const unsigned long long p = c.chainIndices[c.chainIndices.size() - 2];
        if (p >= previousEntry.size())
            continue;
        const ParticleWithSuccessorCandidates& predecessor = previousEntry[p];
        // The predecessor is already part of a written track, so only this record is appended, one
        // block after it. The track is not new and is left out of the count.
        if (predecessor.isLinked)
        {
            c.targetIndex =
                target.AppendParticleToParticle(newest - 1, 0, particleIndexOf(predecessor.targetIndex), c, c.scalars);
            c.isLinked = true;
            c.isStored = true;
            continue;
        }
        ParticleWithSuccessorCandidates* member = &recordAt(window[0], c.chainIndices[0]);
        // Chains may share their first record; storing it once and reusing its target index avoids
        // a duplicate particle. It stays unlinked because nothing precedes it here.
        if (!member->isStored)
        {
            member->targetIndex = target.AppendParticleToSnapshot(firstBlock, 0, *member, member->scalars);
            member->isStored = true;
        }
        for (std::size_t j = 1; j < n; ++j)
        {
            ParticleWithSuccessorCandidates& x = recordAt(window[j], c.chainIndices[j]);
            if (!x.isStored)
            {
                x.isLinked = true;
                x.isStored = true;
                // The first argument is the block of the preceding member: with firstBlock 4,
                // entry 2 is appended to the particle in block 5.
                x.targetIndex = target.AppendParticleToParticle(firstBlock + static_cast<unsigned int>(j) - 1, 0,
                                                                particleIndexOf(member->targetIndex), x, x.scalars);
            }
            // Advances even when x was stored earlier, so the next member attaches to the existing
            // particle.
            member = &x;
        }
        count += 1.0;
    }
    return count;
}
} // namespace DataObjects
