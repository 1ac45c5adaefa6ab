// Adding and removing per-particle scalars of a stored particle-field set: only the files
// of the scalar, "scales.xml" and "info.bin" change (and, for a set stored without
// scalars, the scalar offsets of "snapshotpositions.bin").

#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/ParticleFieldSetRecords.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"
#include "Utils/LinearScale.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <bit>
#include <functional>
#include <map>
#include <set>

namespace SetApi
{
static_assert(std::endian::native == std::endian::little, "scalar values are written as they lie in memory");

namespace
{
//! The scalar files of one new scalar, one per group, opened when first needed; a file
//! met for the first time is truncated, so that nothing left from an earlier scalar of
//! that number stays in it.
class NewScalarFiles
{
public:
    explicit NewScalarFiles(std::function<QString(unsigned int)> name) : m_name(std::move(name)) {}

    //! Writes the values at the offset, with zero bytes before it where the file is shorter.
    void write(unsigned int group, qint64 offset, const std::vector<float>& values)
    {
        QFile& file = open(group);
        errno = 0;
        const qint64 size = file.size();
        if (size < offset)
        {
            const QByteArray zeros(static_cast<qsizetype>(offset - size), '\0');
            if (!file.seek(size) || file.write(zeros) != zeros.size())
                fail(file);
        }
        const auto bytes = static_cast<qint64>(values.size() * sizeof(float));
        if (!file.seek(offset) || file.write(reinterpret_cast<const char*>(values.data()), bytes) != bytes)
            fail(file);
    }

    void close()
    {
        if (!m_file.isOpen())
            return;
        errno = 0;
        const bool flushed = m_file.flush();
        m_file.close();
        if (!flushed || m_file.error() != QFileDevice::NoError)
            fail(m_file);
    }

private:
    QFile& open(unsigned int group)
    {
        if (m_file.isOpen() && m_group == group)
            return m_file;
        close();
        m_group = group;
        m_file.setFileName(m_name(group));
        QIODevice::OpenMode mode = QIODevice::ReadWrite;
        if (m_opened.insert(group).second)
            mode |= QIODevice::Truncate;
        errno = 0;
        if (!m_file.open(mode))
            fail(m_file);
        return m_file;
    }

    //! The file that could not be written, with the system's error number of the failure
    //! (EIO when the system gave none).
    [[noreturn]] static void fail(const QFile& file)
    {
        const int code = errno != 0 ? errno : EIO;
        RTE_THROW(RTE::FileVerificationFailed, QStringLiteral("Can't write scalar data into file ") + file.fileName(),
                  file.fileName(), code);
    }

    std::function<QString(unsigned int)> m_name;
    QFile m_file;
    unsigned int m_group = 0;
    std::set<unsigned int> m_opened;
};
} // namespace

void C_ParticleFieldSet::AddParticleScalar(const QString& name, const Hn::LinearScale& scale,
                                           std::function<void(unsigned int, unsigned int, std::vector<float>&)> fill)
{
    RTE::DummyActivityControl control;
    const std::shared_ptr<DataObjects::ParticleField> field = LoadParticleField(control, nullptr);

    ParticleFieldInfo_Version2 info = ReadInfoV2();
    const unsigned int scalar = info.scalarCount;

    const unsigned int perBlock = field->SnapshotsPerBlockCount();
    const unsigned int snapshotCount = field->BlockCount() * perBlock;
    if (m_snapshotPositions.size() < snapshotCount)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Corrupt snapshot position file of set ") + m_path);

    // A set stored without scalars has scalar offset 0 in every record: the new values are
    // laid out per group in raw order, and the records learn where they lie.
    const bool assignOffsets = scalar == 0;
    std::map<unsigned int, qint64> groupEnd;

    NewScalarFiles files([this, scalar](unsigned int group) { return GetScalarFileName(scalar, group); });
    std::vector<float> values;
    for (unsigned int block = 0; block < field->BlockCount(); ++block)
    {
        for (unsigned int indexInBlock = 0; indexInBlock < perBlock; ++indexInBlock)
        {
            SnapshotFilePosition& position = m_snapshotPositions[indexInBlock + block * perBlock];
            // Copies: the packed record's members must not be bound to references.
            const unsigned int n = position.particleCount;
            const unsigned int group = position.group;
            values.assign(n, 0.0f);
            fill(block, indexInBlock, values);
            // Exactly n values belong to the snapshot: more would overwrite the values of
            // another snapshot, a shorter list is completed with zeros.
            values.resize(n, 0.0f);

            if (assignOffsets)
            {
                qint64& end = groupEnd[group];
                position.scalarOffset = end;
                end += static_cast<qint64>(n) * static_cast<qint64>(sizeof(float));
            }
            if (n != 0)
                files.write(group, position.scalarOffset, values);
        }
    }
    files.close();
    if (assignOffsets)
        WriteSnapshotPositionFile();

    std::vector<Hn::LinearScale> scales = field->m_scalarScales;
    scales.push_back(scale);
    std::vector<QString> names = field->m_scalarNames;
    names.push_back(name);
    WriteScales(field->m_scaleX, field->m_scaleY, field->m_scaleZ, field->m_scaleI, scales, names);

    ++info.scalarCount;
    WriteInfo(info);
}

void C_ParticleFieldSet::RemoveParticleScalar(unsigned int scalarIndex)
{
    RTE::DummyActivityControl control;
    const std::shared_ptr<DataObjects::ParticleField> field = LoadParticleField(control, nullptr);
    const unsigned int scalarCount = field->ScalarsCount();
    if (scalarIndex >= scalarCount)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Scalar index out of range"));

    ParticleFieldInfo_Version2 info = ReadInfoV2();
    --info.scalarCount;
    WriteInfo(info);

    std::vector<Hn::LinearScale> scales = field->m_scalarScales;
    std::vector<QString> names = field->m_scalarNames;
    if (scalarIndex < scales.size())
        scales.erase(scales.begin() + scalarIndex);
    if (scalarIndex < names.size())
        names.erase(names.begin() + scalarIndex);
    WriteScales(field->m_scaleX, field->m_scaleY, field->m_scaleZ, field->m_scaleI, scales, names);

    for (unsigned int group = 0;; ++group)
    {
        const QString removed = GetScalarFileName(scalarIndex, group);
        if (!QFile::exists(removed))
            break;
        if (!QFile::remove(removed))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't remove file ") + removed);
        for (unsigned int scalar = scalarIndex; scalar + 1 < scalarCount; ++scalar)
        {
            const QString from = GetScalarFileName(scalar + 1, group);
            if (!QFile::rename(from, GetScalarFileName(scalar, group)))
                RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't rename file ") + from);
        }
    }
}
} // namespace SetApi
