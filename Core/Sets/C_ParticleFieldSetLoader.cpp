// Loading a particle field from its set folder: the current model (version 2) eagerly or
// lazily under the particle memory manager, and the old model (version 1), converted
// snapshot by snapshot as the field needs it.
//
// Every count read from a file is checked against the bytes left in that file before
// anything is sized from it, so that a damaged or hostile folder fails with a "Corrupt ..."
// or "Missing ..." message instead of allocating what the file cannot fill.

#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/RegularFile.h"
#include "Core/Sets/ParticleFieldSetRecords.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/TimeStamp.h"
#include "Core/DataObjects/Particle.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"
#include "Core/DataObjects/ParticleFieldMemoryManager.h"
#include "Core/DataObjects/ParticleSnapshot.h"
#include "Utils/LinearScale.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <set>

namespace SetApi
{
// Fills the set's cached field from its folder and leaves a snapshot position table behind for
// later loads. LoadParticleField takes the load mutex, picks the model by the info version and
// keeps the result in m_loadedField. The current model checks the counts, reads
// m_snapshotPositions, then either reads the snapshots at once or installs LoadSnapshot as a
// loader that seeks through that table on demand. The old model scans its snapshot files to build
// the same table and chains two loaders: one reads old particles into m_fieldV1, the other
// converts them for the field. The table must therefore be filled before a loader runs, and the
// set must outlive the loaders, which capture its pointer.
static_assert(std::endian::native == std::endian::little, "the set files are read as they lie in memory");
// Particles go from file to memory in one block without field-by-field decoding, so the layout of
// Particle is the file format. Adding or reordering a member changes what existing files mean,
// even where the size stays 32.
static_assert(sizeof(DataObjects::Particle) == 32, "particle records are read straight into the snapshot");
static_assert(sizeof(DataObjects::ParticleV1) == 24, "old particle records are read straight into the snapshot");

namespace
{
using Private::ParticleRecordV1;
using Private::ParticleSnapshotFileHeader;
using Private::ParticleSnapshotRecord;
using Private::ParticleSnapshotRecordV1;

// The record sizes are signed 64-bit values like QFile's positions, so that products with a 32-bit
// count do not overflow: 4294967295 particles of 32 bytes are about 137 billion bytes, far inside
// the range.
constexpr qint64 PositionRecordSize = sizeof(C_ParticleFieldSet::SnapshotFilePosition);
constexpr qint64 SnapshotRecordSize = sizeof(ParticleSnapshotRecord);
constexpr qint64 SnapshotRecordSizeV1 = sizeof(ParticleSnapshotRecordV1);
constexpr qint64 ParticleSize = sizeof(DataObjects::Particle);
// This size measures the bytes to read, but the bytes land in ParticleV1 objects. ParticleRecordV1
// must therefore stay as large as ParticleV1, 24 bytes, or the blocks read would no longer match
// the vector they fill.
constexpr qint64 ParticleSizeV1 = sizeof(ParticleRecordV1);
constexpr qint64 HeaderSize = sizeof(ParticleSnapshotFileHeader);

//! The bytes between the file's position and its end; 0 when the position lies beyond.
qint64 bytesLeft(const QFile& file)
{
    // QFile allows a position past the end, which would make the difference negative. Clamping it
    // to 0 lets fits() convert the result to an unsigned number without it turning into a huge
    // one.
    return std::max<qint64>(0, file.size() - file.pos());
}

//! Whether count records of the given size fit into the bytes left in the file.
bool fits(const QFile& file, unsigned long long count, qint64 recordSize)
{
    const unsigned long long left = static_cast<unsigned long long>(bytesLeft(file));
    // Dividing the bytes left avoids the product of count and recordSize, which could wrap for a
    // large count. With 100 bytes left and records of 32 bytes, 100 / 32 gives 3, so 3 records fit
    // and 4 do not. A count of 0 fits even at the end of the file.
    return count <= left / static_cast<unsigned long long>(recordSize);
}

using Private::readRecord;

//! A seek to a stored offset: negative offsets are refused.
bool seekTo(QFile& file, qint64 offset)
{
    return offset >= 0 && file.seek(offset);
}

QString number(unsigned long long value)
{
    return QString::number(value);
}

//! The old model's float box as a double box; an empty box stays the empty box.
Math::BoundingBoxT<double> widened(const Math::BoundingBoxT<float>& box)
{
    if (box.IsEmpty())
        return {};
    const auto& low = box.GetMin();
    const auto& high = box.GetMax();
    return {Math::Point3T<double>(low.x, low.y, low.z), Math::Point3T<double>(high.x, high.y, high.z)};
}

//! A file of the set that failed: the system's reason when it does not open, else its
//! content (error number 0).
[[noreturn]] void throwFileFailed(const QFile& file, const QString& message)
{
    const QString fileName = file.fileName();
    RTE_THROW(RTE::FileVerificationFailed, message, fileName, file.isOpen() ? 0 : readRefusal(fileName));
}

// The do/while form makes the macro a single statement, so it can stand alone under an if without
// braces, as in ReadSnapshotsFromFile. The message expression is evaluated only when the condition
// fails, so texts built inside the call cost nothing on the normal path.
#define VERIFY_FILE(condition, file, message)                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
            throwFileFailed(file, message);                                                                            \
    } while (false)

//! "snapshots.bin" of the current (formatVersion 1) or the old model (0), its head read
//! over defaults that fail the tests, so that a short file fails them too.
void openSnapshotFile(const C_ParticleFieldSet& set, QFile& file, uint32_t formatVersion,
                      unsigned long long expectedCount)
{
    // Only the file of group 0 is opened here, because it alone carries the head. The snapshot
    // files of later groups begin directly with snapshot data.
    file.setFileName(set.GetSnapshotsFileName(0));
    VERIFY_FILE(openRegularFile(file), file, QStringLiteral("Missing snapshots file"));
    ParticleSnapshotFileHeader header;
    // This value matches neither format 0 nor format 1, and no record has size 0. A head cut short
    // fails on one of these even when the expected count is 0, which the default snapshotCount
    // would satisfy.
    header.formatVersion = 0xFFFFFFFF;
    header.snapshotCount = 0;
    header.snapshotRecordSize = 0;
    header.particleRecordSize = 0;
    // The result is not tested, because the defaults above catch a short read. After a full read
    // the file stands right behind the head, which is where the scan of an old set expects its
    // first record.
    file.read(reinterpret_cast<char*>(&header), HeaderSize);
    const bool current = formatVersion == 1;
    VERIFY_FILE(header.formatVersion == formatVersion, file, QStringLiteral("Invalid version of snapshot file"));
    // The record sizes in the head must equal the sizes of the structures compiled in, since the
    // records are later read straight into those structures.
    VERIFY_FILE(header.snapshotRecordSize == (current ? SnapshotRecordSize : SnapshotRecordSizeV1), file,
                QStringLiteral("Invalid size of snapshot info data"));
    VERIFY_FILE(header.particleRecordSize == (current ? ParticleSize : ParticleSizeV1), file,
                QStringLiteral("Invalid size of particle data"));
    // The expected count comes from the info file, so two files written separately must agree
    // before the field is sized from the number.
    VERIFY_FILE(header.snapshotCount == expectedCount, file,
                QStringLiteral("Number of snapshots does not match created particle field"));
}

//! "snapshotpositions.bin", checked to hold count records.
void openPositionFile(const C_ParticleFieldSet& set, QFile& file, unsigned long long count)
{
    file.setFileName(set.GetSnapshotPositionsFileName());
    VERIFY_FILE(openRegularFile(file), file, QStringLiteral("Missing snapshot position file"));
    // The file was just opened, so the bytes left are the whole file. Surplus bytes are accepted;
    // ReadSnapshots reads only the first count records.
    VERIFY_FILE(fits(file, count, PositionRecordSize), file, QStringLiteral("Snapshot position file corrupt"));
}

QString corruptSnapshotFileText(unsigned int group, const QString& path)
{
    return QStringLiteral("Corrupt snapshot file #%1 in set %2").arg(group).arg(path);
}

QString corruptScalarsFileText(unsigned int group, unsigned int scalar)
{
    QString text = QStringLiteral("Corrupt scalars file");
    if (group != 0)
        text += QStringLiteral("#") + number(group);
    return text + QStringLiteral("of scalar #") + number(scalar);
}

QString corruptShapeFileText(unsigned int group)
{
    QString text = QStringLiteral("Corrupt shape file");
    if (group != 0)
        text += QStringLiteral(" #") + number(group);
    return text;
}

//! "Corrupt snapshot file", numbered when the number is not 0 (the group while scanning,
//! the snapshot index when one snapshot is loaded).
QString corruptSnapshotFileV1Text(unsigned int number)
{
    QString text = QStringLiteral("Corrupt snapshot file");
    if (number != 0)
        text += QStringLiteral(" #") + SetApi::number(number);
    return text;
}

//! The empty field that a cancelled load leaves: one block of one empty snapshot.
std::shared_ptr<DataObjects::ParticleField> emptyField()
{
    return std::make_shared<DataObjects::ParticleField>(0, 1, 0);
}

//! Seconds and picoseconds of an old record time. Whole seconds are rounded down, so
//! that the fraction stays within a second also for times before the epoch; times that
//! no time stamp can hold give 0.
std::pair<int64_t, uint64_t> splitSeconds(double time)
{
    // The limit lies just below 2^63, about 9.223e18, so the conversion of the rounded seconds to
    // int64_t stays in range. NaN and infinities are sorted out in the same test.
    constexpr double Limit = 9.2e18;
    if (!std::isfinite(time) || time >= Limit || time <= -Limit)
        return {0, 0};
    // Rounding down rather than towards zero keeps the fraction positive: -1.25 becomes -2 seconds
    // and 750000000000 picoseconds.
    const double whole = std::floor(time);
    double picoseconds = std::round((time - whole) * 1e12);
    // Rounding can reach a full second: for -1e-20 the whole part is -1 and the difference comes
    // out as 1.0, hence 1e12 picoseconds. The clamp holds that at 999999999999, so that the
    // picoseconds never spill into the seconds.
    picoseconds = std::clamp(picoseconds, 0.0, 999999999999.0);
    return {static_cast<int64_t>(whole), static_cast<uint64_t>(picoseconds)};
}

//! Runs the stages of a load in order; an RTE exception of a stage is kept (replacing an
//! earlier one) and the next stage still runs. rethrow() throws the one kept last.
class Stages
{
public:
    template <typename Stage>
    void run(Stage&& stage)
    {
        // Only RTE exceptions are kept. Anything else, such as std::bad_alloc, leaves run() at
        // once and the stages after it do not start.
        try
        {
            stage();
        }
        catch (const RTE::Exception&)
        {
            m_kept = std::current_exception();
        }
    }
    void rethrow() const
    {
        // Must be called after the last stage, otherwise a kept failure is lost and the load looks
        // successful. Without a kept exception it simply returns.
        if (m_kept)
            std::rethrow_exception(m_kept);
    }

private:
    std::exception_ptr m_kept;
};

//! Reads variable-length shape entries through a buffer that is refilled in large reads,
//! never reading beyond what the entries still to come must occupy at least (2 bytes
//! each): the file position stays exact at the end.
class ShapeReader
{
public:
    // The reader keeps references to the file and to the failure text, so both must outlive it.
    // The particle count must be the exact number of entries to come, because it limits how far
    // the reader reads ahead.
    ShapeReader(QFile& file, unsigned int particles, const QString& failure)
        : m_file(file), m_remaining(particles), m_failure(failure)
    {
    }

    //! The next `size` bytes of the current particle's entry.
    const char* take(unsigned long long size)
    {
        // Entries are mostly two bytes (no shape) and come from the buffered block; only
        // the end of a block calls out to read more.
        if (static_cast<unsigned long long>(m_buffer.size()) - m_position < size)
            refill(size);
        // The pointer leads into the buffer and stays valid only until the next call, which may
        // refill and move the bytes. Callers must copy or consume the data before taking more.
        const char* data = m_buffer.constData() + m_position;
        m_position += size;
        return data;
    }
    // Must be called once after each complete entry. While an entry is being read, m_remaining
    // still includes it, and refill() subtracts it to count the entries ahead.
    void nextParticle() { --m_remaining; }

private:
    //! Keeps the unread bytes and reads at least the missing ones, with room for the
    //! entries ahead.
    [[gnu::noinline]] void refill(unsigned long long size)
    {
        // take() calls this only when fewer than size bytes are unread, so the subtraction for the
        // missing bytes below cannot wrap and at least one byte is missing.
        const unsigned long long available = static_cast<unsigned long long>(m_buffer.size()) - m_position;
        // The entries after the current one need 2 bytes each at the least.
        const unsigned long long ahead = 2ULL * (m_remaining > 0 ? m_remaining - 1 : 0);
        const unsigned long long missing = size - available;
        // Tested before the buffer grows: the size may be a 32-bit length from the file, and a
        // wrong one would otherwise allocate up to 4 GiB before the read failed.
        VERIFY_FILE(missing <= static_cast<unsigned long long>(bytesLeft(m_file)), m_file, m_failure);
        // Three particles, the first with a 10-byte shape: the first call wants 2 bytes plus 4
        // ahead and reads 6. They supply the first id and length, so taking the shape data finds
        // nothing left and reads 10 + 4 = 14. The 4 extra bytes are the other two ids. That makes
        // 20 bytes, exactly the three entries. Near the end of the file the wish is cut to what is
        // left.
        const unsigned long long wanted = std::min(missing + ahead, static_cast<unsigned long long>(bytesLeft(m_file)));
        // Consumed bytes are dropped and the position restarts at 0, so the buffer holds only
        // unread bytes in front of the newly read ones.
        m_buffer.remove(0, static_cast<qsizetype>(m_position));
        m_position = 0;
        const qsizetype kept = m_buffer.size();
        m_buffer.resize(kept + static_cast<qsizetype>(wanted));
        const qint64 got = m_file.read(m_buffer.data() + kept, static_cast<qint64>(wanted));
        // A read shorter than wanted is accepted as long as it covers the current request; the
        // bytes ahead were only a convenience and are asked for again when needed.
        VERIFY_FILE(got >= 0 && static_cast<unsigned long long>(got) >= missing, m_file, m_failure);
        // Shrinks the buffer to the bytes that really arrived, because its size is what take()
        // counts as available.
        m_buffer.resize(kept + static_cast<qsizetype>(got));
    }

    QFile& m_file;
    unsigned int m_remaining;
    // Only a reference: the text belongs to the caller and must live as long as the reader.
    const QString& m_failure;
    QByteArray m_buffer;
    unsigned long long m_position = 0;
};
} // namespace

// ------------------------------------------------------------------------------------------
// The whole field

std::shared_ptr<DataObjects::ParticleField> C_ParticleFieldSet::LoadParticleField(
    const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback* feedback) const
{
    // The corruption test fills caches of this object: it runs under the load mutex too,
    // so that concurrent calls wait for the first one as a whole.
    std::lock_guard lock(m_loadMutex);
    if (IsCorrupt())
        RTE_THROW(RTE::FileVerificationFailed, QStringLiteral("Particle track set is corrupt: ") + m_path,
                  m_corruptFile, m_corruptFileError);
    // Stands in for a null feedback pointer, so the functions below can take a reference and
    // report without testing it.
    RTE::ActivityFeedback unobserved;
    RTE::I_ActivityFeedback& progress = feedback != nullptr ? *feedback : unobserved;
    // Repeated calls share one field. The test comes after the corruption test, so a set found
    // corrupt throws even when a field is cached.
    if (m_loadedField)
        return m_loadedField;
    try
    {
        // Versions 0 and 1 both take the old path; anything higher is read as the current model.
        if (static_cast<uint32_t>(ReadInfoVersion()) <= 1)
            LoadParticleFieldV1(control, progress);
        else
            loadParticleFieldV2(control, progress);
    }
    catch (...)
    {
        // A load that failed keeps nothing, so that the next call reads the folder again
        // instead of handing out a partly filled field as if it were complete.
        m_loadedField.reset();
        // The old model and the position table belong to the same load as the field, so they are
        // dropped with it; a later load must not meet a table of the failed one.
        m_fieldV1.reset();
        m_snapshotPositions.clear();
        throw;
    }
    // A cancelled load is not a failure: it returns normally and this is then the empty field.
    return m_loadedField;
}

void C_ParticleFieldSet::loadParticleFieldV2(const RTE::I_ActivityControl& control,
                                             RTE::I_ActivityFeedback& feedback) const
{
    const ParticleFieldInfo_Version2 info = ReadInfoV2();
    if (control.isCanceled())
    {
        m_loadedField = emptyField();
        return;
    }
    // The field holds at least one block. Its snapshot count is tested against the
    // snapshot file head and the position file before the field is made, so that a
    // hostile info file cannot make it allocate what the folder does not hold.
    const unsigned long long snapshotCount =
        static_cast<unsigned long long>(std::max(info.blockCount, 1U)) * info.snapshotsPerBlock;
    {
        // Both files are opened here only for their tests and close at the end of the block;
        // ReadSnapshots opens them again. The count compared is a 64-bit product, so 70000 blocks
        // of 70000 snapshots give 4900000000 and not a wrapped 605032704 that a small folder might
        // match.
        QFile snapshotFile;
        openSnapshotFile(*this, snapshotFile, 1, snapshotCount);
        QFile positionFile;
        openPositionFile(*this, positionFile, snapshotCount);
    }
    auto field =
        std::make_shared<DataObjects::ParticleField>(info.blockCount, info.snapshotsPerBlock, info.scalarCount);
    // The field is published before it is filled. That holds only under the load mutex: a failure
    // is undone by the catch block in LoadParticleField, and a cancel replaces the field with the
    // empty one.
    m_loadedField = field;
    m_rawSnapshotCount = static_cast<uint32_t>(snapshotCount);

    // With the memory manager active only the positions are read now and the particles follow on
    // demand; otherwise ReadSnapshots fills the whole field here.
    const bool lazy = DataObjects::ParticleFieldMemoryManager::IsMemoryManagerActive();
    // An unreadable part does not stop the others from being read, but the load as a whole still
    // fails at rethrow() below, with the exception of the last stage that failed.
    Stages stages;
    stages.run([&] { ReadSnapshots(*field, lazy, control, feedback); });
    stages.run([&] { ReadTracks(*field, control); });
    stages.run([&] {
        const unsigned int scalars = field->ScalarsCount();
        // Scales that ReadScales leaves untouched go into the field with these starting values.
        // The two vectors are sized to the scalar count beforehand, because the copy loop below
        // indexes them up to it.
        Hn::LinearScale x(1.0, 0.0, QString(), QString());
        Hn::LinearScale y = x;
        Hn::LinearScale z = x;
        Hn::LinearScale intensity = x;
        std::vector<Hn::LinearScale> scalarScales(scalars);
        std::vector<QString> scalarNames(scalars);
        ReadScales(x, y, z, intensity, scalarScales, scalarNames);
        field->m_scaleX = x;
        field->m_scaleY = y;
        field->m_scaleZ = z;
        field->m_scaleI = intensity;
        for (unsigned int s = 0; s < scalars; ++s)
        {
            field->m_scalarScales[s] = scalarScales[s];
            field->m_scalarNames[s] = scalarNames[s];
        }
        ReadAttributes(field->m_attributes, 0);
        ReadBlockAttributes(*field);
    });
    stages.rethrow();

    // Tested after rethrow(), so a failed stage is reported even when the load was cancelled as
    // well. The readers return quietly on a cancel, so the field may be filled only in part and is
    // replaced.
    if (control.isCanceled())
    {
        m_loadedField = emptyField();
        return;
    }

    const unsigned int snapshotsPerBlock = field->SnapshotsPerBlockCount();
    const unsigned int rawCount = field->GetParticleFieldMemory().RawSnapshotCount();
    if (lazy)
    {
        // The manager gets the particle counts before anything is loaded. Snapshots that are not
        // stored count as 0, whatever their table entry says.
        std::vector<unsigned int> particleCounts(rawCount, 0);
        for (unsigned int r = 0; r < rawCount && r < m_snapshotPositions.size(); ++r)
        {
            const SnapshotFilePosition& position = m_snapshotPositions[r];
            particleCounts[r] = position.stored == 1 ? position.particleCount : 0;
            // Time stamps come from the position table, so they can be asked for without reading
            // particles. The raw index runs through the blocks in order: with 5 snapshots per
            // block, raw index 7 is block 1, snapshot 2.
            field->GetDirectSnapshotAccess(r / snapshotsPerBlock, r % snapshotsPerBlock)
                .SetTimeStamp(RTE::TimeStamp(position.seconds, position.picoseconds));
        }
        // The loader reads m_snapshotPositions when it runs, so the table must stay unchanged as
        // long as the field can ask for snapshots. It holds a plain this pointer and does not keep
        // the set alive.
        field->GetParticleFieldMemory().SetSnapshotLoader(
            [this](DataObjects::ParticleSnapshot& snapshot, unsigned int rawIndex,
                   const std::vector<bool>& activeScalars,
                   bool shapesActive) { LoadSnapshot(snapshot, rawIndex, activeScalars, shapesActive); },
            particleCounts);
    }

    Math::BoundingBoxT<double> measurement = Private::boxFromStoredCorners<double>(info.measurementVolume);
    Math::BoundingBoxT<double> calibration = Private::boxFromStoredCorners<double>(info.calibrationVolume);
    // An empty box, or one shrunk to a point, says nothing about the volume, so the bounds of the
    // particles take its place.
    if (measurement.IsEmpty() || measurement.GetMaxDimension() == 0.0)
        measurement = field->GetParticleBounds();
    // Falls back to the measurement volume after that was settled, so the order matters: when both
    // stored boxes are empty, both volumes become the particle bounds.
    if (calibration.IsEmpty() || calibration.GetMaxDimension() == 0.0)
        calibration = measurement;
    field->SetMeasurementVolumeBounds(measurement);
    field->SetCalibrationVolumeBounds(calibration);

    field->ActivateMemoryForScalarsAndShapes();
}

// ------------------------------------------------------------------------------------------
// Snapshot files of the current model

void C_ParticleFieldSet::ReadSnapshots(DataObjects::ParticleField& field, bool positionsOnly,
                                       const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback) const
{
    const unsigned int snapshotCount = field.GetParticleFieldMemory().RawSnapshotCount();
    QFile snapshotFile;
    openSnapshotFile(*this, snapshotFile, 1, snapshotCount);
    QFile positionFile;
    openPositionFile(*this, positionFile, snapshotCount);
    // The table is replaced as a whole and indexed by raw snapshot index. Both the loaders and the
    // reading of the groups rely on its size being the snapshot count.
    m_snapshotPositions.assign(snapshotCount, SnapshotFilePosition{});
    const qint64 tableBytes = static_cast<qint64>(snapshotCount) * PositionRecordSize;
    VERIFY_FILE(positionFile.read(reinterpret_cast<char*>(m_snapshotPositions.data()), tableBytes) == tableBytes,
                positionFile, QStringLiteral("Snapshot position file corrupt"));
    positionFile.close();

    if (positionsOnly)
    {
        // Every stored snapshot must lie in a group whose snapshot file exists; its data
        // are read and checked when the field first needs them.
        std::set<uint32_t> groups;
        for (const SnapshotFilePosition& position : m_snapshotPositions)
        {
            if (position.stored == 1)
                groups.insert(static_cast<uint32_t>(position.group));
        }
        // Existence is tested once per group, not per snapshot. The set is sorted, so the lowest
        // missing group is the one reported.
        for (const uint32_t group : groups)
        {
            if (!QFileInfo::exists(GetSnapshotsFileName(group)))
                throwSetFileFailed(QStringLiteral("Can't open snapshot file #") + number(group),
                                   GetSnapshotsFileName(group));
        }
        return;
    }

    const unsigned int scalarCount = field.ScalarsCount();
    // Sized once and never grown, because a QFile can be neither copied nor moved. The same
    // objects are closed, renamed and opened again for each further group.
    std::vector<QFile> scalarFiles(scalarCount);
    for (unsigned int s = 0; s < scalarCount; ++s)
    {
        scalarFiles[s].setFileName(GetScalarFileName(s, 0));
        VERIFY_FILE(openRegularFile(scalarFiles[s]), scalarFiles[s],
                    QStringLiteral("Missing file of scalar #") + number(s));
    }
    QFile shapeFile(GetShapesFileName(0));
    VERIFY_FILE(openRegularFile(shapeFile), shapeFile, QStringLiteral("Missing shapes file"));
    // Group 0 is mandatory: a missing file of it has already thrown above, whereas a missing file
    // in a later group only ends the loop.
    unsigned int found = ReadSnapshotsFromFile(field, snapshotFile, scalarFiles, shapeFile, 0, control, feedback);
    if (control.isCanceled())
        return;

    // Groups 1, 2, ... follow as long as all their files open.
    uint32_t groupsRead = 1;
    bool groupMissing = false;
    // Without a file for group 1 the set has a single group and groupMissing stays false; the
    // position table alone then decides below whether something is missing.
    if (QFileInfo::exists(GetSnapshotsFileName(1)))
    {
        for (uint32_t group = 1;; ++group)
        {
            snapshotFile.close();
            snapshotFile.setFileName(GetSnapshotsFileName(group));
            bool opened = openRegularFile(snapshotFile);
            for (unsigned int s = 0; s < scalarCount; ++s)
            {
                scalarFiles[s].close();
                scalarFiles[s].setFileName(GetScalarFileName(s, group));
                // The call stands left of && on purpose: each file is opened even after another
                // one failed, and the failure is still remembered in opened.
                opened = openRegularFile(scalarFiles[s]) && opened;
            }
            shapeFile.close();
            shapeFile.setFileName(GetShapesFileName(group));
            opened = openRegularFile(shapeFile) && opened;
            if (!opened)
            {
                groupMissing = true;
                break;
            }
            found += ReadSnapshotsFromFile(field, snapshotFile, scalarFiles, shapeFile, group, control, feedback);
            // Groups are read without gaps from 0, so the number of groups read is also the first
            // group number not read.
            groupsRead = group + 1;
            if (control.isCanceled())
                return;
        }
    }
    // A stored snapshot of a group that was not read would silently load empty.
    const bool storedBeyond =
        std::any_of(m_snapshotPositions.begin(), m_snapshotPositions.end(),
                    [groupsRead](const SnapshotFilePosition& p) { return p.stored == 1 && p.group >= groupsRead; });
    // After groups 0 and 1 were read, groupsRead is 2, and a stored snapshot that names group 3
    // fails here. The found count is compared only when the search for further groups ended at one
    // that did not open.
    if ((groupMissing && found != snapshotCount) || storedBeyond)
    {
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Missing snapshots: ") + number(found) +
                                               QStringLiteral(" found but ") + number(snapshotCount) +
                                               QStringLiteral(" required"));
    }
}

unsigned int C_ParticleFieldSet::ReadSnapshotsFromFile(DataObjects::ParticleField& field, QFile& snapshotFile,
                                                       std::vector<QFile>& scalarFiles, QFile& shapeFile,
                                                       unsigned int group, const RTE::I_ActivityControl& control,
                                                       RTE::I_ActivityFeedback& feedback) const
{
    const unsigned int snapshotsPerBlock = field.SnapshotsPerBlockCount();
    const unsigned int total = static_cast<unsigned int>(m_snapshotPositions.size());
    unsigned int count = 0;
    // Walks the whole position table and picks the entries of this group. Each one is reached by a
    // seek, so the order of the snapshots in the file does not matter.
    for (unsigned int r = 0; r < total; ++r)
    {
        if (control.isCanceled())
            break;
        const SnapshotFilePosition& position = m_snapshotPositions[r];
        if (position.stored == 1 && position.group == group)
        {
            DataObjects::ParticleSnapshot& snapshot =
                field.GetDirectSnapshotAccess(r / snapshotsPerBlock, r % snapshotsPerBlock);
            VERIFY_FILE(seekTo(snapshotFile, position.snapshotOffset), snapshotFile,
                        corruptSnapshotFileText(group, m_path));
            // Passing the table entry makes the reader compare the particle count in the file with
            // the promised one.
            loadSnapshotRecord(snapshot, snapshotFile, group, &position);
            if (!snapshot.empty())
            {
                // One offset serves all scalar files of the group: each stores one float per
                // particle, so a snapshot begins at the same place in every one of them.
                for (unsigned int s = 0; s < scalarFiles.size(); ++s)
                {
                    if (scalarFiles[s].isOpen())
                        VERIFY_FILE(seekTo(scalarFiles[s], position.scalarOffset), scalarFiles[s],
                                    corruptScalarsFileText(group, s));
                }
                LoadParticleScalarsFromFile(snapshot, scalarFiles, group);
                VERIFY_FILE(seekTo(shapeFile, position.shapeOffset), shapeFile, corruptShapeFileText(group));
                LoadParticleShapesFromFile(snapshot, shapeFile, group);
            }
            ++count;
        }
        // Inside the loop total is at least 1, so the division is defined.
        feedback.reportProgress(100.0 * count / total);
    }
    return count;
}

// May be called again for a snapshot that already has its particles, to add scalars or shapes that
// became active later. The particles are then left alone and only the requested files are opened.
void C_ParticleFieldSet::LoadSnapshot(DataObjects::ParticleSnapshot& snapshot, unsigned int rawIndex,
                                      const std::vector<bool>& activeScalars, bool shapesActive) const
{
    RTE_VERIFY(rawIndex < m_snapshotPositions.size(), QStringLiteral("Invalid snapshot index"));
    const SnapshotFilePosition& position = m_snapshotPositions[rawIndex];
    // A snapshot that was never stored is not an error; it stays as it is.
    if (position.stored != 1)
        return;
    const unsigned int group = position.group;
    if (snapshot.empty())
    {
        QFile file(GetSnapshotsFileName(group));
        VERIFY_FILE(openRegularFile(file), file, QStringLiteral("Can't open snapshot file #") + number(group));
        VERIFY_FILE(seekTo(file, position.snapshotOffset), file, corruptSnapshotFileText(group, m_path));
        loadSnapshotRecord(snapshot, file, group, &position);
    }
    // Still empty after loading means that the stored snapshot has no particles, so there are no
    // scalars or shapes to read either.
    if (snapshot.empty())
        return;

    const unsigned int scalarCount = snapshot.GetParticleScalarCount();
    // One slot per scalar, so that the index stays the scalar number. Files of inactive scalars
    // are never opened, and LoadParticleScalarsFromFile skips closed files.
    std::vector<QFile> scalarFiles(scalarCount);
    bool anyScalar = false;
    for (unsigned int s = 0; s < scalarCount && s < activeScalars.size(); ++s)
    {
        if (!activeScalars[s])
            continue;
        scalarFiles[s].setFileName(GetScalarFileName(s, group));
        VERIFY_FILE(openRegularFile(scalarFiles[s]), scalarFiles[s],
                    QStringLiteral("Can't open scalars file #") + number(group));
        VERIFY_FILE(seekTo(scalarFiles[s], position.scalarOffset), scalarFiles[s], corruptScalarsFileText(group, s));
        anyScalar = true;
    }
    if (anyScalar)
        LoadParticleScalarsFromFile(snapshot, scalarFiles, group);

    if (shapesActive)
    {
        QFile shapeFile(GetShapesFileName(group));
        VERIFY_FILE(openRegularFile(shapeFile), shapeFile, QStringLiteral("Can't open shape file #") + number(group));
        VERIFY_FILE(seekTo(shapeFile, position.shapeOffset), shapeFile, corruptShapeFileText(group));
        LoadParticleShapesFromFile(snapshot, shapeFile, group);
    }
}

void C_ParticleFieldSet::LoadSnapshotFromFile(DataObjects::ParticleSnapshot& snapshot, QFile& file,
                                              unsigned int group) const
{
    // Reads at the file's current position. Without a table entry there is no promised count to
    // compare, so only the size of the file limits the particle count.
    loadSnapshotRecord(snapshot, file, group, nullptr);
}

void C_ParticleFieldSet::loadSnapshotRecord(DataObjects::ParticleSnapshot& snapshot, QFile& file, unsigned int group,
                                            const SnapshotFilePosition* position) const
{
    const QString failure = corruptSnapshotFileText(group, m_path);
    ParticleSnapshotRecord record;
    VERIFY_FILE(readRecord(file, record), file, failure);
    const unsigned int n = record.particleCount;
    // The count must be the one the position table promised (the memory budget relies on
    // it) and must fit into the rest of the file.
    VERIFY_FILE(position == nullptr || position->particleCount == n, file, failure);
    VERIFY_FILE(fits(file, n, ParticleSize), file, failure);
    // Set before the return for 0 particles, so that an empty snapshot has its time too.
    snapshot.SetTimeStamp(RTE::TimeStamp(record.seconds, record.picoseconds));
    // The read below fills every particle: they are not set to defaults before.
    snapshot.resizeUnfilled(n);
    if (n == 0)
        return;
    const qint64 bytes = static_cast<qint64>(n) * ParticleSize;
    if (file.read(reinterpret_cast<char*>(snapshot.data()), bytes) != bytes)
    {
        // The particles were not initialised, so a partial read must not leave them behind.
        // Clearing also makes the snapshot count as empty again, which is what lets LoadSnapshot
        // read it anew on a later call.
        snapshot.clear();
        throwFileFailed(file, failure);
    }
}

void C_ParticleFieldSet::LoadParticleScalarsFromFile(DataObjects::ParticleSnapshot& snapshot,
                                                     std::vector<QFile>& scalarFiles, unsigned int group) const
{
    // The number of values comes from the particles already in the snapshot, so these must be
    // loaded first. Each open file must stand at the snapshot's first value.
    const unsigned int n = snapshot.GetParticleCount();
    const unsigned int scalarCount = snapshot.GetParticleScalarCount();
    if (n == 0 || scalarCount == 0)
        return;
    const qint64 bytes = static_cast<qint64>(n) * static_cast<qint64>(sizeof(float));
    for (unsigned int s = 0; s < scalarCount && s < scalarFiles.size(); ++s)
    {
        QFile& file = scalarFiles[s];
        if (!file.isOpen())
            continue;
        // Tested before the values are resized. For 1000 particles 4000 bytes must be left in the
        // file.
        VERIFY_FILE(fits(file, n, sizeof(float)), file, corruptScalarsFileText(group, s));
        // Comes before dataScalars(s) is used and runs only once an open file is found, so a
        // snapshot without active scalars does not get the storage.
        snapshot.createDataScalars();
        std::vector<float>& values = snapshot.dataScalars(s);
        values.resize(n);
        VERIFY_FILE(file.read(reinterpret_cast<char*>(values.data()), bytes) == bytes, file,
                    corruptScalarsFileText(group, s));
    }
}

void C_ParticleFieldSet::LoadParticleShapesFromFile(DataObjects::ParticleSnapshot& snapshot, QFile& file,
                                                    unsigned int group) const
{
    const unsigned int n = snapshot.GetParticleCount();
    if (n == 0)
        return;
    const QString failure = corruptShapeFileText(group);
    // An entry is a 2-byte id, and for ids other than 0 a 4-byte length and that many bytes of
    // data. A shape with 10 bytes of data takes 16 bytes, a particle without a shape 2.
    ShapeReader reader(file, n, failure);
    for (unsigned int i = 0; i < n; ++i)
    {
        uint16_t id = 0;
        // Copied with memcpy because entries follow each other without padding, so the pointer may
        // not be aligned for a direct read of the number.
        std::memcpy(&id, reader.take(sizeof(id)), sizeof(id));
        if (id == 0)
        {
            // Clears a shape left from an earlier load. The test avoids a SetShape call for the
            // common particle that has no shape and never had one.
            if (snapshot.HasShape(i))
                snapshot.SetShape(i, nullptr);
        }
        else
        {
            uint32_t length = 0;
            std::memcpy(&length, reader.take(sizeof(length)), sizeof(length));
            const char* data = reader.take(length);
            std::shared_ptr<DataObjects::I_ParticleShape> shape = DataObjects::I_ParticleShape::Create(id);
            // The QByteArray constructor copies the bytes, so the shape does not depend on the
            // reader's buffer, which the next entry may overwrite.
            shape->Deserialize(QByteArray(data, static_cast<qsizetype>(length)));
            snapshot.SetShape(i, std::move(shape));
        }
        reader.nextParticle();
    }
}

// ------------------------------------------------------------------------------------------
// Old sets (version 1)

void C_ParticleFieldSet::LoadParticleFieldV1(const RTE::I_ActivityControl& control,
                                             RTE::I_ActivityFeedback& feedback) const
{
    const ParticleFieldInfo_Version1 info = ReadInfoV1();
    const unsigned int count = info.snapshotCount;
    if (control.isCanceled())
    {
        m_loadedField = emptyField();
        m_fieldV1.reset();
        return;
    }
    // The count is tested against the snapshot file head and the bytes of the snapshot
    // files (a record of 16 bytes each at least) before anything is sized from it.
    {
        // This file serves only the tests and is closed again at the end of the block;
        // ReadSnapshotsV1 opens it anew.
        QFile snapshotFile;
        openSnapshotFile(*this, snapshotFile, 0, count);
        unsigned long long total = static_cast<unsigned long long>(snapshotFile.size());
        for (unsigned int group = 1; QFileInfo::exists(GetSnapshotsFileName(group)); ++group)
            total += static_cast<unsigned long long>(QFileInfo(GetSnapshotsFileName(group)).size());
        // The head is subtracted once, as only group 0 has one. Testing total >= HeaderSize first
        // keeps the unsigned subtraction from wrapping. Three snapshots need at least 48 bytes
        // beyond the head, summed over all groups, even if none has a particle.
        RTE_VERIFY(total >= HeaderSize &&
                       static_cast<unsigned long long>(count) <= (total - HeaderSize) / SnapshotRecordSizeV1,
                   corruptSnapshotFileV1Text(0));
    }

    const Math::BoundingBoxT<double> infoBox = Private::boxFromStoredCorners<float>(info.volume);

    auto field = std::make_shared<DataObjects::ParticleField>(count, 1, info.timeStep, 0.0, info.startTime, 0);
    m_loadedField = field;
    field->SetCalibrationVolumeBounds(infoBox);
    field->SetMeasurementVolumeBounds(infoBox);
    // The old model stays alive beside the field: later conversions take their particles and
    // tracks from it.
    m_fieldV1 = std::make_unique<DataObjects::ParticleFieldManagerV1>(count, info.timeStep, info.startTime);
    m_rawSnapshotCount = count;
    DataObjects::ParticleFieldManagerV1& model = *m_fieldV1;

    Stages stages;
    // Fills only the position table and leaves the model's snapshots empty; their particles are
    // read when the field asks for them.
    stages.run([&] { ReadSnapshotsV1(model, true, control, feedback); });
    stages.run([&] {
        // Tracks go into the old model first, because both the fallback bounds and
        // ConvertTracksFromV1 work from that model.
        ReadTracksV1(model, control);
        const Math::BoundingBoxT<double> bounds = infoBox.IsEmpty() ? widened(model.GetParticleBounds()) : infoBox;
        field->SetMeasurementVolumeBounds(bounds);
        field->SetCalibrationVolumeBounds(bounds);
        ConvertTracksFromV1(model, *field, control);
    });
    stages.run([&] {
        Hn::LinearScale x(1.0, 0.0, QString(), QString());
        Hn::LinearScale y = x;
        Hn::LinearScale z = x;
        Hn::LinearScale intensity = x;
        // Both lists are empty and nothing is copied from them into the field: an old set
        // contributes only the position and intensity scales.
        std::vector<Hn::LinearScale> scalarScales;
        std::vector<QString> scalarNames;
        ReadScales(x, y, z, intensity, scalarScales, scalarNames);
        field->m_scaleX = x;
        field->m_scaleY = y;
        field->m_scaleZ = z;
        field->m_scaleI = intensity;
        ReadAttributes(field->m_attributes, 0);
    });
    stages.rethrow();

    if (control.isCanceled())
    {
        m_loadedField = emptyField();
        m_fieldV1.reset();
        return;
    }

    // Old snapshots are always converted lazily and stay loaded once converted.
    std::vector<unsigned int> modelCounts(count, 0);
    for (unsigned int i = 0; i < count && i < m_snapshotPositions.size(); ++i)
        modelCounts[i] = m_snapshotPositions[i].particleCount;
    // Raw snapshots of the field and snapshots of the old model share one numbering, so the counts
    // are copied index by index. The shorter length limits the copy, and entries beyond it stay 0.
    std::vector<unsigned int> fieldCounts(field->GetParticleFieldMemory().RawSnapshotCount(), 0);
    std::copy_n(modelCounts.begin(), std::min(modelCounts.size(), fieldCounts.size()), fieldCounts.begin());
    // First link of a chain: the field's loader below calls LoadSnapshotConvertedFromV1, which has
    // the model load the old snapshot through this function and then converts it. Both links
    // capture this and use m_snapshotPositions.
    model.SetSnapshotLoader(
        [this](DataObjects::ParticleSnapshotV1& snapshot, unsigned int index) { LoadSnapshotV1(snapshot, index); },
        modelCounts);
    DataObjects::ParticleFieldMemoryManager& memory = field->GetParticleFieldMemory();
    memory.SetSnapshotLoader(
        [this](DataObjects::ParticleSnapshot& snapshot, unsigned int rawIndex, const std::vector<bool>& activeScalars,
               bool shapesActive) { LoadSnapshotConvertedFromV1(snapshot, rawIndex, activeScalars, shapesActive); },
        fieldCounts);
    memory.SetMinimalNumberOfLoadedSnapshots(count);
}

void C_ParticleFieldSet::ReadSnapshotsV1(DataObjects::ParticleFieldManagerV1& field, bool positionsOnly,
                                         const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback) const
{
    const unsigned int count = field.SnapshotCount();
    QFile file;
    openSnapshotFile(*this, file, 0, count);
    // Fresh entries have stored at 0, which the scan uses as its mark for a snapshot not found
    // yet. The table must be reset once before the first group and not between groups.
    m_snapshotPositions.assign(count, SnapshotFilePosition{});
    const auto scan = [&](QFile& groupFile, unsigned int group) {
        return positionsOnly ? ReadSnapshotV1PositionsFromFile(groupFile, group, control, feedback)
                             : ReadSnapshotsV1FromFile(field, groupFile, group, control, feedback);
    };
    // openSnapshotFile has left the file behind its head, so the scan starts at the first record.
    // Files of later groups have no head and are scanned from position 0.
    unsigned int found = scan(file, 0);
    if (control.isCanceled())
        return;
    for (unsigned int group = 1; QFileInfo::exists(GetSnapshotsFileName(group)); ++group)
    {
        QFile groupFile(GetSnapshotsFileName(group));
        // A group that exists but does not open only ends the search; its snapshots are then
        // missing from the count and the test below reports them.
        if (!openRegularFile(groupFile))
            break;
        // The scan refuses indices that are out of range or repeated, so a sum equal to count
        // proves that each index from 0 to count - 1 was found.
        found += scan(groupFile, group);
        if (control.isCanceled())
            return;
    }
    // Every snapshot must have been found once: a file cut at a record boundary would
    // otherwise read as a set with empty snapshots.
    if (found != count)
    {
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Missing snapshots: ") + number(found) +
                                               QStringLiteral(" found but ") + number(count) +
                                               QStringLiteral(" required"));
    }
}

unsigned int C_ParticleFieldSet::ReadSnapshotV1PositionsFromFile(QFile& file, unsigned int group,
                                                                 const RTE::I_ActivityControl& control,
                                                                 RTE::I_ActivityFeedback& feedback) const
{
    // Without a model the scan steps over the particle data and records only positions and counts.
    return scanSnapshotsV1(nullptr, file, group, control, feedback);
}

unsigned int C_ParticleFieldSet::ReadSnapshotsV1FromFile(DataObjects::ParticleFieldManagerV1& field, QFile& file,
                                                         unsigned int group, const RTE::I_ActivityControl& control,
                                                         RTE::I_ActivityFeedback& feedback) const
{
    return scanSnapshotsV1(&field, file, group, control, feedback);
}

// Walks one group file from its current position: a record, then its particles, then the next
// record. A record cannot be found without the counts before it, so the walk fills the table that
// later allows direct seeks.
unsigned int C_ParticleFieldSet::scanSnapshotsV1(DataObjects::ParticleFieldManagerV1* field, QFile& file,
                                                 unsigned int group, const RTE::I_ActivityControl& control,
                                                 RTE::I_ActivityFeedback& feedback) const
{
    const QString failure = corruptSnapshotFileV1Text(group);
    const unsigned int total = static_cast<unsigned int>(m_snapshotPositions.size());
    unsigned int count = 0;
    for (;;)
    {
        // Taken before the record is read, since LoadSnapshotV1 seeks here and reads the record
        // again.
        const qint64 offset = file.pos();
        ParticleSnapshotRecordV1 record;
        const qint64 got = file.read(reinterpret_cast<char*>(&record), SnapshotRecordSizeV1);
        // The only regular end is exactly behind a snapshot. A partial record, or a read error
        // with -1, fails the next test instead of ending the scan.
        if (got == 0)
            break;
        VERIFY_FILE(got == SnapshotRecordSizeV1, file, failure);
        if (control.isCanceled())
            break;
        // The record's index addresses the position table: it must lie inside and name a
        // snapshot not found before.
        const unsigned int index = record.snapshotIndex;
        // Checked across groups too, because the table is shared by them: an index found in group
        // 0 is refused when it turns up again in group 1.
        VERIFY_FILE(index < total && m_snapshotPositions[index].stored == 0, file, failure);
        const unsigned int n = record.particleCount;
        SnapshotFilePosition& position = m_snapshotPositions[index];
        position.stored = 1;
        position.group = group;
        position.snapshotOffset = offset;
        // Old files hold neither scalars nor shapes, so these offsets have no meaning here.
        position.scalarOffset = 0;
        position.shapeOffset = 0;
        position.particleCount = n;
        const auto [seconds, picoseconds] = splitSeconds(record.timeSeconds);
        position.seconds = seconds;
        position.picoseconds = picoseconds;

        // For 1000 particles of 24 bytes this is 24000 bytes, the distance to the next record.
        const unsigned long long required = static_cast<unsigned long long>(n) * ParticleSizeV1;
        if (field == nullptr)
        {
            // Needed before the seek, because QFile can seek past the end of a file without an
            // error. The next read would then return nothing and a truncated snapshot would pass
            // for the regular end.
            VERIFY_FILE(fits(file, n, ParticleSizeV1), file,
                        failure + QStringLiteral(" (reached end of file before last snapshot)"));
            VERIFY_FILE(file.seek(file.pos() + static_cast<qint64>(required)), file,
                        failure + QStringLiteral(" (reached end of file before last snapshot)"));
        }
        else
        {
            VERIFY_FILE(index < field->SnapshotCount(), file, failure);
            const auto shortText = [&](unsigned long long read) {
                return failure + QStringLiteral(" (") + number(read) + QStringLiteral(" bytes read but required  ") +
                       number(required) + QStringLiteral(" bytes)");
            };
            VERIFY_FILE(fits(file, n, ParticleSizeV1), file,
                        shortText(static_cast<unsigned long long>(bytesLeft(file))));
            std::vector<DataObjects::ParticleV1>& particles = field->GetDirectSnapshotAccess(index).particles;
            particles.resize(n);
            // With no particles the read is left out, as the vector may then have no storage to
            // point to.
            const qint64 read = n == 0 ? 0 : file.read(reinterpret_cast<char*>(particles.data()), qint64(required));
            VERIFY_FILE(read >= 0 && static_cast<unsigned long long>(read) == required, file,
                        shortText(static_cast<unsigned long long>(std::max<qint64>(read, 0))));
        }
        ++count;
        feedback.reportProgress(total == 0 ? 100.0 : 100.0 * count / total);
    }
    return count;
}

void C_ParticleFieldSet::LoadSnapshotV1(DataObjects::ParticleSnapshotV1& snapshot, unsigned int index) const
{
    RTE_VERIFY(index < m_snapshotPositions.size(), QStringLiteral("Invalid snapshot index"));
    const SnapshotFilePosition& position = m_snapshotPositions[index];
    // No test of the stored mark is needed: ReadSnapshotsV1 lets a load succeed only when each
    // snapshot was found.
    const unsigned int group = position.group;
    QFile file(GetSnapshotsFileName(group));
    VERIFY_FILE(openRegularFile(file), file, QStringLiteral("Can't open snapshot file #") + number(group));
    const QString failure = corruptSnapshotFileV1Text(index);
    VERIFY_FILE(seekTo(file, position.snapshotOffset), file, failure);
    ParticleSnapshotRecordV1 record;
    VERIFY_FILE(readRecord(file, record), file, failure);
    const unsigned int n = record.particleCount;
    // The file is opened anew for each load and may have changed since the scan. The count must
    // still be the one recorded then, since the memory managers were given it.
    VERIFY_FILE(n == position.particleCount, file, failure);
    const unsigned long long required = static_cast<unsigned long long>(n) * ParticleSizeV1;
    const auto shortText = [&](unsigned long long read) {
        return failure + QStringLiteral(" (") + number(read) + QStringLiteral(" bytes read but required ") +
               number(required) + QStringLiteral(" bytes)");
    };
    VERIFY_FILE(fits(file, n, ParticleSizeV1), file, shortText(static_cast<unsigned long long>(bytesLeft(file))));
    // Comes before the return for n == 0, so that particles from an earlier load are removed in
    // that case too.
    snapshot.particles.resize(n);
    if (n == 0)
        return;
    const qint64 read = file.read(reinterpret_cast<char*>(snapshot.particles.data()), static_cast<qint64>(required));
    if (read < 0 || static_cast<unsigned long long>(read) != required)
    {
        // Leaves no half-read particles in the snapshot when the load fails.
        snapshot.particles.clear();
        throwFileFailed(file, shortText(static_cast<unsigned long long>(std::max<qint64>(read, 0))));
    }
}

void C_ParticleFieldSet::LoadSnapshotConvertedFromV1(DataObjects::ParticleSnapshot& snapshot, unsigned int rawIndex,
                                                     const std::vector<bool>& /*activeScalars*/,
                                                     bool /*shapesActive*/) const
{
    // A snapshot that already has particles is not converted twice. The remaining tests cover a
    // model that was released and an index outside it, and leave the snapshot empty.
    if (!snapshot.empty() || !m_fieldV1 || rawIndex >= m_fieldV1->SnapshotCount())
        return;
    const DataObjects::ParticleFieldManagerV1& model = *m_fieldV1;
    // The old model keeps a snapshot marked loaded after ClearSnapshot: load it again
    // explicitly, so that a converted snapshot the field unloaded comes back whole.
    model.LoadSnapshot(rawIndex);
    // A reference into the model, valid only until ClearSnapshot at the end; everything needed
    // from it is copied before.
    const DataObjects::ParticleSnapshotV1& old = model.GetSnapshotFromMemoryManager(rawIndex);
    const unsigned int n = static_cast<unsigned int>(old.particles.size());
    const unsigned long long trackCount = model.TrackCount();
    // The particles are collected aside and moved over at the end, so an exception during the
    // conversion leaves the snapshot empty and a later call can try again.
    std::vector<DataObjects::Particle> particles;
    particles.reserve(n);
    for (const DataObjects::ParticleV1& oldParticle : old.particles)
    {
        DataObjects::Particle particle(oldParticle.GetPosition(), oldParticle.GetIntensity());
        const unsigned long long t = oldParticle.GetTrackIndex();
        // An index at or beyond the track count means that the particle belongs to no track; it
        // then gets no track id and no neighbours.
        if (t < trackCount)
        {
            const DataObjects::ParticleTrackV1& track = model.GetTrack(t);
            // For a track from snapshot 3 to 7, the particle in snapshot 3 gets only a next index,
            // in 5 both the index in 4 and in 6, and in 7 only a previous one. The comparison also
            // guarantees that rawIndex is at least 1, so rawIndex - 1 cannot wrap.
            if (track.GetFirstSnapshotIndex() < rawIndex)
                particle.SetPreviousParticleIndex(track.GetParticleIndexInSnapshot(rawIndex - 1));
            if (rawIndex < track.GetLastSnapshotIndex())
                particle.SetNextParticleIndex(track.GetParticleIndexInSnapshot(rawIndex + 1));
            particle.SetTrackId(t);
        }
        particles.push_back(particle);
    }
    snapshot.resize(n, true);
    std::copy(particles.begin(), particles.end(), snapshot.data());
    // The old particles are released once converted, so that a snapshot is not held in both
    // models.
    model.ClearSnapshot(rawIndex);
}
} // namespace SetApi
