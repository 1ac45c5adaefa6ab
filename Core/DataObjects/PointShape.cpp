/*
 * Implements a shape made of one coordinate pair and registers a creator for it under the type id
 * "Point". The creator starts at (0, 0), and DeserializeFrom then replaces the base part and the
 * point from settings.
 */
#include "Core/DataObjects/PointShape.h"

#include "Core/DataObjects/ShapeSettings.h"

namespace DataObjects
{
namespace
{
std::unique_ptr<ShapeBase> createPoint()
{
    return std::make_unique<PointShape>(Math::Point2T<double>(0.0, 0.0));
}

// Registration is a side effect of initialising this constant during static initialisation.
// GetStaticTypeId builds its string on each call, so it does not depend on another static object
// being ready.
const bool registered = Private::registerShapeCreator(PointShape::GetStaticTypeId(), createPoint);
} // namespace

PointShape::PointShape(const Math::Point2T<double>& point) : m_point(point) {}

PointShape::~PointShape() = default;

QString PointShape::GetStaticTypeId()
{
    return QStringLiteral("Point");
}

QString PointShape::GetTypeId() const
{
    return GetStaticTypeId();
}

std::unique_ptr<I_Shape> PointShape::Clone() const
{
    return std::make_unique<PointShape>(m_point);
}

bool PointShape::operator==(const I_Shape& other) const
{
    // The pointer cast yields null for another kind of shape, which ends the comparison before the
    // point is read.
    const auto* shape = dynamic_cast<const PointShape*>(&other);
    return shape != nullptr && ShapeBase::operator==(other) && m_point == shape->m_point;
}

void PointShape::SerializeTo(Storage::Settings& node) const
{
    ShapeBase::SerializeTo(node);
    node.Set(QStringLiteral("Point"), m_point);
}

void PointShape::DeserializeFrom(const Storage::Settings& node)
{
    ShapeBase::DeserializeFrom(node);
    // A missing key resets the point instead of keeping the previous one.
    m_point = Private::readSetting(node, QStringLiteral("Point"), Math::Point2T<double>());
}

void PointShape::SetPoint(const Math::Point2T<double>& point)
{
    m_point = point;
}
} // namespace DataObjects
