#include "Utils/LinearScale.h"

#include "Utils/StringConversion.h"

#include <QDataStream>
#include <QTextStream>

#include <ostream>
#include <utility>

namespace Hn
{
namespace
{
void doNothing(const LinearScale&) {}
} // namespace

LinearScale::LinearScale(double factor, double offset, const QString& unit, const QString& description)
    : m_factor(factor), m_offset(offset), m_unit(unit), m_description(description), m_changedCallback(doNothing)
{
}

LinearScale::LinearScale() : LinearScale(1.0, 0.0, QString(), QString()) {}

LinearScale::LinearScale(ScalePreset preset)
    : LinearScale(factorFor(preset), offsetFor(preset), unitFor(preset), descriptionFor(preset))
{
}

LinearScale::LinearScale(const LinearScale& other)
    : LinearScale(other.m_factor, other.m_offset, other.m_unit, other.m_description)
{
}

LinearScale::LinearScale(LinearScale&& other) noexcept
    : m_factor(other.m_factor), m_offset(other.m_offset), m_unit(std::exchange(other.m_unit, QString())),
      m_description(std::exchange(other.m_description, QString())), m_changedCallback(doNothing)
{
}

LinearScale::~LinearScale() = default;

LinearScale& LinearScale::operator=(const LinearScale& other)
{
    set(other);
    return *this;
}

LinearScale& LinearScale::operator=(LinearScale&& other) noexcept
{
    if (this != &other)
    {
        m_factor = other.m_factor;
        m_offset = other.m_offset;
        m_unit.swap(other.m_unit);
        m_description.swap(other.m_description);
    }
    changed();
    return *this;
}

void LinearScale::setFactor(double factor)
{
    m_factor = factor;
    changed();
}

void LinearScale::setOffset(double offset)
{
    m_offset = offset;
    changed();
}

void LinearScale::setUnit(const QString& unit)
{
    m_unit = unit;
    changed();
}

void LinearScale::setDescription(const QString& description)
{
    m_description = description;
    changed();
}

void LinearScale::set(const LinearScale& other)
{
    if (this != &other)
    {
        m_factor = other.m_factor;
        m_offset = other.m_offset;
        m_unit = other.m_unit;
        m_description = other.m_description;
    }
    changed();
}

void LinearScale::setChangedCallback(ChangedCallback callback)
{
    if (callback)
        m_changedCallback = std::move(callback);
    else
        m_changedCallback = doNothing;
}

double LinearScale::getUnscaled(double value) const
{
    // Also catches -0.0; a NaN factor falls through and yields NaN.
    if (m_factor == 0.0)
        return 0.0;
    return (value - m_offset) / m_factor;
}

LinearScale LinearScale::applyScaling(const LinearScale& second) const
{
    return LinearScale(second.m_factor * m_factor, m_offset * second.m_factor + second.m_offset, second.m_unit,
                       second.m_description);
}

bool LinearScale::operator==(const LinearScale& other) const
{
    return m_factor == other.m_factor && m_offset == other.m_offset && m_unit == other.m_unit &&
           m_description == other.m_description;
}

QString LinearScale::toString() const
{
    // One multi-argument arg() fills all placeholders in a single pass, so a "%1"
    // inside the unit or the description stays as it is.
    return QStringLiteral("factor: %1, offset: %2, unit: %3, description: %4")
        .arg(QString::number(m_factor, 'g', 6), QString::number(m_offset, 'g', 6), m_unit, m_description);
}

LinearScale combineScales(const LinearScale& first, const LinearScale& second)
{
    return LinearScale(first.getFactor() * second.getFactor(),
                       second.getFactor() * first.getOffset() + second.getOffset(), first.getUnit(),
                       first.getDescription());
}

std::optional<LinearScale> invertScale(const LinearScale& scale)
{
    const double factor = scale.getFactor();
    if (factor == 0.0)
        return std::nullopt;
    return LinearScale(1.0 / factor, -scale.getOffset() / factor, QString(), QString());
}

QString unitFor(ScalePreset preset)
{
    switch (preset)
    {
    case ScalePreset::X:
    case ScalePreset::Y:
    case ScalePreset::Z:
        return QStringLiteral("pixel");
    case ScalePreset::I:
        return QStringLiteral("count");
    }
    return QString();
}

double offsetFor(ScalePreset)
{
    return 0.0;
}

double factorFor(ScalePreset)
{
    return 1.0;
}

QString descriptionFor(ScalePreset preset)
{
    switch (preset)
    {
    case ScalePreset::X:
        return scalePresetXDescription;
    case ScalePreset::Y:
        return scalePresetYDescription;
    case ScalePreset::Z:
        return scalePresetZDescription;
    case ScalePreset::I:
        return scalePresetIDescription;
    }
    return QString();
}

QTextStream& operator<<(QTextStream& stream, const LinearScale& scale)
{
    return stream << scale.toString();
}

QDataStream& operator<<(QDataStream& stream, const LinearScale& scale)
{
    return stream << scale.toString();
}

std::ostream& operator<<(std::ostream& stream, const LinearScale& scale)
{
    return stream << toStdString(scale.toString());
}
} // namespace Hn
