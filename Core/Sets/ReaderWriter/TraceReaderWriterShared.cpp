#include "Core/Sets/ReaderWriter/TraceReaderWriterShared.h"

#include "Core/Sets/ReaderWriter/TraceDataFile.h"

#include <QtEndian>

#include <array>
#include <cstring>

namespace SetApi::Private
{
QString GetTraceMetaDataFilename(const QString& pathPrefix)
{
    return pathPrefix + QStringLiteral("-meta.xml");
}

QString GetRawTraceFilename(const QString& pathPrefix, unsigned int deviceDataKey)
{
    return pathPrefix + QStringLiteral("-%1.trc").arg(deviceDataKey);
}

bool WriteTraceDataHeaderToOpenedFile(const TraceDataHeader& header, QIODevice& file)
{
    std::array<char, traceHeaderSize> bytes{};
    qToLittleEndian(header.fileIdentifier, bytes.data());
    qToLittleEndian(header.contentType, bytes.data() + 4);
    qToLittleEndian(header.count, bytes.data() + 8);
    return file.write(bytes.data(), traceHeaderSize) == traceHeaderSize;
}

bool ReadTraceDataHeaderFromOpenedFile(TraceDataHeader& header, QIODevice& file)
{
    std::array<char, traceHeaderFieldsSize> bytes{};
    if (file.read(bytes.data(), traceHeaderFieldsSize) != traceHeaderFieldsSize)
        return false;
    if (!file.isSequential() && file.size() < traceHeaderSize)
        return false;
    if (!file.seek(traceHeaderSize))
        return false;
    header.fileIdentifier = qFromLittleEndian<std::uint32_t>(bytes.data());
    header.contentType = qFromLittleEndian<std::uint32_t>(bytes.data() + 4);
    header.count = qFromLittleEndian<std::uint64_t>(bytes.data() + 8);
    return true;
}
} // namespace SetApi::Private
