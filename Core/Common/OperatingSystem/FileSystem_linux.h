#pragma once

// Platform layer of RTE::FileSystem: the mapping of Windows drive and share paths
// onto Unix folders, separator normalisation and 64-bit positions of FILE* streams.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>
#include <cstdio>

namespace RTE::FileSystem
{
//! The path separator "/".
WEXBASE_EXPORT extern const QString Slash;

//! Adds the mappings of a configuration file of lines "<drive or share>\t<folder>":
//! "D:" lines map a drive, "//server/share" lines a share; other lines are skipped.
//! A file that cannot be opened changes nothing.
WEXBASE_EXPORT void ReadLinuxDriveMappingConfiguration(const QString& path);

//! Maps a drive letter (either case) onto a folder; letter 0 clears every drive mapping.
//! Letters outside A to Z are ignored.
WEXBASE_EXPORT void SetLinuxDriveMapping(char letter, const QString& folder);

//! The folder of a drive letter, or an empty text.
WEXBASE_EXPORT QString GetLinuxDriveMapping(char letter);

//! Maps a share "//server/share" (case-insensitive) onto a folder. An empty folder
//! removes the share; an empty share and folder clear every share mapping.
WEXBASE_EXPORT void SetLinuxShareMapping(const QString& share, const QString& folder);

//! Turns a drive or share path into a Unix path in place; separators are normalised
//! first. Returns false, leaving the path in its drive or share form, when no mapping
//! applies or when the mapped path would leave the mapped folder through "..".
//! Any other path is a Unix path already and gives true.
WEXBASE_EXPORT bool MapLinuxDrive(QString& path);

//! Maps the path, then resolves names that do not exist in the given case by their
//! all-lower, all-upper or case-insensitively listed variant, level by level.
WEXBASE_EXPORT QString LinuxDriveMapping(const QString& path);

//! Maps a Unix path inside a mapped folder back onto its drive ("C:/...") or share
//! ("//SERVER/SHARE/..."); any other path comes back unchanged.
WEXBASE_EXPORT QString UnmapLinuxDrive(const QString& path);

//! 4 (remote) when the path lies in a mapped drive or share folder, else 0 (unknown).
WEXBASE_EXPORT int GetDeviceType(const QString& path);

//! Every "\" becomes "/", then "//" becomes "/" in one left-to-right pass.
WEXBASE_EXPORT QString FixPath(const QString& path);

//! The longest path the system lets a caller build: 32767 characters.
WEXBASE_EXPORT int getMaxPathLength();

//! Deletes a file with the C library's remove(); true on success.
WEXBASE_EXPORT bool RemoveFileNative(const QString& path);

//! The 64-bit position of a stream; 0 when it cannot be read.
WEXBASE_EXPORT std::uint64_t GetPosition(FILE* file);

//! Moves a stream to an absolute 64-bit position; throws RTE::Exception
//! "Could not set the file position to <position>" when that fails.
WEXBASE_EXPORT void SetPosition(FILE* file, unsigned long long position);

struct FileVersion;
//! The version a program prints for "--version" (waiting at most 3 s), when its answer
//! contains a "."; otherwise an invalid, all-zero version.
WEXBASE_EXPORT FileVersion GetFileVersion(const QString& programPath);
} // namespace RTE::FileSystem
