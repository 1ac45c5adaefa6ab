// Converting sets of the old particle model (information versions 1 and 0) into sets of
// the current layout: what the new set holds, what happens to the old one, and a new set
// whose store fails.

#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/ParticleFieldSetRecords.h"

#include "ParticleFieldSetTestFolder.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"

#include "Utils/QtPrinters.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

#include <map>

using namespace ParticleSetTests;
using SetApi::C_ParticleFieldSet;

namespace
{
using Box = Math::BoundingBoxT<double>;

//! Four snapshots of an old-model field: three tracks and an untracked-free layout.
void storeOldSet(const QString& path)
{
    // Each track is filled before the next one is created, so no track reference is used after a
    // later CreateNewTrack call. Keep that order when adding tracks.
    DataObjects::ParticleFieldManagerV1 field(4, 0.25, 1.5);
    DataObjects::ParticleTrackV1& t0 = field.CreateNewTrack(0);
    for (int i = 0; i < 3; ++i)
        field.AppendParticleToTrack(t0, float(i), -1.0f, 2.0f, 10.0f + i);
    DataObjects::ParticleTrackV1& t1 = field.CreateNewTrack(1);
    for (int i = 0; i < 3; ++i)
        field.AppendParticleToTrack(t1, 7.0f, float(-i), 0.5f, 20.0f);
    DataObjects::ParticleTrackV1& t2 = field.CreateNewTrack(2);
    field.AppendParticleToTrack(t2, 3.0f, 3.0f, 3.0f, 30.0f);
    // The box is set by hand and is not the hull of the particles: the second track lies at 7,
    // beyond the upper limit of 5. A box recomputed from the particles would therefore differ from
    // this one.
    field.SetVolumeBounds(Math::BoundingBoxT<float>(Math::Point3T<float>(-5, -5, -5), Math::Point3T<float>(5, 5, 5)));
    C_ParticleFieldSet::Store(path, field, 0);
}

//! Every file below the folder with its bytes.
std::map<QString, QByteArray> contents(const QString& folder)
{
    // Keyed by full path, the map has a fixed order whatever order the iterator delivers, so two
    // readings of the same folder compare with a single ==. Readings of two different folders
    // would not match, because their paths differ.
    std::map<QString, QByteArray> files;
    // Hidden files and subfolders are included so that a stray file left behind by a conversion
    // also counts as a change.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString file = it.next();
        files[file] = readFile(file);
    }
    // The .set file lies beside the folder, where the iterator does not reach it, so it is added
    // separately.
    files[folder + QStringLiteral(".set")] = readFile(folder + QStringLiteral(".set"));
    return files;
}

std::shared_ptr<DataObjects::ParticleField> load(const C_ParticleFieldSet& set)
{
    return set.LoadParticleField(RTE::DummyActivityControl(), nullptr);
}

//! Same blocks, particles, times and tracks.
void expectSameField(const DataObjects::ParticleField& actual, const DataObjects::ParticleField& expected)
{
    // The counts must match before the loops start, because the loops take their limits from
    // expected and index actual with them. A failed ASSERT leaves just this helper; the calling
    // test runs on.
    ASSERT_EQ(actual.BlockCount(), expected.BlockCount());
    ASSERT_EQ(actual.SnapshotsPerBlockCount(), expected.SnapshotsPerBlockCount());
    for (unsigned int b = 0; b < expected.BlockCount(); ++b)
        for (unsigned int s = 0; s < expected.SnapshotsPerBlockCount(); ++s)
        {
            // The trace names the block; the snapshot index s is not part of the message.
            SCOPED_TRACE(b);
            EXPECT_EQ(actual.GetSnapshotTime(b, s), expected.GetSnapshotTime(b, s));
            // Copying the particles into vectors lets one comparison cover count, order and
            // values, even when the two snapshots differ in length.
            std::vector<DataObjects::Particle> a;
            std::vector<DataObjects::Particle> e;
            const DataObjects::ParticleSnapshot& as = actual.GetSnapshot(b, s);
            for (unsigned int p = 0; p < as.GetParticleCount(); ++p)
                a.push_back(as.GetParticle(p));
            const DataObjects::ParticleSnapshot& es = expected.GetSnapshot(b, s);
            for (unsigned int p = 0; p < es.GetParticleCount(); ++p)
                e.push_back(es.GetParticle(p));
            EXPECT_EQ(a, e);
        }
    EXPECT_EQ(actual.GetTrackInfo(), expected.GetTrackInfo());
}
} // namespace

TEST(ParticleFieldSetConversion, OldSetBecomesACurrentSetAndStaysAsItWas)
{
    const QString oldPath = newSetPath(QStringLiteral("old"));
    storeOldSet(oldPath);
    // Read before the conversion and compared right after it, before either set is opened, so that
    // a difference points to the conversion and not to the later reading.
    const auto before = contents(oldPath);
    const QString newPath = newSetPath(QStringLiteral("new"));

    C_ParticleFieldSet::ConvertParticleFieldSetFromOldToRecentVersion(oldPath, newPath, Box());

    EXPECT_EQ(contents(oldPath), before);
    const auto oldSet = C_ParticleFieldSet::Open(oldPath);
    const auto newSet = C_ParticleFieldSet::Open(newPath);
    EXPECT_EQ(newSet->ReadInfoVersion(), 2);
    EXPECT_FALSE(newSet->IsCorrupt());
    // Each of the four old snapshots becomes a block of its own: 4 blocks of 1 snapshot.
    EXPECT_EQ(newSet->getSize(), 4u);
    EXPECT_EQ(newSet->SnapshotsPerBlockCount(), 1u);
    EXPECT_EQ(newSet->TrackCount(), 3u);
    const auto oldField = load(*oldSet);
    const auto newField = load(*newSet);
    // Both pointers are dereferenced from here on, so a null one has to end the test.
    ASSERT_TRUE(oldField && newField);
    // The reference is the old set read through the same loader, so both sides are current-model
    // fields and can be compared through one interface.
    expectSameField(*newField, *oldField);
    // Without a box given, the new set keeps the box the loader gave the field.
    EXPECT_EQ(newSet->GetMeasurementVolumeBounds().GetMin(), oldField->GetMeasurementVolumeBounds().GetMin());
    EXPECT_EQ(newSet->GetMeasurementVolumeBounds().GetMax(), oldField->GetMeasurementVolumeBounds().GetMax());
}

TEST(ParticleFieldSetConversion, VersionZeroSetKeepsTheGivenBox)
{
    const QString oldPath = newSetPath(QStringLiteral("old"));
    storeOldSet(oldPath);
    // The oldest form: the 32-byte head with version 0 and no box.
    QByteArray head = readFile(oldPath + QStringLiteral("/info.bin")).left(32);
    // The first four bytes hold the version as a 32-bit integer; the other 28 bytes of the head
    // stay as stored.
    head.replace(0, 4, Bytes().i32(0).bytes());
    writeFile(oldPath + QStringLiteral("/info.bin"), head);

    // The limits are exact in float as well as in double (1.5 and 6.25 are sums of powers of two),
    // so they survive the narrowing to float in the old info.bin and the exact comparisons at the
    // end can hold. A limit such as 0.1 would change when narrowed.
    const Box given(Math::Point3T<double>(-1.5, -2, -3), Math::Point3T<double>(4, 5, 6.25));
    const QString newPath = newSetPath(QStringLiteral("new"));
    C_ParticleFieldSet::ConvertParticleFieldSetFromOldToRecentVersion(oldPath, newPath, given);

    const float box[6] = {-1.5f, -2, -3, 4, 5, 6.25f};
    // In this case the conversion does alter the old set: the box is appended to info.bin as six
    // floats, minimum first, so the file grows from 32 to 32 + 6 * 4 = 56 bytes.
    EXPECT_EQ(
        readFile(oldPath + QStringLiteral("/info.bin")).toHex(' '),
        (head + Bytes().f32(box[0]).f32(box[1]).f32(box[2]).f32(box[3]).f32(box[4]).f32(box[5]).bytes()).toHex(' '));
    EXPECT_EQ(C_ParticleFieldSet::Open(oldPath)->ReadInfoVersion(), 0);
    const auto newSet = C_ParticleFieldSet::Open(newPath);
    EXPECT_EQ(newSet->getSize(), 4u);
    EXPECT_EQ(newSet->GetMeasurementVolumeBounds().GetMin(), given.GetMin());
    EXPECT_EQ(newSet->GetMeasurementVolumeBounds().GetMax(), given.GetMax());
}

TEST(ParticleFieldSetConversion, OverwritesASetAtTheNewPath)
{
    const QString oldPath = newSetPath(QStringLiteral("old"));
    storeOldSet(oldPath);
    const QString newPath = newSetPath(QStringLiteral("existing"));
    // The values 7, 2 and 1 differ from the 4, 1 and 0 expected after the conversion, so anything
    // left over from this set would show.
    C_ParticleFieldSet::Store(newPath, DataObjects::ParticleField(7, 2, 1), 0);
    ASSERT_EQ(C_ParticleFieldSet::Open(newPath)->getSize(), 7u);

    C_ParticleFieldSet::ConvertParticleFieldSetFromOldToRecentVersion(oldPath, newPath, Box());
    const auto newSet = C_ParticleFieldSet::Open(newPath);
    EXPECT_EQ(newSet->getSize(), 4u);
    EXPECT_EQ(newSet->SnapshotsPerBlockCount(), 1u);
    EXPECT_EQ(newSet->ScalarsCount(), 0u);
    EXPECT_FALSE(newSet->IsCorrupt());
}

TEST(ParticleFieldSetConversion, AFailedStoreLeavesTheNewSetUnfinished)
{
    const QString oldPath = newSetPath(QStringLiteral("old"));
    storeOldSet(oldPath);
    // A folder where the track file must go: the store fails part-way, while an empty
    // field could still be written over the folder.
    const QString newPath = newSetPath(QStringLiteral("new"));
    // mkpath creates the missing parents too, so the conversion meets a set folder that already
    // exists.
    QDir().mkpath(newPath + QStringLiteral("/tracks.bin"));

    EXPECT_THROW(C_ParticleFieldSet::ConvertParticleFieldSetFromOldToRecentVersion(oldPath, newPath, Box()),
                 RTE::Exception);
    // Closing the new set did not complete the folder as an empty set.
    const auto newSet = C_ParticleFieldSet::Open(newPath);
    // Opening the unfinished set does not throw; its state shows in IsCorrupt, and the exception
    // comes with the attempt to load the field.
    EXPECT_TRUE(newSet->IsCorrupt());
    EXPECT_THROW(load(*newSet), RTE::Exception);
}

TEST(ParticleFieldSetConversion, MissingOldSetIsReported)
{
    const QString newPath = newSetPath(QStringLiteral("new"));
    // Two ways of having no old set are tried: an empty path, and a fresh path at which nothing
    // was stored.
    EXPECT_THROW(C_ParticleFieldSet::ConvertParticleFieldSetFromOldToRecentVersion(QString(), newPath, Box()),
                 RTE::VerificationFailed);
    EXPECT_THROW(C_ParticleFieldSet::ConvertParticleFieldSetFromOldToRecentVersion(newSetPath(), newPath, Box()),
                 RTE::VerificationFailed);
    // A refused conversion must leave no parameter file at the new path, so the old set has to be
    // verified before the new one is created.
    EXPECT_FALSE(QFileInfo::exists(newPath + QStringLiteral(".set")));
}
