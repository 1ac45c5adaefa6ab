/*
 * Checks how ResizeSet brings a set to a wanted size by appending or removing single items, and
 * when it gives up with an error. The tests pass in a CountingSet, which holds no data: its size
 * is a plain counter, and its vectors log which buffers were appended and which indices were
 * loaded or removed. A test picks the starting size, calls ResizeSet, then compares the log and
 * the final size. Public switches make an append or a removal have no effect, which shows that
 * ResizeSet stops after one fruitless step instead of repeating it.
 */
#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/Variant.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_Set.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using SetApi::C_SetUtilities;

// A set of items that are only counted: it appends and removes as configured and records
// the buffers it was given and the buffers it handed out.
class CountingSet : public SetApi::I_Set
{
public:
    // Sets the counter only; no item exists behind it, so the logs start empty even for a set of
    // size 5.
    explicit CountingSet(unsigned int size) : m_size(size) {}

    // When false, AppendBuffer still logs the call but the size stays put, like a set whose append
    // silently does nothing.
    bool appendEnlarges = true;
    bool removeShrinks = true;
    // Only the answer of supportsRemoveItem; removeItem does not look at it, so a removal tried in
    // spite of a false answer would still show up in the log.
    bool removes = true;
    // Addresses for comparison only. The set does not own these buffers, and one loaded as filler
    // may already be gone when a test looks, so they must not be dereferenced.
    std::vector<const BufferApi::I_Buffer*> appended;
    std::vector<unsigned int> removed;
    // Mutable, like lastLoaded, because LoadBuffer is const and still has to log.
    mutable std::vector<unsigned int> loaded;
    mutable const BufferApi::I_Buffer* lastLoaded = nullptr;

    void AppendBuffer(const BufferApi::I_Buffer* buffer) override
    {
        appended.push_back(buffer);
        m_size += appendEnlarges ? 1 : 0;
    }
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override
    {
        // Any index is accepted without a range check; the tests judge the logged index instead.
        loaded.push_back(index);
        std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
        // Keeps the address before ownership passes to the caller, so a test can tell that the
        // buffer appended later is the very one loaded here.
        lastLoaded = buffer.get();
        return buffer;
    }
    bool isEmpty() const override { return m_size == 0; }
    unsigned int getSize() const override { return m_size; }
    bool supportsRemoveItem() const override { return removes; }
    void removeItem(unsigned int index) override
    {
        removed.push_back(index);
        // The counter is unsigned and needs to be above 0 here. The tests that get this far shrink
        // from 5 towards 2, so it does not reach zero.
        m_size -= removeShrinks ? 1 : 0;
    }

    // Nothing else is used.
    QString GetTypeIdentifier() const override { return fail<QString>(); }
    QString GetPath() const override { return fail<QString>(); }
    QString GetTitle() const override { return fail<QString>(); }
    // Answers instead of throwing, unlike the other members of this group, so code that asks
    // whether the set is open can carry on.
    bool IsOpen() const override { return true; }
    void StoreBuffer(const BufferApi::I_Buffer*, unsigned int) override { fail<void>(); }
    void store(const DataObjects::Variant&, unsigned int) override { fail<void>(); }
    void store(const DataObjects::Variant&, unsigned long) override { fail<void>(); }
    void append(const DataObjects::Variant&) override { fail<void>(); }
    std::unique_ptr<DataObjects::Variant> load(unsigned int) const override
    {
        return fail<std::unique_ptr<DataObjects::Variant>>();
    }
    std::unique_ptr<DataObjects::Variant> load(unsigned long) const override
    {
        return fail<std::unique_ptr<DataObjects::Variant>>();
    }
    std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned int, unsigned int, unsigned int) const override
    {
        throw std::logic_error("not used by ResizeSet");
    }
    std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned long, unsigned long, unsigned long) const override
    {
        throw std::logic_error("not used by ResizeSet");
    }
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int) const override
    {
        return fail<DataObjects::BufferStructureInformation>();
    }
    DataObjects::BufferStructureInformation getBufferStructureInformation(unsigned long) const override
    {
        return fail<DataObjects::BufferStructureInformation>();
    }
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int) const override
    {
        return fail<DataObjects::GlobalAndFrameAttributes>();
    }
    DataObjects::GlobalAndFrameAttributes getAttributes(unsigned long) const override
    {
        return fail<DataObjects::GlobalAndFrameAttributes>();
    }
    void GetInfo(unsigned int&, unsigned int&, unsigned int&) const override { fail<void>(); }
    void SetSourceMapping(unsigned int, unsigned int, unsigned int) override { fail<void>(); }
    void SetSourceName(const QString&) override { fail<void>(); }
    QString GetSourceSet() const override { return fail<QString>(); }
    unsigned int GetSourceIndex(unsigned int) const override { return fail<unsigned int>(); }
    unsigned long getSourceIndex(unsigned long) const override { return fail<unsigned long>(); }
    E_SetType GetSetType() const override { return fail<E_SetType>(); }
    void updateSize() override { fail<void>(); }
    bool WriteSetFile() override { return fail<bool>(); }
    bool IsVirtualDataSet() const override { return fail<bool>(); }
    bool SetPackTypeWord(BufferApi::BufferPackType_t) override { return fail<bool>(); }
    bool SetPackTypeFloat(BufferApi::BufferPackType_t) override { return fail<bool>(); }
    bool EnablePlaneWiseIM7StorageForWord() override { return fail<bool>(); }
    bool EnablePlaneWiseIM7StorageForFloat() override { return fail<bool>(); }
    void removeItemRange(unsigned int, unsigned int) override { fail<void>(); }
    std::shared_ptr<RTE::Parameter::C_Tree> GetParameterTree() override
    {
        return fail<std::shared_ptr<RTE::Parameter::C_Tree>>();
    }
    bool hasTraces() const override { return fail<bool>(); }
    std::vector<std::shared_ptr<DataObjects::I_Trace>> loadTraces() const override
    {
        return fail<std::vector<std::shared_ptr<DataObjects::I_Trace>>>();
    }
    QString GetBufferTitle(unsigned int) const override { return fail<QString>(); }
    void Close() override { fail<void>(); }
    bool HasExternalDataFiles() const override { return fail<bool>(); }
    std::vector<QFileInfo> GetExternalDataFiles() const override { return fail<std::vector<QFileInfo>>(); }
    std::vector<SetApi::RangeUnits> getRangeUnits() const override { return fail<std::vector<SetApi::RangeUnits>>(); }
    double mapToValue(unsigned int, const SetApi::RangeUnits&) const override { return fail<double>(); }
    unsigned int mapToIndex(double, const SetApi::RangeUnits&) const override { return fail<unsigned int>(); }

private:
    // T only lets the call stand in a return statement of whatever type the override has; no T is
    // ever built. An override that is reached unexpectedly therefore throws instead of handing
    // back a made-up value that could let a test pass.
    template <typename T>
    [[noreturn]] static T fail()
    {
        throw std::logic_error("not used by ResizeSet");
    }

    // Moves only through AppendBuffer and removeItem, and only while their switches are on, so it
    // can differ from what the logs would add up to.
    unsigned int m_size;
};

TEST(ResizeSet, GrowsWithTheGivenBufferOrTheLastItem)
{
    // Stays owned by the test for the whole call; the set sees just the raw pointer.
    std::unique_ptr<BufferApi::I_Buffer> fill(BufferApi::CreateBuffer());
    auto set = std::make_shared<CountingSet>(1);
    C_SetUtilities::ResizeSet(set, 4, fill.get());
    EXPECT_EQ(set->getSize(), 4u);
    // Growing from 1 to 4 takes three appends, and the same buffer is used for each of them.
    EXPECT_EQ(set->appended, (std::vector<const BufferApi::I_Buffer*>(3, fill.get())));
    // With a buffer given, no existing item may be read to find a filler.
    EXPECT_TRUE(set->loaded.empty());

    // Without a buffer the last item is loaded once and appended (and released afterwards).
    set = std::make_shared<CountingSet>(2);
    C_SetUtilities::ResizeSet(set, 3, nullptr);
    EXPECT_EQ(set->getSize(), 3u);
    // The last item of a set of 2 has index 1. One entry means one load; the braces make a vector
    // holding the value 1, not a vector of length 1.
    EXPECT_EQ(set->loaded, std::vector<unsigned int>{1});
    EXPECT_EQ(set->appended, std::vector<const BufferApi::I_Buffer*>{set->lastLoaded});
}

TEST(ResizeSet, ShrinksFromTheEndButNotToZero)
{
    auto set = std::make_shared<CountingSet>(5);
    // Going from 5 to 2 takes three removals, each of the item that is last at that moment: 4,
    // then 3, then 2. Working from the end means no remaining item changes its index.
    C_SetUtilities::ResizeSet(set, 2, nullptr);
    EXPECT_EQ(set->getSize(), 2u);
    // The outer parentheses are needed: the commas inside the braces would otherwise split the
    // macro's arguments.
    EXPECT_EQ(set->removed, (std::vector<unsigned int>{4, 3, 2}));
    EXPECT_TRUE(set->loaded.empty());

    // Sizes of zero and below are ignored without an error, and the set keeps all five items.
    for (const int size : {0, -3})
    {
        set = std::make_shared<CountingSet>(5);
        C_SetUtilities::ResizeSet(set, size, nullptr);
        EXPECT_EQ(set->getSize(), 5u) << size;
        EXPECT_TRUE(set->removed.empty()) << size;
    }

    // A set that already has the wanted size is neither appended to nor cut.
    set = std::make_shared<CountingSet>(3);
    C_SetUtilities::ResizeSet(set, 3, nullptr);
    EXPECT_TRUE(set->removed.empty());
    EXPECT_TRUE(set->appended.empty());
}

TEST(ResizeSet, FailsInsteadOfLoopingForever)
{
    // Runs ResizeSet without a filler buffer and returns the error text. If nothing is thrown it
    // returns a marker text, so a missing error shows up as a readable mismatch. The shared
    // pointer is copied in, so the caller can still inspect the set's logs afterwards.
    const auto messageOf = [](std::shared_ptr<CountingSet> set, int size) {
        return TestSupport::thrownMessage<RTE::Exception>([&] { C_SetUtilities::ResizeSet(set, size, nullptr); })
            .value_or(QStringLiteral("<no error>"));
    };
    // With size 0 there is no last item to load as filler, so growing without a buffer has to
    // fail.
    EXPECT_EQ(messageOf(std::make_shared<CountingSet>(0), 3),
              QStringLiteral("C_Set::Resize: Can't fill up if buffer==NULL and set is empty"));

    auto set = std::make_shared<CountingSet>(2);
    set->appendEnlarges = false;
    EXPECT_EQ(messageOf(set, 5), QStringLiteral("C_Set::Resize: appending did not enlarge the set"));
    // One append is tried; as the size is still 2 after it, ResizeSet gives up. Without that check
    // the wanted 5 would never be reached.
    EXPECT_EQ(set->appended.size(), 1u);

    set = std::make_shared<CountingSet>(5);
    set->removes = false;
    EXPECT_EQ(messageOf(set, 2), QStringLiteral("C_Set::Resize: the set cannot remove items"));
    // The refusal comes before the first removal, so the set is left untouched.
    EXPECT_TRUE(set->removed.empty());

    set = std::make_shared<CountingSet>(5);
    set->removeShrinks = false;
    EXPECT_EQ(messageOf(set, 2), QStringLiteral("C_Set::Resize: removing an item did not shrink the set"));
    // Item 4 is removed once, the size stays 5, and no second attempt follows.
    EXPECT_EQ(set->removed, std::vector<unsigned int>{4});

    // A null set is reported as an argument error before any size is compared.
    EXPECT_THROW(C_SetUtilities::ResizeSet(nullptr, 1, nullptr), RTE::InvalidArgumentError);
}
} // namespace
