// The stored multi set under hostile sub-set lists, with parameter changes passed on to
// its sub sets, and read on several threads while sub sets are appended.

#include "StoredMultiSetSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SubSetParameter.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/Parameter/Tree.h"
#include "Core/Common/ThrownMessage.h"

#include "Utils/QtPrinters.h"
#include "support/BufferDescription.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QObject>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using MultiSetTests::ProbeHooks;
using MultiSetTests::ProbeSet;
using MultiSetTests::readFile;
using MultiSetTests::treeOf;
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::MultiSet;
using TestSupport::describeBuffer;
using TestSupport::thrownMessage;

//! Everything below the folder except what lies inside the given multi sets.
std::map<QString, QByteArray> outside(const QString& root, const QStringList& multiSets)
{
    // The keys of the tree are paths relative to root, so the multi sets are made relative too
    // before they are compared.
    std::map<QString, QByteArray> files = treeOf(root);
    for (const QString& inside : multiSets)
    {
        // The slash at the end keeps a neighbour whose name merely begins alike: "Loop/" does not
        // match "Loop2/a".
        const QString prefix = QDir(root).relativeFilePath(inside) + "/";
        // Drops the content of the folder and the .set file beside it: for "Loop/" the slash is
        // cut off, which leaves "Loop.set".
        std::erase_if(files, [&](const auto& entry) {
            return entry.first.startsWith(prefix) || entry.first == prefix.chopped(1) + ".set";
        });
    }
    return files;
}

TEST(StoredMultiSetHostileLists, EntriesLeadingOutOfTheMultiSetAreNeverOpenedRemovedMovedOrCopied)
{
    struct Case
    {
        const char* what;
        // A function rather than a list, because the absolute entry needs the root folder, which
        // is made anew for each case.
        std::function<std::vector<QString>(const QString& root)> entries;
        // Each listed A adds its 2 buffers, and the other entries add nothing.
        unsigned int expectedSize;
    };
    const std::vector<Case> cases = {
        {"empty",
         [](const QString&) {
             return std::vector<QString>{"", "A"};
         },
         2},
        {"dot dot",
         [](const QString&) {
             return std::vector<QString>{"..", "A"};
         },
         2},
        {"into a neighbour",
         [](const QString&) {
             // A set x with 3 buffers does exist there. Were the entry followed, the size would be
             // 5 instead of 2.
             return std::vector<QString>{"A", "../x"};
         },
         2},
        {"absolute",
         [](const QString& root) {
             return std::vector<QString>{root + "/x", "A"};
         },
         2},
        {"through a sub folder",
         [](const QString&) {
             // Begins with a real sub set, but read from Loop the two steps up end in root, so it
             // reaches the same x.
             return std::vector<QString>{"A", "A/../../x"};
         },
         2},
        {"trailing dots",
         [](const QString&) {
             // Windows drops trailing dots from file names, so such a name need not stand for an
             // entry of its own there.
             return std::vector<QString>{"...", "A"};
         },
         2},
        {"duplicates",
         [](const QString&) {
             // A repeated good name counts each time, 2 + 2 = 4, and repeating a refused one
             // changes nothing.
             return std::vector<QString>{"A", "A", "../x", "../x"};
         },
         4},
    };
    for (const Case& c : cases)
    {
        const QString root = TestSupport::makeTempFolder();
        const QString path = root + "/Loop";
        const QString targetPath = root + "/Target";
        // The set that the hostile entries aim at; it has to come through each case untouched.
        MultiSetTests::writeNativeSet(root + "/x", 3, 50);
        {
            // The block ends the life of the creating object before the list is rewritten behind
            // its back.
            const auto created = MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE);
            MultiSetTests::addNativeSubSet(*created, "A", 2);
        }
        const std::vector<QString> entries = c.entries(root);
        // The list is not loaded first, so saving replaces the stored one with just these entries.
        // Writing it directly is needed because AppendSubSet refuses such names.
        SetApi::Private::SubSetParameter list(path);
        for (const QString& entry : entries)
            list.appendSubSetName(entry, {});
        list.Save();
        const std::shared_ptr<MultiSet> target(MultiSet::Create(targetPath, "", I_Set::SET_TYPE_IMAGE));
        // Taken after all of the set-up, so that any later difference comes from the calls under
        // test.
        const auto before = outside(root, {path, targetPath});
        const auto targetBefore = treeOf(targetPath);

        const auto multiSet = std::dynamic_pointer_cast<MultiSet>(C_SetFactory::Instance().Open(path, false));
        ASSERT_TRUE(multiSet) << c.what;
        // Refused entries stay in the list and keep their index; they only contribute no buffers.
        EXPECT_EQ(multiSet->GetSubSetCount(), entries.size()) << c.what;
        EXPECT_EQ(multiSet->getSize(), c.expectedSize) << c.what;
        // Each buffer index must lead to A, also in the case with duplicates, where the indices 0
        // to 3 are spread over two entries.
        for (unsigned int i = 0; i < c.expectedSize; ++i)
            EXPECT_EQ(multiSet->getSubSetAndItemIndex(i).first->GetPath(), path + "/A") << c.what;
        // The first index past the end. Buffers of x would make it valid if a hostile entry had
        // been opened.
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { multiSet->LoadBuffer(c.expectedSize); }),
                  QStringLiteral("Invalid set."))
            << c.what;
        RTE::DummyActivityControl control;
        RTE::ActivityFeedback feedback;
        for (unsigned int k = 0; k < entries.size(); ++k)
        {
            const QString& entry = entries[k];
            if (entry == "A")
                continue;
            const std::string label = std::string(c.what) + ", entry \"" + entry.toStdString() + "\"";
            // Asking for a refused entry gives a set that is not open rather than an exception, so
            // walking through all sub sets still works.
            EXPECT_FALSE(multiSet->GetSubSetAt(k)->IsOpen()) << label;
            EXPECT_TRUE(multiSet->GetExternalDataFiles(entry).empty()) << label;
            // An empty name keeps its own message; any other names the folder too.
            const QString refusal =
                entry.isEmpty()
                    ? QStringLiteral("Invalid sub set title \"\".")
                    : QStringLiteral("The name \"%1\" cannot name an entry of the folder \"%2\": ").arg(entry, path);
            // For names that are not empty only the beginning is compared, since a reason follows
            // it. An empty optional, meaning nothing was thrown, fails in both branches.
            const auto refused = [&](const std::optional<QString>& message) {
                return message && (entry.isEmpty() ? *message == refusal : message->startsWith(refusal));
            };
            EXPECT_PRED1(refused, thrownMessage<RTE::InvalidArgumentError>([&] {
                             multiSet->CopySubSetsToMultiSet({entry}, target, control, feedback, true);
                         }))
                << label;
            EXPECT_PRED1(refused, thrownMessage<RTE::InvalidArgumentError>(
                                      [&] { multiSet->MoveSubSetsToMultiSet({entry}, target, control, feedback); }))
                << label;
            // Removing and renaming use the message with the folder for the empty name too, unlike
            // copying and moving above, so the text is built again without the special case.
            const QString named =
                QStringLiteral("The name \"%1\" cannot name an entry of the folder \"%2\": ").arg(entry, path);
            const auto invalidName = [&](const std::optional<QString>& message) {
                return message && message->startsWith(named);
            };
            EXPECT_PRED1(invalidName, thrownMessage<RTE::InvalidArgumentError>(
                                          [&] { multiSet->RemoveSubSet(entry, control, feedback, nullptr); }))
                << label;
            // Here the old name is the hostile one; the new name is fine, so the refusal must be
            // about the old one.
            EXPECT_PRED1(invalidName,
                         thrownMessage<RTE::InvalidArgumentError>([&] { multiSet->RenameSubSet(entry, "Renamed"); }))
                << label;
        }
        // Bringing the counters up to date must not tidy the list: the hostile entries are still
        // there, in the same order.
        multiSet->updateSize();
        EXPECT_EQ(multiSet->getSubSetList(), entries) << c.what;
        // The refused copies and moves must not have left a partial set or a list entry in the
        // target.
        EXPECT_EQ(treeOf(targetPath), targetBefore) << c.what;

        // The sound sub set still moves.
        EXPECT_TRUE(multiSet->MoveSubSetsToMultiSet({"A"}, target, control, feedback)) << c.what;
        // Closed before the comparison, so that anything written on closing is covered by it as
        // well.
        multiSet->Close();
        EXPECT_EQ(outside(root, {path, targetPath}), before) << c.what;
        EXPECT_EQ(C_SetFactory::Instance().Open(root + "/x", false)->getSize(), 3u) << c.what;
    }
}

TEST(StoredMultiSetHostileLists, ALongListOpensAndIsWorkedWithoutHarm)
{
    const QString root = TestSupport::makeTempFolder();
    const QString path = root + "/Loop";
    MultiSetTests::writeNativeSet(root + "/x", 1, 50);
    {
        const auto created = MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE);
        MultiSetTests::addNativeSubSet(*created, "A", 2);
    }
    SetApi::Private::SubSetParameter list(path);
    // Loaded first this time, so A stays in the list at index 0 and the new names follow it.
    list.Load();
    // Every thousandth name, from k = 7 to k = 9007, leads out of the multi set, which makes ten
    // of them. The others are harmless names of sets that do not exist.
    for (int k = 0; k < 10000; ++k)
        list.appendSubSetName(k % 1000 == 7 ? QStringLiteral("../x") : QStringLiteral("Run_%1").arg(k), {});
    list.Save();
    const auto before = outside(root, {path});

    const auto multiSet = MultiSet::Open(path);
    EXPECT_EQ(multiSet->GetSubSetCount(), 10001u);
    // A takes index 0, so the name made for k = 9999 stands at index 10000.
    EXPECT_EQ(multiSet->GetSubSetName(10000), path + "/Run_9999");
    // Only A can be opened, so 10000 further entries change neither the total nor the largest
    // size.
    EXPECT_EQ(multiSet->getSize(), 2u);
    EXPECT_EQ(multiSet->getMaxSetSize(), 2u);
    RTE::DummyActivityControl control;
    RTE::ActivityFeedback feedback;
    // The name is listed ten times and still refused; the count below shows that none of those
    // entries went away.
    EXPECT_THROW(multiSet->RemoveSubSet("../x", control, feedback, nullptr), RTE::InvalidArgumentError);
    EXPECT_TRUE(multiSet->RemoveSubSet("A", control, feedback, nullptr));
    EXPECT_EQ(multiSet->GetSubSetCount(), 10000u);
    multiSet->Close();
    // Compared after closing, as above: neither x nor anything else beside the multi set may have
    // changed.
    EXPECT_EQ(outside(root, {path}), before);
    // Opened again to show that the long list was saved without A and otherwise complete.
    EXPECT_EQ(MultiSet::Open(path)->GetSubSetCount(), 10000u);
}

TEST(StoredMultiSetPropagation, AValueChangeReachesEverySubSetWithOneNotification)
{
    ProbeHooks hooks;
    // With the cache the factory may hand out shared set objects, without it separate ones; the
    // change has to arrive in both cases.
    for (const bool cache : {false, true})
    {
        // Holds the cache setting for this pass only. It is declared before the multi set and so
        // outlives it.
        std::unique_ptr<MultiSetTests::FactoryCacheOn> cacheOn;
        if (cache)
            cacheOn = std::make_unique<MultiSetTests::FactoryCacheOn>();
        const QString path = TestSupport::makeTempFolder() + "/Loop";
        {
            const auto created = MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE);
            for (const char* name : {"P0", "P1", "P2"})
            {
                // One item per sub set, so that the buffer index i falls into sub set i further
                // down.
                ProbeSet::write(path + "/" + name, 1, false, {}, true);
                created->AppendSubSet(name, {});
            }
        }
        const auto multiSet = std::dynamic_pointer_cast<MultiSet>(C_SetFactory::Instance().Open(path, cache));
        ASSERT_TRUE(multiSet);
        const std::shared_ptr<RTE::Parameter::C_Tree> tree = multiSet->GetParameterTree();
        ASSERT_TRUE(tree);
        // The sub sets the multi set reads from, one per index.
        std::vector<std::shared_ptr<I_Set>> subSets;
        for (unsigned int i = 0; i < 3; ++i)
            subSets.push_back(multiSet->getSubSetAndItemIndex(i).first);
        EXPECT_EQ(subSets[0]->GetParameterTree(), tree) << "the multi set's tree is sub set 0's";

        // The factory is one object for all sets, so only signals that carry the path of this
        // multi set are counted.
        int notifications = 0;
        const QMetaObject::Connection connection =
            QObject::connect(&C_SetFactory::Instance(), &C_SetFactory::SetDataOrSizeChanged,
                             [&](const QString& changed) { notifications += changed == path ? 1 : 0; });
        tree->GetInteger("Camera.Gain")->SetValue(5);
        // The lambda refers to local variables, so the connection must end before they do. It also
        // keeps the later changes out of the count.
        QObject::disconnect(connection);

        // Three sub sets are brought up to date, yet listeners hear of one change and not of one
        // per sub set.
        EXPECT_EQ(notifications, 1) << "cache " << cache;
        for (unsigned int i = 0; i < 3; ++i)
            EXPECT_EQ(subSets[i]->GetParameterTree()->GetInteger("Camera.Gain")->GetValue(), 5)
                << "cache " << cache << ", sub set " << i;
        if (cache)
        {
            EXPECT_EQ(multiSet->GetSubSetAt(2)->GetParameterTree()->GetInteger("Camera.Gain")->GetValue(), 5);
        }

        // Another tree takes the place of sub set 0's and is pushed into every sub set.
        auto other = std::make_shared<RTE::Parameter::C_Tree>();
        // The value 9 differs from the 5 the sub sets hold now, so the new tree can be seen to
        // arrive although none of its values is set after it is handed over.
        auto camera = RTE::Parameter::CreateCategory("Camera", "Camera", QString());
        camera->AddChild(RTE::Parameter::CreateInteger("Gain", 9));
        other->AddChild(camera);
        multiSet->use(other);
        for (unsigned int i = 0; i < 3; ++i)
            EXPECT_EQ(subSets[i]->GetParameterTree()->GetInteger("Camera.Gain")->GetValue(), 9)
                << "cache " << cache << ", sub set " << i;
        // Handing over the tree also ties the multi set to its later changes: 11 must arrive
        // without another call to use.
        other->GetInteger("Camera.Gain")->SetValue(11);
        EXPECT_EQ(subSets[2]->GetParameterTree()->GetInteger("Camera.Gain")->GetValue(), 11) << "cache " << cache;
        multiSet->Close();
        // The sub sets are still held here, so their trees can be read after closing. The value 12
        // must stay in the detached tree, and sub set 2 keeps 11.
        other->GetInteger("Camera.Gain")->SetValue(12);
        EXPECT_EQ(subSets[2]->GetParameterTree()->GetInteger("Camera.Gain")->GetValue(), 11)
            << "a closed multi set passes nothing on";
    }
}

//! Copies values like the tree itself does, and changes the source once while doing so,
//! as a tree whose copy reports changes back would.
class ChangingCopy : public RTE::Parameter::CopyHandler
{
public:
    // The source is constant, but its parameters are reached through pointers and can still be
    // set, which is what makes a change in the middle of a copy possible.
    void Copy(const RTE::Parameter::C_Tree& source, RTE::Parameter::C_Tree& target) override
    {
        // The value is copied before the source changes, so the target keeps the old one: with 5
        // in the source it gets 5, and the source then becomes 105.
        target.GetInteger("Camera.Gain")->SetValue(source.GetInteger("Camera.Gain")->GetValue());
        if (!m_changed)
        {
            // Set before the source is changed, because that change may lead back into this
            // method. Set afterwards, each such return would add another 100.
            m_changed = true;
            source.GetInteger("Camera.Gain")->SetValue(source.GetInteger("Camera.Gain")->GetValue() + 100);
        }
    }

private:
    bool m_changed = false;
};

TEST(StoredMultiSetPropagation, AChangeReportedDuringTheCopyDoesNotStartItAgain)
{
    ProbeHooks hooks;
    const QString path = TestSupport::makeTempFolder() + "/Loop";
    {
        const auto created = MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE);
        for (const char* name : {"P0", "P1", "P2"})
        {
            ProbeSet::write(path + "/" + name, 1, false, {}, true);
            created->AppendSubSet(name, {});
        }
    }
    const auto multiSet = MultiSet::Open(path);
    const std::shared_ptr<RTE::Parameter::C_Tree> tree = multiSet->GetParameterTree();
    ASSERT_TRUE(tree);
    const std::shared_ptr<I_Set> second = multiSet->getSubSetAndItemIndex(1).first;
    // The handler sits on the tree of the sub set in the middle, so there is one sub set after it
    // that can show which value goes on.
    second->GetParameterTree()->setCopyHandler(std::make_unique<ChangingCopy>());
    int notifications = 0;
    const QMetaObject::Connection connection =
        QObject::connect(&C_SetFactory::Instance(), &C_SetFactory::SetDataOrSizeChanged,
                         [&](const QString& changed) { notifications += changed == path ? 1 : 0; });
    // Setting 5 starts the copying; at sub set 1 the handler raises the source to 105, and that
    // report must not begin a second round.
    tree->GetInteger("Camera.Gain")->SetValue(5);
    QObject::disconnect(connection);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(tree->GetInteger("Camera.Gain")->GetValue(), 105);
    // A second round would have overwritten this 5 with 105.
    EXPECT_EQ(second->GetParameterTree()->GetInteger("Camera.Gain")->GetValue(), 5);
    // Sub set 2 comes after the change and is copied from the source as it is by then, so it gets
    // 105.
    EXPECT_EQ(multiSet->getSubSetAndItemIndex(2).first->GetParameterTree()->GetInteger("Camera.Gain")->GetValue(), 105);
}

TEST(StoredMultiSetThreads, ReadsOnThreeThreadsStayConsistentWhileAFourthAppends)
{
    const QString path = TestSupport::makeTempFolder() + "/Loop";
    const auto multiSet = std::shared_ptr<MultiSet>(MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE));
    // Four sub sets of 2 buffers give the 8 indices the readers use. The last argument differs for
    // each sub set.
    for (int k = 0; k < 4; ++k)
        MultiSetTests::addNativeSubSet(*multiSet, QStringLiteral("S%1").arg(k), 2, 10 * k);
    // The descriptions come from sub sets opened on their own before any thread starts, so they do
    // not depend on the multi set under test. Buffer i of sub set k stands at 2 * k + i.
    std::vector<std::string> expected;
    for (int k = 0; k < 4; ++k)
    {
        const auto own = C_SetFactory::Instance().Open(path + QStringLiteral("/S%1").arg(k), false);
        for (unsigned int i = 0; i < 2; ++i)
            expected.push_back(describeBuffer(*own->LoadBuffer(i)));
    }

    std::atomic<bool> appending{true};
    std::atomic<int> mismatches{0};
    std::atomic<int> failures{0};
    std::atomic<int> reads{0};
    // Runs on each reading thread. The offset makes the threads start at different buffers, and
    // the counters are atomic because all of them write to them.
    const auto reader = [&](unsigned int offset) {
        unsigned int i = offset;
        // Goes on while sub sets are appended and in any case until 60 reads are done in total, so
        // the test still reads something if appending is over quickly.
        while (appending.load() || reads.load() < 60)
        {
            try
            {
                // Stays within the first 8 buffers. New sub sets go to the end of the list, so
                // these indices keep their meaning throughout.
                const unsigned int index = i++ % expected.size();
                if (describeBuffer(*multiSet->LoadBuffer(index)) != expected[index])
                    ++mismatches;
                // The attributes must name the sub set the buffer came from. With 2 buffers in
                // each of the first sub sets, index 5 belongs to sub set 5 / 2 = 2.
                if (multiSet->GetAttributes(index).globalAttributes.attributeValue("LoadSet").toUnicode() !=
                    multiSet->GetSubSetName(index / 2))
                    ++mismatches;
                // Only lower bounds can be checked here, as both numbers grow while the threads
                // read.
                if (multiSet->getSize() < expected.size() || multiSet->GetSubSetCount() < 4)
                    ++mismatches;
            }
            catch (const RTE::Exception&)
            {
                // Counted instead of passed on: an exception that leaves the function of a thread
                // would end the whole program.
                ++failures;
            }
            ++reads;
        }
    };
    std::vector<std::thread> readers;
    // The threads start at the buffers 0, 3 and 6.
    for (unsigned int t = 0; t < 3; ++t)
        readers.emplace_back(reader, t * 3);
    // The appending happens on the thread of the test itself, beside the three readers.
    for (int k = 4; k < 12; ++k)
        MultiSetTests::addNativeSubSet(*multiSet, QStringLiteral("S%1").arg(k), 1, 10 * k);
    // Must come before the joins, since the readers do not stop while it is true.
    appending = false;
    // The readers refer to local variables, so they have to end before the function does, and the
    // counters are final only after the last join.
    for (std::thread& t : readers)
        t.join();

    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GE(reads.load(), 60);
    // Brings the total up to date before it is compared: 4 + 8 = 12 sub sets, and 4 * 2 + 8 * 1 =
    // 16 buffers.
    multiSet->updateSize();
    EXPECT_EQ(multiSet->GetSubSetCount(), 12u);
    EXPECT_EQ(multiSet->getSize(), 16u);
}
} // namespace
