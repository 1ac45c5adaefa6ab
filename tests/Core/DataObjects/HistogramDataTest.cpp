// Histograms: the statistics of the interval values, their accuracy for values that lie
// close together, and copies.

#include "Core/DataObjects/HistogramData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace DataObjects;

namespace
{
// Lays the values out as touching intervals of width 1 that start at 0, so the value at index i
// covers i to i + 1. For {9, 8} the result is 0 to 1 with 9 and 1 to 2 with 8. An empty list gives
// no intervals.
std::vector<Interval> intervalsOf(const std::vector<double>& values)
{
    std::vector<Interval> intervals;
    double end = 0.0;
    for (double value : values)
    {
        intervals.push_back({end, end + 1.0, value});
        end += 1.0;
    }
    return intervals;
}

// Fixes both titles and the x unit and leaves the y unit empty; the copy test relies on these
// texts and sets the y unit itself.
HistogramData histogramOf(const std::vector<double>& values)
{
    return HistogramData(intervalsOf(values), QStringLiteral("Size"), QStringLiteral("Count"), QStringLiteral("px"),
                         QString());
}
} // namespace

TEST(HistogramData, Statistics)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<double> values;
        // The four statistics are nullopt when there are no values, which differs from a statistic
        // that is 0.
        std::optional<double> minimum;
        std::optional<double> maximum;
        std::optional<double> mean;
        std::optional<double> deviation;
        // Absolute bound for the deviation only; the mean has its own bound, relative to its size.
        double tolerance;
    };
    // The expected deviations divide by the number of values, not by one less. For 1 to 4 the
    // squared distances from 2.5 sum to 5, and 5 / 4 = 1.25. For {3, -1, 4, -1, 5} the mean is 2
    // and the squares sum to 32, hence 32 / 5.
    const Case cases[] = {
        {"empty", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.0},
        {"one value", {5.0}, 5.0, 5.0, 5.0, 0.0, 0.0},
        {"one to four", {1, 2, 3, 4}, 1.0, 4.0, 2.5, std::sqrt(1.25), 1e-15},
        {"unordered, negative", {3, -1, 4, -1, 5}, -1.0, 5.0, 2.0, std::sqrt(32.0 / 5.0), 1e-14},
        // Equal values far from 0: the deviation is tiny, never NaN.
        {"three equal tenths", {0.1, 0.1, 0.1}, 0.1, 0.1, 0.1, 0.0, 1e-16},
        // Close values far from 0 keep their spread.
        {"10^9 + 1 to 10^9 + 4",
         {1e9 + 1, 1e9 + 2, 1e9 + 3, 1e9 + 4},
         1e9 + 1,
         1e9 + 4,
         1e9 + 2.5,
         std::sqrt(1.25),
         1e-12},
        {"10^12 around, equal", {1e12 + 0.3, 1e12 + 0.3, 1e12 + 0.3}, 1e12 + 0.3, 1e12 + 0.3, 1e12 + 0.3, 0.0, 1e-3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HistogramData::Statistics statistics = histogramOf(c.values).getStatistics();
        EXPECT_EQ(statistics.count, c.values.size());
        // Compares whole optionals, so an empty one matches only an empty one, and the values must
        // agree exactly.
        EXPECT_EQ(statistics.minimum, c.minimum);
        EXPECT_EQ(statistics.maximum, c.maximum);
        // Fatal checks, because the lines below dereference both optionals.
        ASSERT_EQ(statistics.mean.has_value(), c.mean.has_value());
        ASSERT_EQ(statistics.standardDeviation.has_value(), c.deviation.has_value());
        if (c.mean)
        {
            // The bound grows with the mean: about 1e-6 near 10^9 and about 1e-3 near 10^12.
            EXPECT_NEAR(*statistics.mean, *c.mean, std::abs(*c.mean) * 1e-15);
            ASSERT_FALSE(std::isnan(*statistics.standardDeviation));
            EXPECT_NEAR(*statistics.standardDeviation, *c.deviation, c.tolerance);
        }
    }

    // NaN values: mean and deviation NaN, the others compared around them.
    const HistogramData::Statistics withNan = histogramOf({2.0, nan, 7.0}).getStatistics();
    // A NaN still counts as a value, while minimum and maximum pass over it although it stands
    // between the two numbers.
    EXPECT_EQ(withNan.count, 3u);
    EXPECT_TRUE(std::isnan(*withNan.mean));
    EXPECT_TRUE(std::isnan(*withNan.standardDeviation));
    EXPECT_EQ(withNan.minimum, 2.0);
    EXPECT_EQ(withNan.maximum, 7.0);
}

TEST(HistogramData, CopiesKeepIntervalsTitlesAndUnits)
{
    HistogramData source = histogramOf({1.0, 2.0});
    source.setYUnit(QStringLiteral("µm⁻¹"));

    // The copy comes back as the base class, so the cast also proves that the concrete class
    // survived.
    const std::unique_ptr<Variant> variant = source.createCopy();
    const auto* copy = dynamic_cast<const HistogramData*>(variant.get());
    ASSERT_NE(copy, nullptr);
    const HistogramData constructed(source);
    // Starts without intervals, so the two found later can only come from the assignment.
    HistogramData assigned = histogramOf({});
    assigned = source;
    // The source changes after all three copies exist. A copy that shared its data would now show
    // one interval and the title "changed".
    source.setData(intervalsOf({9.0}));
    source.setXTitle(QStringLiteral("changed"));

    // The vector type is spelled out because the braces mix pointers to const and non-const
    // histograms.
    for (const HistogramData* histogram : std::vector<const HistogramData*>{copy, &constructed, &assigned})
    {
        EXPECT_EQ(histogram->getTypeIdentifier(), QStringLiteral("HistogramData"));
        EXPECT_EQ(histogram->getXTitle(), QStringLiteral("Size"));
        EXPECT_EQ(histogram->getYTitle(), QStringLiteral("Count"));
        EXPECT_EQ(histogram->getXUnit(), QStringLiteral("px"));
        EXPECT_EQ(histogram->getYUnit(), QStringLiteral("µm⁻¹"));
        ASSERT_EQ(histogram->getIntervalCount(), 2u);
        EXPECT_EQ(histogram->getIntervals()[1].firstEnd, 1.0);
        EXPECT_EQ(histogram->getIntervals()[1].secondEnd, 2.0);
        EXPECT_EQ(histogram->getIntervals()[1].value, 2.0);
        const GlobalAndFrameAttributes attributes = histogram->getAllAttributes();
        EXPECT_TRUE(attributes.globalAttributes.isEmpty());
        EXPECT_TRUE(attributes.frameAttributes.empty());
    }

    HistogramData moved(std::move(assigned));
    EXPECT_EQ(moved.getIntervalCount(), 2u);
    // Reads the moved-from histogram on purpose: a move has to leave it with no intervals, not
    // merely in some unspecified state.
    EXPECT_EQ(assigned.getIntervalCount(), 0u);
    // The target holds one interval beforehand, so a count of 2 shows that the old content was
    // replaced and not extended.
    HistogramData moveAssigned = histogramOf({1.0});
    moveAssigned = std::move(moved);
    EXPECT_EQ(moveAssigned.getIntervalCount(), 2u);
    EXPECT_EQ(moved.getIntervalCount(), 0u);
}
