/*
 * Translates between the bytes of an IM7 file and the values the code works with, and holds the
 * rules for packed blocks. Header and OffsetTable turn a 256-byte record into fields and back at
 * explicit offsets, so struct padding has no influence. codecOf maps a pack-type code to a plug-in
 * name and settings, createCodec makes a codec from such a name, and blockShape and maxExpansion
 * give a block's dimensions and size bound. The stream helpers throw on a short transfer. No state
 * is kept between calls.
 */
#include "Buffer2File.IM7/IM7Format.h"

#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <limits>
#include <new>

namespace BufferApi::IM7Format
{
namespace
{
// The casts keep the bit pattern: the stored word 0xFFFF loads as -1 and is stored as 0xFFFF
// again.
std::int16_t loadI16(const unsigned char* at) { return static_cast<std::int16_t>(loadU16(at)); }
void storeI16(unsigned char* at, std::int16_t value) { storeU16(at, static_cast<std::uint16_t>(value)); }
} // namespace

Header Header::decode(const unsigned char* bytes)
{
    // Values are taken as stored, without a range check, so counts and grids can be negative here
    // and callers must clamp or reject them.
    Header header;
    header.fileType = loadU16(bytes + 0);
    header.packType = loadI16(bytes + 2);
    header.bufferFormat = loadI16(bytes + 4);
    header.sparse = loadI16(bytes + 6);
    header.sizeX = loadU32(bytes + 8);
    header.sizeY = loadU32(bytes + 12);
    header.sizeZ = loadU32(bytes + 16);
    header.frameCount = loadU32(bytes + 20);
    header.extraPlaneCount = loadI16(bytes + 24);
    header.vectorGrid = loadI16(bytes + 26);
    header.headerFlags = loadU16(bytes + 28);
    header.typedScalarPackType = loadI16(bytes + 30);
    header.vectorGridY = loadI16(bytes + 32);
    header.vectorGridZ = loadI16(bytes + 34);
    header.validFlagsAsTypedScalar = loadI16(bytes + 36);
    header.versionMajor = loadI16(bytes + 38);
    header.versionMinor = loadI16(bytes + 40);
    return header;
}

void Header::encode(unsigned char* bytes) const
{
    std::fill(bytes, bytes + HeaderSize, static_cast<unsigned char>(0)); // reserved bytes 42 to 255 stay 0
    storeU16(bytes + 0, fileType);
    storeI16(bytes + 2, packType);
    storeI16(bytes + 4, bufferFormat);
    storeI16(bytes + 6, sparse);
    storeU32(bytes + 8, sizeX);
    storeU32(bytes + 12, sizeY);
    storeU32(bytes + 16, sizeZ);
    storeU32(bytes + 20, frameCount);
    storeI16(bytes + 24, extraPlaneCount);
    storeI16(bytes + 26, vectorGrid);
    storeU16(bytes + 28, headerFlags);
    storeI16(bytes + 30, typedScalarPackType);
    storeI16(bytes + 32, vectorGridY);
    storeI16(bytes + 34, vectorGridZ);
    storeI16(bytes + 36, validFlagsAsTypedScalar);
    storeI16(bytes + 38, versionMajor);
    storeI16(bytes + 40, versionMinor);
}

std::array<std::uint64_t, OffsetTable::EntryCount> OffsetTable::entries() const
{
    // The order is the file order: entry i lies at byte 8 * i, and encode relies on it.
    return {attributes,         planeTable,        mask,
            typedScalars,       packedTypedScalars, packedMask,
            typedScalarFrameScales, maskPlaneTable, typedScalarPlanes,
            typedScalarUnicodeScales, frameSizeTable};
}

OffsetTable OffsetTable::decode(const unsigned char* bytes)
{
    OffsetTable table;
    // Must list the fields in the same order as entries(), or a table would not survive encode and
    // decode. The last one, frameSizeTable, has index 10 and so lies at byte 80.
    std::uint64_t* fields[EntryCount] = {&table.attributes,   &table.planeTable,         &table.mask,
                                         &table.typedScalars, &table.packedTypedScalars, &table.packedMask,
                                         &table.typedScalarFrameScales, &table.maskPlaneTable,
                                         &table.typedScalarPlanes, &table.typedScalarUnicodeScales,
                                         &table.frameSizeTable};
    for (std::size_t i = 0; i < EntryCount; ++i)
        *fields[i] = loadU64(bytes + 8 * i);
    return table;
}

void OffsetTable::encode(unsigned char* bytes) const
{
    std::fill(bytes, bytes + OffsetTableSize, static_cast<unsigned char>(0)); // bytes 88 to 255 stay 0
    const auto values = entries();
    for (std::size_t i = 0; i < EntryCount; ++i)
        storeU64(bytes + 8 * i, values[i]);
}

std::optional<PackCodec> codecOf(int packType)
{
    // Bits kept and lowest bit kept of the fixed-bits codes 3 to 10 (11 to 18 wrap).
    static constexpr int FixedBits[8] = {12, 12, 12, 8, 8, 8, 8, 8};
    static constexpr int FixedStart[8] = {0, 2, 4, 0, 2, 4, 6, 8};
    PackCodec codec;
    switch (packType)
    {
    case BUFFER_PACK_NONE:
        codec.pluginType = "Uncompressed";
        return codec;
    case BUFFER_PACK_IMX:
    case BUFFER_PACK_IMX_PARALLEL:
        codec.pluginType = "IMX";
        codec.imx = true;
        // Both IMX codes share plug-in and framing; only this flag tells them apart.
        codec.parallel = packType == BUFFER_PACK_IMX_PARALLEL;
        return codec;
    case BUFFER_PACK_ZLIB:
        codec.pluginType = "Zlib";
        return codec;
    case BUFFER_PACK_LZ4:
        codec.pluginType = "LZ4";
        return codec;
    default:
        break;
    }
    // Fixed-bits codes are recognised by range, so they pass through the default branch above;
    // what is left has no codec.
    if (!isFixedBits(packType))
        return std::nullopt;
    const bool wrapping = packType >= BUFFER_PACK_FIXED_WRAP_FIRST;
    // Both groups of eight share the tables. Code 13 wraps and gives index 13 - 11 = 2: 12 bits
    // from bit 4.
    const int index = packType - (wrapping ? BUFFER_PACK_FIXED_WRAP_FIRST : BUFFER_PACK_FIXED_12_0);
    codec.pluginType = "FixedBitsOfWord";
    codec.fixedBits = FixedBits[index];
    codec.fixedStart = FixedStart[index];
    codec.fixedWrapping = wrapping;
    return codec;
}

// These are upper bounds, not estimates: a value set too low would make intact, highly
// compressible files fail the size check.
std::uint64_t maxExpansion(int packType)
{
    if (packType == BUFFER_PACK_NONE)
        return 1;
    if (isImx(packType))
        return 4;
    if (isFixedBits(packType))
        return 2;
    if (packType == BUFFER_PACK_LZ4)
        return 256;
    return 1040; // zlib, and the bound for codes whose data are not read
}

BlockShape blockShape(unsigned long length, int columns, bool withRemainder)
{
    BlockShape shape;
    shape.columns = columns;
    // Without a positive width there are no rows, and the division below would fail.
    if (columns <= 0)
        return shape;
    // Columns count 16-bit words, so a row takes 2 * columns bytes. 100 bytes at 16 columns give
    // 100 / 16 = 6, then 6 / 2 = 3 rows; an incomplete row is dropped.
    const unsigned long rows = (length / static_cast<unsigned long>(columns)) / 2u;
    shape.rows = rows > static_cast<unsigned long>(std::numeric_limits<int>::max())
                     ? std::numeric_limits<int>::max()
                     : static_cast<int>(rows);
    if (withRemainder)
    {
        // A block shorter than one row becomes a single row of half the width: 10 bytes at 8
        // columns give 1 row of 4 words, 8 bytes, and a remainder of 2.
        if (shape.rows == 0)
        {
            shape.rows = 1;
            shape.columns /= 2;
        }
        const unsigned long packed =
            static_cast<unsigned long>(shape.rows) * static_cast<unsigned long>(shape.columns) * 2u;
        // The comparison keeps the unsigned subtraction from wrapping. In the example of 100
        // bytes, 3 * 16 * 2 = 96 are packed and 4 remain.
        shape.remainder = length > packed ? length - packed : 0;
    }
    return shape;
}

std::unique_ptr<RTE::I_Compression> createCodec(const char* pluginType)
{
    auto codec = RTE::CreateCompression(pluginType);
    if (!codec)
        RTE_THROW(RTE::Exception, QStringLiteral("Missing compression plugin ") + QString::fromLatin1(pluginType));
    return codec;
}

void readExact(FILE* file, void* target, std::uint64_t size, const char* message)
{
    // A size of 0 succeeds without touching the file. After a failure the target may be partly
    // filled and the file position has moved.
    if (size != 0 && std::fread(target, 1, size, file) != size)
        RTE_THROW(RTE::VerificationFailed, QString::fromLatin1(message));
}

std::uint32_t readU32(FILE* file)
{
    unsigned char bytes[4];
    readExact(file, bytes, sizeof bytes);
    return loadU32(bytes);
}

std::uint64_t readU64(FILE* file)
{
    unsigned char bytes[8];
    readExact(file, bytes, sizeof bytes);
    return loadU64(bytes);
}

void writeExact(FILE* file, const void* data, std::uint64_t size, const char* message)
{
    // Success means the stream took the bytes; as it may buffer them, a full disk can still show
    // up only at a flush or close.
    if (size != 0 && std::fwrite(data, 1, size, file) != size)
        RTE_THROW(RTE::Exception, QString::fromLatin1(message));
}

void writeU32(FILE* file, std::uint32_t value, const char* message)
{
    unsigned char bytes[4];
    storeU32(bytes, value);
    writeExact(file, bytes, sizeof bytes, message);
}

void writeU64(FILE* file, std::uint64_t value, const char* message)
{
    unsigned char bytes[8];
    storeU64(bytes, value);
    writeExact(file, bytes, sizeof bytes, message);
}

std::unique_ptr<unsigned char[]> tryAllocate(std::uint64_t size)
{
    // Refuses sizes that would be cut off when converted to size_t on a 32-bit system.
    if (size > std::numeric_limits<std::size_t>::max() / 2)
        return nullptr;
    // Size 0 still allocates one byte, so a null result means failure only.
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size == 0 ? 1 : size]);
}

std::uint64_t saturatingProduct(std::initializer_list<std::uint64_t> factors)
{
    std::uint64_t product = 1;
    for (const std::uint64_t factor : factors)
    {
        // Dividing the limit tests for overflow before it happens, and the check for 0 avoids a
        // division by zero. An empty list gives 1.
        if (factor != 0 && product > std::numeric_limits<std::uint64_t>::max() / factor)
            return std::numeric_limits<std::uint64_t>::max();
        product *= factor;
    }
    return product;
}
} // namespace BufferApi::IM7Format
