#pragma once

// Numbers as texts keyed by their decimal exponent: five significant digits from
// 0.01 to 9999, whole numbers from 10000 to 99999, and a four-decimal mantissa with
// an exponent suffix ("1.2346e6", "2.5000e-4") elsewhere. "." is the decimal point
// whatever the process locale is.

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace Common
{
//! "NaN" for NaN, "0.0000" for zero; fixed texts are padded on the right with "0"
//! to the table's width (1.5 gives "1.5000").
WEXBASE_EXPORT QString Format(double value);
//! As Format(double) with trailing fraction zeros and a trailing point removed and
//! no padding (1.5 gives "1.5", 0 gives "0").
WEXBASE_EXPORT QString FormatWithoutTrailingZeros(double value);
//! Plain integers below 100000 in magnitude, a four-decimal mantissa with "e"
//! suffix from there on.
WEXBASE_EXPORT QString Format(long long value);
} // namespace Common
