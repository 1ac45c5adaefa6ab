// The cine frame reader and its metadata file: made through the plug-in factory by family
// and type, as the stream-set reader makes it.

#include "Core/Sets/Cine/CineFileBuilder.h"
#include "Core/Sets/Cine/CinePixels.h"
#include "Core/Sets/ReaderWriter/CineMetaData.h"
#include "Core/Sets/ReaderWriter/CineStreamReader.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace CineTest;

namespace
{
// Goes through the factory instead of the constructor, so the reader tests also depend on the
// class being registered under exactly these two strings. The result is the interface; tests that
// need normalize() go through asCine().
std::unique_ptr<SetApi::I_RecordingFrameReader> makeReader()
{
    return SetApi::createRecordingReader<SetApi::I_RecordingFrameReader>("Core.Set.Recording.FrameReader", "CINE");
}

// The cast is to a reference, so a factory that returned another class would raise std::bad_cast
// here instead of handing on a null pointer.
SetApi::Cine::StreamReader& asCine(SetApi::I_RecordingFrameReader& reader)
{
    return dynamic_cast<SetApi::Cine::StreamReader&>(reader);
}

// A file that cannot be opened reads as empty, so a comparison with non-empty expected text fails
// for it as well.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

//! A folder with the metadata of prefix "Camera1" and its cine file of `count` 16-bit images
//! of 2 x 2 pixels, image k holding the values 4k + 1 .. 4k + 4 (top row first).
struct Recording
{
    // Must stay declared before `prefix`, whose initializer uses it; members are initialized in
    // the order of declaration.
    QString folder = TestSupport::makeTempFolder();
    QString prefix = folder + QStringLiteral("/Camera1");
    CineFile cine;

    // `count` and `firstImageNo` shape the cine file, `frameCount` and `indexList` only the
    // metadata. Nothing here makes them agree, so a test can store more images than the list
    // refers to. `rawDataPath` is relative to the folder.
    Recording(int count, int firstImageNo, const QString& rawDataPath, unsigned frameCount, const QString& indexList)
    {
        cine.width = 2;
        cine.height = 2;
        cine.firstImageNo = firstImageNo;
        cine.bitsPerPixel = 16;
        cine.blackLevel = 0;
        // One above the largest 16-bit value, so that white minus black is exactly 2^16 and the
        // scale to 16 bits is exactly 1. LoadFrame then returns the stored values and the tests
        // can compare them directly.
        cine.whiteLevel = 65536;
        for (int k = 0; k < count; ++k)
        {
            // For k = 2 the values v(1) to v(4) are 9 to 12, so the first pixel of a loaded frame
            // tells which stored image it came from.
            const auto v = [&](int i) { return std::uint16_t(4 * k + i); };
            cine.images.push_back(wordBytes({v(3), v(4), v(1), v(2)})); // stored bottom row first
        }
        // The folder has to exist before the cine file is written into it. With "." it is the
        // recording folder itself.
        QDir(folder).mkpath(rawDataPath);
        writeFile(folder + QLatin1Char('/') + rawDataPath + QStringLiteral("/Camera1.cine"), cine.build());
        // The metadata lies beside the raw folder and shares the base name "Camera1" with the cine
        // file. That shared name is how Open() gets from the prefix to both files.
        writeCineMetaData(prefix + QStringLiteral(".xml"), rawDataPath, frameCount, indexList);
    }
};
} // namespace

// Pins the document byte for byte, including indentation and line ends, then loads it again to
// show that the round trip keeps each field.
TEST(CineMetaData, StoresTheDocumentedXml)
{
    SetApi::CineMetaData data;
    data.frameCount = 2;
    data.rawDataPath = QStringLiteral("raw");
    data.imageIndexList = {0, 5, 10};
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/Camera1.xml");
    data.store(path);
    // The version is 2 although the test never sets it, so it comes from the default of the
    // struct. Each index is followed by a semicolon, the last one too; loading has to drop the
    // empty part behind it.
    EXPECT_EQ(readAll(path), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<CineMetaData>\n"
                                        "    <Version>2</Version>\n"
                                        "    <RawDataPath>raw</RawDataPath>\n"
                                        "    <FrameCount>2</FrameCount>\n"
                                        "    <ImageIndexList>0;5;10;</ImageIndexList>\n"
                                        "</CineMetaData>\n"));
    SetApi::CineMetaData back;
    back.load(path);
    EXPECT_EQ(back.version, 2u);
    EXPECT_EQ(back.frameCount, 2u);
    EXPECT_EQ(back.rawDataPath, QStringLiteral("raw"));
    EXPECT_EQ(back.imageIndexList, (QList<std::int32_t>{0, 5, 10}));

    // The device overload writes the same document.
    QBuffer buffer;
    // The buffer is handed over unopened. store() opens it for writing and closes it again, which
    // the isOpen() check below confirms.
    data.store(buffer);
    EXPECT_EQ(buffer.data(), readAll(path));
    EXPECT_FALSE(buffer.isOpen());
}

// Each case writes a small document and loads it into a fresh object, so the expected values of
// elements it does not name are the defaults: count 0, path ".", an empty list and version 2.
TEST(CineMetaData, LoadCases)
{
    struct Case
    {
        const char* name;
        const char* body;
        std::uint32_t frameCount;
        const char* rawDataPath;
        QList<std::int32_t> list;
        std::uint32_t version;
    };
    // A count that does not fit 32 unsigned bits becomes 0 without an error: 4294967295 is kept,
    // 4294967296 is not. List entries are signed and may be negative down to INT32_MIN. Elements
    // are found by name at any depth, and a later one replaces an earlier one, hence count 4 and
    // not 1.
    const Case cases[] = {
        {"no list", "<FrameCount>3</FrameCount>", 3, ".", {}, 2},
        {"empty parts are dropped", "<ImageIndexList>3;;7;</ImageIndexList>", 0, ".", {3, 7}, 2},
        {"negative entries", "<ImageIndexList>-5;-2147483648;</ImageIndexList>", 0, ".", {-5, INT32_MIN}, 2},
        {"count not a number", "<FrameCount>many</FrameCount>", 0, ".", {}, 2},
        {"count negative", "<FrameCount>-1</FrameCount>", 0, ".", {}, 2},
        {"count beyond 32 bits", "<FrameCount>4294967296</FrameCount>", 0, ".", {}, 2},
        {"largest count", "<FrameCount>4294967295</FrameCount>", 4294967295u, ".", {}, 2},
        {"elements at any depth, last one wins",
         "<A><FrameCount>1</FrameCount></A><FrameCount>4</FrameCount><Version>9</Version>",
         4,
         ".",
         {},
         9},
        {"path kept as text", "<RawDataPath>../disk 2/rec</RawDataPath>", 0, "../disk 2/rec", {}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = TestSupport::makeTempFolder() + QStringLiteral("/m.xml");
        const QByteArray text = QByteArray("<?xml version=\"1.0\"?><CineMetaData>") + c.body + "</CineMetaData>";
        writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
        SetApi::CineMetaData data;
        data.load(path);
        EXPECT_EQ(data.frameCount, c.frameCount);
        EXPECT_EQ(data.rawDataPath, QString::fromUtf8(c.rawDataPath));
        EXPECT_EQ(data.imageIndexList, c.list);
        // The number of images is the length of the list and does not depend on FrameCount: the
        // first case has a count of 3 but no images.
        EXPECT_EQ(data.imageCount(), std::uint32_t(c.list.size()));
        EXPECT_EQ(data.version, c.version);
    }
}

// Unlike a bad frame count, a bad list entry throws. Parsing stops there, and the caller's list
// keeps the entries read up to that point.
TEST(CineMetaData, BadListPartIsNamedAndEntriesBeforeItStay)
{
    // 2147483648 is one above the largest signed 32-bit value. The blank in " 1.5" has to reappear
    // in the message, so the part is reported as it stands, untrimmed.
    const char* const bad[][2] = {{"3;x;7", "x"}, {"3;2147483648", "2147483648"}, {"3; 1.5", " 1.5"}};
    for (const auto& [text, part] : bad)
    {
        // The old entry 99 has to be gone afterwards: the function replaces the content of the
        // list and does not append to it.
        QList<std::int32_t> list = {99};
        try
        {
            SetApi::CineMetaData::indexMapFromString(QString::fromUtf8(text), list);
            ADD_FAILURE() << text;
        }
        catch (const RTE::VerificationFailed& error)
        {
            EXPECT_EQ(error.message(),
                      QStringLiteral("Failed to load image list: invalid format (") + QString::fromUtf8(part) + ")");
        }
        EXPECT_EQ(list, QList<std::int32_t>{3}) << text;
    }
}

TEST(CineMetaData, FilesThatCannotBeOpenedAreReported)
{
    const QString folder = TestSupport::makeTempFolder();
    SetApi::CineMetaData data;
    try
    {
        data.load(folder + QStringLiteral("/none.xml"));
        ADD_FAILURE();
    }
    catch (const RTE::Exception& error)
    {
        EXPECT_EQ(error.message(), QStringLiteral("No metadata available for cine reader!"));
    }
    // Writing into a missing folder fails through the checked write and leaves nothing.
    try
    {
        data.store(folder + QStringLiteral("/missing/m.xml"));
        ADD_FAILURE();
    }
    catch (const RTE::Exception& error)
    {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Error writing metadata for cine file: ")))
            << error.message().toStdString();
        // The prefix must be followed by a reason, so a message that ends after the colon is not
        // enough.
        EXPECT_GT(error.message().size(), QStringLiteral("Error writing metadata for cine file: ").size());
    }
}

// Besides the identity strings, this pins how a reader behaves before Open(): the queries return
// false or 0, and LoadFrame() returns quietly instead of throwing.
TEST(CineStreamReader, FactoryMakesItWithItsIdentity)
{
    auto reader = makeReader();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetPluginName(), "Core.Set.Recording.FrameReader");
    EXPECT_EQ(reader->GetPluginType(), "CINE");
    EXPECT_EQ(reader->GetPluginDescription(), "Reads Vision Research cine X format.");
    // Unopened: nothing to read, nothing written.
    EXPECT_FALSE(reader->IsValidVersion());
    EXPECT_FALSE(reader->IsDataConsistent());
    EXPECT_EQ(reader->GetImageCount(), 0u);
    // The value 7 is only a marker that would reveal a write by LoadFrame().
    unsigned short untouched[2] = {7, 7};
    reader->LoadFrame(0, 0, untouched);
    EXPECT_EQ(untouched[0], 7);
    // Without a file, normalize() still limits its result to the 16-bit range, 0 to 65535.
    EXPECT_EQ(asCine(*reader).normalize(70000.0), 65535.0);
    EXPECT_EQ(asCine(*reader).normalize(-1.0), 0.0);
}

TEST(CineStreamReader, OpensTheCineFileBelowTheRawDataPath)
{
    // The file stores images 100 to 103. With two frames per image the list entries 100 and 102
    // are starting points: image 0 covers 100 and 101, image 1 covers 102 and 103.
    Recording rec(4, 100, QStringLiteral("raw"), 2, QStringLiteral("100;102;"));
    auto reader = makeReader();
    reader->Open(rec.prefix);
    EXPECT_TRUE(reader->IsValidVersion());
    EXPECT_TRUE(reader->IsDataConsistent());
    // Two list entries, not the four images stored in the cine file.
    EXPECT_EQ(reader->GetImageCount(), 2u);
    EXPECT_EQ(reader->GetFramesPerImageCount(), 2u);
    EXPECT_EQ(reader->frameSize().width, 2u);
    EXPECT_EQ(reader->frameSize().height, 2u);
    const QList<QFileInfo> external = reader->GetExternalDataFiles();
    // Only the cine file counts as external data; the metadata file is not listed.
    ASSERT_EQ(external.size(), 1);
    EXPECT_EQ(external[0].absoluteFilePath(), rec.folder + QStringLiteral("/raw/Camera1.cine"));

    // Image 1, frame 1 is cine image 102 + 1; black 0, white 2^16, 16 bits keep the values.
    struct Case
    {
        unsigned image, frame;
        std::uint16_t first;
    };
    // Image 1, frame 0 is cine number 102, the third stored image (k = 2), so its first value is 4
    // * 2 + 1 = 9. The four values of a frame must rise in order, which they do only if the reader
    // turns the bottom-up rows around.
    for (const Case c : {Case{0, 0, 1}, Case{0, 1, 5}, Case{1, 0, 9}, Case{1, 1, 13}})
    {
        std::vector<unsigned short> frame(4, 0);
        reader->LoadFrame(c.image, c.frame, frame.data());
        const std::vector<unsigned short> expected = {c.first, std::uint16_t(c.first + 1), std::uint16_t(c.first + 2),
                                                      std::uint16_t(c.first + 3)};
        EXPECT_EQ(frame, expected) << c.image << "/" << c.frame;
    }
}

TEST(CineStreamReader, ImageAndFrameIndicesBeyondTheRecordingThrow)
{
    // Six images are stored but the list uses only 0 to 3. Image index 2 must therefore fail
    // because of the list, even though the file still has images 4 and 5.
    Recording rec(6, 0, QStringLiteral("."), 2, QStringLiteral("0;2;"));
    auto reader = makeReader();
    reader->Open(rec.prefix);
    std::vector<unsigned short> frame(4);
    struct Case
    {
        unsigned image, frame;
        const char* message;
    };
    // The largest unsigned value guards against wrap-around: start 2 plus frame 0xFFFFFFFF gives 1
    // in 32 bits, which is a stored image. The frame index has to be checked before it is added to
    // the start.
    const Case cases[] = {
        {2, 0, "Image index out of bounds"},
        {0xFFFFFFFF, 0, "Image index out of bounds"},
        // Frame 2 of image 0 would be image 1's first frame.
        {0, 2, "Frame index out of bounds"},
        {1, 0xFFFFFFFF, "Frame index out of bounds"},
    };
    for (const Case& c : cases)
    {
        try
        {
            reader->LoadFrame(c.image, c.frame, frame.data());
            ADD_FAILURE() << c.image << "/" << c.frame;
        }
        catch (const RTE::VerificationFailed& error)
        {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
    // A list entry pointing past the stored images fails in the loader.
    writeCineMetaData(rec.prefix + QStringLiteral(".xml"), QStringLiteral("."), 1, QStringLiteral("6;"));
    auto second = makeReader();
    // Open() accepts this list. The entry 6, one past the last stored image 5, is only noticed
    // when the frame is loaded.
    second->Open(rec.prefix);
    EXPECT_THROW(second->LoadFrame(0, 0, frame.data()), RTE::VerificationFailed);
}

// The delivered value is (value - black) * 2^bits / (white - black), cut to a whole number and
// limited to 0 .. 2^bits - 1. Black, white and bits come from the setup, except for packed 10-bit
// files, which use fixed ones.
TEST(CineStreamReader, ScalingFollowsThePackingAndTheSetup)
{
    struct Case
    {
        const char* name;
        std::uint32_t compression;
        std::int32_t black, white;
        std::uint32_t bits;
        std::vector<std::uint16_t> values;   // cine values after unpacking (and the table)
        std::vector<std::uint16_t> expected; // delivered values
    };
    // Packed: (2064 - 64) * 4096 / 4000 = 2048, while 4064 gives 4096 and is limited to 4095.
    // Negative black: 99 gives 199 * 256 / 200 = 254.72, cut to 254. 20 bits: the scale is 65536 /
    // 2^20, so values are divided by 16 and 65535 becomes 4095. Values below black become 0.
    const Case cases[] = {
        // Packed 10-bit: black 64, white 4064, 12 bits whatever the setup says.
        {"packed 10-bit", 256, 1000, 1001, 8, {64, 2064, 4064, 2}, {0, 2048, 4095, 0}},
        {"setup levels", 0, 100, 1100, 10, {100, 600, 1100, 50}, {0, 512, 1023, 0}},
        {"negative black", 0, -100, 100, 8, {0, 50, 99, 100}, {128, 192, 254, 255}},
        // More than 16 bits are brought into the 16-bit output.
        {"20 bits capped at 16", 0, 0, 1 << 20, 20, {0, 16, 65535, 32768}, {0, 1, 4095, 2048}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString folder = TestSupport::makeTempFolder();
        CineFile cine;
        cine.width = 2;
        cine.height = 2;
        cine.compression = c.compression;
        cine.blackLevel = c.black;
        cine.whiteLevel = c.white;
        cine.bitsPerPixel = c.bits;
        if (c.compression == 256)
        {
            // Raw 10-bit values whose table entries are the values wanted.
            std::vector<std::uint16_t> raw;
            // Searches the table backwards: the position of a wanted value is the raw 10-bit
            // number that the reader will unpack to it.
            for (std::uint16_t v : c.values)
                raw.push_back(std::uint16_t(std::find(SetApi::Cine::LUT10bit.begin(), SetApi::Cine::LUT10bit.end(), v) -
                                            SetApi::Cine::LUT10bit.begin()));
            // The expected results hold only if the table contains the wanted values exactly; this
            // checks it for one of them.
            ASSERT_EQ(SetApi::Cine::LUT10bit[raw[1]], 2064);
            // The values go in unswapped and are expected back in the same order, so packed images
            // are taken top row first. The 16-bit branch below has to put the bottom row first.
            cine.images = {pack10(raw)};
            cine.sizeImage = std::uint32_t(cine.images[0].size());
        }
        else
        {
            const auto& v = c.values;
            cine.images = {wordBytes({v[2], v[3], v[0], v[1]})};
        }
        writeFile(folder + QStringLiteral("/C.cine"), cine.build());
        writeCineMetaData(folder + QStringLiteral("/C.xml"), QStringLiteral("."), 1, QStringLiteral("0;"));
        auto reader = makeReader();
        reader->Open(folder + QStringLiteral("/C"));
        std::vector<unsigned short> frame(4);
        reader->LoadFrame(0, 0, frame.data());
        EXPECT_EQ(std::vector<std::uint16_t>(frame.begin(), frame.end()), c.expected);
    }
}

// Checks the scaling function directly, without pixels. 64 and 4064 are the ends of the packed
// range; 0 and 5000 lie outside and are limited to 0 and 4095.
TEST(CineStreamReader, NormalizeOfAPacked10BitFile)
{
    const QString folder = TestSupport::makeTempFolder();
    CineFile cine;
    cine.width = 4;
    cine.height = 1;
    cine.compression = 256;
    cine.images = {pack10({1, 2, 3, 4})};
    // Four pixels of 10 bits make 40 bits, which is 5 bytes.
    cine.sizeImage = 5;
    writeFile(folder + QStringLiteral("/C.cine"), cine.build());
    writeCineMetaData(folder + QStringLiteral("/C.xml"), QStringLiteral("."), 1, QStringLiteral("0;"));
    auto reader = makeReader();
    reader->Open(folder + QStringLiteral("/C"));
    const std::pair<double, double> cases[] = {{64, 0}, {2064, 2048}, {4064, 4095}, {0, 0}, {5000, 4095}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(asCine(*reader).normalize(in), out) << in;
}

// Each file has sound metadata and one property that the reader must reject. The refusal has to
// come from Open(), before a caller allocates memory or asks for a frame.
TEST(CineStreamReader, FilesItCannotDeliverAreRefusedAtOpen)
{
    struct Case
    {
        const char* name;
        std::uint16_t bitCount;
        std::int32_t black, white;
        const char* message;
        // The defaults let the rows that are not about the frame size leave it out.
        std::int32_t width = 2, height = 2;
    };
    // Equal levels would make the divisor white - black zero. 100000 x 100000 is 10^10 pixels,
    // more than 32 bits can count, so the size check must calculate in a wider type. 0x7FFFFFFF x
    // 1 does the same for a single row.
    const Case cases[] = {
        {"24-bit colour", 24, 0, 255, "Colour cine files are not supported."},
        {"48-bit colour", 48, 0, 4095, "Colour cine files are not supported."},
        {"white equal to black", 16, 100, 100, "White level of cine file is not above its black level."},
        {"white below black", 16, 100, 10, "White level of cine file is not above its black level."},
        // Callers allocate width x height values: a frame no image of the file can hold is refused.
        {"frame larger than the file", 16, 0, 4096, "Cine frame size exceeds the file.", 100000, 100000},
        {"one long row larger than the file", 16, 0, 4096, "Cine frame size exceeds the file.", 0x7FFFFFFF, 1},
        {"negative height", 16, 0, 4096, "Invalid image size in cine file.", 2, -2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString folder = TestSupport::makeTempFolder();
        CineFile cine;
        cine.width = c.width;
        cine.height = c.height;
        cine.bitCount = c.bitCount;
        cine.blackLevel = c.black;
        cine.whiteLevel = c.white;
        // 24 bytes hold a 2 x 2 image even at 48 bits per pixel (4 * 6), so the colour and level
        // cases are not refused for lack of pixel data.
        cine.images = {std::vector<std::uint8_t>(24, 1)};
        writeFile(folder + QStringLiteral("/C.cine"), cine.build());
        writeCineMetaData(folder + QStringLiteral("/C.xml"), QStringLiteral("."), 1, QStringLiteral("0;"));
        auto reader = makeReader();
        try
        {
            reader->Open(folder + QStringLiteral("/C"));
            ADD_FAILURE() << "opened";
        }
        catch (const RTE::VerificationFailed& error)
        {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
        // A refused file reads like an unopened one.
        EXPECT_FALSE(reader->IsDataConsistent());
        // There is more room than a 2 x 2 frame needs, and all of it must keep the marker 7.
        std::vector<unsigned short> frame(12, 7);
        reader->LoadFrame(0, 0, frame.data());
        EXPECT_EQ(frame, std::vector<unsigned short>(12, 7));
    }
}

TEST(CineStreamReader, OpenFailuresAreRteErrors)
{
    const QString folder = TestSupport::makeTempFolder();
    // One reader goes through all three failures, so a failed Open() must leave it fit for the
    // next attempt.
    auto reader = makeReader();
    EXPECT_THROW(reader->Open(folder + QStringLiteral("/none")), RTE::Exception);
    writeCineMetaData(folder + QStringLiteral("/C.xml"), QStringLiteral("."), 1, QStringLiteral("0;"));
    try
    {
        reader->Open(folder + QStringLiteral("/C"));
        ADD_FAILURE();
    }
    catch (const RTE::VerificationFailed& error)
    {
        // The path shows how the name is put together: folder, raw data path "." and base name are
        // joined without being simplified.
        EXPECT_EQ(error.message(), QStringLiteral("Can't open file ") + folder + QStringLiteral("/./C.cine"));
    }
    // A damaged file (no setup mark) is an RTE error too.
    CineFile cine;
    cine.images = {wordBytes(std::vector<std::uint16_t>(8, 1))};
    std::vector<std::uint8_t> bytes = cine.build();
    bytes[cine.markAt] = 'x';
    writeFile(folder + QStringLiteral("/C.cine"), bytes);
    EXPECT_THROW(reader->Open(folder + QStringLiteral("/C")), RTE::VerificationFailed);
}
