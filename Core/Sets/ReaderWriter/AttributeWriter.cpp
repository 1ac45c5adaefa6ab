/*
 * Streams named attributes, grouped by image, into one file and finishes it with a table of image
 * offsets. Open writes the header and starts the table, the Add and AddArray calls append items to
 * the current image, NextImage puts a separator and records where the next image starts, and Close
 * writes the trailer from the collected offsets. Adding an item or calling NextImage needs an open
 * file and throws otherwise. The open state of m_file decides whether there is a stream to finish,
 * so closing twice is harmless.
 */
#include "Core/Sets/ReaderWriter/AttributeWriter.h"

#include "Core/Sets/ReaderWriter/AttributeReaderWriterShared.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"

#include <QByteArray>

#include <cerrno>
#include <limits>

namespace SetApi
{
namespace
{
using Private::AttributeItem;

// Lengths are compared with this limit in 64 bits before they are narrowed for the item head.
constexpr std::uint64_t maxItemLength = std::numeric_limits<std::uint32_t>::max();

//! The system's error number of the file operation that failed just now (errno, cleared
//! before it); EIO when the system gave none.
int failureCode()
{
    return errno != 0 ? errno : EIO;
}

//! The stream file that could not be written: the message, the file and the system's
//! error number.
[[noreturn]] void throwFileFailed(const QString& message, const QString& fileName, int code)
{
    RTE_THROW(RTE::FileVerificationFailed, message, fileName, code);
}

void throwWriteFailed(const QFile& file)
{
    // Taken before the message is built, since the calls that build it may change errno.
    const int code = failureCode();
    throwFileFailed(QStringLiteral("Writing to file '%1' failed: %2").arg(file.fileName(), file.errorString()),
                    file.fileName(), code);
}

// A write that accepts fewer bytes than asked counts as a failure. QFile buffers, so a full disk
// may only show up in a later write, in flush or in Close.
void writeBytes(QFile& file, const void* data, std::uint64_t size)
{
    if (size == 0)
        return;
    // Cleared so that failureCode cannot pick up the number of some earlier, unrelated failure.
    errno = 0;
    if (file.write(static_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
        throwWriteFailed(file);
}

void writeHead(QFile& file, std::uint32_t type, std::uint32_t nameLength, std::uint32_t dataLength)
{
    // The head goes out as the 12 bytes it occupies in memory, so the field order of AttributeItem
    // is the file format.
    const AttributeItem head{type, nameLength, dataLength};
    writeBytes(file, &head, sizeof(head));
}
} // namespace

AttributeWriter::AttributeWriter() = default;

AttributeWriter::~AttributeWriter()
{
    try
    {
        Close();
    }
    catch (...)
    {
        // A destructor cannot report a failed trailer; Close called directly does.
    }
}

void AttributeWriter::EnableSystemAttributes()
{
    // Looked at only when an image begins: set between Open and the first NextImage, it leaves
    // image 0 without system attributes and takes effect from image 1.
    m_systemAttributes = true;
}

void AttributeWriter::Open(const QString& prefix)
{
    // A stream still open is finished first, so that it stays readable.
    Close();
    const QString path = prefix + QStringLiteral(".attr");
    m_file.setFileName(path);
    errno = 0;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        const int code = failureCode();
        throwFileFailed(QStringLiteral("Opening file '%1' for writing failed: %2").arg(path, m_file.errorString()),
                        path, code);
    }
    try
    {
        Private::WriteAttributeHeaderToOpenedFile(Private::AttributeHeader{m_version}, m_file);
    }
    catch (...)
    {
        // With the file closed, the destructor's Close finds nothing to finish and adds no trailer
        // to a file whose header failed.
        m_file.close();
        throw;
    }
    m_imageOffsets.clear();
    // The position is 1024 here, the end of the header, and becomes the table entry of image 0.
    m_imageOffsets.push_back(static_cast<std::uint64_t>(m_file.pos()));
    writeSystemAttributes();
}

void AttributeWriter::NextImage()
{
    if (!m_file.isOpen())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Open not called"));
    // The separator comes before the offset is taken, because a table entry points behind it.
    // Example: image 0 holds one text item with name "A" and value "xy", 12 + 1 + 2 = 15 bytes, so
    // the separator lies at 1039 and image 1 starts at 1051.
    writeHead(m_file, AttributeItem::EndOfImage, 0, 0);
    m_imageOffsets.push_back(static_cast<std::uint64_t>(m_file.pos()));
    writeSystemAttributes();
}

void AttributeWriter::flush()
{
    if (!m_file.isOpen())
        return;
    errno = 0;
    if (!m_file.flush())
        throwWriteFailed(m_file);
}

void AttributeWriter::Close()
{
    if (!m_file.isOpen())
        return;
    // Failures are collected rather than thrown at once, so that the file gets closed on every
    // path. After the first failed write the remaining ones are skipped.
    bool written = true;
    errno = 0;
    // The default item is EndOfStream with both lengths 0, hence 12 zero bytes.
    const AttributeItem closing{};
    written = written && m_file.write(reinterpret_cast<const char*>(&closing), sizeof(closing)) == sizeof(closing);
    const auto tableBytes = static_cast<qint64>(m_imageOffsets.size() * sizeof(std::uint64_t));
    written = written && m_file.write(reinterpret_cast<const char*>(m_imageOffsets.data()), tableBytes) == tableBytes;
    // The count stands last, so the table can be found from the end of the file: with n entries it
    // starts at size - 4 - 8 * n. For two images the trailer is 12 + 16 + 4 = 32 bytes.
    const auto count = static_cast<std::uint32_t>(m_imageOffsets.size());
    written = written && m_file.write(reinterpret_cast<const char*>(&count), sizeof(count)) == sizeof(count);
    // The flush is the left operand so that it runs even after a failed write.
    written = m_file.flush() && written;
    // Error number and text are fetched before the file is closed, because closing can replace
    // them.
    const int code = failureCode();
    const QString error = m_file.errorString();
    m_file.close();
    if (!written)
        throwFileFailed(QStringLiteral("Writing to file '%1' failed: %2").arg(m_file.fileName(), error),
                        m_file.fileName(), code);
}

void AttributeWriter::discard() noexcept
{
    closeUnwritten(m_file);
    m_imageOffsets.clear();
}

void AttributeWriter::Add(const QString& name, const QString& value)
{
    // The stored length counts UTF-8 bytes, not characters: "é" takes 2. An empty value still
    // gives a non-null pointer, so it becomes an ordinary item without data.
    const QByteArray text = value.toUtf8();
    writeItem(AttributeItem::Text, name, static_cast<std::uint64_t>(text.size()), text.constData());
}

void AttributeWriter::AddArray(const QString& name, unsigned long count, const unsigned short* values)
{
    // sizeof does not evaluate its operand, so a null pointer gets as far as writeItem, which
    // handles it.
    writeArray(AttributeItem::WordArray, name, count, sizeof(*values), values);
}

void AttributeWriter::AddArray(const QString& name, unsigned long count, const int* values)
{
    writeArray(AttributeItem::IntArray, name, count, sizeof(*values), values);
}

void AttributeWriter::AddArray(const QString& name, unsigned long count, const float* values)
{
    writeArray(AttributeItem::FloatArray, name, count, sizeof(*values), values);
}

void AttributeWriter::AddArray(const QString& name, unsigned long count, const double* values)
{
    writeArray(AttributeItem::DoubleArray, name, count, sizeof(*values), values);
}

// The limit is divided instead of the count multiplied, so the check itself cannot overflow. For
// doubles it allows 4294967295 / 8 = 536870911 elements; one more would be 2^32 bytes, which wraps
// to 0 in 32 bits.
void AttributeWriter::writeArray(std::uint32_t type, const QString& name, unsigned long count, std::size_t elementSize,
                                 const void* values)
{
    // An array whose bytes do not fit the 32-bit data length cannot be stored; refuse it
    // before anything is written rather than store a wrapped length.
    if (count > maxItemLength / elementSize)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Attribute '%1' is too large for an attribute stream.").arg(name));
    // Widened before multiplying, since unsigned long has only 32 bits on some platforms.
    writeItem(type, name, static_cast<std::uint64_t>(count) * elementSize, values);
}

void AttributeWriter::writeItem(std::uint32_t type, const QString& name, std::uint64_t byteLength, const void* data)
{
    if (!m_file.isOpen())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Open not called"));
    // An item without a name counts as malformed: SalvageAttributeStream would stop there and lose
    // whatever follows.
    if (name.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Attribute name is empty."));
    const QByteArray nameBytes = name.toUtf8();
    // Text arrives from Add without passing writeArray, so the data length is checked here as
    // well. Up to this point nothing is written, and a refused item leaves the stream as it was.
    if (static_cast<std::uint64_t>(nameBytes.size()) > maxItemLength || byteLength > maxItemLength)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Attribute '%1' is too large for an attribute stream.").arg(name));
    // A null pointer with a nonzero length is stored as an item without data and then reported by
    // the throw below; with length 0 it is accepted as an empty item.
    writeHead(m_file, type, static_cast<std::uint32_t>(nameBytes.size()),
              data == nullptr ? 0u : static_cast<std::uint32_t>(byteLength));
    writeBytes(m_file, nameBytes.constData(), static_cast<std::uint64_t>(nameBytes.size()));
    if (byteLength == 0)
        return;
    // The head already says 0 bytes of data, so the stream stays well formed.
    if (data == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Data pointer is NULL."));
    writeBytes(m_file, data, byteLength);
}

void AttributeWriter::writeSystemAttributes()
{
    if (!m_systemAttributes)
        return;
    // A copy, so that a host changing the registry cannot invalidate the iteration.
    const std::map<QString, QString> entries = SystemAttributes::Get();
    for (const auto& [name, value] : entries)
        Add(name, value);
}

QString AttributeWriter::GetCorrespondingReaderType()
{
    return QStringLiteral("Core.Set.Recording.AttributeReader");
}

QString AttributeWriter::GetCorrespondingReaderName()
{
    return QStringLiteral("AttributeReaderV1");
}

QString AttributeWriter::GetFormatDescription()
{
    return QStringLiteral("Attribute streaming file");
}

bool AttributeWriter::usesDecoders()
{
    return false;
}

bool AttributeWriter::writesTraces()
{
    return false;
}
} // namespace SetApi
