/*
 * Turns one device-data entry into figures in physical values and formats them as text. The
 * constructor does the whole calculation once: it maps the trace through the intensity scale and
 * derives the statistics, leaving NaN where a figure can't be formed. The readers work only on
 * these stored results; getValueAsString picks one form by a fixed order of tests, and
 * getValuesAsList builds on it.
 */
#include "Core/DataObjects/DeviceDataAccess.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace DataObjects
{
namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
} // namespace

DeviceDataAccess::DeviceDataAccess(const RTE::DeviceDataT<double>& entry)
    : m_name(entry.getName()), m_alias(entry.getAlias()), m_average(nan), m_minimum(nan), m_maximum(nan),
      m_standardDeviation(nan), m_reference(nan), m_class(entry.getClass())
{
    const Hn::LinearScale scale = entry.getScaleI();
    m_unit = scale.getUnit();
    m_description = scale.getDescription();
    // A NaN factor or offset would turn the reference into NaN, so the reference then keeps its
    // raw value; the trace is scaled either way.
    const bool validScale = !std::isnan(scale.getFactor()) && !std::isnan(scale.getOffset());
    m_values.reserve(entry.size());
    for (const double value : entry.getTraceData())
        m_values.push_back(scale.getScaled(value));
    if (!m_values.empty())
    {
        const auto [minimum, maximum] = std::minmax_element(m_values.begin(), m_values.end());
        m_minimum = *minimum;
        m_maximum = *maximum;
        const double count = static_cast<double>(m_values.size());
        m_average = std::accumulate(m_values.begin(), m_values.end(), 0.0) / count;
        // The sum is divided by count - 1, which is zero for one value, so the figure stays NaN
        // there. Values 1, 2, 3 have average 2 and squares 2, giving sqrt(2 / 2) = 1.
        if (m_values.size() >= 2)
        {
            double squares = 0.0;
            for (const double value : m_values)
                squares += (value - m_average) * (value - m_average);
            m_standardDeviation = std::sqrt(squares / (count - 1.0));
        }
    }
    if (entry.hasReference())
    {
        m_reference = validScale ? scale.getScaled(entry.getReference()) : entry.getReference();
        m_hasReference = true;
    }
    if (entry.hasNamedValue())
    {
        m_namedValue = entry.getNamedValue();
        m_hasNamedValue = true;
    }
}

QString DeviceDataAccess::getValue(const QString& key) const
{
    const auto number = [](double value) { return QString::number(value, 'g', 6); };
    if (key.endsWith(DevData::Minimum))
        return number(m_minimum);
    if (key.endsWith(DevData::Maximum))
        return number(m_maximum);
    if (key.endsWith(DevData::Average))
        return number(m_average);
    if (key.endsWith(DevData::StandardDeviation))
        return number(m_standardDeviation);
    if (key.endsWith(DevData::Reference))
        return number(m_reference);
    // "NamedValue" also ends with "Value", so it must be tested first, or it would yield the
    // average.
    if (key.endsWith(DevData::NamedValue))
        return m_namedValue;
    if (key.endsWith(DevData::Value))
        return number(m_average);
    return QString();
}

QString DeviceDataAccess::getValueWithUnit(const QString& key) const
{
    if (m_unit.isEmpty())
        return getValue(key);
    // Both places are filled in one pass, so a percent sign in the unit is not taken for a place
    // marker.
    return QStringLiteral("%1 %2").arg(getValue(key), m_unit);
}

bool DeviceDataAccess::isTrace() const
{
    if (m_hasNamedValue || m_class == 1)
        return false;
    return m_values.size() >= 2;
}

bool DeviceDataAccess::hasStatistics() const
{
    return !m_hasNamedValue && m_class != 1 && m_values.size() != 1 && !std::isnan(m_average) &&
           !std::isnan(m_minimum) && !std::isnan(m_maximum) && !std::isnan(m_standardDeviation);
}

QString DeviceDataAccess::getValueAsString() const
{
    // The order decides: a named value hides all figures, class 1 comes before the single-value
    // test, and the reference shows only when no earlier form applies, as for an entry of class 0
    // without a trace.
    if (m_hasNamedValue)
        return m_namedValue;
    if (m_class == 1)
        return getValueWithUnit(DevData::Average) + (m_values.size() > 1 ? QStringLiteral(" ...") : QString());
    if (m_values.size() == 1)
        return getValueWithUnit(DevData::Value);
    if (hasStatistics())
        return QStringLiteral("avg: %1 | min: %2 | max: %3 | stdDev: %4")
            .arg(getValueWithUnit(DevData::Average), getValueWithUnit(DevData::Minimum),
                 getValueWithUnit(DevData::Maximum), getValueWithUnit(DevData::StandardDeviation));
    if (m_hasReference)
        return getValueWithUnit(DevData::Reference);
    return QStringLiteral("---");
}

QStringList DeviceDataAccess::getValuesAsList() const
{
    // The labels go in front of the figures only, never into the values or the unit.
    if (hasStatistics())
        return {QStringLiteral("Average: ") + getValueWithUnit(DevData::Average),
                QStringLiteral("Minimum: ") + getValueWithUnit(DevData::Minimum),
                QStringLiteral("Maximum: ") + getValueWithUnit(DevData::Maximum),
                QStringLiteral("Standard deviation: ") + getValueWithUnit(DevData::StandardDeviation)};
    // A named value that contains " | " is split there too, and an empty one gives an empty list.
    return getValueAsString().split(QStringLiteral(" | "), Qt::SkipEmptyParts);
}
} // namespace DataObjects
