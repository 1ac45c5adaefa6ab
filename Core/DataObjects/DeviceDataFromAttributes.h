#pragma once

// Device data kept in an attribute store: the count "DevDataSources" and, per entry i,
// "DevDataName" i, "DevDataAlias" i, "DevDataScaleX" i, "DevDataScaleI" i,
// "DevDataClass" i, "DevDataChannel" i, "DevDataTrace" i, "DevDataReference" i and
// "DevDataNamedValue" i, as RTE::DeviceDataCollection writes them. An entry without
// class attribute or of class 0 is measured data (an AD-converter channel).
//
// A count read from a store is a count of entries that the store can hold: a negative
// count gives no entries, and no list grows beyond the number of attributes the store
// holds, whatever the count says.

#include "Core/DataObjects/AttributesContainer.h"

#include "Core/Common/DeviceData.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace DataObjects
{
//! The entry count: the text of "DevDataSources" as a base-10 int, 0 when absent or no number.
WEXBASE_EXPORT int GetNumberOfDevData(const Attributes& attributes);
WEXBASE_EXPORT int GetNumberOfMeasuredDevData(const Attributes& attributes);
//! The alias of an entry, its name when the alias is absent or empty.
WEXBASE_EXPORT QString GetDevDataAlias(int index, const Attributes& attributes);

WEXBASE_EXPORT std::vector<RTE::DeviceDataT<double>> GetAllDevData(const Attributes& attributes);
WEXBASE_EXPORT std::vector<RTE::DeviceDataT<double>> GetAdcDevDataList(const Attributes& attributes);
WEXBASE_EXPORT std::vector<RTE::DeviceDataT<double>> GetMeasuredAdcDevDataList(const Attributes& attributes);

//! Entries whose values are 16-bit converter counts, converted to physical values with
//! the range of the counts 0 to 65535 and an identity intensity scale.
WEXBASE_EXPORT std::vector<RTE::DeviceDataWithRangeT<double>> GetAllDevDataWithRange(const Attributes& attributes);
WEXBASE_EXPORT std::vector<RTE::DeviceDataWithRangeT<double>> GetAdcDevDataWithRangeList(const Attributes& attributes);
WEXBASE_EXPORT std::vector<RTE::DeviceDataWithRangeT<double>> GetMeasuredAdcDevDataWithRangeList(
    const Attributes& attributes);

//! The first entry of that name (alias); an entry of defaults without trace when none.
WEXBASE_EXPORT RTE::DeviceDataT<double> GetDeviceDataByName(const Attributes& attributes, const QString& name);
WEXBASE_EXPORT RTE::DeviceDataT<double> GetMeasuredDeviceDataByName(const Attributes& attributes, const QString& name);
WEXBASE_EXPORT RTE::DeviceDataT<double> GetDeviceDataByAlias(const Attributes& attributes, const QString& alias);

//! The raw trace of the first entry whose name contains the text.
WEXBASE_EXPORT std::vector<double> GetTraceOfDevData(const Attributes& attributes, const QString& text);
//! The raw trace of the robot-control entry: x, y, z in mm, then three angles in degrees.
WEXBASE_EXPORT std::vector<double> GetRoboCoordinatesFrom(const Attributes& attributes);
//! "P[mm]=x_y_z_A[deg]=a_b_c", one decimal each; empty unless there are six values.
WEXBASE_EXPORT QString GetRoboCoordinatesAsString(const Attributes& attributes);
//! The first raw value of the first entry whose name ends with "z-position" and that has values.
WEXBASE_EXPORT std::optional<double> GetScanPositionZ(const Attributes& attributes);
//! The intensity scale of the first entry whose name ends with "z-position" in any
//! letter case; factor 1, offset 0, unit "mm" when there is none.
WEXBASE_EXPORT Hn::LinearScale GetScanPositionZScaleI(const Attributes& attributes);

//! A copy of the store without the family, to which the entries whose names do not
//! contain the text are written anew, numbered from 0 in name order.
WEXBASE_EXPORT AttributesContainer RemoveDeviceDataEntry(const Attributes& attributes, const QString& text);

//! The device data of one store, read on demand. The count is read once, at construction.
class WEXBASE_EXPORT DeviceData
{
public:
    //! The count is "DevDataSources" read as an int (a text through its number).
    explicit DeviceData(const Attributes& attributes);

    int size() const { return m_count; }
    //! RTE::PreconditionFailed "Precondition failed: index < m_count" for an index not below size().
    RTE::DeviceDataT<double> at(int index) const;
    QString nameAt(int index) const;
    static std::string nameAttribute(int index);
    bool isDevDataMeasuredData(int index) const;
    std::vector<RTE::DeviceDataT<double>> withNamesContaining(const QString& text) const;
    std::vector<RTE::DeviceDataT<double>> withMeasuredValues() const;

private:
    const Attributes& m_attributes;
    int m_count = 0;
};
} // namespace DataObjects
