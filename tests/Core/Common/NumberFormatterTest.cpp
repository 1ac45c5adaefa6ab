/*
 * Pins the display texts for numbers: the formatter that switches between decimal and scientific
 * notation, the single formats with their legibility scores and rounding forecasts, and the
 * helpers that estimate exponents and decimals or attach units. A format scores 1 where its
 * notation suits the value and falls off elsewhere, and the limits used for the scores are the
 * same ones at which the default formatter's text changes style. The exponent estimate has
 * deliberate-looking offsets at round numbers, and these explain the zero counts in the padded
 * texts. The Format tests at the end cover a separate set of functions with five significant
 * digits and their own limits.
 */
#include "Core/Common/Format.h"
#include "Core/Common/NumberFormatter.h"
#include "Utils/LinearScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// One row for the tables that need just a value and its text; the tests read the text as Latin-1.
struct TextCase
{
    double value;
    const char* expected;
};

TEST(NumberFormatter, DefaultFormatterTexts)
{
    // Four significant digits are kept, but integer digits are never dropped, so 99999 stays
    // whole. The notation follows the magnitude, with 0.001 inside the decimal window and 1e5
    // outside. The sign of a negative zero is lost.
    const TextCase cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {0.001, "0.001"},      // lower end of the window: decimal
        {0.000999, "9.99e-4"}, // below it: scientific
        {99999.0, "99999"},
        {100000.0, "1e5"}, // upper end of the window: scientific
        {-100000.0, "-1e5"},
        {1234.5678, "1235"},
        {12.3456, "12.35"},
        {1.5, "1.5"},
        {1.0, "1"},
        {-0.0123456, "-0.01235"},
        {9.9996, "10"},
        {1e-10, "1e-10"},
        {123456789.0, "1.235e8"},
        {-2.5e7, "-2.5e7"},
        {9.99996e7, "10e7"}, // a mantissa rounding up to ten stays ten
        {5e-324, "4.941e-324"},
        {1.7976931348623157e308, "1.798e308"},
        {nan, "nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    const auto& formatter = Common::NumberFormatter::DefaultFormatter();
    // Repeated calls must return the same object, so callers may hold on to the reference.
    EXPECT_EQ(&formatter, &Common::NumberFormatter::DefaultFormatter());
    for (const auto& c : cases)
        EXPECT_EQ(formatter.NumberToString(c.value), QString::fromLatin1(c.expected)) << c.value;
}

TEST(NumberFormatter, TrailingZerosAndOtherWindows)
{
    // The arguments are the digit count, the powers of ten that bound the decimal window (0.001 up
    // to 1e5), and whether trailing zeros stay.
    const Common::NumberFormatter keepZeros(4, -3, 5, true);
    EXPECT_EQ(keepZeros.NumberToString(1.5), QStringLiteral("1.500"));
    // The exponent estimate for a power of ten below ten is one lower than its true exponent, here
    // -4. Four digits then need 4 - 1 + 4 = 7 decimals.
    EXPECT_EQ(keepZeros.NumberToString(0.001), QStringLiteral("0.0010000"));
    EXPECT_EQ(keepZeros.NumberToString(1e5), QStringLiteral("1.000e5"));
    EXPECT_EQ(keepZeros.NumberToString(2.5e-7), QStringLiteral("2.500e-7"));

    const Common::NumberFormatter milliseconds(3, -3, 5, false);
    EXPECT_EQ(milliseconds.NumberToString(0.125), QStringLiteral("0.125"));
    EXPECT_EQ(milliseconds.NumberToString(1234.0), QStringLiteral("1234"));
    EXPECT_EQ(milliseconds.NumberToString(0.0001234), QStringLiteral("1.23e-4"));

    const Common::NumberFormatter narrow(2, 0, 1, false);
    // The double nearest to 5.55 lies slightly below it, so plain printf rounding would give 5.5.
    // The expected text rounds up.
    EXPECT_EQ(narrow.NumberToString(5.55), QStringLiteral("5.6"));
    EXPECT_EQ(narrow.NumberToString(10.0), QStringLiteral("1e1"));
    EXPECT_EQ(narrow.NumberToString(0.5), QStringLiteral("5e-1"));
}

TEST(NumberFormatter, DecimalFormatTexts)
{
    // The two formats differ only in the fourth argument, which keeps trailing zeros.
    const Common::NumericFormat decimal(4, -3, 5, false, false, 1.0);
    const Common::NumericFormat extended(4, -3, 5, true, false, 1.0);
    struct Case
    {
        double value;
        const char* trimmed;
        const char* kept;
    };
    // The number of decimals is 3 minus the estimated exponent, but not below zero. For 20 the
    // estimate is 2, which leaves one decimal ("20.0"); for 0.1 it is -2, which gives five
    // ("0.10000"). Zero has no decimals in either format.
    const Case cases[] = {
        {1.5, "1.5", "1.500"},
        {123456.7, "123457", "123457"}, // all integer digits stay
        {2.0, "2", "2.000"},
        {20.0, "20", "20.0"},    // multiples of ten count one exponent higher
        {0.1, "0.1", "0.10000"}, // powers of ten below ten one lower
        {-0.00012344, "-0.0001234", "-0.0001234"},
        {0.0, "0", "0"},
        {nan, "nan", "nan"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(decimal.NumberToString(c.value), QString::fromLatin1(c.trimmed)) << c.value;
        EXPECT_EQ(extended.NumberToString(c.value), QString::fromLatin1(c.kept)) << c.value;
    }
    EXPECT_FALSE(decimal.ExtendDecimals());
    EXPECT_TRUE(extended.ExtendDecimals());
    // Values whose decimals lie beyond the double range are written, not turned into NaN.
    const QString tiny = decimal.NumberToString(1.2346e-310);
    // The digits 1235 occupy decimals 310 to 313. Scaling by 1e313 would overflow a double, so
    // this value cannot be rounded that way.
    EXPECT_EQ(tiny, QStringLiteral("0.") + QString(309, QLatin1Char('0')) + QStringLiteral("1235"));
}

TEST(NumberFormatter, ScientificAndFixedFormatTexts)
{
    // The limits come in the opposite order to NumericFormat: upper power first, then lower.
    const Common::ScientificFormat scientific(4, 5, -3, false, true, 1.0);
    const TextCase cases[] = {
        {1000.0, "1e3"},  {-1000.0, "-1e3"},          {0.5, "5e-1"}, {123.456, "1.235e2"},
        {1e100, "1e100"}, {-9.87654e-7, "-9.877e-7"}, {0.0, "0"},    {nan, "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scientific.NumberToString(c.value), QString::fromLatin1(c.expected)) << c.value;
    const Common::ScientificFormat scientificExtended(4, 5, -3, true, true, 1.0);
    EXPECT_EQ(scientificExtended.NumberToString(1000.0), QStringLiteral("1.000e3"));

    // The first argument counts decimals here, not significant digits, and zeros stay although the
    // keep-zeros argument is false. The last argument is the score returned for every value, NaN
    // included.
    const Common::FixedNumericFormat fixed(2, 0, 0, false, false, 0.25);
    EXPECT_EQ(fixed.NumberToString(3.14159), QStringLiteral("3.14"));
    EXPECT_EQ(fixed.NumberToString(2.0), QStringLiteral("2.00"));
    EXPECT_EQ(fixed.NumberToString(-0.005), QStringLiteral("-0.01"));
    for (double v : {0.0, 1e-9, 1.0, 1e300, nan})
        EXPECT_EQ(fixed.LegibilityScore(v), 0.25) << v;
    const Common::FixedNumericFormat other(2, 0, 0, false, false, 0.25);
    EXPECT_EQ(fixed.LegibilityScore(7.0), other.LegibilityScore(7.0));
}

TEST(NumberFormatter, LegibilityScores)
{
    const Common::NumericFormat decimal(4, -3, 5, false, false, 1.0);
    const Common::ScientificFormat scientific(4, 5, -3, false, true, 1.0);
    struct Case
    {
        double value, decimalScore, scientificScore;
    };
    // Scores use the magnitude. Inside 0.001 to 1e5 the decimal format scores 1; outside, the
    // score is the distance to the nearer limit divided by that limit, so 1e-4 gives -0.9 and 2e5
    // gives -1. The scientific format scores 1 outside the window and (|v| - 1e5) / 1e5 inside.
    // Zero suits both.
    const Case cases[] = {
        {0.0, 1, 1},
        {1.0, 1, (1 - 1e5) / 1e5},
        {-1.0, 1, (1 - 1e5) / 1e5},
        {0.001, 1, (0.001 - 1e5) / 1e5},
        {1e-4, (1e-4 - 1e-3) / 1e-3, 1},
        {2e5, (1e5 - 2e5) / 1e5, 1},
        {1e5, 0, 1},
        {inf, -inf, 1},
    };
    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ(decimal.LegibilityScore(c.value), c.decimalScore) << c.value;
        EXPECT_DOUBLE_EQ(scientific.LegibilityScore(c.value), c.scientificScore) << c.value;
    }
    // NaN scores 0 rather than NaN, which would make every comparison between scores false.
    EXPECT_EQ(decimal.LegibilityScore(nan), 0);
    EXPECT_EQ(scientific.LegibilityScore(nan), 0);
}

TEST(NumberFormatter, WillBeRounded)
{
    const Common::NumericFormat decimal(4, -3, 5, false, false, 1.0);
    const Common::ScientificFormat scientific(4, 5, -3, false, true, 1.0);
    const Common::FixedNumericFormat fixed(2, 0, 0, false, false, 1.0);
    EXPECT_FALSE(decimal.WillBeRounded(0.0));
    EXPECT_FALSE(decimal.WillBeRounded(1.5));
    EXPECT_TRUE(decimal.WillBeRounded(1.23456));
    EXPECT_FALSE(decimal.WillBeRounded(123456.0));
    // Six integer digits leave no room for decimals, so the .5 is lost, while 123456.0 above loses
    // nothing even though it has more than four digits.
    EXPECT_TRUE(decimal.WillBeRounded(123456.5));
    EXPECT_FALSE(decimal.WillBeRounded(nan));
    EXPECT_FALSE(scientific.WillBeRounded(1.5e10));
    EXPECT_TRUE(scientific.WillBeRounded(1.23456e10));
    EXPECT_FALSE(scientific.WillBeRounded(0.0));
    EXPECT_FALSE(scientific.WillBeRounded(inf));
    // The fixed format rounds by its significant digits, as the decimal format does.
    EXPECT_TRUE(fixed.WillBeRounded(3.14159));
    EXPECT_FALSE(fixed.WillBeRounded(3.1));
}

TEST(NumberFormatter, ExponentAndPrecisionEstimates)
{
    struct Exponent
    {
        double value;
        int expected;
    };
    // Ordinary values give the floor of log10, as 5 gives 0 and 123.4 gives 2. Powers of ten below
    // ten come out one lower (1 gives -1), and other multiples of ten one higher (20 gives 2, -250
    // gives 3). Zero gives 1, and values that are not finite give 0.
    const Exponent exponents[] = {
        {0.0, 1},   {1.0, -1},  {0.1, -2},  {0.01, -3},  {5.0, 0}, {10.0, 1}, {20.0, 2},
        {100.0, 2}, {123.4, 2}, {0.05, -2}, {-250.0, 3}, {nan, 0}, {inf, 0},  {-inf, 0},
    };
    for (const auto& c : exponents)
        EXPECT_EQ(Common::ExponentOf(c.value), c.expected) << c.value;

    struct Precision
    {
        double a, b;
        int expected;
    };
    // Whole numbers and equal values need no decimals. The other rows match 3 minus the estimated
    // exponent of the difference, not below zero: 100.5 and 200.25 differ by 99.75, exponent 1, so
    // 2 decimals; 0.001 and 0.002 differ by 0.001, exponent -4, so 7.
    const Precision precisions[] = {
        {2, 5, 0},          {5, 2, 0},         {0.25, 0.25, 0}, {0, 0.5, 4},           {1.5, 2.5, 4},
        {100.5, 200.25, 2}, {0.001, 0.002, 7}, {-3, 1e6, 0},    {1000.5, 100000.5, 0},
    };
    for (const auto& c : precisions)
        EXPECT_EQ(Common::PrecisionNeeded(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(NumberFormatter, ValuesWithUnits)
{
    struct Case
    {
        QString unit, expected;
    };
    // Only the exponents 2, 3 and 4 become superscripts, and only directly after a caret. In "^^2"
    // the first caret therefore stays, and "^5" and "^-2" are left as written.
    const Case units[] = {
        {QStringLiteral("m^2"), QStringLiteral("m\u00B2")},
        {QStringLiteral("mm^3/s"), QStringLiteral("mm\u00B3/s")},
        {QStringLiteral("m^4"), QStringLiteral("m\u2074")},
        {QStringLiteral("M^2^3^4"), QStringLiteral("M\u00B2\u00B3\u2074")},
        {QStringLiteral("^^2"), QStringLiteral("^\u00B2")},
        {QStringLiteral("m^5 M^-2"), QStringLiteral("m^5 M^-2")},
        {QString(), QString()},
    };
    for (const auto& c : units)
        EXPECT_EQ(Common::ReplaceSpecialCharsInUnit(c.unit), c.expected) << c.unit.toStdString();

    const Hn::LinearScale acceleration(1.5, 0.25, QStringLiteral("m/s^2"), QStringLiteral("a"));
    // The scale is applied first: 2 * 1.5 + 0.25 = 3.25. The scale's last text, "a", does not
    // appear in the result.
    EXPECT_EQ(Common::AutoFormatValueWithUnit(2.0, acceleration), QStringLiteral("3.25 m/s\u00B2"));
    const Hn::LinearScale pixels(1000.0, 0.0, QStringLiteral("px"), QString());
    EXPECT_EQ(Common::AutoFormatValueWithUnit(1e3, pixels), QStringLiteral("1e6 px"));
    // Notation is chosen after scaling. The raw value would be scientific, but times 1000 it is
    // -0.0123456, which lies in the decimal window.
    EXPECT_EQ(Common::AutoFormatValueWithUnit(-1.23456e-5, pixels), QStringLiteral("-0.01235 px"));
    // An empty unit leaves the blank.
    const Hn::LinearScale plain(1.0, 0.0, QString(), QString());
    EXPECT_EQ(Common::AutoFormatValueWithUnit(0.5, plain), QStringLiteral("0.5 "));
}

TEST(Format, ExponentKeyedTexts)
{
    struct Case
    {
        double value;
        const char* padded;
        const char* trimmed;
    };
    // The number of decimals follows the exponent before rounding. 9.99999 has exponent 0 and gets
    // four decimals, so it becomes "10.0000" with one digit more than usual. From 1e19 upwards and
    // at 1e-20 the text takes the longer exponent form, and trimming no longer changes it.
    const Case cases[] = {
        {0.0, "0.0000", "0"},
        {nan, "NaN", "NaN"},
        {1.5, "1.5000", "1.5"},
        {-1.5, "-1.5000", "-1.5"},
        {9.0, "9.0000", "9"},
        {250.0, "250.00", "250"},
        {1234.5, "1234.5", "1234.5"},
        {12345.0, "12345", "12345"},
        {99999.99, "100000", "100000"},
        {0.5, "0.50000", "0.5"},
        {0.05, "0.050000", "0.05"},
        {1234567.0, "1.2346e6", "1.2346e6"},
        {0.00025, "2.5000e-4", "2.5e-4"},
        {-0.00025, "-2.5000e-4", "-2.5e-4"},
        {1e18, "1.0000e18", "1e18"},
        {1e-18, "1.0000e-18", "1e-18"},
        {9.99999, "10.0000", "10"},
        {1e19, "1.000000e+19", "1.000000e+19"},
        {1e-20, "1.000000e-20", "1.000000e-20"},
        {inf, "inf", "inf"},
        {-inf, "-inf", "-inf"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Common::Format(c.value), QString::fromLatin1(c.padded)) << c.value;
        EXPECT_EQ(Common::FormatWithoutTrailingZeros(c.value), QString::fromLatin1(c.trimmed)) << c.value;
    }
}

TEST(Format, IntegerTexts)
{
    struct Case
    {
        long long value;
        const char* expected;
    };
    // Integers up to five digits are written in full, longer ones with five significant digits.
    // The minimum is the exception: its magnitude does not fit a long long, and it is written out
    // completely.
    const Case cases[] = {
        {0, "0"},
        {5, "5"},
        {99999, "99999"},
        {-99999, "-99999"},
        {100000, "1.0000e5"},
        {123456789, "1.2346e8"},
        {-123456789, "-1.2346e8"},
        {std::numeric_limits<long long>::max(), "9.2234e18"},
        {std::numeric_limits<long long>::min(), "-9223372036854775808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Common::Format(c.value), QString::fromLatin1(c.expected)) << c.value;
}
} // namespace
