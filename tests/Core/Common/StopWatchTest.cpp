/*
 * Checks the two elapsed-time classes and the local time text helper. The timing tests sleep for a
 * known time and use that as the lower bound, with a generous upper bound so that a loaded machine
 * does not fail them.
 */
#include "Core/Common/StopWatch.h"

#include <QDate>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
TEST(Timer, MeasuresOnTheSteadyClock)
{
    RTE::Timer timer;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double first = timer.elapsed();
    const double second = timer.elapsed();
    EXPECT_GE(first, 0.02);
    EXPECT_LT(first, 20.0);
    EXPECT_GE(second, first);
    const double ms = timer.elapsedMsec();
    // This reading was taken after second and before the next one, so it must lie between them.
    // The 1e-6 in the upper check leaves room for rounding.
    EXPECT_GE(ms, second * 1000.0);
    EXPECT_LT(ms, timer.elapsed() * 1000.0 + 1e-6);
    timer.restart();
    EXPECT_LT(timer.elapsed(), first);
}

TEST(StopWatch, MeasuresNanosecondTicks)
{
    RTE::StopWatch watch;
    EXPECT_EQ(watch.GetPerformanceFrequency(), 1000000000u);
    EXPECT_DOUBLE_EQ(watch.GetResolutionSec(), 1e-9);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint64_t ticks = watch.GetElapsedTimeTicks();
    // At one tick per nanosecond, the sleep of 20 ms is 20,000,000 ticks.
    EXPECT_GE(ticks, 20000000u);
    EXPECT_LT(ticks, 20000000000u);
    const double seconds = watch.GetElapsedTimeSec();
    EXPECT_GE(seconds, static_cast<double>(ticks) / 1e9);
    EXPECT_LT(seconds, 20.0);
    EXPECT_GE(RTE::StopWatch::GetPerformanceCounter() - ticks, 0u);
    watch.Restart();
    EXPECT_LT(watch.GetElapsedTimeTicks(), ticks);
}

TEST(StopWatch, PrintsTheElapsedSeconds)
{
    RTE::StopWatch watch;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    testing::internal::CaptureStdout();
    const double seconds = watch.PrintElapsedTimeToCout("load");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_GE(seconds, 0.005);
    ASSERT_EQ(printed.rfind("load took ", 0), 0u) << printed;
    ASSERT_GE(printed.size(), 3u);
    EXPECT_EQ(printed.substr(printed.size() - 3), " s\n") << printed;
    // Cuts the number out of the line: "load took " has 10 characters and " s\n" has 3, together
    // the 13 subtracted. The relative tolerance of 1e-5 allows for the digits lost in printing.
    const double shown = std::stod(printed.substr(10, printed.size() - 13));
    EXPECT_NEAR(shown, seconds, seconds * 1e-5);
}

TEST(TimeText, LocalTimeStamp)
{
    const std::string year = chrono_tools::time_g("%Y");
    const std::string date = chrono_tools::time_g("%Y-%m-%d");
    // TZ is UTC in the tests; the two calls may straddle midnight.
    const QDate today = QDate::currentDate();
    EXPECT_TRUE(date == today.toString(Qt::ISODate).toStdString() ||
                date == today.addDays(-1).toString(Qt::ISODate).toStdString())
        << date;
    EXPECT_EQ(year, date.substr(0, 4));
    // An empty format gives an empty text, not an error.
    EXPECT_EQ(chrono_tools::time_g(""), "");
}
} // namespace
