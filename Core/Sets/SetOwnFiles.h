#pragma once

// Which files belong to a set: the names that the set's type itself writes. Replacing,
// clearing or copying a set touches these and nothing else, so that a user's own files in
// a set folder (notes, exports, calibration text, copies of buffer files) stay where they
// are, and no file of an old set is read as part of a new one.

#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QStringList>

namespace SetApi
{
//! What a set wrote itself, as absolute paths.
struct SetOwnEntries
{
    //! Files (and links): the parameter file and the hidden marker beside the folder, and
    //! inside the folder the buffer files and the side files of the set's type.
    QStringList files;
    //! Sub-folders the set made: a multi set's sub sets, a stream set's stream folders.
    QStringList folders;
};

//! The files and sub-folders that the set at setPath (path without ".set") wrote itself:
//! its parameter file beside the folder, buffer files with exactly the names and
//! extensions its type gives them, and its side files (traces, side settings, indexes,
//! ...). Absolute paths, sorted. The type is the one the parameter file records; without a
//! readable parameter file the folder holds no set and nothing is listed. Only entries
//! that exist are listed; a folder that cannot be listed lists nothing inside it.
WEXBASE_EXPORT SetOwnEntries OwnEntriesOfSet(const QString& setPath);

//! The entries in the folder setPath that a set of the type typeIdentifier would own there
//! (the parameter file is not read; an empty identifier is the default native type). For
//! a set being created: files left in its folder with the names its type writes would be
//! read as its own. Multi and stream sets, whose names come from their list or index, own
//! only the list or index files here.
WEXBASE_EXPORT SetOwnEntries OwnEntriesOfSetType(const QString& setPath, const QString& typeIdentifier);

//! Whether the file named fileName (a name directly in the set folder) is one the set's
//! type writes. False for every name when setPath has no readable parameter file.
WEXBASE_EXPORT bool IsOwnFileOfSet(const QString& setPath, const QString& fileName);

//! Whether fileName is a buffer file name that the native set types give: "B", the buffer
//! number in five or more digits (not 0), optionally "_" and a title or parameter, "." and
//! one of the buffer file extensions the set lists (im7, vc7, imx, img, vec; any case).
WEXBASE_EXPORT bool IsNativeBufferFileName(const QString& fileName);
} // namespace SetApi
