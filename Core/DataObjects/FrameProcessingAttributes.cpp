#include "Core/DataObjects/FrameProcessingAttributes.h"

#include "Core/DataObjects/Attributes.h"

#include <string>
#include <vector>

namespace DataObjects
{
namespace
{
const std::string realFrameSizeName = "RealFrameSize";
}

Math::Size2T<unsigned int> GetRealFrameSize(const Attributes& attributes, const Math::Size2T<unsigned int>& fallback)
{
    const AttributeValue value = attributes.attributeValue(realFrameSizeName);
    if (!value.IsList<int>())
        return fallback;
    const std::vector<int> list = value.value<std::vector<int>>();
    if (list.size() < 2)
        return fallback;
    return Math::Size2T<unsigned int>(static_cast<unsigned int>(list[0]), static_cast<unsigned int>(list[1]));
}

void setRealFrameSize(Attributes& attributes, const Math::Size2T<unsigned int>& size)
{
    attributes.setValue(realFrameSizeName,
                        std::vector<int>{static_cast<int>(size.width), static_cast<int>(size.height)});
}
} // namespace DataObjects
