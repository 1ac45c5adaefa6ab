#pragma once

// On-disk structures of IM7/VC7 files: the header, the offset table, the pack-type
// codes with their codecs and framing, and the checked little-endian I/O that the
// reader and the writer share. Private to Buffer2File.IM7.

#include "Buffer2File.IM7/Buffer2File.h"
#include "Buffer2File.IM7/BufferIM7.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

namespace RTE
{
class I_Compression;
}

namespace BufferApi::IM7Format
{
static_assert(std::endian::native == std::endian::little,
              "plane memory is written and read as it lies: the files are little-endian");

inline constexpr std::size_t HeaderSize = 256;
inline constexpr std::size_t OffsetTableSize = 256;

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
struct Header
{
    std::uint16_t fileType = 0;       // at 0: 1 in plane-table mode, else 0
    std::int16_t packType = 0;        // at 2
    std::int16_t bufferFormat = 0;    // at 4
    std::int16_t sparse = 0;          // at 6
    std::uint32_t sizeX = 0;          // at 8
    std::uint32_t sizeY = 0;          // at 12
    std::uint32_t sizeZ = 0;          // at 16
    std::uint32_t frameCount = 0;     // at 20
    std::int16_t extraPlaneCount = 0; // at 24
    std::int16_t vectorGrid = 0;      // at 26
    std::uint16_t headerFlags = 0;    // at 28
    std::int16_t typedScalarPackType = 0;     // at 30
    std::int16_t vectorGridY = 0;             // at 32
    std::int16_t vectorGridZ = 0;             // at 34
    std::int16_t validFlagsAsTypedScalar = 0; // at 36
    std::int16_t versionMajor = 0;            // at 38
    std::int16_t versionMinor = 0;            // at 40

    static Header decode(const unsigned char* bytes);
    void encode(unsigned char* bytes) const;
};

//! Adds to the buffer a frame as the reader makes it for a file with this header, of the
//! given size and without values: an image frame of the format's element type, or a
//! vector frame with the format's choices, grid spacings and peak ratio, with the extra
//! components. Throws RTE::Exception when no such frame can be made.
I_Frame* createFrameOfFile(I_Buffer* buffer, const Header& header, unsigned int sizeX, unsigned int sizeY,
                           unsigned int sizeZ);

//! The 256-byte offset table at the end of the file: eleven 64-bit file positions
//! (0: the section is absent), then zero bytes.
struct OffsetTable
{
    std::uint64_t attributes = 0;                // at 0
    std::uint64_t planeTable = 0;                // at 8
    std::uint64_t mask = 0;                      // at 16
    std::uint64_t typedScalars = 0;              // at 24
    std::uint64_t packedTypedScalars = 0;        // at 32
    std::uint64_t packedMask = 0;                // at 40
    std::uint64_t typedScalarFrameScales = 0;    // at 48
    std::uint64_t maskPlaneTable = 0;            // at 56
    std::uint64_t typedScalarPlanes = 0;         // at 64
    std::uint64_t typedScalarUnicodeScales = 0;  // at 72
    std::uint64_t frameSizeTable = 0;            // at 80: always 0 here

    static constexpr std::size_t EntryCount = 11;
    std::array<std::uint64_t, EntryCount> entries() const;

    static OffsetTable decode(const unsigned char* bytes);
    void encode(unsigned char* bytes) const;
};

//! Size of the record in front of each plane of a vector file in plane-table mode:
//! the data type (signed 16-bit) and the component name (NUL-terminated, at most 13
//! characters) in the remaining 14 bytes.
inline constexpr std::size_t PlaneRecordSize = 16;
inline constexpr std::size_t PlaneRecordNameSize = 14;

//! The codec of a pack type and its settings.
struct PackCodec
{
    const char* pluginType = nullptr;
    bool imx = false;          // IMX framing: optional lead-in, no length field
    int fixedBits = 8;
    int fixedStart = 0;
    bool fixedWrapping = true;
    bool parallel = false;
};

//! The codec of a pack type from 0 to 20; nothing for other codes.
std::optional<PackCodec> codecOf(int packType);

inline bool isImx(int packType) { return packType == BUFFER_PACK_IMX || packType == BUFFER_PACK_IMX_PARALLEL; }
inline bool isFixedBits(int packType)
{
    return packType >= BUFFER_PACK_FIXED_12_0 && packType <= BUFFER_PACK_FIXED_WRAP_LAST;
}
//! The codes that pack 16-bit words: lossless only for them (IMX) or lossy (fixed bits).
inline bool isWordCodec(int packType) { return isImx(packType) || isFixedBits(packType); }

//! How many unpacked bytes one packed byte of the pack type can give at most (zlib
//! stays below 1032, LZ4 below 255, IMX nibble runs give two words per byte, fixed
//! bits one word per byte); used to reject sizes that no file of its size can hold.
std::uint64_t maxExpansion(int packType);

//! The rows and columns that the codecs receive for a block, and the bytes that
//! the remainder option stores unpacked after the packed ones.
struct BlockShape
{
    int columns = 0;
    int rows = 0;
    unsigned long remainder = 0;
};
BlockShape blockShape(unsigned long length, int columns, bool withRemainder);

//! A new codec of the plug-in type; RTE::Exception "Missing compression plugin <type>".
std::unique_ptr<RTE::I_Compression> createCodec(const char* pluginType);

//! The lead-in written in front of IMX blocks that carry one.
inline constexpr unsigned char ImxLeadIn[3] = {1, 1, 0};

// ---- Little-endian values ----

inline void storeU16(unsigned char* at, std::uint16_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}
inline void storeU32(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}
inline void storeU64(unsigned char* at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}
inline std::uint16_t loadU16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }
inline std::uint32_t loadU32(const unsigned char* at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}
inline std::uint64_t loadU64(const unsigned char* at)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

// ---- Checked file access ----

//! Messages of corrupt files.
inline constexpr const char* IncompleteData = "File corrupt with incomplete data";
inline constexpr const char* PositionOutsideFile = "File corrupt: a section position lies outside the file.";
inline constexpr const char* SizesExceedFile = "File corrupt: the frame sizes do not fit the file.";

//! Reads exactly `size` bytes; RTE::VerificationFailed with the message otherwise.
void readExact(FILE* file, void* target, std::uint64_t size, const char* message = IncompleteData);
std::uint32_t readU32(FILE* file);
std::uint64_t readU64(FILE* file);

//! Writes exactly `size` bytes; RTE::Exception with the message otherwise.
void writeExact(FILE* file, const void* data, std::uint64_t size, const char* message);
void writeU32(FILE* file, std::uint32_t value, const char* message);
void writeU64(FILE* file, std::uint64_t value, const char* message);

//! An array of `size` bytes without initialisation, or null when no memory is left.
std::unique_ptr<unsigned char[]> tryAllocate(std::uint64_t size);

//! a × b × ... with saturation at the largest 64-bit value.
std::uint64_t saturatingProduct(std::initializer_list<std::uint64_t> factors);
} // namespace BufferApi::IM7Format
