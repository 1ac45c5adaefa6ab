/*
 * Checks the helpers that copy metadata between particle fields, turn snapshots into records and
 * write chains of records into a field as tracks. The chain tests keep a window of snapshots,
 * oldest first, in which a record's chain lists one index per window entry. Flags and target
 * indices written back into the records carry over to the next call, so the calls in the rebuild
 * test depend on their order.
 */
#include "Core/DataObjects/AcquisitionTimes.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldUtilities.h"

#include "Core/Common/Exception.h"
#include "Core/Common/IndexRange.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
// The scalar is ten times x, so a value found in the target can be traced to its record: x = 20
// gives 200. In a chain the indices run from the oldest window entry to the newest.
ParticleWithSuccessorCandidates record(float x, std::vector<unsigned long long> chain = {})
{
    ParticleWithSuccessorCandidates result(Particle(x, 0, 0, 1));
    result.scalars = {x * 10};
    result.chainIndices = std::move(chain);
    return result;
}

TEST(ParticleFieldUtilities, CopiesScalesAttributesTimesAndBoundsBlockByBlock)
{
    ParticleField source(4, 2, 2);
    source.m_scaleX = Hn::LinearScale(2.0, 1.0, "mm", "x");
    source.m_attributes.setValue("Global", QStringLiteral("g"));
    for (unsigned int b = 0; b < 4; ++b)
    {
        source.m_blockAttributes[b].setValue("Block", QString::number(b));
        // Gives source blocks distinguishable times, for example 3.5 in block 3.
        source.SetSnapshotTime(b, 1, b + 0.5);
    }
    source.m_scalarNames = {"Diameter", "Angle"};
    source.m_scalarScales[1].setFactor(3.0);
    source.SetCalibrationVolumeBounds(Math::BoundingBoxT<double>(0, 1, 0, 2, 0, 3));

    // One scalar more than the source has, so the third name must stay empty after the copy.
    ParticleField target(3, 2, 3);
    target.m_blockAttributes[2].setValue("Kept", QStringLiteral("k"));
    // This time and the attribute above must survive, since no source block is copied over block
    // 2.
    target.SetSnapshotTime(2, 1, 99.0);
    int callbacks = 0;
    target.m_scaleX.setChangedCallback([&](const Hn::LinearScale&) { ++callbacks; });
    // The range yields source blocks 1, 3 and 5 for target blocks 0, 1 and 2.
    copyAttributesAndScales(source, target, RTE::IndexRange(1, 5, 2));

    EXPECT_EQ(target.m_scaleX, source.m_scaleX);
    EXPECT_EQ(callbacks, 1) << "the target keeps its callback and it runs";
    EXPECT_EQ(target.m_attributes.attributeValue("Global").toString(), QStringLiteral("g"));
    EXPECT_EQ(target.m_blockAttributes[0].attributeValue("Block").toString(), QStringLiteral("1"));
    EXPECT_EQ(target.m_blockAttributes[1].attributeValue("Block").toString(), QStringLiteral("3"));
    EXPECT_EQ(target.GetSnapshotTime(1, 1), 3.5);
    // Block 2 maps to source block 5, which does not exist.
    EXPECT_TRUE(target.m_blockAttributes[2].contains("Kept"));
    EXPECT_FALSE(target.m_blockAttributes[2].contains("Block"));
    EXPECT_EQ(target.GetSnapshotTime(2, 1), 99.0);
    EXPECT_EQ(target.m_scalarNames, (std::vector<QString>{"Diameter", "Angle", QString()}));
    EXPECT_EQ(target.m_scalarScales[1].getFactor(), 3.0);
    EXPECT_EQ(target.GetCalibrationVolumeBounds().GetMax(), Math::Point3T<double>(1, 2, 3));

    // Room for one scalar against two in the source, so scalar index 1 has no place.
    ParticleField narrow(1, 2, 1);
    EXPECT_EQ(
        thrownMessage<RTE::OutOfRangeError>([&] { copyAttributesAndScales(source, narrow, RTE::IndexRange(0, 0, 1)); }),
        QStringLiteral("Scalar index 1 out of range."));
    EXPECT_TRUE(narrow.m_attributes.isEmpty()) << "refused before any change";

    // Copying a field onto itself must not clear the attributes before they are read.
    copyAttributesAndScales(target, target, RTE::IndexRange(0, 2, 1));
    EXPECT_EQ(target.m_attributes.attributeValue("Global").toString(), QStringLiteral("g"));
}

TEST(ParticleFieldUtilities, SnapshotRecordsAreMovedAndUnlinked)
{
    ParticleField field(2, 1, 2);
    // An empty snapshot yields no records, and a snapshot without scalars yields an empty list.
    EXPECT_TRUE(fillOneSnapshotOfParticleOfRange(field, 0, {0, 0, 0}).empty());
    EXPECT_TRUE(getScalars(0, ParticleSnapshot(0, {}, {Particle()})).empty());
    const auto id = field.CreateTrack(0, 0);
    field.AppendParticleToTrack(id, Particle(1, 2, 3, 4), {5.0f, 6.0f});
    // This lands in snapshot 1 and gives the first particle a successor, a link that the record
    // must not carry over.
    field.AppendParticleToTrack(id, Particle(1, 2, 3, 4));
    // The given origin is subtracted: (1, 2, 3) - (1, 2, 3) puts the record at zero, while
    // intensity, track id and scalars are kept.
    const auto records = fillOneSnapshotOfParticleOfRange(field, 0, {1, 2, 3});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].GetPosition(), Math::Point3T<float>(0, 0, 0));
    EXPECT_EQ(records[0].GetIntensity(), 4.0f);
    EXPECT_EQ(records[0].GetTrackId(), id);
    EXPECT_EQ(records[0].GetNextParticleIndex(), Particle::InvalidParticleIndex);
    EXPECT_EQ(records[0].scalars, (std::vector<float>{5.0f, 6.0f}));
    EXPECT_EQ(getScalars(0, field.GetSnapshot(0, 0)), (std::vector<float>{5.0f, 6.0f}));
    EXPECT_TRUE(records[0].chainIndices.empty());
    // The largest value marks a record that has no index in a target snapshot yet.
    EXPECT_EQ(records[0].targetIndex, ~0ULL);
    EXPECT_TRUE(records[0].isTrackIdValid());
    EXPECT_TRUE(records[0].isSameTrackId(records[0]));
}

TEST(ParticleFieldUtilities, RebuildWritesChainsOnceAndAppendsToLinkedPredecessors)
{
    ParticleField target(4, 1, 1);
    ParticleWindow window;
    window.push_back({record(0), record(1)});
    window.push_back({record(10), record(11)});
    // With three window entries a complete chain has three indices, the last one being the
    // record's own.
    window.push_back({record(20, {0, 0, 0}), record(21, {0, 1, 1}), record(22, {1}), record(23, {0, 5, 3})});

    // An empty selection writes nothing and returns zero.
    EXPECT_EQ(fillParticleFieldWithTimeResolvedSTB({}, target, window, 2), 0.0);
    EXPECT_EQ(target.ParticleCount(), 0u);
    // Record 1 shares its oldest member with record 0, which already has a successor.
    // Record 2's chain is too short, record 3's predecessor is outside the previous entry.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] {
                  fillParticleFieldWithTimeResolvedSTB({0, 2, 3, 1}, target, window, 2);
              }),
              QStringLiteral("Particle is already connected in a track"));
    // Records 2 and 3 come before record 1 in the selection, so they are skipped before the
    // exception ends the call. Record 0's chain alone was written, one particle in each of
    // snapshots 0 to 2.
    EXPECT_EQ(target.ParticleCountPerSnapshot(), (std::vector<unsigned int>{1, 1, 1, 0}));
    EXPECT_EQ(target.TrackCount(), 1u);
    EXPECT_TRUE(window[0][0].isStored);
    // The oldest member is stored but has no predecessor, and so is not linked.
    EXPECT_FALSE(window[0][0].isLinked);
    EXPECT_TRUE(window[1][1].isLinked) << "marked before its failing append";
    EXPECT_FALSE(window[2][1].isStored);
    EXPECT_EQ(target.GetParticles(0).at(2).GetX(), 20.0f);
    EXPECT_EQ(target.GetParticleScalar(target.GetTrack(0), 2, 0), 200.0f);

    // The next step: a record whose predecessor is linked is appended to its track.
    window.pop_front();
    // Dropping the oldest entry shifts the window by one: record 30 now names record 20 in the
    // middle entry, which was linked by the previous call.
    window.push_back({record(30, {0, 0, 0}), record(31, {2, 0, 1})});
    // Appending to an existing track is not counted in the result, hence 0.0 although a particle
    // was written.
    EXPECT_EQ(fillParticleFieldWithTimeResolvedSTB({0}, target, window, 3), 0.0);
    // Still one track, starting at snapshot 0 with particle 0, now 4 particles long.
    EXPECT_EQ(target.GetTrackInfo(), (std::vector<ParticleTrackInfo>{{0, 0, 4}}));
    EXPECT_EQ(window[2][0].targetIndex, 0u);
    EXPECT_EQ(
        thrownMessage<RTE::OutOfRangeError>([&] { fillParticleFieldWithTimeResolvedSTB({7}, target, window, 3); }),
        QStringLiteral("Particle index 7 out of range."));
    // A window of one entry offers no previous entry to find a predecessor in, so the call is
    // refused.
    ParticleWindow single{{record(0, {0})}};
    EXPECT_THROW(fillParticleFieldWithTimeResolvedSTB({0}, target, single, 0), RTE::OutOfRangeError);
}

TEST(ParticleFieldUtilities, ChainRecordCountsEvenWhenAllMembersAreStored)
{
    ParticleField target(3, 1, 1);
    ParticleWindow window;
    window.push_back({record(0)});
    window.push_back({record(10, {0, 0}), record(11, {0, 0})});
    // The second record's chain (the oldest record and the first record) is stored
    // completely: nothing is written again, and it still counts.
    EXPECT_EQ(fillParticleFieldWithTimeResolvedSTB({0, 1}, target, window, 1), 2.0);
    // One particle per snapshot shows that the shared members were not written twice.
    EXPECT_EQ(target.ParticleCountPerSnapshot(), (std::vector<unsigned int>{1, 1, 0}));
    // Its chain ends at index 0 rather than at its own index 1, so record 1 itself is not written.
    EXPECT_FALSE(window[1][1].isStored);
}
} // namespace
