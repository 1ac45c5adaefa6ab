#include "Core/Sets/ExtractPlaneFromBuffer.h"

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"

namespace SetApi
{
std::unique_ptr<DataObjects::ImageVariant> ExtractPlaneFromImageBufferVariant(
    const DataObjects::ImageBufferVariant& buffer, unsigned int frame, unsigned int plane)
{
    return buffer.getFrame(frame).getPlane(plane).CreateCopy();
}
} // namespace SetApi
