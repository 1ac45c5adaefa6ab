#pragma once

// Numbers in attribute texts, read in the C locale whatever the process locale is.

#include <optional>
#include <string>
#include <string_view>

namespace DataObjects::Detail
{
//! The number that the whole text is, as boost::lexical_cast<double> reads it: no white
//! space around it; "nan", "inf" and "infinity" in any letter case with an optional
//! sign, "nan" also followed by a text in parentheses. Nothing for any other text.
std::optional<double> wholeNumber(std::string_view text);

// The number at the start of a text as the C library reads it: leading white space
// skipped, the longest prefix that forms a number taken, anything after it ignored.

//! As std::stod: std::invalid_argument when the text does not begin with a number,
//! std::out_of_range when the number lies beyond double.
double leadingNumberOrThrow(const std::string& text);

//! As sscanf with "%lg": 0 when the text does not begin with a number.
double leadingNumberOrZero(const std::string& text);
} // namespace DataObjects::Detail
