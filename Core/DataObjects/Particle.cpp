/*
 * Fixes the byte layout of a particle at compile time and prints particles to streams.
 */
#include "Core/DataObjects/Particle.h"

#include <cstddef>
#include <ostream>

namespace DataObjects
{
// Needs no call, since the assertions are checked when it is compiled. Being a member gives it
// access to the private fields.
void Particle::checkLayout()
{
    static_assert(sizeof(Math::Point3T<float>) == 12);
    static_assert(sizeof(Particle) == 32);
    static_assert(offsetof(Particle, m_trackId) == 0);
    static_assert(offsetof(Particle, m_position) == 8);
    static_assert(offsetof(Particle, m_position) + offsetof(Math::Point3T<float>, y) == 12);
    static_assert(offsetof(Particle, m_position) + offsetof(Math::Point3T<float>, z) == 16);
    static_assert(offsetof(Particle, m_intensity) == 20);
    static_assert(offsetof(Particle, m_previousParticleIndex) == 24);
    // 28 plus 4 bytes makes 32, so no padding follows the last field.
    static_assert(offsetof(Particle, m_nextParticleIndex) == 28);
}

std::ostream& operator<<(std::ostream& stream, const Particle& particle)
{
    // An unset link is printed as its number, 4294967295.
    return stream << '(' << particle.GetTrackId() << ", " << particle.GetPosition() << ", " << particle.GetIntensity()
                  << ", " << particle.GetPreviousParticleIndex() << ", " << particle.GetNextParticleIndex() << ')';
}
} // namespace DataObjects
