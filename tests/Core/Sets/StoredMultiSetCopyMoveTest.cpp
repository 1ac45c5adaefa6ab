// Copying and moving sub sets of a stored multi set into another multi set: the new
// names, the external data files that groups of sub sets share (taken along, copied, or
// replaced by a native copy of the buffers), failures that leave the others going, and
// external files that are not the multi set's own.

#include "StoredMultiSetSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <string>
#include <vector>

namespace
{
using MultiSetTests::ProbeHooks;
using MultiSetTests::ProbeSet;
using MultiSetTests::readFile;
using MultiSetTests::treeOf;
using MultiSetTests::writeFile;
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::MultiSet;
using TestSupport::thrownMessage;

//! A multi set Loop with native sub sets A (2 buffers) and B (1 buffer) and probe sub sets
//! S1, S2 and S3 of 3 items each that share the raw files raw/r1.bin and raw/r2.bin, and
//! an empty multi set Target beside it.
struct TwoMultiSets
{
    // The body relies on the paths below being set already: default member initialisers run before
    // it, in the order of declaration. The sub sets add up to 2 + 1 + 3 * 3 = 12 buffers, the
    // total the tests count from.
    TwoMultiSets()
    {
        source = MultiSet::Create(loop, "", I_Set::SET_TYPE_IMAGE);
        MultiSetTests::addNativeSubSet(*source, "A", 2);
        MultiSetTests::addNativeSubSet(*source, "B", 1);
        // The raw files are written before the probe sets that name them. The probes give them
        // relative to the folder of the multi set, so raw/r1.bin stands for Loop/raw/r1.bin.
        writeFile(loop + "/raw/r1.bin", "first raw file");
        writeFile(loop + "/raw/r2.bin", "second raw file");
        for (int k = 1; k <= 3; ++k)
        {
            const QString name = QStringLiteral("S%1").arg(k);
            // Each probe set is on disk before its name is appended to the list.
            ProbeSet::write(loop + "/" + name, 3, false, {"raw/r1.bin", "raw/r2.bin"});
            // The scan value X equals the number in the name, so a test can tell whether a value
            // still belongs to its sub set after the list has changed.
            source->AppendSubSet(name, {{"X", "Position", QString::number(k), "mm"}});
        }
        // The target is held by a shared pointer because the copy and move calls take it as one;
        // the source is only called directly.
        target = std::shared_ptr<MultiSet>(MultiSet::Create(targetPath, "", I_Set::SET_TYPE_IMAGE));
    }

    // Declared first, so it is constructed before the multi sets and destroyed after them.
    ProbeHooks hooks;
    // Must stay ahead of loop and targetPath, whose initialisers read it.
    QString root = TestSupport::makeTempFolder();
    QString loop = root + "/Loop";
    QString targetPath = root + "/Target";
    std::unique_ptr<MultiSet> source;
    std::shared_ptr<MultiSet> target;
    RTE::DummyActivityControl control;
    RTE::ActivityFeedback feedback;
};

// Opens the set without the factory cache, so the answer comes from a set opened anew. A set that
// does not open yields "(none)", which turns a missing set into a readable mismatch in the failure
// message.
QString identifierAt(const QString& path)
{
    const auto set = C_SetFactory::Instance().Open(path, false);
    return set->IsOpen() ? set->GetTypeIdentifier() : QStringLiteral("(none)");
}

TEST(StoredMultiSetCopyMove, CopiesAreNamedAfterTheSourceAndLeaveItUnchanged)
{
    TwoMultiSets sets;
    const auto before = treeOf(sets.loop);
    // The request is out of order, names A twice and holds a title the source does not list. The
    // copies still arrive once each in the order of the source, and the unlisted title does not
    // turn the result false.
    EXPECT_TRUE(sets.source->CopySubSetsToMultiSet({"B", "A", "Unlisted", "A"}, sets.target, sets.control,
                                                   sets.feedback, false));
    EXPECT_EQ(sets.target->getSubSetList(), (std::vector<QString>{"Loop_A", "Loop_B"}));
    // Loop_A is now listed in the target, so the second copy of A has to take the next free title,
    // Loop_A_01.
    EXPECT_TRUE(sets.source->CopySubSetsToMultiSet({"A"}, sets.target, sets.control, sets.feedback, false));
    EXPECT_EQ(sets.target->getSubSetList(), (std::vector<QString>{"Loop_A", "Loop_B", "Loop_A_01"}));
    // The whole tree is compared, so a changed, added or missing file of the source would show.
    EXPECT_EQ(treeOf(sets.loop), before);
    EXPECT_EQ(sets.source->getSubSetList(), (std::vector<QString>{"A", "B", "S1", "S2", "S3"}));
    const auto copied = MultiSet::Open(sets.targetPath);
    // Reopened from disk: A, B and A again give 2 + 1 + 2 = 5 buffers.
    EXPECT_EQ(copied->getSize(), 5u);
    // Passes both when there is no scan information and when there is one without value names.
    EXPECT_FALSE(copied->GetScanInfo() && !copied->GetScanInfo()->scanValueNames().empty())
        << "scan values are not carried over";
}

TEST(StoredMultiSetCopyMove, MovingTakesSubSetsOutOfTheSourceButNotIntoItself)
{
    TwoMultiSets sets;
    EXPECT_EQ(sets.source->getSize(), 12u);
    const auto before = treeOf(sets.root);
    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>([&] {
                  // The target here is a second object opened on the folder of the source, so the
                  // refusal has to compare the places of the multi sets; comparing pointers would
                  // let the move go ahead.
                  sets.source->MoveSubSetsToMultiSet({"A"}, std::shared_ptr<MultiSet>(MultiSet::Open(sets.loop)),
                                                     sets.control, sets.feedback);
              }),
              QStringLiteral("The sub set must be moved to a different multi set than the multi set of origin."));
    // The refusal must come before anything is written, in the source as well as in the target.
    EXPECT_EQ(treeOf(sets.root), before);

    EXPECT_TRUE(sets.source->MoveSubSetsToMultiSet({"A"}, sets.target, sets.control, sets.feedback));
    EXPECT_EQ(sets.source->getSubSetList(), (std::vector<QString>{"B", "S1", "S2", "S3"}));
    // A set consists of its .set file and the folder of the same name, and a move has to take both
    // away.
    EXPECT_FALSE(QFileInfo::exists(sets.loop + "/A.set"));
    EXPECT_FALSE(QFileInfo::exists(sets.loop + "/A"));
    EXPECT_EQ(sets.target->getSubSetList(), std::vector<QString>{"Loop_A"});
    EXPECT_EQ(C_SetFactory::Instance().Open(sets.targetPath + "/Loop_A", false)->getSize(), 2u);
    // Asked of the object that did the move, without reopening it: 12 - 2 = 10.
    EXPECT_EQ(sets.source->getSize(), 10u) << "the stored total follows the move";
    // After A has left, the list reads B, S1, S2, S3, so index 2 is S2 with the value 2. Had the
    // values stayed at their old positions, index 2 would give the 1 of S1.
    EXPECT_EQ(MultiSet::Open(sets.loop)->GetScanInfo()->scanValue(2, "X"), std::optional<double>(2.0))
        << "the scan values of the remaining sub sets stay with them";
}

//! One way of handing sub sets that share raw files to the target, and what it leaves.
struct ShareCase
{
    const char* what;
    bool move;
    // Titles as the source lists them; the new names in the target get the prefix "Loop_".
    QList<QString> chosen;
    // The whole list of the source afterwards. It also decides which of the chosen sets must still
    // be on disk.
    std::vector<QString> sourceList;
    // The whole list of the target afterwards. It must not be empty, since its first entry is
    // opened for the closer checks.
    std::vector<QString> targetList;
    // Holds for both raw files together: they are expected to share one fate.
    bool rawInSource;
    bool rawInTarget;
    //! The type identifier of the first new sub set of the target.
    QString targetKind;
};

// Runs each case on a new pair of multi sets, so no case sees files or titles that another one
// left behind. The text of the case goes with each expectation because all cases fail on the same
// lines.
void expectShares(const std::vector<ShareCase>& cases)
{
    for (const ShareCase& c : cases)
    {
        TwoMultiSets sets;
        const bool ok =
            c.move ? sets.source->MoveSubSetsToMultiSet(c.chosen, sets.target, sets.control, sets.feedback)
                   : sets.source->CopySubSetsToMultiSet(c.chosen, sets.target, sets.control, sets.feedback, true);
        EXPECT_TRUE(ok) << c.what;
        EXPECT_EQ(sets.source->getSubSetList(), c.sourceList) << c.what;
        // The list is read from a multi set opened anew, which shows that it was saved and not
        // merely kept in the target object.
        EXPECT_EQ(MultiSet::Open(sets.targetPath)->getSubSetList(), c.targetList) << c.what;
        for (const char* file : {"/raw/r1.bin", "/raw/r2.bin"})
        {
            EXPECT_EQ(QFileInfo::exists(sets.loop + file), c.rawInSource) << c.what << file;
            EXPECT_EQ(QFileInfo::exists(sets.targetPath + file), c.rawInTarget) << c.what << file;
        }
        // Existence alone would also accept an empty or mixed-up file, so the content is compared
        // as well.
        if (c.rawInTarget)
        {
            EXPECT_EQ(readFile(sets.targetPath + "/raw/r1.bin"), QByteArray("first raw file")) << c.what;
        }
        const QString first = sets.targetPath + "/" + c.targetList.front();
        EXPECT_EQ(identifierAt(first), c.targetKind) << c.what;
        // Whatever way the data took, the new sub set must have its 3 items, and the last one,
        // index 2, must load from the new place.
        const auto arrived = C_SetFactory::Instance().Open(first, false);
        EXPECT_EQ(arrived->getSize(), 3u) << c.what;
        EXPECT_TRUE(arrived->LoadBuffer(2)) << c.what;
        for (const QString& name : c.chosen)
        {
            // A chosen sub set is expected on disk exactly if the source still lists it: gone
            // after a move, present after a copy.
            const bool stays = std::find(c.sourceList.begin(), c.sourceList.end(), name) != c.sourceList.end();
            EXPECT_EQ(QFileInfo::exists(sets.loop + "/" + name + ".set"), stays) << c.what << " " << name.toStdString();
        }
    }
}

TEST(StoredMultiSetCopyMove, MovedSharedRawFilesGoAlongAreCopiedOrReplacedByANativeCopyByShare)
{
    const QString probe = ProbeSet::identifier();
    const QString native = SetApi::SET_TYPE_ID_IMAGE;
    // What happens depends on how many of the sharing sub sets move. If all 3 go, nothing in the
    // source needs the raw files and they go along. If S1 and S3 go, S2 still needs them, so they
    // end up on both sides. If only S2 goes, it arrives as a native image set and the target gets
    // no raw files.
    expectShares({
        {"move 3 of 3", true, {"S1", "S2", "S3"}, {"A", "B"}, {"Loop_S1", "Loop_S2", "Loop_S3"}, false, true, probe},
        {"move 2 of 3", true, {"S1", "S3"}, {"A", "B", "S2"}, {"Loop_S1", "Loop_S3"}, true, true, probe},
        {"move 1 of 3", true, {"S2"}, {"A", "B", "S1", "S3"}, {"Loop_S2"}, true, false, native},
    });
}

TEST(StoredMultiSetCopyMove, CopiedSharedRawFilesAreCopiedOrReplacedByANativeCopyByShare)
{
    const QString probe = ProbeSet::identifier();
    const QString native = SetApi::SET_TYPE_ID_IMAGE;
    const std::vector<QString> all = {"A", "B", "S1", "S2", "S3"};
    // A copy leaves all users in the source, so the raw files stay there in each case. Two or
    // three of the three users bring a copy of the raw files with them, while a single one is
    // turned into a native set.
    expectShares({
        {"copy 3 of 3", false, {"S1", "S2", "S3"}, all, {"Loop_S1", "Loop_S2", "Loop_S3"}, true, true, probe},
        {"copy 2 of 3", false, {"S2", "S3"}, all, {"Loop_S2", "Loop_S3"}, true, true, probe},
        {"copy 1 of 3", false, {"S3"}, all, {"Loop_S3"}, true, false, native},
    });
}

TEST(StoredMultiSetCopyMove, OneFailedSubSetMakesTheResultFalseWhileTheOthersGoOn)
{
    TwoMultiSets sets;
    // A set that the target does not list stands where the copy of A would go.
    MultiSetTests::writeNativeSet(sets.targetPath + "/Loop_A", 1, 77);
    // The new title is chosen from the list of the target, which does not hold Loop_A, so the copy
    // of A meets the set on disk and fails. B is handled on its own and still arrives.
    EXPECT_FALSE(sets.source->CopySubSetsToMultiSet({"A", "B"}, sets.target, sets.control, sets.feedback, false));
    EXPECT_EQ(MultiSet::Open(sets.targetPath)->getSubSetList(), std::vector<QString>{"Loop_B"});
    // The set in the way keeps its single buffer; overwritten by A it would have 2.
    EXPECT_EQ(C_SetFactory::Instance().Open(sets.targetPath + "/Loop_A", false)->getSize(), 1u);

    // A fails for the same reason and has to stay in the source, or its data would be lost. B
    // finds Loop_B listed by now and moves in as Loop_B_01.
    EXPECT_FALSE(sets.source->MoveSubSetsToMultiSet({"A", "B"}, sets.target, sets.control, sets.feedback));
    EXPECT_EQ(sets.source->getSubSetList(), (std::vector<QString>{"A", "S1", "S2", "S3"}));
    EXPECT_EQ(MultiSet::Open(sets.targetPath)->getSubSetList(), (std::vector<QString>{"Loop_B", "Loop_B_01"}));
}

TEST(StoredMultiSetCopyMove, ExternalFilesOutsideTheMultiSetOrDifferentAtTheTargetAreLeftAlone)
{
    struct Case
    {
        const char* what;
        bool move;
    };
    for (const Case& c : {Case{"copy", false}, Case{"move", true}})
    {
        TwoMultiSets sets;
        // This file lies beside Loop, and the probe set Out reaches it by a relative path that
        // leaves the multi set.
        writeFile(sets.root + "/elsewhere/e.bin", "not the multi set's");
        ProbeSet::write(sets.loop + "/Out", 1, false, {"../elsewhere/e.bin"});
        sets.source->AppendSubSet("Out", {});
        // A target one level deeper: a path leading out of the source leads elsewhere from it.
        const QString deeper = sets.root + "/deeper/Target";
        const std::shared_ptr<MultiSet> target(MultiSet::Create(deeper, "", I_Set::SET_TYPE_IMAGE));
        // The target already has a file where the shared raw file would go, with other content.
        // Going on would either overwrite it or tie the new sub sets to the wrong data.
        writeFile(deeper + "/raw/r1.bin", "a different file");
        const auto elsewhereBefore = treeOf(sets.root + "/elsewhere");

        // Hides the choice between copy and move, so that both run through the same expectations
        // below.
        const auto run = [&](const QList<QString>& names) {
            return c.move ? sets.source->MoveSubSetsToMultiSet(names, target, sets.control, sets.feedback)
                          : sets.source->CopySubSetsToMultiSet(names, target, sets.control, sets.feedback, true);
        };
        EXPECT_FALSE(run({"Out"})) << c.what;
        EXPECT_EQ(treeOf(sets.root + "/elsewhere"), elsewhereBefore) << c.what;
        // The two places where a stray copy could land: the relative path followed from the deeper
        // target leads to root/deeper/elsewhere, and the same folder name could be made inside the
        // target.
        EXPECT_FALSE(QFileInfo::exists(sets.root + "/deeper/elsewhere")) << c.what;
        EXPECT_FALSE(QFileInfo::exists(deeper + "/elsewhere")) << c.what;

        // All three users are chosen, which would normally take the raw files along, but the
        // differing r1.bin stops the whole group.
        EXPECT_FALSE(run({"S1", "S2", "S3"})) << c.what;
        EXPECT_EQ(readFile(deeper + "/raw/r1.bin"), QByteArray("a different file")) << c.what;
        // Matters most for the move: a group that cannot arrive must not have lost its raw files
        // in the source, including r2.bin, which has no counterpart in the target.
        EXPECT_EQ(readFile(sets.loop + "/raw/r1.bin"), QByteArray("first raw file")) << c.what;
        EXPECT_EQ(readFile(sets.loop + "/raw/r2.bin"), QByteArray("second raw file")) << c.what;
    }
}

TEST(StoredMultiSetCopyMove, SortingAndGroupingOfChosenSubSets)
{
    TwoMultiSets sets;
    // The result follows the list of the source, not the request, and drops the unlisted title and
    // the repetition.
    EXPECT_EQ(sets.source->SortSubSets({"S2", "Unlisted", "A", "S2"}), (QList<QString>{"A", "S2"}));
    // Sub sets are grouped by the full list of their external files, given as absolute paths. A
    // and B have none and share the empty list as their key, although S1 stands between them in
    // the request.
    const MultiSet::ExternalDataGroups groups = sets.source->GroupSubSetsByExternalData({"A", "S1", "B", "S3"});
    const QList<QString> raw = {sets.loop + "/raw/r1.bin", sets.loop + "/raw/r2.bin"};
    EXPECT_EQ(groups, (MultiSet::ExternalDataGroups{{{}, {"A", "B"}}, {raw, {"S1", "S3"}}}));
    EXPECT_EQ(groups.begin()->first, QList<QString>()) << "sub sets without external data come first";
}
} // namespace
