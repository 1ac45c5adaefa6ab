#pragma once

// The records of IM7/VC7 files, each declared once with the reading (decode, read) and
// the writing (encode) of its bytes: the header, the offset table, the plane record of
// vector planes, the scale record, the head of a typed-scalar record and of a typed-scalar
// plane record, the item head and array item of the attribute block, and the texts and
// counts inside sections. Private to readers and writers of these files; nothing here
// knows frames or buffers.

#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Buffer2File.IM7/Container/FormatTable.h"
#include "Buffer2File.IM7/Container/SCScale.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace IM7Container
{
// ---- Header ----

//! Bits of the header word headerFlags.
enum HeaderFlag : std::uint16_t
{
    FlagOffsetTable = 1, //!< the last 256 bytes are the offset table
    FlagGridYZ = 2,      //!< vectorGridY and vectorGridZ hold the y and z grid
    FlagVersion = 4,     //!< versionMajor and versionMinor are valid
};

//! The highest minimal reader version this reader accepts, and the one the writer
//! stores for LZ4 data and plane tables.
inline constexpr int VersionMajor = 10;
inline constexpr int VersionMinor = 2;

//! fileType values of legacy IMG/IMX/VEC headers.
inline constexpr int FirstLegacyFileType = 18;
inline constexpr int LastLegacyFileType = 23;

//! The 256-byte header. Bytes 42 to 255 are reserved: written as zeros, ignored when read.
struct WEXBASE_EXPORT Header
{
    static constexpr std::size_t Size = 256;

    std::uint16_t fileType = 0;               // at 0: 1 in plane-table mode, else 0
    std::int16_t packType = 0;                // at 2
    std::int16_t bufferFormat = 0;            // at 4
    std::int16_t sparse = 0;                  // at 6
    std::uint32_t sizeX = 0;                  // at 8
    std::uint32_t sizeY = 0;                  // at 12
    std::uint32_t sizeZ = 0;                  // at 16
    std::uint32_t frameCount = 0;             // at 20
    std::int16_t extraPlaneCount = 0;         // at 24
    std::int16_t vectorGrid = 0;              // at 26
    std::uint16_t headerFlags = 0;            // at 28
    std::int16_t typedScalarPackType = 0;     // at 30
    std::int16_t vectorGridY = 0;             // at 32
    std::int16_t vectorGridZ = 0;             // at 34
    std::int16_t validFlagsAsTypedScalar = 0; // at 36
    std::int16_t versionMajor = 0;            // at 38
    std::int16_t versionMinor = 0;            // at 40

    static Header decode(const unsigned char* bytes);
    void encode(unsigned char* bytes) const;

    //! Reads the header at the reader's position; DamagedFile "Invalid header." when the
    //! file holds fewer than 256 bytes there.
    static Header read(FileReader& reader);
    //! Writes the header; RTE::Exception "Can't write header." when that fails.
    void write(FileWriter& writer) const;

    bool isLegacy() const { return fileType >= FirstLegacyFileType && fileType <= LastLegacyFileType; }
    bool hasOffsetTable() const { return (headerFlags & FlagOffsetTable) != 0; }
    //! A minimal reader version that is set (not 0.0) and above the one this reader accepts.
    bool versionAboveReader() const;
};

// ---- Offset table ----

//! The 256-byte offset table at the end of the file: eleven 64-bit file positions
//! (0: the section is absent), then zero bytes.
struct WEXBASE_EXPORT OffsetTable
{
    static constexpr std::size_t Size = 256;
    static constexpr std::size_t EntryCount = 11;

    std::uint64_t attributes = 0;               // at 0
    std::uint64_t planeTable = 0;               // at 8
    std::uint64_t mask = 0;                     // at 16
    std::uint64_t typedScalars = 0;             // at 24
    std::uint64_t packedTypedScalars = 0;       // at 32
    std::uint64_t packedMask = 0;               // at 40
    std::uint64_t typedScalarFrameScales = 0;   // at 48
    std::uint64_t maskPlaneTable = 0;           // at 56
    std::uint64_t typedScalarPlanes = 0;        // at 64
    std::uint64_t typedScalarUnicodeScales = 0; // at 72
    std::uint64_t frameSizeTable = 0;           // at 80: always 0 here

    std::array<std::uint64_t, EntryCount> entries() const;
    static OffsetTable decode(const unsigned char* bytes);
    void encode(unsigned char* bytes) const;

    //! Reads the table from the last 256 bytes of the file and moves back to the
    //! position before; DamagedFile "IM7 seems to contain an offset table but it can't
    //! be read." when the file is too short for a header and the table.
    static OffsetTable read(FileReader& reader);
    //! Writes the table; RTE::Exception "Can't write complete IM7 file. Maybe no space
    //! left on device." when that fails.
    void write(FileWriter& writer) const;
};

// ---- Plane record (vector planes in plane-table mode) ----

//! The 16 bytes in front of each plane of a vector file in plane-table mode: the data
//! type of the component (signed 16-bit) and its name, zero-terminated, in the
//! remaining 14 bytes (at most 13 characters).
struct WEXBASE_EXPORT PlaneRecord
{
    static constexpr std::size_t Size = 16;
    static constexpr std::size_t NameSize = 14;

    std::int16_t dataType = 0;
    std::string name;

    static PlaneRecord decode(const unsigned char* bytes);
    //! Names longer than 13 characters are cut to 13.
    void encode(unsigned char* bytes) const;
    static PlaneRecord read(FileReader& reader);
};

// ---- Texts and counts inside sections ----

//! Appends a scale record: a signed 32-bit length m, the zero-separated scale text of m
//! bytes and one more zero byte. RTE::Exception when the text is too long for the file.
WEXBASE_EXPORT void appendScaleRecord(std::string& bytes, const Hn::LinearScale& scale);

//! Reads a scale record; a length of 0 or less gives the default scale and reads nothing
//! more. DamagedFile "Section of the IM7 file ends before its data." when the record runs
//! beyond the end of the file.
WEXBASE_EXPORT BufferApi::SCScale readScaleRecord(FileReader& reader);

//! Appends a typed-scalar name: a signed 32-bit length n, its n bytes and a zero byte.
WEXBASE_EXPORT void appendName(std::string& bytes, std::string_view name);

//! Reads a name written by appendName (without the "TS:" that typed-scalar components
//! carry); DamagedFile when it runs beyond the file or has no terminating zero.
WEXBASE_EXPORT std::string readName(FileReader& reader);

//! Appends a length-prefixed UTF-8 text: a signed 32-bit byte count and the bytes.
//! RTE::Exception when the text is too long for the file.
WEXBASE_EXPORT void appendUnicodeText(std::string& bytes, const QString& text);

//! Reads a length-prefixed UTF-8 text. A file that ends before the count, and a count
//! of 0 or less, give an empty text; a count beyond the end of the file gives DamagedFile.
WEXBASE_EXPORT QString readUnicodeText(FileReader& reader);

//! The unsigned 32-bit count that begins a section; 0 when the file ends before it.
WEXBASE_EXPORT std::uint32_t readSectionCount(FileReader& reader);
WEXBASE_EXPORT void appendSectionCount(std::string& bytes, std::uint32_t count);

//! A table of `count` unsigned 64-bit file positions (the plane tables) at the reader's
//! position; DamagedFile with the message when the file ends before the table does
//! (checked before anything is allocated).
WEXBASE_EXPORT std::vector<std::uint64_t> readPositionTable(FileReader& reader, std::uint64_t count,
                                                            const char* message = IncompleteData);
WEXBASE_EXPORT void appendPositionTable(std::string& bytes, const std::vector<std::uint64_t>& positions);

// ---- Typed-scalar records ----

//! The message for a frame-bound typed-scalar record whose sizes, planes or frames are
//! not those of the frames it is read into.
inline constexpr const char* TypedScalarRecordDoesNotFit = "Typed scalar record does not fit the frames.";

//! The fields in front of the data of a typed-scalar record (one typed scalar with the
//! data of all frames). In packed sections a signed 32-bit pack type follows them.
struct WEXBASE_EXPORT TypedScalarRecordHead
{
    std::uint32_t sizeX = 0;
    std::uint32_t sizeY = 0;
    std::uint32_t sizeZ = 0;
    std::uint32_t frames = 0;
    bool frameBound = false; //!< 1: components of the frames; 0: a global volume
    std::int32_t elementCode = 0;
    std::string name; //!< without "TS:"
    BufferApi::SCScale scaleX, scaleY, scaleZ;
    BufferApi::SCScale unusedScale; //!< always the default scale
    BufferApi::SCScale scaleI;

    void encode(std::string& bytes) const;
    static TypedScalarRecordHead read(FileReader& reader);
    //! The unpacked length of the data: element size × X × Y × Z × frames; DamagedFile
    //! "Section of the IM7 file ends before its data." when the product overflows.
    std::uint64_t dataLength(const FileReader& reader, unsigned int elementSize) const;
};

//! The fields in front of the data of a typed-scalar plane record (one plane of one
//! frame, plane-table mode).
struct WEXBASE_EXPORT TypedScalarPlaneHead
{
    std::string name; //!< without "TS:"
    BufferApi::SCScale scale;
    std::int32_t elementCode = 0;
    std::int32_t packType = 0;

    void encode(std::string& bytes) const;
    static TypedScalarPlaneHead read(FileReader& reader);
};

// ---- Attribute block ----

//! Tags of the items of the attribute block.
enum ItemTag : std::int32_t
{
    TAG_END = 0,
    TAG_SCALE_X = 1,
    TAG_SCALE_Y = 2,
    TAG_SCALE_Z = 3,
    TAG_SCALE_I = 4,
    TAG_COMMENT = 5,     //!< Latin-1 text
    TAG_TEXT = 6,        //!< key "=" value, Latin-1
    TAG_FRAME_SCALE = 7, //!< legacy "_FrameScale"
    TAG_ARRAY_FLOAT = 8,
    TAG_ARRAY_INT = 9,
    TAG_ARRAY_WORD = 10,
    TAG_TIME = 11,
    TAG_DATE = 12,
    TAG_ARRAY_DOUBLE = 13,
    TAG_PLANE_FLOAT = 14,
    TAG_PLANE_INT = 15,
    TAG_PLANE_WORD = 16,
    TAG_PLANE_DOUBLE = 17,
    TAG_UNICODE_TEXT = 19, //!< key "=" value, UTF-8
    TAG_LAST = 19,
};

//! One item of the attribute block: the tag and the data.
struct AttributeItem
{
    std::int32_t tag = TAG_END;
    std::string data;
    std::uint64_t offset = 0; //!< the file offset of the item's head
};

//! Reads the next item that carries data. Nothing at the end item, at the end of the
//! file, and for a tag outside 0 to 19, which logs the warning "Warning: Tag error in
//! extended header" (Qt's message handler); items without data are passed. DamagedFile
//! "Extended header: no tag data." when an item announces data and the file has none,
//! "Extended header: the item runs past the end of the file." when it announces more
//! than the file holds, both at the item's offset. A block that reaches the offset table
//! of a file without its end item is no block that ends with the file but a file cut
//! short: DamagedFile "Extended header: the block ends without its end item.".
WEXBASE_EXPORT std::optional<AttributeItem> readAttributeItem(FileReader& reader);

//! Writes one item: its 8-byte head (tag, data length) and the data. RTE::Exception when
//! the data are too large for an item or the file cannot be written.
WEXBASE_EXPORT void writeAttributeItem(FileWriter& writer, std::int32_t tag, std::string_view data);

//! An array item (tags 8 to 10 and 13 to 17): the key and its zero byte, fill bytes up
//! to the 4-byte aligned value offset, the sizes (2-D tags only) and the values row by row.
struct WEXBASE_EXPORT ArrayItem
{
    std::string key;
    ElementType element = ElementType::Float;
    std::uint64_t sizeX = 0;
    std::uint64_t sizeY = 1;
    std::string_view values; //!< sizeX × sizeY elements, within the item's data

    //! Whether the tag is that of an array item.
    static bool isArrayTag(std::int32_t tag);
    //! The array of an item with an array tag; DamagedFile "Extended header: damaged array
    //! item \"<key>\"." when the key or the sizes do not fit the item's data ("Extended
    //! header: damaged array item." when the key has no end or holds unprintable bytes).
    static ArrayItem decode(const AttributeItem& item, const FileReader& reader);

    //! The tag under which an array of the element type and sizes is stored; 0 for
    //! element types that array items cannot hold.
    static std::int32_t tagFor(ElementType element, bool twoD);
    //! The item's data up to its values (sizeX × sizeY elements of `valueBytes` bytes in
    //! all, which the caller appends row by row). RTE::Exception "Attribute <key> is too
    //! large for the extended header." when the item would exceed the item length field.
    static std::string encodeHead(std::string_view key, bool twoD, std::uint32_t sizeX, std::uint32_t sizeY,
                                  std::uint64_t valueBytes);
};
} // namespace IM7Container
