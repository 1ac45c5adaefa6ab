/*
 * Keeps an ordered list of points and offers it as a shape that can be cloned, compared, moved,
 * stored and printed. The points are its whole stored state: the settings methods bypass the base
 * class and handle the point list alone.
 */
#include "Core/DataObjects/AngleMeasurementShape.h"

#include "Core/DataObjects/ShapeSettings.h"

#include <QStringList>

namespace DataObjects
{
AngleMeasurementShape::AngleMeasurementShape(const std::vector<Math::Point2T<double>>& points) : m_points(points) {}

AngleMeasurementShape::~AngleMeasurementShape() = default;

QString AngleMeasurementShape::GetStaticTypeId()
{
    return QStringLiteral("AngleMeasurementShape");
}

QString AngleMeasurementShape::GetTypeId() const
{
    return GetStaticTypeId();
}

std::unique_ptr<I_Shape> AngleMeasurementShape::Clone() const
{
    return std::make_unique<AngleMeasurementShape>(m_points);
}

bool AngleMeasurementShape::operator==(const I_Shape& other) const
{
    const auto* shape = dynamic_cast<const AngleMeasurementShape*>(&other);
    return shape != nullptr && shape->m_points == m_points;
}

void AngleMeasurementShape::SerializeTo(Storage::Settings& node) const
{
    node.Set(QStringLiteral("Points"), m_points);
}

void AngleMeasurementShape::DeserializeFrom(const Storage::Settings& node)
{
    // A node without "Points" leaves the shape empty; points held before are dropped, not merged.
    m_points = Private::readSetting(node, QStringLiteral("Points"), std::vector<Math::Point2T<double>>());
}

void AngleMeasurementShape::translate(double dx, double dy)
{
    for (Math::Point2T<double>& point : m_points)
    {
        point.x += dx;
        point.y += dy;
    }
}

QString AngleMeasurementShape::pointsToString() const
{
    QStringList entries;
    // Labels count from 1, so a single point (1.5, 2) gives "Point1: (1.5, 2)".
    for (std::size_t i = 0; i < m_points.size(); ++i)
        entries << QStringLiteral("Point%1: (%2, %3)").arg(i + 1).arg(m_points[i].x).arg(m_points[i].y);
    return entries.join(QStringLiteral(", "));
}

void AngleMeasurementShape::setPoint(std::size_t index, double x, double y)
{
    // An index past the end appends at the next free place, not at the index: setPoint3 on an
    // empty shape creates point 1. Filling a new shape therefore needs the order 1, 2, 3.
    if (m_points.size() > index)
        m_points[index] = Math::Point2T<double>(x, y);
    else
        m_points.emplace_back(x, y);
}
} // namespace DataObjects
