#pragma once

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace DataObjects
{
//! One value of a scatter-plot point: raw (the dimension's scale not applied), and
//! whether it is present.
struct WEXBASE_EXPORT ScatterPlotValue
{
    double value = 0.0;
    bool valid = false;
};

//! One point of a scatter plot: a value per dimension, in dimension order.
struct WEXBASE_EXPORT ScatterPlotPoint
{
    std::vector<ScatterPlotValue> values;
};

//! The data object of an n-dimensional scatter plot: points that share one dimension, a
//! linear scale and a title per dimension, and attributes.
//!
//! The dimension is the number of values of the first point. `AddPoint` refuses a point
//! of another dimension; the constructors and `SetPoint` take points as they come. Titles
//! may be fewer or more than the dimensions: a missing title reads as the scale's
//! description. Indices of points, scales and titles are tested: one beyond its list is
//! refused with RTE::OutOfRangeError and nothing changes.
class WEXBASE_EXPORT ScatterPlot : public Variant
{
public:
    //! No titles, scales, points or attributes.
    ScatterPlot();
    //! `dimension` empty titles and identity scales.
    explicit ScatterPlot(std::uint32_t dimension);
    //! The scales, and a title per scale from its description.
    explicit ScatterPlot(const std::vector<Hn::LinearScale>& scales);
    explicit ScatterPlot(const std::vector<QString>& titles);
    ScatterPlot(const std::vector<Hn::LinearScale>& scales, const std::vector<QString>& titles);
    //! The constructors with points size the scales to the points' dimension; no titles
    //! are added.
    ScatterPlot(const std::vector<ScatterPlotPoint>& points, const std::vector<Hn::LinearScale>& scales);
    ScatterPlot(const std::vector<ScatterPlotPoint>& points, const std::vector<Hn::LinearScale>& scales,
                const std::vector<QString>& titles);
    ScatterPlot(std::vector<ScatterPlotPoint>&& points, const std::vector<Hn::LinearScale>& scales,
                const std::vector<QString>& titles);
    ScatterPlot(const ScatterPlot& other);
    //! The moved-from plot has no points, scales or titles.
    ScatterPlot(ScatterPlot&& other) noexcept;
    ScatterPlot& operator=(const ScatterPlot& other);
    ScatterPlot& operator=(ScatterPlot&& other) noexcept;
    ~ScatterPlot() override;

    //! The number of values of the first point; 0 without points.
    unsigned int GetDimensionOfPoints() const;
    std::uint32_t GetPointCount() const { return static_cast<std::uint32_t>(m_points.size()); }
    //! Appends a copy. The first point sizes the scales to its dimension; a later point of
    //! another dimension is refused with RTE::VerificationFailed, the plot unchanged.
    void AddPoint(const ScatterPlotPoint& point);
    //! RTE::OutOfRangeError for an index beyond the points.
    const ScatterPlotPoint& GetPoint(unsigned int index) const;
    //! Replaces the values of the point, whatever their number; RTE::OutOfRangeError for
    //! an index beyond the points.
    void SetPoint(unsigned int index, const ScatterPlotPoint& point);
    //! Removes the points; titles, scales and attributes stay.
    void clearPoints() { m_points.clear(); }

    const std::vector<Hn::LinearScale>& GetScales() const { return m_scales; }
    //! RTE::OutOfRangeError for an index beyond the scales.
    const Hn::LinearScale& GetScale(unsigned int index) const;
    //! Assigns the scale; grows the titles to reach the index and gives an empty title the
    //! scale's description. RTE::OutOfRangeError for an index beyond the scales.
    void SetScale(unsigned int index, const Hn::LinearScale& scale);

    const std::vector<QString>& GetTitles() const { return m_titles; }
    //! The title, else the description of the scale, else empty.
    QString GetTitle(unsigned int index) const;
    //! RTE::OutOfRangeError for an index beyond the titles.
    void setTitle(unsigned int index, const QString& title);
    bool HasTitle(const QString& title) const;
    //! The index of the first title equal to the text; RTE::InvalidRequest
    //! "Dimension of title: <text> was not found." when none is.
    std::uint32_t GetDimensionOfTitle(const QString& title) const;

    //! The raw (x, y) pairs of the points whose values in both dimensions are present;
    //! points without a value in either dimension, or too few values to reach it, are
    //! skipped.
    QList<QPointF> getPoints(unsigned int xDimension, unsigned int yDimension) const;

    //! Appends identity scales or removes surplus ones so that there is one per dimension
    //! of the first point; nothing without points. Titles stay.
    void MatchScaleSizeToPointDimension();

    DataObjects::Attributes& Attributes() { return m_attributes; }
    const DataObjects::Attributes& Attributes() const { return m_attributes; }

    //! Global attributes: a copy of the plot's attributes; no frames.
    GlobalAndFrameAttributes getAllAttributes() const override;
    //! "ScatterPlot".
    QString getTypeIdentifier() const override;
    std::unique_ptr<Variant> createCopy() const override;

private:
    void checkPointIndex(unsigned int index) const;
    void checkScaleIndex(unsigned int index) const;

    std::vector<QString> m_titles;
    std::vector<Hn::LinearScale> m_scales;
    std::vector<ScatterPlotPoint> m_points;
    AttributesContainer m_attributes;
};
} // namespace DataObjects
