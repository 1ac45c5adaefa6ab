/*
 * Exercises the process-wide registry of unit families and the free functions that work on it.
 * Tests fill the registry with the default families or with hand-picked ones, then look up labels,
 * base units and scales by unit id, with or without the family's filter. The later tests derive
 * units across families, such as a displacement from a velocity and a time span. Since the
 * registry is shared, the fixture empties it around each of its tests.
 */
#include "Core/Common/UnitsRegistry.h"

#include "Core/Common/PreferredUnits.h"
#include "Core/Common/UnitFamilies.h"

#include "Utils/QtPrinters.h"
#include "ThrownMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace RTE;

namespace
{
//! Every test starts from an empty registry and leaves one behind.
class UnitsRegistryTest : public ::testing::Test
{
protected:
    // A family left over from one test would be visible in the next. Clearing on both sides also
    // keeps NothingRegisteredAtLoad, which runs without this fixture, independent of the test
    // order.
    void SetUp() override { registry().clear(); }
    void TearDown() override { registry().clear(); }
    static UnitsRegistry& registry() { return *UnitsRegistry::getInstance(); }
};

// One expected result: the id of a derived unit and how many of that unit one source unit gives
// over the time span.
struct Expected
{
    const char16_t* id;
    double factor;
};

// Compares position by position, so the order of the derived units is part of the check. The size
// assertion returns from this helper before the loop could index past the shorter list.
void expectUnits(const std::vector<Unit>& units, const std::vector<Expected>& expected)
{
    ASSERT_EQ(units.size(), expected.size());
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        EXPECT_EQ(units[i].id, QString::fromUtf16(expected[i].id)) << i;
        // The tolerance is relative because the factors run from 1e-7 to 1e8. Without fabs a
        // negative expected factor would give a negative tolerance, which no result can meet.
        EXPECT_NEAR(units[i].factorToBaseUnit, expected[i].factor, std::fabs(expected[i].factor) * 1e-12) << i;
        EXPECT_EQ(units[i].offsetToBaseUnit, 0.0);
        EXPECT_EQ(units[i].sortOrder, 0.0);
    }
}

// Nothing registers families when the library is loaded (and every test here leaves the
// registry empty behind it).
TEST(UnitsRegistry, NothingRegisteredAtLoad)
{
    // The flag true looks past a family's filter, so this also rules out a family that is present
    // but filtered.
    EXPECT_FALSE(UnitsRegistry::getInstance()->containsUnitId(QStringLiteral("m"), true));
    EXPECT_FALSE(UnitsRegistry::getInstance()->hasUnits<LengthUnits>());
}

TEST_F(UnitsRegistryTest, EmptyUntilDefaultsAreRegistered)
{
    EXPECT_EQ(UnitsRegistry::getSharedInstance().get(), UnitsRegistry::getInstance());
    const QString mm = LengthUnits::Millimeter;
    EXPECT_FALSE(registry().containsUnitId(mm, true));
    EXPECT_FALSE(registry().contains(LengthUnits::TypeIdentifier));
    EXPECT_FALSE(registry().hasUnits<TimeUnits>());
    // An unknown id serves as its own label, and the plural form just adds an s, hence "mms".
    // Lists come back empty instead.
    EXPECT_EQ(registry().getLabelForUnitId(mm), mm);
    EXPECT_EQ(registry().getPluralUnitLabel(mm), QStringLiteral("mms"));
    EXPECT_TRUE(registry().getLabelsForUnitId(mm).empty());
    EXPECT_EQ(registry().getBaseUnitForUnitId(mm, false), mm);
    // Asking for a family object has no fallback value to return, so it throws; the lookup by unit
    // id puts that id into the message.
    EXPECT_EQ(TestSupport::thrownMessage<InvalidArgumentError>([] { registry().getUnits<TimeUnits>(); }),
              QStringLiteral("Units not found."));
    EXPECT_EQ(TestSupport::thrownMessage<InvalidArgumentError>([&] { registry().getUnits(mm, false); }),
              QStringLiteral("No units object with the given unit id (mm) found."));
    // A scale that can't be found is the identity with empty texts, not an exception. Its empty
    // unit tells it apart from a real scale with factor 1.
    const Hn::LinearScale identity = registry().findScale(mm, LengthUnits::Meter, false);
    EXPECT_EQ(identity, Hn::LinearScale(1.0, 0.0, QString(), QString()));
    EXPECT_TRUE(getTimeRelatedUnits(mm, 100, TimeUnits::Microsecond).empty());
    EXPECT_FALSE(isVelocityBasedUnit(VelocityUnits::MeterPerSecond));
    // The empty family comes from the registry itself and is available although nothing was
    // registered.
    EXPECT_EQ(registry().getEmptyUnits().GetTypeIdentifier(), QStringLiteral("EmptyUnits"));
    EXPECT_EQ(registry().getEmptyUnits().GetBaseUnit().label, QStringLiteral("Off"));
}

TEST_F(UnitsRegistryTest, DefaultFamiliesInOrder)
{
    registerDefaultUnits();
    registerDefaultUnits(); // changes nothing
    const char* registered[] = {"Acceleration",       "Angle",      "Concentration", "Force",
                                "Frequency",          "Length",     "Parts-per",     "Pressure",
                                "StrainAcceleration", "StrainRate", "Strain",        "TemperaturePrecision",
                                "Temperature",        "Time",       "Velocity"};
    for (const char* type : registered)
        EXPECT_TRUE(registry().contains(QString::fromLatin1(type))) << type;
    // These families exist as classes but are left out of the defaults, so code that needs one
    // must register it itself.
    for (const QString& type :
         {ArbitraryUnits::TypeIdentifier, DimensionlessUnits::TypeIdentifier, DiopterUnits::TypeIdentifier,
          EmptyUnits::TypeIdentifier, RamanShiftUnits::TypeIdentifier, StrainRate2Units::TypeIdentifier,
          SwirlingStrengthDimensionlessUnits::TypeIdentifier, SwirlingStrengthDimensionfulUnits::TypeIdentifier})
        EXPECT_FALSE(registry().contains(type)) << type.toStdString();

    // "K" is the base of the temperature family but a label only in the precision family,
    // whose id is "KPrecision".
    EXPECT_EQ(registry().getUnits(TemperatureUnits::Kelvin, false).GetTypeIdentifier(),
              TemperatureUnits::TypeIdentifier);
    // The ids "mS" for strain and "ms" for time differ in case alone, so these two lookups would
    // collide if ids were compared without case.
    EXPECT_EQ(registry().getUnits(StrainUnits::MilliStrain, false).GetTypeIdentifier(), StrainUnits::TypeIdentifier);
    EXPECT_EQ(registry().getUnits(TimeUnits::Millisecond, false).GetTypeIdentifier(), TimeUnits::TypeIdentifier);
    // Comparing addresses shows that lookup by type and lookup by unit id reach the same stored
    // object, not equal copies.
    EXPECT_EQ(&registry().getUnits<TimeUnits>(), &registry().getUnits(TimeUnits::Hour, true));
}

TEST_F(UnitsRegistryTest, LabelsAndPluralLabels)
{
    registerDefaultUnits();
    // Pixel and voxel take a plural s, while registered symbols such as "mm" stay as they are.
    // "count" belongs to no default family and gets the s of the fallback, which is why "mm" gives
    // "mms" in an empty registry.
    EXPECT_EQ(registry().getPluralUnitLabel(LengthUnits::Pixel), QStringLiteral("pixels"));
    EXPECT_EQ(registry().getPluralUnitLabel(LengthUnits::Voxel), QStringLiteral("voxels"));
    EXPECT_EQ(registry().getPluralUnitLabel(QStringLiteral("mm")), QStringLiteral("mm"));
    EXPECT_EQ(registry().getPluralUnitLabel(QStringLiteral("count")), QStringLiteral("counts"));
    EXPECT_EQ(registry().getPluralUnitLabel(AccelerationUnits::MeterPerSecond2), QString::fromUtf16(u"m/s\u00B2"));
    EXPECT_EQ(registry().getLabelForUnitId(TemperaturePrecisionUnits::CelsiusPrecisionId),
              QString::fromUtf16(u"\u00B0C"));
    EXPECT_EQ(registry().getLabelForUnitId(QStringLiteral("count")), QStringLiteral("count"));
    // One id yields the labels of its whole family, base unit first, not just its own label.
    EXPECT_EQ(registry().getLabelsForUnitId(VelocityUnits::MillimeterPerSecond),
              (std::vector<QString>{QStringLiteral("m/s"), QStringLiteral("mm/s"), QString::fromUtf16(u"\u00B5m/s")}));
    EXPECT_EQ(registry().getBaseUnitForUnitId(LengthUnits::Inch, false), LengthUnits::Meter);
    // Without a family the id is taken as its own base unit.
    EXPECT_EQ(registry().getBaseUnitForUnitId(QStringLiteral("count"), false), QStringLiteral("count"));
}

TEST_F(UnitsRegistryTest, ScalesAndSameUnits)
{
    registerDefaultUnits();
    const Hn::LinearScale mmToM = registry().findScale(QStringLiteral("mm"), QStringLiteral("m"), false);
    // A length of 1 mm is 0.001 m, and the scale carries the target's unit, not the source's.
    EXPECT_EQ(mmToM.getFactor(), 0.001);
    EXPECT_EQ(mmToM.getOffset(), 0.0);
    EXPECT_EQ(mmToM.getUnit(), QStringLiteral("m"));
    EXPECT_EQ(registry().findScale(QStringLiteral("mm"), QStringLiteral("m/s"), false),
              Hn::LinearScale(1.0, 0.0, QString(), QString()));
    // Pressure needs a factor alone, 1 psi giving 6894.65 Pa, while temperature needs an offset
    // too: 0 °C must give 273.15 K, which a pure factor would leave at 0.
    const Hn::LinearScale psi = registry().findScale(PressureUnits::PSI, PressureUnits::Pascal, false);
    EXPECT_EQ(psi.getScaled(1), 6894.65);
    const Hn::LinearScale celsius = registry().findScale(TemperatureUnits::Celsius, TemperatureUnits::Kelvin, false);
    EXPECT_DOUBLE_EQ(celsius.getScaled(0), 273.15);

    // Two ids match when one family holds both, or when they are equal even though no family knows
    // them, as with "count". Two different unknown ids don't match.
    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {{"mm", "m/s", false},         {"mm", "in", true},  {"count", "count", true},
                 {"count", "unscaled", false}, {"ms", "mS", false}, {"h", "min", true}};
    for (const auto& c : cases)
        EXPECT_EQ(registry().isSameUnits(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.same)
            << c.a << " " << c.b;
}

TEST_F(UnitsRegistryTest, FilterOfARegisteredFamily)
{
    // The filter has to be set before the move, since registering hands ownership of the family to
    // the registry.
    auto length = std::make_unique<LengthUnits>();
    length->SetFilter({LengthUnits::Meter, LengthUnits::Millimeter});
    registry().registerUnits(std::move(length));
    // The last argument decides whether the filter is ignored. With false the inch counts as
    // unknown, so the calls below take the fallbacks: its base is itself and its scale to meter
    // has factor 1.0. With true the real values appear, meter and 0.0254.
    EXPECT_FALSE(registry().containsUnitId(LengthUnits::Inch, false));
    EXPECT_TRUE(registry().containsUnitId(LengthUnits::Inch, true));
    EXPECT_EQ(registry().getBaseUnitForUnitId(LengthUnits::Inch, false), LengthUnits::Inch);
    EXPECT_EQ(registry().getBaseUnitForUnitId(LengthUnits::Inch, true), LengthUnits::Meter);
    EXPECT_EQ(registry().getLabelsForUnitId(LengthUnits::Meter),
              (std::vector<QString>{QStringLiteral("m"), QStringLiteral("mm")}));
    EXPECT_EQ(registry().findScale(LengthUnits::Inch, LengthUnits::Meter, false).getFactor(), 1.0);
    EXPECT_EQ(registry().findScale(LengthUnits::Inch, LengthUnits::Meter, true).getFactor(), 0.0254);
}

TEST_F(UnitsRegistryTest, SecondFamilyOfATypeIsDropped)
{
    auto first = std::make_unique<LengthUnits>();
    // The extra unit "km" marks the first family. If either later registration replaced it, the
    // plain LengthUnits would lack "km" and the check below would fail.
    first->AppendTargetUnit(QStringLiteral("km"), QStringLiteral("km"), 1000, 0);
    registry().registerUnits(std::move(first));
    registry().registerUnits<LengthUnits>();
    registerDefaultUnits();
    EXPECT_TRUE(registry().containsUnitId(QStringLiteral("km"), false));
    registry().clear();
    EXPECT_FALSE(registry().containsUnitId(QStringLiteral("m"), false));
    // Clearing removes the registered families but leaves the empty family usable.
    EXPECT_EQ(registry().getEmptyUnits().GetBaseUnit().id, QStringLiteral("None"));
}

TEST_F(UnitsRegistryTest, VelocityAndAccelerationBasedUnits)
{
    registerDefaultUnits();
    EXPECT_TRUE(isVelocityBasedUnit(QStringLiteral("mm/s")));
    // The strain rate unit "1/s" counts as velocity-based, just as "1/s^2" counts as
    // acceleration-based below, though neither contains a length.
    EXPECT_TRUE(isVelocityBasedUnit(QStringLiteral("1/s")));
    EXPECT_FALSE(isVelocityBasedUnit(QStringLiteral("mm")));
    EXPECT_TRUE(isAccelerationBasedUnit(QString::fromUtf16(u"\u00B5m/s^2")));
    EXPECT_TRUE(isAccelerationBasedUnit(QStringLiteral("1/s^2")));
    EXPECT_FALSE(isAccelerationBasedUnit(QStringLiteral("m/s")));
}

TEST_F(UnitsRegistryTest, TimeRelatedUnits)
{
    registerDefaultUnits();
    // A result factor is the source unit's factor to its base, combined with the span in seconds,
    // then divided by the target's factor. For 1 mm/s over 100 µs that is 0.001 * 1e-4 = 1e-7 m,
    // or 1e-7 / 0.0254 in.
    const QString us = TimeUnits::Microsecond;
    // Rule 1: velocity over 100 µs gives displacements.
    expectUnits(getTimeRelatedUnits(QStringLiteral("mm/s"), 100, us), {{u"m", 1e-7},
                                                                       {u"mm", 1e-4},
                                                                       {u"\u00B5m", 0.1},
                                                                       {u"cm", 1e-5},
                                                                       {u"in", 1e-7 / 0.0254},
                                                                       {u"ft", 1e-7 / 0.3048}});
    // Rule 2: displacement over 100 µs gives velocities.
    expectUnits(getTimeRelatedUnits(QStringLiteral("mm"), 100, us),
                {{u"m/s", 10}, {u"mm/s", 10000}, {u"\u00B5m/s", 10000000}});
    // Rule 3: acceleration over 2 s gives displacements: 1 m/s^2 * 4 s^2 = 4 m.
    expectUnits(getTimeRelatedUnits(QStringLiteral("m/s^2"), 2, TimeUnits::Second),
                {{u"m", 4}, {u"mm", 4000}, {u"\u00B5m", 4e6}, {u"cm", 400}, {u"in", 4 / 0.0254}, {u"ft", 4 / 0.3048}});
    // Rule 5: strain rate over 1 ms gives strains; rule 6 the other way.
    expectUnits(getTimeRelatedUnits(QStringLiteral("1/s"), 1, TimeUnits::Millisecond),
                {{u"S", 0.001}, {u"\u00B5S", 1000}, {u"mS", 1}, {u"%_Strain", 0.1}});
    // One mS is 0.001 S; spread over 2 s it gives 0.0005 1/s.
    expectUnits(getTimeRelatedUnits(QStringLiteral("mS"), 2, TimeUnits::Second), {{u"1/s", 0.0005}});
    // Rule 7: strain acceleration over 10 s.
    expectUnits(getTimeRelatedUnits(QStringLiteral("1/s^2"), 10, TimeUnits::Second),
                {{u"S", 100}, {u"\u00B5S", 1e8}, {u"mS", 1e5}, {u"%_Strain", 1e4}});
    // A negative span gives negative factors.
    expectUnits(getTimeRelatedUnits(QStringLiteral("m"), -1, TimeUnits::Second),
                {{u"m/s", -1}, {u"mm/s", -1000}, {u"\u00B5m/s", -1e6}});

    // An empty list is the answer whenever no derivation exists: a zero span, a span unit that
    // isn't a time, a source family without a rule, or an unknown source unit. The plain text "us"
    // is not the id of the microsecond, so it fails like "mm" does.
    EXPECT_TRUE(getTimeRelatedUnits(QStringLiteral("mm"), 0, us).empty());
    EXPECT_TRUE(getTimeRelatedUnits(QStringLiteral("mm"), 1, QStringLiteral("mm")).empty());
    EXPECT_TRUE(getTimeRelatedUnits(QStringLiteral("mm"), 1, QStringLiteral("us")).empty());
    EXPECT_TRUE(getTimeRelatedUnits(TemperatureUnits::Kelvin, 1, us).empty());
    EXPECT_TRUE(getTimeRelatedUnits(QStringLiteral("count"), 1, us).empty());
    // NaN is not 0: it goes on and gives NaN factors.
    const std::vector<Unit> nan = getTimeRelatedUnits(QStringLiteral("mm"), std::nan(""), us);
    // The three velocity units must be there before the first one is read, so this has to be an
    // assertion that ends the test.
    ASSERT_EQ(nan.size(), 3u);
    EXPECT_TRUE(std::isnan(nan[0].factorToBaseUnit));
}

TEST_F(UnitsRegistryTest, LengthGivesAccelerationsOnlyWithoutVelocities)
{
    // Velocities are left out on purpose: with them registered, a length over time would give
    // velocities and the rule for accelerations would not be reached.
    registry().registerUnits<LengthUnits>();
    registry().registerUnits<AccelerationUnits>();
    registry().registerUnits<StrainRate2Units>();
    registry().registerUnits<StrainAccelerationUnits>();
    // Rule 4: 1 m over 2 s squared is 0.25 m/s^2.
    expectUnits(getTimeRelatedUnits(QStringLiteral("m"), 2, TimeUnits::Second),
                {{u"m/s^2", 0.25}, {u"mm/s^2", 250}, {u"\u00B5m/s^2", 250000}});
    // Rule 8: strain rate squared over 10 s.
    expectUnits(getTimeRelatedUnits(QStringLiteral("%_StrainRate"), 10, TimeUnits::Second), {{u"1/s^2", 0.0001}});
    // The same call now switches to velocities, although their family was registered last, so the
    // choice follows the rules and not the order of registration.
    registry().registerUnits<VelocityUnits>();
    EXPECT_EQ(getTimeRelatedUnits(QStringLiteral("m"), 2, TimeUnits::Second)[0].id, QStringLiteral("m/s"));
}
} // namespace
