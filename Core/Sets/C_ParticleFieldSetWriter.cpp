// Writing a particle-field set: the snapshot, scalar, shape and position files of the
// current model, the one-call stores, delayed snapshot storage with its finish and the
// snapshot files of the old model.

#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/ParticleFieldSetRecords.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetNames.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/Common/SystemFileError.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"
#include "Utils/LinearScale.h"

#include <QByteArray>

#include <bit>
#include <cerrno>
#include <cstring>

namespace SetApi
{
// Headers, records, particles, scalar values and shape ids go to disk as raw memory with no byte
// swapping, so a big-endian build would produce files of another layout; the build stops here
// instead.
static_assert(std::endian::native == std::endian::little, "the set files are written as they lie in memory");
// Particle arrays are written as one block of n times the struct size, so these sizes are the
// stride on disk: 1000 particles take 32000 bytes in the current model and 24000 in the old one. A
// new member in either struct would change the file format.
static_assert(sizeof(DataObjects::Particle) == 32);
static_assert(sizeof(DataObjects::ParticleV1) == 24);

namespace
{
using Private::ParticleSnapshotFileHeader;
using Private::ParticleSnapshotRecord;
using Private::ParticleSnapshotRecordV1;

const QString kWriteDataFailed = QStringLiteral("Can't write snapshot data, e.g. no space left on device");

using Private::writeRecord;

//! The system's error number of the file operation that failed just now; EIO when the
//! system gave none (a short write without an error).
int failureCode()
{
    // Meaningful only right after an operation that was preceded by errno = 0; any call in between
    // may replace the number.
    return errno != 0 ? errno : EIO;
}

//! A file of the set that could not be created or written, with the system's reason.
[[noreturn]] void throwWriteFailed(const QFile& file, const QString& message, int code)
{
    RTE_THROW(RTE::FileVerificationFailed, message, file.fileName(), code);
}

//! Writes the bytes; false, with errno telling why, when the file takes fewer.
bool writeBytes(QIODevice& file, const void* data, qint64 size)
{
    // Clearing errno first keeps the number of some earlier failure from being reported for this
    // write.
    errno = 0;
    // Size 0 succeeds without touching the file, so the data pointer of an empty array, which may
    // be null, is never used.
    return size == 0 || file.write(static_cast<const char*>(data), size) == size;
}

//! Writes the record; false, with errno telling why, when the file takes fewer.
template <typename T>
bool writeFileRecord(QIODevice& file, const T& record)
{
    errno = 0;
    return writeRecord(file, record);
}

//! Opens a file of the current group for writing (truncated); "Can't create file " + path
//! when it cannot be opened.
void createFile(QFile& file, const QString& path)
{
    // The QFile objects are reused from group to group, and the name may only be changed while the
    // file is closed. An error in this close goes unreported, so files with buffered data pass
    // through finishFile first, as WriteSnapshotData does.
    file.close();
    file.setFileName(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throwWriteFailed(file, QStringLiteral("Can't create file ") + path, failureCode());
}

//! The first file of several that could not be completed, with the system's reason.
struct WriteFailure
{
    QString fileName;
    // 0 means nothing failed; failureCode never returns 0, so a noted failure always counts as
    // one.
    int code = 0;

    bool failed() const { return code != 0; }
    [[noreturn]] void raise(const QString& message) const
    {
        RTE_THROW(RTE::FileVerificationFailed, message, fileName, code);
    }
};

//! Flushes and closes; false when buffered data could not be written, the first such file
//! noted in `failure`.
bool finishFile(QFile& file, WriteFailure& failure)
{
    // A file that is not open counts as finished, so finishing it twice does no harm.
    if (!file.isOpen())
        return true;
    errno = 0;
    const bool flushed = file.flush();
    // Taken before close, which may change errno; the value is used only if the file turns out not
    // to be finished.
    const int code = failureCode();
    file.close();
    // The error state is read after close, so a failure in closing counts as well as one in
    // flushing.
    const bool finished = flushed && file.error() == QFileDevice::NoError;
    // Later failures still return false but do not replace the first, which lets callers go on
    // closing the remaining files and raise once at the end.
    if (!finished && !failure.failed())
    {
        failure.fileName = file.fileName();
        failure.code = code;
    }
    return finished;
}

bool finishFile(QFile& file)
{
    // For callers that raise their own message: the file name and error number are dropped and
    // only the result is kept.
    WriteFailure ignored;
    return finishFile(file, ignored);
}

//! The values of one scalar for n particles: the snapshot's array, completed with zeros
//! where the snapshot keeps fewer values (a scalar never filled reads as 0).
const float* scalarValues(const DataObjects::ParticleSnapshot& snapshot, unsigned int scalar, unsigned int n,
                          std::vector<float>& padded)
{
    // The result points either into the snapshot or into the caller's buffer, so it holds only
    // until that buffer is filled again. With n = 5 and three stored values, the buffer receives
    // the three values followed by two zeros.
    const std::vector<float>* values = nullptr;
    if (scalar < snapshot.GetParticleScalarCount())
    {
        try
        {
            values = &snapshot.dataScalars(scalar);
        }
        catch (const RTE::VerificationFailed&)
        {
            values = nullptr; // the snapshot keeps no scalar arrays
        }
    }
    // A longer array is used as it is; the caller writes just the first n values.
    if (values && values->size() >= n)
        return values->data();
    // Reaching this point means there are no values or fewer than n, so the copy below always
    // fits.
    padded.assign(n, 0.0f);
    if (values)
        std::copy(values->begin(), values->end(), padded.begin());
    return padded.data();
}

//! Every shape entry of a snapshot, in particle order, as one block of bytes.
QByteArray shapeEntries(const DataObjects::ParticleSnapshot& snapshot, unsigned int n)
{
    // An entry is a 2-byte id, followed for a particle with a shape by a 4-byte length and the
    // serialized bytes. Three particles of which only the second has a shape of 10 bytes give 2 +
    // (2 + 4 + 10) + 2 = 20 bytes. Searching for the first shape allows a shortcut: without one,
    // the block is simply 2 * n zero bytes.
    unsigned int first = 0;
    while (first < n && !snapshot.HasShape(first))
        ++first;
    if (first == n)
        return QByteArray(static_cast<qsizetype>(n) * 2, '\0'); // no particle has a shape

    QByteArray bytes;
    // This is the least the entries can need; shapes make the array grow beyond it.
    bytes.reserve(static_cast<qsizetype>(n) * 2);
    for (unsigned int i = 0; i < n; ++i)
    {
        uint16_t id = 0;
        if (!snapshot.HasShape(i))
        {
            // Id 0 stands alone, with no length after it. Entries therefore differ in size, and a
            // particle's entry can only be reached by walking from the start of the snapshot's
            // block.
            bytes.append(reinterpret_cast<const char*>(&id), sizeof(id));
            continue;
        }
        const auto shape = snapshot.GetShape(i);
        id = shape->GetShapeId();
        const QByteArray data = shape->Serialize();
        const auto length = static_cast<uint32_t>(data.size());
        bytes.append(reinterpret_cast<const char*>(&id), sizeof(id));
        bytes.append(reinterpret_cast<const char*>(&length), sizeof(length));
        bytes.append(data);
    }
    return bytes;
}
} // namespace

namespace
{
//! The set a store writes: the name checked and prepared as Create checks it (a name that
//! names no place for a set, a user's file there or a set of another kind is refused
//! before anything is written).
QString checkedStoreTarget(const QString& path)
{
    if (path.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set name is empty."));
    return CheckedCreateTarget(path, SET_TYPE_ID_PARTICLE_FIELD, OverASet::OnlyOfItsKind);
}
} // namespace

void C_ParticleFieldSet::Store(const QString& path, const DataObjects::ParticleField& field,
                               unsigned long long maxSnapshotFileSize)
{
    // Written as the create writes: the name checked and prepared by the create's rule,
    // behind the door of the set.
    const QString target = checkedStoreTarget(path);
    // Declared before the set, so it is destroyed after it: the set's own destruction still
    // happens while the door is held.
    const auto door = EnterSetCreate(SetEntryPoint::CreateParticleField, target);
    C_ParticleFieldSet set(target, QString());
    set.WriteParticleFieldCommon(field, maxSnapshotFileSize, false);
}

void C_ParticleFieldSet::Store(const QString& path, const DataObjects::ParticleFieldManagerV1& field,
                               unsigned long long maxSnapshotFileSize)
{
    // Follows the same order as the store of the current model: name check, door, set, write.
    const QString target = checkedStoreTarget(path);
    const auto door = EnterSetCreate(SetEntryPoint::CreateParticleField, target);
    C_ParticleFieldSet set(target, QString());
    set.WriteParticleField(field, maxSnapshotFileSize);
}

void C_ParticleFieldSet::WriteParticleField(const DataObjects::ParticleField& field,
                                            unsigned long long maxSnapshotFileSize)
{
    WriteParticleFieldCommon(field, maxSnapshotFileSize, false);
}

// Creates the files and writes the descriptive parts, while the snapshots follow one at a time
// through WriteParticleFieldSnapshot. Only a pointer to the field is kept, so the field must stay
// alive until closeDelayedWrite has run, which still reads tracks and attributes from it.
void C_ParticleFieldSet::WriteParticleFieldWithDelayedSnapshotStorage(const DataObjects::ParticleField& field,
                                                                      unsigned long long maxSnapshotFileSize)
{
    WriteParticleFieldCommon(field, maxSnapshotFileSize, true);
}

// Writes the info first, then the snapshot files, then scales and attributes. An immediate write
// also stores all snapshots, the positions and the tracks here; a delayed one leaves these to
// later calls and to closeDelayedWrite.
void C_ParticleFieldSet::WriteParticleFieldCommon(const DataObjects::ParticleField& field,
                                                  unsigned long long maxSnapshotFileSize, bool delayed)
{
    // On a set that was not created this returns silently, with nothing written and m_isWritten
    // unchanged.
    if (!m_isCreated)
        return;
    // Reset before anything can throw, so a failed write leaves no pointer to the field of an
    // earlier one.
    m_delayedStorage = false;
    m_delayedField = nullptr;
    try
    {
        field.ActivateMemoryForScalarsAndShapes();

        const ParticleFieldInfo_Version2 info = CreateInfo(field);
        // The raw count covers all blocks: 3 blocks of 4 snapshots give 12, with raw indices 0 to
        // 11.
        m_rawSnapshotCount = field.BlockCount() * field.SnapshotsPerBlockCount();
        WriteInfo(info);

        CreateSnapshotFiles(field, maxSnapshotFileSize);
        if (delayed)
        {
            // Set only once the files are open, since WriteParticleFieldSnapshot takes this flag
            // as leave to write into them.
            m_delayedStorage = true;
            m_delayedField = &field;
        }
        else
        {
            for (unsigned int rawIndex = 0; rawIndex < m_rawSnapshotCount; ++rawIndex)
                WriteSnapshotData(field, rawIndex);
            // Closing comes before the position file, so buffered data that cannot be written
            // raises an error before positions pointing at it are stored.
            CloseSnapshotFiles();
            WriteSnapshotPositionFile();
            WriteTracks(field, maxSnapshotFileSize);
        }

        WriteScales(field.m_scaleX, field.m_scaleY, field.m_scaleZ, field.m_scaleI, field.m_scalarScales,
                    field.m_scalarNames);
        // In a delayed write closeDelayedWrite stores both kinds of attributes again, so changes
        // made to them in the meantime still reach the set.
        WriteAttributes(field.m_attributes);
        WriteBlockAttributes(field);
        m_isWritten = true;
    }
    catch (...)
    {
        // Tells the closing code that an error was already raised: CloseSnapshotFiles then raises
        // no second one, and closeDelayedWrite skips the positions and tracks.
        m_writeFailed = true;
        throw;
    }
}

// Snapshots may come in any order, as each is found through its entry in m_snapshotPositions, but
// each only once, because the data is appended and never replaced.
void C_ParticleFieldSet::WriteParticleFieldSnapshot(unsigned int blockIndex, unsigned int indexInBlock)
{
    if (!m_delayedStorage || !m_delayedField)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Delayed storage of snapshots not enabled."));
    const DataObjects::ParticleField& field = *m_delayedField;
    RTE_ASSERT(indexInBlock < field.SnapshotsPerBlockCount());
    RTE_ASSERT(blockIndex < field.BlockCount());
    const unsigned int rawIndex = indexInBlock + blockIndex * field.SnapshotsPerBlockCount();
    RTE_ASSERT(rawIndex < m_snapshotPositions.size());
    if (isSnapshotStored(rawIndex))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Snapshot already stored."));
    try
    {
        WriteSnapshotData(field, rawIndex);
    }
    catch (...)
    {
        m_writeFailed = true;
        throw;
    }
    // Reached only after a successful write; after a failure the snapshot is left untouched in the
    // field's memory.
    field.GetParticleFieldMemory().ClearSnapshot(rawIndex);
}

// Cuts a delayed write down to its first blockCount blocks. All checks run before anything
// changes, so a refused cut leaves the set as it was. A count that cuts nothing returns at once
// and leaves the delayed write open.
void C_ParticleFieldSet::FinishParticleFieldWriter(unsigned int blockCount)
{
    if (!m_delayedStorage || !m_delayedField)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Delayed storage of snapshots not enabled."));
    const DataObjects::ParticleField& field = *m_delayedField;
    if (blockCount >= field.BlockCount())
        return;

    // Also the first raw index that is cut: 2 blocks of 4 keep raw indices 0 to 7. A track
    // starting at 6 with 2 particles ends at 8 and passes, while one with 3 is refused.
    const unsigned int kept = blockCount * field.SnapshotsPerBlockCount();
    for (std::size_t rawIndex = kept; rawIndex < m_snapshotPositions.size(); ++rawIndex)
        if (m_snapshotPositions[rawIndex].stored != 0)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Snapshot already stored."));

    // The block exists because blockCount is below the field's count. A particle here with a
    // predecessor belongs to a track that crosses the cut.
    const DataObjects::ParticleSnapshot& firstCut = field.GetSnapshot(blockCount, 0);
    for (unsigned int i = 0; i < firstCut.GetParticleCount(); ++i)
        if (firstCut.GetParticle(i).GetPreviousParticleIndex() != DataObjects::Particle::InvalidParticleIndex)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't store only a part of a track"));
    // The track file holds every track of the field: one in the cut blocks would name
    // snapshots the set no longer has, and the set could not be loaded.
    for (const DataObjects::ParticleTrackInfo& track : field.GetTrackInfo())
        if (track.firstSnapshotIndex >= kept ||
            static_cast<unsigned long long>(track.firstSnapshotIndex) + track.particleCount > kept)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't cut blocks holding tracks"));

    // The position file is written from this list as it stands, so the list must be cut before the
    // set is closed.
    m_snapshotPositions.resize(kept);
    Close();
    try
    {
        // closeDelayedWrite stores the info with the field's full block count, so the reduced
        // count has to be written after it. The field reference stays usable because it names the
        // caller's object, not the member that closing resets.
        ShrinkSnapshotCountInHeader(field, blockCount);
    }
    catch (...)
    {
        m_writeFailed = true;
        throw;
    }
}

// Opens group 0 of every kind of file and resets the counters that WriteSnapshotData uses to
// decide on a new group.
void C_ParticleFieldSet::CreateSnapshotFiles(const DataObjects::ParticleField& field,
                                             unsigned long long maxSnapshotFileSize)
{
    m_maxFileSize = maxSnapshotFileSize;
    m_fileIndex = 0;
    m_snapshotsInFile = 0;

    createFile(m_snapshotFile, GetSnapshotsFileName(0));
    for (auto& file : m_scalarFiles)
        if (file)
            file->close();
    m_scalarFiles.clear();
    m_scalarFiles.resize(field.ScalarsCount());
    for (unsigned int scalar = 0; scalar < field.ScalarsCount(); ++scalar)
    {
        m_scalarFiles[scalar] = std::make_unique<QFile>();
        createFile(*m_scalarFiles[scalar], GetScalarFileName(scalar, 0));
    }
    createFile(m_shapeFile, GetShapesFileName(0));

    const unsigned int snapshotCount = field.BlockCount() * field.SnapshotsPerBlockCount();
    // Only the snapshot file of group 0 gets a header, and its count is that of the whole set;
    // files of later groups begin directly with a snapshot record.
    writeSnapshotFileHeader(snapshotCount);
    // Entries are addressed by raw index, whatever the order in which the snapshots are written.
    m_snapshotPositions.resize(snapshotCount);
}

void C_ParticleFieldSet::writeSnapshotFileHeader(unsigned int snapshotCount)
{
    ParticleSnapshotFileHeader header;
    header.snapshotCount = snapshotCount;
    if (!writeFileRecord(m_snapshotFile, header))
        throwWriteFailed(m_snapshotFile, QStringLiteral("Can't write header of snapshot file"), failureCode());
}

void C_ParticleFieldSet::WriteSnapshotData(const DataObjects::ParticleField& field, unsigned int rawIndex)
{
    const unsigned int perBlock = field.SnapshotsPerBlockCount();
    // With 4 snapshots per block, raw index 7 is block 7 / 4 = 1, index 7 % 4 = 3.
    const DataObjects::ParticleSnapshot& snapshot = field.GetSnapshot(rawIndex / perBlock, rawIndex % perBlock);

    // Limit 0 means no limit. At limit 1000 and position 900, a snapshot of 100 still fits and one
    // of 200 starts a new group. A file without snapshots is never left, so one larger than the
    // limit gets a group to itself instead of leaving an empty file behind. Only the snapshot file
    // is measured; scalar and shape files follow it.
    if (m_maxFileSize != 0 && m_snapshotsInFile > 0 &&
        static_cast<unsigned long long>(m_snapshotFile.pos()) + snapshot.GetSizeOfData() > m_maxFileSize)
    {
        // Every file is finished before the error is raised, so none stays open because an earlier
        // one failed.
        WriteFailure failure;
        finishFile(m_snapshotFile, failure);
        finishFile(m_shapeFile, failure);
        for (auto& file : m_scalarFiles)
            if (file)
                finishFile(*file, failure);
        if (failure.failed())
            failure.raise(kWriteDataFailed);

        // All files move to the new number together, since a position record has a single group
        // for its snapshot, scalar and shape offsets.
        ++m_fileIndex;
        createFile(m_snapshotFile, GetSnapshotsFileName(m_fileIndex));
        for (unsigned int scalar = 0; scalar < m_scalarFiles.size(); ++scalar)
        {
            if (!m_scalarFiles[scalar])
                m_scalarFiles[scalar] = std::make_unique<QFile>();
            createFile(*m_scalarFiles[scalar], GetScalarFileName(scalar, m_fileIndex));
        }
        createFile(m_shapeFile, GetShapesFileName(m_fileIndex));
        m_snapshotsInFile = 0;
    }
    WriteSnapshotDataToFiles(snapshot, rawIndex);
}

void C_ParticleFieldSet::WriteSnapshotDataToFiles(const DataObjects::ParticleSnapshot& snapshot, unsigned int rawIndex)
{
    RTE_ASSERT(rawIndex < m_snapshotPositions.size());
    const unsigned int n = snapshot.GetParticleCount();
    const RTE::TimeStamp& time = snapshot.GetTimeStamp();

    // The offsets are taken before anything is written and so point at the start of this
    // snapshot's data in each file.
    SnapshotFilePosition& position = m_snapshotPositions[rawIndex];
    position.stored = 1;
    position.group = m_fileIndex;
    position.snapshotOffset = m_snapshotFile.pos();
    // One offset serves all scalars because every scalar file receives n values per snapshot and
    // so they stay in step. Without scalars it is 0, and AddParticleScalar assigns the offsets
    // later.
    position.scalarOffset = m_scalarFiles.empty() || !m_scalarFiles[0] ? 0 : m_scalarFiles[0]->pos();
    position.shapeOffset = m_shapeFile.pos();
    position.particleCount = n;
    position.seconds = time.GetSecondsSinceEpoch();
    position.picoseconds = time.GetSecondsFraction();

    ++m_snapshotsInFile;

    ParticleSnapshotRecord record;
    record.particleCount = n;
    record.rawIndex = rawIndex;
    record.seconds = position.seconds;
    record.picoseconds = position.picoseconds;
    if (!writeFileRecord(m_snapshotFile, record))
        throwWriteFailed(m_snapshotFile, QStringLiteral("Can't write snapshot info file"), failureCode());
    // An empty snapshot consists of its record alone; it adds nothing to the scalar and shape
    // files, so the next snapshot in the group gets the same offsets there.
    if (n == 0)
        return;

    if (!writeBytes(m_snapshotFile, snapshot.data(), static_cast<qint64>(n) * sizeof(DataObjects::Particle)))
        throwWriteFailed(m_snapshotFile, kWriteDataFailed, failureCode());

    // Shared by all scalars of the snapshot; each is written before the next one may refill the
    // buffer.
    std::vector<float> padded;
    for (unsigned int scalar = 0; scalar < m_scalarFiles.size(); ++scalar)
    {
        QFile* file = m_scalarFiles[scalar].get();
        const float* values = scalarValues(snapshot, scalar, n, padded);
        if (!file)
            RTE_THROW(RTE::VerificationFailed, kWriteDataFailed);
        if (!writeBytes(*file, values, static_cast<qint64>(n) * sizeof(float)))
            throwWriteFailed(*file, kWriteDataFailed, failureCode());
    }

    const QByteArray shapes = shapeEntries(snapshot, n);
    if (!writeBytes(m_shapeFile, shapes.constData(), shapes.size()))
        throwWriteFailed(m_shapeFile, kWriteDataFailed, failureCode());
}

// Closes everything first and raises afterwards, naming the first file that failed.
void C_ParticleFieldSet::CloseSnapshotFiles()
{
    WriteFailure failure;
    finishFile(m_snapshotFile, failure);
    for (auto& file : m_scalarFiles)
    {
        if (file)
            finishFile(*file, failure);
        // Frees the file object but keeps its slot, so the vector may hold null pointers until
        // CreateSnapshotFiles rebuilds it.
        file.reset();
    }
    finishFile(m_shapeFile, failure);
    // After a failed write the files are only closed: the first error has been reported.
    if (failure.failed() && !m_writeFailed)
        failure.raise(kWriteDataFailed);
}

// Writes the list as one array, so the record of raw index i lies at i *
// sizeof(SnapshotFilePosition).
void C_ParticleFieldSet::WriteSnapshotPositionFile() const
{
    const QString path = GetSnapshotPositionsFileName();
    const auto size = static_cast<qint64>(m_snapshotPositions.size() * sizeof(SnapshotFilePosition));
    Private::writeFileSafelyOrThrow(path, m_snapshotPositions.data(), size,
                                    QStringLiteral("Can't write snapshot position file"));
}

void C_ParticleFieldSet::ShrinkSnapshotCountInHeader(const DataObjects::ParticleField& field, unsigned int blockCount)
{
    ParticleFieldInfo_Version2 info = CreateInfo(field);
    const unsigned int snapshotCount = blockCount * field.SnapshotsPerBlockCount();
    // Nothing to cut: the info is only written afresh from the field. This is the path
    // closeDelayedWrite takes with the full block count.
    if (snapshotCount >= m_rawSnapshotCount)
    {
        WriteInfo(info);
        return;
    }

    // CreateInfo describes the whole field, so the reduced block count has to replace its value
    // before writing.
    info.blockCount = blockCount;
    m_rawSnapshotCount = snapshotCount;
    WriteInfo(info);

    // Group 0 holds the only header. ExistingOnly makes a missing file an error instead of
    // creating an empty one.
    QFile file(GetSnapshotsFileName(0));
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Missing snapshots file"));
    ParticleSnapshotFileHeader header;
    // The header is read back so that its other fields survive when the count alone is changed and
    // the record is written over the old one.
    if (file.read(reinterpret_cast<char*>(&header), sizeof(header)) != static_cast<qint64>(sizeof(header)))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write header of snapshot file"));
    header.snapshotCount = snapshotCount;
    if (!file.seek(0) || !writeRecord(file, header) || !finishFile(file))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write header of snapshot file"));
}

bool C_ParticleFieldSet::isSnapshotStored(unsigned int rawIndex) const
{
    // An index beyond the list counts as not stored.
    return rawIndex < m_snapshotPositions.size() && m_snapshotPositions[rawIndex].stored != 0;
}

void C_ParticleFieldSet::removeFirstSnapshotPositions(unsigned int count)
{
    // A count larger than the list is ignored, not clamped; otherwise the remaining entries move
    // down, so after removing 4 the former entry 4 becomes entry 0.
    if (count == 0 || count > m_snapshotPositions.size())
        return;
    m_snapshotPositions.erase(m_snapshotPositions.begin(), m_snapshotPositions.begin() + count);
}

// Writes the old model in one pass; it has no delayed form, and this method neither opens scalar
// or shape files nor writes a position file.
void C_ParticleFieldSet::WriteParticleField(const DataObjects::ParticleFieldManagerV1& field,
                                            unsigned long long maxSnapshotFileSize)
{
    if (!m_isCreated)
        return;
    try
    {
        ParticleFieldInfo_Version1 info;
        info.snapshotCount = field.SnapshotCount();
        info.startTime = field.GetTimeT0();
        info.timeStep = field.GetTimeStepS();
        info.trackCount = field.TrackCount();
        const Math::BoundingBoxT<float>& bounds = field.GetVolumeBounds();
        // The volume is stored as the minimum x, y, z followed by the maximum x, y, z.
        info.volume[0] = bounds.GetMin().x;
        info.volume[1] = bounds.GetMin().y;
        info.volume[2] = bounds.GetMin().z;
        info.volume[3] = bounds.GetMax().x;
        info.volume[4] = bounds.GetMax().y;
        info.volume[5] = bounds.GetMax().z;
        m_rawSnapshotCount = field.SnapshotCount();
        WriteInfo(info);

        WriteSnapshotsV1(field, maxSnapshotFileSize);
        WriteTracksV1(field, maxSnapshotFileSize);
        // The two empty lists are the scalar scales and names, which this path does not supply.
        WriteScales(field.GetScaleX(), field.GetScaleY(), field.GetScaleZ(), field.GetScaleI(), {}, {});
        WriteAttributes(field.GetAttributes());
        m_isWritten = true;
    }
    catch (...)
    {
        m_writeFailed = true;
        throw;
    }
}

void C_ParticleFieldSet::WriteSnapshotsV1(const DataObjects::ParticleFieldManagerV1& field,
                                          unsigned long long maxSnapshotFileSize)
{
    QFile file;
    createFile(file, GetSnapshotsFileName(0));
    ParticleSnapshotFileHeader header;
    // These fields tell the old layout from the current one, for which writeSnapshotFileHeader
    // leaves the defaults in place.
    header.formatVersion = 0;
    header.snapshotCount = field.SnapshotCount();
    header.snapshotRecordSize = sizeof(ParticleSnapshotRecordV1);
    header.particleRecordSize = sizeof(DataObjects::ParticleV1);
    if (!writeFileRecord(file, header))
        throwWriteFailed(file, QStringLiteral("Can't write header of snapshot file"), failureCode());

    unsigned int group = 0;
    unsigned int inFile = 0;
    for (unsigned int i = 0; i < field.SnapshotCount(); ++i)
    {
        const DataObjects::ParticleSnapshotV1& snapshot = field.GetSnapshot(i);
        const auto n = static_cast<unsigned int>(snapshot.particles.size());
        // The same rule as in WriteSnapshotData: no limit at 0, and at least one snapshot in every
        // file. Here too, only the first file has a header.
        if (maxSnapshotFileSize != 0 && inFile > 0 &&
            static_cast<unsigned long long>(file.pos()) + snapshot.GetSizeOfData() > maxSnapshotFileSize)
        {
            WriteFailure failure;
            if (!finishFile(file, failure))
                failure.raise(kWriteDataFailed);
            ++group;
            createFile(file, GetSnapshotsFileName(group));
            inFile = 0;
        }

        ParticleSnapshotRecordV1 record;
        record.particleCount = n;
        record.snapshotIndex = snapshot.GetSnapshotIndex();
        record.timeSeconds = snapshot.GetTimeSeconds();
        if (!writeFileRecord(file, record))
            throwWriteFailed(file, QStringLiteral("Can't write snapshot info file"), failureCode());
        // For an empty snapshot the size is 0 and writeBytes succeeds without writing.
        if (!writeBytes(file, snapshot.particles.data(), static_cast<qint64>(n) * sizeof(DataObjects::ParticleV1)))
            throwWriteFailed(file, kWriteDataFailed, failureCode());
        ++inFile;
    }
    WriteFailure failure;
    if (!finishFile(file, failure))
        failure.raise(kWriteDataFailed);
}

// Completes a delayed write with what WriteParticleFieldCommon had to leave out, because positions
// are known only once the snapshots have been stored.
void C_ParticleFieldSet::closeDelayedWrite()
{
    // The pointer is copied before the members are reset, so a further call finds no field and
    // merely closes files, even if this one throws.
    const DataObjects::ParticleField* field = m_delayedField;
    m_delayedStorage = false;
    m_delayedField = nullptr;
    if (m_writeFailed || !field)
    {
        // After a failed write no position or track file is written, and the closing raises no
        // further error.
        CloseSnapshotFiles();
        return;
    }
    try
    {
        CloseSnapshotFiles();
        WriteSnapshotPositionFile();
        WriteTracks(*field, m_maxFileSize);
        WriteAttributes(field->m_attributes);
        WriteBlockAttributes(*field);
        // Stores the info again from the field as it is now; with the full block count the header
        // of the snapshot file is left alone.
        ShrinkSnapshotCountInHeader(*field, field->BlockCount());
    }
    catch (...)
    {
        m_writeFailed = true;
        throw;
    }
}
} // namespace SetApi
