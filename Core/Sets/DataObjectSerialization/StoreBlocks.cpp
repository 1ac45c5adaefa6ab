/*
 * Writes data blocks through the container layer and turns each outcome, whether a return code or
 * an exception, into an ErrorInfo. A block goes out either in one call, compressAndWriteData, or
 * in pieces through WholeBufferBlockWriter: construct, write until the declared length is reached,
 * then finish. Both ways share the checks of refusal and the translation in blockErrorInfo and
 * fromException, so they report the same texts. The piecewise writer holds its container block
 * only while it can still accept data; once that pointer is null, the recorded error decides the
 * result.
 */
#include "Core/Sets/DataObjectSerialization/StoreBlocks.h"

#include "Buffer2File.IM7/Container/Blocks.h"
#include "Buffer2File.IM7/Container/DataBlock.h"

#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"

#include <cstdio>
#include <new>
#include <optional>

namespace PrivateBufferIM7
{
using ErrorInfo = SetApi::StoreBufferLibFile::ErrorInfo;

namespace
{
// Also compared with the start of exception messages in fromException, so the text must stay equal
// to the one the container throws.
const char* const WriteFailed = "Can't write data to IM7 file.";

//! The refusals decided before anything is written: the pack type, the columns and the
//! codec. Empty when the block can be written.
std::optional<ErrorInfo> refusal(int packType, unsigned int columns)
{
    // The pack type is looked up first because the codec check needs its entry. An unknown type
    // together with 0 columns is therefore reported as an unknown type.
    const IM7Container::PackTypeInfo* info = IM7Container::packTypeOf(packType);
    if (info == nullptr)
        return failure(QStringLiteral("Unknown compression type %1").arg(packType));
    if (columns == 0)
        return failure(QStringLiteral("Can't compress a data block without columns."));
    // The codec created here serves only as a test and is dropped at once.
    if (!RTE::CreateCompression(info->pluginType))
        return failure(QStringLiteral("Missing compression plugin ") + QString::fromLatin1(info->pluginType));
    return std::nullopt;
}

//! The error data of an exception of the container's block writing: a codec that refuses
//! the block's size (retryable), a write the file did not take, the codec's own text.
ErrorInfo fromException(IM7Container::FileWriter& writer, int packType, std::uint64_t size)
{
    try
    {
        // Rethrows the exception being handled, so this function may only be called from inside a
        // catch block; without an active exception the program would terminate. Kinds not caught
        // below leave the function.
        throw;
    }
    catch (const RTE::DataSizeTooLargeForCompression&)
    {
        const IM7Container::PackTypeInfo* info = IM7Container::packTypeOf(packType);
        return failure(QStringLiteral("Can't compress data block of size %1 byte with compression type %2 (%3)")
                           .arg(size)
                           .arg(QString::fromLatin1(info != nullptr ? info->pluginType : ""))
                           .arg(packType),
                       true);
    }
    catch (const std::bad_alloc&)
    {
        return failure(QStringLiteral("Out of memory"));
    }
    catch (const RTE::Exception& error)
    {
        // The container reports a short write and a codec failure both as an exception: the
        // stream's error flag tells them apart.
        if (writer.file() == nullptr || std::ferror(writer.file()) != 0 ||
            error.message().startsWith(QString::fromLatin1(WriteFailed)))
            return failure(QString::fromLatin1(WriteFailed));
        // Reduces a longer container message to the same plain text that bad_alloc gives.
        if (error.message().startsWith(QStringLiteral("Out of memory")))
            return failure(QStringLiteral("Out of memory"));
        return failure(error.message());
    }
}
} // namespace

ErrorInfo blockErrorInfo(IM7Container::FileWriter& writer, int packType, std::uint64_t size,
                         const std::function<int()>& writeBlockCall)
{
    try
    {
        switch (writeBlockCall())
        {
        case 0:
            return succeeded();
        case -1:
            return failure(QStringLiteral("Out of memory"));
        // Any result other than 0 and −1 ends here, not just −2.
        default:
            return failure(QStringLiteral("Unknown compression type %1").arg(packType));
        }
    }
    catch (...)
    {
        return fromException(writer, packType, size);
    }
}

ErrorInfo compressAndWriteData(IM7Container::FileWriter& writer, const void* data, std::uint64_t size, int packType,
                               unsigned int columns, bool imxPrefix, bool rawTail)
{
    if (auto refused = refusal(packType, columns))
        return *refused;
    return blockErrorInfo(writer, packType, size, [&] {
        return IM7Container::writeBlock(writer, data, size, packType, columns, imxPrefix, rawTail);
    });
}

WholeBufferBlockWriter::WholeBufferBlockWriter(IM7Container::FileWriter& writer, std::uint64_t length, int packType,
                                               unsigned int columns)
    : m_writer(writer), m_length(length), m_packType(packType)
{
    // After a refusal no container block exists, so write returns false and finish hands back the
    // error stored here.
    if (auto refused = refusal(packType, columns))
    {
        m_error = *refused;
        return;
    }
    try
    {
        m_block = std::make_unique<IM7Container::DataBlockWriter>(writer, length, packType, columns);
    }
    catch (...)
    {
        m_error = fromException(writer, packType, length);
    }
}

WholeBufferBlockWriter::~WholeBufferBlockWriter() = default;

void WholeBufferBlockWriter::fail(const QString& message, bool retryable)
{
    m_error = failure(message, retryable);
    m_block.reset();
}

bool WholeBufferBlockWriter::write(const void* data, std::uint64_t size)
{
    if (!m_block || m_finished)
        return false;
    // Compared with the room left rather than as a sum, which could overflow; m_written never
    // exceeds m_length, so the subtraction cannot wrap. With length 100 and 60 written, a piece of
    // 50 is refused because only 40 remain.
    if (size > m_length - m_written)
    {
        fail(QStringLiteral("Can't write more data than the block holds."));
        return false;
    }
    try
    {
        m_block->write(data, size);
        // Counted only after the container has taken the piece, since finish compares this sum
        // with the length.
        m_written += size;
        return true;
    }
    catch (...)
    {
        // The length of the whole block is reported, not that of this piece.
        m_error = fromException(m_writer, m_packType, m_length);
        m_block.reset();
        return false;
    }
}

ErrorInfo WholeBufferBlockWriter::finish()
{
    if (m_finished || !m_block)
    {
        m_finished = true;
        // A repeated call returns the stored outcome, success included. A failure recorded without
        // a text, such as a codec exception with an empty message, gets the general write error
        // instead.
        return m_error.message.isEmpty() && !m_error.success ? failure(QString::fromLatin1(WriteFailed)) : m_error;
    }
    // Set before the work, so that a later call cannot finish the block twice even if an exception
    // leaves this one.
    m_finished = true;
    if (m_written != m_length)
    {
        // The container's finish is not called for a short block; fail drops it.
        fail(QStringLiteral("Can't write less data than the block holds."));
        return m_error;
    }
    m_error = blockErrorInfo(m_writer, m_packType, m_length, [&] { return m_block->finish(); });
    m_block.reset();
    return m_error;
}
} // namespace PrivateBufferIM7
