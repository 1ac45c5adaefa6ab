#pragma once

// Set paths and set folders: free set names, storage names, the sets of a folder and a
// parameter file copied without its set identifier. A set at path P is the folder P beside
// the parameter file P + ".set"; paths here are taken and given without ".set".

#include "Core/Common/WexbaseExport.h"

#include <QFileInfo>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

#include <sys/types.h>

namespace SetApi
{
class I_Set;

//! MakeUniqueSetNameIntern(path, {}, addToCache).
WEXBASE_EXPORT QString MakeUniqueSetName(const QString& path, bool addToCache);

//! The path itself, or a numbered variant of it, that no set of its folder takes. The path
//! is checked and prepared as a set create checks and prepares it (CheckedCreateTarget:
//! one ".set" ending names the set; "", ".", "./", "..", "D/x/.", "D/U/..", "D/x/" and a
//! last component ending in a dot or a blank throw RTE::InvalidArgumentError "No set name
//! can be made from \"<path>\": <reason>"), and the prepared name is judged and returned.
//! A path is taken when a set of the folder has its last component as title (read from
//! the parameter files; no set is opened), or anything (a set's folder or parameter file,
//! a folder, a file, a link) is at the path or at its ".set" file, so that a set made under
//! the name never clears what a user keeps there; a path ending in "~" is always taken.
//! Variants append "_" and a counter of at least two digits (Run_01, Run_02, ...); behind
//! the shortening marker "~" followed by a positive number, or at a trailing "~", the
//! counter replaces what follows the marker (Long~3 gives Long~01). Last components listed
//! in acceptedNames count as free. A variant too long for a set's lock (SetNameFitsItsLock)
//! is never given: where the path is taken and its free variants are that long,
//! RTE::SystemFileWriteError (ENAMETOOLONG, the set's absolute path as file) is thrown.
//! addToCache is not used: no set is opened.
WEXBASE_EXPORT QString MakeUniqueSetNameIntern(const QString& path, const QList<QString>& acceptedNames,
                                               bool addToCache);

//! Returns for a valid storage name; throws RTE::Exception "The storage name '<name>'
//! contains invalid characters: <characters>" (control characters and <>:"/\|?*, each
//! once, in order of appearance) or "The storage name '<name>' must not end with a dot or
//! space."
WEXBASE_EXPORT void verifyStorageName(const QString& name);

//! Whether the folder of the set (for an existing file X.set, the folder X beside it; else
//! the path itself) holds at least one parameter file.
WEXBASE_EXPORT bool HasChildSets(const QString& path);

//! The paths of the sets stored in the folder, sorted by name: absolute paths; with
//! excludeSubSets and a folder that is a multi set, its sub sets are left out and the paths
//! start with the folder as given. Empty when the folder does not exist. The folder itself
//! is opened through the set factory and cached; when it cannot be opened (its parameter
//! file or the folder cannot be read), the reason goes to the set log and the folder counts
//! as no multi set: the sets that can be found in it are given, none when it cannot be read.
WEXBASE_EXPORT QList<QString> GetSetNamesFromPath(const QString& folder, bool excludeSubSets);

//! The sets of GetSetNamesFromPath, each opened through the set factory (cached); a set
//! that does not open is given as the factory gives it, and one that the factory refuses
//! to open (a set that cannot be read) as a closed set with its path, the reason in the
//! set log.
WEXBASE_EXPORT std::vector<std::shared_ptr<I_Set>> GetSetsFromPath(const QString& folder, bool excludeSubSets);

//! Copies a parameter file without its "SetIdentifier" lines, as UTF-8 with "\n" line ends,
//! through the safe write. Throws RTE::VerificationFailed when source and target are the
//! same, the source is missing or no file, or the target exists. False, with no target
//! left, when the source cannot be read or the target cannot be written.
WEXBASE_EXPORT bool CopySetFileWithoutSetIdentifier(const QFileInfo& source, const QFileInfo& target);
} // namespace SetApi

namespace SetApi
{
//! How many path components a name inside a folder may have.
enum class NameComponents
{
    One,     //!< one entry of the folder: a sub set, a set title, a buffer title
    Several, //!< a relative path below the folder, components separated by "/"
};

//! The one way from a name that comes from a caller, a list, a parameter file or a file
//! name to a path inside `folder`: the folder (cleaned, as given) + "/" + name. Throws
//! RTE::InvalidArgumentError "The name \"<name>\" cannot name an entry of the folder
//! \"<folder>\": <reason>" for "", ".", "..", an empty, "." or ".." component, an absolute
//! path or a "\", a "/" where one name is expected, a control character, and a component
//! that ends in a dot or a space or with ".set" (the set layer strips those, so such a
//! name would mean another entry than it says).
WEXBASE_EXPORT QString pathOfNameInFolder(const QString& folder, const QString& name,
                                          NameComponents components = NameComponents::One);

//! The set path that the name a caller gives for a new set names, prepared as a create
//! prepares it (PrepareSetName; not made absolute): the name rule of CheckedCreateTarget
//! alone. Throws RTE::InvalidArgumentError "No set can be made at \"<name>\": <reason>"
//! for "", ".", "./", "..", "D/x/.", "D/U/..", "D/x/" and a last component that ends in a
//! dot or a blank (or that the preparation would change otherwise).
WEXBASE_EXPORT QString CheckedSetName(const QString& name);

//! The set path that a call reading an existing set (the factory's Open, Exists,
//! allVisible, isMultiSet) takes the name a caller gives to, prepared as CheckedSetName
//! prepares it: the one name rule of CheckedSetName, except that trailing slashes are
//! dropped first (an existing set's folder may be named as a folder is) and a name too long
//! for a set's lock passes (a set made elsewhere stays readable). Throws
//! RTE::InvalidArgumentError "No set can be read at \"<name>\": <reason>" for "", ".",
//! "./", "..", "D/x/.", "D/U/..", "N/.set", a last component that ends in a dot or a blank
//! ("shot.", "shot "), a "\" and a second ".set" ending.
WEXBASE_EXPORT QString CheckedReadSetName(const QString& name);

enum class SetEntryPoint;

//! The set path that a call opening an existing set by the name a caller gives reads: the
//! factory's Open and every set type's open by path (C_Set::Open, MultiSet::Open, ...)
//! take the name through this one function, so that they read the same set for a name
//! and refuse the same names with the same error. The name is checked and prepared by
//! CheckedReadSetName (RTE::InvalidArgumentError "No set can be read at \"<name>\": ..."),
//! the call passes its door (SetDoor with SetAccess::Read under `entry`: what a killed
//! change left at the set is settled first), and a set that is there but cannot be read is
//! refused (C_SetUtilities::VerifySetReadable: RTE::FileError, RTE::FileVerificationFailed).
//! A name that holds no set itself because one of its parts is a link and the other is
//! missing (a link to a set's folder without a ".set" file beside it, a link to a set's
//! ".set" file without a folder) gives the real set the door resolves it to (RealSetPath),
//! as every other call on the name acts on. Nothing is read of the set nor written before
//! the name passes.
WEXBASE_EXPORT QString EnterSetOpen(SetEntryPoint entry, const QString& name);

//! What a create does with a set that is stored at its path already.
enum class OverASet
{
    //! It clears the old set's own files, whatever its type (C_SetUtilities::SetFilesToClear):
    //! a set of any kind may be there.
    ReplacesAnyKind,
    //! It writes its own files only: a set there must be of its kind (SetApi::IsSetOfKind),
    //! or the old set's files would stay and be read as the new set's.
    OnlyOfItsKind,
};

//! The path a create makes its set at, for the name a caller gives (a set's folder or its
//! ".set" file; a relative name is taken from the working folder now): the name as the
//! create prepares it (C_SetUtilities::PrepareSetName of AbsoluteSetPath), checked before
//! anything is written. Throws RTE::InvalidArgumentError "A set can't be created at
//! \"<name>\": <reason>" for a name the management calls refuse as a target ("", ".",
//! "./", "..", "D/x/.", "D/U/..", a last component that ends in a dot or a blank, holds a
//! "\" or a control character, or ends with ".set" after the one ".set" that names the
//! parameter file), and, with OnlyOfItsKind, for a set there of another kind than
//! typeIdentifier (an empty identifier is the default native type): such a create never
//! writes over another set's parameter file. Refused too: a file where the set's folder
//! would be, and a set there whose parameter file this account can't read (another
//! account's): RTE::SystemFileIOError "The set file '<path>.set' can't be read (<reason>)"
//! with the file and the system's error number (EACCES).
WEXBASE_EXPORT QString CheckedCreateTarget(const QString& name, const QString& typeIdentifier, OverASet overASet);

//! The longest name (in bytes, as the file system stores it) that a set's lock can be
//! named after: the lock ".<name>.writing.lock" must be a name the file system takes.
constexpr int longestSetNameWithLock = 241;

//! Whether the last component of the set path leaves room for the set's lock. The name rule
//! of CheckedSetName, CheckedCreateTarget and MakeUniqueSetName refuses a longer name with
//! RTE::SystemFileWriteError (ENAMETOOLONG, the set's absolute path as file): the library
//! makes no set it could not lock for a later change, rename or removal.
WEXBASE_EXPORT bool SetNameFitsItsLock(const QString& path);

//! Whether pathOfNameInFolder accepts the name; the reason for a refusal in `why`.
WEXBASE_EXPORT bool isValidNameInFolder(const QString& name, NameComponents components = NameComponents::One,
                                        QString* why = nullptr);

//! Refuses to follow a link that another account made in a shared folder with the sticky
//! bit that anyone may write to (a temporary folder): the rule the kernel applies to such
//! links, so that a name the caller gives never leads, through a link planted there, to
//! another of the caller's sets or folders. The set layer follows a set's links itself (it
//! resolves the real set before it changes anything), so it applies the rule itself,
//! whether the kernel applies it on this machine or not. A link of the caller's own, or of
//! the folder's owner, is followed. Throws RTE::SystemFileIOError (EACCES) naming the link.
WEXBASE_EXPORT void CheckLinkMayBeFollowed(const QString& link, const QString& folder, uid_t linkOwner);

//! An absolute path with every link in it followed, as realpath does ("." and ".." taken in
//! the order they come, after the links before them), each link checked by
//! CheckLinkMayBeFollowed. `whole` tells whether every part of the path is there; where one
//! is not, the result is the followed part with the rest as given, cleaned. Empty (and not
//! whole) for a loop of links.
WEXBASE_EXPORT QString FollowedLinks(const QString& absolute, bool* whole = nullptr);

//! The path with its links followed (FollowedLinks) when all of it is there, as
//! QFileInfo::canonicalFilePath gives it; else empty.
WEXBASE_EXPORT QString FollowedExistingPath(const QString& path);

//! The path of an entry for comparing two entries: links of the existing part resolved,
//! the rest cleaned. Two names mean the same entry exactly when these paths are equal.
WEXBASE_EXPORT QString resolvedEntryPath(const QString& path);

//! The path of a set (or of any one entry) as a call names it: a relative path taken from
//! the working folder, "." and ".." applied and the links of its parent folders resolved,
//! the last component kept as it is and never followed, so that a set whose folder is a
//! symbolic link is named by the link. The parent is resolved as the system resolves it
//! when it exists, else as resolvedEntryPath resolves it. Empty when the last component is
//! empty, "." or "..".
WEXBASE_EXPORT QString resolvedSetPath(const QString& path);
} // namespace SetApi
