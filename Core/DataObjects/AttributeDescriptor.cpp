/*
 * Decides whether an attribute may be shown and turns its stored value text into the text the user
 * sees. Formatting first cuts the stored unit off the end of the value, then tries the time units,
 * then a linear conversion into the display unit, and at last just appends the stored unit. Both
 * methods read the public fields and change nothing, so unit, display unit and visibility must be
 * set beforehand.
 */
#include "Core/DataObjects/AttributeDescriptor.h"

#include "Core/Common/UnitFamilies.h"
#include "Core/Common/UnitsRegistry.h"
#include "Core/Common/VisibilityLevel.h"

namespace DataObjects
{
const QString TimeUnitAutoId = QStringLiteral("TimeUnitAuto");
const std::string missingAttributeName = "<missing>";

namespace
{
[[maybe_unused]] const int metaTypeRegistered = qRegisterMetaType<AttributeDescriptor>();
} // namespace

AttributeDescriptor::AttributeDescriptor() : m_visualizer(QStringLiteral("text")) {}

bool AttributeDescriptor::isVisible() const
{
    switch (Service::GetVisibilityLevel())
    {
    case Service::CustomerLevel:
        return m_visibility == 0;
    case Service::ServiceLevel:
        return m_visibility == 0 || m_visibility == 1;
    // Any other level sees every entry, whatever number its visibility holds.
    default:
        return true;
    }
}

QString AttributeDescriptor::getFormattedValue(const QString& value) const
{
    QString v = value;
    if (!m_unit.isEmpty() && v.endsWith(m_unit))
    {
        v.chop(m_unit.size());
        v = v.trimmed();
    }
    // An empty unit also satisfies endsWith(), so values without unit leave here. "<missing>" must
    // leave too, or it would become "<missing> mm".
    if (v.endsWith(m_unit) || v == QString::fromLatin1(missingAttributeName))
        return v;

    bool isNumber = false;
    const double number = v.toDouble(&isNumber);
    if (RTE::TimeUnits().ContainsUnitId(m_unit, false) && isNumber)
    {
        if (m_displayUnit == TimeUnitAutoId)
            return RTE::TimeUnits::toNiceString(number, m_unit);
        if (m_displayUnit == RTE::TimeUnits::Minute)
            return RTE::TimeUnits::toMinuteString(number, m_unit);
        if (m_displayUnit == RTE::TimeUnits::Hour)
            return RTE::TimeUnits::toHourString(number, m_unit);
    }
    const RTE::UnitsRegistry* registry = RTE::UnitsRegistry::getInstance();
    if (registry->containsUnitId(m_unit, false))
    {
        const RTE::Units& units = registry->getUnits(m_unit, false);
        if (units.CanScale(m_unit, m_displayUnit))
        {
            const Hn::LinearScale scale = units.GetScale(m_unit, m_displayUnit);
            bool isInt = false;
            const int whole = v.toInt(&isInt);
            // Six significant digits are kept: 12.5 scaled by 1000 gives "12500", but 1234567
            // gives "1.23457e+06".
            if (isInt || isNumber)
                return QStringLiteral("%1 %2").arg(QString::number(scale.getScaled(isInt ? whole : number), 'g', 6),
                                                   m_displayUnit);
        }
    }
    return QStringLiteral("%1 %2").arg(v, m_unit);
}
} // namespace DataObjects
