#pragma once

#include "Core/Common/Settings.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <map>
#include <vector>

namespace DataObjects
{
class ParticleField;

//! How a host filters the tracks of a particle field by one quantity. The system keeps
//! and stores the filter; applying it is the host's business.
namespace TrackFilter
{
enum Type : int
{
    TrackLength = 0,
    PositionX = 1,
    PositionY = 2,
    PositionZ = 3,
    VelocityX = 4,
    VelocityY = 5,
    VelocityZ = 6,
    VelocityNorm = 7,
    AccelerationX = 8,
    AccelerationY = 9,
    AccelerationZ = 10,
    AccelerationNorm = 11,
    Intensity = 12,
    ScalarField = 13,
};

//! The host's filter mode; only kept and stored.
enum Mode : int
{
};

//! The label of every quantity, passed through Qt's translation in the context of
//! QObject when first asked for.
WEXBASE_EXPORT const std::map<Type, QString>& typeLabels();

//! The labels of the quantities the field offers: positions and intensity; velocities
//! with tracks; accelerations and the track length for time-resolved and four-pulse fields.
WEXBASE_EXPORT std::vector<QString> filterLabels(const ParticleField& field);

//! Settings form: class "TrackfilterParameter", version 1.
class WEXBASE_EXPORT Parameter : public Storage::I_SerializableSettings
{
public:
    //! scalarFieldName becomes the type's label: std::out_of_range for a type without one.
    Parameter(Type type, Mode mode, double rangeLower, double rangeUpper, bool invertRange);

    //! Whether the quantity exists for the field.
    bool filterTypMatchParticleField(const ParticleField& field) const;
    //! The display scales of the quantity; std::bad_optional_access for a type without label.
    std::vector<Hn::LinearScale> getLinearScalesForType(const ParticleField& field) const;

    void SerializeTo(Storage::Settings& node) const override;
    //! A node of another class is reported ("Not supported version (<version>)") and
    //! changes nothing; missing keys read as 0, false or the empty text.
    void DeserializeFrom(const Storage::Settings& node) override;

    double rangeLower;
    double rangeUpper;
    Type type;
    Mode mode;
    bool invertRange;
    QString scalarFieldName;
    QString unit;
};
} // namespace TrackFilter
} // namespace DataObjects
