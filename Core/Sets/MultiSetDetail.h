#pragma once

// Shared by the sources of the stored multi set: its failures carry the location
// "MultiSet" whichever of its sources raises them.

#include "Core/Common/Exception.h"

#include <QString>

#define MULTISET_THROW(ExceptionType, ...)                                                                             \
    do                                                                                                                 \
    {                                                                                                                  \
        ExceptionType multiSetException_{__VA_ARGS__};                                                                 \
        multiSetException_.setLocation(QStringLiteral("MultiSet"), __LINE__);                                          \
        multiSetException_.log();                                                                                      \
        throw multiSetException_;                                                                                      \
    } while (false)
