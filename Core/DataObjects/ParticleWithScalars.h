#pragma once

#include "Core/DataObjects/Particle.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace DataObjects
{
//! A particle with its own scalar values, readable and writable by name through one
//! process-wide table of scalar names (initScalarMap). The table has no lock: it must
//! not change while particles read or write scalars by name.
class WEXBASE_EXPORT ParticleWithScalars : public Particle
{
public:
    //! Maps names[i] to i; a repeated name keeps its last index.
    static void initScalarMap(const std::vector<QString>& names);
    static std::optional<unsigned int> getScalarIndex(const QString& name);

    //! An empty scalar list gives one NaN per name of the table.
    ParticleWithScalars();
    ParticleWithScalars(const Particle& particle, const std::vector<float>& scalars);
    ParticleWithScalars(float x, float y, float z, float intensity, const std::vector<float>& scalars);
    ParticleWithScalars(const Math::Point3T<float>& position, float intensity, const std::vector<float>& scalars);

    const std::vector<float>& getScalars() const { return scalars; }

    //! Sizes the list to the table (new values 0) and sets the named value when the
    //! table knows the name.
    void setScalar(const QString& name, float value);
    //! RTE::OutOfRangeError for an index beyond the list.
    void setScalar(unsigned int index, float value);
    //! NaN for a name the table does not know; RTE::OutOfRangeError when its index lies
    //! beyond this particle's list.
    float getScalar(const QString& name) const;
    //! RTE::OutOfRangeError for an index beyond the list.
    float getScalar(unsigned int index) const;

    std::vector<float> scalars;

private:
    static std::map<QString, unsigned int>& scalarMap();
};

//! Particles of a double-frame recording; of its members only the two time lists are kept.
class WEXBASE_EXPORT DoubleFrameParticles
{
public:
    //! The first list, then the second; a negative offset is subtracted from every time.
    std::vector<double> getTimes(double offset) const;

    std::vector<double> firstTimes;
    std::vector<double> secondTimes;
};
} // namespace DataObjects
