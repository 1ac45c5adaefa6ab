/*
 * Checks a particle field that stores its particles per snapshot and links them by tracks running
 * through consecutive snapshots. Particles enter either by appending to a track or through a
 * loader that is called when a snapshot is first needed. The tests cover the checks of indices,
 * the bounds and memory sums, and a copy cut down to a range of snapshots.
 */
#include "Core/DataObjects/ParticleFieldManagerV1.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
// The expected text contains the checked expression itself, so rewording that condition in the
// manager breaks these tests.
const QString snapshotAssertion = QStringLiteral("Assertion failed: '(size_t)snapshotIndex < m_snapshots.size()'!");

// The memory sums further down multiply particle counts by these 24 bytes. Number, position and
// last value all take part in the comparison.
TEST(ParticleV1, RecordOfTwentyFourBytes)
{
    const ParticleV1 particle(7, Math::Point3T<float>(1, 2, 3), 0.5f);
    EXPECT_EQ(sizeof(ParticleV1), 24u);
    EXPECT_EQ(particle, ParticleV1(particle));
    EXPECT_NE(particle, ParticleV1(8, 1, 2, 3, 0.5f));
    EXPECT_NE(particle, ParticleV1(7, 1, 2, 4, 0.5f));
    EXPECT_NE(particle, ParticleV1(7, 1, 2, 3, 0.25f));
    std::ostringstream text;
    text << particle;
    EXPECT_EQ(text.str(), "(7, (1,2,3), 0.5)");
}

TEST(ParticleFieldManagerV1, TracksAppendIntoConsecutiveSnapshots)
{
    // Snapshot k lies at 10.0 + k * 0.5 seconds, so snapshot 2 is at 11.0.
    ParticleFieldManagerV1 manager(3, 0.5, 10.0);
    EXPECT_EQ(manager.GetSnapshot(2).GetTimeSeconds(), 11.0);
    EXPECT_EQ(manager.GetSnapshot(1).GetTimeSeconds(), 10.5);
    EXPECT_TRUE(manager.GetParticleBounds().IsEmpty());
    ParticleTrackV1& track = manager.CreateNewTrack(1);
    // The last index is first + length - 1, which for an empty track starting at 1 is 0, before
    // its own start.
    EXPECT_EQ(track.GetLastSnapshotIndex(), 0u);
    // Each append goes one snapshot further. Starting at 1 with three snapshots, the track has
    // room for two particles, and the third would need snapshot 3.
    manager.AppendParticleToTrack(track, 1, 2, 3, 4);
    manager.AppendParticleToTrack(manager.GetDirectTrackAccess(0), Math::Point3T<float>(-1, 5, 0), 2);
    EXPECT_EQ(thrownMessage<RTE::AssertionFailed>(
                  [&] { manager.AppendParticleToTrack(manager.GetDirectTrackAccess(0), 0, 0, 0, 0); }),
              QStringLiteral("Assertion failed: 'nextSnapshot < (uint32_t)m_snapshots.size()'!"));
    EXPECT_EQ(manager.GetParticles(manager.GetTrack(0)),
              (std::vector<ParticleV1>{ParticleV1(0, 1, 2, 3, 4), ParticleV1(0, -1, 5, 0, 2)}));
    EXPECT_TRUE(manager.GetParticlesForSnapshotRange(manager.GetTrack(0), 0, 0).empty());
    // The range is cut to the track, which covers the snapshots 1 and 2, so only the particle in 2
    // remains.
    EXPECT_EQ(manager.GetParticlesForSnapshotRange(manager.GetTrack(0), 2, 9).size(), 1u);
    EXPECT_EQ(manager.GetParticleBounds().GetMin(), Math::Point3T<float>(-1, 2, 0));
    EXPECT_EQ(manager.GetParticleBounds().GetMax(), Math::Point3T<float>(1, 5, 3));
    EXPECT_EQ(thrownMessage<RTE::AssertionFailed>([&] { manager.GetTrack(1); }),
              QStringLiteral("Assertion failed: 'trackIndex < m_tracks.size()'!"));
    // The second argument counts from the start of the track: 2 means snapshot 1 + 2 = 3, one past
    // its end.
    EXPECT_EQ(thrownMessage<RTE::AssertionFailed>([&] { manager.GetParticle(manager.GetTrack(0), 2); }),
              QStringLiteral("Assertion failed: 'm_indexOfFirstSnapshot <= snapshotIndex && snapshotIndex < "
                             "m_indexOfFirstSnapshot + (uint32_t)m_listOfPositionsInSnapshots.size()'!"));
}

TEST(ParticleFieldManagerV1, SnapshotIndicesAreChecked)
{
    ParticleFieldManagerV1 manager(2, 1.0, 0.0);
    const std::vector<std::function<void()>> calls{
        [&] { manager.GetSnapshot(2); },
        [&] { manager.GetDirectSnapshotAccess(2); },
        [&] { manager.GetSnapshotFromMemoryManager(5); },
        [&] { manager.LoadSnapshot(2); },
        [&] { manager.ClearSnapshot(9); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(thrownMessage<RTE::AssertionFailed>(call), snapshotAssertion);
    EXPECT_EQ(thrownMessage<RTE::AssertionFailed>([&] { manager.SetSnapshotLoader({}, {1}); }),
              QStringLiteral("Assertion failed: 'p_particlesPerSnapshot.size() == m_snapshots.size()'!"));
}

TEST(ParticleFieldManagerV1, LoadsLazilyAndNeverUnloads)
{
    ParticleFieldManagerV1 manager(3, 1.0, 0.0);
    std::vector<unsigned int> calls;
    bool fail = false;
    manager.SetSnapshotLoader(
        [&](ParticleSnapshotV1& snapshot, unsigned int index) {
            // Noted before the possible throw, so failed attempts are counted too.
            calls.push_back(index);
            if (fail)
                throw RTE::VerificationFailed(QStringLiteral("damaged"));
            // The sizes 1, 2, 3 differ on purpose from the announced 1, 3, 2, which shows whether
            // a result comes from the loaded data or from the announcement.
            snapshot.particles.assign(index + 1, ParticleV1(0, 1, 1, 1, 1));
        },
        {1, 3, 2});
    // The largest run of two neighbours is 3 + 2 particles, 5 * 24 = 120 bytes. A length of 7 is
    // cut to the three snapshots, 6 * 24 = 144.
    EXPECT_EQ(manager.GetMaxMemoryForSnapshotSeries(2), 120u);
    EXPECT_EQ(manager.GetMaxMemoryForSnapshotSeries(0), 0u);
    EXPECT_EQ(manager.GetMaxMemoryForSnapshotSeries(7), 144u);
    EXPECT_EQ(manager.GetUsedMemoryForSnapshots(), 0u);
    fail = true;
    EXPECT_THROW(manager.GetSnapshot(1), RTE::VerificationFailed);
    fail = false;
    EXPECT_EQ(manager.GetSnapshot(1).particles.size(), 2u) << "a failed load is tried again";
    manager.ClearSnapshot(1);
    // A cleared snapshot still counts as loaded, so reading it does not call the loader.
    EXPECT_TRUE(manager.GetSnapshot(1).particles.empty());
    EXPECT_EQ(calls, (std::vector<unsigned int>{1, 1}));
    // Counting loads the snapshots not yet asked for, 0 and 2, and finds 1 + 0 + 3 particles, with
    // snapshot 1 still cleared.
    EXPECT_EQ(manager.ParticleCount(), 1u + 3u);
    EXPECT_EQ(calls, (std::vector<unsigned int>{1, 1, 0, 2}));
    // An explicit load fills even a cleared snapshot and returns its size, 2 * 24 bytes.
    EXPECT_EQ(manager.LoadSnapshot(1), 48u);
}

TEST(ParticleFieldManagerV1, ShrinkedFieldKeepsTheTracksOfTheRange)
{
    ParticleFieldManagerV1 source(10, 0.5, 1.0);
    source.Attributes().setValue("Name", QStringLiteral("n"));
    source.SetScaleX(Hn::LinearScale(3.0, 0.0, "mm", "x"));
    // The three tracks cover the snapshots 0 to 3, 6 to 9, and 3 alone.
    ParticleTrackV1& early = source.CreateNewTrack(0);
    for (int k = 0; k < 4; ++k)
        source.AppendParticleToTrack(early, static_cast<float>(k), 0, 0, 1);
    ParticleTrackV1& late = source.CreateNewTrack(6);
    for (int k = 0; k < 4; ++k)
        source.AppendParticleToTrack(late, static_cast<float>(6 + k), 0, 0, 1);
    ParticleTrackV1& middle = source.CreateNewTrack(3);
    source.AppendParticleToTrack(middle, 30, 0, 0, 1);

    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { CreateShrinkedParticleField(source, 2, 10); }),
              QStringLiteral("Snapshot range invalid"));
    // The ends may come in either order: 5 and 2 mean snapshots 2 to 5, starting at 1.0 + 2 * 0.5
    // = 2.0 seconds. The first track keeps its particles from 2 and 3, the second lies outside and
    // is dropped, and the third becomes track 1, starting at snapshot 3 - 2 = 1.
    const auto shrinked = CreateShrinkedParticleField(source, 5, 2);
    EXPECT_EQ(shrinked->SnapshotCount(), 4u);
    EXPECT_EQ(shrinked->GetTimeT0(), 2.0);
    ASSERT_EQ(shrinked->TrackCount(), 2u);
    EXPECT_EQ(shrinked->GetParticles(shrinked->GetTrack(0)),
              (std::vector<ParticleV1>{ParticleV1(0, 2, 0, 0, 1), ParticleV1(0, 3, 0, 0, 1)}));
    EXPECT_EQ(shrinked->GetTrack(1).GetFirstSnapshotIndex(), 1u);
    // The particle carries the new track number 1, not the 2 it had in the source.
    EXPECT_EQ(shrinked->GetParticle(shrinked->GetTrack(1), 0), ParticleV1(1, 30, 0, 0, 1));
    EXPECT_EQ(shrinked->GetScaleX(), source.GetScaleX());
    EXPECT_TRUE(shrinked->GetAttributes().contains("Name"));
    EXPECT_TRUE(shrinked->GetVolumeBounds().IsEmpty());
}
} // namespace
