/*
 * Builds the file names of a trace stream and converts a data file's header between struct and
 * bytes. Writing and reading share the same offsets and little-endian order, so the two must
 * change together. Both expect the device at the start of the file and leave it where the data
 * begins.
 */
#include "Core/Sets/ReaderWriter/TraceReaderWriterShared.h"

#include "Core/Sets/ReaderWriter/TraceDataFile.h"

#include <QtEndian>

#include <array>

namespace SetApi::Private
{
QString GetTraceMetaDataFilename(const QString& pathPrefix)
{
    return pathPrefix + QStringLiteral("-meta.xml");
}

// The substitution applies to the literal alone, so a "%1" inside the prefix stays as it is.
QString GetRawTraceFilename(const QString& pathPrefix, unsigned int deviceDataKey)
{
    return pathPrefix + QStringLiteral("-%1.trc").arg(deviceDataKey);
}

bool WriteTraceDataHeaderToOpenedFile(const TraceDataHeader& header, QIODevice& file)
{
    std::array<unsigned char, TraceFile::HeaderSize> bytes{};
    qToLittleEndian<quint32>(header.fileIdentifier, bytes.data() + TraceFile::IdentifierOffset);
    qToLittleEndian<quint32>(header.contentType, bytes.data() + TraceFile::ContentTypeOffset);
    qToLittleEndian<quint64>(header.count, bytes.data() + TraceFile::CountOffset);
    const auto size = static_cast<qint64>(bytes.size());
    return file.write(reinterpret_cast<const char*>(bytes.data()), size) == size;
}

bool ReadTraceDataHeaderFromOpenedFile(TraceDataHeader& header, QIODevice& file)
{
    std::array<unsigned char, TraceFile::FieldsSize> bytes{};
    const auto fieldsSize = static_cast<qint64>(bytes.size());
    const auto headerSize = static_cast<qint64>(TraceFile::HeaderSize);
    // A short read returns before the caller's header is touched.
    if (file.read(reinterpret_cast<char*>(bytes.data()), fieldsSize) != fieldsSize)
        return false;
    // Only the fields were read, so this absolute seek skips the rest of the header.
    if (!file.seek(headerSize))
        return false;
    header.fileIdentifier = qFromLittleEndian<quint32>(bytes.data() + TraceFile::IdentifierOffset);
    header.contentType = qFromLittleEndian<quint32>(bytes.data() + TraceFile::ContentTypeOffset);
    header.count = qFromLittleEndian<quint64>(bytes.data() + TraceFile::CountOffset);
    return true;
}
} // namespace SetApi::Private
