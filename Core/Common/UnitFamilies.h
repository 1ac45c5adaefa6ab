#pragma once

#include "Core/Common/Units.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>

// The unit families of the system. Each family builds itself in its default
// constructor: the base unit with sort order 0, then its target units in display order.
// Unit ids are plain text with "^2" and "^4" for powers; only labels carry superscripts.
// The micro sign is U+00B5 and the degree sign U+00B0.

//! Members common to every family: its type identifier and the two virtual operations.
#define RTE_UNIT_FAMILY(Family)                                                                                        \
public:                                                                                                                \
    static const QString TypeIdentifier;                                                                               \
    ~Family() override;                                                                                                \
    std::unique_ptr<Units> Clone() const override;                                                                     \
    QString GetTypeIdentifier() const override;

namespace RTE
{
class WEXBASE_EXPORT AccelerationUnits : public Units
{
    RTE_UNIT_FAMILY(AccelerationUnits)
    AccelerationUnits();
    static const QString MeterPerSecond2;
    static const QString MillimeterPerSecond2;
    static const QString MicrometerPerSecond2;
    //! Not a unit of the family.
    static const QString CentimeterPerSecond2;
};

class WEXBASE_EXPORT AngleUnits : public Units
{
    RTE_UNIT_FAMILY(AngleUnits)
    AngleUnits();
    static const QString Radian;
    static const QString Degree;
};

//! A family whose single base unit is chosen at run time; not registered by default.
class WEXBASE_EXPORT ArbitraryUnits : public Units
{
    RTE_UNIT_FAMILY(ArbitraryUnits)
    //! Base unit `unitId`, labelled `label` or, when that is empty, `unitId`.
    ArbitraryUnits(const QString& unitId, const QString& label);
    //! Takes the base unit and the target units that pass the source's filter.
    ArbitraryUnits(const ArbitraryUnits& other);
    //! Base unit of the source; own target units replaced by the source's passing ones;
    //! the own filter stays and the source's is not copied.
    ArbitraryUnits& operator=(const ArbitraryUnits& other);

    void ChangeBaseUnit(const Unit& unit, bool clearTargetUnits);
    void ChangeBaseUnit(const QString& unitId, const QString& label, bool clearTargetUnits);
};

class WEXBASE_EXPORT ConcentrationUnits : public Units
{
    RTE_UNIT_FAMILY(ConcentrationUnits)
    ConcentrationUnits();
    static const QString pH;
};

//! One unit whose id and label are the empty text.
class WEXBASE_EXPORT DimensionlessUnits : public Units
{
    RTE_UNIT_FAMILY(DimensionlessUnits)
    DimensionlessUnits();
    static const QString Dimensionless;
};

class WEXBASE_EXPORT DiopterUnits : public Units
{
    RTE_UNIT_FAMILY(DiopterUnits)
    DiopterUnits();
    static const QString Diopter;
    static const QString MilliDiopter;
};

//! The family of "no unit": base id "None", labelled "Off". Its clone is a freshly built
//! family (added units and the filter are not carried over).
class WEXBASE_EXPORT EmptyUnits : public Units
{
    RTE_UNIT_FAMILY(EmptyUnits)
    EmptyUnits();
};

class WEXBASE_EXPORT ForceUnits : public Units
{
    RTE_UNIT_FAMILY(ForceUnits)
    ForceUnits();
    static const QString Newton;
    static const QString MilliNewton;
    static const QString KiloNewton;
    static const QString MegaNewton;
    static const QString GigaNewton;
};

class WEXBASE_EXPORT FrequencyUnits : public Units
{
    RTE_UNIT_FAMILY(FrequencyUnits)
    FrequencyUnits();
    //! The value of a frequency unit of the family in Hz, kHz, MHz or GHz, whichever is
    //! the largest not above it ("2.5 kHz"); empty for an id of another family.
    static QString toNiceString(double value, const QString& unitId);
    static const QString Hertz;
    static const QString Kilohertz;
    static const QString Megahertz;
    static const QString Gigahertz;
};

class WEXBASE_EXPORT LengthUnits : public Units
{
    RTE_UNIT_FAMILY(LengthUnits)
    LengthUnits();
    static const QString Meter;
    static const QString Millimeter;
    static const QString Micrometer;
    static const QString Centimeter;
    static const QString Inch;
    static const QString Foot;
    //! Not units of the family; the registry gives pixel and voxel plural labels.
    static const QString Pixel;
    static const QString Voxel;
    static const QString Point;
};

class WEXBASE_EXPORT PartsPerUnit : public Units
{
    RTE_UNIT_FAMILY(PartsPerUnit)
    PartsPerUnit();
    static const QString PartsPerMillion;
    static const QString PartsPerBillion;
    static const QString PartsPerTrillion;
    static const QString PartsPerQuadrillion;
};

class WEXBASE_EXPORT PressureUnits : public Units
{
    RTE_UNIT_FAMILY(PressureUnits)
    PressureUnits();
    static const QString Pascal;
    static const QString Millipascal;
    static const QString Kilopascal;
    static const QString Megapascal;
    static const QString Gigapascal;
    static const QString Millibar;
    static const QString Bar;
    static const QString Kilobar;
    //! Factor 6894.65 Pa.
    static const QString PSI;
};

class WEXBASE_EXPORT RamanShiftUnits : public Units
{
    RTE_UNIT_FAMILY(RamanShiftUnits)
    RamanShiftUnits();
    static const QString RamanShift;
};

class WEXBASE_EXPORT StrainAccelerationUnits : public Units
{
    RTE_UNIT_FAMILY(StrainAccelerationUnits)
    StrainAccelerationUnits();
    static const QString OnePerSecond2;
};

class WEXBASE_EXPORT StrainRateUnits : public Units
{
    RTE_UNIT_FAMILY(StrainRateUnits)
    StrainRateUnits();
    static const QString OnePerSecond;
};

class WEXBASE_EXPORT StrainRate2Units : public Units
{
    RTE_UNIT_FAMILY(StrainRate2Units)
    StrainRate2Units();
    static const QString StrainSquared;
    static const QString Percent;
};

class WEXBASE_EXPORT StrainUnits : public Units
{
    RTE_UNIT_FAMILY(StrainUnits)
    StrainUnits();
    static const QString Strain;
    static const QString MicroStrain;
    static const QString MilliStrain;
    static const QString PercentStrain;
};

class WEXBASE_EXPORT SwirlingStrengthDimensionlessUnits : public Units
{
    RTE_UNIT_FAMILY(SwirlingStrengthDimensionlessUnits)
    SwirlingStrengthDimensionlessUnits();
    static const QString StrainFourthPower;
    static const QString Percent;
};

class WEXBASE_EXPORT SwirlingStrengthDimensionfulUnits : public Units
{
    RTE_UNIT_FAMILY(SwirlingStrengthDimensionfulUnits)
    SwirlingStrengthDimensionfulUnits();
    static const QString OnePerSecond4;
};

//! Temperature differences: "KPrecision" and "CPrecision", labelled "K" and "°C",
//! convert with factor 1 and no offset.
class WEXBASE_EXPORT TemperaturePrecisionUnits : public Units
{
    RTE_UNIT_FAMILY(TemperaturePrecisionUnits)
    TemperaturePrecisionUnits();
    static const QString KelvinPrecisionId;
    static const QString CelsiusPrecisionId;
};

class WEXBASE_EXPORT TemperatureUnits : public Units
{
    RTE_UNIT_FAMILY(TemperatureUnits)
    TemperatureUnits();
    static const QString Kelvin;
    //! Factor 1, offset 273.15 K.
    static const QString Celsius;
};

class WEXBASE_EXPORT TimeUnits : public Units
{
    RTE_UNIT_FAMILY(TimeUnits)
    TimeUnits();
    //! The value of a time unit of the family in the largest fitting unit: "h:mm:ss h"
    //! from an hour on, "mm:ss min" from a minute on, else in s, ms, µs, ns or ps
    //! ("2.5 µs"); empty for an id of another family.
    static QString toNiceString(double value, const QString& unitId);
    //! "1:02:05.5 h": whole hours, two-digit minutes, seconds with a leading zero below ten.
    static QString toHourString(double value, const QString& unitId);
    //! "02:05.5 min": two-digit minutes, seconds with a leading zero below ten.
    static QString toMinuteString(double value, const QString& unitId);
    static const QString Second;
    static const QString Millisecond;
    static const QString Microsecond;
    static const QString Nanosecond;
    static const QString Picosecond;
    static const QString Minute;
    static const QString Hour;
};

class WEXBASE_EXPORT VelocityUnits : public Units
{
    RTE_UNIT_FAMILY(VelocityUnits)
    VelocityUnits();
    static const QString MeterPerSecond;
    static const QString MillimeterPerSecond;
    static const QString MicrometerPerSecond;
};
} // namespace RTE

#undef RTE_UNIT_FAMILY
