// The image-buffer and RGB-buffer steps of the set layer's IM7 writer.

#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"

#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/RGBImageBuffer.h"

namespace SetApi
{
bool StoreBufferLibFile::storeImageBufferVariant(const DataObjects::ImageBufferVariant&)
{
    setError(QStringLiteral("Not written yet."), false);
    return false;
}

bool StoreBufferLibFile::storeRGBImageBuffer(const DataObjects::RGBImageBuffer&)
{
    setError(QStringLiteral("Not written yet."), false);
    return false;
}

bool StoreBufferLibFile::storeAttributeBlock(const std::vector<FrameScales>&, const DataObjects::Attributes&,
                                             const std::vector<const DataObjects::Attributes*>&)
{
    return false;
}
} // namespace SetApi
