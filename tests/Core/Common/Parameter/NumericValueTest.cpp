/*
 * Checks the scalar and list nodes for integers and doubles: how they guard their range, which
 * signals a change gives, and what copying and comparing take into account. The two helpers fix
 * the name and editor, so a test varies just the value and the bounds. Signal tests attach a
 * recorder before acting, compare its texts in order and clear it between phases, so a call that
 * must stay silent shows up as a missing event. Errors are compared as whole message texts through
 * thrownMessage, whose result is empty when nothing was thrown.
 */
#include "Core/Common/Parameter/Tree.h"

#include "Core/Common/ThrownMessage.h"
#include "Core/Common/Parameter/SignalRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace RTE::Parameter;
using ParameterTest::Events;
using ParameterTest::SignalRecorder;
using TestSupport::thrownMessage;

namespace
{
// The bounds go to the factory as they come, so a test may pass them reversed. The trailing 2 is
// the precision.
std::shared_ptr<C_Double> doubleNode(double value, double min, double max)
{
    return CreateDouble(QStringLiteral("d"), {}, {}, ReadWrite, value, min, max, C_Double::EditorSpinBox, 2);
}

std::shared_ptr<C_Integer> integerNode(long long value, long long min, long long max)
{
    return CreateInteger(QStringLiteral("i"), {}, {}, ReadWrite, value, min, max, C_Integer::EditorSpinBox);
}

TEST(ParameterRange, TextForm)
{
    EXPECT_EQ(RTE::RangeT<double>(0.5, 10).ToString(), QStringLiteral("0.5-10"));
    // The separator is the same character as a minus sign, so -5 to 5 reads "-5-5" and the text
    // cannot simply be split at a dash.
    EXPECT_EQ(RTE::RangeT<long long>(-5, 5).ToString(), QStringLiteral("-5-5"));
    // The sum 0.1 + 0.2 is not the double nearest to 0.3, so the form that reads back exactly
    // needs all seventeen digits.
    EXPECT_EQ(RTE::RangeT<double>(0.1 + 0.2, 1e20).ToString(), QStringLiteral("0.30000000000000004-1e+20"));
}

TEST(ParameterNumeric, InitialStates)
{
    C_Double d;
    EXPECT_EQ(d.GetValue(), 0.0);
    EXPECT_EQ(d.GetRange(), RTE::RangeT<double>(0, 0));
    EXPECT_EQ(d.GetStep(), 1.0);
    EXPECT_EQ(d.GetPrecision(), 2u);
    // A default node has the range 0-0, so 0 is the one value it accepts until SetRange is called.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { d.SetValue(1); }), QStringLiteral("Value 1 out of range (0-0)"));
    C_Integer i;
    EXPECT_EQ(i.GetValue(), 0);
    EXPECT_EQ(i.GetStep(), 1);
    EXPECT_EQ(i.GetPrecision(), 0u);

    auto shortDouble = CreateDouble(QStringLiteral("d"), 2.5);
    // The lower bound is -max(): for floating-point types numeric_limits::min() is the smallest
    // positive normal number, not the lowest one.
    EXPECT_EQ(shortDouble->GetRange(),
              RTE::RangeT<double>(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()));
    EXPECT_EQ(shortDouble->GetAccessMode(), ReadWrite);
    EXPECT_EQ(shortDouble->GetPreferredEditor(), QStringLiteral("SpinBox"));
    EXPECT_EQ(shortDouble->GetPrecision(), 2u);
    EXPECT_TRUE(shortDouble->GetLabel().isEmpty());
    auto shortInteger = CreateInteger(QStringLiteral("i"), -7);
    EXPECT_EQ(shortInteger->GetRange(),
              RTE::RangeT<long long>(std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()));
    EXPECT_EQ(shortInteger->GetValue(), -7);
    EXPECT_EQ(shortInteger->toQVariant(), QVariant::fromValue(-7LL));
}

TEST(ParameterNumeric, SetValueChecksTheClosedRange)
{
    auto node = doubleNode(5, 10, 0); // bounds given in the wrong order
    EXPECT_EQ(node->GetRange(), RTE::RangeT<double>(0, 10));
    SignalRecorder recorder;
    recorder.watch(*node);
    // The value starts at 5, so 0 and 10 are both changes and both bounds are accepted. The
    // repeated 10 adds no event. Each change gives the signal without an argument first, then the
    // one with the value.
    node->SetValue(0);
    node->SetValue(10);
    node->SetValue(10);
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()", "ValueChanged(0)", "ValueChanged()", "ValueChanged(10)"}));
    recorder.clear();
    struct Row
    {
        double value;
        const char* message;
    };
    // The rows share one node, and the three refused values must leave the 10 set above. The
    // accepted value therefore has to stay last. NaN compares false with both bounds, so a check
    // of the form "below min or above max" would let it through.
    for (const Row& row :
         {Row{12.5, "Value 12.5 out of range (0-10)"}, Row{-1e-300, "Value -1e-300 out of range (0-10)"},
          Row{std::nan(""), "Value nan out of range (0-10)"}, Row{3.14159265, nullptr}})
    {
        const auto message = thrownMessage<RTE::Exception>([&] { node->SetValue(row.value); });
        if (row.message)
        {
            EXPECT_EQ(message, QString::fromLatin1(row.message));
            EXPECT_EQ(node->GetValue(), 10);
        }
        else
            EXPECT_FALSE(message);
    }
    // The text has six significant digits and does not follow the precision of 2, which would
    // suggest 3.14.
    EXPECT_EQ(node->toString(), QStringLiteral("3.14159"));
    EXPECT_TRUE(node->dump().ends_with(" Value: 3.14159 Range: 0-10 Precision: 2")) << node->dump();
    // The bounds are sorted before the initial value is checked, which is why the message shows
    // 0-10 for the arguments 10 and 0.
    EXPECT_EQ(thrownMessage<RTE::Exception>([] { doubleNode(11, 10, 0); }),
              QStringLiteral("Value 11 out of range (0-10)"));
    // A read-only node still takes values: the access mode is for editors.
    node->SetAccessMode(ReadOnly);
    node->SetValue(1);
    EXPECT_EQ(node->GetValue(), 1);
}

TEST(ParameterNumeric, RangeChangesPullTheValueAndSignalValueFirst)
{
    struct Row
    {
        long long a, b;
        long long value;
        Events events;
    };
    // Each row starts with a fresh node holding 0 in the range 0-0. For 5 and 10 the 0 lies below
    // the new minimum, moves to 5 and is signalled before the range. For 10 and 0 the sorted range
    // still contains 0, so only the range is signalled. The last row equals the initial range and
    // is silent.
    const std::vector<Row> rows{
        {10, 0, 0, {"RangeChanged()", "RangeChanged(0-10)"}},
        {5, 10, 5, {"ValueChanged()", "ValueChanged(5)", "RangeChanged()", "RangeChanged(5-10)"}},
        {-10, -5, -5, {"ValueChanged()", "ValueChanged(-5)", "RangeChanged()", "RangeChanged(-10--5)"}},
        {0, 0, 0, {}}};
    for (const auto& row : rows)
    {
        C_Integer node;
        SignalRecorder recorder;
        recorder.watch(node);
        node.SetRange(row.a, row.b);
        EXPECT_EQ(node.GetValue(), row.value);
        EXPECT_EQ(recorder.events, row.events) << row.a << "," << row.b;
        recorder.clear();
        // The first row passes 10 and 0 again while the node holds 0-10, so the bounds must be
        // sorted before they are compared with the current range.
        node.SetRange(row.a, row.b);
        EXPECT_TRUE(recorder.events.empty());
    }

    // A range handed over unordered is stored as it is; the clamp then cannot succeed.
    C_Double reversed;
    SignalRecorder recorder;
    recorder.watch(reversed);
    // The node holds 0. That is below the minimum 5 and is clamped to 5, which is above the
    // maximum -5 and is refused. The range is already replaced by then, but no signal has gone
    // out.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { reversed.SetRange(RTE::RangeT<double>(5, -5)); }),
              QStringLiteral("Value 5 out of range (5--5)"));
    EXPECT_EQ(reversed.GetRange(), RTE::RangeT<double>(5, -5));
    EXPECT_TRUE(recorder.events.empty());

    auto clamp = integerNode(4, 0, 10);
    // FitToRange only computes: the node still holds 4 after the three calls.
    EXPECT_EQ(clamp->FitToRange(-3), 0);
    EXPECT_EQ(clamp->FitToRange(11), 10);
    EXPECT_EQ(clamp->FitToRange(7), 7);
    EXPECT_EQ(clamp->GetValue(), 4);
}

TEST(ParameterNumeric, StepAndPrecisionSignals)
{
    auto d = doubleNode(0, 0, 1);
    auto i = integerNode(0, 0, 1);
    SignalRecorder recorder;
    recorder.watch(*d, "d");
    recorder.watch(*i, "i");
    d->SetStep(0.5);
    d->SetStep(0.5);
    d->SetPrecision(3);
    d->SetPrecision(3);
    i->SetStep(-2);
    i->SetPrecision(3);
    // A double signals its precision in both forms, an integer only in the form without an
    // argument. A negative step is accepted like any other.
    EXPECT_EQ(recorder.events,
              (Events{"d:StepChanged()", "d:StepChanged(0.5)", "d:PrecisionChanged()", "d:PrecisionChanged(3)",
                      "i:StepChanged()", "i:StepChanged(-2)", "i:PrecisionChanged()"}));
    recorder.clear();
    // NaN is unequal to itself, so the second call is a change as well: two calls with two signals
    // each make four events.
    d->SetStep(std::nan(""));
    d->SetStep(std::nan(""));
    EXPECT_EQ(recorder.events.size(), 4u); // a NaN step always counts as a change

    recorder.clear();
    // Both calls below bring new values, 0-2 for 0-1 and 1 for 3, so they would be recorded if
    // signals were on.
    d->EnableSignals(false);
    d->SetRange(0, 2);
    d->SetPrecision(1);
    EXPECT_TRUE(recorder.events.empty());
}

TEST(ParameterNumeric, EqualityAndCopy)
{
    auto a = doubleNode(1, 0, 10);
    auto b = doubleNode(1, 0, 10);
    // The editor does not take part in the comparison, while step and precision do. The step is
    // set back before the precision changes, so that one property differs at a time.
    b->SetPreferredEditor(C_Double::EditorSlider);
    EXPECT_TRUE(*a == *b);
    b->SetStep(2);
    EXPECT_TRUE(*a != *b);
    b->SetStep(1);
    b->SetPrecision(3);
    EXPECT_FALSE(*a == *b);
    EXPECT_FALSE(a->operator==(*integerNode(1, 0, 10)));

    auto target = doubleNode(0, 0, 5);
    target->SetStep(0.25);
    // Only the value moves. The target keeps its own range 0-5 and step 0.25, although the source
    // has other ones.
    target->CopyValues(doubleNode(4, -100, 100));
    EXPECT_EQ(target->GetValue(), 4);
    EXPECT_EQ(target->GetRange(), RTE::RangeT<double>(0, 5));
    EXPECT_EQ(target->GetStep(), 0.25);
    target->CopyValues(integerNode(3, 0, 5)); // another element type: ignored
    // A scalar node ignores a null source, whereas a list throws for it.
    target->CopyValues(nullptr);
    EXPECT_EQ(target->GetValue(), 4);
    // The target's range decides: 50 is valid in the source but not in 0-5.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { target->CopyValues(doubleNode(50, 0, 100)); }),
              QStringLiteral("Value 50 out of range (0-5)"));
}

TEST(ParameterNumericList, FactoryAndInitialState)
{
    C_DoubleList fresh;
    EXPECT_EQ(fresh.GetSize(), 0u);
    EXPECT_EQ(fresh.GetPrecision(), 2u);
    EXPECT_EQ(fresh.GetStep(), 1.0);
    EXPECT_TRUE(fresh.dump().ends_with(" Value: Range: 0-0 Precision: 2")) << fresh.dump();

    auto list = CreateDoubleList(QStringLiteral("L"), 3, {}, {}, ReadWrite, 5, 10, 0, C_DoubleList::EditorTreeView, 1);
    EXPECT_EQ(list->GetValues(), (std::vector<double>{5, 5, 5}));
    EXPECT_EQ(list->GetRange(), RTE::RangeT<double>(0, 10));
    EXPECT_EQ(list->GetPrecision(), 1u);
    EXPECT_TRUE(list->dump().ends_with(" Value: 5 5 5 Range: 0-10 Precision: 1"));
    // The fill value is not checked against the range.
    auto outside =
        CreateIntegerList(QStringLiteral("L"), 2, {}, {}, ReadWrite, 50, 0, 10, C_IntegerList::EditorLineEdit);
    EXPECT_EQ(outside->GetValues(), (std::vector<long long>{50, 50}));
    EXPECT_EQ(outside->GetPrecision(), 0u);
}

TEST(ParameterNumericList, IndexedSetAndItsErrors)
{
    auto list = CreateDoubleList(QStringLiteral("L"), 3, {}, {}, ReadWrite, 5, 0, 10, {}, 2);
    SignalRecorder recorder;
    recorder.watch(*list);
    list->SetValue(1, 7.5);
    list->SetValue(1, 7.5);
    // The signal of a list carries all elements, not just the changed one.
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()", "ValueChanged(5,7.5,5)"}));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { list->SetValue(3, 1.0); }),
              QStringLiteral("Index 3 out of range (3)"));
    // Both the index 5 and the value 99 are invalid here. The index is checked first, and the
    // number in brackets is the size, hence the first index that is refused.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { list->SetValue(5, 99); }),
              QStringLiteral("Index 5 out of range (3)"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { list->SetValue(0, 10.5); }),
              QStringLiteral("Value 10.5 out of range (0-10)"));
    EXPECT_EQ(list->GetValues(), (std::vector<double>{5, 7.5, 5}));

    recorder.clear();
    list->SetRange(0, 1);
    EXPECT_EQ(list->GetValues(), (std::vector<double>{5, 7.5, 5})); // elements stay as they are
    EXPECT_EQ(recorder.events, (Events{"RangeChanged()", "RangeChanged(0-1)"}));

    recorder.clear();
    // Growing appends copies of the second argument, shrinking cuts at the end, and neither gives
    // a signal.
    list->SetSize(5, 0);
    EXPECT_EQ(list->GetValues(), (std::vector<double>{5, 7.5, 5, 0, 0}));
    list->SetSize(1, 0);
    EXPECT_EQ(list->GetValues(), (std::vector<double>{5}));
    EXPECT_TRUE(recorder.events.empty());

    auto integers = CreateIntegerList(QStringLiteral("I"), 1, {}, {}, ReadWrite, 0, 0, 9, {});
    SignalRecorder integerRecorder;
    integerRecorder.watch(*integers);
    integers->SetPrecision(4);
    EXPECT_EQ(integerRecorder.events, (Events{"PrecisionChanged()"}));
}

TEST(ParameterNumericList, CopyAndEquality)
{
    auto two = CreateDoubleList(QStringLiteral("L"), 2, {}, {}, ReadWrite, 1, 0, 10, {}, 2);
    auto five = CreateDoubleList(QStringLiteral("L"), 5, {}, {}, ReadWrite, 3, 0, 1, {}, 2);
    SignalRecorder recorder;
    recorder.watch(*five);
    // The copy takes over the size too, so five elements become two, while the range 0-1 of the
    // target stays.
    five->CopyValues(two);
    EXPECT_EQ(five->GetValues(), (std::vector<double>{1, 1}));
    EXPECT_EQ(five->GetRange(), RTE::RangeT<double>(0, 1));
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()", "ValueChanged(1,1)"}));
    recorder.clear();
    // Copying a list to itself changes nothing but still signals: the old and new values are not
    // compared.
    five->CopyValues(five);
    EXPECT_EQ(recorder.events, (Events{"ValueChanged()", "ValueChanged(1,1)"}));

    // One source is a scalar, the other a list of another element type. The expected text quotes
    // the dumps of both nodes, so it also relies on a refused copy leaving the target as it was.
    const std::vector<std::shared_ptr<C_Node>> wrongKinds{
        CreateDouble(QStringLiteral("d"), 1.0),
        CreateIntegerList(QStringLiteral("i"), 1, {}, {}, ReadWrite, 0, 0, 0, {})};
    for (const auto& source : wrongKinds)
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { five->CopyValues(source); }),
                  QStringLiteral("CopyValues: Cannot copy '%1' to '%2'")
                      .arg(QString::fromStdString(source->dump()), QString::fromStdString(five->dump())));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { five->CopyValues(nullptr); }),
              QStringLiteral("CopyValues: Cannot copy '' to '%1'").arg(QString::fromStdString(five->dump())));

    auto a = CreateIntegerList(QStringLiteral("L"), 3, {}, {}, ReadWrite, 1, 0, 9, {});
    auto b = CreateIntegerList(QStringLiteral("L"), 3, {}, {}, ReadWrite, 1, 0, 9, {});
    b->SetPrecision(5);
    EXPECT_TRUE(*a == *b); // precision is not compared
    b->SetValue(2, 2);
    EXPECT_TRUE(*a != *b);
    b->SetValue(2, 1);
    b->SetSize(4, 1);
    EXPECT_FALSE(*a == *b);
    b->SetSize(3, 1);
    // The list is back at three elements of 1, so the upper bound, 8 instead of 9, is the only
    // difference left.
    b->SetRange(0, 8);
    EXPECT_FALSE(*a == *b);
}
} // namespace
