/*
 * Reads doubles from attribute texts in two ways, both independent of the process locale. The
 * strict way strips one sign itself and lets std::from_chars consume the whole rest; the lenient
 * pair shares one strtod_l reader and differs in what it does about a missing number or a range
 * error.
 */
#include "Core/DataObjects/NumberText.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <locale.h>
#include <stdexcept>

namespace DataObjects::Detail
{
namespace
{
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    // The prefix must be lower-case letters: setting bit 0x20 turns 'N' (0x4E) into 'n' (0x6E).
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if ((text[i] | 0x20) != prefix[i])
            return false;
    return true;
}

//! The number and whether there was one; errno tells about its range.
double read(const std::string& text, bool& found)
{
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    // strtod_l does not reset errno on success, so an old ERANGE would make leadingNumberOrThrow
    // throw.
    errno = 0;
    const double value = ::strtod_l(text.c_str(), &end, cLocale);
    found = end != text.c_str();
    return value;
}
} // namespace

std::optional<double> wholeNumber(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    const char last = text.back();
    if (last == '+' || last == '-' || last == 'e' || last == 'E')
        return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-')
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (startsWithNoCase(text, "nan") && text.size() > 3 && text[3] == '(' && text.back() == ')')
        text = text.substr(0, 3);
    // Without this test "+-5" would pass, because from_chars accepts a minus itself.
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    double x = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return negative ? -x : x;
}

double leadingNumberOrThrow(const std::string& text)
{
    bool found = false;
    const double value = read(text, found);
    if (!found)
        throw std::invalid_argument("stod");
    if (errno == ERANGE)
        throw std::out_of_range("stod");
    return value;
}

// The range is not examined: "1e999" gives infinity here but throws in leadingNumberOrThrow.
double leadingNumberOrZero(const std::string& text)
{
    bool found = false;
    const double value = read(text, found);
    return found ? value : 0.0;
}
} // namespace DataObjects::Detail
