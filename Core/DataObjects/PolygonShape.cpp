/*
 * Implements an area shape with a list of corners and registers a creator for it under the type id
 * "Polygon". The inside flag and the fixed aspect ratio live in the area base, so comparing,
 * saving and loading run the base step first and then handle the corners. A created polygon starts
 * without corners, with inside set and a ratio of 0.
 */
#include "Core/DataObjects/PolygonShape.h"

#include "Core/DataObjects/ShapeSettings.h"

namespace DataObjects
{
namespace
{
std::unique_ptr<ShapeBase> createPolygon()
{
    return std::make_unique<PolygonShape>(std::vector<Math::Point2T<double>>(), true, 0.0);
}

const bool registered = Private::registerShapeCreator(PolygonShape::GetStaticTypeId(), createPolygon);
} // namespace

PolygonShape::PolygonShape(const std::vector<Math::Point2T<double>>& points, bool inside, double fixedAspectRatio)
    : AreaShapeBase(inside, fixedAspectRatio), m_points(points)
{
}

// Takes the caller's list over without copying the corners; the caller should not rely on its
// contents afterwards.
PolygonShape::PolygonShape(std::vector<Math::Point2T<double>>&& points, bool inside, double fixedAspectRatio)
    : AreaShapeBase(inside, fixedAspectRatio), m_points(std::move(points))
{
}

PolygonShape::~PolygonShape() = default;

QString PolygonShape::GetStaticTypeId()
{
    return QStringLiteral("Polygon");
}

QString PolygonShape::GetTypeId() const
{
    return GetStaticTypeId();
}

std::unique_ptr<I_Shape> PolygonShape::Clone() const
{
    // The member is const here, so the copying constructor is chosen and the clone gets its own
    // corner list.
    return std::make_unique<PolygonShape>(m_points, IsInside(), GetFixedAspectRatio());
}

bool PolygonShape::operator==(const I_Shape& other) const
{
    const auto* shape = dynamic_cast<const PolygonShape*>(&other);
    // The starting corner counts: A, B, C and B, C, A describe the same outline but compare
    // unequal.
    return shape != nullptr && AreaShapeBase::operator==(other) && m_points == shape->m_points;
}

void PolygonShape::SerializeTo(Storage::Settings& node) const
{
    AreaShapeBase::SerializeTo(node);
    node.Set(QStringLiteral("Points"), m_points);
}

void PolygonShape::DeserializeFrom(const Storage::Settings& node)
{
    AreaShapeBase::DeserializeFrom(node);
    m_points = Private::readSetting(node, QStringLiteral("Points"), std::vector<Math::Point2T<double>>());
}

void PolygonShape::SetPoints(const std::vector<Math::Point2T<double>>& points)
{
    m_points = points;
}
} // namespace DataObjects
