#pragma once

// Making a folder with the folders above it in one attempt, with the system's reason for a
// failure, for the callers that report that reason (the error number and the folder) rather
// than wait for a share that may come back (FileSystem::CreateDirectory does that).

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace RTE::FileSystem
{
//! Makes the folder and the folders above it that are missing, once. 0 when the folder is
//! there afterwards, else the system's error number of the step that failed: EEXIST for an
//! entry at the path that is no folder, ENOTDIR for one where a folder above it must be,
//! ENOENT for an empty path or a link there whose target is missing (then `dangling`, when
//! given, is set), EACCES, EROFS, ENOSPC, ... as the system gives them.
WEXBASE_EXPORT int MakeFolderPath(const QString& path, bool* dangling = nullptr);

//! "the folder '<path>' can't be made (<the system's text for the code>)": the part of a
//! message that names a folder MakeFolderPath could not make and why.
WEXBASE_EXPORT QString FolderNotMadeText(const QString& path, int code);
} // namespace RTE::FileSystem
