// The stream-set configuration: the set folder and its ".set" text, the names and
// destinations given to registered writers, which index file it saves, and its failures.

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/FrameData.h"
#include "Core/DataObjects/FrameTransformer.h"
#include "Core/Sets/StreamSetConfiguration.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>
#include <vector>

namespace
{
using SetApi::ContentPurpose;
using SetApi::StreamSetConfiguration;
using SetApi::StreamSetIndex;
using TestSupport::thrownMessage;

// A writer that reports what it is told and reports the texts it is given.
class FakeWriter : public SetApi::I_RecordingWriter
{
public:
    // Only the reader family has no default. The other defaults describe a plain writer without
    // decoders or traces, so a test spells out a flag only where the outcome depends on it.
    FakeWriter(const char* family, const char* reader = "FakeReader", bool decoders = false, bool traces = false)
        : m_family(QString::fromLatin1(family)), m_reader(QString::fromLatin1(reader)), m_decoders(decoders),
          m_traces(traces)
    {
    }

    // Each call is appended instead of replacing the last one, so a test can tell one call from
    // several, and can see from an empty list that a refused registration never got this far.
    void SetDestination(const QString& pathPrefix) override { destinations.push_back(pathPrefix); }
    QString GetCorrespondingReaderType() const override { return m_family; }
    QString GetCorrespondingReaderName() const override { return m_reader; }
    QString GetFormatDescription() const override { return description; }
    // True here is what moves the index to version 2 in the "Decoded" case below.
    bool usesDecoders() const override { return m_decoders; }
    bool writesTraces() const override { return m_traces; }

    std::vector<QString> destinations;
    // Public so that a test can change it before registering. The text is copied into the index
    // entry, and clearing it makes the registration fail with "Format description is empty".
    QString description = QStringLiteral("fake stream");

private:
    QString m_family;
    QString m_reader;
    bool m_decoders;
    bool m_traces;
};

// Passes sizes and frames through unchanged. What the tests look at is its label, id and minimal
// version, which come back in the index's TransformerInfo. It is registered as a temporary, so
// nothing in the index may refer to the object after the call.
class FakeTransformer : public DataObjects::FrameTransformer
{
public:
    QSize transformed(const QSize& size) const override { return size; }
    DataObjects::FrameData transformed(DataObjects::FrameData&& frame) const override { return std::move(frame); }
    void update(DataObjects::Attributes&) const override {}
    QString id() const override { return QStringLiteral("Test.Transformer"); }
    // This 10.3 appears in the transformer's own index entry. The saved StreamSet.xml is still
    // expected to say MinZentuVersion 10.2.0, so the two numbers are independent.
    QVersionNumber minimalZentuVersion() const override { return QVersionNumber(10, 3); }
    QString label() const override { return QStringLiteral("Test transformer"); }
    Category category() const override { return Offset; }
    void store(const QString&) const override {}
    void load(const QString&) override {}
    // A new object is as good as a copy here, because the class has no fields of its own.
    std::unique_ptr<FrameTransformer> clone() const override { return std::make_unique<FakeTransformer>(); }
};

// The reader families. A writer returns one of them from GetCorrespondingReaderType, and the
// registration picks the word of the stream name by it: in the Frame context this one gives
// "Frame0", the scales family "FrameScales0" and the attributes family "MetaData0".
const char* const frames = "Core.Set.Recording.FrameReader";
const char* const scales = "Core.Set.Recording.ScaleReader";
const char* const attributes = "Core.Set.Recording.AttributeReader";
const char* const traces = "Core.Set.Recording.TraceReader";

// A file that can't be opened gives the same empty array as an empty file. A missing file
// therefore shows up as a failed comparison in the calling test, not as an error of its own.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class StreamSetConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override { m_root = TestSupport::makeTempFolder(); }
    // Only builds the text and creates nothing, so tests can also name places that must not exist
    // yet, such as "missing/raw".
    QString path(const QString& name) const { return m_root + u'/' + name; }

    QString m_root;
};

TEST_F(StreamSetConfigurationTest, FrameContextNamesStreamsFromZeroAndGivesThemTheirDestinations)
{
    StreamSetConfiguration configuration;
    // Before a set is created the folder name is an empty optional, which is distinct from an
    // empty string.
    EXPECT_EQ(configuration.getWriterCount(), 0u);
    EXPECT_FALSE(configuration.folderName().has_value());
    const QString folder = path(QStringLiteral("Recording"));
    // The empty arguments are, in order, the comments, the extra text for the ".set" file and, at
    // the end, the title. SetFileHoldsTheParametersAndTheExtraText fills the same places with real
    // values.
    configuration.createSet(folder, SetApi::I_Set::SET_TYPE_RECORDING, {}, {}, QStringLiteral("StreamSet"), {});
    EXPECT_EQ(configuration.folderName(), std::optional<QString>(folder));
    // Has to come before the first registration, because registerWriter forms the name and returns
    // it at once. Without this call the names would be those of the Camera context, which count
    // from 1.
    configuration.setFrameWriterContext(StreamSetConfiguration::Frame);

    FakeWriter camera(frames, "Images_16bit_8Bit");
    FakeWriter second(frames, "Images_16bit_8Bit");
    FakeWriter scale(scales, "ScaleReader");
    FakeWriter meta(attributes, "AttributeReaderV1");
    const ContentPurpose frame0(true, false, false, 0, 0);
    // Each word has its own counter. The third writer is still "FrameScales0" and the fourth
    // "MetaData0", although "Frame0" and "Frame1" have been given out by then.
    EXPECT_EQ(configuration.registerWriter(camera, frame0), QStringLiteral("Frame0"));
    EXPECT_EQ(configuration.registerWriter(second, ContentPurpose(true, false, false, 1, 1)), QStringLiteral("Frame1"));
    EXPECT_EQ(configuration.registerWriter(scale, frame0), QStringLiteral("FrameScales0"));
    EXPECT_EQ(configuration.registerWriter(meta, SetApi::createGlobalAttributesLink()), QStringLiteral("MetaData0"));
    EXPECT_EQ(configuration.registerTransformer(FakeTransformer(), frame0), QStringLiteral("Transformer0"));

    // Comparing the whole list also proves that the destination was set exactly once. It is the
    // set folder, a slash and the stream name, without a file ending, since the writer gets a path
    // prefix.
    EXPECT_EQ(camera.destinations, std::vector<QString>{folder + QStringLiteral("/Frame0")});
    EXPECT_EQ(scale.destinations, std::vector<QString>{folder + QStringLiteral("/FrameScales0")});
    // Writers are counted, transformers not.
    EXPECT_EQ(configuration.getWriterCount(), 4u);
    EXPECT_FALSE(configuration.hasTraceWriters());

    const StreamSetIndex& index = configuration.index();
    // An ASSERT, because the entries are fetched by position below and a shorter index must stop
    // the test here.
    ASSERT_EQ(index.size(), 4u);
    // Entries stand in the order of registration: 0 is the first camera and 3 the attribute
    // writer. Each holds the reader's name and family, the stream name, the format description and
    // the purpose.
    EXPECT_TRUE(index.readerAt(0) == SetApi::ReaderInfo(QStringLiteral("Images_16bit_8Bit"),
                                                        QString::fromLatin1(frames), QStringLiteral("Frame0"),
                                                        QStringLiteral("fake stream"), frame0));
    EXPECT_TRUE(index.readerAt(3).purpose() == SetApi::createGlobalAttributesLink());
    ASSERT_EQ(index.transformers().size(), 1u);
    EXPECT_TRUE(index.transformers()[0] ==
                SetApi::TransformerInfo(QStringLiteral("Test transformer"), QStringLiteral("Test.Transformer"),
                                        QVersionNumber(10, 3), QStringLiteral("Transformer0"), frame0));
}

TEST_F(StreamSetConfigurationTest, ContextsChooseWordsAndFirstNumbers)
{
    // Only the Camera context counts from 1, the other named ones from 0, and the start also
    // applies to scales and attributes. "MetaData" keeps its word in every row. The last row casts
    // 7, a value beside the four named contexts, and expects the same names as Camera.
    const struct
    {
        StreamSetConfiguration::FrameWriterContext context;
        const char* frame;
        const char* scale;
        const char* meta;
    } rows[] = {
        {StreamSetConfiguration::Camera, "Camera1", "CameraScales1", "MetaData1"},
        {StreamSetConfiguration::Frame, "Frame0", "FrameScales0", "MetaData0"},
        {StreamSetConfiguration::Mask, "Mask0", "MaskScales0", "MetaData0"},
        {StreamSetConfiguration::ScalarField, "ScalarField0", "ScalarFieldScales0", "MetaData0"},
        {static_cast<StreamSetConfiguration::FrameWriterContext>(7), "Camera1", "CameraScales1", "MetaData1"},
    };
    int n = 0;
    for (const auto& row : rows)
    {
        // A new configuration and a new set folder ("Set0" to "Set4") for each row, so that the
        // numbers start afresh.
        StreamSetConfiguration configuration;
        configuration.createRecordingSet(path(QStringLiteral("Set%1").arg(n++)), {}, {}, {});
        configuration.setFrameWriterContext(row.context);
        // All three report the same reader name "FakeReader", so the different words in the stream
        // names can only come from the family.
        FakeWriter frame(frames), scale(scales), meta(attributes);
        const ContentPurpose purpose = SetApi::createFrameLink(0);
        EXPECT_EQ(configuration.registerWriter(frame, purpose), QString::fromLatin1(row.frame));
        EXPECT_EQ(configuration.registerWriter(scale, purpose), QString::fromLatin1(row.scale));
        EXPECT_EQ(configuration.registerWriter(meta, purpose), QString::fromLatin1(row.meta));
    }
}

// Which file the index goes to, and in which form.
TEST_F(StreamSetConfigurationTest, SavedIndexFileFollowsDecodersAndTransformers)
{
    const ContentPurpose purpose = SetApi::createGlobalAttributesLink();
    {
        StreamSetConfiguration configuration;
        const QString folder = path(QStringLiteral("Attributes"));
        configuration.createRecordingSet(folder, {}, {}, {});
        FakeWriter meta(attributes, "AttributeReaderV1");
        configuration.registerWriter(meta, purpose);
        // With neither decoders nor transformers registered, the index goes to
        // ReaderConfiguration.xml in the version 1 form.
        configuration.save();
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/StreamSet.xml")));
        const QByteArray v1 = fileBytes(folder + QStringLiteral("/ReaderConfiguration.xml"));
        // The line breaks and indentation are part of the searched text. The first ReaderInfo must
        // follow the version directly, with no MinZentuVersion between them as in the second form.
        EXPECT_TRUE(v1.contains("\n<ReaderCfg>\n    <Version>1</Version>\n    <ReaderInfo ")) << v1.toStdString();
        EXPECT_TRUE(StreamSetIndex::load(folder + QStringLiteral("/ReaderConfiguration.xml")) == configuration.index());

        // One transformer switches the same configuration to the second form.
        configuration.registerTransformer(FakeTransformer(), SetApi::createFrameLink(0));
        configuration.save();
        const QByteArray v2 = fileBytes(folder + QStringLiteral("/StreamSet.xml"));
        EXPECT_TRUE(
            v2.contains("\n<StreamCfg>\n    <Version>2</Version>\n    <MinZentuVersion>10.2.0</MinZentuVersion>\n"))
            << v2.toStdString();
        // The folder has been saved in both forms by now, and the lookup must name the newer one,
        // StreamSet.xml.
        EXPECT_EQ(SetApi::getStreamSetConfigurationName(folder), folder + QStringLiteral("/StreamSet.xml"));
        const StreamSetIndex loaded = StreamSetIndex::load(folder + QStringLiteral("/StreamSet.xml"));
        EXPECT_EQ(loaded.transformers().size(), 1u);
        // The transformer is kept in a list of its own, so the number of readers stays at 1.
        EXPECT_EQ(loaded.size(), 1u);
    }
    {
        StreamSetConfiguration configuration;
        const QString folder = path(QStringLiteral("Decoded"));
        configuration.createRecordingSet(folder, {}, {}, {});
        // The order of registration matters: the plain writer leaves the index at version 1, the
        // one with decoders raises it to 2, and the last one must leave it at 2.
        FakeWriter plain(frames), decoded(frames, "Decoded", true), after(frames);
        configuration.registerWriter(plain, purpose);
        EXPECT_EQ(configuration.index().version(), 1u);
        configuration.registerWriter(decoded, purpose);
        // A later writer without decoders does not take it back.
        configuration.registerWriter(after, purpose);
        EXPECT_EQ(configuration.index().version(), 2u);
        // This configuration is saved only once, after it has reached version 2, so the file of
        // the first form must never appear.
        configuration.save();
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ReaderConfiguration.xml")));
        const StreamSetIndex loaded = StreamSetIndex::load(folder + QStringLiteral("/StreamSet.xml"));
        EXPECT_EQ(loaded.version(), 2u);
        EXPECT_EQ(loaded.size(), 3u);
    }
    {
        StreamSetConfiguration configuration;
        configuration.createRecordingSet(path(QStringLiteral("Traces")), {}, {}, {});
        FakeWriter trace(traces, "TraceReader", false, true), meta(attributes);
        configuration.registerWriter(trace, SetApi::createTracesLink());
        EXPECT_TRUE(configuration.hasTraceWriters());
        configuration.registerWriter(meta, purpose);
        EXPECT_TRUE(configuration.hasTraceWriters());
        // The same writer may be registered twice and gets a new name each time. No context was
        // set, so counting starts at 1: the registration above took "MetaData1" and this one gets
        // "MetaData2".
        EXPECT_EQ(configuration.registerWriter(meta, purpose), QStringLiteral("MetaData2"));
    }
}

TEST_F(StreamSetConfigurationTest, SetFileHoldsTheParametersAndTheExtraText)
{
    // Tests run with TZ=UTC: the set time carries the offset "Z".
    ASSERT_EQ(qgetenv("TZ"), QByteArray("UTC"));
    const QString folder = path(QStringLiteral("Run 1"));
    // One second of slack on both sides, because the file holds whole seconds only. A set created
    // at 12:00:00.7 is written as 12:00:00, which would lie before an unshifted start time; with
    // the shift the lower bound is 11:59:59.7.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    StreamSetConfiguration configuration;
    // The comment holds quotes and a line break to show the escaping: both must come out as
    // backslash sequences, so that SetComments stays on one line. The extra text brings its own
    // group header and goes in unchanged after the set's parameters.
    configuration.createSet(folder, SetApi::I_Set::SET_TYPE_RECORDING, QStringLiteral("two \"quoted\"\nlines"),
                            QStringLiteral("#GROUP Host\nHostValue = 3;\n"), QStringLiteral("StreamSet"),
                            QStringLiteral("Run one"));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // The ".set" file lies beside the folder and shares its name; it is not inside it.
    const QString setFile = folder + QStringLiteral(".set");
    const QString text = QString::fromUtf8(fileBytes(setFile));
    const QRegularExpression time(QStringLiteral("SetTime = \"(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)\";"));
    const QRegularExpressionMatch match = time.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    const QDateTime written = QDateTime::fromString(match.captured(1), Qt::ISODate);
    ASSERT_TRUE(written.isValid());
    EXPECT_LE(before, written);
    EXPECT_LE(written, after);

    // The whole file is compared, so an added, missing or reordered line fails. The time can't be
    // predicted, so the captured text is put back in; its value was checked against the two bounds
    // above.
    const QString expected = QStringLiteral("// set file <") + setFile +
                             QStringLiteral("> created by Zentu\n"
                                            "\n"
                                            "#GROUP Sets\n"
                                            "SetType = 4352;\n"
                                            "SetGroups = \"\";\n"
                                            "SetTime = \"") +
                             match.captured(1) +
                             QStringLiteral("\";\n"
                                            "SetComments = \"two \\\"quoted\\\"\\nlines\";\n"
                                            "SetStart = 1;\n"
                                            "SetInc = 1;\n"
                                            "SetEnd = 0;\n"
                                            "SetSourceSet = \"\";\n"
                                            "SetTitle = \"Run one\";\n"
                                            "SetViewCallback = \"\";\n"
                                            "SetLoadCallback = \"\";\n"
                                            "SetIdentifier = \"StreamSet\";\n"
                                            "\n"
                                            "#GROUP Host\n"
                                            "HostValue = 3;\n");
    EXPECT_EQ(text, expected);
}

TEST_F(StreamSetConfigurationTest, SetCreationFailures)
{
    StreamSetConfiguration configuration;
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { configuration.createRecordingSet({}, {}, {}, {}); }),
              QStringLiteral("Set name is empty."));

    // A user's ".set" file that is there already (no parameter line in it) is kept, and
    // nothing is made beside it.
    const QString existing = path(QStringLiteral("Existing"));
    QFile setFile(existing + QStringLiteral(".set"));
    ASSERT_TRUE(setFile.open(QIODevice::WriteOnly));
    setFile.write("keep me");
    // Closing flushes the buffered bytes, so that the creation below finds the text on disk.
    setFile.close();
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { configuration.createRecordingSet(existing, {}, {}, {}); }),
              QStringLiteral("set can't be created: the file %1 holds no set parameters, it is not a set's; nothing "
                             "was written")
                  .arg(existing + QStringLiteral(".set")));
    // No folder was made, so the existing ".set" file must be examined before the folder is
    // created.
    EXPECT_FALSE(QFileInfo::exists(existing));
    EXPECT_EQ(fileBytes(existing + QStringLiteral(".set")), QByteArray("keep me"));

    // A folder below a regular file cannot be made: refused before anything is tried.
    const QString blocked = existing + QStringLiteral(".set/Inner");
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { configuration.createRecordingSet(blocked, {}, {}, {}); }),
              QStringLiteral("A set can't be created at \"%1\": \"%2\" is a file, no folder")
                  .arg(blocked, existing + QStringLiteral(".set")));

    // The raw-data folder is made one level deep only.
    const QString raw = path(QStringLiteral("missing/raw"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] {
                  configuration.createSet(path(QStringLiteral("WithRaw")), raw, SetApi::I_Set::SET_TYPE_RECORDING, {},
                                          {}, QStringLiteral("StreamSet"));
              }),
              QStringLiteral("Error creating directory %1 for raw data files.").arg(raw));
    // The ".set" file is there although the call failed, so it is written before the raw-data
    // folder is tried. A caller who catches the exception still finds that file.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("WithRaw.set"))));

    const QString rawHere = path(QStringLiteral("raw"));
    configuration.createSet(path(QStringLiteral("WithRaw2")), rawHere, SetApi::I_Set::SET_TYPE_RECORDING, {}, {},
                            QStringLiteral("StreamSet"));
    EXPECT_TRUE(QFileInfo(rawHere).isDir());
    // An existing raw-data folder is fine.
    configuration.createSet(path(QStringLiteral("WithRaw3")), rawHere, SetApi::I_Set::SET_TYPE_RECORDING, {}, {},
                            QStringLiteral("StreamSet"));
    // The same configuration has been through several failures and creations by now; the folder
    // name is that of the last successful one.
    EXPECT_EQ(configuration.folderName(), std::optional<QString>(path(QStringLiteral("WithRaw3"))));
}

TEST_F(StreamSetConfigurationTest, UseBeforeCreationIsAnInvalidRequest)
{
    StreamSetConfiguration configuration;
    FakeWriter camera(frames);
    const ContentPurpose purpose = SetApi::createFrameLink(0);
    EXPECT_EQ(thrownMessage<RTE::InvalidRequest>([&] { configuration.registerWriter(camera, purpose); }),
              QStringLiteral("Stream set not created"));
    // The refusal comes before the writer hears of a destination and before it is counted.
    EXPECT_TRUE(camera.destinations.empty());
    EXPECT_EQ(configuration.getWriterCount(), 0u);
    // Without writers the missing writers are reported first.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { configuration.save(); }),
              QStringLiteral("No writers registered."));

    // The failed registration used up its name.
    configuration.createRecordingSet(path(QStringLiteral("Late")), {}, {}, {});
    // The default Camera context counts from 1. The refused call above took "Camera1", so the
    // first registration that succeeds gets "Camera2".
    EXPECT_EQ(configuration.registerWriter(camera, purpose), QStringLiteral("Camera2"));
}

TEST_F(StreamSetConfigurationTest, RegistrationAndSaveFailuresPassThrough)
{
    StreamSetConfiguration configuration;
    const QString folder = path(QStringLiteral("Failing"));
    configuration.createRecordingSet(folder, {}, {}, {});
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { configuration.save(); }),
              QStringLiteral("No writers registered."));

    FakeWriter nameless(frames, "");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { configuration.registerWriter(nameless, SetApi::createFrameLink(0)); }),
              QStringLiteral("Reader name is empty"));
    FakeWriter undescribed(frames);
    undescribed.description.clear();
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { configuration.registerWriter(undescribed, SetApi::createFrameLink(0)); }),
              QStringLiteral("Format description is empty"));
    // Neither refused writer was counted, so the attribute writer below is the only one in the
    // index to be saved.
    EXPECT_EQ(configuration.getWriterCount(), 0u);

    // An index path that cannot be written is a FileWriteError, and nothing replaces it.
    FakeWriter meta(attributes);
    configuration.registerWriter(meta, SetApi::createGlobalAttributesLink());
    // Puts a folder where the index file has to go. The only writer has no decoders, so save()
    // chooses ReaderConfiguration.xml and meets this folder.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("ReaderConfiguration.xml")));
    const std::optional<QString> message = thrownMessage<RTE::FileWriteError>([&] { configuration.save(); });
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->contains(folder + QStringLiteral("/ReaderConfiguration.xml"))) << message->toStdString();
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/ReaderConfiguration.xml")).isDir());
}
} // namespace
