/*
 * Pins down the behaviour of a tagged attribute value: typed reads, text form, parsing, equality,
 * copying and storage in a settings node. Most tests walk a table of values with the expected
 * text, and the read helpers turn results and exceptions alike into strings so that one table can
 * cover both. The read table runs twice, the second time under a locale with a decimal comma, to
 * show that number conversion does not depend on it. The settings tests write a type number and a
 * value text, then rebuild the value from them, including from incomplete nodes.
 */
#include "Core/DataObjects/AttributeValue.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SettingsDocument.h"
#include "support/DecimalCommaLocale.h"

#include <boost/numeric/conversion/converter_policies.hpp>

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

using DataObjects::AttributeValue;

namespace
{
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Gives each result type one spelling for the expectation tables. Bool is handled before the last
// branch, which would print 1 or 0. Character-sized integers reach std::to_string and so print as
// numbers: a signed char 127 gives "127", not a character.
template <typename T>
std::string text(T x)
{
    if constexpr (std::is_same_v<T, std::string>)
        return x;
    else if constexpr (std::is_same_v<T, bool>)
        return x ? "true" : "false";
    else if constexpr (std::is_floating_point_v<T>)
    {
        // Handled apart so that the sign or payload of a NaN cannot change the expected text.
        if (std::isnan(x))
            return "nan";
        std::array<char, 64> buffer{};
        // std::to_chars ignores the locale and writes the shortest text that reads back to the
        // same value, so the float 0.1 gives "0.1". It adds no terminator; the returned pointer
        // marks the end, and 64 bytes are ample for a float or double.
        return std::string(buffer.data(), std::to_chars(buffer.data(), buffer.data() + buffer.size(), x).ptr);
    }
    else
        return std::to_string(x);
}

//! The result of a typed read as a text, or the text of what it threw.
template <typename T>
std::string read(const AttributeValue& value)
{
    // The two overflow types are caught separately, rather than through a common base, so that a
    // row can state the direction. Any other exception type escapes and fails the test.
    try
    {
        return text(value.value<T>());
    }
    catch (const boost::numeric::negative_overflow&)
    {
        return "negative overflow";
    }
    catch (const boost::numeric::positive_overflow&)
    {
        return "positive overflow";
    }
    catch (const RTE::Exception& e)
    {
        return e.message().toStdString();
    }
}

// The brackets keep an empty list, "[]", distinct from an empty text. Only RTE::Exception becomes
// a text here; list rows expect a type mismatch, not a numeric overflow.
template <typename T>
std::string readList(const AttributeValue& value)
{
    try
    {
        std::string joined;
        // joined is empty only before the first element, because the text of a number is never
        // empty, so that test alone places the separators.
        for (const T& x : value.value<std::vector<T>>())
            joined += (joined.empty() ? "" : " ") + text(x);
        return "[" + joined + "]";
    }
    catch (const RTE::Exception& e)
    {
        return e.message().toStdString();
    }
}

using Reader = std::string (*)(const AttributeValue&);

// The reader is a plain function pointer to one instantiation of read or readList, which lets rows
// with different target types share a table.
struct ReadCase
{
    const char* what;
    AttributeValue value;
    Reader reader;
    const char* expected;
};

// The last point up to which a double holds every integer. One more, 9007199254740993, has no
// double of its own and rounds back to this number, which is why the row reading it as long long
// expects ...992: numeric reads pass through double. By the same rounding the largest long long
// becomes 2^63 and overflows.
const long long twoTo53 = 9007199254740992LL;

// Rows on null and lists come first. A scalar read of null throws, and a list of exactly one
// element reads as a number but not as a bool. A list read needs the exact element type, so a
// double list is refused as an int list. Number texts must match as a whole: "42.9" gives 42, but
// " 42", "42 " and "1e" give 0 without an exception, as does "1e400", which is beyond double.
std::vector<ReadCase> readCases()
{
    // Integer reads cut off the fraction before the range counts: 127.99 fits a signed char as 127
    // and -0.9 an unsigned char as 0, whereas -1 and 65536 overflow an unsigned short. A float
    // goes to double through its text, giving 0.1 and not 0.10000000149. Bool reads lose what is
    // too small for float, so 1e-50 is false. A Qt text is true for any nonzero number, but a byte
    // text only for 1 with an optional plus and leading zeros, so "10" is false.
    return {
        {"null as int", AttributeValue(), read<int>, "Attribute value is null."},
        {"null as bool", AttributeValue(), read<bool>, "Attribute value is null."},
        {"null as text", AttributeValue(), read<std::string>, "Attribute value is null."},
        {"null as list", AttributeValue(), readList<int>, "Not convertible"},
        {"one-element word list as int", AttributeValue(std::vector<unsigned short>{7}), read<int>, "7"},
        {"one-element word list as double", AttributeValue(std::vector<unsigned short>{7}), read<double>, "7"},
        {"one-element list as bool", AttributeValue(std::vector<unsigned short>{7}), read<bool>,
         "List is not convertible."},
        {"two-element list as int", AttributeValue(std::vector<unsigned short>{7, 8}), read<int>,
         "List is not convertible."},
        {"empty list as int", AttributeValue(std::vector<int>{}), read<int>, "List is not convertible."},
        {"double list -3.7 as int", AttributeValue(std::vector<double>{-3.7}), read<int>, "-3"},
        {"double list -3.7 as unsigned", AttributeValue(std::vector<double>{-3.7}), read<unsigned int>,
         "negative overflow"},
        {"float list 300.5 as unsigned char", AttributeValue(std::vector<float>{300.5f}), read<unsigned char>,
         "positive overflow"},
        {"double list 1e39 as float", AttributeValue(std::vector<double>{1e39}), read<float>, "positive overflow"},
        {"text 42.9 as int", AttributeValue("42.9"), read<int>, "42"},
        {"text -42.9 as int", AttributeValue("-42.9"), read<int>, "-42"},
        {"text +7 as int", AttributeValue("+7"), read<int>, "7"},
        {"text 1e3 as int", AttributeValue("1e3"), read<int>, "1000"},
        {"text abc", AttributeValue("abc"), read<int>, "0"},
        {"leading blank", AttributeValue(" 42"), read<int>, "0"},
        {"trailing blank", AttributeValue("42 "), read<int>, "0"},
        {"dangling exponent", AttributeValue("1e"), read<int>, "0"},
        {"dangling sign", AttributeValue("1e+"), read<double>, "0"},
        {"two signs", AttributeValue("--1"), read<double>, "0"},
        {"empty text", AttributeValue(""), read<int>, "0"},
        {"text inf as double", AttributeValue("inf"), read<double>, "inf"},
        {"text -Infinity as double", AttributeValue("-Infinity"), read<double>, "-inf"},
        {"text nan as double", AttributeValue("nan"), read<double>, "nan"},
        {"text NaN(x y) as double", AttributeValue("NaN(x y)"), read<double>, "nan"},
        {"text inf as float", AttributeValue("inf"), read<float>, "positive overflow"},
        {"text inf as int", AttributeValue("inf"), read<int>, "positive overflow"},
        {"text 1e400 is no number", AttributeValue("1e400"), read<double>, "0"},
        {"Qt text 2.5 as double", AttributeValue(QStringLiteral("2.5")), read<double>, "2.5"},
        {"int 128 as signed char", AttributeValue(128), read<signed char>, "positive overflow"},
        {"int -129 as signed char", AttributeValue(-129), read<signed char>, "negative overflow"},
        {"double 127.99 as signed char", AttributeValue(127.99), read<signed char>, "127"},
        {"double -0.5 as unsigned", AttributeValue(-0.5), read<unsigned int>, "0"},
        {"double -0.9 as unsigned char", AttributeValue(-0.9), read<unsigned char>, "0"},
        {"double -1 as unsigned short", AttributeValue(-1.0), read<unsigned short>, "negative overflow"},
        {"double 65536 as unsigned short", AttributeValue(65536.0), read<unsigned short>, "positive overflow"},
        {"double 1e39 as float", AttributeValue(1e39), read<float>, "positive overflow"},
        {"double 0.1 as float", AttributeValue(0.1), read<float>, "0.1"},
        {"float 0.1 as double through its text", AttributeValue(0.1f), read<double>, "0.1"},
        {"2^53+1 as long long", AttributeValue(twoTo53 + 1), read<long long>, "9007199254740992"},
        {"largest long long", AttributeValue(std::numeric_limits<long long>::max()), read<long long>,
         "positive overflow"},
        {"smallest long long", AttributeValue(std::numeric_limits<long long>::min()), read<long long>,
         "negative overflow"},
        {"largest unsigned long long", AttributeValue(std::numeric_limits<unsigned long long>::max()),
         read<unsigned long>, "positive overflow"},
        {"unsigned 4294967295 as unsigned", AttributeValue(4294967295u), read<unsigned int>, "4294967295"},
        {"unsigned 4294967295 as int", AttributeValue(4294967295u), read<int>, "positive overflow"},
        // Integer reads of NaN give 0 instead of converting NaN.
        {"double NaN as int", AttributeValue(nan), read<int>, "0"},
        {"text nan as unsigned long long", AttributeValue("nan"), read<unsigned long long>, "0"},
        {"float list NaN as short", AttributeValue(std::vector<float>{float(nan)}), read<short>, "0"},
        {"double NaN as float", AttributeValue(nan), read<float>, "nan"},
        {"bool of int 0", AttributeValue(0), read<bool>, "false"},
        {"bool of double 0.25", AttributeValue(0.25), read<bool>, "true"},
        {"bool of double too small for float", AttributeValue(1e-50), read<bool>, "false"},
        {"bool of unsigned long long max", AttributeValue(std::numeric_limits<unsigned long long>::max()), read<bool>,
         "true"},
        {"bool of Qt text 2", AttributeValue(QStringLiteral("2")), read<bool>, "true"},
        {"bool of Qt text 0.5", AttributeValue(QStringLiteral("0.5")), read<bool>, "true"},
        {"bool of Qt text true", AttributeValue(QStringLiteral("true")), read<bool>, "false"},
        {"bool of byte text 1", AttributeValue("1"), read<bool>, "true"},
        {"bool of byte text +1", AttributeValue("+1"), read<bool>, "true"},
        {"bool of byte text 001", AttributeValue("001"), read<bool>, "true"},
        {"bool of byte text +001", AttributeValue("+001"), read<bool>, "true"},
        {"bool of byte text true", AttributeValue("true"), read<bool>, "false"},
        {"bool of byte text -1", AttributeValue("-1"), read<bool>, "false"},
        {"bool of byte text 0", AttributeValue("0"), read<bool>, "false"},
        {"bool of byte text 10", AttributeValue("10"), read<bool>, "false"},
        {"bool of empty byte text", AttributeValue(""), read<bool>, "false"},
        {"int list read", AttributeValue(std::vector<int>{1, -2}), readList<int>, "[1 -2]"},
        {"double list read as int list", AttributeValue(std::vector<double>{1}), readList<int>, "Not convertible"},
        {"scalar read as list", AttributeValue(5), readList<int>, "Not convertible"},
        {"text of a list", AttributeValue(std::vector<int>{1, -2}), read<std::string>, "1,-2"},
    };
}

void runReadCases()
{
    // The table is built anew on every run, so under the comma locale the values are constructed
    // as well as read there. The reader's std::string is compared with the expected text by
    // content.
    for (const ReadCase& c : readCases())
        EXPECT_EQ(c.reader(c.value), c.expected) << c.what;
}

TEST(AttributeValue, TypedReads)
{
    runReadCases();
}

TEST(AttributeValue, TypedReadsIgnoreTheProcessLocale)
{
    // Must stay alive until the reads are done, since the locale is meant to be in force during
    // them.
    TestSupport::DecimalCommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no locale with a decimal comma";
    // Reached only with a decimal comma active, because GTEST_SKIP returns from the test. A
    // conversion that followed the locale would stop at the point and read "2.5" as 2.
    runReadCases();
}

TEST(AttributeValue, Classification)
{
    // The type numbers are also what the settings form stores as TypeId, so renumbering them would
    // make saved nodes load as other types. Byte and Qt texts share number 1, and a null char
    // pointer makes a text, not a null value. Count is 0 for null, 1 for a scalar and the number
    // of elements for a list; a floating-point list counts as floating too.
    const struct
    {
        AttributeValue value;
        int type;
        bool isNull, isScalar, isList, isFloating;
        std::size_t count;
    } cases[] = {
        {AttributeValue(), 0, true, false, false, false, 0},
        {AttributeValue(static_cast<const char*>(nullptr)), 1, false, true, false, false, 1},
        {AttributeValue(std::string("a")), 1, false, true, false, false, 1},
        {AttributeValue(QStringLiteral("a")), 1, false, true, false, false, 1},
        {AttributeValue(static_cast<signed char>(1)), 2, false, true, false, false, 1},
        {AttributeValue(short(1)), 3, false, true, false, false, 1},
        {AttributeValue(1), 4, false, true, false, false, 1},
        {AttributeValue(1LL), 5, false, true, false, false, 1},
        {AttributeValue(static_cast<unsigned char>(1)), 6, false, true, false, false, 1},
        {AttributeValue(static_cast<unsigned short>(1)), 7, false, true, false, false, 1},
        {AttributeValue(1u), 8, false, true, false, false, 1},
        {AttributeValue(1ULL), 9, false, true, false, false, 1},
        {AttributeValue(1.0f), 10, false, true, false, true, 1},
        {AttributeValue(1.0), 11, false, true, false, true, 1},
        {AttributeValue(std::vector<unsigned short>{1, 2, 3}), 12, false, false, true, false, 3},
        {AttributeValue(std::vector<int>{}), 13, false, false, true, false, 0},
        {AttributeValue(std::vector<float>{1}), 14, false, false, true, true, 1},
        {AttributeValue(std::vector<double>{1, 2}), 15, false, false, true, true, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.value.GetType(), c.type);
        EXPECT_EQ(c.value.IsNull(), c.isNull);
        EXPECT_EQ(c.value.IsScalar(), c.isScalar);
        EXPECT_EQ(c.value.IsList(), c.isList);
        EXPECT_EQ(c.value.isFloatingPoint(), c.isFloating);
        EXPECT_EQ(c.value.Count(), c.count);
        // Comparing with the type number checks both directions in every row: the matching element
        // type must be recognised, even for the empty int list, and the other three must be
        // refused.
        EXPECT_EQ(c.value.IsList<unsigned short>(), c.type == 12);
        EXPECT_EQ(c.value.IsList<int>(), c.type == 13);
        EXPECT_EQ(c.value.IsList<float>(), c.type == 14);
        EXPECT_EQ(c.value.IsList<double>(), c.type == 15);
    }
    // isNull is asked directly because a null QString compares equal to an empty one, so the
    // comparison with QString() below proves only that the text is empty.
    EXPECT_TRUE(AttributeValue().toString().isNull());
    EXPECT_EQ(AttributeValue(static_cast<const char*>(nullptr)).toString(), QString());
}

TEST(AttributeValue, TextForm)
{
    // Lists and scalars follow different rules. Floating-point list elements are rounded to six
    // decimals without an exponent, so 3.14159265 gives 3.141593, 3e9 gives 3000000000 and 1e-7
    // gives 0.000. Scalars use the shortest exact form, so 1e20 gives 1e+20 and the largest float
    // 3.4028235e+38. Negative zero loses its sign.
    const struct
    {
        AttributeValue value;
        const char* text;
    } cases[] = {
        {AttributeValue(std::vector<int>{1, -2, 3}), "1,-2,3"},
        {AttributeValue(std::vector<int>{}), ""},
        {AttributeValue(std::vector<unsigned short>{0, 65535}), "0,65535"},
        {AttributeValue(std::vector<float>{1.5f, 2.0f, 0.125f}), "1.5,2,0.125"},
        {AttributeValue(std::vector<double>{1e-7}), "0.000"},
        {AttributeValue(std::vector<double>{3.14159265}), "3.141593"},
        {AttributeValue(std::vector<double>{0.1234567}), "0.123457"},
        {AttributeValue(std::vector<double>{3e9}), "3000000000"},
        {AttributeValue(std::vector<double>{-2.5, 2.0}), "-2.5,2"},
        {AttributeValue(std::vector<double>{nan, inf, -inf}), "nan,inf,-inf"},
        {AttributeValue(0.1f), "0.1"},
        {AttributeValue(1e20), "1e+20"},
        {AttributeValue(-0.0), "0"},
        {AttributeValue(std::numeric_limits<float>::max()), "3.4028235e+38"},
        {AttributeValue(1e-5f), "1e-05"},
        {AttributeValue(nan), "nan"},
        {AttributeValue(static_cast<signed char>(-5)), "-5"},
        {AttributeValue(std::numeric_limits<unsigned long long>::max()), "18446744073709551615"},
        {AttributeValue(std::numeric_limits<long long>::min()), "-9223372036854775808"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.value.toString(), QString::fromLatin1(c.text)) << c.text;
        EXPECT_EQ(c.value.toStdString(), c.text);
    }
}

TEST(AttributeValue, ByteTextsAreLatin1ToQtAndKeptAsBytes)
{
    // The two bytes are the UTF-8 form of one accented letter. Nothing decodes them: Qt sees two
    // Latin-1 characters, and the value therefore differs from one built with the real letter.
    const AttributeValue bytes(std::string("\xC3\xA9"));
    EXPECT_EQ(bytes.toStdString(), "\xC3\xA9");
    EXPECT_EQ(bytes.toString(), QString::fromLatin1("\xC3\xA9"));
    EXPECT_EQ(bytes.toString().size(), 2);
    EXPECT_NE(bytes, AttributeValue(QString::fromUtf8("\xC3\xA9")));

    // A Qt text turns into Latin-1 bytes, here the single byte E9, and so equals the byte text
    // holding E9. The euro sign has no Latin-1 code and turns into "?".
    const AttributeValue letter(QString::fromUtf8("\xC3\xA9"));
    EXPECT_EQ(letter.toStdString(), "\xE9");
    EXPECT_EQ(letter, AttributeValue(std::string("\xE9")));
    EXPECT_EQ(AttributeValue(QString::fromUtf8("\xE2\x82\xAC")).toStdString(), "?");
    // The explicit length 3 puts the zero byte into the value; the Qt text ends in front of it.
    EXPECT_EQ(AttributeValue(std::string("a\0b", 3)).toString(), QStringLiteral("a"));
}

TEST(AttributeValue, FromString)
{
    // The type never changes; the text is parsed for the type already there. A scalar keeps its
    // old number on failure: 4294967297 leaves the int at 3 instead of wrapping to 1. A list is
    // replaced regardless, and each element that fails becomes 0, so "2147483648,1" gives 0,1.
    // Elements are counted by commas, which makes the empty text a list of one 0, not an empty
    // list. A blank after a comma is accepted in a double list.
    const struct
    {
        AttributeValue before;
        const char* text;
        const char* after;
    } cases[] = {
        // Out of the tag's range is a failed conversion: the payload stays.
        {AttributeValue(static_cast<signed char>(1)), "200", "1"},
        {AttributeValue(static_cast<signed char>(1)), "-128", "-128"},
        {AttributeValue(short(1)), "40000", "1"},
        {AttributeValue(static_cast<unsigned char>(1)), "300", "1"},
        {AttributeValue(static_cast<unsigned char>(1)), "255", "255"},
        {AttributeValue(static_cast<unsigned char>(1)), "-1", "1"},
        {AttributeValue(static_cast<unsigned short>(1)), "65536", "1"},
        {AttributeValue(3), "abc", "3"},
        {AttributeValue(3), "4294967297", "3"},
        {AttributeValue(3), "-2147483648", "-2147483648"},
        {AttributeValue(3u), "4294967296", "3"},
        {AttributeValue(3u), "4294967295", "4294967295"},
        {AttributeValue(3LL), "-9223372036854775808", "-9223372036854775808"},
        {AttributeValue(3ULL), "18446744073709551615", "18446744073709551615"},
        {AttributeValue(1.0f), "1e39", "1"},
        {AttributeValue(1.0f), "2.5", "2.5"},
        {AttributeValue(1.0), "x", "1"},
        {AttributeValue(1.0), "-1e-300", "-1e-300"},
        {AttributeValue(std::string("old")), "new", "new"},
        {AttributeValue(std::vector<int>{9}), "1,,3", "1,0,3"},
        {AttributeValue(std::vector<int>{9}), "", "0"},
        {AttributeValue(std::vector<int>{9}), "2147483648,1", "0,1"},
        {AttributeValue(std::vector<unsigned short>{9}), "70000,65535", "0,65535"},
        {AttributeValue(std::vector<float>{9}), "1.5,x,1e39", "1.5,0,0"},
        {AttributeValue(std::vector<double>{9}), "0.25, 2", "0.25,2"},
    };
    for (const auto& c : cases)
    {
        // Works on a copy because the row is const and its type is still needed for the comparison
        // below.
        AttributeValue value = c.before;
        value.fromString(QString::fromLatin1(c.text));
        EXPECT_EQ(value.GetType(), c.before.GetType()) << c.text;
        EXPECT_EQ(value.toStdString(), c.after) << c.text;
    }
    // Null has no type to parse for, so a text leaves it null.
    AttributeValue null;
    null.fromString(QStringLiteral("5"));
    EXPECT_TRUE(null.IsNull());
}

TEST(AttributeValue, Equality)
{
    // Type and content must both agree, so 1.0f differs from 1.0 and two empty lists of different
    // element types differ. Byte and Qt texts are one type and compare equal. Unlike in plain
    // floating-point comparison, NaN equals NaN, which the round-trip test relies on. 0.1234567
    // and 0.1234568 both display as 0.123457, yet they are unequal.
    const struct
    {
        AttributeValue a, b;
        bool equal;
    } cases[] = {
        {AttributeValue(1.0f), AttributeValue(1.0), false},
        {AttributeValue(), AttributeValue(), true},
        {AttributeValue(nan), AttributeValue(nan), true},
        {AttributeValue(5), AttributeValue(QStringLiteral("5")), false},
        {AttributeValue("5"), AttributeValue(QStringLiteral("5")), true},
        {AttributeValue(std::vector<double>{nan, 1}), AttributeValue(std::vector<double>{nan, 1}), true},
        // Lists compare by their elements, not by their display texts.
        {AttributeValue(std::vector<double>{0.1234567}), AttributeValue(std::vector<double>{0.1234568}), false},
        {AttributeValue(std::vector<float>{1e-7f}), AttributeValue(std::vector<float>{2e-7f}), false},
        {AttributeValue(std::vector<int>{1, 2}), AttributeValue(std::vector<int>{1, 2}), true},
        {AttributeValue(std::vector<int>{1, 2}), AttributeValue(std::vector<int>{1}), false},
        {AttributeValue(std::vector<int>{}), AttributeValue(std::vector<unsigned short>{}), false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(AttributeValue, CopiesAndClonesAreIndependent)
{
    AttributeValue value(std::vector<int>{1, 2});
    // Clone and copy are both taken before the change, so a payload shared with the original would
    // show up as "7" in them.
    const std::unique_ptr<AttributeValue> clone = value.Clone();
    const AttributeValue copy = value;
    value.fromString(QStringLiteral("7"));
    EXPECT_EQ(clone->toStdString(), "1,2");
    EXPECT_EQ(copy.toStdString(), "1,2");
    EXPECT_EQ(value.toStdString(), "7");
}

// Gives the class name recorded for a child of the node. The child is dereferenced without a
// check, so ask only for keys that have already been written.
QString childClass(const Storage::Settings& node, const char* key)
{
    return node.GetChild(QString::fromLatin1(key), false, 0)->GetClass();
}

TEST(AttributeValue, SettingsFormRoundTrip)
{
    // Mostly values at the ends of their ranges, where a detour through a narrower type or a
    // rounded text would show. The texts include a byte and a character outside ASCII, and the
    // double list ends with -inf and NaN.
    const AttributeValue values[] = {
        AttributeValue(std::string("bytes \xE9")),
        AttributeValue(QString::fromUtf8("text \xE2\x82\xAC")),
        AttributeValue(static_cast<signed char>(-128)),
        AttributeValue(short(-32768)),
        AttributeValue(std::numeric_limits<int>::min()),
        AttributeValue(std::numeric_limits<long long>::min()),
        AttributeValue(static_cast<unsigned char>(255)),
        AttributeValue(static_cast<unsigned short>(65535)),
        AttributeValue(4294967295u),
        AttributeValue(std::numeric_limits<unsigned long long>::max()),
        AttributeValue(0.1f),
        AttributeValue(0.1),
        AttributeValue(std::vector<unsigned short>{0, 65535}),
        AttributeValue(std::vector<int>{std::numeric_limits<int>::min(), 0}),
        // Floating-point lists come back exactly, not with the decimals of their display text.
        AttributeValue(std::vector<float>{1e-7f, 0.1f, -3.5f, std::numeric_limits<float>::max()}),
        AttributeValue(std::vector<double>{1e-7, 0.1234567, 1.0 / 3.0, -inf, nan}),
    };
    for (const AttributeValue& value : values)
    {
        // A fresh node for each value, so nothing stored by an earlier one can fill in for a
        // missing entry.
        Storage::SettingsStringBasedDocument node;
        value.SerializeTo(node);
        // The value is stored as a string whatever its type; only the type number tells
        // DeserializeFrom how to parse it.
        EXPECT_EQ(childClass(node, "TypeId"), "int32");
        EXPECT_EQ(childClass(node, "ValueId"), "string");
        AttributeValue back;
        back.DeserializeFrom(node);
        EXPECT_EQ(back.GetType(), value.GetType()) << value.toStdString();
        EXPECT_EQ(back, value) << value.toStdString();
    }
    Storage::SettingsStringBasedDocument node;
    AttributeValue(std::vector<double>{1e-7, 2.5}).SerializeTo(node);
    // The display text of this list would be "0.000,2.5"; storing that would lose the first
    // element.
    EXPECT_EQ(node.Get<QString>(QStringLiteral("ValueId"), QString()), QStringLiteral("1e-07,2.5"));
}

TEST(AttributeValue, SettingsFormOfAWordAndOfIncompleteNodes)
{
    Storage::SettingsStringBasedDocument node;
    AttributeValue(static_cast<unsigned short>(5)).SerializeTo(node);
    // The fallback -1 is no type number used here, so a missing entry cannot pass for the expected
    // 7.
    EXPECT_EQ(node.Get<int>(QStringLiteral("TypeId"), -1), 7);
    EXPECT_EQ(node.Get<QString>(QStringLiteral("ValueId"), QString()), QStringLiteral("5"));

    // Loads a node that has at most a TypeId and never a ValueId; a null pointer leaves out the
    // TypeId as well.
    const auto deserialized = [](const char* typeId) {
        Storage::SettingsStringBasedDocument node;
        if (typeId != nullptr)
            node.Set(QStringLiteral("TypeId"), QString::fromLatin1(typeId).toInt());
        AttributeValue value;
        value.DeserializeFrom(node);
        return value;
    };
    EXPECT_TRUE(deserialized(nullptr).IsNull());
    const AttributeValue text = deserialized("1");
    EXPECT_EQ(text.GetType(), AttributeValue::String);
    EXPECT_EQ(text.toString(), QString());
    // The missing value text is treated as empty, and an empty text parses to one element of 0,
    // just as in fromString.
    EXPECT_EQ(readList<int>(deserialized("13")), "[0]");

    // A number no constructor makes: a list without elements, unchanged by texts.
    AttributeValue unknown = deserialized("99");
    // The number is kept as read instead of falling back to null, so reads fail with the list
    // messages and not with the one for null.
    EXPECT_EQ(int(unknown.GetType()), 99);
    EXPECT_TRUE(unknown.IsList());
    EXPECT_EQ(unknown.Count(), 0u);
    EXPECT_EQ(unknown.toString(), QString());
    EXPECT_EQ(read<int>(unknown), "List is not convertible.");
    EXPECT_EQ(read<bool>(unknown), "List is not convertible.");
    EXPECT_EQ(readList<double>(unknown), "Not convertible");
    unknown.fromString(QStringLiteral("1,2"));
    EXPECT_EQ(unknown.Count(), 0u);

    // A scalar tag over an empty payload reads like the empty text.
    const AttributeValue empty = [] {
        Storage::SettingsStringBasedDocument node;
        node.Set(QStringLiteral("TypeId"), 4);
        // "x" does not parse as an int, and a value just created has no earlier number to keep, so
        // the type is set while the payload stays empty.
        node.Set(QStringLiteral("ValueId"), QStringLiteral("x"));
        AttributeValue value;
        value.DeserializeFrom(node);
        return value;
    }();
    EXPECT_EQ(empty.GetType(), AttributeValue::Int32);
    // Gives 0 where a null value would throw: the type number decides that, not the empty payload.
    EXPECT_EQ(read<int>(empty), "0");
    EXPECT_EQ(read<bool>(empty), "false");
    EXPECT_EQ(empty.toString(), QString());
}
} // namespace
