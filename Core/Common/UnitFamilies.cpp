/*
 * Defines the unit families: the type identifier and unit ids of each, and a constructor that
 * registers the base unit followed by the target units with their factors to it. Two macros supply
 * the members that repeat from family to family, while ArbitraryUnits and EmptyUnits write their
 * own Clone. Ids are plain stable texts used for lookup; labels are what is displayed and may
 * carry superscripts or repeat between families. The ids are constants initialized at program
 * start in the order written, and the constructors read them, so a family must not be built before
 * its ids exist.
 */
#include "Core/Common/UnitFamilies.h"

#include "Core/Common/UnitConstants.h"

#include "Utils/Startup.h"

namespace RTE
{
namespace
{
// Texts with the micro or degree sign are written as Latin-1 bytes (0xB5, 0xB0).
QString latin1(const char* text)
{
    // Latin-1 maps each byte to the code point of the same number, so the result does not depend
    // on the encoding in which the compiler reads the source.
    return QString::fromLatin1(text);
}

// Builds a label such as "m/s" with a raised 2 by putting the superscript in place of %1. The
// matching id keeps the plain "^2" spelling, so lookups need no special characters.
QString withPower(const char* pattern, const QString& superscript)
{
    return QString::fromLatin1(pattern).arg(superscript);
}

//! A target unit of a family: value in the base unit = value * factor + offset. The label
//! is the id unless one is given.
struct Target
{
    // A reference, not a copy: the id must outlive the table. The tables here name static ids and
    // last only for the appendTargets call.
    const QString& id;
    double factor;
    double offset = 0;
    // A null string marks "no label given".
    QString label = QString();
};

//! Appends the target units in display order.
void appendTargets(Units& units, std::initializer_list<Target> targets)
{
    // The test is isNull, not isEmpty, so a label given on purpose as an empty, non-null string
    // would be kept instead of being replaced by the id.
    for (const Target& target : targets)
        units.AppendTargetUnit(target.id, target.label.isNull() ? target.id : target.label, target.factor,
                               target.offset);
}
} // namespace

// Leaves out Clone, for families that build their copies by hand. The expansion ends without
// needing a semicolon, which is why the uses below have none.
#define RTE_DEFINE_UNIT_FAMILY_BASICS(Family, typeIdentifier)                                                          \
    const QString Family::TypeIdentifier = QStringLiteral(typeIdentifier);                                             \
    Family::~Family() = default;                                                                                       \
    QString Family::GetTypeIdentifier() const                                                                          \
    {                                                                                                                  \
        return TypeIdentifier;                                                                                         \
    }

// Adds a Clone that uses the family's copy constructor, so the copy has the family's own type
// although the caller sees only Units.
#define RTE_DEFINE_UNIT_FAMILY(Family, typeIdentifier)                                                                 \
    RTE_DEFINE_UNIT_FAMILY_BASICS(Family, typeIdentifier)                                                              \
    std::unique_ptr<Units> Family::Clone() const                                                                       \
    {                                                                                                                  \
        return std::make_unique<Family>(*this);                                                                        \
    }

// Acceleration
RTE_DEFINE_UNIT_FAMILY(AccelerationUnits, "Acceleration")
const QString AccelerationUnits::MeterPerSecond2 = latin1("m/s^2");
const QString AccelerationUnits::MillimeterPerSecond2 = latin1("mm/s^2");
// A hex escape runs on as long as hex digits follow; "m" is none, so the escape ends after B5.
const QString AccelerationUnits::MicrometerPerSecond2 = latin1("\xB5m/s^2");
const QString AccelerationUnits::CentimeterPerSecond2 = latin1("cm/s^2");

AccelerationUnits::AccelerationUnits()
{
    SetBaseUnitId(MeterPerSecond2, withPower("m/s%1", Hn::Unicode::square), 0);
    appendTargets(*this, {{MillimeterPerSecond2, 0.001, 0, withPower("mm/s%1", Hn::Unicode::square)},
                          {MicrometerPerSecond2, 0.000001, 0, withPower("\xB5m/s%1", Hn::Unicode::square)}});
}

// Angle
RTE_DEFINE_UNIT_FAMILY(AngleUnits, "Angle")
const QString AngleUnits::Radian = latin1("rad");
const QString AngleUnits::Degree = latin1("\xB0");

AngleUnits::AngleUnits()
{
    SetBaseUnitId(Radian, Radian, 0);
    // Pi / 180: 180 degrees times this factor is pi radians.
    appendTargets(*this, {{Degree, 0.017453292519943295}});
}

// Arbitrary
RTE_DEFINE_UNIT_FAMILY_BASICS(ArbitraryUnits, "ArbitraryUnits")

ArbitraryUnits::ArbitraryUnits(const QString& unitId, const QString& label)
{
    // Goes through ChangeBaseUnit so that an empty label falls back to the id here too.
    ChangeBaseUnit(unitId, label, true);
}

// The Units part starts out default-constructed and is filled by the assignment, so the copy
// receives the base unit and the target units that operator= hands over, nothing else.
ArbitraryUnits::ArbitraryUnits(const ArbitraryUnits& other) : Units()
{
    *this = other;
}

ArbitraryUnits& ArbitraryUnits::operator=(const ArbitraryUnits& other)
{
    // Needed for correctness, not only speed: the next step clears the target units, so a
    // self-assignment would lose them before they are read.
    if (this == &other)
        return *this;
    // Replaces the base unit and drops the old target units first; otherwise the units appended
    // below would mix with those of the previous state.
    ChangeBaseUnit(other.GetBaseUnit(), true);
    for (const Unit& unit : other.GetTargetUnits(false))
        AppendTargetUnit(unit);
    return *this;
}

// Takes over only the id and label of the unit; a factor or offset it carries plays no part,
// because a base unit is the reference itself.
void ArbitraryUnits::ChangeBaseUnit(const Unit& unit, bool clearTargetUnits)
{
    ChangeBaseUnit(unit.id, unit.label, clearTargetUnits);
}

void ArbitraryUnits::ChangeBaseUnit(const QString& unitId, const QString& label, bool clearTargetUnits)
{
    SetBaseUnitId(unitId, label.isEmpty() ? unitId : label, 0);
    // Target factors are relative to the base unit. A caller that passes false must therefore make
    // sure that the existing targets still fit the new base.
    if (clearTargetUnits)
        ClearAllTargetUnits();
}

// Rebuilds the family from its base unit and then appends the target units one by one, keeping
// their order. The caller owns the result.
std::unique_ptr<Units> ArbitraryUnits::Clone() const
{
    auto clone = std::make_unique<ArbitraryUnits>(GetBaseUnit().id, GetBaseUnit().label);
    for (const Unit& unit : GetTargetUnits(true))
        clone->AppendTargetUnit(unit);
    return clone;
}

// Concentration
RTE_DEFINE_UNIT_FAMILY(ConcentrationUnits, "Concentration")
const QString ConcentrationUnits::pH = latin1("pH");

// No target units, so values have no other unit to be converted to.
ConcentrationUnits::ConcentrationUnits()
{
    SetBaseUnitId(pH, pH, 0);
}

// Dimensionless
RTE_DEFINE_UNIT_FAMILY(DimensionlessUnits, "Dimensionless")
const QString DimensionlessUnits::Dimensionless = latin1("");

DimensionlessUnits::DimensionlessUnits()
{
    SetBaseUnitId(Dimensionless, Dimensionless, 0);
}

// Diopter
RTE_DEFINE_UNIT_FAMILY(DiopterUnits, "Diopter")
const QString DiopterUnits::Diopter = latin1("dpt");
const QString DiopterUnits::MilliDiopter = latin1("mdpt");

DiopterUnits::DiopterUnits()
{
    SetBaseUnitId(Diopter, Diopter, 0);
    appendTargets(*this, {{MilliDiopter, 0.001}});
}

// Empty
RTE_DEFINE_UNIT_FAMILY_BASICS(EmptyUnits, "EmptyUnits")

EmptyUnits::EmptyUnits()
{
    // The id is the fixed text "None", while the label is translated and depends on the language.
    // Compare ids, not labels; the label's language is settled when that constant is initialized.
    SetBaseUnitId(Constants::Plot::NoneId, Constants::Plot::NoneIdLabel, 0);
}

std::unique_ptr<Units> EmptyUnits::Clone() const
{
    // Creates a fresh object instead of copying this one, so target units appended after
    // construction would not be carried over.
    return std::make_unique<EmptyUnits>();
}

// Force
RTE_DEFINE_UNIT_FAMILY(ForceUnits, "Force")
const QString ForceUnits::Newton = latin1("N");
const QString ForceUnits::MilliNewton = latin1("mN");
const QString ForceUnits::KiloNewton = latin1("kN");
const QString ForceUnits::MegaNewton = latin1("MN");
const QString ForceUnits::GigaNewton = latin1("GN");

ForceUnits::ForceUnits()
{
    SetBaseUnitId(Newton, Newton, 0);
    // Factors lead from the target to the base unit: 2.5 kN is 2.5 * 1000 = 2500 N.
    appendTargets(*this, {{MilliNewton, 0.001}, {KiloNewton, 1000}, {MegaNewton, 1000000}, {GigaNewton, 1000000000}});
}

// Frequency
RTE_DEFINE_UNIT_FAMILY(FrequencyUnits, "Frequency")
const QString FrequencyUnits::Hertz = latin1("Hz");
const QString FrequencyUnits::Kilohertz = latin1("kHz");
const QString FrequencyUnits::Megahertz = latin1("MHz");
const QString FrequencyUnits::Gigahertz = latin1("GHz");

FrequencyUnits::FrequencyUnits()
{
    SetBaseUnitId(Hertz, Hertz, 0);
    appendTargets(*this, {{Kilohertz, 1000}, {Megahertz, 1000000}, {Gigahertz, 1000000000}});
}

// Length
RTE_DEFINE_UNIT_FAMILY(LengthUnits, "Length")
const QString LengthUnits::Meter = latin1("m");
const QString LengthUnits::Millimeter = latin1("mm");
const QString LengthUnits::Micrometer = latin1("\xB5m");
const QString LengthUnits::Centimeter = latin1("cm");
const QString LengthUnits::Inch = latin1("in");
const QString LengthUnits::Foot = latin1("ft");
const QString LengthUnits::Pixel = latin1("pixel");
const QString LengthUnits::Voxel = latin1("voxel");
const QString LengthUnits::Point = latin1("pt");

LengthUnits::LengthUnits()
{
    SetBaseUnitId(Meter, Meter, 0);
    // Inch and foot agree with each other: 12 * 0.0254 = 0.3048.
    appendTargets(*this,
                  {{Millimeter, 0.001}, {Micrometer, 0.000001}, {Centimeter, 0.01}, {Inch, 0.0254}, {Foot, 0.3048}});
}

// Parts per
RTE_DEFINE_UNIT_FAMILY(PartsPerUnit, "Parts-per")
const QString PartsPerUnit::PartsPerMillion = latin1("ppm");
const QString PartsPerUnit::PartsPerBillion = latin1("ppb");
const QString PartsPerUnit::PartsPerTrillion = latin1("ppt");
const QString PartsPerUnit::PartsPerQuadrillion = latin1("ppq");

PartsPerUnit::PartsPerUnit()
{
    // The base is parts per million, not the plain ratio 1, so the factors of the finer units are
    // relative to ppm: 1000 ppb * 0.001 = 1 ppm.
    SetBaseUnitId(PartsPerMillion, PartsPerMillion, 0);
    appendTargets(*this, {{PartsPerBillion, 0.001}, {PartsPerTrillion, 0.000001}, {PartsPerQuadrillion, 0.000000001}});
}

// Pressure
RTE_DEFINE_UNIT_FAMILY(PressureUnits, "Pressure")
const QString PressureUnits::Pascal = latin1("Pa");
const QString PressureUnits::Millipascal = latin1("mPa");
const QString PressureUnits::Kilopascal = latin1("kPa");
const QString PressureUnits::Megapascal = latin1("MPa");
const QString PressureUnits::Gigapascal = latin1("GPa");
const QString PressureUnits::Millibar = latin1("mbar");
const QString PressureUnits::Bar = latin1("bar");
const QString PressureUnits::Kilobar = latin1("kbar");
const QString PressureUnits::PSI = latin1("psi");

PressureUnits::PressureUnits()
{
    SetBaseUnitId(Pascal, Pascal, 0);
    // The bar units are expressed in pascal like the rest: 1000 mbar * 100 and 1 bar * 100000 both
    // give 100000 Pa.
    appendTargets(*this, {{Millipascal, 0.001},
                          {Kilopascal, 1000},
                          {Megapascal, 1000000},
                          {Gigapascal, 1000000000},
                          {Millibar, 100},
                          {Bar, 100000},
                          {Kilobar, 100000000},
                          {PSI, 6894.65}});
}

// Raman shift
RTE_DEFINE_UNIT_FAMILY(RamanShiftUnits, "Raman Shift")
const QString RamanShiftUnits::RamanShift = latin1("1/cm");

RamanShiftUnits::RamanShiftUnits()
{
    SetBaseUnitId(RamanShift, RamanShift, 0);
}

// Strain acceleration
RTE_DEFINE_UNIT_FAMILY(StrainAccelerationUnits, "StrainAcceleration")
const QString StrainAccelerationUnits::OnePerSecond2 = latin1("1/s^2");

StrainAccelerationUnits::StrainAccelerationUnits()
{
    SetBaseUnitId(OnePerSecond2, withPower("1/s%1", Hn::Unicode::square), 0);
}

// Strain rate
RTE_DEFINE_UNIT_FAMILY(StrainRateUnits, "StrainRate")
const QString StrainRateUnits::OnePerSecond = latin1("1/s");

StrainRateUnits::StrainRateUnits()
{
    SetBaseUnitId(OnePerSecond, OnePerSecond, 0);
}

// Strain rate squared
RTE_DEFINE_UNIT_FAMILY(StrainRate2Units, "StrainRate2")
const QString StrainRate2Units::StrainSquared = latin1("S^2");
// The suffix keeps this id apart from the percent ids of the strain and swirling strength
// families. All three are shown as "%", so the label cannot tell them apart.
const QString StrainRate2Units::Percent = latin1("%_StrainRate");

StrainRate2Units::StrainRate2Units()
{
    SetBaseUnitId(StrainSquared, withPower("S%1", Hn::Unicode::square), 0);
    appendTargets(*this, {{Percent, 0.01, 0, latin1("%")}});
}

// Strain
RTE_DEFINE_UNIT_FAMILY(StrainUnits, "Strain")
const QString StrainUnits::Strain = latin1("S");
const QString StrainUnits::MicroStrain = latin1("\xB5S");
const QString StrainUnits::MilliStrain = latin1("mS");
const QString StrainUnits::PercentStrain = latin1("%_Strain");

StrainUnits::StrainUnits()
{
    SetBaseUnitId(Strain, Strain, 0);
    // 5 % is stored as 5 * 0.01 = 0.05 S. The percent unit needs an explicit label, or its id with
    // the suffix would be displayed.
    appendTargets(*this, {{MicroStrain, 0.000001}, {MilliStrain, 0.001}, {PercentStrain, 0.01, 0, latin1("%")}});
}

// Swirling strength
RTE_DEFINE_UNIT_FAMILY(SwirlingStrengthDimensionlessUnits, "SwirlingStrengthDimensionless")
const QString SwirlingStrengthDimensionlessUnits::StrainFourthPower = latin1("S^4");
const QString SwirlingStrengthDimensionlessUnits::Percent = latin1("%_SwirlingStrength");

SwirlingStrengthDimensionlessUnits::SwirlingStrengthDimensionlessUnits()
{
    SetBaseUnitId(StrainFourthPower, withPower("S%1", Hn::Unicode::superscriptFour), 0);
    appendTargets(*this, {{Percent, 0.01, 0, latin1("%")}});
}

RTE_DEFINE_UNIT_FAMILY(SwirlingStrengthDimensionfulUnits, "SwirlingStrengthDimensionful")
const QString SwirlingStrengthDimensionfulUnits::OnePerSecond4 = latin1("1/s^4");

SwirlingStrengthDimensionfulUnits::SwirlingStrengthDimensionfulUnits()
{
    SetBaseUnitId(OnePerSecond4, withPower("1/s%1", Hn::Unicode::superscriptFour), 0);
}

// Temperature (defined before the precision family, whose labels it provides)
RTE_DEFINE_UNIT_FAMILY(TemperatureUnits, "Temperature")
const QString TemperatureUnits::Kelvin = latin1("K");
// The literal is split because "C" is a hex digit: written in one piece, the escape would read on
// as B0C, which does not fit a char.
const QString TemperatureUnits::Celsius = latin1("\xB0"
                                                 "C");

TemperatureUnits::TemperatureUnits()
{
    SetBaseUnitId(Kelvin, Kelvin, 0);
    // The only target unit here with a non-zero offset: 20 degrees Celsius is 20 * 1 + 273.15 =
    // 293.15 K.
    appendTargets(*this, {{Celsius, 1, 273.15}});
}

RTE_DEFINE_UNIT_FAMILY(TemperaturePrecisionUnits, "TemperaturePrecision")
const QString TemperaturePrecisionUnits::KelvinPrecisionId = latin1("KPrecision");
const QString TemperaturePrecisionUnits::CelsiusPrecisionId = latin1("CPrecision");

TemperaturePrecisionUnits::TemperaturePrecisionUnits()
{
    SetBaseUnitId(KelvinPrecisionId, TemperatureUnits::Kelvin, 0);
    appendTargets(*this, {{CelsiusPrecisionId, 1, 0, TemperatureUnits::Celsius}});
}

// Time
RTE_DEFINE_UNIT_FAMILY(TimeUnits, "Time")
const QString TimeUnits::Second = latin1("s");
const QString TimeUnits::Millisecond = latin1("ms");
// The id contains the micro sign. The ASCII spelling "us" is not an id; the time text reader
// replaces it before looking the unit up.
const QString TimeUnits::Microsecond = latin1("\xB5s");
const QString TimeUnits::Nanosecond = latin1("ns");
const QString TimeUnits::Picosecond = latin1("ps");
const QString TimeUnits::Minute = latin1("min");
const QString TimeUnits::Hour = latin1("h");

TimeUnits::TimeUnits()
{
    SetBaseUnitId(Second, Second, 0);
    // 90 min is 90 * 60 = 5400 s, or 5400 / 3600 = 1.5 h. The time text functions list these units
    // by hand: a unit added only here would get the picosecond text from convertZero and would
    // never be picked by GetOptimalUnitIdForTime.
    appendTargets(*this, {{Millisecond, 0.001},
                          {Microsecond, 0.000001},
                          {Nanosecond, 0.000000001},
                          {Picosecond, 0.000000000001},
                          {Minute, 60},
                          {Hour, 3600}});
}

// Velocity
RTE_DEFINE_UNIT_FAMILY(VelocityUnits, "Velocity")
const QString VelocityUnits::MeterPerSecond = latin1("m/s");
const QString VelocityUnits::MillimeterPerSecond = latin1("mm/s");
const QString VelocityUnits::MicrometerPerSecond = latin1("\xB5m/s");

// These ids have no exponent, so they serve as labels as they are.
VelocityUnits::VelocityUnits()
{
    SetBaseUnitId(MeterPerSecond, MeterPerSecond, 0);
    appendTargets(*this, {{MillimeterPerSecond, 0.001}, {MicrometerPerSecond, 0.000001}});
}

#undef RTE_DEFINE_UNIT_FAMILY
#undef RTE_DEFINE_UNIT_FAMILY_BASICS
} // namespace RTE
