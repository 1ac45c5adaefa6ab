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
void C_ParticleFieldSet::AddParticleScalar(const QString& name, const Hn::LinearScale& scale,
                                           std::function<void(unsigned int, unsigned int, std::vector<float>&)> fill)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("AddParticleScalar"));
}

void C_ParticleFieldSet::RemoveParticleScalar(unsigned int scalarIndex)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("RemoveParticleScalar"));
}
} // namespace SetApi
