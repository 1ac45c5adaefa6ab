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
std::shared_ptr<DataObjects::ParticleField> C_ParticleFieldSet::LoadParticleField(
    const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback* feedback) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("LoadParticleField"));
}

void C_ParticleFieldSet::LoadParticleFieldV1(const RTE::I_ActivityControl& control,
                                             RTE::I_ActivityFeedback& feedback) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("LoadParticleFieldV1"));
}

void C_ParticleFieldSet::ReadSnapshots(DataObjects::ParticleField& field, bool positionsOnly,
                                       const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadSnapshots"));
}

unsigned int C_ParticleFieldSet::ReadSnapshotsFromFile(DataObjects::ParticleField& field, QFile& snapshotFile,
                                                       std::vector<QFile>& scalarFiles, QFile& shapeFile,
                                                       unsigned int group, const RTE::I_ActivityControl& control,
                                                       RTE::I_ActivityFeedback& feedback) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadSnapshotsFromFile"));
}

void C_ParticleFieldSet::LoadSnapshot(DataObjects::ParticleSnapshot& snapshot, unsigned int rawIndex,
                                      const std::vector<bool>& activeScalars, bool shapesActive) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("LoadSnapshot"));
}

void C_ParticleFieldSet::LoadSnapshotFromFile(DataObjects::ParticleSnapshot& snapshot, QFile& file,
                                              unsigned int group) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("LoadSnapshotFromFile"));
}

void C_ParticleFieldSet::LoadParticleScalarsFromFile(DataObjects::ParticleSnapshot& snapshot,
                                                     std::vector<QFile>& scalarFiles, unsigned int group) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("LoadParticleScalarsFromFile"));
}

void C_ParticleFieldSet::LoadParticleShapesFromFile(DataObjects::ParticleSnapshot& snapshot, QFile& file,
                                                    unsigned int group) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("LoadParticleShapesFromFile"));
}

void C_ParticleFieldSet::ReadSnapshotsV1(DataObjects::ParticleFieldManagerV1& field, bool positionsOnly,
                                         const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadSnapshotsV1"));
}

unsigned int C_ParticleFieldSet::ReadSnapshotV1PositionsFromFile(QFile& file, unsigned int group,
                                                                 const RTE::I_ActivityControl& control,
                                                                 RTE::I_ActivityFeedback& feedback) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadSnapshotV1PositionsFromFile"));
}

unsigned int C_ParticleFieldSet::ReadSnapshotsV1FromFile(DataObjects::ParticleFieldManagerV1& field, QFile& file,
                                                         unsigned int group, const RTE::I_ActivityControl& control,
                                                         RTE::I_ActivityFeedback& feedback) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadSnapshotsV1FromFile"));
}

void C_ParticleFieldSet::LoadSnapshotV1(DataObjects::ParticleSnapshotV1& snapshot, unsigned int index) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("LoadSnapshotV1"));
}

void C_ParticleFieldSet::LoadSnapshotConvertedFromV1(DataObjects::ParticleSnapshot& snapshot, unsigned int rawIndex,
                                                     const std::vector<bool>& activeScalars, bool shapesActive) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("LoadSnapshotConvertedFromV1"));
}
} // namespace SetApi
