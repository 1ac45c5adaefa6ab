#pragma once

// Where in a recording the data were taken: a crank angle of an engine recording
// ("AcqPhase") or a time of the recording series ("AcqTimeSeries"), and the recorded
// engine cycle. Numbers are read in the C locale whatever the process locale is.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>
#include <optional>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
class AttributesContainer;

struct WEXBASE_EXPORT AdcAttribute
{
    //! NaN when a present position could not be read from a store.
    double value = 0.0;
    //! "None" until a position is found; the degree sign followed by "CA" for a phase
    //! read from a store, the degree sign alone for a phase read from a buffer, "µs"
    //! for a series time.
    QString unit = QStringLiteral("None");
};

//! The phase unless it is "unknown", else the series time; failures give NaN.
WEXBASE_EXPORT AdcAttribute GetAdcAttribute(const AttributesContainer& attributes);
//! The phase, else the series time, from the text attributes of frame 0. A text that
//! does not begin with a number throws std::invalid_argument (std::out_of_range for one
//! beyond double).
WEXBASE_EXPORT AdcAttribute GetAdcAttribute(std::shared_ptr<const BufferApi::I_Buffer> buffer);

//! "AcqCycle" and "Acq.CycleLength" as int; empty when absent.
WEXBASE_EXPORT std::optional<int> GetCycleAttribute(const AttributesContainer& attributes);
WEXBASE_EXPORT std::optional<int> GetCycleLengthAttribute(const AttributesContainer& attributes);
} // namespace DataObjects
