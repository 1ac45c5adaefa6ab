#pragma once

// Turning a recording stored as a stream set into a native set in place, and the helpers
// that go with it: traces as a buffer, and the acquisition-time attributes of recorded
// images brought into their current form.

#include "Core/Sets/LoadSource.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <exception>
#include <memory>
#include <vector>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
class Attributes;
class I_Trace;
} // namespace DataObjects

namespace RTE
{
class I_ActivityControl;
class I_ActivityFeedback;
} // namespace RTE

namespace SetApi
{
//! Normalises the acquisition-time attributes in place: an "Acq.Time" that holds a single
//! number becomes a one-element list of doubles; a non-empty deprecated "AcqTime" text
//! gives "Acq.Time" its acquisition times (DataObjects::GetMultiAcqTimes) when there is
//! none yet, and is removed. An empty "AcqTime" stays. Returns whether anything changed.
WEXBASE_EXPORT bool ConvertAcqTimeAttribute(DataObjects::Attributes& attributes);

//! One image frame per trace, in list order: width = the trace's points, height 2, double
//! pixels; row 0 the y values, row 1 the x values. The X scale and the intensity scale
//! (factor 1, offset 0) carry unit and description of the trace's x and y axis. An empty
//! list gives a buffer without frames. The caller owns the buffer.
WEXBASE_EXPORT std::unique_ptr<BufferApi::I_Buffer> ConvertTracesToBuffer(
    const std::vector<std::shared_ptr<DataObjects::I_Trace>>& traces);

//! Converts the set at setPath (with or without ".set") in place into a native set: every
//! image goes into a native set built in the set's staging folder, the traces into its
//! analog-data file; the child sets and the user's own files move across, and the
//! converted set takes the set's name while the recording with its stream files goes. The
//! moves and the swap go through one journal of the set: a kill or a failed step leaves the
//! recording whole at the set's name (with its child sets and files) or the converted set
//! there, and nothing beside it. Progress and messages go to the feedback; cancellation is
//! polled before every image and after the traces.
//!
//! Ends by a normal return; success is an empty `error` and the last message "Conversion
//! finished". A failure while images or traces are converted stores the exception that
//! was caught; a failure of the moves stores it as well, and a user file or child set of a
//! name the converted set has already refuses the conversion (RTE::VerificationFailed
//! naming them, also the last message); the source is untouched in every such case. A
//! stream set with a stream (or an image's frame-data file) that is missing or cannot be
//! read now is refused before anything changes (RTE::VerificationFailed naming the stream
//! and why). Failures before the conversion starts (opening, the staging folder, the copy
//! of the parameter file) are thrown, with nothing left on disk.
WEXBASE_EXPORT void ConvertStreamSetToNativeSet(const QString& setPath, const CompressionOptions& options,
                                                RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                                                std::exception_ptr& error);
} // namespace SetApi
