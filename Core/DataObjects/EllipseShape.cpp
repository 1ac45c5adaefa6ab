/*
 * Implements an ellipse that can be cloned, compared and stored in settings, and registers a
 * creator for it under its type id during static initialisation. The creator supplies an ellipse
 * with all numbers 0, which DeserializeFrom can then fill. Saving and loading let AreaShapeBase
 * handle its part first and then add the ellipse's own keys.
 */
#include "Core/DataObjects/EllipseShape.h"

#include "Core/DataObjects/ShapeSettings.h"

#include <cmath>

namespace DataObjects
{
namespace
{
std::unique_ptr<ShapeBase> createEllipse()
{
    return std::make_unique<EllipseShape>(Math::Point2T<double>(0.0, 0.0), 0.0, 0.0, 0.0, true, 0.0);
}

const bool registered = Private::registerShapeCreator(EllipseShape::GetStaticTypeId(), createEllipse);

bool nearlyEqual(double a, double b)
{
    // An absolute tolerance with the bound excluded: 2.0 and 2.000005 match, 2.0 and 2.00002 do
    // not. NaN matches nothing, not even itself.
    return std::abs(a - b) < 1e-5;
}
} // namespace

EllipseShape::EllipseShape(const Math::Point2T<double>& center, double radiusX, double radiusY, double angle,
                           bool inside, double fixedAspectRatio)
    : AreaShapeBase(inside, fixedAspectRatio), m_center(center), m_radiusX(radiusX), m_radiusY(radiusY), m_angle(angle)
{
}

EllipseShape::~EllipseShape() = default;

QString EllipseShape::GetStaticTypeId()
{
    return QStringLiteral("Ellipse");
}

QString EllipseShape::GetTypeId() const
{
    return GetStaticTypeId();
}

std::unique_ptr<I_Shape> EllipseShape::Clone() const
{
    return std::make_unique<EllipseShape>(m_center, m_radiusX, m_radiusY, m_angle, IsInside(), GetFixedAspectRatio());
}

bool EllipseShape::operator==(const I_Shape& other) const
{
    // Another shape type gives null here and so compares unequal. The null test must stay first in
    // the chain, because the later terms dereference the pointer.
    const auto* shape = dynamic_cast<const EllipseShape*>(&other);
    return shape != nullptr && AreaShapeBase::operator==(other) && m_center == shape->m_center &&
           nearlyEqual(m_radiusX, shape->m_radiusX) && nearlyEqual(m_radiusY, shape->m_radiusY) &&
           nearlyEqual(m_angle, shape->m_angle);
}

void EllipseShape::SerializeTo(Storage::Settings& node) const
{
    AreaShapeBase::SerializeTo(node);
    node.Set(QStringLiteral("CenterPoint"), m_center);
    node.Set(QStringLiteral("RadiusX"), m_radiusX);
    node.Set(QStringLiteral("RadiusY"), m_radiusY);
    node.Set(QStringLiteral("Angle"), m_angle);
}

void EllipseShape::DeserializeFrom(const Storage::Settings& node)
{
    AreaShapeBase::DeserializeFrom(node);
    // Each member is assigned even when its key is missing, so loading into a used ellipse keeps
    // none of its old geometry.
    m_center = Private::readSetting(node, QStringLiteral("CenterPoint"), Math::Point2T<double>());
    m_radiusX = Private::readSetting(node, QStringLiteral("RadiusX"), 0.0);
    m_radiusY = Private::readSetting(node, QStringLiteral("RadiusY"), 0.0);
    m_angle = Private::readSetting(node, QStringLiteral("Angle"), 0.0);
}
} // namespace DataObjects
