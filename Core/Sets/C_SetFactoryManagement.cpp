// The set factory's management of whole sets on disk: existence, removal, moving, copying,
// renaming and hiding. A set at P is the parameter file P + ".set" beside the folder P.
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

#include "Core/Sets/C_SetFactory.h"

#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetManagementFaults.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetNameShortening.h"
#include "Core/Sets/SetOwnFiles.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetReplace.h"
#include "Core/Sets/SetRename.h"
#include "Core/Sets/SetTrashCan.h"
#include "Core/Sets/SubSetParameter.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileOperations.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/FolderOperations.h"
#include "Core/Common/OperatingSystem/FolderListing.h"
#include "Core/Common/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <unistd.h>

namespace SetApi
{
namespace Private
{
namespace
{
ManagementFault& faultFunction()
{
    static ManagementFault fault;
    return fault;
}
} // namespace

void setManagementFault(ManagementFault fault)
{
    faultFunction() = std::move(fault);
}
} // namespace Private

namespace FS = RTE::FileSystem;
using Private::ManagementStep;

namespace
{
const QString SetSuffix = QStringLiteral(".set");
const QString HiddenSuffix = QStringLiteral(".hidden");

QString prepared(const QString& path)
{
    return C_SetUtilities::PrepareSetName(path);
}

bool faulty(ManagementStep step, const QString& path)
{
    const Private::ManagementFault& fault = Private::faultFunction();
    return fault && fault(step, path);
}

//! Throws as a failing file operation would when a test made the step fail.
void failIf(ManagementStep step, const QString& path)
{
    if (faulty(step, path))
        RTE_THROW(RTE::Exception, QStringLiteral("File operation failed: %1").arg(path));
}

bool sameLetters(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void log(const QString& text)
{
    SetLogger::instance().write(text);
}

// ---------------------------------------------------------------------------------------
// Paths

//! Whether anything is at the path, a dangling link included.
bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

//! Removes a file, a link (as a link) or a folder tree.
bool removeEntry(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return FS::Internal::removeTree(path);
    return !present(path) || QFile::remove(path);
}

//! Whether this process can delete the whole tree of a set's folder: the folder and each
//! folder below it (links not followed, a link is deleted as a link) can be listed and
//! written. Removals ask this before they delete anything, so that a folder they could
//! only partly empty (a read-only sub-folder) is left whole and the removal refused.
bool deletable(const QString& folder)
{
    if (isLink(folder) || !QFileInfo(folder).isDir())
        return true;
    const auto writable = [](const QString& path) {
        return ::access(QFile::encodeName(path).constData(), R_OK | W_OK | X_OK) == 0;
    };
    if (!writable(folder))
        return false;
    for (const QFileInfo& entry : FS::Internal::walkFolder(folder, QDir::Dirs | QDir::Hidden | QDir::System))
        if (entry.isDir() && !entry.isSymLink() && !writable(entry.absoluteFilePath()))
            return false;
    return true;
}

//! The set a call names as its source: the name prepared as the factory prepares set
//! names, then resolved. Empty when it can name no set, also when its parent folder
//! cannot be reached as written (a missing folder and ".."): the system finds no set
//! there, so neither Exists nor Open does, and no call takes one from there either.
QString sourcePathOf(const QString& given)
{
    const QString path = prepared(given);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    if (!QFileInfo(parent).isDir())
        return QString();
    return resolvedSetPath(path);
}

//! The set a call names as its target: empty, and so refused, when the name is empty, ends
//! in "/" or is "." or "..", or when its last component is one the factory's preparation of
//! set names would change (a trailing dot or blank, a "\", a second ".set"); one ".set" at
//! the end names the set's parameter file and so the set.
QString targetPathOf(const QString& given)
{
    QString name = given;
    if (name.endsWith(SetSuffix, Qt::CaseInsensitive))
        name.chop(SetSuffix.size());
    if (name.contains(QLatin1Char('\\')))
        return QString();
    if (!isValidNameInFolder(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1)))
        return QString();
    return resolvedSetPath(name);
}

//! The places a set takes on disk: its path and, when its folder is a link, the folder the
//! link leads to.
QStringList placesOf(const QString& setPath)
{
    QStringList places{setPath};
    const QFileInfo folder(setPath);
    if (folder.isSymLink())
    {
        const QString real = folder.canonicalFilePath();
        if (!real.isEmpty())
            places.append(real);
    }
    return places;
}

//! Whether inner is outer itself or lies inside it.
bool within(const QString& inner, const QString& outer)
{
    return inner == outer || inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

//! The one check of source against target: the target must not be the source (letter
//! case ignored, as the factory compares names), lie inside it or contain it, nor may
//! the places their folder links lead to.
bool overlaps(const QString& source, const QString& target)
{
    if (sameLetters(source, target))
        return true;
    for (const QString& s : placesOf(source))
        for (const QString& t : placesOf(target))
            if (within(t, s) || within(s, t))
                return true;
    return false;
}

//! Whether anything of a set is at the path: folder, parameter file or a link of either.
bool anyPart(const QString& setPath)
{
    return present(setPath) || present(setPath + SetSuffix);
}

//! A free name beside the path: its folder + "/_Temp" and two non-negative random numbers.
QString temporaryName(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    QString name;
    do
    {
        name = folder + QStringLiteral("/_Temp") +
               QString::number(QRandomGenerator::global()->bounded(std::numeric_limits<int>::max())) +
               QString::number(QRandomGenerator::global()->bounded(std::numeric_limits<int>::max()));
    } while (present(name) || present(name + SetSuffix));
    return name;
}

//! Where a set of a list that is moved or copied into the folder goes: the folder and the
//! set's title. A title comes from the set's parameter file, which anyone can edit; one
//! that cannot name an entry of the folder ("..", "../Elsewhere", "A/B") gives way to the
//! name the set has on disk, so that nothing lands outside the folder. Throws
//! RTE::InvalidArgumentError when that name cannot name an entry either.
QString titledPathInFolder(const QString& targetFolder, const QString& title, const QString& source)
{
    const QString name = isValidNameInFolder(title) ? title : QFileInfo(prepared(source)).fileName();
    return pathOfNameInFolder(targetFolder, name);
}

//! The folder a list of sets is moved or copied into, resolved; empty (refused) for an
//! empty name, which would otherwise name the root of the file system.
QString targetFolderOf(const QString& given)
{
    if (given.isEmpty())
        return QString();
    return resolvedEntryPath(given);
}

// ---------------------------------------------------------------------------------------
// Single entries

bool renameEntry(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

//! Renames and logs a failure; for roll-back steps.
bool renameBack(const QString& from, const QString& to)
{
    if (!faulty(ManagementStep::MoveBack, from) && renameEntry(from, to))
        return true;
    log(QStringLiteral("Could not move \"%1\" back to \"%2\"; it is left at \"%1\".").arg(from, to));
    return false;
}

QByteArray linkText(const QString& link)
{
    QByteArray text(4096, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), text.data(), size_t(text.size()));
    if (length < 0 || length >= text.size())
        return QByteArray();
    text.truncate(length);
    return text;
}

//! Where a link leads, as a resolved path (the last component not followed).
QString linkDestination(const QString& link, const QByteArray& text)
{
    const QString decoded = QFile::decodeName(text);
    const QString whole = QDir::isAbsolutePath(decoded) ? decoded : QFileInfo(link).path() + QLatin1Char('/') + decoded;
    const QString resolved = resolvedSetPath(whole);
    return resolved.isEmpty() ? resolvedEntryPath(whole) : resolved;
}

//! The text a link needs at `to` to lead where the link at `from` leads: an absolute text
//! stays as it is; a relative one is made relative to the new place, so that a link that
//! was relative stays relative (a tree that holds both the link and what it leads to can
//! still be moved as a whole).
QByteArray movedLinkText(const QString& from, const QString& to, const QByteArray& text)
{
    if (text.isEmpty() || QDir::isAbsolutePath(QFile::decodeName(text)))
        return text;
    QString relative = QDir(QFileInfo(to).path()).relativeFilePath(linkDestination(from, text));
    if (relative.isEmpty())
        relative = QStringLiteral(".");
    return QFile::encodeName(relative);
}

bool makeLink(const QByteArray& text, const QString& at)
{
    return !text.isEmpty() && ::symlink(text.constData(), QFile::encodeName(at).constData()) == 0;
}

//! Replaces the link at the path by one with the text (beside it, then renamed over it).
bool replaceLinkText(const QString& link, const QByteArray& text)
{
    const QString beside = temporaryName(link);
    if (!makeLink(text, beside))
        return false;
    if (renameEntry(beside, link))
        return true;
    QFile::remove(beside);
    return false;
}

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
std::vector<OutwardLink> outwardLinks(const QString& from, const QString& to)
{
    std::vector<OutwardLink> links;
    if (isLink(from) || !QFileInfo(from).isDir())
        return links;
    const QDir root(from);
    for (const QFileInfo& entry :
         FS::Internal::walkFolder(from, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System))
    {
        if (!entry.isSymLink())
            continue;
        const QString path = entry.filePath();
        const QByteArray text = linkText(path);
        if (text.isEmpty() || QDir::isAbsolutePath(QFile::decodeName(text)) ||
            within(linkDestination(path, text), from))
            continue;
        const QString relative = root.relativeFilePath(path);
        links.push_back({relative, text, movedLinkText(path, to + QLatin1Char('/') + relative, text)});
    }
    return links;
}

//! Gives the links below the root the moved (or, with back, the original) texts; stops at
//! the first that cannot be changed and gives how many were changed.
std::size_t relink(const QString& root, const std::vector<OutwardLink>& links, bool back)
{
    std::size_t done = 0;
    for (const OutwardLink& link : links)
    {
        if (!replaceLinkText(root + QLatin1Char('/') + link.relative, back ? link.text : link.movedText))
            break;
        ++done;
    }
    return done;
}

// ---------------------------------------------------------------------------------------
// Copies of trees

//! How a tree is copied.
struct TreeCopy
{
    //! A copy takes what links lead to (a link that leads nowhere, or up into the tree,
    //! stays a link); a move across volumes takes the links themselves.
    bool followLinks = true;
    //! Only the files directly in the folder, none whose name ends with excludedEnding.
    bool topFilesOnly = false;
    QString excludedEnding;
    const RTE::I_ActivityControl* control = nullptr;
    RTE::I_ActivityFeedback* feedback = nullptr;
    double total = 1;
    double done = 0;
    bool cancelled = false;
};

bool copyEntry(const QString& from, const QString& to, TreeCopy& copy, QStringList& ancestors, bool top)
{
    if (copy.control && copy.control->isCanceled())
    {
        copy.cancelled = true;
        return false;
    }
    const QFileInfo info(from);
    if (info.isSymLink())
    {
        const QString real = info.canonicalFilePath();
        bool loop = false;
        for (const QString& ancestor : ancestors)
            loop = loop || within(ancestor, real);
        if (!copy.followLinks || real.isEmpty() || (info.isDir() && loop))
            return makeLink(linkText(from), to);
    }
    if (info.isDir())
    {
        if (!QDir().mkdir(to))
            return false;
        ancestors.append(info.canonicalFilePath());
        bool copied = true;
        for (const QFileInfo& entry :
             FS::Internal::listFolder(from, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System))
        {
            const QString name = entry.fileName();
            if (top && copy.topFilesOnly &&
                (entry.isDir() || (!copy.excludedEnding.isEmpty() && name.endsWith(copy.excludedEnding))))
                continue;
            if (!copyEntry(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name, copy, ancestors, false))
            {
                copied = false;
                break;
            }
        }
        ancestors.removeLast();
        return copied;
    }
    // A pipe or a device is no file a set holds: copying one could wait for ever.
    if (!info.isFile())
        return false;
    copy.done += 1;
    const double start = copy.done * 100.0 / std::max(copy.total, copy.done);
    if (copy.feedback)
    {
        copy.feedback->reportProgress(start);
        copy.feedback->reportMessage(info.fileName());
    }
    const bool copied = FS::CopyFileInPieces(
        from, to, [](unsigned int, unsigned int) {}, [&copy] { return copy.control && copy.control->isCanceled(); },
        false);
    if (!copied && copy.control && copy.control->isCanceled())
        copy.cancelled = true;
    return copied;
}

//! Copies the folder or file `from` to `to`, where nothing may be yet; what it made is
//! removed again when it fails or is cancelled.
bool copyTree(const QString& from, const QString& to, TreeCopy& copy)
{
    if (present(to) || !present(from))
        return false;
    copy.total = std::max<double>(
        1.0, double(FS::Internal::walkFolder(from, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System).size()));
    QStringList ancestors;
    if (copyEntry(from, to, copy, ancestors, true))
        return true;
    removeEntry(to);
    return false;
}

// ---------------------------------------------------------------------------------------
// Moves of one part of a set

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
                std::initializer_list<ManagementStep> copySteps, TreeCopy& progress)
{
    if (present(to) || faulty(renameStep, from))
        return Moved::Failed;
    if (isLink(from))
        return makeLink(movedLinkText(from, to, linkText(from)), to) ? Moved::Copied : Moved::Failed;
    const std::vector<OutwardLink> links = outwardLinks(from, to);
    if (!faulty(ManagementStep::OtherVolume, to))
    {
        if (renameEntry(from, to))
        {
            if (relink(to, links, false) == links.size())
                return Moved::Renamed;
            // Every link goes back to its text before the tree goes back.
            relink(to, links, true);
            renameBack(to, from);
            return Moved::Failed;
        }
        if (errno != EXDEV)
            return Moved::Failed;
    }
    for (const ManagementStep step : copySteps)
        if (faulty(step, to))
            return Moved::Failed;
    TreeCopy copy = progress;
    copy.followLinks = false;
    copy.topFilesOnly = false;
    const bool copied = copyTree(from, to, copy);
    progress.done = copy.done;
    progress.cancelled = copy.cancelled;
    if (!copied)
        return Moved::Failed;
    if (relink(to, links, false) != links.size())
    {
        removeEntry(to);
        return Moved::Failed;
    }
    return Moved::Copied;
}

//! Takes a moved part back: a renamed one is renamed back (its rewritten links first), a
//! copied one is removed. False, with a note in the log, when that fails.
bool undoMove(const QString& from, const QString& to, Moved moved)
{
    if (moved == Moved::Renamed)
    {
        relink(to, outwardLinks(to, from), false);
        return renameBack(to, from);
    }
    if (moved == Moved::Copied && !removeEntry(to))
    {
        log(QStringLiteral("Could not remove the copy \"%1\"; it is left there.").arg(to));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Whole sets

//! A set moved to a temporary name beside it, part by part.
struct MovedAside
{
    QString path;
    bool folder = false;
    bool file = false;
};

//! Moves the present parts of the set at P (links as links) to a temporary name beside it;
//! on failure whatever moved is moved back and the text says which part failed.
bool moveAside(const QString& setPath, MovedAside& aside, QString& errorText)
{
    if (aside.path.isEmpty())
        aside.path = temporaryName(setPath);
    if (present(setPath))
    {
        if (faulty(ManagementStep::RenameFolderAside, setPath) || !renameEntry(setPath, aside.path))
        {
            errorText = QStringLiteral("SET folder may be used by other application");
            return false;
        }
        aside.folder = true;
    }
    if (present(setPath + SetSuffix))
    {
        if (faulty(ManagementStep::RenameFileAside, setPath + SetSuffix) ||
            !renameEntry(setPath + SetSuffix, aside.path + SetSuffix))
        {
            if (aside.folder)
                renameBack(aside.path, setPath);
            aside.folder = false;
            errorText = QStringLiteral("SET file may be used by other application");
            return false;
        }
        aside.file = true;
    }
    return true;
}

//! Puts a set moved aside back under its name.
void putBack(const MovedAside& aside, const QString& setPath)
{
    if (aside.folder)
        renameBack(aside.path, setPath);
    if (aside.file)
        renameBack(aside.path + SetSuffix, setPath + SetSuffix);
}

//! Deletes a set moved aside (a link only as a link); what cannot be deleted is left
//! under its temporary name and logged.
void dropAside(const MovedAside& aside)
{
    if (aside.folder && !removeEntry(aside.path))
        log(QStringLiteral("Could not delete \"%1\"; it is left there.").arg(aside.path));
    if (aside.file && !QFile::remove(aside.path + SetSuffix))
        log(QStringLiteral("Could not delete \"%1\"; it is left there.").arg(aside.path + SetSuffix));
}

//! The renames that move the present parts of the set at `from` to `to`, for the journal
//! of a change (SetChangeJournal), which is written before the first of them.
void planSetMove(const QString& from, const QString& to, SetChangeJournal::Renames& renames)
{
    if (present(from))
        renames.emplace_back(from, to);
    if (present(from + SetSuffix))
        renames.emplace_back(from + SetSuffix, to + SetSuffix);
}

//! Begins the journal of a change. Where it cannot be written (a full disk, a folder that
//! takes no new entries) the change goes ahead without one, as it did before journals:
//! a removal must still free a full disk, and a refused rename says why itself.
void beginJournal(SetChangeJournal& journal, const QStringList& sets, const SetChangeJournal::Renames& renames,
                  const QStringList& drop, const QStringList& discard)
{
    try
    {
        journal.begin(sets, renames, drop, discard);
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
    }
}

//! Marks the journal: every rename is made. Unmarked, a kill before the end rolls the
//! change back, which leaves the sets whole too.
void markRenamed(SetChangeJournal& journal)
{
    try
    {
        journal.renamed();
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
    }
}

//! Moves the whole set from S to the free target T: both parts arrive, or the source stays
//! whole and nothing is left at the target. Parts copied to another volume (and links made
//! anew) are taken from the source only once both parts have arrived.
bool moveSet(const QString& source, const QString& target, TreeCopy& progress)
{
    const QString sourceFile = source + SetSuffix;
    const QString targetFile = target + SetSuffix;
    std::optional<Moved> folder;
    std::optional<Moved> file;
    const auto undo = [&] {
        if (file)
            undoMove(sourceFile, targetFile, *file);
        if (folder)
            undoMove(source, target, *folder);
        return false;
    };
    if (present(source))
    {
        const Moved moved = moveEntry(source, target, ManagementStep::RenameFolder,
                                      {ManagementStep::CreateFolder, ManagementStep::CopyFolderFiles}, progress);
        if (moved == Moved::Failed)
            return false;
        folder = moved;
    }
    if (progress.control && progress.control->isCanceled())
    {
        progress.cancelled = true;
        return undo();
    }
    if (present(sourceFile))
    {
        const Moved moved = moveEntry(sourceFile, targetFile, ManagementStep::RenameFile,
                                      {ManagementStep::CopyParameterFile}, progress);
        if (moved == Moved::Failed)
            return undo();
        file = moved;
    }
    // What was copied (or linked anew) leaves the source now, by a rename aside and a
    // deletion; when the rename fails the copies go again and the source stays whole.
    MovedAside aside;
    aside.path = temporaryName(source);
    if (folder == Moved::Copied)
    {
        if (faulty(ManagementStep::RemoveSource, source) || !renameEntry(source, aside.path))
            return undo();
        aside.folder = true;
    }
    if (file == Moved::Copied)
    {
        if (!renameEntry(sourceFile, aside.path + SetSuffix))
        {
            putBack(aside, source);
            return undo();
        }
        aside.file = true;
    }
    dropAside(aside);
    return true;
}

//! The names of the entries directly in the set's folder that the set owns: what its type
//! wrote there (SetApi::OwnEntriesOfSet) and the sub sets it lists there. A merge into the
//! set replaces these and keeps every other entry of the folder.
std::set<QString> ownNamesInFolder(const QString& setPath, const std::set<QString>& subSetNames)
{
    std::set<QString> names;
    const SetOwnEntries own = OwnEntriesOfSet(setPath);
    const QString folder = QFileInfo(prepared(setPath)).absoluteFilePath();
    for (const QStringList& list : {own.files, own.folders})
        for (const QString& path : list)
            if (QFileInfo(path).path() == folder)
                names.insert(QFileInfo(path).fileName());
    for (const QString& subSet : subSetNames)
    {
        names.insert(subSet);
        names.insert(subSet + SetSuffix);
    }
    return names;
}

//! Moves what `kept` holds into `into` entry by entry where `into` has no such entry,
//! into sub-folders both have recursively; records each move for a roll-back.
void planKeptEntries(const QString& kept, const QString& into, std::vector<std::pair<QString, QString>>& plan,
                     const std::function<bool(const QFileInfo&)>& skip)
{
    for (const QFileInfo& entry :
         FS::Internal::listFolder(kept, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System))
    {
        if (skip && skip(entry))
            continue;
        const QString from = kept + QLatin1Char('/') + entry.fileName();
        const QString to = into + QLatin1Char('/') + entry.fileName();
        const QFileInfo there(to);
        if (!present(to))
            plan.emplace_back(from, to);
        else if (entry.isDir() && !entry.isSymLink() && there.isDir() && !there.isSymLink())
            planKeptEntries(from, to, plan, {});
    }
}

//! Moves kept entries back where they came from; false when one could not go back (it
//! stays where it is, and the log says so).
bool moveKeptEntriesBack(std::vector<std::pair<QString, QString>>& moves)
{
    bool all = true;
    for (auto move = moves.rbegin(); move != moves.rend(); ++move)
        all = renameBack(move->second, move->first) && all;
    moves.clear();
    return all;
}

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
    bool merge = false;
    std::set<QString> ownNames; //!< entries of the old target's folder that the set owns (merge)
    //! The journal of the copy, begun before the copy is made (beginCopy()), so that a kill
    //! leaves the target as it was or the copy in its place.
    std::shared_ptr<SetChangeJournal> journal;
};

//! Begins the journal of a copy: undone, it takes the unfinished copy away.
void beginCopy(Installation& work)
{
    work.journal = std::make_shared<SetChangeJournal>();
    beginJournal(*work.journal, {work.target}, {}, {}, {work.copyFolder, work.copyFile});
}

void dropCopy(const Installation& work)
{
    const std::shared_ptr<SetChangeJournal> journal = work.journal;
    const struct Ending
    {
        std::shared_ptr<SetChangeJournal> journal;
        ~Ending()
        {
            if (journal)
                journal->end();
        }
    } ending{journal};
    if (!work.copyFolder.isEmpty() && present(work.copyFolder) && !removeEntry(work.copyFolder))
        log(QStringLiteral("Could not delete \"%1\"; it is left there.").arg(work.copyFolder));
    if (!work.copyFile.isEmpty() && present(work.copyFile) && !QFile::remove(work.copyFile))
        log(QStringLiteral("Could not delete \"%1\"; it is left there.").arg(work.copyFile));
}

bool install(Installation& work)
{
    const QString targetFile = work.target + SetSuffix;
    std::vector<std::pair<QString, QString>> kept;
    if (work.merge && faulty(ManagementStep::ClearTarget, work.folderPlace))
    {
        dropCopy(work);
        return false;
    }
    // Every rename is planned and written to the journal before the first is made.
    std::vector<std::pair<QString, QString>> keptPlan;
    if (work.merge && QFileInfo(work.folderPlace).isDir())
    {
        const auto owned = [&work](const QFileInfo& entry) { return work.ownNames.count(entry.fileName()) != 0; };
        planKeptEntries(work.folderPlace, work.copyFolder, keptPlan, owned);
    }
    const QString oldFolder = present(work.folderPlace) ? temporaryName(work.folderPlace) : QString();
    const QString oldFile = present(targetFile) ? temporaryName(work.target) + SetSuffix : QString();
    SetChangeJournal::Renames renames = keptPlan;
    QStringList drop;
    if (!oldFolder.isEmpty())
    {
        renames.emplace_back(work.folderPlace, oldFolder);
        drop.append(oldFolder);
    }
    if (!oldFile.isEmpty())
    {
        renames.emplace_back(targetFile, oldFile);
        drop.append(oldFile);
    }
    renames.emplace_back(work.copyFolder, work.folderPlace);
    renames.emplace_back(work.copyFile, targetFile);
    if (!work.journal)
    {
        work.journal = std::make_shared<SetChangeJournal>();
        beginJournal(*work.journal, {work.target}, renames, drop, {work.copyFolder, work.copyFile});
    }
    else
    {
        try
        {
            work.journal->update(renames, drop, {work.copyFolder, work.copyFile});
        }
        catch (const std::exception& error)
        {
            // The journal written before the copy would only take the copy away.
            logCaughtException(error);
            work.journal->end();
        }
    }
    const auto endJournal = [&work] {
        if (work.journal)
            work.journal->end();
    };
    for (const auto& [from, to] : keptPlan)
    {
        if (faulty(ManagementStep::ClearTarget, from) || !renameEntry(from, to))
        {
            if (moveKeptEntriesBack(kept))
                dropCopy(work);
            endJournal();
            return false;
        }
        kept.emplace_back(from, to);
    }
    // A copy that still holds an entry of the target which could not go back is kept,
    // with that entry, where the log says.
    const auto fail = [&] {
        if (moveKeptEntriesBack(kept))
            dropCopy(work);
        else
            log(QStringLiteral(
                    "The copy \"%1\" holds entries of \"%2\" that could not be moved back; it is left there.")
                    .arg(work.copyFolder, work.folderPlace));
        endJournal();
        return false;
    };

    if (!oldFolder.isEmpty())
    {
        if (faulty(ManagementStep::RenameFolderAside, work.folderPlace) || !renameEntry(work.folderPlace, oldFolder))
            return fail();
    }
    if (!oldFile.isEmpty())
    {
        if (faulty(ManagementStep::RenameFileAside, targetFile) || !renameEntry(targetFile, oldFile))
        {
            if (!oldFolder.isEmpty())
                renameBack(oldFolder, work.folderPlace);
            return fail();
        }
    }
    const auto restore = [&] {
        if (!oldFile.isEmpty())
            renameBack(oldFile, targetFile);
        if (!oldFolder.isEmpty())
            renameBack(oldFolder, work.folderPlace);
        return fail();
    };
    if (faulty(ManagementStep::SwapIntoPlace, work.folderPlace) || !renameEntry(work.copyFolder, work.folderPlace))
        return restore();
    if (!renameEntry(work.copyFile, targetFile))
    {
        renameBack(work.folderPlace, work.copyFolder);
        return restore();
    }
    // The copy is in place; what is left of the old target is only logged when it cannot
    // be deleted.
    markRenamed(*work.journal);
    const struct Ending
    {
        const std::function<void()> end;
        ~Ending() { end(); }
    } ending{endJournal};
    if (!oldFolder.isEmpty() && !removeEntry(oldFolder))
        log(QStringLiteral("Could not delete \"%1\"; it is left there.").arg(oldFolder));
    if (!oldFile.isEmpty() && !QFile::remove(oldFile))
        log(QStringLiteral("Could not delete \"%1\"; it is left there.").arg(oldFile));
    return true;
}

//! The full paths of the sub sets of a multi set, in index order; empty for any other set.
std::vector<QString> getSubSetsFromMultiSet(const QString& path)
{
    std::vector<QString> subSets;
    const std::shared_ptr<I_Set> set = C_SetFactory::Instance().Open(path, true);
    if (!IsMultiSet(set))
        return subSets;
    const std::shared_ptr<I_MultiSet> multiSet = CastToMultiSet(set);
    for (unsigned int i = 0; i < multiSet->GetSubSetCount(); ++i)
        subSets.push_back(multiSet->GetSubSetName(i));
    return subSets;
}

//! The names of the sub sets of the multi set at the path that lie directly in its folder.
std::set<QString> subSetNamesInFolder(const QString& setPath)
{
    std::set<QString> names;
    for (const QString& subSet : getSubSetsFromMultiSet(setPath))
    {
        const QString resolved = resolvedSetPath(prepared(subSet));
        if (QFileInfo(resolved).path() == setPath)
            names.insert(QFileInfo(resolved).fileName());
    }
    return names;
}

//! A merge into the existing set at work.target works in the folder the set holds, also
//! where its folder is a link; the set's own entries and its sub sets in its folder give
//! way, everything else stays.
void planMerge(Installation& work)
{
    work.ownNames = ownNamesInFolder(work.target, subSetNamesInFolder(work.target));
    if (isLink(work.target))
        work.folderPlace = QFileInfo(work.target).canonicalFilePath();
    if (work.folderPlace.isEmpty() || !QFileInfo(work.folderPlace).isDir())
        work.folderPlace = work.target;
}

//! Drops a set from the caches under the name the caller gave and under its resolved path.
void uncache(C_SetFactory& factory, const QString& given, const QString& resolved)
{
    for (const QString& path : {prepared(given), resolved})
    {
        if (path.isEmpty())
            continue;
        factory.RemoveFromPersistantCache(path);
        factory.RemoveFromCacheInternal(path, true);
    }
}
} // namespace

bool C_SetFactory::Exists(const QString& path)
{
    if (path.isEmpty())
        return false;
    // A change of the set stopped by a kill is finished or undone before the set is looked
    // at (Open() settles too, and reports a settle that cannot finish; here it only counts
    // as what is there).
    try
    {
        if (const QString name = prepared(path); !name.isEmpty())
            const SetDoor door(SetEntryPoint::FactoryExists, {name}, SetAccess::Read);
    }
    catch (const RTE::Exception&)
    {
    }
    if (findInCache(path)->IsOpen())
        return true;
    return FS::Exists(prepared(path) + SetSuffix);
}

bool C_SetFactory::Remove(const QString& path)
{
    QString errorText;
    return Remove(path, errorText);
}

bool C_SetFactory::Remove(const QString& path, QString& errorText)
{
    errorText.clear();
    try
    {
        if (!Exists(path))
            return true;
        const QString setPath = sourcePathOf(path);
        uncache(*this, path, setPath);
        if (!Exists(path) || setPath.isEmpty())
            return true;

        const QString setFile = setPath + SetSuffix;
        const bool filePresent = present(setFile);
        if (!filePresent && !present(setPath))
        {
            errorText = QStringLiteral("SET does not exist");
            return false;
        }
        if (filePresent && (faulty(ManagementStep::WriteAccess, setFile) || !FS::HasWritePermissions(setFile)))
        {
            errorText = QStringLiteral("No write access to SET");
            return false;
        }

        if (!deletable(setPath))
        {
            errorText = QStringLiteral("SET directory can't be removed");
            return false;
        }

        // Both parts are renamed before anything is deleted, so that a set that cannot be
        // removed completely is, in the common cases, left whole under its name. A link is
        // renamed and deleted as a link: what it leads to stays.
        // The renames are journalled first, so that a kill leaves the set whole or gone.
        MovedAside aside;
        aside.path = temporaryName(setPath);
        const QString asideFile = aside.path + SetSuffix;
        SetChangeJournal::Renames renames;
        planSetMove(setPath, aside.path, renames);
        SetChangeJournal journal;
        beginJournal(journal, {setPath}, renames, {aside.path, asideFile}, {});
        const struct Ending
        {
            SetChangeJournal& journal;
            ~Ending() { journal.end(); }
        } ending{journal};
        if (!moveAside(setPath, aside, errorText))
            return false;
        markRenamed(journal);
        if (aside.folder)
        {
            if (faulty(ManagementStep::DeleteFolderAside, aside.path) || !FS::Internal::removeTree(aside.path))
            {
                putBack(aside, setPath);
                errorText = QStringLiteral("SET directory can't be removed");
                return false;
            }
        }
        if (aside.file)
        {
            if (faulty(ManagementStep::DeleteFileAside, asideFile) || !QFile::remove(asideFile))
            {
                renameBack(asideFile, setFile);
                errorText = QStringLiteral("SET file can't be removed");
                return false;
            }
        }
        // The sets' locks go before anyone is told: a receiver may work on them.
        journal.end();
        if (aside.file)
            emit SetRemoved(aside.path);
        emit SetRemoved(path);
        return true;
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        errorText = QString::fromUtf8(error.what());
        return false;
    }
}

bool C_SetFactory::Remove(const QString& path, const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback,
                          std::shared_ptr<SetTrashCan> trashCan)
{
    try
    {
        const QString setPath = sourcePathOf(path);
        // An empty path, or one that ends in "." or "..", names no set.
        if (setPath.isEmpty())
            return true;
        uncache(*this, path, setPath);
        if (!anyPart(setPath))
            return true;
        // The trash can moves the set by the factory's Move: a link goes in as a link.
        if (trashCan)
            return trashCan->put(prepared(path), control, feedback);

        // A folder that could only partly be emptied is left whole.
        if (!deletable(setPath))
            return false;
        // The set leaves its name first (both parts renamed aside, a link as a link); then
        // what is aside is deleted. Once begun the removal is finished even when the
        // control is cancelled meanwhile (the list form stops after the item): a
        // half-deleted set is of no use to anyone.
        MovedAside aside;
        aside.path = temporaryName(setPath);
        SetChangeJournal::Renames renames;
        planSetMove(setPath, aside.path, renames);
        SetChangeJournal journal;
        beginJournal(journal, {setPath}, renames, {aside.path, aside.path + SetSuffix}, {});
        const struct Ending
        {
            SetChangeJournal& journal;
            ~Ending() { journal.end(); }
        } ending{journal};
        QString errorText;
        if (!moveAside(setPath, aside, errorText))
            return false;
        markRenamed(journal);
        if (aside.folder)
        {
            bool removed = false;
            if (isLink(aside.path))
            {
                removed = QFile::remove(aside.path);
            }
            else
            {
                try
                {
                    RTE::DummyActivityControl noCancel;
                    FS::RemoveFolder(aside.path, noCancel, feedback, false);
                    removed = !present(aside.path);
                }
                catch (const RTE::Exception& error)
                {
                    logCaughtException(error);
                }
            }
            if (!removed)
            {
                // What is left of the folder goes back under the set's name.
                putBack(aside, setPath);
                return false;
            }
        }
        if (aside.file && !QFile::remove(aside.path + SetSuffix))
        {
            renameBack(aside.path + SetSuffix, setPath + SetSuffix);
            return false;
        }
        journal.end();
        emit SetRemoved(path);
        return true;
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        return false;
    }
}

bool C_SetFactory::Remove(const QList<QString>& paths, const RTE::I_ActivityControl& control,
                          RTE::I_ActivityFeedback& feedback, std::shared_ptr<SetTrashCan> trashCan)
{
    bool all = true;
    const double count = static_cast<double>(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
    {
        {
            RTE::SubActivityFeedback item(feedback, 100.0 * static_cast<double>(i) / count,
                                          100.0 * static_cast<double>(i + 1) / count);
            all = Remove(paths[i], control, item, trashCan) && all;
        }
        if (control.isCanceled())
            return false;
    }
    return all;
}

bool C_SetFactory::Move(const QString& source, const QString& target, bool notifyCreated)
{
    try
    {
        const QString sourcePath = sourcePathOf(source);
        const QString targetPath = targetPathOf(target);
        if (sourcePath.isEmpty() || targetPath.isEmpty())
            return false;
        uncache(*this, source, sourcePath);
        if (!Exists(sourcePath) || overlaps(sourcePath, targetPath))
            return false;

        // An existing target set is moved aside and deleted only once the move is
        // complete; anything else at the target is no set of the caller's and stays.
        MovedAside old;
        SetChangeJournal::Renames renames;
        const bool replacing = anyPart(targetPath);
        if (replacing)
        {
            if (!Exists(targetPath))
                return false;
            uncache(*this, target, targetPath);
            old.path = temporaryName(targetPath);
            planSetMove(targetPath, old.path, renames);
        }
        // Every rename is journalled before the first is made: a kill leaves both sets as
        // they were or the move done.
        planSetMove(sourcePath, targetPath, renames);
        SetChangeJournal journal;
        beginJournal(journal, {sourcePath, targetPath}, renames,
                     replacing ? QStringList{old.path, old.path + SetSuffix} : QStringList{}, {});
        const struct Ending
        {
            SetChangeJournal& journal;
            ~Ending() { journal.end(); }
        } ending{journal};
        if (replacing)
        {
            QString errorText;
            if (!moveAside(targetPath, old, errorText))
                return false;
        }
        TreeCopy progress;
        if (!moveSet(sourcePath, targetPath, progress))
        {
            putBack(old, targetPath);
            return false;
        }
        markRenamed(journal);
        if (old.folder || old.file)
            dropAside(old);
        journal.end();
        if (old.folder || old.file)
            emit SetRemoved(targetPath);
        emit SetRemoved(prepared(source));
        if (notifyCreated)
            emit SetCreated(prepared(target));
        return true;
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        return false;
    }
}

bool C_SetFactory::Move(const QString& source, const QString& target, const RTE::I_ActivityControl& control,
                        RTE::I_ActivityFeedback& feedback, bool notifyCreated)
{
    try
    {
        const QString sourcePath = sourcePathOf(source);
        const QString targetPath = targetPathOf(target);
        if (sourcePath.isEmpty() || targetPath.isEmpty())
            return false;
        uncache(*this, source, sourcePath);
        if (!Exists(sourcePath) || overlaps(sourcePath, targetPath) || anyPart(targetPath) || control.isCanceled())
            return false;
        SetChangeJournal::Renames renames;
        planSetMove(sourcePath, targetPath, renames);
        SetChangeJournal journal;
        beginJournal(journal, {sourcePath, targetPath}, renames, {}, {});
        const struct Ending
        {
            SetChangeJournal& journal;
            ~Ending() { journal.end(); }
        } ending{journal};
        TreeCopy progress;
        progress.control = &control;
        progress.feedback = &feedback;
        if (!moveSet(sourcePath, targetPath, progress))
            return false;
        journal.end();
        feedback.reportProgress(100.0);
        emit SetRemoved(source);
        if (notifyCreated)
            emit SetCreated(target);
        return true;
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        return false;
    }
}

bool C_SetFactory::Move(const QList<QString>& sources, const QString& givenFolder,
                        const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback, bool notifyCreated)
{
    const QString targetFolder = targetFolderOf(givenFolder);
    bool all = true;
    const double count = static_cast<double>(sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i)
    {
        {
            RTE::SubActivityFeedback item(feedback, 100.0 * static_cast<double>(i) / count,
                                          100.0 * static_cast<double>(i + 1) / count);
            QString target;
            try
            {
                if (!targetFolder.isEmpty())
                {
                    const QString title = Open(sources[i], true)->GetTitle();
                    target = MakeUniqueSetName(titledPathInFolder(targetFolder, title, sources[i]), true);
                }
            }
            catch (const std::exception& error)
            {
                logCaughtException(error);
            }
            all = !target.isEmpty() && Move(sources[i], target, control, item, notifyCreated) && all;
        }
        if (control.isCanceled())
            return false;
    }
    return all;
}

bool C_SetFactory::Same(const QString& a, const QString& b)
{
    return sameLetters(a, b);
}

bool C_SetFactory::Copy(const QString& source, const QString& target, bool withSubFolders, bool replace)
{
    m_lastCopyResult = 0;
    try
    {
        const QString sourcePath = sourcePathOf(source);
        if (sourcePath.isEmpty() || !Exists(sourcePath + SetSuffix))
        {
            m_lastCopyResult = 1;
            return false;
        }
        const QString targetPath = targetPathOf(target);
        if (targetPath.isEmpty() || overlaps(sourcePath, targetPath))
        {
            m_lastCopyResult = 2;
            return false;
        }

        Installation work;
        work.target = targetPath;
        work.folderPlace = targetPath;
        if (anyPart(targetPath))
        {
            // Something at the target that is no set is not the caller's to replace.
            if (!Exists(targetPath))
            {
                m_lastCopyResult = 3;
                return false;
            }
            work.merge = !replace;
            if (work.merge)
            {
                planMerge(work);
            }
            uncache(*this, target, targetPath);
        }

        // The copy is made beside its place and put there once it is complete.
        work.copyFolder = temporaryName(work.folderPlace);
        work.copyFile = temporaryName(targetPath) + SetSuffix;
        const auto fail = [&](int result) {
            dropCopy(work);
            m_lastCopyResult = result;
            return false;
        };
        beginCopy(work);
        try
        {
            failIf(ManagementStep::CopyParameterFile, sourcePath + SetSuffix);
            FS::CopyFile(sourcePath + SetSuffix, work.copyFile, false);
        }
        catch (const std::exception&)
        {
            return fail(4);
        }
        // The copy's title is emptied where the copy is made.
        SetNameShortening::cleanSetTitle(work.copyFile.chopped(SetSuffix.size()));
        if (faulty(ManagementStep::CreateFolder, work.copyFolder))
            return fail(5);
        TreeCopy copy;
        copy.topFilesOnly = !withSubFolders;
        // Without the sub-folders the parameter files of sub sets would name sets whose
        // folders were not copied.
        if (!withSubFolders && replace)
            copy.excludedEnding = SetSuffix;
        if (!present(sourcePath))
        {
            if (!QDir().mkdir(work.copyFolder))
                return fail(5);
        }
        else if (faulty(ManagementStep::CopyFolderFiles, work.copyFolder) ||
                 !copyTree(sourcePath, work.copyFolder, copy))
        {
            return fail(4);
        }
        const bool existed = work.merge || anyPart(targetPath);
        if (!install(work))
        {
            m_lastCopyResult = 3;
            return false;
        }
        if (existed)
            emit SetRemoved(prepared(target));
        emit SetCreated(prepared(target));
        return true;
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        m_lastCopyResult = 4;
        return false;
    }
}

int C_SetFactory::getLastCopyResult() const
{
    return m_lastCopyResult;
}

bool C_SetFactory::Copy(const QString& source, const QString& target, const RTE::I_ActivityControl& control,
                        RTE::I_ActivityFeedback& feedback, bool notifyCreated, bool withSubFolders)
{
    try
    {
        const QString sourcePath = sourcePathOf(source);
        const QString targetPath = targetPathOf(target);
        if (sourcePath.isEmpty() || targetPath.isEmpty() || !present(sourcePath + SetSuffix) ||
            overlaps(sourcePath, targetPath) || anyPart(targetPath) || control.isCanceled())
            return false;
        Installation work;
        work.target = targetPath;
        work.folderPlace = targetPath;
        work.copyFolder = temporaryName(targetPath);
        work.copyFile = temporaryName(targetPath) + SetSuffix;
        beginCopy(work);
        TreeCopy copy;
        copy.control = &control;
        copy.feedback = &feedback;
        copy.topFilesOnly = !withSubFolders;
        if (!withSubFolders)
            copy.excludedEnding = SetSuffix;
        const bool copied =
            present(sourcePath) ? copyTree(sourcePath, work.copyFolder, copy) : QDir().mkdir(work.copyFolder);
        if (!copied || control.isCanceled())
        {
            dropCopy(work);
            return false;
        }
        try
        {
            FS::CopyFile(sourcePath + SetSuffix, work.copyFile, false);
        }
        catch (const std::exception& error)
        {
            logCaughtException(error);
            dropCopy(work);
            return false;
        }
        if (!install(work))
            return false;
        if (notifyCreated)
            emit SetCreated(target);
        return true;
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        return false;
    }
}

std::pair<bool, std::map<QString, QString>> C_SetFactory::Copy(const QList<QString>& sources,
                                                               const QString& givenFolder,
                                                               const RTE::I_ActivityControl& control,
                                                               RTE::I_ActivityFeedback& feedback, bool addToCache)
{
    const QString targetFolder = targetFolderOf(givenFolder);
    std::pair<bool, std::map<QString, QString>> result{true, {}};
    const double count = static_cast<double>(sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i)
    {
        const QString& source = sources[i];
        RTE::SubActivityFeedback item(feedback, 100.0 * static_cast<double>(i) / count,
                                      100.0 * static_cast<double>(i + 1) / count);
        QString target;
        bool shortened = false;
        try
        {
            if (!targetFolder.isEmpty())
            {
                const QString title = Open(source, true)->GetTitle();
                shortened = SetNameShortening::isShortened(source);
                target = MakeUniqueSetName(titledPathInFolder(targetFolder, title, source), addToCache);
            }
        }
        catch (const std::exception& error)
        {
            logCaughtException(error);
            target.clear();
        }
        if (!target.isEmpty() && Copy(source, target, control, item, false, true))
        {
            if (shortened)
            {
                SetNameShortening::cleanSetTitle(target);
                // The whole last component: a name such as Run.2 is not cut at its dot.
                const std::optional<QString> renamed =
                    SetNameShortening::shorten(targetFolder, QFileInfo(target).fileName());
                if (renamed && !renamed->isEmpty())
                    target = *renamed;
            }
            emit SetCreated(target);
            result.second[source] = target;
        }
        else
        {
            result.first = false;
        }
        if (control.isCanceled())
        {
            result.first = false;
            break;
        }
    }
    return result;
}

bool C_SetFactory::CopyMultiSet(const QString& source, const QString& target)
{
    try
    {
        const QString sourcePath = sourcePathOf(source);
        const QString targetPath = targetPathOf(target);
        if (sourcePath.isEmpty() || targetPath.isEmpty() || !Exists(sourcePath + SetSuffix) ||
            overlaps(sourcePath, targetPath))
            return false;

        Installation work;
        work.target = targetPath;
        work.folderPlace = targetPath;
        if (anyPart(targetPath))
        {
            if (!Exists(targetPath))
                return false;
            // The old target's own files and its sub sets give way; everything else in its
            // folder stays.
            work.merge = true;
            planMerge(work);
            uncache(*this, target, targetPath);
        }
        work.copyFolder = temporaryName(work.folderPlace);
        work.copyFile = temporaryName(targetPath) + SetSuffix;
        const auto fail = [&] {
            dropCopy(work);
            return false;
        };
        try
        {
            FS::CopyFile(sourcePath + SetSuffix, work.copyFile, false);
        }
        catch (const std::exception& error)
        {
            logCaughtException(error);
            return fail();
        }
        SetNameShortening::cleanSetTitle(work.copyFile.chopped(SetSuffix.size()));
        // Everything the source holds but its sub sets, which follow one by one, each
        // whole, under a free name in the copy, listed in the copy's list.
        const std::vector<QString> subSets = getSubSetsFromMultiSet(sourcePath);
        if (!QDir().mkdir(work.copyFolder))
            return fail();
        if (present(sourcePath))
        {
            const std::set<QString> subSetNames = subSetNamesInFolder(sourcePath);
            for (const QFileInfo& entry :
                 FS::Internal::listFolder(sourcePath, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System))
            {
                QString base = entry.fileName();
                if (base.endsWith(SetSuffix, Qt::CaseInsensitive))
                    base.chop(SetSuffix.size());
                if (subSetNames.count(base) != 0)
                    continue;
                TreeCopy whole;
                if (!copyTree(sourcePath + QLatin1Char('/') + entry.fileName(),
                              work.copyFolder + QLatin1Char('/') + entry.fileName(), whole))
                    return fail();
            }
        }
        if (!subSets.empty())
        {
            Private::SubSetParameter list(work.copyFolder);
            for (const QString& subSet : subSets)
            {
                const QString from = sourcePathOf(subSet);
                const QString name = QFileInfo(from).fileName();
                const QString copy = FS::MakeUniqueFolderPath(pathOfNameInFolder(work.copyFolder, name));
                TreeCopy whole;
                if (from.isEmpty() || !present(from + SetSuffix) || (present(from) && !copyTree(from, copy, whole)) ||
                    (!present(from) && !QDir().mkdir(copy)))
                    return fail();
                try
                {
                    FS::CopyFile(from + SetSuffix, copy + SetSuffix, false);
                }
                catch (const std::exception& error)
                {
                    logCaughtException(error);
                    return fail();
                }
                SetNameShortening::cleanSetTitle(copy);
                list.appendSubSetName(QFileInfo(copy).fileName(), {});
            }
            list.Save();
        }
        if (!install(work))
            return false;
        emit SetCreated(target);
        return true;
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        return false;
    }
}

bool C_SetFactory::Rename(const QString& path, const QString& newName)
{
    try
    {
        const QString oldPath = QDir::cleanPath(prepared(path));
        const QString newPath =
            QDir::cleanPath(QStringLiteral("%1/%2").arg(QFileInfo(oldPath).absolutePath(), newName));
        const QString source = sourcePathOf(path);
        // The new name is checked as a target is: in the set's folder, never one that the
        // factory's preparation of names would change.
        const QString target = newName.isEmpty()
                                   ? QString()
                                   : targetPathOf(QStringLiteral("%1/%2").arg(QFileInfo(source).path(), newName));
        if (source.isEmpty() || target.isEmpty())
            return false;
        uncache(*this, path, source);
        if (!Exists(source) || faulty(ManagementStep::RenameSet, oldPath))
            return false;
        bool renamed = false;
        TreeCopy progress;
        if (source == target)
            return false;
        SetChangeJournal::Renames renames;
        planSetMove(source, target, renames);
        SetChangeJournal journal;
        const struct Ending
        {
            SetChangeJournal& journal;
            ~Ending() { journal.end(); }
        } ending{journal};
        if (sameLetters(source, target))
        {
            // Only the letter case changes; on a file system that ignores it the new name
            // is taken by the old one, and the set passes through a free name.
            if (anyPart(target))
            {
                renamed = renameSetOrProject(source, target, SetSuffix, false);
            }
            else
            {
                beginJournal(journal, {source, target}, renames, {}, {});
                renamed = moveSet(source, target, progress);
            }
        }
        else
        {
            if (overlaps(source, target) || anyPart(target))
                return false;
            beginJournal(journal, {source, target}, renames, {}, {});
            renamed = moveSet(source, target, progress);
        }
        if (!renamed)
            return false;
        journal.end();
        SetNameShortening::cleanSetTitle(target);
        emit SetRenamed(oldPath, newPath);
        return true;
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        return false;
    }
}

void C_SetFactory::makeHidden(const QString& path, const QString& info)
{
    // A name that names no set ("", ".", a folder with a trailing "/") has no marker: the
    // ".hidden" it would prepare to is no file of a set's (file managers keep their lists
    // of hidden files under that name).
    if (resolvedSetPath(prepared(path)).isEmpty())
        return;
    const qsizetype end = info.indexOf(QChar(0));
    const QByteArray text = (end < 0 ? info : info.left(end)).toUtf8();
    // A marker that cannot be written is not reported; an earlier one stays as it was.
    RTE::tryWriteFileSafely(prepared(path) + HiddenSuffix, text);
    emit SetVisibilityChanged(path, false);
}

bool C_SetFactory::isHidden(std::shared_ptr<I_Set> set)
{
    return set && QFileInfo::exists(set->GetPath() + HiddenSuffix);
}

QString C_SetFactory::getHiddenInfo(std::shared_ptr<I_Set> set)
{
    if (!isHidden(set))
        return QString();
    QFile marker(set->GetPath() + HiddenSuffix);
    if (!openRegularFile(marker))
        return QString();
    return QString::fromUtf8(marker.readAll());
}

bool C_SetFactory::allVisible(const QList<QString>& paths)
{
    for (const QString& path : paths)
    {
        if (!Exists(path))
            return false;
        if (isHidden(Open(path, true)))
            return false;
    }
    return true;
}
} // namespace SetApi
