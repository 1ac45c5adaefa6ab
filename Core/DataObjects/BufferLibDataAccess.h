#pragma once

// The conversions between the buffer model and the image data objects, in one header:
// scale and mask views on frames, and image data, images, image volumes and image buffers
// from planes, frames and buffers.

#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ImageDataFromBuffer.h"
#include "Core/DataObjects/ImageFromBuffer.h"
#include "Core/DataObjects/ImageVolumeFromFrame.h"
#include "Core/DataObjects/LinearScaleFromBufferScale.h"
#include "Core/DataObjects/MaskFromBuffer.h"

namespace DataObjects::Private
{
//! The memory of plane z of the frame's "PIXEL" component as values of T, still the
//! plane's. RTE::VerificationFailed "Z-Plane for given frame not valid" when there is no
//! plane z, "Pixel-plane of given frame has not the required type" when it holds another type.
template <typename T>
T* GetPixelPlaneRawPointer(const BufferApi::I_FrameImage& frame, unsigned int z)
{
    BufferApi::I_PlaneBase* plane = frame.GetComponent(BufferApi::I_FrameImage::COMPONENT_PIXEL)->GetPlane(z);
    if (plane == nullptr)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Z-Plane for given frame not valid"));
    if (!BufferApi::IsOfType<T>(*plane))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Pixel-plane of given frame has not the required type"));
    return static_cast<T*>(plane->GetDataPointer());
}
} // namespace DataObjects::Private
