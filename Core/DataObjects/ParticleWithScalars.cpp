/*
 * Stores scalar values per particle and resolves scalar names to list positions through one table
 * shared by the whole process. The table has to be filled before particles are built from empty
 * lists, because its size at that moment decides how many values they get. Access by name goes
 * through the table, while access by index is checked against the particle's own list. The
 * double-frame class is independent of this and only joins and shifts time lists.
 */
#include "Core/DataObjects/ParticleWithScalars.h"

#include "Core/Common/Exception.h"

#include <limits>

namespace DataObjects
{
namespace
{
std::vector<float> scalarsOrNaN(const std::vector<float>& scalars, std::size_t nameCount)
{
    if (!scalars.empty())
        return scalars;
    return std::vector<float>(nameCount, std::numeric_limits<float>::quiet_NaN());
}

void checkIndex(std::size_t index, std::size_t size)
{
    if (index >= size)
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Scalar index %1 out of range.").arg(index));
}
} // namespace

std::map<QString, unsigned int>& ParticleWithScalars::scalarMap()
{
    static std::map<QString, unsigned int> map;
    return map;
}

void ParticleWithScalars::initScalarMap(const std::vector<QString>& names)
{
    // The old table is replaced, not extended. Particles that already exist keep their lists in
    // the old order, so names may then resolve to other values in them.
    auto& map = scalarMap();
    map.clear();
    for (unsigned int i = 0; i < names.size(); ++i)
        map[names[i]] = i;
}

std::optional<unsigned int> ParticleWithScalars::getScalarIndex(const QString& name)
{
    const auto& map = scalarMap();
    const auto found = map.find(name);
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

ParticleWithScalars::ParticleWithScalars() : ParticleWithScalars(Particle(0.0f, 0.0f, 0.0f, 0.0f), {}) {}

ParticleWithScalars::ParticleWithScalars(const Particle& particle, const std::vector<float>& scalars_)
    : Particle(particle), scalars(scalarsOrNaN(scalars_, scalarMap().size()))
{
}

ParticleWithScalars::ParticleWithScalars(float x, float y, float z, float intensity, const std::vector<float>& scalars_)
    : ParticleWithScalars(Particle(x, y, z, intensity), scalars_)
{
}

ParticleWithScalars::ParticleWithScalars(const Math::Point3T<float>& position, float intensity,
                                         const std::vector<float>& scalars_)
    : ParticleWithScalars(Particle(position, intensity), scalars_)
{
}

void ParticleWithScalars::setScalar(const QString& name, float value)
{
    // The resize comes before the lookup, so even an unknown name brings the list to the table's
    // size, which can also cut off values at the end.
    scalars.resize(scalarMap().size(), 0.0f);
    if (const auto index = getScalarIndex(name))
        scalars[*index] = value;
}

void ParticleWithScalars::setScalar(unsigned int index, float value)
{
    checkIndex(index, scalars.size());
    scalars[index] = value;
}

float ParticleWithScalars::getScalar(const QString& name) const
{
    const auto index = getScalarIndex(name);
    if (!index)
        return std::numeric_limits<float>::quiet_NaN();
    return getScalar(*index);
}

float ParticleWithScalars::getScalar(unsigned int index) const
{
    checkIndex(index, scalars.size());
    return scalars[index];
}

std::vector<double> DoubleFrameParticles::getTimes(double offset) const
{
    std::vector<double> times = firstTimes;
    times.insert(times.end(), secondTimes.begin(), secondTimes.end());
    // Subtracting a negative offset moves the times later: offset -2 turns 0, 1 and 3 into 2, 3
    // and 5. Zero and positive offsets leave the times as stored.
    if (offset < 0.0)
    {
        for (double& time : times)
            time -= offset;
    }
    return times;
}
} // namespace DataObjects
