#pragma once

// Renaming a set or a project on disk: the folder and its parameter file beside it.

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace SetApi
{
//! Moves the folder oldPath to newPath and the file oldPath + parameterFileEnding to
//! newPath + parameterFileEnding. Returns false, with nothing moved, when something exists
//! at newPath that is not oldPath itself apart from letter case (the reason, "Cannot move
//! folder because \"<newPath>\" already exists.", goes to the set logger); a name that
//! differs only in letter case goes through a temporary name. When the file cannot follow
//! the folder, the folder is moved back and the result is false. With cleanTitle the
//! "SetTitle" of the renamed set is emptied.
WEXBASE_EXPORT bool renameSetOrProject(const QString& oldPath, const QString& newPath,
                                       const QString& parameterFileEnding, bool cleanTitle);
} // namespace SetApi
