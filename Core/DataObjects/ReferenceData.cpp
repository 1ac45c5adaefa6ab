/*
 * Keeps a list of unscaled doubles next to one linear scale and converts at the boundary: scaled
 * input is turned into unscaled values before it is stored, and scaled output is computed when it
 * is asked for. The scaled lookups and indexed accessors delegate to their unscaled counterparts,
 * so the index check and the linear search each exist once.
 */
#include "Core/DataObjects/ReferenceData.h"

#include "Core/Common/Exception.h"

#include <cmath>
#include <limits>
#include <utility>

namespace DataObjects
{
ReferenceData::ReferenceData(const QString& content, const QString& unit, unsigned long length)
    : ReferenceData(Hn::LinearScale(1.0, 0.0, unit, content), length)
{
}

ReferenceData::ReferenceData(const Hn::LinearScale& scale, unsigned long length)
    : m_values(static_cast<qsizetype>(length), 0.0), m_scale(scale)
{
}

ReferenceData::ReferenceData(const ReferenceData& other) = default;

// The source gives up its values but keeps its scale, so it stays usable as an empty axis with the
// same content and unit.
ReferenceData::ReferenceData(ReferenceData&& other) noexcept
    : m_values(std::exchange(other.m_values, {})), m_scale(other.m_scale)
{
}

ReferenceData& ReferenceData::operator=(const ReferenceData& other) = default;

ReferenceData& ReferenceData::operator=(ReferenceData&& other) noexcept
{
    if (this != &other)
    {
        m_values = std::exchange(other.m_values, {});
        m_scale.set(other.m_scale);
    }
    return *this;
}

ReferenceData::~ReferenceData() = default;

void ReferenceData::AppendUnscaledValue(double value)
{
    m_values.append(value);
}

void ReferenceData::AppendScaledValue(double value)
{
    // With factor 2 and offset 10, a scaled 16 is stored as (16 - 10) / 2 = 3.
    m_values.append((value - m_scale.getOffset()) / m_scale.getFactor());
}

void ReferenceData::SetUnscaledValues(const QList<double>& values)
{
    m_values = values;
}

void ReferenceData::SetUnscaledValues(const std::vector<double>& values)
{
    m_values = QList<double>(values.begin(), values.end());
}

void ReferenceData::SetScaledValues(const QList<double>& values)
{
    // The new list is built aside and moved in at the end, so the old values stay in place until
    // all conversions are done.
    QList<double> unscaled;
    unscaled.reserve(values.size());
    for (const double value : values)
        unscaled.append(m_scale.getUnscaled(value));
    m_values = std::move(unscaled);
}

void ReferenceData::SetScaledValues(const std::vector<double>& values)
{
    SetScaledValues(QList<double>(values.begin(), values.end()));
}

void ReferenceData::checkIndex(unsigned long index) const
{
    if (!IsValidIndex(index))
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Reference data index"));
}

void ReferenceData::SetUnscaledValue(unsigned long index, double value)
{
    // The check must come first, since the list's own index operator does not throw for a bad
    // index.
    checkIndex(index);
    m_values[static_cast<qsizetype>(index)] = value;
}

void ReferenceData::SetScaledValue(unsigned long index, double value)
{
    SetUnscaledValue(index, m_scale.getUnscaled(value));
}

double ReferenceData::GetUnscaledValue(unsigned long index) const
{
    checkIndex(index);
    return m_values[static_cast<qsizetype>(index)];
}

double ReferenceData::GetScaledValue(unsigned long index) const
{
    return m_scale.getScaled(GetUnscaledValue(index));
}

QList<double> ReferenceData::GetScaledValues() const
{
    QList<double> scaled;
    scaled.reserve(m_values.size());
    for (const double value : m_values)
        scaled.append(m_scale.getScaled(value));
    return scaled;
}

qsizetype ReferenceData::indexOf(double value) const
{
    for (qsizetype i = 0; i < m_values.size(); ++i)
    {
        if (m_values[i] == value)
            return i;
    }
    return -1;
}

bool ReferenceData::ContainsUnscaledValue(double value) const
{
    return indexOf(value) >= 0;
}

bool ReferenceData::ContainsScaledValue(double value) const
{
    // The search compares the converted number exactly, so a scaled value is found only if the
    // conversion reproduces the stored double to the last bit.
    return ContainsUnscaledValue(m_scale.getUnscaled(value));
}

unsigned long long ReferenceData::GetIndexOfUnscaledValue(double value) const
{
    const qsizetype index = indexOf(value);
    if (index < 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("The value does not exist in the reference data."));
    return static_cast<unsigned long long>(index);
}

unsigned long long ReferenceData::GetIndexOfScaledValue(double value) const
{
    return GetIndexOfUnscaledValue(m_scale.getUnscaled(value));
}

double ReferenceData::GetUniqueUnscaledValue(double value) const
{
    // Each round searches the whole list again. With 1.0 and the next double above it both
    // present, two steps are made and the third candidate is returned. NaN is never found and so
    // comes back at once.
    while (ContainsUnscaledValue(value))
    {
        const double next = std::nextafter(value, std::numeric_limits<double>::max());
        // At the largest finite double nextafter returns its argument; without this exit the loop
        // would never end.
        if (next == value)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't create unique value"));
        value = next;
    }
    return value;
}

void ReferenceData::Resize(unsigned long length)
{
    m_values.resize(static_cast<qsizetype>(length), 0.0);
}
} // namespace DataObjects
