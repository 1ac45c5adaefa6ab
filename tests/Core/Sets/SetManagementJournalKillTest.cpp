// Every management call of the factory killed before each file-system step that its
// journal or a settle makes (the journal's step hook: every mkdir, rename, link, unlink,
// removal and journal write), then met by another call on either name. Each row runs the
// call once to the end, watched, for the tree it gives and for the step from which its
// journal is marked forward; then, for k = 1, 2, ..., a forked child runs it and is killed
// (SIGKILL) before step k, until the call finishes before step k. Each killed state is met
// by one call, Exists, Open, Remove (both forms) or Create on the source's or the target's
// name, taken in turn from step to step. A kill before the forward mark must be undone (the
// tree before the call comes back, less what the meeting call removed or made), a kill after
// it finished (the tree of the finished call, likewise), with no staging folder or temporary
// entry left, and every set there must open.

#include "KillTableSupport.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"

#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using KillTable::Ending;
using KillTable::ForwardMark;
using KillTable::makeSet;
using KillTable::opensWhereThere;
using KillTable::Steps;
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetTest::difference;
using SetTest::ofSet;
using SetTest::Tree;
using SetTest::writeBytes;

namespace
{
C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

//! The tree with the parameter files' bytes masked (they hold the time the set was made,
//! and a copy or rename empties the title); that they read is checked by opening the set.
Tree treeOf(const QString& dir)
{
    return KillTable::treeOf(dir, true);
}

// ---------------------------------------------------------------------------------------
// The calls.

struct Call
{
    const char* name;
    bool targetExists; //!< a set T (with a user's file in its folder) is there before the call
    std::function<bool(const QString& s, const QString& t)> run;
    //! The source S holds a user's file in its folder, which a removal keeps.
    bool userFileInSource = false;
};

const std::vector<Call>& calls()
{
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    static const std::vector<Call> all = {
        {"Move", false, [](auto& s, auto& t) { return F().Move(s, t, true); }},
        {"Move over a set", true, [](auto& s, auto& t) { return F().Move(s, t, true); }},
        {"Move with control", false, [](auto& s, auto& t) { return F().Move(s, t, control, feedback, true); }},
        {"list Move", false,
         [](auto& s, auto& t) {
             // The list form names the folder; the set keeps its title S there.
             return F().Move(QList<QString>{s}, QFileInfo(t).path() + QStringLiteral("/into"), control, feedback, true);
         }},
        {"Rename", false, [](auto& s, auto&) { return F().Rename(s, QStringLiteral("T")); }},
        {"Copy", false, [](auto& s, auto& t) { return F().Copy(s, t, true, true); }},
        {"Copy replacing a set", true, [](auto& s, auto& t) { return F().Copy(s, t, true, true); }},
        {"Copy merging into a set", true, [](auto& s, auto& t) { return F().Copy(s, t, false, false); }},
        {"Copy with control", false, [](auto& s, auto& t) { return F().Copy(s, t, control, feedback, true, true); }},
        {"list Copy", false,
         [](auto& s, auto& t) {
             return F()
                 .Copy(QList<QString>{s}, QFileInfo(t).path() + QStringLiteral("/into"), control, feedback, false)
                 .first;
         }},
        {"CopyMultiSet", false, [](auto& s, auto& t) { return F().CopyMultiSet(s, t); }},
        {"CopyMultiSet over a set", true, [](auto& s, auto& t) { return F().CopyMultiSet(s, t); }},
        {"Remove(path)", false, [](auto& s, auto&) { return F().Remove(s); }},
        {"Remove(path, errorText)", false,
         [](auto& s, auto&) {
             QString errorText;
             return F().Remove(s, errorText);
         }},
        {"Remove with control", false, [](auto& s, auto&) { return F().Remove(s, control, feedback, nullptr); }},
        {"list Remove", false,
         [](auto& s, auto&) { return F().Remove(QList<QString>{s}, control, feedback, nullptr); }},
        {"Remove(path, errorText) keeping a user's file", false,
         [](auto& s, auto&) {
             QString errorText;
             return F().Remove(s, errorText);
         },
         true},
        {"Remove with control keeping a user's file", false,
         [](auto& s, auto&) { return F().Remove(s, control, feedback, nullptr); }, true},
        {"makeHidden", false,
         [](auto& s, auto&) {
             F().makeHidden(s, QStringLiteral("filling"));
             return true;
         }},
    };
    return all;
}

// ---------------------------------------------------------------------------------------
// The calls that meet a killed state: each on one name, with what it does to the tree.

struct Meeting
{
    const char* name;
    bool onTarget;
    //! Runs the call on the path; false when the call failed where it must not.
    std::function<bool(const QString& path)> run;
    enum class Effect
    {
        None,    //!< the tree stays
        Removes, //!< the set at the name goes
        Creates, //!< a new empty set is at the name
    } effect;
};

const std::vector<Meeting>& meetings()
{
    static RTE::ActivityControl control;
    static RTE::ActivityFeedback feedback;
    const auto opens = [](const QString& path) { return opensWhereThere(path); };
    // A create makes its set, or is refused where (once what a kill left is settled) a
    // folder that is no set holds a user's entries; whether it should have been refused is
    // told by the tree it leaves.
    const auto creates = [](const QString& path) {
        const std::shared_ptr<I_Set> set = F().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
        const bool open = set && set->IsOpen();
        if (set)
            set->Close();
        return open ||
               (!F().Exists(path) &&
                !QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    };
    static const std::vector<Meeting> all = {
        {"Exists(S)", false, [](auto& p) { return F().Exists(p) || true; }, Meeting::Effect::None},
        {"Exists(T)", true, [](auto& p) { return F().Exists(p) || true; }, Meeting::Effect::None},
        {"Open(S)", false, opens, Meeting::Effect::None},
        {"Open(T)", true, opens, Meeting::Effect::None},
        // A folder that a finished removal left with a user's file names no set: a removal
        // of it is refused, and nothing is there to remove.
        {"Remove(S, errorText)", false,
         [](auto& p) {
             QString errorText;
             return F().Remove(p, errorText) || !F().Exists(p);
         },
         Meeting::Effect::Removes},
        {"Remove(T) with control", true,
         [](auto& p) { return F().Remove(p, control, feedback, nullptr) || !F().Exists(p); }, Meeting::Effect::Removes},
        {"Create(T)", true, creates, Meeting::Effect::Creates},
        {"Create(S)", false, creates, Meeting::Effect::Creates},
    };
    return all;
}

//! Whether `name` (relative to the tree) is a folder that is no set and holds entries: a
//! user's folder, into which a create is refused.
bool usersFolder(const Tree& tree, const QString& name)
{
    if (tree.count(name + QStringLiteral(".set")))
        return false;
    for (const auto& [entry, bytes] : tree)
        if (entry.startsWith(name + QLatin1Char('/')) && entry != name + QLatin1Char('/'))
            return true;
    return false;
}

//! The tree as a meeting call on the set `name` (relative to the tree) leaves it.
Tree afterMeeting(const Tree& tree, const QString& name, Meeting::Effect effect)
{
    if (effect == Meeting::Effect::None || (effect == Meeting::Effect::Creates && usersFolder(tree, name)))
        return tree;
    Tree result;
    for (const auto& [entry, bytes] : tree)
        if (!ofSet(entry, name) && entry != name + QStringLiteral(".hidden"))
            result[entry] = bytes;
    // A new set, and a removal, keep the user's entries of a folder at the name (with the
    // folder).
    bool kept = false;
    for (const auto& [entry, bytes] : tree)
    {
        if (entry.startsWith(name + QLatin1Char('/')) && entry != name + QLatin1Char('/') &&
            !entry.endsWith(QLatin1String(".im7")))
        {
            result[entry] = bytes;
            kept = true;
        }
    }
    if (kept || effect == Meeting::Effect::Creates)
        result[name + QLatin1Char('/')];
    if (effect == Meeting::Effect::Creates)
        result[name + QStringLiteral(".set")] = "<parameters>";
    return result;
}

//! Entries a finished or settled change must not leave: temporary names beside the sets,
//! the parts of a safe write, and the staging folder of the set `met` (the one a call met;
//! empty: any). A staging folder of the other set holds no data of the sets and is the next
//! call's on that set to settle.
std::string leftovers(const Tree& tree, const QString& met = QString())
{
    std::string text;
    for (const auto& [name, bytes] : tree)
    {
        const bool staging = met.isEmpty() ? name.contains(QLatin1String(".writing"))
                                           : name.startsWith(QFileInfo(met).path() + QStringLiteral("/.") +
                                                             QFileInfo(met).fileName() + QStringLiteral(".writing"));
        if (staging || name.contains(QLatin1String("_Temp")) || name.contains(QLatin1String(".set.")))
            text += " " + name.toStdString();
    }
    return text;
}

//! The tree without staging folders: what the sets and the user hold.
Tree withoutStaging(Tree tree)
{
    std::erase_if(tree, [](const auto& entry) {
        return entry.first.contains(QLatin1String(".writing/")) || entry.first.endsWith(QLatin1String(".writing/"));
    });
    return tree;
}

//! The entries of the set `name` (relative to the tree) in the tree.
Tree entriesOf(const Tree& tree, const QString& name)
{
    Tree result;
    for (const auto& [entry, bytes] : tree)
        if (ofSet(entry, name) || entry == name + QStringLiteral(".hidden"))
            result[entry] = bytes;
    return result;
}

QString fixture(const Call& call, const QString& root)
{
    const QString dir = root + QStringLiteral("/dir");
    EXPECT_TRUE(QDir().mkpath(dir + QStringLiteral("/into")));
    makeSet(dir + QStringLiteral("/S"), "source");
    if (call.userFileInSource)
    {
        EXPECT_TRUE(writeBytes(dir + QStringLiteral("/S/notes.txt"), "the user's notes in the source"));
    }
    if (call.targetExists)
    {
        makeSet(dir + QStringLiteral("/T"), "target");
        EXPECT_TRUE(writeBytes(dir + QStringLiteral("/T/notes.txt"), "the user's notes in the target"));
    }
    EXPECT_TRUE(writeBytes(dir + QStringLiteral("/notes.txt"), "the user's notes"));
    return dir;
}

//! Runs the call in a forked child killed before its k-th file-system step.
Ending runKilledAt(const Call& call, const QString& dir, int k)
{
    return KillTable::runKilledAt(
        Steps::File, k, [&call, &dir] { return call.run(dir + QStringLiteral("/S"), dir + QStringLiteral("/T")); });
}

//! The kill table of one call, in `root`; the failures as text (empty: none), so that it
//! can run in a child process too.
std::string killTable(const Call& call, const QString& root, int rotation)
{
    std::string failures;
    const auto fail = [&failures](const std::string& text) { failures += "\n" + text; };
    // The tree the finished call gives, the one before it, and the step from which the
    // call's journal is marked forward.
    const QString reference = root + QStringLiteral("/reference");
    const QString referenceDir = fixture(call, reference);
    const Tree before = treeOf(reference);
    const ForwardMark mark = ForwardMark::watch(Steps::File, {reference}, [&call, &referenceDir] {
        return call.run(referenceDir + QStringLiteral("/S"), referenceDir + QStringLiteral("/T"));
    });
    if (!mark.succeeded())
        return "the call failed without a kill";
    if (mark.steps() > 0 && !mark.marked())
        return "the call's journal was never seen marked forward";
    F().Exists(referenceDir + QStringLiteral("/S"));
    const Tree finished = treeOf(reference);
    if (difference(before, finished).empty())
        return "the call changed nothing";
    if (!leftovers(finished).empty())
        return "the finished call left" + leftovers(finished);

    // One meeting call per killed step, taken in turn (from a different first one for each
    // call), so that every kind of call meets killed states of every part of the change.
    bool ended = false;
    for (int k = 1; k <= 80 && !ended; ++k)
    {
        const Meeting& meeting = meetings().at(std::size_t(k - 1 + rotation) % meetings().size());
        const bool forward = mark.forwardBefore(k);
        const std::string where = std::string(meeting.name) + ", killed before step " + std::to_string(k) +
                                  (forward ? " (after the forward mark)" : " (before the forward mark)");
        const QString place = root + QStringLiteral("/run") + QString::number(k);
        const QString dir = fixture(call, place);
        const Ending ending = runKilledAt(call, dir, k);
        if (ending == Ending::Failed)
        {
            fail(where + ": the call failed");
            break;
        }
        ended = ending == Ending::Finished;
        if (ended && k != mark.steps() + 1)
            fail(where + ": the call finished after " + std::to_string(k - 1) + " steps, watched it made " +
                 std::to_string(mark.steps()));
        const QString name = meeting.onTarget ? QStringLiteral("dir/T") : QStringLiteral("dir/S");
        if (!meeting.run(place + QLatin1Char('/') + name))
            fail(where + ": the meeting call failed");
        // Undone before the forward mark, finished after it.
        const Tree expected = afterMeeting(forward ? finished : before, name, meeting.effect);
        const std::string outcome = forward ? "the finished call" : "the tree before the call";
        // The set the meeting call named is whole right after it.
        const Tree whole = treeOf(place);
        const std::string met = difference(entriesOf(expected, name), entriesOf(withoutStaging(whole), name));
        if (!met.empty())
            fail(where + ": the set met is not as in " + outcome + ":" + met);
        if (!leftovers(whole, name).empty())
            fail(where + ": left" + leftovers(whole, name));
        // A change whose journal lies at the other set only is that set's to settle, by the
        // first call that names it: then every set opens, and the whole tree is the one
        // expected.
        for (const char* set : {"/dir/S", "/dir/T", "/dir/into/S"})
            if (!opensWhereThere(place + QString::fromUtf8(set)))
                fail(where + ": " + set + " does not open");
        const Tree settled = treeOf(place);
        const std::string differs = difference(expected, settled);
        if (!differs.empty())
            fail(where + ": the tree is not " + outcome + ":" + differs);
        if (!leftovers(settled).empty())
            fail(where + ": left after every set was met" + leftovers(settled));
        QDir(place).removeRecursively();
    }
    if (!ended)
        fail("the call did not finish within 80 steps");
    return failures;
}

class SetManagementJournalKillTable : public testing::TestWithParam<int>
{
};

TEST_P(SetManagementJournalKillTable, TheCallKilledAtEveryStepLeavesTheTreeBeforeOrAfterForTheNextCall)
{
    const Call& call = calls().at(std::size_t(GetParam()));
    SCOPED_TRACE(call.name);
    const QString root = TestSupport::makeTempFolder();
    EXPECT_EQ(killTable(call, root, GetParam()), "");
}

INSTANTIATE_TEST_SUITE_P(EveryCall, SetManagementJournalKillTable, testing::Range(0, int(calls().size())),
                         [](const testing::TestParamInfo<int>& info) {
                             return KillTable::caseName(calls().at(std::size_t(info.param)).name);
                         });

// ---------------------------------------------------------------------------------------
// A move to another file system: the copy is made whole at the target first, and a kill
// after that finishes the move forward (the source goes), never a rename back across the
// volumes. The tmpfs lives in a private mount namespace of a child process.

TEST(SetManagementJournalKill, AMoveToAnotherVolumeKilledAtEveryStepIsWholeOnOneSide)
{
    if (!TestSupport::runsAsRoot())
        GTEST_SKIP() << "a second file system needs a private mount namespace, which needs root";
    const QString root = TestSupport::makeTempFolder();
    const std::string outcome = KillTable::inChild([&root]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", QFile::encodeName(root).constData(), "tmpfs", 0, "size=64m") != 0)
            return "skip: no private tmpfs";
        // Each run's source lies on the tmpfs, its target on the test's own volume.
        const QString other = TestSupport::makeTempFolder();
        if (QStorageInfo(other).device() == QStorageInfo(root).device())
            return "skip: the tmpfs is not another volume";
        std::string failures;
        // The move once to its end, watched for the step from which its journal says that
        // the copy at the target is whole.
        const QString referenceDir = root + QStringLiteral("/reference");
        const QString referenceTarget = other + QStringLiteral("/T0");
        makeSet(referenceDir + QStringLiteral("/S"), "source");
        const ForwardMark mark = ForwardMark::watch(Steps::File, {referenceDir, other}, [&] {
            return F().Move(referenceDir + QStringLiteral("/S"), referenceTarget, true);
        });
        if (!mark.succeeded() || !mark.marked())
            return "the watched move failed or was never marked whole at the target";
        for (int k = 1; k <= 80; ++k)
        {
            const bool forward = mark.forwardBefore(k);
            const std::string where = "killed before step " + std::to_string(k) +
                                      (forward ? " (after the copy was marked whole)" : " (before the copy was whole)");
            const QString dir = root + QStringLiteral("/run") + QString::number(k);
            const QString target = other + QStringLiteral("/T") + QString::number(k);
            makeSet(dir + QStringLiteral("/S"), "source");
            const Tree set = treeOf(dir);
            const Ending ending = KillTable::runKilledAt(
                Steps::File, k, [&] { return F().Move(dir + QStringLiteral("/S"), target, true); });
            const bool finished = ending == Ending::Finished;
            if (ending == Ending::Failed)
                failures += "\n" + where + ": the move failed";
            if (finished && k != mark.steps() + 1)
                failures += "\n" + where + ": the move finished after " + std::to_string(k - 1) +
                            " steps, watched it made " + std::to_string(mark.steps());
            // Met on either name.
            if (k % 2 == 0)
                F().Exists(dir + QStringLiteral("/S"));
            else
                F().Exists(target);
            F().Exists(dir + QStringLiteral("/S"));
            F().Exists(target);
            const Tree source = treeOf(dir);
            const Tree moved = treeOf(other);
            Tree arrived;
            for (const auto& [name, bytes] : moved)
                if (ofSet(name, QStringLiteral("T") + QString::number(k)))
                    arrived[QStringLiteral("S") + name.mid(QStringLiteral("T").size() + QString::number(k).size())] =
                        bytes;
            // Rolled back before the copy is marked whole, finished forward after it.
            const bool atSource = difference(set, source).empty() && arrived.empty();
            const bool atTarget = source.empty() && difference(set, arrived).empty();
            if (!forward && !atSource)
                failures += "\n" + where +
                            ": the set is not back whole at the source; source:" + difference(set, source) +
                            "\ntarget:" + difference(Tree(), arrived);
            if (forward && !atTarget)
                failures += "\n" + where +
                            ": the move is not finished at the target; source:" + difference(Tree(), source) +
                            "\ntarget:" + difference(set, arrived);
            if (!leftovers(source).empty() || !leftovers(moved).empty())
                failures += "\n" + where + ": left" + leftovers(source) + leftovers(moved);
            if (!opensWhereThere(dir + QStringLiteral("/S")) || !opensWhereThere(target))
                failures += "\n" + where + ": a set does not open";
            if (finished || ending == Ending::Failed)
                return failures;
        }
        return failures + "\nthe move did not finish within 80 steps";
    });
    if (outcome.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << outcome.substr(6);
    EXPECT_EQ(outcome, "");
}
} // namespace
