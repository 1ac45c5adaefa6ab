// Feeds damaged particle-field set folders to the loader. Two small valid sets are stored
// once per process (a current-model set of two blocks of two snapshots with a scalar,
// tracks, two file groups and attributes, and an old-model set with continuation files).
// The first input byte picks one of them; the rest is cut into up to five slices, each
// preceded by its length (two bytes, little-endian, taken modulo the bytes left), which
// replace "snapshots.bin", "snapshotpositions.bin", "tracks.bin", "scales.xml" and
// "attributes.attr" in that order. A missing or empty slice keeps the file; otherwise its
// first byte says what to do: 0 puts the rest of the slice in place of the file, 1
// overwrites the file at the offset given by the next two bytes (little-endian) with what
// follows, 2 cuts the file to the length given by the next two bytes.
//
// The folder is then loaded eagerly and lazily (a small memory budget), and every snapshot
// and every track is read. An RTE exception is an accepted answer; a crash, a sanitizer
// report, a hang or an oversized allocation is a finding.

#include "FileSlices.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"
#include "Core/DataObjects/ParticleFieldMemoryManager.h"
#include "Core/DataObjects/ParticleTrackV1.h"
#include "Core/Sets/C_ParticleFieldSet.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{
using DataObjects::ParticleField;
using DataObjects::ParticleFieldMemoryManager;

const char* const replaced[] = {"snapshots.bin", "snapshotpositions.bin", "tracks.bin", "scales.xml",
                                "attributes.attr"};

//! A private folder of this process.
const QString& folder()
{
    static const QString path = [] {
        char name[] = "/tmp/fuzz_particle_set_XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
            std::abort();
        return QString::fromLatin1(made);
    }();
    return path;
}

using Files = std::map<QString, QByteArray>;

Files readFolder(const QString& path)
{
    Files files;
    for (const QString& name : QDir(path).entryList(QDir::Files))
    {
        QFile file(path + "/" + name);
        if (!file.open(QIODevice::ReadOnly))
            std::abort();
        files[name] = file.readAll();
    }
    return files;
}

//! The valid folders, stored once: [0] current model, [1] old model.
const std::vector<Files>& bases()
{
    static const std::vector<Files> stored = [] {
        ParticleFieldMemoryManager::DisableMemoryManager();
        std::vector<Files> result;
        {
            ParticleField field(2, 2, 1.0, 0.5, 10.0, 1);
            const unsigned long long track = field.CreateTrack(0, 0);
            for (unsigned int raw = 0; raw < 4; ++raw)
            {
                field.AppendParticleToTrack(track, float(raw), 1.0f, 2.0f, 3.0f, {float(raw)});
                field.AppendParticleToSnapshot(raw / 2, raw % 2, DataObjects::Particle(0.5f, 0.5f, 0.5f, 1.0f), {7.0f});
            }
            field.m_scalarNames[0] = QStringLiteral("Diameter");
            field.m_attributes.setValue("Note", std::string("fuzz"));
            field.m_blockAttributes[1].setValue("Block", std::string("one"));
            // Two snapshots per group.
            SetApi::C_ParticleFieldSet::Store(folder() + "/base2", field, 200);
            result.push_back(readFolder(folder() + "/base2"));
        }
        {
            DataObjects::ParticleFieldManagerV1 field(3, 0.5, 1.0);
            DataObjects::ParticleTrackV1& first = field.CreateNewTrack(0);
            for (unsigned int i = 0; i < 3; ++i)
                field.AppendParticleToTrack(first, float(i), 0.0f, 0.0f, 1.0f);
            DataObjects::ParticleTrackV1& second = field.CreateNewTrack(1);
            field.AppendParticleToTrack(second, 5.0f, 5.0f, 5.0f, 2.0f);
            field.SetVolumeBounds(Math::BoundingBoxT<float>(0.0f, 4.0f, 0.0f, 4.0f, 0.0f, 4.0f));
            SetApi::C_ParticleFieldSet::Store(folder() + "/base1", field, 60);
            result.push_back(readFolder(folder() + "/base1"));
        }
        return result;
    }();
    return stored;
}

using FuzzSlices::apply;
using FuzzSlices::u16;

void writeFolder(const QString& path, const Files& files)
{
    QDir(path).removeRecursively();
    if (!QDir().mkpath(path))
        std::abort();
    for (const auto& [name, bytes] : files)
    {
        QFile file(path + "/" + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
    QFile set(path + ".set");
    if (!set.open(QIODevice::WriteOnly))
        std::abort();
    set.write("#GROUP Sets\nSetIdentifier = \"ParticleField\";\nSetType = 32768;\n");
}

//! Reads every snapshot with its scalars and every track of the field.
void readAll(ParticleField& field)
{
    for (unsigned int b = 0; b < field.BlockCount(); ++b)
    {
        for (unsigned int j = 0; j < field.SnapshotsPerBlockCount(); ++j)
        {
            try
            {
                const DataObjects::ParticleSnapshot& snapshot = field.GetSnapshot(b, j);
                volatile float sum = 0;
                for (const DataObjects::Particle& particle : snapshot.GetParticles())
                    sum = sum + particle.GetX();
                for (unsigned int s = 0; s < snapshot.GetParticleScalarCount(); ++s)
                    for (unsigned int i = 0; i < snapshot.GetParticleCount(); ++i)
                        sum = sum + snapshot.GetScalar(i, s);
            }
            catch (const RTE::Exception&)
            {
            }
        }
    }
    for (unsigned long long t = 0; t < field.TrackCount(); ++t)
    {
        try
        {
            (void)field.GetParticles(t);
        }
        catch (const RTE::Exception&)
        {
        }
    }
}

void load(const QString& path, bool lazy)
{
    if (lazy)
        ParticleFieldMemoryManager::SetupMemoryManagerLimit(1, 1);
    else
        ParticleFieldMemoryManager::DisableMemoryManager();
    try
    {
        auto set = SetApi::C_ParticleFieldSet::Open(path);
        RTE::DummyActivityControl control;
        std::shared_ptr<ParticleField> field = set->LoadParticleField(control, nullptr);
        readAll(*field);
        // The field loads through the set: drop it first.
        field.reset();
    }
    catch (const RTE::Exception&)
    {
    }
    ParticleFieldMemoryManager::DisableMemoryManager();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Files files = bases().at(data[0] % 2);
    const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    qsizetype from = 0;
    for (const char* name : replaced)
    {
        if (input.size() - from < 2)
            break;
        const qsizetype left = input.size() - from - 2;
        const qsizetype length = qsizetype(u16(input, int(from))) % (left + 1);
        const QByteArray slice = input.mid(from + 2, length);
        from += 2 + length;
        if (slice.isEmpty())
            continue;
        files[QString::fromLatin1(name)] = apply(files[QString::fromLatin1(name)], slice);
    }
    const QString path = folder() + QStringLiteral("/set");
    writeFolder(path, files);
    load(path, false);
    load(path, true);
    return 0;
}
