/*
 * Covers what the node kinds of the parameter tree have in common: dumps, change signals,
 * comparison, casts and type names. Most checks go through a concrete kind such as a category or a
 * boolean, since the shared behaviour shows up there. Several tests run a table of cases through
 * one loop, so a new kind or enumeration value is covered by adding a row. The expected strings
 * are exact, and a changed type name or dump format shows up here first.
 */
#include "Core/Common/Parameter/Tree.h"

#include "Core/Common/ThrownMessage.h"
#include "Core/Common/Parameter/SignalRecorder.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace RTE::Parameter;
using ParameterTest::Events;
using ParameterTest::SignalRecorder;
using TestSupport::thrownMessage;

namespace
{
// Runs a value through its stream operator, so nodes and the two enumerations can be compared as
// text.
template <typename T>
std::string streamed(const T& value)
{
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

TEST(ParameterNode, DumpOfDefaultNodeAndEnumerationTexts)
{
    C_Category node;
    // A category built directly has the undefined access mode; one from CreateCategory is
    // ReadWrite, as the Latin-1 test below shows.
    EXPECT_EQ(node.dump(), "Name:  Label:  Tooltip:  Access: UndefinedAccesMode Visibility: Visible4Customer");
    EXPECT_EQ(streamed(node), node.dump());
    EXPECT_TRUE(node.toString().isEmpty());

    // The named access modes run from 1 to 3, so 0 and 4 test the values just outside on either
    // side.
    const std::vector<std::pair<int, std::string>> modes{{0, "E_AccessMode: I am confused!"},
                                                         {1, "ReadOnly"},
                                                         {2, "ReadWrite"},
                                                         {3, "UndefinedAccesMode"},
                                                         {4, "E_AccessMode: I am confused!"}};
    for (const auto& [value, text] : modes)
    {
        EXPECT_EQ(streamed(static_cast<E_AccessMode>(value)), text) << value;
        // The setter stores numbers outside the named ones unchanged, and just the text falls back
        // to the confused message.
        node.SetAccessMode(static_cast<E_AccessMode>(value));
        EXPECT_EQ(node.GetAccessMode(), static_cast<E_AccessMode>(value));
        // Access stands in the middle of the dump, so the search includes the start of the next
        // field. Without it, a longer text beginning the same way would pass too.
        EXPECT_NE(node.dump().find("Access: " + text + " Visibility"), std::string::npos) << value;
    }
    // Visibility levels start at 0, not 1, so the outside neighbours are -1 and 3.
    const std::vector<std::pair<int, std::string>> levels{{0, "Visible4Customer"},
                                                          {1, "Visible4Service"},
                                                          {2, "Visible4Developer"},
                                                          {3, "E_VisibilityLevel: I am confused!"},
                                                          {-1, "E_VisibilityLevel: I am confused!"}};
    for (const auto& [value, text] : levels)
    {
        EXPECT_EQ(streamed(static_cast<E_VisibilityLevel>(value)), text) << value;
        node.SetVisibilityLevel(static_cast<E_VisibilityLevel>(value));
        EXPECT_TRUE(node.dump().ends_with("Visibility: " + text)) << value;
    }
}

TEST(ParameterNode, DumpConvertsTextsToLatin1)
{
    auto node = CreateCategory(QStringLiteral("n\u00e4me"), QStringLiteral("L"), QStringLiteral("\u20ac"));
    // The umlaut becomes the single byte E4, and the euro sign, which Latin-1 does not have,
    // becomes a question mark. The hex escape ends before the m because m is not a hex digit.
    EXPECT_EQ(node->dump(), "Name: n\xe4me Label: L Tooltip: ? Access: ReadWrite Visibility: Visible4Customer");
}

TEST(ParameterNode, TextSettersNotifyOnlyRealChanges)
{
    using Setter = void (C_Node::*)(QString);
    // Pairs each text setter with its getter as member pointers, which lets one loop check name,
    // label and description alike.
    const std::vector<std::pair<Setter, const QString& (C_Node::*)() const>> setters{
        {&C_Node::SetName, &C_Node::GetName},
        {&C_Node::SetLabel, &C_Node::GetLabel},
        {&C_Node::SetDescription, &C_Node::GetDescription}};
    for (const auto& [set, get] : setters)
    {
        // All three texts start as "b", so the first call below changes nothing whichever setter
        // is being tried. A new node for each round keeps the rounds independent.
        auto node = CreateBool(QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("b"), ReadWrite, true,
                               C_Bool::EditorCheckBox);
        SignalRecorder recorder;
        recorder.watch(*node);
        ((*node).*set)(QStringLiteral("b"));
        EXPECT_TRUE(recorder.events.empty());
        ((*node).*set)(QStringLiteral("B"));
        EXPECT_EQ(((*node).*get)(), QStringLiteral("B"));
        // A changed text is reported as a change of the whole node, so the typed signal is sent
        // again with the unchanged value true.
        EXPECT_EQ(recorder.events, (Events{"ValueChanged()", "ValueChanged(true)"}));
    }
}

TEST(ParameterNode, AccessAndVisibilityReportGeneralChangeFirst)
{
    auto node = CreateBool(QStringLiteral("b"), false);
    SignalRecorder recorder;
    recorder.watch(*node);

    node->SetAccessMode(ReadOnly);
    // The general and typed signals come before the specific one, which carries the number of the
    // new mode, 1 for ReadOnly. Visibility below follows the same order, with 2 for
    // Visible4Developer.
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()", "ValueChanged(false)", "AccessModeChanged(1)"}));
    recorder.clear();
    node->SetAccessMode(ReadOnly);
    EXPECT_TRUE(recorder.events.empty());

    node->SetVisibilityLevel(Visible4Developer);
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()", "ValueChanged(false)", "VisibilityLevelChanged(2)"}));
    recorder.clear();
    node->SetVisibilityLevel(Visible4Developer);
    EXPECT_TRUE(recorder.events.empty());
}

TEST(ParameterNode, DisabledSignalsChangeStateSilentlyAndAreNotReplayed)
{
    auto node = CreateBool(QStringLiteral("b"), false);
    SignalRecorder recorder;
    recorder.watch(*node);
    node->EnableSignals(false);
    EXPECT_FALSE(node->AreSignalsEnabled());
    node->SetName(QStringLiteral("other"));
    node->SetAccessMode(ReadOnly);
    node->SetVisibilityLevel(Visible4Service);
    node->SetValue(true);
    // An explicit request to notify is suppressed as well, not just the signals sent by setters.
    node->NotifyValueChanged();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(node->GetName(), QStringLiteral("other"));
    EXPECT_TRUE(node->GetValue());

    node->EnableSignals(true);
    EXPECT_TRUE(recorder.events.empty());
    // The value was set to true while signals were off, so false is a real change. It is reported
    // alone: the silent changes are lost to listeners, who must read the state again after
    // enabling.
    node->SetValue(false);
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()", "ValueChanged(false)"}));
}

TEST(ParameterNode, PreferredEditorNeverNotifies)
{
    auto node = CreateBool(QStringLiteral("b"), false);
    SignalRecorder recorder;
    recorder.watch(*node);
    node->SetPreferredEditor(C_Bool::EditorComboBox);
    // The editor is set by an enumeration value but read back as its name.
    EXPECT_EQ(node->GetPreferredEditor(), QStringLiteral("ComboBox"));
    EXPECT_TRUE(recorder.events.empty());
}

TEST(ParameterNode, BaseComparisonIgnoresKindButKindsDoNot)
{
    // The flag and the number agree in every field that nodes share, so their kind is what tells
    // them apart.
    auto flag = CreateBool(QStringLiteral("x"), QStringLiteral("L"), QStringLiteral("D"), ReadWrite, false,
                           C_Bool::EditorCheckBox);
    auto number = CreateInteger(QStringLiteral("x"), QStringLiteral("L"), QStringLiteral("D"), ReadWrite, 0, 0, 0,
                                C_Integer::EditorSlider);
    // The qualified call skips the override of the kind and compares the shared node fields alone,
    // which match.
    EXPECT_TRUE(flag->C_Node::operator==(*number));
    // Called as members: under C++20 rewriting, == between two different kinds is ambiguous.
    EXPECT_FALSE(flag->operator==(*number));
    EXPECT_FALSE(number->operator==(*flag));
    EXPECT_TRUE(*flag == *flag);

    // Neither the preferred editor nor the signals flag takes part.
    auto other = CreateBool(QStringLiteral("x"), QStringLiteral("L"), QStringLiteral("D"), ReadWrite, false,
                            C_Bool::EditorComboBox);
    other->EnableSignals(false);
    EXPECT_TRUE(*flag == *other);
    other->SetVisibilityLevel(Visible4Service);
    EXPECT_FALSE(*flag == *other);
}

TEST(ParameterNode, CastsShareOwnershipOrNameBothKinds)
{
    std::shared_ptr<C_Node> category = CreateCategory(QStringLiteral("c"), {}, {});
    const auto same = CastToCategory(category);
    EXPECT_EQ(same.get(), category.get());
    // The cast result is a second owner of the same object, so it keeps the node alive by itself.
    EXPECT_EQ(category.use_count(), 2);

    using Cast = std::function<void(std::shared_ptr<C_Node>)>;
    // Each cast returns a different type. The lambdas drop the result, so all of them fit one
    // function type and can sit in a table.
    const std::vector<std::pair<Cast, QString>> casts{{[](auto n) { CastToAction(n); }, "Action"},
                                                      {[](auto n) { CastToBool(n); }, "Bool"},
                                                      {[](auto n) { CastToList(n); }, "List"},
                                                      {[](auto n) { CastToDouble(n); }, "Double"},
                                                      {[](auto n) { CastToInteger(n); }, "Integer"},
                                                      {[](auto n) { CastToDoubleList(n); }, "DoubleList"},
                                                      {[](auto n) { CastToIntegerList(n); }, "IntegerList"},
                                                      {[](auto n) { CastToEnumeration(n); }, "Enumeration"},
                                                      {[](auto n) { CastToText(n); }, "Text"},
                                                      {[](auto n) { CastToTextList(n); }, "TextList"}};
    for (const auto& [cast, kind] : casts)
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { cast(category); }),
                  QStringLiteral("Cannot cast Category to %1.").arg(kind));
    // Kept out of the table because this cast fails with VerificationFailed, although its message
    // has the same form.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { CastToEnumerationEntry(category); }),
              QStringLiteral("Cannot cast Category to EnumerationEntry."));
    EXPECT_EQ(thrownMessage<RTE::Exception>([] { CastToCategory(CreateBool(QStringLiteral("b"), true)); }),
              QStringLiteral("Cannot cast Bool to Category."));
    // Null is refused like a wrong kind. There is no type to name, which leaves the two spaces in
    // the message.
    EXPECT_EQ(thrownMessage<RTE::Exception>([] { CastToBool(nullptr); }), QStringLiteral("Cannot cast  to Bool."));
    // Still the original and the one successful cast: the failed casts left no owner behind.
    EXPECT_EQ(category.use_count(), 2);
}

TEST(ParameterNode, TypeNamesAndMetaObjects)
{
    // One expected name is checked against both the virtual and the static type name. The class
    // name is separate because it comes from Qt's meta object.
    struct Row
    {
        std::shared_ptr<C_Node> node;
        QString typeName;
        QString staticTypeName;
        const char* className;
    };
    // Category, list and action report C_Node as their class name: Qt returns the nearest class
    // with a meta object of its own. Code that tells kinds apart must therefore use the type name.
    // The list gets no allocator, which is fine as long as nothing is copied into it.
    const std::vector<Row> rows{
        {std::make_shared<C_Category>(), "Category", C_Category::GetStaticTypeName(), "RTE::Parameter::C_Node"},
        {std::make_shared<C_List>(nullptr), "List", C_List::GetStaticTypeName(), "RTE::Parameter::C_Node"},
        {std::make_shared<C_Action>(true), "Action", C_Action::GetStaticTypeName(), "RTE::Parameter::C_Node"},
        {std::make_shared<C_Bool>(), "Bool", C_Bool::GetStaticTypeName(), "RTE::Parameter::C_Bool"},
        {std::make_shared<C_Double>(), "Double", C_Double::GetStaticTypeName(), "RTE::Parameter::C_Double"},
        {std::make_shared<C_Integer>(), "Integer", C_Integer::GetStaticTypeName(), "RTE::Parameter::C_Integer"},
        {std::make_shared<C_DoubleList>(), "DoubleList", C_DoubleList::GetStaticTypeName(),
         "RTE::Parameter::C_DoubleList"},
        {std::make_shared<C_IntegerList>(), "IntegerList", C_IntegerList::GetStaticTypeName(),
         "RTE::Parameter::C_IntegerList"},
        {std::make_shared<C_Enumeration>(), "Enumeration", C_Enumeration::GetStaticTypeName(),
         "RTE::Parameter::C_Enumeration"},
        {CreateEnumerationEntry(QStringLiteral("e")), "EnumerationEntry", C_EnumerationEntry::GetStaticTypeName(),
         "RTE::Parameter::C_EnumerationEntry"},
        {std::make_shared<C_Text>(), "Text", C_Text::GetStaticTypeName(), "RTE::Parameter::C_Text"},
        {std::make_shared<C_TextList>(), "TextList", C_TextList::GetStaticTypeName(), "RTE::Parameter::C_TextList"}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.node->GetTypeName(), row.typeName);
        EXPECT_EQ(row.staticTypeName, row.typeName);
        EXPECT_STREQ(row.node->metaObject()->className(), row.className) << row.typeName.toStdString();
    }
    EXPECT_EQ(C_Node::GetStaticTypeName(), QStringLiteral("Node"));
    // Doubles do not derive from the node directly; a shared numeric base lies between.
    EXPECT_STREQ(C_Double::staticMetaObject.superClass()->className(), "RTE::Parameter::C_NumericValueBase");

    // Looks the types up by string, which works just for names known to Qt's meta type system.
    // Renaming or dropping a registration would break such a lookup at run time, not at compile
    // time.
    for (const char* name :
         {"RTE::Parameter::Node", "RTE::Parameter::E_AccessMode", "RTE::Parameter::E_VisibilityLevel",
          "RTE::Parameter::Bool", "RTE::Parameter::Double", "RTE::Parameter::DoubleRange", "RTE::Parameter::Integer",
          "RTE::Parameter::IntegerRange", "RTE::Parameter::DoubleList", "RTE::Parameter::IntegerList",
          "RTE::Parameter::Enumeration", "RTE::Parameter::EnumerationEntry", "RTE::Parameter::EnumerationEntries",
          "int64_t", "RTE::Parameter::Text", "RTE::Parameter::TextList"})
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;
    // The range name must resolve to the very same type as the template instance, not to a second
    // registration beside it.
    EXPECT_EQ(QMetaType::fromName("RTE::Parameter::DoubleRange"), QMetaType::fromType<RTE::RangeT<double>>());
}
} // namespace
