/*
 * Pins down the arithmetic, comparison and text of two- and three-component vectors with
 * floating-point and integer elements. Integer results wrap at the width of the element type and
 * quotients truncate toward zero, so many expected values are wrapped numbers rather than
 * mathematical ones. Normalizing cases go through one helper that covers the copying and the
 * in-place form together, while the tolerance and text cases run from tables.
 */
#include "Core/Common/Vector.h"

#include "GeometryTestSupport.h"
#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

using namespace Math;
using GeometryTest::text;

namespace
{
constexpr int intMax = std::numeric_limits<int>::max();
constexpr int intMin = std::numeric_limits<int>::min();

static_assert(sizeof(Vector2T<short>) == 4 && sizeof(Vector3T<float>) == 12);
static_assert(std::is_trivially_copyable_v<Vector3T<double>>);

// The order matters: the copying form is checked first, while the vector still has its original
// value, then the in-place form overwrites it. The vector is taken by value, so the caller's
// object is not touched. Results are compared exactly, without a tolerance.
template <typename V>
void expectNormalized(V vector, V expected)
{
    // Kept because the vector is overwritten below, and the failure text should show the input.
    const V original = vector;
    EXPECT_EQ(vector.Normalized(), expected) << text(original);
    EXPECT_EQ(vector, original) << "Normalized changes nothing";
    EXPECT_EQ(&vector.Normalize(), &vector);
    EXPECT_EQ(vector, expected) << text(original);
}

TEST(Vector, NormalizeFloatingPoint)
{
    expectNormalized(Vector2T<double>(3, 4), Vector2T<double>(0.6, 0.8));
    // A length of 0 leaves the vector unchanged instead of dividing by zero and producing NaN.
    expectNormalized(Vector2T<double>(0, 0), Vector2T<double>(0, 0));
    expectNormalized(Vector3T<float>(0, 0, 0), Vector3T<float>(0, 0, 0));
    expectNormalized(Vector3T<float>(0, 0, -2), Vector3T<float>(0, 0, -1));
    expectNormalized(Vector2T<float>(0, 5), Vector2T<float>(0, 1));
    // The squared length is 4 + 9 + 36 = 49, so each component is divided by 7.
    expectNormalized(Vector3T<double>(2, 3, 6), Vector3T<double>(2.0 / 7, 3.0 / 7, 6.0 / 7));
    // The squared length of tiny float components underflows to 0: left as it is.
    expectNormalized(Vector3T<float>(1e-30f, 0, 0), Vector3T<float>(1e-30f, 0, 0));
}

TEST(Vector, NormalizeIntegersTruncatesAndWraps)
{
    // The length is 5, and 3 / 5 and 4 / 5 both truncate to 0, so a nonzero integer vector can
    // become the null vector.
    expectNormalized(Vector2T<int>(3, 4), Vector2T<int>(0, 0));
    // Along one axis the quotient is exactly 1 or -1 and survives the truncation.
    expectNormalized(Vector2T<int>(-5, 0), Vector2T<int>(-1, 0));
    expectNormalized(Vector3T<int>(0, -7, 0), Vector3T<int>(0, -1, 0));
    expectNormalized(Vector3T<unsigned int>(0, 0, 9), Vector3T<unsigned int>(0, 0, 1));
    // 90000 + 160000 wraps to 53392 in 16 bits; 300 / 231.07 and 400 / 231.07 truncate to 1.
    expectNormalized(Vector2T<unsigned short>(300, 400), Vector2T<unsigned short>(1, 1));
    // 65536 wraps to 0: left as it is.
    expectNormalized(Vector2T<unsigned short>(256, 0), Vector2T<unsigned short>(256, 0));
    // 80000 wraps to 14464, a positive short.
    expectNormalized(Vector2T<short>(200, -200), Vector2T<short>(1, -1));
}

TEST(Vector, NormalizeLeavesNegativeWrappedSquaredLengthAlone)
{
    // The squared length wraps to a negative value (33124 as short, 2.5e9 as int): there is
    // no length to divide by, so the vector stays as it is instead of becoming garbage.
    expectNormalized(Vector2T<short>(182, 0), Vector2T<short>(182, 0));
    expectNormalized(Vector2T<int>(50000, 0), Vector2T<int>(50000, 0));
    expectNormalized(Vector3T<int>(0, 0, -50000), Vector3T<int>(0, 0, -50000));
    // Just below the wrap the usual rule holds.
    expectNormalized(Vector2T<short>(181, 0), Vector2T<short>(1, 0));
    // 46340 squared is 2147395600, still below 2147483647; 46341 squared would already wrap.
    expectNormalized(Vector2T<int>(46340, 0), Vector2T<int>(1, 0));
}

TEST(Vector, DotProductWrapsAtTheElementWidth)
{
    // 90000 - 65536 = 24464.
    EXPECT_EQ(Vector2T<unsigned short>(300, 0).Dot(Vector2T<unsigned short>(300, 0)), 24464);
    // 65535 acts as -1 modulo 65536, so each product contributes 1.
    EXPECT_EQ(Vector2T<unsigned short>(65535, 65535).Dot(Vector2T<unsigned short>(65535, 65535)), 2);
    // Each product is 2^30, whose low 16 bits are 0.
    EXPECT_EQ(Vector2T<short>(-32768, -32768).Dot(Vector2T<short>(-32768, -32768)), 0);
    EXPECT_EQ(Vector2T<short>(300, 1).Dot(Vector2T<short>(300, 1)), static_cast<short>(24465));
    // 46341 squared is 2147488281; less 2^32 this gives -2147479015.
    EXPECT_EQ(Vector2T<int>(46341, 0).Dot(Vector2T<int>(46341, 0)), -2147479015);
    // The first product is 2^32 and wraps to 0; 65536 + intMax then passes the upper end by 65536
    // and lands at intMin + 65535.
    EXPECT_EQ(Vector3T<int>(65536, 65536, intMax).Dot(Vector3T<int>(65536, 1, 1)), intMin + 65535);
    EXPECT_EQ(Vector3T<unsigned int>(65536, 0, 2).Dot(Vector3T<unsigned int>(65536, 0, 3)), 6u);
    EXPECT_EQ(Vector3T<float>(1, 2, 3).Dot(Vector3T<float>(4, -5, 6)), 12.0f);
    EXPECT_EQ(Vector2T<double>(0.5, 2).Dot(Vector2T<double>(4, 0.25)), 2.5);
}

TEST(Vector, NegationAndScalarAssignment)
{
    // Unsigned negation wraps: -1 becomes the largest value, while 0 stays 0.
    EXPECT_EQ(-Vector2T<unsigned int>(1, 0), Vector2T<unsigned int>(4294967295u, 0));
    EXPECT_EQ(-Vector2T<unsigned short>(1, 2), Vector2T<unsigned short>(65535, 65534));
    // The smallest value has no positive counterpart in its type, so negating it gives the same
    // value again.
    EXPECT_EQ(-Vector2T<int>(intMin, 1), Vector2T<int>(intMin, -1));
    EXPECT_EQ(-Vector2T<short>(-32768, 5), Vector2T<short>(-32768, -5));
    const Vector3T<float> negated = -Vector3T<float>(0, 1, -2);
    // Negating 0 must give -0.0. The comparison below cannot tell, as -0.0 and 0.0 compare equal,
    // so the sign bit is tested on its own.
    EXPECT_TRUE(std::signbit(negated.x));
    EXPECT_EQ(negated, Vector3T<float>(0, -1, 2));

    Vector3T<int> v(1, 2, 3);
    // Assigning a scalar sets every component and returns the vector itself, not a copy.
    EXPECT_EQ(&(v = 7), &v);
    EXPECT_EQ(v, Vector3T<int>(7, 7, 7));
    Vector2T<double> w(1, 2);
    w = -0.5;
    EXPECT_EQ(w, Vector2T<double>(-0.5, -0.5));
}

TEST(Vector, NullAndExactComparison)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Vector2T<float>(-0.0f, 0).IsNull());
    EXPECT_EQ(Vector2T<float>(-0.0f, 0), Vector2T<float>(0, 0));
    const Vector2T<float> withNan(nan, 0);
    // NaN is unequal to itself, so a vector holding one differs even from itself, and both
    // operators must agree on that.
    EXPECT_FALSE(withNan == withNan);
    EXPECT_TRUE(withNan != withNan);
    EXPECT_FALSE(withNan.IsNull());
    EXPECT_TRUE(Vector3T<int>().IsNull());
    EXPECT_FALSE(Vector3T<int>(0, 0, 1).IsNull());
}

TEST(Vector, EqualsWithinTolerance)
{
    struct Case
    {
        Vector3T<double> a, b;
        double tolerance;
        bool expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limit is inclusive: a difference of 0.5 passes with tolerance 0.5 and fails with 0.4. A
    // negative or NaN tolerance rejects even identical vectors, and a NaN component is rejected
    // however large the tolerance. The differences 0.5 and 0.25 are exact in binary, so rounding
    // does not blur the limit.
    const Case cases[] = {
        {{1, 2, 3}, {1.5, 2, 3}, 0.5, true},      {{1, 2, 3}, {1.5, 2, 3}, 0.4, false},
        {{1, 2, 3}, {1, 2, 3.25}, 0.25, true},    {{1, 2, 3}, {1, 2, 3}, 0.0, true},
        {{1, 2, 3}, {1, 2, 3}, -1e-300, false},   {{1, 2, 3}, {1, 2, 3}, nan, false},
        {{nan, 2, 3}, {nan, 2, 3}, 1e300, false},
    };
    for (const Case& c : cases)
    {
        // Both directions are tried, since the result must not depend on which vector is the
        // receiver.
        EXPECT_EQ(c.a.Equals(c.b, c.tolerance), c.expected) << text(c.a) << text(c.b) << c.tolerance;
        EXPECT_EQ(c.b.Equals(c.a, c.tolerance), c.expected) << text(c.b) << text(c.a) << c.tolerance;
    }
    // In unsigned arithmetic 1 - 2 would wrap to 4294967295; the distance must be 1 in either
    // order.
    EXPECT_TRUE(Vector3T<unsigned int>(1, 1, 1).Equals(Vector3T<unsigned int>(2, 2, 2), 1));
    EXPECT_TRUE(Vector3T<unsigned int>(2, 2, 2).Equals(Vector3T<unsigned int>(1, 1, 1), 1));
    // The opposite trap: 0 - 4294967295 wraps to 1 and would wrongly pass.
    EXPECT_FALSE(Vector3T<unsigned int>(0, 0, 0).Equals(Vector3T<unsigned int>(0, 0, 4294967295u), 1));
    // Integer differences are exact, not wrapped: intMin and intMax are 2^32 - 1 apart.
    EXPECT_FALSE(Vector3T<int>(intMin, 0, 0).Equals(Vector3T<int>(intMax, 0, 0), 1));
    EXPECT_TRUE(Vector3T<int>(intMin, 0, 0).Equals(Vector3T<int>(intMax, 0, 0), 4294967295.0));
    EXPECT_FALSE(Vector3T<int>(intMin, 0, 0).Equals(Vector3T<int>(intMax, 0, 0), 4294967294.0));
    EXPECT_TRUE(Vector3T<float>(0.5f, 0, 0).Equals(Vector3T<float>(0.75f, 0, 0), 0.25));
}

TEST(Vector, TextForms)
{
    struct Case
    {
        std::string actual;
        const char* expected;
    };
    // The two-component form has a blank after the opening bracket, the three-component form has
    // none. Numbers carry six significant digits, so 0.1 + 0.2 reads as 0.3 and -1234567 as
    // -1.23457e+06.
    const Case cases[] = {
        {Vector2T<double>(0.5, 1e-7).ToString(), "( 0.5, 1e-07)"},
        {Vector2T<int>(1, 2).ToString(), "( 1, 2)"},
        {Vector2T<short>(-3, 4).ToString(), "( -3, 4)"},
        {Vector2T<unsigned short>(65535, 0).ToString(), "( 65535, 0)"},
        {Vector2T<unsigned int>(4294967295u, 1).ToString(), "( 4294967295, 1)"},
        {Vector3T<float>(1, 2, 3).ToString(), "(1, 2, 3)"},
        {Vector3T<int>(1, 2, 3).ToString(), "(1, 2, 3)"},
        {Vector3T<double>(1.0 / 3, -1234567.0, 0.1 + 0.2).ToString(), "(0.333333, -1.23457e+06, 0.3)"},
        {text(Vector2T<float>(2.5f, -1)), "( 2.5, -1)"},
        {text(Vector3T<unsigned int>(7, 8, 9)), "(7, 8, 9)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(Vector, TextFormIgnoresTheGlobalLocale)
{
    TestSupport::DecimalCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // 1234.5 also shows that no grouping character appears between the thousands.
    EXPECT_EQ(Vector2T<double>(0.5, 1234.5).ToString(), "( 0.5, 1234.5)") << comma.name();
    EXPECT_EQ(Vector3T<float>(0.25f, 0, 1e6f).ToString(), "(0.25, 0, 1e+06)") << comma.name();
}
} // namespace
