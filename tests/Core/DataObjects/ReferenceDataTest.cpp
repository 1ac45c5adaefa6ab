// The reference axis of plots: exact lookups, the next free value, the two ways of
// unscaling, and index checks that change nothing.

#include "Core/DataObjects/ReferenceData.h"

#include "Core/Common/Exception.h"

#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
const double Max = std::numeric_limits<double>::max();
const double Epsilon = std::numeric_limits<double>::epsilon(); // 2^-52

// The axis starts at length 0 and SetUnscaledValues brings the length along, so an empty list
// gives an empty axis.
ReferenceData axisOf(const QList<double>& values)
{
    ReferenceData axis(QStringLiteral("Time"), QStringLiteral("s"), 0);
    axis.SetUnscaledValues(values);
    return axis;
}

} // namespace

// One row of the parameterized test: GetUniqueUnscaledValue(asked) on an axis of these values has
// to give expected. An expected NaN means that the result must be NaN.
struct UniqueCase
{
    const char* name;
    QList<double> values;
    double asked;
    double expected;
};

// GoogleTest picks this overload up by the argument's type; without it a failing case would be
// printed as raw bytes.
void PrintTo(const UniqueCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReferenceDataUnique : public ::testing::TestWithParam<UniqueCase>
{
};

TEST_P(ReferenceDataUnique, NextValueNotInTheAxis)
{
    const UniqueCase& c = GetParam();
    const double found = axisOf(c.values).GetUniqueUnscaledValue(c.asked);
    // NaN compares unequal to itself, so EXPECT_EQ would fail on the right answer.
    if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(found));
    else
        EXPECT_EQ(found, c.expected);
}

// A free value comes back as asked; a taken one moves on to a neighbouring double until none
// matches. With 1 and 1 + Epsilon taken, asking for 1 passes both and ends at 1 + 2 * Epsilon. The
// step from infinity goes down to Max, and because -0.0 equals the stored 0.0, the search from
// there ends at the smallest denormal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReferenceDataUnique,
    ::testing::Values(UniqueCase{"EmptyAxis", {}, 3.0, 3.0}, UniqueCase{"Missing", {1.0, 2.0}, 1.5, 1.5},
                      UniqueCase{"OneAboveOne", {1.0}, 1.0, 1.0 + Epsilon},
                      UniqueCase{"TwoAboveOne", {1.0, 1.0 + Epsilon}, 1.0, 1.0 + 2 * Epsilon},
                      UniqueCase{"NaNIsNeverPresent", {NaN}, NaN, NaN},
                      UniqueCase{"InfinityStepsToLargestFinite", {Inf}, Inf, Max},
                      UniqueCase{"NegativeZeroEqualsZero", {0.0}, -0.0, std::numeric_limits<double>::denorm_min()}),
    [](const ::testing::TestParamInfo<UniqueCase>& info) { return std::string(info.param.name); });

TEST(ReferenceData, NoUniqueValueAboveTheLargestDouble)
{
    // Max is taken and no finite double lies above it, so the search has to end in an exception,
    // not in infinity or an endless loop.
    const ReferenceData axis = axisOf({Max});
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { axis.GetUniqueUnscaledValue(Max); }),
              QStringLiteral("Can't create unique value"));
}

TEST(ReferenceData, ExactLookups)
{
    const ReferenceData empty = axisOf({});
    EXPECT_FALSE(empty.ContainsUnscaledValue(1.0));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { empty.GetIndexOfUnscaledValue(1.0); }),
              QStringLiteral("The value does not exist in the reference data."));

    // Indices 1 and 2 both hold 1.0 and the first one wins. Values match as with ==: 0.0 finds the
    // -0.0 at index 4, the NaN at index 3 can't be found, and 1 + Epsilon does not pass for 1.
    const ReferenceData axis = axisOf({3.0, 1.0, 1.0, NaN, -0.0});
    EXPECT_EQ(axis.GetIndexOfUnscaledValue(1.0), 1u);
    EXPECT_EQ(axis.GetIndexOfUnscaledValue(0.0), 4u);
    EXPECT_FALSE(axis.ContainsUnscaledValue(NaN));
    EXPECT_THROW(axis.GetIndexOfUnscaledValue(NaN), RTE::VerificationFailed);
    EXPECT_FALSE(axis.ContainsUnscaledValue(1.0 + Epsilon));
}

TEST(ReferenceData, ScaledValues)
{
    // scaled = 2 * unscaled + 10, so 1 and 2 read as 12 and 14.
    ReferenceData axis(Hn::LinearScale(2.0, 10.0, QStringLiteral("ms"), QStringLiteral("Time")), 0);
    axis.SetUnscaledValues(std::vector<double>{1.0, 2.0});
    EXPECT_EQ(axis.GetScaledValues(), QList<double>({12.0, 14.0}));
    EXPECT_TRUE(axis.ContainsScaledValue(14.0));
    EXPECT_FALSE(axis.ContainsScaledValue(2.0));
    EXPECT_EQ(axis.GetIndexOfScaledValue(12.0), 0u);
    EXPECT_DOUBLE_EQ(axis.GetScaledValue(1), 14.0);

    // Writing inverts the scale: (20 - 10) / 2 = 5 replaces the first value and (16 - 10) / 2 = 3
    // goes to the end; the 2 between them stays.
    axis.SetScaledValue(0, 20.0);
    axis.AppendScaledValue(16.0);
    EXPECT_EQ(axis.GetUnscaledValues(), QList<double>({5.0, 2.0, 3.0}));
    // The whole list is replaced, its length included: three values become two.
    axis.SetScaledValues(QList<double>{10.0, 30.0});
    EXPECT_EQ(axis.GetUnscaledValues(), QList<double>({0.0, 10.0}));
}

TEST(ReferenceData, ZeroFactorDividesWhenAppendingOnly)
{
    ReferenceData axis(Hn::LinearScale(0.0, 0.0, QString(), QString()), 1);
    // The axis already holds one 0, so this value gets index 1. Appending stores 5 / 0 as
    // infinity, while the two setters below store 0 for a zero factor.
    axis.AppendScaledValue(5.0);
    EXPECT_EQ(axis.GetUnscaledValue(1), Inf);
    axis.SetScaledValue(0, 5.0);
    EXPECT_EQ(axis.GetUnscaledValue(0), 0.0);
    axis.SetScaledValues(std::vector<double>{7.0});
    EXPECT_EQ(axis.GetUnscaledValues(), QList<double>({0.0}));
}

TEST(ReferenceData, IndexChecksChangeNothing)
{
    ReferenceData axis = axisOf({7.0, 8.0});
    EXPECT_FALSE(axis.IsValidIndex(2));
    EXPECT_TRUE(axis.IsValidIndex(1));
    // Index 2 is the first one past the end; index 5 shows that a setter further out does not grow
    // the axis either.
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { axis.GetScaledValue(2); }, [&] { axis.GetUnscaledValue(2); }, [&] { axis.SetUnscaledValue(2, 1.0); },
             [&] { axis.SetScaledValue(5, 1.0); }})
        EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>(operation), QStringLiteral("Reference data index"));
    EXPECT_EQ(axis.GetUnscaledValues(), QList<double>({7.0, 8.0}));
}

TEST(ReferenceData, ConstructionResizeClearAndMove)
{
    ReferenceData axis(QStringLiteral("Angle"), QStringLiteral("deg"), 4);
    EXPECT_EQ(axis.GetUnscaledValues(), QList<double>({0.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(axis.GetScaledValues(), axis.GetUnscaledValues());
    EXPECT_EQ(axis.GetContent(), QStringLiteral("Angle"));
    EXPECT_EQ(axis.GetUnit(), QStringLiteral("deg"));

    axis.Resize(1);
    axis.SetUnscaledValue(0, 7.0);
    // Growing keeps the 7 and fills the new places with 0.
    axis.Resize(3);
    EXPECT_EQ(axis.GetUnscaledValues(), QList<double>({7.0, 0.0, 0.0}));

    ReferenceData copy(axis);
    copy.SetUnscaledValue(0, 1.0);
    EXPECT_EQ(axis.GetUnscaledValue(0), 7.0);

    // Reading the moved-from axis is intended: its values are gone, but its content text has to
    // survive.
    ReferenceData moved(std::move(axis));
    EXPECT_EQ(moved.GetLength(), 3u);
    EXPECT_EQ(axis.GetLength(), 0u);
    EXPECT_EQ(axis.GetContent(), QStringLiteral("Angle"));

    // copy held 1.0 at index 0, so the 7.0 shows that the assignment replaced its values.
    copy = std::move(moved);
    EXPECT_EQ(copy.GetUnscaledValue(0), 7.0);
    EXPECT_EQ(moved.GetLength(), 0u);

    copy.SetContent(QStringLiteral("Crank angle"));
    copy.Clear();
    EXPECT_EQ(copy.GetLength(), 0u);
    EXPECT_EQ(copy.GetContent(), QStringLiteral("Crank angle"));
    EXPECT_EQ(copy.GetUnit(), QStringLiteral("deg"));
}
