#include "Buffer2File.IM7/Container/DataBlock.h"

#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/FormatTable.h"

#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/IMXCompression.h"
#include "Core/Common/OperatingSystem/MemoryPages.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

namespace IM7Container
{
namespace
{
constexpr const char* WriteFailed = "Can't write data to IM7 file.";

//! Packed IMX bytes are read in pieces of this size.
constexpr std::size_t ImxChunkSize = std::size_t(1) << 20;

//! Whether an IMX block is packed and unpacked as a stream: whole rows of words, which
//! the codec takes in one call as they are (no rows left out, no bytes after them).
bool streamsImx(std::uint64_t length, int packType, std::uint64_t columns)
{
    const PackTypeInfo* info = packTypeOf(packType);
    if (info == nullptr || info->framing != Framing::Imx || columns == 0 || columns > INT_MAX ||
        length > std::numeric_limits<unsigned long>::max() / 2)
        return false;
    const std::uint64_t rows = length / columns / 2u;
    return rows >= 1 && rows < std::uint64_t(INT_MAX) && rows * columns * 2u == length;
}
} // namespace

struct DataBlockReader::ImxStream
{
    RTE::C_ImxDecoderState state;
    std::vector<unsigned char> in = std::vector<unsigned char>(ImxChunkSize + RTE::C_ImxDecoderState::LongestCode);
    const unsigned char* next = nullptr;
    const unsigned char* end = nullptr;
    std::uint64_t start = 0;      // file position of the packed bytes
    std::uint64_t packedLeft = 0; // packed bytes within the codec's size limit not read yet
    std::uint64_t consumed = 0;   // packed bytes decoded
    int carry = -1;               // the second byte of a word split between two reads
};

DataBlockReader::DataBlockReader(FileReader& reader, std::uint64_t length, int packType, int columns)
    : m_reader(reader), m_packType(packType)
{
    if (packType == BufferApi::BUFFER_PACK_NONE)
        return;
    if (packType == BufferApi::BUFFER_PACK_ZLIB)
    {
        createCodec(*packTypeOf(packType)); // as for every block: the codec must be there
        m_zlib.emplace(reader);
        return;
    }
    if (streamsImx(length, packType, std::uint64_t(std::max(columns, 0))))
    {
        createCodec(*packTypeOf(packType));
        // The lead-in: two bytes whose product is the number of bytes that follow them.
        unsigned char leadIn[2];
        reader.read(leadIn, sizeof leadIn);
        reader.skip(std::uint64_t(leadIn[0]) * leadIn[1]);
        m_imx = std::make_unique<ImxStream>();
        m_imx->state.wordsLeft = static_cast<unsigned long>(length / 2u);
        m_imx->start = reader.position();
        m_imx->packedLeft = std::min<std::uint64_t>(RTE::C_IMX().GetCompressionSizeLimit(length), reader.remaining());
        m_imx->next = m_imx->end = m_imx->in.data();
        return;
    }
    m_block = allocateBytes(length, "Out of memory when reading the packed data.");
    // LZ4 fills the whole block or fails; the word codecs leave the bytes after their
    // last whole row as they are.
    if (packType != BufferApi::BUFFER_PACK_LZ4)
        std::memset(m_block.get(), 0, length);
    readBlock(reader, m_block.get(), length, packType, columns, true, false);
    m_next = m_block.get();
}

DataBlockReader::~DataBlockReader() = default;

void DataBlockReader::readImx(unsigned char* target, std::uint64_t size)
{
    ImxStream& stream = *m_imx;
    const auto decode = [&](unsigned char* out, unsigned char* outEnd) {
        while (out != outEnd)
        {
            const unsigned char* before = stream.next;
            const int result =
                RTE::DecodeImxPiece(stream.state, stream.next, stream.end, stream.packedLeft == 0, out, outEnd);
            stream.consumed += std::uint64_t(stream.next - before);
            if (result == RTE::C_IMX::Success)
                continue;
            if (result != RTE::C_IMX::NeedInput)
                IM7_THROW_DAMAGED(m_reader, QString::fromStdString(RTE::C_IMX().GetErrorMessage(result)), stream.start);
            // The bytes not yet decoded move to the front, the next piece of the file follows them.
            const std::size_t kept = std::size_t(stream.end - stream.next);
            std::memmove(stream.in.data(), stream.next, kept);
            const std::size_t piece = std::size_t(std::min<std::uint64_t>(stream.packedLeft, stream.in.size() - kept));
            m_reader.read(stream.in.data() + kept, piece);
            stream.packedLeft -= piece;
            stream.next = stream.in.data();
            stream.end = stream.in.data() + kept + piece;
        }
    };
    unsigned char* out = target;
    unsigned char* const end = target + size;
    if (stream.carry >= 0 && out != end)
    {
        *out++ = static_cast<unsigned char>(stream.carry);
        stream.carry = -1;
    }
    unsigned char* const wholeWords = out + ((end - out) & ~std::ptrdiff_t(1));
    decode(out, wholeWords);
    if (wholeWords != end)
    {
        // A word split between this read and the next.
        unsigned char word[2];
        decode(word, word + 2);
        end[-1] = word[0];
        stream.carry = word[1];
    }
}

void DataBlockReader::read(void* target, std::uint64_t size)
{
    if (m_taken)
        RTE_THROW(RTE::LogicError, QStringLiteral("The data block has been handed out whole."));
    if (m_imx)
        readImx(static_cast<unsigned char*>(target), size);
    else if (m_block)
    {
        std::memcpy(target, m_next, size);
        m_next += size;
    }
    else if (m_zlib)
        m_zlib->Read(target, size);
    else
        m_reader.read(target, size);
}

void DataBlockReader::skip(std::uint64_t size)
{
    if (m_taken)
        RTE_THROW(RTE::LogicError, QStringLiteral("The data block has been handed out whole."));
    if (m_block)
        m_next += size;
    else if (m_zlib || m_imx)
    {
        if (m_droppedSize < size)
        {
            m_dropped = allocateBytes(size, "Out of memory when reading the packed data.");
            m_droppedSize = size;
        }
        read(m_dropped.get(), size);
    }
    else
        m_reader.skip(size);
}

void DataBlockReader::releaseTaken()
{
    if (m_block)
        RTE::MemoryPages::Release(m_block.get(), m_next);
}

std::unique_ptr<unsigned char[]> DataBlockReader::takeWhole()
{
    if (!m_block || m_next != m_block.get())
        return nullptr;
    m_next = nullptr;
    m_taken = true;
    return std::move(m_block);
}

void DataBlockReader::finish()
{
    if (m_zlib)
        m_zlib->Finish();
    // IMX: the block ends with the last packed byte the words took.
    if (m_imx)
        m_reader.seek(m_imx->start + m_imx->consumed);
}

DataBlockWriter::DataBlockWriter(FileWriter& writer, std::uint64_t length, int packType, unsigned int columns)
    : m_writer(writer), m_length(length), m_packType(packType), m_columns(columns)
{
    if (packType == BufferApi::BUFFER_PACK_NONE)
        return;
    if (packType == BufferApi::BUFFER_PACK_ZLIB && ZlibBlockWriter::CanWrite(length))
    {
        m_zlib.emplace(writer);
        return;
    }
    if (streamsImx(length, packType, columns))
    {
        const PackTypeInfo& info = *packTypeOf(packType);
        createCodec(info);
        writer.write(ImxLeadIn, sizeof ImxLeadIn, WriteFailed);
        m_imx = std::make_unique<RTE::C_ImxLineEncoder>(
            columns, info.parallel,
            [&writer](const unsigned char* bytes, std::size_t size) { writer.write(bytes, size, WriteFailed); });
        return;
    }
    m_block = allocateBytes(length, "Out of memory during compression");
    m_next = m_block.get();
}

DataBlockWriter::~DataBlockWriter() = default;

void DataBlockWriter::write(const void* data, std::uint64_t size)
{
    if (m_imx)
    {
        // Whole rows go to the coder; the bytes of a row split between writes wait for the rest.
        const auto* bytes = static_cast<const unsigned char*>(data);
        const std::uint64_t rowBytes = 2u * std::uint64_t(m_columns);
        if (!m_partialRow.empty())
        {
            const std::uint64_t taken = std::min<std::uint64_t>(rowBytes - m_partialRow.size(), size);
            m_partialRow.insert(m_partialRow.end(), bytes, bytes + taken);
            bytes += taken;
            size -= taken;
            if (m_partialRow.size() < rowBytes)
                return;
            m_imx->AddLines(m_partialRow.data(), 1);
            m_partialRow.clear();
        }
        const std::uint64_t rows = size / rowBytes;
        m_imx->AddLines(bytes, static_cast<unsigned long>(rows));
        m_partialRow.assign(bytes + rows * rowBytes, bytes + size);
    }
    else if (m_block)
    {
        std::memcpy(m_next, data, size);
        m_next += size;
    }
    else if (m_zlib)
        m_zlib->Add(data, size);
    else
        m_writer.write(data, size, WriteFailed);
}

int DataBlockWriter::finish()
{
    if (m_zlib)
        m_zlib->Finish();
    if (m_imx)
        m_imx->Finish();
    if (!m_block)
        return 0;
    return writeBlock(m_writer, m_block.get(), m_length, m_packType, m_columns, true, false);
}
} // namespace IM7Container
