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
#include "Core/DataObjects/Particle.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"
#include "Utils/LinearScale.h"

#include "Utils/QtPrinters.h"

#include <QDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <typeinfo>

using namespace ParticleSetTests;
using SetApi::C_ParticleFieldSet;

namespace
{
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
    explicit CancelAfter(int polls) : m_left(polls) {}
    void cancel() override { m_left = 0; }
    void reset() override {}
    bool isCanceled() const override { return m_left-- <= 0; }

private:
    mutable int m_left;
};

//! Two blocks of two snapshots: a track over raw snapshots 0-2, an empty track that
//! starts in block 1 and a track over raw snapshots 1-2.
std::unique_ptr<DataObjects::ParticleField> fieldWithTracks()
{
    auto field = std::make_unique<DataObjects::ParticleField>(2, 2, 0);
    const unsigned long long a = field->CreateTrack(0, 0);
    for (int i = 0; i < 3; ++i)
        field->AppendParticleToTrack(a, DataObjects::Particle(float(i), 1, 2, 10), {}, {});
    field->CreateTrack(1, 0);
    const unsigned long long c = field->CreateTrack(0, 1);
    for (int i = 0; i < 2; ++i)
        field->AppendParticleToTrack(c, DataObjects::Particle(5, float(i), 2, 20), {}, {});
    return field;
}

//! Four snapshots: track 0 over snapshots 0-2, track 1 over 1-2, track 2 over 0-3.
std::unique_ptr<DataObjects::ParticleFieldManagerV1> oldFieldWithTracks()
{
    auto field = std::make_unique<DataObjects::ParticleFieldManagerV1>(4, 0.1, 0.0);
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
    Bytes b;
    const auto& box = track.GetBounds();
    b.u32(track.GetFirstSnapshotIndex()).u64(track.GetTrackIndex()).u32(track.GetNumberOfParticles());
    b.f32(box.GetMin().x).f32(box.GetMax().x).f32(box.GetMin().y).f32(box.GetMax().y);
    b.f32(box.GetMin().z).f32(box.GetMax().z);
    for (unsigned int position : track.GetListOfPositionsInSnapshots())
        b.u32(position);
    return b;
}

void expectSameTracks(const DataObjects::ParticleFieldManagerV1& actual,
                      const DataObjects::ParticleFieldManagerV1& expected)
{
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
    EXPECT_EQ(readFile(path + QStringLiteral("/tracks.bin")), Bytes().i32(2).u64(0).u32(12).bytes());
    DataObjects::ParticleField back(1, 1, 0);
    set->ReadTracks(back, RTE::DummyActivityControl());
    EXPECT_EQ(back.TrackCount(), 0u);
    EXPECT_EQ(set->TrackCount(), std::numeric_limits<unsigned long long>::max()) << "no info file";
}

TEST(ParticleFieldSetTracks, TableHoldsOneRecordPerTrackAndReadsBack)
{
    QString path;
    const auto set = bareSet(&path);
    const auto field = fieldWithTracks();
    set->WriteTracks(*field, 1);
    // Records: first raw snapshot, first particle (none for the empty track), count.
    const QByteArray expected =
        Bytes().i32(2).u64(3).u32(12).u32(0).u32(0).u32(3).u32(2).u32(0xFFFFFFFF).u32(0).u32(1).u32(1).u32(2);
    EXPECT_EQ(readFile(path + QStringLiteral("/tracks.bin")).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(QDir(path).entryList(QDir::Files), QStringList{QStringLiteral("tracks.bin")});

    DataObjects::ParticleField back(2, 2, 0);
    set->ReadTracks(back, RTE::DummyActivityControl());
    EXPECT_EQ(back.GetTrackInfo(), field->GetTrackInfo());
}

TEST(ParticleFieldSetTracks, DamagedAndHostileTablesAreRefusedBeforeAnythingIsSized)
{
    struct Case
    {
        const char* name;
        std::optional<QByteArray> file;
        QString message;
    };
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
        const auto field = fieldWithTracks();
        const auto before = field->GetTrackInfo();
        AllocationLimit::Guard limit(1 << 20);
        EXPECT_EQ(verificationMessage([&] { set->ReadTracks(*field, RTE::DummyActivityControl()); }), c.message);
        EXPECT_EQ(limit.largestRefused(), 0u);
        EXPECT_EQ(field->GetTrackInfo(), before);
    }
}

TEST(ParticleFieldSetTracks, OldModelTracksGoIntoOneFileWithoutLimit)
{
    QString path;
    const auto set = bareSet(&path);
    const auto field = oldFieldWithTracks();
    set->WriteTracksV1(*field, 0);
    const QByteArray expected = Bytes().i32(1).u64(3).u32(40).bytes() + v1TrackBytes(field->GetTrack(0)) +
                                v1TrackBytes(field->GetTrack(1)) + v1TrackBytes(field->GetTrack(2));
    // Track 1's positions: its particles follow track 0's in snapshots 1 and 2.
    EXPECT_EQ(field->GetTrack(1).GetListOfPositionsInSnapshots(), (std::vector<unsigned int>{1, 1}));
    EXPECT_EQ(readFile(path + QStringLiteral("/tracks.bin")).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(QDir(path).entryList(QDir::Files), QStringList{QStringLiteral("tracks.bin")});

    DataObjects::ParticleFieldManagerV1 back(4, 0.1, 0.0);
    set->ReadTracksV1(back, RTE::DummyActivityControl());
    expectSameTracks(back, *field);
}

TEST(ParticleFieldSetTracks, OldModelTracksContinueInNumberedFiles)
{
    const auto field = oldFieldWithTracks();
    const QByteArray head = Bytes().i32(1).u64(3).u32(40);
    const QByteArray t0 = v1TrackBytes(field->GetTrack(0));
    const QByteArray t1 = v1TrackBytes(field->GetTrack(1));
    const QByteArray t2 = v1TrackBytes(field->GetTrack(2));
    struct Case
    {
        unsigned long long maxFileSize;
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
        EXPECT_EQ(QDir(path).entryList(QDir::Files).size(), static_cast<qsizetype>(c.files.size()));
        for (unsigned int k = 0; k < c.files.size(); ++k)
            EXPECT_EQ(readFile(set->GetTracksFileName(k)).toHex(' '), c.files[k].toHex(' ')) << "file " << k;

        DataObjects::ParticleFieldManagerV1 back(4, 0.1, 0.0);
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
    file.i32(0).u64(2).u32(48);
    file.u32(1).u64(0).u64(0xDEADBEEFDEADBEEFULL).u32(2).f32(-1).f32(1).f32(-2).f32(2).f32(-3).f32(3).u32(4).u32(5);
    file.u32(0).u64(1).u64(0x0123456789ABCDEFULL).u32(1).f32(0).f32(0.5f).f32(0).f32(0.5f).f32(0).f32(0.5f).u32(9);
    writeFile(path + QStringLiteral("/tracks.bin"), file);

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
    raw.seek(16);
    C_ParticleFieldSet::ParticleTrackInfo record;
    EXPECT_TRUE(set->ReadTrackInfoByVersion(raw, record, 0));
    // Copies: the packed fields are not aligned for references.
    EXPECT_EQ(std::uint32_t(record.firstSnapshot), 1u);
    EXPECT_EQ(std::uint64_t(record.trackIndex), 0u);
    EXPECT_EQ(std::uint32_t(record.particleCount), 2u);
    EXPECT_EQ(float(record.zRange[1]), 3.0f);
    raw.seek(raw.size() - 20);
    EXPECT_FALSE(set->ReadTrackInfoByVersion(raw, record, 1));
}

TEST(ParticleFieldSetTracks, CancellingAnOldModelReadLeavesNoTrack)
{
    QString path;
    const auto set = bareSet(&path);
    const auto field = oldFieldWithTracks();
    set->WriteTracksV1(*field, 0);
    for (int polls : {0, 1, 2, 3})
    {
        SCOPED_TRACE(polls);
        DataObjects::ParticleFieldManagerV1 back(4, 0.1, 0.0);
        set->ReadTracksV1(back, CancelAfter(polls));
        EXPECT_EQ(back.TrackCount(), 0u);
    }
}

TEST(ParticleFieldSetTracks, DamagedAndHostileOldModelFilesAreRefused)
{
    const auto field = oldFieldWithTracks();
    const QByteArray t0 = v1TrackBytes(field->GetTrack(0));
    struct Case
    {
        const char* name;
        std::optional<QByteArray> file;
        std::optional<QByteArray> continuation;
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
         QStringLiteral("Corrupt tracks file (52 bytes read but required 200 bytes)")},
        {"count beyond the bytes of both files", Bytes().i32(1).u64(3).u32(40).bytes() + t0, t0,
         QStringLiteral("Corrupt tracks file (104 bytes read but required 120 bytes)")},
        {"huge count",              Bytes().i32(1).u64(1ULL << 60).u32(40).bytes() + t0, std::nullopt,
         QStringLiteral("Corrupt tracks file (52 bytes read but required 46116860184273879040 bytes)")},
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
        EXPECT_EQ(verificationMessage([&] { set->ReadTracksV1(back, RTE::DummyActivityControl()); }), c.message);
        EXPECT_EQ(limit.largestRefused(), 0u);
    }
}

TEST(ParticleFieldSetTracks, OldModelTracksConvertIntoTheCurrentModel)
{
    const auto set = bareSet();
    const auto old = oldFieldWithTracks();
    DataObjects::ParticleField field(1, 4, 0);
    set->ConvertTracksFromV1(*old, field, RTE::DummyActivityControl());
    ASSERT_EQ(field.TrackCount(), 3u);
    for (unsigned long long i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const DataObjects::ParticleTrack& track = field.GetTrack(i);
        const DataObjects::ParticleTrackV1& expected = old->GetTrack(i);
        EXPECT_EQ(track.GetFirstSnapshotIndex(), expected.GetFirstSnapshotIndex());
        ASSERT_EQ(track.GetNumberOfParticles(), expected.GetNumberOfParticles());
        for (unsigned int k = 0; k < track.GetNumberOfParticles(); ++k)
            EXPECT_EQ(track.GetParticleIndex(k), expected.GetListOfPositionsInSnapshots()[k]);
    }

    // Cancelled before the first track: the list is sized, the tracks stay empty.
    DataObjects::ParticleField cancelled(1, 4, 0);
    set->ConvertTracksFromV1(*old, cancelled, CancelAfter(0));
    EXPECT_EQ(cancelled.TrackCount(), 3u);
    EXPECT_EQ(cancelled.GetTrack(0).GetNumberOfParticles(), 0u);

    DataObjects::ParticleFieldManagerV1 none(2, 0.1, 0.0);
    DataObjects::ParticleField untouched(1, 2, 0);
    set->ConvertTracksFromV1(none, untouched, RTE::DummyActivityControl());
    EXPECT_EQ(untouched.TrackCount(), 0u);
}
