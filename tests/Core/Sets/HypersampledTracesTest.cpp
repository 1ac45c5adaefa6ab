// The analog traces of a hypersampled recording: resampling to crank angle, the traces
// handed out, and the snippets written into the images' device data by crank-angle and by
// time window.

#include "Core/Sets/HypersampledTraces.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/BufferAttributes.h"

#include "HypersamplingFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace HypersamplingFixtures;
using SetApi::Private::HypersampledTraces;

namespace
{
const QString ms = QStringLiteral("ms");
const QString us = QStringLiteral("\u00B5s");
const RTE::DegreesPerCycle d720(720);

//! One point at each CDM time (k µs after t0), value 0.1 k, in the unit given.
std::vector<std::pair<double, double>> atCdms(double unitsPerMicroSecond, int count = 72)
{
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k < count; ++k)
        points.emplace_back((t0 + k * cdmPeriod) / 1e6 * unitsPerMicroSecond, 0.1 * k);
    return points;
}

std::vector<double> snippet(BufferApi::I_Buffer& buffer, int i)
{
    const DataObjects::AttributeValue value =
        DataObjects::BufferAttributes(buffer).attributeValue("DevDataTrace" + std::to_string(i));
    if (value.Count() == 0)
        return {};
    if (value.IsList<float>())
    {
        const std::vector<float> floats = value.value<std::vector<float>>();
        return std::vector<double>(floats.begin(), floats.end());
    }
    return value.value<std::vector<double>>();
}

QString scaleX(BufferApi::I_Buffer& buffer, int i)
{
    return DataObjects::BufferAttributes(buffer).attributeValue("DevDataScaleX" + std::to_string(i)).toString();
}

std::shared_ptr<FakeRawSet> recording(std::vector<std::shared_ptr<DataObjects::I_Trace>> traces,
                                      std::vector<QString> deviceData)
{
    auto raw = std::make_shared<FakeRawSet>(3);
    raw->traces = std::move(traces);
    raw->deviceDataNames = std::move(deviceData);
    return raw;
}

RTE::CycleTimestamps angledCycle()
{
    Cycle cycle;
    cycle.exposures = {0.0, 10.0, 20.0};
    cycle.minimalPprDistance = 5.0;
    return cycle.build();
}

TEST(HypersampledTraces, ResamplingToCrankAngle)
{
    auto raw = recording(
        {timeTrace(QStringLiteral("p1"), ms, atCdms(1e-3)), timeTrace(QStringLiteral("p2"), us, atCdms(1.0))}, {});
    // Points without a usable time: no number, or beyond the 64-bit picosecond range.
    auto withOutliers = atCdms(1e-3);
    withOutliers.insert(withOutliers.begin(), {std::numeric_limits<double>::quiet_NaN(), 5.0});
    withOutliers.emplace_back(9223372036.854776, 5.0);
    raw->traces.push_back(timeTrace(QStringLiteral("p3"), ms, withOutliers));

    const HypersampledTraces traces(raw, angledCycle());
    EXPECT_FALSE(traces.empty());
    EXPECT_TRUE(traces.canMapToCA());
    const auto result = traces.traces();
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0]->name(), QStringLiteral("p1"));
    EXPECT_EQ(result[0]->xScaleProperties().unit, QStringLiteral("\u00B0CA"));
    EXPECT_EQ(result[0]->xScaleProperties().description, QStringLiteral("Crank angle"));
    EXPECT_EQ(result[0]->yScaleProperties().unit, QStringLiteral("bar"));
    EXPECT_EQ(result[0]->yScaleProperties().description, QStringLiteral("pressure"));
    // Milliseconds and microseconds give the same times, hence the same samples.
    EXPECT_EQ(result[0]->constData(), result[1]->constData());
    // The cycle's own resampling of the same samples at their picosecond times, with the
    // values rounded to single precision.
    const auto resampled = [](bool rounded) {
        std::vector<RTE::TimeSample> samples;
        for (int k = 0; k < 72; ++k)
            samples.emplace_back(RTE::TimeSpan(t0 + k * cdmPeriod),
                                 rounded ? static_cast<double>(static_cast<float>(0.1 * k)) : 0.1 * k);
        QList<QPointF> points;
        for (const RTE::CrankAngleSample& sample : angledCycle().mapToCrankAngle(samples))
            points.append(QPointF(static_cast<double>(sample.angle), sample.value));
        return points;
    };
    ASSERT_FALSE(resampled(true).isEmpty());
    ASSERT_NE(resampled(true), resampled(false));
    EXPECT_EQ(result[0]->constData(), resampled(true));
    // The outliers change nothing but the last span, which the saturated point does not reach.
    EXPECT_EQ(result[2]->at(0), result[0]->at(0));
    EXPECT_EQ(result[2]->at(10), result[0]->at(10));
    // The raw traces were loaded once; every call builds new trace objects.
    const auto again = traces.traces();
    EXPECT_EQ(raw->traceLoads.load(), 1);
    EXPECT_NE(again[0].get(), result[0].get());
}

TEST(HypersampledTraces, FewerThanTwoCdmsKeepTheTimeTraces)
{
    RTE::CycleTimestamps::Settings settings;
    settings.degreesPerCycle = d720;
    settings.cdmsPerCycle = 1u;
    settings.startTime = RTE::TimeSpan(0);
    settings.nextStartTime = RTE::TimeSpan(100000000);
    const RTE::CycleTimestamps oneCdm(settings, {RTE::TimeSpan(10000000)},
                                      {RTE::TimeSpan(20000000), RTE::TimeSpan(30000000)});
    auto trace = timeTrace(QStringLiteral("p"), ms, {{0.015, 1}, {0.02, 2}, {0.025, 3}, {0.03, 4}});
    auto raw = recording({trace}, {QStringLiteral("A/D Converter, Channel 1")});
    const HypersampledTraces traces(raw, oneCdm);
    EXPECT_FALSE(traces.canMapToCA());
    const auto result = traces.traces();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].get(), trace.get());

    // A crank angle is given, but without CDMs the snippet is the time window.
    auto buffer = raw->LoadBuffer(0);
    traces.addSnippetsTo(*buffer, 0, RTE::CrankAngle(0.0, d720));
    EXPECT_EQ(snippet(*buffer, 0), (std::vector<double>{1, 2}));
    EXPECT_EQ(scaleX(*buffer, 0), QStringLiteral("1\n0\nms\ntime"));
}

TEST(HypersampledTraces, CrankAngleWindowsGoToTheAdcEntriesInOrder)
{
    const std::vector<QString> names = {QStringLiteral("0 Pressure"), QStringLiteral("A/D Converter, Channel 1"),
                                        QStringLiteral("A0 counter"), QStringLiteral("ADC 2 channel 7"),
                                        QStringLiteral("adc 3 channel 1")};
    auto raw = recording(
        {timeTrace(QStringLiteral("p1"), ms, atCdms(1e-3)), timeTrace(QStringLiteral("p2"), us, atCdms(2.0))}, names);
    const HypersampledTraces traces(raw, angledCycle());
    auto buffer = raw->LoadBuffer(0);
    traces.addSnippetsTo(*buffer, RTE::CrankAngle(-340.0, d720), RTE::CrankAngle(20.0, d720));
    // Bounds inclusive: the samples at -350, -340 and -330.
    const auto samples = traces.traces()[0]->constData();
    ASSERT_EQ(samples[1].x(), -350.0);
    ASSERT_EQ(samples[3].x(), -330.0);
    const std::vector<double> expected = {samples[1].y(), samples[2].y(), samples[3].y()};
    EXPECT_EQ(snippet(*buffer, 1), expected);
    EXPECT_EQ(scaleX(*buffer, 1), QStringLiteral("1\n10\n\u00B0CA\nCrank angle"));
    // The second trace runs at half the time scale: its samples stand at other angles.
    EXPECT_FALSE(snippet(*buffer, 3).empty());
    EXPECT_EQ(scaleX(*buffer, 3), QStringLiteral("1\n10\n\u00B0CA\nCrank angle"));
    for (const int own : {0, 2, 4})
    {
        EXPECT_EQ(snippet(*buffer, own), (std::vector<double>{-1, -2})) << own;
        EXPECT_EQ(scaleX(*buffer, own), QStringLiteral("1\n0\n\n")) << own;
    }

    // A window without samples writes an empty list and still the scale.
    auto empty = raw->LoadBuffer(1);
    traces.addSnippetsTo(*empty, RTE::CrankAngle(359.0, d720), RTE::CrankAngle(1.0, d720));
    EXPECT_TRUE(snippet(*empty, 1).empty());
    EXPECT_EQ(scaleX(*empty, 1), QStringLiteral("1\n0.5\n\u00B0CA\nCrank angle"));

    // The entry point takes the minimal PPR distance as width.
    auto byIndex = raw->LoadBuffer(2);
    traces.addSnippetsTo(*byIndex, 7, RTE::CrankAngle(-340.0, d720));
    EXPECT_EQ(snippet(*byIndex, 1), (std::vector<double>{samples[2].y()}));
    EXPECT_EQ(scaleX(*byIndex, 1), QStringLiteral("1\n2.5\n\u00B0CA\nCrank angle"));
}

TEST(HypersampledTraces, TimeWindowsAreCutAtTheFirstTracesPoints)
{
    // Exposures 36, 37 and 38 µs after t0... the cycle puts 0, 10, 20 degrees there; the
    // image period is 1 µs, so exposure 1 looks at 36.5 to 37.5 µs after t0.
    const double lo = (t0 + 36.5 * cdmPeriod) / 1e9;
    std::vector<std::pair<double, double>> first;
    for (int j = 0; j < 9; ++j)
        first.emplace_back(lo - 0.00006 + 0.0002 * j, j); // the window holds points 1 to 5
    std::vector<std::pair<double, double>> shorter(first.begin(), first.begin() + 3);
    std::vector<std::pair<double, double>> tooShort(first.begin(), first.begin() + 1);
    const std::vector<QString> names = {QStringLiteral("A/D Converter, Channel 1"),
                                        QStringLiteral("A/D Converter, Channel 2"),
                                        QStringLiteral("A/D Converter, Channel 3")};
    auto raw = recording({timeTrace(QStringLiteral("a"), ms, first), timeTrace(QStringLiteral("b"), ms, shorter),
                          timeTrace(QStringLiteral("c"), ms, tooShort)},
                         names);
    const HypersampledTraces traces(raw, angledCycle());
    auto buffer = raw->LoadBuffer(1);
    traces.addSnippetsTo(*buffer, 1);
    EXPECT_EQ(snippet(*buffer, 0), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(snippet(*buffer, 1), (std::vector<double>{1, 2}));
    EXPECT_EQ(snippet(*buffer, 2), (std::vector<double>{0.0}));
    EXPECT_EQ(scaleX(*buffer, 2), QStringLiteral("1\n0\nms\ntime"));

    // Windows beyond the first trace's points: nothing at or after the start, or nothing at
    // or after the end, cut at the trace's end.
    auto late = raw->LoadBuffer(2);
    traces.addSnippetsTo(*late, 2);
    EXPECT_EQ(snippet(*late, 0), (std::vector<double>{6, 7, 8}));
    std::vector<std::pair<double, double>> endsInside(first.begin(), first.begin() + 4);
    auto inside = recording({timeTrace(QStringLiteral("a"), ms, endsInside)}, {names[0]});
    const HypersampledTraces insideTraces(inside, angledCycle());
    auto cut = inside->LoadBuffer(1);
    insideTraces.addSnippetsTo(*cut, 1);
    EXPECT_EQ(snippet(*cut, 0), (std::vector<double>{1, 2, 3}));
    auto after = inside->LoadBuffer(2);
    insideTraces.addSnippetsTo(*after, 2);
    EXPECT_EQ(snippet(*after, 0), (std::vector<double>{0.0}));

    // A window between two points of the first trace: the one value 0.
    auto sparse = recording({timeTrace(QStringLiteral("a"), ms, {{lo - 0.001, 1}, {lo + 0.01, 2}})}, {names[0]});
    const HypersampledTraces sparseTraces(sparse, angledCycle());
    auto between = sparse->LoadBuffer(1);
    sparseTraces.addSnippetsTo(*between, 1);
    EXPECT_EQ(snippet(*between, 0), (std::vector<double>{0.0}));

    // No exposure time: nothing is written.
    auto untouched = raw->LoadBuffer(0);
    traces.addSnippetsTo(*untouched, 99);
    EXPECT_EQ(snippet(*untouched, 0), (std::vector<double>{-1, -2}));
}

TEST(HypersampledTraces, AUnitFailureLeavesTheRemainingImagesTracesAlone)
{
    const std::vector<QString> names = {QStringLiteral("A/D Converter, Channel 1"),
                                        QStringLiteral("A/D Converter, Channel 2")};
    auto raw = recording({timeTrace(QStringLiteral("good"), ms, atCdms(1e-3)),
                          timeTrace(QStringLiteral("bad"), QStringLiteral("s"), atCdms(1e-6))},
                         names);
    const HypersampledTraces traces(raw, angledCycle());
    EXPECT_EQ(TestSupport::thrownMessage<RTE::InvalidArgumentError>([&] { traces.traces(); }),
              QStringLiteral("Invalid unit for ADC trace: s"));
    // The cache is not built again: the resampled trace is served, the other is not.
    const auto result = traces.traces();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]->name(), QStringLiteral("good"));
    auto buffer = raw->LoadBuffer(0);
    traces.addSnippetsTo(*buffer, RTE::CrankAngle(-340.0, d720), RTE::CrankAngle(20.0, d720));
    const auto samples = result[0]->constData();
    EXPECT_EQ(snippet(*buffer, 0), (std::vector<double>{samples[1].y(), samples[2].y(), samples[3].y()}));
    EXPECT_EQ(snippet(*buffer, 1), (std::vector<double>{-1, -2}));
    EXPECT_EQ(scaleX(*buffer, 1), QStringLiteral("1\n0\n\n"));
}

TEST(HypersampledTraces, ARawSetWithoutTracesAndANullOne)
{
    auto raw = recording({}, {QStringLiteral("A/D Converter, Channel 1")});
    const HypersampledTraces traces(raw, angledCycle());
    EXPECT_TRUE(traces.empty());
    EXPECT_TRUE(traces.traces().empty());
    auto buffer = raw->LoadBuffer(0);
    traces.addSnippetsTo(*buffer, 1);
    traces.addSnippetsTo(*buffer, RTE::CrankAngle(0.0, d720), RTE::CrankAngle(10.0, d720));
    EXPECT_EQ(snippet(*buffer, 0), (std::vector<double>{-1, -2}));

    const std::optional<QString> message =
        TestSupport::thrownMessage<RTE::InvalidArgumentError>([] { HypersampledTraces(nullptr, angledCycle()); });
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith(QStringLiteral("Pointer may not be NULL (HypersampledTraces, line ")))
        << message->toStdString();
}
} // namespace
