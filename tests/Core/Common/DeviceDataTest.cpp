/*
 * Checks how device data entries turn into a sequence of keyed writes, and how entries and
 * collections behave when copied, cloned and moved. The helpers build an entry on a static record,
 * write() sends its attributes and trace to a RecordingSink, and the recorded calls are compared
 * with an expected list, order included. Entries hold their record through a shared pointer, so a
 * name or alias set through one shows in the others on that record, while trace and reference
 * belong to the single entry. A collection sorts its entries by name and numbers their keys from
 * an offset. The last test covers the index ranges of Loop and their pairing with a container
 * through combine.
 */
#include "Core/Common/DeviceData.h"

#include "Core/Common/Loop.h"

#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <variant>
#include <vector>

using namespace RTE;

namespace
{
//! One call of the sink: a text, or an array of one element type.
struct Write
{
    QString key;
    // The variant also keeps the element type: two values are equal only if they hold the same
    // alternative, so a float array never equals a double array with the same numbers.
    std::variant<QString, std::vector<unsigned short>, std::vector<int>, std::vector<float>, std::vector<double>> value;

    bool operator==(const Write& other) const { return key == other.key && value == other.value; }
};

// GoogleTest finds this function by argument-dependent lookup and uses it in failure messages, for
// example: DevDataTrace0 = array[1]{1500 }.
void PrintTo(const Write& write, std::ostream* os)
{
    *os << write.key.toStdString() << " = ";
    std::visit(
        [os](const auto& v) {
            // The test must be made at compile time, since the lambda is instantiated for every
            // alternative and a vector has no toStdString().
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, QString>)
                *os << '"' << v.toStdString() << '"';
            else
            {
                *os << "array[" << v.size() << "]{";
                for (const auto& x : v)
                    *os << x << ' ';
                *os << '}';
            }
        },
        write.value);
}

//! Records every call in order, copying the arrays as a sink must.
class RecordingSink : public I_AttributesSink
{
public:
    void Add(const QString& key, const QString& value) override { writes.push_back({key, value}); }
    // The pointer type selects the overload and with it the stored alternative. The elements are
    // copied during the call, so the caller's buffer need not outlive it; a count of 0 stores an
    // empty array.
    void AddArray(const QString& key, unsigned long count, const unsigned short* values) override
    {
        writes.push_back({key, std::vector<unsigned short>(values, values + count)});
    }
    void AddArray(const QString& key, unsigned long count, const int* values) override
    {
        writes.push_back({key, std::vector<int>(values, values + count)});
    }
    void AddArray(const QString& key, unsigned long count, const float* values) override
    {
        writes.push_back({key, std::vector<float>(values, values + count)});
    }
    void AddArray(const QString& key, unsigned long count, const double* values) override
    {
        writes.push_back({key, std::vector<double>(values, values + count)});
    }

    std::vector<QString> keys() const
    {
        std::vector<QString> result;
        for (const Write& w : writes)
            result.push_back(w.key);
        return result;
    }

    std::vector<Write> writes;
};

Write text(const char* key, const QString& value)
{
    return {QString::fromLatin1(key), value};
}

// Each call makes a new record, so entries share one only when a test passes the same pointer to
// both.
std::shared_ptr<DeviceDataStatic> device(const char* name)
{
    auto record = std::make_shared<DeviceDataStatic>();
    record->name = QString::fromLatin1(name);
    return record;
}

// Without values the entry has an empty trace. The result is a unique_ptr because a collection
// takes its entries that way.
template <typename T>
std::unique_ptr<DeviceDataT<T>> entry(const char* name, std::vector<T> values = {})
{
    return std::make_unique<DeviceDataT<T>>(device(name), values);
}

// Scale text for factor 1, offset 0 and two empty texts: four fields separated by three line
// breaks, hence the two breaks at the end.
const QString identityScale = QStringLiteral("1\n0\n\n");

TEST(DeviceData, KeyConstants)
{
    EXPECT_EQ(DeviceData::DEVDATAPREFIX, "DevData");
    EXPECT_EQ(DeviceData::DEVDATASOURCE, "DevDataSources");
    EXPECT_EQ(DeviceData::DEVDATANAME, "DevDataName");
    EXPECT_EQ(DeviceData::DEVDATAALIAS, "DevDataAlias");
    EXPECT_EQ(DeviceData::DEVDATASCALEX, "DevDataScaleX");
    EXPECT_EQ(DeviceData::DEVDATASCALEI, "DevDataScaleI");
    EXPECT_EQ(DeviceData::DEVDATACLASS, "DevDataClass");
    EXPECT_EQ(DeviceData::DEVDATATRACE, "DevDataTrace");
    EXPECT_EQ(DeviceData::DEVDATAREFERENCE, "DevDataReference");
    EXPECT_EQ(DeviceData::DEVDATACHANNEL, "DevDataChannel");
    EXPECT_EQ(DeviceData::DEVDATANAMEDVALUE, "DevDataNamedValue");
}

TEST(DeviceData, WritesSpeed1500AsAttributes)
{
    auto record = std::make_shared<DeviceDataStatic>();
    // The trace is held as double but expected below as a float array. Class and channel are left
    // unset to show their defaults, 0 and 4294967295, the largest 32-bit unsigned value.
    DeviceDataT<double> speed(record, {1500});
    speed.setName(QStringLiteral("Speed"));
    RecordingSink sink;
    speed.write(0, sink);
    const std::vector<Write> expected = {
        text("DevDataName0", QStringLiteral("Speed")),
        text("DevDataAlias0", QString()),
        text("DevDataScaleX0", identityScale),
        text("DevDataScaleI0", identityScale),
        text("DevDataClass0", QStringLiteral("0")),
        text("DevDataChannel0", QStringLiteral("4294967295")),
        {QStringLiteral("DevDataTrace0"), std::vector<float>{1500.0f}},
    };
    // Comparing the whole vector also fails on an extra write, so it proves that an unset
    // reference or named value produces no attribute.
    EXPECT_EQ(sink.writes, expected);
}

TEST(DeviceData, OptionalAttributes)
{
    auto e = entry<int>("x");
    e->setClass(7);
    e->setChannel(3);
    e->setAlias(QStringLiteral("alias"));
    e->setReference(0.5);
    // An empty named value still counts as set, so its attribute is written with an empty text.
    e->setNamedValue(QString());
    RecordingSink sink;
    e->write(12, sink);
    const std::vector<Write> expected = {
        text("DevDataName12", QStringLiteral("x")),
        text("DevDataAlias12", QStringLiteral("alias")),
        text("DevDataScaleX12", identityScale),
        text("DevDataScaleI12", identityScale),
        text("DevDataClass12", QStringLiteral("7")),
        text("DevDataChannel12", QStringLiteral("3")),
        text("DevDataReference12", QStringLiteral("0.5")),
        text("DevDataNamedValue12", QString()),
    };
    EXPECT_EQ(sink.writes, expected); // an empty trace writes no trace attribute

    const auto reference = [](double value) {
        auto e = entry<float>("r");
        e->setReference(value);
        RecordingSink sink;
        e->write(0, sink);
        // Name, alias, both scales, class and channel take positions 0 to 5, so the reference is
        // at 6. std::get throws if that write is not a text.
        return std::get<QString>(sink.writes[6].value);
    };
    // Six significant digits are kept, and large or small exponents switch to scientific notation:
    // 1234567 becomes 1.23457e+06.
    EXPECT_EQ(reference(1234567), QStringLiteral("1.23457e+06"));
    EXPECT_EQ(reference(-0.000001), QStringLiteral("-1e-06"));
    EXPECT_EQ(reference(2.0 / 3.0), QStringLiteral("0.666667"));
}

TEST(DeviceData, ScaleTexts)
{
    const DeviceDataT<int> e(device("s"), {});
    // Each text is factor, offset and the two strings, joined by line breaks. The cases with
    // percent signs would fail with chained QString::arg calls: once "%3" is inserted as the third
    // field, the next call would replace it with "d" and leave the fourth marker standing.
    const struct
    {
        Hn::LinearScale scale;
        const char* text;
    } cases[] = {
        {Hn::LinearScale(1, 0, QStringLiteral("mm"), QStringLiteral("x")), "1\n0\nmm\nx"},
        {Hn::LinearScale(0.000001, -2.5, QString(), QString()), "1e-06\n-2.5\n\n"},
        {Hn::LinearScale(1234567, 0.1234567, QStringLiteral("V"), QStringLiteral("in 1")),
         "1.23457e+06\n0.123457\nV\nin 1"},
        // Markers inside the texts stay as they are.
        {Hn::LinearScale(2, 3, QStringLiteral("%3"), QStringLiteral("d")), "2\n3\n%3\nd"},
        {Hn::LinearScale(2, 3, QStringLiteral("u%4"), QStringLiteral("%1 %2")), "2\n3\nu%4\n%1 %2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e.scaleAsAttributeString(c.scale), QString::fromLatin1(c.text));
}

TEST(DeviceData, TraceElementTypes)
{
    // All calls use one sink and one key, so only their order tells the writes apart.
    RecordingSink sink;
    entry<unsigned short>("u", {1, 65535})->writeTraceData(QStringLiteral("k"), sink);
    entry<int>("i", {-5, 7})->writeTraceData(QStringLiteral("k"), sink);
    entry<float>("f", {0.25f})->writeTraceData(QStringLiteral("k"), sink);
    const double largestFloat = std::numeric_limits<float>::max();
    // Neighbouring floats are 2^104 apart at the top of the range, so adding 2^103 gives the exact
    // midpoint between the largest float and 2^128. Round-to-nearest sends that tie to infinity.
    // The factor 1.0000000001 stays far below the midpoint, which is about 3e-8 away in relative
    // terms, and so comes back as the largest float.
    const double halfUnitPast = largestFloat + std::ldexp(1.0, 103);
    entry<double>("d", {0.1, 1e300, -1e300, largestFloat * 1.0000000001, halfUnitPast, -halfUnitPast,
                        std::numeric_limits<double>::infinity()})
        ->writeTraceData(QStringLiteral("k"), sink);
    // An empty trace makes no call at all: five entries are written here, but four writes are
    // expected.
    entry<double>("empty")->writeTraceData(QStringLiteral("k"), sink);
    const float inf = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    const std::vector<Write> expected = {
        {QStringLiteral("k"), std::vector<unsigned short>{1, 65535}},
        {QStringLiteral("k"), std::vector<int>{-5, 7}},
        {QStringLiteral("k"), std::vector<float>{0.25f}},
        {QStringLiteral("k"), std::vector<float>{0.1f, inf, -inf, largest, inf, -inf, inf}},
    };
    EXPECT_EQ(sink.writes, expected);
}

TEST(DeviceData, Statistics)
{
    // The average is taken in floating point: 3 / 2 gives 1.5 although the elements are integers.
    EXPECT_EQ(entry<unsigned short>("u", {1, 2})->getAverage(), 1.5);
    const auto empty = entry<float>("e");
    // With no elements there is no extreme or mean, and the rule is to return 0 for all three
    // rather than NaN.
    EXPECT_EQ(empty->getMin(), 0.0);
    EXPECT_EQ(empty->getMax(), 0.0);
    EXPECT_EQ(empty->getAverage(), 0.0);
    EXPECT_TRUE(empty->empty());

    const auto ints = entry<int>("i", {3, -4, 9, -4, 9});
    EXPECT_EQ(ints->getMin(), -4.0);
    EXPECT_EQ(ints->getMax(), 9.0);
    // The sum is 3 - 4 + 9 - 4 + 9 = 13, and 13 / 5 = 2.6 has no exact binary form, hence the
    // tolerant comparison.
    EXPECT_DOUBLE_EQ(ints->getAverage(), 2.6);
    EXPECT_EQ(ints->size(), 5u);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Every ordered comparison with NaN is false. A NaN in first place therefore stays as minimum
    // and maximum, while a later one is passed over: {1, NaN, 2, -1} gives -1 and 2. A change to
    // the scan must keep this dependence on position.
    const auto nanFirst = entry<double>("n", {nan, 1, 2});
    EXPECT_TRUE(std::isnan(nanFirst->getMin()));
    EXPECT_TRUE(std::isnan(nanFirst->getMax()));
    const auto nanLater = entry<double>("n", {1, nan, 2, -1});
    EXPECT_EQ(nanLater->getMin(), -1.0);
    EXPECT_EQ(nanLater->getMax(), 2.0);

    const auto scaled = entry<int>("s", {1, 2});
    scaled->setScaleI(Hn::LinearScale(2, 0.5, QStringLiteral("V"), QString()));
    // Factor 2 and offset 0.5 give 2 * 1 + 0.5 = 2.5 and 2 * 2 + 0.5 = 4.5. The stored trace stays
    // unscaled, as the loop below shows.
    EXPECT_EQ(scaled->getTraceDataScaled(), (std::vector<double>{2.5, 4.5}));
    int sum = 0;
    // Iteration gives access to the stored elements themselves. The post-increment adds the old
    // values, 1 + 2 = 3, and leaves {2, 3} in the entry.
    for (int& v : *scaled)
        sum += v++;
    EXPECT_EQ(sum, 3);
    EXPECT_EQ(scaled->getTraceData(), (std::vector<int>{2, 3}));
    // Assigning an entry its own data must leave that data intact.
    scaled->setTraceData(scaled->getTraceData());
    EXPECT_EQ(scaled->getTraceData(), (std::vector<int>{2, 3}));
    scaled->setTraceData({9});
    EXPECT_EQ(scaled->getTraceData(), std::vector<int>{9});
}

TEST(DeviceData, SharedStaticPropertiesAndClones)
{
    auto record = device("first");
    DeviceDataT<double> a(record, {1});
    DeviceDataT<double> b(record, {2});
    // The reference is stored in the entry and the name in the shared record, so b gets no
    // reference from this call, but a does see the name set through b.
    a.setReference(4);
    b.setName(QStringLiteral("renamed"));
    EXPECT_EQ(a.getName(), QStringLiteral("renamed"));

    const std::unique_ptr<DeviceData> clone = a.clone();
    // This compares addresses: the clone points to the same record, not to an equal copy of it.
    EXPECT_EQ(clone->getStaticProperties(), record);
    EXPECT_TRUE(clone->hasReference());
    EXPECT_EQ(clone->getReference(), 4.0);
    EXPECT_FALSE(clone->hasNamedValue());
    // The cast to a reference throws std::bad_cast if clone() returns another type, so it checks
    // the dynamic type too.
    EXPECT_EQ(dynamic_cast<const DeviceDataT<double>&>(*clone).getTraceData(), std::vector<double>{1});
    clone->setAlias(QStringLiteral("seen by all"));
    EXPECT_EQ(b.getAlias(), QStringLiteral("seen by all"));

    EXPECT_FALSE(b.hasReference());
    // An unset reference reads as 1.0, so callers need hasReference() to tell it from a reference
    // that was set to 1.
    EXPECT_EQ(b.getReference(), 1.0);
    EXPECT_EQ(b.getChannel(), 4294967295u);

    // A copy shares the record like a clone.
    DeviceDataT<double> copy = a;
    EXPECT_EQ(copy.getStaticProperties(), record);
    EXPECT_EQ(copy.getReference(), 4.0);
    // Only the record is shared; each copy has its own trace, and a keeps {1}.
    copy.setTraceData({7, 8});
    EXPECT_EQ(a.getTraceData(), std::vector<double>{1});
}

TEST(DeviceData, EntryWithRangeHasARecordOfItsOwn)
{
    auto record = device("p");
    record->scaleI = Hn::LinearScale(2.0, 1.0, QStringLiteral("bar"), QStringLiteral("d"));
    DeviceDataT<double> source(record, {1, 2});
    source.setReference(3);
    source.setNamedValue(QStringLiteral("n"));
    // Building a ranged entry from a plain one copies the record's contents into a new record.
    // Trace and scale come along, but reference and named value do not, and the range starts at 0
    // to 0 instead of being derived from the data {1, 2}.
    DeviceDataWithRangeT<double> ranged(source);
    EXPECT_NE(ranged.getStaticProperties(), record);
    EXPECT_EQ(ranged.getScaleI(), record->scaleI);
    EXPECT_EQ(ranged.getTraceData(), (std::vector<double>{1, 2}));
    EXPECT_EQ(ranged.rangeMinimum, 0.0);
    EXPECT_EQ(ranged.rangeMaximum, 0.0);
    EXPECT_FALSE(ranged.hasReference());
    EXPECT_FALSE(ranged.hasNamedValue());
    ranged.setName(QStringLiteral("changed"));
    EXPECT_EQ(source.getName(), QStringLiteral("p"));

    ranged.rangeMaximum = 5;
    const std::unique_ptr<DeviceData> clone = ranged.clone();
    const auto& clonedRange = dynamic_cast<const DeviceDataWithRangeT<double>&>(*clone);
    EXPECT_EQ(clonedRange.rangeMaximum, 5.0);
    // Cloning a ranged entry shares its record again, unlike the construction from a plain entry
    // above.
    EXPECT_EQ(clone->getStaticProperties(), ranged.getStaticProperties());
}

TEST(DeviceDataCollection, WritesSortedAndNumbered)
{
    DeviceDataCollection collection;
    collection.Append(entry<double>("b", {1}));
    // The upper-case name shows that the order is by character code: 'B' (66) comes before 'a'
    // (97) and 'b' (98), whereas an order that ignores case would put "a" first.
    collection.Append(entry<double>("B"));
    collection.Append(entry<double>("a"));
    collection.SetOffset(2);
    RecordingSink sink;
    collection.Write(sink);

    std::vector<QString> names;
    // The prefix would also match DevDataNamedValue keys; this works because no entry here has a
    // named value.
    for (const Write& w : sink.writes)
        if (w.key.startsWith(QStringLiteral("DevDataName")))
            names.push_back(w.key + QLatin1Char('=') + std::get<QString>(w.value));
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("DevDataName2=B"), QStringLiteral("DevDataName3=a"),
                                           QStringLiteral("DevDataName4=b")}));
    // The closing count includes the offset: 2 + 3 entries = 5, the next free number.
    EXPECT_EQ(sink.writes.back(), text("DevDataSources", QStringLiteral("5")));
    EXPECT_EQ(sink.writes.size(), 6u * 3 + 1 + 1); // six attributes each, one trace, the count

    // The sorted order stays.
    std::vector<QString> order;
    for (const auto& e : collection)
        order.push_back(e->getName());
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b")}));
}

// Even without entries one write is made, and its value is the offset itself, 0 or 7.
TEST(DeviceDataCollection, EmptyCollectionsWriteTheCount)
{
    for (const unsigned int offset : {0u, 7u})
    {
        DeviceDataCollection collection;
        collection.SetOffset(offset);
        RecordingSink sink;
        collection.Write(sink);
        EXPECT_EQ(sink.writes, std::vector<Write>{text("DevDataSources", QString::number(offset))});
    }
}

TEST(DeviceDataCollection, MoveCloneAndAppend)
{
    DeviceDataCollection source;
    source.Append(entry<int>("x", {1}));
    source.Append(entry<float>("y", {2}));
    source.SetOffset(5);

    const DeviceDataCollection cloned = source.clone();
    EXPECT_EQ(cloned.GetOffset(), 5u);
    ASSERT_EQ(cloned.size(), 2u);
    // Cloning a collection makes new entries on the same records, and it keeps the offset.
    EXPECT_EQ((*cloned.begin())->getStaticProperties(), (*source.begin())->getStaticProperties());

    DeviceDataCollection other;
    // Appending a whole collection leaves the source with its entries, unlike the move below.
    other.Append(source);
    EXPECT_EQ(other.size(), 2u);
    EXPECT_EQ(source.size(), 2u);
    // The clone is a separate collection, so other is not read from while it grows from 2 to 4
    // entries.
    DeviceDataCollection copy = other.clone();
    other.Append(copy);
    EXPECT_EQ(other.size(), 4u);

    // The move takes the entries but not the offset: moved numbers from 0, while source is empty
    // and keeps 5. Code that moves a collection has to set the offset again if it needs it.
    DeviceDataCollection moved(std::move(source));
    EXPECT_EQ(moved.GetOffset(), 0u);
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(source.GetOffset(), 5u);
    RecordingSink sink;
    moved.Write(sink);
    EXPECT_EQ(sink.writes.front().key, QStringLiteral("DevDataName0"));
    EXPECT_EQ(sink.writes.back(), text("DevDataSources", QStringLiteral("2")));
}

TEST(Loop, DeliversIndicesThroughTheFunction)
{
    std::vector<unsigned long> seen;
    // With only a count, the indices come through unchanged; with a function, each index from 0 to
    // count - 1 is passed through it, so 10 * i gives 0, 10, 20.
    for (unsigned long i : Loop<std::function<unsigned long(unsigned long)>, unsigned long>(4))
        seen.push_back(i);
    EXPECT_EQ(seen, (std::vector<unsigned long>{0, 1, 2, 3}));
    seen.clear();
    for (unsigned long i :
         Loop<std::function<unsigned long(unsigned long)>, unsigned long>([](unsigned long i) { return 10 * i; }, 3))
        seen.push_back(i);
    EXPECT_EQ(seen, (std::vector<unsigned long>{0, 10, 20}));

    std::vector<char> letters = {'a', 'b', 'c'};
    std::vector<std::pair<char, unsigned long>> pairs;
    // Although declared with auto, letter still refers to the element inside letters, so assigning
    // to it changes the container.
    for (auto [letter, index] : combine(letters, Loop<std::function<unsigned long(unsigned long)>, unsigned long>(3)))
    {
        // The pair must be stored before the overwrite, or it would record 'z'.
        pairs.emplace_back(letter, index);
        letter = 'z';
    }
    EXPECT_EQ(pairs, (std::vector<std::pair<char, unsigned long>>{{'a', 0}, {'b', 1}, {'c', 2}}));
    EXPECT_EQ(letters, (std::vector<char>{'z', 'z', 'z'}));
}
} // namespace
