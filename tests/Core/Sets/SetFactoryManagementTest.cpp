// The factory's handling of whole sets on disk: existence, removal, moving, copying,
// renaming and hiding, over native sets in temporary folders. Single file-system steps are
// made to fail through the management fault seam, so that every roll-back is seen.

#include "FakeMultiSet.h"
#include "MultiSetKinds.h"
#include "SetFileTestSupport.h"

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetManagementFaults.h"
#include "Core/Sets/SetNameShortening.h"
#include "Core/Sets/SetRename.h"
#include "Core/Sets/SetTrashCan.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"

#include "FolderTree.h"
#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <vector>

using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::Private::ManagementStep;
using SetTest::readBytes;
using SetTest::writeBytes;

namespace
{
using SetTest::folderTree;
using SetTest::subTree;
using SetTest::Tree;

//! A native set made through the factory, its folder holding a few files.
QString makeSet(const QString& folder, const QString& name,
                const QStringList& files = {QStringLiteral("B00001.im7"), QStringLiteral("B00002.im7")})
{
    // The path is the set's name without an ending. The set has two parts: the folder at this path
    // and the parameter file beside it at path + ".set". The tests therefore look for both "Run/"
    // and "Run.set" in a folder tree.
    const QString path = folder + QLatin1Char('/') + name;
    const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    EXPECT_TRUE(set->IsOpen()) << path.toStdString();
    // The set is closed before the files are put into its folder by hand. They hold plain text and
    // no image data, so a test may move, copy or delete them but must not read them as buffers.
    set->Close();
    for (const QString& file : files)
    {
        // A name may contain a sub-folder: "Sub.d/deep.txt" needs path/Sub.d before the file can
        // be written. For a bare name such as "B00001.im7" this is the set's own folder, and
        // mkpath succeeds on a folder that exists already.
        QDir().mkpath(QFileInfo(path + QLatin1Char('/') + file).absolutePath());
        // The content is derived from the name, so "B00001.im7" holds "bytes of B00001.im7" and a
        // file that ends up under another's name shows in a tree comparison. Two sets made with
        // the same file list have equal folder contents; tests that must tell them apart pass
        // different lists.
        EXPECT_TRUE(writeBytes(path + QLatin1Char('/') + file, "bytes of " + file.toUtf8()));
    }
    return path;
}

// Gives the set a stored title, which is also what makes SetNameShortening::isShortened answer
// true for it. The function returns void because ASSERT_TRUE leaves it by a plain return; a
// failure here is recorded but does not end the calling test.
void setTitle(const QString& setPath, const QString& title)
{
    SetApi::C_DataSetParameter parameters;
    // The variables are read first and written back with one changed, so the write does not start
    // from an empty parameter set.
    ASSERT_TRUE(SetApi::C_SetUtilities::ReadSetGroupVariables(setPath + QStringLiteral(".set"), parameters));
    parameters.SetValue("SetTitle", title);
    ASSERT_TRUE(SetApi::C_SetUtilities::WriteSettings(setPath + QStringLiteral(".set"), parameters, {}));
}

// Reads the title from the file and not from an open set. The result starts as "<unreadable>", so
// a test that expects an empty title, as after a copy or a rename, fails when the parameter file
// is missing instead of passing by accident.
QString storedTitle(const QString& setPath)
{
    SetApi::C_DataSetParameter parameters;
    QString title = QStringLiteral("<unreadable>");
    if (SetApi::C_SetUtilities::ReadSetGroupVariables(setPath + QStringLiteral(".set"), parameters))
        parameters.GetValue("SetTitle", title);
    return title;
}

//! The first line of the set's parameter file, which names the file it was written for.
QString headerOf(const QString& setPath)
{
    QFile file(setPath + QStringLiteral(".set"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    // readLine keeps the line break at the end; trimming removes it, so that the result can be
    // compared with headerFor directly.
    return QString::fromUtf8(file.readLine()).trimmed();
}

// The header a parameter file has when it was written for this very path: "/d/Copy" must be named
// there as </d/Copy.set>. A file that was moved or copied byte for byte still names its old path,
// so a match proves that the file was written anew at its new place.
QString headerFor(const QString& setPath)
{
    return QStringLiteral("// set file <%1.set> created by Zentu").arg(setPath);
}

//! Makes a step fail every time while it lives.
class FaultAt
{
public:
    // Without a step no fault is installed, so that a table row with std::nullopt runs through the
    // same code as the failing rows. With a step the fault answers true whenever that step is
    // reached, whatever path it is asked about.
    explicit FaultAt(std::optional<ManagementStep> step)
    {
        if (step)
            SetApi::Private::setManagementFault(
                [step = *step](ManagementStep at, const QString&) { return at == step; });
    }
    // Takes a condition of the caller's own, for a test that needs more than one step to answer
    // true during the same call.
    explicit FaultAt(SetApi::Private::ManagementFault fault) { SetApi::Private::setManagementFault(std::move(fault)); }
    // The seam is cleared, not set back to an earlier fault. Two of these must therefore not
    // overlap: the end of the inner one would switch off the outer one as well.
    ~FaultAt() { SetApi::Private::setManagementFault({}); }
    FaultAt(const FaultAt&) = delete;
    FaultAt& operator=(const FaultAt&) = delete;
};

// Writes down the factory's signals as text, in the order they are emitted, for as long as it
// lives. Since name and arguments form one string, such as "SetRenamed /d/a /d/b", a single
// comparison of the vector checks which signals came, with what and in which order. A test creates
// it after its sets are prepared, so that their creation is not in the log.
class SignalLog
{
public:
    SignalLog()
    {
        // The factory outlives each log, which is why the connections are kept in a list and ended
        // by the destructor. They have no context object, so Qt calls the lambdas directly inside
        // the emit, and the entries are there when the factory call returns.
        C_SetFactory* factory = &C_SetFactory::Instance();
        m_connections = {
            QObject::connect(factory, &C_SetFactory::SetCreated,
                             [this](const QString& p) { entries.push_back("SetCreated " + p); }),
            QObject::connect(factory, &C_SetFactory::SetRemoved,
                             [this](const QString& p) { entries.push_back("SetRemoved " + p); }),
            QObject::connect(
                factory, &C_SetFactory::SetRenamed,
                [this](const QString& a, const QString& b) { entries.push_back("SetRenamed " + a + " " + b); }),
            QObject::connect(factory, &C_SetFactory::SetVisibilityChanged,
                             [this](const QString& p, bool visible) {
                                 // The flag is appended as a word: hiding "/d/Run" gives
                                 // "SetVisibilityChanged /d/Run false".
                                 entries.push_back("SetVisibilityChanged " + p + (visible ? " true" : " false"));
                             }),
        };
    }
    // The lambdas hold this pointer, and Qt cannot end a connection by itself when it was given no
    // receiver object. Without the disconnect, the next signal would write into a destroyed
    // vector.
    ~SignalLog()
    {
        for (const auto& connection : m_connections)
            QObject::disconnect(connection);
    }
    // A copy would share the connections but not receive the signals, since the lambdas point at
    // the original, and its destructor would cut the original off.
    SignalLog(const SignalLog&) = delete;
    SignalLog& operator=(const SignalLog&) = delete;

    std::vector<QString> entries;

private:
    std::vector<QMetaObject::Connection> m_connections;
};

//! Entries left under a temporary "_Temp" name.
bool hasTemporaryEntries(const Tree& entries)
{
    // The names are paths relative to the folder the tree was taken from, so this finds entries
    // directly in that folder. Something like "Run/_Temp1" does not start with the prefix and is
    // not found.
    for (const auto& [name, bytes] : entries)
        if (name.startsWith(QLatin1String("_Temp")))
            return true;
    return false;
}

// Each test gets a folder of its own, but the factory is one object for the whole process. What a
// test switches on there, the fault seam and the cache, has to be switched off again in TearDown,
// or the next test would start with it.
class SetManagement : public testing::Test
{
protected:
    void SetUp() override { folder = TestSupport::makeTempFolder(); }
    void TearDown() override
    {
        SetApi::Private::setManagementFault({});
        // The cache is turned on by the test for cached sets. Left on, it could hand later tests a
        // set object from an earlier one.
        factory.EnableCache(false);
    }

    C_SetFactory& factory = C_SetFactory::Instance();
    QString folder;
};

TEST_F(SetManagement, ExistsLooksAtTheParameterFileOnly)
{
    const QString whole = makeSet(folder, QStringLiteral("Whole"));
    // Together with the whole set this gives the three cases that matter: both parts, the folder
    // alone and the parameter file alone. The file alone counts as a set and the folder alone does
    // not.
    QDir().mkpath(folder + QStringLiteral("/FolderOnly"));
    writeBytes(folder + QStringLiteral("/FileOnly.set"), "#GROUP Sets\nSetType = 0;\n");
    struct Row
    {
        QString path;
        bool exists;
    };
    // The ending ".set" and a trailing slash are accepted as other spellings of the same set. A
    // trailing space or dot is not, and neither is the empty path.
    const Row rows[] = {
        {whole, true},
        {whole + QStringLiteral(".set"), true},
        {whole + QStringLiteral("/"), true},
        // A name the factory would prepare into another names no set.
        {whole + QStringLiteral(" "), false},
        {whole + QStringLiteral("."), false},
        {folder + QStringLiteral("/FileOnly"), true},
        {folder + QStringLiteral("/FolderOnly"), false},
        {folder + QStringLiteral("/Missing"), false},
        {QString(), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(factory.Exists(row.path), row.exists) << row.path.toStdString();

    // Removing what is no set is refused, says why, and leaves the folder of that name alone.
    const Tree before = folderTree(folder);
    // The text is not empty before the call, so the check below shows that a refusal writes its
    // reason even into a string that was used before.
    QString errorText = QStringLiteral("stale");
    EXPECT_FALSE(factory.Remove(folder + QStringLiteral("/FolderOnly"), errorText));
    EXPECT_TRUE(errorText.contains(QLatin1String("names no set"))) << errorText.toStdString();
    EXPECT_EQ(folderTree(folder), before);
}

TEST_F(SetManagement, RemoveDeletesBothPartsAndAnnouncesTheTemporaryNameThenThePath)
{
    const QString path = makeSet(folder, QStringLiteral("Run"));
    // A second set in the same folder, to show that removing one set leaves its neighbour as it
    // was.
    makeSet(folder, QStringLiteral("Other"));
    const Tree before = folderTree(folder);
    SignalLog log;
    QString errorText;
    // The path is given with its ending here, and the last signal repeats it with the ending: the
    // removal is announced under the spelling the caller used.
    ASSERT_TRUE(factory.Remove(path + QStringLiteral(".set"), errorText));
    EXPECT_TRUE(errorText.isEmpty());

    Tree expected = before;
    // The prefix covers the parameter file "Run.set", the folder entry "Run/" and the files below
    // it; what remains is the other set. An entry such as a left-over staging folder would make
    // the comparison fail.
    std::erase_if(expected, [](const auto& entry) { return entry.first.startsWith(QLatin1String("Run")); });
    EXPECT_EQ(folderTree(folder), expected);

    ASSERT_EQ(log.entries.size(), 2u);
    // The temporary name lies in the set's staging folder, which is gone with it.
    const QRegularExpression temporary(QStringLiteral("^SetRemoved ") + QRegularExpression::escape(folder) +
                                       QStringLiteral("/\\.Run\\.writing/[a-z]+$"));
    // The pattern fixes the staging folder and leaves the last part open to one or more lower-case
    // letters. The folder's path is escaped because a dot in it would otherwise match any
    // character.
    EXPECT_TRUE(temporary.match(log.entries[0]).hasMatch()) << log.entries[0].toStdString();
    EXPECT_EQ(log.entries[1], "SetRemoved " + path + ".set");
}

TEST_F(SetManagement, RemoveThatFailsLeavesTheSetWholeUnderItsName)
{
    struct Row
    {
        const char* name;
        ManagementStep step;
        QString errorText;
        bool folderDeleted;
    };
    // The rows follow the removal's steps: check access, move the folder aside, move the file
    // aside, delete the folder, delete the file. Up to the deletion of the folder a failure can be
    // taken back in full. When the file cannot be deleted the folder's content is already gone, so
    // just the parameter file returns to its name.
    const Row rows[] = {
        {"no write access", ManagementStep::WriteAccess, QStringLiteral("No write access to SET"), false},
        {"folder not movable", ManagementStep::RenameFolderAside,
         QStringLiteral("SET folder may be used by other application"), false},
        {"file not movable", ManagementStep::RenameFileAside,
         QStringLiteral("SET file may be used by other application"), false},
        {"folder not deletable", ManagementStep::DeleteFolderAside, QStringLiteral("SET directory can't be removed"),
         false},
        {"file not deletable", ManagementStep::DeleteFileAside, QStringLiteral("SET file can't be removed"), true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A folder for each row, so that what one failed removal leaves behind cannot influence
        // the next row.
        const QString root = TestSupport::makeTempFolder();
        const QString path = makeSet(root, QStringLiteral("Run"));
        const Tree before = folderTree(root);
        SignalLog log;
        QString errorText;
        {
            // The fault covers the removal alone and is gone before the result is examined.
            FaultAt fault(row.step);
            EXPECT_FALSE(factory.Remove(path, errorText));
        }
        EXPECT_EQ(errorText, row.errorText);
        EXPECT_TRUE(log.entries.empty());
        Tree expected = before;
        // For the last row the entries "Run/", "Run/B00001.im7" and "Run/B00002.im7" are taken out
        // of the expectation, and "Run.set" stays in it with its old bytes. "Run.set" does not
        // match because the prefix includes the slash.
        if (row.folderDeleted)
            std::erase_if(expected, [](const auto& entry) { return entry.first.startsWith(QLatin1String("Run/")); });
        EXPECT_EQ(folderTree(root), expected);
        EXPECT_FALSE(hasTemporaryEntries(folderTree(root)));
    }
}

// Root writes read-only files all the same: run as root, the set belongs to the
// unprivileged account, whose folder would let it remove the set, and the removal is asked
// for by a child process under that account.
TEST_F(SetManagement, RemoveRefusesAReadOnlyParameterFile)
{
    const bool asRoot = TestSupport::runsAsRoot();
    std::optional<TestSupport::UnprivilegedFolder> unprivileged;
    if (asRoot)
        unprivileged.emplace();
    // As root the set must lie in a folder the unprivileged account owns. If the folder itself
    // were closed to that account, the removal would fail for this reason and say nothing about
    // the read-only file.
    const QString root = asRoot ? unprivileged->path() : folder;
    const QString path = makeSet(root, QStringLiteral("Run"));
    if (asRoot)
        unprivileged->handOver();
    ASSERT_TRUE(QFile::setPermissions(path + QStringLiteral(".set"), QFileDevice::ReadOwner));
    const Tree before = folderTree(root);
    // "removed" or "refused: " and the error text.
    const auto remove = [&] {
        // As root the lambda runs in a child process, whose variables do not come back to this
        // one. The result and the error text are therefore packed into one string, which can be
        // passed on as bytes; without root the same string is used directly.
        QString errorText;
        return factory.Remove(path, errorText) ? QStringLiteral("removed") : QStringLiteral("refused: ") + errorText;
    };
    const QString outcome =
        asRoot ? QString::fromUtf8(TestSupport::runUnprivileged([&] { return remove().toUtf8(); })) : remove();
    EXPECT_EQ(outcome.toStdString(), "refused: No write access to SET");
    EXPECT_EQ(folderTree(root), before);
    // The owner may write again, so that clearing the folder afterwards does not meet a read-only
    // file, which Windows, for one, refuses to delete.
    QFile::setPermissions(path + QStringLiteral(".set"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(SetManagement, RemoveDropsTheCachedSetAndTheCachedSetsInsideIt)
{
    const QString path = makeSet(folder, QStringLiteral("Run"));
    // The second set lies inside the first one's folder, as "Run/Inner.set" and "Run/Inner/". It
    // is a complete set of its own that merely shares the path.
    const QString inner = makeSet(path, QStringLiteral("Inner"));
    // The cache has to be on before the sets are opened, or they would not be found in it below.
    factory.EnableCache(true);
    const std::shared_ptr<I_Set> outer = factory.Open(path, true);
    const std::shared_ptr<I_Set> nested = factory.Open(inner, true);
    ASSERT_TRUE(outer->IsOpen());
    ASSERT_TRUE(nested->IsOpen());
    // Both sets must be seen in the cache first; otherwise the checks after the removal would hold
    // without anything having been dropped.
    ASSERT_EQ(factory.findInCache(path), outer);
    ASSERT_EQ(factory.findInCache(inner), nested);
    const Tree before = folderTree(folder);
    EXPECT_TRUE(factory.Remove(path));
    // The test asks that the cache no longer gives out the old object, not that it gives out
    // nothing. The comparison is reliable because outer and nested still own their objects, so a
    // new set cannot have the same address.
    EXPECT_NE(factory.findInCache(path), outer);
    EXPECT_NE(factory.findInCache(inner), nested);
    EXPECT_FALSE(factory.Exists(path));
    // The set inside is no entry of the native set's: it stays whole in the folder.
    Tree expected;
    for (const auto& [entry, bytes] : before)
        if (entry.startsWith(QLatin1String("Run/Inner")))
            expected[entry] = bytes;
    // Reading a missing key inserts it with empty bytes. This adds the folder itself to the
    // expectation: "Run/" cannot go while the inner set still lies in it.
    expected[QStringLiteral("Run/")];
    EXPECT_EQ(folderTree(folder), expected);
}

TEST_F(SetManagement, RemoveWithProgressWithoutTrashCan)
{
    const QString first = makeSet(folder, QStringLiteral("A"));
    const QString second = makeSet(folder, QStringLiteral("B"));
    const QString third = makeSet(folder, QStringLiteral("C"));
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    {
        SignalLog log;
        EXPECT_TRUE(factory.Remove(QList<QString>{first, second}, control, feedback, nullptr));
        // This way of removing announces one signal for a set, with its real path. The temporary
        // name that the plain Remove announces first does not appear.
        EXPECT_EQ(log.entries, (std::vector<QString>{"SetRemoved " + first, "SetRemoved " + second}));
    }
    Tree left = folderTree(folder);
    EXPECT_EQ(left.count(QStringLiteral("C.set")), 1u);
    // A name occurs at most once in a tree, so the sum over both parts of both sets is 0 exactly
    // when none of them is left.
    EXPECT_EQ(left.count(QStringLiteral("A.set")) + left.count(QStringLiteral("A/")) +
                  left.count(QStringLiteral("B.set")) + left.count(QStringLiteral("B/")),
              0u);

    // Nothing there is nothing to do.
    EXPECT_TRUE(factory.Remove(first, control, feedback, nullptr));
    // An empty list succeeds as well; false is kept for a set that could not be removed or for a
    // cancelled list.
    EXPECT_TRUE(factory.Remove(QList<QString>{}, control, feedback, nullptr));

    // A cancelled control stops after the first item.
    const QString fourth = makeSet(folder, QStringLiteral("D"));
    // The control is cancelled before the call, and still "C" is removed: the cancel is looked at
    // after an item and not before the first. "D" keeps both parts, and the result is false
    // because the list was not finished. The control stays cancelled, so this comes last in the
    // test.
    control.cancel();
    EXPECT_FALSE(factory.Remove(QList<QString>{third, fourth}, control, feedback, nullptr));
    left = folderTree(folder);
    EXPECT_EQ(left.count(QStringLiteral("C.set")), 0u);
    EXPECT_EQ(left.count(QStringLiteral("D.set")), 1u);
    EXPECT_EQ(left.count(QStringLiteral("D/B00001.im7")), 1u);
}

TEST_F(SetManagement, RemoveWithProgressIntoATrashCanAndOfTheEmptyPath)
{
    // The sets lie one level down, because the trash can is set up beside the project folder and
    // gets that folder as its second argument. A set directly in the project arrives directly in
    // the trash: "Project/Run.set" becomes "Trash/Run.set".
    const QString project = folder + QStringLiteral("/Project");
    const QString path = makeSet(project, QStringLiteral("Run"));
    const QString other = makeSet(project, QStringLiteral("Other"));
    const Tree made = folderTree(project);
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;

    // With a trash can the sets are moved into it, whole, and nothing is deleted.
    const auto trashCan =
        std::make_shared<SetApi::SetTrashCan>(folder + QStringLiteral("/Trash"), project, false, false);
    ASSERT_TRUE(trashCan->isValid());
    EXPECT_TRUE(factory.Remove(QList<QString>{path, other}, control, feedback, trashCan));
    const Tree trashed = folderTree(folder + QStringLiteral("/Trash"));
    EXPECT_EQ(subTree(trashed, QStringLiteral("Run")), subTree(made, QStringLiteral("Run")));
    EXPECT_EQ(trashed.at(QStringLiteral("Run.set")), made.at(QStringLiteral("Run.set")));
    EXPECT_EQ(subTree(trashed, QStringLiteral("Other")), subTree(made, QStringLiteral("Other")));
    EXPECT_TRUE(folderTree(project).empty());

    // An empty path names no set, not the current folder: it is refused.
    const Tree before = folderTree(folder);
    const QString current = QDir::currentPath();
    // The test's own folder becomes the current one, since an empty path that was resolved like a
    // relative path would mean exactly this folder. If the removal went ahead after all, the tree
    // comparison would show the loss.
    ASSERT_TRUE(QDir::setCurrent(folder));
    const bool removed = factory.Remove(QString(), control, feedback, nullptr);
    // The current folder belongs to the whole process and is put back before the result is
    // checked, so that a failed check cannot leave it changed for other tests.
    QDir::setCurrent(current);
    EXPECT_FALSE(removed);
    EXPECT_EQ(folderTree(folder), before);
}

TEST_F(SetManagement, MoveOnOneVolumeRenamesBothParts)
{
    const QString source = makeSet(folder, QStringLiteral("Run"));
    const QString target = folder + QStringLiteral("/Moved");
    const Tree before = folderTree(folder);
    SignalLog log;
    ASSERT_TRUE(factory.Move(source, target, true));
    // The removal of the old path is announced before the creation of the new one. A listener sees
    // both signals, and no SetRenamed, although the set was only renamed on disk.
    EXPECT_EQ(log.entries, (std::vector<QString>{"SetRemoved " + source, "SetCreated " + target}));
    const Tree after = folderTree(folder);
    EXPECT_EQ(subTree(after, QStringLiteral("Moved")), subTree(before, QStringLiteral("Run")));
    // The parameter file moves byte for byte, so its header still names the old path "Run.set".
    // Rename and the single Copy differ in this and write the file anew.
    EXPECT_EQ(after.at(QStringLiteral("Moved.set")), before.at(QStringLiteral("Run.set")));
    EXPECT_EQ(after.count(QStringLiteral("Run.set")) + after.count(QStringLiteral("Run/")), 0u);

    // An existing target is replaced; without notifyCreated only the removal is announced.
    const QString other = makeSet(folder, QStringLiteral("Other"), {QStringLiteral("B00009.im7")});
    const Tree beforeSecond = folderTree(folder);
    SignalLog second;
    ASSERT_TRUE(factory.Move(other, target, false));
    // Only the last entry is looked at, which leaves open what is announced for the set that had
    // to make room at the target.
    EXPECT_EQ(second.entries.back(), "SetRemoved " + other);
    const Tree afterSecond = folderTree(folder);
    // The second set holds just "B00009.im7". Equal trees therefore also mean that "B00001.im7"
    // and "B00002.im7" of the replaced set are gone: the target is replaced, not merged.
    EXPECT_EQ(subTree(afterSecond, QStringLiteral("Moved")), subTree(beforeSecond, QStringLiteral("Other")));
    EXPECT_EQ(afterSecond.at(QStringLiteral("Moved.set")), beforeSecond.at(QStringLiteral("Other.set")));
    EXPECT_EQ(afterSecond.count(QStringLiteral("Other.set")) + afterSecond.count(QStringLiteral("Other/")), 0u);
}

TEST_F(SetManagement, MoveRefusesInvalidPathsAndChangesNothing)
{
    const QString source = makeSet(folder, QStringLiteral("a"));
    const Tree before = folderTree(folder);
    // The refused targets are the empty path and three spellings of the source: itself, its name
    // in upper case and its name with the ending in upper case. "A" is refused for the source "a"
    // even where the file system would treat the two as different files.
    const QString refused[] = {QString(), source, folder + QStringLiteral("/A"), source + QStringLiteral(".SET")};
    for (const QString& target : refused)
    {
        SignalLog log;
        EXPECT_FALSE(factory.Move(source, target, true)) << target.toStdString();
        EXPECT_TRUE(log.entries.empty());
        EXPECT_EQ(folderTree(folder), before);
    }
    EXPECT_FALSE(factory.Move(folder + QStringLiteral("/missing"), folder + QStringLiteral("/b"), true));
    EXPECT_EQ(folderTree(folder), before);
}

TEST_F(SetManagement, MoveThatFailsLeavesTheSourceWholeAndNoTarget)
{
    struct Row
    {
        const char* name;
        bool acrossVolumes;
        ManagementStep step;
    };
    // The first two rows fail on the way that renames both parts, the others on the way that
    // copies and then deletes. In the second row the folder has already moved when the file fails,
    // and in the last row the copy is complete; both have to be undone.
    const Row rows[] = {
        {"folder rename", false, ManagementStep::RenameFolder},
        {"parameter file rename after the folder moved", false, ManagementStep::RenameFile},
        {"parameter file copy", true, ManagementStep::CopyParameterFile},
        {"folder creation after the parameter file was copied", true, ManagementStep::CreateFolder},
        {"file copy", true, ManagementStep::CopyFolderFiles},
        {"removal of the source after the copy", true, ManagementStep::RemoveSource},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const QString root = TestSupport::makeTempFolder();
        const QString source = makeSet(root, QStringLiteral("Run"));
        const Tree before = folderTree(root);
        SignalLog log;
        {
            FaultAt fault([&row](ManagementStep at, const QString&) {
                // OtherVolume is no failure but a question: answering true makes the move treat
                // the target as lying on another volume and take the copying way. The rows for
                // that way need this answer together with their own failing step, hence the
                // condition instead of a single step.
                return at == row.step || (row.acrossVolumes && at == ManagementStep::OtherVolume);
            });
            EXPECT_FALSE(factory.Move(source, root + QStringLiteral("/Moved"), true));
        }
        EXPECT_TRUE(log.entries.empty());
        // Comparing the whole root covers both halves of the promise: the source has its parts and
        // bytes back, and nothing is left under "Moved" or any other name.
        EXPECT_EQ(folderTree(root), before);
    }
}

TEST_F(SetManagement, MoveAcrossVolumesCopiesThenRemovesTheSource)
{
    // The file in a sub-folder matters here: renaming a folder takes nested content along by
    // itself, while a copy has to walk down to it.
    const QString source =
        makeSet(folder, QStringLiteral("Run"), {QStringLiteral("B00001.im7"), QStringLiteral("Sub.d/deep.txt")});
    const QString target = folder + QStringLiteral("/Moved");
    const Tree before = folderTree(folder);
    SignalLog log;
    {
        // Makes the factory believe in a second volume although both paths lie in one folder, so
        // the copying way is tested on machines that have no other volume.
        FaultAt otherVolume(ManagementStep::OtherVolume);
        ASSERT_TRUE(factory.Move(source, target, true));
    }
    const Tree after = folderTree(folder);
    EXPECT_EQ(subTree(after, QStringLiteral("Moved")), subTree(before, QStringLiteral("Run")));
    EXPECT_EQ(after.at(QStringLiteral("Moved.set")), before.at(QStringLiteral("Run.set")));
    EXPECT_EQ(after.count(QStringLiteral("Run.set")) + after.count(QStringLiteral("Run/")), 0u);
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(log.entries.back(), "SetCreated " + target);
    // The last two signals are fixed, and earlier ones are left open. The source is announced as
    // removed before the target is announced as created, as on one volume.
    EXPECT_EQ(log.entries[log.entries.size() - 2], "SetRemoved " + source);
}

TEST_F(SetManagement, MoveBetweenRealVolumesInBothDirections)
{
    const QString shm = QStringLiteral("/dev/shm");
    // The test means something only when the two folders are on different devices. Where /dev/shm
    // is missing or is the same device as the temporary folder, it is skipped and not counted as
    // passed.
    if (!QFileInfo(shm).isDir() || QStorageInfo(shm).device() == QStorageInfo(folder).device())
        GTEST_SKIP() << "no second volume at /dev/shm";
    QTemporaryDir other(shm + QStringLiteral("/wex-test-XXXXXX"));
    ASSERT_TRUE(other.isValid());

    const QString source = makeSet(folder, QStringLiteral("Run"));
    const Tree made = folderTree(folder);
    const QString away = other.path() + QStringLiteral("/Away");
    // One direction goes out of the temporary folder and the other comes back, so each volume is
    // once the source and once the target. The empty tree after each move shows that the source
    // was removed completely, without a staging entry left behind.
    ASSERT_TRUE(factory.Move(source, away, false));
    EXPECT_TRUE(folderTree(folder).empty());
    EXPECT_EQ(subTree(folderTree(other.path()), QStringLiteral("Away")), subTree(made, QStringLiteral("Run")));

    const QString back = folder + QStringLiteral("/Back");
    ASSERT_TRUE(factory.Move(away, back, false));
    EXPECT_TRUE(folderTree(other.path()).empty());
    EXPECT_EQ(subTree(folderTree(folder), QStringLiteral("Back")), subTree(made, QStringLiteral("Run")));
    EXPECT_EQ(folderTree(folder).at(QStringLiteral("Back.set")), made.at(QStringLiteral("Run.set")));
}

TEST_F(SetManagement, MoveWithProgressToAFreeTarget)
{
    const QString source = makeSet(folder, QStringLiteral("Run"));
    const QString taken = makeSet(folder, QStringLiteral("Taken"));
    const Tree before = folderTree(folder);
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    // Unlike the move without progress, this one does not replace an existing set: a taken target
    // is refused. So is a name that differs from the source in letter case alone.
    EXPECT_FALSE(factory.Move(source, taken, control, feedback, true));
    EXPECT_FALSE(factory.Move(source, folder + QStringLiteral("/RUN"), control, feedback, true));
    EXPECT_EQ(folderTree(folder), before);

    SignalLog log;
    const QString target = folder + QStringLiteral("/Moved");
    ASSERT_TRUE(factory.Move(source, target, control, feedback, true));
    EXPECT_EQ(log.entries, (std::vector<QString>{"SetRemoved " + source, "SetCreated " + target}));
    EXPECT_EQ(subTree(folderTree(folder), QStringLiteral("Moved")), subTree(before, QStringLiteral("Run")));
    EXPECT_EQ(folderTree(folder).at(QStringLiteral("Moved.set")), before.at(QStringLiteral("Run.set")));
}

TEST_F(SetManagement, MoveWithProgressThatIsCancelledOrFailsLeavesTheSetWhole)
{
    // The folder moves first; a cancel seen after it, or a parameter file that cannot follow,
    // must take it back instead of leaving the set split between two names.
    struct Row
    {
        const char* name;
        bool cancelled;
        std::optional<ManagementStep> fault;
    };
    const Row rows[] = {
        {"cancelled", true, std::nullopt},
        {"parameter file not moved", false, ManagementStep::RenameFile},
    };
    for (const Row& row : rows)
    {
        const QString root = TestSupport::makeTempFolder();
        const QString source =
            makeSet(root, QStringLiteral("Run"), {QStringLiteral("B00001.im7"), QStringLiteral("Sub.d/deep.txt")});
        const Tree before = folderTree(root);
        RTE::ActivityControl control;
        if (row.cancelled)
            control.cancel();
        RTE::ActivityFeedback feedback;
        SignalLog log;
        // The row without a step installs nothing, so the cancelled control is the sole reason for
        // its failure.
        FaultAt fault(row.fault);
        EXPECT_FALSE(factory.Move(source, root + QStringLiteral("/Moved"), control, feedback, true)) << row.name;
        EXPECT_EQ(folderTree(root), before) << row.name;
        // A move that is taken back announces nothing. A listener that heard of a removal would
        // drop a set that is still in its place.
        EXPECT_TRUE(log.entries.empty()) << row.name;
    }
}

TEST_F(SetManagement, MoveOfAListTakesEachTitleIntoTheFolder)
{
    const QString first = makeSet(folder, QStringLiteral("A"));
    const QString second = makeSet(folder, QStringLiteral("B"));
    const QString target = folder + QStringLiteral("/Target");
    // Takes the name "A" in the target folder, so the first set of the list cannot keep its own
    // name there. It has no files, and its folder is empty.
    makeSet(target, QStringLiteral("A"), {});
    // The second set's title differs from its file name, which shows that the target is named by
    // the title: "B" arrives as "Named".
    setTitle(second, QStringLiteral("Named"));
    const Tree before = folderTree(folder);
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    SignalLog log;
    ASSERT_TRUE(factory.Move(QList<QString>{first, second}, target, control, feedback, true));
    // A taken name gets a free variant; a set is named by its title.
    const Tree after = folderTree(folder);
    // "A" is taken, so the set becomes "A_01"; "Named" is free and used as it is. The signals
    // below carry these final names, which a caller cannot work out from the list and the folder
    // alone.
    EXPECT_EQ(subTree(after, QStringLiteral("Target/A_01")), subTree(before, QStringLiteral("A")));
    EXPECT_EQ(after.at(QStringLiteral("Target/A_01.set")), before.at(QStringLiteral("A.set")));
    EXPECT_EQ(subTree(after, QStringLiteral("Target/Named")), subTree(before, QStringLiteral("B")));
    EXPECT_EQ(after.count(QStringLiteral("A.set")) + after.count(QStringLiteral("B.set")), 0u);
    EXPECT_EQ(log.entries, (std::vector<QString>{"SetRemoved " + first, "SetCreated " + target + "/A_01",
                                                 "SetRemoved " + second, "SetCreated " + target + "/Named"}));

    EXPECT_TRUE(factory.Move(QList<QString>{}, target, control, feedback, true));
    const QString third = makeSet(folder, QStringLiteral("C"));
    const QString fourth = makeSet(folder, QStringLiteral("D"));
    control.cancel();
    // The moves themselves see the cancel and keep the sets where they are.
    EXPECT_FALSE(factory.Move(QList<QString>{third, fourth}, target, control, feedback, true));
    EXPECT_TRUE(factory.Exists(third));
    EXPECT_TRUE(factory.Exists(fourth));
}

TEST_F(SetManagement, CopyOfAListRecordsOnlyTheCopiesMade)
{
    const QString plain = makeSet(folder, QStringLiteral("Plain"));
    // The dot belongs to the name and is no file ending: a copy that cut the name at the dot would
    // arrive as "Run" instead of "Run.2".
    const QString dotted = makeSet(folder, QStringLiteral("Run.2"));
    const QString shortened = makeSet(folder, QStringLiteral("Measurem~01"));
    setTitle(shortened, QStringLiteral("Measurement"));
    // No set lies at this path. It stands second in the list, so the copies after it show that a
    // failed item does not end the list.
    const QString missing = folder + QStringLiteral("/Missing");
    const QString target = folder + QStringLiteral("/Target");
    ASSERT_TRUE(QDir().mkpath(target));
    const Tree before = folderTree(folder);
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    SignalLog log;
    const auto [all, copies] =
        factory.Copy(QList<QString>{plain, missing, dotted, shortened}, target, control, feedback, false);
    EXPECT_FALSE(all);
    // The shortened set is copied under its kept name, which is then shortened again.
    const std::map<QString, QString> expected = {
        {plain, target + "/Plain"},
        {dotted, target + "/Run.2"},
        {shortened, target + "/Measurem~01"},
    };
    // The map leads from each source to the path its copy really has. The missing set has no
    // entry, so a caller that gets false can still tell which copies were made.
    EXPECT_EQ(copies, expected);
    EXPECT_EQ(log.entries, (std::vector<QString>{"SetCreated " + target + "/Plain", "SetCreated " + target + "/Run.2",
                                                 "SetCreated " + target + "/Measurem~01"}));
    const Tree after = folderTree(folder);
    EXPECT_EQ(subTree(after, QStringLiteral("Target/Plain")), subTree(before, QStringLiteral("Plain")));
    EXPECT_EQ(subTree(after, QStringLiteral("Target/Run.2")), subTree(before, QStringLiteral("Run.2")));
    EXPECT_EQ(subTree(after, QStringLiteral("Target/Measurem~01")), subTree(before, QStringLiteral("Measurem~01")));
    // The list keeps the stored title with the copy, while the single Copy clears it. The title is
    // what still holds the full name of a set stored under a shortened one.
    EXPECT_EQ(storedTitle(target + "/Measurem~01"), QStringLiteral("Measurement"));
    EXPECT_EQ(after.count(QStringLiteral("Target/Missing.set")) + after.count(QStringLiteral("Target/Missing/")), 0u);

    // A cancel ends the list after the set at which it is seen.
    control.cancel();
    const auto [none, cancelled] = factory.Copy(QList<QString>{plain, dotted}, target, control, feedback, false);
    EXPECT_FALSE(none);
    EXPECT_TRUE(cancelled.empty());
}

TEST_F(SetManagement, SameIgnoresLetterCaseOnly)
{
    EXPECT_TRUE(factory.Same(QStringLiteral("/d/a"), QStringLiteral("/D/A")));
    // The names are compared as they stand and not prepared first, so a trailing space makes a
    // difference.
    EXPECT_FALSE(factory.Same(QStringLiteral("/d/a"), QStringLiteral("/d/a ")));
}

TEST_F(SetManagement, CopyMakesAFullCopyWithoutTheStoredTitle)
{
    const QString source =
        makeSet(folder, QStringLiteral("Run"), {QStringLiteral("B00001.im7"), QStringLiteral("B00002.im7")});
    // The title makes the source count as a shortened set, so the empty title of the copy below is
    // a result of copying and not something the source had anyway.
    setTitle(source, QStringLiteral("A long name"));
    EXPECT_TRUE(SetApi::SetNameShortening::isShortened(source));
    const Tree before = folderTree(folder);
    const QString target = folder + QStringLiteral("/Copy");
    SignalLog log;
    ASSERT_TRUE(factory.Copy(source, target, true, false));
    EXPECT_EQ(factory.getLastCopyResult(), 0);
    EXPECT_EQ(log.entries, std::vector<QString>{"SetCreated " + target});

    const Tree after = folderTree(folder);
    EXPECT_EQ(subTree(after, QStringLiteral("Copy")), subTree(before, QStringLiteral("Run")));
    EXPECT_EQ(subTree(after, QStringLiteral("Run")), subTree(before, QStringLiteral("Run")));
    EXPECT_EQ(after.at(QStringLiteral("Run.set")), before.at(QStringLiteral("Run.set")));
    EXPECT_EQ(storedTitle(target), QString());
    // The cleaned parameter file is written beside the set and names the copy's file.
    EXPECT_EQ(headerOf(target).toStdString(), headerFor(target).toStdString());
    EXPECT_FALSE(SetApi::SetNameShortening::isShortened(target));
    // The title is cleared in the copy's parameter file alone; the source must not be written to.
    EXPECT_EQ(storedTitle(source), QStringLiteral("A long name"));
}

TEST_F(SetManagement, CopyReportsEveryFailureInTheLastCopyResult)
{
    struct Row
    {
        const char* name;
        QString target; // relative to the folder; "=" for the source itself
        bool targetExists;
        bool replace;
        std::optional<ManagementStep> step;
        int result;
    };
    // The expected number tells how far the copy came: 1 for a missing source, 2 for a target that
    // is empty or the source itself, 3 for an old target that cannot be moved aside, cleared or
    // swapped, 4 for a file that cannot be copied and 5 for a folder that cannot be created. After
    // a success it is 0.
    const Row rows[] = {
        {"missing source", QStringLiteral("Copy"), false, false, std::nullopt, 1},
        {"the source itself", QStringLiteral("="), false, false, std::nullopt, 2},
        {"the source in other letter case", QStringLiteral("RUN"), false, false, std::nullopt, 2},
        {"empty target", QString(), false, false, std::nullopt, 2},
        {"old target not movable aside", QStringLiteral("Copy"), true, true, ManagementStep::RenameFolderAside, 3},
        {"copy not swappable into place", QStringLiteral("Copy"), true, true, ManagementStep::SwapIntoPlace, 3},
        {"old target not clearable", QStringLiteral("Copy"), true, false, ManagementStep::ClearTarget, 3},
        {"parameter file", QStringLiteral("Copy"), false, false, ManagementStep::CopyParameterFile, 4},
        {"parameter file over a target", QStringLiteral("Copy"), true, true, ManagementStep::CopyParameterFile, 4},
        {"folder files over a target", QStringLiteral("Copy"), true, true, ManagementStep::CopyFolderFiles, 4},
        {"folder creation over a target", QStringLiteral("Copy"), true, true, ManagementStep::CreateFolder, 5},
        {"folder creation", QStringLiteral("Copy"), false, false, ManagementStep::CreateFolder, 5},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const QString root = TestSupport::makeTempFolder();
        // The row for result 1 is the one whose source is never made; the path is the same, but
        // nothing lies there. A new row with result 1 would get a missing source too.
        const QString source = row.result == 1 ? root + QStringLiteral("/Run") : makeSet(root, QStringLiteral("Run"));
        if (row.targetExists)
            makeSet(root, row.target, {QStringLiteral("B00007.im7"), QStringLiteral("notes.txt")});
        // "=" stands for the source's own path, and an empty text stays empty instead of becoming
        // the root folder. Any other text is a name in the root: "RUN" becomes root/RUN.
        const QString target = row.target == QLatin1String("=") ? source
                               : row.target.isEmpty()           ? QString()
                                                                : root + QLatin1Char('/') + row.target;
        const Tree before = folderTree(root);
        SignalLog log;
        {
            FaultAt fault(row.step);
            EXPECT_FALSE(factory.Copy(source, target, true, row.replace));
        }
        EXPECT_EQ(factory.getLastCopyResult(), row.result);
        // Only the creation signals are counted, so the test does not settle whether the removal
        // of an old target may be announced before the copy fails.
        EXPECT_EQ(std::count_if(log.entries.begin(), log.entries.end(),
                                [](const QString& entry) { return entry.startsWith(QLatin1String("SetCreated")); }),
                  0);
        // A replaced target survives every failure as it was, and no copy is left beside it.
        if (row.replace || row.result < 3)
        {
            // Skipped for rows without replace whose result is 3 or more: there the copy works
            // directly in the target, and this test does not fix what it leaves. The check for
            // temporary names after it applies to all rows.
            EXPECT_EQ(folderTree(root), before);
        }
        EXPECT_FALSE(hasTemporaryEntries(folderTree(root)));
    }

    // A successful copy sets the result back to 0.
    const QString root = TestSupport::makeTempFolder();
    // The last row of the table has left 5 as the result, so the 0 below must come from this call.
    ASSERT_TRUE(factory.Copy(makeSet(root, QStringLiteral("Run")), root + QStringLiteral("/Copy"), false, false));
    EXPECT_EQ(factory.getLastCopyResult(), 0);
}

TEST_F(SetManagement, CopyOntoAnExistingSetMergesOrReplaces)
{
    struct Row
    {
        const char* name;
        bool replace;
        bool withSubFolders;
        std::vector<QString> expected; // entries of the target folder
    };
    // The source holds two buffers, the parameter file of a child set and a folder; the
    // target a buffer of its own, the user's notes, the parameter file of a set inside it
    // and that set. A merge replaces only what the target set owns (its buffer) and keeps
    // the user's notes and the set inside it. A replacing copy does the same: the user's
    // entries of the target's folder stay.
    const Row rows[] = {
        {"merge",
         false,
         false,
         {"B00001.im7", "B00002.im7", "Child.set", "Sub.set", "Sub/", "Sub/B00001.im7", "notes.txt"}},
        {"merge with sub-folders",
         false,
         true,
         {"B00001.im7", "B00002.im7", "Child.set", "Inner.d/", "Inner.d/x.txt", "Sub.set", "Sub/", "Sub/B00001.im7",
          "notes.txt"}},
        {"replace", true, false, {"B00001.im7", "B00002.im7", "Sub.set", "Sub/", "Sub/B00001.im7", "notes.txt"}},
        {"replace with sub-folders",
         true,
         true,
         {"B00001.im7", "B00002.im7", "Child.set", "Inner.d/", "Inner.d/x.txt", "Sub.set", "Sub/", "Sub/B00001.im7",
          "notes.txt"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const QString root = TestSupport::makeTempFolder();
        // "Child.set" is a file of the source's folder, while "Inner.d/x.txt" lies one level down.
        // The two can thus show separately what happens to parameter files and to sub-folders.
        const QString source = makeSet(root, QStringLiteral("Run"),
                                       {QStringLiteral("B00001.im7"), QStringLiteral("B00002.im7"),
                                        QStringLiteral("Child.set"), QStringLiteral("Inner.d/x.txt")});
        const QString target =
            makeSet(root, QStringLiteral("Copy"), {QStringLiteral("B00007.im7"), QStringLiteral("notes.txt")});
        // A set inside the target's folder, which belongs to the user and not to the target set.
        // Its buffer has the same name as one of the source's, yet must stay untouched under
        // "Sub/".
        makeSet(target, QStringLiteral("Sub"), {QStringLiteral("B00001.im7")});
        setTitle(source, QStringLiteral("Kept name"));
        const Tree before = folderTree(root);

        SignalLog log;
        ASSERT_TRUE(factory.Copy(source, target, row.withSubFolders, row.replace));
        EXPECT_EQ(factory.getLastCopyResult(), 0);
        const Tree copied = subTree(folderTree(root), QStringLiteral("Copy"));
        std::vector<QString> names;
        for (const auto& [name, bytes] : copied)
            names.push_back(name);
        // The names come out of the tree in sorted order, so the expected lists must be sorted
        // too: upper case before lower case, and "Sub.set" before "Sub/". The target's own
        // "B00007.im7" is in none of them. Without sub-folders a merge brings "Child.set" along
        // and a replacing copy does not.
        EXPECT_EQ(names, row.expected);
        EXPECT_EQ(copied.at(QStringLiteral("B00001.im7")), before.at(QStringLiteral("Run/B00001.im7")));
        EXPECT_EQ(storedTitle(target), QString());
        EXPECT_EQ(subTree(folderTree(root), QStringLiteral("Run")), subTree(before, QStringLiteral("Run")));
        EXPECT_FALSE(hasTemporaryEntries(folderTree(root)));

        ASSERT_GE(log.entries.size(), 2u);
        EXPECT_EQ(log.entries.back(), "SetCreated " + target);
        // For a listener an overwritten target is a set that went and a set that came, under the
        // same path. The order matters, since the other way round the path would seem to be gone
        // in the end.
        EXPECT_EQ(log.entries[log.entries.size() - 2], "SetRemoved " + target);
    }
}

TEST_F(SetManagement, CopyWithProgressToAFreeTarget)
{
    const QString source =
        makeSet(folder, QStringLiteral("Run"),
                {QStringLiteral("B00001.im7"), QStringLiteral("Child.set"), QStringLiteral("Inner.d/x.txt")});
    const QString taken = makeSet(folder, QStringLiteral("Taken"));
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    const Tree before = folderTree(folder);
    // This copy wants a free target and refuses a taken one, without a merge or a replacement. The
    // last two arguments ask for the creation signal and for the sub-folders.
    EXPECT_FALSE(factory.Copy(source, taken, control, feedback, true, true));
    EXPECT_EQ(folderTree(folder), before);

    {
        SignalLog log;
        ASSERT_TRUE(factory.Copy(source, folder + QStringLiteral("/Flat"), control, feedback, true, false));
        EXPECT_EQ(log.entries, std::vector<QString>{"SetCreated " + folder + "/Flat"});
    }
    // Without sub-folders just the buffer arrives: the folder "Inner.d/" and also "Child.set", the
    // parameter file of a set inside, are left out.
    EXPECT_EQ(subTree(folderTree(folder), QStringLiteral("Flat")),
              (Tree{{QStringLiteral("B00001.im7"), before.at(QStringLiteral("Run/B00001.im7"))}}));
    // The parameter file is copied byte for byte here, so its header still names the source.
    EXPECT_EQ(folderTree(folder).at(QStringLiteral("Flat.set")), before.at(QStringLiteral("Run.set")));

    {
        SignalLog log;
        ASSERT_TRUE(factory.Copy(source, folder + QStringLiteral("/Deep"), control, feedback, false, true));
        EXPECT_TRUE(log.entries.empty());
    }
    EXPECT_EQ(subTree(folderTree(folder), QStringLiteral("Deep")), subTree(before, QStringLiteral("Run")));

    control.cancel();
    EXPECT_FALSE(factory.Copy(source, folder + QStringLiteral("/Cancelled"), control, feedback, true, true));
    // The parameter file is what makes a set exist, so without it a cancelled copy cannot be taken
    // for a finished one.
    EXPECT_EQ(folderTree(folder).count(QStringLiteral("Cancelled.set")), 0u);
}

//! The sub-set paths of the multi set the factory opens at the path.
std::vector<QString> subSetsOf(const QString& path)
{
    std::vector<QString> names;
    const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(path, false);
    // A marker instead of an empty list, so that a path that opens as something else cannot be
    // confused with a multi set that has no sub sets.
    if (!SetApi::IsMultiSet(set))
        return {QStringLiteral("<no multi set>")};
    const std::shared_ptr<SetApi::I_MultiSet> multiSet = SetApi::CastToMultiSet(set);
    for (unsigned int i = 0; i < multiSet->GetSubSetCount(); ++i)
        names.push_back(multiSet->GetSubSetName(i));
    return names;
}

TEST_F(SetManagement, CopyMultiSetCopiesEachSubSetAndListsIt)
{
    for (const SetTests::MultiSetKind& kind : SetTests::multiSetKinds())
    {
        SCOPED_TRACE(kind.name);
        // Hides the fixture's member on purpose of the loop: each kind works in a sub-folder of
        // its own, where the same names "Multi" and "Copy" are free again. The trees below are
        // taken from this sub-folder.
        const QString folder = this->folder + QStringLiteral("/") + kind.name;
        const QString source = folder + QStringLiteral("/Multi");
        const auto multi = kind.create(source);
        for (const QString& name : {QStringLiteral("Sub1"), QStringLiteral("Sub2")})
        {
            const QString subSet = SetTests::addNativeSubSet(*multi, name);
            writeBytes(subSet + QStringLiteral("/B00001.im7"), "bytes of " + name.toUtf8());
        }
        writeBytes(source + QStringLiteral("/notes.txt"), "notes");
        // A multi set made this way has a stored title from the start. Checking this first gives
        // the empty title of the copy at the end its meaning.
        ASSERT_TRUE(SetApi::SetNameShortening::isShortened(source));

        // The target is a multi set already, with a sub set and a file of its own.
        const QString target = folder + QStringLiteral("/Copy");
        const auto old = kind.create(target);
        writeBytes(SetTests::addNativeSubSet(*old, QStringLiteral("Old")) + QStringLiteral("/B00001.im7"), "old");
        writeBytes(target + QStringLiteral("/stale.txt"), "stale");
        const Tree before = folderTree(folder);

        SignalLog log;
        ASSERT_TRUE(factory.CopyMultiSet(source, target));
        ASSERT_FALSE(log.entries.empty());
        EXPECT_EQ(log.entries.back(), "SetCreated " + target);

        const Tree after = folderTree(folder);
        EXPECT_EQ(subTree(after, QStringLiteral("Multi")), subTree(before, QStringLiteral("Multi")));
        // The copy must list its own sub sets, by paths below the target. If the source's list
        // were taken over unchanged, the copy would open the sub sets of the original. "Old" is
        // missing because the list is replaced and not extended.
        EXPECT_EQ(subSetsOf(target), (std::vector<QString>{target + "/Sub1", target + "/Sub2"}));
        for (const char* name : {"Sub1", "Sub2"})
        {
            SCOPED_TRACE(std::string(kind.name) + " " + name);
            EXPECT_EQ(subTree(after, QStringLiteral("Copy/") + name), subTree(before, QStringLiteral("Multi/") + name));
            EXPECT_EQ(storedTitle(target + QLatin1Char('/') + name), QString());
        }
        EXPECT_EQ(after.at(QStringLiteral("Copy/notes.txt")), "notes");
        // A file of the user's in the target's folder stays; the target's sub sets go.
        EXPECT_EQ(after.at(QStringLiteral("Copy/stale.txt")), "stale");
        EXPECT_EQ(after.count(QStringLiteral("Copy/Old.set")) + after.count(QStringLiteral("Copy/Old/")), 0u);
        EXPECT_EQ(storedTitle(target), QString());
    }
}

TEST_F(SetManagement, CopyMultiSetRefusesAndCopiesPlainSets)
{
    const QString source = folder + QStringLiteral("/Multi");
    SetTests::FakeMultiSet::create(source)->addNativeSubSet(QStringLiteral("Sub1"));
    const Tree before = folderTree(folder);
    // The same three kinds of target as for other copies: empty, the source itself, and the source
    // in other letter case.
    for (const QString& target : {QString(), source, folder + QStringLiteral("/MULTI")})
        EXPECT_FALSE(factory.CopyMultiSet(source, target)) << target.toStdString();
    EXPECT_FALSE(factory.CopyMultiSet(folder + QStringLiteral("/Missing"), folder + QStringLiteral("/Copy")));
    EXPECT_EQ(folderTree(folder), before);

    // A set without sub sets: its parameter file and everything its folder holds, so that
    // no set type loses the sub-folders it keeps its data in.
    const QString plain =
        makeSet(folder, QStringLiteral("Plain"), {QStringLiteral("B00001.im7"), QStringLiteral("Inner.d/x.txt")});
    ASSERT_TRUE(factory.CopyMultiSet(plain, folder + QStringLiteral("/PlainCopy")));
    EXPECT_EQ(subTree(folderTree(folder), QStringLiteral("PlainCopy")),
              subTree(folderTree(folder), QStringLiteral("Plain")));
}

TEST_F(SetManagement, RenameGivesFolderAndFileTheNewName)
{
    const QString path = makeSet(folder, QStringLiteral("Run"));
    setTitle(path, QStringLiteral("Old title"));
    makeSet(folder, QStringLiteral("Taken"));
    const Tree before = folderTree(folder);

    {
        SignalLog log;
        // The new name belongs to another set, and renaming never replaces a set.
        EXPECT_FALSE(factory.Rename(path, QStringLiteral("Taken")));
        EXPECT_TRUE(log.entries.empty());
        EXPECT_EQ(folderTree(folder), before);
    }

    SignalLog log;
    // The path may carry its ending; the signal names both the old and the new path without it.
    ASSERT_TRUE(factory.Rename(path + QStringLiteral(".set"), QStringLiteral("Renamed")));
    const QString renamed = folder + QStringLiteral("/Renamed");
    EXPECT_EQ(log.entries, std::vector<QString>{"SetRenamed " + path + " " + renamed});
    const Tree after = folderTree(folder);
    EXPECT_EQ(subTree(after, QStringLiteral("Renamed")), subTree(before, QStringLiteral("Run")));
    EXPECT_EQ(after.count(QStringLiteral("Run.set")) + after.count(QStringLiteral("Run/")), 0u);
    // The old title described the old name. If it stayed, the set would still be taken for a
    // shortened one and be known by its former title.
    EXPECT_EQ(storedTitle(renamed), QString());
    EXPECT_EQ(headerOf(renamed).toStdString(), headerFor(renamed).toStdString());
}

// Rename gives a set a new name in its own folder: a new name with a separator, or one that
// prepares into another folder (another set's included), moves nothing and emits nothing.
TEST_F(SetManagement, RenameRefusesANewNameThatLeavesTheSetsFolder)
{
    const QString path = makeSet(folder, QStringLiteral("Run"));
    // These folders exist so that a name such as "U/t" or "U/sub/../t" would lead to a usable
    // place. The refusal must come from the name itself and not from a missing folder.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/U/sub")));
    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/U/notes.txt"), "a user's notes"));
    // A multi set as the foreign folder: "m/Sub3" would place the renamed set among another set's
    // sub sets.
    const auto multi =
        SetApi::MultiSet::Create(folder + QStringLiteral("/m"), QStringLiteral("m"), I_Set::SET_TYPE_IMAGE);
    multi->Close();
    const Tree before = folderTree(folder);
    // The names cover separators of both kinds, absolute and relative paths, the folder names "."
    // and "..", the empty name, and "t.", which the factory would prepare into another name.
    // "sub/../Renamed" would even end in the set's own folder, but the separator alone is enough
    // to refuse it.
    for (const char* name : {"U/t", "U/sub/../t", "sub/../Renamed", "m/Sub3", "./t", "t/", "U/", "../t", "..", ".", "",
                             "/tmp/t", "a\\b", "t."})
    {
        SCOPED_TRACE(name);
        SignalLog log;
        EXPECT_FALSE(factory.Rename(path, QString::fromUtf8(name)));
        EXPECT_TRUE(log.entries.empty());
        EXPECT_EQ(folderTree(folder), before);
    }
}

TEST_F(SetManagement, RenameSetOrProjectRefusesATakenNameAndRollsBack)
{
    std::vector<QString> logged;
    // The logger is shared by the process, and the handler writes into a local vector, so it must
    // be taken out before the test ends. The test body uses EXPECT and no ASSERT for this reason
    // to hold: an early return would skip the reset at the end.
    SetApi::SetLogger::instance().setHandler(
        [&logged](const QString&, const QString& entry) { logged.push_back(entry); });
    const QString path = makeSet(folder, QStringLiteral("Run"));
    setTitle(path, QStringLiteral("Title"));
    const QString taken = makeSet(folder, QStringLiteral("Other"));
    const Tree before = folderTree(folder);

    EXPECT_FALSE(SetApi::renameSetOrProject(path, taken, QStringLiteral(".set"), true));
    EXPECT_EQ(logged, std::vector<QString>{"Cannot move folder because \"" + taken + "\" already exists."});
    EXPECT_EQ(folderTree(folder), before);

    // A parameter file without folder at the new name: the folder moves, the file cannot
    // follow, and the folder goes back.
    writeBytes(folder + QStringLiteral("/Lone.set"), "#GROUP Sets\n");
    const Tree withLone = folderTree(folder);
    // The folder "Lone" is free and just "Lone.set" is taken, so the conflict appears after the
    // folder has moved. The unchanged tree shows both the return of the folder and that the lone
    // file was not overwritten.
    EXPECT_FALSE(SetApi::renameSetOrProject(path, folder + QStringLiteral("/Lone"), QStringLiteral(".set"), true));
    EXPECT_EQ(folderTree(folder), withLone);

    // The same name goes through a temporary name; without cleanTitle the title stays.
    EXPECT_TRUE(SetApi::renameSetOrProject(path, path, QStringLiteral(".set"), false));
    EXPECT_EQ(folderTree(folder), withLone);
    // A change of letter case alone is allowed here, while Move refuses such a target.
    EXPECT_TRUE(SetApi::renameSetOrProject(path, folder + QStringLiteral("/run"), QStringLiteral(".set"), false));
    EXPECT_EQ(storedTitle(folder + QStringLiteral("/run")), QStringLiteral("Title"));
    SetApi::SetLogger::instance().setHandler({});
}

TEST_F(SetManagement, StoredTitleIsReadAndClearedThroughThePreparedName)
{
    const QString path = makeSet(folder, QStringLiteral("Run"));
    EXPECT_FALSE(SetApi::SetNameShortening::isShortened(path));
    setTitle(path, QStringLiteral("Full name"));
    // The title functions prepare the name first, so a trailing space or the ending ".set" leads
    // to the same file. Exists is stricter and answers false for the name with a space.
    EXPECT_TRUE(SetApi::SetNameShortening::isShortened(path + QStringLiteral(" ")));
    SetApi::SetNameShortening::cleanSetTitle(path + QStringLiteral(".set"));
    EXPECT_FALSE(SetApi::SetNameShortening::isShortened(path));
    EXPECT_EQ(storedTitle(path), QString());

    // A file without "SetTitle" is not shortened; a missing one is not made.
    writeBytes(folder + QStringLiteral("/Bare.set"), "#GROUP Sets\nSetType = 0;\n");
    EXPECT_FALSE(SetApi::SetNameShortening::isShortened(folder + QStringLiteral("/Bare")));
    SetApi::SetNameShortening::cleanSetTitle(folder + QStringLiteral("/Missing"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Missing.set")));
}

TEST_F(SetManagement, HiddenMarkerKeepsItsTextInUtf8)
{
    const QString path = makeSet(folder, QStringLiteral("Run"));
    const std::shared_ptr<I_Set> set = factory.Open(path, false);
    ASSERT_TRUE(set->IsOpen());
    EXPECT_FALSE(factory.isHidden(set));
    EXPECT_FALSE(factory.isHidden(nullptr));
    EXPECT_EQ(factory.getHiddenInfo(nullptr), QString());

    struct Row
    {
        QString info;
        QString readBack;
        QByteArray bytes;
    };
    // The text is stored as UTF-8, so the letter ä takes the two bytes C3 A4. It ends at the first
    // null character: of "before", null, "after" only "before" is stored. An empty text still
    // makes a marker file, of 0 bytes, because the file's presence hides the set and not its
    // content.
    const Row rows[] = {
        {QStringLiteral("busy"), QStringLiteral("busy"), "busy"},
        {QStringLiteral("b"), QStringLiteral("b"), "b"},
        {QStringLiteral("Messung läuft – Ω"), QStringLiteral("Messung läuft – Ω"),
         "Messung l\xC3\xA4uft \xE2\x80\x93 \xCE\xA9"},
        {QStringLiteral("before") + QChar(0) + QStringLiteral("after"), QStringLiteral("before"), "before"},
        {QString(), QString(), ""},
    };
    for (const Row& row : rows)
    {
        SignalLog log;
        // From the second row on the set is hidden already, so each call must replace the earlier
        // text completely: after "busy" the text "b" has to leave a file of one byte. The signal
        // is sent for each call, even though the visibility does not change.
        factory.makeHidden(path + QStringLiteral(".set"), row.info);
        EXPECT_EQ(log.entries, std::vector<QString>{"SetVisibilityChanged " + path + ".set false"});
        EXPECT_TRUE(factory.isHidden(set));
        EXPECT_EQ(factory.getHiddenInfo(set), row.readBack);
        EXPECT_EQ(readBytes(path + QStringLiteral(".hidden")), row.bytes);
    }

    SignalLog log;
    factory.makeVisible(path);
    EXPECT_EQ(log.entries, std::vector<QString>{"SetVisibilityChanged " + path + " true"});
    // The set object was opened before the marker was first written and is not opened again, so
    // its state is read from the disk at each question.
    EXPECT_FALSE(factory.isHidden(set));
    EXPECT_EQ(factory.getHiddenInfo(set), QString());
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".hidden")));
}

TEST_F(SetManagement, HiddenMarkerThatCannotBeWrittenKeepsTheOldOne)
{
    // A disk that fills while the marker is written: not reported, as a marker that
    // cannot be opened is not, but the earlier marker stays whole and nothing lies beside it.
    const QString path = makeSet(folder, QStringLiteral("Run"));
    factory.makeHidden(path, QStringLiteral("busy"));
    const Tree before = folderTree(folder);
    SignalLog log;
    {
        // The old text "busy" has 4 bytes and just fits the limit, while the new one has 18 and
        // does not. The limit ends with the block, before the files are looked at.
        const SetTest::FileSizeLimit limit(4);
        ASSERT_TRUE(limit.active());
        factory.makeHidden(path, QStringLiteral("appending sub sets"));
    }
    // The signal is sent although the new text was not stored. The set is in fact hidden, by the
    // earlier marker, so the announced state is right even if the text is the old one.
    EXPECT_EQ(log.entries, std::vector<QString>{"SetVisibilityChanged " + path + " false"});
    EXPECT_EQ(folderTree(folder), before);
    EXPECT_EQ(readBytes(path + QStringLiteral(".hidden")), QByteArray("busy"));
}

TEST_F(SetManagement, AllVisibleWantsExistingVisibleSets)
{
    const QString first = makeSet(folder, QStringLiteral("A"));
    const QString second = makeSet(folder, QStringLiteral("B"));
    struct Row
    {
        const char* name;
        QList<QString> paths;
        bool hideSecond;
        bool visible;
    };
    // An empty list counts as visible, since nothing in it is missing or hidden. The folder that
    // holds the sets exists but has no parameter file beside it, so it is no set and makes the
    // answer false.
    const Row rows[] = {
        {"no sets", {}, false, true},
        {"two visible sets", {first, second}, false, true},
        {"a missing set", {first, folder + QStringLiteral("/Missing")}, false, false},
        {"a folder without parameter file", {first, folder}, false, false},
        {"a hidden set", {first, second}, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        if (row.hideSecond)
            factory.makeHidden(second, QStringLiteral("busy"));
        EXPECT_EQ(factory.allVisible(row.paths), row.visible);
        // Done after each row, also when nothing was hidden, so that a row does not depend on the
        // one before it.
        factory.makeVisible(second);
    }
}
} // namespace
