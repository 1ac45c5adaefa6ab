// Scan information read from the device data of the sub sets' first buffers: which names
// become scan values, their aliases and units, and the mean that gives a sub set's value.

#include "ListMultiSet.h"
#include "SetTestSupport.h"

#include "Core/Sets/C_NullSet.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/DeviceDataScanInfo.h"
#include "Core/Sets/MultiSet.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributeSink.h"
#include "Core/Buffer/FrameImage.h"

#include "Core/Common/DeviceData.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "Utils/LinearScale.h"
#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace
{
using SetApi::DeviceDataScanInfo;
using SetTests::AttributeSet;
using SetTests::ListMultiSet;

// Builds small multi sets from lists of entries and checks what a DeviceDataScanInfo over them
// answers. In most tests the entries become plain attributes, which an in-memory AttributeSet
// serves and a ListMultiSet lists. One test instead writes them into real buffers of native sub
// sets on disk and reaches the scan information through GetScanInfo. The in-memory sets expose
// their buffers, read counters and a failure hook, so a test can change a sub set after the
// information was built and see which answers were kept and which are read anew.
struct Entry
{
    QString name;
    QString alias;
    QString unit;
    // The expected scan value is the mean of these numbers; the list may be empty, which is tested
    // as a case of its own.
    std::vector<double> samples;
};

//! The attributes of a buffer whose device data are the entries, numbered in the given order.
DataObjects::GlobalAndFrameAttributes withDeviceData(const std::vector<Entry>& entries)
{
    // The device data go into the global attributes only; the single frame gets an attribute list
    // that stays empty.
    DataObjects::GlobalAndFrameAttributes attributes;
    attributes.frameAttributes.resize(1);
    DataObjects::DataObjectAttributeSink sink(attributes.globalAttributes);
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const Entry& e = entries[i];
        const RTE::DeviceDataT<double> entry(
            std::make_shared<RTE::DeviceDataStatic>(0, e.name, e.alias,
                                                    Hn::LinearScale(1, 0, QStringLiteral("s"), QStringLiteral("time")),
                                                    Hn::LinearScale(3, 7, e.unit, QStringLiteral("value")), 0),
            e.samples);
        // The position in the vector becomes the number of the stored entry, so the order a test
        // writes its entries in is the order it can expect the names back.
        entry.write(static_cast<unsigned int>(i), sink);
    }
    // The count is a separate attribute beside the entries, which is what lets a test make it
    // disagree with the entries really present.
    sink.Add(QString::fromStdString(RTE::DeviceData::DEVDATASOURCE), QString::number(entries.size()));
    return attributes;
}

//! Writes the entries as the buffer's device data, numbered in the given order.
void writeDeviceData(BufferApi::I_Buffer& buffer, const std::vector<Entry>& entries)
{
    // The sink writes straight into the buffer's own attributes, so the entries are stored with
    // the buffer when a set saves it. The entry numbers and the count follow the same scheme as in
    // withDeviceData.
    BufferApi::Private::C_AttributeSink<BufferApi::C_BufferAttributes, BufferApi::I_Buffer> sink(buffer);
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const Entry& e = entries[i];
        RTE::DeviceDataT<double>(
            std::make_shared<RTE::DeviceDataStatic>(0, e.name, e.alias, Hn::LinearScale(),
                                                    Hn::LinearScale(3, 7, e.unit, QStringLiteral("value")), 0),
            e.samples)
            .write(static_cast<unsigned int>(i), sink);
    }
    sink.Add(QString::fromStdString(RTE::DeviceData::DEVDATASOURCE), QString::number(entries.size()));
}

//! A sub set of one buffer with the entries as device data.
std::shared_ptr<AttributeSet> subSet(const std::vector<Entry>& entries)
{
    // The braces make a vector with one element, so the set has exactly one buffer, at index 0.
    return std::make_shared<AttributeSet>(std::vector{withDeviceData(entries)});
}

// A sub set that exists but has no buffer 0 to read, as distinct from a null pointer in the list.
std::shared_ptr<AttributeSet> emptySubSet()
{
    return std::make_shared<AttributeSet>();
}

// The mean is (1 + 2 + 6) / 3 = 3, which differs from the first sample, the last and the middle
// one, so a wrong choice of sample cannot pass for the mean.
const Entry temperature{QStringLiteral("Temperature"), QStringLiteral("T"), QStringLiteral("K"), {1, 2, 6}};
// With a single sample the mean is the sample itself, 4.
const Entry pressure{QStringLiteral("Pressure"), QStringLiteral("p"), QStringLiteral("bar"), {4}};

TEST(DeviceDataScanInfo, NamesAliasesAndUnitsComeFromTheFirstSubSetInStoredOrder)
{
    // Stored out of name order: the order of the device data holds, not that of the names.
    ListMultiSet multiSet({subSet({temperature, pressure}), subSet({pressure})});
    const DeviceDataScanInfo info(multiSet);

    EXPECT_EQ(info.scanValueNames(), (std::vector<QString>{QStringLiteral("Temperature"), QStringLiteral("Pressure")}));
    EXPECT_EQ(info.scanValueAlias(QStringLiteral("Temperature")), QStringLiteral("T"));
    EXPECT_EQ(info.scanValueUnit(QStringLiteral("Temperature")), QStringLiteral("K"));
    EXPECT_EQ(info.scanValueAlias(QStringLiteral("Pressure")), QStringLiteral("p"));
    EXPECT_EQ(info.scanValueUnit(QStringLiteral("Pressure")), QStringLiteral("bar"));
    // Names are compared exactly.
    for (const QString& other : {QStringLiteral("temperature"), QStringLiteral("T"), QString()})
    {
        EXPECT_EQ(info.scanValueAlias(other), QString()) << other.toStdString();
        EXPECT_EQ(info.scanValueUnit(other), QString()) << other.toStdString();
    }
    // Only buffer 0 of each sub set is read, once for the names.
    EXPECT_EQ(static_cast<AttributeSet&>(*multiSet.subSets[0]).attributeReads, 1);
    // The counters are checked after all the alias and unit lookups above, so those lookups must
    // not read a sub set again. The second sub set stays untouched because no value was asked for.
    EXPECT_EQ(static_cast<AttributeSet&>(*multiSet.subSets[1]).attributeReads, 0);
}

TEST(DeviceDataScanInfo, AValueIsTheMeanOfTheRawSamplesOfTheSubSetsFirstBuffer)
{
    // The mean is (10 + 20) / 2 = 15, unlike the 3 of the shared temperature entry, so the result
    // shows which buffer was read.
    const Entry second{QStringLiteral("Temperature"), QStringLiteral("T"), QStringLiteral("K"), {10, 20}};
    const Entry noSamples{QStringLiteral("Pressure"), QStringLiteral("p"), QStringLiteral("bar"), {}};
    // The second buffer holds the shared temperature entry as a decoy: an answer of 3 instead of
    // 15 for this sub set would mean that the wrong buffer, or an earlier sub set, was used.
    auto twoBuffers =
        std::make_shared<AttributeSet>(std::vector{withDeviceData({second}), withDeviceData({temperature})});
    ListMultiSet multiSet({subSet({temperature, pressure}), twoBuffers, subSet({noSamples})});
    const DeviceDataScanInfo info(multiSet);

    struct Case
    {
        unsigned int subSet;
        QString name;
        // No value is kept apart from a value of 0: an entry that is missing gives nullopt, an
        // entry without samples gives 0.
        std::optional<double> value;
    };
    // With the scale applied the first case would give 3 * 3 + 7 = 16 instead of 3. The largest
    // unsigned index is included so that index arithmetic which wraps around to a valid sub set
    // would show up.
    const Case cases[] = {
        // 1, 2 and 6: the mean 3, not scaled by the intensity scale (factor 3, offset 7).
        {0, QStringLiteral("Temperature"), 3.0},
        {0, QStringLiteral("Pressure"), 4.0},
        {1, QStringLiteral("Temperature"), 15.0},
        // Not in that sub set's first buffer.
        {1, QStringLiteral("Pressure"), std::nullopt},
        // An entry without samples counts 0.
        {2, QStringLiteral("Pressure"), 0.0},
        {0, QStringLiteral("temperature"), std::nullopt},
        {0, QStringLiteral("Humidity"), std::nullopt},
        // The index equal to the count and beyond.
        {3, QStringLiteral("Temperature"), std::nullopt},
        {0xFFFFFFFFu, QStringLiteral("Temperature"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(info.scanValue(c.subSet, c.name), c.value) << c.subSet << " " << c.name.toStdString();
}

TEST(DeviceDataScanInfo, AFirstSubSetWithoutBuffersGivesNoScanValues)
{
    // Three ways for the first sub set to offer nothing to read: a set without buffers, a null
    // pointer and a null set object. All must give the same answers, without an exception.
    const std::vector<std::shared_ptr<SetApi::I_Set>> firsts = {emptySubSet(), nullptr,
                                                                std::make_shared<SetApi::C_NullSet>()};
    for (const auto& first : firsts)
    {
        ListMultiSet multiSet({first, subSet({temperature})});
        const DeviceDataScanInfo info(multiSet);
        EXPECT_TRUE(info.scanValueNames().empty());
        EXPECT_EQ(info.scanValueUnit(QStringLiteral("Temperature")), QString());
        EXPECT_EQ(info.scanValue(0, QStringLiteral("Temperature")), std::nullopt);
        // A later sub set still answers for its own device data.
        EXPECT_EQ(info.scanValue(1, QStringLiteral("Temperature")), 3.0);
    }

    // With no sub sets at all even index 0 is out of range, and building the information must
    // still succeed.
    ListMultiSet none({});
    EXPECT_TRUE(DeviceDataScanInfo(none).scanValueNames().empty());
    EXPECT_EQ(DeviceDataScanInfo(none).scanValue(0, QStringLiteral("Temperature")), std::nullopt);
}

TEST(DeviceDataScanInfo, ANameOnlyInALaterSubSetIsNoScanValueButHasAValueThere)
{
    ListMultiSet multiSet({subSet({pressure}), subSet({pressure}), subSet({temperature, pressure})});
    const DeviceDataScanInfo info(multiSet);

    EXPECT_EQ(info.scanValueNames(), std::vector<QString>{QStringLiteral("Pressure")});
    EXPECT_EQ(info.scanValueAlias(QStringLiteral("Temperature")), QString());
    // The name list and the values are independent: a value is looked up in the device data of the
    // sub set asked for, without first checking that the name is a known scan value. The samples
    // 1, 2 and 6 give 3 here, while the same name has no alias.
    EXPECT_EQ(info.scanValue(2, QStringLiteral("Temperature")), 3.0);
    EXPECT_EQ(info.scanValue(0, QStringLiteral("Temperature")), std::nullopt);
}

TEST(DeviceDataScanInfo, ARepeatedNameIsListedTwiceAndAnsweredByItsFirstEntry)
{
    // Alias, unit and sample all differ from the first entry, so each lookup below shows which of
    // the two answered; the later entry would give 100 instead of 3.
    const Entry again{QStringLiteral("Temperature"), QStringLiteral("T2"), QStringLiteral("degC"), {100}};
    ListMultiSet multiSet({subSet({temperature, again})});
    const DeviceDataScanInfo info(multiSet);

    EXPECT_EQ(info.scanValueNames(),
              (std::vector<QString>{QStringLiteral("Temperature"), QStringLiteral("Temperature")}));
    EXPECT_EQ(info.scanValueAlias(QStringLiteral("Temperature")), QStringLiteral("T"));
    EXPECT_EQ(info.scanValueUnit(QStringLiteral("Temperature")), QStringLiteral("K"));
    EXPECT_EQ(info.scanValue(0, QStringLiteral("Temperature")), 3.0);
}

TEST(DeviceDataScanInfo, SubSetsAreTakenOnceAndValuesReadOnEveryCall)
{
    // The pointer is kept so that the test can replace the sub set's buffer after the information
    // was built on it.
    auto first = subSet({temperature});
    ListMultiSet multiSet({first, subSet({pressure})});
    const DeviceDataScanInfo info(multiSet);
    // Two requests for two sub sets: they are fetched while the information is built, before any
    // question is asked.
    EXPECT_EQ(multiSet.subSetRequests, 2);

    // The sub set's data change: the value follows, the names do not.
    first->buffers[0] = withDeviceData({pressure});
    // Temperature is still listed as a scan name but has gone from the buffer, so callers must
    // expect a listed name without a value, even for the first sub set.
    EXPECT_EQ(info.scanValue(0, QStringLiteral("Temperature")), std::nullopt);
    EXPECT_EQ(info.scanValue(0, QStringLiteral("Pressure")), 4.0);
    EXPECT_EQ(info.scanValueNames(), std::vector<QString>{QStringLiteral("Temperature")});

    // The multi set's list changes: the information keeps the sub sets it took.
    multiSet.subSets.clear();
    // The test holds no pointer of its own to this sub set, so after the list is cleared it lives
    // on only because the information shares its ownership.
    EXPECT_EQ(info.scanValue(1, QStringLiteral("Pressure")), 4.0);
    EXPECT_EQ(multiSet.subSetRequests, 2);
}

TEST(DeviceDataScanInfo, GetSubSetGivesOnlySubSetsWithBuffers)
{
    auto first = subSet({temperature});
    auto empty = emptySubSet();
    ListMultiSet multiSet({first, empty, nullptr});
    const DeviceDataScanInfo info(multiSet);

    // The very same object is handed out, not a copy or a newly opened set.
    EXPECT_EQ(info.getSubSet(0), first);
    EXPECT_EQ(info.getSubSet(1), nullptr);
    EXPECT_EQ(info.getSubSet(2), nullptr);
    // Index 3 is one past the end of the list and gives null like the unusable entries before it,
    // so a caller cannot tell the cases apart from the result.
    EXPECT_EQ(info.getSubSet(3), nullptr);
    // An empty and a null sub set both lead to no value instead of an error.
    EXPECT_EQ(info.scanValue(1, QStringLiteral("Temperature")), std::nullopt);
    EXPECT_EQ(info.scanValue(2, QStringLiteral("Temperature")), std::nullopt);
}

//! Lists a native sub set in the stored multi set whose buffers carry the device data given
//! per buffer.
void addNativeSubSet(SetApi::MultiSet& multiSet, const QString& name, const std::vector<std::vector<Entry>>& buffers)
{
    const auto set = multiSet.CreateSubSet<SetApi::C_Set>(name, SetApi::I_Set::SET_TYPE_IMAGE);
    for (const std::vector<Entry>& entries : buffers)
    {
        std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
        // The frame is created before the attributes are written and the buffer is appended last,
        // so the stored buffer already has its device data.
        buffer->CreateFrameImage(2, 2, 1, BufferApi::DT_WORD);
        writeDeviceData(*buffer, entries);
        // The set gets a plain pointer while the unique pointer keeps ownership, so the buffer is
        // destroyed at the end of each pass.
        set->AppendBuffer(buffer.get());
    }
    // An empty list of buffers skips the loop and leaves a closed sub set without buffers, which
    // the stored test relies on.
    set->Close();
}

TEST(DeviceDataScanInfo, AStoredMultiSetWithoutScanValuesInItsListAnswersFromDeviceData)
{
    const QString folder = TestSupport::makeTempFolder();
    const Entry humidity{QStringLiteral("Humidity"), QStringLiteral("RH"), QStringLiteral("%"), {40, 50}};
    {
        // The inner block ends the life of this handle after the close, so the checks below work
        // on a multi set opened from disk and not on the object that wrote it.
        const auto multiSet = SetApi::C_SetFactory::Instance().CreateMultiSet(folder + QStringLiteral("/Loop"),
                                                                              SetApi::I_Set::SET_TYPE_IMAGE);
        // The second buffer has no temperature; the value expected for this sub set can only come
        // from the first.
        addNativeSubSet(*multiSet, QStringLiteral("Cycle_1"), {{temperature, pressure}, {pressure}});
        addNativeSubSet(*multiSet, QStringLiteral("Cycle_2"), {{pressure}});
        addNativeSubSet(*multiSet, QStringLiteral("Cycle_3"), {{humidity, temperature}});
        multiSet->Close();
    }
    // Opened again by path, as callers do.
    const auto multiSet =
        SetApi::CastToMultiSet(SetApi::C_SetFactory::Instance().Open(folder + QStringLiteral("/Loop"), false));
    const std::unique_ptr<SetApi::I_ScanInfo> info = multiSet->GetScanInfo();
    // A null result would be dereferenced by the next lines, so the test stops here instead of
    // going on.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->scanValueNames(),
              (std::vector<QString>{QStringLiteral("Temperature"), QStringLiteral("Pressure")}));
    EXPECT_EQ(info->scanValueAlias(QStringLiteral("Pressure")), QStringLiteral("p"));
    EXPECT_EQ(info->scanValueUnit(QStringLiteral("Temperature")), QStringLiteral("K"));
    EXPECT_EQ(info->scanValue(0, QStringLiteral("Temperature")), 3.0);
    EXPECT_EQ(info->scanValue(1, QStringLiteral("Pressure")), 4.0);
    EXPECT_EQ(info->scanValue(1, QStringLiteral("Temperature")), std::nullopt);
    // Humidity occurs only in the third sub set, so it is no scan name, yet it has the value (40 +
    // 50) / 2 = 45 there.
    EXPECT_EQ(info->scanValue(2, QStringLiteral("Humidity")), 45.0);
    EXPECT_EQ(info->scanValue(2, QStringLiteral("Temperature")), 3.0);
    EXPECT_EQ(info->scanValue(3, QStringLiteral("Temperature")), std::nullopt);

    // A first sub set without buffers: no scan values, though the later ones have some.
    const auto empty = SetApi::C_SetFactory::Instance().CreateMultiSet(folder + QStringLiteral("/Empty"),
                                                                       SetApi::I_Set::SET_TYPE_IMAGE);
    addNativeSubSet(*empty, QStringLiteral("Cycle_1"), {});
    addNativeSubSet(*empty, QStringLiteral("Cycle_2"), {{temperature}});
    // Asked of the multi set that has just been written, without closing and opening it first, so
    // the device data must be found this way too.
    const std::unique_ptr<SetApi::I_ScanInfo> none = empty->GetScanInfo();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->scanValueNames().empty());
    EXPECT_EQ(none->scanValue(1, QStringLiteral("Temperature")), 3.0);
}

TEST(DeviceDataScanInfo, ADamagedDeviceDataCountGivesNoMoreNamesThanTheBufferHolds)
{
    struct Case
    {
        // The count is kept as text because that is how the attribute stores it, which allows
        // values that are not numbers.
        const char* count;
        std::vector<QString> names;
    };
    const Case cases[] = {
        {"-1", {}}, {"abc", {}}, {"", {}}, {"0", {}}, {"1", {QStringLiteral("Temperature")}},
    };
    for (const Case& c : cases)
    {
        DataObjects::GlobalAndFrameAttributes attributes = withDeviceData({temperature});
        // Added after the regular attributes, under the same name, so that this count takes the
        // place of the correct 1.
        DataObjects::DataObjectAttributeSink(attributes.globalAttributes)
            .Add(QString::fromStdString(RTE::DeviceData::DEVDATASOURCE), QString::fromLatin1(c.count));
        ListMultiSet multiSet({std::make_shared<AttributeSet>(std::vector{attributes})});
        const DeviceDataScanInfo info(multiSet);
        EXPECT_EQ(info.scanValueNames(), c.names) << c.count;
        // Values depend on the count as well as names do: with an unusable count the temperature
        // entry is still among the attributes but is not found.
        EXPECT_EQ(info.scanValue(0, QStringLiteral("Temperature")), c.names.empty() ? std::nullopt : std::optional(3.0))
            << c.count;
    }

    // A count far beyond the entries: never more names than the attributes could describe,
    // the real entry first.
    for (const char* count : {"2", "999999999", "2147483647"})
    {
        DataObjects::GlobalAndFrameAttributes attributes = withDeviceData({temperature});
        DataObjects::DataObjectAttributeSink(attributes.globalAttributes)
            .Add(QString::fromStdString(RTE::DeviceData::DEVDATASOURCE), QString::fromLatin1(count));
        ListMultiSet multiSet({std::make_shared<AttributeSet>(std::vector{attributes})});
        const DeviceDataScanInfo info(multiSet);
        const std::vector<QString> names = info.scanValueNames();
        ASSERT_FALSE(names.empty()) << count;
        EXPECT_EQ(names.front(), QStringLiteral("Temperature")) << count;
        // This is an upper bound, not an exact number: names beyond the one real entry are
        // tolerated, as long as a huge count cannot make the list grow past the number of stored
        // attributes.
        EXPECT_LE(names.size(), attributes.globalAttributes.toStdVector().size()) << count;
        // The surplus count does not disturb the lookup, which still finds the real entry and its
        // mean.
        EXPECT_EQ(info.scanValue(0, QStringLiteral("Temperature")), 3.0) << count;
    }
}

TEST(DeviceDataScanInfo, ErrorsReadingASubSetPropagate)
{
    auto first = subSet({temperature});
    ListMultiSet multiSet({first});
    first->failReads = [](unsigned int) { throw RTE::FileReadError(QStringLiteral("B00001.im7")); };
    // The braces matter: with parentheses the statement would declare a variable named multiSet
    // instead of building the information from the multi set. Building it reads the first sub set,
    // so the error appears here already.
    EXPECT_THROW(DeviceDataScanInfo{multiSet}, RTE::FileReadError);

    // Reading has to work while the information is built; the failure is then switched on again so
    // that the next error can only come from scanValue.
    first->failReads = nullptr;
    const DeviceDataScanInfo info(multiSet);
    first->failReads = [](unsigned int) { throw RTE::FileReadError(QStringLiteral("B00001.im7")); };
    EXPECT_THROW(info.scanValue(0, QStringLiteral("Temperature")), RTE::FileReadError);
    // A name that is no scan value reads the sub set all the same.
    EXPECT_THROW(info.scanValue(0, QStringLiteral("Humidity")), RTE::FileReadError);
}
} // namespace
