#include "Core/Sets/ParticleFieldCopy.h"

#include "Core/Sets/C_ParticleFieldSet.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/IndexRange.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldUtilities.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace SetApi
{
namespace
{
// The loops below run over the count of the range rather than stepping a block index up
// to the range end: an increment of 0 or an end near the top of the index type would
// otherwise never end.

//! Percent of `done` out of `count`, whole numbers as the progress reports give them.
double percentDone(unsigned int done, unsigned int count)
{
    return static_cast<double>(static_cast<unsigned long long>(done) * 100ULL / count);
}

//! The particle with both links cleared, so that the destination gives it its own.
DataObjects::Particle unlinked(const DataObjects::Particle& particle)
{
    DataObjects::Particle copy(particle);
    copy.SetPreviousParticleIndex(DataObjects::Particle::InvalidParticleIndex);
    copy.SetNextParticleIndex(DataObjects::Particle::InvalidParticleIndex);
    return copy;
}

//! Every particle of every selected snapshot, unconnected, with its scalars and shape.
void copyPlain(const DataObjects::ParticleField& source, const RTE::IndexRange& range,
               DataObjects::ParticleField& destination, C_ParticleFieldSet& set)
{
    const unsigned int count = range.GetCount();
    const unsigned int snapshotsPerBlock = destination.SnapshotsPerBlockCount();
    for (unsigned int k = 0; k < count && k < source.BlockCount(); ++k)
    {
        const unsigned int block = range.Map(k);
        for (unsigned int i = 0; i < snapshotsPerBlock; ++i)
        {
            // Only the destination is touched while the reference is held: the source's
            // snapshot stays loaded.
            const DataObjects::ParticleSnapshot& snapshot = source.GetSnapshot(block, i);
            for (unsigned int j = 0; j < snapshot.GetParticleCount(); ++j)
            {
                std::shared_ptr<DataObjects::I_ParticleShape> shape;
                if (snapshot.HasShape(j))
                    shape = snapshot.GetShape(j);
                destination.AppendParticleToSnapshot(k, i, unlinked(snapshot.GetParticle(j)),
                                                     DataObjects::getScalars(j, snapshot), std::move(shape));
            }
            set.WriteParticleFieldSnapshot(k, i);
        }
    }
    set.Close();
}

//! The window entries of source block t, and in `complete` the indices of those whose
//! track reaches back 2 x increment blocks; their candidates are their indices in blocks
//! t - 2 x increment, t - increment and t.
std::vector<DataObjects::ParticleWithSuccessorCandidates> timeStepEntries(const DataObjects::ParticleField& source,
                                                                          unsigned int t, unsigned int increment,
                                                                          std::vector<unsigned long long>& complete)
{
    constexpr unsigned int none = DataObjects::Particle::InvalidParticleIndex;
    const unsigned int scalarCount = source.ScalarsCount();
    const unsigned long long reach = 2ULL * increment;
    std::vector<DataObjects::ParticleWithSuccessorCandidates> entries;
    // Per particle of block t, its track's particle in the block reached so far.
    std::vector<unsigned int> reached;
    complete.clear();
    {
        const DataObjects::ParticleSnapshot& snapshot = source.GetSnapshot(t, 0);
        entries.reserve(snapshot.GetParticleCount());
        reached.reserve(snapshot.GetParticleCount());
        for (unsigned int k = 0; k < snapshot.GetParticleCount(); ++k)
        {
            const DataObjects::Particle& particle = snapshot.GetParticle(k);
            reached.push_back(particle.GetPreviousParticleIndex());
            DataObjects::ParticleWithSuccessorCandidates entry(unlinked(particle));
            entry.scalars.reserve(scalarCount);
            for (unsigned int s = 0; s < scalarCount; ++s)
                entry.scalars.push_back(snapshot.GetScalar(k, s));
            entries.push_back(std::move(entry));
        }
    }

    // The histories are followed one block at a time, so that a lazily loaded source
    // fetches each earlier snapshot once per time step, not once per particle.
    std::vector<unsigned int> atIncrement(entries.size(), none);
    for (unsigned long long step = 1; step < reach; ++step)
    {
        const DataObjects::ParticleSnapshot& snapshot = source.GetSnapshot(static_cast<unsigned int>(t - step), 0);
        for (std::size_t k = 0; k < entries.size(); ++k)
        {
            if (reached[k] == none)
                continue;
            if (step == increment)
                atIncrement[k] = reached[k];
            reached[k] = snapshot.GetParticle(reached[k]).GetPreviousParticleIndex();
        }
    }
    for (std::size_t k = 0; k < entries.size(); ++k)
    {
        if (reached[k] == none)
            continue;
        entries[k].chainIndices = {reached[k], atIncrement[k], k};
        complete.push_back(k);
    }
    return entries;
}

//! Tracks rebuilt over the selected time steps: a particle is kept when its track covers
//! three consecutive selected steps.
void copyTimeResolved(const DataObjects::ParticleField& source, const RTE::IndexRange& range,
                      DataObjects::ParticleField& destination, C_ParticleFieldSet& set,
                      const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback)
{
    const unsigned int count = range.GetCount();
    if (count <= 2)
    {
        set.Close();
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("You need 3 timesteps!"));
    }
    const unsigned int increment = range.GetIncrement();

    DataObjects::ParticleWindow window;
    window.push_back(DataObjects::fillOneSnapshotOfParticleOfRange(source, range.Map(0), {0.0, 0.0, 0.0}));
    window.push_back(DataObjects::fillOneSnapshotOfParticleOfRange(source, range.Map(1), {0.0, 0.0, 0.0}));

    unsigned int c = 0;
    bool canceled = false;
    std::vector<unsigned long long> complete;
    for (unsigned int k = 2; k < count; ++k)
    {
        if (control.isCanceled())
        {
            canceled = true;
            break;
        }
        window.push_back(timeStepEntries(source, range.Map(k), increment, complete));
        DataObjects::fillParticleFieldWithTimeResolvedSTB(complete, destination, window, c + 2);
        set.WriteParticleFieldSnapshot(c, 0);
        window.pop_front();
        ++c;
        feedback.reportProgress(percentDone(c, count));
    }

    set.WriteParticleFieldSnapshot(c, 0);
    if (canceled)
    {
        const bool nextEmpty = destination.GetDirectSnapshotAccess(c + 1, 0).empty();
        destination.RemoveBlocks(nextEmpty ? c + 1 : c + 2);
    }
    const unsigned int last = destination.BlockCount() - 1;
    if (last > c)
        set.WriteParticleFieldSnapshot(last, 0);
    set.Close();
}

//! Per selected block, the tracks through its middle snapshot re-created with their
//! particles, centred in the destination block.
void copyMultiPulse(const DataObjects::ParticleField& source, const RTE::IndexRange& range,
                    DataObjects::ParticleField& destination, C_ParticleFieldSet& set,
                    const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback)
{
    const unsigned int count = range.GetCount();
    const unsigned int snapshotsPerBlock = destination.SnapshotsPerBlockCount();
    const unsigned int middle = snapshotsPerBlock / 2 - 1;

    unsigned int e = 0;
    std::vector<unsigned long long> trackIds;
    for (; e < count; ++e)
    {
        if (control.isCanceled())
            break;
        const unsigned int block = range.Map(e);
        {
            const DataObjects::ParticleSnapshot& snapshot = source.GetSnapshot(block, middle);
            trackIds.clear();
            trackIds.reserve(snapshot.GetParticleCount());
            for (unsigned int j = 0; j < snapshot.GetParticleCount(); ++j)
                trackIds.push_back(snapshot.GetParticle(j).GetTrackId());
        }
        for (const unsigned long long trackId : trackIds)
        {
            const DataObjects::ParticleTrack& track = source.GetTrack(trackId);
            const unsigned int n = track.GetNumberOfParticles();
            if (n == 0)
                continue;
            // A track longer than a block gives an index beyond the block, which
            // CreateTrack refuses.
            const unsigned int first = (snapshotsPerBlock - n) / 2;
            const unsigned long long newTrack = destination.CreateTrack(e, first);
            for (unsigned int j = 0; j < n; ++j)
            {
                // The values are read where the track really lies; for a centred track
                // that is snapshot (block, first + j).
                const unsigned int raw = track.GetSnapshotIndex(j);
                const unsigned int index = source.GetParticleIndexInSnapshotForTrack(track, j);
                const DataObjects::ParticleSnapshot& snapshot =
                    source.GetSnapshot(raw / snapshotsPerBlock, raw % snapshotsPerBlock);
                std::shared_ptr<DataObjects::I_ParticleShape> shape;
                if (snapshot.HasShape(index))
                    shape = snapshot.GetShape(index);
                destination.AppendParticleToTrack(newTrack, unlinked(snapshot.GetParticle(index)),
                                                  DataObjects::getScalars(index, snapshot), std::move(shape));
            }
        }
        for (unsigned int i = 0; i < snapshotsPerBlock; ++i)
            set.WriteParticleFieldSnapshot(e, i);
        feedback.reportProgress(percentDone(e + 1, count));
    }

    if (e < count)
    {
        bool holdsParticles = false;
        for (unsigned int i = 0; i < snapshotsPerBlock && !holdsParticles; ++i)
            holdsParticles = !destination.GetDirectSnapshotAccess(e, i).empty();
        // At least one block stays: a set of no blocks does not load (the field model
        // has no such field), so a copy cancelled before its first block is one empty
        // block, as a cancelled time series is.
        destination.RemoveBlocks(holdsParticles || e == 0 ? e + 1 : e);
    }
    set.Close();
}
} // namespace

void copyParticleFields(const DataObjects::ParticleField& field, const RTE::IndexRange& range, C_ParticleFieldSet& set,
                        const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback)
{
    const unsigned int count = range.GetCount();
    DataObjects::ParticleField destination(count, field.SnapshotsPerBlockCount(), field.ScalarsCount());
    DataObjects::copyAttributesAndScales(field, destination, range);
    // A lazily loaded source brings its scalars and shapes along with every snapshot.
    field.ActivateMemoryForScalarsAndShapes();
    try
    {
        set.WriteParticleFieldWithDelayedSnapshotStorage(destination, 0);
        if (field.TrackCount() == 0)
            copyPlain(field, range, destination, set);
        else if (field.SnapshotsPerBlockCount() < 2)
            copyTimeResolved(field, range, destination, set, control, feedback);
        else
            copyMultiPulse(field, range, destination, set, control, feedback);
    }
    catch (...)
    {
        // The set must not finish the write later: its field ends with this call, and a
        // set closed over a partial copy would read as a complete, smaller one. Without
        // the position and track files the folder fails the corruption test instead.
        set.Invalidate();
        throw;
    }
}
} // namespace SetApi
