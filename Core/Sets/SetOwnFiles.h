#pragma once

// Which files belong to a set: the names that the set's type itself writes. Replacing,
// clearing or copying a set touches these and nothing else, so that a user's own files in
// a set folder (notes, exports, calibration text, copies of buffer files) stay where they
// are, and no file of an old set is read as part of a new one.

#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace SetApi
{
//! What a set wrote itself, as absolute paths.
struct SetOwnEntries
{
    //! Files (and links): the parameter file and the hidden marker beside the folder, and
    //! inside the folder the buffer files and the side files of the set's type.
    QStringList files;
    //! Sub-folders the set made: a multi set's sub sets, a mode set. A recording's streams
    //! are files only; a folder named after a stream is the user's.
    QStringList folders;
};

//! The files and sub-folders that the set at setPath (path without ".set") wrote itself:
//! its parameter file beside the folder, buffer files with exactly the names and
//! extensions its type gives them, and its side files (traces, side settings, indexes,
//! ...). Absolute paths, sorted. The type is the one the parameter file records; without a
//! readable parameter file the folder holds no set and nothing is listed. Only entries
//! that exist are listed; a folder that cannot be listed lists nothing inside it.
WEXBASE_EXPORT SetOwnEntries OwnEntriesOfSet(const QString& setPath);

//! Removes the hidden marker setPath + ".hidden" that a set no longer at setPath left
//! behind, so that a set made or arriving there is not hidden by it. Only when no parameter
//! file is at setPath and the marker is provably one this library wrote for this account: a
//! regular file (no link) of the calling account with one name, not writable by others,
//! small, and UTF-8 text without a zero byte. Anything else stays. True when it was removed.
WEXBASE_EXPORT bool DropLeftoverHiddenMarker(const QString& setPath);

//! A set's folder split by the one rule: the entries the set owns and the user's entries,
//! down into the sub sets (and mode sets) that hold a user's entries.
struct SetFolderSplit
{
    //! What a removal of the set takes, as absolute paths: the entries of OwnEntriesOfSet,
    //! and for each sub set that holds a user's entries its parameter file and marker and
    //! its own entries (again so for its own sub sets).
    SetOwnEntries own;
    //! The user's entries, relative to the set's folder ("notes.txt", "Sub1/notes.txt"),
    //! each whole (a user's folder with everything in it).
    QStringList kept;
    //! The folders of the sub sets that hold user's entries, relative to the set's folder,
    //! outer ones first: they stay as the folders of those entries.
    QStringList keptSetFolders;
};

//! Splits the folder of the set at setPath (path without ".set") by the one rule. Without
//! a readable parameter file the folder holds no set and nothing is listed. A sub set
//! whose folder is a link is not looked into: it is the set's whole or, holding a user's
//! entries, a kept entry with its parameter file.
WEXBASE_EXPORT SetFolderSplit SplitSetFolder(const QString& setPath);

//! The entries in the folder setPath that a set of the type typeIdentifier would own there
//! (the parameter file is not read; an empty identifier is the default native type). For
//! a set being created: files left in its folder with the names its type writes would be
//! read as its own. Multi and stream sets, whose names come from their list or index, own
//! only the list or index files here.
WEXBASE_EXPORT SetOwnEntries OwnEntriesOfSetType(const QString& setPath, const QString& typeIdentifier);

//! Whether the file named fileName (a name directly in the set folder) is one the set's
//! type writes. False for every name when setPath has no readable parameter file.
WEXBASE_EXPORT bool IsOwnFileOfSet(const QString& setPath, const QString& fileName);

//! Whether the parameter file of the set at setPath (path without ".set") is readable and
//! records a type that owns the same files as a set of the type typeIdentifier (an empty
//! identifier is the default native type): a native image set and a native vector set are
//! of one kind, a plot set and a native set are not, and a linked set is of its own kind.
//! False without a readable parameter file.
WEXBASE_EXPORT bool IsSetOfKind(const QString& setPath, const QString& typeIdentifier);

//! The identifier that IsSetOfKind takes for a linked set (a set whose parameter file
//! links to another set).
WEXBASE_EXPORT QString LinkedSetKind();

//! Whether fileName, a name directly in a recording's folder, is a file of the recording's
//! stream (or frame transformer) of that file prefix, by the rule OwnEntriesOfSet applies
//! to a recording: the names its writers, readers and frame transformers make from the
//! prefix ("<prefix>-0.ims", "<prefix>-decoder.xml", "<prefix>.attr", ...), and of the
//! numbered frame-data files "<prefix>-<n>.ims" those whose numbers are in
//! dataFileNumbers (ImsFrameDataFileNumbers of the stream, ascending). A name that only
//! begins with the prefix ("<prefix>-backup.txt", "<prefix>.notes", the files of a
//! stream "<prefix>-1") is not the stream's.
WEXBASE_EXPORT bool IsStreamFileName(const QString& fileName, const QString& prefix,
                                     const std::vector<std::uint32_t>& dataFileNumbers);

//! The buffer number (1 or more) of a file in a native set's folder, by the one rule the
//! set's reader and the own-files rule share: a name that is not hidden, ends in "." and
//! one of the buffer file extensions (im7, vc7, imx, img, vec; any case), holds a "B" (any
//! case) before that dot, and has after its first character blanks, an optional sign and
//! decimal digits that make a number from 1 up to the largest int. "B00001.im7",
//! "B7.im7" and "b0003_Cam.IM7" are buffer files; "B00000.im7", "B7.im7.orig" and
//! "notes.im7" are not. Nothing for any other name.
WEXBASE_EXPORT std::optional<int> NativeBufferFileNumber(const QString& fileName);
//! NativeBufferFileNumber on the name's bytes as the file system gives them (UTF-8).
WEXBASE_EXPORT std::optional<int> NativeBufferFileNumber(const char* name, std::size_t length);

//! Whether the set reads the file named fileName as one of its buffers
//! (NativeBufferFileNumber gives a number): such a file is the set's own.
WEXBASE_EXPORT bool IsNativeBufferFileName(const QString& fileName);

//! Whether fileName is spelled as the native set types write buffer files: "B", the buffer
//! number in five or more digits (not 0), optionally "_" and a title or parameter, "." and
//! one of the buffer file extensions (any case). Where two files claim one number, the set
//! reads the one spelled so.
WEXBASE_EXPORT bool IsWrittenBufferFileName(const QString& fileName);
} // namespace SetApi
