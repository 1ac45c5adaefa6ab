#pragma once

// The single data block of an IM7/VC7 file (the frame data of every frame, written when
// the file has no plane table) read and written piece by piece in block order, so that
// frames take and give their data without the block being held whole where the pack
// type allows it: unpacked data go straight between file and frames, zlib and IMX blocks
// are packed and unpacked as a stream (the coder's state carried from one frame to the
// next), the other pack types as one piece.

#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Buffer2File.IM7/Container/ZlibBlockStream.h"
#include "Core/Common/WexbaseExport.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace RTE
{
class C_ImxLineEncoder;
struct C_ImxDecoderState;
} // namespace RTE

namespace IM7Container
{
class WEXBASE_EXPORT DataBlockReader
{
public:
    //! Starts reading a block of `length` unpacked bytes at the reader's position, framed
    //! by the pack type with the IMX lead-in; `columns` is the row width in elements. The
    //! pack types that are not read as a stream are unpacked here. The length must have
    //! been checked against the file (checkUnpackedLength).
    DataBlockReader(FileReader& reader, std::uint64_t length, int packType, int columns);
    ~DataBlockReader();
    DataBlockReader(const DataBlockReader&) = delete;
    DataBlockReader& operator=(const DataBlockReader&) = delete;

    //! The next `size` bytes of the block into the target.
    void read(void* target, std::uint64_t size);
    //! Passes the next `size` bytes.
    void skip(std::uint64_t size);
    //! Hands the memory of the bytes taken so far back to the system (one-piece blocks).
    void releaseTaken();
    //! A block unpacked in one piece (LZ4, fixed bits) from which nothing has been taken:
    //! its memory, which the caller then owns; nothing more can be read from here. Null
    //! for the other blocks and once bytes have been taken.
    std::unique_ptr<unsigned char[]> takeWhole();
    //! Checks that a zlib stream ends with the block and leaves the file position after it.
    void finish();

private:
    //! IMX blocks of whole rows: the packed bytes read in pieces.
    struct ImxStream;
    void readImx(unsigned char* target, std::uint64_t size);

    FileReader& m_reader;
    int m_packType;
    std::unique_ptr<unsigned char[]> m_block; // one-piece blocks
    const unsigned char* m_next = nullptr;
    bool m_taken = false; // the one-piece block has been handed out
    std::optional<ZlibBlockReader> m_zlib;
    std::unique_ptr<ImxStream> m_imx;
    std::unique_ptr<unsigned char[]> m_dropped; // streamed bytes passed by skip
    std::uint64_t m_droppedSize = 0;
};

class WEXBASE_EXPORT DataBlockWriter
{
public:
    //! Starts writing a block of `length` unpacked bytes at the writer's position, framed
    //! by the pack type with the IMX lead-in; `columns` is the row width in elements.
    //! RTE::Exception "Out of memory during compression" when a one-piece block finds no
    //! memory.
    DataBlockWriter(FileWriter& writer, std::uint64_t length, int packType, unsigned int columns);
    ~DataBlockWriter();
    DataBlockWriter(const DataBlockWriter&) = delete;
    DataBlockWriter& operator=(const DataBlockWriter&) = delete;

    //! The next bytes of the block.
    void write(const void* data, std::uint64_t size);
    //! Ends the block; returns writeBlock's result for one-piece blocks, 0 otherwise.
    int finish();

private:
    FileWriter& m_writer;
    std::uint64_t m_length;
    int m_packType;
    unsigned int m_columns;
    std::optional<ZlibBlockWriter> m_zlib;
    std::unique_ptr<RTE::C_ImxLineEncoder> m_imx;
    std::vector<unsigned char> m_partialRow;  // IMX: bytes of a row not yet complete
    std::unique_ptr<unsigned char[]> m_block; // one-piece blocks
    unsigned char* m_next = nullptr;
};
} // namespace IM7Container
