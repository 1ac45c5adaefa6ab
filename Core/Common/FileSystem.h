#pragma once

// RTE::FileSystem: queries about files and folders, folder listings, folder creation
// and free names. Copying and removal are in FileOperations.h and FolderOperations.h,
// path texts in FileNameOps.h, drive mapping and stream positions in
// OperatingSystem/FileSystem_linux.h.

#include "Core/Common/ActivityControl.h"
#include "Core/Common/FileNameOps.h"
#include "Core/Common/OperatingSystem/FileSystem_linux.h"
#include "Core/Common/WexbaseExport.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace RTE::FileSystem
{
//! True for an existing folder or regular file (links followed); false for "",
//! dangling links and special files. The path is normalised with FixPath first.
WEXBASE_EXPORT bool Exists(const QString& path);

//! The absolute path of the current folder, without trailing '/'.
WEXBASE_EXPORT QString GetCurrentWorkDirectory();

//! Last modification in local time; invalid when nothing exists there.
WEXBASE_EXPORT QDateTime GetModificationTime(const QString& path);

//! The size of an existing entry; throws VerificationFailed
//! "File not found during 'GetSize': <path>" when nothing exists there.
WEXBASE_EXPORT std::uint64_t GetSize(const QString& path);

//! The size of an open stream; its position is kept.
WEXBASE_EXPORT std::uint64_t GetSize(FILE* file);

//! The label of the volume that holds the path, or "".
WEXBASE_EXPORT QString GetDriveName(const QString& path);

//! Free and total space of the volume that holds the path in whole MiB; 0 when the
//! path lies on no volume.
WEXBASE_EXPORT double GetFreeDriveSpaceInMB(const QString& path);
WEXBASE_EXPORT double GetTotalDriveSpaceInMB(const QString& path);

//! Bytes available to this user on the volume that holds the path; 0 when the path
//! lies on no volume. Throws VerificationFailed "drive must not be empty".
WEXBASE_EXPORT std::uint64_t AvailableDriveSpace(const QString& drive);

//! Whether the files and folders of paths fit on the volume of drive: their size
//! (needed) must stay below the available bytes.
WEXBASE_EXPORT bool IsEnoughSpaceAvailable(const QString& drive, const std::vector<QString>& paths);
WEXBASE_EXPORT bool IsEnoughSpaceAvailable(const QString& drive, const std::vector<QString>& paths,
                                           unsigned long long& available, unsigned long long& needed);

//! The bytes of every file below a folder, hidden ones included, symbolic links not
//! followed. Stops with the partial sum when the control is cancelled. With throttle
//! the walk pauses 10 ms after each entry of the top five levels.
WEXBASE_EXPORT std::uint64_t DirSize(const QString& folder, const RTE::I_ActivityControl& control, bool throttle);

//! The length of the longest path inside a path (the path itself for a file).
WEXBASE_EXPORT std::uint32_t PathLength(const QString& path);

//! Whether copying the sources into targetFolder would create a path longer than
//! getMaxPathLength(). False for no sources.
WEXBASE_EXPORT bool PathLengthExceedsLimit(const QString& targetFolder, const std::vector<QString>& sources);

//! Whether the path can be written; for a folder, tested by creating a probe file in it.
WEXBASE_EXPORT bool HasWritePermissions(const QString& path);

//! Absolute paths of the files (or, with listFolders, the folders) of a folder whose
//! names contain a match of the regular expression filter (case-insensitive; empty
//! matches all, invalid matches nothing). Hidden entries are skipped. Each folder is
//! listed in a fixed order (by name ignoring case, then exactly); with recursive,
//! each subfolder's result follows its own entry. A symbolic link that leads back
//! into a folder being listed is not followed.
WEXBASE_EXPORT std::vector<QString> GetFiles(const QString& folder, const QString& filter, bool recursive,
                                             bool listFolders);

//! Creates a folder with its parents, then waits until it is visible. A failure that can
//! pass (FolderCreationMayPass: a network share that does not answer now) is retried for
//! about 30 seconds; any other (no permission, a read-only file system, a file in the way,
//! no space) fails at once. Throws SystemFileIOError "Unknown error during 'CreateDirectory'
//! <path>" with the path and the system's error number of the last attempt.
WEXBASE_EXPORT void CreateDirectory(const QString& path, const std::string& caller);

//! As CreateDirectory, with trailing separators removed first; throws
//! "Unknown error during 'CreateDirectoryHierarchy' <path>".
WEXBASE_EXPORT void CreateDirectoryHierarchy(const QString& path, const std::string& caller);

//! Whether a folder creation that failed with the system's error number may succeed when
//! it is tried again a little later, so that CreateDirectory retries it.
WEXBASE_EXPORT bool FolderCreationMayPass(int code) noexcept;

//! Waits up to about 30 seconds until the path is visible; true when it is.
WEXBASE_EXPORT bool WaitForAccess(const QString& path, const std::string& caller);

//! The path itself when free, else "<name>_<n>.<suffix>" (or "<name>_<n>" for a name
//! without '.') in the same folder with the smallest free n.
WEXBASE_EXPORT QString MakeUniqueFileName(const QString& path);

//! The absolute form of the path, or of "<path>_<n>" with the smallest n at which
//! no folder exists.
WEXBASE_EXPORT QString MakeUniqueFolderPath(const QString& path);
} // namespace RTE::FileSystem
