#pragma once

// Profile buffers: one image frame of one row per profile.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/ProfileDataList.h"

#include <optional>
#include <vector>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
class Attributes;
class ImageBufferVariant;

//! Whether frames of these heights under these global attributes hold profiles: at least
//! one frame, all one row high; then "LoadSetType" decides (a recording no, a plot yes),
//! then a "ViewPlotMode" of "0" (yes), then an absent or empty "_Header_MinimalVersion".
WEXBASE_EXPORT bool IsProfileDataBuffer(std::vector<unsigned int> frameHeights, const Attributes& attributes);
//! False as soon as a frame is no image frame.
WEXBASE_EXPORT bool IsProfileDataBuffer(const BufferApi::I_Buffer& buffer);
WEXBASE_EXPORT bool IsProfileDataBuffer(const ImageBufferVariant& buffer);

//! One profile per frame, with the id "Frame <index>", the frame's X and intensity scales,
//! the title of a text attribute "_Title" (else "Title") and the frame's other attributes;
//! the buffer's attributes become the list's global attributes and the first value of
//! "PreferredDisplayMode" its display mode. RTE::InvalidArgumentError "Buffer is no profile
//! buffer." otherwise. The buffer is not changed.
WEXBASE_EXPORT ProfileDataList ProfileDataFromBuffer(const BufferApi::I_Buffer& buffer);
//! The same for an image buffer; empty when it is no profile buffer. Titles of any value
//! type are taken as text; the display mode is read from an integer list only.
WEXBASE_EXPORT std::optional<ProfileDataList> ProfileDataFromImageBuffer(const ImageBufferVariant& buffer);
} // namespace DataObjects
