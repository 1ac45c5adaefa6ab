#pragma once

#include "Core/Common/TimeSpan.h"
#include "Core/Common/WexbaseExport.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <ostream>
#include <ratio>

namespace RTE
{
//! A point in time exact to the picosecond: a date-time of whole seconds (in whatever
//! Qt::TimeSpec it was made with) plus the picoseconds since the start of that
//! second (0 to 999999999999).
class WEXBASE_EXPORT TimeStamp
{
public:
    //! The zone of the ISO 8601 text: UTC writes "Z", any other value the local time
    //! with its offset.
    enum E_Timezone
    {
        UTC = 0,
        LocalTime = 1
    };

    using PicoSecondDuration = std::chrono::duration<long long, std::pico>;

    static constexpr unsigned long long PicoSecondsPerSecond = 1000000000000ULL;

    //! 1970-01-01 00:00:00 UTC, made when the library is loaded.
    static const QDateTime& PosixEpoch();

    //! The epoch with fraction 0.
    TimeStamp();
    //! Moves the date-time's milliseconds into the fraction; does not check.
    explicit TimeStamp(const QDateTime& dateTime);
    //! The given seconds since the epoch (as local time) and fraction; does not check.
    TimeStamp(long long secondsSinceEpoch, unsigned long long picoSeconds);
    //! The current time, with millisecond resolution.
    static TimeStamp Now();

    long long GetSecondsSinceEpoch() const;
    unsigned long long GetSecondsFraction() const { return m_fraction; }
    //! The date-time plus the whole milliseconds of the fraction.
    QDateTime GetAsQDateTimeWithMsPrecision() const;
    QString toString(Qt::DateFormat format) const;
    QString toString(const QString& format) const;

    //! ISO 8601 with up to twelve fraction digits after a comma, trailing zeros removed,
    //! e.g. "2021-03-04T05:06:07,25Z". An invalid date-time gives the empty text.
    QString ToISO8601String(const E_Timezone& zone = UTC) const;
    //! Reads what ToISO8601String writes. Without a comma the text goes to Qt's ISO
    //! reader as it is and is not checked; with one, the fraction digits are read and
    //! the result is checked (VerificationFailed).
    static TimeStamp FromISO8601String(const QString& text);

    //! Throws VerificationFailed unless the date-time has no milliseconds and the
    //! fraction is below one second.
    static void VerifyDataIntegrity(const TimeStamp& stamp);

    //! Adds a span in place. When the result fails VerifyDataIntegrity (the date-time
    //! leaves Qt's range) the exception leaves the stamp unchanged.
    void AddTimeSpan(const TimeSpan& span);
    void AddTimeSpan(const PicoSecondDuration& span);
    TimeStamp& operator+=(const TimeSpan& span);
    TimeStamp operator+(const TimeSpan& span) const;

    //! The exact span from this stamp to other (other - this). Throws VerificationFailed
    //! "time span overflow" when it does not fit a TimeSpan (about 106.75 days).
    TimeSpan GetTimeSpanTo(const TimeStamp& other) const;
    PicoSecondDuration GetDurationTo(const TimeStamp& other) const;
    //! this - other.
    TimeSpan operator-(const TimeStamp& other) const;

    bool operator==(const TimeStamp& other) const;
    bool operator!=(const TimeStamp& other) const { return !(*this == other); }
    bool operator<(const TimeStamp& other) const;
    bool operator>(const TimeStamp& other) const { return other < *this; }
    bool operator<=(const TimeStamp& other) const { return *this == other || *this < other; }
    bool operator>=(const TimeStamp& other) const { return *this == other || *this > other; }

    //! The date-times are the same instant; the fractions are ignored.
    bool HaveSameDateTime(const TimeStamp& other) const { return m_dateTime == other.m_dateTime; }

private:
    QDateTime m_dateTime;
    unsigned long long m_fraction = 0;
};

//! Writes ToISO8601String(UTC) as Latin-1.
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const TimeStamp& stamp);
} // namespace RTE
