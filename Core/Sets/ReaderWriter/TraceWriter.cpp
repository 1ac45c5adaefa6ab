/*
 * Writes a trace stream in two independent parts: one data file per Write call, and one metadata
 * file from the names, scales and sample ranges collected in two maps. The setters only fill the
 * maps; WriteMetaData puts them on disk, so it has to run after the last setter. Write does not
 * consult the maps, so data files can be written before or after their metadata is set. Every path
 * is built from the prefix at the moment of the call, so the prefix must stay the same for all
 * files of one stream.
 */
#include "Core/Sets/ReaderWriter/TraceWriter.h"

#include "Core/Sets/ReaderWriter/ScaleReaderWriterShared.h"
#include "Core/Sets/ReaderWriter/TraceDataFile.h"

#include "Core/DataObjects/TraceList.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/Common/SystemFileError.h"

#include <QXmlStreamWriter>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <limits>
#include <vector>

namespace SetApi
{
namespace
{
//! Pairs staged per write of a pairs-of-doubles file (256 KiB).
constexpr std::size_t stagedPairs = 16384;

// Turns the file layer's open failure into the exception type that callers of the trace writer
// handle, keeping the path and the system's error number.
std::unique_ptr<RTE::SafeFileWriter> createDataFile(const QString& path)
{
    auto file = std::make_unique<RTE::SafeFileWriter>(path);
    try
    {
        file->open();
    }
    catch (const RTE::FileWriteError& error)
    {
        RTE_THROW(RTE::FileVerificationFailed, QStringLiteral("Open file error for write-only mode for ") + path, path,
                  RTE::SystemErrorOf(error));
    }
    return file;
}

//! A trace file that could not be written: the file and the system's reason (EIO when it
//! gave none).
[[noreturn]] void throwWriteFailed(const QString& what, const QString& path, int code)
{
    const int reason = code != 0 ? code : EIO;
    // The three arguments are substituted in one pass, so a percent sign followed by a digit in
    // the path is not taken for a placeholder.
    RTE_THROW(RTE::FileVerificationFailed,
              QStringLiteral("Writing %1 to file '%2' failed: %3")
                  .arg(what, path, QString::fromLocal8Bit(std::strerror(reason))),
              path, reason);
}

//! Runs the writes and the commit; any failure of them discards the file and throws the
//! trace writer's failure.
template <typename Writes>
void writeDataFile(const QString& path, const Private::TraceDataHeader& header, Writes&& writes)
{
    const std::unique_ptr<RTE::SafeFileWriter> file = createDataFile(path);
    try
    {
        // The header helper reports failure by its return value instead of by an exception, so the
        // reason has to be fetched from the file here.
        if (!Private::WriteTraceDataHeaderToOpenedFile(header, file->device()))
            throwWriteFailed(QStringLiteral("trace"), path, file->systemError());
        writes(*file);
        // Reached only when the header and all data went through. An exception before this point
        // destroys the file object without a commit.
        file->commit();
    }
    catch (const RTE::FileWriteError& error)
    {
        // Failures of the data writes and of the commit both arrive here and leave with the same
        // message as a failed header.
        throwWriteFailed(QStringLiteral("trace"), path, RTE::SystemErrorOf(error));
    }
}
} // namespace

TraceWriter::TraceWriter(const QString& pathPrefix) : m_pathPrefix(pathPrefix) {}

TraceWriter::~TraceWriter() = default;

// Affects later calls only. Files already written stay where they are, and the collected metadata
// and snippets are kept for the new prefix.
void TraceWriter::SetDestination(const QString& pathPrefix)
{
    m_pathPrefix = pathPrefix;
}

// Type and name together must match the plug-in that TraceReader.h describes, or a recording
// written here finds no reader.
QString TraceWriter::GetCorrespondingReaderType() const
{
    return QStringLiteral("Core.Set.Recording.TraceReader");
}

QString TraceWriter::GetCorrespondingReaderName() const
{
    return QStringLiteral("TraceReaderV1");
}

QString TraceWriter::GetFormatDescription() const
{
    return QStringLiteral("Trace streaming files");
}

bool TraceWriter::usesDecoders() const
{
    return false;
}

bool TraceWriter::writesTraces() const
{
    return true;
}

void TraceWriter::SetTraceMetaData(unsigned int deviceDataKey, const QString& name, const Hn::LinearScale& xScale,
                                   const Hn::LinearScale& yScale)
{
    // Checked explicitly because emplace on an existing key would keep the old entry and drop the
    // new one without a sign.
    RTE_VERIFY(m_traceMetaData.find(deviceDataKey) == m_traceMetaData.end(),
               QStringLiteral("TraceWriter: Meta data for device data key '%1' already set.").arg(deviceDataKey));
    Private::TraceMetaData metaData;
    metaData.deviceDataKey = deviceDataKey;
    metaData.name = name;
    metaData.xScale = xScale;
    metaData.yScale = yScale;
    m_traceMetaData.emplace(deviceDataKey, std::move(metaData));
}

// The range is not checked for order or against any trace length, as the writer does not know the
// lengths.
void TraceWriter::DefineImageSnippet(unsigned int imageIndex, RTE::RangeT<unsigned long> sampleRange)
{
    RTE_VERIFY(m_imageSnippets.find(imageIndex) == m_imageSnippets.end(),
               QStringLiteral("ImageSnippet for imageIndex '%1' already defined.").arg(imageIndex));
    m_imageSnippets.emplace(imageIndex, sampleRange);
}

void TraceWriter::Write(unsigned int deviceDataKey, const DataObjects::I_Trace& trace)
{
    // A reference to the trace's own points, also captured by the lambda below; the trace must not
    // change until the call returns.
    const QList<QPointF>& points = trace.constData();
    Private::TraceDataHeader header;
    header.fileIdentifier = Private::TraceFile::FileIdentifier;
    header.contentType = Private::TraceFile::ContentDoublePairs;
    header.count = static_cast<std::uint64_t>(points.size());
    writeDataFile(Private::GetRawTraceFilename(m_pathPrefix, deviceDataKey), header,
                  [&points](RTE::SafeFileWriter& file) {
                      std::vector<double> staged;
                      // Two doubles per point, and never more than one full block. A short trace
                      // reserves just what it needs.
                      staged.reserve(2 * std::min<std::size_t>(stagedPairs, static_cast<std::size_t>(points.size())));
                      for (const QPointF& point : points)
                      {
                          staged.push_back(point.x());
                          staged.push_back(point.y());
                          // A full block is 32768 doubles, 262144 bytes. With 20000 points, one
                          // such block is written here and the remaining 3616 points, 57856 bytes,
                          // follow after the loop.
                          if (staged.size() == 2 * stagedPairs)
                          {
                              file.write(staged.data(), static_cast<qint64>(staged.size() * sizeof(double)));
                              staged.clear();
                          }
                      }
                      // The remainder is empty when the point count is a multiple of the block
                      // size, zero included.
                      if (!staged.empty())
                          file.write(staged.data(), static_cast<qint64>(staged.size() * sizeof(double)));
                  });
}

void TraceWriter::Write(unsigned int deviceDataKey, unsigned long sampleCount, const unsigned short* samples)
{
    // A null pointer is accepted only together with a count of zero, which yields a file with a
    // header and no samples.
    RTE_CHECK_ARGUMENT(samples != nullptr || sampleCount == 0);
    // Keeps the byte count, two per sample, within qint64 in the write below.
    RTE_CHECK_ARGUMENT(sampleCount <= static_cast<unsigned long>(std::numeric_limits<qint64>::max() / 2));
    Private::TraceDataHeader header;
    header.fileIdentifier = Private::TraceFile::FileIdentifier;
    header.contentType = Private::TraceFile::ContentRawSamples;
    header.count = sampleCount;
    writeDataFile(Private::GetRawTraceFilename(m_pathPrefix, deviceDataKey), header,
                  [sampleCount, samples](RTE::SafeFileWriter& file) {
                      if (sampleCount > 0)
                          file.write(samples, static_cast<qint64>(sampleCount) * 2);
                  });
}

// Builds the document straight into the file's device and commits at the end, so a failure on the
// way does not reach the commit.
void TraceWriter::WriteMetaData()
{
    const QString path = Private::GetTraceMetaDataFilename(m_pathPrefix);
    RTE::SafeFileWriter file(path);
    try
    {
        file.open();
    }
    catch (const RTE::FileWriteError& error)
    {
        RTE_THROW(RTE::FileVerificationFailed, QStringLiteral("Open file error for write-only mode for ") + path, path,
                  RTE::SystemErrorOf(error));
    }

    QXmlStreamWriter writer(&file.device());
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("TracesMetaData"));
    writer.writeStartElement(QStringLiteral("Traces"));
    // The map iterates by ascending key, not in the order of the SetTraceMetaData calls: keys set
    // as 7, then 2 are written as 2, then 7. This order decides the position of a trace in the
    // metadata file, by which the reader finds it.
    for (const auto& [key, metaData] : m_traceMetaData)
    {
        writer.writeStartElement(QStringLiteral("Trace"));
        writer.writeAttribute(QStringLiteral("DeviceDataKey"), QString::number(key));
        writer.writeAttribute(QStringLiteral("Name"), metaData.name);
        Private::WriteScale(writer, QStringLiteral("ScaleX"), metaData.xScale);
        Private::WriteScale(writer, QStringLiteral("ScaleY"), metaData.yScale);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeStartElement(QStringLiteral("ImageSnippets"));
    for (const auto& [imageIndex, range] : m_imageSnippets)
    {
        writer.writeStartElement(QStringLiteral("ImageSnippet"));
        writer.writeAttribute(QStringLiteral("ImageIndex"), QString::number(imageIndex));
        writer.writeAttribute(QStringLiteral("Min"), QString::number(range.min));
        writer.writeAttribute(QStringLiteral("Max"), QString::number(range.max));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    // Closes the root element; the two calls before it on this level closed the trace list and the
    // snippet list.
    writer.writeEndElement();
    writer.writeEndDocument();

    // The XML writer remembers a failed device write, so this one check covers every element
    // written above.
    if (!file.commitIfComplete(!writer.hasError()))
        throwWriteFailed(QStringLiteral("metadata"), path, file.systemError());
}
} // namespace SetApi
