/*
 * Pins the exact texts that the RTE conversions produce for numbers, and the values and exceptions
 * they give when reading text back. The tests are tables of independent rows, and a row usually
 * runs through several overloads, so that returning, appending and converter objects, or
 * std::string and QString input, must agree. Writing comes in three styles: shortest, a given
 * number of significant digits, and fixed decimals without trailing zeros. Reading separates text
 * that holds no number, which gives NaN, from malformed or out-of-range numbers, which throw.
 */
#include "Core/Common/NumberConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(NumberConversion, ShortestTexts)
{
    struct Case
    {
        double value;
        const char* expected;
    };
    // The text has just enough digits to read back as the same double, so 0.1 + 0.2 needs 17 of
    // them. Powers of ten from 1e-4 to 1e15 appear as plain decimals; 1e-5 and 1e16 switch to an
    // exponent of at least two digits. The signs of zero and NaN are kept.
    const Case cases[] = {
        {0.1, "0.1"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456.789, "123456.789"},
        {1e15, "1000000000000000"},
        {1e16, "1e+16"},
        {1e-5, "1e-05"},
        {0.0001, "0.0001"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-0.0, "-0"},
        {inf, "inf"},
        {-inf, "-inf"},
        {nan, "nan"},
        {-nan, "-nan"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(RTE::toString(c.value), c.expected);
        std::string text = "v=";
        // Appending must keep what the string already holds and return the extended text.
        EXPECT_EQ(RTE::appendDoubleToString(text, c.value), std::string("v=") + c.expected);
    }
    // A float has to be shortened as a float. Widened to double first, 0.1f would print as
    // 0.10000000149011612.
    EXPECT_EQ(RTE::toString(0.1f), "0.1");
    EXPECT_EQ(RTE::toString(16777216.0f), "16777216");
    EXPECT_EQ(RTE::toString(3.4028235e38f), "3.4028235e+38");
}

TEST(NumberConversion, IntegerTextsAreDecimalNumbers)
{
    EXPECT_EQ(RTE::toString(-5), "-5");
    EXPECT_EQ(RTE::toString(std::numeric_limits<int>::min()), "-2147483648");
    EXPECT_EQ(RTE::toString(4294967295u), "4294967295");
    EXPECT_EQ(RTE::toString(std::numeric_limits<long long>::min()), "-9223372036854775808");
    // This value must not pass through a double, which would round it up to 18446744073709551616.
    EXPECT_EQ(RTE::toString(std::numeric_limits<unsigned long long>::max()), "18446744073709551615");
    EXPECT_EQ(RTE::toString(static_cast<unsigned short>(65535)), "65535");
    EXPECT_EQ(RTE::toString(static_cast<short>(-32768)), "-32768");
    // Character types are written as numbers: 'A' gives its code 65, not the letter.
    EXPECT_EQ(RTE::toString(static_cast<unsigned char>('A')), "65");
    EXPECT_EQ(RTE::toString(static_cast<signed char>(-128)), "-128");

    std::string text = "x=";
    RTE::appendDoubleToString(text, static_cast<unsigned char>('A'));
    RTE::appendDoubleToString(text, static_cast<signed char>(-1));
    RTE::appendDoubleToString(text, static_cast<short>(7));
    RTE::appendDoubleToString(text, 18446744073709551615ull);
    // The pieces 65, -1, 7 and 18446744073709551615 follow each other without a separator.
    EXPECT_EQ(text, "x=65-1718446744073709551615");
}

TEST(NumberConversion, GeneralTextsWithPrecisionAndDecimalPoint)
{
    struct Case
    {
        double value;
        unsigned int precision;
        const char* dot;   // decimal point "."
        const char* comma; // decimal point ","
    };
    // Precision counts significant digits, and the exponent form appears once the decimal exponent
    // reaches the precision. 1234.5 has exponent 3, so six digits give "1234.5" but three give
    // "1.23e+03". Zero acts like one digit. A huge precision ends with the exact binary value of
    // 0.1 instead of padding with zeros.
    const Case cases[] = {
        {1234.5, 6, "1234.5", "1234,5"},
        {1234.5, 3, "1.23e+03", "1,23e+03"},
        {1234.5, 0, "1e+03", "1e+03"},
        {1e6, 7, "1000000", "1000000"}, // never digit groups
        {0.0001, 2, "0.0001", "0,0001"},
        {0.00001234, 2, "1.2e-05", "1,2e-05"},
        {1.0 / 3.0, 17, "0.33333333333333331", "0,33333333333333331"},
        {0.1, 4000000000u, "0.1000000000000000055511151231257827021181583404541015625",
         "0,1000000000000000055511151231257827021181583404541015625"},
        {-0.0, 3, "-0", "-0"},
        {-inf, 3, "-inf", "-inf"},
        {nan, 3, "nan", "nan"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(RTE::toString(c.value, c.precision), c.dot) << c.value << " " << c.precision;
        EXPECT_EQ(RTE::toString(c.value, c.precision, '.'), c.dot);
        EXPECT_EQ(RTE::toString(c.value, c.precision, ','), c.comma);
        EXPECT_EQ(RTE::FloatConverter(c.precision).toString(c.value), c.dot);
        EXPECT_EQ(RTE::FloatConverter(c.precision, '.').toString(c.value), c.dot);
        EXPECT_EQ(RTE::FloatConverter(c.precision, ',').toString(c.value), c.comma);
        std::string text = "a";
        EXPECT_EQ(RTE::appendDoubleToString(text, c.value, c.precision), std::string("a") + c.dot);
        RTE::FloatConverter(c.precision, ',').append(text, c.value);
        // The text already ends with the dotted form from the call above, so the converter has to
        // add its comma form behind it.
        EXPECT_EQ(text, std::string("a") + c.dot + c.comma);
    }
    const RTE::FloatConverter converter(4, '#');
    const RTE::FloatConverter copy = converter;
    // Four digits of 3.14159 are 3.142. The point can be an arbitrary character, and a copy keeps
    // both settings.
    EXPECT_EQ(copy.toString(3.14159), "3#142");
    EXPECT_EQ(copy.precision(), 4u);
    EXPECT_EQ(copy.decimalPoint(), '#');
}

TEST(NumberConversion, FixedPointTexts)
{
    struct Case
    {
        double value;
        unsigned int decimals;
        char point;
        const char* expected;
    };
    // Exact halves move away from zero, so 2.5 gives "3", where rounding to even would give "2".
    // At most 16 decimals are written, however many are asked for. The integer part is not limited
    // to 64 bits, as the rows for 2^63, -1.5e19 and 1e300 show. The literal 9007199254740993.0 is
    // 2^53 + 1, which no double can hold, so it is already 9007199254740992 before the conversion.
    const Case cases[] = {
        {1.25, 1, '.', "1.3"},
        {123.456, 2, '.', "123.46"},
        {1.5, 2, ',', "1,5"},       // trailing zeros dropped
        {0.0012, 4, '.', "0.0012"}, // leading fraction zeros kept
        {0.0012, 3, '.', "0.001"},
        {0.000001, 6, '.', "0.000001"},
        {12.0000001, 3, '.', "12"}, // fraction rounds to zero: no point
        {100.0, 2, '.', "100"},
        {9.9999, 3, '.', "10"}, // rounding carries into the integer part
        {-9.9999, 3, '.', "-10"},
        {0.5, 0, '.', "1"}, // halves rounded away from zero
        {2.5, 0, '.', "3"},
        {-2.5, 0, '.', "-3"},
        {2.4999999, 0, '.', "2"},
        {-0.004, 2, '.', "0"}, // a negative value rounding to zero has no sign
        {-0.0, 3, '.', "0"},
        {-0.25, 2, '.', "-0.25"},
        {1.0 / 3.0, 20, '.', "0.3333333333333333"}, // a double has no more digits than 16 decimals show
        {1e-17, 20, '.', "0"},
        {1.0 / 3.0, 4000000000u, '.', "0.3333333333333333"},
        {9007199254740993.0, 2, '.', "9007199254740992"},
        {9223372036854775807.0, 1, '.', "9223372036854775808"}, // 2^63
        {-1.5e19, 2, '.', "-15000000000000000000"},
        {1e300, 0, '.',
         "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864"
         "0437044438328838781769425232353604305756447921847867069828483872009265758037378302337947880900593689"
         "5323497079994508111903896764088007465274278014249457925878882005684283811566947219638686545940054016"
         "0"},
        {nan, 2, '.', "nan"},
        {-nan, 2, '.', "-nan"},
        {inf, 2, '.', "inf"},
        {-inf, 2, '.', "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RTE::ConvertToStringFix(c.value, c.decimals, c.point), c.expected) << c.value << " " << c.decimals;
}

TEST(NumberConversion, FixedPointTextsReadBack)
{
    // Written with 16 decimals and read back, a value in [0, 1000) keeps its first 16 or so digits.
    for (double v : {0.1, 0.123456789012, 3.14159265358979, 999.875, 1e-9, 12345.0625})
    {
        const std::string text = RTE::ConvertToStringFix(v, 16, '.');
        // The relative part covers the larger values, about 1e-10 for 999.875. The absolute part
        // covers the small ones: for 1e-9 the relative part is only 1e-22, while cutting at 16
        // decimals can cost 5e-17.
        EXPECT_NEAR(RTE::toDouble(text), v, std::abs(v) * 1e-13 + 1e-16) << text;
    }
}

TEST(NumberConversion, ReadingNumbers)
{
    struct Case
    {
        std::string text;
        double expected; // NaN: no number
    };
    // Reading skips leading blanks and tabs but not a newline, accepts a minus but no plus, and
    // stops at the first character that cannot continue the number. Exponents are not read, so
    // "2.5e3" gives 2.5, and a second point ends "1.2.3" at 1.2.
    const Case cases[] = {
        {"", nan},
        {"   \t ", nan},
        {"abc", nan},
        {"+5", nan},
        {"\n5", nan},
        {"\t 1.5", 1.5},
        {"1,5", 1.0},
        {"2.5e3", 2.5},
        {"-.5", -0.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"12abc", 12.0},
        {"1.2.3", 1.2},
        {"3-4", 3.0},
        {" 7 ", 7.0},
        {"-0", -0.0},
        {"0.1", 0.1},
        {"179769313486231570000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000",
         1.7976931348623157e308},
    };
    for (const auto& c : cases)
    {
        const double value = RTE::toDouble(c.text);
        const double fromQt = RTE::toDouble(QString::fromLatin1(c.text.data(), static_cast<qsizetype>(c.text.size())));
        // NaN compares unequal to itself, so these rows need their own check and must skip the
        // comparisons below.
        if (std::isnan(c.expected))
        {
            EXPECT_TRUE(std::isnan(value)) << c.text;
            EXPECT_TRUE(std::isnan(fromQt)) << c.text;
            EXPECT_TRUE(std::isnan(RTE::toFloat(c.text))) << c.text;
            continue;
        }
        EXPECT_EQ(value, c.expected) << c.text;
        // -0.0 == 0.0 holds, so only the sign bit shows that "-0" kept its minus.
        EXPECT_EQ(std::signbit(value), std::signbit(c.expected)) << c.text;
        EXPECT_EQ(fromQt, c.expected) << c.text;
        // The 309-digit row fits a double but exceeds the float range, so it is left out here.
        if (std::abs(c.expected) < 1e30)
        {
            EXPECT_EQ(RTE::toFloat(c.text), static_cast<float>(c.expected)) << c.text;
        }
    }
    // The Qt form reads Latin-1 bytes up to the first zero character.
    EXPECT_EQ(RTE::toDouble(QStringLiteral("4.25")), 4.25);
    // The explicit length 3 keeps the embedded zero character in the string, and the 6 behind it
    // must not be read.
    EXPECT_EQ(RTE::toDouble(QString::fromUtf16(u"5\u00006", 3)), 5.0);
    // The euro sign lies outside Latin-1 and is no digit, so the text does not start with a number
    // and the 5 is not reached.
    EXPECT_TRUE(std::isnan(RTE::toDouble(QStringLiteral("\u20AC5"))));
}

TEST(NumberConversion, ReadingMalformedOrOverflowingNumbersThrows)
{
    // A sign or point begins a number, so a missing digit behind it is an error. Text such as
    // "abc" never begins one and gives NaN instead.
    for (const char* text : {"-", ".", "--5", "-.", " \t.-1"})
    {
        EXPECT_THROW(RTE::toDouble(std::string(text)), std::invalid_argument) << text;
        EXPECT_THROW(RTE::toFloat(std::string(text)), std::invalid_argument) << text;
    }
    const std::string huge = "1" + std::string(400, '0');
    // This is 1e-401, below the smallest double. Underflow throws just as overflow does and does
    // not silently become zero.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_THROW(RTE::toDouble(huge), std::out_of_range);
    EXPECT_THROW(RTE::toDouble(tiny), std::out_of_range);
    EXPECT_THROW(RTE::toDouble(QString::fromLatin1(huge.c_str())), std::out_of_range);
    // 1e39 is fine as a double but above the largest float, about 3.4e38. The next line, one zero
    // shorter, still fits.
    EXPECT_THROW(RTE::toFloat("1" + std::string(39, '0')), std::out_of_range);
    EXPECT_EQ(RTE::toFloat("1" + std::string(38, '0')), 1e38f);
}
} // namespace
