/*
 * Pins down the value types for two-, three- and four-dimensional sizes: their memory layout, zero
 * defaults, comparison and text output. The two- and three-component forms print as values joined
 * by " x ", while the four-component form names each part.
 */
#include "Core/Common/Size.h"

#include "GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <limits>
#include <sstream>
#include <type_traits>
#include <vector>

using namespace Math;
using GeometryTest::text;

namespace
{
// Lists of sizes are kept and copied as plain arrays of components.
static_assert(sizeof(Size2T<unsigned long long>) == 16 && sizeof(Size3T<unsigned int>) == 12 &&
              sizeof(Size4T<double>) == 32);
static_assert(std::is_trivially_copyable_v<Size3T<unsigned int>> && std::is_standard_layout_v<Size3T<unsigned int>>);

TEST(Size, DefaultsSetAndConversion)
{
    const Size2T<unsigned int> image;
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.height, 0u);
    EXPECT_EQ(Size4T<double>(), Size4T<double>(0, 0, 0, 0));

    Size3T<int> volume;
    volume.Set(-1, 2, 3);
    EXPECT_EQ(volume.width, -1);
    EXPECT_EQ(volume.depth, 3);
    Size2T<float> area(1, 2);
    area.Set(5.5f, -0.0f);
    EXPECT_EQ(area.width, 5.5f);

    // The conversion drops the fourth component, here the 8.
    const Size3T<int> s3 = Size4T<int>(5, 6, 7, 8).ToSize3();
    EXPECT_EQ(s3.width, 5);
    EXPECT_EQ(s3.height, 6);
    EXPECT_EQ(s3.depth, 7);
}

// Components compare as plain floating-point values without a tolerance: a NaN makes a size
// unequal even to itself, while 0 and -0.0f are equal.
TEST(Size, FourDimensionalComparisonIsExact)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Size4T<float> withNan(1, 2, 3, nan);
    EXPECT_FALSE(withNan == withNan);
    EXPECT_TRUE(withNan != withNan);
    EXPECT_EQ(Size4T<float>(1, 2, 3, 0), Size4T<float>(1, 2, 3, -0.0f));
    EXPECT_NE(Size4T<int>(1, 2, 3, 4), Size4T<int>(1, 2, 4, 4));
}

TEST(Size, TextForms)
{
    struct Case
    {
        std::string actual;
        const char* expected;
    };
    // Floating-point parts follow the stream default of six significant digits, so 1234567 prints
    // as 1.23457e+06 and 0.1 + 0.2 as 0.3.
    const Case cases[] = {
        {text(Size2T<unsigned int>(640, 480)), "640 x 480"},
        {text(Size2T<int>(-3, 4)), "-3 x 4"},
        {text(Size2T<unsigned long long>(5000000000ull, 1)), "5000000000 x 1"},
        {text(Size2T<double>(0.1 + 0.2, 1e-7)), "0.3 x 1e-07"},
        {text(Size3T<unsigned int>(1, 2, 3)), "1 x 2 x 3"},
        {text(Size3T<float>(1.5f, 1234567.0f, 0)), "1.5 x 1.23457e+06 x 0"},
        {text(Size4T<int>(1, 2, 3, 4)), "(width: 1 height: 2 depth: 3 time: 4)"},
        {text(Size4T<double>(0.5, 0, -1, 2.25)), "(width: 0.5 height: 0 depth: -1 time: 2.25)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);

    std::ostringstream stream;
    // The caller's stream settings apply to both components, not just the first. 2.25 is exact in
    // binary, so one decimal is a tie, which rounds to the even digit: 2.2.
    stream << std::fixed << std::setprecision(1) << Size2T<double>(1, 2.25);
    EXPECT_EQ(stream.str(), "1.0 x 2.2");
}
} // namespace
