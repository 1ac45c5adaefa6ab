/*
 * Checks the behaviour a set type gets without writing it itself: default answers, index
 * forwarding, range units, value mapping, device-data traces, notifications and settings files. A
 * BareSet shows the plain defaults, while an AttributeSet is fed hand-made attributes through
 * buffer() and addChannels(), and lets a test swap its buffers or make reads fail in between.
 * Values written there travel through the set's attribute reads into mapToValue, mapToIndex and
 * the trace loaders, whose results are compared with numbers worked out by hand. Mapped values are
 * cached, so a test that changes buffers directly must call a notify method before mapToValue
 * shows the change.
 */
#include "SetTestSupport.h"

#include "Core/Sets/C_SetFactory.h"

#include "Core/DataObjects/AcquisitionTimes.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"
#include "Core/DataObjects/TraceList.h"

#include "Core/Common/DeviceData.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/Common/UnitFamilies.h"
#include "Core/Common/UnitsRegistry.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using SetApi::I_Set;
using SetApi::RangeUnits;
using SetTests::AttributeSet;
using SetTests::BareSet;
using TestSupport::thrownMessage;

namespace
{
// Written as a code point because unit ids are compared exactly: the micro sign U+00B5 and the
// Greek letter mu look alike but are different characters.
const QString Micro = QStringLiteral("\u00B5s");
const QString CrankAngle = QStringLiteral("\u00B0CA");

// The time axis as a caller passes it to the mapping methods. The unit "s" does not scale the
// result: a buffer stored with 50 microseconds maps to 50.0.
RangeUnits timeUnits()
{
    return RangeUnits(SetApi::RangeUnitsIdentifiers::Time, QStringLiteral("Time"), QStringLiteral("s"),
                      QStringLiteral("s"));
}

// The phase axis. Its values come from the AcqPhase text, so "90.5" maps to 90.5.
RangeUnits phaseUnits()
{
    return RangeUnits(SetApi::RangeUnitsIdentifiers::Phase, QStringLiteral("Phase"), CrankAngle, CrankAngle);
}

//! A buffer of one frame with the given series time (microseconds) and phase text.
DataObjects::GlobalAndFrameAttributes buffer(std::optional<double> time, std::optional<QString> phase = {})
{
    DataObjects::GlobalAndFrameAttributes attributes;
    // The series time is stored in frame 0, so the frame has to exist before the line that sets
    // the time.
    attributes.frameAttributes.resize(1);
    // Tests for presence, not for value: a time of 0.0 is stored, while nullopt leaves the
    // attribute out.
    if (time)
        DataObjects::SetAcqTimeSeries(attributes.frameAttributes[0], *time);
    // Unlike the time, the phase is a global attribute and stays text, which lets tests store
    // something that is no number.
    if (phase)
        attributes.globalAttributes.setValue("AcqPhase", *phase);
    return attributes;
}

// Describes one channel for addChannels(), which derives the alias, the x description and the
// fixed voltage scale from it.
struct Channel
{
    QString name;
    QString unitX;
    // The x distance between neighbouring samples, in unitX. It shows up when every sample is
    // loaded, as in 90, 90.25 for a factor of 0.25.
    double factorX;
    // Raw samples, before the intensity scale 2 x + 1 is applied.
    std::vector<double> values;
};

//! Adds measured device-data channels to the buffer's global attributes (written in name order).
void addChannels(DataObjects::GlobalAndFrameAttributes& attributes, const std::vector<Channel>& channels)
{
    RTE::DeviceDataCollection devices;
    for (const Channel& channel : channels)
    {
        // Traces report the alias, not the plain name, so tests look for "A alias". The second
        // scale turns a raw value x into 2 x + 1 volts: a raw 10 reads as 21.
        devices.Append(std::make_unique<RTE::DeviceDataT<double>>(
            std::make_shared<RTE::DeviceDataStatic>(
                0, channel.name, channel.name + QStringLiteral(" alias"),
                Hn::LinearScale(channel.factorX, 0, channel.unitX, QStringLiteral("x of ") + channel.name),
                Hn::LinearScale(2, 1, QStringLiteral("V"), QStringLiteral("Voltage")), 0),
            channel.values));
    }
    // The sink writes into the caller's global attributes, so the channels sit beside an AcqPhase
    // that is already there, and no frame is needed to add them.
    DataObjects::DataObjectAttributeSink sink(attributes.globalAttributes);
    devices.Write(sink);
}

// Fixture for the tests that may look up units.
class SetBase : public testing::Test
{
protected:
    // Runs once before the first test of the suite, because the time range test reads the target
    // units back from the units registry.
    static void SetUpTestSuite() { RTE::registerDefaultUnits(); }
};

//! Records the index each unsigned int form receives.
class IndexRecordingSet : public BareSet
{
public:
    using BareSet::getAttributes;
    using BareSet::getBufferStructureInformation;
    using BareSet::getSourceIndex;
    using BareSet::load;
    using BareSet::loadPlane;
    using BareSet::store;

    // Overriding one overload hides the base's others of the same name, so the using declarations
    // above are needed to keep the unsigned long forms callable.
    void store(const DataObjects::Variant&, unsigned int index) override { received.push_back(index); }
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override
    {
        received.push_back(index);
        return nullptr;
    }
    // Adds three entries in argument order, so a swapped frame and plane would show in the
    // recorded list.
    std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned int index, unsigned int frame,
                                                         unsigned int plane) const override
    {
        received.insert(received.end(), {index, frame, plane});
        return nullptr;
    }
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override
    {
        received.push_back(index);
        return {};
    }
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override
    {
        received.push_back(index);
        return {};
    }
    // Records nothing. The offset proves the forwarding instead: the wide form called with 5 must
    // return 1005, which the default answer 0 could not produce.
    unsigned int GetSourceIndex(unsigned int index) const override { return index + 1000; }

    // Mutable because the load and attribute overrides are const and still have to record their
    // index.
    mutable std::vector<unsigned int> received;
};

// One operation that a BareSet must refuse, with the name its test gets.
struct UnsupportedCase
{
    // Becomes the last part of the test name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    std::function<void(BareSet&)> call;
};

// GoogleTest finds this by argument lookup and prints the name for a failed case; otherwise it
// would dump the bytes of the struct.
void PrintTo(const UnsupportedCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetBaseUnsupported : public testing::TestWithParam<UnsupportedCase>
{
};

// Stands in for a real object where a call needs a Variant reference; the calls are expected to
// throw or to record the index.
const SetTests::NoVariant noObject;

// The literal suffix picks the overload: 0u calls the unsigned int form and 0ul the unsigned long
// form, so both widths of store, load and loadPlane are covered.
const UnsupportedCase unsupportedCases[] = {
    {"StoreBuffer", [](BareSet& set) { set.StoreBuffer(nullptr, 0); }},
    {"AppendBuffer", [](BareSet& set) { set.AppendBuffer(nullptr); }},
    {"LoadBuffer", [](BareSet& set) { set.LoadBuffer(0); }},
    {"store", [](BareSet& set) { set.store(noObject, 0u); }},
    {"store64", [](BareSet& set) { set.store(noObject, 0ul); }},
    {"append", [](BareSet& set) { set.append(noObject); }},
    {"load", [](BareSet& set) { set.load(0u); }},
    {"load64", [](BareSet& set) { set.load(0ul); }},
    {"loadPlane", [](BareSet& set) { set.loadPlane(0u, 0u, 0u); }},
    {"loadPlane64", [](BareSet& set) { set.loadPlane(0ul, 0ul, 0ul); }},
    {"GetBufferStructureInformation", [](BareSet& set) { set.GetBufferStructureInformation(0); }},
    {"getBufferStructureInformation", [](BareSet& set) { set.getBufferStructureInformation(0ul); }},
    {"GetAttributes", [](BareSet& set) { set.GetAttributes(0); }},
    {"getAttributes", [](BareSet& set) { set.getAttributes(0ul); }},
};

// Runs once per table entry on a fresh set. Comparing with QString() demands an exception of this
// type whose message is empty.
TEST_P(SetBaseUnsupported, ThrowsNotImplementedWithoutMessage)
{
    BareSet set(QStringLiteral("/data/run1"));
    EXPECT_EQ(thrownMessage<RTE::NotImplemented>([&] { GetParam().call(set); }), QString());
}

INSTANTIATE_TEST_SUITE_P(EveryDataOperation, SetBaseUnsupported, testing::ValuesIn(unsupportedCases),
                         [](const testing::TestParamInfo<UnsupportedCase>& info) { return info.param.name; });

TEST_F(SetBase, DefaultsOfASetTypeThatOverridesOnlyThePureOperations)
{
    BareSet set(QStringLiteral("/data/run1"));
    EXPECT_EQ(set.GetTypeIdentifier(), QString());
    EXPECT_TRUE(set.isEmpty());
    EXPECT_EQ(set.getSize(), 0u);
    EXPECT_EQ(set.GetSetType(), 0u);
    EXPECT_EQ(set.GetSourceSet(), QString());
    EXPECT_EQ(set.GetSourceIndex(5), 0u);
    EXPECT_EQ(set.getSourceIndex(5ul), 0ul);
    EXPECT_EQ(set.GetBufferTitle(3), QString());
    EXPECT_EQ(set.GetParameterTree(), nullptr);
    EXPECT_TRUE(set.getRangeUnits().empty());
    EXPECT_TRUE(set.GetExternalDataFiles().empty());
    EXPECT_FALSE(set.HasExternalDataFiles());
    EXPECT_FALSE(set.WriteSetFile());
    EXPECT_FALSE(set.IsVirtualDataSet());
    // False means the pack type was not taken; the set has no storage that could use it.
    EXPECT_FALSE(set.SetPackTypeWord(BufferApi::BUFFER_PACK_ZLIB));
    EXPECT_FALSE(set.SetPackTypeFloat(BufferApi::BUFFER_PACK_ZLIB));
    EXPECT_FALSE(set.EnablePlaneWiseIM7StorageForWord());
    EXPECT_FALSE(set.EnablePlaneWiseIM7StorageForFloat());
    EXPECT_FALSE(set.supportsRemoveItem());
    // Removing is a silent no-op here, even on an empty set, although supportsRemoveItem() says
    // false. Callers must ask first, as no exception tells them.
    EXPECT_NO_THROW(set.removeItem(0));
    EXPECT_NO_THROW(set.removeItemRange(0, 4));
    EXPECT_NO_THROW(set.SetSourceMapping(1, 2, 3));
    EXPECT_NO_THROW(set.SetSourceName(QStringLiteral("/data/source")));
    EXPECT_NO_THROW(set.updateSize());
    EXPECT_FALSE(set.hasTraces());
    EXPECT_FALSE(set.hasDevDataTraces());
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { set.loadTraces(); }),
              QStringLiteral("Set has no analog data trace."));
    // An empty set has no index to return, so the mapping fails its verification instead of
    // answering 0.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { set.mapToIndex(0, timeUnits()); }), QString());

    // Three different start values make it visible if GetInfo writes to an argument or mixes them
    // up.
    unsigned int count = 7, first = 8, last = 9;
    set.GetInfo(count, first, last);
    EXPECT_EQ(std::vector<unsigned int>({count, first, last}), std::vector<unsigned int>({7, 8, 9}));

    // Start values that a failed GetParameter must leave alone, so a caller can preset its
    // defaults.
    QString text = QStringLiteral("kept");
    int number = 42;
    EXPECT_FALSE(set.SetParameter("SetTitle", QStringLiteral("x")));
    EXPECT_FALSE(set.SetParameter("SetType", 5));
    // Adding a parameter is accepted without effect: HasParameter still says false afterwards.
    set.AddStringParameter("SetTitle");
    set.AddIntParameter("SetType");
    EXPECT_FALSE(set.HasParameter("SetTitle"));
    EXPECT_FALSE(set.GetParameter("SetTitle", text));
    EXPECT_FALSE(set.GetParameter("SetType", number));
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_EQ(number, 42);
}

TEST_F(SetBase, WideIndexFormsForwardEveryIndexThatFitsUnsignedInt)
{
    IndexRecordingSet set;
    // The largest 32-bit value, the edge at which an index must still be passed on.
    const unsigned long largest = 0xFFFFFFFFul;
    set.store(noObject, largest);
    set.load(largest);
    set.loadPlane(largest, 0xFFFFFFFEul, 3ul);
    set.getBufferStructureInformation(largest);
    set.getAttributes(largest);
    const unsigned int l = 0xFFFFFFFFu;
    // Seven entries from five calls: one from store, one from load, three from loadPlane, and one
    // each from the structure and attribute reads.
    EXPECT_EQ(set.received, std::vector<unsigned int>({l, l, l, 0xFFFFFFFEu, 3, l, l}));
    EXPECT_EQ(set.getSourceIndex(5ul), 1005ul);
}

TEST_F(SetBase, WideIndexFormsPassNothingOnForAnIndexBeyondUnsignedInt)
{
    IndexRecordingSet set;
    // Cut to 32 bits this would be 7, a believable index. A silent conversion would therefore
    // reach the override and leave a 7 in the list.
    const unsigned long beyond = 0x100000007ul;
    EXPECT_THROW(set.store(noObject, beyond), RTE::OutOfRangeError);
    EXPECT_THROW(set.load(beyond), RTE::OutOfRangeError);
    // The first argument fits and the second does not. The list must stay empty, so the check has
    // to come before the narrow form is called.
    EXPECT_THROW(set.loadPlane(1ul, beyond, 3ul), RTE::OutOfRangeError);
    EXPECT_THROW(set.getBufferStructureInformation(beyond), RTE::OutOfRangeError);
    EXPECT_THROW(set.getAttributes(beyond), RTE::OutOfRangeError);
    EXPECT_THROW(set.getSourceIndex(beyond), RTE::OutOfRangeError);
    EXPECT_TRUE(set.received.empty());
}

TEST_F(SetBase, GetAttributesNoThrowDropsOnlyRteExceptions)
{
    AttributeSet set({buffer(1.0)});
    // Makes the set's attribute read throw, here with an exception of the RTE family.
    set.failReads = [](unsigned int) { RTE_THROW(RTE::FileIOError, QStringLiteral("gone")); };
    const DataObjects::GlobalAndFrameAttributes empty = set.GetAttributesNoThrow(0);
    // The result is an empty object, not the stored buffer, which has one frame.
    EXPECT_TRUE(empty.globalAttributes.isEmpty());
    EXPECT_TRUE(empty.frameAttributes.empty());

    // An exception from outside the RTE family passes through, so callers of the NoThrow form
    // still have to expect it.
    set.failReads = [](unsigned int) { throw std::runtime_error("other"); };
    EXPECT_THROW(set.GetAttributesNoThrow(0), std::runtime_error);
}

TEST_F(SetBase, TimeRangeUnitsTakeTheDisplayUnitFromTheFirstNonZeroTime)
{
    // The zero is skipped and 1500 microseconds, 1.5 ms, decides for "ms". The much larger third
    // time has no say.
    AttributeSet set({buffer(0.0), buffer(1500.0), buffer(9e9)});
    const std::vector<RangeUnits> units = set.getRangeUnits();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].GetTypeIdentifier(), QStringLiteral("RangeUnitsTime"));
    EXPECT_EQ(units[0].getDescription(), QStringLiteral("Time"));
    EXPECT_EQ(units[0].GetBaseUnit().id, QStringLiteral("s"));
    EXPECT_EQ(units[0].getDefaultUnitId(), QStringLiteral("ms"));

    std::vector<QString> expectedTargets;
    for (const RTE::Unit& unit : RTE::UnitsRegistry::getInstance()->getUnits<RTE::TimeUnits>().GetTargetUnits(true))
        expectedTargets.push_back(unit.id);
    EXPECT_EQ(units[0].GetTargetUnitIds().size(), expectedTargets.size());
    std::vector<QString> targets;
    for (const RTE::Unit& unit : units[0].GetTargetUnits(true))
        targets.push_back(unit.id);
    EXPECT_EQ(targets, expectedTargets);
    // The base unit is not repeated among its own target units.
    EXPECT_EQ(std::count(targets.begin(), targets.end(), QStringLiteral("s")), 0);
    EXPECT_EQ(std::count(targets.begin(), targets.end(), Micro), 1);

    // With no time other than zero there is nothing to choose by, and the display unit falls to
    // "ps".
    AttributeSet allZero({buffer(0.0), buffer(0.0)});
    EXPECT_EQ(allZero.getRangeUnits().at(0).getDefaultUnitId(), QStringLiteral("ps"));
}

TEST_F(SetBase, PhaseOnlyBuffersGiveOnePhaseRange)
{
    AttributeSet set({buffer(std::nullopt, QStringLiteral("12.5")), buffer(std::nullopt, QStringLiteral("13"))});
    const std::vector<RangeUnits> units = set.getRangeUnits();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].GetTypeIdentifier(), QStringLiteral("RangeUnitsPhase"));
    EXPECT_EQ(units[0].getDescription(), QStringLiteral("Phase"));
    EXPECT_EQ(units[0].GetBaseUnit().id, CrankAngle);
    EXPECT_EQ(units[0].GetBaseUnit().label, CrankAngle);

    // With both attributes present there are two ranges, and the time comes first.
    AttributeSet both({buffer(10.0, QStringLiteral("1"))});
    const std::vector<RangeUnits> two = both.getRangeUnits();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].GetTypeIdentifier(), QStringLiteral("RangeUnitsTime"));
    EXPECT_EQ(two[1].GetTypeIdentifier(), QStringLiteral("RangeUnitsPhase"));
}

TEST_F(SetBase, MapToValueClampsTheIndexAndCachesUntilTheSetReportsAChange)
{
    AttributeSet set({buffer(10), buffer(20), buffer(30), buffer(40), buffer(50)});
    // Five buffers end at index 4, so index 10 is clamped to it and gives the same 50.0 as the
    // next line.
    EXPECT_EQ(set.mapToValue(10, timeUnits()), 50.0);
    EXPECT_EQ(set.mapToValue(4, timeUnits()), 50.0);

    // Buffer 4 rewritten behind the set's back: the cached value stands.
    set.buffers[4] = buffer(99);
    // The read counter proves the cache is used: an equal value alone could also come from a fresh
    // read.
    const int reads = set.attributeReads;
    EXPECT_EQ(set.mapToValue(4, timeUnits()), 50.0);
    EXPECT_EQ(set.attributeReads, reads);

    // Reported through the notifications, the value is read again.
    set.notifyStoreBuffer(4);
    EXPECT_EQ(set.mapToValue(4, timeUnits()), 99.0);
    set.buffers[4] = buffer(77);
    // The general notification drops the cached 99 too. Index 10 is clamped to 4 again and now
    // reads 77.
    set.notifyDataOrSizeChanged();
    EXPECT_EQ(set.mapToValue(10, timeUnits()), 77.0);

    // The same for the phase.
    AttributeSet phases({buffer(std::nullopt, QStringLiteral("90.5"))});
    EXPECT_EQ(phases.mapToValue(0, phaseUnits()), 90.5);
    phases.buffers[0] = buffer(std::nullopt, QStringLiteral("180"));
    EXPECT_EQ(phases.mapToValue(0, phaseUnits()), 90.5);
    phases.notifyDataOrSizeChanged();
    EXPECT_EQ(phases.mapToValue(0, phaseUnits()), 180.0);
}

TEST_F(SetBase, MapToValueIsNaNWithoutAValueOnTheAxis)
{
    AttributeSet noTime({buffer(std::nullopt), buffer(std::nullopt)});
    EXPECT_TRUE(std::isnan(noTime.mapToValue(1, timeUnits())));
    EXPECT_TRUE(std::isnan(noTime.mapToValue(1, phaseUnits())));

    AttributeSet timed({buffer(5)});
    // A range type that is neither time nor phase has no values, even though the buffer has a
    // time.
    const RangeUnits other(QStringLiteral("RangeUnitsOther"), QStringLiteral("Other"), QStringLiteral("m"),
                           QStringLiteral("m"));
    EXPECT_TRUE(std::isnan(timed.mapToValue(0, other)));

    // A phase text that is no number is no value; it is not cached either.
    AttributeSet badPhase({buffer(std::nullopt, QStringLiteral("-"))});
    EXPECT_TRUE(std::isnan(badPhase.mapToValue(0, phaseUnits())));
    // Changed without a notification, yet the next call sees 45. A cached NaN would have hidden
    // it.
    badPhase.buffers[0] = buffer(std::nullopt, QStringLiteral("45"));
    EXPECT_EQ(badPhase.mapToValue(0, phaseUnits()), 45.0);

    // Unreadable attributes give NaN as well.
    AttributeSet failing({buffer(5)});
    failing.failReads = [](unsigned int) { RTE_THROW(RTE::FileIOError, QStringLiteral("gone")); };
    EXPECT_TRUE(std::isnan(failing.mapToValue(0, timeUnits())));
}

TEST_F(SetBase, MapToIndexFindsTheNearestBufferOnTheAxis)
{
    // Time and phase both rise with the index, which the bisection in mapToIndex relies on.
    AttributeSet set({buffer(0, QStringLiteral("0")), buffer(100, QStringLiteral("180")),
                      buffer(200, QStringLiteral("360")), buffer(300, QStringLiteral("540"))});
    // 190 lies 90 from buffer 1 (100) and 10 from buffer 2 (200), so buffer 2 wins. Values outside
    // the axis give the last or the first buffer.
    EXPECT_EQ(set.mapToIndex(190, timeUnits()), 2u);
    EXPECT_EQ(set.mapToIndex(1e9, timeUnits()), 3u);
    EXPECT_EQ(set.mapToIndex(-5, timeUnits()), 0u);
    // 200 is 20 away from 180 and 160 away from 360, hence buffer 1.
    EXPECT_EQ(set.mapToIndex(200, phaseUnits()), 1u);
    const RangeUnits other(QStringLiteral("RangeUnitsOther"), QStringLiteral("Other"), QStringLiteral("m"),
                           QStringLiteral("m"));
    // Without usable values on the axis the answer is index 0, where mapToValue would give NaN. A
    // caller cannot tell this from a real match at 0.
    EXPECT_EQ(set.mapToIndex(190, other), 0u);

    AttributeSet noTime({buffer(std::nullopt), buffer(std::nullopt)});
    EXPECT_EQ(noTime.mapToIndex(190, timeUnits()), 0u);

    // A phase text that is no number counts as not below the value: the bisection stops
    // there, and the distance to it is no number, so it is not farther than its neighbour.
    AttributeSet badPhase({buffer(std::nullopt, QStringLiteral("0")), buffer(std::nullopt, QStringLiteral("-")),
                           buffer(std::nullopt, QStringLiteral("360"))});
    // Among the readable phases 360 would be nearest, 160 away against 200 for the first buffer,
    // but the comparison with NaN is false and the search stays on buffer 1.
    EXPECT_EQ(badPhase.mapToIndex(200, phaseUnits()), 1u);
}

TEST_F(SetBase, DeviceDataTracesWithOnePointPerBuffer)
{
    std::vector<DataObjects::GlobalAndFrameAttributes> buffers;
    const double times[] = {1000, 2000, 4000};
    for (int b = 0; b < 3; ++b)
    {
        buffers.push_back(buffer(times[b]));
        // Channel A averages b + 1, so its y is 2 (b + 1) + 1: 3, 5, 7. Channel B averages 20 in
        // each buffer, giving 41. The sample counts differ to show that each channel is averaged
        // by itself.
        addChannels(buffers.back(), {{QStringLiteral("A"), QStringLiteral("s"), 1, {double(b), double(b) + 2}},
                                     {QStringLiteral("B"), QStringLiteral("ms"), 1, {10, 20, 30}}});
    }
    AttributeSet set(buffers);
    EXPECT_TRUE(set.hasDevDataTraces());

    const auto traces = set.loadTracesFromDevData(true);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0]->name(), QStringLiteral("A alias"));
    EXPECT_EQ(traces[1]->name(), QStringLiteral("B alias"));
    // y is the average through the intensity scale 2 x + 1; x the time in the channel's unit.
    EXPECT_EQ(traces[0]->data(), QList<QPointF>({{1000, 3}, {2000, 5}, {4000, 7}}));
    EXPECT_EQ(traces[1]->data(), QList<QPointF>({{1, 41}, {2, 41}, {4, 41}}));
    // A channel in seconds is shown in microseconds, with the series times unscaled, while the
    // "ms" channel gets them divided by 1000.
    EXPECT_EQ(traces[0]->xScaleProperties().unit, Micro);
    EXPECT_EQ(traces[0]->xScaleProperties().description, QStringLiteral("Time"));
    EXPECT_EQ(traces[1]->xScaleProperties().unit, QStringLiteral("ms"));
    EXPECT_EQ(traces[1]->yScaleProperties().unit, QStringLiteral("V"));
    EXPECT_EQ(traces[1]->yScaleProperties().description, QStringLiteral("Voltage"));

    // Without series times the points are counted.
    for (auto& attributes : set.buffers)
        attributes.frameAttributes[0].clear();
    const auto counted = set.loadTracesFromDevData(true);
    ASSERT_EQ(counted.size(), 2u);
    // The frames are still there but hold no time, so x is 0, 1, 2, and unit and description come
    // from the channel's own x scale.
    EXPECT_EQ(counted[0]->data(), QList<QPointF>({{0, 3}, {1, 5}, {2, 7}}));
    EXPECT_EQ(counted[0]->xScaleProperties().unit, QStringLiteral("s"));
    EXPECT_EQ(counted[0]->xScaleProperties().description, QStringLiteral("x of A"));
}

TEST_F(SetBase, DeviceDataTracesWithEverySample)
{
    std::vector<double> samples(100);
    for (int i = 0; i < 100; ++i)
        samples[i] = i;
    // Two equal buffers without a time, so the trace has to join 2 x 100 samples.
    std::vector<DataObjects::GlobalAndFrameAttributes> buffers(2, buffer(std::nullopt));
    for (auto& attributes : buffers)
        addChannels(attributes, {{QStringLiteral("A"), QStringLiteral("s"), 0.5, samples}});
    AttributeSet set(buffers);
    auto traces = set.loadTracesFromDevData(false);
    ASSERT_EQ(traces.size(), 1u);
    ASSERT_EQ(traces[0]->size(), 200ul);
    for (unsigned long i = 0; i < 200; ++i)
    {
        // Without a time x is a running count over both buffers and ignores the factor 0.5: the
        // first sample of the second buffer is at 100, where y starts again at 1.
        EXPECT_EQ(traces[0]->at(i).x(), double(i));
        EXPECT_EQ(traces[0]->at(i).y(), 2.0 * double(i % 100) + 1);
    }

    // With series times, x steps by the x factor from the buffer's time (ms: both scaled).
    set.buffers = {buffer(3000), buffer(5000)};
    // The start is 3000 / 1000 = 3 and the step 0.5 / 1000 = 0.0005, giving 3, 3.0005, 3.001.
    // QPointF compares approximately, so rounding in these sums does not matter.
    addChannels(set.buffers[0], {{QStringLiteral("A"), QStringLiteral("ms"), 0.5, {1, 2, 3}}});
    addChannels(set.buffers[1], {{QStringLiteral("A"), QStringLiteral("ms"), 0.5, {1, 2}}});
    traces = set.loadTracesFromDevData(false);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0]->data(), QList<QPointF>({{3, 3}, {3.0005, 5}, {3.001, 7}, {5, 3}, {5.0005, 5}}));
}

TEST_F(SetBase, CrankAngleChannelsStartAtThePhase)
{
    // The series times are there to be ignored: a crank-angle channel takes its start from the
    // phase. 450 stays 450 and is not folded back to 90.
    AttributeSet set({buffer(1000, QStringLiteral("90")), buffer(2000, QStringLiteral("450"))});
    for (auto& attributes : set.buffers)
        addChannels(attributes, {{QStringLiteral("A"), CrankAngle, 0.25, {1, 1}}});
    const auto traces = set.loadTracesFromDevData(false);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0]->data(), QList<QPointF>({{90, 3}, {90.25, 3}, {450, 3}, {450.25, 3}}));
    EXPECT_EQ(traces[0]->xScaleProperties().unit, CrankAngle);
    EXPECT_EQ(traces[0]->xScaleProperties().description, QStringLiteral("x of A"));
}

TEST_F(SetBase, ChannelCountsMayDifferBetweenBuffers)
{
    AttributeSet set({buffer(std::nullopt), buffer(std::nullopt), buffer(std::nullopt)});
    addChannels(set.buffers[0], {{QStringLiteral("A"), QStringLiteral("s"), 1, {1}}});
    addChannels(set.buffers[1], {{QStringLiteral("A"), QStringLiteral("s"), 1, {1}},
                                 {QStringLiteral("B"), QStringLiteral("s"), 1, {2}}});
    addChannels(set.buffers[2], {{QStringLiteral("A"), QStringLiteral("s"), 1, {1}}});
    const auto traces = set.loadTracesFromDevData(true);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0]->size(), 3ul);
    // B exists in the middle buffer alone, yet its point is at x = 0: points are counted per
    // trace, not per buffer. The y is 2 x 2 + 1 = 5.
    EXPECT_EQ(traces[1]->data(), QList<QPointF>({{0, 5}}));
}

TEST_F(SetBase, DeviceDataOfABufferWithoutFramesIsAnRteError)
{
    DataObjects::GlobalAndFrameAttributes frameless;
    addChannels(frameless, {{QStringLiteral("A"), QStringLiteral("s"), 1, {1}}});
    AttributeSet set({frameless});
    // A channel in seconds looks for the series time in the first frame, which is missing here,
    // and the failure arrives as an RTE exception.
    EXPECT_THROW(set.loadTracesFromDevData(true), RTE::OutOfRangeError);

    // A crank-angle channel does not need the frame.
    DataObjects::GlobalAndFrameAttributes phased;
    phased.globalAttributes.setValue("AcqPhase", QStringLiteral("30"));
    addChannels(phased, {{QStringLiteral("A"), CrankAngle, 1, {1}}});
    // No notification is needed, since the trace loaders read the current attributes, unlike the
    // cached mapToValue.
    set.buffers = {phased};
    EXPECT_EQ(set.loadTracesFromDevData(true).at(0)->data(), QList<QPointF>({{30, 3}}));
}

TEST_F(SetBase, DeviceDataTestIsFalseWhenAttributesCannotBeRead)
{
    AttributeSet set({buffer(1)});
    addChannels(set.buffers[0], {{QStringLiteral("A"), QStringLiteral("s"), 1, {1}}});
    // Shows first that the channel is found, so the later false can only come from the failing
    // read.
    EXPECT_TRUE(set.hasDevDataTraces());
    set.failReads = [](unsigned int) { throw std::runtime_error("any"); };
    // The test swallows even a standard exception, which GetAttributesNoThrow would let through;
    // loading the traces reports it.
    EXPECT_FALSE(set.hasDevDataTraces());
    EXPECT_THROW(set.loadTracesFromDevData(true), std::runtime_error);

    AttributeSet noChannels({buffer(1)});
    EXPECT_FALSE(noChannels.hasDevDataTraces());
}

TEST_F(SetBase, NotificationsReachDirectlyConnectedReceiversBeforeReturning)
{
    SetApi::C_SetFactory& factory = SetApi::C_SetFactory::Instance();
    std::vector<std::pair<QString, int>> stored;
    std::vector<QString> changed;
    // Connected without a receiver object, so the lambda runs directly inside the emitting call
    // and the list is filled when the notification returns.
    const auto storedConnection =
        QObject::connect(&factory, &SetApi::C_SetFactory::SetStoredNewData,
                         [&](const QString& path, int index) { stored.emplace_back(path, index); });
    const auto changedConnection = QObject::connect(&factory, &SetApi::C_SetFactory::SetDataOrSizeChanged,
                                                    [&](const QString& path) { changed.push_back(path); });
    // The set has no buffers, and index 4 is still reported: the notification passes the index on
    // unchecked.
    AttributeSet set({}, QStringLiteral("/data/run1"));
    set.notifyStoreBuffer(4);
    EXPECT_EQ(stored, (std::vector<std::pair<QString, int>>{{QStringLiteral("/data/run1"), 4}}));
    set.notifyDataOrSizeChanged();
    EXPECT_EQ(changed, std::vector<QString>{QStringLiteral("/data/run1")});
    // The lambdas refer to local lists while the factory instance outlives the test, so a
    // connection left open would write to dead objects. The checks above are EXPECT, not ASSERT,
    // so a failed one still reaches this.
    QObject::disconnect(storedConnection);
    QObject::disconnect(changedConnection);
}

TEST_F(SetBase, NullPointerCheckNamesFileAndLine)
{
    std::shared_ptr<I_Set> none;
    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>(
                  [&] { RTE::notNullInternal<I_Set>(none, QStringLiteral("Sampler"), 12); }),
              QStringLiteral("Pointer may not be NULL (Sampler, line 12)"));
    const std::shared_ptr<I_Set> set = std::make_shared<BareSet>();
    // A valid pointer is handed back unchanged, which lets the check wrap an expression in place.
    EXPECT_EQ(RTE::notNullInternal<I_Set>(set, QStringLiteral("Sampler"), 12), set);
}
TEST_F(SetBase, SideSettingsAreFilesOfTheSetFolder)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/Cam1");
    BareSet set(path);
    // Before the first write a missing file is an ordinary answer: false here and a null document
    // from readSettings, no exception.
    EXPECT_FALSE(set.hasSettings(SetApi::SettingsAcquisition, QString()));
    EXPECT_EQ(set.readSettings(SetApi::SettingsAcquisition, QString()), nullptr);

    Storage::SettingsDocument settings;
    settings.Set(QStringLiteral("Exposure"), 12);
    set.writeSettings(SetApi::SettingsAcquisition, settings, QString(), false);
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("/Settings_Acquisition.xml")));
    EXPECT_TRUE(set.hasSettings(SetApi::SettingsAcquisition, QString()));
    // The last argument selects a separate file per name, so settings written without a name do
    // not count for "run1".
    EXPECT_FALSE(set.hasSettings(SetApi::SettingsAcquisition, QStringLiteral("run1")));
    EXPECT_FALSE(set.hasSettings(SetApi::SettingsApplication, QString()));
    const auto document = set.readSettings(SetApi::SettingsAcquisition, QString());
    ASSERT_NE(document, nullptr);
    // The fallback 0 differs from the written 12, so a lost value would be noticed.
    EXPECT_EQ(document->Get(QStringLiteral("Exposure"), 0), 12);
    // With false as the last argument an existing file is not replaced; the second write throws.
    EXPECT_THROW(set.writeSettings(SetApi::SettingsAcquisition, settings, QString(), false), RTE::Exception);

    // The same kind under a new name goes to its own file, so the refusal above does not apply.
    set.writeSettings(SetApi::SettingsAcquisition, settings, QStringLiteral("run1"), false);
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("/Settings_Acquisition_run1.xml")));
    EXPECT_TRUE(set.hasSettings(SetApi::SettingsAcquisition, QStringLiteral("run1")));
}
} // namespace
