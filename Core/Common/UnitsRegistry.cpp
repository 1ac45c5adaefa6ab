/*
 * Keeps the registered unit families, one per type, and answers questions about a unit id by
 * searching them in registration order. Nearly all queries by id go through findByUnitId, and a
 * missing id makes getUnits throw while the other queries fall back to the id itself, an empty
 * list or an identity scale. The free functions work on the shared instance, which
 * registerDefaultUnits fills. getTimeRelatedUnits links families through a table of rules, for
 * example turning a velocity and a time span into lengths.
 */
#include "Core/Common/UnitsRegistry.h"

#include <algorithm>

namespace RTE
{
// The empty family is held apart from m_units, so clear() leaves it in place and searches by id do
// not look into it.
UnitsRegistry::UnitsRegistry() : m_emptyUnits(std::make_unique<EmptyUnits>()) {}

UnitsRegistry::~UnitsRegistry() = default;

std::shared_ptr<UnitsRegistry> UnitsRegistry::getSharedInstance()
{
    // Created on the first call, with initialization that C++ makes thread-safe, and shared from
    // then on.
    static const std::shared_ptr<UnitsRegistry> instance = std::make_shared<UnitsRegistry>();
    return instance;
}

UnitsRegistry* UnitsRegistry::getInstance()
{
    // The caller does not own this pointer; the static shared pointer keeps the registry alive
    // until static objects are destroyed.
    return getSharedInstance().get();
}

void UnitsRegistry::registerUnits(std::unique_ptr<Units> units)
{
    // The first family of a type wins. A later one, even with other units or another filter, is
    // destroyed when the parameter goes out of scope.
    if (!units || contains(units->GetTypeIdentifier()))
        return;
    m_units.push_back(std::move(units));
}

void UnitsRegistry::clear()
{
    // Destroys the families, so references obtained earlier from getUnits must not be used
    // afterwards.
    m_units.clear();
}

bool UnitsRegistry::contains(const QString& typeIdentifier) const
{
    return findByType(typeIdentifier) != nullptr;
}

bool UnitsRegistry::containsUnitId(const QString& id, bool ignoreFilter) const
{
    return findByUnitId(id, ignoreFilter) != nullptr;
}

const Units& UnitsRegistry::getUnits(const QString& id, bool ignoreFilter) const
{
    const Units* units = findByUnitId(id, ignoreFilter);
    if (units == nullptr)
        RTE_THROW(InvalidArgumentError,
                  QStringLiteral("No units object with the given unit id (") + id + QStringLiteral(") found."));
    return *units;
}

QString UnitsRegistry::getLabelForUnitId(const QString& id) const
{
    // The filter applies here, so an id that its family hides comes back as plain text, like an
    // unknown one.
    const Units* units = findByUnitId(id, false);
    return units ? units->GetLabelForUnitId(id) : id;
}

QString UnitsRegistry::getPluralUnitLabel(const QString& id) const
{
    const Units* units = findByUnitId(id, false);
    // The "s" is added to the id and not to a label. Pixel and voxel take this path even if a
    // registered family holds them.
    if (units == nullptr || id == LengthUnits::Pixel || id == LengthUnits::Voxel)
        return QStringLiteral("%1s").arg(id);
    return units->GetLabelForUnitId(id);
}

std::vector<QString> UnitsRegistry::getLabelsForUnitId(const QString& id) const
{
    const Units* units = findByUnitId(id, false);
    if (units == nullptr)
        return {};
    std::vector<QString> labels;
    // The count and the index both follow the family's filter and sort order, so the labels come
    // in display order.
    const unsigned int count = units->GetUnitCount();
    for (unsigned int i = 0; i < count; ++i)
        labels.push_back((*units)[i].label);
    return labels;
}

QString UnitsRegistry::getBaseUnitForUnitId(const QString& id, bool ignoreFilter) const
{
    const Units* units = findByUnitId(id, ignoreFilter);
    if (units == nullptr)
        return id;
    return units->GetBaseUnit().id;
}

Hn::LinearScale UnitsRegistry::findScale(const QString& from, const QString& to, bool ignoreFilter) const
{
    const Units* fromUnits = findByUnitId(from, ignoreFilter);
    // CanScale ignores filters, so the separate lookup of the target id is what applies the filter
    // to it. Ids of two different families fail in CanScale and get the identity scale below,
    // which leaves values unchanged and names no unit.
    if (fromUnits != nullptr && findByUnitId(to, ignoreFilter) != nullptr && fromUnits->CanScale(from, to))
        return fromUnits->GetScale(from, to);
    return Hn::LinearScale(1.0, 0.0, QString(), QString());
}

bool UnitsRegistry::isSameUnits(const QString& a, const QString& b) const
{
    const Units* unitsOfA = findByUnitId(a, false);
    // With both ids found, they match when the first one's family has both. If either is unknown
    // or filtered out, the ids are compared as text, so an unknown id still matches itself.
    if (unitsOfA != nullptr && findByUnitId(b, false) != nullptr)
        return unitsOfA->CanScale(a, b);
    return a == b;
}

const Units& UnitsRegistry::getEmptyUnits() const
{
    return *m_emptyUnits;
}

const Units* UnitsRegistry::findByType(const QString& typeIdentifier) const
{
    const auto units = std::find_if(m_units.begin(), m_units.end(), [&](const std::unique_ptr<Units>& u) {
        return u->GetTypeIdentifier() == typeIdentifier;
    });
    return units != m_units.end() ? units->get() : nullptr;
}

const Units* UnitsRegistry::findByUnitId(const QString& id, bool ignoreFilter) const
{
    // If several families offer the same id, the one registered first is returned, so registration
    // order is part of the behaviour. A filter can hide the id in one family and let a later one
    // answer.
    const auto units = std::find_if(m_units.begin(), m_units.end(), [&](const std::unique_ptr<Units>& u) {
        return u->ContainsUnitId(id, ignoreFilter);
    });
    return units != m_units.end() ? units->get() : nullptr;
}

void registerDefaultUnits()
{
    // A repeated call adds nothing for types that are still registered, and families changed in
    // the meantime keep their state.
    UnitsRegistry& registry = *UnitsRegistry::getInstance();
    registry.registerUnits<AccelerationUnits>();
    registry.registerUnits<AngleUnits>();
    registry.registerUnits<ConcentrationUnits>();
    registry.registerUnits<ForceUnits>();
    registry.registerUnits<FrequencyUnits>();
    registry.registerUnits<LengthUnits>();
    registry.registerUnits<PartsPerUnit>();
    registry.registerUnits<PressureUnits>();
    registry.registerUnits<StrainAccelerationUnits>();
    registry.registerUnits<StrainRateUnits>();
    registry.registerUnits<StrainUnits>();
    registry.registerUnits<TemperaturePrecisionUnits>();
    registry.registerUnits<TemperatureUnits>();
    registry.registerUnits<TimeUnits>();
    registry.registerUnits<VelocityUnits>();
}

namespace
{
template <typename First, typename Second>
bool containedInRegistered(const UnitsRegistry& registry, const QString& id)
{
    // Each family is tested for registration before it is fetched, and separately, so one that is
    // absent does not keep the other from matching.
    return (registry.hasUnits<First>() && registry.getUnits<First>().ContainsUnitId(id, false)) ||
           (registry.hasUnits<Second>() && registry.getUnits<Second>().ContainsUnitId(id, false));
}

//! One rule of the derived units: the two families that must be registered, the family
//! that holds the id, and the power of the span by which its values are multiplied
//! (1 and 2: times the span, -1 and -2: divided by it).
struct TimeRelation
{
    // Must return true before source or derived is called, since those fetch the families from the
    // registry.
    bool (*registered)(const UnitsRegistry&);
    const Units& (*source)(const UnitsRegistry&);
    const Units& (*derived)(const UnitsRegistry&);
    int spanPower;
};

template <typename A, typename B>
bool bothRegistered(const UnitsRegistry& registry)
{
    return registry.hasUnits<A>() && registry.hasUnits<B>();
}

template <typename T>
const Units& familyOf(const UnitsRegistry& registry)
{
    return registry.getUnits<T>();
}

// Searched from top to bottom, and the first rule that fits wins. Lengths are the source of two
// rules, so they yield accelerations just when VelocityUnits is not registered. The last rule
// needs StrainRate2Units, which registerDefaultUnits does not add.
const TimeRelation timeRelations[] = {
    {bothRegistered<LengthUnits, VelocityUnits>, familyOf<VelocityUnits>, familyOf<LengthUnits>, 1},
    {bothRegistered<LengthUnits, VelocityUnits>, familyOf<LengthUnits>, familyOf<VelocityUnits>, -1},
    {bothRegistered<LengthUnits, AccelerationUnits>, familyOf<AccelerationUnits>, familyOf<LengthUnits>, 2},
    {bothRegistered<LengthUnits, AccelerationUnits>, familyOf<LengthUnits>, familyOf<AccelerationUnits>, -2},
    {bothRegistered<StrainUnits, StrainRateUnits>, familyOf<StrainRateUnits>, familyOf<StrainUnits>, 1},
    {bothRegistered<StrainUnits, StrainRateUnits>, familyOf<StrainUnits>, familyOf<StrainRateUnits>, -1},
    {bothRegistered<StrainUnits, StrainAccelerationUnits>, familyOf<StrainAccelerationUnits>, familyOf<StrainUnits>, 2},
    {bothRegistered<StrainRate2Units, StrainAccelerationUnits>, familyOf<StrainRate2Units>,
     familyOf<StrainAccelerationUnits>, -2},
};
} // namespace

bool isVelocityBasedUnit(const QString& id)
{
    return containedInRegistered<VelocityUnits, StrainRateUnits>(*UnitsRegistry::getInstance(), id);
}

bool isAccelerationBasedUnit(const QString& id)
{
    return containedInRegistered<AccelerationUnits, StrainAccelerationUnits>(*UnitsRegistry::getInstance(), id);
}

std::vector<Unit> getTimeRelatedUnits(const QString& id, double timeValue, const QString& timeUnitId)
{
    // A zero span would be a divisor in the rules with a negative power; the result is empty for
    // the other rules too.
    if (timeValue == 0)
        return {};
    // A local family, so the time unit is understood even when TimeUnits is not registered or has
    // a filter there.
    const TimeUnits timeUnits;
    if (!timeUnits.CanScale(timeUnitId, TimeUnits::Second))
        return {};
    const double s = timeUnits.GetScale(timeUnitId, TimeUnits::Second).getScaled(timeValue);

    const UnitsRegistry& registry = *UnitsRegistry::getInstance();
    for (const TimeRelation& relation : timeRelations)
    {
        // The order matters: the source family is fetched only after the rule has confirmed that
        // it is registered.
        if (!relation.registered(registry) || !relation.source(registry).ContainsUnitId(id, false))
            continue;
        const Units& source = relation.source(registry);
        const Units& derived = relation.derived(registry);
        // Size of one unit of the given id in its family's base unit; offsets play no part in
        // these relations.
        const double k = source.GetScale(id, source.GetBaseUnit().id).getFactor();
        std::vector<Unit> units;
        const unsigned int count = derived.GetUnitCount();
        for (unsigned int i = 0; i < count; ++i)
        {
            const Unit& w = derived[i];
            double factor = 0.0;
            switch (relation.spanPower)
            {
            case 1:
                // k * s is the amount in the derived family's base unit, and the division
                // expresses it in w. With k = 0.001, s = 2 and a factor of 0.01 for w, the result
                // is 0.2, so a value of 5 becomes 1.
                factor = k * s / w.factorToBaseUnit;
                break;
            case 2:
                factor = k * s * s / w.factorToBaseUnit;
                break;
            case -1:
                // Dividing by the span instead: k = 1, s = 2 and a factor of 0.001 for w give 500.
                factor = k / (w.factorToBaseUnit * s);
                break;
            // Stands for -2, the one remaining power in the table; k = 1, s = 2 and a factor of 1
            // for w give 0.25.
            default:
                factor = k / (w.factorToBaseUnit * s * s);
                break;
            }
            // The factor turns a value in the given id into a value in w, unlike in a family,
            // where it leads from the unit to the base unit. Every sort order is 0, so the display
            // order lies in the sequence of the list alone.
            units.emplace_back(w.id, w.label, factor, 0.0, 0.0);
        }
        return units;
    }
    // Reached when no registered source family offers the id, or when its filter hides it.
    return {};
}
} // namespace RTE
