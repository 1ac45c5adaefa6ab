/*
 * Holds the points of one curve and keeps NaN coordinates out of them. Points given in bulk, to a
 * constructor or setPoints, are stored first and then filtered by removeNanPoints, while addPoint
 * and setPoint test a single point before storing it. Dropped points move the later ones to lower
 * indices, so a position in the caller's list may not match the plot's index. The default title is
 * worked out at each call and so follows a change of the Y scale.
 */
#include "Core/DataObjects/XYPlot.h"

#include "Core/Common/Exception.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace DataObjects
{
namespace
{
// The uncertainty is not looked at, so a point with a NaN uncertainty is kept.
bool hasNanCoordinate(const XYPlotPoint& point)
{
    return std::isnan(point.x) || std::isnan(point.y);
}
} // namespace

XYPlot::XYPlot(const QString& id, const Hn::LinearScale& scaleX, const Hn::LinearScale& scaleY)
    : m_id(id), m_scaleX(scaleX), m_scaleY(scaleY), m_units(QString(), QString())
{
    RTE_ASSERT(!m_id.isEmpty());
}

XYPlot::XYPlot(const QString& id, std::vector<XYPlotPoint>&& points, const Hn::LinearScale& scaleX,
               const Hn::LinearScale& scaleY)
    : m_id(id), m_scaleX(scaleX), m_scaleY(scaleY), m_points(std::move(points)), m_units(QString(), QString())
{
    RTE_ASSERT(!m_id.isEmpty());
    removeNanPoints();
}

XYPlot::XYPlot(const QString& id, const std::vector<XYPlotPoint>& points, const Hn::LinearScale& scaleX,
               const Hn::LinearScale& scaleY)
    : m_id(id), m_scaleX(scaleX), m_scaleY(scaleY), m_points(points), m_units(QString(), QString())
{
    RTE_ASSERT(!m_id.isEmpty());
    removeNanPoints();
}

XYPlot::XYPlot(const QString& id, const XYPlot& other) : XYPlot(other)
{
    m_id = id;
}

XYPlot::XYPlot(const XYPlot& other) = default;

// The members are listed by hand here and in both assignments, so a new member must be added in
// all three places; the defaulted copy constructor picks it up by itself.
XYPlot::XYPlot(XYPlot&& other) noexcept
    : m_id(std::move(other.m_id)), m_scaleX(std::move(other.m_scaleX)), m_scaleY(std::move(other.m_scaleY)),
      m_points(std::move(other.m_points)), m_title(std::move(other.m_title)),
      m_attributes(std::move(other.m_attributes)), m_units(other.m_units)
{
    other.m_points.clear();
}

XYPlot& XYPlot::operator=(const XYPlot& other)
{
    if (this != &other)
    {
        m_id = other.m_id;
        m_scaleX = other.m_scaleX;
        m_scaleY = other.m_scaleY;
        m_points = other.m_points;
        m_title = other.m_title;
        m_attributes = other.m_attributes;
        m_units = other.m_units;
    }
    return *this;
}

XYPlot& XYPlot::operator=(XYPlot&& other) noexcept
{
    // Without this test, moving a plot onto itself would reach the clear() below and lose its
    // points.
    if (this != &other)
    {
        m_id = std::move(other.m_id);
        m_scaleX = std::move(other.m_scaleX);
        m_scaleY = std::move(other.m_scaleY);
        m_points = std::move(other.m_points);
        // Move assignment leaves a vector valid but with unspecified content; clearing it makes
        // the source surely empty.
        other.m_points.clear();
        m_title = std::move(other.m_title);
        m_attributes = std::move(other.m_attributes);
        m_units = other.m_units;
    }
    return *this;
}

XYPlot::~XYPlot() = default;

void XYPlot::addPoint(const XYPlotPoint& point)
{
    if (!hasNanCoordinate(point))
        m_points.push_back(point);
}

void XYPlot::setPoint(unsigned int index, const XYPlotPoint& point)
{
    if (!hasNanCoordinate(point))
        m_points[index] = point;
}

void XYPlot::setPoints(std::vector<XYPlotPoint> points)
{
    m_points = std::move(points);
    removeNanPoints();
}

// Kept points move forward in one pass and the leftover tail is cut off: of the points A, NaN, B
// the plot keeps A, B, and B goes from index 2 to 1.
void XYPlot::removeNanPoints()
{
    // A lambda, not the function itself, so that the test is inlined into the scan instead of
    // called through a pointer for every point.
    m_points.erase(std::remove_if(m_points.begin(), m_points.end(),
                                  [](const XYPlotPoint& point) { return hasNanCoordinate(point); }),
                   m_points.end());
}

QString XYPlot::getTitle() const
{
    return m_title.isEmpty() ? GetDefaultTitle() : m_title;
}

// Description "Velocity" with unit "m/s" gives "Velocity [m/s]", without a unit just "Velocity".
QString XYPlot::GetDefaultTitle() const
{
    const QString unit = m_scaleY.getUnit();
    if (unit.isEmpty())
        return m_scaleY.getDescription();
    return m_scaleY.getDescription() + QStringLiteral(" [%1]").arg(unit);
}

bool XYPlot::hasUncertainties() const
{
    // Points flagged invalid count here too.
    return std::any_of(m_points.begin(), m_points.end(),
                       [](const XYPlotPoint& point) { return point.uncertainty != 0.0; });
}

bool XYPlot::areAllPointsValid() const
{
    return std::all_of(m_points.begin(), m_points.end(), [](const XYPlotPoint& point) { return point.isValid(); });
}

void XYPlot::modifyAttributes(std::function<void(Attributes&)>&& modifier)
{
    // The function works on the plot's own attributes, so changes made before it throws remain. An
    // empty function throws std::bad_function_call.
    modifier(m_attributes);
}
} // namespace DataObjects
