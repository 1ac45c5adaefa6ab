/*
 * Pins the unit families to a literal catalogue of ids, labels, factors, offsets and order. Each
 * catalogue entry pairs a factory with its expected rows, and the same check runs on a newly made
 * object and on its clone. Separate tests cover the static id strings, conversions, ids that a
 * family does not offer, and what cloning, copying and assigning do with target units and filters.
 * ArbitraryUnits is not in the catalogue, since its base unit is chosen when it is constructed,
 * and has a test of its own.
 */
#include "Core/Common/UnitFamilies.h"

#include "Core/Common/UnitConstants.h"

#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace RTE;

namespace
{
QString u16(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Expected data of one unit. The id identifies it and the label is what is shown, and they can
// differ: "%_Strain" and "%_StrainRate" are separate ids that share the label "%".
struct Row
{
    const char16_t* id;
    const char16_t* label;
    // Multiplies a value in this unit to give the base unit: 5 mm is 5 * 0.001 = 0.005 m.
    double factor;
    double offset;
};

struct Family
{
    // A factory instead of an object, so that each use starts from a family nobody has changed.
    std::function<std::unique_ptr<Units>()> make;
    const char16_t* typeIdentifier;
    std::vector<Row> units; // base unit first, then the target units in display order
};

// Gives every family the same function signature, so make<LengthUnits> and the others fit into one
// table column. T must derive from Units and have a default constructor.
template <typename T>
std::unique_ptr<Units> make()
{
    return std::make_unique<T>();
}

// The catalogue: every family with its base unit and target units, as published.
const std::vector<Family>& catalogue()
{
    // Built once on the first call and then shared, so the returned reference stays valid for the
    // whole run. The order of the rows is part of the expectation, because a row's index is
    // compared with the unit's sort order. A new unit therefore has to be entered at its display
    // position, not simply at the end.
    static const std::vector<Family> families = {
        {make<AccelerationUnits>,
         u"Acceleration",
         {{u"m/s^2", u"m/s\u00B2", 1, 0},
          {u"mm/s^2", u"mm/s\u00B2", 0.001, 0},
          {u"\u00B5m/s^2", u"\u00B5m/s\u00B2", 0.000001, 0}}},
        {make<AngleUnits>, u"Angle", {{u"rad", u"rad", 1, 0}, {u"\u00B0", u"\u00B0", 0.017453292519943295, 0}}},
        {make<ConcentrationUnits>, u"Concentration", {{u"pH", u"pH", 1, 0}}},
        {make<DimensionlessUnits>, u"Dimensionless", {{u"", u"", 1, 0}}},
        {make<DiopterUnits>, u"Diopter", {{u"dpt", u"dpt", 1, 0}, {u"mdpt", u"mdpt", 0.001, 0}}},
        {make<EmptyUnits>, u"EmptyUnits", {{u"None", u"Off", 1, 0}}},
        {make<ForceUnits>,
         u"Force",
         {{u"N", u"N", 1, 0},
          {u"mN", u"mN", 0.001, 0},
          {u"kN", u"kN", 1000, 0},
          {u"MN", u"MN", 1000000, 0},
          {u"GN", u"GN", 1000000000, 0}}},
        {make<FrequencyUnits>,
         u"Frequency",
         {{u"Hz", u"Hz", 1, 0},
          {u"kHz", u"kHz", 1000, 0},
          {u"MHz", u"MHz", 1000000, 0},
          {u"GHz", u"GHz", 1000000000, 0}}},
        {make<LengthUnits>,
         u"Length",
         {{u"m", u"m", 1, 0},
          {u"mm", u"mm", 0.001, 0},
          {u"\u00B5m", u"\u00B5m", 0.000001, 0},
          {u"cm", u"cm", 0.01, 0},
          {u"in", u"in", 0.0254, 0},
          {u"ft", u"ft", 0.3048, 0}}},
        {make<PartsPerUnit>,
         u"Parts-per",
         {{u"ppm", u"ppm", 1, 0},
          {u"ppb", u"ppb", 0.001, 0},
          {u"ppt", u"ppt", 0.000001, 0},
          {u"ppq", u"ppq", 0.000000001, 0}}},
        {make<PressureUnits>,
         u"Pressure",
         {{u"Pa", u"Pa", 1, 0},
          {u"mPa", u"mPa", 0.001, 0},
          {u"kPa", u"kPa", 1000, 0},
          {u"MPa", u"MPa", 1000000, 0},
          {u"GPa", u"GPa", 1000000000, 0},
          {u"mbar", u"mbar", 100, 0},
          {u"bar", u"bar", 100000, 0},
          {u"kbar", u"kbar", 100000000, 0},
          {u"psi", u"psi", 6894.65, 0}}},
        {make<RamanShiftUnits>, u"Raman Shift", {{u"1/cm", u"1/cm", 1, 0}}},
        {make<StrainAccelerationUnits>, u"StrainAcceleration", {{u"1/s^2", u"1/s\u00B2", 1, 0}}},
        {make<StrainRateUnits>, u"StrainRate", {{u"1/s", u"1/s", 1, 0}}},
        {make<StrainRate2Units>, u"StrainRate2", {{u"S^2", u"S\u00B2", 1, 0}, {u"%_StrainRate", u"%", 0.01, 0}}},
        {make<StrainUnits>,
         u"Strain",
         {{u"S", u"S", 1, 0},
          {u"\u00B5S", u"\u00B5S", 0.000001, 0},
          {u"mS", u"mS", 0.001, 0},
          {u"%_Strain", u"%", 0.01, 0}}},
        {make<SwirlingStrengthDimensionlessUnits>,
         u"SwirlingStrengthDimensionless",
         {{u"S^4", u"S\u2074", 1, 0}, {u"%_SwirlingStrength", u"%", 0.01, 0}}},
        {make<SwirlingStrengthDimensionfulUnits>, u"SwirlingStrengthDimensionful", {{u"1/s^4", u"1/s\u2074", 1, 0}}},
        {make<TemperaturePrecisionUnits>,
         u"TemperaturePrecision",
         {{u"KPrecision", u"K", 1, 0}, {u"CPrecision", u"\u00B0C", 1, 0}}},
        {make<TemperatureUnits>, u"Temperature", {{u"K", u"K", 1, 0}, {u"\u00B0C", u"\u00B0C", 1, 273.15}}},
        {make<TimeUnits>,
         u"Time",
         {{u"s", u"s", 1, 0},
          {u"ms", u"ms", 0.001, 0},
          {u"\u00B5s", u"\u00B5s", 0.000001, 0},
          {u"ns", u"ns", 0.000000001, 0},
          {u"ps", u"ps", 0.000000000001, 0},
          {u"min", u"min", 60, 0},
          {u"h", u"h", 3600, 0}}},
        {make<VelocityUnits>,
         u"Velocity",
         {{u"m/s", u"m/s", 1, 0}, {u"mm/s", u"mm/s", 0.001, 0}, {u"\u00B5m/s", u"\u00B5m/s", 0.000001, 0}}},
    };
    return families;
}

// Compares one family with its rows. It returns void because the ASSERT macros require that, and a
// failing ASSERT leaves only this function, so the remaining families are still checked.
void expectFamily(const Units& units, const Family& family)
{
    const QString type = u16(family.typeIdentifier);
    EXPECT_EQ(units.GetTypeIdentifier(), type);
    const std::vector<Unit> all = units.GetAllUnits(true);
    // Must stop here on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(all.size(), family.units.size()) << type.toStdString();
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        const Row& row = family.units[i];
        EXPECT_EQ(all[i].id, u16(row.id)) << type.toStdString() << " " << i;
        EXPECT_EQ(all[i].label, u16(row.label)) << type.toStdString() << " " << i;
        // Exact comparison, with no tolerance: the factor has to be the very double written in the
        // catalogue, so 6894.65 for psi cannot be replaced by a more precise figure without
        // changing the table.
        EXPECT_EQ(all[i].factorToBaseUnit, row.factor) << type.toStdString() << " " << i;
        EXPECT_EQ(all[i].offsetToBaseUnit, row.offset) << type.toStdString() << " " << i;
        // The base unit has sort order 0 and the targets count up from 1, so in the length family
        // "cm" must have 3.
        EXPECT_EQ(all[i].sortOrder, static_cast<double>(i)) << type.toStdString() << " " << i;
    }
    // A new family, and a clone of one, starts without a filter.
    EXPECT_TRUE(units.GetFilter().empty());
}

TEST(UnitFamilies, CatalogueIsExact)
{
    for (const Family& family : catalogue())
    {
        const std::unique_ptr<Units> units = family.make();
        expectFamily(*units, family);
        // The temporary pointer returned by Clone lives until the end of the full statement, so
        // the reference stays valid during the check.
        expectFamily(*units->Clone(), family);
    }
}

// Checks the constants that other code uses to name units. The catalogue test compares ids with
// literals only, so a constant that differs from its family's id would not be noticed there. Some
// entries, such as "cm/s^2" and "pixel", belong to no catalogue row at all.
TEST(UnitFamilies, StaticIdsAndTypeIdentifiers)
{
    const struct
    {
        // Refers to the static string itself, so the table holds no copies.
        const QString& value;
        const char16_t* text;
    } statics[] = {
        {AccelerationUnits::TypeIdentifier, u"Acceleration"},
        {AccelerationUnits::MeterPerSecond2, u"m/s^2"},
        {AccelerationUnits::MillimeterPerSecond2, u"mm/s^2"},
        {AccelerationUnits::MicrometerPerSecond2, u"\u00B5m/s^2"},
        {AccelerationUnits::CentimeterPerSecond2, u"cm/s^2"},
        {AngleUnits::Radian, u"rad"},
        {AngleUnits::Degree, u"\u00B0"},
        {ArbitraryUnits::TypeIdentifier, u"ArbitraryUnits"},
        {ConcentrationUnits::pH, u"pH"},
        {DimensionlessUnits::Dimensionless, u""},
        {DiopterUnits::Diopter, u"dpt"},
        {DiopterUnits::MilliDiopter, u"mdpt"},
        {ForceUnits::Newton, u"N"},
        {ForceUnits::MilliNewton, u"mN"},
        {ForceUnits::KiloNewton, u"kN"},
        {ForceUnits::MegaNewton, u"MN"},
        {ForceUnits::GigaNewton, u"GN"},
        {FrequencyUnits::Hertz, u"Hz"},
        {FrequencyUnits::Kilohertz, u"kHz"},
        {FrequencyUnits::Megahertz, u"MHz"},
        {FrequencyUnits::Gigahertz, u"GHz"},
        {LengthUnits::Meter, u"m"},
        {LengthUnits::Millimeter, u"mm"},
        {LengthUnits::Micrometer, u"\u00B5m"},
        {LengthUnits::Centimeter, u"cm"},
        {LengthUnits::Inch, u"in"},
        {LengthUnits::Foot, u"ft"},
        {LengthUnits::Pixel, u"pixel"},
        {LengthUnits::Voxel, u"voxel"},
        {LengthUnits::Point, u"pt"},
        {PartsPerUnit::PartsPerMillion, u"ppm"},
        {PartsPerUnit::PartsPerBillion, u"ppb"},
        {PartsPerUnit::PartsPerTrillion, u"ppt"},
        {PartsPerUnit::PartsPerQuadrillion, u"ppq"},
        {PressureUnits::Pascal, u"Pa"},
        {PressureUnits::Millipascal, u"mPa"},
        {PressureUnits::Kilopascal, u"kPa"},
        {PressureUnits::Megapascal, u"MPa"},
        {PressureUnits::Gigapascal, u"GPa"},
        {PressureUnits::Millibar, u"mbar"},
        {PressureUnits::Bar, u"bar"},
        {PressureUnits::Kilobar, u"kbar"},
        {PressureUnits::PSI, u"psi"},
        {RamanShiftUnits::RamanShift, u"1/cm"},
        {StrainAccelerationUnits::OnePerSecond2, u"1/s^2"},
        {StrainRateUnits::OnePerSecond, u"1/s"},
        {StrainRate2Units::StrainSquared, u"S^2"},
        {StrainRate2Units::Percent, u"%_StrainRate"},
        {StrainUnits::Strain, u"S"},
        {StrainUnits::MicroStrain, u"\u00B5S"},
        {StrainUnits::MilliStrain, u"mS"},
        {StrainUnits::PercentStrain, u"%_Strain"},
        {SwirlingStrengthDimensionlessUnits::StrainFourthPower, u"S^4"},
        {SwirlingStrengthDimensionlessUnits::Percent, u"%_SwirlingStrength"},
        {SwirlingStrengthDimensionfulUnits::OnePerSecond4, u"1/s^4"},
        {TemperaturePrecisionUnits::KelvinPrecisionId, u"KPrecision"},
        {TemperaturePrecisionUnits::CelsiusPrecisionId, u"CPrecision"},
        {TemperatureUnits::Kelvin, u"K"},
        {TemperatureUnits::Celsius, u"\u00B0C"},
        {TimeUnits::Second, u"s"},
        {TimeUnits::Millisecond, u"ms"},
        {TimeUnits::Microsecond, u"\u00B5s"},
        {TimeUnits::Nanosecond, u"ns"},
        {TimeUnits::Picosecond, u"ps"},
        {TimeUnits::Minute, u"min"},
        {TimeUnits::Hour, u"h"},
        {VelocityUnits::MeterPerSecond, u"m/s"},
        {VelocityUnits::MillimeterPerSecond, u"mm/s"},
        {VelocityUnits::MicrometerPerSecond, u"\u00B5m/s"},
        {Constants::Common::Unscaled, u"unscaled"},
        {Constants::Common::Count, u"count"},
        {Constants::Common::Counts, u"counts"},
        {Constants::Plot::NoneId, u"None"},
        {Constants::Plot::NoneIdLabel, u"Off"},
        {Constants::Plot::NotSetId, u"NotSet"},
        {Constants::ParticleField::DiameterID, u"Diameter"},
        {Constants::ParticleField::NumCamerasTriangulation, u"Number of cameras triangulation"},
        {Constants::ParticleField::AbsoluteIntensity, u"Absolute intensity"},
        {Constants::ParticleField::NumCamerasDepthMap, u"Camera coverage"},
        {Constants::ParticleField::MajorAxisID, u"Major axis"},
        {Constants::ParticleField::MinorAxisID, u"Minor axis"},
        {Constants::ParticleField::AngleID, u"Angle"},
        {Constants::ParticleField::CentricityID, u"Centricity"},
    };
    // No label is needed, as a failure prints both strings.
    for (const auto& s : statics)
        EXPECT_EQ(s.value, u16(s.text));
}

TEST(UnitFamilies, ConversionsOfTheCatalogue)
{
    const TemperatureUnits temperature;
    // Convert takes the value, then the unit it is in, then the unit wanted.
    EXPECT_DOUBLE_EQ(temperature.Convert(0, TemperatureUnits::Celsius, TemperatureUnits::Kelvin), 273.15);
    EXPECT_DOUBLE_EQ(temperature.Convert(300, TemperatureUnits::Kelvin, TemperatureUnits::Celsius), 300 - 273.15);
    // The scale from kelvin to Celsius inverts the catalogue row: factor 1 and offset -273.15, so
    // 300 K gives 26.85. Swapping the two ids, as below, flips the sign of the offset.
    const Hn::LinearScale toCelsius = temperature.GetScale(TemperatureUnits::Kelvin, TemperatureUnits::Celsius);
    EXPECT_EQ(toCelsius.getFactor(), 1.0);
    EXPECT_EQ(toCelsius.getOffset(), -273.15);
    const Hn::LinearScale toKelvin = temperature.GetScale(TemperatureUnits::Celsius, TemperatureUnits::Kelvin);
    EXPECT_EQ(toKelvin.getFactor(), 1.0);
    EXPECT_EQ(toKelvin.getOffset(), 273.15);

    const TemperaturePrecisionUnits precision;
    EXPECT_EQ(precision.Convert(1, TemperaturePrecisionUnits::CelsiusPrecisionId,
                                TemperaturePrecisionUnits::KelvinPrecisionId),
              1.0);

    // Can be compared exactly, because 1 times the stored factor needs no rounding.
    EXPECT_EQ(PressureUnits().Convert(1, PressureUnits::PSI, PressureUnits::Pascal), 6894.65);
    // The result of a multiplication, so it is compared with the small tolerance of
    // EXPECT_DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(AngleUnits().Convert(180, AngleUnits::Degree, AngleUnits::Radian), 3.141592653589793);
    // Neither unit is the base, so both factors take part: 0.3048 / 0.0254 = 12.
    EXPECT_DOUBLE_EQ(LengthUnits().Convert(1, LengthUnits::Foot, LengthUnits::Inch), 12.0);
}

TEST(UnitFamilies, IdsOutsideTheirFamilies)
{
    // The constants tested here exist as strings on the class, but the family has no unit for
    // them. Code must not assume that an id declared on a class can be converted by it.
    const LengthUnits length;
    // The count includes the base unit: metre plus five targets.
    EXPECT_EQ(length.GetUnitCount(), 6u);
    for (const QString& id : {LengthUnits::Pixel, LengthUnits::Voxel, LengthUnits::Point})
        EXPECT_FALSE(length.HasUnitId(id)) << id.toStdString();
    const AccelerationUnits acceleration;
    EXPECT_EQ(acceleration.GetUnitCount(), 3u);
    EXPECT_FALSE(acceleration.HasUnitId(AccelerationUnits::CentimeterPerSecond2));

    // The micro sign, not "u" and not the Greek mu.
    const TimeUnits time;
    // Two UTF-16 units, the micro sign and the "s".
    EXPECT_EQ(TimeUnits::Microsecond.size(), 2);
    // U+00B5 looks the same as the Greek letter U+03BC in many fonts, but ids are compared by
    // character, so text typed with the other one finds no unit.
    EXPECT_EQ(TimeUnits::Microsecond.at(0).unicode(), 0xB5);
    EXPECT_FALSE(time.HasUnitId(QStringLiteral("us")));
    EXPECT_FALSE(time.HasUnitId(u16(u"\u03BCs")));
    // Ids are case-sensitive: "mS" is a strain, "ms" a time.
    EXPECT_FALSE(time.HasUnitId(StrainUnits::MilliStrain));
}

// Cloning EmptyUnits gives a newly made family and drops whatever was added to the source, unlike
// ArbitraryUnits below, whose clone keeps its target units.
TEST(UnitFamilies, EmptyUnitsCloneIsFresh)
{
    EmptyUnits empty;
    empty.AppendTargetUnit(QStringLiteral("x"), QStringLiteral("X"), 2, 0);
    // Both the extra unit and the filter are set so that either one would be seen if it were
    // carried over.
    empty.SetFilter({QStringLiteral("x")});
    const std::unique_ptr<Units> clone = empty.Clone();
    EXPECT_EQ(clone->GetTypeIdentifier(), QStringLiteral("EmptyUnits"));
    // Just the base unit is left; "x" is gone.
    EXPECT_EQ(clone->GetAllUnitIds(), std::vector<QString>{QStringLiteral("None")});
    EXPECT_TRUE(clone->GetFilter().empty());
}

TEST(UnitFamilies, ArbitraryUnits)
{
    // With an empty label, the id takes its place, so the label becomes "raw".
    ArbitraryUnits units(QStringLiteral("raw"), QString());
    EXPECT_EQ(units.GetTypeIdentifier(), QStringLiteral("ArbitraryUnits"));
    EXPECT_EQ(units.GetBaseUnit().label, QStringLiteral("raw"));
    units.AppendTargetUnit(QStringLiteral("a"), QStringLiteral("A"), 2, 0);
    units.AppendTargetUnit(QStringLiteral("b"), QStringLiteral("B"), 3, 0);
    // The filter lets "raw" and "a" through and holds back "b". The clone, the copy and the
    // assignment below all start from this state and treat "b" and the filter differently.
    units.SetFilter({QStringLiteral("raw"), QStringLiteral("a")});

    // The clone keeps every target unit and no filter.
    const std::unique_ptr<Units> clone = units.Clone();
    // Both "a" and "b" are there, even though the source's filter excludes "b".
    EXPECT_EQ(clone->GetTargetUnits(true).size(), 2u);
    EXPECT_TRUE(clone->GetFilter().empty());
    EXPECT_EQ(clone->GetBaseUnit().id, QStringLiteral("raw"));

    // Copies keep only the passing target units, without the source's filter.
    const ArbitraryUnits copy(units);
    // Stops the test if the list has another length, because the next line reads element 0.
    ASSERT_EQ(copy.GetTargetUnits(true).size(), 1u);
    EXPECT_EQ(copy.GetTargetUnits(true)[0].id, QStringLiteral("a"));
    EXPECT_TRUE(copy.GetFilter().empty());

    // The target gets a base unit, a target unit and a filter of its own, to show which of them an
    // assignment replaces.
    ArbitraryUnits assigned(QStringLiteral("other"), QStringLiteral("Other"));
    assigned.AppendTargetUnit(QStringLiteral("old"), QStringLiteral("Old"), 5, 0);
    assigned.SetFilter({QStringLiteral("other")});
    assigned = units;
    EXPECT_EQ(assigned.GetBaseUnit().id, QStringLiteral("raw"));
    // "old" was replaced rather than merged with, and "b" was left out because the source's filter
    // does not pass it.
    ASSERT_EQ(assigned.GetTargetUnits(true).size(), 1u);
    EXPECT_EQ(assigned.GetTargetUnits(true)[0].id, QStringLiteral("a"));
    // Assignment leaves the filter of the left-hand side in place, even though no unit called
    // "other" remains. Code that assigns has to reset the filter itself if it should match the new
    // units.
    EXPECT_EQ(assigned.GetFilter(), std::vector<QString>{QStringLiteral("other")});

    // The last argument decides about the target units: false keeps them, true removes them. The
    // empty label is again filled from the id.
    assigned.ChangeBaseUnit(Unit(QStringLiteral("new"), QString(), 1, 0, 4), false);
    EXPECT_EQ(assigned.GetBaseUnit().label, QStringLiteral("new"));
    // The unit was passed with 4 as its last value, yet the base unit ends up with sort order 0,
    // which keeps it ahead of the targets.
    EXPECT_EQ(assigned.GetBaseUnit().sortOrder, 0.0);
    EXPECT_EQ(assigned.GetTargetUnits(true).size(), 1u);
    // This overload takes id and label directly, and here a label is given, so "N2" is used
    // instead of the id.
    assigned.ChangeBaseUnit(QStringLiteral("n2"), QStringLiteral("N2"), true);
    EXPECT_EQ(assigned.GetBaseUnit().label, QStringLiteral("N2"));
    EXPECT_TRUE(assigned.GetTargetUnits(true).empty());
}
} // namespace
