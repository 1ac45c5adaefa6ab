// Particle-field sets: a ".set" parameter file beside a folder of raw particle, scalar,
// shape, position and track files, a scale file and attribute streams.
//
// Stores a time-resolved field (20 blocks of one snapshot, tracks of 3 to 9 blocks, loose
// particles, two scalars) into two file groups, and a double-pulse field (tracks of two
// particles per block), each in one call (Store). Loads both eagerly and lazily (under a
// small snapshot budget) and compares every snapshot, scalar, time, track, scale,
// attribute and bound with the field that was stored. Imports the Tecplot file
// examples/data/particle_tracks.dat and compares the set with the file's lines. Copies
// every second block of the time-resolved field into a new set (the tracks are rebuilt
// for the range) and checks the copied tracks. Prints one summary line per set; the exit
// code is 1 when anything read back differs.
//
// Usage: particle_sets [folder]   (the sets go into folder/ParticleSets: TimeResolved,
// DoublePulse, Tecplot and Copy; default: a temporary folder removed at the end)

#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/ParticleFieldCopy.h"
#include "Core/Sets/TecplotImport.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/IndexRange.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldMemoryManager.h"

#include "Utils/LinearScale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

#ifndef WEX_EXAMPLES_DATA
#define WEX_EXAMPLES_DATA "examples/data"
#endif

using DataObjects::Particle;
using DataObjects::ParticleField;
using DataObjects::ParticleFieldMemoryManager;
using DataObjects::ParticleSnapshot;
using SetApi::C_ParticleFieldSet;

namespace
{
constexpr unsigned int SeriesBlocks = 20, TrackSlots = 30, LooseParticles = 10;
constexpr unsigned int PulseBlocks = 6, PulseTracks = 24;

// Fields ----------------------------------------------------------------------------------

//! The time-resolved field: in each of 30 slots one track after the other, of 3 to 9
//! blocks each, and 10 loose particles per block; every snapshot holds 40 particles.
std::unique_ptr<ParticleField> makeTimeSeries()
{
    auto field = std::make_unique<ParticleField>(SeriesBlocks, 1, 0.002, 0.0, 1000.0, 2);
    field->m_scalarNames = {QStringLiteral("Diameter"), QStringLiteral("Brightness")};
    field->m_scalarScales[0] = Hn::LinearScale(0.001, 0.0, QStringLiteral("mm"), QStringLiteral("diameter"));
    field->m_scalarScales[1] = Hn::LinearScale(1.0, -10.0, QStringLiteral("counts"), QStringLiteral("brightness"));
    field->m_scaleX = Hn::LinearScale(1.0, 0.0, QStringLiteral("mm"), QStringLiteral("X"));
    field->m_attributes.setValue("Campaign", QStringLiteral("jet, run 4"));
    field->SetMeasurementVolumeBounds(Math::BoundingBoxT<double>(-50, 50, -20, 20, -5, 5));
    field->SetCalibrationVolumeBounds(Math::BoundingBoxT<double>(-60, 60, -25, 25, -8, 8));
    for (unsigned int b = 0; b < SeriesBlocks; ++b)
        field->m_blockAttributes[b].setValue("Exposure", QString::number(100 + b));

    for (unsigned int slot = 0; slot < TrackSlots; ++slot)
    {
        const unsigned int length = 3 + slot % 7;
        for (unsigned int first = 0; first < SeriesBlocks; first += length)
        {
            const unsigned long long id = field->CreateTrack(first, 0);
            for (unsigned int b = first; b < std::min(first + length, SeriesBlocks); ++b)
                field->AppendParticleToTrack(
                    id, Particle(-40.0f + 2.5f * slot + 0.3f * b, 0.7f * b - 6.0f, 0.1f * (slot % 5), 100.0f + slot),
                    {2.0f + 0.05f * slot, 50.0f + b});
        }
    }
    for (unsigned int b = 0; b < SeriesBlocks; ++b)
        for (unsigned int k = 0; k < LooseParticles; ++k)
            field->AppendParticleToSnapshot(b, 0, Particle(3.0f * k, -1.0f * b, 1.0f, 20.0f + k), {1.0f, 5.0f + k});
    return field;
}

//! The double-pulse field: per block 24 tracks of two particles and 5 loose ones in the
//! first pulse, one scalar.
std::unique_ptr<ParticleField> makeDoublePulse()
{
    auto field = std::make_unique<ParticleField>(PulseBlocks, 2, 0.1, 0.00002, 0.0, 1);
    field->m_scalarNames = {QStringLiteral("Diameter")};
    // Stored empty, the bounds would be read back as the particles' bounds.
    field->SetMeasurementVolumeBounds(Math::BoundingBoxT<double>(-10, 30, -1, 4, -8, 1));
    field->SetCalibrationVolumeBounds(Math::BoundingBoxT<double>(-10, 30, -1, 4, -8, 1));
    for (unsigned int b = 0; b < PulseBlocks; ++b)
    {
        for (unsigned int t = 0; t < PulseTracks; ++t)
        {
            const unsigned long long id = field->CreateTrack(b, 0);
            const Particle first(1.0f * t, 0.5f * b, -0.25f * t, 300.0f + t);
            field->AppendParticleToTrack(id, first, {1.5f + 0.1f * t});
            field->AppendParticleToTrack(id, Particle(1.0f * t + 0.04f, 0.5f * b + 0.01f, -0.25f * t, 290.0f + t),
                                         {1.5f + 0.1f * t});
        }
        for (unsigned int k = 0; k < 5; ++k)
            field->AppendParticleToSnapshot(b, 0, Particle(-1.0f * k, 2.0f, 0.0f, 10.0f), {0.5f});
    }
    return field;
}

// Comparing -------------------------------------------------------------------------------

QString boxText(const Math::BoundingBoxT<double>& box)
{
    return QStringLiteral("(%1 %2 %3)-(%4 %5 %6)")
        .arg(box.GetMin().x)
        .arg(box.GetMin().y)
        .arg(box.GetMin().z)
        .arg(box.GetMax().x)
        .arg(box.GetMax().y)
        .arg(box.GetMax().z);
}

bool sameParticle(const Particle& a, const Particle& b)
{
    return a.GetTrackId() == b.GetTrackId() && a.GetX() == b.GetX() && a.GetY() == b.GetY() && a.GetZ() == b.GetZ() &&
           a.GetIntensity() == b.GetIntensity() && a.GetPreviousParticleIndex() == b.GetPreviousParticleIndex() &&
           a.GetNextParticleIndex() == b.GetNextParticleIndex();
}

//! The first difference between the stored field and the one read back; empty when
//! they agree.
QString firstDifference(const ParticleField& stored, const ParticleField& read)
{
    if (read.BlockCount() != stored.BlockCount() || read.SnapshotsPerBlockCount() != stored.SnapshotsPerBlockCount() ||
        read.ScalarsCount() != stored.ScalarsCount())
        return QStringLiteral("shape %1x%2 with %3 scalars")
            .arg(read.BlockCount())
            .arg(read.SnapshotsPerBlockCount())
            .arg(read.ScalarsCount());
    if (read.GetTrackInfo() != stored.GetTrackInfo())
        return QStringLiteral("tracks (%1 read, %2 stored)").arg(read.TrackCount()).arg(stored.TrackCount());
    if (!(read.m_scaleX == stored.m_scaleX) || !(read.m_scaleY == stored.m_scaleY) ||
        !(read.m_scaleZ == stored.m_scaleZ) || !(read.m_scaleI == stored.m_scaleI))
        return QStringLiteral("axis scales");
    if (read.m_scalarNames != stored.m_scalarNames || read.m_scalarScales != stored.m_scalarScales)
        return QStringLiteral("scalar names or scales");
    if (boxText(read.GetMeasurementVolumeBounds()) != boxText(stored.GetMeasurementVolumeBounds()) ||
        boxText(read.GetCalibrationVolumeBounds()) != boxText(stored.GetCalibrationVolumeBounds()))
        return QStringLiteral("volume bounds");
    for (const DataObjects::Attribute& attribute : stored.m_attributes.toStdVector())
        if (!(read.m_attributes.attributeValue(attribute.name) == attribute.value))
            return QStringLiteral("global attribute ") + QString::fromStdString(attribute.name);
    for (unsigned int b = 0; b < stored.BlockCount(); ++b)
        for (const DataObjects::Attribute& attribute : stored.m_blockAttributes[b].toStdVector())
            if (!(read.m_blockAttributes[b].attributeValue(attribute.name) == attribute.value))
                return QStringLiteral("attribute %1 of block %2").arg(QString::fromStdString(attribute.name)).arg(b);

    for (unsigned int b = 0; b < stored.BlockCount(); ++b)
        for (unsigned int i = 0; i < stored.SnapshotsPerBlockCount(); ++i)
        {
            // One snapshot of each field at a time: a lazily loaded reference lasts until
            // the next snapshot of its field is fetched.
            const ParticleSnapshot& a = stored.GetSnapshot(b, i);
            const ParticleSnapshot& c = read.GetSnapshot(b, i);
            const QString where = QStringLiteral("snapshot (%1, %2)").arg(b).arg(i);
            if (!(a.GetTimeStamp() == c.GetTimeStamp()))
                return where + QStringLiteral(": time");
            if (a.GetParticleCount() != c.GetParticleCount())
                return where +
                       QStringLiteral(": %1 particles, %2 stored").arg(c.GetParticleCount()).arg(a.GetParticleCount());
            for (unsigned int j = 0; j < a.GetParticleCount(); ++j)
            {
                if (!sameParticle(a.GetParticle(j), c.GetParticle(j)))
                    return where + QStringLiteral(": particle %1").arg(j);
                for (unsigned int s = 0; s < stored.ScalarsCount(); ++s)
                    if (a.GetScalar(j, s) != c.GetScalar(j, s))
                        return where + QStringLiteral(": scalar %1 of particle %2").arg(s).arg(j);
            }
        }
    return {};
}

//! A set opened anew with the field it loaded; lazily loaded fields read through it.
struct Loaded
{
    std::unique_ptr<C_ParticleFieldSet> set;
    std::shared_ptr<ParticleField> field;
};

//! Eagerly (memory manager off) or lazily under a budget of `megabytes`.
Loaded loadSet(const QString& path, bool lazy, unsigned int megabytes)
{
    if (lazy)
        ParticleFieldMemoryManager::SetupMemoryManagerLimit(megabytes, 1);
    else
        ParticleFieldMemoryManager::DisableMemoryManager();
    Loaded loaded;
    loaded.set = C_ParticleFieldSet::Open(path);
    RTE::DummyActivityControl control;
    loaded.field = loaded.set->LoadParticleField(control, nullptr);
    loaded.field->ActivateMemoryForScalarsAndShapes();
    return loaded;
}

unsigned long long particleCount(const ParticleField& field)
{
    unsigned long long count = 0;
    for (unsigned int b = 0; b < field.BlockCount(); ++b)
        for (unsigned int i = 0; i < field.SnapshotsPerBlockCount(); ++i)
            count += field.GetSnapshot(b, i).GetParticleCount();
    return count;
}

unsigned int fileGroups(const QString& path)
{
    unsigned int groups = 1;
    while (QFile::exists(path + QStringLiteral("/snapshots_%1.bin").arg(groups)))
        ++groups;
    return groups;
}

//! Stores the field, loads it back both ways, prints the summary line; 1 when a way differs.
int storeAndCompare(const QString& name, const QString& path, const ParticleField& field,
                    unsigned long long maxFileSize, unsigned int expectedGroups)
{
    C_ParticleFieldSet::Store(path, field, maxFileSize);
    const Loaded eager = loadSet(path, false, 0);
    const QString eagerDifference = firstDifference(field, *eager.field);
    // A budget of one megabyte: the field is smaller, yet every snapshot is loaded on demand.
    const Loaded lazy = loadSet(path, true, 1);
    const QString lazyDifference = firstDifference(field, *lazy.field);
    const unsigned int groups = fileGroups(path);

    std::printf("%-12s %2u blocks x %u snapshots, %5llu particles, %3llu tracks, %u scalars, %u file group(s); "
                "eager: %s, lazy: %s\n",
                qPrintable(name), field.BlockCount(), field.SnapshotsPerBlockCount(), particleCount(field),
                field.TrackCount(), field.ScalarsCount(), groups,
                eagerDifference.isEmpty() ? "equal" : qPrintable(QStringLiteral("DIFFERENT, ") + eagerDifference),
                lazyDifference.isEmpty() ? "equal" : qPrintable(QStringLiteral("DIFFERENT, ") + lazyDifference));
    if (groups != expectedGroups)
        std::printf("  expected %u file groups\n", expectedGroups);
    return eagerDifference.isEmpty() && lazyDifference.isEmpty() && groups == expectedGroups ? 0 : 1;
}

// The Tecplot import ------------------------------------------------------------------------

//! x, y, z and intensity of a particle, as the import must store it.
using Point4 = std::tuple<float, float, float, float>;

//! The particles of each time step as the lines of a layout-A file give them (intensity:
//! the speed from u, v, w), and the number of distinct track ids.
std::map<unsigned int, std::vector<Point4>> tecplotLines(const QString& file, unsigned int& tracks)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot open " + file.toStdString());
    QTextStream text(&input);
    text.readLine();
    text.readLine();
    const QLocale c = QLocale::c();
    std::map<unsigned int, std::vector<Point4>> steps;
    std::map<unsigned int, bool> ids;
    while (!text.atEnd())
    {
        const QStringList f = text.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() != 8)
            throw std::runtime_error("unexpected line in " + file.toStdString());
        const float u = c.toFloat(f[5]), v = c.toFloat(f[6]), w = c.toFloat(f[7]);
        steps[f[3].toUInt()].emplace_back(c.toFloat(f[0]), c.toFloat(f[1]), c.toFloat(f[2]),
                                          std::sqrt(u * u + v * v + w * w));
        ids[f[4].toUInt()] = true;
    }
    tracks = static_cast<unsigned int>(ids.size());
    return steps;
}

int importAndCompare(const QString& path)
{
    const QString file = qEnvironmentVariable("WEX_EXAMPLES_DATA", QStringLiteral(WEX_EXAMPLES_DATA)) +
                         QStringLiteral("/particle_tracks.dat");
    unsigned int tracks = 0;
    const std::map<unsigned int, std::vector<Point4>> steps = tecplotLines(file, tracks);
    SetApi::ImportParticleFieldSetFromTecplotFile(file, path, 0, false);

    const Loaded loaded = loadSet(path, false, 0);
    const ParticleField& field = *loaded.field;
    QString difference;
    const unsigned int snapshots = steps.rbegin()->first + 1;
    if (field.BlockCount() * field.SnapshotsPerBlockCount() != snapshots)
        difference = QStringLiteral("%1 snapshots, the file has %2").arg(field.BlockCount()).arg(snapshots);
    else if (field.TrackCount() != tracks)
        difference = QStringLiteral("%1 tracks, the file has %2").arg(field.TrackCount()).arg(tracks);
    else if (field.m_scaleX.getUnit() != QStringLiteral("mm") ||
             field.m_scaleX.getDescription() != QStringLiteral("x "))
        difference = QStringLiteral("x scale");
    for (unsigned int r = 0; difference.isEmpty() && r < snapshots; ++r)
    {
        const ParticleSnapshot& snapshot =
            field.GetSnapshot(r / field.SnapshotsPerBlockCount(), r % field.SnapshotsPerBlockCount());
        std::vector<Point4> read;
        for (unsigned int j = 0; j < snapshot.GetParticleCount(); ++j)
        {
            const Particle& p = snapshot.GetParticle(j);
            read.emplace_back(p.GetX(), p.GetY(), p.GetZ(), p.GetIntensity());
        }
        std::vector<Point4> expected = steps.count(r) ? steps.at(r) : std::vector<Point4>();
        std::sort(read.begin(), read.end());
        std::sort(expected.begin(), expected.end());
        if (read != expected)
            difference = QStringLiteral("particles of snapshot %1").arg(r);
    }
    std::printf("%-12s %2u snapshots, %5llu particles, %3llu tracks from %s; against the file's lines: %s\n", "Tecplot",
                field.BlockCount() * field.SnapshotsPerBlockCount(), particleCount(field), field.TrackCount(),
                qPrintable(QFileInfo(file).fileName()),
                difference.isEmpty() ? "equal" : qPrintable(QStringLiteral("DIFFERENT, ") + difference));
    return difference.isEmpty() ? 0 : 1;
}

// The copy ------------------------------------------------------------------------------------

//! Copies every second block of the time series; each copied track must follow its source
//! track through the selected blocks.
int copyAndCompare(const QString& path, const ParticleField& source)
{
    const RTE::IndexRange range(0, SeriesBlocks - 1, 2);
    {
        std::unique_ptr<C_ParticleFieldSet> set = C_ParticleFieldSet::Create(path, QString());
        RTE::DummyActivityControl control;
        RTE::ActivityFeedback feedback;
        SetApi::copyParticleFields(source, range, *set, control, feedback);
    }
    const Loaded loaded = loadSet(path, false, 0);
    const ParticleField& copy = *loaded.field;

    // The source particle at (x, y) of each selected block, and the source tracks that
    // reach over five source blocks (three selected steps).
    QString difference;
    if (copy.BlockCount() != range.GetCount())
        difference = QStringLiteral("%1 blocks").arg(copy.BlockCount());
    unsigned long long expectedTracks = 0;
    for (unsigned long long t = 0; t < source.TrackCount(); ++t)
    {
        const DataObjects::ParticleTrack& track = source.GetTrack(t);
        const unsigned int first = track.GetFirstSnapshotIndex();
        const unsigned int firstEven = first + first % 2;
        const unsigned int last = first + track.GetNumberOfParticles() - 1;
        if (last >= firstEven + 4)
            ++expectedTracks;
    }
    if (difference.isEmpty() && copy.TrackCount() != expectedTracks)
        difference = QStringLiteral("%1 tracks, %2 expected").arg(copy.TrackCount()).arg(expectedTracks);
    for (unsigned long long t = 0; difference.isEmpty() && t < copy.TrackCount(); ++t)
    {
        const std::vector<Particle> particles = copy.GetParticles(t);
        const unsigned int first = copy.GetTrack(t).GetFirstSnapshotIndex();
        for (unsigned int j = 0; j < particles.size() && difference.isEmpty(); ++j)
        {
            const ParticleSnapshot& snapshot = source.GetSnapshot(range.Map(first + j), 0);
            bool found = false;
            for (unsigned int k = 0; k < snapshot.GetParticleCount() && !found; ++k)
            {
                const Particle& p = snapshot.GetParticle(k);
                found = p.GetTrackId() != Particle::InvalidTrackId && p.GetX() == particles[j].GetX() &&
                        p.GetY() == particles[j].GetY() && p.GetIntensity() == particles[j].GetIntensity();
            }
            if (!found)
                difference = QStringLiteral("particle %1 of track %2").arg(j).arg(t);
        }
    }
    std::printf("%-12s %2u blocks x %u snapshots, %5llu particles, %3llu tracks copied from blocks %u..%u by %u; "
                "tracks: %s\n",
                "Copy", copy.BlockCount(), copy.SnapshotsPerBlockCount(), particleCount(copy), copy.TrackCount(),
                range.GetStart(), range.GetEnd(), range.GetIncrement(),
                difference.isEmpty() ? "as in the source" : qPrintable(QStringLiteral("DIFFERENT, ") + difference));
    return difference.isEmpty() ? 0 : 1;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir temporary;
    const QString folder = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path()) + "/ParticleSets";
    try
    {
        QDir().mkpath(folder);
        int differing = 0;

        const std::unique_ptr<ParticleField> series = makeTimeSeries();
        // Snapshots of 40 particles with two scalars: a limit that ten of them reach
        // splits the twenty into two file groups.
        const unsigned long long snapshotBytes = ParticleSnapshot::SizeOfData(TrackSlots + LooseParticles, 2);
        const unsigned long long limit = 16 + 9 * (24 + snapshotBytes) + snapshotBytes;
        differing += storeAndCompare(QStringLiteral("TimeResolved"), folder + "/TimeResolved", *series, limit, 2);

        const std::unique_ptr<ParticleField> pulses = makeDoublePulse();
        differing += storeAndCompare(QStringLiteral("DoublePulse"), folder + "/DoublePulse", *pulses, 0, 1);

        differing += importAndCompare(folder + "/Tecplot");
        differing += copyAndCompare(folder + "/Copy", *series);

        std::printf("Every set read back equals what was written: %s\n", differing == 0 ? "yes" : "no");
        return differing == 0 ? 0 : 1;
    }
    catch (const RTE::Exception& e)
    {
        std::printf("particle_sets failed: %s\n", qPrintable(e.message()));
    }
    catch (const std::exception& e)
    {
        std::printf("particle_sets failed: %s\n", e.what());
    }
    return 1;
}
