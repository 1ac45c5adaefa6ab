#pragma once

// Helpers of the tests of the particle snapshot files: expected bytes built field by field
// from the file layouts, a small registered shape type, and reading a stored set back.

#include "Core/Sets/C_ParticleFieldSet.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/ParticleField.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace ParticleSnapshotFiles
{
//! Little-endian bytes appended value by value, without gaps.
class Bytes
{
public:
    Bytes& u8(uint8_t v) { return raw(&v, 1); }
    Bytes& u16(uint16_t v) { return le(v); }
    Bytes& u32(uint32_t v) { return le(v); }
    Bytes& u64(uint64_t v) { return le(v); }
    Bytes& i64(int64_t v) { return le(static_cast<uint64_t>(v)); }
    Bytes& f32(float v)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return le(bits);
    }
    Bytes& f64(double v)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        return le(bits);
    }
    Bytes& text(const char* s) { return raw(s, std::strlen(s)); }
    Bytes& append(const QByteArray& other)
    {
        m_bytes.append(other);
        return *this;
    }
    const QByteArray& bytes() const { return m_bytes; }
    qsizetype size() const { return m_bytes.size(); }

private:
    template <typename T>
    Bytes& le(T v)
    {
        for (unsigned int i = 0; i < sizeof(T); ++i)
            m_bytes.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& raw(const void* data, std::size_t size)
    {
        m_bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
        return *this;
    }
    QByteArray m_bytes;
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

inline std::string hex(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

//! The message of the RTE exception that the call throws; "<no exception>" otherwise.
inline std::string errorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const RTE::Exception& e)
    {
        return e.message().toStdString();
    }
    return "<no exception>";
}

//! A shape of a few bytes, registered under id 7 for these tests.
class TestShape : public DataObjects::I_ParticleShape
{
public:
    static constexpr unsigned short Id = 7;

    explicit TestShape(QByteArray bytes = {}) : m_bytes(std::move(bytes)) {}
    unsigned short GetShapeId() const override { return Id; }
    QByteArray Serialize() const override { return m_bytes; }
    void Deserialize(const QByteArray& bytes) override { m_bytes = bytes; }

    static void registerOnce()
    {
        static const bool registered = [] {
            DataObjects::I_ParticleShape::Register(Id, [] { return std::make_unique<TestShape>(); });
            return true;
        }();
        (void)registered;
    }

private:
    QByteArray m_bytes;
};

//! Eager (memory manager off) or lazy loading while the guard lives; the previous mode
//! and limit come back afterwards.
class LoadingMode
{
public:
    explicit LoadingMode(bool lazy)
        : m_wasActive(DataObjects::ParticleFieldMemoryManager::IsMemoryManagerActive()),
          m_limit(DataObjects::ParticleFieldMemoryManager::GetMemoryManagerLimit()),
          m_minimal(DataObjects::ParticleFieldMemoryManager::GetMinimalNumberOfLoadedSnapshotsPerParticleField())
    {
        if (lazy)
            DataObjects::ParticleFieldMemoryManager::SetupMemoryManagerLimit(static_cast<unsigned int>(m_limit >> 20),
                                                                             0);
        else
            DataObjects::ParticleFieldMemoryManager::DisableMemoryManager();
    }
    ~LoadingMode()
    {
        DataObjects::ParticleFieldMemoryManager::SetupMemoryManagerLimit(static_cast<unsigned int>(m_limit >> 20),
                                                                         m_minimal);
        if (!m_wasActive)
            DataObjects::ParticleFieldMemoryManager::DisableMemoryManager();
    }
    LoadingMode(const LoadingMode&) = delete;
    LoadingMode& operator=(const LoadingMode&) = delete;

private:
    bool m_wasActive;
    unsigned long long m_limit;
    unsigned int m_minimal;
};

//! Loads the set at the path through a fresh set object, which the caller keeps alive
//! while it reads the field.
struct LoadedSet
{
    explicit LoadedSet(const QString& path) : set(SetApi::C_ParticleFieldSet::Open(path))
    {
        RTE::DummyActivityControl control;
        field = set->LoadParticleField(control, nullptr);
    }
    std::unique_ptr<SetApi::C_ParticleFieldSet> set;
    std::shared_ptr<DataObjects::ParticleField> field;
};

//! The particles (position, intensity, track and links) and the scalar values of a
//! snapshot, for comparison.
struct SnapshotContent
{
    std::vector<DataObjects::Particle> particles;
    std::vector<std::vector<float>> scalars; // per particle
    bool operator==(const SnapshotContent& other) const
    {
        if (particles.size() != other.particles.size() || scalars != other.scalars)
            return false;
        for (std::size_t i = 0; i < particles.size(); ++i)
        {
            const auto& a = particles[i];
            const auto& b = other.particles[i];
            if (a != b || a.GetTrackId() != b.GetTrackId() ||
                a.GetPreviousParticleIndex() != b.GetPreviousParticleIndex() ||
                a.GetNextParticleIndex() != b.GetNextParticleIndex())
                return false;
        }
        return true;
    }
};

inline std::ostream& operator<<(std::ostream& os, const SnapshotContent& c)
{
    os << c.particles.size() << " particles:";
    for (std::size_t i = 0; i < c.particles.size(); ++i)
    {
        os << ' ' << c.particles[i] << " [";
        for (float v : c.scalars[i])
            os << v << ' ';
        os << ']';
    }
    return os;
}

inline SnapshotContent contentOf(const DataObjects::ParticleSnapshot& snapshot)
{
    SnapshotContent content;
    for (unsigned int i = 0; i < snapshot.GetParticleCount(); ++i)
    {
        content.particles.push_back(snapshot.GetParticle(i));
        std::vector<float> values;
        for (unsigned int s = 0; s < snapshot.GetParticleScalarCount(); ++s)
            values.push_back(snapshot.GetScalar(i, s));
        content.scalars.push_back(values);
    }
    return content;
}

inline SnapshotContent contentOf(const DataObjects::ParticleField& field, unsigned int block, unsigned int index)
{
    return contentOf(field.GetSnapshot(block, index));
}
} // namespace ParticleSnapshotFiles
