#pragma once

// Copying a range of blocks of a particle field into a new particle-field set, with the
// tracks rebuilt for the range.

#include "Core/Common/WexbaseExport.h"

namespace DataObjects
{
class ParticleField;
}

namespace RTE
{
class IndexRange;
class I_ActivityControl;
class I_ActivityFeedback;
} // namespace RTE

namespace SetApi
{
class C_ParticleFieldSet;

//! Copies the blocks of the range into the set, which must be created for writing and not
//! written yet, and closes the set.
WEXBASE_EXPORT void copyParticleFields(const DataObjects::ParticleField& field, const RTE::IndexRange& range,
                                       C_ParticleFieldSet& set, const RTE::I_ActivityControl& control,
                                       RTE::I_ActivityFeedback& feedback);
} // namespace SetApi
