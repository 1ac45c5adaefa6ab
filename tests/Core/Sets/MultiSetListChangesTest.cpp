// Two processes change one multi set's list through objects that both opened it before
// either change: the list on disk ends with both changes, whichever call rewrote it last.

#include "StoredMultiSetSupport.h"
#include "support/TestSupport.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetTrashCan.h"

#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using SetApi::MultiSet;
using Names = std::vector<QString>;

//! The names one process works with: a listed sub set it changes and a new name.
struct Slot
{
    // Must be in the multi set's list when the call runs. The two processes get different names
    // here (Sub1 and Sub2), so neither change depends on an entry that the other one removes or
    // renames.
    QString listed;
    // Either the name of an added sub set or the target of a rename; the removing and moving calls
    // ignore it.
    QString fresh;
};

//! A call on the multi set object and what it does to the list of names.
struct ListCall
{
    // Becomes part of the generated test name, so it has to stay distinct after every character
    // that is not a letter or digit turns into an underscore.
    const char* name;
    // Makes the call on an already open object. A refusal has to surface as an exception: the
    // child process turns it into exit code 1 and the parent catches it in ASSERT_NO_THROW.
    std::function<void(MultiSet& multiSet, const Slot& slot, const QString& root)> run;
    // Applies the same change to a plain vector without touching the disk. The order of names
    // counts, because the test compares whole vectors.
    std::function<void(Names& names, const Slot& slot)> expected;
};

// Leaves the order of the other names as it is; a name that is not in the vector changes nothing.
void removeName(Names& names, const QString& name)
{
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

// The new name takes the place of the old one instead of moving to the end: {Sub1, Sub2} with the
// slot Sub1/SubA becomes {SubA, Sub2}.
void renameName(Names& names, const Slot& slot)
{
    std::replace(names.begin(), names.end(), slot.listed, slot.fresh);
}

void keepNames(Names&, const Slot&) {}

const std::vector<ListCall>& listChanges()
{
    static const std::vector<ListCall> calls = {
        {"CreateSubSet",
         [](MultiSet& m, const Slot& slot, const QString&) { MultiSetTests::addNativeSubSet(m, slot.fresh, 1); },
         [](Names& names, const Slot& slot) { names.push_back(slot.fresh); }},
        {"AppendSubSet",
         [](MultiSet& m, const Slot& slot, const QString&) {
             // AppendSubSet is given a set that already exists, so the set is first created in the
             // multi set's folder without going through m, then filled and closed.
             std::unique_ptr<SetApi::C_Set> set = SetApi::C_Set::Create(
                 m.GetPath() + QLatin1Char('/') + slot.fresh, QString(), SetApi::I_Set::SET_TYPE_IMAGE);
             set->AppendBuffer(MultiSetTests::sampleBuffer(5).get());
             set->Close();
             m.AppendSubSet(slot.fresh, {});
         },
         [](Names& names, const Slot& slot) { names.push_back(slot.fresh); }},
        {"RemoveSubSet",
         [](MultiSet& m, const Slot& slot, const QString&) {
             RTE::DummyActivityControl control;
             RTE::ActivityFeedback feedback;
             if (!m.RemoveSubSet(slot.listed, control, feedback, nullptr))
                 throw std::runtime_error("RemoveSubSet refused");
         },
         [](Names& names, const Slot& slot) { removeName(names, slot.listed); }},
        {"RemoveSubSet into a trash can",
         [](MultiSet& m, const Slot& slot, const QString& root) {
             RTE::DummyActivityControl control;
             RTE::ActivityFeedback feedback;
             // The trash folder carries the sub set's name, so when both processes remove into a
             // trash can they use Trash_Sub1 and Trash_Sub2 rather than one shared folder.
             const auto trash = std::make_shared<SetApi::SetTrashCan>(
                 root + QStringLiteral("/Trash_") + slot.listed, root, false, false);
             if (!m.RemoveSubSet(slot.listed, control, feedback, trash))
                 throw std::runtime_error("RemoveSubSet refused");
         },
         [](Names& names, const Slot& slot) { removeName(names, slot.listed); }},
        {"RenameSubSet",
         [](MultiSet& m, const Slot& slot, const QString&) { m.RenameSubSet(slot.listed, slot.fresh); }, renameName},
        {"ChangePathInConfiguration",
         [](MultiSet& m, const Slot& slot, const QString&) {
             // Nothing is put on disk at the new name here; the test looks at the listed names
             // only.
             if (!m.ChangePathInConfiguration(slot.listed, slot.fresh))
                 throw std::runtime_error("ChangePathInConfiguration refused");
         },
         renameName},
        {"MoveSubSetsToMultiSet",
         [](MultiSet& m, const Slot& slot, const QString& root) {
             RTE::DummyActivityControl control;
             RTE::ActivityFeedback feedback;
             // The target is opened at the time of the call. In the second process that is after
             // the child has exited, so only m is held through an object opened before the other
             // change.
             std::shared_ptr<SetApi::I_MultiSet> target = MultiSet::Open(root + QStringLiteral("/other"));
             if (!m.MoveSubSetsToMultiSet({slot.listed}, target, control, feedback))
                 throw std::runtime_error("MoveSubSetsToMultiSet refused");
         },
         [](Names& names, const Slot& slot) { removeName(names, slot.listed); }},
    };
    return calls;
}

//! The calls that rewrite the list without changing its names, beside those that change it:
//! a stale object's rewrite keeps what another process listed meanwhile.
std::vector<ListCall> everyListWrite()
{
    // Works on a copy, so the shared static vector keeps only the calls that change names.
    std::vector<ListCall> calls = listChanges();
    calls.push_back({"WriteParameterFile",
                     [](MultiSet& m, const Slot&, const QString&) {
                         if (!m.WriteParameterFile())
                             throw std::runtime_error("WriteParameterFile failed");
                     },
                     keepNames});
    calls.push_back({"WriteSetFile",
                     [](MultiSet& m, const Slot&, const QString&) {
                         if (!m.WriteSetFile())
                             throw std::runtime_error("WriteSetFile failed");
                     },
                     keepNames});
    calls.push_back({"updateMaxSubSetSize",
                     [](MultiSet& m, const Slot&, const QString&) { m.updateMaxSubSetSize(7); }, keepNames});
    calls.push_back({"determineTotalSubSetInfo",
                     [](MultiSet& m, const Slot&, const QString&) { m.determineTotalSubSetInfo(); }, keepNames});
    return calls;
}

struct Case
{
    ListCall first;
    ListCall second;
};

// Must stay in the namespace of Case, where GoogleTest finds it by argument-dependent lookup.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.first.name << " then " << c.second.name;
}

// The first call is taken only from those that change names, since otherwise the second would have
// nothing to preserve. Seven first calls with eleven second calls give 77 cases.
std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const ListCall& first : listChanges())
        for (const ListCall& second : everyListWrite())
            all.push_back({first, second});
    return all;
}

class MultiSetListChanges : public ::testing::TestWithParam<Case>
{
};

// The multi set m lists Sub1 and Sub2. Both processes open m; the first (a child process)
// changes the list through its object, then the second changes it through the object it
// opened before: m lists the result of both changes, and a fresh open agrees.
TEST_P(MultiSetListChanges, AChangeThroughAnObjectOpenedBeforeAnotherProcesssChangeKeepsThatChange)
{
    const Case& c = GetParam();
    const QString root = TestSupport::makeTempFolder();
    const QString path = root + QStringLiteral("/m");
    {
        auto made = MultiSet::Create(path, QString(), SetApi::I_Set::SET_TYPE_IMAGE);
        MultiSetTests::addNativeSubSet(*made, QStringLiteral("Sub1"), 2);
        MultiSetTests::addNativeSubSet(*made, QStringLiteral("Sub2"), 1);
        made->Close();
        // Needed by MoveSubSetsToMultiSet, which opens this multi set by path; it is made for
        // every case to keep the setup the same.
        MultiSet::Create(root + QStringLiteral("/other"), QString(), SetApi::I_Set::SET_TYPE_IMAGE)->Close();
    }
    const Slot firstSlot{QStringLiteral("Sub1"), QStringLiteral("SubA")};
    const Slot secondSlot{QStringLiteral("Sub2"), QStringLiteral("SubB")};
    Names expected{QStringLiteral("Sub1"), QStringLiteral("Sub2")};
    // Applied in the order in which the processes run. For RenameSubSet then CreateSubSet, {Sub1,
    // Sub2} becomes {SubA, Sub2} and then {SubA, Sub2, SubB}.
    c.first.expected(expected, firstSlot);
    c.second.expected(expected, secondSlot);

    // Both objects are opened before either change.
    const std::unique_ptr<MultiSet> second = MultiSet::Open(path);
    // Reading the list before the fork shows that this object has seen the state from before the
    // child's change.
    ASSERT_EQ(second->getSubSetList(), (Names{QStringLiteral("Sub1"), QStringLiteral("Sub2")}));
    // The child gets its own copy of the memory, so what it changes can reach the parent's object
    // only from outside, through the disk.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Turns 0 only once the change and the close have both returned. The child swallows
        // exceptions and leaves through _exit, so it neither returns into the test runner nor runs
        // the parent's exit handlers.
        int code = 1;
        try
        {
            const std::unique_ptr<MultiSet> first = MultiSet::Open(path);
            c.first.run(*first, firstSlot, root);
            first->Close();
            code = 0;
        }
        catch (...)
        {
        }
        ::_exit(code);
    }
    int status = 0;
    // Waiting here fixes the order: the first change is complete before the second one starts.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only after a normal exit, hence the order of the two checks; a
    // child ended by a signal fails here too.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first process's change failed";

    ASSERT_NO_THROW(c.second.run(*second, secondSlot, root));
    second->Close();
    EXPECT_EQ(MultiSet::Open(path)->getSubSetList(), expected);
}

INSTANTIATE_TEST_SUITE_P(EveryPair, MultiSetListChanges, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = std::string(info.param.first.name) + "_then_" + info.param.second.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "RemoveSubSet into a trash can" becomes
                             // "RemoveSubSet_into_a_trash_can". The cast matters because isalnum
                             // is undefined for negative char values.
                             std::replace_if(
                                 name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); },
                                 '_');
                             return name;
                         });
} // namespace
