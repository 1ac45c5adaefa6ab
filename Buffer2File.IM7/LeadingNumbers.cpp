/*
 * Parses the number at the start of a text and ignores what follows it, giving 0 when there is
 * none; integers are clamped, doubles go through strtod_l.
 */
#include "Buffer2File.IM7/LeadingNumbers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace BufferApi::IM7Text
{
long long LeadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    // Clamped at each digit, so the product never overflows: 2147483648 gives 2147483647, and with
    // a minus sign the lowest result is -2147483647.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), INT_MAX);
    return negative ? -value : value;
}

double LeadingDouble(std::string_view text, std::size_t* used)
{
    // The C locale, made once: these numbers always use ".".
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const std::string copy(text.substr(0, text.find('\0'))); // zero-terminated for strtod_l
    char* end = nullptr;
    const double value = ::strtod_l(copy.c_str(), &end, cLocale);
    // Counts skipped leading white space too; 0 means no number was found.
    const std::size_t count = static_cast<std::size_t>(end - copy.c_str());
    if (used != nullptr)
        *used = count;
    return count > 0 ? value : 0.0;
}
} // namespace BufferApi::IM7Text
