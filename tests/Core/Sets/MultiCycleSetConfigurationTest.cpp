// The configuration of a recording over several cycles: the names and folders of the
// cycle sets, the root's sub-set list, which cycle a writer or transformer goes to, the
// indices it saves, and the refusal of cycle indices it was not built with.

#include "Core/Sets/StreamSetFixture.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/FrameData.h"
#include "Core/DataObjects/FrameTransformer.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/MultiCycleSetConfiguration.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/StreamSet.h"
#include "Core/Sets/StreamSetConfiguration.h"
#include "Core/Sets/StreamSetIndex.h"
#include "Core/Sets/SubSetParameter.h"
#include "support/BufferDescription.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <memory>
#include <string>
#include <optional>
#include <vector>

namespace
{
using SetApi::ContentPurpose;
using SetApi::MultiCycleSetConfiguration;
using TestSupport::thrownMessage;

// Writes no data. It keeps the path prefixes it is given, so a test can tell where the
// configuration sent the writer, and an empty list proves that a refused registration did not
// reach it.
class FakeWriter : public SetApi::I_RecordingWriter
{
public:
    explicit FakeWriter(bool traces = false) : m_traces(traces) {}

    void SetDestination(const QString& pathPrefix) override { destinations.push_back(pathPrefix); }
    // Both this type and writesTraces() follow m_traces, so the two answers cannot contradict each
    // other. The writers in these tests use the default and count as frame writers.
    QString GetCorrespondingReaderType() const override
    {
        return QString::fromLatin1(m_traces ? SetApi::RecordingFamily::TraceReader
                                            : SetApi::RecordingFamily::FrameReader);
    }
    QString GetCorrespondingReaderName() const override { return QStringLiteral("FakeReader"); }
    QString GetFormatDescription() const override { return QStringLiteral("fake stream"); }
    bool usesDecoders() const override { return false; }
    bool writesTraces() const override { return m_traces; }

    // One entry for each SetDestination() call, in call order. Comparing it with a one-element
    // vector therefore also proves that the destination was set exactly once.
    std::vector<QString> destinations;

private:
    bool m_traces;
};

// Passes sizes and frames through unchanged and stores and loads nothing, so what a test sees
// after registering it comes from the configuration and not from the transformer.
class FakeTransformer : public DataObjects::FrameTransformer
{
public:
    QSize transformed(const QSize& size) const override { return size; }
    DataObjects::FrameData transformed(DataObjects::FrameData&& frame) const override { return std::move(frame); }
    void update(DataObjects::Attributes&) const override {}
    QString id() const override { return QStringLiteral("Test.Transformer"); }
    QVersionNumber minimalZentuVersion() const override { return QVersionNumber(10, 3); }
    QString label() const override { return QStringLiteral("Test transformer"); }
    Category category() const override { return Offset; }
    void store(const QString&) const override {}
    void load(const QString&) override {}
    // There is no state to carry over, so a new object is as good as a copy. A field added to this
    // class would have to be copied here.
    std::unique_ptr<FrameTransformer> clone() const override { return std::make_unique<FakeTransformer>(); }
};

// Registers streams with one cycle of a multi-cycle configuration.
class CycleRegistration : public SetApi::I_StreamSetConfiguration
{
public:
    // Holds a reference to the configuration, which must outlive this object. The cycle is not
    // checked here; an unknown one is refused by the configuration when the first stream is
    // registered.
    CycleRegistration(SetApi::I_MultiCycleSetConfigurationWriter& configuration, unsigned long cycle)
        : m_configuration(configuration), m_cycle(cycle)
    {
    }
    // Adds the fixed cycle to the call. That lets writeStreams(), which gets an interface without
    // cycles, write into one cycle of a larger recording.
    QString registerWriter(SetApi::I_RecordingWriter& writer, const ContentPurpose& purpose) override
    {
        return m_configuration.RegisterWriter(m_cycle, writer, purpose);
    }
    QString registerTransformer(const DataObjects::FrameTransformer& transformer,
                                const ContentPurpose& purpose) override
    {
        return m_configuration.registerTransformer(m_cycle, transformer, purpose);
    }

private:
    SetApi::I_MultiCycleSetConfigurationWriter& m_configuration;
    unsigned long m_cycle;
};

// The buffer without what a loader stamps into it: where it was loaded from.
std::string describeUnstamped(BufferApi::I_Buffer& buffer)
{
    // The names are collected first and deleted in a second loop, so that no attribute is removed
    // while the range loop still walks over them.
    std::vector<std::string> stamped;
    for (const auto& [name, attribute] : buffer.GetAttributes())
    {
        (void)attribute;
        // A search that may start only at position 0 is a test for the beginning: "LoadSet" and
        // whatever follows it match, a name with "LoadSet" further in does not.
        if (name.rfind("LoadSet", 0) == 0)
            stamped.push_back(name);
    }
    // This changes the caller's buffer, not a copy: after the call the attributes are gone from
    // it.
    for (const std::string& name : stamped)
        buffer.DeleteAttribute(name);
    return TestSupport::describeBuffer(buffer);
}

// A file that cannot be opened gives a null string, so for a missing file the contains() checks of
// the tests fail with a message instead of stopping the run.
QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Loads the list with an object of its own, so the result is what was saved on disk and not what a
// configuration or multi set still holds in memory.
std::vector<QString> subSetNames(const QString& root)
{
    SetApi::Private::SubSetParameter list(root);
    list.Load();
    return list.getSubSetNames();
}

class MultiCycleSetConfigurationTest : public ::testing::Test
{
protected:
    // Only the path is put together; the folder "Recording" itself is not made here. Update() or
    // MultiSet::Create() has to cope with a root that does not exist yet, and a test that needs it
    // earlier makes it itself.
    void SetUp() override { m_root = TestSupport::makeTempFolder() + QStringLiteral("/Recording"); }

    QString m_root;
};

TEST_F(MultiCycleSetConfigurationTest, CycleSetsAreNamedFromTheIndexPlusOneAndListedInAscendingOrder)
{
    // One more than this value does not fit the type. With 64 bits, 18446744073709551615 must
    // become "Cycle=18446744073709551616"; plain unsigned arithmetic would wrap to 0 and give
    // "Cycle=00000".
    constexpr unsigned long largest = std::numeric_limits<unsigned long>::max();
    const struct
    {
        const char* what;
        std::vector<unsigned long> indices;
        const char* prefix;
        // Runs parallel to `sorted`: names[i] belongs to the cycle index sorted[i], not to
        // indices[i]. For the indices {2, 0} the sorted ones are {0, 2}, so "Cycle=00001" stands
        // first although its index was given last. A repeated index appears once in both.
        std::vector<const char*> names; // in ascending index
        std::vector<unsigned long> sorted;
    } rows[] = {
        {"prefixed", {0, 1, 9}, "Run", {"Run_Cycle=00001", "Run_Cycle=00002", "Run_Cycle=00010"}, {0, 1, 9}},
        {"without prefix, given out of order", {2, 0}, "", {"Cycle=00001", "Cycle=00003"}, {0, 2}},
        {"a repeated index", {4, 4}, "", {"Cycle=00005"}, {4}},
        {"five digits exactly", {99998}, "", {"Cycle=99999"}, {99998}},
        {"six digits", {99999, 123455}, "", {"Cycle=100000", "Cycle=123456"}, {99999, 123455}},
        {"the largest index", {largest}, "", {"Cycle=18446744073709551616"}, {largest}},
    };
    int n = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Each row gets a root of its own (Recording0, Recording1 and so on). On a shared root the
        // sub-set list would grow from row to row, since Update() extends a list that is there.
        const QString root = m_root + QString::number(n++);
        MultiCycleSetConfiguration configuration(row.indices);
        const QString prefix = QString::fromLatin1(row.prefix);
        configuration.Update(root, QStringLiteral("cycle comment"), prefix, std::nullopt);
        EXPECT_EQ(configuration.rootPath(), root);

        QList<QString> expectedPaths;
        std::vector<QString> expectedNames;
        for (std::size_t i = 0; i < row.names.size(); ++i)
        {
            const QString name = QString::fromLatin1(row.names[i]);
            const QString path = root + u'/' + name;
            expectedNames.push_back(name);
            expectedPaths.append(path);
            EXPECT_EQ(configuration.folderName(row.sorted[i]), std::optional<QString>(path));
            EXPECT_TRUE(QFileInfo(path).isDir()) << path.toStdString();
            // The parameter file lies beside the cycle's folder and not in it: the folder
            // "Run_Cycle=00001" goes with "Run_Cycle=00001.set".
            const QString setText = fileText(path + QStringLiteral(".set"));
            EXPECT_TRUE(setText.contains(QStringLiteral("SetIdentifier = \"StreamSet\";"))) << setText.toStdString();
            EXPECT_TRUE(setText.contains(QStringLiteral("SetType = 4352;"))) << setText.toStdString();
            EXPECT_TRUE(setText.contains(QStringLiteral("SetComments = \"cycle comment\";")));
        }
        EXPECT_EQ(configuration.GetCyclePathList(), expectedPaths);
        EXPECT_EQ(subSetNames(root), expectedNames);

        // The raw-data folder is made only for a prefix.
        const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QStringList expectedFolders(expectedNames.begin(), expectedNames.end());
        if (!prefix.isEmpty())
            expectedFolders.append(prefix);
        // The prefix was appended last, but as a folder name "Run" comes before "Run_Cycle=00001".
        // Sorting brings the expected names into the order in which entryList() returns them.
        expectedFolders.sort();
        EXPECT_EQ(folders, expectedFolders);
    }
}

// The last argument of Update() replaces the identifier written to the ".set" files. Without a
// value the sets get "StreamSet", as the table test above shows.
TEST_F(MultiCycleSetConfigurationTest, IdentifierIsGivenToEveryCycleSet)
{
    MultiCycleSetConfiguration configuration({0, 1});
    configuration.Update(m_root, QString(), QString(), QStringLiteral("HostRecording"));
    for (const QString& path : configuration.GetCyclePathList())
        EXPECT_TRUE(
            fileText(path + QStringLiteral(".set")).contains(QStringLiteral("SetIdentifier = \"HostRecording\";")));
}

TEST_F(MultiCycleSetConfigurationTest, FolderNameHasNoValueBeforeUpdateNorForIndicesNeverConfigured)
{
    MultiCycleSetConfiguration configuration({0, 3});
    // Index 0 is configured but has no folder until Update() has run, so a caller gets the same
    // empty answer as for index 5, which is unknown. The two cases cannot be told apart by
    // folderName().
    EXPECT_EQ(configuration.folderName(0), std::nullopt);
    EXPECT_EQ(configuration.folderName(5), std::nullopt);
    EXPECT_TRUE(configuration.GetCyclePathList().isEmpty());
    EXPECT_TRUE(configuration.rootPath().isEmpty());
    configuration.Update(m_root, QString(), QString(), std::nullopt);
    EXPECT_EQ(configuration.folderName(3), std::optional<QString>(m_root + QStringLiteral("/Cycle=00004")));
    EXPECT_EQ(configuration.folderName(5), std::nullopt);
    // Index 1 lies between the configured 0 and 3 and still has no folder: the indices are a set
    // of single values, not a range. Asking for an unknown one gives no value here, whereas
    // registering with one throws.
    EXPECT_EQ(configuration.folderName(1), std::nullopt);
}

TEST_F(MultiCycleSetConfigurationTest, WritersAndTransformersGoToTheirCycleAndEachCycleSavesItsIndex)
{
    {
        // Index 0 is valid here; what is missing is Update(). The error is therefore
        // InvalidRequest, not the one for an unknown index, and it comes before the writer is
        // given a destination.
        MultiCycleSetConfiguration notUpdated({0});
        FakeWriter before;
        EXPECT_EQ(thrownMessage<RTE::InvalidRequest>(
                      [&] { notUpdated.RegisterWriter(0, before, SetApi::createFrameLink(0)); }),
                  QStringLiteral("Stream set not created"));
        EXPECT_TRUE(before.destinations.empty());
    }

    MultiCycleSetConfiguration configuration({0, 1});
    configuration.Update(m_root, QString(), QStringLiteral("Run"), std::nullopt);
    FakeWriter first, second, third;
    // Each cycle numbers its own streams, from 1 as camera streams are.
    EXPECT_EQ(configuration.RegisterWriter(0, first, SetApi::createFrameLink(0)), QStringLiteral("Camera1"));
    // The same link gives the same name in both cycles. The names do not clash because each
    // destination starts with the folder of its own cycle.
    EXPECT_EQ(configuration.RegisterWriter(1, second, SetApi::createFrameLink(0)), QStringLiteral("Camera1"));
    EXPECT_EQ(configuration.RegisterWriter(1, third, SetApi::createFrameLink(1)), QStringLiteral("Camera2"));
    // Transformers are numbered apart from writers: this one is "Transformer1" although the cycle
    // already has two cameras, and it does not count in GetWriterCount(1), which stays at 2.
    EXPECT_EQ(configuration.registerTransformer(1, FakeTransformer(), SetApi::createFrameLink(0)),
              QStringLiteral("Transformer1"));
    EXPECT_EQ(first.destinations, std::vector<QString>{m_root + QStringLiteral("/Run_Cycle=00001/Camera1")});
    EXPECT_EQ(third.destinations, std::vector<QString>{m_root + QStringLiteral("/Run_Cycle=00002/Camera2")});
    EXPECT_EQ(configuration.GetWriterCount(0), 1ul);
    EXPECT_EQ(configuration.GetWriterCount(1), 2ul);

    // Each cycle gets an index in its own folder, and its form depends on that cycle alone. Cycle
    // 0 has only a writer and gets ReaderConfiguration.xml, whatever cycle 1 holds.
    configuration.Save();
    const SetApi::StreamSetIndex cycle0 =
        SetApi::StreamSetIndex::load(m_root + QStringLiteral("/Run_Cycle=00001/ReaderConfiguration.xml"));
    ASSERT_EQ(cycle0.size(), 1u);
    EXPECT_EQ(cycle0.readerAt(0).filePrefix(), QStringLiteral("Camera1"));
    // The transformer makes the second cycle's index the newer form.
    const SetApi::StreamSetIndex cycle1 =
        SetApi::StreamSetIndex::load(m_root + QStringLiteral("/Run_Cycle=00002/StreamSet.xml"));
    ASSERT_EQ(cycle1.size(), 2u);
    EXPECT_EQ(cycle1.readerAt(1).filePrefix(), QStringLiteral("Camera2"));
    ASSERT_EQ(cycle1.transformers().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("/Run_Cycle=00002/ReaderConfiguration.xml")));
}

// Save() goes through the cycles in ascending order and does not check them all beforehand. Index
// 0 is saved, index 1 has no writer and throws, and index 2 is not reached although it has one.
// What was saved before the error stays, so a caller must register a writer for every cycle before
// saving.
TEST_F(MultiCycleSetConfigurationTest, SaveStopsAtTheFirstCycleWithoutWriters)
{
    MultiCycleSetConfiguration configuration({0, 1, 2});
    configuration.Update(m_root, QString(), QString(), std::nullopt);
    FakeWriter first, third;
    configuration.RegisterWriter(0, first, SetApi::createFrameLink(0));
    configuration.RegisterWriter(2, third, SetApi::createFrameLink(0));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { configuration.Save(); }),
              QStringLiteral("No writers registered."));
    EXPECT_TRUE(SetApi::isStreamSet(m_root + QStringLiteral("/Cycle=00001")));
    EXPECT_FALSE(SetApi::isStreamSet(m_root + QStringLiteral("/Cycle=00003")));
}

TEST_F(MultiCycleSetConfigurationTest, UnknownCycleIndicesAreRefusedAndChangeNothing)
{
    MultiCycleSetConfiguration configuration({0, 2});
    configuration.Update(m_root, QString(), QString(), std::nullopt);
    FakeWriter writer;
    // The exception type depends on the call: registering a writer and counting writers throw
    // VerificationFailed, registering a transformer throws InvalidArgumentError with another
    // wording. Code that catches one of them does not cover the other.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { configuration.RegisterWriter(1, writer, SetApi::createFrameLink(0)); }),
              QStringLiteral("Invalid cycleIndex '1'."));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { configuration.GetWriterCount(7); }),
              QStringLiteral("Invalid cycleIndex '7'."));
    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>(
                  [&] { configuration.registerTransformer(3, FakeTransformer(), SetApi::createFrameLink(0)); }),
              QStringLiteral("Invalid cycle index 3"));
    EXPECT_TRUE(writer.destinations.empty());
    EXPECT_EQ(configuration.GetWriterCount(0), 0ul);
    EXPECT_EQ(configuration.GetWriterCount(2), 0ul);
    // The next writer of a known cycle gets the first name, as if nothing had been tried.
    EXPECT_EQ(configuration.RegisterWriter(2, writer, SetApi::createFrameLink(0)), QStringLiteral("Camera1"));
    EXPECT_EQ(configuration.GetCyclePathList().size(), 2);
}

TEST_F(MultiCycleSetConfigurationTest, AnExistingSubSetListIsKeptAndExtended)
{
    // A host creates the multi set first; the cycles go into its list after what is there.
    SetApi::MultiSet::Create(m_root, QStringLiteral("Cycles"), SetApi::I_Set::SET_TYPE_RECORDING);
    {
        // Load() comes before the append, so that Save() writes back the whole list and not just
        // the new name. "Earlier" is an entry without a folder: extending the list does not need
        // the sets named in it to exist.
        SetApi::Private::SubSetParameter list(m_root);
        list.Load();
        list.appendSubSetName(QStringLiteral("Earlier"), {});
        list.Save();
    }
    MultiCycleSetConfiguration configuration({0});
    configuration.Update(m_root, QString(), QString(), std::nullopt);
    EXPECT_EQ(subSetNames(m_root), (std::vector<QString>{QStringLiteral("Earlier"), QStringLiteral("Cycle=00001")}));

    // Without cycles the list is saved as it was loaded.
    MultiCycleSetConfiguration none({});
    none.Update(m_root, QString(), QString(), std::nullopt);
    EXPECT_EQ(subSetNames(m_root), (std::vector<QString>{QStringLiteral("Earlier"), QStringLiteral("Cycle=00001")}));
    EXPECT_TRUE(none.GetCyclePathList().isEmpty());
}

TEST_F(MultiCycleSetConfigurationTest, AFailedSetCreationLeavesTheListUnsaved)
{
    // The second cycle's ".set" file is there already.
    ASSERT_TRUE(QDir().mkpath(m_root));
    // An empty file is enough to block the name. "Cycle=00002" belongs to index 1, so the set of
    // index 0 has been made by the time the creation fails.
    QFile blocker(m_root + QStringLiteral("/Cycle=00002.set"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MultiCycleSetConfiguration configuration({0, 1});
    EXPECT_THROW(configuration.Update(m_root, QString(), QString(), std::nullopt), RTE::Exception);
    // The set made before the failure is not taken back; only the list is missing, because it is
    // saved after all the sets have been created. The root can thus hold a cycle set that no list
    // names.
    EXPECT_TRUE(QFileInfo::exists(m_root + QStringLiteral("/Cycle=00001.set")));
    EXPECT_FALSE(SetApi::Private::SubSetParameter(m_root).Exists());
}
TEST_F(MultiCycleSetConfigurationTest, ATwoCycleRecordingOpensThroughTheMultiSetAsTwoStreamSetsReadingBackEqual)
{
    using namespace StreamSetFixture;
    // The two cycles differ on purpose in image count, camera count, pixel kind and extra fields,
    // so that swapped or mixed-up cycles show up in the comparison below.
    Spec specs[2];
    specs[0].imageCount = 3;
    specs[0].cameras[0].framesPerImage = 2;
    specs[1].cameras = {Camera{}, Camera{}};
    specs[1].cameras[0].kind = PixelKind::Float;
    specs[1].cameras[1].kind = PixelKind::Float;
    specs[1].cameras[1].mask = true;
    specs[1].cameras[1].scalarFields = {ScalarField{}};

    // The host creates the multi set; the cycles are recorded into it.
    SetApi::MultiSet::Create(m_root, QStringLiteral("Two cycles"), SetApi::I_Set::SET_TYPE_RECORDING);
    MultiCycleSetConfiguration configuration({0, 1});
    configuration.Update(m_root, QStringLiteral("two cycles"), QString(), std::nullopt);
    for (unsigned long cycle = 0; cycle < 2; ++cycle)
    {
        CycleRegistration registration(configuration, cycle);
        // folderName() has a value here because Update() has run; dereferencing it earlier would
        // be undefined behaviour.
        writeStreams(specs[cycle], registration, *configuration.folderName(cycle), [] {});
    }
    // Both cycles must have their writers by now, since Save() throws at a cycle without one.
    configuration.Save();

    // The same recordings as sets of their own.
    const QString references = TestSupport::makeTempFolder();
    std::shared_ptr<SetApi::I_Set> expected[2];
    for (unsigned long cycle = 0; cycle < 2; ++cycle)
    {
        const QString folder = references + QStringLiteral("/Cycle%1").arg(cycle);
        write(specs[cycle], folder);
        expected[cycle] = SetApi::C_SetFactory::Instance().Open(folder, false);
        ASSERT_TRUE(expected[cycle] && expected[cycle]->IsOpen());
    }

    const std::shared_ptr<SetApi::I_Set> opened = SetApi::C_SetFactory::Instance().Open(m_root, false);
    // The factory returns the general set interface. The cast gives null if the root was opened as
    // some other kind of set, and the assertion then ends the test before the pointer is used.
    const auto multiSet = std::dynamic_pointer_cast<SetApi::I_MultiSet>(opened);
    ASSERT_TRUE(multiSet);
    ASSERT_EQ(multiSet->GetSubSetCount(), 2u);
    for (unsigned int cycle = 0; cycle < 2; ++cycle)
    {
        SCOPED_TRACE(cycle);
        const std::shared_ptr<SetApi::I_Set> subSet = multiSet->GetSubSetAt(cycle);
        ASSERT_TRUE(SetApi::IsStreamSet(subSet));
        ASSERT_EQ(subSet->getSize(), specs[cycle].imageCount);
        ASSERT_EQ(expected[cycle]->getSize(), specs[cycle].imageCount);
        for (unsigned int image = 0; image < specs[cycle].imageCount; ++image)
        {
            // The same image is loaded from the cycle in the multi set and from the set recorded
            // on its own. Both buffers belong to the test, which may therefore delete attributes
            // from them.
            std::unique_ptr<BufferApi::I_Buffer> buffer = subSet->LoadBuffer(image);
            std::unique_ptr<BufferApi::I_Buffer> reference = expected[cycle]->LoadBuffer(image);
            ASSERT_TRUE(buffer && reference);
            ASSERT_EQ(buffer->GetFrameCount(), framesPerImage(specs[cycle]));
            // The pixels are the ones recorded, not merely the same as the reference's.
            EXPECT_EQ(buffer->GetFrame(0)->GetComponentPixel(0, 1, 2, 0), pixel(specs[cycle], 0, image, 0, 1, 2));
            // The multi set adds the value the sub set's name carries.
            BufferApi::C_BufferAttributes attributes(buffer.get());
            // The value is the text behind "=" in the name of the sub set, with its leading zeros:
            // "Cycle=00001" gives "00001" for cycle 0.
            EXPECT_EQ(attributes.GetString("ExpPathValue_Cycle"), QStringLiteral("0000%1").arg(cycle + 1));
            // The reference was opened outside a multi set and has no such attribute, so it has to
            // go before the two descriptions can be equal.
            buffer->DeleteAttribute("ExpPathValue_Cycle");
            EXPECT_EQ(describeUnstamped(*buffer), describeUnstamped(*reference)) << image;
        }
    }
    // The whole recording reads as one long set, cycle after cycle.
    EXPECT_EQ(opened->getSize(), specs[0].imageCount + specs[1].imageCount);
}
} // namespace
