/*
 * Holds the particles of one instant as parallel arrays: particles, one float array per scalar,
 * and shapes, all matched by particle index. Scalars and shapes may lag behind the particle list
 * or be missing, so the accessors either check array lengths or fill the gap with zeros. Emptied
 * arrays can travel from one snapshot to the next through a spare storage: clearInto hands them
 * over, takeStorage picks them up, and createDataScalars puts spare scalar arrays to use. Shapes
 * are built by creators kept in a process-wide registry.
 */
#include "Core/DataObjects/ParticleSnapshot.h"

#include "Core/Common/Exception.h"

#include <cmath>
#include <map>

namespace DataObjects
{
namespace
{
using ShapeCreators = std::map<unsigned short, I_ParticleShape::Creator>;

// A function-local static is built on first call, so registration also works from static
// initialisers that run before this unit's own.
ShapeCreators& shapeCreators()
{
    static ShapeCreators creators;
    return creators;
}
} // namespace

I_ParticleShape::~I_ParticleShape() = default;

void I_ParticleShape::Register(unsigned short id, Creator creator)
{
    RTE_VERIFY(id != 0, QStringLiteral("Shape of id 0 not allowed"));
    ShapeCreators& creators = shapeCreators();
    // An empty creator means removal; erasing an id that was never registered does nothing.
    if (!creator)
    {
        creators.erase(id);
        return;
    }
    RTE_VERIFY(!creators.contains(id), QStringLiteral("Shape of id %1 already registered").arg(id));
    creators.emplace(id, std::move(creator));
}

std::unique_ptr<I_ParticleShape> I_ParticleShape::Create(unsigned short id)
{
    const ShapeCreators& creators = shapeCreators();
    const auto found = creators.find(id);
    RTE_VERIFY(found != creators.end(), QStringLiteral("Unknown shape of id %1").arg(id));
    return found->second();
}

ParticleSnapshot::ParticleSnapshot(unsigned int scalarCount, const RTE::TimeStamp& timeStamp,
                                   const std::vector<Particle>& particles)
    : m_scalarCount(scalarCount), m_timeStamp(timeStamp), m_particles(particles.begin(), particles.end())
{
    resize(GetParticleCount(), true);
}

// The argument's vector has a different allocator, so its buffer cannot be adopted: the particles
// are copied, then the swap frees the caller's memory and leaves its vector empty.
ParticleSnapshot::ParticleSnapshot(unsigned int scalarCount, const RTE::TimeStamp& timeStamp,
                                   std::vector<Particle>&& particles)
    : m_scalarCount(scalarCount), m_timeStamp(timeStamp), m_particles(particles.begin(), particles.end())
{
    std::vector<Particle>().swap(particles);
    resize(GetParticleCount(), true);
}

void ParticleSnapshot::resize(unsigned int count, bool scalarsAndShapes)
{
    // The explicit Particle() matters: the allocator leaves elements added without a value
    // uninitialised.
    m_particles.resize(count, Particle());
    if (!scalarsAndShapes)
        return;
    m_shapes.resize(count);
    // Sizes the list to exactly the scalar count, so missing arrays appear and surplus ones go.
    // Existing values stay, and only added entries become 0.
    m_scalars.resize(m_scalarCount);
    for (std::vector<float>& values : m_scalars)
        values.resize(count, 0.0f);
}

void ParticleSnapshot::SetTimeStamp(double seconds)
{
    // Beyond about 2.9e11 years Qt's date-time no longer holds the seconds either.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e18)
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Time %1 s out of range.").arg(seconds));
    // Rounding down keeps the picosecond fraction of a negative time non-negative.
    double whole = std::floor(seconds);
    double picoSeconds = std::trunc((seconds - whole) * 1e12);
    // Rounding can push the fraction up to a full second. For -1e-20 the floor is -1 and the
    // difference rounds to 1.0, giving 1e12 ps; the carry turns that into 0 s and 0 ps.
    if (picoSeconds >= 1e12)
    {
        whole += 1.0;
        picoSeconds = 0.0;
    }
    m_timeStamp = RTE::TimeStamp(static_cast<long long>(whole), static_cast<unsigned long long>(picoSeconds));
}

void ParticleSnapshot::AddParticle(const Particle& particle, const std::vector<float>& scalars,
                                   std::shared_ptr<I_ParticleShape> shape)
{
    // Tested before anything is touched, so a rejected particle leaves the arrays in step.
    if (!scalars.empty() && scalars.size() != m_scalarCount)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Number of scalars in the particle (%1) is not equal to this ParticleField (%2)")
                      .arg(scalars.size())
                      .arg(m_scalarCount));
    // After clear() the arrays are gone; they come back sized to the particles so far.
    if (m_scalars.size() != m_scalarCount)
        m_scalars.resize(m_scalarCount);
    for (unsigned int s = 0; s < m_scalarCount; ++s)
    {
        std::vector<float>& values = m_scalars[s];
        // Brings a short array level before appending. With 5 particles and an empty array, five
        // zeros go in first and the new value lands at index 5, the new particle's index.
        values.resize(m_particles.size(), 0.0f);
        values.push_back(scalars.empty() ? 0.0f : scalars[s]);
    }
    if (m_shapes.size() < m_particles.size())
        m_shapes.resize(m_particles.size());
    m_shapes.push_back(std::move(shape));
    // Goes last because the steps above use the old particle count as the new particle's index.
    m_particles.push_back(particle);
}

const Particle& ParticleSnapshot::GetParticle(unsigned int particleIndex) const
{
    RTE_ASSERT(particleIndex < m_particles.size());
    return m_particles[particleIndex];
}

Particle& ParticleSnapshot::GetParticle(unsigned int particleIndex)
{
    RTE_ASSERT(particleIndex < m_particles.size());
    return m_particles[particleIndex];
}

ParticleWithScalars ParticleSnapshot::GetParticleWithScalars(unsigned int particleIndex) const
{
    const Particle& particle = GetParticle(particleIndex);
    std::vector<float> values;
    values.reserve(m_scalars.size());
    // Runs over the arrays present, so a snapshot without a scalar list yields a particle with no
    // values, while an array too short for the index makes GetScalar throw.
    for (unsigned int s = 0; s < m_scalars.size(); ++s)
        values.push_back(GetScalar(particleIndex, s));
    return ParticleWithScalars(particle, values);
}

float ParticleSnapshot::GetScalar(unsigned int particleIndex, unsigned int scalarIndex) const
{
    RTE_VERIFY(scalarIndex < m_scalars.size(), QStringLiteral("Scalar index out of range."));
    const std::vector<float>& values = m_scalars[scalarIndex];
    // Compared with the array's own length, not the particle count, because an array that is not
    // loaded may be shorter.
    RTE_VERIFY(particleIndex < values.size(), QStringLiteral("Particle index out of range."));
    return values[particleIndex];
}

void ParticleSnapshot::SetShape(unsigned int particleIndex, std::shared_ptr<I_ParticleShape> shape)
{
    if (m_shapes.empty())
        m_shapes.resize(m_particles.size());
    m_shapes[particleIndex] = std::move(shape);
}

std::shared_ptr<I_ParticleShape> ParticleSnapshot::GetShape(unsigned int particleIndex) const
{
    RTE_ASSERT(particleIndex < m_shapes.size());
    return m_shapes[particleIndex];
}

// Scalar arrays are compared as they stand, so a snapshot with its scalars loaded differs from an
// equal one without them. A NaN scalar makes the snapshots unequal.
bool ParticleSnapshot::operator==(const ParticleSnapshot& other) const
{
    return m_scalarCount == other.m_scalarCount && m_timeStamp == other.m_timeStamp &&
           m_particles == other.m_particles && m_scalars == other.m_scalars;
}

void ParticleSnapshot::clear()
{
    // Swapping with a temporary releases the memory; a plain clear() would keep the capacity.
    ParticleVector().swap(m_particles);
    std::vector<std::shared_ptr<I_ParticleShape>>().swap(m_shapes);
    std::vector<std::vector<float>>().swap(m_scalars);
    std::vector<std::vector<float>>().swap(m_spareScalars);
}

void ParticleSnapshot::clearInto(ParticleSnapshotStorage& spare)
{
    // Storage already in the spare is kept, and this snapshot's arrays are then simply freed
    // below.
    if (spare.particles.capacity() == 0 && spare.scalars.empty())
    {
        m_particles.clear();
        spare.particles.swap(m_particles);
        // Clearing each array drops its values but keeps its capacity, which is what the spare is
        // meant to pass on.
        for (std::vector<float>& values : m_scalars)
            values.clear();
        spare.scalars.swap(m_scalars);
    }
    // The handed-over arrays are already out of reach, so this only releases what is left, such as
    // the shapes.
    clear();
}

void ParticleSnapshot::takeStorage(ParticleSnapshotStorage& spare)
{
    // A snapshot that holds particles or owns particle memory declines, and the spare stays intact
    // for another one.
    if (!m_particles.empty() || m_particles.capacity() != 0)
        return;
    m_particles.swap(spare.particles);
    if (m_scalars.empty())
    {
        // Parked separately so that the missing scalar list still reads as missing until
        // createDataScalars runs.
        m_spareScalars.swap(spare.scalars);
    }
    else
    {
        // The empty arrays of a snapshot that was never filled take the spare ones.
        for (std::size_t s = 0; s < m_scalars.size() && s < spare.scalars.size(); ++s)
        {
            if (m_scalars[s].empty() && m_scalars[s].capacity() == 0)
                m_scalars[s].swap(spare.scalars[s]);
        }
    }
    // Frees whatever was not taken. The spare ends up empty, which is the state clearInto requires
    // before it hands over arrays again.
    ParticleVector().swap(spare.particles);
    std::vector<std::vector<float>>().swap(spare.scalars);
}

std::vector<float>& ParticleSnapshot::dataScalars(unsigned int scalarIndex)
{
    if (scalarIndex >= m_scalars.size())
        RTE_THROW(RTE::VerificationFailed, QString{});
    std::vector<float>& values = m_scalars[scalarIndex];
    // Only an empty array is sized here; one that already holds values is returned at its current
    // length.
    if (values.empty() && !m_particles.empty())
        values.resize(m_particles.size(), 0.0f);
    return values;
}

const std::vector<float>& ParticleSnapshot::dataScalars(unsigned int scalarIndex) const
{
    if (scalarIndex >= m_scalars.size())
        RTE_THROW(RTE::VerificationFailed, QString{});
    return m_scalars[scalarIndex];
}

void ParticleSnapshot::createDataScalars()
{
    // An existing list is left alone, so repeated calls do not discard loaded values.
    if (!m_scalars.empty() || m_scalarCount == 0)
        return;
    m_scalars.resize(m_scalarCount);
    // Spare arrays come first, matched by position: with 3 scalars and 2 spares, the third starts
    // without capacity. The arrays are still empty afterwards, and dataScalars sizes them on first
    // write access.
    for (std::size_t s = 0; s < m_scalars.size() && s < m_spareScalars.size(); ++s)
        m_scalars[s].swap(m_spareScalars[s]);
    std::vector<std::vector<float>>().swap(m_spareScalars);
}
} // namespace DataObjects
