// The records of IM7/VC7 files without any buffer: each encodes to the bytes of its
// layout and decodes what it encodes.

#include "Buffer2File.IM7/Container/Records.h"

#include "../ScratchFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace IM7Container;
using TestSupport::bytes;
using TestSupport::fromHex;
using TestSupport::le;
using TestSupport::ScratchFile;

namespace
{
// Builds the string from an iterator range, so zero bytes inside the value are kept and the result
// can be joined and compared with what le and bytes give.
std::string hex(const std::string& text)
{
    const std::vector<std::uint8_t> raw = fromHex(text);
    return std::string(raw.begin(), raw.end());
}

// A header with a distinct value in every field: plane-table mode, zlib data of the
// three-component one-choice vector format, 640 × 480 × 3 grid points in 7 frames, one
// extra plane, grids 8 / 4 / 2 with flags 7, typed scalars packed by LZ4, enabled flags
// as typed scalar, minimal version 10.2.
const std::string HeaderFields = hex("01 00 02 00 04 00 00 00 80 02 00 00 E0 01 00 00 03 00 00 00 07 00 00 00"
                                     "01 00 08 00 07 00 14 00 04 00 02 00 01 00 0A 00 02 00");

// Sets the values spelled out byte by byte in HeaderFields, so a change to one needs the same
// change in the other. The 16-bit word at offset 6 has no assignment here; HeaderFields expects
// its default to encode as zero.
Header distinctHeader()
{
    Header header;
    header.fileType = 1;
    header.packType = 2;
    header.bufferFormat = 4;
    // 640 is 0x280, stored low byte first as 80 02 00 00 at offset 8.
    header.sizeX = 640;
    header.sizeY = 480;
    header.sizeZ = 3;
    header.frameCount = 7;
    header.extraPlaneCount = 1;
    header.vectorGrid = 8;
    // The three flags together give the 7 that HeaderFields holds at offset 28, and the
    // offset-table flag among them is what hasOffsetTable reports further down.
    header.headerFlags = FlagOffsetTable | FlagGridYZ | FlagVersion;
    header.typedScalarPackType = 20;
    header.vectorGridY = 4;
    header.vectorGridZ = 2;
    header.validFlagsAsTypedScalar = 1;
    header.versionMajor = 10;
    header.versionMinor = 2;
    return header;
}

TEST(IM7Records, HeaderBytes)
{
    unsigned char encoded[Header::Size];
    std::fill(std::begin(encoded), std::end(encoded), 0xAA); // the writer zeroes what it does not set
    distinctHeader().encode(encoded);
    // HeaderFields is 42 bytes long, so the remaining bytes of the record must all be zero,
    // although the buffer was filled with 0xAA before.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(encoded), Header::Size),
              HeaderFields + std::string(Header::Size - HeaderFields.size(), '\0'));

    // Reading ignores the reserved bytes 42 to 255.
    std::string file = HeaderFields + std::string(Header::Size - HeaderFields.size(), '\x5A');
    ScratchFile scratch(file);
    FileReader reader(scratch);
    const Header read = Header::read(reader);
    // Encoding the decoded header again checks every field in one comparison. Only the first 42
    // bytes are compared, because the tail of this file was 0x5A while encode writes zeros there.
    unsigned char again[Header::Size];
    read.encode(again);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again), HeaderFields.size()), HeaderFields);
    EXPECT_EQ(read.sizeX, 640u);
    EXPECT_EQ(read.vectorGridZ, 2);
    EXPECT_TRUE(read.hasOffsetTable());
    EXPECT_FALSE(read.isLegacy());
    // Reading takes up the whole record with its reserved bytes, so whatever follows the header
    // can be read straight on.
    EXPECT_EQ(reader.position(), Header::Size);
}

TEST(IM7Records, HeaderFacts)
{
    // The four types sit on both sides of each limit of the legacy range: 17 and 24 lie just
    // outside, 18 and 23 are the first and last inside.
    Header header;
    for (const std::uint16_t type : {17, 18, 23, 24})
    {
        header.fileType = type;
        EXPECT_EQ(header.isLegacy(), type >= 18 && type <= 23) << type;
    }
    // The newest version still accepted is 10.2. The major number decides before the minor one:
    // 9.9 and 0.3 are not above it although their minor numbers are larger, and 11.0 is above it
    // although its minor number is smaller.
    const struct
    {
        std::int16_t major, minor;
        bool above;
    } versions[] = {{0, 0, false}, {10, 2, false}, {9, 9, false}, {10, 3, true}, {11, 0, true}, {0, 3, false}};
    for (const auto& v : versions)
    {
        header.versionMajor = v.major;
        header.versionMinor = v.minor;
        EXPECT_EQ(header.versionAboveReader(), v.above) << v.major << "." << v.minor;
    }
}

TEST(IM7Records, OffsetTableBytes)
{
    // Entry n lies at byte 8 × n, so the three entries set here, 0, 7 and 9, appear at bytes 0, 56
    // and 72. The others must encode as zero, since the expected string starts out all zero.
    OffsetTable table;
    table.attributes = 0x0102030405060708ull;
    table.maskPlaneTable = 300;
    // A value above 32 bits shows that the entry is stored at its full width of 64 bits; cut to 32
    // bits it would come out as 0.
    table.typedScalarUnicodeScales = 1ull << 40;
    unsigned char encoded[OffsetTable::Size];
    table.encode(encoded);
    std::string expected(OffsetTable::Size, '\0');
    expected.replace(0, 8, hex("08 07 06 05 04 03 02 01"));
    expected.replace(56, 8, le<std::uint64_t>(300));
    expected.replace(72, 8, le<std::uint64_t>(1ull << 40));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(encoded), OffsetTable::Size), expected);

    // Read from the last 256 bytes; the position stays where it was.
    ScratchFile scratch(std::string(Header::Size + 44, 'h') + expected);
    // The 44 filler bytes keep the table from directly following the header, so it is found only
    // by counting back from the end of the file: 256 + 44 = 300 is where it starts.
    FileReader reader(scratch);
    // The reader is moved away from 0 first; otherwise a read that went back to the start would
    // look the same as one that restored the position.
    reader.seek(Header::Size);
    const OffsetTable read = OffsetTable::read(reader);
    EXPECT_EQ(read.entries(), table.entries());
    EXPECT_EQ(reader.position(), Header::Size);
}

TEST(IM7Records, PlaneRecordNames)
{
    const struct
    {
        std::string name;
        std::string bytes; // after the data type
    } cases[] = {
        {"U0", bytes("U0") + std::string(12, '\0')},
        {"ACTIVE_CHOICE", bytes("ACTIVE_CHOICE\0")},  // fills the field exactly
        {"FOURTEEN_CHARS", bytes("FOURTEEN_CHAR\0")}, // cut to 13 characters
    };
    for (const auto& c : cases)
    {
        unsigned char encoded[PlaneRecord::Size];
        PlaneRecord{5, c.name}.encode(encoded);
        const std::string raw(reinterpret_cast<const char*>(encoded), PlaneRecord::Size);
        // A record is the 16-bit data type followed by a name field of 14 bytes, 16 bytes in all.
        EXPECT_EQ(raw, le<std::int16_t>(5) + c.bytes) << c.name;
        const PlaneRecord decoded = PlaneRecord::decode(encoded);
        EXPECT_EQ(decoded.dataType, 5);
        // The encoder keeps the last of the 14 bytes for the terminating zero, so at most 13
        // characters survive the round trip and FOURTEEN_CHARS comes back without its S.
        EXPECT_EQ(decoded.name, c.name.substr(0, 13));
    }
    // A name field without terminating zero ends with the field.
    const std::string full = le<std::int16_t>(7) + "ABCDEFGHIJKLMN";
    // Decoding is more lenient than encoding: all 14 bytes may be characters, and the name must
    // still not run on into the memory behind the record.
    EXPECT_EQ(PlaneRecord::decode(reinterpret_cast<const unsigned char*>(full.data())).name, "ABCDEFGHIJKLMN");
}

TEST(IM7Records, ScaleRecords)
{
    // The default scale: "1 0", "pixel", an empty description, and one more zero byte.
    std::string record;
    appendScaleRecord(record, BufferApi::SCScale());
    // The stored length counts the three texts with their zeros, 4 + 6 + 1 = 11, but not the extra
    // zero byte after them. A reader that skipped only 11 bytes would begin the next record one
    // byte too early.
    EXPECT_EQ(record, le<std::int32_t>(11) + bytes("1 0\0pixel\0\0") + bytes("\0"));

    std::string two;
    const Hn::LinearScale scale(0.25, -3, QStringLiteral("mm"), QStringLiteral("x axis"));
    appendScaleRecord(two, scale);
    // The factor and offset lie far from 1 and must survive the way through text. The unit begins
    // with the Greek letter U+03BC, which Latin-1 does not have, so it comes back as a question
    // mark.
    appendScaleRecord(two, Hn::LinearScale(1e-7, 5e6, QString::fromUtf8("\xCE\xBCs"), QString()));
    ScratchFile scratch(two + le<std::int32_t>(0) + le<std::int32_t>(-4));
    FileReader reader(scratch);
    EXPECT_EQ(readScaleRecord(reader), BufferApi::SCScale(scale));
    const BufferApi::SCScale second = readScaleRecord(reader);
    EXPECT_EQ(second.getFactor(), 1e-7);
    EXPECT_EQ(second.getUnit(), QStringLiteral("?s")); // Latin-1 of the text
    // A length of 0 or less is the default scale, four bytes long.
    EXPECT_EQ(readScaleRecord(reader), BufferApi::SCScale());
    EXPECT_EQ(readScaleRecord(reader), BufferApi::SCScale());
    // Nothing is left over only if each of the four reads took exactly its own record, the extra
    // zero bytes included.
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(IM7Records, TypedScalarRecordHead)
{
    TypedScalarRecordHead head;
    head.sizeX = 4;
    head.sizeY = 3;
    head.sizeZ = 2;
    head.frames = 5;
    head.frameBound = false;
    // The element code is signed, so a negative one must keep its sign through the 32-bit field.
    head.elementCode = -21;
    head.name = "Calib";
    head.scaleX = BufferApi::SCScale(Hn::LinearScale(2, 1, QStringLiteral("px"), QStringLiteral("x")));
    head.scaleI = BufferApi::SCScale(Hn::LinearScale(3, -1, QStringLiteral("K"), QStringLiteral("T")));
    std::string encoded;
    head.encode(encoded);
    std::string scales;
    // Five scales follow the name, and their order is part of the layout: X, Y, Z, then a default
    // scale that belongs to no member set here, and the intensity scale last. Leaving out the
    // fourth would make a reader take it for the last one.
    for (const BufferApi::SCScale& scale : {head.scaleX, head.scaleY, head.scaleZ, BufferApi::SCScale(), head.scaleI})
        appendScaleRecord(scales, scale);
    // The name's length is 5 without its terminating zero, yet the zero is written, so the name
    // takes 6 bytes after its count.
    EXPECT_EQ(encoded, le<std::uint32_t>(4) + le<std::uint32_t>(3) + le<std::uint32_t>(2) + le<std::uint32_t>(5) +
                           le<std::int32_t>(0) + le<std::int32_t>(-21) + le<std::int32_t>(5) + bytes("Calib\0") +
                           scales);

    ScratchFile scratch(encoded);
    FileReader reader(scratch);
    const TypedScalarRecordHead read = TypedScalarRecordHead::read(reader);
    EXPECT_EQ(read.name, "Calib");
    EXPECT_EQ(read.frames, 5u);
    EXPECT_FALSE(read.frameBound);
    EXPECT_EQ(read.elementCode, -21);
    EXPECT_EQ(read.scaleX, head.scaleX);
    EXPECT_EQ(read.scaleI, head.scaleI);
    // The length is the product of the four sizes and the bytes of one element: 4 × 3 × 2 × 5 × 4
    // = 480. It comes from the head alone, as this file ends right after the head.
    EXPECT_EQ(read.dataLength(reader, 4), 4u * 3 * 2 * 5 * 4);
    EXPECT_EQ(reader.remaining(), 0u);

    // Sizes whose product overflows are a damaged record.
    TypedScalarRecordHead huge = read;
    // Four factors of nearly 2^32 give a product close to 2^128, far past 64 bits. A wrapped
    // product could look like a small, plausible length, so the call has to throw instead.
    huge.sizeX = huge.sizeY = huge.sizeZ = huge.frames = 0xFFFFFFFFu;
    EXPECT_THROW(huge.dataLength(reader, 1), DamagedFile);
}

TEST(IM7Records, TypedScalarPlaneHead)
{
    // The members are given in the order in which they are stored: name, scale, element code, pack
    // type.
    TypedScalarPlaneHead head{"Speed", BufferApi::SCScale(), -3, 20};
    std::string encoded;
    head.encode(encoded);
    std::string scale;
    appendScaleRecord(scale, BufferApi::SCScale());
    EXPECT_EQ(encoded, le<std::int32_t>(5) + bytes("Speed\0") + scale + le<std::int32_t>(-3) + le<std::int32_t>(20));
    ScratchFile scratch(encoded);
    FileReader reader(scratch);
    const TypedScalarPlaneHead read = TypedScalarPlaneHead::read(reader);
    EXPECT_EQ(read.name, "Speed");
    EXPECT_EQ(read.elementCode, -3);
    EXPECT_EQ(read.packType, 20);
}

TEST(IM7Records, UnicodeTexts)
{
    std::string encoded;
    appendUnicodeText(encoded, QString::fromUtf8("\xCE\xBCm"));
    appendUnicodeText(encoded, QString());
    // The count is in bytes of UTF-8, not in characters: the two-character text takes 2 + 1 = 3
    // bytes. No terminating zero follows, and an empty text is its zero count alone.
    EXPECT_EQ(encoded, le<std::int32_t>(3) + "\xCE\xBCm" + le<std::int32_t>(0));
    // After the negative count only two bytes remain, fewer than the four a count needs; this too
    // must read as an empty text and not throw.
    ScratchFile scratch(encoded + le<std::int32_t>(-1) + bytes("\x01\x00"));
    FileReader reader(scratch);
    EXPECT_EQ(readUnicodeText(reader), QString::fromUtf8("\xCE\xBCm"));
    EXPECT_EQ(readUnicodeText(reader), QString());
    EXPECT_EQ(readUnicodeText(reader), QString()); // a negative count reads nothing more
    EXPECT_EQ(readUnicodeText(reader), QString()); // the file ends in the count
}

TEST(IM7Records, CountsAndPositionTables)
{
    std::string encoded;
    appendSectionCount(encoded, 2);
    appendPositionTable(encoded, {256, 0x0102030405060708});
    // The count takes 4 bytes and each position 8, low byte first: 256 becomes 00 01 followed by
    // six zeros.
    EXPECT_EQ(encoded, hex("02 00 00 00 00 01 00 00 00 00 00 00 08 07 06 05 04 03 02 01"));
    ScratchFile scratch(encoded + bytes("\x05\x00"));
    FileReader reader(scratch);
    EXPECT_EQ(readSectionCount(reader), 2u);
    // The table does not store its own length, so the caller passes the number of positions, here
    // the 2 read just before.
    EXPECT_EQ(readPositionTable(reader, 2), (std::vector<std::uint64_t>{256, 0x0102030405060708}));
    EXPECT_EQ(readSectionCount(reader), 0u); // the file ends in the count
}

TEST(IM7Records, AttributeItems)
{
    ScratchFile scratch;
    FileWriter writer(scratch);
    writeAttributeItem(writer, TAG_TEXT, "Gain3=2.5");
    writeAttributeItem(writer, TAG_COMMENT, std::string_view());
    writeAttributeItem(writer, TAG_END, std::string_view());
    // An item written after the end item shows that the reader stops at the end item and does not
    // go on to what lies behind it.
    writeAttributeItem(writer, TAG_TEXT, "after=end");
    // Each item is a 32-bit tag, a 32-bit data length and the data. The end item is therefore
    // eight zero bytes, tag 0 and length 0.
    EXPECT_EQ(scratch.contents(), le<std::int32_t>(6) + le<std::int32_t>(9) + "Gain3=2.5" + le<std::int32_t>(5) +
                                      le<std::int32_t>(0) + std::string(8, '\0') + le<std::int32_t>(6) +
                                      le<std::int32_t>(9) + "after=end");
    FileReader reader(scratch);
    const std::optional<AttributeItem> first = readAttributeItem(reader);
    // The checks below dereference the optional, so the test has to stop here if it is empty.
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->tag, TAG_TEXT);
    EXPECT_EQ(first->data, "Gain3=2.5");
    // The offset is that of the item's tag; the data themselves begin eight bytes later.
    EXPECT_EQ(first->offset, 0u);
    // The item without data is passed; the end item ends the block.
    EXPECT_FALSE(readAttributeItem(reader).has_value());
}

TEST(IM7Records, ArrayItems)
{
    // The values of a key of k characters begin at the first multiple of 4 above k + 1.
    const struct
    {
        std::string key;
        std::size_t valueOffset;
    } offsets[] = {{"", 4}, {"ab", 4}, {"abc", 8}, {"abcd", 8}, {"abcdefg", 12}, {"abcdefgh", 12}};
    // A key whose zero ends on a multiple of 4 still gets four more bytes: "abc" with its zero
    // fills 4 bytes, and the values begin at 8. A 1-D head holds nothing but the key and this
    // padding, hence its size is the offset of the values.
    for (const auto& o : offsets)
        EXPECT_EQ(ArrayItem::encodeHead(o.key, false, 2, 1, 8).size(), o.valueOffset) << o.key;

    // A 2-D word array of 3 × 2 values and its decoding.
    std::string data = ArrayItem::encodeHead("Grid", true, 3, 2, 12);
    for (std::uint16_t v = 1; v <= 6; ++v)
        data += le<std::uint16_t>(v);
    // "Grid" and its zero take 5 bytes, padded to 8. The two sizes of a 2-D item bring the head to
    // 16 bytes, which is where the values start.
    EXPECT_EQ(data.substr(0, 16), bytes("Grid\0\0\0\0") + le<std::int32_t>(3) + le<std::int32_t>(2));
    EXPECT_EQ(ArrayItem::tagFor(ElementType::Word, true), TAG_PLANE_WORD);
    EXPECT_EQ(ArrayItem::tagFor(ElementType::Double, false), TAG_ARRAY_DOUBLE);
    // An element type without an array item gives 0. That is also the value of the end tag, so an
    // item written with it would end the attribute block for a reader.
    EXPECT_EQ(ArrayItem::tagFor(ElementType::Byte, false), 0);
    ScratchFile scratch;
    // The item already carries its data, so an empty file is enough for the reader that decode
    // asks for.
    FileReader reader(scratch);
    const AttributeItem item{TAG_PLANE_WORD, data, 0};
    const ArrayItem array = ArrayItem::decode(item, reader);
    EXPECT_EQ(array.key, "Grid");
    EXPECT_EQ(array.element, ElementType::Word);
    EXPECT_EQ(array.sizeX, 3u);
    EXPECT_EQ(array.sizeY, 2u);
    EXPECT_EQ(array.values, data.substr(16));
    // A 1-D item holds as many whole values as its data give.
    const AttributeItem lineItem{TAG_ARRAY_FLOAT, bytes("k\0\0\0") + "12345678x", 0};
    // The values begin at byte 4, which leaves 9 bytes. At 4 bytes per float that makes two whole
    // values, and the trailing x is dropped.
    const ArrayItem line = ArrayItem::decode(lineItem, reader);
    EXPECT_EQ(line.sizeX, 2u);
    EXPECT_EQ(line.values, "12345678");
}
} // namespace
