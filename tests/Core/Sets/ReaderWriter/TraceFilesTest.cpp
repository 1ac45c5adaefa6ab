// AD trace streams: the bytes of the data files and the text of the metadata file that
// the writer produces, and the traces and per-image snippets the reader serves from them.

#include "RecordingFilesTestSupport.h"

#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/ReaderWriter/TraceReader.h"
#include "Core/Sets/ReaderWriter/TraceWriter.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"
#include "Core/DataObjects/DeviceDataFromAttributes.h"
#include "Core/DataObjects/TraceList.h"

#include "Core/Common/PluginFactory.h"

#include "support/DecimalCommaLocale.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

using namespace RecordingFilesTests;
using SetApi::C_TraceReader;
using SetApi::TraceWriter;

namespace
{
//! The 512 header bytes of a data file: identifier, content type, count, zeros.
QByteArray header(std::uint32_t identifier, std::uint32_t contentType, std::uint64_t count)
{
    // Bytes 0 to 3 hold the identifier, 4 to 7 the content type and 8 to 15 the count, each with
    // its lowest byte first. The rest stays zero up to the first sample at 512.
    QByteArray bytes(512, '\0');
    for (int k = 0; k < 4; ++k)
    {
        // Shifts build the bytes the same way on any host. For 34075, which is 0x851B, they give
        // 1b 85 00 00.
        bytes[k] = static_cast<char>((identifier >> (8 * k)) & 0xFF);
        bytes[4 + k] = static_cast<char>((contentType >> (8 * k)) & 0xFF);
    }
    for (int k = 0; k < 8; ++k)
        bytes[8 + k] = static_cast<char>((count >> (8 * k)) & 0xFF);
    return bytes;
}

// Two bytes per sample, the low one first, so 0xFFFF becomes ff ff and 1 becomes 01 00.
QByteArray rawSamples(const std::vector<std::uint16_t>& samples)
{
    QByteArray bytes;
    for (std::uint16_t s : samples)
    {
        bytes.append(static_cast<char>(s & 0xFF));
        bytes.append(static_cast<char>(s >> 8));
    }
    return bytes;
}

// Eight bytes per value in the host's own form. Pairs are passed flat, as x, y, x, y.
QByteArray doubles(const std::vector<double>& values)
{
    QByteArray bytes(static_cast<qsizetype>(values.size() * 8), '\0');
    if (!values.empty())
        std::memcpy(bytes.data(), values.data(), values.size() * 8); // the test host is little-endian
    return bytes;
}

// Copies the points into plain pairs so that they are compared exactly; QPointF's own comparison
// is fuzzy and would let small differences pass.
std::vector<std::pair<double, double>> pointsOf(const DataObjects::I_Trace& trace)
{
    std::vector<std::pair<double, double>> points;
    for (const QPointF& p : trace.constData())
        points.emplace_back(p.x(), p.y());
    return points;
}

//! A metadata file of the given "Trace" and "ImageSnippet" elements.
QByteArray metaData(const QByteArray& traces, const QByteArray& snippets = QByteArray())
{
    return "<?xml version=\"1.0\"?><TracesMetaData><Traces>" + traces + "</Traces><ImageSnippets>" + snippets +
           "</ImageSnippets></TracesMetaData>";
}

// Both scales in the order the reader asks for, ScaleX before ScaleY, with factor 1 and offset 0
// so that values come through unchanged.
const QByteArray identityScales =
    R"(<ScaleX Factor="1" Offset="0" Unit="" Description=""/><ScaleY Factor="1" Offset="0" Unit="" Description=""/>)";

// The arguments go into the XML as they are, without escaping. That allows keys that are no
// numbers, but a name with "&" would have to be escaped by the caller.
QByteArray traceElement(const QByteArray& key, const QByteArray& name, const QByteArray& scales = identityScales)
{
    return "<Trace DeviceDataKey=\"" + key + "\" Name=\"" + name + "\">" + scales + "</Trace>";
}

// Takes text instead of numbers so that tests can write values past 32 bits, or Min above Max.
QByteArray snippetElement(const QByteArray& image, const QByteArray& min, const QByteArray& max)
{
    return "<ImageSnippet ImageIndex=\"" + image + "\" Min=\"" + min + "\" Max=\"" + max + "\"/>";
}

//! Device data of one image, as a host reads it from the image's attributes.
std::map<QString, RTE::DeviceDataT<double>> deviceDataOf(C_TraceReader& reader, unsigned int imageIndex,
                                                         int* count = nullptr)
{
    DataObjects::AttributesContainer attributes;
    DataObjects::DataObjectAttributeSink sink(attributes);
    reader.AddSnippetsToImage(imageIndex, sink);
    // Counted in the attributes themselves, because the map below keeps one entry per name and
    // would hide a second trace of the same name.
    if (count)
        *count = DataObjects::GetNumberOfDevData(attributes);
    std::map<QString, RTE::DeviceDataT<double>> byName;
    for (const RTE::DeviceDataT<double>& entry : DataObjects::GetAllDevData(attributes))
        byName.emplace(entry.getName(), entry);
    return byName;
}

// Gives each test a prefix of its own, "<folder>/ADC0". The path helpers build the names
// independently of the writer, so a change in its naming makes the tests fail.
class TraceFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = TestSupport::makeTempFolder();
        m_prefix = m_folder + QStringLiteral("/ADC0");
    }
    // The key is written in plain decimal without padding: key 7 gives "ADC0-7.trc".
    QString dataPath(unsigned int key) const { return m_prefix + QStringLiteral("-%1.trc").arg(key); }
    QString metaPath() const { return m_prefix + QStringLiteral("-meta.xml"); }
    // Lists plain files sorted by name, so a temporary file left beside the results would show up.
    QStringList files() const { return QDir(m_folder).entryList(QDir::Files, QDir::Name); }

    QString m_folder;
    QString m_prefix;
};

// Covers both overloads of Write: raw 16-bit samples are stored as content type 1, a Trace as
// content type 2 with x and y as doubles.
TEST_F(TraceFiles, DataFilesHaveTheirHeaderAndSamplesAtOffset512)
{
    TraceWriter writer(m_prefix);
    writer.Write(7, 3, std::vector<unsigned short>{1, 2, 0xFFFF}.data());
    // Three samples make a file of 512 + 6 = 518 bytes. The count in the header is in samples, not
    // in bytes.
    EXPECT_EQ(readFile(dataPath(7)), header(34075, 1, 3) + rawSamples({1, 2, 0xFFFF}));
    // The identifier's bytes as they lie on disk.
    EXPECT_EQ(readFile(dataPath(7)).left(16).toHex(' '), QByteArray("1b 85 00 00 01 00 00 00 03 00 00 00 00 00 00 00"));

    DataObjects::Trace trace(QStringLiteral("T"));
    trace.append(0.5, -1.0);
    trace.append(1e-05, 1e+13);
    writer.Write(12, trace);
    // Here the count is in points: two points are four doubles, so the file has 512 + 32 = 544
    // bytes.
    EXPECT_EQ(readFile(dataPath(12)), header(34075, 2, 2) + doubles({0.5, -1.0, 1e-05, 1e+13}));

    // No points: the header alone, 512 bytes.
    writer.Write(0, DataObjects::Trace(QStringLiteral("empty")));
    EXPECT_EQ(readFile(dataPath(0)), header(34075, 2, 0));
    // A count of 0 goes with a null pointer, so the writer must not read through it. The header
    // still says content type 1.
    writer.Write(1, 0, nullptr);
    EXPECT_EQ(readFile(dataPath(1)), header(34075, 1, 0));
}

// 40000 points of 16 bytes are 640000 bytes of data. Comparing the whole file shows a piece lost,
// doubled or swapped where one buffer filling ends and the next begins.
TEST_F(TraceFiles, PairsLongerThanTheStagingBufferAreWrittenWhole)
{
    DataObjects::Trace trace(QStringLiteral("long"));
    std::vector<double> expected;
    for (int k = 0; k < 40000; ++k)
    {
        // y is the negative of twice x, so no two values after the first point are equal and a
        // shifted pair cannot go unnoticed.
        trace.append(k * 0.5, -k);
        expected.push_back(k * 0.5);
        expected.push_back(-k);
    }
    TraceWriter(m_prefix).Write(3, trace);
    EXPECT_EQ(readFile(dataPath(3)), header(34075, 2, 40000) + doubles(expected));
}

// The exact text expected from describeThreeTraces. Traces stand in key order 2, 5, 7 and snippets
// in image order 1, 3, although they are described in another order. 1/3 is written with 13
// digits, "&" is escaped, and Min 120 with Max 100 is stored as given: the writer does not swap
// them.
const char* const metaDataText = R"(<?xml version="1.0" encoding="UTF-8"?>
<TracesMetaData>
    <Traces>
        <Trace DeviceDataKey="2" Name="Pressure channel 3">
            <ScaleX Factor="0.001" Offset="0" Unit="s" Description="time"/>
            <ScaleY Factor="1e-05" Offset="-5" Unit="bar" Description="pressure"/>
        </Trace>
        <Trace DeviceDataKey="5" Name="Trigger">
            <ScaleX Factor="1" Offset="0" Unit="" Description=""/>
            <ScaleY Factor="1" Offset="0" Unit="" Description=""/>
        </Trace>
        <Trace DeviceDataKey="7" Name="Flow &amp; more">
            <ScaleX Factor="1e+13" Offset="0.5" Unit="ms" Description="t"/>
            <ScaleY Factor="0.3333333333333" Offset="0" Unit="V" Description="U"/>
        </Trace>
    </Traces>
    <ImageSnippets>
        <ImageSnippet ImageIndex="1" Min="120" Max="100"/>
        <ImageSnippet ImageIndex="3" Min="0" Max="5000000000"/>
    </ImageSnippets>
</TracesMetaData>
)";

// Describes keys 7, 2, 5 and images 3, 1, deliberately unsorted, so that the sorted text above
// proves the writer's own order.
void describeThreeTraces(TraceWriter& writer)
{
    writer.SetTraceMetaData(7, QStringLiteral("Flow & more"),
                            Hn::LinearScale(1e+13, 0.5, QStringLiteral("ms"), QStringLiteral("t")),
                            Hn::LinearScale(1.0 / 3.0, 0, QStringLiteral("V"), QStringLiteral("U")));
    writer.SetTraceMetaData(2, QStringLiteral("Pressure channel 3"),
                            Hn::LinearScale(0.001, 0, QStringLiteral("s"), QStringLiteral("time")),
                            Hn::LinearScale(1e-05, -5, QStringLiteral("bar"), QStringLiteral("pressure")));
    writer.SetTraceMetaData(5, QStringLiteral("Trigger"), Hn::LinearScale(), Hn::LinearScale());
    // 5000000000 does not fit in 32 bits; cut down it would appear in the file as 705032704.
    writer.DefineImageSnippet(3, {0, 5000000000ul});
    writer.DefineImageSnippet(1, {120, 100});
}

// Also shows that WriteMetaData can be repeated and replaces the file instead of appending to it.
TEST_F(TraceFiles, MetadataListsTracesByKeyAndSnippetsByImage)
{
    TraceWriter writer(m_prefix);
    describeThreeTraces(writer);
    writer.WriteMetaData();
    EXPECT_EQ(QString::fromUtf8(readFile(metaPath())), QString::fromUtf8(metaDataText));
    // The maps stay: a second call rewrites the same file.
    writer.WriteMetaData();
    EXPECT_EQ(QString::fromUtf8(readFile(metaPath())), QString::fromUtf8(metaDataText));
    EXPECT_EQ(files(), QStringList{QStringLiteral("ADC0-meta.xml")});

    // With a decimal comma in force, 0.001 must still be written with a point, or the file would
    // depend on the machine's settings. Where no such locale can be set, this part is left out.
    TestSupport::DecimalCommaLocale comma;
    if (comma.active())
    {
        writer.WriteMetaData();
        EXPECT_EQ(QString::fromUtf8(readFile(metaPath())), QString::fromUtf8(metaDataText)) << comma.name();
    }
}

// A recording without traces still gets a complete metadata file, with both lists present as empty
// elements.
TEST_F(TraceFiles, EmptyWriterWritesEmptyLists)
{
    TraceWriter writer(m_prefix);
    writer.WriteMetaData();
    EXPECT_EQ(QString::fromUtf8(readFile(metaPath())), QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<TracesMetaData>
    <Traces/>
    <ImageSnippets/>
</TracesMetaData>
)"));
}

// A refused call must change nothing: neither the second description of key 5 nor the second
// snippet of image 3 may replace the first, which the unchanged text proves.
TEST_F(TraceFiles, WriterRefusalsLeaveItsRecordsAsTheyWere)
{
    TraceWriter writer(m_prefix);
    describeThreeTraces(writer);
    EXPECT_RTE_THROW(RTE::VerificationFailed,
                     writer.SetTraceMetaData(5, QStringLiteral("again"), Hn::LinearScale(), Hn::LinearScale()),
                     QStringLiteral("TraceWriter: Meta data for device data key '5' already set."));
    EXPECT_RTE_THROW(RTE::VerificationFailed, writer.DefineImageSnippet(3, {1, 2}),
                     QStringLiteral("ImageSnippet for imageIndex '3' already defined."));
    writer.WriteMetaData();
    EXPECT_EQ(QString::fromUtf8(readFile(metaPath())), QString::fromUtf8(metaDataText));

    const QString nowhere = m_folder + QStringLiteral("/missing/ADC1");
    // Setting a destination in a missing folder does not fail yet. The error comes with the first
    // write, and the records already collected stay with the writer.
    writer.SetDestination(nowhere);
    EXPECT_EQ(writer.pathPrefix(), nowhere);
    EXPECT_RTE_THROW(RTE::Exception, writer.Write(4, 1, std::vector<unsigned short>{1}.data()),
                     QStringLiteral("Open file error for write-only mode for ") + nowhere + QStringLiteral("-4.trc"));
    // The Trace overload is checked separately and has to name the same file in the same way, even
    // for a trace without points.
    EXPECT_RTE_THROW(RTE::Exception, writer.Write(4, DataObjects::Trace()),
                     QStringLiteral("Open file error for write-only mode for ") + nowhere + QStringLiteral("-4.trc"));
    EXPECT_RTE_THROW(RTE::VerificationFailed, writer.WriteMetaData(),
                     QStringLiteral("Open file error for write-only mode for ") + nowhere +
                         QStringLiteral("-meta.xml"));
}

// Writes small files first, then tries larger ones over them under a size limit. The old content
// must survive byte for byte, so the writer may not truncate the old file before the new one is
// complete.
TEST_F(TraceFiles, FullDiskLeavesThePreviousFilesAndThrows)
{
    TraceWriter writer(m_prefix);
    writer.Write(1, 2, std::vector<unsigned short>{10, 20}.data());
    DataObjects::Trace pairs;
    pairs.append(1, 2);
    writer.Write(2, pairs);
    for (unsigned int k = 0; k < 300; ++k)
        writer.SetTraceMetaData(100 + k, QStringLiteral("trace %1").arg(k), Hn::LinearScale(), Hn::LinearScale());
    // A second writer without records makes this file, so it holds empty lists and is small. The
    // 300 descriptions above stay in the first writer for the attempt that has to fail.
    TraceWriter(m_prefix).WriteMetaData();
    const QByteArray raw = readFile(dataPath(1));
    const QByteArray paired = readFile(dataPath(2));
    const QByteArray meta = readFile(metaPath());

    // 20000 samples need 512 + 40000 bytes and the 2000 pairs below 512 + 32000, both well past
    // the limit of 8192.
    const std::vector<unsigned short> many(20000, 7);
    DataObjects::Trace long_;
    for (int k = 0; k < 2000; ++k)
        long_.append(k, k);
    {
        // The limit is confined to this block, so it is no longer alive when the files are read
        // back below.
        TestSupport::FileSizeLimit limit(8192);
        ASSERT_TRUE(limit.active());
        EXPECT_RTE_THROW(RTE::VerificationFailed, writer.Write(1, many.size(), many.data()),
                         QStringLiteral("Writing trace to file '%1' failed: File too large").arg(dataPath(1)));
        EXPECT_RTE_THROW(RTE::VerificationFailed, writer.Write(2, long_),
                         QStringLiteral("Writing trace to file '%1' failed: File too large").arg(dataPath(2)));
        EXPECT_RTE_THROW(RTE::VerificationFailed, writer.WriteMetaData(),
                         QStringLiteral("Writing metadata to file '%1' failed: File too large").arg(metaPath()));
    }
    EXPECT_EQ(readFile(dataPath(1)), raw);
    EXPECT_EQ(readFile(dataPath(2)), paired);
    EXPECT_EQ(readFile(metaPath()), meta);
    // The three are "-1.trc", "-2.trc" and "-meta.xml"; a partly written file under another name
    // would make it four.
    EXPECT_EQ(files().size(), 3) << "nothing left beside the files";
}

// The type and name that the writer reports are what a stream set's index stores to find the
// reader later. Feeding them to the factory shows that the two sides agree.
TEST_F(TraceFiles, WriterReportsItsReaderThroughTheRecordingInterface)
{
    // Starts without a destination; SetDestination through the interface has to do what the
    // constructor's prefix does elsewhere.
    TraceWriter writer;
    SetApi::I_RecordingWriter& recording = writer;
    recording.SetDestination(m_prefix);
    EXPECT_EQ(writer.pathPrefix(), m_prefix);
    EXPECT_EQ(recording.GetCorrespondingReaderType(), QStringLiteral("Core.Set.Recording.TraceReader"));
    EXPECT_EQ(recording.GetCorrespondingReaderName(), QStringLiteral("TraceReaderV1"));
    EXPECT_EQ(recording.GetFormatDescription(), QStringLiteral("Trace streaming files"));
    EXPECT_FALSE(recording.usesDecoders());
    EXPECT_TRUE(recording.writesTraces());

    auto reader = SetApi::createRecordingReader<SetApi::I_TraceReader>(
        recording.GetCorrespondingReaderType().toStdString(), recording.GetCorrespondingReaderName().toStdString());
    ASSERT_NE(reader, nullptr);
    // Mind the wording: the plug-in's "name" is what the recording interface calls the reader
    // type, and its "type" is what that interface calls the reader name.
    EXPECT_EQ(reader->GetPluginName(), "Core.Set.Recording.TraceReader");
    EXPECT_EQ(reader->GetPluginType(), "TraceReaderV1");
    EXPECT_EQ(reader->GetPluginDescription(), "Reader for traces.");
    const auto types = RTE::C_PluginFactory::GetInstance()->GetListOfPluginTypes("Core.Set.Recording.TraceReader");
    EXPECT_NE(std::find(types.begin(), types.end(), "TraceReaderV1"), types.end());
}

TEST_F(TraceFiles, BothContentTypesComeBackThroughTheFactorysReader)
{
    TraceWriter writer(m_prefix);
    // Raw samples: x through ScaleX of the sample index, y through ScaleY of the value.
    std::vector<unsigned short> samples(1000);
    // The largest sample is 999 * 37 = 36963. It lies above 32767, so reading the values as signed
    // would show.
    for (unsigned int k = 0; k < samples.size(); ++k)
        samples[k] = static_cast<unsigned short>((k * 37) % 65536);
    writer.SetTraceMetaData(9, QStringLiteral("Raw"),
                            Hn::LinearScale(0.001, 0, QStringLiteral("s"), QStringLiteral("time")),
                            Hn::LinearScale(0.01, -5, QStringLiteral("V"), QStringLiteral("voltage")));
    writer.Write(9, static_cast<unsigned long>(samples.size()), samples.data());
    // Pairs: physical values already; the scales give only units and descriptions.
    DataObjects::Trace pairs(QStringLiteral("ignored"));
    // The x values are fractions that need full double precision. At 1e300 adding k is lost in
    // rounding, so y is the same huge number in each point.
    for (int k = 0; k < 50; ++k)
        pairs.append(1.0 / (k + 1), -1e300 + k);
    // Factors and offsets other than 1 and 0 on purpose: if the reader applied them to pairs, the
    // points would no longer match.
    writer.SetTraceMetaData(4, QStringLiteral("Pairs"),
                            Hn::LinearScale(2, 3, QStringLiteral("ms"), QStringLiteral("x")),
                            Hn::LinearScale(4, 5, QStringLiteral("Pa"), QStringLiteral("y")));
    writer.Write(4, pairs);
    // Needed before the reader opens, since it learns from this file which keys there are.
    writer.WriteMetaData();

    auto reader =
        SetApi::createRecordingReader<SetApi::I_TraceReader>("Core.Set.Recording.TraceReader", "TraceReaderV1");
    ASSERT_NE(reader, nullptr);
    reader->Open(m_prefix);
    ASSERT_EQ(reader->GetTraceCount(), 2u);

    // Trace index 0 is the first in the file: key 4.
    const std::shared_ptr<DataObjects::Trace> first = reader->GetTrace(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), QStringLiteral("Pairs"));
    EXPECT_EQ(pointsOf(*first), pointsOf(pairs));
    EXPECT_EQ(first->xScaleProperties().unit, QStringLiteral("ms"));
    EXPECT_EQ(first->yScaleProperties().description, QStringLiteral("y"));

    const std::shared_ptr<DataObjects::Trace> second = reader->GetTrace(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->name(), QStringLiteral("Raw"));
    ASSERT_EQ(second->size(), 1000u);
    for (unsigned int k = 0; k < samples.size(); ++k)
    {
        // Exact comparison works because the expected value is computed with the same double
        // arithmetic: sample 1 has the value 37 and gives 37 * 0.01 - 5.
        ASSERT_EQ(second->at(k).x(), k * 0.001) << k;
        ASSERT_EQ(second->at(k).y(), samples[k] * 0.01 - 5) << k;
    }
    EXPECT_EQ(second->xScaleProperties().description, QStringLiteral("time"));
    EXPECT_EQ(second->yScaleProperties().unit, QStringLiteral("V"));
    // An index past the end gives a null pointer, not an exception.
    EXPECT_EQ(reader->GetTrace(2), nullptr);
}

// Follows a trace from the writer through the metadata's snippets to the device data of single
// images. Min and Max are sample indices into the trace, both inclusive.
TEST_F(TraceFiles, SnippetsReachEveryImageAsDeviceData)
{
    TraceWriter writer(m_prefix);
    DataObjects::Trace pressure;
    // x runs from 10 to 109.5 over 200 points, so the mean spacing is 99.5 / 199 = 0.5. y is twice
    // the index, so an expected value tells which sample it came from.
    for (int k = 0; k < 200; ++k)
        pressure.append(10 + 0.5 * k, k * 2.0);
    writer.SetTraceMetaData(1, QStringLiteral("Pressure channel 3"),
                            Hn::LinearScale(1, 0, QStringLiteral("ms"), QStringLiteral("t")),
                            Hn::LinearScale(1, 0, QStringLiteral("bar"), QStringLiteral("p")));
    writer.Write(1, pressure);
    writer.SetTraceMetaData(2, QStringLiteral("Trigger"), Hn::LinearScale(), Hn::LinearScale());
    // A single sample gives no spacing to derive an x scale from, which makes this trace the edge
    // case for the scale.
    writer.Write(2, 1, std::vector<unsigned short>{42}.data());
    writer.DefineImageSnippet(0, {120, 100});
    // Samples 195 to 260 of a trace that ends at 199.
    writer.DefineImageSnippet(1, {195, 260});
    writer.WriteMetaData();

    C_TraceReader reader;
    reader.Open(m_prefix);

    int count = 0;
    std::map<QString, RTE::DeviceDataT<double>> image0 = deviceDataOf(reader, 0, &count);
    EXPECT_EQ(count, 2);
    const RTE::DeviceDataT<double>& p = image0.at(QStringLiteral("Pressure channel 3"));
    EXPECT_EQ(p.getAlias(), QStringLiteral("Pressure channel 3"));
    EXPECT_EQ(p.getClass(), 0u);
    // "channel 3" in the name gives channel 2: names count from 1, channels from 0.
    EXPECT_EQ(p.getChannel(), 2u);
    // The snippet's x scale spans the whole trace: mean spacing, x of the first point.
    EXPECT_EQ(ScaleValues(p.getScaleX()), ScaleValues(0.5, 10, QStringLiteral("ms"), QStringLiteral("t")));
    EXPECT_EQ(ScaleValues(p.getScaleI()), ScaleValues(1, 0, QStringLiteral("bar"), QStringLiteral("p")));
    std::vector<double> expected;
    // The samples 100 to 120 have the values 200 to 240.
    for (int k = 100; k <= 120; ++k)
        expected.push_back(k * 2.0);
    EXPECT_EQ(p.getTraceData(), expected) << "Min and Max ordered: 21 values";

    // The one-point trace has no sample 100: no values; its x scale is the identity.
    const RTE::DeviceDataT<double>& trigger = image0.at(QStringLiteral("Trigger"));
    EXPECT_TRUE(trigger.empty());
    EXPECT_EQ(trigger.getChannel(), 1u) << "no channel in the name: the trace index";
    EXPECT_EQ(trigger.getScaleX().getFactor(), 1.0);
    EXPECT_EQ(trigger.getScaleX().getOffset(), 0.0);

    // A snippet past the trace's end is cut to the points there are.
    EXPECT_EQ(deviceDataOf(reader, 1).at(QStringLiteral("Pressure channel 3")).getTraceData(),
              (std::vector<double>{390, 392, 394, 396, 398}));
    // The arguments are the image index, then the trace index. This way gives floats where the
    // device data holds doubles.
    EXPECT_EQ(reader.ExtractTraceSnippetForImage(1, 0), (std::vector<float>{390, 392, 394, 396, 398}));

    // An image without a snippet still gets every trace, without values.
    std::map<QString, RTE::DeviceDataT<double>> image5 = deviceDataOf(reader, 5, &count);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(image5.at(QStringLiteral("Pressure channel 3")).empty());
}

// The channel comes from a number after "channel " in the trace name, less one. Where that cannot
// be read, the trace's index serves instead.
TEST_F(TraceFiles, ChannelsFromTraceNames)
{
    struct Case
    {
        const char* name;
        unsigned int channel;
    };
    // "channel 3" gives 2, and "channel 0" wraps below zero to 4294967295. The fallback 4 appears
    // where the word is missing, begins with a capital or has a number too large for the type.
    // With two matches the first counts: "channel 12 channel 2" gives 11.
    const Case cases[] = {
        {"Pressure channel 3", 2u}, {"channel 1", 0u},           {"A channel 0", 4294967295u},    {"Pressure", 4u},
        {"Channel 3", 4u},          {"channel 99999999999", 4u}, {"x channel 12 channel 2", 11u},
    };
    QByteArray traces;
    unsigned int key = 0;
    for (const Case& c : cases)
    {
        // The same index for every name: five traces before it.
        traces = QByteArray();
        // Four fillers with keys 0 to 3 put the tested trace at index 4, the fallback value in the
        // table. No readable name in the table yields 4 by itself, so the two sources cannot be
        // confused.
        for (int k = 0; k < 4; ++k)
            traces += traceElement(QByteArray::number(k), "filler" + QByteArray::number(k));
        traces += traceElement("4", c.name);
        writeFile(m_prefix + QStringLiteral("-meta.xml"), metaData(traces));
        // Opening reads a data file for each listed trace, so keys 0 to 4 need one; a header with
        // count 0 is enough.
        for (key = 0; key < 5; ++key)
            writeFile(dataPath(key), header(34075, 1, 0));
        SCOPED_TRACE(c.name);
        C_TraceReader reader;
        reader.Open(m_prefix);
        EXPECT_EQ(deviceDataOf(reader, 0).at(QString::fromUtf8(c.name)).getChannel(), c.channel);
    }
}

TEST_F(TraceFiles, MetadataReadingRules)
{
    // Keys 0 and 6 are the two that the cases resolve to. 130 samples are enough for the highest
    // snippet limit used inside a trace, 120.
    writeFile(dataPath(0), header(34075, 1, 130) + rawSamples(std::vector<std::uint16_t>(130, 5)));
    writeFile(dataPath(6), header(34075, 1, 130) + rawSamples(std::vector<std::uint16_t>(130, 6)));
    struct Case
    {
        const char* name;
        QByteArray meta;
        // Expected names in the reader's order; its length is the expected trace count as well.
        std::vector<QString> traceNames;
        unsigned int image;
        std::size_t values; // of the first trace for that image
    };
    // Numbers that cannot be read as 32 bits, such as "abc" or 2^32, become 0 and are no error.
    // Snippet limits are 64-bit: 4294967296 to 4294967297 lies past the 130 samples and gives 0
    // values, where limits cut to 32 bits would be 0 to 1 and give 2. Limits are inclusive, so 0
    // to 9 gives 10 values. Cases without a snippet for the image expect 0 values.
    const std::vector<Case> cases = {
        {"no Trace elements", metaData(""), {}, 0, 0},
        {"key that is no number reads as 0",
         metaData(traceElement("abc", "A"), snippetElement("0", "0", "9")),
         {"A"},
         0,
         10},
        {"key of 2^32 reads as 0",
         metaData(traceElement("4294967296", "A"), snippetElement("0", "0", "0")),
         {"A"},
         0,
         1},
        {"later snippet of an image wins",
         metaData(traceElement("6", "B"), snippetElement("2", "0", "0") + snippetElement("2", "10", "19")),
         {"B"},
         2,
         10},
        {"Min above Max", metaData(traceElement("6", "B"), snippetElement("2", "120", "100")), {"B"}, 2, 21},
        {"Min and Max keep 64 bits",
         metaData(traceElement("6", "B"), snippetElement("2", "4294967296", "4294967297")),
         {"B"},
         2,
         0},
        {"image index of 2^32 reads as 0",
         metaData(traceElement("6", "B"), snippetElement("4294967296", "0", "1")),
         {"B"},
         0,
         2},
        {"Trace at any depth, in document order",
         "<R><A><B>" + traceElement("6", "second") + "</B>" + traceElement("0", "third") +
             "</A><Trace DeviceDataKey=\"6\" Name=\"x\">" + identityScales + "</Trace></R>",
         {"second", "third", "x"},
         0,
         0},
        {"other elements between the scales",
         metaData(traceElement(
             "6", "B",
             R"(<ScaleX Factor="1" Offset="0" Unit="" Description=""/><!-- c --> <ScaleY Factor="1" Offset="0" Unit="" Description=""/>)")),
         {"B"},
         0,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile(metaPath(), c.meta);
        // A new reader for each case, because one that has been opened refuses a second Open.
        C_TraceReader reader;
        reader.Open(m_prefix);
        // ASSERT, since the loop below dereferences GetTrace(k), which is null past the last
        // trace.
        ASSERT_EQ(reader.GetTraceCount(), c.traceNames.size());
        for (unsigned int k = 0; k < c.traceNames.size(); ++k)
            EXPECT_EQ(reader.GetTrace(k)->name(), c.traceNames[k]);
        int count = -1;
        const auto data = deviceDataOf(reader, c.image, &count);
        EXPECT_EQ(count, static_cast<int>(c.traceNames.size()));
        // front() on an empty vector is undefined, and the first case has no traces.
        if (!c.traceNames.empty())
        {
            EXPECT_EQ(data.at(c.traceNames.front()).size(), c.values);
        }
    }
}

// Faults in the metadata stop Open with a message. A missing attribute is named together with its
// node, while wrong structure gives one general text, whichever element is at fault.
TEST_F(TraceFiles, MetadataFaults)
{
    // A valid data file for key 0, so that an error can come from the metadata alone.
    writeFile(dataPath(0), header(34075, 1, 0));
    struct Case
    {
        const char* name;
        QByteArray meta;
        const char* message;
    };
    // An attribute must be present, though its value may be unreadable, as the reading rules above
    // allow. The scales have to be ScaleX and then ScaleY, both empty elements.
    const std::vector<Case> cases = {
        {"Trace without DeviceDataKey", metaData("<Trace Name=\"A\">" + identityScales + "</Trace>"),
         "Trace-node: Attribute 'DeviceDataKey' is missing."},
        {"Trace without Name", metaData("<Trace DeviceDataKey=\"0\">" + identityScales + "</Trace>"),
         "Trace-node: Attribute 'Name' is missing."},
        {"no ScaleX", metaData(traceElement("0", "A", R"(<ScaleY Factor="1" Offset="0" Unit="" Description=""/>)")),
         "Detected unexpected/invalid XML-content."},
        {"no scales at all", metaData(traceElement("0", "A", "")), "Detected unexpected/invalid XML-content."},
        {"other element for ScaleY",
         metaData(traceElement("0", "A", R"(<ScaleX Factor="1" Offset="0" Unit="" Description=""/><ScaleZ/>)")),
         "Detected unexpected/invalid XML-content."},
        {"ScaleX with content",
         metaData(traceElement("0", "A", R"(<ScaleX Factor="1" Offset="0" Unit="" Description="">text</ScaleX>)")),
         "Detected unexpected/invalid XML-content."},
        {"scale without Unit", metaData(traceElement("0", "A", R"(<ScaleX Factor="1" Offset="0" Description=""/>)")),
         "Scale-node: Attribute 'Unit' is missing."},
        {"snippet without ImageIndex", metaData("", "<ImageSnippet Min=\"0\" Max=\"1\"/>"),
         "ImageSnippet-node: Attribute 'ImageIndex' is missing."},
        {"snippet without Min", metaData("", "<ImageSnippet ImageIndex=\"0\" Max=\"1\"/>"),
         "ImageSnippet-node: Attribute 'Min' is missing."},
        {"snippet without Max", metaData("", "<ImageSnippet ImageIndex=\"0\" Min=\"1\"/>"),
         "ImageSnippet-node: Attribute 'Max' is missing."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile(metaPath(), c.meta);
        C_TraceReader reader;
        EXPECT_RTE_THROW(RTE::VerificationFailed, reader.Open(m_prefix), QString::fromUtf8(c.message));
    }
}

// Before Open the queries are refused. After a failed Open the reader counts as opened: it refuses
// another Open, and the queries answer with what was read, here nothing.
TEST_F(TraceFiles, ReaderStates)
{
    C_TraceReader reader;
    // Counts the calls it gets, which shows that a refused request has not passed anything on.
    RecordingSinkCount sink;
    EXPECT_RTE_THROW(RTE::VerificationFailed, reader.GetTraceCount(), QStringLiteral("Reader is not opened."));
    EXPECT_RTE_THROW(RTE::VerificationFailed, reader.GetTrace(0), QStringLiteral("Reader is not opened."));
    EXPECT_RTE_THROW(RTE::VerificationFailed, reader.AddSnippetsToImage(0, sink),
                     QStringLiteral("Reader is not opened."));
    EXPECT_EQ(sink.calls, 0);

    EXPECT_RTE_THROW(RTE::Exception, reader.Open(m_prefix),
                     QStringLiteral("Open file error for read-only mode for ") + metaPath());
    // Opened from the first step on, also after a failure.
    EXPECT_RTE_THROW(RTE::VerificationFailed, reader.Open(m_prefix), QStringLiteral("Reader is already opened."));
    EXPECT_EQ(reader.GetTraceCount(), 0u);

    // An empty metadata file is an XML error.
    writeFile(metaPath(), QByteArray());
    // A new object is needed, since the first reader can no longer be opened.
    C_TraceReader empty;
    // The parser's own wording after the fixed head is not pinned down; the checks below ask only
    // that some text follows it.
    const Thrown thrown = thrownBy<RTE::VerificationFailed>([&] { empty.Open(m_prefix); });
    const QString head = QStringLiteral("Reading traces-metadata from XML-content failed:\nXML-error is:\n");
    EXPECT_TRUE(thrown.ofType);
    EXPECT_TRUE(thrown.message.startsWith(head)) << thrown.message.toStdString();
    EXPECT_GT(thrown.message.size(), head.size());
    EXPECT_EQ(empty.GetTraceCount(), 0u);
}

// The metadata lists two traces but data exists for the first alone, so Open fails halfway, after
// key 1 has been loaded.
TEST_F(TraceFiles, FailedOpenKeepsWhatWasReadAndRefusesSnippets)
{
    writeFile(metaPath(), metaData(traceElement("1", "A") + traceElement("2", "B"), snippetElement("0", "0", "0")));
    writeFile(dataPath(1), header(34075, 1, 1) + rawSamples({3}));
    C_TraceReader reader;
    EXPECT_RTE_THROW(RTE::Exception, reader.Open(m_prefix),
                     QStringLiteral("Open file error for read-only mode for ") + dataPath(2));
    // The count comes from the metadata, so it is 2 although one trace was loaded. GetTrace gives
    // null for the other, and a caller has to check for that after a failed Open.
    EXPECT_EQ(reader.GetTraceCount(), 2u);
    ASSERT_NE(reader.GetTrace(0), nullptr);
    EXPECT_EQ(reader.GetTrace(1), nullptr);
    RecordingSinkCount sink;
    // Trace 0 is loaded and its snippet is valid, yet the request fails as a whole because trace 1
    // has no data.
    EXPECT_RTE_THROW(RTE::PreconditionFailed, reader.AddSnippetsToImage(0, sink),
                     QStringLiteral("Precondition failed: traceIndex < m_traces.size()"));
    EXPECT_EQ(sink.calls, 0) << "nothing reaches the sink when it fails";
}

// Checks the header against the file's real size. The count is read from the file and may be any
// 64-bit number, so the reader has to refuse it before it reserves memory or reads by it.
TEST_F(TraceFiles, DataFileFaultsAndHostileCounts)
{
    writeFile(metaPath(), metaData(traceElement("3", "Flow")));
    // Carries the trace's name and key from the metadata, here "Flow" and 3.
    const QString wrongLength = QStringLiteral("Reading trace Flow (DeviceDataKey=3) failed: wrong length");
    const QString invalid = QStringLiteral("Detected invalid FileContentIdentifier");
    // A case either fails with the given message or opens with the given number of points; points
    // has no meaning when there is a message.
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString message; // empty: opens
        std::size_t points;
    };
    // 2^64 - 1, from which the wrapping counts below are derived.
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    // A file too short for the 16 bytes of fields fails on the identifier; one cut later fails on
    // its length. In the wrapping cases the byte size matches the data by overflow: huge / 2 + 2
    // is 2^63 + 1, times 2 bytes wraps to 2, the one sample there; (huge >> 4) + 2 is 2^60 + 1,
    // times 16 wraps to 16, the one pair there. Multiplying before comparing would accept both.
    // Surplus bytes are no error.
    const std::vector<Case> cases = {
        {"empty file", QByteArray(), invalid, 0},
        {"header cut in its fields", header(34075, 1, 0).left(10), invalid, 0},
        {"header cut after its fields", header(34075, 1, 0).left(100), wrongLength, 0},
        {"wrong identifier", header(34076, 1, 0), invalid, 0},
        {"unknown content type", header(34075, 3, 0), invalid, 0},
        {"content type 0", header(34075, 0, 0), invalid, 0},
        {"raw count beyond the data", header(34075, 1, 3) + rawSamples({1, 2}), wrongLength, 0},
        {"raw count of 2^63", header(34075, 1, 1ull << 63) + rawSamples({1, 2}), wrongLength, 0},
        {"raw count whose byte size wraps", header(34075, 1, huge / 2 + 2) + rawSamples({1}), wrongLength, 0},
        {"pair count beyond the data", header(34075, 2, 2) + doubles({1, 2, 3}), wrongLength, 0},
        {"pair count of 2^31", header(34075, 2, 1ull << 31) + doubles({1, 2}), wrongLength, 0},
        {"pair count of 2^64 - 1", header(34075, 2, huge) + doubles({1, 2}), wrongLength, 0},
        {"pair count whose byte size wraps", header(34075, 2, (huge >> 4) + 2) + doubles({1, 2}), wrongLength, 0},
        {"bytes beyond the count are not read", header(34075, 2, 1) + doubles({1, 2, 3, 4}), QString(), 1},
        {"half a sample beyond the count", header(34075, 1, 2) + rawSamples({1, 2}) + "x", QString(), 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile(dataPath(3), c.bytes);
        C_TraceReader reader;
        if (!c.message.isEmpty())
        {
            EXPECT_RTE_THROW(RTE::VerificationFailed, reader.Open(m_prefix), c.message);
            // After the failed Open there is no trace whose size could be checked.
            continue;
        }
        reader.Open(m_prefix);
        EXPECT_EQ(reader.GetTrace(0)->size(), c.points);
    }
}
} // namespace
