/*
 * Exercises a unit family whose base unit is a raw quantity such as pixels or counts, and whose
 * target units are derived by inverting a linear scale from raw to physical values. The physical
 * units come from the shared units registry, so a test that needs them registers the defaults
 * first, and the fixture empties the registry around each test. The later tests cover the stored
 * preferred id, the filter that hides target units, and what copies take over from their source.
 */
#include "Core/Common/PreferredUnits.h"

#include "Core/Common/UnitFamilies.h"
#include "Core/Common/UnitsRegistry.h"

#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace RTE;

namespace
{
class PreferredUnitsTest : public ::testing::Test
{
protected:
    // The registry is shared by the whole process. An empty start matters to the test that expects
    // unknown units before registration.
    void SetUp() override { UnitsRegistry::getInstance()->clear(); }
    void TearDown() override { UnitsRegistry::getInstance()->clear(); }
};

// One expected target unit, with raw = value * factor + offset. The id is UTF-16 so that the micro
// and degree signs can be written as escapes.
struct Expected
{
    const char16_t* id;
    double factor;
    double offset;
};

void expectTargets(const Units& units, const std::vector<Expected>& expected)
{
    const std::vector<Unit> targets = units.GetTargetUnits(true);
    // Stops the helper before the loop could index past the end of the expected list.
    ASSERT_EQ(targets.size(), expected.size());
    for (std::size_t i = 0; i < targets.size(); ++i)
    {
        EXPECT_EQ(targets[i].id, QString::fromUtf16(expected[i].id)) << i;
        // Factors here run from 0.000002 to 20000, so the tolerance is relative. Offsets may be 0
        // and need an absolute one.
        EXPECT_NEAR(targets[i].factorToBaseUnit, expected[i].factor, std::fabs(expected[i].factor) * 1e-12) << i;
        EXPECT_NEAR(targets[i].offsetToBaseUnit, expected[i].offset, 1e-9) << i;
        // Sort orders count from 1 in list order, and the velocities carry on after the lengths.
        EXPECT_EQ(targets[i].sortOrder, static_cast<double>(i + 1)) << i;
    }
}

const QString pixel = QStringLiteral("pixel");

TEST_F(PreferredUnitsTest, FromLinearScaleOf20PixelsPerMillimetre)
{
    registerDefaultUnits();
    // One pixel is 0.05 mm, so a unit's factor is its length in mm divided by 0.05: an inch gives
    // 25.4 / 0.05 = 508 pixels.
    const Hn::LinearScale scale(0.05, 0, QStringLiteral("mm"), QString());
    const PreferredUnits units = PreferredUnits::fromLinearScale(scale, std::nullopt, pixel, QString());
    EXPECT_EQ(units.GetBaseUnit().id, pixel);
    expectTargets(
        units,
        {{u"m", 20000, 0}, {u"mm", 20, 0}, {u"\u00B5m", 0.02, 0}, {u"cm", 200, 0}, {u"in", 508, 0}, {u"ft", 6096, 0}});
    // The unit named by the scale is preferred, not the first in the list.
    EXPECT_EQ(units.getPreferredUnitId(), QStringLiteral("mm"));
    // 1 mm is 20 pixels.
    EXPECT_DOUBLE_EQ(units.Convert(1, QStringLiteral("mm"), pixel), 20);

    // With 100 µs the velocities follow: 1 pixel in 100 µs is 0.5 m/s.
    const PreferredUnits withSpan = PreferredUnits::fromLinearScale(scale, 100.0, pixel, QString());
    // The factor is the inverse of the velocity of one pixel per span: 1 / 0.5 = 2 pixels for 1
    // m/s. The length units stay unchanged in front.
    expectTargets(withSpan, {{u"m", 20000, 0},
                             {u"mm", 20, 0},
                             {u"\u00B5m", 0.02, 0},
                             {u"cm", 200, 0},
                             {u"in", 508, 0},
                             {u"ft", 6096, 0},
                             {u"m/s", 2, 0},
                             {u"mm/s", 0.002, 0},
                             {u"\u00B5m/s", 0.000002, 0}});
    EXPECT_DOUBLE_EQ(withSpan.Convert(1, pixel, QStringLiteral("m/s")), 0.5);

    // A zero span adds nothing.
    EXPECT_EQ(PreferredUnits::fromLinearScale(scale, 0.0, pixel, QString()).GetTargetUnits(true).size(), 6u);
}

TEST_F(PreferredUnitsTest, FromLinearScaleWithOffsetsAndBaseUnit)
{
    registerDefaultUnits();
    // Raw counts r to degrees Celsius: r * 0.5 - 10. Then kelvin = r * 0.5 + 263.15.
    const Hn::LinearScale celsius(0.5, -10, TemperatureUnits::Celsius, QString());
    const PreferredUnits units = PreferredUnits::fromLinearScale(celsius, 100.0, QStringLiteral("counts"), QString());
    // The scale is solved for r: from kelvin = r * 0.5 + 263.15 follows r = 2 * kelvin - 526.3,
    // and from Celsius r = 2 * celsius + 20. The time span adds no velocities to temperatures.
    expectTargets(units, {{u"K", 2, -526.3}, {u"\u00B0C", 2, 20}});
    // 20 counts are 20 * 0.5 - 10 = 0 degrees Celsius, which is 273.15 K.
    EXPECT_NEAR(units.Convert(20, QStringLiteral("counts"), TemperatureUnits::Kelvin), 273.15, 1e-9);
    EXPECT_NEAR(units.Convert(0, TemperatureUnits::Celsius, QStringLiteral("counts")), 20, 1e-9);
    EXPECT_EQ(units.getPreferredUnitId(), TemperatureUnits::Celsius);
    EXPECT_TRUE(units.GetBaseUnit().label.isEmpty()); // no fallback to the id here

    // The base unit of the family: k = 1.
    const PreferredUnits meters = PreferredUnits::fromLinearScale(Hn::LinearScale(2, 1, QStringLiteral("m"), QString()),
                                                                  std::nullopt, pixel, QStringLiteral("px"));
    // From m = 2 * r + 1 follows r = 0.5 * m - 0.5. Length zero lies at r = -0.5 in whichever
    // length unit it is given, so the offset is the same throughout; an inch has the factor 0.5 *
    // 0.0254 = 0.0127.
    expectTargets(meters, {{u"m", 0.5, -0.5},
                           {u"mm", 0.0005, -0.5},
                           {u"\u00B5m", 5e-7, -0.5},
                           {u"cm", 0.005, -0.5},
                           {u"in", 0.0127, -0.5},
                           {u"ft", 0.1524, -0.5}});
    EXPECT_EQ(meters.GetBaseUnit().label, QStringLiteral("px"));
}

// When no target unit can be derived, the result is still usable: it holds the raw unit alone,
// which is then also the preferred one.
TEST_F(PreferredUnitsTest, FromLinearScaleGivesOnlyTheRawUnit)
{
    const Hn::LinearScale scale(0.05, 0, QStringLiteral("mm"), QString());
    // Before registration every unit is unknown.
    PreferredUnits units = PreferredUnits::fromLinearScale(scale, 100.0, pixel, QString());
    EXPECT_TRUE(units.GetTargetUnits(true).empty());
    EXPECT_EQ(units.getPreferredUnitId(), pixel);
    EXPECT_EQ(units.GetAllUnitIds(), std::vector<QString>{pixel});

    registerDefaultUnits();
    // A factor of 0 cannot be inverted, and "count" yields no target units even with the defaults
    // registered.
    for (const Hn::LinearScale& s : {Hn::LinearScale(0, 0, QStringLiteral("mm"), QString()),
                                     Hn::LinearScale(1, 0, QStringLiteral("count"), QString())})
    {
        units = PreferredUnits::fromLinearScale(s, 100.0, pixel, QString());
        EXPECT_TRUE(units.GetTargetUnits(true).empty());
        EXPECT_EQ(units.getPreferredUnitId(), pixel);
    }
}

// The getter returns the stored id only while that unit exists and passes the filter; otherwise it
// returns the base unit's id.
TEST_F(PreferredUnitsTest, PreferredIdFallsBackToTheBaseUnit)
{
    PreferredUnits units(QStringLiteral("raw"), QStringLiteral("Raw"));
    EXPECT_EQ(units.GetTypeIdentifier(), QStringLiteral("PreferredUnits"));
    EXPECT_EQ(units.getPreferredUnitId(), QStringLiteral("raw"));
    units.AppendTargetUnit(QStringLiteral("a"), QStringLiteral("A"), 2, 0);
    units.AppendTargetUnit(QStringLiteral("b"), QStringLiteral("B"), 3, 0);
    units.setPreferredUnitId(QStringLiteral("a"));
    EXPECT_EQ(units.getPreferredUnitId(), QStringLiteral("a"));
    units.setPreferredUnitId(QStringLiteral("missing"));
    EXPECT_EQ(units.getPreferredUnitId(), QStringLiteral("raw"));
    units.setPreferredUnitId(QStringLiteral("a"));
    // "a" is still there but hidden by the filter. The base unit is returned although the filter
    // does not list it.
    units.SetFilter({QStringLiteral("b")});
    EXPECT_EQ(units.getPreferredUnitId(), QStringLiteral("raw"));

    // Changing the base drops the target units, whose factors referred to the old one. An empty
    // label is replaced by the id, unlike in fromLinearScale.
    units.changeBaseUnit(QStringLiteral("counts"), QString());
    EXPECT_EQ(units.GetBaseUnit().label, QStringLiteral("counts"));
    EXPECT_TRUE(units.GetTargetUnits(true).empty());
    EXPECT_EQ(units.getPreferredUnitId(), QStringLiteral("counts"));
    units.AppendTargetUnit(QStringLiteral("a"), QStringLiteral("A"), 2, 0);
    // The filter {b} outlived the change of base and would still hide the new "a".
    units.ClearFilter();
    EXPECT_EQ(units.getPreferredUnitId(), QStringLiteral("a")); // the stored id survived
}

// isEmpty looks only at target units that pass the filter, so a family can hold units and still
// count as empty.
TEST_F(PreferredUnitsTest, ClearKeepsTheFilter)
{
    PreferredUnits units(QStringLiteral("raw"), QStringLiteral("Raw"));
    units.AppendTargetUnit(QStringLiteral("a"), QStringLiteral("A"), 2, 0);
    units.SetFilter({QStringLiteral("a")});
    EXPECT_FALSE(units.isEmpty());
    units.clear();
    EXPECT_TRUE(units.isEmpty());
    EXPECT_EQ(units.GetFilter(), std::vector<QString>{QStringLiteral("a")});
    units.AppendTargetUnit(QStringLiteral("b"), QStringLiteral("B"), 2, 0);
    EXPECT_TRUE(units.isEmpty()); // "b" does not pass the surviving filter
    units.AppendTargetUnit(QStringLiteral("a"), QStringLiteral("A"), 2, 0);
    EXPECT_FALSE(units.isEmpty());
}

// Copying is not a plain member copy: "b" does not pass the source's filter and is left out, while
// the filter, the preferred id and the sort orders are carried over.
TEST_F(PreferredUnitsTest, CopiesKeepOnlyPassingTargetUnits)
{
    PreferredUnits source(QStringLiteral("raw"), QStringLiteral("Raw"));
    source.AppendTargetUnit(QStringLiteral("a"), QStringLiteral("A"), 2, 0);
    source.AppendTargetUnit(QStringLiteral("b"), QStringLiteral("B"), 3, 1);
    source.AppendTargetUnit(QStringLiteral("c"), QStringLiteral("C"), 4, 0);
    source.SetSortOrder(QStringLiteral("c"), 0.5);
    source.SetFilter({QStringLiteral("raw"), QStringLiteral("c"), QStringLiteral("a")});
    source.setPreferredUnitId(QStringLiteral("c"));

    const auto check = [&](const PreferredUnits& copy) {
        EXPECT_EQ(copy.GetBaseUnit().id, QStringLiteral("raw"));
        const std::vector<Unit> targets = copy.GetTargetUnits(true);
        ASSERT_EQ(targets.size(), 2u);
        // The target list keeps the order of adding, so "a" stays ahead of "c" in spite of c's
        // sort order 0.5; the id list below has "c" first.
        EXPECT_EQ(targets[0].id, QStringLiteral("a"));
        EXPECT_EQ(targets[1].id, QStringLiteral("c"));
        EXPECT_EQ(targets[1].sortOrder, 0.5);
        EXPECT_EQ(copy.GetFilter(), source.GetFilter());
        EXPECT_EQ(copy.getPreferredUnitId(), QStringLiteral("c"));
        EXPECT_EQ(copy.GetAllUnitIds(),
                  (std::vector<QString>{QStringLiteral("raw"), QStringLiteral("c"), QStringLiteral("a")}));
    };
    check(PreferredUnits(source));
    const std::unique_ptr<Units> clone = source.Clone();
    // The cast throws std::bad_cast if the clone lost its derived type.
    check(dynamic_cast<const PreferredUnits&>(*clone));

    // Assignment has to replace what was there: "x" must not survive, nor the old base unit.
    PreferredUnits assigned(QStringLiteral("old"), QStringLiteral("Old"));
    assigned.AppendTargetUnit(QStringLiteral("x"), QStringLiteral("X"), 9, 0);
    assigned = source;
    check(assigned);

    // From a plain family: its passing units, its filter, its base as the preferred id.
    LengthUnits length;
    length.SetFilter({LengthUnits::Meter, LengthUnits::Inch});
    const PreferredUnits fromFamily(length);
    // Meter is the family's base unit and does not count as a target, which leaves the inch. It
    // keeps its sort order 4 from the family instead of being renumbered from 1.
    EXPECT_EQ(fromFamily.GetTargetUnits(true).size(), 1u);
    EXPECT_EQ(fromFamily.GetTargetUnits(true)[0].sortOrder, 4.0);
    EXPECT_EQ(fromFamily.GetFilter(), length.GetFilter());
    EXPECT_EQ(fromFamily.getPreferredUnitId(), LengthUnits::Meter);
}
} // namespace
