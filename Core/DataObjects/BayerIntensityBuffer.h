#pragma once

// Image buffers whose planes are Bayer mosaics, and their float intensity form for
// monochrome processing.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/ImageBuffer.h"

namespace DataObjects
{
class ImageBufferVariant;

//! True at the first plane of any frame that is a Bayer mosaic ("RGBFrame" above 0 and
//! 8-bit or 16-bit unsigned pixels); false when none is, also for a buffer without frames.
WEXBASE_EXPORT bool BufferContainsBayerRGBBuffer(const ImageBufferVariant& buffer);

//! A float buffer of the same frames: every Bayer plane demosaiced and reduced to its
//! intensity, every other plane a float copy with its mask. "RGBFrame" is removed from
//! each frame's attributes; the global attributes are copied. Errors of the demosaicing
//! and of the volume and buffer construction pass through (RTE::VerificationFailed
//! "Image volume list is empty" for a buffer without frames).
WEXBASE_EXPORT ImageBuffer<float> BayerRGBBufferToImageBuffer(const ImageBufferVariant& buffer);
} // namespace DataObjects
