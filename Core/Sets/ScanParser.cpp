/*
 * Answers questions about scan values from two separate sources. One class asks the sub-set model
 * anew on each call and searches the returned list by exact name. The other parses the sub-set
 * names once in its constructor and afterwards works only on the stored points, so later renames
 * do not reach it. Its grouping compares value texts, so "1" and "1.0" count as different values.
 */
#include "Core/Sets/ScanParser.h"

#include "Core/Sets/SubSetParameter.h"

#include <algorithm>

namespace SetApi
{
namespace
{
//! The first entry of the name (exact comparison), or null.
const ScanValueInfo* findEntry(const std::vector<ScanValueInfo>& list, const QString& name)
{
    const auto found =
        std::find_if(list.begin(), list.end(), [&name](const ScanValueInfo& info) { return info.name == name; });
    // The pointer goes into the caller's list, so the callers keep that list in a local variable
    // for as long as they use the entry.
    return found == list.end() ? nullptr : &*found;
}
} // namespace

ScanValueScanInfo::ScanValueScanInfo(const Private::SubSetParameter& model) : m_model(model) {}

ScanValueScanInfo::~ScanValueScanInfo() = default;

std::vector<QString> ScanValueScanInfo::scanValueNames() const
{
    std::vector<QString> names;
    for (const ScanValueInfo& info : m_model.scanValues())
        names.push_back(info.name);
    return names;
}

QString ScanValueScanInfo::scanValueAlias(const QString& name) const
{
    const std::vector<ScanValueInfo> list = m_model.scanValues();
    const ScanValueInfo* entry = findEntry(list, name);
    return entry ? entry->label : name;
}

QString ScanValueScanInfo::scanValueUnit(const QString& name) const
{
    const std::vector<ScanValueInfo> list = m_model.scanValues();
    const ScanValueInfo* entry = findEntry(list, name);
    return entry ? entry->unit : QString();
}

std::optional<double> ScanValueScanInfo::scanValue(unsigned int subSetIndex, const QString& name) const
{
    const std::vector<ScanValueInfo> list = m_model.scanValueInfos(subSetIndex);
    const ScanValueInfo* entry = findEntry(list, name);
    if (!entry)
        return std::nullopt;
    // A failed conversion returns 0.0, so only the flag tells it from a stored value of 0.
    bool ok = false;
    const double value = entry->value.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}
} // namespace SetApi

namespace DataObjects
{
namespace
{
//! The values a sub-set name states. Only the folder part is dropped: a decimal point in a
//! value ("X=1.5_Y=2") is part of the name, not the start of an extension.
std::map<QString, QString> valuesOfName(const QString& subSetName)
{
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the whole name.
    const QString name = subSetName.mid(subSetName.lastIndexOf(QLatin1Char('/')) + 1);
    std::map<QString, QString> values;
    for (const QString& part : name.split(QLatin1Char('_'), Qt::KeepEmptyParts))
    {
        const QStringList pieces = part.split(QLatin1Char('='), Qt::KeepEmptyParts);
        // "Run/X=10_Y=2_raw" yields X=10 and Y=2, while "raw" has one piece and is skipped, as
        // "A=B=C" is with three. Because empty parts are kept, "X=" still has two pieces and
        // stores an empty value.
        if (pieces.size() == 2)
            values[pieces[0]] = pieces[1];
    }
    return values;
}

//! Whether the point holds every entry of the map with the same value.
bool holdsAll(const ScanPoint& point, const std::map<QString, QString>& entries)
{
    // Extra values of the point do not matter, and an empty map matches every point.
    return std::all_of(entries.begin(), entries.end(), [&point](const auto& entry) {
        const auto found = point.values.find(entry.first);
        return found != point.values.end() && found->second == entry.second;
    });
}
} // namespace

ScanParser::ScanParser(const SetApi::I_MultiSet& multiSet)
{
    const unsigned int count = multiSet.GetSubSetCount();
    for (unsigned int index = 0; index < count; ++index)
    {
        const QString name = multiSet.GetSubSetName(index);
        m_points.push_back({name, valuesOfName(name)});
    }
}

std::vector<ScanPoint> ScanParser::GetAllScanPoints() const
{
    return m_points;
}

std::vector<std::vector<ScanPoint>> ScanParser::GetBlocks(const QString& scanValueName) const
{
    std::vector<std::map<QString, QString>> restMaps;
    for (const ScanPoint& point : m_points)
    {
        std::map<QString, QString> rest = point.values;
        rest.erase(scanValueName);
        // The linear search keeps the order of first appearance. Along X, the points X=1_Y=1,
        // X=2_Y=1 and X=1_Y=2 leave the rests Y=1 and Y=2, hence blocks of two points and one.
        if (std::find(restMaps.begin(), restMaps.end(), rest) == restMaps.end())
            restMaps.push_back(std::move(rest));
    }

    std::vector<std::vector<ScanPoint>> blocks;
    for (const std::map<QString, QString>& rest : restMaps)
    {
        std::vector<ScanPoint> block;
        // Blocks can overlap: a point holding only X leaves an empty rest, whose block takes in
        // all points.
        std::copy_if(m_points.begin(), m_points.end(), std::back_inserter(block),
                     [&rest](const ScanPoint& point) { return holdsAll(point, rest); });
        blocks.push_back(std::move(block));
    }
    return blocks;
}
} // namespace DataObjects
