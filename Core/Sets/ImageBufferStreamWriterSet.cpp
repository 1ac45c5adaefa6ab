/*
 * Passes buffers on to a BufferStreamWriter as they arrive and counts them; the count alone
 * answers the size queries and decides which index StoreBuffer takes next. The writer lives from
 * constructor to destructor, and pack types go straight to it. Callers must destroy this object
 * before they open the result, since only the destructor ends the writer.
 */
#include "Core/Sets/ImageBufferStreamWriterSet.h"

#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/StreamSet.h"

#include "Core/Common/Exception.h"

#include <QFileInfo>

namespace SetApi
{
// m_path is declared before m_writer and is therefore initialised first; the writer is built from
// it, so the order of the two members matters.
ImageBufferStreamWriterSet::ImageBufferStreamWriterSet(const QString& path, E_SetType setType)
    : m_path(C_SetUtilities::PrepareSetName(C_SetUtilities::AbsoluteSetPath(path))),
      m_writer(std::make_unique<BufferStreamWriter>(m_path, setType, BufferApi::BufferPackType_t(0))),
      m_setType(setType)
{
}

ImageBufferStreamWriterSet::~ImageBufferStreamWriterSet()
{
    // The writer completes the set's files before anybody hears of the set.
    m_writer.reset();
    try
    {
        C_SetFactory::Instance().NotifyOnCreate(m_path);
    }
    catch (...)
    {
        // A listener's failure must not escape a destructor; the set is on disk all the same.
    }
}

QString ImageBufferStreamWriterSet::GetTypeIdentifier() const
{
    return SET_IDENTIFIER_STREAMSET;
}

QString ImageBufferStreamWriterSet::GetPath() const
{
    return m_path;
}

QString ImageBufferStreamWriterSet::GetTitle() const
{
    return QFileInfo(m_path).fileName();
}

bool ImageBufferStreamWriterSet::IsOpen() const
{
    return true;
}

void ImageBufferStreamWriterSet::StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index)
{
    // With 3 buffers stored the only index accepted is 3, which makes the call equal to
    // AppendBuffer.
    if (index != m_count)
        RTE_THROW(RTE::VerificationFailed, QString{});
    m_writer->Store(buffer);
    // Counted after the writer returns, so a Store that throws leaves the count and the next
    // accepted index as they were.
    ++m_count;
}

void ImageBufferStreamWriterSet::AppendBuffer(const BufferApi::I_Buffer* buffer)
{
    m_writer->Store(buffer);
    ++m_count;
}

std::unique_ptr<BufferApi::I_Buffer> ImageBufferStreamWriterSet::LoadBuffer(unsigned int /*index*/) const
{
    RTE_THROW(RTE::LogicError, QString{});
}

bool ImageBufferStreamWriterSet::isEmpty() const
{
    return m_count == 0;
}

unsigned int ImageBufferStreamWriterSet::getSize() const
{
    return m_count;
}

void ImageBufferStreamWriterSet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    count = m_count;
    first = 0;
    // The count is unsigned: 0 - 1 would wrap to the largest index, hence the separate case.
    last = m_count == 0 ? 0 : m_count - 1;
}

I_Set::E_SetType ImageBufferStreamWriterSet::GetSetType() const
{
    return m_setType;
}

bool ImageBufferStreamWriterSet::SetPackTypeWord(BufferApi::BufferPackType_t packType)
{
    m_writer->SetCompressionTypeWord(packType);
    return true;
}

bool ImageBufferStreamWriterSet::SetPackTypeFloat(BufferApi::BufferPackType_t packType)
{
    m_writer->SetCompressionTypeFloat(packType);
    return false;
}

void ImageBufferStreamWriterSet::Close() {}
} // namespace SetApi
