#include "Core/Common/NumberConversion.h"

#include "Utils/StringConversion.h"

#include <boost/spirit/include/karma_generate.hpp>
#include <boost/spirit/include/karma_real.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace RTE
{
namespace
{
// The exact decimal expansion of a double has at most 767 significant digits, so a
// larger precision changes nothing; the cap keeps fmt's precision inside an int.
constexpr unsigned int maxPrecision = 800;

unsigned int cappedPrecision(unsigned int precision)
{
    return std::min(precision, maxPrecision);
}

// Replaces the decimal point and removes digit grouping.
class DecimalPointFacet : public std::numpunct<char>
{
public:
    explicit DecimalPointFacet(char decimalPoint) : std::numpunct<char>(std::size_t(0)), m_decimalPoint(decimalPoint) {}

protected:
    char do_decimal_point() const override { return m_decimalPoint; }
    std::string do_grouping() const override { return std::string(); }

private:
    char m_decimalPoint;
};

std::locale localeWithDecimalPoint(char decimalPoint)
{
    // The locale takes ownership of the facet (its reference count starts at zero).
    return std::locale(std::locale(), new DecimalPointFacet(decimalPoint));
}

std::string generalText(double value, unsigned int precision)
{
    return fmt::format("{:.{}g}", value, cappedPrecision(precision));
}

std::string generalText(double value, unsigned int precision, const std::locale& locale)
{
    return fmt::format(locale, "{:.{}L}", value, cappedPrecision(precision));
}

// Widens the short and character types so that they are written as numbers.
template <typename T>
auto widened(T value)
{
    if constexpr (std::is_integral_v<T> && sizeof(T) < sizeof(int))
    {
        if constexpr (std::is_signed_v<T>)
            return static_cast<int>(value);
        else
            return static_cast<unsigned int>(value);
    }
    else
        return value;
}
} // namespace

template <ConvertibleNumber T>
std::string toString(T value)
{
    return fmt::to_string(widened(value));
}

template <ConvertibleNumber T>
std::string& appendDoubleToString(std::string& text, T value)
{
    fmt::format_to(std::back_inserter(text), "{}", widened(value));
    return text;
}

#define RTE_NUMBER_CONVERSION_INSTANTIATE(T)                                                                           \
    template WEXBASE_EXPORT std::string toString<T>(T);                                                                \
    template WEXBASE_EXPORT std::string& appendDoubleToString<T>(std::string&, T);
RTE_NUMBER_CONVERSION_INSTANTIATE(double)
RTE_NUMBER_CONVERSION_INSTANTIATE(float)
RTE_NUMBER_CONVERSION_INSTANTIATE(int)
RTE_NUMBER_CONVERSION_INSTANTIATE(unsigned int)
RTE_NUMBER_CONVERSION_INSTANTIATE(long long)
RTE_NUMBER_CONVERSION_INSTANTIATE(unsigned long long)
RTE_NUMBER_CONVERSION_INSTANTIATE(unsigned short)
RTE_NUMBER_CONVERSION_INSTANTIATE(short)
RTE_NUMBER_CONVERSION_INSTANTIATE(unsigned char)
RTE_NUMBER_CONVERSION_INSTANTIATE(signed char)
#undef RTE_NUMBER_CONVERSION_INSTANTIATE

std::string toString(double value, unsigned int precision)
{
    return generalText(value, precision);
}

std::string toString(double value, unsigned int precision, char decimalPoint)
{
    return generalText(value, precision, localeWithDecimalPoint(decimalPoint));
}

std::string& appendDoubleToString(std::string& text, double value, unsigned int precision)
{
    text += generalText(value, precision);
    return text;
}

FloatConverter::FloatConverter(unsigned int precision) : m_precision(precision), m_decimalPoint('.') {}

FloatConverter::FloatConverter(unsigned int precision, char decimalPoint)
    : m_precision(precision), m_decimalPoint(decimalPoint)
{
    if (decimalPoint != '.')
        m_locale = localeWithDecimalPoint(decimalPoint);
}

std::string FloatConverter::toString(double value) const
{
    return m_locale ? generalText(value, m_precision, *m_locale) : generalText(value, m_precision);
}

void FloatConverter::append(std::string& text, double value) const
{
    text += toString(value);
}

namespace
{
namespace karma = boost::spirit::karma;

// Fixed notation with at most `decimals` fraction digits, trailing zeros dropped,
// the caller's decimal point, and neither point nor fraction when the rounded
// fraction is zero.
class FixedPointPolicies : public karma::real_policies<double>
{
    using Base = karma::real_policies<double>;

public:
    FixedPointPolicies(unsigned int decimals, char decimalPoint) : m_decimals(decimals), m_decimalPoint(decimalPoint) {}

    static int floatfield(double) { return fmtflags::fixed; }
    unsigned precision(double) const { return m_decimals; }

    // The generator writes integer parts from 2^63 on digit by digit in floating
    // point, which gives wrong digits (2^63 came out ten times too large). Such
    // integer parts are whole doubles, so their exact decimal text is written here.
    template <typename OutputIterator>
    static bool integer_part(OutputIterator& sink, double n, bool sign, bool force_sign)
    {
        if (n < 9223372036854775808.0)
            return Base::integer_part(sink, n, sign, force_sign);
        bool ok = true;
        if (sign || force_sign)
            ok = karma::char_inserter<>::call(sink, sign ? '-' : '+');
        char digits[std::numeric_limits<double>::max_exponent10 + 2];
        const auto result = std::to_chars(std::begin(digits), std::end(digits), n, std::chars_format::fixed, 0);
        for (const char* c = digits; ok && c != result.ptr; ++c)
            ok = karma::char_inserter<>::call(sink, *c);
        return ok;
    }

    template <typename OutputIterator>
    bool dot(OutputIterator& sink, double fraction, unsigned) const
    {
        return fraction == 0 || karma::char_inserter<>::call(sink, m_decimalPoint);
    }

    template <typename OutputIterator>
    static bool fraction_part(OutputIterator& sink, double fraction, unsigned digits, unsigned precision)
    {
        if (fraction == 0)
            return true;
        return Base::fraction_part(sink, fraction, digits, precision);
    }

private:
    unsigned int m_decimals;
    char m_decimalPoint;
};

template <typename Number>
Number readLeadingNumber(const std::string& text, const char* name)
{
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::numeric_limits<Number>::quiet_NaN();
    auto end = begin;
    while (end < text.size() && (text[end] == '-' || text[end] == '.' || (text[end] >= '0' && text[end] <= '9')))
        ++end;
    if (end == begin)
        return std::numeric_limits<Number>::quiet_NaN();
    // from_chars reads the longest number at the start of the run and, unlike
    // strtod, always with "." as decimal point.
    Number value = 0;
    const auto result = std::from_chars(text.data() + begin, text.data() + end, value, std::chars_format::fixed);
    if (result.ec == std::errc::invalid_argument)
        throw std::invalid_argument(name);
    if (result.ec == std::errc::result_out_of_range)
        throw std::out_of_range(name);
    return value;
}
} // namespace

std::string ConvertToStringFix(double value, unsigned int decimals, char decimalPoint)
{
    std::string text;
    auto sink = std::back_inserter(text);
    const karma::real_generator<double, FixedPointPolicies> generator(FixedPointPolicies(decimals, decimalPoint));
    karma::generate(sink, generator, value);
    return text;
}

double toDouble(const std::string& text)
{
    return readLeadingNumber<double>(text, "stod");
}

double toDouble(const QString& text)
{
    return toDouble(Hn::toStdString(text));
}

float toFloat(const std::string& text)
{
    return readLeadingNumber<float>(text, "stof");
}

float toFloat(const QString& text)
{
    return toFloat(Hn::toStdString(text));
}
} // namespace RTE
