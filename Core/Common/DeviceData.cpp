/*
 * Holds device values and traces and writes them to a sink as numbered attributes. A collection
 * sorts its entries, gives each an index and calls its write(), which adds the common attributes
 * and leaves the values to the typed subclass. Name, alias, scales, class and channel sit behind a
 * shared pointer, so a clone and its source see each other's changes to them, while reference,
 * named value and trace are copied. The template members are defined here, so other files can use
 * only the element types instantiated below.
 */
#include "Core/Common/DeviceData.h"

#include "Core/Common/Loop.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <type_traits>

namespace RTE
{
namespace
{
// Neither separator nor padding is added: "DevDataName" and 12 give "DevDataName12".
QString key(const std::string& prefix, unsigned int index)
{
    return QString::fromStdString(prefix + std::to_string(index));
}

//! The float nearest to the value; beyond the float range that is the largest float or,
//! from half a unit past it on, infinity (a plain conversion is undefined there).
float nearestFloat(double value)
{
    constexpr double largest = std::numeric_limits<float>::max();
    // Written as a negated comparison so that NaN, for which the comparison is false, also takes
    // the plain conversion and stays NaN.
    if (!(std::fabs(value) > largest))
        return static_cast<float>(value);
    // Floats just below the maximum are 2^104 apart, so 2^103 is half a step. A tie goes to
    // infinity, hence the >= below: 3.4028235e38 still gives the largest float, 1e39 gives
    // infinity.
    const double overflow = largest + std::ldexp(1.0, 103);
    const float magnitude =
        std::fabs(value) >= overflow ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::max();
    return std::signbit(value) ? -magnitude : magnitude;
}

template <typename T>
void addTrace(I_AttributesSink& sink, const QString& key, const std::vector<T>& values)
{
    if (!values.empty())
        sink.AddArray(key, static_cast<unsigned long>(values.size()), values.data());
}
} // namespace

DeviceDataStatic::DeviceDataStatic() : scaleX(1.0, 0.0, QString(), QString()), scaleI(1.0, 0.0, QString(), QString()) {}

DeviceDataStatic::DeviceDataStatic(unsigned int deviceClass, const QString& name, const QString& alias,
                                   const Hn::LinearScale& scaleX, const Hn::LinearScale& scaleI, unsigned int channel)
    : deviceClass(deviceClass), name(name), alias(alias), scaleX(scaleX), scaleI(scaleI), channel(channel)
{
}

const std::string DeviceData::DEVDATAPREFIX = "DevData";
// Unlike the keys below, this one is written without an index.
const std::string DeviceData::DEVDATASOURCE = "DevDataSources";
const std::string DeviceData::DEVDATANAME = "DevDataName";
const std::string DeviceData::DEVDATAALIAS = "DevDataAlias";
const std::string DeviceData::DEVDATASCALEX = "DevDataScaleX";
const std::string DeviceData::DEVDATASCALEI = "DevDataScaleI";
const std::string DeviceData::DEVDATACLASS = "DevDataClass";
const std::string DeviceData::DEVDATATRACE = "DevDataTrace";
const std::string DeviceData::DEVDATAREFERENCE = "DevDataReference";
const std::string DeviceData::DEVDATACHANNEL = "DevDataChannel";
const std::string DeviceData::DEVDATANAMEDVALUE = "DevDataNamedValue";

DeviceData::DeviceData(std::shared_ptr<DeviceDataStatic> staticProperties) : m_static(std::move(staticProperties)) {}

DeviceData::~DeviceData() = default;

// The separate flag lets write() tell a reference explicitly set to 1.0, which is written, from
// the default 1.0, which is not.
void DeviceData::setReference(double reference)
{
    m_reference = reference;
    m_hasReference = true;
}

// An empty string counts as set too, so its attribute is still written.
void DeviceData::setNamedValue(const QString& value)
{
    m_namedValue = value;
    m_hasNamedValue = true;
}

// Six digits do not restore the full double: a factor of 1.23456789 is written as 1.23457.
QString DeviceData::scaleAsAttributeString(const Hn::LinearScale& scale) const
{
    // One substitution for all four: a unit or description containing "%3" or "%4" stays as it is.
    return QStringLiteral("%1\n%2\n%3\n%4")
        .arg(QString::number(scale.getFactor(), 'g', 6), QString::number(scale.getOffset(), 'g', 6), scale.getUnit(),
             scale.getDescription());
}

// The common index is what ties an entry's attributes together. An unset reference or named value
// leaves its key out, so a reader cannot expect every key for each index.
void DeviceData::write(unsigned int index, I_AttributesSink& sink) const
{
    sink.Add(key(DEVDATANAME, index), getName());
    sink.Add(key(DEVDATAALIAS, index), getAlias());
    sink.Add(key(DEVDATASCALEX, index), scaleAsAttributeString(getScaleX()));
    sink.Add(key(DEVDATASCALEI, index), scaleAsAttributeString(getScaleI()));
    sink.Add(key(DEVDATACLASS, index), QString::number(getClass()));
    sink.Add(key(DEVDATACHANNEL, index), QString::number(getChannel()));
    if (m_hasReference)
        sink.Add(key(DEVDATAREFERENCE, index), QString::number(m_reference, 'g', 6));
    if (m_hasNamedValue)
        sink.Add(key(DEVDATANAMEDVALUE, index), m_namedValue);
    writeTraceData(key(DEVDATATRACE, index), sink);
}

template <typename T>
DeviceDataT<T>::DeviceDataT(std::shared_ptr<DeviceDataStatic> staticProperties, const std::vector<T>& values)
    : DeviceData(std::move(staticProperties)), m_values(values)
{
}

template <typename T>
DeviceDataT<T>::~DeviceDataT() = default;

template <typename T>
std::unique_ptr<DeviceData> DeviceDataT<T>::clone() const
{
    return std::unique_ptr<DeviceData>(new DeviceDataT<T>(*this));
}

template <typename T>
void DeviceDataT<T>::writeTraceData(const QString& key, I_AttributesSink& sink) const
{
    if constexpr (std::is_same_v<T, double>)
    {
        // Doubles go out as floats.
        std::vector<float> values(m_values.size());
        std::transform(m_values.begin(), m_values.end(), values.begin(), nearestFloat);
        // The sink receives a pointer into this local buffer, which is gone once the function
        // returns, so it has to take its copy during the call.
        addTrace(sink, key, values);
    }
    else
    {
        addTrace(sink, key, m_values);
    }
}

// The argument may be the reference from getTraceData() of this same entry, in which case there is
// nothing to copy. Otherwise iterators obtained earlier may become invalid.
template <typename T>
void DeviceDataT<T>::setTraceData(const std::vector<T>& values)
{
    if (&values != &m_values)
        m_values = values;
}

// The scale is read from the shared record at each call, so setScaleI() on another entry of the
// same device changes the next result. The stored values stay unscaled.
template <typename T>
std::vector<double> DeviceDataT<T>::getTraceDataScaled() const
{
    const Hn::LinearScale& scale = getScaleI();
    std::vector<double> scaled;
    scaled.reserve(m_values.size());
    for (const T value : m_values)
        scaled.push_back(scale.getScaled(static_cast<double>(value)));
    return scaled;
}

// Looks at the stored values, not the scaled ones. The 0.0 for an empty trace looks like a real
// minimum of 0, so check empty() where the difference matters.
template <typename T>
double DeviceDataT<T>::getMin() const
{
    return m_values.empty() ? 0.0 : static_cast<double>(*std::min_element(m_values.begin(), m_values.end()));
}

template <typename T>
double DeviceDataT<T>::getMax() const
{
    return m_values.empty() ? 0.0 : static_cast<double>(*std::max_element(m_values.begin(), m_values.end()));
}

// Summing in double avoids integer overflow and truncation: the integers 1 and 2 give 1.5.
template <typename T>
double DeviceDataT<T>::getAverage() const
{
    if (m_values.empty())
        return 0.0;
    double sum = 0.0;
    for (const T value : m_values)
        sum += static_cast<double>(value);
    return sum / static_cast<double>(m_values.size());
}

// These must follow the member definitions above. A further element type needs a line here and a
// matching extern declaration in the header.
template class DeviceDataT<unsigned short>;
template class DeviceDataT<int>;
template class DeviceDataT<float>;
template class DeviceDataT<double>;

// Since the record is new, renaming or rescaling this object leaves the source entry unchanged,
// unlike with clone().
template <typename T>
DeviceDataWithRangeT<T>::DeviceDataWithRangeT(const DeviceDataT<T>& entry)
    : DeviceDataT<T>(std::make_shared<DeviceDataStatic>(*entry.getStaticProperties()), entry.getTraceData())
{
}

template <typename T>
DeviceDataWithRangeT<T>::~DeviceDataWithRangeT() = default;

// Without this override, cloning through a base pointer would produce a plain DeviceDataT and lose
// the range.
template <typename T>
std::unique_ptr<DeviceData> DeviceDataWithRangeT<T>::clone() const
{
    return std::unique_ptr<DeviceData>(new DeviceDataWithRangeT<T>(*this));
}

template class DeviceDataWithRangeT<double>;

DeviceDataCollection::DeviceDataCollection(DeviceDataCollection&& other) noexcept
    : m_entries(std::move(other.m_entries))
{
    other.m_entries.clear();
}

DeviceDataCollection::~DeviceDataCollection() = default;

// Takes ownership. The entry must not be null, because cloning and writing dereference it
// unchecked.
void DeviceDataCollection::Append(std::unique_ptr<DeviceData> entry)
{
    m_entries.push_back(std::move(entry));
}

// The other collection keeps its entries, and its offset is not taken over. Clones share their
// static records, so renaming an entry in one collection renames its counterpart in the other.
void DeviceDataCollection::Append(DeviceDataCollection& other)
{
    m_entries.reserve(m_entries.size() + other.m_entries.size());
    for (const std::unique_ptr<DeviceData>& entry : other.m_entries)
        m_entries.push_back(entry->clone());
}

DeviceDataCollection DeviceDataCollection::clone() const
{
    DeviceDataCollection copy;
    for (const std::unique_ptr<DeviceData>& entry : m_entries)
        copy.m_entries.push_back(entry->clone());
    copy.m_offset = m_offset;
    return copy;
}

void DeviceDataCollection::Write(I_AttributesSink& sink)
{
    // The new order stays after the call. Names compare by character code, so "Z" comes before
    // "a", and entries with equal names get their indices in no guaranteed order.
    std::sort(m_entries.begin(), m_entries.end(),
              [](const std::unique_ptr<DeviceData>& a, const std::unique_ptr<DeviceData>& b) {
                  return a->getName() < b->getName();
              });
    using IndexLoop = Loop<std::function<unsigned long(unsigned long)>, unsigned long>;
    for (auto [entry, k] : combine(m_entries, IndexLoop(m_entries.size())))
        entry->write(static_cast<unsigned int>(k) + m_offset, sink);
    // This is one past the last index used, not the bare count: three entries at offset 10 take
    // indices 10 to 12, and 13 is written here.
    sink.Add(QString::fromStdString(DeviceData::DEVDATASOURCE),
             QString::number(static_cast<unsigned int>(m_entries.size()) + m_offset));
}
} // namespace RTE
