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

namespace SetApi::Private
{
//! The path of the set entry `name` inside `folder`: SetApi::pathOfNameInFolder with one
//! component, and a name short enough that its ".set" file can exist beside its folder.
//! Throws RTE::InvalidArgumentError naming the name and the folder otherwise.
QString setEntryPath(const QString& folder, const QString& name);
//! Whether setEntryPath accepts the name (it throws nothing).
bool isValidSetEntryName(const QString& name);

//! setEntryPath for a sub set of the multi set in `multiSetFolder`; also refused is a name
//! whose folder or ".set" file is, links resolved, the multi set's folder, its ".set" file
//! or its sub-set list file.
QString subSetEntryPath(const QString& multiSetFolder, const QString& name);
} // namespace SetApi::Private
