/*
 * Tests the behaviour that unit families share, through a small family with base unit "b" and
 * freely chosen target units. Factors and offsets lead from a target unit to the base, and scales
 * between two targets are built from both. Sort orders decide the listed order and the positions
 * used by the index operator, while the filter narrows the lists without removing units. Several
 * tests change one family step by step, so their later expectations rest on the earlier calls.
 */
#include "Core/Common/Units.h"

#include "Core/Common/Exception.h"

#include "Utils/QtPrinters.h"
#include "ThrownMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using RTE::Unit;
using RTE::Units;

namespace
{
//! A family with a base unit "b" and the target units given.
class TestUnits : public Units
{
public:
    // The sort order inside a given Unit is not passed on; appending assigns one from the number
    // of units so far. With the base at 0, the first target gets 1.
    explicit TestUnits(std::initializer_list<Unit> targets = {})
    {
        SetBaseUnitId(QStringLiteral("b"), QStringLiteral("base"), 0);
        for (const Unit& unit : targets)
            AppendTargetUnit(unit.id, unit.label, unit.factorToBaseUnit, unit.offsetToBaseUnit);
    }
    // The copy is made as a TestUnits, so a caller holding just the base class pointer keeps the
    // overrides and the state.
    std::unique_ptr<Units> Clone() const override { return std::make_unique<TestUnits>(*this); }
    QString GetTypeIdentifier() const override { return QStringLiteral("Test"); }
};

// The label is the id in upper case, so a test can tell whether an id or a label came back.
Unit unit(const char* id, double factor = 1.0, double offset = 0.0)
{
    return Unit(QString::fromLatin1(id), QString::fromLatin1(id).toUpper(), factor, offset, 0.0);
}

std::vector<QString> texts(std::initializer_list<const char*> list)
{
    std::vector<QString> result;
    for (const char* text : list)
        result.push_back(QString::fromLatin1(text));
    return result;
}

// Takes the orders in the sequence of the list, which shows the numbering and the sorting in one
// comparison.
std::vector<double> sortOrdersOf(const std::vector<Unit>& units)
{
    std::vector<double> orders;
    for (const Unit& u : units)
        orders.push_back(u.sortOrder);
    return orders;
}

TEST(Unit, DefaultValues)
{
    const Unit u;
    EXPECT_TRUE(u.id.isEmpty());
    EXPECT_TRUE(u.label.isEmpty());
    EXPECT_EQ(u.factorToBaseUnit, 1.0);
    EXPECT_EQ(u.offsetToBaseUnit, 0.0);
    EXPECT_EQ(u.sortOrder, 0.0);
    EXPECT_EQ(Units::UNIT_INVALID, QStringLiteral("__invalid__"));
}

TEST(Units, AppendNumbersTargetUnitsInOrderAndListsSortByIt)
{
    TestUnits family{unit("x", 2), unit("y", 4), unit("z", 8)};
    EXPECT_EQ(family.GetAllUnitIds(), texts({"b", "x", "y", "z"}));
    EXPECT_EQ(family.GetAllUnitLabels(), texts({"base", "X", "Y", "Z"}));
    EXPECT_EQ(sortOrdersOf(family.GetAllUnits(false)), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(family.GetTargetUnitIds(), texts({"x", "y", "z"}));
    EXPECT_EQ(family.GetTargetUnitLabels(), texts({"X", "Y", "Z"}));

    // Sort orders decide the lists; GetTargetUnits keeps insertion order.
    family.SetSortOrder(QStringLiteral("x"), 10);
    family.SetSortOrder(QStringLiteral("b"), 5);
    family.SetSortOrder(QStringLiteral("missing"), -1);
    EXPECT_EQ(family.GetAllUnitIds(), texts({"y", "z", "b", "x"}));
    EXPECT_EQ(family.GetTargetUnitIds(), texts({"y", "z", "x"}));
    std::vector<QString> inserted;
    for (const Unit& u : family.GetTargetUnits(true))
        inserted.push_back(u.id);
    EXPECT_EQ(inserted, texts({"x", "y", "z"}));
    EXPECT_EQ(family.GetUnitCount(), 4u);
    // Positions follow the sorted list, so index 0 is "y" and not the base unit.
    EXPECT_EQ(family[0].id, QStringLiteral("y"));
    EXPECT_EQ(family[3].id, QStringLiteral("x"));
}

TEST(Units, NaNSortOrderStaysWithinTheList)
{
    TestUnits family{unit("x"), unit("y"), unit("z")};
    // NaN compares false with any number, which breaks the ordering a standard sort requires. The
    // list must stay complete, with the NaN unit at its end.
    family.SetSortOrder(QStringLiteral("y"), std::numeric_limits<double>::quiet_NaN());
    const std::vector<Unit> all = family.GetAllUnits(true);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.back().id, QStringLiteral("y"));
}

TEST(Units, BaseUnitOnly)
{
    const TestUnits family;
    EXPECT_EQ(family.GetUnitCount(), 1u);
    EXPECT_EQ(family[0].id, QStringLiteral("b"));
    EXPECT_TRUE(family.GetTargetUnitIds().empty());
    // With the base unit alone, index 1 is already past the end. The exception carries no text, so
    // its type is what callers can act on.
    const auto thrown = TestSupport::thrownMessage<RTE::OutOfRangeError>([&] { (void)family[1]; });
    ASSERT_TRUE(thrown.has_value());
    EXPECT_TRUE(thrown->isEmpty());
}

TEST(Units, PositionAccessReachesTheStoredUnit)
{
    TestUnits family{unit("x", 2), unit("y", 4)};
    // The index operator returns a reference into the family, so writing through it changes what
    // later lookups and listings see.
    family[1].label = QStringLiteral("changed");
    EXPECT_EQ(family.GetLabelForUnitId(QStringLiteral("x")), QStringLiteral("changed"));
    // Order 9 puts the base behind x with 1 and y with 2.
    family[0].sortOrder = 9;
    EXPECT_EQ(family.GetAllUnitIds(), texts({"x", "y", "b"}));

    // Two target units of one id: both positions lead to the first of them.
    family.AppendTargetUnit(Unit(QStringLiteral("x"), QStringLiteral("second"), 3, 0, 20));
    // The order is now x 1, y 2, b 9 and the second x 20. Position 3 belongs to the second x, but
    // its id is looked up again and finds the first, so factor 2 appears and not 3.
    EXPECT_EQ(family.GetUnitCount(), 4u);
    EXPECT_EQ(family[3].label, QStringLiteral("changed"));
    EXPECT_EQ(family[3].factorToBaseUnit, 2.0);
}

TEST(Units, FilterLeavingOutTheBaseUnit)
{
    TestUnits family{unit("x", 2), unit("y", 4)};
    // Unknown ids are dropped from the filter, while the given order and duplicates stay. The unit
    // lists ignore both: they follow the sort order and name "y" once.
    family.SetFilter(texts({"y", "missing", "x", "y"}));
    EXPECT_EQ(family.GetFilter(), texts({"y", "x", "y"}));
    EXPECT_EQ(family.GetAllUnitIds(), texts({"x", "y"}));
    EXPECT_EQ(family.GetUnitCount(), 2u);
    EXPECT_EQ(family[0].id, QStringLiteral("x"));
    EXPECT_FALSE(family.ContainsUnitId(QStringLiteral("b"), false));
    EXPECT_TRUE(family.ContainsUnitId(QStringLiteral("b"), true));
    // Membership and scaling disregard the filter. One "b" is still 1 / 2 = 0.5 "x" although "b"
    // is hidden.
    EXPECT_TRUE(family.HasUnitId(QStringLiteral("b")));
    EXPECT_FALSE(family.IsUnitIdPartOfFilter(QStringLiteral("b")));
    EXPECT_TRUE(family.CanScale(QStringLiteral("b"), QStringLiteral("x")));
    EXPECT_EQ(family.GetScale(QStringLiteral("b"), QStringLiteral("x")).getFactor(), 0.5);
    EXPECT_EQ(family.GetAllUnits(true).size(), 3u);

    // A unit appended while the filter is in force is numbered by the passing units only.
    family.AppendTargetUnit(QStringLiteral("w"), QStringLiteral("W"), 1, 0);
    // Two units pass the filter, so the new one gets 2 and ties with "y"; counting all three would
    // have given 3. The filter doesn't name "w", so it stays hidden until the filter is cleared.
    EXPECT_EQ(family.GetTargetUnits(true).back().sortOrder, 2.0);
    EXPECT_EQ(family.GetTargetUnits(false).size(), 2u);
    EXPECT_EQ(family.GetTargetUnits(true).size(), 3u);

    family.ClearFilter();
    EXPECT_TRUE(family.GetFilter().empty());
    EXPECT_EQ(family.GetUnitCount(), 4u);
}

TEST(Units, FilterOfMissingIdsLetsEveryUnitPass)
{
    TestUnits family{unit("x")};
    // After the unknown ids are dropped nothing is left, and an empty filter means no filtering,
    // so both units are listed instead of none.
    family.SetFilter(texts({"q", "r"}));
    EXPECT_TRUE(family.GetFilter().empty());
    EXPECT_EQ(family.GetUnitCount(), 2u);
    family.SetFilter(texts({"x"}));
    family.SetFilter({});
    EXPECT_TRUE(family.GetFilter().empty());
}

TEST(Units, RemoveTargetUnit)
{
    // Two units share the id "x" and differ by factor, 1 and 7, which shows which of them a
    // removal takes.
    TestUnits family{unit("x"), unit("y"), unit("x", 7)};
    family.SetFilter(texts({"b", "x", "y"}));
    // Removes the first match alone, yet the filter entry goes as well. The second "x" remains, is
    // found by its id with factor 7, and no longer passes the filter.
    family.RemoveTargetUnit(QStringLiteral("x"));
    std::vector<QString> ids;
    for (const Unit& u : family.GetTargetUnits(true))
        ids.push_back(u.id);
    EXPECT_EQ(ids, texts({"y", "x"}));
    EXPECT_EQ(family.GetFilter(), texts({"b", "y"}));
    EXPECT_EQ(family.GetUnitForUnitId(QStringLiteral("x")).factorToBaseUnit, 7.0);

    // The base unit is never removed, but its filter entry is.
    family.RemoveTargetUnit(QStringLiteral("b"));
    EXPECT_TRUE(family.HasUnitId(QStringLiteral("b")));
    EXPECT_EQ(family.GetFilter(), texts({"y"}));

    family.RemoveTargetUnit(QStringLiteral("missing"));
    // Clearing the targets leaves the filter alone, so it still names "y" although that unit is
    // gone.
    family.ClearAllTargetUnits();
    EXPECT_TRUE(family.GetTargetUnits(true).empty());
    EXPECT_EQ(family.GetFilter(), texts({"y"}));
    EXPECT_TRUE(family.HasUnitId(QStringLiteral("b")));
}

TEST(Units, SetTargetUnit)
{
    TestUnits family{unit("x", 2), unit("y", 4)};
    // An order other than the automatic 1 shows that updating an existing unit replaces label,
    // factor and offset but keeps its place.
    family.SetSortOrder(QStringLiteral("x"), 7);
    family.SetTargetUnit(QStringLiteral("x"), QStringLiteral("new"), 3, 1);
    const Unit x = family.GetUnitForUnitId(QStringLiteral("x"));
    EXPECT_EQ(x.label, QStringLiteral("new"));
    EXPECT_EQ(x.factorToBaseUnit, 3.0);
    EXPECT_EQ(x.offsetToBaseUnit, 1.0);
    EXPECT_EQ(x.sortOrder, 7.0);

    // An unknown id is appended instead, numbered 3 after b, x and y.
    family.SetTargetUnit(QStringLiteral("z"), QStringLiteral("Z"), 5, 0);
    EXPECT_EQ(family.GetUnitForUnitId(QStringLiteral("z")).sortOrder, 3.0);

    // The base unit is never matched: a target unit of its id is appended and never found.
    family.SetTargetUnit(QStringLiteral("b"), QStringLiteral("shadow"), 9, 0);
    EXPECT_EQ(family.GetTargetUnits(true).size(), 4u);
    EXPECT_EQ(family.GetUnitForUnitId(QStringLiteral("b")).label, QStringLiteral("base"));
    EXPECT_EQ(family.GetUnitForUnitId(QStringLiteral("b")).factorToBaseUnit, 1.0);
}

TEST(Units, MissingIds)
{
    const TestUnits family{unit("x")};
    // An unknown id gives a default Unit, whose factor 1 looks like a valid one; the empty id is
    // what marks the miss.
    const Unit missing = family.GetUnitForUnitId(QStringLiteral("q"));
    EXPECT_TRUE(missing.id.isEmpty());
    EXPECT_TRUE(missing.label.isEmpty());
    EXPECT_EQ(missing.factorToBaseUnit, 1.0);
    EXPECT_EQ(missing.offsetToBaseUnit, 0.0);
    EXPECT_TRUE(family.GetLabelForUnitId(QStringLiteral("q")).isEmpty());
    // "X" is the label of "x", and lookup goes by exact id.
    EXPECT_FALSE(family.HasUnitId(QStringLiteral("X")));
    EXPECT_FALSE(family.CanScale(QStringLiteral("x"), QStringLiteral("q")));

    const QString message = QStringLiteral("At least one unit id is not part of the units object.");
    // Both directions are tried, since an unknown id must be caught whether it is the source or
    // the target.
    EXPECT_EQ(TestSupport::thrownMessage<RTE::VerificationFailed>(
                  [&] { family.GetScale(QStringLiteral("q"), QStringLiteral("x")); }),
              message);
    EXPECT_EQ(TestSupport::thrownMessage<RTE::VerificationFailed>(
                  [&] { family.Convert(1.0, QStringLiteral("x"), QStringLiteral("q")); }),
              message);
}

TEST(Units, ScalesBetweenUnits)
{
    // A scale's factor is f1 / f2 and its offset (o1 - o2) / f2. From p to q that is 2 / 4 = 0.5
    // and (10 - 2) / 4 = 2, so 3.5 p is 3.75 q, and both are 17 in the base unit.
    const TestUnits family{unit("p", 2, 10), unit("q", 4, 2), unit("r", 0.5, 0)};
    const struct
    {
        const char* from;
        const char* to;
        double factor;
        double offset;
    } cases[] = {
        {"p", "q", 0.5, 2.0},  // factor 2 and offset 10 into factor 4 and offset 2
        {"q", "p", 2.0, -4.0}, // and back
        {"p", "p", 1.0, 0.0},  {"b", "r", 2.0, 0.0}, {"r", "b", 0.5, 0.0}, {"b", "p", 0.5, -5.0},
    };
    for (const auto& c : cases)
    {
        const QString from = QString::fromLatin1(c.from);
        const QString to = QString::fromLatin1(c.to);
        const Hn::LinearScale scale = family.GetScale(from, to);
        EXPECT_DOUBLE_EQ(scale.getFactor(), c.factor) << c.from << "->" << c.to;
        EXPECT_DOUBLE_EQ(scale.getOffset(), c.offset) << c.from << "->" << c.to;
        EXPECT_EQ(scale.getUnit(), to);
        EXPECT_TRUE(scale.getDescription().isEmpty());
        // value_from * f1 + o1 == value_to * f2 + o2
        const double v = 3.5;
        const Unit f = family.GetUnitForUnitId(from);
        const Unit t = family.GetUnitForUnitId(to);
        // Going back to the base unit from both sides checks the conversion against the definition
        // of the units, independently of the table's numbers.
        EXPECT_DOUBLE_EQ(family.Convert(v, from, to) * t.factorToBaseUnit + t.offsetToBaseUnit,
                         v * f.factorToBaseUnit + f.offsetToBaseUnit);
    }
    // Converting a unit to itself must return the value exactly, so this comparison allows no
    // rounding.
    EXPECT_EQ(family.Convert(7.25, QStringLiteral("q"), QStringLiteral("q")), 7.25);
}

TEST(Units, CopyAndCloneCarryUnitsAndFilter)
{
    TestUnits family{unit("x", 2), unit("y", 4)};
    // The filter is set before cloning so that the clone has to carry it along with the hidden
    // unit "x".
    family.SetFilter(texts({"y"}));
    const std::unique_ptr<Units> clone = family.Clone();
    EXPECT_EQ(clone->GetFilter(), texts({"y"}));
    EXPECT_EQ(clone->GetTargetUnits(true).size(), 2u);
    EXPECT_EQ(clone->GetAllUnitIds(), texts({"y"}));
    // Emptying the source afterwards shows that the clone holds its own units and does not share
    // them.
    family.ClearAllTargetUnits();
    EXPECT_EQ(clone->GetTargetUnits(true).size(), 2u);
}
} // namespace
