// The table-of-contents header and entries of ims streams, byte by byte.

#include "Core/Sets/ReaderWriter/ImsFormat.h"

#include "Core/Common/Exception.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using SetApi::FrameDescriptor;
using SetApi::ImageHeader;
using SetApi::ImageHeaderV2;

namespace
{
// Stores the lowest byte first, whatever the byte order of the machine: 480 becomes E0 01 00 00.
// The vector must already reach to offset + 4, as nothing is checked here.
void putU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns one.
std::vector<std::uint8_t> readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// WriteOnly alone truncates in QFile, so each call replaces the former content. A failed ASSERT
// leaves only this helper, not the test that called it.
void writeAll(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

class ImsHeader : public ::testing::Test
{
protected:
    QString m_path = TestSupport::makeTempFolder() + QStringLiteral("/toc-0.ims");
};
} // namespace

TEST_F(ImsHeader, SizesOfHeaderAndEntry)
{
    EXPECT_EQ(SetApi::imsHeaderSize(), 1024u);
    EXPECT_EQ(SetApi::imsTocEntrySize(), 20u);
}

TEST_F(ImsHeader, WrittenBytesFollowTheLayout)
{
    struct Case
    {
        const char* name;
        ImageHeader header;
        ImageHeaderV2 v2;
        // Version expected in the file. The writer takes it from the second header: 1 if both its
        // fields are 0, otherwise 2.
        std::uint32_t version;
    };
    // A data type of 2 with a depth of 0 is enough for version 2. The names of 32 and 40
    // characters lie on and beyond the width of the name field.
    const Case cases[] = {
        {"16-bit camera stream", {0, 1, 640, 480, 16, {}}, {0, 0}, 1},
        {"float stream", {0, 2, 3, 5, 0, QStringLiteral("Zlib")}, {1, 1}, 2},
        {"mask stream", {0, 1, 7, 9, 0, {}}, {1, 3}, 2},
        {"only the data type set", {4, 1, 7, 9, 8, {}}, {0, 2}, 2},
        {"name of 32 characters", {0, 1, 2, 2, 16, QString(32, QLatin1Char('N'))}, {0, 0}, 1},
        {"name cut at 32 characters", {0, 1, 2, 2, 16, QString(40, QLatin1Char('L'))}, {0, 0}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            // The scope closes the file, so that buffered bytes are on disk before they are read
            // back.
            QFile file(m_path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(SetApi::WriteImageHeaderToOpenedFile(file, c.header, c.v2));
        }
        // Starts from zeros, so each byte not set below, from offset 64 to the end in particular,
        // is expected to be zero.
        std::vector<std::uint8_t> expected(1024, 0);
        putU32(expected, 0, c.version);
        putU32(expected, 4, c.header.imageCount);
        putU32(expected, 8, c.header.framesPerImage);
        putU32(expected, 12, c.header.width);
        putU32(expected, 16, c.header.height);
        putU32(expected, 20, c.header.bitsPerPixel);
        const QByteArray name = c.header.compressorName.toLatin1();
        // The name fills bytes 24 to 55. At 32 characters there is no terminating zero, and the
        // next field follows at once at 56.
        for (qsizetype i = 0; i < name.size() && i < 32; ++i)
            expected[24 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(name[i]);
        putU32(expected, 56, c.v2.frameDepth);
        putU32(expected, 60, c.v2.dataType);
        EXPECT_EQ(TestSupport::toHex(readAll(m_path)), TestSupport::toHex(expected));

        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ImageHeader header;
        ImageHeaderV2 v2;
        ASSERT_EQ(SetApi::ReadImageHeaderFromOpenedFile(header, v2, file), 0);
        // Reading the header leaves the position at the first entry, so entries can be read
        // without a seek.
        EXPECT_EQ(file.pos(), 1024);
        EXPECT_EQ(header.imageCount, c.header.imageCount);
        EXPECT_EQ(header.framesPerImage, c.header.framesPerImage);
        EXPECT_EQ(header.width, c.header.width);
        EXPECT_EQ(header.height, c.header.height);
        EXPECT_EQ(header.bitsPerPixel, c.header.bitsPerPixel);
        EXPECT_EQ(header.compressorName, c.header.compressorName.left(32));
        EXPECT_EQ(v2.frameDepth, c.v2.frameDepth);
        EXPECT_EQ(v2.dataType, c.v2.dataType);
    }
}

// Only the 64 bytes of fields are written here: 1000 + 64 = 1064. A header filled up to its full
// size would end at 2024.
TEST_F(ImsHeader, HeaderAfterOtherBytesIsNotPadded)
{
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(1000, 'x')), 1000);
    ASSERT_TRUE(SetApi::WriteImageHeaderToOpenedFile(file, ImageHeader{}, ImageHeaderV2{}));
    EXPECT_EQ(file.pos(), 1064);
}

TEST_F(ImsHeader, WritingNeedsAFileOpenForWriting)
{
    QFile file(m_path);
    // The two refusals carry different messages, so the type of the exception alone would not tell
    // which check fired.
    try
    {
        SetApi::WriteImageHeaderToOpenedFile(file, ImageHeader{}, ImageHeaderV2{});
        ADD_FAILURE() << "closed file accepted";
    }
    catch (const RTE::VerificationFailed& e)
    {
        EXPECT_EQ(e.message(), QStringLiteral("file is not opened"));
    }
    // The file has to exist first, since opening it ReadOnly would fail otherwise.
    writeAll(m_path, std::vector<std::uint8_t>(4, 0));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    try
    {
        SetApi::WriteImageHeaderToOpenedFile(file, ImageHeader{}, ImageHeaderV2{});
        ADD_FAILURE() << "read-only file accepted";
    }
    catch (const RTE::VerificationFailed& e)
    {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot write to file"));
    }
}

TEST_F(ImsHeader, ReadResults)
{
    struct Case
    {
        const char* name;
        std::uint32_t version;
        std::size_t fileSize;
        std::uint32_t frameDepth;
        // 0 is a header read, 1 an unsupported version, 2 a file that ends too early.
        int expected;
        // Result of the overload without the second header, which accepts version 1 only.
        int expectedVersion1Only;
    };
    // The version is judged before the rest is read: 1000 bytes of version 9 give 1, while 1000
    // bytes of version 1 give 2. Two bytes do not even hold the version and give 2.
    const Case cases[] = {
        {"version 1", 1, 1024, 0, 0, 0},
        {"version 2", 2, 1044, 1, 0, 1},
        {"version 3 read like 2", 3, 1024, 1, 0, 1},
        {"version 0", 0, 1024, 0, 1, 1},
        {"version 4", 4, 1024, 0, 1, 1},
        {"version 7", 7, 1024, 0, 1, 1},
        {"short file", 1, 1000, 0, 2, 2},
        {"short file of a newer version", 9, 1000, 0, 1, 1},
        {"no version at all", 1, 2, 0, 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // At least 64 bytes, so that the fields up to offset 56 can be set; the resize below then
        // cuts to the size of the case, down to 2.
        std::vector<std::uint8_t> bytes(std::max<std::size_t>(c.fileSize, 64), 0);
        putU32(bytes, 0, c.version);
        // A width that differs from the default 0, by which the check below sees whether reading
        // went on.
        putU32(bytes, 12, 33);
        putU32(bytes, 56, c.frameDepth);
        bytes.resize(c.fileSize);
        writeAll(m_path, bytes);
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ImageHeader header;
        ImageHeaderV2 v2;
        EXPECT_EQ(SetApi::ReadImageHeaderFromOpenedFile(header, v2, file), c.expected);
        if (c.expected == 1)
        {
            EXPECT_EQ(header.width, 0u) << "read on past an unsupported version";
        }
        // The first read has moved the position, and the header is read from wherever the file
        // stands.
        ASSERT_TRUE(file.seek(0));
        ImageHeader header1;
        EXPECT_EQ(SetApi::ReadImageHeaderFromOpenedFile(header1, file), c.expectedVersion1Only);
    }
}

// An entry is 4 + 8 + 8 = 20 bytes without gaps, lowest byte first. The values have different
// bytes throughout, so a swapped order or a gap shows in the dump.
TEST_F(ImsHeader, EntriesArePacked)
{
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(SetApi::WriteFrameDescriptorToOpenedFile(FrameDescriptor{2, 0x0102030405060708ull, 250}, file));
        ASSERT_TRUE(
            SetApi::WriteFrameDescriptorToOpenedFile(FrameDescriptor{0xA1B2C3D4u, 1, 0x1122334455667788ull}, file));
    }
    EXPECT_EQ(TestSupport::toHex(readAll(m_path)), "02 00 00 00 08 07 06 05 04 03 02 01 FA 00 00 00 00 00 00 00 "
                                                   "D4 C3 B2 A1 01 00 00 00 00 00 00 00 88 77 66 55 44 33 22 11");

    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    FrameDescriptor first;
    FrameDescriptor second;
    ASSERT_TRUE(SetApi::ReadFrameDescriptorFromOpenedFile(first, file));
    ASSERT_TRUE(SetApi::ReadFrameDescriptorFromOpenedFile(second, file));
    EXPECT_EQ(first, (FrameDescriptor{2, 0x0102030405060708ull, 250}));
    EXPECT_EQ(second, (FrameDescriptor{0xA1B2C3D4u, 1, 0x1122334455667788ull}));

    // At the end of the file nothing is read and nothing fails.
    FrameDescriptor untouched{7, 8, 9};
    EXPECT_TRUE(SetApi::ReadFrameDescriptorFromOpenedFile(untouched, file));
    EXPECT_EQ(untouched, (FrameDescriptor{7, 8, 9}));
}

// The 13 bytes cover the file number, the offset and one byte of the size. That single byte, 0x30,
// must not leak into the size, which keeps its 77, and the call still returns true.
TEST_F(ImsHeader, EntryCutShortKeepsTheFieldsItDoesNotReach)
{
    writeAll(m_path, TestSupport::fromHex("05 00 00 00 10 00 00 00 00 00 00 00 30"));
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    FrameDescriptor entry{0, 0, 77};
    EXPECT_TRUE(SetApi::ReadFrameDescriptorFromOpenedFile(entry, file));
    EXPECT_EQ(entry, (FrameDescriptor{5, 16, 77}));
}
