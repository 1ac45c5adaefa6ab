#pragma once

#include "Core/DataObjects/AttributesContainer.h"

#include "Core/Common/PreferredUnits.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace DataObjects
{
//! One point of an XY plot, and the record the XY-plot set writes byte for byte into its
//! data file: x at 0, y at 8, the valid byte at 16, seven padding bytes, the uncertainty
//! at 24; 32 bytes, little-endian as in memory. x, y and the uncertainty are unscaled (the
//! plot's scales map them); an uncertainty of 0 means none.
//!
//! The valid field is a byte, not a bool, because a file may hold any value there: every
//! value but 0 means valid. Every constructor zeroes the padding, so that records reach
//! files without stray memory in them.
struct WEXBASE_EXPORT XYPlotPoint
{
    //! (0, 0), valid, no uncertainty.
    constexpr XYPlotPoint() noexcept : x(0.0), y(0.0), valid(1), padding{}, uncertainty(0.0) {}
    constexpr XYPlotPoint(double xValue, double yValue, bool isValid = true, double uncertaintyValue = 0.0) noexcept
        : x(xValue), y(yValue), valid(isValid ? 1 : 0), padding{}, uncertainty(uncertaintyValue)
    {
    }

    constexpr bool isValid() const noexcept { return valid != 0; }
    constexpr void setValid(bool isValid) noexcept { valid = isValid ? 1 : 0; }

    double x;
    double y;
    std::uint8_t valid;
    std::uint8_t padding[7];
    double uncertainty;
};

static_assert(std::is_standard_layout_v<XYPlotPoint>);
static_assert(std::is_trivially_copyable_v<XYPlotPoint>);
static_assert(sizeof(XYPlotPoint) == 32);
static_assert(offsetof(XYPlotPoint, x) == 0);
static_assert(offsetof(XYPlotPoint, y) == 8);
static_assert(offsetof(XYPlotPoint, valid) == 16);
static_assert(offsetof(XYPlotPoint, padding) == 17);
static_assert(offsetof(XYPlotPoint, uncertainty) == 24);

//! One XY curve: an identifier, points in insertion order (never sorted), the X and Y
//! calibration scales, an optional title, attributes and preferred display units.
//!
//! No stored point has a NaN x or a NaN y: every operation that takes points in drops
//! them. Point indices are not tested; keeping them below getSize() is the caller's part.
class WEXBASE_EXPORT XYPlot
{
public:
    //! No points, empty title and attributes, units from two empty texts.
    //! RTE::AssertionFailed "Assertion failed: '!m_id.isEmpty()'!" for an empty id.
    XYPlot(const QString& id, const Hn::LinearScale& scaleX, const Hn::LinearScale& scaleY);
    //! Takes or copies the points, then drops those with a NaN x or y (order kept).
    XYPlot(const QString& id, std::vector<XYPlotPoint>&& points, const Hn::LinearScale& scaleX,
           const Hn::LinearScale& scaleY);
    XYPlot(const QString& id, const std::vector<XYPlotPoint>& points, const Hn::LinearScale& scaleX,
           const Hn::LinearScale& scaleY);
    //! A copy of `other` under another id; the empty id is accepted here.
    XYPlot(const QString& id, const XYPlot& other);
    XYPlot(const XYPlot& other);
    //! The moved-from plot has no points.
    XYPlot(XYPlot&& other) noexcept;
    XYPlot& operator=(const XYPlot& other);
    XYPlot& operator=(XYPlot&& other) noexcept;
    virtual ~XYPlot();

    QString getId() const { return m_id; }
    unsigned int getSize() const { return static_cast<unsigned int>(m_points.size()); }
    const XYPlotPoint& getPoint(unsigned int index) const { return m_points[index]; }
    //! A point with a NaN x or y is ignored.
    void addPoint(const XYPlotPoint& point);
    //! A point with a NaN x or y is ignored: point `index` stays.
    void setPoint(unsigned int index, const XYPlotPoint& point);
    bool isPointValid(unsigned int index) const { return m_points[index].isValid(); }
    void setPointValid(unsigned int index, bool valid) { m_points[index].setValid(valid); }
    //! Replaces every point, then drops those with a NaN x or y.
    void setPoints(std::vector<XYPlotPoint> points);
    //! Drops every point whose x or y is NaN, keeping the order of the others.
    void removeNanPoints();
    const std::vector<XYPlotPoint>& getPoints() const { return m_points; }

    const Hn::LinearScale& getScaleX() const { return m_scaleX; }
    const Hn::LinearScale& getScaleY() const { return m_scaleY; }
    void setScaleX(const Hn::LinearScale& scale) { m_scaleX = scale; }
    void setScaleY(const Hn::LinearScale& scale) { m_scaleY = scale; }

    //! The title when one is set, else GetDefaultTitle().
    QString getTitle() const;
    //! The Y scale's description, followed by " [unit]" when the Y scale has a unit.
    QString GetDefaultTitle() const;
    //! The empty title brings the derived one back.
    void setTitle(const QString& title) { m_title = title; }

    //! True when an uncertainty differs from 0 (NaN does).
    bool hasUncertainties() const;
    //! True when every valid flag is set, and for a plot without points.
    bool areAllPointsValid() const;

    void setAttributes(const AttributesContainer& attributes) { m_attributes = attributes; }
    //! Calls the function once with the plot's attributes.
    void modifyAttributes(std::function<void(Attributes&)>&& modifier);
    const AttributesContainer& getAttributes() const { return m_attributes; }

    void setUnits(const RTE::PreferredUnits& units) { m_units = units; }
    RTE::PreferredUnits getUnits() const { return m_units; }

private:
    QString m_id;
    Hn::LinearScale m_scaleX;
    Hn::LinearScale m_scaleY;
    std::vector<XYPlotPoint> m_points;
    QString m_title;
    AttributesContainer m_attributes;
    RTE::PreferredUnits m_units;
};
} // namespace DataObjects
