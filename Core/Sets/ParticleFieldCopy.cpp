#include "Core/Sets/ParticleFieldCopy.h"

#include "Core/Common/Exception.h"

// Placeholder bodies until the implementation lands.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace SetApi
{
void copyParticleFields(const DataObjects::ParticleField& field, const RTE::IndexRange& range,
                        C_ParticleFieldSet& set, const RTE::I_ActivityControl& control,
                        RTE::I_ActivityFeedback& feedback)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("copyParticleFields"));
}
} // namespace SetApi
