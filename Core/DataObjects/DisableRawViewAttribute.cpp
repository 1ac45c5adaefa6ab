/*
 * Sets and tests a named marker in the attributes of a vector buffer or a BufferApi buffer. The
 * test asks only whether the name is present, so a stored 0 would count as disabled just like the
 * 1 written here.
 */
#include "Core/DataObjects/DisableRawViewAttribute.h"

#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/VectorBuffer.h"

const std::string DisableRawViewAndBgImage = "_DisableRawViewAndBgImage";

namespace DataObjects
{
bool IsRawViewAndBgImageDisabled(const Attributes& attributes)
{
    return attributes.contains(DisableRawViewAndBgImage);
}

bool IsRawViewAndBgImageDisabled(const VectorBuffer& buffer)
{
    return IsRawViewAndBgImageDisabled(buffer.GetGlobalAttributes());
}

void AddDisableRawViewAndBgImageAttribute(VectorBuffer& buffer)
{
    buffer.GetGlobalAttributes().setAV(DisableRawViewAndBgImage, AttributeValue(1));
}

void AddDisableRawViewAndBgImageAttribute(BufferApi::I_Buffer& buffer)
{
    BufferAttributes(buffer).setAttribute(Attribute(DisableRawViewAndBgImage, AttributeValue(1)));
}
} // namespace DataObjects
