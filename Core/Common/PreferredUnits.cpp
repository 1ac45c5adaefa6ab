/*
 * Keeps a set of display units around a raw base unit and can derive that set from a registered
 * family and an axis calibration. Copying, cloning and construction from a family rebuild the set
 * unit by unit, so units hidden by the source's filter are not carried over. The preferred id is
 * stored apart from the units and tested when it is read, so it may be set before its unit is
 * appended.
 */
#include "Core/Common/PreferredUnits.h"

#include "Core/Common/UnitFamilies.h"
#include "Core/Common/UnitsRegistry.h"

namespace RTE
{
const QString PreferredUnits::TypeIdentifier = QStringLiteral("PreferredUnits");

PreferredUnits::PreferredUnits(const QString& id, const QString& label)
{
    SetBaseUnitId(id, label, 0);
}

PreferredUnits::PreferredUnits(const Units& family)
{
    SetBaseUnitId(family.GetBaseUnit().id, family.GetBaseUnit().label, 0);
    for (const Unit& unit : family.GetTargetUnits(false))
        AppendTargetUnit(unit);
    SetFilter(family.GetFilter());
    m_preferredUnitId = family.GetBaseUnit().id;
}

PreferredUnits::PreferredUnits(const PreferredUnits& other) : Units()
{
    *this = other;
}

PreferredUnits& PreferredUnits::operator=(const PreferredUnits& other)
{
    // Without this test a self-assignment would clear the target units before the loop reads them.
    if (this == &other)
        return *this;
    SetBaseUnitId(other.GetBaseUnit().id, other.GetBaseUnit().label, 0);
    ClearAllTargetUnits();
    for (const Unit& unit : other.GetTargetUnits(false))
        AppendTargetUnit(unit);
    SetFilter(other.GetFilter());
    m_preferredUnitId = other.m_preferredUnitId;
    return *this;
}

PreferredUnits::~PreferredUnits() = default;

std::unique_ptr<Units> PreferredUnits::Clone() const
{
    return std::make_unique<PreferredUnits>(*this);
}

QString PreferredUnits::GetTypeIdentifier() const
{
    return TypeIdentifier;
}

void PreferredUnits::setPreferredUnitId(const QString& id)
{
    m_preferredUnitId = id;
}

QString PreferredUnits::getPreferredUnitId() const
{
    if (!m_preferredUnitId.isEmpty() && ContainsUnitId(m_preferredUnitId, false))
        return m_preferredUnitId;
    return GetBaseUnit().id;
}

void PreferredUnits::changeBaseUnit(const QString& id, const QString& label)
{
    // The old target units' factors relate to the old base unit, so they are dropped with it.
    SetBaseUnitId(id, label.isEmpty() ? id : label, 0);
    ClearAllTargetUnits();
}

void PreferredUnits::clear()
{
    ClearAllTargetUnits();
    SetBaseUnitId(QString(), QString(), 0);
}

bool PreferredUnits::isEmpty() const
{
    return GetBaseUnit().id.isEmpty() && GetTargetUnitIds().empty();
}

PreferredUnits PreferredUnits::fromLinearScale(const Hn::LinearScale& scale, std::optional<double> span,
                                               const QString& id, const QString& label)
{
    PreferredUnits result(id, label);
    const QString unitId = scale.getUnit();
    const UnitsRegistry& registry = *UnitsRegistry::getInstance();
    if (!registry.containsUnitId(unitId, true))
        return result;

    const Units& family = registry.getUnits(unitId, true);
    double k = 1.0;
    double o = 0.0;
    // The family's base unit needs no search: k = 1 and o = 0 already describe it.
    if (unitId != family.GetBaseUnit().id)
    {
        for (const Unit& unit : family.GetTargetUnits(true))
        {
            if (unit.id == unitId)
            {
                k = unit.factorToBaseUnit;
                o = unit.offsetToBaseUnit;
                break;
            }
        }
    }

    const double sf = scale.getFactor();
    const double so = scale.getOffset();
    if (sf == 0)
        return result;

    // Converts to the family base, then undoes o and k, then so and sf, to reach raw. With k = 1,
    // o = 0, sf = 0.5 and so = 10, a unit of factor 1000 and offset 0 gets factor 2000 and offset
    // -20: value 1 is raw 1980, and 1980 * 0.5 + 10 = 1000.
    for (const Unit& w : family.GetAllUnits(true))
        result.AppendTargetUnit(w.id, w.label, w.factorToBaseUnit / k / sf, ((w.offsetToBaseUnit - o) / k - so) / sf);

    if (span && *span != 0)
    {
        // The raw value at which the family's base value is 0; -20 with the numbers above.
        const double offset = ((-o) / k - so) / sf;
        for (const Unit& d : getTimeRelatedUnits(unitId, *span, TimeUnits::Microsecond))
            result.AppendTargetUnit(d.id, d.label, 1 / d.factorToBaseUnit / sf, offset);
    }

    result.m_preferredUnitId = unitId;
    return result;
}
} // namespace RTE
