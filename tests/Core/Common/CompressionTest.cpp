/*
 * Checks the codecs through return codes, reported sizes, error texts and output bytes. The first
 * tests run the same expectations over directCodecs(), then blocks are exchanged with zlib and LZ4
 * called directly, and the last groups pin the limits and failures of single codecs. In Compress
 * and Decompress the size argument carries the destination capacity in and the byte count out, so
 * many checks look at its value after success and after failure. Input comes from seeded
 * generators, which keeps the runs repeatable.
 */
#include "CompressionTestSupport.h"

#include "Core/Common/LZ4Compression.h"
#include "Core/Common/UncompressedCompression.h"
#include "Core/Common/ZlibCompression.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

using namespace CompressionTest;

namespace
{
// ---------------------------------------------------------------------------
// Behaviour every codec shares.

TEST(Compression, IdentityOfEveryCodec)
{
    for (const auto& c : directCodecs())
    {
        const auto codec = c.make();
        EXPECT_EQ(codec->GetPluginName(), "Halvoren.Compression") << c.type;
        EXPECT_EQ(codec->GetPluginType(), c.type);
        EXPECT_EQ(codec->GetPluginDescription(), c.description) << c.type;
    }
}

TEST(Compression, NullDestinationIsRefusedFirst)
{
    const Bytes source = WordImages::toBytes({1, 2, 3, 4});
    for (const auto& c : directCodecs())
    {
        const auto codec = c.make();
        for (bool compress : {true, false})
        {
            // An arbitrary marker that is large enough to rule out a capacity error. It must
            // survive the call, since a refused call may not report a size. The source is no valid
            // Zlib stream either, so code 1 instead of -3 shows that the destination is tested
            // before decoding starts.
            unsigned long size = 12345;
            const int code = compress ? codec->Compress(source.data(), source.size(), nullptr, size)
                                      : codec->Decompress(source.data(), source.size(), nullptr, size);
            EXPECT_EQ(code, 1) << c.type << (compress ? " compress" : " decompress");
            EXPECT_EQ(size, 12345u) << c.type;
        }
        EXPECT_EQ(codec->GetErrorMessage(1), "No destination memory defined.") << c.type;
        EXPECT_EQ(codec->GetErrorMessage(0), "No error") << c.type;
    }
}

TEST(Compression, SettingsAreIgnored)
{
    RTE::ParameterMap settings{{"Columns", 640}, {"Rows", 480}, {"Parallel", true}, {"FixedBits", 12}};
    for (const auto& c : directCodecs())
    {
        const auto codec = c.make();
        codec->SetParameters(settings);
        EXPECT_TRUE(codec->GetParameters().empty()) << c.type;
        // The same map goes to the next codec, so it must still hold its four entries after each
        // call.
        EXPECT_EQ(settings.size(), 4u) << c.type;
    }
}

TEST(Compression, RoundTripOfWordData)
{
    // Word data with values below 4096, so that every codec is lossless; sizes
    // cover empty, single word, odd word count and several compression blocks.
    for (const std::size_t words : {0u, 1u, 2u, 3u, 5u, 1000u, 70001u})
    {
        // The word count doubles as the seed, so each size gets its own repeatable data. A word
        // takes two bytes: 70001 words make 140002 bytes.
        const Bytes source = imageLikeBytes(words, static_cast<std::uint32_t>(words));
        for (const auto& c : directCodecs())
        {
            const auto codec = c.make();
            const Bytes packed = compressed(*codec, source);
            Bytes unpacked;
            // For 0 words the destination capacity is 0 too, and the codec must still report
            // success with an empty result.
            ASSERT_EQ(decompressInto(*codec, packed, source.size(), unpacked), 0) << c.type << " " << words;
            EXPECT_EQ(unpacked, source) << c.type << " " << words;
        }
    }
}

TEST(Compression, SameObjectServesManyBlocks)
{
    for (const auto& c : directCodecs())
    {
        const auto codec = c.make();
        const Bytes a = imageLikeBytes(300, 1);
        const Bytes b = imageLikeBytes(77, 2);
        // Both blocks are packed before either is unpacked, and the second is unpacked first. A
        // codec that carried state from one call into the next would mix them up here.
        const Bytes packedA = compressed(*codec, a);
        const Bytes packedB = compressed(*codec, b);
        Bytes out;
        ASSERT_EQ(decompressInto(*codec, packedB, b.size(), out), 0) << c.type;
        EXPECT_EQ(out, b) << c.type;
        ASSERT_EQ(decompressInto(*codec, packedA, a.size(), out), 0) << c.type;
        EXPECT_EQ(out, a) << c.type;
    }
}

// Random bytes and every truncation of a valid block go into destinations of
// exactly the expected size (the sanitizers watch their bounds). A decoder may
// accept a prefix that ends on a unit boundary of its format, but it must then
// report fewer bytes than the whole block.
TEST(Compression, DecodersStayInBoundsOnBadInput)
{
    const Bytes original = imageLikeBytes(600, 7);
    for (const auto& c : directCodecs())
    {
        const auto codec = c.make();
        const Bytes packed = compressed(*codec, original);
        // The loop stops before the full size, so the complete block is never among the cuts. Cut
        // 0 passes an empty input.
        for (std::size_t cut = 0; cut < packed.size(); ++cut)
        {
            const Bytes truncated(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
            Bytes out;
            const int code = decompressInto(*codec, truncated, original.size(), out);
            if (code == 0)
            {
                // Uncompressed shows why success is allowed: a cut at 10 is a valid block of 10
                // bytes, which is still less than the original 1200.
                EXPECT_LT(out.size(), original.size()) << c.type << " cut at " << cut;
            }
        }
        for (std::uint32_t seed = 0; seed < 200; ++seed)
        {
            // The operators * and % group from the left, so the length is 1 + ((seed * 7) % 300)
            // and stays within 1 to 300. Seed 43 gives 301 % 300 = 1 and thus 2 bytes.
            const Bytes noise = randomBytes(1 + seed * 7 % 300, seed);
            for (const std::size_t capacity : {std::size_t{0}, std::size_t{16}, original.size()})
            {
                Bytes out;
                // The return code is ignored on purpose, because noise can be a valid block:
                // Uncompressed accepts it whenever it fits. Only the reported size has to respect
                // the capacity.
                decompressInto(*codec, noise, capacity, out);
                EXPECT_LE(out.size(), capacity) << c.type;
            }
        }
    }
}

// Pairs a codec type with direct library calls for the same format. The size given to unpack is
// the capacity of its output, so it must be at least the original length.
struct PlainLibrary
{
    const char* label;
    const char* codec;
    std::function<Bytes(const Bytes&)> pack;
    std::function<Bytes(const Bytes& packed, std::size_t size)> unpack;
    bool sameAsCodec; // the codec writes exactly these bytes
};

// Packs with zlib alone. The buffer has the size of compressBound(), so running out of room cannot
// be the cause of a failure. The default level goes through compress() and other levels through
// compress2(), so both entry points are compared with the codec.
Bytes zlibPack(const Bytes& source, int level)
{
    Bytes packed(compressBound(source.size()));
    // zlib reads the capacity from this variable and overwrites it with the number of bytes
    // written, which the resize below relies on.
    uLongf length = packed.size();
    const int code = level == Z_DEFAULT_COMPRESSION
                         ? compress(packed.data(), &length, source.data(), source.size())
                         : compress2(packed.data(), &length, source.data(), source.size(), level);
    EXPECT_EQ(code, Z_OK);
    packed.resize(length);
    return packed;
}

Bytes zlibUnpack(const Bytes& packed, std::size_t size)
{
    Bytes out(size);
    uLongf length = out.size();
    EXPECT_EQ(uncompress(out.data(), &length, packed.data(), packed.size()), Z_OK);
    // Shrinking to the reported length makes a short result differ from the source when the caller
    // compares them.
    out.resize(length);
    return out;
}

// LZ4 takes its sizes as int, so this helper is meant for small test blocks. The library returns 0
// on failure, and even an empty input packs to one byte, hence the check for more than 0.
Bytes lz4Pack(const Bytes& source)
{
    Bytes packed(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(source.size()))));
    const int n =
        LZ4_compress_default(reinterpret_cast<const char*>(source.data()), reinterpret_cast<char*>(packed.data()),
                             static_cast<int>(source.size()), static_cast<int>(packed.size()));
    EXPECT_GT(n, 0);
    // EXPECT does not end the function, so a negative result would otherwise become a huge size_t
    // here.
    packed.resize(static_cast<std::size_t>(std::max(n, 0)));
    return packed;
}

Bytes lz4Unpack(const Bytes& packed, std::size_t size)
{
    Bytes out(size);
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()), reinterpret_cast<char*>(out.data()),
                                      static_cast<int>(packed.size()), static_cast<int>(out.size()));
    // Negative values are errors of the decoder, while 0 is a valid result for an empty block.
    // That is why 0 is accepted here but not in lz4Pack.
    EXPECT_GE(n, 0);
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

// Blocks of the codecs are those of the plain libraries, both ways.
TEST(Compression, InteroperatesWithPlainLibraries)
{
    // The level 9 row expects different bytes: the codec matches compress(), which uses the
    // default level, and zlib also notes the level in the stream header. Decoding must work both
    // ways all the same, as the level does not change the format.
    const PlainLibrary libraries[] = {
        {"compress/uncompress", "Zlib", [](const Bytes& s) { return zlibPack(s, Z_DEFAULT_COMPRESSION); }, zlibUnpack,
         true},
        {"compress2 level 9", "Zlib", [](const Bytes& s) { return zlibPack(s, Z_BEST_COMPRESSION); }, zlibUnpack,
         false},
        {"LZ4_compress_default/LZ4_decompress_safe", "LZ4", lz4Pack, lz4Unpack, true},
    };
    const Bytes source = imageLikeBytes(20000, 3);
    for (const auto& library : libraries)
    {
        const auto codec = RTE::CreateCompression(library.codec);
        ASSERT_NE(codec, nullptr) << library.codec;
        const Bytes ours = compressed(*codec, source);
        EXPECT_EQ(library.unpack(ours, source.size()), source) << library.label << ": codec block, plain decoding";

        const Bytes theirs = library.pack(source);
        // For a row with sameAsCodec false this demands a difference and does not merely tolerate
        // one.
        EXPECT_EQ(ours == theirs, library.sameAsCodec) << library.label;
        Bytes out;
        // The 100 spare bytes show that the reported size comes from the decoded data and not from
        // the capacity.
        ASSERT_EQ(decompressInto(*codec, theirs, source.size() + 100, out), 0) << library.label;
        EXPECT_EQ(out, source) << library.label << ": plain block, codec decoding";
    }
}

struct ErrorText
{
    const char* codec;
    int code;
    std::string text;
};

TEST(Compression, ErrorTextsOfEveryCodec)
{
    // Uncompressed, Zlib and 12bit answer "No error" for codes they do not know, and the meaning
    // of a code depends on the codec: 2 is a small destination for Uncompressed but unknown to
    // Zlib. LZ4 instead puts the negated code into its text for values outside -1 to 3, so -2
    // reads as 2 bytes and 7 as -7. INT_MIN has no positive counterpart in int, so 2147483648 is
    // reached only if the negation is done in a wider type.
    const ErrorText cases[] = {
        {"Uncompressed", 0, "No error"},
        {"Uncompressed", 1, "No destination memory defined."},
        {"Uncompressed", 2, "Destination memory too small."},
        {"Uncompressed", 7, "No error"},
        {"Uncompressed", -1, "No error"},

        {"Zlib", -6, "Zlib: Z_VERSION_ERROR"},
        {"Zlib", -5, "Zlib: Z_BUF_ERROR"},
        {"Zlib", -4, "Zlib: Z_MEM_ERROR"},
        {"Zlib", -3, "Zlib: Z_DATA_ERROR"},
        {"Zlib", -2, "Zlib: Z_STREAM_ERROR"},
        {"Zlib", -1, "Zlib: Z_ERRNO"},
        {"Zlib", 0, "No error"},
        {"Zlib", 1, "No destination memory defined."},
        {"Zlib", 2, "No error"},
        {"Zlib", 7, "No error"},
        {"Zlib", -7, "No error"},

        {"LZ4", 0, "No error"},
        {"LZ4", 1, "No destination memory defined."},
        {"LZ4", 2, "LZ4: compressed data does not fit into the destination memory."},
        {"LZ4", 3, "LZ4: data block exceeds the size limit of LZ4."},
        {"LZ4", -1, "Empty input or output buffer."},
        {"LZ4", -2, "LZ4 decompression failed after reading 2 bytes."},
        {"LZ4", -12345, "LZ4 decompression failed after reading 12345 bytes."},
        {"LZ4", 7, "LZ4 decompression failed after reading -7 bytes."},
        {"LZ4", INT_MIN, "LZ4 decompression failed after reading 2147483648 bytes."},

        {"12bit", 0, "No error"},
        {"12bit", 1, "No destination memory defined."},
        {"12bit", 2, "Source size must be multiple of 2 (for words)."},
        {"12bit", 3, "Destination memory too small."},
        {"12bit", -3, "Packed 12bit data size must not be 1 more than a multiple of 3."},
        {"12bit", 7, "No error"},
    };
    for (const auto& c : cases)
    {
        // No block is processed before the question, so the text has to follow from the code
        // alone.
        const auto codec = RTE::CreateCompression(c.codec);
        ASSERT_NE(codec, nullptr) << c.codec;
        EXPECT_EQ(codec->GetErrorMessage(c.code), c.text) << c.codec << " " << c.code;
    }
}

// ---------------------------------------------------------------------------
// Uncompressed

TEST(UncompressedCompression, CopiesBothWays)
{
    RTE::C_Uncompressed codec;
    const Bytes source = TestSupport::fromHex("00 01 FE FF 80");
    EXPECT_EQ(codec.GetCompressionSizeLimit(5), 5u);
    EXPECT_EQ(codec.GetCompressionSizeLimit(0), 0u);
    for (bool compress : {true, false})
    {
        // The destination is three bytes longer than the source. The filler must remain in those
        // bytes, and size must drop from 8 to 5.
        Bytes out(8, 0xAA);
        unsigned long size = out.size();
        const int code = compress ? codec.Compress(source.data(), source.size(), out.data(), size)
                                  : codec.Decompress(source.data(), source.size(), out.data(), size);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(size, 5u);
        EXPECT_EQ(TestSupport::toHex(out), "00 01 FE FF 80 AA AA AA");
    }
}

TEST(UncompressedCompression, EmptyBlock)
{
    RTE::C_Uncompressed codec;
    unsigned char destination = 0x55;
    unsigned long size = 1;
    // A null source is acceptable with length 0. The destination is a real byte, so the null check
    // does not apply, and its marker must stay untouched.
    EXPECT_EQ(codec.Compress(nullptr, 0, &destination, size), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(destination, 0x55);
}

TEST(UncompressedCompression, RefusesTooSmallDestination)
{
    RTE::C_Uncompressed codec;
    const Bytes source(10, 0x11);
    Bytes out(9, 0);
    unsigned long size = out.size();
    // Ten bytes do not fit into nine, and nothing may be copied in part: both the buffer and the
    // size keep their old values.
    EXPECT_EQ(codec.Decompress(source.data(), source.size(), out.data(), size), 2);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(out, Bytes(9, 0));
}

// ---------------------------------------------------------------------------
// Zlib

TEST(ZlibCompression, SizeLimitIsZlibBound)
{
    RTE::C_Zlib codec;
    // The last value lies above the 32-bit range and would show a limit computed in a narrower
    // type. It needs an unsigned long of 64 bits.
    for (unsigned long n : {0ul, 1ul, 1000ul, 1ul << 20, 5000000000ul})
        EXPECT_EQ(codec.GetCompressionSizeLimit(n), compressBound(n)) << n;
}

TEST(ZlibCompression, EmptyBlockIsAValidStream)
{
    RTE::C_Zlib codec;
    const Bytes packed = compressed(codec, {});
    // An empty input still packs to eight bytes. A block of no bytes at all is therefore no valid
    // stream, and DecodingFailures expects -3 for it.
    EXPECT_EQ(TestSupport::toHex(packed), "78 9C 03 00 00 00 00 01");
    Bytes out;
    EXPECT_EQ(decompressInto(codec, packed, 4, out), 0);
    EXPECT_TRUE(out.empty());
}

// One way to spoil a good block. The damage function may change the block, the capacity or both,
// and code and text are what decoding must then give.
struct ZlibFailure
{
    const char* label;
    std::function<void(Bytes& packed, std::size_t& capacity)> damage;
    int code;
    const char* text;
};

TEST(ZlibCompression, DecodingFailures)
{
    const Bytes source = imageLikeBytes(2000, 6);
    RTE::C_Zlib codec;
    const Bytes good = compressed(codec, source);
    // uncompress() reports Z_BUF_ERROR when the output is full but Z_DATA_ERROR when the input
    // ends early with room left, so the truncated and empty rows expect -3. The first row lowers
    // the capacity from 4000 to 3999 bytes. The checksum row changes only the last byte, so the
    // error appears after the data itself has been decoded.
    const ZlibFailure cases[] = {
        {"destination one byte short", [](Bytes&, std::size_t& capacity) { --capacity; }, -5, "Zlib: Z_BUF_ERROR"},
        {"damaged header", [](Bytes& p, std::size_t&) { p[0] = 0x77; }, -3, "Zlib: Z_DATA_ERROR"},
        {"damaged checksum", [](Bytes& p, std::size_t&) { p.back() ^= 0x01; }, -3, "Zlib: Z_DATA_ERROR"},
        {"truncated", [](Bytes& p, std::size_t&) { p.resize(p.size() / 2); }, -3, "Zlib: Z_DATA_ERROR"},
        {"empty", [](Bytes& p, std::size_t&) { p.clear(); }, -3, "Zlib: Z_DATA_ERROR"},
    };
    for (const auto& c : cases)
    {
        // Each row works on a fresh copy, so the damage of one does not reach the next.
        Bytes packed = good;
        std::size_t capacity = source.size();
        c.damage(packed, capacity);
        Bytes out;
        const int code = decompressInto(codec, packed, capacity, out);
        EXPECT_EQ(code, c.code) << c.label;
        EXPECT_EQ(codec.GetErrorMessage(code), c.text) << c.label;
    }
}

TEST(ZlibCompression, TooSmallDestinationOnCompression)
{
    RTE::C_Zlib codec;
    // Random bytes hardly shrink, so 1000 of them cannot fit into 100. The reported size is only
    // required to stay within the buffer.
    const Bytes source = randomBytes(1000, 8);
    Bytes out(100);
    unsigned long size = out.size();
    EXPECT_EQ(codec.Compress(source.data(), source.size(), out.data(), size), Z_BUF_ERROR);
    EXPECT_LE(size, out.size());
}

// ---------------------------------------------------------------------------
// LZ4

TEST(LZ4Compression, SizeLimit)
{
    RTE::C_LZ4 codec;
    // The limit is n + n / 255 + 16 with integer division: 255 gives 255 + 1 + 16 = 272, and
    // 1000000 gives 1000000 + 3921 + 16 = 1003937. 2113929216 is the largest input LZ4 accepts,
    // and from one byte more the limit is 0.
    const std::pair<unsigned long, unsigned long> cases[] = {
        {0, 16},
        {1, 17},
        {255, 256 + 16},
        {1000000, 1000000 + 1000000 / 255 + 16},
        {2113929216ul, 2113929216ul + 2113929216ul / 255 + 16},
        {2113929217ul, 0},
        {5000000000ul, 0},
    };
    for (const auto& [n, limit] : cases)
    {
        EXPECT_EQ(codec.GetCompressionSizeLimit(n), limit) << n;
        // Rows with limit 0 are left out because 5000000000 would not survive the cast to int.
        if (limit != 0)
        {
            EXPECT_EQ(codec.GetCompressionSizeLimit(n),
                      static_cast<unsigned long>(LZ4_compressBound(static_cast<int>(n))));
        }
    }
}

TEST(LZ4Compression, EmptyBlock)
{
    RTE::C_LZ4 codec;
    const Bytes packed = compressed(codec, {});
    // An empty input becomes a block of one byte. Decoding that byte succeeds even with capacity
    // 0, whereas an input of no bytes is an error, as DecodingFailures shows.
    EXPECT_EQ(TestSupport::toHex(packed), "00");
    Bytes out;
    EXPECT_EQ(decompressInto(codec, packed, 0, out), 0);
    EXPECT_TRUE(out.empty());
}

// A block that does not fit used to be reported as success with size 0.
TEST(LZ4Compression, BlockThatDoesNotFitIsAFailure)
{
    RTE::C_LZ4 codec;
    const Bytes source = randomBytes(1000, 11);
    // Even 1000 bytes are too few for 1000 random ones, because LZ4 adds its own length bytes to
    // data it cannot shrink.
    for (const std::size_t capacity : {0ul, 1ul, 500ul, 1000ul})
    {
        Bytes out(capacity);
        // With capacity 0, data() of an empty vector may be null, and the codec would then answer
        // 1 for the missing destination instead of 2. Reserving a byte gives it a real address.
        out.reserve(1);
        unsigned long size = capacity;
        const int code = codec.Compress(source.data(), source.size(), out.data(), size);
        EXPECT_EQ(code, 2) << capacity;
        EXPECT_EQ(size, 0u) << capacity;
        EXPECT_EQ(codec.GetErrorMessage(code), "LZ4: compressed data does not fit into the destination memory.");
    }
}

// Sizes beyond LZ4's int range are refused rather than cut to their low 32 bits.
TEST(LZ4Compression, OversizedBlocksAreRefusedBeforeAnyAccess)
{
    RTE::C_LZ4 codec;
    // This single byte serves as source and destination while the calls claim billions of bytes,
    // so the size must be refused before memory is touched.
    unsigned char byte[1] = {0};
    // The two directions have different limits. Compression stops at LZ4's input maximum of
    // 2113929216, decompression at INT_MAX, so 2 to the power of 31 is the first size refused
    // there.
    const std::pair<unsigned long, bool> cases[] = {
        {2113929217ul, true},     // above LZ4's input limit
        {(1ul << 32) + 10, true}, // low 32 bits would look like 10 bytes
        {(1ul << 31), false},     // above INT_MAX for the decoder
        {(1ul << 32) + 10, false},
    };
    for (const auto& [n, compress] : cases)
    {
        unsigned long size = 1;
        const int code = compress ? codec.Compress(byte, n, byte, size) : codec.Decompress(byte, n, byte, size);
        EXPECT_EQ(code, 3) << n << (compress ? " compress" : " decompress");
    }
    EXPECT_EQ(codec.GetErrorMessage(3), "LZ4: data block exceeds the size limit of LZ4.");
}

TEST(LZ4Compression, HugeCapacityIsUsable)
{
    // A capacity above the 32-bit range must not turn into a small or negative int.
    RTE::C_LZ4 codec;
    const Bytes source = imageLikeBytes(100, 12);
    // The buffer has the codec's own size limit, 200 + 0 + 16 = 216 bytes for 100 words, so it is
    // large enough although the call below claims far more.
    Bytes packed(codec.GetCompressionSizeLimit(source.size()));
    // Cut to 32 bits this value would be 1, and compression would fail for lack of room.
    unsigned long size = (1ul << 32) + 1; // the codec writes far less than the real buffer holds
    ASSERT_EQ(codec.Compress(source.data(), source.size(), packed.data(), size), 0);
    ASSERT_LE(size, packed.size());
    packed.resize(size);
    Bytes out(source.size());
    // The output holds exactly the 200 bytes that the valid block decodes to, so the overstated
    // capacity is never used up.
    unsigned long outSize = (1ul << 32) + 1;
    ASSERT_EQ(codec.Decompress(packed.data(), packed.size(), out.data(), outSize), 0);
    EXPECT_EQ(outSize, source.size());
    EXPECT_EQ(out, source);
}

TEST(LZ4Compression, DecodingFailures)
{
    RTE::C_LZ4 codec;
    const Bytes source = imageLikeBytes(2000, 13);
    const Bytes good = compressed(codec, source);

    // Truncated: a negative code whose text names how far the decoder read.
    const Bytes truncated(good.begin(), good.begin() + 7);
    Bytes out(source.size(), 0);
    unsigned long size = out.size();
    const int code = codec.Decompress(truncated.data(), truncated.size(), out.data(), size);
    // The code must lie below -1, because -1 has the fixed text for empty buffers and would not
    // name a position.
    ASSERT_LT(code, -1);
    // Decompress leaves the size alone on failure, whereas a failed Compress sets it to 0, as
    // BlockThatDoesNotFitIsAFailure expects.
    EXPECT_EQ(size, source.size()) << "size kept on failure";
    EXPECT_EQ(codec.GetErrorMessage(code),
              "LZ4 decompression failed after reading " + std::to_string(-code) + " bytes.");

    // Destination too small.
    Bytes small;
    // One byte short, 3999 instead of 4000. Only the sign is checked, because the value depends on
    // where the decoder stops.
    EXPECT_LT(decompressInto(codec, good, source.size() - 1, small), 0);

    // Empty input.
    EXPECT_EQ(decompressInto(codec, Bytes{}, 10, small), -1);
    EXPECT_EQ(codec.GetErrorMessage(-1), "Empty input or output buffer.");
}

} // namespace
