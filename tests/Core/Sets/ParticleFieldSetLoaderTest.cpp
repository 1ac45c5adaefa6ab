// Loading particle fields from folders built byte by byte from the file layouts: current
// sets eagerly and lazily (file groups, snapshots out of file order, never-stored and
// empty snapshots, scalars, shapes, scales, bounds), old sets with their tracks converted,
// the load-once rule, cancellation, progress, and a failed load that keeps nothing.

#include "ParticleFieldSetLoadSupport.h"

#include "Core/Sets/C_ParticleFieldSet.h"

#include "Core/Common/ActivityControl.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldMemoryManager.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using namespace ParticleFieldSetLoadSupport;

namespace
{
using FieldPtr = std::shared_ptr<DataObjects::ParticleField>;

// Only the path is built here; the folder "particles" gets its files from writeHandSet or
// writeHandSetV1, which has to run before Open.
QString newSetPath()
{
    return TestSupport::makeTempFolder() + QStringLiteral("/particles");
}

// Every call brings its own control, so threads that call this together share nothing but the set.
FieldPtr load(const SetApi::C_ParticleFieldSet& set, RTE::I_ActivityFeedback* feedback = nullptr)
{
    RTE::DummyActivityControl control;
    return set.LoadParticleField(control, feedback);
}

// The six numbers are the minimum x, y, z followed by the maximum x, y, z, the order in which
// HandField keeps its boxes. The reference to an array of six makes the compiler reject any other
// length.
Math::BoundingBoxT<double> box(const double (&corners)[6])
{
    return {Math::Point3T<double>(corners[0], corners[1], corners[2]),
            Math::Point3T<double>(corners[3], corners[4], corners[5])};
}

// Used after a normal load and again after a repaired one, where a scale left over from the failed
// attempt would show.
void expectScales(const DataObjects::ParticleField& field, const HandField& f)
{
    EXPECT_EQ(field.m_scaleX, f.scaleX);
    EXPECT_EQ(field.m_scaleY, f.scaleY);
    EXPECT_EQ(field.m_scaleZ, f.scaleZ);
    EXPECT_EQ(field.m_scaleI, f.scaleI);
    EXPECT_EQ(field.m_scalarScales, f.scalarScales);
    EXPECT_EQ(field.m_scalarNames, f.scalarNames);
}

//! Loads once in each mode: false eager, true lazy.
class ParticleFieldSetLoaderModes : public ::testing::TestWithParam<bool>
{
};

// The parameter goes straight into MemoryManagerMode, so false has to keep the name Eager and true
// the name Lazy.
INSTANTIATE_TEST_SUITE_P(Loading, ParticleFieldSetLoaderModes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Lazy" : "Eager"; });

TEST_P(ParticleFieldSetLoaderModes, LoadsEveryByteOfTheHandBuiltSet)
{
    TestShape::registerOnce();
    // The mode has to be set before the load, because the field takes it over then, as the check
    // of IsMemoryManagerUsed below shows.
    const MemoryManagerMode mode(GetParam());
    const QString path = newSetPath();
    const HandField f = sampleField();
    writeHandSet(path, f);
    const auto set = SetApi::C_ParticleFieldSet::Open(path);

    const FieldPtr field = load(*set);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->GetParticleFieldMemory().IsMemoryManagerUsed(), GetParam());
    if (GetParam())
    {
        // Nothing but the position table was read: the counts come from it.
        for (const auto& info : field->GetParticleFieldMemory().GetSnapshotMemoryInfo())
            EXPECT_FALSE(info.loaded);
        EXPECT_EQ(field->ParticleCountPerSnapshot(), (std::vector<unsigned int>{3, 0, 1, 2}));
    }
    // Comparing the content makes a lazy field read its snapshots, so this has to come after the
    // checks that nothing is loaded yet.
    expectSnapshotsAs(*field, f);
    expectScales(*field, f);
    expectSameBox(field->GetMeasurementVolumeBounds(), box(f.measurement));
    expectSameBox(field->GetCalibrationVolumeBounds(), box(f.calibration));
    EXPECT_EQ(field->TrackCount(), 0u);
    // The raw count takes in the snapshot without particles: counts of 3, 0, 1 and 2 make four
    // snapshots.
    EXPECT_EQ(set->RawSnapshotCount(), 4u);

    // Loaded once: later calls hand out the same field.
    EXPECT_EQ(load(*set).get(), field.get());
}

TEST_P(ParticleFieldSetLoaderModes, NeverStoredSnapshotsLoadEmptyAndNumberedGroupsNeedThemEager)
{
    TestShape::registerOnce();
    const MemoryManagerMode mode(GetParam());
    struct Case
    {
        const char* name;
        bool groups;
    };
    for (const Case c : {Case{"group 0 only", false}, Case{"numbered groups", true}})
    {
        SCOPED_TRACE(c.name);
        const QString path = newSetPath();
        HandField f = sampleField();
        // Raw 2 gets no record, which leaves three records for four raw snapshots. In the case
        // without numbered groups raw 3 moves to group 0 as well, so that all records share one
        // file.
        f.snapshots[2].stored = false;
        if (!c.groups)
            f.snapshots[3].group = 0;
        writeHandSet(path, f);
        const auto set = SetApi::C_ParticleFieldSet::Open(path);
        // With a numbered group the eager load wants one record per raw snapshot: raw 0, 1 and 3
        // make 3 of 4, and it throws. With group 0 alone the same gap is accepted, and the lazy
        // mode accepts it in both cases.
        if (c.groups && !GetParam())
        {
            EXPECT_EQ(messageOf([&] { load(*set); }), QStringLiteral("Missing snapshots: 3 found but 4 required"));
            continue;
        }
        const FieldPtr field = load(*set);
        expectSnapshotsAs(*field, f);
    }
}

TEST_P(ParticleFieldSetLoaderModes, BoxesWithoutExtentTakeTheParticleBounds)
{
    TestShape::registerOnce();
    const MemoryManagerMode mode(GetParam());
    // The particles of the sample lie in [1, 11] x [1.25, 11.25] x [1.5, 11.5].
    const Math::BoundingBoxT<double> particles(Math::Point3T<double>(1, 1.25, 1.5),
                                               Math::Point3T<double>(11, 11.25, 11.5));
    const Math::BoundingBoxT<double> stored(Math::Point3T<double>(-1, -2, -3), Math::Point3T<double>(11, 22, 33));
    struct Case
    {
        const char* name;
        bool measurementFlat;
        bool calibrationFlat;
        Math::BoundingBoxT<double> measurement;
        Math::BoundingBoxT<double> calibration;
    };
    // The expected boxes show the order of the fallback. A flat measurement box takes the particle
    // bounds; a flat calibration box takes the measurement box, after that one has been settled.
    // So "calibration flat" ends with the stored box twice, and "both flat" with the particle
    // bounds twice.
    for (const Case& c :
         {Case{"both flat", true, true, particles, particles}, Case{"measurement flat", true, false, particles, stored},
          Case{"calibration flat", false, true, stored, stored}})
    {
        SCOPED_TRACE(c.name);
        const QString path = newSetPath();
        HandField f = sampleField();
        for (int i = 0; i < 6; ++i)
        {
            // The measurement value must be copied before the calibration value is overwritten. In
            // "calibration flat" the measurement box thus gets -1, -2, -3 to 11, 22, 33, and only
            // then does the calibration box shrink to the point 4, 4, 4.
            f.measurement[i] = c.measurementFlat ? 0.0 : f.calibration[i];
            if (c.calibrationFlat)
                f.calibration[i] = 4.0; // a point: no extent
        }
        writeHandSet(path, f);
        const auto set = SetApi::C_ParticleFieldSet::Open(path);
        const FieldPtr field = load(*set);
        expectSameBox(field->GetMeasurementVolumeBounds(), c.measurement);
        expectSameBox(field->GetCalibrationVolumeBounds(), c.calibration);
    }
}

TEST_P(ParticleFieldSetLoaderModes, CancellationLeavesOneEmptySnapshotForEveryLaterCall)
{
    TestShape::registerOnce();
    const MemoryManagerMode mode(GetParam());
    // Cancelled before the stages, or while they run.
    for (const int questions : {0, 1})
    {
        SCOPED_TRACE(questions);
        const QString path = newSetPath();
        writeHandSet(path, sampleField());
        const auto set = SetApi::C_ParticleFieldSet::Open(path);
        CancelAfter cancel(questions);
        const FieldPtr field = set->LoadParticleField(cancel, nullptr);
        ASSERT_TRUE(field);
        // A cancelled load returns a small stand-alone field and not null: one block with one
        // snapshot, although the set holds four raw snapshots.
        EXPECT_EQ(field->BlockCount(), 1u);
        EXPECT_EQ(field->SnapshotsPerBlockCount(), 1u);
        EXPECT_EQ(field->ScalarsCount(), 0u);
        EXPECT_EQ(field->ParticleCount(), 0u);
        // This call brings a control under which the other tests load the whole field, and still
        // it gets the empty one. Cancelling uses up the one load of a set object, while a load
        // that throws does not.
        EXPECT_EQ(load(*set).get(), field.get());
    }
}

TEST(ParticleFieldSetLoader, EagerProgressRisesPerGroupToItsShare)
{
    TestShape::registerOnce();
    const MemoryManagerMode mode(false);
    const QString path = newSetPath();
    writeHandSet(path, sampleField());
    const auto set = SetApi::C_ParticleFieldSet::Open(path);
    ProgressLog progress;
    load(*set, &progress);
    // Group 0 holds raw 0, 1 and 2, group 1 raw 3; every record reports.
    EXPECT_EQ(progress.values, (std::vector<double>{25, 50, 75, 75, 0, 0, 0, 25}));
}

TEST_P(ParticleFieldSetLoaderModes, FailedLoadKeepsNoFieldAndTheNextCallLoadsAgain)
{
    TestShape::registerOnce();
    const MemoryManagerMode mode(GetParam());
    struct Case
    {
        const char* name;
        QString file;
        bool eagerOnly;
        std::function<Bytes(Bytes)> damage;
        QString message;
    };
    // One path serves all cases, since the file names and the expected messages in the table
    // contain it. It must therefore exist before the table is built.
    const QString path = newSetPath();
    const HandField f = sampleField();
    writeHandSet(path, f);
    // Cutting 20 bytes is noticed only when snapshot data is read, so that case is limited to the
    // eager mode. The scales are read during the load in both modes; the changed word has the same
    // length, so only the attribute name differs.
    const std::vector<Case> cases = {
        {"snapshot file cut", path + QStringLiteral("/snapshots.bin"), true,
         [](Bytes b) { return b.left(b.size() - 20); }, QStringLiteral("Corrupt snapshot file #0 in set ") + path},
        {"scale without factor", path + QStringLiteral("/scales.xml"), false,
         [](Bytes b) { return b.replace("Factor=", "Faktor="); },
         QStringLiteral("Scale-node: Attribute 'Factor' is missing.")},
    };
    for (const Case& c : cases)
    {
        if (c.eagerOnly && GetParam())
            continue;
        SCOPED_TRACE(c.name);
        // The bytes are kept before the damage and written back later in this pass, so the next
        // case starts from a whole set again.
        const Bytes sound = readFile(c.file);
        writeFile(c.file, c.damage(sound));
        // Each case needs its own set object: one that has loaded would hand out its kept field
        // and never reach the damaged file.
        const auto set = SetApi::C_ParticleFieldSet::Open(path);
        EXPECT_EQ(messageOf([&] { load(*set); }), c.message);
        // A failed load hands out no partial field: after the repair the same object loads
        // the whole field.
        writeFile(c.file, sound);
        const FieldPtr field = load(*set);
        expectSnapshotsAs(*field, f);
        expectScales(*field, f);
    }
}

TEST(ParticleFieldSetLoader, LazyAccessReportsACutSnapshotFileEveryTime)
{
    TestShape::registerOnce();
    const MemoryManagerMode mode(true);
    const QString path = newSetPath();
    const HandField f = sampleField();
    const HandLayout layout = writeHandSet(path, f);
    // Raw 0 lies first in "snapshots.bin"; cut inside its particles.
    const QString snapshots = path + QStringLiteral("/snapshots.bin");
    // The cut leaves the 24 bytes in front of the particles and 40 bytes of particle data: one
    // whole particle of 32 bytes and 8 bytes of the second, where raw 0 has three.
    writeFile(snapshots, readFile(snapshots).left(layout.snapshotOffsets[0] + 24 + 40));
    const auto set = SetApi::C_ParticleFieldSet::Open(path);
    // The load itself succeeds, because a lazy load does not read the snapshot data. The error
    // appears on access, and only for the damaged file: block 1, snapshot 1 is raw 3, which lies
    // in the file of group 1.
    const FieldPtr field = load(*set);
    const QString expected = QStringLiteral("Corrupt snapshot file #0 in set ") + path;
    EXPECT_EQ(messageOf([&] { field->GetSnapshot(0, 0); }), expected);
    EXPECT_EQ(messageOf([&] { field->GetSnapshot(0, 0); }), expected) << "the snapshot stays unloaded";
    // The other group is sound.
    EXPECT_EQ(field->GetSnapshot(1, 1).GetParticleCount(), 2u);
}

TEST(ParticleFieldSetLoader, LazySnapshotsComeWithScalarsAndShapesAndComeBackAfterUnloading)
{
    TestShape::registerOnce();
    const MemoryManagerMode mode(true);
    const QString path = newSetPath();
    const HandField f = sampleField();
    writeHandSet(path, f);
    const auto set = SetApi::C_ParticleFieldSet::Open(path);
    const FieldPtr field = load(*set);
    // This access makes the lazy field read raw 0, and its scalars and shapes must arrive together
    // with the particles.
    const DataObjects::ParticleSnapshot& snapshot = field->GetSnapshot(0, 0);
    EXPECT_EQ(snapshot.dataScalars(1), f.snapshots[0].scalars[1]);
    ASSERT_TRUE(snapshot.HasShape(1));
    EXPECT_EQ(snapshot.GetShape(1)->Serialize(), f.snapshots[0].shapes[1]);
    // Takes the raw index. The reference taken above is not read after this call, as the field has
    // dropped the data behind it; the comparison at the end fetches each snapshot anew.
    field->GetParticleFieldMemory().ClearSnapshot(0);
    EXPECT_FALSE(field->GetParticleFieldMemory().GetSnapshotMemoryInfo()[0].loaded);
    expectSnapshotsAs(*field, f);
}

TEST(ParticleFieldSetLoader, ConcurrentCallsWaitForTheFirstAndShareItsField)
{
    TestShape::registerOnce();
    const MemoryManagerMode mode(false);
    const QString path = newSetPath();
    writeHandSet(path, sampleField());
    const auto set = SetApi::C_ParticleFieldSet::Open(path);
    // The vector has its full size before the threads start and is not resized while they run, so
    // the reference each thread holds to its own element stays valid.
    std::vector<FieldPtr> fields(4);
    std::vector<std::thread> threads;
    for (FieldPtr& field : fields)
        threads.emplace_back([&set, &field] {
            // An exception that leaves a thread's function ends the whole program through
            // std::terminate, so it is turned into a test failure here.
            try
            {
                field = load(*set);
            }
            catch (const std::exception& e)
            {
                ADD_FAILURE() << e.what();
            }
        });
    // All threads must be joined before their results are read, and before the set and the mode go
    // out of scope.
    for (std::thread& thread : threads)
        thread.join();
    for (const FieldPtr& field : fields)
    {
        ASSERT_TRUE(field);
        EXPECT_EQ(field.get(), fields[0].get());
    }
    EXPECT_EQ(fields[0]->ParticleCount(), 6u);
}

TEST(ParticleFieldSetLoader, LoadersRefuseIndicesOutsideThePositionTable)
{
    TestShape::registerOnce();
    const QString path = newSetPath();
    writeHandSet(path, sampleField());
    const auto set = SetApi::C_ParticleFieldSet::Open(path);
    load(*set);
    // The table has the entries 0 to 3, so 4 is the first index outside it. The snapshot is made
    // for the two scalars of the sample.
    DataObjects::ParticleSnapshot snapshot(2);
    EXPECT_EQ(messageOf([&] {
                  set->LoadSnapshot(snapshot, 4, {true, true}, true);
              }),
              QStringLiteral("Invalid snapshot index"));
    DataObjects::ParticleSnapshotV1 old(4, 0.0);
    EXPECT_EQ(messageOf([&] { set->LoadSnapshotV1(old, 4); }), QStringLiteral("Invalid snapshot index"));
    // Inside the table the loader fills the snapshot with what the active flags ask for.
    set->LoadSnapshot(snapshot, 0, {false, true}, false);
    // The flags asked for scalar 1 only and the last argument left the shapes out. Scalar 0
    // therefore stays empty, and particle 1 has no shape here although the set stores one for it.
    EXPECT_EQ(snapshot.GetParticleCount(), 3u);
    EXPECT_EQ(snapshot.dataScalars(1), (std::vector<float>{-1.0f, -2.0f, -3.0f}));
    EXPECT_TRUE(std::as_const(snapshot).dataScalars(0).empty());
    EXPECT_FALSE(snapshot.HasShape(1));
}

// ------------------------------------------------------------------------------------------
// Old sets

class ParticleFieldSetLoaderOld : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(Loading, ParticleFieldSetLoaderOld, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Lazy" : "Eager"; });

TEST_P(ParticleFieldSetLoaderOld, ConvertsSnapshotsAndTracks)
{
    const MemoryManagerMode mode(GetParam());
    using DataObjects::Particle;
    constexpr unsigned int None = Particle::InvalidParticleIndex;
    // One row per particle; previous and next are indices within the neighbouring snapshots. Track
    // 0 runs through index 0 of snapshot 0, index 1 of snapshot 1 and index 0 of snapshot 2, so
    // its middle particle has 0 on both sides. Track 1 begins in snapshot 1 at index 0 and goes on
    // to index 1.
    struct Expected
    {
        unsigned int snapshot;
        unsigned int index;
        float x;
        float intensity;
        unsigned long long track;
        unsigned int previous;
        unsigned int next;
    };
    // clang-format off
    const std::vector<Expected> expected = {
        {0, 0, 1.0f, 10, 0, None, 1}, {0, 1, 7.0f, 70, Particle::InvalidTrackId, None, None},
        {1, 0, 4.0f, 20, 1, None, 1}, {1, 1, 1.5f, 11, 0, 0, 0},
        {2, 0, 2.0f, 12, 0, 1, None}, {2, 1, 4.5f, 21, 1, 0, None},
    };
    // clang-format on
    struct Case
    {
        const char* name;
        std::vector<uint32_t> groups;
        bool emptyBox;
    };
    for (const Case& c : {Case{"one file", {}, false}, Case{"snapshot 1 in group 1", {0, 0, 1}, true}})
    {
        SCOPED_TRACE(c.name);
        const QString path = newSetPath();
        HandFieldV1 f = sampleFieldV1();
        f.groups = c.groups;
        if (c.emptyBox)
        {
            // The limits of a default box are written on every axis, so the stored box counts as
            // empty and the loader has to work out the bounds itself.
            const Math::BoundingBoxT<float> empty;
            for (int i = 0; i < 3; ++i)
            {
                f.box[i] = empty.GetMin().x;
                f.box[i + 3] = empty.GetMax().x;
            }
        }
        writeHandSetV1(path, f);
        const auto set = SetApi::C_ParticleFieldSet::Open(path);
        const FieldPtr field = load(*set);
        // Old sets know no blocks: each old snapshot becomes a block with a single snapshot.
        ASSERT_EQ(field->BlockCount(), 3u);
        ASSERT_EQ(field->SnapshotsPerBlockCount(), 1u);
        EXPECT_EQ(field->TrackCount(), 2u);
        // The fraction is in units of 1e-12 seconds, so both parts together give 100.0, 100.5 and
        // 101.0.
        for (unsigned int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(field->GetSnapshotTimeStamp(i, 0).GetSecondsSinceEpoch() +
                                 field->GetSnapshotTimeStamp(i, 0).GetSecondsFraction() * 1e-12,
                             100.0 + 0.5 * i);
        for (const Expected& e : expected)
        {
            SCOPED_TRACE(std::to_string(e.snapshot) + "/" + std::to_string(e.index));
            const DataObjects::Particle p = field->GetSnapshot(e.snapshot, 0).GetParticle(e.index);
            EXPECT_EQ(p.GetX(), e.x);
            EXPECT_EQ(p.GetIntensity(), e.intensity);
            EXPECT_EQ(p.GetTrackId(), e.track);
            EXPECT_EQ(p.GetPreviousParticleIndex(), e.previous);
            EXPECT_EQ(p.GetNextParticleIndex(), e.next);
        }
        // The bounds computed for an empty box cover the particles on tracks only. In x these are
        // 1, 4, 1.5, 2 and 4.5, which gives 1 to 4.5; the particle without a track at x = 7 does
        // not widen the box.
        const Math::BoundingBoxT<double> bounds =
            c.emptyBox
                ? Math::BoundingBoxT<double>(Math::Point3T<double>(1, 2, 3), Math::Point3T<double>(4.5, 5.5, 6.5))
                : Math::BoundingBoxT<double>(Math::Point3T<double>(0, 0, 0), Math::Point3T<double>(5, 6, 7));
        expectSameBox(field->GetMeasurementVolumeBounds(), bounds);
        expectSameBox(field->GetCalibrationVolumeBounds(), bounds);
        EXPECT_EQ(field->m_scaleX.getFactor(), 2.0);
        // Converted snapshots stay loaded; one the field unloads comes back whole.
        field->GetParticleFieldMemory().ClearSnapshot(1);
        EXPECT_EQ(field->GetSnapshot(1, 0).GetParticleCount(), 2u);
        EXPECT_EQ(field->GetSnapshot(1, 0).GetParticle(1).GetX(), 1.5f);
    }
}
} // namespace
