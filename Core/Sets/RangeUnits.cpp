#include "Core/Sets/RangeUnits.h"

#include "Core/Sets/AxisValues.h"
#include "Core/Sets/I_Set.h"

#include <cmath>
#include <functional>
#include <optional>

namespace SetApi
{
RangeUnits::RangeUnits(const QString& identifier, const QString& description, const QString& baseUnitId,
                       const QString& baseUnitLabel)
    : m_identifier(identifier), m_description(description), m_defaultUnitId(baseUnitId)
{
    SetBaseUnitId(baseUnitId, baseUnitLabel, 0);
}

RangeUnits::~RangeUnits() = default;

std::unique_ptr<RTE::Units> RangeUnits::Clone() const
{
    return std::make_unique<RangeUnits>(*this);
}

namespace
{
using ValueOf = std::function<std::optional<double>(const DataObjects::GlobalAndFrameAttributes&)>;

unsigned int nearestIndex(const I_Set& set, double value, const ValueOf& valueOf)
{
    unsigned int best = 0;
    double bestDistance = 0;
    bool found = false;
    const unsigned int size = set.getSize();
    for (unsigned int index = 0; index < size; ++index)
    {
        std::optional<double> candidate;
        try
        {
            candidate = valueOf(set.GetAttributes(index));
        }
        catch (const RTE::Exception&)
        {
            continue;
        }
        if (!candidate || std::isnan(*candidate))
            continue;
        const double distance = std::abs(*candidate - value);
        if (!found || distance < bestDistance)
        {
            best = index;
            bestDistance = distance;
            found = true;
        }
    }
    return best;
}
} // namespace

unsigned int getIndexForAcqTimeSeriesValue(const I_Set& set, double value)
{
    return nearestIndex(set, value, AxisValues::timeSeriesOf);
}

unsigned int getIndexForAcqPhaseValue(const I_Set& set, double value)
{
    return nearestIndex(set, value, AxisValues::phaseOf);
}
} // namespace SetApi
