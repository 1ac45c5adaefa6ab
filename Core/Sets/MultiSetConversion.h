#pragma once

// Turning a multi set into single sets: where the multi set holds one sub set per cycle
// with one buffer per image of the cycle, the result holds one native set per image
// position with one buffer per cycle.

#include "Core/Sets/I_Set.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <vector>

namespace SetApi
{
class I_MultiSet;

//! The processing-history file of a set, kept in the set's folder.
WEXBASE_EXPORT extern const QString HISTORY_FILENAME;

//! Creates one native set of the set type per buffer of the first sub set and copies buffer
//! j of sub set i to index i of set j; the processing history of sub set 0 goes into every
//! new set. A set is named targetPath (with "_01", "_02", ... when the first sub set holds
//! more than one buffer), or, when the first sub set gives buffer j a title, the folder of
//! targetPath + "/" + titlePrefix + that title; a title that makes no single entry of that
//! folder ("..", ".", "a/b", a trailing dot, too long; SetApi::pathOfNameInFolder) counts as
//! no title, so that no set is made outside the folder. Each name is made unique first. Every new
//! set gets sourceName as its source and is announced as created once all buffers are
//! copied. Returns the paths of the new sets in creation order.
//!
//! Throws RTE::InvalidArgumentError (SetApi::CheckedSetName) for a targetPath that names no
//! set ("", ".", "./", "..", "D/x/.", "D/U/..", a trailing dot or blank), and for a
//! targetPath inside the folder of a set (a multi set's "D/m/Sub1", a native set's "D/x/y";
//! links followed): "A set can't be created at \"<targetPath>\": it lies inside the folder
//! of the set \"<folder>\"", since the new sets would lie there unlisted;
//! RTE::VerificationFailed "Can't convert empty multi set" for a multi set without
//! sub sets, and "Can't convert multi set: sub set '<path>' holds <n> buffers, more than
//! the <m> of the first sub set" when a later sub set is longer than the first, and
//! RTE::FileError "Can't convert multi set: sub set '<path>' can't be read (<reason>)" for
//! a sub set that cannot be read (another account's set); all before anything is created;
//! RTE::SystemFileWriteError with ENOTDIR for a file where a folder above a new set would be.
//! A name is chosen and locked as one step: a name where another call made an entry after
//! it was chosen is passed over for the next free one. Each new set is
//! written whole beside its name and moved in before the next is begun: an error while creating a set or copying
//! a buffer leaves the sets made before it on disk, unannounced, and nothing of the set it met; a kill leaves
//! the same once the next call on the set's name has settled it.
WEXBASE_EXPORT std::vector<QString> ConvertMultiSetToSingleSets(I_MultiSet& multiSet, const QString& sourceName,
                                                                const QString& targetPath, const QString& titlePrefix,
                                                                I_Set::E_SetType setType);
} // namespace SetApi

namespace SetApi::Private
{
//! Tests: called with each name the conversion chose for a new set, before it takes that
//! name's lock (where another call may make an entry at the name). Null for none.
using ConversionNameHook = void (*)(const QString& name);
WEXBASE_EXPORT void setConversionNameHook(ConversionNameHook hook);
} // namespace SetApi::Private
