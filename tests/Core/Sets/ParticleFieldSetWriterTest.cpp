// Writing particle-field sets: the bytes of the snapshot, scalar, shape and position files,
// the file-group rule, delayed snapshot storage with its finish, the old-model snapshot
// files and what a failed write leaves behind. Every stored set is read back.

#include "ParticleSnapshotFilesSupport.h"
#include "SetFileTestSupport.h"

#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/ParticleFieldSetRecords.h"

#include "Core/DataObjects/ParticleFieldManagerV1.h"
#include "Utils/LinearScale.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace ParticleSnapshotFiles;
using DataObjects::Particle;
using DataObjects::ParticleField;
using SetApi::C_ParticleFieldSet;

namespace
{
// Stands in the previous and next fields of a particle record when the track has no neighbour on
// that side, as at both ends of a track and on both sides of an untracked particle.
constexpr uint32_t None = 0xFFFFFFFFu;
// Stands in the track index field of a particle that belongs to no track; all 64 bits are set, so
// it can't collide with index 0, which is a real track.
constexpr uint64_t NoTrack = ~0ULL;
// Base for the whole-second part of the snapshot times. Tests add the snapshot index to it, so
// that each snapshot has a time of its own and a swapped record shows.
constexpr int64_t Seconds = 1700000000;

// Builds the path only and leaves the set folder itself uncreated, so a test can check what the
// writer makes there. Tests that need two sets pass different names.
QString newSetPath(const char* name = "Particles")
{
    return TestSupport::makeTempFolder() + QLatin1Char('/') + QLatin1String(name);
}

QString fileOf(const QString& set, const char* name)
{
    return set + QLatin1Char('/') + QLatin1String(name);
}

//! Makes \p path an empty set and puts a folder where the writer needs the file \p name: a
//! create into a user's plain folder that holds entries is refused before any writer runs,
//! so a blocker only reaches the writer inside a set's own folder.
void setWithBlockingFolder(const QString& path, const char* name)
{
    C_ParticleFieldSet::Create(path, QString())->Close();
    // Creating the empty set may already have written a file of this name, and a folder can't be
    // made where a file lies.
    QFile::remove(fileOf(path, name));
    // The inner folder keeps the blocker from being empty, so a plain remove of the name fails
    // too. The assertion returns from this helper only; callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(QDir().mkpath(fileOf(path, name) + "/inside"));
}

Bytes& snapshotHeader(Bytes& b, uint32_t count)
{
    // The header takes 16 bytes, which is why the first snapshot of the unnumbered file starts at
    // offset 16. The last two values equal the byte sizes of what the next two helpers write: 4 +
    // 4 + 8 + 8 = 24 for a snapshot record and 8 + 4 * 4 + 4 + 4 = 32 for a particle.
    return b.u32(1).u32(count).u32(24).u32(32);
}

Bytes& snapshotRecord(Bytes& b, uint32_t n, uint32_t raw, int64_t seconds, uint64_t picoseconds)
{
    // The particle count comes first, then the snapshot's index counted through all blocks, then
    // the time split into whole seconds and picoseconds.
    return b.u32(n).u32(raw).i64(seconds).u64(picoseconds);
}

Bytes& particle(Bytes& b, uint64_t track, float x, float y, float z, float intensity, uint32_t previous, uint32_t next)
{
    // Previous and next are positions of the track's particles within the neighbouring snapshots,
    // not track or file offsets.
    return b.u64(track).f32(x).f32(y).f32(z).f32(intensity).u32(previous).u32(next);
}

// The expected entry of one snapshot in "snapshotpositions.bin". Tests fill it with a braced list,
// so the order of the fields matters. It can't be copied to bytes as a block, because alignment
// may put padding after the first field; the function below writes it field by field.
struct Position
{
    // 1 for a snapshot that was written, even one without particles; an entry that was not written
    // is all zeros.
    uint8_t stored;
    uint32_t group;
    // The three offsets count from the start of the files of this entry's group, so they begin
    // again when a new group starts.
    int64_t snapshotOffset;
    int64_t scalarOffset;
    int64_t shapeOffset;
    uint32_t count;
    int64_t seconds;
    uint64_t picoseconds;
};

Bytes& position(Bytes& b, const Position& p)
{
    // The packed entry is 1 + 4 + 3 * 8 + 4 + 8 + 8 = 49 bytes long, the number the tests use to
    // size and slice the table.
    return b.u8(p.stored)
        .u32(p.group)
        .i64(p.snapshotOffset)
        .i64(p.scalarOffset)
        .i64(p.shapeOffset)
        .u32(p.count)
        .i64(p.seconds)
        .u64(p.picoseconds);
}

//! One block of two snapshots, two scalars: a track through both snapshots (its second
//! particle has a shape) and an untracked particle in the first.
std::unique_ptr<ParticleField> trackedFieldWithShape()
{
    auto field = std::make_unique<ParticleField>(1, 2, 2);
    // The second argument of the time stamp is in picoseconds: 250000000000 is a quarter of a
    // second.
    field->SetSnapshotTimeStamp(0, 0, RTE::TimeStamp(Seconds, 250000000000ULL));
    field->SetSnapshotTimeStamp(0, 1, RTE::TimeStamp(Seconds, 750000000000ULL));
    const auto track = field->CreateTrack(0, 0);
    field->AppendParticleToTrack(track, Particle(1, 2, 3, 10), {0.5f, 1.5f});
    // A track grows by one snapshot with each append, so this particle lands in snapshot 1
    // although no snapshot is named here.
    field->AppendParticleToTrack(track, Particle(4, 5, 6, 20), {2.5f, 3.5f},
                                 std::make_shared<TestShape>(QByteArray("abc")));
    field->AppendParticleToSnapshot(0, 0, Particle(7, 8, 9, 30), {4.5f, 5.5f});
    return field;
}

//! blocks x 1 snapshots, each with one untracked particle of `scalars` values.
std::unique_ptr<ParticleField> onePerSnapshot(unsigned int blocks, unsigned int perBlock, unsigned int scalars)
{
    auto field = std::make_unique<ParticleField>(blocks, perBlock, scalars);
    // The raw index runs through all blocks. With two snapshots per block, raw 3 is snapshot 1 of
    // block 1.
    for (unsigned int raw = 0; raw < blocks * perBlock; ++raw)
    {
        field->SetSnapshotTimeStamp(raw / perBlock, raw % perBlock, RTE::TimeStamp(Seconds + raw, 0));
        // Each value follows from the raw index, so mixed-up snapshots or coordinates are noticed.
        // Raw 2 gives the particle (2, 2.5, 2.25) with intensity 102, and each of its scalars is
        // 21.
        const auto f = static_cast<float>(raw);
        field->AppendParticleToSnapshot(raw / perBlock, raw % perBlock, Particle(f, f + 0.5f, f + 0.25f, 100 + f),
                                        std::vector<float>(scalars, 10 * f + 1));
    }
    return field;
}

// Tells whether a set fails at any stage of reading: on opening, by its corruption test, on
// loading, or on fetching a snapshot. It returns false only after each snapshot was read.
// Exceptions of other types than RTE::Exception pass through and fail the test.
bool unreadable(const QString& path)
{
    try
    {
        auto set = C_ParticleFieldSet::Open(path);
        if (set->IsCorrupt())
            return true;
        // Loading alone may not touch the snapshot data when snapshots are fetched lazily, so the
        // loops below ask for the content of each one.
        LoadedSet loaded(path);
        for (unsigned int b = 0; b < loaded.field->BlockCount(); ++b)
            for (unsigned int j = 0; j < loaded.field->SnapshotsPerBlockCount(); ++j)
                contentOf(*loaded.field, b, j);
    }
    catch (const RTE::Exception&)
    {
        return true;
    }
    return false;
}
} // namespace

TEST(ParticleFieldSetWriter, FilesOfATrackedFieldWithScalarsAndShapes)
{
    TestShape::registerOnce();
    const QString path = newSetPath();
    const auto field = trackedFieldWithShape();
    C_ParticleFieldSet::Store(path, *field, 0);

    Bytes snapshots;
    snapshotHeader(snapshots, 2);
    snapshotRecord(snapshots, 2, 0, Seconds, 250000000000ULL);
    // The first particle of the track has no previous one; its next is particle 0 of snapshot 1.
    // The record for that particle, further down, points back with previous 0.
    particle(snapshots, 0, 1, 2, 3, 10, None, 0);
    particle(snapshots, NoTrack, 7, 8, 9, 30, None, None);
    snapshotRecord(snapshots, 1, 1, Seconds, 750000000000ULL);
    particle(snapshots, 0, 4, 5, 6, 20, 0, None);
    EXPECT_EQ(hex(readAll(fileOf(path, "snapshots.bin"))), hex(snapshots.bytes()));

    // Each scalar has a file of its own with one float per particle, in the order the particles
    // have in the snapshot file: the two of snapshot 0, then the one of snapshot 1.
    EXPECT_EQ(hex(readAll(fileOf(path, "scalars_0.bin"))), hex(Bytes().f32(0.5f).f32(4.5f).f32(2.5f).bytes()));
    EXPECT_EQ(hex(readAll(fileOf(path, "scalars_1.bin"))), hex(Bytes().f32(1.5f).f32(5.5f).f32(3.5f).bytes()));
    // Two particles without shape (2 bytes each), then one with a 3-byte shape (6 + 3).
    EXPECT_EQ(hex(readAll(fileOf(path, "shapes.bin"))),
              hex(Bytes().u16(0).u16(0).u16(TestShape::Id).u32(3).text("abc").bytes()));

    Bytes positions;
    position(positions, {1, 0, 16, 0, 0, 2, Seconds, 250000000000ULL});
    // Snapshot 1 starts behind the header, one record and two particles: 16 + 24 + 2 * 32 = 104.
    // Its scalars start after two floats, at 8, and its shapes after two empty entries of 2 bytes,
    // at 4.
    position(positions, {1, 0, 104, 8, 4, 1, Seconds, 750000000000ULL});
    const QByteArray stored = readAll(fileOf(path, "snapshotpositions.bin"));
    EXPECT_EQ(hex(stored), hex(positions.bytes()));

    // The packed record of snapshot 1, field by field at its offset.
    ASSERT_EQ(stored.size(), 98);
    const char* second = stored.constData() + 49;
    // Copies only the field's own bytes into a zeroed 64-bit value, so one comparison serves
    // fields of 1, 4 and 8 bytes. This relies on a little-endian host, where the copied bytes are
    // the low ones.
    auto at = [second](int offset, int size) {
        uint64_t v = 0;
        std::memcpy(&v, second + offset, size);
        return v;
    };
    // clang-format off
    const struct { int offset; int size; uint64_t value; } fields[] = {
        {0, 1, 1}, {1, 4, 0}, {5, 8, 104}, {13, 8, 8}, {21, 8, 4}, {29, 4, 1},
        {33, 8, static_cast<uint64_t>(Seconds)}, {41, 8, 750000000000ULL},
    };
    // clang-format on
    for (const auto& f : fields)
        EXPECT_EQ(at(f.offset, f.size), f.value) << "offset " << f.offset;

    LoadedSet loaded(path);
    ASSERT_EQ(loaded.field->BlockCount(), 1u);
    ASSERT_EQ(loaded.field->SnapshotsPerBlockCount(), 2u);
    // A whole store leaves the source field filled, so it can still serve as the expected value
    // here. A delayed write differs: it empties each snapshot it has written.
    EXPECT_EQ(contentOf(*loaded.field, 0, 0), contentOf(*field, 0, 0));
    EXPECT_EQ(contentOf(*loaded.field, 0, 1), contentOf(*field, 0, 1));
    const auto& withShape = loaded.field->GetSnapshot(0, 1);
    ASSERT_TRUE(withShape.HasShape(0));
    EXPECT_EQ(withShape.GetShape(0)->GetShapeId(), TestShape::Id);
    EXPECT_EQ(withShape.GetShape(0)->Serialize(), QByteArray("abc"));
    EXPECT_FALSE(loaded.field->GetSnapshot(0, 0).HasShape(0));
    EXPECT_EQ(loaded.field->TrackCount(), 1u);
}

TEST(ParticleFieldSetWriter, ALoadedFieldStoresAgainByteForByte)
{
    // The field of a stored set, loaded through the set (lazily under the snapshot budget),
    // is written again: every snapshot is fetched through the loader with its scalars and
    // shapes, so the new folder's data files equal the old ones.
    TestShape::registerOnce();
    const QString first = newSetPath("First");
    C_ParticleFieldSet::Store(first, *trackedFieldWithShape(), 0);
    const QString again = newSetPath("Again");
    {
        // The loaded set has to stay alive during the store, because snapshots may be fetched from
        // its files only when the writer asks for them.
        LoadedSet loaded(first);
        C_ParticleFieldSet::Store(again, *loaded.field, 0);
    }
    // ("info.bin" differs: loading gives a field without volume bounds those of its particles.)
    for (const char* name :
         {"snapshots.bin", "scalars_0.bin", "scalars_1.bin", "shapes.bin", "snapshotpositions.bin", "tracks.bin"})
        EXPECT_EQ(hex(readAll(fileOf(again, name))), hex(readAll(fileOf(first, name)))) << name;
}

// Zero particles and zero scalars are the lower limit of the format: each snapshot still gets its
// record and a position entry marked as stored.
TEST(ParticleFieldSetWriter, EmptySnapshotsLeaveOnlyTheirRecords)
{
    const QString path = newSetPath();
    ParticleField field(2, 1, 0);
    field.SetSnapshotTimeStamp(0, 0, RTE::TimeStamp(Seconds, 5));
    field.SetSnapshotTimeStamp(1, 0, RTE::TimeStamp(Seconds + 1, 6));
    C_ParticleFieldSet::Store(path, field, 0);

    Bytes snapshots;
    snapshotHeader(snapshots, 2);
    snapshotRecord(snapshots, 0, 0, Seconds, 5);
    snapshotRecord(snapshots, 0, 1, Seconds + 1, 6);
    EXPECT_EQ(hex(readAll(fileOf(path, "snapshots.bin"))), hex(snapshots.bytes()));
    // The shape file is created even when nothing goes into it, while scalar files exist only for
    // scalars the field has.
    EXPECT_TRUE(QFileInfo::exists(fileOf(path, "shapes.bin")));
    EXPECT_EQ(readAll(fileOf(path, "shapes.bin")).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(fileOf(path, "scalars_0.bin")));

    Bytes positions;
    position(positions, {1, 0, 16, 0, 0, 0, Seconds, 5});
    // Only the 24-byte record of the first snapshot lies before this one, so it starts at 16 + 24
    // = 40; the scalar and shape offsets stay at 0.
    position(positions, {1, 0, 40, 0, 0, 0, Seconds + 1, 6});
    EXPECT_EQ(hex(readAll(fileOf(path, "snapshotpositions.bin"))), hex(positions.bytes()));

    LoadedSet loaded(path);
    ASSERT_EQ(loaded.field->BlockCount(), 2u);
    EXPECT_TRUE(loaded.field->GetSnapshot(0, 0).empty());
    EXPECT_TRUE(loaded.field->GetSnapshot(1, 0).empty());
    EXPECT_EQ(loaded.field->GetSnapshot(1, 0).GetTimeStamp(), RTE::TimeStamp(Seconds + 1, 6));
}

// One size limit with the expected group and file offsets; the vectors hold one element per
// snapshot, in raw order.
struct GroupCase
{
    const char* name;
    // The limit in bytes, where 0 means none.
    unsigned long long maxSize;
    std::vector<uint32_t> groups;
    std::vector<int64_t> snapshotOffsets;
    std::vector<int64_t> scalarOffsets;
    std::vector<int64_t> shapeOffsets;
};

// The rule adds the particle and scalar bytes of the next snapshot, but not its 24-byte record, to
// the present file size. For the second snapshot this is 72 + 36 = 108: a limit of 108 keeps it in
// group 0, 107 moves it to group 1. There the third fits, as 56 + 36 = 92. The first snapshot
// stays in group 0 even with a limit of 1.
TEST(ParticleFieldSetWriter, FileGroupsStartWhenTheSnapshotFileWouldExceedTheMaximum)
{
    // Three snapshots of one particle and one scalar: 36 bytes of data each. The first
    // leaves "snapshots.bin" at 16 + 24 + 32 = 72 bytes (scalar values lie in their own
    // file but count for the rule).
    // clang-format off
    const GroupCase cases[] = {
        {"NoLimit",           0,   {0, 0, 0}, {16, 72, 128}, {0, 4, 8}, {0, 2, 4}},
        {"ExactlyReaches",    108, {0, 0, 1}, {16, 72, 0},   {0, 4, 0}, {0, 2, 0}},
        {"OneByteMore",       107, {0, 1, 1}, {16, 0, 56},   {0, 0, 4}, {0, 0, 2}},
        {"SmallerThanAll",    1,   {0, 1, 2}, {16, 0, 0},    {0, 0, 0}, {0, 0, 0}},
    };
    // clang-format on
    for (const GroupCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = newSetPath();
        const auto field = onePerSnapshot(3, 1, 1);
        C_ParticleFieldSet::Store(path, *field, c.maxSize);

        const QByteArray table = readAll(fileOf(path, "snapshotpositions.bin"));
        ASSERT_EQ(table.size(), 3 * 49);
        for (unsigned int raw = 0; raw < 3; ++raw)
        {
            Bytes expected;
            position(expected, {1, c.groups[raw], c.snapshotOffsets[raw], c.scalarOffsets[raw], c.shapeOffsets[raw], 1,
                                Seconds + raw, 0});
            EXPECT_EQ(hex(table.mid(raw * 49, 49)), hex(expected.bytes())) << "raw " << raw;
        }

        const uint32_t lastGroup = c.groups.back();
        // Goes one group past the last expected one, to catch a file that was opened too early or
        // needlessly. Without a limit this checks that no group 1 exists.
        for (uint32_t group = 1; group <= lastGroup + 1; ++group)
        {
            const bool exists = group <= lastGroup;
            const QString suffix = QString::number(group);
            EXPECT_EQ(QFileInfo::exists(path + "/snapshots_" + suffix + ".bin"), exists) << group;
            EXPECT_EQ(QFileInfo::exists(path + "/scalars_0_" + suffix + ".bin"), exists) << group;
            EXPECT_EQ(QFileInfo::exists(path + "/shapes_" + suffix + ".bin"), exists) << group;
        }
        if (lastGroup >= 1)
        {
            // A numbered file has no header: it begins with the record of its first snapshot.
            const unsigned int first =
                static_cast<unsigned int>(std::find(c.groups.begin(), c.groups.end(), 1u) - c.groups.begin());
            Bytes head;
            snapshotRecord(head, 1, first, Seconds + first, 0);
            EXPECT_EQ(hex(readAll(path + "/snapshots_1.bin").left(24)), hex(head.bytes()));
            EXPECT_EQ(hex(readAll(path + "/scalars_0_1.bin").left(4)), hex(Bytes().f32(10.0f * first + 1).bytes()));
        }

        for (const bool lazy : {false, true})
        {
            // Declared before the loaded set, so the mode is in place when loading starts and is
            // given up only after the set is gone.
            LoadingMode mode(lazy);
            LoadedSet loaded(path);
            for (unsigned int block = 0; block < 3; ++block)
                EXPECT_EQ(contentOf(*loaded.field, block, 0), contentOf(*field, block, 0))
                    << "block " << block << (lazy ? " lazy" : " eager");
        }
    }
}

TEST(ParticleFieldSetWriter, DelayedSnapshotsLieInWritingOrderAndUnwrittenOnesReadEmpty)
{
    const QString path = newSetPath();
    const auto field = onePerSnapshot(2, 2, 1);
    // The contents are taken before writing, because a delayed write empties each snapshot of the
    // field once it is stored.
    std::vector<SnapshotContent> expected;
    for (unsigned int raw = 0; raw < 4; ++raw)
        expected.push_back(contentOf(*field, raw / 2, raw % 2));

    {
        auto set = C_ParticleFieldSet::Create(path, QStringLiteral("Delayed"));
        set->WriteParticleFieldWithDelayedSnapshotStorage(*field, 0);
        // Starts with raw index 2, so that the order in the file differs from the order of the
        // snapshots. The data then lie as 2, 0, 1.
        set->WriteParticleFieldSnapshot(1, 0);
        // The written snapshot is given back to the field.
        EXPECT_EQ(field->GetDirectSnapshotAccess(1, 0).GetParticleCount(), 0u);
        set->WriteParticleFieldSnapshot(0, 0);
        set->WriteParticleFieldSnapshot(0, 1);
        // A snapshot can be stored once only. The refusal leaves the write open, and the close
        // that follows still completes the set.
        EXPECT_EQ(errorOf([&] { set->WriteParticleFieldSnapshot(1, 0); }), "Snapshot already stored.");
        set->Close();
    }

    const QByteArray snapshots = readAll(fileOf(path, "snapshots.bin"));
    Bytes head;
    // The header counts all four snapshots of the field, although only three are written. The
    // record behind it carries raw index 2, the first one stored.
    snapshotHeader(head, 4);
    snapshotRecord(head, 1, 2, Seconds + 2, 0);
    EXPECT_EQ(hex(snapshots.left(40)), hex(head.bytes()));

    Bytes positions;
    // The table is ordered by raw index, whatever the writing order. Each snapshot takes 24 + 32 =
    // 56 bytes, so the three written ones start at 16, 72 and 128, and raw 0, written second, is
    // at 72.
    position(positions, {1, 0, 72, 4, 2, 1, Seconds, 0});
    position(positions, {1, 0, 128, 8, 4, 1, Seconds + 1, 0});
    position(positions, {1, 0, 16, 0, 0, 1, Seconds + 2, 0});
    // The entry of raw 3 is all zeros, stored flag included; that is how a reader can tell it from
    // a stored snapshot without particles.
    positions.append(QByteArray(49, '\0'));
    EXPECT_EQ(hex(readAll(fileOf(path, "snapshotpositions.bin"))), hex(positions.bytes()));

    for (const bool lazy : {false, true})
    {
        SCOPED_TRACE(lazy ? "lazy" : "eager");
        LoadingMode mode(lazy);
        LoadedSet loaded(path);
        ASSERT_EQ(loaded.field->BlockCount(), 2u);
        EXPECT_EQ(contentOf(*loaded.field, 0, 0), expected[0]);
        EXPECT_EQ(contentOf(*loaded.field, 0, 1), expected[1]);
        EXPECT_EQ(contentOf(*loaded.field, 1, 0), expected[2]);
        EXPECT_TRUE(loaded.field->GetSnapshot(1, 1).empty());
    }
}

TEST(ParticleFieldSetWriter, FinishKeepsTheFirstBlocks)
{
    const QString path = newSetPath();
    const auto field = onePerSnapshot(3, 1, 0);
    // Taken before the write empties the snapshot; both sets below are compared with it.
    const SnapshotContent first = contentOf(*field, 0, 0);
    {
        auto set = C_ParticleFieldSet::Create(path, QString());
        set->WriteParticleFieldWithDelayedSnapshotStorage(*field, 0);
        set->WriteParticleFieldSnapshot(0, 0);
        set->FinishParticleFieldWriter(3); // not fewer blocks: the write stays open
        set->WriteParticleFieldSnapshot(1, 0);
        // Keeping one block would cut away block 1, whose snapshot is already in the file, so the
        // call is refused.
        EXPECT_EQ(errorOf([&] { set->FinishParticleFieldWriter(1); }), "Snapshot already stored.");
    }
    // The set above was closed with every block; a new one is cut after its first block.
    const QString cut = newSetPath("Cut");
    // A second field with the same values is needed, since the first one has given up the
    // snapshots that were written.
    const auto again = onePerSnapshot(3, 1, 0);
    {
        auto set = C_ParticleFieldSet::Create(cut, QString());
        set->WriteParticleFieldWithDelayedSnapshotStorage(*again, 0);
        set->WriteParticleFieldSnapshot(0, 0);
        set->FinishParticleFieldWriter(1);
        // A finish that really cuts also ends the delayed write, so the message is about the
        // missing delayed write and not about a snapshot stored twice.
        EXPECT_EQ(errorOf([&] { set->WriteParticleFieldSnapshot(0, 0); }), "Delayed storage of snapshots not enabled.");
    }
    // The header, then the record and the one particle of block 0: nothing is cut away.
    EXPECT_EQ(QFileInfo(fileOf(cut, "snapshots.bin")).size(), 16 + 24 + 32);
    Bytes cutHeader;
    // The snapshot count in the header was written for three blocks and must be brought down to 1,
    // and the position table shrinks to a single 49-byte entry.
    snapshotHeader(cutHeader, 1);
    EXPECT_EQ(hex(readAll(fileOf(cut, "snapshots.bin")).left(16)), hex(cutHeader.bytes()));
    EXPECT_EQ(QFileInfo(fileOf(cut, "snapshotpositions.bin")).size(), 49);

    auto reopened = C_ParticleFieldSet::Open(cut);
    EXPECT_EQ(reopened->getSize(), 1u);
    EXPECT_FALSE(reopened->IsCorrupt());
    LoadedSet loaded(cut);
    ASSERT_EQ(loaded.field->BlockCount(), 1u);
    EXPECT_EQ(contentOf(*loaded.field, 0, 0), first);

    // The uncut set holds all three blocks, the third never written.
    LoadedSet full(path);
    ASSERT_EQ(full.field->BlockCount(), 3u);
    EXPECT_EQ(contentOf(*full.field, 0, 0), first);
    EXPECT_TRUE(full.field->GetSnapshot(2, 0).empty());
}

// Each case makes one misuse of the delayed write on a fresh set and an empty field of three
// blocks with one snapshot each. Only the last call of a case may be refused; an earlier refusal
// would show another message.
TEST(ParticleFieldSetWriter, DelayedWriteRefusals)
{
    struct Case
    {
        const char* name;
        std::function<void(C_ParticleFieldSet&, ParticleField&)> act;
        QString message;
    };
    const QString notEnabled = QStringLiteral("Delayed storage of snapshots not enabled.");
    const Case cases[] = {
        {"SnapshotWithoutDelayedWrite",
         [](C_ParticleFieldSet& s, ParticleField&) { s.WriteParticleFieldSnapshot(0, 0); }, notEnabled},
        {"FinishWithoutDelayedWrite", [](C_ParticleFieldSet& s, ParticleField&) { s.FinishParticleFieldWriter(0); },
         notEnabled},
        {"SnapshotAfterInvalidate",
         [](C_ParticleFieldSet& s, ParticleField& f) {
             s.WriteParticleFieldWithDelayedSnapshotStorage(f, 0);
             s.Invalidate();
             s.WriteParticleFieldSnapshot(0, 0);
         },
         notEnabled},
        {"CutAcrossATrack",
         [](C_ParticleFieldSet& s, ParticleField& f) {
             // The track has a particle in block 0 and one in block 1, so keeping one block would
             // split it.
             const auto track = f.CreateTrack(0, 0);
             f.AppendParticleToTrack(track, Particle(1, 1, 1, 1));
             f.AppendParticleToTrack(track, Particle(2, 2, 2, 2));
             s.WriteParticleFieldWithDelayedSnapshotStorage(f, 0);
             s.FinishParticleFieldWriter(1);
         },
         QStringLiteral("Can't store only a part of a track")},
        // A track wholly inside the cut blocks would stay in the track file and make the
        // set unloadable.
        {"CutATrackAway",
         [](C_ParticleFieldSet& s, ParticleField& f) {
             f.AppendParticleToTrack(f.CreateTrack(2, 0), Particle(1, 1, 1, 1));
             s.WriteParticleFieldWithDelayedSnapshotStorage(f, 0);
             s.FinishParticleFieldWriter(1);
         },
         QStringLiteral("Can't cut blocks holding tracks")},
        {"CutAWrittenSnapshot",
         [](C_ParticleFieldSet& s, ParticleField& f) {
             // Keeping two blocks leaves out block 2, the one whose snapshot has just been
             // written.
             s.WriteParticleFieldWithDelayedSnapshotStorage(f, 0);
             s.WriteParticleFieldSnapshot(2, 0);
             s.FinishParticleFieldWriter(2);
         },
         QStringLiteral("Snapshot already stored.")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The field is declared before the set and so outlives it; a delayed write goes on using
        // the field after the call that started it.
        ParticleField field(3, 1, 0);
        auto set = C_ParticleFieldSet::Create(newSetPath(), QString());
        EXPECT_EQ(errorOf([&] { c.act(*set, field); }), c.message.toStdString());
    }
}

TEST(ParticleFieldSetWriter, ShrinkingNeedsTheSnapshotFile)
{
    const QString path = newSetPath();
    ParticleField field(2, 1, 0);
    auto set = C_ParticleFieldSet::Create(path, QString());
    set->WriteParticleFieldWithDelayedSnapshotStorage(field, 0);
    // Takes the file away while the write is still open. The finish has to correct its header, and
    // must report the loss instead of making a new file, as the last check confirms.
    ASSERT_TRUE(QFile::remove(fileOf(path, "snapshots.bin")));
    EXPECT_EQ(errorOf([&] { set->FinishParticleFieldWriter(1); }), "Missing snapshots file");
    EXPECT_FALSE(QFileInfo::exists(fileOf(path, "snapshots.bin")));
}

// The write calls on such a set are expected to return without an exception and without effect, so
// the test compares both the list of files and their bytes.
TEST(ParticleFieldSetWriter, ASetOpenedForReadingIgnoresEveryWrite)
{
    const QString path = newSetPath();
    const auto field = onePerSnapshot(2, 1, 1);
    C_ParticleFieldSet::Store(path, *field, 0);
    const QStringList names = QDir(path).entryList(QDir::Files, QDir::Name);
    std::vector<QByteArray> before;
    for (const QString& name : names)
        before.push_back(readAll(path + '/' + name));

    {
        auto set = C_ParticleFieldSet::Open(path);
        // Has another block count, another number of snapshots per block and no scalars, so a
        // write that went through would change the stored files.
        const auto other = onePerSnapshot(3, 2, 0);
        set->WriteParticleField(*other, 0);
        set->WriteParticleFieldWithDelayedSnapshotStorage(*other, 0);
        DataObjects::ParticleFieldManagerV1 old(2, 1.0, 0.0);
        set->WriteParticleField(old, 0);
        set->Close();
    }
    EXPECT_EQ(QDir(path).entryList(QDir::Files, QDir::Name), names);
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(readAll(path + '/' + names[i]), before[i]) << names[i].toStdString();
}

TEST(ParticleFieldSetWriter, OldModelSnapshotFiles)
{
    // Two snapshots at 10 s and 10.5 s; track 0 through both, track 1 in the second.
    DataObjects::ParticleFieldManagerV1 field(2, 0.5, 10.0);
    field.AppendParticleToTrack(field.CreateNewTrack(0), 1, 2, 3, 4);
    field.AppendParticleToTrack(field.GetDirectTrackAccess(0), 5, 6, 7, 8);
    field.AppendParticleToTrack(field.CreateNewTrack(1), 9, 10, 11, 12);
    field.SetVolumeBounds(Math::BoundingBoxT<float>(Math::Point3T<float>(-1, -2, -3), Math::Point3T<float>(1, 2, 3)));

    Bytes first;
    // An old-model record holds the count, the index and the time as one double, 16 bytes in all.
    // Its particles take 24 bytes, as they have no links to neighbours. Both sizes stand at the
    // end of the header below.
    first.u32(1).u32(0).f64(10.0);
    first.u64(0).f32(1).f32(2).f32(3).f32(4);
    Bytes second;
    second.u32(2).u32(1).f64(10.5);
    second.u64(0).f32(5).f32(6).f32(7).f32(8);
    second.u64(1).f32(9).f32(10).f32(11).f32(12);
    const QByteArray header = Bytes().u32(0).u32(2).u32(16).u32(24).bytes();

    // 16 + 40 = 56 bytes after the first snapshot; the second adds 48 bytes of particles.
    const struct
    {
        const char* name;
        unsigned long long maxSize;
        // True when the second snapshot must go to "snapshots_1.bin". As in the newer format its
        // record is not counted: 56 + 48 = 104 still fits a limit of 104 but not one of 103.
        bool split;
    } cases[] = {{"NoLimit", 0, false}, {"ExactlyReaches", 104, false}, {"OneByteMore", 103, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = newSetPath();
        C_ParticleFieldSet::Store(path, field, c.maxSize);

        if (c.split)
        {
            EXPECT_EQ(hex(readAll(fileOf(path, "snapshots.bin"))), hex(header + first.bytes()));
            EXPECT_EQ(hex(readAll(fileOf(path, "snapshots_1.bin"))), hex(second.bytes()));
        }
        else
        {
            EXPECT_EQ(hex(readAll(fileOf(path, "snapshots.bin"))), hex(header + first.bytes() + second.bytes()));
            EXPECT_FALSE(QFileInfo::exists(fileOf(path, "snapshots_1.bin")));
        }
        Bytes info;
        // Version, snapshot count, start time, step and track count, then the volume box with its
        // lower corner before its upper one.
        info.u32(1).u32(2).f64(10.0).f64(0.5).u64(2).f32(-1).f32(-2).f32(-3).f32(1).f32(2).f32(3);
        EXPECT_EQ(hex(readAll(fileOf(path, "info.bin"))), hex(info.bytes()));
        for (const char* absent : {"snapshotpositions.bin", "shapes.bin", "scalars_0.bin"})
            EXPECT_FALSE(QFileInfo::exists(fileOf(path, absent))) << absent;

        LoadedSet loaded(path);
        // An old-model set loads as blocks of a single snapshot, so the second snapshot is found
        // at block 1, index 0.
        ASSERT_EQ(loaded.field->BlockCount(), 2u);
        const auto& s1 = loaded.field->GetSnapshot(1, 0);
        ASSERT_EQ(s1.GetParticleCount(), 2u);
        EXPECT_EQ(s1.GetParticle(1), Particle(9, 10, 11, 12));
        EXPECT_EQ(loaded.field->GetSnapshot(0, 0).GetParticle(0), Particle(1, 2, 3, 4));
        EXPECT_EQ(loaded.field->TrackCount(), 2u);
    }
}

TEST(ParticleFieldSetWriter, AFailedWriteLeavesAFolderThatDoesNotReadAsAValidSet)
{
    struct Case
    {
        const char* name;
        // With a limit of 1 each of the three snapshots gets a group of its own, so the blockers
        // of groups 1 and 2 are met only after earlier snapshots have been written.
        const char* blocker; // a folder where the writer needs a file
        unsigned long long maxSize;
        QString message;
    };
    const Case cases[] = {
        // The empty field that closing used to write has no scalars: it would succeed.
        {"ScalarFileOfGroup0", "scalars_1.bin", 0, QStringLiteral("Can't create file %1/scalars_1.bin")},
        // A new group's files are tested when they are opened.
        {"SnapshotFileOfGroup1", "snapshots_1.bin", 1, QStringLiteral("Can't create file %1/snapshots_1.bin")},
        {"ScalarFileOfGroup1", "scalars_0_1.bin", 1, QStringLiteral("Can't create file %1/scalars_0_1.bin")},
        {"ShapeFileOfGroup2", "shapes_2.bin", 1, QStringLiteral("Can't create file %1/shapes_2.bin")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = newSetPath();
        ASSERT_NO_FATAL_FAILURE(setWithBlockingFolder(path, c.blocker));
        // Two scalars per particle make the writer need "scalars_1.bin", which the first case
        // blocks.
        const auto field = onePerSnapshot(3, 1, 2);
        EXPECT_EQ(errorOf([&] { C_ParticleFieldSet::Store(path, *field, c.maxSize); }),
                  c.message.arg(path).toStdString());
        EXPECT_TRUE(unreadable(path));
    }
}

TEST(ParticleFieldSetWriter, AnOldModelSnapshotFileThatCannotBeCreatedIsReported)
{
    // Snapshots without particles write only their records: a snapshot file that cannot
    // be opened must not pass unnoticed.
    const QString path = newSetPath();
    ASSERT_NO_FATAL_FAILURE(setWithBlockingFolder(path, "snapshots.bin"));
    DataObjects::ParticleFieldManagerV1 field(3, 1.0, 0.0);
    EXPECT_EQ(errorOf([&] { C_ParticleFieldSet::Store(path, field, 0); }),
              QStringLiteral("Can't create file %1/snapshots.bin").arg(path).toStdString());
    EXPECT_TRUE(unreadable(path));
}

TEST(ParticleFieldSetWriter, DataThatCannotReachTheDiskIsReported)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    const std::string message = "Can't write snapshot data, e.g. no space left on device";
    for (const bool delayed : {false, true})
    {
        SCOPED_TRACE(delayed ? "Delayed" : "Whole");
        const QString path = newSetPath();
        C_ParticleFieldSet::Create(path, QString())->Close();
        QFile::remove(fileOf(path, "scalars_0.bin"));
        // The device can be opened like a file but refuses the data with a "no space" error, so
        // the failure comes from writing and not from creating the file.
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), fileOf(path, "scalars_0.bin")));
        // One scalar per particle is needed, or the writer would have no use for the linked file.
        const auto field = onePerSnapshot(2, 1, 1);
        if (!delayed)
        {
            EXPECT_EQ(errorOf([&] { C_ParticleFieldSet::Store(path, *field, 0); }), message);
        }
        else
        {
            auto set = C_ParticleFieldSet::Create(path, QString());
            set->WriteParticleFieldWithDelayedSnapshotStorage(*field, 0);
            set->WriteParticleFieldSnapshot(0, 0);
            set->WriteParticleFieldSnapshot(1, 0);
            // The values sit in the file's buffer until the write is closed.
            EXPECT_EQ(errorOf([&] { set->Close(); }), message);
            // The failure is reported once. A second close finds nothing left to write and throws
            // nothing; "<no exception>" is what the helper returns in that case.
            EXPECT_EQ(errorOf([&] { set->Close(); }), "<no exception>");
        }
        EXPECT_TRUE(unreadable(path));
    }
}

TEST(ParticleFieldSetWriter, AFullDiskKeepsEachReplacedFileAsItWas)
{
    // Each side file is replaced as a whole: a disk that fills while the new one is
    // written leaves the file it had, byte for byte, and nothing beside it.
    TestShape::registerOnce();
    DataObjects::ParticleFieldManagerV1 oldModel(2, 0.5, 2.0);
    DataObjects::ParticleTrackV1& oldTrack = oldModel.CreateNewTrack(0);
    oldModel.AppendParticleToTrack(oldTrack, 1.0f, 2.0f, 3.0f, 4.0f);
    oldModel.AppendParticleToTrack(oldTrack, 5.0f, 6.0f, 7.0f, 8.0f);
    const Hn::LinearScale scale(2.0, 1.0, QStringLiteral("mm"), QStringLiteral("X"));
    struct Row
    {
        const char* name;
        const char* file;
        std::function<void(const C_ParticleFieldSet&)> write;
        // The path is filled in later, because each row works in a new folder.
        std::string message; // "{set}" stands for the set path
    };
    const Row rows[] = {
        {"WriteInfo", "info.bin",
         [](const C_ParticleFieldSet& set) { set.WriteInfo(set.CreateInfo(*trackedFieldWithShape())); },
         "Can't write particle set information file of {set}"},
        {"WriteInfo of the old model", "info.bin",
         [](const C_ParticleFieldSet& set) { set.WriteInfo(C_ParticleFieldSet::ParticleFieldInfo_Version1()); },
         "Can't write particle set information file of {set}"},
        {"WriteTracks", "tracks.bin",
         [](const C_ParticleFieldSet& set) { set.WriteTracks(*trackedFieldWithShape(), 0); },
         "Can't write track data, e.g. no space left on device"},
        {"WriteTracksV1", "tracks.bin", [&](const C_ParticleFieldSet& set) { set.WriteTracksV1(oldModel, 0); },
         "Can't write track data, e.g. no space left on device"},
        {"WriteScales", "scales.xml",
         [&](const C_ParticleFieldSet& set) {
             set.WriteScales(scale, scale, scale, scale, {scale}, {QStringLiteral("Velocity")});
         },
         "Writing scales to file failed."},
        {"WriteSnapshotPositionFile", "snapshotpositions.bin",
         [](const C_ParticleFieldSet& set) { set.WriteSnapshotPositionFile(); }, "Can't write snapshot position file"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const QString path = newSetPath();
        C_ParticleFieldSet::Store(path, *trackedFieldWithShape(), 0);
        // Loading has to come before the overwrite below, which puts bytes into the set's files
        // that are no valid content.
        LoadedSet loaded(path); // with its position table, which the last row writes
        // Bytes unlike anything the writers produce, so that a replaced file shows.
        const QByteArray old = "the file as it was";
        ASSERT_TRUE(SetTest::writeBytes(fileOf(path, row.file), old));
        const auto entries = [&] {
            // Hidden and system entries are listed too, so a temporary file left behind by a
            // failed write would show up under a dotted name as well.
            return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                        QDir::Name);
        };
        const QStringList before = entries();
        std::string message;
        {
            // The limit ends with this block. The message is kept outside it, so the checks and
            // the second write run under normal conditions.
            const SetTest::FileSizeLimit limit(8);
            ASSERT_TRUE(limit.active());
            message = errorOf([&] { row.write(*loaded.set); });
        }
        EXPECT_EQ(message, QString::fromStdString(row.message).replace(QStringLiteral("{set}"), path).toStdString());
        EXPECT_EQ(readAll(fileOf(path, row.file)), old);
        EXPECT_EQ(entries(), before);

        // Without the limit the same call replaces the file.
        row.write(*loaded.set);
        EXPECT_NE(readAll(fileOf(path, row.file)), old);
        EXPECT_EQ(entries(), before);
    }
}
