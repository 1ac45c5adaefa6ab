// The stream-set index: its two file texts byte for byte, the load rules as one table of
// documents, entry checks, round trips through devices and files, and the index file names.

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/Sets/StreamSetIndex.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <optional>
#include <string>
#include <vector>

namespace
{
using SetApi::ContentPurpose;
using SetApi::ReaderInfo;
using SetApi::StreamSetIndex;
using SetApi::TransformerInfo;
using TestSupport::thrownMessage;

// The arguments are the flags for frames, entire image and all images, then the first and last
// frame. The last frame is included: 0 and 1 cover two frames, and the text tests expect them as
// StartFrame 0 and EndFrame 1.
const ContentPurpose framesZeroToOne(true, false, false, 0, 1);
// Without the frames flag the two bounds carry no meaning. The saved text leaves StartFrame and
// EndFrame out for such a purpose, and they load back as 0, so 0 and 0 are the values that survive
// a round trip.
const ContentPurpose entireImage(false, true, false, 0, 0);
// This is what an entry loads to when its document gives it no ContentPurpose element, so the load
// tables use it as the expected purpose of bare entries.
const ContentPurpose nothing(false, false, false, 0, 0);

// The values appear letter for letter in the expected documents, and the prefix Camera1 and the
// range 0 to 1 in the frame removal test. A change here has to be made there too. Two calls give
// entries that compare equal, which lets tests add duplicates.
ReaderInfo cameraReader()
{
    return ReaderInfo(QStringLiteral("Images_16bit_8Bit"), QStringLiteral("Core.Set.Recording.FrameReader"),
                      QStringLiteral("Camera1"), QStringLiteral("16 bit images"), framesZeroToOne);
}

ReaderInfo attributeReader()
{
    return ReaderInfo(QStringLiteral("AttributeReaderV1"), QStringLiteral("Core.Set.Recording.AttributeReader"),
                      QStringLiteral("MetaData1"), QStringLiteral("Attribute streaming file"), entireImage);
}

// The label comes before the id here, while the saved element has the ID first. The ampersand
// makes the text test check escaping. The version 10.1 differs from the 10.2.0 that the index
// takes on, so a mix-up of the two minimal versions shows.
TransformerInfo shiftTransformer()
{
    return TransformerInfo(QStringLiteral("Shift & rotate"), QStringLiteral("Core.Transformer.Shift"),
                           QVersionNumber(10, 1), QStringLiteral("Transformer1"),
                           ContentPurpose(true, false, false, 1, 1));
}

// The buffer writes into the byte array and is declared after it, so it is destroyed before the
// array it points to. It is opened for writing first, since save refuses a device that is not
// writable.
QByteArray saved(const StreamSetIndex& index)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    index.save(buffer);
    return bytes;
}

// QBuffer needs a byte array it may modify, hence the copy of the constant text. Exceptions from
// load pass through, and the failure tests rely on that to catch them around this call.
StreamSetIndex loaded(const QByteArray& text)
{
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return StreamSetIndex::load(buffer);
}

// Everything an index holds, for comparisons that operator== leaves out.
void expectSameContent(const StreamSetIndex& actual, const StreamSetIndex& expected)
{
    // The size check is fatal because readerAt throws for a position past the end. ASSERT_EQ
    // leaves this helper and not the test that called it, so the caller goes on after a mismatch.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(actual.readerAt(i) == expected.readerAt(i)) << "reader " << i;
    // From here on, except for the repair flag, come the properties that operator== ignores: two
    // indexes can compare equal and still differ in transformers, versions, repair details or the
    // mark for streams being made.
    EXPECT_TRUE(actual.transformers() == expected.transformers());
    EXPECT_EQ(actual.version(), expected.version());
    EXPECT_EQ(actual.minZentuVersion(), expected.minZentuVersion());
    EXPECT_EQ(actual.hasBeenRepaired(), expected.hasBeenRepaired());
    EXPECT_EQ(actual.repairDetails(), expected.repairDetails());
    EXPECT_EQ(actual.streamsBeingMade(), expected.streamsBeingMade());
}

TEST(StreamSetIndexText, EmptyIndexIsAVersionOneReaderCfgDocument)
{
    const StreamSetIndex index;
    EXPECT_EQ(index.version(), 1u);
    EXPECT_TRUE(index.minZentuVersion().isNull());
    EXPECT_TRUE(index.empty());
    EXPECT_FALSE(index.hasBeenRepaired());

    // The comparison is byte for byte, so it also fixes the indentation of four blanks, the line
    // break at the end and the absence of an element for a null minimal version.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<ReaderCfg>\n"
                                "    <Version>1</Version>\n"
                                "</ReaderCfg>\n";
    const QByteArray text = saved(index);
    EXPECT_EQ(text, expected);
    const StreamSetIndex again = loaded(text);
    EXPECT_TRUE(again == index);
    expectSameContent(again, index);
}

TEST(StreamSetIndexText, VersionTwoDocumentHoldsReadersTransformersAndRepairMark)
{
    // No version is set by hand. Appending the transformer moves the index from version 1 to 2,
    // which also changes the root element from ReaderCfg to StreamCfg and adds the minimal version
    // 10.2.0.
    StreamSetIndex index;
    index.append(cameraReader());
    index.append(attributeReader());
    index.append(shiftTransformer());
    index.markAsRepaired(QString());

    // Readers come first, then transformers, then the repair mark. The frame bounds are written
    // for entries with frames and left out for the attribute stream. The repair mark keeps its
    // Details attribute even though the text is empty, so the element itself carries the flag.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<StreamCfg>\n"
        "    <Version>2</Version>\n"
        "    <MinZentuVersion>10.2.0</MinZentuVersion>\n"
        "    <ReaderInfo Name=\"Images_16bit_8Bit\" Type=\"Core.Set.Recording.FrameReader\" FilePrefix=\"Camera1\" "
        "FormatDescription=\"16 bit images\">\n"
        "        <ContentPurpose IsAssociatedToFrames=\"true\" IsAssociatedToEntireImage=\"false\" "
        "IsAssociatedToAllImages=\"false\" StartFrame=\"0\" EndFrame=\"1\"/>\n"
        "    </ReaderInfo>\n"
        "    <ReaderInfo Name=\"AttributeReaderV1\" Type=\"Core.Set.Recording.AttributeReader\" "
        "FilePrefix=\"MetaData1\" FormatDescription=\"Attribute streaming file\">\n"
        "        <ContentPurpose IsAssociatedToFrames=\"false\" IsAssociatedToEntireImage=\"true\" "
        "IsAssociatedToAllImages=\"false\"/>\n"
        "    </ReaderInfo>\n"
        "    <Transformer ID=\"Core.Transformer.Shift\" Label=\"Shift &amp; rotate\" FilePrefix=\"Transformer1\" "
        "MinZentuVersion=\"10.1\">\n"
        "        <ContentPurpose IsAssociatedToFrames=\"true\" IsAssociatedToEntireImage=\"false\" "
        "IsAssociatedToAllImages=\"false\" StartFrame=\"1\" EndFrame=\"1\"/>\n"
        "    </Transformer>\n"
        "    <CorruptionRepaired Details=\"\"/>\n"
        "</StreamCfg>\n";
    const QByteArray text = saved(index);
    EXPECT_EQ(text, expected);
    expectSameContent(loaded(text), index);
}

// A recording's first index says that its streams are being made; the index it saves once
// its first image is stored is the same document without that element.
TEST(StreamSetIndexText, StreamsBeingMadeIsOneElementThatRoundTripsAndGoesAgain)
{
    StreamSetIndex index;
    index.append(attributeReader());
    EXPECT_FALSE(index.streamsBeingMade());
    // The text is taken before the mark is set. It is the reference for the end of the test, where
    // clearing the mark on a loaded index has to give the same bytes again.
    const QByteArray made = saved(index);
    index.setStreamsBeingMade(true);

    // The mark changes neither the version nor the root element: the document stays a version 1
    // ReaderCfg, with one empty element behind the reader.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ReaderCfg>\n"
        "    <Version>1</Version>\n"
        "    <ReaderInfo Name=\"AttributeReaderV1\" Type=\"Core.Set.Recording.AttributeReader\" "
        "FilePrefix=\"MetaData1\" FormatDescription=\"Attribute streaming file\">\n"
        "        <ContentPurpose IsAssociatedToFrames=\"false\" IsAssociatedToEntireImage=\"true\" "
        "IsAssociatedToAllImages=\"false\"/>\n"
        "    </ReaderInfo>\n"
        "    <StreamsBeingMade/>\n"
        "</ReaderCfg>\n";
    const QByteArray text = saved(index);
    EXPECT_EQ(text, expected);
    // The loaded index is kept, not just compared, because the mark is cleared on it below. That
    // shows that a mark read from a document can be removed as well as one set in memory.
    StreamSetIndex again = loaded(text);
    EXPECT_TRUE(again.streamsBeingMade());
    expectSameContent(again, index);

    again.setStreamsBeingMade(false);
    EXPECT_EQ(saved(again), made);
    EXPECT_FALSE(loaded(made).streamsBeingMade());
}

TEST(StreamSetIndexText, RoundTripsThroughAFileKeepEverything)
{
    // The contents are chosen to be hard on the XML: angle brackets and an ampersand in a
    // description, quotes and a line break in the repair details. A parser turns a plain line
    // break inside an attribute into a blank, so the details survive only if it is written as a
    // character reference.
    StreamSetIndex index;
    index.append(attributeReader());
    index.append(cameraReader());
    index.append(cameraReader()); // duplicates are allowed
    index.append(ReaderInfo(QStringLiteral("Traces"), QStringLiteral("Core.Set.Recording.TraceReader"),
                            QStringLiteral("ADC1"), QStringLiteral("AD traces <a & b>"),
                            ContentPurpose(false, false, true, 0, 0)));
    index.append(shiftTransformer());
    index.markAsRepaired(QStringLiteral("Removed \"Camera2\"\nand 3 images"));

    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/StreamSet.xml");
    index.save(path);
    expectSameContent(StreamSetIndex::load(path), index);

    // A second save replaces the file whole.
    StreamSetIndex smaller;
    // With one reader, no transformer and no repair mark, this text is shorter than the one
    // already in the file. If the old file were overwritten without being cut, its tail would stay
    // behind the new root element and the load would fail.
    smaller.append(attributeReader());
    smaller.save(path);
    expectSameContent(StreamSetIndex::load(path), smaller);
}

// One document per row; either the index it loads to or the message of the failure.
struct LoadCase
{
    // The defaults describe what a document without entries and without a version element loads
    // to: version 1, a null minimal version and no repair mark. A row therefore names just what
    // differs from that.
    const char* what = "";
    QByteArray document;
    std::uint32_t version = 1;
    QVersionNumber minimal;
    std::vector<ReaderInfo> readers;
    std::size_t transformers = 0;
    bool repaired = false;
    QString details;
    // When this is set the document must fail with exactly this message, and the test passes over
    // the fields above. When it is empty the document must load.
    std::optional<QString> failure;
};

// Both arguments go into the element as raw XML without escaping, so the caller can pass character
// references, broken values or several child elements.
QByteArray reader(const QByteArray& attributes, const QByteArray& children = {})
{
    return "<ReaderInfo " + attributes + ">" + children + "</ReaderInfo>";
}

// The four attributes are the ones a reader entry cannot do without. The helper good() builds the
// same entry in memory, so the values of the two have to be changed together.
const QByteArray goodAttributes = "Name=\"N\" Type=\"T\" FilePrefix=\"Camera1\" FormatDescription=\"D\"";
const QByteArray framesOneToTwo = "<ContentPurpose IsAssociatedToFrames=\"true\" IsAssociatedToEntireImage=\"false\" "
                                  "IsAssociatedToAllImages=\"false\" StartFrame=\"1\" EndFrame=\"2\"/>";
// This constant is built from framesOneToTwo and has to stay below it, since constants of one file
// are initialised in the order of their definitions. Its own minimal version 10.4.1 differs from
// the 10.2.0 it forces on the index.
const QByteArray transformerEntry = "<Transformer ID=\"I\" Label=\"L\" FilePrefix=\"Transformer0\" "
                                    "MinZentuVersion=\"10.4.1\">" +
                                    framesOneToTwo + "</Transformer>";

ReaderInfo good(const ContentPurpose& purpose)
{
    return ReaderInfo(QStringLiteral("N"), QStringLiteral("T"), QStringLiteral("Camera1"), QStringLiteral("D"),
                      purpose);
}

// The parameters from minimal on default to an index without entries, so a short row also checks
// that nothing unexpected was loaded. The transformers are given as a number; their fields have a
// test of their own.
LoadCase loads(const char* what, const QByteArray& document, std::uint32_t version, const QVersionNumber& minimal = {},
               const std::vector<ReaderInfo>& readers = {}, std::size_t transformers = 0, bool repaired = false,
               const QString& details = {})
{
    LoadCase c;
    c.what = what;
    c.document = document;
    c.version = version;
    c.minimal = minimal;
    c.readers = readers;
    c.transformers = transformers;
    c.repaired = repaired;
    c.details = details;
    return c;
}

// The message is stored as the expected failure, which is what makes the test take its failure
// branch for this row.
LoadCase fails(const char* what, const QByteArray& document, const char* message)
{
    LoadCase c;
    c.what = what;
    c.document = document;
    c.failure = QString::fromLatin1(message);
    return c;
}

std::vector<LoadCase> loadCases()
{
    const ContentPurpose oneToTwo(true, false, false, 1, 2);
    // Unreadable numbers become 0 and do not fail the load. The limit is 32 bits: 4294967295 is
    // kept as a version, while 4294967296 and -1 read as 0, and frame bounds follow the same rule.
    // A minimal version of 11.0 stays as read until a transformer entry replaces it with 10.2.0.
    // Missing required attributes, in contrast, refuse the whole document.
    return {
        loads("root of any name, version and minimal version kept without transformers",
              "<Anything><Version>2</Version><MinZentuVersion>11.0</MinZentuVersion>" + reader(goodAttributes) +
                  "</Anything>",
              2, QVersionNumber(11, 0), {good(nothing)}),
        loads("a transformer entry forces the minimal version 10.2.0",
              "<Anything><Version>2</Version><MinZentuVersion>11.0</MinZentuVersion>" + reader(goodAttributes) +
                  transformerEntry + "</Anything>",
              2, QVersionNumber(10, 2, 0), {good(nothing)}, 1),
        loads("a transformer entry in a version-1 document moves it to version 2",
              "<ReaderCfg><Version>1</Version>" + transformerEntry + "</ReaderCfg>", 2, QVersionNumber(10, 2, 0), {},
              1),
        loads("letters as version read as 0", "<ReaderCfg><Version>two</Version></ReaderCfg>", 0),
        loads("a version above 32 bits reads as 0", "<ReaderCfg><Version>4294967296</Version></ReaderCfg>", 0),
        loads("a negative version reads as 0", "<ReaderCfg><Version>-1</Version></ReaderCfg>", 0),
        loads("the largest version", "<ReaderCfg><Version>4294967295</Version></ReaderCfg>", 4294967295u),
        loads("an empty version reads as 0", "<ReaderCfg><Version></Version></ReaderCfg>", 0),
        loads("a minimal version that is no version reads as null",
              "<ReaderCfg><Version>2</Version><MinZentuVersion>ten</MinZentuVersion></ReaderCfg>", 2),
        loads("no version element keeps version 1", "<ReaderCfg/>", 1),
        loads("entries inside unknown elements at any depth are read",
              "<X><Y><Z>" + reader(goodAttributes, framesOneToTwo) + "</Z></Y><Version>2</Version></X>", 2, {},
              {good(oneToTwo)}),
        loads("an entry without purpose is associated to nothing", "<R>" + reader(goodAttributes) + "</R>", 1, {},
              {good(nothing)}),
        loads("the later of two purposes counts",
              "<R>" + reader(goodAttributes, "<ContentPurpose IsAssociatedToEntireImage=\"true\"/>" + framesOneToTwo) +
                  "</R>",
              1, {}, {good(oneToTwo)}),
        loads("a purpose inside an unknown child of an entry is passed over",
              "<R>" + reader(goodAttributes, "<Other>" + framesOneToTwo + "</Other>") + "</R>", 1, {}, {good(nothing)}),
        loads("flags are true only for the exact text true",
              "<R>" +
                  reader(goodAttributes,
                         "<ContentPurpose IsAssociatedToFrames=\"True\" IsAssociatedToEntireImage=\"1\" "
                         "IsAssociatedToAllImages=\"true\" StartFrame=\"3\" EndFrame=\"4\"/>") +
                  "</R>",
              1, {}, {good(ContentPurpose(false, false, true, 3, 4))}),
        loads("bounds that are no 32-bit numbers read as 0",
              "<R>" +
                  reader(goodAttributes, "<ContentPurpose IsAssociatedToFrames=\"true\" StartFrame=\"-1\" "
                                         "EndFrame=\"4294967296\"/>") +
                  "</R>",
              1, {}, {good(ContentPurpose(true, false, false, 0, 0))}),
        loads("a repair mark without details", "<R><CorruptionRepaired/></R>", 1, {}, {}, 0, true),
        loads("a repair mark with details", "<R><CorruptionRepaired Details=\"two streams\"/></R>", 1, {}, {}, 0, true,
              QStringLiteral("two streams")),
        fails("a reader without format description",
              "<R>" + reader("Name=\"N\" Type=\"T\" FilePrefix=\"Camera1\"") + "</R>", "Format description is empty"),
        fails("a reader without name", "<R>" + reader("Type=\"T\" FilePrefix=\"C\" FormatDescription=\"D\"") + "</R>",
              "Reader name is empty"),
        fails("a reader without type", "<R>" + reader("Name=\"N\" FilePrefix=\"C\" FormatDescription=\"D\"") + "</R>",
              "Reader type is empty"),
        fails("a reader without prefix", "<R>" + reader("Name=\"N\" Type=\"T\" FormatDescription=\"D\"") + "</R>",
              "File prefix is empty"),
        fails("a transformer without id", "<R><Transformer Label=\"L\" FilePrefix=\"T0\"/></R>",
              "Transformer id is empty"),
        fails("a transformer without label", "<R><Transformer ID=\"I\" FilePrefix=\"T0\"/></R>",
              "Transformer label is empty"),
        fails("a transformer without prefix", "<R><Transformer ID=\"I\" Label=\"L\"/></R>", "File prefix is empty"),
    };
}

TEST(StreamSetIndexLoad, DocumentsLoadByTheIndexRules)
{
    for (const LoadCase& c : loadCases())
    {
        SCOPED_TRACE(c.what);
        if (c.failure)
        {
            // The message is compared whole, so a row fails if the load throws a different
            // message. The row ends here because a refused document leaves no index to check.
            EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { loaded(c.document); }), c.failure);
            continue;
        }
        const StreamSetIndex index = loaded(c.document);
        EXPECT_EQ(index.version(), c.version);
        EXPECT_EQ(index.minZentuVersion(), c.minimal);
        // The count must match before the loop below reads by position. With the count fixed,
        // comparing entry by entry also proves their order.
        ASSERT_EQ(index.size(), c.readers.size());
        for (std::size_t i = 0; i < c.readers.size(); ++i)
            EXPECT_TRUE(index.readerAt(i) == c.readers[i]) << "reader " << i;
        EXPECT_EQ(index.transformers().size(), c.transformers);
        EXPECT_EQ(index.hasBeenRepaired(), c.repaired);
        EXPECT_EQ(index.repairDetails(), c.details);
    }
}

TEST(StreamSetIndexLoad, TransformerEntryKeepsItsOwnMinimalVersionAndPurpose)
{
    // The second transformer has no purpose and a minimal version that cannot be read. Neither
    // refuses the entry: the purpose loads as associated to nothing and the version as null, while
    // the first entry keeps its 10.4.1.
    const StreamSetIndex index = loaded("<StreamCfg>" + transformerEntry +
                                        "<Transformer ID=\"J\" Label=\"K\" FilePrefix=\"Transformer1\" "
                                        "MinZentuVersion=\"not a version\"/></StreamCfg>");
    const std::vector<TransformerInfo> transformers = index.transformers();
    ASSERT_EQ(transformers.size(), 2u);
    EXPECT_TRUE(transformers[0] == TransformerInfo(QStringLiteral("L"), QStringLiteral("I"), QVersionNumber(10, 4, 1),
                                                   QStringLiteral("Transformer0"),
                                                   ContentPurpose(true, false, false, 1, 2)));
    EXPECT_TRUE(transformers[1].minimalVersion().isNull());
    EXPECT_TRUE(transformers[1].purpose() == nothing);
}

// A file prefix is joined to the set folder and its files are opened, written and deleted
// by it: it must stay inside the folder and must not widen a file pattern.
TEST(StreamSetIndexLoad, FilePrefixesThatLeaveTheFolderOrWidenAPatternAreRefused)
{
    // The first text is the prefix as it stands in the XML, the second as it reads after parsing
    // and appears in the message. The control characters are written as references, since a parser
    // would turn a plain tab in an attribute into a blank. Two dots in a row are refused even
    // inside a name, as in a..b, while a single dot passes.
    const std::vector<std::pair<QByteArray, QString>> prefixes = {
        {"../x", QStringLiteral("../x")},
        {"..", QStringLiteral("..")},
        {"a..b", QStringLiteral("a..b")},
        {"/tmp/x", QStringLiteral("/tmp/x")},
        {"sub/x", QStringLiteral("sub/x")},
        {"a\\b", QStringLiteral("a\\b")},
        {"MetaData1*", QStringLiteral("MetaData1*")},
        {"MetaData?", QStringLiteral("MetaData?")},
        {"Meta[Dd]ata", QStringLiteral("Meta[Dd]ata")},
        {"Cam&#9;1", QStringLiteral("Cam\t1")},
        {"Cam&#127;1", QStringLiteral("Cam") + QChar(0x7f) + QStringLiteral("1")},
        {"Cam&#133;1", QStringLiteral("Cam") + QChar(0x85) + QStringLiteral("1")},
    };
    for (const auto& [attribute, prefix] : prefixes)
    {
        SCOPED_TRACE(attribute.toStdString());
        const QByteArray entry = "Name=\"N\" Type=\"T\" FilePrefix=\"" + attribute + "\" FormatDescription=\"D\"";
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { loaded("<R>" + reader(entry) + "</R>"); }),
                  QStringLiteral("Invalid file prefix ") + prefix);
        // The same prefix goes through a transformer entry, because readers and transformers must
        // refuse it alike and with the same message. The id and label are filled in, as an empty
        // one would be reported in place of the prefix.
        const QByteArray transformer = "<R><Transformer ID=\"I\" Label=\"L\" FilePrefix=\"" + attribute + "\"/></R>";
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { loaded(transformer); }),
                  QStringLiteral("Invalid file prefix ") + prefix);
    }
    // Dots, dashes, blanks and non-ASCII letters are fine.
    for (const char* fine : {"Camera1.old", "AppendedAttributes_20261216_120000_global", "Kamera Ä-2"})
    {
        // The bytes of the literal go into the document as they are. XML without a declaration is
        // read as UTF-8, so the expected prefix is decoded from UTF-8 too; this matters for the
        // one with the umlaut.
        const QByteArray entry =
            QByteArray("Name=\"N\" Type=\"T\" FilePrefix=\"") + fine + "\" FormatDescription=\"D\"";
        EXPECT_EQ(loaded("<R>" + reader(entry) + "</R>").readerAt(0).filePrefix(), QString::fromUtf8(fine));
    }
}

TEST(StreamSetIndexLoad, MalformedDocumentsFailWithTheXmlError)
{
    // This much of the message comes from the index; what follows is the parser's own wording. The
    // test therefore compares the beginning and asks that some text follows, so that a different
    // wording in the XML library does not break it.
    const QString prefix = QStringLiteral("Reading reader-configuration from XML-content failed:\nXML-error is:\n");
    for (const QByteArray& document :
         {QByteArray("<ReaderCfg><Version>1</Version>"), QByteArray("<ReaderCfg><ReaderInfo Name=\"N\"></ReaderCfg>"),
          QByteArray("<ReaderCfg><Version>1<b/></Version></ReaderCfg>"), QByteArray("not xml at all"),
          QByteArray("<R>" + reader(goodAttributes) + "</R><second/>")})
    {
        // The documents are an unclosed root, an end tag that does not match, an element inside
        // the version, plain text and a second root. In the last one a complete, valid reader has
        // been read before the error, and the load must still fail.
        SCOPED_TRACE(document.toStdString());
        const std::optional<QString> message = thrownMessage<RTE::VerificationFailed>([&] { loaded(document); });
        ASSERT_TRUE(message.has_value());
        EXPECT_TRUE(message->startsWith(prefix)) << message->toStdString();
        EXPECT_GT(message->size(), prefix.size());
    }
}

TEST(StreamSetIndexEntries, AppendChecksInOrderAndLeavesTheIndexUnchanged)
{
    StreamSetIndex index;
    index.append(cameraReader());
    // Each row fills in one more field than the last valid state, so its message shows which check
    // comes first: name, type, prefix, then description. The row with ../P has an empty
    // description too, yet the prefix is reported.
    const struct
    {
        ReaderInfo entry;
        const char* message;
    } readers[] = {
        {ReaderInfo({}, {}, {}, {}, nothing), "Reader name is empty"},
        {ReaderInfo(QStringLiteral("N"), {}, {}, {}, nothing), "Reader type is empty"},
        {ReaderInfo(QStringLiteral("N"), QStringLiteral("T"), {}, {}, nothing), "File prefix is empty"},
        {ReaderInfo(QStringLiteral("N"), QStringLiteral("T"), QStringLiteral("../P"), {}, nothing),
         "Invalid file prefix ../P"},
        {ReaderInfo(QStringLiteral("N"), QStringLiteral("T"), QStringLiteral("P"), {}, nothing),
         "Format description is empty"},
    };
    for (const auto& row : readers)
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { index.append(row.entry); }),
                  QString::fromLatin1(row.message));

    // The id is checked before the label, although the label is the first constructor argument:
    // with both empty, the message names the id.
    const struct
    {
        TransformerInfo entry;
        const char* message;
    } transformers[] = {
        {TransformerInfo({}, {}, {}, {}, nothing), "Transformer id is empty"},
        {TransformerInfo({}, QStringLiteral("I"), {}, {}, nothing), "Transformer label is empty"},
        {TransformerInfo(QStringLiteral("L"), QStringLiteral("I"), {}, {}, nothing), "File prefix is empty"},
    };
    for (const auto& row : transformers)
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { index.append(row.entry); }),
                  QString::fromLatin1(row.message));

    // Nothing of the refused entries went in, and the version did not move.
    EXPECT_EQ(index.size(), 1u);
    // An accepted transformer would have moved the index to version 2 with minimal version 10.2.0.
    // The old values here prove that the checks run before anything of the index is changed.
    EXPECT_TRUE(index.transformers().empty());
    EXPECT_EQ(index.version(), 1u);
    EXPECT_TRUE(index.minZentuVersion().isNull());
}

TEST(StreamSetIndexEntries, ReadersAreAddressedAndRemovedByPosition)
{
    // The same camera entry stands at positions 0 and 2, so removing by position can be told from
    // removing by value. With three entries, 3 is the first invalid position.
    StreamSetIndex index;
    index.append(cameraReader());
    index.append(attributeReader());
    index.append(cameraReader());
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { index.readerAt(3); }),
              QStringLiteral("Invalid reader index"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { index.removeReaderAt(3); }),
              QStringLiteral("Invalid reader index"));
    // Just the first of the two equal cameras may go. The entries behind it move down by one: the
    // attributes from 1 to 0 and the second camera from 2 to 1.
    index.removeReaderAt(0);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_TRUE(index.readerAt(0) == attributeReader());
    EXPECT_TRUE(index.readerAt(1) == cameraReader());
    // The last entry goes first, so position 0 is still valid for the next call. The other way
    // round, position 1 would no longer exist.
    index.removeReaderAt(1);
    index.removeReaderAt(0);
    EXPECT_TRUE(index.empty());
}

// Name and description are the same for all these streams, since the removal test tells entries
// apart by their prefix alone. The type is what varies with the kind of stream.
ReaderInfo streamOf(const char* type, const QString& prefix, const ContentPurpose& purpose)
{
    return ReaderInfo(QStringLiteral("Reader"), QString::fromLatin1(type), prefix, QStringLiteral("Stream"), purpose);
}

// First and last frame are the same because ranges include their end: frame(1) covers frame 1 and
// nothing else.
ContentPurpose frame(unsigned int f)
{
    return ContentPurpose(true, false, false, f, f);
}

//! A recording of three frame positions: frames, masks, scales and attributes of each, the
//! global attributes and traces, and a transformer of frame 1.
StreamSetIndex threeFrames()
{
    // Two loops keep the entries of one frame apart: Frame0 and Mask0 stand at 0 and 1,
    // FrameScales0 and Attributes0 at 6 and 7. A removal that took one connected block of entries
    // would fail the test.
    StreamSetIndex index;
    for (unsigned int f = 0; f < 3; ++f)
    {
        index.append(streamOf("Core.Set.Recording.FrameReader", QStringLiteral("Frame%1").arg(f), frame(f)));
        index.append(streamOf("Core.Set.Recording.MaskFrameReader", QStringLiteral("Mask%1").arg(f), frame(f)));
    }
    for (unsigned int f = 0; f < 3; ++f)
    {
        index.append(streamOf("Core.Set.Recording.ScaleReader", QStringLiteral("FrameScales%1").arg(f), frame(f)));
        index.append(streamOf("Core.Set.Recording.AttributeReader", QStringLiteral("Attributes%1").arg(f), frame(f)));
    }
    // This entry and the traces below belong to no single frame. Their bounds are 0 and 0 as well,
    // so a removal of frame 0 that looked at the bounds and not at the flag would wrongly take
    // them.
    index.append(streamOf("Core.Set.Recording.AttributeReader", QStringLiteral("GlobalAttributes"), entireImage));
    index.append(
        streamOf("Core.Set.Recording.TraceReader", QStringLiteral("Traces"), ContentPurpose(false, false, true, 0, 0)));
    // The transformer sits on frame 1, so the removal cases see it moved down, removed and left
    // alone. It also moves the index to version 2.
    index.append(TransformerInfo(QStringLiteral("Shift"), QStringLiteral("Core.Transformer.Shift"),
                                 QVersionNumber(10, 1), QStringLiteral("Transformer0"), frame(1)));
    return index;
}

//! Each reader entry as "prefix" for entries of no frames, "prefix:first-last" for the others;
//! the transformers behind them the same way.
QStringList entriesOf(const StreamSetIndex& index)
{
    QStringList entries;
    // The prefix keeps its old number while the range follows the index. After frame 0 is removed,
    // the former frame 2 reads Frame2:1-1, which shows both where an entry came from and where it
    // is now.
    const auto text = [](const QString& prefix, const ContentPurpose& purpose) {
        return purpose.isAssociatedToFrames()
                   ? QStringLiteral("%1:%2-%3").arg(prefix).arg(purpose.startFrame()).arg(purpose.endFrame())
                   : prefix;
    };
    for (std::size_t i = 0; i < index.size(); ++i)
        entries << text(index.readerAt(i).filePrefix(), index.readerAt(i).purpose());
    for (const TransformerInfo& transformer : index.transformers())
        entries << text(transformer.filePrefix(), transformer.purpose());
    return entries;
}

struct RemoveFramesCase
{
    // The range to remove, the prefixes that removeFrames must return in index order with
    // transformers last, and the entries that stay, in the form that entriesOf gives.
    ContentPurpose frames;
    QStringList removed;
    QStringList kept;
};

TEST(StreamSetIndexEntries, RemovingFramesTakesTheirEntriesAndMovesTheFramesBehindDown)
{
    // Entries behind the removed range move down by its length. Removing frames 0 to 1 takes two
    // frames, so frame 2 becomes 2 - 2 = 0 and reads Frame2:0-0. Entries before the range keep
    // their numbers: removing frame 2 leaves Transformer0 at 1-1.
    const RemoveFramesCase cases[] = {
        {frame(0),
         {"Frame0", "Mask0", "FrameScales0", "Attributes0"},
         {"Frame1:0-0", "Mask1:0-0", "Frame2:1-1", "Mask2:1-1", "FrameScales1:0-0", "Attributes1:0-0",
          "FrameScales2:1-1", "Attributes2:1-1", "GlobalAttributes", "Traces", "Transformer0:0-0"}},
        {frame(1),
         {"Frame1", "Mask1", "FrameScales1", "Attributes1", "Transformer0"},
         {"Frame0:0-0", "Mask0:0-0", "Frame2:1-1", "Mask2:1-1", "FrameScales0:0-0", "Attributes0:0-0",
          "FrameScales2:1-1", "Attributes2:1-1", "GlobalAttributes", "Traces"}},
        {frame(2),
         {"Frame2", "Mask2", "FrameScales2", "Attributes2"},
         {"Frame0:0-0", "Mask0:0-0", "Frame1:1-1", "Mask1:1-1", "FrameScales0:0-0", "Attributes0:0-0",
          "FrameScales1:1-1", "Attributes1:1-1", "GlobalAttributes", "Traces", "Transformer0:1-1"}},
        {ContentPurpose(true, false, false, 0, 1),
         {"Frame0", "Mask0", "Frame1", "Mask1", "FrameScales0", "Attributes0", "FrameScales1", "Attributes1",
          "Transformer0"},
         {"Frame2:0-0", "Mask2:0-0", "FrameScales2:0-0", "Attributes2:0-0", "GlobalAttributes", "Traces"}},
    };
    for (const RemoveFramesCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.frames.startFrame() << "-" << c.frames.endFrame());
        // Removing frames changes the index, so each case starts from a new one.
        StreamSetIndex index = threeFrames();
        const std::vector<QString> removed = index.removeFrames(c.frames);
        EXPECT_EQ(QStringList(removed.begin(), removed.end()), c.removed);
        EXPECT_EQ(entriesOf(index), c.kept);
        // The version and the minimal product version stay with the kept entries.
        EXPECT_EQ(index.version(), 2u);
    }
}

TEST(StreamSetIndexEntries, FramesThatAnEntryCoversInPartOnlyAreNotRemoved)
{
    StreamSetIndex index;
    index.append(cameraReader());
    index.append(attributeReader());
    // The entries are noted before the refused calls and compared after them, since a refusal must
    // neither drop an entry nor move a range.
    const QStringList before = entriesOf(index);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { index.removeFrames(frame(1)); }),
              QStringLiteral("Frames 1 to 1 can't be removed: an entry covers frames 0 to 1"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { index.removeFrames(entireImage); }),
              QStringLiteral("No frames to remove"));
    // A range that starts behind its end, here 2 to 1, holds no frame and is refused with the same
    // message as a purpose without frames.
    EXPECT_EQ(
        thrownMessage<RTE::VerificationFailed>([&] { index.removeFrames(ContentPurpose(true, false, false, 2, 1)); }),
        QStringLiteral("No frames to remove"));
    EXPECT_EQ(entriesOf(index), before);
    // The whole range of the entry goes.
    EXPECT_EQ(index.removeFrames(framesZeroToOne), std::vector<QString>{QStringLiteral("Camera1")});
    EXPECT_EQ(entriesOf(index), QStringList{QStringLiteral("MetaData1")});
}

TEST(StreamSetIndexEntries, VersionTwoIsReachedByTransformersSwitchAndDecodersOnly)
{
    const QVersionNumber v102(10, 2, 0);
    {
        StreamSetIndex index;
        index.append(shiftTransformer());
        EXPECT_EQ(index.version(), 2u);
        EXPECT_EQ(index.minZentuVersion(), v102);
        // The transformer's own minimal version does not count.
        EXPECT_EQ(index.transformers().at(0).minimalVersion(), QVersionNumber(10, 1));
    }
    {
        // Saying that no decoders are used changes nothing on a new index, and it does not take
        // version 2 back once decoders were used. The move to version 2 goes one way.
        StreamSetIndex index;
        index.setDecodersUsed(false);
        EXPECT_EQ(index.version(), 1u);
        EXPECT_TRUE(index.minZentuVersion().isNull());
        index.setDecodersUsed(true);
        EXPECT_EQ(index.version(), 2u);
        EXPECT_EQ(index.minZentuVersion(), v102);
        index.setDecodersUsed(false);
        EXPECT_EQ(index.version(), 2u);
    }
    {
        // A minimal version read from a file is overwritten by every move to version 2.
        StreamSetIndex index = loaded("<StreamCfg><Version>2</Version><MinZentuVersion>11.0</MinZentuVersion>"
                                      "</StreamCfg>");
        EXPECT_EQ(index.minZentuVersion(), QVersionNumber(11, 0));
        // The index is at version 2 already, but the call still sets the minimal version, here
        // from 11.0 down to 10.2.0.
        index.switchTo_v2();
        EXPECT_EQ(index.minZentuVersion(), v102);
    }
    // Version 0 counts as supported, and it is also what an unreadable version loads as. Version 3
    // loads without an error; the caller learns from versionSupported alone that it is too new.
    const std::vector<std::pair<std::uint32_t, bool>> supported = {{0, true}, {1, true}, {2, true}, {3, false}};
    for (const auto& [version, expected] : supported)
    {
        const QByteArray text = "<R><Version>" + QByteArray::number(version) + "</Version></R>";
        EXPECT_EQ(loaded(text).versionSupported(), expected) << version;
    }
}

TEST(StreamSetIndexEntries, TransformersForAPurposeAreThoseItContains)
{
    StreamSetIndex index;
    const auto transformer = [](const char* id, const ContentPurpose& purpose) {
        return TransformerInfo(QStringLiteral("L"), QString::fromLatin1(id), {}, QStringLiteral("Transformer0"),
                               purpose);
    };
    // The ranges are laid out so that containing and overlapping give different answers. For
    // frames 0 to 1, frames0to2 overlaps but reaches frame 2, so it must be left out; for frames 0
    // to 2 it is found along with both single frames.
    index.append(transformer("frame0", ContentPurpose(true, false, false, 0, 0)));
    index.append(transformer("frames0to2", ContentPurpose(true, false, false, 0, 2)));
    index.append(transformer("frame1", ContentPurpose(true, false, false, 1, 1)));
    index.append(transformer("image", entireImage));

    // The ids are collected in the order of the result, so the comparisons below also fix that
    // order: the transformers come as they were appended.
    const auto ids = [&](const ContentPurpose& purpose) {
        std::vector<QString> result;
        for (const TransformerInfo& t : index.transformersFor(purpose))
            result.push_back(t.id());
        return result;
    };
    EXPECT_EQ(ids(framesZeroToOne), (std::vector<QString>{QStringLiteral("frame0"), QStringLiteral("frame1")}));
    EXPECT_EQ(ids(ContentPurpose(true, false, false, 0, 2)),
              (std::vector<QString>{QStringLiteral("frame0"), QStringLiteral("frames0to2"), QStringLiteral("frame1")}));
    // The kinds of purpose do not mix: the image transformer is found for the entire image and
    // missing from the frame queries above, though its bounds 0 and 0 lie within their ranges.
    EXPECT_EQ(ids(entireImage), (std::vector<QString>{QStringLiteral("image")}));
    EXPECT_TRUE(ids(ContentPurpose(true, false, false, 3, 5)).empty());
}

TEST(StreamSetIndexEntries, EqualityComparesReadersAndRepairFlagOnly)
{
    StreamSetIndex a;
    a.append(cameraReader());
    a.append(attributeReader());
    // The copy gets a transformer and with it version 2 and a minimal version, and still compares
    // equal. Code that needs those compared has to do so itself, as expectSameContent does.
    StreamSetIndex b = a;
    b.append(shiftTransformer());
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);

    // The repair flag makes the two differ, but the details do not count: marks with x and with y
    // compare equal.
    StreamSetIndex repaired = a;
    repaired.markAsRepaired(QStringLiteral("x"));
    EXPECT_TRUE(a != repaired);
    StreamSetIndex otherDetails = a;
    otherDetails.markAsRepaired(QStringLiteral("y"));
    EXPECT_TRUE(repaired == otherDetails);

    StreamSetIndex reordered;
    reordered.append(attributeReader());
    reordered.append(cameraReader());
    EXPECT_TRUE(a != reordered);

    // This index equals the beginning of the first one, so a comparison that stopped at the
    // shorter length would call them equal.
    StreamSetIndex shorter;
    shorter.append(cameraReader());
    EXPECT_TRUE(a != shorter);

    // Each of the five fields of an entry counts.
    const ReaderInfo base = cameraReader();
    // One field changes per row. The first differs from the base in the case of a single letter,
    // so names must be compared with regard to case.
    const ReaderInfo variants[] = {
        ReaderInfo(QStringLiteral("images_16bit_8Bit"), base.type(), base.filePrefix(), base.formatDescription(),
                   base.purpose()),
        ReaderInfo(base.name(), QStringLiteral("Other"), base.filePrefix(), base.formatDescription(), base.purpose()),
        ReaderInfo(base.name(), base.type(), QStringLiteral("Camera2"), base.formatDescription(), base.purpose()),
        ReaderInfo(base.name(), base.type(), base.filePrefix(), QStringLiteral("other"), base.purpose()),
        ReaderInfo(base.name(), base.type(), base.filePrefix(), base.formatDescription(), entireImage),
    };
    for (const ReaderInfo& variant : variants)
    {
        EXPECT_TRUE(variant != base);
        EXPECT_FALSE(variant == base);
    }
}

TEST(StreamSetIndexDevices, UnusableDevicesAndPathsFailWithFileErrors)
{
    StreamSetIndex index;
    index.append(cameraReader());

    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    // The device has no file name, so the reason stands in the name's place in the message. Just
    // the beginning is compared, as the message may go on behind it.
    const std::optional<QString> notWritable = thrownMessage<RTE::FileWriteError>([&] { index.save(readOnly); });
    ASSERT_TRUE(notWritable.has_value());
    EXPECT_TRUE(notWritable->startsWith(QStringLiteral("Error writing to file 'Device is not writable.'")))
        << notWritable->toStdString();

    QBuffer writeOnly(&bytes);
    writeOnly.open(QIODevice::WriteOnly);
    // An unreadable device is reported as a failed verification and not as a file error, unlike
    // the save above. Callers that catch file errors alone would not catch it.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { StreamSetIndex::load(writeOnly); }),
              QStringLiteral("Device is not readable."));

    const QString folder = TestSupport::makeTempFolder();
    const QString missing = folder + QStringLiteral("/none/StreamSet.xml");
    EXPECT_EQ(thrownMessage<RTE::FileOpenError>([&] { StreamSetIndex::load(missing); }),
              QStringLiteral("Error opening file '%1'").arg(missing));
    // A folder in the index's place is no index.
    EXPECT_TRUE(thrownMessage<RTE::Exception>([&] { StreamSetIndex::load(folder); }).has_value());

    // A path whose folder is missing, and a path that is a folder, cannot be written; the
    // folder stays a folder.
    for (const QString& path : {missing, folder})
    {
        const std::optional<QString> message = thrownMessage<RTE::FileWriteError>([&] { index.save(path); });
        ASSERT_TRUE(message.has_value()) << path.toStdString();
        EXPECT_TRUE(message->contains(path)) << message->toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Hidden files are listed too, so a temporary file left behind by the failed save would show
    // up here.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A device that takes the first bytes and then refuses every write.
class FailingDevice : public QIODevice
{
public:
    // The device opens itself for writing, because save would otherwise refuse it as not writable
    // before a single byte reached writeData.
    explicit FailingDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override
    {
        // A block that does not fit is refused whole and not written in part. With room for 40
        // bytes, a block of 30 leaves 10, and a following block of 12 fails.
        if (size > m_room)
        {
            // The text has to be set before the failure is returned, since the message thrown by
            // save is expected to end with it.
            setErrorString(QStringLiteral("device full"));
            return -1;
        }
        m_room -= size;
        return size;
    }

private:
    qint64 m_room;
};

TEST(StreamSetIndexDevices, AFailedWriteIsReported)
{
    StreamSetIndex index;
    index.append(cameraReader());
    // The document for one camera is longer than 200 bytes, so the write must fail for all three
    // sizes, however save divides its output. The sizes let it fail at the first byte, just past
    // the XML declaration, or within the reader element.
    for (const qint64 room : {0, 40, 200})
    {
        FailingDevice device(room);
        const std::optional<QString> message = thrownMessage<RTE::FileWriteError>([&] { index.save(device); });
        ASSERT_TRUE(message.has_value()) << room;
        EXPECT_TRUE(message->endsWith(QStringLiteral("device full"))) << message->toStdString();
    }
}

TEST(StreamSetIndexFiles, IndexFileNameAndStreamSetTest)
{
    // StreamSet.xml wins when both files exist. An empty folder still gets a name, that of the
    // older ReaderConfiguration.xml, but is no stream set, so a returned name does not mean that
    // the file exists.
    const struct
    {
        bool v1;
        bool v2;
        const char* chosen;
        bool streamSet;
    } rows[] = {
        {false, false, "ReaderConfiguration.xml", false},
        {true, false, "ReaderConfiguration.xml", true},
        {false, true, "StreamSet.xml", true},
        {true, true, "StreamSet.xml", true},
    };
    for (const auto& row : rows)
    {
        // A new folder for each row keeps the files of earlier rows from deciding the result. Both
        // files get the text of an empty version 1 index, so the choice rests on the file name and
        // not on the content.
        const QString folder = TestSupport::makeTempFolder();
        if (row.v1)
            StreamSetIndex().save(folder + QStringLiteral("/ReaderConfiguration.xml"));
        if (row.v2)
            StreamSetIndex().save(folder + QStringLiteral("/StreamSet.xml"));
        EXPECT_EQ(SetApi::getStreamSetConfigurationName(folder), folder + u'/' + QString::fromLatin1(row.chosen));
        EXPECT_EQ(SetApi::isStreamSet(folder), row.streamSet);
    }
}
} // namespace
