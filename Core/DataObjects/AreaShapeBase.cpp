/*
 * Adds an inside flag and an aspect ratio to the common shape state, and compares and stores them
 * after the base class has handled its part. Derived shapes call these methods from their own
 * overrides.
 */
#include "Core/DataObjects/AreaShapeBase.h"

#include "Core/DataObjects/ShapeSettings.h"

#include <cmath>

namespace DataObjects
{
AreaShapeBase::AreaShapeBase(bool inside, double fixedAspectRatio)
    : m_inside(inside), m_fixedAspectRatio(fixedAspectRatio)
{
}

AreaShapeBase::~AreaShapeBase() = default;

bool AreaShapeBase::operator==(const I_Shape& other) const
{
    const auto* area = dynamic_cast<const AreaShapeBase*>(&other);
    // The tolerance makes ratios 1.0 and 1.000005 equal, but 1.0 and 1.00002 different.
    return area != nullptr && ShapeBase::operator==(other) && m_inside == area->m_inside &&
           std::abs(m_fixedAspectRatio - area->m_fixedAspectRatio) < 1e-5;
}

bool AreaShapeBase::operator!=(const I_Shape& other) const
{
    // The comparison dispatches virtually, so a derived operator== also decides inequality.
    return !(*this == other);
}

void AreaShapeBase::SerializeTo(Storage::Settings& node) const
{
    ShapeBase::SerializeTo(node);
    node.Set(QStringLiteral("IsInside"), m_inside);
    node.Set(QStringLiteral("FixedAspectRatio"), m_fixedAspectRatio);
}

void AreaShapeBase::DeserializeFrom(const Storage::Settings& node)
{
    ShapeBase::DeserializeFrom(node);
    m_inside = Private::readSetting(node, QStringLiteral("IsInside"), true);
    m_fixedAspectRatio = Private::readSetting(node, QStringLiteral("FixedAspectRatio"), 1.0);
}
} // namespace DataObjects
