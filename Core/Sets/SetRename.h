#pragma once

// Renaming a set or a project on disk: the folder and its parameter file beside it.

#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QStringList>

namespace SetApi
{
class C_DataSetParameter;
class SetDoor;

//! Moves the folder oldPath to newPath and the file oldPath + parameterFileEnding to
//! newPath + parameterFileEnding. Returns false, with nothing moved, when the old folder or
//! file is missing or when something exists at newPath or its file that is not the old
//! entry itself (the reason, "Cannot move folder because \"<newPath>\" already exists.",
//! goes to the set logger). A new name that is the old entry (only the letter case
//! changes, on a file system that ignores it) goes through a temporary name. With cleanTitle
//! the "SetTitle" of the renamed set is emptied.
//!
//! A set (parameterFileEnding ".set") is renamed through a journal of the set door, so that
//! a kill at any moment leaves it whole at its old name or its new one: this overload takes
//! the door of both names itself.
WEXBASE_EXPORT bool renameSetOrProject(const QString& oldPath, const QString& newPath,
                                       const QString& parameterFileEnding, bool cleanTitle);

//! renameSetOrProject() for a caller that holds the door (with change access) of the sets
//! at oldPath and newPath; the renames go through a journal on that door. A failure after
//! the first rename is undone; one that cannot be undone leaves the journal for the settle
//! and returns false. With newParameters (a set only) the renamed set's parameter file
//! holds them afterwards: the new file is written in the staging folder and takes the old
//! one's place in the same journal, so that the set has its old name and parameters or its
//! new name and parameters, whatever stops the call.
WEXBASE_EXPORT bool renameSetOrProject(SetDoor& door, const QString& oldPath, const QString& newPath,
                                       const QString& parameterFileEnding, bool cleanTitle,
                                       const C_DataSetParameter* newParameters = nullptr);

//! Whether newPath names the very entries of oldPath (same device and inode of the folder,
//! and of the parameter file where both exist): on a file system that ignores letter case
//! "Run" and "run" are one entry.
WEXBASE_EXPORT bool namesSameSetEntry(const QString& oldPath, const QString& newPath,
                                      const QString& parameterFileEnding);

//! The paths of the sets in the folder with a real folder at one of their staging names
//! (SetStagingNames) there: a change of several renames that a kill stopped may have left such a
//! set with no parameter file at either of its names, so that a walk over the folder's
//! parameter files would not see it. A walk settles these first (through the door).
WEXBASE_EXPORT QStringList SetsStagedIn(const QString& folder);

//! Heads the parameter file written at `at` (in a staging folder) with the path of the file
//! it becomes (`file`): its first line names the set's file, not the staging folder's. False
//! when it cannot be read or written again.
WEXBASE_EXPORT bool headParameterFileAs(const QString& at, const QString& file);
} // namespace SetApi
