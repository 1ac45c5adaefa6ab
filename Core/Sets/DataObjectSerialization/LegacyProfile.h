#pragma once

// Private to the set layer's buffer-file reader: old files brought into the shape of
// current data objects. Profiles once stored as one image whose rows are the curves
// become one frame per row; the old acquisition-time attributes ("PivDt", "FrameTimes",
// "AcqTime", a global "AcqTimeSeries") become per-frame times.

#include "Core/Common/WexbaseExport.h"

#include <memory>

namespace DataObjects
{
struct BufferStructureInformation;
struct GlobalAndFrameAttributes;
class ImageBufferVariant;
template <typename T>
class ImageBuffer;
} // namespace DataObjects

namespace PrivateBufferIM7
{
//! Whether a file is a profile set stored as one image: no stored writer version above
//! 0.0, exactly one image frame of at least 2 rows, "ViewWinType" "2" (set to "2" when
//! absent), and for 2 rows "ViewPlotMode" absent or "0".
WEXBASE_EXPORT bool IsLegacyProfile(const DataObjects::BufferStructureInformation& structure,
                                    DataObjects::GlobalAndFrameAttributes& attributes);

//! A new buffer of one frame per row of plane 0 of frame 0 of the source (W × 1 × 1, rows
//! in order), each with the row's mask bytes, plane 0's scales and frame 0's attributes,
//! and with the source's global attributes. Other planes and frames are not used.
//! Instantiated for unsigned short and float.
template <typename T>
WEXBASE_EXPORT std::unique_ptr<DataObjects::ImageBufferVariant> ConvertToLegacyProfile(
    const DataObjects::ImageBuffer<T>& source);

extern template std::unique_ptr<DataObjects::ImageBufferVariant> ConvertToLegacyProfile<unsigned short>(
    const DataObjects::ImageBuffer<unsigned short>&);
extern template std::unique_ptr<DataObjects::ImageBufferVariant> ConvertToLegacyProfile<float>(
    const DataObjects::ImageBuffer<float>&);

//! Turns the old time attributes of the first 32 frames into per-frame times: each frame
//! without "AcqTimeSeries" gets the series text of the global "AcqTimeSeries" (seconds
//! and nanoseconds; a single element is seconds) or "no acquisition time series value";
//! each frame without "AcqTime" gets its "FrameTimes" line, else "0 us" and "PivDt"
//! alternating per camera, else "0 us". "FrameTimes" and "PivDt" are removed, and every
//! treated frame's acquisition time is normalised (SetApi::ConvertAcqTimeAttribute).
WEXBASE_EXPORT void PostLoadIM7_ChangeOldDtAttributesToAcqTime(DataObjects::GlobalAndFrameAttributes& attributes);
} // namespace PrivateBufferIM7
