#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/ParticleFieldSetRecords.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/DataObjects/ParticleFieldManagerV1.h"
#include "Utils/LinearScale.h"

// Placeholder bodies until the implementation lands.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace SetApi
{
void C_ParticleFieldSet::Store(const QString& path, const DataObjects::ParticleField& field,
                               unsigned long long maxSnapshotFileSize)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("Store"));
}

void C_ParticleFieldSet::Store(const QString& path, const DataObjects::ParticleFieldManagerV1& field,
                               unsigned long long maxSnapshotFileSize)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("Store"));
}

void C_ParticleFieldSet::WriteParticleField(const DataObjects::ParticleField& field,
                                            unsigned long long maxSnapshotFileSize)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteParticleField"));
}

void C_ParticleFieldSet::WriteParticleField(const DataObjects::ParticleFieldManagerV1& field,
                                            unsigned long long maxSnapshotFileSize)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteParticleField"));
}

void C_ParticleFieldSet::WriteParticleFieldCommon(const DataObjects::ParticleField& field,
                                                  unsigned long long maxSnapshotFileSize, bool delayed)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteParticleFieldCommon"));
}

void C_ParticleFieldSet::WriteParticleFieldWithDelayedSnapshotStorage(const DataObjects::ParticleField& field,
                                                                      unsigned long long maxSnapshotFileSize)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteParticleFieldWithDelayedSnapshotStorage"));
}

void C_ParticleFieldSet::WriteParticleFieldSnapshot(unsigned int blockIndex, unsigned int indexInBlock)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteParticleFieldSnapshot"));
}

void C_ParticleFieldSet::FinishParticleFieldWriter(unsigned int blockCount)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("FinishParticleFieldWriter"));
}

void C_ParticleFieldSet::CreateSnapshotFiles(const DataObjects::ParticleField& field,
                                             unsigned long long maxSnapshotFileSize)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("CreateSnapshotFiles"));
}

void C_ParticleFieldSet::writeSnapshotFileHeader(unsigned int snapshotCount)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("writeSnapshotFileHeader"));
}

void C_ParticleFieldSet::WriteSnapshotData(const DataObjects::ParticleField& field, unsigned int rawIndex)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteSnapshotData"));
}

void C_ParticleFieldSet::WriteSnapshotDataToFiles(const DataObjects::ParticleSnapshot& snapshot, unsigned int rawIndex)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteSnapshotDataToFiles"));
}

void C_ParticleFieldSet::CloseSnapshotFiles()
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("CloseSnapshotFiles"));
}

void C_ParticleFieldSet::WriteSnapshotPositionFile() const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteSnapshotPositionFile"));
}

void C_ParticleFieldSet::ShrinkSnapshotCountInHeader(const DataObjects::ParticleField& field, unsigned int blockCount)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ShrinkSnapshotCountInHeader"));
}

bool C_ParticleFieldSet::isSnapshotStored(unsigned int rawIndex) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("isSnapshotStored"));
}

void C_ParticleFieldSet::removeFirstSnapshotPositions(unsigned int count)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("removeFirstSnapshotPositions"));
}

void C_ParticleFieldSet::WriteSnapshotsV1(const DataObjects::ParticleFieldManagerV1& field,
                                          unsigned long long maxSnapshotFileSize)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteSnapshotsV1"));
}

void C_ParticleFieldSet::closeDelayedWrite()
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("closeDelayedWrite"));
}
} // namespace SetApi
