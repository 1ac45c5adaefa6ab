/*
 * Checks a grid field that stores a long axis, a short axis and a validity flag for each point,
 * with the flags kept in a mask. Values go in through the coordinate, point, float and double
 * setters and come back through the getters. Several tests compare a snapshot of the whole field
 * rather than one point, so that a write to a wrong place shows too. Copies must share nothing
 * with their source, and a moved-from field must be left with no points. The death tests at the
 * end use two static fields and expect an access outside the size to end the process, with the
 * column checked before the row.
 */
#include "Core/DataObjects/PrincipleAxesField.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <limits>
#include <string>
#include <utility>

using namespace DataObjects;
using A = Math::Vector2T<float>;
using Ad = Math::Vector2T<double>;
using P = Math::Point2T<unsigned int>;
using S = Math::Size2T<unsigned int>;

namespace
{
//! Every point's long axis, short axis and validity in row order.
struct Contents
{
    // The three lists run in parallel: entry i of each belongs to the same point. The defaulted
    // comparison needs all of them equal, in length as well as in content.
    std::vector<A> longAxes;
    std::vector<A> shortAxes;
    std::vector<bool> valid;
    bool operator==(const Contents&) const = default;
};

// Entry x + y * width describes point (x, y). The loops are bounded by the field's own size, so a
// field without points is never accessed and gives an empty snapshot.
Contents contentsOf(const PrincipleAxesField& field)
{
    Contents contents;
    for (unsigned int y = 0; y < field.GetHeight(); ++y)
        for (unsigned int x = 0; x < field.GetWidth(); ++x)
        {
            contents.longAxes.push_back(field.GetLongAxis(x, y));
            contents.shortAxes.push_back(field.GetShortAxis(x, y));
            contents.valid.push_back(field.IsValid(x, y));
        }
    return contents;
}

//! Distinct axes at every point, every third point valid.
void fill(PrincipleAxesField& field, float seed)
{
    // With seed 1, point (2, 1) gets the long axis (3, 11) and the short axis (-3, 0.5), and is
    // valid because 2 + 1 divides by 3. In a 4 x 3 field that makes four valid points: (0, 0), (3,
    // 0), (2, 1) and (1, 2).
    for (unsigned int y = 0; y < field.GetHeight(); ++y)
        for (unsigned int x = 0; x < field.GetWidth(); ++x)
        {
            field.SetAxes(x, y, A(seed + x, seed + 10 * y), A(-seed - x, 0.5f * y));
            field.SetValid(x, y, (x + y) % 3 == 0);
        }
}
} // namespace

TEST(PrincipleAxesField, ConstructionGivesSizeGridAndAnEmptyInvalidField)
{
    // The size form and the four-number form must build the same field. Width, height and both
    // grid steps are different numbers, so swapped arguments would show.
    const PrincipleAxesField fields[] = {PrincipleAxesField(S(4, 3), 16, 8), PrincipleAxesField(4, 3, 16, 8)};
    for (const PrincipleAxesField& field : fields)
    {
        EXPECT_EQ(field.GetWidth(), 4u);
        EXPECT_EQ(field.GetHeight(), 3u);
        EXPECT_EQ(field.GetSize().width, 4u);
        EXPECT_EQ(field.GetSize().height, 3u);
        EXPECT_EQ(field.GetGridX(), 16u);
        EXPECT_EQ(field.GetGridY(), 8u);
        // 2 * 4 + 3 = 11, the last of the 12 entries.
        EXPECT_EQ(field.GetOffset(3, 2), 11u);
        EXPECT_EQ(field.GetMask().GetWidth(), 4u);
        EXPECT_EQ(field.GetMask().GetHeight(), 3u);
        const Contents contents = contentsOf(field);
        EXPECT_EQ(contents.longAxes, std::vector<A>(12, A(0, 0)));
        EXPECT_EQ(contents.shortAxes, std::vector<A>(12, A(0, 0)));
        EXPECT_EQ(contents.valid, std::vector<bool>(12, false));
    }

    // A default field has no points, yet its grid steps are 1 and not 0.
    const PrincipleAxesField empty;
    EXPECT_EQ(empty.GetWidth(), 0u);
    EXPECT_EQ(empty.GetHeight(), 0u);
    EXPECT_EQ(empty.GetGridX(), 1u);
    EXPECT_EQ(empty.GetGridY(), 1u);
    EXPECT_EQ(empty.GetMask().GetRawSize(), 0u);
    EXPECT_EQ(contentsOf(empty), Contents());
}

TEST(PrincipleAxesField, OffsetsAreComputedIn64Bits)
{
    // Neither list is touched: the offset of a field too large to allocate.
    const PrincipleAxesField field(0, 0, 1, 1);
    // GetOffset only calculates: it accepts a point that even a field without points cannot hold,
    // where the setters would end the process.
    EXPECT_EQ(field.GetOffset(0, 0), 0u);
    const PrincipleAxesField wide(S(100000, 1), 1, 1);
    EXPECT_EQ(wide.GetOffset(99999, 0), 99999u);
    // Row 100000 lies far outside this one-row field, which is fine for the calculation alone. The
    // result is 10000000007; in 32 bits it would wrap to 1410065415. Hence the cast before the
    // multiplication in the expected value as well.
    EXPECT_EQ(wide.GetOffset(7, 100000), std::uint64_t(100000) * 100000 + 7) << "beyond 32 bits";
}

TEST(PrincipleAxesField, AxesAndValidityAreSetIndependently)
{
    // Axes and validity are separate state. The test sets one, checks that the other stayed as it
    // was, and then does the reverse.
    PrincipleAxesField field(4, 3, 16, 8);
    field.SetAxes(1, 2, A(3, 4), A(-1, 0.5f));
    EXPECT_EQ(field.GetLongAxis(1, 2), A(3, 4));
    EXPECT_EQ(field.GetShortAxis(1, 2), A(-1, 0.5f));
    EXPECT_FALSE(field.IsValid(1, 2)) << "storing axes leaves the point invalid";
    field.SetValid(1, 2, true);
    EXPECT_TRUE(field.IsValid(1, 2));
    EXPECT_EQ(field.GetLongAxis(1, 2), A(3, 4)) << "validity leaves the axes";
    EXPECT_EQ(field.GetShortAxis(1, 2), A(-1, 0.5f));
    EXPECT_TRUE(field.GetMask().IsValid(1, 2));

    // Only point (1, 2) changed, at offset 9 of the row-major lists.
    Contents expected = contentsOf(PrincipleAxesField(4, 3, 16, 8));
    // The expected snapshot starts from a fresh field and changes one entry in each list, so a
    // stray write to any of the other eleven points fails the comparison.
    expected.longAxes[9] = A(3, 4);
    expected.shortAxes[9] = A(-1, 0.5f);
    expected.valid[9] = true;
    EXPECT_EQ(contentsOf(field), expected);

    field.SetValid(1, 2, false);
    EXPECT_FALSE(field.IsValid(1, 2));
    // Point (3, 0) has not been set before, so it can only become valid through the mask.
    field.GetMask().SetValid(3, 0, true);
    EXPECT_TRUE(field.IsValid(3, 0)) << "the mask reference is the field's own";
}

TEST(PrincipleAxesField, PointAndCoordinateFormsAddressTheSameEntry)
{
    // One pair of setters under test. The lambdas take plain coordinates and floats and convert
    // them to the form they call, so a single loop can drive all four overloads.
    struct Form
    {
        const char* name;
        std::function<void(PrincipleAxesField&, unsigned int, unsigned int, A, A)> setAxes;
        std::function<void(PrincipleAxesField&, unsigned int, unsigned int, bool)> setValid;
    };
    // clang-format off
    const Form setters[] = {
        {"coordinates", [](PrincipleAxesField& f, unsigned int x, unsigned int y, A l, A s) { f.SetAxes(x, y, l, s); },
                        [](PrincipleAxesField& f, unsigned int x, unsigned int y, bool v) { f.SetValid(x, y, v); }},
        {"point",       [](PrincipleAxesField& f, unsigned int x, unsigned int y, A l, A s) { f.SetAxes(P(x, y), l, s); },
                        [](PrincipleAxesField& f, unsigned int x, unsigned int y, bool v) { f.SetValid(P(x, y), v); }},
        {"coordinates, double", [](PrincipleAxesField& f, unsigned int x, unsigned int y, A l, A s) {
                            // The floats passed in are small whole numbers, exact in both types,
                            // so the way through double must give back equal values.
                            f.SetAxes(x, y, Ad(l.x, l.y), Ad(s.x, s.y)); },
                        [](PrincipleAxesField& f, unsigned int x, unsigned int y, bool v) { f.SetValid(x, y, v); }},
        {"point, double", [](PrincipleAxesField& f, unsigned int x, unsigned int y, A l, A s) {
                            f.SetAxes(P(x, y), Ad(l.x, l.y), Ad(s.x, s.y)); },
                        [](PrincipleAxesField& f, unsigned int x, unsigned int y, bool v) { f.SetValid(P(x, y), v); }},
    };
    // clang-format on
    for (const Form& form : setters)
    {
        // The field is wider than high and the axes depend on x and y differently, so swapped
        // coordinates cannot go unnoticed. Point (3, 2) gets the long axis (3, 2) and the short
        // axis (32, -1).
        PrincipleAxesField field(5, 4, 2, 2);
        for (unsigned int y = 0; y < 4; ++y)
            for (unsigned int x = 0; x < 5; ++x)
            {
                form.setAxes(field, x, y, A(float(x), float(y)), A(float(10 * x + y), -1));
                form.setValid(field, x, y, x == y);
            }
        // Reading waits until the whole field is written; a later write that landed on an earlier
        // point would otherwise be missed.
        for (unsigned int y = 0; y < 4; ++y)
            for (unsigned int x = 0; x < 5; ++x)
            {
                EXPECT_EQ(field.GetLongAxis(x, y), A(float(x), float(y))) << form.name;
                EXPECT_EQ(field.GetLongAxis(P(x, y)), A(float(x), float(y))) << form.name;
                EXPECT_EQ(field.GetShortAxis(x, y), A(float(10 * x + y), -1)) << form.name;
                EXPECT_EQ(field.GetShortAxis(P(x, y)), A(float(10 * x + y), -1)) << form.name;
                EXPECT_EQ(field.IsValid(x, y), x == y) << form.name;
                EXPECT_EQ(field.IsValid(P(x, y)), x == y) << form.name;
            }
    }
}

TEST(PrincipleAxesField, DoubleAxesBecomeTheNearestFloats)
{
    struct Case
    {
        Ad given;
        A stored;
    };
    // Beyond the float range 1e300 becomes infinity. FLT_MAX * (1 + 2^-30) is less than half a
    // float step above FLT_MAX and rounds back to it. 1e-50 is below the smallest float and
    // becomes 0.
    constexpr float inf = std::numeric_limits<float>::infinity();
    // clang-format off
    const Case cases[] = {
        {Ad(0.1, -0.1),                    A(0.1f, -0.1f)},
        {Ad(1e300, -1e300),                A(inf, -inf)},
        {Ad(double(FLT_MAX) * (1 + 0x1p-30), 1e-50), A(FLT_MAX, 0)},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        PrincipleAxesField field(2, 2, 1, 1);
        // The short axis takes the same numbers swapped, so each value passes through both
        // components and both axes.
        field.SetAxes(1, 1, c.given, Ad(c.given.y, c.given.x));
        EXPECT_EQ(field.GetLongAxis(1, 1), c.stored) << c.given.x;
        EXPECT_EQ(field.GetShortAxis(1, 1), A(c.stored.y, c.stored.x)) << c.given.x;
    }
}

TEST(PrincipleAxesField, CopiesAreIndependentAndMovesEmptyTheSource)
{
    PrincipleAxesField source(4, 3, 16, 8);
    fill(source, 1.0f);
    const Contents original = contentsOf(source);

    PrincipleAxesField copy(source);
    EXPECT_EQ(contentsOf(copy), original);
    // Both changes are real ones: fill() gave (0, 0) other axes and left (1, 0) invalid, as 1 does
    // not divide by 3.
    copy.SetAxes(0, 0, A(99, 99), A(98, 98));
    copy.SetValid(1, 0, true);
    EXPECT_EQ(contentsOf(source), original) << "changing the copy leaves the source";

    // Copy assignment between fields of other sizes and grids replaces everything.
    PrincipleAxesField assigned(2, 7, 1, 2);
    // The target is filled first, so leftovers of its 14 points or of its old grid would show
    // after the assignment.
    fill(assigned, 5.0f);
    assigned = source;
    EXPECT_EQ(assigned.GetWidth(), 4u);
    EXPECT_EQ(assigned.GetHeight(), 3u);
    EXPECT_EQ(assigned.GetGridX(), 16u);
    EXPECT_EQ(assigned.GetGridY(), 8u);
    EXPECT_EQ(assigned.GetMask().GetWidth(), 4u);
    EXPECT_EQ(contentsOf(assigned), original);
    // fill() made (0, 0) valid in the source; clearing it here must not reach back.
    assigned.SetValid(0, 0, false);
    EXPECT_TRUE(source.IsValid(0, 0)) << "the assigned mask is a copy";

    const Contents before = contentsOf(assigned);
    // Through the reference, source and target are one object. An assignment that released its own
    // lists before taking the other's would lose the contents here.
    PrincipleAxesField& alias = assigned;
    assigned = alias;
    EXPECT_EQ(contentsOf(assigned), before);
    assigned = std::move(alias);
    EXPECT_EQ(assigned.GetWidth(), 4u) << "moving into itself changes nothing";
    EXPECT_EQ(contentsOf(assigned), before);

    // The source is given up only now, after the last comparison that needs it.
    PrincipleAxesField moved(std::move(source));
    EXPECT_EQ(contentsOf(moved), original);
    EXPECT_EQ(moved.GetGridX(), 16u);
    EXPECT_EQ(source.GetWidth(), 0u);
    EXPECT_EQ(source.GetHeight(), 0u);
    EXPECT_EQ(source.GetMask().GetRawSize(), 0u);
    EXPECT_EQ(contentsOf(source), Contents()) << "a moved-from field has empty axis lists";

    // Move assignment has to replace the single point and the grid of 3, and to empty its source
    // just as move construction does.
    PrincipleAxesField target(1, 1, 3, 3);
    target = std::move(moved);
    EXPECT_EQ(contentsOf(target), original);
    EXPECT_EQ(target.GetGridY(), 8u);
    EXPECT_EQ(moved.GetWidth(), 0u);
    EXPECT_EQ(contentsOf(moved), Contents());
}

namespace
{
// The access runs only inside the death test. The expected text is a regular expression that has
// to match a part of what the process writes to stderr.
struct GuardCase
{
    const char* name;
    std::function<void()> access;
    const char* expected;
};

void PrintTo(const GuardCase& c, std::ostream* os)
{
    *os << c.name;
}

// GoogleTest runs suites whose names end in DeathTest before the others.
class PrincipleAxesFieldDeathTest : public testing::TestWithParam<GuardCase>
{
};

// In this 4 x 3 field, column 4 and row 3 are the first ones outside, so the cases hit the limits
// exactly.
PrincipleAxesField& probe()
{
    static PrincipleAxesField field(4, 3, 1, 1);
    return field;
}

//! A field whose lists and mask were moved into another.
PrincipleAxesField& movedFrom()
{
    static PrincipleAxesField field(4, 3, 1, 1);
    // Both statics are initialised once and in this order: the first call moves the field into the
    // taker, later calls find it already emptied. Its size is then 0 x 0, and even (0, 0) is
    // outside. The taker is static too, so the moved lists live on.
    static PrincipleAxesField taker(std::move(field));
    return field;
}
} // namespace

TEST_P(PrincipleAxesFieldDeathTest, EndsTheProcess)
{
    // The threadsafe style starts the test program anew for the child process instead of
    // continuing after a bare fork, which is unreliable once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only if the access ends the child with the expected text. Case SetAxesColumnFirst
    // uses (9, 9), wrong in both directions, and expects the column's message, which fixes the
    // order of the checks.
    EXPECT_DEATH(GetParam().access(), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Points, PrincipleAxesFieldDeathTest,
    testing::Values(
        GuardCase{"SetAxesColumn", [] { probe().SetAxes(4, 0, A(), A()); }, "SetAxes: 'x < m_size.Width'"},
        GuardCase{"SetAxesRow", [] { probe().SetAxes(0, 3, A(), A()); }, "SetAxes: 'y < m_size.Height'"},
        GuardCase{"SetAxesColumnFirst", [] { probe().SetAxes(9, 9, A(), A()); }, "SetAxes: 'x < m_size.Width'"},
        GuardCase{"SetAxesPoint", [] { probe().SetAxes(P(0, 3), A(), A()); }, "SetAxes: 'y < m_size.Height'"},
        GuardCase{"SetAxesDouble", [] { probe().SetAxes(4, 0, Ad(), Ad()); }, "SetAxes: 'x < m_size.Width'"},
        GuardCase{"SetAxesPointDouble", [] { probe().SetAxes(P(0, 3), Ad(), Ad()); },
                  "SetAxes: 'y < m_size.Height'"},
        GuardCase{"SetValidColumn", [] { probe().SetValid(4, 0, true); }, "SetValid: 'x < m_size.Width'"},
        GuardCase{"SetValidPointRow", [] { probe().SetValid(P(0, 3), true); }, "SetValid: 'y < m_size.Height'"},
        GuardCase{"IsValidRow", [] { (void)probe().IsValid(0, 3); }, "IsValid: 'y < m_size.Height'"},
        GuardCase{"IsValidPointColumn", [] { (void)probe().IsValid(P(4, 0)); }, "IsValid: 'x < m_size.Width'"},
        GuardCase{"MovedFromSetAxes", [] { movedFrom().SetAxes(0, 0, A(), A()); }, "SetAxes: 'x < m_size.Width'"}),
    [](const testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });
// clang-format on
