/*
 * Creates, opens, describes, checks and closes a stored particle field. The constructor sets the
 * mode: an opened object ignores stores and its Close does nothing, while a created one is tied to
 * its path and takes that tie's lock before it writes. Most queries start from the version in
 * "info.bin", which selects one of two record layouts, and turn a failed read into a neutral
 * answer such as 0 or an empty box. Close completes a created set, or only shuts its files once a
 * write has failed. A static object at the end registers the type with the set factory.
 */
#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/SetFileFormat.h"
#include "Core/Sets/SetStagedCreate.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/ParticleFieldSetRecords.h"
#include "Core/Sets/RegularFile.h"
#include "Core/Sets/SetIndexLimit.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/TimeFormatter.h"
#include "Core/Buffer/Buffer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"
#include "Core/DataObjects/Variant.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstddef>
#include <limits>
#include <optional>

namespace SetApi
{
namespace
{
// Marks m_infoVersion as not read yet; it must equal the member's initial value in the class, or
// the first ReadInfoVersion would return the marker as a version.
constexpr int32_t InfoVersionUnknown = 0x7FFFFFFF;

using Private::readRecord;

//! Writes "info.bin" beside the old one and renames it into place.
void writeInfoBytes(const QString& fileName, const QString& setPath, const char* data, qint64 size)
{
    Private::writeFileSafelyOrThrow(fileName, data, size,
                                    QStringLiteral("Can't write particle set information file of ") + setPath);
}

//! The info file that does not open, with the system's reason.
[[noreturn]] void throwInfoNotOpened(const QString& fileName, const QString& setPath)
{
    RTE_THROW(RTE::FileVerificationFailed, QStringLiteral("Could not open particle set information file of ") + setPath,
              fileName, readRefusal(fileName));
}

//! The parameter file that could not be written, with the system's error number of the
//! failure (taken from errno, which the failed write leaves).
[[noreturn]] void throwSetFileNotWritten(const QString& path)
{
    // Call this straight after the failed write, since another library call in between may
    // overwrite errno.
    SetFile::throwParameterFileNotWritten(path + QStringLiteral(".set"), errno);
}

bool opensReadOnly(const QString& fileName)
{
    // Only tests that the file opens; the local QFile closes it again on return.
    QFile file(fileName);
    return openRegularFile(file);
}

//! The head of a track file read over version -1 and record size 0, which a short file
//! keeps; nothing when the file cannot be opened.
std::optional<Private::ParticleTrackFileHead> readTrackFileHead(const QString& fileName)
{
    QFile tracks(fileName);
    if (!openRegularFile(tracks))
        return std::nullopt;
    // Only version and recordSize get defaults, so these are the two fields a caller can test
    // after a short read.
    Private::ParticleTrackFileHead head;
    head.version = -1;
    head.recordSize = 0;
    tracks.read(reinterpret_cast<char*>(&head), sizeof(head));
    return head;
}

// Plain functions in the form the factory registration takes; this one and the next forward to the
// static methods of the class.
std::unique_ptr<I_Set> CreateParticleSet(const QString& path, const QString& title)
{
    return C_ParticleFieldSet::Create(path, title);
}

std::unique_ptr<I_Set> OpenParticleSet(const QString& path)
{
    return C_ParticleFieldSet::Open(path);
}
} // namespace

// Leaves m_isCreated false, which is what makes store and Close harmless on a set opened for
// reading. A missing folder or damaged data files are not noticed here; IsCorrupt tests for them.
C_ParticleFieldSet::C_ParticleFieldSet(const QString& path) : m_path(path)
{
    m_parameter.Add("SetIdentifier", SET_TYPE_ID_PARTICLE_FIELD);
    if (!C_SetUtilities::ReadSetGroupVariables(path + QStringLiteral(".set"), m_parameter))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Could not open particle field set file for reading: '") +
                                               path + QStringLiteral(".set'"));
}

// The guard stands before the folder is made, so a throw from either step below undoes the
// creation. keep() comes only after the ".set" file is written, and the tie is made last, to a set
// that is complete enough to be opened.
C_ParticleFieldSet::C_ParticleFieldSet(const QString& path, const QString& title) : m_path(path), m_isCreated(true)
{
    m_parameter.Add("SetIdentifier", SET_TYPE_ID_PARTICLE_FIELD);
    m_parameter.Add("SetType", static_cast<int>(GetSetType()));
    m_parameter.Add("SetTime", Common::TimeFormatter::toISOFormat(C_SetUtilities::GetCurrentSetTime()));
    m_parameter.Add("SetTitle", title);
    // A set that could not be created leaves nothing behind that opens as one.
    SetCreateGuard made(path);
    MakeSetFolder(path, path);
    if (!C_SetUtilities::WriteSettings(path + QStringLiteral(".set"), m_parameter, ""))
        throwSetFileNotWritten(path);
    made.keep();
    m_tie.tie(path);
}

C_ParticleFieldSet::~C_ParticleFieldSet()
{
    // An exception leaving a destructor would end the program, so a caller that needs to know
    // about a failed write has to call Close itself.
    try
    {
        Close();
    }
    catch (...)
    {
        // A destructor throws nothing; Close has left write mode already.
    }
}

std::unique_ptr<C_ParticleFieldSet> C_ParticleFieldSet::Open(const QString& path)
{
    if (path.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set name is empty."));
    // The constructor gets the path that EnterSetOpen returns, not the one passed in.
    return std::make_unique<C_ParticleFieldSet>(EnterSetOpen(SetEntryPoint::FactoryOpen, path));
}

std::unique_ptr<C_ParticleFieldSet> C_ParticleFieldSet::Create(const QString& path, const QString& title)
{
    if (path.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set name is empty."));
    const QString target = CheckedCreateTarget(path, SET_TYPE_ID_PARTICLE_FIELD, OverASet::OnlyOfItsKind);
    // The door needs a name: it has to live until the constructor has made the folder and the
    // ".set" file. A temporary would be gone before the next statement.
    const auto door = EnterSetCreate(SetEntryPoint::CreateParticleField, target);
    return std::make_unique<C_ParticleFieldSet>(target, title);
}

QString C_ParticleFieldSet::GetTypeIdentifier() const
{
    return SET_TYPE_ID_PARTICLE_FIELD;
}

QString C_ParticleFieldSet::GetPath() const
{
    return m_path;
}

QString C_ParticleFieldSet::GetTitle() const
{
    // Falls back to the last part of the path when no title is stored: "D/sets/run7" gives "run7".
    QString title;
    m_parameter.GetValue("SetTitle", title);
    if (title.isEmpty())
        title = QFileInfo(m_path).fileName();
    return title;
}

bool C_ParticleFieldSet::IsOpen() const
{
    // An object that exists has passed its constructor, which throws when the set can't be opened.
    // The answer stays true after Close.
    return true;
}

void C_ParticleFieldSet::StoreBuffer(const BufferApi::I_Buffer* /*buffer*/, unsigned int /*index*/)
{
    RTE_THROW(RTE::Exception, QStringLiteral("Impossible to store a buffer as particle field."));
}

void C_ParticleFieldSet::AppendBuffer(const BufferApi::I_Buffer* /*buffer*/)
{
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<BufferApi::I_Buffer> C_ParticleFieldSet::LoadBuffer(unsigned int /*index*/) const
{
    RTE_THROW(RTE::Exception, QStringLiteral("Impossible to load a buffer from a particle field."));
}

void C_ParticleFieldSet::store(const DataObjects::Variant& object, unsigned int index)
{
    // The type is tested before the cast, so a wrong object gives this message instead of
    // std::bad_cast. Both argument checks run before the mode is looked at, so a set opened for
    // reading also refuses a wrong type or index.
    if (object.getTypeIdentifier() != DataObjects::TypeIdentifier::ParticleField)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Storing particle fields only"));
    if (index != 0)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Impossible to store a particle field with index ") + QString::number(index));
    const auto& field = dynamic_cast<const DataObjects::ParticleField&>(object);
    // A set opened for reading takes nothing.
    if (!m_isCreated)
        return;
    // The set's lock for the write, and never into another set at this name (StaleSetError).
    const std::unique_ptr<SetDoor> door = m_tie.enter();
    // The last argument asks for a direct write, not for delayed snapshot storage.
    WriteParticleFieldCommon(field, 0, false);
}

void C_ParticleFieldSet::store(const DataObjects::Variant& object, unsigned long index)
{
    // The unsigned long overloads narrow their index and call the unsigned int ones, so the rules
    // are kept in one place.
    store(object, narrowSetIndex(index));
}

void C_ParticleFieldSet::append(const DataObjects::Variant& /*object*/)
{
    RTE_THROW(RTE::Exception, QStringLiteral("Impossible to append a particle field."));
}

std::unique_ptr<DataObjects::Variant> C_ParticleFieldSet::load(unsigned int /*index*/) const
{
    // The field is not available through the general interface; LoadParticleField reads it.
    RTE_THROW(RTE::NotImplemented, QString{});
}

std::unique_ptr<DataObjects::Variant> C_ParticleFieldSet::load(unsigned long index) const
{
    return load(narrowSetIndex(index));
}

std::unique_ptr<DataObjects::ImageVariant> C_ParticleFieldSet::loadPlane(unsigned int /*index*/, unsigned int /*frame*/,
                                                                         unsigned int /*plane*/) const
{
    RTE_THROW(RTE::Exception, QStringLiteral("Impossible to load a plane from a particle field."));
}

std::unique_ptr<DataObjects::ImageVariant> C_ParticleFieldSet::loadPlane(unsigned long index, unsigned long frame,
                                                                         unsigned long plane) const
{
    return loadPlane(narrowSetIndex(index), narrowSetIndex(frame, "Frame index"), narrowSetIndex(plane, "Plane index"));
}

DataObjects::BufferStructureInformation C_ParticleFieldSet::getBufferStructureInformation(unsigned long index) const
{
    return GetBufferStructureInformation(narrowSetIndex(index));
}

DataObjects::GlobalAndFrameAttributes C_ParticleFieldSet::getAttributes(unsigned long index) const
{
    return GetAttributes(narrowSetIndex(index));
}

bool C_ParticleFieldSet::isEmpty() const
{
    return getSize() == 0;
}

// A cached 0 counts as not known, so an empty or unreadable set is read again on each call, while
// any other size is read once. Versions 0 and 1 count each snapshot as an item, version 2 counts
// blocks.
unsigned int C_ParticleFieldSet::getSize() const
{
    if (m_size != 0)
        return m_size;
    try
    {
        // The cast turns a negative version into a large number, which takes the version-2 branch;
        // ReadInfoV2 rejects it and the size becomes 0.
        if (static_cast<uint32_t>(ReadInfoVersion()) <= 1)
            m_size = ReadInfoV1().snapshotCount;
        else
            m_size = ReadInfoV2().blockCount;
    }
    catch (...)
    {
        m_size = 0;
    }
    return m_size;
}

void C_ParticleFieldSet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    count = getSize();
    first = 0;
    // Five blocks give 0 to 4. Without the test an empty set would wrap 0 - 1 to the largest
    // unsigned value; as it is, callers must look at count to tell an empty set from one with a
    // single block.
    last = count == 0 ? 0 : count - 1;
}

// Updates the parameters in memory and then writes the whole ".set" file at once. If that write
// fails, the new values stay in memory and an exception is thrown.
void C_ParticleFieldSet::SetSourceMapping(unsigned int start, unsigned int increment, unsigned int end)
{
    m_parameter.Add("SetStart", static_cast<int>(start));
    m_parameter.Add("SetInc", static_cast<int>(increment));
    m_parameter.Add("SetEnd", static_cast<int>(end));
    // A created set's file is written only while it is the set at its name (StaleSetError).
    if (!m_tie.writeParameterFile([this](const QString& temporaryFolder) {
            // The tie supplies the temporary folder and decides whether the write may run; the
            // lambda only does the writing and reports success.
            return C_SetUtilities::WriteSettings(m_path + QStringLiteral(".set"), m_parameter, "", temporaryFolder);
        }))
        throwSetFileNotWritten(m_path);
}

void C_ParticleFieldSet::SetSourceName(const QString& sourceSetPath)
{
    // Changes only memory. A later SetSourceMapping writes the name to the ".set" file with the
    // other parameters, so set the name first.
    m_parameter.Add("SetSourceSet", sourceSetPath);
}

QString C_ParticleFieldSet::GetSourceSet() const
{
    return C_SetUtilities::GetSourceSet(m_path, m_parameter);
}

unsigned int C_ParticleFieldSet::GetSourceIndex(unsigned int index) const
{
    return static_cast<unsigned int>(C_SetUtilities::GetSourceSetIndex(static_cast<int>(index), m_parameter));
}

unsigned long C_ParticleFieldSet::getSourceIndex(unsigned long index) const
{
    return GetSourceIndex(narrowSetIndex(index));
}

I_Set::E_SetType C_ParticleFieldSet::GetSetType() const
{
    // The creating constructor stores this same value as "SetType" in the parameter file.
    return static_cast<E_SetType>(0x8000);
}

// Nothing to do: getSize reads the size from the info file on demand.
void C_ParticleFieldSet::updateSize() {}

bool C_ParticleFieldSet::WriteSetFile()
{
    return false;
}

bool C_ParticleFieldSet::IsVirtualDataSet() const
{
    return false;
}

bool C_ParticleFieldSet::SetPackTypeWord(BufferApi::BufferPackType_t /*packType*/)
{
    return false;
}

bool C_ParticleFieldSet::SetPackTypeFloat(BufferApi::BufferPackType_t /*packType*/)
{
    return false;
}

bool C_ParticleFieldSet::EnablePlaneWiseIM7StorageForWord()
{
    return false;
}

bool C_ParticleFieldSet::EnablePlaneWiseIM7StorageForFloat()
{
    return false;
}

bool C_ParticleFieldSet::supportsRemoveItem() const
{
    return false;
}

// Ignored without an error, as is the range form below; supportsRemoveItem is how a caller learns
// that nothing will be removed.
void C_ParticleFieldSet::removeItem(unsigned int /*index*/) {}

void C_ParticleFieldSet::removeItemRange(unsigned int /*first*/, unsigned int /*last*/) {}

std::shared_ptr<RTE::Parameter::C_Tree> C_ParticleFieldSet::GetParameterTree()
{
    // A null pointer, which callers must test before use.
    return {};
}

bool C_ParticleFieldSet::hasTraces() const
{
    return false;
}

std::vector<std::shared_ptr<DataObjects::I_Trace>> C_ParticleFieldSet::loadTraces() const
{
    return {};
}

QString C_ParticleFieldSet::GetBufferTitle(unsigned int /*index*/) const
{
    return {};
}

// Ends write mode in one of three ways: after a failed or stale write it only closes the files,
// with delayed storage open it finishes that write, and with nothing stored yet it writes an empty
// field. A set whose field was written directly needs no more work.
void C_ParticleFieldSet::Close()
{
    if (!m_isCreated)
        return;
    // Another set at this name takes nothing of this object's: its files are closed as after
    // a failed write, and the close refuses.
    // The close's writes run under the set's lock.
    bool stale = false;
    // Declared outside the try block so that the lock is held until Close returns, over all the
    // writes below.
    std::unique_ptr<SetDoor> door;
    try
    {
        door = m_tie.enter();
    }
    catch (const StaleSetError&)
    {
        stale = true;
        m_writeFailed = true;
    }
    if (m_writeFailed)
    {
        // The folder holds a partial store: close the files and write nothing more, so
        // that it never reads as a complete set.
        m_snapshotFile.close();
        // An entry of the list may be null, so each is tested before it is closed.
        for (const std::unique_ptr<QFile>& file : m_scalarFiles)
            if (file)
                file->close();
        m_shapeFile.close();
        m_delayedStorage = false;
        // Leaves write mode before the throw below, so the Close run by the destructor returns at
        // once.
        m_isCreated = false;
        if (stale)
            RTE_THROW(StaleSetError, m_path);
        return;
    }
    try
    {
        if (m_delayedStorage)
        {
            closeDelayedWrite();
        }
        else if (!m_isWritten)
        {
            // A created set that never received a field still gets its folder files this way, and
            // can then be opened as an empty set.
            const DataObjects::ParticleField empty(0, 1, 0);
            WriteParticleFieldCommon(empty, 0, false);
        }
    }
    catch (const RTE::Exception&)
    {
        // Cleared before the exception goes on, so that the destructor does not try the failed
        // write a second time.
        m_isCreated = false;
        throw;
    }
}

bool C_ParticleFieldSet::HasExternalDataFiles() const
{
    return false;
}

std::vector<QFileInfo> C_ParticleFieldSet::GetExternalDataFiles() const
{
    return {};
}

std::vector<RangeUnits> C_ParticleFieldSet::getRangeUnits() const
{
    return {};
}

double C_ParticleFieldSet::mapToValue(unsigned int /*index*/, const RangeUnits& /*units*/) const
{
    // Blocks have no range units, as getRangeUnits shows by its empty list, so no index has a
    // value.
    return std::numeric_limits<double>::quiet_NaN();
}

unsigned int C_ParticleFieldSet::mapToIndex(double /*value*/, const RangeUnits& /*units*/) const
{
    // Index 0 is the answer for each value and unit, but an empty set has no index 0 to give.
    if (isEmpty())
        RTE_THROW(RTE::VerificationFailed, QString{});
    return 0;
}

QString C_ParticleFieldSet::GetInfoFileName() const
{
    return m_path + QStringLiteral("/info.bin");
}

// Large data is split over numbered files: group 0 is "snapshots.bin", group 1 is
// "snapshots_1.bin". IsCorrupt counts up through these names until one is missing, so the numbers
// must have no gap.
QString C_ParticleFieldSet::GetSnapshotsFileName(unsigned int k) const
{
    if (k == 0)
        return m_path + QStringLiteral("/snapshots.bin");
    return m_path + QStringLiteral("/snapshots_%1.bin").arg(k);
}

QString C_ParticleFieldSet::GetSnapshotPositionsFileName() const
{
    return m_path + QStringLiteral("/snapshotpositions.bin");
}

// The scalar's number comes first and the group's second: scalar 2 is "scalars_2.bin" in group 0
// and "scalars_2_3.bin" in group 3.
QString C_ParticleFieldSet::GetScalarFileName(unsigned int scalar, unsigned int k) const
{
    if (k == 0)
        return m_path + QStringLiteral("/scalars_%1.bin").arg(scalar);
    return m_path + QStringLiteral("/scalars_%1_%2.bin").arg(scalar).arg(k);
}

QString C_ParticleFieldSet::GetShapesFileName(unsigned int k) const
{
    if (k == 0)
        return m_path + QStringLiteral("/shapes.bin");
    return m_path + QStringLiteral("/shapes_%1.bin").arg(k);
}

QString C_ParticleFieldSet::GetTracksFileName(unsigned int k) const
{
    if (k == 0)
        return m_path + QStringLiteral("/tracks.bin");
    return m_path + QStringLiteral("/tracks_%1.bin").arg(k);
}

QString C_ParticleFieldSet::GetScalesFileName() const
{
    return m_path + QStringLiteral("/scales.xml");
}

QString C_ParticleFieldSet::GetAttributesFileName() const
{
    return m_path + QStringLiteral("/attributes.attr");
}

// Reads just the leading version number and keeps it once read; after a failure the next call
// tries again. The value is returned unchecked, so callers cast it to unsigned and treat a
// negative one as too new.
int32_t C_ParticleFieldSet::ReadInfoVersion() const
{
    if (m_infoVersion == InfoVersionUnknown)
    {
        QFile file(GetInfoFileName());
        if (!openRegularFile(file))
            throwInfoNotOpened(file.fileName(), m_path);
        int32_t version = 0;
        if (!readRecord(file, version))
            RTE_THROW(RTE::FileVerificationFailed, QStringLiteral("Corrupt info file"), file.fileName(), 0);
        m_infoVersion = version;
    }
    return m_infoVersion;
}

C_ParticleFieldSet::ParticleFieldInfo_Version1 C_ParticleFieldSet::ReadInfoV1() const
{
    QFile file(GetInfoFileName());
    if (!openRegularFile(file))
        throwInfoNotOpened(file.fileName(), m_path);

    ParticleFieldInfo_Version1 info;
    const float largest = std::numeric_limits<float>::max();
    for (int axis = 0; axis < 3; ++axis)
    {
        // The box starts inside out, lower corner at the largest float and upper corner at its
        // negative, so values that are not read describe an empty box. For axis 0 these are
        // volume[0] and volume[3].
        info.volume[axis] = largest;
        info.volume[axis + 3] = -largest;
    }
    constexpr qint64 headSize = offsetof(ParticleFieldInfo_Version1, volume);
    // The head is read straight into the struct, so a change to the members before volume must not
    // move it from byte 32, or stored sets would be misread.
    static_assert(headSize == 32);
    if (file.read(reinterpret_cast<char*>(&info), headSize) != headSize)
        RTE_THROW(RTE::FileVerificationFailed, QStringLiteral("Corrupt info file"), file.fileName(), 0);
    // Version 0 ends after the head and has no box.
    if (info.version == 0)
        return info;
    // The result is not tested: a file that ends after the head keeps the inverted box set above.
    file.read(reinterpret_cast<char*>(&info.volume), sizeof(info.volume));
    // Version 0 has returned already, so only version 1 passes; the cast makes negative versions
    // fail too.
    if (static_cast<uint32_t>(info.version) >= 2)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid version of info file"));
    return info;
}

C_ParticleFieldSet::ParticleFieldInfo_Version2 C_ParticleFieldSet::ReadInfoV2() const
{
    QFile file(GetInfoFileName());
    if (!openRegularFile(file))
        throwInfoNotOpened(file.fileName(), m_path);
    ParticleFieldInfo_Version2 info;
    // Unlike the older layout, the record has no optional end: it must be read in full and carry
    // exactly version 2.
    if (!readRecord(file, info))
        RTE_THROW(RTE::FileVerificationFailed, QStringLiteral("Corrupt info file"), file.fileName(), 0);
    if (info.version != 2)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid version of info file"));
    return info;
}

C_ParticleFieldSet::ParticleFieldInfo_Version2 C_ParticleFieldSet::CreateInfo(
    const DataObjects::ParticleField& field) const
{
    ParticleFieldInfo_Version2 info;
    info.snapshotsPerBlock = field.SnapshotsPerBlockCount();
    info.blockCount = field.BlockCount();
    info.scalarCount = field.ScalarsCount();
    Private::storeBoxCorners(field.GetMeasurementVolumeBounds(), info.measurementVolume);
    Private::storeBoxCorners(field.GetCalibrationVolumeBounds(), info.calibrationVolume);
    return info;
}

void C_ParticleFieldSet::WriteInfo(const ParticleFieldInfo_Version2& info) const
{
    // The record's bytes go to disk as they lie in memory, so the struct's member order and sizes
    // are the file format.
    writeInfoBytes(GetInfoFileName(), m_path, reinterpret_cast<const char*>(&info), sizeof(info));
}

void C_ParticleFieldSet::WriteInfo(const ParticleFieldInfo_Version1& info) const
{
    writeInfoBytes(GetInfoFileName(), m_path, reinterpret_cast<const char*>(&info), sizeof(info));
}

// A count already held by the object wins over the file. Otherwise it comes from the info file and
// is not cached here: a version-2 set with 4 snapshots per block and 10 blocks gives 40.
unsigned int C_ParticleFieldSet::RawSnapshotCount() const
{
    if (m_rawSnapshotCount != 0)
        return m_rawSnapshotCount;
    try
    {
        if (static_cast<uint32_t>(ReadInfoVersion()) <= 1)
            return ReadInfoV1().snapshotCount;
        const ParticleFieldInfo_Version2 info = ReadInfoV2();
        return info.snapshotsPerBlock * info.blockCount;
    }
    catch (...)
    {
        return 0;
    }
}

unsigned int C_ParticleFieldSet::SnapshotsPerBlockCount() const
{
    const unsigned int size = getSize();
    if (size == 0)
        return 0;
    // The test above prevents a division by zero. With 40 snapshots in 10 blocks the result is 4;
    // in an old set both counts are the snapshot count, which gives 1.
    return RawSnapshotCount() / size;
}

unsigned int C_ParticleFieldSet::BlockCount() const
{
    return getSize();
}

// The old layouts hold no scalar count, so they give 0, the same as an unreadable file.
unsigned int C_ParticleFieldSet::ScalarsCount() const
{
    try
    {
        if (static_cast<uint32_t>(ReadInfoVersion()) >= 2)
            return ReadInfoV2().scalarCount;
    }
    catch (...)
    {
    }
    return 0;
}

Math::BoundingBoxT<double> C_ParticleFieldSet::GetMeasurementVolumeBounds() const
{
    try
    {
        // Version 0 has no box, version 1 stores its corners as floats and version 2 as doubles.
        // Other versions are refused by ReadInfoV2 and end as an empty box in the catch.
        const auto version = static_cast<uint32_t>(ReadInfoVersion());
        if (version == 0)
            return {};
        if (version == 1)
            return Private::boxFromStoredCorners<float>(ReadInfoV1().volume);
        return Private::boxFromStoredCorners<double>(ReadInfoV2().measurementVolume);
    }
    catch (...)
    {
        return {};
    }
}

Math::BoundingBoxT<double> C_ParticleFieldSet::GetCalibrationVolumeBounds() const
{
    try
    {
        // Only the version-2 record holds this box; older sets and failed reads give an empty one.
        if (static_cast<uint32_t>(ReadInfoVersion()) >= 2)
            return Private::boxFromStoredCorners<double>(ReadInfoV2().calibrationVolume);
    }
    catch (...)
    {
    }
    return {};
}

unsigned long long C_ParticleFieldSet::TrackCount() const
{
    // Zero is a valid number of tracks, so a failure needs a value of its own.
    constexpr unsigned long long unknown = std::numeric_limits<unsigned long long>::max();
    try
    {
        if (static_cast<uint32_t>(ReadInfoVersion()) <= 1)
            return ReadInfoV1().trackCount;
        // Version-2 sets keep the number in the head of the first track file, not in the info
        // file.
        QFile file(GetTracksFileName(0));
        if (!openRegularFile(file))
            return unknown;
        Private::ParticleTrackFileHead head;
        head.version = -1;
        if (!readRecord(file, head) || head.version != 2)
            return unknown;
        return head.trackCount;
    }
    catch (...)
    {
        return unknown;
    }
}

bool C_ParticleFieldSet::IsCorrupt() const
{
    if (m_isCreated)
        return false;
    if (m_isCorruptKnown)
        return m_isCorrupt;
    // The verdict is set to corrupt before the tests. If one of the reads below throws, the
    // exception reaches this caller, and later calls return true without testing again.
    m_isCorruptKnown = true;
    m_isCorrupt = true;
    // Names the file that failed: one that did not open with the system's reason, one whose
    // content failed with 0.
    const auto refused = [this](const QString& fileName) {
        // Both helpers return true, so a failing test can name its file and give the verdict in
        // one statement.
        m_corruptFile = fileName;
        m_corruptFileError = readRefusal(fileName);
        return true;
    };
    const auto damaged = [this](const QString& fileName) {
        m_corruptFile = fileName;
        m_corruptFileError = 0;
        return true;
    };

    if (!opensReadOnly(GetInfoFileName()))
        return refused(GetInfoFileName());
    // Names the info file in advance: if the version can't be read or is above 2, it is already
    // recorded as the cause. The return value is not needed here.
    damaged(GetInfoFileName());
    const auto version = static_cast<uint32_t>(ReadInfoVersion());
    if (version > 2)
        return true;

    QFile snapshots(GetSnapshotsFileName(0));
    if (!openRegularFile(snapshots))
        return refused(snapshots.fileName());
    Private::ParticleSnapshotFileHeader header;
    // A file too short for the header keeps this value, which fails the format test below.
    header.formatVersion = 0xFFFFFFFF;
    header.snapshotCount = 0;
    header.snapshotRecordSize = 0;
    header.particleRecordSize = 0;
    snapshots.read(reinterpret_cast<char*>(&header), sizeof(header));
    // Format 0 goes with snapshot records of 16 bytes and format 1 with 24; any other pairing is
    // damage.
    if (header.formatVersion > 1 || header.snapshotRecordSize != (header.formatVersion == 0 ? 16u : 24u))
        return damaged(snapshots.fileName());

    // Adds up the sizes of all snapshot files, from the unnumbered one to the last before the
    // first missing number, because the header's count covers the groups together.
    unsigned long long total = static_cast<unsigned long long>(snapshots.size());
    snapshots.close();
    for (unsigned int k = 1;; ++k)
    {
        const QFileInfo group(GetSnapshotsFileName(k));
        if (!group.exists())
            break;
        total += static_cast<unsigned long long>(group.size());
    }
    // The count is widened before the multiplication, which could overflow 32 bits. For version 1,
    // 100 snapshots of 24 bytes need 100 * 24 + 16 = 2416 bytes; the other versions are only
    // tested for 16.
    const unsigned long long required =
        version == 1 ? static_cast<unsigned long long>(header.snapshotCount) * header.snapshotRecordSize + 16 : 16;
    if (total < required)
        return damaged(GetSnapshotsFileName(0));

    if (version <= 1)
    {
        if (header.particleRecordSize != 24)
            return damaged(GetSnapshotsFileName(0));
        const auto head = readTrackFileHead(GetTracksFileName(0));
        if (!head)
            return refused(GetTracksFileName(0));
        // The -1 left by a short file becomes 4294967295 here and fails. Track version 0 needs
        // records of 48 bytes, version 1 needs 40.
        const auto trackVersion = static_cast<uint32_t>(head->version);
        if (trackVersion > 1 || head->recordSize != (trackVersion == 0 ? 48u : 40u))
            return damaged(GetTracksFileName(0));
    }
    else
    {
        if (header.particleRecordSize != 32)
            return damaged(GetSnapshotsFileName(0));
        if (!opensReadOnly(GetSnapshotPositionsFileName()))
            return refused(GetSnapshotPositionsFileName());
        // If this read throws, the info file is still the one named as the cause.
        const ParticleFieldInfo_Version2 info = ReadInfoV2();
        // Each scalar needs its unnumbered file; the numbered ones are not tested.
        for (uint32_t scalar = 0; scalar < info.scalarCount; ++scalar)
            if (!opensReadOnly(GetScalarFileName(scalar, 0)))
                return refused(GetScalarFileName(scalar, 0));
        if (!opensReadOnly(GetShapesFileName(0)))
            return refused(GetShapesFileName(0));
        const auto head = readTrackFileHead(GetTracksFileName(0));
        if (!head)
            return refused(GetTracksFileName(0));
        if (head->version != 2 || head->recordSize != 12)
            return damaged(GetTracksFileName(0));
    }

    if (!opensReadOnly(GetScalesFileName()))
        return refused(GetScalesFileName());
    if (!opensReadOnly(GetAttributesFileName()))
        return refused(GetAttributesFileName());
    // The info file was named as the cause in advance, so a set that passes must have the name
    // cleared.
    m_corruptFile.clear();
    m_corruptFileError = 0;
    m_isCorrupt = false;
    return false;
}

void C_ParticleFieldSet::Invalidate()
{
    // Close then no longer calls closeDelayedWrite, so the position table, tracks and attributes
    // of the delayed field are not written by it.
    m_delayedStorage = false;
}

// Registration with the set factory while the library loads.
class SetRegisterSET_TYPE_ID_PARTICLE_FIELD
{
public:
    SetRegisterSET_TYPE_ID_PARTICLE_FIELD()
    {
        // The factory calls the first function to create a set of this type and the second to open
        // one.
        C_SetFactory::Instance().registerIdentifier(SET_TYPE_ID_PARTICLE_FIELD, CreateParticleSet, OpenParticleSet, {});
    }
};
// Exists only for what its constructor does; without this object the factory would not know the
// type.
const SetRegisterSET_TYPE_ID_PARTICLE_FIELD setRegisterSET_TYPE_ID_PARTICLE_FIELD;
} // namespace SetApi
