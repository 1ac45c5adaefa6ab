/*
 * Holds a shape given by two points and ties it to the settings storage. Its type id is registered
 * together with Create(), which makes a blank shape at the origin whose points DeserializeFrom()
 * can then set.
 */
#include "Core/DataObjects/AxisShape.h"

#include "Core/DataObjects/ShapeSettings.h"

namespace DataObjects
{
namespace
{
// This runs during static initialization; the id comes from a function, so no other static string
// has to be built first.
const bool registered = Private::registerShapeCreator(AxisShape::GetStaticTypeId(), AxisShape::Create);
} // namespace

AxisShape::AxisShape(const QPointF& position1, const QPointF& position2)
    : m_position1(position1), m_position2(position2)
{
}

AxisShape::~AxisShape() = default;

std::unique_ptr<ShapeBase> AxisShape::Create()
{
    return std::make_unique<AxisShape>(QPointF(0.0, 0.0), QPointF(0.0, 0.0));
}

QString AxisShape::GetStaticTypeId()
{
    return QStringLiteral("AxisShape");
}

QString AxisShape::GetTypeId() const
{
    return GetStaticTypeId();
}

std::unique_ptr<I_Shape> AxisShape::Clone() const
{
    return std::make_unique<AxisShape>(m_position1, m_position2);
}

bool AxisShape::operator==(const I_Shape& other) const
{
    const auto* shape = dynamic_cast<const AxisShape*>(&other);
    // A shape of another type gives a null pointer, so this test must stay ahead of the position
    // reads.
    return shape != nullptr && ShapeBase::operator==(other) && FuzzyPointsEqual(m_position1, shape->m_position1) &&
           FuzzyPointsEqual(m_position2, shape->m_position2);
}

void AxisShape::SerializeTo(Storage::Settings& node) const
{
    ShapeBase::SerializeTo(node);
    node.Set(QStringLiteral("Position1"), m_position1);
    node.Set(QStringLiteral("Position2"), m_position2);
}

void AxisShape::DeserializeFrom(const Storage::Settings& node)
{
    ShapeBase::DeserializeFrom(node);
    // Both points are assigned even when their keys are missing, so no old position survives.
    m_position1 = Private::readSetting(node, QStringLiteral("Position1"), QPointF(0.0, 0.0));
    m_position2 = Private::readSetting(node, QStringLiteral("Position2"), QPointF(0.0, 0.0));
}
} // namespace DataObjects
