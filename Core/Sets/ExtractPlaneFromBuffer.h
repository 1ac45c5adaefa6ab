#pragma once

// One plane of one frame of a buffer or image buffer as an image of its own.

#include "Core/Common/WexbaseExport.h"

#include <memory>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
class ImageBufferVariant;
class ImageVariant;
} // namespace DataObjects

namespace SetApi
{
//! A deep copy (pixels, mask, scales, attributes, scalar fields) of plane `plane` of
//! frame `frame`, independent of the buffer, which is released before the return. A null
//! buffer throws RTE::VerificationFailed "Buffer is NULL"; a frame beyond the buffer or no
//! image frame "Frame type is not an image.", a plane beyond the frame's depth "Z-Plane
//! for given frame not valid".
WEXBASE_EXPORT std::unique_ptr<DataObjects::ImageVariant> ExtractPlaneFromBuffer(
    std::unique_ptr<BufferApi::I_Buffer> buffer, unsigned int frame, unsigned int plane);

//! A deep copy (pixels, mask, scales, attributes, scalar fields) of plane `plane` of
//! frame `frame`, independent of the buffer. The indices must lie within the buffer.
WEXBASE_EXPORT std::unique_ptr<DataObjects::ImageVariant> ExtractPlaneFromImageBufferVariant(
    const DataObjects::ImageBufferVariant& buffer, unsigned int frame, unsigned int plane);
} // namespace SetApi
