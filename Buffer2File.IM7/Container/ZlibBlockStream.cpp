/*
 * Packs and unpacks a zlib block of any size through one fixed buffer of ChunkSize bytes. The
 * writer reserves a 32-bit length, appends deflate output as pieces are added, and goes back to
 * fill in the length when finished. The reader takes the length first, then feeds inflate from the
 * file as callers ask for bytes. Both work at the file's current position, so nothing else may
 * move it between construction and Finish, which must come last.
 */
#include "Buffer2File.IM7/Container/ZlibBlockStream.h"

#include "Buffer2File.IM7/Container/Blocks.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ZlibCompression.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <zlib.h>

namespace IM7Container
{
namespace
{
//! Pieces of input and output are handed to zlib in chunks of this size.
constexpr std::size_t ChunkSize = 1u << 20;

constexpr const char* WriteFailed = "Can't write data to IM7 file.";

QString zlibText(int code)
{
    return QString::fromStdString(RTE::C_Zlib().GetErrorMessage(code));
}
} // namespace

// Held by pointer and not copied, because zlib's internal state points back to its z_stream.
struct ZlibBlockWriter::State
{
    z_stream stream{};
    std::vector<unsigned char> out = std::vector<unsigned char>(ChunkSize);
    std::uint64_t packed = 0;
    bool started = false;
};

bool ZlibBlockWriter::CanWrite(std::uint64_t length)
{
    return length <= std::numeric_limits<uLong>::max() &&
           compressBound(static_cast<uLong>(length)) <= std::numeric_limits<std::uint32_t>::max();
}

ZlibBlockWriter::ZlibBlockWriter(FileWriter& writer) : m_writer(writer), m_state(std::make_unique<State>())
{
    // The settings of zlib's one-call compress(), which the zlib codec uses.
    const int code = deflateInit(&m_state->stream, Z_DEFAULT_COMPRESSION);
    if (code != Z_OK)
        RTE_THROW(RTE::Exception, zlibText(code));
    m_state->started = true;
    m_lengthPosition = writer.position();
    writer.value<std::uint32_t>(0, WriteFailed); // the packed length, known at the end
}

ZlibBlockWriter::~ZlibBlockWriter()
{
    if (m_state->started)
        deflateEnd(&m_state->stream);
}

// Runs deflate until it has taken all pending input or, with Z_FINISH, has ended the stream. With
// 2.5 MiB of output due, it writes 1 MiB, 1 MiB and 0.5 MiB.
void ZlibBlockWriter::drain(int flush)
{
    z_stream& stream = m_state->stream;
    for (;;)
    {
        stream.next_out = m_state->out.data();
        stream.avail_out = static_cast<uInt>(m_state->out.size());
        const int code = deflate(&stream, flush);
        // Z_BUF_ERROR passes: if the last output filled the buffer exactly, the next call may find
        // nothing to do and produce 0 bytes.
        if (code == Z_STREAM_ERROR)
            RTE_THROW(RTE::Exception, zlibText(code));
        const std::size_t produced = m_state->out.size() - stream.avail_out;
        m_writer.write(m_state->out.data(), produced, WriteFailed);
        m_state->packed += produced;
        // Space left in the buffer means deflate ran out of input, not room. When finishing, that
        // is no proof of the end, so Z_STREAM_END decides.
        if (flush == Z_FINISH ? code == Z_STREAM_END : stream.avail_out != 0)
            return;
    }
}

void ZlibBlockWriter::Add(const void* data, std::uint64_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0)
    {
        // avail_in is a uInt, narrower than the 64-bit size, hence the cut into chunks.
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, ChunkSize));
        m_state->stream.next_in = const_cast<unsigned char*>(bytes);
        m_state->stream.avail_in = static_cast<uInt>(piece);
        drain(Z_NO_FLUSH);
        bytes += piece;
        size -= piece;
    }
}

void ZlibBlockWriter::Finish()
{
    // Add leaves no input behind, so what remains is the data deflate still holds back.
    m_state->stream.next_in = nullptr;
    m_state->stream.avail_in = 0;
    drain(Z_FINISH);
    const std::uint64_t end = m_writer.position();
    m_writer.seek(m_lengthPosition);
    m_writer.value<std::uint32_t>(static_cast<std::uint32_t>(m_state->packed), WriteFailed);
    // Without this seek, the next write would overwrite the start of the packed bytes.
    m_writer.seek(end);
}

struct ZlibBlockReader::State
{
    z_stream stream{};
    std::vector<unsigned char> in = std::vector<unsigned char>(ChunkSize);
    std::uint64_t left = 0; // packed bytes not yet read from the file
    bool started = false;
    bool ended = false;
};

ZlibBlockReader::ZlibBlockReader(FileReader& reader) : m_reader(reader), m_state(std::make_unique<State>())
{
    const std::uint64_t packed = readPackedLength(reader, Framing::Zlib, IncompleteData);
    if (packed > reader.remaining())
        IM7_THROW_DAMAGED(reader, IncompleteData);
    m_state->left = packed;
    // The position is now the first packed byte: at 100 with 50 packed bytes, the block ends at
    // 150.
    m_end = reader.position() + packed;
    const int code = inflateInit(&m_state->stream);
    if (code != Z_OK)
        RTE_THROW(RTE::Exception, zlibText(code));
    m_state->started = true;
}

ZlibBlockReader::~ZlibBlockReader()
{
    if (m_state->started)
        inflateEnd(&m_state->stream);
}

void ZlibBlockReader::throwZlib(int code) const
{
    IM7_THROW_DAMAGED(m_reader, zlibText(code));
}

void ZlibBlockReader::refill()
{
    z_stream& stream = m_state->stream;
    // Refilling while input remains would overwrite bytes inflate has not yet seen. Capping the
    // piece at `left` keeps reads inside the block.
    if (stream.avail_in != 0 || m_state->left == 0)
        return;
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(m_state->left, ChunkSize));
    m_reader.read(m_state->in.data(), piece);
    m_state->left -= piece;
    stream.next_in = m_state->in.data();
    stream.avail_in = static_cast<uInt>(piece);
}

void ZlibBlockReader::Read(void* target, std::uint64_t size)
{
    z_stream& stream = m_state->stream;
    auto* bytes = static_cast<unsigned char*>(target);
    while (size > 0)
    {
        if (m_state->ended)
            IM7_THROW_DAMAGED(m_reader, IncompleteData);
        refill();
        // The packed bytes are all read and the stream has not ended: it is cut short.
        if (stream.avail_in == 0)
            throwZlib(Z_DATA_ERROR);
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(size, ChunkSize));
        stream.next_out = bytes;
        stream.avail_out = static_cast<uInt>(room);
        const int code = inflate(&stream, Z_NO_FLUSH);
        // Z_NEED_DICT is positive, not one of zlib's error codes, but no dictionary is supplied
        // here, so decoding cannot go on.
        if (code == Z_NEED_DICT)
            throwZlib(Z_DATA_ERROR);
        // Z_BUF_ERROR means only that no progress was possible; the next round refills or reports
        // the cut.
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)
            throwZlib(code);
        const std::size_t produced = room - stream.avail_out;
        bytes += produced;
        size -= produced;
        // If bytes are still wanted, the next round throws.
        m_state->ended = code == Z_STREAM_END;
    }
}

void ZlibBlockReader::Finish()
{
    // The stream must end with the data the block holds: one more byte is more than it holds.
    if (!m_state->ended)
    {
        // Read can fill its target before inflate has processed the end of the stream, so `ended`
        // may still be false for a complete block. A spare byte of room lets inflate reach the end
        // and shows whether more data comes out.
        unsigned char extra = 0;
        z_stream& stream = m_state->stream;
        for (;;)
        {
            refill();
            stream.next_out = &extra;
            stream.avail_out = 1;
            const int code = inflate(&stream, Z_NO_FLUSH);
            if (code == Z_STREAM_END && stream.avail_out == 1)
                break;
            if (stream.avail_out == 0)
                throwZlib(Z_BUF_ERROR);
            if (code == Z_NEED_DICT || (code != Z_OK && code != Z_BUF_ERROR))
                throwZlib(code == Z_NEED_DICT ? Z_DATA_ERROR : code);
            if (stream.avail_in == 0 && m_state->left == 0)
                throwZlib(Z_DATA_ERROR);
        }
    }
    // Goes to the end given by the length field, even if the stream ended before using all packed
    // bytes.
    m_reader.seek(m_end);
}
} // namespace IM7Container
