// The set factory's renaming of a set in its folder.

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

namespace SetApi
{
using namespace Management;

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
} // namespace SetApi
