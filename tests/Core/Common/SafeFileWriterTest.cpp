/*
 * Exercises the writer that replaces a file as a whole or not at all, through three ways in:
 * writeFileSafely, tryWriteFileSafely and a SafeFileWriter taken through open, write and commit.
 * The tests work in temporary folders and compare the target's bytes and the folder's listing
 * afterwards, so that both a damaged target and a leftover temporary file show. Failures are
 * provoked in the system itself, for instance by a file-size limit, a pipe or a read-only folder,
 * and writeError() turns the exception into a value the checks can read. New bytes take the
 * target's place at commit; without it the old file stays.
 */
#include "Core/Common/SafeFileWriter.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"

#include "Core/Common/FileTestHelpers.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <QDataStream>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
//! Bytes that differ from position to position, so that a lost or doubled piece shows.
QByteArray pattern(qsizetype size)
{
    // The array starts uninitialised and the loop fills every byte. i * 131 alone would repeat
    // after 256 bytes; i / 251 shifts the later stretches, so byte 0 is 0 but byte 256 is 1.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

//! The FileWriteError that the function throws, if any.
//! The write error that the function throws (nothing when it throws none); `code` gets
//! the system's error number it carries.
std::optional<RTE::FileWriteError> writeError(const std::function<void()>& function, int* code = nullptr)
{
    // An exception of another type passes through to the caller. When nothing is thrown, *code
    // keeps the value it had, so callers set it beforehand.
    try
    {
        function();
    }
    catch (const RTE::FileWriteError& e)
    {
        if (code != nullptr)
            *code = RTE::SystemErrorOf(e);
        return e;
    }
    return std::nullopt;
}

TEST(SafeFileWriter, EveryRoadWritesTheSameBytes)
{
    // Pieces below, across and above the writer's own buffer, and an empty file.
    const QByteArray large = pattern(200000);
    struct Row
    {
        const char* name;
        QByteArray expected;
        std::function<void(const QString&)> write;
    };
    const std::vector<Row> rows = {
        {"whole array", large, [&](const QString& path) { RTE::writeFileSafely(path, large); }},
        {"empty array", QByteArray(), [](const QString& path) { RTE::writeFileSafely(path, QByteArray()); }},
        {"pieces of growing size", large,
         [&](const QString& path) {
             RTE::SafeFileWriter writer(path);
             writer.open();
             qsizetype at = 0;
             // The pieces grow as 1, 3, 9 and so on up to 59049, together 88573 bytes. std::min
             // then cuts the twelfth from 177147 to the 111427 bytes that remain.
             for (qsizetype piece = 1; at < large.size(); piece *= 3)
             {
                 const qsizetype size = std::min(piece, large.size() - at);
                 writer.write(large.constData() + at, size);
                 at += size;
                 // The position counts the bytes handed over, whether or not they have left the
                 // buffer.
                 EXPECT_EQ(writer.pos(), at);
             }
             writer.commit();
         }},
        {"data stream on the device",
         QByteArray("\x00\x00\x00\x07\x00\x00\x00\x03"
                    "abc",
                    11),
         [](const QString& path) {
             // QDataStream writes integers big-endian by default, and writeBytes() puts a 32-bit
             // length before the data: 4 + 4 + 3 = 11 bytes. The expected literal is split before
             // abc because those letters are hex digits and would extend the escape, and its
             // length is given because it contains zero bytes.
             RTE::SafeFileWriter writer(path);
             writer.open();
             QDataStream stream(&writer.device());
             stream << qint32(7);
             stream.writeBytes("abc", 3);
             writer.commit();
         }},
        {"try function", large, [&](const QString& path) { EXPECT_TRUE(RTE::tryWriteFileSafely(path, large)); }},
    };
    for (const Row& row : rows)
    {
        for (const bool existing : {false, true})
        {
            const QString folder = TestSupport::makeTempFolder();
            const QString path = folder + QStringLiteral("/target.bin");
            // The old file has 1000 bytes, more than the empty and the 11-byte result, so a
            // remainder of the old content would show in the comparison.
            if (existing)
                FileTest::writeFile(path, pattern(300000).right(1000));
            row.write(path);
            EXPECT_EQ(FileTest::readFile(path), row.expected) << row.name << " " << existing;
            EXPECT_EQ(FileTest::tree(folder), QStringList{QStringLiteral("target.bin")}) << row.name;
        }
    }
}

TEST(SafeFileWriter, FailuresLeaveTheTargetAndNothingBesideIt)
{
    const QByteArray old = "the file as it was";
    struct Row
    {
        const char* name;
        QString target;     // relative to the folder
        qsizetype size;     // of the new content
        rlim_t limit;       // file-size limit while writing; 0 for none
        const char* reason; // exact reason, or nullptr when it comes from the system
        int code;           // the system's error number the error carries
    };
    const Row rows[] = {
        // Small data stay in the buffer and fail when they are flushed at commit.
        {"full disk, failing at commit", QStringLiteral("target.bin"), 100, 10, "File too large", EFBIG},
        {"full disk, failing while written", QStringLiteral("target.bin"), 300000, 1000, "File too large", EFBIG},
        {"target is a folder", QStringLiteral("folder"), 10, 0, "Is a directory", EISDIR},
        {"folder below a file", QStringLiteral("plain/target.bin"), 10, 0, nullptr, ENOTDIR},
        {"link to a device", QStringLiteral("device"), 10, 0, "Not a regular file", EEXIST},
        {"a pipe", QStringLiteral("pipe"), 10, 0, "Not a regular file", EEXIST},
    };
    for (const Row& row : rows)
    {
        // Each failure is provoked through the one-call function and through a writer fed in
        // pieces of up to 1000 bytes; both must report it alike.
        for (const bool streaming : {false, true})
        {
            const QString folder = TestSupport::makeTempFolder();
            const QString path = folder + QLatin1Char('/') + row.target;
            FileTest::writeFile(folder + QStringLiteral("/target.bin"), old);
            FileTest::writeFile(folder + QStringLiteral("/plain"), old);
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/folder")));
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), folder + QStringLiteral("/device")));
            ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe")).constData(), 0600), 0);
            // Both ends held here: an open of the pipe by the writer could never wait.
            const int pipeEnds =
                ::open(QFile::encodeName(folder + QStringLiteral("/pipe")).constData(), O_RDWR | O_NONBLOCK);
            ASSERT_GE(pipeEnds, 0);
            // Taken once all the obstacles exist, so the listing after the failure must match it
            // entry for entry.
            const QStringList before = FileTest::tree(folder);

            const QByteArray content = pattern(row.size);
            std::optional<RTE::FileWriteError> error;
            int code = -1;
            {
                // The optional stays empty for rows whose limit is 0. Leaving the block ends the
                // limit, which the second write of the same content further down depends on.
                std::optional<FileTest::FileSizeLimit> limit;
                if (row.limit != 0)
                {
                    limit.emplace(row.limit);
                    ASSERT_TRUE(limit->active());
                }
                error = writeError(
                    [&] {
                        if (!streaming)
                            return RTE::writeFileSafely(path, content);
                        // When open() or write() throws, commit() is not reached. The bytes
                        // written so far must still be gone by the time the folder is listed
                        // again.
                        RTE::SafeFileWriter writer(path);
                        writer.open();
                        for (qsizetype at = 0; at < content.size(); at += 1000)
                            writer.write(content.mid(at, 1000));
                        writer.commit();
                    },
                    &code);
            }
            ::close(pipeEnds);
            ASSERT_TRUE(error.has_value()) << row.name;
            EXPECT_EQ(error->fileName(), path) << row.name;
            EXPECT_EQ(code, row.code) << row.name;
            const QString start = QStringLiteral("Error writing to file '%1': ").arg(path);
            EXPECT_TRUE(error->message().startsWith(start)) << error->message().toStdString();
            EXPECT_GT(error->message().size(), start.size()) << row.name << ": the reason follows the path";
            if (row.reason != nullptr)
            {
                EXPECT_EQ(error->message(), start + QLatin1String(row.reason)) << row.name;
            }
            EXPECT_EQ(FileTest::tree(folder), before) << row.name;
            EXPECT_EQ(FileTest::readFile(folder + QStringLiteral("/target.bin")), old) << row.name;
            EXPECT_EQ(FileTest::readFile(folder + QStringLiteral("/plain")), old) << row.name;
            EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/device")).isSymLink()) << row.name;

            // Without the limit the same content arrives.
            if (row.limit != 0)
            {
                // Has to come after the checks on the old content, because it replaces target.bin.
                RTE::writeFileSafely(path, content);
                EXPECT_EQ(FileTest::readFile(path), content) << row.name;
            }
        }
    }
}

TEST(SafeFileWriter, LinkIsReplacedAndWhatItPointsAtKeepsItsBytes)
{
    // A link to a file in another folder, a link to a missing file there, and a relative
    // link: the new file takes the link's place, the other folder stays as it was.
    const QByteArray outside = "a file of another folder";
    struct Row
    {
        const char* name;
        QString pointsAt; // "<outside>" for the outside folder
        bool existing;
    };
    const Row rows[] = {
        {"link to an outside file", QStringLiteral("<outside>/file.bin"), true},
        {"link to a missing outside file", QStringLiteral("<outside>/missing.bin"), false},
        {"relative link", QStringLiteral("../outside/file.bin"), true},
    };
    for (const Row& row : rows)
    {
        for (const bool streaming : {false, true})
        {
            const QString root = TestSupport::makeTempFolder();
            const QString folder = root + QStringLiteral("/folder");
            const QString other = root + QStringLiteral("/outside");
            ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(other));
            FileTest::writeFile(other + QStringLiteral("/file.bin"), outside);
            // These permissions differ from those of a new file, which also lets others read, so
            // the check below can tell whether they were carried over.
            ASSERT_TRUE(QFile::setPermissions(other + QStringLiteral("/file.bin"),
                                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
            const QString path = folder + QStringLiteral("/target.bin");
            QString pointsAt = row.pointsAt;
            pointsAt.replace(QStringLiteral("<outside>"), other);
            ASSERT_TRUE(QFile::link(pointsAt, path));
            const QStringList otherBefore = FileTest::tree(other);

            const QByteArray content = pattern(100000);
            if (streaming)
            {
                RTE::SafeFileWriter writer(path);
                writer.open();
                // Writes through the QIODevice instead of the writer's own write(), so that this
                // entrance is covered as well.
                writer.device().write(content);
                writer.commit();
            }
            else
                RTE::writeFileSafely(path, content);

            EXPECT_FALSE(QFileInfo(path).isSymLink()) << row.name;
            EXPECT_EQ(FileTest::readFile(path), content) << row.name;
            EXPECT_EQ(FileTest::tree(folder), QStringList{QStringLiteral("target.bin")}) << row.name;
            EXPECT_EQ(FileTest::tree(other), otherBefore) << row.name;
            EXPECT_EQ(FileTest::readFile(other + QStringLiteral("/file.bin")), outside) << row.name;
            // The replaced file's permissions, else those of a new file.
            const QFile::Permissions expected =
                row.existing ? (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup)
                             : (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            // Qt also reports the current user's rights in the User flags; they are masked out to
            // leave owner, group and others. For the missing file 0644 is expected, which is what
            // a umask of 022 leaves of 0666.
            EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser), expected) << row.name;
        }
    }
}

// Root writes into read-only folders: run as root, the folder belongs to the unprivileged
// account and the write is made by a child process under that account.
TEST(SafeFileWriter, ReadOnlyFolderKeepsTheTarget)
{
    const bool asRoot = TestSupport::runsAsRoot();
    std::optional<TestSupport::UnprivilegedFolder> unprivileged;
    if (asRoot)
        unprivileged.emplace();
    const QString folder = asRoot ? unprivileged->path() : TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/target.bin");
    // Created first, because an ordinary account could no longer add the file once the folder is
    // read-only.
    FileTest::writeFile(path, "old");
    if (asRoot)
        unprivileged->handOver();
    // Without write permission on the folder, an ordinary account can neither add nor rename
    // entries in it, whatever the permissions of target.bin are.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The error's system error number and message ("<number>\n<message>"); empty when the
    // write went through.
    const auto write = [&] {
        // Number and message are packed into one string, because a child process cannot hand a C++
        // exception back to the test. A refused write gives, for example, 13, a line feed and then
        // the message.
        int code = 0;
        const auto error = writeError([&] { RTE::writeFileSafely(path, "new"); }, &code);
        return error ? QString::number(code) + QLatin1Char('\n') + error->message() : QString();
    };
    const QString reply =
        asRoot ? QString::fromUtf8(TestSupport::runUnprivileged([&] { return write().toUtf8(); })) : write();
    // Files in the folder cannot be deleted by an ordinary account without this permission, so it
    // is restored before the checks.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString message = reply.section(QLatin1Char('\n'), 1);
    // An empty reply, meaning that the write went through, holds no number and fails here.
    EXPECT_EQ(reply.section(QLatin1Char('\n'), 0, 0), QString::number(EACCES)) << reply.toStdString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Error writing to file '%1': ").arg(path))) << message.toStdString();
    EXPECT_EQ(FileTest::readFile(path), QByteArray("old"));
    EXPECT_EQ(FileTest::tree(folder), QStringList{QStringLiteral("target.bin")});
}

TEST(SafeFileWriter, StreamWritersLearnOfTheFailureAndCommitReportsIt)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/table.csv");
    FileTest::writeFile(path, "old");
    RTE::SafeFileWriter writer(path);
    writer.open();
    QTextStream stream(&writer.device());
    {
        // Rows 10000 to 19999 alone take 12 bytes each, 120000 in all, so the limit of 4096 is hit
        // in mid-stream. It ends with the block: what follows shows that the failure is remembered
        // even though writing would be possible again.
        FileTest::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        for (int row = 0; row < 20000; ++row)
            stream << row << ";" << row * 2 << "\n";
        stream.flush();
    }
    EXPECT_NE(stream.status(), QTextStream::Ok);
    EXPECT_EQ(writer.errorString(), QStringLiteral("File too large"));
    EXPECT_EQ(FileTest::tree(folder), QStringList{QStringLiteral("table.csv")}) << "dropped at the failure";
    // After a failure the device refuses more data, so a caller that writes on cannot produce a
    // file with a gap in it.
    EXPECT_EQ(writer.device().write("more", 4), -1);
    const auto error = writeError([&] { writer.commit(); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), QStringLiteral("Error writing to file '%1': File too large").arg(path));
    EXPECT_EQ(FileTest::readFile(path), QByteArray("old"));
}

TEST(SafeFileWriter, UncommittedWritesAreDropped)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/kept.bin");
    FileTest::writeFile(path, "old");
    {
        // Goes out of scope without commit(), so the destruction has to drop the new bytes.
        RTE::SafeFileWriter writer(path);
        writer.open();
        writer.write(pattern(100000));
        // The new bytes go beside the target (possibly into a file without a name yet).
        EXPECT_EQ(FileTest::readFile(path), QByteArray("old")) << "the target is untouched while written";
    }
    EXPECT_EQ(FileTest::readFile(path), QByteArray("old"));
    EXPECT_EQ(FileTest::tree(folder), QStringList{QStringLiteral("kept.bin")});

    // A discarded writer can be opened again; a commit without open is a failure.
    RTE::SafeFileWriter writer(path);
    EXPECT_TRUE(writeError([&] { writer.commit(); }).has_value());
    EXPECT_TRUE(writeError([&] { writer.write("x", 1); }).has_value());
    writer.open();
    writer.write("first", 5);
    writer.discard();
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(FileTest::readFile(path), QByteArray("old"));
    // The second opening starts from nothing: the file ends up as "second", not "firstsecond".
    writer.open();
    writer.write("second", 6);
    writer.commit();
    EXPECT_EQ(FileTest::readFile(path), QByteArray("second"));
    EXPECT_EQ(FileTest::tree(folder), QStringList{QStringLiteral("kept.bin")});
}

TEST(SafeFileWriter, TryFunctionNeitherThrowsNorLogs)
{
    const QString folder = TestSupport::makeTempFolder();
    std::vector<QString> entries;
    // The handler holds a reference to entries, so it has to be removed before entries goes away.
    // The target is the folder itself, which makes both writes fail.
    RTE::ExceptionLogger::instance().setHandler(
        [&entries](const QString&, const QString& entry) { entries.push_back(entry); });
    const bool written = RTE::tryWriteFileSafely(folder, QByteArray("x"));
    const bool thrown = writeError([&] { RTE::writeFileSafely(folder, QByteArray("x")); }).has_value();
    RTE::ExceptionLogger::instance().setHandler({});
    EXPECT_FALSE(written);
    EXPECT_TRUE(thrown);
    ASSERT_EQ(entries.size(), 1u) << "only the throwing function logs";
    EXPECT_TRUE(entries[0].contains(folder)) << entries[0].toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
} // namespace
