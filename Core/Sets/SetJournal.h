#pragma once

// The journal of every change of a set that takes more than one file-system step, and the
// settle that finishes or undoes such a change after a kill.
//
// A change works in a staging folder of the set beside it: the first of the set's staging
// names (".<name>.writing", then ".<name>.writing.1", ".<name>.writing.2" and on) at which
// nothing is, made exclusively by the change, mode 0700, holding the marker file "owner". A
// user's entry at a staging name is never touched; the change takes the next name. Before
// each step the journal "journal" in that folder (written whole, synced and renamed into
// place) is written anew with the step and the identity (device and inode) of what the step
// moves.
// The settle looks at every staging name of the set that is there (one listing of the
// folder) and acts only on a staging folder that this account made: a real
// folder owned by the caller, not writable by others, with the marker, or, where a kill
// came between making the folder and its marker (or between removing the marker and the
// folder), one whose identity the change recorded in the set's lock file of this library
// first. It acts only on a journal of this library's format; the entries it touches are
// derived from the set's own name (the set's folder, its parameter file and visibility
// marker, entries inside them and inside its staging folder), and the entries of a second
// set only when that set's staging folder holds the same change. An entry is moved only
// while it still has the identity the journal recorded, and never over an entry that is
// there. Everything else is kept and named in the log.

#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QStringList>

#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace SetApi
{
class SetDoor;
class SetReplaceLock;

//! Renames without replacing: renameat2 with RENAME_NOREPLACE; where the file system lacks
//! it, a regular file or link is linked to its new name and unlinked from the old one.
//! Throws RTE::FileError (SetReplaceError) with EEXIST when something is at `to`.
WEXBASE_EXPORT void RenameNoReplace(const QString& from, const QString& to);

//! Tests: called before every file-system step a journal or the settle makes (`what` names
//! the kind of step: "mkdir", "rename", "link", "unlink", "remove", "journal"), numbered
//! from 1 in the process. Null for none.
using SetFileStepHook = void (*)(const char* what, int step);
WEXBASE_EXPORT void SetSetFileStepHook(SetFileStepHook hook);

//! The staging names of the set at the real folder `setFolder`, in the order a change tries
//! them: ".<name>.writing", ".<name>.writing.1", ".<name>.writing.2", ".<name>.writing.3",
//! then ".<name>.writing.4" and on up to the one after the highest that is there (at most
//! 1000 names). The first four are looked at one by one; the folder is listed for the
//! later ones only when one of the second to fourth names is there (a later name is made
//! only while the four before are taken), so that a name past a gap (a user removed a name
//! between) is among them, while a call on a set in a large folder lists nothing.
WEXBASE_EXPORT QStringList SetStagingNames(const QString& setFolder);

//! The lock names of the set, in the order a call tries them (SetReplaceLock):
//! ".<name>.writing.lock", ".<name>.writing.lck1", ".<name>.writing.lck2",
//! ".<name>.writing.lck3" (none longer than the first), then ".<name>.writing.lck4" and on,
//! by the same rule as the staging names.
WEXBASE_EXPORT QStringList SetLockNames(const QString& setFolder);

//! The set whose staging name the path is (its folder), or empty; told by the name alone.
WEXBASE_EXPORT QString SetOfStagingName(const QString& path);

//! The set whose lock name the path is (its folder), or empty; told by the name alone.
WEXBASE_EXPORT QString SetOfLockName(const QString& path);

//! The staging folder of the set at the real folder: the first staging name holding a
//! staging folder of this library, else the first at which nothing is (else the first).
WEXBASE_EXPORT QString SetStagingFolder(const QString& setFolder);

//! Whether the set at the real folder may have a change left by a kill: an lstat of each
//! of its staging names.
WEXBASE_EXPORT bool SetHasStaging(const QString& setFolder);

//! Whether the folder is a staging folder that this library made (see above).
WEXBASE_EXPORT bool IsOwnSetStaging(const QString& work);

//! Finishes or undoes what a killed change left at the set (real folder); the caller holds
//! the set's lock. A staging folder or journal that this library did not provably write is
//! kept and logged and is no error. Throws SetReplaceError when a step cannot be undone
//! (an entry in the way); nothing is deleted then and the journal stays.
WEXBASE_EXPORT void SettleSetStaging(const QString& setFolder);

class WEXBASE_EXPORT SetJournal
{
public:
    //! A change of the sets the door holds with Change access: makes their staging folders
    //! (SetReplaceError EEXIST when an entry that is not this library's is at that name).
    explicit SetJournal(SetDoor& door);
    //! The same for one set (real folder) whose lock the caller holds.
    explicit SetJournal(const QString& setFolder);
    //! The same in the staging folder `work` that MakeSetStagingFolder() made for the set
    //! in this call (one without a journal); another staging folder is made otherwise.
    SetJournal(const QString& setFolder, const QString& work);
    SetJournal(const SetJournal&) = delete;
    SetJournal& operator=(const SetJournal&) = delete;
    //! A journal not ended stays for the settle (which rolls back unless marked forward).
    ~SetJournal();

    //! Journals, then makes a rename that never replaces (EEXIST when something is there).
    void rename(const QString& from, const QString& to);
    //! Journals every rename of the list, then makes them in order (`beforeEach` is called
    //! with the number of each, from 1, before it is made). Throws as rename().
    void renameAll(const std::vector<std::pair<QString, QString>>& renames,
                   const std::function<void(int)>& beforeEach = {});
    //! Journals, then makes a symbolic link at `at` with the text; undone by removing that link.
    void makeLink(const QString& at, const QString& text);
    //! A path inside the staging folder for temporary entries (made by the caller).
    QString scratch(const QString& what) const;
    //! A path inside the staging folder of the set whose entry `entry` is (on its volume),
    //! for a copy that is renamed to `entry` once whole.
    QString scratchBeside(const QString& entry, const QString& what) const;
    //! `to`, a path inside a staging folder of the change, is about to be made by a copy:
    //! undone by removing it. A path outside is refused (SetReplaceError EINVAL): what is
    //! there after a kill may be a user's entry, so a copy is made in the staging folder and
    //! renamed into place.
    void copying(const QString& to);
    //! The copies are whole: from here the settle finishes forward.
    void copyComplete();
    //! Deletes the path when the change ends (only scratch entries or entries this journal made).
    void drop(const QString& path);
    //! Every rename is made: from here the settle finishes forward.
    void forward();
    //! Deletes the drops, then the journal and the staging folders. Never throws.
    void end() noexcept;
    //! Undoes every step made, in reverse, never over an entry; then removes the staging
    //! folders. Throws SetReplaceError (journal kept) when a step cannot be undone.
    void rollBack();
    //! rollBack() and end() for a change that failed; where the rollback cannot finish, the
    //! reason is logged and the journal stays for the settle. Never throws.
    void rollBackOrKeep() noexcept;

    //! The staging folder of the first set.
    QString stagingFolder() const;

    struct Step
    {
        QString kind; // "rename", "link", "copying", "drop"
        QString from;
        QString to;
        quint64 device = 0;
        quint64 inode = 0;
        QString detail; // size and modification time of an entry that is not a folder
    };

private:
    void begin(const QStringList& setFolders, const QString& made = QString());
    void write();

    QStringList m_sets;
    QStringList m_staging;
    QString m_id;
    std::vector<Step> m_steps;
    bool m_forward = false;
    bool m_ended = false;

public:
    //! A change of the door's sets (Change access) that also moves entries of the sets at
    //! `alsoAt` (real folders the door does not hold: the name of a set that is reached
    //! through links, where the links themselves move, or the folder a set's folder link
    //! leads to): each of those is locked (SetReplaceError EBUSY while another call holds
    //! it) and settled first, and the change is journaled in the staging folder of every
    //! set, so that the settle finds it from each name: the real set's and the named one's.
    SetJournal(SetDoor& door, const QStringList& alsoAt);

private:
    std::vector<std::unique_ptr<SetReplaceLock>> m_locks;
};
} // namespace SetApi
