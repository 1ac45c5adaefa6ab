#pragma once

// Replacing a set whole or not at all, and the lock of the calls on a set.
//
// A set at P is the parameter file P.set beside the folder P. A new set is written in a
// staging folder of the set beside it (SetJournal.h: ".<name>.writing/new/<name>", or the
// next staging name where a user's entry is at that one), and moved into place when it is
// complete, through the set's journal: the old set's own entries (by the set layer's rule,
// OwnEntriesOfSet) move to "old/" in the staging folder (its parameter file first), then the
// new set's move in (its parameter file last), so that the factory finds at P the old set
// whole, no set, or the new set whole. What a kill leaves is finished or undone by the next
// call on the set (SettleSetStaging).
//
// Calls on one set take turns through a lock file beside it, at the first of its lock names
// (SetLockNames: ".<name>.writing.lock", then ".<name>.writing.lck1", ".lck2" and on) that is free
// or holds a file that may be locked in place. This library's lock file is made whole at
// once (its first line says it is one), locked with flock (a killed holder's lock ends with
// it) and removed by its holder, so that nothing settles the change of a call that is still
// running; it records the staging folders its holder makes. An empty file at a lock name is
// locked in place and kept; any other entry of a user's there (a link, a folder, a file of
// other text) is passed over and kept, and does not block the set.
//
// Beside the lock file, a call locks the set's folder itself (a flock on it, opened for
// reading): an account that may write the set's folder but not its parent (a set of its own
// in another account's folder) can make no lock file there, yet may append to the set in
// place. Such a call takes the folder's lock alone, and only while no lock file of the set is
// held (a call that holds one goes on to take the folder's lock after it), so that every
// change of the set takes turns with every other, whichever folder its account may write.

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace SetApi
{
//! A replacement failed or cannot be settled: the message names the set or the staging
//! folder and says what was kept; systemError() is the errno of the cause (EEXIST for an
//! entry in the way, EIO for a journal that does not read), which RTE::SystemErrorOf sees
//! as it sees that of every file error carrying one.
class WEXBASE_EXPORT SetReplaceError : public RTE::FileError, public RTE::SystemErrorNumber
{
public:
    SetReplaceError(const QString& message, const QString& fileName, int systemError);
    ~SetReplaceError() override;
};

//! A change that a killed call left at a set also moved entries of another set, whose lock
//! another call holds: it can't be settled now (EBUSY). A door that meets it gives its
//! locks back and takes them again with the other set's, in its one order.
class WEXBASE_EXPORT SetSettleBlocked : public SetReplaceError
{
public:
    SetSettleBlocked(const QString& setFolder, const QString& other);
    ~SetSettleBlocked() override;

    //! The other set (real folder) whose lock the settle needs.
    const QString& other() const { return m_other; }

private:
    QString m_other;
};

//! The lock of the calls on the set at the folder (path without ".set").
class WEXBASE_EXPORT SetReplaceLock
{
public:
    explicit SetReplaceLock(const QString& setFolder);
    SetReplaceLock(const SetReplaceLock&) = delete;
    SetReplaceLock& operator=(const SetReplaceLock&) = delete;
    //! Releases the lock.
    ~SetReplaceLock();

    //! True when locked; false when another holder has it and `wait` is false. Throws
    //! SetReplaceError when the lock file cannot be made beside the set. Where the set's
    //! parent folder takes no new entries of this account the set's folder is locked
    //! alone (heldInFolder()); a folder that can't be locked then is refused with the
    //! parent folder's EACCES or EROFS.
    bool acquire(bool wait);
    //! Removes the lock file and unlocks. Never throws.
    void release() noexcept;
    bool isHeld() const { return m_descriptor >= 0; }
    //! Held by the lock of the set's folder alone (no lock file: the parent folder takes no
    //! new entries). Such a lock serves changes of the set's folder only: nothing can be
    //! moved beside the set.
    bool heldInFolder() const { return m_inFolder && isHeld(); }
    //! The lock file: the one held, or the first lock name before the lock is taken.
    QString path() const { return m_path; }

private:
    bool acquireInFolder(bool wait, int parentError);
    bool lockFolder(bool wait);

    QString m_set;
    QString m_path;
    int m_descriptor = -1;
    int m_folderDescriptor = -1;
    bool m_inFolder = false;
};

//! Whether this thread holds the lock of the set at the folder.
WEXBASE_EXPORT bool SetLockHeldByThisThread(const QString& setFolder);

//! Whether the entry at the path is a lock file of this library (of any account): a call
//! may hold it now, and only its holder removes it.
WEXBASE_EXPORT bool IsSetLockFile(const QString& path);

//! Finishes or undoes what a killed call left at the set at the (real) folder
//! (SettleSetStaging). The caller holds the set's lock. Throws SetReplaceError when a
//! rollback cannot put an entry back; nothing is deleted then.
WEXBASE_EXPORT void SettleSetReplacements(const QString& setFolder);

//! SettleSetReplacements() for a call that is about to look at the set (a name, resolved
//! by RealSetPath), when it is needed and may be done: only when the set's staging folder
//! is there (one lstat), the parent folder takes changes, and no other call holds the
//! set's lock (a running writer is never waited for nor disturbed). Otherwise what is
//! there stays as it is. Throws as SettleSetReplacements().
WEXBASE_EXPORT void SettleSetBeforeReading(const QString& setFolder);
//! As SettleSetBeforeReading() for a set's real folder.
WEXBASE_EXPORT void SettleRealSetBeforeReading(const QString& setFolder);

//! For a read that found no set, or half a set, at the name (the folder without ".set"):
//! whether to look again. A replacement moves the old set's entries out and the new set's
//! in under the set's lock, so a reader may meet the moment between: while a call that may
//! change the set holds its lock and moves entries (a journal is in a staging folder of the
//! set), this pauses (a step that grows with `attempt`, from 1 to
//! 50 ms, as the doors wait) and answers true. Else true only for the first `attempt`s when the set's folder and
//! parameter file are both there now (the change ended just before this look), false when
//! nothing is under way: the read's answer stands. Takes no lock and makes no file. Never
//! throws.
WEXBASE_EXPORT bool LookAgainAfterSetChange(const QString& name, int attempt) noexcept;

//! Makes the set's staging folder beside the set (same file system) and its "new" folder;
//! returns the staging folder. Throws SetReplaceError when it cannot be made (EEXIST when
//! an entry that is not this library's is at its name).
WEXBASE_EXPORT QString MakeSetStagingFolder(const QString& setFolder);

//! Where the new set is written in the staging folder: "<work>/new/<name>".
WEXBASE_EXPORT QString StagedSetPath(const QString& work, const QString& setFolder);

//! Moves the set written at StagedSetPath() into place: an existing set's own entries move
//! to the staging folder first, the folder's other entries stay. A new entry that would
//! replace an entry that is not the old set's is refused (EEXIST) before anything moves,
//! and no rename replaces an entry that appears meanwhile.
//! On a failure every move made is undone and SetReplaceError thrown; then the staging
//! folder is the caller's to remove (RemoveSetStaging()). On success the staging folder
//! is gone. The caller holds the set's lock.
WEXBASE_EXPORT void MoveSetIntoPlace(const QString& work, const QString& setFolder);

//! Removes a staging folder of this library whose move did not begin or was rolled back
//! whole (one without a journal); one with a journal is kept for the settle. Never throws.
WEXBASE_EXPORT void RemoveSetStaging(const QString& work) noexcept;

//! Tests: called with the number of each rename of the move into place (from 1) before it
//! is made, to stop the process at that step. Null for none.
using SetReplaceStepHook = void (*)(int step);
WEXBASE_EXPORT void SetSetReplaceStepHook(SetReplaceStepHook hook);

//! Tests: called with the lock file a call has just locked, before it makes sure that no
//! other call holds another of the set's lock names. Null for none.
using SetLockTakenHook = void (*)(const QString& lockFile);
WEXBASE_EXPORT void SetSetLockTakenHook(SetLockTakenHook hook);
} // namespace SetApi
