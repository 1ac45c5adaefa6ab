/*
 * Keeps an instant as a QDateTime of whole seconds plus a picosecond fraction, and builds
 * arithmetic, comparison and ISO 8601 text on that pair. The constructors do not check the pair;
 * AddTimeSpan and the comma branch of FromISO8601String finish with VerifyDataIntegrity.
 * GetTimeSpanTo confirms its difference by adding it back with AddTimeSpan, so a change to one
 * affects the other. Comparison relies on the date-time carrying no milliseconds and the fraction
 * staying below one second, since only then does an instant have a single representation.
 */
#include "Core/Common/TimeStamp.h"

#include "Core/Common/Exception.h"

#include "Utils/StringConversion.h"


#include <charconv>
#include <limits>

namespace RTE
{
namespace
{
// A signed copy, because dividing a negative span count by the unsigned constant would first
// convert the count to a huge positive number.
constexpr long long picoSecondsPerSecond = static_cast<long long>(TimeStamp::PicoSecondsPerSecond);

// Made at load so that the default stamp never builds it on a hot path.
const QDateTime& posixEpochAtLoad = TimeStamp::PosixEpoch();

// Position of the zone designator of an ISO 8601 text: the first 'Z', else the first
// '+', else the last '-'; one before the first 'T' (or none) counts as absent (-1).
qsizetype GetPosOfTimezoneIndicator(const QString& text)
{
    const qsizetype t = text.indexOf(QLatin1Char('T'));
    qsizetype position = text.indexOf(QLatin1Char('Z'));
    if (position < 0)
        position = text.indexOf(QLatin1Char('+'));
    if (position < 0)
        position = text.lastIndexOf(QLatin1Char('-'));
    // The hyphens of the date also match the search, hence the comparison with 'T'. In
    // "2021-03-04T05:06:07-05:00" the last '-' is at 19, after the 'T' at 10; without the offset
    // it is at 7 and counts as absent.
    if (t < 0 || position < t)
        return -1;
    return position;
}

bool isDecimalDigits(const QString& text)
{
    // Only ASCII digits pass, whereas QChar::isDigit also accepts those of other scripts. An empty
    // text passes.
    for (const QChar c : text)
    {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
} // namespace

const QDateTime& TimeStamp::PosixEpoch()
{
    // A function-local static is built on first use, so static initialisers in other source files
    // can call this in any order.
    static const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0, 0), Qt::UTC);
    return epoch;
}

TimeStamp::TimeStamp() : m_dateTime(PosixEpoch()) {}

TimeStamp::TimeStamp(const QDateTime& dateTime)
{
    // QTime::msec() returns -1 for an invalid time, which would turn into a huge unsigned fraction
    // below.
    const int milliSeconds = dateTime.isValid() ? dateTime.time().msec() : 0;
    // The milliseconds move rather than being copied, or they would count twice: 12:00:00.250
    // becomes 12:00:00 with a fraction of 250000000000.
    m_dateTime = dateTime.addMSecs(-milliSeconds);
    m_fraction = static_cast<unsigned long long>(milliSeconds) * 1000000000ULL;
}

TimeStamp::TimeStamp(long long secondsSinceEpoch, unsigned long long picoSeconds) : m_fraction(picoSeconds)
{
    m_dateTime.setSecsSinceEpoch(secondsSinceEpoch);
}

TimeStamp TimeStamp::Now()
{
    return TimeStamp(QDateTime::currentDateTime());
}

long long TimeStamp::GetSecondsSinceEpoch() const
{
    return m_dateTime.toSecsSinceEpoch();
}

QDateTime TimeStamp::GetAsQDateTimeWithMsPrecision() const
{
    // The division truncates, so a fraction of 999999999999 gives 999 ms and does not round up
    // into the next second.
    return m_dateTime.addMSecs(static_cast<qint64>(m_fraction / 1000000000ULL));
}

QString TimeStamp::toString(Qt::DateFormat format) const
{
    return GetAsQDateTimeWithMsPrecision().toString(format);
}

QString TimeStamp::toString(const QString& format) const
{
    return GetAsQDateTimeWithMsPrecision().toString(format);
}

QString TimeStamp::ToISO8601String(const E_Timezone& zone) const
{
    QString text;
    if (zone == UTC)
        text = m_dateTime.toUTC().toString(Qt::ISODate);
    else
    {
        const QDateTime local = m_dateTime.toLocalTime();
        // Qt's ISO format writes no offset for a date-time in Qt::LocalTime, so the same
        // wall-clock values are rebuilt with an explicit offset.
        const QDateTime withOffset(local.date(), local.time(), Qt::OffsetFromUTC, local.offsetFromUtc());
        text = withOffset.toString(Qt::ISODate);
    }
    if (m_fraction == 0 || text.isEmpty())
        return text;

    // Leading zeros carry the place value: 1 ms is 1000000000 ps, padded to "001000000000" and
    // trimmed to "001". Without the padding it would read as a tenth of a second.
    QString digits = (QStringLiteral("000000000000") + QString::number(m_fraction)).right(12);
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    const qsizetype designator = GetPosOfTimezoneIndicator(text);
    if (designator < 0)
        return text + QLatin1Char(',') + digits;
    text.insert(designator, QLatin1Char(',') + digits);
    return text;
}

TimeStamp TimeStamp::FromISO8601String(const QString& text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return TimeStamp(QDateTime::fromString(text, Qt::ISODate));

    qsizetype end = GetPosOfTimezoneIndicator(text);
    if (end < 0)
        end = text.size();
    // Takes what lies between the comma and the zone designator, or the end of the text: "25" from
    // "05:06:07,25Z".
    const QString digits = text.mid(comma + 1, end - comma - 1);

    QString withoutFraction = text;
    // Qt gets the text without its fraction, since it would keep milliseconds at best and leave
    // them in the date-time, where VerifyDataIntegrity refuses them.
    withoutFraction.remove(QLatin1Char(',') + digits);
    TimeStamp stamp(QDateTime::fromString(withoutFraction, Qt::ISODate));

    // Fraction digits are padded on the right, the reverse of ToISO8601String: "25" becomes
    // "250000000000".
    const QString padded = digits.size() < 12 ? (digits + QStringLiteral("000000000000")).left(12) : digits;
    const QByteArray bytes = padded.toLatin1();
    unsigned long long fraction = 0;
    const auto [last, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), fraction);
    // The error code catches a number too large for 64 bits, and the end pointer confirms that the
    // whole text was consumed.
    RTE_VERIFY(isDecimalDigits(padded) && error == std::errc() && last == bytes.constData() + bytes.size(),
               QStringLiteral("fraction extraction failed."));
    stamp.m_fraction = fraction;

    VerifyDataIntegrity(stamp);
    return stamp;
}

void TimeStamp::VerifyDataIntegrity(const TimeStamp& stamp)
{
    // An invalid date-time formats as an empty text, so the comparison with "0" refuses it as well
    // as leftover milliseconds.
    const QString milliSeconds = stamp.m_dateTime.toString(QStringLiteral("z"));
    RTE_VERIFY(milliSeconds == QLatin1String("0"), QStringLiteral("fractional part of the second: ") + milliSeconds);
    RTE_VERIFY(stamp.m_fraction < PicoSecondsPerSecond,
               QStringLiteral("fraction value invalid: ") + QString::number(static_cast<long long>(stamp.m_fraction)));
}

void TimeStamp::AddTimeSpan(const TimeSpan& span)
{
    const long long count = span.ToPicoSeconds();
    // Whole seconds and remainder of the span (the remainder has the sign of the span).
    const long long wholeSeconds = count / picoSecondsPerSecond;
    const long long remainder = count % picoSecondsPerSecond;
    // The fraction of a sound stamp is below one second; one that is not (the
    // constructors do not check) is split as well, so that the sum cannot overflow.
    const long long fractionSeconds = static_cast<long long>(m_fraction / PicoSecondsPerSecond);
    long long fraction = remainder + static_cast<long long>(m_fraction % PicoSecondsPerSecond);

    long long carry = 0;
    // The sum lies above -10^12 and below 2 * 10^12, so at most one second carries: 9e11 + 2e11
    // leaves 1e11 and a carry of 1.
    if (fraction >= picoSecondsPerSecond || fraction <= -picoSecondsPerSecond)
    {
        carry = fraction / picoSecondsPerSecond;
        fraction %= picoSecondsPerSecond;
    }
    // Borrows a second to keep the fraction non-negative. Adding -1.5 s to a fraction of 2e11
    // gives -1 whole second and -3e11, which becomes a carry of -1 and 7e11: two seconds back, 0.7
    // s forward.
    if (fraction < 0)
    {
        carry -= 1;
        fraction += picoSecondsPerSecond;
    }

    // Work on a copy: a result that leaves Qt's date range fails the check and must
    // not change this stamp.
    TimeStamp result(*this);
    result.m_dateTime = m_dateTime.addSecs(wholeSeconds + fractionSeconds + carry);
    result.m_fraction = static_cast<unsigned long long>(fraction);
    VerifyDataIntegrity(result);
    *this = result;
}

void TimeStamp::AddTimeSpan(const PicoSecondDuration& span)
{
    AddTimeSpan(TimeSpan(span.count()));
}

TimeStamp& TimeStamp::operator+=(const TimeSpan& span)
{
    AddTimeSpan(span);
    return *this;
}

TimeStamp TimeStamp::operator+(const TimeSpan& span) const
{
    TimeStamp result(*this);
    result.AddTimeSpan(span);
    return result;
}

TimeSpan TimeStamp::GetTimeSpanTo(const TimeStamp& other) const
{
    // Measuring from the earlier stamp keeps the count non-negative, so the negation at the end
    // cannot wrap.
    const bool backwards = other < *this;
    const TimeStamp& from = backwards ? other : *this;
    const TimeStamp& to = backwards ? *this : other;

    // Exact in 128 bits; a count that does not fit 64 bits is the overflow.
    const __int128 count = static_cast<__int128>(from.m_dateTime.secsTo(to.m_dateTime)) * picoSecondsPerSecond +
                           static_cast<__int128>(to.m_fraction) - static_cast<__int128>(from.m_fraction);
    // Example: from 10 s + 9e11 ps to 12 s + 1e11 ps the count is 2e12 + 1e11 - 9e11 = 1.2e12. A
    // distance of 107 days, 9.2448e18 ps, exceeds the limit and throws.
    RTE_VERIFY(count >= 0 && count <= std::numeric_limits<long long>::max(), QStringLiteral("time span overflow"));
    const TimeSpan span(static_cast<long long>(count));

    TimeStamp check(from);
    check.AddTimeSpan(span);
    // secsTo drops parts of a second, so a date-time that still holds milliseconds can give a
    // wrong count; adding the span back exposes that.
    RTE_VERIFY(check.m_dateTime == to.m_dateTime && check.m_fraction == to.m_fraction,
               QStringLiteral("time span overflow"));
    return backwards ? -span : span;
}

TimeStamp::PicoSecondDuration TimeStamp::GetDurationTo(const TimeStamp& other) const
{
    return PicoSecondDuration(GetTimeSpanTo(other).ToPicoSeconds());
}

TimeSpan TimeStamp::operator-(const TimeStamp& other) const
{
    // The operands swap: a - b is the span from b to a, positive when a is later.
    return other.GetTimeSpanTo(*this);
}

bool TimeStamp::operator==(const TimeStamp& other) const
{
    // QDateTime compares instants, so stamps in different time zones can be equal.
    return m_dateTime == other.m_dateTime && m_fraction == other.m_fraction;
}

bool TimeStamp::operator<(const TimeStamp& other) const
{
    // The fraction decides only within the same second.
    if (m_dateTime == other.m_dateTime)
        return m_fraction < other.m_fraction;
    return m_dateTime < other.m_dateTime;
}

std::ostream& operator<<(std::ostream& stream, const TimeStamp& stamp)
{
    return stream << Hn::toStdString(stamp.ToISO8601String(TimeStamp::UTC));
}
} // namespace RTE
