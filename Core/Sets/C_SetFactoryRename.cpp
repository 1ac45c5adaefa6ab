// The set factory's renaming of a set in its folder.

#include "Core/Sets/SetManagementDetail.h"

#include "Core/Sets/C_SetFactory.h"

#include "Core/Sets/C_DataSetParameter.h"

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

namespace SetApi
{
using namespace Management;

bool C_SetFactory::Rename(const QString& path, const QString& newName)
{
    try
    {
        // A new name is one entry of the set's folder (given bare or as its parameter
        // file's name): with a separator (or "." / "..") it would take the set into another
        // folder, which is Move's call.
        QString bare = newName;
        if (bare.endsWith(SetSuffix, Qt::CaseInsensitive))
            bare.chop(SetSuffix.size());
        QString why;
        if (!isValidNameInFolder(bare, NameComponents::One, &why))
        {
            SetLogger::instance().write(
                QStringLiteral("The set \"%1\" can't be renamed to \"%2\": a new name is one name in the set's "
                               "folder, and %3; nothing was renamed")
                    .arg(path, newName, why));
            return false;
        }
        const QString oldPath = QDir::cleanPath(prepared(path));
        const QString newPath =
            QDir::cleanPath(QStringLiteral("%1/%2").arg(QFileInfo(oldPath).absolutePath(), newName));
        const QString source = sourcePathOf(path);
        // The new name is checked as a target is: in the set's folder, never one that the
        // factory's preparation of names would change.
        const QString target = newName.isEmpty()
                                   ? QString()
                                   : targetPathOf(QStringLiteral("%1/%2").arg(QFileInfo(source).path(), newName));
        if (source.isEmpty() || target.isEmpty() || source == target)
            return false;
        // Only the letter case changes: the rename of letter case, whether the new name is
        // free or taken by the old one itself (a file system that ignores letter case).
        // Anything else at the new name is refused before anything moves.
        const bool caseOnly = sameLetters(source, target);
        if (caseOnly && anyPart(target) && !sameEntry(source, target) &&
            !sameEntry(source + SetSuffix, target + SetSuffix))
            return false;
        // Both names locked and settled; where they are one entry, its one lock.
        const bool oneEntry = caseOnly && sameEntry(source, target);
        SetDoor door(SetEntryPoint::FactoryRename, oneEntry ? QStringList{source} : QStringList{target, source},
                     SetAccess::Change);
        uncache(*this, path, source);
        if (!Exists(source) || faulty(ManagementStep::RenameSet, oldPath))
            return false;
        // A listed sub set is renamed through its multi set, which renames its list entry.
        refuseListedSubSet(path, source);
        if (caseOnly)
        {
            // The set passes through the staging folder, and its parameter file with the title
            // emptied takes the old one's place in the same journal: a kill leaves the set
            // whole at its old name or at its new one with its new parameter file.
            C_DataSetParameter parameters;
            const bool readable = C_SetUtilities::ReadSetGroupVariables(source + SetSuffix, parameters);
            if (readable)
                parameters.SetValue("SetTitle", QString());
            if (!renameSetOrProject(door, source, target, SetSuffix, false, readable ? &parameters : nullptr))
                return false;
            emit SetRenamed(oldPath, newPath);
            return true;
        }
        if (overlaps(source, target) || anyPart(target))
            return false;
        ChangeOfSets change(door, {target, source});
        SetJournal* const journal = change.journal();
        TreeCopy progress;
        if (!moveSet(source, target, progress, journal))
            return false;
        // The renamed set's title is emptied in the same change; one step ends it, so that a
        // kill after the rename never takes it back.
        if (journal)
        {
            try
            {
                cleanTitleJournaled(*journal, target);
            }
            catch (const std::exception& error)
            {
                // The set keeps its title; the rename stands.
                logCaughtException(error);
            }
        }
        change.decided();
        change.end();
        if (!journal)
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
} // namespace SetApi
