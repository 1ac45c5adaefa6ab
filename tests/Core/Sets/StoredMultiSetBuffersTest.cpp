// The stored multi set read as one long set: the mapping of an index to a sub set, every
// reading way against the sub set's own answer, the failures of indices no sub set holds,
// the stored size counters and their scan, and the sub sets the multi set keeps open.

#include "DataObjectDescription.h"
#include "StoredMultiSetSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SubSetParameter.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Image.h"

#include "Utils/QtPrinters.h"
#include "support/BufferDescription.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using DataObjectDescription::describe;
using MultiSetTests::ProbeHooks;
using MultiSetTests::ProbeSet;
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::MultiSet;
using TestSupport::describeBuffer;
using TestSupport::thrownMessage;

// Flattens the attributes into one text, so two sets of attributes compare with a plain string
// equality and a mismatch shows where they differ. The global block comes first, then one block
// for each frame in stored order.
std::string describeAttributes(const DataObjects::GlobalAndFrameAttributes& attributes)
{
    std::string text = "global\n" + describe(attributes.globalAttributes);
    for (const auto& frame : attributes.frameAttributes)
        text += "frame\n" + describe(frame);
    // Only the number of X scales goes into the text. Two results whose scale values differ but
    // whose counts agree therefore compare equal here.
    text += "frames with scales: " + std::to_string(attributes.frameScalesX.size());
    return text;
}

// The three flags add a word only when set, so a plain 2D image of one frame reads like "1 frames
// 64x32x1 type 0 image". Fields of the structure not named here take no part in the comparisons.
std::string describeStructure(const DataObjects::BufferStructureInformation& s)
{
    return std::to_string(s.frameCount) + " frames " + std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
           std::to_string(s.depth) + " type " + std::to_string(s.dataType) + (s.isImage ? " image" : "") +
           (s.isVector ? " vector" : "") + (s.hasMask ? " mask" : "");
}

//! A multi set Loop with native sub sets A (3 buffers), B (none) and C (2 buffers).
struct ThreeSubSets
{
    ThreeSubSets()
    {
        // The body can use path because its member initializer has already run. The created multi
        // set is released when the constructor ends, so a test has to open the folder again and
        // reads what was stored there.
        auto created = C_SetFactory::Instance().CreateMultiSet(path, I_Set::SET_TYPE_IMAGE);
        MultiSetTests::addNativeSubSet(*created, "A", 3, 10);
        // The empty sub set sits between two filled ones, so the mapping has to step over it:
        // index 3 belongs to C, not to B.
        MultiSetTests::addNativeSubSet(*created, "B", 0);
        MultiSetTests::addNativeSubSet(*created, "C", 2, 20);
    }

    QString path = TestSupport::makeTempFolder() + "/Loop";
};

// Takes each valid index through the reading methods of the multi set and compares the answer with
// that of the sub set opened on its own. The comparison goes through description texts, so it is
// about content and not about object identity.
TEST(StoredMultiSetBuffers, IndicesMapAcrossSubSetsAndEveryReadEqualsTheSubSets)
{
    ThreeSubSets loop;
    const auto multiSet = MultiSet::Open(loop.path);
    struct Case
    {
        unsigned int index;
        const char* subSet;
        unsigned int subIndex;
    };
    // A holds 0 to 2 and B adds nothing, so C starts at 3: index 4 less the 3 items before C gives
    // item 1 of C.
    const std::vector<Case> cases = {{0, "A", 0}, {1, "A", 1}, {2, "A", 2}, {3, "C", 0}, {4, "C", 1}};
    for (const Case& c : cases)
    {
        const std::string label = "index " + std::to_string(c.index);
        const QString subSetPath = loop.path + "/" + c.subSet;
        const auto [mapped, subIndex] = multiSet->getSubSetAndItemIndex(c.index);
        EXPECT_EQ(mapped->GetPath(), subSetPath) << label;
        EXPECT_EQ(subIndex, c.subIndex) << label;

        // The reference answers come from a set opened through the factory, not from the mapped
        // one, so an error in the multi set's own sub set cannot hide on both sides.
        const std::shared_ptr<I_Set> own = C_SetFactory::Instance().Open(subSetPath, false);
        ASSERT_TRUE(own->IsOpen()) << label;

        const std::unique_ptr<BufferApi::I_Buffer> buffer = multiSet->LoadBuffer(c.index);
        ASSERT_TRUE(buffer) << label;
        EXPECT_EQ(describeBuffer(*buffer), describeBuffer(*own->LoadBuffer(c.subIndex))) << label;
        EXPECT_EQ(BufferApi::C_BufferAttributes(buffer.get()).GetString(Attr::loadSet), subSetPath) << label;
        // The stored index counts from 1, while the interface counts from 0: index 3 maps to item
        // 0 of C and is recorded as "1".
        EXPECT_EQ(BufferApi::C_BufferAttributes(buffer.get()).GetString(Attr::loadSetIndex),
                  QString::number(c.subIndex + 1))
            << label;

        const auto object = multiSet->load(c.index);
        ASSERT_TRUE(object) << label;
        EXPECT_EQ(describe(*object), describe(*own->load(c.subIndex))) << label;
        // The cast picks the unsigned long overload, which has to give the same object as the
        // unsigned int one.
        const auto wide = multiSet->load(static_cast<unsigned long>(c.index));
        EXPECT_EQ(describe(*wide), describe(*object)) << label << ", 64-bit index";

        const auto plane = multiSet->loadPlane(c.index, 0u, 0u);
        ASSERT_TRUE(plane) << label;
        EXPECT_EQ(describe(*plane), describe(*own->loadPlane(c.subIndex, 0u, 0u))) << label;

        const auto attributes = multiSet->GetAttributes(c.index);
        EXPECT_EQ(describeAttributes(attributes), describeAttributes(own->GetAttributes(c.subIndex))) << label;
        EXPECT_EQ(attributes.globalAttributes.attributeValue(Attr::loadSet).toUnicode(), subSetPath) << label;
        EXPECT_EQ(describeAttributes(multiSet->getAttributes(static_cast<unsigned long>(c.index))),
                  describeAttributes(attributes))
            << label << ", 64-bit index";
        EXPECT_EQ(describeStructure(multiSet->GetBufferStructureInformation(c.index)),
                  describeStructure(own->GetBufferStructureInformation(c.subIndex)))
            << label;
    }
    EXPECT_EQ(multiSet->getSize(), 5u);
    EXPECT_FALSE(multiSet->isEmpty());
    // The starting value 9 differs from the expected results, so an output that GetInfo leaves
    // untouched is noticed.
    unsigned int count = 9, first = 9, last = 9;
    multiSet->GetInfo(count, first, last);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(first, 0u);
    // First and last both stay 0 although the count is 5, so a caller must take the range of
    // indices from the count.
    EXPECT_EQ(last, 0u);
}

// Index 5 is the first one past the five items, and past the end of the empty multi set too.
// Loading and attribute reads report it with different messages, and both texts are pinned here.
TEST(StoredMultiSetBuffers, IndicesNoSubSetHoldsFailWithTheirMessages)
{
    ThreeSubSets loop;
    const QString emptyPath = TestSupport::makeTempFolder() + "/Empty";
    const auto full = MultiSet::Open(loop.path);
    const auto empty = MultiSet::Create(emptyPath, "", I_Set::SET_TYPE_IMAGE);
    // This is 2 to the power of 32, the smallest value that needs more than 32 bits. Cut to 32
    // bits, huge + 1 would be 1, a valid item of A, so a silent cut would return wrong data
    // instead of failing.
    const unsigned long huge = 0x100000000ul;
    struct Case
    {
        const char* what;
        std::function<void(MultiSet&)> read;
        QString message;
    };
    const std::vector<Case> cases = {
        {"LoadBuffer", [](MultiSet& m) { m.LoadBuffer(5); }, "Invalid set."},
        {"load", [](MultiSet& m) { m.load(5u); }, "Invalid set."},
        {"loadPlane", [](MultiSet& m) { m.loadPlane(5u, 0u, 0u); }, "Invalid set."},
        {"GetAttributes", [](MultiSet& m) { m.GetAttributes(5); }, "No buffer found in source set."},
        {"GetBufferStructureInformation", [](MultiSet& m) { m.GetBufferStructureInformation(5); },
         "No buffer found in source set."},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { c.read(*full); }), c.message) << c.what;
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { c.read(*empty); }), c.message) << c.what << ", empty";
    }
    // A 64-bit index beyond 32 bits is refused, not cut to another item.
    EXPECT_TRUE(thrownMessage<RTE::OutOfRangeError>([&] { full->load(huge + 1); }));
    EXPECT_TRUE(thrownMessage<RTE::OutOfRangeError>([&] { full->getAttributes(huge); }));
    EXPECT_TRUE(thrownMessage<RTE::OutOfRangeError>([&] { full->getSubSetAt(huge); }));
    // Cut to 32 bits this would ask for sub set 2, which exists: the next check gets the path of C
    // for it.
    EXPECT_TRUE(thrownMessage<RTE::OutOfRangeError>([&] { full->getSubSetName(huge + 2); }));
    EXPECT_EQ(full->getSubSetName(2ul), loop.path + "/C");

    // The multi set takes no buffers.
    const auto buffer = MultiSetTests::sampleBuffer(1);
    const auto object = full->load(0u);
    const std::vector<std::pair<const char*, std::function<void()>>> stores = {
        {"StoreBuffer", [&] { full->StoreBuffer(buffer.get(), 0); }},
        {"AppendBuffer", [&] { full->AppendBuffer(buffer.get()); }},
        {"store", [&] { full->store(*object, 0u); }},
        {"store 64-bit", [&] { full->store(*object, 0ul); }},
        {"append", [&] { full->append(*object); }},
    };
    for (const auto& [what, store] : stores)
        EXPECT_TRUE(thrownMessage<RTE::NotImplemented>(store)) << what;
    // The refused stores must leave the count as it was.
    EXPECT_EQ(full->getSize(), 5u);
}

// Questions about the whole set have plain answers when there are no sub sets: zero, false or a
// null tree, and no exception. GetSourceIndex answers 0 even for index 3.
TEST(StoredMultiSetBuffers, AMultiSetWithoutSubSetsIsEmpty)
{
    const auto empty = MultiSet::Create(TestSupport::makeTempFolder() + "/Empty", "", I_Set::SET_TYPE_IMAGE);
    EXPECT_EQ(empty->getSize(), 0u);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_FALSE(empty->hasTraces());
    EXPECT_FALSE(empty->supportsRemoveItem());
    EXPECT_EQ(empty->getMaxSetSize(), 0u);
    unsigned int count = 9, first = 9, last = 9;
    empty->GetInfo(count, first, last);
    EXPECT_EQ(std::vector<unsigned int>({count, first, last}), std::vector<unsigned int>({0, 0, 0}));
    EXPECT_FALSE(empty->GetParameterTree());
    EXPECT_EQ(empty->GetSourceIndex(3u), 0u);
}

TEST(StoredMultiSetBuffers, SubSetsThatCannotBeOpenedOrGiveNoBufferAreHandled)
{
    ProbeHooks hooks;
    const QString path = TestSupport::makeTempFolder() + "/Loop";
    const auto multiSet = MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE);
    MultiSetTests::addNativeSubSet(*multiSet, "A", 1);
    multiSet->AppendSubSet("Missing", {});
    ProbeSet::write(path + "/P", 2, false);
    multiSet->AppendSubSet("P", {});

    // A holds index 0 and the sub set that cannot be opened counts as zero items, so index 1 is
    // item 0 of P and the total is 1 + 0 + 2 = 3.
    EXPECT_EQ(multiSet->getSubSetAndItemIndex(1).first->GetPath(), path + "/P");
    EXPECT_EQ(multiSet->getSize(), 3u);
    EXPECT_EQ(describeBuffer(*multiSet->LoadBuffer(2)), describeBuffer(*MultiSetTests::sampleBuffer(1001)));
    // The entry stays in the list and yields an object that is not open, so callers have to ask
    // IsOpen() and not only test the pointer.
    EXPECT_FALSE(multiSet->GetSubSetAt(1)->IsOpen());

    // A probe set that claims more items than it gives.
    ProbeSet::write(path + "/P", 5, false, {}, false, 4);
    // The total of 3 from the earlier getSize() would still answer, so a new scan is needed before
    // the rewritten P counts with its 5 claimed items: 1 + 0 + 5 = 6.
    multiSet->updateSize();
    EXPECT_EQ(multiSet->getSize(), 6u);
    // Index 5 maps to item 4 of P, which is within the claimed size but is not given. The message
    // differs from the "Invalid set." of an index that no sub set holds.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { multiSet->LoadBuffer(5); }),
              QStringLiteral("Load buffer failed."));
}

// Follows the stored total through its life: absent after appending, written by the first
// getSize(), reused by later calls, dropped by another append and replaced by updateSize(). The
// hook counts how often a probe set is asked for its size, which tells a scan from a stored
// answer.
TEST(StoredMultiSetBuffers, SizeIsScannedOnceStoredAndDroppedByEveryChangeOfTheList)
{
    ProbeHooks hooks;
    std::atomic<int> sizeQuestions{0};
    ProbeSet::onGetSize = [&](const QString&) { ++sizeQuestions; };
    const QString path = TestSupport::makeTempFolder() + "/Loop";
    const auto multiSet = MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE);
    ProbeSet::write(path + "/A", 4, false);
    ProbeSet::write(path + "/B", 7, false);
    ProbeSet::write(path + "/C", 2, false);
    multiSet->AppendSubSet("A", {});
    multiSet->AppendSubSet("B", {});

    // Reads the list anew from the folder on each call, so the checks see what was stored and not
    // what the multi set object keeps in memory.
    const auto storedCounters = [&] {
        SetApi::Private::SubSetParameter list(path);
        list.Load();
        return std::make_pair(list.getTotalElementCount(), list.getMaxSetSize());
    };
    EXPECT_EQ(storedCounters().first, std::nullopt);
    EXPECT_EQ(multiSet->getSize(), 11u);
    // One getSize() stores both counters: the total 4 + 7 = 11 and the largest sub set, 7.
    EXPECT_EQ(storedCounters(), std::make_pair(std::optional<unsigned int>(11), std::optional<unsigned int>(7)));

    // The scan just done has raised the counter, so it is reset before the calls that must not
    // scan.
    sizeQuestions = 0;
    EXPECT_EQ(multiSet->getSize(), 11u);
    // A second object on the same folder gets the total without asking a sub set, so the value
    // comes from the stored list.
    EXPECT_EQ(MultiSet::Open(path)->getSize(), 11u);
    EXPECT_EQ(sizeQuestions.load(), 0) << "the stored total answers without a scan";

    // A change of the list drops the total; a loop up to getSize() then meets every buffer.
    multiSet->AppendSubSet("C", {});
    EXPECT_EQ(storedCounters().first, std::nullopt);
    EXPECT_EQ(multiSet->getSize(), 13u);
    unsigned int loaded = 0;
    for (unsigned int i = 0; i < multiSet->getSize(); ++i)
        loaded += multiSet->LoadBuffer(i) ? 1 : 0;
    EXPECT_EQ(loaded, 13u);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { multiSet->LoadBuffer(13); }),
              QStringLiteral("Invalid set."));

    // updateSize scans again: a sub set that grew is counted.
    ProbeSet::write(path + "/C", 9, false);
    // Rewriting C in its folder does not go through the multi set, so nothing has dropped the
    // stored total of 13. After the scan it is 4 + 7 + 9 = 20, with 9 as the new maximum.
    multiSet->updateSize();
    EXPECT_EQ(multiSet->getSize(), 20u);
    EXPECT_EQ(storedCounters(), std::make_pair(std::optional<unsigned int>(20), std::optional<unsigned int>(9)));
}

// Two threads meet at a fixed point: the scan halts in the hook when it asks B, the second thread
// breaks the loop and then lets the hook return. The break thus arrives in the middle of the scan,
// without relying on timing.
TEST(StoredMultiSetBuffers, AScanStoppedFromAnotherThreadStoresNothing)
{
    ProbeHooks hooks;
    const QString path = TestSupport::makeTempFolder() + "/Loop";
    const auto multiSet = MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE);
    for (const char* name : {"A", "B", "C"})
    {
        ProbeSet::write(path + "/" + name, 3, false);
        multiSet->AppendSubSet(name, {});
    }
    // Taken after the last append, so a later difference could only come from the scan.
    const QByteArray listBefore = MultiSetTests::readFile(path + "/RecLoopData.xml");

    std::mutex mutex;
    std::condition_variable changed;
    bool scanning = false;
    bool stopped = false;
    ProbeSet::onGetSize = [&](const QString& set) {
        if (!set.endsWith("/B"))
            return;
        std::unique_lock lock(mutex);
        scanning = true;
        changed.notify_all();
        // Waiting releases the mutex, which the stopper needs to see the flag and to set its own.
        // The predicate covers a notification sent before the wait began, and the time limit keeps
        // a failed handshake from hanging the test.
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return stopped; });
    };
    std::thread stopper([&] {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return scanning; });
        // Called with the mutex held while the hook waits for it, so breakSubSetLoop() must return
        // without waiting for the scan to end; otherwise both threads would stand still until the
        // time limit and beyond.
        multiSet->breakSubSetLoop();
        stopped = true;
        changed.notify_all();
    });
    EXPECT_FALSE(multiSet->determineTotalSubSetInfo());
    // The thread refers to locals of this test and has to end before they do.
    stopper.join();
    EXPECT_TRUE(scanning);
    EXPECT_EQ(MultiSetTests::readFile(path + "/RecLoopData.xml"), listBefore);

    ProbeSet::onGetSize = nullptr;
    // The stop holds for the interrupted scan only: the next one runs to the end and counts 3 + 3
    // + 3.
    EXPECT_EQ(multiSet->getSize(), 9u) << "the next call scans again";
}

// Without a stored maximum, a long list is sampled rather than scanned in full, so the answer may
// lie below the true maximum. Here 25 sub sets leave S10 to S14 unasked.
TEST(StoredMultiSetBuffers, MaximalSizeOfManySubSetsSamplesTheFirstAndLastTen)
{
    ProbeHooks hooks;
    const QString path = TestSupport::makeTempFolder() + "/Loop";
    const auto multiSet = MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE);
    for (int k = 0; k < 25; ++k)
    {
        const QString name = QStringLiteral("S%1").arg(k);
        // Sub set 12 is the largest; sub set 20 the largest of those sampled.
        ProbeSet::write(path + "/" + name, k == 12 ? 50 : (k == 20 ? 8 : 1 + k % 3), false);
        multiSet->AppendSubSet(name, {});
    }
    std::mutex mutex;
    std::set<QString> asked;
    // The lock allows for size questions from more than one thread.
    ProbeSet::onGetSize = [&](const QString& set) {
        std::lock_guard lock(mutex);
        asked.insert(QFileInfo(set).fileName());
    };
    EXPECT_EQ(multiSet->getMaxSetSize(), 8u);
    std::set<QString> expected;
    for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24})
        expected.insert(QStringLiteral("S%1").arg(k));
    // Comparing sets ignores the order of the questions and repeated ones; it checks only which
    // sub sets were asked.
    EXPECT_EQ(asked, expected);

    // Twenty or fewer are all asked; a stored maximum answers at once.
    multiSet->updateMaxSubSetSize(3);
    asked.clear();
    // The stored 3 is returned as it stands, although the sample has just found 8.
    EXPECT_EQ(multiSet->getMaxSetSize(), 3u);
    EXPECT_TRUE(asked.empty());
    multiSet->updateMaxSubSetSize(60);
    EXPECT_EQ(multiSet->getMaxSetSize(), 60u);
}

TEST(StoredMultiSetBuffers, TracesAndItemRemovalFollowTheSubSets)
{
    ProbeHooks hooks;
    {
        // The record of removals is shared beyond this test, so it is emptied first. The inner
        // block gives the mutex back before removeItem() runs and before it is locked again below.
        std::lock_guard lock(ProbeSet::removedMutex());
        ProbeSet::removed().clear();
    }
    const QString path = TestSupport::makeTempFolder() + "/Loop";
    const auto multiSet = MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE);
    ProbeSet::write(path + "/A", 4, true);
    ProbeSet::write(path + "/B", 4, true);
    multiSet->AppendSubSet("A", {});
    multiSet->AppendSubSet("B", {});
    EXPECT_TRUE(multiSet->hasTraces());
    EXPECT_TRUE(multiSet->supportsRemoveItem());
    // The index is not mapped to one sub set as in the reading methods: item 2 is removed from
    // both A and B, each time as the one-item range {2, 2}.
    multiSet->removeItem(2);
    std::lock_guard lock(ProbeSet::removedMutex());
    using Ranges = std::vector<std::pair<unsigned int, unsigned int>>;
    EXPECT_EQ(ProbeSet::removed()[path + "/A"], Ranges({{2, 2}}));
    EXPECT_EQ(ProbeSet::removed()[path + "/B"], Ranges({{2, 2}}));
}

// Counts openings through a hook to show that reads reuse sub sets already open, that updateSize()
// replaces them, and that a sub set closed by a caller does not break later reads.
TEST(StoredMultiSetBuffers, SubSetsOpenedForReadsAreKeptUntilCloseOrAChange)
{
    ProbeHooks hooks;
    std::atomic<int> opened{0};
    const QString path = TestSupport::makeTempFolder() + "/Loop";
    {
        const auto created = MultiSet::Create(path, "", I_Set::SET_TYPE_IMAGE);
        for (const char* name : {"A", "B", "C"})
        {
            ProbeSet::write(path + "/" + name, 2, false);
            created->AppendSubSet(name, {});
        }
    }
    const auto multiSet = MultiSet::Open(path);
    // Set only after the creating object is gone and the multi set is open, so the count covers
    // the size scan and the reads below.
    ProbeSet::onOpen = [&](const QString&) { ++opened; };
    for (int round = 0; round < 3; ++round)
    {
        for (unsigned int i = 0; i < multiSet->getSize(); ++i)
        {
            EXPECT_TRUE(multiSet->LoadBuffer(i));
            EXPECT_NO_THROW(multiSet->GetAttributes(i));
        }
    }
    // Three rounds over six indices with two reads each make 36 reads, and the scan of the first
    // getSize() comes on top, yet at most one opening per sub set is allowed.
    EXPECT_LE(opened.load(), 3) << "each sub set is opened once, though the factory's cache is off";

    opened = 0;
    multiSet->updateSize();
    multiSet->LoadBuffer(5);
    // The load of index 5, item 1 of C, must use the sub set that updateSize() has just opened;
    // opening it again would give 4.
    EXPECT_EQ(opened.load(), 3) << "updateSize opens the sub sets afresh";

    // What a caller closes is opened again.
    multiSet->getSubSetAndItemIndex(0).first->Close();
    EXPECT_TRUE(multiSet->LoadBuffer(0));
}
} // namespace
