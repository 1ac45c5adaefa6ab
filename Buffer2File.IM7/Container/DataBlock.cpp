#include "Buffer2File.IM7/Container/DataBlock.h"

#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/FormatTable.h"

#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/MemoryPages.h"

#include <cstring>

namespace IM7Container
{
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
    m_block = allocateBytes(length, "Out of memory when reading the packed data.");
    std::memset(m_block.get(), 0, length);
    readBlock(reader, m_block.get(), length, packType, columns, true, false);
    m_next = m_block.get();
}

DataBlockReader::~DataBlockReader() = default;

void DataBlockReader::read(void* target, std::uint64_t size)
{
    if (m_block)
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
    if (m_block)
        m_next += size;
    else if (m_zlib)
    {
        if (m_droppedSize < size)
        {
            m_dropped = allocateBytes(size, "Out of memory when reading the packed data.");
            m_droppedSize = size;
        }
        m_zlib->Read(m_dropped.get(), size);
    }
    else
        m_reader.skip(size);
}

void DataBlockReader::releaseTaken()
{
    if (m_block)
        RTE::MemoryPages::Release(m_block.get(), m_next);
}

void DataBlockReader::finish()
{
    if (m_zlib)
        m_zlib->Finish();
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
    m_block = allocateBytes(length, "Out of memory during compression");
    m_next = m_block.get();
}

DataBlockWriter::~DataBlockWriter() = default;

void DataBlockWriter::write(const void* data, std::uint64_t size)
{
    if (m_block)
    {
        std::memcpy(m_next, data, size);
        m_next += size;
    }
    else if (m_zlib)
        m_zlib->Add(data, size);
    else
        m_writer.write(data, size, "Can't write data to IM7 file.");
}

int DataBlockWriter::finish()
{
    if (m_zlib)
        m_zlib->Finish();
    if (!m_block)
        return 0;
    return writeBlock(m_writer, m_block.get(), m_length, m_packType, m_columns, true, false);
}
} // namespace IM7Container
