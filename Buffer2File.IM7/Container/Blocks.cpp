/*
 * Reads and writes single packed blocks of IM7/VC7 files. A table indexed by the pack type code
 * gives the codec, its settings and the framing; readBlock and writeBlock look the code up there,
 * create a codec and branch on the framing. Rows, columns and remainder of a block are not stored
 * with it, so both directions derive them from the length and the column count through blockShape.
 * The mask functions put a 32-bit pack type in front of such a block. What passes from call to
 * call is the position of the reader or writer and the reader's furthest mark, which the IMX path
 * sets back after reading more bytes than the codec used.
 */
#include "Buffer2File.IM7/Container/Blocks.h"

#include "Buffer2File.IM7/Container/FormatTable.h"

#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FixedBitsOfWordCompression.h"
#include "Core/Common/IMXCompression.h"
#include "Core/Common/LZ4Compression.h"
#include "Core/Common/OperatingSystem/MemoryPages.h"
#include "Core/Common/ParameterMap.h"
#include "Core/Common/UncompressedCompression.h"
#include "Core/Common/ZlibCompression.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace IM7Container
{
namespace
{
using namespace BufferApi;

// clang-format off
constexpr PackTypeInfo raw{BUFFER_PACK_NONE, RTE::C_Uncompressed::PluginType, Framing::Raw, 8, 0, true, false,
                           RTE::C_Uncompressed::MaximalExpansion};

//! A fixed-bits pack type: codes 3 to 10 saturate, 11 to 18 repeat them with wrapping.
constexpr PackTypeInfo fixedBits(int code, int bits, int start)
{
    return {code, RTE::C_FixedBitsOfWord::PluginType, Framing::FixedBits, bits, start,
            code >= BUFFER_PACK_FIXED_WRAP_FIRST, false, RTE::C_FixedBitsOfWord::MaximalExpansion};
}

constexpr PackTypeInfo imx(int code, bool parallel)
{
    return {code, RTE::C_IMX::PluginType, Framing::Imx, 8, 0, true, parallel, RTE::C_IMX::MaximalExpansion};
}

// The index of an entry is its code, because packTypeOf returns the address of PackTypes[code]. A
// new type therefore goes to the end, together with a raised BUFFER_PACK_LAST.
constexpr PackTypeInfo PackTypes[] = {
    raw,
    imx(BUFFER_PACK_IMX, false),
    {BUFFER_PACK_ZLIB, RTE::C_Zlib::PluginType, Framing::Zlib, 8, 0, true, false, RTE::C_Zlib::MaximalExpansion},
    fixedBits(3, 12, 0), fixedBits(4, 12, 2), fixedBits(5, 12, 4), fixedBits(6, 8, 0), fixedBits(7, 8, 2),
    fixedBits(8, 8, 4), fixedBits(9, 8, 6), fixedBits(10, 8, 8),
    fixedBits(11, 12, 0), fixedBits(12, 12, 2), fixedBits(13, 12, 4), fixedBits(14, 8, 0), fixedBits(15, 8, 2),
    fixedBits(16, 8, 4), fixedBits(17, 8, 6), fixedBits(18, 8, 8),
    imx(BUFFER_PACK_IMX_PARALLEL, true),
    {BUFFER_PACK_LZ4, RTE::C_LZ4::PluginType, Framing::Lz4, 8, 0, true, false, RTE::C_LZ4::MaximalExpansion},
};
// clang-format on

constexpr bool codesInOrder()
{
    // A table that is too short already fails here, since an access past the end is no constant
    // expression; the size comparison below catches one that is too long.
    for (int i = 0; i <= BUFFER_PACK_LAST; ++i)
        if (PackTypes[i].code != i)
            return false;
    return sizeof(PackTypes) / sizeof(PackTypes[0]) == BUFFER_PACK_LAST + 1;
}
static_assert(codesInOrder(), "the pack types are listed by their codes");

//! The largest expansion of any codec: the bound for codes whose codec is unknown.
constexpr std::uint64_t largestExpansion()
{
    std::uint64_t largest = 0;
    for (const PackTypeInfo& packType : PackTypes)
        largest = std::max(largest, packType.maximalExpansion);
    return largest;
}

//! Packed blocks of a few bytes may unpack to more than the expansion factor says.
constexpr std::uint64_t SmallBlockAllowance = 1024;

constexpr const char* WriteFailed = "Can't write data to IM7 file.";

// Returns null instead of throwing, which writeBlock turns into its result -1. Size 0 still
// allocates one byte, so null always means failure. The bytes are not initialised.
std::unique_ptr<unsigned char[]> tryAllocate(std::uint64_t size)
{
    if (size > std::numeric_limits<std::size_t>::max() / 2)
        return nullptr;
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size == 0 ? 1 : size]);
}

// The counterpart of readPackedLength. A zlib length of 1000 takes 4 bytes; 5000000000 is above
// 4294967295 and takes 12, a 32-bit 0 and then the 64-bit length. For LZ4 the field always has 8
// bytes.
void writePackedLength(FileWriter& writer, Framing framing, std::uint64_t length)
{
    if (framing == Framing::Lz4)
        writer.value<std::uint64_t>(length, WriteFailed);
    else if (length > std::numeric_limits<std::uint32_t>::max())
    {
        writer.value<std::uint32_t>(0, WriteFailed);
        writer.value<std::uint64_t>(length, WriteFailed);
    }
    else
        writer.value<std::uint32_t>(static_cast<std::uint32_t>(length), WriteFailed);
}

//! Runs the codec into the target. A codec that writes more than the target holds (a
//! row count rounded up to 1) writes into a scratch block of which the target receives
//! its length.
void unpack(FileReader& reader, std::uint64_t at, RTE::I_Compression& codec, const unsigned char* packed,
            std::uint64_t packedSize, void* target, std::uint64_t length, std::uint64_t written)
{
    unsigned char* destination = static_cast<unsigned char*>(target);
    std::unique_ptr<unsigned char[]> scratch;
    // For example, 6 bytes in rows of 4 columns give 0 rows, which count as 1, so the codec writes
    // 1 * 4 * 2 = 8 bytes. They go to the scratch block and the target receives the first 6.
    if (written > length)
    {
        scratch = allocateBytes(written, "Out of memory.");
        destination = scratch.get();
    }
    unsigned long size = static_cast<unsigned long>(std::max(written, length));
    const int result = codec.Decompress(packed, static_cast<unsigned long>(packedSize), destination, size);
    if (result != 0)
        IM7_THROW_DAMAGED(reader, QString::fromStdString(codec.GetErrorMessage(result)), at);
    if (scratch)
        std::memcpy(target, scratch.get(), length);
}

//! Packed blocks from this size on are decoded from a view of the file, not read into memory.
constexpr std::uint64_t ViewedBlockSize = std::uint64_t(4) << 20;

//! The next `size` packed bytes of the file, the reader's position moved past them: a
//! view of the file for large blocks, else (or when the file has none) read into memory.
//! DamagedFile with the message when the file holds fewer.
class PackedBytes
{
public:
    PackedBytes(FileReader& reader, std::uint64_t size, const char* message)
    {
        // Checked before anything is mapped or allocated, so that a damaged length field can't
        // request more memory than the file has bytes.
        if (size > reader.remaining())
            IM7_THROW_DAMAGED(reader, message);
        if (size >= ViewedBlockSize)
        {
            m_view.emplace(::fileno(reader.file()), reader.position(), size);
            if (m_view->data() != nullptr)
            {
                m_data = m_view->data();
                // The view doesn't move the reader, while readNew below does; skipping here leaves
                // the position behind the packed bytes in both cases.
                reader.skip(size, message);
                return;
            }
            m_view.reset();
        }
        m_read = reader.readNew(size, message);
        m_data = m_read.get();
    }

    const unsigned char* data() const { return m_data; }

private:
    // Only one of the two owners holds the bytes that m_data points to, so the object has to live
    // until the codec has finished with data().
    std::optional<RTE::MemoryPages::FileView> m_view;
    std::unique_ptr<unsigned char[]> m_read;
    const unsigned char* m_data = nullptr;
};

//! A zlib or LZ4 block: the length field, then the packed bytes, which must unpack to
//! `length` bytes exactly when `whole` is set.
void readLengthFramedBlock(FileReader& reader, RTE::I_Compression& codec, Framing framing, void* target,
                           std::uint64_t length, const char* truncated, bool whole)
{
    const std::uint64_t packedSize = readPackedLength(reader, framing, truncated);
    // The second bound matters where unsigned long has 32 bits, as on Windows: the cast for the
    // codec would cut off a larger size.
    if (packedSize > reader.remaining() || packedSize > std::numeric_limits<unsigned long>::max())
        IM7_THROW_DAMAGED(reader, truncated);
    // Taken before the packed bytes are passed, so that errors of the codec are reported at the
    // start of the block's data.
    const std::uint64_t at = reader.position();
    const PackedBytes packed(reader, packedSize, truncated);
    unsigned long size = static_cast<unsigned long>(length);
    const int result = codec.Decompress(packed.data(), static_cast<unsigned long>(packedSize),
                                        static_cast<unsigned char*>(target), size);
    if (result != 0)
        IM7_THROW_DAMAGED(reader, QString::fromStdString(codec.GetErrorMessage(result)), at);
    // The codec has replaced the capacity in size by the number of bytes it produced.
    if (whole && size != length)
        IM7_THROW_DAMAGED(reader, IncompleteData, at);
}
} // namespace

std::uint64_t readPackedLength(FileReader& reader, Framing framing, const char* message)
{
    if (framing == Framing::Lz4)
        return reader.value<std::uint64_t>(message);
    // A 32-bit 0 announces a 64-bit length (packed zlib data are never empty).
    const std::uint64_t length = reader.value<std::uint32_t>(message);
    return length != 0 ? length : reader.value<std::uint64_t>(message);
}

// The pointer refers to the static table: it stays valid and must not be deleted. Callers use null
// as the test for an unknown code.
const PackTypeInfo* packTypeOf(int code)
{
    return code >= 0 && code <= BUFFER_PACK_LAST ? &PackTypes[code] : nullptr;
}

bool isFixedBitsPackType(int code)
{
    const PackTypeInfo* info = packTypeOf(code);
    return info != nullptr && info->framing == Framing::FixedBits;
}

bool isWordPackType(int code)
{
    const PackTypeInfo* info = packTypeOf(code);
    return info != nullptr && (info->framing == Framing::FixedBits || info->framing == Framing::Imx);
}

// Each call gives a separate codec, because a codec keeps its settings and results: readBlock sets
// the columns and rows before unpacking and asks for "Size" afterwards.
std::unique_ptr<RTE::I_Compression> createCodec(const PackTypeInfo& packType)
{
    auto codec = RTE::CreateCompression(packType.pluginType);
    if (!codec)
        RTE_THROW(RTE::Exception,
                  QStringLiteral("Missing compression plugin ") + QString::fromLatin1(packType.pluginType));
    return codec;
}

BlockShape blockShape(std::uint64_t length, int columns, bool withRemainder)
{
    BlockShape shape;
    shape.columns = columns;
    if (columns <= 0)
        return shape;
    // The codecs count in 16-bit words, hence the division by 2. With 1000 bytes and 64 columns,
    // 1000 / 64 = 15 and 15 / 2 = 7 rows; these hold 7 * 64 * 2 = 896 bytes, which leaves a
    // remainder of 104.
    const std::uint64_t rows = (length / static_cast<std::uint64_t>(columns)) / 2u;
    shape.rows = rows > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                                    : static_cast<int>(rows);
    if (withRemainder)
    {
        // Fewer bytes than one row of words: one row of half the columns is used instead. With 100
        // bytes and 64 columns that is 1 row of 32 words, 64 bytes, and a remainder of 36.
        if (shape.rows == 0)
        {
            shape.rows = 1;
            shape.columns /= 2;
        }
        // The packed size can exceed the length, as with 30 bytes and 64 columns (1 * 32 * 2 =
        // 64); the comparison keeps the unsigned difference from wrapping around.
        const std::uint64_t packed = std::uint64_t(shape.rows) * std::uint64_t(shape.columns) * 2u;
        shape.remainder = length > packed ? length - packed : 0;
    }
    return shape;
}

void passMaskTail(FileReader& reader, std::uint64_t length, unsigned int columns)
{
    // Only the furthest mark moves, never backwards, and the position stays. A mask of 300 bytes
    // in rows of 100 has one whole row pair of 200 bytes, so up to 100 more bytes count as read.
    const std::uint64_t tail =
        blockShape(length, int(std::min<unsigned int>(columns, std::numeric_limits<int>::max())), true).remainder;
    reader.resetFurthest(std::max(reader.furthest(), reader.position() + std::min(tail, reader.remaining())));
}

std::uint64_t unpackedLimit(int packType, std::uint64_t packed)
{
    if (packType == BUFFER_PACK_NONE)
        return packed;
    const PackTypeInfo* info = packTypeOf(packType);
    const std::uint64_t expanded =
        saturatingProduct({info != nullptr ? info->maximalExpansion : largestExpansion(), packed});
    // The minimum is taken before the addition, so the sum ends at the largest 64-bit value
    // instead of wrapping around. With an expansion of 4, 10 packed bytes would give 40 + 1024 =
    // 1064.
    return std::min(expanded, std::numeric_limits<std::uint64_t>::max() - SmallBlockAllowance) + SmallBlockAllowance;
}

void checkUnpackedLength(const FileReader& reader, std::uint64_t length, int packType, const char* message)
{
    // The packed size is not known here, so everything left in the file is taken as the upper
    // bound; passing the check doesn't prove that the block will unpack. The second condition
    // protects the later casts to the codecs' unsigned long sizes.
    if (length > unpackedLimit(packType, reader.remaining()) || length > std::numeric_limits<unsigned long>::max())
        IM7_THROW_DAMAGED(reader, message);
}

void readBlock(FileReader& reader, void* target, std::uint64_t length, int packType, int columns, bool withLeadIn,
               bool withRemainder, std::uint64_t packedBound)
{
    // An unknown code is refused before the first read, so the reader's position is unchanged
    // then.
    const PackTypeInfo* info = packTypeOf(packType);
    if (info == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Can't decompress this format yet."));
    const auto codec = createCodec(*info);
    switch (info->framing)
    {
    case Framing::Raw:
        if (length > reader.remaining())
            IM7_THROW_DAMAGED(reader, IncompleteData);
        reader.read(target, length);
        return;
    case Framing::Zlib:
    case Framing::Lz4:
        // Bytes that writeBlock appended as a remainder are not read for this framing: the
        // position ends directly behind the packed data.
        readLengthFramedBlock(reader, *codec, info->framing, target, length, IncompleteData, true);
        return;
    case Framing::Imx:
    case Framing::FixedBits:
        break;
    }
    // Tested only now, since the framings handled above don't use the columns.
    if (columns <= 0)
        IM7_THROW_DAMAGED(reader, SizesExceedFile);

    // The word codecs: the packed bytes carry no length; at most the codec's size limit of them.
    const bool imxBlock = info->framing == Framing::Imx;
    if (imxBlock && withLeadIn)
    {
        unsigned char leadIn[2];
        reader.read(leadIn, sizeof leadIn);
        // The first two bytes multiplied give the number of bytes that follow them. For ImxLeadIn
        // that is 1 * 1 = 1, so three bytes are passed in all.
        reader.skip(std::uint64_t(leadIn[0]) * leadIn[1]);
    }
    const std::uint64_t start = reader.position();
    const BlockShape shape = blockShape(length, columns, imxBlock && withRemainder);
    RTE::ParameterMap settings{{"Columns", shape.columns}, {"Rows", shape.rows}};
    if (!imxBlock)
        settings.emplace("FixedBits", info->fixedBits);
    codec->SetParameters(settings);
    // For IMX this may reach into whatever follows the block, because its true packed size is
    // known only after decoding; the position and the mark are corrected below.
    const std::uint64_t packedSize =
        std::min({std::uint64_t(codec->GetCompressionSizeLimit(length)), reader.remaining(), packedBound});
    // Saved before readNew, which may carry the mark over bytes that belong to later data.
    const std::uint64_t furthest = reader.furthest();
    const auto packed = reader.readNew(packedSize);
    const std::uint64_t written =
        std::uint64_t(std::max(shape.rows, 1)) * static_cast<std::uint64_t>(std::max(shape.columns, 0)) * 2u;
    unpack(reader, start, *codec, packed.get(), packedSize, target, length, written);
    // Fixed-bits blocks are padded to the codec's size limit by writeBlock, so the position needs
    // no correction.
    if (!imxBlock)
        return;

    // IMX: the codec tells how many packed bytes it used; the remainder follows them.
    const RTE::ParameterMap result = codec->GetParameters();
    const auto size = result.find("Size");
    // A "Size" that is absent, of another type or larger than what was read counts as damage;
    // otherwise the seek below would go to a place the codec never reached.
    const unsigned long* used = size != result.end() ? std::get_if<unsigned long>(&size->second) : nullptr;
    if (used == nullptr || *used > packedSize)
        IM7_THROW_DAMAGED(reader, IncompleteData, start);
    reader.resetFurthest(std::max(furthest, start + *used));
    reader.seek(start + *used);
    if (shape.remainder != 0)
    {
        // The remainder continues where the whole rows end: in the example of 1000 bytes and 64
        // columns, 104 bytes are read to offset 896.
        const std::uint64_t at = std::uint64_t(shape.rows) * std::uint64_t(shape.columns) * 2u;
        reader.read(static_cast<unsigned char*>(target) + at, shape.remainder, "Can't read data from IM7 file.");
    }
}

int writeBlock(FileWriter& writer, const void* data, std::uint64_t length, int packType, unsigned int columns,
               bool withLeadIn, bool withRemainder)
{
    // The results -1 and -2 are both returned before the first byte of the block is written.
    const PackTypeInfo* info = packTypeOf(packType);
    if (info == nullptr)
        return -2;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const int columnCount =
        columns > unsigned(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(columns);
    const BlockShape shape = blockShape(length, columnCount, withRemainder);

    if (info->framing == Framing::Raw)
    {
        // The unpacked codec copies the bytes: they are written as they are.
        writer.write(bytes, length, WriteFailed);
        // These bytes were already written as part of the block and follow it a second time;
        // passMaskTail accounts for them on reading.
        writer.write(bytes + (length - shape.remainder), shape.remainder, WriteFailed);
        return 0;
    }

    const auto codec = createCodec(*info);
    RTE::ParameterMap settings{{"Columns", shape.columns},       {"Rows", shape.rows},
                               {"Parallel", info->parallel},     {"FixedBits", info->fixedBits},
                               {"FixedStart", info->fixedStart}, {"FixedWrapping", info->fixedWrapping}};
    codec->SetParameters(settings);
    const unsigned long limit = codec->GetCompressionSizeLimit(length);
    // A limit of 0 for a block that isn't empty is how the codec refuses the length.
    if (limit == 0 && length != 0)
        RTE_THROW(RTE::DataSizeTooLargeForCompression, packType, info->pluginType, length);
    auto packed = tryAllocate(limit);
    if (!packed)
        return -1;
    // Passed in as the capacity and returned as the number of packed bytes.
    unsigned long packedSize = limit;
    const int result = codec->Compress(bytes, length, packed.get(), packedSize);
    if (result != 0)
        RTE_THROW(RTE::Exception, QString::fromStdString(codec->GetErrorMessage(result)));
    // A fixed-bits block has no length field: it is always as long as the codec's size
    // limit, the bytes after the codec's output staying zero.
    if (info->framing == Framing::FixedBits && packedSize < limit)
    {
        // The buffer comes uninitialised from tryAllocate, so without this its stray contents
        // would be written to the file.
        std::memset(packed.get() + packedSize, 0, limit - packedSize);
        packedSize = limit;
    }

    if (info->framing == Framing::Imx && withLeadIn)
        writer.write(ImxLeadIn, sizeof ImxLeadIn, WriteFailed);
    if (info->framing == Framing::Zlib || info->framing == Framing::Lz4)
        writePackedLength(writer, info->framing, packedSize);
    writer.write(packed.get(), packedSize, WriteFailed);
    // For IMX these are the bytes beyond the whole rows, which readBlock fetches again. A
    // remainder of 0 writes nothing.
    writer.write(bytes + (length - shape.remainder), shape.remainder, WriteFailed);
    return 0;
}

int maskPlanePackType(int dataPackType, std::uint64_t planeBytes)
{
    // Unknown codes also give zlib, so the result is always a code that writeBlock accepts. A
    // plane of 1 byte with an IMX type becomes zlib, one of 2 bytes keeps its type.
    const PackTypeInfo* info = packTypeOf(dataPackType);
    if (info == nullptr || info->framing == Framing::Raw || info->framing == Framing::FixedBits ||
        (info->framing == Framing::Imx && planeBytes < 2))
        return BUFFER_PACK_ZLIB;
    return dataPackType;
}

int writeMaskPlane(FileWriter& writer, const unsigned char* mask, std::uint64_t length, int packType,
                   unsigned int columns)
{
    // Written before the block is tried: when writeBlock returns -1 or -2, these four bytes are
    // already in the file.
    writer.value<std::uint32_t>(std::uint32_t(packType), WriteFailed);
    return writeBlock(writer, mask, length, packType, columns, false, true);
}

void readMaskPlane(FileReader& reader, unsigned char* mask, std::uint64_t length, int columns)
{
    const std::uint32_t packType = reader.value<std::uint32_t>();
    // Every code above 20 becomes 21, which readBlock refuses, so no value beyond the range of int
    // is ever cast.
    readBlock(reader, mask, length, packType > std::uint32_t(BUFFER_PACK_LAST) ? BUFFER_PACK_LAST + 1 : int(packType),
              columns, false, true);
}

int writePackedMask(FileWriter& writer, const unsigned char* mask, std::uint64_t length, unsigned int columns)
{
    writer.value<std::uint32_t>(BUFFER_PACK_ZLIB, WriteFailed);
    // The lead-in flag has no effect here, since writeBlock writes the lead-in for IMX framing
    // only.
    return writeBlock(writer, mask, length, BUFFER_PACK_ZLIB, columns, true, true);
}

void readPackedMask(FileReader& reader, unsigned char* mask, std::uint64_t length)
{
    const auto packType = reader.value<std::uint32_t>(SectionEnds);
    // Masks are packed by zlib or LZ4; other pack types leave the bytes as they are.
    if (packType != BUFFER_PACK_ZLIB && packType != BUFFER_PACK_LZ4)
        return;
    // Both codes admitted above are in the table, so the pointer can't be null.
    const PackTypeInfo& info = *packTypeOf(int(packType));
    const auto codec = createCodec(info);
    // With whole set to false, a block that unpacks to fewer bytes than the mask has is accepted.
    // The position ends in front of the remainder that writePackedMask may have appended.
    readLengthFramedBlock(reader, *codec, info.framing, mask, length, SectionEnds, false);
}
} // namespace IM7Container
