#pragma once

// Text tools on byte strings (Latin-1 std::string) and QString: splitting,
// trimming, replacing, case, hexadecimal texts and environment expansion.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <string>
#include <type_traits>
#include <vector>

namespace RTE::String
{
enum CompareMode
{
    CaseSensitive = 0,
    CaseInsensitive = 1,
};

//! Cuts text at every character that occurs in delimiters; empty pieces are kept,
//! so n delimiters give n + 1 pieces. An empty text gives an empty list.
WEXBASE_EXPORT std::vector<std::string> Split(const std::string& text, const std::string& delimiters);

//! Cuts text at every occurrence of the whole separator. Leading and inner empty
//! pieces are kept, a trailing empty piece is not. An empty separator cuts nothing:
//! the text (when not empty) is the only piece.
WEXBASE_EXPORT std::vector<std::string> split(const std::string& text, const std::string& separator);

//! Appends the pieces of text cut at every delimiter character to tokens (not cleared).
//! An empty text appends one empty piece.
WEXBASE_EXPORT void Tokenize(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters);

//! result becomes the parts joined with separator between neighbours.
WEXBASE_EXPORT void Implode(const std::vector<std::string>& parts, const std::string& separator, std::string& result);

//! Whether part occurs in text. Case-insensitively (ASCII letters under the default
//! locale) an empty part is never found; case-sensitively it is always found.
WEXBASE_EXPORT bool Contains(const std::string& text, const std::string& part, CompareMode mode);

//! text without white space at both ends / the start / the end. Unless keepArgument
//! is true, text itself is also replaced by the result.
WEXBASE_EXPORT std::string Trim(std::string& text, bool keepArgument);
WEXBASE_EXPORT std::string TrimLeft(std::string& text, bool keepArgument);
WEXBASE_EXPORT std::string TrimRight(std::string& text, bool keepArgument);

//! Removes, in place, leading and trailing characters of text that occur in
//! characters. An empty characters string removes nothing.
WEXBASE_EXPORT void TrimString(std::string& text, const std::string& characters);

//! In place: text without leading and trailing characters of the set made of the
//! bytes of characters (the default set when it is empty).
WEXBASE_EXPORT void TrimString(QString& text, const std::string& characters);

//! text without leading and trailing characters of the set; an empty set means the
//! default set . , : \ / < > * ? | blank tab CR LF. A character above 255 counts as
//! the zero character.
WEXBASE_EXPORT QString TrimString(const QString& text, const std::vector<char>& characters);
WEXBASE_EXPORT std::string TrimString(const std::string& text, const std::vector<char>& characters);

//! Every occurrence of from replaced by to, left to right; inserted text is not
//! searched again. An empty text or from gives the text unchanged.
WEXBASE_EXPORT std::string Replace(const std::string& text, const std::string& from, const std::string& to);

//! Case conversion byte by byte with the global std::locale.
WEXBASE_EXPORT void ToUpper(std::string& text);
WEXBASE_EXPORT void ToLower(std::string& text);

//! "true" or "false".
WEXBASE_EXPORT std::string ToString(bool value);

//! Whether the text without white space at both ends is not empty and ends with a
//! decimal digit (Unicode decimal digits count). A byte string is read as Latin-1
//! up to its first zero byte.
WEXBASE_EXPORT bool endsWithDigit(const QString& text);
WEXBASE_EXPORT bool endsWithDigit(const std::string& text);

//! prefix followed by the value as 64-bit lower-case hexadecimal, padded on the left
//! with "0" to at least width digits. Negative values give their two's complement.
template <typename T>
std::string ToHexString(const T& value, int width, const std::string& prefix);

template <>
WEXBASE_EXPORT std::string ToHexString<long long>(const long long& value, int width, const std::string& prefix);

//! Other integer types go through the 64-bit form (sign-extended or zero-extended).
template <typename T>
std::string ToHexString(const T& value, int width, const std::string& prefix)
{
    static_assert(std::is_integral_v<T>, "ToHexString writes integers only");
    return ToHexString<long long>(static_cast<long long>(value), width, prefix);
}

//! The byte sign-extended to 64 bits: 0x80 gives sixteen digits.
WEXBASE_EXPORT std::string ToHexString(char value, int width, const std::string& prefix);
//! The byte zero-extended: 0x80 gives "80".
WEXBASE_EXPORT std::string ToHexString(unsigned char value, int width, const std::string& prefix);

//! Expands "$NAME" and then "%NAME%" references (NAME a run of letters) with the
//! values of set, non-empty environment variables. Only the caller's text is
//! expanded: values that were inserted are never searched for references again.
//! References to unset or empty variables stay as they are.
WEXBASE_EXPORT QString replaceEnvironmentVariables(const QString& text);
} // namespace RTE::String
