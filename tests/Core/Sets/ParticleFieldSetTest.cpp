// The particle-field set type: opening and creating, the ".set" parameters, the
// information file in its versions (bytes built from the layout), the queries derived
// from it and their fallbacks, the caches, the set-interface iset, the corruption test
// step by step, Close and the registration with the set factory.

#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/ParticleFieldSetRecords.h"

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "ParticleFieldSetTestFolder.h"
#include "SetTestSupport.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/TimeFormatter.h"
#include "Core/Buffer/Buffer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ParticleField.h"

#include "Utils/QtPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <typeinfo>

using namespace ParticleSetTests;
using SetApi::C_ParticleFieldSet;

namespace
{
using Info1 = C_ParticleFieldSet::ParticleFieldInfo_Version1;
using Info2 = C_ParticleFieldSet::ParticleFieldInfo_Version2;
using Box = Math::BoundingBoxT<double>;

// The track count the queries below expect when none can be read: without a usable information
// file, or for version 2 when tracks.bin is missing, cut or has a version 1 head. It differs from
// 0, the answer for a set that has a sound track file without tracks.
constexpr unsigned long long AllOnes = std::numeric_limits<unsigned long long>::max();

//! The message of the RTE exception the call throws, with the exception's exact type
//! checked; fails when nothing or something else is thrown.
template <typename Expected>
std::optional<QString> thrownMessage(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const RTE::Exception& e)
    {
        // The handler takes the base class by reference, so typeid gives the class that was really
        // thrown. A class derived from Expected fails here too, which a plain EXPECT_THROW would
        // let pass. EXPECT is used because the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_EQ(typeid(e), typeid(Expected)) << e.message().toStdString();
        return e.message();
    }
    ADD_FAILURE() << "nothing thrown";
    // An empty optional is unequal to every string, so the caller's comparison fails as well, even
    // where the expected message is the empty string.
    return std::nullopt;
}

//! What an RTE::FileVerificationFailed (checked as the exact type) says: its message, its file
//! and its system error number.
struct FileFailure
{
    QString message;
    QString file;
    // The start value is neither 0, expected for a damaged file, nor an errno value such as
    // ENOENT. A FileFailure returned after "nothing thrown" can therefore not match an expected
    // code by accident.
    int code = -1;
};

// Handlers are tried in order, so the specific one has to stand before the one for RTE::Exception.
// The second turns another RTE exception into a test failure that prints its type and message,
// instead of letting it leave the test.
FileFailure thrownFileFailure(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const RTE::FileVerificationFailed& e)
    {
        EXPECT_EQ(typeid(e), typeid(RTE::FileVerificationFailed)) << e.message().toStdString();
        return {e.message(), e.fileName(), e.systemError()};
    }
    catch (const RTE::Exception& e)
    {
        ADD_FAILURE() << typeid(e).name() << ": " << e.message().toStdString();
        return {};
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

//! Every entry below the folder with its size, for "nothing changed" checks.
QStringList listing(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        it.next();
        entries << it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size());
    }
    // QDirIterator promises no order, so two listings of an unchanged folder are comparable only
    // after sorting. An entry holds path and size, not contents: a file rewritten with the same
    // length looks unchanged here, and tests that care about the bytes use readFile.
    entries.sort();
    return entries;
}

Box box(double x1, double y1, double z1, double x2, double y2, double z2)
{
    return Box(Math::Point3T<double>(x1, y1, z1), Math::Point3T<double>(x2, y2, z2));
}

void expectSameBox(const Box& actual, const Box& expected, const std::string& what)
{
    // Emptiness is compared apart from the corners, so an empty result must also carry the same
    // corner values as the expected box, not just report itself empty.
    EXPECT_EQ(actual.IsEmpty(), expected.IsEmpty()) << what;
    EXPECT_EQ(actual.GetMin(), expected.GetMin()) << what;
    EXPECT_EQ(actual.GetMax(), expected.GetMax()) << what;
}
} // namespace

TEST(ParticleFieldSet, OpenAndCreateRefuseAnEmptyPathAndAMissingSetFile)
{
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { C_ParticleFieldSet::Open(QString()); }),
              QStringLiteral("Set name is empty."));
    EXPECT_EQ(
        thrownMessage<RTE::VerificationFailed>([] { C_ParticleFieldSet::Create(QString(), QStringLiteral("t")); }),
        QStringLiteral("Set name is empty."));

    // Only the ".set" file is looked at: a complete folder without it does not open.
    const QString path = newSetPath();
    // The helper writes the full folder first and the ".set" file is then taken away, so the
    // missing ".set" file is the one thing that can cause the refusal.
    writeV2Folder(path, 1, 1, 0);
    QFile::remove(path + QStringLiteral(".set"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { C_ParticleFieldSet::Open(path); }),
              QStringLiteral("Could not open particle field set file for reading: '") + path + QStringLiteral(".set'"));
}

TEST(ParticleFieldSet, CreateWritesTheSetFileAndAnEmptyFolder)
{
    // Nothing in this test makes the "deeper" level, so Create has to make the missing parent
    // folders for the ".set" file and the set folder itself.
    const QString path = newSetPath() + QStringLiteral("/deeper/run");
    // Two seconds of slack, together with the one added at the comparison below, keep the check
    // stable when the stored time has lost its fraction. With a clock at 10:00:05.9, before is
    // 10:00:03.9; a stored 10:00:05 becomes 10:00:06 and passes.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    auto set = C_ParticleFieldSet::Create(path, QStringLiteral("My particles"));

    SetApi::C_DataSetParameter parameters;
    ASSERT_TRUE(SetApi::C_SetUtilities::ReadSetGroupVariables(path + QStringLiteral(".set"), parameters));
    QString identifier;
    QString title;
    QString time;
    int type = 0;
    EXPECT_TRUE(parameters.GetValue("SetIdentifier", identifier));
    EXPECT_TRUE(parameters.GetValue("SetTitle", title));
    EXPECT_TRUE(parameters.GetValue("SetTime", time));
    EXPECT_TRUE(parameters.GetValue("SetType", type));
    EXPECT_EQ(identifier, QStringLiteral("ParticleField"));
    EXPECT_EQ(title, QStringLiteral("My particles"));
    // 32768 is 0x8000, the same value that GetSetType returns in SlotsOfTheSetInterface. It is
    // stored in the ".set" file, so changing it would change the file format.
    EXPECT_EQ(type, 32768);
    const QDateTime created = QDateTime::fromString(time, Qt::ISODate);
    ASSERT_TRUE(created.isValid()) << time.toStdString();
    EXPECT_GE(created.toUTC().addSecs(1), before);

    EXPECT_TRUE(QFileInfo(path).isDir());
    // Create leaves the information file and the data files unwritten; they come with a store or
    // with Close. That is why the size below is still 0.
    EXPECT_TRUE(listing(path).isEmpty());
    EXPECT_EQ(set->GetTitle(), QStringLiteral("My particles"));
    // The folder has no info.bin, which makes an opened set corrupt, yet a set still in write mode
    // answers false. After write mode ends the answer can change, as
    // CloseOfACreatedSetWhoseFolderBecameUnwritableThrowsOnce shows.
    EXPECT_FALSE(set->IsCorrupt());
    EXPECT_EQ(set->getSize(), 0u);
    EXPECT_TRUE(set->isEmpty());
}

TEST(ParticleFieldSet, InformationFileVersion2HasItsLayout)
{
    const QString path = newSetPath();
    writeSetFile(path);
    const auto set = C_ParticleFieldSet::Open(path);

    // The constructor takes the block count before the snapshots per block, while the file has
    // them the other way round. This field has 3 blocks of 4 snapshots with 2 scalars, so its file
    // is infoV2(4, 3, 2, ...). Three different numbers make a swap visible.
    DataObjects::ParticleField field(3, 4, 2);
    field.SetMeasurementVolumeBounds(box(-1.5, -2, -3, 4, 5.25, 6));
    field.SetCalibrationVolumeBounds(box(-10, -20, -30, 40, 50, 60));
    const Info2 info = set->CreateInfo(field);
    set->WriteInfo(info);

    const double measurement[6] = {-1.5, -2, -3, 4, 5.25, 6};
    const double calibration[6] = {-10, -20, -30, 40, 50, 60};
    const QByteArray expected = infoV2(4, 3, 2, measurement, calibration);
    // The size adds up from four 4-byte numbers, the version and three counts, and two boxes of
    // six doubles: 16 + 2 * 48 = 112. Checking the expected bytes first keeps a mistake in the
    // test helper apart from one in WriteInfo.
    ASSERT_EQ(expected.size(), 112);
    EXPECT_EQ(readFile(path + QStringLiteral("/info.bin")).toHex(' '), expected.toHex(' '));

    // The empty box goes out as its corners and comes back empty.
    DataObjects::ParticleField unbounded(1, 1, 0);
    set->WriteInfo(set->CreateInfo(unbounded));
    // An empty box has its minimum at the largest double and its maximum at the negative of it, on
    // all three axes. These corners are stored as they are; the format needs no separate flag for
    // "no box".
    const double empty[6] = {Largest, Largest, Largest, -Largest, -Largest, -Largest};
    EXPECT_EQ(readFile(path + QStringLiteral("/info.bin")), infoV2(1, 1, 0, empty, empty));

    // The first information is written again over that of the unbounded field, so this also covers
    // replacing an existing info.bin. The read below must return the new contents, not those of
    // the write in between.
    set->WriteInfo(info);
    const Info2 back = set->ReadInfoV2();
    EXPECT_EQ(std::memcmp(&back, &info, sizeof(info)), 0);
    // Written beside and renamed: no other file is left in the folder.
    EXPECT_EQ(QDir(path).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("info.bin")});
}

TEST(ParticleFieldSet, InformationFileVersion1And0)
{
    const QString path = newSetPath();
    writeSetFile(path);
    {
        const auto set = C_ParticleFieldSet::Open(path);
        Info1 info;
        info.snapshotCount = 7;
        info.startTime = 0.125;
        info.timeStep = 0.5;
        // A value of five different bytes does not fit in 32 bits, so a count cut to 32 bits or
        // written in another byte order shows up in the hex comparison.
        info.trackCount = 0x0102030405ULL;
        const float volume[6] = {-1, -2.5f, -3, 4, 5, 6.75f};
        // An array member cannot be assigned, and the packed structure gives no alignment for a
        // float pointer. Copying the bytes avoids both problems.
        std::memcpy(info.volume, volume, sizeof(volume));
        set->WriteInfo(info);
        const QByteArray expected = infoV1(1, 7, 0.125, 0.5, 0x0102030405ULL, volume);
        // Version and snapshot count take 4 bytes each, start time, time step and track count 8
        // each, and the box six floats: 8 + 24 + 24 = 56. Without the box 32 bytes remain, the
        // size of version 0 below.
        ASSERT_EQ(expected.size(), 56);
        EXPECT_EQ(readFile(path + QStringLiteral("/info.bin")).toHex(' '), expected.toHex(' '));
        const Info1 back = set->ReadInfoV1();
        // Comparing the raw bytes is sound because the structure is packed: there are no padding
        // bytes that could differ between two equal values.
        EXPECT_EQ(std::memcmp(&back, &info, sizeof(info)), 0);
    }

    // Version 0: 32 bytes, no box; the reader stops after the head.
    const float unused[6] = {};
    const QByteArray v0 = infoV1(0, 6, 1.0, 0.01, 3, unused);
    ASSERT_EQ(v0.size(), 32);
    writeFile(path + QStringLiteral("/info.bin"), v0);
    // A new object is opened because a set keeps what it has read, see CachesNeverExpire. The one
    // from the block above could still hold the version of the earlier file.
    const auto set = C_ParticleFieldSet::Open(path);
    const Info1 info = set->ReadInfoV1();
    // Copies: the packed fields are not aligned for references.
    EXPECT_EQ(std::int32_t(info.version), 0);
    EXPECT_EQ(std::uint32_t(info.snapshotCount), 6u);
    EXPECT_EQ(double(info.startTime), 1.0);
    EXPECT_EQ(double(info.timeStep), 0.01);
    EXPECT_EQ(std::uint64_t(info.trackCount), 3u);
    for (int axis = 0; axis < 3; ++axis)
    {
        // With no box in the file the reader has to supply one. It is the empty box in float form,
        // minimum above maximum, and not six zeros, which would describe a real box of a single
        // point at the origin.
        EXPECT_EQ(float(info.volume[axis]), LargestFloat);
        EXPECT_EQ(float(info.volume[axis + 3]), -LargestFloat);
    }
}

TEST(ParticleFieldSet, InformationReadErrors)
{
    struct Case
    {
        const char* name;
        // The damaged files are one byte short of what their reader needs: 3 of 4 for the version,
        // 31 of 32 for ReadInfoV1, 111 of 112 for ReadInfoV2. The files with a wrong version are
        // long enough, for example 56 + 56 zeros = 112, so that the version and not the length is
        // refused.
        std::optional<QByteArray> file;
        int reader; // 0 version, 1 ReadInfoV1, 2 ReadInfoV2
        // This matters only when the file exists. Then true means a plain VerificationFailed
        // without a file name, and false a FileVerificationFailed. The rows for a missing file end
        // in the FileVerificationFailed branch whatever stands here.
        bool verification;
        QString message;
    };
    // Inside this test the name hides the box() function of this file, so a bounding box cannot be
    // built with it here.
    const float box[6] = {0, 0, 0, 1, 1, 1};
    const double dbox[6] = {0, 0, 0, 1, 1, 1};
    const QString path = newSetPath();
    const QString cannotOpen = QStringLiteral("Could not open particle set information file of ") + path;
    const QString corrupt = QStringLiteral("Corrupt info file");
    const QString invalid = QStringLiteral("Invalid version of info file");
    // clang-format off
    const Case cases[] = {
        {"missing, version",    std::nullopt,                             0, true,  cannotOpen},
        {"missing, v1",         std::nullopt,                             1, true,  cannotOpen},
        {"missing, v2",         std::nullopt,                             2, true,  cannotOpen},
        {"3 bytes, version",    QByteArray("\x02\0\0", 3),                0, false, corrupt},
        {"31 bytes, v1",        infoV1(1, 1, 0, 0, 0, box).left(31),      1, false, corrupt},
        {"111 bytes, v2",       infoV2(1, 1, 0, dbox, dbox).left(111),    2, false, corrupt},
        {"version 2, v1",       infoV2(1, 1, 0, dbox, dbox),              1, true,  invalid},
        {"version -1, v1",      infoV1(-1, 1, 0, 0, 0, box),              1, true,  invalid},
        {"version 1, v2",       infoV1(1, 1, 0, 0, 0, box) + QByteArray(56, '\0'), 2, true, invalid},
        {"version 3, v2",       Bytes().i32(3).zeros(108),                2, true,  invalid},
    };
    // clang-format on
    writeSetFile(path);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one folder. Without this removal, a "missing" case placed after one with
        // a file would read the file of its predecessor.
        QFile::remove(path + QStringLiteral("/info.bin"));
        if (c.file)
            writeFile(path + QStringLiteral("/info.bin"), *c.file);
        const auto set = C_ParticleFieldSet::Open(path);
        // The position in this array is the reader number of the case. The array is rebuilt in
        // each pass because the lambdas refer to the set object of that pass.
        const std::function<void()> calls[] = {[&] { set->ReadInfoVersion(); }, [&] { set->ReadInfoV1(); },
                                               [&] { set->ReadInfoV2(); }};
        // A readable file with the wrong version is a mismatch between file and reader, not a file
        // error, so the exception carries no file name or system code and only the message is
        // compared.
        if (c.verification && c.file)
        {
            EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(calls[c.reader]), c.message);
            continue;
        }
        // A missing file carries the system's reason, a damaged one none; both name the file.
        const auto failure = thrownFileFailure(calls[c.reader]);
        EXPECT_EQ(failure.message, c.message);
        EXPECT_EQ(failure.file, path + QStringLiteral("/info.bin"));
        EXPECT_EQ(failure.code, c.file ? 0 : ENOENT);
    }
}

TEST(ParticleFieldSet, WriteInfoReportsAFolderThatCannotBeWritten)
{
    const QString path = newSetPath();
    writeSetFile(path);
    const auto set = C_ParticleFieldSet::Open(path);
    // A file where the folder should be: nothing can be created inside it.
    QDir(path).removeRecursively();
    writeFile(path, "in the way");
    // The file that could not be written is named with the system's reason.
    for (const std::function<void()>& write : {std::function<void()>([&] { set->WriteInfo(Info2()); }),
                                               std::function<void()>([&] { set->WriteInfo(Info1()); })})
    {
        const FileFailure failure = thrownFileFailure(write);
        EXPECT_EQ(failure.message, QStringLiteral("Can't write particle set information file of ") + path);
        EXPECT_EQ(failure.file, path + QStringLiteral("/info.bin"));
        // The code is ENOTDIR and not ENOENT because the set path does exist but is a plain file,
        // so the system cannot look up info.bin below it.
        EXPECT_EQ(failure.code, ENOTDIR);
    }
    // The failed writes must not clear the way by deleting or replacing what stands at the set
    // path.
    EXPECT_EQ(readFile(path), QByteArray("in the way"));
}

TEST(ParticleFieldSet, QueriesFollowTheInformationFileAndNeverThrow)
{
    struct Case
    {
        const char* name;
        std::optional<QByteArray> info;
        std::optional<QByteArray> tracks;
        unsigned int size;
        // The raw count is blocks times snapshots per block: 3 * 4 = 12 in the first case. In
        // versions 0 and 1 a block is a single snapshot, so size and raw count agree.
        unsigned int raw;
        unsigned int perBlock;
        unsigned int scalars;
        Box measurement;
        Box calibration;
        // For version 2 the count comes from the head of tracks.bin, for versions 0 and 1 from the
        // information file. The version 1 case proves it: its information says 9, the tracks.bin
        // beside it says 7, and 9 is expected. Without readable information a sound tracks.bin is
        // not used either.
        unsigned long long trackCount;
    };
    const double measurement[6] = {-1, -2, -3, 4, 5, 6};
    const double calibration[6] = {-10, -20, -30, 40, 50, 60};
    // Only x is inverted, 1 to 0, while y and z are proper ranges. One such axis is enough for the
    // whole box to come back as the default empty box, with its corners and not those of the file.
    const double inverted[6] = {1, -2, -3, 0, 5, 6};
    // These floats have exact binary values, so widening them to double loses nothing and the
    // corners can be compared for equality with -1.5 and 6.25.
    const float volume[6] = {-1.5f, -2, -3, 4, 5, 6.25f};
    // The track head is 4 bytes of version, 8 of count and 4 of record size, 16 in all. The case
    // that keeps 11 bytes cuts it inside the count, which ends at byte 12, so no count can be
    // taken from it.
    const QByteArray tracks7 = Bytes().i32(2).u64(7).u32(12);
    // clang-format off
    const Case cases[] = {
        {"version 2",           infoV2(4, 3, 2, measurement, calibration), tracks7, 3, 12, 4, 2,
         box(-1, -2, -3, 4, 5, 6), box(-10, -20, -30, 40, 50, 60), 7},
        {"version 2, box with one axis inverted", infoV2(1, 2, 0, inverted, measurement), std::nullopt, 2, 2, 1, 0,
         Box(), box(-1, -2, -3, 4, 5, 6), AllOnes},
        {"version 2, track head of version 1", infoV2(1, 1, 0, measurement, measurement),
         Bytes().i32(1).u64(7).u32(40), 1, 1, 1, 0, box(-1, -2, -3, 4, 5, 6), box(-1, -2, -3, 4, 5, 6), AllOnes},
        {"version 2, track head cut", infoV2(1, 1, 0, measurement, measurement), tracks7.left(11),
         1, 1, 1, 0, box(-1, -2, -3, 4, 5, 6), box(-1, -2, -3, 4, 5, 6), AllOnes},
        {"version 1",           infoV1(1, 5, 0, 0.1, 9, volume),           tracks7, 5, 5, 1, 0,
         box(-1.5, -2, -3, 4, 5, 6.25), Box(), 9},
        {"version 0",           infoV1(0, 6, 0, 0.1, 4, volume),           std::nullopt, 6, 6, 1, 0,
         Box(), Box(), 4},
        {"missing",             std::nullopt,                              tracks7, 0, 0, 0, 0, Box(), Box(), AllOnes},
        {"3 bytes",             QByteArray("\x02\0\0", 3),                 tracks7, 0, 0, 0, 0, Box(), Box(), AllOnes},
        {"version 3",           Bytes().i32(3).zeros(108),                 std::nullopt, 0, 0, 0, 0, Box(), Box(), AllOnes},
        {"version 2, cut",      infoV2(4, 3, 2, measurement, calibration).left(100), std::nullopt, 0, 0, 0, 0,
         Box(), Box(), AllOnes},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = newSetPath();
        writeSetFile(path);
        if (c.info)
            writeFile(path + QStringLiteral("/info.bin"), *c.info);
        if (c.tracks)
            writeFile(path + QStringLiteral("/tracks.bin"), *c.tracks);
        const auto set = C_ParticleFieldSet::Open(path);
        // The counters inside are declared one per statement because a comma outside parentheses
        // would split the macro's argument. They start at 99 to show that GetInfo sets all three
        // even for an empty set, where the last index is 0 and not 0 - 1, which would wrap around.
        EXPECT_NO_THROW({
            EXPECT_EQ(set->getSize(), c.size);
            EXPECT_EQ(set->BlockCount(), c.size);
            EXPECT_EQ(set->isEmpty(), c.size == 0);
            EXPECT_EQ(set->RawSnapshotCount(), c.raw);
            EXPECT_EQ(set->SnapshotsPerBlockCount(), c.perBlock);
            EXPECT_EQ(set->ScalarsCount(), c.scalars);
            expectSameBox(set->GetMeasurementVolumeBounds(), c.measurement, "measurement");
            expectSameBox(set->GetCalibrationVolumeBounds(), c.calibration, "calibration");
            EXPECT_EQ(set->TrackCount(), c.trackCount);
            unsigned int count = 99;
            unsigned int first = 99;
            unsigned int last = 99;
            set->GetInfo(count, first, last);
            EXPECT_EQ(count, c.size);
            EXPECT_EQ(first, 0u);
            EXPECT_EQ(last, c.size == 0 ? 0u : c.size - 1);
        });
    }
}

TEST(ParticleFieldSet, CachesNeverExpire)
{
    const QString path = newSetPath();
    writeV2Folder(path, 4, 3, 0);
    const auto set = C_ParticleFieldSet::Open(path);
    // These three calls fill the caches for version, size and corruption before the folder is
    // changed; without them the later answers would come from the new files.
    EXPECT_EQ(set->ReadInfoVersion(), 2);
    EXPECT_EQ(set->getSize(), 3u);
    EXPECT_FALSE(set->IsCorrupt());

    // The folder changes under the object: it keeps its answers; a new object sees the change.
    const float volume[6] = {};
    writeFile(path + QStringLiteral("/info.bin"), infoV1(1, 9, 0, 0, 0, volume));
    // A missing scale file makes a set corrupt, as the corruption test below shows, so the object
    // that still answers false cannot have looked again.
    QFile::remove(path + QStringLiteral("/scales.xml"));
    EXPECT_EQ(set->ReadInfoVersion(), 2);
    EXPECT_EQ(set->getSize(), 3u);
    EXPECT_FALSE(set->IsCorrupt());
    const auto fresh = C_ParticleFieldSet::Open(path);
    EXPECT_EQ(fresh->getSize(), 9u);
    EXPECT_TRUE(fresh->IsCorrupt());

    // A size of 0 is not kept: the next call reads again.
    const QString later = newSetPath();
    writeSetFile(later);
    const auto waiting = C_ParticleFieldSet::Open(later);
    // No information file exists yet, so the size is 0. Keeping this answer would hide a set that
    // is filled by someone else after it was opened.
    EXPECT_EQ(waiting->getSize(), 0u);
    const double corners[6] = {0, 0, 0, 1, 1, 1};
    writeFile(later + QStringLiteral("/info.bin"), infoV2(1, 5, 0, corners, corners));
    EXPECT_EQ(waiting->getSize(), 5u);
}

TEST(ParticleFieldSet, SlotsOfTheSetInterface)
{
    const QString path = newSetPath(QStringLiteral("slots"));
    writeV2Folder(path, 2, 3, 0);
    auto set = C_ParticleFieldSet::Open(path);
    // Going through the interface reaches the overloads and virtual functions that generic set
    // code uses, not just the ones visible on the class itself.
    SetApi::I_Set& iset = *set;
    const SetApi::RangeUnits units(QStringLiteral("RangeUnitsTime"), QString(), QStringLiteral("s"),
                                   QStringLiteral("s"));

    EXPECT_EQ(iset.GetTypeIdentifier(), QStringLiteral("ParticleField"));
    EXPECT_EQ(iset.GetPath(), path);
    EXPECT_EQ(iset.GetTitle(), QStringLiteral("slots"));
    EXPECT_TRUE(iset.IsOpen());
    EXPECT_EQ(static_cast<unsigned int>(iset.GetSetType()), 0x8000u);
    EXPECT_FALSE(iset.WriteSetFile());
    EXPECT_FALSE(iset.IsVirtualDataSet());
    EXPECT_FALSE(iset.SetPackTypeWord(BufferApi::BufferPackType_t{}));
    EXPECT_FALSE(iset.SetPackTypeFloat(BufferApi::BufferPackType_t{}));
    EXPECT_FALSE(iset.EnablePlaneWiseIM7StorageForWord());
    EXPECT_FALSE(iset.EnablePlaneWiseIM7StorageForFloat());
    EXPECT_FALSE(iset.supportsRemoveItem());
    EXPECT_EQ(iset.GetParameterTree(), nullptr);
    EXPECT_FALSE(iset.hasTraces());
    EXPECT_TRUE(iset.loadTraces().empty());
    EXPECT_TRUE(iset.GetBufferTitle(1).isEmpty());
    EXPECT_FALSE(iset.HasExternalDataFiles());
    EXPECT_TRUE(iset.GetExternalDataFiles().empty());
    EXPECT_TRUE(iset.getRangeUnits().empty());
    const double value = iset.mapToValue(1, units);
    std::uint64_t bits = 0;
    // A NaN is unequal to itself, so EXPECT_EQ on the double would fail. Comparing the bits also
    // fixes which NaN it is: the positive quiet one with no other mantissa bit set.
    std::memcpy(&bits, &value, sizeof(bits));
    EXPECT_EQ(bits, 0x7FF8000000000000ULL);
    for (double x : {-5.0, 0.0, 2.5, 1e9})
        EXPECT_EQ(iset.mapToIndex(x, units), 0u);
    // The removal calls below are accepted without an exception but must do nothing, in keeping
    // with supportsRemoveItem being false. Both the size and the files are compared afterwards.
    const QStringList before = listing(path);
    iset.updateSize();
    iset.removeItem(0);
    iset.removeItemRange(0, 2);
    EXPECT_EQ(iset.getSize(), 3u);
    EXPECT_EQ(listing(path), before);

    // The wide-index form answers as the narrow one and refuses what the narrow one cannot hold.
    iset.SetSourceMapping(3, 2, 9);
    // The zero-based source index is start + index * increment - 1, here 3 + 4 * 2 - 1 = 10.
    // Neither the end value 9 nor the 3 blocks of this set limit the answer.
    EXPECT_EQ(iset.GetSourceIndex(4), 10u);
    EXPECT_EQ(iset.getSourceIndex(4UL), 10UL);
    // The index is 4294967296 + 4. Cut to 32 bits it would be 4 and quietly give 10 as above, so
    // the range has to be tested before narrowing. The shift needs an unsigned long of 64 bits.
    EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>([&] { iset.getSourceIndex((1UL << 32) + 4); }),
              QStringLiteral("Index 4294967300 is out of range (at most 4294967295)."));

    // clang-format off
    struct Throwing { const char* name; std::function<void()> call; const std::type_info& type; QString message; };
    // The suffixes u and UL choose between the narrow and the wide overloads, which both have to
    // refuse. The NotImplemented rows expect an empty message.
    const Throwing throwing[] = {
        {"StoreBuffer", [&] { iset.StoreBuffer(nullptr, 0); }, typeid(RTE::Exception),
         QStringLiteral("Impossible to store a buffer as particle field.")},
        {"AppendBuffer", [&] { iset.AppendBuffer(nullptr); }, typeid(RTE::NotImplemented), QString()},
        {"LoadBuffer", [&] { iset.LoadBuffer(0); }, typeid(RTE::Exception),
         QStringLiteral("Impossible to load a buffer from a particle field.")},
        {"append", [&] { iset.append(SetTests::NoVariant()); }, typeid(RTE::Exception),
         QStringLiteral("Impossible to append a particle field.")},
        {"load", [&] { iset.load(0u); }, typeid(RTE::NotImplemented), QString()},
        {"load wide", [&] { iset.load(0UL); }, typeid(RTE::NotImplemented), QString()},
        {"loadPlane", [&] { iset.loadPlane(0u, 0u, 0u); }, typeid(RTE::Exception),
         QStringLiteral("Impossible to load a plane from a particle field.")},
        {"loadPlane wide", [&] { iset.loadPlane(0UL, 0UL, 0UL); }, typeid(RTE::Exception),
         QStringLiteral("Impossible to load a plane from a particle field.")},
    };
    // clang-format on
    for (const Throwing& t : throwing)
    {
        SCOPED_TRACE(t.name);
        // thrownMessage takes the expected type as a template argument, fixed at compile time.
        // Here the type comes from the table row, so the same exact-type check is written out with
        // a run-time comparison.
        try
        {
            t.call();
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const RTE::Exception& e)
        {
            EXPECT_EQ(typeid(e), t.type);
            EXPECT_EQ(e.message(), t.message);
        }
    }

    // An empty set has no index to map to.
    const QString emptyPath = newSetPath();
    writeSetFile(emptyPath);
    const auto empty = C_ParticleFieldSet::Open(emptyPath);
    // The exception is expected to have no text. An empty message is still different from the
    // empty optional that thrownMessage returns when nothing is thrown.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { empty->mapToIndex(0.0, units); }), QString());
}

TEST(ParticleFieldSet, SourceMappingRewritesTheSetFileAndSourceNameDoesNot)
{
    const QString path = newSetPath();
    writeV2Folder(path, 1, 4, 0);
    {
        const auto set = C_ParticleFieldSet::Open(path);
        set->SetSourceMapping(5, 3, 20);
        // Read straight after SetSourceMapping, while the set is still open. The same bytes must
        // be there after SetSourceName, which shows that the source name does not reach the file.
        const QByteArray written = readFile(path + QStringLiteral(".set"));
        set->SetSourceName(QStringLiteral("/elsewhere/source"));
        EXPECT_EQ(readFile(path + QStringLiteral(".set")), written);
        // By the formula 5 + 2 * 3 - 1 this is 10: the numbers in the ".set" file count from 1,
        // the returned index from 0.
        EXPECT_EQ(set->GetSourceIndex(2), 5u + 2 * 3 - 1);
    }
    SetApi::C_DataSetParameter parameters;
    ASSERT_TRUE(SetApi::C_SetUtilities::ReadSetGroupVariables(path + QStringLiteral(".set"), parameters));
    int start = 0;
    int increment = 0;
    int end = 0;
    EXPECT_TRUE(parameters.GetValue("SetStart", start));
    EXPECT_TRUE(parameters.GetValue("SetInc", increment));
    EXPECT_TRUE(parameters.GetValue("SetEnd", end));
    EXPECT_EQ(start, 5);
    EXPECT_EQ(increment, 3);
    EXPECT_EQ(end, 20);
    QString source;
    // The result of GetValue is left unchecked because the entry may be absent as well as empty;
    // both leave the string empty, and the test accepts both.
    parameters.GetValue("SetSourceSet", source);
    EXPECT_TRUE(source.isEmpty()) << source.toStdString();
    const auto reopened = C_ParticleFieldSet::Open(path);
    // For index 0 the answer is start - 1 = 4, so a new object takes the mapping from the ".set"
    // file and not from memory of the earlier one.
    EXPECT_EQ(reopened->GetSourceIndex(0), 4u);
}

TEST(ParticleFieldSet, StoreTestsTheTypeBeforeTheIndex)
{
    const QString path = newSetPath();
    writeV2Folder(path, 1, 1, 0);
    const auto set = C_ParticleFieldSet::Open(path);
    const DataObjects::ParticleField field(1, 1, 0);
    // Both arguments are wrong here, the type and the index 5 in a set of one block. The message
    // names the type, which proves that the type is tested first.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { set->store(SetTests::NoVariant(), 5u); }),
              QStringLiteral("Storing particle fields only"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { set->store(field, 1u); }),
              QStringLiteral("Impossible to store a particle field with index 1"));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { set->store(field, 1UL); }),
              QStringLiteral("Impossible to store a particle field with index 1"));
    // 4294967296 + 1 would become 1 when narrowed and give the message for index 1. Getting the
    // range message instead proves that the wide value is tested before it is cut.
    EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>([&] { set->store(field, (1UL << 32) + 1); }),
              QStringLiteral("Index 4294967297 is out of range (at most 4294967295)."));

    // A set opened for reading takes the field without writing anything.
    const QStringList before = listing(path);
    // Index 0 is the one index these calls accept. The store succeeds silently in a set opened for
    // reading, so a caller cannot tell from the lack of an exception that anything was saved.
    EXPECT_NO_THROW(set->store(field, 0u));
    EXPECT_NO_THROW(set->store(field, 0UL));
    EXPECT_NO_THROW(set->Close());
    EXPECT_EQ(listing(path), before);
}

TEST(ParticleFieldSet, CorruptionTestRunsItsStepsInOrder)
{
    using Change = std::function<void(const QString&)>;
    // Each helper returns a Change that takes the folder later, so the table can be built before
    // any folder exists. Names are captured as pointers, which is fine for string literals but
    // would not be for temporary strings.
    const auto removeFile = [](const char* name) {
        return Change([name](const QString& p) { QFile::remove(p + QLatin1Char('/') + QLatin1String(name)); });
    };
    const auto replaceFile = [](const char* name, QByteArray bytes) {
        return Change(
            [name, bytes](const QString& p) { writeFile(p + QLatin1Char('/') + QLatin1String(name), bytes); });
    };
    const auto both = [](Change a, Change b) {
        return Change([a, b](const QString& p) {
            a(p);
            b(p);
        });
    };
    const Change nothing = [](const QString&) {};
    // Three records of 4 + 4 + 8 = 16 bytes, 48 in all. Cutting at 47 loses the last byte. Cutting
    // at 20 splits the second record, so the group 1 case also proves that a record may continue
    // in the next file. Group 2 does not count when group 1 is missing.
    const QByteArray v1Records = Bytes().u32(0).u32(0).f64(0).u32(0).u32(1).f64(0).u32(0).u32(2).f64(0);
    const QString infoThrow = QStringLiteral("Corrupt info file");
    struct Case
    {
        const char* name;
        // The version picks the folder written before the change, and the two formats have
        // different rules: a particle record of 32 bytes is right for version 2 and corrupt for
        // version 1, while 24 bytes is the reverse.
        int version; // 2, 1 (three snapshots) or 0
        Change change;
        // Rows with two faults fix the order of the steps. An information file of 24 bytes is long
        // enough for the version but not for the full 112, so it throws. With a wrong particle
        // size as well the answer is plain true, so that size is tested before the full
        // information is read.
        std::optional<bool> corrupt; // none: throws "Corrupt info file"
    };
    const float box[6] = {};
    // clang-format off
    const Case cases[] = {
        {"sound version 2",                2, nothing,                                                    false},
        {"no information file",            2, removeFile("info.bin"),                                    true},
        {"information version 3",          2, replaceFile("info.bin", Bytes().i32(3).zeros(108)),        true},
        {"information file of 3 bytes",    2, replaceFile("info.bin", QByteArray(3, '\2')),              std::nullopt},
        {"3-byte info before missing snapshots", 2, both(replaceFile("info.bin", QByteArray(3, '\2')),
                                                         removeFile("snapshots.bin")),                std::nullopt},
        {"no snapshot file",               2, removeFile("snapshots.bin"),                               true},
        {"snapshot format 2",              2, replaceFile("snapshots.bin", Bytes().u32(2).u32(1).u32(24).u32(32)), true},
        {"snapshot record size 16 in format 1", 2, replaceFile("snapshots.bin", Bytes().u32(1).u32(1).u32(16).u32(32)), true},
        {"snapshot file shorter than its head", 2, replaceFile("snapshots.bin", Bytes().u32(1).u32(1).u32(24).u32(32).bytes().left(15)), true},
        {"particle record size 24",        2, replaceFile("snapshots.bin", Bytes().u32(1).u32(1).u32(24).u32(24)), true},
        {"no position table",              2, removeFile("snapshotpositions.bin"),                       true},
        {"scalar 1 missing",               2, removeFile("scalars_1.bin"),                               true},
        {"no shape file",                  2, removeFile("shapes.bin"),                                  true},
        {"no track file",                  2, removeFile("tracks.bin"),                                  true},
        {"track head of version 1",        2, replaceFile("tracks.bin", Bytes().i32(1).u64(0).u32(40)),  true},
        {"track record size 40",           2, replaceFile("tracks.bin", Bytes().i32(2).u64(0).u32(40)),  true},
        {"no scale file",                  2, removeFile("scales.xml"),                                  true},
        {"no attribute stream",            2, removeFile("attributes.attr"),                             true},
        {"info cut after positions check", 2, replaceFile("info.bin", Bytes().i32(2).zeros(20)),        std::nullopt},
        {"info cut, particle size wrong first", 2, both(replaceFile("info.bin", Bytes().i32(2).zeros(20)),
            replaceFile("snapshots.bin", Bytes().u32(1).u32(1).u32(24).u32(24))),                       true},
        {"sound version 1",                1, nothing,                                                    false},
        {"version 1, records cut",         1, replaceFile("snapshots.bin", Bytes().u32(0).u32(3).u32(16).u32(24).bytes() + v1Records.left(47)), true},
        {"version 1, rest in group 1",     1, both(replaceFile("snapshots.bin", Bytes().u32(0).u32(3).u32(16).u32(24).bytes() + v1Records.left(20)),
                                                   replaceFile("snapshots_1.bin", v1Records.mid(20))),  false},
        {"version 1, group 2 without group 1", 1, both(replaceFile("snapshots.bin", Bytes().u32(0).u32(3).u32(16).u32(24).bytes() + v1Records.left(20)),
                                                   replaceFile("snapshots_2.bin", v1Records.mid(20))),  true},
        {"version 1, particle size 32",    1, replaceFile("snapshots.bin", Bytes().u32(0).u32(3).u32(16).u32(32).bytes() + v1Records), true},
        {"version 1, snapshot format 1",   1, replaceFile("snapshots.bin", Bytes().u32(1).u32(3).u32(16).u32(24).bytes() + v1Records), true},
        {"version 1, track version 0",     1, replaceFile("tracks.bin", Bytes().i32(0).u64(0).u32(48)),  false},
        {"version 1, track version 0 size 40", 1, replaceFile("tracks.bin", Bytes().i32(0).u64(0).u32(40)), true},
        {"version 1, track version 2",     1, replaceFile("tracks.bin", Bytes().i32(2).u64(0).u32(12)),  true},
        {"version 1, no track file",       1, removeFile("tracks.bin"),                                  true},
        {"version 1, no attribute stream", 1, removeFile("attributes.attr"),                             true},
        {"version 0, short snapshot file", 0, replaceFile("snapshots.bin", Bytes().u32(0).u32(3).u32(16).u32(24)), false},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = newSetPath();
        if (c.version == 2)
            writeV2Folder(path, 2, 2, 2);
        else
            writeV1Folder(path, 3, 0);
        // A version 0 set is the version 1 folder with a 32-byte information file in place of the
        // usual one. Its row shows that missing snapshot records do not count as corruption in
        // this version.
        if (c.version == 0)
            writeFile(path + QStringLiteral("/info.bin"), infoV1(0, 3, 0, 0, 0, box));
        // The change has to come before the set is opened and asked, since the corruption answer
        // is kept after the first call.
        c.change(path);
        const auto set = C_ParticleFieldSet::Open(path);
        if (c.corrupt)
        {
            EXPECT_EQ(set->IsCorrupt(), *c.corrupt);
        }
        else
        {
            const auto failure = thrownFileFailure([&] { set->IsCorrupt(); });
            EXPECT_EQ(failure.message, infoThrow);
            EXPECT_EQ(failure.file, path + QStringLiteral("/info.bin"));
            EXPECT_EQ(failure.code, 0);
            // The throw leaves the cached answer "corrupt".
            EXPECT_TRUE(set->IsCorrupt());
        }
    }
}

TEST(ParticleFieldSet, TheLoadOfACorruptSetNamesTheFileThatFailedAndWhy)
{
    struct Case
    {
        const char* name;
        const char* file;
        bool remove; // else cut to 3 bytes
        // For a removed file this is the system's reason. A file cut to 3 bytes still opens, so
        // there is no system error and the code is 0. A cut info.bin has no row: the corruption
        // test then throws its own "Corrupt info file".
        int code;
    };
    const Case cases[] = {
        {"no information file", "info.bin", true, ENOENT},
        {"no snapshot file", "snapshots.bin", true, ENOENT},
        {"snapshot file cut", "snapshots.bin", false, 0},
        {"no position table", "snapshotpositions.bin", true, ENOENT},
        {"no shape file", "shapes.bin", true, ENOENT},
        {"no track file", "tracks.bin", true, ENOENT},
        {"track file cut", "tracks.bin", false, 0},
        {"no scale file", "scales.xml", true, ENOENT},
        {"no attribute stream", "attributes.attr", true, ENOENT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = newSetPath();
        writeV2Folder(path, 2, 2, 2);
        const QString file = path + QLatin1Char('/') + QLatin1String(c.file);
        // ASSERT ends the whole test when the folder cannot be prepared, since the checks that
        // follow would then report on an undamaged set.
        if (c.remove)
            ASSERT_TRUE(QFile::remove(file));
        else
            ASSERT_TRUE(QFile::resize(file, 3));
        const auto set = C_ParticleFieldSet::Open(path);
        const RTE::DummyActivityControl control;
        const auto failure = thrownFileFailure([&] { set->LoadParticleField(control, nullptr); });
        EXPECT_EQ(failure.message, QStringLiteral("Particle track set is corrupt: ") + path);
        EXPECT_EQ(failure.file, file);
        EXPECT_EQ(failure.code, c.code);
        // The file and its error stay available on the set after the exception, so a caller that
        // asks later gets the same reason that the exception gave.
        EXPECT_EQ(set->CorruptFile(), file);
        EXPECT_EQ(set->CorruptFileError(), c.code);
    }
}

TEST(ParticleFieldSet, TheFactoryOpensAndCreatesParticleFieldSets)
{
    const QString path = newSetPath();
    writeV2Folder(path, 1, 2, 0);
    const std::shared_ptr<SetApi::I_Set> opened = SetApi::C_SetFactory::Instance().Open(path, false);
    // The factory returns the general interface, so the cast is what proves that it chose the
    // particle-field class for this path.
    ASSERT_NE(dynamic_cast<C_ParticleFieldSet*>(opened.get()), nullptr);
    EXPECT_EQ(opened->GetTypeIdentifier(), QStringLiteral("ParticleField"));
    EXPECT_EQ(opened->getSize(), 2u);

    const QString created = newSetPath();
    const std::shared_ptr<SetApi::I_Set> made =
        SetApi::C_SetFactory::Instance().Create(created, QStringLiteral("ParticleField"), false);
    auto* particleSet = dynamic_cast<C_ParticleFieldSet*>(made.get());
    // The pointer is used below, so a wrong type must stop the test here instead of leading to a
    // null dereference.
    ASSERT_NE(particleSet, nullptr);
    EXPECT_TRUE(QFileInfo::exists(created + QStringLiteral(".set")));
    EXPECT_TRUE(QFileInfo(created).isDir());
    particleSet->Invalidate();
}

TEST(ParticleFieldSet, CloseOfACreatedSetWhoseFolderBecameUnwritableThrowsOnce)
{
    const QString path = newSetPath();
    auto set = C_ParticleFieldSet::Create(path, QString());
    QDir(path).removeRecursively();
    writeFile(path, "in the way");
    // A created set without a stored field writes an empty block on Close. With a plain file at
    // the folder's place that write fails, and the error must reach the caller.
    EXPECT_THROW(set->Close(), RTE::Exception);
    // Write mode is left: neither a second Close nor the destructor tries again.
    EXPECT_NO_THROW(set->Close());
    // While it was being written the set would have answered false. With write mode left, the
    // folder is tested like that of an opened set, and there is none.
    EXPECT_TRUE(set->IsCorrupt());
    // Destroying the set here, before the last two checks, lets them cover the destructor too.
    set.reset();
    EXPECT_EQ(readFile(path), QByteArray("in the way"));
    // The two entries are the blocking file and the ".set" file beside it. A third would be a
    // leftover of the failed write, such as a temporary file.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
}

TEST(ParticleFieldSet, ClosingACreatedSetWritesOneEmptyBlock)
{
    const QString path = newSetPath();
    {
        auto set = C_ParticleFieldSet::Create(path, QString());
        set->Close();
        // Closed once: a second Close writes nothing more.
        const QByteArray info = readFile(path + QStringLiteral("/info.bin"));
        // With the file gone, a second Close that wrote again would have to bring it back, which
        // is easier to detect than an identical rewrite. The saved bytes are put back for the
        // checks after this block.
        QFile::remove(path + QStringLiteral("/info.bin"));
        set->Close();
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("/info.bin")));
        writeFile(path + QStringLiteral("/info.bin"), info);
    }
    const double empty[6] = {Largest, Largest, Largest, -Largest, -Largest, -Largest};
    // The empty block counts as one block with one snapshot, no scalars and two empty boxes, so a
    // closed set has size 1 and not 0.
    EXPECT_EQ(readFile(path + QStringLiteral("/info.bin")), infoV2(1, 1, 0, empty, empty));
    EXPECT_EQ(readFile(path + QStringLiteral("/tracks.bin")), Bytes().i32(2).u64(0).u32(12).bytes());
    const auto set = C_ParticleFieldSet::Open(path);
    EXPECT_FALSE(set->IsCorrupt());
    EXPECT_EQ(set->getSize(), 1u);
    EXPECT_EQ(set->SnapshotsPerBlockCount(), 1u);
    EXPECT_EQ(set->ScalarsCount(), 0u);
    // Here 0 is a real count, read from the track head just checked. An unreadable head would give
    // AllOnes.
    EXPECT_EQ(set->TrackCount(), 0u);
    EXPECT_TRUE(set->GetMeasurementVolumeBounds().IsEmpty());
}

TEST(ParticleFieldSet, CloseAfterAFailedStoreLeavesTheFolderUnfinished)
{
    const QString path = newSetPath();
    {
        auto set = C_ParticleFieldSet::Create(path, QString());
        // A folder where the scalar file must go: the store fails part-way, while an
        // empty field (no scalars) could still be written over the folder.
        QDir().mkpath(path + QStringLiteral("/scalars_0.bin"));
        DataObjects::ParticleField field(2, 1, 1);
        // The field declares one scalar, and the particle brings one value for it, 5. This gives
        // the store a scalar file to write, which is where it meets the folder made above.
        field.AppendParticleToSnapshot(0, 0, DataObjects::Particle(1, 2, 3, 4), {5.0f}, {});
        EXPECT_THROW(set->store(field, 0u), RTE::Exception);
        // After a failed store, Close does not fall back to writing the empty block it writes for
        // an untouched set, and it does not report the failure again.
        EXPECT_NO_THROW(set->Close());
        EXPECT_NO_THROW(set->Close());
    }
    // No empty field over the partial folder: it fails the corruption test and loading.
    const auto set = C_ParticleFieldSet::Open(path);
    // Opening still works because it looks at the ".set" file alone. The damage shows in the
    // corruption test and, on the next line, as an exception from loading.
    EXPECT_TRUE(set->IsCorrupt());
    EXPECT_THROW(set->LoadParticleField(RTE::DummyActivityControl(), nullptr), RTE::Exception);
}
