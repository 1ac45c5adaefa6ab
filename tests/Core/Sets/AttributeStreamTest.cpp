// Attribute streams: the bytes the writer produces, and what the reader hands back for
// them, image by image.

#include "AttributeStreamTestSupport.h"

#include "Core/Sets/ReaderWriter/AttributeReader.h"
#include "Core/Sets/ReaderWriter/AttributeReaderWriterShared.h"
#include "Core/Sets/ReaderWriter/AttributeWriter.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"
#include "Core/Common/PluginFactory.h"

#include "support/TestSupport.h"

#include <QDir>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

using namespace AttributeStreamTests;
using SetApi::AttributeWriter;
using SetApi::Private::C_AttributeReader;

namespace
{
//! Keeps the process-wide system attributes empty during a test, restoring them after.
class AttributeStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The copy has to be taken before the registry is cleared; afterwards there would be
        // nothing left to restore.
        m_saved = SetApi::SystemAttributes::Get();
        SetApi::SystemAttributes::Tests::ClearRegistry();
        m_prefix = TestSupport::makeTempFolder() + QStringLiteral("/stream");
    }
    void TearDown() override
    {
        // Clearing first drops the names a test registered itself, such as "a" and "b", which
        // would otherwise stay beside the restored ones.
        SetApi::SystemAttributes::Tests::ClearRegistry();
        for (const auto& [name, value] : m_saved)
            SetApi::SystemAttributes::Register(name, value);
    }

    // Writer and reader take the prefix and add the extension themselves; this full name is for
    // tests that look at the file directly.
    QString path() const { return m_prefix + QStringLiteral(".attr"); }

    //! Every image of the stream, read through a freshly opened reader.
    std::vector<std::vector<Received>> readImages(unsigned int count) const
    {
        // The count may be larger than the image table: an index beyond it gives an empty image,
        // not an error. The stream must be finished before this call, since the reader needs the
        // trailer.
        C_AttributeReader reader;
        reader.Open(m_prefix);
        EXPECT_TRUE(reader.IsValidVersion());
        std::vector<std::vector<Received>> images;
        for (unsigned int i = 0; i < count; ++i)
        {
            RecordingSink sink;
            reader.ReadAttributes(i, sink);
            images.push_back(sink.received);
        }
        return images;
    }

    QString m_prefix;

private:
    std::map<QString, QString> m_saved;
};

// Runs the call and returns the message of the RTE::Exception it throws. Without an exception it
// returns a marker text, so a comparison with the expected message fails and shows why. Exceptions
// of other types pass through to the test framework.
template <typename F>
QString messageOf(F&& call)
{
    try
    {
        call();
    }
    catch (const RTE::Exception& e)
    {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

TEST_F(AttributeStream, OneTextAttributeInOneImageGives1082Bytes)
{
    {
        AttributeWriter writer;
        writer.Open(m_prefix);
        writer.Add(QStringLiteral("A"), QStringLiteral("b"));
        writer.NextImage();
        writer.Close();
    }
    Bytes expected;
    // The sum: header 1024, item 12 + 1 + 1 = 14, separator 12, closing item 12, two table entries
    // of 8 and a count of 4 make 1082. Image 0 starts at 1024, right behind the header, and image
    // 1 at 1024 + 14 + 12 = 1050, where the closing item stands.
    expected.header().item(1, "A", "b").separator().closing().u64(1024).u64(1050).u32(2);
    ASSERT_EQ(expected.size(), 1082);
    EXPECT_EQ(readAll(path()), expected.bytes);

    const auto images = readImages(3);
    EXPECT_EQ(images[0], std::vector<Received>{text("A", "b")});
    EXPECT_TRUE(images[1].empty());
    EXPECT_TRUE(images[2].empty()); // beyond the table
}

TEST_F(AttributeStream, OpenAndCloseGive1048ByteEmptyStream)
{
    {
        AttributeWriter writer;
        writer.Open(m_prefix);
        writer.Close();
        writer.Close(); // a second Close writes nothing
    }
    Bytes expected;
    // An unused stream still has one table entry: image 0 starts at 1024, where the closing item
    // follows at once. 1024 + 12 + 8 + 4 gives 1048, the size other tests use to show that nothing
    // was written.
    expected.header().closing().u64(1024).u32(1);
    ASSERT_EQ(expected.size(), 1048);
    EXPECT_EQ(readAll(path()), expected.bytes);

    const auto images = readImages(2);
    EXPECT_TRUE(images[0].empty());
    EXPECT_TRUE(images[1].empty());
}

// Each AddArray overload has its own type number: 2 for unsigned short, 3 for int, 4 for float, 5
// for double, while text is 1. NextImage is never called, so all items belong to image 0 and the
// table has one entry.
TEST_F(AttributeStream, EveryItemTypeHasItsHeadAndBytes)
{
    const unsigned short words[] = {1, 65535};
    const int ints[] = {-7};
    const float floats[] = {0.5f, -2.25f};
    const double doubles[] = {1e300};
    {
        AttributeWriter writer;
        writer.Open(m_prefix);
        writer.Add(QStringLiteral("Name\u00E4"), QStringLiteral("\u03A9"));
        writer.Add(QStringLiteral("Empty"), QString());
        writer.AddArray(QStringLiteral("W"), 2, words);
        writer.AddArray(QStringLiteral("I"), 1, ints);
        writer.AddArray(QStringLiteral("F"), 2, floats);
        writer.AddArray(QStringLiteral("D"), 1, doubles);
        // With zero elements a null pointer is accepted and gives an item without data; with
        // elements it is an error, as WriterErrors shows.
        writer.AddArray(QStringLiteral("None"), 0, static_cast<const double*>(nullptr));
    }
    Bytes expected;
    // Names and texts are expected in UTF-8, array data as the plain memory bytes of the elements.
    expected.header()
        .item(1, "Name\xC3\xA4", "\xCE\xA9")
        .item(1, "Empty", "")
        .item(2, "W", std::string(reinterpret_cast<const char*>(words), sizeof(words)))
        .item(3, "I", std::string(reinterpret_cast<const char*>(ints), sizeof(ints)))
        .item(4, "F", std::string(reinterpret_cast<const char*>(floats), sizeof(floats)))
        .item(5, "D", std::string(reinterpret_cast<const char*>(doubles), sizeof(doubles)))
        .item(5, "None", "");
    // Taken before the closing item is appended, so it is that item's offset; it serves the
    // failure message.
    const std::uint64_t closingAt = static_cast<std::uint64_t>(expected.size());
    expected.closing().u64(1024).u32(1);
    EXPECT_EQ(readAll(path()), expected.bytes) << "closing item at " << closingAt;

    const auto images = readImages(1);
    const std::vector<Received> want = {
        text("Name\xC3\xA4", "\xCE\xA9"), text("Empty", ""),        array('W', "W", {1, 65535}), array('I', "I", {-7}),
        array('F', "F", {0.5, -2.25}),    array('D', "D", {1e300}), array('D', "None", {}),
    };
    EXPECT_EQ(images[0], want);
}

TEST_F(AttributeStream, ImagesRoundTripWithTheirOwnItems)
{
    // Images with and without items; n calls of NextImage give n + 1 table entries.
    const std::vector<std::vector<Received>> images = {
        {text("a", "1"), array('I', "list", {1, 2, 3})},
        {},
        {array('F', "f", {1.5}), text("b", "two words")},
        {},
    };
    {
        AttributeWriter writer;
        writer.Open(m_prefix);
        for (const auto& image : images)
        {
            for (const Received& r : image)
            {
                if (r.kind == 'T')
                    writer.Add(QString::fromStdString(r.name), QString::fromStdString(r.text));
                else if (r.kind == 'I')
                {
                    const std::vector<int> values(r.numbers.begin(), r.numbers.end());
                    writer.AddArray(QString::fromStdString(r.name), values.size(), values.data());
                }
                else
                {
                    const std::vector<float> values(r.numbers.begin(), r.numbers.end());
                    writer.AddArray(QString::fromStdString(r.name), values.size(), values.data());
                }
            }
            // Called after the last image too, which leaves one more, empty run behind the final
            // separator.
            writer.NextImage();
        }
    }
    const QByteArray bytes = readAll(path());
    std::uint32_t count = 0;
    // The count is the last four bytes of the file. It is copied out because its address need not
    // be aligned for a 32-bit read.
    std::memcpy(&count, bytes.constData() + bytes.size() - 4, 4);
    EXPECT_EQ(count, images.size() + 1);
    // Without system attributes the last entry is the closing item's offset.
    std::uint64_t last = 0;
    // The last table entry is the eight bytes in front of the count, so it begins 12 bytes before
    // the end.
    std::memcpy(&last, bytes.constData() + bytes.size() - 12, 8);
    // Going back from the end: count 4, table 8 * 5 = 40, closing item 12. For the four images
    // here the closing item therefore begins 56 bytes before the end.
    EXPECT_EQ(last, static_cast<std::uint64_t>(bytes.size()) - 4 - 8 * count - 12);

    // Reads the extra run as well; it must be empty and is removed before the comparison with the
    // four images.
    auto read = readImages(static_cast<unsigned int>(images.size()) + 1);
    EXPECT_TRUE(read.back().empty());
    read.pop_back();
    EXPECT_EQ(read, images);
}

TEST_F(AttributeStream, SystemAttributesStartEveryImage)
{
    // Registered as b, then a, but expected as a, then b: they are written in name order, not in
    // order of registration.
    SetApi::SystemAttributes::Register(QStringLiteral("b"), QStringLiteral("2"));
    SetApi::SystemAttributes::Register(QStringLiteral("a"), QStringLiteral("1"));
    {
        AttributeWriter writer;
        // Must come before Open if image 0 is to have the system attributes, because Open writes
        // those of the first image and NextImage those of the following one.
        writer.EnableSystemAttributes();
        writer.Open(m_prefix);
        writer.Add(QStringLiteral("x"), QStringLiteral("y"));
        writer.NextImage();
        writer.NextImage();
    }
    const std::vector<Received> system = {text("a", "1"), text("b", "2")};
    const auto images = readImages(3);
    EXPECT_EQ(images[0], (std::vector<Received>{text("a", "1"), text("b", "2"), text("x", "y")}));
    EXPECT_EQ(images[1], system);
    EXPECT_EQ(images[2], system); // the run after the last separator

    // Switched on after Open: image 0 has none, the following images have them.
    {
        AttributeWriter writer;
        writer.Open(m_prefix);
        writer.EnableSystemAttributes();
        writer.NextImage();
    }
    const auto later = readImages(2);
    EXPECT_TRUE(later[0].empty());
    EXPECT_EQ(later[1], system);
}

TEST_F(AttributeStream, DestructorWritesTheTrailerAsCloseDoes)
{
    {
        AttributeWriter writer;
        writer.Open(m_prefix);
        writer.Add(QStringLiteral("k"), QStringLiteral("v"));
        writer.NextImage();
        writer.Close();
    }
    // Serves as the reference twice: for the stream ended by the destructor and for the one ended
    // by a second Open.
    const QByteArray closed = readAll(path());
    {
        AttributeWriter writer;
        writer.Open(m_prefix);
        writer.Add(QStringLiteral("k"), QStringLiteral("v"));
        writer.NextImage();
    }
    EXPECT_EQ(readAll(path()), closed);

    // Open again on a closed writer: a new file with a fresh table.
    AttributeWriter writer;
    writer.Open(m_prefix);
    writer.NextImage();
    writer.Close();
    writer.Open(m_prefix);
    writer.Close();
    // The first stream, with its separator and second table entry, took 1024 + 12 + 12 + 16 + 4 =
    // 1068 bytes. A size of 1048 shows that neither its bytes nor its table entries were carried
    // over.
    EXPECT_EQ(readAll(path()).size(), 1048);

    // Open while a stream is open finishes that stream first.
    writer.Open(m_prefix);
    writer.Add(QStringLiteral("k"), QStringLiteral("v"));
    writer.NextImage();
    // The new stream has another prefix, so the first file is not overwritten and can be compared
    // while the writer is still open on the second.
    writer.Open(m_prefix + QStringLiteral("2"));
    EXPECT_EQ(readAll(path()), closed);
}

TEST_F(AttributeStream, WriterErrors)
{
    AttributeWriter writer;
    // A valid element, so that the errors below come from the missing file or the empty name and
    // not from a null pointer.
    const int one = 1;
    EXPECT_EQ(messageOf([&] { writer.Add(QStringLiteral("a"), QStringLiteral("b")); }),
              QStringLiteral("Open not called"));
    EXPECT_EQ(messageOf([&] { writer.AddArray(QStringLiteral("a"), 1, &one); }), QStringLiteral("Open not called"));
    EXPECT_EQ(messageOf([&] { writer.NextImage(); }), QStringLiteral("Open not called"));
    writer.Close(); // harmless without a file

    // A folder in the file's place cannot be opened for writing.
    const QString blocked = TestSupport::makeTempFolder() + QStringLiteral("/blocked");
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral(".attr")));
    const QString message = messageOf([&] { writer.Open(blocked); });
    // The reason after the colon comes from the system and differs between platforms, so the test
    // just requires that some text follows.
    const QString start = QStringLiteral("Opening file '") + blocked + QStringLiteral(".attr' for writing failed: ");
    EXPECT_TRUE(message.startsWith(start) && message.size() > start.size()) << message.toStdString();

    // The same writer is used on: a failed Open must leave it able to open another file.
    writer.Open(m_prefix);
    EXPECT_EQ(messageOf([&] { writer.Add(QString(), QStringLiteral("b")); }),
              QStringLiteral("Attribute name is empty."));
    EXPECT_EQ(messageOf([&] { writer.AddArray(QString(), 1, &one); }), QStringLiteral("Attribute name is empty."));
    writer.Close();
    EXPECT_EQ(readAll(path()).size(), 1048) << "the empty names wrote nothing";

    // A null pointer with elements: the head (data length 0) and the name are written,
    // so the stream stays readable.
    writer.Open(m_prefix);
    EXPECT_EQ(messageOf([&] { writer.AddArray(QStringLiteral("n"), 3, static_cast<const float*>(nullptr)); }),
              QStringLiteral("Data pointer is NULL."));
    writer.Add(QStringLiteral("after"), QStringLiteral("ok"));
    writer.Close();
    // The failed call left an item of kind F without elements, and the item added after it is read
    // correctly.
    EXPECT_EQ(readImages(1)[0], (std::vector<Received>{array('F', "n", {}), text("after", "ok")}));

    // More bytes than a 32-bit data length holds: refused before anything is written.
    writer.Open(m_prefix);
    // One element more than fits: 4294967295 / 8 = 536870911, and 536870912 doubles take
    // 4294967296 bytes. The null pointer spares allocating them. The length must be checked before
    // the pointer, since a null pointer alone would leave an item head in the file, and the size
    // below shows there is none.
    const unsigned long tooMany = std::numeric_limits<std::uint32_t>::max() / sizeof(double) + 1;
    EXPECT_THROW(writer.AddArray(QStringLiteral("big"), tooMany, static_cast<const double*>(nullptr)),
                 RTE::VerificationFailed);
    writer.Close();
    EXPECT_EQ(readAll(path()).size(), 1048);
}

TEST_F(AttributeStream, FailedWritesAreReported)
{
    // A stream on a device that refuses every byte: the failure surfaces at the latest
    // when the trailer is written, never as a stream that looks complete.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    // The link bears the name of the stream file, so the writer opens the device without knowing
    // it.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path()));
    AttributeWriter writer;
    // The calls share one lambda because buffering decides which of them meets the error first.
    // The message must be the same wherever it surfaces.
    const QString message = messageOf([&] {
        writer.Open(m_prefix);
        writer.Add(QStringLiteral("A"), QStringLiteral("b"));
        writer.NextImage();
        writer.Close();
    });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Writing to file '") + path() + QStringLiteral("' failed: ")))
        << message.toStdString();
    // The failed stream must not be written again: this call throws nothing, and neither may the
    // destructor that follows.
    writer.Close(); // closed after the failure
}

TEST_F(AttributeStream, HeaderFunctionsWriteAndReadTheVersion)
{
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The version is a parameter of the header, so a number other than the writer's own shows that
    // it is really stored and read back.
    SetApi::Private::WriteAttributeHeaderToOpenedFile(SetApi::Private::AttributeHeader{7}, file);
    file.close();
    EXPECT_EQ(readAll(path()), Bytes().header(7).bytes);

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(SetApi::Private::ReadAttributeHeaderFromOpenedFile(file), 7u);
    // Reading consumes the whole header, not just the version, and leaves the file at the first
    // item.
    EXPECT_EQ(file.pos(), 1024);
}

TEST_F(AttributeStream, ReaderIsThePlugInOfItsFamily)
{
    auto* factory = RTE::C_PluginFactory::GetInstance();
    std::unique_ptr<RTE::I_Plugin> plugin =
        factory->CreatePluginObjectPtr("Core.Set.Recording.AttributeReader", "AttributeReaderV1");
    ASSERT_NE(plugin, nullptr);
    // The pointer is borrowed: plugin keeps ownership and has to outlive each use of reader.
    auto* reader = dynamic_cast<SetApi::I_AttributeReader*>(plugin.get());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(plugin->GetPluginName(), "Core.Set.Recording.AttributeReader");
    EXPECT_EQ(plugin->GetPluginType(), "AttributeReaderV1");
    EXPECT_EQ(plugin->GetPluginDescription(), "Reader for attributes of recording V1.");
    const auto descriptions = factory->GetListOfPluginDescriptions("Core.Set.Recording.AttributeReader");
    EXPECT_NE(std::find(descriptions.begin(), descriptions.end(), "Reader for attributes of recording V1."),
              descriptions.end());

    // The plug-in reads what the writer wrote, like the directly constructed reader.
    {
        AttributeWriter writer;
        writer.Open(m_prefix);
        // There is no NextImage, yet the item can be read as image 0, since the destructor writes
        // the closing item and a table with one entry.
        writer.Add(QStringLiteral("A"), QStringLiteral("b"));
    }
    reader->Open(m_prefix);
    RecordingSink sink;
    reader->ReadAttributes(0, sink);
    reader->Close();
    EXPECT_EQ(sink.received, std::vector<Received>{text("A", "b")});

    // The terms cross over: what the writer calls the reader type is the plug-in's name, that is
    // its family, and what it calls the reader name is the plug-in's type. Code that passes them
    // to the factory has to keep this order.
    EXPECT_EQ(AttributeWriter::GetCorrespondingReaderType().toStdString(), plugin->GetPluginName());
    EXPECT_EQ(AttributeWriter::GetCorrespondingReaderName().toStdString(), plugin->GetPluginType());

    // Unloading removes the entry, loading adds it again.
    C_AttributeReader::pluginUnregister();
    EXPECT_EQ(factory->Find("Core.Set.Recording.AttributeReader", "AttributeReaderV1"), nullptr);
    // The factory is shared by the whole process, so the entry has to be put back, or later tests
    // could not create the reader.
    C_AttributeReader::pluginRegister();
    EXPECT_NE(factory->Find("Core.Set.Recording.AttributeReader", "AttributeReaderV1"), nullptr);
}
} // namespace
