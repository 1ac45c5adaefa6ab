#include "Core/Sets/RangeUnits.h"

#include "Core/Sets/I_Set.h"

#include "Core/DataObjects/AttributesContainer.h"

#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/Common/NumberConversion.h"

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

namespace SetApi
{
RangeUnits::RangeUnits(const QString& identifier, const QString& description, const QString& baseUnitId,
                       const QString& baseUnitLabel)
    : m_identifier(identifier), m_description(description)
{
    SetBaseUnitId(baseUnitId, baseUnitLabel, 0);
}

RangeUnits::~RangeUnits() = default;

std::unique_ptr<RTE::Units> RangeUnits::Clone() const
{
    // A copy carries every unit in order and keeps the default unit id, so that a view
    // handed the clone shows the values in the same unit as one handed the original.
    return std::make_unique<RangeUnits>(*this);
}

namespace
{
[[noreturn]] void throwMissingAttribute(const std::string& name)
{
    RTE_THROW(RTE::VerificationFailed,
              QStringLiteral("Set does not have ") + QString::fromLatin1(name.c_str()) + QStringLiteral(" attribute"));
}

double toValue(const QString& text)
{
    try
    {
        return RTE::toDouble(text);
    }
    catch (const std::invalid_argument&)
    {
    }
    catch (const std::out_of_range&)
    {
    }
    return std::numeric_limits<double>::quiet_NaN();
}

//! The values of the buffers read so far, each buffer read once.
class ProbedValues
{
public:
    ProbedValues(const I_Set& set, const std::string& name) : m_set(set), m_name(name) {}

    //! Whether buffer 0 has frames and holds the attribute; its value is kept.
    bool firstHasAttribute()
    {
        const DataObjects::GlobalAndFrameAttributes attributes = m_set.GetAttributes(0);
        if (attributes.frameAttributes.empty())
            return false;
        const DataObjects::Attributes* holder = holderOf(attributes);
        if (holder == nullptr)
            return false;
        m_values.emplace(0u, toValue(holder->attributeValue(m_name).value<QString>()));
        return true;
    }

    //! The value of a buffer; NaN when its text is no number. A buffer without frames is
    //! refused like a set without the attribute; a buffer without the attribute fails in
    //! the value read ("Attribute value is null.").
    double at(unsigned int index)
    {
        const auto known = m_values.find(index);
        if (known != m_values.end())
            return known->second;
        const DataObjects::GlobalAndFrameAttributes attributes = m_set.GetAttributes(index);
        if (attributes.frameAttributes.empty())
            throwMissingAttribute(m_name);
        const DataObjects::Attributes* holder = holderOf(attributes);
        const DataObjects::Attributes& source = holder != nullptr ? *holder : attributes.frameAttributes.front();
        const double value = toValue(source.attributeValue(m_name).value<QString>());
        m_values.emplace(index, value);
        return value;
    }

private:
    // The first frame's attributes hold the value; a buffer that keeps it among its global
    // attributes is read there, as the set's own mapping to values does.
    const DataObjects::Attributes* holderOf(const DataObjects::GlobalAndFrameAttributes& attributes) const
    {
        if (attributes.frameAttributes.front().contains(m_name))
            return &attributes.frameAttributes.front();
        if (attributes.globalAttributes.contains(m_name))
            return &attributes.globalAttributes;
        return nullptr;
    }

    const I_Set& m_set;
    const std::string& m_name;
    std::map<unsigned int, double> m_values;
};

unsigned int getIndexForAttributeValue(const I_Set& set, const std::string& name, double x)
{
    if (set.isEmpty())
        throwMissingAttribute(name);
    const unsigned int n = set.getSize();
    ProbedValues values(set, name);
    if (n == 0 || !values.firstHasAttribute())
        throwMissingAttribute(name);

    // The first index whose value is not below x; an exact hit ends the search.
    unsigned int lo = 0;
    unsigned int count = n;
    while (count > 0)
    {
        const unsigned int step = count / 2;
        const unsigned int mid = lo + step;
        const double v = values.at(mid);
        if (v == x)
            return mid;
        if (v < x)
        {
            lo = mid + 1;
            count -= step + 1;
        }
        else
            count = step;
    }

    if (lo == set.getSize())
        return lo - 1;
    if (lo == 0)
        return 0;
    return std::abs(values.at(lo) - x) > std::abs(values.at(lo - 1) - x) ? lo - 1 : lo;
}
} // namespace

unsigned int getIndexForAcqTimeSeriesValue(const I_Set& set, double value)
{
    return getIndexForAttributeValue(set, Attr::acqTimeSeries, value);
}

unsigned int getIndexForAcqPhaseValue(const I_Set& set, double value)
{
    return getIndexForAttributeValue(set, Attr::acqPhase, value);
}
} // namespace SetApi
