#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QMetaType>
#include <QString>

#include <ostream>

class QTextStream;

namespace RTE
{
//! An exact duration: a signed count of picoseconds in 64 bits (about +-106.75 days).
//!
//! Sums, differences and the unit setters wrap around in 64 bits, as two's complement
//! arithmetic does; they are computed in unsigned arithmetic so that the wrap is well
//! defined. Arithmetic with a floating factor checks its result and throws rather than
//! produce a count outside the 64-bit range; division by zero throws.
class WEXBASE_EXPORT TimeSpan
{
public:
    static constexpr long long PicoSecondsPerNanoSecond = 1000LL;
    static constexpr long long PicoSecondsPerMicroSecond = 1000000LL;
    static constexpr long long PicoSecondsPerMilliSecond = 1000000000LL;
    static constexpr long long PicoSecondsPerSecond = 1000000000000LL;
    static constexpr long long PicoSecondsPerMinute = 60000000000000LL;
    static constexpr long long PicoSecondsPerHour = 3600000000000000LL;
    static constexpr long long PicoSecondsPerDay = 86400000000000000LL;

    constexpr TimeSpan() = default;
    constexpr TimeSpan(long long picoSeconds) : m_picoSeconds(picoSeconds) {}

    static constexpr TimeSpan Maximum() { return TimeSpan(9223372036854775807LL); }
    static constexpr TimeSpan Minimum() { return TimeSpan(-9223372036854775807LL - 1); }
    void SetToMaximum() { *this = Maximum(); }
    void SetToMinimum() { *this = Minimum(); }

    void SetPicoSeconds(long long picoSeconds) { m_picoSeconds = picoSeconds; }
    //! These set the count to the argument times the unit; the product wraps around.
    void SetSeconds(long long seconds);
    void SetMilliSeconds(long long milliSeconds);
    void SetMicroSeconds(long long microSeconds);
    void SetNanoSeconds(long long nanoSeconds);

    long long ToPicoSeconds() const { return m_picoSeconds; }
    //! Truncated toward zero.
    long long ToNanoSeconds() const { return m_picoSeconds / PicoSecondsPerNanoSecond; }
    long long ToMicroSeconds() const { return m_picoSeconds / PicoSecondsPerMicroSecond; }
    long long ToMilliSeconds() const { return m_picoSeconds / PicoSecondsPerMilliSecond; }
    long long ToSeconds() const { return m_picoSeconds / PicoSecondsPerSecond; }

    double ToPicoSecondsAsDouble() const { return static_cast<double>(m_picoSeconds); }
    double ToNanoSecondsAsDouble() const { return static_cast<double>(m_picoSeconds) / 1e3; }
    double ToMicroSecondsAsDouble() const { return static_cast<double>(m_picoSeconds) / 1e6; }
    double ToMilliSecondsAsDouble() const { return static_cast<double>(m_picoSeconds) / 1e9; }
    double ToSecondsAsDouble() const { return static_cast<double>(m_picoSeconds) / 1e12; }

    friend constexpr bool operator==(TimeSpan a, TimeSpan b) { return a.m_picoSeconds == b.m_picoSeconds; }
    friend constexpr bool operator!=(TimeSpan a, TimeSpan b) { return a.m_picoSeconds != b.m_picoSeconds; }
    friend constexpr bool operator<(TimeSpan a, TimeSpan b) { return a.m_picoSeconds < b.m_picoSeconds; }
    friend constexpr bool operator<=(TimeSpan a, TimeSpan b) { return a.m_picoSeconds <= b.m_picoSeconds; }
    friend constexpr bool operator>(TimeSpan a, TimeSpan b) { return a.m_picoSeconds > b.m_picoSeconds; }
    friend constexpr bool operator>=(TimeSpan a, TimeSpan b) { return a.m_picoSeconds >= b.m_picoSeconds; }

    //! Wrap around in 64 bits: Maximum() + 1 ps is Minimum().
    TimeSpan operator+(const TimeSpan& other) const;
    TimeSpan operator-(const TimeSpan& other) const;
    TimeSpan& operator+=(const TimeSpan& other);
    TimeSpan& operator-=(const TimeSpan& other);
    //! The negated span; Minimum() stays Minimum() (wrap-around).
    TimeSpan operator-() const;

    //! The count times (or divided by) the factor, truncated toward zero. A result that
    //! is not a number or lies outside the 64-bit range throws OutOfRangeError; division
    //! by 0.0 throws InvalidArgumentError. The span is unchanged when *= throws.
    TimeSpan operator*(const double& factor) const;
    TimeSpan& operator*=(const double& factor);
    TimeSpan operator/(const double& divisor) const;

    //! Remainder of the truncating division of the counts (sign of the left operand).
    //! A zero divisor throws InvalidArgumentError; Minimum() % -1 ps is 0.
    TimeSpan operator%(const TimeSpan& divisor) const;
    //! The ratio of the two counts as doubles.
    double operator/(const TimeSpan& divisor) const;

    //! The magnitude; Abs() of Minimum() is Minimum() (wrap-around).
    TimeSpan Abs() const;

    //! Human-readable text in the largest fitting unit, e.g. "1.5 minutes", "-2 hours",
    //! "250 ns"; precision is the number of significant digits, -1 for six.
    QString ToString(int precision = -1) const;
    //! Reads "<number> <unit>" as ToString writes it; saturates at the extremes.
    static TimeSpan FromString(const QString& text);

private:
    long long m_picoSeconds = 0;
};

WEXBASE_EXPORT TimeSpan PicoSeconds(long long picoSeconds);

//! "0 µs" for a zero span, otherwise ToString(-1); the std::ostream form writes Latin-1.
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const TimeSpan& span);
WEXBASE_EXPORT QTextStream& operator<<(QTextStream& stream, const TimeSpan& span);

//! Converts a double to a picosecond count, truncating toward zero. NaN and values
//! outside the 64-bit range throw OutOfRangeError.
WEXBASE_EXPORT long long checkedPicoSeconds(double picoSeconds);
} // namespace RTE

Q_DECLARE_METATYPE(RTE::TimeSpan)
