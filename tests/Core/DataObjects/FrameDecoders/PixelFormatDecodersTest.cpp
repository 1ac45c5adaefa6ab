/*
 * Checks the decoders that unpack camera pixel formats into 16-bit pixels: the values they
 * produce, the encoded sizes they ask for, and the order and wording of their argument checks.
 * Tables of cases hold factories, and each case creates its decoder and runs it on a destination
 * followed by canary bytes, so that a write past the end is noticed. Two ways of decoding are
 * covered: into a block supplied by the caller, and into a new frame, where the source size must
 * match exactly. Rgb24 is compared with its formula for every possible input.
 */
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"

#include "Core/Common/UnmanagedMemory.h"
#include "tests/Core/DataObjects/FrameDecoders/FrameDecoderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace DataObjects;
using namespace DataObjects::FrameDecoder;
using FrameDecoderTest::expectThrowMessage;

namespace
{
using Factory = std::function<std::unique_ptr<I_FrameDecoder>()>;

// The tables are filled from initializer lists, which copy their elements. A unique_ptr cannot be
// copied but a function that makes one can, and each case then gets a fresh decoder.
template <typename T>
Factory factory()
{
    return [] { return std::make_unique<T>(); };
}

// Two of these bytes read as the pixel 0xA5A5, above anything a 10-bit, 12-bit or 8-bit source can
// give.
constexpr std::uint8_t canary = 0xA5;

// Decodes into a destination of destinationBytes, followed by canary bytes; returns the
// written destination (canaries included) so that a test sees stray writes too.
std::vector<std::uint8_t> decodeWithCanary(const I_FrameDecoder& decoder, const std::vector<std::uint8_t>& source,
                                           std::size_t destinationBytes)
{
    std::vector<std::uint8_t> memory(destinationBytes + 16, canary);
    // The block is told only about destinationBytes; the 16 bytes behind it belong to the vector,
    // so a stray write lands in owned memory and can be checked.
    RTE::UnmanagedMemory block(memory.data(), destinationBytes);
    decoder.decode(Hn::span<const unsigned char>(source.data(), source.size()), block);
    return memory;
}

std::vector<std::uint16_t> pixelsOf(const std::vector<std::uint8_t>& memory, std::size_t count)
{
    std::vector<std::uint16_t> pixels(count);
    // Copying the bytes avoids reading the byte array through a 16-bit pointer. memory must hold
    // at least count * 2 bytes.
    std::memcpy(pixels.data(), memory.data(), count * 2);
    return pixels;
}

// The Rgb24 case shows its weights one by one: 100 in the first, second or third byte gives 100 *
// 29.89 = 2989, 100 * 11.4 = 1140 and 100 * 58.7 = 5870. The result is cut, not rounded: 1 1 1
// gives 99.99 and so 99, and 3 3 3 gives 299.97 and so 299.
TEST(PixelFormatDecodersTest, GoldenVectors)
{
    struct Case
    {
        const char* name;
        Factory make;
        const char* bytes;
        std::size_t destinationPixels;
        std::vector<std::uint16_t> pixels; // the first ones written
    };
    // The 12-bit formats differ only in where the middle byte 34 goes. Mono12p adds its low digit
    // on top of the first byte (4, 12: 0x412), Mono12packed puts that digit below (12, 4: 0x124),
    // and both form the second pixel from 56 and 3 (0x563). Mono12pmsb reads the bits straight
    // through: 0x123, 0x456. In the same way Mono10p takes 01 and the low two bits of 02 as 0x201,
    // while Mono10pmsb takes 01 and the high two bits of 02 as 0x004.
    const std::vector<Case> cases = {
        {"Mono10p", factory<Mono10p>(), "01 02 03 04 05", 4, {0x201, 0x0C0, 0x040, 0x014}},
        {"Mono10pmsb", factory<Mono10pmsb>(), "01 02 03 04 05 00 00 00 00 00", 8, {0x004, 0x020, 0x0C1, 0x005}},
        {"Mono12p", factory<Mono12p>(), "12 34 56", 2, {0x412, 0x563}},
        {"Mono12packed", factory<Mono12packed>(), "12 34 56", 2, {0x124, 0x563}},
        {"Mono12pmsb", factory<Mono12pmsb>(), "12 34 56", 2, {0x123, 0x456}},
        {"Mono10p ones", factory<Mono10p>(), "FF FF FF FF FF", 4, {0x3FF, 0x3FF, 0x3FF, 0x3FF}},
        {"Mono10pmsb ones", factory<Mono10pmsb>(), "FF FF FF FF FF", 4, {0x3FF, 0x3FF, 0x3FF, 0x3FF}},
        {"Mono12p ones", factory<Mono12p>(), "FF FF FF", 2, {0xFFF, 0xFFF}},
        {"Mono12packed ones", factory<Mono12packed>(), "FF FF FF", 2, {0xFFF, 0xFFF}},
        {"Mono12pmsb ones", factory<Mono12pmsb>(), "FF FF FF", 2, {0xFFF, 0xFFF}},
        {"Rgb24",
         factory<Rgb24>(),
         "FF FF FF 01 01 01 03 03 03 64 00 00 00 64 00 00 00 64 00 00 00",
         7,
         {25497, 99, 299, 2989, 1140, 5870, 0}},
        {"Raw8", factory<Raw8>(), "00 7F FF", 3, {0, 127, 255}},
        {"Raw16", factory<Raw16>(), "34 12", 1, {0x1234}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto source = TestSupport::fromHex(c.bytes);
        const auto memory = decodeWithCanary(*c.make(), source, c.destinationPixels * 2);
        // Only the listed pixels are compared, so a case may have a larger destination: Mono10pmsb
        // writes 8 pixels and lists 4.
        EXPECT_EQ(pixelsOf(memory, c.pixels.size()), c.pixels);
        EXPECT_TRUE(std::all_of(memory.begin() + c.destinationPixels * 2, memory.end(),
                                [](std::uint8_t b) { return b == canary; }));
    }
}

TEST(PixelFormatDecodersTest, EncodedSizes)
{
    struct Case
    {
        const char* name;
        Factory make;
        std::vector<long> sizes; // for 2, 3, 4, 6, 7 pixels; -1 where it fails
        QString failure;         // the message of a failure other than for 0 pixels
    };
    // Four 10-bit pixels fill 5 bytes and two 12-bit pixels fill 3, and a count that leaves a
    // group incomplete is refused. Mono12packed rounds up to whole pairs instead: 3 pixels need 6
    // bytes and 7 need 12.
    const std::vector<Case> cases = {
        {"Mono10p", factory<Mono10p>(), {-1, -1, 5, -1, -1}, QString()},
        {"Mono10pmsb", factory<Mono10pmsb>(), {-1, -1, 5, -1, -1}, QString()},
        {"Mono12p", factory<Mono12p>(), {3, -1, 6, 9, -1}, QStringLiteral("Mono12p: Invalid frame dimensions (%1)")},
        {"Mono12pmsb",
         factory<Mono12pmsb>(),
         {3, -1, 6, 9, -1},
         QStringLiteral("Mono12pmsb: Invalid frame dimensions (%1)")},
        {"Mono12packed", factory<Mono12packed>(), {3, 6, 6, 9, 12}, QString()},
        {"Raw16", factory<Raw16>(), {4, 6, 8, 12, 14}, QString()},
        {"Raw8", factory<Raw8>(), {2, 3, 4, 6, 7}, QString()},
        {"Rgb24", factory<Rgb24>(), {6, 9, 12, 18, 21}, QString()},
    };
    const unsigned long counts[] = {2, 3, 4, 6, 7};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto decoder = c.make();
        // The suffix selects the overload that takes a pixel count, not the one that takes a
        // QSize.
        expectThrowMessage<RTE::InvalidArgumentError>([&] { decoder->encodedSize(0ul); },
                                                      QStringLiteral("Frame size is invalid"));
        for (std::size_t i = 0; i < 5; ++i)
        {
            SCOPED_TRACE(counts[i]);
            if (c.sizes[i] >= 0)
            {
                EXPECT_EQ(decoder->encodedSize(counts[i]), std::uint64_t(c.sizes[i]));
                // The same count as a single row must give the same size, which ties the two
                // overloads together.
                EXPECT_EQ(decoder->encodedSize(QSize(int(counts[i]), 1)), std::uint64_t(c.sizes[i]));
            }
            else if (!c.failure.isEmpty())
                expectThrowMessage<RTE::InvalidArgumentError>([&] { decoder->encodedSize(counts[i]); },
                                                              c.failure.arg(counts[i]));
            else
            {
                // The 10-bit decoders name themselves and the count.
                try
                {
                    decoder->encodedSize(counts[i]);
                    ADD_FAILURE() << "no exception";
                }
                catch (const RTE::InvalidArgumentError& e)
                {
                    // "Mono10p" is also the beginning of "Mono10pmsb", so finding it would not
                    // tell the two apart; whether "msb" occurs does.
                    const bool msb = decoder->id() == QStringLiteral("mono-10pmsb");
                    EXPECT_TRUE(e.message().contains(msb ? QStringLiteral("Mono10pmsb") : QStringLiteral("Mono10p")));
                    EXPECT_EQ(e.message().contains(QStringLiteral("msb")), msb);
                    EXPECT_TRUE(e.message().contains(QString::number(counts[i])));
                }
            }
        }
    }
}

TEST(PixelFormatDecodersTest, SizeBasedEncodedSizeUses64Bits)
{
    // 70000 x 70000 pixels do not fit 32 bits.
    const std::uint64_t pixels = 70000ull * 70000ull;
    // The product is 4,900,000,000, above the 32-bit limit of 4,294,967,295. It divides by 2 and
    // by 4, so the packed formats accept it too.
    EXPECT_EQ(Raw16().encodedSize(QSize(70000, 70000)), 2 * pixels);
    EXPECT_EQ(Raw8().encodedSize(QSize(70000, 70000)), pixels);
    EXPECT_EQ(Mono12p().encodedSize(QSize(70000, 70000)), pixels / 2 * 3);
    EXPECT_EQ(Mono10p().encodedSize(QSize(70000, 70000)), pixels / 4 * 5);
    // A negative side is refused as such, before a product is formed from it.
    for (const QSize& size : {QSize(-1, 4), QSize(4, -1)})
        expectThrowMessage<RTE::InvalidArgumentError>([&] { Raw8().encodedSize(size); },
                                                      QStringLiteral("Frame size is invalid"));
}

TEST(PixelFormatDecodersTest, ChecksRunInOrderAndWriteNothing)
{
    struct Case
    {
        const char* name;
        Factory make;
        bool nullSource;
        std::size_t sourceBytes;
        std::size_t destinationBytes;
        QString message;
    };
    const QString null = QStringLiteral("Null pointer for source");
    const QString multiple = QStringLiteral("Source size %1 is not a multiple of %2 bytes");
    const QString small = QStringLiteral("Destination too small: need %1 bytes, but got %2 bytes");
    const QString pixels = QStringLiteral("Pixel count %1 is not a multiple of %2");
    const QString sourceSmall = QStringLiteral("Source too small: need %1 bytes for %2 pixels, but got %3 bytes");
    const QString invalid = QStringLiteral("Frame size is invalid");
    // Each case breaks a rule and often a later one as well, so the message shows which check ran
    // first: Mono10p with 7 source bytes and no destination complains about the source. The needed
    // sizes follow from whole groups: 10 bytes of Mono10p are 2 groups, 8 pixels and 16 bytes, so
    // 15 are too few. Mono12packed counts from the destination instead: 6 bytes are 3 pixels,
    // which take 2 groups or 6 source bytes, and 3 are given.
    const std::vector<Case> cases = {
        // A null source comes first whatever the sizes.
        {"Mono10p null", factory<Mono10p>(), true, 7, 1, null},
        {"Mono10pmsb null", factory<Mono10pmsb>(), true, 5, 8, null},
        {"Mono12p null", factory<Mono12p>(), true, 7, 0, null},
        {"Mono12packed null", factory<Mono12packed>(), true, 0, 0, null},
        {"Mono12pmsb null", factory<Mono12pmsb>(), true, 3, 4, null},
        {"Raw16 null", factory<Raw16>(), true, 3, 0, null},
        {"Raw8 null", factory<Raw8>(), true, 10, 2, null},
        {"Rgb24 null", factory<Rgb24>(), true, 3, 0, null},
        // The source size before the destination.
        {"Mono10p multiple", factory<Mono10p>(), false, 7, 0, multiple.arg(7).arg(5)},
        {"Mono10pmsb multiple", factory<Mono10pmsb>(), false, 11, 100, multiple.arg(11).arg(5)},
        {"Mono12p multiple", factory<Mono12p>(), false, 7, 0, multiple.arg(7).arg(3)},
        {"Mono12packed multiple", factory<Mono12packed>(), false, 4, 0, multiple.arg(4).arg(3)},
        {"Mono12pmsb multiple", factory<Mono12pmsb>(), false, 5, 100, multiple.arg(5).arg(3)},
        {"Raw16 multiple", factory<Raw16>(), false, 3, 0, multiple.arg(3).arg(2)},
        // The destination's capacity.
        {"Mono10p small", factory<Mono10p>(), false, 10, 15, small.arg(16).arg(15)},
        {"Mono10pmsb small", factory<Mono10pmsb>(), false, 5, 7, small.arg(8).arg(7)},
        {"Mono12p small", factory<Mono12p>(), false, 6, 7, small.arg(8).arg(7)},
        {"Mono12pmsb small", factory<Mono12pmsb>(), false, 3, 3, small.arg(4).arg(3)},
        {"Raw16 small", factory<Raw16>(), false, 4, 3, small.arg(4).arg(3)},
        {"Raw8 small", factory<Raw8>(), false, 10, 19, small.arg(20).arg(19)},
        {"Rgb24 small", factory<Rgb24>(), false, 8, 3, small.arg(4).arg(3)},
        {"Mono12packed source small", factory<Mono12packed>(), false, 3, 6, sourceSmall.arg(6).arg(3).arg(3)},
        {"Mono12packed no pixels", factory<Mono12packed>(), false, 3, 1, invalid},
        {"Mono12packed empty", factory<Mono12packed>(), false, 0, 0, invalid},
        // Pixel counts the group rule cannot fill.
        {"Mono10pmsb pixels", factory<Mono10pmsb>(), false, 10, 18, pixels.arg(9).arg(4)},
        {"Mono12pmsb pixels", factory<Mono12pmsb>(), false, 3, 6, pixels.arg(3).arg(2)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The filler differs from the canary, so source bytes copied by mistake would be seen.
        std::vector<std::uint8_t> source(c.sourceBytes, 0x5A);
        std::vector<std::uint8_t> memory(c.destinationBytes + 16, canary);
        expectThrowMessage<RTE::InvalidArgumentError>(
            [&] {
                // A destination of 0 bytes cannot be wrapped; hand over a block that says so.
                struct Block : RTE::MemoryBlock
                {
                    void* memory;
                    std::uint64_t bytes;
                    void* get() const override { return memory; }
                    std::uint64_t size() const override { return bytes; }
                    // The vector owns the memory, so there is nothing to release.
                    void release() override {}
                } block;
                block.memory = memory.data();
                block.bytes = c.destinationBytes;
                // An empty source still has a start address unless the case asks for none.
                const std::uint8_t empty = 0;
                // data() of an empty vector may be null, which would trigger the null check
                // instead of the check the case is about.
                const std::uint8_t* start = c.sourceBytes > 0 ? source.data() : &empty;
                c.make()->decode(Hn::span<const unsigned char>(c.nullSource ? nullptr : start, c.sourceBytes), block);
            },
            c.message);
        // The range starts at the destination itself, not behind it: a refused call must not have
        // written even a first pixel.
        EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == canary; }));
    }
}

// No source and no room is valid and does nothing. Mono12packed is not in the list because it
// refuses a destination without pixels.
TEST(PixelFormatDecodersTest, EmptySourceAndDestination)
{
    std::uint8_t byte = 0;
    struct EmptyBlock : RTE::MemoryBlock
    {
        std::uint8_t* memory;
        void* get() const override { return memory; }
        std::uint64_t size() const override { return 0; }
        void release() override {}
    } block;
    // The block has a real address and a size of 0, so only its size says that it is empty.
    block.memory = &byte;
    for (const Factory& make : {factory<Mono10p>(), factory<Mono10pmsb>(), factory<Mono12p>(), factory<Mono12pmsb>(),
                                factory<Raw16>(), factory<Raw8>(), factory<Rgb24>()})
    {
        const auto decoder = make();
        SCOPED_TRACE(decoder->label().toStdString());
        EXPECT_NO_THROW(decoder->decode(Hn::span<const unsigned char>(&byte, 0), block));
    }
}

TEST(PixelFormatDecodersTest, OutsideTheContractNothingIsReadOrWrittenBeyond)
{
    // Each decoder writes min(P, pixels of the whole groups of the source).
    struct Case
    {
        const char* name;
        Factory make;
        std::size_t sourceBytes;
        std::size_t destinationBytes;
        std::size_t written;
    };
    // The destination is larger than needed, or the source is. Mono10pmsb and Mono12pmsb still
    // want a destination of whole groups, here 16 and 10 pixels, while Mono10p accepts 10 pixels
    // and fills 4. An odd last byte is left alone: Raw16 with 5 destination bytes writes 2 pixels,
    // and Rgb24 ignores the last 2 of 8 source bytes.
    const std::vector<Case> cases = {
        {"Mono10pmsb long destination", factory<Mono10pmsb>(), 10, 32, 8},
        {"Mono12pmsb long destination", factory<Mono12pmsb>(), 6, 20, 4},
        {"Mono10p long destination", factory<Mono10p>(), 5, 20, 4},
        {"Mono12p long destination", factory<Mono12p>(), 3, 10, 2},
        {"Mono12packed long source", factory<Mono12packed>(), 9, 2, 1},
        {"Mono12packed odd", factory<Mono12packed>(), 6, 6, 3},
        {"Raw8 long destination", factory<Raw8>(), 3, 9, 3},
        {"Raw16 odd destination", factory<Raw16>(), 4, 5, 2},
        {"Rgb24 trailing bytes", factory<Rgb24>(), 8, 5, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The source in its own allocation: a read past it is seen by the sanitizer.
        auto source = std::make_unique<std::uint8_t[]>(c.sourceBytes);
        // With all bits set, no decoder here produces 0xA5A5, so a pixel of that value was not
        // written.
        std::fill_n(source.get(), c.sourceBytes, std::uint8_t(0xFF));
        std::vector<std::uint8_t> memory(c.destinationBytes + 16, canary);
        RTE::UnmanagedMemory block(memory.data(), c.destinationBytes);
        c.make()->decode(Hn::span<const unsigned char>(source.get(), c.sourceBytes), block);
        const auto pixels = pixelsOf(memory, c.written);
        // The first check finds pixels that were left out, the next one bytes written beyond the
        // expected count; together they fix the number of pixels exactly.
        EXPECT_TRUE(std::none_of(pixels.begin(), pixels.end(), [](std::uint16_t p) { return p == 0xA5A5; }));
        EXPECT_TRUE(
            std::all_of(memory.begin() + c.written * 2, memory.end(), [](std::uint8_t b) { return b == canary; }));
    }
}

TEST(PixelFormatDecodersTest, DecodeIntoNewFrameChecksTheSourceSize)
{
    const Mono12p decoder;
    const std::vector<std::uint8_t> bytes = TestSupport::fromHex("12 34 56 78 9A BC");
    // A short source would leave pixels unwritten: refused before decoding.
    expectThrowMessage<RTE::LogicError>(
        [&] { decoder.decode(Hn::span<const unsigned char>(bytes.data(), 3), QSize(2, 2)); },
        QStringLiteral("Size of encoded data is 3 bytes, but decoder requires 6 bytes"));
    // Too much data is refused as well: 2 x 1 pixels need exactly 3 bytes, and 6 are given.
    expectThrowMessage<RTE::LogicError>(
        [&] { decoder.decode(Hn::span<const unsigned char>(bytes.data(), 6), QSize(2, 1)); },
        QStringLiteral("Size of encoded data is 6 bytes, but decoder requires 3 bytes"));
    // A side below 1 gives an empty frame without an array, so these sizes fail on the missing
    // memory and not on the size of the data.
    for (const QSize& size : {QSize(0, 2), QSize(2, 0), QSize(-2, 2)})
        expectThrowMessage<RTE::InvalidArgumentError>(
            [&] { decoder.decode(Hn::span<const unsigned char>(bytes.data(), 6), size); },
            QStringLiteral("Memory is null"));

    // 2 x 2 pixels are two groups. The second, 78 9A BC, gives 0xA78 from 78 and the low digit of
    // 9A, then 0xBC9 from BC and its high digit.
    const FrameData frame = decoder.decode(Hn::span<const unsigned char>(bytes.data(), 6), QSize(2, 2));
    EXPECT_EQ(frame.frameSize(), QSize(2, 2));
    EXPECT_EQ(std::vector<std::uint16_t>(frame.cbegin(), frame.cend()),
              (std::vector<std::uint16_t>{0x412, 0x563, 0xA78, 0xBC9}));
}

TEST(PixelFormatDecodersTest, Mono10pmsbDecodesEveryCountItsEncodedSizeAccepts)
{
    // 12 pixels: three groups, the last on its own.
    const Mono10pmsb decoder;
    ASSERT_EQ(decoder.encodedSize(12ul), 15u);
    std::vector<std::uint8_t> bytes;
    // Adding g makes the groups differ (01 to 05, 02 to 06, 03 to 07), so a group that is skipped
    // or decoded twice changes the result.
    for (int g = 0; g < 3; ++g)
        for (const auto b : TestSupport::fromHex("01 02 03 04 05"))
            bytes.push_back(std::uint8_t(b + g));
    const FrameData frame = decoder.decode(Hn::span<const unsigned char>(bytes.data(), bytes.size()), QSize(4, 3));
    // One line of the frame is one group. In the last, 03 04 05 06 07, the fourth pixel takes the
    // low two bits of 06 above 07: 2 * 256 + 7 = 0x207.
    const std::vector<std::uint16_t> expected = {0x004, 0x020, 0x0C1, 0x005, 0x008, 0x030,
                                                 0x101, 0x106, 0x00C, 0x040, 0x141, 0x207};
    EXPECT_EQ(std::vector<std::uint16_t>(frame.cbegin(), frame.cend()), expected);
}

TEST(PixelFormatDecodersTest, Rgb24EveryByteTriple)
{
    // All 2^24 triples against the rule evaluated step by step in single precision.
    constexpr std::size_t count = std::size_t(1) << 24;
    std::vector<std::uint8_t> bytes(3 * count);
    // The index itself holds the triple, first byte highest: i = 0x010203 gives 01 02 03. Counting
    // to 2^24 thus visits each triple once, and a reported index can be turned back into its
    // bytes.
    for (std::size_t i = 0; i < count; ++i)
    {
        bytes[3 * i] = std::uint8_t(i >> 16);
        bytes[3 * i + 1] = std::uint8_t(i >> 8);
        bytes[3 * i + 2] = std::uint8_t(i);
    }
    std::vector<std::uint16_t> pixels(count);
    RTE::UnmanagedMemory block(pixels.data(), 2 * count);
    Rgb24().decode(Hn::span<const unsigned char>(bytes.data(), bytes.size()), block);
    std::size_t mismatches = 0;
    std::size_t firstMismatch = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        // volatile makes the compiler store every intermediate result as a float, so it cannot
        // keep extra precision or fuse a multiplication with an addition. The order matters too:
        // first and second product are added, then the third, and another order may round
        // differently near a whole number.
        volatile float b0 = float(bytes[3 * i]);
        volatile float b1 = float(bytes[3 * i + 1]);
        volatile float b2 = float(bytes[3 * i + 2]);
        volatile float p0 = b0 * 29.89f;
        volatile float p1 = b1 * 11.4f;
        volatile float s = p0 + p1;
        volatile float p2 = b2 * 58.7f;
        volatile float g = p2 + s;
        // The conversion to int drops the fraction, as the decoder must.
        const auto expected = static_cast<std::uint16_t>(static_cast<int>(g));
        // The counter is only reached on a mismatch, and its old value is 0 just once, so
        // firstMismatch keeps the earliest index.
        if (pixels[i] != expected && mismatches++ == 0)
            firstMismatch = i;
    }
    EXPECT_EQ(mismatches, 0u) << "first at triple " << firstMismatch;
    // The last triple is FF FF FF: 255 * 99.99 = 25497.45, cut to 25497. This fixed value does not
    // depend on the formula evaluated above.
    EXPECT_EQ(pixels[count - 1], 25497);
}
} // namespace
