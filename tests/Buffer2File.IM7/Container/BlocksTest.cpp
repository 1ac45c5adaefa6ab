// Packed blocks of IM7/VC7 files without any buffer: every pack type reads back what it
// writes, the framing bytes are those of the layout, and a block that does not fit its
// file is refused with DamagedFile.

#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/ZlibBlockStream.h"

#include "../ScratchFile.h"

#include "Core/Common/Compression.h"
#include "Core/Common/FixedBitsOfWordCompression.h"
#include "Core/Common/LZ4Compression.h"
#include "Core/Common/ZlibCompression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace IM7Container;
using TestSupport::le;
using TestSupport::ScratchFile;

namespace
{
//! 16-bit words of small steps, single bytes and whole values.
std::string wordData(std::size_t words)
{
    std::string data;
    for (std::size_t i = 0; i < words; ++i)
        data += le<std::uint16_t>(static_cast<std::uint16_t>(i % 30 < 10 ? 1000 + i % 5 : i * 2654435761u >> 7));
    return data;
}

std::string written(const std::string& data, int packType, unsigned int columns, bool leadIn, bool remainder)
{
    ScratchFile file;
    FileWriter writer(file);
    EXPECT_EQ(writeBlock(writer, data.data(), data.size(), packType, columns, leadIn, remainder), 0) << packType;
    return file.contents();
}

std::string readBack(const std::string& block, std::size_t length, int packType, int columns, bool leadIn,
                     bool remainder, std::uint64_t* end = nullptr)
{
    ScratchFile file(block + "tail");
    FileReader reader(file);
    std::string data(length, '\0');
    readBlock(reader, data.data(), length, packType, columns, leadIn, remainder);
    if (end != nullptr)
        *end = reader.position();
    return data;
}

class IM7LosslessBlocks : public ::testing::TestWithParam<int>
{
};

TEST_P(IM7LosslessBlocks, ReadBackWhatIsWrittenAndEndWhereTheBlockEnds)
{
    const int packType = GetParam();
    // 13 columns of 7 rows and 5 remainder bytes; with and without lead-in and remainder.
    const std::string data = wordData(13 * 7) + "rest!";
    for (const bool leadIn : {false, true})
        for (const bool remainder : {false, true})
        {
            // Without the remainder option the block holds whole rows of words.
            const std::string input = remainder ? data : data.substr(0, 13 * 7 * 2);
            const std::string block = written(input, packType, 13, leadIn, remainder);
            std::uint64_t end = 0;
            EXPECT_EQ(readBack(block, input.size(), packType, 13, leadIn, remainder, &end), input)
                << leadIn << remainder;
            // Only IMX blocks are read with their remainder bytes; the others hold them packed.
            const bool imx = packType == 1 || packType == 19;
            const std::uint64_t tail = remainder && !imx ? blockShape(input.size(), 13, true).remainder : 0;
            EXPECT_EQ(end, block.size() - tail) << leadIn << remainder;
        }
}

INSTANTIATE_TEST_SUITE_P(PackTypes, IM7LosslessBlocks, ::testing::Values(0, 1, 2, 19, 20),
                         [](const ::testing::TestParamInfo<int>& info) { return "pack" + std::to_string(info.param); });

TEST(IM7Blocks, Framing)
{
    const std::string data = wordData(40);

    // zlib: the 32-bit packed length, then the codec's bytes.
    const std::string zlib = written(data, 2, 8, true, false);
    EXPECT_EQ(zlib.substr(0, 4), le<std::uint32_t>(std::uint32_t(zlib.size() - 4)));
    RTE::C_Zlib zlibCodec;
    std::string expected(zlibCodec.GetCompressionSizeLimit(data.size()), '\0');
    unsigned long size = expected.size();
    ASSERT_EQ(zlibCodec.Compress(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                 reinterpret_cast<unsigned char*>(expected.data()), size),
              0);
    EXPECT_EQ(zlib.substr(4), expected.substr(0, size));
    // A 32-bit 0 announces a 64-bit length.
    const std::string longForm = le<std::uint32_t>(0) + le<std::uint64_t>(zlib.size() - 4) + zlib.substr(4);
    EXPECT_EQ(readBack(longForm, data.size(), 2, 8, false, false), data);

    // LZ4: the 64-bit packed length.
    const std::string lz4 = written(data, 20, 8, true, false);
    EXPECT_EQ(lz4.substr(0, 8), le<std::uint64_t>(lz4.size() - 8));

    // IMX: the lead-in 1, 1, 0 only where asked for; the reader skips a × b bytes after
    // the two lead-in bytes a and b.
    const std::string imx = written(data, 1, 8, false, false);
    EXPECT_EQ(written(data, 1, 8, true, false), std::string("\1\1\0", 3) + imx);
    EXPECT_EQ(readBack(std::string("\2\3", 2) + "skipme" + imx, data.size(), 1, 8, true, false), data);

    // Unpacked: the bytes as they are, the remainder written again after them.
    EXPECT_EQ(written(data + "xyz", 0, 8, false, true), data + "xyz" + "xyz");

    // Fixed bits: exactly as many bytes as the codec's size limit.
    RTE::C_FixedBitsOfWord fixed;
    RTE::ParameterMap settings{{"FixedBits", 12}, {"Columns", 8}, {"Rows", 5}};
    fixed.SetParameters(settings);
    EXPECT_EQ(written(data, 3, 8, true, false).size(), fixed.GetCompressionSizeLimit(data.size()));
}

TEST(IM7Blocks, Shapes)
{
    // A mask block of 100 × 101 bytes: 50 rows of 100 words and 100 bytes left; one of
    // 100 × 1 bytes: a single row of 50 words.
    const struct
    {
        std::uint64_t length;
        int columns;
        bool remainder;
        BlockShape shape;
    } cases[] = {
        {100 * 101, 100, true, {100, 50, 100}},
        {100, 100, true, {50, 1, 0}},
        {100 * 101, 100, false, {100, 50, 0}},
        {7, 3, true, {3, 1, 1}},
        {1, 1, true, {0, 1, 1}},
        {10, 0, true, {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        const BlockShape shape = blockShape(c.length, c.columns, c.remainder);
        EXPECT_EQ(shape.columns, c.shape.columns) << c.length << "/" << c.columns;
        EXPECT_EQ(shape.rows, c.shape.rows) << c.length << "/" << c.columns;
        EXPECT_EQ(shape.remainder, c.shape.remainder) << c.length << "/" << c.columns;
    }
}

TEST(IM7Blocks, PackTypesAndTheirCodecs)
{
    for (int code = 0; code <= 20; ++code)
    {
        const PackTypeInfo* info = packTypeOf(code);
        ASSERT_NE(info, nullptr) << code;
        EXPECT_EQ(info->code, code);
        EXPECT_NE(createCodec(*info), nullptr) << code;
        EXPECT_EQ(isWordPackType(code), code == 1 || (code >= 3 && code <= 19)) << code;
    }
    EXPECT_EQ(packTypeOf(-1), nullptr);
    EXPECT_EQ(packTypeOf(21), nullptr);
    EXPECT_EQ(packTypeOf(4096), nullptr);
    // Fixed bits 3 to 10 saturate, 11 to 18 repeat them with wrapping.
    EXPECT_EQ(packTypeOf(5)->fixedBits, 12);
    EXPECT_EQ(packTypeOf(5)->fixedStart, 4);
    EXPECT_FALSE(packTypeOf(5)->fixedWrapping);
    EXPECT_EQ(packTypeOf(17)->fixedBits, 8);
    EXPECT_EQ(packTypeOf(17)->fixedStart, 6);
    EXPECT_TRUE(packTypeOf(17)->fixedWrapping);
    EXPECT_TRUE(packTypeOf(19)->parallel);
    // Each codec's expansion bound is its own.
    EXPECT_EQ(packTypeOf(2)->maximalExpansion, RTE::C_Zlib::MaximalExpansion);
    EXPECT_EQ(packTypeOf(20)->maximalExpansion, RTE::C_LZ4::MaximalExpansion);
    EXPECT_EQ(unpackedLimit(0, 100), 100u);
    EXPECT_EQ(unpackedLimit(2, 100), 100u * RTE::C_Zlib::MaximalExpansion + 1024u);
    EXPECT_EQ(unpackedLimit(2, ~std::uint64_t(0)), ~std::uint64_t(0));

    // Writing refuses codes outside 0 to 20 without writing anything.
    ScratchFile file;
    FileWriter writer(file);
    EXPECT_EQ(writeBlock(writer, "abcd", 4, 21, 2, false, false), -2);
    EXPECT_EQ(file.contents(), "");
}

TEST(IM7Blocks, MaskFraming)
{
    // A packed mask section: pack type 2, then the zlib block with the remainder option.
    const std::string mask = std::string(55, '\1') + std::string(46, '\0');
    ScratchFile file;
    FileWriter writer(file);
    ASSERT_EQ(writePackedMask(writer, reinterpret_cast<const unsigned char*>(mask.data()), mask.size(), 10), 0);
    const std::string section = file.contents();
    EXPECT_EQ(section.substr(0, 4), le<std::uint32_t>(2));
    FileReader reader(file);
    std::string read(mask.size(), '\7');
    readPackedMask(reader, reinterpret_cast<unsigned char*>(read.data()), read.size());
    EXPECT_EQ(read, mask);

    // Pack types other than zlib and LZ4 leave the bytes as they are.
    ScratchFile other(le<std::uint32_t>(1) + "whatever");
    FileReader otherReader(other);
    std::string untouched = "keep";
    readPackedMask(otherReader, reinterpret_cast<unsigned char*>(untouched.data()), untouched.size());
    EXPECT_EQ(untouched, "keep");

    // Mask planes carry their own pack type: a lossless one.
    EXPECT_EQ(maskPlanePackType(0, 100), 2);
    EXPECT_EQ(maskPlanePackType(1, 100), 1);
    EXPECT_EQ(maskPlanePackType(1, 1), 2);
    EXPECT_EQ(maskPlanePackType(7, 100), 2);
    EXPECT_EQ(maskPlanePackType(20, 100), 20);
    ScratchFile planes;
    FileWriter planeWriter(planes);
    ASSERT_EQ(writeMaskPlane(planeWriter, reinterpret_cast<const unsigned char*>(mask.data()), mask.size(), 1, 10), 0);
    EXPECT_EQ(planes.contents().substr(0, 4), le<std::uint32_t>(1));
    FileReader planeReader(planes);
    std::string plane(mask.size(), '\7');
    readMaskPlane(planeReader, reinterpret_cast<unsigned char*>(plane.data()), plane.size(), 10);
    EXPECT_EQ(plane, mask);
}

TEST(IM7Blocks, ZlibStreamsGiveTheCodecsBytes)
{
    // A block written in pieces is the block the codec writes in one call, and reads in
    // pieces of other sizes.
    const std::string data = wordData(5000);
    ScratchFile file;
    FileWriter writer(file);
    {
        ZlibBlockWriter zlib(writer);
        zlib.Add(data.data(), 777);
        zlib.Add(data.data() + 777, data.size() - 777);
        zlib.Finish();
    }
    const std::string block = file.contents();
    EXPECT_EQ(block, written(data, 2, 100, false, false));
    FileReader reader(file);
    ZlibBlockReader zlib(reader);
    std::string read(data.size(), '\0');
    zlib.Read(read.data(), 4000);
    zlib.Read(read.data() + 4000, data.size() - 4000);
    zlib.Finish();
    EXPECT_EQ(read, data);
    EXPECT_EQ(reader.position(), block.size());

    // A stream that holds more than is read is refused when it is finished.
    FileReader again(file);
    again.seek(0);
    ZlibBlockReader partial(again);
    partial.Read(read.data(), 100);
    EXPECT_THROW(partial.Finish(), DamagedFile);
}

//! What reading the bytes as a block throws: the exception's type must be DamagedFile.
std::optional<DamagedFile> damage(const std::string& block, std::size_t length, int packType, bool leadIn = false,
                                  bool remainder = false)
{
    try
    {
        readBack(block, length, packType, 8, leadIn, remainder);
    }
    catch (const DamagedFile& e)
    {
        return e;
    }
    return std::nullopt;
}

TEST(IM7Blocks, BlocksThatDoNotFitTheFileAreDamaged)
{
    const std::string data = wordData(64);
    const std::string zlib = written(data, 2, 8, false, false);
    const std::string lz4 = written(data, 20, 8, false, false);
    const std::string imx = written(data, 1, 8, false, false);
    const struct
    {
        const char* name;
        std::string block;
        int packType;
        bool leadIn;
        bool remainder;
        const char* message; // null: the codec's text
    } cases[] = {
        {"unpacked beyond the file", std::string(10, 'x'), 0, false, false, IncompleteData},
        {"zlib length beyond the file", le<std::uint32_t>(1u << 30) + zlib.substr(4), 2, false, false, IncompleteData},
        {"zlib 64-bit length beyond the file", le<std::uint32_t>(0) + le<std::uint64_t>(~0ull) + zlib.substr(4), 2,
         false, false, IncompleteData},
        {"zlib data damaged", le<std::uint32_t>(8) + "\x78\x9c\xff\xff\xff\xff\xff\xff", 2, false, false, nullptr},
        {"zlib data too short for the block", written(data.substr(0, 64), 2, 8, false, false), 2, false, false,
         IncompleteData},
        {"lz4 length beyond the file", le<std::uint64_t>(1ull << 40) + lz4.substr(8), 20, false, false, IncompleteData},
        {"lz4 data damaged", le<std::uint64_t>(6) + "\xff\xff\xff\xff\xff\xff", 20, false, false, nullptr},
        {"imx lead-in beyond the file", std::string("\xff\xff", 2) + imx, 1, true, false, IncompleteData},
        {"imx stream cut", imx.substr(0, imx.size() / 2), 1, false, false, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The file is the block and four more bytes ("tail").
        const std::optional<DamagedFile> failure = damage(c.block, data.size(), c.packType, c.leadIn, c.remainder);
        ASSERT_TRUE(failure.has_value());
        if (c.message != nullptr)
        {
            EXPECT_EQ(failure->message(), QString::fromLatin1(c.message));
        }
        EXPECT_EQ(failure->section(), QStringLiteral("file"));
        EXPECT_LE(failure->offset(), c.block.size() + 4);
    }
    // Codes outside 0 to 20 are a format this reader does not know, not a damaged file.
    EXPECT_THROW(readBack(zlib, data.size(), 21, 8, false, false), RTE::Exception);
}

TEST(IM7Blocks, UnpackedLengthsAreBoundedByTheFile)
{
    ScratchFile file(std::string(100, 'x'));
    FileReader reader(file);
    EXPECT_NO_THROW(checkUnpackedLength(reader, 100, 0, SectionEnds));
    EXPECT_THROW(checkUnpackedLength(reader, 101, 0, SectionEnds), DamagedFile);
    EXPECT_NO_THROW(checkUnpackedLength(reader, 100 * RTE::C_LZ4::MaximalExpansion + 1024, 20, SectionEnds));
    EXPECT_THROW(checkUnpackedLength(reader, 100 * RTE::C_LZ4::MaximalExpansion + 1025, 20, SectionEnds), DamagedFile);
    EXPECT_THROW(checkUnpackedLength(reader, ~std::uint64_t(0), 2, SectionEnds), DamagedFile);
}
} // namespace
