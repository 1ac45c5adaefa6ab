/*
 * Runs file system queries, folder listings, folder creation and the search for unused names
 * against real temporary trees. The trees hold what a careless walk stumbles over: hidden files,
 * links that loop back or lead nowhere, a pipe, and names that differ in case. Much of the code
 * deals with failed folder creation: lasting errors must be reported at once with their error
 * number, passing ones retried. Where such a failure needs other rights or a read-only volume,
 * inChild runs the call in a separate process and brings the outcome back as text, which the test
 * compares. The current folder is the one piece of process-wide state changed here, and
 * CurrentFolder restores it.
 */
#include "Core/Common/FileSystem.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"

#include "Core/Common/FileTestHelpers.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace FS = RTE::FileSystem;

// The existing path comes first, the new link second. The target need not exist, which is how the
// tests get dangling links. A failed ASSERT leaves only this helper, not the test that called it.
void makeLink(const QString& target, const QString& link)
{
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
}

// Makes the current folder the given one for the life of the object.
class CurrentFolder
{
public:
    // The old folder is read in the initializer, before the change in the body. The current folder
    // belongs to the whole process, so code on other threads sees the change too.
    explicit CurrentFolder(const QString& folder) : m_previous(QDir::currentPath()) { QDir::setCurrent(folder); }
    // Runs on each way out of the scope, also when an ASSERT returns early, so later tests do not
    // start in a temporary folder that may be gone.
    ~CurrentFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

TEST(FileSystemQueries, Exists)
{
    const QString root = TestSupport::makeTempFolder();
    FileTest::writeFile(root + QStringLiteral("/sub/file.bin"), "x");
    makeLink(root + QStringLiteral("/sub/file.bin"), root + QStringLiteral("/good-link"));
    makeLink(root + QStringLiteral("/nowhere"), root + QStringLiteral("/dangling"));
    // A pipe has a directory entry but is neither a regular file nor a folder, and the table
    // expects it not to count as existing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/pipe")).constData(), 0600), 0);
    // Links are judged by their target: the good one exists, the dangling one does not, although
    // its own entry is there.
    const std::pair<QString, bool> cases[] = {
        {QString(), false},
        {root, true},
        {root + QStringLiteral("/sub"), true},
        {QString(root + QStringLiteral("/sub")).replace(QLatin1Char('/'), QLatin1Char('\\')), true},
        {root + QStringLiteral("//sub//file.bin"), true},
        {root + QStringLiteral("/good-link"), true},
        {root + QStringLiteral("/dangling"), false},
        {root + QStringLiteral("/pipe"), false},
        {root + QStringLiteral("/missing"), false},
    };
    for (const auto& [path, exists] : cases)
        EXPECT_EQ(FS::Exists(path), exists) << path.toStdString();
}

TEST(FileSystemQueries, SizesBeyondFourGiB)
{
    const QString root = TestSupport::makeTempFolder();
    const QString path = root + QStringLiteral("/sparse.bin");
    // 5 GiB + 7 does not fit in 32 bits; cut to 32 bits it would read 1 GiB + 7, so a narrow type
    // anywhere on the way gives a wrong size.
    const qint64 size = (5LL << 30) + 7;
    {
        // resize extends the file without writing data, so on a file system with sparse files it
        // takes hardly any space. The block closes the file before its size is asked for.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }
    EXPECT_EQ(FS::GetSize(path), static_cast<std::uint64_t>(size));
    EXPECT_EQ(FS::GetSize(QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'))),
              static_cast<std::uint64_t>(size));

    FILE* stream = std::fopen(QFile::encodeName(path).constData(), "rb");
    ASSERT_NE(stream, nullptr);
    // The position is 2^32 + 5, which would become 5 in 32 bits. It is set before GetSize so that
    // the check after it proves that measuring the stream puts the position back.
    FS::SetPosition(stream, 4294967301ull);
    EXPECT_EQ(FS::GetSize(stream), static_cast<std::uint64_t>(size));
    EXPECT_EQ(FS::GetPosition(stream), 4294967301ull);
    std::fclose(stream);

    const RTE::DummyActivityControl control;
    EXPECT_EQ(FS::DirSize(root, control, false), static_cast<std::uint64_t>(size));
}

TEST(FileSystemQueries, GetSizeOfMissingFileQuotesThePathAsWritten)
{
    // The backslashes must come back unchanged in the message: lookups accept both kinds of slash,
    // but the user is shown the path as it was given.
    const QString written = TestSupport::makeTempFolder() + QStringLiteral("\\missing\\x.im7");
    try
    {
        FS::GetSize(written);
        ADD_FAILURE();
    }
    catch (const RTE::VerificationFailed& e)
    {
        EXPECT_EQ(e.message(), QStringLiteral("File not found during 'GetSize': ") + written);
    }
}

TEST(FileSystemQueries, ModificationTime)
{
    const QString root = TestSupport::makeTempFolder();
    FileTest::writeFile(root + QStringLiteral("/f"), "x");
    // For a missing file the answer is an invalid time, not an exception as with GetSize.
    EXPECT_FALSE(FS::GetModificationTime(root + QStringLiteral("/missing")).isValid());
    const QDateTime time = FS::GetModificationTime(root + QStringLiteral("\\f"));
    ASSERT_TRUE(time.isValid());
    // The minute of tolerance allows for a slow machine and coarse time stamps; the absolute value
    // also accepts a stamp slightly ahead of the clock.
    EXPECT_LE(std::abs(time.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(FS::GetCurrentWorkDirectory(), QDir::currentPath());
}

TEST(FileSystemQueries, VolumeSpace)
{
    const QString root = TestSupport::makeTempFolder();
    FileTest::writeFile(root + QStringLiteral("/a/b.bin"), QByteArray(1000, 'b'));
    FileTest::writeFile(root + QStringLiteral("/c.bin"), QByteArray(24, 'c'));

    EXPECT_GT(FS::AvailableDriveSpace(root), 0u);
    EXPECT_GE(FS::GetTotalDriveSpaceInMB(root), FS::GetFreeDriveSpaceInMB(root));
    EXPECT_GT(FS::GetTotalDriveSpaceInMB(root), 0.0);

    // A path on no volume has no space at all.
    const QString nowhere = root + QStringLiteral("/no/such/volume");
    EXPECT_EQ(FS::AvailableDriveSpace(nowhere), 0u);
    EXPECT_EQ(FS::GetFreeDriveSpaceInMB(nowhere), 0.0);
    EXPECT_EQ(FS::GetTotalDriveSpaceInMB(nowhere), 0.0);
    // Nothing is needed here, yet the answer is false because there is no volume. The same empty
    // list on a real folder gives true further down.
    EXPECT_FALSE(FS::IsEnoughSpaceAvailable(nowhere, {}));

    unsigned long long available = 0;
    unsigned long long needed = 0;
    // The sum is 1000 bytes from the file inside the folder plus 24 from the single file. The
    // missing path adds nothing and does not make the call fail.
    EXPECT_TRUE(FS::IsEnoughSpaceAvailable(
        root, {root + QStringLiteral("/a"), root + QStringLiteral("/c.bin"), root + QStringLiteral("/missing")},
        available, needed));
    EXPECT_EQ(needed, 1024u);
    EXPECT_GT(available, 1024u);
    EXPECT_TRUE(FS::IsEnoughSpaceAvailable(root, {}));

    // Each lambda has a type of its own, so both are wrapped in std::function to fit into one
    // list. An empty drive is treated as a caller's mistake and throws, unlike the unknown path
    // above, which has zero space.
    for (auto call : {std::function<void()>([] { FS::AvailableDriveSpace(QString()); }),
                      std::function<void()>([] { FS::IsEnoughSpaceAvailable(QString(), {}); })})
    {
        try
        {
            call();
            ADD_FAILURE();
        }
        catch (const RTE::VerificationFailed& e)
        {
            EXPECT_EQ(e.message(), QStringLiteral("drive must not be empty"));
        }
    }
}

TEST(FileSystemQueries, DirSize)
{
    const QString root = TestSupport::makeTempFolder();
    FileTest::writeFile(root + QStringLiteral("/a/x"), "xxx");
    FileTest::writeFile(root + QStringLiteral("/a/y"), "yyyy");
    FileTest::writeFile(root + QStringLiteral("/b"), "bbbbbbb");
    FileTest::writeFile(root + QStringLiteral("/d/.hidden"), "hhhhh");
    makeLink(root + QStringLiteral("/b"), root + QStringLiteral("/c-link"));
    makeLink(root, root + QStringLiteral("/d/loop"));

    const RTE::DummyActivityControl never;
    // 3 + 4 + 7 + 5 = 19: the hidden file counts, while the link to "b" and the loop back to the
    // root add nothing. Following the links would count "b" twice or never end.
    EXPECT_EQ(FS::DirSize(root, never, false), 19u);
    EXPECT_EQ(FS::DirSize(root, never, true), 19u);
    // Only a folder has a size here. A file, like a missing path, gives 0 and no exception.
    EXPECT_EQ(FS::DirSize(root + QStringLiteral("/b"), never, false), 0u);
    EXPECT_EQ(FS::DirSize(root + QStringLiteral("/missing"), never, false), 0u);

    // Cancelled before the call: only the first entry (the folder "a", measured
    // the same way: its first file) is counted.
    RTE::ActivityControl canceled;
    canceled.cancel();
    EXPECT_EQ(FS::DirSize(root, canceled, false), 3u);
}

TEST(FileSystemQueries, PathLengths)
{
    const QString root = TestSupport::makeTempFolder();
    FileTest::writeFile(root + QStringLiteral("/a/bc"), "x");
    FileTest::writeFile(root + QStringLiteral("/a/deep/er/file.im7"), "x");
    FileTest::writeFile(root + QStringLiteral("/a/.hidden-with-a-very-long-name-that-must-not-count"), "x");
    makeLink(root, root + QStringLiteral("/a/loop"));

    EXPECT_EQ(FS::PathLength(root + QStringLiteral("/a/bc")), (root + QStringLiteral("/a/bc")).size());
    // For a folder the result is the length of the longest path below it, including the folder's
    // own path. The hidden file has the longest name of all but is left out, and the loop is not
    // followed. A slash at the end, as in the next check, is not counted twice.
    EXPECT_EQ(FS::PathLength(root + QStringLiteral("/a")), (root + QStringLiteral("/a/deep/er/file.im7")).size());
    EXPECT_EQ(FS::PathLength(root + QStringLiteral("/a/")), (root + QStringLiteral("/a/deep/er/file.im7")).size());
    // A path that does not exist is measured as plain text: "/no/such/path" has 13 characters.
    EXPECT_EQ(FS::PathLength(QStringLiteral("/no/such/path")), 13u);

    const QString target = root + QStringLiteral("/target");
    EXPECT_FALSE(FS::PathLengthExceedsLimit(target, {root + QStringLiteral("/a"), root + QStringLiteral("/a/bc")}));
    EXPECT_FALSE(FS::PathLengthExceedsLimit(target, {}));
    // The target has 32761 characters. With "/bc" added the result has 32764 and passes; with four
    // more characters in the target it has 32768 and does not. The folder "a" fails because of its
    // deepest file, whose path below the target would have 32780 characters, although the folder's
    // own path would fit.
    const QString longTarget = QLatin1Char('/') + QString(32760, QLatin1Char('t'));
    EXPECT_FALSE(FS::PathLengthExceedsLimit(longTarget, {root + QStringLiteral("/a/bc")}));
    EXPECT_TRUE(FS::PathLengthExceedsLimit(longTarget, {root + QStringLiteral("/a")}));
    EXPECT_TRUE(FS::PathLengthExceedsLimit(longTarget + QStringLiteral("xxxx"), {root + QStringLiteral("/a/bc")}));
}

TEST(FileSystemQueries, WritePermissionProbe)
{
    const QString root = TestSupport::makeTempFolder();
    FileTest::writeFile(root + QStringLiteral("/file"), "x");
    EXPECT_FALSE(FS::HasWritePermissions(root + QStringLiteral("/missing")));
    EXPECT_TRUE(FS::HasWritePermissions(root));
    EXPECT_TRUE(FS::HasWritePermissions(root + QStringLiteral("/file")));
    // Testing a folder must not leave a trial file behind.
    EXPECT_EQ(FileTest::tree(root), QStringList{QStringLiteral("file")});
    // Root may write despite the mode bits, so a read-only file would still be reported as
    // writable.
    if (::geteuid() != 0)
    {
        ASSERT_TRUE(QFile::setPermissions(root + QStringLiteral("/file"), QFile::ReadOwner));
        EXPECT_FALSE(FS::HasWritePermissions(root + QStringLiteral("/file")));
    }
}

class GetFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The names mix upper and lower case, hidden entries, a suffix in the middle of a name and
        // a folder that looks like a file. The link back to the root would make a walk endless if
        // it were entered.
        root = TestSupport::makeTempFolder();
        for (const char* file : {"B.im7", "a.IM7.bak", ".x.im7", "c.txt", "sub/d.im7", "Sub2/e.IM7", "sub/deeper/f.im7",
                                 ".hiddenfolder/g.im7", "folder.im7/readme"})
            FileTest::writeFile(root + QLatin1Char('/') + QString::fromLatin1(file), "x");
        makeLink(root, root + QStringLiteral("/sub/deeper/loop"));
    }

    // Turns names relative to the test folder into full paths and keeps their order, which matters
    // because the listings are compared element by element.
    std::vector<QString> paths(std::initializer_list<const char*> relative) const
    {
        std::vector<QString> result;
        for (const char* r : relative)
            result.push_back(root + QLatin1Char('/') + QString::fromLatin1(r));
        return result;
    }

    QString root;
};

TEST_F(GetFiles, ListingsInAFixedOrder)
{
    struct Case
    {
        const char* filter;
        bool recursive;
        bool listFolders;
        std::vector<QString> expected;
    };
    // The filter is a regular expression searched for in the name alone, ignoring case: "im7"
    // finds "a.IM7.bak", and "^readme$" matches although folders precede the name. Order ignores
    // case as well, with a folder's own files before those of its subfolders. listFolders returns
    // folders instead of files. A link to a folder is listed but not entered, hidden entries are
    // skipped, and the invalid expression "[" gives an empty list.
    const Case cases[] = {
        {"im7", false, false, paths({"a.IM7.bak", "B.im7"})},
        {"", false, false, paths({"a.IM7.bak", "B.im7", "c.txt"})},
        {"im7$", true, false, paths({"B.im7", "sub/d.im7", "sub/deeper/f.im7", "Sub2/e.IM7"})},
        {"^readme$", true, false, paths({"folder.im7/readme"})},
        {"im7", false, true, paths({"folder.im7"})},
        {"", false, true, paths({"folder.im7", "sub", "Sub2"})},
        {"", true, true, paths({"folder.im7", "sub", "sub/deeper", "sub/deeper/loop", "Sub2"})},
        {"[", true, false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FS::GetFiles(root, QString::fromLatin1(c.filter), c.recursive, c.listFolders), c.expected)
            << c.filter << " recursive " << c.recursive << " folders " << c.listFolders;
}

TEST_F(GetFiles, FolderForms)
{
    EXPECT_TRUE(FS::GetFiles(root + QStringLiteral("/missing"), QString(), true, false).empty());
    // The folder is given with backslashes, the results come back with forward slashes. The dot is
    // escaped because an open one would match any character.
    EXPECT_EQ(FS::GetFiles(QString(root + QStringLiteral("/sub")).replace(QLatin1Char('/'), QLatin1Char('\\')),
                           QStringLiteral("D\\.IM7"), false, false),
              paths({"sub/d.im7"}));
    // An empty folder name stands for the current folder, and the results are still full paths.
    const CurrentFolder current(root + QStringLiteral("/sub"));
    EXPECT_EQ(FS::GetFiles(QString(), QString(), false, false), paths({"sub/d.im7"}));
}

TEST(FolderCreation, CreatesAndWaits)
{
    const QString root = TestSupport::makeTempFolder();
    // The parent "one" does not exist yet, so this call has to create both levels. Repeating it
    // below is no error.
    FS::CreateDirectory(root + QStringLiteral("\\one\\two"), "Set");
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/one/two")).isDir());
    FS::CreateDirectory(root + QStringLiteral("/one/two"), "Set");
    FS::CreateDirectoryHierarchy(root + QStringLiteral("/new///"), "Set");
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/new")).isDir());
    EXPECT_EQ(FileTest::tree(root),
              (QStringList{QStringLiteral("new/"), QStringLiteral("one/"), QStringLiteral("one/two/")}));
    try
    {
        // Once the slashes at the end are dropped nothing is left to create, so the call throws
        // and the message ends without a path.
        FS::CreateDirectoryHierarchy(QStringLiteral("///"), "Set");
        ADD_FAILURE();
    }
    catch (const RTE::Exception& e)
    {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown error during 'CreateDirectoryHierarchy' "));
    }
}

// A file where a folder of the path must be is no passing state: both creating calls fail
// at once with the system's error number and the path, make nothing, and leave the file as
// it was (waiting for a network share would only hold the caller up for half a minute).
TEST(FolderCreation, APathThroughOrAtAFileFailsAtOnceWithItsErrorNumber)
{
    // Lambdas without captures convert to plain function pointers, which lets both creating calls
    // share one table and the same expectations.
    struct Call
    {
        const char* name;
        void (*run)(const QString&);
    };
    const Call calls[] = {
        {"CreateDirectory", [](const QString& p) { FS::CreateDirectory(p, "Set"); }},
        {"CreateDirectoryHierarchy", [](const QString& p) { FS::CreateDirectoryHierarchy(p, "Set"); }},
    };
    struct Row
    {
        const char* name;
        const char* path; //!< below the test folder, which holds the file "file.txt" and the folder "sub"
        int code;
    };
    // ENOTDIR means that a part on the way is a file, also when it is reached through ".." or a
    // link. EEXIST means that the last part itself is taken by a file, which must not pass as a
    // folder that already exists.
    const Row rows[] = {
        {"one below a file", "/file.txt/new", ENOTDIR},
        {"two below a file", "/file.txt/new/deeper", ENOTDIR},
        {"below a file inside a folder", "/sub/../file.txt/new", ENOTDIR},
        {"at the file", "/file.txt", EEXIST},
        {"below a link to the file", "/link/new", ENOTDIR},
    };
    for (const Call& call : calls)
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(call.name) + " / " + row.name);
            // A new folder for each pair of call and row keeps anything one call might create from
            // affecting the next.
            const QString root = TestSupport::makeTempFolder();
            FileTest::writeFile(root + QStringLiteral("/file.txt"), "the user's file");
            ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub")));
            makeLink(root + QStringLiteral("/file.txt"), root + QStringLiteral("/link"));
            const QStringList before = FileTest::tree(root);
            const QString path = root + QString::fromUtf8(row.path);
            try
            {
                call.run(path);
                ADD_FAILURE() << "no exception";
            }
            catch (const RTE::SystemFileIOError& error)
            {
                EXPECT_EQ(error.systemError(), row.code);
                // The path is reported as the caller wrote it; in the row with "/sub/../" it must
                // not come back shortened.
                EXPECT_EQ(error.fileName(), path);
                EXPECT_TRUE(error.message().contains(QLatin1String(call.name))) << error.message().toStdString();
            }
            // An equal listing shows that no level of the path was created before the error was
            // found.
            EXPECT_EQ(FileTest::tree(root), before);
            QFile file(root + QStringLiteral("/file.txt"));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("the user's file"));
        }
    }
}

// The error numbers a folder creation retries, and those it reports at once.
TEST(FolderCreation, OnlyFailuresThatCanPassAreRetried)
{
    // ENOENT counts as passing because a parent folder may still turn up. The number alone does
    // not settle it, though: a dangling link also gives ENOENT, and the test further down expects
    // that to be reported at once.
    const std::pair<int, bool> codes[] = {
        {EACCES, false}, {EPERM, false},  {EROFS, false},  {ENOTDIR, false}, {EEXIST, false},   {ENAMETOOLONG, false},
        {ELOOP, false},  {ENOSPC, false}, {EDQUOT, false}, {EMLINK, false},  {EIO, false},      {EINVAL, false},
        {EINTR, true},   {EAGAIN, true},  {EBUSY, true},   {ESTALE, true},   {ETIMEDOUT, true}, {ENOENT, true},
    };
    for (const auto& [code, mayPass] : codes)
        EXPECT_EQ(FS::FolderCreationMayPass(code), mayPass) << std::strerror(code);
}

//! Runs the body in a forked child (as the unprivileged account, or in a private mount
//! namespace with a read-only file system mounted at `readOnly`) that is killed when the
//! body takes more than ten seconds (a creation that waits for a lasting failure to pass
//! would take thirty): what it returned, or what went wrong.
QByteArray inChild(bool unprivileged, const QString& readOnly, const std::function<QByteArray()>& body)
{
    // The alarm must be set inside the child, because it is the process that sets it that gets the
    // signal. SIGALRM ends a process by default, so a call that hangs cannot block the test run.
    const auto guarded = [&body]() {
        ::alarm(10);
        return body();
    };
    if (unprivileged)
    {
        // An error while starting the child is turned into text. It then differs from the expected
        // outcome and fails the comparison with its reason visible.
        try
        {
            return TestSupport::runUnprivileged(guarded);
        }
        catch (const std::exception& error)
        {
            return QByteArray("child failed: ") + error.what();
        }
    }
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    // Buffered output is written before the fork; otherwise the child would inherit a copy and
    // could print it a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        QByteArray text;
        // The steps build on each other and stop at the first failure, whose errno goes into the
        // text. unshare gives the child its own mount table, the second step stops mounts from
        // spreading back to the rest of the system, and only then is the empty read-only volume
        // mounted. It disappears with the child.
        if (!readOnly.isEmpty() &&
            (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount("tmpfs", QFile::encodeName(readOnly).constData(), "tmpfs", MS_RDONLY, "size=64k") != 0))
            text = QByteArray("skip: no private read-only file system: ") + std::strerror(errno);
        else
            text = guarded();
        // write may take only part of the data, so the loop continues from where it stopped and
        // gives up on an error.
        for (qsizetype at = 0; at < text.size();)
        {
            const ssize_t written = ::write(channel[1], text.constData() + at, std::size_t(text.size() - at));
            if (written <= 0)
                break;
            at += written;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray text;
    char piece[512];
    // The parent has closed its own write end just before; while any write end is open, read would
    // wait and not report the end.
    for (ssize_t n; (n = ::read(channel[0], piece, sizeof piece)) > 0;)
        text.append(piece, n);
    ::close(channel[0]);
    // The child is awaited only after its output is read. A child with more text than the pipe
    // holds would block in write, and waiting first would then block both sides.
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by the alarm did not exit by itself. The signal number goes into the text, so
    // a creation that waited too long can be told from a wrong error.
    if (!WIFEXITED(status))
        return "child died of signal " + QByteArray::number(WTERMSIG(status)) + ": " + text;
    return text;
}

// A refusal that stays (no permission, a read-only file system, a link whose target is
// missing) fails at once, with the path and the system's error number, and makes nothing.
TEST(FolderCreation, ALastingRefusalFailsAtOnceWithItsErrorNumber)
{
    struct Call
    {
        const char* name;
        void (*run)(const QString&);
    };
    const Call calls[] = {
        {"CreateDirectory", [](const QString& p) { FS::CreateDirectory(p, "Set"); }},
        {"CreateDirectoryHierarchy", [](const QString& p) { FS::CreateDirectoryHierarchy(p, "Set"); }},
    };
    // The value decides how inChild runs the body: as the unprivileged account, with a read-only
    // volume mounted, or as a plain forked child.
    enum class Where
    {
        ReadOnlyFolder, //!< a folder of the unprivileged account that it may not write
        ReadOnlyVolume, //!< a read-only file system
        Here,
    };
    struct Row
    {
        const char* name;
        Where where;
        const char* path; //!< below the test folder
        int code;
    };
    // The rows two levels down must give the same error as those one level down, since the first
    // missing level is already refused. The last two rows give ENOENT, a number that is otherwise
    // retried.
    const Row rows[] = {
        {"in a folder that may not be written", Where::ReadOnlyFolder, "/locked/new", EACCES},
        {"two below a folder that may not be written", Where::ReadOnlyFolder, "/locked/new/deeper", EACCES},
        {"on a read-only file system", Where::ReadOnlyVolume, "/volume/new", EROFS},
        {"two below on a read-only file system", Where::ReadOnlyVolume, "/volume/new/deeper", EROFS},
        {"below a link whose target is missing", Where::Here, "/dangling/new", ENOENT},
        {"at a link whose target is missing", Where::Here, "/dangling", ENOENT},
    };
    for (const Call& call : calls)
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(call.name) + " / " + row.name);
            // Root itself ignores the mode of the locked folder, so an account without rights is
            // needed, and mounting is reserved for root.
            if (row.where != Where::Here && !TestSupport::runsAsRoot())
                GTEST_SKIP() << "needs root to become the unprivileged account and to mount";
            TestSupport::UnprivilegedFolder folder;
            const QString root = folder.path();
            ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/locked")));
            ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/volume")));
            makeLink(root + QStringLiteral("/nowhere"), root + QStringLiteral("/dangling"));
            folder.handOver();
            // Mode 0555 still lets the account enter and list the folder but not create anything
            // in it, which leads to EACCES. It is set only after the folder has been handed over
            // and its content is complete.
            ASSERT_EQ(::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0555), 0);
            const QStringList before = FileTest::tree(root);
            const QString path = root + QString::fromUtf8(row.path);
            // An exception cannot cross from the child to this process, so the body puts error
            // number, path and message into one line of text. "no error" or another exception type
            // yields a text that cannot match.
            const QByteArray outcome =
                inChild(row.where == Where::ReadOnlyFolder,
                        row.where == Where::ReadOnlyVolume ? root + QStringLiteral("/volume") : QString(), [&] {
                            try
                            {
                                call.run(path);
                                return QByteArray("no error");
                            }
                            catch (const RTE::SystemFileIOError& error)
                            {
                                return "errno=" + QByteArray::number(error.systemError()) +
                                       " file=" + QFile::encodeName(error.fileName()) + " " + error.message().toUtf8();
                            }
                            catch (const std::exception& error)
                            {
                                return QByteArray("other error: ") + error.what();
                            }
                        });
            // The prefix marks a system that does not permit the mount, which is no failure of the
            // tested code. mid(6) cuts off the six characters of "skip: ".
            if (outcome.startsWith("skip: "))
                GTEST_SKIP() << outcome.mid(6).toStdString();
            const QByteArray expected = "errno=" + QByteArray::number(row.code) + " file=" + QFile::encodeName(path) +
                                        " Unknown error during '" + call.name + "' " + QFile::encodeName(path);
            EXPECT_EQ(outcome, expected);
            // The mounted volume was visible to the child alone, so this listing shows the real
            // folder underneath.
            EXPECT_EQ(FileTest::tree(root), before);
            ::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0755);
        }
    }
}

TEST(FolderCreation, WaitForAccessSeesALatePath)
{
    const QString root = TestSupport::makeTempFolder();
    EXPECT_TRUE(FS::WaitForAccess(root, "Set"));
    const QString late = root + QStringLiteral("/late");
    // The folder appears only after 300 ms, so the call below must look again and not answer from
    // a first failed check.
    std::thread creator([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QDir().mkdir(late);
    });
    // An EXPECT and not an ASSERT: leaving the test here would destroy a thread that has not been
    // joined, which ends the whole program.
    EXPECT_TRUE(FS::WaitForAccess(late, "Set"));
    creator.join();
    EXPECT_EQ(FileTest::tree(root), QStringList{QStringLiteral("late/")});
}

TEST(FreeNames, MakeUniqueFileName)
{
    const QString root = TestSupport::makeTempFolder();
    for (const char* file : {"run.im7", "run_1.im7", "set.2/run", "set.2/data.", "plain"})
        FileTest::writeFile(root + QLatin1Char('/') + QString::fromLatin1(file), "x");
    // The number goes before the last dot of the last path part, so the dot in "set.2/run" plays
    // no role. "run_1.im7" is taken, which makes 2 the first free number, and a free name comes
    // back unchanged. An existing folder occupies a name as well: "set.2" becomes "set_1.2".
    const std::pair<const char*, const char*> cases[] = {
        {"run.im7", "run_2.im7"},         {"free.im7", "free.im7"}, {"set.2/run", "set.2/run_1"},
        {"set.2/data.", "set.2/data_1."}, {"plain", "plain_1"},     {"set.2", "set_1.2"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(FS::MakeUniqueFileName(root + QLatin1Char('/') + QString::fromLatin1(input)),
                  root + QLatin1Char('/') + QString::fromLatin1(expected))
            << input;
}

TEST(FreeNames, MakeUniqueFolderPath)
{
    const QString root = TestSupport::makeTempFolder();
    QDir().mkpath(root + QStringLiteral("/set"));
    QDir().mkpath(root + QStringLiteral("/set_1"));
    FileTest::writeFile(root + QStringLiteral("/file-set"), "x");
    EXPECT_EQ(FS::MakeUniqueFolderPath(root + QStringLiteral("/set")), root + QStringLiteral("/set_2"));
    // Only folders count as taken here, so a file of the same name leaves the path unchanged.
    EXPECT_EQ(FS::MakeUniqueFolderPath(root + QStringLiteral("/file-set")), root + QStringLiteral("/file-set"));
    const CurrentFolder current(root);
    // A relative path is resolved against the current folder, and the result is a full path.
    EXPECT_EQ(FS::MakeUniqueFolderPath(QStringLiteral("set")), root + QStringLiteral("/set_2"));
}
} // namespace
