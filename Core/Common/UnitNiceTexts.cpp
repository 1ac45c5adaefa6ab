// Short texts of times and frequencies for people, in the unit that fits the value.

#include "Core/Common/Format.h"
#include "Core/Common/UnitFamilies.h"

#include "Utils/Startup.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace RTE
{
namespace
{
//! The value converted into the family's base unit; nothing for an id of another family.
template <typename Family>
std::optional<double> inBaseUnit(double value, const QString& unitId)
{
    // The family is built anew, so the ids known here are those its default constructor adds;
    // units added to a registered instance and filters set there have no effect.
    const Family family;
    const QString& base = family.GetBaseUnit().id;
    // GetScale throws when an id is missing, so the id is tested first and a foreign one ends as
    // an empty optional.
    if (!family.CanScale(unitId, base))
        return std::nullopt;
    return family.GetScale(unitId, base).getScaled(value);
}

//! The whole seconds, truncated toward zero; saturated beyond the 64-bit range, 0 for NaN.
std::int64_t wholeSeconds(double seconds)
{
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so these cases
    // are settled before the cast.
    if (std::isnan(seconds))
        return 0;
    // Lies just below 2^63 (about 9.223e18), so whatever passes both comparisons fits the result
    // type.
    constexpr double limit = 9.2e18;
    if (seconds >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (seconds <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(seconds);
}

// Pads single digits for the clock-like texts: 5 gives "05" and 12 stays "12".
QString twoDigits(std::int64_t value)
{
    return value > 9 ? QString::number(value) : QStringLiteral("0") + QString::number(value);
}

QString secondsText(double rest)
{
    // Six significant digits without trailing zeros: 5.5 gives "5.5", and the zero added below
    // turns it into "05.5".
    const QString text = QString::number(rest, 'g', 6);
    return rest < 10 ? QStringLiteral("0") + text : text;
}
} // namespace

QString TimeUnits::toNiceString(double value, const QString& unitId)
{
    // The thresholds below are in seconds and run downward, so the first one reached picks the
    // largest fitting unit: 0.0025 s misses 1 and meets 0.001, giving "2.5 ms".
    const std::optional<double> seconds = inBaseUnit<TimeUnits>(value, unitId);
    if (!seconds)
        return QString();
    const double t = *seconds;
    // The value is already in seconds, so Second is passed on; passing unitId would convert it
    // twice.
    if (t >= 3600)
        return toHourString(t, Second);
    if (t >= 60)
        return toMinuteString(t, Second);
    if (t >= 1)
        return QStringLiteral("%1 s").arg(Common::FormatWithoutTrailingZeros(t));
    if (t >= 0.001)
        return QStringLiteral("%1 ms").arg(Common::FormatWithoutTrailingZeros(t * 1000));
    if (t >= 0.000001)
        return QStringLiteral("%1 %2s").arg(Common::FormatWithoutTrailingZeros(t * 1000000), Hn::Unicode::micro);
    if (t >= 0.000000001)
        return QStringLiteral("%1 ns").arg(Common::FormatWithoutTrailingZeros(t * 1000000000));
    return QStringLiteral("%1 ps").arg(Common::FormatWithoutTrailingZeros(t * 1000000000000));
}

QString TimeUnits::toHourString(double value, const QString& unitId)
{
    const std::optional<double> seconds = inBaseUnit<TimeUnits>(value, unitId);
    if (!seconds)
        return QString();
    const double t = *seconds;
    const std::int64_t whole = wholeSeconds(t);
    const std::int64_t hours = whole / 3600;
    const std::int64_t minutes = (whole / 60) % 60;
    // Taken from t and not from the truncated seconds, so the fraction survives: 3725.5 s gives 1
    // hour, 62 % 60 = 2 minutes and a rest of 5.5.
    const double rest = (t - double(hours) * 3600) - double(minutes) * 60;
    return QStringLiteral("%1:%2:%3 h").arg(QString::number(hours), twoDigits(minutes), secondsText(rest));
}

QString TimeUnits::toMinuteString(double value, const QString& unitId)
{
    const std::optional<double> seconds = inBaseUnit<TimeUnits>(value, unitId);
    if (!seconds)
        return QString();
    const double t = *seconds;
    // toNiceString comes here with 60 s up to just under 3600 s, where this gives 1 to 59: 125.5 s
    // has 125 whole seconds, so 2 minutes and a rest of 5.5.
    const std::int64_t minutes = (wholeSeconds(t) / 60) % 60;
    const double rest = t - double(minutes) * 60;
    return QStringLiteral("%1:%2 min").arg(twoDigits(minutes), secondsText(rest));
}

QString FrequencyUnits::toNiceString(double value, const QString& unitId)
{
    const std::optional<double> hertz = inBaseUnit<FrequencyUnits>(value, unitId);
    if (!hertz)
        return QString();
    const double f = *hertz;
    // Tested from the largest unit down: 2500 Hz misses GHz and MHz and gives "2.5 kHz", while 0
    // and fractions of a hertz stay in Hz.
    if (f >= 1000000000)
        return QStringLiteral("%1 GHz").arg(Common::FormatWithoutTrailingZeros(f / 1000000000));
    if (f >= 1000000)
        return QStringLiteral("%1 MHz").arg(Common::FormatWithoutTrailingZeros(f / 1000000));
    if (f >= 1000)
        return QStringLiteral("%1 kHz").arg(Common::FormatWithoutTrailingZeros(f / 1000));
    return QStringLiteral("%1 Hz").arg(Common::FormatWithoutTrailingZeros(f));
}
} // namespace RTE
