/*
 * Tests lists, actions and booleans of the parameter tree through their state, their signals and
 * their error texts. Lists are filled with booleans from two small helpers, and actions run a
 * counting callback that can be told to fail. A SignalRecorder attached to a node gathers its
 * events in order, and several nodes can share one recorder under different prefixes. Copying gets
 * the closest look, since a list rebuilds its entries while an action shares its callback.
 */
#include "Core/Common/Parameter/Tree.h"

#include "Core/Common/ThrownMessage.h"
#include "Core/Common/Parameter/SignalRecorder.h"

#include <gtest/gtest.h>

using namespace RTE::Parameter;
using ParameterTest::Events;
using ParameterTest::SignalRecorder;
using TestSupport::thrownMessage;

namespace
{
std::shared_ptr<C_Bool> flag(const QString& name, bool value)
{
    return CreateBool(name, value);
}

// The function given to CreateList is the allocator that CopyValues uses to make new entries;
// Append does not need it. It always makes a false flag, so a true found after a copy must have
// come from the source.
std::shared_ptr<C_List> boolList(std::initializer_list<bool> values)
{
    auto list = CreateList(
        QStringLiteral("L"), QStringLiteral("Label"), {}, [] { return flag(QStringLiteral("e"), false); },
        C_List::EditorListView);
    for (bool v : values)
        list->Append(flag(QStringLiteral("e"), v));
    return list;
}

class Callback : public I_ActionCallback
{
public:
    int calls = 0;
    bool fail = false;
    void Execute() override
    {
        // Counts before failing, so a call that throws is counted as well.
        ++calls;
        if (fail)
            throw std::runtime_error("callback failed");
    }
};

TEST(ParameterList, IndexingAndItsErrors)
{
    auto list = boolList({true, false});
    // The factory takes no access mode for a list, and the list is left with the undefined one.
    EXPECT_EQ(list->GetAccessMode(), UndefinedAccesMode);
    EXPECT_EQ(list->GetPreferredEditor(), QStringLiteral("ListView"));
    EXPECT_EQ(list->GetLength(), 2u);
    EXPECT_TRUE(CastToBool(list->GetAt(0))->GetValue());
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { list->GetAt(2); }), QStringLiteral("Index 2 is out of range."));
    // The two range checks differ in exception type and in text: GetAt names the index, EraseAt
    // does not. For two entries, 2 is the first invalid index.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { list->EraseAt(2); }), QStringLiteral("Invalid index"));
    EXPECT_EQ(list->GetLength(), 2u);
}

TEST(ParameterList, SignalsOfAppendEraseClearAndNotifyEvent)
{
    auto list = boolList({});
    SignalRecorder recorder;
    recorder.watch(*list, "L");
    auto entry = flag(QStringLiteral("e"), true);
    list->Append(entry);
    list->Append(entry); // stored twice
    // A list sends the general signal without any content, and adding the same object a second
    // time is reported like the first.
    EXPECT_EQ(recorder.events, (Events{"L:ValueChanged()", "L:ValueChanged()"}));
    EXPECT_EQ(list->GetAt(0), list->GetAt(1));

    recorder.clear();
    // EraseAt is silent, unlike Append and Clear, so a view that relies on signals does not hear
    // of it.
    list->EraseAt(1);
    EXPECT_EQ(list->GetLength(), 1u);
    EXPECT_TRUE(recorder.events.empty());

    auto second = flag(QStringLiteral("f"), false);
    list->Append(second);
    recorder.watch(*entry, "0");
    recorder.watch(*second, "1");
    recorder.clear();
    // Passes the notification down: the list reports first, then the entries in index order, each
    // with its general and its typed signal.
    list->NotifyEvent();
    EXPECT_EQ(recorder.events, (Events{"L:ValueChanged()", "0:ValueChanged()", "0:ValueChanged(true)",
                                       "1:ValueChanged()", "1:ValueChanged(false)"}));

    recorder.clear();
    list->Clear();
    // Clearing a list that is already empty sends nothing, hence a single event for two calls.
    list->Clear();
    EXPECT_EQ(recorder.events, (Events{"L:ValueChanged()"}));
    EXPECT_EQ(entry.use_count(), 1); // only the test holds it now
}

TEST(ParameterList, DumpAndEqualityIgnoreEntryValues)
{
    auto a = boolList({true, false});
    auto b = boolList({false, false});
    // The trailing space is there even without entries. With entries, each adds a space, its index
    // in brackets and its own dump, and the closing space follows the last one.
    EXPECT_EQ(boolList({})->dump(),
              "Name: L Label: Label Tooltip:  Access: UndefinedAccesMode Visibility: Visible4Customer ");
    const std::string entry = flag(QStringLiteral("e"), true)->dump();
    EXPECT_TRUE(a->dump().ends_with(" [0]" + entry + " [1]" + flag(QStringLiteral("e"), false)->dump() + " "));
    EXPECT_TRUE(*a == *b); // entries compared by texts only
    b->GetAt(1)->SetName(QStringLiteral("renamed"));
    EXPECT_TRUE(*a != *b);
    EXPECT_FALSE(*a == *boolList({true}));
    EXPECT_FALSE(a->operator==(*CreateCategory(QStringLiteral("L"), QStringLiteral("Label"), {})));
}

TEST(ParameterList, CopyValuesRebuildsEntriesFromTheAllocator)
{
    auto source = boolList({true, false, true});
    auto target = boolList({false, false, false, false, false});
    // Holding this pointer keeps the old entry alive through the copy. Otherwise a new entry could
    // land at the same address and the comparison below would prove nothing.
    const auto firstBefore = target->GetAt(0);
    SignalRecorder recorder;
    recorder.watch(*target);
    // Five entries are replaced by three new ones, neither reused nor shared with the source, and
    // the list itself sends no signal.
    target->CopyValues(source);
    EXPECT_TRUE(recorder.events.empty());
    ASSERT_EQ(target->GetLength(), 3u);
    EXPECT_NE(target->GetAt(0), firstBefore);
    EXPECT_NE(target->GetAt(0), source->GetAt(0));
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(CastToBool(target->GetAt(i))->GetValue(), CastToBool(source->GetAt(i))->GetValue());

    const auto sameBefore = source->GetAt(0);
    // Copying a list onto itself keeps the entries. Emptying it first would destroy the very
    // values to be copied.
    source->CopyValues(source);
    EXPECT_EQ(source->GetAt(0), sameBefore);

    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { target->CopyValues(flag(QStringLiteral("x"), true)); }),
              QStringLiteral("Cannot cast Bool to List."));
    // The kind of the source is checked before anything is removed, so the three entries survive
    // the failed call.
    EXPECT_EQ(target->GetLength(), 3u);

    auto noAllocator = CreateList(QStringLiteral("N"), {}, {}, nullptr, {});
    // The allocator is checked even when source and target are the same list, a case that would
    // not need it.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { noAllocator->CopyValues(noAllocator); }),
              QStringLiteral("Allocator for list entry is NULL."));

    // An entry that cannot take the source's value stops the copy; the entries made so far stay.
    auto texts = CreateList(QStringLiteral("T"), {}, {}, [] { return std::make_shared<C_Text>(); }, {});
    EXPECT_THROW(texts->CopyValues(source), RTE::Exception);
    // The count is 1 rather than 0 because a new entry is already in the list when copying its
    // value fails.
    EXPECT_EQ(texts->GetLength(), 1u);
}

TEST(ParameterList, SignalSwitchReachesEntries)
{
    auto list = boolList({true});
    list->EnableSignals(false);
    // Switching signals at the list reaches the entries, and the list's answer in turn depends on
    // them: enabling the one entry again makes the list report true.
    EXPECT_FALSE(list->GetAt(0)->AreSignalsEnabled());
    EXPECT_FALSE(list->AreSignalsEnabled());
    list->GetAt(0)->EnableSignals(true);
    EXPECT_TRUE(list->AreSignalsEnabled());
}

TEST(ParameterAction, ExecutionPaths)
{
    auto action = CreateAction(QStringLiteral("Start"), {}, {}, ReadWrite, C_Action::EditorPushButton);
    SignalRecorder recorder;
    recorder.watch(*action);
    EXPECT_TRUE(action->NeedsCallback());
    // An action that needs a callback and has none cannot run. Execute then throws before it
    // signals anything.
    EXPECT_FALSE(action->IsExecutable());
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { action->Execute(); }),
              QStringLiteral("Action is not executable: ") + QString::fromStdString(action->dump()));
    EXPECT_TRUE(recorder.events.empty());

    auto callback = std::make_shared<Callback>();
    action->SetCallback(callback);
    // Setting the callback that is already in place is no change, so the two calls give one event.
    action->SetCallback(callback);
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()"}));
    recorder.clear();
    action->Execute();
    EXPECT_EQ(callback->calls, 1);
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()"}));

    recorder.clear();
    callback->fail = true;
    // The signal follows the callback. When the callback throws, the exception passes through
    // Execute and no event is sent.
    EXPECT_THROW(action->Execute(), std::runtime_error);
    EXPECT_TRUE(recorder.events.empty());

    // Built with false, the action needs no callback; executing it does nothing but signal.
    C_Action free(false);
    SignalRecorder freeRecorder;
    freeRecorder.watch(free);
    free.Execute();
    EXPECT_EQ(freeRecorder.events, (Events{"ValueChanged()"}));
}

TEST(ParameterAction, CopyValuesSharesTheCallbackAndEqualityNeedsIt)
{
    auto a = CreateAction(QStringLiteral("A"), {}, {}, ReadWrite, {});
    auto b = CreateAction(QStringLiteral("A"), {}, {}, ReadWrite, {});
    b->SetNeedsCallback(false);
    EXPECT_TRUE(*a == *b); // needsCallback is not compared
    auto callback = std::make_shared<Callback>();
    a->SetCallback(callback);
    EXPECT_TRUE(*a != *b);
    // Both actions now hold the same callback object, so running b raises the counter seen through
    // a. The needs-callback flag is not copied and stays false in b.
    b->CopyValues(a);
    EXPECT_TRUE(*a == *b);
    b->Execute();
    EXPECT_EQ(callback->calls, 1);
    EXPECT_FALSE(b->NeedsCallback());
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { b->CopyValues(flag(QStringLiteral("x"), true)); }),
              QStringLiteral("Cannot cast Bool to Action."));
}

TEST(ParameterBool, ValueSignalsFactoriesAndText)
{
    C_Bool fresh;
    EXPECT_FALSE(fresh.GetValue());
    SignalRecorder recorder;
    recorder.watch(fresh);
    fresh.SetValue(true);
    fresh.SetValue(true);
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()", "ValueChanged(true)"}));
    EXPECT_EQ(fresh.toString(), QStringLiteral("true"));
    EXPECT_TRUE(fresh.dump().ends_with(" Value: true"));

    auto short_ = CreateBool(QStringLiteral("n"), true);
    EXPECT_TRUE(short_->GetLabel().isEmpty());
    EXPECT_TRUE(short_->GetDescription().isEmpty());
    // The short factory fills in the rest: empty texts, ReadWrite and a check box as editor.
    EXPECT_EQ(short_->GetAccessMode(), ReadWrite);
    EXPECT_EQ(short_->GetPreferredEditor(), QStringLiteral("CheckBox"));
    auto full = CreateBool(QStringLiteral("n"), QStringLiteral("l"), QStringLiteral("d"), ReadOnly, false,
                           C_Bool::EditorCheckButton);
    EXPECT_EQ(full->GetAccessMode(), ReadOnly);
    EXPECT_EQ(full->GetPreferredEditor(), QStringLiteral("CheckButton"));
    EXPECT_EQ(full->toString(), QStringLiteral("false"));
    EXPECT_TRUE(full->dump().ends_with(" Value: false"));

    full->CopyValues(short_);
    EXPECT_TRUE(full->GetValue());
    EXPECT_EQ(full->GetAccessMode(), ReadOnly); // only the value is copied
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { full->CopyValues(CreateInteger(QStringLiteral("i"), 0)); }),
              QStringLiteral("Cannot cast Integer to Bool."));

    // Created with true because full has held true since the copy above; the values take part in
    // the comparison, as the next change shows.
    auto other = CreateBool(QStringLiteral("n"), QStringLiteral("l"), QStringLiteral("d"), ReadOnly, true, {});
    EXPECT_TRUE(*full == *other);
    other->SetValue(false);
    EXPECT_TRUE(*full != *other);
}
} // namespace
