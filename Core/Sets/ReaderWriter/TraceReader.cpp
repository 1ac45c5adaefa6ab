/*
 * Loads the traces of a recording and cuts out the samples that belong to an image. Open() parses
 * the metadata file into m_traceMetaData and m_imageSnippets, then reads each trace's data file
 * into m_traces, so later queries work from memory. A trace's position in m_traceMetaData is also
 * its key in m_traces, and AddSnippetsToImage() relies on that to pair names and scales with
 * points. Open() has to come first; GetTraceCount(), GetTrace() and AddSnippetsToImage() check for
 * it.
 */
#include "Core/Sets/ReaderWriter/TraceReader.h"

#include "Core/Sets/ReaderWriter/ScaleReaderWriterShared.h"
#include "Core/Sets/ReaderWriter/TraceDataFile.h"
#include "Core/Sets/RegularFile.h"

#include "Core/DataObjects/TraceList.h"

#include "Core/Common/DeviceData.h"
#include "Core/Common/Exception.h"
#include "Core/Common/PluginFactory.h"

#include <QFile>
#include <QList>
#include <QPointF>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace SetApi
{
namespace
{
// Plain literals: the registration object runs before or after any other static of this file.
constexpr const char* pluginName = "Core.Set.Recording.TraceReader";
constexpr const char* pluginType = "TraceReaderV1";
constexpr const char* pluginDescription = "Reader for traces.";

//! Raw samples read per block, and doubles per block of pairs.
constexpr std::int64_t samplesPerBlock = 1 << 20;
// Has to stay even, because ReadDoublePairs() halves it: 65536 doubles are 32768 pairs, or 512 KiB
// per read.
constexpr std::int64_t doublesPerBlock = 65536;

// ReadDoublePairs() uses the stored doubles without converting their bytes, so a big-endian build
// must not compile. Raw samples are converted one by one and do not depend on this.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "pairs of doubles are copied as stored");

QString requiredAttribute(const QXmlStreamAttributes& attributes, const QString& node, const QString& name)
{
    if (!attributes.hasAttribute(name))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("%1-node: Attribute '%2' is missing.").arg(node, name));
    return attributes.value(name).toString();
}

//! An unsigned decimal number below 2^32; 0 for a text that is none or a larger number.
std::uint32_t number32(const QString& text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    // 4294967295 is kept, while 4294967296 gives 0 instead of wrapping around. Callers cannot tell
    // such a 0 from a stored one.
    return ok && value <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(value) : 0u;
}

//! An unsigned 64-bit decimal number; 0 for a text that is none.
std::uint64_t number64(const QString& text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    return ok ? value : 0u;
}

[[noreturn]] void throwUnexpectedContent()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Detected unexpected/invalid XML-content."));
}

[[noreturn]] void throwInvalidIdentifier()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Detected invalid FileContentIdentifier"));
}

QString traceText(const Private::TraceMetaData& entry)
{
    return QStringLiteral("Reading trace %1 (DeviceDataKey=%2)").arg(entry.name).arg(entry.deviceDataKey);
}

[[noreturn]] void throwWrongLength(const Private::TraceMetaData& entry)
{
    RTE_THROW(RTE::VerificationFailed, traceText(entry) + QStringLiteral(" failed: wrong length"));
}

[[noreturn]] void throwReadFailed(const Private::TraceMetaData& entry)
{
    RTE_THROW(RTE::VerificationFailed, traceText(entry) + QStringLiteral(" from file-stream failed."));
}

//! Reads exactly `size` bytes; a read error and a short read fail as the trace's.
void readBlock(QFile& file, char* data, std::int64_t size, const Private::TraceMetaData& entry)
{
    const qint64 got = file.read(data, size);
    if (got < 0)
        throwReadFailed(entry);
    // The callers compare the count with the file size first, so this catches a file that became
    // shorter after that check.
    if (got != size)
        throwWrongLength(entry);
}

//! The channel a trace name names ("... channel 3 ..." is channel 2); `fallback` when it
//! names none.
unsigned int channelOf(const QString& name, unsigned int fallback)
{
    // The match is case-sensitive and takes the first hit in the name.
    static const QRegularExpression channel(QStringLiteral("channel \\d+"));
    const QRegularExpressionMatch match = channel.match(name);
    if (!match.hasMatch())
        return fallback;
    bool ok = false;
    // "AD channel 3" matches as "channel 3", is cut to "3" and gives index 2. Digits too long for
    // an int fail the conversion and lead to the fallback.
    const int number = match.captured(0).remove(QStringLiteral("channel ")).toInt(&ok, 10);
    return ok ? static_cast<unsigned int>(number) - 1u : fallback;
}
} // namespace

C_TraceReader::C_TraceReader() = default;
C_TraceReader::~C_TraceReader() = default;

std::string C_TraceReader::GetPluginName()
{
    return pluginName;
}

std::string C_TraceReader::GetPluginType()
{
    return pluginType;
}

std::string C_TraceReader::GetPluginDescription()
{
    return pluginDescription;
}

void C_TraceReader::requireOpened() const
{
    RTE_VERIFY(m_opened, QStringLiteral("Reader is not opened."));
}

void C_TraceReader::Open(const QString& pathPrefix)
{
    RTE_VERIFY(!m_opened, QStringLiteral("Reader is already opened."));
    m_pathPrefix = pathPrefix;
    // The flag is set before anything is read, so after a failed Open() the object refuses another
    // one.
    m_opened = true;

    const QString path = Private::GetTraceMetaDataFilename(pathPrefix);
    // Each failure names the file it was met in: the metadata here, a trace's data file below.
    readingSetFile(path, [&] {
        QFile file(path);
        if (!openRegularFile(file))
            throwSetFileFailed(QStringLiteral("Open file error for read-only mode for ") + path, path);

        QXmlStreamReader reader(&file);
        while (!reader.atEnd() && !reader.hasError())
        {
            // The two elements are picked up at any depth and others are passed over. The order of
            // the Trace elements matters, as it fixes the trace indices.
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == QLatin1String("Trace"))
                ReadTraceMetaData(reader);
            else if (reader.name() == QLatin1String("ImageSnippet"))
                ReadImageSnippet(reader);
        }
        // A document cut off in the middle also leaves the loop with an error set, so it is
        // reported here and not taken for a short list.
        if (reader.hasError())
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Reading traces-metadata from XML-content failed:\nXML-error is:\n") +
                          reader.errorString());
    });

    // Data files are read only after the whole XML was accepted. The key is the position in the
    // metadata list, not the DeviceDataKey, which only selects the file.
    for (std::size_t i = 0; i < m_traceMetaData.size(); ++i)
        m_traces[static_cast<unsigned int>(i)] = ReadTrace(static_cast<int>(i));
}

void C_TraceReader::ReadTraceMetaData(QXmlStreamReader& reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString node = QStringLiteral("Trace");
    const QString key = requiredAttribute(attributes, node, QStringLiteral("DeviceDataKey"));
    const QString name = requiredAttribute(attributes, node, QStringLiteral("Name"));

    Private::TraceMetaData entry;
    entry.deviceDataKey = number32(key);
    entry.name = name;

    // ScaleX has to be the first child element and ScaleY the next; a missing child makes
    // readNextStartElement() return false.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("ScaleX"))
        throwUnexpectedContent();
    entry.xScale = Private::ReadScale(reader);
    // ReadScale() leaves the reader on the start of ScaleX. This step moves to the end of that
    // empty element; without it the next call would search inside ScaleX and find no ScaleY.
    reader.readNext();
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("ScaleY"))
        throwUnexpectedContent();
    entry.yScale = Private::ReadScale(reader);
    // Added only when both scales were read, so an incomplete trace never takes up an index.
    m_traceMetaData.push_back(std::move(entry));
}

void C_TraceReader::ReadImageSnippet(QXmlStreamReader& reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString node = QStringLiteral("ImageSnippet");
    const QString imageIndex = requiredAttribute(attributes, node, QStringLiteral("ImageIndex"));
    const QString min = requiredAttribute(attributes, node, QStringLiteral("Min"));
    const QString max = requiredAttribute(attributes, node, QStringLiteral("Max"));
    // Sample indices keep their 64 bits, as the writer stores them.
    const std::uint64_t first = number64(min);
    const std::uint64_t last = number64(max);
    // The bounds are put in order, so Min 500 with Max 100 is stored as 100 to 500, both included.
    // A later element for the same image replaces the earlier one.
    m_imageSnippets[number32(imageIndex)] = {std::min(first, last), std::max(first, last)};
}

std::shared_ptr<DataObjects::Trace> C_TraceReader::ReadTrace(int traceIndex)
{
    RTE_PRECONDITION(traceIndex >= 0 && static_cast<std::size_t>(traceIndex) < m_traceMetaData.size());
    const Private::TraceMetaData& entry = m_traceMetaData[static_cast<std::size_t>(traceIndex)];
    const QString path = Private::GetRawTraceFilename(m_pathPrefix, entry.deviceDataKey);
    return readingSetFile(path, [&] {
        QFile file(path);
        if (!openRegularFile(file))
            throwSetFileFailed(QStringLiteral("Open file error for read-only mode for ") + path, path);

        Private::TraceDataHeader header;
        // Success leaves the file positioned at the data behind the header, and the two readers
        // below count the remaining bytes from there.
        if (!Private::ReadTraceDataHeaderFromOpenedFile(header, file) ||
            header.fileIdentifier != Private::TraceFile::FileIdentifier)
            throwInvalidIdentifier();

        std::shared_ptr<DataObjects::Trace> trace;
        if (header.contentType == Private::TraceFile::ContentDoublePairs)
            trace = ReadDoublePairs(file, header.count, entry);
        else if (header.contentType == Private::TraceFile::ContentRawSamples)
            trace = ReadUint16(file, header.count, entry);
        else
            throwInvalidIdentifier();

        // Unit and description are set for both content types. Factor and offset are applied only
        // to raw samples, in ReadUint16(); pairs keep their stored values.
        trace->setXScaleProperties(entry.xScale.getUnit(), entry.xScale.getDescription());
        trace->setYScaleProperties(entry.yScale.getUnit(), entry.yScale.getDescription());
        return trace;
    });
}

std::shared_ptr<DataObjects::Trace> C_TraceReader::ReadUint16(QFile& file, std::uint64_t count,
                                                              const Private::TraceMetaData& entry)
{
    // The count is checked against the bytes the file holds before anything is allocated.
    const std::int64_t left = file.size() - file.pos();
    // Dividing the bytes left avoids the overflow that multiplying a huge count could cause: 1000
    // bytes allow up to 500 samples. The difference is negative when the file is shorter than its
    // header. Surplus bytes are accepted.
    if (left < 0 || count > static_cast<std::uint64_t>(left) / Private::TraceFile::RawSampleSize)
        throwWrongLength(entry);

    QList<QPointF> points;
    points.resize(static_cast<qsizetype>(count));
    QPointF* out = points.data();
    // Sized for the largest read of the loop. With a count of 0 the loop does not run and the
    // trace is empty.
    std::vector<quint16> block(static_cast<std::size_t>(std::min<std::uint64_t>(count, samplesPerBlock)));
    const Hn::LinearScale& xScale = entry.xScale;
    const Hn::LinearScale& yScale = entry.yScale;
    for (std::uint64_t done = 0; done < count;)
    {
        // 1500000 samples are read as 1048576 and then 451424.
        const auto n = static_cast<std::int64_t>(std::min<std::uint64_t>(count - done, samplesPerBlock));
        readBlock(file, reinterpret_cast<char*>(block.data()), n * 2, entry);
        // k restarts with each block while done runs on, so x is scaled from the sample's index in
        // the whole trace.
        for (std::int64_t k = 0; k < n; ++k, ++done)
            out[done] = QPointF(xScale.getScaled(static_cast<double>(done)),
                                yScale.getScaled(static_cast<double>(qFromLittleEndian(block[k]))));
    }
    auto trace = std::make_shared<DataObjects::Trace>(entry.name);
    trace->setData(std::move(points));
    return trace;
}

std::shared_ptr<DataObjects::Trace> C_TraceReader::ReadDoublePairs(QFile& file, std::uint64_t count,
                                                                   const Private::TraceMetaData& entry)
{
    const std::int64_t left = file.size() - file.pos();
    // The same check with 16 bytes per pair: 1000 bytes left allow 62 pairs.
    if (left < 0 || count > static_cast<std::uint64_t>(left) / Private::TraceFile::DoublePairSize)
        throwWrongLength(entry);

    QList<QPointF> points;
    points.resize(static_cast<qsizetype>(count));
    QPointF* out = points.data();
    // Doubling the count cannot overflow, because the check above has bounded it by the file size.
    std::vector<double> block(static_cast<std::size_t>(std::min<std::uint64_t>(2 * count, doublesPerBlock)));
    for (std::uint64_t done = 0; done < count;)
    {
        // Each pair takes two doubles of the block, hence half the block size: 40000 pairs are
        // read as 32768 and then 7232.
        const auto pairs = static_cast<std::int64_t>(std::min<std::uint64_t>(count - done, doublesPerBlock / 2));
        readBlock(file, reinterpret_cast<char*>(block.data()), pairs * 16, entry);
        for (std::int64_t k = 0; k < pairs; ++k, ++done)
            out[done] = QPointF(block[2 * k], block[2 * k + 1]);
    }
    auto trace = std::make_shared<DataObjects::Trace>(entry.name);
    trace->setData(std::move(points));
    return trace;
}

unsigned int C_TraceReader::GetTraceCount() const
{
    requireOpened();
    return static_cast<unsigned int>(m_traceMetaData.size());
}

std::shared_ptr<DataObjects::Trace> C_TraceReader::GetTrace(unsigned int traceIndex)
{
    requireOpened();
    const auto found = m_traces.find(traceIndex);
    // An unknown index gives a null pointer and no error; ExtractTraceSnippetForImage() turns that
    // into an empty result.
    return found == m_traces.end() ? nullptr : found->second;
}

Hn::LinearScale C_TraceReader::snippetXScaleFor(unsigned int traceIndex) const
{
    // The keys run from 0 without gaps, so an index below the size is expected to be found.
    RTE_PRECONDITION(traceIndex < m_traces.size());
    const auto found = m_traces.find(traceIndex);
    RTE_PRECONDITION(found != m_traces.end());
    const DataObjects::Trace& trace = *found->second;
    const DataObjects::I_Trace::ScaleProperties properties = trace.xScaleProperties();
    Hn::LinearScale scale(1.0, 0.0, properties.unit, properties.description);
    const QList<QPointF>& points = trace.constData();
    // With fewer than two points there is no spacing to derive and the division below would fail,
    // so factor 1 and offset 0 stay.
    if (points.size() > 1)
    {
        // The factor is the mean spacing over the whole trace: five points from x = 10 to x = 18
        // give (18 - 10) / 4 = 2, with offset 10. For unevenly spaced pairs this is only an
        // average.
        scale.setFactor((points.back().x() - points.front().x()) / static_cast<double>(points.size() - 1));
        scale.setOffset(points.front().x());
    }
    return scale;
}

std::vector<float> C_TraceReader::ExtractTraceSnippetForImage(unsigned int imageIndex, int traceIndex)
{
    const auto snippet = m_imageSnippets.find(imageIndex);
    // No snippet for the image, a negative index, an unknown trace and a start behind the last
    // point all give an empty vector.
    if (snippet == m_imageSnippets.end() || traceIndex < 0)
        return {};
    const std::shared_ptr<DataObjects::Trace> trace = GetTrace(static_cast<unsigned int>(traceIndex));
    if (!trace)
        return {};
    // A snippet reaching past the trace's end is cut to the points the trace has.
    const QList<QPointF>& points = trace->constData();
    const auto size = static_cast<std::uint64_t>(points.size());
    const auto [first, last] = snippet->second;
    // This also covers an empty trace, so size - 1 below cannot wrap around.
    if (first >= size)
        return {};
    // The inclusive last index becomes an exclusive end. For 100 points and a snippet from 90 to
    // 120 that is min(120, 99) + 1 = 100, giving ten values. Taking the minimum first keeps the
    // addition from overflowing.
    const std::uint64_t end = std::min(last, size - 1) + 1;
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(end - first));
    for (std::uint64_t k = first; k < end; ++k)
        values.push_back(static_cast<float>(points[static_cast<qsizetype>(k)].y()));
    return values;
}

void C_TraceReader::AddSnippetsToImage(unsigned int imageIndex, RTE::I_AttributesSink& sink)
{
    requireOpened();
    // Traces are reported for images without a snippet too, then with an empty value list, so the
    // set of entries is the same for each image.
    const bool hasSnippet = m_imageSnippets.find(imageIndex) != m_imageSnippets.end();
    RTE::DeviceDataCollection collection;
    for (std::size_t i = 0; i < m_traceMetaData.size(); ++i)
    {
        const Private::TraceMetaData& entry = m_traceMetaData[i];
        const auto traceIndex = static_cast<unsigned int>(i);
        // A new object for each trace, since it is moved into the collection at the end of the
        // pass.
        auto properties = std::make_shared<RTE::DeviceDataStatic>();
        properties->deviceClass = 0;
        properties->name = entry.name;
        properties->alias = entry.name;
        properties->scaleX = snippetXScaleFor(traceIndex);
        properties->channel = channelOf(entry.name, traceIndex);
        // The y values already carry their scaling from loading, so factor 1 and offset 0 keep it
        // from being applied twice; only unit and description are taken over.
        properties->scaleI = Hn::LinearScale(1.0, 0.0, entry.yScale.getUnit(), entry.yScale.getDescription());
        std::vector<float> values;
        if (hasSnippet)
            values = ExtractTraceSnippetForImage(imageIndex, static_cast<int>(i));
        collection.Append(std::make_unique<RTE::DeviceDataT<float>>(std::move(properties), values));
    }
    collection.Write(sink);
}

std::unique_ptr<RTE::I_Plugin> C_TraceReader::CreateObject(RTE::I_CreationContext*)
{
    return std::make_unique<C_TraceReader>();
}

void C_TraceReader::pluginRegister()
{
    RTE::C_PluginRegistry::RegisterGuarded(pluginName, pluginType, pluginDescription, &C_TraceReader::CreateObject);
}

void C_TraceReader::pluginUnregister()
{
    // Name and type have to be the pair used in pluginRegister(), or the entry would not be found.
    RTE::C_PluginRegistry::GetInstance()->DeregisterPlugin(pluginName, pluginType);
}
} // namespace SetApi

RTE_PLUGIN_AUTO_REGISTER(SetApi::C_TraceReader)
