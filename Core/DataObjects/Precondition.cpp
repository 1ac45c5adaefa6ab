/*
 * Reports a broken precondition on the standard error stream and ends the process.
 */
#include "Core/DataObjects/Precondition.h"

#include <cstdio>
#include <cstdlib>

namespace DataObjects::Private
{
void PreconditionFailed(const char* operation, const char* expression, const char* file, int line) noexcept
{
    std::fprintf(stderr, "Precondition failed in %s: '%s' (%s, line %d)\n", operation, expression, file, line);
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}
} // namespace DataObjects::Private
