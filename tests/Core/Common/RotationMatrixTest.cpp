/*
 * Checks the rotation matrix class against a second calculation kept here: reference() builds the
 * same rotation from plain sines and cosines, and elementsOf() copies a class matrix into the same
 * array form, so that expectNear() can compare the two entry by entry. Random angles come from
 * generators with fixed seeds, so a failure repeats. Other tests use matrices worked out by hand
 * for products, comparison, angles at the poles and the text form. The tests share helpers but no
 * changing state, so their order does not matter.
 */
#include "Core/Common/RotationMatrix.h"

#include "GeometryTestSupport.h"
#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

using namespace Math;
using GeometryTest::text;

namespace
{
constexpr double pi = std::numbers::pi;
using Matrix = std::array<std::array<double, 3>, 3>;

// Reference written independently of the class: the elementary right-handed rotations
// multiplied as Rz * Ry * Rx.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    // The braces zero the entries; the loops add to them and rely on that.
    Matrix c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                c[i][j] += a[i][k] * b[k][j];
    return c;
}

Matrix reference(double alpha, double beta, double gamma)
{
    const Matrix rx{{{1, 0, 0}, {0, std::cos(alpha), -std::sin(alpha)}, {0, std::sin(alpha), std::cos(alpha)}}};
    const Matrix ry{{{std::cos(beta), 0, std::sin(beta)}, {0, 1, 0}, {-std::sin(beta), 0, std::cos(beta)}}};
    const Matrix rz{{{std::cos(gamma), -std::sin(gamma), 0}, {std::sin(gamma), std::cos(gamma), 0}, {0, 0, 1}}};
    return multiply(rz, multiply(ry, rx));
}

Matrix elementsOf(const RotationMatrix3& m)
{
    return {{{m.M1(), m.M2(), m.M3()}, {m.M4(), m.M5(), m.M6()}, {m.M7(), m.M8(), m.M9()}}};
}

void expectNear(const Matrix& actual, const Matrix& expected, double tolerance, const std::string& label)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << label << " row " << i + 1 << " column " << j + 1;
}

std::string describe(double a, double b, double c)
{
    return "angles " + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c);
}

double wrapAngle(double angle)
{
    // The result lies between -pi and pi. For 3.0 + pi = 6.1416 it is 6.1416 - 6.2832 = -0.1416.
    return std::remainder(angle, 2 * pi);
}

double magnitudeSum(const Vector3T<double>& a)
{
    // Ranks the two angle triples that describe one rotation; the extraction is expected to return
    // the one with the smaller sum.
    return std::fabs(a.x) + std::fabs(a.y) + std::fabs(a.z);
}

TEST(RotationMatrix, ElementsMatchTheProductOfElementaryRotations)
{
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> angle(-2 * pi, 2 * pi);
    for (int n = 0; n < 500; ++n)
    {
        const double a = angle(random), b = angle(random), c = angle(random);
        const RotationMatrix3 m(a, b, c);
        expectNear(elementsOf(m), reference(a, b, c), 1e-15, describe(a, b, c));
        EXPECT_EQ(RotationMatrix3(Vector3T<double>(a, b, c)), m);
        const RotationMatrix3 product = RotationMatrix3(0, 0, c) * RotationMatrix3(0, b, 0) * RotationMatrix3(a, 0, 0);
        EXPECT_TRUE(product.Equals(m, 1e-15)) << describe(a, b, c);
        EXPECT_TRUE((m.GetTransposed() * m).Equals(RotationMatrix3(), 1e-15)) << describe(a, b, c);
    }
}

TEST(RotationMatrix, QuarterTurnAboutZ)
{
    const RotationMatrix3 m(0, 0, pi / 2);
    EXPECT_EQ(m.M2(), -1.0);
    EXPECT_EQ(m.M4(), 1.0);
    EXPECT_EQ(m.M9(), 1.0);
    // pi / 2 as a double is not quite the true value, so the cosine leaves about 6.1e-17 instead
    // of 0, while the sine rounds to exactly 1.
    EXPECT_NEAR(m.M1(), 6.1e-17, 1e-18);
    EXPECT_NEAR(m.M5(), 6.1e-17, 1e-18);
    const Vector3T<double> turned = m * Vector3T<double>(1, 0, 0);
    EXPECT_TRUE(turned.Equals(Vector3T<double>(0, 1, 0), 1e-16)) << text(turned);
    const Point3T<double> p = m * Point3T<double>(2, 0, 5);
    EXPECT_NEAR(p.x, 0, 1e-15);
    EXPECT_EQ(p.y, 2.0);
    EXPECT_EQ(p.z, 5.0);
    const Vector3T<double> degrees = m.EulerAnglesInDegree();
    EXPECT_EQ(degrees.x, 0.0);
    EXPECT_EQ(degrees.y, 0.0);
    EXPECT_DOUBLE_EQ(degrees.z, 90.0);
}

TEST(RotationMatrix, EulerAnglesRoundTrip)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> angle(-pi, pi);
    std::uniform_real_distribution<double> poleOffset(-1e-9, 1e-9);
    for (int n = 0; n < 2000; ++n)
    {
        // Every tenth round replaces b by a pole: n = 0 gives exactly pi / 2, n = 10 gives -pi / 2
        // plus an offset of up to 1e-9, n = 20 gives pi / 2 plus an offset, and n = 30 exactly -pi
        // / 2.
        double a = angle(random), b = angle(random), c = angle(random);
        if (n % 10 == 0) // at or next to the poles
            b = (n % 20 == 0 ? pi / 2 : -pi / 2) + (n % 30 == 0 ? 0.0 : poleOffset(random));
        const Matrix expected = reference(a, b, c);
        const RotationMatrix3 matrix(a, b, c);
        const Vector3T<double> angles = matrix.EulerAnglesInRad();
        const std::string label = describe(a, b, c);
        // Next to a pole the y angle is ill-conditioned: asin near 1 loses half the digits.
        const double tolerance = std::fabs(std::cos(b)) > 1e-3 ? 1e-12 : 1e-7;

        // The angles rebuild the rotation.
        expectNear(elementsOf(RotationMatrix3(angles)), expected, tolerance, label);
        // The other triple that gives the same rotation has no smaller sum of magnitudes
        // (except where M7 is -1, where the pole rule picks the triple directly).
        const Vector3T<double> other(wrapAngle(angles.x + pi), pi - angles.y, wrapAngle(angles.z + pi));
        // Adding pi flips the sines and cosines of x and z, and pi - y flips the cosine of y but
        // not its sine. In each entry of the matrix these sign changes cancel.
        expectNear(reference(other.x, other.y, other.z), expected, tolerance, label + " (other triple)");
        if (matrix.M7() > -1.0)
        {
            EXPECT_LE(magnitudeSum(angles), magnitudeSum(other) + 1e-12) << label;
        }
        // Away from the poles, angles with |b| < pi / 2 and the smaller sum come back unchanged.
        const Vector3T<double> input(a, b, c);
        // The 1e-9 margin below skips near ties, where rounding may decide which of the two
        // triples comes back.
        const Vector3T<double> inputOther(wrapAngle(a + pi), pi - b, wrapAngle(c + pi));
        if (std::fabs(std::fabs(b) - pi / 2) > 1e-3 && std::fabs(b) < pi / 2 &&
            magnitudeSum(input) < magnitudeSum(inputOther) - 1e-9)
        {
            EXPECT_TRUE(angles.Equals(input, 1e-12)) << label << " gave " << text(angles);
        }
    }
}

TEST(RotationMatrix, EulerAnglesOfSmallAndLargeAnglesAndIdentity)
{
    const Vector3T<double> small = RotationMatrix3(0.1, 0.2, 0.3).EulerAnglesInRad();
    EXPECT_TRUE(small.Equals(Vector3T<double>(0.1, 0.2, 0.3), 1e-15)) << text(small);
    const Vector3T<double> large = RotationMatrix3(3.0, 0.5, -2.9).EulerAnglesInRad();
    // The input sums to 6.4, its twin (-0.1416, 2.6416, 0.2416) only to about 3.02, so the twin is
    // returned.
    EXPECT_TRUE(large.Equals(Vector3T<double>(3.0 - pi, pi - 0.5, -2.9 + pi), 1e-14)) << text(large);

    const Vector3T<double> identity = RotationMatrix3().EulerAnglesInRad();
    // -0.0 equals 0.0, so this comparison cannot see the sign of a zero and signbit has to check
    // it. The default matrix holds +0 in M7, while three zero angles store -sin(0) = -0 there.
    EXPECT_EQ(identity, Vector3T<double>(0, 0, 0));
    EXPECT_TRUE(std::signbit(identity.y)) << "M7 = +0 gives y = -0";
    const Vector3T<double> fromZero = RotationMatrix3(0, 0, 0).EulerAnglesInRad();
    EXPECT_EQ(fromZero, Vector3T<double>(0, 0, 0));
    EXPECT_FALSE(std::signbit(fromZero.y)) << "M7 = -0 gives y = +0";
}

TEST(RotationMatrix, EulerAnglesBeyondThePoles)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        RotationMatrix3 matrix;
        Vector3T<double> expected;
    };
    // With M7 outside -1 to 1, as rounding in a product can leave it, asin would give NaN. The y
    // angle is expected to stop at a quarter turn instead, with z fixed at 0. In the last row M2 =
    // 1 and M3 = 0 make x = atan2(1, 0) = pi / 2.
    const Case cases[] = {
        {{0, 0.6, 0.8, 0, 1, 0, -1.0000001, 0, 0}, {std::atan2(0.6, 0.8), pi / 2, 0}},
        {{0, -0.6, 0.8, 0, 1, 0, 1.0000001, 0, 0}, {std::atan2(-0.6, 0.8), -pi / 2, 0}},
        {{0, 1, 0, 0, 1, 0, -2, 0, 0}, {pi / 2, pi / 2, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.matrix.EulerAnglesInRad(), c.expected) << text(c.matrix);

    // NaN fails every ordered comparison, so this pins where such a matrix ends up: x stays NaN, y
    // and z get fixed values.
    const Vector3T<double> ofNan = RotationMatrix3(nan, nan, nan, nan, nan, nan, nan, nan, nan).EulerAnglesInRad();
    EXPECT_TRUE(std::isnan(ofNan.x));
    EXPECT_EQ(ofNan.y, -pi / 2);
    EXPECT_EQ(ofNan.z, 0.0);
}

TEST(RotationMatrix, ProductsAndTransposition)
{
    const RotationMatrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 10);
    const RotationMatrix3 b(-1, 0.5, 2, 0, 3, -2, 1, 1, 1);
    const Matrix expected = multiply(elementsOf(a), elementsOf(b));
    // Neither matrix is a rotation. Their entries are small integers and halves, whose products
    // are exact in double, so the tolerance can be 0.
    expectNear(elementsOf(a * b), expected, 0, "a * b");
    RotationMatrix3 c = a;
    EXPECT_EQ(&(c *= b), &c);
    EXPECT_EQ(c, a * b);

    const Vector3T<double> v = a * Vector3T<double>(1, -1, 2);
    EXPECT_EQ(v, Vector3T<double>(5, 11, 19));
    EXPECT_EQ(a * Point3T<double>(1, -1, 2), Point3T<double>(5, 11, 19));

    const RotationMatrix3 t = a.GetTransposed();
    EXPECT_EQ(t, RotationMatrix3(1, 4, 7, 2, 5, 8, 3, 6, 10));
    RotationMatrix3 twice = a;
    twice.Transpose();
    EXPECT_EQ(twice, t);
    twice.Transpose();
    EXPECT_EQ(twice, a);

    RotationMatrix3 edited;
    edited.M3() = 4;
    edited.M7() = -4;
    EXPECT_EQ(edited, RotationMatrix3(1, 0, 4, 0, 1, 0, -4, 0, 1));
}

TEST(RotationMatrix, ExactAndTolerantComparison)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const RotationMatrix3 a(0, 0, 0, 0, 0, 0, 0, 0, 0);
    const RotationMatrix3 b(0, 0, 0, 0, 1e-9, 0, 0, 0, 0);
    // The tolerance is inclusive: a difference of exactly 1e-9 passes at 1e-9 and fails at
    // 0.99e-9.
    EXPECT_TRUE(a.Equals(b, 1e-9));
    EXPECT_FALSE(a.Equals(b, 0.99e-9));
    EXPECT_FALSE(a.Equals(b, 0));
    EXPECT_TRUE(a.Equals(a, 0));
    EXPECT_NE(a, b);
    const RotationMatrix3 withNan(1, 0, 0, 0, 1, 0, 0, 0, nan);
    EXPECT_FALSE(withNan == withNan);
    EXPECT_TRUE(withNan != withNan);
    EXPECT_FALSE(withNan.Equals(withNan, 1e300));
    EXPECT_EQ(RotationMatrix3(-0.0, 0, 0, 0, 0, 0, 0, 0, 0), a);
}

TEST(RotationMatrix, TextForm)
{
    EXPECT_EQ(text(RotationMatrix3()),
              "1.000000, 0.000000, 0.000000;\n0.000000, 1.000000, 0.000000;\n0.000000, 0.000000, 1.000000\n");
    // Six decimals, never an exponent: 1e20 is written in full and 1e-7 becomes 0.000000. Negative
    // values that round to zero, and -0.0 itself, keep their minus sign.
    const RotationMatrix3 m(-0.5, 12345678.9, 1e-7, 2.0 / 3, -0.0, 1e20, 0.0000005, -0.0000005, 1);
    const std::string expected = "-0.500000, 12345678.900000, 0.000000;\n"
                                 "0.666667, -0.000000, 100000000000000000000.000000;\n"
                                 "0.000000, -0.000000, 1.000000\n";
    EXPECT_EQ(text(m), expected);
    // Under a locale with a decimal comma the text must still use the point, because commas
    // separate the numbers.
    TestSupport::DecimalCommaLocale comma;
    if (comma.active())
    {
        EXPECT_EQ(text(m), expected) << comma.name();
    }
}
} // namespace
