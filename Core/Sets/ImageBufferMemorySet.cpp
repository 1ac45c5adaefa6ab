/*
 * Answers reads from image buffers held in memory. Each method fetches its buffer through
 * element(index), which rejects a bad index or a null entry before anything here touches the
 * buffer. It then builds a result of its own: a converted buffer, a copy, one extracted plane or a
 * short description of the layout. Nothing is kept between calls, so results do not depend on the
 * order of reads.
 */
#include "Core/Sets/ImageBufferMemorySet.h"

#include "Core/Sets/ExtractPlaneFromBuffer.h"

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferToBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageToBuffer.h"
#include "Core/DataObjects/ImageVolume.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"

namespace SetApi
{
ImageBufferMemorySet::ImageBufferMemorySet() : BufferMemorySetBase(SET_TYPE_ID_IMAGE) {}

ImageBufferMemorySet::~ImageBufferMemorySet() = default;

std::unique_ptr<BufferApi::I_Buffer> ImageBufferMemorySet::LoadBuffer(unsigned int index) const
{
    return DataObjects::CreateBufferFromImageBuffer(element(index), true);
}

std::unique_ptr<DataObjects::Variant> ImageBufferMemorySet::load(unsigned int index) const
{
    return element(index).CreateCopy();
}

std::unique_ptr<DataObjects::ImageVariant> ImageBufferMemorySet::loadPlane(unsigned int index, unsigned int frame,
                                                                           unsigned int plane) const
{
    const DataObjects::ImageBufferVariant& buffer = element(index);
    // Has to come before the depth check, which already calls getFrame(frame). With 2 frames, 0
    // and 1 pass and 2 is refused.
    if (frame >= buffer.getFrameCount())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Frame %1 does not exist (the buffer has %2 frames)")
                                               .arg(frame)
                                               .arg(buffer.getFrameCount()));
    if (plane >= buffer.getFrame(frame).GetDepth())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("z-plane does not exist"));
    return ExtractPlaneFromImageBufferVariant(buffer, frame, plane);
}

DataObjects::BufferStructureInformation ImageBufferMemorySet::GetBufferStructureInformation(unsigned int index) const
{
    const DataObjects::ImageBufferVariant& buffer = element(index);
    if (buffer.getFrameCount() == 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set index %1 holds a buffer without frames").arg(index));
    // Frame 0 stands for the whole buffer: later frames of another size or type do not show in the
    // result.
    const DataObjects::ImageVolumeVariant& frame = buffer.getFrame(0);
    DataObjects::BufferStructureInformation info;
    info.frameCount = buffer.getFrameCount();
    info.width = frame.GetWidth();
    info.height = frame.GetHeight();
    info.depth = frame.GetDepth();
    // A frame of depth 0 has no plane 0 to ask, so dataType then keeps its default.
    if (frame.GetDepth() > 0)
        info.dataType = DataObjects::GetImageDataType(frame.getPlane(0));
    info.isImage = true;
    info.isVector = false;
    info.is3Component = false;
    info.hasMask = true;
    return info;
}

I_Set::E_SetType ImageBufferMemorySet::GetSetType() const
{
    return SET_TYPE_IMAGE;
}

} // namespace SetApi
