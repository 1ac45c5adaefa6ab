#pragma once

// Position checks of images, masks and volumes. A position outside an object is a caller
// error, not bad input: it ends the process in every build, naming the operation and the
// broken condition, instead of reading or writing beside the pixels.

#include "Core/Common/WexbaseExport.h"

namespace DataObjects::Private
{
//! Writes "Precondition failed in <operation>: '<expression>'" with the source location to
//! the standard error stream and aborts.
[[noreturn]] WEXBASE_EXPORT void PreconditionFailed(const char* operation, const char* expression, const char* file,
                                                    int line) noexcept;
} // namespace DataObjects::Private

//! Ends the process unless the condition holds; `text` is the condition as it is reported.
#define WEX_EXPECTS(operation, condition, text)                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (__builtin_expect(!(condition), 0))                                                                         \
            ::DataObjects::Private::PreconditionFailed(operation, text, __FILE__, __LINE__);                           \
    } while (false)
