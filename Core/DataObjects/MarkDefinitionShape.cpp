/*
 * Implements a shape of three positions and a mirror flag that can be cloned, compared and stored
 * in settings. A creator registered during static initialisation yields a zeroed shape, whose
 * values are then meant to come from DeserializeFrom or the setters. The keys in SerializeTo and
 * DeserializeFrom must stay the same.
 */
#include "Core/DataObjects/MarkDefinitionShape.h"

#include "Core/DataObjects/ShapeSettings.h"

namespace DataObjects
{
namespace
{
const bool registered =
    Private::registerShapeCreator(MarkDefinitionShape::GetStaticTypeId(), MarkDefinitionShape::Create);
} // namespace

MarkDefinitionShape::MarkDefinitionShape(const QPointF& position1, const QPointF& position2, const QPointF& position3,
                                         bool mirrored)
    : m_position1(position1), m_position2(position2), m_position3(position3), m_mirrored(mirrored)
{
}

MarkDefinitionShape::~MarkDefinitionShape() = default;

std::unique_ptr<ShapeBase> MarkDefinitionShape::Create()
{
    return std::make_unique<MarkDefinitionShape>(QPointF(0.0, 0.0), QPointF(0.0, 0.0), QPointF(0.0, 0.0), false);
}

QString MarkDefinitionShape::GetStaticTypeId()
{
    return QStringLiteral("MarkDefinition");
}

QString MarkDefinitionShape::GetTypeId() const
{
    return GetStaticTypeId();
}

// Only the four values go through the constructor; nothing that ShapeBase holds is passed on.
std::unique_ptr<I_Shape> MarkDefinitionShape::Clone() const
{
    return std::make_unique<MarkDefinitionShape>(m_position1, m_position2, m_position3, m_mirrored);
}

// Another kind of shape gives a null cast and compares unequal. Because the positions are compared
// fuzzily, equal shapes may still differ slightly in their coordinates.
bool MarkDefinitionShape::operator==(const I_Shape& other) const
{
    const auto* shape = dynamic_cast<const MarkDefinitionShape*>(&other);
    return shape != nullptr && ShapeBase::operator==(other) && FuzzyPointsEqual(m_position1, shape->m_position1) &&
           FuzzyPointsEqual(m_position2, shape->m_position2) && FuzzyPointsEqual(m_position3, shape->m_position3) &&
           m_mirrored == shape->m_mirrored;
}

void MarkDefinitionShape::SerializeTo(Storage::Settings& node) const
{
    ShapeBase::SerializeTo(node);
    node.Set(QStringLiteral("Position1"), m_position1);
    node.Set(QStringLiteral("Position2"), m_position2);
    node.Set(QStringLiteral("Position3"), m_position3);
    node.Set(QStringLiteral("IsMirrored"), m_mirrored);
}

// The fallbacks are fixed values, not the current members, so reading into a shape already in use
// leaves none of its old positions or its old flag behind.
void MarkDefinitionShape::DeserializeFrom(const Storage::Settings& node)
{
    ShapeBase::DeserializeFrom(node);
    m_position1 = Private::readSetting(node, QStringLiteral("Position1"), QPointF(0.0, 0.0));
    m_position2 = Private::readSetting(node, QStringLiteral("Position2"), QPointF(0.0, 0.0));
    m_position3 = Private::readSetting(node, QStringLiteral("Position3"), QPointF(0.0, 0.0));
    m_mirrored = Private::readSetting(node, QStringLiteral("IsMirrored"), false);
}
} // namespace DataObjects
