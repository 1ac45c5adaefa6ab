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
void C_ParticleFieldSet::WriteTracks(const DataObjects::ParticleField& field, unsigned long long maxFileSize) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteTracks"));
}

void C_ParticleFieldSet::ReadTracks(DataObjects::ParticleField& field, const RTE::I_ActivityControl& control) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadTracks"));
}

void C_ParticleFieldSet::WriteTracksV1(const DataObjects::ParticleFieldManagerV1& field, unsigned long long maxFileSize) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteTracksV1"));
}

void C_ParticleFieldSet::ReadTracksV1(DataObjects::ParticleFieldManagerV1& field, const RTE::I_ActivityControl& control) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadTracksV1"));
}

bool C_ParticleFieldSet::ReadTrackInfoByVersion(QFile& file, ParticleTrackInfo& record, int version) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadTrackInfoByVersion"));
}

void C_ParticleFieldSet::ConvertTracksFromV1(DataObjects::ParticleFieldManagerV1& oldField, DataObjects::ParticleField& field, const RTE::I_ActivityControl& control) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ConvertTracksFromV1"));
}

void C_ParticleFieldSet::WriteScales(const Hn::LinearScale& x, const Hn::LinearScale& y, const Hn::LinearScale& z, const Hn::LinearScale& intensity, const std::vector<Hn::LinearScale>& scalarScales, const std::vector<QString>& scalarNames) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteScales"));
}

void C_ParticleFieldSet::ReadScales(Hn::LinearScale& x, Hn::LinearScale& y, Hn::LinearScale& z, Hn::LinearScale& intensity, std::vector<Hn::LinearScale>& scalarScales, std::vector<QString>& scalarNames) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadScales"));
}

void C_ParticleFieldSet::WriteAttributes(const DataObjects::Attributes& attributes) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteAttributes"));
}

void C_ParticleFieldSet::WriteBlockAttributes(const DataObjects::ParticleField& field) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteBlockAttributes"));
}

void C_ParticleFieldSet::ReadAttributes(DataObjects::Attributes& attributes, unsigned int index) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadAttributes"));
}

void C_ParticleFieldSet::ReadBlockAttributes(DataObjects::ParticleField& field) const
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadBlockAttributes"));
}

void C_ParticleFieldSet::AppendGlobalAttributes(const QString& path, DataObjects::Attributes& attributes)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("AppendGlobalAttributes"));
}

void C_ParticleFieldSet::AppendBlockAttributes(const QString& path, unsigned int block, DataObjects::Attributes& attributes)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("AppendBlockAttributes"));
}
} // namespace SetApi
