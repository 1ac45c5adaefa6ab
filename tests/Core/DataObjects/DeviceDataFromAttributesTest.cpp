/*
 * Checks how device data entries are stored as numbered DevData attributes and decoded again. One
 * group of tests writes a collection through DataObjectAttributeSink and reads it back with the
 * free functions and the DeviceData view, from a plain container, a buffer and a file. The other
 * group builds the attributes by hand with store, which allows texts and types the sink would not
 * be asked to write, and so pins down the fallbacks for missing or malformed attributes. The
 * expected values come from the same recording that was written, adjusted for what storing
 * changes.
 */
#include "Core/DataObjects/DeviceDataFromAttributes.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"

#include "AttributeTestSupport.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace DataObjects;
using AttributeTests::store;
using RTE::DeviceDataStatic;
using RTE::DeviceDataT;
using TestSupport::thrownMessage;

namespace
{
Hn::LinearScale scale(double factor, double offset, const char* unit, const char* description = "")
{
    return Hn::LinearScale(factor, offset, QString::fromUtf8(unit), QString::fromUtf8(description));
}

// Serves both as input for writeRecording and as expectation for expectRecording, so a new entry
// in the recording is written and checked without further code. The fixed counts and the name
// lists in the tests must be adapted by hand.
struct EntrySpec
{
    unsigned int deviceClass;
    QString name;
    QString alias;
    Hn::LinearScale scaleX;
    Hn::LinearScale scaleI;
    unsigned int channel;
    std::vector<double> trace;
    std::optional<double> reference;
    std::optional<QString> namedValue;
};

// clang-format off
std::vector<EntrySpec> recording()
{
    // The entries differ in what they exercise: 1.0 / 3.0 does not survive six digits, 4294967295
    // is the largest 32-bit channel, Temperature 1 has a reference but no trace and no alias, and
    // the class 5 entry holds the six robot coordinates. The C of the degree unit is written as
    // \x43 because a plain C would be read as a further digit of the hex escape before it.
    return {
        {0, QStringLiteral("Pressure"), QStringLiteral("p"), scale(0.001, 0, "s", "time"),
         scale(2, -1, "bar", "pressure"), 3, {1, 2, 3, 4.5}, std::nullopt, std::nullopt},
        {2, QStringLiteral("Oven temp"), QStringLiteral("Oven"), scale(1, 0, ""), scale(1.0 / 3.0, 0.5, "\xC2\xB0\x43"),
         4294967295u, {}, std::nullopt, QStringLiteral("hot | dry")},
        {0, QStringLiteral("Temperature 1"), QString(), scale(1, 0, ""), scale(1, 273.15, "K"), 0, {}, 2.5,
         std::nullopt},
        {5, QStringLiteral("RdkTargetScan_1 RobotControl.RoboDK"), QStringLiteral("Robot"), scale(1, 0, ""),
         scale(1, 0, "mm"), 7, {12, -3.5, 100, 0, 90, 180}, std::nullopt, std::nullopt},
        {0, QStringLiteral("Stage z-position"), QStringLiteral("z"), scale(1, 0, ""), scale(1, 0, "mm"), 1, {5.5},
         1.0, std::nullopt},
        // Names beyond Latin-1 come back as they were written.
        {1, QString::fromUtf8("\xCE\xA9-Sensor \xC2\xB5"), QString::fromUtf8("\xCE\xA9"), scale(1, 0, ""),
         scale(1, 0, "\xC2\xB5m"), 9, {1, 2}, std::nullopt, std::nullopt},
    };
}
// clang-format on

void writeRecording(Attributes& attributes)
{
    // The entries are gathered first and written in one go, so that they share one numbering and
    // one count attribute.
    RTE::DeviceDataCollection collection;
    for (const EntrySpec& spec : recording())
    {
        auto record = std::make_shared<DeviceDataStatic>(spec.deviceClass, spec.name, spec.alias, spec.scaleX,
                                                         spec.scaleI, spec.channel);
        auto entry = std::make_unique<DeviceDataT<double>>(record, spec.trace);
        if (spec.reference)
            entry->setReference(*spec.reference);
        if (spec.namedValue)
            entry->setNamedValue(*spec.namedValue);
        collection.Append(std::move(entry));
    }
    DataObjectAttributeSink sink(attributes);
    collection.Write(sink);
}

//! The scale as the attribute text keeps it: factor and offset with six significant digits.
Hn::LinearScale stored(const Hn::LinearScale& s)
{
    // Rounds through the same text form to get the exact double a reader obtains: a factor of 1.0
    // / 3.0 becomes 0.333333, whereas 273.15 stays as it is.
    return Hn::LinearScale(QString::number(s.getFactor(), 'g', 6).toDouble(),
                           QString::number(s.getOffset(), 'g', 6).toDouble(), s.getUnit(), s.getDescription());
}

// Takes the abstract Attributes, so the same checks run on a container, a buffer and a buffer read
// from a file.
void expectRecording(const Attributes& attributes)
{
    std::vector<EntrySpec> specs = recording();
    // Written entries come back in the order of their names, not in the order they were appended.
    // The reader itself goes by index, as DecodingOneEntry shows with its unsorted names, so the
    // sorting belongs to the writing side.
    std::sort(specs.begin(), specs.end(), [](const EntrySpec& a, const EntrySpec& b) { return a.name < b.name; });
    const std::vector<DeviceDataT<double>> entries = GetAllDevData(attributes);
    // Has to be an ASSERT: the loop below indexes entries by the positions of specs.
    ASSERT_EQ(entries.size(), specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i)
    {
        const EntrySpec& spec = specs[i];
        const DeviceDataT<double>& entry = entries[i];
        SCOPED_TRACE(spec.name.toStdString());
        // An entry of class 0 with a reference but no trace is stored under a marked name.
        // Temperature 1 becomes "Temperature 1 (reference)", while Stage z-position has a
        // reference as well but keeps its name because it also has a trace.
        const bool referenceName = spec.deviceClass == 0 && spec.reference && spec.trace.empty();
        EXPECT_EQ(entry.getName(), referenceName ? spec.name + QStringLiteral(" (reference)") : spec.name);
        // An empty alias falls back to the plain name, without the reference mark.
        EXPECT_EQ(entry.getAlias(), spec.alias.isEmpty() ? spec.name : spec.alias);
        EXPECT_EQ(entry.getClass(), spec.deviceClass);
        EXPECT_EQ(entry.getChannel(), spec.channel);
        EXPECT_EQ(entry.getScaleX(), stored(spec.scaleX));
        EXPECT_EQ(entry.getScaleI(), stored(spec.scaleI));
        EXPECT_EQ(entry.getTraceData(), spec.trace);
        // Only measured entries carry their reference.
        EXPECT_EQ(entry.hasReference(), spec.deviceClass == 0 && spec.reference.has_value());
        if (entry.hasReference())
        {
            EXPECT_EQ(entry.getReference(), *spec.reference);
        }
        EXPECT_EQ(entry.hasNamedValue(), spec.namedValue.has_value());
        if (spec.namedValue)
        {
            EXPECT_EQ(entry.getNamedValue(), *spec.namedValue);
        }
    }
    // Six entries in total, of which Pressure, Temperature 1 and Stage z-position have class 0 and
    // count as measured. The coordinates come from the class 5 entry, three for the position and
    // three for the angles, each with one decimal.
    EXPECT_EQ(GetNumberOfDevData(attributes), 6);
    EXPECT_EQ(GetNumberOfMeasuredDevData(attributes), 3);
    EXPECT_EQ(GetRoboCoordinatesAsString(attributes), QStringLiteral("P[mm]=12.0_-3.5_100.0_A[deg]=0.0_90.0_180.0"));
}

TEST(DeviceDataFromAttributes, WrittenEntriesReadBackFromEveryStore)
{
    AttributesContainer container;
    writeRecording(container);
    expectRecording(container);

    auto buffer = AttributeTests::imageBuffer(1);
    BufferAttributes view(*buffer);
    writeRecording(view);
    expectRecording(view);

    // The file is written from the buffer, not from the view, so this also needs the attributes
    // set through the view to have arrived in the buffer.
    const auto read = AttributeTests::writtenAndRead(*buffer, "im7");
    expectRecording(BufferAttributes(*read));
}

TEST(DeviceDataFromAttributes, FindersAndPositions)
{
    AttributesContainer container;
    writeRecording(container);
    EXPECT_EQ(GetDeviceDataByName(container, QStringLiteral("Pressure")).getAlias(), QStringLiteral("p"));
    // The finder compares the whole stored name, and this entry was stored with the reference
    // mark. A failed search returns an entry with an empty name instead of throwing.
    EXPECT_EQ(GetDeviceDataByName(container, QStringLiteral("Temperature 1")).getName(), QString());
    EXPECT_EQ(GetDeviceDataByName(container, QStringLiteral("Temperature 1 (reference)")).getReference(), 2.5);
    // The entry exists, but its class is 2, so the search among measured entries passes over it.
    EXPECT_EQ(GetMeasuredDeviceDataByName(container, QStringLiteral("Oven temp")).getName(), QString());
    EXPECT_EQ(GetDeviceDataByAlias(container, QStringLiteral("Oven")).getNamedValue(), QStringLiteral("hot | dry"));
    // Here a part of the name is enough: "ress" finds Pressure.
    EXPECT_EQ(GetTraceOfDevData(container, QStringLiteral("ress")), (std::vector<double>{1, 2, 3, 4.5}));
    EXPECT_EQ(GetScanPositionZ(container), 5.5);
    EXPECT_EQ(GetScanPositionZScaleI(container).getUnit(), QStringLiteral("mm"));
    const DeviceData view(container);
    EXPECT_EQ(view.size(), 6);
    // Also a search by part of the name, which is why it finds the marked entry that
    // GetDeviceDataByName misses above.
    EXPECT_EQ(view.withNamesContaining(QStringLiteral("Temperature 1")).size(), 1u);
    EXPECT_EQ(view.withMeasuredValues().size(), 3u);
    EXPECT_EQ(GetMeasuredAdcDevDataList(container).size(), 3u);
    EXPECT_EQ(GetAdcDevDataList(container).size(), 6u);

    const DeviceDataT<double> none = GetDeviceDataByName(container, QStringLiteral("nothing"));
    EXPECT_EQ(none.getClass(), 0u);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.getScaleI(), scale(1, 0, ""));
}

TEST(DeviceDataFromAttributes, Counts)
{
    // The number is what the count attribute says, the view size is that count limited to what the
    // store can hold, and the entries follow the number rather than the view. With "3.7" the
    // number is 0 and the view has 3 elements; A and B are there to bring the store to three
    // attributes, so that the limit does not cut the 3.
    const struct
    {
        AttributesContainer attributes;
        int number;
        int viewSize;
        std::size_t entries;
    } cases[] = {
        {store({}), 0, 0, 0},
        {store({{"DevDataSources", AttributeValue("3.7")}, {"A", AttributeValue(1)}, {"B", AttributeValue(1)}}), 0, 3,
         0},
        // The two counting rules differ: white space around the number reads as no number
        // through the value's typed read.
        {store({{"DevDataSources", AttributeValue(" 2 ")}, {"DevDataName0", AttributeValue("a")}}), 2, 0, 2},
        // Negative and huge counts give no more entries than the store holds attributes.
        {store({{"DevDataSources", AttributeValue("-2")}}), -2, 0, 0},
        {store({{"DevDataSources", AttributeValue(-2)}}), -2, 0, 0},
        {store({{"DevDataSources", AttributeValue("2000000000")}, {"DevDataName0", AttributeValue("a")}}), 2000000000,
         2, 2},
    };
    for (const auto& c : cases)
    {
        // The number is passed on as read, even when it is -2 or 2000000000; the limits apply
        // where entries are built.
        EXPECT_EQ(GetNumberOfDevData(c.attributes), c.number);
        EXPECT_EQ(DeviceData(c.attributes).size(), c.viewSize);
        EXPECT_EQ(GetAllDevData(c.attributes).size(), c.entries);
        EXPECT_EQ(GetAllDevDataWithRange(c.attributes).size(), c.entries);
        EXPECT_EQ(GetAdcDevDataWithRangeList(c.attributes).size(), c.entries);
        EXPECT_TRUE(GetTraceOfDevData(c.attributes, QString()).empty());
        EXPECT_EQ(GetRoboCoordinatesAsString(c.attributes), QString());
        // The position is optional, so a missing one differs from a position of 0.
        EXPECT_FALSE(GetScanPositionZ(c.attributes));
    }
    // Without a matching entry the scale still carries a unit, millimetres.
    EXPECT_EQ(GetScanPositionZScaleI(store({})), scale(1, 0, "mm"));
}

TEST(DeviceDataFromAttributes, DecodingOneEntry)
{
    // Entry 0 lacks a class, entry 1 is nearly complete, entry 2 has an unreadable class, and
    // entry 3 has no name. The scale texts have four, three and five lines, and the traces come as
    // text, as arrays of two integer types and as a single number.
    const AttributesContainer attributes = store({
        {"DevDataSources", AttributeValue("4")},
        {"DevDataName0", AttributeValue("NoClass")},
        {"DevDataReference0", AttributeValue("9")},
        {"DevDataAlias0", AttributeValue("")},
        {"DevDataScaleI0", AttributeValue("2\n1\n[V]\nvolts")},
        {"DevDataScaleX0", AttributeValue("2\n1\nV")},
        {"DevDataChannel0", AttributeValue("-1")},
        {"DevDataTrace0", AttributeValue("1,2")},
        {"DevDataName1", AttributeValue("Words")},
        {"DevDataClass1", AttributeValue("0")},
        {"DevDataTrace1", AttributeValue(std::vector<unsigned short>{0, 65535})},
        {"DevDataReference1", AttributeValue(3.5)},
        {"DevDataScaleI1", AttributeValue("1\n0\nV\nd\nextra")},
        {"DevDataChannel1", AttributeValue("12")},
        {"DevDataClass2", AttributeValue("x")},
        {"DevDataTrace2", AttributeValue(std::vector<int>{-4})},
        {"DevDataClass3", AttributeValue("0")},
        {"DevDataTrace3", AttributeValue(7.0)},
    });
    const std::vector<DeviceDataT<double>> entries = GetAllDevData(attributes);
    ASSERT_EQ(entries.size(), 4u);
    // Without class attribute the entry is measured, yet decoded with class 1 and no reference.
    EXPECT_TRUE(DeviceData(attributes).isDevDataMeasuredData(0));
    EXPECT_EQ(entries[0].getClass(), 1u);
    EXPECT_FALSE(entries[0].hasReference());
    EXPECT_EQ(entries[0].getAlias(), QStringLiteral("NoClass"));
    // A scale needs exactly four lines: factor, offset, unit and description. Brackets around the
    // unit are dropped. The three lines of DevDataScaleX0 and the five of DevDataScaleI1 both give
    // the identity scale.
    EXPECT_EQ(entries[0].getScaleI(), scale(2, 1, "V", "volts"));
    EXPECT_EQ(entries[0].getScaleX(), scale(1, 0, ""));
    // The text "-1" wraps around to the largest unsigned value.
    EXPECT_EQ(entries[0].getChannel(), 4294967295u);
    // A trace must be stored as an array: neither the text "1,2" here nor the single number of
    // entry 3 gives any values.
    EXPECT_TRUE(entries[0].empty());
    EXPECT_EQ(entries[1].getTraceData(), (std::vector<double>{0.0, 65535.0}));
    EXPECT_EQ(entries[1].getName(), QStringLiteral("Words"));
    EXPECT_EQ(entries[1].getReference(), 3.5);
    EXPECT_EQ(entries[1].getScaleI(), scale(1, 0, ""));
    EXPECT_EQ(entries[1].getChannel(), 12u);
    EXPECT_EQ(entries[2].getClass(), 1u);
    // An unreadable class is decoded as 1 like a missing one, but unlike a missing one it does not
    // count as measured.
    EXPECT_FALSE(DeviceData(attributes).isDevDataMeasuredData(2));
    EXPECT_EQ(entries[2].getTraceData(), std::vector<double>{-4});
    EXPECT_TRUE(entries[3].empty());
    EXPECT_EQ(entries[3].getName(), QString());

    const DeviceData view(attributes);
    // The count is 4, so index 4 is the first one past the end.
    EXPECT_EQ(thrownMessage<RTE::PreconditionFailed>([&] { view.at(4); }), "Precondition failed: index < m_count");
    EXPECT_EQ(thrownMessage<RTE::PreconditionFailed>([&] { view.nameAt(4); }), "Precondition failed: index < m_count");
    // The check covers the upper end only, so -1 passes it. No attribute carries that index, and
    // the result shows the defaults of an entry without any attributes.
    const DeviceDataT<double> negative = view.at(-1);
    EXPECT_EQ(negative.getClass(), 1u);
    EXPECT_EQ(negative.getName(), QString());
    EXPECT_EQ(negative.getChannel(), 4294967295u);
    EXPECT_EQ(negative.getScaleX(), scale(1, 0, ""));
    EXPECT_TRUE(negative.empty());
}

TEST(DeviceDataFromAttributes, RangeConversion)
{
    // The range is that of an unsigned 16-bit raw value after scaling. For factor 2 and offset -1,
    // raw 0 gives -1 and raw 65535 gives 131069; for factor 1 and offset 5 the ends are 5 and
    // 65540.
    const struct
    {
        double factor, offset;
        double minimum, maximum;
    } cases[] = {
        {2, -1, -1, 2 * 65535.0 - 1},
        {-2, 0, -2 * 65535.0, -2 * 65535.0},
        {1, 5, 5, 65540},
    };
    for (const auto& c : cases)
    {
        const AttributesContainer attributes = store({
            {"DevDataSources", AttributeValue("1")},
            {"DevDataName0", AttributeValue("P")},
            {"DevDataScaleI0", AttributeValue(QStringLiteral("%1\n%2\nbar\nd").arg(c.factor).arg(c.offset))},
            {"DevDataTrace0", AttributeValue(std::vector<unsigned short>{0, 10})},
        });
        const auto ranged = GetAllDevDataWithRange(attributes);
        ASSERT_EQ(ranged.size(), 1u);
        EXPECT_EQ(ranged[0].rangeMinimum, c.minimum);
        EXPECT_EQ(ranged[0].rangeMaximum, c.maximum);
        // The values are already converted: raw 0 and 10 become -1 and 19 in the first case.
        EXPECT_EQ(ranged[0].getTraceData(), (std::vector<double>{c.offset, 10 * c.factor + c.offset}));
        // Since the values are converted, the scale is reset to identity and keeps just unit and
        // description; applying it again changes nothing.
        EXPECT_EQ(ranged[0].getScaleI(), scale(1, 0, "bar", "d"));
        EXPECT_EQ(GetMeasuredAdcDevDataWithRangeList(attributes).size(), 1u);
    }
}

TEST(DeviceDataFromAttributes, RobotAndScanEntries)
{
    // Writes class 0 entries from name, alias and trace. The alias doubles as the unit of the
    // intensity scale, so that a scale found later tells which entry it came from.
    const auto entries = [](std::initializer_list<std::tuple<const char*, const char*, std::vector<double>>> list) {
        AttributesContainer attributes;
        RTE::DeviceDataCollection collection;
        for (const auto& [name, alias, trace] : list)
            collection.Append(std::make_unique<DeviceDataT<double>>(
                std::make_shared<DeviceDataStatic>(0, QString::fromLatin1(name), QString::fromLatin1(alias),
                                                   scale(1, 0, ""), scale(1, 0, alias), 0),
                trace));
        DataObjectAttributeSink sink(attributes);
        collection.Write(sink);
        return attributes;
    };
    // Exactly six values make a set of coordinates; five or seven give an empty text.
    EXPECT_EQ(GetRoboCoordinatesAsString(entries({{"a", "Robot control", {1, 2, 3, 4, 5}}})), QString());
    EXPECT_EQ(GetRoboCoordinatesAsString(entries({{"a", "Robot control", {1, 2, 3, 4, 5, 6, 7}}})), QString());
    EXPECT_EQ(GetRoboCoordinatesAsString(entries({{"a", "Robot control", {1, 2, 3, 4, 5, 6.04}}})),
              QStringLiteral("P[mm]=1.0_2.0_3.0_A[deg]=4.0_5.0_6.0"));
    // Six values alone are not enough: neither this name nor the lower-case alias marks the entry
    // as a robot's.
    EXPECT_TRUE(GetRoboCoordinatesFrom(entries({{"RdkTargetScan_2", "robot", {1, 2, 3, 4, 5, 6}}})).empty());

    const AttributesContainer scan =
        entries({{"A Z-Position", "capital", {1}}, {"B z-position", "empty", {}}, {"C z-position", "full", {7}}});
    // Position and scale come from different entries here. The position is taken from C, as B has
    // no value and A spells its name with capitals, whereas the scale is taken from A.
    EXPECT_EQ(GetScanPositionZ(scan), 7.0);
    EXPECT_EQ(GetScanPositionZScaleI(scan).getUnit(), QStringLiteral("capital"));
}

TEST(DeviceDataFromAttributes, RemovingEntries)
{
    AttributesContainer attributes;
    writeRecording(attributes);
    // Not a numbered entry, but its name contains DevData, and that suffices for it to be dropped
    // with the old entries. Gain shows that other attributes are kept.
    attributes.setAV("MyDevDataNote", AttributeValue("x"));
    attributes.setAV("Gain", AttributeValue(2));
    // Matches a part of the name and respects case: "Temp" removes the Temperature 1 entry but
    // leaves Oven temp.
    const AttributesContainer kept = RemoveDeviceDataEntry(attributes, QStringLiteral("Temp"));
    EXPECT_FALSE(kept.contains("MyDevDataNote"));
    EXPECT_EQ(kept.attributeValue("Gain"), AttributeValue(2));
    std::vector<QString> names;
    for (const auto& entry : GetAllDevData(kept))
        names.push_back(entry.getName());
    const std::vector<QString> expected = {
        QStringLiteral("Oven temp"), QStringLiteral("Pressure"), QStringLiteral("RdkTargetScan_1 RobotControl.RoboDK"),
        QStringLiteral("Stage z-position"), QString::fromUtf8("\xCE\xA9-Sensor \xC2\xB5")};
    EXPECT_EQ(names, expected);
    // The remaining entries are counted anew, and the count is stored as text.
    EXPECT_EQ(kept.attributeValue("DevDataSources"), AttributeValue(QStringLiteral("5")));

    // An empty text is part of every name, so all entries go, while the count attribute stays and
    // reads 0.
    const AttributesContainer none = RemoveDeviceDataEntry(attributes, QString());
    EXPECT_EQ(none.attributeValue("DevDataSources"), AttributeValue(QStringLiteral("0")));
    EXPECT_TRUE(GetAllDevData(none).empty());
}
} // namespace
