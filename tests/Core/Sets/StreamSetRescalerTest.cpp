// New frame scales for a recorded stream set: which scale streams and index entries the
// set has afterwards, what the files and the opened set deliver, which form the index
// keeps, and that a failure on the way never leaves an index naming missing files or
// deletes anything outside the set folder.

#include "BufferStreamWriterSupport.h"
#include "Core/Sets/StreamSetFixture.h"
#include "support/TestSupport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"
#include "Core/Sets/ReaderWriter/ScaleReader.h"
#include "Core/Sets/StreamSetIndex.h"
#include "Core/Sets/StreamSetRescaler.h"

#include "Utils/LinearScale.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>
#include <vector>

namespace
{
using SetApi::ReaderInfo;
using SetApi::StreamSetIndex;
using SetApi::StreamSetRescaler;
using TestSupport::thrownMessage;

// Marks an index entry as frame scales. The tests split an index into scale entries and other
// entries by comparing ReaderInfo::type() with this text.
const QString scaleFamily = QString::fromLatin1(SetApi::RecordingFamily::ScaleReader);

// The new scales of a record: distinct per frame position and per record number.
struct Record
{
    // The number in the stream prefix: frame 3 belongs to FrameScales3.
    unsigned frame;
    // Must differ between two records of the same frame, otherwise the test could not tell which
    // of them reached the file.
    double seed;
};

// Builds the scale for one axis: 0 to 2 are x, y and z, 3 is the fourth scale. The queued and the
// expected values both come from here, so the tests compare with plain equality. For frame 0, seed
// 2.0 and axis 1 the result is LinearScale(2.25, -3.0, "unit1", "axis 1 of frame 0").
Hn::LinearScale newScale(const Record& record, int axis)
{
    return Hn::LinearScale(record.seed + axis * 0.25, -record.seed - axis, QStringLiteral("unit%1").arg(axis),
                           QStringLiteral("axis %1 of frame %2").arg(axis).arg(record.frame));
}

// An empty result means an empty file or one that could not be opened. Where a before and after
// comparison could pass for that reason, check first that the file had content.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies the entries in index order, so that comparing two lists also compares the order of the
// streams.
std::vector<ReaderInfo> entries(const StreamSetIndex& index)
{
    std::vector<ReaderInfo> result;
    for (std::size_t i = 0; i < index.size(); ++i)
        result.push_back(index.readerAt(i));
    return result;
}

// Folders are left out, and the names are sorted as text. The result therefore matches lists built
// in ascending frame order only while frame numbers have one digit: FrameScales10 would come
// before FrameScales2.
QStringList scaleFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.scales")}, QDir::Files, QDir::Name);
}

// One camera with two frame positions: streams Frame0, FrameScales0, FrameScales1 and the
// attribute streams.
StreamSetFixture::Spec twoFrameSpec()
{
    // Relies on a default Spec that already has one camera. The image count is left at its default
    // too, and the tests that open the set expect 2 images.
    StreamSetFixture::Spec spec;
    spec.cameras[0].framesPerImage = 2;
    return spec;
}

// Gives each test its own temporary folder and puts the sets in subfolders of it, so a test can
// also place files next to a set folder and check that they survive.
class StreamSetRescalerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_root = TestSupport::makeTempFolder(); }

    // The name becomes the subfolder, so a test that writes several sets needs a different name
    // for each.
    StreamSetFixture::Written writeSet(const QString& name)
    {
        return StreamSetFixture::write(twoFrameSpec(), m_root + u'/' + name);
    }

    // Parent of the set folders; from inside a set, a file placed here is reached through "../".
    QString m_root;
};

// Each row rescales a fresh set and checks the index entries, the form and name of the index, and
// the scale files on disk. The old scale streams must go even when their frame position was not
// queued.
TEST_F(StreamSetRescalerTest, ScaleStreamsAreExactlyTheQueuedOnes)
{
    const struct
    {
        const char* what;
        // The order counts: the index entries are expected in the order of queuing, not sorted by
        // frame.
        std::vector<Record> records;
        bool newerIndex;
    } rows[] = {
        {"both frame positions", {{0, 2.0}, {1, 3.0}}, false},
        {"frame position 0 only", {{0, 2.0}}, false},
        {"nothing queued", {}, false},
        {"frame position 3 twice", {{3, 2.0}, {3, 5.0}}, false},
        {"both frame positions, newer index form", {{1, 4.0}, {0, 6.0}}, true},
    };
    // Every row gets its own folder, Set0 to Set4, so files left by one row cannot satisfy the
    // checks of the next.
    int n = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const StreamSetFixture::Written written = writeSet(QStringLiteral("Set%1").arg(n++));
        // Every row starts with two scale streams, so a row that queues fewer also proves that the
        // others are removed.
        ASSERT_EQ(written.cameras[0].scales,
                  (std::vector<QString>{QStringLiteral("FrameScales0"), QStringLiteral("FrameScales1")}));
        QString indexFile = written.indexFile;
        if (row.newerIndex)
        {
            // Works on a copy; written.index stays as it was and later supplies the expected
            // entries.
            StreamSetIndex newer = written.index;
            newer.switchTo_v2();
            indexFile = written.folder + QStringLiteral("/StreamSet.xml");
            newer.save(indexFile);
            // With the first index gone, the folder holds one index, and the rescaler has to find
            // and keep the newer form.
            ASSERT_TRUE(QFile::remove(written.indexFile));
        }

        StreamSetRescaler rescaler(written.folder);
        // For the row without records nothing is queued, and Write is then expected to remove all
        // scale entries and scale files.
        for (const Record& record : row.records)
            rescaler.SetFrameScales(record.frame, newScale(record, 0), newScale(record, 1), newScale(record, 2),
                                    newScale(record, 3));
        rescaler.Write();

        // The other streams in their order, then one entry per record.
        std::vector<ReaderInfo> expected;
        for (const ReaderInfo& entry : entries(written.index))
            if (entry.type() != scaleFamily)
                expected.push_back(entry);
        // Keyed by frame position, so a later record replaces an earlier one. For {3, 2.0} and {3,
        // 5.0} the index is expected to hold two equal entries for FrameScales3, but there is one
        // file, with the scales of seed 5.0.
        std::map<unsigned, Record> last;
        for (const Record& record : row.records)
        {
            const QString prefix = QStringLiteral("FrameScales%1").arg(record.frame);
            expected.emplace_back(QStringLiteral("ScaleReaderV1"), scaleFamily, prefix,
                                  QStringLiteral("Frame scale files"),
                                  SetApi::ContentPurpose(true, false, true, record.frame, record.frame));
            last.insert_or_assign(record.frame, record);
        }
        const StreamSetIndex index = StreamSetIndex::load(indexFile);
        EXPECT_EQ(index.version(), row.newerIndex ? 2u : 1u);
        // Rescaling must write back to the index it found; an index under another name must not
        // become the one the folder is opened with.
        EXPECT_EQ(SetApi::getStreamSetConfigurationName(written.folder), indexFile);
        const std::vector<ReaderInfo> actual = entries(index);
        // Stops the test on a different count, because the loop below uses the same position in
        // both lists.
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
            EXPECT_TRUE(actual[i] == expected[i]) << i << ": " << actual[i].filePrefix().toStdString();

        // One file per frame position, holding the last record's scales; the old ones gone.
        QStringList expectedFiles;
        // The map runs in ascending frame order, which is the name order of scaleFiles. In the
        // last row the index is expected to name frame 1 before frame 0, while the files are
        // listed 0 before 1.
        for (const auto& [frame, record] : last)
        {
            expectedFiles.append(QStringLiteral("FrameScales%1.scales").arg(frame));
            SetApi::C_ScaleReader reader;
            // The reader takes the path without the .scales ending.
            reader.Open(written.folder + QStringLiteral("/FrameScales%1").arg(frame));
            Hn::LinearScale x, y, z, i;
            reader.ReadScales(1, x, y, z, i);
            EXPECT_TRUE(x == newScale(record, 0) && y == newScale(record, 1) && z == newScale(record, 2) &&
                        i == newScale(record, 3))
                << frame;
        }
        // Compares the whole list, so an old scale file left behind fails the test as much as a
        // missing new one.
        EXPECT_EQ(scaleFiles(written.folder), expectedFiles);
    }
}

// Checks the way through the factory: the index must lead the opened set to the new files, and
// each image must carry the same new scales.
TEST_F(StreamSetRescalerTest, OpenedSetDeliversTheNewScalesWithEveryImage)
{
    const StreamSetFixture::Written written = writeSet(QStringLiteral("Opened"));
    StreamSetRescaler rescaler(written.folder);
    const Record records[] = {{0, 7.0}, {1, 9.0}};
    for (const Record& record : records)
        rescaler.SetFrameScales(record.frame, newScale(record, 0), newScale(record, 1), newScale(record, 2),
                                newScale(record, 3));
    rescaler.Write();
    // A second call works from the index on disk and gives the same set.
    const QByteArray index = fileBytes(written.indexFile);
    // The queued scales have to outlast the first Write. If that call emptied the queue, this one
    // would drop the scale entries and the index bytes would differ.
    rescaler.Write();
    EXPECT_EQ(fileBytes(written.indexFile), index);

    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(written.folder, false);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->getSize(), 2u);
    for (unsigned image = 0; image < 2; ++image)
    {
        std::unique_ptr<BufferApi::I_Buffer> buffer = set->LoadBuffer(image);
        ASSERT_TRUE(buffer);
        ASSERT_EQ(buffer->GetFrameCount(), 2u);
        // The set has one camera with two frame positions, so the record's frame number is also
        // the frame's index in the buffer. Only x, y and z are compared here; the fourth scale is
        // compared where the files are read directly.
        for (const Record& record : records)
        {
            const BufferApi::I_Frame& frame = *buffer->GetFrame(record.frame);
            EXPECT_TRUE(frame.GetScaleX() == newScale(record, 0)) << image << "/" << record.frame;
            EXPECT_TRUE(frame.GetScaleY() == newScale(record, 1)) << image << "/" << record.frame;
            EXPECT_TRUE(frame.GetScaleZ() == newScale(record, 2)) << image << "/" << record.frame;
        }
    }
}

// Covers three refusals: an empty folder name, an index without streams and a folder without an
// index. After the last two, the folder must be as it was before.
TEST_F(StreamSetRescalerTest, RefusalsTouchNothing)
{
    // The braces matter: with round brackets this would declare a function and construct nothing.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { StreamSetRescaler rescaler{QString()}; }),
              QStringLiteral("Destination specification is empty"));

    // An index without streams, beside a scale file.
    const QString folder = m_root + QStringLiteral("/Empty");
    ASSERT_TRUE(QDir().mkpath(folder));
    StreamSetIndex().save(folder + QStringLiteral("/ReaderConfiguration.xml"));
    const QByteArray indexBefore = fileBytes(folder + QStringLiteral("/ReaderConfiguration.xml"));
    QFile scales(folder + QStringLiteral("/FrameScales0.scales"));
    ASSERT_TRUE(scales.open(QIODevice::WriteOnly));
    scales.write("old scales");
    scales.close();

    // Constructing the rescaler for such a folder is accepted; the refusal comes from Write.
    StreamSetRescaler rescaler(folder);
    // Queues scales for the very file that exists, so writing scale files before checking the
    // index would overwrite "old scales" and show up below.
    rescaler.SetFrameScales(0, Hn::LinearScale(), Hn::LinearScale(), Hn::LinearScale(), Hn::LinearScale());
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { rescaler.Write(); }),
              QStringLiteral("Reader count is zero."));
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/ReaderConfiguration.xml")), indexBefore);
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/FrameScales0.scales")), QByteArray("old scales"));

    // No index at all.
    const QString none = m_root + QStringLiteral("/None");
    ASSERT_TRUE(QDir().mkpath(none));
    // Constructor and Write stand in one statement, so the test leaves open which of them throws.
    EXPECT_THROW(StreamSetRescaler(none).Write(), RTE::FileOpenError);
    // Also shows that no index or scale file was created on the way to the error.
    EXPECT_TRUE(QDir(none).isEmpty());
}

// Fixes the order of work in Write: new scale files first, then the index, and removal of old
// files last. With another order, a failure could leave an index that names files which are gone.
TEST_F(StreamSetRescalerTest, AFailedScaleFileLeavesTheIndexNamingFilesThatExist)
{
    const StreamSetFixture::Written written = writeSet(QStringLiteral("Blocked"));
    const QByteArray indexBefore = fileBytes(written.indexFile);
    const QByteArray scales1Before = fileBytes(written.folder + QStringLiteral("/FrameScales1.scales"));
    ASSERT_FALSE(scales1Before.isEmpty());
    // The file of frame position 5 cannot be written: a folder has its name.
    ASSERT_TRUE(QDir().mkpath(written.folder + QStringLiteral("/FrameScales5.scales")));

    StreamSetRescaler rescaler(written.folder);
    // Position 0 can be written and position 5 cannot, so the failure can come when part of the
    // work is done. Position 1 is not queued, so a successful Write would have removed its file.
    const Record records[] = {{0, 2.0}, {5, 3.0}};
    for (const Record& record : records)
        rescaler.SetFrameScales(record.frame, newScale(record, 0), newScale(record, 1), newScale(record, 2),
                                newScale(record, 3));
    // Expects the base exception type, so the kind of write error is not fixed here.
    EXPECT_THROW(rescaler.Write(), RTE::Exception);

    EXPECT_EQ(fileBytes(written.indexFile), indexBefore);
    // The index still names FrameScales0 and FrameScales1. Only the existence of both files is
    // checked here, since FrameScales0 was queued and may already hold new scales.
    const StreamSetIndex index = StreamSetIndex::load(written.indexFile);
    for (const ReaderInfo& entry : entries(index))
        if (entry.type() == scaleFamily)
        {
            EXPECT_TRUE(QFileInfo(written.folder + u'/' + entry.filePrefix() + QStringLiteral(".scales")).isFile())
                << entry.filePrefix().toStdString();
        }
    // FrameScales1 would be deleted on success, so unchanged bytes show that nothing is removed
    // before the new files are complete.
    EXPECT_EQ(fileBytes(written.folder + QStringLiteral("/FrameScales1.scales")), scales1Before);

    // The set still opens with scales for both frame positions.
    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(written.folder, false);
    ASSERT_TRUE(set);
    std::unique_ptr<BufferApi::I_Buffer> buffer = set->LoadBuffer(0);
    ASSERT_TRUE(buffer);
    // Looks at frame 1 because its scales were not queued and must still be those of the
    // recording, computed again from the same spec.
    EXPECT_TRUE(buffer->GetFrame(1)->GetScaleX() == StreamSetFixture::scales(twoFrameSpec(), 0, 1).x);
}

// The prefix "../Outside" with the ending .scales leads from the set folder to Outside.scales in
// the parent. Nothing is queued, so Write has only old scale streams to remove, and it must throw
// instead of following that path.
TEST_F(StreamSetRescalerTest, NothingOutsideTheSetFolderIsDeleted)
{
    const StreamSetFixture::Written written = writeSet(QStringLiteral("Hostile"));
    const QString outside = m_root + QStringLiteral("/Outside.scales");
    QFile victim(outside);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
    victim.close();

    // A hand-edited index whose scale entry points out of the folder.
    QByteArray text = fileBytes(written.indexFile);
    // QByteArray::replace does nothing when the text is not found, so without this check the test
    // could run on an unchanged index.
    ASSERT_TRUE(text.contains("\"FrameScales1\""));
    text.replace("\"FrameScales1\"", "\"../Outside\"");
    QFile index(written.indexFile);
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write(text);
    // Closing flushes the edited text to disk before the rescaler loads it.
    index.close();

    StreamSetRescaler rescaler(written.folder);
    EXPECT_THROW(rescaler.Write(), RTE::VerificationFailed);
    EXPECT_EQ(fileBytes(outside), QByteArray("keep"));
    // The refusal must come before the index is saved, so even the edited text stays byte for
    // byte.
    EXPECT_EQ(fileBytes(written.indexFile), text);

    // A valid prefix is a plain name inside the folder: a space is accepted, while an empty name,
    // both kinds of slash, the wildcard characters and a line break are refused. A wildcard in a
    // name filter could match files of other streams.
    const struct
    {
        const char* prefix;
        bool valid;
    } prefixes[] = {
        {"FrameScales0", true}, {"Camera 1", true}, {"", false},       {"../Outside", false}, {"a/b", false},
        {"a\\b", false},        {"Frame*", false},  {"Frame?", false}, {"Frame[0]", false},   {"x\ny", false},
    };
    for (const auto& row : prefixes)
        EXPECT_EQ(SetApi::isValidStreamFilePrefix(QString::fromLatin1(row.prefix)), row.valid) << row.prefix;
}
// Uses a set made by BufferStreamWriter instead of the fixture, so the rescaler is also checked
// against the index the recording itself writes.
TEST_F(StreamSetRescalerTest, ARecordedSetGetsItsScaleEntriesAgainAtTheEndOfTheIndex)
{
    const QString folder = m_root + QStringLiteral("/Recorded");
    {
        // The inner block destroys the writer before anything is read, so the index and files are
        // looked at only after the recording has ended.
        SetApi::BufferStreamWriter writer(folder, SetApi::I_Set::SET_TYPE_RECORDING, BufferApi::BUFFER_PACK_NONE);
        for (unsigned int image = 0; image < 2; ++image)
            writer.Store(StreamWriterTest::makeBuffer(StreamWriterTest::BufferSpec{}, image).get());
    }
    // Asks for the index name instead of assuming one, because the writer decides which form the
    // index has.
    const QString indexFile = SetApi::getStreamSetConfigurationName(folder);
    const std::vector<ReaderInfo> before = entries(StreamSetIndex::load(indexFile));
    std::vector<ReaderInfo> expected;
    for (const ReaderInfo& entry : before)
        if (entry.type() != scaleFamily)
            expected.push_back(entry);
    // Proves that the recording had two scale entries, so the filter above really took something
    // out.
    ASSERT_EQ(before.size(), expected.size() + 2);

    StreamSetRescaler rescaler(folder);
    const Record records[] = {{0, 1.5}, {1, 2.5}};
    for (const Record& record : records)
    {
        rescaler.SetFrameScales(record.frame, newScale(record, 0), newScale(record, 1), newScale(record, 2),
                                newScale(record, 3));
        expected.emplace_back(QStringLiteral("ScaleReaderV1"), scaleFamily,
                              QStringLiteral("FrameScales%1").arg(record.frame), QStringLiteral("Frame scale files"),
                              SetApi::ContentPurpose(true, false, true, record.frame, record.frame));
    }
    rescaler.Write();

    const std::vector<ReaderInfo> after = entries(StreamSetIndex::load(indexFile));
    ASSERT_EQ(after.size(), expected.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE(after[i] == expected[i]) << i << ": " << after[i].filePrefix().toStdString();
    // The names are the same as before the rescaling, so this shows only that no file is missing
    // or left over; the new content is checked through the opened set.
    EXPECT_EQ(scaleFiles(folder),
              (QStringList{QStringLiteral("FrameScales0.scales"), QStringLiteral("FrameScales1.scales")}));

    std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(folder, false);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->getSize(), 2u);
    for (unsigned int image = 0; image < 2; ++image)
    {
        std::unique_ptr<BufferApi::I_Buffer> buffer = set->LoadBuffer(image);
        ASSERT_TRUE(buffer);
        for (const Record& record : records)
        {
            const BufferApi::I_Frame& frame = *buffer->GetFrame(record.frame);
            EXPECT_TRUE(frame.GetScaleX() == newScale(record, 0) && frame.GetScaleY() == newScale(record, 1) &&
                        frame.GetScaleZ() == newScale(record, 2))
                << image << "/" << record.frame;
            // The pixels stay as recorded.
            EXPECT_EQ(dynamic_cast<const BufferApi::I_FrameImage&>(frame).GetPixelDouble(1, 1, 0),
                      StreamWriterTest::pixel(BufferApi::DT_WORD, image, record.frame, 1, 1));
        }
    }
}
} // namespace
