/*
 * Describes one filter on tracks: which quantity is tested, the limits and how they apply, and the
 * units in which that quantity can be shown. The type drives everything: it picks the label,
 * decides whether a given field can supply the quantity, and selects the scales taken from that
 * field. Only the scalar field type also depends on scalarFieldName, which is looked up in the
 * field by name. A parameter can be written to settings and read back, and it should then be
 * matched against the field at hand before use.
 */
#include "Core/DataObjects/ParticleTracksFilterParameter.h"

#include "Core/DataObjects/ParticleField.h"

#include "Core/Common/UnitConstants.h"
#include "Core/Common/UnitFamilies.h"

#include "Utils/Startup.h"

#include <QObject>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace DataObjects::TrackFilter
{
namespace
{
const QString trackFilterParameterClass = QStringLiteral("TrackfilterParameter");
// These strings are the keys in stored settings. After a renaming, DeserializeFrom would no longer
// find the old entries and would fall back to its defaults.
const QString modeId = QStringLiteral("mode");
const QString typeId = QStringLiteral("type");
const QString rangeLowerId = QStringLiteral("rangeLower");
const QString rangeUpperId = QStringLiteral("rangeUpper");
const QString invertRangeId = QStringLiteral("invertRange");
const QString scalarFieldNameId = QStringLiteral("scalarFieldName");
const QString unitId = QStringLiteral("unit");
constexpr unsigned int parameterVersion = 1;

// Gives no value for an unknown type, whereas label below throws std::out_of_range.
std::optional<QString> labelOf(Type type)
{
    const auto& labels = typeLabels();
    const auto found = labels.find(type);
    if (found == labels.end())
        return std::nullopt;
    return found->second;
}

QString label(Type type)
{
    return typeLabels().at(type);
}

//! The field's axis scale of the quantity; the norms take the X scale.
const Hn::LinearScale& axisScale(const ParticleField& field, Type type)
{
    switch (type)
    {
    case PositionY:
    case VelocityY:
    case AccelerationY:
        return field.m_scaleY;
    case PositionZ:
    case VelocityZ:
    case AccelerationZ:
        return field.m_scaleZ;
    default:
        return field.m_scaleX;
    }
}
} // namespace

const std::map<Type, QString>& typeLabels()
{
    // Built once, on the first call. The translations are those in force at that moment, and a
    // later change of language does not alter them.
    static const std::map<Type, QString> labels{
        {TrackLength, QObject::tr("Track length")},     {PositionX, QObject::tr("x-position")},
        {PositionY, QObject::tr("y-position")},         {PositionZ, QObject::tr("z-position")},
        {VelocityX, QObject::tr("Velocity u")},         {VelocityY, QObject::tr("Velocity v")},
        {VelocityZ, QObject::tr("Velocity w")},         {VelocityNorm, QObject::tr("Velocity |V|")},
        {AccelerationX, QObject::tr("Acceleration x")}, {AccelerationY, QObject::tr("Acceleration y")},
        {AccelerationZ, QObject::tr("Acceleration z")}, {AccelerationNorm, QObject::tr("Acceleration |A|")},
        {Intensity, QObject::tr("Intensity")},          {ScalarField, QObject::tr("Scalar field")},
    };
    return labels;
}

// Offers 4 labels for an IPR field, 8 with the velocities and 13 with accelerations and track
// length; the scalar field type is not among them. filterTypMatchParticleField sorts the types
// with conditions of its own, so a new type needs a place in both.
std::vector<QString> filterLabels(const ParticleField& field)
{
    std::vector<QString> labels{label(PositionX), label(PositionY), label(PositionZ), label(Intensity)};
    if (field.isIPR())
        return labels;
    for (const Type type : {VelocityX, VelocityY, VelocityZ, VelocityNorm})
        labels.push_back(label(type));
    if (field.is4Pulse() || field.isTimeResolved())
    {
        for (const Type type : {AccelerationX, AccelerationY, AccelerationZ, AccelerationNorm, TrackLength})
            labels.push_back(label(type));
    }
    return labels;
}

Parameter::Parameter(Type type_, Mode mode_, double rangeLower_, double rangeUpper_, bool invertRange_)
    : rangeLower(rangeLower_), rangeUpper(rangeUpper_), type(type_), mode(mode_), invertRange(invertRange_)
{
    const auto found = typeLabels().find(type);
    if (found == typeLabels().end())
        throw std::out_of_range("map::at:  key not found");
    // For the scalar field type this is just the general label. The lookups by name need the name
    // of a real scalar in its place, such as DeserializeFrom can bring in.
    scalarFieldName = found->second;
}

bool Parameter::filterTypMatchParticleField(const ParticleField& field) const
{
    switch (type)
    {
    case PositionX:
    case PositionY:
    case PositionZ:
    case Intensity:
        return true;
    case VelocityX:
    case VelocityY:
    case VelocityZ:
    case VelocityNorm:
        return !field.isIPR();
    case TrackLength:
    case AccelerationX:
    case AccelerationY:
    case AccelerationZ:
    case AccelerationNorm:
        return !field.isIPR() && !field.is2Pulse();
    // The answer depends on the name, so the same parameter can fit one field and not another.
    case ScalarField:
        return field.getScalarIndex(scalarFieldName).has_value();
    }
    return false;
}

std::vector<Hn::LinearScale> Parameter::getLinearScalesForType(const ParticleField& field) const
{
    // The type may come from a stored number; one without a label ends here with
    // std::bad_optional_access.
    const QString name = labelOf(type).value();
    // This one time step serves all the velocity and acceleration conversions below.
    const double dt = field.GetDifferentialTime(0, 0);
    const QString lengthUnit = field.is3D() ? RTE::LengthUnits::Voxel : RTE::LengthUnits::Pixel;
    const QString& micro = Hn::Unicode::micro;
    const QString& square = Hn::Unicode::square;
    switch (type)
    {
    case TrackLength:
        return {Hn::LinearScale(1.0, 0.0, QString(), name)};
    case PositionX:
    case PositionY:
    case PositionZ:
    {
        const Hn::LinearScale& axis = axisScale(field, type);
        // The first scale leaves values in the axis unit. The fixed factors of the other two fit
        // an axis in mm: 2.5 becomes 0.0025 m or 2500 µm.
        return {Hn::LinearScale(1.0, 0.0, axis.getUnit(), axis.getDescription()),
                Hn::LinearScale(0.001, 0.0, QStringLiteral("m"), name),
                Hn::LinearScale(1000.0, 0.0, micro + QStringLiteral("m"), name)};
    }
    case VelocityX:
    case VelocityY:
    case VelocityZ:
    case VelocityNorm:
    {
        // The sign is dropped so that an axis with a negative factor does not reverse the
        // velocity. With factor -0.5 and dt 0.001 the last scale has the factor 0.5.
        const double factor = std::fabs(axisScale(field, type).getFactor());
        return {Hn::LinearScale(1.0, 0.0, QStringLiteral("m/s"), name),
                Hn::LinearScale(1000.0, 0.0, QStringLiteral("mm/s"), name),
                Hn::LinearScale(1e6, 0.0, micro + QStringLiteral("m/s"), name),
                Hn::LinearScale(factor * dt * 1000.0, 0.0, lengthUnit, name)};
    }
    case AccelerationX:
    case AccelerationY:
    case AccelerationZ:
    case AccelerationNorm:
    {
        const double factor = std::fabs(axisScale(field, type).getFactor());
        return {Hn::LinearScale(1.0, 0.0, QStringLiteral("m/s") + square, name),
                Hn::LinearScale(1000.0, 0.0, QStringLiteral("mm/s") + square, name),
                Hn::LinearScale(1e6, 0.0, micro + QStringLiteral("m/s") + square, name),
                Hn::LinearScale(factor * dt * dt * 1000.0, 0.0, lengthUnit, name)};
    }
    case Intensity:
    {
        // A copy, so that filling in a missing unit does not change the field's own scale.
        Hn::LinearScale scale(field.m_scaleI);
        if (scale.getUnit().isEmpty())
            scale.setUnit(Constants::Common::Counts);
        return {scale};
    }
    case ScalarField:
    {
        const auto index = field.getScalarIndex(scalarFieldName);
        // An unknown name, or an index without a scale, gives an empty list, so callers must not
        // count on a first element.
        if (!index || *index >= field.m_scalarScales.size())
            return {};
        return {field.m_scalarScales[*index]};
    }
    }
    return {};
}

void Parameter::SerializeTo(Storage::Settings& node) const
{
    node.SetClass(trackFilterParameterClass);
    node.SetVersion(parameterVersion);
    // Mode and type are stored as plain numbers, so renumbering their enumerators would change the
    // meaning of settings already saved.
    node.Set(modeId, static_cast<int>(mode));
    node.Set(typeId, static_cast<int>(type));
    node.Set(rangeLowerId, rangeLower);
    node.Set(rangeUpperId, rangeUpper);
    node.Set(invertRangeId, invertRange);
    node.Set(scalarFieldNameId, scalarFieldName);
    node.Set(unitId, unit);
}

void Parameter::DeserializeFrom(const Storage::Settings& node)
{
    // Tested before any member is touched: a node of another class is reported and the parameter
    // keeps its values.
    if (!node.IsClass(trackFilterParameterClass))
    {
        Storage::ReportNotSupportedVersion(node);
        return;
    }
    // A missing entry does not keep the current value but sets the default given here, so a node
    // with the right class and nothing else resets the whole parameter.
    mode = static_cast<Mode>(node.Get<int>(modeId, 0));
    type = static_cast<Type>(node.Get<int>(typeId, 0));
    rangeLower = node.Get<double>(rangeLowerId, 0.0);
    rangeUpper = node.Get<double>(rangeUpperId, 0.0);
    invertRange = node.Get<bool>(invertRangeId, false);
    scalarFieldName = node.Get<QString>(scalarFieldNameId, QString());
    unit = node.Get<QString>(unitId, QString());
}
} // namespace DataObjects::TrackFilter
