// The view that shifts a set's indices by a fixed offset: reads and writes reach the
// underlying set at index + offset, appends fill it from the offset on with one counter,
// an index whose shifted value does not fit an unsigned int is refused before anything
// changes, and the view never closes the set it was given.

#include "DerivedSetsSupport.h"
#include "SetTestSupport.h"

#include "Core/Sets/ResultSetWithOffset.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/DataObjects/Variant.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using DerivedSetsTest::Content;
using DerivedSetsTest::describeReads;
using SetApi::I_Set;
using SetApi::ResultSetWithOffset;

namespace
{
// The largest index the underlying set's unsigned int methods can take. A shifted index equal to
// it still fits; one more does not.
constexpr unsigned int MaxIndex = std::numeric_limits<unsigned int>::max();

//! A set in memory that records every call that carries an index, as "name index...".
class RecordingSet : public SetTests::BareSet
{
public:
    // The default of 10 items matters only to tests that read the size, because no recorded call
    // checks its index against it.
    explicit RecordingSet(unsigned int size = 10) : BareSet(QStringLiteral("/data/results")), size(size) {}

    bool isEmpty() const override { return size == 0; }
    unsigned int getSize() const override { return size; }
    // Logs the index and ignores the buffer, so tests may pass nullptr. The size does not grow
    // either, which means an append position seen in the log cannot come from a growing set.
    void StoreBuffer(const BufferApi::I_Buffer*, unsigned int index) override { record("StoreBuffer", index); }
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override
    {
        record("LoadBuffer", index);
        return nullptr;
    }
    // Overriding one overload hides the others of that name, so the using declaration after it
    // keeps the unsigned long form callable. The same goes for load and loadPlane.
    void store(const DataObjects::Variant&, unsigned int index) override { record("store", index); }
    using BareSet::store;
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override
    {
        record("load", index);
        return nullptr;
    }
    using BareSet::load;
    // Logs frame and plane next to the index, so a test can see that only the index is shifted.
    std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned int index, unsigned int frame,
                                                         unsigned int plane) const override
    {
        record("loadPlane", index, frame, plane);
        return nullptr;
    }
    using BareSet::loadPlane;
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override
    {
        record("GetBufferStructureInformation", index);
        return {};
    }
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override
    {
        record("GetAttributes", index);
        return {};
    }
    // Returns the index it was given, so the shift can be seen in the view's result as well as in
    // the log: 2 through an offset of 5 gives 7 in both.
    unsigned int GetSourceIndex(unsigned int index) const override
    {
        record("GetSourceIndex", index);
        return index;
    }
    QString GetBufferTitle(unsigned int index) const override
    {
        record("GetBufferTitle", index);
        return QString();
    }
    void removeItem(unsigned int index) override { record("removeItem", index); }
    void removeItemRange(unsigned int first, unsigned int last) override { record("removeItemRange", first, last); }
    // Reports a range that starts at 3, so size 10 gives 3 to 12. Had the view shifted these by
    // its offset of 5, the test would see 8 and 17.
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override
    {
        count = size;
        first = 3;
        last = size + 2;
    }

    // One entry per call, in call order. Mutable because the const read methods log too.
    mutable std::vector<std::string> calls;
    //! Makes every store throw while set.
    bool failStores = false;
    // Public so that a test can empty the set while a view on it already exists.
    unsigned int size;

private:
    template <typename... Indices>
    void record(const char* name, Indices... indices) const
    {
        // Throws before anything is logged, so a failed store leaves no entry in calls. Other
        // calls are not affected by the switch.
        if (failStores && (std::string(name) == "StoreBuffer" || std::string(name) == "store"))
            RTE_THROW(RTE::Exception, QStringLiteral("store failed"));
        // Joins the name and its numbers with single spaces; the fold adds one number per
        // argument, left to right, so loadPlane with 6, 2 and 3 becomes "loadPlane 6 2 3". The
        // expected texts in the tables must match this form exactly.
        std::string call = name;
        ((call += " " + std::to_string(indices)), ...);
        calls.push_back(call);
    }
};

struct ShiftCase
{
    // Also serves as the last part of the generated test name, so it has to be unique in its table
    // and made of letters and digits.
    const char* name;
    // The suffixes u and ul in the table choose between the unsigned int and unsigned long
    // overloads of the view. Both forms must end in the same unsigned int call: store with 1u and
    // with 1ul are each logged as "store 6". The source index entries check the returned value
    // too.
    std::function<void(ResultSetWithOffset&)> call;
    //! The call the underlying set sees with offset 5.
    const char* expected;
};

// GoogleTest finds this through the argument's namespace, so it must stay next to ShiftCase.
// Without it, a failing case would be printed as raw bytes.
void PrintTo(const ShiftCase& c, std::ostream* os)
{
    *os << c.name;
}

const SetTests::NoVariant object;

// clang-format off
const ShiftCase shiftCases[] = {
    {"StoreBuffer",    [](ResultSetWithOffset& v) { v.StoreBuffer(nullptr, 3u); },             "StoreBuffer 8"},
    {"LoadBuffer",     [](ResultSetWithOffset& v) { v.LoadBuffer(0u); },                       "LoadBuffer 5"},
    {"store",          [](ResultSetWithOffset& v) { v.store(object, 1u); },                    "store 6"},
    {"storeWide",      [](ResultSetWithOffset& v) { v.store(object, 1ul); },                   "store 6"},
    {"load",           [](ResultSetWithOffset& v) { v.load(2u); },                             "load 7"},
    {"loadWide",       [](ResultSetWithOffset& v) { v.load(2ul); },                            "load 7"},
    {"loadPlane",      [](ResultSetWithOffset& v) { v.loadPlane(1u, 2u, 3u); },                "loadPlane 6 2 3"},
    {"loadPlaneWide",  [](ResultSetWithOffset& v) { v.loadPlane(1ul, 2ul, 3ul); },             "loadPlane 6 2 3"},
    {"Structure",      [](ResultSetWithOffset& v) { v.GetBufferStructureInformation(4u); },    "GetBufferStructureInformation 9"},
    {"StructureWide",  [](ResultSetWithOffset& v) { v.getBufferStructureInformation(4ul); },   "GetBufferStructureInformation 9"},
    {"Attributes",     [](ResultSetWithOffset& v) { v.GetAttributes(0u); },                    "GetAttributes 5"},
    {"AttributesWide", [](ResultSetWithOffset& v) { v.getAttributes(0ul); },                   "GetAttributes 5"},
    {"SourceIndex",    [](ResultSetWithOffset& v) { EXPECT_EQ(v.GetSourceIndex(2u), 7u); },    "GetSourceIndex 7"},
    {"SourceIndexWide",[](ResultSetWithOffset& v) { EXPECT_EQ(v.getSourceIndex(2ul), 7ul); },  "GetSourceIndex 7"},
    {"BufferTitle",    [](ResultSetWithOffset& v) { v.GetBufferTitle(1u); },                   "GetBufferTitle 6"},
    {"removeItem",     [](ResultSetWithOffset& v) { v.removeItem(0u); },                       "removeItem 5"},
    {"removeItemRange",[](ResultSetWithOffset& v) { v.removeItemRange(0u, 2u); },              "removeItemRange 5 7"},
};
// clang-format on

class OffsetShifts : public testing::TestWithParam<ShiftCase>
{
};

//! Index operations of the view whose shifted index does not fit, with the index they name.
struct WideCase
{
    const char* name;
    // Most entries pass MaxIndex - 5, which becomes 4294967300. MaxIndex - 9 is the tightest one:
    // it shifts to 4294967296, the first value that does not fit. The entries built on 1ul << 32
    // are too large before the shift; cut to 32 bits, (1ul << 32) + 5 would turn into 5 and land
    // on a plausible 15. In removeItemRange the first index fits as 10 and just the last one does
    // not, so both ends have to be checked before the set is called.
    std::function<void(ResultSetWithOffset&)> call;
};

// Same role as the printer for ShiftCase: a failing case shows its name.
void PrintTo(const WideCase& c, std::ostream* os)
{
    *os << c.name;
}

// With offset 10, index MaxIndex - 5 shifts beyond 32 bits.
// clang-format off
const WideCase wideCases[] = {
    {"StoreBuffer",     [](ResultSetWithOffset& v) { v.StoreBuffer(nullptr, MaxIndex - 5); }},
    {"LoadBuffer",      [](ResultSetWithOffset& v) { v.LoadBuffer(MaxIndex - 5); }},
    {"store",           [](ResultSetWithOffset& v) { v.store(object, MaxIndex - 5); }},
    {"storeWide",       [](ResultSetWithOffset& v) { v.store(object, (1ul << 32) + 1); }},
    {"load",            [](ResultSetWithOffset& v) { v.load(MaxIndex - 5); }},
    {"loadWide",        [](ResultSetWithOffset& v) { v.load((1ul << 32) + 5); }},
    {"loadPlane",       [](ResultSetWithOffset& v) { v.loadPlane(MaxIndex - 5, 0u, 0u); }},
    {"loadPlaneWide",   [](ResultSetWithOffset& v) { v.loadPlane(static_cast<unsigned long>(MaxIndex), 0ul, 0ul); }},
    {"Structure",       [](ResultSetWithOffset& v) { v.GetBufferStructureInformation(MaxIndex); }},
    {"Attributes",      [](ResultSetWithOffset& v) { v.GetAttributes(MaxIndex - 9); }},
    {"SourceIndex",     [](ResultSetWithOffset& v) { v.GetSourceIndex(MaxIndex - 5); }},
    {"BufferTitle",     [](ResultSetWithOffset& v) { v.GetBufferTitle(MaxIndex - 5); }},
    {"removeItem",      [](ResultSetWithOffset& v) { v.removeItem(MaxIndex - 5); }},
    {"removeItemRange", [](ResultSetWithOffset& v) { v.removeItemRange(0u, MaxIndex - 5); }},
};
// clang-format on

class OffsetRefusesWrappedIndices : public testing::TestWithParam<WideCase>
{
};
} // namespace

TEST_P(OffsetShifts, TheUnderlyingSetSeesTheShiftedIndex)
{
    // A fresh set per case, so the log holds nothing but this case's call.
    auto set = std::make_shared<RecordingSet>();
    ResultSetWithOffset view(set, 5);
    GetParam().call(view);
    // Compares the whole log, so an extra or repeated call fails the case just as a wrong index
    // does.
    EXPECT_EQ(set->calls, std::vector<std::string>{GetParam().expected});
}

// Uses the case name instead of a running number, which lets a single operation be picked with a
// test filter.
INSTANTIATE_TEST_SUITE_P(Cases, OffsetShifts, testing::ValuesIn(shiftCases),
                         [](const testing::TestParamInfo<ShiftCase>& info) { return info.param.name; });

TEST_P(OffsetRefusesWrappedIndices, WithAnOutOfRangeErrorAndNoCall)
{
    auto set = std::make_shared<RecordingSet>();
    ResultSetWithOffset view(set, 10);
    try
    {
        GetParam().call(view);
        // Reached only if the call returned normally. An exception of another type is not caught
        // here and fails the test by itself.
        ADD_FAILURE() << "no exception";
    }
    catch (const RTE::OutOfRangeError& e)
    {
        // The message names the index that does not fit.
        EXPECT_TRUE(e.message().contains(QStringLiteral("is out of range (at most 4294967295)")))
            << e.message().toStdString();
    }
    // The check has to come before the underlying set is touched. Reading front() is fine here,
    // because the streamed part is evaluated only when the expectation fails, and then the log has
    // an entry.
    EXPECT_TRUE(set->calls.empty()) << set->calls.front();
}

INSTANTIATE_TEST_SUITE_P(Cases, OffsetRefusesWrappedIndices, testing::ValuesIn(wideCases),
                         [](const testing::TestParamInfo<WideCase>& info) { return info.param.name; });

TEST(ResultSetWithOffset, AWrappedIndexIsNamedInTheMessage)
{
    auto set = std::make_shared<RecordingSet>();
    ResultSetWithOffset view(set, 10);
    try
    {
        view.LoadBuffer(MaxIndex - 5);
        ADD_FAILURE() << "no exception";
    }
    catch (const RTE::OutOfRangeError& e)
    {
        // 4294967290 was passed in and 10 added: the message gives the shifted index, not the
        // caller's, and the sum is worked out without wrapping to 4.
        EXPECT_EQ(e.message(), QStringLiteral("Index 4294967300 is out of range (at most 4294967295)."));
    }
}

TEST(ResultSetWithOffset, AppendsShareOneCounterThatMovesOnlyOnSuccess)
{
    // Size 2 and offset 5 differ on purpose here: the first append must go to 5, not to the end of
    // the set at 2.
    auto set = std::make_shared<RecordingSet>(2);
    ResultSetWithOffset view(set, 5);
    view.AppendBuffer(nullptr);
    view.append(object);
    // A store at a given index goes to 5 again and must not move the append counter.
    view.StoreBuffer(nullptr, 0u);
    set->failStores = true;
    // Both append forms fail at the position after 6. If either moved the counter, the next
    // successful append would skip an index.
    EXPECT_THROW(view.AppendBuffer(nullptr), RTE::Exception);
    EXPECT_THROW(view.append(object), RTE::Exception);
    set->failStores = false;
    view.AppendBuffer(nullptr);
    // The counter runs 0, 1, 2 across both append forms, giving 5, 6 and 7. The second
    // "StoreBuffer 5" is the direct store, and the two failed attempts left no entry.
    EXPECT_EQ(set->calls, (std::vector<std::string>{"StoreBuffer 5", "store 6", "StoreBuffer 5", "StoreBuffer 7"}));
}

TEST(ResultSetWithOffset, TheAppendAfterTheLastIndexIsRefused)
{
    auto set = std::make_shared<RecordingSet>();
    ResultSetWithOffset view(set, MaxIndex);
    // Counter 0 plus the offset is exactly 4294967295, which still fits. The next append would
    // need 4294967296 and is refused in both forms, without another call to the set.
    view.AppendBuffer(nullptr);
    EXPECT_THROW(view.AppendBuffer(nullptr), RTE::OutOfRangeError);
    EXPECT_THROW(view.append(object), RTE::OutOfRangeError);
    EXPECT_EQ(set->calls, std::vector<std::string>{"StoreBuffer 4294967295"});
}

TEST(ResultSetWithOffset, ReportsTheUnderlyingSetUnshiftedAndNoAxis)
{
    auto set = std::make_shared<RecordingSet>(10);
    ResultSetWithOffset view(set, 5);
    EXPECT_EQ(view.getOffset(), 5u);
    // The size is that of the underlying set, with the offset neither taken off nor added. It is
    // therefore not the number of items reachable through the view, which here is 5.
    EXPECT_EQ(view.getSize(), 10u);
    EXPECT_FALSE(view.isEmpty());
    unsigned int count = 0, first = 0, last = 0;
    view.GetInfo(count, first, last);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(last, 12u);
    EXPECT_EQ(view.GetPath(), set->GetPath());
    EXPECT_EQ(view.GetTitle(), set->GetTitle());
    EXPECT_FALSE(view.HasExternalDataFiles());
    EXPECT_TRUE(view.GetExternalDataFiles().empty());
    EXPECT_TRUE(view.getRangeUnits().empty());
    const SetApi::RangeUnits time(SetApi::RangeUnitsIdentifiers::Time, "time", "us", "us");
    // NaN is unequal to everything, itself included, so the result has to be tested with isnan.
    EXPECT_TRUE(std::isnan(view.mapToValue(0, time)));
    EXPECT_TRUE(std::isnan(view.mapToValue(7, time)));
    // With no axis to search, a filled set gives index 0 for whatever value is asked.
    EXPECT_EQ(view.mapToIndex(123.0, time), 0u);

    // The view shares the set, so it sees the new size at once. An empty set has no index 0 to
    // offer, and mapToIndex throws with an empty message.
    set->size = 0;
    try
    {
        view.mapToIndex(1.0, time);
        ADD_FAILURE() << "no exception";
    }
    catch (const RTE::VerificationFailed& e)
    {
        EXPECT_EQ(e.message(), QString());
    }
}

TEST(ResultSetWithOffset, ReadsANativeSetAtTheShiftedIndex)
{
    const QString folder = TestSupport::makeTempFolder();
    for (const Content content : {Content::Images, Content::Vectors3C})
    {
        const bool images = content == Content::Images;
        // Both kinds share one temporary folder, so each needs its own set name.
        const std::shared_ptr<SetApi::C_Set> native =
            DerivedSetsTest::nativeSet(folder + (images ? "/I" : "/V"), content, 10);
        ResultSetWithOffset view(native, 5);
        // Ten items and an offset of 5 leave five readable ones: view index 0 to 4 is native index
        // 5 to 9.
        for (unsigned int i = 0; i < 5; ++i)
        {
            SCOPED_TRACE(testing::Message() << (images ? "images" : "vectors") << " index " << i);
            // Compares descriptions of the same item read directly and through the view, so
            // differences in any described part are reported.
            DataObjectDescription::expectSameDescription(describeReads(*native, i + 5, images),
                                                         describeReads(view, i, images), "reads");
        }
        EXPECT_EQ(view.GetSetType(), native->GetSetType());
        EXPECT_EQ(view.GetTypeIdentifier(), native->GetTypeIdentifier());
    }
}

TEST(ResultSetWithOffset, StoresIntoANativeSetFromTheOffsetOnAndLeavesItOpen)
{
    const QString folder = TestSupport::makeTempFolder();
    const std::shared_ptr<SetApi::C_Set> native = DerivedSetsTest::nativeSet(folder + "/R", Content::Images, 3);
    {
        // The inner scope destroys the view before the checks, which shows that its end does not
        // close the native set.
        ResultSetWithOffset view(native, 3);
        // Three items are already there and the offset is 3, so the appends with seeds 20, 21 and
        // 22 follow on without a gap at 3, 4 and 5. Each temporary buffer lives until its append
        // has returned.
        for (std::uint32_t seed = 20; seed < 23; ++seed)
            view.AppendBuffer(DerivedSetsTest::imageBuffer(seed).get());
        Storage::SettingsDocument settings;
        settings.Set(QStringLiteral("Answer"), 7u);
        // The settings written through the view must reach the native set, where they are looked
        // up again after the view is gone.
        view.writeSettings(SetApi::SettingsApplication, settings, QStringLiteral("Offset"), false);
        EXPECT_TRUE(view.hasSettings(SetApi::SettingsApplication, QStringLiteral("Offset")));
    }
    EXPECT_TRUE(native->IsOpen());
    EXPECT_TRUE(native->hasSettings(SetApi::SettingsApplication, QStringLiteral("Offset")));
    // Stops the test here if the size is wrong, because the loop below loads items 3 to 5.
    ASSERT_EQ(native->getSize(), 6u);
    // What arrived at 3, 4 and 5 is what was appended, read back as any stored buffer is.
    SetApi::C_Set check = SetApi::C_Set(folder + "/check", "check", I_Set::SET_TYPE_IMAGE);
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        // Puts a buffer of the same seed at the same index into a separate set, so both sides have
        // been stored and loaded once before they are compared.
        check.StoreBuffer(DerivedSetsTest::imageBuffer(20 + i).get(), 3 + i);
        std::unique_ptr<BufferApi::I_Buffer> expected = check.LoadBuffer(3 + i);
        std::unique_ptr<BufferApi::I_Buffer> actual = native->LoadBuffer(3 + i);
        // These two attributes are dropped from both buffers, so they may differ between the sets
        // in /R and /check without failing the comparison.
        for (const char* name : {"LoadFile", "LoadSet"})
        {
            expected->DeleteAttribute(name);
            actual->DeleteAttribute(name);
        }
        EXPECT_EQ(TestSupport::describeBuffer(*actual), TestSupport::describeBuffer(*expected)) << i;
    }
}
