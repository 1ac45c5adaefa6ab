/*
 * Implements a range between two positions along one axis, with a third position across it, on top
 * of the area shape state. Comparing, writing and reading each run the base class step first and
 * then handle the four values added here. The type also registers its creator under its type id
 * while static objects are initialised.
 */
#include "Core/DataObjects/ArrowedRangeShape.h"

#include "Core/DataObjects/ShapeSettings.h"

namespace DataObjects
{
namespace
{
// The constant exists to make the registration call run; the id must stay the one GetTypeId
// returns.
const bool registered = Private::registerShapeCreator(ArrowedRangeShape::GetStaticTypeId(), ArrowedRangeShape::Create);
} // namespace

ArrowedRangeShape::ArrowedRangeShape(double position1, double position2, double position, RangeOrientation orientation,
                                     bool inside)
    : AreaShapeBase(inside, 0.0), m_position1(position1), m_position2(position2), m_orientation(orientation),
      m_position(position)
{
}

ArrowedRangeShape::~ArrowedRangeShape() = default;

std::unique_ptr<ShapeBase> ArrowedRangeShape::Create()
{
    // These are starting values that DeserializeFrom can replace.
    return std::make_unique<ArrowedRangeShape>(0.0, 0.0, 0.0, RangeOrientation::Horizontal, true);
}

QString ArrowedRangeShape::GetStaticTypeId()
{
    return QStringLiteral("ArrowedRange");
}

QString ArrowedRangeShape::GetTypeId() const
{
    return GetStaticTypeId();
}

std::unique_ptr<I_Shape> ArrowedRangeShape::Clone() const
{
    return std::make_unique<ArrowedRangeShape>(m_position1, m_position2, m_position, m_orientation, IsInside());
}

bool ArrowedRangeShape::operator==(const I_Shape& other) const
{
    const auto* shape = dynamic_cast<const ArrowedRangeShape*>(&other);
    // Positions must match exactly here, unlike the aspect ratio, which the base class compares
    // with a tolerance.
    return shape != nullptr && AreaShapeBase::operator==(other) && m_position1 == shape->m_position1 &&
           m_position2 == shape->m_position2 && m_orientation == shape->m_orientation &&
           m_position == shape->m_position;
}

void ArrowedRangeShape::SerializeTo(Storage::Settings& node) const
{
    AreaShapeBase::SerializeTo(node);
    node.Set(QStringLiteral("Position1"), m_position1);
    node.Set(QStringLiteral("Position2"), m_position2);
    // The number itself is stored, so changing the enumerator values would change the meaning of
    // existing settings.
    node.Set(QStringLiteral("Orientation"), static_cast<int>(m_orientation));
    node.Set(QStringLiteral("Position"), m_position);
}

void ArrowedRangeShape::DeserializeFrom(const Storage::Settings& node)
{
    AreaShapeBase::DeserializeFrom(node);
    m_position1 = Private::readSetting(node, QStringLiteral("Position1"), 0.0);
    m_position2 = Private::readSetting(node, QStringLiteral("Position2"), 0.0);
    // No range check is made: a stored 5 stays 5 and is written back as 5. The fallback 1 is
    // Horizontal.
    m_orientation = static_cast<RangeOrientation>(Private::readSetting(node, QStringLiteral("Orientation"), 1));
    m_position = Private::readSetting(node, QStringLiteral("Position"), 0.0);
}

void ArrowedRangeShape::SetOrientation(RangeOrientation orientation)
{
    m_orientation = orientation;
}

void ArrowedRangeShape::SetPositions(double position1, double position2)
{
    // The two ends are kept as given, without sorting, so position 1 may be the larger.
    m_position1 = position1;
    m_position2 = position2;
}
} // namespace DataObjects
