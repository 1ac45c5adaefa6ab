#include "Core/Common/NumberFormatter.h"

#include "Core/Common/Format.h"
#include "Core/Common/FormatDetail.h"
#include "Utils/LinearScale.h"
#include "Utils/Startup.h"

#include <algorithm>
#include <cmath>

namespace Common
{
namespace
{
// No double has a non-zero digit after its 1074th decimal, so more decimals only
// add zeros; the cap keeps absurd digit counts from allocating without bound.
constexpr long long maxDecimals = 1100;

int clampedDecimals(long long decimals)
{
    return static_cast<int>(std::clamp(decimals, 0LL, maxDecimals));
}

// The relative change below which a rounded value counts as unchanged.
constexpr double roundingTolerance = 2.220446049250313e-15;

// ceil(log10 |x|) - 1, plus one for multiples of ten; 1 for zero. Defined as 0 for
// NaN and infinities, which have no exponent.
int exponentEstimate(double x)
{
    if (!std::isfinite(x))
        return 0;
    const int base = x == 0 ? 0 : static_cast<int>(std::ceil(std::log10(std::fabs(x)))) - 1;
    return base + (std::fmod(x, 10.0) == 0 ? 1 : 0);
}

// value rounded half away from zero at n decimals. The offset is the largest
// double below one half, so that values just below a half stay below it.
double roundHalfAwayFromZero(double value, int n)
{
    const double scale = std::pow(10.0, n);
    const double scaled = value * scale;
    // So many decimals that the scaled value leaves the double range: the value has
    // no digits there to round.
    if (!std::isfinite(scaled))
        return value;
    return std::trunc(scaled + std::copysign(0.49999999999999994, scaled)) / scale;
}

// Decimals of the decimal notation with `digits` significant digits.
int decimalsFor(unsigned int digits, double value)
{
    return clampedDecimals(static_cast<long long>(digits) - 1 - exponentEstimate(value));
}

// value = mantissa * 10^exponent with 1 <= |mantissa| < 10, for finite non-zero values.
double splitMantissa(double value, int& exponent)
{
    const int c = static_cast<int>(std::ceil(std::log10(std::fabs(value))));
    const double scale = std::pow(10.0, 1 - c);
    // Below 1e-307 the power of ten overflows; it is applied in two steps then.
    double mantissa = std::isfinite(scale) ? value * scale : value * 1e308 * std::pow(10.0, 1 - c - 308);
    if (std::fabs(mantissa) >= 10)
    {
        mantissa /= 10;
        exponent = c;
    }
    else
    {
        exponent = c - 1;
    }
    return mantissa;
}
} // namespace

NumericFormat::NumericFormat(unsigned int digits, int lowExponent, int highExponent, bool extendDecimals, bool flag,
                             double score)
    : m_score(score), m_digits(digits), m_lowExponent(lowExponent), m_highExponent(highExponent),
      m_low(std::pow(10.0, lowExponent)), m_high(std::pow(10.0, highExponent)), m_flag(flag),
      m_extendDecimals(extendDecimals)
{
}

NumericFormat::~NumericFormat() = default;

double NumericFormat::LegibilityScore(double value) const
{
    if (value == 0)
        return 1;
    const double a = std::fabs(value);
    if (a >= m_low && a < m_high)
        return 1;
    if (a < m_low)
        return (a - m_low) / m_low;
    if (a > m_high)
        return (m_high - a) / m_high;
    return 0;
}

QString NumericFormat::trimmedFraction(QString text) const
{
    return m_extendDecimals ? text : withoutTrailingZeros(text);
}

QString NumericFormat::NumberToString(double value) const
{
    if (value == 0)
        return QStringLiteral("0");
    const int n = decimalsFor(m_digits, value);
    return trimmedFraction(QString::number(roundHalfAwayFromZero(value, n), 'f', n));
}

bool NumericFormat::WillBeRounded(double value) const
{
    if (value == 0)
        return false;
    const double rounded = roundHalfAwayFromZero(value, decimalsFor(m_digits, value));
    return std::fabs(value - rounded) > std::fabs(value) * roundingTolerance;
}

FixedNumericFormat::~FixedNumericFormat() = default;

double FixedNumericFormat::LegibilityScore(double) const
{
    return m_score;
}

QString FixedNumericFormat::NumberToString(double value) const
{
    return QString::number(value, 'f', clampedDecimals(m_digits));
}

ScientificFormat::~ScientificFormat() = default;

double ScientificFormat::LegibilityScore(double value) const
{
    if (value == 0)
        return 1;
    const double a = std::fabs(value);
    if (std::isnan(a))
        return 0;
    if (a >= m_low || a < m_high)
        return 1;
    return (a - m_low) / m_low;
}

QString ScientificFormat::NumberToString(double value) const
{
    if (value == 0)
        return QStringLiteral("0");
    if (!std::isfinite(value))
        return QString::number(value); // "nan", "inf", "-inf"
    int exponent = 0;
    const double mantissa = splitMantissa(value, exponent);
    const int decimals = clampedDecimals(static_cast<long long>(m_digits) - 1);
    const QString text = QString::number(roundHalfAwayFromZero(mantissa, decimals), 'f', decimals);
    return trimmedFraction(text) + QStringLiteral("e%1").arg(exponent);
}

bool ScientificFormat::WillBeRounded(double value) const
{
    if (value == 0 || !std::isfinite(value))
        return false;
    int exponent = 0;
    const double mantissa = splitMantissa(value, exponent);
    const double rounded = roundHalfAwayFromZero(mantissa, clampedDecimals(static_cast<long long>(m_digits) - 1));
    return std::fabs(mantissa - rounded) > std::fabs(mantissa) * roundingTolerance;
}

NumberFormatter::NumberFormatter(unsigned int digits, int lowExponent, int highExponent, bool extendDecimals)
    : m_decimalFormat(digits, lowExponent, highExponent, extendDecimals, false, 1.0),
      m_scientificFormat(digits, highExponent, lowExponent, extendDecimals, true, 1.0)
{
}

QString NumberFormatter::NumberToString(double value) const
{
    if (m_decimalFormat.LegibilityScore(value) >= m_scientificFormat.LegibilityScore(value))
        return m_decimalFormat.NumberToString(value);
    return m_scientificFormat.NumberToString(value);
}

const NumberFormatter& NumberFormatter::DefaultFormatter()
{
    static const NumberFormatter formatter(4, -3, 5, false);
    return formatter;
}

QString ReplaceSpecialCharsInUnit(const QString& unit)
{
    QString text = unit;
    text.replace(QStringLiteral("^2"), Hn::Unicode::square);
    text.replace(QStringLiteral("^3"), Hn::Unicode::cube);
    text.replace(QStringLiteral("^4"), Hn::Unicode::superscriptFour);
    return text;
}

QString AutoFormatValueWithUnit(double value, const Hn::LinearScale& scale)
{
    return QStringLiteral("%1 %2").arg(NumberFormatter::DefaultFormatter().NumberToString(scale.getScaled(value)),
                                       ReplaceSpecialCharsInUnit(scale.getUnit()));
}

int ExponentOf(double value)
{
    return exponentEstimate(value);
}

int PrecisionNeeded(double a, double b)
{
    const double hi = std::max(a, b);
    const double lo = std::min(a, b);
    const double d = hi - lo;
    if (d == 0)
        return 0;
    double whole = 0;
    if (std::modf(lo, &whole) == 0 && std::modf(hi, &whole) == 0)
        return 0;
    return std::max({0, 3 - exponentEstimate(d), 2 - exponentEstimate(lo), 2 - exponentEstimate(hi)});
}
} // namespace Common
