#include "Core/DataObjects/VectorVolumeFromBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorFieldFromBuffer.h"
#include "Core/DataObjects/VectorFrameComponents.h"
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

//! The plane objects of a large frame lie far apart in memory, each a cache and TLB miss
//! away, and every view reads each of them once: asking for all of them before the views
//! are made lets those misses overlap instead of following one another.
void PrefetchPlanes(const BufferApi::I_Frame& frame, unsigned int depth)
{
    const int components = frame.GetComponentCount();
    for (int c = 0; c < components; ++c)
        if (const BufferApi::I_Component* component = frame.GetComponent(c))
            for (unsigned int z = 0; z < depth; ++z)
                if (const BufferApi::I_PlaneBase* plane = component->GetPlane(z))
                {
                    // An object may straddle two cache lines; its members sit in both.
                    __builtin_prefetch(plane);
                    __builtin_prefetch(reinterpret_cast<const char*>(plane) + 64);
                }
}
} // namespace

VectorVolume GetVectorVolume(BufferApi::I_FrameVector& frame)
{
    PrefetchPlanes(frame, frame.GetSizeZ());
    const Private::VectorFrameComponents components(frame);
    const Private::VectorFrameShares shares(frame);
    std::vector<std::shared_ptr<VectorField>> planes;
    planes.reserve(frame.GetSizeZ());
    for (unsigned int z = 0; z < frame.GetSizeZ(); ++z)
        planes.push_back(std::make_shared<VectorField>(Private::GetVectorField(frame, z, false, components, &shares)));
    // The volume gives a one-plane frame grid z 1 whatever the frame holds.
    return Private::VolumeOfFramePlanes(std::move(planes), frame.GetVectorGridZ());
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
