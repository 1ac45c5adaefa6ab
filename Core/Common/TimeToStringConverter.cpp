/*
 * Turns times into fixed-precision texts and reads such texts back into seconds. The hour and
 * minute writers share clockText, which splits a count of whole milliseconds into fields; the
 * writers from seconds down share fixedText. Reading tries the hour pattern, then the minute
 * pattern, then the loose number-and-unit pattern, and canConvert follows the same path as
 * toSeconds so that both agree on what is readable. Unit ids and conversion factors come from
 * TimeUnits, and no state is kept between calls.
 */
#include "Core/Common/TimeToStringConverter.h"

#include "Core/Common/Exception.h"
#include "Core/Common/UnitFamilies.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdint>
#include <limits>

namespace RTE
{
namespace
{
// Digits are ASCII digits only.
const QRegularExpression regExHourFormat(
    QStringLiteral("^([-+]?)([0-9]*):([0-5]?[0-9]):([0-5]?[0-9])(\\.[0-9]*)?(\\s*h)?$"));
// The leading field takes any number of digits, so "90:00" is 5400 s. The seconds field stops at
// 59: "1:75" fails here and ends in the unit pattern with the unknown unit ":75".
const QRegularExpression regExMinuteFormat(QStringLiteral("^([-+]?)([0-9]*):([0-5]?[0-9])(\\.[0-9]*)?(\\s*min)?$"));
// Group 4 swallows whatever follows the number, so this pattern accepts nearly every text and the
// real decision is the unit lookup. "1.5 ms" gives "1", ".5" and "ms".
const QRegularExpression regExUnitFormat(QStringLiteral("^([-+]?)([0-9]*)(\\.[0-9]*)?\\s*(.*)$"));

constexpr std::int64_t msPerMinute = 60000;
constexpr std::int64_t msPerHour = 3600000;

QString sign(bool negative)
{
    return negative ? QStringLiteral("-") : QString();
}

//! The leading field of a clock text as a stream writes a double: six significant
//! digits, no trailing zeros ("5", "1.23457e+06").
QString leadingField(double whole)
{
    return QString::number(whole, 'g', 6);
}

//! "<lead>:" followed by the fields below the leading unit: the value is first rounded
//! to whole milliseconds (msPerUnit per unit), then split, so that 0.99999999 h reads
//! "1:00:00.000" and never "0:59:60.000". Beyond 2^53 ms no millisecond is exact any
//! more, and the leading field is written alone with zero fields.
QString clockText(double value, std::int64_t msPerUnit, bool withMinutes)
{
    const double ms = value * static_cast<double>(msPerUnit);
    std::int64_t lead = 0;
    std::int64_t rest = 0;
    QString leadText;
    // The comparison is false for NaN and infinity too, which keeps them away from llround, where
    // the result would be unspecified.
    if (std::fabs(ms) < 9007199254740992.0)
    {
        // 1.5 h is 5400000 ms, giving lead 1 and rest 1800000, written as "1:30:00.000".
        const auto total = static_cast<std::int64_t>(std::llround(ms));
        lead = total / msPerUnit;
        rest = total % msPerUnit;
        // Integer division truncates toward zero, so a negative total can leave a negative rest.
        // Stepping lead down brings rest into 0 to msPerUnit - 1, which the zero-padded fields
        // below need.
        if (rest < 0)
        {
            --lead;
            rest += msPerUnit;
        }
        leadText = leadingField(static_cast<double>(lead));
    }
    else
        leadText = leadingField(std::floor(value));
    QString text = leadText + QLatin1Char(':');
    if (withMinutes)
    {
        // Only the hour form has this field. In the minute form rest is already below one minute,
        // so in both forms the seconds field ends up in 0 to 59.
        text += QStringLiteral("%1:").arg(rest / msPerMinute, 2, 10, QLatin1Char('0'));
        rest %= msPerMinute;
    }
    return text +
           QStringLiteral("%1.%2").arg(rest / 1000, 2, 10, QLatin1Char('0')).arg(rest % 1000, 3, 10, QLatin1Char('0'));
}

QString fixedText(double value, bool negative, const QString& unit)
{
    // The three-string arg() replaces all markers in one pass, so a "%" inside a value could not
    // be taken for a marker.
    return QStringLiteral("%1%2 %3").arg(sign(negative), QString::number(value, 'f', 3), unit);
}

double readNumber(const QString& text)
{
    return text.isEmpty() ? 0.0 : text.toDouble();
}

//! The unit of a unit-form text, with "us" standing for microseconds.
QString unitOf(const QRegularExpressionMatch& match)
{
    const QString unit = match.captured(4);
    return unit == QLatin1String("us") ? TimeUnits::Microsecond : unit;
}

bool isTimeUnit(const QString& unitId)
{
    return TimeUnits().ContainsUnitId(unitId, false);
}
} // namespace

QString DefaultTimeToStringConverter::convertZero(const QString& unitId) const
{
    if (!isTimeUnit(unitId))
        RTE_THROW(InvalidArgumentError, QString{});
    if (unitId == TimeUnits::Hour)
        return QStringLiteral("0:00:00.000 h");
    if (unitId == TimeUnits::Minute)
        return QStringLiteral("0:00.000 min");
    for (const QString& id : {TimeUnits::Second, TimeUnits::Millisecond, TimeUnits::Microsecond, TimeUnits::Nanosecond})
        if (unitId == id)
            return QStringLiteral("0.000 ") + id;
    // The check at the top has rejected foreign ids and the six other time units have returned, so
    // only picoseconds are left.
    return QStringLiteral("0.000 ps");
}

QString DefaultTimeToStringConverter::toHour(double hours, bool negative) const
{
    return sign(negative) + clockText(hours, msPerHour, true) + QStringLiteral(" h");
}

// Minutes do not carry into hours: 61.5 reads "61:30.000 min".
QString DefaultTimeToStringConverter::toMinute(double minutes, bool negative) const
{
    return sign(negative) + clockText(minutes, msPerMinute, false) + QStringLiteral(" min");
}

QString DefaultTimeToStringConverter::toSecond(double seconds, bool negative) const
{
    return fixedText(seconds, negative, TimeUnits::Second);
}

QString DefaultTimeToStringConverter::toMillisecond(double milliseconds, bool negative) const
{
    return fixedText(milliseconds, negative, TimeUnits::Millisecond);
}

QString DefaultTimeToStringConverter::toMicrosecond(double microseconds, bool negative) const
{
    return fixedText(microseconds, negative, TimeUnits::Microsecond);
}

QString DefaultTimeToStringConverter::toNanosecond(double nanoseconds, bool negative) const
{
    return fixedText(nanoseconds, negative, TimeUnits::Nanosecond);
}

QString DefaultTimeToStringConverter::toPicosecond(double picoseconds, bool negative) const
{
    return fixedText(picoseconds, negative, TimeUnits::Picosecond);
}

bool DefaultStringToTimeConverter::canConvert(const QString& text) const
{
    // A clock match is enough, since the pattern has already limited each field to digits in
    // range.
    if (regExHourFormat.match(text).hasMatch() || regExMinuteFormat.match(text).hasMatch())
        return true;
    const QRegularExpressionMatch unitForm = regExUnitFormat.match(text);
    return unitForm.hasMatch() && isTimeUnit(unitOf(unitForm));
}

// The hour form needs two colons and the minute form one, so no text matches both. The unit form
// must come last because it would also match clock texts.
double DefaultStringToTimeConverter::toSeconds(const QString& text) const
{
    const QRegularExpressionMatch hourForm = regExHourFormat.match(text);
    if (hourForm.hasMatch())
    {
        // The fraction is captured with its dot and is simply added: "1:02:05.5 h" is 3600 + 120 +
        // 5 + 0.5 = 3725.5.
        const double seconds = ((readNumber(hourForm.captured(2)) * 3600.0 + readNumber(hourForm.captured(3)) * 60.0) +
                                readNumber(hourForm.captured(4))) +
                               readNumber(hourForm.captured(5));
        return hourForm.captured(1) == QLatin1String("-") ? -seconds : seconds;
    }
    const QRegularExpressionMatch minuteForm = regExMinuteFormat.match(text);
    if (minuteForm.hasMatch())
    {
        const double seconds = (readNumber(minuteForm.captured(2)) * 60.0 + readNumber(minuteForm.captured(3))) +
                               readNumber(minuteForm.captured(4));
        // The sign is applied to the finished sum, not to the leading field, so "-0:30" gives -30
        // although its minutes are zero.
        return minuteForm.captured(1) == QLatin1String("-") ? -seconds : seconds;
    }
    const QRegularExpressionMatch unitForm = regExUnitFormat.match(text);
    if (unitForm.hasMatch())
    {
        const QString unit = unitOf(unitForm);
        const TimeUnits units;
        // An unknown unit leaves before Convert is called, in line with canConvert returning
        // false.
        if (!units.ContainsUnitId(unit, false))
            return std::numeric_limits<double>::quiet_NaN();
        const double number = readNumber(unitForm.captured(2)) + readNumber(unitForm.captured(3));
        const double seconds = units.Convert(number, unit, TimeUnits::Second);
        return unitForm.captured(1) == QLatin1String("-") ? -seconds : seconds;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

QString GetOptimalUnitIdForTime(double value, const QString& unitId)
{
    const TimeUnits units;
    if (!units.ContainsUnitId(unitId, false))
        RTE_THROW(InvalidArgumentError, QString{});
    const double magnitude = std::fabs(value);
    // Runs from large to small, so the first hit is the largest unit. The comparison is strict: 90
    // s gives "min" (1.5), but exactly 60 s stays in "s". Zero passes no test and ends at
    // picoseconds.
    for (const QString& id : {TimeUnits::Hour, TimeUnits::Minute, TimeUnits::Second, TimeUnits::Millisecond,
                              TimeUnits::Microsecond, TimeUnits::Nanosecond})
        if (units.Convert(magnitude, unitId, id) > 1.0)
            return id;
    return TimeUnits::Picosecond;
}
} // namespace RTE
