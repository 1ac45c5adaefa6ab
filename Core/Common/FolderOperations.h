#pragma once

// RTE::FileSystem operations on whole folder trees: copy, move and removal.

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/WexbaseExport.h"

#include <QDir>
#include <QList>
#include <QString>

namespace RTE::FileSystem
{
//! Copies the non-hidden content of a folder into a new folder. Throws
//! VerificationFailed "The target folder must not exist.", "The source folder must
//! exist." or "The target folder must not lie inside the source folder.", and
//! RTE::Exception "Could not create the target folder: <target>" or
//! "Could not copy file: <source file>".
WEXBASE_EXPORT void CopyFolder(const QString& source, const QString& target);

//! Copies with progress and cancellation. With recursive, every non-hidden folder and
//! file below source; without, only the files directly in source whose paths end with
//! none of excludedEndings. A cancellation between entries removes a new target and
//! returns normally; a file that cannot be copied (also one cancelled inside) removes
//! a new target and throws LogicError.
WEXBASE_EXPORT void CopyFolder(const QString& source, const QString& target, const RTE::I_ActivityControl& control,
                               RTE::I_ActivityFeedback& feedback, bool targetMayExist, bool recursive,
                               const QList<QString>& excludedEndings, bool overwrite);

//! Copies the files of source (at any depth) that target does not have yet; never
//! replaces a file, never reports or throws.
WEXBASE_EXPORT void LazyCopyFolderContent(const QDir& source, const QDir& target);

//! Copies source into target, replacing files that are there. Never reports or throws.
WEXBASE_EXPORT void CopyOverwriteRecursive(const QString& source, const QString& target);

//! Moves a folder tree (hidden entries included) by a rename, or, to another volume, by a
//! copy followed by removal of exactly what was copied. Throws VerificationFailed for
//! relative paths, a present target or a missing source, RTE::Exception "Could not move
//! the folder '<source>' to '<target>': <reason>" when a rename on one volume fails
//! (nothing is copied then, the source stays whole), and RTE::Exception "Could not remove
//! source folder." when the source cannot be removed completely after the copy.
WEXBASE_EXPORT void MoveFolder(const QString& source, const QString& target);

//! As above with progress (copy 0 to 50, removal 50 to 100) and cancellation. A move
//! cancelled while copying leaves the source untouched and the target removed; a rename
//! on one volume that fails throws as above.
WEXBASE_EXPORT void MoveFolder(const QString& source, const QString& target, const RTE::I_ActivityControl& control,
                               RTE::I_ActivityFeedback& feedback);

//! Removes a folder with everything in it; a missing folder counts as removed.
WEXBASE_EXPORT void RemoveDirectory(const QString& path);

//! Removes a folder (with recursive, with its content; else only when empty).
WEXBASE_EXPORT void RemoveFolder(const QString& folder, bool recursive);

//! Removes a folder's content with progress and cancellation; with keepFolder the
//! folder itself and its hidden entries stay.
WEXBASE_EXPORT void RemoveFolder(const QString& folder, const RTE::I_ActivityControl& control,
                                 RTE::I_ActivityFeedback& feedback, bool keepFolder);
} // namespace RTE::FileSystem
