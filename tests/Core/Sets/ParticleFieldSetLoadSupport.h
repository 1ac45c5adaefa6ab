#pragma once

// Particle-field set folders built byte by byte from the file layouts (snapshot, scalar,
// shape and position files, "info.bin" of both versions, old snapshot files), so that the
// loader is tested against the layouts and not against the writer; the scale file, the
// attribute streams and the tracks come from the set's own writers. Also: a guard for the
// particle memory manager's mode, a registered test shape, and the comparison of fields.

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/C_SetUtilities.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/Particle.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"
#include "Core/DataObjects/ParticleFieldMemoryManager.h"
#include "Core/DataObjects/ParticleSnapshot.h"
#include "Utils/LinearScale.h"

#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ParticleFieldSetLoadSupport
{
using Bytes = QByteArray;

template <typename T>
void append(Bytes& bytes, T value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

inline void appendParticle(Bytes& bytes, const DataObjects::Particle& p)
{
    append<uint64_t>(bytes, p.GetTrackId());
    append<float>(bytes, p.GetX());
    append<float>(bytes, p.GetY());
    append<float>(bytes, p.GetZ());
    append<float>(bytes, p.GetIntensity());
    append<uint32_t>(bytes, p.GetPreviousParticleIndex());
    append<uint32_t>(bytes, p.GetNextParticleIndex());
}

inline Bytes readFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

inline void writeFile(const QString& path, const Bytes& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

//! Changes the bytes of a file in place.
template <typename Change>
void changeFile(const QString& path, Change&& change)
{
    Bytes bytes = readFile(path);
    change(bytes);
    writeFile(path, bytes);
}

template <typename T>
void put(Bytes& bytes, qsizetype offset, T value)
{
    ASSERT_LE(offset + qsizetype(sizeof(T)), bytes.size());
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

//! A shape whose serialised form is its bytes, registered under TestShape::Id.
class TestShape : public DataObjects::I_ParticleShape
{
public:
    static constexpr unsigned short Id = 4711;

    explicit TestShape(QByteArray bytes = {}) : bytes(std::move(bytes)) {}
    unsigned short GetShapeId() const override { return Id; }
    QByteArray Serialize() const override { return bytes; }
    void Deserialize(const QByteArray& data) override { bytes = data; }

    static void registerOnce()
    {
        static const bool registered = [] {
            DataObjects::I_ParticleShape::Register(Id, [] { return std::make_unique<TestShape>(); });
            return true;
        }();
        (void)registered;
    }

    QByteArray bytes;
};

//! Lazy (memory manager active, with an optional limit in megabytes) or eager loading
//! while the guard lives; the previous mode and limit come back afterwards.
class MemoryManagerMode
{
public:
    explicit MemoryManagerMode(bool lazy, unsigned int megabytes = 0)
        : m_wasActive(DataObjects::ParticleFieldMemoryManager::IsMemoryManagerActive()),
          m_limit(DataObjects::ParticleFieldMemoryManager::GetMemoryManagerLimit()),
          m_minimal(DataObjects::ParticleFieldMemoryManager::GetMinimalNumberOfLoadedSnapshotsPerParticleField())
    {
        if (lazy)
            DataObjects::ParticleFieldMemoryManager::SetupMemoryManagerLimit(
                megabytes != 0 ? megabytes : static_cast<unsigned int>(m_limit >> 20), 0);
        else
            DataObjects::ParticleFieldMemoryManager::DisableMemoryManager();
    }
    ~MemoryManagerMode()
    {
        DataObjects::ParticleFieldMemoryManager::SetupMemoryManagerLimit(static_cast<unsigned int>(m_limit >> 20),
                                                                         m_minimal);
        if (!m_wasActive)
            DataObjects::ParticleFieldMemoryManager::DisableMemoryManager();
    }
    MemoryManagerMode(const MemoryManagerMode&) = delete;
    MemoryManagerMode& operator=(const MemoryManagerMode&) = delete;

private:
    bool m_wasActive;
    unsigned long long m_limit;
    unsigned int m_minimal;
};

//! Collects every reported progress value.
class ProgressLog : public RTE::I_ActivityFeedback
{
public:
    void reportProgress(double progress) override { values.push_back(progress); }
    void reportMessage(const QString&) override {}
    std::vector<double> values;
};

//! A control that reports cancellation from its n-th question on.
class CancelAfter : public RTE::I_ActivityControl
{
public:
    explicit CancelAfter(int questions) : m_left(questions) {}
    void cancel() override { m_left = 0; }
    bool isCanceled() const override { return m_left-- <= 0; }
    void reset() override {}

private:
    mutable int m_left;
};

// ------------------------------------------------------------------------------------------
// Current-model folders by hand

struct HandSnapshot
{
    bool stored = true;
    uint32_t group = 0;
    int64_t seconds = 0;
    uint64_t picoseconds = 0;
    std::vector<DataObjects::Particle> particles;
    //! [scalar][particle]
    std::vector<std::vector<float>> scalars;
    //! Per particle: empty for no shape, else the bytes of a TestShape.
    std::vector<QByteArray> shapes;
};

struct HandField
{
    unsigned int blocks = 1;
    unsigned int snapshotsPerBlock = 1;
    unsigned int scalarCount = 0;
    //! In raw order.
    std::vector<HandSnapshot> snapshots;
    //! Raw indices in the order their data lie in the files; empty: raw order.
    std::vector<unsigned int> fileOrder;
    double measurement[6] = {0, 0, 0, 10, 20, 30};
    double calibration[6] = {-1, -2, -3, 11, 22, 33};
    std::vector<QString> scalarNames;
    std::vector<Hn::LinearScale> scalarScales;
    Hn::LinearScale scaleX{2.0, 0.5, QStringLiteral("mm"), QStringLiteral("X")};
    Hn::LinearScale scaleY{3.0, -1.0, QStringLiteral("mm"), QStringLiteral("Y")};
    Hn::LinearScale scaleZ{4.0, 0.0, QStringLiteral("mm"), QStringLiteral("Z")};
    Hn::LinearScale scaleI{1.0, 0.0, QStringLiteral("counts"), QStringLiteral("I")};
};

//! Where the hand-built files put each snapshot.
struct HandLayout
{
    std::vector<qint64> snapshotOffsets;
    std::vector<qint64> scalarOffsets;
    std::vector<qint64> shapeOffsets;
};

//! The parameter file of a particle-field set, without creating the folder's files.
inline void writeParameterFile(const QString& path)
{
    QDir().mkpath(path);
    SetApi::C_DataSetParameter parameter;
    parameter.Add("SetIdentifier", QStringLiteral("ParticleField"));
    parameter.Add("SetType", 32768);
    ASSERT_TRUE(SetApi::C_SetUtilities::WriteSettings(path + QStringLiteral(".set"), parameter, ""));
}

inline QString snapshotsName(const QString& path, uint32_t k)
{
    return k == 0 ? path + QStringLiteral("/snapshots.bin") : path + QStringLiteral("/snapshots_%1.bin").arg(k);
}
inline QString scalarName(const QString& path, unsigned int s, uint32_t k)
{
    return k == 0 ? path + QStringLiteral("/scalars_%1.bin").arg(s)
                  : path + QStringLiteral("/scalars_%1_%2.bin").arg(s).arg(k);
}
inline QString shapesName(const QString& path, uint32_t k)
{
    return k == 0 ? path + QStringLiteral("/shapes.bin") : path + QStringLiteral("/shapes_%1.bin").arg(k);
}

inline Bytes infoV2(const HandField& f)
{
    Bytes bytes;
    append<int32_t>(bytes, 2);
    append<uint32_t>(bytes, f.snapshotsPerBlock);
    append<uint32_t>(bytes, f.blocks);
    append<uint32_t>(bytes, f.scalarCount);
    for (double v : f.measurement)
        append<double>(bytes, v);
    for (double v : f.calibration)
        append<double>(bytes, v);
    return bytes;
}

//! Writes the whole folder of the field; scales, attributes and tracks through the set.
inline HandLayout writeHandSet(const QString& path, const HandField& f)
{
    writeParameterFile(path);
    const unsigned int count = f.blocks * f.snapshotsPerBlock;
    std::map<uint32_t, Bytes> snapshotFiles;
    std::map<uint32_t, std::vector<Bytes>> scalarFiles;
    std::map<uint32_t, Bytes> shapeFiles;
    const auto ensureGroup = [&](uint32_t k) {
        if (snapshotFiles.count(k) != 0)
            return;
        Bytes& head = snapshotFiles[k];
        if (k == 0)
        {
            append<uint32_t>(head, 1);
            append<uint32_t>(head, count);
            append<uint32_t>(head, 24);
            append<uint32_t>(head, 32);
        }
        scalarFiles[k].resize(f.scalarCount);
        shapeFiles[k];
    };
    ensureGroup(0);
    std::vector<unsigned int> order = f.fileOrder;
    if (order.empty())
    {
        for (unsigned int r = 0; r < count; ++r)
            order.push_back(r);
    }
    HandLayout layout;
    layout.snapshotOffsets.assign(count, 0);
    layout.scalarOffsets.assign(count, 0);
    layout.shapeOffsets.assign(count, 0);
    Bytes positions(qsizetype(count) * 49, '\0');
    for (const unsigned int r : order)
    {
        const HandSnapshot& s = f.snapshots.at(r);
        if (!s.stored)
            continue;
        ensureGroup(s.group);
        Bytes& snap = snapshotFiles[s.group];
        std::vector<Bytes>& scalars = scalarFiles[s.group];
        Bytes& shapes = shapeFiles[s.group];
        layout.snapshotOffsets[r] = snap.size();
        layout.scalarOffsets[r] = f.scalarCount == 0 ? 0 : scalars[0].size();
        layout.shapeOffsets[r] = shapes.size();
        const uint32_t n = static_cast<uint32_t>(s.particles.size());
        Bytes record;
        append<uint8_t>(record, 1);
        append<uint32_t>(record, s.group);
        append<int64_t>(record, layout.snapshotOffsets[r]);
        append<int64_t>(record, layout.scalarOffsets[r]);
        append<int64_t>(record, layout.shapeOffsets[r]);
        append<uint32_t>(record, n);
        append<int64_t>(record, s.seconds);
        append<uint64_t>(record, s.picoseconds);
        std::memcpy(positions.data() + qsizetype(r) * 49, record.constData(), 49);

        append<uint32_t>(snap, n);
        append<uint32_t>(snap, r);
        append<int64_t>(snap, s.seconds);
        append<uint64_t>(snap, s.picoseconds);
        if (n == 0)
            continue;
        for (const DataObjects::Particle& p : s.particles)
            appendParticle(snap, p);
        for (unsigned int k = 0; k < f.scalarCount; ++k)
        {
            for (float v : s.scalars.at(k))
                append<float>(scalars[k], v);
        }
        for (uint32_t i = 0; i < n; ++i)
        {
            const QByteArray shape = i < s.shapes.size() ? s.shapes[i] : QByteArray();
            if (shape.isEmpty())
            {
                append<uint16_t>(shapes, 0);
                continue;
            }
            append<uint16_t>(shapes, TestShape::Id);
            append<uint32_t>(shapes, static_cast<uint32_t>(shape.size()));
            shapes.append(shape);
        }
    }
    for (const auto& [k, bytes] : snapshotFiles)
    {
        writeFile(snapshotsName(path, k), bytes);
        for (unsigned int s = 0; s < f.scalarCount; ++s)
            writeFile(scalarName(path, s, k), scalarFiles[k][s]);
        writeFile(shapesName(path, k), shapeFiles[k]);
    }
    writeFile(path + QStringLiteral("/snapshotpositions.bin"), positions);
    writeFile(path + QStringLiteral("/info.bin"), infoV2(f));

    // Tracks (none), scales and attribute streams through the set's writers.
    const DataObjects::ParticleField skeleton(f.blocks, f.snapshotsPerBlock, f.scalarCount);
    const std::unique_ptr<SetApi::C_ParticleFieldSet> set = SetApi::C_ParticleFieldSet::Open(path);
    set->WriteTracks(skeleton, 0);
    std::vector<Hn::LinearScale> scales = f.scalarScales;
    scales.resize(f.scalarCount);
    std::vector<QString> names = f.scalarNames;
    names.resize(f.scalarCount);
    set->WriteScales(f.scaleX, f.scaleY, f.scaleZ, f.scaleI, scales, names);
    DataObjects::AttributesContainer global;
    set->WriteAttributes(global);
    set->WriteBlockAttributes(skeleton);
    return layout;
}

//! A particle of a track-less field with distinct values.
inline DataObjects::Particle particle(float base)
{
    return DataObjects::Particle(base, base + 0.25f, base + 0.5f, base * 10.0f);
}

//! Two blocks of two snapshots with two scalars: raw 0 three particles with a shape on
//! the second, raw 1 empty, raw 2 one particle, raw 3 two particles in group 1; the files
//! hold raw 3 before raw 0.
inline HandField sampleField()
{
    HandField f;
    f.blocks = 2;
    f.snapshotsPerBlock = 2;
    f.scalarCount = 2;
    f.scalarNames = {QStringLiteral("Velocity"), QStringLiteral("Size")};
    f.scalarScales = {Hn::LinearScale(0.5, 1.0, QStringLiteral("m/s"), QStringLiteral("v")),
                      Hn::LinearScale(2.0, 0.0, QStringLiteral("mm"), QStringLiteral("d"))};
    f.snapshots.resize(4);
    HandSnapshot& s0 = f.snapshots[0];
    s0.seconds = 1700000000;
    s0.picoseconds = 250000000000ULL;
    s0.particles = {particle(1), particle(2), particle(3)};
    s0.particles[1].SetTrackId(5);
    s0.particles[1].SetNextParticleIndex(7);
    s0.scalars = {{1.5f, 2.5f, 3.5f}, {-1.0f, -2.0f, -3.0f}};
    s0.shapes = {QByteArray(), QByteArray("shape-of-two", 12), QByteArray()};
    HandSnapshot& s1 = f.snapshots[1];
    s1.seconds = 1700000000;
    s1.picoseconds = 500000000000ULL;
    HandSnapshot& s2 = f.snapshots[2];
    s2.seconds = 1700000001;
    s2.picoseconds = 1;
    s2.particles = {particle(4)};
    s2.scalars = {{4.0f}, {5.0f}};
    HandSnapshot& s3 = f.snapshots[3];
    s3.group = 1;
    s3.seconds = 1700000001;
    s3.particles = {particle(10), particle(11)};
    s3.scalars = {{7.0f, 8.0f}, {9.0f, 10.0f}};
    f.fileOrder = {3, 0, 1, 2};
    return f;
}

inline RTE::TimeStamp stampOf(const HandSnapshot& s)
{
    return RTE::TimeStamp(s.seconds, s.picoseconds);
}

//! Every particle field in full: tracks, positions, intensities, links, scalars, shapes
//! and times of every snapshot.
inline void expectSnapshotsAs(const DataObjects::ParticleField& field, const HandField& f)
{
    ASSERT_EQ(field.BlockCount(), f.blocks);
    ASSERT_EQ(field.SnapshotsPerBlockCount(), f.snapshotsPerBlock);
    ASSERT_EQ(field.ScalarsCount(), f.scalarCount);
    for (unsigned int r = 0; r < f.snapshots.size(); ++r)
    {
        SCOPED_TRACE("raw snapshot " + std::to_string(r));
        const HandSnapshot& expected = f.snapshots[r];
        const DataObjects::ParticleSnapshot& actual =
            field.GetSnapshot(r / f.snapshotsPerBlock, r % f.snapshotsPerBlock);
        if (expected.stored)
        {
            EXPECT_EQ(actual.GetTimeStamp(), stampOf(expected));
        }
        else
        {
            EXPECT_EQ(actual.GetParticleCount(), 0u);
            continue;
        }
        ASSERT_EQ(actual.GetParticleCount(), expected.particles.size());
        for (unsigned int i = 0; i < expected.particles.size(); ++i)
        {
            const DataObjects::Particle& a = actual.GetParticle(i);
            const DataObjects::Particle& e = expected.particles[i];
            EXPECT_EQ(a, e) << i;
            EXPECT_EQ(a.GetTrackId(), e.GetTrackId()) << i;
            EXPECT_EQ(a.GetPreviousParticleIndex(), e.GetPreviousParticleIndex()) << i;
            EXPECT_EQ(a.GetNextParticleIndex(), e.GetNextParticleIndex()) << i;
            for (unsigned int s = 0; s < f.scalarCount; ++s)
            {
                EXPECT_EQ(actual.GetScalar(i, s), expected.scalars[s][i]) << "scalar " << s << " particle " << i;
            }
            const bool shaped = i < expected.shapes.size() && !expected.shapes[i].isEmpty();
            EXPECT_EQ(actual.HasShape(i), shaped) << i;
            if (shaped && actual.HasShape(i))
            {
                EXPECT_EQ(actual.GetShape(i)->Serialize(), expected.shapes[i]) << i;
            }
        }
    }
}

inline void expectSameBox(const Math::BoundingBoxT<double>& actual, const Math::BoundingBoxT<double>& expected)
{
    EXPECT_TRUE(actual.GetMin() == expected.GetMin() && actual.GetMax() == expected.GetMax())
        << "(" << actual.GetMin().x << ", " << actual.GetMin().y << ", " << actual.GetMin().z << ") - ("
        << actual.GetMax().x << ", " << actual.GetMax().y << ", " << actual.GetMax().z << ")";
}

//! The message of the RTE exception the call throws; empty when it throws none.
template <typename Call>
QString messageOf(Call&& call)
{
    try
    {
        call();
    }
    catch (const RTE::Exception& e)
    {
        return e.message();
    }
    return QString();
}

//! Reads every snapshot of a field (loading lazily loaded ones): the first RTE message.
inline QString touchEverySnapshot(const DataObjects::ParticleField& field)
{
    for (unsigned int b = 0; b < field.BlockCount(); ++b)
    {
        for (unsigned int j = 0; j < field.SnapshotsPerBlockCount(); ++j)
        {
            const QString message = messageOf([&] { field.GetSnapshot(b, j); });
            if (!message.isEmpty())
                return message;
        }
    }
    return QString();
}

// ------------------------------------------------------------------------------------------
// Old-model folders by hand

//! An old-model folder written from a model: its snapshots in the given file order and
//! groups, its tracks through the set's old track writer.
struct HandFieldV1
{
    explicit HandFieldV1(unsigned int count, double dt = 0.5, double t0 = 100.0)
        : model(std::make_unique<DataObjects::ParticleFieldManagerV1>(count, dt, t0))
    {
    }
    std::unique_ptr<DataObjects::ParticleFieldManagerV1> model;
    //! Snapshot indices in file order; empty: 0, 1, ...
    std::vector<unsigned int> fileOrder;
    //! Group of each file-order entry; 0 where missing.
    std::vector<uint32_t> groups;
    float box[6] = {0, 0, 0, 5, 6, 7};
};

inline Bytes infoV1(const HandFieldV1& f)
{
    Bytes bytes;
    append<int32_t>(bytes, 1);
    append<uint32_t>(bytes, f.model->SnapshotCount());
    append<double>(bytes, f.model->GetTimeT0());
    append<double>(bytes, f.model->GetTimeStepS());
    append<uint64_t>(bytes, f.model->TrackCount());
    for (float v : f.box)
        append<float>(bytes, v);
    return bytes;
}

inline void writeHandSetV1(const QString& path, const HandFieldV1& f)
{
    writeParameterFile(path);
    const unsigned int count = f.model->SnapshotCount();
    std::map<uint32_t, Bytes> files;
    Bytes& head = files[0];
    append<uint32_t>(head, 0);
    append<uint32_t>(head, count);
    append<uint32_t>(head, 16);
    append<uint32_t>(head, 24);
    std::vector<unsigned int> order = f.fileOrder;
    if (order.empty())
    {
        for (unsigned int i = 0; i < count; ++i)
            order.push_back(i);
    }
    for (std::size_t k = 0; k < order.size(); ++k)
    {
        const DataObjects::ParticleSnapshotV1& s = f.model->GetSnapshot(order[k]);
        Bytes& file = files[k < f.groups.size() ? f.groups[k] : 0];
        append<uint32_t>(file, static_cast<uint32_t>(s.particles.size()));
        append<uint32_t>(file, s.GetSnapshotIndex());
        append<double>(file, s.GetTimeSeconds());
        for (const DataObjects::ParticleV1& p : s.particles)
        {
            append<uint64_t>(file, p.GetTrackIndex());
            append<float>(file, p.GetX());
            append<float>(file, p.GetY());
            append<float>(file, p.GetZ());
            append<float>(file, p.GetIntensity());
        }
    }
    for (const auto& [k, bytes] : files)
        writeFile(snapshotsName(path, k), bytes);
    writeFile(path + QStringLiteral("/info.bin"), infoV1(f));

    const std::unique_ptr<SetApi::C_ParticleFieldSet> set = SetApi::C_ParticleFieldSet::Open(path);
    set->WriteTracksV1(*f.model, 0);
    set->WriteScales(Hn::LinearScale(2.0, 0.0, QStringLiteral("mm"), QStringLiteral("X")),
                     Hn::LinearScale(2.0, 0.0, QStringLiteral("mm"), QStringLiteral("Y")),
                     Hn::LinearScale(2.0, 0.0, QStringLiteral("mm"), QStringLiteral("Z")),
                     Hn::LinearScale(1.0, 0.0, QString(), QStringLiteral("I")), {}, {});
    DataObjects::AttributesContainer global;
    set->WriteAttributes(global);
}

//! Three snapshots: a track through all three (particle 0 of snapshot 0, 1 of 1, 0 of 2),
//! a track over snapshots 1 and 2, and an untracked particle (index beyond the tracks)
//! in snapshot 0. The file holds the snapshots in the order 2, 0, 1.
inline HandFieldV1 sampleFieldV1()
{
    HandFieldV1 f(3, 0.5, 100.0);
    DataObjects::ParticleFieldManagerV1& m = *f.model;
    m.CreateNewTrack(0);
    m.CreateNewTrack(1);
    // A new track holds no particle yet: appending fills its snapshots one after another.
    m.AppendParticleToTrack(m.GetDirectTrackAccess(0), 1, 2, 3, 10);
    m.GetDirectSnapshotAccess(0).particles.emplace_back(99, 7.0f, 7.0f, 7.0f, 70.0f);
    m.AppendParticleToTrack(m.GetDirectTrackAccess(1), 4, 5, 6, 20);
    m.AppendParticleToTrack(m.GetDirectTrackAccess(0), 1.5f, 2.5f, 3.5f, 11);
    m.AppendParticleToTrack(m.GetDirectTrackAccess(0), 2, 3, 4, 12);
    m.AppendParticleToTrack(m.GetDirectTrackAccess(1), 4.5f, 5.5f, 6.5f, 21);
    f.fileOrder = {2, 0, 1};
    return f;
}
} // namespace ParticleFieldSetLoadSupport
