/*
 * Reads device-data entries out of a flat attribute store, where each property of an entry is an
 * attribute named by a stem and the entry's index. DeviceDataFromAttribute builds one entry and
 * fills in defaults for absent attributes; GetAllDevData and the DeviceData view call it for
 * indices below a count limited by entriesIn. The list and lookup functions work on the entries
 * these two deliver. Traces stay raw until the range variants apply the scale.
 * RemoveDeviceDataEntry goes the other way and writes a reduced set of entries into a new store.
 */
#include "Core/DataObjects/DeviceDataFromAttributes.h"

#include "Core/DataObjects/DataObjectAttributeSink.h"

#include "Core/Common/Exception.h"

#include <QStringList>

#include <algorithm>
#include <memory>

namespace DataObjects
{
namespace
{
using Entry = RTE::DeviceDataT<double>;
using RangedEntry = RTE::DeviceDataWithRangeT<double>;

std::string key(const std::string& stem, int index)
{
    return stem + std::to_string(index);
}

std::optional<AttributeValue> find(const Attributes& attributes, const std::string& name)
{
    if (!attributes.contains(name))
        return std::nullopt;
    return attributes.attributeValue(name);
}

//! The text of a present value; a null value throws as every typed read does.
QString unicodeText(const AttributeValue& value)
{
    return value.IsNull() ? value.value<QString>() : value.toUnicode();
}

// The whole text must be a base-10 int: "12" gives 12, while "12a", "1.5" and a number outside the
// int range give no value, so that each caller can choose its own default.
std::optional<int> parseInt(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

//! The count limited to what the store can hold: no entries for a negative count, and
//! never more entries than the store has attributes.
int entriesIn(long long count, const Attributes& attributes)
{
    if (count <= 0)
        return 0;
    // A count of 2000000000 in a store of 12 attributes gives 12, which keeps later reserves and
    // loops small. This is only an upper limit: an index below it that has no attributes still
    // yields an entry of defaults.
    return static_cast<int>(std::min<long long>(count, static_cast<long long>(attributes.toStdVector().size())));
}

QString GetDevDataName(int index, const Attributes& attributes)
{
    const auto name = find(attributes, key(RTE::DeviceData::DEVDATANAME, index));
    return name ? unicodeText(*name) : QString();
}

Hn::LinearScale identityScale()
{
    return Hn::LinearScale(1.0, 0.0, QString(), QString());
}

Hn::LinearScale GetDevDataScale(const std::string& stem, int index, const Attributes& attributes)
{
    const auto value = find(attributes, key(stem, index));
    if (!value)
        return identityScale();
    const QStringList parts = value->value<QString>().split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    // The four lines are factor, offset, unit and description. Empty lines are kept and count, so
    // a scale without unit or description is still accepted, while a line break inside the
    // description makes five parts and gives the identity scale. The brackets of a unit such as
    // "[V]" are dropped.
    if (parts.size() != 4)
        return identityScale();
    QString unit = parts[2];
    unit.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return Hn::LinearScale(parts[0].toDouble(), parts[1].toDouble(), unit, parts[3]);
}

template <typename T>
std::vector<double> asDoubles(const AttributeValue& value)
{
    const std::vector<T> list = value.value<std::vector<T>>();
    return std::vector<double>(list.begin(), list.end());
}

// Takes lists of four element types, which all convert to double without loss; a list of another
// type gives an empty trace, as an absent attribute does, and no error.
std::vector<double> traceOf(const std::optional<AttributeValue>& value)
{
    if (!value)
        return {};
    if (value->IsList<float>())
        return asDoubles<float>(*value);
    if (value->IsList<double>())
        return asDoubles<double>(*value);
    if (value->IsList<unsigned short>())
        return asDoubles<unsigned short>(*value);
    if (value->IsList<int>())
        return asDoubles<int>(*value);
    return {};
}

Entry DeviceDataFromAttribute(int index, const Attributes& attributes)
{
    // An absent or unreadable class becomes 1, and the reference below is then not read.
    // isDevDataMeasuredData looks at the attribute itself and counts an absent class as measured.
    unsigned int deviceClass = 1;
    if (const auto value = find(attributes, key(RTE::DeviceData::DEVDATACLASS, index)))
        deviceClass = static_cast<unsigned int>(parseInt(unicodeText(*value)).value_or(1));
    const QString name = GetDevDataName(index, attributes);
    const QString alias = GetDevDataAlias(index, attributes);
    const Hn::LinearScale scaleX = GetDevDataScale(RTE::DeviceData::DEVDATASCALEX, index, attributes);
    const Hn::LinearScale scaleI = GetDevDataScale(RTE::DeviceData::DEVDATASCALEI, index, attributes);
    unsigned int channel = 4294967295u;
    if (const auto value = find(attributes, key(RTE::DeviceData::DEVDATACHANNEL, index)))
    {
        bool ok = false;
        const uint number = unicodeText(*value).toUInt(&ok, 10);
        if (ok)
            channel = number;
    }
    auto record = std::make_shared<RTE::DeviceDataStatic>(deviceClass, name, alias, scaleX, scaleI, channel);
    Entry entry(record, traceOf(find(attributes, key(RTE::DeviceData::DEVDATATRACE, index))));
    if (const auto value = find(attributes, key(RTE::DeviceData::DEVDATANAMEDVALUE, index)))
        entry.setNamedValue(unicodeText(*value));
    if (deviceClass == 0)
    {
        if (const auto value = find(attributes, key(RTE::DeviceData::DEVDATAREFERENCE, index)))
        {
            entry.setReference(value->value<double>());
            // Marks an entry that has a reference but no trace. The alias was read earlier and
            // doesn't get the suffix, but a lookup by exact name has to include it.
            if (entry.empty())
                entry.setName(name + QStringLiteral(" (reference)"));
        }
    }
    return entry;
}

RangedEntry CreateDeviceDataWithRangeFromDeviceData(const Entry& entry)
{
    RangedEntry ranged(entry);
    const Hn::LinearScale scale = entry.getScaleI();
    const double s0 = scale.getScaled(0.0);
    const double s1 = scale.getScaled(65535.0);
    ranged.rangeMinimum = s0;
    ranged.rangeMaximum = std::max(s0, 0.0);
    if (s1 < ranged.rangeMinimum)
        ranged.rangeMinimum = s1;
    ranged.rangeMaximum = s1;
    for (double& value : ranged)
        value = scale.getScaled(value);
    // The values are physical from here on, so the scale must become factor 1, offset 0; with the
    // old one a reader would scale them twice. Unit and description are kept.
    ranged.setScaleI(Hn::LinearScale(1.0, 0.0, scale.getUnit(), scale.getDescription()));
    return ranged;
}

std::vector<RangedEntry> withRange(const std::vector<Entry>& entries)
{
    std::vector<RangedEntry> ranged;
    ranged.reserve(entries.size());
    for (const Entry& entry : entries)
        ranged.push_back(CreateDeviceDataWithRangeFromDeviceData(entry));
    return ranged;
}

Entry defaultEntry()
{
    return Entry(std::make_shared<RTE::DeviceDataStatic>(), {});
}

// Walks the entries in index order and returns the first match, so duplicates further on are not
// seen. The class is checked before the entry is built, which saves reading entries that don't
// qualify. The match sees the built entry, with its alias fallback and any name suffix.
template <typename Match>
Entry firstEntry(const Attributes& attributes, bool measuredOnly, Match match)
{
    const DeviceData view(attributes);
    for (int i = 0; i < view.size(); ++i)
    {
        if (measuredOnly && !view.isDevDataMeasuredData(i))
            continue;
        Entry entry = view.at(i);
        if (match(entry))
            return entry;
    }
    return defaultEntry();
}
} // namespace

// Gives the stored number unchecked, so it can be negative or exceed what the store holds; it has
// to pass through entriesIn before it sizes a list or bounds a loop.
int GetNumberOfDevData(const Attributes& attributes)
{
    const auto value = find(attributes, RTE::DeviceData::DEVDATASOURCE);
    return value ? parseInt(unicodeText(*value)).value_or(0) : 0;
}

int GetNumberOfMeasuredDevData(const Attributes& attributes)
{
    const DeviceData view(attributes);
    int count = 0;
    for (int i = 0; i < view.size(); ++i)
        if (view.isDevDataMeasuredData(i))
            ++count;
    return count;
}

QString GetDevDataAlias(int index, const Attributes& attributes)
{
    if (const auto value = find(attributes, key(RTE::DeviceData::DEVDATAALIAS, index)))
    {
        const QString alias = value->value<QString>();
        if (!alias.isEmpty())
            return alias;
    }
    return GetDevDataName(index, attributes);
}

std::vector<Entry> GetAllDevData(const Attributes& attributes)
{
    const int count = entriesIn(GetNumberOfDevData(attributes), attributes);
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        entries.push_back(DeviceDataFromAttribute(i, attributes));
    return entries;
}

std::vector<Entry> GetAdcDevDataList(const Attributes& attributes)
{
    return GetAllDevData(attributes);
}

std::vector<Entry> GetMeasuredAdcDevDataList(const Attributes& attributes)
{
    return DeviceData(attributes).withMeasuredValues();
}

std::vector<RangedEntry> GetAllDevDataWithRange(const Attributes& attributes)
{
    return withRange(GetAllDevData(attributes));
}

std::vector<RangedEntry> GetAdcDevDataWithRangeList(const Attributes& attributes)
{
    return withRange(GetAllDevData(attributes));
}

std::vector<RangedEntry> GetMeasuredAdcDevDataWithRangeList(const Attributes& attributes)
{
    return withRange(GetMeasuredAdcDevDataList(attributes));
}

Entry GetDeviceDataByName(const Attributes& attributes, const QString& name)
{
    return firstEntry(attributes, false, [&](const Entry& e) { return e.getName() == name; });
}

Entry GetMeasuredDeviceDataByName(const Attributes& attributes, const QString& name)
{
    return firstEntry(attributes, true, [&](const Entry& e) { return e.getName() == name; });
}

Entry GetDeviceDataByAlias(const Attributes& attributes, const QString& alias)
{
    return firstEntry(attributes, false, [&](const Entry& e) { return e.getAlias() == alias; });
}

std::vector<double> GetTraceOfDevData(const Attributes& attributes, const QString& text)
{
    // The first entry whose name matches ends the search, even when its trace is empty.
    for (const Entry& entry : GetAllDevData(attributes))
        if (entry.getName().contains(text))
            return entry.getTraceData();
    return {};
}

std::vector<double> GetRoboCoordinatesFrom(const Attributes& attributes)
{
    for (const Entry& entry : GetAllDevData(attributes))
    {
        const QString name = entry.getName();
        // Either both fragments are in the name or the alias alone decides. As an entry without an
        // alias carries its name there, a name with "Robot control" matches as well.
        if ((name.contains(QStringLiteral("RdkTargetScan_")) && name.contains(QStringLiteral("RobotControl.RoboDK"))) ||
            entry.getAlias().contains(QStringLiteral("Robot control")))
            return entry.getTraceData();
    }
    return {};
}

QString GetRoboCoordinatesAsString(const Attributes& attributes)
{
    const std::vector<double> c = GetRoboCoordinatesFrom(attributes);
    if (c.size() != 6)
        return QString();
    const auto fixed = [](double v) { return QString::number(v, 'f', 1); };
    // The places are numbered by argument, so the unit comes first in the text though it is passed
    // last. The values 1, 2, 3, 0, 90, 180 give "P[mm]=1.0_2.0_3.0_A[deg]=0.0_90.0_180.0".
    return QStringLiteral("P[%4]=%1_%2_%3").arg(fixed(c[0]), fixed(c[1]), fixed(c[2]), QStringLiteral("mm")) +
           QStringLiteral("_A[%4]=%1_%2_%3").arg(fixed(c[3]), fixed(c[4]), fixed(c[5]), QStringLiteral("deg"));
}

std::optional<double> GetScanPositionZ(const Attributes& attributes)
{
    // An entry without values is passed over and the search goes on, so front() has an element to
    // return. The result is the raw value; the scale is not applied.
    for (const Entry& entry : GetAllDevData(attributes))
        if (entry.getName().endsWith(QStringLiteral("z-position")) && !entry.empty())
            return entry.getTraceData().front();
    return std::nullopt;
}

Hn::LinearScale GetScanPositionZScaleI(const Attributes& attributes)
{
    for (const Entry& entry : GetAllDevData(attributes))
        if (entry.getName().endsWith(QStringLiteral("z-position"), Qt::CaseInsensitive))
            return entry.getScaleI();
    return Hn::LinearScale(1.0, 0.0, QStringLiteral("mm"), QString());
}

AttributesContainer RemoveDeviceDataEntry(const Attributes& attributes, const QString& text)
{
    AttributesContainer result;
    // The old family must go completely, count included, because the kept entries are numbered
    // anew: with one of three removed, the attributes of index 2 would otherwise stay behind. Any
    // attribute with "DevData" anywhere in its name is dropped, and only what the collection
    // writes comes back.
    for (const Attribute& attribute : attributes.toStdVector())
        if (!QString::fromLatin1(attribute.name.c_str()).contains(QStringLiteral("DevData")))
            result.setAttribute(attribute);
    RTE::DeviceDataCollection kept;
    for (const Entry& entry : GetAllDevData(attributes))
        if (!entry.getName().contains(text))
            kept.Append(entry.clone());
    DataObjectAttributeSink sink(result);
    kept.Write(sink);
    return result;
}

// Keeps a reference to the store, not a copy, so the store must outlive this object. Later changes
// to the count attribute don't alter size(), but at() and nameAt() read the current attributes.
DeviceData::DeviceData(const Attributes& attributes) : m_attributes(attributes)
{
    if (attributes.contains(RTE::DeviceData::DEVDATASOURCE))
        m_count = entriesIn(attributes.attributeValue(RTE::DeviceData::DEVDATASOURCE).value<int>(), attributes);
}

Entry DeviceData::at(int index) const
{
    RTE_PRECONDITION(index < m_count);
    return DeviceDataFromAttribute(index, m_attributes);
}

// Gives the name as stored. at() can return the same entry with " (reference)" added, so
// withNamesContaining, which filters by this name, doesn't find that suffix.
QString DeviceData::nameAt(int index) const
{
    RTE_PRECONDITION(index < m_count);
    const auto name = find(m_attributes, nameAttribute(index));
    return name ? unicodeText(*name) : QString();
}

std::string DeviceData::nameAttribute(int index)
{
    return key(RTE::DeviceData::DEVDATANAME, index);
}

bool DeviceData::isDevDataMeasuredData(int index) const
{
    const auto value = find(m_attributes, key(RTE::DeviceData::DEVDATACLASS, index));
    // A class text that is no number parses to an empty optional, which is not equal to 0, so such
    // an entry is not measured. An index without attributes gives true, so callers keep it below
    // size().
    return !value || parseInt(unicodeText(*value)) == 0;
}

std::vector<Entry> DeviceData::withNamesContaining(const QString& text) const
{
    std::vector<Entry> entries;
    for (int i = 0; i < m_count; ++i)
        if (nameAt(i).contains(text))
            entries.push_back(at(i));
    return entries;
}

std::vector<Entry> DeviceData::withMeasuredValues() const
{
    std::vector<Entry> entries;
    for (int i = 0; i < m_count; ++i)
        if (isDevDataMeasuredData(i))
            entries.push_back(at(i));
    return entries;
}
} // namespace DataObjects
