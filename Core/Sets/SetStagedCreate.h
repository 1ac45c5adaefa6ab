#pragma once

// Making a new set whole or not at all: its entries are written at the set's place in its
// staging folder (SetReplace.h) and moved into place through the set's journal once they
// are complete, the parameter file last, so that a kill at any moment leaves at the set's
// name nothing (once the next call on the name has settled what the kill left) or the new
// set whole, never a folder without its parameter file nor a parameter file whose set
// reads as another kind.

#include "Core/Common/WexbaseExport.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

class C_DataSetParameter;

namespace SetApi
{
//! The real folder of the set at `path` when a new set can be made there through its
//! staging folder: nothing (not even a dangling link) is at the folder nor at its ".set"
//! file, and this thread holds the set's lock (the door of its create). Empty otherwise:
//! the caller makes the set in place as before.
WEXBASE_EXPORT QString StagedCreateFolder(const QString& path);

//! As StagedCreateFolder(), and also where a set is there (its parameter file a regular
//! file, its folder a folder or missing): a create that replaces it is made whole in the
//! staging folder and moved in through the journal as a replacement (MoveSetIntoPlace: the
//! old set's own entries go, the user's entries in its folder stay), so that a kill leaves
//! the old set or the new one, never a mix. A folder without a parameter file beside it
//! (the empty folder a create's door takes) is taken too: the new set's entries move into
//! it, the folder itself is never moved nor made anew, so that it keeps its permissions,
//! owner and identity, and a kill leaves it as it was or holding the new set whole. Empty
//! where the caller makes the set in place (a link, a file or a special file where the
//! set's parameter file or folder would be, or a name this thread does not hold the lock
//! of). Every create by path of every set type goes this way.
WEXBASE_EXPORT QString StagedReplaceFolder(const QString& path);

//! The first line of a parameter file names the file it was written as: the one written at
//! `written` (in a staging folder) is made to name `setFile`, the parameter file it becomes,
//! through the safe write. Throws RTE::SystemFileIOError naming `setFile` with the system's
//! error number when it can't be read or written. Every set made in a staging folder and
//! moved into place (the creates here, Python's write_set) names its file so.
WEXBASE_EXPORT void NameStagedParameterFile(const QString& written, const QString& setFile);

//! Makes the set at the real folder `setFolder` (see StagedCreateFolder): makes the parent
//! folders, the staging folder, calls `write` with the path at which the set's folder and
//! parameter file ("<path>.set") are to be written, makes the first line of the parameter
//! file name `setFile` (the parameter file as the caller names it), and moves them into place. A failure of
//! `write` or of the move removes what was made in the staging folder and is thrown on; the
//! parent folders made stay for the caller's guard (SetCreateGuard).
WEXBASE_EXPORT void CreateSetStaged(const QString& setFolder, const QString& setFile,
                                    const std::function<void(const QString&)>& write);

//! CreateSetStaged(), where a failure of the staging itself (SetReplaceError: the staging
//! folder or its journal could not be written, or an entry of the user's is where one of
//! the new set's would go, and nothing of what was there changed) is thrown as the failed
//! write of the set's parameter file: RTE::SystemFileIOError "Could not write the set file
//! '<setFile>'" with the system's error number of the cause.
WEXBASE_EXPORT void CreateSetStagedOrFail(const QString& setFolder, const QString& setFile,
                                          const std::function<void(const QString&)>& write);

//! Makes a plot set (its parameter file with `parameters` and its one data file `dataFile`,
//! holding `head`) whole in the staging folder of the real folder `setFolder` and moves it
//! in (CreateSetStaged()). Fails as the plot sets' create in place does, with
//! RTE::VerificationFailed: "Can't write set file <setPath>.set" (also for a failure of the
//! staging itself, when nothing of what was there changed), "Can't open file '<dataFile>'
//! for writing" (also for an entry at the data file's name that is no file) or "Can't write
//! file <dataFile>".
WEXBASE_EXPORT void CreatePlotSetStaged(const QString& setFolder, const QString& setPath,
                                        const C_DataSetParameter& parameters, const QString& dataFile,
                                        QByteArrayView head);

//! The one way a create makes a set's folder (or its copy in the staging folder, or the
//! folders above it): `folder` with the folders above it that are missing, a failure that
//! can pass retried as RTE::FileSystem::CreateDirectory does. A folder that can't be made is
//! an RTE::SystemFileWriteError "A set can't be created at \"<setPath>\": the folder
//! '<named>' can't be made (<reason>)" naming `named` (the folder itself when empty; the
//! set's own folder where `folder` is its staged copy) and carrying the system's error number
//! (EACCES, EROFS, ENOSPC, EEXIST or ENOTDIR for a file in the way, ...).
WEXBASE_EXPORT void MakeSetFolder(const QString& setPath, const QString& folder, const QString& named = QString());

//! The error MakeSetFolder throws, for a create that found the folder not made by other
//! means (the system's error number `code`, EIO when 0).
[[noreturn]] WEXBASE_EXPORT void ThrowSetFolderNotMade(const QString& setPath, const QString& named, int code);
} // namespace SetApi
