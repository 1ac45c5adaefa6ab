#pragma once

// Plain conversions between numbers and byte strings. Every text uses "." as
// decimal point (or the character the caller chooses) whatever the process
// locale is.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <concepts>
#include <locale>
#include <optional>
#include <string>

namespace RTE
{
//! The argument types of toString<T> and appendDoubleToString<T>.
template <typename T>
concept ConvertibleNumber =
    std::same_as<T, double> || std::same_as<T, float> || std::same_as<T, int> || std::same_as<T, unsigned int> ||
    std::same_as<T, long long> || std::same_as<T, unsigned long long> || std::same_as<T, unsigned short> ||
    std::same_as<T, short> || std::same_as<T, unsigned char> || std::same_as<T, signed char>;

//! The shortest text that reads back to the same value ("inf", "nan", "-0");
//! integers, the character types included, as decimal numbers.
template <ConvertibleNumber T>
WEXBASE_EXPORT std::string toString(T value);

//! Appends toString(value) to text and returns text.
template <ConvertibleNumber T>
WEXBASE_EXPORT std::string& appendDoubleToString(std::string& text, T value);

//! General format with precision significant digits (fixed or exponent notation,
//! trailing zeros removed), "." as decimal point.
WEXBASE_EXPORT std::string toString(double value, unsigned int precision);

//! As toString(value, precision) with decimalPoint as decimal point; no digit groups.
WEXBASE_EXPORT std::string toString(double value, unsigned int precision, char decimalPoint);

//! Appends toString(value, precision) to text and returns text.
WEXBASE_EXPORT std::string& appendDoubleToString(std::string& text, double value, unsigned int precision);

//! Converts numbers with a fixed precision and decimal-point character.
class WEXBASE_EXPORT FloatConverter
{
public:
    explicit FloatConverter(unsigned int precision);
    FloatConverter(unsigned int precision, char decimalPoint);

    //! The general-format text of value with the converter's precision and point.
    std::string toString(double value) const;
    //! Appends toString(value) to text.
    void append(std::string& text, double value) const;

    unsigned int precision() const { return m_precision; }
    char decimalPoint() const { return m_decimalPoint; }

private:
    unsigned int m_precision;
    char m_decimalPoint;
    //! Empty for ".": the global locale with its decimal point replaced otherwise.
    std::optional<std::locale> m_locale;
};

//! Fixed-point text with at most `decimals` digits after decimalPoint, trailing
//! zeros (and a point without digits) dropped, halves rounded away from zero.
//! "nan", "-nan", "inf", "-inf" for non-finite values; a value that rounds to zero
//! is "0" without sign. Beyond 16 decimals the text is that of 16 decimals: a
//! double carries no more digits.
WEXBASE_EXPORT std::string ConvertToStringFix(double value, unsigned int decimals, char decimalPoint);

//! The number at the start of text: leading blanks and tabs are skipped, then the
//! longest run of "-", "." and digits is read ("." is the only decimal point, no
//! exponent); anything after it is ignored. A text without such a run gives a
//! quiet NaN. Throws std::invalid_argument when the run holds no number ("-", ".")
//! and std::out_of_range when the number overflows or underflows to zero.
WEXBASE_EXPORT double toDouble(const std::string& text);
//! The text's Latin-1 bytes (cut at the first zero character) read as above.
WEXBASE_EXPORT double toDouble(const QString& text);
//! As toDouble, for float.
WEXBASE_EXPORT float toFloat(const std::string& text);
WEXBASE_EXPORT float toFloat(const QString& text);
} // namespace RTE
