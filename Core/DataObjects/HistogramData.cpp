/*
 * Stores histogram intervals with their axis texts and summarises the interval values. Statistics
 * are computed from the stored intervals at each call and are not cached, so replacing the data
 * needs no further step. Copies are independent, while moves hand over the interval storage and
 * leave the source empty.
 */
#include "Core/DataObjects/HistogramData.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace DataObjects
{
HistogramData::HistogramData(const std::vector<Interval>& intervals, const QString& xTitle, const QString& yTitle,
                             const QString& xUnit, const QString& yUnit)
    : m_intervals(intervals), m_xTitle(xTitle), m_yTitle(yTitle), m_xUnit(xUnit), m_yUnit(yUnit)
{
}

HistogramData::HistogramData(std::vector<Interval>&& intervals, const QString& xTitle, const QString& yTitle,
                             const QString& xUnit, const QString& yUnit)
    : m_intervals(std::move(intervals)), m_xTitle(xTitle), m_yTitle(yTitle), m_xUnit(xUnit), m_yUnit(yUnit)
{
}

HistogramData::HistogramData(const HistogramData& other) = default;

HistogramData::HistogramData(HistogramData&& other) noexcept
    : Variant(other), m_intervals(std::move(other.m_intervals)), m_xTitle(std::move(other.m_xTitle)),
      m_yTitle(std::move(other.m_yTitle)), m_xUnit(std::move(other.m_xUnit)), m_yUnit(std::move(other.m_yUnit))
{
    // A moved-from vector is only guaranteed to be valid, not empty; clearing it makes the empty
    // state certain.
    other.m_intervals.clear();
}

HistogramData& HistogramData::operator=(const HistogramData& other) = default;

HistogramData& HistogramData::operator=(HistogramData&& other) noexcept
{
    // Without this test a self-move would reach the clear below and lose the intervals.
    if (this != &other)
    {
        m_intervals = std::move(other.m_intervals);
        other.m_intervals.clear();
        m_xTitle = std::move(other.m_xTitle);
        m_yTitle = std::move(other.m_yTitle);
        m_xUnit = std::move(other.m_xUnit);
        m_yUnit = std::move(other.m_yUnit);
    }
    return *this;
}

HistogramData::~HistogramData() = default;

// Only the intervals change; titles and units stay. Iterators into the old list become invalid.
void HistogramData::setData(std::vector<Interval>&& intervals)
{
    m_intervals = std::move(intervals);
}

HistogramData::Statistics HistogramData::getStatistics() const
{
    Statistics statistics;
    statistics.count = getIntervalCount();
    // Leaves the optional fields empty, and keeps the code below from dereferencing the end
    // iterator and dividing by 0.
    if (statistics.count == 0)
        return statistics;

    // Compares the bin values alone; the two ends of an interval play no part in the statistics.
    const auto [smallest, largest] = std::minmax_element(
        m_intervals.begin(), m_intervals.end(), [](const Interval& a, const Interval& b) { return a.value < b.value; });
    statistics.minimum = smallest->value;
    statistics.maximum = largest->value;

    // Two passes: the mean first, then the squared deviations from it. The one-pass form
    // (mean of squares minus square of the mean) loses every digit when the values lie
    // close together far from 0 and may go below 0.
    const double count = static_cast<double>(statistics.count);
    double sum = 0.0;
    for (const Interval& interval : m_intervals)
        sum += interval.value;
    const double mean = sum / count;
    double squares = 0.0;
    for (const Interval& interval : m_intervals)
    {
        const double deviation = interval.value - mean;
        squares += deviation * deviation;
    }
    statistics.mean = mean;
    // For the values 2, 4, 4, 4, 5, 5, 7, 9 the mean is 40 / 8 = 5, the squared deviations add up
    // to 32, and the result is the root of 32 / 8, which is 2.
    statistics.standardDeviation = std::sqrt(squares / count);
    return statistics;
}

QString HistogramData::getTypeIdentifier() const
{
    return TypeIdentifier::HistogramData;
}

GlobalAndFrameAttributes HistogramData::getAllAttributes() const
{
    return {};
}

std::unique_ptr<Variant> HistogramData::createCopy() const
{
    // Goes through the copy constructor, so the caller owns a histogram that shares no intervals
    // with this one.
    return std::make_unique<HistogramData>(*this);
}
} // namespace DataObjects
