// Appending attribute streams to existing stream sets (names, purposes, the index kept in
// its form, streams of one second that must not overwrite each other) and the Latin-1
// names of attribute transfer.

#include "Core/Sets/AttributeStreamTestSupport.h"
#include "Core/Sets/NoSystemAttributes.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"
#include "Core/DataObjects/FrameData.h"
#include "Core/DataObjects/FrameTransformer.h"
#include "Core/Sets/ReaderWriter/AttributeReader.h"
#include "Core/Sets/ReaderWriter/AttributeWriter.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/ReaderWriter/StreamSetTools.h"
#include "Core/Sets/StreamSetFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <string>
#include <vector>

namespace
{
using AttributeStreamTests::Received;
using AttributeStreamTests::RecordingSink;
using SetApi::StreamSetIndex;
using TestSupport::thrownMessage;

// Passed in place of the current time so that stream names can be predicted: it appears in them as
// "20261216_120005". The five seconds show that the seconds are part of the name.
const QDateTime noon(QDate(2026, 12, 16), QTime(12, 0, 5));

// A transformer that changes nothing. The tests need it as an entry in a stream set's index, where
// its id and its minimal version matter and its effect on frames does not.
class FakeTransformer : public DataObjects::FrameTransformer
{
public:
    QSize transformed(const QSize& size) const override { return size; }
    // A named rvalue reference is itself an lvalue, so std::move is needed to hand the frame on as
    // a movable value.
    DataObjects::FrameData transformed(DataObjects::FrameData&& frame) const override { return std::move(frame); }
    void update(DataObjects::Attributes&) const override {}
    QString id() const override { return QStringLiteral("Test.Transformer"); }
    // This is the version that the index is expected to report as its own minimum, there with a
    // third segment, as 10.2.0.
    QVersionNumber minimalZentuVersion() const override { return QVersionNumber(10, 2); }
    QString label() const override { return QStringLiteral("Test transformer"); }
    Category category() const override { return Offset; }
    void store(const QString&) const override {}
    void load(const QString&) override {}
    // A fresh object is a full copy, since the class has no state.
    std::unique_ptr<FrameTransformer> clone() const override { return std::make_unique<FakeTransformer>(); }
};

// Reads one image's attributes using nothing but the index entry: type and name select the
// plug-in, the file prefix finds the stream. A wrong entry therefore fails here too. An unknown
// plug-in gives an empty list, which differs from the non-empty lists the tests expect.
std::vector<Received> readBack(const QString& folder, const SetApi::ReaderInfo& entry, unsigned int image)
{
    auto reader = SetApi::createRecordingReader<SetApi::I_AttributeReader>(entry.type().toStdString(),
                                                                           entry.name().toStdString());
    if (!reader)
        return {};
    // The entry's prefix is relative to the stream set's folder, so the folder has to be put in
    // front.
    reader->Open(folder + u'/' + entry.filePrefix());
    RecordingSink sink;
    reader->ReadAttributes(image, sink);
    return sink.received;
}

// Image number -1 asks for a stream that belongs to the whole recording: its name ends in "global"
// and its purpose is the global attributes link.
TEST(AppendAttributeStream, GlobalStreamJoinsAVersionOneIndexInItsForm)
{
    const QString folder = TestSupport::makeTempFolder() + QStringLiteral("/Recording");
    const StreamSetFixture::Written written = StreamSetFixture::write(StreamSetFixture::Spec{}, folder);
    // The default Spec gives the older index form, kept in ReaderConfiguration.xml. The append has
    // to find this file and extend it.
    ASSERT_EQ(written.indexFile, folder + QStringLiteral("/ReaderConfiguration.xml"));

    std::unique_ptr<SetApi::AttributeWriter> writer = SetApi::Private::appendAttributeStream(folder, -1, noon);
    ASSERT_TRUE(writer);
    writer->Add(QStringLiteral("Comment"), QStringLiteral("first"));
    // Moves on from image 0 to image 1, so "second" is stored for image 1.
    writer->NextImage();
    writer->Add(QStringLiteral("Comment"), QStringLiteral("second"));
    writer->Close();

    // A second index beside the old one would mean that the append had converted the stream set
    // instead of keeping its form.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/StreamSet.xml")));
    const StreamSetIndex index = StreamSetIndex::load(written.indexFile);
    EXPECT_EQ(index.version(), 1u);
    ASSERT_EQ(index.size(), written.index.size() + 1);
    // The old entries must keep their places and content; the new one is expected behind them, at
    // index written.index.size().
    for (std::size_t i = 0; i < written.index.size(); ++i)
        EXPECT_TRUE(index.readerAt(i) == written.index.readerAt(i));
    const SetApi::ReaderInfo entry = index.readerAt(written.index.size());
    EXPECT_TRUE(entry == SetApi::ReaderInfo(
                             QStringLiteral("AttributeReaderV1"), QStringLiteral("Core.Set.Recording.AttributeReader"),
                             QStringLiteral("AppendedAttributes_20261216_120005_global"),
                             QStringLiteral("Attribute streaming file"), SetApi::createGlobalAttributesLink()));
    // Image 1 yields just its own value. "first" from image 0 is not carried over.
    EXPECT_EQ(readBack(folder, entry, 1), std::vector<Received>{AttributeStreamTests::text("Comment", "second")});
}

// With a transformer in the Spec the fixture writes the version 2 form, StreamSet.xml. Appending
// rewrites that index, so the test checks that the transformers and the minimal version survive.
TEST(AppendAttributeStream, FrameStreamJoinsAVersionTwoIndexAndKeepsItsTransformers)
{
    const QString folder = TestSupport::makeTempFolder() + QStringLiteral("/Recording");
    StreamSetFixture::Spec spec;
    // The transformer is linked to frame 0 while the append below goes to frame 2, so the two
    // entries are not tied to the same frame.
    spec.transformers.push_back({std::make_shared<FakeTransformer>(), SetApi::createFrameLink(0)});
    const StreamSetFixture::Written written = StreamSetFixture::write(spec, folder);
    ASSERT_EQ(written.indexFile, folder + QStringLiteral("/StreamSet.xml"));

    // Closed without a single attribute. The stream still gets its index entry and its ".attr"
    // file.
    SetApi::Private::appendAttributeStream(folder, 2, noon)->Close();
    const StreamSetIndex index = StreamSetIndex::load(written.indexFile);
    EXPECT_EQ(index.version(), 2u);
    // QVersionNumber does not treat 10.2 and 10.2.0 as equal, so the third segment has to be
    // spelled out.
    EXPECT_EQ(index.minZentuVersion(), QVersionNumber(10, 2, 0));
    EXPECT_TRUE(index.transformers() == written.index.transformers());
    ASSERT_EQ(index.size(), written.index.size() + 1);
    const SetApi::ReaderInfo entry = index.readerAt(written.index.size());
    // The frame number takes the place that "global" has in a stream for the whole recording.
    EXPECT_EQ(entry.filePrefix(), QStringLiteral("AppendedAttributes_20261216_120005_2"));
    EXPECT_TRUE(entry.purpose() == SetApi::createFrameLink(2, 2));
    EXPECT_TRUE(QFileInfo::exists(folder + u'/' + entry.filePrefix() + QStringLiteral(".attr")));
}

// Two appends within one second got one name, and the second truncated the first stream.
TEST(AppendAttributeStream, AppendsOfOneSecondGetNumberedNamesAndKeepEarlierStreams)
{
    const QString folder = TestSupport::makeTempFolder() + QStringLiteral("/Recording");
    const StreamSetFixture::Written written = StreamSetFixture::write(StreamSetFixture::Spec{}, folder);
    // The first append gets this name bare; later ones with the same time get a number from _2
    // upwards.
    const QString base = QStringLiteral("AppendedAttributes_20261216_120005_global");

    const std::vector<QString> values = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    for (const QString& value : values)
    {
        // The time is the same in each round, so only the number can keep the names apart. Each
        // writer is closed before the next append begins.
        auto writer = SetApi::Private::appendAttributeStream(folder, -1, noon);
        writer->Add(QStringLiteral("Which"), value);
        writer->Close();
    }
    // A stream file that the index does not list is not overwritten either.
    QFile leftover(folder + u'/' + base + QStringLiteral("_4.attr"));
    // Takes the number 4, which is next after base, _2 and _3. The append that follows has to skip
    // it and become _5.
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("someone else's");
    leftover.close();
    SetApi::Private::appendAttributeStream(folder, -1, noon)->Close();
    // Nor is a link that points nowhere.
    const QString link = folder + u'/' + base + QStringLiteral("_6.attr");
    // Takes the number 6. QFileInfo::exists follows links and reports false for this one, so a
    // check by that alone would treat the name as free. The append has to move on to _7.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/missing/target.attr"), link));
    SetApi::Private::appendAttributeStream(folder, -1, noon)->Close();

    const StreamSetIndex index = StreamSetIndex::load(written.indexFile);
    // Five new entries: three from the loop, one after the leftover file and one after the link.
    // Neither the leftover nor the link is listed.
    ASSERT_EQ(index.size(), written.index.size() + 5);
    const std::vector<QString> names = {base, base + QStringLiteral("_2"), base + QStringLiteral("_3"),
                                        base + QStringLiteral("_5"), base + QStringLiteral("_7")};
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(index.readerAt(written.index.size() + i).filePrefix(), names[i]);
    // Covers the first three streams; the last two were closed empty. Had a later append truncated
    // an earlier stream, its value would be gone here.
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(readBack(folder, index.readerAt(written.index.size() + i), 0),
                  std::vector<Received>{AttributeStreamTests::text("Which", values[i].toStdString())});
    QFile kept(leftover.fileName());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("someone else's"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// With no index in the folder the append has nothing to join. It must fail before it leaves a
// stream file that no index lists.
TEST(AppendAttributeStream, FolderWithoutIndexFailsAndLeavesNoStream)
{
    const QString folder = TestSupport::makeTempFolder();
    // The result is an optional, and an empty one never equals a string, so the comparison below
    // also fails if there is no message.
    const std::optional<QString> message =
        thrownMessage<RTE::FileOpenError>([&] { SetApi::Private::appendAttributeStream(folder, -1, noon); });
    EXPECT_EQ(message, QStringLiteral("Error opening file '%1/ReaderConfiguration.xml'").arg(folder));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// Adds nothing to its base; TEST_F takes the suite's name from it.
class LatinNames : public NoSystemAttributes
{
};

// Data-object attribute names are Latin-1 bytes; decoding them as UTF-8 turned every
// accented name into replacement characters.
TEST_F(LatinNames, NamesReachTheSinkAsLatinOneAndSurviveAStream)
{
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the "e" would become part of \xDF. The same holds for the "C" after \xB0.
    const std::string size = "Gr\xF6\xDF"
                             "e";
    const std::string temperature = "Temperatur \xB0"
                                    "C";
    DataObjects::AttributesContainer container;
    container.setValue(size, QStringLiteral("3"));
    container.setValue(temperature, std::vector<float>{20.5f});

    RecordingSink sink;
    SetApi::Private::storeAttributesContainerIntoAttributeSink(container, sink);
    // The sink's names are expected in UTF-8, where each Latin-1 byte above 0x7F becomes two: F6
    // turns into C3 B6, DF into C3 9F and B0 into C2 B0. 20.5 is exact as a float, so it can be
    // compared without tolerance.
    const std::vector<Received> expected = {
        AttributeStreamTests::text("Gr\xC3\xB6\xC3\x9F"
                                   "e",
                                   "3"),
        AttributeStreamTests::array('F',
                                    "Temperatur \xC2\xB0"
                                    "C",
                                    {20.5}),
    };
    EXPECT_EQ(sink.received, expected);

    const QString prefix = TestSupport::makeTempFolder() + QStringLiteral("/names");
    {
        // The writer is an attribute sink as well, so the same function that filled the recording
        // sink now fills a file. The block ends its life before the reader opens the stream.
        SetApi::AttributeWriter writer;
        writer.Open(prefix);
        SetApi::Private::storeAttributesContainerIntoAttributeSink(container, writer);
        writer.Close();
    }
    DataObjects::AttributesContainer back;
    DataObjects::DataObjectAttributeSink backSink(back);
    SetApi::Private::C_AttributeReader reader;
    reader.Open(prefix);
    // The writer never moved on with NextImage, so everything it stored belongs to image 0.
    reader.ReadAttributes(0, backSink);
    std::vector<std::string> names;
    for (const auto& attribute : back.toStdVector())
        names.push_back(attribute.name);
    // Compares with the Latin-1 originals: the way back through DataObjectAttributeSink has to
    // undo the conversion to UTF-8. The order must be kept as well.
    EXPECT_EQ(names, (std::vector<std::string>{size, temperature}));
}
} // namespace
