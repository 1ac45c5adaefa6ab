/*
 * Finds Bayer planes in an image buffer and turns such a buffer into float intensities. The
 * conversion goes through frames and planes in order, builds a volume from the planes of each
 * frame and finally the buffer from the volumes.
 */
#include "Core/DataObjects/BayerIntensityBuffer.h"

#include "Core/Common/Attr.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/RGBImageConversion.h"

#include <utility>
#include <vector>

namespace DataObjects
{
bool BufferContainsBayerRGBBuffer(const ImageBufferVariant& buffer)
{
    return hasBayerPatternImage(buffer);
}

ImageBuffer<float> BayerRGBBufferToImageBuffer(const ImageBufferVariant& buffer)
{
    std::vector<ImageVolume<float>> volumes;
    volumes.reserve(buffer.getFrameCount());
    for (unsigned int f = 0; f < buffer.getFrameCount(); ++f)
    {
        const ImageVolumeVariant& frame = buffer.getFrame(f);
        std::vector<Image<float>> planes;
        planes.reserve(frame.GetDepth());
        for (unsigned int z = 0; z < frame.GetDepth(); ++z)
        {
            const ImageVariant& plane = frame.getPlane(z);
            // The choice is made for each plane, so one frame may mix mosaics with ordinary
            // planes.
            if (isBayerPatternImage(plane))
                planes.push_back(createRGBImageFromImage(plane).IntensityImage());
            else
                planes.push_back(CreateImageCopyOfType<float>(plane, true));
        }
        ImageVolume<float> volume(std::move(planes));
        // The planes are plain intensities now; an attribute left behind would go on describing
        // them as a mosaic.
        volume.GetAttributes().remove(Attr::rgbFrame);
        volumes.push_back(std::move(volume));
    }
    return ImageBuffer<float>(std::move(volumes), AttributesContainer(buffer.GetGlobalAttributes()));
}
} // namespace DataObjects
