#pragma once

// XY plots travel through the buffer model as buffers of two-row image frames.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/DataLinesWithReference.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace BufferApi
{
class I_Buffer;
class I_Frame;
class I_PlaneBase;
} // namespace BufferApi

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

//! Whether a frame component holds uncertainties: its whole name matches
//! "TS:.*Uncertainty.*" with letter case ignored ("TS:uncertainty", "TS:FitUncertaintyX"
//! do, "Uncertainty" alone does not; no line break may occur after "TS:").
WEXBASE_EXPORT bool IsUncertaintyComponentName(const std::string& name);
//! The names of the frame's uncertainty components in component order.
WEXBASE_EXPORT std::vector<std::string> GetUncertaintyComponentNames(const BufferApi::I_Frame& frame);

//! The plot of an XY-plot buffer; the result always holds it. Without "NewPlot" the
//! buffer has the Zentu layout (a pair of lines per frame over the point index),
//! otherwise the strain layout (one line per frame over the reference in row 1).
//! RTE::InvalidArgumentError (empty message) for a buffer that is no XY-plot buffer;
//! RTE::VerificationFailed for an image frame of another size than frame 0 or a mask or
//! uncertainty component smaller than its frame. Other frames are skipped. The buffer's
//! attributes are not taken over; the buffer is not changed.
WEXBASE_EXPORT std::optional<DataLinesWithReference> DataLinesWithReferenceFromBuffer(
    const BufferApi::I_Buffer& buffer);
//! The same for an image buffer converted from such a buffer; empty when the image buffer
//! is no XY-plot buffer. The plot takes the image buffer's attributes over.
WEXBASE_EXPORT std::optional<DataLinesWithReference> DataLinesWithReferenceFromImageBuffer(
    const ImageBufferVariant& buffer);

//! A new buffer of the plot. A plot tagged "Tensoria XY-Plot" is written in the strain
//! layout (also when it carries the Zentu tag too), one tagged only "Zentu XY-Plot" in the
//! Zentu layout. RTE::VerificationFailed (empty message) for a plot without lines or
//! without a layout tag; RTE::VerificationFailed for a line of another length than the
//! reference; RTE::OutOfRangeError for an odd number of lines in the Zentu layout. Every
//! check comes before the buffer is made. Only the frames of lines with errors (Zentu: of
//! pairs whose first line has errors) get the typed scalar "Uncertainty"; the second line
//! of a Zentu pair keeps no errors. A buffer whose frames differ in that component cannot
//! go into an IM7 file, whose frames share one set of components.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> CreateBufferFromDataLinesWithReference(
    const DataLinesWithReference& plot);
} // namespace DataObjects
