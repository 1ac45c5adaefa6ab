// The units of a set's index axis (identity by identifier, clones) and the lookup of the
// buffer nearest to a value on the axis.

#include "Core/Sets/RangeUnits.h"
#include "SetTestSupport.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/Common/Units.h"
#include "Core/DataObjects/AcquisitionTimes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
using SetApi::RangeUnits;
using SetTests::AttributeSet;

// Copies the units by index, so entry i of two results can be compared field by field. The copies
// also stay as they were when the source object changes later.
std::vector<RTE::Unit> unitsOf(const RTE::Units& units)
{
    std::vector<RTE::Unit> result;
    for (unsigned int i = 0; i < units.GetUnitCount(); ++i)
        result.push_back(units[i]);
    return result;
}

// Builds the attributes of a buffer with exactly one frame. With std::nullopt the frame is still
// there but carries no time, which is a different case from a buffer that has no frames at all;
// RefusesSetsWithoutTheValue uses both.
DataObjects::GlobalAndFrameAttributes timed(std::optional<double> time)
{
    DataObjects::GlobalAndFrameAttributes attributes;
    attributes.frameAttributes.resize(1);
    if (time)
        DataObjects::SetAcqTimeSeries(attributes.frameAttributes[0], *time);
    return attributes;
}

// Stores the phase as text, unlike the time, which goes in as a double. The phase lookup therefore
// has to turn "20" into a number before it can compare it with the axis value.
DataObjects::GlobalAndFrameAttributes phased(const QString& phase)
{
    DataObjects::GlobalAndFrameAttributes attributes;
    attributes.frameAttributes.resize(1);
    attributes.frameAttributes[0].setValue("AcqPhase", phase);
    return attributes;
}
} // namespace

TEST(RangeUnits, AreEqualExactlyWhenTheIdentifiersAre)
{
    const RangeUnits time(QStringLiteral("RangeUnitsTime"), QStringLiteral("Time"), QStringLiteral("s"),
                          QStringLiteral("s"));
    struct Case
    {
        RangeUnits other;
        bool equal;
    };
    // The first entry differs from `time` in everything but the identifier and is still equal. The
    // third differs only in letter case and the fourth only in the identifier, and neither is
    // equal.
    const Case cases[] = {
        {RangeUnits(QStringLiteral("RangeUnitsTime"), QStringLiteral("Zeit"), QStringLiteral("ms"),
                    QStringLiteral("msec")),
         true},
        {RangeUnits(QStringLiteral("RangeUnitsTime"), QStringLiteral("Time"), QStringLiteral("s"), QStringLiteral("s")),
         true},
        {RangeUnits(QStringLiteral("rangeunitstime"), QStringLiteral("Time"), QStringLiteral("s"), QStringLiteral("s")),
         false},
        {RangeUnits(QStringLiteral("RangeUnitsPhase"), QStringLiteral("Time"), QStringLiteral("s"),
                    QStringLiteral("s")),
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.other.GetTypeIdentifier().toStdString() + " " + c.other.getDescription().toStdString());
        EXPECT_EQ(time == c.other, c.equal);
        // Both operators are checked on every case so that they cannot drift apart; the line after
        // swaps the operands to pin symmetry.
        EXPECT_EQ(time != c.other, !c.equal);
        EXPECT_EQ(c.other == time, c.equal);
    }
}

TEST(RangeUnits, ANewObjectHoldsItsBaseUnitOnlyAndNoDefaultUnit)
{
    RangeUnits phase(SetApi::RangeUnitsIdentifiers::Phase, QStringLiteral("Phase"), QStringLiteral("\u00b0CA"),
                     QStringLiteral("\u00b0CA"));
    EXPECT_EQ(phase.GetTypeIdentifier(), QStringLiteral("RangeUnitsPhase"));
    EXPECT_EQ(phase.getDescription(), QStringLiteral("Phase"));
    ASSERT_EQ(phase.GetUnitCount(), 1u);
    EXPECT_EQ(phase[0].id, QStringLiteral("\u00b0CA"));
    // Factor 1 and offset 0 make the base unit convert to itself, so values pass through it
    // unchanged.
    EXPECT_EQ(phase[0].factorToBaseUnit, 1.0);
    EXPECT_EQ(phase[0].offsetToBaseUnit, 0.0);
    EXPECT_TRUE(phase.getDefaultUnitId().isEmpty());

    // Any id is kept, also one the family does not hold.
    phase.setDefaultUnitId(QStringLiteral("furlong"));
    EXPECT_EQ(phase.getDefaultUnitId(), QStringLiteral("furlong"));
}

// Clone() returns the base type, so the cast below proves that the dynamic type survived. Since
// operator== looks at the identifier only, the description, the default unit and each unit's
// fields have to be compared one by one.
TEST(RangeUnits, ACloneListsTheSameUnitsAndKeepsTheDefaultUnit)
{
    RangeUnits time(SetApi::RangeUnitsIdentifiers::Time, QStringLiteral("Time"), QStringLiteral("s"),
                    QStringLiteral("s"));
    time.AppendTargetUnit(RTE::Unit(QStringLiteral("ms"), QStringLiteral("ms"), 1e-3, 0.0, 1));
    time.AppendTargetUnit(RTE::Unit(QStringLiteral("\u00b5s"), QStringLiteral("\u00b5s"), 1e-6, 0.0, 2));
    // The one unit with an offset other than zero and a label that differs from its id. A clone
    // that lost the offset or mixed up the two texts would go unnoticed with the other units.
    time.AppendTargetUnit(RTE::Unit(QStringLiteral("min"), QStringLiteral("minutes"), 60.0, 0.5, 3));
    time.setDefaultUnitId(QStringLiteral("ms"));

    const std::unique_ptr<RTE::Units> clone = time.Clone();
    const auto* cloned = dynamic_cast<const RangeUnits*>(clone.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_TRUE(*cloned == time);
    EXPECT_EQ(cloned->getDescription(), QStringLiteral("Time"));
    EXPECT_EQ(cloned->getDefaultUnitId(), QStringLiteral("ms"));

    const std::vector<RTE::Unit> expected = unitsOf(time);
    const std::vector<RTE::Unit> got = unitsOf(*cloned);
    // The base unit plus the three appended ones. Asserting both sizes first keeps the indexing in
    // the loop within range.
    ASSERT_EQ(got.size(), 4u);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].id, expected[i].id);
        EXPECT_EQ(got[i].label, expected[i].label);
        EXPECT_EQ(got[i].factorToBaseUnit, expected[i].factorToBaseUnit);
        EXPECT_EQ(got[i].offsetToBaseUnit, expected[i].offsetToBaseUnit);
        EXPECT_EQ(got[i].sortOrder, expected[i].sortOrder);
    }
    // The clone is a copy of its own.
    time.setDefaultUnitId(QStringLiteral("s"));
    EXPECT_EQ(cloned->getDefaultUnitId(), QStringLiteral("ms"));
}

// Runs the same table against times and phases, so both lookups must follow one rule: the smaller
// distance wins, a tie goes to the higher index, and values outside the axis give the first or
// last buffer.
TEST(IndexForAxisValue, FindsTheNearestBufferWithTiesToTheLaterOne)
{
    const AttributeSet times({timed(10), timed(20), timed(30)});
    const AttributeSet phases(
        {phased(QStringLiteral("10")), phased(QStringLiteral("20")), phased(QStringLiteral("30"))});
    struct Case
    {
        double x;
        unsigned int index;
    };
    // 15 is 5 away from both 10 and 20 and gives the later index 1, while 14 gives 0. In the same
    // way 25 gives 2 but 24.9 still gives 1. 5 and 99 lie outside the axis and end at indices 0
    // and 2.
    const Case cases[] = {{20, 1}, {14, 0}, {15, 1}, {5, 0}, {99, 2}, {25, 2}, {24.9, 1}, {10, 0}, {30, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(SetApi::getIndexForAcqTimeSeriesValue(times, c.x), c.index);
        EXPECT_EQ(SetApi::getIndexForAcqPhaseValue(phases, c.x), c.index);
    }
}

TEST(IndexForAxisValue, ReadsAboutLogNBuffers)
{
    std::vector<DataObjects::GlobalAndFrameAttributes> buffers;
    for (int i = 0; i < 1000; ++i)
        buffers.push_back(timed(10.0 * i));
    const AttributeSet set(std::move(buffers));
    // Values 0, 10, ..., 9990 at indices 0 to 999.
    struct Case
    {
        double x;
        unsigned int index;
    };
    // 4321 lies between 4320 (index 432) and 4330 (index 433) and is nearer to the first; 4325 is
    // a tie and gives 433. 1e9 and -3 check that the ends are also reached within the read limit.
    const Case cases[] = {{0, 0}, {5, 1}, {4321, 432}, {4325, 433}, {4330, 433}, {9990, 999}, {1e9, 999}, {-3, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        // The counter adds up over calls, so it is reset to measure each lookup alone.
        set.attributeReads = 0;
        EXPECT_EQ(SetApi::getIndexForAcqTimeSeriesValue(set, c.x), c.index);
        // Halving 1000 buffers takes about 10 steps, as 2^10 is 1024; the limit leaves three more
        // reads for the ends and the final comparison of neighbours. A linear scan would break it.
        EXPECT_LE(set.attributeReads, 13);
    }
}

// Each way of lacking the value ends in the same exception and message, be it an empty set, a
// frame without the attribute or a buffer without frames. In the last case the first buffer is
// good, so the check must also cover buffers met during the search.
TEST(IndexForAxisValue, RefusesSetsWithoutTheValue)
{
    DataObjects::GlobalAndFrameAttributes noFrames;
    struct Case
    {
        const char* what;
        std::vector<DataObjects::GlobalAndFrameAttributes> buffers;
    };
    const Case cases[] = {
        {"empty set", {}},
        {"first buffer without the value", {timed(std::nullopt), timed(20)}},
        {"first buffer without frames", {noFrames, timed(20)}},
        {"a probed buffer without frames", {timed(10), noFrames, timed(30)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const AttributeSet set(c.buffers);
        EXPECT_EQ(TestSupport::thrownMessage<RTE::VerificationFailed>(
                      [&] { SetApi::getIndexForAcqTimeSeriesValue(set, 20.0); }),
                  QStringLiteral("Set does not have AcqTimeSeries attribute"));
    }
    // Times alone do not serve the phase lookup, and the message names the attribute that was
    // asked for.
    const AttributeSet phaseless({timed(10)});
    EXPECT_EQ(
        TestSupport::thrownMessage<RTE::VerificationFailed>([&] { SetApi::getIndexForAcqPhaseValue(phaseless, 20.0); }),
        QStringLiteral("Set does not have AcqPhase attribute"));
}
