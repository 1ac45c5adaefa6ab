#pragma once

#include "Core/Common/Exception.h"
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

//! Throws RTE::Exception with an index error message; `file` names the throwing class.
#define BUFFER_THROW_INDEX_ERROR(text, index, upperBound, file)                                    \
    RTE_THROW(RTE::Exception, BufferApi::IndexErrorMessage((text), (index), (upperBound), __LINE__, (file)))
