// Frame-scale files: the text the writer produces, and which scales the reader answers
// for an image index.

#include "RecordingFilesTestSupport.h"

#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/ReaderWriter/ScaleReader.h"
#include "Core/Sets/ReaderWriter/ScaleReaderWriterShared.h"
#include "Core/Sets/ReaderWriter/ScaleWriter.h"

#include "support/DecimalCommaLocale.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

using namespace RecordingFilesTests;
using SetApi::C_ScaleReader;
using SetApi::C_ScaleWriter;

namespace
{
// The values are picked for how %.13g prints them: 0.001 stays in plain notation, while 1e-05 and
// 1e+13 switch to an exponent. The expected texts below depend on these exact values, so both must
// change together.
const ScaleValues scaleX(1, 0, QStringLiteral("mm"), QStringLiteral("x"));
const ScaleValues scaleY(0.001, -2.5, QStringLiteral("mm"), QStringLiteral("y"));
const ScaleValues scaleZ(1e-05, 0.25, QStringLiteral("m"), QStringLiteral("z"));
// One third does not fit in 13 digits: it is written as 0.3333333333333, about 3e-14 off. This
// offset can therefore not be compared for equality after a round trip.
const ScaleValues scaleI(1e+13, 1.0 / 3.0, QStringLiteral("counts"), QStringLiteral("intensity"));

//! The file written for all images with the four scales above: %.13g numbers, four-space
//! indentation, self-closing scale elements, a final line break.
const char* const allImagesText = R"(<?xml version="1.0" encoding="UTF-8"?>
<ScalesList>
    <Scales>
        <ScaleX Factor="1" Offset="0" Unit="mm" Description="x"/>
        <ScaleY Factor="0.001" Offset="-2.5" Unit="mm" Description="y"/>
        <ScaleZ Factor="1e-05" Offset="0.25" Unit="m" Description="z"/>
        <ScaleI Factor="1e+13" Offset="0.3333333333333" Unit="counts" Description="intensity"/>
    </Scales>
</ScalesList>
)";

//! Two ranges, 0-9 and 5-20; a range element has no Z scale.
const char* const twoRangesText = R"(<?xml version="1.0" encoding="UTF-8"?>
<ScalesList>
    <Scales from="0" to="9">
        <ScaleX Factor="1" Offset="0" Unit="mm" Description="x"/>
        <ScaleY Factor="0.001" Offset="-2.5" Unit="mm" Description="y"/>
        <ScaleI Factor="1e+13" Offset="0.3333333333333" Unit="counts" Description="intensity"/>
    </Scales>
    <Scales from="5" to="20">
        <ScaleX Factor="2" Offset="0" Unit="px" Description=""/>
        <ScaleY Factor="3" Offset="0" Unit="px" Description=""/>
        <ScaleI Factor="4" Offset="0" Unit="" Description="grey"/>
    </Scales>
</ScalesList>
)";

// These differ from the first range in every factor, so an answer shows which range it came from.
// The empty strings check that the attributes are still written, as Unit="" or Description="".
const ScaleValues secondX(2, 0, QStringLiteral("px"), QString());
const ScaleValues secondY(3, 0, QStringLiteral("px"), QString());
const ScaleValues secondI(4, 0, QString(), QStringLiteral("grey"));

// Writer and reader are both given the bare prefix and append the .scales suffix themselves; the
// tests use path() only to look at the file directly. Passing path() to either class would name a
// different file.
class ScaleFiles : public ::testing::Test
{
protected:
    void SetUp() override { m_prefix = TestSupport::makeTempFolder() + QStringLiteral("/Scales0"); }

    QString path() const { return m_prefix + QStringLiteral(".scales"); }

    // Leaves the writer open, so the caller decides whether Close() or the destructor completes
    // the file. The ranges overlap on purpose in 5 to 9, which lets the reader tests see which
    // record wins.
    void writeTwoRanges(C_ScaleWriter& writer) const
    {
        writer.WriteScalesForRangeOfImages(scaleX.scale(), scaleY.scale(), scaleI.scale(), 0, 9);
        writer.WriteScalesForRangeOfImages(secondX.scale(), secondY.scale(), secondI.scale(), 5, 20);
    }

    struct Answer
    {
        ScaleValues x, y, z, i;
    };
    // An index no record covers makes ReadScales throw, and the exception passes through here to
    // the caller's EXPECT_RTE_THROW. Otherwise the four scales are converted to ScaleValues, which
    // can be compared and printed.
    static Answer answerOf(C_ScaleReader& reader, unsigned int index)
    {
        Hn::LinearScale x, y, z, i;
        reader.ReadScales(index, x, y, z, i);
        return {x, y, z, i};
    }

    QString m_prefix;
};

// The file is read while the writer is still alive: writing for all images completes the file in
// that one call, with no Close() needed. Ranges behave differently, as the next test shows.
TEST_F(ScaleFiles, AllImagesFileHasTheFormatsText)
{
    C_ScaleWriter writer(m_prefix);
    writer.WriteScalesForAllImages(scaleX.scale(), scaleY.scale(), scaleZ.scale(), scaleI.scale());
    EXPECT_EQ(QString::fromUtf8(readFile(path())), QString::fromUtf8(allImagesText));
}

TEST_F(ScaleFiles, TwoRangesInOneFileHaveTheFormatsText)
{
    {
        C_ScaleWriter writer(m_prefix);
        writeTwoRanges(writer);
        // Nothing is in place before the file is complete.
        EXPECT_FALSE(QFileInfo::exists(path()));
        // Close() is what puts the file in place. The destructor runs right after it, at the end
        // of the block, and must leave the finished file as it is.
        writer.Close();
    }
    EXPECT_EQ(QString::fromUtf8(readFile(path())), QString::fromUtf8(twoRangesText));
}

TEST_F(ScaleFiles, NumbersIgnoreTheProcessLocale)
{
    // The locale object lives to the end of the test, so both writing and reading run under the
    // decimal comma. A writer that followed the locale would produce 0,001 instead of 0.001 and
    // fail the text comparison.
    TestSupport::DecimalCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma installed";
    {
        C_ScaleWriter writer(m_prefix);
        writer.WriteScalesForAllImages(scaleX.scale(), scaleY.scale(), scaleZ.scale(), scaleI.scale());
    }
    EXPECT_EQ(QString::fromUtf8(readFile(path())), QString::fromUtf8(allImagesText));
    C_ScaleReader reader;
    reader.Open(m_prefix);
    // Y and Z are checked because they have fractions, such as -2.5 and 0.25. The X scale holds
    // only whole numbers and would read correctly even if the comma were taken as the separator.
    const Answer answer = answerOf(reader, 3);
    EXPECT_EQ(answer.y, scaleY);
    EXPECT_EQ(answer.z, scaleZ);
}

TEST_F(ScaleFiles, DestructorCompletesAnOpenRangeFile)
{
    {
        C_ScaleWriter writer(m_prefix);
        // No Close() here: the end of the block destroys the writer, which must add the closing
        // tags and put the file in place.
        writeTwoRanges(writer);
    }
    EXPECT_EQ(QString::fromUtf8(readFile(path())), QString::fromUtf8(twoRangesText));
}

TEST_F(ScaleFiles, AllImagesScalesHoldForEveryIndex)
{
    C_ScaleWriter writer(m_prefix);
    writer.WriteScalesForAllImages(scaleX.scale(), scaleY.scale(), scaleZ.scale(), scaleI.scale());
    C_ScaleReader reader;
    reader.Open(m_prefix);
    // A record without from and to has to cover the full unsigned range, up to 4294967295, the
    // largest 32-bit value. An upper bound taken as exclusive would lose exactly that index.
    for (unsigned int index : {0u, 1u, 4096u, 4294967295u})
    {
        SCOPED_TRACE(index);
        const Answer answer = answerOf(reader, index);
        EXPECT_EQ(answer.x, scaleX);
        EXPECT_EQ(answer.y, scaleY);
        EXPECT_EQ(answer.z, scaleZ);
        // 13 significant digits are what the file keeps.
        EXPECT_EQ(answer.i.factor, scaleI.factor);
        EXPECT_NEAR(answer.i.offset, scaleI.offset, 1e-13);
        EXPECT_EQ(answer.i.unit, scaleI.unit);
    }
}

TEST_F(ScaleFiles, RangesAnswerInFileOrder)
{
    {
        C_ScaleWriter writer(m_prefix);
        writeTwoRanges(writer);
    }
    C_ScaleReader reader;
    reader.Open(m_prefix);
    // The indices sit on the edges: 0 and 9 are the ends of the first range, 10 is the first index
    // that only the second one covers, and 20 is its last. Both ends of a range are thus
    // inclusive.
    struct Case
    {
        unsigned int index;
        ScaleValues x;
    };
    // 7 lies in both ranges: the first one written answers.
    for (const Case& c :
         {Case{0, scaleX}, Case{7, scaleX}, Case{9, scaleX}, Case{10, secondX}, Case{15, secondX}, Case{20, secondX}})
    {
        SCOPED_TRACE(c.index);
        const Answer answer = answerOf(reader, c.index);
        EXPECT_EQ(answer.x, c.x);
        // A range carries no Z scale: it reads as the identity.
        EXPECT_EQ(answer.z, ScaleValues());
    }
    EXPECT_EQ(answerOf(reader, 15).i, secondI);
    // 21 is one past the last range. The reader throws rather than falling back to the nearest
    // range or to identity scales.
    EXPECT_RTE_THROW(RTE::Exception, answerOf(reader, 21), QStringLiteral("No scales defined for image index 21"));
}

TEST_F(ScaleFiles, ReaderOpenedTwiceAnswersFromTheFirstFileFirstAndCloseDropsAll)
{
    // A second prefix in the same folder, giving Scales0b.scales beside Scales0.scales.
    const QString other = m_prefix + QStringLiteral("b");
    // Each writer is a temporary that is gone at the end of its statement, so both files are
    // complete before the reader opens them.
    C_ScaleWriter(m_prefix).WriteScalesForAllImages(scaleX.scale(), scaleY.scale(), scaleZ.scale(), scaleI.scale());
    C_ScaleWriter(other).WriteScalesForAllImages(secondX.scale(), secondY.scale(), scaleZ.scale(), secondI.scale());

    C_ScaleReader reader;
    reader.Open(m_prefix);
    reader.Open(other);
    // A second Open() adds its records behind those already loaded instead of replacing them. Both
    // files cover index 3, and the search takes the first match, so scaleX answers. To switch
    // files, a caller has to call Close() in between.
    EXPECT_EQ(reader.scaleSets().size(), 2u);
    EXPECT_EQ(answerOf(reader, 3).x, scaleX);
    reader.Close();
    EXPECT_TRUE(reader.scaleSets().empty());
    EXPECT_RTE_THROW(RTE::Exception, answerOf(reader, 3), QStringLiteral("No scales defined for image index 3"));
}

// A writer serves either one all-images file or a series of ranges, and neither can follow the
// other or a Close(). The blocks share one path, so each file check also shows that a refused call
// changed nothing in the output.
TEST_F(ScaleFiles, WriterOrderRules)
{
    {
        // A range after Close.
        C_ScaleWriter writer(m_prefix);
        writeTwoRanges(writer);
        writer.Close();
        EXPECT_RTE_THROW(RTE::VerificationFailed,
                         writer.WriteScalesForRangeOfImages(scaleX.scale(), scaleY.scale(), scaleI.scale(), 30, 31),
                         QStringLiteral("Mixing WriteScalesForAllImages() and WriteScalesForRangeOfImages() and "
                                        "Close() not allowed!"));
        // Close again does nothing.
        writer.Close();
    }
    EXPECT_EQ(QString::fromUtf8(readFile(path())), QString::fromUtf8(twoRangesText));
    {
        // All images while ranges are open.
        C_ScaleWriter writer(m_prefix);
        // A range of a single image, with equal first and last index, is valid. It opens the range
        // file, which is the state in which the all-images call must be refused.
        writer.WriteScalesForRangeOfImages(scaleX.scale(), scaleY.scale(), scaleI.scale(), 0, 0);
        EXPECT_RTE_THROW(
            RTE::VerificationFailed,
            writer.WriteScalesForAllImages(scaleX.scale(), scaleY.scale(), scaleZ.scale(), scaleI.scale()),
            QStringLiteral(
                "Mixing WriteScalesForRangeOfImages() and WriteScalesForAllImages() and Close() not allowed!"));
    }
    {
        // A range after all images.
        C_ScaleWriter writer(m_prefix);
        writer.WriteScalesForAllImages(scaleX.scale(), scaleY.scale(), scaleZ.scale(), scaleI.scale());
        EXPECT_RTE_THROW(RTE::VerificationFailed,
                         writer.WriteScalesForRangeOfImages(scaleX.scale(), scaleY.scale(), scaleI.scale(), 0, 1),
                         QStringLiteral("Mixing WriteScalesForAllImages() and WriteScalesForRangeOfImages() and "
                                        "Close() not allowed!"));
    }
    // The range file that the second block's writer completed in its destructor has been replaced
    // by the third block's all-images file, and the refused range left no trace in it.
    EXPECT_EQ(QString::fromUtf8(readFile(path())), QString::fromUtf8(allImagesText));
}

TEST_F(ScaleFiles, WriterRefusals)
{
    // One default scale serves for every argument, since the calls are refused before its values
    // could matter.
    const Hn::LinearScale s;
    C_ScaleWriter unnamed;
    EXPECT_RTE_THROW(RTE::VerificationFailed, unnamed.WriteScalesForAllImages(s, s, s, s),
                     QStringLiteral("Filename of destination missing!"));
    EXPECT_RTE_THROW(RTE::VerificationFailed, unnamed.WriteScalesForRangeOfImages(s, s, s, 0, 1),
                     QStringLiteral("Filename of destination missing!"));

    C_ScaleWriter writer(m_prefix);
    // The bounds are checked before the file is opened: 5 to 4 is refused, and the Close() that
    // follows finds nothing to complete.
    EXPECT_RTE_THROW(RTE::VerificationFailed, writer.WriteScalesForRangeOfImages(s, s, s, 5, 4),
                     QStringLiteral("Index of first image must be smaller or equal then index of last image!"));
    // Refusals create nothing, and a writer that never wrote leaves nothing behind.
    writer.Close();
    EXPECT_FALSE(QFileInfo::exists(path()));

    // The parent folder does not exist and the writer does not create it, so opening the output
    // fails. The message carries the full name with the suffix added.
    const QString folder = TestSupport::makeTempFolder() + QStringLiteral("/missing/S");
    C_ScaleWriter nowhere(folder);
    EXPECT_RTE_THROW(RTE::Exception, nowhere.WriteScalesForAllImages(s, s, s, s),
                     QStringLiteral("Open file error for write-only mode for ") + folder + QStringLiteral(".scales"));
}

TEST_F(ScaleFiles, SetDestinationNamesTheFile)
{
    C_ScaleWriter writer;
    // The destination has to be set before the first write; a default-constructed writer has none
    // and would refuse.
    writer.SetDestination(m_prefix);
    writer.WriteScalesForAllImages(scaleX.scale(), scaleY.scale(), scaleZ.scale(), scaleI.scale());
    EXPECT_TRUE(QFileInfo::exists(path()));
    // These two strings are the family and type under which the factory holds the matching reader,
    // so they must stay equal to the reader's registration.
    EXPECT_EQ(C_ScaleWriter::GetCorrespondingReaderType(), QStringLiteral("Core.Set.Recording.ScaleReader"));
    EXPECT_EQ(C_ScaleWriter::GetCorrespondingReaderName(), QStringLiteral("ScaleReaderV1"));
    EXPECT_EQ(C_ScaleWriter::GetFormatDescription(), QStringLiteral("Frame scale files"));
}

// A failed write must not cost the user the earlier file. The new content therefore may take the
// final name only once it has been written completely.
TEST_F(ScaleFiles, FullDiskLeavesThePreviousFileAndThrows)
{
    C_ScaleWriter(m_prefix).WriteScalesForAllImages(scaleX.scale(), scaleY.scale(), scaleZ.scale(), scaleI.scale());
    const QByteArray before = readFile(path());

    // Enough ranges that the file cannot stay below the limit.
    std::vector<unsigned int> firsts;
    // The ranges are 0-9, 10-19 and so on up to 1990-1999. Each takes more than 200 bytes of text,
    // so the file would need over 40000 bytes against the limit of 4096.
    for (unsigned int k = 0; k < 200; ++k)
        firsts.push_back(k * 10);
    {
        TestSupport::FileSizeLimit limit(4096);
        // Without a working limit the write would succeed and replace the earlier file, so the
        // test stops here rather than fail in a misleading way.
        ASSERT_TRUE(limit.active());
        C_ScaleWriter writer(m_prefix);
        for (unsigned int first : firsts)
            writer.WriteScalesForRangeOfImages(scaleX.scale(), scaleY.scale(), scaleI.scale(), first, first + 9);
        // The range calls above must not throw although the limit is long passed; the failure is
        // reported by Close(), with the file name and the system's reason.
        EXPECT_RTE_THROW(RTE::VerificationFailed, writer.Close(),
                         QStringLiteral("Writing scales to file '%1' failed: File too large").arg(path()));
    }
    EXPECT_EQ(readFile(path()), before);
    EXPECT_EQ(QDir(QFileInfo(path()).path()).entryList(QDir::Files).size(), 1) << "nothing left beside the file";

    {
        // The destructor meets the same failure quietly.
        TestSupport::FileSizeLimit limit(4096);
        // Declared after the limit, the writer is destroyed before it, so its destructor completes
        // the file while the limit still holds. An exception leaving that destructor would end the
        // whole test program, hence the quiet failure.
        C_ScaleWriter writer(m_prefix);
        for (unsigned int first : firsts)
            writer.WriteScalesForRangeOfImages(scaleX.scale(), scaleY.scale(), scaleI.scale(), first, first + 9);
    }
    EXPECT_EQ(readFile(path()), before);
}

// Numbers that cannot be parsed are tolerated and read as 0, while a missing scale attribute makes
// Open() throw. Each row with an openFailure stops at Open(), so its index and answers are not
// used.
TEST_F(ScaleFiles, ReaderAcceptsWhatItCanAndNamesWhatItCannot)
{
    struct Case
    {
        const char* name;
        const char* text;
        unsigned int index;      // asked after Open
        bool answers;            // a record covers the index
        const char* openFailure; // nullptr: Open succeeds
    };
    const char* const xml = "<?xml version=\"1.0\"?>";
    // In the first row "abc" becomes 0, so the range is 0-3 and covers index 0. In the second,
    // 4294967296 is one more than 32 bits can hold and becomes 0, which leaves the range 0-0 and
    // index 1 uncovered.
    const Case cases[] = {
        {"from is no number",
         "<L><Scales from=\"abc\" to=\"3\"><ScaleX Factor=\"2\" Offset=\"0\" Unit=\"\" "
         "Description=\"\"/></Scales></L>",
         0, true, nullptr},
        {"to beyond 32 bits reads as 0", "<L><Scales from=\"0\" to=\"4294967296\"/></L>", 1, false, nullptr},
        {"Scales anywhere, other children passed over",
         "<A><B><Scales><Other Factor=\"x\"/><ScaleX Factor=\"2\" Offset=\"0\" Unit=\"\" Description=\"\"/></Scales>"
         "</B></A>",
         77, true, nullptr},
        {"no Scales", "<ScalesList/>", 0, false, nullptr},
        {"missing Factor", "<L><Scales><ScaleX Offset=\"0\" Unit=\"\" Description=\"\"/></Scales></L>", 0, false,
         "Scale-node: Attribute 'Factor' is missing."},
        {"missing Offset", "<L><Scales><ScaleY Factor=\"0\" Unit=\"\" Description=\"\"/></Scales></L>", 0, false,
         "Scale-node: Attribute 'Offset' is missing."},
        {"missing Unit", "<L><Scales><ScaleZ Factor=\"0\" Offset=\"0\" Description=\"\"/></Scales></L>", 0, false,
         "Scale-node: Attribute 'Unit' is missing."},
        {"missing Description", "<L><Scales><ScaleI Factor=\"0\" Offset=\"0\" Unit=\"\"/></Scales></L>", 0, false,
         "Scale-node: Attribute 'Description' is missing."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every row overwrites the same file and gets a new reader. A reused reader would keep the
        // records of earlier rows, and those would answer first.
        writeFile(path(), QByteArray(xml) + c.text);
        C_ScaleReader reader;
        if (c.openFailure)
        {
            EXPECT_RTE_THROW(RTE::VerificationFailed, reader.Open(m_prefix), QString::fromUtf8(c.openFailure));
            continue;
        }
        reader.Open(m_prefix);
        if (c.answers)
            EXPECT_EQ(answerOf(reader, c.index).x, ScaleValues(2, 0, QString(), QString()));
        else
            EXPECT_RTE_THROW(RTE::Exception, answerOf(reader, c.index),
                             QStringLiteral("No scales defined for image index %1").arg(c.index));
    }
}

TEST_F(ScaleFiles, MalformedXmlKeepsTheRecordsBeforeTheFault)
{
    // The first Scales element is complete, but in the second the Other element is never closed,
    // so the parser fails before that record is finished. Only the range 0-1 may remain.
    writeFile(path(), "<L><Scales from=\"0\" to=\"1\"/><Scales from=\"2\" to=\"3\"><Other></L>");
    C_ScaleReader reader;
    // The macro compares whole messages, but the end of this one is the XML parser's own wording.
    // So the exception is captured and only the fixed beginning is compared, plus a check that
    // some text follows it.
    const Thrown thrown = thrownBy<RTE::VerificationFailed>([&] { reader.Open(m_prefix); });
    ASSERT_TRUE(thrown.ofType);
    EXPECT_TRUE(thrown.message.startsWith(QStringLiteral("Reading scales from XML-content failed:\nXML-error is:\n")))
        << thrown.message.toStdString();
    EXPECT_GT(thrown.message.size(), QStringLiteral("Reading scales from XML-content failed:\nXML-error is:\n").size());
    // The size has to be certain before the record is accessed by index.
    ASSERT_EQ(reader.scaleSets().size(), 1u);
    EXPECT_EQ(reader.scaleSets()[0].to, 1u);

    // An empty file is not well-formed XML either, so Open() must throw instead of giving a reader
    // with no records.
    writeFile(path(), QByteArray());
    C_ScaleReader empty;
    EXPECT_FALSE(thrownBy<RTE::VerificationFailed>([&] { empty.Open(m_prefix); }).message.isEmpty());

    const QString missing = m_prefix + QStringLiteral("-none");
    EXPECT_RTE_THROW(RTE::Exception, reader.Open(missing),
                     QStringLiteral("Open file error for ") + missing + QStringLiteral(".scales"));
    // A folder under the name is no file, and is named as such.
    QDir().mkpath(missing + QStringLiteral(".scales"));
    // The same name now exists but is a folder, and the message gains a suffix that tells this
    // case from the absent file above.
    EXPECT_RTE_THROW(RTE::Exception, reader.Open(missing),
                     QStringLiteral("Open file error for ") + missing + QStringLiteral(".scales (not a regular file)"));
}

// The writer's own static names are the lookup key, so this test ties the three parts together:
// what the writer announces, what the factory has registered, and what the reader can parse.
TEST_F(ScaleFiles, ReaderComesFromTheFactoryAndReadsWhatTheWriterWrote)
{
    {
        C_ScaleWriter writer(m_prefix);
        writeTwoRanges(writer);
    }
    std::unique_ptr<SetApi::I_ScaleReader> reader =
        SetApi::createRecordingReader<SetApi::I_ScaleReader>(C_ScaleWriter::GetCorrespondingReaderType().toStdString(),
                                                             C_ScaleWriter::GetCorrespondingReaderName().toStdString());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetPluginName(), "Core.Set.Recording.ScaleReader");
    EXPECT_EQ(reader->GetPluginType(), "ScaleReaderV1");
    EXPECT_EQ(reader->GetPluginDescription(), "Reader for scales.");
    reader->Open(m_prefix);
    Hn::LinearScale x, y, z, i;
    // 12 lies only in the second range, 5 to 20, so the answer must be the second set of scales.
    reader->ReadScales(12, x, y, z, i);
    EXPECT_EQ(ScaleValues(x), secondX);
    EXPECT_EQ(ScaleValues(y), secondY);
    EXPECT_EQ(ScaleValues(i), secondI);
}

// ReadScale works on the element the stream is at and takes everything from its attributes. It
// must not advance, so that the caller can still decide what to do with the children.
TEST(ScaleElement, ReadScaleStaysOnItsElementAndReadsNoNumberAsZero)
{
    QXmlStreamReader reader(
        QStringLiteral("<S Factor=\"abc\" Offset=\"1e-05\" Unit=\"&#956;m\" Description=\"a &amp; b\"><Child/></S>"));
    // The stream starts before the document, so it has to be moved onto S first.
    ASSERT_TRUE(reader.readNextStartElement());
    const ScaleValues scale = SetApi::Private::ReadScale(reader);
    // "abc" gives the factor 0, and the entities arrive decoded: &#956; is the Greek mu, whose
    // UTF-8 bytes are ce bc. The m may follow the escape directly because it is not a hexadecimal
    // digit.
    EXPECT_EQ(scale, ScaleValues(0, 1e-05, QString::fromUtf8("\xce\xbcm"), QStringLiteral("a & b")));
    // Still at the start of S: neither Child nor the end tag has been consumed.
    EXPECT_TRUE(reader.isStartElement());
    EXPECT_EQ(reader.name(), QLatin1String("S"));
}
} // namespace
