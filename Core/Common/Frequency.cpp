/*
 * Converts between rates and the whole picosecond period that a frequency stores, and keeps engine
 * speeds and percentages within their ranges. Rates given as floating values become a period
 * through fromRate and periodFrom, so truncation and out-of-range results are settled in one
 * place. The readers in hertz, kilohertz, millihertz and RPM go the other way by dividing by the
 * period, and refuse period 0 first. Since the period is the stored quantity, multiplying a
 * frequency divides it and dividing a frequency multiplies it.
 */
#include "Core/Common/Frequency.h"

#include "Core/Common/Exception.h"
#include "Core/Common/Settings.h"

#include "Utils/StringConversion.h"

#include <QStringList>
#include <QTextStream>

namespace RTE
{
namespace
{
// Initializing these constants registers the types with Qt under their qualified names when the
// library is loaded, before code looks them up by name.
const int frequencyMetaTypeId = qRegisterMetaType<Frequency>("RTE::Frequency");
const int rpmMetaTypeId = qRegisterMetaType<Rpm>("RTE::Rpm");
const int percentageMetaTypeId = qRegisterMetaType<Percentage>("RTE::Percentage");

// A period in picoseconds from a floating value, truncated. Negative periods (from
// negative frequencies), NaN and periods too long for 64 bits give the zero frequency,
// so that no conversion leaves the unsigned range.
unsigned long long periodFrom(double picoSeconds)
{
    // The negated comparison also catches NaN, which fails every ordering test. The upper limit is
    // 2^64, the first value that no longer fits; casting it or anything larger would be undefined.
    if (!(picoSeconds >= 0.0) || picoSeconds >= 18446744073709551616.0)
        return Frequency::ZeroFrequencyPeriod;
    // Truncation makes 3 Hz a period of 333333333333 ps. A quotient below 1 ps becomes 0, the
    // infinite frequency.
    return static_cast<unsigned long long>(picoSeconds);
}

// The frequency whose period is picoSecondsPerUnit / value (a value in hertz with 1e12,
// in millihertz with 1e15), and the zero frequency for a value of 0.
Frequency fromRate(double value, double picoSecondsPerUnit)
{
    Frequency result;
    if (value == 0.0)
        result.SetZeroFrequency();
    else
        result.SetPeriodPicoSec(periodFrom(picoSecondsPerUnit / value));
    return result;
}

Frequency fromHertz(double hz)
{
    return fromRate(hz, 1e12);
}

// Guards the divisions by the period. The zero frequency passes, so callers handle it themselves.
void throwOnZeroPeriod(const Frequency& frequency)
{
    if (frequency.isInfinite())
        RTE_THROW(Exception,
                  QStringLiteral("Division by zero when trying to calculate a frequency from a zero period."));
}

// Engine cycles per revolution pair: 1 for 360 degrees, 2 for 720 (integer division).
// Fewer than 360 degrees would divide by zero.
int cycleRevolutions(int degreesPerCycle)
{
    if (degreesPerCycle < 360)
        RTE_THROW(InvalidArgumentError, QStringLiteral("Invalid degrees per cycle: %1").arg(degreesPerCycle));
    // Angles between full turns round down, so 540 degrees counts as 1 revolution.
    return degreesPerCycle / 360;
}

// Returns its argument so that constructors can check in their initializer lists, and assignment
// can throw before the member changes.
double validated(double rpm)
{
    if (rpm < 0.0)
        RTE_THROW(InvalidArgumentError, QStringLiteral("Invalid RPM value"));
    return rpm;
}

double clamped(double percentage)
{
    if (percentage > 100.0)
        return 100.0;
    // Negated so that NaN, which also fails the test above, ends up as 0.
    if (!(percentage > 0.0))
        return 0.0;
    return percentage;
}
} // namespace

// A negative count wraps to 2^63 or more, the range that IsZeroFrequency accepts: -1 ps becomes
// 2^64 - 1, the canonical zero period.
Frequency::Frequency(const TimeSpan& period) : m_period(static_cast<unsigned long long>(period.ToPicoSeconds())) {}

Frequency Frequency::FromPeriod(const TimeSpan& period)
{
    return Frequency(period);
}

Frequency Frequency::FromHertz(double hz)
{
    return fromHertz(hz);
}

Frequency Frequency::FromMilliHertz(double mhz)
{
    return fromRate(mhz, 1e15);
}

Frequency Frequency::FromRPM(double rpm, int degreesPerCycle)
{
    const int revolutions = cycleRevolutions(degreesPerCycle);
    // Revolutions per second divided by revolutions per cycle: 3000 rpm at 720 degrees is 50 / 2 =
    // 25 Hz, a period of 40000000000 ps.
    return fromHertz((rpm / 60.0) / revolutions);
}

Frequency Frequency::Zero()
{
    Frequency result;
    result.SetZeroFrequency();
    return result;
}

Frequency Frequency::Maximum()
{
    Frequency result;
    result.SetPeriodPicoSec(1);
    return result;
}

Frequency Frequency::FromString(const QString& text)
{
    // Empty parts are kept, so exactly one space must separate number and unit; a doubled or
    // leading space gives three parts and misses the condition that the indexing below relies on.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    RTE_POSTCONDITION(parts.size() == 2);

    bool ok = false;
    const double number = parts[0].toDouble(&ok);
    if (!ok)
        RTE_THROW(VerificationFailed, QStringLiteral("Cannot convert %1 into a frequency!").arg(parts[0]));

    // Lower-casing makes "mHz" and "MHz" the same unit, megahertz; millihertz cannot be written in
    // this form.
    const QString unit = parts[1].toLower();
    double factor = 0.0;
    if (unit == QLatin1String("hz"))
        factor = 1.0;
    else if (unit == QLatin1String("khz"))
        factor = 1000.0;
    else if (unit == QLatin1String("mhz"))
        factor = 1000000.0;
    else
        RTE_THROW(Exception,
                  QStringLiteral("Unknown unit - Don't know how to convert the given string '%1' into a frequency.")
                      .arg(text));
    return fromHertz(number * factor);
}

double Frequency::ToHertz() const
{
    throwOnZeroPeriod(*this);
    // The zero frequency needs its own case, because dividing by its huge period would give about
    // 5e-8 Hz instead of 0.
    return IsZeroFrequency() ? 0.0 : 1e12 / static_cast<double>(m_period);
}

double Frequency::ToKiloHertz() const
{
    throwOnZeroPeriod(*this);
    return IsZeroFrequency() ? 0.0 : 1e9 / static_cast<double>(m_period);
}

// The result is truncated, so a valid period above 1e15 ps (slower than one cycle in 1000 seconds)
// also gives 0.
unsigned long long Frequency::ToMilliHertz() const
{
    throwOnZeroPeriod(*this);
    // A period of at least 1 ps keeps the result within 1e15.
    return IsZeroFrequency() ? 0ULL : static_cast<unsigned long long>(1e15 / static_cast<double>(m_period));
}

double Frequency::ToRPM(int degreesPerCycle) const
{
    throwOnZeroPeriod(*this);
    // Inverse of FromRPM: 25 Hz at 720 degrees gives 2 * 25 * 60 = 3000 rpm.
    return cycleRevolutions(degreesPerCycle) * ToHertz() * 60.0;
}

QString Frequency::ToString(int precision) const
{
    // Text output must work for every period, so the infinite frequency gets a text here instead
    // of the exception that ToHertz throws.
    if (isInfinite())
        return QStringLiteral("invalid frequency, zero period");
    const double hz = IsZeroFrequency() ? 0.0 : 1e12 / static_cast<double>(m_period);
    const char format = precision == -1 ? 'g' : 'f';
    // The unit is chosen before rounding: 999.9999 Hz stays in this branch and prints as "1000 Hz"
    // with the default precision.
    if (hz < 1000.0)
        return QStringLiteral("%1 Hz").arg(hz, 0, format, precision);
    if (hz < 1000000.0)
        return QStringLiteral("%1 kHz").arg(hz / 1000.0, 0, format, precision);
    return QStringLiteral("%1 MHz").arg(hz / 1e6, 0, format, precision);
}

bool Frequency::IsCloseTo(const Frequency& other, unsigned long long tolerancePicoSeconds) const
{
    // Subtracts the smaller from the larger, since an unsigned difference would otherwise wrap to
    // a huge value.
    const unsigned long long difference =
        m_period > other.m_period ? m_period - other.m_period : other.m_period - m_period;
    return difference <= tolerancePicoSeconds;
}

Frequency& Frequency::operator*=(double k)
{
    // Twice the frequency is half the period: 50 Hz times 2 takes 20000000000 ps to 10000000000
    // ps. NaN fails k > 0.0 and so takes the zero branch.
    m_period = k > 0.0 ? periodFrom(static_cast<double>(m_period) / k) : ZeroFrequencyPeriod;
    return *this;
}

Frequency& Frequency::operator/=(double k)
{
    // Dividing 100 Hz by 4 takes the period from 10000000000 ps to 40000000000 ps, which is 25 Hz.
    m_period = k > 0.0 ? periodFrom(static_cast<double>(m_period) * k) : 0ULL;
    return *this;
}

Storage::Settings& Frequency::SerializeTo(Storage::Settings& node) const
{
    return Storage::SerializeSingleValue(node, QStringLiteral("RTE::Frequency"), 1, QStringLiteral("period"), m_period);
}

void Frequency::DeserializeFrom(const Storage::Settings& node)
{
    // The fallback of 0 is the infinite frequency, the same state as a default-constructed object.
    m_period =
        Storage::DeserializeSingleValue(node, QStringLiteral("RTE::Frequency"), 1, QStringLiteral("period"), 0ULL);
}

Frequency operator*(const Frequency& frequency, double k)
{
    Frequency result(frequency);
    return result *= k;
}

Frequency operator/(const Frequency& frequency, double k)
{
    Frequency result(frequency);
    return result /= k;
}

double operator/(const Frequency& a, const Frequency& b)
{
    // Both operands are whole millihertz, so fractions of a millihertz are lost, and a divisor
    // slower than 1 mHz counts as 0. An infinite operand throws in ToMilliHertz.
    return static_cast<double>(a.ToMilliHertz()) / static_cast<double>(b.ToMilliHertz());
}

Frequency Hertz(double hz)
{
    return fromHertz(hz);
}

Frequency kiloHertz(double khz)
{
    return fromHertz(khz * 1000.0);
}

std::ostream& operator<<(std::ostream& stream, const Frequency& frequency)
{
    return stream << Hn::toStdString(frequency.ToString(-1));
}

QTextStream& operator<<(QTextStream& stream, const Frequency& frequency)
{
    return stream << frequency.ToString(-1);
}

Rpm::Rpm(double rpm) : m_rpm(validated(rpm)) {}

// Takes one cycle as one revolution: 50 Hz gives 3000 rpm.
Rpm::Rpm(const Frequency& frequency) : m_rpm(validated(frequency.ToHertz() * 60.0)) {}

Rpm& Rpm::operator=(double rpm)
{
    m_rpm = validated(rpm);
    return *this;
}

Frequency Rpm::toFrequency() const
{
    // The truncated period means that a speed may not come back exactly: 7000 rpm is stored as
    // 8571428571 ps, marginally faster.
    return Hertz(m_rpm / 60.0);
}

std::ostream& operator<<(std::ostream& stream, const Rpm& rpm)
{
    return stream << rpm.get() << " RPM";
}

Percentage::Percentage(double value) : m_value(clamped(value)) {}

Percentage& Percentage::operator=(double value)
{
    m_value = clamped(value);
    return *this;
}

Storage::Settings& Percentage::SerializeTo(Storage::Settings& node) const
{
    // Class name and version must match the checks in DeserializeFrom, or stored percentages are
    // refused on reading.
    return Storage::SerializeSingleValue(node, QStringLiteral("Percentage"), 1, QStringLiteral("value"), m_value);
}

// Unlike the time span and the frequency, a percentage reports a node of another
// class too, and keeps its value when it cannot read the node.
void Percentage::DeserializeFrom(const Storage::Settings& node)
{
    if (!node.IsClass(QStringLiteral("Percentage")))
    {
        node.Report(QStringLiteral("Wrong class: %1").arg(node.GetClass()));
        return;
    }
    if (node.GetVersion() != 1)
    {
        node.Report(QStringLiteral("Unsupported version: %1").arg(node.GetVersion()));
        return;
    }
    // Clamped again because the stored number may lie outside the range: 120 is read as 100. A
    // missing value gives 0.
    m_value = clamped(node.Get(QStringLiteral("value"), 0.0));
}
} // namespace RTE
