#pragma once

// Zlib data blocks of IM7/VC7 files packed and unpacked piece by piece, so that a block of
// many frames never has to be held whole in memory. The bytes are those of the zlib codec,
// which packs a block in one call: deflate gives the same stream however its input is cut.

#include "Buffer2File.IM7/Container/FileReader.h"
#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Core/Common/WexbaseExport.h"

#include <cstdint>
#include <memory>

namespace IM7Container
{
//! Writes one zlib block (32-bit packed length, then the packed bytes) from pieces.
class WEXBASE_EXPORT ZlibBlockWriter
{
public:
    //! Whether a block of `length` bytes can be written so: its packed length must fit the
    //! 32-bit length field, which is written before the packed size is known.
    static bool CanWrite(std::uint64_t length);

    //! Starts the block at the writer's position. Throws RTE::Exception when zlib cannot start.
    explicit ZlibBlockWriter(FileWriter& writer);
    ~ZlibBlockWriter();
    ZlibBlockWriter(const ZlibBlockWriter&) = delete;
    ZlibBlockWriter& operator=(const ZlibBlockWriter&) = delete;

    //! Packs the next piece of the block.
    void Add(const void* data, std::uint64_t size);
    //! Ends the stream, writes the packed length into its field and leaves the file
    //! position after the block.
    void Finish();

private:
    struct State;
    void drain(int flush);
    FileWriter& m_writer;
    std::uint64_t m_lengthPosition;
    std::unique_ptr<State> m_state;
};

//! Reads one zlib block (32-bit packed length, or 0 and a 64-bit one) into pieces.
class WEXBASE_EXPORT ZlibBlockReader
{
public:
    //! Reads the length field at the reader's position; a packed length beyond the file
    //! throws DamagedFile.
    explicit ZlibBlockReader(FileReader& reader);
    ~ZlibBlockReader();
    ZlibBlockReader(const ZlibBlockReader&) = delete;
    ZlibBlockReader& operator=(const ZlibBlockReader&) = delete;

    //! Unpacks the next `size` bytes of the block into the target. A stream that ends
    //! early or corrupt data (with the zlib codec's text) throw DamagedFile.
    void Read(void* target, std::uint64_t size);
    //! Checks that the stream ends here (DamagedFile with the codec's text for Z_BUF_ERROR
    //! when it holds more data) and leaves the file position after the block.
    void Finish();

private:
    struct State;
    void refill();
    [[noreturn]] void throwZlib(int code) const;
    FileReader& m_reader;
    std::uint64_t m_end = 0;
    std::unique_ptr<State> m_state;
};
} // namespace IM7Container
