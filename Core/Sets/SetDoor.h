#pragma once

// The one door of every call that reads or changes a set on disk. Each entry point
// constructs a SetDoor first, naming itself (SetEntryPoint is the one list of the calls
// that pass through it): the door resolves the names once to the real sets (links
// followed), takes the lock of every set a call changes, and finishes or undoes what a
// killed call left at each set before the call looks at it.

#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QStringList>

#include <QtGlobal>

#include <memory>
#include <vector>

namespace SetApi
{
class SetReplaceLock;

enum class SetEntryPoint
{
    FactoryOpen,
    FactoryExists,
    FactoryCreate,
    FactoryRemove,
    FactoryRemoveWithProgress,
    FactoryCopy,
    FactoryMove,
    FactoryRename,
    FactoryCopyMultiSet,
    FactoryCopyList,
    FactoryMoveList,
    FactoryAllVisible,
    FactoryIsMultiSet,
    FactoryMakeHidden,
    FactoryMakeVisible,
    CreateNative,
    CreateMultiSet,
    CreateStreamSet,
    CreateXYPlot,
    CreateScatterPlot,
    CreateParticleField,
    CreateGeneric,
    CreateLinkedRanged,
    CreateObject3D,
    CreateViewCallback,
    CreateOther,
    ParticleFieldAttributes,
    TrashPut,
    TrashRestore,
    TrashList,
    TrashEmpty,
    Shorten,
    Unshorten,
    ConvertMultiSetToSingleSets,
    ConvertStreamSetToNativeSet,
    ConvertOther,
    MakeUniqueSetName,
    PyWriteSet,
    PyAppendToSet,
    PyReadSet,
    PyIsMultiSet,
    PyScribe,
    PyLector,
    PyOther,
    WriteCreatedSet,
    Count
};

WEXBASE_EXPORT const char* SetEntryPointName(SetEntryPoint entry);
//! Tests: how often each entry point passed the door in this process.
WEXBASE_EXPORT quint64 SetDoorPasses(SetEntryPoint entry);

enum class SetAccess
{
    Read,
    Change
};

//! The real set a name means (its folder path, without ".set"): made absolute against the
//! working folder, "." and ".." resolved, links of the parent folders followed, and a set
//! whose folder and parameter file are links (or whose folder is a link and whose parameter
//! file is missing) followed to the real set. A set of which only one part is a link (a
//! real folder beside a linked parameter file, or a linked folder beside a real parameter
//! file) is the set at its name: only there do its folder and parameter file stand side by
//! side, and a change of it moves the link, never what it leads to. Throws
//! RTE::InvalidArgumentError for a name that names no set ("", ".", "..", "/"), and
//! RTE::SystemFileIOError (EACCES, naming the link) for a name that leads through a link
//! another account made in a shared folder with the sticky bit that anyone may write to
//! (a temporary folder): such a link is not followed, as the kernel's rule for those
//! folders has it, and the set is not taken at the link's own name either.
//!
//! The door of a name that goes through such links locks and settles every place the name
//! involves, in the one order of all locks: the set at the name itself and each set a link
//! leads to (where a call naming that set works), so that calls through either name take
//! turns, and a change killed at one place is settled whichever name the next call uses
//! (even while the kill left the name leading elsewhere). A change door refuses a set whose
//! folder takes no changes of this account (SetReplaceError with EACCES or EROFS naming the
//! folder): no lock file can be made there. A change made in the set's own folder alone (an
//! append: PyAppendToSet, PyScribe, WriteCreatedSet, ParticleFieldAttributes) passes there
//! under the lock of the set's folder where that folder takes new files of this account.
WEXBASE_EXPORT QString RealSetPath(const QString& name);

//! The sets whose folders hold the real set's folder, innermost first: a multi set's for
//! its sub set, and so on outwards while the folder that holds one is a set's too. A Move,
//! Remove or replacement of such a set moves or removes the inner set with its folder, so
//! a change door of the inner set takes their locks as well, in its one order (the outer
//! set's name sorts first). A folder counts as a set's where a parameter file with set
//! parameters is beside it; the walk stops at one whose lock can't be made by this account
//! (its parent folder takes no new entries, or its name leaves no room for the lock): no
//! change of that set can run from here either.
WEXBASE_EXPORT QStringList EnclosingSets(const QString& realSet);

class SetDoor;

//! Whether a door of this thread holds the lock of the set (real folder): the settle of a
//! change of two sets acts for the call that holds both.
WEXBASE_EXPORT bool SetDoorHeldByThisThread(const QString& setFolder);

//! The door of a set type's create (SetAccess::Change on the path): null for a name that
//! names no set, which the create refuses itself. Throws SetReplaceError as SetDoor, and
//! as the door of every create refuses a user's folder (see SetDoor).
WEXBASE_EXPORT std::unique_ptr<SetDoor> EnterSetCreate(SetEntryPoint entry, const QString& path);

class WEXBASE_EXPORT SetDoor
{
public:
    //! Resolves the names; for Change takes the locks of the sets and of the sets whose
    //! folders hold them (EnclosingSets: where such a lock is held by another call the door
    //! waits, or is busy when it must not wait) in one order (a second
    //! lock of a set in the same thread outside a door throws SetReplaceError EDEADLK; a
    //! door inside a door of the same thread on the same set passes on its lock; a set in a
    //! folder where no lock file can be made is refused with EACCES or EROFS, but for a
    //! change of the set's own folder alone, which takes that folder's lock and is refused
    //! where a stopped change left a staging folder beside the set) and settles each
    //! set under its lock; for Read settles a set only when a staging folder of this
    //! library is there and its lock is free (making no file where nothing is to be
    //! settled), and logs what cannot be settled. May block on a lock: a caller that holds
    //! an interpreter lock releases it first. The door
    //! of a create (FactoryCreate and the Create… entries) then refuses an existing folder at
    //! a set's name that is no set (no parameter file beside it) and holds any entry, with
    //! RTE::SystemFileWriteError EEXIST naming the folder: the create would overwrite the
    //! user's files there. An empty folder is taken.
    //!
    //! With `wait` false, a lock that another call holds is not waited for: the door throws
    //! SetReplaceError with EWOULDBLOCK naming that set, having locked and settled nothing,
    //! and the caller may try again later (a caller that must stay interruptible, such as the
    //! Python bridge, tries again between short pauses and handles signals meanwhile).
    SetDoor(SetEntryPoint entry, const QStringList& names, SetAccess access, bool wait = true);
    SetDoor(const SetDoor&) = delete;
    SetDoor& operator=(const SetDoor&) = delete;
    //! Releases the locks.
    ~SetDoor();

    //! The real set (links followed): act on this.
    QString path(int i) const;
    //! Absolute, as named (a link at the set's name not followed).
    QString namedPath(int i) const;
    int count() const;
    SetEntryPoint entry() const { return m_entry; }
    SetAccess access() const { return m_access; }

private:
    void leave() noexcept;
    void resolveAgain(const QStringList& names);
    void lockAndSettle(const QStringList& places, bool wait, int busyError);
    QStringList enclosingOfPaths() const;

    SetEntryPoint m_entry;
    SetAccess m_access;
    QStringList m_paths;
    QStringList m_named;
    QStringList m_nested;
    std::vector<std::unique_ptr<SetReplaceLock>> m_locks;
};
} // namespace SetApi
