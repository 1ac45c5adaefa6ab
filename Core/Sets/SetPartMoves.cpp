// Moving the parts of a set (its folder and its parameter file): to a new name, across
// volumes by a copy, aside to a temporary name and back.

#include "Core/Sets/SetManagementDetail.h"
#include "Core/Sets/SetOwnFiles.h"

#include "Core/Common/ActivityControl.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <optional>

namespace SetApi::Management
{
namespace
{
//! Makes the link at `at`, through the journal where there is one (undone by removing that
//! very link).
bool makeLinkStep(SetJournal* journal, const QByteArray& text, const QString& at)
{
    if (!journal)
        return makeLink(text, at);
    if (text.isEmpty())
        return false;
    try
    {
        journal->makeLink(at, QFile::decodeName(text));
        return true;
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        return false;
    }
}
//! Whether the folders holding the two entries are on one file system (a rename between
//! them can work).
bool sameVolume(const QString& one, const QString& other)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    return ::stat(QFile::encodeName(QFileInfo(one).absolutePath()).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(QFileInfo(other).absolutePath()).constData(), &second) == 0 &&
           first.st_dev == second.st_dev;
}
} // namespace

Moved moveEntry(const QString& from, const QString& to, ManagementStep renameStep,
                std::initializer_list<ManagementStep> copySteps, TreeCopy& progress, SetJournal* journal)
{
    if (present(to) || faulty(renameStep, from))
        return Moved::Failed;
    if (isLink(from))
        return makeLinkStep(journal, movedLinkText(from, to, linkText(from)), to) ? Moved::Copied : Moved::Failed;
    const std::vector<OutwardLink> links = outwardLinks(from, to);
    if (!faulty(ManagementStep::OtherVolume, to))
    {
        if (stepRename(journal, from, to))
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
    // Journaled, the copy is made inside the staging folder beside the target (on the
    // target's volume) and renamed into place once whole: a kill while it is made leaves it
    // there, where the settle removes it with the staging folder, and the rename never
    // replaces an entry that a user made at the target meanwhile. Undone by moving the
    // copy back into the staging folder, never by a rename back across volumes.
    const QString copyPlace =
        journal ? journal->scratchBeside(to, QStringLiteral("copy of ") + QFileInfo(to).fileName()) : to;
    if (journal)
    {
        try
        {
            journal->copying(copyPlace);
        }
        catch (const std::exception& error)
        {
            logCaughtException(error);
            return Moved::Failed;
        }
    }
    const bool copied = copyTree(from, copyPlace, copy);
    progress.done = copy.done;
    progress.cancelled = copy.cancelled;
    if (!copied)
        return Moved::Failed;
    if (journal && !stepRename(journal, copyPlace, to))
        return Moved::Failed;
    if (relink(to, links, false) != links.size())
    {
        removeEntry(to);
        return Moved::Failed;
    }
    return Moved::Copied;
}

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

bool moveAside(const QString& setPath, MovedAside& aside, QString& errorText, SetJournal* journal)
{
    if (aside.path.isEmpty())
        aside.path = asideName(journal, setPath, QStringLiteral("old"));
    // The parameter file leaves first, then the hidden marker, then the folder: a reader
    // meanwhile finds no set at the name (a folder without its parameter file), never the
    // parameter file without its folder, which reads as a set without buffers.
    if (present(setPath + SetSuffix))
    {
        if (faulty(ManagementStep::RenameFileAside, setPath + SetSuffix) ||
            !stepRename(journal, setPath + SetSuffix, aside.path + SetSuffix))
        {
            errorText = QStringLiteral("SET file may be used by other application");
            return false;
        }
        aside.file = true;
    }
    if (present(setPath + MarkerSuffix))
    {
        if (!stepRename(journal, setPath + MarkerSuffix, aside.path + MarkerSuffix))
        {
            putBack(aside, setPath);
            aside.file = false;
            errorText = QStringLiteral("SET file may be used by other application");
            return false;
        }
        aside.marker = true;
    }
    if (present(setPath))
    {
        if (faulty(ManagementStep::RenameFolderAside, setPath) || !stepRename(journal, setPath, aside.path))
        {
            putBack(aside, setPath);
            aside.file = false;
            aside.marker = false;
            errorText = QStringLiteral("SET folder may be used by other application");
            return false;
        }
        aside.folder = true;
    }
    return true;
}

void putBack(const MovedAside& aside, const QString& setPath)
{
    if (aside.folder)
        renameBack(aside.path, setPath);
    if (aside.marker)
        renameBack(aside.path + MarkerSuffix, setPath + MarkerSuffix);
    if (aside.file)
        renameBack(aside.path + SetSuffix, setPath + SetSuffix);
}

void dropAside(const MovedAside& aside)
{
    if (aside.folder && !removeEntry(aside.path))
        log(QStringLiteral("Could not delete \"%1\"; it is left there.").arg(aside.path));
    if (aside.file && !QFile::remove(aside.path + SetSuffix))
        log(QStringLiteral("Could not delete \"%1\"; it is left there.").arg(aside.path + SetSuffix));
    if (aside.marker && !QFile::remove(aside.path + MarkerSuffix))
        log(QStringLiteral("Could not delete \"%1\"; it is left there.").arg(aside.path + MarkerSuffix));
}

bool moveSet(const QString& source, const QString& target, TreeCopy& progress, SetJournal* journal)
{
    const QString sourceFile = source + SetSuffix;
    const QString targetFile = target + SetSuffix;
    const QString sourceMarker = source + MarkerSuffix;
    const QString targetMarker = target + MarkerSuffix;
    std::optional<Moved> folder;
    std::optional<Moved> marker;
    std::optional<Moved> file;
    // Journaled, the caller's roll-back of the journal undoes every step in reverse order
    // (a copy is removed before an entry moved aside returns to its name).
    const auto undo = [&] {
        if (journal)
            return false;
        if (file)
            undoMove(sourceFile, targetFile, *file);
        if (marker)
            undoMove(sourceMarker, targetMarker, *marker);
        if (folder)
            undoMove(source, target, *folder);
        return false;
    };
    // Journaled on one volume, the parameter file leaves the source first (aside into the
    // source's staging folder) and comes to the target last: a reader meanwhile finds no set
    // at either name (a folder without its parameter file), never the set's parameter file
    // without its folder, which reads as a set without buffers. A linked parameter file is
    // set aside the same way and made anew at the target at the end.
    QString heldFile;
    QByteArray heldLink;
    if (journal && present(sourceFile) && sameVolume(source, target) && !faulty(ManagementStep::RenameFile, sourceFile))
    {
        if (present(targetFile))
            return false;
        if (isLink(sourceFile))
        {
            heldLink = movedLinkText(sourceFile, targetFile, linkText(sourceFile));
            if (heldLink.isEmpty())
                return false;
        }
        const QString aside = asideName(journal, source, QStringLiteral("parameter file"));
        if (!stepRename(journal, sourceFile, aside))
            return false;
        heldFile = aside;
    }
    if (present(source))
    {
        const Moved moved =
            moveEntry(source, target, ManagementStep::RenameFolder,
                      {ManagementStep::CreateFolder, ManagementStep::CopyFolderFiles}, progress, journal);
        if (moved == Moved::Failed)
            return false;
        folder = moved;
    }
    if (progress.control && progress.control->isCanceled())
    {
        progress.cancelled = true;
        return undo();
    }
    // The hidden marker moves with the set, before its parameter file. One that a set no
    // longer there left at the target is dropped first: the set arriving there is hidden by
    // its own marker only.
    DropLeftoverHiddenMarker(target);
    if (present(sourceMarker))
    {
        const Moved moved = moveEntry(sourceMarker, targetMarker, ManagementStep::RenameFile,
                                      {ManagementStep::CopyParameterFile}, progress, journal);
        if (moved == Moved::Failed)
            return undo();
        marker = moved;
    }
    if (!heldFile.isEmpty())
    {
        if (!heldLink.isEmpty())
        {
            if (!makeLinkStep(journal, heldLink, targetFile))
                return undo();
        }
        else
        {
            const Moved moved = moveEntry(heldFile, targetFile, ManagementStep::RenameFile,
                                          {ManagementStep::CopyParameterFile}, progress, journal);
            if (moved == Moved::Failed)
                return undo();
            if (moved == Moved::Renamed)
                heldFile.clear();
        }
    }
    else if (present(sourceFile))
    {
        const Moved moved = moveEntry(sourceFile, targetFile, ManagementStep::RenameFile,
                                      {ManagementStep::CopyParameterFile}, progress, journal);
        if (moved == Moved::Failed)
            return undo();
        file = moved;
    }
    if (journal)
    {
        // The copied (or linked anew) parts of the source are deleted when the change goes
        // forward: its parameter file first, so that a kill between leaves no empty set.
        if ((folder == Moved::Copied || file == Moved::Copied || marker == Moved::Copied) &&
            faulty(ManagementStep::RemoveSource, source))
            return undo();
        try
        {
            if (!heldFile.isEmpty())
                journal->drop(heldFile);
            if (file == Moved::Copied)
                journal->drop(sourceFile);
            if (marker == Moved::Copied)
                journal->drop(sourceMarker);
            if (folder == Moved::Copied)
                journal->drop(source);
        }
        catch (const std::exception& error)
        {
            logCaughtException(error);
            return undo();
        }
        return true;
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
    if (marker == Moved::Copied)
    {
        if (!renameEntry(sourceMarker, aside.path + MarkerSuffix))
        {
            putBack(aside, source);
            return undo();
        }
        aside.marker = true;
    }
    dropAside(aside);
    return true;
}
} // namespace SetApi::Management
