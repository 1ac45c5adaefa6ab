// Element-type conversion of scalar fields: the pixel storage's conversion, the scale
// copied unchanged, and the forms that avoid a copy when the type already matches.

#include "Core/DataObjects/ScalarField.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "ScalarFieldTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;
using namespace ScalarFieldTests;

namespace
{
// Floating-point values compare by their bits, so 0.0 and -0.0 differ, while two NaNs match
// whatever their payload. A plain == would fail for NaN against NaN and would accept either zero.
// Integers have neither problem and use ==.
template <typename T>
bool sameValue(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>)
        return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(T)) == 0;
    else
        return a == b;
}

// One row of the edge value table. The element types are hidden inside the std::function, so that
// rows of different source and target types fit in one vector. The conversion runs when `holds` is
// called, not when the row is built.
struct Conversion
{
    std::string text;
    std::function<bool()> holds;
};

//! The value converted from a 1 × 2 field of S into T gives `expected` in both elements.
template <typename S, typename T>
Conversion conversion(S value, T expected)
{
    std::ostringstream text;
    text.precision(17);
    // The unary plus promotes unsigned char to int, so 255 is printed as a number and not as a
    // character. The precision of 17 digits keeps neighbouring doubles apart in the failure text.
    text << +value << " from " << typeid(S).name() << " to " << typeid(T).name() << " gives " << +expected;
    // Captured by value because both are parameters that are gone by the time the table is walked.
    return {text.str(), [value, expected] {
                const ScalarField<T> converted = CreateScalarFieldCopyOfType<T>(filled<S>(2, 1, value));
                return sameValue(converted.GetPixel(0, 0), expected) && sameValue(converted.GetPixel(1, 0), expected);
            }};
}

// The raw size counts elements, so it is multiplied by the element size. Comparing bytes keeps NaN
// results comparable, which a comparison of the values would not.
template <typename T>
std::vector<unsigned char> bytesOf(const ImageData<T>& data)
{
    const auto* first = reinterpret_cast<const unsigned char*>(data.GetRawPointer());
    return std::vector<unsigned char>(first, first + data.GetRawSize() * sizeof(T));
}
} // namespace

// Conversion to an integer type drops the fraction towards zero and clamps to the target's range;
// it does not wrap. For example -2.5 gives -2, 70000.5 gives 65535 as unsigned short and int -1
// gives 0 as unsigned int. NaN gives 0 for the unsigned types but INT_MIN for int. Double to float
// clamps as well, so 1e300 and minus infinity end at the finite limits.
TEST(ScalarFieldConversion, EdgeValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const double dnan = std::numeric_limits<double>::quiet_NaN();
    using uc = unsigned char;
    using us = unsigned short;
    using ui = unsigned int;
    // The large values sit where float runs out of digits. 4294967040 is the last float below 2^32
    // and fits unsigned int, the next one is 2^32 itself and clamps to 4294967295. Above 2^24
    // floats are 2 apart: 16777217 lies halfway between 16777216 and 16777218, 16777219 halfway
    // between 16777218 and 16777220, and each tie goes to the even mantissa, once down and once
    // up.
    const std::vector<Conversion> cases = {
        conversion<float, uc>(255.0f, 255),
        conversion<float, uc>(255.5f, 255),
        conversion<float, uc>(1e30f, 255),
        conversion<float, uc>(254.999f, 254),
        conversion<float, uc>(-0.0f, 0),
        conversion<float, uc>(-1e30f, 0),
        conversion<float, uc>(-0.7f, 0),
        conversion<float, int>(-0.7f, 0),
        conversion<float, int>(-2.5f, -2),
        conversion<float, us>(70000.5f, 65535),
        conversion<double, int>(2147483647.9, 2147483647),
        conversion<double, int>(-2147483648.5, INT_MIN),
        conversion<double, int>(-1.5, -1),
        conversion<float, ui>(4294967040.0f, 4294967040u),
        conversion<float, ui>(4294967296.0f, 4294967295u),
        conversion<double, float>(1e300, FLT_MAX),
        conversion<double, float>(-inf, -FLT_MAX),
        conversion<double, float>(dnan, fnan),
        conversion<int, ui>(-1, 0u),
        conversion<ui, int>(4294967295u, INT_MAX),
        conversion<ui, int>(3000000000u, INT_MAX),
        conversion<ui, int>(2147483647u, INT_MAX),
        conversion<ui, float>(16777217u, 16777216.0f),
        conversion<ui, float>(16777219u, 16777220.0f),
        conversion<int, uc>(255, 255),
        conversion<int, uc>(0, 0),
        conversion<int, us>(65536, 65535),
        conversion<float, uc>(fnan, 0),
        conversion<float, us>(fnan, 0),
        conversion<float, int>(fnan, INT_MIN),
        conversion<float, ui>(fnan, 0u),
        conversion<double, uc>(dnan, 0),
        conversion<double, us>(dnan, 0),
        conversion<double, int>(dnan, INT_MIN),
        conversion<double, ui>(dnan, 0u),
        conversion<double, int>(inf, INT_MAX),
        conversion<double, us>(-inf, 0),
        conversion<us, float>(65535, 65535.0f),
        conversion<float, double>(fnan, dnan),
    };
    for (const Conversion& c : cases)
        EXPECT_TRUE(c.holds()) << c.text;
}

// One conversion rule for the whole system: a field and the pixel storage of an image
// give the same bytes for every pair of different types.
TEST(ScalarFieldConversion, SameBytesAsPixelStorageForAllPairs)
{
    // The fixed seed gives the same source bytes on each run, so a failure can be repeated.
    std::mt19937_64 random(29);
    int pairs = 0;
    forEachElementType([&]<typename S>() {
        ScalarField<S> source(61, 17, identity);
        // The elements are overwritten byte by byte with random bits instead of chosen numbers.
        // For the floating-point types this reaches huge, tiny and negative values and can also
        // hit NaN, which a fill with ordinary numbers would miss.
        auto* bytes = reinterpret_cast<unsigned char*>(source.GetDataT().GetRawPointer());
        for (std::uint64_t i = 0; i < source.size() * sizeof(S); ++i)
            bytes[i] = static_cast<unsigned char>(random());
        forEachElementType([&]<typename T>() {
            if constexpr (!std::is_same_v<S, T>)
            {
                ++pairs;
                const ScalarField<T> field = CreateScalarFieldCopyOfType<T>(source);
                const ImageData<T> pixels = CreateImageDataCopyOfType<T>(source.GetDataT(), true);
                EXPECT_EQ(bytesOf(field.GetDataT()), bytesOf(pixels)) << typeid(S).name() << " to " << typeid(T).name();
                // The converting constructor has to follow the same rule as the free function.
                EXPECT_EQ(bytesOf(ScalarField<T>(source).GetDataT()), bytesOf(pixels));
            }
        });
    });
    // Six element types give 6 × 5 = 30 ordered pairs of different types. The count fails if the
    // nested loops skip a pair, and has to be changed when an element type is added.
    EXPECT_EQ(pairs, 30);
}

TEST(ScalarFieldConversion, ScaleIsCopiedNotAdjusted)
{
    ScalarField<float> source = filled<float>(3, 2, 1.25f);
    source.SetScaleI(Hn::LinearScale(0.01, 3.0, "mm", "height"));
    ScalarField<unsigned char> converted = CreateScalarFieldCopyOfType<unsigned char>(source);
    // The scale stays the same although the elements lose their fraction: 1.25 becomes 1, so the
    // scaled value moves from 0.01 × 1.25 + 3 = 3.0125 to 3.01.
    EXPECT_EQ(converted.GetScaleI(), source.GetScaleI());
    EXPECT_EQ(converted.GetWidth(), 3u);
    EXPECT_EQ(converted.GetHeight(), 2u);
    EXPECT_EQ(valuesOf(converted), std::vector<unsigned char>(6, 1));
    converted.SetScaleI(Hn::LinearScale(1.0, 0.0, "", ""));
    EXPECT_EQ(source.GetScaleI().getFactor(), 0.01);

    // A width of 0 leaves no elements to convert, yet the height of 4 has to survive.
    const ScalarField<double> empty = CreateScalarFieldCopyOfType<double>(filled<int>(0, 4, 0));
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.GetHeight(), 4u);

    // The same type gives an independent copy.
    ScalarField<float> copy = CreateScalarFieldCopyOfType<float>(source);
    EXPECT_NE(copy.GetSharedDataT(), source.GetSharedDataT());
    copy.SetPixel(0, 0, 9.0f);
    EXPECT_EQ(source.GetPixel(0, 0), 1.25f);
}

TEST(ScalarFieldConversion, CastOrCreateAvoidsCopies)
{
    std::shared_ptr<const ScalarFieldVariant> floats = std::make_shared<ScalarField<float>>(filled<float>(2, 2, 2.5f));
    const auto same = CastOrCreateScalarFieldCopyOfType<float>(floats);
    // The very same object comes back, not just a second field on the same storage.
    EXPECT_EQ(same.get(), floats.get());

    std::shared_ptr<const ScalarFieldVariant> doubles =
        std::make_shared<ScalarField<double>>(filled<double>(2, 2, 2.5));
    const auto converted = CastOrCreateScalarFieldCopyOfType<float>(doubles);
    // The static types of the two pointers differ, so the bare addresses are compared.
    EXPECT_NE(static_cast<const void*>(converted.get()), static_cast<const void*>(doubles.get()));
    EXPECT_EQ(valuesOf(*converted), std::vector<float>(4, 2.5f));
    EXPECT_EQ(valuesOf(CastScalarFieldTo<double>(*doubles)), std::vector<double>(4, 2.5));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [] { CastOrCreateScalarFieldCopyOfType<float>(std::shared_ptr<const ScalarFieldVariant>()); }),
              "Scalar field is null");

    // The rvalue form moves a field of the type and leaves another type alone.
    ScalarField<int> ints = filled<int>(3, 1, 4);
    // Taken before the move, because `ints` gives up its storage there. Equality afterwards shows
    // that the elements were handed over and not copied.
    const auto storage = ints.GetSharedDataT();
    const ScalarField<int> moved = CastOrCreateScalarFieldCopyOfType<int>(std::move(ints));
    EXPECT_EQ(moved.GetSharedDataT(), storage);
    EXPECT_EQ(ints.GetSharedDataT(), nullptr);
    ScalarField<int> kept = filled<int>(3, 1, 4);
    // std::move only permits a move. With int to double there is nothing to take over, so the
    // elements are converted and `kept` remains usable.
    const ScalarField<double> asDouble = CastOrCreateScalarFieldCopyOfType<double>(std::move(kept));
    EXPECT_EQ(valuesOf(asDouble), std::vector<double>(3, 4.0));
    EXPECT_EQ(valuesOf(kept), std::vector<int>(3, 4));

    // This field's type is not one of the element types, so the conversion has no source type to
    // choose and throws.
    RgbCodedField rgb(1, 1, identity);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { CreateScalarFieldCopyOfType<float>(rgb); }),
              "Unsupported scalar field type");
}
