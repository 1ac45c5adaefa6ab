/*
 * Checks which values a constrained number accepts, for the positive and the non-zero rule. Each
 * attempt runs inside refusal, which turns the outcome into a string: the error text when the
 * value is refused, a null string when it is accepted. Exceptions of other types pass through and
 * fail the test.
 */
#include "Core/Common/Constrained.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace
{
QString refusal(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const RTE::InvalidArgumentError& error)
    {
        return error.message();
    }
    return QString();
}

const QString refused = QStringLiteral("Cannot assign new value that is not in accepted range");
} // namespace

TEST(Constrained, PositiveAcceptsOnlyValuesAboveZero)
{
    using Positive = Hn::Constrained<int, Hn::PositivePredicate<int>>;
    const struct
    {
        int value;
        bool accepted;
    } cases[] = {{1, true}, {2, true}, {INT_MAX, true}, {0, false}, {-1, false}, {INT_MIN, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(refusal([&] { Positive{c.value}; }), c.accepted ? QString() : refused);
        // The start value 7 is not among the cases, so finding it afterwards proves that the
        // refused assignment changed nothing.
        Positive held(7);
        EXPECT_EQ(refusal([&] { held = c.value; }), c.accepted ? QString() : refused);
        EXPECT_EQ(held.get(), c.accepted ? c.value : 7) << "a refused value leaves the held one";
    }

    using PositiveDouble = Hn::Constrained<double, Hn::PositivePredicate<double>>;
    EXPECT_EQ(refusal([] { PositiveDouble{1e-300}; }), QString());
    EXPECT_EQ(refusal([] { PositiveDouble{0.0}; }), refused);
    // Negative zero compares equal to zero, so it is not above zero.
    EXPECT_EQ(refusal([] { PositiveDouble{-0.0}; }), refused);
}

TEST(Constrained, NotZeroAcceptsNegatives)
{
    using NotZero = Hn::Constrained<int, Hn::NotZeroPredicate<int>>;
    for (const int value : {-5, -1, 1, 9})
        EXPECT_EQ(refusal([&] { NotZero{value}; }), QString()) << value;
    EXPECT_EQ(refusal([] { NotZero{0}; }), refused);
}
