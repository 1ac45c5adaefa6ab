#pragma once

// RTE::FileSystem operations that change single files: copy, move, rename, removal
// and write permissions.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <functional>

namespace RTE::FileSystem
{
//! Copies a file; the copy gets the source's permissions. The copy is made beside the
//! target and renamed into place once complete: a failed copy leaves no partial file and
//! an existing target as it was. Throws VerificationFailed
//! "Source file for 'CopyFile' doesn't exist: <source>", RTE::Exception "Target file
//! of 'CopyFile' already exists: <target>" (without overwrite), RTE::Exception
//! "Source and target of 'CopyFile' are the same file: <source>", RTE::Exception
//! "Unknown error during 'CopyFile' <source> to <target>", or VerificationFailed
//! "Can't read source file for 'CopyFile' <source>".
WEXBASE_EXPORT void CopyFile(const QString& source, const QString& target, bool overwrite);

//! Copies a file in pieces of 1 MiB, calling progress(piece, pieces) after each piece
//! when there is more than one, and stopping with false as soon as cancel() says so
//! (the partial target stays). False also when the target exists without overwrite,
//! when a file cannot be opened, when source and target are the same file, and when a
//! piece cannot be read or written completely; in the last case the partial target
//! is removed. The copy gets the source's permissions.
WEXBASE_EXPORT bool CopyFileInPieces(const QString& source, const QString& target,
                                     std::function<void(unsigned int, unsigned int)> progress,
                                     std::function<bool()> cancel, bool overwrite);

//! Moves a file between absolute paths (a copy and removal across volumes).
//! Moving a file onto itself changes nothing.
WEXBASE_EXPORT void MoveFile(const QString& source, const QString& target, bool overwrite);

//! Renames a file or folder; never replaces an existing entry. Throws RTE::Exception
//! "Unknown error during 'Rename'." on failure.
WEXBASE_EXPORT void Rename(const QString& oldPath, const QString& newPath);

//! Removes a file; a missing file is no error. Throws RTE::Exception with the system's
//! error text when removal fails, and "Cannot remove a folder with 'RemoveFile': <path>"
//! for a folder.
WEXBASE_EXPORT void RemoveFile(const QString& path);

//! Removes the files directly in folder whose names match the wildcard pattern
//! (case-insensitive; hidden files are kept). Failures are silent.
WEXBASE_EXPORT void RemoveFiles(const QString& folder, const QString& pattern);

//! Gives a file, or every non-hidden file below a folder, the mode rwxrwx---.
//! Folder modes stay; symbolic links are not followed. Failures are silent.
WEXBASE_EXPORT void SetWritePermission(const QString& path);
} // namespace RTE::FileSystem
