/*
 * Implements the arithmetic on the picosecond count and its conversions to and from text and
 * settings. Integer sums, differences and unit setters go through the wrapping helpers, while
 * results computed in double pass through checkedPicoSeconds, which alone turns a double back into
 * a count. ToString picks a unit from the magnitude and FromString maps the same unit words back
 * to a factor, so the two have to change together. Both stream operators share one text helper,
 * which departs from ToString only for zero.
 */
#include "Core/Common/TimeSpan.h"

#include "Core/Common/Exception.h"
#include "Core/Common/Settings.h"

#include "Utils/StringConversion.h"

#include <QStringList>
#include <QTextStream>

#include <cmath>

namespace RTE
{
namespace
{
// The variable exists for the side effect of its initialiser: registering at load lets Qt find the
// type by this name.
const int timeSpanMetaTypeId = qRegisterMetaType<TimeSpan>("RTE::TimeSpan");

// Two's complement wrap-around, done in unsigned arithmetic where it is defined.
long long wrappingAdd(long long a, long long b)
{
    return static_cast<long long>(static_cast<unsigned long long>(a) + static_cast<unsigned long long>(b));
}

long long wrappingSubtract(long long a, long long b)
{
    return static_cast<long long>(static_cast<unsigned long long>(a) - static_cast<unsigned long long>(b));
}

long long wrappingMultiply(long long a, long long b)
{
    // Example: SetSeconds(9223373) needs 9223373000000000000 ps, just above the signed maximum,
    // and so wraps to -9223371073709551616.
    return static_cast<long long>(static_cast<unsigned long long>(a) * static_cast<unsigned long long>(b));
}

// 2^63 as a double: the first value above the 64-bit signed range.
constexpr double twoPow63 = 9223372036854775808.0;

QString plural(double quotient)
{
    // The quotients passed in have a magnitude of at least 1, so only exactly 1 or -1 stays
    // singular: "-1 hour", but "-2 hours" and "1.5 hours".
    return std::fabs(quotient) > 1.0 ? QStringLiteral("s") : QString();
}

// Built from the code point, so the encoding of the source file does not matter. ToString writes
// this character and FromString compares against it; the Greek letter mu (U+03BC) looks alike but
// does not match.
const QString micro = QString(QChar(0xB5));
} // namespace

long long checkedPicoSeconds(double picoSeconds)
{
    // -2^63 is representable, 2^63 is not; NaN fails both comparisons.
    if (!(picoSeconds >= -twoPow63 && picoSeconds < twoPow63))
        RTE_THROW(
            OutOfRangeError,
            QStringLiteral("Time span of %1 ps is outside the representable range.").arg(picoSeconds, 0, 'g', 17));
    // The range check has to come first, because converting an out-of-range double to an integer
    // is undefined. The cast cuts the fraction: -1.9 becomes -1.
    return static_cast<long long>(picoSeconds);
}

void TimeSpan::SetSeconds(long long seconds)
{
    m_picoSeconds = wrappingMultiply(seconds, PicoSecondsPerSecond);
}

void TimeSpan::SetMilliSeconds(long long milliSeconds)
{
    m_picoSeconds = wrappingMultiply(milliSeconds, PicoSecondsPerMilliSecond);
}

void TimeSpan::SetMicroSeconds(long long microSeconds)
{
    m_picoSeconds = wrappingMultiply(microSeconds, PicoSecondsPerMicroSecond);
}

void TimeSpan::SetNanoSeconds(long long nanoSeconds)
{
    m_picoSeconds = wrappingMultiply(nanoSeconds, PicoSecondsPerNanoSecond);
}

TimeSpan TimeSpan::operator+(const TimeSpan& other) const
{
    return TimeSpan(wrappingAdd(m_picoSeconds, other.m_picoSeconds));
}

TimeSpan TimeSpan::operator-(const TimeSpan& other) const
{
    return TimeSpan(wrappingSubtract(m_picoSeconds, other.m_picoSeconds));
}

TimeSpan& TimeSpan::operator+=(const TimeSpan& other)
{
    m_picoSeconds = wrappingAdd(m_picoSeconds, other.m_picoSeconds);
    return *this;
}

TimeSpan& TimeSpan::operator-=(const TimeSpan& other)
{
    m_picoSeconds = wrappingSubtract(m_picoSeconds, other.m_picoSeconds);
    return *this;
}

TimeSpan TimeSpan::operator-() const
{
    return TimeSpan(wrappingSubtract(0, m_picoSeconds));
}

TimeSpan TimeSpan::operator*(const double& factor) const
{
    // The count passes through a double with 53 significant bits, so above 2^53 ps (about 2.5
    // hours) single picoseconds can be lost, even with a factor of 1.0.
    return TimeSpan(checkedPicoSeconds(static_cast<double>(m_picoSeconds) * factor));
}

TimeSpan& TimeSpan::operator*=(const double& factor)
{
    *this = *this * factor;
    return *this;
}

TimeSpan TimeSpan::operator/(const double& divisor) const
{
    // Also true for -0.0. A NaN divisor gets past this test, but its NaN quotient is then refused
    // by checkedPicoSeconds.
    if (divisor == 0.0)
        RTE_THROW(InvalidArgumentError, QStringLiteral("Division of a time span by zero."));
    return TimeSpan(checkedPicoSeconds(static_cast<double>(m_picoSeconds) / divisor));
}

TimeSpan TimeSpan::operator%(const TimeSpan& divisor) const
{
    if (divisor.m_picoSeconds == 0)
        RTE_THROW(InvalidArgumentError, QStringLiteral("Division of a time span by zero."));
    // Minimum() % -1 overflows in the division; every count divides by -1 without remainder.
    if (divisor.m_picoSeconds == -1)
        return TimeSpan(0);
    return TimeSpan(m_picoSeconds % divisor.m_picoSeconds);
}

double TimeSpan::operator/(const TimeSpan& divisor) const
{
    // Plain floating-point division: a zero divisor yields an infinity, or NaN for 0 / 0, instead
    // of an exception.
    return static_cast<double>(m_picoSeconds) / static_cast<double>(divisor.m_picoSeconds);
}

TimeSpan TimeSpan::Abs() const
{
    return m_picoSeconds < 0 ? -*this : *this;
}

QString TimeSpan::ToString(int precision) const
{
    // Taken in unsigned arithmetic because the magnitude of Minimum(), 2^63, does not fit a signed
    // 64-bit value.
    const unsigned long long magnitude = m_picoSeconds < 0 ? 0ULL - static_cast<unsigned long long>(m_picoSeconds)
                                                           : static_cast<unsigned long long>(m_picoSeconds);
    const double count = static_cast<double>(m_picoSeconds);
    const auto number = [precision](const QString& pattern, double value) {
        // Replaces only %1, so a %2 in the pattern is left for the plural ending. With the default
        // six digits the text is not exact: 1234567 ps becomes "1.23457 µs".
        return pattern.arg(value, 0, 'g', precision, QLatin1Char(' '));
    };

    // The unit is chosen from the exact integer, before the number is rounded. Thus 999999999 ps
    // is still below the millisecond limit and shows as "1000 µs", not "1 ms".
    if (magnitude == 0)
        return number(QStringLiteral("%1 s"), 0.0);
    if (magnitude < 1000ULL)
        return number(QStringLiteral("%1 ps"), count);
    if (magnitude < 1000000ULL)
        return number(QStringLiteral("%1 ns"), count / 1e3);
    if (magnitude < 1000000000ULL)
        return number(QStringLiteral("%1 ") + micro + QLatin1Char('s'), count / 1e6);
    if (magnitude < 1000000000000ULL)
        return number(QStringLiteral("%1 ms"), count / 1e9);
    if (magnitude < 60000000000000ULL)
        return number(QStringLiteral("%1 s"), count / 1e12);
    if (magnitude < 3600000000000000ULL)
    {
        // Example: 90 s is 9e13 ps, which lies between 6e13 and 3.6e15, so it gives 1.5 and the
        // text "1.5 minutes".
        const double minutes = count / 6e13;
        return number(QStringLiteral("%1 minute%2"), minutes).arg(plural(minutes));
    }
    if (magnitude < 86400000000000000ULL)
    {
        const double hours = count / 3.6e15;
        return number(QStringLiteral("%1 hour%2"), hours).arg(plural(hours));
    }
    const double days = count / 8.64e16;
    return number(QStringLiteral("%1 day%2"), days).arg(plural(days));
}

TimeSpan TimeSpan::FromString(const QString& text)
{
    // Empty parts are kept, so a leading, trailing or doubled blank yields more than two parts and
    // fails the check below.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts, Qt::CaseSensitive);
    RTE_POSTCONDITION(parts.size() == 2);

    // A number that does not read gives 0, as does NaN.
    double value = parts[0].toDouble();
    // A NaN would fail both saturation tests further down and make checkedPicoSeconds throw.
    if (std::isnan(value))
        value = 0.0;
    const QString& unit = parts[1];

    double factor = 0.0;
    if (unit == QLatin1String("day") || unit == QLatin1String("days"))
    {
        // Days, hours and minutes are first brought to seconds, so they share the factor and the
        // limit of seconds. "1.5 hours" becomes 5400 s, then 5.4e15 ps.
        value = ((value * 24) * 60) * 60;
        factor = 1e12;
    }
    else if (unit == QLatin1String("hour") || unit == QLatin1String("hours"))
    {
        value = (value * 60) * 60;
        factor = 1e12;
    }
    else if (unit == QLatin1String("minute") || unit == QLatin1String("minutes"))
    {
        value = value * 60;
        factor = 1e12;
    }
    else if (unit == QLatin1String("ms"))
        factor = 1e9;
    else if (unit == micro + QLatin1Char('s'))
        factor = 1e6;
    else if (unit == QLatin1String("ns"))
        factor = 1e3;
    else if (unit == QLatin1String("ps"))
        factor = 1.0;
    else if (unit == QLatin1String("s"))
        factor = 1e12;
    else
        RTE_THROW(Exception,
                  QStringLiteral("Unknown unit - Don't know how to convert the given string '%1' into a TimeSpan.")
                      .arg(text));

    // Saturate at the extremes. For picoseconds the limit is 2^63 itself.
    const double limit = factor == 1.0 ? twoPow63 : 9223372036854775807.0 / factor;
    // Compared before multiplying, in the unit of value. "107 days" is 9244800 s, above the limit
    // of about 9223372.04 s, and so gives Maximum() rather than an exception; an infinite value
    // saturates too.
    if (value >= limit)
        return Maximum();
    if (value <= -limit)
        return Minimum();
    // Parts of a picosecond are cut off: "0.0015 ns" is 1.5 ps and gives a count of 1.
    return TimeSpan(checkedPicoSeconds(value * factor));
}

Storage::Settings& TimeSpan::SerializeTo(Storage::Settings& node) const
{
    // DeserializeFrom passes the same type name, number and key; change them in both places or
    // stored values will no longer match.
    return Storage::SerializeSingleValue(node, QStringLiteral("RTE::TimeSpan"), 1, QStringLiteral("timespan"),
                                         m_picoSeconds);
}

void TimeSpan::DeserializeFrom(const Storage::Settings& node)
{
    m_picoSeconds =
        Storage::DeserializeSingleValue(node, QStringLiteral("RTE::TimeSpan"), 1, QStringLiteral("timespan"), 0LL);
}

TimeSpan PicoSeconds(long long picoSeconds)
{
    return TimeSpan(picoSeconds);
}

namespace
{
QString streamText(const TimeSpan& span)
{
    // Either zero text, "0 s" or this one, reads back through FromString as a zero span.
    return span.ToPicoSeconds() == 0 ? QStringLiteral("0 ") + micro + QLatin1Char('s') : span.ToString(-1);
}
} // namespace

std::ostream& operator<<(std::ostream& stream, const TimeSpan& span)
{
    return stream << Hn::toStdString(streamText(span));
}

QTextStream& operator<<(QTextStream& stream, const TimeSpan& span)
{
    return stream << streamText(span);
}
} // namespace RTE
