// Pixel arithmetic: the rule of each pixel type as one table per operation, random pixels
// against a plain reference written from those rules (across the block boundaries of the
// loops), the image-by-image division with its masks, and the forms that return copies.

#include "Core/DataObjects/Image.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Utils/LinearScale.h"

#include "SizeComparison.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
// DivideByPixel is separate from Divide because the rules differ: an unsigned short 5 divided by
// the number 2 gives 3, but divided by a pixel of value 2 it gives 2.
enum class Operation
{
    Add,
    Subtract,
    Multiply,
    Divide,
    DivideByPixel
};

// Names the pixel type at run time, so that one table can mix rows of different types; run() turns
// it back into a template argument.
enum class Type
{
    UChar,
    UShort,
    UInt,
    Int,
    Float,
    Double
};

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Stricter and looser than ==: two NaNs count as equal, while 0.0 and -0.0 differ. Without this
// the NaN rows could never pass, and a lost sign of zero would go unnoticed.
template <typename T>
bool sameValue(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>)
        return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
    else
        return a == b;
}

//! Applies the operation through every form that offers it (image in place, image copy,
//! storage in place where it exists, storage copy) and checks that they agree.
template <typename T>
T apply(Operation operation, T pixel, double operand)
{
    // A single valid pixel is enough here, since the tables test the rule for one value; loops
    // over many pixels are covered by compareWithReference.
    const Image<T> source(1, 1, pixel, true);
    Image<T> inPlace(source);
    Image<T> copy(source);
    ImageData<T> storage(1, 1, pixel);
    ImageData<T> storageCopy(storage);
    switch (operation)
    {
    case Operation::Add:
        inPlace += operand;
        copy = source + operand;
        storageCopy = storage + operand;
        // Storage is changed in place by += and -= just for truncating pixel types. For the others
        // the copy stands in, so the comparison of storage below adds nothing new for them.
        if constexpr (Private::TruncatingPixel<T>)
            storage += operand;
        else
            storage = storageCopy;
        break;
    case Operation::Subtract:
        inPlace -= operand;
        copy = source - operand;
        storageCopy = storage - operand;
        if constexpr (Private::TruncatingPixel<T>)
            storage -= operand;
        else
            storage = storageCopy;
        break;
    case Operation::Multiply:
        inPlace *= operand;
        copy = source * operand;
        storageCopy = storage * operand;
        storage *= operand;
        break;
    case Operation::Divide:
        inPlace /= operand;
        copy = source / operand;
        storageCopy = storage / operand;
        storage /= operand;
        break;
    case Operation::DivideByPixel:
    {
        // The divisor is a pixel, so the operand is first converted to T. Rows for this operation
        // need operands that T can hold, which is why NaN appears with floating types alone.
        const Image<T> divisor(1, 1, static_cast<T>(operand), true);
        // The image division returns a new image, and the storage division works in place. The two
        // remaining variables are filled from these results, so the real cross-check is image
        // against storage.
        inPlace = source / divisor;
        copy = inPlace;
        storage /= divisor.GetImageData();
        storageCopy = storage;
        break;
    }
    }
    EXPECT_TRUE(sameValue(inPlace(0, 0), copy(0, 0)));
    EXPECT_TRUE(sameValue(inPlace(0, 0), storage[0]));
    EXPECT_TRUE(sameValue(inPlace(0, 0), storageCopy[0]));
    EXPECT_TRUE(sameValue(source(0, 0), pixel)); // the const forms leave the operand alone
    return inPlace(0, 0);
}

// One table row. Double holds each value of the integer types and of float exactly, so pixel,
// operand and expected can share it and are converted to the pixel type in check().
struct Case
{
    const char* name;
    Type type;
    double pixel;
    double operand;
    double expected;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

template <typename T>
void check(Operation operation, const Case& c)
{
    const T result = apply<T>(operation, static_cast<T>(c.pixel), c.operand);
    const T expected = static_cast<T>(c.expected);
    // The unary plus promotes unsigned char to int, so a failure prints a number and not a
    // character.
    EXPECT_TRUE(sameValue(result, expected)) << "got " << +result << ", expected " << +expected;
}

void run(Operation operation, const Case& c)
{
    switch (c.type)
    {
    case Type::UChar:
        return check<unsigned char>(operation, c);
    case Type::UShort:
        return check<unsigned short>(operation, c);
    case Type::UInt:
        return check<unsigned int>(operation, c);
    case Type::Int:
        return check<int>(operation, c);
    case Type::Float:
        return check<float>(operation, c);
    case Type::Double:
        return check<double>(operation, c);
    }
}

// GoogleTest needs names that are unique within a suite and free of spaces and punctuation, so
// each row's name has to be a plain word.
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// Each operation has its own fixture type, because a table is bound to a suite and a row does not
// say which operation it is for.
class Addition : public testing::TestWithParam<Case>
{
};
class Subtraction : public testing::TestWithParam<Case>
{
};
class Multiplication : public testing::TestWithParam<Case>
{
};
class Division : public testing::TestWithParam<Case>
{
};
class PixelDivision : public testing::TestWithParam<Case>
{
};
} // namespace

TEST_P(Addition, FollowsTheRuleOfThePixelType)
{
    run(Operation::Add, GetParam());
}
TEST_P(Subtraction, FollowsTheRuleOfThePixelType)
{
    run(Operation::Subtract, GetParam());
}
TEST_P(Multiplication, FollowsTheRuleOfThePixelType)
{
    run(Operation::Multiply, GetParam());
}
TEST_P(Division, FollowsTheRuleOfThePixelType)
{
    run(Operation::Divide, GetParam());
}
TEST_P(PixelDivision, FollowsTheRuleOfThePixelType)
{
    run(Operation::DivideByPixel, GetParam());
}

// Unsigned short rounds the operand before adding, halves away from zero: 0.5 becomes 1 and gives
// 101, -0.5 becomes -1 and gives 99. The other integers add first and truncate the sum, so 10 +
// 0.9 stays 10. Results outside the range are clamped, and NaN gives the type's lowest value: 0
// for unsigned types, -2147483648 for int.
INSTANTIATE_TEST_SUITE_P(Cases, Addition,
                         testing::Values(Case{"UShortHalfRoundsUp", Type::UShort, 100, 0.5, 101},
                                         Case{"UShortBelowHalf", Type::UShort, 100, 0.4, 100},
                                         Case{"UShortNegativeHalf", Type::UShort, 100, -0.5, 99},
                                         Case{"UShortSaturates", Type::UShort, 65535, 1, 65535},
                                         Case{"UShortNaN", Type::UShort, 7, notANumber, 0},
                                         Case{"UCharTruncatesUnroundedOperand", Type::UChar, 10, 0.9, 10},
                                         Case{"UCharSaturates", Type::UChar, 200, 100, 255},
                                         Case{"UIntSaturates", Type::UInt, 4294967295.0, 1, 4294967295.0},
                                         Case{"UIntNaNGivesZero", Type::UInt, 5, notANumber, 0},
                                         Case{"IntSaturates", Type::Int, 2147483647, 1, 2147483647},
                                         Case{"IntNaN", Type::Int, 5, notANumber, -2147483648.0},
                                         Case{"FloatOperandRoundedOnce", Type::Float, 1, 0.1, double(1.0f + 0.1f)},
                                         Case{"FloatOperandBeyondRange", Type::Float, 1, 1e39, infinity},
                                         Case{"Double", Type::Double, 1, 0.1, 1.1}),
                         caseName);

// The operand is rounded here too: 0.5 becomes 1, so 100 gives 99. For int, 0 - 2.5 is cut to -2,
// where rounding down would give -3. Unsigned types stop at 0 and do not wrap around.
INSTANTIATE_TEST_SUITE_P(Cases, Subtraction,
                         testing::Values(Case{"UShortHalfRoundsAway", Type::UShort, 100, 0.5, 99},
                                         Case{"UShortBelowZero", Type::UShort, 0, 1, 0},
                                         Case{"UCharBelowZero", Type::UChar, 10, 20, 0},
                                         Case{"UIntBelowZero", Type::UInt, 5, 10, 0},
                                         Case{"IntTruncatesTowardZero", Type::Int, 0, 2.5, -2},
                                         Case{"Float", Type::Float, 1, 0.25, 0.75}),
                         caseName);

// Here unsigned short rounds the product: 3 * 0.5 = 1.5 gives 2, while unsigned char truncates the
// same product to 1. Zero times infinity is NaN, so it ends as the lowest value of an integer type
// and stays NaN for double.
INSTANTIATE_TEST_SUITE_P(Cases, Multiplication,
                         testing::Values(Case{"UShortHalfRoundsUp", Type::UShort, 3, 0.5, 2},
                                         Case{"UShortSmallRoundsDown", Type::UShort, 1, 0.4, 0},
                                         Case{"UShortSaturates", Type::UShort, 65535, 40000, 65535},
                                         Case{"UShortInfinity", Type::UShort, 1000, infinity, 65535},
                                         Case{"UShortNegative", Type::UShort, 1000, -3, 0},
                                         Case{"UShortZeroTimesInfinity", Type::UShort, 0, infinity, 0},
                                         Case{"UCharTruncates", Type::UChar, 3, 0.5, 1},
                                         Case{"UCharNegative", Type::UChar, 255, -1, 0},
                                         Case{"UIntZeroTimesInfinity", Type::UInt, 0, infinity, 0},
                                         Case{"IntZeroTimesInfinity", Type::Int, 0, infinity, -2147483648.0},
                                         Case{"FloatOverflows", Type::Float, 1e38, 10, infinity},
                                         Case{"FloatSinglePrecision", Type::Float, 3, 0.1, double(3.0f * 0.1f)},
                                         Case{"DoubleNaN", Type::Double, 0, infinity, notANumber}),
                         caseName);

// A zero divisor of either sign gives the largest value of the type, even for a negative or NaN
// pixel, while a zero pixel is returned as it is, including its sign. The zero test looks at the
// double operand: 1e-50 would be 0 as a float, but it still divides, and the quotient 1e50
// overflows to infinity.
INSTANTIATE_TEST_SUITE_P(
    Cases, Division,
    testing::Values(Case{"UShortHalfRoundsUp", Type::UShort, 5, 2, 3},
                    Case{"UShortTinyOperand", Type::UShort, 1000, 0.000000001, 65535},
                    Case{"UShortByZero", Type::UShort, 7, 0, 65535}, Case{"UShortZeroByZero", Type::UShort, 0, 0, 0},
                    Case{"UShortByNegativeZero", Type::UShort, 7, -0.0, 65535},
                    Case{"UShortByNaN", Type::UShort, 7, notANumber, 0}, Case{"UCharByZero", Type::UChar, 200, 0, 255},
                    Case{"UIntTruncates", Type::UInt, 7, 2, 3}, Case{"UIntByZero", Type::UInt, 7, 0, 4294967295.0},
                    Case{"IntTruncatesTowardZero", Type::Int, -7, 2, -3},
                    Case{"IntNegativeByZero", Type::Int, -5, 0, 2147483647},
                    Case{"FloatNegativeByZero", Type::Float, -2, 0, FLT_MAX},
                    Case{"FloatNaNByZero", Type::Float, notANumber, 0, FLT_MAX},
                    Case{"FloatNegativeZeroByZero", Type::Float, -0.0, 0, -0.0},
                    Case{"FloatByNaN", Type::Float, 1, notANumber, notANumber},
                    Case{"FloatQuotientRoundedOnce", Type::Float, 1, 3, double(float(1.0 / 3.0))},
                    Case{"FloatTinyNonZeroDivides", Type::Float, 1, 1e-50, infinity},
                    Case{"DoubleZeroByZero", Type::Double, 0, 0, 0},
                    Case{"DoubleNaNByZero", Type::Double, notANumber, 0, DBL_MAX}),
    caseName);

// Integers divide as integers, so 5 / 2 gives 2 even for unsigned short. The lowest int divided by
// -1 would be 2147483648, one more than int can hold, and is clamped. Zero divisors follow the
// same rule as in the scalar table.
INSTANTIATE_TEST_SUITE_P(Cases, PixelDivision,
                         testing::Values(Case{"UShortTruncates", Type::UShort, 5, 2, 2},
                                         Case{"UShortByZero", Type::UShort, 7, 0, 65535},
                                         Case{"UShortZeroByZero", Type::UShort, 0, 0, 0},
                                         Case{"UCharByZero", Type::UChar, 200, 0, 255},
                                         Case{"IntOverflow", Type::Int, -2147483648.0, -1, 2147483647},
                                         Case{"IntNegativeByZero", Type::Int, -5, 0, 2147483647},
                                         Case{"FloatByNegativeZero", Type::Float, 3, -0.0, FLT_MAX},
                                         Case{"FloatNegativeZeroByZero", Type::Float, -0.0, 0, -0.0},
                                         Case{"FloatByNaN", Type::Float, 1, notANumber, notANumber},
                                         Case{"DoubleNaNByZero", Type::Double, notANumber, 0, DBL_MAX}),
                         caseName);

namespace
{
//! The table's rule for one pixel, written out plainly.
template <typename T>
T reference(Operation operation, T pixel, double x)
{
    using L = std::numeric_limits<T>;
    // Lossless for the integer types used here, which have at most 32 bits against the 53 bits of
    // precision in a double.
    const double p = static_cast<double>(pixel);
    if constexpr (std::is_integral_v<T>)
    {
        // NaN and values outside the range have to be caught before the cast, because converting
        // them to an integer is undefined behaviour in C++.
        auto cut = [](double v) -> T {
            if (std::isnan(v) || v <= static_cast<double>(L::min()))
                return L::min();
            if (v >= static_cast<double>(L::max()))
                return L::max();
            return static_cast<T>(v);
        };
        // Together with the truncation in cut() this rounds halves away from zero: 2.5 becomes 3.0
        // and then 3, while 0.4 becomes 0.9 and then 0.
        auto addHalf = [](double v) { return v > 0 ? v + 0.5 : v - 0.5; };
        constexpr bool rounds = std::is_same_v<T, unsigned short>;
        switch (operation)
        {
        case Operation::Add:
            // The operand is rounded and not the sum; multiplication and division round their
            // result.
            return cut(p + (rounds ? std::round(x) : x));
        case Operation::Multiply:
            return cut(rounds ? addHalf(p * x) : p * x);
        case Operation::Divide:
            // Also true for -0.0. Returning the pixel itself, and not a literal 0, keeps the sign
            // of a negative floating-point zero.
            if (x == 0)
                return pixel != 0 ? L::max() : pixel;
            return cut(rounds ? addHalf(p / x) : p / x);
        // Subtract and DivideByPixel are not modelled; compareWithReference must not pass them, or
        // it would compare against 0.
        default:
            return 0;
        }
    }
    else
    {
        switch (operation)
        {
        case Operation::Add:
            // Addition and multiplication narrow the operand to T first, whereas the division
            // below works in double and narrows the quotient once. For float the order can change
            // the last bit, and the comparison is exact.
            return pixel + static_cast<T>(x);
        case Operation::Multiply:
            return pixel * static_cast<T>(x);
        case Operation::Divide:
            if (x == 0)
                return pixel != 0 ? L::max() : pixel;
            return static_cast<T>(p / x);
        default:
            return 0;
        }
    }
}

// Takes the generator by reference, so each pixel type continues the sequence and gets different
// numbers.
template <typename T>
void compareWithReference(std::mt19937_64& random)
{
    // 3000 pixels: the blocked loops cross their block boundaries.
    std::uniform_real_distribution<double> value(-1.0e6, 1.0e6);
    ImageData<T> pixels(3000, 1);
    for (T& p : pixels)
    {
        const double v = value(random);
        // Integer pixels are folded into the range from 0 up to the maximum, which keeps the cast
        // defined: for unsigned short, 70000 becomes 4465. Negative int pixels therefore come from
        // the tables alone.
        p = std::is_integral_v<T> ? static_cast<T>(std::fmod(std::abs(v), double(std::numeric_limits<T>::max())))
                                  : static_cast<T>(v);
    }
    // The operands reach the separate branches: a fraction, a negative one that drives unsigned
    // results below zero, a large one, the zero divisor, and a tiny one that makes quotients
    // overflow, as in 1000 / 3.0e-7, about 3.3e9, for int.
    for (double x : {0.37, -2.5, 1234.5, 0.0, 3.0e-7})
    {
        for (Operation operation : {Operation::Add, Operation::Multiply, Operation::Divide})
        {
            ImageData<T> result(pixels);
            // The image works on its own copy, because pixels must keep the input values that the
            // reference is computed from.
            Image<T> image(ImageData<T>(pixels), Mask(3000, 1, true));
            if (operation == Operation::Add)
                image += x;
            else if (operation == Operation::Multiply)
                image *= x;
            else
                image /= x;
            // ASSERT ends this function at the first wrong pixel, which avoids thousands of
            // repeated messages; the calls for the other pixel types still run.
            for (std::uint64_t i = 0; i < pixels.size(); ++i)
                ASSERT_TRUE(sameValue(image[i], reference(operation, pixels[i], x)))
                    << "pixel " << +pixels[i] << " operand " << x << " operation " << int(operation);
        }
    }
}
} // namespace

TEST(PixelArithmetic, RandomPixelsFollowThePlainRule)
{
    // The fixed seed makes a failure repeatable. Reordering the calls below changes which pixels
    // each type receives.
    std::mt19937_64 random(24);
    compareWithReference<unsigned char>(random);
    compareWithReference<unsigned short>(random);
    compareWithReference<unsigned int>(random);
    compareWithReference<int>(random);
    compareWithReference<float>(random);
    compareWithReference<double>(random);
}

TEST(PixelArithmetic, ImageByImageDivisionCombinesTheMasks)
{
    // The first image is invalid at x = 0 and the second at x = 2, so just the middle pixel of the
    // quotient may be valid. The division itself ignores masks: the values are 6 / 2, 6 / 4 and 6
    // / 2 throughout.
    Image<float> a(3, 1, 6.0f, true);
    a.SetMaskValid(0, 0, false);
    Image<float> b(ImageData<float>(3, 1, 2.0f), std::make_unique<LazyMask>(3, 1, true));
    b.SetPixel(1, 0, 4.0f);
    b.SetMaskValid(2, 0, false);

    const Image<float> q = a / b;
    EXPECT_EQ(std::vector<float>(q.begin(), q.end()), (std::vector<float>{3.0f, 1.5f, 3.0f}));
    EXPECT_FALSE(q.IsMaskValid(0, 0));
    EXPECT_TRUE(q.IsMaskValid(1, 0));
    EXPECT_FALSE(q.IsMaskValid(2, 0));
    EXPECT_TRUE(a.IsMaskValid(2, 0)); // operands unchanged

    // A lazy divisor's mask is created by the division.
    Image<float> lazy(ImageData<float>(3, 1, 1.0f), std::make_unique<LazyMask>(3, 1, true));
    const Image<float> byLazy = a / lazy;
    EXPECT_TRUE(lazy.IsMaskSpawned());
    EXPECT_FALSE(byLazy.IsMaskValid(0, 0));

    // Sizes differ: nothing changes and the lazy mask stays uncreated.
    Image<float> other(ImageData<float>(1, 3, 1.0f), std::make_unique<LazyMask>(1, 3, true));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { a / other; }), "Mismatching image sizes");
    EXPECT_FALSE(other.IsMaskSpawned());
    EXPECT_EQ(a(0, 0), 6.0f);
}

TEST(PixelArithmetic, StorageDividedByItself)
{
    ImageData<int> data(4, 1, 0);
    data[0] = 5;
    data[1] = -3;
    data[3] = 2147483647;
    // Dividend and divisor are the same memory, so each pixel must be read as both before it is
    // overwritten. The third pixel is still 0 from the fill and stays 0 under the rule for zero by
    // zero.
    data /= data;
    EXPECT_EQ(std::vector<int>(data.begin(), data.end()), (std::vector<int>{1, 1, 0, 1}));
}

TEST(PixelArithmetic, ScalarOperationsTouchOnlyThePixels)
{
    Image<unsigned short> image(2, 2, 10, true);
    image.SetMaskValid(1, 1, false);
    image.SetScaleI(Hn::LinearScale(2, 0, QStringLiteral("e"), QStringLiteral("i")));
    image.GetAttributes().setValue("Key", 1);
    // Holds on to the storage so that the comparison below can show that it is still the same
    // object, and that neither the operators nor the fill replaced it.
    const auto data = image.GetImageDataSPtr();
    image *= 3;
    image += 1;
    image -= 2;
    image /= 2;
    // Assigning a pixel value fills the image. The cast is needed because adding 1 promotes the
    // unsigned short to int.
    image = static_cast<unsigned short>(image(0, 0) + 1);
    EXPECT_EQ(image(1, 0), 16); // (10 * 3 + 1 - 2) / 2 = 14.5 gives 15, then the fill adds 1
    EXPECT_EQ(image.GetImageDataSPtr(), data);
    EXPECT_FALSE(image.IsMaskValid(1, 1));
    EXPECT_EQ(image.GetScaleI().getFactor(), 2);
    EXPECT_TRUE(image.GetAttributes().contains("Key"));
}

TEST(PixelArithmetic, EmptyStorageAndImages)
{
    // Zero width and zero height both leave no pixels, but results must keep the exact size: 0 x 3
    // must not turn into 3 x 0 or 0 x 0. Dividing by 0 is harmless here, as there is no pixel to
    // divide.
    for (const auto& size : {Math::Size2T<unsigned int>(0, 3), Math::Size2T<unsigned int>(3, 0)})
    {
        ImageData<unsigned short> data(size);
        data *= 2;
        data /= 0;
        data /= data;
        EXPECT_EQ((data + 1.0).GetSize(), size);
        Image<double> image(size, true);
        image += 1;
        EXPECT_EQ((image / image).GetSize(), size);
    }
}
