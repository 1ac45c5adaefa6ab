// A set whose lock names others have taken, and what a kill left past a gap in the names.
//
// Entries at a set's lock names that are not this library's lock files (links, folders,
// another account's files) are passed over and kept: a call takes the next name, however
// many are taken, and only where no name is left (the next would be longer than the file
// system takes) is the change refused, saying that the names are taken by entries this
// library did not make, with ENAMETOOLONG.
//
// A change killed while the first names were taken by a user's entries works at a later
// name; once the user removes those entries, the next change of the set still finds and
// settles what the kill left there, the lock file that proves a staging folder without its
// marker included.

#include "KillTableSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetReplace.h"
#include "Core/Sets/SetTrashCan.h"

#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using SetApi::C_SetFactory;
using SetApi::SetAccess;
using SetApi::SetDoor;
using SetApi::SetEntryPoint;
using SetTest::difference;
using SetTest::folderTree;
using SetTest::Tree;
using SetTest::writeBytes;

namespace
{
C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

//! The lock name of the set with the number (0: ".<name>.writing.lock").
QString lockName(const QString& set, int index)
{
    const QString stem = QFileInfo(set).absolutePath() + QStringLiteral("/.") + QFileInfo(set).fileName() +
                         QStringLiteral(".writing");
    return index == 0 ? stem + QStringLiteral(".lock") : stem + QStringLiteral(".lck") + QString::number(index);
}

QString stagingName(const QString& set, int index)
{
    const QString stem = QFileInfo(set).absolutePath() + QStringLiteral("/.") + QFileInfo(set).fileName() +
                         QStringLiteral(".writing");
    return index == 0 ? stem : stem + QLatin1Char('.') + QString::number(index);
}

//! Whether the entry of a folder tree (a link named with its target) is a hidden one.
bool hidden(const QString& name)
{
    QString path = name.section(QStringLiteral(" -> "), 0, 0);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QFileInfo(path).fileName().startsWith(QLatin1Char('.'));
}

enum class Plant
{
    Link,
    Folder,
    OtherAccountsFile,
};

const char* nameOf(Plant plant)
{
    switch (plant)
    {
    case Plant::Link:
        return "links";
    case Plant::Folder:
        return "folders";
    case Plant::OtherAccountsFile:
        return "another account's files";
    }
    return "";
}

//! Plants entries at the first `count` lock names of the set; false where it can't.
bool plant(Plant kind, const QString& set, int count)
{
    if (kind == Plant::OtherAccountsFile)
    {
        const QString folder = QFileInfo(set).absolutePath();
        const int code = TestSupport::exitCodeUnprivileged(folder, [&set, count] {
            for (int index = 0; index < count; ++index)
                if (!writeBytes(lockName(set, index), "another account's data"))
                    return 1;
            return 0;
        });
        return code == 0;
    }
    for (int index = 0; index < count; ++index)
    {
        const QByteArray name = QFile::encodeName(lockName(set, index));
        const bool made = kind == Plant::Link ? ::symlink("/nowhere/at/all", name.constData()) == 0
                                              : ::mkdir(name.constData(), 0755) == 0;
        if (!made)
            return false;
    }
    return true;
}

//! The calls of the table: each passes the one door of a change.
struct Call
{
    const char* name;
    //! True when the change was made; `error` takes the refusal where the call throws one.
    std::function<bool(const QString& set, std::string& error, int& code)> run;
};

const std::vector<Call>& calls()
{
    static const std::vector<Call> all = {
        {"the door of a change",
         [](const QString& set, std::string& error, int& code) {
             try
             {
                 const SetDoor door(SetEntryPoint::FactoryMakeHidden, {set}, SetAccess::Change);
                 return true;
             }
             catch (const SetApi::SetReplaceError& refusal)
             {
                 error = refusal.message().toStdString();
                 code = refusal.systemError();
                 return false;
             }
         }},
        {"rename", [](const QString& set, std::string&, int&) { return F().Rename(set, QStringLiteral("Other")); }},
        {"remove", [](const QString& set, std::string&, int&) { return F().Remove(set); }},
        {"put into the trash can",
         [](const QString& set, std::string&, int&) {
             SetApi::SetTrashCan trash(QFileInfo(set).absolutePath() + QStringLiteral("/Trash"), QString(), false,
                                       false);
             return trash.put(set);
         }},
    };
    return all;
}

struct Row
{
    const char* what;
    Plant kind;
    int nameBytes;
    int planted;
    bool changes;
};

TEST(SetLockNamesTaken, EntriesThisLibraryDidNotMakeArePassedOverAndARefusalSaysSo)
{
    const std::vector<Row> rows = {
        {"a short name, 1001 names taken", Plant::Link, 3, 1001, true},
        {"a short name, the first four taken", Plant::Folder, 3, 4, true},
        {"a 241-byte name, every name that fits taken", Plant::Link, 241, 10, false},
        {"a 241-byte name, every name that fits taken", Plant::Folder, 241, 10, false},
        {"a short name, the first four taken", Plant::OtherAccountsFile, 3, 4, true},
        {"a 241-byte name, every name that fits taken", Plant::OtherAccountsFile, 241, 10, false},
    };
    for (const Row& row : rows)
    {
        for (const Call& call : calls())
        {
            SCOPED_TRACE(std::string(row.what) + ", " + nameOf(row.kind) + ": " + call.name);
            if (row.kind == Plant::OtherAccountsFile && !TestSupport::runsAsRoot())
                continue;
            TestSupport::UnprivilegedFolder shared;
            const QString dir = shared.path();
            ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
            const QString set = dir + QLatin1Char('/') + QString(row.nameBytes, QLatin1Char('r'));
            KillTable::makeSet(set, "run");
            ASSERT_TRUE(plant(row.kind, set, row.planted));
            Tree planted;
            for (const auto& [name, bytes] : folderTree(dir))
                if (hidden(name))
                    planted[name] = bytes;
            ASSERT_EQ(planted.size(), std::size_t(row.planted));

            std::string error;
            int code = 0;
            const bool changed = call.run(set, error, code);
            EXPECT_EQ(changed, row.changes);
            if (!row.changes)
            {
                EXPECT_EQ(KillTable::buffersAt(set), 2) << "the refused set is whole";
                if (std::string(call.name) == "the door of a change")
                {
                    EXPECT_EQ(code, ENAMETOOLONG);
                    EXPECT_NE(error.find("no lock name of the set is left"), std::string::npos) << error;
                    EXPECT_NE(error.find("this library did not make"), std::string::npos) << error;
                    EXPECT_NE(error.find(QFile::encodeName(lockName(set, 0)).toStdString()), std::string::npos)
                        << error;
                    EXPECT_EQ(error.find("can't be created"), std::string::npos) << error;
                }
            }
            // The planted entries are there as they were; nothing of this library is left.
            Tree after;
            for (const auto& [name, bytes] : folderTree(dir))
                if (hidden(name) && !name.startsWith(QLatin1String("Trash")))
                    after[name] = bytes;
            EXPECT_EQ(difference(planted, after), "");
        }
    }
}

//! The staging folder at whose chmod the change is killed.
QByteArray killedStaging;

//! Kills the process before the chmod of that staging folder: the folder is there with mode
//! 0 and no marker, known as this library's only by the record in the set's lock file.
void killBeforeChmod(const char* what, int)
{
    struct stat info
    {
    };
    if (std::string(what) == "chmod" && ::lstat(killedStaging.constData(), &info) == 0)
        ::kill(::getpid(), SIGKILL);
}

TEST(SetLeftoverPastAGap, TheNextChangeSettlesAStagingFolderAndLockFileBehindRemovedNames)
{
    for (const Call& call : calls())
    {
        SCOPED_TRACE(call.name);
        const QString dir = TestSupport::makeTempFolder();
        const QString set = dir + QStringLiteral("/Run");
        KillTable::makeSet(set, "run");
        const Tree whole = folderTree(dir);
        // A user's files at the first five staging and lock names: the change works at the
        // sixth of each.
        for (int index = 0; index < 5; ++index)
        {
            ASSERT_TRUE(writeBytes(lockName(set, index), "the user's"));
            ASSERT_TRUE(writeBytes(stagingName(set, index), "the user's"));
        }
        killedStaging = QFile::encodeName(stagingName(set, 5));
        const KillTable::ChildOutcome killed = KillTable::runInChild([&set] {
            SetApi::SetSetFileStepHook(&killBeforeChmod);
            F().Rename(set, QStringLiteral("Walk"));
            return std::string("not killed");
        });
        ASSERT_TRUE(killed.killed) << killed.output;
        ASSERT_TRUE(QFileInfo(stagingName(set, 5)).isDir()) << QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System).join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(QFileInfo::exists(lockName(set, 5)));
        // The user removes the files; what the kill left is past a gap now.
        for (int index = 0; index < 5; ++index)
        {
            ASSERT_TRUE(QFile::remove(lockName(set, index)));
            ASSERT_TRUE(QFile::remove(stagingName(set, index)));
        }
        F().ClearCache();

        std::string error;
        int code = 0;
        EXPECT_TRUE(call.run(set, error, code)) << error;
        // The change's door settled it: nothing of the killed change is left at either name.
        const Tree after = folderTree(dir);
        for (const auto& [name, bytes] : after)
        {
            EXPECT_TRUE(SetApi::SetOfStagingName(dir + QLatin1Char('/') + name.section(QLatin1Char('/'), 0, 0))
                            .isEmpty())
                << name.toStdString();
            EXPECT_TRUE(SetApi::SetOfLockName(dir + QLatin1Char('/') + name).isEmpty()) << name.toStdString();
        }
        if (std::string(call.name) == "the door of a change")
        {
            EXPECT_EQ(difference(whole, after), "");
        }
    }
}
} // namespace
