/*
 * Checks how a transformer configuration is written to XML, read back and extended, and how each
 * of these fails. Small helpers build documents as text and pass them through in-memory buffers,
 * so most tests touch no file; the round trip and the file failures use temporary folders. Loading
 * and appending refuse the same things with the same messages: an incomplete entry and an id given
 * twice. Malformed XML and an unreadable version end in a parse error with a position instead.
 * Several expectations rest on the exact text made by `document` and `entry`, so a change there
 * shifts lines and lengths.
 */
#include "Core/DataObjects/TransformerConfiguration.h"

#include "Core/Common/Exception.h"

#include "FrameSideFileTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

using namespace DataObjects;
using namespace FrameSteps;

namespace
{
TransformerConfiguration fromText(const QByteArray& xml)
{
    QBuffer buffer;
    // The data has to be set before opening, since QBuffer ignores setData on an open buffer.
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    // The configuration is returned by value, and the buffer needs to live no longer than this
    // call.
    return TransformerConfiguration::load(buffer);
}

QByteArray textOf(const TransformerConfiguration& configuration)
{
    QByteArray bytes;
    // The buffer writes straight into `bytes`, which therefore holds the document once the store
    // has returned. The device is opened here; storing to a device expects it to be writable
    // already.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    configuration.store(buffer);
    return bytes;
}

QByteArray document(const QByteArray& transformers)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<transformers>" + transformers + "</transformers>\n";
}

QByteArray entry(const QByteArray& id, const QByteArray& label, const QByteArray& version)
{
    // The texts go in without escaping, and blanks are kept, so callers can pass untrimmed values
    // but must write markup characters as entities themselves.
    return "<transformer><id>" + id + "</id><label>" + label + "</label><minimalZentuVersion>" + version +
           "</minimalZentuVersion></transformer>";
}

// A device whose writes all fail.
class FailingDevice : public QIODevice
{
public:
    // Opens itself for writing, so a store gets past the check for a writable device and fails at
    // the writing itself.
    FailingDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // A result of -1 is how a QIODevice reports an error.
    qint64 writeData(const char*, qint64) override { return -1; }
};
} // namespace

TEST(TransformerConfiguration, DocumentLayout)
{
    TransformerConfiguration configuration;
    configuration.append("binning", "Bin image", QVersionNumber(10, 2, 0));
    // The degree sign is appended as a code point, which keeps this source free of non-ASCII
    // characters. In the stored UTF-8 it becomes the two bytes C2 B0 expected below.
    configuration.append("rotate-180", QStringLiteral("Rotation by 180") + QChar(0x00B0), QVersionNumber(10, 2));
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<transformers>\n"
                                "    <transformer>\n"
                                "        <id>binning</id>\n"
                                "        <label>Bin image</label>\n"
                                "        <minimalZentuVersion>10.2.0</minimalZentuVersion>\n"
                                "    </transformer>\n"
                                "    <transformer>\n"
                                "        <id>rotate-180</id>\n"
                                "        <label>Rotation by 180\xC2\xB0</label>\n"
                                "        <minimalZentuVersion>10.2</minimalZentuVersion>\n"
                                "    </transformer>\n"
                                "</transformers>\n";
    // Compared byte for byte, including the indentation by four spaces and the final line break.
    // The versions 10.2.0 and 10.2 keep their number of parts; a trailing zero is neither dropped
    // nor added.
    EXPECT_EQ(textOf(configuration), expected);
    // Without entries the root is written as a single self-closing element.
    EXPECT_EQ(textOf(TransformerConfiguration()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<transformers/>\n");
}

TEST(TransformerConfiguration, FileRoundTrip)
{
    TransformerConfiguration configuration;
    configuration.append("image-intensity-correction-2", "Intensity correction 2", QVersionNumber(10, 2, 0));
    configuration.append("binning", "Bin image", QVersionNumber(11));
    // The label holds characters that XML must escape, and the version has four parts; both have
    // to come back unchanged.
    configuration.append("add-offset", "Add <fixed> & \"pixel\" offset", QVersionNumber({10, 2, 3, 4}));
    const QString path = TestSupport::makeTempFolder() + "/chain.xml";
    configuration.store(path);
    const TransformerConfiguration loaded = TransformerConfiguration::load(path);
    // Ends the test on unequal sizes, because the loop below checks just one of its two iterators
    // for the end.
    ASSERT_EQ(loaded.size(), configuration.size());
    for (auto a = loaded.begin(), b = configuration.begin(); a != loaded.end(); ++a, ++b)
    {
        EXPECT_EQ(a->id, b->id);
        EXPECT_EQ(a->label, b->label);
        EXPECT_EQ(a->minimalZentuVersion, b->minimalZentuVersion);
    }

    // Storing again replaces the file as a whole.
    TransformerConfiguration shorter;
    shorter.append("binning", "Bin image", QVersionNumber(10, 2, 0));
    // Three entries were in this file. Had the shorter text merely been written over the longer
    // one, the rest of the old document would remain behind the root and the load would fail.
    shorter.store(path);
    EXPECT_EQ(TransformerConfiguration::load(path).size(), 1u);

    // The lambda is called on the spot: it stores an empty configuration and hands its path to the
    // load.
    const TransformerConfiguration empty = TransformerConfiguration::load([] {
        const QString file = TestSupport::makeTempFolder() + "/empty.xml";
        TransformerConfiguration().store(file);
        return file;
    }());
    EXPECT_TRUE(empty.empty());
}

TEST(TransformerConfiguration, ReadingRules)
{
    // Documents that load without an error although they are not in the stored form. A foreign
    // root gives an empty configuration, element names are case-sensitive, and a version such as
    // 10.2beta is read as far as its numbers go, as 10.2. Of a repeated child the last one counts,
    // so id a followed by b gives b.
    const struct
    {
        const char* name;
        QByteArray xml;
        std::vector<std::pair<QString, QVersionNumber>> entries;
    } cases[] = {
        {"other root", "<?xml version=\"1.0\"?><chain>" + entry("binning", "Bin image", "10.2.0") + "</chain>", {}},
        {"blanks trimmed", document(entry("  binning\n ", " Bin image ", " 10.2.0 ")), {{"binning", {10, 2, 0}}}},
        {"leading numbers of the version", document(entry("binning", "Bin image", "10.2beta")), {{"binning", {10, 2}}}},
        {"capital T skipped",
         document("<Transformer><id>x</id><label>X</label><minimalZentuVersion>1</minimalZentuVersion></Transformer>" +
                  entry("binning", "Bin image", "10.2.0")),
         {{"binning", {10, 2, 0}}}},
        {"unknown children skipped",
         document("<note>hi</note><transformer><extra><id>no</id></extra><id>a</id><label>A</label>"
                  "<minimalZentuVersion>3</minimalZentuVersion></transformer>"),
         {{"a", {3}}}},
        {"repeated element overwrites",
         document("<transformer><id>a</id><id>b</id><label>B</label><minimalZentuVersion>1.5</minimalZentuVersion>"
                  "</transformer>"),
         {{"b", {1, 5}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TransformerConfiguration configuration = fromText(c.xml);
        // Ends the test on a wrong count, since `e` is advanced below without a check for the end.
        ASSERT_EQ(configuration.size(), c.entries.size());
        auto e = configuration.begin();
        for (const auto& [id, version] : c.entries)
        {
            EXPECT_EQ(e->id, id);
            EXPECT_EQ(e->minimalZentuVersion, version);
            ++e;
        }
    }
}

TEST(TransformerConfiguration, BadDocuments)
{
    // The entry lacks its version. It is refused as a whole, not added with an empty version.
    EXPECT_EQ(messageOf<RTE::InvalidArgumentError>(
                  [] { fromText(document("<transformer><id>binning</id><label>Bin image</label></transformer>")); }),
              "Entry is invalid");
    // Label and version differ between the two entries; the id alone makes them duplicates.
    EXPECT_EQ(messageOf<RTE::LogicError>(
                  [] { fromText(document(entry("binning", "Bin image", "10.2.0") + entry("binning", "Other", "1"))); }),
              "Cannot add transformer ID 'binning' twice");

    try
    {
        // No number leads the text, unlike in 10.2beta, so no version can be read and the load
        // fails with a position.
        fromText(document(entry("binning", "Bin image", "abc")));
        ADD_FAILURE() << "accepted";
    }
    catch (const RTE::ParseError& error)
    {
        EXPECT_EQ(error.errorString(), "Invalid version");
        EXPECT_EQ(error.line(), 2);
        EXPECT_GT(error.column(), 0);
    }

    // A malformed document is an error, not the entries read before it.
    const QByteArray truncated = document(entry("binning", "Bin image", "10.2.0") + "\n" +
                                          entry("add-offset", "Add fixed pixel offset", "10.2.0"))
                                     .left(200);
    const QByteArray mismatched = document(entry("binning", "Bin image", "10.2.0") + "\n<transformer><id>x</label>");
    // The first two documents contain a complete entry ahead of the error. In the truncated one,
    // declaration, root tag and first entry take 169 bytes, so the cut at 200 falls inside the
    // second entry, in the end tag of its id. The last two documents have no root element at all.
    for (const QByteArray& xml : {truncated, mismatched, QByteArray("not xml at all"), QByteArray()})
    {
        SCOPED_TRACE(xml.toStdString());
        try
        {
            fromText(xml);
            ADD_FAILURE() << "accepted";
        }
        catch (const RTE::ParseError& error)
        {
            // The wording of the reason is left open and must just not be empty; the message is
            // then checked to be composed of reason, line and column.
            EXPECT_FALSE(error.errorString().isEmpty());
            EXPECT_EQ(error.message(), QStringLiteral("%1 in line %2, column %3")
                                           .arg(error.errorString())
                                           .arg(error.line())
                                           .arg(error.column()));
            EXPECT_GE(error.line(), 1);
        }
    }
}

TEST(TransformerConfiguration, AppendRefusesAndKeeps)
{
    TransformerConfiguration configuration;
    configuration.append("a", "A", QVersionNumber(1));
    const struct
    {
        TransformerConfiguration::Entry entry;
        QString message;
    } cases[] = {
        {{"", "A", QVersionNumber(1)}, "Entry is invalid"},
        {{"b", "", QVersionNumber(1)}, "Entry is invalid"},
        {{"b", "B", QVersionNumber()}, "Entry is invalid"},
        {{"a", "Other", QVersionNumber(2)}, "Cannot add transformer ID 'a' twice"},
    };
    for (const auto& c : cases)
    {
        // Stays empty if the append goes through, which then fails the comparison, as each case
        // expects a text.
        QString message;
        try
        {
            configuration.append(c.entry);
        }
        catch (const RTE::Exception& error)
        {
            message = error.message();
        }
        EXPECT_EQ(message, c.message);
        // The refused entry left no trace: the configuration still holds the one entry from the
        // start.
        EXPECT_EQ(configuration.size(), 1u);
    }
    configuration.append("A", "Capital", QVersionNumber(1));
    EXPECT_EQ(configuration.size(), 2u) << "ids are compared case-sensitively";
}

TEST(TransformerConfiguration, DeviceAndFileFailures)
{
    TransformerConfiguration configuration;
    configuration.append("binning", "Bin image", QVersionNumber(10, 2, 0));

    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    // The buffer is open, but for reading, so the store has to report the failure rather than
    // return quietly.
    EXPECT_THROW(configuration.store(readOnly), RTE::FileWriteError);
    FailingDevice failing;
    EXPECT_THROW(configuration.store(failing), RTE::FileWriteError);

    QBuffer closed;
    // The buffer was never opened. Loading does not open it on its own but refuses it.
    EXPECT_EQ(messageOf<RTE::LogicError>([&] { TransformerConfiguration::load(closed); }),
              "Frame transformer configuration cannot be read");
    const QString folder = TestSupport::makeTempFolder();
    EXPECT_EQ(messageOf<RTE::LogicError>([&] { TransformerConfiguration::load(folder + "/none.xml"); }),
              "Frame transformer configuration file does not exist: " + folder + "/none.xml");

    // A failed store leaves neither a file nor a partial one beside it.
    const QString prefix = prefixBelowAFile();
    // An empty prefix would make the path below just .xml in the current folder, where the store
    // could succeed.
    ASSERT_FALSE(prefix.isEmpty());
    EXPECT_THROW(configuration.store(prefix + ".xml"), RTE::FileWriteError);
    EXPECT_FALSE(QFileInfo::exists(prefix + ".xml"));

    // Storing over a folder fails and keeps the folder.
    const QString target = folder + "/target.xml";
    // Creates a folder under the very name the store is to write. Without it the store would
    // simply create a file.
    ASSERT_TRUE(QDir().mkpath(target));
    EXPECT_THROW(configuration.store(target), RTE::FileWriteError);
    EXPECT_TRUE(QFileInfo(target).isDir());
}
