/*
 * Pins down what enumerations, enumeration entries, texts and text lists do when they are filled,
 * changed, copied and compared. The usual path is to build a node with a Create function, attach a
 * SignalRecorder, act on the node, then compare its state and the exact order of recorded events.
 * A recorder keeps appending, so a test clears it before a step whose events it wants to see
 * alone. Error cases compare the full exception text, which makes the wording part of the tested
 * behaviour.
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
// The label is derived from the name, so entry("Alpha", 1) is labelled "Alpha label". The Private
// factory is used because it takes the value directly; an entry from the public factory starts at
// 0 and read-only, as ReadOnlyValueAndText shows.
std::shared_ptr<C_EnumerationEntry> entry(const QString& name, long long value)
{
    return Private::CreateEnumerationEntry(name, name + QStringLiteral(" label"), QString(), value);
}

//! Alpha (1), Beta (2), Gamma (3); Alpha current.
class ParameterEnumeration : public ::testing::Test
{
protected:
    std::shared_ptr<C_Enumeration> e =
        CreateEnumeration(QStringLiteral("Method"), {}, {}, C_Enumeration::EditorComboBox);
    SignalRecorder recorder;

    // The recorder is attached after the three entries are in, so the events of filling the
    // enumeration are not recorded and each test starts with an empty list.
    void SetUp() override
    {
        e->AddEntry(entry(QStringLiteral("Alpha"), 1));
        e->AddEntry(entry(QStringLiteral("Beta"), 2));
        e->AddEntry(entry(QStringLiteral("Gamma"), 3));
        recorder.watch(*e);
    }
    // Needs no null check: with nothing chosen, GetCurrentEntry still returns a placeholder entry,
    // and this gives "__invalid__".
    QString current() const { return e->GetCurrentEntry()->GetName(); }
};

TEST(ParameterEnumerationEmpty, PlaceholderStandsIn)
{
    auto e = CreateEnumeration(QStringLiteral("E"), {}, {}, C_Enumeration::EditorListView);
    // An empty enumeration hands out a placeholder instead of null. It has a name, a label and the
    // value 0, but it is not a member, so Contains does not find it.
    EXPECT_EQ(e->GetCurrentEntry()->GetName(), QStringLiteral("__invalid__"));
    EXPECT_EQ(e->GetCurrentEntry()->GetLabel(), QStringLiteral("__invalid__"));
    EXPECT_EQ(e->GetCurrentValue(), 0);
    EXPECT_FALSE(e->Contains(QStringLiteral("__invalid__")));
    EXPECT_TRUE(e->IsCurrentEntryInvalid());
    SignalRecorder recorder;
    recorder.watch(*e);
    // Asking for the placeholder's own value or name while it is current counts as no change:
    // nothing is thrown and nothing is signalled. A value such as 5, which matches neither an
    // entry nor the placeholder, throws.
    e->SetCurrentEntry(0LL);
    e->SetCurrentEntry(QStringLiteral("__invalid__"));
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { e->SetCurrentEntry(5LL); }),
              QStringLiteral("The enumeration 'E' has no entry 5"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { e->SetCurrentEntry(QStringLiteral("X")); }),
              QStringLiteral("The enumeration 'E' has no entry 'X'"));
    // The iterator overload treats the end iterator as a missing entry and has its own message,
    // which does not name the enumeration.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { e->SetCurrentEntry(e->GetEntries().cend()); }),
              QStringLiteral("Cannot set current entry. Specified entry not available."));
    EXPECT_THROW(e->AddEntry(nullptr), RTE::InvalidArgumentError);
    // The double spaces come from the empty label and tooltip, each followed by the separator
    // before the next field.
    EXPECT_EQ(e->dump(), "Name: E Label:  Tooltip:  Access: ReadWrite Visibility: Visible4Customer");
    EXPECT_TRUE(e->toString().isEmpty());
}

TEST_F(ParameterEnumeration, AddingSignalsAndUniqueness)
{
    auto fresh = CreateEnumeration(QStringLiteral("F"), {}, {}, {});
    SignalRecorder r;
    r.watch(*fresh);
    fresh->AddEntry(entry(QStringLiteral("Alpha"), 1));
    fresh->AddEntry(entry(QStringLiteral("Beta"), 2));
    // The first entry added becomes the current one, so Alpha yields four events with
    // CurrentEntryChanged just before EntriesChanged. Beta leaves the choice alone and yields
    // three.
    EXPECT_EQ(r.events, (Events{"ValueChanged()", "ValueChanged([Alpha])", "CurrentEntryChanged(Alpha)",
                                "EntriesChanged([Alpha])", "ValueChanged()", "ValueChanged([Alpha,Beta])",
                                "EntriesChanged([Alpha,Beta])"}));
    EXPECT_EQ(fresh->GetCurrentEntry()->GetName(), QStringLiteral("Alpha"));

    // Name and value must each be unique on their own. Alpha with 4 collides by name, and Delta
    // with 2 collides with Beta by value; the message gives the new entry first, then the one
    // already there.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { e->AddEntry(entry(QStringLiteral("Alpha"), 4)); }),
              QStringLiteral("Enumeration entry not unique: Alpha equals to Alpha"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { e->AddEntry(entry(QStringLiteral("Delta"), 2)); }),
              QStringLiteral("Enumeration entry not unique: Delta equals to Beta"));
    EXPECT_THROW(e->AddEntry(e->GetEntries().front()), RTE::Exception);
    // A rejected entry leaves no trace: the size is still three and no event was sent before the
    // exception.
    EXPECT_EQ(e->GetEntries().size(), 3u);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(ParameterEnumeration, ChoosingByValueAndName)
{
    e->SetCurrentEntry(2LL);
    // The list sent with ValueChanged holds the names of all entries, not the chosen one; the
    // choice itself travels in CurrentEntryChanged.
    EXPECT_EQ(recorder.events,
              (Events{"ValueChanged()", "ValueChanged([Alpha,Beta,Gamma])", "CurrentEntryChanged(Beta)"}));
    EXPECT_EQ(e->GetCurrentValue(), 2);
    recorder.clear();
    // Choosing the current entry again, by value or by name, is silent.
    e->SetCurrentEntry(2LL);
    e->SetCurrentEntry(QStringLiteral("Beta"));
    EXPECT_TRUE(recorder.events.empty());

    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { e->SetCurrentEntry(QStringLiteral("gamma")); }),
              QStringLiteral("The enumeration 'Method' has no entry 'gamma'"));
    // The mode applies to choosing by name and to Contains. Erase ignores it and still wants the
    // exact name, so "gamma" can be chosen below but not erased.
    e->setCaseSensitivity(Qt::CaseInsensitive);
    e->SetCurrentEntry(QStringLiteral("gamma"));
    EXPECT_EQ(current(), QStringLiteral("Gamma"));
    EXPECT_TRUE(e->Contains(QStringLiteral("gamma")));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { e->Erase(QStringLiteral("gamma")); }),
              QStringLiteral("Cannot erase entry. Specified entry not available: gamma"));
    e->AddEntry(entry(QStringLiteral("alpha"), 9)); // names are unique exactly, not under the mode
    EXPECT_EQ(e->GetEntries().size(), 4u);

    // Disabled signals leave only CurrentEntryChanged.
    recorder.clear();
    e->EnableSignals(false);
    e->SetCurrentEntry(1LL);
    EXPECT_EQ(recorder.events, (Events{"CurrentEntryChanged(Alpha)"}));
}

TEST_F(ParameterEnumeration, ErasingMovesTheChoice)
{
    e->SetCurrentEntry(2LL);
    recorder.clear();
    // Erasing the current entry passes the choice to its successor, here from Beta to Gamma. The
    // new choice is reported before EntriesChanged, and the list in ValueChanged already lacks
    // Beta.
    e->Erase(QStringLiteral("Beta"));
    EXPECT_EQ(current(), QStringLiteral("Gamma"));
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()", "ValueChanged([Alpha,Gamma])", "CurrentEntryChanged(Gamma)",
                                       "EntriesChanged([Alpha,Gamma])"}));
    // Gamma is last and has no successor, so the choice falls back to the entry before it, Alpha.
    e->Erase(QStringLiteral("Gamma"));
    EXPECT_EQ(current(), QStringLiteral("Alpha"));
    recorder.clear();
    e->AddEntry(entry(QStringLiteral("Delta"), 4));
    e->Erase(QStringLiteral("Delta")); // not current: the entries signal alone
    // Adding Delta has recorded events too, so just the last one is compared; it belongs to the
    // erase.
    EXPECT_EQ(recorder.events.back(), "EntriesChanged([Alpha])");
    EXPECT_EQ(current(), QStringLiteral("Alpha"));
    recorder.clear();
    // With no entry left to move to, the placeholder takes over. This is not announced as a new
    // choice: neither ValueChanged nor CurrentEntryChanged is sent.
    e->Erase(QStringLiteral("Alpha"));
    EXPECT_TRUE(e->IsCurrentEntryInvalid());
    EXPECT_EQ(current(), QStringLiteral("__invalid__"));
    EXPECT_EQ(recorder.events, (Events{"EntriesChanged([])"}));
}

TEST_F(ParameterEnumeration, ClearAndUnchosenState)
{
    // Dropping the choice sends no signal, so a listener must ask IsCurrentEntryInvalid to notice
    // it. The entries stay, and choosing Gamma afterwards ends the unchosen state.
    e->SetCurrentEntryInvalid();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(e->IsCurrentEntryInvalid());
    e->SetCurrentEntry(QStringLiteral("Gamma"));
    EXPECT_FALSE(e->IsCurrentEntryInvalid());
    recorder.clear();
    e->Clear();
    // The choice is lost along with the entries, but the empty list in EntriesChanged is the sole
    // notice of it.
    EXPECT_EQ(recorder.events, (Events{"EntriesChanged([])"}));
    EXPECT_EQ(current(), QStringLiteral("__invalid__"));
}

TEST_F(ParameterEnumeration, CopyValuesAndCopyEverything)
{
    auto source = CreateEnumeration(QStringLiteral("Other"), {}, {}, {});
    source->AddEntry(entry(QStringLiteral("Beta"), 20));
    // CopyValues carries over the choice by name. Beta is 20 in the source and 2 here, so a match
    // by value would find nothing.
    e->CopyValues(source);
    EXPECT_EQ(current(), QStringLiteral("Beta"));
    source->AddEntry(entry(QStringLiteral("Omega"), 30));
    source->SetCurrentEntry(QStringLiteral("Omega"));
    // The source now has Omega chosen, which this enumeration lacks. That is not an error: the
    // choice stays at Beta and no entry is added.
    e->CopyValues(source);
    EXPECT_EQ(current(), QStringLiteral("Beta"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { e->CopyValues(CreateBool(QStringLiteral("b"), true)); }),
              QStringLiteral("Cannot cast Bool to Enumeration."));

    auto copy = CreateEnumeration(QStringLiteral("Copy"), {}, {}, {});
    copy->AddEntry(entry(QStringLiteral("Old"), 1));
    // Gives one entry a setting that is not the default, so the comparison of entries below would
    // fail if visibility were lost in the copy. The case mode set next is checked the same way,
    // through Contains("beta").
    e->GetEntries().front()->SetVisibilityLevel(Visible4Service);
    e->setCaseSensitivity(Qt::CaseInsensitive);
    SignalRecorder r;
    r.watch(*copy);
    copy->EnableSignals(false);
    copy->CopyEverything(e);
    // Only the value signal with the entries, even with signals disabled.
    EXPECT_EQ(r.events, (Events{"ValueChanged([Alpha,Beta,Gamma])"}));
    copy->EnableSignals(true);
    ASSERT_EQ(copy->GetEntries().size(), 3u);
    auto mine = copy->GetEntries().begin();
    for (const auto& theirs : e->GetEntries())
    {
        // Entries are cloned, not shared: each pair is equal in content but is two objects, so a
        // later change to one side does not reach the other.
        EXPECT_NE(mine->get(), theirs.get());
        EXPECT_TRUE(**mine == *theirs);
        ++mine;
    }
    EXPECT_EQ(copy->GetCurrentEntry()->GetName(), QStringLiteral("Beta"));
    // The chosen entry must be the copy's own Beta; pointing at the source's object would tie the
    // two enumerations together.
    EXPECT_NE(copy->GetCurrentEntry(), e->GetCurrentEntry());
    EXPECT_TRUE(copy->Contains(QStringLiteral("beta")));
    // Despite its name, CopyEverything leaves the target's own node name alone.
    EXPECT_EQ(copy->GetName(), QStringLiteral("Copy"));

    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { copy->CopyEverything(std::make_shared<C_Text>()); }),
              QStringLiteral("Cannot cast Text to Enumeration."));
    // After a failed CopyEverything the previous three entries are gone and nothing is chosen, so
    // a caller cannot count on the old content once it has thrown.
    EXPECT_TRUE(copy->GetEntries().empty());
    EXPECT_TRUE(copy->IsCurrentEntryInvalid());

    // Equality of enumerations looks at the node fields alone.
    auto twin = CreateEnumeration(QStringLiteral("Method"), {}, {}, {});
    EXPECT_TRUE(*twin == *e);
}

TEST(ParameterEnumerationEntry, ReadOnlyValueAndText)
{
    auto fresh = CreateEnumerationEntry(QStringLiteral("X"));
    EXPECT_EQ(fresh->GetAccessMode(), ReadOnly);
    EXPECT_EQ(fresh->GetValue(), 0);
    // SetValue of an entry respects the access mode. The entry starts read-only and has to be
    // switched to ReadWrite before it takes the 7.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { fresh->SetValue(7); }),
              QStringLiteral("C_EnumerationEntry::SetValue: Access denied."));
    SignalRecorder recorder;
    recorder.watch(*fresh);
    fresh->SetAccessMode(ReadWrite);
    // Discards whatever the switch of access mode reported, leaving just the events of SetValue.
    // The second 7 adds none.
    recorder.clear();
    fresh->SetValue(7);
    fresh->SetValue(7);
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()", "ValueChanged(7)"}));
    EXPECT_TRUE(fresh->dump().ends_with(" EnumEntry: 7"));
    // Name and value agree, but the helper's entry also has the label "X label", which is enough
    // to make them unequal.
    EXPECT_FALSE(*fresh == *entry(QStringLiteral("X"), 7));
    auto same = Private::CreateEnumerationEntry(QStringLiteral("X"), {}, {}, 7);
    same->SetAccessMode(ReadWrite);
    EXPECT_TRUE(*fresh == *same);
    same->CopyValues(entry(QStringLiteral("Y"), 8)); // entries copy nothing
    EXPECT_EQ(same->GetValue(), 7);
}

TEST(ParameterText, ValueSignalsAndCopy)
{
    auto text = CreateText(QStringLiteral("t"), {}, {}, ReadOnly, QStringLiteral("abc"), C_Text::EditorFileEdit);
    EXPECT_EQ(text->toString(), QStringLiteral("abc"));
    EXPECT_EQ(text->toQVariant(), QVariant(QStringLiteral("abc")));
    EXPECT_EQ(text->GetAccessMode(), ReadOnly);
    EXPECT_TRUE(text->dump().ends_with(" Value: abc"));
    SignalRecorder recorder;
    recorder.watch(*text);
    text->SetValue(QStringLiteral("abc"));
    // The text was created ReadOnly and still accepts this: unlike an enumeration entry, a text
    // does not check its access mode in SetValue. The comparison is case sensitive, so "ABC"
    // counts as a change.
    text->SetValue(QStringLiteral("ABC"));
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()", "ValueChanged(ABC)"}));
    text->SetValue(QStringLiteral("\u0100x"));
    // The dump is Latin-1. U+0100 lies just past its last code, U+00FF, and comes out as a
    // question mark, while the stored text is not limited that way.
    EXPECT_TRUE(text->dump().ends_with(" Value: ?x"));

    auto list =
        CreateTextList(QStringLiteral("l"), 1, {}, {}, ReadWrite, QStringLiteral("v"), C_TextList::EditorTreeView);
    const auto message = thrownMessage<RTE::Exception>([&] { text->CopyValues(list); });
    // Copying into a text from another kind reports the dumps of both nodes, where a text list
    // reports a failed cast. The dumps are Latin-1 bytes, so they are converted back with
    // fromLatin1. Passing both to one arg call keeps a percent sign in the first from being taken
    // as a place marker.
    EXPECT_EQ(message, QStringLiteral("CopyValues: Cannot copy '%1' to '%2'")
                           .arg(QString::fromLatin1(list->dump()), QString::fromLatin1(text->dump())));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { list->CopyValues(text); }),
              QStringLiteral("Cannot cast Text to TextList."));
    recorder.clear();
    text->CopyValues(CreateText(QStringLiteral("o"), {}, {}, ReadWrite, QStringLiteral("copied"), {}));
    EXPECT_EQ(text->GetValue(), QStringLiteral("copied"));
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()", "ValueChanged(copied)"}));
}

TEST(ParameterTextList, ElementsJoinAndSplit)
{
    auto list = CreateTextList(QStringLiteral("l"), 3, {}, {}, ReadWrite, QStringLiteral("f"), {});
    EXPECT_EQ(list->GetValues(), (std::vector<QString>{"f", "f", "f"}));
    // Reading past the end gives an empty string, whereas writing past the end throws. Valid
    // indices are 0 to 2 here, so 3 is the first one refused; the number in brackets is the size.
    EXPECT_TRUE(list->GetValue(5).isEmpty());
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { list->SetValue(3, QStringLiteral("x")); }),
              QStringLiteral("Index 3 out of range (3)"));
    SignalRecorder recorder;
    recorder.watch(*list);
    list->SetValues({"f", "f", "f"});
    // SetValue exists with both argument orders: index first above, value first here.
    list->SetValue(QStringLiteral("f"), 1);
    EXPECT_TRUE(recorder.events.empty());
    list->SetValue(QStringLiteral("g"), 1);
    list->SetValues({"alpha", "beta gamma", ""});
    // Each effective call sends one pair of events, however many elements changed. Elements are
    // joined with commas, so the empty third one shows as a trailing comma.
    EXPECT_EQ(recorder.events,
              (Events{"ValueChanged()", "ValueChanged(f,g,f)", "ValueChanged()", "ValueChanged(alpha,beta gamma,)"}));

    // Here the separator is a space, and the empty last element leaves a trailing one.
    EXPECT_EQ(list->ValuesToString(), "alpha beta gamma ");
    EXPECT_TRUE(list->dump().ends_with(" Value: alpha beta gamma "));
    recorder.clear();
    // With an argument, ValuesToString splits instead of joining. The trip is not reversible: the
    // space inside "beta gamma" now separates, so three elements become four.
    list->ValuesToString(list->ValuesToString());
    EXPECT_EQ(list->GetValues(), (std::vector<QString>{"alpha", "beta", "gamma", ""}));
    // Splitting an empty string gives one empty element, not an empty list.
    list->ValuesToString(std::string());
    EXPECT_EQ(list->GetValues(), (std::vector<QString>{""}));
    // Two spaces in a row enclose an empty element, and the byte E9 is read as Latin-1.
    list->ValuesToString(std::string("a  b\xe9"));
    EXPECT_EQ(list->GetValues(), (std::vector<QString>{"a", "", QStringLiteral("b\u00e9")}));
    list->SetSize(2, QStringLiteral("x"));
    // Shrinking to 2 drops the last element, and growing to 3 fills just the new slot, so "a" and
    // the empty string are kept.
    list->SetSize(3, QStringLiteral("x"));
    EXPECT_EQ(list->GetValues(), (std::vector<QString>{"a", "", "x"}));
    // Neither splitting nor resizing signals, although both have changed the content since the
    // last clear.
    EXPECT_TRUE(recorder.events.empty());

    list->CopyValues(list);
    // CopyValues reports even when nothing changed, as in this copy onto itself, whereas SetValues
    // with equal content is silent.
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()", "ValueChanged(a,,x)"}));
    auto other = CreateTextList(QStringLiteral("l"), 0, {}, {}, ReadWrite, {}, {});
    EXPECT_FALSE(*other == *list);
    // The size is taken over too: the target had no elements and ends up equal to a list of three.
    other->CopyValues(list);
    EXPECT_TRUE(*other == *list);
}
} // namespace
