// The virtual multi set: existing sets grouped as the sub sets of one multi set, which as a
// set shows its first sub set's data unchanged. It holds the sets it was given, reads
// through them (not through sets opened again by path) and keeps no empty entry.

#include "SetTestSupport.h"
#include "VirtualSetSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/VirtualMultiSet.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using SetApi::I_Set;
using SetApi::VirtualMultiSet;
using namespace VirtualSetTests;

namespace
{
//! The kind and message of what the call throws; "none" when it returns.
template <typename Call>
std::string thrown(Call&& call)
{
    try
    {
        call();
    }
    catch (const RTE::NotImplemented& e)
    {
        return "NotImplemented: " + e.message().toStdString();
    }
    catch (const RTE::VerificationFailed& e)
    {
        return "VerificationFailed: " + e.message().toStdString();
    }
    catch (const RTE::InvalidArgumentError& e)
    {
        return "InvalidArgumentError: " + e.message().toStdString();
    }
    catch (const RTE::Exception& e)
    {
        return "Exception: " + e.message().toStdString();
    }
    return "none";
}

//! A set that lives only in memory: `size` buffers, each a sample image whose seed is its
//! index. It counts its loads.
class MemoryOnlySet : public SetTests::BareSet
{
public:
    MemoryOnlySet(QString path, unsigned int size) : BareSet(std::move(path)), size(size) {}
    QString GetTypeIdentifier() const override { return SetApi::SET_TYPE_ID_IMAGE; }
    bool isEmpty() const override { return size == 0; }
    unsigned int getSize() const override { return size; }
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override
    {
        ++loads;
        if (index >= size)
            RTE_THROW(RTE::OutOfRangeError, QStringLiteral("beyond"));
        return sampleBuffer(Content::WordImages, index);
    }

    unsigned int size;
    mutable int loads = 0;
};

class VirtualMultiSetTest : public testing::Test
{
protected:
    QString folder = TestSupport::makeTempFolder();
    RTE::DummyActivityControl control;
    RTE::ActivityFeedback feedback;
};

TEST(VirtualMultiSetEmpty, ANewSetHasNoSubSetsAndNoData)
{
    VirtualMultiSet set(QStringLiteral("/data/Group"), QStringLiteral("Group title"));
    EXPECT_EQ(set.GetSubSetCount(), 0u);
    EXPECT_EQ(set.getSize(), 0u);
    EXPECT_TRUE(set.isEmpty());
    EXPECT_EQ(set.getMaxSetSize(), 0u);
    EXPECT_EQ(set.GetParameterTree(), nullptr);
    EXPECT_EQ(set.GetSourceDataSet(), nullptr);
    unsigned int count = 7, first = 7, last = 7;
    set.GetInfo(count, first, last);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
    EXPECT_FALSE(set.Contains(QStringLiteral("Group")));

    const std::string empty = "Exception: MultiSet::GetSubSetName: empty multi set /data/Group";
    EXPECT_EQ(thrown([&] { set.LoadBuffer(0); }), "VerificationFailed: Invalid set.");
    EXPECT_EQ(thrown([&] { set.GetAttributes(0); }), "VerificationFailed: No buffer found in source set.");
    EXPECT_EQ(thrown([&] { set.GetBufferStructureInformation(0); }),
              "VerificationFailed: No buffer found in source set.");
    EXPECT_EQ(thrown([&] { set.GetSubSetName(0); }), empty);
    EXPECT_EQ(thrown([&] { set.GetSubSetAt(0); }), empty);
}

TEST(VirtualMultiSetEmpty, IdentityAndOperationsThatRefuse)
{
    VirtualMultiSet set(QStringLiteral("/data/Group"), QStringLiteral("Group title"));
    set.AppendSubSet(std::make_shared<MemoryOnlySet>(QStringLiteral("/data/A"), 2));
    EXPECT_EQ(set.GetPath(), QStringLiteral("/data/Group"));
    EXPECT_EQ(set.GetTitle(), QStringLiteral("Group title"));
    EXPECT_EQ(set.GetTypeIdentifier(), SetApi::SET_TYPE_ID_FOLDER);
    EXPECT_EQ(set.GetSetType(), I_Set::SET_TYPE_MULTISET);
    EXPECT_EQ(static_cast<unsigned int>(set.GetSetType()), 0x400000u);
    EXPECT_TRUE(set.IsOpen());
    EXPECT_TRUE(set.IsVirtualDataSet());
    EXPECT_FALSE(set.supportsRemoveItem());
    EXPECT_TRUE(set.WriteSetFile());
    EXPECT_FALSE(set.ChangePathInConfiguration(QStringLiteral("/data/A"), QStringLiteral("/data/B")));
    EXPECT_EQ(set.GetLabelForSet(), QStringLiteral("Image"));
    EXPECT_EQ(set.GetLabelForSubSets(), QStringLiteral("Image"));
    EXPECT_EQ(set.GetSourceIndex(1), 0u);

    const std::unique_ptr<BufferApi::I_Buffer> buffer = sampleBuffer(Content::WordImages, 1);
    RTE::DummyActivityControl control;
    RTE::ActivityFeedback feedback;
    const std::shared_ptr<SetApi::I_MultiSet> target =
        std::make_shared<VirtualMultiSet>(QStringLiteral("/t"), QString());
    struct Case
    {
        const char* name;
        std::function<void()> call;
    };
    const std::vector<Case> refused = {
        {"StoreBuffer", [&] { set.StoreBuffer(buffer.get(), 0); }},
        {"AppendBuffer", [&] { set.AppendBuffer(buffer.get()); }},
        {"AppendSubSet by name", [&] { set.AppendSubSet(QStringLiteral("B"), {}); }},
        {"RenameSubSet", [&] { set.RenameSubSet(QStringLiteral("A"), QStringLiteral("B")); }},
        {"GetSetIndexInSourceSet", [&] { set.GetSetIndexInSourceSet(SetApi::SetIndex()); }},
        {"GetSourceSet", [&] { set.GetSourceSet(); }},
        {"CopySubSetsToMultiSet",
         [&] { set.CopySubSetsToMultiSet({QStringLiteral("A")}, target, control, feedback, true); }},
        {"MoveSubSetsToMultiSet", [&] { set.MoveSubSetsToMultiSet({QStringLiteral("A")}, target, control, feedback); }},
        {"removeItem", [&] { set.removeItem(0); }},
        {"removeItemRange", [&] { set.removeItemRange(0, 1); }},
    };
    for (const Case& c : refused)
    {
        EXPECT_EQ(thrown(c.call), "NotImplemented: ") << c.name;
        EXPECT_EQ(set.GetSubSetCount(), 1u) << c.name;
        EXPECT_EQ(set.getSize(), 2u) << c.name;
    }
    // The set-side operations that change nothing.
    set.SetSourceMapping(1, 2, 3);
    set.SetSourceName(QStringLiteral("/data/elsewhere"));
    set.updateSize();
    set.Close();
    EXPECT_EQ(set.GetSubSetCount(), 1u);
    EXPECT_TRUE(set.GetSubSetAt(0)->IsOpen());
}

TEST(VirtualMultiSetEmpty, SizesComeFromTheFirstSubSetAndTheLargest)
{
    const auto a = std::make_shared<MemoryOnlySet>(QStringLiteral("/data/A"), 10);
    const auto b = std::make_shared<MemoryOnlySet>(QStringLiteral("/data/B"), 20);
    VirtualMultiSet set(QStringLiteral("/data/Group"), QString());
    set.AppendSubSet(a);
    set.AppendSubSet(b);
    EXPECT_EQ(set.GetSubSetCount(), 2u);
    EXPECT_EQ(set.getSize(), 10u);
    EXPECT_FALSE(set.isEmpty());
    EXPECT_EQ(set.getMaxSetSize(), 20u);
    unsigned int count = 0, first = 7, last = 0;
    set.GetInfo(count, first, last);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 9u);
    EXPECT_EQ(set.GetSubSetName(1), QStringLiteral("/data/B"));
    EXPECT_EQ(set.getSubSetName(1ul), QStringLiteral("/data/B"));
    EXPECT_EQ(set.GetSubSetAt(1), b);
    EXPECT_EQ(thrown([&] { set.GetSubSetName(2); }), "Exception: MultiSet::GetSubSetName: invalid subset index 2");
    EXPECT_EQ(thrown([&] { set.GetSubSetAt(2); }), "Exception: MultiSet::GetSubSetName: invalid subset index 2");
    // A sub set empty of buffers makes the set empty even when later ones hold some.
    VirtualMultiSet emptyFirst(QStringLiteral("/data/G2"), QString());
    emptyFirst.AppendSubSet(std::make_shared<MemoryOnlySet>(QStringLiteral("/data/E"), 0));
    emptyFirst.AppendSubSet(b);
    EXPECT_TRUE(emptyFirst.isEmpty());
    EXPECT_EQ(emptyFirst.getMaxSetSize(), 20u);
}

TEST(VirtualMultiSetEmpty, SubSetsAreFoundByTheBaseNameOfTheirPathAndByIdentity)
{
    const auto run = std::make_shared<MemoryOnlySet>(QStringLiteral("/data/Run.2"), 1);
    const auto other = std::make_shared<MemoryOnlySet>(QStringLiteral("/data/Other"), 1);
    const auto sameOtherPath = std::make_shared<MemoryOnlySet>(QStringLiteral("/data/Other"), 1);
    VirtualMultiSet set(QStringLiteral("/data/Group"), QString());
    set.AppendSubSet(run);
    set.AppendSubSet(other);
    set.AppendSubSet(run);
    EXPECT_TRUE(set.Contains(QStringLiteral("Run")));
    EXPECT_FALSE(set.Contains(QStringLiteral("Run.2")));
    EXPECT_FALSE(set.Contains(QStringLiteral("run")));
    EXPECT_TRUE(set.Contains(QStringLiteral("Other")));
    // Free titles are found with the same test.
    EXPECT_EQ(set.CreateUniqueSubSetTitle(QStringLiteral("Other")), QStringLiteral("Other_01"));
    EXPECT_EQ(set.CreateUniqueSubSetTitle(QStringLiteral("Run")), QStringLiteral("Run_01"));
    EXPECT_EQ(set.CreateUniqueSubSetTitle(QStringLiteral("Run.2")), QStringLiteral("Run.2"));

    EXPECT_EQ(set.GetSubSetIndex(run), 0u);
    EXPECT_EQ(set.GetSubSetIndex(other), 1u);
    // Another object of the same set is not a sub set.
    EXPECT_EQ(thrown([&] { set.GetSubSetIndex(sameOtherPath); }),
              "Exception: Specified set '/data/Other' is not a subset of '/data/Group'");

    // Empty pointers are refused and the list stays.
    for (const auto& [name, call] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"AppendSubSet", [&] { set.AppendSubSet(std::shared_ptr<I_Set>()); }},
             {"GetSubSetIndex", [&] { set.GetSubSetIndex(nullptr); }}})
    {
        const std::string outcome = thrown(call);
        EXPECT_EQ(outcome.rfind("InvalidArgumentError: Pointer may not be NULL (", 0), 0u) << name << ": " << outcome;
        EXPECT_EQ(set.GetSubSetCount(), 3u) << name;
    }
}

TEST(VirtualMultiSetEmpty, LoadsGoThroughTheHeldSubSet)
{
    // A set that only lives in memory cannot be opened again by its path: the loads must
    // use the set that was appended.
    const auto a = std::make_shared<MemoryOnlySet>(QStringLiteral("/nowhere/A"), 4);
    VirtualMultiSet set(QStringLiteral("/nowhere/Group"), QString());
    set.AppendSubSet(a);
    EXPECT_EQ(set.GetSourceDataSet(), a);
    EXPECT_EQ(TestSupport::describeBuffer(*set.LoadBuffer(3)),
              TestSupport::describeBuffer(*sampleBuffer(Content::WordImages, 3)));
    EXPECT_EQ(a->loads, 1);
    // The sub set's own refusal passes through.
    EXPECT_THROW(set.LoadBuffer(4), RTE::OutOfRangeError);
}

TEST_F(VirtualMultiSetTest, DataAreTheFirstSubSetsUnchanged)
{
    const auto a = nativeSet(folder + QStringLiteral("/A"), Content::WordImages, 4, I_Set::SET_TYPE_IMAGE, 1);
    const auto b =
        nativeSet(folder + QStringLiteral("/B"), Content::ThreeComponentVectors, 2, I_Set::SET_TYPE_VECTOR, 2);
    VirtualMultiSet set(folder + QStringLiteral("/Group"), QString());
    set.AppendSubSet(a);
    set.AppendSubSet(b);
    ASSERT_EQ(set.getSize(), 4u);
    for (unsigned int i = 0; i < 4; ++i)
    {
        const std::string label = "index " + std::to_string(i);
        // No attribute is added or changed: the buffers are equal with their provenance.
        EXPECT_EQ(TestSupport::describeBuffer(*set.LoadBuffer(i)), TestSupport::describeBuffer(*a->LoadBuffer(i)))
            << label;
        EXPECT_EQ(withoutProvenance(set.GetAttributes(i)), withoutProvenance(a->GetAttributes(i))) << label;
        EXPECT_EQ(attributeText(set.GetAttributes(i), "LoadSet"), a->GetPath()) << label;
        EXPECT_EQ(describe(set.GetBufferStructureInformation(i)), describe(a->GetBufferStructureInformation(i)))
            << label;
    }
    EXPECT_TRUE(bufferText(*set.LoadBuffer(3), "SourceSet").isEmpty());
    EXPECT_EQ(set.GetParameterTree(), a->GetParameterTree());
}

TEST_F(VirtualMultiSetTest, RemovingASubSetNeedsItsTitle)
{
    const auto run = nativeSet(folder + QStringLiteral("/Run.2"), Content::WordImages, 1, I_Set::SET_TYPE_IMAGE);
    run->SetTitle(QStringLiteral("Other"));
    const auto keep = nativeSet(folder + QStringLiteral("/Keep"), Content::WordImages, 1, I_Set::SET_TYPE_IMAGE);
    VirtualMultiSet set(folder + QStringLiteral("/Group"), QString());
    set.AppendSubSet(run);
    set.AppendSubSet(keep);
    set.AppendSubSet(keep);

    // Found by its path's base name but titled otherwise: not removed.
    EXPECT_FALSE(set.RemoveSubSet(QStringLiteral("Run"), control, feedback, nullptr));
    EXPECT_FALSE(set.RemoveSubSet(QStringLiteral("Other"), control, feedback, nullptr));
    EXPECT_FALSE(set.RemoveSubSet(QStringLiteral("Missing"), control, feedback, nullptr));
    EXPECT_EQ(set.GetSubSetCount(), 3u);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Run.2.set")));

    // Found by name and title: gone from disk and its first entry from the list.
    ASSERT_EQ(keep->GetTitle(), QStringLiteral("Keep"));
    EXPECT_TRUE(set.RemoveSubSet(QStringLiteral("Keep"), control, feedback, nullptr));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Keep.set")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Keep")));
    ASSERT_EQ(set.GetSubSetCount(), 2u);
    EXPECT_EQ(set.GetSubSetAt(0), run);
    EXPECT_EQ(set.GetSubSetAt(1), keep);
}
} // namespace
