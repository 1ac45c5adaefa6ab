#pragma once

#include "Core/Common/TimeSpan.h"
#include "Core/Common/WexbaseExport.h"

#include <QMetaType>
#include <QString>

#include <ostream>

class QTextStream;

namespace RTE
{
//! A frequency held exactly as its period in picoseconds (unsigned 64 bits).
//!
//! Period 0 is the infinite frequency; 1 to 2^63 - 2 are valid frequencies; 2^63 - 1
//! and above stand for the zero frequency, whose canonical period has all bits set.
//! Conversions from floating values never produce an undefined count: a period that is
//! negative, not a number or too long for 64 bits becomes the zero frequency.
class WEXBASE_EXPORT Frequency
{
public:
    static constexpr unsigned long long ZeroFrequencyPeriod = 18446744073709551615ULL;

    //! Period 0: the infinite frequency.
    Frequency() = default;
    //! The span's count as period; a negative span becomes the zero frequency.
    explicit Frequency(const TimeSpan& period);

    static Frequency FromPeriod(const TimeSpan& period);
    //! Period 1e12 / hz, truncated; 0 Hz is the zero frequency.
    static Frequency FromHertz(double hz);
    //! Period 1e15 / mhz, truncated; 0 mHz is the zero frequency.
    static Frequency FromMilliHertz(double mhz);
    //! The frequency of engine cycles of the given length (360 or 720 degrees) at the
    //! given speed. Throws InvalidArgumentError for fewer than 360 degrees per cycle.
    static Frequency FromRPM(double rpm, int degreesPerCycle);
    static Frequency Zero();
    //! Period 1 ps.
    static Frequency Maximum();
    //! Reads "<number> <unit>" with the units Hz, kHz and MHz (case ignored).
    static Frequency FromString(const QString& text);

    void SetPeriodPicoSec(unsigned long long period) { m_period = period; }
    void SetZeroFrequency() { m_period = ZeroFrequencyPeriod; }

    bool IsZeroFrequency() const { return m_period >= 9223372036854775807ULL; }
    bool isInfinite() const { return m_period == 0; }
    bool isValid() const { return m_period >= 1 && m_period <= 9223372036854775806ULL; }

    //! These throw Exception for the infinite frequency (period 0); the zero frequency
    //! gives 0.
    double ToHertz() const;
    double ToKiloHertz() const;
    unsigned long long ToMilliHertz() const;
    //! Engine speed for cycles of the given length; throws InvalidArgumentError for
    //! fewer than 360 degrees per cycle.
    double ToRPM(int degreesPerCycle) const;

    //! The period as a span (the count reinterpreted as signed).
    TimeSpan ToPeriod() const { return TimeSpan(static_cast<long long>(m_period)); }
    unsigned long long GetPeriodPicoSec() const { return m_period; }

    //! "50 Hz", "1.5 kHz", "2 MHz"; precision -1 gives six significant digits, any
    //! other value that many decimals. Period 0 gives "invalid frequency, zero period".
    QString ToString(int precision = -1) const;

    //! True when the periods differ by at most the tolerance in picoseconds.
    bool IsCloseTo(const Frequency& other, unsigned long long tolerancePicoSeconds) const;

    bool operator==(const Frequency& other) const { return m_period == other.m_period; }
    bool operator!=(const Frequency& other) const { return m_period != other.m_period; }
    //! Frequencies order in reverse of their periods.
    bool operator<(const Frequency& other) const { return m_period > other.m_period; }
    bool operator<=(const Frequency& other) const { return m_period >= other.m_period; }
    bool operator>(const Frequency& other) const { return m_period < other.m_period; }
    bool operator>=(const Frequency& other) const { return m_period <= other.m_period; }

    //! Multiplies the frequency: k <= 0 or NaN gives the zero frequency.
    Frequency& operator*=(double k);
    //! Divides the frequency: k <= 0 or NaN gives the infinite frequency.
    Frequency& operator/=(double k);

private:
    unsigned long long m_period = 0;
};

WEXBASE_EXPORT Frequency operator*(const Frequency& frequency, double k);
WEXBASE_EXPORT Frequency operator/(const Frequency& frequency, double k);
//! The ratio of the two frequencies, from their whole millihertz.
WEXBASE_EXPORT double operator/(const Frequency& a, const Frequency& b);

WEXBASE_EXPORT Frequency Hertz(double hz);
WEXBASE_EXPORT Frequency kiloHertz(double khz);

//! ToString(-1); the std::ostream form writes Latin-1.
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const Frequency& frequency);
WEXBASE_EXPORT QTextStream& operator<<(QTextStream& stream, const Frequency& frequency);

//! An engine speed in revolutions per minute, never negative.
class WEXBASE_EXPORT Rpm
{
public:
    Rpm() = default;
    //! Throws InvalidArgumentError "Invalid RPM value" for a negative value.
    explicit Rpm(double rpm);
    //! The frequency's hertz times 60; the infinite frequency throws.
    explicit Rpm(const Frequency& frequency);
    //! Keeps the old value when the new one is refused.
    Rpm& operator=(double rpm);

    double get() const { return m_rpm; }
    operator double() const { return m_rpm; }

    //! rpm / 60 Hz; 0 rpm is the zero frequency.
    Frequency toFrequency() const;
    operator Frequency() const { return toFrequency(); }

    bool operator==(const Rpm& other) const { return m_rpm == other.m_rpm; }
    bool operator!=(const Rpm& other) const { return m_rpm != other.m_rpm; }

private:
    double m_rpm = 0.0;
};

//! The value with the stream's formatting, then " RPM".
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const Rpm& rpm);

//! A percentage clamped to 0 to 100 on every assignment; NaN becomes 0.
class WEXBASE_EXPORT Percentage
{
public:
    Percentage() = default;
    explicit Percentage(double value);
    Percentage& operator=(double value);

    double get() const { return m_value; }
    operator double() const { return m_value; }

    bool operator==(const Percentage& other) const { return m_value == other.m_value; }
    bool operator!=(const Percentage& other) const { return m_value != other.m_value; }

private:
    double m_value = 0.0;
};
} // namespace RTE

Q_DECLARE_METATYPE(RTE::Frequency)
Q_DECLARE_METATYPE(RTE::Rpm)
Q_DECLARE_METATYPE(RTE::Percentage)
