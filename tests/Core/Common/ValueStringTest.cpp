#include "Core/Common/Exception.h"
#include "Core/Common/ValueString.h"

#include <QString>

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct Case
{
    double value;
    int width;
    int decimals;
    double reference;
    const char* expected;
};

TEST(CreateValueString, FixedNotationWithBias)
{
    const Case cases[] = {
        {1.25, 8, 2, 0, "    1.25"},
        {2.5, -6, 1, 0, "2.5   "},
        {2.5, 2, 3, 0, "2.500"},       // the field only widens
        {0.125, 0, 2, 0, "0.12"},      // printf rounds the exact tie to even
        {0.125, 0, 2, 1, "0.13"},      // the bias (reference 1: 0.0005) moves it up
        {-0.125, 0, 2, 1, "-0.13"},    // and negative values down
        {0.125, 0, 2, 1234.0, "0.13"}, // 1234 reduces to 0.1234: bias 0.000617
        {0.125, 0, 2, 0.5, "0.13"},    // below 1: used as it is, bias 0.0025
        {0.0, 0, 2, 1, "0.00"},
        {inf, 5, 2, 1, "  inf.00"},
        {-inf, 0, 1, 0, "-inf.0"},
        {nan, 0, 3, 1, "nan.000"},
        // An infinite reference used to loop for ever; it adds no bias.
        {0.125, 0, 2, inf, "0.12"},
        {0.125, 0, 2, -inf, "0.12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RTE::CreateValueString(c.value, c.width, c.decimals, c.reference), c.expected)
            << c.value << " " << c.width << " " << c.decimals << " " << c.reference;
}

TEST(CreateValueString, GeneralAndExponentNotation)
{
    const Case cases[] = {
        {1234567.0, 0, 0, 0, "1.23457e6"},
        {0.00001, 0, 0, 0, "1e-5"},
        {100.0, 0, 0, 0, "100"},
        {1e100, 0, 0, 0, "1e100"},
        {123456.0, 3, 0, 0, "123456"}, // without an exponent the width shortens nothing
        {123.456, 0, -1, 0, "1.234560e2"},
        {-0.000123, 0, -1, 0, "-1.230000e-4"},
        {0.0, 0, -1, 0, "0.000000e0"},
        {inf, 0, 0, 0, "inf"},
        {nan, 0, -1, 0, "nan"},
        {0.5, 40, 0, 1, "0.5"}, // neither width nor bias apply
    };
    for (const auto& c : cases)
        EXPECT_EQ(RTE::CreateValueString(c.value, c.width, c.decimals, c.reference), c.expected)
            << c.value << " " << c.width << " " << c.decimals;
}

TEST(CreateValueString, ShortensMantissaDigitByDigit)
{
    const Case cases[] = {
        {1234567.0, 6, 0, 0, "1.24e6"}, {1234567.0, 8, 0, 0, "1.2346e6"},
        {1.2445, 5, -1, 0, "1.3e0"}, // rounded step by step: 1.2445, 1.245, 1.25, 1.3
        {1.2, 3, -1, 0, "1e0"},      // the point goes with its last digit
        {9.96e5, 4, -1, 0, "10e5"},  // the carry reaches the point: the fraction is dropped
        {-1.96e5, 4, -1, 0, "-2e5"},    {-9.96e5, 3, -1, 0, "-10e5"}, // no point left: the loop stops although too long
        {1.5e10, 2, -1, 0, "2e10"},     {1.9996e-7, 7, -1, 0, "2e-7"}, // 1.9996 carries into the integer part
    };
    for (const auto& c : cases)
        EXPECT_EQ(RTE::CreateValueString(c.value, c.width, c.decimals, c.reference), c.expected)
            << c.value << " " << c.width << " " << c.decimals;
}

TEST(CreateValueString, LongTextsDoNotOverflow)
{
    // These used to overrun a 64-byte buffer.
    EXPECT_EQ(RTE::CreateValueString(1.5, 64, 2, 0), std::string(60, ' ') + "1.50");
    EXPECT_EQ(RTE::CreateValueString(1.5, -100, 2, 0), "1.50" + std::string(96, ' '));
    EXPECT_EQ(RTE::CreateValueString(1e300, 0, 2, 1), QString::number(1e300, 'f', 2).toStdString());
    EXPECT_EQ(RTE::CreateValueString(-1.7976931348623157e308, 0, 3, 0),
              QString::number(-1.7976931348623157e308, 'f', 3).toStdString());
    EXPECT_EQ(RTE::CreateValueString(1.0 / 3.0, 0, 70, 0), QString::number(1.0 / 3.0, 'f', 70).toStdString());
    EXPECT_EQ(RTE::CreateValueString(inf, 0, 100, 0), "inf." + std::string(100, '0'));

    const int maxWidth = RTE::maxValueStringWidth;
    EXPECT_EQ(RTE::CreateValueString(1.0, maxWidth, 1, 0).size(), static_cast<std::size_t>(maxWidth));
    EXPECT_EQ(RTE::CreateValueString(1.0, -maxWidth, 1, 0).size(), static_cast<std::size_t>(maxWidth));
    EXPECT_THROW(RTE::CreateValueString(1.0, maxWidth + 1, 1, 0), RTE::InvalidArgumentError);
    EXPECT_THROW(RTE::CreateValueString(1.0, std::numeric_limits<int>::min(), 1, 0), RTE::InvalidArgumentError);
    EXPECT_THROW(RTE::CreateValueString(1.0, 0, RTE::maxValueStringDecimals + 1, 0), RTE::InvalidArgumentError);
    EXPECT_EQ(RTE::CreateValueString(0.5, 0, RTE::maxValueStringDecimals, 0).size(),
              static_cast<std::size_t>(RTE::maxValueStringDecimals) + 2);
}
} // namespace
