// ims stream writers: the files they produce byte by byte, their compressor choice,
// their refusals, and what happens when the disk is full.

#include "ImsTestSupport.h"

#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/ImageWriterFile.h"

#include "Core/DataObjects/FrameDecoders/DecoderConfiguration.h"

#include "Core/Common/Exception.h"
#include "Core/Common/UnmanagedMemory.h"

#include "support/DecimalCommaLocale.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using namespace ImsTests;
using SetApi::ImageWriter;
using SetApi::ImageWriterFile;

namespace
{
// The writing strategy is static state of ImageWriter, shared by every test in the process. SetUp
// keeps the value found and TearDown puts it back, so a test may call setWritingStrategy freely
// without changing the default compressor or chunk size of the tests that run after it. GoogleTest
// builds a new fixture object for each test, so the folder and prefix are set up anew each time.
class ImsWriter : public ::testing::Test
{
protected:
    void SetUp() override { m_saved = ImageWriter::writingStrategy(); }
    void TearDown() override { ImageWriter::setWritingStrategy(m_saved); }

    QString m_folder = TestSupport::makeTempFolder();
    // Built from m_folder, so it has to stay declared after it: members are initialised in
    // declaration order.
    QString m_prefix = m_folder + QStringLiteral("/Camera1");
    SetApi::ImageWritingStrategy m_saved;
};

// Passes the whole vector as one frame. The size is counted in bytes, not pixels, so callers size
// the vector as width x height x bytes per pixel: 8 bytes for a 2 x 2 frame of 16 bits.
void append(ImageWriter& writer, std::vector<std::uint8_t>& bytes)
{
    writer.AppendFrame(RTE::UnmanagedMemory(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

//! The expected 1024 header bytes.
QByteArray header(std::uint32_t version, std::uint32_t framesPerImage, std::uint32_t width, std::uint32_t height,
                  std::uint32_t bits, const QByteArray& name, std::uint32_t depth, std::uint32_t type)
{
    // The image count is fixed at 0 because the writer leaves that field at zero, even after
    // frames were appended.
    return tocHeader(version, 0, framesPerImage, width, height, bits, name, depth, type);
}
} // namespace

// No frame is appended, so the table file has to be the header alone. Comparing the complete
// contents also catches a wrong length or a stray entry.
TEST_F(ImsWriter, HeaderOfEachPixelKind)
{
    struct Case
    {
        const char* name;
        ImageWriter::E_BitsPerPixel kind;
        const char* compressor;
        QByteArray expected;
    };
    // Two layouts appear. Version 1 states the bits per pixel and leaves depth and type at 0;
    // version 2 has 0 bits and describes the pixel by depth 1 and a type: 1 for float, 2 for
    // double, 3 for mask. A compressor that the kind does not take is left out of the header
    // without an error, and an unknown kind falls back to version 1 with 0 bits.
    const Case cases[] = {
        {"16 bits, 640 x 480", ImageWriter::e16Bit, "", header(1, 1, 640, 480, 16, {}, 0, 0)},
        {"16 bits, LZ4", ImageWriter::e16Bit, "LZ4", header(1, 1, 640, 480, 16, "LZ4", 0, 0)},
        {"8 bits", ImageWriter::e8Bit, "LZ4", header(1, 1, 640, 480, 8, {}, 0, 0)},
        {"float, Zlib", ImageWriter::eFloat, "Zlib", header(2, 1, 640, 480, 0, "Zlib", 1, 1)},
        {"float, LZ4 dropped", ImageWriter::eFloat, "LZ4", header(2, 1, 640, 480, 0, {}, 1, 1)},
        {"double", ImageWriter::eDouble, "", header(2, 1, 640, 480, 0, {}, 1, 2)},
        {"mask", ImageWriter::eBool, "Zlib", header(2, 1, 640, 480, 0, {}, 1, 3)},
        {"unknown kind", static_cast<ImageWriter::E_BitsPerPixel>(9), "", header(1, 1, 640, 480, 0, {}, 0, 0)},
    };
    for (const Case& c : cases)
    {
        // All cases write to the same prefix, so each one overwrites the files of the one before;
        // the trace tells which case a failure belongs to.
        SCOPED_TRACE(c.name);
        {
            ImageWriter writer(640, 480, 1, c.kind, QString::fromLatin1(c.compressor));
            writer.Open(m_prefix);
            writer.Close();
        }
        const QByteArray toc = readFile(m_prefix + QStringLiteral("-0.ims"));
        // Hex text makes a differing byte readable in the failure message.
        EXPECT_EQ(toc.toHex(' ').toStdString(), c.expected.toHex(' ').toStdString());
        // The first frame-data file is created by opening the writer, not by the first frame.
        EXPECT_TRUE(QFileInfo::exists(m_prefix + QStringLiteral("-1.ims")));
    }
}

TEST_F(ImsWriter, ThreeFramesGiveTheTableAndKeepImageCountZero)
{
    std::vector<std::vector<std::uint8_t>> frames;
    {
        ImageWriter writer(8, 4, 1, ImageWriter::e16Bit);
        writer.Open(m_prefix);
        for (std::uint32_t i = 0; i < 3; ++i)
        {
            // A frame is 8 x 4 pixels of 2 bytes, hence 64 bytes. The seed differs per frame, so
            // swapped or repeated frames would show in the data file.
            frames.push_back(frameBytes(64, i));
            append(writer, frames.back());
        }
        writer.Close();
    }
    const QByteArray toc = readFile(m_prefix + QStringLiteral("-0.ims"));
    // 1024 header bytes and three entries of 20 bytes each.
    ASSERT_EQ(toc.size(), 1084);
    // The count in the header stays 0, so the number of frames has to come from the length of the
    // table: (1084 - 1024) / 20 = 3.
    EXPECT_EQ(getU32(toc, 4), 0u);
    // Each entry holds file index, offset and size. The offsets grow by the frame size, 0, 64 and
    // 128, and all three frames lie in file 1.
    QByteArray expectedEntries = tocEntry(1, 0, 64) + tocEntry(1, 64, 64) + tocEntry(1, 128, 64);
    EXPECT_EQ(toc.mid(1024).toHex(' ').toStdString(), expectedEntries.toHex(' ').toStdString());
    QByteArray data;
    for (const auto& frame : frames)
        data.append(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
    // Without a compressor the frames lie back to back, with no padding or marker between them.
    EXPECT_EQ(readFile(m_prefix + QStringLiteral("-1.ims")), data);
}

TEST_F(ImsWriter, CompressorNameOfThirtyTwoCharacters)
{
    // No codec carries such a name; the length check comes before the lookup.
    const QString name32(32, QLatin1Char('C'));
    // 32 characters are still an allowed length, so this name gets as far as the codec lookup and
    // fails there. One more character is refused for its length.
    EXPECT_EQ(messageOf<RTE::Exception>([&] { ImageWriter(4, 4, 1, ImageWriter::e16Bit, name32); }),
              QStringLiteral("Compressor plugin '%1' does not exist or can't be initialized").arg(name32));
    EXPECT_EQ(messageOf<RTE::Exception>([&] { ImageWriter(4, 4, 1, ImageWriter::e16Bit, name32 + 'C'); }),
              QStringLiteral("Compressor name too long"));
    EXPECT_FALSE(QFileInfo::exists(m_prefix + QStringLiteral("-0.ims")));

    // A frame-data file of the caller's carries the name into the header unchanged.
    class NamedCodecFile : public ImageWriterFile
    {
    public:
        NamedCodecFile() : ImageWriterFile(0, 4) {}
    };
    auto file = std::make_unique<NamedCodecFile>();
    // The writer takes ownership of the file, so this pointer is valid only as long as the writer
    // lives.
    NamedCodecFile* raw = file.get();
    ImageWriter writer(4, 4, 1, ImageWriter::e16Bit, QString(), std::move(file));
    // Set after the writer's constructor has run, so the name does not pass through the codec
    // lookup that refused it above. It has to come before Open, after which the header is expected
    // to carry it.
    raw->setCompressor(name32, -1, 1);
    writer.Open(m_prefix);
    writer.Close();
    const QByteArray toc = readFile(m_prefix + QStringLiteral("-0.ims"));
    // The name fills bytes 24 to 55 completely, which leaves no room for a terminating zero.
    EXPECT_EQ(toc.mid(24, 32), name32.toLatin1());
    // The field right behind the name is still 0, so the long name did not run over into it.
    EXPECT_EQ(getU32(toc, 56), 0u);

    QFile file0(m_prefix + QStringLiteral("-0.ims"));
    ASSERT_TRUE(file0.open(QIODevice::ReadOnly));
    SetApi::ImageHeader read;
    SetApi::ImageHeaderV2 readV2;
    ASSERT_EQ(SetApi::ReadImageHeaderFromOpenedFile(read, readV2, file0), 0);
    // Reading has to stop after 32 characters by itself, as no zero byte ends the name.
    EXPECT_EQ(read.compressorName, name32);
}

TEST_F(ImsWriter, CompressorChoiceByKind)
{
    struct Case
    {
        ImageWriter::E_BitsPerPixel kind;
        const char* asked;
        const char* used;
    };
    // Only 16-bit images take each codec listed here as asked. Float and double keep Zlib and drop
    // the other names, even one that no codec has, while 8-bit images and masks drop Zlib too.
    // "Uncompressed" counts as no compressor, so the writer reports an empty name.
    const Case cases[] = {
        {ImageWriter::e16Bit, "", ""},
        {ImageWriter::e16Bit, "Uncompressed", ""},
        {ImageWriter::e16Bit, "LZ4", "LZ4"},
        {ImageWriter::e16Bit, "IMX", "IMX"},
        {ImageWriter::e16Bit, "12bit", "12bit"},
        {ImageWriter::e8Bit, "Zlib", ""},
        {ImageWriter::eFloat, "Zlib", "Zlib"},
        {ImageWriter::eFloat, "LZ4", ""},
        {ImageWriter::eFloat, "NoSuchCodec", ""},
        {ImageWriter::eDouble, "Zlib", "Zlib"},
        {ImageWriter::eDouble, "uncompressed", ""},
        {ImageWriter::eBool, "Zlib", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.asked);
        ImageWriter writer(4, 4, 1, c.kind, QString::fromLatin1(c.asked));
        EXPECT_EQ(writer.compressorName(), QString::fromLatin1(c.used));
    }
    // Codec names are case-sensitive: "LZ4" is accepted above, "Lz4" is not. For 16-bit images an
    // unknown name is an error and does not fall back to uncompressed data.
    EXPECT_EQ(messageOf<RTE::Exception>([] { ImageWriter(4, 4, 1, ImageWriter::e16Bit, QStringLiteral("Lz4")); }),
              QStringLiteral("Compressor plugin 'Lz4' does not exist or can't be initialized"));
}

TEST_F(ImsWriter, StrategyCompressorAppliesWhenNoneIsGiven)
{
    SetApi::ImageWritingStrategy strategy;
    strategy.m_compressionName = QStringLiteral("Zlib");
    ImageWriter::setWritingStrategy(strategy);
    // With no compressor argument the constructor takes the name from the stored strategy; an
    // argument, as on the next line, takes precedence over it.
    EXPECT_EQ(ImageWriter(4, 4, 1, ImageWriter::e16Bit).compressorName(), QStringLiteral("Zlib"));
    EXPECT_EQ(ImageWriter(4, 4, 1, ImageWriter::e16Bit, QStringLiteral("LZ4")).compressorName(), QStringLiteral("LZ4"));

    SetApi::MaskWriter mask(4, 4, 1);
    // Masks stay uncompressed although the strategy still asks for Zlib.
    EXPECT_TRUE(mask.compressorName().isEmpty());
    mask.Open(m_prefix);
    std::vector<std::uint8_t> bits(16, 1);
    mask.AppendFrame(RTE::UnmanagedMemory(bits.data(), 16));
    mask.Close();
    const QByteArray toc = readFile(m_prefix + QStringLiteral("-0.ims"));
    EXPECT_EQ(toc.mid(24, 32), QByteArray(32, '\0'));
    // The stored size equals the raw size, 4 x 4 pixels of one byte, which confirms that nothing
    // was compressed.
    EXPECT_EQ(toc.mid(1024), tocEntry(1, 0, 16));
    EXPECT_EQ(readFile(m_prefix + QStringLiteral("-1.ims")), QByteArray(16, '\1'));
}

TEST_F(ImsWriter, StrategyTextBeforeAndAfterStoring)
{
    // A strategy that was never stored shows its raw defaults, among them a chunk size of 0.
    const SetApi::ImageWritingStrategy initial;
    EXPECT_EQ(SetApi::toString(initial),
              QStringLiteral("maxChunkSize=0\nunbuffered=0\nmaxParallelWrites=4\nvolumeSectorSize=0\n"
                             "compressionName=\ncompressionLevel=-1\ncompressionThreads=1"));
    ImageWriter::setWritingStrategy(initial);
    // Storing replaces a chunk size of 0 by 68719476736, which is 2^36. The other values are kept,
    // so reading the strategy back does not always return what was set.
    EXPECT_EQ(SetApi::toString(ImageWriter::writingStrategy()),
              QStringLiteral("maxChunkSize=68719476736\nunbuffered=0\nmaxParallelWrites=4\nvolumeSectorSize=0\n"
                             "compressionName=\ncompressionLevel=-1\ncompressionThreads=1"));

    SetApi::ImageWritingStrategy other;
    other.m_maxChunkSize = 4096;
    other.m_unbuffered = true;
    // Zero is kept for the parallel writes, whereas the zero for the compression threads below
    // comes back as 1.
    other.m_maxParallelWrites = 0;
    other.m_volumeSectorSize = 512;
    other.m_compressionName = QStringLiteral("LZ4");
    other.m_compressionLevel = 9;
    other.m_compressionThreads = 0;
    ImageWriter::setWritingStrategy(other);
    EXPECT_EQ(SetApi::toString(ImageWriter::writingStrategy()),
              QStringLiteral("maxChunkSize=4096\nunbuffered=1\nmaxParallelWrites=0\nvolumeSectorSize=512\n"
                             "compressionName=LZ4\ncompressionLevel=9\ncompressionThreads=1"));
}

TEST_F(ImsWriter, RefusedStrategyChangesNothing)
{
    SetApi::ImageWritingStrategy kept;
    kept.m_maxChunkSize = 1234;
    kept.m_compressionName = QStringLiteral("LZ4");
    ImageWriter::setWritingStrategy(kept);
    const QString before = SetApi::toString(ImageWriter::writingStrategy());

    SetApi::ImageWritingStrategy refused;
    // Differs from the kept value, so a strategy that was applied in part before the refusal would
    // show up in the comparison at the end.
    refused.m_maxChunkSize = 99;
    // One character more than the 32 that the header has room for.
    refused.m_compressionName = QString(33, QLatin1Char('x'));
    EXPECT_EQ(messageOf<RTE::InvalidArgumentError>([&] { ImageWriter::setWritingStrategy(refused); }),
              QStringLiteral("Invalid argument: 'strategy.m_compressionName.length() > 32'"));
    EXPECT_EQ(SetApi::toString(ImageWriter::writingStrategy()), before);
}

TEST_F(ImsWriter, FileNames)
{
    // Index 0 belongs to the table of contents; frame-data files count from 1.
    EXPECT_EQ(ImageWriter::GetFilenameForTOC(QStringLiteral("/a/b")), QStringLiteral("/a/b-0.ims"));
    EXPECT_EQ(ImageWriter::GetFilenameForFrameData(QStringLiteral("/a/b"), 12), QStringLiteral("/a/b-12.ims"));
    // The extension may be given with or without its dot, and the name gets exactly one. With an
    // empty extension no dot is added either.
    EXPECT_EQ(ImageWriterFile::makeFilenameFrom(QStringLiteral("/a/b"), QStringLiteral("ims"), 3),
              QStringLiteral("/a/b-3.ims"));
    EXPECT_EQ(ImageWriterFile::makeFilenameFrom(QStringLiteral("/a/b"), QStringLiteral(".ims"), 3),
              QStringLiteral("/a/b-3.ims"));
    // The largest 32-bit index has to print as an unsigned number, not as -1.
    EXPECT_EQ(ImageWriterFile::makeFilenameFrom(QStringLiteral("b"), QString(), 4294967295u),
              QStringLiteral("b-4294967295"));
    EXPECT_EQ(SetApi::ScalarFieldWriter::GetFilenameForScalarFieldName(QStringLiteral("/a/b")),
              QStringLiteral("/a/b-0.sfn"));
    // Index 0 is refused here because it would give the name of the table file. The message quotes
    // the condition that was violated.
    EXPECT_EQ(messageOf<RTE::InvalidArgumentError>(
                  [] { ImageWriterFile::makeFilenameFrom(QStringLiteral("/a/b"), QStringLiteral("ims"), 0); }),
              QStringLiteral("Invalid argument: '!index'"));
    EXPECT_EQ(messageOf<RTE::InvalidArgumentError>(
                  [] { ImageWriterFile::makeFilenameFrom(QString(), QStringLiteral("ims"), 1); }),
              QStringLiteral("Invalid argument: 'baseName.isEmpty()'"));
}

TEST_F(ImsWriter, WritersNameTheirReaders)
{
    struct Names
    {
        QString type, name, description;
        bool decoders, traces;
    };
    // None of the writers is opened: the names and flags are available right after construction.
    ImageWriter image(2, 2, 1, ImageWriter::e16Bit);
    SetApi::MaskWriter mask(2, 2, 1);
    SetApi::ScalarFieldWriter field(2, 2, 1, ImageWriter::eFloat, QStringLiteral("Vorticity"), Hn::LinearScale());
    const Names got[] = {
        {image.GetCorrespondingReaderType(), image.GetCorrespondingReaderName(), image.GetFormatDescription(),
         image.usesDecoders(), image.writesTraces()},
        {mask.GetCorrespondingReaderType(), mask.GetCorrespondingReaderName(), mask.GetFormatDescription(),
         mask.usesDecoders(), mask.writesTraces()},
        {field.GetCorrespondingReaderType(), field.GetCorrespondingReaderName(), field.GetFormatDescription(),
         field.usesDecoders(), field.writesTraces()},
    };
    const Names expected[] = {
        {"Core.Set.Recording.FrameReader", "Images_16bit_8Bit", "Halvoren image stream format", false, false},
        {"Core.Set.Recording.MaskFrameReader", "Masks", "Halvoren mask stream format", false, false},
        {"Core.Set.Recording.ScalarFieldFrameReader", "ScalarField", "Halvoren scalar field stream format", false,
         false},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(got[i].type, expected[i].type);
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].description, expected[i].description);
        EXPECT_EQ(got[i].decoders, expected[i].decoders);
        EXPECT_EQ(got[i].traces, expected[i].traces);
    }
    EXPECT_EQ(image.bytePerPixel(), 2u);
    EXPECT_EQ(ImageWriter(2, 2, 1, ImageWriter::e8Bit).bytePerPixel(), 1u);
    EXPECT_EQ(ImageWriter(2, 2, 1, ImageWriter::eFloat).bytePerPixel(), 4u);
    EXPECT_EQ(ImageWriter(2, 2, 1, ImageWriter::eDouble).bytePerPixel(), 8u);
    EXPECT_EQ(mask.bytePerPixel(), 1u);
    // A kind outside the enumeration counts as one byte per pixel, so the size is never 0.
    EXPECT_EQ(ImageWriter(2, 2, 1, static_cast<ImageWriter::E_BitsPerPixel>(0)).bytePerPixel(), 1u);
}

TEST_F(ImsWriter, DecoderConfigurationDecidesTheIndexVersionAndIsSaved)
{
    using DataObjects::FrameDecoder::DecoderConfiguration;
    struct Case
    {
        int major, minor, patch;
        bool usesDecoders;
    };
    // The limit is version 10.2, compared as a whole and not part by part: 11.0.0 passes although
    // its minor number is below 2, and 10.1.9 fails in spite of its high patch number.
    const Case cases[] = {{10, 2, 0, true}, {10, 1, 9, false}, {11, 0, 0, true}, {9, 9, 9, false}};
    for (const Case& c : cases)
    {
        ImageWriter writer(2, 2, 1, ImageWriter::e16Bit);
        writer.setDecoderConfig(DecoderConfiguration(QStringLiteral("Mono12p"), QStringLiteral("Mono 12 packed"),
                                                     QVersionNumber(c.major, c.minor, c.patch)));
        EXPECT_EQ(writer.usesDecoders(), c.usesDecoders) << c.major << "." << c.minor << "." << c.patch;
    }

    const DecoderConfiguration configuration(QStringLiteral("Mono12p"), QStringLiteral("Mono 12 packed"),
                                             QVersionNumber(10, 2, 0));
    ImageWriter writer(2, 2, 1, ImageWriter::e16Bit);
    // The configuration is set before Open. By the time the writer is closed it lies next to the
    // stream as "-decoder.xml", and loading that file has to give an equal object.
    writer.setDecoderConfig(configuration);
    writer.Open(m_prefix);
    writer.Close();
    DecoderConfiguration loaded;
    loaded.load(m_prefix + QStringLiteral("-decoder.xml"));
    EXPECT_EQ(loaded, configuration);

    ImageWriter plain(2, 2, 1, ImageWriter::e16Bit);
    plain.Open(m_folder + QStringLiteral("/Plain"));
    plain.Close();
    // Without a configuration no decoder file is written, so its presence tells the two kinds of
    // stream apart.
    EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/Plain-decoder.xml")));
}

TEST_F(ImsWriter, OpenAndAppendRefusals)
{
    ImageWriter writer(2, 2, 1, ImageWriter::e16Bit);
    std::vector<std::uint8_t> frame(8, 3);
    // The refusal depends on the state of the writer, not on the frame, whose 8 bytes have the
    // right size.
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { append(writer, frame); }), QStringLiteral("Writer not opened."));
    writer.Open(m_prefix);
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { writer.Open(m_prefix); }),
              QStringLiteral("Writer is already opened."));
    // The split size can be set only while the writer is closed, so callers choose it before Open.
    EXPECT_EQ(messageOf<RTE::InvalidRequest>([&] { writer.SetSplitFileSize(100); }),
              QStringLiteral("File is already open"));
    writer.Close();

    const QString missing = m_folder + QStringLiteral("/no/such/folder/X");
    // The system's reason at the end of the message varies, so only the first 60 characters are
    // compared. The fixed text and the subfolder already make up 59 characters, so with the
    // temporary folder in front the cut falls before the reason.
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { writer.Open(missing); }).left(60),
              (QStringLiteral("Opening file '") + missing + QStringLiteral("-0.ims' for writing failed: ")).left(60));
}

TEST_F(ImsWriter, FailedOpenCanBeRetried)
{
    // The table opens, the first frame-data file cannot: a folder stands in its place.
    ASSERT_TRUE(QDir().mkpath(m_prefix + QStringLiteral("-1.ims")));
    ImageWriter writer(2, 2, 1, ImageWriter::e16Bit);
    // Open fails halfway, with the table already open. It has to undo that, or the second Open
    // below would be refused with "Writer is already opened."
    const QString message = messageOf<RTE::Exception>([&] { writer.Open(m_prefix); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failed opening file '") + m_prefix +
                                   QStringLiteral("-1.ims' for writing: ")))
        << message.toStdString();

    ASSERT_TRUE(QDir(m_prefix + QStringLiteral("-1.ims")).removeRecursively());
    writer.Open(m_prefix);
    std::vector<std::uint8_t> frame = frameBytes(8, 1);
    append(writer, frame);
    writer.Close();
    // One header and one entry, 1024 + 20 bytes: the failed attempt left nothing in the table.
    EXPECT_EQ(readFile(m_prefix + QStringLiteral("-0.ims")).size(), 1044);
    EXPECT_EQ(readFile(m_prefix + QStringLiteral("-1.ims")).size(), 8);
}

TEST_F(ImsWriter, ReopenStartsTheStreamAnew)
{
    ImageWriter writer(2, 2, 1, ImageWriter::e8Bit);
    // Equal to the size of one frame, 2 x 2 pixels of one byte, so each frame fills a file and the
    // next one starts a new file.
    writer.SetSplitFileSize(4);
    writer.Open(m_prefix);
    std::vector<std::uint8_t> frame = frameBytes(4, 1);
    append(writer, frame);
    append(writer, frame);
    writer.Close();
    // The second frame lies in file 2, and its offset starts again at 0 because offsets count
    // within a file.
    EXPECT_EQ(readFile(m_prefix + QStringLiteral("-0.ims")).mid(1024), tocEntry(1, 0, 4) + tocEntry(2, 0, 4));

    writer.Open(m_prefix);
    append(writer, frame);
    writer.Close();
    // File index and offset start over, and the two entries of the first run are gone: Open
    // truncates the table and does not append to it.
    EXPECT_EQ(readFile(m_prefix + QStringLiteral("-0.ims")).mid(1024), tocEntry(1, 0, 4));
}

TEST_F(ImsWriter, ScalarFieldHeaderFile)
{
    {
        SetApi::ScalarFieldWriter writer(3, 2, 1, ImageWriter::eFloat, QStringLiteral("Vorticity"),
                                         Hn::LinearScale(0.001, 1e-05, QStringLiteral("1/s"), QStringLiteral("w")));
        writer.Open(m_prefix);
        std::vector<float> values{1.5f, -2.f, 0.f, 3.25f, 7.f, 1e-3f};
        // The size is in bytes: six floats of 4 bytes for 3 x 2 pixels.
        writer.AppendFrame(RTE::UnmanagedMemory(values.data(), 24));
        writer.Close();
    }
    // The text is compared byte by byte, so indentation, attribute order and number format are all
    // fixed. 0.001 is written plainly and 0.00001 with an exponent, as "1e-05".
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<ScalarField>\n"
                                "    <Name Name=\"Vorticity\"/>\n"
                                "    <ScaleI Factor=\"0.001\" Offset=\"1e-05\" Unit=\"1/s\" Description=\"w\"/>\n"
                                "</ScalarField>\n";
    EXPECT_EQ(readFile(m_prefix + QStringLiteral("-0.sfn")), expected);
    EXPECT_EQ(readFile(m_prefix + QStringLiteral("-0.ims")).size(), 1044);
    EXPECT_EQ(readFile(m_prefix + QStringLiteral("-1.ims")).size(), 24);

    // Stays in force until the end of the test, so the second header is written and compared under
    // this locale.
    TestSupport::DecimalCommaLocale comma;
    {
        // No Close here: the header file has to be complete once the writer has gone out of scope.
        // Empty unit and description are still written, as empty attributes.
        SetApi::ScalarFieldWriter writer(1, 1, 1, ImageWriter::eDouble, QStringLiteral("P"),
                                         Hn::LinearScale(1, 1e+13, QString(), QString()));
        writer.Open(m_folder + QStringLiteral("/P"));
    }
    EXPECT_EQ(readFile(m_folder + QStringLiteral("/P-0.sfn")),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ScalarField>\n    <Name Name=\"P\"/>\n"
                         "    <ScaleI Factor=\"1\" Offset=\"1e+13\" Unit=\"\" Description=\"\"/>\n"
                         "</ScalarField>\n"));

    // The constructor refuses the empty name, so no file is involved.
    EXPECT_EQ(messageOf<RTE::VerificationFailed>(
                  [] { SetApi::ScalarFieldWriter(1, 1, 1, ImageWriter::eFloat, QString(), Hn::LinearScale()); }),
              QStringLiteral("Empty name of scalar field is not allowed"));
}

TEST_F(ImsWriter, FullDiskFailsTheFrameThatDoesNotFitAndKeepsTheOthers)
{
    ImageWriter writer(32, 16, 1, ImageWriter::e16Bit);
    // Only two frames succeed, fewer than this interval, so their entries may still be pending
    // when the third one fails.
    writer.SetFlushIndex(4);
    writer.Open(m_prefix);
    std::vector<std::uint8_t> frame = frameBytes(1024, 5);
    {
        // The frames go to the system at once: the third one does not fit.
        TestSupport::FileSizeLimit limit(2500);
        // Without a working limit the third frame would simply succeed and the test would prove
        // nothing, so it stops here.
        ASSERT_TRUE(limit.active());
        append(writer, frame);
        append(writer, frame);
        const QString message = messageOf<RTE::Exception>([&] { append(writer, frame); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Failed to write image data to file '") + m_prefix +
                                       QStringLiteral("-1.ims': ")))
            << message.toStdString();
    }
    // The frames before are listed, within the flush interval, and nothing of the third.
    EXPECT_NO_THROW(writer.Close());
    EXPECT_EQ(readFile(m_prefix + QStringLiteral("-0.ims")).mid(1024), tocEntry(1, 0, 1024) + tocEntry(1, 1024, 1024));
    // Exactly two frames: the 452 bytes that still fitted under the limit must not remain as a
    // torn third frame.
    EXPECT_EQ(readFile(m_prefix + QStringLiteral("-1.ims")),
              QByteArray(reinterpret_cast<const char*>(frame.data()), 1024).repeated(2));
}

TEST_F(ImsWriter, AFailedCloseStillClosesTheWriter)
{
    auto owned = std::make_unique<RecordingFile>(0, 4);
    // Kept to switch the failure on and off after the file has moved into the writer.
    RecordingFile* file = owned.get();
    ImageWriter writer(16, 16, 1, ImageWriter::e16Bit, QString(), std::move(owned));
    writer.Open(m_prefix);
    std::vector<std::uint8_t> frame = frameBytes(512, 6);
    append(writer, frame);
    append(writer, frame);
    append(writer, frame);
    // Switched on only after the frames are written. RecordingFile closes the real file first and
    // then reports failure, so the data is complete and only the result is bad.
    file->failClose = true;
    EXPECT_THROW(writer.Close(), RTE::FileWriteError);
    file->failClose = false;
    // The table is complete, with its three entries, although closing the frame data failed.
    EXPECT_EQ(readFile(m_prefix + QStringLiteral("-0.ims")).size(), 1024 + 3 * 20);
    // Closed all the same: a new Open is accepted.
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] {
                  writer.Open(m_folder + QStringLiteral("/none/x"));
              }).startsWith(QStringLiteral("Opening file '")),
              true);
}

TEST_F(ImsWriter, DestructorCompletesTheFilesQuietly)
{
    {
        ImageWriter writer(4, 2, 2, ImageWriter::e8Bit);
        // Far above the five frames appended, so the interval is not reached and the entries
        // depend on the destructor.
        writer.SetFlushIndex(100);
        writer.Open(m_prefix);
        // Declared after the writer and so destroyed before it: the destructor cannot rely on the
        // memory of the frames.
        std::vector<std::uint8_t> frame = frameBytes(8, 2);
        for (int i = 0; i < 5; ++i)
            append(writer, frame);
    }
    // Five frames at two per image leave the last image half filled; its single frame is listed
    // all the same.
    EXPECT_EQ(readFile(m_prefix + QStringLiteral("-0.ims")).size(), 1024 + 5 * 20);
    EXPECT_EQ(readFile(m_prefix + QStringLiteral("-1.ims")).size(), 40);

    // On a full disk the destructor still returns normally.
    {
        // Declared first, the limit holds while the writer is destroyed.
        TestSupport::FileSizeLimit limit(1100);
        ASSERT_TRUE(limit.active());
        ImageWriter writer(16, 16, 1, ImageWriter::e16Bit);
        writer.Open(m_folder + QStringLiteral("/Full"));
        std::vector<std::uint8_t> frame = frameBytes(512, 6);
        append(writer, frame);
        append(writer, frame);
        EXPECT_THROW(append(writer, frame), RTE::Exception);
    }
    // The frames that fit are listed, and nothing of the one that did not.
    const QByteArray toc = readFile(m_folder + QStringLiteral("/Full-0.ims"));
    EXPECT_EQ(toc.mid(1024), tocEntry(1, 0, 512) + tocEntry(1, 512, 512));
    // The file ends at the last whole frame, without the 76 bytes that were left up to the limit.
    EXPECT_EQ(QFileInfo(m_folder + QStringLiteral("/Full-1.ims")).size(), 1024);
}
