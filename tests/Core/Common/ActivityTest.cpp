/*
 * Checks how cancelling is signalled and how progress travels from nested stages to the top. A
 * Recorder attached to the top feedback collects what arrives there. A SubActivityFeedback limits
 * its report to 0..100, maps it into its own range and passes it to its parent, which may be
 * another such stage; messages go up unchanged.
 */
#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"

#include "Core/Common/FileTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using FileTest::Recorder;

TEST(ActivityControl, CancelEmitsEveryTimeAndResetClears)
{
    RTE::ActivityControl control;
    int emitted = 0;
    // The slot runs inside cancel(), so the counter is up to date as soon as the call returns.
    QObject::connect(&control, &RTE::I_ActivityControl::canceled, [&] { ++emitted; });
    EXPECT_FALSE(control.isCanceled());
    control.cancel();
    control.cancel();
    EXPECT_TRUE(control.isCanceled());
    EXPECT_EQ(emitted, 2);
    control.reset();
    EXPECT_FALSE(control.isCanceled());
    EXPECT_EQ(emitted, 2);
}

TEST(ActivityControl, DummyNeverCancels)
{
    RTE::DummyActivityControl control;
    int emitted = 0;
    QObject::connect(&control, &RTE::I_ActivityControl::canceled, [&] { ++emitted; });
    control.cancel();
    EXPECT_FALSE(control.isCanceled());
    EXPECT_EQ(emitted, 0);
}

TEST(ActivityFeedback, ClampsProgressAndPassesMessages)
{
    RTE::ActivityFeedback feedback;
    Recorder recorder(feedback);
    for (double value : {-3.0, 0.0, 42.5, 100.0, 250.0})
        feedback.reportProgress(value);
    feedback.reportMessage(QStringLiteral("sub/a.im7 (50%)"));
    // -3 is raised to 0 and 250 cut to 100. Equal neighbours are not merged: five reports give
    // five entries.
    EXPECT_EQ(recorder.progress, (std::vector<double>{0.0, 0.0, 42.5, 100.0, 100.0}));
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0], QStringLiteral("sub/a.im7 (50%)"));
}

TEST(SubActivityFeedback, MapsIntoTheParentRange)
{
    struct Case
    {
        double start, end, report, expected;
    };
    // The bounds are limited to 0..100 as well. For {20, 60, 50} the result is 20 + 40 * 50 / 100
    // = 40. {150, 120} is accepted because both bounds become 100.
    const Case cases[] = {
        {20, 60, 0, 20},    {20, 60, 50, 40},    {20, 60, 100, 60}, {20, 60, 120, 60}, {20, 60, -5, 20},
        {150, 120, 0, 100}, {150, 120, 70, 100}, {-10, 0, 50, 0},   {0, 100, 37, 37},  {50, 50, 10, 50},
    };
    for (const auto& c : cases)
    {
        RTE::ActivityFeedback parent;
        Recorder recorder(parent);
        RTE::SubActivityFeedback sub(parent, c.start, c.end);
        sub.reportProgress(c.report);
        ASSERT_EQ(recorder.progress.size(), 1u);
        EXPECT_DOUBLE_EQ(recorder.progress[0], c.expected) << c.start << ".." << c.end << " @" << c.report;
    }
}

TEST(SubActivityFeedback, NestedStagesAndMessagesReachTheTop)
{
    RTE::ActivityFeedback top;
    Recorder recorder(top);
    RTE::SubActivityFeedback half(top, 50, 100);
    RTE::SubActivityFeedback quarter(half, 0, 50);
    // 100 in the inner stage is 50 in the outer one, which gives 50 + 50 * 50 / 100 = 75 at the
    // top.
    quarter.reportProgress(100);
    quarter.reportMessage(QStringLiteral("x"));
    ASSERT_EQ(recorder.progress.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder.progress[0], 75.0);
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0], QStringLiteral("x"));
}

TEST(SubActivityFeedback, InvertedRangeFailsWithTheCallersValues)
{
    RTE::ActivityFeedback parent;
    struct Case
    {
        double start, end;
        const char* message;
    };
    // The message shows the values as passed in, -10 and not the limited 0. NaN must fail too,
    // although the comparison NaN > 5 is false.
    const Case cases[] = {
        {50, -10, "parentProgressMinValue '50' is greater than parentProgressMaxValue '-10'"},
        {60.25, 20, "parentProgressMinValue '60.25' is greater than parentProgressMaxValue '20'"},
        {1e7, 5, "parentProgressMinValue '1e+07' is greater than parentProgressMaxValue '5'"},
        {std::nan(""), 5, "parentProgressMinValue 'nan' is greater than parentProgressMaxValue '5'"},
    };
    for (const auto& c : cases)
    {
        try
        {
            RTE::SubActivityFeedback sub(parent, c.start, c.end);
            // Reached when the constructor accepts the range.
            ADD_FAILURE() << c.message;
        }
        catch (const RTE::VerificationFailed& e)
        {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
    }
}

TEST(SubActivityFeedback, SetProgressRangeKeepsTheNewBoundsOnFailure)
{
    RTE::ActivityFeedback parent;
    Recorder recorder(parent);
    RTE::SubActivityFeedback sub(parent, 0, 50);
    sub.SetProgressRange(50, 100);
    // The new range gives 75; the old 0..50 would have given 25.
    sub.reportProgress(50);
    EXPECT_THROW(sub.SetProgressRange(80, 30), RTE::VerificationFailed);
    // The bounds are stored although the call threw, so the object keeps an inverted range
    // afterwards.
    EXPECT_DOUBLE_EQ(sub.start(), 80.0);
    EXPECT_DOUBLE_EQ(sub.end(), 30.0);
    // Changing the range sends no progress of its own.
    ASSERT_EQ(recorder.progress.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder.progress[0], 75.0);
}
} // namespace
