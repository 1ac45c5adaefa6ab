#pragma once

#include "Core/Common/DeviceData.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace DataObjects
{
//! The keys that select one figure of a device-data entry; a key selects by its end.
namespace DevData
{
const QString Minimum = QStringLiteral("Minimum");
const QString Maximum = QStringLiteral("Maximum");
const QString Average = QStringLiteral("Average");
const QString StandardDeviation = QStringLiteral("StandardDeviation");
const QString Reference = QStringLiteral("Reference");
const QString NamedValue = QStringLiteral("NamedValue");
//! The value of an entry of one value (its average).
const QString Value = QStringLiteral("Value");
} // namespace DevData

//! The figures of one device-data entry in physical values (the trace mapped through
//! its intensity scale), and texts made of them. Missing figures are NaN.
class WEXBASE_EXPORT DeviceDataAccess
{
public:
    explicit DeviceDataAccess(const RTE::DeviceDataT<double>& entry);

    QString getName() const { return m_name; }
    QString getAlias() const { return m_alias; }

    //! The figure the key ends with (six significant digits), the named value as it is,
    //! or a null text for a key that ends with none of the value keys.
    QString getValue(const QString& key) const;
    //! getValue followed by a blank and the unit, when there is a unit.
    QString getValueWithUnit(const QString& key) const;
    //! An entry of at least two values that is neither a named value nor of class 1.
    bool isTrace() const;
    //! The named value; the average of a class-1 entry (with " ..." for several values);
    //! a single value; "avg: … | min: … | max: … | stdDev: …"; the reference; or "---".
    QString getValueAsString() const;
    //! The parts of getValueAsString between " | ", the statistics labelled "Average: …",
    //! "Minimum: …", "Maximum: …" and "Standard deviation: …".
    QStringList getValuesAsList() const;

private:
    bool hasStatistics() const;

    QString m_name;
    QString m_alias;
    double m_average;
    double m_minimum;
    double m_maximum;
    double m_standardDeviation;
    double m_reference;
    bool m_hasReference = false;
    QString m_namedValue;
    bool m_hasNamedValue = false;
    unsigned int m_class = 0;
    std::vector<double> m_values;
    QString m_unit;
    QString m_description;
};
} // namespace DataObjects
