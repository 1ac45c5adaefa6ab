#pragma once

// One plane of one frame of an image buffer as an image of its own.

#include "Core/Common/WexbaseExport.h"

#include <memory>

namespace DataObjects
{
class ImageBufferVariant;
class ImageVariant;
} // namespace DataObjects

namespace SetApi
{
//! A deep copy (pixels, mask, scales, attributes, scalar fields) of plane `plane` of
//! frame `frame`, independent of the buffer. The indices must lie within the buffer.
WEXBASE_EXPORT std::unique_ptr<DataObjects::ImageVariant> ExtractPlaneFromImageBufferVariant(
    const DataObjects::ImageBufferVariant& buffer, unsigned int frame, unsigned int plane);
} // namespace SetApi
