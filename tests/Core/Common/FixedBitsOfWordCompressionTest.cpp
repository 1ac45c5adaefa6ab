#include "Core/Common/FixedBitsOfWordCompression.h"
#include "Core/Common/PluginFactory.h"

#include "Core/Common/WordImages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{
using TestSupport::fromHex;
using TestSupport::toHex;
using WordImages::Bytes;
using WordImages::toBytes;
using WordImages::toWords;
using WordImages::Words;

struct Setting
{
    int bits = 8;
    int start = 0;
    bool wrapping = false;
};

std::string describe(const Setting& s)
{
    return std::to_string(s.bits) + " bits from " + std::to_string(s.start) +
           (s.wrapping ? " wrapping" : " saturating");
}

//! The settings of the buffer files' pack types 3 to 18.
std::vector<Setting> packTypeSettings()
{
    std::vector<Setting> settings;
    for (bool wrapping : {false, true})
    {
        for (int start : {0, 2, 4})
            settings.push_back({12, start, wrapping});
        for (int start : {0, 2, 4, 6, 8})
            settings.push_back({8, start, wrapping});
    }
    return settings;
}

RTE::C_FixedBitsOfWord makeCodec(const Setting& s, int columns, int rows)
{
    RTE::C_FixedBitsOfWord codec;
    RTE::ParameterMap settings{{"FixedBits", s.bits},
                               {"FixedStart", s.start},
                               {"FixedWrapping", s.wrapping},
                               {"Columns", columns},
                               {"Rows", rows}};
    codec.SetParameters(settings);
    return codec;
}

//! The window value of a word, from its definition.
std::uint16_t window(std::uint16_t word, const Setting& s)
{
    const unsigned shifted = (s.start < 0 || s.start >= 16) ? 0u : unsigned{word} >> s.start;
    const unsigned largest = (1u << s.bits) - 1u;
    return static_cast<std::uint16_t>(s.wrapping ? shifted & largest : std::min(shifted, largest));
}

//! What decompression gives back for a block of lines of the given width.
Words expectedWords(const Words& words, int width, const Setting& s)
{
    Words expected;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const int x = static_cast<int>(i % width);
        const bool wholeTail = s.bits == 12 && x >= width / 4 * 4;
        if (s.bits == 16)
            expected.push_back(words[i]);
        else if (wholeTail)
            expected.push_back(s.start >= 16 ? 0 : static_cast<std::uint16_t>(words[i] >> s.start));
        else
            expected.push_back(window(words[i], s));
    }
    return expected;
}

unsigned long packedLineBytes(int bits, unsigned long width)
{
    return bits == 8 ? width + width % 2 : bits == 12 ? 6 * (width / 4) + 2 * (width % 4) : 2 * width;
}

struct Example
{
    const char* label;
    Setting setting;
    int columns;
    int rows;
    Words words;
    const char* packed;
    Words unpacked;
};

TEST(FixedBitsOfWordCompression, BitWindowsPackAndUnpackByteExact)
{
    const Example examples[] = {
        {"pack type 3, one group",
         {12, 0, false},
         4,
         1,
         {0x0123, 0x0456, 0x0789, 0x0ABC},
         "23 61 45 89 C7 AB",
         {0x0123, 0x0456, 0x0789, 0x0ABC}},
        {"pack type 3, whole fifth word",
         {12, 0, false},
         5,
         1,
         {0x0123, 0x0456, 0x0789, 0x0ABC, 0x1234},
         "23 61 45 89 C7 AB 34 12",
         {0x0123, 0x0456, 0x0789, 0x0ABC, 0x1234}},
        {"8 bits from 2, 1024 saturates", {8, 2, false}, 1, 1, {1024}, "FF 00", {255}},
        {"8 bits from 2, 1024 wraps", {8, 2, true}, 1, 1, {1024}, "00 00", {0}},
        {"8 bits from 2, 1023 saturating", {8, 2, false}, 1, 1, {1023}, "FF 00", {255}},
        {"8 bits from 2, 1023 wrapping", {8, 2, true}, 1, 1, {1023}, "FF 00", {255}},
        {"8 bits, odd line padded", {8, 0, false}, 3, 1, {1, 2, 300}, "01 02 FF 00", {1, 2, 255}},
        {"8 bits, two odd lines",
         {8, 0, true},
         3,
         2,
         {1, 2, 3, 4, 5, 0x1FF},
         "01 02 03 00 04 05 FF 00",
         {1, 2, 3, 4, 5, 255}},
        {"12 bits from 2 wrapping",
         {12, 2, true},
         4,
         1,
         {0x4000, 0x3FFF, 0, 0},
         "00 F0 FF 00 00 00",
         {0, 0x0FFF, 0, 0}},
        {"12 bits from 2 saturating",
         {12, 2, false},
         4,
         1,
         {0x4000, 0x3FFF, 0, 0},
         "FF FF FF 00 00 00",
         {0x0FFF, 0x0FFF, 0, 0}},
        {"12 bits, tail shifted but not cut", {12, 2, false}, 1, 2, {0xFFFF, 0x4000}, "FF 3F 00 10", {0x3FFF, 0x1000}},
        {"16 bits copy two lines",
         {16, 5, true},
         3,
         2,
         {1, 2, 3, 0xFFFF, 5, 6},
         "01 00 02 00 03 00 FF FF 05 00 06 00",
         {1, 2, 3, 0xFFFF, 5, 6}},
        {"start 16 shifts everything out", {8, 16, false}, 2, 1, {0xFFFF, 0x8000}, "00 00", {0, 0}},
        {"negative start shifts everything out", {8, -3, false}, 2, 1, {0xFFFF, 1}, "00 00", {0, 0}},
        {"start 40 with 12 bits",
         {12, 40, false},
         5,
         1,
         {0xFFFF, 1, 2, 3, 4},
         "00 00 00 00 00 00 00 00",
         {0, 0, 0, 0, 0}},
    };
    for (const Example& e : examples)
    {
        SCOPED_TRACE(e.label);
        auto codec = makeCodec(e.setting, e.columns, e.rows);
        const Bytes source = toBytes(e.words);
        Bytes packed(codec.GetCompressionSizeLimit(source.size()));
        unsigned long size = 0;
        ASSERT_EQ(codec.Compress(source.data(), source.size(), packed.data(), size), 0);
        packed.resize(size);
        EXPECT_EQ(toHex(packed), toHex(fromHex(e.packed)));

        const Bytes stream = fromHex(e.packed);
        Bytes unpacked(2 * e.unpacked.size());
        ASSERT_EQ(codec.Decompress(stream.data(), stream.size(), unpacked.data(), size), 0);
        EXPECT_EQ(size, unpacked.size());
        EXPECT_EQ(toWords(unpacked), e.unpacked);
    }
}

TEST(FixedBitsOfWordCompression, SettingsDefaultsAndRules)
{
    RTE::C_FixedBitsOfWord codec;
    EXPECT_EQ(codec.GetPluginName(), "Halvoren.Compression");
    EXPECT_EQ(codec.GetPluginType(), "FixedBitsOfWord");
    EXPECT_EQ(codec.GetPluginDescription(), "Word to 8 or 12 bit compression");
    const RTE::ParameterMap defaults{
        {"FixedBits", 8}, {"FixedStart", 0}, {"FixedWrapping", false}, {"Columns", 0}, {"Rows", 1}};
    EXPECT_EQ(codec.GetParameters(), defaults);

    RTE::ParameterMap settings{{"Columns", -5}, {"Rows", 0}, {"FixedBits", 12}, {"Unrelated", 3}};
    codec.SetParameters(settings);
    RTE::ParameterMap expected = defaults;
    expected["FixedBits"] = 12;
    EXPECT_EQ(codec.GetParameters(), expected);

    // A value of another alternative leaves its setting unchanged.
    settings = {{"FixedStart", 4ul}, {"FixedWrapping", 1}, {"Rows", 3}};
    codec.SetParameters(settings);
    expected["Rows"] = 3;
    EXPECT_EQ(codec.GetParameters(), expected);

    EXPECT_EQ(codec.GetErrorMessage(0), "No error");
    EXPECT_EQ(codec.GetErrorMessage(1), "No destination memory defined.");
    EXPECT_EQ(codec.GetErrorMessage(2), "Source data too short for the number of rows and columns.");
    EXPECT_EQ(codec.GetErrorMessage(9), "No error");
}

TEST(FixedBitsOfWordCompression, SizeLimits)
{
    struct Case
    {
        int bits, columns, rows;
        unsigned long size, limit;
    };
    const Case cases[] = {
        {12, 5, 2, 20, 24}, {12, 0, 7, 10, 12}, {12, 0, 1, 16, 12}, {8, 3, 2, 12, 8}, {8, 0, 4, 14, 8},
        {16, 3, 2, 12, 12}, {16, 0, 9, 7, 6},   {10, 4, 2, 16, 16}, {8, 4, 1, 0, 4},  {12, 0, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        auto codec = makeCodec({c.bits, 0, false}, c.columns, c.rows);
        EXPECT_EQ(codec.GetCompressionSizeLimit(c.size), c.limit) << c.bits << " " << c.columns << " " << c.rows;
    }

    // 12 bits, 5 columns, 2 rows: the limit covers the tail as a group, the packing is tighter.
    auto codec = makeCodec({12, 0, false}, 5, 2);
    const Bytes source = toBytes(Words(10, 7));
    Bytes destination(24);
    unsigned long size = 0;
    ASSERT_EQ(codec.Compress(source.data(), source.size(), destination.data(), size), 0);
    EXPECT_EQ(size, 16u);
}

TEST(FixedBitsOfWordCompression, NullDestinationAndOtherBitCounts)
{
    const Bytes source = toBytes({1, 2, 3, 4});
    Bytes destination(16, 0xAA);
    unsigned long size = 55;
    auto codec = makeCodec({12, 0, false}, 4, 1);
    EXPECT_EQ(codec.Compress(source.data(), source.size(), nullptr, size), 1);
    EXPECT_EQ(size, 0u);
    size = 55;
    EXPECT_EQ(codec.Decompress(source.data(), source.size(), nullptr, size), 1);
    EXPECT_EQ(size, 0u);

    for (int bits : {0, 10, 24, -8})
    {
        auto other = makeCodec({bits, 0, false}, 4, 1);
        size = 55;
        EXPECT_EQ(other.Compress(source.data(), source.size(), destination.data(), size), 0);
        EXPECT_EQ(size, 0u);
        size = 55;
        EXPECT_EQ(other.Decompress(source.data(), source.size(), destination.data(), size), 0);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(destination, Bytes(16, 0xAA)) << bits;
    }
}

TEST(FixedBitsOfWordCompression, RoundTripsOfTestImagesInEveryPackTypeSetting)
{
    for (const WordImages::Image& image : WordImages::testImages())
        for (const Setting& s : packTypeSettings())
        {
            SCOPED_TRACE(image.name + ", " + describe(s));
            auto codec = makeCodec(s, image.width, image.height);
            const Bytes source = toBytes(image.pixels);
            Bytes packed(codec.GetCompressionSizeLimit(source.size()));
            unsigned long size = 0;
            ASSERT_EQ(codec.Compress(source.data(), source.size(), packed.data(), size), 0);
            ASSERT_EQ(size, image.height * packedLineBytes(s.bits, image.width));
            packed.resize(size);

            Bytes unpacked(source.size());
            ASSERT_EQ(codec.Decompress(packed.data(), packed.size(), unpacked.data(), size), 0);
            EXPECT_EQ(size, source.size());
            EXPECT_EQ(toWords(unpacked), expectedWords(image.pixels, image.width, s));
        }
}

TEST(FixedBitsOfWordCompression, DerivedLineLengthWithoutColumns)
{
    // Without "Columns" the block is one line; the packed size gives the length back
    // for 12 bits when it is 0, 1 or 2 mod 4, and for 8 bits when it is even. An odd
    // 8-bit line comes back with one more word, 0.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> word(0, 65535);
    const std::pair<int, int> lengths[] = {{12, 4}, {12, 5}, {12, 6}, {12, 8}, {12, 9}, {12, 10}, {12, 1},
                                           {8, 2},  {8, 6},  {8, 3},  {8, 1},  {16, 3}, {16, 1}};
    for (const auto& [bits, length] : lengths)
    {
        SCOPED_TRACE(std::to_string(bits) + " bits, length " + std::to_string(length));
        const Setting s{bits, 3, true};
        Words words;
        for (int i = 0; i < length; ++i)
            words.push_back(static_cast<std::uint16_t>(word(random)));
        auto codec = makeCodec(s, 0, 1);
        const Bytes source = toBytes(words);
        Bytes packed(codec.GetCompressionSizeLimit(source.size()));
        unsigned long size = 0;
        ASSERT_EQ(codec.Compress(source.data(), source.size(), packed.data(), size), 0);
        packed.resize(size);

        Words expected = expectedWords(words, length, s);
        if (bits == 8 && length % 2)
            expected.push_back(0);
        Bytes unpacked(2 * expected.size());
        ASSERT_EQ(codec.Decompress(packed.data(), packed.size(), unpacked.data(), size), 0);
        EXPECT_EQ(size, unpacked.size());
        EXPECT_EQ(toWords(unpacked), expected);
    }
}

TEST(FixedBitsOfWordCompression, BlocksShorterThanTheLinesAreRefused)
{
    struct Case
    {
        const char* label;
        Setting setting;
        int columns;
        int rows;
        unsigned long sourceSize;
        bool compress;
    };
    const Case cases[] = {
        {"rows 3 with columns 0, compress", {12, 0, false}, 0, 3, 16, true},
        {"rows 2 with columns 0, compress 8 bits", {8, 0, false}, 0, 2, 10, true},
        {"rows 2 with columns 0, copy", {16, 0, false}, 0, 2, 10, true},
        {"one word short, compress", {8, 2, true}, 5, 3, 29, true},
        {"rows 3 with columns 0, decompress", {12, 0, false}, 0, 3, 12, false},
        {"rows 2 with columns 0, decompress 8 bits", {8, 0, false}, 0, 2, 10, false},
        {"one byte short, 12 bits", {12, 0, false}, 6, 2, 19, false},
        {"one byte short, 8 bits", {8, 0, false}, 4, 2, 7, false},
        {"pad of a middle line missing, 8 bits", {8, 0, false}, 3, 2, 6, false},
        {"one byte short, copy", {16, 0, false}, 4, 2, 15, false},
        {"derived 12-bit length needs a sixth byte", {12, 0, false}, 0, 1, 5, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto codec = makeCodec(c.setting, c.columns, c.rows);
        // Buffers of exactly the given sizes: reading or writing past them fails the sanitizers.
        const Bytes source(c.sourceSize, 0x5A);
        Bytes destination(256, 0xAA);
        unsigned long size = 77;
        const int result = c.compress ? codec.Compress(source.data(), source.size(), destination.data(), size)
                                      : codec.Decompress(source.data(), source.size(), destination.data(), size);
        EXPECT_EQ(result, 2);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(destination, Bytes(256, 0xAA));
    }

    // The pad byte of the last odd 8-bit line is skipped, not read: it need not be there.
    auto codec = makeCodec({8, 0, false}, 3, 2);
    const Bytes packed = fromHex("01 02 03 00 04 05 06");
    Bytes unpacked(12);
    unsigned long size = 0;
    ASSERT_EQ(codec.Decompress(packed.data(), packed.size(), unpacked.data(), size), 0);
    EXPECT_EQ(toWords(unpacked), (Words{1, 2, 3, 4, 5, 6}));
}

TEST(FixedBitsOfWordCompression, RandomBlocksStayWithinBothBuffers)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 200);
    std::uniform_int_distribution<int> dimension(0, 12);
    const int bitCounts[] = {8, 12, 16};
    for (int round = 0; round < 3000; ++round)
    {
        const Setting s{bitCounts[round % 3], dimension(random) % 9, round % 2 == 0};
        const int columns = dimension(random);
        const int rows = dimension(random) % 5 + 1;
        auto codec = makeCodec(s, columns, rows);
        Bytes source(length(random));
        for (auto& b : source)
            b = static_cast<std::uint8_t>(byte(random));
        SCOPED_TRACE(describe(s) + ", " + std::to_string(columns) + " x " + std::to_string(rows) + ", " +
                     std::to_string(source.size()) + " bytes");

        // Buffers of exactly the sizes needed (one byte when none), so that the sanitizers
        // catch any access past them.
        const unsigned long limit = codec.GetCompressionSizeLimit(source.size());
        Bytes packed(std::max(limit, 1ul));
        unsigned long size = 0;
        int result = codec.Compress(source.data(), source.size(), packed.data(), size);
        ASSERT_TRUE(result == 0 || result == 2);
        EXPECT_LE(size, limit);

        // The line length that decompression uses decides the destination's size.
        unsigned long length = columns;
        if (columns == 0)
            length = s.bits == 12 ? (4 * source.size() / 3) / 2 : s.bits == 8 ? source.size() : source.size() / 2;
        Bytes unpacked(std::max(2 * length * rows, 1ul));
        result = codec.Decompress(source.data(), source.size(), unpacked.data(), size);
        ASSERT_TRUE(result == 0 || result == 2);
        EXPECT_EQ(size, result == 0 ? 2 * length * rows : 0u);
    }
}

TEST(FixedBitsOfWordCompression, RegistersAndIsCreatedByTheFactory)
{
    auto* factory = RTE::C_PluginFactory::GetInstance();
    const bool wasRegistered = factory->Find("Halvoren.Compression", "FixedBitsOfWord") != nullptr;
    RTE::C_FixedBitsOfWord::pluginRegister();
    std::unique_ptr<RTE::I_Plugin> plugin = factory->CreatePluginObjectPtr("Halvoren.Compression", "FixedBitsOfWord");
    EXPECT_NE(dynamic_cast<RTE::C_FixedBitsOfWord*>(plugin.get()), nullptr);
    if (!wasRegistered)
    {
        RTE::C_FixedBitsOfWord::pluginUnregister();
        EXPECT_EQ(factory->Find("Halvoren.Compression", "FixedBitsOfWord"), nullptr);
    }
}
} // namespace
