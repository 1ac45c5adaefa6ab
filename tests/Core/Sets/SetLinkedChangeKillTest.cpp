// A set named through links: its folder and its parameter file are links (absolute or
// relative texts) to a set in another folder. Every change of several steps on it goes
// through the set journal, kept at the real set and at the linked name, so that the next
// call through either name finds it. Each row runs the call once to the end for the tree it
// gives; then, for k = 1, 2, ..., a forked child runs it and is killed (SIGKILL) before
// file-system step k of the journal, until the call finishes before step k. Each killed
// state is met by Exists or Open on the linked name, the real name or the call's new name;
// afterwards the whole tree must be the tree before the call or the tree of the finished
// call, every name must open, and no journal may be left.

#include "FolderTree.h"
#include "KillTableSupport.h"
#include "SetFileTestSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetReplace.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetTest::difference;
using SetTest::folderTree;
using SetTest::readBytes;
using SetTest::Tree;
using SetTest::writeBytes;

namespace
{
C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

//! The tree below root with the root's path in link targets replaced, so that trees of
//! different roots compare, and lock files left out (a killed call's lock file holds no
//! data; the next change of the set takes it). Every run starts from a copy of one
//! fixture, so parameter files compare byte for byte too, except where the call writes one
//! anew (a copy's emptied title goes with the time it was written): that one's bytes are
//! masked and checked for what they are read as.
Tree treeOf(const QString& root, bool maskParameters)
{
    Tree tree;
    for (const auto& [name, bytes] : folderTree(root))
    {
        if (name.endsWith(QLatin1String(".writing.lock")))
            continue;
        QString key = name;
        key.replace(root, QStringLiteral("<root>"));
        tree[key] = maskParameters && name.endsWith(QLatin1String(".set")) ? QByteArray("<parameters>") : bytes;
    }
    return tree;
}

//! The tree without staging folders, which a change makes beside each of its sets.
Tree withoutStaging(Tree tree)
{
    std::erase_if(tree, [](const auto& entry) {
        return entry.first.contains(QLatin1String(".writing/")) || entry.first.endsWith(QLatin1String(".writing/"));
    });
    return tree;
}

//! What a finished or settled change must not leave: a journal, temporary names beside the
//! sets, the parts of a safe write.
std::string leftovers(const Tree& tree)
{
    std::string text;
    for (const auto& [name, bytes] : tree)
        if (name.endsWith(QLatin1String(".writing/journal")) || name.contains(QLatin1String("_Temp")) ||
            name.contains(QLatin1String(".set.")))
            text += " " + name.toStdString();
    return text;
}

void makeSet(const QString& path, const QByteArray& content)
{
    const std::shared_ptr<I_Set> set = F().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    ASSERT_TRUE(set && set->IsOpen()) << path.toStdString();
    set->Close();
    F().RemoveFromPersistantCache(path);
    ASSERT_TRUE(writeBytes(path + QStringLiteral("/B00001.im7"), content));
    ASSERT_TRUE(writeBytes(path + QStringLiteral("/B00002.im7"), content + " second"));
}

bool link(const QString& text, const QString& at)
{
    return ::symlink(QFile::encodeName(text).constData(), QFile::encodeName(at).constData()) == 0;
}

// ---------------------------------------------------------------------------------------
// The calls. The fixture below root: real/R (a set with a user's file in its folder),
// dir/x and dir/x.set (links to real/R and real/R.set), dir/S (a set for the copies),
// other/ (an empty folder), and a user's file in dir.

struct Call
{
    const char* name;
    bool relativeLinks;
    //! The name the set has after the call, relative to root ("" where it has none).
    const char* newName;
    //! The first buffer file's bytes read through the new name and through real/R after
    //! the call ("" where no set is there).
    const char* newNameHolds;
    const char* realHolds;
    //! The call writes a parameter file anew.
    bool writesParameters;
    std::function<bool(const QString& root)> run;
};

//! The replacement of a set as Python's write_set makes it: the new set is written in the
//! staging folder of the real set and moved into place.
bool writeSetOver(const QString& root)
{
    SetApi::SetDoor door(SetApi::SetEntryPoint::PyWriteSet, {root + QStringLiteral("/dir/x")},
                         SetApi::SetAccess::Change);
    const QString real = door.path(0);
    const QString work = SetApi::MakeSetStagingFolder(real);
    const QString staged = SetApi::StagedSetPath(work, real);
    try
    {
        if (!QDir().mkpath(staged) ||
            !QFile::copy(root + QStringLiteral("/dir/S.set"), staged + QStringLiteral(".set")) ||
            !writeBytes(staged + QStringLiteral("/B00001.im7"), "written") ||
            !writeBytes(staged + QStringLiteral("/B00002.im7"), "written second") ||
            !writeBytes(staged + QStringLiteral("/B00003.im7"), "written third"))
            throw std::runtime_error("the new set can't be written");
        SetApi::MoveSetIntoPlace(work, real);
    }
    catch (...)
    {
        SetApi::RemoveSetStaging(work);
        return false;
    }
    F().RemoveFromPersistantCache(real);
    return true;
}

const std::vector<Call>& calls()
{
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    static const std::vector<Call> all = {
        {"Move", false, "dir/t", "real", "real", false,
         [](const QString& r) { return F().Move(r + QStringLiteral("/dir/x"), r + QStringLiteral("/dir/t"), true); }},
        {"Move into another folder", true, "other/t", "real", "real", false,
         [](const QString& r) { return F().Move(r + QStringLiteral("/dir/x"), r + QStringLiteral("/other/t"), true); }},
        {"Move with control", false, "dir/t", "real", "real", false,
         [](const QString& r) {
             return F().Move(r + QStringLiteral("/dir/x"), r + QStringLiteral("/dir/t"), control, feedback, true);
         }},
        {"Rename", true, "dir/y", "real", "real", false,
         [](const QString& r) { return F().Rename(r + QStringLiteral("/dir/x"), QStringLiteral("y")); }},
        {"Remove(path, errorText)", false, "", "", "real", false,
         [](const QString& r) {
             QString errorText;
             return F().Remove(r + QStringLiteral("/dir/x"), errorText);
         }},
        {"Remove with control", true, "", "", "real", false,
         [](const QString& r) { return F().Remove(r + QStringLiteral("/dir/x"), control, feedback, nullptr); }},
        // Both names lead to one set, which holds the copy.
        {"Copy merging into it", false, "dir/x", "source", "source", true,
         [](const QString& r) {
             return F().Copy(r + QStringLiteral("/dir/S"), r + QStringLiteral("/dir/x"), true, false);
         }},
        // The links give way to the copy; the set they led to stays.
        {"Copy replacing it", true, "dir/x", "source", "real", true,
         [](const QString& r) {
             return F().Copy(r + QStringLiteral("/dir/S"), r + QStringLiteral("/dir/x"), true, true);
         }},
        {"write_set over it", true, "dir/x", "written", "written", false, writeSetOver},
    };
    return all;
}

//! The sets of the fixture, made once per row and copied for every run.
void makeTemplate(const QString& root)
{
    EXPECT_TRUE(QDir().mkpath(root + QStringLiteral("/dir")));
    EXPECT_TRUE(QDir().mkpath(root + QStringLiteral("/real")));
    EXPECT_TRUE(QDir().mkpath(root + QStringLiteral("/other")));
    makeSet(root + QStringLiteral("/real/R"), "real");
    EXPECT_TRUE(writeBytes(root + QStringLiteral("/real/R/notes.txt"), "the user's notes in the real set"));
    makeSet(root + QStringLiteral("/dir/S"), "source");
    EXPECT_TRUE(writeBytes(root + QStringLiteral("/dir/notes.txt"), "the user's notes"));
}

QString fixture(const Call& call, const QString& sets, const QString& root)
{
    std::error_code error;
    std::filesystem::copy(sets.toStdString(), root.toStdString(), std::filesystem::copy_options::recursive, error);
    EXPECT_FALSE(error) << error.message();
    const QString to = call.relativeLinks ? QStringLiteral("../real/R") : root + QStringLiteral("/real/R");
    EXPECT_TRUE(link(to, root + QStringLiteral("/dir/x")));
    EXPECT_TRUE(link(to + QStringLiteral(".set"), root + QStringLiteral("/dir/x.set")));
    return root;
}

//! The first buffer file read through the set's name ("" where there is none).
std::string holds(const QString& root, const QString& name)
{
    const QString path = root + QLatin1Char('/') + name;
    QFile buffer(path + QStringLiteral("/B00001.im7"));
    if (!buffer.open(QIODevice::ReadOnly))
        return "";
    return buffer.readAll().toStdString();
}

using KillTable::Ending;

//! The call in a forked child that is killed before file-system step k of the journal.
Ending runKilledAt(const Call& call, const QString& root, int k)
{
    return KillTable::runKilledAt(KillTable::Steps::File, k, [&] { return call.run(root); });
}

//! Whether the set at the path opens (true where there is none).
bool opensWhereThere(const QString& path)
{
    F().RemoveFromPersistantCache(path);
    if (!F().Exists(path))
        return true;
    const std::shared_ptr<I_Set> set = F().Open(path, true);
    const bool open = set && set->IsOpen();
    if (set)
        set->Close();
    F().RemoveFromPersistantCache(path);
    return open;
}

//! The names a killed state is met by, relative to root.
QStringList namesOf(const Call& call)
{
    QStringList names{QStringLiteral("dir/x"), QStringLiteral("real/R")};
    if (*call.newName && !names.contains(QString::fromUtf8(call.newName)))
        names.append(QString::fromUtf8(call.newName));
    return names;
}

std::string killTable(const Call& call, const QString& root)
{
    std::string failures;
    const auto fail = [&failures](const std::string& text) { failures += "\n" + text; };
    const QString sets = root + QStringLiteral("/sets");
    makeTemplate(sets);
    const QString reference = fixture(call, sets, root + QStringLiteral("/reference"));
    const Tree before = treeOf(reference, call.writesParameters);
    if (!call.run(reference))
        return "the call failed without a kill";
    const Tree finished = treeOf(reference, call.writesParameters);
    // What the finished call gives through each name: the links' name and the real set's
    // name are one set where both lead to one.
    if (*call.newName)
    {
        const QString name = QString::fromUtf8(call.newName);
        if (holds(reference, name) != call.newNameHolds)
            return "after the call " + name.toStdString() + " holds \"" + holds(reference, name) + "\"";
        if (QFileInfo(reference + QLatin1Char('/') + name).canonicalFilePath() ==
                QFileInfo(reference + QStringLiteral("/real/R")).canonicalFilePath() &&
            readBytes(reference + QLatin1Char('/') + name + QStringLiteral(".set")) !=
                readBytes(reference + QStringLiteral("/real/R.set")))
            return "after the call " + name.toStdString() + " reads another parameter file than the set it leads to";
    }
    if (holds(reference, QStringLiteral("real/R")) != call.realHolds)
        return "after the call real/R holds \"" + holds(reference, QStringLiteral("real/R")) + "\"";
    if (difference(before, finished).empty())
        return "the call changed nothing";
    if (!leftovers(finished).empty())
        return "the finished call left" + leftovers(finished);
    const QStringList names = namesOf(call);

    bool ended = false;
    for (int k = 1; k <= 80 && !ended; ++k)
    {
        // Exists and Open in turn, on each name in turn.
        const QString met = names.at((k / 2) % names.size());
        const bool opening = k % 2 == 1;
        const std::string where = std::string(opening ? "Open(" : "Exists(") + met.toStdString() +
                                  "), killed before step " + std::to_string(k);
        const QString place = fixture(call, sets, root + QStringLiteral("/run") + QString::number(k));
        const Ending ending = runKilledAt(call, place, k);
        if (ending == Ending::Failed)
        {
            fail(where + ": the call failed");
            break;
        }
        ended = ending == Ending::Finished;
        // A change of several steps goes through the journal, whose steps the kill hook sees.
        if (ended && k == 1)
            fail("the call made no journaled step");
        const QString path = place + QLatin1Char('/') + met;
        F().RemoveFromPersistantCache(path);
        if (opening && !opensWhereThere(path))
            fail(where + ": the set met does not open");
        if (!opening)
            F().Exists(path);
        // Right after the meeting call: the sets are as before or as after the call.
        const Tree met1 = withoutStaging(treeOf(place, call.writesParameters));
        const std::string fromBefore = difference(before, met1);
        const std::string fromFinished = difference(finished, met1);
        if (!fromBefore.empty() && !fromFinished.empty())
            fail(where + ": neither the tree before nor after the call; from before:" + fromBefore +
                 "\nfrom after:" + fromFinished);
        if (ended && !fromFinished.empty())
            fail(where + ": the finished call left another tree:" + fromFinished);
        // Every name opens; the tree stays the one the meeting call found, and no journal
        // is left unsettled.
        for (const QString& name : names)
            if (!opensWhereThere(place + QLatin1Char('/') + name))
                fail(where + ": " + name.toStdString() + " does not open");
        const Tree settled = treeOf(place, call.writesParameters);
        const std::string moved = difference(met1, withoutStaging(settled));
        if (!moved.empty())
            fail(where + ": a later call changed the tree again:" + moved);
        if (!leftovers(settled).empty())
            fail(where + ": left" + leftovers(settled));
        QDir(place).removeRecursively();
    }
    if (!ended)
        fail("the call did not finish within 80 steps");
    return failures;
}

class SetLinkedChangeKillTable : public testing::TestWithParam<int>
{
};

TEST_P(SetLinkedChangeKillTable, TheCallKilledAtEveryStepLeavesTheTreeBeforeOrAfterForEveryName)
{
    const Call& call = calls().at(std::size_t(GetParam()));
    SCOPED_TRACE(call.name);
    // A memory file system where there is one: the journal syncs every step, and a sync to
    // disk costs the table most of its time.
    QTemporaryDir quick(QStringLiteral("/dev/shm/wex-test-XXXXXX"));
    const QString root = quick.isValid() ? quick.path() : TestSupport::makeTempFolder();
    EXPECT_EQ(killTable(call, root), "");
}

INSTANTIATE_TEST_SUITE_P(EveryCall, SetLinkedChangeKillTable, testing::Range(0, int(calls().size())),
                         [](const testing::TestParamInfo<int>& info) {
                             std::string name;
                             for (const char c : std::string(calls().at(std::size_t(info.param)).name))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });
} // namespace

namespace
{
// A staging folder of this library holding a change file of the format that development
// builds wrote before the one journal ("change", with lists of renames and of entries to
// delete, and a "renamed" mark): the settle reads nothing of it. No entry it names is
// renamed or deleted, the set beside it and the folder outside stay byte for byte, and
// the set is read and changed as if the file were not there.
TEST(SetJournalFormat, AChangeFileOfAnEarlierFormatMovesAndDeletesNothing)
{
    struct Case
    {
        const char* name;
        const char* renames; //!< JSON pairs; %1 is the folder of the set, %2 another folder
        const char* drop;
        bool marked;
    };
    const Case cases[] = {
        {"the set moved aside, not marked (it was renamed back)", R"([["%1T","%1_Temp1"],["%1T.set","%1_Temp1.set"]])",
         R"("%1_Temp1","%1_Temp1.set")", false},
        {"the set moved aside, marked (it was deleted)", R"([["%1T","%1_Temp1"],["%1T.set","%1_Temp1.set"]])",
         R"("%1_Temp1","%1_Temp1.set")", true},
        {"a rename from another folder", R"([["%2kept","%1T/kept"]])", "", false},
        {"a marked drop in another folder", "", R"("%2_Temp9")", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString root = TestSupport::makeTempFolder();
        const QString d = root + QStringLiteral("/dir/");
        const QString o = root + QStringLiteral("/outside/");
        ASSERT_TRUE(QDir().mkpath(d));
        ASSERT_TRUE(QDir().mkpath(o + QStringLiteral("_Temp9")));
        makeSet(d + QStringLiteral("T"), "target");
        ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("_Temp1")));
        ASSERT_TRUE(writeBytes(d + QStringLiteral("_Temp1/B00001.im7"), "moved aside"));
        ASSERT_TRUE(writeBytes(d + QStringLiteral("_Temp1.set"), "parameters moved aside"));
        ASSERT_TRUE(writeBytes(o + QStringLiteral("kept"), "the user's file"));
        ASSERT_TRUE(writeBytes(o + QStringLiteral("_Temp9/kept"), "the user's other file"));
        const QString work = SetApi::MakeSetStagingFolder(d + QStringLiteral("T"));
        ASSERT_TRUE(QDir(work).rmdir(QStringLiteral("new")));
        const auto paths = [&](const char* text) {
            return QString::fromUtf8(text).replace(QStringLiteral("%1"), d).replace(QStringLiteral("%2"), o);
        };
        const QString change = QStringLiteral(R"({"sets":["%1T"],"journals":["%2"],"renames":[%3],"drop":[%4],)"
                                              R"("discard":[]})")
                                   .arg(d, work, paths(c.renames).mid(1).chopped(*c.renames ? 1 : 0), paths(c.drop));
        ASSERT_TRUE(writeBytes(work + QStringLiteral("/change"), change.toUtf8()));
        if (c.marked)
        {
            ASSERT_TRUE(writeBytes(work + QStringLiteral("/renamed"), ""));
        }
        const Tree before = withoutStaging(treeOf(root, false));
        EXPECT_TRUE(F().Exists(d + QStringLiteral("T")));
        EXPECT_TRUE(opensWhereThere(d + QStringLiteral("T")));
        EXPECT_EQ(difference(before, withoutStaging(treeOf(root, false))), "");
        // Changed as if the file were not there.
        QString errorText;
        EXPECT_TRUE(F().Remove(d + QStringLiteral("T"), errorText)) << errorText.toStdString();
        Tree removed = before;
        std::erase_if(removed, [](const auto& entry) { return SetTest::ofSet(entry.first, QStringLiteral("dir/T")); });
        EXPECT_EQ(difference(removed, treeOf(root, false)), "");
    }
}
} // namespace

namespace
{
// A change of a set named through links locks the linked name too, where its links move:
// while another call holds that name's lock, the change waits with nothing changed, never
// made beside that call; once the lock is free it goes ahead.
TEST(SetLinkedChange, AChangeWaitsWhileAnotherCallHoldsTheLinkedName)
{
    for (const std::string name : {"Move", "Rename", "Remove(path, errorText)"})
    {
        const auto found = std::find_if(calls().begin(), calls().end(), [&](const Call& c) { return c.name == name; });
        ASSERT_NE(found, calls().end()) << name;
        const Call* call = &*found;
        SCOPED_TRACE(call->name);
        const QString sets = TestSupport::makeTempFolder();
        makeTemplate(sets);
        const QString root = fixture(*call, sets, TestSupport::makeTempFolder());
        const Tree before = treeOf(root, false);
        std::promise<void> locked;
        std::promise<void> done;
        std::thread holder([&] {
            SetApi::SetReplaceLock lock(root + QStringLiteral("/dir/x"));
            EXPECT_TRUE(lock.acquire(false));
            locked.set_value();
            done.get_future().wait();
        });
        locked.get_future().wait();
        std::future<bool> change = std::async(std::launch::async, [&] { return call->run(root); });
        // While the lock is held the change has not gone ahead.
        EXPECT_EQ(change.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        EXPECT_EQ(difference(before, treeOf(root, false)), "");
        done.set_value();
        holder.join();
        EXPECT_TRUE(change.get());
        EXPECT_NE(difference(before, treeOf(root, false)), "");
        EXPECT_EQ(leftovers(treeOf(root, false)), "");
    }
}
} // namespace
