// Text dumps of the three header records of one synthesized cine file.

#include "Core/Sets/Cine/CineFileBuilder.h"
#include "Core/Sets/Cine/CineReader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using namespace CineTest;

// Writes a synthesized cine file, opens it with the loader and compares the text output of its
// file header, bitmap header and setup record with exact strings. The small helpers turn numbers
// into little-endian bytes and texts into plain ones, which the first test places at fixed
// positions behind the setup mark through setupBytes. SetupDump is the text that the setup record
// must give. A second test checks printNE(), which writes numbered lines, on its own.
std::vector<std::uint8_t> i16s(std::initializer_list<int> values)
{
    // Sized in full beforehand, because put16 writes by index and does not grow the vector.
    std::vector<std::uint8_t> b(values.size() * 2);
    std::size_t i = 0;
    // Negative values keep their two's complement bits: -2 becomes 0xFFFE and is stored as FE FF.
    for (int v : values)
        put16(b, 2 * i++, std::uint16_t(std::int16_t(v)));
    return b;
}

std::vector<std::uint8_t> floats(std::initializer_list<float> values)
{
    std::vector<std::uint8_t> b(values.size() * 4);
    std::size_t i = 0;
    for (float v : values)
        putFloat(b, 4 * i++, v);
    return b;
}

std::vector<std::uint8_t> u32(std::uint32_t v)
{
    std::vector<std::uint8_t> b(4);
    put32(b, 0, v);
    return b;
}

std::vector<std::uint8_t> text(const std::string& t)
{
    // No terminating zero is added; the setup block starts zero-filled, so a zero byte follows the
    // text there.
    return {t.begin(), t.end()};
}

// Compared character by character, so tabs and blanks at line ends count. The length 6976 is the
// two bytes of the mark plus 6974 of setup. Unset numbers print as 0, but unset names leave out
// their line: of the binary signals just 1 and 3 appear.
const char* const SetupDump = R"(Setup Length: 6976
Global Signal Options: 0
Number of Binary Channels read from SAM: 0
Samples per Image: 3
Binary Signal Names: 
1:	Trig
3:	Sync
Global Analog Option: 0
Number of Analog Channels: -2
Analog Board Type: A
Per Channel Analog Options: 
	-3
	-2
	-1
	0
	1
	2
	3
	4
Per Channel Gain: 
	0.5
	1
	1.5
	2
	2.5
	3
	3.5
	4
Per Channel Measurement Unit: 
Channel Name: 
2:	Ch2
First Image in Range: 0
Image Count in Range: 0
Quality (Compressed Files): 0
Cine File Type: 0
Cine File Save Paths: 
4:	D:\rec
Image Width: 1280
Image Height: 800
Camera Serial: 0
Saturation: 0
Auto Exposure: 0
Flipped Horizontally: 0
Flipped Vertically: 0
Grid: 0
Frame Rate: 25000
Number of Post Trigger Frames: 0
Color Enabled: 0
Camera Version: 0
Firmware Version: 0
Software Version: 0
Recording Time Zone: 0
Color Filter Array Type: 0
Brightness: 0
Contrast: 0
Gamma: 0
Auto Exposure Level: 0
Auto Exposure Speed: 0
White Balance Gain: 
	(1.5,0.25)
	(2.5,0.5)
	(3.5,0.75)
	(4.5,1)
Rotate: -90
Bits Per Pixel: 12
Minimum Value When Converting to 8 Bits: 0
Maximum Value When Converting to 8 Bits: 0
Filter Code: 0
Filter Param: 0
Software Version for Black Reference: 0
Software Version for White Reference: 0
Software Version for Gray Reference: 0
Stamp Time: 0
Sound Destination: 0
Calibration Width: 0
Calibration Height: 0
Calibration Exposure: 0
Calibration EDR: 0
Calibration Temperature: 0
Range Code: 0
Range Size: 0
Decimation: 0
Master Serial: 0
Sensor: 0
Shutter (ns): 0
EDR Shutter (ns): 0
Frame Delay (ns): 0
Description: Bench run
Rising Edge: 0
Filter Time: 0
Long Ready: 0
Shutter Off: 0
Meta White Balance: 0
Hue: 0
Black Level: 64
White Level: 4064
Lens Description: 50mm
Lens Aperture: 2.8
Lens Focus Distance: 0
Lens Focal Length: 0
Offset: 0
Gain: 0
Saturation: 0
Hue: 0
Gamma: 0
Gamma Red: 0
Gamma Blue: 0
Flare: 0
Pedestal Red: 0
Pedestal Green: 0
Pedestal Blue: 0
Chroma: 0
---------------------------------------------------------
)";
} // namespace

TEST(CineDumps, ThreeRecordsOfOneFileDumpAsLabelledLines)
{
    CineFile cine;
    cine.width = 3;
    cine.height = 2;
    cine.firstImageNo = -7;
    cine.blackLevel = 64;
    cine.whiteLevel = 4064;
    cine.images = {wordBytes({1, 2, 3, 4, 5, 6}), wordBytes({1, 2, 3, 4, 5, 6})};
    // Names lie in slots of fixed width: 9 + 2 * 11 is the third signal name, printed as 3:, and
    // 299 + 3 * 65 the fourth save path, printed as 4:. build() copies these entries after its own
    // setup fields, so an entry at the same position would replace one.
    cine.setupBytes = {
        {8, {3}},
        {9, text("Trig")},
        {9 + 2 * 11, text("Sync")},
        {99, i16s({-2})},
        {102, text("A")},
        {103, i16s({-3, -2, -1, 0, 1, 2, 3, 4})},
        {119, floats({0.5f, 1.f, 1.5f, 2.f, 2.5f, 3.f, 3.5f, 4.f})},
        {199 + 11, text("Ch2")},
        {299 + 3 * 65, text("D:\\rec")},
        {595, i16s({1280, 800})},
        {626, u32(25000)},
        {710, floats({1.5f, 0.25f, 2.5f, 0.5f, 3.5f, 0.75f, 4.5f, 1.f})},
        {742, u32(std::uint32_t(-90))},
        {1454, text("Bench run")},
        {5598, text("50mm")},
        {5854, floats({2.8f})},
    };
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/dump.cine");
    // build() has to run before the expected file header is put together, since it fills
    // cine.offImageOffsets, here 84 + 6976 + 8 = 7068.
    writeFile(path, cine.build());
    SetApi::Cine::Loader loader(path);

    std::ostringstream fileHeader;
    fileHeader << loader.fileHeader();
    // Off Setup is 84, the 44 and 40 bytes of the two headers. The first image number must print
    // signed.
    EXPECT_EQ(fileHeader.str(), "HeaderSize: 44\nCompression: 0\nVersion: 1\nFirst Movie Image: 0\n"
                                "Total Image Count: 2\nFirst Image No.: -7\nImage Count: 2\nOff Image Header: 44\n"
                                "Off Setup: 84\nOff ImageOffsets: " +
                                    std::to_string(cine.offImageOffsets) + "\n");

    std::ostringstream bitmapHeader;
    bitmapHeader << loader.bitmapHeader();
    // Width and height come from the bitmap header, 3 by 2, not from the 1280 by 800 put into the
    // setup record.
    EXPECT_EQ(bitmapHeader.str(), "Bitmap Size: 40\nBitmap Width: 3\nBitmap Height: 2\nBitmap Planes: 1\n"
                                  "Bitmap Bits/Pixel: 16\nBitmap Compression: 0\nBitmap Image Size (bytes): 0\n"
                                  "Bitmap X Pixels per Meter: 0\nBitmap Y Pixels per Meter: 0\n"
                                  "Bitmap Colors Used: 0\nBitmap Colors Important: 0\n");

    std::ostringstream setup;
    setup << loader.setup();
    EXPECT_EQ(setup.str(), SetupDump);
}

TEST(CineDumps, PrintNEWritesNumberedNonEmptyTextsOnly)
{
    struct Case
    {
        std::string text;
        int index;
        std::string expected;
    };
    // The caller supplies the number, so a skipped empty text leaves a gap and does not renumber
    // the lines after it.
    const Case cases[] = {
        {"Trig", 1, "1:\tTrig\n"},
        {"", 2, ""},
        {"x y", 12, "12:\tx y\n"},
    };
    for (const Case& c : cases)
    {
        std::ostringstream out;
        SetApi::Cine::printNE(out, c.text, c.index);
        EXPECT_EQ(out.str(), c.expected) << c.text;
    }
}
