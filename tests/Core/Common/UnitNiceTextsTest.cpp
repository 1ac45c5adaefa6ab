/*
 * Checks how a time or frequency value becomes display text. Tables hold a value, its unit and the
 * wanted text, and a loop sends them through the conversion, which moves to a fitting unit and
 * writes times of a minute or more as colon-separated parts. A unit of another family gives an
 * empty string.
 */
#include "Core/Common/UnitFamilies.h"

#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using RTE::FrequencyUnits;
using RTE::TimeUnits;

namespace
{
TEST(UnitNiceTexts, Times)
{
    // The value counts in the given unit: 1500 µs is 0.0015 s and reads 1.5 ms. Zero and negative
    // values end in ps, so -2 s reads -2e12 ps.
    const struct
    {
        double value;
        const char* unit;
        const char* text;
    } cases[] = {
        {1.5, "s", "1.5 s"},
        {1500, "\xC2\xB5s", "1.5 ms"},
        {0.0025, "ms", "2.5 \xC2\xB5s"},
        {0, "s", "0 ps"},
        {-2, "s", "-2e12 ps"},
        {3600, "s", "1:00:00 h"},
        {90, "min", "1:30:00 h"},
        {59, "s", "59 s"},
        {60, "s", "01:00 min"},
        {125.5, "s", "02:05.5 min"},
        {3725.5, "s", "1:02:05.5 h"},
        {7200, "s", "2:00:00 h"},
        {3605.123456, "s", "1:00:05.12346 h"},
        {0.001, "s", "1 ms"},
        {1, "s", "1 s"},
        {250, "ns", "250 ns"},
        {1.5, "h", "1:30:00 h"},
        {5, "Hz", ""},
        {5, "", ""},
    };
    // The bytes C2 B5 are µ in UTF-8; read as Latin-1 they would become two characters and the
    // comparison would fail.
    for (const auto& c : cases)
        EXPECT_EQ(TimeUnits::toNiceString(c.value, QString::fromUtf8(c.unit)), QString::fromUtf8(c.text))
            << c.value << " " << c.unit;
    EXPECT_EQ(TimeUnits::toMinuteString(60, QStringLiteral("s")), QStringLiteral("01:00 min"));
    EXPECT_EQ(TimeUnits::toHourString(1, QStringLiteral("h")), QStringLiteral("1:00:00 h"));
    EXPECT_EQ(TimeUnits::toHourString(5, QStringLiteral("Hz")), QString());
    // Beyond the range of whole seconds the parts are odd, but defined.
    EXPECT_FALSE(TimeUnits::toHourString(1e300, QStringLiteral("s")).isEmpty());
    // NaN compares false with any bound, so it needs its own check that text still comes back.
    EXPECT_FALSE(TimeUnits::toMinuteString(std::numeric_limits<double>::quiet_NaN(), QStringLiteral("s")).isEmpty());
}

TEST(UnitNiceTexts, Frequencies)
{
    const struct
    {
        double value;
        const char* unit;
        const char* text;
    } cases[] = {
        {2500, "Hz", "2.5 kHz"}, {1, "GHz", "1 GHz"}, {999, "Hz", "999 Hz"}, {0.5, "MHz", "500 kHz"}, {5, "s", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrequencyUnits::toNiceString(c.value, QString::fromLatin1(c.unit)), QString::fromLatin1(c.text))
            << c.value;
}
} // namespace
