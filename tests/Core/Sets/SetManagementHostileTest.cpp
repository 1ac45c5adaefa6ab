// The factory's management calls against what a careless or hostile caller hands them
// beyond the spellings of the source: sources named with a trailing "/" or their ".set"
// file, targets that are no set (a folder of the user's, a file, a dangling link, a link to
// the source, the root), sub-folders that cannot be deleted, and disks that fill up during a
// copy. Each row compares the folder tree around source and target before and after the
// call: a call that reports failure leaves the tree as it was, a call that is done changes
// exactly what it names, and no call throws.

#include "FolderTree.h"
#include "MultiSetKinds.h"
#include "SetFileTestSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetTrashCan.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"

#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetTest::difference;
using SetTest::folderTree;
using SetTest::moved;
using SetTest::ofSet;
using SetTest::Tree;
using SetTest::writeBytes;

namespace
{
// Gives a reference to the one factory instance, so the rows of all tables below work on the same
// object and whatever state it keeps carries over from row to row.
C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

//! Parameter files below the set are masked: a copy or rename empties the title.
Tree maskedMetadata(Tree tree, const QString& set)
{
    // The tree came in by value, so the caller's snapshot keeps its real contents. The names stay
    // and just the bytes are replaced: a missing or surplus ".set" entry still shows as a
    // difference, while a changed title does not.
    for (auto& [name, bytes] : tree)
        if (ofSet(name, set) && name.endsWith(QLatin1String(".set")))
            bytes = "<parameters>";
    return tree;
}

// Builds the tree expected after a copy: everything from before, plus each entry of the source
// again under the target's name. With from "dir/S" (5 characters) and to "dir/T", the entry
// "dir/S/B00001.im7" gives mid(5) = "/B00001.im7" and lands as "dir/T/B00001.im7". The result is
// masked for the target, so the actual tree has to go through maskedMetadata with the same target
// before the two are compared.
Tree copied(const Tree& before, const QString& from, const QString& to)
{
    Tree result = before;
    // The loop runs over the untouched snapshot and writes into the copy, so entries just added
    // are not visited and copied again.
    for (const auto& [name, bytes] : before)
        if (ofSet(name, from))
            result[to + name.mid(from.size())] = bytes;
    return maskedMetadata(result, to);
}

// Creates a set of two buffers for the tests to work on. The ASSERT macros need a function
// returning void, and a failure in here leaves just this helper: the calling test runs on with
// whatever was made so far.
void makeNative(const QString& path)
{
    const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    ASSERT_TRUE(set->IsOpen()) << path.toStdString();
    set->Close();
    // The buffers are short texts put in as plain files after Close. That is enough here, since
    // the tests compare bytes or count buffers and do not decode an image.
    ASSERT_TRUE(writeBytes(path + QStringLiteral("/B00001.im7"), "first buffer"));
    ASSERT_TRUE(writeBytes(path + QStringLiteral("/B00002.im7"), "second buffer"));
}

// Runs a call with the given folder as working folder, which is what gives relative names such as
// "S" or ".." their meaning. The working folder belongs to the whole process, so it is put back on
// both ways out.
bool runIn(const QString& folder, const std::function<bool()>& call)
{
    const QString current = QDir::currentPath();
    QDir::setCurrent(folder);
    bool result = false;
    try
    {
        result = call();
    }
    catch (...)
    {
        // Put back before the exception goes on; otherwise the following tests would resolve
        // relative names in this row's temporary folder. The rethrow lets the ASSERT_NO_THROW
        // around runIn see the exception.
        QDir::setCurrent(current);
        throw;
    }
    QDir::setCurrent(current);
    return result;
}

// Decides two things in the test: which field of a row becomes the second argument (Rename takes a
// bare name, the others a path), and whether the source is expected to be still there afterwards
// (Copy) or gone (Move, Rename).
enum class Family
{
    Move,
    Copy,
    Rename,
};

// Wraps one overload of the factory so that calls with different parameter lists can run through
// the same loop.
struct Call
{
    const char* name;
    Family family;
    // The strings reach the factory exactly as spelled in the row, with no cleaning of slashes or
    // suffixes. For Rename the second one is the new name, not a path.
    std::function<bool(const QString& source, const QString& target)> run;
};

const std::vector<Call>& calls()
{
    // These are static so that the lambdas can use them without a capture, and so that they
    // outlive this function: the table is kept and its calls run later. All rows share the same
    // two objects.
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    static const std::vector<Call> all = {
        {"Copy merge", Family::Copy, [](auto& s, auto& t) { return F().Copy(s, t, true, false); }},
        {"Copy replace", Family::Copy, [](auto& s, auto& t) { return F().Copy(s, t, true, true); }},
        {"Copy with control", Family::Copy,
         [](auto& s, auto& t) { return F().Copy(s, t, control, feedback, true, true); }},
        {"CopyMultiSet", Family::Copy, [](auto& s, auto& t) { return F().CopyMultiSet(s, t); }},
        {"Move", Family::Move, [](auto& s, auto& t) { return F().Move(s, t, true); }},
        {"Move with control", Family::Move, [](auto& s, auto& t) { return F().Move(s, t, control, feedback, true); }},
        {"Rename", Family::Rename, [](auto& s, auto& t) { return F().Rename(s, t); }},
    };
    return all;
}

// ---------------------------------------------------------------------------------------
// Sources and targets. {D} is the folder of the set S, the working folder of the calls.

struct Row
{
    const char* name;
    QString source;               //!< how the source is named
    QString target;               //!< the target of Copy and Move
    // Used in place of target when the call's family is Rename, so both fields have to describe
    // the same case.
    QString newName;              //!< the new name of Rename
    std::optional<QString> lands; //!< where the set goes below {D}; none: refused
};

// Spellings with ".set" are accepted and land on the plain name: the target "{D}/T.set" becomes
// the set T, not a set "T.set". A trailing slash is refused on either side, even where the name
// without it would do. The relative names work because the test makes {D} the working folder.
const std::vector<Row>& rows()
{
    static const std::vector<Row> all = {
        {"the source with a trailing slash", "{D}/S/", "{D}/T", "T", std::nullopt},
        {"the source named by its parameter file", "{D}/S.set", "{D}/T", "T", QStringLiteral("T")},
        {"a relative source", "S", "T", "T", QStringLiteral("T")},
        {"a target named by its parameter file", "{D}/S", "{D}/T.set", "T.set", QStringLiteral("T")},
        {"a target that is a folder of the user's", "{D}/S", "{D}/plain", "plain", std::nullopt},
        {"a target that is a file", "{D}/S", "{D}/notes.txt", "notes.txt", std::nullopt},
        {"a target that is a dangling link", "{D}/S", "{D}/dangling", "dangling", std::nullopt},
        {"a target that is a link to the source", "{D}/S", "{D}/toS", "toS", std::nullopt},
        {"a target with a trailing slash", "{D}/S", "{D}/T/", "T/", std::nullopt},
        {"the root", "{D}/S", "/", "/", std::nullopt},
        {"..", "{D}/S", "..", "..", std::nullopt},
        {"a target in a missing folder", "{D}/S", "{D}/missing/T", "missing/T", std::nullopt},
    };
    return all;
}

// The text is taken by value because replace changes it in place. A row without the placeholder
// comes back unchanged and so stays relative: "{D}/S" becomes an absolute path, "S" remains "S".
QString expand(QString text, const QString& dir)
{
    return text.replace(QStringLiteral("{D}"), dir);
}

// Seven calls times twelve rows make 84 combinations. Each one builds its own folder, because an
// accepted call changes the tree and would spoil the starting point of the next.
TEST(SetManagementHostile, SourcesAndTargetsThatAreNoPlainSetNames)
{
    for (const Call& call : calls())
    {
        for (const Row& row : rows())
        {
            SCOPED_TRACE(std::string(call.name) + " / " + row.name);
            const QString root = TestSupport::makeTempFolder();
            // The set lies one level below the root of the snapshot, so anything a call leaves in
            // the parent, for instance with the target "..", shows up in the comparison as well.
            const QString dir = root + QStringLiteral("/dir");
            ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/plain")));
            ASSERT_TRUE(writeBytes(dir + QStringLiteral("/plain/mine.txt"), "the user's file"));
            ASSERT_TRUE(writeBytes(dir + QStringLiteral("/notes.txt"), "the user's notes"));
            // The first argument is what the link leads to, the second the link itself. "nowhere"
            // is not created at any point, so this link stays dangling.
            ASSERT_TRUE(QFile::link(dir + QStringLiteral("/nowhere"), dir + QStringLiteral("/dangling")));
            // Made before S exists, so it dangles for a moment; makeNative on the next line gives
            // it its target.
            ASSERT_TRUE(QFile::link(dir + QStringLiteral("/S"), dir + QStringLiteral("/toS")));
            makeNative(dir + QStringLiteral("/S"));
            // Taken once everything is set up and before the call, so that whatever differs later
            // is the call's doing.
            const Tree before = folderTree(root);
            const QString source = expand(row.source, dir);
            const QString target = expand(call.family == Family::Rename ? row.newName : row.target, dir);
            bool result = false;
            ASSERT_NO_THROW(result = runIn(dir, [&] { return call.run(source, target); }));
            const Tree after = folderTree(root);
            if (!row.lands)
            {
                // A refusal needs both: the result false and an identical tree. No masking here,
                // so even the contents of the parameter files must be the same bytes.
                EXPECT_FALSE(result);
                EXPECT_TREE(before, after);
                continue;
            }
            EXPECT_TRUE(result);
            // Names in a tree are relative to the folder it was taken of, here the root. A row
            // landing at "T" is therefore looked up as "dir/T".
            const QString to = QStringLiteral("dir/") + *row.lands;
            // After a copy the source must still be there, so the expectation adds entries; after
            // a move or rename the entries of dir/S are expected under the new name instead. Both
            // sides are masked for the target alone, which means that a copy altering the source's
            // parameter file is still noticed.
            if (call.family == Family::Copy)
                EXPECT_TREE(copied(before, QStringLiteral("dir/S"), to), maskedMetadata(after, to));
            else
                EXPECT_TREE(maskedMetadata(moved(before, QStringLiteral("dir/S"), to), to), maskedMetadata(after, to));
        }
    }
}

// ---------------------------------------------------------------------------------------
// Removals of a set holding a link that leads out of it, and of a set a part of which
// cannot be deleted.

struct Removal
{
    const char* name;
    std::function<bool(const QString& root, const QString& path)> run;
};

// The ways to delete a set without a trash can: by path, by path with an error text, with control
// objects, and as a list of one. The null pointer stands where other tests pass a trash can.
const std::vector<Removal>& removals()
{
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    static const std::vector<Removal> all = {
        {"Remove(path)", [](auto&, auto& p) { return F().Remove(p); }},
        {"Remove(path, errorText)",
         [](auto&, auto& p) {
             // Needed to reach this overload. The text is not compared; the result and the tree
             // are what count.
             QString errorText;
             return F().Remove(p, errorText);
         }},
        {"Remove with control", [](auto&, auto& p) { return F().Remove(p, control, feedback, nullptr); }},
        {"list Remove", [](auto&, auto& p) { return F().Remove(QList<QString>{p}, control, feedback, nullptr); }},
    };
    return all;
}

TEST(SetManagementHostile, ARemovalLeavesWhatLinksInsideTheSetLeadTo)
{
    for (const Removal& removal : removals())
    {
        SCOPED_TRACE(removal.name);
        const QString root = TestSupport::makeTempFolder();
        const QString dir = root + QStringLiteral("/dir");
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/outside/deeper")));
        // This file is reachable through both links made below. A removal that followed either
        // link would delete it, and the comparison at the end would miss it.
        ASSERT_TRUE(writeBytes(root + QStringLiteral("/outside/deeper/mine.txt"), "the user's file"));
        makeNative(dir + QStringLiteral("/S"));
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/outside"), dir + QStringLiteral("/S/absolute")));
        // A relative link is resolved from the folder it lies in: from root/dir/S, "../.." is
        // root, so this leads to root/outside/deeper.
        ASSERT_TRUE(QFile::link(QStringLiteral("../../outside/deeper"), dir + QStringLiteral("/S/relative")));
        const Tree before = folderTree(root);
        bool result = false;
        ASSERT_NO_THROW(result = removal.run(root, dir + QStringLiteral("/S")));
        EXPECT_TRUE(result);
        // The links are no entries of the set's: they stay as links in the folder, which
        // stays with them; what they lead to is untouched.
        Tree expected = before;
        // Takes out of the snapshot what a removal should delete. Folders are listed with a
        // trailing "/" and links as "name -> target", so the three exceptions are the set's folder
        // itself and the two links; the buffers go. The links are matched by their beginning
        // because the rest of the entry is the path they lead to.
        std::erase_if(expected, [](const auto& entry) {
            return ofSet(entry.first, QStringLiteral("dir/S")) && entry.first != QStringLiteral("dir/S/") &&
                   !entry.first.startsWith(QLatin1String("dir/S/absolute -> ")) &&
                   !entry.first.startsWith(QLatin1String("dir/S/relative -> "));
        });
        EXPECT_TREE(expected, folderTree(root));
    }
}

// One part of the set is made impossible to delete while the rest is not. A removal that simply
// started deleting would fail halfway and leave a damaged set; the test expects false and every
// entry still in place.
TEST(SetManagementHostile, ARemovalThatCannotDeleteEverythingDeletesNothing)
{
    // Root is not held back by permission bits, so the chmod below would stop nothing for it. The
    // removal has to run as another user, and switching to one takes root.
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "the unprivileged account is reached from root";
    for (const Removal& removal : removals())
    {
        SCOPED_TRACE(removal.name);
        TestSupport::UnprivilegedFolder folder;
        const QString dir = folder.path();
        const QString set = dir + QStringLiteral("/S");
        makeNative(set);
        ASSERT_TRUE(QDir().mkpath(set + QStringLiteral("/locked")));
        ASSERT_TRUE(writeBytes(set + QStringLiteral("/locked/B00003.im7"), "third buffer"));
        // Comes after the last file is made and before the chmod, so the mode set next is the one
        // in force during the call.
        folder.handOver();
        // With 0555 the folder can be listed and entered but not written. Deleting a file needs
        // write permission on the folder that holds it, so B00003.im7 cannot be removed whatever
        // its own mode is, whereas B00001.im7 and B00002.im7 are not blocked.
        ASSERT_EQ(::chmod(QFile::encodeName(set + QStringLiteral("/locked")).constData(), 0555), 0);
        const Tree before = folderTree(dir);
        // The outcome travels as text, the form in which runUnprivileged hands back what the body
        // returned. The expectations are checked out here, in the test itself.
        const QByteArray reply =
            TestSupport::runUnprivileged([&]() -> QByteArray { return removal.run(dir, set) ? "true" : "false"; });
        EXPECT_EQ(reply.toStdString(), "false");
        EXPECT_TREE(before, folderTree(dir));
        ::chmod(QFile::encodeName(set + QStringLiteral("/locked")).constData(), 0755);
    }
}

// ---------------------------------------------------------------------------------------
// A copy that fills the disk leaves nothing behind.

TEST(SetManagementHostile, ACopyThatFillsTheDiskLeavesNothingBehind)
{
    for (const Call& call : calls())
    {
        // Four of the seven calls are copies; moves and renames are left out.
        if (call.family != Family::Copy)
            continue;
        SCOPED_TRACE(call.name);
        const QString root = TestSupport::makeTempFolder();
        const QString dir = root + QStringLiteral("/dir");
        makeNative(dir + QStringLiteral("/S"));
        // The 64 KiB buffer is twice the limit of 32 KiB set below, while the other two hold a few
        // bytes each. Small files can thus be written before the copy fails on this one, which is
        // the half-done state that has to be undone.
        ASSERT_TRUE(writeBytes(dir + QStringLiteral("/S/B00003.im7"), QByteArray(64 * 1024, 'x')));
        // The target already holds a set, so the failed copy must not just clean up its own files
        // but leave the former T complete.
        makeNative(dir + QStringLiteral("/T"));
        const Tree before = folderTree(root);
        // Starts as true, the opposite of what is expected, so the check below cannot pass on the
        // initial value.
        bool result = true;
        {
            // The limit lives in this inner block, so it covers the call but not the comparison or
            // the set-up of the next row.
            const TestSupport::FileSizeLimit limit(32 * 1024);
            ASSERT_TRUE(limit.active());
            ASSERT_NO_THROW(result = call.run(dir + QStringLiteral("/S"), dir + QStringLiteral("/T")));
        }
        EXPECT_FALSE(result);
        EXPECT_TREE(before, folderTree(root));
    }
}

// ---------------------------------------------------------------------------------------
// Hiding and showing a set writes and removes only the set's own marker beside it; a name
// that names no set ("", ".", a folder with a trailing "/") touches nothing, such as a
// file manager's list of hidden files (".hidden") in the working folder or in that folder.

TEST(SetManagementHostile, HidingTouchesOnlyTheMarkerOfTheSetNamed)
{
    // The first four are relative to the working folder, the last two are the same folder by its
    // absolute path. Each is tried for hiding and for showing, twelve cases in all.
    const QString names[] = {"", ".", "./", "..", "{D}/", "{D}/."};
    for (const bool hide : {true, false})
    {
        for (const QString& name : names)
        {
            SCOPED_TRACE((hide ? "makeHidden " : "makeVisible ") + name.toStdString());
            const QString root = TestSupport::makeTempFolder();
            const QString dir = root + QStringLiteral("/dir");
            makeNative(dir + QStringLiteral("/S"));
            // The marker's name is the set's name with ".hidden" added, so a name that is empty or
            // ends in "/" would give exactly ".hidden". For "{D}/" that is the file in dir, for ""
            // the one in the working folder, which is dir too. Hiding would overwrite such a list
            // and showing would delete it; the differing texts make either visible.
            ASSERT_TRUE(writeBytes(root + QStringLiteral("/.hidden"), "the user's list of hidden files"));
            ASSERT_TRUE(writeBytes(dir + QStringLiteral("/.hidden"), "another list of hidden files"));
            ASSERT_TRUE(writeBytes(dir + QStringLiteral("/S/.hidden"), "a list inside the set"));
            const Tree before = folderTree(root);
            ASSERT_NO_THROW(runIn(dir, [&] {
                if (hide)
                    F().makeHidden(expand(name, dir), QStringLiteral("busy"));
                else
                    F().makeVisible(expand(name, dir));
                // runIn wants a bool, but these calls are judged by the tree alone, so the value
                // means nothing.
                return true;
            }));
            EXPECT_TREE(before, folderTree(root));
        }
    }
    // The set named is hidden and shown by its marker beside it.
    const QString root = TestSupport::makeTempFolder();
    makeNative(root + QStringLiteral("/S"));
    const Tree before = folderTree(root);
    // Hidden by a relative name and shown again by the absolute path: both spellings have to lead
    // to the same marker, or the last comparison finds it still there.
    runIn(root, [] {
        F().makeHidden(QStringLiteral("S"), QStringLiteral("busy"));
        return true;
    });
    Tree hidden = before;
    // The marker lies beside the set's folder, not in it, and holds the text given to makeHidden.
    // Nothing else may differ from the snapshot.
    hidden[QStringLiteral("S.hidden")] = "busy";
    EXPECT_TREE(hidden, folderTree(root));
    F().makeVisible(root + QStringLiteral("/S"));
    EXPECT_TREE(before, folderTree(root));
}

// ---------------------------------------------------------------------------------------
// Calls refused by the system (a read-only folder) as an unprivileged user report failure
// and leave everything as it was; a copy out of a read-only folder is done.

TEST(SetManagementHostile, AReadOnlyFolderRefusesEveryCallThatWouldChangeIt)
{
    // Permission bits do not bind root, so run as root the calls would succeed and the test would
    // say nothing.
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "the unprivileged account is reached from root";
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    struct Case
    {
        const char* name;
        std::function<bool(const QString& dir, const QString& free)> run;
        // Whether the call is expected to succeed. It is true just for the copy out of the folder,
        // which needs to read there but not to write.
        bool done;
    };
    // The first argument is the read-only folder holding S, the second a writable one holding the
    // set O and an empty trash folder. The rows cover the read-only folder as source, as target
    // and as both.
    const Case cases[] = {
        {"Move in the folder", [](auto& d, auto&) { return F().Move(d + "/S", d + "/T", true); }, false},
        {"Move out of the folder", [](auto& d, auto& o) { return F().Move(d + "/S", o + "/T", true); }, false},
        {"Move with control out of the folder",
         [](auto& d, auto& o) { return F().Move(d + "/S", o + "/T", control, feedback, true); }, false},
        {"Move another set over one in the folder", [](auto& d, auto& o) { return F().Move(o + "/O", d + "/S", true); },
         false},
        {"Rename", [](auto& d, auto&) { return F().Rename(d + "/S", "T"); }, false},
        {"Copy replace over a set in the folder",
         [](auto& d, auto& o) { return F().Copy(o + "/O", d + "/S", true, true); }, false},
        {"Copy merge over a set in the folder",
         [](auto& d, auto& o) { return F().Copy(o + "/O", d + "/S", true, false); }, false},
        {"CopyMultiSet over a set in the folder", [](auto& d, auto& o) { return F().CopyMultiSet(o + "/O", d + "/S"); },
         false},
        {"Copy into the folder", [](auto& d, auto&) { return F().Copy(d + "/S", d + "/T", true, true); }, false},
        {"Remove(path)", [](auto& d, auto&) { return F().Remove(d + "/S"); }, false},
        {"Remove with control", [](auto& d, auto&) { return F().Remove(d + "/S", control, feedback, nullptr); }, false},
        {"Remove into a trash can",
         [](auto& d, auto& o) {
             // Built inside the lambda, so the trash can is set up under the same unprivileged
             // account as the removal that uses it.
             const auto trashCan = std::make_shared<SetApi::SetTrashCan>(o + "/trash", QString(), false, false);
             return trashCan->isValid() && F().Remove(d + "/S", control, feedback, trashCan);
         },
         false},
        {"Copy out of the folder", [](auto& d, auto& o) { return F().Copy(d + "/S", o + "/T", true, true); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSupport::UnprivilegedFolder folder;
        const QString dir = folder.path() + QStringLiteral("/dir");
        const QString free = folder.path() + QStringLiteral("/free");
        makeNative(dir + QStringLiteral("/S"));
        makeNative(free + QStringLiteral("/O"));
        ASSERT_TRUE(QDir().mkpath(free + QStringLiteral("/trash")));
        folder.handOver();
        // Just dir itself loses its write permission; S inside keeps its mode. Names in dir cannot
        // be added, renamed or removed, but files in dir/S may still be changeable. A call that
        // empties or fills S before it meets the refusal would leave a half-changed set, which the
        // tree comparison brings to light.
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0555), 0);
        const Tree before = folderTree(folder.path());
        const QByteArray reply = TestSupport::runUnprivileged([&]() -> QByteArray {
            bool result = false;
            try
            {
                result = c.run(dir, free);
            }
            catch (const std::exception& error)
            {
                // Turned into a reply of its own, so that an exception shows up with its message
                // in the comparison with "true" or "false" instead of getting lost.
                return QByteArray("threw: ") + error.what();
            }
            return result ? "true" : "false";
        });
        ::chmod(QFile::encodeName(dir).constData(), 0755);
        const Tree after = folderTree(folder.path());
        if (!c.done)
        {
            EXPECT_EQ(reply.toStdString(), "false");
            Tree expected = before;
            EXPECT_TREE(expected, after);
        }
        else
        {
            EXPECT_EQ(reply.toStdString(), "true");
            // The source is compared unmasked and in full: the copy adds free/T and leaves dir and
            // the set O as they were.
            EXPECT_TREE(copied(before, QStringLiteral("dir/S"), QStringLiteral("free/T")),
                        maskedMetadata(after, QStringLiteral("free/T")));
        }
    }
}

// ---------------------------------------------------------------------------------------
// Moves and copies to another volume that fills up midway: false, the source whole, the
// target as it was, nothing left on the small volume.

//! Runs the body in a forked child and gives what it returned.
QByteArray inChild(const std::function<QByteArray()>& body)
{
    // The pipe is the one way back. After the fork the child works on its own copy of the memory,
    // so variables it changes and test failures it records do not reach the parent; the body has
    // to put its findings into the returned text.
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    // Text still waiting in the output buffers would be duplicated by the fork and could be
    // printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        QByteArray text;
        // An exception leaving this block would carry the child back into the test program, which
        // would then run on in two processes.
        try
        {
            text = body();
        }
        catch (const std::exception& error)
        {
            text = QByteArray("exception: ") + error.what();
        }
        // The child then ends with _exit, which skips the exit handlers and static destructors
        // that belong to the parent's run.
        const ssize_t written = ::write(channel[1], text.constData(), size_t(text.size()));
        (void)written;
        ::close(channel[1]);
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray text;
    char buffer[512];
    // read gives 0 only when no writing end is open any more, which is why the parent closes its
    // own copy first; otherwise this loop would wait forever. Reading comes before waitpid: a
    // child with more text than the pipe holds would block in write while the parent waited for it
    // to end.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Not an ordinary exit, such as death by a signal. What was read so far may be incomplete, so
    // it is dropped for this message.
    if (!WIFEXITED(status))
        return "the child ended abnormally";
    return text;
}

TEST(SetManagementHostile, AMoveOrCopyThatFillsAnotherVolumeLeavesBothAsTheyWere)
{
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "a second file system needs a private mount namespace, which needs root";
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    // Each call gets the source set and the folder of the small volume. "New" is a free name there
    // and "T" an existing set, while the list forms take the volume itself as the folder to put
    // the set into.
    const std::vector<std::pair<const char*, std::function<bool(const QString&, const QString&)>>> cases = {
        {"Move", [](auto& s, auto& v) { return F().Move(s, v + "/New", true); }},
        {"Move over a set", [](auto& s, auto& v) { return F().Move(s, v + "/T", true); }},
        {"Move with control", [](auto& s, auto& v) { return F().Move(s, v + "/New", control, feedback, true); }},
        {"list Move", [](auto& s, auto& v) { return F().Move(QList<QString>{s}, v, control, feedback, true); }},
        {"Copy replace over a set", [](auto& s, auto& v) { return F().Copy(s, v + "/T", true, true); }},
        {"Copy merge over a set", [](auto& s, auto& v) { return F().Copy(s, v + "/T", true, false); }},
        {"Copy with control", [](auto& s, auto& v) { return F().Copy(s, v + "/New", control, feedback, true, true); }},
        {"CopyMultiSet over a set", [](auto& s, auto& v) { return F().CopyMultiSet(s, v + "/T"); }},
        {"list Copy", [](auto& s, auto& v) { return F().Copy(QList<QString>{s}, v, control, feedback, false).first; }},
        {"Remove into a trash can there",
         [](auto& s, auto& v) {
             const auto trashCan = std::make_shared<SetApi::SetTrashCan>(v + "/trash", QString(), false, false);
             return trashCan->isValid() && F().Remove(s, control, feedback, trashCan);
         }},
    };
    for (const auto& [name, run] : cases)
    {
        SCOPED_TRACE(name);
        const QString root = TestSupport::makeTempFolder();
        const QString dir = root + QStringLiteral("/dir");
        const QString volume = root + QStringLiteral("/volume");
        ASSERT_TRUE(QDir().mkpath(volume));
        makeNative(dir + QStringLiteral("/S"));
        // 256 KiB cannot fit on the 128 KiB volume mounted below, however little else lies there.
        // The two small buffers can, so the call may get partway before it fails.
        ASSERT_TRUE(writeBytes(dir + QStringLiteral("/S/B00003.im7"), QByteArray(256 * 1024, 'x')));
        // run comes from a structured binding; the init capture gives the lambda an ordinary
        // variable holding a copy.
        const QByteArray outcome = inChild([&, run = run]() -> QByteArray {
            // The order matters. unshare gives the child a mount table of its own, and marking all
            // mounts private keeps later ones from spreading back to the rest of the system. Only
            // then is the small volume mounted, and it vanishes when the child, the last user of
            // that table, ends.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", QFile::encodeName(volume).constData(), "tmpfs", 0, "size=128k") != 0)
                return "skip: no private tmpfs";
            // The set T and the trash folder are made after the mount, since anything put into
            // this folder earlier would lie hidden beneath the new volume.
            makeNative(volume + QStringLiteral("/T"));
            QDir().mkpath(volume + QStringLiteral("/trash"));
            // Both snapshots are taken in the child: the parent does not see the mounted volume
            // and would find an empty folder there.
            const Tree before = folderTree(root);
            bool result = true;
            try
            {
                result = run(dir + QStringLiteral("/S"), volume);
            }
            catch (const std::exception& error)
            {
                return QByteArray("threw: ") + error.what();
            }
            // Gives an empty string for equal trees. The comparison is returned as text because an
            // expectation failing in the child would not count in the parent.
            const std::string differs = difference(before, folderTree(root));
            QByteArray text;
            if (result)
                text += "reported success; ";
            if (!differs.empty())
                text += QByteArray("trees differ:") + differs.c_str();
            return text;
        });
        // "skip: " has six characters, so mid(6) leaves the reason alone. The skip leaves the
        // whole test, not just this row.
        if (outcome.startsWith("skip: "))
            GTEST_SKIP() << outcome.mid(6).toStdString();
        // An empty text is the good outcome: the call reported failure and neither the source nor
        // the volume changed.
        EXPECT_EQ(outcome.toStdString(), "");
    }
}

// ---------------------------------------------------------------------------------------
// A multi set one of whose sub sets is a link (folder and parameter file) to a set outside
// its folder: moved to another depth or copied it opens with every sub set whole, removed
// it leaves the set outside as it was.

//! "n/m" for a multi set: its sub sets and how many of them open with two buffers.
std::string wholeness(const QString& path)
{
    // Opens the multi set afresh from disk, so what is counted is what the files say, not what an
    // object from the set-up remembers.
    const std::shared_ptr<I_Set> set = F().Open(path, true);
    if (!set || !set->IsOpen() || !SetApi::IsMultiSet(set))
        return "no multi set";
    const std::shared_ptr<SetApi::I_MultiSet> multi = SetApi::CastToMultiSet(set);
    unsigned int whole = 0;
    for (unsigned int i = 0; i < multi->GetSubSetCount(); ++i)
    {
        const std::shared_ptr<I_Set> sub = F().Open(multi->GetSubSetName(i), true);
        // Two is the number of buffers makeNative writes. A sub set that cannot be opened, or that
        // lost a buffer, adds 0: with two sub sets and one broken link the result is "2/1".
        whole += sub && sub->IsOpen() && sub->getSize() == 2 ? 1 : 0;
    }
    // Put together before Close, while the set that is asked for the count is still open.
    const std::string text = std::to_string(multi->GetSubSetCount()) + "/" + std::to_string(whole);
    set->Close();
    return text;
}

TEST(SetManagementHostile, AMultiSetWithALinkedSubSetKeepsItWhole)
{
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    struct Case
    {
        const char* name;
        std::function<bool(const QString& source, const QString& deeper)> run;
        QString result; //!< below deeper; empty: a removal
    };
    const Case cases[] = {
        {"Move", [](auto& s, auto& d) { return F().Move(s, d + "/T", true); }, "T"},
        {"Move with control", [](auto& s, auto& d) { return F().Move(s, d + "/T", control, feedback, true); }, "T"},
        {"list Move", [](auto& s, auto& d) { return F().Move(QList<QString>{s}, d, control, feedback, true); }, "M"},
        {"Copy", [](auto& s, auto& d) { return F().Copy(s, d + "/T", true, true); }, "T"},
        {"Copy with control", [](auto& s, auto& d) { return F().Copy(s, d + "/T", control, feedback, true, true); },
         "T"},
        {"list Copy", [](auto& s, auto& d) { return F().Copy(QList<QString>{s}, d, control, feedback, false).first; },
         "M"},
        {"CopyMultiSet", [](auto& s, auto& d) { return F().CopyMultiSet(s, d + "/T"); }, "T"},
        {"Remove(path)", [](auto& s, auto&) { return F().Remove(s); }, ""},
        {"Remove with control", [](auto& s, auto&) { return F().Remove(s, control, feedback, nullptr); }, ""},
    };
    for (const bool relative : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (relative ? " / relative links" : " / absolute links"));
            const QString root = TestSupport::makeTempFolder();
            const QString dir = root + QStringLiteral("/dir");
            // Two levels below dir, so that relative links have to be adapted. In dir/M,
            // "../../outside/E" leads to root/outside/E; the same text in dir/a/b/T would lead to
            // dir/a/outside/E, where nothing is. A call that carried the link over unchanged would
            // give "2/1".
            const QString deeper = dir + QStringLiteral("/a/b");
            ASSERT_TRUE(QDir().mkpath(deeper));
            makeNative(root + QStringLiteral("/outside/E"));
            const QString source = dir + QStringLiteral("/M");
            {
                const auto multi = SetApi::MultiSet::Create(source, QString(), I_Set::SET_TYPE_IMAGE);
                makeNative(source + QStringLiteral("/Sub1"));
                multi->AppendSubSet(QStringLiteral("Sub1"), {});
                // The relative form counts from inside M, the folder that holds the link, not from
                // the working folder.
                const QString to = relative ? QStringLiteral("../../outside/E") : root + QStringLiteral("/outside/E");
                ASSERT_TRUE(QFile::link(to, source + QStringLiteral("/L")));
                // A set consists of a folder and a parameter file beside it, so standing in for
                // one takes two links under the same base name.
                ASSERT_TRUE(QFile::link(to + QStringLiteral(".set"), source + QStringLiteral("/L.set")));
                multi->AppendSubSet(QStringLiteral("L"), {});
                multi->Close();
            }
            // Makes sure that the set-up itself is whole; otherwise a failure further down could
            // be taken for the call's fault.
            ASSERT_EQ(wholeness(source), "2/2");
            const Tree outside = folderTree(root + QStringLiteral("/outside"));
            bool result = false;
            ASSERT_NO_THROW(result = c.run(source, deeper));
            EXPECT_TRUE(result);
            // Holds for moves and removals too: the set behind the link is neither taken along nor
            // deleted.
            EXPECT_TREE(outside, folderTree(root + QStringLiteral("/outside")));
            if (c.result.isEmpty())
            {
                // A removal is judged by the parameter file being gone; whether the folder is
                // still there is not checked here.
                EXPECT_FALSE(QFileInfo::exists(source + QStringLiteral(".set")));
            }
            else
            {
                EXPECT_EQ(wholeness(deeper + QLatin1Char('/') + c.result), "2/2");
            }
            // The row's name decides whether the source must still be whole, so a copying row has
            // to keep "Copy" in its name to get this check.
            if (std::string(c.name).find("Copy") != std::string::npos)
            {
                EXPECT_EQ(wholeness(source), "2/2");
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Two sets whose names differ only in letter case (a file system that tells them apart):
// the factory compares names without letter case, so no call takes one for the other's
// target; a removal takes only the set named.

TEST(SetManagementHostile, SetsWhoseNamesDifferInLetterCaseStayApart)
{
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    struct Case
    {
        const char* name;
        std::function<bool(const QString& dir)> run;
        std::function<Tree(const Tree& before)> expected; //!< empty: refused
    };
    const Case cases[] = {
        {"Rename", [](auto& d) { return F().Rename(d + "/S", "s"); }, {}},
        {"Move", [](auto& d) { return F().Move(d + "/S", d + "/s", true); }, {}},
        {"Move with control", [](auto& d) { return F().Move(d + "/S", d + "/s", control, feedback, true); }, {}},
        {"Copy replace", [](auto& d) { return F().Copy(d + "/S", d + "/s", true, true); }, {}},
        {"Copy merge", [](auto& d) { return F().Copy(d + "/S", d + "/s", true, false); }, {}},
        {"CopyMultiSet", [](auto& d) { return F().CopyMultiSet(d + "/S", d + "/s"); }, {}},
        {"Remove(path)", [](auto& d) { return F().Remove(d + "/s"); },
         [](const Tree& before) {
             Tree expected = before;
             // Takes out the entries of the lower-case set alone; those of dir/S stay in the
             // expectation and have to survive the removal.
             std::erase_if(expected, [](const auto& entry) { return ofSet(entry.first, QStringLiteral("dir/s")); });
             return expected;
         }},
        {"Remove with control", [](auto& d) { return F().Remove(d + "/s", control, feedback, nullptr); },
         [](const Tree& before) {
             Tree expected = before;
             std::erase_if(expected, [](const auto& entry) { return ofSet(entry.first, QStringLiteral("dir/s")); });
             return expected;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString root = TestSupport::makeTempFolder();
        const QString dir = root + QStringLiteral("/dir");
        makeNative(dir + QStringLiteral("/S"));
        // Just S has been made so far. If "s.set" is found all the same, the file system treats
        // both names as one and the two sets cannot exist side by side. The question has to come
        // before the second set is made, as after that the file would exist on either kind of file
        // system.
        if (QFileInfo::exists(dir + QStringLiteral("/s.set")))
            GTEST_SKIP() << "the file system ignores letter case";
        makeNative(dir + QStringLiteral("/s"));
        // makeNative gives both sets the same buffers; this one is changed so that the trees tell
        // which set a file came from.
        ASSERT_TRUE(writeBytes(dir + QStringLiteral("/s/B00001.im7"), "the other set's buffer"));
        const Tree before = folderTree(root);
        bool result = false;
        ASSERT_NO_THROW(result = c.run(dir));
        // An empty function converts to false, so one field states both the expected result and
        // the expected tree: six rows are refused and leave the snapshot, the two removals
        // succeed.
        EXPECT_EQ(result, bool(c.expected));
        EXPECT_TREE(c.expected ? c.expected(before) : before, folderTree(root));
    }
}

// ---------------------------------------------------------------------------------------
// A copy of a set holding a file the caller may not read fails whole: nothing is left at
// the target.

TEST(SetManagementHostile, ACopyOfAnUnreadableFileLeavesNothing)
{
    // Root can read a file whatever its mode, so the copy has to be made by another account.
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "the unprivileged account is reached from root";
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    // The targets are a free name (T), an existing set (O) and, for the list form, an existing
    // folder to copy into. In each case the tree must end up as it began, so a failed merge may
    // not leave the first buffers in O.
    const std::vector<std::pair<const char*, std::function<bool(const QString&)>>> cases = {
        {"Copy replace", [](auto& d) { return F().Copy(d + "/S", d + "/T", true, true); }},
        {"Copy merge over a set", [](auto& d) { return F().Copy(d + "/S", d + "/O", true, false); }},
        {"Copy with control", [](auto& d) { return F().Copy(d + "/S", d + "/T", control, feedback, true, true); }},
        {"CopyMultiSet", [](auto& d) { return F().CopyMultiSet(d + "/S", d + "/T"); }},
        {"list Copy",
         [](auto& d) { return F().Copy(QList<QString>{d + "/S"}, d + "/into", control, feedback, false).first; }},
    };
    for (const auto& [name, run] : cases)
    {
        SCOPED_TRACE(name);
        TestSupport::UnprivilegedFolder folder;
        const QString dir = folder.path();
        makeNative(dir + QStringLiteral("/S"));
        makeNative(dir + QStringLiteral("/O"));
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/into")));
        ASSERT_TRUE(writeBytes(dir + QStringLiteral("/S/B00003.im7"), "a buffer only its owner reads"));
        folder.handOver();
        // Done after handOver, so that this file ends up with root as owner and group. Together
        // with mode 0600 that shuts the unprivileged account out of this one buffer, while the
        // others stay as handOver left them; the copy thus fails on a part of the set and not on
        // all of it.
        ASSERT_EQ(::chown(QFile::encodeName(dir + QStringLiteral("/S/B00003.im7")).constData(), 0, 0), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir + QStringLiteral("/S/B00003.im7")).constData(), 0600), 0);
        // Taken by the test itself as root, which can read the locked buffer, so its bytes are
        // part of both snapshots.
        const Tree before = folderTree(dir);
        const QByteArray reply = TestSupport::runUnprivileged([&, run = run]() -> QByteArray {
            try
            {
                return run(dir) ? "true" : "false";
            }
            catch (const std::exception& error)
            {
                return QByteArray("threw: ") + error.what();
            }
        });
        EXPECT_EQ(reply.toStdString(), "false");
        EXPECT_TREE(before, folderTree(dir));
    }
}
} // namespace
