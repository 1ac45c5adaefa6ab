// Every failure of the particle-field set that a caller can provoke, in one table: the
// operation on a folder damaged for it, the exception type (exactly) and the exact text.
// Each case builds its own set in a fresh folder.

#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/ParticleFieldSetRecords.h"

#include "SetTestSupport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"
#include "Core/DataObjects/ParticleFieldMemoryManager.h"
#include "Core/DataObjects/ParticleTrackV1.h"

#include "Utils/LinearScale.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
using DataObjects::Particle;
using DataObjects::ParticleField;
using DataObjects::ParticleFieldManagerV1;
using DataObjects::ParticleFieldMemoryManager;
using SetApi::C_ParticleFieldSet;

// ------------------------------------------------------------------------------------------
// Folders

void writeBytes(const QString& path, const QByteArray& bytes)
{
    // WriteOnly without Append empties an existing file first, so a file the set has already
    // stored is replaced completely and no old bytes stay behind the new ones. A failed ASSERT
    // leaves only this helper, not the action that called it. The test body looks for such
    // failures after the action.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Shortens a stored file to `size` bytes. The size must lie below the present length, because
// QFile::resize also lengthens files. The existence check comes first so that a wrong file name is
// reported as such.
void cut(const QString& path, qint64 size)
{
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    ASSERT_TRUE(QFile::resize(path, size)) << path.toStdString();
}

// The removal is asserted, which also proves that the store wrote the file. Otherwise a "missing
// file" case could pass because the file had never existed under that name.
void removeFile(const QString& path)
{
    ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
}

//! A directory where a file is expected: opening it as a file fails, also for root.
void block(const QString& path)
{
    // The result is ignored because some cases block a name that does not exist yet. If a file did
    // exist and could not be removed, mkpath fails on it and the assertion reports that. The inner
    // directory keeps the blocked path non-empty, so it can't be removed like an empty directory
    // either.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path + "/inside")) << path.toStdString();
}

//! A folder that is an empty set: a create into a user's plain folder that holds entries is
//! refused before any writer runs, so a file blocked for a store is blocked in a set.
void emptySet(const QString& path)
{
    // The set is closed again at once, so the later store into the same path starts from a
    // finished set and not from one that is still open.
    C_ParticleFieldSet::Create(path, "t")->Close();
}

//! Little-endian record bytes.
template <typename T>
QByteArray bytesOf(const T& value)
{
    // The bytes are copied as they lie in memory, which matches the little-endian file format only
    // on a little-endian machine. Elsewhere the build stops here instead of producing wrong test
    // files. T must be a plain record without pointers.
    static_assert(std::endian::native == std::endian::little);
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof(T));
}

//! A ".set" file and an empty folder, without any file of the folder.
void bareSet(const QString& path)
{
    // The folder has to come first: writeBytes creates no directories, and mkpath also creates the
    // parent in which the ".set" file lies beside the folder.
    ASSERT_TRUE(QDir().mkpath(path));
    writeBytes(path + ".set", "#GROUP Sets\nSetIdentifier = \"ParticleField\";\nSetType = 32768;\n");
}

// Overwrites bytes in the middle of a file. ReadWrite keeps the existing content, unlike the
// WriteOnly mode of writeBytes, so everything around the patch stays valid and the file keeps its
// length as long as the patch lies inside it.
void patch(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// ------------------------------------------------------------------------------------------
// Fields

//! Every snapshot holds two particles without track and scalar values; with `track` one
//! track runs through all snapshots.
std::unique_ptr<ParticleField> makeField(unsigned int blocks, unsigned int perBlock, unsigned int scalars,
                                         bool track = false)
{
    // The snapshots are counted through by one raw number. It is split into block and index below:
    // with 2 snapshots per block, raw number 3 is block 1, index 1.
    auto field = std::make_unique<ParticleField>(blocks, perBlock, 1.0, 0.1, 100.0, scalars);
    const unsigned int count = blocks * perBlock;
    // Gives one value per scalar, all equal to `base`. With 0 scalars the vector is empty, which
    // fits a field without scalars.
    auto values = [scalars](float base) { return std::vector<float>(scalars, base); };
    if (track)
    {
        // The track starts at block 0, index 0 and gets `count` particles, one per snapshot. With
        // 2 blocks of 1 snapshot it therefore covers both blocks, and keeping only the first block
        // would split it.
        const unsigned long long id = field->CreateTrack(0, 0);
        for (unsigned int raw = 0; raw < count; ++raw)
            field->AppendParticleToTrack(id, float(raw), 1.0f, 2.0f, 3.0f, values(float(raw)));
    }
    for (unsigned int raw = 0; raw < count; ++raw)
        for (unsigned int i = 0; i < 2; ++i)
            field->AppendParticleToSnapshot(raw / perBlock, raw % perBlock, Particle(float(i), float(raw), 0.5f, 1.0f),
                                            values(float(i)));
    // Boxes of their own, so that a lazy load reads no snapshot for the bounds.
    field->SetMeasurementVolumeBounds(Math::BoundingBoxT<double>(0.0, 10.0, 0.0, 10.0, 0.0, 10.0));
    field->SetCalibrationVolumeBounds(Math::BoundingBoxT<double>(0.0, 10.0, 0.0, 10.0, 0.0, 10.0));
    return field;
}

// Builds a field of the old model from three tracks that all start at snapshot 0 and have `count`
// particles. Every snapshot thus gets one particle from each track, three in all, and the file
// offsets in the old-model cases are computed from that number.
std::unique_ptr<ParticleFieldManagerV1> makeFieldV1(unsigned int count)
{
    auto field = std::make_unique<ParticleFieldManagerV1>(count, 0.5, 2.0);
    for (unsigned int t = 0; t < 3; ++t)
    {
        // The reference is fetched anew in each round and is not used after the next
        // CreateNewTrack, so it does not matter whether adding a track moves the earlier ones.
        DataObjects::ParticleTrackV1& track = field->CreateNewTrack(0);
        for (unsigned int i = 0; i < count; ++i)
            field->AppendParticleToTrack(track, float(i), float(t), 1.0f, 2.0f);
    }
    field->SetVolumeBounds(Math::BoundingBoxT<float>(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f));
    return field;
}

// Writes an undamaged set that the cases then damage. The cases pass a `maxSize` of 1 to get one
// file group per snapshot: with 4 snapshots the last group is number 3, as in "scalars_1_3.bin".
// Group 0 carries no number in its file names.
void store(const QString& path, unsigned int blocks, unsigned int perBlock, unsigned int scalars,
           unsigned long long maxSize = 0)
{
    SetApi::C_ParticleFieldSet::Store(path, *makeField(blocks, perBlock, scalars), maxSize);
}

//! Each snapshot of the old model holds three particles (72 bytes after its 16-byte
//! record): "snapshots.bin" is 16 + 4 x 88 bytes long, or 16 + 88 with a limit of 100.
void storeV1(const QString& path, unsigned long long maxSize = 0)
{
    // The 72 bytes are 3 particles of 24 bytes. Four snapshots give 16 + 4 x 88 = 368 bytes in one
    // file. With the limit of 100 the first file ends at 104 bytes, and the second snapshot goes
    // to "snapshots_1.bin".
    SetApi::C_ParticleFieldSet::Store(path, *makeFieldV1(4), maxSize);
}

// ------------------------------------------------------------------------------------------
// Loading modes

struct LazyLoading
{
    // The memory manager setting is shared by the whole process, so it is bound to a scope: the
    // destructor restores eager loading also when the operation under test throws. Declare it
    // before the set and the field, so that both are gone before the setting changes back.
    LazyLoading() { ParticleFieldMemoryManager::SetupMemoryManagerLimit(64, 1); }
    ~LazyLoading() { ParticleFieldMemoryManager::DisableMemoryManager(); }
};

// Loads with the memory manager off, so damage in snapshot, scalar or shape files shows during
// this call and not at a later access. The set stays usable afterwards, and the LoadSnapshot cases
// depend on what this call leaves in it.
std::shared_ptr<ParticleField> loadEager(const C_ParticleFieldSet& set)
{
    ParticleFieldMemoryManager::DisableMemoryManager();
    RTE::DummyActivityControl control;
    return set.LoadParticleField(control, nullptr);
}

// Calls ReadSnapshots directly, without the steps that LoadParticleField takes around it. The
// field is sized from the set's own counts, so the sizes agree and the error comes from the
// damaged file. With `positionsOnly` false the scalar and shape files are needed as well.
void readSnapshots(const QString& path, bool positionsOnly)
{
    auto set = C_ParticleFieldSet::Open(path);
    ParticleField field(set->BlockCount(), set->SnapshotsPerBlockCount(), set->ScalarsCount());
    RTE::DummyActivityControl control;
    RTE::ActivityFeedback feedback;
    set->ReadSnapshots(field, positionsOnly, control, feedback);
}

// A scale with factor 1 and offset 0, which leaves values unchanged. It serves where a scale is
// required but its content plays no part in the expected error.
Hn::LinearScale unit()
{
    return Hn::LinearScale(1.0, 0.0, QString(), QString());
}

//! ReadScales with `scalars` expected scalars on a scales file of the given text.
void readScales(const QString& path, const QByteArray& text, std::size_t scalars)
{
    // The set needs no "info.bin" for this, because the number of scalars to expect comes from the
    // length of the vectors passed to ReadScales. Exceptions from ReadScales pass through to the
    // caller.
    bareSet(path);
    writeBytes(path + "/scales.xml", text);
    Hn::LinearScale x = unit(), y = unit(), z = unit(), i = unit();
    std::vector<Hn::LinearScale> scales(scalars, unit());
    std::vector<QString> names(scalars);
    C_ParticleFieldSet::Open(path)->ReadScales(x, y, z, i, scales, names);
}

// Wraps the elements in the XML declaration and the root element. The result is well-formed as
// long as the elements are, so a rejection of such a text concerns the content and not the XML
// syntax.
QByteArray scalesText(const QByteArray& elements)
{
    return "<?xml version=\"1.0\"?>\n<ParticleFieldScales>\n" + elements + "</ParticleFieldScales>\n";
}

// One scale element with neutral values and its own line. The attributes are always complete, so
// the cases vary only which elements appear and in which order.
QByteArray scale(const QByteArray& name)
{
    return "<" + name + " Factor=\"1\" Offset=\"0\" Unit=\"\" Description=\"\"/>\n";
}

// The four axis scales in the order that ReadScales expects. Cases about scalar scales put this
// first, so that reading gets past the axes and fails at the part under test.
const QByteArray axes = scale("ScaleX") + scale("ScaleY") + scale("ScaleZ") + scale("ScaleI");

// ------------------------------------------------------------------------------------------
// The table

enum class Kind
{
    // The outcome when the action returns normally. An operation that unexpectedly succeeds is
    // therefore reported as "no exception" in the comparison.
    None,
    Exception, //!< exactly RTE::Exception
    // Exactly RTE::VerificationFailed. A class derived from it counts as Other, apart from
    // RTE::FileVerificationFailed, which has a handler of its own.
    Verification,
    DamagedFile, //!< exactly RTE::FileVerificationFailed, naming a file, without a system error
    RefusedFile, //!< exactly RTE::FileVerificationFailed, naming a file, with a system error
    // Unlike the kinds above, this one is decided by the handler alone, so a class derived from
    // RTE::NotImplemented would count too.
    NotImplemented,
    // Collects whatever fits no other kind: derived exception types, a file error without a file
    // name, standard exceptions, and the error raised when the folder could not be prepared.
    Other,
};

// Turns the kind into words, so that a failed comparison prints two readable descriptions instead
// of two enum numbers.
const char* kindName(Kind kind)
{
    switch (kind)
    {
    case Kind::None:
        return "no exception";
    case Kind::Exception:
        return "RTE::Exception";
    case Kind::Verification:
        return "RTE::VerificationFailed";
    case Kind::DamagedFile:
        return "RTE::FileVerificationFailed of a damaged file";
    case Kind::RefusedFile:
        return "RTE::FileVerificationFailed of a file the system refused";
    case Kind::NotImplemented:
        return "RTE::NotImplemented";
    case Kind::Other:
        // Other leaves the switch and gets the text below it. There is no default label, so a
        // compiler that checks switches can warn when a new kind is added without a text.
        break;
    }
    return "another exception";
}

// One row of the table: how to provoke the failure and what must come out of it. The action gets a
// path at which nothing exists yet, so it has to build everything it needs itself.
struct ErrorCase
{
    // Also the source of the test name: caseName keeps only its letters and digits. Two names that
    // differ merely in punctuation or spaces would give the same test name, which GoogleTest does
    // not accept.
    const char* name;
    //! Builds the folder at the set path it is given and runs the failing operation.
    std::function<void(const QString& set)> action;
    // Compared together with the text, since several operations share a message but differ in
    // type. A wrong tracks version, for example, is a DamagedFile from ReadTracks and a
    // Verification from ReadTracksV1.
    Kind kind;
    //! "{set}" stands for the set path.
    QString message;
    //! Only the beginning of the text is fixed (the rest comes from Qt).
    bool prefix = false;
};

// Returns the one table that registration, naming and the tests all index, so a row's position
// must be the same for all of them.
const std::vector<ErrorCase>& cases()
{
    using S = const QString&;
    // Built at the first call and kept until the program ends, so references to its rows stay
    // valid. The actions are only stored here. They run when their test runs.
    static const std::vector<ErrorCase> table = {
        // The set type and its information file.
        {"Open with an empty path", [](S) { C_ParticleFieldSet::Open(QString()); }, Kind::Verification,
         "Set name is empty."},
        {"Create with an empty path", [](S) { C_ParticleFieldSet::Create(QString(), "t"); }, Kind::Verification,
         "Set name is empty."},
        {"Open without a .set file", [](S p) { C_ParticleFieldSet::Open(p); }, Kind::Verification,
         "Could not open particle field set file for reading: '{set}.set'"},
        {"ReadInfoVersion without info.bin",
         [](S p) {
             bareSet(p);
             C_ParticleFieldSet::Open(p)->ReadInfoVersion();
         },
         Kind::RefusedFile, "Could not open particle set information file of {set}"},
        {"ReadInfoV1 without info.bin",
         [](S p) {
             bareSet(p);
             C_ParticleFieldSet::Open(p)->ReadInfoV1();
         },
         Kind::RefusedFile, "Could not open particle set information file of {set}"},
        {"ReadInfoV2 without info.bin",
         [](S p) {
             bareSet(p);
             C_ParticleFieldSet::Open(p)->ReadInfoV2();
         },
         Kind::RefusedFile, "Could not open particle set information file of {set}"},
        {"ReadInfoVersion of 3 bytes",
         [](S p) {
             bareSet(p);
             // The length is given explicitly because the data contains zero bytes. Without it the
             // text would end at the first zero and only one byte would be written.
             writeBytes(p + "/info.bin", QByteArray("\x02\0\0", 3));
             C_ParticleFieldSet::Open(p)->ReadInfoVersion();
         },
         Kind::DamagedFile, "Corrupt info file"},
        {"ReadInfoV1 of 31 bytes",
         [](S p) {
             bareSet(p);
             // The beginning of a default record is left intact and only its end is missing. The
             // expected text is thus about the length and not about the version.
             writeBytes(p + "/info.bin", bytesOf(C_ParticleFieldSet::ParticleFieldInfo_Version1()).left(31));
             C_ParticleFieldSet::Open(p)->ReadInfoV1();
         },
         Kind::DamagedFile, "Corrupt info file"},
        {"ReadInfoV1 of version 2",
         [](S p) {
             bareSet(p);
             C_ParticleFieldSet::ParticleFieldInfo_Version1 info;
             // The record has its full length and only the version differs. That is why this is a
             // Verification error and not a damaged file.
             info.version = 2;
             writeBytes(p + "/info.bin", bytesOf(info));
             C_ParticleFieldSet::Open(p)->ReadInfoV1();
         },
         Kind::Verification, "Invalid version of info file"},
        {"ReadInfoV2 of 111 bytes",
         [](S p) {
             bareSet(p);
             writeBytes(p + "/info.bin", bytesOf(C_ParticleFieldSet::ParticleFieldInfo_Version2()).left(111));
             C_ParticleFieldSet::Open(p)->ReadInfoV2();
         },
         Kind::DamagedFile, "Corrupt info file"},
        {"ReadInfoV2 of version 1",
         [](S p) {
             bareSet(p);
             C_ParticleFieldSet::ParticleFieldInfo_Version2 info;
             info.version = 1;
             writeBytes(p + "/info.bin", bytesOf(info));
             C_ParticleFieldSet::Open(p)->ReadInfoV2();
         },
         Kind::Verification, "Invalid version of info file"},
        {"WriteInfo that cannot be written",
         [](S p) {
             bareSet(p);
             // The set can be opened without "info.bin", so the directory in its place is first
             // met when WriteInfo tries to open the file for writing.
             block(p + "/info.bin");
             C_ParticleFieldSet::Open(p)->WriteInfo(C_ParticleFieldSet::ParticleFieldInfo_Version2());
         },
         Kind::RefusedFile, "Can't write particle set information file of {set}"},
        {"StoreBuffer",
         [](S p) {
             // The set is complete and valid, so the refusal comes from the operation itself and
             // not from damage. The same holds for the LoadBuffer, load, AppendBuffer and
             // loadPlane cases.
             store(p, 1, 1, 0);
             C_ParticleFieldSet::Open(p)->StoreBuffer(nullptr, 0);
         },
         Kind::Exception, "Impossible to store a buffer as particle field."},
        {"LoadBuffer",
         [](S p) {
             store(p, 1, 1, 0);
             C_ParticleFieldSet::Open(p)->LoadBuffer(0);
         },
         Kind::Exception, "Impossible to load a buffer from a particle field."},
        {"store of another data object, index 5 (type tested first)",
         [](S p) { C_ParticleFieldSet::Create(p, "t")->store(SetTests::NoVariant(), 5u); }, Kind::Verification,
         "Storing particle fields only"},
        {"store at index 1", [](S p) { C_ParticleFieldSet::Create(p, "t")->store(ParticleField(1, 1, 0), 1u); },
         Kind::Verification, "Impossible to store a particle field with index 1"},
        {"append", [](S p) { C_ParticleFieldSet::Create(p, "t")->append(ParticleField(1, 1, 0)); }, Kind::Exception,
         "Impossible to append a particle field."},
        {"load",
         [](S p) {
             store(p, 1, 1, 0);
             C_ParticleFieldSet::Open(p)->load(0u);
         },
         Kind::NotImplemented, ""},
        {"AppendBuffer",
         [](S p) {
             store(p, 1, 1, 0);
             C_ParticleFieldSet::Open(p)->AppendBuffer(nullptr);
         },
         Kind::NotImplemented, ""},
        {"loadPlane",
         [](S p) {
             store(p, 1, 1, 0);
             C_ParticleFieldSet::Open(p)->loadPlane(0u, 0u, 0u);
         },
         Kind::Exception, "Impossible to load a plane from a particle field."},
        {"mapToIndex on an empty set",
         [](S p) {
             bareSet(p);
             C_ParticleFieldSet::Open(p)->mapToIndex(1.0, SetApi::RangeUnits("Time", "time", "s", "s"));
         },
         Kind::Verification, ""},

        // Track, scale and attribute files.
        {"ReadTracks without tracks.bin",
         [](S p) {
             store(p, 2, 1, 0);
             // The field has no tracks, yet the store writes a tracks file, as the assertion in
             // removeFile confirms. Its absence is therefore an error and does not mean "no
             // tracks".
             removeFile(p + "/tracks.bin");
             ParticleField field(2, 1, 0);
             C_ParticleFieldSet::Open(p)->ReadTracks(field, RTE::DummyActivityControl());
         },
         Kind::RefusedFile, "Missing tracks file"},
        {"ReadTracksV1 without the continuation file",
         [](S p) {
             // Two tracks declared: the first complete, then 39 bytes of an incomplete
             // record, so the second must come from "tracks_1.bin", which is missing.
             storeV1(p);
             // The declared record size is 40 bytes. The first track is its 40-byte record plus 16
             // bytes for 4 particles, and the 39 bytes after it are one short of a second record.
             C_ParticleFieldSet::ParticleTrackInfo first;
             first.particleCount = 4;
             writeBytes(p + "/tracks.bin", bytesOf(SetApi::Private::ParticleTrackFileHead{1, 2, 40}) + bytesOf(first) +
                                               QByteArray(16 + 39, '\0'));
             ParticleFieldManagerV1 field(4, 0.5, 2.0);
             C_ParticleFieldSet::Open(p)->ReadTracksV1(field, RTE::DummyActivityControl());
         },
         Kind::Verification, "Missing tracks file 1"},
        {"ReadTracks of an empty file",
         [](S p) {
             store(p, 2, 1, 0);
             // Replaces the stored file by one of length 0. Not even the head can be read, and
             // this is reported as an invalid version, not as a wrong size.
             writeBytes(p + "/tracks.bin", QByteArray());
             ParticleField field(2, 1, 0);
             C_ParticleFieldSet::Open(p)->ReadTracks(field, RTE::DummyActivityControl());
         },
         Kind::DamagedFile, "Invalid version of tracks file"},
        {"ReadTracksV1 of a version-2 head",
         [](S p) {
             storeV1(p);
             // The head declares version 2, no tracks and 40-byte records. The record size is the
             // one the old reader expects, so the version is the only thing wrong.
             writeBytes(p + "/tracks.bin", bytesOf(SetApi::Private::ParticleTrackFileHead{2, 0, 40}));
             ParticleFieldManagerV1 field(4, 0.5, 2.0);
             C_ParticleFieldSet::Open(p)->ReadTracksV1(field, RTE::DummyActivityControl());
         },
         Kind::Verification, "Invalid version of tracks file"},
        {"ReadTracks with 40-byte records",
         [](S p) {
             store(p, 2, 1, 0);
             // The same head as in the case before, now given to the new reader. Here version 2 is
             // right and the 40 bytes are wrong, because this reader expects records of 12 bytes.
             writeBytes(p + "/tracks.bin", bytesOf(SetApi::Private::ParticleTrackFileHead{2, 0, 40}));
             ParticleField field(2, 1, 0);
             C_ParticleFieldSet::Open(p)->ReadTracks(field, RTE::DummyActivityControl());
         },
         Kind::DamagedFile, "Invalid size of particle track info"},
        {"ReadTracksV1 with 12-byte records",
         [](S p) {
             storeV1(p);
             // The counterpart for the old reader: version 1 is accepted, and the 12-byte record
             // size of the new format is refused.
             writeBytes(p + "/tracks.bin", bytesOf(SetApi::Private::ParticleTrackFileHead{1, 0, 12}));
             ParticleFieldManagerV1 field(4, 0.5, 2.0);
             C_ParticleFieldSet::Open(p)->ReadTracksV1(field, RTE::DummyActivityControl());
         },
         Kind::Verification, "Invalid size of particle track info"},
        {"ReadTracks of 10 tracks in 60 bytes",
         [](S p) {
             store(p, 2, 1, 0);
             // Version and record size are valid, so reading reaches the data. Ten tracks of 12
             // bytes need 120 bytes but only 60 follow the head, and both numbers appear in the
             // expected text.
             writeBytes(p + "/tracks.bin",
                        bytesOf(SetApi::Private::ParticleTrackFileHead{2, 10, 12}) + QByteArray(60, '\0'));
             ParticleField field(2, 1, 0);
             C_ParticleFieldSet::Open(p)->ReadTracks(field, RTE::DummyActivityControl());
         },
         Kind::DamagedFile, "Corrupt tracks file (60 bytes read but required 120 bytes)"},
        {"WriteScales into a missing folder",
         [](S p) {
             bareSet(p);
             auto set = C_ParticleFieldSet::Open(p);
             // The folder goes only after the set has been opened. If the removal fails,
             // ASSERT_TRUE returns from this lambda and the test body turns that into a failed
             // preparation.
             ASSERT_TRUE(QDir(p).removeRecursively());
             set->WriteScales(unit(), unit(), unit(), unit(), {}, {});
         },
         Kind::RefusedFile, "Can't write scales files"},
        {"ReadScales without scales.xml",
         [](S p) {
             bareSet(p);
             Hn::LinearScale x, y, z, i;
             std::vector<Hn::LinearScale> scales;
             std::vector<QString> names;
             C_ParticleFieldSet::Open(p)->ReadScales(x, y, z, i, scales, names);
         },
         Kind::RefusedFile, "Can't read scales files"},
        {"ReadScales with ScaleY before ScaleX",
         [](S p) {
             // All four axis elements are present and valid, and only the first two are swapped.
             // The case thus fixes that the elements are read in a set order and not looked up by
             // name.
             readScales(p, scalesText(scale("ScaleY") + scale("ScaleX") + scale("ScaleZ") + scale("ScaleI")), 0);
         },
         Kind::DamagedFile, "Detected unexpected/invalid XML-content."},
        {"ReadScales of two scalars with one scalar scale",
         [](S p) { readScales(p, scalesText(axes + scale("ScaleScalar0")), 2); }, Kind::DamagedFile,
         "Detected unexpected/invalid XML-content."},
        {"ReadScales of a broken scalar name element",
         [](S p) {
             // The text breaks off inside the tag of the scalar's name. Everything before it is
             // valid, so the error comes from the XML parser. Its own wording follows the fixed
             // beginning, hence the prefix comparison.
             readScales(p,
                        "<?xml version=\"1.0\"?>\n<ParticleFieldScales>\n" + axes + scale("ScaleScalar0") +
                            "<NameScalar0 Name=",
                        1);
         },
         Kind::DamagedFile, "Reading scales from XML-content failed:\nXML-error is:\n", true},
        {"AppendBlockAttributes at the set size",
         [](S p) {
             store(p, 3, 1, 0);
             DataObjects::AttributesContainer attributes;
             attributes.setValue("Note", std::string("x"));
             // The blocks are numbered 0 to 2, so 3 is the smallest index that must be refused.
             C_ParticleFieldSet::AppendBlockAttributes(p, 3, attributes);
         },
         Kind::Verification, "Invalid block index"},

        // Writing snapshots.
        {"Store with snapshots.bin not creatable",
         [](S p) {
             // The order matters: the empty set first, then the blocked name, then the store.
             // Blocking first would leave a plain folder with an entry in it, and the store would
             // be refused before it tried to create the file.
             emptySet(p);
             block(p + "/snapshots.bin");
             store(p, 2, 1, 1);
         },
         Kind::RefusedFile, "Can't create file {set}/snapshots.bin"},
        {"Store with a scalar file not creatable",
         [](S p) {
             emptySet(p);
             // Of the two scalar files only the second is blocked. The file name in the expected
             // text shows that the failure of a later file is noticed too, and not just that of
             // the first.
             block(p + "/scalars_1.bin");
             store(p, 2, 1, 2);
         },
         Kind::RefusedFile, "Can't create file {set}/scalars_1.bin"},
        {"Store with shapes.bin not creatable",
         [](S p) {
             emptySet(p);
             block(p + "/shapes.bin");
             store(p, 2, 1, 1);
         },
         Kind::RefusedFile, "Can't create file {set}/shapes.bin"},
        {"Store with the file of group 1 not creatable",
         [](S p) {
             emptySet(p);
             // A limit of 1 moves the second snapshot into group 1. The writer can create the
             // files of group 0 and fails when it starts the next group.
             block(p + "/snapshots_1.bin");
             store(p, 2, 1, 0, 1);
         },
         Kind::RefusedFile, "Can't create file {set}/snapshots_1.bin"},
        {"Store with snapshotpositions.bin not writable",
         [](S p) {
             emptySet(p);
             block(p + "/snapshotpositions.bin");
             store(p, 2, 1, 0);
         },
         Kind::RefusedFile, "Can't write snapshot position file"},
        {"WriteParticleFieldSnapshot without delayed storage",
         [](S p) { C_ParticleFieldSet::Create(p, "t")->WriteParticleFieldSnapshot(0, 0); }, Kind::Verification,
         "Delayed storage of snapshots not enabled."},
        {"FinishParticleFieldWriter without delayed storage",
         [](S p) { C_ParticleFieldSet::Create(p, "t")->FinishParticleFieldWriter(0); }, Kind::Verification,
         "Delayed storage of snapshots not enabled."},
        {"a delayed snapshot written twice",
         [](S p) {
             // The field is declared before the set and so outlives it. The later calls name a
             // snapshot only by block and index, so its data must still be available in the field
             // that was handed over at the start.
             auto field = makeField(2, 1, 0);
             auto set = C_ParticleFieldSet::Create(p, "t");
             set->WriteParticleFieldWithDelayedSnapshotStorage(*field, 0);
             set->WriteParticleFieldSnapshot(1, 0);
             // The first call for block 1 succeeds and the second, with the same indices, must
             // throw. Snapshots may be written in any order, here block 1 without block 0, but not
             // twice.
             set->WriteParticleFieldSnapshot(1, 0);
         },
         Kind::Verification, "Snapshot already stored."},
        {"FinishParticleFieldWriter cutting a written snapshot",
         [](S p) {
             auto field = makeField(2, 1, 0);
             auto set = C_ParticleFieldSet::Create(p, "t");
             set->WriteParticleFieldWithDelayedSnapshotStorage(*field, 0);
             set->WriteParticleFieldSnapshot(1, 0);
             // The argument is the number of blocks to keep. With 1 of 2 blocks kept, block 1
             // would be cut, but its snapshot has already been written.
             set->FinishParticleFieldWriter(1);
         },
         Kind::Verification, "Snapshot already stored."},
        {"FinishParticleFieldWriter cutting a track",
         [](S p) {
             auto field = makeField(2, 1, 0, true);
             auto set = C_ParticleFieldSet::Create(p, "t");
             set->WriteParticleFieldWithDelayedSnapshotStorage(*field, 0);
             // Only block 0 is written, so the check for written snapshots in the cut part does
             // not fire. What remains is the track, which has one particle in the kept block and
             // one in the cut block.
             set->WriteParticleFieldSnapshot(0, 0);
             set->FinishParticleFieldWriter(1);
         },
         Kind::Verification, "Can't store only a part of a track"},
        {"FinishParticleFieldWriter cutting a track that lies in the cut blocks",
         [](S p) {
             auto field = makeField(2, 1, 0);
             // This track starts in block 1 and has a single particle, so it lies entirely in the
             // part to be cut. It is not split, and therefore gets a text of its own.
             const unsigned long long track = field->CreateTrack(1, 0);
             field->AppendParticleToTrack(track, 1.0f, 2.0f, 3.0f, 4.0f);
             auto set = C_ParticleFieldSet::Create(p, "t");
             set->WriteParticleFieldWithDelayedSnapshotStorage(*field, 0);
             set->WriteParticleFieldSnapshot(0, 0);
             set->FinishParticleFieldWriter(1);
         },
         Kind::Verification, "Can't cut blocks holding tracks"},
        {"FinishParticleFieldWriter without snapshots.bin",
         [](S p) {
             auto field = makeField(2, 1, 0);
             auto set = C_ParticleFieldSet::Create(p, "t");
             set->WriteParticleFieldWithDelayedSnapshotStorage(*field, 0);
             set->WriteParticleFieldSnapshot(0, 0);
             // The file is replaced only after snapshot 0 has been written into it, so delayed
             // writing itself works and the loss is noticed when the writer is finished with fewer
             // blocks.
             block(p + "/snapshots.bin");
             set->FinishParticleFieldWriter(1);
         },
         Kind::Verification, "Missing snapshots file"},

        // Loading.
        {"LoadParticleField of a set without attributes.attr",
         [](S p) {
             store(p, 2, 1, 0);
             removeFile(p + "/attributes.attr");
             loadEager(*C_ParticleFieldSet::Open(p));
         },
         Kind::RefusedFile, "Particle track set is corrupt: {set}"},
        {"ReadSnapshots without snapshots.bin",
         [](S p) {
             store(p, 2, 1, 0);
             removeFile(p + "/snapshots.bin");
             readSnapshots(p, true);
         },
         Kind::RefusedFile, "Missing snapshots file"},
        {"LoadParticleField of a version-0 snapshot header",
         [](S p) {
             store(p, 2, 1, 0);
             // The four numbers are version, snapshot count, size of a snapshot record and size of
             // a particle. Besides version 0, the record size of 16 is wrong as well, so the
             // expected text also fixes that the version is checked first.
             patch(p + "/snapshots.bin", 0, bytesOf(SetApi::Private::ParticleSnapshotFileHeader{0, 2, 16, 32}));
             loadEager(*C_ParticleFieldSet::Open(p));
         },
         Kind::DamagedFile, "Invalid version of snapshot file"},
        {"ReadSnapshots with 16-byte snapshot records",
         [](S p) {
             store(p, 2, 1, 0);
             // Version 1 is accepted here, so the check goes on to the record size: a snapshot
             // record has 24 bytes and not 16. The particle size of 32 is right.
             patch(p + "/snapshots.bin", 0, bytesOf(SetApi::Private::ParticleSnapshotFileHeader{1, 2, 16, 32}));
             readSnapshots(p, true);
         },
         Kind::DamagedFile, "Invalid size of snapshot info data"},
        {"ReadSnapshots with 24-byte particles",
         [](S p) {
             store(p, 2, 1, 0);
             // Now the record size of 24 is right and the particle size is wrong: 24 bytes instead
             // of 32.
             patch(p + "/snapshots.bin", 0, bytesOf(SetApi::Private::ParticleSnapshotFileHeader{1, 2, 24, 24}));
             readSnapshots(p, true);
         },
         Kind::DamagedFile, "Invalid size of particle data"},
        {"LoadParticleField with a header count unlike info.bin",
         [](S p) {
             store(p, 2, 1, 0);
             // Offset 4 skips the 4-byte version and hits the snapshot count. The header then
             // claims 5 snapshots, while the set was stored with 2 blocks of 1 snapshot.
             patch(p + "/snapshots.bin", 4, bytesOf(std::uint32_t(5)));
             loadEager(*C_ParticleFieldSet::Open(p));
         },
         Kind::DamagedFile, "Number of snapshots does not match created particle field"},
        {"ReadSnapshots without snapshotpositions.bin",
         [](S p) {
             store(p, 2, 1, 0);
             removeFile(p + "/snapshotpositions.bin");
             readSnapshots(p, true);
         },
         Kind::RefusedFile, "Missing snapshot position file"},
        {"LoadParticleField of a cut position file",
         [](S p) {
             store(p, 2, 1, 0);
             cut(p + "/snapshotpositions.bin", 49 + 48);
             loadEager(*C_ParticleFieldSet::Open(p));
         },
         Kind::DamagedFile, "Snapshot position file corrupt"},
        {"ReadSnapshots without the file of scalar 1",
         [](S p) {
             store(p, 2, 1, 2);
             // With two scalars the files are numbered 0 and 1. Scalar 0 stays readable, so the
             // number in the expected text must come from the file that is really missing.
             removeFile(p + "/scalars_1.bin");
             readSnapshots(p, false);
         },
         Kind::RefusedFile, "Missing file of scalar #1"},
        {"ReadSnapshots without shapes.bin",
         [](S p) {
             store(p, 2, 1, 1);
             removeFile(p + "/shapes.bin");
             readSnapshots(p, false);
         },
         Kind::RefusedFile, "Missing shapes file"},
        {"eager LoadParticleField of a delayed write with groups and a snapshot never written",
         [](S p) {
             // Three snapshots are declared but only those of blocks 0 and 2 are written, and the
             // writer is never finished. The gap lies in the middle, so the count of 2 can't be
             // explained by a missing end.
             auto field = makeField(3, 1, 0);
             {
                 auto set = C_ParticleFieldSet::Create(p, "t");
                 set->WriteParticleFieldWithDelayedSnapshotStorage(*field, 1);
                 set->WriteParticleFieldSnapshot(0, 0);
                 set->WriteParticleFieldSnapshot(2, 0);
                 // Closing the set and leaving the scope ends all writing before the same path is
                 // opened again for the load.
                 set->Close();
             }
             loadEager(*C_ParticleFieldSet::Open(p));
         },
         Kind::Verification, "Missing snapshots: 2 found but 3 required"},
        {"eager LoadParticleField of a cut snapshots.bin",
         [](S p) {
             store(p, 2, 1, 0);
             // Keeps the 16-byte header, the first 24-byte snapshot record and 40 bytes of
             // particles. Two particles of 32 bytes need 64, so the data already ends within the
             // first snapshot.
             cut(p + "/snapshots.bin", 16 + 24 + 40);
             loadEager(*C_ParticleFieldSet::Open(p));
         },
         Kind::DamagedFile, "Corrupt snapshot file #0 in set {set}"},
        {"lazy LoadParticleField of a cut snapshots.bin, at the first access",
         [](S p) {
             store(p, 2, 1, 0);
             cut(p + "/snapshots.bin", 16 + 24 + 40);
             LazyLoading lazy;
             auto set = C_ParticleFieldSet::Open(p);
             RTE::DummyActivityControl control;
             // This call must succeed in spite of the cut file, because in lazy mode the snapshots
             // are read on demand. The error comes from GetSnapshot below, with the same type and
             // text as in the eager case.
             auto field = set->LoadParticleField(control, nullptr);
             field->GetSnapshot(0, 0);
         },
         Kind::DamagedFile, "Corrupt snapshot file #0 in set {set}"},
        {"eager LoadParticleField of a cut file of scalar 1",
         [](S p) {
             store(p, 2, 1, 2);
             cut(p + "/scalars_1.bin", 6);
             loadEager(*C_ParticleFieldSet::Open(p));
         },
         Kind::DamagedFile, "Corrupt scalars fileof scalar #1"},
        {"eager LoadParticleField of a cut file of scalar 1 in group 3",
         [](S p) {
             store(p, 4, 1, 2, 1);
             // The first number in the file name is the scalar and the second the group. Four
             // snapshots with a limit of 1 give groups 0 to 3, so this is the last file of scalar
             // 1. Both numbers have to appear in the expected text.
             cut(p + "/scalars_1_3.bin", 6);
             loadEager(*C_ParticleFieldSet::Open(p));
         },
         Kind::DamagedFile, "Corrupt scalars file#3of scalar #1"},
        {"eager LoadParticleField of a cut shapes.bin",
         [](S p) {
             store(p, 2, 1, 0);
             cut(p + "/shapes.bin", 3);
             loadEager(*C_ParticleFieldSet::Open(p));
         },
         Kind::DamagedFile, "Corrupt shape file"},
        {"eager LoadParticleField of a cut shape file of group 2",
         [](S p) {
             store(p, 3, 1, 0, 1);
             cut(p + "/shapes_2.bin", 1);
             loadEager(*C_ParticleFieldSet::Open(p));
         },
         Kind::DamagedFile, "Corrupt shape file #2"},
        {"LoadSnapshot beyond the position table",
         [](S p) {
             store(p, 2, 1, 0);
             auto set = C_ParticleFieldSet::Open(p);
             // The loaded field is dropped, but the load fills the position table of this set
             // object, and LoadSnapshot looks up its index there. The table then has entries 0 and
             // 1, and index 2 is the first one outside.
             loadEager(*set);
             DataObjects::ParticleSnapshot snapshot;
             set->LoadSnapshot(snapshot, 2, {}, false);
         },
         Kind::Verification, "Invalid snapshot index"},
        {"LoadSnapshot without the snapshot file of its group",
         [](S p) {
             store(p, 2, 1, 1, 1);
             auto set = C_ParticleFieldSet::Open(p);
             loadEager(*set);
             // The file is removed only after the load, since an eager load reads every group and
             // would fail on it first. Snapshot 1 lies in group 1, so LoadSnapshot has to open
             // this file again.
             removeFile(p + "/snapshots_1.bin");
             DataObjects::ParticleSnapshot snapshot(1);
             set->LoadSnapshot(snapshot, 1, {true}, true);
         },
         Kind::RefusedFile, "Can't open snapshot file #1"},
        {"LoadSnapshot without the scalar file of its group",
         [](S p) {
             store(p, 2, 1, 1, 1);
             auto set = C_ParticleFieldSet::Open(p);
             loadEager(*set);
             // Scalar 0 of group 1. The "#1" in the expected text is the group and not the scalar.
             removeFile(p + "/scalars_0_1.bin");
             DataObjects::ParticleSnapshot snapshot(1);
             set->LoadSnapshot(snapshot, 1, {true}, true);
         },
         Kind::RefusedFile, "Can't open scalars file #1"},
        {"LoadSnapshot without the shape file of its group",
         [](S p) {
             store(p, 2, 1, 1, 1);
             auto set = C_ParticleFieldSet::Open(p);
             loadEager(*set);
             // The snapshot file and the scalar file of the group stay in place, so LoadSnapshot
             // gets as far as the shapes before it fails.
             removeFile(p + "/shapes_1.bin");
             DataObjects::ParticleSnapshot snapshot(1);
             set->LoadSnapshot(snapshot, 1, {true}, true);
         },
         Kind::RefusedFile, "Can't open shape file #1"},
        {"LoadParticleField of an old-model set whose particles run past the end",
         [](S p) {
             storeV1(p);
             // Leaves 150 bytes: the 16-byte header, the first snapshot of 88 bytes, the 16-byte
             // record of the second and 30 of its 72 particle bytes.
             cut(p + "/snapshots.bin", 16 + 88 + 16 + 30);
             loadEager(*C_ParticleFieldSet::Open(p));
         },
         Kind::DamagedFile, "Corrupt snapshot file (reached end of file before last snapshot)"},
        {"LoadParticleField of an old-model set whose file 1 is cut",
         [](S p) {
             storeV1(p, 100);
             // Makes sure that the limit of 100 really split the set. Without a second file the
             // case would test nothing about file numbers.
             ASSERT_TRUE(QFile::exists(p + "/snapshots_1.bin"));
             // The 46 bytes left are fewer than the 88 that one snapshot needs, so the file ends
             // before its first snapshot is complete.
             cut(p + "/snapshots_1.bin", 16 + 30);
             loadEager(*C_ParticleFieldSet::Open(p));
         },
         Kind::DamagedFile, "Corrupt snapshot file #1 (reached end of file before last snapshot)"},
        {"LoadParticleField of an old-model record numbered beyond the snapshots",
         [](S p) {
             storeV1(p);
             // Offset 108 lies 4 bytes into the second snapshot record, where its snapshot number
             // is stored. The set has snapshots 0 to 3, so 4 is the first number out of range. The
             // file length stays correct.
             patch(p + "/snapshots.bin", 16 + 88 + 4, bytesOf(std::uint32_t(4)));
             loadEager(*C_ParticleFieldSet::Open(p));
         },
         Kind::DamagedFile, "Corrupt snapshot file"},
        {"LoadParticleField of an old-model record number repeated",
         [](S p) {
             storeV1(p);
             // The second record now claims number 0 like the first. The number is within range,
             // but snapshot 0 would be filled twice and snapshot 1 not at all.
             patch(p + "/snapshots.bin", 16 + 88 + 4, bytesOf(std::uint32_t(0)));
             loadEager(*C_ParticleFieldSet::Open(p));
         },
         Kind::DamagedFile, "Corrupt snapshot file"},
        {"ReadSnapshotsV1 into the model of a cut file",
         [](S p) {
             storeV1(p);
             // The same cut to 150 bytes as in the LoadParticleField case above. Reading into the
             // old model goes another way and reports the number of bytes: 30 of the 72 for three
             // particles.
             cut(p + "/snapshots.bin", 16 + 88 + 16 + 30);
             ParticleFieldManagerV1 model(4, 0.5, 2.0);
             RTE::DummyActivityControl control;
             RTE::ActivityFeedback feedback;
             C_ParticleFieldSet::Open(p)->ReadSnapshotsV1(model, false, control, feedback);
         },
         Kind::DamagedFile, "Corrupt snapshot file (30 bytes read but required  72 bytes)"},
        {"LoadSnapshotV1 of a file cut after loading",
         [](S p) {
             storeV1(p);
             auto set = C_ParticleFieldSet::Open(p);
             loadEager(*set);
             // The load needs the whole file to fill the position table, so the cut comes after
             // it. LoadSnapshotV1 then finds snapshot 1 through the table and meets the shortened
             // data.
             cut(p + "/snapshots.bin", 16 + 88 + 16 + 30);
             DataObjects::ParticleSnapshotV1 snapshot(1, 0.0);
             set->LoadSnapshotV1(snapshot, 1);
         },
         Kind::DamagedFile, "Corrupt snapshot file #1 (30 bytes read but required 72 bytes)"},
        {"LoadSnapshotV1 beyond the position table",
         [](S p) {
             storeV1(p);
             auto set = C_ParticleFieldSet::Open(p);
             loadEager(*set);
             DataObjects::ParticleSnapshotV1 snapshot(4, 0.0);
             // The four snapshots are numbered 0 to 3, so 4 is the smallest index to be refused.
             // The load before it has filled the table that the index is checked against.
             set->LoadSnapshotV1(snapshot, 4);
         },
         Kind::Verification, "Invalid snapshot index"},

        // Adding and removing scalars.
        {"RemoveParticleScalar 5 of 2",
         [](S p) {
             store(p, 2, 1, 2);
             C_ParticleFieldSet::Open(p)->RemoveParticleScalar(5);
         },
         Kind::Verification, "Scalar index out of range"},
        {"RemoveParticleScalar of an old-model set",
         [](S p) {
             storeV1(p);
             // An old-model set has no scalars, so even index 0 is out of range and no special
             // text is needed for the old format.
             C_ParticleFieldSet::Open(p)->RemoveParticleScalar(0);
         },
         Kind::Verification, "Scalar index out of range"},
        {"AddParticleScalar with its file not writable",
         [](S p) {
             store(p, 2, 1, 2);
             // The set has scalars 0 and 1, so the new one gets index 2 and this file name.
             block(p + "/scalars_2.bin");
             // The callback that would supply the values leaves the vector as it is. The values
             // don't matter, since the expected error is about the file that can't be written.
             C_ParticleFieldSet::Open(p)->AddParticleScalar("new", unit(),
                                                            [](unsigned int, unsigned int, std::vector<float>&) {});
         },
         Kind::RefusedFile, "Can't write scalar data into file {set}/scalars_2.bin"},
        {"RemoveParticleScalar with a file that cannot be removed",
         [](S p) {
             store(p, 2, 1, 2, 1);
             // Replaces the file of scalar 0 in group 1 by a non-empty directory, which can't be
             // removed as a file. The file of group 0 stays an ordinary one.
             block(p + "/scalars_0_1.bin");
             LazyLoading lazy;
             C_ParticleFieldSet::Open(p)->RemoveParticleScalar(0);
         },
         Kind::Verification, "Can't remove file {set}/scalars_0_1.bin"},
        {"RemoveParticleScalar with a file that cannot be renamed",
         [](S p) {
             store(p, 2, 1, 2, 1);
             // When scalar 0 is removed, the files of scalar 1 move down by one number, so
             // "scalars_1_1.bin" has to become "scalars_0_1.bin". Without the source file that
             // renaming fails. The expected text stops within the file name, so the case does not
             // fix which name is reported.
             removeFile(p + "/scalars_1_1.bin");
             LazyLoading lazy;
             C_ParticleFieldSet::Open(p)->RemoveParticleScalar(0);
         },
         Kind::Verification, "Can't rename file {set}/scalars_", true},
    };
    return table;
}

// What an action really did, in the same terms as the kind and message of a table row. The default
// kind applies when nothing is thrown.
struct Outcome
{
    Kind kind = Kind::None;
    QString message;
};

// Runs the action and translates its exception into an Outcome. Handlers are tried from top to
// bottom, so the special types must stand before their bases: with RTE::Exception first, the more
// specific RTE errors would end up there. The typeid comparisons then reject derived classes,
// which a handler for the base would also catch.
Outcome run(const std::function<void()>& action)
{
    Outcome outcome;
    try
    {
        action();
    }
    catch (const RTE::NotImplemented& e)
    {
        outcome = {Kind::NotImplemented, e.message()};
    }
    catch (const RTE::FileVerificationFailed& e)
    {
        // An error without a file name does not count as exact either, so it ends up as Other and
        // the case fails although the type is right.
        const bool exact = typeid(e) == typeid(RTE::FileVerificationFailed) && !e.fileName().isEmpty();
        // The system error separates the two file kinds: 0 means that the file could be accessed
        // but its content is wrong, and any other value that the system refused the access.
        outcome = {!exact ? Kind::Other : e.systemError() == 0 ? Kind::DamagedFile : Kind::RefusedFile, e.message()};
    }
    catch (const RTE::VerificationFailed& e)
    {
        outcome = {typeid(e) == typeid(RTE::VerificationFailed) ? Kind::Verification : Kind::Other, e.message()};
    }
    catch (const RTE::Exception& e)
    {
        outcome = {typeid(e) == typeid(RTE::Exception) ? Kind::Exception : Kind::Other, e.message()};
    }
    catch (const std::exception& e)
    {
        outcome = {Kind::Other, QString::fromLocal8Bit(e.what())};
    }
    return outcome;
}

// The parameter is an index into cases(). The fixture switches the memory manager off before and
// after each test, because loadEager and LazyLoading change a setting of the whole process and no
// test may depend on what ran before it.
class ParticleFieldSetErrors : public ::testing::TestWithParam<std::size_t>
{
protected:
    void SetUp() override { ParticleFieldMemoryManager::DisableMemoryManager(); }
    void TearDown() override { ParticleFieldMemoryManager::DisableMemoryManager(); }
};

TEST_P(ParticleFieldSetErrors, TypeAndText)
{
    const ErrorCase& c = cases().at(GetParam());
    // Each test gets a temporary folder of its own. The set lies one level deeper, so its ".set"
    // file stands beside it in "sets" and nothing exists at the path when the action starts.
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/sets/P");
    const Outcome outcome = run([&] {
        c.action(path);
        // A failed ASSERT in a helper does not throw, so the action may return normally after a
        // broken preparation. The exception turns this into Other instead of "no exception". If
        // the action throws by itself this line is not reached, but the recorded failure still
        // fails the test.
        if (::testing::Test::HasFatalFailure())
            throw std::runtime_error("the folder could not be prepared");
    });
    QString expected = c.message;
    // The path is known only now, so it is filled into a copy of the text and the shared table
    // stays unchanged. Texts without the placeholder are not affected.
    expected.replace(QStringLiteral("{set}"), path);
    // Compares the characters of the two descriptions and not their addresses. EXPECT lets the
    // test go on, so a wrong type and a wrong text are reported in the same run.
    EXPECT_STREQ(kindName(outcome.kind), kindName(c.kind)) << c.name << ": " << outcome.message.toStdString();
    if (c.prefix)
        EXPECT_TRUE(outcome.message.startsWith(expected))
            << c.name << ": \"" << outcome.message.toStdString() << "\" should begin with \"" << expected.toStdString()
            << "\"";
    else
        EXPECT_EQ(outcome.message.toStdString(), expected.toStdString()) << c.name;
}

// Makes a test name from the case name, since GoogleTest accepts no spaces or punctuation there.
// Other characters are dropped and the next letter becomes a capital: "Open without a .set file"
// gives "OpenWithoutASetFile".
std::string caseName(const ::testing::TestParamInfo<std::size_t>& info)
{
    std::string name;
    bool upper = true;
    for (const char* p = cases().at(info.param).name; *p != '\0'; ++p)
    {
        // The cast is needed because the character functions are defined only for values of
        // unsigned char and EOF, and a plain char may be negative.
        if (std::isalnum(static_cast<unsigned char>(*p)))
        {
            // A digit is not changed by toupper but still ends the start of a word, so "of 3
            // bytes" becomes "Of3Bytes".
            name += upper ? char(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        }
        else
            upper = true;
    }
    return name;
}

// Registers one test per row, with indices from 0 up to but not including the table size. A new
// row is picked up without any change here.
INSTANTIATE_TEST_SUITE_P(Table, ParticleFieldSetErrors, ::testing::Range<std::size_t>(0, cases().size()), caseName);
} // namespace
