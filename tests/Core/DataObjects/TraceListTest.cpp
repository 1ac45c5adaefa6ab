// Traces and trace lists: identifier renumbering, sharing of trace objects between lists,
// refusal of null traces, and the index checks.

#include "Core/DataObjects/TraceList.h"

#include "Core/Common/Exception.h"

#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
// Makes a new object on each call, so two traces with equal identifiers are still distinct traces.
std::shared_ptr<Trace> traceWithId(const QString& identifier)
{
    // The name gets a prefix so that it differs from the identifier; a list that mixed up the two
    // would fail the comparisons.
    auto trace = std::make_shared<Trace>(QStringLiteral("trace ") + identifier);
    trace->setIdentifier(identifier);
    return trace;
}

// Keeps the order of the identifiers and does not make them unique. Duplicates and empty strings
// reach the list under test as they are.
std::vector<TraceList::TracePointer> tracesWithIds(const QList<QString>& identifiers)
{
    std::vector<TraceList::TracePointer> traces;
    for (const QString& identifier : identifiers)
        traces.push_back(traceWithId(identifier));
    return traces;
}

// Reads the identifiers from the caller's own pointers. Together with the overload for a list, it
// shows whether list and caller see the same objects.
QList<QString> identifiersOf(const std::vector<TraceList::TracePointer>& traces)
{
    QList<QString> identifiers;
    for (const auto& trace : traces)
        identifiers.append(trace->getIdentifier());
    return identifiers;
}

QList<QString> identifiersOf(const TraceList& list)
{
    QList<QString> identifiers;
    // Stops at the trace count because the index operator refuses anything from there on.
    for (unsigned int i = 0; i < list.getTraceCount(); ++i)
        identifiers.append(list[i]->getIdentifier());
    return identifiers;
}

// Identifiers before and after a list takes the traces, position by position; renumbering does not
// reorder.
struct RenumberCase
{
    const char* name;
    QList<QString> before;
    QList<QString> after;
};

// Lets GoogleTest print the case's name. It must stay in the namespace of RenumberCase to be
// found.
void PrintTo(const RenumberCase& c, std::ostream* os)
{
    *os << c.name;
}

class TraceListRenumbering : public ::testing::TestWithParam<RenumberCase>
{
};
} // namespace

TEST_P(TraceListRenumbering, OnConstruction)
{
    const RenumberCase& c = GetParam();
    const std::vector<TraceList::TracePointer> traces = tracesWithIds(c.before);
    // Construction alone triggers the renumbering; no further call is needed.
    const TraceList list(traces);
    EXPECT_EQ(identifiersOf(list), c.after);
    // The list renamed the caller's trace objects themselves.
    EXPECT_EQ(identifiersOf(traces), c.after);
}

// An identifier that is empty or occurs twice is replaced by TraceId_ with the lowest free number,
// in list order. In SkipsTakenNumbers the first trace finds 0 taken and gets 1, and the last finds
// 0, 1 and 2 taken and gets 3. A trace's own old identifier still counts as taken, which is why
// DuplicateGeneratedName ends with 1 and 2 and leaves 0 unused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceListRenumbering,
    ::testing::Values(RenumberCase{"DuplicatesAndEmpty", {"A", "A", ""}, {"TraceId_0", "TraceId_1", "TraceId_2"}},
                      // While the first receives its identifier, the second still holds TraceId_0.
                      RenumberCase{"DuplicateGeneratedName", {"TraceId_0", "TraceId_0"}, {"TraceId_1", "TraceId_2"}},
                      RenumberCase{"UniqueStay", {"alpha", "TraceId_0", "beta"}, {"alpha", "TraceId_0", "beta"}},
                      RenumberCase{"SkipsTakenNumbers",
                                   {"", "TraceId_0", "TraceId_2", ""},
                                   {"TraceId_1", "TraceId_0", "TraceId_2", "TraceId_3"}},
                      RenumberCase{"CaseMatters", {"a", "A"}, {"a", "A"}}),
    [](const ::testing::TestParamInfo<RenumberCase>& info) { return std::string(info.param.name); });

TEST(TraceList, AddingByConstAndByMovablePointer)
{
    TraceList byConst(tracesWithIds({"alpha", "beta"}));
    const TraceList::TracePointer third = traceWithId("alpha");
    // The const overload renumbers the whole group of equals, including the trace that was in the
    // list before.
    byConst.addTrace(third);
    // Every member of the group is renumbered, in list order.
    EXPECT_EQ(identifiersOf(byConst), QList<QString>({"TraceId_0", "beta", "TraceId_1"}));

    TraceList byMove(tracesWithIds({"alpha", "beta"}));
    // The movable overload renames the newcomer alone: the alpha already in the list keeps its
    // identifier, and the added trace gets the first free one, TraceId_0. The two overloads are
    // not interchangeable in this respect.
    byMove.addTrace(TraceList::TracePointer(traceWithId("alpha")));
    EXPECT_EQ(identifiersOf(byMove), QList<QString>({"alpha", "beta", "TraceId_0"}));

    TraceList lists(tracesWithIds({"x"}));
    // Adding a whole movable vector renumbers the full group again: both x are renamed, while y is
    // unique and stays.
    lists.addTrace(tracesWithIds({"x", "y"}));
    EXPECT_EQ(identifiersOf(lists), QList<QString>({"TraceId_0", "TraceId_1", "y"}));
    const std::vector<TraceList::TracePointer> more = tracesWithIds({"", "y"});
    // The list is now TraceId_0, TraceId_1, y, empty, y. The first two are unique and stay; the
    // remaining three get 2, 3 and 4 in list order.
    lists.addTrace(more);
    EXPECT_EQ(identifiersOf(lists), QList<QString>({"TraceId_0", "TraceId_1", "TraceId_2", "TraceId_3", "TraceId_4"}));

    auto pressure = std::make_shared<Trace>(QStringLiteral("Pressure"));
    EXPECT_EQ(pressure->getIdentifier(), QString());
    TraceList single;
    // The temporary pointer shares ownership with `pressure`, so the identifier given by the list
    // shows up on the caller's object.
    single.addTrace(TraceList::TracePointer(pressure));
    EXPECT_EQ(pressure->getIdentifier(), QStringLiteral("TraceId_0"));
    // The next identifier is the first free one, and TraceId_0 has just been handed out.
    EXPECT_EQ(single.getNextIdentifier(), QStringLiteral("TraceId_1"));
    EXPECT_TRUE(single.identifierExists(QStringLiteral("TraceId_0")));
    EXPECT_FALSE(single.identifierExists(QStringLiteral("traceid_0")));
}

TEST(TraceList, CopiesShareTheTraceObjects)
{
    const std::vector<TraceList::TracePointer> traces = tracesWithIds({"a", "b"});
    TraceList list(traces);
    // The copy comes back as the base type Variant. The cast to a reference throws if it is not a
    // TraceList, so no null check is needed.
    const std::unique_ptr<Variant> copy = list.createCopy();
    const auto& copied = dynamic_cast<const TraceList&>(*copy);
    ASSERT_EQ(copied.getTraceCount(), 2u);
    // Addresses are compared, not contents: a deep copy would have equal identifiers and still
    // fail here.
    EXPECT_EQ(copied[0].get(), traces[0].get());
    EXPECT_EQ(copied[1].get(), traces[1].get());
    EXPECT_EQ(identifiersOf(copied), QList<QString>({"a", "b"}));

    TraceList assigned;
    assigned = list;
    EXPECT_EQ(assigned[1].get(), traces[1].get());
    // Moving hands over the pointers; the trace behind index 0 is still the caller's object.
    const TraceList moved(std::move(assigned));
    EXPECT_EQ(moved[0].get(), traces[0].get());

    // A trace renamed through one list is seen renamed through the other.
    std::dynamic_pointer_cast<Trace>(list[0])->setIdentifier(QStringLiteral("b"));
    // Both traces are now called b. Copying the list renumbers them, and as the objects are
    // shared, the source list shows the new identifiers too.
    TraceList second(list);
    EXPECT_EQ(identifiersOf(list), QList<QString>({"TraceId_0", "TraceId_1"}));

    // Clearing drops this list's pointers. The traces live on through the other owners.
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(second.getTraceCount(), 2u);
    EXPECT_EQ(second[0].get(), traces[0].get());
}

TEST(TraceList, NullTracesAreRefusedBeforeTheListChanges)
{
    // Each entry is one way by which a null pointer could enter a list; all must end in the same
    // exception and message.
    const std::vector<std::pair<const char*, std::function<void(TraceList&)>>> operations = {
        {"addTrace const",
         [](TraceList& l) {
             const TraceList::TracePointer none;
             l.addTrace(none);
         }},
        {"addTrace movable", [](TraceList& l) { l.addTrace(TraceList::TracePointer()); }},
        {"addTrace list",
         [](TraceList& l) {
             // A valid trace stands ahead of the null one, so a list that appended while checking
             // would already have grown when it throws.
             const std::vector<TraceList::TracePointer> traces{traceWithId(""), nullptr};
             l.addTrace(traces);
         }},
        {"addTrace movable list",
         [](TraceList& l) {
             l.addTrace(std::vector<TraceList::TracePointer>{traceWithId(""), nullptr});
         }},
        {"assign list", [](TraceList& l) { l = std::vector<TraceList::TracePointer>{nullptr}; }},
        {"construct", [](TraceList&) { TraceList list(std::vector<TraceList::TracePointer>{nullptr}); }},
    };
    for (const auto& [name, operation] : operations)
    {
        // A fresh list per operation, so that one failure cannot affect the next. Its empty
        // identifier becomes TraceId_0 on construction.
        TraceList list(tracesWithIds({"kept", ""}));
        try
        {
            operation(list);
            // Records the failure without leaving the loop, so the remaining operations are still
            // tried.
            ADD_FAILURE() << name << " did not throw";
        }
        catch (const RTE::VerificationFailed& e)
        {
            EXPECT_EQ(e.message(), QStringLiteral("Trace pointer may not be NULL")) << name;
        }
        // Count, order and identifiers are as before the call; for the assignment this means that
        // the old content was not dropped either.
        EXPECT_EQ(identifiersOf(list), QList<QString>({"kept", "TraceId_0"})) << name;
    }
}

TEST(TraceList, IndexChecksAndDataObjectFace)
{
    TraceList list(tracesWithIds({"a"}));
    // With one trace, 1 is the first index out of range. The message quotes the checked condition,
    // so rewording that condition changes the expected text.
    EXPECT_EQ(thrownMessage<RTE::AssertionFailed>([&] { list[1]; }),
              QStringLiteral("Assertion failed: 'index < getTraceCount()'!"));
    EXPECT_EQ(list.getTypeIdentifier(), QStringLiteral("TraceList"));
    const GlobalAndFrameAttributes attributes = list.getAllAttributes();
    EXPECT_TRUE(attributes.globalAttributes.isEmpty());
    EXPECT_TRUE(attributes.frameAttributes.empty());
}

TEST(Trace, PointsAndAxes)
{
    Trace trace(QStringLiteral("Voltage"));
    EXPECT_EQ(trace.name(), QStringLiteral("Voltage"));
    EXPECT_TRUE(trace.empty());
    trace.append(1.0, 2.0);
    trace.append(3.0, 4.0);
    EXPECT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace.at(1), QPointF(3.0, 4.0));
    EXPECT_EQ(trace.constData(), trace.data());
    // Two points make 2 the first refused index. The larger index further down is 2 to the power
    // of 32, whose low 32 bits are zero; a check that cut it to 32 bits would take it for index 0.
    EXPECT_EQ(thrownMessage<RTE::PreconditionFailed>([&] { trace.at(2); }),
              QStringLiteral("Precondition failed: index < m_data.size()"));
    // The whole index takes part in the comparison.
    EXPECT_THROW(trace.at(0x100000000ul), RTE::PreconditionFailed);

    // Replaces the points instead of adding to them: two points before, one after.
    trace.setData(QList<QPointF>{QPointF(5, 6)});
    EXPECT_EQ(trace.size(), 1u);

    trace.setXScaleProperties(QStringLiteral("ms"), QStringLiteral("Time"));
    EXPECT_EQ(trace.xScaleProperties().unit, QStringLiteral("ms"));
    EXPECT_EQ(trace.xScaleProperties().description, QStringLiteral("Time"));
    // The scale properties can be given as one structure as well as by two strings, in the order
    // unit, description.
    trace.setYScaleProperties(I_Trace::ScaleProperties{QStringLiteral("V"), QStringLiteral("Voltage")});
    EXPECT_EQ(trace.yScaleProperties().unit, QStringLiteral("V"));
    EXPECT_EQ(Trace().name(), QString());
}
