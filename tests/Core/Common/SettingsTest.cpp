/*
 * Pins down the stored form and the lookup rules of the settings tree: class tags, number texts,
 * names, collections, versions and compound types. Most tests build an in-memory document, write
 * through Set, CreateNode or the Append functions, and then check both the raw attributes and the
 * value read back. Damaged or foreign input is set up with raw attributes or literal XML, since
 * typed writes would not produce it. Nodes are handles onto elements of the document, so a change
 * through one handle is seen through another, and a class mismatch met by a node shows up in the
 * document's report flag.
 */
#include "Core/Common/Settings.h"
#include "Core/Common/SettingsDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace
{
using Storage::Settings;
using Storage::SettingsStringBasedDocument;

// The attributes of the element key as "class=value" for compact assertions.
QString leaf(const Settings& node, const QString& key)
{
    // Looks up the plain child, so a collection item would not be found here. The value is asked
    // for under the element's own class, which keeps the check itself from raising a mismatch
    // report.
    const auto child = node.GetChild(key, false, 0);
    return child->GetClass() + QLatin1Char('=') + child->GetValue(child->GetClass());
}

// The two functions hide the value's type, so that one table can hold cases of many types. The
// strings are the expected class attribute and value text.
struct PrimitiveCase
{
    const char* label;
    std::function<void(Settings&)> write; // stores the value under "V"
    const char* tag;
    const char* text;
    std::function<bool(const Settings&)> readsBack; // Get<T> of "V" equals the value
};

template <typename T>
PrimitiveCase primitive(const char* label, T value, const char* tag, const char* text)
{
    // Both lambdas copy the value, because they run after this function has returned. The
    // comparison is exact, so a floating-point case passes only if its text restores the same bits
    // or an equal value.
    return {label, [value](Settings& node) { node.Set(QStringLiteral("V"), value); }, tag, text,
            [value](const Settings& node) { return node.GetNode(QStringLiteral("V"))->Get<T>() == value; }};
}

TEST(Settings, PrimitiveTagsAndTexts)
{
    // Floats are written with up to 10 significant digits and doubles with up to 15, without
    // trailing zeros: 0.1f becomes 0.1000000015. A char is stored as its unsigned code, so -1
    // becomes 255. The smallest int is spelled as -2147483647 - 1 because 2147483648 does not fit
    // an int literal. The tag uint32_t differs in form from its neighbours and is part of the
    // stored format.
    const PrimitiveCase cases[] = {
        primitive("float", 0.1f, "float", "0.1000000015"),
        primitive("float-big", 1e20f, "float", "1.00000002e+20"),
        primitive("float-tiny", 1.5e-7f, "float", "1.500000053e-07"),
        primitive("double", 2.5, "double", "2.5"),
        primitive("double-exp", 1e20, "double", "1e+20"),
        primitive("double-small", 0.0001234, "double", "0.0001234"),
        primitive("double-smaller", 0.00001234, "double", "1.234e-05"),
        primitive("double-negative", -123456.789, "double", "-123456.789"),
        primitive("string", QStringLiteral("a b\u00e9"), "string", "a b\u00e9"),
        primitive("uint8", static_cast<unsigned char>(255), "uint8", "255"),
        primitive("int8", static_cast<signed char>(-128), "int8", "-128"),
        primitive("uint16", static_cast<unsigned short>(65535), "uint16", "65535"),
        primitive("int16", static_cast<short>(-32768), "int16", "-32768"),
        primitive("uint32", 4294967295u, "uint32_t", "4294967295"),
        primitive("int32", -2147483647 - 1, "int32", "-2147483648"),
        primitive("uint64", 18446744073709551615ull, "uint64", "18446744073709551615"),
        primitive("int64", -9223372036854775807ll - 1, "int64", "-9223372036854775808"),
        primitive("bool-true", true, "bool", "true"),
        primitive("bool-false", false, "bool", "false"),
        primitive("char", static_cast<char>(-1), "char", "255"),
        primitive("char-a", 'a', "char", "97"),
    };
    for (const auto& c : cases)
    {
        SettingsStringBasedDocument doc;
        c.write(doc);
        EXPECT_EQ(leaf(doc, "V"), QString::fromLatin1(c.tag) + QLatin1Char('=') + QString::fromUtf8(c.text)) << c.label;
        EXPECT_TRUE(c.readsBack(doc)) << c.label;
        EXPECT_FALSE(doc.HasReports()) << c.label;
    }
    // The sum 0.1 + 0.2 keeps 15 digits only: it comes back as 0.3, not as the sum.
    SettingsStringBasedDocument doc;
    doc.Set("V", 0.1 + 0.2);
    EXPECT_EQ(doc.GetNode("V")->Get<double>(), 0.3);
}

// Each result is widened to long long, so that one table covers the integer, bool and
// floating-point reads.
struct ReadCase
{
    const char* tag;
    const char* text;
    std::function<long long(const Settings&)> read;
    long long expected;
};

template <typename T>
std::function<long long(const Settings&)> readAs()
{
    return [](const Settings& node) { return static_cast<long long>(node.Get<T>()); };
}

TEST(Settings, NarrowingAndUnparsableTexts)
{
    // 8-bit and 16-bit values are parsed in a wider type and then cut to their low bits: 300 - 256
    // = 44, 200 - 256 = -56, 70000 - 65536 = 4464. A 32-bit or 64-bit value out of range reads as
    // 0, as does a negative text for an unsigned type or one with trailing characters. A bool is
    // true for the exact text "true". The floating-point cases multiply by 10, so a parser that
    // accepted the leading 1.5 of "1.5x" would show up as 15.
    const ReadCase cases[] = {
        {"uint8", "300", readAs<unsigned char>(), 44},
        {"uint8", "-1", readAs<unsigned char>(), 0},
        {"uint8", "x", readAs<unsigned char>(), 0},
        {"int8", "200", readAs<signed char>(), -56},
        {"uint16", "70000", readAs<unsigned short>(), 4464},
        {"int16", "40000", readAs<short>(), -25536},
        {"uint32_t", "4294967296", readAs<unsigned int>(), 0},
        {"uint32_t", "-1", readAs<unsigned int>(), 0},
        {"int32", "2147483648", readAs<int>(), 0},
        {"int32", "12abc", readAs<int>(), 0},
        {"uint64", "18446744073709551616", readAs<unsigned long long>(), 0},
        {"int64", "-9223372036854775809", readAs<long long>(), 0},
        {"char", "255", readAs<char>(), -1},
        {"char", "300", readAs<char>(), 44},
        {"bool", "true", readAs<bool>(), 1},
        {"bool", "True", readAs<bool>(), 0},
        {"bool", "TRUE", readAs<bool>(), 0},
        {"bool", "1", readAs<bool>(), 0},
        {"bool", "true ", readAs<bool>(), 0},
        {"double", "1.5x", [](const Settings& n) { return static_cast<long long>(n.Get<double>() * 10); }, 0},
        {"double", "1,5", [](const Settings& n) { return static_cast<long long>(n.Get<double>() * 10); }, 0},
        {"float", "2.5", [](const Settings& n) { return static_cast<long long>(n.Get<float>() * 10); }, 25},
        {"float", "abc", [](const Settings& n) { return static_cast<long long>(n.Get<float>() * 10); }, 0},
    };
    for (const auto& c : cases)
    {
        SettingsStringBasedDocument doc;
        // Writes class and text directly, as the typed Set could not produce texts such as "300"
        // under uint8.
        doc.SetChild("V", QString::fromLatin1(c.tag), QString::fromLatin1(c.text), false, 0);
        EXPECT_EQ(c.read(*doc.GetNode("V")), c.expected) << c.tag << " " << c.text;
        // An unparsable or narrowed text is not reported as long as the class fits the requested
        // type.
        EXPECT_FALSE(doc.HasReports()) << c.tag << " " << c.text;
    }
}

// Whether the exact value of x lies halfway between two texts of the given
// number of significant digits; there the C library rounds to even and Qt up.
bool isTie(double x, int digits)
{
    // Room for a sign, 71 digits, the point and the exponent.
    char exact[128];
    std::snprintf(exact, sizeof exact, "%.70e", x);
    const std::string text(exact);
    const std::size_t start = text.find_first_of("0123456789");
    std::string mantissa;
    // Collects the digits without sign, point and exponent, so that position n is the significant
    // digit n + 1.
    for (std::size_t i = start; i < text.size() && text[i] != 'e'; ++i)
        if (text[i] != '.')
            mantissa.push_back(text[i]);
    // A tie has a 5 right after the kept digits and zeros from there on. For one digit, 2.5 gives
    // "25000..." and is a tie; 2.53125 gives "253125..." and is not, since the 3 decides the
    // rounding. The size check comes first and guards the index.
    return mantissa.size() > static_cast<std::size_t>(digits) && mantissa[digits] == '5' &&
           mantissa.find_first_not_of('0', digits + 1) == std::string::npos;
}

// The number texts follow the C library's %.15g and %.10g (apart from exact ties).
TEST(Settings, NumberTextsMatchTheCFormat)
{
    // The fixed seed repeats the same engine sequence in each run, so a failure can be reproduced.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    SettingsStringBasedDocument doc;
    char expected[64];
    for (int i = 0; i < 2000; ++i)
    {
        // The magnitude stays at or below 1e31, which a float can hold, so the conversion further
        // down does not overflow. The spread of exponents reaches both the fixed and the
        // exponential notation.
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        doc.Set("D", value);
        std::snprintf(expected, sizeof expected, "%.15g", value);
        if (!isTie(value, 15))
        {
            ASSERT_EQ(doc.GetNode("D")->GetValue("double"), QString::fromLatin1(expected)) << expected;
        }
        const float single = static_cast<float>(value);
        doc.Set("F", single);
        // The float is widened for the variadic call, which loses nothing. The buffer is reused,
        // so the messages from here on show the float's text.
        std::snprintf(expected, sizeof expected, "%.10g", static_cast<double>(single));
        if (!isTie(single, 10))
        {
            ASSERT_EQ(doc.GetNode("F")->GetValue("float"), QString::fromLatin1(expected)) << expected;
        }
        // Checked for ties as well: nine significant digits identify a float, so ten restore it
        // whichever way the last one was rounded.
        ASSERT_EQ(doc.GetNode("F")->Get<float>(), single) << expected;
    }
}

TEST(Settings, SetRewritesTheSameElement)
{
    SettingsStringBasedDocument doc;
    doc.Set("Gain", 2.5);
    doc.Set("Gain", 3.0);
    // A second element of the same name would leave the plain lookup with the old value, as it
    // returns the first one.
    EXPECT_EQ(doc.Count("Gain"), 1u);
    EXPECT_EQ(leaf(doc, "Gain"), "double=3");
    // A rewrite with another type replaces class and value in place.
    doc.Set("Gain", QStringLiteral("high"));
    EXPECT_EQ(doc.Count("Gain"), 1u);
    EXPECT_EQ(leaf(doc, "Gain"), "string=high");
}

TEST(Settings, ClassMismatchIsReportedAndConverted)
{
    SettingsStringBasedDocument doc;
    doc.Set("V", 1.5);
    const auto node = doc.GetNode("V");
    EXPECT_FALSE(doc.HasReports());
    // The text "1.5" is no integer and reads as 0. The read changes neither text nor class, so the
    // double is still there afterwards.
    EXPECT_EQ(node->Get<int>(), 0);
    EXPECT_TRUE(doc.HasReports());
    EXPECT_EQ(node->Get<double>(), 1.5);
    // Later reads that match do not reset the flag. It tells that something went wrong since the
    // document was made, not whether the last read did.
    EXPECT_TRUE(doc.HasReports()) << "the flag stays set";
}

TEST(Settings, Collections)
{
    SettingsStringBasedDocument doc;
    doc.AppendCollectionItem("Item", 10);
    doc.AppendCollectionItem("Item", 20);
    doc.AppendCollectionItem("Item", 30);
    EXPECT_EQ(doc.Count("Item"), 3u);
    EXPECT_TRUE(doc.IsCollection("Item"));
    EXPECT_TRUE(doc.Contains("Item"));
    // The plain lookup does not fall back to item 0.
    EXPECT_THROW(doc.GetNode("Item"), Storage::NotExistingSetting);
    EXPECT_EQ(doc.GetCollectionNode("Item", 2)->Get<int>(), 30);
    EXPECT_EQ(doc.GetCollectionItem<int>("Item", 1), 20);
    // The typed read past the end returns a default-made value, while GetCollectionNode throws for
    // such an index.
    EXPECT_EQ(doc.GetCollectionItem<int>("Item", 3), 0);
    EXPECT_EQ(doc.GetNextCollectionIndex("Item"), 3u);
    // Caught by hand because the exception's name, kind and index are checked too, which
    // EXPECT_THROW cannot do.
    try
    {
        doc.GetCollectionNode("Item", 5);
        FAIL() << "nothing thrown";
    }
    catch (const Storage::NotExistingSetting& e)
    {
        EXPECT_EQ(e.GetName(), "Item");
        EXPECT_TRUE(e.IsCollection());
        EXPECT_EQ(e.GetCollectionIndex(), 5u);
    }

    // Set on a collection key writes nothing.
    doc.Set("Item", 99);
    EXPECT_EQ(doc.Count("Item"), 3u);
    EXPECT_THROW(doc.GetNode("Item"), Storage::NotExistingSetting);

    // Removes the three items under the key at once, and numbering starts again at 0.
    doc.Remove("Item");
    EXPECT_FALSE(doc.Contains("Item"));
    EXPECT_EQ(doc.GetNextCollectionIndex("Item"), 0u);
}

TEST(Settings, CollectionsBesideAPlainSetting)
{
    SettingsStringBasedDocument doc;
    doc.Set("Mixed", 1);
    // Primitive items are appended beside the plain element, and the plain one is counted.
    doc.AppendCollectionItem("Mixed", 2);
    EXPECT_EQ(doc.GetCollectionNode("Mixed", 0)->Get<int>(), 2);
    doc.AppendCollectionItem("Mixed", 3);
    // The next index is 2 and not 1: the plain element and item 0 make a count of two. Index 1
    // stays unused in such a mixture.
    EXPECT_EQ(doc.GetCollectionNode("Mixed", 2)->Get<int>(), 3);
    EXPECT_EQ(doc.GetNode("Mixed")->Get<int>(), 1);

    SettingsStringBasedDocument other;
    other.Set("Plain", 1);
    // Unlike a primitive item, a node is refused beside a plain element. The null result has to be
    // checked before use.
    EXPECT_EQ(other.AppendCollectionNode("Plain"), nullptr);
    EXPECT_EQ(other.Count("Plain"), 1u);
}

TEST(Settings, LookupRules)
{
    // Items are never plain children; a plain element after items is not found
    // either; an index is compared as text.
    SettingsStringBasedDocument doc(QStringLiteral("<root>"
                                                   "<A index=\"0\" class=\"int32\" value=\"1\"/>"
                                                   "<A class=\"int32\" value=\"2\"/>"
                                                   "<B index=\"01\" class=\"int32\" value=\"3\"/>"
                                                   "<C class=\"int32\" value=\"4\"/><C class=\"int32\" value=\"5\"/>"
                                                   "</root>"));
    EXPECT_THROW(doc.GetNode("A"), Storage::NotExistingSetting);
    // The default 7 is not returned: it serves keys without any element, and A has two. Code that
    // relies on defaults can therefore still meet this exception.
    EXPECT_THROW(doc.Get<int>("A", 7), Storage::NotExistingSetting);
    EXPECT_EQ(doc.Count("A"), 2u);
    // B has an index attribute, but no item with the text "0", and "01" does not answer to index 1
    // either.
    EXPECT_FALSE(doc.IsCollection("B"));
    EXPECT_THROW(doc.GetCollectionNode("B", 1), Storage::NotExistingSetting);
    // With two plain elements of the same name, the first one in the document is read.
    EXPECT_EQ(doc.GetNode("C")->Get<int>(), 4);
    // Each name is listed once, although A and C occur twice.
    EXPECT_EQ(doc.GetChildrenNames(), QStringList({"A", "B", "C"}));
}

TEST(Settings, NameRule)
{
    // A name starts with an ASCII letter and goes on with letters, digits or underscores. A
    // leading "xml" is refused in any mixture of case, but "axml" passes, as the three letters
    // count at the start alone.
    const struct
    {
        const char* name;
        bool valid;
    } cases[] = {
        {"", false},      {"a", true},    {"Gain_2", true},   {"9lives", false},
        {"lives9", true}, {"_x", false},  {"XmlData", false}, {"xMLx", false},
        {"axml", true},   {"a-b", false}, {"a.b", false},     {"\u00e9t\u00e9", false},
        {"a b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Storage::IsValidSettingsName(QString::fromUtf8(c.name)), c.valid) << c.name;

    SettingsStringBasedDocument doc;
    // For a key that is not found, the name decides which exception is thrown: a name that breaks
    // the rule is reported as invalid, a proper one as missing. "9lives" and "lives9" differ in
    // nothing but the place of the digit.
    EXPECT_THROW(doc.GetNode("9lives"), Storage::InvalidSettingsName);
    EXPECT_THROW(doc.GetNode("lives9"), Storage::NotExistingSetting);
    EXPECT_THROW(doc.GetNode("XmlData"), Storage::InvalidSettingsName);
    EXPECT_THROW(doc.GetCollectionNode("9lives", 0), Storage::InvalidSettingsName);
    EXPECT_THROW(doc.GetCollectionNode("lives9", 0), Storage::NotExistingSetting);
    try
    {
        doc.GetNode("9lives");
    }
    catch (const Storage::InvalidSettingsName& e)
    {
        EXPECT_EQ(e.message(), "Invalid settings name error. (Setting name: '9lives')");
    }
}

// Names that XML does not allow would make the whole file unreadable: writes refuse them.
TEST(Settings, WritesRefuseNamesThatAreNoXmlNames)
{
    const char* const invalid[] = {"", "a b", "1abc", "-a", ".a", "a<b", "a&b", "a\"b", "a/b", "a\tb", "a=b"};
    for (const char* name : invalid)
    {
        // A fresh document for each name, so that an element left behind by one refusal cannot be
        // mistaken for the result of another.
        SettingsStringBasedDocument doc;
        const QString key = QString::fromUtf8(name);
        EXPECT_THROW(doc.Set(key, 1), Storage::InvalidSettingsName) << name;
        EXPECT_THROW(doc.AppendCollectionItem(key, 1), Storage::InvalidSettingsName) << name;
        EXPECT_THROW(doc.CreateNode(key), Storage::InvalidSettingsName) << name;
        EXPECT_THROW(doc.AppendCollectionNode(key), Storage::InvalidSettingsName) << name;
        // The refusal comes before the tree is touched, so no half-made element remains.
        EXPECT_TRUE(doc.GetChildrenNames().isEmpty()) << name;
    }
    // A high surrogate without its low partner is no character, even when a valid letter follows.
    EXPECT_FALSE(Storage::IsValidXmlName(QString(QChar(0xD800)) + QLatin1Char('a')));

    // Names outside the settings-name rule that XML allows are written and read back.
    const char* const valid[] = {"_x", "a-b.c", "\u00e9t\u00e9", "xmlData", "ns:item", "\u4e2d\u6587"};
    SettingsStringBasedDocument doc;
    for (const char* name : valid)
        doc.Set(QString::fromUtf8(name), QString::fromUtf8(name));
    // Each value equals its own key, so a mixed-up name shows as a wrong value. The empty default
    // below differs from each of them and cannot hide a key that was lost in the text.
    const SettingsStringBasedDocument copy(doc.GetContent());
    for (const char* name : valid)
        EXPECT_EQ(copy.Get<QString>(QString::fromUtf8(name), QString()), QString::fromUtf8(name)) << name;
}

TEST(Settings, ClassesOfChildren)
{
    SettingsStringBasedDocument doc;
    doc.Set("Gain", 1.0);
    doc.CreateNode("Plot")->SetClass("PlotSettings");
    doc.AppendCollectionNode("Shape")->SetClass("circle");
    doc.AppendCollectionNode("Shape")->SetClass("square");
    doc.AppendCollectionNode("Shape")->SetClass("square");
    EXPECT_EQ(doc.GetClass("Gain"), "double");
    EXPECT_EQ(doc.GetClass("Plot"), "PlotSettings");
    // Without an index the question is about a plain child, and with one it is about an item.
    // Asking in the wrong form, or for something missing, gives an empty class and no exception.
    EXPECT_EQ(doc.GetClass("Shape"), "");
    EXPECT_EQ(doc.GetClass("Missing"), "");
    EXPECT_EQ(doc.GetClass("Shape", 1), "square");
    EXPECT_EQ(doc.GetClass("Shape", 3), "");
    EXPECT_EQ(doc.GetClass("Plot", 0), "");

    const auto square = doc.findCollectionNode("Shape", "square");
    ASSERT_NE(square, nullptr);
    // The marker is written through the returned handle and looked for by index, which shows which
    // of the two squares was found.
    square->Set("Marker", 1);
    EXPECT_TRUE(doc.GetCollectionNode("Shape", 1)->Contains("Marker")) << "the first match is returned";
    EXPECT_FALSE(doc.GetCollectionNode("Shape", 2)->Contains("Marker"));
    EXPECT_EQ(doc.findCollectionNode("Shape", "triangle"), nullptr);
    // Plot has the right class but is a plain child, so it is no candidate.
    EXPECT_EQ(doc.findCollectionNode("Plot", "PlotSettings"), nullptr);

    // CreateNode replaces the plain child, with its subtree.
    doc.GetNode("Plot")->Set("Inner", 1);
    const auto fresh = doc.CreateNode("Plot");
    EXPECT_EQ(doc.Count("Plot"), 1u);
    EXPECT_EQ(fresh->GetClass(), "");
    EXPECT_FALSE(fresh->Contains("Inner"));
}

TEST(Settings, HandlesShareTheElement)
{
    SettingsStringBasedDocument doc;
    // The two handles are obtained in different ways, and each test step writes through one and
    // reads through the other.
    const auto first = doc.CreateNode("Node");
    const auto second = doc.GetNode("Node");
    first->SetClass("A");
    first->SetVersion(3);
    second->Set("X", 1);
    EXPECT_EQ(second->GetClass(), "A");
    EXPECT_EQ(second->GetVersion(), 3u);
    EXPECT_TRUE(first->Contains("X"));
    EXPECT_TRUE(second->IsClass("A"));
    EXPECT_FALSE(second->IsClass("a"));
    EXPECT_EQ(second->GetDocImpl(), nullptr);

    // Clear removes the children and keeps the element's own attributes.
    first->Set("Y", 2);
    // The version and class must survive, because a type that clears its node before writing again
    // may not set them anew.
    first->Clear();
    EXPECT_TRUE(second->GetChildrenNames().isEmpty());
    EXPECT_EQ(second->GetClass(), "A");
    EXPECT_EQ(second->GetVersion(), 3u);
}

TEST(Settings, VersionsThatAreNoNumbersReadAsZero)
{
    // Not a number, negative, absent, and the largest 32-bit value, which must come through
    // without being cut or read as negative.
    const SettingsStringBasedDocument doc(
        QStringLiteral("<root><A version=\"x\"/><B version=\"-1\"/><C/><D version=\"4294967295\"/></root>"));
    EXPECT_EQ(doc.GetNode("A")->GetVersion(), 0u);
    EXPECT_EQ(doc.GetNode("B")->GetVersion(), 0u);
    EXPECT_EQ(doc.GetNode("C")->GetVersion(), 0u);
    EXPECT_EQ(doc.GetNode("D")->GetVersion(), 4294967295u);
}

TEST(Settings, ElementToString)
{
    SettingsStringBasedDocument doc;
    const auto node = doc.CreateNode("Plot");
    node->SetClass("PlotSettings");
    node->Set("Gain", 2.5);
    // Axis is created without a class, so its tag has no class attribute. Elements without
    // children are closed in place.
    node->CreateNode("Axis")->Set("Min", 0);
    EXPECT_EQ(node->ToString(), "<Plot class=\"PlotSettings\">\n"
                                " <Gain class=\"double\" value=\"2.5\" />\n"
                                " <Axis>\n"
                                "  <Min class=\"int32\" value=\"0\" />\n"
                                " </Axis>\n"
                                "</Plot>");
}

// A persistent type with member functions, and one with free functions.
struct Member
{
    int a = 0;
    QString b;
    // Class and version are set on the node itself and the fields become its children, so the type
    // describes itself to a later reader.
    void SerializeTo(Settings& node) const
    {
        node.SetClass("Member");
        node.SetVersion(1);
        node.Set("A", a);
        node.Set("B", b);
    }
    void DeserializeFrom(const Settings& node)
    {
        // A foreign class leaves the object as it was, so the caller's initial values remain.
        if (!node.IsClass("Member"))
            return;
        // The fallbacks -1 and "none" differ from the initial values, which tells a missing child
        // apart from a read that returned early.
        a = node.Get("A", -1);
        // The type is named because the literal would not be deduced as QString.
        b = node.Get<QString>("B", "none");
    }
    bool operator==(const Member&) const = default;
};
} // namespace

namespace Free
{
struct Pair
{
    double x = 0;
    double y = 0;
    bool operator==(const Pair&) const = default;
};
} // namespace Free

namespace Storage
{
// Placed in the namespace of Settings, where argument-dependent lookup on the node finds it
// although Pair belongs to another namespace. DeserializeFrom below is its counterpart and must
// use the same keys.
Settings& SerializeTo(Settings& node, const Free::Pair& value)
{
    node.SetClass("pair");
    node.Set("x", value.x);
    node.Set("y", value.y);
    return node;
}

// The class is not checked here, in contrast to Member. An absent coordinate becomes 0, whatever
// the target held.
void DeserializeFrom(const Settings& node, Free::Pair& value)
{
    value.x = node.Get("x", 0.0);
    value.y = node.Get("y", 0.0);
}
} // namespace Storage

namespace
{
TEST(Settings, CompoundValues)
{
    SettingsStringBasedDocument doc;
    const Member member{5, "five"};
    const Free::Pair pair{1.5, -2.5};
    doc.Set("M", member);
    doc.Set("P", pair);
    EXPECT_EQ(doc.GetClass("M"), "Member");
    EXPECT_EQ(doc.GetNode("M")->GetVersion(), 1u);
    EXPECT_EQ(doc.Get("M", Member{}), member);
    EXPECT_EQ(doc.Get("P", Free::Pair{}), pair);
    // The caller's default comes back whole, not mixed with the fallbacks inside DeserializeFrom,
    // because there is no node to read from.
    EXPECT_EQ(doc.Get("Missing", Member{9, "nine"}), (Member{9, "nine"}));

    // Set_Detail replaces a plain child: still one element afterwards.
    doc.Set("M", Member{6, "six"});
    EXPECT_EQ(doc.Count("M"), 1u);
    EXPECT_EQ(doc.Get("M", Member{}).a, 6);

    // Read keeps the target on a missing key and reports it.
    Member target{1, "one"};
    doc.Read("Missing", target);
    EXPECT_EQ(target, (Member{1, "one"}));
    EXPECT_TRUE(doc.HasReports());
    doc.Read("M", target);
    EXPECT_EQ(target, (Member{6, "six"}));
    int number = 3;
    doc.Read("Missing", number);
    EXPECT_EQ(number, 3);

    // Compound items: appended to collections, refused beside a plain setting.
    doc.AppendCollectionItem("List", Free::Pair{1, 2});
    doc.AppendCollectionItem("List", Free::Pair{3, 4});
    EXPECT_EQ(doc.GetCollectionItem<Free::Pair>("List", 1), (Free::Pair{3, 4}));
    // Past the end, a compound type gives a default-made object, as a primitive gives 0.
    EXPECT_EQ(doc.GetCollectionItem<Free::Pair>("List", 2), Free::Pair{});
    // Dropped without an exception; the count shows that the plain element stands alone as before.
    doc.AppendCollectionItem("P", Free::Pair{7, 8});
    EXPECT_EQ(doc.Count("P"), 1u);

    // Set_Detail under a collection key keeps the items and adds a plain child
    // that the plain lookup never finds.
    doc.Set("List", Free::Pair{5, 6});
    // Two items and the added plain child. The lookup meets an item first and throws, even though
    // a default is given, so the value just written cannot be read back by its key.
    EXPECT_EQ(doc.Count("List"), 3u);
    EXPECT_THROW(doc.Get("List", Free::Pair{}), Storage::NotExistingSetting);
}
} // namespace
