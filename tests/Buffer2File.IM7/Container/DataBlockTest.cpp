// The single data block written and read piece by piece: for every pack type the pieces
// give the bytes of one block written in one call, read back in pieces of any size, and
// a damaged block fails as when it is read in one piece.

#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/DataBlock.h"

#include "../ScratchFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace IM7Container;
using TestSupport::le;
using TestSupport::ScratchFile;

namespace
{
constexpr unsigned int Columns = 301;

//! Words of small steps, single bytes, whole values and runs of jumps.
std::string wordData(std::size_t words)
{
    std::string data;
    for (std::size_t i = 0; i < words; ++i)
        data += le<std::uint16_t>(static_cast<std::uint16_t>(i % 700 < 300   ? 1000 + i % 5
                                                             : i % 700 < 500 ? i * 2654435761u >> 7
                                                                             : 5000 + 40 * (i % 3)));
    return data;
}

//! The block written by DataBlockWriter from pieces of the given sizes in turn.
std::string writtenInPieces(const std::string& data, int packType, const std::vector<std::size_t>& pieces)
{
    ScratchFile file;
    FileWriter writer(file);
    DataBlockWriter block(writer, data.size(), packType, Columns);
    for (std::size_t at = 0, i = 0; at < data.size(); ++i)
    {
        const std::size_t size = std::min(pieces[i % pieces.size()], data.size() - at);
        block.write(data.data() + at, size);
        at += size;
    }
    EXPECT_EQ(block.finish(), 0);
    return file.contents();
}

std::string writtenInOneCall(const std::string& data, int packType)
{
    ScratchFile file;
    FileWriter writer(file);
    EXPECT_EQ(writeBlock(writer, data.data(), data.size(), packType, Columns, true, false), 0);
    return file.contents();
}

//! The block read by DataBlockReader in pieces of the given sizes in turn, every third
//! piece passed; `end` receives the position after the block.
std::string readInPieces(const std::string& block, std::size_t length, int packType,
                         const std::vector<std::size_t>& pieces, std::uint64_t& end)
{
    ScratchFile file(block + "tail");
    FileReader reader(file);
    std::string data(length, '\0');
    DataBlockReader blockReader(reader, length, packType, int(Columns));
    for (std::size_t at = 0, i = 0; at < length; ++i)
    {
        const std::size_t size = std::min(pieces[i % pieces.size()], length - at);
        if (i % 3 == 2)
            blockReader.skip(size);
        else
            blockReader.read(data.data() + at, size);
        at += size;
    }
    blockReader.finish();
    end = reader.position();
    return data;
}

class IM7DataBlock : public ::testing::TestWithParam<int>
{
};

TEST_P(IM7DataBlock, PiecesGiveTheBytesOfOneCallAndReadBack)
{
    const int packType = GetParam();
    // 23 rows; pieces of whole rows, of odd sizes, and a row split over several pieces.
    const std::string data = wordData(std::size_t(Columns) * 23);
    const std::string block = writtenInOneCall(data, packType);
    for (const std::vector<std::size_t>& pieces :
         {std::vector<std::size_t>{data.size()}, {2 * Columns}, {1, 2, 3, 1001}, {7 * Columns + 1, 5}})
    {
        SCOPED_TRACE(testing::Message() << "first piece " << pieces.front());
        EXPECT_EQ(writtenInPieces(data, packType, pieces), block);
        std::uint64_t end = 0;
        const std::string read = readInPieces(block, data.size(), packType, pieces, end);
        EXPECT_EQ(end, block.size());
        // The passed pieces are not compared.
        for (std::size_t at = 0, i = 0; at < data.size(); ++i)
        {
            const std::size_t size = std::min(pieces[i % pieces.size()], data.size() - at);
            if (i % 3 != 2)
            {
                ASSERT_EQ(read.substr(at, size), data.substr(at, size)) << "at " << at;
            }
            at += size;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PackTypes, IM7DataBlock, ::testing::Values(0, 1, 2, 19, 20),
                         [](const ::testing::TestParamInfo<int>& info) { return "pack" + std::to_string(info.param); });

//! The message of the DamagedFile that reading the block throws, nothing when it reads.
std::optional<QString> damage(const std::string& block, std::size_t length, int packType, bool inPieces)
{
    try
    {
        std::uint64_t end = 0;
        if (inPieces)
            readInPieces(block, length, packType, {2 * Columns + 1}, end);
        else
        {
            ScratchFile file(block + "tail");
            FileReader reader(file);
            std::string data(length, '\0');
            readBlock(reader, data.data(), length, packType, int(Columns), true, false);
        }
    }
    catch (const DamagedFile& e)
    {
        return e.message();
    }
    return std::nullopt;
}

TEST(IM7DataBlock, DamagedImxStreamsFailAsInOnePiece)
{
    const std::string data = wordData(std::size_t(Columns) * 9);
    for (const int packType : {1, 19})
    {
        const std::string block = writtenInOneCall(data, packType);
        for (std::size_t cut = 0; cut < block.size(); cut += 37)
        {
            const std::string shorter = block.substr(0, cut);
            // Cut short, the block fails in either way alike (the bytes after it may still
            // complete a block cut within its last words).
            const std::optional<QString> whole = damage(shorter, data.size(), packType, false);
            if (cut <= block.size() / 2)
            {
                ASSERT_TRUE(whole.has_value()) << cut;
            }
            EXPECT_EQ(damage(shorter, data.size(), packType, true), whole) << cut;
        }
    }
}
} // namespace
