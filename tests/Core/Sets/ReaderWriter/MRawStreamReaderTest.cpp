// The MRAW frame reader and its metadata file, made through the plug-in factory.

#include "Core/Sets/MRaw/MRawFileBuilder.h"
#include "Core/Sets/ReaderWriter/MRawReaderMetaData.h"
#include "Core/Sets/ReaderWriter/MRawStreamReader.h"

#include "Core/Common/Exception.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace MRawTest;

namespace
{
// Goes through the factory by plug-in name and type, so the tests reach the reader only through
// its interface.
std::unique_ptr<SetApi::I_RecordingFrameReader> makeReader()
{
    return SetApi::createRecordingReader<SetApi::I_RecordingFrameReader>("Core.Set.Recording.FrameReader", "MRAW");
}

// A file that does not open gives an empty array, which then fails the comparison with the
// expected text.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(MRawReaderMetaData, StoresTheDocumentedXmlAndReadsItBack)
{
    SetApi::MRawReaderMetaData data;
    data.rawDataPath = QStringLiteral("../raw");
    data.framesPerImage = 2;
    data.bitsPerPixel = 12;
    data.imageWidth = 1280;
    data.imageHeight = 800;
    data.imageCount = 50;
    data.startImage = 150;
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/Cam.xml");
    data.store(path);
    // Compares byte for byte, so element order, the indent of four spaces and the final newline
    // are part of the format. Version is not set above; its 1 comes from the defaults.
    EXPECT_EQ(readAll(path), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<MrawMetaData>\n"
                                        "    <Version>1</Version>\n"
                                        "    <RawDataPath>../raw</RawDataPath>\n"
                                        "    <FramesPerImage>2</FramesPerImage>\n"
                                        "    <BitsPerPixel>12</BitsPerPixel>\n"
                                        "    <ImageWidth>1280</ImageWidth>\n"
                                        "    <ImageHeight>800</ImageHeight>\n"
                                        "    <ImageCount>50</ImageCount>\n"
                                        "    <StartImage>150</StartImage>\n"
                                        "</MrawMetaData>\n"));
    // A fresh object, so the values checked below can come only from the file or from the
    // defaults, not from what was stored.
    SetApi::MRawReaderMetaData back;
    back.load(path);
    EXPECT_EQ(back.rawDataPath, data.rawDataPath);
    EXPECT_EQ(back.framesPerImage, 2u);
    EXPECT_EQ(back.bitsPerPixel, 12u);
    EXPECT_EQ(back.imageWidth, 1280u);
    EXPECT_EQ(back.imageHeight, 800u);
    EXPECT_EQ(back.imageCount, 50u);
    EXPECT_EQ(back.startImage, 150u);
    EXPECT_TRUE(back.isValid());
}

// Each case loads a small document into an object that already holds a value. Elements the
// document lacks must end at their defaults: 0 for the numbers, "." for the raw data path and 1
// for the version.
TEST(MRawReaderMetaData, LoadStartsFromTheDefaults)
{
    struct Case
    {
        const char* name;
        const char* body;
        unsigned imageCount, bits, width;
        const char* rawDataPath;
        bool valid;
    };
    // Numbers that do not fit 32 unsigned bits read as 0: -3, x and 4294967296, which is one more
    // than the largest value. The largest value itself is kept and still valid, so isValid sets no
    // upper bound here. Depth does not matter: the ImageCount 3 inside another element is read
    // too, and the later 5 replaces it.
    const Case cases[] = {
        {"everything",
         "<FramesPerImage>1</FramesPerImage><BitsPerPixel>8</BitsPerPixel><ImageWidth>4</ImageWidth>"
         "<ImageHeight>4</ImageHeight><ImageCount>2</ImageCount>",
         2, 8, 4, ".", true},
        {"no image count",
         "<FramesPerImage>1</FramesPerImage><BitsPerPixel>8</BitsPerPixel><ImageWidth>4</ImageWidth>"
         "<ImageHeight>4</ImageHeight>",
         0, 8, 4, ".", false},
        {"huge values are still valid",
         "<FramesPerImage>4294967295</FramesPerImage><BitsPerPixel>16</BitsPerPixel><ImageWidth>4294967295</ImageWidth>"
         "<ImageHeight>4294967295</ImageHeight><ImageCount>4294967295</ImageCount>",
         4294967295u, 16, 4294967295u, ".", true},
        {"bad numbers read as 0",
         "<ImageCount>-3</ImageCount><BitsPerPixel>x</BitsPerPixel><ImageWidth>4294967296</ImageWidth>", 0, 0, 0, ".",
         false},
        {"nested elements, last wins",
         "<a><ImageCount>3</ImageCount></a><ImageCount>5</ImageCount>"
         "<RawDataPath>r</RawDataPath>",
         5, 0, 0, "r", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = TestSupport::makeTempFolder() + QStringLiteral("/m.xml");
        const QByteArray text = QByteArray("<MrawMetaData>") + c.body + "</MrawMetaData>";
        CineTest::writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
        SetApi::MRawReaderMetaData data;
        data.imageCount = 77; // overwritten by the defaults
        data.load(path);
        // In the case without an image count this expects 0, so a load that left the old 77 in
        // place would fail.
        EXPECT_EQ(data.imageCount, c.imageCount);
        EXPECT_EQ(data.bitsPerPixel, c.bits);
        EXPECT_EQ(data.imageWidth, c.width);
        EXPECT_EQ(data.rawDataPath, QString::fromUtf8(c.rawDataPath));
        EXPECT_EQ(data.isValid(), c.valid);
        // None of the documents has a Version element, so this is the default in every case.
        EXPECT_EQ(data.version, 1u);
    }
}

TEST(MRawReaderMetaData, ReadHelpersConvertOnlyTheirElement)
{
    const QByteArray text = "<r><A>4294967295</A><B>4294967296</B><C>-1</C><D>text</D></r>";
    QXmlStreamReader xml(text);
    // Starting at 9 tells a value set to 0 by a failed conversion from one that was not touched.
    std::uint64_t wide[4] = {9, 9, 9, 9};
    std::uint32_t narrow = 9;
    int element = 0;
    while (!xml.atEnd())
    {
        // Passes over end tags and the root, so just A to D reach the helpers, in that order.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() == QStringLiteral("r"))
            continue;
        // Must leave the element's text unread as well, because the next call still has to read it
        // from the same element.
        SetApi::tryReadUIntValue(xml, QStringLiteral("Z"), narrow); // other name: nothing
        SetApi::tryReadUIntValue(xml, xml.name().toString(), wide[element++]);
    }
    EXPECT_EQ(narrow, 9u);
    EXPECT_EQ(wide[0], 4294967295u);
    // The target has 64 bits, yet 4294967296 reads as 0: the accepted range is that of 32 bits,
    // whatever the type of the target.
    EXPECT_EQ(wide[1], 0u);
    EXPECT_EQ(wide[2], 0u);
    EXPECT_EQ(wide[3], 0u);
}

TEST(MRawReaderMetaData, FailuresAreReported)
{
    const QString folder = TestSupport::makeTempFolder();
    SetApi::MRawReaderMetaData data;
    try
    {
        data.load(folder + QStringLiteral("/none.xml"));
        // Reached only when load did not throw; without it a silent success would pass the test.
        ADD_FAILURE();
    }
    catch (const RTE::Exception& error)
    {
        EXPECT_EQ(error.message(), QStringLiteral("No metadata available for MRAW reader"));
    }
    try
    {
        // The folder "missing" does not exist, so the file cannot be created there.
        data.store(folder + QStringLiteral("/missing/m.xml"));
        ADD_FAILURE();
    }
    catch (const RTE::Exception& error)
    {
        // Only the start is compared; what follows the colon is left open.
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Error writing metadata for MRAW file: ")));
    }
}

TEST(MRawStreamReader, FactoryMakesItWithItsIdentity)
{
    auto reader = makeReader();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetPluginName(), "Core.Set.Recording.FrameReader");
    EXPECT_EQ(reader->GetPluginType(), "MRAW");
    EXPECT_EQ(reader->GetPluginDescription(), "Reads Photron MRAW format.");
    EXPECT_TRUE(reader->IsValidVersion());
    // Before any Open the reader has no images and is not consistent, although its version already
    // counts as valid.
    EXPECT_FALSE(reader->IsDataConsistent());
    EXPECT_EQ(reader->GetImageCount(), 0u);
    unsigned short untouched = 7;
    // Without an open recording LoadFrame returns without an exception and leaves the caller's
    // buffer alone.
    reader->LoadFrame(0, 0, &untouched);
    EXPECT_EQ(untouched, 7);
    EXPECT_TRUE(reader->GetExternalDataFiles().isEmpty());
}

TEST(MRawStreamReader, ReadsFramesOfTheRecordingThroughTheInterface)
{
    struct Case
    {
        unsigned bits;
        unsigned version;
        bool validVersion;
    };
    // Covers the three depths, two depths that fall back to 16 bits, and a version 2 that is
    // reported as not valid but still opens and reads.
    for (const Case c : {Case{8, 1, true}, Case{12, 1, true}, Case{16, 2, false}, Case{10, 1, true}, Case{0, 1, true}})
    {
        SCOPED_TRACE(c.bits);
        const QString folder = TestSupport::makeTempFolder();
        MetaData m;
        m.bitsPerPixel = c.bits;
        m.version = c.version;
        m.framesPerImage = 2;
        m.width = 3;
        m.height = 2;
        m.imageCount = 2;
        writeMetaData(folder + QStringLiteral("/Cam.xml"), m);
        // BitsPerPixel 10 or 0 read as 16.
        const unsigned layout = (c.bits == 8 || c.bits == 12) ? c.bits : 16;
        std::vector<std::uint8_t> raw;
        for (std::uint16_t f = 0; f < 4; ++f)
        {
            // The first and the last pixel carry the frame number. The largest value is 200 + 3 =
            // 203, which fits in 8 bits, so the same pixels serve every depth.
            const std::vector<std::uint16_t> v = {std::uint16_t(f), 1, 2, 3, 4, std::uint16_t(200 + f)};
            const auto bytes = frameBytes(v, layout);
            raw.insert(raw.end(), bytes.begin(), bytes.end());
        }
        CineTest::writeFile(folder + QStringLiteral("/Cam.mraw"), raw);
        auto reader = makeReader();
        // Open takes the path without a suffix; Cam.xml and Cam.mraw share that base name.
        reader->Open(folder + QStringLiteral("/Cam"));
        EXPECT_EQ(reader->IsValidVersion(), c.validVersion);
        EXPECT_TRUE(reader->IsDataConsistent());
        EXPECT_EQ(reader->GetImageCount(), 2u);
        EXPECT_EQ(reader->GetFramesPerImageCount(), 2u);
        EXPECT_EQ(reader->GetFrameWidth(), 3u);
        EXPECT_EQ(reader->GetFrameHeight(), 2u);
        std::vector<unsigned short> frame(6);
        // Image 1, frame 1 is frame 1 * 2 + 1 = 3 of the raw file, hence the first pixel 3 and the
        // last 203.
        reader->LoadFrame(1, 1, frame.data());
        EXPECT_EQ(frame, (std::vector<unsigned short>{3, 1, 2, 3, 4, 203}));
        EXPECT_TRUE(reader->GetExternalDataFiles().isEmpty());
    }
}

TEST(MRawStreamReader, RawFileOutsideTheSetFolderIsReported)
{
    struct Case
    {
        const char* name;
        const char* rawDataPath;
        bool external;
    };
    const Case cases[] = {
        {"beside", ".", false},
        {"below the set folder", "raw", false},
        {"another disk", "../disk2/raw", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString root = TestSupport::makeTempFolder();
        const QString set = root + QStringLiteral("/set");
        // Resolves the "..": set/../disk2/raw becomes disk2/raw beside the set folder, the form in
        // which the path is compared below.
        const QString rawFolder = QDir::cleanPath(set + QLatin1Char('/') + QString::fromUtf8(c.rawDataPath));
        QDir().mkpath(rawFolder);
        // Needed as well, since the raw folder of the last case does not lie below the set folder
        // and so does not create it.
        QDir().mkpath(set);
        MetaData m;
        m.rawDataPath = QString::fromUtf8(c.rawDataPath);
        m.imageCount = 1;
        writeMetaData(set + QStringLiteral("/Cam.xml"), m);
        // Skipped for ".", where both folders are the same and this default metadata would
        // overwrite the file written just before.
        if (m.rawDataPath != QStringLiteral("."))
            writeMetaData(rawFolder + QStringLiteral("/Cam.xml"), MetaData());
        CineTest::writeFile(rawFolder + QStringLiteral("/Cam.mraw"), std::vector<std::uint8_t>(8, 1));
        auto reader = makeReader();
        reader->Open(set + QStringLiteral("/Cam"));
        const QList<QFileInfo> files = reader->GetExternalDataFiles();
        if (c.external)
        {
            // Stops here when the list is empty, because the next line reads its first element.
            ASSERT_EQ(files.size(), 1);
            EXPECT_EQ(files[0].absoluteFilePath(), rawFolder + QStringLiteral("/Cam.mraw"));
        }
        else
        {
            // A raw folder below the set folder counts as part of the set, just like a raw file
            // beside the metadata.
            EXPECT_TRUE(files.isEmpty());
        }
    }
}

TEST(MRawStreamReader, EmptyRecordingReadsNothing)
{
    const QString folder = TestSupport::makeTempFolder();
    // ImageCount is left out and so reads as 0, which fits the raw file of no bytes written below.
    const QByteArray text = "<MrawMetaData><BitsPerPixel>8</BitsPerPixel><FramesPerImage>1</FramesPerImage>"
                            "<ImageWidth>2</ImageWidth><ImageHeight>2</ImageHeight></MrawMetaData>";
    CineTest::writeFile(folder + QStringLiteral("/Cam.xml"), std::vector<std::uint8_t>(text.begin(), text.end()));
    CineTest::writeFile(folder + QStringLiteral("/Cam.mraw"), {});
    auto reader = makeReader();
    // Must not throw: with no images to hold, an empty raw file is no failure at the open, but the
    // recording is not consistent either.
    reader->Open(folder + QStringLiteral("/Cam"));
    EXPECT_FALSE(reader->IsDataConsistent());
    unsigned short frame[4] = {7, 7, 7, 7};
    reader->LoadFrame(0, 0, frame);
    // Asking for an image that does not exist leaves the buffer as it was.
    EXPECT_EQ(frame[0], 7);
}
