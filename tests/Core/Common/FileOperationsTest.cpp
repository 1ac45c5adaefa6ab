/*
 * Copies, moves, renames, deletes and changes permissions of real files in a fresh temporary
 * folder for each test. A test builds its files, makes the call and then compares contents, mode
 * bits and often the whole folder listing, so that side effects show up as well as results.
 * Failures arrive in two ways: CopyFile, MoveFile, Rename and RemoveFile throw, and the tests read
 * the text through thrownMessage, while CopyFileInPieces returns false. Several expectations rely
 * on Linux behaviour, such as its device and process files.
 */
#include "Core/Common/FileOperations.h"
#include "Core/Common/Exception.h"

#include "Core/Common/FileTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace FS = RTE::FileSystem;
using TestSupport::thrownMessage;

// Returns the permission bits including setuid, setgid and sticky, without the file type. lstat
// describes a link itself, not its target. On failure the result has all bits set, which no masked
// mode can equal, so a comparison with an expected mode fails instead of passing by chance.
unsigned int modeOf(const QString& path)
{
    // The word struct is required because stat also names a function; the empty braces zero the
    // structure.
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0xFFFFFFFFu;
    return info.st_mode & 07777;
}

// chmod ignores the umask, so the file gets exactly the given bits, which a mode passed at
// creation would not ensure. The ASSERT leaves only this helper on failure; the calling test goes
// on.
void setMode(const QString& path, unsigned int mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Gives the same bytes for the same size, so a test can rebuild the expected content instead of
// storing it. The i / 4099 term keeps the pieces of a large file from being identical: byte 0 is 0
// while byte 1048576, the first of the second MiB, is 255, so a repeated or swapped piece is
// noticed.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
    return bytes;
}

TEST(CopyFile, RefusalsLeaveEverythingAsItWas)
{
    const QString root = TestSupport::makeTempFolder();
    const QString source = root + QStringLiteral("/source.bin");
    const QString target = root + QStringLiteral("/target.bin");
    FileTest::writeFile(source, "source");
    FileTest::writeFile(target, "target");

    // Overwriting is allowed and the target exists, so a missing source has to be found before the
    // target is touched.
    EXPECT_EQ(
        thrownMessage<RTE::VerificationFailed>([&] { FS::CopyFile(root + QStringLiteral("/missing"), target, true); }),
        QStringLiteral("Source file for 'CopyFile' doesn't exist: ") + root + QStringLiteral("/missing"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { FS::CopyFile(source, target, false); }),
              QStringLiteral("Target file of 'CopyFile' already exists: ") + target);
    // The doubled slash makes the two paths differ as text though they name one file. Comparing
    // strings would miss this, and opening the target for writing would then empty the source.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { FS::CopyFile(source, root + QStringLiteral("//source.bin"), true); }),
              QStringLiteral("Source and target of 'CopyFile' are the same file: ") + source);
    // A folder passes the existence check but cannot be read as a file, which leads to the second
    // kind of refusal.
    EXPECT_EQ(
        thrownMessage<RTE::VerificationFailed>([&] { FS::CopyFile(root, root + QStringLiteral("/copy"), false); }),
        QStringLiteral("Can't read source file for 'CopyFile' ") + root);
    // A copy that fails while overwriting keeps the old target.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { FS::CopyFile(root, target, true); }),
              QStringLiteral("Can't read source file for 'CopyFile' ") + root);
    EXPECT_EQ(FileTest::readFile(source), QByteArray("source"));
    EXPECT_EQ(FileTest::readFile(target), QByteArray("target"));
    // The exact listing also shows that neither "copy" nor a temporary file was left behind by the
    // refused calls.
    EXPECT_EQ(FileTest::tree(root), (QStringList{QStringLiteral("source.bin"), QStringLiteral("target.bin")}));
}

TEST(CopyFile, CopyKeepsTheSourcesPermissions)
{
    const QString root = TestSupport::makeTempFolder();
    // With 0444 the copy ends up read-only, so its content has to be written without relying on
    // the final mode. The target exists beforehand with another mode, which must give way to that
    // of the source.
    for (unsigned int mode : {0640u, 0444u, 0755u})
    {
        // Base 8 puts the mode into the name as it is written in the code, for example "s640".
        const QString source = root + QStringLiteral("/s%1").arg(mode, 0, 8);
        const QString target = root + QStringLiteral("/t%1").arg(mode, 0, 8);
        FileTest::writeFile(source, pattern(3000));
        FileTest::writeFile(target, "old");
        setMode(source, mode);
        FS::CopyFile(source, target, true);
        EXPECT_EQ(FileTest::readFile(target), pattern(3000));
        EXPECT_EQ(modeOf(target), mode);
    }
}

TEST(CopyFileInPieces, ProgressPerMiB)
{
    const QString root = TestSupport::makeTempFolder();
    using Calls = std::vector<std::pair<unsigned int, unsigned int>>;
    // The announced total is size / 1048576 + 1: 3.5 MiB gives 4, and exactly 2 MiB gives 3, of
    // which only two calls are made. A caller therefore cannot wait for i == n as the sign of the
    // end. Below 1 MiB, where the total would be 1, progress is not reported at all.
    const std::pair<qint64, Calls> cases[] = {
        {3670016, {{1, 4}, {2, 4}, {3, 4}, {4, 4}}},
        {2097152, {{1, 3}, {2, 3}}},
        {1048577, {{1, 2}, {2, 2}}},
        {100, {}},
        {0, {}},
    };
    for (const auto& [size, expected] : cases)
    {
        const QString source = root + QStringLiteral("/in%1").arg(size);
        const QString target = root + QStringLiteral("/out%1").arg(size);
        FileTest::writeFile(source, pattern(size));
        // An unusual mode, readable by others but not by the group, so that a match cannot come
        // from the default mode of a new file.
        setMode(source, 0604);
        Calls calls;
        int cancelQuestions = 0;
        EXPECT_TRUE(FS::CopyFileInPieces(
            source, target, [&](unsigned int i, unsigned int n) { calls.emplace_back(i, n); },
            [&] {
                ++cancelQuestions;
                return false;
            },
            false))
            << size;
        EXPECT_EQ(calls, expected) << size;
        EXPECT_EQ(FileTest::readFile(target), pattern(size)) << size;
        EXPECT_EQ(modeOf(target), 0604u) << size;
        // The cancel question comes once per piece, rounded up: 1048577 bytes ask twice, 100 bytes
        // once although they report no progress, and an empty file never.
        EXPECT_EQ(cancelQuestions, static_cast<int>((size + 1048575) / 1048576)) << size;
    }
}

TEST(CopyFileInPieces, CancelAndOverwrite)
{
    const QString root = TestSupport::makeTempFolder();
    const QString source = root + QStringLiteral("/in");
    const QString target = root + QStringLiteral("/out");
    FileTest::writeFile(source, pattern(3 * 1048576));
    // The question follows the writing of a piece, so even a callback that says yes at once leaves
    // the first MiB in the target. The partial file is not removed; the next calls build on it.
    EXPECT_FALSE(FS::CopyFileInPieces(
        source, target, {}, [] { return true; }, false));
    EXPECT_EQ(QFileInfo(target).size(), 1048576);

    // Empty callbacks are allowed. The refusal here comes from the leftover target alone, whose
    // size must stay the same.
    EXPECT_FALSE(FS::CopyFileInPieces(source, target, {}, {}, false));
    EXPECT_EQ(QFileInfo(target).size(), 1048576);
    EXPECT_TRUE(FS::CopyFileInPieces(source, target, {}, {}, true));
    EXPECT_EQ(FileTest::readFile(target), pattern(3 * 1048576));

    EXPECT_FALSE(FS::CopyFileInPieces(root + QStringLiteral("/missing"), root + QStringLiteral("/x"), {}, {}, false));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/x")));
    // Even with overwrite on, a second spelling of the source is refused; the comparison below
    // shows that the source was not emptied.
    EXPECT_FALSE(FS::CopyFileInPieces(source, root + QStringLiteral("//in"), {}, {}, true));
    EXPECT_EQ(FileTest::readFile(source), pattern(3 * 1048576));
}

TEST(CopyFileInPieces, WriteAndReadFailuresAreReported)
{
    const QString root = TestSupport::makeTempFolder();
    const QString source = root + QStringLiteral("/in");
    FileTest::writeFile(source, pattern(2 * 1048576 + 10));

    // A full disk: every write fails.
    EXPECT_FALSE(FS::CopyFileInPieces(source, QStringLiteral("/dev/full"), {}, {}, false));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/dev/full")));

    // A read error (the process's own memory at offset 0 cannot be read) ends the copy
    // and leaves no partial target.
    const QString target = root + QStringLiteral("/out");
    EXPECT_FALSE(FS::CopyFileInPieces(QStringLiteral("/proc/self/mem"), target, {}, {}, false));
    // Unlike a cancelled copy, which keeps its first piece, a copy that ends in a read error
    // leaves no target.
    EXPECT_FALSE(QFile::exists(target));
}

TEST(MoveFile, RulesAndErrors)
{
    const QString root = TestSupport::makeTempFolder();
    const QString a = root + QStringLiteral("/a");
    const QString b = root + QStringLiteral("/b");
    FileTest::writeFile(a, "a");
    FileTest::writeFile(b, "b");

    // Either path being relative is enough for a refusal; the next call checks the target side.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { FS::MoveFile(QStringLiteral("rel/a"), b, true); }),
              QStringLiteral("Paths of source and target files must be absolute paths."));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { FS::MoveFile(a, QStringLiteral("b"), true); }),
              QStringLiteral("Paths of source and target files must be absolute paths."));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { FS::MoveFile(a, b, false); }),
              QStringLiteral("Target file exists already (and overwrite is off)."));
    EXPECT_EQ(FileTest::readFile(a), QByteArray("a"));
    EXPECT_EQ(FileTest::readFile(b), QByteArray("b"));

    // Source and target are the same file, so this must do nothing and must not throw. Removing
    // the target first to make room for the source would lose the only copy.
    FS::MoveFile(a, root + QStringLiteral("/./a"), true);
    EXPECT_EQ(FileTest::readFile(a), QByteArray("a"));

    FS::MoveFile(a, b, true);
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(FileTest::readFile(b), QByteArray("a"));

    // The file at a has been moved away above, so the source is missing. Only the fact of an
    // exception is checked here, not its text.
    EXPECT_TRUE(
        thrownMessage<RTE::Exception>([&] { FS::MoveFile(a, root + QStringLiteral("/c"), false); }).has_value());
}

TEST(Rename, NeverReplaces)
{
    const QString root = TestSupport::makeTempFolder();
    FileTest::writeFile(root + QStringLiteral("/one"), "1");
    FileTest::writeFile(root + QStringLiteral("/two"), "2");
    FileTest::writeFile(root + QStringLiteral("/dir/x"), "x");
    // The POSIX rename function would silently replace the target, so the call has to refuse by
    // itself when the new name is taken.
    EXPECT_EQ(thrownMessage<RTE::Exception>(
                  [&] { FS::Rename(root + QStringLiteral("/one"), root + QStringLiteral("/two")); }),
              QStringLiteral("Unknown error during 'Rename'."));
    EXPECT_EQ(FileTest::readFile(root + QStringLiteral("/one")), QByteArray("1"));
    EXPECT_EQ(FileTest::readFile(root + QStringLiteral("/two")), QByteArray("2"));

    // Backslashes and doubled slashes are accepted in both arguments.
    FS::Rename(root + QStringLiteral("\\one"), root + QStringLiteral("//three"));
    // Folders can be renamed too, and their content moves along.
    FS::Rename(root + QStringLiteral("/dir"), root + QStringLiteral("/folder"));
    EXPECT_EQ(FileTest::tree(root), (QStringList{QStringLiteral("folder/"), QStringLiteral("folder/x"),
                                                 QStringLiteral("three"), QStringLiteral("two")}));
}

TEST(RemoveFile, FilesOnlyAndNothingElseChanged)
{
    const QString root = TestSupport::makeTempFolder();
    // A missing file is no error: the wanted state already holds.
    FS::RemoveFile(root + QStringLiteral("/missing"));

    const QString readOnly = root + QStringLiteral("/read-only");
    FileTest::writeFile(readOnly, "x");
    // On Linux, deleting needs write permission on the folder, not on the file, but the call must
    // not stop at the read-only mode either.
    setMode(readOnly, 0444);
    FS::RemoveFile(readOnly);
    EXPECT_FALSE(QFile::exists(readOnly));

    // The written form of a share path goes through the C library's remove().
    const QString shareForm = QLatin1Char('/') + root + QStringLiteral("/share-form");
    FileTest::writeFile(shareForm, "x");
    FS::RemoveFile(shareForm);
    EXPECT_FALSE(QFile::exists(shareForm));

    const QString folder = root + QStringLiteral("/folder");
    FileTest::writeFile(folder + QStringLiteral("/inside"), "x");
    // A mode unlike the usual default, so that permissions loosened before the refusal would be
    // seen in the check below.
    setMode(folder, 0750);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { FS::RemoveFile(folder); }),
              QStringLiteral("Cannot remove a folder with 'RemoveFile': ") + folder);
    EXPECT_EQ(modeOf(folder), 0750u);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/inside")));

    // Root is not bound by the folder's mode, so the removal would succeed and the case would
    // prove nothing.
    if (::geteuid() != 0)
    {
        // The folder forbids removal: the error is reported and the file keeps its mode.
        const QString locked = root + QStringLiteral("/locked");
        FileTest::writeFile(locked + QStringLiteral("/f"), "x");
        setMode(locked + QStringLiteral("/f"), 0644);
        setMode(locked, 0555);
        EXPECT_TRUE(thrownMessage<RTE::Exception>([&] { FS::RemoveFile(locked + QStringLiteral("/f")); }).has_value());
        EXPECT_EQ(modeOf(locked + QStringLiteral("/f")), 0644u);
        // The write permission is given back so that the folder's content can be deleted again.
        setMode(locked, 0755);
    }
}

TEST(RemoveFiles, WildcardInOneFolder)
{
    const QString root = TestSupport::makeTempFolder();
    for (const char* name : {"a.TMP", "b.tmp", ".b.tmp", "sub/c.tmp", "x.txt", "tmp"})
        FileTest::writeFile(root + QLatin1Char('/') + QString::fromLatin1(name), "x");
    FS::RemoveFiles(root, QStringLiteral("*.tmp"));
    FS::RemoveFiles(root + QStringLiteral("/missing"), QStringLiteral("*"));
    // The wildcard ignores case, so "a.TMP" is gone. Hidden files and files in subfolders stay,
    // and "tmp" stays because the pattern demands a dot.
    EXPECT_EQ(FileTest::tree(root),
              (QStringList{QStringLiteral(".b.tmp"), QStringLiteral("sub/"), QStringLiteral("sub/c.tmp"),
                           QStringLiteral("tmp"), QStringLiteral("x.txt")}));
}

TEST(SetWritePermission, FilesAtAnyDepthFoldersUnchanged)
{
    const QString root = TestSupport::makeTempFolder();
    for (const char* name : {"a", "sub/b", "sub/deeper/c", ".hidden", "sub/.d"})
    {
        FileTest::writeFile(root + QLatin1Char('/') + QString::fromLatin1(name), "x");
        setMode(root + QLatin1Char('/') + QString::fromLatin1(name), 0400);
    }
    // This mode differs from 0770 and from the usual default, so a change to the folder would
    // show.
    setMode(root + QStringLiteral("/sub"), 0751);
    // The link leads back to the root, so a walk that followed links to folders would go round in
    // a circle.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/sub/loop")));
    FS::SetWritePermission(root);
    // The mode is replaced by 0770, not extended: 0400 would otherwise have become 0600 at most by
    // adding the owner's write bit.
    EXPECT_EQ(modeOf(root + QStringLiteral("/a")), 0770u);
    EXPECT_EQ(modeOf(root + QStringLiteral("/sub/b")), 0770u);
    EXPECT_EQ(modeOf(root + QStringLiteral("/sub/deeper/c")), 0770u);
    // Hidden files are passed over at each level and stay at 0400.
    EXPECT_EQ(modeOf(root + QStringLiteral("/.hidden")), 0400u);
    EXPECT_EQ(modeOf(root + QStringLiteral("/sub/.d")), 0400u);
    EXPECT_EQ(modeOf(root + QStringLiteral("/sub")), 0751u);

    FileTest::writeFile(root + QStringLiteral("/single"), "x");
    setMode(root + QStringLiteral("/single"), 0400);
    // A path to a single file is accepted as well as a folder, and a missing path below is ignored
    // without an exception.
    FS::SetWritePermission(root + QStringLiteral("/single"));
    EXPECT_EQ(modeOf(root + QStringLiteral("/single")), 0770u);
    FS::SetWritePermission(root + QStringLiteral("/missing"));
}
} // namespace
