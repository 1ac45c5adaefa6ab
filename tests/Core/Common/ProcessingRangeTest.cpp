/*
 * Checks a value type that combines an image range, a subset range, a "full" flag for each and a
 * processing direction. Giving a range explicitly, by constructor or setter, clears its flag; a
 * range that was not given stays full. Equality compares the stored fields as they are, even a
 * range that its flag overrides.
 */
#include "Core/Common/ProcessingRange.h"

#include <gtest/gtest.h>

using Processing::ProcessingRange;
using RTE::IndexRange;

namespace
{
void expectRange(const IndexRange& range, unsigned int start, unsigned int end, unsigned int increment)
{
    EXPECT_EQ(range.GetStart(), start);
    EXPECT_EQ(range.GetEnd(), end);
    EXPECT_EQ(range.GetIncrement(), increment);
}

TEST(ProcessingRange, ConstructorsFillRangesFlagsAndDirection)
{
    const ProcessingRange all;
    expectRange(all.GetImageRange(), 0, 0, 0);
    expectRange(all.GetSubSetRange(), 0, 0, 0);
    // An increment of 0 is valid and gives a count of 0.
    EXPECT_EQ(all.GetImageRange().GetCount(), 0u);
    EXPECT_TRUE(all.IsFullImageRange());
    EXPECT_TRUE(all.IsFullSetRange());
    EXPECT_EQ(all.GetProcessingDirection(), Processing::Horizontal);

    const ProcessingRange images(2, 10, 4);
    expectRange(images.GetImageRange(), 2, 10, 4);
    expectRange(images.GetSubSetRange(), 0, 0, 0);
    EXPECT_FALSE(images.IsFullImageRange());
    EXPECT_TRUE(images.IsFullSetRange());
    EXPECT_NE(ProcessingRange(0, 0, 0), all) << "only the full-image flag differs";

    // The image range comes first.
    const ProcessingRange both(IndexRange(1, 5, 1), IndexRange(7, 9, 2), Processing::Vertical);
    expectRange(both.GetImageRange(), 1, 5, 1);
    expectRange(both.GetSubSetRange(), 7, 9, 2);
    EXPECT_FALSE(both.IsFullImageRange());
    EXPECT_FALSE(both.IsFullSetRange());
    EXPECT_EQ(both.GetProcessingDirection(), Processing::Vertical);
}

TEST(ProcessingRange, EveryFieldTakesPartInEquality)
{
    const ProcessingRange base(IndexRange(1, 5, 1), IndexRange(7, 9, 2), Processing::Horizontal);
    EXPECT_TRUE(base == ProcessingRange(base));
    EXPECT_FALSE(base != ProcessingRange(base));

    // Each step starts again from base, whose flags are both false. The setters that clear a flag
    // thus change nothing but the range, and exactly one field differs each time.
    ProcessingRange changed = base;
    changed.SetFullImageRange(true);
    EXPECT_NE(changed, base);
    changed = base;
    changed.SetFullSetRange(true);
    EXPECT_NE(changed, base);
    changed = base;
    changed.SetProcessingDirection(Processing::Vertical);
    EXPECT_NE(changed, base);
    changed = base;
    changed.SetImageRange(IndexRange(1, 5, 2));
    EXPECT_NE(changed, base);
    changed = base;
    changed.SetSubSetRange(IndexRange(8, 9, 2));
    EXPECT_NE(changed, base);

    // Setting a range clears its full flag; setting the flag keeps the range, which
    // still takes part in the comparison.
    ProcessingRange full;
    full.SetImageRange(IndexRange(3, 4, 1));
    EXPECT_FALSE(full.IsFullImageRange());
    full.SetFullImageRange(true);
    expectRange(full.GetImageRange(), 3, 4, 1);
    // Both image flags are true here; only the retained range 3 to 4 makes the difference.
    EXPECT_NE(full, ProcessingRange());
    // Even a range equal to the default one clears the flag.
    full.SetSubSetRange(IndexRange(0, 0, 0));
    EXPECT_FALSE(full.IsFullSetRange());
}
} // namespace
