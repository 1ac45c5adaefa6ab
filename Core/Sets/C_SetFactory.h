#pragma once

// The process-wide set factory: set types register the functions that create and open
// sets of their kind under their set type identifier while the library loads; the factory
// opens a set by path as the right set type, creates sets by identifier, keeps a cache of
// open sets (off unless a host switches it on) and announces changes to sets through Qt
// signals, emitted synchronously on the calling thread.
//
// Locks: a recursive cache lock, held by Open for the whole opening (open functions open
// further sets through the factory), and a plain registry lock, held by the registrations
// and by the create operations while the create function runs. The order is registry
// lock, then cache lock; a create function must not call Create,
// CreateWithDepricatedSetType or a registration.

#include "Core/Sets/I_Set.h"

#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace RTE
{
class I_ActivityControl;
class I_ActivityFeedback;
} // namespace RTE

namespace SetApi
{
class C_DataSetParameter;
class MultiSet;
class SetTrashCan;

class WEXBASE_EXPORT C_SetFactory : public QObject
{
    Q_OBJECT

public:
    using CreateFunction = std::function<std::unique_ptr<I_Set>(const QString& path, const QString& title)>;
    using CreateWithTypeFunction =
        std::function<std::unique_ptr<I_Set>(const QString& path, const QString& title, I_Set::E_SetType type)>;
    using OpenFunction = std::function<std::unique_ptr<I_Set>(const QString& path)>;

    //! What a set type registers under its identifier. A registered function returns a
    //! new set or throws; it never returns an empty pointer.
    struct WEXBASE_EXPORT SetInstanceFunctions
    {
        CreateFunction create;
        CreateWithTypeFunction createWithType;
        OpenFunction open;
        //! Set by registerGenericOpenFunction only.
        OpenFunction genericOpen;
    };

    //! The one factory of the process, constructed on first use.
    static C_SetFactory& Instance();

    C_SetFactory(const C_SetFactory&) = delete;
    C_SetFactory& operator=(const C_SetFactory&) = delete;

    // Registry. Failures are RTE::VerificationFailed and change nothing.
    //! Note the order of the functions: create, open, create with type. An empty open
    //! function is accepted; create and create with type must not both be empty.
    void registerIdentifier(const QString& identifier, CreateFunction create, OpenFunction open,
                            CreateWithTypeFunction createWithType);
    //! Sets (or replaces) the generic open function of a registered identifier.
    void registerGenericOpenFunction(const QString& identifier, OpenFunction genericOpen);
    //! Opens the sets whose .set file names this "SetViewCallback".
    void registerViewCallbackSet(const QString& viewCallback, OpenFunction open);

    //! The set at the path as its registered set type. Never returns an empty pointer: a
    //! closed null set when nothing can be opened, and for a name that the name rule of the
    //! reading calls refuses (SetApi::CheckedReadSetName: "N/.set", "shot.", "D/U/..", ...;
    //! the reason goes to the set log). The name is taken through SetApi::EnterSetOpen, as
    //! every set type's open by path takes it. Throws RTE::FileError naming the path and the reason
    //! when the set's parameter file or folder is there but cannot be read, and
    //! RTE::FileVerificationFailed naming the parameter file when it is far larger than a
    //! parameter file can be (C_SetUtilities::VerifySetReadable), so that it is never
    //! opened as an empty set.
    std::shared_ptr<I_Set> Open(const QString& path, bool addToCache);
    //! A new set of the registered type with an empty title; a closed null set with the
    //! path when the identifier has no create function or creating fails.
    std::shared_ptr<I_Set> Create(const QString& path, const QString& identifier, bool addToCache);
    //! As Create, but a failure is thrown rather than logged: what the set's door or the set
    //! type's create function threw (a file error carries the system's error number and the
    //! file). A closed null set only when the identifier has no create function or the set
    //! type declined without an error.
    std::shared_ptr<I_Set> CreateOrThrow(const QString& path, const QString& identifier, bool addToCache);
    //! As Create through the create-with-type function; an empty identifier means "Set".
    //! The flag is not read.
    std::shared_ptr<I_Set> CreateWithDepricatedSetType(const QString& identifier, const QString& path,
                                                       I_Set::E_SetType type, bool flag, bool addToCache);
    //! As CreateWithDepricatedSetType, but a failure is thrown as CreateOrThrow throws it,
    //! and a set that cannot be made is thrown too: RTE::InvalidArgumentError "No set of the
    //! type \"<identifier>\" can be created with a set type at \"<path>\": <reason>" for an
    //! identifier that no set type registered, a set type created by its identifier alone
    //! (no create-with-type function: "SET_TYPE_ID_VECTOR", "SET_TYPE_ID_IMAGE", ...), and
    //! one that declined or made no open set. It never returns a closed set.
    std::shared_ptr<I_Set> CreateWithTypeOrThrow(const QString& identifier, const QString& path, I_Set::E_SetType type,
                                                 bool addToCache);
    //! A new stored multi set with an empty title and the set type, not cached. Throws
    //! what creating it throws.
    std::shared_ptr<MultiSet> CreateMultiSet(const QString& path, I_Set::E_SetType type);

    // Cache of open sets by the real set their path names. Paths are prepared as set names
    // first and resolved as the door of every call resolves them (RealSetPath): every
    // spelling of a set's path (relative from the working folder of the moment, with "."
    // or "..", a ".set" ending, through a linked parent folder, or through a set whose
    // folder and parameter file link to it) is one entry; a set of which only one part is a
    // link, which the door keeps apart from what the link leads to, is an entry of its own.
    //! The persistent list first (open or not), then the cache; else a null set. One
    //! look-up in the cache, never a pass over it. A set cached at another path is never
    //! given for this one, whatever its title.
    std::shared_ptr<I_Set> findInCache(const QString& path);
    //! Caches an open set under the real set its GetPath() names while the cache is on; a
    //! set cached there under another spelling gives way.
    void PushToCache(std::shared_ptr<I_Set> set);
    //! Pins the set at the front of the persistent list, which the cache switch does not affect.
    void AddToPersistentCache(std::shared_ptr<I_Set> set);
    void RemoveFromPersistantCache(const QString& path);
    void RemoveFromPersistantCache(std::shared_ptr<I_Set> set);
    void RemoveFromCache(const QString& path);
    void RemoveFromCache(const I_Set& set);
    void RemoveFromCacheAndClose(const QString& path);
    void removeFromAnyCache(const QString& path);
    //! Drops the cached set of the path and the cached sets inside its folder, closing
    //! them when asked. The persistent list stays.
    void RemoveFromCacheInternal(const QString& path, bool close);
    //! Empties the cache without closing; the persistent list stays.
    void ClearCache();
    //! Off by default; switching off empties the cache.
    void EnableCache(bool on);
    //! Closes and uncaches an open cached set of the path (SetRemoved), then SetCreated.
    void UpdateSet(const QString& path);

    // Notifications. Paths go into the signals unchanged.
    void NotifyOnCreate(const QString& path);
    //! For a set made outside the factory: caches it when open and emits SetCreated.
    void NotifyOnCreate(std::shared_ptr<I_Set> set);
    void NotifyOnRemove(const QString& path);
    void NotifyOnRename(const QString& oldPath, const QString& newPath);
    void NotifyOnStoredNewData(const QString& path, int index);
    //! Shows the set again (makeVisible), then AppendSubSetsFinished.
    void NotifyOnAppendSubSetsFinished(const QString& path);
    //! Deletes the hidden marker of the real set the name leads to (links followed; the
    //! marker is that set's path + ".hidden") and emits SetVisibilityChanged(path, true). A
    //! name with no set there is refused with a note in the log: nothing is removed.
    void makeVisible(const QString& path);

    // Whole sets on disk (C_SetFactoryManagement.cpp): a set at P is the parameter file
    // P + ".set" beside the folder P. Every operation that removes, moves, renames or
    // overwrites a set first drops it, and the cached sets inside its folder, from the
    // caches and closes them (a close that fails is logged, never passed on). No lock of
    // the factory is held while files are worked on, so two threads must not manage the
    // same set at once.
    //
    // Source and target are taken once, at the call, to what they name: a source as the
    // factory prepares set names, relative paths from the working folder, "." and ".."
    // applied, links of the parent folders resolved, the set's own folder never followed.
    // A target that is the source, lies inside it or contains it is refused before
    // anything changes, and so is a target name that is empty, ".", "..", ends in "/" or
    // ends in a dot or blank (the factory would prepare it into another name). A folder
    // that is a link is removed as a link (what it leads to stays), moved as a link (a
    // relative one rewritten to lead where it led) and copied as what it holds. Copies and
    // moves take everything a set's folder holds, on one volume or across volumes; a call
    // completes or leaves source and target as they were. A set that is replaced or removed
    // gives way with its own entries only: every other entry of its folder stays. A set
    // whose folder or parameter file this account may not read is refused by every call
    // here (the door of the call throws RTE::SystemFileOpenError with the system's error
    // number, naming that entry; the call logs it and changes nothing).
    //
    // A listed sub set of a multi set (a set in the multi set's folder that its sub-set list
    // names) is removed, moved and renamed through its multi set, which keeps its list with
    // the change (I_MultiSet::RemoveSubSet, RenameSubSet, MoveSubSetsToMultiSet). Named by
    // path, it is refused by every Remove, by Move and Rename as source, and by Move and
    // every Copy as target: RTE::InvalidArgumentError "\"<path>\" is a sub set listed by the
    // multi set \"<folder>\": ..." in the log (and in Remove's errorText), false (Copy's last
    // result 2), nothing changed. The factory's creates at its path are refused alike
    // (Create and CreateWithDepricatedSetType give the closed null set with the reason in
    // the log, CreateOrThrow and CreateWithTypeOrThrow throw it). A set in a multi set's
    // folder that its list does not name is an ordinary set to these calls.

    //! An open cached set, else whether the parameter file exists (one that holds no
    //! parameter line is no set's: C_SetUtilities::HoldsNoSetParameters); the folder alone
    //! does not count. False for a name that the name rule of the reading calls refuses
    //! (SetApi::CheckedReadSetName; logged).
    bool Exists(const QString& path);
    //! Remove(path, errorText) with the text thrown away.
    bool Remove(const QString& path);
    //! Removes the set's own entries by the one rule of a set's own files (SetOwnFiles.h):
    //! its parameter file, and in its folder what its reader reads (a multi set's sub sets,
    //! each with only its own files). Every other entry of the folder (a user's notes, a
    //! user's file inside a sub set) stays, and the folder with it; a folder that holds only
    //! the set's own entries goes whole. The entries leave their names first (into the set's
    //! staging folder, journaled: a kill leaves the set whole or removed) and are deleted
    //! then; what cannot leave is moved back. True also when there is no set at the path;
    //! a removal that kept entries is true with errorText naming them (and the log). On
    //! failure the text is "SET does not exist", "No write access to SET", "SET folder
    //! may be used by other application", "SET file may be used by other application",
    //! "SET directory can't be removed" or "SET file can't be removed". Emits SetRemoved
    //! with the temporary name (a set removed whole), then with the path.
    bool Remove(const QString& path, QString& errorText);
    //! Removes the set with progress as Remove(path, errorText) does (the set's own entries
    //! leave their names first, then they are deleted; kept entries are named in the
    //! feedback's message and the log); with a trash can the set is moved into it instead
    //! (SetTrashCan::put) and the result is that of the move.
    bool Remove(const QString& path, const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                std::shared_ptr<SetTrashCan> trashCan);
    //! Each path in turn with its share of the progress; false as soon as the control is
    //! cancelled, else true when every set was removed.
    bool Remove(const QList<QString>& paths, const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                std::shared_ptr<SetTrashCan> trashCan);
    //! Moves a set, replacing a set at the target; by renames on one volume, else by
    //! copying and removing the source. Refuses names that are equal apart from letter
    //! case. A failure leaves the source whole: what was moved is moved back, what was
    //! copied is removed; a set at the target is moved aside first and deleted only once
    //! the move is complete, and a target that is there but no set is refused. Emits
    //! SetRemoved(source) and, when asked, SetCreated(target).
    bool Move(const QString& source, const QString& target, bool notifyCreated);
    //! Moves a set to a free target with progress. A move that is cancelled or fails
    //! leaves the set whole under its old name: a folder that was moved already is moved
    //! back, a copy on another volume is removed.
    bool Move(const QString& source, const QString& target, const RTE::I_ActivityControl& control,
              RTE::I_ActivityFeedback& feedback, bool notifyCreated);
    //! Moves each set into the folder under a free name made from its title; false as soon
    //! as the control is cancelled, else true when every set was moved.
    bool Move(const QList<QString>& sources, const QString& targetFolder, const RTE::I_ActivityControl& control,
              RTE::I_ActivityFeedback& feedback, bool notifyCreated);
    //! Whether the paths are equal apart from letter case.
    bool Same(const QString& a, const QString& b);
    //! Copies a set. The copy is made beside the target and takes its place only once it
    //! is complete; with replace an existing target gives way whole, without (merge) only
    //! its own files and the sub sets it lists in its folder give way, and everything else
    //! in its folder is kept in the copy. The copy's "SetTitle" is emptied. The outcome is
    //! kept for getLastCopyResult.
    bool Copy(const QString& source, const QString& target, bool withSubFolders, bool replace);
    //! 0 no failure, 1 no source set, 2 target refused (empty, no usable set name, the
    //! source apart from letter case, inside it or containing it), 3 the existing target
    //! cannot be replaced or merged into (or is no set), 4 copying failed, 5 the target
    //! folder cannot be created.
    int getLastCopyResult() const;
    //! Copies a set to a free target with progress; neither the caches nor the last copy
    //! result are touched. A copy that fails or is cancelled leaves no target.
    bool Copy(const QString& source, const QString& target, const RTE::I_ActivityControl& control,
              RTE::I_ActivityFeedback& feedback, bool notifyCreated, bool withSubFolders);
    //! Copies each set into the folder under a free name made from its title; a copy of a
    //! shortened set is shortened again. Gives whether every copy succeeded and, for each
    //! source copied, the path of its copy; SetCreated is emitted for those. Stops after the
    //! set at which the control is cancelled.
    std::pair<bool, std::map<QString, QString>> Copy(const QList<QString>& sources, const QString& targetFolder,
                                                     const RTE::I_ActivityControl& control,
                                                     RTE::I_ActivityFeedback& feedback, bool addToCache);
    //! Copies a multi set: its parameter file and what its folder holds apart from its
    //! sub sets, then each sub set whole under a free name, listed in the target's sub-set
    //! list. An existing target set is merged into as Copy merges.
    bool CopyMultiSet(const QString& source, const QString& target);
    //! Gives the set a new name in its folder (folder and parameter file) and empties its
    //! "SetTitle"; emits SetRenamed(old, new) on success. A new name is checked as a
    //! target is; a taken one is refused.
    bool Rename(const QString& path, const QString& newName);

    //! Marks a set hidden: writes info (UTF-8, up to its first zero character) into the
    //! marker beside the real set the name leads to (links followed: that set's path +
    //! ".hidden") and emits SetVisibilityChanged(path, false). A name with no set there (a
    //! plain folder, nothing) is refused with a note in the log: nothing is written. The
    //! marker is one of the set's own files: it moves, goes into the trash can and is
    //! removed with the set, and a set made anew at a name never takes one left there.
    void makeHidden(const QString& path, const QString& info);
    //! Whether the set's hidden marker exists; false for an empty pointer.
    bool isHidden(std::shared_ptr<I_Set> set);
    //! The marker's text read as UTF-8; empty for a visible set or an unreadable marker.
    QString getHiddenInfo(std::shared_ptr<I_Set> set);
    //! False when a path names no set, a hidden one or one that cannot be opened (the reason
    //! goes to the set log); true for an empty list.
    bool allVisible(const QList<QString>& paths);

signals:
    void SetCreated(const QString& setFilePath);
    void SetRemoved(const QString& setFilePath);
    void SetRenamed(const QString& oldSetFilePath, const QString& newSetFilePath);
    void AppendSubSetsFinished(const QString& setFilePath);
    void SetStoredNewData(const QString& setFilePath, int setIndex);
    void SetVisibilityChanged(const QString& setFilePath, bool visible);
    void SetDataOrSizeChanged(const QString& setFilePath);

private:
    C_SetFactory();
    ~C_SetFactory() override;

    std::shared_ptr<I_Set> openLocked(const QString& preparedName, bool addToCache);
    //! The set of the type the parameters name, opened at the path (the null set when none).
    std::shared_ptr<I_Set> openAs(const QString& preparedName, const C_DataSetParameter& parameters);
    //! With `throwing`, what `make` throws goes on to the caller; else it is logged and the
    //! null set returned.
    std::shared_ptr<I_Set> createLocked(const QString& identifier, const QString& path, bool addToCache,
                                        const std::function<std::unique_ptr<I_Set>(const SetInstanceFunctions&)>& make,
                                        bool throwing = false);

    //! Removes the cache entry of the key (the cache lock held).
    void eraseFromCacheLocked(const QString& key);

    //! The open sets by the real set their path names (see findInCache).
    std::map<QString, std::shared_ptr<I_Set>> m_cache;
    //! The pinned sets, each with the key of its path at the time it was pinned.
    std::list<std::pair<QString, std::shared_ptr<I_Set>>> m_persistentCache;
    std::recursive_mutex m_cacheMutex;
    std::atomic<bool> m_cacheEnabled{false};
    std::mutex m_registryMutex;
    std::map<QString, SetInstanceFunctions> m_registry;
    std::map<QString, OpenFunction> m_viewCallbacks;
    std::atomic<int> m_lastCopyResult{0};
};
} // namespace SetApi
