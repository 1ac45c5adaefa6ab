/*
 * Checks how tracks of a ParticleField relate to the particles in its snapshots. A track holds one
 * particle index per snapshot, and the particles carry the track id and links to their neighbours
 * in the snapshots before and after. Tracks restored from records know only their first index; the
 * others are filled in by following the links when first needed. The tests build tracks by
 * appending, prepending and restoring, then check that entries, ids and links still agree. Refused
 * calls must leave the field unchanged, and the last test repeats the walk while snapshots are
 * being unloaded.
 */
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleTrack.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace DataObjects;
using namespace ParticleTestSupport;
using TestSupport::thrownMessage;

namespace
{
constexpr unsigned int Invalid = Particle::InvalidParticleIndex;
// Passed wherever cancelling is not the subject of the test.
const RTE::DummyActivityControl noCancel;

// Only x varies, and equality ignores ids and links, so a fresh at(x) can be compared with a
// stored particle that has been linked since.
Particle at(float x)
{
    return Particle(x, 0.0f, 0.0f, 1.0f);
}

//! Every link is mutual and every entry of every track resolves to a particle that
//! carries the track's id.
void expectConsistentTracks(const ParticleField& field)
{
    // Raw snapshot numbers are used as block numbers with index 0 in the block, so this helper
    // suits only fields with one snapshot per block.
    const unsigned int snapshots = field.GetParticleFieldMemory().RawSnapshotCount();
    for (unsigned int raw = 0; raw < snapshots; ++raw)
    {
        const ParticleSnapshot& snapshot = field.GetSnapshot(raw, 0);
        for (unsigned int p = 0; p < snapshot.size(); ++p)
        {
            const Particle& particle = snapshot.GetParticle(p);
            if (particle.GetNextParticleIndex() != Invalid)
            {
                // A forward link out of the last snapshot is an error in itself. Leaving the
                // helper here keeps the next line from reading a snapshot that does not exist.
                ASSERT_LT(raw + 1, snapshots);
                EXPECT_EQ(field.GetSnapshot(raw + 1, 0)
                              .GetParticle(particle.GetNextParticleIndex())
                              .GetPreviousParticleIndex(),
                          p)
                    << "snapshot " << raw << " particle " << p;
            }
            // The backward direction needs its own pass: a backward link that nobody points to
            // would go unnoticed when only forward links are checked.
            if (particle.GetPreviousParticleIndex() != Invalid)
            {
                ASSERT_GT(raw, 0u);
                EXPECT_EQ(field.GetSnapshot(raw - 1, 0)
                              .GetParticle(particle.GetPreviousParticleIndex())
                              .GetNextParticleIndex(),
                          p);
            }
        }
    }
    for (unsigned long long id = 0; id < field.TrackCount(); ++id)
    {
        const ParticleTrack& track = field.GetTrack(id);
        // Track ids are positions in the track list, without gaps.
        EXPECT_EQ(track.GetTrackId(), id);
        for (unsigned int i = 0; i < track.GetNumberOfParticles(); ++i)
        {
            const unsigned int raw = track.GetSnapshotIndex(i);
            // Looks the entry up through the field and not the track, because an entry still
            // unknown has to be found by way of the links first.
            const unsigned int index = field.GetParticleIndexInSnapshotForTrack(track, i);
            EXPECT_EQ(field.GetSnapshot(raw, 0).GetParticle(index).GetTrackId(), id)
                << "track " << id << " entry " << i;
        }
    }
}

TEST(ParticleTrack, EmptyTrackReportsItsFirstSnapshot)
{
    ParticleField field(3, 1, 0);
    const auto id = field.CreateTrack(1, 0);
    // A record holds the first snapshot, the particle index there and the number of particles;
    // with no particle the index is invalid.
    EXPECT_EQ(field.GetTrackInfo(), (std::vector<ParticleTrackInfo>{{1, Invalid, 0}}));
    // An empty track ends where it starts. First plus count minus one would give snapshot 0 here,
    // before the track's own start.
    EXPECT_EQ(field.GetTrack(id).GetLastSnapshotIndex(), 1u);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { field.GetParticles(id); }),
              QStringLiteral("Incomplete track info"));
    // Three entries from snapshot 2 on cover snapshots 2 to 4. The range checks below include both
    // ends: 2 to 4 contains the track, 4 to 9 touches it in one snapshot, 5 to 9 misses it.
    ParticleTrack track(4, 2, 1, 3);
    EXPECT_EQ(track.GetLastBlockIndex(), 1u);
    // An entry not yet known and an entry past the count both read as invalid, so the caller
    // cannot tell them apart by this value.
    EXPECT_EQ(track.GetParticleIndex(2), Invalid);
    EXPECT_EQ(track.GetParticleIndex(3), Invalid);
    EXPECT_TRUE(track.IsCompletelyInSnapshotRange({2, 4}));
    EXPECT_FALSE(track.IsCompletelyInSnapshotRange({3, 9}));
    EXPECT_TRUE(track.IsPartiallyInSnapshotRange({4, 9}));
    EXPECT_FALSE(track.IsPartiallyInSnapshotRange({5, 9}));
}

TEST(ParticleTrack, AppendingLinksTheParticlesOfATimeSeries)
{
    ParticleField field(3, 1, 1);
    const auto id = field.CreateTrack(0, 0);
    EXPECT_EQ(field.AppendParticleToTrack(id, at(0), {5.0f}), 0u);
    EXPECT_EQ(field.AppendParticleToTrack(id, 1, 0, 0, 1), 1u);
    EXPECT_EQ(field.AppendParticleToTrack(id, at(2)), 2u);
    // The track already fills all three snapshots, so there is no place for a fourth particle.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { field.AppendParticleToTrack(id, at(3)); }),
              QStringLiteral("Snapshot index out of range"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { field.AppendParticleToTrack(id + 1, at(3)); }),
              QStringLiteral("Invalid track ID"));
    // The two refused calls have changed neither the start nor the count of the track.
    EXPECT_EQ(field.GetTrackInfo(), (std::vector<ParticleTrackInfo>{{0, 0, 3}}));
    EXPECT_EQ(field.GetTrack(id).GetLastBlockIndex(), 2u);
    EXPECT_EQ(field.GetParticles(id), (std::vector<Particle>{at(0), at(1), at(2)}));
    // Every snapshot holds a single particle, so both links of the middle one are index 0. The
    // snapshot a link refers to follows from its direction.
    EXPECT_EQ(field.GetParticle(1, 0, 0).GetPreviousParticleIndex(), 0u);
    EXPECT_EQ(field.GetParticle(1, 0, 0).GetNextParticleIndex(), 0u);
    EXPECT_EQ(field.GetParticleScalar(field.GetTrack(id), 0, 0), 5.0f);
    expectConsistentTracks(field);
}

TEST(ParticleTrack, DoublePulseTrackStaysInItsBlock)
{
    ParticleField field(2, 2, 0);
    // With two snapshots per block, block 1 consists of the raw snapshots 2 and 3, so both
    // particles fit without leaving the block.
    const auto id = field.CreateTrackFromParticleList({at(1), at(2)}, 1, 0);
    const ParticleTrack& track = field.GetTrack(id);
    EXPECT_EQ(track.GetFirstBlockIndex(), 1u);
    EXPECT_EQ(track.GetLastBlockIndex(), 1u);
    EXPECT_EQ(track.GetFirstSnapshotIndex(), 2u);
    EXPECT_EQ(track.GetLastSnapshotIndex(), 3u);
}

TEST(ParticleTrack, PrependingAddsBeforeTheTrackAndStopsAtTheFirstSnapshot)
{
    ParticleField field(3, 1, 0);
    const auto id = field.CreateTrack(1, 0);
    field.AppendParticleToTrack(id, at(1));
    // The track starts at snapshot 1, so the particle goes into snapshot 0 and the start moves
    // there.
    field.PrependParticleToTrack(id, at(0));
    EXPECT_EQ(field.GetTrack(id).GetFirstSnapshotIndex(), 0u);
    EXPECT_EQ(field.GetParticles(id), (std::vector<Particle>{at(0), at(1)}));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { field.PrependParticleToTrack(id, 9, 9, 9, 9); }),
              QStringLiteral("Snapshot index out of range"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { field.PrependParticleToTrack(7, at(0)); }),
              QStringLiteral("Invalid track ID"));
    // The refused calls must not leave a particle behind that belongs to no track.
    EXPECT_EQ(field.GetSnapshot(0, 0).size(), 1u);
    expectConsistentTracks(field);

    // Works on the index list alone, without a field. The empty track accepts one index for
    // snapshot 0 itself; the second would need a snapshot before it.
    ParticleTrack track(0, 0, 0, 0);
    track.PrependIndexForPrecedingSnapshot(3, ParticleTrack::NoBlock);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { track.PrependIndexForPrecedingSnapshot(4, 0); }),
              QStringLiteral("Can't prepend to first snapshot"));
}

TEST(ParticleTrack, AppendingToAParticleCreatesItsTrack)
{
    ParticleField field(3, 1, 0);
    Particle carrier = at(0);
    // The foreign id must not survive: a particle added to a snapshot on its own belongs to no
    // track, whatever it carried before.
    carrier.SetTrackId(77);
    EXPECT_EQ(field.AppendParticleToSnapshot(0, 0, carrier), 0u);
    EXPECT_EQ(field.GetParticle(0, 0, 0).GetTrackId(), Particle::InvalidTrackId);
    // The particle had no track, so one is made that starts with it and continues with the new
    // particle in the next snapshot.
    EXPECT_EQ(field.AppendParticleToParticle(0, 0, 0, at(1)), 0u);
    EXPECT_EQ(field.TrackCount(), 1u);
    EXPECT_EQ(field.GetTrackInfo(), (std::vector<ParticleTrackInfo>{{0, 0, 2}}));
    EXPECT_EQ(field.GetTrackForParticle(1, 0, 0).GetTrackId(), 0u);
    EXPECT_EQ(field.GetTrack(0).GetLastBlockIndex(), 1u);

    // Snapshot 2 is empty, and the second call still complains about the last snapshot, so that
    // check precedes the one for the particle index.
    const std::vector<std::pair<std::function<void()>, QString>> refusals{
        {[&] { field.AppendParticleToParticle(0, 0, 0, at(5)); },
         QStringLiteral("Particle is already connected in a track")},
        {[&] { field.AppendParticleToParticle(2, 0, 0, at(5)); },
         QStringLiteral("Can't append particle to last snapshot in last block")},
        {[&] { field.AppendParticleToParticle(1, 0, 3, at(5)); }, QStringLiteral("Invalid particle index")},
        {[&] { field.GetTrackForParticle(1, 0, 3); }, QStringLiteral("Invalid particle index")},
    };
    for (const auto& [call, message] : refusals)
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(call), message);
    // The refusals come before the new particle is stored, so the snapshots keep their sizes.
    EXPECT_EQ(field.GetSnapshot(1, 0).size(), 1u);
    EXPECT_EQ(field.GetSnapshot(2, 0).size(), 0u);
    expectConsistentTracks(field);
}

TEST(ParticleTrack, TrackIdsReadFromFilesAreChecked)
{
    ParticleField field(2, 1, 0);
    field.AppendParticleToSnapshot(0, 0, at(0));
    // Plants an id for which the field has no track, as stored data might contain. Lookups report
    // it, while the block range query below skips the particle.
    field.GetDirectSnapshotAccess(0, 0).GetParticle(0).SetTrackId(5);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { field.GetTrackForParticle(0, 0, 0); }),
              QStringLiteral("Invalid track ID"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { field.AppendParticleToParticle(0, 0, 0, at(1)); }),
              QStringLiteral("Invalid track ID"));
    EXPECT_EQ(field.GetTracksFromBlockRange(0, 1, 0, 0, false, false).size(), 0u);
    field.AppendParticleToSnapshot(0, 0, at(1));
    // Having no track is a normal state and gives a track with the invalid id; only an id that
    // leads nowhere is an error.
    EXPECT_EQ(field.GetTrackForParticle(0, 0, 1).GetTrackId(), Particle::InvalidTrackId);
    EXPECT_EQ(thrownMessage<RTE::AssertionFailed>([&] { field.GetTrack(0); }),
              QStringLiteral("Assertion failed: 'trackID < m_tracks.size()'!"));
}

//! Three snapshots of a time series whose particles 5 are linked: 5 -> 2 -> 4.
std::unique_ptr<ParticleField> linkedField(bool linked)
{
    // The x value names the place of a particle: snapshot times 10 plus index, so x = 24 is
    // particle 4 of snapshot 2.
    auto field = std::make_unique<ParticleField>(3, 1, 0);
    for (unsigned int raw = 0; raw < 3; ++raw)
    {
        for (int p = 0; p < 6; ++p)
            field->AppendParticleToSnapshot(raw, 0, at(raw * 10.0f + p));
    }
    if (linked)
    {
        ParticleSnapshot* s[3];
        for (unsigned int raw = 0; raw < 3; ++raw)
            s[raw] = &field->GetDirectSnapshotAccess(raw, 0);
        // Links are set by hand on both sides, since walks go in either direction. No track is
        // created; the caller adds it as a record.
        s[0]->GetParticle(5).SetNextParticleIndex(2);
        s[1]->GetParticle(2).SetPreviousParticleIndex(5);
        s[1]->GetParticle(2).SetNextParticleIndex(4);
        s[2]->GetParticle(4).SetPreviousParticleIndex(2);
        for (unsigned int raw = 0; raw < 3; ++raw)
            s[raw]->GetParticle(std::vector<unsigned int>{5, 2, 4}[raw]).SetTrackId(0);
    }
    return field;
}

TEST(ParticleTrack, StoredTracksAreFilledInByFollowingTheLinks)
{
    auto field = linkedField(true);
    // The record says: start in snapshot 0 at particle 5, three particles long. The indices 2 and
    // 4 have to be found through the links.
    field->SetTrackInfo({{0, 5, 3}}, noCancel);
    EXPECT_EQ(field->GetTrack(0).GetParticleIndex(1), Invalid);
    // Walks 5 -> 2 -> 4 and returns the particles; the indices found on the way are kept in the
    // track, as the loop below confirms.
    EXPECT_EQ(field->GetParticles(0), (std::vector<Particle>{at(5), at(12), at(24)}));
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(field->GetTrack(0).GetParticleIndex(i), (std::vector<unsigned int>{5, 2, 4}[i]));

    // Walking backward from a later anchor fills in the earlier entries.
    field->SetTrack(0, 0, {Invalid, Invalid, 4});
    // The suffix selects the overload that takes a track id. The walk starts at the known index 4
    // and follows the backward links to 2 and then 5.
    EXPECT_EQ(field->GetParticle(0ULL, 0), at(5));
    EXPECT_EQ(field->GetTrack(0).GetParticleIndex(1), 2u);

    // Storing and giving back the records yields the same tracks once filled in.
    const auto infos = field->GetTrackInfo();
    // A copy is needed because SetTrackInfo() replaces the tracks.
    const ParticleTrack before = field->GetTrack(0);
    field->SetTrackInfo(infos, noCancel);
    // Without this read the later entries would still be unknown, and the comparison, which
    // includes them, would fail.
    field->GetParticles(0);
    EXPECT_EQ(field->GetTrack(0), before);
    expectConsistentTracks(*field);
}

TEST(ParticleTrack, EntriesReadTheSameWhetherTheirTableIsMadeOrNot)
{
    // A track of four entries whose first is known; the later ones become known by one
    // of these steps, each compared entry by entry and against a track given all four.
    struct Case
    {
        const char* label;
        // The steps take a constant track: entries can be filled in through one, which lets a
        // reading method remember what it has looked up.
        void (*step)(const ParticleTrack&);
        std::vector<unsigned int> entries;
    };
    // Each case lists the four entries expected after its step. An index past the count is dropped
    // without error, and an entry can go back to unknown.
    const Case cases[] = {
        {"nothing known", [](const ParticleTrack&) {}, {7, Invalid, Invalid, Invalid}},
        {"unknown set unknown",
         [](const ParticleTrack& t) { t.SetSnapshotIndexOfParticle(2, Invalid); },
         {7, Invalid, Invalid, Invalid}},
        {"last known", [](const ParticleTrack& t) { t.SetSnapshotIndexOfParticle(3, 1); }, {7, Invalid, Invalid, 1}},
        {"first changed",
         [](const ParticleTrack& t) { t.SetSnapshotIndexOfParticle(0, 2); },
         {2, Invalid, Invalid, Invalid}},
        {"beyond the count ignored",
         [](const ParticleTrack& t) { t.SetSnapshotIndexOfParticle(4, 9); },
         {7, Invalid, Invalid, Invalid}},
        {"known, then unknown again",
         [](const ParticleTrack& t) {
             // Ends with the same entries as the first case but by way of a known value, so
             // equality must not depend on how a track got there.
             t.SetSnapshotIndexOfParticle(1, 3);
             t.SetSnapshotIndexOfParticle(1, Invalid);
         },
         {7, Invalid, Invalid, Invalid}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ParticleTrack track(1, 2, 2, 4);
        track.SetSnapshotIndexOfParticle(0, 7);
        c.step(track);
        // The reference track has all four entries set one by one, including the unknown ones.
        ParticleTrack given(1, 2, 2, 4);
        for (unsigned int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(track.GetParticleIndex(i), c.entries[i]) << "entry " << i;
            given.SetSnapshotIndexOfParticle(i, c.entries[i]);
        }
        EXPECT_EQ(track.GetParticleIndex(4), Invalid);
        EXPECT_EQ(track.GetNumberOfParticles(), 4u);
        EXPECT_EQ(track.GetLastSnapshotIndex(), 5u);
        // Compared in both directions because the two tracks reached the same entries by different
        // steps.
        EXPECT_TRUE(track == given);
        EXPECT_TRUE(given == track);
        ParticleTrack other = given;
        // No case expects 5 at entry 2, so this track must differ in every one of them.
        other.SetSnapshotIndexOfParticle(2, 5);
        EXPECT_FALSE(track == other);
        EXPECT_FALSE(other == track);
    }

    // Appending and prepending to a track whose later entries are unknown keep them so.
    ParticleTrack track(0, 3, 3, 2);
    // The entries go from {4, unknown} to {4, unknown, 6} by appending and to {8, 4, unknown, 6}
    // by prepending, which moves the start from snapshot 3 to 2.
    track.SetSnapshotIndexOfParticle(0, 4);
    track.AppendIndexForNextSnapshot(6, ParticleTrack::NoBlock);
    track.PrependIndexForPrecedingSnapshot(8, ParticleTrack::NoBlock);
    EXPECT_EQ(track.GetFirstSnapshotIndex(), 2u);
    EXPECT_EQ(track.GetNumberOfParticles(), 4u);
    const std::vector<unsigned int> expected{8, 4, Invalid, 6};
    for (unsigned int i = 0; i < 4; ++i)
        EXPECT_EQ(track.GetParticleIndex(i), expected[i]) << "entry " << i;
    // A track without entries has no first one, whatever was set.
    ParticleTrack empty(0, 0, 0, 0);
    empty.SetSnapshotIndexOfParticle(0, 3);
    EXPECT_EQ(empty.GetParticleIndex(0), Invalid);
    EXPECT_EQ(empty, ParticleTrack());
}

TEST(ParticleTrack, AppendingToAStoredTrackResolvesItsLastEntryFirst)
{
    // One snapshot more than the source has, so that the restored track can still grow.
    auto field = std::make_unique<ParticleField>(4, 1, 0);
    auto source = linkedField(true);
    for (unsigned int raw = 0; raw < 3; ++raw)
        field->GetDirectSnapshotAccess(raw, 0) = source->GetSnapshot(raw, 0);
    field->SetTrackInfo({{0, 5, 3}}, noCancel);
    // Only particle 5 of snapshot 0 is known from the record. The new particle has to be linked to
    // the last one, so the links are followed to particle 4 of snapshot 2 before anything is
    // appended.
    EXPECT_EQ(field->AppendParticleToTrack(0, at(99)), 3u);
    EXPECT_EQ(field->GetParticle(2, 0, 4).GetNextParticleIndex(), 0u);
    expectConsistentTracks(*field);
}

TEST(ParticleTrack, UnlinkedStoredTrackFailsAtTheSecondPosition)
{
    // Without links the next index of particle 5 is the invalid one, and using it in the second
    // snapshot fails the bounds assertion.
    auto field = linkedField(false);
    field->SetTrackInfo({{0, 5, 3}}, noCancel);
    EXPECT_EQ(thrownMessage<RTE::AssertionFailed>([&] { field->GetParticles(0); }),
              QStringLiteral("Assertion failed: 'particleIndex < m_particles.size()'!"));

    RTE::ActivityControl cancelled;
    cancelled.cancel();
    // A cancelled restore still sets the number of tracks, but the second track stays a default
    // one.
    field->SetTrackInfo({{0, 5, 3}, {1, 0, 1}}, cancelled);
    EXPECT_EQ(field->TrackCount(), 2u);
    EXPECT_EQ(field->GetTrack(1), ParticleTrack());
}

TEST(ParticleTrack, RecordsBeyondTheSnapshotsAreRefused)
{
    ParticleField field(3, 1, 0);
    field.CreateTrack(0, 0);
    // In a field of three snapshots, a start at 3 is refused even with no particles, and 1 + 3
    // runs past the end. The last two records would wrap in 32 bits: 0xFFFFFFFF + 2 and 2 +
    // 0xFFFFFFFF both give 1, which a plain comparison of the sum would accept.
    for (const ParticleTrackInfo& info : {ParticleTrackInfo{3, 0, 0}, ParticleTrackInfo{1, 0, 3},
                                          ParticleTrackInfo{0xFFFFFFFFu, 0, 2}, ParticleTrackInfo{2, 0, 0xFFFFFFFFu}})
    {
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] {
                      // A good record comes first, so a check made while storing would already
                      // have replaced the existing track; the count below would then differ from
                      // 1.
                      field.SetTrackInfo({{0, 0, 1}, info}, noCancel);
                  }),
                  QStringLiteral("Invalid track info"));
        EXPECT_EQ(field.TrackCount(), 1u) << "nothing changes";
    }
    field.SetTrackInfo({{0, 0, 0}, {1, 0, 2}}, noCancel);
    EXPECT_EQ(field.GetTrack(0).GetLastBlockIndex(), 0u) << "an empty record ends in its first block";
    EXPECT_EQ(field.GetTrack(1).GetLastBlockIndex(), 2u);
}

TEST(ParticleTrack, RangeAndPositionFormsStayInsideTheField)
{
    ParticleField field(3, 1, 1);
    const auto id = field.CreateTrackFromParticleList({at(0), at(1)}, 0, 0);
    const ParticleTrack& track = field.GetTrack(id);
    const QString block = QStringLiteral("Assertion failed: 'blockIndex < m_blockCount'!");
    const QString inBlock = QStringLiteral("Assertion failed: 'indexInBlock < m_snapshotsPerBlockCount'!");
    // Entry 7 of the track would lie in snapshot 7, so it fails on the block. Entry 2 lies in an
    // existing snapshot but past the two entries of the track, so its invalid index fails on the
    // particles instead.
    const std::vector<std::pair<std::function<void()>, QString>> cases{
        {[&] { field.GetParticles(0, 3, 0, 0); }, block},
        {[&] { field.GetParticles(0, 1, 1, 0); }, inBlock},
        {[&] { field.GetParticles(id, 0, 5, 0, 0); }, block},
        {[&] { field.GetParticleScalars(0, 0, 4, 0, 0); }, block},
        {[&] { field.GetParticleScalars(track, 0, 0, 9); }, block},
        {[&] { field.GetTracksFromBlockRange(3, 3, 0, 0, false, false); }, block},
        {[&] { field.GetIPRTracksFromBlockRange(4, 5, 0, 0); }, block},
        {[&] { field.GetParticle(track, 7); }, block},
        {[&] { field.GetParticle(0, 0, 1); },
         QStringLiteral("Assertion failed: 'particleIndex < m_memory.GetSnapshot(rawSnapshotIndex).size()'!")},
        {[&] { field.GetParticle(track, 2); },
         QStringLiteral("Assertion failed: 'particleIndex < m_particles.size()'!")},
    };
    for (const auto& [call, message] : cases)
        EXPECT_EQ(thrownMessage<RTE::AssertionFailed>(call), message);
    // A wrong scalar number is a failed verification, while wrong blocks and positions above are
    // failed assertions.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { field.GetParticleScalars(1, 0, 1, 0, 0); }),
              QStringLiteral("Scalar index out of range."));
    // The whole field is a valid range; the empty last snapshot adds nothing.
    EXPECT_EQ(field.GetParticles(0, 2, 0, 0).size(), 2u);
}

TEST(ParticleTrack, TracksOfABlockRange)
{
    ParticleField field(3, 1, 0);
    const auto whole = field.CreateTrackFromParticleList({at(0), at(1), at(2)}, 0, 0);
    const auto late = field.CreateTrackFromParticleList({at(11), at(12)}, 1, 0);
    // Belongs to no track and must not turn up in any of the lists below.
    field.AppendParticleToSnapshot(0, 0, at(50));
    const auto ids = [](const ParticleField::TrackList& tracks) {
        std::vector<unsigned long long> result;
        for (const ParticleTrack& track : tracks)
            result.push_back(track.GetTrackId());
        return result;
    };
    EXPECT_EQ(ids(field.GetTracksFromBlockRange(0, 0, 0, 0, false, false)), (std::vector<unsigned long long>{whole}));
    EXPECT_EQ(ids(field.GetTracksFromBlockRange(0, 2, 0, 0, false, false)),
              (std::vector<unsigned long long>{whole, late}));
    // With the first flag set, the track that starts in block 0, ahead of the range, drops out;
    // without it, sharing a block with the range is enough.
    EXPECT_EQ(ids(field.GetTracksFromBlockRange(1, 2, 0, 0, true, false)), (std::vector<unsigned long long>{late}));
    EXPECT_EQ(ids(field.GetTracksFromBlockRange(1, 2, 0, 0, false, false)),
              (std::vector<unsigned long long>{whole, late}));
    EXPECT_EQ(ids(field.GetTracksFromBlockRange(0, 1, 0, 0, false, true)), std::vector<unsigned long long>{});

    const auto tracks = field.GetTracksFromBlockRange(0, 2, 0, 0, false, false);
    // A list of tracks yields one particle for each, the first of the track.
    EXPECT_EQ(field.GetParticles(tracks), (std::vector<Particle>{at(0), at(11)}));
}

TEST(ParticleTrack, PseudoTracksAndScalarsOverRanges)
{
    ParticleField field(4, 1, 1);
    // Stored scalars are scaled on the way out as 2v + 1, so the raw values 2 and 3 read as 5 and
    // 7.
    field.m_scalarScales[0] = Hn::LinearScale(2.0, 1.0, QString(), QString());
    for (unsigned int raw = 0; raw < 4; ++raw)
        field.AppendParticleToSnapshot(raw, 0, at(raw), {static_cast<float>(raw)});
    // These particles have no tracks, so each one in the range is wrapped in a track of its own to
    // suit callers that work on tracks.
    const auto pseudo = field.GetIPRTracksFromBlockRange(2, 3, 0, 0);
    ASSERT_EQ(pseudo.size(), 2u);
    for (const ParticleTrack& track : pseudo)
    {
        // The wrappers share id 0 and report the first block of the range, even the one whose
        // particle lies in snapshot 3. Only the snapshot index tells them apart.
        EXPECT_EQ(track.GetTrackId(), 0u);
        EXPECT_EQ(track.GetFirstBlockIndex(), 2u);
    }
    EXPECT_EQ(pseudo[1].get().GetFirstSnapshotIndex(), 3u);
    EXPECT_EQ(field.GetParticleScalarsForIPR(0, pseudo), (std::vector<float>{5.0f, 7.0f}));
    EXPECT_EQ(field.GetParticleScalars(0, 1, 2, 0, 0), (std::vector<float>{3.0f, 5.0f}));

    ParticleField pulses(2, 2, 1);
    const auto id = pulses.CreateTrack(0, 0);
    for (int i = 0; i < 4; ++i)
        pulses.AppendParticleToTrack(id, at(i), {static_cast<float>(i)});
    // The range ends with the first snapshot of block 1, which is raw snapshot 2, so the value 3
    // of the fourth particle is not included.
    EXPECT_EQ(pulses.GetParticleScalars(pulses.GetTrack(id), 0, 0, 1), (std::vector<float>{0.0f, 1.0f, 2.0f}));
    // Runs from the second snapshot of block 0 to the first of block 1, that is raw snapshots 1 to
    // 2.
    EXPECT_EQ(pulses.GetParticles(id, 0, 1, 1, 0), (std::vector<Particle>{at(1), at(2)}));
}

TEST(ParticleTrack, RandomBuildKeepsLinksAndTracksConsistent)
{
    // The fixed seed gives the same sequence of steps on each run, so a failure can be repeated.
    std::mt19937 random(20261214);
    ParticleField field(8, 1, 1);
    for (int step = 0; step < 400; ++step)
    {
        const unsigned int raw = random() % 8;
        switch (random() % 4)
        {
        case 0:
            field.CreateTrackFromParticleList({at(step)}, raw, 0);
            break;
        case 1:
            if (field.TrackCount() != 0)
            {
                // The chosen track may already end in the last snapshot. The refusal is expected,
                // and the consistency check at the end shows that it left nothing half done.
                try
                {
                    field.AppendParticleToTrack(random() % field.TrackCount(), at(step), {1.0f});
                }
                catch (const RTE::VerificationFailed&)
                {
                    // The track reached the last snapshot.
                }
            }
            break;
        case 2:
            if (field.TrackCount() != 0)
            {
                // Refused in the same way when the track already starts in snapshot 0.
                try
                {
                    field.PrependParticleToTrack(random() % field.TrackCount(), at(step));
                }
                catch (const RTE::VerificationFailed&)
                {
                }
            }
            break;
        default:
        {
            const unsigned int count = field.GetSnapshot(raw, 0).size();
            // Particles of the last snapshot have no successor, and an empty snapshot offers none
            // to choose, which would also make the modulo below divide by zero.
            if (raw + 1 < 8 && count != 0)
            {
                const unsigned int p = random() % count;
                // A particle that already has a successor would be refused, so a loose particle is
                // added in its place; this also mixes particles without tracks into the snapshots.
                if (field.GetParticle(raw, 0, p).GetNextParticleIndex() == Invalid)
                    field.AppendParticleToParticle(raw, 0, p, at(step));
                else
                    field.AppendParticleToSnapshot(raw, 0, at(step));
            }
            break;
        }
        }
    }
    // Guards against a run in which hardly any track was built and the checks below would prove
    // little.
    ASSERT_GT(field.TrackCount(), 20u);
    expectConsistentTracks(field);
    const auto infos = field.GetTrackInfo();
    // Copies are taken before the records replace the tracks. The links stay in the particles, so
    // each track can be rebuilt from its record alone.
    std::vector<ParticleTrack> tracks;
    for (unsigned long long id = 0; id < field.TrackCount(); ++id)
        tracks.push_back(field.GetTrack(id));
    field.SetTrackInfo(infos, noCancel);
    for (unsigned long long id = 0; id < field.TrackCount(); ++id)
    {
        // Fills in the entries first; a restored track knows only its first one and would not
        // compare equal.
        field.GetParticles(id);
        EXPECT_EQ(field.GetTrack(id), tracks[id]) << "track " << id;
    }
}

// A track through six snapshots of a lazily loaded field whose budget keeps two: the
// list of its particles must not point into snapshots unloaded while it was gathered.
TEST(ParticleTrack, ParticlesOfALazyFieldOutliveUnloadedSnapshots)
{
    // Declared before the field so that it is destroyed after it: the budget is then given back
    // once the snapshots of this test are gone. One megabyte holds two snapshots of 16384
    // particles at 32 bytes each.
    BudgetGuard budget(1);
    constexpr unsigned int count = 6;
    const std::vector<unsigned int> counts(count, HalfMegabyte);
    ParticleField field(count, 1, 0);
    LoaderDouble loader;
    loader.counts = counts;
    // This function refers to the loader, and the one below refers to it in turn, so both must
    // stay alive for as long as the field may load a snapshot.
    auto base = loader.function();
    // Particle 0 of every snapshot is linked to particle 0 of the next: one track.
    field.GetParticleFieldMemory().SetSnapshotLoader(
        [&](ParticleSnapshot& snapshot, unsigned int raw, const std::vector<bool>& flags, bool shapes) {
            // Must run first, because it creates the particles. The links are set again on every
            // load, so a snapshot that was unloaded comes back with the same ones.
            base(snapshot, raw, flags, shapes);
            Particle& first = snapshot.GetParticle(0);
            first.SetTrackId(0);
            if (raw > 0)
                first.SetPreviousParticleIndex(0);
            if (raw + 1 < count)
                first.SetNextParticleIndex(0);
        },
        counts);
    // Lets the budget unload down to a single snapshot, so that the walk over six really pushes
    // earlier ones out.
    field.GetParticleFieldMemory().SetMinimalNumberOfLoadedSnapshots(1);
    field.SetTrackInfo({{0, 0, count}}, noCancel);
    // The result holds copies, which stay valid when the snapshots they came from are unloaded
    // during the walk.
    const std::vector<Particle> particles = field.GetParticles(0);
    ASSERT_EQ(particles.size(), count);
    // The loader puts the particles of snapshot r at x = r, so each x shows which snapshot the
    // copy came from.
    for (unsigned int raw = 0; raw < count; ++raw)
        EXPECT_EQ(particles[raw].GetX(), static_cast<float>(raw));
    EXPECT_LE(loadedSnapshots(field.GetParticleFieldMemory()).size(), 2u);
    expectConsistentBudget({&field.GetParticleFieldMemory()});
}
} // namespace
