#pragma once

// The packed blocks of IM7/VC7 files: for every pack type its codec, the codec's
// settings and the framing of the block in the file (the IMX lead-in, the length fields
// of zlib and LZ4 blocks, the remainder bytes after the packed ones), and the reading
// and writing of one block with every size check. Every block of every section is read
// and written here.

#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Core/Common/WexbaseExport.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace RTE
{
class I_Compression;
}

namespace IM7Container
{
//! How a block of a pack type lies in the file.
enum class Framing
{
    Raw,       //!< the bytes as they are, length known from the layout
    Imx,       //!< optional lead-in, packed bytes without length field, optional remainder
    Zlib,      //!< unsigned 32-bit packed length (or 0 and an unsigned 64-bit one), packed bytes
    Lz4,       //!< unsigned 64-bit packed length, packed bytes
    FixedBits, //!< exactly as many packed bytes as the codec's size limit
};

//! A pack type: its codec and the codec's settings.
struct PackTypeInfo
{
    int code;
    const char* pluginType; //!< the codec's plug-in type
    Framing framing;
    int fixedBits;  //!< "FixedBits"
    int fixedStart; //!< "FixedStart"
    bool fixedWrapping;
    bool parallel;                  //!< "Parallel": rows packed independently
    std::uint64_t maximalExpansion; //!< unpacked bytes one packed byte gives at most (the codec's own bound)
};

//! The pack type of a code from 0 to 20; null for other codes.
WEXBASE_EXPORT const PackTypeInfo* packTypeOf(int code);

//! The pack types that pack 16-bit words: losslessly (IMX) or keeping some bits of each.
WEXBASE_EXPORT bool isWordPackType(int code);
WEXBASE_EXPORT bool isFixedBitsPackType(int code);

//! A new codec of the pack type; RTE::Exception "Missing compression plugin <type>".
WEXBASE_EXPORT std::unique_ptr<RTE::I_Compression> createCodec(const PackTypeInfo& packType);

//! The three bytes written in front of the IMX blocks that carry a lead-in.
inline constexpr unsigned char ImxLeadIn[3] = {1, 1, 0};

//! The rows and columns that the codecs receive for a block, and the bytes that the
//! remainder option stores unpacked after the packed ones.
struct BlockShape
{
    int columns = 0;
    int rows = 0;
    std::uint64_t remainder = 0;
};
WEXBASE_EXPORT BlockShape blockShape(std::uint64_t length, int columns, bool withRemainder);

//! After a mask section of `length` bytes in rows of `columns` has been read (plain or
//! packed): the writer follows it with the bytes beyond whole row pairs once more, which no
//! reader needs but which still belong to the section, so they count as read (as far as
//! the file holds them) for the check that the sections end at the offset table.
WEXBASE_EXPORT void passMaskTail(FileReader& reader, std::uint64_t length, unsigned int columns);

//! The most unpacked bytes that `packed` bytes of the pack type can give: all of them
//! unpacked, the codec's expansion of them (and of a block of a few bytes) otherwise; the
//! largest expansion of any codec for codes outside 0 to 20.
WEXBASE_EXPORT std::uint64_t unpackedLimit(int packType, std::uint64_t packed);

//! Whether `length` unpacked bytes of the pack type can come from the bytes left in the
//! file: at most what the codec's expansion makes of them (and of a block of a few
//! bytes), all of them for unpacked data, never more than an unsigned long holds.
//! DamagedFile with the message otherwise.
WEXBASE_EXPORT void checkUnpackedLength(const FileReader& reader, std::uint64_t length, int packType,
                                        const char* message);

//! The length field of a zlib or LZ4 block at the reader's position: for zlib an
//! unsigned 32-bit length, or a 32-bit 0 and an unsigned 64-bit one; for LZ4 an unsigned
//! 64-bit length. DamagedFile with the message when the file ends in it.
WEXBASE_EXPORT std::uint64_t readPackedLength(FileReader& reader, Framing framing, const char* message);

//! Reads one block framed by the pack type at the reader's position and unpacks
//! `length` bytes into the target; `columns` is the row width in elements passed to
//! the codec. The packed bytes of the word codecs carry no length: at most the codec's
//! size limit of them is read, and at most `packedBound` when the caller knows where the
//! block ends. RTE::Exception "Can't decompress this format yet." for codes outside 0 to
//! 20; DamagedFile when the block does not fit the file or its data are corrupt.
WEXBASE_EXPORT void readBlock(FileReader& reader, void* target, std::uint64_t length, int packType, int columns,
                              bool withLeadIn, bool withRemainder,
                              std::uint64_t packedBound = std::numeric_limits<std::uint64_t>::max());

//! Packs `length` bytes with the codec of the pack type and writes the framed block at
//! the writer's position: 0 on success, −1 when the packed data find no memory, −2 for
//! a code outside 0 to 20 (nothing written). A short write throws RTE::Exception "Can't
//! write data to IM7 file.".
WEXBASE_EXPORT int writeBlock(FileWriter& writer, const void* data, std::uint64_t length, int packType,
                              unsigned int columns, bool withLeadIn, bool withRemainder);

// ---- Masks ----

//! The pack type of each mask plane of a plane-table file written with the data pack
//! type: a lossless one, zlib for unpacked data and for the lossy word codes, and for IMX
//! planes too short for a 16-bit word.
WEXBASE_EXPORT int maskPlanePackType(int dataPackType, std::uint64_t planeBytes);

//! A mask plane of a plane-table file: an unsigned 32-bit pack type, then the block of
//! `length` mask bytes framed by it with the remainder option and without lead-in.
//! Writing returns writeBlock's result.
WEXBASE_EXPORT int writeMaskPlane(FileWriter& writer, const unsigned char* mask, std::uint64_t length, int packType,
                                  unsigned int columns);
WEXBASE_EXPORT void readMaskPlane(FileReader& reader, unsigned char* mask, std::uint64_t length, int columns);

//! Writes the packed mask section: the pack type 2, then the zlib block of the mask
//! bytes with the remainder option. Returns writeBlock's result.
WEXBASE_EXPORT int writePackedMask(FileWriter& writer, const unsigned char* mask, std::uint64_t length,
                                   unsigned int columns);

//! The packed mask section at the reader's position: an unsigned 32-bit pack type, then
//! a zlib (2) or LZ4 (20) block that unpacks into the `length` mask bytes. Other pack
//! types leave the bytes as they are. DamagedFile "Section of the IM7 file ends before
//! its data." when the section does not fit the file.
WEXBASE_EXPORT void readPackedMask(FileReader& reader, unsigned char* mask, std::uint64_t length);
} // namespace IM7Container
