// Damaged and hostile particle-field set folders, one table: each damage of a sound folder
// with the exact message that loading gives, eagerly and lazily (where a lazy load defers
// the read, the message comes at the first access of the snapshot). Every count read from
// a file is checked against the bytes left before anything is sized from it: an
// allocation guard fails the case when the loader asks for memory the folder cannot fill.

#include "AllocationLimit.h"
#include "ParticleFieldSetLoadSupport.h"

#include "Core/Sets/C_ParticleFieldSet.h"

#include "Core/Common/ActivityControl.h"
#include "Core/DataObjects/ParticleField.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ParticleFieldSetLoadSupport;

namespace
{
// 64 MiB, far above what the sample folders hold: the current sample's snapshots.bin is 216 bytes
// and its position file 196. A count such as 0x7FFFFFFF at 32 bytes a particle would ask for
// almost 64 GiB, so sizing a buffer from it goes well past this limit.
constexpr std::size_t AllocationLimitBytes = std::size_t(64) << 20;

//! The folder, and where the sound sample put each snapshot.
struct Folder
{
    QString path;
    // Filled for the current-model sample. The old-model writer returns no layout, so these
    // vectors stay empty there and old damages must use literal byte offsets instead of indexing
    // them.
    HandLayout layout;

    QString file(const char* name) const { return path + QLatin1Char('/') + QLatin1String(name); }
    //! Position record of raw snapshot r, field at the offset inside the record.
    template <typename T>
    void setPosition(unsigned int r, qsizetype field, T value) const
    {
        // Records are 49 bytes and lie in raw order, whatever order the snapshot data have: the
        // count of raw 0 is at byte 29, that of raw 1 at 49 + 29 = 78. Callers spell out T because
        // put() copies sizeof(T) bytes; a type of the wrong width would spill into the next field
        // or leave half of the old value.
        changeFile(file("snapshotpositions.bin"), [&](Bytes& b) { put<T>(b, qsizetype(r) * 49 + field, value); });
    }
    // Drops bytes from the end of the file, so the damage hits whatever the sample wrote last
    // there, which need not be raw snapshot 0.
    void cut(const char* name, qsizetype bytes) const
    {
        changeFile(file(name), [&](Bytes& b) { b.chop(bytes); });
    }
};

// One row of the table: how to damage a sound folder and what loading must then report.
struct Damage
{
    // Becomes the suffix of the test name, so it must be unique in the table and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    //! Old-model sample instead of the current one.
    bool old;
    // Runs on the finished folder, once for the eager and once for the lazy pass, each time on a
    // newly written sample.
    std::function<void(const Folder&)> apply;
    //! The message of an eager load (memory manager off) and of a lazy one; "%1" is the set path.
    QString eager;
    // Differs from the eager text where the damage stops a file from being opened: with group 9 in
    // a position record, the eager load counts 3 of 4 snapshots, while the lazy one names file #9
    // on access.
    QString lazy;
};

// Offsets inside a position record.
constexpr qsizetype Group = 1;
// The stored flag takes 1 byte and the group 4, so this 8-byte offset starts at 5 and the scalar
// offset at 13.
constexpr qsizetype SnapshotOffset = 5;
constexpr qsizetype ScalarOffset = 13;
// 13 + 8 for the scalar offset + 8 for the shape offset, which starts at 21 and has no constant
// here.
constexpr qsizetype Count = 29;

QString corruptSnapshot0()
{
    // The number is the file's group, not the raw snapshot. Cutting 20 bytes off snapshots.bin
    // hits the particle of raw 2, the last record there, and the message still says #0.
    return QStringLiteral("Corrupt snapshot file #0 in set %1");
}

// clang-format off
const std::vector<Damage> Damages = {
    {"SnapshotParticlesCut", false, [](const Folder& f) { f.cut("snapshots.bin", 20); },
     corruptSnapshot0(), corruptSnapshot0()},
    {"SnapshotRecordCut", false,
     [](const Folder& f) { changeFile(f.file("snapshots.bin"), [&](Bytes& b) { b.truncate(f.layout.snapshotOffsets[0] + 10); }); },
     corruptSnapshot0(), corruptSnapshot0()},
    {"HeaderCountDiffers", false,
     [](const Folder& f) { changeFile(f.file("snapshots.bin"), [](Bytes& b) { put<uint32_t>(b, 4, 5); }); },
     "Number of snapshots does not match created particle field", "Number of snapshots does not match created particle field"},
    {"HeaderOfOldFormat", false,
     [](const Folder& f) { changeFile(f.file("snapshots.bin"), [](Bytes& b) { put<uint32_t>(b, 0, 0); put<uint32_t>(b, 8, 16); }); },
     "Invalid version of snapshot file", "Invalid version of snapshot file"},
    {"PositionFileShort", false, [](const Folder& f) { f.cut("snapshotpositions.bin", 1); },
     "Snapshot position file corrupt", "Snapshot position file corrupt"},
    {"PositionCountHuge", false, [](const Folder& f) { f.setPosition<uint32_t>(0, Count, 0xFFFFFFFF); },
     corruptSnapshot0(), corruptSnapshot0()},
    {"PositionCountSmaller", false, [](const Folder& f) { f.setPosition<uint32_t>(0, Count, 2); },
     corruptSnapshot0(), corruptSnapshot0()},
    {"RecordAndPositionCountHuge", false,
     [](const Folder& f) {
         // The record and its position entry get the same count, so comparing the two finds
         // nothing wrong and the bytes left in the file have to expose it. PositionCountHuge
         // covers the case where they disagree.
         changeFile(f.file("snapshots.bin"), [&](Bytes& b) { put<uint32_t>(b, f.layout.snapshotOffsets[0], 0x7FFFFFFF); });
         f.setPosition<uint32_t>(0, Count, 0x7FFFFFFF);
     },
     corruptSnapshot0(), corruptSnapshot0()},
    {"PositionGroupMissing", false, [](const Folder& f) { f.setPosition<uint32_t>(0, Group, 9); },
     "Missing snapshots: 3 found but 4 required", "Can't open snapshot file #9"},
    {"PositionOffsetNegative", false, [](const Folder& f) { f.setPosition<int64_t>(0, SnapshotOffset, -5); },
     corruptSnapshot0(), corruptSnapshot0()},
    {"PositionOffsetBeyondFile", false, [](const Folder& f) { f.setPosition<int64_t>(0, SnapshotOffset, int64_t(1) << 40); },
     corruptSnapshot0(), corruptSnapshot0()},
    {"PositionOffsetAtOtherRecord", false,
     [](const Folder& f) { f.setPosition<int64_t>(0, SnapshotOffset, f.layout.snapshotOffsets[1]); },
     corruptSnapshot0(), corruptSnapshot0()},
    {"ScalarFileCut", false, [](const Folder& f) { f.cut("scalars_1.bin", 2); },
     "Corrupt scalars fileof scalar #1", "Corrupt scalars fileof scalar #1"},
    {"ScalarFileOfGroup1Cut", false, [](const Folder& f) { f.cut("scalars_1_1.bin", 4); },
     "Corrupt scalars file#1of scalar #1", "Corrupt scalars file#1of scalar #1"},
    {"ScalarOffsetBeyondFile", false, [](const Folder& f) { f.setPosition<int64_t>(0, ScalarOffset, int64_t(1) << 40); },
     "Corrupt scalars fileof scalar #0", "Corrupt scalars fileof scalar #0"},
    {"ScalarFileOfGroup1Missing", false, [](const Folder& f) { QFile::remove(f.file("scalars_0_1.bin")); },
     "Missing snapshots: 3 found but 4 required", "Can't open scalars file #1"},
    {"ShapeFileCut", false, [](const Folder& f) { f.cut("shapes.bin", 1); },
     "Corrupt shape file", "Corrupt shape file"},
    {"ShapeFileOfGroup1Cut", false, [](const Folder& f) { f.cut("shapes_1.bin", 1); },
     "Corrupt shape file #1", "Corrupt shape file #1"},
    {"ShapeLengthHuge", false,
     // Raw 0's first entry is id 0 (2 bytes); the second has a shape: id, then its length.
     [](const Folder& f) { changeFile(f.file("shapes.bin"), [&](Bytes& b) { put<uint32_t>(b, f.layout.shapeOffsets[0] + 4, 0xFFFFFFF0); }); },
     "Corrupt shape file", "Corrupt shape file"},
    {"ShapeIdUnknown", false,
     [](const Folder& f) { changeFile(f.file("shapes.bin"), [&](Bytes& b) { put<uint16_t>(b, f.layout.shapeOffsets[0] + 2, 9999); }); },
     "Unknown shape of id 9999", "Unknown shape of id 9999"},
    {"InfoBlockCountHuge", false,
     [](const Folder& f) { changeFile(f.file("info.bin"), [](Bytes& b) { put<uint32_t>(b, 8, 0x40000000); }); },
     "Number of snapshots does not match created particle field", "Number of snapshots does not match created particle field"},
    {"InfoSnapshotCountWraps", false,
     [](const Folder& f) { changeFile(f.file("info.bin"), [](Bytes& b) { put<uint32_t>(b, 4, 0x10000); put<uint32_t>(b, 8, 0x10000); }); },
     "Number of snapshots does not match created particle field", "Number of snapshots does not match created particle field"},
    {"InfoAndHeaderCountHuge", false,
     [](const Folder& f) {
         // 0x40000000 blocks of 2 snapshots make 0x80000000, the very count put into the header
         // below. The two files agree, so the load gets as far as the position file, which has 4
         // records.
         changeFile(f.file("info.bin"), [](Bytes& b) { put<uint32_t>(b, 8, 0x40000000); });
         changeFile(f.file("snapshots.bin"), [](Bytes& b) { put<uint32_t>(b, 4, 0x80000000); });
     },
     "Snapshot position file corrupt", "Snapshot position file corrupt"},
    {"GroupFileMissing", false, [](const Folder& f) { QFile::remove(f.file("snapshots_1.bin")); },
     "Missing snapshots: 3 found but 4 required", "Can't open snapshot file #1"},

    // Old sets: snapshots 2, 0, 1 in this order in one file (records of 16 bytes, particles of 24).
    {"OldIndexRepeated", true,
     [](const Folder& f) { changeFile(f.file("snapshots.bin"), [](Bytes& b) { put<uint32_t>(b, 16 + 16 + 48 + 4, 2); }); },
     "Corrupt snapshot file", "Corrupt snapshot file"},
    {"OldIndexBeyondCount", true,
     [](const Folder& f) { changeFile(f.file("snapshots.bin"), [](Bytes& b) { put<uint32_t>(b, 16 + 4, 3); }); },
     "Corrupt snapshot file", "Corrupt snapshot file"},
    {"OldParticlesCut", true, [](const Folder& f) { f.cut("snapshots.bin", 10); },
     "Corrupt snapshot file (reached end of file before last snapshot)",
     "Corrupt snapshot file (reached end of file before last snapshot)"},
    {"OldParticleCountHuge", true,
     [](const Folder& f) { changeFile(f.file("snapshots.bin"), [](Bytes& b) { put<uint32_t>(b, 16, 0x7FFFFFFF); }); },
     "Corrupt snapshot file (reached end of file before last snapshot)",
     "Corrupt snapshot file (reached end of file before last snapshot)"},
    {"OldLastSnapshotMissing", true, [](const Folder& f) { f.cut("snapshots.bin", 16 + 48); },
     "Missing snapshots: 2 found but 3 required", "Missing snapshots: 2 found but 3 required"},
    {"OldRecordPartial", true,
     [](const Folder& f) { changeFile(f.file("snapshots.bin"), [](Bytes& b) { b.append(5, '\1'); }); },
     "Corrupt snapshot file", "Corrupt snapshot file"},
    {"OldInfoCountHuge", true,
     [](const Folder& f) { changeFile(f.file("info.bin"), [](Bytes& b) { put<uint32_t>(b, 4, 0x7FFFFFFF); }); },
     "Number of snapshots does not match created particle field", "Number of snapshots does not match created particle field"},
    {"OldCountsHuge", true,
     [](const Folder& f) {
         // Both files state the same huge count, so the mismatch reported for OldInfoCountHuge
         // does not arise and a later check has to reject the set.
         changeFile(f.file("info.bin"), [](Bytes& b) { put<uint32_t>(b, 4, 0x7FFFFFFF); });
         changeFile(f.file("snapshots.bin"), [](Bytes& b) { put<uint32_t>(b, 4, 0x7FFFFFFF); });
     },
     "Particle track set is corrupt: %1", "Particle track set is corrupt: %1"},
};
// clang-format on

void PrintTo(const Damage& damage, std::ostream* os)
{
    *os << damage.name;
}

class ParticleFieldSetHostile : public ::testing::TestWithParam<Damage>
{
};

// Each row becomes a test of its own that can be filtered by the row's name.
INSTANTIATE_TEST_SUITE_P(Folders, ParticleFieldSetHostile, ::testing::ValuesIn(Damages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ParticleFieldSetHostile, LoadingFailsWithItsMessageEagerAndLazy)
{
    // The second particle of raw 0 carries a TestShape. Its id must be registered before loading,
    // or the sound part of the sample could itself fail as an unknown shape.
    TestShape::registerOnce();
    const Damage& damage = GetParam();
    for (const bool lazy : {false, true})
    {
        SCOPED_TRACE(lazy ? "lazy" : "eager");
        // Declared ahead of the set and the field, so the previous mode comes back after both are
        // gone. The lazy pass keeps the current memory limit.
        const MemoryManagerMode mode(lazy);
        Folder folder;
        folder.path = TestSupport::makeTempFolder() + QStringLiteral("/particles");
        if (damage.old)
            writeHandSetV1(folder.path, sampleFieldV1());
        else
            folder.layout = writeHandSet(folder.path, sampleField());
        // Comes after the whole sample is written, since the writers truncate and replace files,
        // and before the guard, so that the patching does not count as the loader's allocations.
        damage.apply(folder);

        QString message;
        {
            // The inner block ends the guard's life before the messages are compared; the set and
            // the field are destroyed while it still holds.
            AllocationLimit::Guard limit(AllocationLimitBytes);
            const auto set = SetApi::C_ParticleFieldSet::Open(folder.path);
            RTE::DummyActivityControl control;
            std::shared_ptr<DataObjects::ParticleField> field;
            // Only RTE exceptions turn into a message; another exception type escapes and fails
            // the test. Open() stands outside this call, so a throw there fails the test too.
            message = messageOf([&] { field = set->LoadParticleField(control, nullptr); });
            // The assignment happens only if the load did not throw. A lazy load may get here with
            // the damage still unread, and touching the snapshots in order brings out the first
            // message.
            if (field)
            {
                EXPECT_TRUE(message.isEmpty());
                message = touchEverySnapshot(*field);
            }
            // Checked apart from the message: a load that reports the right text but first asked
            // for an oversized block still fails.
            EXPECT_EQ(limit.largestRefused(), 0u) << "an allocation the folder cannot fill";
        }
        // Uses replace() and not arg(), because texts such as "Corrupt shape file" have no %1 and
        // arg() would print a warning for them.
        const QString expected = QString(lazy ? damage.lazy : damage.eager).replace(QStringLiteral("%1"), folder.path);
        // A load and read that raise nothing leave the message empty, which matches no row, so
        // undetected damage fails here.
        EXPECT_EQ(message, expected);
    }
}
} // namespace
