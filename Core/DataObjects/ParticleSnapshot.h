#pragma once

#include "Core/DataObjects/Particle.h"
#include "Core/DataObjects/ParticleWithScalars.h"

#include "Core/Common/TimeStamp.h"
#include "Core/Common/WexbaseExport.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace DataObjects
{
//! The shape of one particle. The system defines no kind of shape: a host registers
//! creators by a 16-bit id, and sets store the id beside the shape's own bytes.
class WEXBASE_EXPORT I_ParticleShape
{
public:
    using Creator = std::function<std::unique_ptr<I_ParticleShape>()>;

    virtual ~I_ParticleShape();
    //! The registry id of the shape's kind, never 0.
    virtual unsigned short GetShapeId() const = 0;
    virtual QByteArray Serialize() const = 0;
    virtual void Deserialize(const QByteArray& bytes) = 0;

    //! RTE::VerificationFailed for id 0 and for an id already registered; an empty
    //! creator removes the id. The registry has no lock: hosts register before use.
    static void Register(unsigned short id, Creator creator);
    //! RTE::VerificationFailed "Unknown shape of id <id>" for an id not registered.
    static std::unique_ptr<I_ParticleShape> Create(unsigned short id);
};

//! Elements that a vector adds without a value (resize, default insertion) are left
//! uninitialised, for arrays that a read or a copy fills right after they are sized;
//! elements given a value are constructed as usual. Only for types that may live in
//! memory that was never written (trivially copyable and destructible).
template <typename T>
class UninitialisedAllocator : public std::allocator<T>
{
public:
    using value_type = T;
    template <typename U>
    struct rebind
    {
        using other = UninitialisedAllocator<U>;
    };

    UninitialisedAllocator() noexcept = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }

    template <typename U>
    void construct(U*) noexcept
    {
        static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

template <typename T, typename U>
bool operator==(const UninitialisedAllocator<T>&, const UninitialisedAllocator<U>&) noexcept
{
    return true;
}

//! The particles of a snapshot: a resize without a value leaves the new ones unset.
using ParticleVector = std::vector<Particle, UninitialisedAllocator<Particle>>;

//! The emptied arrays of an unloaded snapshot, kept for the next snapshot loaded in its
//! field: their capacity stays, so that a pass that loads and unloads snapshots writes
//! into memory it used before instead of faulting in fresh pages for every snapshot.
struct ParticleSnapshotStorage
{
    ParticleVector particles;
    std::vector<std::vector<float>> scalars;
};

//! The particles seen at one instant, with their per-particle float scalars and
//! optional shapes. A snapshot has no lock; one thread uses it at a time.
//!
//! After AddParticle and resize(count, true) every scalar array and the shape list hold
//! one entry per particle. While a snapshot's scalars or shapes are not loaded (lazy
//! fields) they may be shorter than the particle list, or missing.
class WEXBASE_EXPORT ParticleSnapshot
{
public:
    explicit ParticleSnapshot(unsigned int scalarCount = 0, const RTE::TimeStamp& timeStamp = RTE::TimeStamp(),
                              const std::vector<Particle>& particles = {});
    ParticleSnapshot(unsigned int scalarCount, const RTE::TimeStamp& timeStamp, std::vector<Particle>&& particles);

    //! New particles are Particle(); with `scalarsAndShapes` the shape list and exactly
    //! scalar-count arrays are sized to the count as well (new values 0, new shapes null).
    void resize(unsigned int count, bool scalarsAndShapes);
    //! Sizes the particles alone to the count; added particles are left unset, for a
    //! caller that writes every one of them before anything reads them.
    void resizeUnfilled(unsigned int count) { m_particles.resize(count); }

    void SetTimeStamp(const RTE::TimeStamp& timeStamp) { m_timeStamp = timeStamp; }
    //! Whole seconds (rounded down) and the picoseconds of the rest: 12.25 gives 12 s and
    //! 250,000,000,000 ps, -0.25 gives -1 s and 750,000,000,000 ps. RTE::OutOfRangeError
    //! for NaN, infinities and values beyond the 64-bit seconds.
    void SetTimeStamp(double seconds);
    const RTE::TimeStamp& GetTimeStamp() const { return m_timeStamp; }

    unsigned int GetParticleScalarCount() const { return m_scalarCount; }

    //! An empty scalar list appends 0 to every scalar; any other list must hold one value
    //! per scalar (RTE::VerificationFailed, nothing changed).
    void AddParticle(const Particle& particle, const std::vector<float>& scalars = {},
                     std::shared_ptr<I_ParticleShape> shape = {});

    //! RTE::AssertionFailed for an index beyond the particles.
    const Particle& GetParticle(unsigned int particleIndex) const;
    Particle& GetParticle(unsigned int particleIndex);
    //! The particle with the value of every scalar; fails as GetParticle and GetScalar do.
    ParticleWithScalars GetParticleWithScalars(unsigned int particleIndex) const;
    const ParticleVector& GetParticles() const { return m_particles; }
    const ParticleVector& GetParticlesWithScalars() const { return m_particles; }

    unsigned int GetParticleCount() const { return static_cast<unsigned int>(m_particles.size()); }
    unsigned int size() const { return GetParticleCount(); }
    bool empty() const { return m_particles.empty(); }

    //! The contiguous particles, for bulk reading and writing.
    Particle* data() { return m_particles.data(); }
    const Particle* data() const { return m_particles.data(); }

    //! No check: the caller stays within the particles and the scalars.
    void SetScalar(unsigned int particleIndex, unsigned int scalarIndex, float value)
    {
        m_scalars[scalarIndex][particleIndex] = value;
    }
    //! RTE::VerificationFailed "Scalar index out of range." / "Particle index out of range.".
    float GetScalar(unsigned int particleIndex, unsigned int scalarIndex) const;

    //! Sizes an empty shape list to the particles first; the index is not checked.
    void SetShape(unsigned int particleIndex, std::shared_ptr<I_ParticleShape> shape);
    //! RTE::AssertionFailed for an index beyond the shapes.
    std::shared_ptr<I_ParticleShape> GetShape(unsigned int particleIndex) const;
    //! Inline: loaders ask it for every particle.
    bool HasShape(unsigned int particleIndex) const
    {
        return particleIndex < m_shapes.size() && m_shapes[particleIndex] != nullptr;
    }

    //! Scalar counts, time stamps, particles (Particle::operator==) and scalar arrays;
    //! shapes are not compared.
    bool operator==(const ParticleSnapshot& other) const;
    bool operator!=(const ParticleSnapshot& other) const { return !(*this == other); }

    //! Particle count x (scalar count x 4 + 32) bytes, loaded or not; shapes not counted.
    unsigned long long GetSizeOfData() const { return SizeOfData(GetParticleCount(), m_scalarCount); }
    static unsigned long long SizeOfData(unsigned long long particleCount, unsigned int scalarCount)
    {
        return particleCount * (static_cast<unsigned long long>(scalarCount) * 4 + sizeof(Particle));
    }

    //! Drops particles, scalar arrays (the list too) and shapes and gives their storage
    //! back; the time stamp and the scalar count stay.
    void clear();
    //! clear(), but when `spare` holds no storage the particle and scalar arrays go into
    //! it, emptied, with their capacity.
    void clearInto(ParticleSnapshotStorage& spare);
    //! An empty snapshot takes the spare storage for the next fill: the particles grow
    //! into it, and so do its empty scalar arrays, or those that createDataScalars makes
    //! when the list is missing. Nothing else changes (the snapshot stays empty, a
    //! missing scalar list stays missing).
    void takeStorage(ParticleSnapshotStorage& spare);

    //! The scalar's array for writing; an empty one is first sized to the particles.
    //! RTE::VerificationFailed (empty message) for a scalar beyond the arrays.
    std::vector<float>& dataScalars(unsigned int scalarIndex);
    const std::vector<float>& dataScalars(unsigned int scalarIndex) const;
    //! Creates the scalar-count empty arrays when there are none.
    void createDataScalars();

private:
    unsigned int m_scalarCount;
    RTE::TimeStamp m_timeStamp;
    ParticleVector m_particles;
    std::vector<std::shared_ptr<I_ParticleShape>> m_shapes;
    std::vector<std::vector<float>> m_scalars;
    //! Emptied arrays that createDataScalars uses before new ones (takeStorage).
    std::vector<std::vector<float>> m_spareScalars;
};
} // namespace DataObjects
