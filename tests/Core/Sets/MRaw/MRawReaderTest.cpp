// The MRAW raw-file loader: frame layouts, frame positions and frames it must refuse.

#include "Core/Sets/MRaw/MRawFileBuilder.h"
#include "Core/Sets/MRaw/MRawReader.h"

#include "Core/Common/Exception.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace MRawTest;
using SetApi::MRAW::Loader;

namespace
{
//! Frame f of the raw file holds the values f * 16 + i (masked to the depth).
std::vector<std::uint16_t> frameValues(unsigned f, std::size_t count, unsigned bits)
{
    // The mask keeps every value inside its pixel depth, so 8-bit and 12-bit frames hold exactly
    // what was computed. The 16-bit offset puts values above 0x7FFF, where a signed reading would
    // show: frame 2, pixel 3 gives 32 + 111 + 40000 = 40143.
    const unsigned mask = bits == 8 ? 0xFF : bits == 12 ? 0xFFF : 0xFFFF;
    std::vector<std::uint16_t> v(count);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = std::uint16_t((f * 16 + i * 37 + (bits == 16 ? 40000 : 0)) & mask);
    return v;
}

// Writes Cam.xml in the folder and Cam.mraw under m.rawDataPath, then returns the common prefix
// without extension, as the Loader takes it. rawFrames is independent of m.imageCount, so a raw
// file can be shorter or longer than its metadata claims. The metadata beside a raw file in its
// own folder is left to the caller.
QString writeRecording(const MetaData& m, unsigned rawFrames, const QString& folder = TestSupport::makeTempFolder())
{
    QDir(folder).mkpath(m.rawDataPath);
    std::vector<std::uint8_t> raw;
    for (unsigned f = 0; f < rawFrames; ++f)
    {
        const auto bytes = frameBytes(frameValues(f, std::size_t(m.width) * m.height, m.bitsPerPixel), m.bitsPerPixel);
        raw.insert(raw.end(), bytes.begin(), bytes.end());
    }
    CineTest::writeFile(folder + QLatin1Char('/') + m.rawDataPath + QStringLiteral("/Cam.mraw"), raw);
    writeMetaData(folder + QStringLiteral("/Cam.xml"), m);
    return folder + QStringLiteral("/Cam");
}
} // namespace

TEST(MRawLoader, FramesOfEveryDepthDecode)
{
    struct Case
    {
        unsigned bits;
        unsigned width, height;
    };
    // Both 12-bit sizes are needed: 4x2 gives eight pixels in 12 bytes, while 3x3 gives nine
    // pixels in 9 * 3 / 2 = 13 bytes and so ends in half a pair.
    for (const Case c : {Case{8, 3, 2}, Case{12, 4, 2}, Case{12, 3, 3}, Case{16, 3, 2}})
    {
        SCOPED_TRACE(::testing::Message() << c.bits << " bits " << c.width << "x" << c.height);
        MetaData m;
        m.bitsPerPixel = c.bits;
        m.width = c.width;
        m.height = c.height;
        m.imageCount = 3;
        Loader loader(writeRecording(m, 3));
        for (unsigned image = 0; image < 3; ++image)
        {
            // The extra element is a sentinel: a decoder that writes one pixel too many, for
            // instance the missing partner of an odd 12-bit pixel, overwrites 0xBEEF and fails the
            // comparison.
            std::vector<std::uint16_t> frame(c.width * c.height + 1, 0xBEEF);
            loader.loadFrame(image, 0, frame.data());
            // In the 3x3 case the last pixel of image 0 is 8 * 37 = 296 = 0x128. The file keeps
            // only its high byte 0x12, so 0x120 is expected back.
            std::vector<std::uint16_t> expected = frameValues(image, c.width * c.height, c.bits);
            // An odd 12-bit frame ends with the high byte of its last pixel.
            if (c.bits == 12 && expected.size() % 2)
                expected.back() = std::uint16_t(expected.back() & 0xFF0);
            expected.push_back(0xBEEF); // nothing beyond width x height
            EXPECT_EQ(frame, expected) << image;
        }
    }
}

TEST(MRawLoader, TwelveBitBytesGiveTheirValues)
{
    MetaData m;
    m.bitsPerPixel = 12;
    m.width = 4;
    m.height = 2;
    const QString folder = TestSupport::makeTempFolder();
    writeMetaData(folder + QStringLiteral("/Cam.xml"), m);
    // The bytes are spelled out instead of packed by frameBytes, so a mistake shared by packer and
    // decoder cannot cancel out. 0xAB 0xCD 0xEF splits into 0xABC and 0xDEF: the middle byte gives
    // its high nibble to the first pixel and its low nibble to the second.
    const std::vector<std::uint8_t> raw = {0xAB, 0xCD, 0xEF, 0, 0, 0, 0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF};
    CineTest::writeFile(folder + QStringLiteral("/Cam.mraw"), raw);
    Loader loader(folder + QStringLiteral("/Cam"));
    EXPECT_EQ(loader.frameByteSize(), 12u);
    std::vector<std::uint16_t> frame(8);
    loader.loadFrame(0, 0, frame.data());
    EXPECT_EQ(frame, (std::vector<std::uint16_t>{0xABC, 0xDEF, 0, 0, 0x123, 0x456, 0xFFF, 0xFFF}));
}

TEST(MRawLoader, FrameNumbersFollowStartImagesAndFramesPerImage)
{
    struct Case
    {
        const char* name;
        QString rawDataPath;
        unsigned start, rawStart, framesPerImage, image, frame;
        std::uint64_t rawFrame;
    };
    // The expected number is (image + start - rawStart) * framesPerImage + frame when the raw file
    // has its own folder: (0 + 150 - 100) * 2 + 1 = 101. Beside the metadata the starts drop out,
    // so the same request gives 0 * 2 + 1 = 1.
    const Case cases[] = {
        {"own folder, later start", QStringLiteral("raw"), 150, 100, 2, 0, 1, 101},
        {"own folder, same start", QStringLiteral("raw"), 100, 100, 2, 1, 0, 2},
        {"beside the metadata the raw start is not consulted", QStringLiteral("."), 150, 100, 2, 0, 1, 1},
        {"three frames per image", QStringLiteral("."), 0, 0, 3, 2, 2, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString folder = TestSupport::makeTempFolder();
        MetaData m;
        m.rawDataPath = c.rawDataPath;
        m.framesPerImage = c.framesPerImage;
        m.imageCount = 3;
        m.startImage = c.start;
        if (c.rawDataPath != QStringLiteral("."))
        {
            // The raw folder's metadata describes the whole raw recording. Its 200 images from 100
            // on cover images 150 to 152, which the outer metadata selects.
            MetaData own = m;
            own.rawDataPath = QStringLiteral(".");
            own.imageCount = 200;
            own.startImage = c.rawStart;
            QDir(folder).mkpath(c.rawDataPath);
            writeMetaData(folder + QLatin1Char('/') + c.rawDataPath + QStringLiteral("/Cam.xml"), own);
        }
        const QString prefix = writeRecording(m, 120, folder);
        Loader loader(prefix);
        EXPECT_EQ(loader.frameNumber(c.image, c.frame), c.rawFrame);
        std::vector<std::uint16_t> frame(4);
        loader.loadFrame(c.image, c.frame, frame.data());
        // The pixels encode their frame number, so this proves that loadFrame reads at the
        // position frameNumber reports. The 120 frames written reach past 101, the highest one
        // asked for.
        EXPECT_EQ(frame, frameValues(unsigned(c.rawFrame), 4, 16));
        EXPECT_EQ(loader.rawFileMetaData().isValid(), c.rawDataPath != QStringLiteral("."));
    }
}

TEST(MRawLoader, FramesOutsideTheRecordingOrTheFileAreRefused)
{
    MetaData m;
    m.framesPerImage = 2;
    m.imageCount = 10;
    const QString prefix = writeRecording(m, 19); // the last image lacks its second frame
    Loader loader(prefix);
    std::vector<std::uint16_t> frame(4, 7);
    struct Case
    {
        unsigned image, frame;
    };
    // Frame 2 of image 0 would land on image 1's first frame, so the frame must be checked against
    // framesPerImage and not just the file size. In 32-bit arithmetic 3 * 2 + 0xFFFFFFFF wraps to
    // 5, an existing frame. Image 9, frame 1 is file frame 19, the first one missing.
    for (const Case c : {Case{10, 0}, Case{0xFFFFFFFF, 0}, Case{0, 2}, Case{3, 0xFFFFFFFF}, Case{9, 1}})
    {
        try
        {
            loader.loadFrame(c.image, c.frame, frame.data());
            ADD_FAILURE() << c.image << "/" << c.frame;
        }
        catch (const RTE::VerificationFailed& error)
        {
            EXPECT_EQ(error.message(), QStringLiteral("Frame data missing in file or invalid frame index."));
        }
    }
    // Image 9, frame 0 is still there.
    loader.loadFrame(9, 0, frame.data());
    EXPECT_EQ(frame, frameValues(18, 4, 16));
}

TEST(MRawLoader, LayoutsItCannotDeliverAreRefusedAtOpen)
{
    struct Case
    {
        const char* name;
        unsigned bits, width, height;
        std::size_t rawBytes;
        const char* message;
    };
    // The 24-bit file has all 2 * 2 * 3 = 12 bytes, so only the depth can be the reason there. In
    // 32-bit arithmetic 0xFFFFFFFF * 0xFFFFFFFF wraps to 1 and 0x10000 * 0x10000 to 0, sizes that
    // would seem to fit into eight bytes.
    const Case cases[] = {
        {"24 bits", 24, 2, 2, 12, "24-bit MRAW frames are not supported."},
        {"frame larger than the file", 16, 2, 2, 7, "MRAW frame size exceeds the raw file"},
        {"absurd geometry", 16, 0xFFFFFFFF, 0xFFFFFFFF, 8, "MRAW frame size exceeds the raw file"},
        {"absurd 12-bit geometry", 12, 0xFFFFFFFF, 0xFFFFFFFF, 8, "MRAW frame size exceeds the raw file"},
        // Not a valid record (no bits per pixel), yet frames are read as 16-bit ones.
        {"absurd geometry without depth", 0, 0x10000, 0x10000, 8, "MRAW frame size exceeds the raw file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString folder = TestSupport::makeTempFolder();
        MetaData m;
        m.bitsPerPixel = c.bits;
        m.width = c.width;
        m.height = c.height;
        writeMetaData(folder + QStringLiteral("/Cam.xml"), m);
        CineTest::writeFile(folder + QStringLiteral("/Cam.mraw"), std::vector<std::uint8_t>(c.rawBytes, 1));
        try
        {
            Loader loader(folder + QStringLiteral("/Cam"));
            ADD_FAILURE() << "opened";
        }
        catch (const RTE::VerificationFailed& error)
        {
            EXPECT_TRUE(error.message().startsWith(QString::fromUtf8(c.message))) << error.message().toStdString();
        }
    }
}

TEST(MRawLoader, MissingFilesAreNamed)
{
    const QString folder = TestSupport::makeTempFolder();
    MetaData m;
    m.rawDataPath = QStringLiteral("raw");
    writeMetaData(folder + QStringLiteral("/Cam.xml"), m);
    Loader loader;
    // The raw file's own metadata is missing.
    try
    {
        loader.load(folder + QStringLiteral("/Cam"), QString());
        ADD_FAILURE();
    }
    catch (const RTE::Exception& error)
    {
        EXPECT_EQ(error.message(), QStringLiteral("No metadata available for MRAW reader"));
    }
    // With the inner metadata in place, loading gets one step further and fails on the raw file
    // itself. The same loader is used again after its failed load.
    QDir(folder).mkpath(QStringLiteral("raw"));
    MetaData own;
    writeMetaData(folder + QStringLiteral("/raw/Cam.xml"), own);
    try
    {
        loader.load(folder + QStringLiteral("/Cam"), QString());
        ADD_FAILURE();
    }
    catch (const RTE::Exception& error)
    {
        EXPECT_EQ(error.message(), QStringLiteral("Could not open MRAW file: ") + folder + "/raw/Cam.mraw");
    }
    // An explicit metadata path is read instead of prefix + ".xml".
    m.rawDataPath = QStringLiteral(".");
    m.imageCount = 4;
    writeMetaData(folder + QStringLiteral("/other.xml"), m);
    // Four images of 2 x 2 pixels at two bytes each need exactly these 32 bytes.
    CineTest::writeFile(folder + QStringLiteral("/Cam.mraw"), std::vector<std::uint8_t>(32, 1));
    Loader second;
    second.load(folder + QStringLiteral("/Cam"), folder + QStringLiteral("/other.xml"));
    // Cam.xml still says one image and a raw path of "raw", so a count of 4 can only come from
    // other.xml.
    EXPECT_EQ(second.imageCount(), 4u);
}
