/*
 * Writes and reads the fixed 1024-byte block that starts an attribute stream.
 * AttributeWriter::Open has it written to a freshly truncated file, so the first image begins at
 * offset 1024, and the read function leaves the file at that same offset. Both throw when the
 * block cannot be handled whole.
 */
#include "Core/Sets/ReaderWriter/AttributeReaderWriterShared.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>

namespace SetApi::Private
{
void WriteAttributeHeaderToOpenedFile(const AttributeHeader& header, QFile& file)
{
    // Zero-initialised, so the 1020 bytes behind the 4-byte version reach the file as zeros.
    std::array<char, AttributeHeaderSize> bytes{};
    static_assert(sizeof(header.version) <= bytes.size());
    std::memcpy(bytes.data(), &header.version, sizeof(header.version));
    errno = 0;
    const qint64 written = file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (written != static_cast<qint64>(bytes.size()) || file.error() != QFileDevice::NoError)
    {
        // Named with the system's error number (EIO when it gave none).
        const int code = errno != 0 ? errno : EIO;
        RTE_THROW(RTE::FileVerificationFailed,
                  QStringLiteral("Writing to file '%1' failed: %2").arg(file.fileName(), file.errorString()),
                  file.fileName(), code);
    }
}

std::uint32_t ReadAttributeHeaderFromOpenedFile(QFile& file)
{
    std::uint32_t version = 1;
    // The bytes go straight into the integer, which the little-endian assertion in the header
    // permits.
    const qint64 read = file.read(reinterpret_cast<char*>(&version), sizeof(version));
    // A file shorter than the header has no item at offset 1024 to start from.
    if (read <= 0 || file.size() < AttributeHeaderSize || !file.seek(AttributeHeaderSize))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Reading from file '%1' failed.").arg(file.fileName()));
    return version;
}
} // namespace SetApi::Private
