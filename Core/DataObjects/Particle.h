#pragma once

#include "Core/Common/Point.h"
#include "Core/Common/WexbaseExport.h"

#include <iosfwd>

namespace DataObjects
{
//! One particle of a snapshot: its track, position, intensity and the links to the
//! particles of the same track in the previous and next snapshot.
//!
//! Sets store particles byte for byte: 32 bytes, the track id at 0, x, y, z at 8, 12
//! and 16, the intensity at 20, the previous and next index at 24 and 28.
class WEXBASE_EXPORT Particle
{
public:
    //! A particle that belongs to no track.
    static constexpr unsigned long long InvalidTrackId = ~0ULL;
    //! A missing particle or link.
    static constexpr unsigned int InvalidParticleIndex = ~0U;

    Particle() = default;
    Particle(float x, float y, float z, float intensity) : m_position(x, y, z), m_intensity(intensity) {}
    Particle(const Math::Point3T<float>& position, float intensity) : m_position(position), m_intensity(intensity) {}

    void SetPosition(float x, float y, float z) { m_position.Set(x, y, z); }
    void SetPosition(const Math::Point3T<float>& position) { m_position = position; }
    const Math::Point3T<float>& GetPosition() const { return m_position; }
    operator Math::Point3T<float>() const { return m_position; }
    float GetX() const { return m_position.x; }
    float GetY() const { return m_position.y; }
    float GetZ() const { return m_position.z; }

    void SetIntensity(float intensity) { m_intensity = intensity; }
    float GetIntensity() const { return m_intensity; }

    void SetTrackId(unsigned long long trackId) { m_trackId = trackId; }
    unsigned long long GetTrackId() const { return m_trackId; }

    void SetPreviousParticleIndex(unsigned int index) { m_previousParticleIndex = index; }
    unsigned int GetPreviousParticleIndex() const { return m_previousParticleIndex; }
    void SetNextParticleIndex(unsigned int index) { m_nextParticleIndex = index; }
    unsigned int GetNextParticleIndex() const { return m_nextParticleIndex; }

    //! Position and intensity; the track id and the links are not compared.
    bool operator==(const Particle& other) const
    {
        return m_position == other.m_position && m_intensity == other.m_intensity;
    }
    bool operator!=(const Particle& other) const { return !(*this == other); }

private:
    static void checkLayout();

    unsigned long long m_trackId = InvalidTrackId;
    Math::Point3T<float> m_position;
    float m_intensity = 0.0f;
    unsigned int m_previousParticleIndex = InvalidParticleIndex;
    unsigned int m_nextParticleIndex = InvalidParticleIndex;
};

//! "(track id, (x,y,z), intensity, previous index, next index)".
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const Particle& particle);
} // namespace DataObjects
