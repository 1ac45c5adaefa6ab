/*
 * Stores one base unit and a list of target units, and derives conversions and ordered listings
 * from them. Lookups by id end in findUnit or findTargetUnit, which point into the stored members,
 * while listings go through sortedUnits, which works on copies. The filter narrows listings, the
 * unit count and access by index, but not conversions. Because the count depends on the filter, a
 * filter set before units are appended also affects their sort order.
 */
#include "Core/Common/Units.h"

#include "Core/Common/Exception.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace RTE
{
const QString Units::UNIT_INVALID = QStringLiteral("__invalid__");

namespace
{
// Templated on the container so that a const list yields a const iterator and a mutable list a
// mutable one.
template <typename Container>
auto firstOfId(Container& units, const QString& id)
{
    return std::find_if(units.begin(), units.end(), [&](const Unit& u) { return u.id == id; });
}

// Ascending sort order; a NaN sort order (which SetSortOrder accepts) goes last, so that
// the comparison stays a strict weak ordering and the sort stays within the list.
bool sortsBefore(const Unit& a, const Unit& b)
{
    // Two NaN orders compare false both ways and so count as equal.
    if (std::isnan(a.sortOrder))
        return false;
    if (std::isnan(b.sortOrder))
        return true;
    return a.sortOrder < b.sortOrder;
}
} // namespace

Units::~Units() = default;

void Units::SetBaseUnitId(const QString& id, const QString& label, double sortOrder)
{
    m_baseUnit.id = id;
    m_baseUnit.label = label;
    m_baseUnit.sortOrder = sortOrder;
}

void Units::AppendTargetUnit(const QString& id, const QString& label, double factor, double offset)
{
    // Read before the append so the new unit is not counted itself: a base unit and two target
    // units without a filter give 3, which places it after 0, 1 and 2.
    const double sortOrder = static_cast<double>(GetUnitCount());
    m_targetUnits.emplace_back(id, label, factor, offset, sortOrder);
}

void Units::AppendTargetUnit(const Unit& unit)
{
    m_targetUnits.push_back(unit);
}

void Units::SetTargetUnit(const QString& id, const QString& label, double factor, double offset)
{
    if (Unit* unit = findTargetUnit(id))
    {
        unit->label = label;
        unit->factorToBaseUnit = factor;
        unit->offsetToBaseUnit = offset;
        return;
    }
    // A new unit gets its place in the order from the unit count, as with a direct append.
    AppendTargetUnit(id, label, factor, offset);
}

void Units::RemoveTargetUnit(const QString& id)
{
    const auto unit = firstOfId(m_targetUnits, id);
    if (unit != m_targetUnits.end())
        m_targetUnits.erase(unit);
    // The filter is cleaned even when no target unit matched. Removing its last entry leaves it
    // empty, and an empty filter lets every unit pass.
    const auto entry = std::find(m_filter.begin(), m_filter.end(), id);
    if (entry != m_filter.end())
        m_filter.erase(entry);
}

void Units::ClearAllTargetUnits()
{
    // The filter stays as it is and applies to target units appended later.
    m_targetUnits.clear();
}

void Units::SetSortOrder(const QString& id, double sortOrder)
{
    if (m_baseUnit.id == id)
        m_baseUnit.sortOrder = sortOrder;
    else if (Unit* unit = findTargetUnit(id))
        unit->sortOrder = sortOrder;
}

void Units::SetFilter(const std::vector<QString>& ids)
{
    // Unknown ids are dropped and duplicates kept. If no listed id is known, the filter ends up
    // empty and every unit passes.
    std::vector<QString> filter;
    for (const QString& id : ids)
        if (HasUnitId(id))
            filter.push_back(id);
    m_filter = std::move(filter);
}

void Units::ClearFilter()
{
    m_filter.clear();
}

std::vector<QString> Units::GetFilter() const
{
    return m_filter;
}

bool Units::HasUnitId(const QString& id) const
{
    return findUnit(id) != nullptr;
}

bool Units::IsUnitIdPartOfFilter(const QString& id) const
{
    return m_filter.empty() || std::find(m_filter.begin(), m_filter.end(), id) != m_filter.end();
}

bool Units::ContainsUnitId(const QString& id, bool ignoreFilter) const
{
    return HasUnitId(id) && (ignoreFilter || IsUnitIdPartOfFilter(id));
}

bool Units::CanScale(const QString& from, const QString& to) const
{
    return HasUnitId(from) && HasUnitId(to);
}

Unit Units::GetUnitForUnitId(const QString& id) const
{
    const Unit* unit = findUnit(id);
    return unit ? *unit : Unit();
}

QString Units::GetLabelForUnitId(const QString& id) const
{
    const Unit* unit = findUnit(id);
    return unit ? unit->label : QString();
}

Hn::LinearScale Units::GetScale(const QString& from, const QString& to) const
{
    // Must come before the lookups, since GetUnitForUnitId returns a default unit with factor 1
    // for a missing id and the result would look like a valid scale.
    RTE_VERIFY(HasUnitId(from) && HasUnitId(to),
               QStringLiteral("At least one unit id is not part of the units object."));
    const Unit source = GetUnitForUnitId(from);
    const Unit target = GetUnitForUnitId(to);
    // Follows from base = value * source factor + source offset, solved for the target: (base -
    // target offset) / target factor. From Celsius (factor 1, offset 273.15) to Kelvin the factor
    // is 1 and the offset 273.15, so 20 becomes 293.15; the other way the offset is -273.15.
    return Hn::LinearScale(source.factorToBaseUnit / target.factorToBaseUnit,
                           (source.offsetToBaseUnit - target.offsetToBaseUnit) / target.factorToBaseUnit, target.id,
                           QString());
}

double Units::Convert(double value, const QString& from, const QString& to) const
{
    return GetScale(from, to).getScaled(value);
}

std::vector<Unit> Units::GetAllUnits(bool ignoreFilter) const
{
    return sortedUnits(true, ignoreFilter);
}

namespace
{
//! One text field of every unit, in order.
std::vector<QString> textsOf(const std::vector<Unit>& units, QString Unit::*field)
{
    std::vector<QString> texts;
    texts.reserve(units.size());
    for (const Unit& unit : units)
        texts.push_back(unit.*field);
    return texts;
}
} // namespace

std::vector<QString> Units::GetAllUnitIds() const
{
    return textsOf(GetAllUnits(false), &Unit::id);
}

std::vector<QString> Units::GetAllUnitLabels() const
{
    return textsOf(GetAllUnits(false), &Unit::label);
}

std::vector<Unit> Units::GetSortedAndFilteredTargetUnitList() const
{
    return sortedUnits(false, false);
}

std::vector<QString> Units::GetTargetUnitIds() const
{
    return textsOf(GetSortedAndFilteredTargetUnitList(), &Unit::id);
}

std::vector<QString> Units::GetTargetUnitLabels() const
{
    return textsOf(GetSortedAndFilteredTargetUnitList(), &Unit::label);
}

std::vector<Unit> Units::GetTargetUnits(bool ignoreFilter) const
{
    if (ignoreFilter)
        return m_targetUnits;
    std::vector<Unit> units;
    std::copy_if(m_targetUnits.begin(), m_targetUnits.end(), std::back_inserter(units),
                 [this](const Unit& unit) { return passes(unit); });
    return units;
}

unsigned int Units::GetUnitCount() const
{
    // Builds and sorts the whole listing to count it, and leaves out units that the filter hides,
    // the base unit included.
    return static_cast<unsigned int>(GetAllUnits(false).size());
}

Unit& Units::operator[](unsigned int index)
{
    // The cast is allowed because this object is not const here and unitAt refers to one of its
    // own members.
    return const_cast<Unit&>(unitAt(index));
}

const Unit& Units::operator[](unsigned int index) const
{
    return unitAt(index);
}

const Unit& Units::unitAt(unsigned int index) const
{
    // These are copies that end with the call, so the position is turned into an id and the stored
    // unit is returned. If two units share an id, both positions yield the one findUnit meets
    // first. A reference to a target unit holds until the target list changes.
    const std::vector<Unit> units = GetAllUnits(false);
    if (index >= units.size())
        RTE_THROW(OutOfRangeError, QString{});
    return *findUnit(units[index].id);
}

const Unit* Units::findUnit(const QString& id) const
{
    // The base unit hides a target unit with the same id.
    if (m_baseUnit.id == id)
        return &m_baseUnit;
    const auto unit = firstOfId(m_targetUnits, id);
    return unit != m_targetUnits.end() ? &*unit : nullptr;
}

Unit* Units::findTargetUnit(const QString& id)
{
    // Leaves out the base unit, so callers that edit through this pointer change target units
    // alone.
    const auto unit = firstOfId(m_targetUnits, id);
    return unit != m_targetUnits.end() ? &*unit : nullptr;
}

std::vector<Unit> Units::sortedUnits(bool withBaseUnit, bool ignoreFilter) const
{
    std::vector<Unit> units;
    units.reserve(m_targetUnits.size() + 1);
    if (withBaseUnit && (ignoreFilter || passes(m_baseUnit)))
        units.push_back(m_baseUnit);
    for (const Unit& unit : m_targetUnits)
        if (ignoreFilter || passes(unit))
            units.push_back(unit);
    // Sorts the copies, so m_targetUnits keeps its insertion order for GetTargetUnits.
    std::sort(units.begin(), units.end(), sortsBefore);
    return units;
}
} // namespace RTE
