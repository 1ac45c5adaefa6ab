#pragma once

#include "Core/Common/AttributesSink.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace RTE
{
//! The static properties of a device, shared by all entries that describe it.
struct WEXBASE_EXPORT DeviceDataStatic
{
    DeviceDataStatic();
    DeviceDataStatic(unsigned int deviceClass, const QString& name, const QString& alias, const Hn::LinearScale& scaleX,
                     const Hn::LinearScale& scaleI, unsigned int channel);

    unsigned int deviceClass = 0;
    QString name;
    QString alias;
    Hn::LinearScale scaleX;
    Hn::LinearScale scaleI;
    unsigned int channel = 4294967295u;
};

//! One device value or analog trace of a recording: the shared static properties of its
//! device, an optional reference value and named value, and the trace values of a typed
//! subclass. Written as the numbered "DevData" family of attributes.
class WEXBASE_EXPORT DeviceData
{
public:
    static const std::string DEVDATAPREFIX;
    static const std::string DEVDATASOURCE;
    static const std::string DEVDATANAME;
    static const std::string DEVDATAALIAS;
    static const std::string DEVDATASCALEX;
    static const std::string DEVDATASCALEI;
    static const std::string DEVDATACLASS;
    static const std::string DEVDATATRACE;
    static const std::string DEVDATAREFERENCE;
    static const std::string DEVDATACHANNEL;
    static const std::string DEVDATANAMEDVALUE;

    //! The record must be present; it is shared, not copied.
    explicit DeviceData(std::shared_ptr<DeviceDataStatic> staticProperties);
    virtual ~DeviceData();

    virtual std::unique_ptr<DeviceData> clone() const = 0;
    //! Adds the trace values under the key; nothing for an empty trace.
    virtual void writeTraceData(const QString& key, I_AttributesSink& sink) const = 0;

    // The static properties live in the shared record: a change made through one entry is
    // seen by every entry of the same device.
    const std::shared_ptr<DeviceDataStatic>& getStaticProperties() const { return m_static; }
    void setName(const QString& name) { m_static->name = name; }
    QString getName() const { return m_static->name; }
    void setAlias(const QString& alias) { m_static->alias = alias; }
    QString getAlias() const { return m_static->alias; }
    void setScaleX(const Hn::LinearScale& scale) { m_static->scaleX = scale; }
    const Hn::LinearScale& getScaleX() const { return m_static->scaleX; }
    void setScaleI(const Hn::LinearScale& scale) { m_static->scaleI = scale; }
    const Hn::LinearScale& getScaleI() const { return m_static->scaleI; }
    void setClass(unsigned int deviceClass) { m_static->deviceClass = deviceClass; }
    unsigned int getClass() const { return m_static->deviceClass; }
    void setChannel(unsigned int channel) { m_static->channel = channel; }
    unsigned int getChannel() const { return m_static->channel; }

    //! The flags are set with the values and never cleared.
    void setReference(double reference);
    bool hasReference() const { return m_hasReference; }
    //! 1.0 until set.
    double getReference() const { return m_reference; }
    void setNamedValue(const QString& value);
    bool hasNamedValue() const { return m_hasNamedValue; }
    QString getNamedValue() const { return m_namedValue; }

    //! Adds the entry's attributes, each key followed by the index: name, alias, both
    //! scales, class, channel, then the reference and the named value when set, then the
    //! trace when it has values.
    void write(unsigned int index, I_AttributesSink& sink) const;
    //! Factor and offset (6 significant digits), unit and description on four lines.
    QString scaleAsAttributeString(const Hn::LinearScale& scale) const;

protected:
    DeviceData(const DeviceData& other) = default;
    DeviceData& operator=(const DeviceData& other) = default;

private:
    std::shared_ptr<DeviceDataStatic> m_static;
    double m_reference = 1.0;
    bool m_hasReference = false;
    QString m_namedValue;
    bool m_hasNamedValue = false;
};

//! Device data whose trace values are of type T: unsigned short, int, float or double
//! (a double trace is written as floats).
template <typename T>
class WEXBASE_EXPORT DeviceDataT : public DeviceData
{
public:
    DeviceDataT(std::shared_ptr<DeviceDataStatic> staticProperties, const std::vector<T>& values);
    //! Shares the static record; copies everything else.
    DeviceDataT(const DeviceDataT& other) = default;
    DeviceDataT& operator=(const DeviceDataT& other) = default;
    ~DeviceDataT() override;

    //! Shares the static record; copies everything else.
    std::unique_ptr<DeviceData> clone() const override;
    void writeTraceData(const QString& key, I_AttributesSink& sink) const override;

    void setTraceData(const std::vector<T>& values);
    const std::vector<T>& getTraceData() const { return m_values; }
    //! Each value through the intensity scale.
    std::vector<double> getTraceDataScaled() const;
    //! The first smallest, the first largest value and the mean; 0.0 for an empty trace.
    double getMin() const;
    double getMax() const;
    double getAverage() const;

    std::size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    typename std::vector<T>::const_iterator begin() const { return m_values.begin(); }
    typename std::vector<T>::const_iterator end() const { return m_values.end(); }
    typename std::vector<T>::iterator begin() { return m_values.begin(); }
    typename std::vector<T>::iterator end() { return m_values.end(); }

private:
    std::vector<T> m_values;
};

extern template class DeviceDataT<unsigned short>;
extern template class DeviceDataT<int>;
extern template class DeviceDataT<float>;
extern template class DeviceDataT<double>;

//! Device data with the range its values can take, in physical values. Only the
//! instance for double exists.
template <typename T>
class WEXBASE_EXPORT DeviceDataWithRangeT : public DeviceDataT<T>
{
public:
    //! A new static record copied from the entry's, the entry's trace values and the
    //! range 0 to 0; reference and named value are not taken over.
    explicit DeviceDataWithRangeT(const DeviceDataT<T>& entry);
    DeviceDataWithRangeT(const DeviceDataWithRangeT& other) = default;
    DeviceDataWithRangeT& operator=(const DeviceDataWithRangeT& other) = default;
    ~DeviceDataWithRangeT() override;

    //! Shares the static record; copies the range and everything else.
    std::unique_ptr<DeviceData> clone() const override;

    double rangeMinimum = 0.0;
    double rangeMaximum = 0.0;
};

extern template class DeviceDataWithRangeT<double>;

//! The device data that go to one attribute receiver, written sorted by name and numbered
//! from an index offset, followed by their count "DevDataSources".
class WEXBASE_EXPORT DeviceDataCollection
{
public:
    using Entries = std::vector<std::unique_ptr<DeviceData>>;

    DeviceDataCollection() = default;
    //! Takes the entries; the new collection's offset is 0 and the other keeps its own.
    DeviceDataCollection(DeviceDataCollection&& other) noexcept;
    DeviceDataCollection(const DeviceDataCollection&) = delete;
    DeviceDataCollection& operator=(const DeviceDataCollection&) = delete;
    ~DeviceDataCollection();

    void Append(std::unique_ptr<DeviceData> entry);
    //! Appends a clone of each entry of another collection.
    void Append(DeviceDataCollection& other);
    void SetOffset(unsigned int offset) { m_offset = offset; }
    unsigned int GetOffset() const { return m_offset; }
    //! Clones of the entries (sharing their static records), same order, same offset.
    DeviceDataCollection clone() const;

    //! Sorts the entries by name (ordinal), writes them with the indices offset,
    //! offset + 1, ..., then "DevDataSources" = count + offset.
    void Write(I_AttributesSink& sink);

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    Entries::const_iterator begin() const { return m_entries.begin(); }
    Entries::const_iterator end() const { return m_entries.end(); }

private:
    Entries m_entries;
    unsigned int m_offset = 0;
};
} // namespace RTE
