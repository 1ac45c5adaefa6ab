/*
 * Tests that parameter nodes and trees survive being written to settings documents and read back,
 * and that failures leave a known state. A broad sample tree goes through the XML text and is
 * compared field by field with what comes back; other tests fix the exact document form. Documents
 * filled by hand cover missing keys, foreign classes and values that cannot be accepted. Reading
 * assigns to the shared pointer it is given, and that pointer may hold a partly filled object
 * after an exception, which several tests inspect.
 */
#include "Core/Common/Parameter/ParameterStorage.h"

#include "Core/Common/SettingsContainers.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/Common/ThrownMessage.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>

using namespace RTE::Parameter;
using Storage::Settings;
using Storage::SettingsDocument;
using TestSupport::thrownMessage;

namespace
{
constexpr long long IntegerLowest = std::numeric_limits<long long>::min();
constexpr long long IntegerHighest = std::numeric_limits<long long>::max();
constexpr double DoubleLargest = std::numeric_limits<double>::max();

//! A node kind that the persistence does not know.
class Foreign : public C_Node
{
public:
    // The writer registry has no entry for this name. It comes back as the message of the
    // UnsupportedNodeTypeError.
    QString GetTypeName() const override { return QStringLiteral("Foreign"); }
    void CopyValues(std::shared_ptr<C_Node>) override {}
    void NotifyValueChangedWithValue() override {}
};

//! Compares everything that is stored, field by field: the nodes' operator== ignores the
//! values of lists, actions and enumerations, so it cannot tell a faithful read from a lossy one.
void expectSameStoredState(const C_Node& expected, const C_Node& actual, const std::string& where)
{
    SCOPED_TRACE(where);
    // The casts to references below throw when the kinds differ, so the type names are settled
    // first. A failed assertion leaves only this call; the caller goes on with the next node.
    ASSERT_EQ(actual.GetTypeName(), expected.GetTypeName());
    EXPECT_EQ(actual.GetName(), expected.GetName());
    EXPECT_EQ(actual.GetLabel(), expected.GetLabel());
    EXPECT_EQ(actual.GetDescription(), expected.GetDescription());
    EXPECT_EQ(actual.GetAccessMode(), expected.GetAccessMode());
    EXPECT_EQ(actual.GetVisibilityLevel(), expected.GetVisibilityLevel());
    // The path grows with each level, so a failure deep in the tree is reported with a place such
    // as "Root..Mixed[1]", given that the root category has an empty name.
    const std::string path = where + "." + expected.GetName().toStdString();
    if (auto e = dynamic_cast<const C_Category*>(&expected))
    {
        const auto mine = e->GetChildList();
        const auto theirs = dynamic_cast<const C_Category&>(actual).GetChildList();
        // The loop advances a second iterator without an end check, so equal sizes have to be
        // assured before it starts.
        ASSERT_EQ(theirs.size(), mine.size());
        auto it = theirs.begin();
        for (const auto& child : mine)
            expectSameStoredState(*child, **it++, path);
    }
    else if (auto e = dynamic_cast<const C_List*>(&expected))
    {
        const auto& a = dynamic_cast<const C_List&>(actual);
        // The same holds here: GetAt is called on both lists with indexes that are taken from the
        // expected one.
        ASSERT_EQ(a.GetLength(), e->GetLength());
        for (unsigned int i = 0; i < e->GetLength(); ++i)
            expectSameStoredState(*e->GetAt(i), *a.GetAt(i), path + "[" + std::to_string(i) + "]");
    }
    else if (auto e = dynamic_cast<const C_Bool*>(&expected))
        EXPECT_EQ(dynamic_cast<const C_Bool&>(actual).GetValue(), e->GetValue());
    else if (auto e = dynamic_cast<const C_Integer*>(&expected))
    {
        const auto& a = dynamic_cast<const C_Integer&>(actual);
        EXPECT_EQ(a.GetValue(), e->GetValue());
        EXPECT_EQ(a.GetRange(), e->GetRange());
        EXPECT_EQ(a.GetStep(), e->GetStep());
    }
    else if (auto e = dynamic_cast<const C_Double*>(&expected))
    {
        // The precision is left out because it is not stored; a reader gives its own.
        const auto& a = dynamic_cast<const C_Double&>(actual);
        EXPECT_EQ(a.GetValue(), e->GetValue());
        EXPECT_EQ(a.GetRange(), e->GetRange());
        EXPECT_EQ(a.GetStep(), e->GetStep());
    }
    else if (auto e = dynamic_cast<const C_IntegerList*>(&expected))
    {
        // Number lists are stored with their values and bounds but without a step, so there is no
        // step to compare.
        const auto& a = dynamic_cast<const C_IntegerList&>(actual);
        EXPECT_EQ(a.GetValues(), e->GetValues());
        EXPECT_EQ(a.GetRange(), e->GetRange());
    }
    else if (auto e = dynamic_cast<const C_DoubleList*>(&expected))
    {
        const auto& a = dynamic_cast<const C_DoubleList&>(actual);
        EXPECT_EQ(a.GetValues(), e->GetValues());
        EXPECT_EQ(a.GetRange(), e->GetRange());
    }
    else if (auto e = dynamic_cast<const C_Text*>(&expected))
        EXPECT_EQ(dynamic_cast<const C_Text&>(actual).GetValue(), e->GetValue());
    else if (auto e = dynamic_cast<const C_TextList*>(&expected))
        EXPECT_EQ(dynamic_cast<const C_TextList&>(actual).GetValues(), e->GetValues());
    else if (auto e = dynamic_cast<const C_EnumerationEntry*>(&expected))
        EXPECT_EQ(dynamic_cast<const C_EnumerationEntry&>(actual).GetValue(), e->GetValue());
    else if (auto e = dynamic_cast<const C_Enumeration*>(&expected))
    {
        const auto& a = dynamic_cast<const C_Enumeration&>(actual);
        ASSERT_EQ(a.GetEntries().size(), e->GetEntries().size());
        auto it = a.GetEntries().begin();
        for (const auto& entry : e->GetEntries())
            expectSameStoredState(*entry, **it++, path);
        // This is also reached for an enumeration without entries, so GetCurrentEntry has to
        // return an entry object even when nothing is chosen.
        EXPECT_EQ(a.GetCurrentEntry()->GetName(), e->GetCurrentEntry()->GetName());
        EXPECT_EQ(a.IsCurrentEntryInvalid(), e->IsCurrentEntryInvalid());
    }
    else
        EXPECT_TRUE(dynamic_cast<const C_Action*>(&expected)) << "kind not compared";
}

void expectSameTree(const C_Tree& expected, const C_Tree& actual)
{
    expectSameStoredState(*expected.GetRootCategory(), *actual.GetRootCategory(), "Root");
}

// The entries are M1, M2 and M3 with the values 10, 20 and 30. The choice is made by value, so 30
// selects M3. Without it the enumeration is left in its invalid state on purpose, which must be
// stored as well.
std::shared_ptr<C_Enumeration> method(bool chosen)
{
    auto e = CreateEnumeration(QStringLiteral("Method"), QStringLiteral("Method"), QStringLiteral("How"),
                               C_Enumeration::EditorListView);
    for (long long v : {1, 2, 3})
    {
        auto entry = Private::CreateEnumerationEntry(QStringLiteral("M%1").arg(v), QStringLiteral("Label %1").arg(v),
                                                     QStringLiteral("Tip"), v * 10);
        // The three entries get the levels 0, 1 and 2, so a reader that dropped the level of an
        // entry would be noticed.
        entry->SetVisibilityLevel(static_cast<E_VisibilityLevel>(v - 1));
        e->AddEntry(entry);
    }
    if (chosen)
        e->SetCurrentEntry(30LL);
    else
        e->SetCurrentEntryInvalid();
    return e;
}

//! A tree with every node kind, unusual values included.
std::shared_ptr<C_Tree> everyKind()
{
    auto tree = CreateTree();
    // The label holds characters that have to be escaped in XML, and the description holds a tab,
    // which an XML reader turns into a space if it stands unescaped in an attribute.
    auto general =
        CreateCategory(QStringLiteral("General"), QStringLiteral("General <&\">"), QStringLiteral("Tabs\there"));
    general->SetVisibilityLevel(Visible4Service);
    general->AddChild(
        CreateBool(QStringLiteral("Enabled"), QStringLiteral("On"), {}, ReadOnly, true, C_Bool::EditorComboBox));
    general->AddChild(CreateInteger(QStringLiteral("Count"), QStringLiteral("Count"), {}, ReadWrite, -3, -10, 10,
                                    C_Integer::EditorSlider));
    // This reaches Count through the end of the list, so it has to follow directly after Count was
    // added.
    general->GetChildList().back()->SetVisibilityLevel(Visible4Developer);
    CastToInteger(general->GetChild(QStringLiteral("Count")))->SetStep(2);
    // The magnitude of the lowest integer does not fit a positive long long, so reading the digits
    // first and negating afterwards would overflow.
    general->AddChild(CreateInteger(QStringLiteral("Full"), IntegerLowest));
    // Fifteen digits would turn 0.1 + 0.2 into 0.3, and 1.0 / 3 would lose bits too. The precision
    // has to be 2, the one a reader gives, because comparing doubles includes the precision.
    auto gain = CreateDouble(QStringLiteral("Gain"), QStringLiteral("Gain"), QStringLiteral("dB"), ReadWrite, 0.1 + 0.2,
                             -0.5, 1e300, C_Double::EditorSpinBox, 2);
    gain->SetStep(1.0 / 3);
    general->AddChild(gain);
    // A value at the very end of the range: text rounded upwards would no longer read as a finite
    // number.
    general->AddChild(CreateDouble(QStringLiteral("Huge"), DoubleLargest));
    tree->AddChild(general);

    tree->AddChild(CreateIntegerList(QStringLiteral("Ids"), 3, {}, {}, ReadWrite, 99, 0, 10, {})); // outside its range
    auto weights =
        CreateDoubleList(QStringLiteral("Weights"), 2, {}, {}, ReadOnly, 0.25, -DoubleLargest, DoubleLargest, {}, 2);
    // The number is subnormal, smaller in magnitude than the smallest normal double of about
    // 2.2e-308, and must not be flushed to zero.
    weights->SetValue(1, -1e-310);
    tree->AddChild(weights);
    // Letters beyond ASCII test the encoding. The line break sits in an attribute value, where a
    // reader would make a space of it unless it is written escaped.
    tree->AddChild(CreateText(QStringLiteral("Title"), {}, {}, ReadWrite, QStringLiteral("\u00e9t\u00e9 \u20ac\nline"),
                              C_Text::EditorFileEdit));
    tree->AddChild(CreateTextList(QStringLiteral("Names"), 0, {}, {}, ReadWrite, {}, {}));
    // The empty text in the middle has to stay an element of its own; dropping it would shift the
    // following one.
    CastToTextList(tree->Get(QStringLiteral("Names")))->SetValues({"a b", "", "\u00fc"});
    tree->AddChild(method(true));
    tree->AddChild(
        CreateAction(QStringLiteral("Start"), QStringLiteral("Go"), {}, ReadWrite, C_Action::EditorPushButton));

    // Append takes nodes of different kinds although the allocator makes integers, so the stored
    // form has to name the class of each item.
    auto list = CreateList(QStringLiteral("Mixed"), {}, {}, [] { return CreateInteger(QString(), 0); }, {});
    list->Append(CreateInteger(QStringLiteral("first"), 5));
    list->Append(CreateBool(QStringLiteral("second"), true));
    list->Append(method(false));
    auto nested = CreateCategory(QStringLiteral("Nested"), {}, {});
    nested->AddChild(CreateText(QStringLiteral("Deep"), {}, {}, ReadWrite, QStringLiteral("deep"), {}));
    list->Append(nested);
    tree->AddChild(list);
    // An enumeration without entries has no choice to store, unlike the unchosen one in the list
    // above, which still has three.
    auto emptyEnumeration = CreateEnumeration(QStringLiteral("Nothing"), {}, {}, {});
    tree->AddChild(emptyEnumeration);
    return tree;
}

std::shared_ptr<C_Tree> roundTrip(const std::shared_ptr<C_Tree>& tree)
{
    SettingsDocument document;
    Storage::SerializeTo(document, tree);
    // Through the XML text, as a file would take it.
    Storage::SettingsStringBasedDocument reread(document.GetContent());
    // The pointer starts out null; the reader creates the tree.
    std::shared_ptr<C_Tree> result;
    Storage::DeserializeFrom(reread, result);
    return result;
}

TEST(ParameterStorage, EveryKindRoundTrips)
{
    const auto tree = everyKind();
    const auto back = roundTrip(tree);
    expectSameTree(*tree, *back);
    EXPECT_TRUE(*back == *tree); // holds here since every double has the precision a reader gives
    // A second round trip gives the same text.
    SettingsDocument first, second;
    Storage::SerializeTo(first, tree);
    Storage::SerializeTo(second, back);
    // Comparing the texts also covers stored details that the comparison by fields does not look
    // at.
    EXPECT_EQ(second.GetContent(), first.GetContent());
}

TEST(ParameterStorage, ReadNodesCarryTheEditorsAndDefaultsOfTheirReaders)
{
    const auto back = roundTrip(everyKind());
    struct Row
    {
        const char* path;
        const char* editor;
    };
    // The editors are not stored. Enabled was built with a combo box and Count with a slider, yet
    // both come back with the editor their reader chooses.
    for (const Row& row :
         {Row{"General.Enabled", "CheckBox"}, Row{"General.Count", "SpinBox"}, Row{"General.Gain", "SpinBox"},
          Row{"Ids", "LineEdit"}, Row{"Weights", "LineEdit"}, Row{"Title", "LineEdit"}, Row{"Names", "LineEdit"},
          Row{"Method", "ComboBox"}, Row{"Start", "PushButton"}, Row{"Mixed", "LineEdit"}, Row{"General", ""}})
        EXPECT_EQ(back->Get(QString::fromLatin1(row.path))->GetPreferredEditor(), QString::fromLatin1(row.editor))
            << row.path;
    // The precision is not stored.
    SettingsDocument precise;
    Storage::SerializeTo(precise, CreateDouble(QStringLiteral("p"), {}, {}, ReadWrite, 1, 0, 2, {}, 5));
    std::shared_ptr<C_Double> imprecise;
    Storage::DeserializeFrom(precise, imprecise);
    EXPECT_EQ(imprecise->GetPrecision(), 2u);
    EXPECT_EQ(back->GetDoubleList(QStringLiteral("Weights"))->GetPrecision(), 2u);
    // An action is stored with just the common fields, so nothing that could be executed comes
    // back with it.
    EXPECT_FALSE(back->GetAction(QStringLiteral("Start"))->IsExecutable());

    auto list = back->GetList(QStringLiteral("Mixed"));
    // Copying an empty list first removes the elements that were read, so the next copy has to
    // make new ones with the list's own allocator. That shows in the first element, which has the
    // value 5 but no longer the name "first".
    list->CopyValues(CreateList(QStringLiteral("x"), {}, {}, nullptr, {}));
    list->CopyValues(roundTrip(everyKind())->GetList(QStringLiteral("Mixed")));
    EXPECT_EQ(list->GetAt(0)->GetTypeName(), QStringLiteral("Integer")); // the allocator makes integers
    EXPECT_EQ(list->GetAt(0)->GetName(), QString());
    EXPECT_EQ(CastToInteger(list->GetAt(0))->GetValue(), 5);
}

TEST(ParameterStorage, DocumentFormOfACameraCategoryWithStartAction)
{
    auto tree = CreateTree();
    auto camera = CreateCategory(QStringLiteral("Camera"), QStringLiteral("Cam"), {});
    camera->AddChild(CreateAction(QStringLiteral("Start"), {}, {}, ReadOnly, {}));
    tree->AddChild(camera);
    SettingsDocument document;
    Storage::SerializeTo(document, tree);
    // The whole text is fixed, including order and indentation. The root category is not written
    // as a node of its own: its children stand directly in the Root list. Access modes are stored
    // as numbers, with ReadOnly as 1, so renumbering that enumeration would change the meaning of
    // existing files.
    EXPECT_EQ(document.GetContent(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                    "<root class=\"ParameterTree\">\n"
                                                    "\t<Root version=\"1\" class=\"list\">\n"
                                                    "\t\t<item index=\"0\" class=\"Category\">\n"
                                                    "\t\t\t<Label class=\"string\" value=\"Cam\" />\n"
                                                    "\t\t\t<Name class=\"string\" value=\"Camera\" />\n"
                                                    "\t\t\t<Description class=\"string\" value=\"\" />\n"
                                                    "\t\t\t<AccessMode class=\"int32\" value=\"2\" />\n"
                                                    "\t\t\t<VisibilityLevel class=\"int32\" value=\"0\" />\n"
                                                    "\t\t\t<ChildList version=\"1\" class=\"list\">\n"
                                                    "\t\t\t\t<item index=\"0\" class=\"Action\">\n"
                                                    "\t\t\t\t\t<Label class=\"string\" value=\"\" />\n"
                                                    "\t\t\t\t\t<Name class=\"string\" value=\"Start\" />\n"
                                                    "\t\t\t\t\t<Description class=\"string\" value=\"\" />\n"
                                                    "\t\t\t\t\t<AccessMode class=\"int32\" value=\"1\" />\n"
                                                    "\t\t\t\t\t<VisibilityLevel class=\"int32\" value=\"0\" />\n"
                                                    "\t\t\t\t</item>\n"
                                                    "\t\t\t</ChildList>\n"
                                                    "\t\t</item>\n"
                                                    "\t</Root>\n"
                                                    "</root>"));

    // An empty tree still writes its Root list, just without items.
    SettingsDocument empty;
    Storage::SerializeTo(empty, CreateTree());
    EXPECT_EQ(empty.GetClass(QStringLiteral("Root")), QStringLiteral("list"));
    EXPECT_EQ(empty.GetNode(QStringLiteral("Root"))->Count(QStringLiteral("item")), 0u);
    // The pointer begins with a filled tree. Reading puts a new object in its place instead of
    // emptying the old one, so others who hold the old tree keep it unchanged.
    std::shared_ptr<C_Tree> back = tree;
    Storage::DeserializeFrom(empty, back);
    EXPECT_NE(back, tree);
    EXPECT_TRUE(back->empty());
}

TEST(ParameterStorage, ValueKeysOfEachKind)
{
    SettingsDocument integer;
    Storage::SerializeTo(integer, CreateInteger(QStringLiteral("i"), QStringLiteral("l"), {}, ReadWrite, 4, 0, 9, {}));
    EXPECT_EQ(integer.GetClass(), QStringLiteral("Integer"));
    // The common fields come first, then those of the kind. The list is compared in order, so
    // moving a key in the writer fails here.
    EXPECT_EQ(integer.GetChildrenNames(), (QStringList{"Label", "Name", "Description", "AccessMode", "VisibilityLevel",
                                                       "Value", "Min", "Max", "Step"}));
    EXPECT_EQ(integer.GetClass(QStringLiteral("Value")), QStringLiteral("int64"));

    SettingsDocument doubleList;
    Storage::SerializeTo(doubleList,
                         CreateDoubleList(QStringLiteral("d"), 2, {}, {}, ReadWrite, 0.1 + 0.2, 0, 1, {}, 3));
    // There is no key for the step, nor for the precision of 3 that the list was created with.
    EXPECT_EQ(doubleList.GetChildrenNames(),
              (QStringList{"Label", "Name", "Description", "AccessMode", "VisibilityLevel", "Values", "Min", "Max"}));
    const auto values = doubleList.GetNode(QStringLiteral("Values"));
    EXPECT_EQ(values->GetClass(), QStringLiteral("list"));
    EXPECT_EQ(values->GetVersion(), 1u);
    // Items are counted from 0, so this is the second of the two elements.
    EXPECT_EQ(values->GetClass(QStringLiteral("item"), 1), QStringLiteral("double"));
    // Doubles keep every bit: the shortest text that reads back exactly.
    EXPECT_EQ(values->GetCollectionNode(QStringLiteral("item"), 1)->GetValue(QStringLiteral("double")),
              QStringLiteral("0.30000000000000004"));

    SettingsDocument enumeration;
    Storage::SerializeTo(enumeration, method(true));
    EXPECT_EQ(enumeration.GetChildrenNames(), (QStringList{"Label", "Name", "Description", "AccessMode",
                                                           "VisibilityLevel", "Entries", "CurrentEntry"}));
    // The choice is stored as the name of the entry, not as its position or its value 30.
    EXPECT_EQ(enumeration.Get(QStringLiteral("CurrentEntry"), QString()), QStringLiteral("M3"));
    const auto entry = enumeration.GetNode(QStringLiteral("Entries"))->GetCollectionNode(QStringLiteral("item"), 2);
    EXPECT_EQ(entry->GetClass(), QStringLiteral("EnumerationEntry"));
    EXPECT_EQ(entry->Get(QStringLiteral("Value"), 0LL), 30);
    // The entry was created without an access mode and is stored as read-only.
    EXPECT_EQ(entry->Get(QStringLiteral("AccessMode"), 0), 1);
}

//! A settings node holding only the given class and keys.
std::unique_ptr<SettingsDocument> stored(
    const QString& className, const std::function<void(Settings&)>& fill = [](Settings&) {})
{
    // Callers dereference the returned pointer right in the call. The temporary lives until the
    // end of that full expression, so the document is still there while it is being read.
    auto document = std::make_unique<SettingsDocument>();
    document->SetClass(className);
    fill(*document);
    return document;
}

TEST(ParameterStorage, MissingKeysReadAsDefaults)
{
    std::shared_ptr<C_Integer> integer;
    // With no keys at all the range becomes the full one, and the value falls to its lower end
    // rather than to 0.
    Storage::DeserializeFrom(*stored(QStringLiteral("Integer")), integer);
    EXPECT_EQ(integer->GetRange(), RTE::RangeT<long long>(IntegerLowest, IntegerHighest));
    EXPECT_EQ(integer->GetValue(), IntegerLowest);
    EXPECT_EQ(integer->GetStep(), 1);
    EXPECT_TRUE(integer->GetName().isEmpty());
    // These are the defaults for missing keys: a writable node at the developer level.
    EXPECT_EQ(integer->GetAccessMode(), ReadWrite);
    EXPECT_EQ(integer->GetVisibilityLevel(), Visible4Developer);

    std::shared_ptr<C_Double> number;
    Storage::DeserializeFrom(*stored(QStringLiteral("Double")), number);
    // The double defaults are the limits of long long. The upper one, 2^63 - 1, has no exact
    // double and rounds up to 2^63, which is the number expected here.
    EXPECT_EQ(number->GetRange(), RTE::RangeT<double>(-9223372036854775808.0, 9223372036854775808.0));
    EXPECT_EQ(number->GetValue(), -9223372036854775808.0);
    EXPECT_EQ(number->GetStep(), 1.0);
    EXPECT_EQ(number->GetPrecision(), 2u);

    // The bounds are stored the wrong way round. The range is sorted to 5-10, but the missing
    // value defaults to the stored Min, so it becomes 10 and not the lower bound 5.
    Storage::DeserializeFrom(*stored(QStringLiteral("Integer"),
                                     [](Settings& s) {
                                         s.Set(QStringLiteral("Min"), 10LL);
                                         s.Set(QStringLiteral("Max"), 5LL);
                                     }),
                             integer);
    EXPECT_EQ(integer->GetRange(), RTE::RangeT<long long>(5, 10));
    EXPECT_EQ(integer->GetValue(), 10);

    std::shared_ptr<C_IntegerList> list;
    Storage::DeserializeFrom(*stored(QStringLiteral("IntegerList"),
                                     [](Settings& s) {
                                         s.Set(QStringLiteral("Values"), std::vector<long long>{1, 2, 3});
                                     }),
                             list);
    EXPECT_EQ(list->GetValues(), (std::vector<long long>{1, 2, 3}));
    EXPECT_EQ(list->GetRange(), RTE::RangeT<long long>(IntegerLowest, IntegerHighest));

    std::shared_ptr<C_TextList> texts;
    Storage::DeserializeFrom(*stored(QStringLiteral("TextList")), texts);
    EXPECT_EQ(texts->GetSize(), 0u);

    std::shared_ptr<C_Bool> flag;
    Storage::DeserializeFrom(
        *stored(QStringLiteral("Bool"), [](Settings& s) { s.Set(QStringLiteral("AccessMode"), 7); }), flag);
    // The stored number goes into the access mode unchanged.
    EXPECT_EQ(int(flag->GetAccessMode()), 7);
    EXPECT_FALSE(flag->GetValue());
}

TEST(ParameterStorage, ForeignClassesResetTheCommonFields)
{
    // The class is Text but the reader expects an integer. The name and access mode are therefore
    // not taken and fall back to their defaults, while the number keys are read whatever the class
    // says: range 3-8, value 4 and step 2.
    const auto textNode = stored(QStringLiteral("Text"), [](Settings& s) {
        s.Set(QStringLiteral("Name"), QStringLiteral("n"));
        s.Set(QStringLiteral("AccessMode"), 1);
        s.Set(QStringLiteral("Min"), 3LL);
        s.Set(QStringLiteral("Max"), 8LL);
        s.Set(QStringLiteral("Value"), 4LL);
        s.Set(QStringLiteral("Step"), 2LL);
    });
    std::shared_ptr<C_Integer> integer;
    Storage::DeserializeFrom(*textNode, integer);
    EXPECT_TRUE(integer->GetName().isEmpty());
    EXPECT_EQ(integer->GetAccessMode(), ReadWrite);
    EXPECT_EQ(integer->GetVisibilityLevel(), Visible4Developer);
    EXPECT_EQ(integer->GetRange(), RTE::RangeT<long long>(3, 8));
    EXPECT_EQ(integer->GetValue(), 4);
    EXPECT_EQ(integer->GetStep(), 2);

    SettingsDocument listDocument;
    auto list = CreateList(QStringLiteral("L"), QStringLiteral("label"), {}, nullptr, {});
    list->Append(CreateBool(QStringLiteral("b"), true));
    Storage::SerializeTo(listDocument, list);
    // The category exists before the read and has a name, so the test also covers a pointer that
    // is not null. The stored label belongs to another class and is not taken over.
    auto category = CreateCategory(QStringLiteral("old"), {}, {});
    Storage::DeserializeFrom(listDocument, category);
    EXPECT_TRUE(category->GetLabel().isEmpty());
    EXPECT_TRUE(category->empty()); // a list keeps its entries under "Items"

    std::shared_ptr<C_Tree> tree = CreateTree();
    tree->AddChild(CreateBool(QStringLiteral("b"), true));
    // The document has no Root key. That counts as a tree without children, not as an error, and
    // the earlier child is gone.
    Storage::DeserializeFrom(listDocument, tree);
    EXPECT_TRUE(tree->empty());
}

TEST(ParameterStorage, UnknownClassesAndKinds)
{
    // Three ways to have no reader: an unknown class, the name of the base kind, and an item
    // without any class. The error carries the class text, which is empty in the last case.
    for (const QString& itemClass : {QStringLiteral("Widget"), QStringLiteral("Node"), QString()})
    {
        SettingsDocument document;
        document.SetClass(QStringLiteral("ParameterTree"));
        auto root = document.CreateNode(QStringLiteral("Root"));
        root->SetVersion(1);
        root->SetClass(QStringLiteral("list"));
        auto item = root->AppendCollectionNode(QStringLiteral("item"));
        if (!itemClass.isEmpty())
            item->SetClass(itemClass);
        std::shared_ptr<C_Tree> tree;
        try
        {
            Storage::DeserializeFrom(document, tree);
            ADD_FAILURE() << itemClass.toStdString();
        }
        catch (const Storage::UnsupportedNodeTypeError& e)
        {
            EXPECT_EQ(e.message(), itemClass);
        }
        // The tree is created before its items are read, so it exists after the failure but has no
        // children.
        ASSERT_TRUE(tree);
        EXPECT_TRUE(tree->empty());
    }

    auto tree = CreateTree();
    tree->AddChild(std::make_shared<Foreign>());
    SettingsDocument document;
    EXPECT_EQ(thrownMessage<Storage::UnsupportedNodeTypeError>([&] { Storage::SerializeTo(document, tree); }),
              QStringLiteral("Foreign"));
    EXPECT_EQ(
        thrownMessage<Storage::EmptyObjectError>([&] { Storage::SerializeTo(document, std::shared_ptr<C_Tree>()); }),
        QStringLiteral("Empty object"));
    // The null check is not special to trees: a single node kind gives the same error.
    EXPECT_EQ(thrownMessage<Storage::EmptyObjectError>(
                  [&] { Storage::SerializeTo(document, std::shared_ptr<C_Enumeration>()); }),
              QStringLiteral("Empty object"));
    // Neither error is a storage error.
    EXPECT_FALSE((std::is_base_of_v<Storage::StorageError, Storage::EmptyObjectError>));
    // Code that catches StorageError therefore lets both of these errors pass.
    EXPECT_FALSE((std::is_base_of_v<Storage::StorageError, Storage::UnsupportedNodeTypeError>));

    const auto& writers = NodeSerializeToFunctorRegistry::Instance();
    const auto& readers = NodeDeserializeFromFunctorRegistry::Instance();
    for (const char* kind : {"Category", "Integer", "Double", "IntegerList", "DoubleList", "Text", "TextList", "Bool",
                             "EnumerationEntry", "Enumeration", "List", "Action"})
    {
        EXPECT_EQ(writers.count(QString::fromLatin1(kind)), 1u) << kind;
        EXPECT_EQ(readers.count(QString::fromLatin1(kind)), 1u) << kind;
    }
    // The loop names twelve kinds, so this shows that there are no further writers. A new kind
    // needs a writer, a reader and an update of the list and of this number.
    EXPECT_EQ(writers.size(), 12u);
    EXPECT_EQ(readers.count(QStringLiteral("Node")), 0u);
}

TEST(ParameterStorage, RepeatedChildNames)
{
    auto holder = CreateCategory(QStringLiteral("H"), {}, {});
    // SetChildList accepts two children of the same name, and so does the reader of a category.
    // AddChild of a tree refuses the second one.
    holder->SetChildList({CreateBool(QStringLiteral("d"), true), CreateInteger(QStringLiteral("d"), 2)});
    SettingsDocument document;
    Storage::SerializeTo(document, holder);
    std::shared_ptr<C_Category> back;
    Storage::DeserializeFrom(document, back);
    ASSERT_EQ(back->GetChildList().size(), 2u);
    EXPECT_EQ(back->GetChildList().back()->GetTypeName(), QStringLiteral("Integer"));

    // As the children of a tree the same pair is refused at the second.
    auto written = CreateTree();
    // CopyFromCategory brings the pair into the tree, and writing does not object. The conflict
    // shows only on reading, where the children are added one by one.
    written->CopyFromCategory(holder);
    SettingsDocument treeDocument;
    Storage::SerializeTo(treeDocument, written);
    std::shared_ptr<C_Tree> tree;
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { Storage::DeserializeFrom(treeDocument, tree); }),
              QStringLiteral("Cannot add child. This category already contains a child with the name d"));
    // The child added before the refused one stays in the tree, so after an exception the caller
    // holds a part of what was stored.
    EXPECT_EQ(tree->GetChildList().size(), 1u);
}

TEST(ParameterStorage, StoredValuesOutsideTheRange)
{
    // The value 20 lies outside the stored bounds 0 and 10. A scalar node refuses it on reading,
    // in contrast to the lists further down.
    const auto document = stored(QStringLiteral("Integer"), [](Settings& s) {
        s.Set(QStringLiteral("Name"), QStringLiteral("n"));
        s.Set(QStringLiteral("Value"), 20LL);
        s.Set(QStringLiteral("Min"), 0LL);
        s.Set(QStringLiteral("Max"), 10LL);
    });
    std::shared_ptr<C_Integer> integer;
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { Storage::DeserializeFrom(*document, integer); }),
              QStringLiteral("Value 20 out of range (0-10)"));
    ASSERT_TRUE(integer);
    // Name and range are already in place when the value is refused, so the node left behind is
    // set up except for its value.
    EXPECT_EQ(integer->GetName(), QStringLiteral("n"));
    EXPECT_EQ(integer->GetRange(), RTE::RangeT<long long>(0, 10));

    // A list may hold elements outside its range; they come back as they were.
    auto list = CreateDoubleList(QStringLiteral("L"), 3, {}, {}, ReadWrite, 50, 0, 10, {}, 2);
    // The fill value 50 is not checked against 0-10, but setting a single element is, so the
    // replacement has to be valid: the list is 50, 7, 50.
    list->SetValue(1, 7);
    SettingsDocument listDocument;
    Storage::SerializeTo(listDocument, list);
    std::shared_ptr<C_DoubleList> back;
    Storage::DeserializeFrom(listDocument, back);
    EXPECT_EQ(back->GetValues(), (std::vector<double>{50, 7, 50}));
    EXPECT_TRUE(*back == *list);
}

TEST(ParameterStorage, FifteenDigitBoundsOfOlderFilesReadBack)
{
    // Files written with fifteen significant digits hold the largest finite double as a text
    // that overflows; it reads as that double again, so full-range nodes stay readable.
    const auto document = stored(QStringLiteral("Double"), [](Settings& s) {
        // SetChild puts the number text in directly, so the document can hold digits that the
        // writer itself would not produce.
        s.SetChild(QStringLiteral("Value"), QStringLiteral("double"), QStringLiteral("0.3"), false, 0);
        // The largest double is about 1.7976931348623157e308. Rounded to fifteen digits it becomes
        // 1.79769313486232e308, which lies above it and would ordinarily overflow to infinity.
        s.SetChild(QStringLiteral("Min"), QStringLiteral("double"), QStringLiteral("-1.79769313486232e+308"), false, 0);
        s.SetChild(QStringLiteral("Max"), QStringLiteral("double"), QStringLiteral("1.79769313486232e+308"), false, 0);
        s.SetChild(QStringLiteral("Step"), QStringLiteral("double"), QStringLiteral("garbage"), false, 0);
    });
    std::shared_ptr<C_Double> number;
    Storage::DeserializeFrom(*document, number);
    EXPECT_EQ(number->GetRange(), RTE::RangeT<double>(-DoubleLargest, DoubleLargest));
    EXPECT_EQ(number->GetValue(), 0.3);
    EXPECT_EQ(number->GetStep(), 0.0); // an unparsable number reads as 0
}

TEST(ParameterStorage, EnumerationStatesRoundTrip)
{
    struct Row
    {
        const char* name;
        std::shared_ptr<C_Enumeration> enumeration;
        const char* current;
    };
    auto empty = CreateEnumeration(QStringLiteral("Empty"), {}, {}, {});
    auto readOnlyEntry = CreateEnumeration(QStringLiteral("Single"), {}, {}, {});
    // Nobody selects this entry. As the first one added it becomes the current one by itself,
    // which is why the row expects "Only".
    readOnlyEntry->AddEntry(Private::CreateEnumerationEntry(QStringLiteral("Only"), {}, {}, 5));
    // The unchosen and the empty enumeration store the same text for the current entry and differ
    // only in their entries, so the comparison has to look at both.
    for (const Row& row : {Row{"chosen", method(true), "M3"}, Row{"unchosen", method(false), "__invalid__"},
                           Row{"empty", empty, "__invalid__"}, Row{"single", readOnlyEntry, "Only"}})
    {
        SCOPED_TRACE(row.name);
        SettingsDocument document;
        Storage::SerializeTo(document, row.enumeration);
        EXPECT_EQ(document.Get(QStringLiteral("CurrentEntry"), QString()), QString::fromLatin1(row.current));
        std::shared_ptr<C_Enumeration> back;
        Storage::DeserializeFrom(document, back);
        expectSameStoredState(*row.enumeration, *back, row.name);
    }
    // An entry can also be stored on its own, outside an enumeration, and keeps its read-only mode
    // that way.
    std::shared_ptr<C_EnumerationEntry> entry;
    SettingsDocument entryDocument;
    Storage::SerializeTo(entryDocument, readOnlyEntry->GetCurrentEntry());
    Storage::DeserializeFrom(entryDocument, entry);
    EXPECT_EQ(entry->GetAccessMode(), ReadOnly);
    EXPECT_EQ(entry->GetValue(), 5);
}

TEST(ParameterStorage, EnumerationErrors)
{
    SettingsDocument document;
    Storage::SerializeTo(document, method(true));
    // A missing number key would read as a default, but a missing choice reads as the empty name,
    // and no entry has that name.
    document.Remove(QStringLiteral("CurrentEntry"));
    std::shared_ptr<C_Enumeration> back;
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { Storage::DeserializeFrom(document, back); }),
              QStringLiteral("The enumeration 'Method' has no entry ''"));
    // The entries are read before the choice is looked up, so all three are there after the
    // failure.
    EXPECT_EQ(back->GetEntries().size(), 3u);

    // An entry revalued after it was added would make the stored entries unreadable: the
    // writer refuses before it writes anything.
    auto broken = method(true);
    // This is the entry held by the enumeration itself. Changing it to 10 gives M2 the value of M1
    // without passing the check made when an entry is added.
    auto second = *std::next(broken->GetEntries().begin());
    second->SetAccessMode(ReadWrite);
    second->SetValue(10);
    auto tree = CreateTree();
    tree->AddChild(broken);
    SettingsDocument target;
    // A key that was there before makes a partial write visible: afterwards it must be the only
    // child, and the class of the tree must not have been set.
    target.Set(QStringLiteral("Kept"), 1);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { Storage::SerializeTo(target, tree); }),
              QStringLiteral("Enumeration entry not unique: M2 equals to M1"));
    EXPECT_EQ(target.GetChildrenNames(), (QStringList{"Kept"}));
    EXPECT_TRUE(target.GetClass().isEmpty());
}

TEST(ParameterStorage, FailedWriteLeavesTheStoredDocumentAsItWas)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/parameters.xml");
    const auto good = everyKind();
    {
        // The block has to close before the file is read below, because the document reaches the
        // disk only when it is destroyed.
        SettingsDocument document(path, Storage::LoadAndSave);
        Storage::SerializeTo(document, good);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    ASSERT_FALSE(before.isEmpty());

    // A tree whose last node cannot be written: everything before it would have been written.
    auto bad = everyKind();
    auto category = CreateCategory(QStringLiteral("Late"), {}, {});
    category->AddChild(CreateBool(QStringLiteral("fine"), true));
    category->AddChild(std::make_shared<Foreign>());
    // The foreign node is the last child of the last category, so a writer that checked nodes only
    // on reaching them would already have written the rest.
    bad->AddChild(category);
    // Changed descriptions make such a partial write show up in the bytes. Without them the nodes
    // before Late would be written exactly as they are stored already.
    for (const auto& child : bad->GetChildList())
        child->SetDescription(QStringLiteral("changed"));
    {
        // The document saves when the block ends, whether or not the writes succeeded, so a writer
        // has to check everything before it touches the document. Three targets are tried: a tree
        // and a category on the document itself, and a list on a node inside it.
        SettingsDocument document(path, Storage::LoadAndSave);
        EXPECT_THROW(Storage::SerializeTo(document, bad), Storage::UnsupportedNodeTypeError);
        EXPECT_THROW(Storage::SerializeTo(document, category), Storage::UnsupportedNodeTypeError);
        auto list = CreateList(QStringLiteral("l"), {}, {}, nullptr, {});
        list->Append(CreateBool(QStringLiteral("ok"), true));
        list->Append(std::make_shared<Foreign>());
        EXPECT_THROW(Storage::SerializeTo(*document.GetNode(QStringLiteral("Root")), list),
                     Storage::UnsupportedNodeTypeError);
    } // saves itself on destruction

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();
    // This document is opened for loading only, so reading it back does not write the file again.
    SettingsDocument reread(path, Storage::LoadOnly);
    std::shared_ptr<C_Tree> back;
    Storage::DeserializeFrom(reread, back);
    expectSameTree(*good, *back);
}

TEST(ParameterStorage, NestingDepthIsBounded)
{
    auto tree = CreateTree();
    auto outer = CreateCategory(QStringLiteral("c"), {}, {});
    tree->AddChild(outer);
    // Each round puts a category into the one made before, so the chain is 301 levels deep. The
    // shared name is allowed since each parent has a single child.
    for (int i = 0; i < 300; ++i)
    {
        auto inner = CreateCategory(QStringLiteral("c"), {}, {});
        outer->AddChild(inner);
        outer = inner;
    }
    SettingsDocument document;
    // Writing accepts this depth; the limit of 256 levels applies on reading.
    Storage::SerializeTo(document, tree);
    std::shared_ptr<C_Tree> back;
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { Storage::DeserializeFrom(document, back); }),
              QStringLiteral("Parameter nodes nested deeper than 256 levels"));
    // The depth count is back at zero after the failure.
    EXPECT_TRUE(roundTrip(everyKind()) != nullptr);
}
} // namespace
