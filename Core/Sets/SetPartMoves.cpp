// Moving the parts of a set (its folder and its parameter file): to a new name, across
// volumes by a copy, aside to a temporary name and back.

#include "Core/Sets/SetManagementDetail.h"

#include "Core/Common/ActivityControl.h"

#include <QFile>

#include <cerrno>
#include <optional>

namespace SetApi::Management
{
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

void putBack(const MovedAside& aside, const QString& setPath)
{
    if (aside.folder)
        renameBack(aside.path, setPath);
    if (aside.file)
        renameBack(aside.path + SetSuffix, setPath + SetSuffix);
}

void dropAside(const MovedAside& aside)
{
    if (aside.folder && !removeEntry(aside.path))
        log(QStringLiteral("Could not delete \"%1\"; it is left there.").arg(aside.path));
    if (aside.file && !QFile::remove(aside.path + SetSuffix))
        log(QStringLiteral("Could not delete \"%1\"; it is left there.").arg(aside.path + SetSuffix));
}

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
} // namespace SetApi::Management
