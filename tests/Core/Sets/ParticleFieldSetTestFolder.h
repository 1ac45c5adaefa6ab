#pragma once

// Particle-field set folders written byte by byte from the file layouts, for the tests of
// the set type, its side files and its corruption test. Nothing here goes through the
// set's own writers.

#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace ParticleSetTests
{
//! Little-endian bytes, field after field.
class Bytes
{
public:
    Bytes& i32(std::int32_t v) { return raw(&v, 4); }
    Bytes& u32(std::uint32_t v) { return raw(&v, 4); }
    Bytes& u64(std::uint64_t v) { return raw(&v, 8); }
    Bytes& f32(float v) { return raw(&v, 4); }
    Bytes& f64(double v) { return raw(&v, 8); }
    Bytes& zeros(int n) { return raw(QByteArray(n, '\0').constData(), n); }
    //! A particle of the old model: track index, x, y, z, intensity.
    Bytes& particleV1(std::uint64_t track, float x, float y, float z, float intensity)
    {
        return u64(track).f32(x).f32(y).f32(z).f32(intensity);
    }
    //! A track record of the old model: first snapshot, index, count, x, y and z ranges.
    Bytes& trackV1(std::uint32_t first, std::uint64_t index, std::uint32_t count, float x0, float x1, float y0,
                   float y1, float z0, float z1)
    {
        return u32(first).u64(index).u32(count).f32(x0).f32(x1).f32(y0).f32(y1).f32(z0).f32(z1);
    }
    //! The version-1 information record: the snapshot count, t0 0, step 1 s, the track
    //! count and the empty volume box.
    Bytes& infoV1(std::uint32_t snapshots, std::uint64_t tracks)
    {
        i32(1).u32(snapshots).f64(0.0).f64(1.0).u64(tracks);
        for (int i = 0; i < 3; ++i)
            f32(std::numeric_limits<float>::max());
        for (int i = 0; i < 3; ++i)
            f32(std::numeric_limits<float>::lowest());
        return *this;
    }
    QByteArray bytes() const { return m_bytes; }
    operator QByteArray() const { return m_bytes; }

private:
    Bytes& raw(const void* data, int size)
    {
        m_bytes.append(static_cast<const char*>(data), size);
        return *this;
    }
    QByteArray m_bytes;
};

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

//! A fresh set path (folder and ".set" file not yet there).
inline QString newSetPath(const QString& name = QStringLiteral("particles"))
{
    return TestSupport::makeTempFolder() + QLatin1Char('/') + name;
}

//! The ".set" file of a particle-field set, and its folder.
inline void writeSetFile(const QString& path, const QString& title = QString())
{
    QByteArray text = "#GROUP Sets\nSetType = 32768;\nSetIdentifier = \"ParticleField\";\n";
    if (!title.isEmpty())
        text += "SetTitle = \"" + title.toUtf8() + "\";\n";
    writeFile(path + QStringLiteral(".set"), text);
    QDir().mkpath(path);
}

constexpr double Largest = std::numeric_limits<double>::max();
constexpr float LargestFloat = std::numeric_limits<float>::max();

//! "info.bin" version 2: snapshots per block, blocks, scalars, measurement and calibration box.
inline QByteArray infoV2(std::uint32_t snapshotsPerBlock, std::uint32_t blocks, std::uint32_t scalars,
                         const double (&measurement)[6], const double (&calibration)[6])
{
    Bytes b;
    b.i32(2).u32(snapshotsPerBlock).u32(blocks).u32(scalars);
    for (double v : measurement)
        b.f64(v);
    for (double v : calibration)
        b.f64(v);
    return b;
}

//! "info.bin" version 1 (or 0 with the box left out): snapshots, t0, step, tracks, box.
inline QByteArray infoV1(std::int32_t version, std::uint32_t snapshots, double t0, double step, std::uint64_t tracks,
                         const float (&box)[6])
{
    Bytes b;
    b.i32(version).u32(snapshots).f64(t0).f64(step).u64(tracks);
    if (version != 0)
        for (float v : box)
            b.f32(v);
    return b;
}

inline const QByteArray& scalesXml()
{
    static const QByteArray xml = "<?xml version=\"1.0\"?>\n<ParticleFieldScales>\n"
                                  " <ScaleX Factor=\"1\" Offset=\"0\" Unit=\"mm\" Description=\"X\"/>\n"
                                  " <ScaleY Factor=\"1\" Offset=\"0\" Unit=\"mm\" Description=\"Y\"/>\n"
                                  " <ScaleZ Factor=\"1\" Offset=\"0\" Unit=\"mm\" Description=\"Z\"/>\n"
                                  " <ScaleI Factor=\"1\" Offset=\"0\" Unit=\"counts\" Description=\"I\"/>\n"
                                  "</ParticleFieldScales>\n";
    return xml;
}

//! A complete version-2 folder as far as the corruption test looks: the given info, a
//! snapshot file head, an empty position table, group-0 scalar files, the shape file,
//! an empty track table, the scale file and a global attribute stream (its content is
//! not looked at).
inline void writeV2Folder(const QString& path, std::uint32_t snapshotsPerBlock, std::uint32_t blocks,
                          std::uint32_t scalars)
{
    writeSetFile(path);
    const double measurement[6] = {-1, -2, -3, 4, 5, 6};
    const double calibration[6] = {-10, -20, -30, 40, 50, 60};
    writeFile(path + QStringLiteral("/info.bin"), infoV2(snapshotsPerBlock, blocks, scalars, measurement, calibration));
    writeFile(path + QStringLiteral("/snapshots.bin"), Bytes().u32(1).u32(snapshotsPerBlock * blocks).u32(24).u32(32));
    writeFile(path + QStringLiteral("/snapshotpositions.bin"), QByteArray());
    for (std::uint32_t s = 0; s < scalars; ++s)
        writeFile(path + QStringLiteral("/scalars_%1.bin").arg(s), QByteArray());
    writeFile(path + QStringLiteral("/shapes.bin"), QByteArray());
    writeFile(path + QStringLiteral("/tracks.bin"), Bytes().i32(2).u64(0).u32(12));
    writeFile(path + QStringLiteral("/scales.xml"), scalesXml());
    writeFile(path + QStringLiteral("/attributes.attr"), QByteArray("stream"));
}

//! A complete version-1 folder: info, snapshot file with its head and N 16-byte
//! snapshot records without particles, a version-1 track head, scales and attributes.
inline void writeV1Folder(const QString& path, std::uint32_t snapshots, std::uint64_t tracks)
{
    writeSetFile(path);
    const float box[6] = {-1, -2, -3, 4, 5, 6};
    writeFile(path + QStringLiteral("/info.bin"), infoV1(1, snapshots, 0.5, 0.25, tracks, box));
    Bytes snapshotFile;
    snapshotFile.u32(0).u32(snapshots).u32(16).u32(24);
    for (std::uint32_t i = 0; i < snapshots; ++i)
        snapshotFile.u32(0).u32(i).f64(0.5 + 0.25 * i);
    writeFile(path + QStringLiteral("/snapshots.bin"), snapshotFile);
    writeFile(path + QStringLiteral("/tracks.bin"), Bytes().i32(1).u64(0).u32(40));
    writeFile(path + QStringLiteral("/scales.xml"), scalesXml());
    writeFile(path + QStringLiteral("/attributes.attr"), QByteArray("stream"));
}
} // namespace ParticleSetTests
