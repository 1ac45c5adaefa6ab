/*
 * Implements an interval along one axis as an area shape whose aspect ratio is fixed at 0. A
 * creator registered during static initialization supplies a blank range under the type id. Saving
 * and loading run the area base first and then handle the interval and its orientation, so both
 * directions must use the same keys.
 */
#include "Core/DataObjects/RangeShape.h"

#include "Core/DataObjects/ShapeSettings.h"

namespace DataObjects
{
namespace
{
std::unique_ptr<ShapeBase> createRange()
{
    return std::make_unique<RangeShape>(RTE::RangeT<double>(0.0, 0.0), true, true);
}

// The creator takes no arguments, so a shape made through it starts as (0, 0), horizontal and
// inside until DeserializeFrom or the setters fill it.
const bool registered = Private::registerShapeCreator(RangeShape::GetStaticTypeId(), createRange);
} // namespace

RangeShape::RangeShape(const RTE::RangeT<double>& range, bool horizontal, bool inside)
    : AreaShapeBase(inside, 0.0), m_range(range), m_horizontal(horizontal)
{
}

RangeShape::~RangeShape() = default;

QString RangeShape::GetStaticTypeId()
{
    return QStringLiteral("Range");
}

QString RangeShape::GetTypeId() const
{
    return GetStaticTypeId();
}

std::unique_ptr<I_Shape> RangeShape::Clone() const
{
    return std::make_unique<RangeShape>(m_range, m_horizontal, IsInside());
}

bool RangeShape::operator==(const I_Shape& other) const
{
    // The cast yields null for another kind of shape, which then compares unequal. Bounds are
    // compared exactly, without tolerance, so 0.3 and 0.1 + 0.2 differ.
    const auto* shape = dynamic_cast<const RangeShape*>(&other);
    return shape != nullptr && AreaShapeBase::operator==(other) && m_range.min == shape->m_range.min &&
           m_range.max == shape->m_range.max && m_horizontal == shape->m_horizontal;
}

void RangeShape::SerializeTo(Storage::Settings& node) const
{
    AreaShapeBase::SerializeTo(node);
    node.Set(QStringLiteral("Range"), m_range);
    node.Set(QStringLiteral("Horizontal"), m_horizontal);
}

void RangeShape::DeserializeFrom(const Storage::Settings& node)
{
    AreaShapeBase::DeserializeFrom(node);
    // A range reads itself starting from (0, 0).
    m_range = Private::readSetting(node, QStringLiteral("Range"), RTE::RangeT<double>(0.0, 0.0));
    m_horizontal = Private::readSetting(node, QStringLiteral("Horizontal"), true);
}

void RangeShape::SetRange(const RTE::RangeT<double>& range)
{
    m_range = range;
}

void RangeShape::SetHorizontal(bool horizontal)
{
    m_horizontal = horizontal;
}
} // namespace DataObjects
