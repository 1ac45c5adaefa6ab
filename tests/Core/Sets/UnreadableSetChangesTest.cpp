// The set factory's calls that move, copy, rename, hide or remove whole sets refuse a set
// that this account can't read (another account's), as its source and as a target they
// would replace, although the system would let this account rename it in a folder it may
// write: what the set owns can't be known. Nothing changes on disk.

#include "StoredMultiSetSupport.h"

#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetTrashCan.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace
{
using SetApi::C_SetFactory;

//! Every entry below the folder with its size and mode, folders included.
QStringList treeOf(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        struct stat status = {};
        ::lstat(QFile::encodeName(path).constData(), &status);
        entries << QStringLiteral("%1 %2 %3")
                       .arg(QDir(folder).relativeFilePath(path))
                       .arg(qint64(S_ISDIR(status.st_mode) ? 0 : status.st_size))
                       .arg(status.st_mode, 0, 8);
    }
    entries.sort();
    return entries;
}

struct Change
{
    const char* what;
    //! The call as the unprivileged account, in the folder `root` that it may write, on the
    //! unreadable set `theirs` (and, where a second set is needed, its own set `mine`):
    //! true when the call reported success.
    std::function<bool(const QString& root, const QString& theirs, const QString& mine)> call;
};

RTE::ActivityControl control;
RTE::ActivityFeedback feedback;

const Change changes[] = {
    {"Move", [](const QString& root, const QString& theirs,
                const QString&) { return C_SetFactory::Instance().Move(theirs, root + "/Moved", true); }},
    {"Move with progress",
     [](const QString& root, const QString& theirs, const QString&) {
         return C_SetFactory::Instance().Move(theirs, root + "/Moved", control, feedback, true);
     }},
    {"Move of a list",
     [](const QString& root, const QString& theirs, const QString&) {
         QDir().mkpath(root + "/Into");
         return C_SetFactory::Instance().Move(QList<QString>{theirs}, root + "/Into", control, feedback, true);
     }},
    {"Move onto it", [](const QString&, const QString& theirs,
                        const QString& mine) { return C_SetFactory::Instance().Move(mine, theirs, true); }},
    {"Rename", [](const QString&, const QString& theirs,
                  const QString&) { return C_SetFactory::Instance().Rename(theirs, QStringLiteral("Renamed")); }},
    {"Copy", [](const QString& root, const QString& theirs,
                const QString&) { return C_SetFactory::Instance().Copy(theirs, root + "/Copied", true, true); }},
    {"Copy onto it", [](const QString&, const QString& theirs,
                        const QString& mine) { return C_SetFactory::Instance().Copy(mine, theirs, true, true); }},
    {"Copy with progress",
     [](const QString& root, const QString& theirs, const QString&) {
         return C_SetFactory::Instance().Copy(theirs, root + "/Copied", control, feedback, true, true);
     }},
    {"Copy of a list",
     [](const QString& root, const QString& theirs, const QString&) {
         QDir().mkpath(root + "/Into");
         return C_SetFactory::Instance().Copy(QList<QString>{theirs}, root + "/Into", control, feedback, false).first;
     }},
    {"CopyMultiSet", [](const QString& root, const QString& theirs,
                        const QString&) { return C_SetFactory::Instance().CopyMultiSet(theirs, root + "/Copied"); }},
    {"Remove",
     [](const QString&, const QString& theirs, const QString&) { return C_SetFactory::Instance().Remove(theirs); }},
    {"Remove with progress",
     [](const QString&, const QString& theirs, const QString&) {
         return C_SetFactory::Instance().Remove(theirs, control, feedback, nullptr);
     }},
    {"Remove of a list",
     [](const QString&, const QString& theirs, const QString&) {
         return C_SetFactory::Instance().Remove(QList<QString>{theirs}, control, feedback, nullptr);
     }},
    {"Trash put",
     [](const QString& root, const QString& theirs, const QString&) {
         QDir().mkpath(root + "/Trash");
         SetApi::SetTrashCan trash(root + "/Trash", root, false, false);
         return trash.put(theirs);
     }},
    {"makeHidden",
     [](const QString&, const QString& theirs, const QString&) {
         C_SetFactory::Instance().makeHidden(theirs, QStringLiteral("changed"));
         return MultiSetTests::readFile(theirs + ".hidden") == "changed";
     }},
    {"makeVisible",
     [](const QString&, const QString& theirs, const QString&) {
         C_SetFactory::Instance().makeVisible(theirs);
         return !QFileInfo::exists(theirs + ".hidden");
     }},
};

TEST(UnreadableSetChanges, EveryChangingCallRefusesASetThisAccountCantRead)
{
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "another account's set is made as root and changed as the unprivileged account";
    for (const Change& change : changes)
    {
        const TestSupport::UnprivilegedFolder folder;
        const QString root = folder.path();
        const QString theirs = root + "/Theirs";
        const QString mine = root + "/Mine";
        MultiSetTests::writeNativeSet(mine, 1, 3);
        folder.handOver();
        // Root's set in the folder of the unprivileged account, hidden (for makeVisible).
        MultiSetTests::writeNativeSet(theirs, 2, 1);
        MultiSetTests::writeFile(theirs + ".hidden", "hidden");
        ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0700), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(theirs + ".set").constData(), 0600), 0);
        C_SetFactory::Instance().ClearCache();
        const QStringList before = treeOf(root);
        const QByteArray outcome = TestSupport::runUnprivileged([&] {
            const bool done = change.call(root, theirs, mine);
            return QByteArray(done ? "done" : "refused");
        });
        EXPECT_EQ(outcome.toStdString(), "refused") << change.what;
        // Trash put and the list forms may make their folders; nothing else changes.
        QStringList after = treeOf(root);
        after.removeIf([](const QString& entry) { return entry.startsWith("Into ") || entry.startsWith("Trash"); });
        EXPECT_EQ(after, before) << change.what;
    }
}

TEST(UnreadableSetChanges, RemoveNamesTheEntryItCantReadWithTheSystemsReason)
{
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "another account's set is made as root and changed as the unprivileged account";
    const TestSupport::UnprivilegedFolder folder;
    const QString theirs = folder.path() + "/Theirs";
    folder.handOver();
    MultiSetTests::writeNativeSet(theirs, 1, 1);
    ASSERT_EQ(::chmod(QFile::encodeName(theirs + ".set").constData(), 0600), 0);
    const QByteArray text = TestSupport::runUnprivileged([&] {
        QString errorText;
        const bool removed = C_SetFactory::Instance().Remove(theirs, errorText);
        return QByteArray(removed ? "removed: " : "refused: ") + errorText.toUtf8();
    });
    EXPECT_EQ(text.toStdString(), "refused: Set can't be opened: the parameter file '" + theirs.toStdString() +
                                      ".set' can't be read (Permission denied)");
}
} // namespace
