/*
 * Checks how a CycleTimestamps object turns the CDM and exposure times of one cycle, in
 * picoseconds, into crank angles, and what it derives from them: PPR steps, engine speed, nearest
 * exposures and sample means per CDM. Small helpers turn plain numbers into settings, time lists
 * and steps; the constructor then validates them and computes the angles, so bad input shows up as
 * an exception from construction. Angles start at minus half of the degrees per cycle and stay
 * below plus half. Three shapes recur, with both start times known, the end missing or the start
 * missing, and they differ in how the CDM step and the first CDM's angle are found.
 */
#include "Core/Common/CycleTimestamps.h"

#include "Core/Common/Exception.h"

#include "Utils/QtPrinters.h"
#include "ThrownMessage.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

using namespace RTE;
using Settings = CycleTimestamps::Settings;
using Step = Hn::Interval<CrankAngle>;

namespace
{
// Carries a missing value through as a missing TimeSpan, so that makeSettings() can take either a
// number or none for each start time.
std::optional<TimeSpan> ps(std::optional<long long> value)
{
    if (!value)
        return std::nullopt;
    return TimeSpan(*value);
}

// Converts each number to a TimeSpan through the iterator constructor of the vector; an empty list
// gives an empty vector, which the tests use for cycles without CDMs or exposures.
std::vector<TimeSpan> times(std::initializer_list<long long> values)
{
    return std::vector<TimeSpan>(values.begin(), values.end());
}

// Leaves pprSteps and minimalPprDistance at their defaults; tests that need PPR steps set them on
// the returned object before building the cycle.
Settings makeSettings(double degrees, unsigned int cdmsPerCycle, std::optional<long long> start,
                      std::optional<long long> next)
{
    Settings settings;
    settings.degreesPerCycle = degrees;
    settings.cdmsPerCycle = cdmsPerCycle;
    settings.startTime = ps(start);
    settings.nextStartTime = ps(next);
    return settings;
}

// Both ends get the same degrees per cycle. The default of 360 must match the cycle the step is
// used with, so a 720-degree cycle would need the third argument.
Step step(double left, double right, double degrees = 360)
{
    return Step(CrankAngle(left, DegreesPerCycle(degrees)), CrankAngle(right, DegreesPerCycle(degrees)));
}

// Collects one entry per exposure number, so an exposure without an angle stays in the list as an
// empty entry instead of shifting the later ones.
std::vector<std::optional<double>> anglesOf(const CycleTimestamps& cycle)
{
    std::vector<std::optional<double>> angles;
    for (unsigned long i = 0; i < cycle.exposureCount(); ++i)
    {
        const auto angle = cycle.crankAngleAt(Exposure(i));
        angles.push_back(angle ? std::optional<double>(static_cast<double>(*angle)) : std::nullopt);
    }
    return angles;
}

// Returns void because the ASSERT macros leave a function with a plain return. A failed ASSERT
// therefore ends only this helper, and the calling test goes on.
void expectAngles(const CycleTimestamps& cycle, const std::vector<std::optional<double>>& expected)
{
    const auto angles = anglesOf(cycle);
    // Must come before the loop, which indexes both lists with the same counter.
    ASSERT_EQ(angles.size(), expected.size());
    for (std::size_t i = 0; i < angles.size(); ++i)
    {
        // Once both sides agree on whether there is an angle, testing angles[i] alone is enough to
        // dereference both below.
        ASSERT_EQ(angles[i].has_value(), expected[i].has_value()) << "exposure " << i;
        if (angles[i])
        {
            EXPECT_NEAR(*angles[i], *expected[i], 1e-9) << "exposure " << i;
        }
    }
}

// Short enough for the tables, and converts to an empty optional of whichever type a column has: a
// start time, an angle or a step number.
constexpr std::nullopt_t none = std::nullopt;

//! What a cycle is built from.
struct Input
{
    const char* name;
    Settings settings;
    std::vector<TimeSpan> cdms;
    std::vector<TimeSpan> exposures;

    // Builds a new cycle on each call, so exceptions from the constructor come out of build(). The
    // validation test relies on this to catch them.
    CycleTimestamps build() const { return CycleTimestamps(settings, cdms, exposures); }
};

TEST(CycleTimestamps, CrankAnglesOfEachShape)
{
    // Angles are interpolated linearly between neighbouring CDMs. In a full cycle the last
    // interval ends at the next start, whatever its length: with the last CDM at 850,000 ps (90
    // degrees) and the next start at 1,000,000 ps (180 degrees), the exposure at 925,000 ps is
    // halfway and gets 135. With the start missing, exposures before the first CDM take its angle
    // instead of none, hence 90 for those at 50 and 99 ps.
    const struct
    {
        Input input;
        std::vector<std::optional<double>> angles;
    } cases[] = {
        // Full cycle: the step comes from the recorded CDMs (90 degrees), not from cdmsPerCycle.
        {{"full cycle", makeSettings(360, 720, 0, 1000000), times({0, 250000, 500000, 750000}),
          times({0, 125000, 375000, 875000})},
         {-180.0, -135.0, -45.0, 135.0}},
        // Exposures before the first CDM get no angle; the others keep their own numbers.
        {{"full cycle, exposures before the first CDM", makeSettings(360, 720, 0, 1000000),
          times({100000, 350000, 600000, 850000}), times({20000, 50000, 100000, 225000, 925000})},
         {none, none, -180.0, -135.0, 135.0}},
        // End missing: exposures at and after the last CDM take its angle.
        {{"end missing", makeSettings(360, 4, 0, none), times({0, 250000, 500000, 750000}),
          times({125000, 750000, 900000, 5000000})},
         {-135.0, 90.0, 90.0, 90.0}},
        {{"end missing, exposures before the first CDM", makeSettings(360, 4, 0, none), times({100000, 350000}),
          times({50000, 225000, 400000})},
         {none, -135.0, -90.0}},
        {{"end missing, exposures running out early", makeSettings(360, 8, 0, none), times({0, 100000, 200000, 300000}),
          times({50000})},
         {-157.5}},
        // Start missing: 8 CDMs per 720 degrees, 3 recorded, so the first lies at -360 + 5 * 90.
        {{"start missing", makeSettings(720, 8, none, 400), times({100, 200, 300}), times({50, 99, 100, 150, 350})},
         {90.0, 90.0, 90.0, 135.0, 315.0}},
        {{"no exposures", makeSettings(360, 4, 0, 100), times({0, 50}), times({})}, {}},
        {{"no CDMs", makeSettings(360, 4, 0, 100), times({}), times({10, 20})}, {none, none}},
    };
    for (const auto& c : cases)
    {
        // Adds the case name to failure messages, including those raised inside expectAngles(),
        // where the line number alone would not tell the cases apart.
        SCOPED_TRACE(c.input.name);
        const CycleTimestamps cycle = c.input.build();
        expectAngles(cycle, c.angles);
        const std::vector<TimeSpan>& exposures = c.input.exposures;
        EXPECT_EQ(cycle.exposureCount(), exposures.size());
        EXPECT_EQ(cycle.cdmCount(), c.input.cdms.size());
        for (unsigned long i = 0; i < exposures.size(); ++i)
            EXPECT_EQ(cycle.exposureTimeAt(Exposure(i)), exposures[i]);
        // The number just past the last exposure yields an empty result from both queries, not an
        // exception.
        EXPECT_FALSE(cycle.exposureTimeAt(Exposure(exposures.size())));
        EXPECT_FALSE(cycle.crankAngleAt(Exposure(exposures.size())));
    }
}

TEST(CycleTimestamps, ShapeQueries)
{
    // Having both start times makes a cycle full, even with a single CDM and no exposures. With no
    // PPR steps set it counts as a pre-PPR cycle.
    const CycleTimestamps full(makeSettings(360, 4, 0, 1000), times({0}), times({}));
    EXPECT_TRUE(full.isFullCycle());
    EXPECT_FALSE(full.isIncomplete());
    EXPECT_FALSE(full.isStartMissing());
    EXPECT_FALSE(full.isEndMissing());
    EXPECT_EQ(full.cyclePeriod(), TimeSpan(1000));
    EXPECT_TRUE(full.isPrePprCycle());
    EXPECT_FALSE(full.containsExposures());

    // An exposure without any CDM is accepted. It counts for containsExposures() although no angle
    // can be worked out for it.
    const CycleTimestamps endMissing(makeSettings(720, 4, 5, none), times({}), times({7}));
    EXPECT_TRUE(endMissing.isEndMissing());
    EXPECT_TRUE(endMissing.isIncomplete());
    EXPECT_FALSE(endMissing.cyclePeriod());
    EXPECT_EQ(endMissing.start(), TimeSpan(5));
    EXPECT_FALSE(endMissing.nextStart());
    EXPECT_EQ(endMissing.degreesPerCycle(), DegreesPerCycle(720));
    EXPECT_EQ(endMissing.cdmsPerCycle(), 4u);
    EXPECT_TRUE(endMissing.containsExposures());
    // The same missing time is reported in two ways: nextStart() of the cycle returns an empty
    // optional, while nextStart() of its settings throws. Code that asks the settings has to check
    // hasNextStart() first.
    EXPECT_THROW(endMissing.settings().nextStart(), std::bad_optional_access);

    const CycleTimestamps startMissing(makeSettings(360, 4, none, 5), times({}), times({}));
    EXPECT_TRUE(startMissing.isStartMissing());
    EXPECT_THROW(startMissing.settings().start(), std::bad_optional_access);
}

TEST(CycleTimestamps, SettingsDefaultsAndChecks)
{
    Settings settings;
    EXPECT_EQ(settings.degreesPerCycle, DegreesPerCycle(360));
    EXPECT_EQ(settings.cdmsPerCycle, 720u);
    EXPECT_TRUE(settings.pprSteps.empty());
    EXPECT_FALSE(settings.hasStart());
    EXPECT_FALSE(settings.hasNextStart());
    EXPECT_EQ(settings.absoluteCycle, 0);
    EXPECT_EQ(settings.cycle, 0);
    EXPECT_EQ(settings.minimalPprDistance, CrankAngle(0, DegreesPerCycle(360)));

    // The field checks the value on assignment. The refused 0 must leave the previous 720 in
    // place, which is checked after the throw.
    EXPECT_EQ(TestSupport::thrownMessage<InvalidArgumentError>([&] { settings.cdmsPerCycle = 0u; }),
              QStringLiteral("Cannot assign new value that is not in accepted range"));
    EXPECT_EQ(settings.cdmsPerCycle, 720u);

    // Step numbers count from 0, so pprStart(1) is the left end of the second step and pprEnd(0)
    // the right end of the first.
    settings.pprSteps = {step(-100, -50), step(0, 50)};
    EXPECT_EQ(static_cast<double>(settings.pprStart(1)), 0.0);
    EXPECT_EQ(static_cast<double>(settings.pprEnd(0)), -50.0);
    EXPECT_THROW(settings.pprStart(2), std::out_of_range);
    // A default step has no ends. Index 2 now exists, so the failure changes from an index error
    // to an access to an empty optional.
    settings.pprSteps.push_back(Step());
    EXPECT_THROW(settings.pprEnd(2), std::bad_optional_access);
}

TEST(CycleTimestamps, Validation)
{
    // The start time itself is an allowed CDM or exposure time, while the next start is not: a CDM
    // at 10 passes with start 10, but one at 100 fails with next start 100. The lists that are out
    // of order have their first and last entries within the cycle, so only the order check can
    // refuse them.
    const struct
    {
        Input input;
        const char* message;
        bool invalidArgument;
    } cases[] = {
        {{"neither start", makeSettings(360, 4, none, none), times({}), times({})},
         "At least start or end has to be specified",
         true},
        {{"start after next", makeSettings(360, 4, 10, 9), times({}), times({})},
         "Start of following cycle is before start of this cycle",
         false},
        {{"CDM before start", makeSettings(360, 4, 10, 100), times({9, 20}), times({})},
         "First CDM is before start of cycle",
         false},
        {{"exposure before start", makeSettings(360, 4, 10, none), times({10}), times({9})},
         "First exposure is before start of cycle",
         false},
        {{"CDM at next start", makeSettings(360, 4, none, 100), times({10, 100}), times({})},
         "Last CDM is at or after start of next cycle",
         false},
        {{"exposure at next start", makeSettings(360, 4, 0, 100), times({10}), times({50, 100})},
         "Last exposure is at or after start of next cycle",
         false},
        {{"CDMs out of order", makeSettings(360, 4, 0, 100), times({10, 30, 20}), times({})},
         "CDMs are not in ascending order",
         false},
        {{"exposures out of order", makeSettings(360, 4, 0, 100), times({0}), times({5, 40, 30, 50})},
         "Exposures are not in ascending order",
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input.name);
        const auto build = [&] { c.input.build(); };
        const QString expected = QString::fromLatin1(c.message);
        // Giving neither start time is reported as InvalidArgumentError; the cases where times
        // contradict each other are reported as LogicError.
        if (c.invalidArgument)
            EXPECT_EQ(TestSupport::thrownMessage<InvalidArgumentError>(build), expected);
        else
            EXPECT_EQ(TestSupport::thrownMessage<LogicError>(build), expected);
    }
    // Equal start times pass.
    EXPECT_NO_THROW(CycleTimestamps(makeSettings(360, 4, 10, 10), times({}), times({})));
}

// With the end missing, a step of 360 / 3 = 120 degrees puts four CDMs at -180, -60, 60 and 180,
// and 180 is already outside the cycle. The exposure at 25 ps lies between the third and fourth
// CDM, so the fourth is still reached; the one at 5 ps needs only the first two.
TEST(CycleTimestamps, MoreCdmsThanTheCycleHas)
{
    // Start missing: checked before anything else.
    EXPECT_EQ(TestSupport::thrownMessage<PostconditionFailed>([] {
                  CycleTimestamps(makeSettings(360, 2, none, 100), times({10, 20, 30}), times({15}));
              }),
              QStringLiteral("Postcondition failed: m_settings.cdmsPerCycle >= m_cdms.size()"));
    // End missing: the angle of the last CDM reached lies outside the cycle.
    EXPECT_THROW(CycleTimestamps(makeSettings(360, 3, 0, none), times({0, 10, 20, 30}), times({35})),
                 InvalidArgumentError);
    // ... also when no exposure is left for it.
    EXPECT_THROW(CycleTimestamps(makeSettings(360, 3, 0, none), times({0, 10, 20, 30}), times({25})),
                 InvalidArgumentError);
    // Exposures that run out early stop the walk before the surplus CDM.
    EXPECT_NO_THROW(CycleTimestamps(makeSettings(360, 3, 0, none), times({0, 10, 20, 30}), times({5})));
}

// Angles have to be appended in ascending order, but a repeated angle is allowed. That matters for
// incomplete cycles, where several exposures can share the angle of the first or last CDM.
TEST(CycleTimestamps, AppendRefusesFallingAngles)
{
    CycleTimestamps cycle(makeSettings(360, 4, 0, 100), times({}), times({}));
    cycle.append(CrankAngle(10, DegreesPerCycle(360)));
    cycle.append(CrankAngle(10, DegreesPerCycle(360)));
    EXPECT_EQ(
        TestSupport::thrownMessage<InvalidArgumentError>([&] { cycle.append(CrankAngle(9.5, DegreesPerCycle(360))); }),
        QStringLiteral("Invalid crank angle"));
}

// Each of the three computing methods accepts just one shape of cycle and checks it on entry. The
// expected messages spell out the condition as code, so they have to be changed together with its
// wording.
TEST(CycleTimestamps, ShapeChecksOfTheConstructionSteps)
{
    CycleTimestamps full(makeSettings(360, 4, 0, 100), times({}), times({}));
    EXPECT_EQ(TestSupport::thrownMessage<PostconditionFailed>([&] { full.precomputeLastCycleAngles(); }),
              QStringLiteral("Postcondition failed: isIncomplete() && m_settings.hasStart() && "
                             "!m_settings.hasNextStart()"));
    EXPECT_EQ(TestSupport::thrownMessage<PostconditionFailed>([&] { full.precomputeFirstCycleAngles(); }),
              QStringLiteral("Postcondition failed: isIncomplete() && !m_settings.hasStart() && "
                             "m_settings.hasNextStart()"));
    CycleTimestamps partial(makeSettings(360, 4, 0, none), times({}), times({}));
    EXPECT_EQ(TestSupport::thrownMessage<PostconditionFailed>([&] { partial.precomputeFullCycleAngles(); }),
              QStringLiteral("Postcondition failed: isFullCycle()"));
}

// A 360-degree cycle of 360,000 ps with a CDM every 90 degrees: an exposure at t ps lies at
// -180 + t / 1000 degrees.
CycleTimestamps pprCycle(const std::vector<TimeSpan>& exposures, std::vector<Step> steps, double minimal = 10)
{
    // One CDM every 90,000 ps makes 1,000 ps per degree, which keeps the exposure times in the
    // tests easy to convert.
    Settings settings = makeSettings(360, 4, 0, 360000);
    settings.pprSteps = std::move(steps);
    settings.minimalPprDistance = CrankAngle(minimal, DegreesPerCycle(360));
    return CycleTimestamps(settings, times({0, 90000, 180000, 270000}), exposures);
}

TEST(CycleTimestamps, PprSteps)
{
    // Angles -120, -45, -35, 10, 55, 61: before the first step, 5 past its end, 15 past it
    // (too far), inside the second step, 5 and 11 past its end.
    const CycleTimestamps cycle =
        pprCycle(times({60000, 135000, 145000, 190000, 235000, 241000}), {step(-100, -50), step(0, 50)});
    // The same kind of full cycle counts as a PPR cycle once steps are set.
    EXPECT_TRUE(cycle.isPprCycle());
    const std::optional<unsigned long> expected[] = {none, 0ul, none, 1ul, 1ul, none};
    for (unsigned long i = 0; i < 6; ++i)
        EXPECT_EQ(cycle.pprStepAt(Exposure(i)), expected[i]) << i;
    // Only exposures that belong to a step appear as keys; 0, 2 and 5 are left out instead of
    // being mapped to a marker value.
    EXPECT_EQ(cycle.exposureToPprMap(), (std::map<unsigned long, unsigned long>{{1, 0}, {3, 1}, {4, 1}}));
    EXPECT_EQ(cycle.pprSteps().size(), 2u);
}

TEST(CycleTimestamps, PprStepsKeepTheExposureNumbers)
{
    // The first CDM comes 10,000 ps after the cycle start: the first exposure has no angle,
    // and the others keep their numbers in the PPR assignment.
    Settings settings = makeSettings(360, 4, 0, 370000);
    settings.pprSteps = {step(-100, -50), step(0, 50)};
    settings.minimalPprDistance = CrankAngle(10, DegreesPerCycle(360));
    const CycleTimestamps cycle(settings, times({10000, 100000, 190000, 280000}), times({5000, 145000, 235000}));
    // The exposure at 145,000 ps is halfway between the CDMs at 100,000 ps (-90 degrees) and
    // 190,000 ps (0 degrees), hence -45. Counting from the cycle start instead of the first CDM
    // would give a different angle.
    expectAngles(cycle, {none, -45.0, 45.0});
    EXPECT_FALSE(cycle.pprStepAt(Exposure(0)));
    EXPECT_EQ(cycle.pprStepAt(Exposure(1)), 0ul);
    EXPECT_EQ(cycle.pprStepAt(Exposure(2)), 1ul);
    EXPECT_EQ(cycle.exposureToPprMap(), (std::map<unsigned long, unsigned long>{{1, 0}, {2, 1}}));
    // The exposure without angle is skipped, as are angles before -180 + 10.
    EXPECT_EQ(cycle.skipCount(), 1u);
}

TEST(CycleTimestamps, PprOnlyInFullCycles)
{
    Settings settings = makeSettings(360, 4, 0, none);
    // The step covers both exposures, which lie at -170 and -160 degrees, so the empty map results
    // from the missing end and not from angles outside the step.
    settings.pprSteps = {step(-180, 0)};
    const CycleTimestamps cycle(settings, times({0, 90000}), times({10000, 20000}));
    EXPECT_TRUE(cycle.exposureToPprMap().empty());
    EXPECT_FALSE(cycle.pprStepAt(Exposure(0)));
}

// A step owns the angles from its left end up to, but not including, its right end plus
// minimalPprDistance. For 0 to 50 with a distance of 10 that is 0 to just below 60. The step is
// passed in directly, so the cycle needs none of its own.
TEST(CycleTimestamps, IsForPprStep)
{
    const CycleTimestamps cycle = pprCycle(times({}), {}, 10);
    const Step s = step(0, 50);
    const struct
    {
        double angle;
        bool belongs;
    } cases[] = {{-0.001, false}, {0, true}, {49.9, true}, {50, true}, {59.999, true}, {60, false}, {170, false}};
    for (const auto& c : cases)
        EXPECT_EQ(cycle.isForPprStep(CrankAngle(c.angle, DegreesPerCycle(360)), s), c.belongs) << c.angle;
}

TEST(CycleTimestamps, StepsAndSkipping)
{
    const CycleTimestamps noSteps = pprCycle(times({45000, 100000}), {});
    // Without configured steps, a single step is made up from the angles of the first and last
    // exposure: 45,000 ps gives -135 and 100,000 ps gives -80. Without exposures there is nothing
    // to span and the list is empty.
    const auto steps = noSteps.pprSteps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_NEAR(static_cast<double>(*steps[0].left()), -135.0, 1e-9);
    EXPECT_NEAR(static_cast<double>(*steps[0].right()), -80.0, 1e-9);
    EXPECT_EQ(noSteps.skipCount(), 0u);
    EXPECT_TRUE(pprCycle(times({}), {}).pprSteps().empty());

    // Angles -179, -175, -170, -100: with 10 degrees the first two are skipped.
    const CycleTimestamps withSteps = pprCycle(times({1000, 5000, 10000, 80000}), {step(-150, -90)});
    // The limit is -180 + 10 = -170, and an angle exactly on it is kept.
    EXPECT_EQ(withSteps.skipCount(), 2u);
}

TEST(CycleTimestamps, EngineSpeed)
{
    // A revolution of 1,000,000 ps: 60,000,000 rpm.
    const CycleTimestamps full(makeSettings(360, 720, 0, 1000000), times({0, 250000, 500000, 750000}),
                               times({125000, 375000, 875000}));
    // Guards the dereference on the following line, since rpm() can be empty.
    ASSERT_TRUE(full.rpm());
    EXPECT_DOUBLE_EQ(full.rpm()->get(), 60000000.0);
    // Neighbours of the first exposure are itself and the next; of the last, the previous and itself.
    for (unsigned long i = 0; i < 3; ++i)
    {
        // For the middle exposure the speed is taken from -135 to 135 degrees, 270 degrees in
        // 750,000 ps, which again makes 1,000,000 ps per revolution. The tolerance allows for
        // rounding in the interpolated angles.
        ASSERT_TRUE(full.rpmAt(Exposure(i))) << i;
        EXPECT_NEAR(full.rpmAt(Exposure(i))->get(), 60000000.0, 1e-3) << i;
    }
    EXPECT_FALSE(full.rpmAt(Exposure(3)));

    // A 720-degree cycle still counts 360 degrees per revolution.
    const CycleTimestamps longCycle(makeSettings(720, 4, 0, 2000000), times({0}), times({}));
    EXPECT_DOUBLE_EQ(longCycle.rpm()->get(), 60000000.0);

    // End missing: from the start to the last CDM, 270 degrees in 750,000 ps.
    const CycleTimestamps endMissing(makeSettings(360, 4, 0, none), times({0, 250000, 500000, 750000}), times({}));
    EXPECT_DOUBLE_EQ(endMissing.rpm()->get(), 60000000.0);
    // The only CDM coincides with the start, so no time has passed and there is no speed.
    EXPECT_FALSE(CycleTimestamps(makeSettings(360, 4, 0, none), times({0}), times({})).rpm());

    // Start missing: from the first of 3 recorded CDMs (90 degrees) to 360 in 300 ps.
    const CycleTimestamps startMissing(makeSettings(720, 8, none, 400), times({100, 200, 300}), times({}));
    // 270 degrees in 300 ps make 400 ps per revolution; 1e12 ps per second and 60 seconds per
    // minute turn that into rpm.
    EXPECT_DOUBLE_EQ(startMissing.rpm()->get(), 60.0 * 1e12 / 400.0);
    EXPECT_FALSE(CycleTimestamps(makeSettings(720, 8, none, 400), times({}), times({})).rpm());

    // A cycle of zero length is valid to build but has no speed.
    EXPECT_FALSE(CycleTimestamps(makeSettings(360, 4, 10, 10), times({}), times({})).rpm());

    // Falling angles or an empty time span give no result, whereas equal angles over a real time
    // span are a valid standstill of 0 rpm.
    EXPECT_FALSE(full.rpm(10, 5, TimeSpan(0), TimeSpan(10)));
    EXPECT_FALSE(full.rpm(5, 10, TimeSpan(10), TimeSpan(10)));
    EXPECT_EQ(full.rpm(5, 5, TimeSpan(0), TimeSpan(10)), Rpm(0.0));
    EXPECT_DOUBLE_EQ(full.rpm(0, 180, TimeSpan(0), TimeSpan(500000))->get(), 60000000.0);
    // A period that truncates to 0 ps: the zero-period error.
    EXPECT_THROW(full.rpm(0, 360000, TimeSpan(0), TimeSpan(1)), Exception);

    // A single exposure has no speed of its own, nor one without crank angle.
    const CycleTimestamps single(makeSettings(360, 4, 0, 1000000), times({0}), times({500}));
    // Both neighbours of a lone exposure are the exposure itself, so no time lies between them.
    EXPECT_FALSE(single.rpmAt(Exposure(0)));
    const CycleTimestamps leading(makeSettings(360, 720, 0, 1000000), times({100000, 350000, 600000, 850000}),
                                  times({50000, 225000, 475000}));
    EXPECT_FALSE(leading.rpmAt(Exposure(0)));
    // Exposure 1 is the first one with an angle, so its lower neighbour has to be itself and not
    // exposure 0. From -135 to -45 degrees in 250,000 ps gives the usual speed.
    EXPECT_NEAR(leading.rpmAt(Exposure(1))->get(), 60000000.0, 1e-3);
}

TEST(CycleTimestamps, ShortestPeriods)
{
    // The gaps between CDMs are 10 and 5 ps, those between exposures 10, 3 and 17 ps. The shortest
    // gap in each list sits away from its start or end, so looking at one fixed pair would not be
    // enough.
    const CycleTimestamps cycle(makeSettings(360, 4, 0, 100), times({0, 10, 15}), times({20, 30, 33, 50}));
    EXPECT_EQ(cycle.minimalCdmDistance(), TimeSpan(5));
    EXPECT_EQ(cycle.imagePeriod(), TimeSpan(3));
    // Asking again, or asking a copy, must give the same period as the first call.
    EXPECT_EQ(cycle.imagePeriod(), TimeSpan(3));
    const CycleTimestamps copy = cycle;
    EXPECT_EQ(copy.imagePeriod(), TimeSpan(3));
    const CycleTimestamps single(makeSettings(360, 4, 0, 100), times({0}), times({20}));
    // One entry has no gap, so the result is empty rather than 0.
    EXPECT_FALSE(single.imagePeriod());
    EXPECT_FALSE(single.minimalCdmDistance());
}

TEST(CycleTimestamps, NearestExposure)
{
    // Angles -135, -45 and 135 at 125,000, 375,000 and 875,000 ps.
    const CycleTimestamps cycle(makeSettings(360, 720, 0, 1000000), times({0, 250000, 500000, 750000}),
                                times({125000, 375000, 875000}));
    // A value exactly midway belongs to the earlier exposure: -90 lies between -135 and -45 and
    // gives 0, while -89.99 gives 1. Values outside the exposures go to the first or last one.
    const struct
    {
        double angle;
        unsigned long exposure;
    } byAngle[] = {{-180, 0}, {-135, 0}, {-90, 0}, {-89.99, 1}, {0, 1}, {45, 1}, {45.01, 2}, {179, 2}};
    for (const auto& c : byAngle)
        EXPECT_EQ(cycle.nearestExposure(CrankAngle(c.angle, DegreesPerCycle(360))), c.exposure) << c.angle;
    // The same tie rule holds for times: 250,000 ps is midway between 125,000 and 375,000 and
    // gives 0. A time past the next cycle start is accepted too and gives the last exposure.
    const struct
    {
        long long time;
        unsigned long exposure;
    } byTime[] = {{0, 0}, {250000, 0}, {250001, 1}, {625000, 1}, {625001, 2}, {2000000, 2}};
    for (const auto& c : byTime)
        EXPECT_EQ(cycle.nearestExposure(TimeSpan(c.time)), c.exposure) << c.time;

    // Exposure numbers, not positions among the angles.
    const CycleTimestamps leading(makeSettings(360, 720, 0, 1000000), times({100000, 350000, 600000, 850000}),
                                  times({50000, 225000, 475000}));
    EXPECT_EQ(leading.nearestExposure(CrankAngle(-140, DegreesPerCycle(360))), 1u);
    EXPECT_EQ(leading.nearestExposure(CrankAngle(100, DegreesPerCycle(360))), 2u);
    // Exposure 0 has no angle, so a search by angle cannot return it, but a search by time still
    // finds it.
    EXPECT_EQ(leading.nearestExposure(TimeSpan(0)), 0u);

    const CycleTimestamps one(makeSettings(360, 4, 0, 100), times({0}), times({50}));
    EXPECT_EQ(one.nearestExposure(CrankAngle(170, DegreesPerCycle(360))), 0u);
    EXPECT_EQ(one.nearestExposure(TimeSpan(99)), 0u);
    const CycleTimestamps empty(makeSettings(360, 4, 0, 100), times({0}), times({}));
    // Without exposures both searches return an empty result instead of a number.
    EXPECT_FALSE(empty.nearestExposure(CrankAngle()));
    EXPECT_FALSE(empty.nearestExposure(TimeSpan(0)));
}

TEST(CycleTimestamps, CrankAngleToTime)
{
    const CycleTimestamps cycle(makeSettings(360, 4, 0, 1000000), times({0, 250000, 500000, 750000}), times({}));
    // The result is the time of the nearest CDM, not an interpolated time. The CDMs lie at -180,
    // -90, 0 and 90, and a tie goes to the later one, the opposite of nearestExposure(): -135
    // gives 250,000 ps. Beyond 90 the last CDM is kept, even at 179.9, since the next cycle start
    // is no candidate.
    const struct
    {
        double angle;
        long long time;
    } cases[] = {{-180, 0}, {-135.01, 0}, {-135, 250000}, {0, 500000}, {89, 750000}, {179.9, 750000}};
    for (const auto& c : cases)
        EXPECT_EQ(cycle.crankAngleToTime(CrankAngle(c.angle, DegreesPerCycle(360))), TimeSpan(c.time)) << c.angle;
    const CycleTimestamps noCdms(makeSettings(360, 4, 0, 100), times({}), times({}));
    EXPECT_THROW(noCdms.crankAngleToTime(CrankAngle()), std::out_of_range);
}

TEST(CycleTimestamps, CrankAngleSpan)
{
    // A span reaches half of the gap to each neighbour, but the first begins and the last ends at
    // its own CDM. Halves are cut to whole picoseconds on both sides: the gap of 3 ps between 30
    // and 33 gives 30 + 1 = 31 and 33 - 1 = 32, so those two spans do not touch.
    const CycleTimestamps cycle(makeSettings(360, 4, 0, 100), times({0, 10, 30, 33}), times({}));
    const struct
    {
        unsigned long cdm;
        long long lo;
        long long hi;
    } cases[] = {{0, 0, 5}, {1, 5, 20}, {2, 20, 31}, {3, 32, 33}};
    for (const auto& c : cases)
    {
        const RangeT<TimeSpan> span = cycle.crankAngleSpan(c.cdm);
        EXPECT_EQ(span.min, TimeSpan(c.lo)) << c.cdm;
        EXPECT_EQ(span.max, TimeSpan(c.hi)) << c.cdm;
    }
    // Index 4 equals the number of CDMs and ends in std::out_of_range; the index check with its
    // own message answers for 5.
    EXPECT_THROW(cycle.crankAngleSpan(4), std::out_of_range);
    EXPECT_EQ(TestSupport::thrownMessage<OutOfRangeError>([&] { cycle.crankAngleSpan(5); }),
              QStringLiteral("Invalid increment index"));
}

TEST(CycleTimestamps, MapToCrankAngle)
{
    // CDMs every 100 ps at -180, -90, 0 and 90 degrees; samples every 40 ps whose value is
    // their time, so a mean is the mean of times with the value at the span's end interpolated.
    const CycleTimestamps cycle(makeSettings(360, 4, 0, 400), times({0, 100, 200, 300}), times({}));
    std::vector<TimeSample> samples;
    // The samples have to run past 300 ps, where the last span ends, because the value there is
    // interpolated between 280 and 320.
    for (long long t = 0; t <= 320; t += 40)
        samples.emplace_back(TimeSpan(t), static_cast<double>(t));
    const std::vector<CrankAngleSample> mapped = cycle.mapToCrankAngle(samples);
    // The spans are 0 to 50, 50 to 150, 150 to 250 and 250 to 300 ps. For the second, the samples
    // at 80 and 120 count plus the interpolated 150 at its end; no value is interpolated at its
    // beginning.
    const struct
    {
        double angle;
        float mean;
    } expected[] = {{-180, (0 + 40 + 50) / 3.0f},
                    {-90, (80 + 120 + 150) / 3.0f},
                    {0, (160 + 200 + 240 + 250) / 4.0f},
                    {90, (280 + 300) / 2.0f}};
    ASSERT_EQ(mapped.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(static_cast<double>(mapped[i].angle), expected[i].angle);
        // The means are kept as float and widened for the comparison, because mapToCrankAngle()
        // averages in single precision and the check is exact.
        EXPECT_EQ(mapped[i].value, static_cast<double>(expected[i].mean)) << i;
    }

    // Samples that do not reach past a CDM's span leave it out.
    samples.resize(6); // up to 200 ps
    // The span of the CDM at 200 ps ends at 250, beyond the last sample, so only the first two
    // CDMs remain.
    const std::vector<CrankAngleSample> partial = cycle.mapToCrankAngle(samples);
    ASSERT_EQ(partial.size(), 2u);
    EXPECT_EQ(static_cast<double>(partial[1].angle), -90.0);
    EXPECT_TRUE(cycle.mapToCrankAngle({}).empty());
    EXPECT_TRUE(CycleTimestamps(makeSettings(360, 4, 0, 400), times({}), times({})).mapToCrankAngle(samples).empty());
}

TEST(CycleTimestamps, MapToCrankAngleOfIncompleteCycles)
{
    std::vector<TimeSample> samples;
    // Constant values make each mean 1 whatever the spans are, so this test is about the angles
    // alone.
    for (long long t = 0; t <= 400; t += 10)
        samples.emplace_back(TimeSpan(t), 1.0);
    // End missing: the step comes from cdmsPerCycle.
    const CycleTimestamps endMissing(makeSettings(360, 8, 0, none), times({0, 100, 200}), times({}));
    const auto end = endMissing.mapToCrankAngle(samples);
    ASSERT_EQ(end.size(), 3u);
    EXPECT_EQ(static_cast<double>(end[2].angle), -90.0);
    EXPECT_EQ(end[2].value, 1.0);
    // Start missing: 3 of 8 CDMs recorded, the first at -360 + 5 * 90.
    const CycleTimestamps startMissing(makeSettings(720, 8, none, 400), times({100, 200, 300}), times({}));
    const auto start = startMissing.mapToCrankAngle(samples);
    ASSERT_EQ(start.size(), 3u);
    EXPECT_EQ(static_cast<double>(start[0].angle), 90.0);
    EXPECT_EQ(static_cast<double>(start[2].angle), 270.0);
    // The angles in the result carry the degrees per cycle of the settings, not the default of
    // 360.
    EXPECT_EQ(start[0].angle.degreesPerCycle(), DegreesPerCycle(720));
}

TEST(CycleTimestamps, AveragesInSinglePrecision)
{
    const CycleTimestamps cycle(makeSettings(360, 3, 0, 30), times({0, 10, 20}), times({}));
    const std::vector<TimeSample> samples = {{TimeSpan(5), 0.1}, {TimeSpan(10), 0.2}, {TimeSpan(15), 0.3}};
    const auto mapped = cycle.mapToCrankAngle(samples);
    // Only the CDM at 10 ps has samples across its whole span of 5 to 15 ps. The first span has
    // just one sample, at its very end, and the last would need one at 20 ps.
    ASSERT_EQ(mapped.size(), 1u);
    EXPECT_EQ(static_cast<double>(mapped[0].angle), -60.0);
    // This is 0.2 rounded to float and widened again. Averaging in double would miss it by about
    // 3e-9 and fail the exact comparison.
    EXPECT_EQ(mapped[0].value, 0.20000000298023224);
}

TEST(CycleTimestamps, AngleHelpers)
{
    const CycleTimestamps cycle(makeSettings(720, 4, 0, 100), times({}), times({}));
    // CDM 3 at 90 degrees per step lies at -360 + 3 * 90 = -90. The step is passed in and not
    // taken from the 4 CDMs per cycle in the settings, which would make it 180.
    EXPECT_EQ(cycle.crankAngle(3, 90), -90.0);
    EXPECT_EQ(cycle.interpolatedAngle(3, 90, Percentage(50)), -45.0);
    // The percentage is limited to 0 to 100, so the result stays between this CDM (-90) and the
    // next (0).
    EXPECT_EQ(cycle.interpolatedAngle(3, 90, Percentage(150)), 0.0);
    EXPECT_EQ(cycle.interpolatedAngle(3, 90, Percentage(-5)), -90.0);
}
} // namespace
