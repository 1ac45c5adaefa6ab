#pragma once

// Floating-point numbers read from text in the C locale, whatever locale the process has.

#include "Core/Common/WexbaseExport.h"

namespace RTE
{
//! Reads a floating-point number at the start of the zero-terminated text as strtod does
//! in the C locale (leading white space, sign, decimal or hexadecimal digits, exponent,
//! "inf", "nan"). `end` (when not null) receives the first character not read, `text`
//! itself when there is no number.
WEXBASE_EXPORT double StringToDoubleC(const char* text, char** end);
} // namespace RTE
