// The pixel-type conversion of pixel storage against a plain reference written cell by
// cell from the conversion table, over every 8- and 16-bit value and millions of random
// 32-bit, float and double values; edge values as one table; same-type copies byte for byte.

#include "Core/DataObjects/ImageData.h"
#include "ScalarFieldTestSupport.h"

#include "Core/Buffer/PixelConversion.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
// Supplies the type names used in mismatch messages, case descriptions and scoped traces. A type
// that matches none of the branches is reported as "double", so a further pixel type needs its own
// branch here or its failures would carry the wrong name.
template <typename T>
constexpr const char* typeName()
{
    if constexpr (std::is_same_v<T, unsigned char>)
        return "unsigned char";
    else if constexpr (std::is_same_v<T, unsigned short>)
        return "unsigned short";
    else if constexpr (std::is_same_v<T, unsigned int>)
        return "unsigned int";
    else if constexpr (std::is_same_v<T, int>)
        return "int";
    else if constexpr (std::is_same_v<T, float>)
        return "float";
    else
        return "double";
}

// The table, row by row (source) and column by column (target).
//   copy, exact, min m, zero (then min m), nearest, cut a / b, limit.
template <typename S, typename T>
T Reference(S v)
{
    if constexpr (std::is_same_v<S, T>)
        return v; // copy
    else if constexpr (std::is_integral_v<S> && std::is_integral_v<T>)
    {
        // min m and zero: the value as a 64-bit number, limited to the target's range.
        const long long value = v;
        // Both limits are held as signed 64-bit numbers, like the value, so no comparison mixes
        // signed and unsigned operands. Compared directly as unsigned int, an int -5 would turn
        // into a huge number and miss the lower limit; here -5 <= 0 holds and the result is 0. In
        // the other direction, 3000000000 as unsigned int exceeds 2147483647 and becomes that
        // limit for int.
        const long long lowest = std::numeric_limits<T>::min();
        const long long highest = std::numeric_limits<T>::max();
        if (value <= lowest)
            return static_cast<T>(lowest);
        if (value >= highest)
            return static_cast<T>(highest);
        // Strictly between the two limits, so this cast keeps the value unchanged.
        return static_cast<T>(value);
    }
    else if constexpr (std::is_integral_v<S>)
        return static_cast<T>(v); // exact, or nearest (the scalar conversion rounds to nearest)
    else if constexpr (std::is_floating_point_v<T>)
    {
        // Equal types returned at the top, so only two pairs get here: float to double, where each
        // float has an exact double, and double to float, which needs limiting.
        if constexpr (sizeof(T) > sizeof(S))
            return v; // exact
        else
        {
            // limit
            if (std::isnan(v))
                return std::numeric_limits<float>::quiet_NaN();
            // The bound is FLT_MAX written as a double. Checking it before the cast makes
            // infinities and oversized values end at the largest finite float: 1.0e300 gives
            // FLT_MAX, not infinity. What remains lies within float's range, so the cast below
            // only rounds.
            if (v <= -3.4028234663852886e38)
                return -FLT_MAX;
            if (v >= 3.4028234663852886e38)
                return FLT_MAX;
            return static_cast<float>(v);
        }
    }
    else
    {
        // cut a / b with the bounds of the table: float row first, double row second.
        const bool fromFloat = std::is_same_v<S, float>;
        // The lower bound stays 0 for the three unsigned targets, so a value such as -0.5 or
        // -1.0e30 gives 0 through the v <= a test.
        double a = 0.0, b = 0.0;
        if constexpr (std::is_same_v<T, unsigned char>)
            b = 255.0;
        else if constexpr (std::is_same_v<T, unsigned short>)
            b = 65535.0;
        else if constexpr (std::is_same_v<T, unsigned int>)
            b = fromFloat ? 4294967296.0 : 4294967295.0;
        else
        {
            a = -2147483648.0;
            // A float cannot hold 2147483647; the nearest one is 2147483648, and the next float
            // below that is 2147483520. The float row therefore uses the power of two, while a
            // double holds the integer maximum exactly and uses it directly. The unsigned int
            // bounds follow the same pattern.
            b = fromFloat ? 2147483648.0 : 2147483647.0;
        }
        // NaN has to be handled before the bounds: both comparisons below are false for it, so it
        // would otherwise reach the integer cast, which is undefined for NaN.
        if (std::isnan(v))
            return std::numeric_limits<T>::min(); // NaN: 0, or -2147483648 for int
        if (v <= a)
            return std::numeric_limits<T>::min();
        if (v >= b)
            return std::numeric_limits<T>::max();
        // The bounds leave only values that fit, and truncation goes toward zero: 254.99 gives 254
        // and -2.5 gives -2. The step through long long holds the full unsigned int range as well
        // as negative int values.
        return static_cast<T>(static_cast<long long>(std::trunc(static_cast<double>(v))));
    }
}

// Equality for test results. Two NaNs match whatever their sign or payload, but other floating
// values must match bit for bit, so 0.0 and -0.0 count as different, which == would not notice.
// Tests that care about NaN payloads compare bytesOf instead.
template <typename T>
bool sameValue(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>)
        return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(T)) == 0;
    else
        return a == b;
}

template <typename T>
std::string text(T v)
{
    std::ostringstream s;
    // Seventeen significant digits are enough to tell any two doubles apart, so neighbouring
    // values do not print alike in a failure message.
    s.precision(17);
    // An unsigned char would be streamed as a character; the cast prints its number.
    if constexpr (sizeof(T) == 1)
        s << unsigned(v);
    else
        s << v;
    return s.str();
}

//! A 1 × n storage over the values, converted into T by the converting constructor.
template <typename S, typename T>
ImageData<T> converted(std::vector<S>& values)
{
    // The source only borrows the vector's memory, so the vector must stay alive and keep its size
    // until the conversion below has finished.
    const ImageData<S> source(values.data(), static_cast<unsigned int>(values.size()), 1, false);
    return ImageData<T>(source, true);
}

//! Converts every value into each of the six types and compares with the reference;
//! returns the first few mismatches.
template <typename S>
std::string mismatchesAgainstReference(std::vector<S> values)
{
    // The report stays empty when all six targets agree, which is what callers test for. The
    // vector is taken by value because converted needs a non-const vector, while some callers pass
    // temporaries.
    std::string report;
    auto check = [&]<typename T>() {
        const ImageData<T> result = converted<S, T>(values);
        int shown = 0;
        // The count of shown mismatches restarts for each target type and stops the loop at five,
        // so one broken conversion cannot flood the report with millions of lines or hide the
        // failures of another target.
        for (std::size_t i = 0; i < values.size() && shown < 5; ++i)
        {
            const T expected = Reference<S, T>(values[i]);
            if (!sameValue(result[i], expected))
            {
                report += std::string(typeName<S>()) + " " + text(values[i]) + " to " + typeName<T>() + ": " +
                          text(result[i]) + ", expected " + text(expected) + "\n";
                ++shown;
            }
        }
    };
    // A lambda's template parameter cannot be deduced when it has no matching argument, hence the
    // explicit operator() calls.
    check.template operator()<unsigned char>();
    check.template operator()<unsigned short>();
    check.template operator()<unsigned int>();
    check.template operator()<int>();
    check.template operator()<float>();
    check.template operator()<double>();
    return report;
}

template <typename S>
std::vector<S> everyValue()
{
    std::vector<S> values;
    // The counter is wider than S on purpose. With an unsigned char counter, 255 + 1 would wrap to
    // 0 and the condition would hold forever; here v reaches 256 and the loop ends after 256
    // values.
    for (unsigned long long v = 0; v <= std::numeric_limits<S>::max(); ++v)
        values.push_back(static_cast<S>(v));
    return values;
}

constexpr std::size_t randomCount = 2'000'000;

// Fills a vector with raw bit patterns. Each element uses one 64-bit draw, cut to its low bits
// when Bits is 32 bits wide. Bits must be as large as S, or bit_cast does not compile.
template <typename S, typename Bits>
std::vector<S> randomBitPatterns(std::mt19937_64& random, std::size_t count)
{
    std::vector<S> values(count);
    for (S& v : values)
        v = std::bit_cast<S>(static_cast<Bits>(random()));
    return values;
}

// Draws in double and rounds to S. The limits must lie within the range of S: the ±4e38 pair is
// beyond float and is passed for double only.
template <typename S>
std::vector<S> uniform(std::mt19937_64& random, std::size_t count, double low, double high)
{
    std::uniform_real_distribution<double> distribution(low, high);
    std::vector<S> values(count);
    for (S& v : values)
        v = static_cast<S>(distribution(random));
    return values;
}

// Builds 144 values: twelve special ones, then eleven bounds with three neighbours each and four
// offsets per neighbour. Duplicates occur and merely repeat a case.
template <typename S>
std::vector<S> floatingSpecials()
{
    using L = std::numeric_limits<S>;
    std::vector<S> values = {L::quiet_NaN(), -L::quiet_NaN(), L::signaling_NaN(), L::infinity(),    -L::infinity(),
                             S(-0.0),        S(0.0),          L::denorm_min(),    -L::denorm_min(), L::min(),
                             L::max(),       L::lowest()};
    // Every integer bound, its neighbours in S and halves around it.
    for (double bound : {0.0, 255.0, 65535.0, 2147483647.0, 2147483648.0, -2147483648.0, 4294967295.0, 4294967296.0,
                         16777216.0, 3.4028234663852886e38, -3.4028234663852886e38})
    {
        // Rounded to S first, so for float both 2147483647.0 and 2147483648.0 become 2147483648.
        // Around 255 the offsets give 254.5, 255, 255.25 and 255.5; around large floats, where the
        // spacing exceeds 1, adding them changes nothing.
        const S b = static_cast<S>(bound);
        for (S v : {b, std::nextafter(b, L::infinity()), std::nextafter(b, -L::infinity())})
            for (S d : {S(0), S(0.5), S(-0.5), S(0.25)})
                values.push_back(v + d);
    }
    return values;
}
} // namespace

TEST(PixelTypeConversion, EveryEightAndSixteenBitValue)
{
    // Comparing with an empty string instead of testing a flag makes a failure print the collected
    // mismatch lines.
    EXPECT_EQ(mismatchesAgainstReference(everyValue<unsigned char>()), "");
    EXPECT_EQ(mismatchesAgainstReference(everyValue<unsigned short>()), "");
}

TEST(PixelTypeConversion, RandomThirtyTwoBitValues)
{
    // The seed is fixed so that a failing run can be repeated. Both vectors draw from the same
    // generator, so changing the first count or the order of the calls changes the int values too.
    std::mt19937_64 random(20240611);
    std::vector<unsigned int> unsignedValues = randomBitPatterns<unsigned int, std::uint32_t>(random, randomCount);
    std::vector<int> intValues = randomBitPatterns<int, std::uint32_t>(random, randomCount);
    for (long long special : {0LL, 1LL, 255LL, 256LL, 65535LL, 65536LL, 16777216LL, 16777217LL, 16777219LL,
                              2147483647LL, 2147483648LL, 4294967295LL, -1LL, -2147483648LL})
    {
        // The list serves both types, and out-of-range entries wrap modulo 2^32: -1 becomes
        // 4294967295 as unsigned int, and 2147483648 becomes -2147483648 as int.
        unsignedValues.push_back(static_cast<unsigned int>(special));
        intValues.push_back(static_cast<int>(special));
    }
    EXPECT_EQ(mismatchesAgainstReference(unsignedValues), "");
    EXPECT_EQ(mismatchesAgainstReference(intValues), "");
}

TEST(PixelTypeConversion, RandomFloatValues)
{
    std::mt19937_64 random(7);
    // Bit patterns reach NaNs with payloads, infinities, subnormals and every exponent;
    // uniform values fill the integer ranges.
    std::vector<float> values = randomBitPatterns<float, std::uint32_t>(random, randomCount);
    // The first range crosses the 8- and 16-bit limits on both sides; the second overshoots both
    // 32-bit types, so plain, fractional and limited results all occur. Random bit patterns alone
    // spread over the exponents and would rarely land there.
    for (auto [low, high] : {std::pair{-300.0, 70000.0}, std::pair{-3e9, 5e9}})
    {
        const auto more = uniform<float>(random, randomCount / 4, low, high);
        values.insert(values.end(), more.begin(), more.end());
    }
    const auto specials = floatingSpecials<float>();
    values.insert(values.end(), specials.begin(), specials.end());
    EXPECT_EQ(mismatchesAgainstReference(values), "");
}

TEST(PixelTypeConversion, RandomDoubleValues)
{
    std::mt19937_64 random(11);
    std::vector<double> values = randomBitPatterns<double, std::uint64_t>(random, randomCount);
    // The third range goes slightly past FLT_MAX on both sides, so doubles fall just inside and
    // just outside the float limits. Random double bit patterns mostly have exponents far outside
    // float's range.
    for (auto [low, high] : {std::pair{-300.0, 70000.0}, std::pair{-3e9, 5e9}, std::pair{-4e38, 4e38}})
    {
        const auto more = uniform<double>(random, randomCount / 4, low, high);
        values.insert(values.end(), more.begin(), more.end());
    }
    // Doubles that round to the float limits, and tiny ones that become subnormal floats.
    for (double v : {3.4028235677973366e38, 3.4028235677973362e38, 3.402823466385289e38, 1e-40, -1e-45, 1e-46})
        values.push_back(v);
    const auto specials = floatingSpecials<double>();
    values.insert(values.end(), specials.begin(), specials.end());
    EXPECT_EQ(mismatchesAgainstReference(values), "");
}

// The cells of the table and the edge values named with it.
struct EdgeCase
{
    // Description of the case, printed when it fails.
    std::string text;
    // Runs the conversion when called and returns whether the results match. Wrapping it in
    // std::function hides the source and target types, so cases of different type pairs fit into
    // one vector.
    std::function<bool()> holds;
};

// Callers name both types explicitly, so the literals in the table become S and T before anything
// is compared or printed.
template <typename S, typename T>
EdgeCase edge(S source, T expected)
{
    std::ostringstream s;
    s << typeName<S>() << " " << text(source) << " gives " << typeName<T>() << " " << text(expected);
    // Source and expected value are captured by copy, because the lambda runs after this function
    // has returned.
    return {s.str(), [source, expected] {
                std::vector<S> values(3, source); // the vector loop and its remainder alike
                const ImageData<T> result = converted<S, T>(values);
                for (T value : result)
                    if (!sameValue(value, expected))
                        return false;
                return true;
            }};
}

TEST(PixelTypeConversion, CellsAndEdgeValues)
{
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const double dnan = std::numeric_limits<double>::quiet_NaN();
    const float finf = std::numeric_limits<float>::infinity();
    const double dinf = std::numeric_limits<double>::infinity();
    using uc = unsigned char;
    using us = unsigned short;
    using ui = unsigned int;
    // For the ties, floats above 16777216 are two apart. 16777217 lies midway between 16777216 and
    // 16777218 and goes to 16777216, whose last mantissa bit is even; 16777219 lies midway between
    // 16777218 and 16777220 and goes up to 16777220.
    const std::vector<EdgeCase> cases = {
        // min m, zero
        edge<us, uc>(300, 255),
        edge<ui, us>(70000, 65535),
        edge<ui, int>(3000000000u, 2147483647),
        edge<ui, int>(4294967295u, 2147483647),
        edge<ui, int>(2147483647u, 2147483647),
        edge<int, uc>(-5, 0),
        edge<int, us>(-5, 0),
        edge<int, ui>(-5, 0),
        edge<int, ui>(-1, 0),
        edge<int, us>(70000, 65535),
        edge<int, uc>(255, 255),
        // exact
        edge<uc, int>(200, 200),
        edge<us, ui>(65535, 65535),
        edge<ui, double>(4294967295u, 4294967295.0),
        edge<int, double>(-2147483648, -2147483648.0),
        // nearest, ties to even
        edge<int, float>(16777217, 16777216.0f),
        edge<int, float>(16777219, 16777220.0f),
        edge<ui, float>(16777217u, 16777216.0f),
        edge<ui, float>(16777219u, 16777220.0f),
        edge<int, float>(2147483647, 2147483648.0f),
        edge<ui, float>(4294967295u, 4294967296.0f),
        edge<ui, float>(4294967040u, 4294967040.0f),
        // cut, float row
        edge<float, uc>(-0.5f, 0),
        edge<float, int>(-0.5f, 0),
        edge<float, uc>(254.99f, 254),
        edge<float, uc>(255.0f, 255),
        edge<float, uc>(255.5f, 255),
        edge<float, uc>(1.0e10f, 255),
        edge<float, uc>(1.0e30f, 255),
        edge<float, uc>(-1.0e30f, 0),
        edge<float, us>(70000.5f, 65535),
        edge<float, int>(-2.5f, -2),
        edge<float, int>(2147483520.0f, 2147483520),
        edge<float, int>(2147483648.0f, 2147483647),
        edge<float, int>(-2147483648.0f, -2147483648),
        edge<float, int>(-2147483904.0f, -2147483648),
        edge<float, ui>(4294967040.0f, 4294967040u),
        edge<float, ui>(4294967296.0f, 4294967295u),
        edge<float, ui>(2147483648.0f, 2147483648u),
        edge<float, ui>(3000000000.0f, 3000000000u),
        // cut, double row
        edge<double, int>(2147483646.9, 2147483646),
        edge<double, int>(2147483647.0, 2147483647),
        edge<double, int>(2147483647.9, 2147483647),
        edge<double, int>(-2147483648.5, -2147483648),
        edge<double, int>(-1.5, -1),
        edge<double, ui>(4294967295.0, 4294967295u),
        edge<double, ui>(4294967294.9, 4294967294u),
        edge<double, ui>(2147483648.5, 2147483648u),
        edge<double, us>(65534.99, 65534),
        // limit
        edge<double, float>(1.0e300, FLT_MAX),
        edge<double, float>(-1.0e300, -FLT_MAX),
        edge<double, float>(dinf, FLT_MAX),
        edge<double, float>(-dinf, -FLT_MAX),
        edge<double, float>(0.1, 0.1f),
        edge<double, float>(1e-46, 0.0f),
        // not finite
        edge<float, uc>(fnan, 0),
        edge<float, us>(fnan, 0),
        edge<float, int>(fnan, INT_MIN),
        edge<float, ui>(fnan, 0u),
        edge<double, uc>(dnan, 0),
        edge<double, us>(dnan, 0),
        edge<double, int>(dnan, INT_MIN),
        edge<double, ui>(dnan, 0u),
        edge<float, uc>(finf, 255),
        edge<float, us>(finf, 65535),
        edge<float, int>(finf, INT_MAX),
        edge<float, ui>(finf, 4294967295u),
        edge<double, ui>(dinf, 4294967295u),
        edge<float, uc>(-finf, 0),
        edge<float, int>(-finf, INT_MIN),
        edge<double, ui>(-dinf, 0u),
        edge<double, float>(dnan, fnan),
        edge<float, double>(fnan, dnan),
        edge<float, double>(finf, dinf),
        edge<float, double>(-finf, -dinf),
        // negative zero
        edge<float, uc>(-0.0f, 0),
        edge<float, int>(-0.0f, 0),
        edge<double, ui>(-0.0, 0u),
        edge<float, double>(-0.0f, -0.0),
        edge<double, float>(-0.0, -0.0f),
    };
    // EXPECT_TRUE does not stop at a failure, so a single run lists the text of each case that
    // fails.
    for (const EdgeCase& c : cases)
        EXPECT_TRUE(c.holds()) << c.text;
}

// Float and double sources into another type follow the same rules as the buffer model's
// conversion of plane values (integer sources differ there: an unsigned int is read as
// int; and a float plane value limits infinities where a float pixel copy keeps them).
TEST(PixelTypeConversion, FloatingSourcesAgreeWithTheBufferModel)
{
    std::mt19937_64 random(5);
    // Takes the source type and its matching bit type, builds one set of values and passes it to
    // the inner lambda for each target type.
    auto check = [&]<typename S, typename Bits>() {
        std::vector<S> values = randomBitPatterns<S, Bits>(random, 200000);
        const auto more = uniform<S>(random, 200000, -3e9, 5e9);
        values.insert(values.end(), more.begin(), more.end());
        const auto specials = floatingSpecials<S>();
        values.insert(values.end(), specials.begin(), specials.end());
        auto against = [&]<typename T>() {
            // Equal types are skipped, since a same-type copy keeps infinities while the buffer
            // model limits them.
            if constexpr (std::is_same_v<S, T>)
                return;
            const ImageData<T> result = converted<S, T>(values);
            for (std::size_t i = 0; i < values.size(); ++i)
            {
                // Widening a float to double is exact, so the buffer model sees the same number as
                // the pixel conversion.
                const T expected = BufferApi::Pixel::Convert<T>::FromDouble(static_cast<double>(values[i]));
                if (!sameValue(result[i], expected))
                {
                    ADD_FAILURE() << typeName<S>() << " " << text(values[i]) << " to " << typeName<T>() << ": "
                                  << text(result[i]) << ", buffer model " << text(expected);
                    // Leaves only the inner lambda: one mismatch is reported for this target, and
                    // the remaining targets are still checked.
                    return;
                }
            }
        };
        against.template operator()<unsigned char>();
        against.template operator()<unsigned short>();
        against.template operator()<unsigned int>();
        against.template operator()<int>();
        against.template operator()<float>();
        against.template operator()<double>();
    };
    check.template operator()<float, std::uint32_t>();
    check.template operator()<double, std::uint64_t>();
}

namespace
{
// Copies the storage out as raw bytes, so a comparison also sees NaN payloads and the sign of
// zero, which sameValue partly ignores. GetRawSize counts elements, hence the factor sizeof(T).
template <typename T>
std::vector<unsigned char> bytesOf(const ImageData<T>& data)
{
    const auto* first = reinterpret_cast<const unsigned char*>(data.GetRawPointer());
    return std::vector<unsigned char>(first, first + data.GetRawSize() * sizeof(T));
}

//! Random bytes, so that floating types carry signalling and quiet NaNs with payloads.
template <typename T>
ImageData<T> randomStorage(std::mt19937_64& random, unsigned int width, unsigned int height)
{
    ImageData<T> data(width, height);
    auto* bytes = reinterpret_cast<unsigned char*>(data.GetRawPointer());
    // One generator draw per byte, of which the low eight bits are kept.
    for (std::uint64_t i = 0; i < data.GetRawSize() * sizeof(T); ++i)
        bytes[i] = static_cast<unsigned char>(random());
    return data;
}

} // namespace

TEST(PixelTypeConversion, SameTypeCopiesAreByteIdentical)
{
    std::mt19937_64 random(3);
    // Runs the body once per element type. The generator is captured by reference, so each type
    // gets different bytes.
    ScalarFieldTests::forEachElementType([&]<typename T>() {
        SCOPED_TRACE(typeName<T>());
        ImageData<T> source = randomStorage<T>(random, 37, 11);
        if constexpr (std::is_same_v<T, float>)
        {
            // Planted explicitly because random bytes need not contain such a NaN. A copy that
            // passed through floating-point arithmetic could set the quiet bit, turning 0x7F800001
            // into 0x7FC00001, and the byte comparison would show it.
            source[0] = std::bit_cast<float>(0x7F800001u); // signalling NaN with payload
            source[1] = std::bit_cast<float>(0xFFC00ABCu);
        }
        if constexpr (std::is_same_v<T, double>)
            source[0] = std::bit_cast<double>(0x7FF0000000000001ull);
        // Must be taken after the NaNs are planted, since it is the yardstick for each copy below.
        const auto expected = bytesOf(source);

        EXPECT_EQ(bytesOf(ImageData<T>(source)), expected);
        EXPECT_EQ(bytesOf(ImageData<T>(source, true)), expected);
        const ImageData<T> created = CreateImageDataCopyOfType<T>(source, true);
        // The copy must have its own memory; sharing the source's pointer would make the byte
        // comparison pass trivially.
        EXPECT_NE(created.GetRawPointer(), source.GetRawPointer());
        EXPECT_EQ(bytesOf(created), expected);
        ImageData<T> target(37, 11);
        target.DeepCopyFrom(source);
        EXPECT_EQ(bytesOf(target), expected);
        ImageData<T> assigned(37, 11);
        Assign(source, assigned);
        EXPECT_EQ(bytesOf(assigned), expected);
    });
}

// Every pair reaches the same kernel by every route: converting constructor, copy of a
// variant, DeepCopyFrom into existing (borrowed) memory, and the double dispatch of Assign.
TEST(PixelTypeConversion, EveryRouteGivesTheSameBytes)
{
    std::mt19937_64 random(13);
    ScalarFieldTests::forEachElementType([&]<typename S>() {
        // The 19 by 7 size gives 133 elements, and the caller's buffer and both targets below must
        // match it.
        const ImageData<S> source = randomStorage<S>(random, 19, 7);
        ScalarFieldTests::forEachElementType([&]<typename T>() {
            SCOPED_TRACE(std::string(typeName<S>()) + " to " + typeName<T>());
            // This result is the yardstick for the other routes. The test proves agreement between
            // routes only; whether the values are right is checked by the reference tests above.
            const ImageData<T> constructed(source, true);
            EXPECT_TRUE(constructed.HasOwnerShip());
            const auto expected = bytesOf(constructed);

            EXPECT_EQ(bytesOf(CreateImageDataCopyOfType<T>(source, true)), expected);

            std::vector<T> caller(19 * 7);
            // The view wraps the caller's vector without owning it. DeepCopyFrom has to write into
            // that memory: the pointer and the ownership flag must be unchanged afterwards, or the
            // caller would not see the result.
            ImageData<T> view(caller.data(), 19, 7, false);
            view.DeepCopyFrom(source);
            EXPECT_EQ(view.GetRawPointer(), caller.data());
            EXPECT_FALSE(view.HasOwnerShip());
            EXPECT_EQ(bytesOf(view), expected);

            ImageData<T> target(19, 7);
            // Called through a base reference, the target's element type is not known at the call
            // and has to be found at run time.
            static_cast<ImageDataVariant&>(target).Assign(source);
            EXPECT_EQ(bytesOf(target), expected);
        });
    });
}

TEST(PixelTypeConversion, SizesMustAgree)
{
    // Both storages hold twelve elements, 4 by 3 against 3 by 4, so a check of the element count
    // alone would let them through. Width and height must each agree.
    ImageData<unsigned short> words(4, 3, 100);
    ImageData<float> floats(3, 4, 1.5f);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { floats.DeepCopyFrom(words); }),
              "Source and destination have different sizes.");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { floats.Assign(words); }),
              "Source and destination have different sizes.");
    // After both refused copies the target still holds its old values, so the size check has to
    // come before the first write.
    for (float value : floats)
        EXPECT_EQ(value, 1.5f);

    // The counterpart with equal dimensions, showing that Assign accepts a different element type
    // once the shape matches.
    ImageData<float> same(4, 3);
    same.Assign(words);
    for (float value : same)
        EXPECT_EQ(value, 100.0f);
}

TEST(PixelTypeConversion, EmptyAndUnfilledStorages)
{
    // No pixels, but a height of 7: the conversion must keep both dimensions and not collapse them
    // to 0 by 0.
    const ImageData<double> empty(0, 7);
    const ImageData<unsigned char> converted(empty, true);
    EXPECT_EQ(converted.GetWidth(), 0u);
    EXPECT_EQ(converted.GetHeight(), 7u);
    ImageData<int> target(0, 7);
    // Needs no expectation of its own: an exception thrown for zero elements would fail the test.
    target.DeepCopyFrom(empty);

    const ImageData<int> source(5, 2, 9);
    // With false only the shape is taken over. The new storage has its own memory, but its
    // contents are deliberately not checked here, so nothing should rely on them being 9 or 0.
    const ImageData<double> shaped = CreateImageDataCopyOfType<double>(source, false);
    EXPECT_EQ(shaped.GetWidth(), 5u);
    EXPECT_EQ(shaped.GetHeight(), 2u);
    EXPECT_TRUE(shaped.HasOwnerShip());
    EXPECT_NE(shaped.GetRawPointer(), nullptr);
}
