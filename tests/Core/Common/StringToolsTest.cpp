/*
 * Checks the string helpers and the stream output of Qt geometry types, mostly through tables of
 * inputs and expected results. Several helpers look alike but differ at the edges, such as empty
 * input, empty delimiters and trailing separators, and the tables fix those differences so that
 * callers can rely on them. Expansion of environment variables has its own fixture, which changes
 * the process environment and puts it back after the test.
 */
#include "Core/Common/QtGeometryStream.h"
#include "Core/Common/StringTools.h"

#include <gtest/gtest.h>

#include <sstream>

namespace S = RTE::String;

namespace
{
using Pieces = std::vector<std::string>;

// The second argument is a set of single characters, and each occurrence cuts, so n delimiters
// give n + 1 pieces: "," gives two empty ones. Empty text is the exception and gives no piece at
// all.
TEST(StringTools, SplitAtAnyDelimiterKeepsEveryPiece)
{
    struct Case
    {
        std::string text, delimiters;
        Pieces expected;
    };
    const Case cases[] = {
        {"", ",", {}},
        {"a,b;c", ",;", {"a", "b", "c"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",a", ",", {"", "a"}},
        {"a,", ",", {"a", ""}},
        {",", ",", {"", ""}},
        {"a,b", "", {"a,b"}},
        {"abc", ",", {"abc"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::Split(c.text, c.delimiters), c.expected) << c.text << " / " << c.delimiters;
}

// Here the second argument is one whole separator. Leading and inner empty pieces stay, but one at
// the end is dropped: "a::" gives only "a", where the Split above would keep the empty piece.
TEST(StringTools, SplitAtWholeSeparatorDropsOnlyTrailingEmptyPiece)
{
    struct Case
    {
        std::string text, separator;
        Pieces expected;
    };
    // The search runs from left to right and goes on behind each match: in "aaa" the separator
    // "aa" matches at the start, which gives an empty piece and then "a".
    const Case cases[] = {
        {"", "::", {}},
        {"a::b::c", "::", {"a", "b", "c"}},
        {"::a", "::", {"", "a"}},
        {"a::", "::", {"a"}},
        {"a::::b", "::", {"a", "", "b"}},
        {"::", "::", {""}},
        {"a:b", "::", {"a:b"}},
        {"aaa", "aa", {"", "a"}},
        // An empty separator cuts nothing (it used to loop for ever).
        {"abc", "", {"abc"}},
        {"", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::split(c.text, c.separator), c.expected) << c.text << " / " << c.separator;
}

TEST(StringTools, TokenizeAppendsAndImplodeJoins)
{
    Pieces tokens{"keep"};
    S::Tokenize("x y", tokens, " ");
    // Unlike Split, tokenizing empty text appends one empty token.
    S::Tokenize("", tokens, " ");
    // With no delimiters the whole text becomes one token.
    S::Tokenize("p q", tokens, "");
    EXPECT_EQ(tokens, (Pieces{"keep", "x", "y", "", "p q"}));

    std::string joined = "old";
    // The result replaces the old content of the output string, whereas Tokenize adds to its
    // vector.
    S::Implode({"a", "", "c"}, ", ", joined);
    EXPECT_EQ(joined, "a, , c");
    S::Implode({}, ", ", joined);
    EXPECT_EQ(joined, "");
    S::Implode({"only"}, "-", joined);
    EXPECT_EQ(joined, "only");
    // Split and Implode are inverse for a single-character delimiter.
    const std::string text = ",a,,b,";
    S::Implode(S::Split(text, ","), ",", joined);
    EXPECT_EQ(joined, text);
}

TEST(StringTools, Contains)
{
    EXPECT_TRUE(S::Contains("Camera Frame", "Frame", S::CaseSensitive));
    EXPECT_FALSE(S::Contains("Camera Frame", "frame", S::CaseSensitive));
    EXPECT_TRUE(S::Contains("Camera Frame", "frame", S::CaseInsensitive));
    EXPECT_TRUE(S::Contains("Camera Frame", "CAMERA", S::CaseInsensitive));
    EXPECT_FALSE(S::Contains("Camera", "cameras", S::CaseInsensitive));
    // An empty search text is found in the case-sensitive mode but not in the case-insensitive
    // one.
    EXPECT_TRUE(S::Contains("abc", "", S::CaseSensitive));
    EXPECT_FALSE(S::Contains("abc", "", S::CaseInsensitive));
    // A mode outside the enumeration finds nothing.
    EXPECT_FALSE(S::Contains("ABC", "abc", static_cast<S::CompareMode>(7)));
    // Only ASCII letters fold under the C locale.
    EXPECT_FALSE(S::Contains("\xC4", "\xE4", S::CaseInsensitive));
}

TEST(StringTools, TrimWhiteSpaceAndKeepArgumentFlag)
{
    struct Case
    {
        std::string text, both, left, right;
    };
    const Case cases[] = {
        {" \t a b \r\n\v\f", "a b", "a b \r\n\v\f", " \t a b"},
        {"", "", "", ""},
        {" \t\n", "", "", ""},
        {"x", "x", "x", "x"},
    };
    for (const auto& c : cases)
    {
        // With the flag set to true the argument stays untouched and only the return value is
        // trimmed. With false the argument is changed as well, so it is refilled from the table
        // before each call.
        std::string kept = c.text;
        EXPECT_EQ(S::Trim(kept, true), c.both);
        EXPECT_EQ(S::TrimLeft(kept, true), c.left);
        EXPECT_EQ(S::TrimRight(kept, true), c.right);
        EXPECT_EQ(kept, c.text);

        std::string changed = c.text;
        EXPECT_EQ(S::Trim(changed, false), c.both);
        EXPECT_EQ(changed, c.both);
        changed = c.text;
        EXPECT_EQ(S::TrimLeft(changed, false), c.left);
        EXPECT_EQ(changed, c.left);
        changed = c.text;
        EXPECT_EQ(S::TrimRight(changed, false), c.right);
        EXPECT_EQ(changed, c.right);
    }
}

TEST(StringTools, TrimStringSetsAndDefaultSet)
{
    // The default set of 14 characters applies to the vector and QString forms only.
    EXPECT_EQ(S::TrimString(std::string(" ..a.b, \t\r\n"), std::vector<char>{}), "a.b");
    EXPECT_EQ(S::TrimString(std::string(".,:\\/<>*?| \t\r\n"), std::vector<char>{}), "");
    // Only the ends are trimmed; an x between other characters stays.
    EXPECT_EQ(S::TrimString(std::string("xxaxbxx"), std::vector<char>{'x'}), "axb");
    EXPECT_EQ(S::TrimString(std::string("-a-"), std::vector<char>{'x'}), "-a-");
    EXPECT_EQ(S::TrimString(QStringLiteral(" ..a.b, "), std::vector<char>{}), QStringLiteral("a.b"));
    EXPECT_EQ(S::TrimString(QStringLiteral("--a--"), std::vector<char>{'-'}), QStringLiteral("a"));

    std::string bytes = " ..a.. ";
    // For a std::string changed in place, an empty set means that nothing is trimmed. The QString
    // form below falls back to the default set instead.
    S::TrimString(bytes, std::string());
    EXPECT_EQ(bytes, " ..a.. ");
    S::TrimString(bytes, " .");
    EXPECT_EQ(bytes, "a");
    bytes = "....";
    S::TrimString(bytes, ".");
    EXPECT_EQ(bytes, "");

    QString text = QStringLiteral(" ..a.. ");
    S::TrimString(text, std::string());
    EXPECT_EQ(text, QStringLiteral("a"));
    text = QStringLiteral("__b__");
    S::TrimString(text, std::string("_"));
    EXPECT_EQ(text, QStringLiteral("b"));

    // A character above 255 counts as the zero character.
    const QString euro = QStringLiteral("\u20ACa\u20AC");
    // The default set does not contain the zero character, so the euro signs stay. They go only
    // when that character is listed.
    EXPECT_EQ(S::TrimString(euro, std::vector<char>{}), euro);
    EXPECT_EQ(S::TrimString(euro, std::vector<char>{'\0'}), QStringLiteral("a"));
}

// The search continues behind the inserted text. In "aaa", replacing "aa" by "a" gives "aa", and
// that new pair is not replaced again. This is also why "ab" can become "abab" without looping.
TEST(StringTools, ReplaceNeverSearchesInsertedText)
{
    struct Case
    {
        std::string text, from, to, expected;
    };
    // An empty search text replaces nothing.
    const Case cases[] = {
        {"aaa", "aa", "a", "aa"},  {"abcabc", "b", "XbX", "aXbXcaXbXc"}, {"abc", "", "x", "abc"}, {"", "a", "x", ""},
        {"a.b.c", ".", "", "abc"}, {"abab", "ab", "abab", "abababab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::Replace(c.text, c.from, c.to), c.expected) << c.text;
}

TEST(StringTools, CaseBoolAndHexTexts)
{
    // The byte \xE4 is outside ASCII and must pass through both conversions unchanged.
    std::string text = "Mixed 1.5e3 \xE4";
    S::ToUpper(text);
    EXPECT_EQ(text, "MIXED 1.5E3 \xE4");
    S::ToLower(text);
    EXPECT_EQ(text, "mixed 1.5e3 \xE4");
    EXPECT_EQ(S::ToString(true), "true");
    EXPECT_EQ(S::ToString(false), "false");

    struct Case
    {
        long long value;
        int width;
        const char* prefix;
        const char* expected;
    };
    // The width is a minimum for the digits alone: 255 with width 4 gives 00ff, and the prefix
    // comes on top. Longer numbers are not cut, and a zero or negative width adds no padding.
    // Negative values print as 64-bit two's complement, and padding beyond 16 digits uses zeros,
    // not f.
    const Case cases[] = {
        {255, 0, "", "ff"},
        {255, 4, "0x", "0x00ff"},
        {0, 0, "", "0"},
        {0, 3, "", "000"},
        {0x123456, 2, "#", "#123456"},
        {-1, 0, "", "ffffffffffffffff"},
        {-2, 20, "", "0000fffffffffffffffe"},
        {0x7fffffffffffffffLL, -5, "", "7fffffffffffffff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::ToHexString<long long>(c.value, c.width, c.prefix), c.expected) << c.value;
    // As a signed char, 0x80 is -128 and is widened with its sign, which gives 16 digits. The
    // unsigned char keeps the value 128 and prints two.
    EXPECT_EQ(S::ToHexString(static_cast<char>(0x80), 2, ""), "ffffffffffffff80");
    EXPECT_EQ(S::ToHexString(static_cast<unsigned char>(0x80), 2, ""), "80");
    EXPECT_EQ(S::ToHexString(static_cast<unsigned char>(0x0a), 2, "0x"), "0x0a");
    EXPECT_EQ(S::ToHexString(0xdeadbeefu, 0, ""), "deadbeef");
}

TEST(StringTools, EndsWithDigit)
{
    struct Case
    {
        QString text;
        bool expected;
    };
    // Trailing white space is skipped before the last character is judged. A decimal digit of any
    // script counts, including one that takes two UTF-16 units, so the check must work on whole
    // code points.
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("  \t"), false},
        {QStringLiteral("Camera1"), true},
        {QStringLiteral("Camera1  \n"), true},
        {QStringLiteral("1Camera"), false},
        {QStringLiteral("x\u0663"), true},     // Arabic-Indic digit three
        {QStringLiteral("x\u00B2"), false},    // superscript two is no decimal digit
        {QStringLiteral("x\U0001D7D9"), true}, // mathematical double-struck digit one
        {QStringLiteral("x\u2163"), false},    // Roman numeral four
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::endsWithDigit(c.text), c.expected) << c.text.toStdString();
    EXPECT_TRUE(S::endsWithDigit(std::string("frame 7 ")));
    EXPECT_FALSE(S::endsWithDigit(std::string("frame")));
    // The byte string ends at its first zero byte.
    EXPECT_FALSE(S::endsWithDigit(std::string("frame\0"
                                              "7",
                                              7)));
}

// Sets environment variables for one test and restores them afterwards.
class EnvironmentExpansion : public ::testing::Test
{
protected:
    // The old state is recorded before the change; afterwards it would be lost.
    void set(const char* name, const QByteArray& value)
    {
        m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    void unset(const char* name)
    {
        m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qunsetenv(name);
    }
    void TearDown() override
    {
        // Restores in reverse order, so that a variable changed twice in one test ends with the
        // value it had before the first change.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
        {
            // A variable that was absent is removed again, because qgetenv returns an empty array
            // for both an unset and an empty one.
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved
    {
        // Only the pointer is kept, so the name must live until TearDown(); the tests pass string
        // literals.
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> m_saved;
};

TEST_F(EnvironmentExpansion, DollarAndPercentReferences)
{
    set("WEXROOT", "/data/rec");
    set("WEXEMPTY", "");
    set("WEXUML", "\xC3\xBC"); // UTF-8 of u-umlaut
    // Removes any value inherited from the surroundings, so that the cases for an unknown name
    // hold on every machine.
    unset("WEXUNSET");
    struct Case
    {
        QString text, expected;
    };
    // A reference to an unset or empty variable stays in the text as written. A dollar name starts
    // with a letter, and a percent name needs its closing sign. In "%WEXUNSET%WEXROOT%" the first
    // name is unknown, so its closing percent sign may open the next reference.
    const Case cases[] = {
        {QStringLiteral("$WEXROOT/a"), QStringLiteral("/data/rec/a")},
        {QStringLiteral("$WEXROOT/$WEXROOT"), QStringLiteral("/data/rec//data/rec")},
        {QStringLiteral("%WEXROOT%/a"), QStringLiteral("/data/rec/a")},
        {QStringLiteral("x%WEXROOT"), QStringLiteral("x%WEXROOT")},
        {QStringLiteral("$WEXUNSET/a"), QStringLiteral("$WEXUNSET/a")},
        {QStringLiteral("%WEXUNSET%/a"), QStringLiteral("%WEXUNSET%/a")},
        {QStringLiteral("$WEXEMPTY/a"), QStringLiteral("$WEXEMPTY/a")},
        {QStringLiteral("$1 $ $_a $"), QStringLiteral("$1 $ $_a $")},
        {QStringLiteral("%%"), QStringLiteral("%%")},
        {QStringLiteral("%"), QStringLiteral("%")},
        {QStringLiteral("$WEXUML!"), QStringLiteral("\u00FC!")},
        // The name is the whole run of letters; WEXROOTX is unset, so nothing happens.
        {QStringLiteral("$WEXROOTX"), QStringLiteral("$WEXROOTX")},
        // Once $WEXROOT is expanded, every "$WEXROOT" is, even as the start of a longer name.
        {QStringLiteral("$WEXROOT $WEXROOTX"), QStringLiteral("/data/rec /data/recX")},
        {QStringLiteral("%WEXUNSET%WEXROOT%"), QStringLiteral("%WEXUNSET/data/rec")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::replaceEnvironmentVariables(c.text), c.expected) << c.text.toStdString();
}

TEST_F(EnvironmentExpansion, InsertedValuesAreNotExpandedAgain)
{
    // Values that name themselves used to grow the text without end.
    set("WEXSELF", "a$WEXSELF");
    set("WEXPCT", "b%WEXPCT%");
    set("WEXOTHER", "$WEXROOT");
    set("WEXROOT", "/data");
    set("WEXTAIL", "x$");
    EXPECT_EQ(S::replaceEnvironmentVariables(QStringLiteral("$WEXSELF")), QStringLiteral("a$WEXSELF"));
    // Both references in the caller's text are replaced once, and the percent signs that come with
    // the values start no new round.
    EXPECT_EQ(S::replaceEnvironmentVariables(QStringLiteral("%WEXPCT%%WEXPCT%")), QStringLiteral("b%WEXPCT%b%WEXPCT%"));
    EXPECT_EQ(S::replaceEnvironmentVariables(QStringLiteral("$WEXOTHER+$WEXROOT")), QStringLiteral("$WEXROOT+/data"));
    // A value from the first pass is not searched by the second pass either.
    set("WEXDOLLAR", "%WEXROOT%");
    // Dollar references are handled in the first pass, percent references in the second. The
    // percent reference brought in by WEXDOLLAR stays, while the one written by the caller is
    // expanded.
    EXPECT_EQ(S::replaceEnvironmentVariables(QStringLiteral("$WEXDOLLAR %WEXROOT%")),
              QStringLiteral("%WEXROOT% /data"));
    // A reference is never assembled across an inserted value and the caller's text.
    set("WEXOPEN", "x%");
    // WEXOPEN is replaced by "x%", and its percent sign must not pair with the rest of the
    // caller's text to form %WEXROOT%.
    EXPECT_EQ(S::replaceEnvironmentVariables(QStringLiteral("%WEXOPEN%WEXROOT%")), QStringLiteral("x%WEXROOT%"));
    EXPECT_EQ(S::replaceEnvironmentVariables(QStringLiteral("$WEXTAIL/WEXROOT")), QStringLiteral("x$/WEXROOT"));
}

TEST(QtGeometryStream, Texts)
{
    std::ostringstream out;
    out << QSize(3, 4) << ' ' << QPoint(-1, 2) << ' ' << QPointF(0.5, -1.25);
    EXPECT_EQ(out.str(), "QSize(3, 4) QPoint(-1, 2) QPointF(0.5, -1.25)");
    // Empties the buffer so that the next comparison sees only the new output.
    out.str("");
    out << QRect(10, 20, 5, 2);
    // QRect prints its corners, and its integer bottom right corner is the last point inside: 10 +
    // 5 - 1 = 14 and 20 + 2 - 1 = 21. QRectF below has no such offset and gives 15 and 22.
    EXPECT_EQ(out.str(), "QRect(QPoint(10, 20), QPoint(14, 21))");
    out.str("");
    out << QRectF(10, 20, 5, 2);
    EXPECT_EQ(out.str(), "QRectF(QPointF(10, 20), QPointF(15, 22))");
}
} // namespace
