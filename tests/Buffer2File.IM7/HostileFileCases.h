/*
 * Lists ways to damage an IM7 file as data: each entry joins a packing, a function that alters the
 * file's bytes and the expected message. The small factory functions only build closures; offsets
 * that depend on the file's size or on its offset table are worked out when a closure runs on the
 * finished bytes. Header fields and the first data block are reached by fixed offsets, sections
 * through the table in the last 256 bytes. A change therefore needs a complete, undamaged file to
 * start from, and a fresh copy for each case.
 */
#pragma once

// The damaged files of the buffer reader's hostile table, shared with every other reader
// of IM7/VC7 files: a sample buffer written with a packing, then one change of its bytes.
// Each case names the message the buffer reader gives (empty: any RTE message).

#include "IM7TestSupport.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace IM7Hostile
{
using namespace IM7Test;
using BufferApi::DT_WORD;

//! A word image of three frames of 6 × 4 × 2 with a mask on frame 1.
inline BufferPtr sampleBuffer()
{
    // The pixels take 6 × 4 × 2 × 3 words of 2 bytes, 288 bytes in all. The cases that raise a
    // size or the frame count ask for more than this.
    BufferPtr buffer = makeImageBuffer(DT_WORD, 6, 4, 2, 3, 11);
    // Without a mask on some frame the file would have no mask planes, and the cases that follow
    // entry 7 to a mask plane would have nothing to change.
    buffer->GetFrame(1)->CreateMask();
    buffer->GetFrame(1)->SetMask(3, 2, 1, false);
    return buffer;
}

// How the sample is written before it is damaged. The layout decides which sections exist, so a
// case that alters the plane table needs planeTable set, and one that alters a packed block needs
// the matching pack type.
struct Base
{
    int packType;
    bool planeTable;
};

//! Test parameters print as their names, not as bytes.
inline void PrintTo(const Base& base, std::ostream* os)
{
    *os << "pack " << base.packType << (base.planeTable ? ", plane table" : ", single block");
}

// One row of the table. The change receives the whole file and may also shorten it, as the cases
// with a cut header or offset table do.
struct Corruption
{
    const char* name;
    Base base;
    std::function<void(Bytes&)> change;
    QString message; // empty: any RTE message
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Corruption.
inline void PrintTo(const Corruption& c, std::ostream* os)
{
    *os << c.name;
}

// These messages are each expected by several cases; a text that only one case expects is written
// in that case. They are inline so that several test sources can include this header and share one
// object.
inline const QString NotIM7 = QStringLiteral("File not of type IM7.");
inline const QString Format = QStringLiteral("Can't read this data format yet.");
inline const QString Sizes = QStringLiteral("File corrupt: the frame sizes do not fit the file.");
inline const QString Outside = QStringLiteral("File corrupt: a section position lies outside the file.");
inline const QString Incomplete = QStringLiteral("File corrupt with incomplete data");
inline const QString Decompress = QStringLiteral("Can't decompress this format yet.");
inline const QString ItemPastEnd = QStringLiteral("Extended header: the item runs past the end of the file.");

// The closure captures by value because it runs long after this call has returned. The offset is a
// byte position in the file, so setU16(2, 21) replaces the header's pack type.
inline std::function<void(Bytes&)> setU16(std::size_t at, std::uint16_t value)
{
    return [=](Bytes& file) { putU16(file, at, value); };
}
inline std::function<void(Bytes&)> setU32(std::size_t at, std::uint32_t value)
{
    return [=](Bytes& file) { putU32(file, at, value); };
}
//! Sets offset-table entry `index` to the file size plus `beyond` (or to `absolute`).
inline std::function<void(Bytes&)> setEntry(int index, std::int64_t beyond, bool relativeToEnd = true)
{
    return [=](Bytes& file) {
        // The sum is made in signed arithmetic so that a negative distance points back from the
        // end: −100 lands inside the offset table, which fills the last 256 bytes. With
        // relativeToEnd false the number is stored as it is.
        const std::uint64_t value =
            relativeToEnd ? std::uint64_t(std::int64_t(file.size()) + beyond) : std::uint64_t(beyond);
        // Entry n lies 8 × n bytes into the table; entry 10, for example, is 176 bytes before the
        // end of the file.
        putU64(file, file.size() - 256 + 8 * std::size_t(index), value);
    };
}
//! Sets the length of attribute item `index` (counted from 0) to `length`.
inline std::function<void(Bytes&)> attributeItemLength(int index, std::uint32_t length)
{
    return [=](Bytes& file) {
        // Entry 0 holds the position of the attribute items. Each step passes an item's 8-byte
        // head and its data, whose length stands 4 bytes into the item. The walk does not look for
        // the end item, so the sample must hold more than `index` items.
        std::uint64_t at = offsetEntry(file, 0);
        for (int i = 0; i < index; ++i)
            at += 8 + u32At(file, at + 4);
        putU32(file, at + 4, length);
    };
}
//! Changes the bytes at the first data block (just after the header).
inline std::function<void(Bytes&)> atData(std::function<void(Bytes&, std::size_t)> change)
{
    // 256 is the size of the header. The inner function gets this position and counts its own
    // offsets from there.
    return [=](Bytes& file) { change(file, 256); };
}

// The number in each name is the pack type; Block stands for the single-block layout and Planes
// for the one with a plane table.
inline const Base Block0{0, false}, Block1{1, false}, Block2{2, false}, Block20{20, false}, Planes0{0, true},
    Planes2{2, true};

//! Damaged header fields.
inline std::vector<Corruption> headerCorruptions()
{
    // File types 17 and 24 lie just outside the legacy range of 18 to 23, while 20 lies inside it
    // and is no NotIM7 case. 0xFFFF in a 16-bit field is −1 when read as signed. Cutting the file
    // to 400 bytes leaves 144 after the header, too few for the 256-byte offset table, and 255
    // bytes are one short of a header.
    return {
        Corruption{"FileType2", Block0, setU16(0, 2), NotIM7},
        Corruption{"FileType17", Block0, setU16(0, 17), NotIM7},
        Corruption{"FileType24", Block0, setU16(0, 24), NotIM7},
        Corruption{"FileTypeFFFF", Block0, setU16(0, 0xFFFF), NotIM7},
        Corruption{"LegacyFileType", Block0, setU16(0, 20), {}},
        Corruption{"FormatMinus1", Block0, setU16(4, 0xFFFF), Format},
        Corruption{"Format7", Block0, setU16(4, 7), Format},
        Corruption{"Sparse", Block0, setU16(6, 1), QStringLiteral("Sparse buffers retired, please use Zentu 7!")},
        Corruption{"ZeroWidth", Block0, setU32(8, 0), QStringLiteral("Frame size invalid.")},
        Corruption{"ZeroFrames", Block0, setU32(20, 0), QStringLiteral("Frame size invalid.")},
        Corruption{"HugeWidth", Block0, setU32(8, 0xFFFFFFFF), Sizes},
        Corruption{"HugeFrameCount", Block0, setU32(20, 0xFFFFFFFF), Sizes},
        Corruption{"HugeFrameCountZlib", Block2, setU32(20, 0x7FFFFFFF), Sizes},
        Corruption{"SizesWhoseProductOverflows", Block2,
                   [](Bytes& file) {
                       // Width, height, depth and frame count become 2^16 each, so their product
                       // is 2^64, which wraps to 0 in 64 bits. A size check that multiplied
                       // without watching for overflow would find that nothing is needed and let
                       // the file pass.
                       for (const std::size_t at : {8u, 12u, 16u, 20u})
                           putU32(file, at, 0x10000);
                   },
                   Sizes},
        Corruption{"ManyExtraPlanes", Block0, setU16(24, 0x7FFF), Sizes},
        Corruption{"MoreFramesThanData", Block0, setU32(20, 4), Sizes},
        Corruption{"PackType21", Block0, setU16(2, 21), Decompress},
        Corruption{"PackTypeNegative", Block0, setU16(2, 0xFFFF), Decompress},
        Corruption{"PackTypeAutomatic", Block0, setU16(2, 4096), Decompress},
        Corruption{"Version11", Block0, [](Bytes& file) { putU16(file, 38, 11); }, {}},
        Corruption{"Version10_3",
                   Block0,
                   [](Bytes& file) {
                       // 10.3 is the first version above 10.2, the newest one the header check
                       // accepts. Major and minor number are separate fields, so both are set.
                       putU16(file, 38, 10);
                       putU16(file, 40, 3);
                   },
                   {}},
        Corruption{"FrameSizeTable", Block0, setEntry(10, 300, false),
                   QStringLiteral("Can't read buffers with different frame sizes yet!")},
        Corruption{"OffsetTableTooShort", Block0, [](Bytes& file) { file.resize(400); },
                   QStringLiteral("IM7 seems to contain an offset table but it can't be read.")},
        Corruption{"ShortHeader", Block0, [](Bytes& file) { file.resize(255); }, QStringLiteral("Invalid header.")}};
}

//! Section positions and attribute items that point where they must not.
inline std::vector<Corruption> sectionCorruptions()
{
    // The entry numbers follow the offset table: 0 attributes, 1 plane table, 2 mask, and so on up
    // to 9. A position is wrong past the end, but also inside the header (5) or the offset table
    // (−100). At −300 the plane table starts legally, yet only 44 bytes remain before the offset
    // table. The length 2147483632 stays positive as a signed 32-bit number even with the item's
    // 8-byte head added, so it is not caught as a negative one.
    return {
        Corruption{"AttributesBeyondEnd", Block0, setEntry(0, 10), Outside},
        Corruption{"AttributesInHeader", Block0, setEntry(0, 5, false), Outside},
        Corruption{"AttributesInOffsetTable", Block0, setEntry(0, -100), Outside},
        Corruption{"PlaneTableBeyondEnd", Planes0, setEntry(1, 1), Outside},
        Corruption{"PlaneTableOverrunsTheFile", Planes0, setEntry(1, -300), Outside},
        Corruption{"MaskBeyondEnd", Block0, setEntry(2, 1 << 20), Outside},
        Corruption{"TypedScalarsBeyondEnd", Block0, setEntry(3, 64), Outside},
        Corruption{"PackedTypedScalarsBeyondEnd", Block2, setEntry(4, 64), Outside},
        Corruption{"PackedMaskBeyondEnd", Block2, setEntry(5, 64), Outside},
        Corruption{"FrameScalesBeyondEnd", Block0, setEntry(6, 64), Outside},
        Corruption{"MaskPlaneTableBeyondEnd", Planes0, setEntry(7, 8), Outside},
        Corruption{"TypedScalarPlanesBeyondEnd", Planes0, setEntry(8, 8), Outside},
        Corruption{"UnicodeScalesBeyondEnd", Planes0, setEntry(9, 8), Outside},
        Corruption{"PlanePositionBeyondEnd", Planes0,
                   [](Bytes& file) { putU64(file, offsetEntry(file, 1) + 8, file.size() + 1000); }, Outside},
        Corruption{"PlanePositionZero", Planes2, [](Bytes& file) { putU64(file, offsetEntry(file, 1), 0); }, Outside},
        Corruption{"MaskPlanePackType", Planes0,
                   [](Bytes& file) { putU32(file, u64At(file, offsetEntry(file, 7)), 99); }, Decompress},
        Corruption{"MaskPlanePositionBeyondEnd", Planes0,
                   [](Bytes& file) { putU64(file, offsetEntry(file, 7), std::uint64_t(1) << 62); }, Outside},
        Corruption{"FirstAttributeItemBeyondEnd", Block0, attributeItemLength(0, 2147483632), ItemPastEnd},
        Corruption{"LaterAttributeItemBeyondEnd", Block2, attributeItemLength(3, 2147483632), ItemPastEnd},
        Corruption{"AttributeItemIntoOffsetTable", Planes0,
                   [](Bytes& file) {
                       // The longest length that fits ends exactly where the offset table starts;
                       // one more byte reaches into it. In a file of 1000 bytes with the item at
                       // 500, the length becomes 237 and the item ends at 745, while the table
                       // starts at 744.
                       const std::uint64_t at = offsetEntry(file, 0);
                       putU32(file, at + 4, std::uint32_t(file.size() - 256 - at - 8 + 1));
                   },
                   ItemPastEnd}};
}

//! Damaged packed blocks of the pixel data.
inline std::vector<Corruption> blockCorruptions()
{
    // A zlib block starts with a 32-bit length and an LZ4 block with a 64-bit one. The cases
    // either falsify that length or leave it alone and damage the stream behind it, so that both
    // the bounds check and the decompression have to fail properly.
    return {Corruption{"ZlibLengthBeyondEnd", Block2,
                       atData([](Bytes& f, std::size_t at) { putU32(f, at, 0xFFFFFFF0); }), Incomplete},
            Corruption{"ZlibLongLengthBeyondEnd", Block2, atData([](Bytes& f, std::size_t at) {
                           // The 32-bit length has to be 0 for the 64-bit length behind it to
                           // count; all its bits are then set, the largest value it can hold.
                           putU32(f, at, 0);
                           putU64(f, at + 4, ~std::uint64_t(0));
                       }),
                       Incomplete},
            Corruption{"ZlibLengthShort", Block2, atData([](Bytes& f, std::size_t at) { putU32(f, at, 9); }), {}},
            Corruption{"ZlibStreamDamaged",
                       Block2,
                       atData([](Bytes& f, std::size_t at) {
                           // Starting 8 bytes in leaves the length intact, so the block is still
                           // read in full and the error arises in decompression. XOR with a
                           // nonzero value changes each of the 32 bytes, whatever it held.
                           for (std::size_t i = at + 8; i < at + 40; ++i)
                               f[i] = std::uint8_t(f[i] ^ 0x5A);
                       }),
                       {}},
            Corruption{"Lz4LengthBeyondEnd", Block20,
                       atData([](Bytes& f, std::size_t at) { putU64(f, at, std::uint64_t(1) << 63); }), Incomplete},
            Corruption{"Lz4StreamDamaged",
                       Block20,
                       atData([](Bytes& f, std::size_t at) {
                           // The 64-bit length before the stream stays as written; the 52 bytes
                           // after it are overwritten.
                           for (std::size_t i = at + 8; i < at + 60; ++i)
                               f[i] = 0xFF;
                       }),
                       {}},
            Corruption{"ImxLeadInBeyondEnd",
                       Block1,
                       atData([](Bytes& f, std::size_t at) {
                           // Only the first two bytes of the block change; the packed data after
                           // them stay as written.
                           f[at] = 0xFF;
                           f[at + 1] = 0xFF;
                       }),
                       {}}};
}

} // namespace IM7Hostile
