// The hidden marker (<set>.hidden) is one of the set's own files: every call that moves or
// removes a set takes it along, a new set never takes one that a set no longer there left
// behind, and hiding or showing acts on the real set a name leads to. A shared trash can
// follows only the records the calling account wrote.

#include "SetFileTestSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetManagementFaults.h"
#include "Core/Sets/SetTrashCan.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"

#include "FolderTree.h"
#include "support/TestSupport.h"

#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::SetTrashCan;
using SetApi::Private::ManagementStep;
using SetTest::folderTree;
using SetTest::readBytes;
using SetTest::Tree;
using SetTest::writeBytes;

C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

//! A native set with a buffer file of its own bytes.
QString makeSet(const QString& path)
{
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const std::shared_ptr<I_Set> set = F().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    EXPECT_TRUE(set && set->IsOpen()) << path.toStdString();
    if (set)
        set->Close();
    EXPECT_TRUE(writeBytes(path + QStringLiteral("/B00001.im7"), "bytes of " + path.toUtf8()));
    return path;
}

bool present(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

//! Whether the set at the path is hidden, asked as a user of the factory asks.
bool hiddenByFactory(const QString& path)
{
    F().RemoveFromCacheAndClose(path);
    return F().isHidden(F().Open(path, false));
}

//! Makes every management step of the factory fail that the predicate names, while alive.
class Fault
{
public:
    explicit Fault(std::function<bool(ManagementStep)> when)
    {
        SetApi::Private::setManagementFault([when](ManagementStep step, const QString&) { return when(step); });
    }
    ~Fault() { SetApi::Private::setManagementFault({}); }
    Fault(const Fault&) = delete;
    Fault& operator=(const Fault&) = delete;
};

// ---------------------------------------------------------------------------------------
// Every call that moves a set takes its marker to the set's new name, byte for byte; every
// call that removes a set removes the marker with it. A set made afterwards at the old name
// is not hidden.

struct MarkerRow
{
    const char* call;
    //! Runs the call on the hidden set folder/x; returns whether it succeeded and gives
    //! the place the set is at afterwards (empty when removed).
    std::function<bool(const QString& folder, QString& arrived)> run;
};

//! Runs each call on a hidden set: the marker is where the set is afterwards, byte for
//! byte, and nothing of it is left at the old name, where a new set is visible.
void expectMarkerFollows(const std::vector<MarkerRow>& rows)
{
    for (const MarkerRow& row : rows)
    {
        SCOPED_TRACE(row.call);
        const QString folder = TestSupport::makeTempFolder();
        const QString x = makeSet(folder + QStringLiteral("/x"));
        F().makeHidden(x, QStringLiteral("secret"));
        ASSERT_EQ(readBytes(x + QStringLiteral(".hidden")), QByteArray("secret"));

        QString arrived;
        ASSERT_TRUE(row.run(folder, arrived));
        F().RemoveFromCacheAndClose(x);
        if (arrived != x)
        {
            EXPECT_FALSE(present(x + QStringLiteral(".hidden")));
        }
        if (!arrived.isEmpty())
        {
            EXPECT_TRUE(QFileInfo::exists(arrived + QStringLiteral(".set"))) << arrived.toStdString();
            EXPECT_EQ(readBytes(arrived + QStringLiteral(".hidden")), QByteArray("secret"));
            EXPECT_TRUE(hiddenByFactory(arrived));
        }
        // Nothing of the set is left at its old name, and a new set there is visible.
        if (arrived != x)
        {
            // A folder the call left with a user's files in it is the user's: it is cleared
            // first, as a user makes room for a new set (no create writes into it).
            if (QFileInfo(x).isDir() && !present(x + QStringLiteral(".set")))
            {
                EXPECT_TRUE(QDir(x).removeRecursively());
            }
            makeSet(x);
            EXPECT_FALSE(hiddenByFactory(x));
            EXPECT_TRUE(F().allVisible({x}));
            EXPECT_EQ(F().getHiddenInfo(F().Open(x, false)), QString());
        }
        F().RemoveFromCacheAndClose(x);
    }
}


TEST(SetHiddenMarker, GoesWithTheSetMovedOrRenamed)
{
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    const std::vector<MarkerRow> rows = {
        {"Rename",
         [](const QString& folder, QString& arrived) {
             arrived = folder + QStringLiteral("/y");
             return F().Rename(folder + QStringLiteral("/x"), QStringLiteral("y"));
         }},
        {"Move",
         [](const QString& folder, QString& arrived) {
             arrived = folder + QStringLiteral("/sub/y");
             QDir().mkpath(folder + QStringLiteral("/sub"));
             return F().Move(folder + QStringLiteral("/x"), arrived, false);
         }},
        {"Move across volumes",
         [](const QString& folder, QString& arrived) {
             arrived = folder + QStringLiteral("/sub/y");
             QDir().mkpath(folder + QStringLiteral("/sub"));
             const Fault otherVolume([](ManagementStep step) { return step == ManagementStep::OtherVolume; });
             return F().Move(folder + QStringLiteral("/x"), arrived, false);
         }},
        {"Move over a hidden set",
         [](const QString& folder, QString& arrived) {
             arrived = folder + QStringLiteral("/y");
             makeSet(arrived);
             F().makeHidden(arrived, QStringLiteral("the replaced set's"));
             return F().Move(folder + QStringLiteral("/x"), arrived, false);
         }},
        {"Move with progress",
         [&](const QString& folder, QString& arrived) {
             arrived = folder + QStringLiteral("/y");
             return F().Move(folder + QStringLiteral("/x"), arrived, control, feedback, false);
         }},
        {"Move with progress across volumes",
         [&](const QString& folder, QString& arrived) {
             arrived = folder + QStringLiteral("/y");
             const Fault otherVolume([](ManagementStep step) { return step == ManagementStep::OtherVolume; });
             return F().Move(folder + QStringLiteral("/x"), arrived, control, feedback, false);
         }},
        {"Move into a folder",
         [&](const QString& folder, QString& arrived) {
             QDir().mkpath(folder + QStringLiteral("/sub"));
             const bool moved = F().Move(QList<QString>{folder + QStringLiteral("/x")}, folder + QStringLiteral("/sub"),
                                         control, feedback, false);
             const QStringList sets = QDir(folder + QStringLiteral("/sub")).entryList({QStringLiteral("*.set")});
             if (sets.size() == 1)
                 arrived = folder + QStringLiteral("/sub/") + sets.front().chopped(4);
             return moved && sets.size() == 1;
         }},
    };
    expectMarkerFollows(rows);
}

TEST(SetHiddenMarker, GoesWithTheSetRemovedOrTrashed)
{
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    const std::vector<MarkerRow> rows = {
        {"Remove",
         [](const QString& folder, QString& arrived) {
             arrived.clear();
             QString error;
             return F().Remove(folder + QStringLiteral("/x"), error);
         }},
        {"Remove keeping a user's file",
         [](const QString& folder, QString& arrived) {
             arrived.clear();
             writeBytes(folder + QStringLiteral("/x/notes.txt"), "the user's");
             QString error;
             const bool removed = F().Remove(folder + QStringLiteral("/x"), error);
             return removed && readBytes(folder + QStringLiteral("/x/notes.txt")) == "the user's";
         }},
        {"Remove with progress",
         [&](const QString& folder, QString& arrived) {
             arrived.clear();
             return F().Remove(folder + QStringLiteral("/x"), control, feedback, nullptr);
         }},
        {"Remove a list",
         [&](const QString& folder, QString& arrived) {
             arrived.clear();
             return F().Remove(QList<QString>{folder + QStringLiteral("/x")}, control, feedback, nullptr);
         }},
        {"Remove into the trash can",
         [&](const QString& folder, QString& arrived) {
             arrived = folder + QStringLiteral("/Trash/x");
             auto trash = std::make_shared<SetTrashCan>(folder + QStringLiteral("/Trash"), folder, false, false);
             return F().Remove(folder + QStringLiteral("/x"), control, feedback, trash);
         }},
        {"Trash put",
         [](const QString& folder, QString& arrived) {
             arrived = folder + QStringLiteral("/Trash/x");
             SetTrashCan trash(folder + QStringLiteral("/Trash"), folder, false, false);
             return trash.put(folder + QStringLiteral("/x"));
         }},
        {"Trash put and restore",
         [](const QString& folder, QString& arrived) {
             arrived = folder + QStringLiteral("/x");
             SetTrashCan trash(folder + QStringLiteral("/Trash"), folder, false, false);
             const bool put = trash.put(folder + QStringLiteral("/x"));
             const bool gone = !present(folder + QStringLiteral("/x.hidden"));
             return put && gone && trash.restore(QList<QString>{folder + QStringLiteral("/Trash/x")}) &&
                    !present(folder + QStringLiteral("/Trash/x.hidden"));
         }},
    };
    expectMarkerFollows(rows);
}

// A move that fails leaves the set whole at its name, its marker included.
TEST(SetHiddenMarker, StaysWithTheSetWhenTheMoveFails)
{
    const std::vector<ManagementStep> failing = {ManagementStep::RenameFile, ManagementStep::RenameFolder,
                                                 ManagementStep::RemoveSource};
    for (const ManagementStep step : failing)
    {
        SCOPED_TRACE(static_cast<int>(step));
        const QString folder = TestSupport::makeTempFolder();
        const QString x = makeSet(folder + QStringLiteral("/x"));
        F().makeHidden(x, QStringLiteral("secret"));
        const Tree before = folderTree(folder);
        {
            const Fault fault([step](ManagementStep at) {
                return at == step || (step == ManagementStep::RemoveSource && at == ManagementStep::OtherVolume);
            });
            EXPECT_FALSE(F().Move(x, folder + QStringLiteral("/y"), false));
        }
        F().RemoveFromCacheAndClose(x);
        EXPECT_EQ(folderTree(folder), before);
    }
}

// ---------------------------------------------------------------------------------------
// Every copy takes the source's marker to the copy, byte for byte, as a move takes it: the
// source stays as it was, the copy is hidden exactly when the source is, and a set that the
// copy replaces takes its own marker away with it. Nothing of the copy's work is left
// beside the sets.

//! A copy call: copies folder/x to folder/y (or into a folder) and gives where the copy is.
struct CopyCall
{
    const char* name;
    std::function<bool(const QString& folder, QString& copy)> run;
    //! The states of y before the call that the call takes (the others it refuses).
    std::vector<std::string> targets;
};

//! Lays out what is at folder/y before the copy.
void layTarget(const QString& folder, const std::string& target)
{
    const QString y = folder + QStringLiteral("/y");
    if (target == "hidden set")
    {
        makeSet(y);
        F().makeHidden(y, QStringLiteral("the replaced set's"));
    }
    else if (target == "visible set")
    {
        makeSet(y);
    }
    else if (target == "empty folder")
    {
        ASSERT_TRUE(QDir().mkpath(y));
    }
    else if (target == "leftover marker")
    {
        ASSERT_TRUE(writeBytes(y + QStringLiteral(".hidden"), "left behind by a set no longer there"));
    }
}

//! The entries a change of the sets may make for a while: staging folders, temporary
//! names and locks.
bool workEntry(const QString& name)
{
    return name.startsWith(QLatin1Char('.')) || name.contains(QStringLiteral("_Temp"));
}

TEST(SetHiddenMarker, GoesWithTheSetCopied)
{
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    const auto atY = [](const QString& folder, QString& copy) {
        copy = folder + QStringLiteral("/y");
        return copy;
    };
    const std::vector<CopyCall> calls = {
        {"Copy",
         [&](const QString& folder, QString& copy) {
             return F().Copy(folder + QStringLiteral("/x"), atY(folder, copy), true, false);
         },
         {"nothing", "hidden set", "visible set", "empty folder", "leftover marker"}},
        {"Copy replacing",
         [&](const QString& folder, QString& copy) {
             return F().Copy(folder + QStringLiteral("/x"), atY(folder, copy), true, true);
         },
         {"nothing", "hidden set", "visible set"}},
        {"Copy without sub-folders",
         [&](const QString& folder, QString& copy) {
             return F().Copy(folder + QStringLiteral("/x"), atY(folder, copy), false, true);
         },
         {"nothing", "hidden set"}},
        {"Copy with progress",
         [&](const QString& folder, QString& copy) {
             return F().Copy(folder + QStringLiteral("/x"), atY(folder, copy), control, feedback, false, true);
         },
         {"nothing", "empty folder", "leftover marker"}},
        {"Copy into a folder",
         [&](const QString& folder, QString& copy) {
             QDir().mkpath(folder + QStringLiteral("/sub"));
             const auto [copied, targets] = F().Copy(QList<QString>{folder + QStringLiteral("/x")},
                                                     folder + QStringLiteral("/sub"), control, feedback, false);
             const auto target = targets.find(folder + QStringLiteral("/x"));
             copy = target == targets.end() ? QString() : target->second;
             return copied && targets.size() == 1;
         },
         {"nothing"}},
        {"CopyMultiSet",
         [&](const QString& folder, QString& copy) {
             return F().CopyMultiSet(folder + QStringLiteral("/x"), atY(folder, copy));
         },
         {"nothing", "hidden set", "visible set"}},
    };
    for (const CopyCall& call : calls)
    {
        for (const std::string& target : call.targets)
        {
            for (const bool hidden : {true, false})
            {
                SCOPED_TRACE(std::string(call.name) + " of a " + (hidden ? "hidden" : "visible") + " set over " +
                             target);
                const QString folder = TestSupport::makeTempFolder();
                const QString x = makeSet(folder + QStringLiteral("/x"));
                if (hidden)
                    F().makeHidden(x, QStringLiteral("secret"));
                ASSERT_NO_FATAL_FAILURE(layTarget(folder, target));
                const QByteArray sourceMarker = readBytes(x + QStringLiteral(".hidden"));

                QString copy;
                ASSERT_TRUE(call.run(folder, copy));
                F().RemoveFromCacheAndClose(x);
                ASSERT_FALSE(copy.isEmpty());
                EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral(".set")));
                // The source as it was, the copy hidden exactly as the source is.
                EXPECT_EQ(present(x + QStringLiteral(".hidden")), hidden);
                EXPECT_EQ(readBytes(x + QStringLiteral(".hidden")), sourceMarker);
                EXPECT_EQ(present(copy + QStringLiteral(".hidden")), hidden);
                EXPECT_EQ(readBytes(copy + QStringLiteral(".hidden")), sourceMarker);
                EXPECT_EQ(hiddenByFactory(copy), hidden);
                EXPECT_EQ(F().getHiddenInfo(F().Open(copy, false)), hidden ? QStringLiteral("secret") : QString());
                EXPECT_EQ(F().allVisible({copy}), !hidden);
                for (const auto& [name, bytes] : folderTree(folder))
                    EXPECT_FALSE(workEntry(QFileInfo(name).fileName())) << name.toStdString();
                F().RemoveFromCacheAndClose(copy);
            }
        }
    }
}

//! A copy that fails at any step leaves everything as it was: the source's and the
//! replaced set's markers where they were, no marker of the copy anywhere.
TEST(SetHiddenMarker, StaysWhereItWasWhenTheCopyFails)
{
    struct Row
    {
        const char* what;
        std::function<bool(ManagementStep, const QString&)> fails;
    };
    const auto marker = [](const QString& path) { return path.endsWith(QStringLiteral(".hidden")); };
    const std::vector<Row> rows = {
        {"making the copy's marker",
         [&](ManagementStep step, const QString& path) {
             return step == ManagementStep::CopyParameterFile && marker(path);
         }},
        {"copying the parameter file",
         [&](ManagementStep step, const QString& path) {
             return step == ManagementStep::CopyParameterFile && !marker(path);
         }},
        {"making the folder", [](ManagementStep step, const QString&) { return step == ManagementStep::CreateFolder; }},
        {"copying the folder's files",
         [](ManagementStep step, const QString&) { return step == ManagementStep::CopyFolderFiles; }},
        {"moving the old folder aside",
         [](ManagementStep step, const QString&) { return step == ManagementStep::RenameFolderAside; }},
        {"moving the old marker aside",
         [&](ManagementStep step, const QString& path) {
             return step == ManagementStep::RenameFileAside && marker(path);
         }},
        {"moving the old parameter file aside",
         [&](ManagementStep step, const QString& path) {
             return step == ManagementStep::RenameFileAside && !marker(path);
         }},
        {"putting the copy's folder in place",
         [&](ManagementStep step, const QString& path) {
             return step == ManagementStep::SwapIntoPlace && !marker(path);
         }},
        {"putting the copy's marker in place",
         [&](ManagementStep step, const QString& path) {
             return step == ManagementStep::SwapIntoPlace && marker(path);
         }},
    };
    for (const bool replace : {true, false})
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(row.what) + (replace ? ", replacing" : ", merging"));
            const QString folder = TestSupport::makeTempFolder();
            const QString x = makeSet(folder + QStringLiteral("/x"));
            F().makeHidden(x, QStringLiteral("secret"));
            const QString y = makeSet(folder + QStringLiteral("/y"));
            F().makeHidden(y, QStringLiteral("the replaced set's"));
            ASSERT_TRUE(writeBytes(y + QStringLiteral("/notes.txt"), "a user's"));
            const Tree before = folderTree(folder);
            bool copied = true;
            bool asked = false;
            {
                SetApi::Private::setManagementFault([&](ManagementStep step, const QString& path) {
                    const bool fails = row.fails(step, path);
                    asked = asked || fails;
                    return fails;
                });
                copied = F().Copy(x, y, true, replace);
                SetApi::Private::setManagementFault({});
            }
            F().RemoveFromCacheAndClose(x);
            F().RemoveFromCacheAndClose(y);
            EXPECT_TRUE(asked) << "the step was not taken";
            EXPECT_FALSE(copied);
            EXPECT_EQ(folderTree(folder), before);
        }
    }
}

//! A multi set's copy takes each sub set's marker to that sub set's copy, and no marker
//! of a sub set lands in the copy as a loose file.
TEST(SetHiddenMarker, GoesWithEachSubSetOfACopiedMultiSet)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString loop = folder + QStringLiteral("/Loop");
    {
        const std::shared_ptr<I_Set> multi = F().CreateMultiSet(loop, I_Set::SET_TYPE_IMAGE);
        ASSERT_TRUE(multi && multi->IsOpen());
        multi->Close();
    }
    F().RemoveFromCacheAndClose(loop);
    {
        auto multi = SetApi::MultiSet::Open(loop);
        for (const char* name : {"S1", "S2", "S3"})
        {
            makeSet(loop + QLatin1Char('/') + QLatin1String(name));
            multi->AppendSubSet(QLatin1String(name), {});
        }
        multi->Close();
    }
    F().makeHidden(loop + QStringLiteral("/S1"), QStringLiteral("first sub set"));
    F().makeHidden(loop + QStringLiteral("/S3"), QStringLiteral("third sub set"));
    F().makeHidden(loop, QStringLiteral("the loop"));
    const Tree source = folderTree(loop);

    ASSERT_TRUE(F().CopyMultiSet(loop, folder + QStringLiteral("/Copy")));
    const QString copy = folder + QStringLiteral("/Copy");
    EXPECT_EQ(folderTree(loop), source);
    EXPECT_EQ(readBytes(copy + QStringLiteral(".hidden")), QByteArray("the loop"));
    const Tree copied = folderTree(copy);
    for (const char* name : {"S1", "S2", "S3"})
    {
        SCOPED_TRACE(name);
        const QString marker = QLatin1String(name) + QStringLiteral(".hidden");
        EXPECT_EQ(copied.count(marker), source.count(marker));
        if (source.count(marker) != 0)
        {
            EXPECT_EQ(copied.at(marker), source.at(marker));
        }
        EXPECT_EQ(hiddenByFactory(copy + QLatin1Char('/') + QLatin1String(name)), source.count(marker) != 0);
        F().RemoveFromCacheAndClose(copy + QLatin1Char('/') + QLatin1String(name));
    }
    for (const auto& [name, bytes] : folderTree(folder))
        EXPECT_FALSE(workEntry(QFileInfo(name).fileName())) << name.toStdString();
}

// ---------------------------------------------------------------------------------------
// A set made or arriving at a name where a marker was left behind (by an older version, or
// a set removed by hand) is not hidden by it: the create drops a marker that is provably
// one this library wrote for this account, and leaves anything else alone.

TEST(SetHiddenMarker, ANewSetDropsOnlyALeftoverMarkerOfThisLibrary)
{
    struct Row
    {
        const char* what;
        std::function<void(const QString& marker)> plant;
        bool dropped;
    };
    const std::vector<Row> rows = {
        {"a marker's text", [](const QString& m) { writeBytes(m, "old set's info"); }, true},
        {"an empty marker", [](const QString& m) { writeBytes(m, ""); }, true},
        {"UTF-8 text", [](const QString& m) { writeBytes(m, "Messung l\xC3\xA4uft"); }, true},
        {"a zero byte", [](const QString& m) { writeBytes(m, QByteArray("a\0b", 3)); }, false},
        {"no UTF-8", [](const QString& m) { writeBytes(m, "\xFF\xFE"); }, false},
        {"a folder",
         [](const QString& m) {
             QDir().mkpath(m);
             writeBytes(m + QStringLiteral("/inside"), "a user's");
         },
         false},
        {"a link",
         [](const QString& m) {
             writeBytes(m + QStringLiteral(".target"), "text");
             QFile::link(QFileInfo(m).fileName() + QStringLiteral(".target"), m);
         },
         false},
        {"writable by others",
         [](const QString& m) {
             writeBytes(m, "text");
             ::chmod(QFile::encodeName(m).constData(), 0666);
         },
         false},
        {"a second name",
         [](const QString& m) {
             writeBytes(m + QStringLiteral(".other"), "text");
             ::link(QFile::encodeName(m + QStringLiteral(".other")).constData(), QFile::encodeName(m).constData());
         },
         false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const QString folder = TestSupport::makeTempFolder();
        const QString x = folder + QStringLiteral("/x");
        const QString marker = x + QStringLiteral(".hidden");
        row.plant(marker);
        const Tree before = folderTree(folder);
        makeSet(x);
        EXPECT_EQ(present(marker), !row.dropped);
        if (row.dropped)
        {
            EXPECT_FALSE(hiddenByFactory(x));
        }
        else
        {
            // What was there stays as it was, beside the new set.
            Tree after = folderTree(folder);
            for (const auto& [entry, bytes] : before)
                EXPECT_EQ(after[entry], bytes) << entry.toStdString();
        }
        F().RemoveFromCacheAndClose(x);
    }
    // A set arriving by a rename or a move is hidden by its own marker only.
    for (const bool hidden : {false, true})
    {
        SCOPED_TRACE(hidden ? "hidden set arriving" : "visible set arriving");
        const QString folder = TestSupport::makeTempFolder();
        const QString x = makeSet(folder + QStringLiteral("/x"));
        if (hidden)
            F().makeHidden(x, QStringLiteral("its own"));
        ASSERT_TRUE(writeBytes(folder + QStringLiteral("/y.hidden"), "left behind"));
        ASSERT_TRUE(F().Rename(x, QStringLiteral("y")));
        const QString y = folder + QStringLiteral("/y");
        EXPECT_EQ(hiddenByFactory(y), hidden);
        EXPECT_EQ(present(y + QStringLiteral(".hidden")), hidden);
        if (hidden)
        {
            EXPECT_EQ(readBytes(y + QStringLiteral(".hidden")), QByteArray("its own"));
        }
        F().RemoveFromCacheAndClose(y);
    }
}

// ---------------------------------------------------------------------------------------
// Hiding and showing act on the real set a name leads to (links of its parts followed); a
// name with no set there (nothing, a user's plain folder, a folder without its parameter
// file) is refused and nothing is written.

TEST(SetHiddenMarker, HidingActsOnTheRealSetAndRefusesNamesWithNoSet)
{
    struct Row
    {
        const char* name;
        bool hides; // the set "x" gets hidden through the name
    };
    const Row rows[] = {
        {"nope", false}, {"userdir", false}, {"bare", false}, {"text", false},
        {"L", true},     {"dir/x", true},    {"x", true},
    };
    for (const bool hide : {true, false})
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(hide ? "makeHidden " : "makeVisible ") + row.name);
            const QString folder = TestSupport::makeTempFolder();
            const QString x = makeSet(folder + QStringLiteral("/x"));
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/userdir")));
            ASSERT_TRUE(writeBytes(folder + QStringLiteral("/userdir/file.txt"), "a user's"));
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/bare")));
            // A user's text at a parameter file's name: no set.
            ASSERT_TRUE(writeBytes(folder + QStringLiteral("/text.set"), "my notes\n"));
            ASSERT_TRUE(QFile::link(QStringLiteral("x"), folder + QStringLiteral("/L")));
            ASSERT_TRUE(QFile::link(QStringLiteral("x.set"), folder + QStringLiteral("/L.set")));
            ASSERT_TRUE(QFile::link(QStringLiteral("."), folder + QStringLiteral("/dir")));
            if (!hide)
                F().makeHidden(x, QStringLiteral("busy"));
            const Tree before = folderTree(folder);
            const QString name = folder + QLatin1Char('/') + QLatin1String(row.name);
            if (hide)
                F().makeHidden(name, QStringLiteral("busy"));
            else
                F().makeVisible(name);
            Tree expected = before;
            if (row.hides && hide)
                expected[QStringLiteral("x.hidden")] = "busy";
            if (row.hides && !hide)
                expected.erase(QStringLiteral("x.hidden"));
            EXPECT_EQ(folderTree(folder), expected);
            EXPECT_EQ(hiddenByFactory(x), row.hides == hide);
            F().RemoveFromCacheAndClose(x);
        }
    }
}

// ---------------------------------------------------------------------------------------
// A trash can follows a record (where a trashed set came from) only when this account
// wrote it: the record and the set's entries are the account's own, and the record is not
// writable by others. Anything else goes back into the project by its name, or without a
// project stays in the trash can; the reason is logged.

//! A record this account wrote that others may write is not followed either, nor a
//! record that is a link; the account's own record is followed.
TEST(SetTrashCanRecord, OnlyARecordThisAccountWroteIsFollowed)
{
    struct Row
    {
        const char* what;
        std::function<void(const QString& record, const QString& place)> plant;
        bool followed;
    };
    const std::vector<Row> rows = {
        {"own record", [](const QString& r, const QString& p) { writeBytes(r, p.toUtf8()); }, true},
        {"writable by others",
         [](const QString& r, const QString& p) {
             writeBytes(r, p.toUtf8());
             ::chmod(QFile::encodeName(r).constData(), 0666);
         },
         false},
        {"a link",
         [](const QString& r, const QString& p) {
             writeBytes(r + QStringLiteral(".text"), p.toUtf8());
             QFile::link(r + QStringLiteral(".text"), r);
         },
         false},
        {"a second name",
         [](const QString& r, const QString& p) {
             writeBytes(r + QStringLiteral(".text"), p.toUtf8());
             ::link(QFile::encodeName(r + QStringLiteral(".text")).constData(), QFile::encodeName(r).constData());
         },
         false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const QString base = TestSupport::makeTempFolder();
        const QString trashFolder = base + QStringLiteral("/Trash");
        const QString place = base + QStringLiteral("/elsewhere/planted");
        ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/elsewhere")));
        makeSet(trashFolder + QStringLiteral("/planted"));
        row.plant(trashFolder + QStringLiteral("/planted.originalSetName"), place);
        SetTrashCan trash(trashFolder, QString(), false, false);
        EXPECT_EQ(trash.getSetsInTrashCan(), QList<QString>{trashFolder + QStringLiteral("/planted")});
        EXPECT_EQ(SetTrashCan::getOriginalSetName(trashFolder + QStringLiteral("/planted")),
                  row.followed ? place : QString());
        EXPECT_EQ(trash.restore({trashFolder + QStringLiteral("/planted")}), row.followed);
        EXPECT_EQ(QFileInfo::exists(place + QStringLiteral(".set")), row.followed);
        EXPECT_EQ(QFileInfo::exists(trashFolder + QStringLiteral("/planted.set")), !row.followed);
    }
    // The record the trash can writes itself is followed whatever the file mode mask of the
    // process was when it wrote it.
    const QString base = TestSupport::makeTempFolder();
    const QString set = makeSet(base + QStringLiteral("/data/run"));
    SetTrashCan trash(base + QStringLiteral("/Trash"), QString(), false, false);
    const mode_t mask = ::umask(0);
    const bool put = trash.put(set);
    ::umask(mask);
    ASSERT_TRUE(put);
    EXPECT_EQ(SetTrashCan::getOriginalSetName(base + QStringLiteral("/Trash/run")), set);
    EXPECT_TRUE(trash.restore({base + QStringLiteral("/Trash/run")}));
    EXPECT_TRUE(QFileInfo::exists(set + QStringLiteral(".set")));
}

//! The attack itself: in a shared trash can (sticky, every account may add) another account
//! plants a set and a record naming a place in root's private folder. Root's listing shows
//! the set without a former place, and its restore never moves it there: without a project
//! it stays in the trash can, with one it goes into the project by its name.
TEST(SetTrashCanRecord, ARecordOfAnotherAccountIsNeverFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to an unprivileged account";
    if (::getpwnam("nobody") == nullptr)
        GTEST_SKIP() << "no unprivileged account to drop to";
    for (const bool withProject : {false, true})
    {
        // Whose files are planted: the other account's set and record, or root's own set
        // beside the other account's record, or the other account's set beside root's record.
        for (const char* planted : {"set and record", "record", "set"})
        {
            SCOPED_TRACE(std::string(withProject ? "project, " : "no project, ") + planted);
            const QString base = TestSupport::makeTempFolder();
            ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0755), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(base).absolutePath()).constData(), 0755), 0);
            const QString trashFolder = base + QStringLiteral("/Trash");
            const QString privateFolder = base + QStringLiteral("/private");
            const QString project = base + QStringLiteral("/project");
            ASSERT_TRUE(QDir().mkpath(trashFolder));
            ASSERT_TRUE(QDir().mkpath(privateFolder));
            ASSERT_TRUE(QDir().mkpath(project));
            ASSERT_EQ(::chmod(QFile::encodeName(trashFolder).constData(), 01777), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(privateFolder).constData(), 0700), 0);
            const QString evil = trashFolder + QStringLiteral("/evil");
            const QString target = privateFolder + QStringLiteral("/evil");
            const std::string kind = planted;
            if (kind == "record")
            {
                makeSet(evil);
            }
            else if (kind == "set")
            {
                ASSERT_TRUE(writeBytes(evil + QStringLiteral(".originalSetName"), target.toUtf8()));
            }
            const int code = TestSupport::exitCodeUnprivileged(trashFolder, [&] {
                if (kind != "record")
                {
                    const std::shared_ptr<I_Set> set = F().Create(evil, SetApi::SET_TYPE_ID_IMAGE, false);
                    if (!set || !set->IsOpen())
                        return 104;
                    set->Close();
                    if (!writeBytes(evil + QStringLiteral("/payload.sh"), "#!/bin/sh\n"))
                        return 105;
                }
                if (kind != "set" && !writeBytes(evil + QStringLiteral(".originalSetName"), target.toUtf8()))
                    return 106;
                return 0;
            });
            if (code == 101)
                GTEST_SKIP() << "the unprivileged account cannot reach the test's folder";
            ASSERT_EQ(code, 0) << "set-up as the unprivileged account failed";

            std::vector<QString> logged;
            SetApi::SetLogger::instance().setHandler(
                [&logged](const QString&, const QString& entry) { logged.push_back(entry); });
            SetTrashCan trash(trashFolder, withProject ? project : QString(), false, false);
            EXPECT_EQ(trash.getSetsInTrashCan(), QList<QString>{evil});
            EXPECT_EQ(SetTrashCan::getOriginalSetName(evil), QString());
            const bool restored = trash.restore({evil});
            SetApi::SetLogger::instance().setHandler({});

            EXPECT_EQ(restored, withProject);
            EXPECT_EQ(QDir(privateFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList());
            EXPECT_EQ(QFileInfo::exists(project + QStringLiteral("/evil.set")), withProject);
            EXPECT_EQ(QFileInfo::exists(evil + QStringLiteral(".set")), !withProject);
            bool reasonLogged = false;
            for (const QString& entry : logged)
                reasonLogged = reasonLogged || (entry.contains(evil) && entry.contains(QStringLiteral("not followed")));
            EXPECT_TRUE(reasonLogged);
        }
    }
}
} // namespace
