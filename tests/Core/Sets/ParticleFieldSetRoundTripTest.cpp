// The round-trip table of particle-field sets: a field is stored (in one call, through
// delayed snapshot storage, as an old-model field, or changed afterwards by adding and
// removing scalars) and loaded back eagerly and lazily by a fresh set object; the loaded
// field must hold the same particles with their tracks and links, scalars, shapes, times,
// tracks, scales, attributes and bounds as the field that was meant to be stored.

#include "ParticleFieldSetLoadSupport.h"

#include "Core/Sets/C_ParticleFieldSet.h"

#include "Core/Common/ActivityControl.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace ParticleFieldSetLoadSupport;

namespace
{
using FieldPtr = std::unique_ptr<DataObjects::ParticleField>;

//! How the sample field is made.
struct Shape
{
    // The raw snapshots number blocks times snapshotsPerBlock, and raw index r means block r /
    // snapshotsPerBlock, snapshot r % snapshotsPerBlock. The table rows change single fields and
    // rely on these defaults for the rest.
    unsigned int blocks = 3;
    unsigned int snapshotsPerBlock = 1;
    unsigned int scalars = 2;
    // Links particle 0 of each raw snapshot to particle 0 of the one before it, where that one has
    // particles.
    bool tracks = true;
    //! Every third raw snapshot without particles.
    bool emptySnapshots = false;
    //! Every snapshot with the same particle count, so that file sizes are known.
    bool uniform = false;
    //! Give the second particle of raw snapshot 0 a shape.
    bool shape = true;
};

// twoSnapshotGroup computes file sizes from this count, so it must stay the count makeField uses
// for uniform fields.
constexpr unsigned int UniformCount = 3;

// Each value names its place: raw 2, particle 1, scalar 1 gives 211.25. Values stay distinct as
// long as particle and scalar indices are below 10, and makeField makes at most four particles per
// snapshot. The quarter is exact in a float, so the values can be compared without a tolerance.
float valueOf(unsigned int raw, unsigned int particle, unsigned int scalar)
{
    return static_cast<float>(raw * 100 + particle * 10 + scalar) + 0.25f;
}

//! A deterministic field: particles, scalars, a shape, tracks of consecutive snapshots,
//! times, scales, scalar names, global and block attributes and both boxes.
FieldPtr makeField(const Shape& s)
{
    TestShape::registerOnce();
    auto field = std::make_unique<DataObjects::ParticleField>(s.blocks, s.snapshotsPerBlock, 0.125, 0.001, 1.7e9 + 0.5,
                                                              s.scalars);
    // Each axis gets a different factor, offset and label, so that scales swapped on the way
    // through the files would show.
    field->m_scaleX = Hn::LinearScale(0.5, 1.0, QStringLiteral("mm"), QStringLiteral("X"));
    field->m_scaleY = Hn::LinearScale(0.25, -1.0, QStringLiteral("mm"), QStringLiteral("Y"));
    field->m_scaleZ = Hn::LinearScale(2.0, 0.0, QStringLiteral("mm"), QStringLiteral("Z"));
    field->m_scaleI = Hn::LinearScale(1.0, 0.0, QStringLiteral("counts"), QStringLiteral("I"));
    for (unsigned int k = 0; k < s.scalars; ++k)
    {
        field->m_scalarNames[k] = QStringLiteral("Scalar %1").arg(k);
        field->m_scalarScales[k] = Hn::LinearScale(1.0 + k, 0.5, QStringLiteral("m/s"), QStringLiteral("s%1").arg(k));
    }
    field->m_attributes.setValue<QString>("Campaign", QStringLiteral("round trip"));
    field->m_attributes.setValue<double>("Temperature", 21.5);
    for (unsigned int b = 0; b < s.blocks; ++b)
        field->m_blockAttributes[b].setValue<QString>("BlockName", QStringLiteral("block %1").arg(b));
    // Both boxes have an extent, so the loader keeps them and does not replace them by other
    // bounds. They differ by 1 on every side, which makes a swap visible.
    field->SetMeasurementVolumeBounds(
        Math::BoundingBoxT<double>(Math::Point3T<double>(-10, -20, -30), Math::Point3T<double>(10, 20, 30)));
    field->SetCalibrationVolumeBounds(
        Math::BoundingBoxT<double>(Math::Point3T<double>(-11, -21, -31), Math::Point3T<double>(11, 21, 31)));

    const unsigned int count = s.blocks * s.snapshotsPerBlock;
    // The raw snapshots must be filled in ascending order, because a tracked particle is appended
    // to one that already exists in the snapshot before.
    for (unsigned int r = 0; r < count; ++r)
    {
        const unsigned int b = r / s.snapshotsPerBlock;
        const unsigned int j = r % s.snapshotsPerBlock;
        // Raw 1, 4, 7 and so on stay empty.
        const bool empty = s.emptySnapshots && r % 3 == 1;
        // Without uniform the counts run 2, 3, 4, 2, 3, 4. They never fall below 2 in a filled
        // snapshot, so raw 0 has the second particle that carries the shape.
        const unsigned int n = empty ? 0 : (s.uniform ? UniformCount : 2 + r % 3);
        const auto scalarsOf = [&](unsigned int i) {
            std::vector<float> values;
            for (unsigned int k = 0; k < s.scalars; ++k)
                values.push_back(valueOf(r, i, k));
            return values;
        };
        // The coordinates are multiples of 1/8 and thus exact in a float: raw 2, particle 1 lies
        // at 2.125, -2.125, 4.25 with intensity 102.125.
        const auto particleOf = [&](unsigned int i) {
            const float base = static_cast<float>(r) + 0.125f * static_cast<float>(i);
            return DataObjects::Particle(base, -base, base * 2.0f, 100.0f + base);
        };
        // The test for r > 0 also keeps r - 1 from wrapping around. With empty snapshots raw 2
        // follows the empty raw 1 and starts without a link, raw 3 is linked to raw 2, and raw 5
        // again has nothing to follow.
        const bool previousFilled = r > 0 && !(s.emptySnapshots && (r - 1) % 3 == 1);
        for (unsigned int i = 0; i < n; ++i)
        {
            std::shared_ptr<DataObjects::I_ParticleShape> shape;
            if (s.shape && r == 0 && i == 1)
                shape = std::make_shared<TestShape>(QByteArray("a shape", 7));
            // Particle 0 is appended first, so the linked particle gets index 0 and the next
            // snapshot can link to index 0 in turn.
            if (s.tracks && i == 0 && previousFilled)
            {
                // The predecessor may lie in the block before: with one snapshot per block, raw 2
                // is linked to block 1, snapshot 0.
                const unsigned int pb = (r - 1) / s.snapshotsPerBlock;
                const unsigned int pj = (r - 1) % s.snapshotsPerBlock;
                field->AppendParticleToParticle(pb, pj, 0, particleOf(i), scalarsOf(i), shape);
            }
            else
            {
                field->AppendParticleToSnapshot(b, j, particleOf(i), scalarsOf(i), shape);
            }
        }
    }
    return field;
}

//! What a fresh set object loads, compared in full with the expected field.
void expectSameField(const DataObjects::ParticleField& actual, const DataObjects::ParticleField& expected,
                     bool compareAttributes = true)
{
    // The loops below run over the expected sizes and index the loaded field with them, so a
    // mismatch has to stop here. An ASSERT leaves only this function; the calling test goes on
    // with its next statement.
    ASSERT_EQ(actual.BlockCount(), expected.BlockCount());
    ASSERT_EQ(actual.SnapshotsPerBlockCount(), expected.SnapshotsPerBlockCount());
    ASSERT_EQ(actual.ScalarsCount(), expected.ScalarsCount());
    for (unsigned int b = 0; b < expected.BlockCount(); ++b)
    {
        for (unsigned int j = 0; j < expected.SnapshotsPerBlockCount(); ++j)
        {
            SCOPED_TRACE("snapshot " + std::to_string(b) + "/" + std::to_string(j));
            const DataObjects::ParticleSnapshot& e = expected.GetSnapshot(b, j);
            const DataObjects::ParticleSnapshot& a = actual.GetSnapshot(b, j);
            EXPECT_EQ(a.GetTimeStamp(), e.GetTimeStamp());
            ASSERT_EQ(a.GetParticleCount(), e.GetParticleCount());
            for (unsigned int i = 0; i < e.GetParticleCount(); ++i)
            {
                const DataObjects::Particle& pa = a.GetParticle(i);
                const DataObjects::Particle& pe = e.GetParticle(i);
                EXPECT_EQ(pa, pe) << i;
                // Track id and links are checked on their own, so the result does not depend on
                // what the == of Particle takes in.
                EXPECT_EQ(pa.GetTrackId(), pe.GetTrackId()) << i;
                EXPECT_EQ(pa.GetPreviousParticleIndex(), pe.GetPreviousParticleIndex()) << i;
                EXPECT_EQ(pa.GetNextParticleIndex(), pe.GetNextParticleIndex()) << i;
                for (unsigned int k = 0; k < expected.ScalarsCount(); ++k)
                {
                    EXPECT_EQ(a.GetScalar(i, k), e.GetScalar(i, k)) << "particle " << i << " scalar " << k;
                }
                // Both sides must agree before the shapes are used, since GetShape is dereferenced
                // on the loaded snapshot as well.
                ASSERT_EQ(a.HasShape(i), e.HasShape(i)) << i;
                if (e.HasShape(i))
                {
                    EXPECT_EQ(a.GetShape(i)->Serialize(), e.GetShape(i)->Serialize()) << i;
                }
            }
        }
    }
    EXPECT_EQ(actual.GetTrackInfo(), expected.GetTrackInfo());
    EXPECT_EQ(actual.m_scaleX, expected.m_scaleX);
    EXPECT_EQ(actual.m_scaleY, expected.m_scaleY);
    EXPECT_EQ(actual.m_scaleZ, expected.m_scaleZ);
    EXPECT_EQ(actual.m_scaleI, expected.m_scaleI);
    EXPECT_EQ(actual.m_scalarScales, expected.m_scalarScales);
    EXPECT_EQ(actual.m_scalarNames, expected.m_scalarNames);
    expectSameBox(actual.GetMeasurementVolumeBounds(), expected.GetMeasurementVolumeBounds());
    expectSameBox(actual.GetCalibrationVolumeBounds(), expected.GetCalibrationVolumeBounds());
    // The converted old field is compared without attributes, because its own already contain what
    // loading the old set added.
    if (!compareAttributes)
        return;
    // Loading adds the set's own attributes; every stored one comes back with its value
    // (attribute streams keep scalar values as text).
    for (const DataObjects::Attribute& attribute : expected.m_attributes.toStdVector())
    {
        EXPECT_EQ(actual.m_attributes.attributeValue(attribute.name).toString(), attribute.value.toString())
            << attribute.name;
    }
    // The loop indexes the loaded block attributes by the expected size, so the sizes have to
    // match first.
    ASSERT_EQ(actual.m_blockAttributes.size(), expected.m_blockAttributes.size());
    for (std::size_t b = 0; b < expected.m_blockAttributes.size(); ++b)
    {
        for (const DataObjects::Attribute& attribute : expected.m_blockAttributes[b].toStdVector())
        {
            EXPECT_EQ(actual.m_blockAttributes[b].attributeValue(attribute.name).toString(), attribute.value.toString())
                << "block " << b << " " << attribute.name;
        }
    }
}

struct RoundTrip
{
    // It becomes part of the test name, so it must be unique in the table and consist of letters
    // and digits.
    const char* name;
    Shape shape;
    //! Stores the sample field (made by makeField(shape), which it may consume) at the path.
    std::function<void(const QString& path, const Shape& shape)> store;
    //! The field the set must load; the sample field when empty.
    std::function<FieldPtr(const Shape& shape)> expected;
    //! The snapshot files the store must produce: groups 0 ... groups - 1 (0: not checked).
    unsigned int groups = 0;
};

// A maximum of 0 puts all snapshots into one group, as the rows with whole(0) expect; any other
// value lets the store begin further groups.
void storeWhole(const QString& path, const Shape& shape, unsigned long long maxFileSize)
{
    const FieldPtr field = makeField(shape);
    SetApi::C_ParticleFieldSet::Store(path, *field, maxFileSize);
}

//! Delayed storage: the raw snapshots in the given order (others never written), then
//! FinishParticleFieldWriter(finishBlocks) when it is not 0, else Close.
void storeDelayed(const QString& path, const Shape& shape, const std::vector<unsigned int>& order,
                  unsigned int finishBlocks)
{
    // The later write calls name only a block and a snapshot, so the particles have to come from
    // this field, and it must live until Close. It is declared before the set and therefore
    // destroyed after it.
    const FieldPtr field = makeField(shape);
    auto set = SetApi::C_ParticleFieldSet::Create(path, QString());
    set->WriteParticleFieldWithDelayedSnapshotStorage(*field, 0);
    for (const unsigned int r : order)
        set->WriteParticleFieldSnapshot(r / shape.snapshotsPerBlock, r % shape.snapshotsPerBlock);
    // Finishing with a block count shortens the set to that many blocks. Close follows in both
    // cases, so the set is closed before a fresh object opens the path.
    if (finishBlocks != 0)
        set->FinishParticleFieldWriter(finishBlocks);
    set->Close();
}

//! The sample field with only the given raw snapshots written and the first `blocks` kept.
FieldPtr expectedDelayed(Shape shape, const std::set<unsigned int>& written, unsigned int blocks)
{
    // The shape is a copy, so the row keeps its own block count. A shorter sample field equals the
    // beginning of a longer one, because its particles and scalars depend on the raw index and not
    // on the number of blocks.
    shape.blocks = blocks;
    FieldPtr field = makeField(shape);
    for (unsigned int r = 0; r < blocks * shape.snapshotsPerBlock; ++r)
    {
        if (written.count(r) != 0)
            continue;
        // Never written: no particles, and the time of a snapshot that was never stored.
        DataObjects::ParticleSnapshot& snapshot =
            field->GetDirectSnapshotAccess(r / shape.snapshotsPerBlock, r % shape.snapshotsPerBlock);
        snapshot.clear();
        snapshot.SetTimeStamp(RTE::TimeStamp());
    }
    return field;
}

//! The largest first group that holds two uniform snapshots: the 16-byte head, the first
//! snapshot's 24-byte record and particles, and the data size (particles and scalars) of
//! the second, which the group rule adds to the file's current size.
unsigned long long twoSnapshotGroup(const Shape& shape)
{
    // With two scalars this is 16 + 24 + 96 + 120 = 256 bytes, with one scalar 16 + 24 + 96 + 108
    // = 244. Scalars count only in the last term: they enter the test for the next snapshot but
    // not the size the snapshot file already has.
    return 16 + 24 + 32ULL * UniformCount + UniformCount * (32ULL + 4ULL * shape.scalars);
}

std::vector<RoundTrip> roundTrips()
{
    std::vector<RoundTrip> rows;
    // Makes the store function for a row. The maximum is captured by value, because the row runs
    // long after this call has returned.
    const auto whole = [](unsigned long long max) {
        return [max](const QString& path, const Shape& shape) { storeWhole(path, shape, max); };
    };
    // The default three blocks give 3, 6 and 12 raw snapshots. Only the row with one snapshot per
    // block carries tracks, which then run from block to block.
    for (const unsigned int perBlock : {1u, 2u, 4u})
    {
        Shape s;
        s.snapshotsPerBlock = perBlock;
        s.tracks = perBlock == 1;
        // The empty braces leave the expected function unset, so the loaded field is compared with
        // the sample itself. One group means that no file for group 1 may exist.
        rows.push_back({perBlock == 1   ? "OnePerBlock"
                        : perBlock == 2 ? "TwoPerBlock"
                                        : "FourPerBlock",
                        s,
                        whole(0),
                        {},
                        1});
    }
    {
        Shape s;
        s.tracks = false;
        s.scalars = 0;
        s.shape = false;
        rows.push_back({"NoTracksNoScalars", s, whole(0), {}, 1});
    }
    {
        Shape s;
        s.blocks = 6;
        // Of the six raw snapshots 1 and 4 are empty, and a single track joins raw 2 and 3.
        s.emptySnapshots = true;
        rows.push_back({"EmptySnapshots", s, whole(0), {}, 1});
    }
    {
        // Exactly reaching the maximum stays in the group: groups of 2, 2, 2. One byte
        // less moves the second snapshot into group 1 (whose files have no head): 1, 2, 2, 1.
        Shape s;
        s.blocks = 6;
        s.uniform = true;
        // Group 0 holds 136 bytes after raw 0, and 120 more make exactly 256, which is still
        // allowed; raw 2 would make 376 and opens group 1.
        rows.push_back({"GroupsExactlyReachingTheMaximum", s, whole(twoSnapshotGroup(s)), {}, 3});
        // The maximum is now 255, so raw 1 no longer fits behind raw 0. Group 1 has 120 bytes
        // after one snapshot and reaches 240 with the next, which fits, while a third would need
        // 360. Raw 5 is left alone in the fourth group.
        rows.push_back({"GroupsOneByteOver", s, whole(twoSnapshotGroup(s) - 1), {}, 4});
        // Every snapshot exceeds a maximum of 1 byte, but a group takes at least one snapshot, so
        // six snapshots give six groups and none is left empty.
        rows.push_back({"GroupsSmallerThanASnapshot", s, whole(1), {}, 6});
    }
    {
        Shape s;
        s.blocks = 4;
        s.tracks = false;
        // The order of writing must not matter: raw 3 comes first in time, yet each snapshot has
        // to load at its own raw index.
        rows.push_back({"DelayedOutOfOrder", s,
                        [](const QString& path, const Shape& shape) {
                            storeDelayed(path, shape, {3, 1, 0, 2}, 0);
                        },
                        [](const Shape& shape) {
                            return expectedDelayed(shape, {0, 1, 2, 3}, 4);
                        },
                        1});
        // Raw 1 and 3 are never written. All four blocks must still load, those two without
        // particles and with a default time stamp.
        rows.push_back({"DelayedNeverWritten", s,
                        [](const QString& path, const Shape& shape) {
                            storeDelayed(path, shape, {2, 0}, 0);
                        },
                        [](const Shape& shape) {
                            return expectedDelayed(shape, {0, 2}, 4);
                        },
                        1});
        // Finishing with 2 of the 4 announced blocks drops raw 2 and 3 from the set, so they do
        // not come back as empty snapshots.
        rows.push_back({"DelayedFinishCutsBlocks", s,
                        [](const QString& path, const Shape& shape) {
                            storeDelayed(path, shape, {1, 0}, 2);
                        },
                        [](const Shape& shape) {
                            return expectedDelayed(shape, {0, 1}, 2);
                        },
                        1});
        // Six raw snapshots are announced and two blocks kept, which leaves raw 0 to 3. Raw 3 is
        // the second snapshot of block 1, so raw 1 and 2 form a gap inside the kept part.
        Shape p = s;
        p.snapshotsPerBlock = 2;
        p.blocks = 3;
        rows.push_back({"DelayedTwoPerBlockFinishWithAGap", p,
                        [](const QString& path, const Shape& shape) {
                            storeDelayed(path, shape, {3, 0}, 2);
                        },
                        [](const Shape& shape) {
                            return expectedDelayed(shape, {0, 3}, 2);
                        },
                        1});
    }
    {
        // A scalar added to a set stored in several groups, then the first one removed.
        Shape s;
        // With one scalar the maximum is 244 bytes, and the five snapshots fall into groups of 2,
        // 2 and 1. Changing the scalars must leave these three groups as they are.
        s.blocks = 5;
        s.scalars = 1;
        s.uniform = true;
        // The vector arrives with one element per particle and is filled in place. b + j is the
        // raw index only because these rows have one snapshot per block, so that j is 0. The
        // values are those makeField gives to scalar 1, for example 211.25 for block 2, particle
        // 1.
        const auto fill = [](unsigned int b, unsigned int j, std::vector<float>& values) {
            for (unsigned int i = 0; i < values.size(); ++i)
                values[i] = valueOf(b + j, i, 1);
        };
        // A sample field made with two scalars already has the values that fill writes as its
        // second scalar. Only the name and scale of that scalar have to be replaced by the ones
        // passed to AddParticleScalar.
        const auto added = [](Shape shape) {
            shape.scalars = 2;
            FieldPtr field = makeField(shape);
            field->m_scalarNames[1] = QStringLiteral("Added");
            field->m_scalarScales[1] = Hn::LinearScale(3.0, 0.0, QStringLiteral("K"), QStringLiteral("t"));
            return field;
        };
        rows.push_back({"AddScalarAcrossGroups", s,
                        [fill](const QString& path, const Shape& shape) {
                            storeWhole(path, shape, twoSnapshotGroup(shape));
                            auto set = SetApi::C_ParticleFieldSet::Open(path);
                            set->AddParticleScalar(QStringLiteral("Added"),
                                                   Hn::LinearScale(3.0, 0.0, QStringLiteral("K"), QStringLiteral("t")),
                                                   fill);
                        },
                        added, 3});
        rows.push_back({"AddThenRemoveScalarAcrossGroups", s,
                        [fill](const QString& path, const Shape& shape) {
                            storeWhole(path, shape, twoSnapshotGroup(shape));
                            {
                                // The inner scope destroys the first set object before the path is
                                // opened again, so the removal works on what the addition left in
                                // the files.
                                auto set = SetApi::C_ParticleFieldSet::Open(path);
                                set->AddParticleScalar(
                                    QStringLiteral("Added"),
                                    Hn::LinearScale(3.0, 0.0, QStringLiteral("K"), QStringLiteral("t")), fill);
                            }
                            auto set = SetApi::C_ParticleFieldSet::Open(path);
                            set->RemoveParticleScalar(0);
                        },
                        [added](const Shape& shape) {
                            // The added scalar (values of scalar 1) is left as scalar 0.
                            FieldPtr two = added(shape);
                            // Starts from a field with one scalar and gives it the name, scale and
                            // values of the added one. Scalar 0 must carry valueOf(r, i, 1), for
                            // example 1.25 for the first particle of raw 0, where the removed
                            // scalar had 0.25.
                            Shape one = shape;
                            one.scalars = 1;
                            FieldPtr field = makeField(one);
                            field->m_scalarNames[0] = two->m_scalarNames[1];
                            field->m_scalarScales[0] = two->m_scalarScales[1];
                            // The raw index serves as block index here, which holds because the
                            // shape has one snapshot per block.
                            for (unsigned int r = 0; r < shape.blocks; ++r)
                            {
                                DataObjects::ParticleSnapshot& snapshot = field->GetDirectSnapshotAccess(r, 0);
                                for (unsigned int i = 0; i < snapshot.GetParticleCount(); ++i)
                                    snapshot.SetScalar(i, 0, valueOf(r, i, 1));
                            }
                            return field;
                        },
                        3});
    }
    return rows;
}

class ParticleFieldSetRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

// GoogleTest finds this function through the namespace of RoundTrip and prints the row's name in
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const RoundTrip& row, std::ostream* os)
{
    *os << row.name;
}

// Building the table creates shapes and functions only; fields and files are made when a row's
// test runs.
INSTANTIATE_TEST_SUITE_P(Table, ParticleFieldSetRoundTrip, ::testing::ValuesIn(roundTrips()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ParticleFieldSetRoundTrip, LoadsWhatWasStoredEagerAndLazy)
{
    const RoundTrip& row = GetParam();
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/particles");
    row.store(path, row.shape);
    // Files from group 1 up to the last one must exist and the one after it must not, so both too
    // few and too many groups are noticed. The file of group 0 is proved by the load itself.
    if (row.groups != 0)
    {
        for (unsigned int k = 1; k < row.groups; ++k)
            EXPECT_TRUE(QFileInfo::exists(snapshotsName(path, k))) << "group " << k;
        EXPECT_FALSE(QFileInfo::exists(snapshotsName(path, row.groups))) << "group " << row.groups;
    }
    // The expected field is built anew and not taken from the store, so a store that changes its
    // own field cannot hide an error.
    const FieldPtr expected = row.expected ? row.expected(row.shape) : makeField(row.shape);
    // Both modes read the same stored files, each through a new set object, since one object loads
    // only once and would return the eager field again.
    for (const bool lazy : {false, true})
    {
        SCOPED_TRACE(lazy ? "lazy" : "eager");
        const MemoryManagerMode mode(lazy);
        const auto set = SetApi::C_ParticleFieldSet::Open(path);
        EXPECT_FALSE(set->IsCorrupt());
        RTE::DummyActivityControl control;
        const std::shared_ptr<DataObjects::ParticleField> field = set->LoadParticleField(control, nullptr);
        EXPECT_EQ(field->GetParticleFieldMemory().IsMemoryManagerUsed(), lazy);
        expectSameField(*field, *expected);
    }
}

// ------------------------------------------------------------------------------------------
// Old-model fields: stored by the old writer, loaded converted, and converted into a
// current-model set that loads the same field.

std::unique_ptr<DataObjects::ParticleFieldManagerV1> makeOldField()
{
    auto model = std::make_unique<DataObjects::ParticleFieldManagerV1>(4, 0.25, 50.0);
    for (unsigned int t = 0; t < 3; ++t)
        model->CreateNewTrack(t);
    // Tracks grow by one particle per snapshot, so the snapshots have to be visited in ascending
    // order.
    for (unsigned int step = 0; step < 4; ++step)
    {
        for (unsigned int t = 0; t < 3; ++t)
        {
            DataObjects::ParticleTrackV1& track = model->GetDirectTrackAccess(t);
            // The first condition continues a track whose last particle lies in the snapshot
            // before, so a track has no gaps. The second begins the still empty track t in
            // snapshot t, which gives the tracks different first snapshots.
            if (track.GetLastSnapshotIndex() + 1 == step || (track.GetNumberOfParticles() == 0 && t == step))
                model->AppendParticleToTrack(track, 1.0f * t + step, 2.0f * t, 0.5f * step, 10.0f + t);
        }
        // An untracked particle in every snapshot.
        model->GetDirectSnapshotAccess(step).particles.emplace_back(1000, 9.0f, 9.0f, 9.0f, 1.0f);
    }
    return model;
}

void expectConvertedFrom(const DataObjects::ParticleField& field, const DataObjects::ParticleFieldManagerV1& model)
{
    // Old snapshot r is compared with block r, snapshot 0. The counts must agree first, as the
    // loops run over the model's sizes.
    ASSERT_EQ(field.BlockCount(), model.SnapshotCount());
    ASSERT_EQ(field.TrackCount(), model.TrackCount());
    for (unsigned int r = 0; r < model.SnapshotCount(); ++r)
    {
        SCOPED_TRACE("snapshot " + std::to_string(r));
        const std::vector<DataObjects::ParticleV1>& old = model.GetSnapshot(r).particles;
        const DataObjects::ParticleSnapshot& snapshot = field.GetSnapshot(r, 0);
        // Times are compared relative to the first snapshot; 0.25 is the step makeOldField passes
        // to the model.
        EXPECT_DOUBLE_EQ(field.GetSnapshotTime(r, 0) - field.GetSnapshotTime(0, 0), 0.25 * r);
        // The conversion keeps the order within a snapshot, so old index i is also the new one.
        // The links checked below rely on this, because they are taken from the old tracks.
        ASSERT_EQ(snapshot.GetParticleCount(), old.size());
        for (unsigned int i = 0; i < old.size(); ++i)
        {
            const DataObjects::Particle& p = snapshot.GetParticle(i);
            EXPECT_EQ(p.GetPosition(), old[i].GetPosition());
            EXPECT_EQ(p.GetIntensity(), old[i].GetIntensity());
            const unsigned long long t = old[i].GetTrackIndex();
            // The particle added to every snapshot has track index 1000 while there are three
            // tracks, so it must load without a track. Asking the model for such a track would go
            // out of range, hence the continue.
            if (t >= model.TrackCount())
            {
                EXPECT_EQ(p.GetTrackId(), DataObjects::Particle::InvalidTrackId);
                continue;
            }
            EXPECT_EQ(p.GetTrackId(), t);
            const DataObjects::ParticleTrackV1& track = model.GetTrack(t);
            // The track is asked only about snapshots it covers. For one that covers snapshots 1
            // to 3, the particle in snapshot 1 has no previous index and the one in snapshot 3 no
            // next index; this also keeps r - 1 from being used at r = 0.
            EXPECT_EQ(p.GetPreviousParticleIndex(), track.GetFirstSnapshotIndex() < r
                                                        ? track.GetParticleIndexInSnapshot(r - 1)
                                                        : DataObjects::Particle::InvalidParticleIndex);
            EXPECT_EQ(p.GetNextParticleIndex(), r < track.GetLastSnapshotIndex()
                                                    ? track.GetParticleIndexInSnapshot(r + 1)
                                                    : DataObjects::Particle::InvalidParticleIndex);
        }
    }
}

TEST(ParticleFieldSetRoundTripOld, StoredOldFieldsLoadConvertedAndConvertIntoTheSameField)
{
    const auto model = makeOldField();
    model->SetVolumeBounds(Math::BoundingBoxT<float>(Math::Point3T<float>(0, 0, 0), Math::Point3T<float>(4, 5, 6)));
    model->SetScaleX(Hn::LinearScale(2.0, 1.0, QStringLiteral("mm"), QStringLiteral("X")));
    model->Attributes().setValue<QString>("Origin", QStringLiteral("old"));
    // With 0 the old set has a single snapshot file, with 60 bytes it is split, which the check
    // for the file of group 1 confirms. Conversion has to read both kinds.
    for (const unsigned long long maxFileSize : {0ULL, 60ULL})
    {
        SCOPED_TRACE(maxFileSize);
        const QString folder = TestSupport::makeTempFolder();
        const QString oldPath = folder + QStringLiteral("/old");
        const QString newPath = folder + QStringLiteral("/converted");
        SetApi::C_ParticleFieldSet::Store(oldPath, *model, maxFileSize);
        EXPECT_EQ(QFileInfo::exists(snapshotsName(oldPath, 1)), maxFileSize != 0);
        // The box passed is a default, empty one. The converted set must still report the old
        // set's bounds, as the comparison of the two fields below demands.
        SetApi::C_ParticleFieldSet::ConvertParticleFieldSetFromOldToRecentVersion(oldPath, newPath,
                                                                                  Math::BoundingBoxT<double>());
        for (const bool lazy : {false, true})
        {
            SCOPED_TRACE(lazy ? "lazy" : "eager");
            const MemoryManagerMode mode(lazy);
            const auto oldSet = SetApi::C_ParticleFieldSet::Open(oldPath);
            RTE::DummyActivityControl control;
            const auto oldField = oldSet->LoadParticleField(control, nullptr);
            expectConvertedFrom(*oldField, *model);
            EXPECT_EQ(oldField->m_scaleX, model->GetScaleX());
            EXPECT_EQ(oldField->m_attributes.attributeValue("Origin").toString(), QStringLiteral("old"));
            expectSameBox(oldField->GetMeasurementVolumeBounds(),
                          Math::BoundingBoxT<double>(Math::Point3T<double>(0, 0, 0), Math::Point3T<double>(4, 5, 6)));

            const auto newSet = SetApi::C_ParticleFieldSet::Open(newPath);
            // The converted set must have the current layout; a mere copy of the old files would
            // also load with the same particles, so the version is checked by itself.
            EXPECT_EQ(newSet->ReadInfoVersion(), 2);
            const auto newField = newSet->LoadParticleField(control, nullptr);
            // The old field's attributes carry what loading added for the old set's path.
            expectSameField(*newField, *oldField, false);
            // The comparison above left the attributes out, so the one the model was given is
            // checked here on its way through the old set and the conversion.
            EXPECT_EQ(newField->m_attributes.attributeValue("Origin").toString(), QStringLiteral("old"));
        }
    }
}
} // namespace
