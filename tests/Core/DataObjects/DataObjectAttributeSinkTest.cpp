/*
 * Checks that a sink writes texts and numeric lists into an attribute store and can play the store
 * back into another sink. Each test owns the store and builds the sink on top of it, so the values
 * can be read directly as well as through the replay. A recording target keeps the calls that
 * copyTo makes, and these are compared with an expected list in order. Some entries are put into
 * the store directly, which shows that the replay reads the store and not a log of earlier Add
 * calls.
 */
#include "Core/DataObjects/DataObjectAttributeSink.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BufferAttributes.h"

#include "AttributeTestSupport.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

using namespace DataObjects;
using AttributeTests::RecordingSink;
using AttributeTests::SinkCall;
using TestSupport::thrownMessage;

namespace
{
TEST(DataObjectAttributeSink, StoresTextsAndListsAndReplaysThem)
{
    // 65535 would not survive a signed 16-bit type, and 1e-300 would become zero as a float, so a
    // list stored with the wrong element type is noticed.
    const unsigned short words[] = {1, 65535};
    const int ints[] = {-5};
    const float floats[] = {1.5f, -0.25f};
    const double doubles[] = {1e-300, 2.0};
    const std::vector<SinkCall> calls = {
        {QStringLiteral("A"), QStringLiteral("text")},
        {QStringLiteral("B"), std::vector<unsigned short>(words, words + 2)},
        {QStringLiteral("C"), std::vector<int>(ints, ints + 1)},
        {QStringLiteral("D"), std::vector<float>(floats, floats + 2)},
        {QStringLiteral("E"), std::vector<double>(doubles, doubles + 2)},
        {QString::fromUtf8("\xC3\xA9t\xC3\xA9"), QString::fromUtf8("\xE2\x82\xAC")},
    };
    AttributesContainer container;
    // The buffer is declared before the view on it, so it is destroyed after the view.
    auto buffer = AttributeTests::imageBuffer(1);
    BufferAttributes view(*buffer);
    // Both kinds of store run through the same steps by way of their common base and must give the
    // same replay.
    for (Attributes* store : {static_cast<Attributes*>(&container), static_cast<Attributes*>(&view)})
    {
        DataObjectAttributeSink sink(*store);
        // The second Add under "A" replaces the first, which is why the expected calls hold one
        // "A" with "text".
        sink.Add(QStringLiteral("A"), QString());
        sink.Add(QStringLiteral("A"), QStringLiteral("text"));
        sink.AddArray(QStringLiteral("B"), 2, words);
        sink.AddArray(QStringLiteral("C"), 1, ints);
        sink.AddArray(QStringLiteral("D"), 2, floats);
        sink.AddArray(QStringLiteral("E"), 2, doubles);
        sink.Add(QString::fromUtf8("\xC3\xA9t\xC3\xA9"), QString::fromUtf8("\xE2\x82\xAC"));
        EXPECT_EQ(store->attributeValue("B").GetType(), AttributeValue::UInt16List);
        // The store names entries by Latin-1 bytes, so the accented letter is the single byte E9
        // here. The value is not bound to Latin-1 and keeps its euro sign.
        EXPECT_EQ(store->attributeValue("\xE9t\xE9").toString(), QString::fromUtf8("\xE2\x82\xAC"));

        RecordingSink replay;
        sink.copyTo(&replay);
        EXPECT_EQ(replay.calls, calls);
    }
}

TEST(DataObjectAttributeSink, NamesBeyondLatin1EmptyListsAndNumbers)
{
    AttributesContainer container;
    DataObjectAttributeSink sink(container);
    // The euro sign does not exist in Latin-1 and becomes a question mark in the name, so the
    // replay below also reports "T?".
    sink.Add(QString::fromUtf8("T\xE2\x82\xAC"), QStringLiteral("x"));
    EXPECT_TRUE(container.contains("T?"));

    // The cast selects the float overload, which a bare nullptr could not do. With a count of 0
    // the store still gets an entry, an empty float list.
    sink.AddArray(QStringLiteral("Empty"), 0, static_cast<const float*>(nullptr));
    EXPECT_EQ(container.attributeValue("Empty"), AttributeValue(std::vector<float>{}));
    container.setAV("Number", AttributeValue(42));

    RecordingSink replay;
    sink.copyTo(&replay);
    // The number arrives as the text "42" and the empty list is left out. "Number" precedes "T?"
    // although it was stored later, so the order is not that of insertion.
    const std::vector<SinkCall> expected = {{QStringLiteral("Number"), QStringLiteral("42")},
                                            {QStringLiteral("T?"), QStringLiteral("x")}};
    EXPECT_EQ(replay.calls, expected);

    EXPECT_EQ(thrownMessage<RTE::PreconditionFailed>([&] { sink.copyTo(nullptr); }),
              "Precondition failed: attributesSink != nullptr");
}

//! Records calls and fails at the call for one name.
class FailingSink : public RecordingSink
{
public:
    explicit FailingSink(QString failAt) : m_failAt(std::move(failAt)) {}
    using RecordingSink::AddArray;
    // The check runs before the recording, so a refused call does not appear in the list of calls.
    void Add(const QString& key, const QString& value) override
    {
        failOn(key);
        RecordingSink::Add(key, value);
    }
    // Of the list overloads this one alone is guarded; lists of other element types go to the base
    // class and are recorded even under the failing name.
    void AddArray(const QString& key, unsigned long count, const int* values) override
    {
        failOn(key);
        RecordingSink::AddArray(key, count, values);
    }

private:
    void failOn(const QString& key) const
    {
        if (key == m_failAt)
            throw RTE::Exception(QStringLiteral("target refused ") + key);
    }
    QString m_failAt;
};

TEST(DataObjectAttributeSink, ValuesAreCopiedAndTheStoreOutlivesTheSink)
{
    // The container lives outside the inner block, so the checks at the end run after the sink and
    // the source array are gone.
    AttributesContainer container;
    {
        int values[] = {1, 2, 3};
        DataObjectAttributeSink sink(container);
        sink.AddArray(QStringLiteral("List"), 3, values);
        // A name ends at its first zero character, as the store's byte names do.
        sink.Add(QStringLiteral("Cut") + QChar(0) + QStringLiteral("off"), QStringLiteral("v"));
        // Changing the array after the call must not reach the store, which still holds 1, 2, 3.
        values[0] = 99;
    }
    EXPECT_EQ(container.attributeValue("List"), AttributeValue(std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(container.contains("Cut"));
    EXPECT_EQ(container.toStdVector().size(), 2u);
}

TEST(DataObjectAttributeSink, CopyLeavesOutNullValuesAndStopsWhereTheTargetFails)
{
    AttributesContainer container;
    container.setAV("A", AttributeValue(QStringLiteral("first")));
    // A null value stays in the store but is skipped by the replay, so A is followed directly by
    // C.
    container.setAV("B", AttributeValue());
    container.setAV("C", AttributeValue(std::vector<int>{4, 5}));
    container.setAV("D", AttributeValue(QStringLiteral("last")));
    const DataObjectAttributeSink sink(container);

    RecordingSink all;
    sink.copyTo(&all);
    const std::vector<SinkCall> expected = {{QStringLiteral("A"), QStringLiteral("first")},
                                            {QStringLiteral("C"), std::vector<int>{4, 5}},
                                            {QStringLiteral("D"), QStringLiteral("last")}};
    EXPECT_EQ(all.calls, expected);

    // A is delivered, C throws and D is not reached. The target's exception leaves copyTo with its
    // text unchanged, and what was delivered before it stays with the target.
    FailingSink failing(QStringLiteral("C"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { sink.copyTo(&failing); }), QStringLiteral("target refused C"));
    EXPECT_EQ(failing.calls, std::vector<SinkCall>(expected.begin(), expected.begin() + 1));
}
} // namespace
