// Test tool for the independent check of particle-field set folders (particlecheck.py).
//
//   particletool write DIR       writes particle-field sets below DIR through the library and
//                                DIR/manifest.json, which describes for every set the field
//                                it was written from (as the library holds it in memory),
//                                how it was written (maximum snapshot-file size, the order of
//                                delayed snapshots) and its path
//   particletool load SET MODE   opens the set, loads its field ("eager": particle memory
//                                manager off, every snapshot read during the load; "lazy":
//                                manager on, snapshots read on first access) and prints the
//                                same description of the field as JSON; an RTE exception is
//                                printed as {"error": text} with exit status 2
//
// A description lists blocks, snapshots per block, scalar names and scales, the axis scales,
// both volume boxes, every snapshot (time stamp, particles with track id and links, scalar
// values), the track records, the global and per-block text and array attributes. Version-1
// fields (written with the old particle model) are described in their own form.

#include "Core/Common/BoundingBox.h"
#include "Core/Common/Exception.h"
#include "Core/Common/TimeStamp.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"
#include "Core/DataObjects/ParticleFieldMemoryManager.h"
#include "Core/DataObjects/ParticleTrackV1.h"
#include "Core/Sets/C_ParticleFieldSet.h"

#include "Core/Common/ActivityControl.h"

#include "Utils/LinearScale.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace
{
using DataObjects::Particle;
using DataObjects::ParticleField;
using DataObjects::ParticleFieldManagerV1;

// The scale becomes an object with these four keys wherever it appears, for axes and scalars, in
// both field versions, so a reader needs one rule to compare scales.
QJsonObject describeScale(const Hn::LinearScale& scale)
{
    return QJsonObject{{"factor", scale.getFactor()},
                       {"offset", scale.getOffset()},
                       {"unit", scale.getUnit()},
                       {"description", scale.getDescription()}};
}

// Works for the double boxes of the current model and the float boxes of the old one, since every
// coordinate is widened to double. The result is flat: the minimum x, y, z and then the maximum x,
// y, z.
template <typename T>
QJsonArray describeBox(const Math::BoundingBoxT<T>& box)
{
    // An empty box becomes an empty array, so the corner values it happens to hold never reach the
    // output.
    if (box.IsEmpty())
        return QJsonArray();
    return QJsonArray{double(box.GetMin().x), double(box.GetMin().y), double(box.GetMin().z),
                      double(box.GetMax().x), double(box.GetMax().y), double(box.GetMax().z)};
}

//! A track id or link as JSON: -1 for the "none" value of its width.
QJsonValue id64(unsigned long long value)
{
    // JSON numbers are doubles here, so ids are exact only up to 2 to the power 53. Mapping the
    // reserved value to -1 keeps it from being printed as a huge rounded number.
    return value == Particle::InvalidTrackId ? QJsonValue(-1) : QJsonValue(double(value));
}
// Compares with a different constant than id64, so particle indices must go through this function
// and track ids through the other one, or the "none" value is not recognised.
QJsonValue id32(unsigned int value)
{
    return value == Particle::InvalidParticleIndex ? QJsonValue(-1) : QJsonValue(double(value));
}

//! Text attributes as {"text": value}, arrays as {"float": [...]} and the like; other
//! kinds as their text.
QJsonObject describeAttributes(const DataObjects::Attributes& attributes)
{
    QJsonObject result;
    // The type of each value picks the key inside its entry, so a reader can tell a float list
    // from a double list holding the same numbers. A new list type needs its own branch, otherwise
    // it falls through to the text form.
    for (const DataObjects::Attribute& attribute : attributes.toStdVector())
    {
        const DataObjects::AttributeValue& value = attribute.value;
        QJsonObject entry;
        if (value.IsList<float>())
        {
            QJsonArray list;
            for (float v : value.value<std::vector<float>>())
                list.append(double(v));
            entry.insert("float", list);
        }
        else if (value.IsList<double>())
        {
            QJsonArray list;
            for (double v : value.value<std::vector<double>>())
                list.append(v);
            entry.insert("double", list);
        }
        else if (value.IsList<int>())
        {
            QJsonArray list;
            for (int v : value.value<std::vector<int>>())
                list.append(v);
            entry.insert("int", list);
        }
        else if (value.IsList<unsigned short>())
        {
            QJsonArray list;
            for (unsigned short v : value.value<std::vector<unsigned short>>())
                list.append(int(v));
            // Unsigned 16-bit lists get the key "word", which keeps them distinct from "int" lists
            // although both are stored as integers.
            entry.insert("word", list);
        }
        else
        {
            entry.insert("text", value.toUnicode());
        }
        // Inserting into a QJsonObject replaces an existing key, so if two attributes shared a
        // name only the later one would be described.
        result.insert(QString::fromStdString(attribute.name), entry);
    }
    return result;
}

// Builds the one form used both for the manifest and for the output of a load, so the two can be
// compared key by key. Whatever is added here appears on both sides. It goes through every
// snapshot, which in lazy mode causes the actual reading.
QJsonObject describeField(const ParticleField& field)
{
    QJsonObject result;
    const unsigned int blocks = field.BlockCount();
    const unsigned int perBlock = field.SnapshotsPerBlockCount();
    const unsigned int scalars = field.ScalarsCount();
    result.insert("version", 2);
    // QJsonValue has no constructor for unsigned int, which is why the counts are cast here and
    // ids and indices are cast to double elsewhere.
    result.insert("blocks", int(blocks));
    result.insert("snapshotsPerBlock", int(perBlock));
    result.insert("scalarCount", int(scalars));
    QJsonArray names;
    QJsonArray scalarScales;
    for (unsigned int s = 0; s < scalars; ++s)
    {
        names.append(field.m_scalarNames.at(s));
        scalarScales.append(describeScale(field.m_scalarScales.at(s)));
    }
    result.insert("scalarNames", names);
    result.insert("scalarScales", scalarScales);
    result.insert("scales", QJsonObject{{"X", describeScale(field.m_scaleX)},
                                        {"Y", describeScale(field.m_scaleY)},
                                        {"Z", describeScale(field.m_scaleZ)},
                                        {"I", describeScale(field.m_scaleI)}});
    result.insert("measurementVolume", describeBox(field.GetMeasurementVolumeBounds()));
    result.insert("calibrationVolume", describeBox(field.GetCalibrationVolumeBounds()));

    QJsonArray snapshots;
    // Snapshots go into one flat array, block by block. The entry for block b and snapshot j is at
    // b * perBlock + j: with 2 per block, block 1 snapshot 0 is entry 2. This is the raw index
    // that makeField and the delayed storage order count with.
    for (unsigned int b = 0; b < blocks; ++b)
    {
        for (unsigned int j = 0; j < perBlock; ++j)
        {
            // The reference is used only within this pass of the loop and is dropped before the
            // next snapshot is requested, so nothing here needs two snapshots in memory at once.
            const DataObjects::ParticleSnapshot& snapshot = field.GetSnapshot(b, j);
            QJsonObject entry;
            // Seconds and fraction stay separate because a single double near 1.7e9 seconds has
            // steps of about 0.24 microseconds and would lose the fine part of the time stamp.
            entry.insert("seconds", double(snapshot.GetTimeStamp().GetSecondsSinceEpoch()));
            entry.insert("picoseconds", double(snapshot.GetTimeStamp().GetSecondsFraction()));
            QJsonArray particles;
            for (const Particle& p : snapshot.GetParticles())
                particles.append(QJsonArray{id64(p.GetTrackId()), double(p.GetX()), double(p.GetY()), double(p.GetZ()),
                                            double(p.GetIntensity()), id32(p.GetPreviousParticleIndex()),
                                            id32(p.GetNextParticleIndex())});
            entry.insert("particles", particles);
            QJsonArray values;
            // The outer list runs over scalars and the inner one over particles, the reverse of
            // the argument order of GetScalar. A field without scalars gives an empty list, and an
            // empty snapshot gives one empty list per scalar.
            for (unsigned int s = 0; s < scalars; ++s)
            {
                QJsonArray list;
                for (unsigned int i = 0; i < snapshot.GetParticleCount(); ++i)
                    list.append(double(snapshot.GetScalar(i, s)));
                values.append(list);
            }
            entry.insert("scalars", values);
            snapshots.append(entry);
        }
    }
    result.insert("snapshots", snapshots);

    QJsonArray tracks;
    // A record holds only where a track starts and how many particles it has. The particles in
    // between are checked through the track id and the previous and next links listed with each
    // snapshot.
    for (const DataObjects::ParticleTrackInfo& info : field.GetTrackInfo())
        tracks.append(
            QJsonArray{double(info.firstSnapshotIndex), id32(info.firstParticleIndex), double(info.particleCount)});
    result.insert("tracks", tracks);
    result.insert("attributes", describeAttributes(field.m_attributes));
    QJsonArray blockAttributes;
    // Adds one object per block even when a block has no attributes, so the position in the array
    // is the block number.
    for (unsigned int b = 0; b < blocks; ++b)
        blockAttributes.append(describeAttributes(field.m_blockAttributes.at(b)));
    result.insert("blockAttributes", blockAttributes);
    return result;
}

// Describes a field of the old model, which has a single run of snapshots instead of blocks and
// lists positions in its tracks instead of links in its particles. Only writeSets calls it;
// loadSet describes whatever it has loaded with describeField.
QJsonObject describeFieldV1(const ParticleFieldManagerV1& field)
{
    QJsonObject result;
    result.insert("version", 1);
    result.insert("snapshotCount", int(field.SnapshotCount()));
    result.insert("t0", field.GetTimeT0());
    result.insert("dt", field.GetTimeStepS());
    result.insert("volume", describeBox(field.GetVolumeBounds()));
    result.insert("scales", QJsonObject{{"X", describeScale(field.GetScaleX())},
                                        {"Y", describeScale(field.GetScaleY())},
                                        {"Z", describeScale(field.GetScaleZ())},
                                        {"I", describeScale(field.GetScaleI())}});
    QJsonArray snapshots;
    for (unsigned int i = 0; i < field.SnapshotCount(); ++i)
    {
        const DataObjects::ParticleSnapshotV1& snapshot = field.GetSnapshot(i);
        QJsonArray particles;
        for (const DataObjects::ParticleV1& p : snapshot.particles)
            particles.append(QJsonArray{double(p.GetTrackIndex()), double(p.GetX()), double(p.GetY()), double(p.GetZ()),
                                        double(p.GetIntensity())});
        snapshots.append(QJsonObject{{"index", int(snapshot.GetSnapshotIndex())},
                                     {"time", snapshot.GetTimeSeconds()},
                                     {"particles", particles}});
    }
    result.insert("snapshots", snapshots);
    QJsonArray tracks;
    for (unsigned long long t = 0; t < field.TrackCount(); ++t)
    {
        const DataObjects::ParticleTrackV1& track = field.GetTrack(t);
        QJsonArray positions;
        for (unsigned int position : track.GetListOfPositionsInSnapshots())
            positions.append(double(position));
        tracks.append(QJsonObject{{"first", double(track.GetFirstSnapshotIndex())},
                                  {"index", double(track.GetTrackIndex())},
                                  {"positions", positions},
                                  {"bounds", describeBox(track.GetBounds())}});
    }
    result.insert("tracks", tracks);
    result.insert("attributes", describeAttributes(field.GetAttributes()));
    return result;
}

// ------------------------------------------------------------------------------------------
// The fields that are written

//! A value that differs per snapshot and particle and is exact in float.
float value(unsigned int raw, unsigned int i, float base)
{
    // A particle step is 0.25 and a snapshot step is 8, so values with the same base cannot
    // collide while i stays below 32. Snapshot 3, particle 11, base 0.5 gives 0.5 + 24 + 2.75 =
    // 27.25. Multiples of 0.25 of this size have an exact binary form, so they can be compared
    // without a tolerance.
    return base + float(raw) * 8.0f + float(i) * 0.25f;
}

//! B blocks of S snapshots with `scalars` scalars: a track through all snapshots, a short
//! track in the middle, particles without track, an empty snapshot when `withEmpty`, axis and
//! scalar scales, names, attributes of every kind the streams hold.
std::unique_ptr<ParticleField> makeField(unsigned int blocks, unsigned int perBlock, unsigned int scalars,
                                         bool withTracks, bool withEmpty)
{
    auto field = std::make_unique<ParticleField>(blocks, perBlock, 1.5, 0.001, 1700000000.25, scalars);
    const unsigned int count = blocks * perBlock;
    // Returns one value per scalar, and an empty list when there are none. The bases are 100
    // apart, more than the raw and particle parts add up to for the small fields written here, so
    // swapped scalars show up: snapshot 2, particle 0 gives 116 for the first scalar and 216 for
    // the second.
    auto scalarValues = [&](unsigned int raw, unsigned int i) {
        std::vector<float> values;
        for (unsigned int s = 0; s < scalars; ++s)
            values.push_back(value(raw, i, 100.0f * float(s + 1)));
        return values;
    };
    // Without an empty snapshot this is one past the last raw index, so the track loop covers
    // everything and the skip further down never applies. With 3 blocks of 2 and an empty snapshot
    // it is 3, which is block 1, snapshot 1.
    const unsigned int emptyRaw = withEmpty ? count / 2 : count;
    if (withTracks)
    {
        // One track through every snapshot before the empty one.
        const unsigned long long longTrack = field->CreateTrack(0, 0);
        // The append call takes no snapshot index, so a track grows by one snapshot per call and
        // cannot jump over a gap. That is why it has to end before the empty snapshot.
        for (unsigned int raw = 0; raw < emptyRaw; ++raw)
            field->AppendParticleToTrack(longTrack, value(raw, 0, 1.0f), value(raw, 0, 2.0f), value(raw, 0, 3.0f),
                                         value(raw, 0, 4.0f), scalarValues(raw, 0));
        // The second track covers the first two snapshots, so both must exist and lie before the
        // empty one.
        if (emptyRaw >= 2)
        {
            const unsigned long long shortTrack = field->CreateTrack(0, 0);
            for (unsigned int raw = 0; raw < 2; ++raw)
                field->AppendParticleToTrack(shortTrack, value(raw, 1, -1.0f), value(raw, 1, -2.0f),
                                             value(raw, 1, -3.0f), value(raw, 1, 5.0f), scalarValues(raw, 1));
        }
    }
    // Adds the particles without a track, between one and three per snapshot, so that neighbouring
    // snapshots differ in size. For 3 blocks of 2 with tracks and an empty snapshot, the totals
    // including track particles are 3, 4, 4, 0, 2 and 3.
    for (unsigned int raw = 0; raw < count; ++raw)
    {
        if (raw == emptyRaw)
            continue;
        for (unsigned int i = 0; i < 1 + raw % 3; ++i)
        {
            // The tracks use particle numbers 0 and 1. Starting at 10 keeps the coordinates of
            // loose particles different from those of track particles in the same snapshot.
            const unsigned int k = 10 + i;
            // Converts the raw index to block and position: with 2 per block, raw 5 is block 2,
            // snapshot 1.
            field->AppendParticleToSnapshot(
                raw / perBlock, raw % perBlock,
                Particle(value(raw, k, 0.5f), value(raw, k, 1.5f), value(raw, k, 2.5f), value(raw, k, 3.5f)),
                scalarValues(raw, k));
        }
    }
    field->m_scaleX = Hn::LinearScale(0.125, -3.5, QStringLiteral("mm"), QStringLiteral("X"));
    // The quotes, ampersand and angle brackets are characters that markup or JSON text must
    // escape, so this description tests escaping on the way out and back.
    field->m_scaleY = Hn::LinearScale(2.0, 0.0, QStringLiteral("mm"), QStringLiteral("Y \"quoted\" & <tag>"));
    // One third has no finite binary or decimal form, so the factor comes back unchanged only if
    // enough digits are stored.
    field->m_scaleZ = Hn::LinearScale(1.0 / 3.0, 1e-7, QStringLiteral("m"), QStringLiteral("depth"));
    field->m_scaleI = Hn::LinearScale(1.0, 0.0, QStringLiteral("counts"), QStringLiteral("intensity"));
    for (unsigned int s = 0; s < scalars; ++s)
    {
        // Factor and offset depend on s, so scales attached to the wrong scalar are noticed: the
        // second scalar gets factor 1.5 and offset 1.
        field->m_scalarScales[s] = Hn::LinearScale(0.5 + s, double(s), QStringLiteral("px"), QStringLiteral("scalar"));
        field->m_scalarNames[s] = s == 0 ? QStringLiteral("Diameter") : QStringLiteral("Value %1").arg(s);
    }
    field->SetMeasurementVolumeBounds(Math::BoundingBoxT<double>(-10.0, 20.0, -5.5, 6.25, 0.0, 1.0));
    // Differs from the measurement volume in every number, so exchanging the two boxes changes the
    // description.
    field->SetCalibrationVolumeBounds(Math::BoundingBoxT<double>(-11.0, 21.0, -6.0, 7.0, -1.0, 2.0));
    // The C++ type passed in decides which branch of describeAttributes applies, so these calls
    // spell it out. Together the five values reach the text form and all four list forms.
    field->m_attributes.setValue("Campaign", std::string("tunnel A"));
    field->m_attributes.setValue("Gains", std::vector<float>{1.5f, -2.25f, 0.0f});
    field->m_attributes.setValue("Edges", std::vector<double>{1e-3, 2.5e10});
    // A negative number and one just above the 16-bit range, so storing this list in a narrower or
    // unsigned type would alter it.
    field->m_attributes.setValue("Counts", std::vector<int>{-7, 65536});
    field->m_attributes.setValue("Levels", std::vector<unsigned short>{1, 65535});
    for (unsigned int b = 0; b < blocks; ++b)
        field->m_blockAttributes[b].setValue("Block note", std::string("block ") + std::to_string(b));
    return field;
}

// Needs a count of at least 2, because two of the tracks start at snapshot 1. With the count of 4
// used below, the snapshots hold 1, 3, 2 and 2 particles.
std::unique_ptr<ParticleFieldManagerV1> makeFieldV1(unsigned int count)
{
    auto field = std::make_unique<ParticleFieldManagerV1>(count, 0.25, 12.5);
    // Three tracks: through every snapshot, of one particle, from snapshot 1 to the end.
    DataObjects::ParticleTrackV1& first = field->CreateNewTrack(0);
    for (unsigned int i = 0; i < count; ++i)
        field->AppendParticleToTrack(first, value(i, 0, 1.0f), value(i, 0, -2.0f), value(i, 0, 3.0f),
                                     value(i, 0, 40.0f));
    // The reference to each track is last used before the next track is created, so this code does
    // not depend on references staying valid while the list of tracks grows.
    DataObjects::ParticleTrackV1& single = field->CreateNewTrack(1);
    field->AppendParticleToTrack(single, 7.5f, 8.5f, 9.5f, 10.5f);
    DataObjects::ParticleTrackV1& late = field->CreateNewTrack(1);
    for (unsigned int i = 1; i < count; ++i)
        field->AppendParticleToTrack(late, value(i, 2, -1.0f), value(i, 2, 6.0f), value(i, 2, -3.0f),
                                     value(i, 2, 50.0f));
    field->SetVolumeBounds(Math::BoundingBoxT<float>(-1.0f, 2.0f, -3.0f, 4.0f, -5.0f, 6.0f));
    // Only the X scale is set. The other axes keep what the constructor gave them, and the
    // description records those values too.
    field->SetScaleX(Hn::LinearScale(0.5, 1.0, QStringLiteral("mm"), QStringLiteral("x")));
    field->Attributes().setValue("Old note", std::string("version one"));
    return field;
}

// One manifest entry, collected while the sets are written and turned into JSON at the end.
struct Entry
{
    // Also the last part of the set's path, since the manifest builds the path from the directory
    // and this name. It must match the name the set was stored under.
    QString name;
    QJsonObject description;
    // Holds "maxFileSize" for every set and, for the delayed one only, "order", the raw indices in
    // the sequence in which they were written.
    QJsonObject how;
};

// Writes each set and describes its source field, then writes the manifest last. If the library
// throws on the way, no new manifest is produced. Returns 0, or 1 when the manifest cannot be
// opened, and main passes that on as the exit status.
int writeSets(const QString& dir)
{
    QDir().mkpath(dir);
    std::vector<Entry> entries;

    // Stores of whole fields: (name, blocks, per block, scalars, tracks, empty snapshot, maximum size).
    struct StoreCase
    {
        const char* name;
        unsigned int blocks;
        unsigned int perBlock;
        unsigned int scalars;
        bool tracks;
        // When set, makeField leaves the snapshot at raw index count / 2 without particles: for
        // "fourpulse" that is snapshot 2 of its only block.
        bool empty;
        unsigned long long maxSize;
    };
    // clang-format off
    const StoreCase stores[] = {
        {"timeresolved", 4, 1, 2, true,  false, 0},
        {"doublepulse",  3, 2, 0, true,  true,  0},
        {"fourpulse",    1, 4, 1, false, true,  0},
        // 16 header + 24 record + 1 particle x (32 + 2 x 4) = 80: the second snapshot starts group 1.
        {"groups",       5, 1, 2, true,  true,  100},
        // Every snapshot beyond the first starts a group of its own.
        {"tinygroups",   2, 2, 1, true,  false, 1},
    };
    // clang-format on
    for (const StoreCase& c : stores)
    {
        auto field = makeField(c.blocks, c.perBlock, c.scalars, c.tracks, c.empty);
        const QString path = dir + "/" + c.name;
        // The description is taken from the field after this call, so it relies on Store leaving
        // the snapshots in memory, unlike the delayed case below.
        SetApi::C_ParticleFieldSet::Store(path, *field, c.maxSize);
        entries.push_back({c.name, describeField(*field), QJsonObject{{"maxFileSize", double(c.maxSize)}}});
    }

    // Delayed storage in reverse raw order, one snapshot never written.
    {
        // Declared outside the inner scope so that the field outlives the set, which works on it
        // until it is closed.
        auto field = makeField(3, 2, 1, false, false);
        // Described first: each written snapshot is unloaded from the field.
        const QJsonObject description = describeField(*field);
        const QString path = dir + "/delayed";
        QJsonArray order;
        {
            auto set = SetApi::C_ParticleFieldSet::Create(path, QStringLiteral("delayed"));
            // Must come before the snapshot calls: those name only a block and a position, so the
            // set has to know the field from here.
            set->WriteParticleFieldWithDelayedSnapshotStorage(*field, 0);
            // The counter is signed because the loop ends when it drops below 0, which an unsigned
            // counter never does.
            for (int raw = 5; raw >= 0; --raw)
            {
                // Raw 2 is block 1, snapshot 0. Its three particles are still in the description
                // made above, so the manifest shows the omission only through "order", which
                // becomes 5, 4, 3, 1, 0.
                if (raw == 2)
                    continue;
                // The divisor 2 is the number of snapshots per block given to makeField above, and
                // both must change together.
                set->WriteParticleFieldSnapshot(unsigned(raw) / 2, unsigned(raw) % 2);
                order.append(raw);
            }
            set->Close();
        }
        entries.push_back({"delayed", description, QJsonObject{{"maxFileSize", 0}, {"order", order}}});
    }

    // Created and closed without a field.
    {
        const QString path = dir + "/empty";
        SetApi::C_ParticleFieldSet::Create(path, QStringLiteral("nothing"))->Close();
        // No field was stored, so the expected content comes from a field with zero blocks, whose
        // description has no snapshots and no block attributes.
        ParticleField empty(0, 1, 0);
        entries.push_back({"empty", describeField(empty), QJsonObject{{"maxFileSize", 0}}});
    }

    // The old model: one file, and numbered snapshot and track files.
    for (const auto& [name, maxSize] : {std::pair<const char*, unsigned long long>{"v1", 0},
                                        std::pair<const char*, unsigned long long>{"v1groups", 70}})
    {
        // The type of the field selects the old-model form of Store, and describeFieldV1 has to go
        // with it. Both sets hold the same data and differ only in the size limit.
        auto field = makeFieldV1(4);
        SetApi::C_ParticleFieldSet::Store(dir + "/" + name, *field, maxSize);
        entries.push_back({name, describeFieldV1(*field), QJsonObject{{"maxFileSize", double(maxSize)}}});
    }

    // Paths are put together from the directory as it was given, so a relative argument yields
    // paths relative to the working directory of this run.
    QJsonArray sets;
    for (const Entry& e : entries)
        sets.append(
            QJsonObject{{"name", e.name}, {"path", dir + "/" + e.name}, {"field", e.description}, {"write", e.how}});
    QFile manifest(dir + "/manifest.json");
    if (!manifest.open(QIODevice::WriteOnly))
        return 1;
    manifest.write(QJsonDocument(QJsonObject{{"sets", sets}}).toJson());
    return 0;
}

// Opens one set and prints its description with describeField. The whole description is built
// before anything is printed, so an exception while a snapshot is read leaves standard output free
// for the error object from main.
int loadSet(const QString& path, const QString& mode)
{
    // Chosen before the set is opened, so that it is in force during the load. Any mode other than
    // "lazy" counts as eager, including a misspelt one.
    if (mode == QLatin1String("lazy"))
        DataObjects::ParticleFieldMemoryManager::SetupMemoryManagerLimit(64, 1);
    else
        DataObjects::ParticleFieldMemoryManager::DisableMemoryManager();
    // Stays in scope until the description is finished, because in lazy mode snapshots are still
    // being read at that point.
    auto set = SetApi::C_ParticleFieldSet::Open(path);
    RTE::DummyActivityControl control;
    std::shared_ptr<ParticleField> field = set->LoadParticleField(control, nullptr);
    QJsonObject description = describeField(*field);
    // Only load output has this key. Descriptions in the manifest lack it, so a comparison has to
    // treat it separately.
    description.insert("setSize", int(set->getSize()));
    // The temporary byte array lives until the end of this statement, so the pointer stays valid
    // for the whole call. JSON text escapes control characters, so no zero byte can cut the output
    // short.
    std::fputs(QJsonDocument(description).toJson().constData(), stdout);
    return 0;
}
} // namespace

// Exit status: 0 for success, 1 for a manifest that could not be opened, 2 for a library
// exception, 64 for wrong arguments.
int main(int argc, char** argv)
{
    try
    {
        if (argc == 3 && std::strcmp(argv[1], "write") == 0)
            return writeSets(QString::fromLocal8Bit(argv[2]));
        if (argc == 4 && std::strcmp(argv[1], "load") == 0)
            return loadSet(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    catch (const RTE::Exception& e)
    {
        // Applies to writing as well as loading. The error goes to standard output, where a caller
        // expects JSON, and the status tells it apart from a description.
        std::fputs(QJsonDocument(QJsonObject{{"error", e.message()}}).toJson().constData(), stdout);
        return 2;
    }
    // Reached only when neither command matched in name and argument count. It goes to the error
    // stream, so standard output carries nothing but JSON.
    std::fputs("usage: particletool write DIR | load SET eager|lazy\n", stderr);
    return 64;
}
