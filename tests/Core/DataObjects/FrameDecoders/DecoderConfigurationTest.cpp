/*
 * Checks how a DecoderConfiguration (id, label and minimal version of a frame decoder) is built,
 * written as XML and read back. The helpers run save() and load() on memory buffers, so most cases
 * compare bytes or fields without a file; the path overloads are tested in temporary folders.
 * Saving refuses an invalid configuration and leaves an existing file as it was when it fails,
 * whereas loading accepts incomplete documents and leaves it to isValid() to tell. Broken XML, a
 * version without digits and unusable devices or paths each have their own exception type.
 */
#include "Core/DataObjects/FrameDecoders/DecoderConfiguration.h"

#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"
#include "tests/Core/DataObjects/FrameDecoders/FrameDecoderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

using namespace DataObjects::FrameDecoder;
using FrameDecoderTest::expectThrowMessage;

namespace
{
QByteArray saved(const DecoderConfiguration& configuration)
{
    QByteArray content;
    // The buffer writes straight into content, so the bytes are complete once save() returns.
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    configuration.save(buffer);
    return content;
}

DecoderConfiguration loaded(const QByteArray& document)
{
    // QBuffer needs an array it may modify, hence the copy of the constant document.
    QByteArray content = document;
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    // The configuration starts with valid old values, so a load() that left a field alone would
    // show: a document without the element must end with an empty id, not with raw-8-bit.
    DecoderConfiguration configuration(QStringLiteral("raw-8-bit"), QStringLiteral("old"), QVersionNumber(1));
    configuration.load(buffer);
    return configuration;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one in the comparisons.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// The ASSERT macros return from the function they stand in, which must therefore be void. A
// failure here is recorded but does not stop the calling test.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

TEST(DecoderConfigurationTest, Mono10pDocument)
{
    const DecoderConfiguration configuration{Mono10p()};
    const QByteArray document = saved(configuration);
    ASSERT_TRUE(document.startsWith("<?xml"));

    // Root "FrameDecoder" with three text children in this order, no attributes.
    QXmlStreamReader reader(document);
    ASSERT_TRUE(reader.readNextStartElement());
    EXPECT_EQ(reader.name(), QLatin1String("FrameDecoder"));
    EXPECT_TRUE(reader.attributes().isEmpty());
    QStringList names;
    QStringList texts;
    // readElementText() reads up to the child's end tag, so the next turn finds the following
    // sibling, and the loop ends at the closing tag of the root.
    while (reader.readNextStartElement())
    {
        names << reader.name().toString();
        EXPECT_TRUE(reader.attributes().isEmpty());
        texts << reader.readElementText();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(names, (QStringList{"id", "label", "minimalZentuVersion"}));
    EXPECT_EQ(texts, (QStringList{"mono-10p", "Mono10p to 16 bit", "10.2.0"}));

    const DecoderConfiguration back = loaded(document);
    EXPECT_TRUE(back.isValid());
    EXPECT_EQ(back, configuration);
}

TEST(DecoderConfigurationTest, EveryDecoderRoundTripsThroughAFile)
{
    const QString folder = TestSupport::makeTempFolder();
    std::vector<std::unique_ptr<I_FrameDecoder>> decoders;
    for (const char* id :
         {"mono-10p", "mono-10pmsb", "mono-12p", "mono-12packed", "mono-12pmsb", "raw-16-bit", "raw-8-bit"})
        decoders.push_back(*frameDecoders().create(QString::fromLatin1(id)));
    // Rgb24 is constructed directly because the registry has no entry for rgb-24.
    decoders.push_back(std::make_unique<Rgb24>());
    for (const auto& decoder : decoders)
    {
        SCOPED_TRACE(decoder->id().toStdString());
        const DecoderConfiguration configuration(*decoder);
        EXPECT_EQ(configuration.id(), decoder->id());
        EXPECT_EQ(configuration.label(), decoder->label());
        EXPECT_EQ(configuration.minimalZentuVersion(), decoder->minimalZentuVersion());
        // All decoders share one path, so from the second turn on each save also has to replace
        // the file of the decoder before.
        const QString path = folder + QStringLiteral("/stream-decoder.xml");
        configuration.save(path);
        DecoderConfiguration back;
        // load() returns the object itself, which allows chained calls.
        EXPECT_EQ(&back.load(path), &back);
        EXPECT_EQ(back, configuration);
        EXPECT_TRUE(back.isValid());
    }
}

TEST(DecoderConfigurationTest, LoadReadsTheLastFrameDecoderElement)
{
    struct Case
    {
        const char* name;
        QByteArray document;
        QString id;
        QString label;
        QVersionNumber version;
    };
    // A later element or child wins. In "two elements" the second FrameDecoder has no label and
    // the result is empty rather than "1", so each FrameDecoder start clears what was read before.
    // Text is trimmed, letters after the version number are ignored, unknown children are skipped,
    // and a missing version is no error but leaves the version null.
    const std::vector<Case> cases = {
        {"spaces around the version",
         "<FrameDecoder><id> mono-12p </id><label>L</label><minimalZentuVersion> 10.2.1 "
         "</minimalZentuVersion></FrameDecoder>",
         "mono-12p", "L", QVersionNumber(10, 2, 1)},
        {"letters after the version",
         "<FrameDecoder><id>a</id><label>b</label><minimalZentuVersion>10.2.1beta</minimalZentuVersion></FrameDecoder>",
         "a", "b", QVersionNumber(10, 2, 1)},
        {"extra child", "<FrameDecoder><comment><x/>text</comment><id>a</id><label>b</label></FrameDecoder>", "a", "b",
         QVersionNumber()},
        {"two elements",
         "<r><FrameDecoder><id>first</id><label>1</label></FrameDecoder>"
         "<FrameDecoder><id>second</id></FrameDecoder></r>",
         "second", QString(), QVersionNumber()},
        {"repeated child", "<FrameDecoder><id>a</id><id>b</id></FrameDecoder>", "b", QString(), QVersionNumber()},
        {"case matters", "<framedecoder><id>a</id></framedecoder>", QString(), QString(), QVersionNumber()},
        {"no element", "<?xml version=\"1.0\"?><other/>", QString(), QString(), QVersionNumber()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DecoderConfiguration configuration = loaded(c.document);
        EXPECT_EQ(configuration.id(), c.id);
        EXPECT_EQ(configuration.label(), c.label);
        EXPECT_EQ(configuration.minimalZentuVersion(), c.version);
        // All three fields are needed for a valid configuration, so the "extra child" case loads
        // without an exception and is still invalid for lack of a version.
        EXPECT_EQ(configuration.isValid(), !c.id.isEmpty() && !c.label.isEmpty() && !c.version.isNull());
    }
}

TEST(DecoderConfigurationTest, MalformedDocumentsAreRefused)
{
    // Only this prefix is fixed. The rest is the XML reader's own wording, so the test merely asks
    // that some text follows.
    const QString prefix = QStringLiteral("Reading frame decoder configuration failed:\nXML-error is:\n");
    // In order: an empty document, one cut off inside a text, a child element where only text may
    // stand, and an end tag that does not match.
    for (const QByteArray& document : {QByteArray(), QByteArray("<FrameDecoder><id>mono-10p</id><label>Mono"),
                                       QByteArray("<FrameDecoder><id><x/></id></FrameDecoder>"), QByteArray("<a></b>")})
    {
        SCOPED_TRACE(document.toStdString());
        try
        {
            loaded(document);
            ADD_FAILURE() << "no exception";
        }
        catch (const RTE::VerificationFailed& e)
        {
            EXPECT_TRUE(e.message().startsWith(prefix)) << e.message().toStdString();
            EXPECT_GT(e.message().size(), prefix.size());
        }
    }
    // These are well-formed XML, so the failure comes from the version text: an element that is
    // present must begin with a number, though leaving the element out is accepted.
    for (const QByteArray& document :
         {QByteArray("<FrameDecoder><minimalZentuVersion></minimalZentuVersion></FrameDecoder>"),
          QByteArray("<FrameDecoder><minimalZentuVersion>beta</minimalZentuVersion></FrameDecoder>")})
    {
        SCOPED_TRACE(document.toStdString());
        try
        {
            loaded(document);
            ADD_FAILURE() << "no exception";
        }
        catch (const RTE::ParseError& e)
        {
            EXPECT_EQ(e.errorString(), QStringLiteral("Invalid version"));
            EXPECT_EQ(e.line(), 1);
        }
    }
}

TEST(DecoderConfigurationTest, ConstructorChecks)
{
    struct Case
    {
        QString id;
        QString label;
        QVersionNumber version;
        QString message;
    };
    // The order of the checks is id, label, version: with all three missing the message is about
    // the id, and "rgb-24" with a good version fails on its label.
    const std::vector<Case> cases = {
        {"rgb-24", QString(), QVersionNumber(10, 2, 1), "Frame decoder label is empty"},
        {QString(), QString(), QVersionNumber(), "Frame decoder ID is empty"},
        {QString(), "label", QVersionNumber(1), "Frame decoder ID is empty"},
        {"id", "label", QVersionNumber(), "Invalid minimal Zentu version for frame decoder"},
    };
    for (const Case& c : cases)
        expectThrowMessage<RTE::InvalidArgumentError>([&] { DecoderConfiguration(c.id, c.label, c.version); },
                                                      c.message);
    // InvalidDecoder has a label and a version but a null id, so it cannot be turned into a
    // configuration.
    expectThrowMessage<RTE::InvalidArgumentError>([] { DecoderConfiguration{InvalidDecoder()}; },
                                                  QStringLiteral("Frame decoder ID is empty"));
    // The default constructor skips these checks, which gives load() an empty object to fill.
    const DecoderConfiguration empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_TRUE(empty.id().isEmpty());
    EXPECT_TRUE(empty.label().isEmpty());
    EXPECT_EQ(empty.minimalZentuVersion().segmentCount(), 0);
}

TEST(DecoderConfigurationTest, FailedSaveKeepsThePreviousFile)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/s-decoder.xml");
    writeFile(path, "previous");

    // An invalid configuration is refused before the file is touched.
    const DecoderConfiguration invalid = loaded("<other/>");
    // The validity check has to come before the file is opened for writing, since opening would
    // already cut the previous content to nothing.
    expectThrowMessage<RTE::VerificationFailed>([&] { invalid.save(path); },
                                                QStringLiteral("Invalid frame decoder configuration"));
    EXPECT_EQ(readFile(path), QByteArray("previous"));
    const QString fresh = folder + QStringLiteral("/fresh-decoder.xml");
    EXPECT_THROW(invalid.save(fresh), RTE::VerificationFailed);
    EXPECT_FALSE(QFile::exists(fresh));

    // A target that cannot be replaced.
    const QString missingFolder = folder + QStringLiteral("/missing/s-decoder.xml");
    // Two ways to fail with a valid configuration: the folder of the target does not exist, and
    // the target is itself a folder.
    EXPECT_THROW(DecoderConfiguration(Raw8()).save(missingFolder), RTE::FileWriteError);
    EXPECT_THROW(DecoderConfiguration(Raw8()).save(folder), RTE::FileWriteError);
    EXPECT_TRUE(QDir(folder).exists());
    // Only the first file is listed, so neither the refused save nor the failed ones left a
    // partial or temporary file in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"s-decoder.xml"});

    // A valid one replaces it.
    DecoderConfiguration(Raw8()).save(path);
    // The path overload must write the same bytes as the device overload.
    EXPECT_EQ(readFile(path), saved(DecoderConfiguration(Raw8())));
}

TEST(DecoderConfigurationTest, DevicesAndPaths)
{
    QByteArray content;
    QBuffer readOnly(&content);
    readOnly.open(QIODevice::ReadOnly);
    try
    {
        DecoderConfiguration(Raw16()).save(readOnly);
        ADD_FAILURE() << "no exception";
    }
    catch (const RTE::FileWriteError& e)
    {
        // For a device there is no path to report, so a fixed text takes its place in the message.
        // What follows the colon comes from the device and is not compared.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Error writing to file 'Device is not writable.': ")))
            << e.message().toStdString();
    }
    QBuffer writeOnly(&content);
    writeOnly.open(QIODevice::WriteOnly);
    DecoderConfiguration configuration;
    // An unreadable device is refused before any parsing, hence VerificationFailed without the XML
    // prefix.
    expectThrowMessage<RTE::VerificationFailed>([&] { configuration.load(writeOnly); },
                                                QStringLiteral("Device is not readable."));

    const QString missing = TestSupport::makeTempFolder() + QStringLiteral("/none-decoder.xml");
    // A path that cannot be opened has its own exception type, and the message names the path.
    expectThrowMessage<RTE::FileOpenError>([&] { configuration.load(missing); },
                                           QStringLiteral("Error opening file '%1'").arg(missing));
}
} // namespace
