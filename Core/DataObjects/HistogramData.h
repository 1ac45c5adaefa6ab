#pragma once

#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace DataObjects
{
//! One histogram bin: its two ends on the x axis and its value on the y axis.
struct WEXBASE_EXPORT Interval
{
    double firstEnd = 0.0;
    double secondEnd = 0.0;
    double value = 0.0;
};

//! The data object of a histogram: intervals in the order given, a title and a unit per
//! axis. It has no attributes of its own.
class WEXBASE_EXPORT HistogramData : public Variant
{
public:
    //! Summary of the interval values; the optional fields are present exactly when the
    //! count is not 0.
    struct WEXBASE_EXPORT Statistics
    {
        std::uint32_t count = 0;
        std::optional<double> minimum;
        std::optional<double> maximum;
        std::optional<double> mean;
        //! Population standard deviation (divided by the count).
        std::optional<double> standardDeviation;
    };

    HistogramData(const std::vector<Interval>& intervals, const QString& xTitle, const QString& yTitle,
                  const QString& xUnit, const QString& yUnit);
    HistogramData(std::vector<Interval>&& intervals, const QString& xTitle, const QString& yTitle, const QString& xUnit,
                  const QString& yUnit);
    HistogramData(const HistogramData& other);
    //! The moved-from histogram keeps no intervals.
    HistogramData(HistogramData&& other) noexcept;
    HistogramData& operator=(const HistogramData& other);
    HistogramData& operator=(HistogramData&& other) noexcept;
    ~HistogramData() override;

    void setData(const std::vector<Interval>& intervals) { m_intervals = intervals; }
    void setData(std::vector<Interval>&& intervals);
    const std::vector<Interval>& getIntervals() const { return m_intervals; }

    QString getXTitle() const { return m_xTitle; }
    QString getYTitle() const { return m_yTitle; }
    QString getXUnit() const { return m_xUnit; }
    QString getYUnit() const { return m_yUnit; }
    void setXTitle(const QString& title) { m_xTitle = title; }
    void setYTitle(const QString& title) { m_yTitle = title; }
    void setXUnit(const QString& unit) { m_xUnit = unit; }
    void setYUnit(const QString& unit) { m_yUnit = unit; }

    std::uint32_t getIntervalCount() const { return static_cast<std::uint32_t>(m_intervals.size()); }
    //! Minimum and maximum (NaN values compare false), mean and standard deviation of the
    //! values; the variance is taken from the deviations from the mean, so values far from
    //! 0 or equal to each other keep their precision. NaN values make mean and deviation NaN.
    Statistics getStatistics() const;

    //! "HistogramData".
    QString getTypeIdentifier() const override;
    //! Empty: a histogram has no attributes.
    GlobalAndFrameAttributes getAllAttributes() const override;
    std::unique_ptr<Variant> createCopy() const override;

private:
    std::vector<Interval> m_intervals;
    QString m_xTitle;
    QString m_yTitle;
    QString m_xUnit;
    QString m_yUnit;
};
} // namespace DataObjects
