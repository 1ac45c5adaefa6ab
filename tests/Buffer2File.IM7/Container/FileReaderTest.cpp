// The checked reader of IM7/VC7 files and the layout checks of positions and sizes,
// without any buffer: every truncated or oversized section gives DamagedFile, whose text
// names the file, the section and the offset.

#include "Buffer2File.IM7/Container/FileLayout.h"
#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/Records.h"

#include "../ScratchFile.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using namespace IM7Container;
using TestSupport::bytes;
using TestSupport::le;
using TestSupport::ScratchFile;

namespace
{
//! The DamagedFile that the call throws; any other outcome fails the test.
std::optional<DamagedFile> damageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const DamagedFile& e)
    {
        return e;
    }
    catch (const std::exception& e)
    {
        ADD_FAILURE() << "not a damaged file: " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no exception";
    return std::nullopt;
}

TEST(IM7FileReader, ChecksEveryReadAgainstTheFile)
{
    ScratchFile file("0123456789");
    FileReader reader(file, "test section");
    EXPECT_EQ(reader.size(), 10u);
    EXPECT_EQ(reader.value<std::uint32_t>(), 0x33323130u);
    EXPECT_EQ(reader.remaining(), 6u);
    char target[8] = {};
    const std::optional<DamagedFile> failure = damageOf([&] { reader.read(target, 7); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message(), QStringLiteral("File corrupt with incomplete data"));
    // Nothing was read: the position is where the short read started.
    EXPECT_EQ(reader.position(), 4u);
    EXPECT_EQ(failure->offset(), 4u);
    EXPECT_EQ(failure->section(), QStringLiteral("test section"));
    const QString path = QFileInfo(QString::fromStdString(file.path())).canonicalFilePath();
    EXPECT_EQ(failure->fileName(), path);
    // what() names all three.
    EXPECT_EQ(QString::fromLatin1(failure->what()),
              path + QStringLiteral(": test section at offset 4: File corrupt with incomplete data"));
    // A DamagedFile is a verification failure of the runtime.
    EXPECT_THROW(reader.skip(7, SectionEnds), RTE::VerificationFailed);
    EXPECT_NO_THROW(reader.skip(6));
    EXPECT_FALSE(reader.valueIfPresent<std::uint16_t>().has_value());
    EXPECT_THROW(reader.readNew(1), DamagedFile);
}

TEST(IM7FileReader, EveryTruncatedOrOversizedRecordIsDamaged)
{
    std::string scale;
    appendScaleRecord(scale, BufferApi::SCScale());
    TypedScalarRecordHead record;
    record.sizeX = 2;
    record.name = "Speed";
    std::string head;
    record.encode(head);
    const struct
    {
        const char* name;
        std::string bytes;
        std::function<void(FileReader&)> read;
    } cases[] = {
        {"header shorter than 256 bytes", std::string(255, '\0'), [](FileReader& r) { Header::read(r); }},
        {"offset table in a file shorter than header and table", std::string(400, '\0'),
         [](FileReader& r) { OffsetTable::read(r); }},
        {"plane record cut", std::string(15, 'U'), [](FileReader& r) { PlaneRecord::read(r); }},
        {"scale record cut", scale.substr(0, scale.size() - 1), [](FileReader& r) { readScaleRecord(r); }},
        {"scale record length beyond the file", le<std::int32_t>(1 << 30) + "1 0",
         [](FileReader& r) { readScaleRecord(r); }},
        {"name length beyond the file", le<std::int32_t>(0x7FFFFFFF) + "abc", [](FileReader& r) { readName(r); }},
        {"negative name length", le<std::int32_t>(-2) + "abc", [](FileReader& r) { readName(r); }},
        {"name without zero", le<std::int32_t>(3) + "abcd", [](FileReader& r) { readName(r); }},
        {"typed-scalar head cut", head.substr(0, head.size() - 3),
         [](FileReader& r) { TypedScalarRecordHead::read(r); }},
        {"typed-scalar plane head cut", le<std::int32_t>(1) + bytes("x\0") + scale + le<std::int32_t>(-3),
         [](FileReader& r) { TypedScalarPlaneHead::read(r); }},
        {"text length beyond the file", le<std::int32_t>(100) + "short", [](FileReader& r) { readUnicodeText(r); }},
        {"attribute item without its data", le<std::int32_t>(TAG_TEXT) + le<std::int32_t>(10),
         [](FileReader& r) { readAttributeItem(r); }},
        {"position table cut", le<std::uint64_t>(256) + "1234567", [](FileReader& r) { readPositionTable(r, 2); }},
        {"position table of a count beyond any file", le<std::uint64_t>(256),
         [](FileReader& r) { readPositionTable(r, std::uint64_t(1) << 61); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFile file(c.bytes);
        FileReader reader(file);
        const std::optional<DamagedFile> failure = damageOf([&] { c.read(reader); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_LE(failure->offset(), c.bytes.size());
    }
}

TEST(IM7FileReader, ItemsCutByTheEndOfTheFileAreDamage)
{
    // A last item whose data run beyond the file is damage at the item's head; an
    // unknown tag ends the block. The item before either is read.
    ScratchFile cut(le<std::int32_t>(TAG_COMMENT) + le<std::int32_t>(2) + "hi" + le<std::int32_t>(TAG_TEXT) +
                    le<std::int32_t>(50) + "a=b");
    FileReader cutReader(cut);
    ASSERT_TRUE(readAttributeItem(cutReader).has_value());
    const std::optional<DamagedFile> failure = damageOf([&] { readAttributeItem(cutReader); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message(), QStringLiteral("Extended header: the item runs past the end of the file."));
    EXPECT_EQ(failure->offset(), 10u);

    ScratchFile unknown(le<std::int32_t>(TAG_COMMENT) + le<std::int32_t>(2) + "hi" + le<std::int32_t>(25) +
                        le<std::int32_t>(4) + "abcd");
    FileReader unknownReader(unknown);
    ASSERT_TRUE(readAttributeItem(unknownReader).has_value());
    EXPECT_FALSE(readAttributeItem(unknownReader).has_value());

    // Without its end item, a block may end with the file, not at an offset table: there
    // the file was cut short, whether the table starts at an item's head or inside it.
    for (const std::string& tail : {std::string(), std::string("\x06\0\0", 3)})
    {
        const std::string block = le<std::int32_t>(TAG_COMMENT) + le<std::int32_t>(2) + "hi" + tail;
        ScratchFile whole(block);
        FileReader wholeReader(whole);
        ASSERT_TRUE(readAttributeItem(wholeReader).has_value());
        EXPECT_FALSE(readAttributeItem(wholeReader).has_value());

        ScratchFile beforeTable(block + std::string(OffsetTable::Size, '\0'));
        FileReader tableReader(beforeTable);
        tableReader.endAt(block.size());
        ASSERT_TRUE(readAttributeItem(tableReader).has_value());
        const std::optional<DamagedFile> noEnd = damageOf([&] { readAttributeItem(tableReader); });
        ASSERT_TRUE(noEnd.has_value()) << tail.size();
        EXPECT_EQ(noEnd->message(), QStringLiteral("Extended header: the block ends without its end item."));
        EXPECT_EQ(noEnd->offset(), 10u);
    }
}

//! A file of a header announcing an offset table, `body` bytes and the table.
std::string fileWithTable(const std::string& body, const OffsetTable& table)
{
    unsigned char header[Header::Size];
    Header fields;
    fields.headerFlags = FlagOffsetTable;
    fields.encode(header);
    unsigned char entries[OffsetTable::Size];
    table.encode(entries);
    return std::string(reinterpret_cast<const char*>(header), Header::Size) + body +
           std::string(reinterpret_cast<const char*>(entries), OffsetTable::Size);
}

TEST(IM7FileLayout, SectionPositionsLieBetweenHeaderAndOffsetTable)
{
    const struct
    {
        const char* name;
        std::uint64_t position;
        bool inside;
    } cases[] = {
        {"in the header", 100, false},
        {"first byte after the header", 256, true},
        {"last byte before the table", 355, true},
        {"in the offset table", 356, false},
        {"beyond the file", 1 << 20, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OffsetTable table;
        table.packedMask = c.position;
        ScratchFile file(fileWithTable(std::string(100, 'd'), table));
        FileReader reader(file);
        const Header header = Header::read(reader);
        FileLayout layout(reader, header);
        EXPECT_EQ(layout.dataEnd(), 356u);
        if (c.inside)
        {
            EXPECT_NO_THROW(layout.checkSectionPositions(reader));
            continue;
        }
        const std::optional<DamagedFile> failure = damageOf([&] { layout.checkSectionPositions(reader); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->message(), QString::fromLatin1(PositionOutsideFile));
        // The offset-table entry that holds the position.
        EXPECT_EQ(failure->section(), QStringLiteral("offset table"));
        EXPECT_EQ(failure->offset(), 356u + 40u);
    }
}

TEST(IM7FileLayout, SectionsEndWhereTheOffsetTableBegins)
{
    // 100 bytes of sections before the table: reads stop at the table, and the sections
    // must reach it.
    ScratchFile file(fileWithTable(std::string(100, 'd'), OffsetTable{}));
    FileReader reader(file);
    const Header header = Header::read(reader);
    FileLayout layout(reader, header);
    std::string data(60, '\0');
    reader.read(data.data(), data.size());
    std::optional<DamagedFile> failure = damageOf([&] { layout.checkSectionsEnd(reader); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message(), QString::fromLatin1(SectionsEndEarly));
    EXPECT_EQ(failure->offset(), 316u);
    EXPECT_EQ(reader.remaining(), 40u);
    failure = damageOf([&] { reader.read(data.data(), 41); });
    ASSERT_TRUE(failure.has_value());
    reader.seek(316);
    reader.read(data.data(), 40);
    EXPECT_NO_THROW(layout.checkSectionsEnd(reader));
}

TEST(IM7FileLayout, PositionTablesAndFrameData)
{
    // A table of three positions at 300: 256, 280 and one beyond the data.
    std::string body(100, 'd');
    body.replace(44, 24, le<std::uint64_t>(256) + le<std::uint64_t>(280) + le<std::uint64_t>(5000));
    OffsetTable table;
    table.planeTable = 300;
    ScratchFile file(fileWithTable(body, table));
    FileReader reader(file);
    const Header header = Header::read(reader);
    FileLayout layout(reader, header);
    EXPECT_EQ(layout.readPositions(reader, 300, 2, "plane table"), (std::vector<std::uint64_t>{256, 280}));
    std::optional<DamagedFile> failure = damageOf([&] { layout.readPositions(reader, 300, 3, "plane table"); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->section(), QStringLiteral("plane table"));
    EXPECT_EQ(failure->offset(), 316u);
    // A table that would run into the offset table.
    failure = damageOf([&] { layout.readPositions(reader, 300, 8, "plane table"); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->offset(), 300u);

    // The frame data end where the first section begins: 44 bytes of unpacked data hold
    // 22 words, not 24; packed by zlib, up to its expansion of them.
    layout.checkSectionPositions(reader);
    Header frames;
    frames.sizeX = 11;
    frames.sizeY = 2;
    frames.sizeZ = 1;
    frames.frameCount = 1;
    EXPECT_NO_THROW(layout.checkFrameData(reader, frames, 1, 2));
    frames.sizeX = 12;
    EXPECT_THROW(layout.checkFrameData(reader, frames, 1, 2), DamagedFile);
    frames.packType = 2;
    EXPECT_NO_THROW(layout.checkFrameData(reader, frames, 1, 2));
    frames.sizeX = 0x7FFFFFFF;
    frames.sizeY = 0x7FFFFFFF;
    EXPECT_THROW(layout.checkFrameData(reader, frames, 1, 2), DamagedFile);
}
} // namespace
