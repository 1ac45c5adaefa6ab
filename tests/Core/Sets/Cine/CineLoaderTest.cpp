// Reading cine files built from the layout: headers, setup mark, tagged blocks, image
// numbers and the pixel packings of whole images.

#include "Core/Sets/Cine/CineFileBuilder.h"
#include "Core/Sets/Cine/CinePixels.h"
#include "Core/Sets/Cine/CineReader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace CineTest;
using SetApi::Cine::Loader;

namespace
{
// Builds cine files with known content, loads them and compares what the loader returns with
// values worked out by hand or taken from the loader's own 10-bit table. writeCine() puts each
// file into a temporary folder and returns its path; it takes the CineFile by reference because
// build() records positions in it. The tests cover pixel packings and row order, image numbers,
// the search for the setup mark, tagged blocks, and loaders without a usable file.
QString writeCine(CineFile& cine, const QString& name = QStringLiteral("rec.cine"))
{
    const QString path = TestSupport::makeTempFolder() + QLatin1Char('/') + name;
    writeFile(path, cine.build());
    return path;
}

// The fraction counts in 1/2^32 s and is stored before the seconds: 0x80000000 with 10 stands for
// 10.5 s.
std::vector<std::uint8_t> timeStamp(std::uint32_t fraction, std::uint32_t seconds)
{
    std::vector<std::uint8_t> b(8);
    put32(b, 0, fraction);
    put32(b, 4, seconds);
    return b;
}

std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
} // namespace

TEST(CineLoader, ImagesComeBackInTheirPackings)
{
    const std::vector<std::uint16_t> twelve = {0xABC, 0xDEF, 0x001, 0xFFF, 0x800, 0x7FF};
    const std::vector<std::uint16_t> ten = {1023, 1, 0, 512, 64, 1000};
    std::vector<std::uint16_t> tenLinear = ten;
    // Unpacked 10-bit values come back through this table. Taking the expected values from it
    // tests the unpacking and the lookup, not the entries of the table.
    for (std::uint16_t& v : tenLinear)
        v = SetApi::Cine::LUT10bit[v];
    struct Case
    {
        const char* name;
        std::uint16_t bitCount;
        std::uint32_t compression;
        std::vector<std::uint8_t> stored;
        bool words;
        std::vector<std::uint16_t> expected; // row by row, top row first
    };
    // Rows of packed and 8-bit images keep their stored order; the 16-bit rows {1,2,3} and {4,5,6}
    // come back swapped.
    const Case cases[] = {
        // Unpacked words are stored bottom row first.
        {"16-bit", 16, 0, wordBytes({1, 2, 3, 4, 5, 6}), true, {4, 5, 6, 1, 2, 3}},
        {"8-bit keeps its rows", 8, 0, {1, 2, 3, 4, 5, 6}, false, {1, 2, 3, 4, 5, 6}},
        {"packed 12-bit", 16, 1024, pack12(twelve), true, twelve},
        {"packed 10-bit", 16, 256, pack10(ten), true, tenLinear},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CineFile cine;
        cine.width = 3;
        cine.height = 2;
        cine.bitCount = c.bitCount;
        cine.compression = c.compression;
        // Packed files must state their stored size, here 9 bytes for six 12-bit and 8 bytes for
        // six 10-bit pixels; for unpacked ones 0 is accepted.
        cine.sizeImage = c.compression ? std::uint32_t(c.stored.size()) : 0;
        cine.images = {c.stored};
        Loader loader(writeCine(cine));
        const SetApi::Cine::Image image = loader(0);
        EXPECT_EQ(image.isWordImage(), c.words);
        EXPECT_EQ(image.width(), 3u);
        EXPECT_EQ(image.height(), 2u);
        if (c.words)
            EXPECT_EQ(image.words(), c.expected);
        else
            EXPECT_EQ(std::vector<std::uint16_t>(image.bytes().begin(), image.bytes().end()), c.expected);
    }
}

TEST(CineLoader, TwoRowsOfUnpackedWordsSwapPlaces)
{
    CineFile cine;
    cine.width = 2;
    cine.height = 2;
    cine.images = {wordBytes({1, 2, 3, 4})};
    Loader loader(writeCine(cine));
    EXPECT_EQ(loader(0).words(), (std::vector<std::uint16_t>{3, 4, 1, 2}));
}

TEST(CineLoader, ImageNumbersCountFromTheFirstStoredImage)
{
    CineFile cine;
    cine.width = 1;
    cine.height = 1;
    // Five images from -5 on have the numbers -5 to -1, so 0 is already outside although the file
    // holds images.
    cine.firstImageNo = -5;
    for (std::uint16_t i = 0; i < 5; ++i)
        cine.images.push_back(wordBytes({std::uint16_t(100 + i)}));
    Loader loader(writeCine(cine));
    // The pixel names its image: number -5 holds 100 and number -1 holds 104.
    for (std::int64_t n = -5; n <= -1; ++n)
        EXPECT_EQ(loader(n).words(), std::vector<std::uint16_t>{std::uint16_t(105 + n)}) << n;
    // The extremes test the arithmetic of the bounds check: INT64_MAX - (-5) does not fit into 64
    // signed bits.
    for (std::int64_t n : {std::int64_t(0), std::int64_t(-6), INT64_MIN, INT64_MAX})
    {
        try
        {
            loader(n);
            ADD_FAILURE() << n;
        }
        catch (const RTE::VerificationFailed& error)
        {
            EXPECT_EQ(error.message(), QStringLiteral("Frame index out of bounds")) << n;
        }
    }
}

TEST(CineLoader, SetupMarkIsSearchedWithin4097Bytes)
{
    struct Case
    {
        std::size_t padding;
        bool found;
    };
    // With 4096 bytes of padding the "S" is the 4097th byte and is still found; one byte more puts
    // it out of reach.
    for (const Case c : {Case{0, true}, Case{1, true}, Case{4096, true}, Case{4097, false}})
    {
        SCOPED_TRACE(c.padding);
        CineFile cine;
        cine.markPadding = c.padding;
        cine.whiteLevel = 1234;
        cine.images = {wordBytes(std::vector<std::uint16_t>(8, 1))};
        const QString path = writeCine(cine);
        if (c.found)
        {
            Loader loader(path);
            // Shows that setup fields are read relative to the mark found, since Off Setup still
            // points at the padding.
            EXPECT_EQ(loader.setup().whiteLevel(), 1234);
            // The length counts from Off Setup, so the padding is part of it: 4096 + 2 + 6974 =
            // 11072.
            EXPECT_EQ(loader.setup().setupLength(), c.padding + 2 + 6974);
        }
        else
        {
            try
            {
                Loader loader(path);
                ADD_FAILURE() << "no mark, no failure";
            }
            // A damaged file is an RTE error, so that a set marks the stream instead of failing.
            catch (const RTE::VerificationFailed& error)
            {
                // Caught as the RTE base class, the exception must still be of the specific type
                // for a missing mark.
                EXPECT_NE(dynamic_cast<const SetApi::Cine::exceptionMarkNotFound*>(&error), nullptr);
                EXPECT_EQ(error.message(), QStringLiteral("Mark not found in Cine file"));
                EXPECT_STREQ(error.what(), "Mark not found in Cine file");
            }
        }
    }
}

TEST(CineLoader, TaggedBlocksGiveExposureTimesAndTimeStamps)
{
    std::vector<std::uint8_t> exposures(20);
    for (std::uint32_t i = 0; i < 5; ++i)
        put32(exposures, 4 * i, (i + 1) * 0x10000000u); // (i + 1) / 16 s
    // These are 10.5, 10.75 and 12.25 s. The loader gives them relative to the first one, hence 0,
    // 0.25 and 1.75 below.
    const std::vector<std::uint8_t> stamps =
        concat({timeStamp(0x80000000u, 10), timeStamp(0xC0000000u, 10), timeStamp(0x40000000u, 12)});
    struct Case
    {
        const char* name;
        std::vector<TaggedBlock> blocks;
        std::vector<float> exposures;
        std::vector<double> stamps;
    };
    // All fractions here are exact in binary, so the lists can be compared for equality without a
    // tolerance.
    const std::vector<float> fiveExposures = {0.0625f, 0.125f, 0.1875f, 0.25f, 0.3125f};
    const std::vector<double> threeStamps = {0.0, 0.25, 1.75};
    // Block sizes include the 8-byte head: 28 is five exposures of 4 bytes, 32 three stamps of 8.
    // In the partial case, 7 body bytes hold one whole exposure, and the next head is read from
    // the 3 left over. It starts with 01 02 03 10, which gives the size 0x10030201 and hides the
    // time stamp block behind it.
    const Case cases[] = {
        {"both", {{28, 1003, exposures}, {32, 1002, stamps}}, fiveExposures, threeStamps},
        {"skipped blocks are stepped over",
         {{16, 1000, std::vector<std::uint8_t>(8, 0xEE)}, {8, 1007, {}}, {28, 1003, exposures}},
         fiveExposures,
         {}},
        {"999 ends the walk", {{8, 999, {}}, {28, 1003, exposures}}, {}, {}},
        {"1008 ends the walk", {{32, 1002, stamps}, {8, 1008, {}}, {28, 1003, exposures}}, {}, threeStamps},
        {"partial entries are left out, the next head follows the whole ones",
         {{8 + 7, 1003, concat({std::vector<std::uint8_t>{0, 0, 0, 0x40}, {1, 2, 3}})}, {8 + 8, 1002, timeStamp(0, 3)}},
         {0.25f},
         {}},
        {"a body shorter than one entry is empty", {{8 + 3, 1003, {1, 2, 3}}, {8, 999, {}}}, {}, {}},
        // A skipped body is stepped over, not read: one claiming 2 GB ends the walk at the file's end.
        {"huge skipped body", {{28, 1003, exposures}, {0x7FFFFFF0, 1004, {}}, {32, 1002, stamps}}, fiveExposures, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CineFile cine;
        cine.blocks = c.blocks;
        // One image of the default 4 by 2 pixels; the test reads just the setup record and no
        // pixels.
        cine.images = {wordBytes(std::vector<std::uint16_t>(8, 1))};
        Loader loader(writeCine(cine));
        EXPECT_EQ(loader.setup().exposureTimes(), c.exposures);
        EXPECT_EQ(loader.setup().timeStamps(), c.stamps);
    }
}

// The accessors must work without a file and show zeros and an empty offset table.
TEST(CineLoader, UnopenedLoaderHoldsZeroedRecords)
{
    Loader loader;
    EXPECT_FALSE(loader.isOpen());
    EXPECT_EQ(loader.fileHeader().imageCount, 0u);
    EXPECT_EQ(loader.bitmapHeader().width, 0);
    EXPECT_TRUE(loader.imageOffsets().empty());
    // With an image count of 0 no number is in range, so even image 0 is refused.
    EXPECT_THROW(loader(0), RTE::VerificationFailed);
}

TEST(CineLoader, MissingFileAndForeignFileAreNamed)
{
    const QString folder = TestSupport::makeTempFolder();
    try
    {
        Loader loader(folder + QStringLiteral("/none.cine"));
        ADD_FAILURE();
    }
    catch (const RTE::VerificationFailed& error)
    {
        EXPECT_EQ(error.message(), QStringLiteral("Can't open file ") + folder + QStringLiteral("/none.cine"));
    }
    CineFile cine;
    cine.images = {wordBytes(std::vector<std::uint16_t>(8, 1))};
    std::vector<std::uint8_t> bytes = cine.build();
    // Damages the first two bytes, where build() writes 0x4943. The rest of the file is whole, so
    // this mark alone must cause the refusal.
    bytes[0] = 'X';
    writeFile(folder + QStringLiteral("/x.cine"), bytes);
    try
    {
        Loader loader(folder + QStringLiteral("/x.cine"));
        ADD_FAILURE();
    }
    catch (const RTE::VerificationFailed& error)
    {
        EXPECT_EQ(error.message(), QStringLiteral("File is not a CINE file"));
    }
}
