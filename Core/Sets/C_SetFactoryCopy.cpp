// The set factory's copies of whole sets on disk: one set, a list into a folder, and a
// multi set with its sub sets.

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

#include <functional>
#include <optional>

namespace SetApi
{
using namespace Management;

namespace
{
//! Empties the title of the set at the path in a change of its own (journaled), so that a
//! kill leaves its parameter file before or after.
void cleanTitleOf(const QString& path)
{
    const QString setPath = sourcePathOf(path);
    SetDoor door(SetEntryPoint::FactoryCopyList, {setPath}, SetAccess::Change);
    std::optional<SetJournal> journal;
    beginSetJournal(journal, door, {setPath});
    if (!journal)
    {
        SetNameShortening::cleanSetTitle(setPath);
        return;
    }
    try
    {
        cleanTitleJournaled(*journal, setPath);
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        abandon(&*journal);
        return;
    }
    journal->end();
}

//! A copy opened by openCopy(): the source's path, the target locked and settled (the copy
//! is made in its staging folder), the source settled, and the installation addressed to
//! the target.
struct OpenedCopy
{
    QString sourcePath;
    std::optional<SetDoor> door;
    std::optional<SetDoor> sourceDoor;
    Installation work;
};

//! Opens a copy: both names resolved, and where `refuse` (each form's own checks of the two
//! paths, in its own order and with its own answers) finds nothing against them, the copy
//! opened. Returns what `refuse` returned: 0 when the copy is open.
int openCopy(SetEntryPoint entry, const QString& source, const QString& target,
             const std::function<int(const QString&, const QString&)>& refuse, OpenedCopy& opened)
{
    opened.sourcePath = sourcePathOf(source);
    const QString targetPath = targetPathOf(target);
    if (const int refused = refuse(opened.sourcePath, targetPath); refused != 0)
        return refused;
    opened.door.emplace(entry, QStringList{targetPath}, SetAccess::Change);
    opened.sourceDoor.emplace(entry, QStringList{opened.sourcePath}, SetAccess::Read);
    // A listed sub set is not written over by path: its multi set lists it, and a copy made
    // for the multi set goes to a new name it lists afterwards.
    try
    {
        refuseListedSubSet(target, targetPath);
    }
    catch (const RTE::Exception&)
    {
        return 2;
    }
    opened.work.target = targetPath;
    opened.work.folderPlace = targetPath;
    return 0;
}
} // namespace

bool C_SetFactory::Copy(const QString& source, const QString& target, bool withSubFolders, bool replace)
{
    m_lastCopyResult = 0;
    try
    {
        OpenedCopy opened;
        m_lastCopyResult = openCopy(
            SetEntryPoint::FactoryCopy, source, target,
            [this](const QString& from, const QString& to) {
                if (from.isEmpty() || !Exists(from + SetSuffix))
                    return 1;
                if (to.isEmpty() || overlaps(from, to))
                    return 2;
                return 0;
            },
            opened);
        if (m_lastCopyResult != 0)
            return false;
        const QString& sourcePath = opened.sourcePath;
        Installation& work = opened.work;
        const QString targetPath = work.target;
        if (emptyPlainFolder(targetPath))
        {
            work.intoEmptyFolder = true;
        }
        else if (anyPart(targetPath))
        {
            // Something at the target that is no set is not the caller's to replace.
            if (!Exists(targetPath))
            {
                m_lastCopyResult = 3;
                return false;
            }
            // Merging or replacing, only the target set's own entries give way; every other
            // entry of its folder stays, as a write of the set keeps it. A replacing copy
            // over a set whose folder is a link replaces the link and leaves what it leads to.
            work.merge = !replace || !isLink(targetPath);
            if (work.merge)
            {
                planMerge(work);
            }
            uncache(*this, target, targetPath);
        }

        // The copy is made in the staging folder (or beside its place) and put there once it
        // is complete.
        std::optional<SetJournal> change;
        prepareCopy(work, change, *opened.door);
        const CopyAbandon abandoned{work};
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
        SetNameShortening::cleanSetTitle(work.copyFile.chopped(SetSuffix.size()), work.target);
        if (!copyHiddenMarker(work, sourcePath))
            return fail(4);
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
        const bool existed = work.merge || (anyPart(targetPath) && !work.intoEmptyFolder);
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
        OpenedCopy opened;
        if (openCopy(
                SetEntryPoint::FactoryCopy, source, target,
                [this, &control](const QString& from, const QString& to) {
                    return from.isEmpty() || to.isEmpty() || !Exists(from + SetSuffix) || overlaps(from, to) ||
                                   control.isCanceled()
                               ? 1
                               : 0;
                },
                opened) != 0)
            return false;
        const QString& sourcePath = opened.sourcePath;
        Installation& work = opened.work;
        // An existing set is never replaced here; an empty folder a host made for the copy
        // is taken.
        work.intoEmptyFolder = emptyPlainFolder(work.target);
        if (anyPart(work.target) && !work.intoEmptyFolder)
            return false;
        std::optional<SetJournal> change;
        prepareCopy(work, change, *opened.door);
        const CopyAbandon abandoned{work};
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
        if (!copyHiddenMarker(work, sourcePath))
        {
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
        // The free name and its lock are taken as one step and held until the copy is in
        // place: no other call takes the name between its choice and the copy.
        std::optional<SetDoor> targetDoor;
        try
        {
            if (!targetFolder.isEmpty())
            {
                QString title;
                {
                    const SetDoor door(SetEntryPoint::FactoryCopyList, {source}, SetAccess::Read);
                    title = Open(source, true)->GetTitle();
                    shortened = SetNameShortening::isShortened(source);
                }
                target = enterFreeSetName(SetEntryPoint::FactoryCopyList,
                                          titledPathInFolder(targetFolder, title, source), {}, addToCache, targetDoor);
            }
        }
        catch (const std::exception& error)
        {
            logCaughtException(error);
            target.clear();
        }
        const bool copied = !target.isEmpty() && Copy(source, target, control, item, false, true);
        targetDoor.reset();
        if (copied)
        {
            if (shortened)
            {
                cleanTitleOf(target);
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
        OpenedCopy opened;
        if (openCopy(
                SetEntryPoint::FactoryCopyMultiSet, source, target,
                [this](const QString& from, const QString& to) {
                    return from.isEmpty() || to.isEmpty() || !Exists(from + SetSuffix) || overlaps(from, to) ? 1 : 0;
                },
                opened) != 0)
            return false;
        const QString& sourcePath = opened.sourcePath;
        Installation& work = opened.work;
        const QString targetPath = work.target;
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
        // The copy is made in the target's staging folder under the change's journal, so
        // that a kill leaves no half copy beside the sets.
        std::optional<SetJournal> change;
        prepareCopy(work, change, *opened.door);
        const CopyAbandon abandoned{work};
        beginCopy(work);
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
        SetNameShortening::cleanSetTitle(work.copyFile.chopped(SetSuffix.size()), work.target);
        if (!copyHiddenMarker(work, sourcePath))
            return fail();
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
                // A sub set's folder, parameter file and hidden marker go with the sub set.
                const QString name = entry.fileName();
                const auto ofSubSet = [&](const QString& suffix, Qt::CaseSensitivity letters) {
                    return name.endsWith(suffix, letters) && subSetNames.count(name.chopped(suffix.size())) != 0;
                };
                if (subSetNames.count(name) != 0 || ofSubSet(SetSuffix, Qt::CaseInsensitive) ||
                    ofSubSet(MarkerSuffix, Qt::CaseSensitive))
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
                if (!copyMarkerOf(from, copy))
                    return fail();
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
} // namespace SetApi
