#pragma once

// What the factory's management of whole sets on disk shares between its files (private
// to the library). A set at P is the parameter file P + ".set" beside the folder P.
//
// Every call takes its paths once, at the call, to what they name (resolvedSetPath: the
// working folder for relative paths, "." and ".." applied, the links of the parent folders
// resolved, the set's own folder or parameter file never followed) and works on those
// paths only. One check refuses a target that is the source, lies inside it or contains it
// before anything changes, and one name check refuses a target name that the factory's
// name preparation would change. Links are handled by one rule: a removal takes the link
// away and leaves what it leads to, a move moves the link (a relative one rewritten so that
// it still leads where it led), a copy copies what the set holds. Work that can fail half
// way is done beside its place and swapped in, or rolled back on the same resolved paths; a
// roll-back that cannot finish logs what it left where and deletes nothing.
//
// Where each job lives:
//   SetPathResolution.cpp    names to paths, the source/target checks, single entries
//   SetLinkRewriting.cpp     links moved with a set, relative texts rewritten
//   SetTreeCopy.cpp          copies of folder trees
//   SetPartMoves.cpp         moving a set's folder and parameter file, aside and back
//   SetChangePlans.cpp       journals of changes, the merge plan, putting a copy in place
//   SetKeptEntries.cpp       what a replaced set's folder keeps (the user's entries)
//   SetManagementFaults.cpp  the test hook that makes single steps fail
//   C_SetFactoryLookup.cpp   Exists, Same and the hidden marker
//   C_SetFactoryRemove.cpp   every Remove
//   C_SetFactoryMove.cpp     every Move
//   C_SetFactoryCopy.cpp     every Copy and CopyMultiSet
//   C_SetFactoryRename.cpp   Rename

#include "Core/Sets/SetManagementFaults.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetReplace.h"

#include "Core/Common/FileOperations.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/OperatingSystem/FolderListing.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace RTE
{
class I_ActivityControl;
class I_ActivityFeedback;
} // namespace RTE

namespace SetApi
{
class C_SetFactory;

namespace Management
{
namespace FS = RTE::FileSystem;
using Private::ManagementStep;

inline const QString SetSuffix = QStringLiteral(".set");
//! The set's hidden marker beside its folder: one of the set's own files, it moves and goes
//! with the set.
inline const QString MarkerSuffix = QStringLiteral(".hidden");

QString prepared(const QString& path);

//! Whether a test made the step fail.
bool faulty(ManagementStep step, const QString& path);
//! Throws as a failing file operation would when a test made the step fail.
void failIf(ManagementStep step, const QString& path);

bool sameLetters(const QString& a, const QString& b);
void log(const QString& text);

// ---------------------------------------------------------------------------------------
// Paths (SetPathResolution.cpp)

//! Whether anything is at the path, a dangling link included.
bool present(const QString& path);
bool isLink(const QString& path);
//! Removes a file, a link (as a link) or a folder tree.
bool removeEntry(const QString& path);
//! Whether this process can delete the whole tree of a set's folder: the folder and each
//! folder below it (links not followed, a link is deleted as a link) can be listed and
//! written. Removals ask this before they delete anything, so that a folder they could
//! only partly empty (a read-only sub-folder) is left whole and the removal refused.
bool deletable(const QString& folder);
//! The set a call names as its source: the name prepared as the factory prepares set
//! names, then resolved. Empty when it can name no set, also when its parent folder
//! cannot be reached as written (a missing folder and ".."): the system finds no set
//! there, so neither Exists nor Open does, and no call takes one from there either.
QString sourcePathOf(const QString& given);
//! The set a call names as its target: empty, and so refused, when the name is empty, ends
//! in "/" or is "." or "..", or when its last component is one the factory's preparation of
//! set names would change (a trailing dot or blank, a "\", a second ".set"); one ".set" at
//! the end names the set's parameter file and so the set.
QString targetPathOf(const QString& given);
//! The places a set takes on disk: its path and, when its folder is a link, the folder the
//! link leads to.
QStringList placesOf(const QString& setPath);
//! Whether inner is outer itself or lies inside it.
bool within(const QString& inner, const QString& outer);
//! The one check of source against target: the target must not be the source (letter
//! case ignored, as the factory compares names), lie inside it or contain it, nor may
//! the places their folder links lead to.
bool overlaps(const QString& source, const QString& target);
//! Whether both paths are one entry on disk (the same device and inode, links not followed).
bool sameEntry(const QString& a, const QString& b);
//! Whether anything of a set is at the path: folder, parameter file or a link of either.
bool anyPart(const QString& setPath);
//! Whether the path is a folder (not a link) that holds nothing, with no parameter file
//! beside it: a place a host made for a copy, which the copy may take.
bool emptyPlainFolder(const QString& setPath);
//! The set a removal names: its resolved path, or empty when nothing is there to remove.
//! Throws RTE::InvalidArgumentError when the name breaks the rule of set names (a name that
//! the factory's preparation would change: "", ".", "./", "..", a trailing "/", dot or
//! blank) or when what is there is no set (a plain folder, a file): a removal removes a set
//! and nothing else.
QString removalPathOf(const QString& given, bool existsAsSet);
//! A free name beside the path: its folder + "/_Temp" and two non-negative random numbers.
QString temporaryName(const QString& path);
//! Where a set of a list that is moved or copied into the folder goes: the folder and the
//! set's title. A title comes from the set's parameter file, which anyone can edit; one
//! that cannot name an entry of the folder ("..", "../Elsewhere", "A/B") gives way to the
//! name the set has on disk, so that nothing lands outside the folder. Throws
//! RTE::InvalidArgumentError when that name cannot name an entry either.
QString titledPathInFolder(const QString& targetFolder, const QString& title, const QString& source);
//! A free name for a set that a call puts at `wanted` (MakeUniqueSetName) and the call's
//! door on that name and on `alsoLocked` (SetAccess::Change), taken as one step: a name is
//! used only when nothing is at it under its lock. A name that another call took between
//! the choice and the lock is passed over for the next free one, so that two calls putting
//! sets of one name into one folder both succeed. Throws what MakeUniqueSetName and the
//! door throw, and RTE::FileIOError when a name reads as free again although it is taken
//! under its lock.
QString enterFreeSetName(SetEntryPoint entry, const QString& wanted, const QStringList& alsoLocked, bool addToCache,
                         std::optional<SetDoor>& door);
//! The same with the free name chosen by `choose` (a caller with a naming rule of its own,
//! the trash can's): called again for the next free name where the one it gave is taken
//! under its lock. `wanted` names the set for the message.
QString enterFreeSetName(SetEntryPoint entry, const QString& wanted, const std::function<QString()>& choose,
                         const QStringList& alsoLocked, std::optional<SetDoor>& door);
//! The folder a list of sets is moved or copied into, resolved; empty (refused) for an
//! empty name, which would otherwise name the root of the file system.
QString targetFolderOf(const QString& given);

bool renameEntry(const QString& from, const QString& to);
//! Renames and logs a failure; for roll-back steps.
bool renameBack(const QString& from, const QString& to);

// ---------------------------------------------------------------------------------------
// The journal of a change (SetChangePlans.cpp)

//! Begins the set journal of the door's change. `places` are the sets whose entries the
//! change moves, as the call works on them: where one is not a real set of the door (a set
//! named through links of both its folder and its parameter file, whose links move; the
//! folder a set's folder link leads to, which a merge replaces), it is locked and settled
//! too and the journal is kept at it as well as at the door's sets, so that the settle
//! finds the change from every name. A journal that cannot be made (a full disk, a folder
//! that takes no new entries) leaves `change` empty: the change goes ahead with the call's
//! own roll-back steps, as a removal must still free a full disk. A place that another call
//! holds refuses the change (SetReplaceError EBUSY).
void beginSetJournal(std::optional<SetJournal>& change, SetDoor& door, const QStringList& places);
//! Renames through the journal where there is one (written before the rename is made, never
//! over an entry), else directly; false with errno set when it fails.
bool stepRename(SetJournal* journal, const QString& from, const QString& to);
//! Where a part of the set at setPath is moved aside: inside the set's staging folder for a
//! journaled change (which the settle clears with the folder), else a free "_Temp" name.
QString asideName(SetJournal* journal, const QString& setPath, const QString& what);
//! Ends a journal that a call leaves early: every step made and not undone by the call is
//! undone; what cannot be is kept for the settle and logged. Never throws.
void abandon(SetJournal* journal) noexcept;
//! The journal of a change of the door's sets (beginSetJournal()), or none where it cannot
//! be made.
class ChangeOfSets
{
public:
    ChangeOfSets(SetDoor& door, const QStringList& places);
    ChangeOfSets(const ChangeOfSets&) = delete;
    ChangeOfSets& operator=(const ChangeOfSets&) = delete;
    //! A change not ended undoes what the call did not undo itself.
    ~ChangeOfSets();

    //! The set journal, or null.
    SetJournal* journal() { return m_change ? &*m_change : nullptr; }
    //! An entry that goes when the change goes forward.
    void drop(const QString& path);
    //! Every step is made: from here a kill finishes the change.
    void decided();
    //! Ends the change (deletes what it drops). Never throws.
    void end() noexcept;

private:
    std::optional<SetJournal> m_change;
};

//! Empties the "SetTitle" of the set at setPath (whose parameter file the change made or
//! moved) through the journal: the cleaned parameter file is written in the staging folder
//! and renamed into place, so that a kill leaves the file before or after, never a half.
void cleanTitleJournaled(SetJournal& journal, const QString& setPath);

// ---------------------------------------------------------------------------------------
// Links (SetLinkRewriting.cpp)

QByteArray linkText(const QString& link);
//! Where a link leads, as a resolved path (the last component not followed).
QString linkDestination(const QString& link, const QByteArray& text);
//! The text a link needs at `to` to lead where the link at `from` leads: an absolute text
//! stays as it is; a relative one is made relative to the new place, so that a link that
//! was relative stays relative (a tree that holds both the link and what it leads to can
//! still be moved as a whole).
QByteArray movedLinkText(const QString& from, const QString& to, const QByteArray& text);
bool makeLink(const QByteArray& text, const QString& at);
//! Replaces the link at the path by one with the text (beside it, then renamed over it).
bool replaceLinkText(const QString& link, const QByteArray& text);

//! A relative link inside a folder tree that leads out of the tree: its path below the
//! tree, its text and the text it needs once the tree is at its new place.
struct OutwardLink
{
    QString relative;
    QByteArray text;
    QByteArray movedText;
};

//! The links of the tree at `from` that a move of the tree to `to` would leave leading
//! elsewhere: relative links whose destination lies outside the tree.
std::vector<OutwardLink> outwardLinks(const QString& from, const QString& to);
//! Gives the links below the root the moved (or, with back, the original) texts; stops at
//! the first that cannot be changed and gives how many were changed.
std::size_t relink(const QString& root, const std::vector<OutwardLink>& links, bool back);

// ---------------------------------------------------------------------------------------
// Copies of trees (SetTreeCopy.cpp)

//! How a tree is copied.
struct TreeCopy
{
    //! A copy takes what links lead to (a link that leads nowhere, or up into the tree,
    //! stays a link); a move across volumes takes the links themselves.
    bool followLinks = true;
    //! Only the files directly in the folder, none whose name ends with excludedEnding and
    //! no hidden marker of a set whose parameter file that leaves out.
    bool topFilesOnly = false;
    QString excludedEnding;
    const RTE::I_ActivityControl* control = nullptr;
    RTE::I_ActivityFeedback* feedback = nullptr;
    double total = 1;
    double done = 0;
    bool cancelled = false;
};

//! Copies the folder or file `from` to `to`, where nothing may be yet; what it made is
//! removed again when it fails or is cancelled.
bool copyTree(const QString& from, const QString& to, TreeCopy& copy);

// ---------------------------------------------------------------------------------------
// Moves of the parts of a set (SetPartMoves.cpp)

enum class Moved
{
    Failed,
    //! Renamed in place: the source is gone, a roll-back renames back.
    Renamed,
    //! Copied (another volume) or, for a link, made anew: the source is still there and is
    //! removed once the whole set has arrived.
    Copied,
};

//! Moves one part of a set (its folder or its parameter file) to `to`, where nothing may
//! be yet. A link is made anew at the target (a relative one rewritten to lead where it
//! led) and the old one stays until the move completes; a folder or file is renamed, and
//! copied with its links as links when the target lies on another volume. Relative links
//! inside a moved folder that lead out of it are rewritten too.
Moved moveEntry(const QString& from, const QString& to, ManagementStep renameStep,
                std::initializer_list<ManagementStep> copySteps, TreeCopy& progress, SetJournal* journal = nullptr);
//! Takes a moved part back: a renamed one is renamed back (its rewritten links first), a
//! copied one is removed. False, with a note in the log, when that fails.
bool undoMove(const QString& from, const QString& to, Moved moved);

//! A set moved to a temporary name beside it, part by part.
struct MovedAside
{
    QString path;
    bool folder = false;
    bool file = false;
    bool marker = false;
};

//! Moves the present parts of the set at P (links as links) to a temporary name beside it;
//! on failure whatever moved is moved back and the text says which part failed.
bool moveAside(const QString& setPath, MovedAside& aside, QString& errorText, SetJournal* journal = nullptr);
//! Puts a set moved aside back under its name.
void putBack(const MovedAside& aside, const QString& setPath);
//! Deletes a set moved aside (a link only as a link); what cannot be deleted is left
//! under its temporary name and logged.
void dropAside(const MovedAside& aside);
//! Moves the whole set from S to the free target T: both parts arrive, or the source stays
//! whole and nothing is left at the target. Parts copied to another volume (and links made
//! anew) are taken from the source only once both parts have arrived. With a journal, such
//! source parts are entered to be deleted when the change goes forward (the caller marks
//! it), so that a kill after the copies are whole finishes the move and never takes it back
//! across volumes.
bool moveSet(const QString& source, const QString& target, TreeCopy& progress, SetJournal* journal = nullptr);

// ---------------------------------------------------------------------------------------
// Journals and plans of changes (SetChangePlans.cpp)

//! What a replacement of a set keeps of the old set's folder (SetKeptEntries.cpp).
struct KeptEntries
{
    //! Each kept entry from the old folder to the same relative name in the new one.
    std::vector<std::pair<QString, QString>> moves;
    //! Folders of sub sets that hold kept entries and that the arriving set lacks (relative,
    //! outer ones first): made in the new folder before the moves.
    QStringList folders;
};
//! Plans the entries of the folder of the set at setPath that the set does not own by the
//! one rule (SetApi::SplitSetFolder: a user's files and folders, inside its sub sets too),
//! from `from` (where the old folder is or will be) into `into` (where the arriving set's
//! folder will be); `arriving` is the folder whose entries arrive there. False, and nothing
//! to be changed, when an arriving entry has a kept entry's name, or a sub set's folder
//! that holds kept entries is no real folder in the arriving set.
bool planKeptEntriesOf(const QString& setPath, const QString& from, const QString& into, const QString& arriving,
                       KeptEntries& kept);
//! Moves kept entries back where they came from; false when one could not go back (it
//! stays where it is, and the log says so).
bool moveKeptEntriesBack(std::vector<std::pair<QString, QString>>& moves);

//! Puts a finished copy (folder and parameter file under temporary names) in place of the
//! target, which is moved aside first and deleted once the copy is in place. With a
//! merge, the entries of the old target that the target set does not own are moved into
//! the copy first. Any failure restores the target and removes the copy.
struct Installation
{
    QString target;      //!< the set's path; its parameter file is target + ".set"
    QString folderPlace; //!< where the folder goes: the target, or where its folder link leads (merge)
    QString copyFolder;  //!< the finished copy of the folder, beside folderPlace
    QString copyFile;    //!< the finished copy of the parameter file, beside the target
    //! The copy's hidden marker beside copyFile (copyHiddenMarker()); empty for a copy of a
    //! visible set.
    QString copyMarker;
    bool merge = false;
    //! The target is an empty folder (emptyPlainFolder()) that the copy's folder takes.
    bool intoEmptyFolder = false;
    //! The journal of the change (null where it cannot be made): the copy is made in the
    //! staging folders, so that a kill leaves the target as it was or the copy in its place.
    SetJournal* change = nullptr;
};

//! Where a copy is made: in the staging folders of the change's set journal (made in
//! `change`), each part on the volume of its place; where no journal can be made, beside
//! its place under free "_Temp" names.
void prepareCopy(Installation& work, std::optional<SetJournal>& change, SetDoor& targetDoor);
//! Undoes a copy's set journal that a call leaves early (an exception). Never throws.
struct CopyAbandon
{
    Installation& work;
    ~CopyAbandon() { abandon(work.change); }
};
//! Journals the copy about to be made: undone, it takes the unfinished copy away.
void beginCopy(Installation& work);
//! Writes the hidden marker of the set at `copyPath` when the set at `sourcePath` is hidden:
//! a marker of its own holding the text the source's gives (C_SetFactory::getHiddenInfo).
//! True when there is nothing to write or it was written.
bool copyMarkerOf(const QString& sourcePath, const QString& copyPath);
//! The hidden marker goes with a copy as with a move: where the source is hidden, the
//! copy's marker is made beside the copy's parameter file (in the staging folder, journaled,
//! so that a kill takes it away with the unfinished copy) and install() puts it in place
//! before the parameter file. False when it cannot be made.
bool copyHiddenMarker(Installation& work, const QString& sourcePath);
void dropCopy(const Installation& work);
bool install(Installation& work);

//! The full paths of the sub sets of a multi set, in index order; empty for any other set.
std::vector<QString> getSubSetsFromMultiSet(const QString& path);
//! The names of the sub sets of the multi set at the path that lie directly in its folder.
std::set<QString> subSetNamesInFolder(const QString& setPath);
//! The folder of the multi set that lists the set at the resolved path `setPath` as one of
//! its sub sets; empty when none does, or when this thread acts for that multi set
//! (Private::SubSetChangeByItsMultiSet). What the multi set's opening throws goes on.
QString listingMultiSet(const QString& setPath);
//! Throws RTE::InvalidArgumentError naming the multi set when listingMultiSet finds one: a
//! sub set is removed, moved, renamed or written over through its multi set, which keeps
//! its list with the change. `given` is the name the caller gave.
void refuseListedSubSet(const QString& given, const QString& setPath);
//! A merge into the existing set at work.target works in the folder the set holds, also
//! where its folder is a link; the set's own entries and its sub sets' own entries give
//! way, everything else stays (planKeptEntriesOf()).
void planMerge(Installation& work);
//! Drops a set from the caches under the name the caller gave and under its resolved path.
void uncache(C_SetFactory& factory, const QString& given, const QString& resolved);
} // namespace Management
} // namespace SetApi
