/*
 * Tests a codec that packs 16-bit words into 12 bits each, so that two words take three bytes and
 * an odd last word takes two. One table of words and packed bytes drives both the packing and the
 * unpacking test. Further tests cover the size functions, a long round trip, and random input
 * checked against the layout written out as arithmetic. The last one checks that a refused call
 * returns its code and leaves the destination and its size alone.
 */
#include "CompressionTestSupport.h"

#include "Core/Common/TwelveBitCompression.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace CompressionTest;

namespace
{
// The words going in and coming out are listed separately because packing drops bits 12 to 15:
// 0xF123 comes back as 0x0123.
struct PackCase
{
    const char* label;
    std::vector<std::uint16_t> words;
    // Hex bytes in order. For 0x0123 and 0x0456 they are 23 (low byte of the first word), 15 (its
    // top nibble 1, then the middle nibble 5 of the second word) and 64 (low nibble 6, then top
    // nibble 4 of the second word).
    const char* packed;
    std::vector<std::uint16_t> unpacked;
};

// Word pairs and odd tail words with the bytes they pack into.
const PackCase packCases[] = {
    {"pair", {0x0123, 0x0456}, "23 15 64", {0x0123, 0x0456}},
    {"single word", {0x0ABC}, "BC A0", {0x0ABC}},
    {"bits 12-15 dropped", {0xF123}, "23 10", {0x0123}},
    {"pair then odd word", {0x0123, 0x0456, 0x0ABC}, "23 15 64 BC A0", {0x0123, 0x0456, 0x0ABC}},
    {"extremes", {0x0FFF, 0x0000, 0x0000, 0x0FFF}, "FF F0 00 00 0F FF", {0x0FFF, 0x0000, 0x0000, 0x0FFF}},
    {"high bits of both", {0xFFFF, 0xFFFF}, "FF FF FF", {0x0FFF, 0x0FFF}},
    {"nibbles apart", {0x0A01, 0x0CB2}, "01 AB 2C", {0x0A01, 0x0CB2}},
    {"empty", {}, "", {}},
};

TEST(TwelveBitCompression, PacksWordPairsAndOddWords)
{
    RTE::C_12bit codec;
    for (const auto& c : packCases)
    {
        const Bytes source = WordImages::toBytes(c.words);
        Bytes out(codec.GetCompressionSizeLimit(source.size()), 0xEE);
        // Goes in as the capacity of out and comes back as the number of bytes written, so it must
        // be set before each call.
        unsigned long size = out.size();
        ASSERT_EQ(codec.Compress(source.data(), source.size(), out.data(), size), 0) << c.label;
        // Cuts off the unused part of the buffer, which still holds fill bytes, before the
        // comparison.
        out.resize(size);
        EXPECT_EQ(TestSupport::toHex(out), c.packed) << c.label;
    }
}

TEST(TwelveBitCompression, UnpacksWordPairsAndOddWords)
{
    RTE::C_12bit codec;
    for (const auto& c : packCases)
    {
        Bytes out;
        // The destination size is two bytes per unpacked word, so 3 packed bytes need 4 and a
        // 2-byte tail needs 2 more.
        ASSERT_EQ(decompressInto(codec, TestSupport::fromHex(c.packed), c.unpacked.size() * 2, out), 0) << c.label;
        EXPECT_EQ(out, WordImages::toBytes(c.unpacked)) << c.label;
    }
}

TEST(TwelveBitCompression, Sizes)
{
    RTE::C_12bit codec;
    // (source bytes, packed bytes, size limit)
    const std::tuple<unsigned long, unsigned long, unsigned long> cases[] = {
        {0, 0, 4},
        {2, 2, 5},
        {4, 3, 7},
        {6, 5, 8},
        {8, 6, 10},
        {1000, 750, 754},
        {4000000000ul, 3000000000ul, 3000000004ul},
    };
    for (const auto& [n, packed, limit] : cases)
    {
        // The limit is three quarters of the source size, rounded down, plus 4: for 6 bytes that
        // is 4 + 4 = 8. Multiplying by 3 before dividing would overflow for very large sizes.
        EXPECT_EQ(codec.GetCompressionSizeLimit(n), limit) << n;
        // Every 4 source bytes become 3, and a remaining word of 2 bytes stays 2: 6 bytes give 3 +
        // 2 = 5.
        EXPECT_EQ(RTE::C_12bit::packedSize(n), packed) << n;
        EXPECT_EQ(RTE::C_12bit::unpackedSize(packed), n) << n;
        EXPECT_LE(packed, limit) << n;
    }
    // No overflow for the largest sizes.
    EXPECT_EQ(codec.GetCompressionSizeLimit(~0ul), (~0ul / 4) * 3 + 2 + 4);
}

// Every 12-bit value survives, in both positions of a pair and as the odd last word.
TEST(TwelveBitCompression, EveryValueRoundTrips)
{
    RTE::C_12bit codec;
    std::vector<std::uint16_t> words;
    for (std::uint16_t v = 0; v < 4096; ++v)
        words.push_back(v);
    words.push_back(0x0FFF);
    for (std::uint16_t v = 0; v < 4096; ++v)
        words.push_back(static_cast<std::uint16_t>(4095 - v));
    // The 8193 words make 16386 bytes, which pack into 4096 * 3 + 2 = 12290. All values are below
    // 4096, so no bits are dropped and the result can equal the source.
    const Bytes source = WordImages::toBytes(words);
    ASSERT_EQ(words.size() % 2, 1u);
    const Bytes packed = compressed(codec, source);
    EXPECT_EQ(packed.size(), RTE::C_12bit::packedSize(source.size()));
    Bytes out;
    ASSERT_EQ(decompressInto(codec, packed, source.size(), out), 0);
    EXPECT_EQ(out, source);
}

// Unpacking random bytes agrees with the arithmetic definition of the layout.
TEST(TwelveBitCompression, UnpackingMatchesLayoutDefinition)
{
    RTE::C_12bit codec;
    // No size here leaves a remainder of 1 when divided by 3, because the codec refuses such
    // input.
    for (const std::size_t n : {0u, 2u, 3u, 5u, 6u, 299u, 300u})
    {
        const Bytes packed = randomBytes(n, static_cast<std::uint32_t>(n));
        std::vector<std::uint16_t> expected;
        std::size_t i = 0;
        for (; i + 3 <= n; i += 3)
        {
            // Uses division and remainder in place of shifts, as an independent statement of the
            // layout. For the bytes 23 15 64 the first word is 0x23 + 256 * 1 = 0x123 and the
            // second is (5 * 16 + 6) + 256 * 4 = 0x456.
            const unsigned b0 = packed[i], b1 = packed[i + 1], b2 = packed[i + 2];
            expected.push_back(static_cast<std::uint16_t>(b0 + 256 * (b1 / 16)));
            expected.push_back(static_cast<std::uint16_t>(((b1 % 16) * 16 + b2 / 16) + 256 * (b2 % 16)));
        }
        // Two bytes left over hold one word. The low nibble of the second byte is random here and
        // must not affect the result.
        if (n - i == 2)
            expected.push_back(static_cast<std::uint16_t>(packed[i] + 256 * (packed[i + 1] / 16)));
        Bytes out;
        ASSERT_EQ(decompressInto(codec, packed, expected.size() * 2, out), 0) << n;
        EXPECT_EQ(out, WordImages::toBytes(expected)) << n;
    }
}

// One refused call. The flag compress picks the direction, and code is what the call must return.
struct FailureCase
{
    const char* label;
    bool compress;
    std::size_t sourceSize;
    std::size_t capacity;
    int code;
    const char* text;
};

TEST(TwelveBitCompression, Failures)
{
    // The short destinations are one byte too small: 8 source bytes pack into 6 but get 5, and 6
    // packed bytes unpack into 8 but get 7. A packed size of 1 or 4 leaves a single byte over, too
    // little for a 12-bit word.
    const FailureCase cases[] = {
        {"odd source", true, 3, 100, 2, "Source size must be multiple of 2 (for words)."},
        {"odd single byte", true, 1, 100, 2, "Source size must be multiple of 2 (for words)."},
        {"packed size 4", false, 4, 100, -3, "Packed 12bit data size must not be 1 more than a multiple of 3."},
        {"packed size 1", false, 1, 100, -3, "Packed 12bit data size must not be 1 more than a multiple of 3."},
        {"pack: destination short", true, 8, 5, 3, "Destination memory too small."},
        {"pack: odd word, destination short", true, 6, 4, 3, "Destination memory too small."},
        {"unpack: destination short", false, 6, 7, 3, "Destination memory too small."},
        {"unpack: trailing word, destination short", false, 5, 5, 3, "Destination memory too small."},
    };
    RTE::C_12bit codec;
    for (const auto& c : cases)
    {
        const Bytes source = randomBytes(c.sourceSize, 1);
        // The known fill makes a partial write visible when the buffer is compared afterwards.
        Bytes out(c.capacity, 0x5A);
        unsigned long size = c.capacity;
        const int code = c.compress ? codec.Compress(source.data(), source.size(), out.data(), size)
                                    : codec.Decompress(source.data(), source.size(), out.data(), size);
        EXPECT_EQ(code, c.code) << c.label;
        EXPECT_EQ(size, c.capacity) << c.label << ": size unchanged";
        EXPECT_EQ(out, Bytes(c.capacity, 0x5A)) << c.label << ": nothing written";
        // The message is looked up from the code that was returned, which ties the two together.
        EXPECT_EQ(codec.GetErrorMessage(code), c.text) << c.label;
    }
}
} // namespace
