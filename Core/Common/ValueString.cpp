#include "Core/Common/ValueString.h"

#include "Core/Common/Exception.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace RTE
{
namespace
{
// printf-equivalent conversions of the C locale, whatever the process locale is.
std::string printed(double value, std::chars_format format, int precision)
{
    // Room for a sign, every integer digit of a double, the point, the decimals and
    // an exponent.
    std::string text(static_cast<std::size_t>(precision) + std::numeric_limits<double>::max_exponent10 + 16, '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    return text;
}

// Pads to |width| characters: on the left for a positive width, on the right for a
// negative one.
std::string padded(std::string text, int width)
{
    const std::size_t field = static_cast<std::size_t>(width < 0 ? -width : width);
    if (text.size() < field)
    {
        if (width > 0)
            text.insert(0, field - text.size(), ' ');
        else
            text.append(field - text.size(), ' ');
    }
    return text;
}

// Half a unit of the last decimal, scaled by the reference reduced below 1.
double roundingBias(int decimals, double reference)
{
    // An infinite reference cannot be reduced (and would make the bias infinite).
    if (std::isinf(reference))
        return 0;
    double m = reference;
    while (m >= 1)
        m /= 10;
    return m / std::exp(decimals * 2.302585092994046) * 0.5;
}

// The exponent after "e" (and after its "-") without "+" and leading zeros.
void normaliseExponent(std::string& text)
{
    auto position = text.find('e');
    if (position == std::string::npos)
        return;
    ++position;
    if (position < text.size() && text[position] == '-')
        ++position;
    const char* first = text.data() + position;
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    int exponent = 0;
    std::from_chars(first, last, exponent);
    text.replace(position, std::string::npos, std::to_string(exponent));
}

// Adds one to the magnitude of an integer text ("9" -> "10", "-19" -> "-20").
std::string incrementedMagnitude(std::string integer)
{
    std::size_t i = integer.size();
    while (i > 0 && integer[i - 1] == '9')
        integer[--i] = '0';
    if (i > 0 && integer[i - 1] >= '0' && integer[i - 1] <= '8')
        ++integer[i - 1];
    else
        integer.insert(i, 1, '1');
    return integer;
}

// Shortens the mantissa of an exponent text one digit at a time, rounding on the
// removed digit, until it fits the width or has no point left.
void shortenMantissa(std::string& text, int width)
{
    while (text.size() > static_cast<std::size_t>(width) && text.find('.') != std::string::npos)
    {
        const std::size_t e = text.find('e');
        const std::size_t point = text.find('.');
        if (e == std::string::npos || point > e)
            return;
        const char last = text[e - 1];
        if (last >= '5' && last <= '9')
        {
            std::size_t i = e - 1;
            bool reachedPoint = true;
            while (i > point + 1)
            {
                --i;
                if (text[i] != '9')
                {
                    ++text[i];
                    reachedPoint = false;
                    break;
                }
                text[i] = '0';
            }
            if (reachedPoint)
            {
                text = incrementedMagnitude(text.substr(0, point)) + text.substr(e);
                return;
            }
        }
        text.erase(e - 1, 1);
        if (e >= 2 && text[e - 2] == '.')
            text.erase(e - 2, 1);
    }
}
} // namespace

std::string CreateValueString(double value, int width, int decimals, double reference)
{
    RTE_CHECK_ARGUMENT(width >= -maxValueStringWidth && width <= maxValueStringWidth);
    RTE_CHECK_ARGUMENT(decimals <= maxValueStringDecimals);

    std::string text;
    if (decimals >= 1)
    {
        const double bias = roundingBias(decimals, reference);
        double v = value;
        if (bias < v)
            v += bias;
        if (v < -bias)
            v -= bias;
        text = padded(printed(v, std::chars_format::fixed, decimals), width);
        if (text.find('.') == std::string::npos)
            text += '.' + std::string(static_cast<std::size_t>(decimals), '0');
    }
    else
    {
        text = printed(value, decimals == 0 ? std::chars_format::general : std::chars_format::scientific, 6);
    }
    normaliseExponent(text);
    if (width > 0 && text.find('e') != std::string::npos)
        shortenMantissa(text, width);
    return text;
}
} // namespace RTE
