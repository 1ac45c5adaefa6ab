/*
 * Pins down how ParticleField derives times, bounds, scalar information and attributes, and how it
 * adds and removes blocks. The time rules sit in a table of named callables that a single
 * parameterised test runs, so a new rule means a new row. Rows mostly take a field from
 * stampedField, change a stamp or a reference attribute, and compare the derived times exactly.
 * The plain tests after the table construct their own fields and cover construction, index checks
 * and changes to the stored particles.
 */
#include "Core/DataObjects/AcquisitionTimes.h"
#include "Core/DataObjects/ParticleField.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
// Multiplied by 400.0 or 401.0 this gives whole seconds that a double holds exactly, so the exact
// comparisons stay valid.
constexpr long long Day = 86400;

//! A field whose raw snapshot i is stamped stamps[i] seconds.
std::unique_ptr<ParticleField> stampedField(unsigned int blocks, unsigned int perBlock, std::vector<double> stamps)
{
    // The constructor refuses perBlock == 0, so the division and modulo below are not reached with
    // a zero divisor.
    auto field = std::make_unique<ParticleField>(blocks, perBlock, 0);
    // Raw snapshots run through one block before the next: with perBlock 2, raw 3 becomes block 1,
    // index 1. Pass at most blocks * perBlock stamps, or the block index runs past the last block.
    for (unsigned int raw = 0; raw < stamps.size(); ++raw)
        field->SetSnapshotTime(raw / perBlock, raw % perBlock, stamps[raw]);
    return field;
}

// One row of the time table.
struct TimeCase
{
    // Becomes the last part of the test name, so it must be unique within the table and use only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // Builds its own field when run, so rows share no state and their order doesn't matter.
    std::function<void()> check;
};

// GoogleTest prints the parameter through this operator when a row fails; without it the message
// would show the raw bytes of the struct. It has to stay in the namespace of TimeCase to be found.
std::ostream& operator<<(std::ostream& stream, const TimeCase& timeCase)
{
    return stream << timeCase.name;
}

const TimeCase timeCases[] = {
    {"StepConstructor",
     [] {
         // Three blocks of two snapshots, blocks 1.0 s apart, snapshots 0.25 s apart, starting at
         // 10.0 s. Block 2, index 1 is therefore at 10 + 2 * 1.0 + 0.25 = 12.25 s.
         const ParticleField field(3, 2, 1.0, 0.25, 10.0, 0);
         const RTE::TimeStamp stamp = field.GetSnapshotTimeStamp(2, 1);
         EXPECT_EQ(stamp.GetSecondsSinceEpoch(), 12);
         // The fraction is counted in picoseconds, so 0.25 s is 250000000000.
         EXPECT_EQ(stamp.GetSecondsFraction(), 250000000000ULL);
         // The relative time leaves out the 10 s start.
         EXPECT_EQ(field.GetSnapshotRelativeTime(2, 1), 2.25);
     }},
    {"ListConstructor",
     [] {
         const ParticleField field({0.0, 0.5}, {0.0, 0.25}, 0);
         EXPECT_EQ(field.GetSnapshotTimeStamp(1, 1), RTE::TimeStamp(0, 750000000000ULL));
         EXPECT_EQ(field.GetSnapshotRelativeTime(1, 1), 0.75);
         // Relative and reference-based time agree here because the first snapshot lies at zero.
         EXPECT_EQ(field.GetSnapshotTime(1, 1), 0.75);
     }},
    {"ListConstructorWithoutBlockStartsStartsAtZero",
     [] {
         // An empty list of block starts still gives one block, beginning at 0, so index 1 lands
         // on 1.5 s.
         const ParticleField field(std::vector<double>{}, {0.5, 1.5}, 0);
         EXPECT_EQ(field.BlockCount(), 1u);
         EXPECT_EQ(field.GetSnapshotTimeStamp(0, 1), RTE::TimeStamp(1, 500000000000ULL));
     }},
    {"TimeSeriesCountsFromTheFirstSnapshot",
     [] {
         auto field = stampedField(3, 1, {100.0, 100.5, 101.0});
         // With one snapshot per block and no timestamp attribute, the first snapshot is the
         // reference: 101.0 - 100.0 = 1.0.
         EXPECT_EQ(field->GetSnapshotTime(2, 0), 1.0);
         EXPECT_EQ(field->GetBlockStartTimes(), (std::vector<double>{0.0, 0.5, 1.0}));
         // The differential time is the step to the following snapshot, 100.5 - 100.0; the last
         // snapshot has no follower and gets 0.0.
         EXPECT_EQ(field->GetDifferentialTime(0, 0), 0.5);
         EXPECT_EQ(field->GetDifferentialTime(2, 0), 0.0);
     }},
    {"DoublePulseCountsFromTheEpoch",
     [] {
         auto field = stampedField(2, 2, {100.0, 100.25, 101.0, 101.25});
         // Same lack of attributes as in the row above, but two snapshots per block: nothing is
         // subtracted.
         EXPECT_EQ(field->GetSnapshotTime(1, 1), 101.25);
         EXPECT_EQ(field->GetBlockStartTimes(), (std::vector<double>{100.0, 101.0}));
         // Times within a block count from that block's own first snapshot: 101.25 - 101.0 = 0.25.
         EXPECT_EQ(field->GetIntraBlockTimesForBlockIndex(1), (std::vector<double>{0.0, 0.25}));
     }},
    {"GlobalTimestampIsTheReference",
     [] {
         auto field = stampedField(2, 2, {100.0, 100.25, 101.0, 101.25});
         // Both references are set so that the result tells which one wins: the global one gives
         // 101.25 - 100 = 1.25, block 0 would give 51.25.
         setTimeStamp(field->m_blockAttributes[0], RTE::TimeStamp(50, 0));
         setTimeStamp(field->m_attributes, RTE::TimeStamp(100, 0));
         EXPECT_EQ(field->GetSnapshotTime(1, 1), 1.25);
     }},
    {"BlockZeroTimestampIsTheReferenceWithoutAGlobalOne",
     [] {
         auto field = stampedField(3, 1, {100.0, 100.5, 101.0});
         setTimeStamp(field->m_blockAttributes[0], RTE::TimeStamp(99, 0));
         // 101.0 - 99 = 2.0; the attribute replaces the first snapshot as reference, so even block
         // 0 starts at 1.0 below.
         EXPECT_EQ(field->GetSnapshotTime(2, 0), 2.0);
         EXPECT_EQ(field->GetBlockStartTimes(), (std::vector<double>{1.0, 1.5, 2.0}));
     }},
    {"SnapshotBeforeTheReferenceCountsFromTheEpoch",
     [] {
         auto field = stampedField(3, 1, {100.0, 100.5, 101.0});
         // The reference is 100.6 s, between snapshots 0 and 2. Snapshot 1 at 100.5 precedes it
         // and keeps its full time instead of becoming -0.1.
         setTimeStamp(field->m_attributes, RTE::TimeStamp(100, 600000000000ULL));
         EXPECT_EQ(field->GetSnapshotTime(1, 0), 100.5);
         // Subtracting the doubles 101.0 and 100.6 gives about 0.4000000000000057, which would
         // fail this exact comparison. The difference has to keep the precision of the timestamps.
         EXPECT_EQ(field->GetSnapshotTime(2, 0), 0.4);
     }},
    {"RealDatesDoNotOverflow",
     [] {
         // 2021-03-04: seconds since the epoch are far beyond a picosecond span.
         auto field = stampedField(2, 2, {1614834367.0, 1614834367.5, 1614834368.0, 1614834368.5});
         // A signed 64-bit picosecond count ends after roughly 9.2 million seconds, while this
         // stamp is about 1.6 billion. The halves are exact in a double, so no tolerance is
         // needed.
         EXPECT_EQ(field->GetSnapshotTime(1, 1), 1614834368.5);
         EXPECT_EQ(field->GetBlockStartTimes(), (std::vector<double>{1614834367.0, 1614834368.0}));
     }},
    {"BlockMoreThan400DaysAwayStartsAtZero",
     [] {
         // The limit itself still counts: a block 400 days after the reference keeps its start,
         // one at 401 days falls back to 0.0.
         auto field = stampedField(3, 1, {0.0, 400.0 * Day, 401.0 * Day});
         EXPECT_EQ(field->GetBlockStartTimes(), (std::vector<double>{0.0, 400.0 * Day, 0.0}));
     }},
    {"NewBlockTakesItsOffsetFromBlockZero",
     [] {
         auto field = stampedField(2, 2, {10.0, 10.5, 50.0, 50.75});
         // The new block starts at 10.0 + 2.0 = 12.0, not at 50.0 + 2.0, and repeats block 0's
         // inner step of 0.5 rather than block 1's 0.75.
         field->CreateNewBlock(2.0);
         EXPECT_EQ(field->BlockCount(), 3u);
         // The block attributes must grow along with the blocks, as both are addressed by the same
         // index.
         EXPECT_EQ(field->m_blockAttributes.size(), 3u);
         EXPECT_EQ(field->GetSnapshotTimeStamp(2, 0), RTE::TimeStamp(12, 0));
         EXPECT_EQ(field->GetSnapshotTimeStamp(2, 1), RTE::TimeStamp(12, 500000000000ULL));
         EXPECT_TRUE(field->GetSnapshot(2, 1).empty());
     }},
    {"IntraBlockTimesEqual",
     [] {
         EXPECT_TRUE(ParticleField(1, 1, 0).AreAllIntraBlockTimesEqual());
         // Several blocks of a single snapshot are a time series and answer false, while the lone
         // snapshot above answers true.
         EXPECT_FALSE(ParticleField(3, 1, 0).AreAllIntraBlockTimesEqual());
         EXPECT_TRUE(stampedField(2, 2, {0.0, 0.25, 5.0, 5.25})->AreAllIntraBlockTimesEqual());
         EXPECT_FALSE(stampedField(2, 2, {0.0, 0.25, 5.0, 5.5})->AreAllIntraBlockTimesEqual());
         ParticleField removed(3, 2, 0);
         // Asking for more blocks than exist removes what is there. The field is then empty, and
         // the query must answer false without looking at a block 0.
         removed.RemoveFirstBlocks(10);
         EXPECT_EQ(removed.BlockCount(), 0u);
         EXPECT_FALSE(removed.AreAllIntraBlockTimesEqual());
     }},
    {"SetSnapshotTimeRenewsTheCaches",
     [] {
         auto field = stampedField(2, 2, {0.0, 0.25, 5.0, 5.25});
         // These two reads come first so that any cached result exists before the stamps change;
         // otherwise a stale cache would go unnoticed.
         EXPECT_TRUE(field->AreAllIntraBlockTimesEqual());
         EXPECT_EQ(field->GetBlockStartTimes()[1], 5.0);
         field->SetSnapshotTime(1, 1, 5.5);
         EXPECT_FALSE(field->AreAllIntraBlockTimesEqual());
         field->SetSnapshotTimeStamp(1, 0, RTE::TimeStamp(6, 0));
         EXPECT_EQ(field->GetBlockStartTimes()[1], 6.0);
         // Moving only the block's first snapshot to 6.0 leaves the second at 5.5, so an offset
         // within a block can be negative.
         EXPECT_EQ(field->GetIntraBlockTimes()[1], (std::vector<double>{0.0, -0.5}));
     }},
};

class ParticleFieldTimes : public testing::TestWithParam<TimeCase>
{
};

TEST_P(ParticleFieldTimes, Hold)
{
    GetParam().check();
}

// The rows become separate tests, such as Table/ParticleFieldTimes.Hold/StepConstructor, and can
// be filtered by name.
INSTANTIATE_TEST_SUITE_P(Table, ParticleFieldTimes, testing::ValuesIn(timeCases),
                         [](const testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

TEST(ParticleField, ConstructionGivesEmptyBlocksScalarsAndPresetScales)
{
    // Zero blocks are raised to one, whereas zero snapshots per block are refused further down.
    const ParticleField field(0, 2, 3);
    EXPECT_EQ(field.BlockCount(), 1u);
    EXPECT_EQ(field.SnapshotsPerBlockCount(), 2u);
    EXPECT_EQ(field.ScalarsCount(), 3u);
    EXPECT_EQ(field.GetParticleFieldMemory().RawSnapshotCount(), 2u);
    EXPECT_EQ(field.GetSnapshot(0, 1).GetTimeStamp(), RTE::TimeStamp());
    EXPECT_EQ(field.GetSnapshot(0, 1).GetParticleScalarCount(), 3u);
    EXPECT_EQ(field.m_blockAttributes.size(), 1u);
    EXPECT_EQ(field.m_scalarNames, std::vector<QString>(3));
    EXPECT_EQ(field.m_scalarScales, std::vector<Hn::LinearScale>(3));
    EXPECT_EQ(field.m_scaleX, Hn::LinearScale(Hn::ScalePreset::X));
    EXPECT_EQ(field.m_scaleI, Hn::LinearScale(Hn::ScalePreset::I));
    EXPECT_EQ(field.getTypeIdentifier(), QStringLiteral("ParticleField"));
    EXPECT_TRUE(field.isIPR());
    // Two snapshots per block are not enough to be a double pulse field; a track is needed too.
    EXPECT_FALSE(field.is2Pulse());
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { ParticleField(4, 0, 1); }),
              QStringLiteral("snapshotsPerBlock must not be 0"));
    EXPECT_EQ(thrownMessage<RTE::InvalidRequest>([&] { field.createCopy(); }),
              QStringLiteral("ParticleField does not support creating copies."));
}

TEST(ParticleField, IndicesAreCheckedInBlockFirst)
{
    ParticleField field(2, 2, 0);
    // The texts quote the asserted expressions, so renaming those variables in ParticleField
    // changes the expected messages.
    const QString inBlock = QStringLiteral("Assertion failed: 'indexInBlock < m_snapshotsPerBlockCount'!");
    const QString block = QStringLiteral("Assertion failed: 'blockIndex < m_blockCount'!");
    // The first case has both indices out of range, which shows that the index in the block is
    // tested before the block index. Direct access checks the combined raw index instead: block 2,
    // index 0 is raw 4, and the field has 4 snapshots.
    const std::vector<std::pair<std::function<void()>, QString>> cases{
        {[&] { field.GetSnapshot(5, 2); }, inBlock},
        {[&] { field.GetSnapshot(2, 1); }, block},
        {[&] { field.GetSnapshotTime(9, 9); }, inBlock},
        {[&] { field.GetDifferentialTime(2, 0); }, block},
        {[&] { field.SetSnapshotTime(0, 2, 1.0); }, inBlock},
        {[&] { field.SetSnapshotTimeStamp(2, 0, RTE::TimeStamp()); }, block},
        {[&] { field.GetIntraBlockTimesForBlockIndex(2); }, block},
        {[&] { field.GetDirectSnapshotAccess(2, 0); },
         QStringLiteral("Assertion failed: 'rawSnapshotIndex < m_memory.RawSnapshotCount()'!")},
    };
    for (const auto& [call, message] : cases)
        EXPECT_EQ(thrownMessage<RTE::AssertionFailed>(call), message);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { field.getAllAttributes(2); }),
              QStringLiteral("Block index out of range."));
}

TEST(ParticleField, BoundsFollowAddedParticlesAndDirectChanges)
{
    ParticleField field(2, 1, 0);
    EXPECT_TRUE(field.GetParticleBounds().IsEmpty());
    // Without particles the range is inverted, lowest value at the maximum, so whatever intensity
    // comes first replaces both ends.
    EXPECT_EQ(field.GetIntensityBounds(),
              std::make_pair(std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()));
    field.AppendParticleToSnapshot(1, 0, Particle(1, -2, 0, 3));
    field.AppendParticleToSnapshot(1, 0, Particle(4, 5, 0, 7));
    EXPECT_EQ(field.GetParticleBounds().GetMin(), Math::Point3T<double>(1, -2, 0));
    EXPECT_EQ(field.GetParticleBounds().GetMax(), Math::Point3T<double>(4, 5, 0));
    EXPECT_EQ(field.GetIntensityBounds(), std::make_pair(3.0, 7.0));
    EXPECT_FALSE(field.is3D());
    // The bounds have already been read, so this change through the direct reference shows that
    // they are not left at the old result.
    field.GetDirectSnapshotAccess(0, 0).AddParticle(Particle(0, 0, 9, 1));
    EXPECT_EQ(field.GetParticleBounds().GetMax(), Math::Point3T<double>(4, 5, 9));
    EXPECT_TRUE(field.is3D());
    // This volume has no depth, z running from 2 to 2, and outweighs the particles' z range of 0
    // to 9.
    field.SetMeasurementVolumeBounds(Math::BoundingBoxT<double>(0, 1, 0, 1, 2, 2));
    EXPECT_FALSE(field.is3D()) << "the measurement volume comes first";
}

TEST(ParticleField, ScalarInformationSkipsEmptyAndRepeatedNames)
{
    ParticleField field(1, 1, 4);
    field.m_scalarNames = {QStringLiteral("Diameter"), QString(), QStringLiteral("Diameter"), QStringLiteral("Angle")};
    // Factors 1 to 4 mark the slots. Diameter comes back with 1.0, so the first of two equal names
    // wins over slot 2 with 3.0.
    for (unsigned int s = 0; s < 4; ++s)
        field.m_scalarScales[s].setFactor(s + 1.0);
    const auto information = field.GetScalarInformation();
    ASSERT_EQ(information.size(), 2u);
    EXPECT_EQ(information[0].name, QStringLiteral("Diameter"));
    EXPECT_EQ(information[0].scale.getFactor(), 1.0);
    EXPECT_EQ(information[1].name, QStringLiteral("Angle"));
    EXPECT_EQ(information[1].scale.getFactor(), 4.0);
    // The index is the scalar's slot in the field, not its place in the shortened list, where
    // Angle is entry 1.
    EXPECT_EQ(field.getScalarIndex(QStringLiteral("Angle")), 3u);
    EXPECT_FALSE(field.getScalarIndex(QStringLiteral("diameter")).has_value());
    EXPECT_TRUE(field.hasDiameterInformation());
}

TEST(ParticleField, AttributesOfAllBlocksAndOfOne)
{
    ParticleField field(2, 1, 0);
    field.m_attributes.setValue("Global", QStringLiteral("g"));
    field.m_blockAttributes[1].setValue("Block", QStringLiteral("b"));
    const GlobalAndFrameAttributes all = field.getAllAttributes();
    EXPECT_EQ(all.globalAttributes.attributeValue("Global").toString(), QStringLiteral("g"));
    ASSERT_EQ(all.frameAttributes.size(), 2u);
    EXPECT_TRUE(all.frameScalesX.empty());
    const GlobalAndFrameAttributes one = field.getAllAttributes(1);
    // With a block index the result holds a single entry, so block 1 is found at position 0.
    ASSERT_EQ(one.frameAttributes.size(), 1u);
    EXPECT_EQ(one.frameAttributes[0].attributeValue("Block").toString(), QStringLiteral("b"));
}

TEST(ParticleField, BlocksAreRemovedOnlyWhenTheyHoldNoParticles)
{
    ParticleField field(3, 1, 0);
    field.m_blockAttributes[2].setValue("Last", QStringLiteral("x"));
    // The particle lies in the last block, so removal from the end is refused while removal from
    // the front remains possible.
    field.AppendParticleToSnapshot(2, 0, Particle());
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { field.RemoveBlocks(1); }),
              QStringLiteral("Can't remove snapshot #2"));
    // The refused call must leave the block count untouched.
    EXPECT_EQ(field.BlockCount(), 3u);
    field.RemoveFirstBlocks(2);
    EXPECT_EQ(field.BlockCount(), 1u);
    EXPECT_EQ(field.m_blockAttributes.size(), 1u);
    // The former block 2 is now block 0 and has kept its attributes and its particle.
    EXPECT_TRUE(field.m_blockAttributes[0].contains("Last"));
    EXPECT_EQ(field.GetSnapshot(0, 0).size(), 1u);
}

TEST(ParticleField, KindsFollowTracksAndSnapshotsPerBlock)
{
    // Three snapshots per block are included because they match none of the kinds: not time
    // resolved, not double, four or multi pulse.
    for (const unsigned int perBlock : {1u, 2u, 3u, 4u})
    {
        ParticleField field(2, perBlock, 0);
        EXPECT_TRUE(field.isIPR());
        // A single track, even without particles, ends the IPR state.
        field.CreateTrack(0, 0);
        EXPECT_FALSE(field.isIPR());
        EXPECT_EQ(field.isTimeResolved(), perBlock == 1);
        EXPECT_EQ(field.is2Pulse(), perBlock == 2);
        EXPECT_EQ(field.is4Pulse(), perBlock == 4);
        EXPECT_EQ(field.isMultiPulse(), perBlock == 2 || perBlock == 4);
    }
}
} // namespace
