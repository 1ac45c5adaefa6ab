// The value grammar of a ".set" line and the typed storing of its value.

#include "Core/Common/Exception.h"
#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetFileTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
using SetApi::C_DataSetParameter;
using SetTest::describe;

// One line for ParseLine and the result it must give. An empty expected means the line is refused.
// Otherwise the flag is true for a value taken as text and false for one that is not, and the
// string is the value with its quotes gone and, in text, its escapes resolved.
struct ParseCase
{
    const char* name;
    QString line;
    std::optional<std::pair<bool, QString>> expected;
};

std::optional<std::pair<bool, QString>> text(const QString& value)
{
    return std::make_pair(true, value);
}
// False says only that no closing quote marked the value as text, not that it holds digits: abc
// after a lone opening quote comes back this way too.
std::optional<std::pair<bool, QString>> number(const QString& value)
{
    return std::make_pair(false, value);
}

TEST(ParseLine, ValueBetweenTheFirstEqualsAndTheLastSemicolon)
{
    // The last semicolon ends the value, so "7; one; two" gives "7; one". The closing quote alone
    // decides the kind: abc followed by a quote is text, abc after one is not. A semicolon
    // standing before the equals sign ends nothing, so ";SetX = 1" still gives 1. Refused are just
    // the lines lacking one of the two characters.
    const ParseCase cases[] = {
        {"Integer", QStringLiteral("SetType = 256;"), number(QStringLiteral("256"))},
        {"NoBlanks", QStringLiteral("SetType=256;"), number(QStringLiteral("256"))},
        {"ManyBlanks", QStringLiteral("SetType   =   256   ;"), number(QStringLiteral("256"))},
        {"Text", QStringLiteral("SetTitle = \"Cam1\";"), text(QStringLiteral("Cam1"))},
        {"EmptyText", QStringLiteral("SetTitle = \"\";"), text(QString())},
        {"EscapedText", QStringLiteral("SetTitle = \"a\\tb\\\\\";"), text(QStringLiteral("a\tb\\"))},
        {"EqualsAndSemicolonInText", QStringLiteral("SetX = \"a=b;c\";"), text(QStringLiteral("a=b;c"))},
        {"TrailingComment", QStringLiteral("SetX = 7; trailing words"), number(QStringLiteral("7"))},
        {"CommentWithSemicolon", QStringLiteral("SetX = 7; one; two"), number(QStringLiteral("7; one"))},
        {"BlanksKeptInsideQuotes", QStringLiteral("SetX = \"  a  \" ;"), text(QStringLiteral("  a  "))},
        {"OpeningQuoteOnly", QStringLiteral("SetX = \"abc;"), number(QStringLiteral("abc"))},
        {"ClosingQuoteOnly", QStringLiteral("SetX = abc\";"), text(QStringLiteral("abc"))},
        {"BareEqualsGivesTheSemicolon", QStringLiteral("SetX = ;"), number(QStringLiteral(";"))},
        {"LoneQuote", QStringLiteral("SetX = \";"), text(QStringLiteral(";"))},
        {"QuotedValueEndingInOneBackslash", QStringLiteral("SetX = \"abc\\\";"), text(QStringLiteral("abc"))},
        {"EqualsLast", QStringLiteral("SetX;="), number(QString())},
        {"SemicolonFirst", QStringLiteral(";SetX = 1"), number(QStringLiteral("1"))},
        {"OnlyBlanksBeforeSemicolon", QStringLiteral("   ;="), number(QString())},
        {"NoEquals", QStringLiteral("SetX 7;"), std::nullopt},
        {"NoSemicolon", QStringLiteral("SetX = 7"), std::nullopt},
        {"Empty", QString(), std::nullopt},
    };
    for (const ParseCase& c : cases)
    {
        const auto result = SetApi::ParseLine(c.line);
        // This has to be an ASSERT: it leaves the test on a mismatch, so wherever result holds a
        // value below, expected can be dereferenced too.
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
        if (!result)
            continue;
        EXPECT_EQ(result->first, c.expected->first) << c.name;
        EXPECT_EQ(result->second, c.expected->second) << c.name << ": " << result->second.toStdString();
    }
}

// The expected string is what describe gives for the parameter afterwards: its kind, a colon and
// its value, or "missing" where the store has no such parameter.
struct AddCase
{
    const char* name;
    std::string parameter;
    QString line;
    std::string expected;
    bool declareDouble = false;
};

TEST(AddParameter, KeepsTheKindOfWhatTheStoreHolds)
{
    // A kind the store already holds wins over the line's: 5 leaves SetTitle an empty text.
    // Without a declared double, 2.5 is cut to the integer 2. Integers take the leading sign and
    // digits, so -12abc gives -12 and abc gives 0. A number outside the 32-bit range changes
    // nothing: -2147483648 is stored, 2147483648 is not.
    const AddCase cases[] = {
        {"UndeclaredNumberIsInteger", "SetX", QStringLiteral("SetX = 2.5;"), "int:2"},
        {"DeclaredDouble", "SetX", QStringLiteral("SetX = 2.5;"), "double:2.5", true},
        {"DeclaredDoubleWithExponent", "SetX", QStringLiteral("SetX = -1e+06;"), "double:-1000000", true},
        {"DeclaredDoubleFromGarbage", "SetX", QStringLiteral("SetX = abc;"), "double:0", true},
        {"NumberForTextIgnored", "SetTitle", QStringLiteral("SetTitle = 5;"), "text:"},
        {"TextForIntegerIgnored", "SetType", QStringLiteral("SetType = \"5\";"), "int:0"},
        {"TextForDoubleIgnored", "SetX", QStringLiteral("SetX = \"5\";"), "double:0", true},
        {"NewText", "SetNew", QStringLiteral("SetNew = \"t\";"), "text:t"},
        {"IntegerSet", "SetEnd", QStringLiteral("SetEnd = 42;"), "int:42"},
        {"LeadingSignAndDigits", "SetEnd", QStringLiteral("SetEnd = -12abc;"), "int:-12"},
        {"PlusSign", "SetEnd", QStringLiteral("SetEnd = +12;"), "int:12"},
        {"NoDigitsIsZero", "SetStart", QStringLiteral("SetStart = abc;"), "int:0"},
        {"Smallest", "SetEnd", QStringLiteral("SetEnd = -2147483648;"), "int:-2147483648"},
        {"OverlongNumberIgnored", "SetEnd", QStringLiteral("SetEnd = 99999999999999999999999;"), "int:0"},
        {"JustAboveIgnored", "SetNew", QStringLiteral("SetNew = 2147483648;"), "missing"},
        {"NoSemicolonIgnored", "SetNew", QStringLiteral("SetNew = 3"), "missing"},
    };
    for (const AddCase& c : cases)
    {
        // Each row needs its own store: in a shared one, SetNew would still hold "t" from NewText
        // when JustAboveIgnored expects it to be missing.
        C_DataSetParameter parameters;
        // The double must be there before the call, since its presence is what makes AddParameter
        // read the value as one.
        if (c.declareDouble)
            parameters.Add(c.parameter, 0.0);
        SetApi::AddParameter(parameters, c.parameter, c.line);
        EXPECT_EQ(describe(parameters, c.parameter), c.expected) << c.name;
    }
}

// Unlike an integer out of range, which is skipped silently, a double that is not finite throws;
// 1e999 is beyond the largest double.
TEST(AddParameter, NotANumberForADeclaredDoubleFailsWithTheRangeError)
{
    C_DataSetParameter parameters;
    // Starting from 1 rather than 0 lets the last check tell an untouched value from one reset to
    // zero.
    parameters.Add("SetX", 1.0);
    EXPECT_THROW(SetApi::AddParameter(parameters, "SetX", QStringLiteral("SetX = nan;")), RTE::Exception);
    EXPECT_THROW(SetApi::AddParameter(parameters, "SetX", QStringLiteral("SetX = 1e999;")), RTE::Exception);
    EXPECT_EQ(describe(parameters, "SetX"), "double:1");
}
} // namespace
