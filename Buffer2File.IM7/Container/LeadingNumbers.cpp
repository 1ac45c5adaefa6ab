/*
 * Parses numbers at the start of texts that need not be zero-terminated, without failing on other
 * input.
 */
#include "Buffer2File.IM7/Container/LeadingNumbers.h"

#include "Core/Common/OperatingSystem/CLocaleNumbers.h"

#include <algorithm>
#include <climits>
#include <string>

namespace IM7Container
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
    // Limiting after each digit keeps the next multiplication within long long, however many
    // digits follow. The sign comes later, so the lowest result is -2147483647.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), INT_MAX);
    return negative ? -value : value;
}

double LeadingDouble(std::string_view text, std::size_t* used)
{
    // The text ends at its first zero byte, if it has one.
    const std::string copy(text.substr(0, text.find('\0'))); // zero-terminated for the C library
    char* end = nullptr;
    const double value = RTE::StringToDoubleC(copy.c_str(), &end);
    const std::size_t count = static_cast<std::size_t>(end - copy.c_str());
    if (used != nullptr)
        *used = count;
    return count > 0 ? value : 0.0;
}
} // namespace IM7Container
