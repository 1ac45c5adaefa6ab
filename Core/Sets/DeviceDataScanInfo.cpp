/*
 * Serves the device data of a multi set as scan values. The constructor fetches the sub sets once
 * and keeps the names, aliases and units found in the first, so those lookups answer from memory.
 * Only scanValue goes back to a sub set's attributes, by way of getSubSet, which turns an unusable
 * index into null.
 */
#include "Core/Sets/DeviceDataScanInfo.h"

#include "Core/DataObjects/DeviceDataFromAttributes.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "Core/Common/DeviceData.h"
#include "Core/Common/Exception.h"

namespace SetApi
{
namespace
{
// Asks for buffer 0 unchecked, so the set must hold one; both callers pass a set from getSubSet,
// which gives null for an empty set.
std::vector<RTE::DeviceDataT<double>> deviceDataOfFirstBuffer(const I_Set& subSet)
{
    return DataObjects::GetAllDevData(subSet.GetAttributes(0).globalAttributes);
}
} // namespace

DeviceDataScanInfo::DeviceDataScanInfo(const I_MultiSet& multiSet)
{
    const unsigned int count = multiSet.GetSubSetCount();
    m_subSets.reserve(count);
    for (unsigned int i = 0; i < count; ++i)
    {
        // A sub set that cannot be read (another account's set) has scan values that cannot
        // be known: giving none for it would read as a sub set without them.
        try
        {
            // A null sub set is stored too, which keeps positions in m_subSets equal to the multi
            // set's indices.
            m_subSets.push_back(multiSet.GetSubSetAt(i));
        }
        catch (const RTE::Exception& error)
        {
            const QString subSet = multiSet.GetSubSetName(i);
            RTE_THROW(RTE::FileError,
                      QStringLiteral("The scan values of the multi set '%1' can't be read: its sub set '%2' can't be "
                                     "read (%3)")
                          .arg(multiSet.GetPath(), subSet, error.message()),
                      subSet);
        }
    }

    // Needs m_subSets filled. Without a usable first sub set the names stay empty, even if later
    // ones hold device data.
    const std::shared_ptr<I_Set> first = getSubSet(0);
    if (!first)
        return;
    for (const RTE::DeviceDataT<double>& entry : deviceDataOfFirstBuffer(*first))
    {
        const QString name = entry.getName();
        // Entries A, B, A give three names here but two keys in each map.
        m_names.push_back(name);
        // A repeated name keeps the alias and unit of its first entry.
        m_aliases.try_emplace(name, entry.getAlias());
        m_units.try_emplace(name, entry.getScaleI().getUnit());
    }
}

DeviceDataScanInfo::~DeviceDataScanInfo() = default;

std::vector<QString> DeviceDataScanInfo::scanValueNames() const
{
    return m_names;
}

QString DeviceDataScanInfo::scanValueAlias(const QString& name) const
{
    const auto found = m_aliases.find(name);
    return found == m_aliases.end() ? QString() : found->second;
}

QString DeviceDataScanInfo::scanValueUnit(const QString& name) const
{
    const auto found = m_units.find(name);
    return found == m_units.end() ? QString() : found->second;
}

std::optional<double> DeviceDataScanInfo::scanValue(unsigned int subSetIndex, const QString& name) const
{
    const std::shared_ptr<I_Set> subSet = getSubSet(subSetIndex);
    if (!subSet)
        return std::nullopt;
    // The first match wins, in line with try_emplace in the constructor: for two entries A with
    // means 2 and 5 the result is 2.
    for (const RTE::DeviceDataT<double>& entry : deviceDataOfFirstBuffer(*subSet))
        if (entry.getName() == name)
            return entry.getAverage();
    return std::nullopt;
}

std::shared_ptr<I_Set> DeviceDataScanInfo::getSubSet(unsigned int index) const
{
    if (index >= m_subSets.size())
        return nullptr;
    const std::shared_ptr<I_Set>& subSet = m_subSets[index];
    if (!subSet || subSet->isEmpty())
        return nullptr;
    return subSet;
}
} // namespace SetApi
