/*
 * Pins down the point templates with two, three and four components: memory layout, exact
 * comparison, text form, arithmetic with vectors and scalars, and checked conversion between
 * element types. Integer results wrap at the width of the element type, while division by zero and
 * conversions out of range throw. Two helpers turn the expected exception into an optional
 * message, so a test can compare it with a text, or with nullopt when nothing is thrown.
 */
#include "Core/Common/Exception.h"
#include "Core/Common/Point.h"

#include "GeometryTestSupport.h"
#include "ThrownMessage.h"
#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <optional>
#include <sstream>
#include <type_traits>
#include <utility>

using namespace Math;
using GeometryTest::text;

namespace
{
constexpr int intMax = std::numeric_limits<int>::max();
constexpr int intMin = std::numeric_limits<int>::min();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Points are copied as blocks by the image, particle and mesh models.
static_assert(sizeof(Point2T<unsigned char>) == 2 && sizeof(Point3T<float>) == 12 && sizeof(Point4T<double>) == 32);
// Copying as raw bytes is only defined for trivially copyable types; the sizes above also rule out
// padding between or after the components.
static_assert(std::is_trivially_copyable_v<Point3T<float>> && std::is_standard_layout_v<Point4T<unsigned short>>);

// Comparison is that of the element type, without tolerance: -0.0 equals 0, yet 1e-300 is already
// not null.
TEST(Point, NullAndExactComparison)
{
    EXPECT_TRUE(Point3T<double>().IsNull());
    EXPECT_EQ(Point3T<double>(), Point3T<double>(0, 0, 0));
    EXPECT_TRUE(Point3T<double>(-0.0, 0, 0).IsNull());
    EXPECT_EQ(Point3T<double>(-0.0, 0, 0), Point3T<double>(0, 0, 0));
    EXPECT_FALSE(Point3T<double>(0, 0, 1e-300).IsNull());

    // NaN equals nothing, itself included, so a point holding one differs even from itself and is
    // not null.
    const Point2T<float> withNan(std::numeric_limits<float>::quiet_NaN(), 0);
    EXPECT_FALSE(withNan == withNan);
    EXPECT_TRUE(withNan != withNan);
    EXPECT_FALSE(withNan.IsNull());

    EXPECT_NE(Point4T<int>(1, 2, 3, 4), Point4T<int>(1, 2, 3, 5));
    EXPECT_TRUE(Point4T<int>().IsNull());
    EXPECT_FALSE(Point4T<int>(0, 0, 0, 1).IsNull());
}

TEST(Point, SetConversionsAndVectors)
{
    Point2T<int> p2;
    p2.Set(4, -5);
    EXPECT_EQ(p2, Point2T<int>(4, -5));
    EXPECT_EQ(Point3T<int>(1, 2, 3).ToPoint2(), Point2T<int>(1, 2));
    EXPECT_EQ(Point4T<int>(1, 2, 3, 4).ToPoint3(), Point3T<int>(1, 2, 3));

    EXPECT_EQ(Point2T<float>(Vector2T<float>(1.5f, 2.5f)), Point2T<float>(1.5f, 2.5f));
    Point3T<unsigned char> p3(9, 9, 9);
    // Compares addresses to show that assigning a vector returns the point itself and not a copy.
    EXPECT_EQ(&(p3 = Vector3T<unsigned char>(1, 2, 3)), &p3);
    EXPECT_EQ(p3, Point3T<unsigned char>(1, 2, 3));
}

// Subtracting in the element type would wrap: 0 - 3 as unsigned int is 4294967293. Converting to
// double first gives -3, hence 5 in both directions.
TEST(Point, DistanceConvertsBeforeSubtracting)
{
    const Point3T<unsigned int> a(0, 0, 0), b(3, 4, 0);
    EXPECT_EQ(a.DistanceTo(b), 5.0);
    EXPECT_EQ(b.DistanceTo(a), 5.0);
    EXPECT_EQ(b.DistanceToSqr(a), 25.0);
    const Point3T<unsigned char> c(0, 0, 0), d(3, 4, 12);
    EXPECT_EQ(c.DistanceTo(d), 13.0);
    EXPECT_EQ(d.DistanceTo(c), 13.0);
    // The difference, 4294967295, does not fit an int but is exact as a double.
    EXPECT_EQ(Point3T<int>(intMin, 0, 0).DistanceToSqr(Point3T<int>(intMax, 0, 0)), 4294967295.0 * 4294967295.0);
}

TEST(Point, TextForms)
{
    struct Case
    {
        std::string actual;
        const char* expected;
    };
    // The text is compared literally, including the blanks that only the form with four components
    // has after its later commas. An unsigned char is written as a character (65 is A), an
    // unsigned short as a number, and doubles get the stream's default of six significant digits.
    const Case cases[] = {
        {text(Point4T<double>(0.5, 1, 2, 3)), "(0.5,1, 2, 3)"},
        {text(Point4T<int>(1, 2, 3, 4)), "(1,2, 3, 4)"},
        {text(Point2T<int>(-1, 7)), "(-1,7)"},
        {text(Point3T<float>(1.5f, 2, -3)), "(1.5,2,-3)"},
        {text(Point2T<unsigned char>(65, 66)), "(A,B)"},
        {text(Point3T<unsigned short>(65, 66, 65535)), "(65,66,65535)"},
        {text(Point2T<double>(1e-7, 1234567.0)), "(1e-07,1.23457e+06)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);

    // The stream's own formatting applies.
    std::ostringstream stream;
    // Both settings persist on the stream, so they reach each component and not just the first.
    stream << std::setprecision(3) << std::fixed << Point3T<double>(1.23456, 0, -2);
    EXPECT_EQ(stream.str(), "(1.235,0.000,-2.000)");
}

TEST(Point, ArithmeticWithVectorsAndScalars)
{
    EXPECT_EQ(Point2T<double>(1, 2) + Vector2T<double>(0.5, -4), Point2T<double>(1.5, -2));
    EXPECT_EQ(Point3T<int>(1, 2, 3) - Vector3T<int>(1, 1, 1), Point3T<int>(0, 1, 2));
    // The difference of two points is a vector, whereas a point minus a vector is again a point.
    EXPECT_EQ(Point3T<int>(5, 2, 3) - Point3T<int>(1, 4, 3), Vector3T<int>(4, -2, 0));
    EXPECT_EQ(Point2T<float>(1, -2) * 2.0f, Point2T<float>(2, -4));
    // Integer division truncates toward zero, so -7 / 2 is -3 and not -4.
    EXPECT_EQ(Point3T<int>(7, -7, 6) / 2, Point3T<int>(3, -3, 3));
    Point2T<unsigned int> p(10, 20);
    // Step by step: (11, 22), then (0, 22), then (0, 66), and finally (0, 33).
    p += Vector2T<unsigned int>(1, 2);
    p -= Vector2T<unsigned int>(11, 0);
    p *= 3u;
    p /= 2u;
    EXPECT_EQ(p, Point2T<unsigned int>(0, 33));
}

// Results are taken modulo 2 to the width of the element type, also for signed int, where overflow
// in a plain + or * would be undefined behaviour.
TEST(Point, IntegerArithmeticWraps)
{
    EXPECT_EQ(Point2T<int>(intMax, 0) + Vector2T<int>(1, 0), Point2T<int>(intMin, 0));
    EXPECT_EQ(Point3T<int>(intMin, 0, 0) - Vector3T<int>(1, 0, 0), Point3T<int>(intMax, 0, 0));
    EXPECT_EQ(Point2T<int>(intMin, 0) - Point2T<int>(1, 0), Vector2T<int>(intMax, 0));
    // 65536 * 65536 is 2^32, which leaves 0 in 32 bits.
    EXPECT_EQ(Point2T<int>(65536, 3) * 65536, Point2T<int>(0, 196608));
    // 250 + 10 = 260, and 260 - 256 = 4.
    EXPECT_EQ(Point2T<unsigned char>(250, 1) + Vector2T<unsigned char>(10, 0), Point2T<unsigned char>(4, 1));
    // 65535 * 65535 does not even fit the int to which unsigned short is promoted. Modulo 65536 it
    // is 1, and 2 * 65535 = 131070 becomes 65534.
    EXPECT_EQ(Point3T<unsigned short>(65535, 2, 0) * static_cast<unsigned short>(65535),
              Point3T<unsigned short>(1, 65534, 0));
    EXPECT_EQ(Point2T<unsigned int>(0, 0) - Point2T<unsigned int>(1, 0), Vector2T<unsigned int>(4294967295u, 0));
    // The one signed quotient that does not fit wraps as well.
    EXPECT_EQ(Point2T<int>(intMin, 6) / -1, Point2T<int>(intMin, -6));
}

template <typename F>
std::optional<QString> divisionError(F&& f)
{
    return TestSupport::thrownMessage<RTE::InvalidArgumentError>(std::forward<F>(f));
}

template <typename F>
std::optional<QString> conversionError(F&& f)
{
    return TestSupport::thrownMessage<RTE::OutOfRangeError>(std::forward<F>(f));
}

// The value is passed as text because it must appear exactly as the message prints it, for example
// "3000000000" for 3e9f.
QString outOfRange(const char* value)
{
    return QStringLiteral("Value %1 is out of the range of the element type").arg(QLatin1String(value));
}

TEST(Point, DivisionByZeroThrows)
{
    const QString message = QStringLiteral("Division by zero");
    EXPECT_EQ(divisionError([] { return Point2T<int>(1, 2) / 0; }), message);
    EXPECT_EQ(divisionError([] { return Point3T<unsigned char>(1, 2, 3) / static_cast<unsigned char>(0); }), message);
    // Floating-point division throws too, instead of giving infinity or NaN.
    EXPECT_EQ(divisionError([] { return Point2T<double>(1, 2) / 0.0; }), message);
    // -0.0f compares equal to zero and is refused as well.
    EXPECT_EQ(divisionError([] { return Point3T<float>(0, 0, 0) / -0.0f; }), message);
    Point3T<int> p(1, 2, 3);
    EXPECT_EQ(divisionError([&p] { p /= 0; }), message);
    // The divisor is checked before any component is changed, so a failed /= leaves the point as
    // it was.
    EXPECT_EQ(p, Point3T<int>(1, 2, 3));
    EXPECT_EQ(divisionError([] { return Point2T<int>(1, 2) / -1; }), std::nullopt);
}

TEST(Point, CheckedConversionBetweenElementTypes)
{
    // Fractions are dropped toward zero, not rounded.
    EXPECT_EQ(Point2T<int>(Point2T<double>(2.9, -2.9)), Point2T<int>(2, -2));
    EXPECT_EQ(Point2T<double>(Point2T<unsigned int>(4294967295u, 7)), Point2T<double>(4294967295.0, 7));
    EXPECT_EQ(Point3T<unsigned char>(Point3T<int>(255, 0, 17)), Point3T<unsigned char>(255, 0, 17));
    // Only the range is checked, not precision: 16777217 is 2^24 + 1, which a float cannot hold,
    // and it is accepted as 16777216.
    EXPECT_EQ(Point4T<float>(Point4T<int>(1, 2, 3, 16777217)), Point4T<float>(1, 2, 3, 16777216.0f));

    // The message quotes the offending component, whichever position it has in the point.
    EXPECT_EQ(conversionError([] { return Point2T<int>(Point2T<double>(nan, 0)); }), outOfRange("nan"));
    EXPECT_EQ(conversionError([] { return Point2T<unsigned int>(Point2T<double>(0, -1)); }), outOfRange("-1"));
    EXPECT_EQ(conversionError([] { return Point3T<int>(Point3T<float>(0, 0, 3e9f)); }), outOfRange("3000000000"));
    EXPECT_EQ(conversionError([] { return Point3T<unsigned char>(Point3T<int>(0, 256, 0)); }), outOfRange("256"));
    EXPECT_EQ(conversionError([] { return Point2T<unsigned short>(Point2T<unsigned int>(65536, 0)); }),
              outOfRange("65536"));
    EXPECT_EQ(conversionError([] { return Point2T<int>(Point2T<double>(std::numeric_limits<double>::infinity(), 0)); }),
              outOfRange("inf"));
}

// A value fits when its truncated form fits. For int that is everything strictly between
// -2147483649 and 2147483648, for unsigned int everything strictly between -1 and 4294967296.
TEST(ElementArithmetic, ConversionBoundsOfFloatingValues)
{
    struct Case
    {
        double value;
        bool toInt;
        bool toUnsigned;
        bool toLongLong;
    };
    // 2^63 is exact as a double, but the largest long long, 2^63 - 1, is not and would round up to
    // it. The upper bound therefore has to exclude 2^63, while -2^63 is still valid.
    const double two63 = 9223372036854775808.0;
    const Case cases[] = {
        {-2147483648.9, true, false, true}, {-2147483649.0, false, false, true},
        {2147483647.9, true, true, true},   {2147483648.0, false, true, true},
        {4294967295.5, false, true, true},  {4294967296.0, false, false, true},
        {-0.99, true, true, true},          {-1.0, true, false, true},
        {-two63, false, false, true},       {two63, false, false, false},
        {nan, false, false, false},         {-std::numeric_limits<double>::infinity(), false, false, false},
    };
    using Math::Arithmetic::convert;
    for (const Case& c : cases)
    {
        // A conversion fits when it throws no OutOfRangeError; its result is ignored here and
        // checked separately below.
        auto fits = [](auto convertIt) { return !conversionError(convertIt).has_value(); };
        EXPECT_EQ(fits([&] { return convert<int>(c.value); }), c.toInt) << c.value;
        EXPECT_EQ(fits([&] { return convert<unsigned int>(c.value); }), c.toUnsigned) << c.value;
        EXPECT_EQ(fits([&] { return convert<long long>(c.value); }), c.toLongLong) << c.value;
    }
    EXPECT_EQ(convert<int>(-2147483648.9), intMin);
    EXPECT_EQ(convert<long long>(-two63), std::numeric_limits<long long>::min());
    EXPECT_EQ(convert<unsigned int>(4294967295.5), 4294967295u);
}
} // namespace
