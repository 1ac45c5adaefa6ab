/*
 * Keeps a shape defined by two points, compares it and stores it in settings together with the
 * state of its base. Create is registered under the static type id and gives a shape with both
 * points at the origin, which DeserializeFrom can then fill.
 */
#include "Core/DataObjects/TwoPointShape.h"

#include "Core/DataObjects/ShapeSettings.h"

namespace DataObjects
{
namespace
{
// The variable exists for its initialiser, which registers the shape during static initialisation.
// The id comes from a function, so it does not depend on another static being ready.
const bool registered = Private::registerShapeCreator(TwoPointShape::GetStaticTypeId(), TwoPointShape::Create);
} // namespace

TwoPointShape::TwoPointShape(const QPointF& position1, const QPointF& position2)
    : m_position1(position1), m_position2(position2)
{
}

TwoPointShape::~TwoPointShape() = default;

std::unique_ptr<ShapeBase> TwoPointShape::Create()
{
    return std::make_unique<TwoPointShape>(QPointF(0.0, 0.0), QPointF(0.0, 0.0));
}

QString TwoPointShape::GetStaticTypeId()
{
    return QStringLiteral("TwoPointShape");
}

QString TwoPointShape::GetTypeId() const
{
    return GetStaticTypeId();
}

std::unique_ptr<I_Shape> TwoPointShape::Clone() const
{
    return std::make_unique<TwoPointShape>(m_position1, m_position2);
}

bool TwoPointShape::operator==(const I_Shape& other) const
{
    const auto* shape = dynamic_cast<const TwoPointShape*>(&other);
    // The order of the points counts: a shape from (1, 2) to (3, 4) differs from one from (3, 4)
    // to (1, 2).
    return shape != nullptr && ShapeBase::operator==(other) && FuzzyPointsEqual(m_position1, shape->m_position1) &&
           FuzzyPointsEqual(m_position2, shape->m_position2);
}

void TwoPointShape::SerializeTo(Storage::Settings& node) const
{
    ShapeBase::SerializeTo(node);
    node.Set(QStringLiteral("Position1"), m_position1);
    node.Set(QStringLiteral("Position2"), m_position2);
}

void TwoPointShape::DeserializeFrom(const Storage::Settings& node)
{
    ShapeBase::DeserializeFrom(node);
    m_position1 = Private::readSetting(node, QStringLiteral("Position1"), QPointF(0.0, 0.0));
    m_position2 = Private::readSetting(node, QStringLiteral("Position2"), QPointF(0.0, 0.0));
}
} // namespace DataObjects
