// The side files of a particle-field set: the track table of the current model and the
// track files of the old model (bytes built from the layouts, continuation files, version
// 0, hostile counts), the scale file, the attribute streams and the two set-interface
// answers built from them.

#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/ParticleFieldSetRecords.h"

#include "AllocationLimit.h"
#include "ParticleFieldSetTestFolder.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/DataObjects/Particle.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"
#include "Utils/LinearScale.h"

#include "Utils/QtPrinters.h"

#include <QDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <typeinfo>

using namespace ParticleSetTests;
using SetApi::C_ParticleFieldSet;

namespace
{
// Runs the call and returns the message of the RTE::Exception it throws. The typeid check demands
// exactly RTE::VerificationFailed, so a derived type fails the test even though the handler
// catches it. If nothing is thrown, the result is empty, so a comparison with an expected message
// fails as well; exceptions of other families pass through to the test framework.
std::optional<QString> verificationMessage(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const RTE::Exception& e)
    {
        EXPECT_EQ(typeid(e), typeid(RTE::VerificationFailed)) << e.message().toStdString();
        return e.message();
    }
    ADD_FAILURE() << "nothing thrown";
    return std::nullopt;
}

//! A set folder with only its ".set" file, opened for reading.
std::unique_ptr<C_ParticleFieldSet> bareSet(QString* pathOut = nullptr)
{
    // The set object works on the folder at this path, while the ".set" file carries the same name
    // with that suffix and lies beside the folder. That is why the tests below never see it when
    // they list the folder's files.
    const QString path = newSetPath();
    writeSetFile(path);
    if (pathOut)
        *pathOut = path;
    return C_ParticleFieldSet::Open(path);
}

//! Reports a cancellation from the given poll on.
class CancelAfter : public RTE::I_ActivityControl
{
public:
    // The number given is how many polls still answer "not cancelled": CancelAfter(2) answers
    // false, false, true, and CancelAfter(0) is cancelled at the first poll.
    explicit CancelAfter(int polls) : m_left(polls) {}
    void cancel() override { m_left = 0; }
    // Deliberately without effect, so code that resets the control cannot revive a cancelled run
    // or restart the countdown.
    void reset() override {}
    // The post-decrement tests the old value and then counts down, so once the answer is true it
    // stays true for later polls. The interface method is const, hence the mutable counter.
    bool isCanceled() const override { return m_left-- <= 0; }

private:
    mutable int m_left;
};

//! Two blocks of two snapshots: a track over raw snapshots 0-2, an empty track that
//! starts in block 1 and a track over raw snapshots 1-2.
std::unique_ptr<DataObjects::ParticleField> fieldWithTracks()
{
    // The arguments are blocks, snapshots per block and scalars, so raw snapshot = block * 2 +
    // snapshot within the block, and the raw range is 0-3.
    auto field = std::make_unique<DataObjects::ParticleField>(2, 2, 0);
    const unsigned long long a = field->CreateTrack(0, 0);
    // Each append goes one snapshot further along the track. Three particles from raw snapshot 0
    // reach 0, 1 and 2, so this track crosses the border from block 0 to block 1.
    for (int i = 0; i < 3; ++i)
        field->AppendParticleToTrack(a, DataObjects::Particle(float(i), 1, 2, 10), {}, {});
    // Block 1, snapshot 0 is raw snapshot 2. The track gets no particles, which covers the record
    // that has no first particle to point to.
    field->CreateTrack(1, 0);
    // Starts at raw snapshot 1, where the first track has already placed a particle at position 0.
    // This track's first particle therefore gets position 1, the value expected in its table
    // record.
    const unsigned long long c = field->CreateTrack(0, 1);
    for (int i = 0; i < 2; ++i)
        field->AppendParticleToTrack(c, DataObjects::Particle(5, float(i), 2, 20), {}, {});
    return field;
}

//! Four snapshots: track 0 over snapshots 0-2, track 1 over 1-2, track 2 over 0-3.
std::unique_ptr<DataObjects::ParticleFieldManagerV1> oldFieldWithTracks()
{
    auto field = std::make_unique<DataObjects::ParticleFieldManagerV1>(4, 0.1, 0.0);
    // Each track is filled before the next is created, and that order fixes the positions within
    // the snapshots. Track 0 takes position 0 in snapshots 0-2, track 1 takes position 1 in
    // snapshots 1 and 2, and track 2 then gets positions 1, 2, 2, 0.
    DataObjects::ParticleTrackV1& t0 = field->CreateNewTrack(0);
    for (int i = 0; i < 3; ++i)
        field->AppendParticleToTrack(t0, float(i), -1.0f, 2.0f, 1.0f);
    DataObjects::ParticleTrackV1& t1 = field->CreateNewTrack(1);
    for (int i = 0; i < 2; ++i)
        field->AppendParticleToTrack(t1, 7.0f, float(-i), 0.5f, 1.0f);
    DataObjects::ParticleTrackV1& t2 = field->CreateNewTrack(0);
    for (int i = 0; i < 4; ++i)
        field->AppendParticleToTrack(t2, 3.0f, 3.0f, float(i), 1.0f);
    return field;
}

//! The 40-byte record and position list of an old-model track, from the layout.
QByteArray v1TrackBytes(const DataObjects::ParticleTrackV1& track)
{
    // The record is 4 + 8 + 4 bytes for first snapshot, index and count, then 24 bytes for the
    // box, which together make 40. Each position adds 4 bytes, so the three tracks of
    // oldFieldWithTracks take 52, 48 and 56 bytes. Tests below patch the first snapshot at byte 0
    // and the count at byte 12.
    Bytes b;
    const auto& box = track.GetBounds();
    b.u32(track.GetFirstSnapshotIndex()).u64(track.GetTrackIndex()).u32(track.GetNumberOfParticles());
    // The box is stored axis by axis as lower and upper value, not as a minimum point followed by
    // a maximum point.
    b.f32(box.GetMin().x).f32(box.GetMax().x).f32(box.GetMin().y).f32(box.GetMax().y);
    b.f32(box.GetMin().z).f32(box.GetMax().z);
    for (unsigned int position : track.GetListOfPositionsInSnapshots())
        b.u32(position);
    return b;
}

void expectSameTracks(const DataObjects::ParticleFieldManagerV1& actual,
                      const DataObjects::ParticleFieldManagerV1& expected)
{
    // Stops before the loop when the counts differ, because GetTrack(i) would otherwise be asked
    // for tracks that were not read. An ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(actual.TrackCount(), expected.TrackCount());
    for (unsigned long long i = 0; i < expected.TrackCount(); ++i)
    {
        SCOPED_TRACE(i);
        const auto& a = actual.GetTrack(i);
        const auto& e = expected.GetTrack(i);
        EXPECT_EQ(a.GetFirstSnapshotIndex(), e.GetFirstSnapshotIndex());
        EXPECT_EQ(a.GetTrackIndex(), e.GetTrackIndex());
        EXPECT_EQ(a.GetListOfPositionsInSnapshots(), e.GetListOfPositionsInSnapshots());
        EXPECT_EQ(a.GetBounds().GetMin(), e.GetBounds().GetMin());
        EXPECT_EQ(a.GetBounds().GetMax(), e.GetBounds().GetMax());
    }
}
} // namespace

TEST(ParticleFieldSetTracks, EmptyTableIsItsSixteenByteHead)
{
    QString path;
    const auto set = bareSet(&path);
    const DataObjects::ParticleField field(1, 1, 0);
    set->WriteTracks(field, 0);
    // The head is a 4-byte version 2, an 8-byte track count and the 4-byte record size 12, which
    // gives 16 bytes. It is written even without tracks, so that reading can tell an empty table
    // from an absent one.
    EXPECT_EQ(readFile(path + QStringLiteral("/tracks.bin")), Bytes().i32(2).u64(0).u32(12).bytes());
    DataObjects::ParticleField back(1, 1, 0);
    set->ReadTracks(back, RTE::DummyActivityControl());
    EXPECT_EQ(back.TrackCount(), 0u);
    // The set's own count does not come from the track table just written: without an info file it
    // answers with the largest value of its type, which callers must not take for a real count.
    EXPECT_EQ(set->TrackCount(), std::numeric_limits<unsigned long long>::max()) << "no info file";
}

TEST(ParticleFieldSetTracks, TableHoldsOneRecordPerTrackAndReadsBack)
{
    QString path;
    const auto set = bareSet(&path);
    const auto field = fieldWithTracks();
    // The second argument is 1 here instead of 0, yet the table must still end up whole in a
    // single file, as the folder listing below checks. The old model's writer does split by that
    // argument.
    set->WriteTracks(*field, 1);
    // Records: first raw snapshot, first particle (none for the empty track), count.
    const QByteArray expected =
        Bytes().i32(2).u64(3).u32(12).u32(0).u32(0).u32(3).u32(2).u32(0xFFFFFFFF).u32(0).u32(1).u32(1).u32(2);
    // Both sides are compared as spaced hex text so that a failure shows which bytes differ.
    EXPECT_EQ(readFile(path + QStringLiteral("/tracks.bin")).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(QDir(path).entryList(QDir::Files), QStringList{QStringLiteral("tracks.bin")});

    // The receiving field needs enough snapshots for the stored tracks, since a track that runs
    // past the last one is refused. It has the same 2 by 2 layout as the source.
    DataObjects::ParticleField back(2, 2, 0);
    set->ReadTracks(back, RTE::DummyActivityControl());
    EXPECT_EQ(back.GetTrackInfo(), field->GetTrackInfo());
}

TEST(ParticleFieldSetTracks, DamagedAndHostileTablesAreRefusedBeforeAnythingIsSized)
{
    // One damaged table per row. A row without file content leaves the table absent, which is a
    // different failure from an empty file.
    struct Case
    {
        const char* name;
        std::optional<QByteArray> file;
        QString message;
    };
    // Too few bytes for a version count as a wrong version. The required size is tracks * 12 and
    // must not wrap at 64 bits: 2^62 * 12 is 3 * 2^64, which would wrap to 0 and make the table
    // look complete. In the last row, a track of 2 particles from snapshot 3 needs snapshot 4, but
    // the field ends at 3.
    const QString version = QStringLiteral("Invalid version of tracks file");
    // clang-format off
    const Case cases[] = {
        {"missing",              std::nullopt,                              QStringLiteral("Missing tracks file")},
        {"empty",                QByteArray(),                              version},
        {"3 bytes",              QByteArray("\2\0\0", 3),                   version},
        {"version 1",            Bytes().i32(1).u64(0).u32(12),             version},
        {"record size 13",       Bytes().i32(2).u64(0).u32(13),             QStringLiteral("Invalid size of particle track info")},
        {"10 tracks, 60 bytes",  Bytes().i32(2).u64(10).u32(12).zeros(60),
         QStringLiteral("Corrupt tracks file (60 bytes read but required 120 bytes)")},
        {"2^62 tracks",          Bytes().i32(2).u64(1ULL << 62).u32(12).zeros(12),
         QStringLiteral("Corrupt tracks file (12 bytes read but required 55340232221128654848 bytes)")},
        {"all-ones count",       Bytes().i32(2).u64(~0ULL).u32(12),
         QStringLiteral("Corrupt tracks file (0 bytes read but required 221360928884514619380 bytes)")},
        {"track beyond the snapshots", Bytes().i32(2).u64(1).u32(12).u32(3).u32(0).u32(2),
         QStringLiteral("Invalid track info")},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QString path;
        const auto set = bareSet(&path);
        if (c.file)
            writeFile(path + QStringLiteral("/tracks.bin"), *c.file);
        // The field already has tracks before the read, so the final comparison shows that a
        // refused table leaves the old track list as it was, neither cleared nor half replaced.
        const auto field = fieldWithTracks();
        const auto before = field->GetTrackInfo();
        // Watches for allocations above 1 MiB while the table is read. A count taken from the file
        // and used for sizing before it is checked would show up in largestRefused().
        AllocationLimit::Guard limit(1 << 20);
        // The failure names the table, with the system's reason when it is not there.
        try
        {
            set->ReadTracks(*field, RTE::DummyActivityControl());
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const RTE::FileVerificationFailed& e)
        {
            // The handler would also accept a derived type; this pins the exact one.
            EXPECT_EQ(typeid(e), typeid(RTE::FileVerificationFailed));
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.fileName(), path + QStringLiteral("/tracks.bin"));
            // Only the absent file has a system error to report. For a file that opens but holds
            // bad content the code must be 0, not a left-over errno.
            EXPECT_EQ(e.systemError(), c.file ? 0 : ENOENT);
        }
        EXPECT_EQ(limit.largestRefused(), 0u);
        EXPECT_EQ(field->GetTrackInfo(), before);
    }
}

TEST(ParticleFieldSetTracks, OldModelTracksGoIntoOneFileWithoutLimit)
{
    QString path;
    const auto set = bareSet(&path);
    const auto field = oldFieldWithTracks();
    // A maximum file size of 0 means no limit, so all three tracks follow the head in one file.
    set->WriteTracksV1(*field, 0);
    const QByteArray expected = Bytes().i32(1).u64(3).u32(40).bytes() + v1TrackBytes(field->GetTrack(0)) +
                                v1TrackBytes(field->GetTrack(1)) + v1TrackBytes(field->GetTrack(2));
    // Track 1's positions: its particles follow track 0's in snapshots 1 and 2.
    EXPECT_EQ(field->GetTrack(1).GetListOfPositionsInSnapshots(), (std::vector<unsigned int>{1, 1}));
    EXPECT_EQ(readFile(path + QStringLiteral("/tracks.bin")).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(QDir(path).entryList(QDir::Files), QStringList{QStringLiteral("tracks.bin")});

    DataObjects::ParticleFieldManagerV1 back(4, 0.1, 0.0);
    // The old reader needs a field with the right number of snapshots, but no particles: it
    // restores the records and position lists, and the particles themselves are not in this file.
    set->ReadTracksV1(back, RTE::DummyActivityControl());
    expectSameTracks(back, *field);
}

TEST(ParticleFieldSetTracks, OldModelTracksContinueInNumberedFiles)
{
    const auto field = oldFieldWithTracks();
    // The 16-byte head stands only in the first file. Continuation files start directly with a
    // track record, yet the count in the head covers the tracks of all files.
    const QByteArray head = Bytes().i32(1).u64(3).u32(40);
    const QByteArray t0 = v1TrackBytes(field->GetTrack(0));
    const QByteArray t1 = v1TrackBytes(field->GetTrack(1));
    const QByteArray t2 = v1TrackBytes(field->GetTrack(2));
    struct Case
    {
        // A track moves to the next file if the current size plus its position list exceeds this
        // limit. After head and track 0 the size is 16 + 52 = 68, and track 1 has 8 bytes of
        // positions. A limit of 76 keeps it, although the file then grows to 116 bytes; 75 moves
        // it on. There, track 2 still fits, since 48 + 16 = 64.
        unsigned long long maxFileSize;
        // Expected content of each file in order, tracks.bin first. A track is never divided
        // between two files.
        std::vector<QByteArray> files;
    };
    // Only the position list counts against the limit; the first track of a file always stays.
    // clang-format off
    const Case cases[] = {
        {20,                                              {head + t0, t1, t2}},
        {quint64(head.size() + t0.size() + 8),            {head + t0 + t1, t2}},
        {quint64(head.size() + t0.size() + 8 - 1),        {head + t0, t1 + t2}},
        {quint64(head.size() + t0.size() + t1.size() + 16), {head + t0 + t1 + t2}},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maxFileSize);
        QString path;
        const auto set = bareSet(&path);
        set->WriteTracksV1(*field, c.maxFileSize);
        // Compares the number of files too, so a surplus or left-over continuation file fails the
        // case and not just wrong content in the expected ones.
        EXPECT_EQ(QDir(path).entryList(QDir::Files).size(), static_cast<qsizetype>(c.files.size()));
        for (unsigned int k = 0; k < c.files.size(); ++k)
            EXPECT_EQ(readFile(set->GetTracksFileName(k)).toHex(' '), c.files[k].toHex(' ')) << "file " << k;

        DataObjects::ParticleFieldManagerV1 back(4, 0.1, 0.0);
        // The reader gets no limit: it moves on to the next file when the current one has no
        // further record, until it has the number of tracks given in the head.
        set->ReadTracksV1(back, RTE::DummyActivityControl());
        expectSameTracks(back, *field);
    }
}

TEST(ParticleFieldSetTracks, VersionZeroRecordsAreConverted)
{
    QString path;
    const auto set = bareSet(&path);
    // Record: first snapshot, index, 8 unused bytes, count, x/y/z lower and upper; positions.
    Bytes file;
    // Version 0 has the same 16-byte head but a record size of 48, the 8 unused bytes being the
    // difference from the 40 bytes of version 1.
    file.i32(0).u64(2).u32(48);
    // The unused bytes hold a conspicuous pattern, so a reader that took them for the count or the
    // bounds would give visibly wrong values. The positions 4 and 5 follow the record directly, as
    // in version 1.
    file.u32(1).u64(0).u64(0xDEADBEEFDEADBEEFULL).u32(2).f32(-1).f32(1).f32(-2).f32(2).f32(-3).f32(3).u32(4).u32(5);
    file.u32(0).u64(1).u64(0x0123456789ABCDEFULL).u32(1).f32(0).f32(0.5f).f32(0).f32(0.5f).f32(0).f32(0.5f).u32(9);
    writeFile(path + QStringLiteral("/tracks.bin"), file);

    // Three snapshots are just enough for track 0, which covers snapshots 1 and 2. No particles
    // are loaded, so the positions 4, 5 and 9 are taken over as stored and not checked against the
    // snapshots' contents.
    DataObjects::ParticleFieldManagerV1 back(3, 0.1, 0.0);
    set->ReadTracksV1(back, RTE::DummyActivityControl());
    ASSERT_EQ(back.TrackCount(), 2u);
    EXPECT_EQ(back.GetTrack(0).GetFirstSnapshotIndex(), 1u);
    EXPECT_EQ(back.GetTrack(0).GetListOfPositionsInSnapshots(), (std::vector<unsigned int>{4, 5}));
    EXPECT_EQ(back.GetTrack(0).GetBounds().GetMin(), Math::Point3T<float>(-1, -2, -3));
    EXPECT_EQ(back.GetTrack(0).GetBounds().GetMax(), Math::Point3T<float>(1, 2, 3));
    EXPECT_EQ(back.GetTrack(1).GetFirstSnapshotIndex(), 0u);
    EXPECT_EQ(back.GetTrack(1).GetListOfPositionsInSnapshots(), (std::vector<unsigned int>{9}));
    EXPECT_EQ(back.GetTrack(1).GetBounds().GetMax(), Math::Point3T<float>(0.5f, 0.5f, 0.5f));

    QFile raw(path + QStringLiteral("/tracks.bin"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Skips the head, because ReadTrackInfoByVersion reads one record from the current file
    // position.
    raw.seek(16);
    C_ParticleFieldSet::ParticleTrackInfo record;
    // The last argument is the file's version. With 0 the 48-byte record is read and handed back
    // in the current record type, without the unused bytes.
    EXPECT_TRUE(set->ReadTrackInfoByVersion(raw, record, 0));
    // Copies: the packed fields are not aligned for references.
    EXPECT_EQ(std::uint32_t(record.firstSnapshot), 1u);
    EXPECT_EQ(std::uint64_t(record.trackIndex), 0u);
    EXPECT_EQ(std::uint32_t(record.particleCount), 2u);
    EXPECT_EQ(float(record.zRange[1]), 3.0f);
    // Leaves 20 bytes, half of a version 1 record. A short read must be reported through the
    // return value and not as a partly filled record.
    raw.seek(raw.size() - 20);
    EXPECT_FALSE(set->ReadTrackInfoByVersion(raw, record, 1));
}

TEST(ParticleFieldSetTracks, CancellingAnOldModelReadLeavesNoTrack)
{
    QString path;
    const auto set = bareSet(&path);
    const auto field = oldFieldWithTracks();
    set->WriteTracksV1(*field, 0);
    // The file has three tracks, and with 3 the cancellation comes only at the fourth poll. The
    // reader must therefore poll at least four times and give up tracks it has already read.
    for (int polls : {0, 1, 2, 3})
    {
        SCOPED_TRACE(polls);
        DataObjects::ParticleFieldManagerV1 back(4, 0.1, 0.0);
        // Cancelling is not an error here: the call returns normally, so a caller can tell it from
        // a finished read only through its own activity control.
        set->ReadTracksV1(back, CancelAfter(polls));
        EXPECT_EQ(back.TrackCount(), 0u);
    }
}

TEST(ParticleFieldSetTracks, DamagedAndHostileOldModelFilesAreRefused)
{
    const auto field = oldFieldWithTracks();
    // A valid track of 52 bytes from which the rows are built. Replacing 4 bytes at offset 0
    // changes its first snapshot, and at offset 12 its particle count.
    const QByteArray t0 = v1TrackBytes(field->GetTrack(0));
    struct Case
    {
        const char* name;
        std::optional<QByteArray> file;
        // Content of tracks_1.bin, the file the reader turns to when fewer than 40 bytes are left
        // for the next record. That is why a count that is too large is reported as a missing next
        // file: with 39 bytes left after the first track it asks for file 1, and a file 1 of 20
        // bytes is then corrupt.
        std::optional<QByteArray> continuation;
        // Position lists are checked differently. A count of 3 with two stored positions has 8 of
        // 12 bytes and is corrupt. A count of 0xFFFFFFFF is refused as invalid track info, because
        // no track can have more particles than the field has snapshots; likewise 3 particles from
        // snapshot 2 would need snapshot 4 of 0-3.
        QString message;
    };
    // clang-format off
    const Case cases[] = {
        {"missing",                 std::nullopt, std::nullopt, QStringLiteral("Missing tracks file")},
        {"empty",                   QByteArray(), std::nullopt, QStringLiteral("Invalid version of tracks file")},
        {"version 2",               Bytes().i32(2).u64(0).u32(40), std::nullopt, QStringLiteral("Invalid version of tracks file")},
        {"version 1, size 48",      Bytes().i32(1).u64(0).u32(48), std::nullopt, QStringLiteral("Invalid size of particle track info")},
        {"version 0, size 40",      Bytes().i32(0).u64(0).u32(40), std::nullopt, QStringLiteral("Invalid size of particle track info")},
        {"count beyond the bytes",  Bytes().i32(1).u64(5).u32(40).bytes() + t0, std::nullopt,
         QStringLiteral("Missing tracks file 1")},
        {"count beyond the bytes of both files", Bytes().i32(1).u64(3).u32(40).bytes() + t0, t0,
         QStringLiteral("Missing tracks file 2")},
        {"huge count",              Bytes().i32(1).u64(1ULL << 60).u32(40).bytes() + t0, std::nullopt,
         QStringLiteral("Missing tracks file 1")},
        {"position list beyond the file", Bytes().i32(1).u64(1).u32(40).bytes() + t0.left(40).replace(12, 4, Bytes().u32(3).bytes()).append(Bytes().u32(0).u32(0).bytes()),
         std::nullopt, QStringLiteral("Corrupt tracks file (8 bytes read but required 12 bytes)")},
        {"hostile position count",  Bytes().i32(1).u64(1).u32(40).bytes() + t0.left(40).replace(12, 4, Bytes().u32(0xFFFFFFFF).bytes()).append(QByteArray(40, '\0')),
         std::nullopt, QStringLiteral("Invalid track info")},
        {"continuation missing",    Bytes().i32(1).u64(2).u32(40).bytes() + t0 + QByteArray(39, '\0'), std::nullopt,
         QStringLiteral("Missing tracks file 1")},
        {"continuation cut",        Bytes().i32(1).u64(2).u32(40).bytes() + t0 + QByteArray(30, '\0'), QByteArray(20, '\0'),
         QStringLiteral("Corrupt tracks file (20 bytes read but required 40 bytes)")},
        {"track beyond the snapshots", Bytes().i32(1).u64(1).u32(40).bytes() + t0.left(40).replace(0, 4, Bytes().u32(2).bytes()) + t0.mid(40),
         std::nullopt, QStringLiteral("Invalid track info")},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QString path;
        const auto set = bareSet(&path);
        if (c.file)
            writeFile(path + QStringLiteral("/tracks.bin"), *c.file);
        if (c.continuation)
            writeFile(path + QStringLiteral("/tracks_1.bin"), *c.continuation);
        DataObjects::ParticleFieldManagerV1 back(4, 0.1, 0.0);
        AllocationLimit::Guard limit(1 << 20);
        // The old reader reports plain VerificationFailed, which the helper checks by exact type,
        // whereas the current table's reader throws the variant that carries the file name and
        // system error.
        EXPECT_EQ(verificationMessage([&] { set->ReadTracksV1(back, RTE::DummyActivityControl()); }), c.message);
        EXPECT_EQ(limit.largestRefused(), 0u);
    }
}

TEST(ParticleFieldSetTracks, OldModelTracksConvertIntoTheCurrentModel)
{
    const auto set = bareSet();
    const auto old = oldFieldWithTracks();
    // The four old snapshots become one block of four, so the snapshot numbers carry over
    // unchanged.
    DataObjects::ParticleField field(1, 4, 0);
    set->ConvertTracksFromV1(*old, field, RTE::DummyActivityControl());
    ASSERT_EQ(field.TrackCount(), 3u);
    for (unsigned long long i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const DataObjects::ParticleTrack& track = field.GetTrack(i);
        const DataObjects::ParticleTrackV1& expected = old->GetTrack(i);
        EXPECT_EQ(track.GetFirstSnapshotIndex(), expected.GetFirstSnapshotIndex());
        // Must hold before the loop, which uses k for the old position list as well; with a longer
        // converted track it would run past the end of that list.
        ASSERT_EQ(track.GetNumberOfParticles(), expected.GetNumberOfParticles());
        for (unsigned int k = 0; k < track.GetNumberOfParticles(); ++k)
            EXPECT_EQ(track.GetParticleIndex(k), expected.GetListOfPositionsInSnapshots()[k]);
    }

    // Cancelled before the first track: the list is sized, the tracks stay empty.
    DataObjects::ParticleField cancelled(1, 4, 0);
    // Unlike a cancelled ReadTracksV1, which leaves no track, the conversion keeps the full number
    // of tracks. Callers must not read a matching count as a finished conversion.
    set->ConvertTracksFromV1(*old, cancelled, CancelAfter(0));
    EXPECT_EQ(cancelled.TrackCount(), 3u);
    EXPECT_EQ(cancelled.GetTrack(0).GetNumberOfParticles(), 0u);

    DataObjects::ParticleFieldManagerV1 none(2, 0.1, 0.0);
    DataObjects::ParticleField untouched(1, 2, 0);
    set->ConvertTracksFromV1(none, untouched, RTE::DummyActivityControl());
    EXPECT_EQ(untouched.TrackCount(), 0u);
}

namespace
{
QString textOf(const DataObjects::Attributes& attributes, const std::string& name)
{
    // An absent attribute gets a text of its own, so the tests can tell it from one that is
    // present with an empty value.
    return attributes.contains(name) ? attributes.attributeValue(name).value<QString>() : QStringLiteral("<none>");
}

//! The element names of an XML file in document order.
QStringList elementNames(const QByteArray& xml)
{
    QStringList names;
    QXmlStreamReader reader(xml);
    // atEnd() also becomes true after a parse error, so the loop ends on broken XML too. The check
    // after it keeps a shortened list from passing as a complete document.
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement)
            names << reader.name().toString();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return names;
}

QByteArray scalesWith(const QByteArray& inner, const QByteArray& root = "ParticleFieldScales")
{
    // The root name can be chosen because one case below shows that the reader does not insist on
    // it.
    return "<?xml version=\"1.0\"?>\n<" + root + ">\n" + inner + "</" + root + ">\n";
}

QByteArray scaleElement(const QByteArray& name, double factor)
{
    return " <" + name + " Factor=\"" + QByteArray::number(factor) + "\" Offset=\"0\" Unit=\"u\" Description=\"d\"/>\n";
}

// Each axis has its own factor, so swapped scales would be noticed. The reading test relies on 2
// for X and 5 for I.
const QByteArray xyzi =
    scaleElement("ScaleX", 2) + scaleElement("ScaleY", 3) + scaleElement("ScaleZ", 4) + scaleElement("ScaleI", 5);
} // namespace

TEST(ParticleFieldSetScales, WrittenInOrderAndReadBack)
{
    QString path;
    const auto set = bareSet(&path);
    // One third has no finite decimal form. The file keeps 13 significant digits, so this scale
    // does not come back bit for bit and is compared below by factor and offset, while the others
    // must be equal as a whole.
    const Hn::LinearScale x(1.0 / 3.0, -0.5, QStringLiteral("mm"), QStringLiteral("X"));
    const Hn::LinearScale y(2, 0, QStringLiteral("mm"), QStringLiteral("Y"));
    // Very small and very large numbers exercise the exponent form, and the ampersand here and the
    // angle brackets in the next scale must be escaped in the XML to come back unchanged.
    const Hn::LinearScale z(1e-7, 1e20, QStringLiteral("mm"), QStringLiteral("Z & depth"));
    const Hn::LinearScale i(1, 0, QStringLiteral("counts"), QStringLiteral("<I>"));
    const std::vector<Hn::LinearScale> scalars = {Hn::LinearScale(0.5, 1, QStringLiteral("px"), QStringLiteral("d")),
                                                  Hn::LinearScale(4, 0, QStringLiteral("K"), QStringLiteral("T"))};
    const std::vector<QString> names = {QStringLiteral("Diameter"), QStringLiteral("Temperature")};
    set->WriteScales(x, y, z, i, scalars, names);

    const QByteArray xml = readFile(path + QStringLiteral("/scales.xml"));
    EXPECT_EQ(elementNames(xml), (QStringList{"ParticleFieldScales", "ScaleX", "ScaleY", "ScaleZ", "ScaleI",
                                              "ScaleScalar0", "ScaleScalar1", "NameScalar0", "NameScalar1"}));
    EXPECT_TRUE(xml.contains("Factor=\"0.3333333333333\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<NameScalar1 Name=\"Temperature\"/>")) << xml.toStdString();
    EXPECT_EQ(QDir(path).entryList(QDir::Files), QStringList{QStringLiteral("scales.xml")});

    Hn::LinearScale bx, by, bz, bi;
    // The lists must have their final size before the call: ReadScales fills the entries it is
    // given and does not grow the lists to match the file.
    std::vector<Hn::LinearScale> backScalars(2);
    std::vector<QString> backNames(2);
    set->ReadScales(bx, by, bz, bi, backScalars, backNames);
    EXPECT_EQ(bx.getFactor(), 0.3333333333333);
    EXPECT_EQ(bx.getOffset(), -0.5);
    EXPECT_EQ(by, y);
    EXPECT_EQ(bz, z);
    EXPECT_EQ(bi, i);
    EXPECT_EQ(backScalars, scalars);
    EXPECT_EQ(backNames, names);
}

TEST(ParticleFieldSetScales, ReadingFollowsTheCallersListSizes)
{
    struct Case
    {
        const char* name;
        std::optional<QByteArray> file;
        // Size of the scalar list passed in. Each of these scales must be in the file, so one
        // element for a list of two is an error, whereas with a size of 0 the extra elements are
        // ignored.
        std::size_t scalars;
        // Size of the name list passed in. Names are optional: an entry without an element keeps
        // the caller's text, and elements beyond the list are skipped. A syntax error among the
        // names is still reported.
        std::size_t names;
        // Only the start of the expected message, since the XML parser's own text may follow it.
        // Empty means that the read must succeed.
        std::optional<QString> error;
        std::vector<double> scalarFactors;
        // The expected names are not always the stored ones: "Particle diameter" is turned into
        // "Diameter" on reading.
        std::vector<QString> readNames;
    };
    const QString unexpected = QStringLiteral("Detected unexpected/invalid XML-content.");
    const QByteArray scalar0 = scaleElement("ScaleScalar0", 6);
    const QByteArray scalar1 = scaleElement("ScaleScalar1", 7);
    // Fills the name list before the call, so an entry that still reads like this was left alone
    // by the reader.
    const QString given = QStringLiteral("given");
    // clang-format off
    const Case cases[] = {
        {"missing file",               std::nullopt,                        0, 0, QStringLiteral("Can't read scales files"), {}, {}},
        {"four scales only",           scalesWith(xyzi),                    0, 0, std::nullopt, {}, {}},
        {"scalar elements ignored",    scalesWith(xyzi + scalar0 + scalar1), 0, 0, std::nullopt, {}, {}},
        {"one scalar of two",          scalesWith(xyzi + scalar0),          2, 0, unexpected, {}, {}},
        {"two scalars",                scalesWith(xyzi + scalar0 + scalar1), 2, 0, std::nullopt, {6, 7}, {}},
        {"ScaleY before ScaleX",       scalesWith(scaleElement("ScaleY", 3) + scaleElement("ScaleX", 2) +
                                                  scaleElement("ScaleZ", 4) + scaleElement("ScaleI", 5)), 0, 0, unexpected, {}, {}},
        {"ScaleI missing",             scalesWith(scaleElement("ScaleX", 2) + scaleElement("ScaleY", 3) +
                                                  scaleElement("ScaleZ", 4)), 0, 0, unexpected, {}, {}},
        {"other root name",            scalesWith(xyzi, "Scales"),          0, 0, std::nullopt, {}, {}},
        {"name 1 missing",             scalesWith(xyzi + scalar0 + scalar1 + " <NameScalar0 Name=\"a\"/>\n"), 2, 2,
         std::nullopt, {6, 7}, {QStringLiteral("a"), given}},
        {"old diameter name",          scalesWith(xyzi + scalar0 + " <NameScalar0 Name=\"Particle diameter\"/>\n"), 1, 1,
         std::nullopt, {6}, {QStringLiteral("Diameter")}},
        {"names beyond the list",      scalesWith(xyzi + " <NameScalar0 Name=\"a\"/>\n <NameScalar1 Name=\"b\"/>\n"), 0, 1,
         std::nullopt, {}, {QStringLiteral("a")}},
        {"Factor missing",             scalesWith(" <ScaleX Offset=\"0\" Unit=\"u\" Description=\"d\"/>\n"), 0, 0,
         QStringLiteral("Scale-node: Attribute 'Factor' is missing."), {}, {}},
        {"broken among the names",    scalesWith(xyzi + " <NameScalar0 Name=\"a\"/>\n <<\n"), 0, 2,
         QStringLiteral("Reading scales from XML-content failed:\nXML-error is:\n"), {}, {}},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QString path;
        const auto set = bareSet(&path);
        if (c.file)
            writeFile(path + QStringLiteral("/scales.xml"), *c.file);
        Hn::LinearScale x, y, z, i;
        std::vector<Hn::LinearScale> scalars(c.scalars);
        std::vector<QString> names(c.names, given);
        try
        {
            set->ReadScales(x, y, z, i, scalars, names);
            EXPECT_FALSE(c.error) << "nothing thrown";
            EXPECT_EQ(x.getFactor(), 2.0);
            EXPECT_EQ(i.getFactor(), 5.0);
            // Needed before the loop, which indexes the expected factors with the same counter.
            ASSERT_EQ(scalars.size(), c.scalarFactors.size());
            for (std::size_t s = 0; s < scalars.size(); ++s)
                EXPECT_EQ(scalars[s].getFactor(), c.scalarFactors[s]);
            EXPECT_EQ(names, c.readNames);
        }
        catch (const RTE::VerificationFailed& e)
        {
            ASSERT_TRUE(c.error) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(*c.error)) << e.message().toStdString();
        }
    }
}

TEST(ParticleFieldSetScales, WritingIntoAnUnwritableFolderIsReported)
{
    QString path;
    const auto set = bareSet(&path);
    // The folder has to go before a plain file can take its name. Paths below it then lead through
    // something that is not a directory, which gives ENOTDIR instead of ENOENT.
    QDir(path).removeRecursively();
    writeFile(path, "in the way");
    // Each failure names its file with the system's reason (a file where the folder should be).
    struct Row
    {
        std::function<void()> write;
        QString message;
        QString file;
    };
    // The lambdas capture the local set by reference and run only in the loop below, while it is
    // still alive.
    const Row rows[] = {
        {[&] { set->WriteScales({}, {}, {}, {}, {}, {}); }, QStringLiteral("Can't write scales files"),
         path + QStringLiteral("/scales.xml")},
        {[&] { set->WriteTracks(DataObjects::ParticleField(1, 1, 0), 0); },
         QStringLiteral("Can't create file ") + path + QStringLiteral("/tracks.bin"),
         path + QStringLiteral("/tracks.bin")},
    };
    for (const Row& row : rows)
    {
        try
        {
            row.write();
            ADD_FAILURE() << "nothing thrown: " << row.message.toStdString();
        }
        catch (const RTE::FileVerificationFailed& e)
        {
            EXPECT_EQ(typeid(e), typeid(RTE::FileVerificationFailed));
            EXPECT_EQ(e.message(), row.message);
            EXPECT_EQ(e.fileName(), row.file);
            EXPECT_EQ(e.systemError(), ENOTDIR) << row.message.toStdString();
        }
    }
}

TEST(ParticleFieldSetAttributes, GlobalAndBlockStreamsReadBack)
{
    // The folder name matters: its "Exposure=10" part must come back as the attribute
    // "ExpPathValue_Exposure" with the value "10", although it is never stored as an attribute.
    const QString path = newSetPath(QStringLiteral("run_Exposure=10"));
    DataObjects::ParticleField field(2, 1, 0);
    field.m_attributes.setValue<QString>("Camera", QStringLiteral("left"));
    field.m_attributes.setValue<double>("Acq.Time", 12.5);
    field.m_blockAttributes[0].setValue<QString>("Block", QStringLiteral("first"));
    field.m_blockAttributes[1].setValue<QString>("Block", QStringLiteral("second"));
    C_ParticleFieldSet::Store(path, field, 0);
    const auto set = C_ParticleFieldSet::Open(path);

    DataObjects::AttributesContainer global;
    // Set before the read to show that ReadAttributes replaces the container's content and does
    // not merge into it.
    global.setValue<QString>("Stale", QStringLiteral("x"));
    // The index counts from 0, but LoadSetIndex is given counting from 1, so 6 is reported as "7".
    set->ReadAttributes(global, 6);
    EXPECT_EQ(textOf(global, "Camera"), QStringLiteral("left"));
    EXPECT_EQ(textOf(global, "Stale"), QStringLiteral("<none>"));
    // A number stored as a single double comes back from the stream as a list with one element, so
    // it must be asked for as a vector.
    EXPECT_EQ(global.attributeValue("Acq.Time").value<std::vector<double>>(), std::vector<double>{12.5});
    EXPECT_EQ(textOf(global, "ExpPathValue_Exposure"), QStringLiteral("10"));
    EXPECT_EQ(textOf(global, "LoadSet"), path);
    EXPECT_EQ(textOf(global, "LoadSetIndex"), QStringLiteral("7"));
    EXPECT_EQ(textOf(global, "LoadSetType"), QStringLiteral("ParticleField"));

    // A field of more blocks than the stream has images: the extra block is cleared.
    DataObjects::ParticleField three(3, 1, 0);
    three.m_blockAttributes[2].setValue<QString>("Block", QStringLiteral("old"));
    set->ReadBlockAttributes(three);
    EXPECT_EQ(textOf(three.m_blockAttributes[0], "Block"), QStringLiteral("first"));
    EXPECT_EQ(textOf(three.m_blockAttributes[1], "Block"), QStringLiteral("second"));
    EXPECT_TRUE(three.m_blockAttributes[2].isEmpty());

    // The interface answer: the four scales once each, the global attributes of image 0.
    const DataObjects::GlobalAndFrameAttributes all = set->getAttributes(7UL);
    EXPECT_EQ(all.frameScalesX.size(), 1u);
    EXPECT_EQ(all.frameScalesI.size(), 1u);
    EXPECT_TRUE(all.frameAttributes.empty());
    EXPECT_EQ(textOf(all.globalAttributes, "Camera"), QStringLiteral("left"));
    EXPECT_EQ(textOf(all.globalAttributes, "LoadSetIndex"), QStringLiteral("8"));

    // Without a scale file the scale lists stay empty and the attributes still come.
    QFile::remove(path + QStringLiteral("/scales.xml"));
    // Opened anew after the file is removed, so the answer cannot come from scales the first
    // object may have read earlier.
    const auto reopened = C_ParticleFieldSet::Open(path);
    const DataObjects::GlobalAndFrameAttributes partial = reopened->GetAttributes(7);
    EXPECT_TRUE(partial.frameScalesX.empty());
    EXPECT_TRUE(partial.frameScalesI.empty());
    EXPECT_EQ(textOf(partial.globalAttributes, "Camera"), QStringLiteral("left"));
    EXPECT_EQ(textOf(partial.globalAttributes, "LoadSetIndex"), QStringLiteral("8"));
}

TEST(ParticleFieldSetAttributes, AppendingRewritesTheStreamBesideIt)
{
    const QString path = newSetPath();
    DataObjects::ParticleField field(3, 1, 0);
    field.m_attributes.setValue<QString>("Camera", QStringLiteral("left"));
    for (unsigned int b = 0; b < 3; ++b)
        field.m_blockAttributes[b].setValue<QString>("Block", QString::number(b));
    C_ParticleFieldSet::Store(path, field, 0);

    DataObjects::AttributesContainer first;
    first.setValue<QString>("_ondrekVersion", QStringLiteral("1.0"));
    // A static call that works on the stored folder. The second append uses the same key, and the
    // later value must win, while "Camera" from the original stream stays.
    C_ParticleFieldSet::AppendGlobalAttributes(path, first);
    DataObjects::AttributesContainer second;
    second.setValue<QString>("_ondrekVersion", QStringLiteral("2.0"));
    C_ParticleFieldSet::AppendGlobalAttributes(path, second);

    DataObjects::AttributesContainer block;
    block.setValue<QString>("Block", QStringLiteral("replaced"));
    block.setValue<QString>("Extra", QStringLiteral("yes"));
    // Block 1 covers both effects at once: "Block" already exists and is replaced, "Extra" is new
    // and is added. Blocks 0 and 2 must keep their values, as checked further down.
    C_ParticleFieldSet::AppendBlockAttributes(path, 1, block);

    const QStringList before = QDir(path).entryList(QDir::Files);
    const QByteArray blocksBefore = readFile(path + QStringLiteral("/attributesblocks.attr"));
    // Three blocks have the indices 0-2, so 3 is the first invalid one. The file list and bytes
    // taken just before show that the refusal leaves neither a changed stream nor a temporary file
    // behind.
    EXPECT_EQ(verificationMessage([&] { C_ParticleFieldSet::AppendBlockAttributes(path, 3, block); }),
              QStringLiteral("Invalid block index"));
    EXPECT_EQ(readFile(path + QStringLiteral("/attributesblocks.attr")), blocksBefore);
    EXPECT_EQ(QDir(path).entryList(QDir::Files), before);
    EXPECT_FALSE(before.join(' ').contains(QStringLiteral("writing"))) << before.join(' ').toStdString();

    // A block count in "info.bin" that the block stream cannot hold is refused before
    // anything is sized by it, and nothing changes.
    const QByteArray info = readFile(path + QStringLiteral("/info.bin"));
    QByteArray hostile = info;
    const std::uint32_t hugeCount = 0xFFFFFFFFu;
    // Overwrites the 4-byte block count at offset 8 of a copy; the original bytes are kept for
    // restoring. With all bits set, the byte order of the machine does not matter.
    std::memcpy(hostile.data() + 8, &hugeCount, 4);
    ASSERT_TRUE(writeFile(path + QStringLiteral("/info.bin"), hostile));
    EXPECT_EQ(verificationMessage([&] { C_ParticleFieldSet::AppendBlockAttributes(path, 1, block); }),
              QStringLiteral("Attribute file is corrupt '") + path + QStringLiteral("/attributesblocks.attr'"));
    EXPECT_EQ(readFile(path + QStringLiteral("/attributesblocks.attr")), blocksBefore);
    // The proper info file must be back before the set is opened below, as the remaining checks
    // read the results of the successful appends.
    ASSERT_TRUE(writeFile(path + QStringLiteral("/info.bin"), info));

    const auto set = C_ParticleFieldSet::Open(path);
    DataObjects::AttributesContainer global;
    set->ReadAttributes(global, 0);
    EXPECT_EQ(textOf(global, "_ondrekVersion"), QStringLiteral("2.0"));
    EXPECT_EQ(textOf(global, "Camera"), QStringLiteral("left"));
    DataObjects::ParticleField back(3, 1, 0);
    set->ReadBlockAttributes(back);
    EXPECT_EQ(textOf(back.m_blockAttributes[0], "Block"), QStringLiteral("0"));
    EXPECT_EQ(textOf(back.m_blockAttributes[1], "Block"), QStringLiteral("replaced"));
    EXPECT_EQ(textOf(back.m_blockAttributes[1], "Extra"), QStringLiteral("yes"));
    EXPECT_EQ(textOf(back.m_blockAttributes[2], "Block"), QStringLiteral("2"));
    EXPECT_EQ(textOf(back.m_blockAttributes[2], "Extra"), QStringLiteral("<none>"));

    // An old set has no block stream: nothing to append to, nothing written.
    const QString oldPath = newSetPath();
    C_ParticleFieldSet::Store(oldPath, DataObjects::ParticleFieldManagerV1(2, 0.1, 0), 0);
    const QStringList oldFiles = QDir(oldPath).entryList(QDir::Files);
    EXPECT_THROW(C_ParticleFieldSet::AppendBlockAttributes(oldPath, 0, block), RTE::Exception);
    EXPECT_EQ(QDir(oldPath).entryList(QDir::Files), oldFiles);
}

TEST(ParticleFieldSetAttributes, BufferStructureInformationNamesTheScalars)
{
    // A current set with two named scalars.
    const QString path = newSetPath();
    // The last argument is the number of scalars per particle, so the names and scales assigned
    // next have two entries each.
    DataObjects::ParticleField field(1, 1, 2);
    field.m_scalarNames = {QStringLiteral("Diameter"), QStringLiteral("Speed")};
    field.m_scalarScales = {Hn::LinearScale(2, 0, QStringLiteral("mm"), QString()),
                            Hn::LinearScale(3, 0, QStringLiteral("m/s"), QString())};
    C_ParticleFieldSet::Store(path, field, 0);
    // The set object is a temporary that is gone after this statement; the answer is held by value
    // and stays usable.
    const auto information = C_ParticleFieldSet::Open(path)->getBufferStructureInformation(7UL);
    // The outer list has one entry, and that entry holds the scales of both scalars. It is not one
    // entry per scalar.
    ASSERT_EQ(information.frameScalarScales.size(), 1u);
    EXPECT_EQ(information.frameScalarScales[0], field.m_scalarScales);
    EXPECT_EQ(information.scalarNames, field.m_scalarNames);
    EXPECT_EQ(information.frameCount, 0u);

    // An old set has no scalars; a damaged one answers the same.
    const QString oldPath = newSetPath();
    C_ParticleFieldSet::Store(oldPath, DataObjects::ParticleFieldManagerV1(2, 0.1, 0), 0);
    // A hostile scalar count is not allocated for.
    const QString hostile = newSetPath();
    // Writes a complete folder first and then replaces only its info file, so the scalar count is
    // the one thing that does not fit.
    writeV2Folder(hostile, 1, 1, 0);
    const double corners[6] = {0, 0, 0, 1, 1, 1};
    writeFile(hostile + QStringLiteral("/info.bin"), infoV2(1, 1, 0xFFFFFFFF, corners, corners));
    // The third path is a new one without any set, which covers a folder with no info file.
    for (const QString& p : {oldPath, hostile, newSetPath()})
    {
        SCOPED_TRACE(p.toStdString());
        // Adds the ".set" file only where it does not exist yet, so a set that already has one
        // keeps it.
        if (!QFileInfo::exists(p + QStringLiteral(".set")))
            writeSetFile(p);
        AllocationLimit::Guard limit(1 << 20);
        const auto empty = C_ParticleFieldSet::Open(p)->GetBufferStructureInformation(0);
        EXPECT_EQ(limit.largestRefused(), 0u);
        // Even without scalars the outer list keeps its one entry, which is then empty, so callers
        // can use index 0 in either case.
        ASSERT_EQ(empty.frameScalarScales.size(), 1u);
        EXPECT_TRUE(empty.frameScalarScales[0].empty());
        EXPECT_TRUE(empty.scalarNames.empty());
    }
}
