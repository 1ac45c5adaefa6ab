#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace BufferApi
{
//! The message of an index error of buffers and components:
//! "<text> <index> out of bounds 0 - <upper> [line <line> in file <file>]",
//! index and upper bound as unsigned decimals.
WEXBASE_EXPORT QString IndexErrorMessage(const char* text, unsigned int index, unsigned int upperBound,
                                         unsigned int line, const char* file);
} // namespace BufferApi
