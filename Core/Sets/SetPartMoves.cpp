// Moving the parts of a set (its folder and its parameter file): to a new name, across
// volumes by a copy, aside to a temporary name and back.

#include "Core/Sets/SetManagementDetail.h"
#include "Core/Sets/SetOwnFiles.h"

#include "Core/Common/ActivityControl.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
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
    if (present(setPath))
    {
        if (faulty(ManagementStep::RenameFolderAside, setPath) || !stepRename(journal, setPath, aside.path))
        {
            errorText = QStringLiteral("SET folder may be used by other application");
            return false;
        }
        aside.folder = true;
    }
    // The hidden marker goes with the set, before its parameter file: a set whose
    // parameter file has left its name has left it whole.
    if (present(setPath + MarkerSuffix))
    {
        if (!stepRename(journal, setPath + MarkerSuffix, aside.path + MarkerSuffix))
        {
            if (aside.folder)
                renameBack(aside.path, setPath);
            aside.folder = false;
            errorText = QStringLiteral("SET file may be used by other application");
            return false;
        }
        aside.marker = true;
    }
    if (present(setPath + SetSuffix))
    {
        if (faulty(ManagementStep::RenameFileAside, setPath + SetSuffix) ||
            !stepRename(journal, setPath + SetSuffix, aside.path + SetSuffix))
        {
            if (aside.marker)
                renameBack(aside.path + MarkerSuffix, setPath + MarkerSuffix);
            if (aside.folder)
                renameBack(aside.path, setPath);
            aside.folder = false;
            aside.marker = false;
            errorText = QStringLiteral("SET file may be used by other application");
            return false;
        }
        aside.file = true;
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
    if (present(sourceFile))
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
