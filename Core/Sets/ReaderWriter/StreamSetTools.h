#pragma once

#include "Core/Common/WexbaseExport.h"

namespace DataObjects
{
class AttributesContainer;
}

namespace RTE
{
class I_AttributesSink;
}

namespace SetApi::Private
{
//! Copies every attribute of the container into the sink, in the container's order,
//! leaving out the set layer's bookkeeping attributes.
WEXBASE_EXPORT void storeAttributesContainerIntoAttributeSink(const DataObjects::AttributesContainer& attributes,
                                                              RTE::I_AttributesSink& sink);
} // namespace SetApi::Private
