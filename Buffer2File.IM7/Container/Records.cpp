/*
 * Converts the records of IM7/VC7 files between their little-endian bytes and structures. Records
 * of fixed size (header, offset table, plane record) are decoded from and encoded into byte
 * arrays, while records of variable length are appended to a string and read back field by field
 * from a FileReader. Each pair of functions must keep the same field order, since the bytes carry
 * no field names. Lengths and counts from a file are compared with what the reader has left before
 * memory is allocated for them. The attribute block is read item by item until its end, and
 * ArrayItem interprets the data of those items that hold arrays.
 */
#include "Buffer2File.IM7/Container/Records.h"

#include "Core/Common/Exception.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace IM7Container
{
namespace
{
//! Writes the bytes of a record of fixed size.
template <typename Record>
void writeEncoded(FileWriter& writer, const Record& record, const char* message)
{
    // The array starts uninitialised, so encode must set all Size bytes; the encoders here do so
    // by filling with zeros first.
    unsigned char bytes[Record::Size];
    record.encode(bytes);
    writer.write(bytes, Record::Size, message);
}
} // namespace

// ---- Header ----

Header Header::decode(const unsigned char* bytes)
{
    // The fields are taken as they stand, without a check of their values. The format code is
    // loaded as signed because most image formats have negative codes, such as -4 for words.
    Header header;
    header.fileType = loadLE<std::uint16_t>(bytes + 0);
    header.packType = loadLE<std::int16_t>(bytes + 2);
    header.bufferFormat = loadLE<std::int16_t>(bytes + 4);
    header.sparse = loadLE<std::int16_t>(bytes + 6);
    header.sizeX = loadLE<std::uint32_t>(bytes + 8);
    header.sizeY = loadLE<std::uint32_t>(bytes + 12);
    header.sizeZ = loadLE<std::uint32_t>(bytes + 16);
    header.frameCount = loadLE<std::uint32_t>(bytes + 20);
    header.extraPlaneCount = loadLE<std::int16_t>(bytes + 24);
    header.vectorGrid = loadLE<std::int16_t>(bytes + 26);
    header.headerFlags = loadLE<std::uint16_t>(bytes + 28);
    header.typedScalarPackType = loadLE<std::int16_t>(bytes + 30);
    header.vectorGridY = loadLE<std::int16_t>(bytes + 32);
    header.vectorGridZ = loadLE<std::int16_t>(bytes + 34);
    header.validFlagsAsTypedScalar = loadLE<std::int16_t>(bytes + 36);
    header.versionMajor = loadLE<std::int16_t>(bytes + 38);
    header.versionMinor = loadLE<std::int16_t>(bytes + 40);
    return header;
}

void Header::encode(unsigned char* bytes) const
{
    std::fill(bytes, bytes + Size, static_cast<unsigned char>(0)); // reserved bytes 42 to 255 stay 0
    // The width written follows from the type of each field. A field made wider in the structure
    // would overwrite its neighbour here, so its type must agree with the one that decode loads.
    storeLE(bytes + 0, fileType);
    storeLE(bytes + 2, packType);
    storeLE(bytes + 4, bufferFormat);
    storeLE(bytes + 6, sparse);
    storeLE(bytes + 8, sizeX);
    storeLE(bytes + 12, sizeY);
    storeLE(bytes + 16, sizeZ);
    storeLE(bytes + 20, frameCount);
    storeLE(bytes + 24, extraPlaneCount);
    storeLE(bytes + 26, vectorGrid);
    storeLE(bytes + 28, headerFlags);
    storeLE(bytes + 30, typedScalarPackType);
    storeLE(bytes + 32, vectorGridY);
    storeLE(bytes + 34, vectorGridZ);
    storeLE(bytes + 36, validFlagsAsTypedScalar);
    storeLE(bytes + 38, versionMajor);
    storeLE(bytes + 40, versionMinor);
}

// Reads from the current position, which moves on by Size bytes.
Header Header::read(FileReader& reader)
{
    const char* before = reader.enter("header");
    unsigned char bytes[Size];
    if (reader.readSome(bytes, Size) != Size)
        IM7_THROW_DAMAGED(reader, "Invalid header.", 0);
    // The previous section name returns only on success; when the read falls short, the error is
    // raised while the reader is still in "header".
    reader.enter(before);
    return decode(bytes);
}

void Header::write(FileWriter& writer) const
{
    writeEncoded(writer, *this, "Can't write header.");
}

// Compares the major number first and the minor number only when the major numbers are equal.
bool Header::versionAboveReader() const
{
    // A header with both numbers 0 is never reported as newer, whatever version the reader has.
    if (versionMajor == 0 && versionMinor == 0)
        return false;
    return versionMajor > VersionMajor || (versionMajor == VersionMajor && versionMinor > VersionMinor);
}

// ---- Offset table ----

// clang-format off
std::array<std::uint64_t, OffsetTable::EntryCount> OffsetTable::entries() const
{
    // The order here is the order in the file: entry i stands at byte 8 * i, so the frame size
    // table, entry 10, is at byte 80. The list of pointers in decode must keep the same order.
    return {attributes,        planeTable,       mask,           typedScalars,
            packedTypedScalars, packedMask,      typedScalarFrameScales, maskPlaneTable,
            typedScalarPlanes, typedScalarUnicodeScales, frameSizeTable};
}
// clang-format on

OffsetTable OffsetTable::decode(const unsigned char* bytes)
{
    OffsetTable table;
    std::uint64_t* fields[EntryCount] = {&table.attributes,
                                         &table.planeTable,
                                         &table.mask,
                                         &table.typedScalars,
                                         &table.packedTypedScalars,
                                         &table.packedMask,
                                         &table.typedScalarFrameScales,
                                         &table.maskPlaneTable,
                                         &table.typedScalarPlanes,
                                         &table.typedScalarUnicodeScales,
                                         &table.frameSizeTable};
    // Eleven entries of 8 bytes fill bytes 0 to 87; the rest of the record is not looked at.
    for (std::size_t i = 0; i < EntryCount; ++i)
        *fields[i] = loadLE<std::uint64_t>(bytes + 8 * i);
    return table;
}

void OffsetTable::encode(unsigned char* bytes) const
{
    std::fill(bytes, bytes + Size, static_cast<unsigned char>(0)); // bytes 88 to 255 stay 0
    const auto values = entries();
    for (std::size_t i = 0; i < EntryCount; ++i)
        storeLE(bytes + 8 * i, values[i]);
}

// The table is the last Size bytes of the file. The reader is moved there and back, so a caller
// can fetch the table in the middle of other reading.
OffsetTable OffsetTable::read(FileReader& reader)
{
    const char* unreadable = "IM7 seems to contain an offset table but it can't be read.";
    const char* before = reader.enter("offset table");
    // A file that cannot hold both a header and a table is refused first, which also keeps the
    // subtraction below from wrapping.
    if (reader.size() < Header::Size + Size)
        IM7_THROW_DAMAGED(reader, unreadable, reader.size());
    const std::uint64_t back = reader.position();
    const std::uint64_t at = reader.size() - Size;
    reader.seek(at);
    unsigned char bytes[Size];
    if (reader.readSome(bytes, Size) != Size)
        IM7_THROW_DAMAGED(reader, unreadable, at);
    // Position and section name are both restored before decoding, as the bytes are already in
    // memory.
    reader.seek(back);
    reader.enter(before);
    return decode(bytes);
}

// Writes at the current position. Since read looks for the table at the very end, nothing may be
// written behind it.
void OffsetTable::write(FileWriter& writer) const
{
    writeEncoded(writer, *this, "Can't write complete IM7 file. Maybe no space left on device.");
}

// ---- Plane record ----

PlaneRecord PlaneRecord::decode(const unsigned char* bytes)
{
    PlaneRecord record;
    record.dataType = loadLE<std::int16_t>(bytes);
    const char* name = reinterpret_cast<const char*>(bytes + 2);
    // A name that fills all NameSize bytes has no terminating zero, so the search for one stops at
    // the end of the field.
    record.name.assign(name, strnlen(name, NameSize));
    return record;
}

void PlaneRecord::encode(unsigned char* bytes) const
{
    // The bytes after the name's zero carry no meaning: they are written as zeros.
    std::fill(bytes, bytes + Size, static_cast<unsigned char>(0));
    storeLE(bytes, dataType);
    // At most NameSize - 1 bytes are copied, which leaves a zero behind the name. Longer names are
    // cut off without an error.
    std::memcpy(bytes + 2, name.data(), std::min(name.size(), NameSize - 1));
}

PlaneRecord PlaneRecord::read(FileReader& reader)
{
    unsigned char bytes[Size];
    reader.read(bytes, Size);
    return decode(bytes);
}

// ---- Texts and counts ----

void appendScaleRecord(std::string& bytes, const Hn::LinearScale& scale)
{
    // The whole text, however long unit and description are, and one more zero byte.
    const std::string text = BufferApi::SCScale(scale).ToZeroSeparated();
    // The limit itself is refused too, so that the length plus the extra zero byte still fits into
    // 32 bits.
    if (text.size() >= std::size_t(std::numeric_limits<std::int32_t>::max()))
        RTE_THROW(RTE::Exception, QStringLiteral("Scale text too long for the file."));
    // The stored length leaves out the extra zero: a text of 10 bytes takes 4 + 10 + 1 = 15 bytes
    // in the file.
    appendLE<std::int32_t>(bytes, static_cast<std::int32_t>(text.size()));
    bytes += text;
    bytes += '\0';
}

BufferApi::SCScale readScaleRecord(FileReader& reader)
{
    BufferApi::SCScale scale;
    const auto length = reader.value<std::int32_t>(SectionEnds);
    // Without a text the scale keeps its default values.
    if (length <= 0)
        return scale;
    // The extra zero byte is counted in 64 bits, as adding 1 to the largest 32-bit length would
    // overflow.
    const std::uint64_t size = std::uint64_t(length) + 1;
    if (size > reader.remaining())
        IM7_THROW_DAMAGED(reader, SectionEnds);
    std::string text(static_cast<std::size_t>(size), '\0');
    reader.read(text.data(), size, SectionEnds);
    scale.Read(text.data(), text.size());
    return scale;
}

// Stores the length without the zero byte that follows the name: "abc" becomes the number 3 and
// four bytes.
void appendName(std::string& bytes, std::string_view name)
{
    appendLE<std::int32_t>(bytes, static_cast<std::int32_t>(name.size()));
    bytes += name;
    bytes += '\0';
}

std::string readName(FileReader& reader)
{
    // Errors give the position of the length field, where the record of the name begins.
    const std::uint64_t at = reader.position();
    const auto length = reader.value<std::int32_t>(SectionEnds);
    // Negative lengths need their own test: -1 converted to unsigned 64-bit and increased by 1
    // would be 0 and pass the second one.
    if (length < 0 || std::uint64_t(length) + 1 > reader.remaining())
        IM7_THROW_DAMAGED(reader, SectionEnds, at);
    std::string name(std::size_t(length) + 1, '\0');
    reader.read(name.data(), name.size(), SectionEnds);
    // The name ends at its first zero byte, even when the stored length is greater. The reader has
    // still moved past all the stored bytes.
    const std::size_t end = name.find('\0');
    if (end == std::string::npos)
        IM7_THROW_DAMAGED(reader, "Typed scalar name without terminating zero.", at);
    name.resize(end);
    return name;
}

// The length counts UTF-8 bytes, not characters, and no zero byte follows the text, unlike in
// names and scales.
void appendUnicodeText(std::string& bytes, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > qsizetype(std::numeric_limits<std::int32_t>::max()))
        RTE_THROW(RTE::Exception, QStringLiteral("Text of %1 bytes too long for the file.").arg(utf8.size()));
    appendLE<std::int32_t>(bytes, static_cast<std::int32_t>(utf8.size()));
    bytes.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QString readUnicodeText(FileReader& reader)
{
    // A missing length and one of zero or less both give a null string instead of an error.
    const std::optional<std::int32_t> count = reader.valueIfPresent<std::int32_t>();
    if (!count || *count <= 0)
        return QString();
    const QString message = QStringLiteral("Text of %1 bytes runs beyond the end of the file.").arg(*count);
    // Checked before the array is allocated, so a damaged length cannot ask for memory far beyond
    // the size of the file.
    if (std::uint64_t(*count) > reader.remaining())
        IM7_THROW_DAMAGED(reader, message);
    QByteArray bytes(*count, Qt::Uninitialized);
    reader.read(bytes.data(), std::uint64_t(*count));
    return QString::fromUtf8(bytes);
}

// A section that ends before its count is treated as one with no entries.
std::uint32_t readSectionCount(FileReader& reader)
{
    return reader.valueIfPresent<std::uint32_t>().value_or(0);
}

void appendSectionCount(std::string& bytes, std::uint32_t count)
{
    appendLE<std::uint32_t>(bytes, count);
}

std::vector<std::uint64_t> readPositionTable(FileReader& reader, std::uint64_t count, const char* message)
{
    // Dividing what is left avoids the overflow that count * 8 could have. With 20 bytes left, 20
    // / 8 = 2 positions fit and a count of 3 is refused.
    if (count > reader.remaining() / 8u)
        IM7_THROW_DAMAGED(reader, message);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count) * 8u);
    reader.read(bytes.data(), bytes.size(), message);
    std::vector<std::uint64_t> positions(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = loadLE<std::uint64_t>(bytes.data() + 8 * i);
    return positions;
}

// Only the positions are written. The reader is given their count as an argument, so the caller
// must see that it can be known from elsewhere.
void appendPositionTable(std::string& bytes, const std::vector<std::uint64_t>& positions)
{
    for (std::uint64_t position : positions)
        appendLE<std::uint64_t>(bytes, position);
}

// ---- Typed-scalar records ----

void TypedScalarRecordHead::encode(std::string& bytes) const
{
    // The sequence of the fields is the file format: four sizes, the frame-bound flag, the element
    // code, the name and five scales. A change here needs the same change in read.
    for (const std::uint32_t size : {sizeX, sizeY, sizeZ, frames})
        appendLE<std::uint32_t>(bytes, size);
    appendLE<std::int32_t>(bytes, frameBound ? 1 : 0);
    appendLE<std::int32_t>(bytes, elementCode);
    appendName(bytes, name);
    // The unused scale keeps its place between those of Z and I; without it a reader would take
    // the last scale for the fourth.
    for (const BufferApi::SCScale* scale : {&scaleX, &scaleY, &scaleZ, &unusedScale, &scaleI})
        appendScaleRecord(bytes, *scale);
}

TypedScalarRecordHead TypedScalarRecordHead::read(FileReader& reader)
{
    TypedScalarRecordHead head;
    for (std::uint32_t* size : {&head.sizeX, &head.sizeY, &head.sizeZ, &head.frames})
        *size = reader.value<std::uint32_t>(SectionEnds);
    // Any number other than 0 means frame-bound, although encode writes only 1.
    head.frameBound = reader.value<std::int32_t>(SectionEnds) != 0;
    head.elementCode = reader.value<std::int32_t>(SectionEnds);
    head.name = readName(reader);
    for (BufferApi::SCScale* scale : {&head.scaleX, &head.scaleY, &head.scaleZ, &head.unusedScale, &head.scaleI})
        *scale = readScaleRecord(reader);
    return head;
}

// Gives the bytes of data that belong to this head. A size of 0 in any direction gives 0, and a
// product beyond 64 bits is reported as damage.
std::uint64_t TypedScalarRecordHead::dataLength(const FileReader& reader, unsigned int elementSize) const
{
    // Each of the four sizes is below 2^32, so the product of two of them is exact; the
    // others are checked.
    const std::uint64_t planeElements = std::uint64_t(sizeX) * sizeY;
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    // The tests for 0 prevent a division by zero, and the first half ensures that planeElements *
    // sizeZ is exact in the second. With all four sizes 65536, that product is 2^48, above the
    // limit of 2^48 - 1, so the record is refused.
    if ((sizeZ != 0 && planeElements > largest / sizeZ) || (frames != 0 && planeElements * sizeZ > largest / frames))
        IM7_THROW_DAMAGED(reader, SectionEnds);
    const std::uint64_t elements = planeElements * sizeZ * frames;
    if (elementSize != 0 && elements > largest / elementSize)
        IM7_THROW_DAMAGED(reader, SectionEnds);
    return elements * elementSize;
}

// Name and scale come before the two codes here, unlike in TypedScalarRecordHead, where the
// element code precedes the name.
void TypedScalarPlaneHead::encode(std::string& bytes) const
{
    appendName(bytes, name);
    appendScaleRecord(bytes, scale);
    appendLE<std::int32_t>(bytes, elementCode);
    appendLE<std::int32_t>(bytes, packType);
}

TypedScalarPlaneHead TypedScalarPlaneHead::read(FileReader& reader)
{
    TypedScalarPlaneHead head;
    head.name = readName(reader);
    head.scale = readScaleRecord(reader);
    head.elementCode = reader.value<std::int32_t>(SectionEnds);
    head.packType = reader.value<std::int32_t>(SectionEnds);
    return head;
}

// ---- Attribute block ----

std::optional<AttributeItem> readAttributeItem(FileReader& reader)
{
    constexpr std::size_t headSize = 8;
    // The loop runs on only past items without data; every other case returns or throws.
    for (;;)
    {
        AttributeItem item;
        // The offset of the item's head is kept for error messages, including those that
        // ArrayItem::decode raises later.
        item.offset = reader.position();
        unsigned char head[headSize];
        if (reader.readSome(head, headSize) < headSize)
        {
            // A head cut short is damage when the reader ends before the file does; otherwise it
            // counts as the end of the block.
            if (reader.endsBeforeFile())
                IM7_THROW_DAMAGED(reader, "Extended header: the block ends without its end item.", item.offset);
            return std::nullopt;
        }
        item.tag = loadLE<std::int32_t>(head);
        const auto length = loadLE<std::int32_t>(head + 4);
        // As an unsigned number a negative tag is very large, so one comparison refuses tags on
        // both sides of the range. The block ends there, because the length of an unknown item is
        // not relied on to find the next one.
        if (static_cast<std::uint32_t>(item.tag) > TAG_LAST)
        {
            qWarning("Warning: Tag error in extended header");
            return std::nullopt;
        }
        // An item without data is passed over, unless it is the end item, which closes the block
        // with or without data.
        if (length <= 0)
        {
            if (item.tag == TAG_END)
                return std::nullopt;
            continue;
        }
        if (reader.remaining() == 0)
            IM7_THROW_DAMAGED(reader, "Extended header: no tag data.", item.offset);
        // An item whose data run past the end of the file (or into the offset table) is
        // damage, not the end of the block: the items after it would be lost unnoticed.
        if (std::uint64_t(length) > reader.remaining())
            IM7_THROW_DAMAGED(reader, "Extended header: the item runs past the end of the file.", item.offset);
        // The data of an end item are read as well, so the reader then stands behind the whole
        // block.
        item.data.resize(std::size_t(length));
        reader.read(item.data.data(), std::uint64_t(length), SectionEnds);
        if (item.tag == TAG_END)
            return std::nullopt;
        return item;
    }
}

// Writes one item at the current position. The end item is not added here: the caller writes it
// after the last one. An item with empty data consists of its head alone, and readAttributeItem
// skips it.
void writeAttributeItem(FileWriter& writer, std::int32_t tag, std::string_view data)
{
    if (data.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        RTE_THROW(RTE::Exception, QStringLiteral("Extended header: item of %1 bytes too large.").arg(data.size()));
    const char* message = "Could not write the extended header.";
    std::string head;
    appendLE<std::int32_t>(head, tag);
    appendLE<std::int32_t>(head, static_cast<std::int32_t>(data.size()));
    writer.write(head, message);
    writer.write(data, message);
}

namespace
{
// Ties an element type to its two tags, one for 1-D and one for 2-D arrays.
struct ArrayKind
{
    ElementType element;
    std::int32_t tag1D;
    std::int32_t tag2D;
};

// Byte, Rgb and UInt32 have no entry, so arrays of these types have no tag.
constexpr ArrayKind ArrayKinds[] = {
    {ElementType::Float, TAG_ARRAY_FLOAT, TAG_PLANE_FLOAT},
    {ElementType::Int32, TAG_ARRAY_INT, TAG_PLANE_INT},
    {ElementType::Word, TAG_ARRAY_WORD, TAG_PLANE_WORD},
    {ElementType::Double, TAG_ARRAY_DOUBLE, TAG_PLANE_DOUBLE},
};

const ArrayKind* arrayKindOfTag(std::int32_t tag)
{
    for (const ArrayKind& kind : ArrayKinds)
        if (kind.tag1D == tag || kind.tag2D == tag)
            return &kind;
    return nullptr;
}

//! The offset of the values (or of the sizes of 2-D items) behind a key of `keyLength`
//! bytes and its terminating zero: the first multiple of 4 above keyLength + 1.
std::size_t arrayValueOffset(std::size_t keyLength)
{
    // A key of 2 bytes gives 4 * (3 / 4) + 4 = 4. A key of 3 bytes fills 4 bytes with its zero,
    // yet its values start at 8: a whole group of fill bytes follows.
    return 4 * ((keyLength + 1) / 4) + 4;
}
} // namespace

bool ArrayItem::isArrayTag(std::int32_t tag)
{
    return arrayKindOfTag(tag) != nullptr;
}

// Splits the data of an item into key, sizes and values. The item must have an array tag, which
// callers can test with isArrayTag. The reader serves only to report damage; nothing is read from
// it.
ArrayItem ArrayItem::decode(const AttributeItem& item, const FileReader& reader)
{
    const std::string_view data = item.data;
    // The key is named when it is a name of printable characters; other bytes of the
    // file never go into the message.
    const auto damaged = [&](std::string_view key) {
        // The conversion to unsigned char keeps bytes from 0x80 up out of the range where char is
        // signed.
        const bool printable = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
        });
        IM7_THROW_DAMAGED(reader,
                          printable ? QStringLiteral("Extended header: damaged array item \"") +
                                          QString::fromLatin1(key.data(), qsizetype(key.size())) + QStringLiteral("\".")
                                    : QStringLiteral("Extended header: damaged array item."),
                          item.offset);
    };
    const ArrayKind* kind = arrayKindOfTag(item.tag);
    RTE_PRECONDITION(kind != nullptr);
    ArrayItem array;
    array.element = kind->element;
    const std::size_t bytes = elementSize(kind->element);
    const std::size_t keyLength = data.find('\0');
    if (keyLength == std::string_view::npos)
        damaged({}); // no end to the key: nothing of it is a name
    array.key = std::string(data.substr(0, keyLength));
    std::size_t offset = arrayValueOffset(keyLength);
    // Only 2-D items store their sizes, as two 32-bit numbers in front of the values.
    if (kind->tag2D == item.tag)
    {
        // Must come before the sizes are loaded, and it also keeps the subtraction in the next
        // test from wrapping.
        if (offset + 8 > data.size())
            damaged(array.key);
        const auto x = loadLE<std::int32_t>(data.data() + offset);
        const auto y = loadLE<std::int32_t>(data.data() + offset + 4);
        offset += 8;
        // The sizes must be those of values the item holds.
        if (x < 0 || y < 0 || std::uint64_t(x) * std::uint64_t(y) > (data.size() - offset) / bytes)
            damaged(array.key);
        // Six float values in 3 by 2 need 24 bytes: with 24 left, 24 / 4 = 6 is enough, with 20
        // left the 5 that fit are too few. Bytes beyond the values are ignored.
        array.sizeX = std::uint64_t(x);
        array.sizeY = std::uint64_t(y);
    }
    else
    {
        if (offset > data.size())
            damaged(array.key);
        // The size follows from the length of the data, and an incomplete last element is dropped:
        // 10 bytes of floats give 2 values.
        array.sizeX = (data.size() - offset) / bytes;
        array.sizeY = 1;
    }
    array.values = data.substr(offset, array.sizeX * array.sizeY * bytes);
    return array;
}

// Gives 0 for an element type without an entry in ArrayKinds, so callers have to test for it
// before writing an item.
std::int32_t ArrayItem::tagFor(ElementType element, bool twoD)
{
    for (const ArrayKind& kind : ArrayKinds)
        if (kind.element == element)
            return twoD ? kind.tag2D : kind.tag1D;
    return 0;
}

// Returns the data of an item up to its values: key, fill bytes and, for 2-D arrays, the sizes.
// The caller adds the values, which must be exactly valueBytes long to agree with the length
// checked here.
std::string ArrayItem::encodeHead(std::string_view key, bool twoD, std::uint32_t sizeX, std::uint32_t sizeY,
                                  std::uint64_t valueBytes)
{
    const std::size_t offset = arrayValueOffset(key.size());
    // A 2-D item with a key of 4 bytes and 24 bytes of values has 8 + 8 + 24 = 40 bytes.
    const std::uint64_t length = offset + (twoD ? 8u : 0u) + valueBytes;
    constexpr auto largest = std::uint64_t(std::numeric_limits<std::int32_t>::max());
    // The sizes are limited as well because they are stored as signed 32-bit numbers, and decode
    // refuses negative ones.
    if (length > largest || sizeX > largest || sizeY > largest)
        RTE_THROW(RTE::Exception, QStringLiteral("Attribute ") +
                                      QString::fromLatin1(key.data(), qsizetype(key.size())) +
                                      QStringLiteral(" is too large for the extended header."));
    std::string data;
    // Room for the values is reserved too, so they can be appended without another allocation.
    data.reserve(length);
    data = key;
    // The key's zero byte and the fill bytes up to the value offset: readers ignore the
    // fill bytes, which are written as zeros.
    data.resize(offset, '\0');
    if (twoD)
    {
        appendLE<std::int32_t>(data, static_cast<std::int32_t>(sizeX));
        appendLE<std::int32_t>(data, static_cast<std::int32_t>(sizeY));
    }
    return data;
}
} // namespace IM7Container
