/*
 * Runs the folder copy, move and remove functions of RTE::FileSystem against real folders on disk.
 * The tests build small trees, call a function, and then compare a listing of what is left, file
 * contents, progress reports or the message of the thrown exception. Moves are covered on two
 * roads: a rename within one volume, and copy-and-remove between the temporary folder and
 * /dev/shm. Listings are compared as ordered lists with a slash after folder names, so expected
 * names must stand in listing order. Tests that need a second volume or root rights skip
 * themselves where these are lacking.
 */
#include "Core/Common/FolderOperations.h"
#include "Core/Common/Exception.h"

#include "Core/Common/FileTestHelpers.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace
{
namespace FS = RTE::FileSystem;
using FileTest::Recorder;
using TestSupport::thrownMessage;

// Writes each file with its own relative name as content, so a later read shows which source file
// a copy came from: sub/b.im7 holds the text sub/b.im7. Folders exist only as parents of files
// here, which is why tests that need an empty folder call mkpath. A second call on the same root
// adds to the tree and leaves its other files alone.
void makeTree(const QString& root, std::initializer_list<const char*> files)
{
    for (const char* file : files)
        FileTest::writeFile(root + QLatin1Char('/') + QString::fromLatin1(file), QByteArray(file));
}

// Expected listings and progress messages go through this. QStringList compares element by
// element, so a right set of names in the wrong order fails the test.
QStringList names(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* name : list)
        result << QString::fromLatin1(name);
    return result;
}

// A folder on another volume than the temporary folders, so that a rename fails and
// the copy-and-remove road is taken; null when the machine has none.
std::unique_ptr<QTemporaryDir> otherVolumeFolder(const QString& near)
{
    // Despite its layout this defines a variable, not a type: here is a struct stat, zeroed by the
    // empty braces. The word struct is required because stat is also the name of the function
    // called below.
    struct stat here
    {
    };
    struct stat there
    {
    };
    // A rename cannot cross devices, so differing st_dev values are what makes the folder useful.
    // If either path cannot be examined, for example because /dev/shm does not exist, the answer
    // is null as well.
    if (::stat(QFile::encodeName(near).constData(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev)
        return nullptr;
    // QTemporaryDir replaces the six X with a unique ending and deletes the folder with its
    // content when the object is destroyed, so the caller must keep the pointer for as long as it
    // uses the path.
    auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/wex-test-XXXXXX"));
    // The folder may exist as a mount but not be writable. Null then leads to a skipped test
    // instead of a failed one.
    if (!dir->isValid())
        return nullptr;
    return dir;
}

// Names with a leading dot are left out of a copy, whether a file (.originalSetName) or a folder
// with all it holds (.meta/x). The other entries arrive at every depth.
TEST(CopyFolderPlain, CopiesVisibleEntries)
{
    const QString root = TestSupport::makeTempFolder();
    const QString source = root + QStringLiteral("/src");
    makeTree(source, {"a.im7", "sub/b.im7", ".originalSetName", ".meta/x", "sub/deeper/c"});
    FS::CopyFolder(source, root + QStringLiteral("/dst"));
    EXPECT_EQ(FileTest::tree(root + QStringLiteral("/dst")),
              names({"a.im7", "sub/", "sub/b.im7", "sub/deeper/", "sub/deeper/c"}));
    EXPECT_EQ(FileTest::readFile(root + QStringLiteral("/dst/sub/deeper/c")), QByteArray("sub/deeper/c"));
}

// The overload without progress reports bad arguments as VerificationFailed; the overload with
// progress uses InvalidArgumentError for the same conditions.
TEST(CopyFolderPlain, Refusals)
{
    const QString root = TestSupport::makeTempFolder();
    const QString source = root + QStringLiteral("/src");
    makeTree(source, {"a"});
    QDir().mkpath(root + QStringLiteral("/existing"));
    EXPECT_EQ(
        thrownMessage<RTE::VerificationFailed>([&] { FS::CopyFolder(source, root + QStringLiteral("/existing")); }),
        QStringLiteral("The target folder must not exist."));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { FS::CopyFolder(root + QStringLiteral("/missing"), root + QStringLiteral("/new")); }),
              QStringLiteral("The source folder must exist."));
    EXPECT_EQ(
        thrownMessage<RTE::VerificationFailed>([&] { FS::CopyFolder(source, source + QStringLiteral("/inner")); }),
        QStringLiteral("The target folder must not lie inside the source folder."));
    // The refusals must come before anything is created: neither new/ nor src/inner/ may appear in
    // the listing.
    EXPECT_EQ(FileTest::tree(root), names({"existing/", "src/", "src/a"}));
}

// Common ground for the copy overload with control and feedback. GoogleTest builds a new fixture
// object for each test, so a control cancelled in one test does not affect the next. The target is
// deliberately not created in SetUp, since several tests call with targetMayExist false.
class CopyFolderProgress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = TestSupport::makeTempFolder();
        source = root + QStringLiteral("/src");
        target = root + QStringLiteral("/dst");
        // Four visible entries count for progress: sub, sub/a.im7, x.im7 and y.im7. The hidden
        // file is neither copied nor counted, so a recursive copy advances by 100 / 4 = 25 per
        // entry.
        makeTree(source, {"sub/a.im7", "x.im7", "y.im7", ".hidden"});
    }

    // Fixes the folders, control and feedback, so that a test differs from the next only in the
    // four options. Three of these are plain bools, so their order matters and the compiler will
    // not notice a swap.
    void copy(bool targetMayExist, bool recursive, const QList<QString>& excluded, bool overwrite)
    {
        FS::CopyFolder(source, target, control, feedback, targetMayExist, recursive, excluded, overwrite);
    }

    QString root, source, target;
    // Cancelling is lasting: one cancel() still governs every later copy made with this object.
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
};

TEST_F(CopyFolderProgress, ReportsEachEntry)
{
    // The recorder has to be attached to the feedback before the copy starts, or the first reports
    // are missed.
    Recorder recorder(feedback);
    copy(false, true, {}, false);
    // A folder is an entry of its own and is reported before its content, hence sub at 25 and
    // sub/a.im7 at 50.
    EXPECT_EQ(recorder.progress, (std::vector<double>{25, 50, 75, 100}));
    EXPECT_EQ(recorder.messages, names({"sub (25%)", "sub/a.im7 (50%)", "x.im7 (75%)", "y.im7 (100%)"}));
    EXPECT_EQ(FileTest::tree(target), names({"sub/", "sub/a.im7", "x.im7", "y.im7"}));
}

// A single entry has a share of 100 / 1, so each of its reports stands at 100. The small files of
// the previous test give one report each, while this file of 2 MiB gives three, which shows that a
// large file reports more than once.
TEST_F(CopyFolderProgress, InFileProgressOfALargeSingleFile)
{
    const QString big = root + QStringLiteral("/big");
    FileTest::writeFile(big + QStringLiteral("/only.bin"), QByteArray(2 * 1048576, 'z'));
    Recorder recorder(feedback);
    FS::CopyFolder(big, target, control, feedback, false, true, {}, false);
    EXPECT_EQ(recorder.progress, (std::vector<double>{100, 100, 100}));
    EXPECT_EQ(FileTest::readFile(target + QStringLiteral("/only.bin")), QByteArray(2 * 1048576, 'z'));
}

// The list of excluded endings takes effect only when recursion is off. It is matched against the
// end of the name, so .set drops x.set but keeps x.set.bak. Without recursion sub is missing
// altogether, not created empty.
TEST_F(CopyFolderProgress, ExcludedEndingsOnlyWithoutRecursion)
{
    makeTree(source, {"x.set", "x.set.bak"});
    copy(false, false, {QStringLiteral(".set")}, false);
    EXPECT_EQ(FileTest::tree(target), names({"x.im7", "x.set.bak", "y.im7"}));
    // The next call again passes targetMayExist false and would be refused if the first result
    // were still there.
    QDir(target).removeRecursively();
    copy(false, true, {QStringLiteral(".set")}, false);
    EXPECT_EQ(FileTest::tree(target), names({"sub/", "sub/a.im7", "x.im7", "x.set", "x.set.bak", "y.im7"}));
}

// Each row must fail for its own reason. The target exists, so the rows that test something else
// pass targetMayExist true; only the fourth passes false and so meets the complaint about an
// existing target.
TEST_F(CopyFolderProgress, ArgumentChecks)
{
    QDir().mkpath(target);
    // The calls are stored unexecuted, as lambdas that refer to the fixture's members, and run in
    // the loop below where the exception is caught and its message compared.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { FS::CopyFolder(QString(), target, control, feedback, true, true, {}, false); },
         "The source folder and the target folder name must not be empty."},
        {[&] { FS::CopyFolder(QStringLiteral("src"), target, control, feedback, true, true, {}, false); },
         "Source and target folders must be absolute paths."},
        {[&] { FS::CopyFolder(root + QStringLiteral("/missing"), target, control, feedback, true, true, {}, false); },
         "The source folder must exist."},
        {[&] { FS::CopyFolder(source, target, control, feedback, false, true, {}, false); },
         "The target folder must not exist."},
        {[&] { FS::CopyFolder(source, source + QStringLiteral("/sub/x"), control, feedback, true, true, {}, false); },
         "The target folder must not lie inside the source folder."},
    };
    for (const auto& [call, message] : cases)
        EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>(call), QString::fromLatin1(message));
    // The existing target must still be empty, so no call copied anything before it threw.
    EXPECT_TRUE(FileTest::tree(target).isEmpty());
}

// Cancelling is noticed only after work on the first entry has begun, so the outcome depends on
// whether that entry is a folder or a file and on whether the target was allowed to exist.
TEST_F(CopyFolderProgress, CancelledBeforeTheCall)
{
    control.cancel();
    // First entry a folder: created, then the new target goes and the call returns.
    copy(false, true, {}, false);
    EXPECT_FALSE(QFileInfo::exists(target));
    // The target is absent before this call too, yet this time it stays, with sub/ in it. The
    // targetMayExist flag decides about the clean-up, not whether the folder was really there.
    copy(true, true, {}, false);
    EXPECT_EQ(FileTest::tree(target), names({"sub/"}));

    // First entry a file: its copy stops after the first piece and the call throws.
    QDir(target).removeRecursively();
    // With recursion off sub is passed over, which makes x.im7 the first entry. A file cut short
    // counts as a failed copy, so this case throws where the folder case returns quietly.
    EXPECT_EQ(thrownMessage<RTE::LogicError>([&] { copy(false, false, {}, false); }),
              QStringLiteral("The file \"") + source +
                  QStringLiteral("/x.im7\" could not be copied to the target folder."));
    // The new target is cleaned up on the throwing road as well.
    EXPECT_FALSE(QFileInfo::exists(target));
}

// Without overwrite a file already in the target is an error and not something to skip;
// LazyCopyFolderContent is the function that skips.
TEST_F(CopyFolderProgress, PresentFileWithoutOverwrite)
{
    FileTest::writeFile(target + QStringLiteral("/x.im7"), "mine");
    EXPECT_EQ(thrownMessage<RTE::LogicError>([&] { copy(true, true, {}, false); }),
              QStringLiteral("The file \"") + source +
                  QStringLiteral("/x.im7\" could not be copied to the target folder."));
    // The copy stops at x.im7. What came before it, sub/ and sub/a.im7, stays in the target, and
    // y.im7 is not reached. Nothing is rolled back, because the target was allowed to exist.
    EXPECT_EQ(FileTest::tree(target), names({"sub/", "sub/a.im7", "x.im7"}));
    EXPECT_EQ(FileTest::readFile(target + QStringLiteral("/x.im7")), QByteArray("mine"));
    // This run also meets sub/a.im7 left by the failed one, so overwriting has to work inside
    // subfolders too.
    copy(true, true, {}, true);
    EXPECT_EQ(FileTest::readFile(target + QStringLiteral("/x.im7")), QByteArray("x.im7"));
}

// Running the function twice is the point: the second run has to bring in files added to the
// source since, without touching those already in the target.
TEST(LazyCopyFolderContent, CopiesOnlyWhatIsMissing)
{
    const QString root = TestSupport::makeTempFolder();
    const QString source = root + QStringLiteral("/defaults");
    const QString target = root + QStringLiteral("/user");
    makeTree(source, {"a.xml", "sub/b.xml", ".hidden"});
    FS::LazyCopyFolderContent(QDir(source), QDir(target));
    EXPECT_EQ(FileTest::tree(target), names({"a.xml", "sub/", "sub/b.xml"}));
    // The text differs from the source's sub/b.xml, so an overwrite in the second run would show.
    FileTest::writeFile(target + QStringLiteral("/sub/b.xml"), "changed by the user");
    FileTest::writeFile(source + QStringLiteral("/c.xml"), "new default");
    FS::LazyCopyFolderContent(QDir(source), QDir(target));
    EXPECT_EQ(FileTest::readFile(target + QStringLiteral("/sub/b.xml")), QByteArray("changed by the user"));
    EXPECT_EQ(FileTest::readFile(target + QStringLiteral("/c.xml")), QByteArray("new default"));
}

// The result is a merge: a is replaced, sub/b is added, and keep, which has no counterpart in the
// source, survives.
TEST(CopyOverwriteRecursive, ReplacesAndNeverLosesTheSource)
{
    const QString root = TestSupport::makeTempFolder();
    const QString source = root + QStringLiteral("/src");
    const QString target = root + QStringLiteral("/dst");
    makeTree(source, {"a", "sub/b"});
    FileTest::writeFile(target + QStringLiteral("/a"), "old");
    FileTest::writeFile(target + QStringLiteral("/keep"), "keep");
    FS::CopyOverwriteRecursive(source, target);
    EXPECT_EQ(FileTest::tree(target), names({"a", "keep", "sub/", "sub/b"}));
    EXPECT_EQ(FileTest::readFile(target + QStringLiteral("/a")), QByteArray("a"));

    // Copying a folder onto itself or into its own subfolder does nothing and does not throw,
    // unlike CopyFolder, which refuses the latter. A replacement that removed the old file first
    // would destroy the only copy here, so the content of a is checked too.
    FS::CopyOverwriteRecursive(source, source);
    FS::CopyOverwriteRecursive(source, source + QStringLiteral("/sub"));
    EXPECT_EQ(FileTest::tree(source), names({"a", "sub/", "sub/b"}));
    EXPECT_EQ(FileTest::readFile(source + QStringLiteral("/a")), QByteArray("a"));
}

// The refused calls run first and on the same tree, so the final move also shows that none of them
// disturbed the source.
TEST(MoveFolderPlain, RenameAndRefusals)
{
    const QString root = TestSupport::makeTempFolder();
    const QString source = root + QStringLiteral("/src");
    makeTree(source, {"a", ".hidden"});
    QDir().mkpath(root + QStringLiteral("/present"));
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { FS::MoveFolder(QStringLiteral("src"), root + QStringLiteral("/new")); },
         "Paths of source and target folders must be absolute paths."},
        {[&] { FS::MoveFolder(source, root + QStringLiteral("/present")); }, "The target folder must not exist."},
        {[&] { FS::MoveFolder(root + QStringLiteral("/missing"), root + QStringLiteral("/new")); },
         "The source folder must exist."},
        {[&] { FS::MoveFolder(source, source + QStringLiteral("/in")); },
         "The target folder must not lie inside the source folder."},
    };
    for (const auto& [call, message] : cases)
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(call), QString::fromLatin1(message));
    EXPECT_EQ(FileTest::tree(root), names({"present/", "src/", "src/.hidden", "src/a"}));

    // A move takes hidden files along, whereas CopyFolder leaves them behind.
    FS::MoveFolder(source, root + QStringLiteral("/moved"));
    EXPECT_EQ(FileTest::tree(root), names({"moved/", "moved/.hidden", "moved/a", "present/"}));
}

// Puts the source in the temporary folder and the target on another volume, so that a rename is
// impossible and the move has to copy and then remove. The source holds what a plain copy would
// drop or could get wrong: hidden names and a symbolic link.
class MoveAcrossVolumes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = TestSupport::makeTempFolder();
        other = otherVolumeFolder(root);
        // A skip in SetUp also keeps the test body from running, so the bodies may rely on a
        // second volume being there.
        if (!other)
            GTEST_SKIP() << "no second volume";
        source = root + QStringLiteral("/src");
        target = other->path() + QStringLiteral("/dst");
        makeTree(source, {"a.im7", "sub/b.im7", ".originalSetName", ".meta/x"});
        // The link holds the relative text sub, so it still leads to the sub beside it once the
        // whole tree has moved.
        ASSERT_TRUE(QFile::link(QStringLiteral("sub"), source + QStringLiteral("/link")));
        // The link is listed without a slash and without content, that is, as a link and not as
        // the folder it leads to.
        expected = names({".meta/", ".meta/x", ".originalSetName", "a.im7", "link", "sub/", "sub/b.im7"});
    }

    QString root, source, target;
    // Owns the target's parent folder; whatever a test has moved there is deleted together with
    // this object.
    std::unique_ptr<QTemporaryDir> other;
    QStringList expected;
};

TEST_F(MoveAcrossVolumes, PlainMoveTakesEverything)
{
    FS::MoveFolder(source, target);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(FileTest::tree(target), expected);
    // symLinkTarget gives an absolute path, worked out from where the link lies. The moved link
    // must therefore lead into the new tree; one rewritten to the source's path would point at a
    // folder that is gone.
    EXPECT_EQ(QFile::symLinkTarget(target + QStringLiteral("/link")), target + QStringLiteral("/sub"));
    EXPECT_EQ(FileTest::readFile(target + QStringLiteral("/.meta/x")), QByteArray(".meta/x"));
}

TEST_F(MoveAcrossVolumes, ProgressMoveTakesEverything)
{
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    Recorder recorder(feedback);
    FS::MoveFolder(source, target, control, feedback);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(FileTest::tree(target), expected);
    // Fatal on purpose: back() on an empty vector is undefined.
    ASSERT_FALSE(recorder.progress.empty());
    EXPECT_DOUBLE_EQ(recorder.progress.back(), 100.0);
    // Equal neighbours are allowed, but progress must not go backwards between copying and
    // removing.
    EXPECT_TRUE(std::is_sorted(recorder.progress.begin(), recorder.progress.end()));
}

// The source may be removed only after a complete copy. A cancelled move returns without an
// exception, so the caller cannot tell from the call alone that nothing was moved.
TEST_F(MoveAcrossVolumes, CancelledMoveKeepsTheSource)
{
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    control.cancel();
    FS::MoveFolder(source, target, control, feedback);
    EXPECT_EQ(FileTest::tree(source), expected);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(MoveAcrossVolumes, WhatWasNotCopiedStaysAndIsReported)
{
    // A pipe is not copied, so it must not be removed, and the move is incomplete.
    ASSERT_EQ(::mkfifo(QFile::encodeName(source + QStringLiteral("/pipe")).constData(), 0600), 0);
    // The exception arrives after the copying is done. By then the copied entries are gone from
    // the source, which is left with the pipe alone, while the target holds everything else.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { FS::MoveFolder(source, target); }),
              QStringLiteral("Could not remove source folder."));
    EXPECT_EQ(FileTest::tree(source), names({"pipe"}));
    EXPECT_EQ(FileTest::tree(target), expected);

    // The second round uses the overload with progress. It needs a fresh target, as the first now
    // exists, and a new file c, as only the pipe is left in the source.
    const QString second = other->path() + QStringLiteral("/second");
    makeTree(source, {"c"});
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    // Both overloads leave the same state behind but differ in exception type and text.
    EXPECT_EQ(thrownMessage<RTE::LogicError>([&] { FS::MoveFolder(source, second, control, feedback); }),
              QStringLiteral("Could not remove the folder: ") + source);
    EXPECT_EQ(FileTest::tree(source), names({"pipe"}));
    EXPECT_EQ(FileTest::tree(second), names({"c"}));
}

// A rename handles the tree as one unit, so there are no entries to report and the recorder stays
// empty.
TEST(MoveFolderProgress, SameVolumeIsARename)
{
    const QString root = TestSupport::makeTempFolder();
    makeTree(root + QStringLiteral("/src"), {"a"});
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    Recorder recorder(feedback);
    FS::MoveFolder(root + QStringLiteral("/src"), root + QStringLiteral("/dst"), control, feedback);
    EXPECT_TRUE(recorder.progress.empty());
    EXPECT_EQ(FileTest::tree(root), names({"dst/", "dst/a"}));
    // Here one message covers both a missing source and an existing target. The rows build on the
    // move above: dst exists by now, and the last row names its parent as target.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { FS::MoveFolder(QString(), root, control, feedback); },
         "The source folder and the target folder name must not be empty."},
        {[&] { FS::MoveFolder(QStringLiteral("dst"), root + QStringLiteral("/x"), control, feedback); },
         "Source and target folders must be absolute paths."},
        {[&] { FS::MoveFolder(root + QStringLiteral("/missing"), root + QStringLiteral("/x"), control, feedback); },
         "The source folder must exist and target folder must not exist."},
        {[&] { FS::MoveFolder(root + QStringLiteral("/dst"), root, control, feedback); },
         "The source folder must exist and target folder must not exist."},
    };
    for (const auto& [call, message] : cases)
        EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>(call), QString::fromLatin1(message));
}

// Covers both overloads with two kinds of refusal, four cases in all. A refused rename on the same
// volume must end in an error, not in the copy-and-remove road used between volumes.
TEST(MoveFolderOnOneVolume, ARenameThatIsRefusedCopiesNothingAndKeepsTheSourceWhole)
{
    // As the unprivileged account a folder cannot be renamed out of a write-protected
    // folder, nor when it is write-protected itself. A copy and removal in its place would
    // stop half way: the source's files removed, the folder left, the copy elsewhere.
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "needs root to act as the unprivileged account";
    // One combination: the folder that loses its write permission, relative to the test folder,
    // and which overload is called.
    struct Case
    {
        const char* locked;
        bool withProgress;
    };
    // Locking in forbids taking the entry src out of it. Locking in/src has the same effect for
    // another reason: moving a folder to a new parent changes its own entry for the parent, which
    // needs write permission on the folder itself.
    const Case cases[] = {{"in", false}, {"in", true}, {"in/src", false}, {"in/src", true}};
    for (const Case& c : cases)
    {
        const std::string what = std::string(c.locked) + " write-protected" + (c.withProgress ? ", with progress" : "");
        TestSupport::UnprivilegedFolder place;
        const QString root = place.path();
        makeTree(root + QStringLiteral("/in/src"), {"a.im7", "sub/b.im7", ".meta/x"});
        QDir().mkpath(root + QStringLiteral("/out"));
        // Comes after the tree is built, because anything created later in this process would
        // belong to root.
        place.handOver();
        const QByteArray locked = QFile::encodeName(root + QLatin1Char('/') + QLatin1String(c.locked));
        // Mode 0555 takes write permission from the owner as well but leaves reading and entering,
        // so the move can still examine the source.
        ASSERT_EQ(::chmod(locked.constData(), 0555), 0) << what;
        const QStringList before = FileTest::tree(root);
        const QString source = root + QStringLiteral("/in/src");
        const QString target = root + QStringLiteral("/out/dst");

        QByteArray reply;
        try
        {
            reply = TestSupport::runUnprivileged([&] {
                const std::optional<QString> message = thrownMessage<RTE::Exception>([&] {
                    if (c.withProgress)
                    {
                        RTE::ActivityControl control;
                        RTE::ActivityFeedback feedback;
                        FS::MoveFolder(source, target, control, feedback);
                    }
                    else
                    {
                        FS::MoveFolder(source, target);
                    }
                });
                // A move that wrongly succeeds yields this marker, which cannot equal the expected
                // message.
                return message ? message->toUtf8() : QByteArray("<none>");
            });
        }
        catch (const std::exception& error)
        {
            // A failure of the helper itself becomes the reply, so it shows up in the comparison
            // and the permissions are still restored below.
            reply = error.what();
        }
        ::chmod(locked.constData(), 0755);

        EXPECT_EQ(QString::fromUtf8(reply),
                  QStringLiteral("Could not move the folder '%1' to '%2': Permission denied").arg(source, target))
            << what;
        // Equality also proves that out/ is still empty, so no copy was begun.
        EXPECT_EQ(FileTest::tree(root), before) << what;
    }
}

// Sets two functions side by side: RemoveDirectory takes a whole tree, hidden files included,
// while RemoveFolder does so only when its flag is true and otherwise accepts just an empty
// folder.
TEST(RemoveFolders, PlainRemoval)
{
    const QString root = TestSupport::makeTempFolder();
    makeTree(root, {"tree/.originalSetName", "tree/sub/a", "full/a", "elsewhere/keep"});
    QDir().mkpath(root + QStringLiteral("/empty"));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/elsewhere"), root + QStringLiteral("/link")));

    EXPECT_EQ(thrownMessage<RTE::Exception>([] { FS::RemoveDirectory(QString()); }),
              QStringLiteral("No directory given to delete."));
    FS::RemoveDirectory(root + QStringLiteral("/tree"));
    // A missing folder counts as already removed in both functions; only an empty name given to
    // RemoveDirectory is an error.
    FS::RemoveDirectory(root + QStringLiteral("/missing"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { FS::RemoveFolder(root + QStringLiteral("/full"), false); }),
              QStringLiteral("Could not remove folder: ") + root + QStringLiteral("/full"));
    FS::RemoveFolder(root + QStringLiteral("/empty"), false);
    FS::RemoveFolder(root + QStringLiteral("/missing"), true);
    // A link to a folder goes as a link; what it points at stays.
    FS::RemoveFolder(root + QStringLiteral("/link"), true);
    EXPECT_EQ(FileTest::tree(root), names({"elsewhere/", "elsewhere/keep", "full/", "full/a"}));
    FS::RemoveFolder(root + QStringLiteral("/full"), true);
    EXPECT_EQ(FileTest::tree(root), names({"elsewhere/", "elsewhere/keep"}));
}

TEST(RemoveFolders, WithProgress)
{
    const QString root = TestSupport::makeTempFolder();
    const QString folder = root + QStringLiteral("/set");
    makeTree(folder, {"b", "sub/a", ".hidden"});
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    Recorder recorder(feedback);
    // With the last argument true the hidden file survives, and with it the folder set; the later
    // call with false removes both.
    FS::RemoveFolder(folder, control, feedback, true);
    EXPECT_EQ(FileTest::tree(root), names({"set/", "set/.hidden"}));
    // Fatal, because the lines below index into the list. The steps are thirds, 33.3 and 66.7, and
    // the last two reports both stand at 100.
    ASSERT_EQ(recorder.progress.size(), 4u);
    EXPECT_NEAR(recorder.progress[0], 100.0 / 3, 1e-9);
    EXPECT_NEAR(recorder.progress[1], 200.0 / 3, 1e-9);
    EXPECT_EQ(recorder.progress[2], 100.0);
    EXPECT_EQ(recorder.progress[3], 100.0);
    // Files are reported before folders, by bare name and not by relative path as in a copy. The
    // name set appears although that folder is still there.
    EXPECT_EQ(recorder.messages, names({"b", "a", "set", "sub"}));

    FS::RemoveFolder(folder, control, feedback, false);
    EXPECT_TRUE(FileTest::tree(root).isEmpty());

    // An empty name and a missing folder are both accepted quietly, while a relative path is
    // refused.
    FS::RemoveFolder(QString(), control, feedback, false);
    FS::RemoveFolder(root + QStringLiteral("/missing"), control, feedback, false);
    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>(
                  [&] { FS::RemoveFolder(QStringLiteral("rel"), control, feedback, false); }),
              QStringLiteral("The folder must be an absolute path."));

    makeTree(folder, {"x", "y"});
    control.cancel();
    // Cancelling is noticed after an entry has been removed, so x is gone and y stays. The call
    // returns without an exception.
    FS::RemoveFolder(folder, control, feedback, false);
    EXPECT_EQ(FileTest::tree(root), names({"set/", "set/y"}));
}
} // namespace
