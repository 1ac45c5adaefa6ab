// Frame-data files of ims streams: where frames land, how they are split into writes and
// files, when the writer flushes, how a failed write is rolled back, and what a full disk
// leaves of the frames appended before it.

#include "ImsTestSupport.h"

#include "Core/Sets/ReaderWriter/ImageWriter.h"
#include "Core/Sets/ReaderWriter/ImageWriterFile.h"
#include "Core/Sets/ReaderWriter/ImsFrameReader.h"

#include "Core/Common/Compression.h"
#include "Core/Common/Exception.h"
#include "Core/Common/UnmanagedMemory.h"

#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace ImsTests;
using SetApi::FrameDescriptor;
using SetApi::ImageWriter;
using SetApi::ImageWriterBuffer;
using SetApi::ImageWriterFile;

namespace
{
// googletest builds a new fixture object for each test, so each test gets the result of its own
// makeTempFolder call. Tests that loop over several streams mostly make a further folder per case,
// so that files of one case cannot satisfy the checks of the next.
class FrameDataFile : public ::testing::Test
{
protected:
    QString m_folder = TestSupport::makeTempFolder();
    // The stream name without number or extension; frame-data file 1 of it is "Camera1-1.ims". It
    // is built from m_folder and must stay declared after it, since members are initialised in
    // declaration order.
    QString m_prefix = m_folder + QStringLiteral("/Camera1");
};

// Returns the table entry of the frame just written: file number, offset in that file, stored
// size.
FrameDescriptor writeBytes(ImageWriterFile& file, const std::vector<std::uint8_t>& bytes)
{
    return file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
}
} // namespace

// A frame is never split between files. One that would end beyond the maximum goes whole to offset
// 0 of the next file.
TEST_F(FrameDataFile, FramesMoveToTheNextFileAtTheMaximumSize)
{
    struct Case
    {
        const char* name;
        unsigned long maxFileSize;
        std::vector<std::size_t> frameSizes;
        // Each entry reads {file number, offset, size}; file numbers start at 1.
        std::vector<FrameDescriptor> entries;
        // Element i is the size of file i + 1.
        std::vector<qint64> fileSizes;
    };
    // With a maximum of 250, two frames of 100 end at 200 and the third would end at 300, so it
    // opens file 2. With 200 the second frame ends exactly on the maximum and still stays in file
    // 1. A frame of 100 against a maximum of 50 fits nowhere, so it is written whole to file 2 and
    // file 1 holds nothing. Zero means no maximum.
    const Case cases[] = {
        {"maximum 250", 250, {100, 100, 100}, {{1, 0, 100}, {1, 100, 100}, {2, 0, 100}}, {200, 100}},
        {"frame larger than the maximum", 50, {100}, {{2, 0, 100}}, {0, 100}},
        {"exactly full", 200, {100, 100, 100}, {{1, 0, 100}, {1, 100, 100}, {2, 0, 100}}, {200, 100}},
        {"unlimited", 0, {100, 100, 100}, {{1, 0, 100}, {1, 100, 100}, {1, 200, 100}}, {300}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString prefix = TestSupport::makeTempFolder() + QStringLiteral("/S");
        ImageWriterFile file(0, 4);
        file.setMaxFileSize(c.maxFileSize);
        file.setFileName(prefix, QStringLiteral("ims"));
        ASSERT_TRUE(file.open());
        std::vector<FrameDescriptor> entries;
        // The index seeds the bytes of each frame; the sizes alone decide where it lands.
        for (std::size_t i = 0; i < c.frameSizes.size(); ++i)
            entries.push_back(writeBytes(file, frameBytes(c.frameSizes[i], static_cast<std::uint32_t>(i))));
        file.close();
        EXPECT_EQ(entries, c.entries);
        for (std::size_t i = 0; i < c.fileSizes.size(); ++i)
            EXPECT_EQ(QFileInfo(ImageWriter::GetFilenameForFrameData(prefix, static_cast<unsigned>(i + 1))).size(),
                      c.fileSizes[i])
                << "file " << i + 1;
        // No file may follow the last expected one, so moving on must wait until a frame needs the
        // next file.
        EXPECT_FALSE(QFileInfo::exists(
            ImageWriter::GetFilenameForFrameData(prefix, static_cast<unsigned>(c.fileSizes.size() + 1))));
    }
}

// The pieces are a matter of how the bytes reach the disk. The entry still describes one frame of
// 10 MiB, however many writes it took.
TEST_F(FrameDataFile, ChunkSizeSplitsTheWrites)
{
    struct Case
    {
        std::uint64_t chunkSize;
        std::vector<unsigned long> writes;
    };
    const unsigned long MiB = 1048576;
    // The last piece is whatever remains: 10 MiB in chunks of 4 gives 4 + 4 + 2, in chunks of 3
    // gives 3 + 3 + 3 + 1. A chunk size of zero turns the splitting off.
    const Case cases[] = {
        {4 * MiB, {4 * MiB, 4 * MiB, 2 * MiB}},
        {0, {10 * MiB}},
        {64ull * 1024 * MiB, {10 * MiB}}, // capped at 10 MiB: one write
        {3 * MiB, {3 * MiB, 3 * MiB, 3 * MiB, 1 * MiB}},
    };
    // The frame is exactly as large as the largest permitted chunk, so the capped case needs one
    // write and no remainder.
    const std::vector<std::uint8_t> frame(10 * MiB, 7);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chunkSize);
        RecordingFile file(c.chunkSize, 4, false);
        // All cases open the same prefix, and each expects its frame at offset 0 of file 1 again.
        // The extension is given with its dot here and without it in other tests.
        file.setFileName(m_prefix, QStringLiteral(".ims"));
        ASSERT_TRUE(file.open());
        const FrameDescriptor entry = writeBytes(file, frame);
        file.close();
        EXPECT_EQ(file.writeSizes(), c.writes);
        EXPECT_EQ(entry, (FrameDescriptor{1, 0, 10 * MiB}));
    }

    ImageWriterFile file(0, 4);
    // The constructor above lowers a chunk size that is too large, but the setter throws. 10485761
    // is one byte over 10 MiB; the limit itself is accepted below.
    EXPECT_EQ(messageOf<RTE::InvalidArgumentError>([&] { file.setChunkSize(10485761); }),
              QStringLiteral("Invalid argument: 'chunkSize > maxChunkSize'"));
    file.setChunkSize(10485760);
    EXPECT_EQ(file.chunkSize(), 10485760u);
}

// Rebuilds the flush rhythm from the order of the recorded events: each flush is noted with the
// number of frames written before it.
TEST_F(FrameDataFile, WriterFlushesAtItsFlushIndex)
{
    struct Case
    {
        const char* name;
        int flushIndex; // -1: the default
        std::vector<std::size_t> flushedAfter;
    };
    // 25 frames at a flush index of 10 flush after frames 10 and 20, and the last five stay
    // pending. An index of 0 does not turn flushing off; it flushes after each frame, just as 1
    // would be expected to read.
    const Case cases[] = {
        {"default 10", -1, {10, 20}},
        {"every frame", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
        {"every 7th", 7, {7, 14, 21}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString prefix = TestSupport::makeTempFolder() + QStringLiteral("/S");
        auto owned = std::make_unique<RecordingFile>(0, 4);
        // The writer takes over ownership, so this pointer is good only as long as the writer
        // keeps the file. It has to be fetched before the move.
        RecordingFile* file = owned.get();
        ImageWriter writer(4, 4, 1, ImageWriter::e8Bit, QString(), std::move(owned));
        if (c.flushIndex >= 0)
            writer.SetFlushIndex(static_cast<unsigned>(c.flushIndex));
        writer.Open(prefix);
        // 16 bytes are one whole 4 x 4 image at 8 bits per pixel.
        std::vector<std::uint8_t> frame = frameBytes(16, 3);
        for (int i = 0; i < 25; ++i)
            writer.AppendFrame(RTE::UnmanagedMemory(frame.data(), 16));
        std::vector<std::size_t> flushedAfter;
        // With a chunk size of 0 a frame is a single write, so counting write events counts
        // frames. A chunk size below 16 would break that equality.
        std::size_t writes = 0;
        for (const auto& event : file->events)
        {
            if (event.kind == RecordingFile::Event::Write)
                ++writes;
            else if (event.kind == RecordingFile::Event::Flush)
                flushedAfter.push_back(writes);
        }
        // Compared before Close, so that only flushes caused by appending are in the list.
        EXPECT_EQ(flushedAfter, c.flushedAfter);
        writer.Close();
    }
}

//! The entries a table on disk lists: those before its room of zero entries.
int listedEntries(const QString& toc)
{
    // The entries start right behind the header of 1024 bytes. A table that is no longer than that
    // yields no entries.
    const QByteArray table = readFile(toc).mid(1024);
    int listed = 0;
    // An entry takes 20 bytes, and a real one is never all zero because its file number is at
    // least 1. The first zero entry therefore ends the list, and a tail shorter than 20 bytes is
    // not counted.
    for (qsizetype at = 0; at + 20 <= table.size() && table.mid(at, 20) != QByteArray(20, '\0'); at += 20)
        ++listed;
    return listed;
}

// The order matters to a reader or after a crash: an entry that reached the disk ahead of its
// frame would point at bytes that may not be there.
TEST_F(FrameDataFile, TableNeverListsAFrameBeforeItsBytesAreFlushed)
{
    auto owned = std::make_unique<RecordingFile>(0, 4);
    RecordingFile* file = owned.get();
    ImageWriter writer(4, 4, 1, ImageWriter::e8Bit, QString(), std::move(owned));
    writer.SetFlushIndex(3);
    const QString toc = ImageWriter::GetFilenameForTOC(m_prefix);
    std::vector<int> listedAtFlush;
    // Runs inside the flush of the frame data and reads the table from disk at that moment. It is
    // set before Open so that no flush is missed.
    file->onFlush = [&] { listedAtFlush.push_back(listedEntries(toc)); };
    writer.Open(m_prefix);
    std::vector<std::uint8_t> frame = frameBytes(16, 3);
    // With a flush index of 3 the data is flushed after frames 3 and 6. At the first flush the
    // table lists nothing; entries 1 to 3 follow it, so the second flush finds three. Frame 7 is
    // still waiting when the loop ends.
    for (int i = 0; i < 7; ++i)
        writer.AppendFrame(RTE::UnmanagedMemory(frame.data(), 16));
    writer.Close();
    // At each frame-data flush the table on disk lists only the frames flushed before.
    EXPECT_EQ(listedAtFlush, (std::vector<int>{0, 3}));
    // Close has added the entries of frames 4 to 7 and cut the unused room, leaving exactly seven
    // entries.
    EXPECT_EQ(QFileInfo(toc).size(), 1024 + 7 * 20);
}

// The table keeps room for one flush interval of entries ahead of need, as zero entries
// that Close cuts; a reader of the stream meanwhile finds the frames listed, not the room.
TEST_F(FrameDataFile, TableKeepsRoomForTheNextEntriesThatReadersPassOver)
{
    struct Case
    {
        unsigned int flushIndex;
        int frames;
        // Size in bytes of the table file before Close: the header, the entries listed and the
        // zero entries behind them.
        qint64 tableWhileOpen;
        // Images a reader finds before Close, which are those whose entries have been written to
        // the table.
        unsigned int imagesWhileOpen;
    };
    // At a flush index of 4 the first frame already brings room for four entries, 1104 bytes, but
    // none is listed. The fifth frame needs a second block, giving 1184 bytes, while only the four
    // flushed frames are listed. At index 0 the table grows by one entry per frame and each is
    // listed at once.
    const Case cases[] = {
        {4, 1, 1024 + 4 * 20, 0}, {4, 4, 1024 + 4 * 20, 4}, {4, 5, 1024 + 8 * 20, 4},
        {4, 9, 1024 + 12 * 20, 8}, {0, 3, 1024 + 3 * 20, 3}, {10, 12, 1024 + 20 * 20, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flush index " << c.flushIndex << ", " << c.frames << " frames");
        const QString prefix = TestSupport::makeTempFolder() + QStringLiteral("/Room");
        ImageWriter writer(4, 4, 1, ImageWriter::e8Bit);
        writer.SetFlushIndex(c.flushIndex);
        writer.Open(prefix);
        for (int i = 0; i < c.frames; ++i)
        {
            // The seed i + 1 differs per frame, so reading the wrong frame back shows. The vector
            // ends with this iteration, so the writer must be done with the bytes when AppendFrame
            // returns.
            const std::vector<std::uint8_t> frame = frameBytes(16, i + 1);
            writer.AppendFrame(RTE::UnmanagedMemory(const_cast<std::uint8_t*>(frame.data()), 16));
        }
        const QString toc = ImageWriter::GetFilenameForTOC(prefix);
        EXPECT_EQ(QFileInfo(toc).size(), c.tableWhileOpen);
        {
            // The reader opens the stream while the writer still has it open, and its scope ends
            // before Close shortens the table.
            SetApi::ImsFrameReader reader;
            reader.Open(prefix);
            EXPECT_EQ(reader.GetImageCount(), c.imagesWhileOpen);
            EXPECT_TRUE(reader.IsDataConsistent());
        }
        writer.Close();
        // Five frames at a flush index of 4 shrink from 1184 to 1124 bytes: the waiting fifth
        // entry is written and the three spare ones go.
        EXPECT_EQ(QFileInfo(toc).size(), 1024 + c.frames * 20);
        SetApi::ImsFrameReader reader;
        reader.Open(prefix);
        ASSERT_EQ(reader.GetImageCount(), static_cast<unsigned int>(c.frames));
        EXPECT_TRUE(reader.IsDataConsistent());
        std::vector<unsigned short> pixels(16);
        // Frames are counted from 0 here, but their seeds from 1, so frame c.frames - 1 holds the
        // bytes of seed c.frames. LoadFrame widens the 8-bit pixels to 16 bits; std::equal then
        // compares them by value.
        reader.LoadFrame(static_cast<unsigned int>(c.frames - 1), 0, pixels.data());
        const std::vector<std::uint8_t> last = frameBytes(16, c.frames);
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), last.begin()));
    }
}

// A full disk is no kill: the frames appended before a later failure (a frame that does not
// fit, a table that cannot grow) keep their entries, written when the writer closes.
TEST_F(FrameDataFile, EntriesOfAppendedFramesOutliveAFullDisk)
{
    struct Case
    {
        const char* name;
        std::size_t frameSize;
        unsigned int flushIndex;
        // Largest size in bytes that a file may reach. It applies to each file on its own, so the
        // frame data and the table can hit it at different times.
        rlim_t limit;
        int appended; // before the failure
    };
    // Five frames of 300 bytes fill 1500; the sixth would end at 1800 and fails at a limit of 1799
    // too. The table needs only 1224 bytes for ten entries and stays below the limit. At 1024 + 6
    // * 20 the next full block of four would end at 1184, over the limit of 1144, yet frames 5 and
    // 6 are accepted because their own entries still fit.
    const Case cases[] = {
        // 300-byte frames: the frame-data file holds five, the table has room for ten.
        {"frame data full within the flush interval", 300, 10, 1500, 5},
        {"frame data full one byte before the sixth frame", 300, 10, 1799, 5},
        {"frame data full after a flush", 300, 3, 1500, 5},
        // 16-byte frames: the table (room for four entries at a time) fills up first.
        {"table full at its room", 16, 4, 1024 + 4 * 20, 4},
        {"table full inside its next room", 16, 4, 1024 + 6 * 20, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString prefix = TestSupport::makeTempFolder() + QStringLiteral("/Full");
        // Lives outside the inner scope because it is compared after the writer and the limit are
        // gone.
        int appended = 0;
        {
            // Declared first, the limit holds while the writer closes.
            TestSupport::FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.active());
            ImageWriter writer(static_cast<unsigned int>(c.frameSize), 1, 1, ImageWriter::e8Bit);
            writer.SetFlushIndex(c.flushIndex);
            writer.Open(prefix);
            try
            {
                // The counter moves on only when AppendFrame returned, so the frame that failed is
                // not counted. The bound of 100 ends the loop should no write fail, and the count
                // check then reports it.
                for (; appended < 100; ++appended)
                {
                    const std::vector<std::uint8_t> frame = frameBytes(c.frameSize, appended + 1);
                    writer.AppendFrame(
                        RTE::UnmanagedMemory(const_cast<std::uint8_t*>(frame.data()), frame.size()));
                }
            }
            catch (const RTE::Exception&)
            {
            }
            // The limit is still in force here. Close must get the waiting entries into the table
            // without growing it past the limit, which is what the room reserved beforehand is
            // for.
            EXPECT_NO_THROW(writer.Close());
        }
        EXPECT_EQ(appended, c.appended);

        const QString toc = ImageWriter::GetFilenameForTOC(prefix);
        // One entry per accepted frame: no spare room remains and the failed frame has left none.
        EXPECT_EQ(QFileInfo(toc).size(), 1024 + 20 * c.appended);
        SetApi::ImsFrameReader reader;
        reader.Open(prefix);
        ASSERT_EQ(reader.GetImageCount(), static_cast<unsigned int>(c.appended));
        EXPECT_TRUE(reader.IsDataConsistent());
        std::vector<unsigned short> pixels(c.frameSize);
        // Checks all frames and not just the last, since the failure may not damage those before
        // it either.
        for (int i = 0; i < c.appended; ++i)
        {
            reader.LoadFrame(static_cast<unsigned int>(i), 0, pixels.data());
            const std::vector<std::uint8_t> expected = frameBytes(c.frameSize, i + 1);
            EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), expected.begin())) << "frame " << i;
        }
    }
}

// Where the table cannot take even the entry of the next frame, that frame is refused
// before any of its bytes is written.
TEST_F(FrameDataFile, AFrameWithoutRoomInTheTableIsRefusedBeforeItIsWritten)
{
    const std::vector<std::uint8_t> frame = frameBytes(16, 1);
    const RTE::UnmanagedMemory block(const_cast<std::uint8_t*>(frame.data()), frame.size());
    {
        // 1064 bytes hold the header and two entries, exactly the room that a flush index of 2
        // reserves with the first frame.
        TestSupport::FileSizeLimit limit(1024 + 2 * 20);
        ASSERT_TRUE(limit.active());
        ImageWriter writer(16, 1, 1, ImageWriter::e8Bit);
        writer.SetFlushIndex(2);
        writer.Open(m_prefix);
        writer.AppendFrame(block);
        writer.AppendFrame(block);
        // A third entry would take the table to 1084 bytes, over the limit of 1064.
        EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { writer.AppendFrame(block); }),
                  QStringLiteral("Writer overflows harddisc capacity."));
        EXPECT_NO_THROW(writer.Close());
    }
    // A third frame would bring this file to 48 bytes only, far below the limit. That it holds
    // just 32 shows that the table is checked first.
    EXPECT_EQ(readFile(ImageWriter::GetFilenameForFrameData(m_prefix, 1)),
              QByteArray(reinterpret_cast<const char*>(frame.data()), 16).repeated(2));
    EXPECT_EQ(readFile(ImageWriter::GetFilenameForTOC(m_prefix)).mid(1024), tocEntry(1, 0, 16) + tocEntry(1, 16, 16));
}

// After a failed append the stream must be as if that frame had never been offered, and the writer
// must remain usable.
TEST_F(FrameDataFile, PartialWriteIsRolledBack)
{
    // A chunk size of 8 cuts each 16-byte frame into two pieces, which makes it possible to fail
    // after half a frame is already in the file.
    auto owned = std::make_unique<RecordingFile>(8, 4);
    RecordingFile* file = owned.get();
    // The 4th piece (second piece of frame 2) fails halfway.
    file->failWrite = [](std::size_t write) { return write == 4; };
    ImageWriter writer(4, 4, 1, ImageWriter::e8Bit, QString(), std::move(owned));
    writer.Open(m_prefix);
    std::vector<std::vector<std::uint8_t>> frames{frameBytes(16, 1), frameBytes(16, 2), frameBytes(16, 3)};
    writer.AppendFrame(RTE::UnmanagedMemory(frames[0].data(), 16));
    // Yields an empty string if nothing is thrown, which then fails the check of the message
    // start.
    const QString message = [&] {
        try
        {
            writer.AppendFrame(RTE::UnmanagedMemory(frames[1].data(), 16));
        }
        catch (const RTE::Exception& e)
        {
            return e.message();
        }
        return QString();
    }();
    // Only the start is compared, because the reason that follows the file name is left open.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failed to write image data to file '") + m_prefix +
                                   QStringLiteral("-1.ims': ")))
        << message.toStdString();
    // Its pieces are writes 5 and 6, so the failure set for write 4 does not hit it.
    writer.AppendFrame(RTE::UnmanagedMemory(frames[2].data(), 16));
    writer.Close();

    const QByteArray toc = readFile(ImageWriter::GetFilenameForTOC(m_prefix));
    // Frame 3 takes offset 16, the place frame 2 would have had. Had the first half of frame 2
    // remained, the offset would be 24 or more.
    EXPECT_EQ(toc.mid(1024), tocEntry(1, 0, 16) + tocEntry(1, 16, 16));
    QByteArray expected;
    for (int i : {0, 2})
        expected.append(reinterpret_cast<const char*>(frames[i].data()), 16);
    EXPECT_EQ(readFile(ImageWriter::GetFilenameForFrameData(m_prefix, 1)), expected);
}

// The sizes and offsets of the entries count stored bytes, not the 4000 bytes handed in, since a
// reader needs them to find and unpack a frame.
TEST_F(FrameDataFile, CompressedFrameStoresItsCompressedSize)
{
    ImageWriterFile file(0, 4);
    // Asking for 0 threads is not kept as zero; the file reports 1 below.
    file.setCompressor(QStringLiteral("Zlib"), 5, 0);
    EXPECT_EQ(file.compressionLevel(), 5);
    EXPECT_EQ(file.compressionThreads(), 1u);
    file.setFileName(m_prefix, QStringLiteral("ims"));
    ASSERT_TRUE(file.open());
    const std::vector<std::uint8_t> frame(4000, 9);
    const FrameDescriptor first = writeBytes(file, frame);
    const FrameDescriptor second = writeBytes(file, frame);
    file.close();
    EXPECT_LT(first.size, 4000u);
    EXPECT_GT(first.size, 0u);
    // The same input gives the same compressed size, and the second frame starts right where the
    // first one ends.
    EXPECT_EQ(second, (FrameDescriptor{1, first.size, first.size}));
    const QByteArray data = readFile(ImageWriter::GetFilenameForFrameData(m_prefix, 1));
    ASSERT_EQ(static_cast<std::uint64_t>(data.size()), 2 * first.size);

    // Unpacks the first frame with a codec of its own, using nothing but the size from the entry.
    // A return value of 0 is success.
    std::unique_ptr<RTE::I_Compression> codec = RTE::CreateCompression("Zlib");
    std::vector<std::uint8_t> unpacked(4000);
    unsigned long size = 4000;
    ASSERT_EQ(codec->Decompress(reinterpret_cast<const unsigned char*>(data.constData()),
                                static_cast<unsigned long>(first.size), unpacked.data(), size),
              0);
    EXPECT_EQ(unpacked, frame);
}

// Follows one file through its states: no name, named, open, closed. A refused call must leave the
// state as it was, as the later steps build on it.
TEST_F(FrameDataFile, SettersAndWritesAreRefusedInTheWrongState)
{
    // Zero parallel writes is not taken literally but becomes 16.
    ImageWriterFile file(0, 0);
    EXPECT_EQ(file.maxParallelWrites(), 16u);
    EXPECT_TRUE(file.currFilename().isEmpty());
    EXPECT_EQ(messageOf<RTE::InvalidRequest>([&] { file.open(); }), QStringLiteral("No filename assigned"));
    EXPECT_EQ(messageOf<RTE::InvalidArgumentError>([&] { file.setFileName(QString(), QStringLiteral("ims")); }),
              QStringLiteral("Invalid argument: 'baseName.isEmpty()'"));
    EXPECT_EQ(messageOf<RTE::InvalidArgumentError>(
                  [&] { file.setFileName(QStringLiteral("relative/name"), QStringLiteral("ims")); }),
              QStringLiteral("Invalid argument: '!QFileInfo(baseName).isAbsolute()'"));
    std::vector<std::uint8_t> frame(4, 1);
    EXPECT_EQ(messageOf<RTE::InvalidRequest>([&] { writeBytes(file, frame); }), QStringLiteral("File is not open"));

    file.setFileName(m_prefix, QStringLiteral("ims"));
    // The name of file 1 is known once the prefix is set, before anything is opened.
    EXPECT_EQ(file.currFilename(), m_prefix + QStringLiteral("-1.ims"));
    ASSERT_TRUE(file.open());
    // Size limit, codec and name hold for the whole time a file is open, so changing one of them
    // is refused, as is a second open.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { file.setMaxFileSize(100); }, [&] { file.setCompressor(QStringLiteral("LZ4"), 1, 1); },
             [&] { file.setFileName(m_prefix, QStringLiteral("ims")); }, [&] { file.open(); }})
        EXPECT_EQ(messageOf<RTE::InvalidRequest>(call), QStringLiteral("File is already open"));
    // A null pointer with a size and a valid pointer with size 0 are refused with the same
    // message.
    EXPECT_EQ(messageOf<RTE::InvalidArgumentError>([&] { file.write(nullptr, 4); }),
              QStringLiteral("Null buffer or size"));
    EXPECT_EQ(messageOf<RTE::InvalidArgumentError>([&] { file.write("abc", 0); }),
              QStringLiteral("Null buffer or size"));
    writeBytes(file, frame);
    // Only the one good write counts; the two refused ones above added nothing.
    EXPECT_EQ(file.currFileSize(), 4u);
    EXPECT_EQ(file.currFileIndex(), 1u);
    file.close();
    EXPECT_EQ(file.currFileSize(), 0u);
}

// Neither setCompressor nor open looks the codec up, so a wrong name surfaces only when the first
// frame is to be compressed.
TEST_F(FrameDataFile, UnknownCodecFailsAtTheFirstWrite)
{
    ImageWriterFile file(0, 4);
    file.setCompressor(QStringLiteral("NoSuchCodec"), -1, 1);
    file.setFileName(m_prefix, QStringLiteral("ims"));
    ASSERT_TRUE(file.open());
    std::vector<std::uint8_t> frame(4, 1);
    EXPECT_EQ(messageOf<RTE::Exception>([&] { writeBytes(file, frame); }),
              QStringLiteral("Failed to initialize compressor 'NoSuchCodec'"));
    // The counter is static and so shared by all files of the process. A permit kept after an
    // exception would leave later writes one fewer.
    EXPECT_EQ(ImageWriterFile::writesInFlight(), 0u) << "the permit was not returned";
}

TEST(ImageWriterBuffer, SectorAlignment)
{
    // A sector size of 0 means no alignment: sizes stay as they are and no copy is needed.
    ImageWriterBuffer none(0, nullptr);
    ImageWriterBuffer sectors(512, nullptr);
    struct Case
    {
        unsigned long size;
        std::uint64_t unaligned, aligned;
        bool needsBuffer;
    };
    // Sizes are rounded up to the next multiple of 512, so 513 becomes 1024. Whole multiples stay
    // and need no buffer.
    const Case cases[] = {
        {1, 1, 512, true},      {511, 511, 512, true},     {512, 512, 512, false},
        {513, 513, 1024, true}, {1024, 1024, 1024, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(none.adjustToSectorSize(c.size), c.unaligned);
        EXPECT_EQ(sectors.adjustToSectorSize(c.size), c.aligned);
        EXPECT_EQ(sectors.requiredSizeFor(c.size), c.aligned);
        EXPECT_EQ(sectors.needsBuffer(c.size), c.needsBuffer);
        EXPECT_FALSE(none.needsBuffer(c.size));
    }
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { sectors.adjustToSectorSize(0); }),
              QStringLiteral("Cannot adjust size zero."));
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { sectors.requiredSizeFor(0); }),
              QStringLiteral("No buffer for zero bytes."));

    // Unaligned input is copied into aligned storage and padded with zeros.
    const std::vector<std::uint8_t> input = frameBytes(700, 4);
    const ImageWriterBuffer::Buffer out =
        sectors.buffer(reinterpret_cast<const char*>(input.data()), static_cast<unsigned long>(input.size()));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(out.data) % 512, 0u);
    // 700 bytes round up to two sectors. writeSize is what goes to the disk with padding, dataSize
    // is what the frame really takes.
    EXPECT_EQ(out.writeSize, 1024u);
    EXPECT_EQ(out.dataSize, 700u);
    EXPECT_EQ(out.inputSize, 700u);
    EXPECT_EQ(std::memcmp(out.data, input.data(), 700), 0);
    // The padding is 1024 - 700 = 324 bytes.
    EXPECT_EQ(std::count(out.data + 700, out.data + 1024, '\0'), 324);
    EXPECT_EQ(sectors.capacity(), 1024u);

    // Storage is reused for a smaller frame; the whole-sector frame is not copied.
    const char* storage = sectors.storage();
    // 100 bytes need one sector of 512, which fits the capacity of 1024, so nothing is allocated
    // anew. Data of the earlier result must not be used after this call.
    sectors.buffer(reinterpret_cast<const char*>(input.data()), 100);
    EXPECT_EQ(sectors.storage(), storage);
    std::vector<char> whole(512, 'w');
    // Getting the caller's own pointer back means that the caller's memory has to live until the
    // write is done.
    EXPECT_EQ(sectors.buffer(whole.data(), 512).data, whole.data());
    EXPECT_EQ(none.buffer(whole.data(), 5).data, whole.data());

    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { none.buffer(nullptr, 5); }),
              QStringLiteral("Missing input data."));
    EXPECT_EQ(messageOf<RTE::VerificationFailed>([&] { none.buffer(whole.data(), 0); }),
              QStringLiteral("Empty input data."));
}

TEST(ImageWriterBuffer, CompressionGoesIntoTheStorage)
{
    std::shared_ptr<RTE::I_Compression> codec(RTE::CreateCompression("LZ4"));
    // Without a sector size the storage is needed all the same, because the compressed bytes need
    // a place to go.
    ImageWriterBuffer buffer(0, codec);
    const std::vector<std::uint8_t> input(5000, 42);
    EXPECT_TRUE(buffer.needsBuffer(5000));
    // The compressed size is not known in advance, so the storage is sized for the codec's upper
    // limit; the result below is smaller.
    EXPECT_EQ(buffer.requiredSizeFor(5000), codec->GetCompressionSizeLimit(5000));
    const ImageWriterBuffer::Buffer out =
        buffer.buffer(reinterpret_cast<const char*>(input.data()), static_cast<unsigned long>(input.size()));
    EXPECT_EQ(out.data, buffer.storage());
    // With no sector size there is no padding, so exactly the compressed bytes are written.
    EXPECT_EQ(out.writeSize, out.dataSize);
    EXPECT_LT(out.dataSize, 5000u);
    std::vector<std::uint8_t> back(5000);
    unsigned long size = 5000;
    ASSERT_EQ(codec->Decompress(reinterpret_cast<const unsigned char*>(out.data),
                                static_cast<unsigned long>(out.dataSize), back.data(), size),
              0);
    EXPECT_EQ(back, input);
}
