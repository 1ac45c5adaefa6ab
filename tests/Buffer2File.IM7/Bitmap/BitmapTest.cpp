// Windows bitmaps read into memory and into buffers, built byte by byte here; the checks
// and pixel shift of buffers written as bitmaps.

#include "Buffer2File.IM7/Bitmap/B2FIOHelpers.h"
#include "Buffer2File.IM7/IM7TestSupport.h"
#include "Buffer2File.IM7/ScratchFile.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace B2FIOHelpers;
using namespace BufferApi;
using IM7Test::BufferPtr;
using IM7Test::Bytes;

namespace
{
//! A bitmap file: file header, info header of 40, 84 or 100 bytes, colour table, rows.
struct BitmapBytes
{
    int width = 0, height = 0, bits = 24;
    std::uint32_t infoSize = 40, compression = 0, coloursUsed = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    Bytes table; //!< 4 bytes per entry
    Bytes pixels;
    // Left empty, the offset points directly behind the table; a value set here may point
    // anywhere, even past the end of the file.
    std::optional<std::uint32_t> pixelOffset;

    // Headers are written by fixed offsets into a zero-filled block, then table and pixels are
    // appended. Fields that are not written, such as the file size at offset 2, stay 0.
    Bytes bytes() const
    {
        // A stated size below 40 keeps the 40 bytes of the fields.
        const std::uint32_t length = std::max<std::uint32_t>(infoSize, 40);
        Bytes file(14 + length, 0);
        IM7Test::putU16(file, 0, 0x4D42);
        // Offsets count from the start of the file: 14 + 40 = 54 without a table, 14 + 40 + 64 =
        // 118 with 16 table entries.
        IM7Test::putU32(file, 10, pixelOffset.value_or(std::uint32_t(14 + length + table.size())));
        IM7Test::putU32(file, 14, infoSize);
        IM7Test::putU32(file, 18, std::uint32_t(width));
        // The cast keeps the two's complement bits, so height -2 is stored as 0xFFFFFFFE and reads
        // back as -2.
        IM7Test::putU32(file, 22, std::uint32_t(height));
        IM7Test::putU16(file, 26, 1);
        IM7Test::putU16(file, 28, std::uint16_t(bits));
        IM7Test::putU32(file, 30, compression);
        IM7Test::putU32(file, 46, coloursUsed);
        // The masks lie at offsets 54, 58 and 62. With a 40-byte info header the block ends at 54
        // and has no room for them.
        if (infoSize > 40)
            for (int i = 0; i < 3; ++i)
                IM7Test::putU32(file, 14 + 40 + 4 * std::size_t(i), masks[i]);
        file.insert(file.end(), table.begin(), table.end());
        file.insert(file.end(), pixels.begin(), pixels.end());
        return file;
    }
};

// ReadBMPtoMem hands over a raw block that is released with std::free, so the default delete of
// unique_ptr would not match it.
struct FreeBitmap
{
    void operator()(tagBITMAPINFOHEADER* bitmap) const { std::free(bitmap); }
};
using BitmapPtr = std::unique_ptr<tagBITMAPINFOHEADER, FreeBitmap>;

BitmapPtr readBitmap(const Bytes& bytes)
{
    // The explicit length matters: bitmap bytes contain zeros, which would end a plain C string
    // early.
    TestSupport::ScratchFile file(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return BitmapPtr(ReadBMPtoMem(file));
}

// The bitmap block is freed when this returns, so every pixel check made on the result also relies
// on the buffer holding its own pixels.
BufferPtr bufferOf(const Bytes& bytes, RgbColorMode_t mode)
{
    const BitmapPtr bitmap = readBitmap(bytes);
    return BufferPtr(CreateBufferFromBitmap(bitmap.get(), mode));
}

// Reads plane 0 of frame 0. The cast is not checked, so the buffer must hold an image frame there.
int word(const BufferPtr& buffer, unsigned int x, unsigned int y)
{
    return dynamic_cast<I_FrameImage*>(buffer->GetFrame(0))->GetPixelInt32(x, y, 0);
}

// RgbQuad lists blue, green, red, reserved, the order of the bytes in the file. Only buffers made
// in colour mode have the frame type needed here.
RgbQuad colour(const BufferPtr& buffer, unsigned int x, unsigned int y)
{
    return dynamic_cast<I_FrameRGB32*>(buffer->GetFrame(0))->GetRGB(x, y, 0);
}

// An empty optional means the bytes were read; the block is then freed at once. Exceptions of
// other types pass through and fail the test.
std::optional<QString> readFailure(const Bytes& bytes)
{
    try
    {
        readBitmap(bytes);
    }
    catch (const RTE::Exception& e)
    {
        return e.message();
    }
    return std::nullopt;
}

// The weights add up to 1000 and the shift divides by 4, so white gives 255000 >> 2 = 63750, which
// still fits a 16-bit word. For 10/20/30 the sum is 18150 and the result 4537.
int grey(int red, int green, int blue)
{
    return (299 * red + 587 * green + 114 * blue) >> 2;
}

//! 3 × 2 pixels of 24 bits: stored bottom row (blue, green, red) white, red, blue; top
//! row black, grey 10/20/30, green. Rows padded to 12 bytes.
BitmapBytes rgb24(int height = 2)
{
    BitmapBytes bitmap;
    bitmap.width = 3;
    // Only the header field changes with the argument; the pixel bytes stay the same, so -2
    // describes the same rows in the opposite order.
    bitmap.height = height;
    bitmap.pixels = {255, 255, 255, 0,  0,  255, 255, 0,   0, 0, 0, 0, //
                     0,   0,   0,   30, 20, 10,  0,   255, 0, 0, 0, 0};
    return bitmap;
}
} // namespace

TEST(Bitmap, TwentyFourBitsTopRowIsTheLastStoredRow)
{
    const BufferPtr greyImage = bufferOf(rgb24().bytes(), RGB_MODE_GREY);
    I_Frame* frame = greyImage->GetFrame(0);
    ASSERT_EQ(frame->GetSizeX(), 3u);
    ASSERT_EQ(frame->GetSizeY(), 2u);
    EXPECT_EQ(frame->GetDataType(), DT_WORD);
    EXPECT_EQ(word(greyImage, 0, 0), 0);
    EXPECT_EQ(word(greyImage, 1, 0), grey(10, 20, 30));
    // White is the first pixel stored, yet it is expected at y = 1, because a positive height
    // means the rows run from bottom to top.
    EXPECT_EQ(word(greyImage, 0, 1), 1000 * 255 >> 2);
    EXPECT_EQ(word(greyImage, 1, 1), grey(255, 0, 0));

    const BufferPtr sum = bufferOf(rgb24().bytes(), RGB_MODE_SUM);
    EXPECT_EQ(word(sum, 0, 1), 3 * 255);
    EXPECT_EQ(word(sum, 1, 0), 60);
    const BufferPtr index = bufferOf(rgb24().bytes(), RGB_MODE_INDEX);
    // Pixel (2, 1) is blue, stored as 255, 0, 0. No table is involved at 24 bits, and index mode
    // is expected to give 255.
    EXPECT_EQ(word(index, 2, 1), 255);

    const BufferPtr colours = bufferOf(rgb24().bytes(), RGB_MODE_COLOUR);
    EXPECT_EQ(colours->GetFrame(0)->GetDataType(), DT_RGB);
    EXPECT_EQ(colour(colours, 1, 0), (RgbQuad{30, 20, 10, 0}));
    EXPECT_EQ(colour(colours, 2, 1), (RgbQuad{255, 0, 0, 0}));

    // A negative height keeps the stored order.
    const BufferPtr topDown = bufferOf(rgb24(-2).bytes(), RGB_MODE_SUM);
    // White now lies at y = 0, since the first stored row is the top one.
    EXPECT_EQ(word(topDown, 0, 0), 3 * 255);
    EXPECT_EQ(word(topDown, 1, 1), 60);

    // An unknown mode makes the word image and writes no pixel.
    const BufferPtr none = bufferOf(rgb24().bytes(), static_cast<RgbColorMode_t>(7));
    EXPECT_EQ(none->GetFrame(0)->GetDataType(), DT_WORD);
    // This pixel is white in the file, so a 0 shows that nothing was copied.
    EXPECT_EQ(word(none, 0, 1), 0);
}

TEST(Bitmap, SixteenBitsUseTheirMaskLayout)
{
    BitmapBytes bitmap;
    bitmap.width = 2;
    bitmap.height = 1;
    bitmap.bits = 16;
    // Words are stored low byte first, so 0x25, 0x8C is 0x8C25. Two pixels fill the 4 bytes of the
    // row; the last two zeros lie behind it.
    bitmap.pixels = {0xFF, 0xFF, 0x25, 0x8C, 0, 0}; // white; 0x8C25
    // 5-5-5 without masks.
    const BufferPtr plain = bufferOf(bitmap.bytes(), RGB_MODE_COLOUR);
    // Channels keep their 5-bit range and are not stretched to 255.
    EXPECT_EQ(colour(plain, 0, 0), (RgbQuad{31, 31, 31, 0}));
    // 0x8C25 splits into blue 5, green 1 and red 3; the highest bit belongs to no channel.
    EXPECT_EQ(colour(plain, 1, 0), (RgbQuad{0x8C25 & 31, (0x8C25 >> 5) & 31, (0x8C25 >> 10) & 31, 0}));
    // 5-6-5 by the masks of an 84-byte header.
    bitmap.infoSize = 84;
    bitmap.compression = 3;
    bitmap.masks[0] = 0xF800;
    bitmap.masks[1] = 0x07E0;
    bitmap.masks[2] = 0x001F;
    // One block serves both conversions below, so converting must leave it usable.
    const BitmapPtr block = readBitmap(bitmap.bytes());
    // The reader replaces the stored compression 3 by its own constant once the masks match 5-6-5;
    // the conversion then needs only this field to choose the layout.
    EXPECT_EQ(block->compression, CompressionMask565);
    EXPECT_EQ(block->headerSize, 84u);
    const BufferPtr wide = BufferPtr(CreateBufferFromBitmap(block.get(), RGB_MODE_COLOUR));
    EXPECT_EQ(colour(wide, 0, 0), (RgbQuad{31, 63, 31, 0}));
    // The same word now gives blue 5, green 33 and red 17, because green takes six bits and red
    // starts at bit 11.
    EXPECT_EQ(colour(wide, 1, 0), (RgbQuad{0x8C25 & 31, (0x8C25 >> 5) & 63, 0x8C25 >> 11, 0}));
    const BufferPtr sum = BufferPtr(CreateBufferFromBitmap(block.get(), RGB_MODE_SUM));
    EXPECT_EQ(word(sum, 0, 0), 31 + 63 + 31);
    // Other masks keep the compression, which is refused.
    bitmap.masks[1] = 0x03E0;
    const BitmapPtr other = readBitmap(bitmap.bytes());
    EXPECT_THROW(CreateBufferFromBitmap(other.get(), RGB_MODE_SUM), RTE::Exception);
}

TEST(Bitmap, ThirtyTwoBitsTakeTheirBytesByLayout)
{
    BitmapBytes bitmap;
    bitmap.width = 1;
    bitmap.height = 1;
    bitmap.bits = 32;
    bitmap.pixels = {1, 2, 3, 4};
    // Without masks the fourth byte arrives in the reserved field, but the sum below leaves it
    // out: 1 + 2 + 3 = 6.
    EXPECT_EQ(colour(bufferOf(bitmap.bytes(), RGB_MODE_COLOUR), 0, 0), (RgbQuad{1, 2, 3, 4}));
    EXPECT_EQ(word(bufferOf(bitmap.bytes(), RGB_MODE_SUM), 0, 0), 6);
    bitmap.infoSize = 100;
    bitmap.compression = 3;
    // The four bytes form the word 0x04030201. These masks pick red 4, green 3 and blue 2, so the
    // colour starts at the second byte and the reserved field becomes 0 instead of 1.
    bitmap.masks[0] = 0xFF000000u;
    bitmap.masks[1] = 0x00FF0000u;
    bitmap.masks[2] = 0x0000FF00u;
    EXPECT_EQ(colour(bufferOf(bitmap.bytes(), RGB_MODE_COLOUR), 0, 0), (RgbQuad{2, 3, 4, 0}));
    EXPECT_EQ(word(bufferOf(bitmap.bytes(), RGB_MODE_GREY), 0, 0), grey(4, 3, 2));
}

namespace
{
//! A colour table of `count` entries: entry i is blue i, green 2i, red 3i, reserved 9.
Bytes colourTable(int count)
{
    // The casts keep the low byte only: from i = 86 on red wraps, 3 * 86 = 258 becoming 2. The
    // colour checks use entries up to 15, where nothing wraps.
    Bytes table;
    for (int i = 0; i < count; ++i)
        table.insert(table.end(), {std::uint8_t(i), std::uint8_t(2 * i), std::uint8_t(3 * i), 9});
    return table;
}
} // namespace

TEST(Bitmap, IndexedBitmapsReadTheirTable)
{
    // 8 bits, 16 colours used: the pixels follow a table of 16 entries; index 20 lies
    // beyond it and gives colour 0 (its index in mode 3).
    BitmapBytes eight;
    eight.width = 3;
    eight.height = 1;
    eight.bits = 8;
    // The count shortens the table from 256 to 16 entries, so the pixels begin at 54 + 64 = 118.
    eight.coloursUsed = 16;
    eight.table = colourTable(16);
    eight.pixels = {5, 15, 20, 0};
    EXPECT_EQ(colour(bufferOf(eight.bytes(), RGB_MODE_COLOUR), 0, 0), (RgbQuad{5, 10, 15, 9}));
    const BufferPtr sum = bufferOf(eight.bytes(), RGB_MODE_SUM);
    // Entry 15 holds 15, 30 and 45, which add up to 90.
    EXPECT_EQ(word(sum, 1, 0), 15 * 6);
    EXPECT_EQ(word(sum, 2, 0), 0);
    const BufferPtr index = bufferOf(eight.bytes(), RGB_MODE_INDEX);
    EXPECT_EQ(word(index, 1, 0), 15);
    EXPECT_EQ(word(index, 2, 0), 20);
    EXPECT_EQ(word(bufferOf(eight.bytes(), RGB_MODE_GREY), 0, 0), grey(15, 10, 5));

    // 4 bits: the high nibble first.
    BitmapBytes four;
    four.width = 3;
    four.height = 1;
    four.bits = 4;
    // The used count stays 0 here, which stands for the full table of the bit count, 16 entries at
    // 4 bits.
    four.table = colourTable(16);
    // 0x3A holds pixels 3 and 10, 0x70 holds pixel 7 and an unused low nibble; two zeros pad the
    // row to 4 bytes.
    four.pixels = {0x3A, 0x70, 0, 0};
    const BufferPtr nibbles = bufferOf(four.bytes(), RGB_MODE_INDEX);
    EXPECT_EQ(word(nibbles, 0, 0), 3);
    EXPECT_EQ(word(nibbles, 1, 0), 10);
    EXPECT_EQ(word(nibbles, 2, 0), 7);

    // 1 bit: the highest bit first, rows of (width + 7) / 8 bytes rounded up to 4.
    BitmapBytes one;
    one.width = 10;
    one.height = 2;
    one.bits = 1;
    one.table = {0, 0, 0, 0, 255, 255, 255, 0};
    // The first four bytes are the bottom row: 0x80 sets pixel 0 and 0x40 in the second byte sets
    // pixel 9. In the top row 0x01 sets pixel 7 and 0xC0 sets pixels 8 and 9.
    one.pixels = {0x80, 0x40, 0, 0, /* top row */ 0x01, 0xC0, 0, 0};
    const BufferPtr bits = bufferOf(one.bytes(), RGB_MODE_SUM);
    // Asserted because the loop below reads up to x = 9.
    ASSERT_EQ(bits->GetFrame(0)->GetSizeX(), 10u);
    const int expectedTop[10] = {0, 0, 0, 0, 0, 0, 0, 765, 765, 765};
    const int expectedBottom[10] = {765, 0, 0, 0, 0, 0, 0, 0, 0, 765};
    for (unsigned int x = 0; x < 10; ++x)
    {
        EXPECT_EQ(word(bits, x, 0), expectedTop[x]) << x;
        EXPECT_EQ(word(bits, x, 1), expectedBottom[x]) << x;
    }
}

TEST(Bitmap, RefusesWhatItCannotRead)
{
    struct Case
    {
        const char* name;
        std::function<void(BitmapBytes&)> change;
        const char* message;
    };
    // Each case starts from the valid 3 × 2 bitmap. Height 3 needs 36 pixel bytes where the file
    // has 24, and INT_MIN has no positive counterpart in an int.
    const Case cases[] = {
        {"header size 12",
         [](BitmapBytes& b) {
             b.infoSize = 12;
             // The file is 54 + 64 = 118 bytes long, so 24 pixel bytes at offset 80 fit and the
             // header size alone is the reason for the refusal.
             b.pixelOffset = 80;
             b.pixels.resize(64);
         },
         "File is no valid Windows Bitmap"},
        {"width 0", [](BitmapBytes& b) { b.width = 0; }, "Bitmap size not supported"},
        {"height 0", [](BitmapBytes& b) { b.height = 0; }, "Bitmap size not supported"},
        {"most negative width", [](BitmapBytes& b) { b.width = INT_MIN; }, "Bitmap size not supported"},
        {"most negative height", [](BitmapBytes& b) { b.height = INT_MIN; }, "Bitmap size not supported"},
        {"beyond the file", [](BitmapBytes& b) { b.height = 3; }, "Bitmap size not supported"},
        {"image bytes beyond 32 bits",
         [](BitmapBytes& b) {
             // A row of this width already needs more than 6 billion bytes, so a 32-bit product
             // would wrap to a small size that might seem to fit.
             b.width = 0x7FFFFFFF;
             b.height = 0x7FFFFFFF;
         },
         "Bitmap size not supported"},
        {"pixel offset beyond the file", [](BitmapBytes& b) { b.pixelOffset = 0xFFFFFFF0u; },
         "Bitmap size not supported"},
        {"bit count 2", [](BitmapBytes& b) { b.bits = 2; }, "Bitmap bit count not supported"},
        {"bit count 0", [](BitmapBytes& b) { b.bits = 0; }, "Bitmap bit count not supported"},
        {"colour table beyond the file",
         [](BitmapBytes& b) {
             b.bits = 8;
             b.width = 1;
             b.height = 1;
             // The pixels are placed where the table belongs. The 4 bytes of the single row fit
             // the 58-byte file, so the size check passes and the failure comes from the 1024
             // bytes of the table.
             b.pixelOffset = 54;
             b.pixels.resize(4);
         },
         "Can't read bitmap data"},
    };
    for (const Case& c : cases)
    {
        // A fresh bitmap for each case keeps the changes from adding up.
        BitmapBytes bitmap = rgb24();
        c.change(bitmap);
        EXPECT_EQ(readFailure(bitmap.bytes()), QString::fromLatin1(c.message)) << c.name;
    }

    Bytes wrongSignature = rgb24().bytes();
    wrongSignature[0] = 'X';
    EXPECT_EQ(readFailure(wrongSignature), QStringLiteral("File is no valid Windows Bitmap"));

    BitmapBytes compressed = rgb24();
    compressed.compression = 1;
    // The reader accepts compression 1; the refusal belongs to the conversion, so a failure of
    // this line would be a different error.
    const BitmapPtr block = readBitmap(compressed.bytes());
    try
    {
        CreateBufferFromBitmap(block.get(), RGB_MODE_SUM);
        ADD_FAILURE() << "compression 1 read";
    }
    catch (const RTE::Exception& e)
    {
        EXPECT_EQ(e.message(), QStringLiteral("Bitmap compression not supported"));
    }
}

// Every length of a 24-bit and an 8-bit file cut short.
TEST(Bitmap, EveryTruncationIsRefused)
{
    BitmapBytes eight;
    eight.width = 3;
    eight.height = 2;
    eight.bits = 8;
    eight.table = colourTable(256);
    // Two rows of 3 bytes, each padded to 4. With the full table the file has 54 + 1024 + 8 = 1086
    // bytes.
    eight.pixels.assign(8, 1);
    for (const Bytes& file : {rgb24().bytes(), eight.bytes()})
        for (std::size_t length = 0; length < file.size(); ++length)
        {
            const auto failure = readFailure(Bytes(file.begin(), file.begin() + long(length)));
            // Asserted because the message is dereferenced below. From 54 bytes on only the
            // refusal is required, as the message depends on which part is cut.
            ASSERT_TRUE(failure.has_value()) << length;
            if (length < 14)
            {
                EXPECT_EQ(*failure, QStringLiteral("Can't read bitmap header"));
            }
            else if (length < 54)
            {
                EXPECT_EQ(*failure, QStringLiteral("Can't read bitmap info"));
            }
        }
}

TEST(Bitmap, SizesByBitCount)
{
    struct Case
    {
        int width, height, bits;
        unsigned int rowBytes, result;
    };
    // Rows round up to whole bytes and then to 4: 33 pixels of 1 bit need 5 bytes and take 8,
    // times 3 rows gives 24. Refused headers give 0 for both numbers, also in the last case, where
    // the row alone would fit 32 bits but the image would not.
    const Case cases[] = {{10, 2, 1, 4, 8},    {33, -3, 1, 8, 24},    {3, 2, 4, 4, 8},
                          {9, 1, 4, 8, 8},     {5, 1, 8, 8, 8},       {3, 2, 16, 8, 16},
                          {3, -2, 24, 12, 24}, {3, 2, 32, 12, 24},    {3, 2, 2, 0, 0},
                          {0, 2, 24, 0, 0},    {INT_MIN, 1, 8, 0, 0}, {0x7FFFFFFF, 0x7FFFFFFF, 8, 0, 0}};
    for (const Case& c : cases)
    {
        tagBITMAPINFOHEADER header{};
        header.headerSize = 40;
        header.width = c.width;
        header.height = c.height;
        header.bitCount = std::uint16_t(c.bits);
        // Starting at 1 shows that a refused header sets the row size to 0 and does not just leave
        // it.
        unsigned int width = 1, height = 1, rowBytes = 1;
        EXPECT_EQ(GetBitmapSize(&header, width, height, rowBytes), c.result) << c.width << " " << c.bits;
        EXPECT_EQ(rowBytes, c.rowBytes) << c.width << " " << c.bits;
        // Width and height are compared for accepted headers only; std::abs(INT_MIN) would
        // overflow.
        if (c.result != 0)
        {
            EXPECT_EQ(width, unsigned(std::abs(c.width)));
            EXPECT_EQ(height, unsigned(std::abs(c.height)));
        }
    }
}

TEST(BitmapExport, ChecksTheBuffer)
{
    unsigned int x = 0, y = 0, z = 0, frames = 0, rows = 0;
    bool rgb = false;
    // Returns the message of the refusal, or an empty string if the buffer passes. The outputs are
    // captured by reference, so they can be checked after the call.
    const auto failure = [&](const I_Buffer* buffer) -> QString {
        try
        {
            CheckExport("BMP", buffer, x, y, z, frames, rows, rgb);
        }
        catch (const RTE::Exception& e)
        {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(failure(nullptr), QStringLiteral("BMP file: Missing buffer."));
    BufferPtr empty(CreateBuffer());
    EXPECT_EQ(failure(empty.get()), QStringLiteral("BMP file: No frames to be exported."));
    BufferPtr vectors(CreateBuffer());
    vectors->CreateFrameImage(2, 2, 1, DT_WORD);
    // One vector frame behind an image frame is enough to refuse the whole buffer.
    vectors->CreateFrameVector2C(2, 2, 1, 1, DT_FLOAT, 1, 1, 1);
    EXPECT_EQ(failure(vectors.get()), QStringLiteral("BMP file: Can't export non-image frames."));
    BufferPtr nothing(CreateBuffer());
    nothing->CreateFrameImage(0, 0, 1, DT_WORD);
    EXPECT_THROW(CheckExport("BMP", nothing.get(), x, y, z, frames, rows, rgb), RTE::VerificationFailed);
    EXPECT_EQ(failure(nothing.get()), QStringLiteral("BMP file: Can't export empty frames."));

    BufferPtr images(CreateBuffer());
    // Width 0 passes as long as there are rows: 2 frames of 3 rows in 2 planes make 12. The 0 × 0
    // frame above has none.
    images->CreateFrameImage(0, 3, 2, DT_WORD);
    images->CreateFrameRGB32(0, 3, 2);
    EXPECT_EQ(failure(images.get()), QString());
    EXPECT_EQ(frames, 2u);
    EXPECT_EQ(rows, 2u * 3u * 2u);
    EXPECT_EQ(x, 0u);
    // Only the second frame holds colours, and that already sets the flag.
    EXPECT_TRUE(rgb);
}

TEST(BitmapExport, BitshiftFromTheLargestPixel)
{
    EXPECT_EQ(GetBitshift(nullptr, 3), 2u);
    // The expected shift is the smallest one with maximum <= 256 << shift: 4096 equals 256 << 4
    // and gives 4, while 4097 needs 5.
    const struct
    {
        int maximum;
        unsigned int shift;
    } cases[] = {{0, 0}, {256, 0}, {257, 1}, {512, 1}, {513, 2}, {4095, 4}, {4096, 4}, {4097, 5}, {65535, 8}};
    for (const auto& c : cases)
    {
        BufferPtr buffer(CreateBuffer());
        I_FrameImage* first = buffer->CreateFrameImage(4, 2, 2, DT_WORD);
        // The maximum sits in the last pixel of the last plane of the second frame, and half of it
        // in the first frame, so a search that stops early gives too small a shift.
        buffer->CreateFrameImage(4, 2, 2, DT_WORD)->SetPixelInt32(3, 1, 1, c.maximum);
        first->SetPixelInt32(0, 0, 0, c.maximum / 2);
        EXPECT_EQ(GetBitshift(buffer.get(), 0), c.shift) << c.maximum;
    }
    BufferPtr floats(CreateBuffer());
    floats->CreateFrameImage(1, 1, 1, DT_FLOAT)->SetPixelDouble(0, 0, 0, 1e9);
    // By the rule for words 1e9 would need a shift of 22; the result stays at 8.
    EXPECT_EQ(GetBitshift(floats.get(), 0), 8u);
    EXPECT_EQ(Wexbase::DummyForExportedFunction(), 42);
}
