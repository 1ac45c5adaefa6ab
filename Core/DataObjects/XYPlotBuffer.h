#pragma once

// XY plots travel through the buffer model as buffers of two-row image frames.

#include "Core/Common/WexbaseExport.h"

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
class Attributes;
class ImageBufferVariant;

//! Whether buffer frames of this height, this frame count and these buffer attributes
//! hold an XY plot: two rows and at least one frame; then "LoadSetType" decides (a
//! recording no, a flame front yes), then a "ViewPlotMode" of exactly "1" or "2" (yes),
//! then an absent or empty "_Header_MinimalVersion" (yes).
WEXBASE_EXPORT bool IsXYPlotBuffer(unsigned int height, unsigned int frameCount, const Attributes& attributes);
//! The rule with frame 0's height; false without frame 0 or when it is no image frame.
WEXBASE_EXPORT bool IsXYPlotBuffer(const BufferApi::I_Buffer& buffer);
WEXBASE_EXPORT bool isDataLinesWithReferenceBuffer(const BufferApi::I_Buffer& buffer);
//! The rule for an image buffer converted from a buffer: frame 0's volume height, the frame
//! count and the global attributes; false without frames.
WEXBASE_EXPORT bool isDataLinesWithReferenceBuffer(const ImageBufferVariant& buffer);
} // namespace DataObjects
