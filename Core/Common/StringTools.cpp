/*
 * Splits, joins, trims, searches and converts text, and expands environment variables in it. Most
 * functions work on std::string byte by byte, with some case and whitespace rules taken from the
 * global C++ locale. The similarly named splitting and trimming functions differ in how they treat
 * empty input, so they are not interchangeable. Variable expansion runs in two passes over a
 * MarkedText, which records which characters came from a variable's value so that they are not
 * expanded again.
 */
#include "Core/Common/StringTools.h"

#include "Utils/StringConversion.h"

#include <QStringView>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/find.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <algorithm>
#include <locale>

namespace RTE::String
{
namespace
{
// Removed by TrimString when the caller gives an empty set.
const std::vector<char>& defaultTrimCharacters()
{
    static const std::vector<char> characters = {'.', ',', ':', '\\', '/',  '<',  '>',
                                                 '*', '?', '|', ' ',  '\t', '\r', '\n'};
    return characters;
}

const std::vector<char>& effectiveSet(const std::vector<char>& characters)
{
    // The result may refer to the caller's vector and must not outlive it.
    return characters.empty() ? defaultTrimCharacters() : characters;
}

bool inSet(const std::vector<char>& set, char c)
{
    return std::find(set.begin(), set.end(), c) != set.end();
}

// Pieces cut at every delimiter character; a text without delimiters is one piece.
void cutAtCharacters(const std::string& text, const std::string& delimiters, std::vector<std::string>& pieces)
{
    // There is one more piece than there are delimiters, and empty pieces are kept: "a,,b" cut at
    // "," gives "a", "" and "b".
    std::string::size_type position = 0;
    while (true)
    {
        const auto next = text.find_first_of(delimiters, position);
        if (next == std::string::npos)
        {
            // After a trailing delimiter the position equals the text's size, which substr
            // accepts, so "a," ends with an empty piece.
            pieces.push_back(text.substr(position));
            return;
        }
        pieces.push_back(text.substr(position, next - position));
        position = next + 1;
    }
}
} // namespace

std::vector<std::string> Split(const std::string& text, const std::string& delimiters)
{
    std::vector<std::string> pieces;
    // An empty text gives no pieces here, whereas Tokenize adds one empty piece for it.
    if (!text.empty())
        cutAtCharacters(text, delimiters, pieces);
    return pieces;
}

std::vector<std::string> split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    std::string::size_type position = 0;
    // An empty separator would match at every position without consuming anything.
    if (!separator.empty())
    {
        // The separator is matched as a whole string, not as a set of characters as in Split.
        for (auto next = text.find(separator, position); next != std::string::npos;
             next = text.find(separator, position))
        {
            pieces.push_back(text.substr(position, next - position));
            position = next + separator.size();
        }
    }
    // An empty rest is dropped, while empty pieces further left are kept: "--a--" split at "--"
    // gives "" and "a".
    if (position < text.size())
        pieces.push_back(text.substr(position));
    return pieces;
}

void Tokenize(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters)
{
    // Tokens already in the vector stay; the new pieces are appended after them.
    cutAtCharacters(text, delimiters, tokens);
}

void Implode(const std::vector<std::string>& parts, const std::string& separator, std::string& result)
{
    result.clear();
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        if (i > 0)
            result += separator;
        result += parts[i];
    }
}

bool Contains(const std::string& text, const std::string& part, CompareMode mode)
{
    // The search yields an empty range when nothing matches. An empty part counts as found in the
    // case-sensitive search below, but not in this one.
    if (mode == CaseInsensitive)
        return !boost::algorithm::ifind_first(text, part, std::locale()).empty();
    return text.find(part) != std::string::npos;
}

std::string Trim(std::string& text, bool keepArgument)
{
    std::string result = boost::algorithm::trim_copy(text, std::locale());
    // The trimmed text is returned either way; the flag decides whether the argument is
    // overwritten too.
    if (!keepArgument)
        text = result;
    return result;
}

std::string TrimLeft(std::string& text, bool keepArgument)
{
    std::string result = boost::algorithm::trim_left_copy_if(text, boost::algorithm::is_space(std::locale()));
    if (!keepArgument)
        text = result;
    return result;
}

std::string TrimRight(std::string& text, bool keepArgument)
{
    std::string result = boost::algorithm::trim_right_copy_if(text, boost::algorithm::is_space(std::locale()));
    if (!keepArgument)
        text = result;
    return result;
}

void TrimString(std::string& text, const std::string& characters)
{
    // An empty set means no trimming here, unlike in the overloads that take a vector, where it
    // selects the default set.
    if (characters.empty())
        return;
    const auto first = text.find_first_not_of(characters);
    // Nothing but trimmable characters, or an empty text; there is no first kept character to
    // compute a range from.
    if (first == std::string::npos)
    {
        text.clear();
        return;
    }
    const auto last = text.find_last_not_of(characters);
    // For "  ab " and a set of one space, first is 2 and last is 3, so two characters are kept.
    text = text.substr(first, last - first + 1);
}

void TrimString(QString& text, const std::string& characters)
{
    // Goes through the vector overload, so an empty set selects the default characters here.
    text = TrimString(text, std::vector<char>(characters.begin(), characters.end()));
}

QString TrimString(const QString& text, const std::vector<char>& characters)
{
    const std::vector<char>& set = effectiveSet(characters);
    // toLatin1() of a character above 255 is the zero character.
    qsizetype begin = 0;
    qsizetype end = text.size();
    // A character above 255 is therefore trimmed only when the set itself contains the zero
    // character.
    while (begin < end && inSet(set, text.at(begin).toLatin1()))
        ++begin;
    // The bound on begin stops the scan when the whole text was trimmable, which leaves an empty
    // range.
    while (end > begin && inSet(set, text.at(end - 1).toLatin1()))
        --end;
    return text.mid(begin, end - begin);
}

std::string TrimString(const std::string& text, const std::vector<char>& characters)
{
    const std::vector<char>& set = effectiveSet(characters);
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && inSet(set, text[begin]))
        ++begin;
    while (end > begin && inSet(set, text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string Replace(const std::string& text, const std::string& from, const std::string& to)
{
    // An empty search text would match at the same position forever.
    if (text.empty() || from.empty())
        return text;
    std::string result;
    std::string::size_type position = 0;
    for (auto next = text.find(from); next != std::string::npos; next = text.find(from, position))
    {
        result.append(text, position, next - position);
        result += to;
        // The search resumes behind the match in the source text, so replacements are not searched
        // again and matches do not overlap: replacing "aa" by "b" in "aaa" gives "ba".
        position = next + from.size();
    }
    result.append(text, position, std::string::npos);
    return result;
}

void ToUpper(std::string& text)
{
    const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
    // Converts each byte in place, so the length is unchanged and a multi-byte UTF-8 character is
    // not treated as one letter.
    ctype.toupper(text.data(), text.data() + text.size());
}

void ToLower(std::string& text)
{
    const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
    ctype.tolower(text.data(), text.data() + text.size());
}

std::string ToString(bool value)
{
    return value ? "true" : "false";
}

bool endsWithDigit(const QString& text)
{
    // Surrounding whitespace does not count, so "Item 7 " ends with a digit.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QChar last = trimmed.back();
    if (last.unicode() >= u'0' && last.unicode() <= u'9')
        return true;
    // The remaining ASCII characters are no digits, which spares them the Unicode lookup.
    if (last.unicode() <= 127)
        return false;
    // A digit outside the basic plane arrives as a surrogate pair.
    if (last.isLowSurrogate() && trimmed.size() >= 2 && trimmed.at(trimmed.size() - 2).isHighSurrogate())
    {
        const char32_t code = QChar::surrogateToUcs4(trimmed.at(trimmed.size() - 2), last);
        return QChar::category(code) == QChar::Number_DecimalDigit;
    }
    // Decimal digits of other scripts count, but a superscript two does not, as its category is
    // Number_Other.
    return last.category() == QChar::Number_DecimalDigit;
}

bool endsWithDigit(const std::string& text)
{
    return endsWithDigit(Hn::toQString(text));
}

template <>
std::string ToHexString<long long>(const long long& value, int width, const std::string& prefix)
{
    static const char digits[] = "0123456789abcdef";
    // Unsigned, so the shift brings in zeros and the loop ends for negative values too; -1 gives
    // sixteen "f".
    unsigned long long bits = static_cast<unsigned long long>(value);
    std::string hex;
    // The body runs at least once, so zero gives "0" rather than an empty text.
    do
    {
        hex.insert(hex.begin(), digits[bits & 0xF]);
        bits >>= 4;
    } while (bits != 0);
    // The width is a minimum for the digits without the prefix: 255 with width 4 and prefix "0x"
    // gives "0x00ff", and longer numbers are not cut.
    if (width > 0 && hex.size() < static_cast<std::size_t>(width))
        hex.insert(0, static_cast<std::size_t>(width) - hex.size(), '0');
    return prefix + hex;
}

std::string ToHexString(char value, int width, const std::string& prefix)
{
    // Widening keeps the sign, so a negative char prints with all sixteen digits.
    return ToHexString<long long>(static_cast<long long>(value), width, prefix);
}

std::string ToHexString(unsigned char value, int width, const std::string& prefix)
{
    return ToHexString<long long>(static_cast<long long>(value), width, prefix);
}

namespace
{
// A text whose characters are marked as the caller's own or as inserted by an
// expansion. Only the caller's characters are searched for references, so a
// value that names a variable (itself, say) is inserted once and left alone.
struct MarkedText
{
    QString text;
    // Holds one mark per character of text; the two must keep the same length, as isOriginal()
    // indexes by text position.
    std::vector<bool> inserted;

    bool isOriginal(qsizetype i) const { return !inserted[static_cast<std::size_t>(i)]; }

    bool originalMatch(qsizetype at, const QString& token) const
    {
        if (at + token.size() > text.size())
            return false;
        for (qsizetype k = 0; k < token.size(); ++k)
        {
            // One inserted character is enough to reject the match, so a token cannot form across
            // the edge of an inserted value.
            if (!isOriginal(at + k) || text.at(at + k) != token.at(k))
                return false;
        }
        return true;
    }

    // Replaces, left to right, every occurrence of token that consists of the
    // caller's characters by value. Returns the position just after whatever now
    // stands where the character at `handled` stood.
    qsizetype replaceAll(const QString& token, const QString& value, qsizetype handled)
    {
        // With "$A-$A", a value of "xy" and handled 0, the result is "xy-xy" and the returned
        // position is 2, just behind the first value.
        QString out;
        std::vector<bool> outMarks;
        qsizetype resume = -1;
        qsizetype i = 0;
        while (i < text.size())
        {
            if (originalMatch(i, token))
            {
                out += value;
                outMarks.insert(outMarks.end(), static_cast<std::size_t>(value.size()), true);
                // The handled character may lie anywhere inside the token, which is replaced as a
                // whole.
                if (handled >= i && handled < i + token.size())
                    resume = out.size();
                i += token.size();
            }
            else
            {
                out += text.at(i);
                outMarks.push_back(inserted[static_cast<std::size_t>(i)]);
                if (i == handled)
                    resume = out.size();
                ++i;
            }
        }
        text = out;
        inserted = std::move(outMarks);
        return resume < 0 ? text.size() : resume;
    }
};

bool isNameLetter(QChar c)
{
    // Digits and underscores are not letters and end a name, so "$AB2" refers to AB and keeps the
    // 2.
    const char16_t u = c.unicode();
    if (u <= 127)
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    return c.isLetter();
}

// One expansion pass for references that start with `marker` and, when
// `closed`, end with another `marker`.
void expandReferences(MarkedText& marked, QChar marker, bool closed)
{
    qsizetype position = 0;
    while (position < marked.text.size())
    {
        // A marker that came from a value does not open a reference.
        if (marked.text.at(position) != marker || !marked.isOriginal(position))
        {
            ++position;
            continue;
        }
        qsizetype end = position + 1;
        while (end < marked.text.size() && marked.isOriginal(end) && isNameLetter(marked.text.at(end)))
            ++end;
        const QString name = marked.text.mid(position + 1, end - position - 1);
        bool reference = !name.isEmpty();
        // The closing marker must also be the caller's own; otherwise the text is left as it
        // stands.
        if (reference && closed)
            reference = end < marked.text.size() && marked.isOriginal(end) && marked.text.at(end) == marker;
        if (reference)
        {
            const QString value = qEnvironmentVariable(name.toLatin1().constData());
            // An unset variable and an empty one look the same here, and the reference stays in
            // the text as written.
            if (!value.isEmpty())
            {
                const QString token = closed ? marker + name + marker : marker + name;
                // Continues behind the inserted value. The text may have changed length, so the
                // old position and end no longer apply.
                position = marked.replaceAll(token, value, position);
                continue;
            }
        }
        // Steps over the marker alone, so a closing marker can open the next reference: with A
        // unset and B set to "x", "%A%B%" becomes "%Ax".
        ++position;
    }
}
} // namespace

QString replaceEnvironmentVariables(const QString& text)
{
    MarkedText marked{text, std::vector<bool>(static_cast<std::size_t>(text.size()), false)};
    // The marks carry over to the second pass, so a "%B%" inside the value of a "$A" reference is
    // not expanded.
    expandReferences(marked, QLatin1Char('$'), false);
    expandReferences(marked, QLatin1Char('%'), true);
    return marked.text;
}
} // namespace RTE::String
