/*
 * Tests a wrapper that opens a path as a C stream, positions beyond 4 GiB in such a stream, and a
 * holder for memory owned elsewhere. Written data reach the target path only at a successful close
 * or normal destruction; until then the previous file stays in place, and a discard, an exception
 * or a failed write keeps it for good. A file-size limit plays the part of a full disk, and
 * listings of the folder show that nothing is left beside the target.
 */
#include "Core/Common/QFileAsFILE.h"
#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/FileSystem_linux.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/UnmanagedMemory.h"

#include "Core/Common/FileTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace
{
namespace FS = RTE::FileSystem;

// The count includes ".", ".." and the descriptor that opendir itself holds, so only the
// difference between two calls means anything.
int openDescriptorCount()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd"))
    {
        while (::readdir(dir) != nullptr)
            ++count;
        ::closedir(dir);
    }
    return count;
}

TEST(QFileAsFILE, ReadsAnExistingFile)
{
    // The letter outside ASCII checks that the name is encoded for the file system as the helper
    // encodes it.
    const QString path = TestSupport::makeTempFolder() + QStringLiteral(u"/r\u00e4d.bin");
    FileTest::writeFile(path, "hello");
    RTE::QFileAsFILE file(path);
    // The stream is null before opening and again after close.
    EXPECT_EQ(file.get(), nullptr);
    file.openForReading();
    ASSERT_NE(file.get(), nullptr);
    // Zeroed and longer than the data, so the five bytes read are still terminated for the string
    // comparison.
    char buffer[8] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file.get()), 5u);
    EXPECT_STREQ(buffer, "hello");
    file.close();
    EXPECT_EQ(file.get(), nullptr);
}

TEST(QFileAsFILE, OpenFailuresQuoteThePathAndWritesTheReason)
{
    const QString folder = TestSupport::makeTempFolder();
    // A pipe opened here at both ends: an open of it by the object under test can never
    // wait, and what it wrote in place would be readable here.
    const QString pipe = folder + QStringLiteral("/pipe.im7");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Non-blocking, so that the read at the end returns at once when the pipe is empty.
    const int ends = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(ends, 0);
    struct Case
    {
        QString path;
        bool write;
        QString message;
        QString reason; // the system's reason that follows a failed create
        int code;       // the error number the exception carries
        bool damaged;   // a FileVerificationFailed (the entry is there, but no file to read)
    };
    // Each row gives the path, whether it is opened for writing, and the failure expected. An
    // empty reason means that the message ends after the path. The last row carries the number 0,
    // since reading a pipe is refused for its kind and not because of a system error.
    const Case cases[] = {
        {folder + QStringLiteral("/missing.im7"), false,
         QStringLiteral("Unable to open file \"%1/missing.im7\"").arg(folder), QString(), ENOENT, false},
        {folder + QStringLiteral("/no/such/dir/x.im7"), true,
         QStringLiteral("Unable to create file \"%1/no/such/dir/x.im7\"").arg(folder),
         QStringLiteral("No such file or directory"), ENOENT, false},
        {folder, true, QStringLiteral("Unable to create file \"%1\"").arg(folder), QStringLiteral("directory"), EISDIR,
         false},
        {folder, false, QStringLiteral("Unable to open file \"%1\"").arg(folder), QStringLiteral("directory"), EISDIR,
         false},
        // Targets that are no regular file are refused by their kind, never written in place.
        {pipe, true, QStringLiteral("Unable to create file \"%1\"").arg(pipe), QStringLiteral("Not a regular file"),
         EEXIST, false},
        {QStringLiteral("/dev/full"), true, QStringLiteral("Unable to create file \"/dev/full\""),
         QStringLiteral("Not a regular file"), EEXIST, false},
        {pipe, false, QStringLiteral("Unable to open file \"%1\"").arg(pipe), QStringLiteral("not a regular file"), 0,
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message.toStdString() + (c.write ? " (write)" : " (read)"));
        RTE::QFileAsFILE file(c.path);
        try
        {
            file.open(c.write);
            ADD_FAILURE() << c.path.toStdString();
        }
        catch (const RTE::Exception& e)
        {
            // Without a reason the message must match as a whole; otherwise it must start with the
            // text and a colon and contain the reason in either case of letters.
            if (c.reason.isEmpty())
            {
                EXPECT_EQ(e.message(), c.message);
            }
            else
            {
                EXPECT_TRUE(e.message().startsWith(c.message + QStringLiteral(": "))) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(c.reason, Qt::CaseInsensitive)) << e.message().toStdString();
            }
            // The number has to survive in the exception itself, independent of what errno holds
            // by now.
            EXPECT_EQ(RTE::SystemErrorOf(e), c.code);
            if (c.damaged)
            {
                const auto* verified = dynamic_cast<const RTE::FileVerificationFailed*>(&e);
                ASSERT_NE(verified, nullptr);
                EXPECT_EQ(verified->fileName(), c.path);
            }
            else
            {
                const auto* fileError = dynamic_cast<const RTE::FileError*>(&e);
                ASSERT_NE(fileError, nullptr);
                EXPECT_EQ(fileError->fileName(), c.path);
                // FileWriteError must appear exactly when the file was opened for writing; a
                // failed open for reading is a FileError but not this kind.
                EXPECT_EQ(dynamic_cast<const RTE::FileWriteError*>(&e) != nullptr, c.write);
            }
        }
        EXPECT_EQ(file.get(), nullptr);
    }
    // Nothing went into the pipe, which is still the pipe, and nothing was left beside it.
    char byte = 0;
    // The descriptor is also a writing end, so an empty pipe gives -1 here and not 0 for end of
    // file; a stray byte would give 1.
    EXPECT_EQ(::read(ends, &byte, 1), -1);
    ::close(ends);
    struct stat status = {};
    // lstat looks at the entry itself, so a link or a regular file put in its place would show.
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(FileTest::tree(folder), QStringList{QStringLiteral("pipe.im7")});
}

TEST(QFileAsFILE, SecondOpenFails)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/a.bin");
    FileTest::writeFile(path, "x");
    RTE::QFileAsFILE file(path);
    file.openForReading();
    try
    {
        // An object holds one stream at a time; a second open is refused instead of replacing the
        // first.
        file.openForReading();
        ADD_FAILURE();
    }
    catch (const RTE::VerificationFailed& e)
    {
        EXPECT_EQ(e.message(), QStringLiteral("File already open"));
    }
}

TEST(QFileAsFILE, WritingReplacesTheFileOnlyWhenClosed)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/out.bin");
    FileTest::writeFile(path, "previous contents");
    // A mode set on purpose, to show below that the replacement takes over the permissions of the
    // file it replaces.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    {
        RTE::QFileAsFILE file(path);
        file.openForWriting();
        ASSERT_EQ(std::fwrite("new", 1, 3, file.get()), 3u);
        // Pushes the bytes out of the stream's buffer. That the path still shows the old contents
        // proves they went elsewhere, not that they were merely waiting in memory.
        std::fflush(file.get());
        EXPECT_EQ(FileTest::readFile(path), QByteArray("previous contents"));
        file.close();
        EXPECT_EQ(file.get(), nullptr);
    }
    EXPECT_EQ(FileTest::readFile(path), QByteArray("new"));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also contains.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(FileTest::tree(QFileInfo(path).path()), QStringList{QStringLiteral("out.bin")});
}

// Without an explicit close, normal destruction puts the file in place, even where none existed.
TEST(QFileAsFILE, DestructorCreatesANewFile)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/created.bin");
    {
        RTE::QFileAsFILE file(path);
        file.openForWriting();
        std::fputs("abc", file.get());
    }
    EXPECT_EQ(FileTest::readFile(path), QByteArray("abc"));
}

TEST(QFileAsFILE, AnExceptionLeavesThePreviousFile)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/kept.bin");
    FileTest::writeFile(path, "previous");
    try
    {
        RTE::QFileAsFILE file(path);
        file.openForWriting();
        std::fputs("half", file.get());
        // The destructor now runs during stack unwinding, and in that case it must drop the
        // half-written data rather than put them in place as in the test above.
        throw std::runtime_error("writer failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(FileTest::readFile(path), QByteArray("previous"));
    EXPECT_EQ(FileTest::tree(folder), QStringList{QStringLiteral("kept.bin")});
}

TEST(QFileAsFILE, FullDiskLeavesThePreviousFile)
{
    // The data stay in the stream's buffer until the close, where the write fails.
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/kept.bin");
    FileTest::writeFile(path, "previous");
    std::optional<QString> message;
    {
        FileTest::FileSizeLimit limit(8);
        // Without a working limit the write would succeed and the test would say nothing about
        // failures.
        ASSERT_TRUE(limit.active());
        message = TestSupport::thrownMessage<RTE::FileWriteError>([&] {
            RTE::QFileAsFILE file(path);
            file.openForWriting();
            // 21 bytes against a limit of 8. They fit the buffer, so fputs itself reports no
            // error.
            std::fputs("more than eight bytes", file.get());
            file.close();
        });
    }
    EXPECT_EQ(message, QStringLiteral("Error writing to file '%1': File too large").arg(path));
    EXPECT_EQ(FileTest::readFile(path), QByteArray("previous"));
    EXPECT_EQ(FileTest::tree(folder), QStringList{QStringLiteral("kept.bin")});
}

TEST(QFileAsFILE, DiscardLeavesThePreviousFileAndNoNewOne)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString kept = folder + QStringLiteral("/kept.bin");
    const QString absent = folder + QStringLiteral("/absent.bin");
    FileTest::writeFile(kept, "previous");
    // Covers both outcomes of a discard: an existing file keeps its contents, and a missing one is
    // not created.
    for (const QString& path : {kept, absent})
    {
        SCOPED_TRACE(path.toStdString());
        RTE::QFileAsFILE file(path);
        file.openForWriting();
        std::fputs("dropped", file.get());
        file.discard();
        EXPECT_EQ(file.get(), nullptr);
        // Neither a later close nor the destructor puts the dropped data in place.
        file.close();
    }
    EXPECT_EQ(FileTest::readFile(kept), QByteArray("previous"));
    EXPECT_EQ(FileTest::tree(folder), QStringList{QStringLiteral("kept.bin")});

    // The object can be opened again and then writes as usual.
    RTE::QFileAsFILE file(absent);
    file.openForWriting();
    // A discard returns the object to its unopened state, so the next open is not refused as a
    // second one.
    file.discard();
    file.openForWriting();
    std::fputs("new", file.get());
    file.close();
    EXPECT_EQ(FileTest::readFile(absent), QByteArray("new"));
}

TEST(QFileAsFILE, CallerClosedStreamIsNotClosedAgain)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/caller.bin");
    // Taken before the object exists, to show at the end that neither the stream nor a helper
    // descriptor was left open.
    const int before = openDescriptorCount();
    {
        RTE::QFileAsFILE file(path);
        file.openForWriting();
        FILE* stream = file.get();
        std::fputs("closed by caller", stream);
        ASSERT_EQ(std::fclose(stream), 0);
        // Must follow a fclose made by the caller: it keeps the object from closing the stream
        // again, which would be undefined behaviour.
        file.alreadyClosed();
        // The pointer keeps its old value, even after close, but the stream behind it is gone; it
        // serves for comparison only.
        EXPECT_EQ(file.get(), stream);
        file.close();
        EXPECT_EQ(file.get(), stream);
        // After a close by the caller the object cannot be opened again, unlike after a discard.
        EXPECT_THROW(file.openForWriting(), RTE::VerificationFailed);
    }
    // The data were still put in place, although the object did not close the stream itself.
    EXPECT_EQ(FileTest::readFile(path), QByteArray("closed by caller"));
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(QFileAsFILE, FullDiskReportsTheLostWriteWithItsNumber)
{
    // A write the disk refuses (here the file-size limit): a large write fails at once, a
    // small one only when the buffer is flushed at the close; either way the close gives the
    // system's reason and number of the write that failed. The file that was there stays.
    for (std::size_t size : {std::size_t(100000), std::size_t(10)})
    {
        const QString folder = TestSupport::makeTempFolder();
        const QString path = folder + QStringLiteral("/kept.bin");
        FileTest::writeFile(path, "previous");
        // Kept outside the block so that the error can be examined once the limit is gone.
        std::optional<RTE::FileWriteError> error;
        int code = 0;
        {
            FileTest::FileSizeLimit limit(4);
            ASSERT_TRUE(limit.active());
            RTE::QFileAsFILE file(path);
            file.openForWriting();
            std::vector<char> data(size, 'x');
            // The short count is not looked at here: the close has to report the loss even if the
            // caller ignored it.
            std::fwrite(data.data(), 1, data.size(), file.get());
            try
            {
                file.close();
                ADD_FAILURE() << size;
            }
            catch (const RTE::FileWriteError& e)
            {
                error = e;
                code = RTE::SystemErrorOf(e);
            }
            // A close that throws has still given up the stream.
            EXPECT_EQ(file.get(), nullptr);
        }
        ASSERT_TRUE(error.has_value()) << size;
        EXPECT_EQ(error->fileName(), path);
        EXPECT_TRUE(error->message().startsWith(QStringLiteral("Error writing to file '%1'").arg(path)))
            << error->message().toStdString();
        EXPECT_EQ(error->message(), QStringLiteral("Error writing to file '%1': File too large").arg(path)) << size;
        EXPECT_EQ(code, EFBIG) << size;
        EXPECT_EQ(FileTest::readFile(path), QByteArray("previous")) << size;
        EXPECT_EQ(FileTest::tree(folder), QStringList{QStringLiteral("kept.bin")}) << size;
    }
}

// After a write that failed, every later write of the stream fails with the same number
// (the file lacks bytes), also a write that would fit; the number is kept for the caller
// after the close, and a stream its caller closed is not put in place.
TEST(QFileAsFILE, TheFirstFailedWriteIsKept)
{
    struct Case
    {
        const char* name;
        bool callerCloses;
    };
    // The failure must surface from close in both cases, whoever closed the stream.
    const Case cases[] = {{"closed by the object", false}, {"closed by its caller", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString folder = TestSupport::makeTempFolder();
        const QString path = folder + QStringLiteral("/kept.bin");
        FileTest::writeFile(path, "previous");
        int later = 0;
        int kept = 0;
        int code = 0;
        {
            FileTest::FileSizeLimit limit(4);
            ASSERT_TRUE(limit.active());
            RTE::QFileAsFILE file(path);
            file.openForWriting();
            EXPECT_EQ(file.systemError(), 0);
            const std::vector<char> data(100000, 'x');
            EXPECT_LT(std::fwrite(data.data(), 1, data.size(), file.get()), data.size());
            // The number is available right after the failed write, before any close.
            EXPECT_EQ(file.systemError(), EFBIG);
            // Reset so that the value saved below can only come from the calls that follow.
            errno = 0;
            std::fputs("y", file.get());
            // fputs may merely buffer the byte; the flush forces a write, which has to fail.
            EXPECT_NE(std::fflush(file.get()), 0);
            // Saved at once, because later library calls may change errno.
            later = errno;
            if (c.callerCloses)
            {
                // Its result is ignored on purpose: the object must remember the failure by
                // itself.
                std::fclose(file.get());
                file.alreadyClosed();
            }
            try
            {
                file.close();
                ADD_FAILURE() << "nothing thrown";
            }
            catch (const RTE::FileWriteError& e)
            {
                code = RTE::SystemErrorOf(e);
                EXPECT_EQ(e.fileName(), path);
            }
            // Read after close and before the object goes, since the number is stored in it.
            kept = file.systemError();
        }
        EXPECT_EQ(later, EFBIG);
        EXPECT_EQ(code, EFBIG);
        EXPECT_EQ(kept, EFBIG);
        EXPECT_EQ(FileTest::readFile(path), QByteArray("previous"));
        EXPECT_EQ(FileTest::tree(folder), QStringList{QStringLiteral("kept.bin")});
    }
}

TEST(QFileAsFILE, PositionsBeyondFourGiB)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/sparse.bin");
    const qint64 size = 5LL << 30;
    // Cut to 32 bits this position would be 12345, inside the hole that reads as zeros, so a
    // truncated seek would not find the marker.
    const qint64 marker = (4LL << 30) + 12345;
    {
        QFile sparse(path);
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        // The file is extended without writing data, so on file systems with sparse files it takes
        // up very little space.
        ASSERT_TRUE(sparse.resize(size));
        ASSERT_TRUE(sparse.seek(marker));
        ASSERT_EQ(sparse.write("MARK", 4), 4);
    }
    RTE::QFileAsFILE file(path);
    file.openForReading();
    FS::SetPosition(file.get(), static_cast<unsigned long long>(marker));
    EXPECT_EQ(FS::GetPosition(file.get()), static_cast<std::uint64_t>(marker));
    char buffer[4] = {};
    ASSERT_EQ(std::fread(buffer, 1, 4, file.get()), 4u);
    EXPECT_EQ(std::memcmp(buffer, "MARK", 4), 0);
    EXPECT_EQ(FS::GetPosition(file.get()), static_cast<std::uint64_t>(marker + 4));
    // The end of the file, one past the last byte, is a valid position.
    FS::SetPosition(file.get(), static_cast<unsigned long long>(size));
    EXPECT_EQ(FS::GetPosition(file.get()), static_cast<std::uint64_t>(size));
}

TEST(QFileAsFILE, UnsettablePositionThrows)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/p.bin");
    FileTest::writeFile(path, "x");
    RTE::QFileAsFILE file(path);
    file.openForReading();
    try
    {
        // 2^64 - 1 does not fit the signed offset used by the system's seek, so it is refused, and
        // the message shows the number as it was passed.
        FS::SetPosition(file.get(), 18446744073709551615ull);
        ADD_FAILURE();
    }
    catch (const RTE::Exception& e)
    {
        EXPECT_EQ(e.message(), QStringLiteral("Could not set the file position to 18446744073709551615"));
    }
}

TEST(UnmanagedMemory, WrapsForeignMemory)
{
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        RTE::UnmanagedMemory block(bytes, sizeof bytes);
        EXPECT_EQ(block.get(), bytes);
        EXPECT_EQ(block.size(), 8u);
        // Release only ends the access: the size becomes 0 and get throws from then on.
        block.release();
        EXPECT_EQ(block.size(), 0u);
        try
        {
            block.get();
            ADD_FAILURE();
        }
        catch (const RTE::LogicError& e)
        {
            EXPECT_EQ(e.message(), QStringLiteral("Memory has already been released"));
        }
    }
    // The array lives on the stack and is still intact after the holder is gone, which neither
    // frees nor clears it.
    EXPECT_EQ(bytes[7], 8);
}

TEST(UnmanagedMemory, RejectsNullAndEmpty)
{
    // The flag says whether a null pointer is passed. The size is 0 in both rows, so the first one
    // also shows that the pointer is checked before the size.
    const std::pair<bool, const char*> cases[] = {{true, "Memory is null"}, {false, "Memory size is zero"}};
    char byte = 0;
    for (const auto& [null, message] : cases)
    {
        try
        {
            RTE::UnmanagedMemory block(null ? nullptr : &byte, 0);
            ADD_FAILURE() << message;
        }
        catch (const RTE::InvalidArgumentError& e)
        {
            EXPECT_EQ(e.message(), QString::fromLatin1(message));
        }
    }
}
} // namespace
