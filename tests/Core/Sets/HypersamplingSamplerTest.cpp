// The samplers of the hypersampling set: the crank-angle grid, the choice of the nearest
// raw image, the skip of the pass-through view, index mappings, and the attributes every
// buffer gets.

#include "Core/Sets/HypersamplingSampler.h"

#include "Core/Sets/RangeUnits.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/BufferAttributes.h"

#include "HypersamplingFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace HypersamplingFixtures;
using SetApi::Private::Nearest;
using SetApi::Private::PassThrough;

namespace
{
// The mappings take three paths, told apart by these units. Time and phase are answered from the
// exposures or the grid. Any other unit is passed to the raw set when an index is mapped to a
// value, and gives index 0 the other way round.
const SetApi::RangeUnits timeUnits(SetApi::RangeUnitsIdentifiers::Time, QString(), QStringLiteral("us"), QString());
const SetApi::RangeUnits phaseUnits(SetApi::RangeUnitsIdentifiers::Phase, QString(), QStringLiteral("CA"), QString());
const SetApi::RangeUnits otherUnits(QStringLiteral("RangeUnitsOther"), QString(), QStringLiteral("x"), QString());

// Takes the image count first, then the frames per image. The result is shared, so a test can keep
// the raw set while several samplers use it.
std::shared_ptr<FakeRawSet> rawSet(unsigned int size, unsigned int frames = 1)
{
    return std::make_shared<FakeRawSet>(size, frames);
}

// Per step the expected values are the angles start, start + resolution and so on up to the end,
// each truncated to a multiple of the resolution, with repeats inside one step dropped. For
// {-10.5, -7.2} at 1.0 the angles -10.5, -9.5, -8.5 and -7.5 give -10, -9, -8 and -7.
TEST(HypersamplingSampler, GridOverThePprSteps)
{
    struct GridCase
    {
        std::vector<std::pair<double, double>> steps;
        double resolution;
        std::vector<double> grid;
    };
    // clang-format off
    const std::vector<GridCase> cases = {
        {{{-0.5, 1.5}}, 1.0, {0, 1}},                  // -0.5 and 0.5 both give 0
        {{{0, 2}, {2, 4}}, 1.0, {0, 1, 2, 2, 3, 4}},   // steps meeting at 2 give it twice
        {{{10.5, 12.4}}, 1.0, {10, 11}},               // toward zero: 10 lies outside the step
        {{{-10.5, -7.2}}, 1.0, {-10, -9, -8, -7}},
        {{{0, 1}}, 0.25, {0, 0.25, 0.5, 0.75, 1}},
        {{{-300, -299}}, 2.5, {-300}},
    };
    // clang-format on
    for (const GridCase& c : cases)
    {
        Cycle cycle;
        // The exposures reach far beyond the steps: spanning them at 1.0 would give 701 values, so
        // the short grids expected here show that PPR steps take precedence over exposures.
        cycle.exposures = {-350.0, 0.0, 350.0};
        cycle.pprSteps = c.steps;
        const Nearest sampler(rawSet(3), cycle.build(), c.resolution, nullptr);
        // The exact comparison works because 1, 0.25 and 2.5 and their multiples used here are
        // exact in binary; a resolution such as 0.1 would need a tolerance.
        EXPECT_EQ(sampler.grid(), c.grid) << c.steps.front().first << " at " << c.resolution;
        // A repeated grid value is a buffer of its own: the steps {0, 2} and {2, 4} give six
        // buffers.
        EXPECT_EQ(sampler.bufferCount(), c.grid.size());
    }

    // Without PPR steps the grid spans the exposures' crank angles.
    Cycle plain;
    // The exposure without an angle is left out, so the span is 2.0 to 4.5; the value after 4
    // would be 5, past the end.
    plain.exposures = {std::nullopt, 2.0, 4.5};
    const Nearest sampler(rawSet(3), plain.build(), 1.0, nullptr);
    EXPECT_EQ(sampler.grid(), (std::vector<double>{2, 3, 4}));
}

TEST(HypersamplingSampler, ResolutionsThatCannotMakeAGridAreRefused)
{
    Cycle cycle;
    cycle.exposures = {-350.0, 350.0};
    const RTE::CycleTimestamps timestamps = cycle.build();
    // Zero, negative, NaN and infinite values are no step width at all. 1e-300 and 1e-7 are
    // positive and finite, but over this span of 700 degrees even 1e-7 would ask for 7,000,000,000
    // values, more than a 32-bit index can count.
    for (const double r :
         {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e-300, 1e-7})
        EXPECT_EQ(
            TestSupport::thrownMessage<RTE::InvalidArgumentError>([&] { Nearest(rawSet(2), timestamps, r, nullptr); }),
            QStringLiteral("Invalid resolution"))
            << r;
    // At 0.01, the smallest resolution the set's parameter admits, the same span needs about
    // 70,000 values and must pass.
    EXPECT_NO_THROW(Nearest(rawSet(2), timestamps, 0.01, nullptr));

    // A cycle whose end is missing keeps its PPR steps unchecked: a step without ends is
    // refused by name.
    const RTE::DegreesPerCycle d(720);
    RTE::CycleTimestamps::Settings settings;
    settings.degreesPerCycle = d;
    settings.cdmsPerCycle = 72u;
    // Only the start is given; nextStartTime stays unset, which is what leaves this cycle without
    // an end.
    settings.startTime = RTE::TimeSpan(0);
    settings.pprSteps = {Hn::Interval<RTE::CrankAngle>(RTE::CrankAngle(0, d), RTE::CrankAngle(5, d)),
                         Hn::Interval<RTE::CrankAngle>()};
    const RTE::CycleTimestamps open(settings, {RTE::TimeSpan(t0), RTE::TimeSpan(t0 + cdmPeriod)},
                                    {timeOfAngle(-355.0)});
    // The message counts the steps from zero, so 1 names the second one, the default-made
    // interval.
    EXPECT_EQ(TestSupport::thrownMessage<RTE::InvalidArgumentError>([&] { Nearest(rawSet(1), open, 1.0, nullptr); }),
              QStringLiteral("PPR step 1 has no start or end angle"));
}

TEST(HypersamplingSampler, NearestRawImage)
{
    Cycle cycle;
    cycle.exposures = {10.0, 12.0};
    const Nearest sampler(rawSet(2), cycle.build(), 1.0, nullptr);
    struct Choice
    {
        double angle;
        unsigned int exposure;
    };
    // The smaller distance wins and a tie goes to the earlier exposure: 11.0 is 1 degree from both
    // and gives 0, while 11.1 is 0.9 from the second and gives 1. Angles outside the exposures
    // give the first or the last one.
    for (const Choice& c : {Choice{11.0, 0}, Choice{10.9, 0}, Choice{11.1, 1}, Choice{12.0, 1}, Choice{-100.0, 0},
                            Choice{200.0, 1}, Choice{10.0, 0}})
        EXPECT_EQ(sampler.nearestRawIndex(c.angle), c.exposure) << c.angle;

    // An exposure without crank angle ahead of the rest stops the scan at once.
    Cycle leading;
    leading.exposures = {std::nullopt, 10.0, 12.0};
    // Exposure 2 at 12.0 would be the nearest to 11.5, but the result stays at index 0 because the
    // scan ends before it gets there.
    EXPECT_EQ(Nearest(rawSet(3), leading.build(), 1.0, nullptr).nearestRawIndex(11.5), 0u);

    Cycle none;
    // The PPR step gives this sampler a grid although there are no exposures, so construction
    // succeeds and the lack shows only when an image or a time is asked for.
    none.pprSteps = {{0, 1}};
    const Nearest empty(rawSet(0), none.build(), 1.0, nullptr);
    // The message holds the text of the checked expression, so renaming that member or rewording
    // the condition changes it.
    EXPECT_EQ(TestSupport::thrownMessage<RTE::PreconditionFailed>([&] { empty.buffer(0); }),
              QStringLiteral("Precondition failed: m_cycleTimestamps.containsExposures()"));
    EXPECT_EQ(TestSupport::thrownMessage<RTE::PreconditionFailed>([&] { empty.mapToValue(0, timeUnits); }),
              QStringLiteral("Precondition failed: m_cycleTimestamps.containsExposures()"));
    // No defined time mapping without exposures: 0.
    EXPECT_EQ(empty.mapToIndex(5.0, timeUnits), 0u);
}

TEST(HypersamplingSampler, PassThroughSkipsTheLeadingExposures)
{
    Cycle cycle;
    cycle.exposures = {std::nullopt, std::nullopt, std::nullopt, 10.0, 20.0};
    cycle.pprSteps = {{0, 30}};
    const RTE::CycleTimestamps timestamps = cycle.build();
    // The numbers that follow rest on this: raw index = view index + 3. Five images leave two
    // buffers, raw images 3 and 4.
    ASSERT_EQ(timestamps.skipCount(), 3u);

    // Two images are fewer than the three to skip. An unsigned 2 - 3 would wrap to a huge count,
    // so the count has to stop at 0, and the mappings need an answer for a view without buffers:
    // NaN, 0 and no angle.
    const PassThrough tooFew(rawSet(2), timestamps, nullptr);
    EXPECT_EQ(tooFew.bufferCount(), 0u);
    EXPECT_TRUE(std::isnan(tooFew.mapToValue(0, phaseUnits)));
    EXPECT_EQ(tooFew.mapToIndex(10.0, phaseUnits), 0u);
    EXPECT_FALSE(tooFew.crankAngleFor(0));

    const auto raw = rawSet(5);
    const PassThrough sampler(raw, timestamps, nullptr);
    ASSERT_EQ(sampler.bufferCount(), 2u);
    EXPECT_EQ(RecordingProvider::idOf(*sampler.buffer(1)), QStringLiteral("4"));
    EXPECT_EQ(sampler.rawIndexFor(1), 4u);
    // The timestamps are built from times, so the angle comes back from a conversion and is
    // compared with a tolerance.
    EXPECT_NEAR(static_cast<double>(*sampler.crankAngleFor(0)), 10.0, 1e-9);
    // View index 2 would be raw index 5, one past the last image.
    EXPECT_EQ(TestSupport::thrownMessage<RTE::OutOfRangeError>([&] { sampler.buffer(2); }),
              QStringLiteral("Invalid buffer index"));

    // Mappings: the view index of the nearest exposure, 0 at or before the skip count.
    EXPECT_NEAR(sampler.mapToValue(1, phaseUnits), 20.0, 1e-9);
    // Unlike buffer(), the mapping does not refuse an index past the end but holds it at the last
    // exposure, the one at 20 degrees.
    EXPECT_NEAR(sampler.mapToValue(99, timeUnits), timeOfAngle(20.0).ToMicroSecondsAsDouble(), 1e-6);
    EXPECT_EQ(sampler.mapToValue(0, otherUnits), 1003.0); // the raw set asked for raw index 3
    // 19.0 is nearest to exposure 4 at 20 degrees, and 4 - 3 gives 1.
    EXPECT_EQ(sampler.mapToIndex(19.0, phaseUnits), 1u);
    EXPECT_EQ(sampler.mapToIndex(timeOfAngle(20.0).ToMicroSecondsAsDouble(), timeUnits), 1u);
    EXPECT_EQ(sampler.mapToIndex(timeOfAngle(10.0).ToMicroSecondsAsDouble(), timeUnits), 0u); // exposure 3 = skip
    EXPECT_EQ(sampler.mapToIndex(0.001, timeUnits), 0u);
    // NaN compares false with every number and has no integer value, so neither a search nor a
    // conversion could place it; both units answer 0.
    EXPECT_EQ(sampler.mapToIndex(std::numeric_limits<double>::quiet_NaN(), timeUnits), 0u);
    EXPECT_EQ(sampler.mapToIndex(std::numeric_limits<double>::quiet_NaN(), phaseUnits), 0u);
    EXPECT_EQ(sampler.mapToIndex(1e300, timeUnits), 1u); // saturated: the last exposure
    EXPECT_EQ(sampler.mapToIndex(10.0, otherUnits), 0u);
}

TEST(HypersamplingSampler, NearestMappings)
{
    Cycle cycle;
    cycle.exposures = {0.2, 1.9, 3.1};
    cycle.pprSteps = {{0, 4}};
    const auto raw = rawSet(3);
    // The grid is 0, 1, 2, 3, 4, and the images nearest to it are exposures 0, 0, 1, 2, 2.
    const Nearest sampler(raw, cycle.build(), 1.0, nullptr);
    ASSERT_EQ(sampler.bufferCount(), 5u);
    // An index past the end is held at the last grid value.
    EXPECT_EQ(sampler.mapToValue(1000, phaseUnits), 4.0);
    EXPECT_EQ(sampler.mapToValue(2, phaseUnits), 2.0);
    // Phase answers with the grid angle, time with the exposure that is shown: index 2 is 2.0
    // degrees, yet its time is that of the exposure at 1.9.
    EXPECT_NEAR(sampler.mapToValue(2, timeUnits), timeOfAngle(1.9).ToMicroSecondsAsDouble(), 1e-6);
    // Other units go to the raw set with the raw image the index shows (grid 4 -> exposure 2).
    EXPECT_EQ(sampler.mapToValue(4, otherUnits), 1002.0);
    // 2.5 lies midway between 2 and 3 and goes to the upper index, the other way round from
    // nearestRawIndex, where a tie goes to the earlier exposure.
    EXPECT_EQ(sampler.mapToIndex(2.5, phaseUnits), 3u);
    EXPECT_EQ(sampler.mapToIndex(99.0, phaseUnits), 4u);
    // The time is that of 1.9 degrees, and the grid value nearest to it is 2, at index 2.
    EXPECT_EQ(sampler.mapToIndex(timeOfAngle(1.9).ToMicroSecondsAsDouble(), timeUnits), 2u);
    EXPECT_EQ(sampler.mapToIndex(std::numeric_limits<double>::quiet_NaN(), phaseUnits), 0u);
    EXPECT_EQ(sampler.mapToIndex(1.0, otherUnits), 0u);
    EXPECT_EQ(RecordingProvider::idOf(*sampler.buffer(4)), QStringLiteral("2"));
    EXPECT_EQ(sampler.rawIndexFor(4), 2u);
}

// Reads the attribute from one frame, not from the whole buffer, and as a number. The frame must
// exist, since its pointer is dereferenced unchecked.
unsigned long long frameNumber(BufferApi::I_Buffer& buffer, unsigned int frame, const std::string& key)
{
    return DataObjects::BufferAttributes(*buffer.GetFrame(frame)).attributeValue(key).value<unsigned long long>();
}

TEST(HypersamplingSampler, AcquisitionAttributes)
{
    Cycle cycle;
    cycle.exposures = {std::nullopt, 12.5, 30.0};
    // Cycles count from zero here and from one in the attributes: 41 is written as 42, and the
    // absolute cycle 6 as 7.
    cycle.cycle = 41;
    cycle.absoluteCycle = 6;
    const RTE::CycleTimestamps timestamps = cycle.build();
    // Two frames per image show that the attributes reach each frame, not just the first.
    const auto raw = rawSet(3, 2);

    const PassThrough passThrough(raw, timestamps, nullptr);
    std::unique_ptr<BufferApi::I_Buffer> first = passThrough.buffer(0);
    std::unique_ptr<BufferApi::I_Buffer> second = passThrough.buffer(1);
    for (unsigned int f = 0; f < 2; ++f)
    {
        // Nothing is skipped in this cycle, so view index 0 is the exposure without an angle; its
        // phase is written as a word rather than left out.
        EXPECT_EQ(frameText(*first, f, "AcqPhase"), QStringLiteral("unknown"));
        EXPECT_EQ(frameText(*second, f, "AcqPhase"), QStringLiteral("12.50 \u00B0CA"));
        // Here AcqPhase already is the image's own angle, so there is no second angle to record.
        EXPECT_FALSE(BufferApi::C_FrameAttributes(second->GetFrame(f)).Get("AcqPhase.Actual"));
        EXPECT_EQ(frameNumber(*second, f, "AcqCycle"), 42u);
        EXPECT_EQ(frameNumber(*second, f, "Acq.AbsoluteCycle"), 7u);
    }

    // The scan for the nearest exposure stops at the leading one without angle.
    const Nearest nearest(raw, timestamps, 0.5, nullptr);
    // The grid starts at the first exposure that has an angle, 12.5, which makes index 1 the angle
    // 13.0.
    ASSERT_EQ(nearest.grid().front(), 12.5);
    std::unique_ptr<BufferApi::I_Buffer> atGrid = nearest.buffer(1);
    // In the nearest view AcqPhase is the grid angle asked for, and AcqPhase.Actual is the angle
    // of the image that was taken for it.
    EXPECT_EQ(frameText(*atGrid, 1, "AcqPhase"), QStringLiteral("13.00 \u00B0CA"));
    EXPECT_EQ(frameText(*atGrid, 1, "AcqPhase.Actual"), QStringLiteral("unknown"));
    EXPECT_EQ(RecordingProvider::idOf(*atGrid), QStringLiteral("0"));
    Cycle angled;
    angled.exposures = {12.5, 30.0};
    // The sampler is a temporary and is gone when the buffer is read, so the buffer must not
    // depend on it. With no leading gap 13.0 finds the exposure at 12.5.
    std::unique_ptr<BufferApi::I_Buffer> actual = Nearest(raw, angled.build(), 0.5, nullptr).buffer(1);
    EXPECT_EQ(frameText(*actual, 0, "AcqPhase"), QStringLiteral("13.00 \u00B0CA"));
    EXPECT_EQ(frameText(*actual, 1, "AcqPhase.Actual"), QStringLiteral("12.50 \u00B0CA"));

    // Existing cycle numbers stay; the phase is always written anew.
    const auto marked = rawSet(3);
    std::unique_ptr<BufferApi::I_Buffer> buffer = marked->LoadBuffer(1);
    BufferApi::C_FrameAttributes(buffer->GetFrame(0)).SetString("AcqCycle", QStringLiteral("5"));
    BufferApi::C_FrameAttributes(buffer->GetFrame(0)).SetString("AcqPhase", QStringLiteral("old"));
    SetApi::Private::Sampler::setAcqCycle(*buffer, 41);
    SetApi::Private::Sampler::setAcqAbsoluteCycle(*buffer, 6);
    SetApi::Private::Sampler::setAcqPhase(*buffer, RTE::CrankAngle(-0.004, RTE::DegreesPerCycle(720)));
    // Without the value set above, cycle 41 would have been written as 42.
    EXPECT_EQ(frameText(*buffer, 0, "AcqCycle"), QStringLiteral("5"));
    EXPECT_EQ(frameNumber(*buffer, 0, "Acq.AbsoluteCycle"), 7u);
    // -0.004 rounds to zero at two decimals but keeps its sign.
    EXPECT_EQ(frameText(*buffer, 0, "AcqPhase"), QStringLiteral("-0.00 \u00B0CA"));
}

TEST(HypersamplingSampler, EngineSpeedsFollowTheImagesOwnDeviceData)
{
    Cycle cycle;
    cycle.exposures = {10.0, 20.0, 30.0};
    const RTE::CycleTimestamps timestamps = cycle.build();
    // Both speeds are dereferenced in the table below, so a cycle without them has to end the test
    // here.
    ASSERT_TRUE(timestamps.rpm());
    ASSERT_TRUE(timestamps.rpmAt(RTE::Exposure(1)));
    const auto raw = rawSet(3);
    // The raw image brings entries 0 and 1, so the two speeds must be appended as 2 and 3 and
    // raise the count to 4, with "B" keeping its place.
    raw->deviceDataNames = {QStringLiteral("A"), QStringLiteral("B")};
    std::unique_ptr<BufferApi::I_Buffer> buffer = PassThrough(raw, timestamps, nullptr).buffer(1);

    DataObjects::BufferAttributes attributes(*buffer);
    const auto text = [&](const std::string& key) { return attributes.attributeValue(key).toString(); };
    EXPECT_EQ(text("DevDataSources"), QStringLiteral("4"));
    EXPECT_EQ(text("DevDataName1"), QStringLiteral("B"));
    struct Entry
    {
        // Number at the end of the attribute names: 2 stands for DevDataName2, DevDataAlias2 and
        // so on.
        int index;
        const char* name;
        const char* alias;
        double speed;
    };
    for (const Entry& e : {Entry{2, "Engine.Speed.Average", "Engine Speed (Cycle average)", timestamps.rpm()->get()},
                           Entry{3, "Engine.Speed", "Engine Speed", timestamps.rpmAt(RTE::Exposure(1))->get()}})
    {
        const std::string i = std::to_string(e.index);
        EXPECT_EQ(text("DevDataName" + i), QLatin1String(e.name));
        EXPECT_EQ(text("DevDataAlias" + i), QLatin1String(e.alias));
        EXPECT_EQ(text("DevDataClass" + i), QStringLiteral("1"));
        EXPECT_EQ(text("DevDataChannel" + i), QStringLiteral("1"));
        EXPECT_EQ(text("DevDataScaleX" + i), QStringLiteral("1\n0\n\n"));
        // Both scales are four fields split by newlines. The X scale leaves the last two empty;
        // this one fills them with the unit and the alias.
        EXPECT_EQ(text("DevDataScaleI" + i), QStringLiteral("1\n0\nRPM\n") + QLatin1String(e.alias));
        // Device-data traces are stored in single precision.
        EXPECT_EQ(attributes.attributeValue("DevDataTrace" + i).value<std::vector<float>>(),
                  std::vector<float>{static_cast<float>(e.speed)});
    }
}

TEST(HypersamplingSampler, TheProviderIsCalledForTheImagesPprStep)
{
    Cycle cycle;
    cycle.exposures = {-300.0, 5.0, 15.0};
    cycle.pprSteps = {{0, 10}, {10, 20}};
    const RTE::CycleTimestamps timestamps = cycle.build();
    // With nothing skipped, view and raw index are the same: image 0 at -300 lies ahead of both
    // steps, image 2 at 15 in step 1.
    ASSERT_EQ(timestamps.skipCount(), 0u);
    const auto raw = rawSet(3, 2);

    // Pass-through: only raw indices below the CDM count that have a crank angle.
    auto provider = std::make_shared<RecordingProvider>();
    const PassThrough passThrough(raw, timestamps, provider);
    // The buffer is dropped at once, as only the provider calls it causes matter.
    passThrough.buffer(0);
    std::unique_ptr<BufferApi::I_Buffer> inStep = passThrough.buffer(2);
    // Each buffer gives one buffer call and then one call per frame. The "ppr" entries carry the
    // step number, the "pre" entries have none.
    EXPECT_EQ(provider->calls,
              (std::vector<QString>{QStringLiteral("pre buffer id 0"), QStringLiteral("pre frame 0"),
                                    QStringLiteral("pre frame 1"), QStringLiteral("ppr buffer 1 id 2"),
                                    QStringLiteral("ppr frame 1 0"), QStringLiteral("ppr frame 1 1")}));
    EXPECT_EQ(frameText(*inStep, 1, "Host.Step"), QStringLiteral("1"));

    // Nearest: every buffer, pre-PPR for an exposure in no step (grid 0 -> exposure 0 at -300).
    auto nearestProvider = std::make_shared<RecordingProvider>();
    const Nearest nearest(raw, timestamps, 5.0, nearestProvider);
    ASSERT_EQ(nearest.grid(), (std::vector<double>{0, 5, 10, 10, 15, 20}));
    // Grid index 0 is 0 degrees, which is 5 away from exposure 1 and 300 from exposure 0, so image
    // 1 in step 0 is taken. Index 4 is 15 degrees, exactly exposure 2 in step 1.
    nearest.buffer(0);
    nearest.buffer(4);
    EXPECT_EQ(nearestProvider->calls,
              (std::vector<QString>{QStringLiteral("ppr buffer 0 id 1"), QStringLiteral("ppr frame 0 0"),
                                    QStringLiteral("ppr frame 0 1"), QStringLiteral("ppr buffer 1 id 2"),
                                    QStringLiteral("ppr frame 1 0"), QStringLiteral("ppr frame 1 1")}));
    Cycle early;
    early.exposures = {std::nullopt, 5.0};
    early.pprSteps = {{-359, -358}};
    auto preProvider = std::make_shared<RecordingProvider>();
    // The scan stops at exposure 0, so its image is shown. Having no angle, it lies in no step,
    // and the provider gets the pre-PPR call.
    Nearest(rawSet(2), early.build(), 1.0, preProvider).buffer(0);
    EXPECT_EQ(preProvider->calls.front(), QStringLiteral("pre buffer id 0"));

    // The pass-through sampler leaves an image without crank angle to nobody.
    Cycle leading;
    leading.exposures = {std::nullopt, 5.0};
    auto none = std::make_shared<RecordingProvider>();
    PassThrough(rawSet(2), leading.build(), none).buffer(0);
    EXPECT_TRUE(none->calls.empty());
}
} // namespace
