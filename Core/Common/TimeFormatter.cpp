/*
 * Turns durations in milliseconds into text, and date texts of many shapes into QDateTime. For a
 * duration, timeFormatted picks a scale by size and timeForScale writes it, borrowing QTime to
 * print the clock fields. Date texts go through fromAny, which tries fixed formats before
 * locale-dependent ones; the text overloads of toISOFormat and toSysFormat build on it, and valid
 * dates are written in local time.
 */
#include "Core/Common/TimeFormatter.h"

#include "Core/Common/NumberFormatter.h"

#include <QLocale>
#include <QTime>

#include <cmath>
#include <cstdint>
#include <limits>

namespace Common
{
const QString NO_DATA_TO_SHOW = QStringLiteral("- - - -");

namespace
{
constexpr std::int64_t msPerDay = 86400000;

//! The milliseconds truncated to 64 bits; NaN gives 0, values beyond the range saturate.
std::int64_t wholeMilliseconds(double ms)
{
    if (std::isnan(ms))
        return 0;
    // As a double this constant rounds up to 2^63, so the test catches each value that the cast
    // below could not represent; such a cast is undefined behaviour.
    if (ms >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (ms <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ms);
}

//! The time of day that lies the milliseconds after midnight, wrapping at midnight in
//! both directions as QTime::addMSecs does.
QTime timeOfDay(std::int64_t ms)
{
    // The remainder takes the sign of ms: -1 stays -1 and becomes 86399999 below, which is
    // 23:59:59.999. The result is always under one day and therefore fits an int.
    std::int64_t wrapped = ms % msPerDay;
    if (wrapped < 0)
        wrapped += msPerDay;
    return QTime(0, 0).addMSecs(static_cast<int>(wrapped));
}

const QLocale& enDeLocale()
{
    static const QLocale locale(QLocale::English, QLocale::Germany);
    return locale;
}

const QLocale& deDeLocale()
{
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

const QLocale& systemLocale()
{
    static const QLocale locale = QLocale::system();
    return locale;
}

QDateTime parseUniversalDateFormat(const QString& text)
{
    QDateTime result = QDateTime::fromString(text, Qt::ISODate);
    if (!result.isValid())
        result = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!result.isValid())
        result = QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return result;
}

// Two-digit years of the format readers lie in 1900 to 1999 (Qt's default century).
QDateTime parseCustomDateFormat(const QString& text)
{
    // Both locales are tried on the first format before the second format gets its turn; English
    // names come before German ones.
    for (const QString& format :
         {QStringLiteral("ddd MMM dd, yyyy HH:mm:ss"), QStringLiteral("ddd MMM dd HH:mm:ss yyyy")})
        for (const QLocale* locale : {&enDeLocale(), &deDeLocale()})
        {
            const QDateTime result = locale->toDateTime(text, format);
            if (result.isValid())
                return result;
        }
    QDateTime result = QDateTime::fromString(text, QStringLiteral("ddd MMMM d hh:mm:ss yyyy"));
    if (result.isValid())
        return result;
    result = QDateTime::fromString(text, Qt::TextDate);
    // A year read as 24 becomes 2024, while years from 100 on stay as they are.
    if (result.isValid() && result.date().year() <= 99)
        result = result.addYears(2000);
    return result;
}

QDateTime parseLocaleDateFormat(const QString& text)
{
    QDateTime result = systemLocale().toDateTime(text, QLocale::LongFormat);
    if (result.isValid())
        return result;
    // Last resort: walks through the locales Qt knows and takes the first that can read the text.
    // An ambiguous text thus gets the reading of whichever locale comes first.
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory))
    {
        result = locale.toDateTime(text, QLocale::LongFormat);
        if (result.isValid())
            return result;
    }
    return QDateTime();
}
} // namespace

TimeFormatter::E_TimeScale TimeFormatter::timeScaleForTimeInMs(double ms) const
{
    // Limits are inclusive: 1000 ms is already Seconds, 999.9 is still Milliseconds. Negative
    // values and NaN fail each comparison and end as Milliseconds.
    if (ms >= 86400000.0)
        return Days;
    if (ms >= 3600000.0)
        return Hours;
    if (ms >= 60000.0)
        return Minutes;
    if (ms >= 1000.0)
        return Seconds;
    return Milliseconds;
}

std::string TimeFormatter::labelForTime(double ms) const
{
    switch (timeScaleForTimeInMs(ms))
    {
    case Days:
        return "day";
    case Hours:
        return "h";
    case Minutes:
        return "min";
    case Seconds:
        return "s";
    default:
        return "ms";
    }
}

QString TimeFormatter::unitLabelFormScale(E_TimeScale scale) const
{
    switch (scale)
    {
    case Milliseconds:
        return QStringLiteral("milliseconds");
    case Seconds:
        return QStringLiteral("seconds");
    case Minutes:
        return QStringLiteral("minutes");
    case Hours:
        return QStringLiteral("hours");
    case Days:
        return QStringLiteral("days");
    }
    return QString();
}

// The scale should be at least as large as the value needs, because the clock formats print only
// the fields they name: 61500 ms gives "1.500" at Seconds and "01:01.500" at Minutes.
QString TimeFormatter::timeForScale(double ms, E_TimeScale scale, bool withUnit) const
{
    const QString suffix = withUnit ? QLatin1Char(' ') + unitLabelFormScale(scale) : QString();
    switch (scale)
    {
    case Milliseconds:
        return NumberFormatter(3, -3, 5, false).NumberToString(ms) + suffix;
    case Seconds:
        return timeOfDay(wholeMilliseconds(ms)).toString(QStringLiteral("s.zzz")) + suffix;
    case Minutes:
        return timeOfDay(wholeMilliseconds(ms)).toString(QStringLiteral("mm:ss.zzz")) + suffix;
    case Hours:
        return timeOfDay(wholeMilliseconds(ms)).toString(QStringLiteral("hh:mm:ss.zzz")) + suffix;
    case Days:
    {
        const std::int64_t whole = wholeMilliseconds(ms);
        const std::int64_t days = whole / msPerDay;
        // The day count carries its own unit, so withUnit has no effect here. For 90061001 ms,
        // days is 1 and the rest 3661001, giving "1 day, 01:01:01.001".
        return QString::number(days) + (days == 1 ? QStringLiteral(" day, ") : QStringLiteral(" days, ")) +
               timeOfDay(whole - days * msPerDay).toString(QStringLiteral("hh:mm:ss.zzz"));
    }
    }
    // Reached only with a scale value outside the enumerators.
    return NO_DATA_TO_SHOW;
}

QString TimeFormatter::timeFormatted(double ms, bool withUnit) const
{
    return timeForScale(ms, timeScaleForTimeInMs(ms), withUnit);
}

QDateTime TimeFormatter::fromAny(const QString& text)
{
    if (text.isEmpty())
        return QDateTime();
    // Each stage runs only if the one before gave no valid date, so the order decides how an
    // ambiguous text is read. Invalid at the end means that no reader accepted it.
    QDateTime result = parseUniversalDateFormat(text);
    if (!result.isValid())
        result = parseCustomDateFormat(text);
    if (!result.isValid())
        result = parseLocaleDateFormat(text);
    return result;
}

QString TimeFormatter::toISOFormat(const QString& text)
{
    const QDateTime dateTime = fromAny(text);
    return dateTime.isValid() ? toISOFormat(dateTime) : QString();
}

QString TimeFormatter::toISOFormat(const QDateTime& dateTime)
{
    QDateTime local = dateTime.toLocalTime();
    // Keeps date and time but makes the offset explicit, since Qt writes plain local time without
    // one. The text then ends like "+01:00" and names one instant.
    local.setOffsetFromUtc(local.offsetFromUtc());
    return local.toString(Qt::ISODate);
}

QString TimeFormatter::toSysFormat(const QString& text)
{
    const QDateTime dateTime = fromAny(text);
    if (dateTime.isValid())
        return toSysFormat(dateTime);
    // Text that no reader understands is shown unchanged rather than lost; only an empty one
    // becomes "N/A".
    return text.isEmpty() ? QStringLiteral("N/A") : text;
}

QString TimeFormatter::toSysFormat(const QDateTime& dateTime)
{
    static const QLocale locale = QLocale::system();
    if (!dateTime.isValid())
        return QStringLiteral("N/A");
    return locale.toString(dateTime.toLocalTime(), QLocale::ShortFormat);
}
} // namespace Common
