// The set factory's moves of whole sets on disk, one set or a list into a folder.

#include "Core/Sets/SetManagementDetail.h"

#include "Core/Sets/C_SetFactory.h"

#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetNameShortening.h"
#include "Core/Sets/SetRename.h"
#include "Core/Sets/SetTrashCan.h"
#include "Core/Sets/SubSetParameter.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileOperations.h"
#include "Core/Common/FolderOperations.h"
#include "Core/Common/SafeFileWriter.h"

#include <QDir>
#include <QFile>

#include <optional>
#include <utility>

namespace SetApi
{
using namespace Management;

namespace
{
//! Opens a move: both names resolved, both sets locked and settled (the target first, so
//! that what is moved aside lies in the target's staging folder, on the target's volume),
//! the source uncached. Empty paths when the source is no set or the two overlap.
std::pair<QString, QString> openMove(C_SetFactory& factory, const QString& source, const QString& target,
                                     std::optional<SetDoor>& door)
{
    const QString sourcePath = sourcePathOf(source);
    const QString targetPath = targetPathOf(target);
    if (sourcePath.isEmpty() || targetPath.isEmpty())
        return {};
    door.emplace(SetEntryPoint::FactoryMove, QStringList{targetPath, sourcePath}, SetAccess::Change);
    uncache(factory, source, sourcePath);
    if (!factory.Exists(sourcePath) || overlaps(sourcePath, targetPath))
        return {};
    // A listed sub set neither leaves its multi set nor is replaced by path: the multi set
    // would go on listing it.
    refuseListedSubSet(source, sourcePath);
    refuseListedSubSet(target, targetPath);
    return {sourcePath, targetPath};
}
} // namespace

bool C_SetFactory::Move(const QString& source, const QString& target, bool notifyCreated)
{
    try
    {
        std::optional<SetDoor> door;
        const auto [sourcePath, targetPath] = openMove(*this, source, target, door);
        if (sourcePath.isEmpty())
            return false;
        ChangeOfSets change(*door, {targetPath, sourcePath});
        SetJournal* const journal = change.journal();

        // An existing target set is moved aside and deleted only once the move is
        // complete; anything else at the target is no set of the caller's and stays. The
        // entries of the target's folder that the target set does not own (a user's notes,
        // an export folder) move into the moved set's folder: only the set is replaced.
        MovedAside old;
        KeptEntries keptEntries;
        const bool replacing = anyPart(targetPath);
        if (replacing)
        {
            if (!Exists(targetPath))
                return false;
            old.path = asideName(journal, targetPath, QStringLiteral("old"));
            // A user's entry needs a place in the folder the source brings (a real folder
            // of its own) under its own name. A target folder that is a link goes as a link:
            // what it leads to stays whole where it is.
            const bool sourceFolder = QFileInfo(sourcePath).isDir() && !isLink(sourcePath);
            const bool targetFolder = QFileInfo(targetPath).isDir() && !isLink(targetPath);
            if (targetFolder && (!planKeptEntriesOf(targetPath, old.path, targetPath, sourcePath, keptEntries) ||
                                 (!sourceFolder && !keptEntries.moves.empty())))
                return false;
            uncache(*this, target, targetPath);
        }
        const std::vector<std::pair<QString, QString>>& kept = keptEntries.moves;
        // The folders of sub sets that hold a user's entries and that the source lacks are
        // made beside the target (in its staging folder when journaled) and renamed into the
        // moved set: a kill before they are in place leaves them where the settle clears.
        std::vector<std::pair<QString, QString>> madeFolders;
        for (const QString& folder : keptEntries.folders)
        {
            const QString made =
                journal ? journal->scratchBeside(targetPath, QStringLiteral("kept %1").arg(madeFolders.size()))
                        : temporaryName(targetPath);
            if (!QDir().mkdir(made))
            {
                for (const auto& [place, into] : madeFolders)
                    QDir().rmdir(place);
                return false;
            }
            madeFolders.emplace_back(made, targetPath + QLatin1Char('/') + folder);
        }
        // Every step is journaled before it is made: a kill leaves both sets as they were
        // or the move done.
        const auto dropMadeFolders = [&madeFolders] {
            for (const auto& [place, into] : madeFolders)
                QDir().rmdir(place);
        };
        if (replacing)
        {
            QString errorText;
            if (!moveAside(targetPath, old, errorText, journal))
            {
                dropMadeFolders();
                return false;
            }
        }
        TreeCopy progress;
        if (!moveSet(sourcePath, targetPath, progress, journal))
        {
            // Journaled, the roll-back of the journal puts the old target back.
            if (!journal)
                putBack(old, targetPath);
            dropMadeFolders();
            return false;
        }
        // The set is in place; a user's entry that cannot follow keeps the old folder,
        // which is then left under its temporary name and named in the log.
        bool allKept = true;
        for (const auto& [from, to] : madeFolders)
        {
            if (!stepRename(journal, from, to))
            {
                log(QStringLiteral("Could not move \"%1\" to \"%2\"; the entries for it are left in the old folder.")
                        .arg(from, to));
                allKept = false;
            }
        }
        for (const auto& [from, to] : kept)
        {
            if (!allKept)
                break;
            if (faulty(ManagementStep::KeepUserEntry, from) || !stepRename(journal, from, to))
            {
                log(QStringLiteral("Could not move \"%1\" to \"%2\"; it is left there.").arg(from, to));
                allKept = false;
            }
        }
        const bool removed = old.folder || old.file;
        if (!allKept)
        {
            // Journaled, the change stays unfinished and the settle takes it back whole.
            if (journal)
                return false;
            old.folder = false;
            log(QStringLiteral("The replaced set's folder \"%1\" holds entries that could not be moved; it is left "
                               "there.")
                    .arg(old.path));
        }
        if (old.file)
            change.drop(old.path + SetSuffix);
        if (old.folder)
            change.drop(old.path);
        change.decided();
        if (removed)
            dropAside(old);
        change.end();
        if (removed)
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
        std::optional<SetDoor> door;
        const auto [sourcePath, targetPath] = openMove(*this, source, target, door);
        if (sourcePath.isEmpty() || anyPart(targetPath) || control.isCanceled())
            return false;
        ChangeOfSets change(*door, {targetPath, sourcePath});
        TreeCopy progress;
        progress.control = &control;
        progress.feedback = &feedback;
        if (!moveSet(sourcePath, targetPath, progress, change.journal()))
            return false;
        // One step ends the change: a kill after it leaves the move done.
        change.decided();
        change.end();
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
            // The free name and the locks of the move are taken as one step and held until
            // the set is moved: no other call takes the name between its choice and the move.
            std::optional<SetDoor> targetDoor;
            try
            {
                if (!targetFolder.isEmpty())
                {
                    QString title;
                    {
                        const SetDoor door(SetEntryPoint::FactoryMoveList, {sources[i]}, SetAccess::Read);
                        title = Open(sources[i], true)->GetTitle();
                    }
                    const QString sourcePath = sourcePathOf(sources[i]);
                    target = enterFreeSetName(
                        SetEntryPoint::FactoryMoveList, titledPathInFolder(targetFolder, title, sources[i]),
                        sourcePath.isEmpty() ? QStringList() : QStringList{sourcePath}, true, targetDoor);
                }
            }
            catch (const std::exception& error)
            {
                logCaughtException(error);
                target.clear();
            }
            all = !target.isEmpty() && Move(sources[i], target, control, item, notifyCreated) && all;
        }
        if (control.isCanceled())
            return false;
    }
    return all;
}
} // namespace SetApi
