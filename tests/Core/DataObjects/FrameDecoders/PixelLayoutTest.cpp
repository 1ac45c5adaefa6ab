// The packed layouts written out bit by bit, independently of the decoders: each format as
// a table of (pixel, bit) <- (byte, bit) runs. Pixels packed by the table must decode back,
// and random bytes must decode as the table says.

#include "Core/Common/UnmanagedMemory.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using namespace DataObjects;
using namespace DataObjects::FrameDecoder;

namespace
{
// Bits firstPixelBit .. firstPixelBit + count - 1 of pixel `pixel` are bits
// firstByteBit .. of byte `byte` of the group.
struct BitRun
{
    int pixel;
    int firstPixelBit;
    int count;
    int byte;
    int firstByteBit;
};

// A packed format under test: the decoder and the bit table it is held against. A group is the
// smallest run of whole pixels that fills whole bytes, so pixelsPerGroup * bitsPerPixel must equal
// bytesPerGroup * 8; for Mono10p both are 40.
struct Layout
{
    const char* name;
    std::shared_ptr<I_FrameDecoder> decoder;
    int bitsPerPixel;
    int pixelsPerGroup;
    int bytesPerGroup;
    std::vector<BitRun> runs;
};

// Bit 0 is the least significant bit on both sides. In Mono10p, pixel 1 takes its bits 0 to 5 from
// bits 2 to 7 of byte 1, and its bits 6 to 9 from bits 0 to 3 of byte 2. Keep the order of the
// entries, because the Mono12packed test below picks its layout by index 3.
std::vector<Layout> layouts()
{
    return {
        {"Mono10p",
         std::make_shared<Mono10p>(),
         10,
         4,
         5,
         {{0, 0, 8, 0, 0},
          {0, 8, 2, 1, 0},
          {1, 0, 6, 1, 2},
          {1, 6, 4, 2, 0},
          {2, 0, 4, 2, 4},
          {2, 4, 6, 3, 0},
          {3, 0, 2, 3, 6},
          {3, 2, 8, 4, 0}}},
        {"Mono10pmsb",
         std::make_shared<Mono10pmsb>(),
         10,
         4,
         5,
         {{0, 2, 8, 0, 0},
          {0, 0, 2, 1, 6},
          {1, 4, 6, 1, 0},
          {1, 0, 4, 2, 4},
          {2, 6, 4, 2, 0},
          {2, 0, 6, 3, 2},
          {3, 8, 2, 3, 0},
          {3, 0, 8, 4, 0}}},
        {"Mono12p",
         std::make_shared<Mono12p>(),
         12,
         2,
         3,
         {{0, 0, 8, 0, 0}, {0, 8, 4, 1, 0}, {1, 0, 4, 1, 4}, {1, 4, 8, 2, 0}}},
        {"Mono12packed",
         std::make_shared<Mono12packed>(),
         12,
         2,
         3,
         {{0, 4, 8, 0, 0}, {0, 0, 4, 1, 0}, {1, 4, 8, 2, 0}, {1, 0, 4, 1, 4}}},
        {"Mono12pmsb",
         std::make_shared<Mono12pmsb>(),
         12,
         2,
         3,
         {{0, 4, 8, 0, 0}, {0, 0, 4, 1, 4}, {1, 8, 4, 1, 0}, {1, 0, 8, 2, 0}}},
    };
}

int bit(unsigned value, int position)
{
    return (value >> position) & 1;
}

// Packs pixels group by group; a last group with fewer pixels leaves its other bits 0.
std::vector<std::uint8_t> pack(const Layout& layout, const std::vector<std::uint16_t>& pixels)
{
    // Rounds up so that a started group gets all its bytes: 3 pixels at 2 per group give (3 + 2 -
    // 1) / 2 = 2 groups.
    const std::size_t groups = (pixels.size() + layout.pixelsPerGroup - 1) / layout.pixelsPerGroup;
    std::vector<std::uint8_t> bytes(groups * layout.bytesPerGroup, 0);
    for (std::size_t g = 0; g < groups; ++g)
        for (const BitRun& run : layout.runs)
        {
            const std::size_t index = g * layout.pixelsPerGroup + run.pixel;
            // In a partly filled last group the table still names the absent pixels; reading them
            // would run past the end of the vector.
            if (index >= pixels.size())
                continue;
            // The bits are only ever ORed in, which relies on the zeroed buffer and on no two runs
            // sharing a byte bit.
            for (int k = 0; k < run.count; ++k)
                bytes[g * layout.bytesPerGroup + run.byte] |=
                    std::uint8_t(bit(pixels[index], run.firstPixelBit + k) << (run.firstByteBit + k));
        }
    return bytes;
}

// The first pixelCount pixels that the bytes hold by the table.
std::vector<std::uint16_t> unpack(const Layout& layout, const std::vector<std::uint8_t>& bytes, std::size_t pixelCount)
{
    // The runs spread out to single bits per pixel position of a group.
    struct Bit
    {
        int byte;
        int byteBit;
        int pixelBit;
    };
    // Sorting the bits by pixel position once spares a scan of all runs for each pixel, which
    // counts for the full frame of over five million pixels.
    std::vector<std::vector<Bit>> bits(layout.pixelsPerGroup);
    for (const BitRun& run : layout.runs)
        for (int k = 0; k < run.count; ++k)
            bits[run.pixel].push_back({run.byte, run.firstByteBit + k, run.firstPixelBit + k});
    std::vector<std::uint16_t> pixels(pixelCount, 0);
    for (std::size_t index = 0; index < pixelCount; ++index)
    {
        // The division must come before the multiplication, as it drops the position within the
        // group. With 4 pixels in 5 bytes, pixel 5 gives 5 / 4 * 5 = 5, the start of the second
        // group; 5 * 5 / 4 would give 6.
        const std::uint8_t* group = bytes.data() + index / layout.pixelsPerGroup * layout.bytesPerGroup;
        unsigned value = 0;
        for (const Bit& b : bits[index % layout.pixelsPerGroup])
            value |= unsigned(bit(group[b.byte], b.byteBit)) << b.pixelBit;
        pixels[index] = std::uint16_t(value);
    }
    return pixels;
}

// Decodes the pixels as a single row and copies the frame into a vector, so that results compare
// directly with the table's.
std::vector<std::uint16_t> decodeToVector(const I_FrameDecoder& decoder, const std::vector<std::uint8_t>& bytes,
                                          std::size_t pixelCount)
{
    const FrameData frame =
        decoder.decode(Hn::span<const unsigned char>(bytes.data(), bytes.size()), QSize(int(pixelCount), 1));
    return std::vector<std::uint16_t>(frame.cbegin(), frame.cend());
}

// Counts how often the runs name each bit of a group. A 0 is a gap and a 2 an overlap, and either
// would make the table useless as a reference for the decoders.
TEST(PixelLayoutTest, TablesCoverEveryBitOnce)
{
    for (const Layout& layout : layouts())
    {
        SCOPED_TRACE(layout.name);
        std::vector<int> pixelBits(layout.pixelsPerGroup * layout.bitsPerPixel, 0);
        std::vector<int> byteBits(layout.bytesPerGroup * 8, 0);
        for (const BitRun& run : layout.runs)
            for (int k = 0; k < run.count; ++k)
            {
                // Both indexes are flat positions in the group. For the Mono10p run {1, 6, 4, 2,
                // 0}, k = 0 counts pixel bit 1 * 10 + 6 = 16 and byte bit 2 * 8 + 0 = 16.
                ++pixelBits[run.pixel * layout.bitsPerPixel + run.firstPixelBit + k];
                ++byteBits[run.byte * 8 + run.firstByteBit + k];
            }
        for (int n : pixelBits)
            EXPECT_EQ(n, 1);
        for (int n : byteBits)
            EXPECT_EQ(n, 1);
    }
}

// Random pixels packed by the table decode back; random bytes decode as the table says.
void checkAgainstTable(const Layout& layout, std::size_t pixelCount, std::mt19937& random)
{
    SCOPED_TRACE(::testing::Message() << layout.name << ", " << pixelCount << " pixels");
    // The upper bound is inclusive, 1023 for 10 bits. A larger value would lose its top bits in
    // packing and could not compare equal.
    std::uniform_int_distribution<unsigned> pixel(0, (1u << layout.bitsPerPixel) - 1);
    std::vector<std::uint16_t> pixels(pixelCount);
    for (auto& p : pixels)
        p = std::uint16_t(pixel(random));
    const std::vector<std::uint8_t> packed = pack(layout, pixels);
    // A size mismatch ends this call before anything is decoded; the caller goes on with its next
    // layout or count.
    ASSERT_EQ(packed.size(), layout.decoder->encodedSize(QSize(int(pixelCount), 1)));
    EXPECT_EQ(decodeToVector(*layout.decoder, packed, pixelCount), pixels);

    // The standard distribution is not defined for 8-bit types, so the bytes are drawn as unsigned
    // and then narrowed.
    std::uniform_int_distribution<unsigned> byte(0, 255);
    std::vector<std::uint8_t> bytes(packed.size());
    for (auto& b : bytes)
        b = std::uint8_t(byte(random));
    EXPECT_EQ(decodeToVector(*layout.decoder, bytes, pixelCount), unpack(layout, bytes, pixelCount));
}

// The fixed seed repeats the same data on each run, while the shared generator gives each call
// fresh values. Counts here are whole groups, for example 101 * 4 = 404 pixels for Mono10p.
TEST(PixelLayoutTest, RandomPixelsRoundTripAndRandomBytesDecodeByTable)
{
    std::mt19937 random(63);
    // 1, 2 and 3 groups, then odd and uneven group counts.
    for (const Layout& layout : layouts())
        for (std::size_t groups : {1u, 2u, 3u, 5u, 7u, 13u, 101u})
            checkAgainstTable(layout, groups * layout.pixelsPerGroup, random);
}

// 2560 * 2160 = 5529600 pixels divide evenly into groups of 2 and of 4, so no partial group
// arises: 6912000 bytes at 10 bits, 8294400 at 12.
TEST(PixelLayoutTest, FullCameraFrameDecodesByTable)
{
    std::mt19937 random(2560);
    for (const Layout& layout : layouts())
        checkAgainstTable(layout, 2560 * 2160, random);
}

// With 3 pixels the last one sits at position 0 of the second group and needs only byte 3 and the
// low half of byte 4. Whatever random bits follow must not affect the result.
TEST(PixelLayoutTest, Mono12packedOddCountLeavesTheLastPositionUnused)
{
    const Layout layout = layouts()[3];
    // Guards the index above: if the table is reordered, the test stops here instead of checking
    // another format.
    ASSERT_STREQ(layout.name, "Mono12packed");
    std::mt19937 random(12);
    std::uniform_int_distribution<unsigned> byte(0, 255);
    for (std::size_t pixelCount : {1u, 3u, 5u, 9u})
    {
        SCOPED_TRACE(pixelCount);
        std::vector<std::uint8_t> bytes(layout.decoder->encodedSize(QSize(int(pixelCount), 1)));
        for (auto& b : bytes)
            b = std::uint8_t(byte(random));
        EXPECT_EQ(decodeToVector(*layout.decoder, bytes, pixelCount), unpack(layout, bytes, pixelCount));
    }
}
} // namespace
