/*
 * Implements an axis-parallel rectangle kept as two corner points on top of the area base class. A
 * creator function is registered under the type id during static initialization; it makes a
 * placeholder rectangle that DeserializeFrom can then fill. Comparing, writing and reading each
 * combine the base class part with the two corners.
 */
#include "Core/DataObjects/RectangleShape.h"

#include "Core/DataObjects/ShapeSettings.h"

#include <algorithm>

namespace DataObjects
{
namespace
{
std::unique_ptr<ShapeBase> createRectangle()
{
    return std::make_unique<RectangleShape>(Math::Point2T<double>(0.0, 0.0), Math::Point2T<double>(0.0, 0.0), true,
                                            0.0);
}

// The variable exists for its initializer, which performs the registration when the library's
// static objects are set up.
const bool registered = Private::registerShapeCreator(RectangleShape::GetStaticTypeId(), createRectangle);
} // namespace

// Taking the minimum and maximum per axis accepts either diagonal: (5, 1) and (2, 4) become
// top-left (2, 1) and bottom-right (5, 4).
RectangleShape::RectangleShape(const Math::Point2T<double>& point1, const Math::Point2T<double>& point2, bool inside,
                               double fixedAspectRatio)
    : AreaShapeBase(inside, fixedAspectRatio), m_topLeft(std::min(point1.x, point2.x), std::min(point1.y, point2.y)),
      m_bottomRight(std::max(point1.x, point2.x), std::max(point1.y, point2.y))
{
}

RectangleShape::~RectangleShape() = default;

QString RectangleShape::GetStaticTypeId()
{
    return QStringLiteral("Rectangle");
}

QString RectangleShape::GetTypeId() const
{
    return GetStaticTypeId();
}

std::unique_ptr<I_Shape> RectangleShape::Clone() const
{
    return std::make_unique<RectangleShape>(m_topLeft, m_bottomRight, IsInside(), GetFixedAspectRatio());
}

bool RectangleShape::operator==(const I_Shape& other) const
{
    // A shape of another class gives a null pointer, so the comparison ends before a corner is
    // read.
    const auto* shape = dynamic_cast<const RectangleShape*>(&other);
    return shape != nullptr && AreaShapeBase::operator==(other) && m_topLeft == shape->m_topLeft &&
           m_bottomRight == shape->m_bottomRight;
}

void RectangleShape::SerializeTo(Storage::Settings& node) const
{
    AreaShapeBase::SerializeTo(node);
    node.Set(QStringLiteral("TopLeftPoint"), m_topLeft);
    node.Set(QStringLiteral("BottomRightPoint"), m_bottomRight);
}

void RectangleShape::DeserializeFrom(const Storage::Settings& node)
{
    AreaShapeBase::DeserializeFrom(node);
    m_topLeft = Private::readSetting(node, QStringLiteral("TopLeftPoint"), Math::Point2T<double>());
    m_bottomRight = Private::readSetting(node, QStringLiteral("BottomRightPoint"), Math::Point2T<double>());
}

void RectangleShape::SetPoints(const Math::Point2T<double>& topLeft, const Math::Point2T<double>& bottomRight)
{
    m_topLeft = topLeft;
    m_bottomRight = bottomRight;
}

Math::Size2T<double> RectangleShape::GetSize() const
{
    // Corners (2, 3) and (5, 3) give 4 by 1, and two equal corners give 1 by 1, not 0.
    return Math::Size2T<double>(m_bottomRight.x - m_topLeft.x + 1.0, m_bottomRight.y - m_topLeft.y + 1.0);
}
} // namespace DataObjects
