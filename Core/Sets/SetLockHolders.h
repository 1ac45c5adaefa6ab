#pragma once

// Who holds the flock of a set's lock file, and whether they could change the set.
//
// Every account that may change a set must be able to lock its lock file, so the file is
// readable by all, and flock needs no more than a descriptor open for reading: an account
// that may only read the set's folder could hold the lock and keep every change of the set
// waiting. A lock held only by processes whose accounts cannot change the set (they can
// write neither the set's parent folder nor the set's folder) stands for no change of this
// library: a call passes over such a lock name as it passes over a user's entry there, and
// takes the next name (the check that no later name is held keeps two callers apart when
// that holder lets go). The holders are read from /proc/locks and /proc/<pid>/status; a
// holder that cannot be looked at (no /proc, hidden processes, a process gone meanwhile)
// counts as one that may change the set: a lock is never passed over on a guess.

#include <QString>

namespace SetApi::Detail
{
//! The holders of the flock of a file.
enum class LockHolders
{
    None,          //!< nobody holds it now
    OnlyOutsiders, //!< held, and every holder is proven unable to change the set
    Others         //!< held by a process that may change the set, or by one not looked at
};

//! The holders of the flock on the file open at the descriptor, judged against the set at
//! the folder (path without ".set").
LockHolders lockHoldersOf(int descriptor, const QString& setFolder);

//! What taking the exclusive flock of a lock name came to.
enum class LockTaking
{
    Taken,
    Busy,          //!< held by another call (only when not waiting)
    HeldByOutsiders, //!< held only by holders that cannot change the set: pass the name over
    Failed         //!< flock failed; errno is set
};

//! Takes the exclusive flock on the file open at the descriptor. A waiting call waits in
//! steps (a try, then a short pause that grows up to a tenth of a second), so that a lock
//! that holders unable to change the set take while it waits (just when a call lets go, say)
//! is seen and passed over too. Signals do not end the wait.
LockTaking takeLockExclusive(int descriptor, bool wait, const QString& setFolder);

//! Waits, in the same steps, until no call that may change the set holds the flock on the
//! file open at the descriptor (a shared flock is tried and let go at once).
void waitWhileHeldByOthers(int descriptor, const QString& setFolder);
} // namespace SetApi::Detail
