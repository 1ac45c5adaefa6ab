#include "Core/Sets/ReaderWriter/StreamSetTools.h"

#include "Core/Common/Exception.h"

// Placeholder bodies until the implementation lands.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace SetApi::Private
{
void storeAttributesContainerIntoAttributeSink(const DataObjects::AttributesContainer& attributes,
                                               RTE::I_AttributesSink& sink)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("storeAttributesContainerIntoAttributeSink"));
}
} // namespace SetApi::Private
