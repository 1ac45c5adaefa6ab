#pragma once

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/XYPlotList.h"

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
//! One plot per two-row image frame of an XY-plot buffer (the test of
//! isDataLinesWithReferenceBuffer), with the id "Frame_<index>": x from row 1, y, validity
//! and uncertainty from row 0, valid where both mask bytes are; points with a NaN x or y
//! are dropped. The frame's intensity and X scales ("Intensity" and "x" for empty
//! descriptions) and attributes go to the plot, the buffer's attributes to the list.
//! Frames that are no image frames or have fewer than two rows or no columns are skipped;
//! each frame is read on its own, so frames may differ in width. A buffer that fails the
//! test gives an empty list. RTE::VerificationFailed for a mask or an uncertainty
//! component smaller than its frame; the pixel access refuses RGB frames. The buffer is
//! not changed.
WEXBASE_EXPORT XYPlotList XYPlotListFromBuffer(const BufferApi::I_Buffer& buffer);

//! Whether the x values of the plot's points (leaving out invalid points with a NaN
//! coordinate) advance in equal steps: every step differs from the first by less than a
//! millionth of the whole x range. True below three values.
WEXBASE_EXPORT bool isXYPlotEquidistant(const XYPlot& plot);
} // namespace DataObjects
