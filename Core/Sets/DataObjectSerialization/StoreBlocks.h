#pragma once

// Private to the set layer's buffer-file writer: the blocks it writes, each packed and
// framed by the container layer, with their failures reported as the writer's error
// data.

#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"

#include "Buffer2File.IM7/Container/FileWriter.h"
#include "Core/Common/WexbaseExport.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace IM7Container
{
class DataBlockWriter;
}

namespace PrivateBufferIM7
{
//! The error data of a failure, and of a success.
inline SetApi::StoreBufferLibFile::ErrorInfo failure(const QString& message, bool retryable = false)
{
    SetApi::StoreBufferLibFile::ErrorInfo error;
    error.message = message;
    error.retryable = retryable;
    return error;
}
inline SetApi::StoreBufferLibFile::ErrorInfo succeeded()
{
    SetApi::StoreBufferLibFile::ErrorInfo done;
    done.success = true;
    return done;
}

//! Packs `size` bytes with the codec of the pack type and writes the framed block at the
//! writer's position (the container's writeBlock): the IMX lead-in of pack types 1 and 19
//! with `imxPrefix`, the bytes after the packed rows unpacked with `rawTail`. `columns` is
//! the row width in elements. The outcome as error data: "Unknown compression type <code>"
//! for codes outside 0 to 20 and "Can't compress a data block without columns." for 0
//! columns (both before anything is written), "Missing compression plugin <type>", "Can't
//! compress data block of size <n> byte with compression type <type> (<code>)" (the only
//! retryable failure: the codec refuses a block of that size), "Out of memory", the codec's
//! own text, and "Can't write data to IM7 file.".
WEXBASE_EXPORT SetApi::StoreBufferLibFile::ErrorInfo compressAndWriteData(IM7Container::FileWriter& writer,
                                                                          const void* data, std::uint64_t size,
                                                                          int packType, unsigned int columns,
                                                                          bool imxPrefix, bool rawTail);

//! Runs a call of the container that writes through writeBlock (writeBlock itself,
//! writePackedMask, writeMaskPlane, a DataBlockWriter's finish) and gives its outcome as
//! error data with the messages of compressAndWriteData: its result 0 success, −1 "Out of
//! memory", −2 "Unknown compression type <packType>"; a codec's size refusal retryable with
//! `size` and `packType` in the message; a write the file did not take "Can't write data
//! to IM7 file."; a codec failure or a missing codec with the container's text. Exceptions
//! of other kinds pass.
WEXBASE_EXPORT SetApi::StoreBufferLibFile::ErrorInfo blockErrorInfo(IM7Container::FileWriter& writer, int packType,
                                                                    std::uint64_t size,
                                                                    const std::function<int()>& writeBlockCall);

//! The single block of a file (all frames, no plane table) written piece by piece in
//! block order, with the IMX lead-in and without a raw tail: bytes the same as one
//! compressAndWriteData of the whole block, which is never assembled where the framing
//! allows a stream (unpacked, zlib, IMX of whole rows). LZ4 and the fixed-bits codes are
//! packed in one piece by the container when the block is finished.
class WEXBASE_EXPORT WholeBufferBlockWriter
{
public:
    //! Starts a block of `length` bytes at the writer's position. A refused pack type, 0
    //! columns or a missing codec are recorded here, before anything is written.
    WholeBufferBlockWriter(IM7Container::FileWriter& writer, std::uint64_t length, int packType, unsigned int columns);
    ~WholeBufferBlockWriter();
    WholeBufferBlockWriter(const WholeBufferBlockWriter&) = delete;
    WholeBufferBlockWriter& operator=(const WholeBufferBlockWriter&) = delete;

    //! The next bytes of the block; false once a failure is recorded (later pieces are
    //! then passed over).
    bool write(const void* data, std::uint64_t size);
    //! Ends the block: the outcome of the whole block, with the messages of
    //! compressAndWriteData. A block given fewer or more bytes than its length fails.
    SetApi::StoreBufferLibFile::ErrorInfo finish();

private:
    void fail(const QString& message, bool retryable = false);

    IM7Container::FileWriter& m_writer;
    std::uint64_t m_length;
    std::uint64_t m_written = 0;
    int m_packType;
    std::unique_ptr<IM7Container::DataBlockWriter> m_block;
    SetApi::StoreBufferLibFile::ErrorInfo m_error;
    bool m_finished = false;
};
} // namespace PrivateBufferIM7
