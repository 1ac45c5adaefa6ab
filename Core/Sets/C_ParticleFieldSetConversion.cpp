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
void C_ParticleFieldSet::ConvertParticleFieldSetFromOldToRecentVersion(const QString& oldPath, const QString& newPath, const Math::BoundingBoxT<double>& volumeBounds)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ConvertParticleFieldSetFromOldToRecentVersion"));
}
} // namespace SetApi
