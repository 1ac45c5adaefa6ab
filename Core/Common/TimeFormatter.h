#pragma once

// Readable texts of durations in milliseconds, and date-time texts of many origins
// read into Qt date-times and written as ISO 8601 or in the system's short form.

#include "Core/Common/WexbaseExport.h"

#include <QDateTime>
#include <QString>

#include <string>

namespace Common
{
//! "- - - -": the text of a duration that has no form.
WEXBASE_EXPORT extern const QString NO_DATA_TO_SHOW;

class WEXBASE_EXPORT TimeFormatter
{
public:
    enum E_TimeScale
    {
        Milliseconds = 0,
        Seconds = 1,
        Minutes = 2,
        Hours = 3,
        Days = 4
    };

    //! Days from 86400000 ms on, hours from 3600000, minutes from 60000, seconds from
    //! 1000, milliseconds below (also for negative values and NaN).
    E_TimeScale timeScaleForTimeInMs(double ms) const;
    //! "day", "h", "min", "s" or "ms", by the same thresholds.
    std::string labelForTime(double ms) const;
    //! "milliseconds", "seconds", "minutes", "hours", "days"; empty for other values.
    QString unitLabelFormScale(E_TimeScale scale) const;
    //! The duration in the scale: milliseconds as a number of three significant digits,
    //! seconds "s.zzz", minutes "mm:ss.zzz", hours "hh:mm:ss.zzz" (these three show the
    //! time of day, so they wrap at 24 hours), days as "<d> day(s), hh:mm:ss.zzz". With
    //! withUnit a blank and the scale's label follow, except in the days form. Any other
    //! scale gives NO_DATA_TO_SHOW. NaN counts as 0 ms; the day count saturates at the
    //! range of 64 bits.
    QString timeForScale(double ms, E_TimeScale scale, bool withUnit) const;
    //! timeForScale in the scale that timeScaleForTimeInMs chooses.
    QString timeFormatted(double ms, bool withUnit) const;

    //! Reads ISO 8601 (with and without milliseconds), "dd.MM.yyyy HH:mm:ss", the C
    //! library's date texts in English and German, Qt's text date (two-digit years in
    //! 2000 to 2099), the system locale's long form and then every locale's long form,
    //! in this order; an invalid date-time when none fits.
    static QDateTime fromAny(const QString& text);
    //! fromAny written by toISOFormat; empty when nothing fits.
    static QString toISOFormat(const QString& text);
    //! The date-time in local time with its offset from UTC, as ISO 8601 text.
    static QString toISOFormat(const QDateTime& dateTime);
    //! fromAny written by toSysFormat; the text itself when nothing fits, "N/A" for "".
    static QString toSysFormat(const QString& text);
    //! The local date-time in the system locale's short form; "N/A" when invalid.
    static QString toSysFormat(const QDateTime& dateTime);
};
} // namespace Common
