#pragma once

// Texts of times with a fixed precision of a thousandth of the shown unit, the reader
// of such texts, and the choice of the unit in which a time reads best. Every text
// uses "." as decimal point whatever the process locale is.

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace RTE
{
//! Writes a magnitude given in the unit of the function: "1:02:05.500 h",
//! "2:05.500 min", "1.500 s", "1.500 ms", "1.500 µs", "1.500 ns", "1.500 ps".
//! `negative` only puts "-" in front; a negative value is written with its own sign.
//! The clock forms round to whole milliseconds before they split the value into
//! hours, minutes and seconds, so that no field ever reads 60.
class WEXBASE_EXPORT DefaultTimeToStringConverter
{
public:
    //! The zero text of a time unit id ("0:00:00.000 h", "0:00.000 min", "0.000 s", ...).
    //! Throws InvalidArgumentError (empty message) for an id outside the time units.
    QString convertZero(const QString& unitId) const;

    QString toHour(double hours, bool negative) const;
    QString toMinute(double minutes, bool negative) const;
    QString toSecond(double seconds, bool negative) const;
    QString toMillisecond(double milliseconds, bool negative) const;
    QString toMicrosecond(double microseconds, bool negative) const;
    QString toNanosecond(double nanoseconds, bool negative) const;
    QString toPicosecond(double picoseconds, bool negative) const;
};

//! Reads the clock texts "[-+]h:mm:ss[.fff][ h]" and "[-+]m:ss[.fff][ min]" and texts of
//! a number followed by a time unit ("1.5 ms", "2 us" for microseconds) into seconds.
class WEXBASE_EXPORT DefaultStringToTimeConverter
{
public:
    //! Whether toSeconds can read the text.
    bool canConvert(const QString& text) const;
    //! The time in seconds; NaN when the text cannot be read. Never throws.
    double toSeconds(const QString& text) const;
};

//! The largest of "h", "min", "s", "ms", "µs", "ns" in which |value| (given in unitId) is
//! more than one, else "ps". Throws InvalidArgumentError (empty message) for an id outside
//! the time units.
WEXBASE_EXPORT QString GetOptimalUnitIdForTime(double value, const QString& unitId);
} // namespace RTE
