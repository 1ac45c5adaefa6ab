#pragma once

// Bringing attributes of recorded images into their current form.

#include "Core/Common/WexbaseExport.h"

namespace DataObjects
{
class Attributes;
}

namespace SetApi
{
//! Normalises the acquisition-time attributes in place: an "Acq.Time" that holds a single
//! number becomes a one-element list of doubles; a non-empty deprecated "AcqTime" text
//! gives "Acq.Time" its acquisition times (DataObjects::GetMultiAcqTimes) when there is
//! none yet, and is removed. An empty "AcqTime" stays. Returns whether anything changed.
WEXBASE_EXPORT bool ConvertAcqTimeAttribute(DataObjects::Attributes& attributes);
} // namespace SetApi
