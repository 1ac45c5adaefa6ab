#pragma once

// Numbers at the start of the texts of buffer files, read the way the C library's
// atol and strtod read them in the C locale.

#include "Core/Common/WexbaseExport.h"

#include <cstddef>
#include <string_view>

namespace IM7Container
{
//! The decimal integer at the start of the text as atol reads it: leading white space,
//! an optional sign, digits; 0 without digits. Limited to the range of int.
WEXBASE_EXPORT long long LeadingInteger(std::string_view text);

//! The floating-point number at the start of the text as strtod reads it in the C
//! locale (leading white space skipped); 0 when there is none. `used` receives the
//! number of characters read, 0 when there was no number.
WEXBASE_EXPORT double LeadingDouble(std::string_view text, std::size_t* used = nullptr);
} // namespace IM7Container
