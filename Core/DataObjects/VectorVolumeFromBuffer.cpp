#include "Core/DataObjects/VectorVolumeFromBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorFieldFromBuffer.h"
#include "Core/DataObjects/VectorVolume.h"

#include <memory>
#include <vector>

namespace DataObjects
{
namespace
{
BufferApi::I_FrameVector& VectorFrame(const BufferApi::I_Buffer& buffer, unsigned int frameIndex)
{
    if (frameIndex >= buffer.GetFrameCount())
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("frameIndex"));
    auto* frame = dynamic_cast<BufferApi::I_FrameVector*>(buffer.GetFrame(frameIndex));
    if (frame == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Buffer contains no vector-frame(s)"));
    return *frame;
}
} // namespace

VectorVolume GetVectorVolume(BufferApi::I_FrameVector& frame)
{
    std::vector<std::shared_ptr<VectorField>> planes;
    planes.reserve(frame.GetSizeZ());
    for (unsigned int z = 0; z < frame.GetSizeZ(); ++z)
        planes.push_back(std::make_shared<VectorField>(GetVectorField(frame, z, false)));
    // The volume gives a one-plane frame grid z 1 whatever the frame holds.
    return VectorVolume(planes, frame.GetVectorGridZ());
}

VectorVolume GetVectorVolume(BufferApi::I_Buffer& buffer, unsigned int frameIndex)
{
    return GetVectorVolume(VectorFrame(buffer, frameIndex));
}

VectorVolume GetVectorVolume(const BufferApi::I_Buffer& buffer, unsigned int frameIndex)
{
    return GetVectorVolume(VectorFrame(buffer, frameIndex));
}

VectorVolume GetVectorVolume(const BufferApi::I_FrameVector& frame)
{
    // A view: the promise not to write through it is the caller's.
    return GetVectorVolume(const_cast<BufferApi::I_FrameVector&>(frame));
}
} // namespace DataObjects
