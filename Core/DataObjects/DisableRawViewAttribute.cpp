#include "Core/DataObjects/DisableRawViewAttribute.h"

#include "Core/DataObjects/BufferAttributes.h"

const std::string DisableRawViewAndBgImage = "_DisableRawViewAndBgImage";

namespace DataObjects
{
bool IsRawViewAndBgImageDisabled(const Attributes& attributes)
{
    return attributes.contains(DisableRawViewAndBgImage);
}

void AddDisableRawViewAndBgImageAttribute(BufferApi::I_Buffer& buffer)
{
    BufferAttributes(buffer).setAttribute(Attribute(DisableRawViewAndBgImage, AttributeValue(1)));
}
} // namespace DataObjects
