// The stream files of the recording plug-ins besides cine and MRAW (traces, scales,
// preferred units, ims frames) name the file of every failure they meet, as an
// RTE::FileVerificationFailed: the file, the system's error number of an open or write that
// the system refused (ENOENT, EFBIG for a file past the size limit, which stands for a full
// disk), 0 for a file that is there but damaged, and a text that names the file.

#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/PreferredUnitsWriter.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/ReaderWriter/ScaleWriter.h"
#include "Core/Sets/ReaderWriter/TraceReader.h"
#include "Core/Sets/ReaderWriter/TraceReaderWriterShared.h"
#include "Core/Sets/ReaderWriter/TraceWriter.h"

#include "Core/Common/Exception.h"
#include "Core/Common/PreferredUnits.h"
#include "Core/Common/SystemFileError.h"
#include "Utils/LinearScale.h"

#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The ASSERT macros return from this helper alone; a caller goes on after a failed write, so the
// reader's error then shows the damage.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

RTE::PreferredUnits units()
{
    RTE::PreferredUnits units(QStringLiteral("mm"), QStringLiteral("mm"));
    units.AppendTargetUnit(RTE::Unit(QStringLiteral("m"), QStringLiteral("m"), 1000, 0, 1));
    return units;
}

// One failing call and the error expected from it. The test turns the file part and the text into
// full strings at run time, because the folder differs from run to run.
struct Case
{
    const char* name;
    //! Runs the failing call on the stream with the prefix ("<folder>/S"); the file size
    //! is limited to `limit` bytes meanwhile when that is not 0.
    std::function<void(const QString& prefix)> call;
    // 0 means that no limit is set up at all, not a limit of zero bytes.
    std::size_t limit;
    //! The file the error names (after the prefix), its error number, and its text, in which
    //! "{file}" stands for the file.
    const char* file;
    // Compared with systemError(). 0 is a real expectation here, for a file that opens but has the
    // wrong content.
    int code;
    const char* text;
};

// Fields are in the order name, call, limit, file, code, text. The name is more than a label: one
// that begins with "ims" makes the test ask ImageWriter for the file name and ignore the file
// field.
const Case cases[] = {
    {"trace data file in a missing folder",
     [](const QString& prefix) {
         // The prefix becomes "<folder>/S/missing", so the folder that does not exist is "S". The
         // temporary vector lives until the end of the full expression, which keeps data() valid
         // during Write.
         SetApi::TraceWriter(prefix + QStringLiteral("/missing")).Write(4, 1, std::vector<unsigned short>{1}.data());
     },
     0, "/missing-4.trc", ENOENT, "Open file error for write-only mode for {file}"},
    {"trace metadata in a missing folder",
     [](const QString& prefix) { SetApi::TraceWriter(prefix + QStringLiteral("/missing")).WriteMetaData(); }, 0,
     "/missing-meta.xml", ENOENT, "Open file error for write-only mode for {file}"},
    {"trace data file past the disk's room",
     [](const QString& prefix) {
         // 20000 samples of two bytes are 40000 bytes, far past the limit of 4096.
         SetApi::TraceWriter(prefix).Write(1, 20000, std::vector<unsigned short>(20000, 7).data());
     },
     4096, "-1.trc", EFBIG, "Writing trace to file '{file}' failed: File too large"},
    {"trace metadata past the disk's room",
     [](const QString& prefix) {
         SetApi::TraceWriter writer(prefix);
         // Keys 100 to 399 are all different, since the writer refuses a key that is already
         // described. 300 entries make the text longer than 4096 bytes.
         for (unsigned int k = 0; k < 300; ++k)
             writer.SetTraceMetaData(100 + k, QStringLiteral("trace %1").arg(k), Hn::LinearScale(), Hn::LinearScale());
         writer.WriteMetaData();
     },
     4096, "-meta.xml", EFBIG, "Writing metadata to file '{file}' failed: File too large"},
    {"scales in a missing folder",
     [](const QString& prefix) {
         SetApi::C_ScaleWriter(prefix + QStringLiteral("/missing"))
             .WriteScalesForAllImages(Hn::LinearScale(), Hn::LinearScale(), Hn::LinearScale(), Hn::LinearScale());
     },
     0, "/missing.scales", ENOENT, "Open file error for write-only mode for {file}"},
    {"scales past the disk's room",
     [](const QString& prefix) {
         SetApi::C_ScaleWriter writer(prefix);
         // Gives the ranges 0 to 9, 10 to 19 and so on up to 1990 to 1999, without gap or overlap.
         // The number of ranges is what carries the file past the limit.
         for (unsigned int k = 0; k < 200; ++k)
             writer.WriteScalesForRangeOfImages(Hn::LinearScale(), Hn::LinearScale(), Hn::LinearScale(), 10 * k,
                                                10 * k + 9);
         // Called explicitly so that an error of this last step reaches the test as an exception;
         // the test accepts it from any call in the lambda.
         writer.Close();
     },
     4096, ".scales", EFBIG, "Writing scales to file '{file}' failed: File too large"},
    {"preferred units in a missing folder",
     [](const QString& prefix) { SetApi::PreferredUnitsWriter(prefix + QStringLiteral("/missing")).open(); }, 0,
     "/missing.units", ENOENT, "Create file error for {file}"},
    {"preferred units past the disk's room",
     [](const QString& prefix) {
         SetApi::PreferredUnitsWriter writer(prefix);
         writer.open();
         // The same small list is appended 40 times just for its size.
         for (int k = 0; k < 40; ++k)
             writer.append(units());
         writer.close();
     },
     4096, ".units", EFBIG, "Writing preferred units to file failed: {file} (File too large)"},
    {"trace metadata missing",
     [](const QString& prefix) { SetApi::C_TraceReader().Open(prefix); }, 0, "-meta.xml", ENOENT,
     "Open file error for read-only mode for {file}"},
    {"trace data file of another kind",
     [](const QString& prefix) {
         // Valid metadata with key 2 is needed first: it sends the reader on to "-2.trc", where
         // the fault lies.
         writeBytes(SetApi::Private::GetTraceMetaDataFilename(prefix),
                    "<TracesMetaData><Traces><Trace DeviceDataKey=\"2\" Name=\"A\">"
                    "<ScaleX Factor=\"1\" Offset=\"0\" Unit=\"\" Description=\"\"/>"
                    "<ScaleY Factor=\"1\" Offset=\"0\" Unit=\"\" Description=\"\"/>"
                    "</Trace></Traces></TracesMetaData>");
         // 512 bytes are a full header's length, so the content is at fault and not a short file.
         writeBytes(SetApi::Private::GetRawTraceFilename(prefix, 2), QByteArray(512, 'x'));
         SetApi::C_TraceReader().Open(prefix);
     },
     0, "-2.trc", 0, "Detected invalid FileContentIdentifier"},
    {"ims table of contents missing",
     [](const QString& prefix) {
         auto reader = SetApi::createRecordingReader<SetApi::I_ImageFrameReader>("Core.Set.Recording.FrameReader",
                                                                                 "Images_16bit_8Bit");
         // Returns from the lambda only. The test then goes on and reports "nothing thrown".
         ASSERT_NE(reader, nullptr);
         reader->Open(prefix);
     },
     0, "", ENOENT, "Open file error for read-only mode for {file}"},
};

TEST(StreamFileErrors, EveryFailureNamesItsFileWithTheSystemsReason)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString prefix = TestSupport::makeTempFolder() + QStringLiteral("/S");
        QString file = prefix + QString::fromLatin1(c.file);
        // rfind with position 0 can match at the start only, so this is a test for the prefix
        // "ims".
        if (std::string(c.name).rfind("ims", 0) == 0)
            file = SetApi::ImageWriter::GetFilenameForTOC(prefix);
        // These start values match no row of the table, so a call that throws nothing fails the
        // comparisons below instead of passing unnoticed.
        std::string kind = "nothing thrown";
        QString named;
        int code = -1;
        QString text;
        try
        {
            if (c.limit == 0)
            {
                c.call(prefix);
            }
            else
            {
                // Lives in this block, so it is destroyed while the exception unwinds, before a
                // handler runs and before the results are compared.
                const TestSupport::FileSizeLimit limit(c.limit);
                ASSERT_TRUE(limit.active());
                c.call(prefix);
            }
        }
        catch (const RTE::FileVerificationFailed& error)
        {
            // This handler has to stay ahead of the general one, because the first handler that
            // matches is taken.
            kind = "FileVerificationFailed";
            named = error.fileName();
            code = error.systemError();
            text = error.message();
        }
        catch (const RTE::Exception& error)
        {
            // The foreign error's text goes into kind, so the failed comparison prints what was
            // really thrown.
            kind = std::string("another error: ") + error.what();
        }
        // EXPECT rather than ASSERT: the remaining values are still compared, and the loop goes on
        // to the next case.
        EXPECT_EQ(kind, "FileVerificationFailed");
        EXPECT_EQ(named.toStdString(), file.toStdString());
        EXPECT_EQ(code, c.code);
        // A text without "{file}" passes through replace unchanged, as for the trace data file of
        // another kind; there the file is checked through fileName() alone.
        EXPECT_EQ(text.toStdString(), QString::fromLatin1(c.text).replace(QStringLiteral("{file}"), file).toStdString());
    }
}
} // namespace
