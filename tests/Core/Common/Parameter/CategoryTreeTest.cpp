/*
 * Exercises parameter categories and the tree that wraps a root category: dotted path lookup,
 * child handling, signals, equality, and copying values between trees. Nodes are held by shared
 * pointers and can sit in several categories at once, so many checks compare pointers to tell a
 * shared node from a copied value. Copying goes through an optional copy handler and reports
 * structural differences to an optional merge handler. The last tests use bounded threads to show
 * that the tree's lock is held during a copy and released after an error.
 */
#include "Core/Common/Parameter/Tree.h"

#include "Core/Common/ThrownMessage.h"
#include "Core/Common/Parameter/BoundedThread.h"
#include "Core/Common/Parameter/SignalRecorder.h"

#include <gtest/gtest.h>

using namespace RTE::Parameter;
using ParameterTest::Events;
using ParameterTest::SignalRecorder;
using TestSupport::thrownMessage;

namespace
{
// The name also serves as the label. Children go in through AddChild, so a repeated name throws
// here, and the nodes passed in are shared with the caller, not copied.
std::shared_ptr<C_Category> category(const QString& name, std::initializer_list<std::shared_ptr<C_Node>> children = {})
{
    auto result = CreateCategory(name, name, QString());
    for (const auto& child : children)
        result->AddChild(child);
    return result;
}

//! Root holding: Flag (bool), Gain (double 0..10), Group { Count (integer 0..100), Inner { Title (text) } }.
std::shared_ptr<C_Tree> sampleTree()
{
    // Each call builds new nodes, so two sample trees start out equal without sharing any node.
    // The tests that change one tree and compare it with another rely on this.
    auto tree = CreateTree();
    tree->AddChild(CreateBool(QStringLiteral("Flag"), false));
    tree->AddChild(CreateDouble(QStringLiteral("Gain"), QStringLiteral("Gain"), {}, ReadWrite, 1.5, 0, 10,
                                C_Double::EditorSpinBox, 2));
    tree->AddChild(
        category(QStringLiteral("Group"),
                 {CreateInteger(QStringLiteral("Count"), QStringLiteral("Count"), {}, ReadWrite, 3, 0, 100,
                                C_Integer::EditorSpinBox),
                  category(QStringLiteral("Inner"), {CreateText(QStringLiteral("Title"), {}, {}, ReadWrite,
                                                                QStringLiteral("t"), C_Text::EditorLineEdit)})}));
    return tree;
}

TEST(ParameterCategory, PathResolutionAndItsErrors)
{
    const auto tree = sampleTree();
    const auto root = tree->GetRootCategory();
    // The path is split at the dots and followed one category at a time from the root.
    EXPECT_EQ(root->GetChild(QStringLiteral("Group.Inner.Title"))->GetName(), QStringLiteral("Title"));
    EXPECT_EQ(tree->GetText(QStringLiteral("Group.Inner.Title"))->GetValue(), QStringLiteral("t"));
    EXPECT_TRUE(tree->Contains(QStringLiteral("Group.Count")));
    // Names are case-sensitive: "Count" exists, "count" does not.
    EXPECT_FALSE(tree->Contains(QStringLiteral("Group.count")));
    EXPECT_FALSE(tree->Contains(QString()));
    EXPECT_FALSE(tree->Contains(QStringLiteral("Root.Flag"))); // the root's own name is no path element

    // The message names the element that failed, not the whole path: 'Nope' for
    // "Group.Inner.Nope". A leading, trailing or doubled dot yields an empty element, which is
    // looked up like any other name and reported as ''.
    struct Row
    {
        QString path;
        QString message;
    };
    const std::vector<Row> notFound{
        {QStringLiteral("Missing"), QStringLiteral("Value with name 'Missing' not found")},
        {QStringLiteral("Group."), QStringLiteral("Value with name '' not found")},
        {QStringLiteral(".Group"), QStringLiteral("Value with name '' not found")},
        {QStringLiteral("Group..Count"), QStringLiteral("Value with name '' not found")},
        {QStringLiteral("Group.Inner.Nope"), QStringLiteral("Value with name 'Nope' not found")}};
    for (const auto& row : notFound)
    {
        // Caught by hand because the source file of the exception is checked along with its
        // message.
        try
        {
            tree->Get(row.path);
            ADD_FAILURE() << row.path.toStdString();
        }
        catch (const RTE::VerificationFailed& e)
        {
            EXPECT_EQ(e.message(), row.message);
            EXPECT_TRUE(e.sourceFile().isEmpty()); // thrown without location
        }
        // For the paths that make Get throw "not found", Contains answers false.
        EXPECT_FALSE(tree->Contains(row.path));
    }
    // An empty path has its own message in Get, while Contains above just answers false for it.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { tree->Get(QString()); }), QStringLiteral("Path is empty"));

    // A path through a leaf is a cast error for GetChild and Contains alike.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { tree->Get(QStringLiteral("Flag.X")); }),
              QStringLiteral("Cannot cast Bool to Category."));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { tree->Contains(QStringLiteral("Flag.X")); }),
              QStringLiteral("Cannot cast Bool to Category."));
    // The node is found first and then cast, so the message names its real kind before the wanted
    // one.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { tree->GetInteger(QStringLiteral("Flag")); }),
              QStringLiteral("Cannot cast Bool to Integer."));
}

TEST(ParameterCategory, AddAndRemoveChildren)
{
    auto group = category(QStringLiteral("G"));
    SignalRecorder recorder;
    recorder.watch(*group);

    // "a" and "A" count as different names, so both are accepted and each addition emits one
    // signal.
    group->AddChild(CreateBool(QStringLiteral("a"), false));
    group->AddChild(CreateBool(QStringLiteral("A"), false));
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()", "ValueChanged()"}));
    // The clash is decided by name alone: an integer "a" is refused although the existing "a" is a
    // bool.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { group->AddChild(CreateInteger(QStringLiteral("a"), 1)); }),
              QStringLiteral("Cannot add child. This category already contains a child with the name a"));
    EXPECT_EQ(group->GetChildList().size(), 2u);

    recorder.clear();
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { group->RemoveChild(QStringLiteral("b")); }),
              QStringLiteral("Cannot remove child. This category does not contain a child with the name b"));
    // A refused removal changes nothing and therefore emits nothing.
    EXPECT_TRUE(recorder.events.empty());

    // SetChildList takes duplicates without check; RemoveChild then removes only the first.
    auto first = CreateBool(QStringLiteral("d"), true);
    auto second = CreateBool(QStringLiteral("d"), false);
    // Replaces the whole list, so "a" and "A" are gone. Unlike AddChild, it emits no ValueChanged.
    group->SetChildList({first, second});
    EXPECT_TRUE(recorder.events.empty());
    // With two children of one name, lookup returns the first.
    EXPECT_EQ(group->GetChild(QStringLiteral("d")), first);
    // Building a tree adds the children one by one with the duplicate check, so a list that
    // SetChildList accepted can still be refused here.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { CreateTreeFromCategory(group); }),
              QStringLiteral("Cannot add child. This category already contains a child with the name d"));
    group->RemoveChild(QStringLiteral("d"));
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()"}));
    EXPECT_EQ(group->GetChildList(), (C_Category::ChildList{second}));
    group->ClearChildList();
    EXPECT_TRUE(group->empty());
    // Still the one signal from RemoveChild: clearing the list is as silent as setting it.
    EXPECT_EQ(recorder.events.size(), 1u);
}

TEST(ParameterCategory, RefusesNullChildrenAndCycles)
{
    // The nesting is Outer, then Inner, then the list L, so the cycle checks have to look through
    // categories and lists alike.
    auto outer = category(QStringLiteral("Outer"));
    auto inner = category(QStringLiteral("Inner"));
    outer->AddChild(inner);
    auto list = CreateList(QStringLiteral("L"), {}, {}, [] { return CreateBool(QString(), false); }, {});
    inner->AddChild(list);

    EXPECT_THROW(outer->AddChild(nullptr), RTE::InvalidArgumentError);
    EXPECT_THROW(outer->SetChildList({nullptr}), RTE::InvalidArgumentError);
    EXPECT_THROW(list->Append(nullptr), RTE::InvalidArgumentError);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { inner->AddChild(outer); }),
              QStringLiteral("Cannot add child. The child would contain its own category: Outer"));
    // The list lies two levels below Outer. Comparing the new entry with the list's direct parent
    // only would miss this cycle.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { list->Append(outer); }),
              QStringLiteral("Cannot append entry. The entry would contain its own list: Outer"));
    EXPECT_THROW(outer->AddChild(outer), RTE::Exception);
    EXPECT_THROW(inner->SetChildList({outer}), RTE::Exception);
    // The refused calls must leave both containers as they were.
    EXPECT_EQ(list->GetLength(), 0u);
    EXPECT_EQ(inner->GetChildList(), (C_Category::ChildList{list}));
}

TEST(ParameterCategory, CopyValuesSkipsKindMismatchesAndKeepsStructure)
{
    // "A" exists on both sides with different kinds, "B" with the same kind, and one further child
    // exists on each side only.
    auto target = category(
        QStringLiteral("T"),
        {CreateBool(QStringLiteral("A"), false), CreateInteger(QStringLiteral("B"), 1),
         CreateText(QStringLiteral("OnlyHere"), {}, {}, ReadWrite, QStringLiteral("x"), C_Text::EditorLineEdit)});
    auto source =
        category(QStringLiteral("S"), {CreateInteger(QStringLiteral("A"), 7), CreateInteger(QStringLiteral("B"), 9),
                                       CreateBool(QStringLiteral("OnlyThere"), true)});
    // Only "B" is copied, from 9 over 1. The bool "A" is passed over without an error, and no
    // child is added or removed.
    target->CopyValues(source);
    EXPECT_FALSE(CastToBool(target->GetChild(QStringLiteral("A")))->GetValue());
    EXPECT_EQ(CastToInteger(target->GetChild(QStringLiteral("B")))->GetValue(), 9);
    EXPECT_EQ(target->GetChildList().size(), 3u);
    EXPECT_FALSE(target->Contains(QStringLiteral("OnlyThere")));
    // A kind mismatch is tolerated among the children but not for the argument itself, which must
    // be a category.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { target->CopyValues(CreateBool(QStringLiteral("x"), true)); }),
              QStringLiteral("Cannot cast Bool to Category."));
}

TEST(ParameterCategory, MissingNodesAndChildPaths)
{
    auto mine = category(QStringLiteral("M"),
                         {CreateBool(QStringLiteral("A"), false),
                          category(QStringLiteral("G"),
                                   {CreateBool(QStringLiteral("X"), false), CreateBool(QStringLiteral("Y"), false)})});
    auto other =
        category(QStringLiteral("O"), {CreateInteger(QStringLiteral("A"), 0),
                                       category(QStringLiteral("G"), {CreateBool(QStringLiteral("X"), true)})});
    // "A" counts as missing because the kinds differ (bool here, integer there). "G.X" does not,
    // although its value differs; values play no part.
    EXPECT_EQ(mine->missingNodesIn(other), (QStringList{"A", "G.Y"}));
    // The second argument is put in front of each reported path.
    EXPECT_EQ(other->missingNodesIn(mine, QStringLiteral("P")), (QStringList{"P.A"}));

    auto g = category(QStringLiteral("G"), {CreateBool(QStringLiteral("X"), false),
                                            category(QStringLiteral("D"), {CreateBool(QStringLiteral("Z"), false)})});
    // Depth first, with a category listed before its contents.
    EXPECT_EQ(g->allChildrenPaths(QStringLiteral("G")), (QStringList{"G.X", "G.D", "G.D.Z"}));
    // A whole category missing on the other side is listed with everything below it.
    auto empty = category(QStringLiteral("E"));
    auto holder = category(QStringLiteral("H"), {g});
    EXPECT_EQ(holder->missingNodesIn(empty), (QStringList{"G", "G.X", "G.D", "G.D.Z"}));
}

TEST(ParameterCategory, InsertChildrenAndFlattenSharesNodes)
{
    auto shared = CreateBool(QStringLiteral("A"), false);
    auto source = category(QStringLiteral("S"),
                           {shared, CreateBool(QStringLiteral("B"), false), CreateBool(QStringLiteral("C"), false)});
    auto target = category(QStringLiteral("T"), {CreateInteger(QStringLiteral("B"), 0)});
    // The children are inserted in order: A goes in, B clashes with the integer "B" and throws,
    // and C is never reached. Nothing is rolled back.
    EXPECT_THROW(InsertChildrenAndFlatten(target, source), RTE::Exception);
    EXPECT_EQ(target->GetChildList().size(), 2u); // A was added before B failed
    EXPECT_EQ(target->GetChild(QStringLiteral("A")), shared);
    EXPECT_EQ(source->GetChildList().size(), 3u);
    // The same node now belongs to both categories, so a value set through one is seen through the
    // other.
    shared->SetValue(true);
    EXPECT_TRUE(CastToBool(target->GetChild(QStringLiteral("A")))->GetValue());
}

TEST(ParameterCategory, SignalSwitchIsRecursiveAndAnswerWidens)
{
    auto leaf = CreateBool(QStringLiteral("L"), false);
    auto inner = category(QStringLiteral("I"), {leaf});
    auto outer = category(QStringLiteral("O"), {inner});
    // Reaches the leaf through the inner category; the leaf was never switched off directly.
    outer->EnableSignals(false);
    EXPECT_FALSE(leaf->AreSignalsEnabled());
    EXPECT_FALSE(outer->AreSignalsEnabled());

    // A category answers true as soon as a node below it has signals enabled, while its own switch
    // stays off.
    leaf->EnableSignals(true);
    EXPECT_TRUE(outer->AreSignalsEnabled()); // widened by a child

    // The widened answer does not make the category itself emit.
    SignalRecorder recorder;
    recorder.watch(*outer, "O");
    outer->SetLabel(QStringLiteral("new"));
    EXPECT_TRUE(recorder.events.empty());
    // Without children there is nothing to widen the answer, so the category's own switch decides.
    auto childless = category(QStringLiteral("E"));
    childless->EnableSignals(false);
    EXPECT_FALSE(childless->AreSignalsEnabled());
}

TEST(ParameterCategory, EqualityComparesChildrenInOrderWithValues)
{
    // Builds fresh nodes on every call, so equality here can only come from names, values and
    // order, never from shared pointers.
    auto make = [](bool flag, long long number, bool swapped) {
        auto a = CreateBool(QStringLiteral("A"), flag);
        auto b = CreateInteger(QStringLiteral("B"), number);
        return swapped ? category(QStringLiteral("C"), {b, a}) : category(QStringLiteral("C"), {a, b});
    };
    EXPECT_TRUE(*make(true, 1, false) == *make(true, 1, false));
    EXPECT_FALSE(*make(true, 1, false) == *make(false, 1, false));
    EXPECT_FALSE(*make(true, 1, false) == *make(true, 2, false));
    // The same two children in the other order make the categories unequal.
    EXPECT_FALSE(*make(true, 1, false) == *make(true, 1, true));
    EXPECT_TRUE(*make(true, 1, false) != *category(QStringLiteral("C")));
    // Comparing with a node of another kind gives false, not a cast error, even though both are
    // named "C".
    EXPECT_FALSE(make(true, 1, false)->operator==(*CreateBool(QStringLiteral("C"), true)));
}

TEST(ParameterTree, RootAndSharing)
{
    auto tree = CreateTree();
    const auto root = tree->GetRootCategory();
    EXPECT_EQ(root->GetName(), QStringLiteral("Root"));
    EXPECT_EQ(root->GetLabel(), QStringLiteral("Root"));
    EXPECT_EQ(root->GetDescription(),
              QStringLiteral("This root category is only for internal use as member of C_Tree"));
    EXPECT_EQ(root->GetAccessMode(), ReadWrite);
    EXPECT_TRUE(tree->empty());

    SignalRecorder recorder;
    // Children added through the tree land in the root category, so the root is what signals.
    recorder.watch(*root);
    auto gain = CreateDouble(QStringLiteral("Gain"), 1.0);
    tree->AddChild(gain);
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()"}));

    auto holder = category(QStringLiteral("H"));
    // Hands over the nodes themselves. Setting Gain to 4.0 through the holder is therefore visible
    // in the tree.
    tree->CopyToCategory(holder);
    CastToDouble(holder->GetChild(QStringLiteral("Gain")))->SetValue(4.0);
    EXPECT_EQ(tree->GetDouble(QStringLiteral("Gain"))->GetValue(), 4.0);

    auto other = CreateTree();
    other->CopyFromCategory(holder);
    // Pointer comparison: after tree to holder to other tree it is still the node created above.
    EXPECT_EQ(other->Get(QStringLiteral("Gain")), gain);
    EXPECT_EQ(CreateTreeFromCategory(holder)->GetChildList(), tree->GetChildList());
}

TEST(ParameterTree, TypedGettersCastToTheirKind)
{
    auto tree = CreateTree();
    // Each node is named after its kind, so one string serves as the path and as the kind name in
    // the expected error text.
    const std::vector<std::shared_ptr<C_Node>> nodes{
        CreateInteger(QStringLiteral("Integer"), 1),
        CreateDouble(QStringLiteral("Double"), 1),
        CreateEnumeration(QStringLiteral("Enumeration"), {}, {}, {}),
        CreateCategory(QStringLiteral("Category"), {}, {}),
        CreateText(QStringLiteral("Text"), {}, {}, ReadWrite, {}, {}),
        CreateBool(QStringLiteral("Bool"), true),
        CreateAction(QStringLiteral("Action"), {}, {}, ReadWrite, {}),
        CreateList(QStringLiteral("List"), {}, {}, nullptr, {}),
        CreateIntegerList(QStringLiteral("IntegerList"), 0, {}, {}, ReadWrite, 0, 0, 0, {}),
        CreateDoubleList(QStringLiteral("DoubleList"), 0, {}, {}, ReadWrite, 0, 0, 0, {}, 2),
        CreateTextList(QStringLiteral("TextList"), 0, {}, {}, ReadWrite, {}, {})};
    for (const auto& node : nodes)
        tree->AddChild(node);
    using Getter = std::function<std::shared_ptr<C_Node>(const C_Tree&, const QString&)>;
    // The getters return pointers to different node types. Wrapping them to return the common base
    // lets one loop call them all.
    const std::vector<std::pair<QString, Getter>> getters{
        {"Integer", [](const C_Tree& t, const QString& p) { return t.GetInteger(p); }},
        {"Double", [](const C_Tree& t, const QString& p) { return t.GetDouble(p); }},
        {"Enumeration", [](const C_Tree& t, const QString& p) { return t.GetEnumeration(p); }},
        {"Category", [](const C_Tree& t, const QString& p) { return t.GetCategory(p); }},
        {"Text", [](const C_Tree& t, const QString& p) { return t.GetText(p); }},
        {"Bool", [](const C_Tree& t, const QString& p) { return t.GetBool(p); }},
        {"Action", [](const C_Tree& t, const QString& p) { return t.GetAction(p); }},
        {"List", [](const C_Tree& t, const QString& p) { return t.GetList(p); }},
        {"IntegerList", [](const C_Tree& t, const QString& p) { return t.GetIntegerList(p); }},
        {"DoubleList", [](const C_Tree& t, const QString& p) { return t.GetDoubleList(p); }},
        {"TextList", [](const C_Tree& t, const QString& p) { return t.GetTextList(p); }}};
    for (const auto& [kind, get] : getters)
    {
        EXPECT_EQ(get(*tree, kind), tree->Get(kind)) << kind.toStdString();
        // Picks a node of another kind: Text for the Bool getter, Bool for the rest. GetInteger on
        // "Bool" must then say "Cannot cast Bool to Integer."
        const QString other = kind == QStringLiteral("Bool") ? QStringLiteral("Text") : QStringLiteral("Bool");
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { get(*tree, other); }),
                  QStringLiteral("Cannot cast %1 to %2.").arg(other, kind));
    }
}

TEST(ParameterTree, TreesOfOneDefinitionAreEqualUntilAValueChanges)
{
    auto a = sampleTree();
    auto b = sampleTree();
    EXPECT_TRUE(*a == *b);
    b->GetInteger(QStringLiteral("Group.Count"))->SetValue(4);
    EXPECT_TRUE(*a != *b);
    // Brings Count from 3 to 4 in the first tree. The inequality of pointers below shows that the
    // value moved and not the node.
    a->CopyValues(b);
    EXPECT_TRUE(*a == *b);
    EXPECT_NE(a->Get(QStringLiteral("Group.Count")), b->Get(QStringLiteral("Group.Count")));
}

TEST(ParameterTree, MergeHandlerGetsTheStructuralDifferences)
{
    auto target = sampleTree();
    auto source = sampleTree();
    int calls = 0;
    target->setMergeHandler([&](StructuralDiffs&) { ++calls; });
    // Only a value differs here, so the copy happens but the merge handler must not be called.
    source->GetDouble(QStringLiteral("Gain"))->SetValue(9.0);
    target->copyValuesFrom(*source);
    EXPECT_EQ(target->GetDouble(QStringLiteral("Gain"))->GetValue(), 9.0);
    EXPECT_EQ(calls, 0);

    // Now each tree has something the other lacks: "E" in the target, "S" with "S.K" in the
    // source.
    target->AddChild(CreateBool(QStringLiteral("E"), true));
    source->AddChild(category(QStringLiteral("S"), {CreateBool(QStringLiteral("K"), true)}));
    QStringList missingInSource, missingInTarget;
    const C_Tree* seenSource = nullptr;
    // The lists are copied out for the checks after the call. The two trees are compared by
    // address, since the handler must receive the very trees being copied and not duplicates.
    target->setMergeHandler([&](StructuralDiffs& diffs) {
        ++calls;
        missingInSource = diffs.nodesMissingInSource;
        missingInTarget = diffs.nodesMissingInTarget;
        seenSource = &diffs.source;
        EXPECT_EQ(&diffs.target, target.get());
        EXPECT_FALSE(diffs.empty());
        // The handler may call back into the tree on the same thread.
        diffs.target.AddChild(CreateBool(QStringLiteral("Added"), true));
    });
    target->copyValuesFrom(*source);
    // The child added inside the handler does not set off a second round.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(missingInSource, (QStringList{"E"}));
    EXPECT_EQ(missingInTarget, (QStringList{"S", "S.K"}));
    EXPECT_EQ(seenSource, source.get());
    EXPECT_TRUE(target->Contains(QStringLiteral("Added")));
}

TEST(ParameterTree, CopyHandlerReplacesTheBuiltInCopy)
{
    // Counts the call and copies nothing, so a Flag that stays false proves the built-in copy did
    // not run. The tree owns the handler, hence the counter lives outside it.
    struct Recording : CopyHandler
    {
        int* calls;
        explicit Recording(int* c) : calls(c) {}
        void Copy(const C_Tree&, C_Tree&) override { ++*calls; }
    };
    auto target = sampleTree();
    auto source = sampleTree();
    source->GetBool(QStringLiteral("Flag"))->SetValue(true);
    source->AddChild(CreateBool(QStringLiteral("Extra"), true));
    int copies = 0;
    int merges = 0;
    target->setCopyHandler(std::make_unique<Recording>(&copies));
    target->setMergeHandler([&](StructuralDiffs&) { ++merges; });
    target->copyValuesFrom(*source);
    EXPECT_EQ(copies, 1);
    // The merge handler runs even with a custom copy handler, because "Extra" is still missing in
    // the target.
    EXPECT_EQ(merges, 1);
    EXPECT_FALSE(target->GetBool(QStringLiteral("Flag"))->GetValue());

    // A null copy handler brings the built-in copy back, and an empty function removes the merge
    // handler. Flag is then copied, while the merge count stays at 1 although "Extra" is still
    // missing.
    target->setCopyHandler(nullptr);
    target->setMergeHandler({});
    target->copyValuesFrom(*source);
    EXPECT_TRUE(target->GetBool(QStringLiteral("Flag"))->GetValue());
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(merges, 1);
}

TEST(ParameterTree, CopyErrorsPassAndKeepWhatWasCopied)
{
    auto target = sampleTree();
    auto source = sampleTree();
    source->GetBool(QStringLiteral("Flag"))->SetValue(true);
    // The range must be widened first, or the source itself would refuse 50.
    source->GetDouble(QStringLiteral("Gain"))->SetRange(0, 100);
    source->GetDouble(QStringLiteral("Gain"))->SetValue(50);
    // The copy obeys the target's range of 0 to 10, not the source's. Flag was copied before Gain
    // failed, and it keeps its new value.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { target->copyValuesFrom(*source); }),
              QStringLiteral("Value 50 out of range (0-10)"));
    EXPECT_TRUE(target->GetBool(QStringLiteral("Flag"))->GetValue());
    // The lock was released on the way out: another thread can use the tree.
    ParameterTest::BoundedThread other([&] { target->AddChild(CreateBool(QStringLiteral("Later"), true)); });
    ASSERT_TRUE(other.join());
}

//! Every lookup of a tree waits for an operation that holds the tree's lock, here a copy
//! handler kept waiting inside copyValuesFrom.
TEST(ParameterTree, LookupsWaitForTheTreesLock)
{
    using namespace ParameterTest;
    // Signals that the copy is under way, waits to be released, then inserts a child. The wait is
    // bounded and its result ignored, so the handler ends even if the test never releases it.
    struct Waiting : CopyHandler
    {
        Gate& inside;
        Gate& release;
        Waiting(Gate& i, Gate& r) : inside(i), release(r) {}
        void Copy(const C_Tree&, C_Tree& target) override
        {
            inside.open();
            release.waitOpen();
            target.AddChild(CreateBool(QStringLiteral("Inserted"), true));
        }
    };
    // Each lookup is phrased to give true only once "Inserted" is in the tree, so an answer taken
    // too early is false.
    const std::vector<std::pair<const char*, std::function<bool(C_Tree&)>>> lookups{
        {"Contains", [](C_Tree& t) { return t.Contains(QStringLiteral("Inserted")); }},
        {"empty", [](C_Tree& t) { return !t.empty(); }},
        {"Get", [](C_Tree& t) { return t.Get(QStringLiteral("Inserted")) != nullptr; }},
        {"GetChildList", [](C_Tree& t) { return t.GetChildList().size() == 1; }},
        {"operator==", [](C_Tree& t) { return !(t == *CreateTree()); }}};
    for (const auto& [name, lookup] : lookups)
    {
        auto tree = CreateTree();
        // A gate can be opened only once, so each lookup gets a new pair. The gates and the tree
        // are declared before the threads and so outlive them when a thread is joined on leaving
        // the scope.
        Gate inside, release;
        tree->setCopyHandler(std::make_unique<Waiting>(inside, release));
        BoundedThread copier([&] { tree->copyValuesFrom(*CreateTree()); });
        // Without this wait the reader could start before the copier has the lock, and the lookup
        // would finish early for no fault of the tree.
        ASSERT_TRUE(inside.waitOpen());
        bool answer = false;
        BoundedThread reader([&] { answer = lookup(*tree); });
        EXPECT_FALSE(reader.finishedWithin(StaysBlockedFor)) << name;
        release.open();
        ASSERT_TRUE(copier.join());
        // Joining before reading the answer makes the reader's write to it visible here and keeps
        // the two accesses from racing.
        ASSERT_TRUE(reader.join());
        EXPECT_TRUE(answer) << name << " ran before the insert was complete";
    }
}
} // namespace
