/*
 * Turns numbers into short text with about five significant digits. The decimal exponent of the
 * value selects a table row, which gives the divisor, the precision and the suffix; formatWith()
 * then applies them. Doubles and integers have separate tables, since small integers are written
 * without a fraction. Values that no row covers are passed to QString::number.
 */
#include "Core/Common/Format.h"
#include "Core/Common/FormatDetail.h"

#include <cmath>
#include <limits>
#include <map>

namespace Common
{
namespace
{
struct Parameter
{
    double divisor;
    int precision;  // digits after the decimal point
    QString suffix; // appended after the number
    int width;      // minimum length, padded on the right with "0"; 0: none
    bool trimZeros; // remove trailing fraction zeros instead of padding
};

using ParameterTable = std::map<int, Parameter>;

QString exponentSuffix(int k)
{
    return QStringLiteral("e%1").arg(k);
}

// Parameters of doubles by decimal exponent k = floor(log10 |x|), -18 to 18.
const ParameterTable& doubleParameters()
{
    static const ParameterTable table = [] {
        ParameterTable t;
        for (int k = 5; k <= 18; ++k)
            t[k] = {std::pow(10.0, k), 4, exponentSuffix(k), 0, false};
        t[4] = {1, 0, QString(), 0, false};
        // Precision grows as the exponent falls, which keeps five significant digits: 1234.56 (k =
        // 3) gives "1234.6" and 0.123456 (k = -1) gives "0.12346".
        for (int k = 3; k >= -1; --k)
            t[k] = {1, 4 - k, QString(), 6, false};
        t[-2] = {1, 6, QString(), 7, false};
        for (int k = -3; k >= -18; --k)
            t[k] = {std::pow(10.0, k), 4, exponentSuffix(k), 0, false};
        return t;
    }();
    return table;
}

// Parameters of integers by decimal exponent, 0 to 19.
const ParameterTable& intParameters()
{
    static const ParameterTable table = [] {
        ParameterTable t;
        for (int k = 0; k <= 4; ++k)
            t[k] = {1, 0, QString(), 0, false};
        // 123456 has k = 5, is divided by 100000 and becomes "1.2346e5".
        for (int k = 5; k <= 19; ++k)
            t[k] = {std::pow(10.0, k), 4, exponentSuffix(k), 0, false};
        return t;
    }();
    return table;
}

QString formatWith(double value, const Parameter& parameter)
{
    QString text = QString::number(value, 'f', parameter.precision);
    if (!parameter.trimZeros)
        return text.leftJustified(parameter.width, QLatin1Char('0')) + parameter.suffix;
    // Zeros are cut before the suffix is added, so those of the exponent survive: 1.5e10 gives
    // "1.5000", then "1.5", then "1.5e10".
    return withoutTrailingZeros(text) + parameter.suffix;
}

QString formatImpl(double value, bool trim)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    // Zero has to be handled before the logarithm, which would be minus infinity and has no valid
    // conversion to int.
    if (value == 0)
        return trim ? QStringLiteral("0") : QStringLiteral("0.0000");
    if (std::isfinite(value))
    {
        const int k = static_cast<int>(std::floor(std::log10(std::fabs(value))));
        const auto found = doubleParameters().find(k);
        if (found != doubleParameters().end())
        {
            // A copy, because the table is shared by all calls and trimZeros differs between them.
            Parameter parameter = found->second;
            parameter.trimZeros = trim;
            return formatWith(value / parameter.divisor, parameter);
        }
    }
    // Reached by infinities and by exponents outside -18 to 18; 1e20 gives "1.000000e+20", whether
    // or not trimming was asked for.
    return QString::number(value, 'e', 6);
}
} // namespace

QString withoutTrailingZeros(QString text)
{
    // Without a decimal point the zeros at the end belong to the number: "100" must not become
    // "1".
    if (!text.contains(QLatin1Char('.')))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString Format(double value)
{
    return formatImpl(value, false);
}

QString FormatWithoutTrailingZeros(double value)
{
    return formatImpl(value, true);
}

QString Format(long long value)
{
    if (value == 0)
        return QStringLiteral("0");
    // The most negative value has no positive counterpart; it is written in full.
    if (value != std::numeric_limits<long long>::min())
    {
        const int k = static_cast<int>(std::floor(std::log10(std::fabs(static_cast<double>(value)))));
        const auto found = intParameters().find(k);
        if (found != intParameters().end())
            return formatWith(static_cast<double>(value) / found->second.divisor, found->second);
    }
    return QString::number(value);
}
} // namespace Common
