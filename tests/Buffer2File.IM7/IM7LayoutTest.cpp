// The bytes of IM7 files: header, single data block and plane table in every framing,
// mask sections with their remainder tails, and the offset table.

#include "IM7TestSupport.h"

#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <zlib.h>

#include <cstdio>

using namespace BufferApi;
using namespace IM7Test;

namespace
{
// Header of a 3 × 2 × 1 unsigned 16-bit image of two frames, unpacked, with offset table
// and valid version words of 0.0 (flags 5), vector grid 1.
const char* const WordImageHeader = "00 00 00 00 FC FF 00 00 03 00 00 00 02 00 00 00 01 00 00 00 02 00 00 00"
                                    "00 00 01 00 05 00 00 00 00 00 00 00 00 00 00 00 00 00";

Bytes withZeros(Bytes bytes, std::size_t size)
{
    // Pads the 42 listed header bytes to the full 256. A longer input would be cut to the size.
    bytes.resize(size, 0);
    return bytes;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to)
{
    // The range is half open, and nothing checks it: from <= to <= bytes.size() must hold, which
    // is why some tests assert the file size first.
    return Bytes(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(to));
}

//! Offset table of the file with only the listed entries set.
Bytes offsetTable(std::initializer_list<std::pair<int, std::uint64_t>> entries)
{
    // The table has 256 / 8 = 32 entries of 64 bits. Unlisted entries stay 0, so comparing it with
    // the tail of a file also shows that no other section was written.
    Bytes table(256, 0);
    for (const auto& [index, position] : entries)
        putU64(table, 8 * std::size_t(index), position);
    return table;
}

Bytes tail(const Bytes& file)
{
    // The offset table is found from the end of the file, as the sections before it vary in
    // length. The file must have at least 256 bytes.
    return slice(file, file.size() - 256, file.size());
}

//! A 3 × 2 word image of two frames holding 1 to 12.
BufferPtr countingWordImage(unsigned int frames = 2, unsigned int slices = 1)
{
    BufferPtr buffer(CreateBuffer());
    // The value runs on through x, y, slices and frames, which is the order of the pixels in the
    // file. Plane p, counted from 0, therefore holds 1 + 6p to 6 + 6p.
    int value = 1;
    for (unsigned int f = 0; f < frames; ++f)
    {
        I_FrameImage* frame = buffer->CreateFrameImage(3, 2, slices, DT_WORD);
        for (unsigned int z = 0; z < slices; ++z)
            for (unsigned int y = 0; y < 2; ++y)
                for (unsigned int x = 0; x < 3; ++x)
                    frame->SetPixelInt32(x, y, z, value++);
    }
    return buffer;
}

Bytes wordsOf(int first, int last)
{
    // Both ends belong to the range, and the low byte comes first: wordsOf(1, 12) gives 24 bytes
    // starting 1, 0, 2, 0.
    Bytes bytes;
    for (int v = first; v <= last; ++v)
    {
        bytes.push_back(std::uint8_t(v));
        bytes.push_back(std::uint8_t(v >> 8));
    }
    return bytes;
}

Bytes zlibPacked(const Bytes& data)
{
    // compressBound gives the room for the worst case; compress then sets size to the bytes used.
    // It packs at zlib's default level, so comparing bytes with a file relies on the writer
    // packing the same way.
    uLongf size = compressBound(data.size());
    Bytes packed(size);
    // EXPECT instead of ASSERT, because ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(compress(packed.data(), &size, data.data(), data.size()), Z_OK);
    packed.resize(size);
    return packed;
}

Bytes lz4Packed(const Bytes& data)
{
    Bytes packed(std::size_t(LZ4_compressBound(int(data.size()))));
    // LZ4 returns the number of bytes written, or 0 on failure; a failure would leave an empty
    // block, which then differs from the file.
    const int size = LZ4_compress_default(reinterpret_cast<const char*>(data.data()),
                                          reinterpret_cast<char*>(packed.data()), int(data.size()), int(packed.size()));
    packed.resize(std::size_t(size));
    return packed;
}

//! The IMX stream of the codec for rows × columns words.
Bytes imxPacked(const Bytes& data, int columns, int rows, bool parallel)
{
    auto codec = RTE::CreateCompression("IMX");
    // Columns and Rows count 16-bit words, so rows * columns * 2 is the number of bytes described:
    // 3 columns and 4 rows for the 24 bytes of the counting image.
    FileParameters settings{{"Columns", columns}, {"Rows", rows}, {"Parallel", parallel}};
    codec->SetParameters(settings);
    Bytes packed(codec->GetCompressionSizeLimit(data.size()));
    // On entry size is the room in the target, afterwards the length of the stream.
    unsigned long size = packed.size();
    EXPECT_EQ(codec->Compress(data.data(), data.size(), packed.data(), size), 0);
    packed.resize(size);
    return packed;
}

TEST(IM7Layout, UnpackedSingleBlockIsHeaderDataAttributesAndOffsetTable)
{
    const Bytes file = exportToBytes(countingWordImage().get(), 0, false);
    // More than header, 24 data bytes and offset table must be there, since the attributes lie
    // between data and table. This also keeps the slices below inside the file.
    ASSERT_GT(file.size(), 256u + 24u + 256u);
    EXPECT_EQ(slice(file, 0, 256), withZeros(TestSupport::fromHex(WordImageHeader), 256));
    EXPECT_EQ(slice(file, 256, 280), wordsOf(1, 12));
    // The attribute block follows the data and ends with the end item (8 zero bytes).
    EXPECT_EQ(slice(file, file.size() - 264, file.size() - 256), Bytes(8, 0));
    // Entry 0 points to the attributes, right behind the data: 256 + 24 = 280. The other entries
    // are 0, as the image has neither a plane table nor masks.
    EXPECT_EQ(tail(file), offsetTable({{0, 280}}));
}

TEST(IM7Layout, PackedSingleBlocksCarryTheirFraming)
{
    const BufferPtr buffer = countingWordImage();
    const Bytes data = wordsOf(1, 12);
    // packType is what the export is asked for, headerPackType what the header then says. version
    // tells whether the file is marked as version 10.2.
    struct Case
    {
        int packType;
        int headerPackType;
        Bytes block;
        bool version;
    };
    Bytes zlibBlock;
    // A zlib block starts with its packed length in 32 bits.
    appendU32(zlibBlock, std::uint32_t(zlibPacked(data).size()));
    const Bytes zlibData = zlibPacked(data);
    zlibBlock.insert(zlibBlock.end(), zlibData.begin(), zlibData.end());
    Bytes lz4Block;
    // An LZ4 block has its packed length in 64 bits, unlike zlib.
    appendU64(lz4Block, lz4Packed(data).size());
    const Bytes lz4Data = lz4Packed(data);
    lz4Block.insert(lz4Block.end(), lz4Data.begin(), lz4Data.end());
    // An IMX block has no length in front, only these three bytes and then the stream. The
    // parallel form starts with the same three.
    Bytes imxBlock = {1, 1, 0};
    const Bytes imx = imxPacked(data, 3, 4, false);
    imxBlock.insert(imxBlock.end(), imx.begin(), imx.end());
    Bytes parallelBlock = {1, 1, 0};
    const Bytes parallel = imxPacked(data, 3, 4, true);
    parallelBlock.insert(parallelBlock.end(), parallel.begin(), parallel.end());
    // If both streams were equal, the case for pack type 19 could not show that the parallel form
    // was written.
    ASSERT_NE(imx, parallel);

    // Pack type 19 is written as 1 in the header, so a reader learns only from the stream which
    // IMX form it has. Only pack type 20 raises the version.
    const Case cases[] = {
        {2, 2, zlibBlock, false}, {20, 20, lz4Block, true}, {1, 1, imxBlock, false}, {19, 1, parallelBlock, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pack type " << c.packType);
        const Bytes file = exportToBytes(buffer.get(), c.packType, false);
        Bytes header = withZeros(TestSupport::fromHex(WordImageHeader), 256);
        // The pack type stands twice in the header, at offsets 2 and 30, and both words must
        // agree.
        putU16(header, 2, std::uint16_t(c.headerPackType));
        putU16(header, 30, std::uint16_t(c.headerPackType));
        if (c.version)
        {
            putU16(header, 38, 10);
            putU16(header, 40, 2);
        }
        EXPECT_EQ(slice(file, 0, 256), header);
        EXPECT_EQ(slice(file, 256, 256 + c.block.size()), c.block);
        // Without an own length field for IMX, entry 0 is what marks the end of the block: the
        // attributes start right behind it.
        EXPECT_EQ(tail(file), offsetTable({{0, 256 + c.block.size()}}));
        expectSamePixels(*buffer, *importBytes(file));
    }
}

TEST(IM7Layout, ZlibLengthsBeyond32BitsAreReadFromTheLongForm)
{
    // The same block with the escape: a 32-bit 0, then the 64-bit length.
    const BufferPtr buffer = countingWordImage();
    const Bytes file = exportToBytes(buffer.get(), 2, false);
    const std::uint32_t packed = u32At(file, 256);
    Bytes escaped(file.begin(), file.begin() + 256);
    // The 0 in the 32-bit length announces the 64-bit one, so the length field grows from 4 to 12
    // bytes. A small block is enough to test the long form.
    appendU32(escaped, 0);
    appendU64(escaped, packed);
    // Copies from 260 on, behind the old 4-byte length, so the packed bytes, attributes and offset
    // table stay as they were.
    escaped.insert(escaped.end(), file.begin() + 260, file.end());
    // Everything behind the length moved by 12 - 4 = 8 bytes, so the position of the attributes
    // has to move too. No other entry is set in this file.
    putU64(escaped, escaped.size() - 256, offsetEntry(file, 0) + 8);
    expectSamePixels(*buffer, *importBytes(escaped));
}

TEST(IM7Layout, PlaneTableListsOnePackedBlockPerPlane)
{
    // Two frames of two slices make four planes, stored frame by frame and slice by slice.
    const BufferPtr buffer = countingWordImage(2, 2);
    const Bytes file = exportToBytes(buffer.get(), 2, true);
    Bytes header = withZeros(TestSupport::fromHex(WordImageHeader), 256);
    // Against the single block header, the first word becomes 1, the pack type 2, the slice count
    // at offset 16 becomes 2, and the version is 10.2.
    putU16(header, 0, 1);
    putU16(header, 2, 2);
    putU16(header, 30, 2);
    putU32(header, 16, 2);
    putU16(header, 38, 10);
    putU16(header, 40, 2);
    EXPECT_EQ(slice(file, 0, 256), header);

    Bytes expected;
    std::vector<std::uint64_t> positions;
    for (int plane = 0; plane < 4; ++plane)
    {
        // The position is taken before the block is added and points to its length field, not to
        // the packed bytes.
        positions.push_back(256 + expected.size());
        // Each plane is a zlib stream of its own; plane 2, for example, packs the words 13 to 18.
        const Bytes packed = zlibPacked(wordsOf(1 + 6 * plane, 6 + 6 * plane));
        appendU32(expected, std::uint32_t(packed.size()));
        expected.insert(expected.end(), packed.begin(), packed.end());
    }
    // The table can follow only after all blocks, when their positions are known. It takes 4 * 8 =
    // 32 bytes, and entry 0 then points behind it to the attributes.
    const std::uint64_t tablePosition = 256 + expected.size();
    for (const std::uint64_t position : positions)
        appendU64(expected, position);
    EXPECT_EQ(slice(file, 256, 256 + expected.size()), expected);
    EXPECT_EQ(tail(file), offsetTable({{0, 256 + expected.size()}, {1, tablePosition}}));
    expectSamePixels(*buffer, *importBytes(file));
}

TEST(IM7Layout, UnpackedMaskHasItsRemainderAfterTheMaskBytes)
{
    // One 3 × 3 frame: 9 mask bytes, Rows (9 / 3) / 2 = 1 of 3 words, so the last 3
    // bytes follow again unpacked.
    BufferPtr buffer(CreateBuffer());
    I_FrameImage* frame = buffer->CreateFrameImage(3, 3, 1, DT_WORD);
    frame->CreateMask();
    frame->SetMask(1, 0, 0, false);
    frame->SetMask(2, 2, 0, false);
    const Bytes file = exportToBytes(buffer.get(), 0, false);
    // 1 stands for a valid pixel and 0 for an invalid one, row by row: (1, 0) is byte 1 and (2, 2)
    // is byte 2 * 3 + 2 = 8.
    const Bytes mask = {1, 0, 1, 1, 1, 1, 1, 1, 0};
    const std::uint64_t maskPosition = offsetEntry(file, 2);
    Bytes expected = mask;
    expected.insert(expected.end(), mask.end() - 3, mask.end());
    // The mask is the last section, so comparing up to the offset table also shows that nothing
    // follows the remainder.
    EXPECT_EQ(slice(file, maskPosition, file.size() - 256), expected);
    // The forms of a mask exclude each other here: entry 2 for the unpacked mask, 5 for the packed
    // one, 7 for the table of mask planes.
    EXPECT_EQ(offsetEntry(file, 5), 0u);
    EXPECT_EQ(offsetEntry(file, 7), 0u);
}

TEST(IM7Layout, UnpackedMaskOfSeveralFramesAndSlices)
{
    // Three frames of 9 × 3 pixels and 2 slices, 27 mask bytes a slice: Rows (162 / 9) / 2
    // = 9 of 9 words leave no remainder. With one slice, 81 bytes give Rows 4 and the last
    // row (9 bytes) of the last slice follows again. Mask bytes other than 0 are written as 1;
    // a frame without mask is all valid.
    for (const unsigned int slices : {2u, 1u})
    {
        BufferPtr buffer(CreateBuffer());
        Bytes mask;
        for (unsigned int f = 0; f < 3; ++f)
        {
            I_FrameImage* frame = buffer->CreateFrameImage(9, 3, slices, DT_WORD);
            // The middle frame gets no mask, yet must fill its share of the section; otherwise the
            // bytes of the third frame would move to the wrong place.
            if (f == 1)
            {
                mask.insert(mask.end(), std::size_t(27) * slices, 1);
                continue;
            }
            frame->CreateMask();
            for (unsigned int z = 0; z < slices; ++z)
            {
                // Writes to the mask plane directly, because SetMask takes only a bool and could
                // not store values such as 0x80 or 7.
                auto* values = static_cast<unsigned char*>(
                    frame->GetComponentPlane(frame->GetComponentIndex(I_Frame::COMPONENT_MASK), z)->GetDataPointer());
                for (unsigned int i = 0; i < 27; ++i)
                {
                    const unsigned char stored[] = {0, 1, 0x80, 7, 0xFF, 1, 0, 0x7F};
                    // The shift by frame and slice makes the planes differ, so swapped planes
                    // would be noticed. Example: frame 2, slice 1 starts at (6 + 5) % 8 = 3, the
                    // value 7, which is written as 1.
                    values[i] = stored[(i + 3 * f + 5 * z) % 8];
                    mask.push_back(values[i] != 0 ? 1 : 0);
                }
            }
        }
        const Bytes file = exportToBytes(buffer.get(), 0, false);
        Bytes expected = mask;
        if (slices == 1)
            expected.insert(expected.end(), mask.end() - 9, mask.end());
        const std::uint64_t maskPosition = offsetEntry(file, 2);
        EXPECT_EQ(slice(file, maskPosition, file.size() - 256), expected) << slices << " slices";

        const BufferPtr read = importBytes(file);
        ASSERT_EQ(read->GetFrameCount(), 3u);
        // Runs over the expected bytes in the order in which they were built: x fastest, then y,
        // slice and frame.
        std::size_t i = 0;
        for (unsigned int f = 0; f < 3; ++f)
            for (unsigned int z = 0; z < slices; ++z)
                for (unsigned int y = 0; y < 3; ++y)
                    for (unsigned int x = 0; x < 9; ++x, ++i)
                        ASSERT_EQ(read->GetFrame(f)->GetMask(x, y, z), mask[i] == 1) << f << z << y << x;
    }
}

TEST(IM7Layout, PackedMaskIsZlibWithRemainderWhateverTheDataPackType)
{
    BufferPtr buffer(CreateBuffer());
    I_FrameImage* frame = buffer->CreateFrameImage(3, 3, 1, DT_WORD);
    frame->CreateMask();
    frame->SetMask(0, 1, 0, false);
    const Bytes mask = {1, 1, 1, 0, 1, 1, 1, 1, 1};
    for (const int packType : {1, 20})
    {
        const Bytes file = exportToBytes(buffer.get(), packType, false);
        Bytes expected;
        // The section starts with its own pack type, 2 for zlib, because the one in the header, 1
        // or 20, does not describe the mask.
        appendU32(expected, 2);
        const Bytes packed = zlibPacked(mask);
        appendU32(expected, std::uint32_t(packed.size()));
        expected.insert(expected.end(), packed.begin(), packed.end());
        // The packed stream already holds all 9 bytes; the last 3 follow again unpacked, as Rows
        // is (9 / 3) / 2 = 1 and covers only 6.
        expected.insert(expected.end(), mask.end() - 3, mask.end());
        EXPECT_EQ(slice(file, offsetEntry(file, 5), file.size() - 256), expected) << "pack type " << packType;
        EXPECT_EQ(offsetEntry(file, 2), 0u);
    }
}

TEST(IM7Layout, MaskPlanesCarryALosslessPackTypeEach)
{
    BufferPtr buffer = countingWordImage(2, 2);
    auto* second = buffer->GetFrame(1);
    second->CreateMask();
    second->SetMask(2, 1, 1, false);
    // 0: zlib for unpacked data; 3 (lossy 12 bits): zlib; 1 (IMX): IMX with remainder.
    for (const auto& [packType, maskPackType] : {std::pair{0, 2}, std::pair{3, 2}, std::pair{1, 1}})
    {
        SCOPED_TRACE(testing::Message() << "pack type " << packType);
        const Bytes file = exportToBytes(buffer.get(), packType, true);
        const std::uint64_t table = offsetEntry(file, 7);
        ASSERT_NE(table, 0u);
        for (int plane = 0; plane < 4; ++plane)
        {
            // Entry 7 leads to a table with one 64-bit position per plane, in the same order as
            // the pixel planes.
            const std::uint64_t position = u64At(file, table + 8 * std::size_t(plane));
            EXPECT_EQ(u32At(file, position), std::uint32_t(maskPackType));
            Bytes bytes(6, 1);
            // Plane 3 is slice 1 of frame 1; its pixel (2, 1) is byte 1 * 3 + 2 = 5. The other
            // planes are all valid.
            if (plane == 3)
                bytes[5] = 0;
            Bytes expected;
            if (maskPackType == 2)
            {
                const Bytes packed = zlibPacked(bytes);
                appendU32(expected, std::uint32_t(packed.size()));
                expected.insert(expected.end(), packed.begin(), packed.end());
            }
            else
                expected = imxPacked(bytes, 3, 1, false);
            // Rows (6 / 3) / 2 = 1: no remainder.
            EXPECT_EQ(slice(file, position + 4, position + 4 + expected.size()), expected);
        }
        // Only the masks are compared after reading, since pack type 3 may change pixel values.
        const BufferPtr read = importBytes(file);
        // Every frame of a file with mask planes gets a mask; frame 0's is all valid.
        ASSERT_TRUE(read->GetFrame(0)->HasMask());
        ASSERT_TRUE(read->GetFrame(1)->HasMask());
        for (unsigned int z = 0; z < 2; ++z)
            for (unsigned int y = 0; y < 2; ++y)
                for (unsigned int x = 0; x < 3; ++x)
                {
                    EXPECT_TRUE(read->GetFrame(0)->GetMask(x, y, z));
                    EXPECT_EQ(read->GetFrame(1)->GetMask(x, y, z), !(x == 2 && y == 1 && z == 1));
                }
    }
}

//! A temporary stream that the block functions write to and read from.
struct TempStream
{
    // The file of std::tmpfile vanishes when it is closed, so the destructor is the whole cleanup.
    TempStream() : file(std::tmpfile()) {}
    ~TempStream() { std::fclose(file); }
    Bytes contents() const
    {
        std::fflush(file);
        // The length is the current position, so this must be called with the stream at the end of
        // what was written. Reading it all leaves the position there again.
        const long end = std::ftell(file);
        Bytes bytes(static_cast<std::size_t>(end));
        // C streams need a positioning call between writing and reading; rewind serves as that
        // too.
        std::rewind(file);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
        return bytes;
    }
    FILE* file;
};

TEST(IM7Blocks, RemainderOptionKeepsTheBytesBeyondWholeRows)
{
    // 100 × 101 bytes with rows of 100: Rows 50 and a remainder of 100 bytes; 100 × 1
    // bytes: Rows 1 of 50 columns and no remainder.
    for (const auto& [length, columns, rows, remainder] :
         {std::tuple{10100ul, 100, 50, 100ul}, std::tuple{100ul, 50, 1, 0ul}})
    {
        SCOPED_TRACE(testing::Message() << "length " << length);
        Bytes data(length);
        // Only the values 0 and 1, like the bytes of a mask.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = patternByte(i, 3) & 1;
        TempStream stream;
        ASSERT_EQ(BufferIM7::CompressAndWriteData(stream.file, data.data(), length, BUFFER_PACK_IMX, 100, false, true),
                  0);
        Bytes expected = imxPacked(data, columns, rows, false);
        // The remainder is the end of the data, unpacked behind the stream; with a remainder of 0
        // nothing is added.
        expected.insert(expected.end(), data.end() - std::ptrdiff_t(remainder), data.end());
        EXPECT_EQ(stream.contents(), expected);

        std::rewind(stream.file);
        // 0xEE does not occur in the data, so bytes that the read leaves out show up in the
        // comparison.
        Bytes read(length, 0xEE);
        BufferIM7::ReadMainData(stream.file, read.data(), length, BUFFER_PACK_IMX, 100, false, true);
        EXPECT_EQ(read, data);
    }
}

TEST(IM7Blocks, PackTypesOutsideTheTableAreRefused)
{
    TempStream stream;
    const Bytes data(8, 1);
    // 21 and -1 lie just outside the range of pack types. The writer reports them by its return
    // value and must leave the stream empty, while the reader throws.
    EXPECT_EQ(BufferIM7::CompressAndWriteData(stream.file, data.data(), 8, BufferPackType_t(21), 4, true, false), -2);
    EXPECT_EQ(BufferIM7::CompressAndWriteData(stream.file, data.data(), 8, BufferPackType_t(-1), 4, true, false), -2);
    EXPECT_TRUE(stream.contents().empty());
    Bytes target(8);
    try
    {
        BufferIM7::ReadMainData(stream.file, target.data(), 8, BufferPackType_t(21), 4, false, false);
        FAIL() << "no exception";
    }
    catch (const RTE::Exception& e)
    {
        EXPECT_EQ(e.message(), QStringLiteral("Can't decompress this format yet."));
    }
}

TEST(IM7Format, BufferFormatsGiveDataTypeSizeAndPlanes)
{
    struct Case
    {
        int code;
        E_DataType type;
        unsigned long size;
        int planes;
        bool vector, three, four, peak;
    };
    // The peak flag goes with one more plane: code 1 has 9 planes and code 3 has 10, code 6 has 13
    // and code 5 has 14.
    const Case cases[] = {
        {0, DT_WORD, 2, 1, false, false, false, false},    {-10, DT_WORD, 2, 1, false, false, false, false},
        {-4, DT_WORD, 2, 1, false, false, false, false},   {-2, DT_BYTE, 1, 1, false, false, false, false},
        {-3, DT_FLOAT, 4, 1, false, false, false, false},  {-20, DT_FLOAT, 4, 1, false, false, false, false},
        {-5, DT_DOUBLE, 8, 1, false, false, false, false}, {-11, DT_RGB, 4, 1, false, false, false, false},
        {-21, DT_INT32, 4, 1, false, false, false, false}, {1, DT_FLOAT, 4, 9, true, false, true, false},
        {2, DT_FLOAT, 4, 2, true, false, false, false},    {3, DT_FLOAT, 4, 10, true, false, true, true},
        {4, DT_FLOAT, 4, 3, true, true, false, false},     {5, DT_FLOAT, 4, 14, true, true, true, true},
        {6, DT_FLOAT, 4, 13, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        unsigned long size = 0;
        int planes = 0;
        // The flags start as true, so where the table says false the function must really have
        // cleared them.
        bool vector = true, three = true, four = true, peak = true;
        EXPECT_EQ(BufferIM7::GetBufferFormat(BufferFormat_t(c.code), size, planes, vector, three, four, peak), c.type)
            << c.code;
        EXPECT_EQ(size, c.size) << c.code;
        EXPECT_EQ(planes, c.planes) << c.code;
        EXPECT_EQ(vector, c.vector) << c.code;
        EXPECT_EQ(three, c.three) << c.code;
        EXPECT_EQ(four, c.four) << c.code;
        EXPECT_EQ(peak, c.peak) << c.code;
    }
    // Codes from the gaps between the known ones and from beyond the last: each must throw instead
    // of falling back to a default type.
    for (const int code : {-1, -6, 7, -12, 100})
    {
        unsigned long size = 0;
        int planes = 0;
        bool vector, three, four, peak;
        EXPECT_THROW(BufferIM7::GetBufferFormat(BufferFormat_t(code), size, planes, vector, three, four, peak),
                     RTE::Exception)
            << code;
    }
}
} // namespace

namespace
{
TEST(IM7Layout, ZlibBlockOfManyLargeFramesIsOneStreamOfTheWholeData)
{
    // Planes larger than the pieces in which the block is packed and unpacked, with
    // stretches that pack well and others that do not.
    const unsigned int sizeX = 700, sizeY = 800, sizeZ = 2, frames = 3;
    BufferPtr buffer = makeImageBuffer(DT_WORD, sizeX, sizeY, sizeZ, frames, 11);
    Bytes data;
    for (unsigned int f = 0; f < frames; ++f)
        for (unsigned int z = 0; z < sizeZ; ++z)
        {
            auto* words =
                static_cast<std::uint16_t*>(dynamic_cast<I_FrameImage*>(buffer->GetFrame(f))->GetRawPointer(z));
            for (unsigned int i = 0; i < sizeX * sizeY; ++i)
                if ((i / 5000) % 3 != 0)
                    words[i] = static_cast<std::uint16_t>(i / 97 + f);
            // Taken after the words were changed, and in file order, so that data equals what the
            // writer has to pack.
            const Bytes plane = planeBytes(*buffer, f, z);
            data.insert(data.end(), plane.begin(), plane.end());
        }
    const Bytes packed = zlibPacked(data);
    Bytes block;
    appendU32(block, std::uint32_t(packed.size()));
    block.insert(block.end(), packed.begin(), packed.end());

    const Bytes file = exportToBytes(buffer.get(), 2, false);
    // Separate streams for planes or pieces would give other bytes than packing the whole data in
    // one call.
    EXPECT_EQ(slice(file, 256, 256 + block.size()), block);
    EXPECT_EQ(offsetEntry(file, 0), 256 + block.size());
    expectSamePixels(*buffer, *importBytes(file));
}
} // namespace
