// Pixel packings of cine images, the 10-to-12-bit table and the value fixes.

#include "Core/Sets/Cine/CineFileBuilder.h"
#include "Core/Sets/Cine/CinePixels.h"

#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <random>

using namespace SetApi::Cine;

namespace
{
//! Bits [first, first + count) of a byte stream, most significant bit of byte 0 first.
std::uint16_t bitsAt(const std::vector<std::uint8_t>& bytes, std::size_t first, int count)
{
    // Builds the value one bit at a time, so it is slow but easy to check against. Bit 10, for
    // example, lies in byte 1 and is shifted down by 7 - 2 = 5. At most 16 bits fit the result,
    // and the caller must keep first + count within the stream, since nothing is checked here.
    std::uint16_t value = 0;
    for (int b = 0; b < count; ++b)
    {
        const std::size_t at = first + b;
        value = std::uint16_t((value << 1) | ((bytes[at / 8] >> (7 - at % 8)) & 1));
    }
    return value;
}
} // namespace

// Runs each case through the whole-buffer unpacker and then through the single-pixel reader, so
// both must agree with the values worked out by hand.
TEST(CinePixels, PackedBytesDecodeToTheirValues)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool tenBit;
        std::vector<std::uint16_t> expected;
    };
    // In the four-pixel case the 40 bits split into tens: 0000000000, 0100000000, 0011000000 and
    // 0000000100, which are 0, 256, 192 and 4. The odd 12-bit case needs 36 bits, so the low half
    // of its last byte, 0xA, belongs to no pixel.
    const Case cases[] = {
        {"10-bit all ones", {0xFF, 0xC0}, true, {1023}},
        {"10-bit one", {0x00, 0x40}, true, {1}},
        {"10-bit four pixels", {0x00, 0x10, 0x03, 0x00, 0x04}, true, {0, 256, 192, 4}},
        {"12-bit pair", {0xAB, 0xCD, 0xEF}, false, {0xABC, 0xDEF}},
        {"12-bit odd count", {0x12, 0x34, 0x56, 0x78, 0x9A}, false, {0x123, 0x456, 0x789}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 0xFFFF fits in neither 10 nor 12 bits, so an entry the unpacker leaves untouched shows
        // up as a mismatch.
        std::vector<std::uint16_t> values(c.expected.size(), 0xFFFF);
        if (c.tenBit)
            unpackMono10g(c.bytes, values);
        else
            unpackMono12g(c.bytes, values);
        EXPECT_EQ(values, c.expected);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(c.tenBit ? getPixelMono10g(std::span<const std::uint8_t>(c.bytes), i)
                               : getPixelMono12g(std::span<const std::uint8_t>(c.bytes), i),
                      c.expected[i]);
    }
}

// Counts from 1 to 23 cover full groups (four 10-bit values in 5 bytes, two 12-bit values in 3) as
// well as every possible remainder after them.
TEST(CinePixels, UnpackingAgreesWithABitStreamForEveryCount)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (std::size_t count = 1; count <= 23; ++count)
    {
        SCOPED_TRACE(count);
        // More bytes than either packing needs, so this also shows that surplus input at the end
        // is accepted.
        std::vector<std::uint8_t> bytes(count * 2 + 2);
        for (std::uint8_t& b : bytes)
            b = std::uint8_t(random());
        std::vector<std::uint16_t> ten(count), twelve(count);
        unpackMono10g(bytes, ten);
        unpackMono12g(bytes, twelve);
        for (std::size_t i = 0; i < count; ++i)
        {
            ASSERT_EQ(ten[i], bitsAt(bytes, 10 * i, 10)) << i;
            ASSERT_EQ(twelve[i], bitsAt(bytes, 12 * i, 12)) << i;
        }
        // The packers of the test files are the inverse.
        EXPECT_EQ(CineTest::pack10(ten).size(), (count * 10 + 7) / 8);
        // Packed data is now unpacked from the packer's own output instead of the oversized
        // buffer. Three 10-bit values, for example, come as (30 + 7) / 8 = 4 bytes.
        std::vector<std::uint16_t> again(count);
        unpackMono10g(CineTest::pack10(ten), again);
        EXPECT_EQ(again, ten);
        unpackMono12g(CineTest::pack12(twelve), again);
        EXPECT_EQ(again, twelve);
    }
}

// The byte count must cover the bits of all values, rounded up to whole bytes; otherwise the call
// throws.
TEST(CinePixels, TooFewPackedBytesAreRefusedNotOverrun)
{
    struct Case
    {
        std::size_t bytes;
        std::size_t count;
        bool tenBit;
        bool fits;
    };
    // Each fitting case uses the smallest sufficient size and is paired with one byte less. Three
    // 10-bit values take 30 bits and so 4 bytes, while 3 bytes hold only 24 bits. Zero values from
    // zero bytes is valid.
    const Case cases[] = {
        {2, 1, true, true},  {1, 1, true, false},  {5, 4, true, true},  {4, 4, true, false},
        {4, 3, true, true},  {3, 3, true, false},  {3, 2, false, true}, {2, 2, false, false},
        {2, 1, false, true}, {1, 1, false, false}, {0, 0, true, true},  {0, 0, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.bytes << " bytes, " << c.count << " values, 10-bit " << c.tenBit);
        const std::vector<std::uint8_t> bytes(c.bytes, 0x5A);
        std::vector<std::uint16_t> values(c.count);
        const auto unpack = [&] {
            if (c.tenBit)
                unpackMono10g(bytes, values);
            else
                unpackMono12g(bytes, values);
        };
        if (c.fits)
            EXPECT_NO_THROW(unpack());
        else
            EXPECT_THROW(unpack(), RTE::VerificationFailed);
    }
    // Two bytes hold pixel 0 in either packing, but pixel 1 ends at bit 20 or bit 24 and needs a
    // third byte. With a single byte even 12-bit pixel 0 is incomplete.
    const std::vector<std::uint8_t> two = {0xFF, 0xC0};
    EXPECT_THROW(getPixelMono10g(std::span<const std::uint8_t>(two), 1), RTE::VerificationFailed);
    EXPECT_THROW(getPixelMono12g(std::span<const std::uint8_t>(two).first(1), 0), RTE::VerificationFailed);
    EXPECT_THROW(getPixelMono12g(std::span<const std::uint8_t>(two), 1), RTE::VerificationFailed);
}

TEST(CinePixels, LinearisationTableHoldsThePublishedValues)
{
    const std::pair<std::size_t, std::uint16_t> telling[] = {
        {0, 2}, {1, 5}, {2, 6}, {10, 14}, {100, 98}, {500, 952}, {1000, 3947}, {1014, 4064},
    };
    for (const auto& [index, value] : telling)
        EXPECT_EQ(LUT10bit[index], value) << index;
    // The top nine entries are all saturated at the 12-bit maximum.
    for (std::size_t i = 1015; i < 1024; ++i)
        EXPECT_EQ(LUT10bit[i], 4095) << i;
    // The table may repeat a value but never falls, so a brighter input cannot come out darker.
    for (std::size_t i = 1; i < LUT10bit.size(); ++i)
        ASSERT_LE(LUT10bit[i - 1], LUT10bit[i]) << i;
    // Values beyond 10 bits take the last entry.
    std::vector<std::uint16_t> values = {0, 1, 1023, 1024, 65535};
    applyLookupTable10bit(values);
    EXPECT_EQ(values, (std::vector<std::uint16_t>{2, 5, 4095, 4095, 4095}));
}

// A value of 0xFF00 or more counts as bad and is replaced from the same row. Columns 0 and 1 have
// no source two columns to the left and keep what they hold.
TEST(CinePixels, BadPixelsTakeTheValueTwoColumnsLeft)
{
    struct Case
    {
        const char* name;
        std::uint32_t width, height;
        std::vector<std::uint16_t> values, expected;
    };
    // The chain case fixes the left-to-right order: column 2 takes 9 from column 0, then column 4
    // takes the 9 already written to column 2. In the second row of the last case the source
    // itself is 0xFF00, and that value is copied as it is.
    const Case cases[] = {
        {"first two columns stay", 4, 1, {0xFF00, 0xFFFF, 7, 8}, {0xFF00, 0xFFFF, 7, 8}},
        {"just below the limit stays", 3, 1, {1, 2, 0xFEFF}, {1, 2, 0xFEFF}},
        {"replaced", 4, 1, {1, 2, 0xFF00, 0xFFFF}, {1, 2, 1, 2}},
        {"chain uses the replacement", 5, 1, {9, 3, 0xFF10, 4, 0xFF20}, {9, 3, 9, 4, 9}},
        {"rows are separate", 3, 2, {5, 6, 0xFF00, 0xFF00, 8, 0xFFFF}, {5, 6, 5, 0xFF00, 8, 0xFF00}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint16_t> values = c.values;
        fixBadPixels(values, c.width, c.height);
        EXPECT_EQ(values, c.expected) << c.name;
    }
    // A 3 x 2 image needs six values, so five are refused.
    std::vector<std::uint16_t> small(5);
    EXPECT_THROW(fixBadPixels(small, 3, 2), RTE::VerificationFailed);
}

// The expected result is low + (value - black) * (high - low) / (white - black), held within low
// and high.
TEST(CinePixels, BlackWhiteRangeMapsLinearlyAndClamps)
{
    struct Case
    {
        std::uint16_t value;
        std::int32_t black, white, low, high;
        std::uint16_t expected;
    };
    // Value 15 in 10 to 20 gives 100 + 5 * 100 / 10 = 150. Value 11 gives 65535 / 10 = 6553.5, cut
    // to 6553 and not rounded up. In the last case the product before clamping would be 65535 *
    // 65535, which exceeds a signed 32-bit integer.
    const Case cases[] = {
        {64, 64, 4064, 0, 4095, 0},  {4064, 64, 4064, 0, 4000, 4000},  {2064, 64, 4064, 0, 4000, 2000},
        {0, 64, 4064, 0, 4095, 0},   {65535, 64, 4064, 0, 4095, 4095}, {30, 10, 20, 100, 200, 200},
        {15, 10, 20, 100, 200, 150}, {11, 10, 20, 0, 65535, 6553},     {65535, 0, 1, 0, 65535, 65535},
    };
    for (const Case& c : cases)
    {
        // Only one value is passed as the count, so the 77 behind it must survive.
        std::vector<std::uint16_t> values = {c.value, 77};
        applyBlackWhiteRangeToImage(values, 1, c.black, c.white, c.low, c.high);
        EXPECT_EQ(values[0], c.expected) << c.value << " in [" << c.black << ", " << c.white << "]";
        EXPECT_EQ(values[1], 77) << "beyond the count";
    }
    // White must lie above black, so equal and reversed limits are refused, as is a count of three
    // for two values.
    std::vector<std::uint16_t> values = {1, 2};
    EXPECT_THROW(applyBlackWhiteRangeToImage(values, 2, 100, 100, 0, 4095), RTE::VerificationFailed);
    EXPECT_THROW(applyBlackWhiteRangeToImage(values, 2, 100, 50, 0, 4095), RTE::VerificationFailed);
    EXPECT_THROW(applyBlackWhiteRangeToImage(values, 3, 0, 50, 0, 4095), RTE::VerificationFailed);
}
