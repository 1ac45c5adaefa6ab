/*
 * Exercises a store of named attributes: lookup, removal, merging, copying and use from several
 * threads. One helper fills a container whose values repeat their names, the other reads the names
 * back in stored order, so a single comparison covers both content and order. Dots in names form a
 * tree, and the removal and merge tests check what happens to the names below one that goes away.
 * The last test shares containers between threads and depends on the order in which these are
 * stopped.
 */
#include "Core/DataObjects/AttributesContainer.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using DataObjects::Attribute;
using DataObjects::AttributesContainer;
using DataObjects::AttributeValue;
using TestSupport::thrownMessage;

namespace
{
// Gives each attribute its own name as value, so a later check can tell an untouched entry from an
// overwritten one.
AttributesContainer containerOf(const std::vector<std::string>& names)
{
    AttributesContainer container;
    for (const std::string& name : names)
        container.setAV(name, AttributeValue(name));
    return container;
}

std::vector<std::string> namesOf(const DataObjects::Attributes& attributes)
{
    std::vector<std::string> names;
    for (const Attribute& attribute : attributes.toStdVector())
        names.push_back(attribute.name);
    return names;
}

TEST(AttributesContainer, NamesInByteOrder)
{
    const AttributesContainer container = containerOf({"a", "AB", "A.b", "A"});
    // Bytes decide the order: '.' (0x2E) comes before 'B' (0x42), and capitals before 'a' (0x61).
    // A was set after A.b, yet A.b is still there, so setting a parent keeps its children.
    EXPECT_EQ(namesOf(container), (std::vector<std::string>{"A", "A.b", "AB", "a"}));
    EXPECT_EQ(container.attributeValue("A.b"), AttributeValue("A.b"));
}

TEST(AttributesContainer, Removal)
{
    const std::vector<std::string> all = {"A", "A.b", "A.b.c", "AB", "A_b", "Cam", "Camera", "Ca", "Foo", "FooBar"};
    const struct
    {
        // A plain name takes itself and the names that go on with a dot: A takes A.b and A.b.c but
        // leaves AB and A_b. With a star, the text before it is a prefix and the rest has no
        // effect, so Cam*x takes Cam and Camera but not Ca.
        const char* removed;
        std::vector<std::string> left;
    } cases[] = {
        {"A", {"AB", "A_b", "Ca", "Cam", "Camera", "Foo", "FooBar"}},
        {"A.b", {"A", "AB", "A_b", "Ca", "Cam", "Camera", "Foo", "FooBar"}},
        {"Cam*x", {"A", "A.b", "A.b.c", "AB", "A_b", "Ca", "Foo", "FooBar"}},
        {"Foo", {"A", "A.b", "A.b.c", "AB", "A_b", "Ca", "Cam", "Camera", "FooBar"}},
        {"*", {}},
        {"Nope", {"A", "A.b", "A.b.c", "AB", "A_b", "Ca", "Cam", "Camera", "Foo", "FooBar"}},
    };
    for (const auto& c : cases)
    {
        AttributesContainer container = containerOf(all);
        container.remove(c.removed);
        EXPECT_EQ(namesOf(container), c.left) << c.removed;
    }
    AttributesContainer container = containerOf({"A", "A.b", "AB"});
    // Setting a default-constructed value works as a removal, children included: A and A.b go, AB
    // stays.
    container.setAV("A", AttributeValue());
    EXPECT_EQ(namesOf(container), (std::vector<std::string>{"AB"}));
}

TEST(AttributesContainer, AbsentAndEmptyNames)
{
    AttributesContainer container;
    EXPECT_TRUE(container.attributeValue("x").IsNull());
    EXPECT_TRUE(container.attribute("x").value.IsNull());
    EXPECT_EQ(container.attribute("x").name, "x");
    EXPECT_FALSE(container.contains("x"));
    container.remove("x");
    EXPECT_TRUE(container.isEmpty());

    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>([&] { container.attributeValue(""); }), "Empty name.");
    // An empty name can be stored and listed, but reading by it throws whether or not such an
    // entry exists.
    container.setAV("", AttributeValue(1));
    EXPECT_TRUE(container.contains(""));
    EXPECT_EQ(namesOf(container), (std::vector<std::string>{""}));
    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>([&] { container.attribute(""); }), "Empty name.");
}

TEST(AttributesContainer, NameValidity)
{
    // A digit at the end makes a name invalid, while one at the start is fine. A trailing space
    // does not hide the digit: "Camera1 " fails although "Gain " passes.
    const struct
    {
        std::string name;
        bool valid;
    } cases[] = {
        {"Exposure_ms", true},  {"1st", true},       {"", true},     {"Camera 1", false},
        {"Camera1 ", false},    {"Acq.Time", false}, {"a-b", false}, {"caf\xE9", false},
        {"Cam\xD9\xA3", false}, {"Gain ", true},     {"\t", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Attribute::isNameValid(c.name), c.valid) << c.name;
    EXPECT_FALSE(Attribute::isNameValid(QString::fromUtf8("caf\xC3\xA9")));
    EXPECT_TRUE(Attribute::isNameValid(QStringLiteral("Gain")));
    // A name written in Arabic-Indic digits ends in a digit too.
    EXPECT_FALSE(Attribute::isNameValid(QString::fromUtf8("Cam\xD9\xA3")));
}

TEST(AttributesContainer, ListValue)
{
    AttributesContainer container;
    container.setAV("L", AttributeValue(std::vector<int>{4, 5, 6}));
    container.setAV("D", AttributeValue(std::vector<double>{1}));
    EXPECT_EQ(container.listValue<int>("L", 2), 6);
    // Index 3 equals the size of the list {4, 5, 6}, so size() > index fails; 2 is the last valid
    // index.
    EXPECT_EQ(thrownMessage<RTE::PreconditionFailed>([&] { container.listValue<int>("L", 3); }),
              "Precondition failed: list.size() > index");
    // Element 0 exists, so it is the type that fails: a list of double is not converted to int,
    // even for the whole number 1.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { container.listValue<int>("D", 0); }), "Not convertible");
    container.setValue("T", "x");
    EXPECT_EQ(container.attributeValue("T"), AttributeValue(QStringLiteral("x")));
}

TEST(AttributesContainer, AddAttributes)
{
    const AttributesContainer other(std::vector<Attribute>{{"Foo", AttributeValue(2)}, {"New", AttributeValue(3)}});
    AttributesContainer kept = containerOf({"Foo", "Foo.x"});
    kept.addAttributes(other, false);
    EXPECT_EQ(namesOf(kept), (std::vector<std::string>{"Foo", "Foo.x", "New"}));
    EXPECT_EQ(kept.attributeValue("Foo"), AttributeValue("Foo"));

    AttributesContainer replaced = containerOf({"Foo", "Foo.x"});
    // Replacing Foo also drops its child Foo.x, although the other container has no such name.
    replaced.addAttributes(other, true);
    EXPECT_EQ(namesOf(replaced), (std::vector<std::string>{"Foo", "New"}));
    EXPECT_EQ(replaced.attributeValue("Foo"), AttributeValue(2));

    const AttributesContainer later(std::vector<Attribute>{{"A", AttributeValue(1)}, {"A", AttributeValue(2)}});
    EXPECT_EQ(later.attributeValue("A"), AttributeValue(2));
}

TEST(AttributesContainer, CopiesClonesAndMoves)
{
    AttributesContainer source = containerOf({"A", "B"});
    AttributesContainer copy = source;
    const std::unique_ptr<DataObjects::Attributes> clone = source.clone();
    // The cast to the base type rules out the copy constructor, so this goes through the
    // constructor that takes an Attributes.
    const AttributesContainer fromStore(static_cast<const DataObjects::Attributes&>(source));
    source.setAV("A", AttributeValue(9));
    source.remove("B");
    const std::vector<const DataObjects::Attributes*> copies = {&copy, clone.get(), &fromStore};
    for (const DataObjects::Attributes* c : copies)
    {
        EXPECT_EQ(namesOf(*c), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(c->attributeValue("A"), AttributeValue("A"));
    }

    AttributesContainer& self = copy;
    copy = self;
    EXPECT_EQ(namesOf(copy), (std::vector<std::string>{"A", "B"}));

    // The checks after a move ask for more than the usual valid but unspecified state: the source
    // must be empty.
    AttributesContainer moved = std::move(copy);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(namesOf(moved), (std::vector<std::string>{"A", "B"}));
    AttributesContainer assigned = containerOf({"Z"});
    assigned = std::move(moved);
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_EQ(namesOf(assigned), (std::vector<std::string>{"A", "B"}));
    assigned.clear();
    EXPECT_TRUE(assigned.isEmpty());
}

// Writers, readers, copies and clearing on one container at the same time. Without a
// lock around every operation the readers walk a map that the writers change.
TEST(AttributesContainer, ConcurrentUse)
{
    AttributesContainer container;
    AttributesContainer other = containerOf({"x"});
    std::atomic<bool> writing{true};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([&container, t] {
            for (int i = 0; i < 400; ++i)
            {
                const std::string name = "W" + std::to_string(t) + "_" + std::to_string(i);
                container.setAV(name, AttributeValue(i));
                container.setAV(name + ".child", AttributeValue(std::vector<int>{i}));
                container.remove(name + ".child");
            }
        });
    std::thread reader([&] {
        while (writing)
        {
            const AttributesContainer copy = container;
            for (const Attribute& attribute : container.toStdVector())
                EXPECT_FALSE(attribute.value.IsNull());
            // W0_0 is either absent, which reads as null, or an int; lists are stored only under
            // the .child names.
            EXPECT_FALSE(container.attributeValue("W0_0").IsList());
            container.contains("W1_1");
            container.isEmpty();
            // Assignments in both directions between two containers must not deadlock.
            other = container;
        }
    });
    std::thread assigner([&] {
        while (writing)
        {
            container = other;
            container.clear();
        }
    });
    for (std::thread& writer : writers)
        writer.join();
    // Must come before the next two joins, since reader and assigner loop until this flag drops.
    writing = false;
    reader.join();
    assigner.join();
    // A child copied back from the other container cannot survive: the assigner clears after each
    // assignment and finishes its round before the join, and each writer removes the children it
    // set.
    for (const Attribute& attribute : container.toStdVector())
        EXPECT_EQ(attribute.name.find(".child"), std::string::npos) << attribute.name;
}
} // namespace
