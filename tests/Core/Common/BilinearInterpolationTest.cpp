/*
 * Checks interpolation inside a unit cell whose four corners can each be masked out. The function
 * writes a value and also returns whether the position counts as valid, and these are separate
 * answers: a value is delivered even where the result is false. The tests go from worked single
 * cases to a comparison with the plain formula, and then to properties that hold for each partly
 * masked cell.
 */
#include "Core/Common/BilinearInterpolation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

using Interpolation::BilinearInterpolationGetMaskedValue;

namespace
{
using Corners = std::array<double, 4>; // (0,0), (1,0), (0,1), (1,1)
using Mask = std::array<bool, 4>;

// Joins the output argument and the return value so that one call can be checked for both.
struct Result
{
    double value;
    bool valid;
};

Result interpolate(double fx, double fy, const Corners& v, const Mask& m)
{
    // Lies outside the expected results, so an output that was never written shows up in the
    // comparison.
    double value = -12345.0;
    const bool valid =
        BilinearInterpolationGetMaskedValue(fx, fy, v[0], v[1], v[2], v[3], m[0], m[1], m[2], m[3], value);
    return {value, valid};
}

std::string describe(double fx, double fy, const Mask& m)
{
    return "fx " + std::to_string(fx) + " fy " + std::to_string(fy) + " mask " + std::to_string(m[0]) +
           std::to_string(m[1]) + std::to_string(m[2]) + std::to_string(m[3]);
}

TEST(BilinearInterpolation, MaskedCornersOfAUnitCell)
{
    struct Case
    {
        double fx, fy;
        Corners values;
        Mask mask;
        double value;
        bool valid;
    };
    // Without all four corners a position counts only in the quadrant of a valid corner, and 0.5
    // already belongs to the upper half: 0.49 is valid, 0.5 is not. For three corners 1, 2, 3 the
    // expected values match a fourth corner at their mean, 2: at (0.1, 0.2) that is 0.72 + 0.16 +
    // 0.54 + 0.04 = 1.46. The stored 9 of a masked corner must not matter.
    const Case cases[] = {
        {0.25, 0.75, {1, 2, 3, 4}, {true, true, true, true}, 2.75, true},
        {0.25, 0.75, {1, 2, 3, 4}, {false, false, false, false}, 2.75, false},
        // one valid corner: its value everywhere, valid only in its own quadrant
        {0.1, 0.9, {7, 2, 3, 4}, {true, false, false, false}, 7, false},
        {0.49, 0.49, {7, 2, 3, 4}, {true, false, false, false}, 7, true},
        {0.5, 0.25, {7, 2, 3, 4}, {true, false, false, false}, 7, false},
        {0.9, 0.9, {7, 2, 3, 4}, {false, false, false, true}, 4, true},
        // two corners on one edge: linear along it
        {0.25, 0.1, {1, 3, 0, 0}, {true, true, false, false}, 1.5, true},
        {0.25, 0.49, {1, 3, 0, 0}, {true, true, false, false}, 1.5, true},
        {0.25, 0.5, {1, 3, 0, 0}, {true, true, false, false}, 1.5, false},
        {0.75, 0.9, {0, 0, 1, 3}, {false, false, true, true}, 2.5, true},
        {0.3, 0.25, {1, 0, 5, 0}, {true, false, true, false}, 2, true},
        {0.7, 0.75, {0, 1, 0, 5}, {false, true, false, true}, 4, true},
        // two diagonal corners
        {0.7, 0.2, {0, 2, 3, 0}, {false, true, true, false}, 2.12, true},
        {0.6, 0.6, {0, 2, 3, 0}, {false, true, true, false}, 2.5, false},
        // three corners
        {0.5, 0.5, {1, 2, 3, 0}, {true, true, true, false}, 2, false},
        {0.1, 0.2, {1, 2, 3, 0}, {true, true, true, false}, 1.46, true},
        {0.5, 0.5, {1, 2, 3, 9}, {true, true, true, false}, 2, false},
        {1.0, 1.0, {1, 2, 3, 9}, {true, true, true, false}, 2, false},
    };
    for (const Case& c : cases)
    {
        const Result r = interpolate(c.fx, c.fy, c.values, c.mask);
        EXPECT_NEAR(r.value, c.value, 1e-12) << describe(c.fx, c.fy, c.mask);
        EXPECT_EQ(r.valid, c.valid) << describe(c.fx, c.fy, c.mask);
    }
}

TEST(BilinearInterpolation, AllValidEqualsPlainBilinear)
{
    // A fixed seed keeps the samples the same from run to run.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> fraction(0, 1), sample(-1000, 1000);
    for (int n = 0; n < 1000; ++n)
    {
        // The first four rounds hit the corners exactly, in the order (0,0), (1,0), (0,1), (1,1),
        // which random fractions would hardly do.
        const double fx = n < 4 ? (n & 1) * 1.0 : fraction(random);
        const double fy = n < 4 ? (n >> 1) * 1.0 : fraction(random);
        const Corners v{sample(random), sample(random), sample(random), sample(random)};
        // Interpolated along x on the lower and the upper edge, then along y.
        const double lower = v[0] + (v[1] - v[0]) * fx;
        const double upper = v[2] + (v[3] - v[2]) * fx;
        const double expected = lower + (upper - lower) * fy;
        const Result r = interpolate(fx, fy, v, {true, true, true, true});
        EXPECT_NEAR(r.value, expected, 1e-9) << describe(fx, fy, {true, true, true, true});
        EXPECT_TRUE(r.valid);
    }
}

TEST(BilinearInterpolation, PartialMasksAreContinuousAndKeepValidCorners)
{
    const Corners v{1.5, -4, 7, 10};
    const double epsilon = 1e-9;
    // Bit k stands for corner k, so 5 means corners 0 and 2. Starting at 1 and ending at 14 leaves
    // out the masks with no corner and with all four.
    for (int bits = 1; bits < 15; ++bits)
    {
        const Mask m{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
        // A valid corner keeps its value at its own position.
        for (int corner = 0; corner < 4; ++corner)
        {
            if (!m[corner])
                continue;
            // The low bit of the corner number is x and the high bit is y: corner 2 lies at (0,
            // 1).
            const double fx = corner & 1, fy = corner >> 1;
            const Result r = interpolate(fx, fy, v, m);
            EXPECT_NEAR(r.value, v[corner], 1e-12) << describe(fx, fy, m);
            EXPECT_TRUE(r.valid) << describe(fx, fy, m);
        }
        // No jump across the quadrant borders.
        for (double f = 0; f <= 1.0; f += 0.125)
        {
            // The corner values differ by at least 3, so a jump from one to another would far
            // exceed the tolerance, while a continuous value moves only by some 1e-8 over this
            // distance.
            EXPECT_NEAR(interpolate(0.5 - epsilon, f, v, m).value, interpolate(0.5, f, v, m).value, 1e-6)
                << describe(0.5, f, m);
            EXPECT_NEAR(interpolate(f, 0.5 - epsilon, v, m).value, interpolate(f, 0.5, v, m).value, 1e-6)
                << describe(f, 0.5, m);
        }
    }
}
} // namespace
