// The plans of changes of several steps: their journals, the merge of a copy into an
// existing set, and putting a finished copy in place of its target.

#include "Core/Sets/SetManagementDetail.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetNameShortening.h"
#include "Core/Sets/SetOwnFiles.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FolderOperations.h"
#include "Core/Common/SafeFileWriter.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>

namespace SetApi::Management
{
void beginSetJournal(std::optional<SetJournal>& change, SetDoor& door, const QStringList& places)
{
    // The places that are not the door's real sets: the name of a set reached through links
    // (where the links are what moves), and the folder a set's folder link leads to.
    QStringList alsoAt;
    for (const QString& place : places)
    {
        bool ofDoor = false;
        for (int i = 0; i < door.count() && !ofDoor; ++i)
            ofDoor = door.path(i) == place;
        if (!ofDoor && !alsoAt.contains(place))
            alsoAt.append(place);
    }
    try
    {
        if (alsoAt.isEmpty())
            change.emplace(door);
        else
            change.emplace(door, alsoAt);
    }
    catch (const SetReplaceError& error)
    {
        // Another call is changing a place of the change: the change is refused, never
        // made beside that call without a journal.
        if (error.systemError() == EBUSY)
            throw;
        logCaughtException(error);
        change.reset();
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        change.reset();
    }
}

bool stepRename(SetJournal* journal, const QString& from, const QString& to)
{
    if (!journal)
        return renameEntry(from, to);
    try
    {
        journal->rename(from, to);
        return true;
    }
    catch (const SetReplaceError& error)
    {
        errno = error.systemError();
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        errno = EIO;
    }
    return false;
}

QString asideName(SetJournal* journal, const QString& setPath, const QString& what)
{
    if (!journal)
        return temporaryName(setPath);
    return journal->scratchBeside(setPath, what);
}

void abandon(SetJournal* journal) noexcept
{
    if (!journal)
        return;
    try
    {
        journal->rollBack();
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
    }
}

ChangeOfSets::ChangeOfSets(SetDoor& door, const QStringList& places)
{
    beginSetJournal(m_change, door, places);
}

ChangeOfSets::~ChangeOfSets()
{
    if (m_change)
        abandon(&*m_change);
}

void ChangeOfSets::drop(const QString& path)
{
    if (m_change)
        m_change->drop(path);
}

void ChangeOfSets::decided()
{
    if (!m_change)
        return;
    try
    {
        m_change->forward();
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
    }
}

void ChangeOfSets::end() noexcept
{
    if (m_change)
        m_change->end();
}

void cleanTitleJournaled(SetJournal& journal, const QString& setPath)
{
    const QString file = setPath + SetSuffix;
    const QFileInfo info(file);
    if (!info.isFile() || info.isSymLink())
        return;
    const QString cleaned = journal.scratch(QStringLiteral("title"));
    const QString old = journal.scratch(QStringLiteral("untitled.set"));
    journal.copying(cleaned + SetSuffix);
    FS::CopyFile(file, cleaned + SetSuffix, false);
    SetNameShortening::cleanSetTitle(cleaned, setPath);
    journal.rename(file, old);
    try
    {
        journal.rename(cleaned + SetSuffix, file);
    }
    catch (const std::exception&)
    {
        renameBack(old, file);
        throw;
    }
    journal.drop(old);
}

bool moveKeptEntriesBack(std::vector<std::pair<QString, QString>>& moves)
{
    bool all = true;
    for (auto move = moves.rbegin(); move != moves.rend(); ++move)
        all = renameBack(move->second, move->first) && all;
    moves.clear();
    return all;
}

void prepareCopy(Installation& work, std::optional<SetJournal>& change, SetDoor& targetDoor)
{
    QStringList places{work.target};
    if (work.folderPlace != work.target)
        places.append(work.folderPlace);
    beginSetJournal(change, targetDoor, places);
    if (change)
    {
        // Each part is copied on the volume of the place it is renamed to.
        work.change = &*change;
        work.copyFolder = change->scratchBeside(work.folderPlace, QStringLiteral("copy"));
        work.copyFile = change->scratchBeside(work.target, QStringLiteral("copy")) + SetSuffix;
        return;
    }
    work.copyFolder = temporaryName(work.folderPlace);
    work.copyFile = temporaryName(work.target) + SetSuffix;
}

void beginCopy(Installation& work)
{
    // The copy is made in the staging folder: a kill leaves it there, and the settle takes
    // it away with the folder.
    if (!work.change)
        return;
    work.change->copying(work.copyFolder);
    work.change->copying(work.copyFile);
}

bool copyMarkerOf(const QString& sourcePath, const QString& copyPath)
{
    // Hidden is what the factory answers for the source (a marker that is there, a link
    // followed); the copy gets the text the source's marker gives, in a file of its own.
    const QString marker = sourcePath + MarkerSuffix;
    if (!QFileInfo::exists(marker))
        return true;
    QByteArray text;
    QFile file(marker);
    if (openRegularFile(file))
        text = file.readAll();
    return RTE::tryWriteFileSafely(copyPath + MarkerSuffix, text);
}

bool copyHiddenMarker(Installation& work, const QString& sourcePath)
{
    if (!QFileInfo::exists(sourcePath + MarkerSuffix))
        return true;
    const QString copyPath = work.copyFile.chopped(SetSuffix.size());
    work.copyMarker = copyPath + MarkerSuffix;
    if (work.change)
        work.change->copying(work.copyMarker);
    if (faulty(ManagementStep::CopyParameterFile, work.copyMarker))
        return false;
    return copyMarkerOf(sourcePath, copyPath);
}

void dropCopy(const Installation& work)
{
    if (!work.copyFolder.isEmpty() && present(work.copyFolder) && !removeEntry(work.copyFolder))
        log(QStringLiteral("Could not delete \"%1\"; it is left there.").arg(work.copyFolder));
    for (const QString& file : {work.copyMarker, work.copyFile})
        if (!file.isEmpty() && present(file) && !QFile::remove(file))
            log(QStringLiteral("Could not delete \"%1\"; it is left there.").arg(file));
    abandon(work.change);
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
    std::vector<std::pair<QString, QString>> keptPlan;
    if (work.merge && QFileInfo(work.folderPlace).isDir())
    {
        // The old target's entries that are not the set's go into the copy under their
        // names; a name the copy holds too refuses the copy (the entry would be replaced).
        KeptEntries keptEntries;
        if (!planKeptEntriesOf(work.target, work.folderPlace, work.copyFolder, work.copyFolder, keptEntries))
        {
            log(QStringLiteral("The copy is not put in place of \"%1\": an entry that is not the set's has a name the "
                               "copy holds too.")
                    .arg(work.target));
            dropCopy(work);
            return false;
        }
        // The copy is not in place yet: a folder made in it goes with it when it is dropped.
        for (const QString& folder : keptEntries.folders)
        {
            if (!QDir().mkdir(work.copyFolder + QLatin1Char('/') + folder))
            {
                dropCopy(work);
                return false;
            }
        }
        keptPlan = std::move(keptEntries.moves);
    }
    // An empty folder of the host's is taken by the copy's folder in one rename (journaled,
    // it is moved aside as an old folder is, since a journaled rename never replaces).
    const QString oldFolder = present(work.folderPlace) && (!work.intoEmptyFolder || work.change)
                                  ? asideName(work.change, work.folderPlace, QStringLiteral("old"))
                                  : QString();
    const QString oldFile =
        present(targetFile) ? asideName(work.change, work.target, QStringLiteral("old")) + SetSuffix : QString();
    // The old set's hidden marker goes with the old set; the copy is hidden by its own
    // marker only.
    const QString targetMarker = work.target + MarkerSuffix;
    const QString oldMarker = !oldFile.isEmpty() && present(targetMarker)
                                  ? asideName(work.change, work.target, QStringLiteral("old")) + MarkerSuffix
                                  : QString();
    const auto endJournal = [&work] { abandon(work.change); };
    for (const auto& [from, to] : keptPlan)
    {
        if (faulty(ManagementStep::ClearTarget, from) || !stepRename(work.change, from, to))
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

    // The old parameter file leaves first, then its marker, then its folder, and the copy's
    // parameter file comes last: a reader meanwhile finds no set at the target, never a
    // parameter file without its folder (a set without buffers).
    if (!oldFile.isEmpty())
    {
        if (faulty(ManagementStep::RenameFileAside, targetFile) || !stepRename(work.change, targetFile, oldFile))
            return fail();
    }
    if (!oldMarker.isEmpty() &&
        (faulty(ManagementStep::RenameFileAside, targetMarker) || !stepRename(work.change, targetMarker, oldMarker)))
    {
        if (!oldFile.isEmpty())
            renameBack(oldFile, targetFile);
        return fail();
    }
    if (!oldFolder.isEmpty())
    {
        if (faulty(ManagementStep::RenameFolderAside, work.folderPlace) ||
            !stepRename(work.change, work.folderPlace, oldFolder))
        {
            if (!oldMarker.isEmpty())
                renameBack(oldMarker, targetMarker);
            if (!oldFile.isEmpty())
                renameBack(oldFile, targetFile);
            return fail();
        }
    }
    const auto restore = [&] {
        if (!oldFolder.isEmpty())
            renameBack(oldFolder, work.folderPlace);
        if (!oldMarker.isEmpty())
            renameBack(oldMarker, targetMarker);
        if (!oldFile.isEmpty())
            renameBack(oldFile, targetFile);
        return fail();
    };
    if (faulty(ManagementStep::SwapIntoPlace, work.folderPlace) ||
        !stepRename(work.change, work.copyFolder, work.folderPlace))
        return restore();
    // The copy's marker arrives before its parameter file: a copy whose parameter file is
    // in place is whole, hidden as its source is. A marker that no set there left behind is
    // dropped where it is provably this library's, as a new set drops it.
    if (oldFile.isEmpty())
        DropLeftoverHiddenMarker(work.target);
    if (!work.copyMarker.isEmpty() && (faulty(ManagementStep::SwapIntoPlace, targetMarker) ||
                                       !stepRename(work.change, work.copyMarker, targetMarker)))
    {
        renameBack(work.folderPlace, work.copyFolder);
        return restore();
    }
    if (!stepRename(work.change, work.copyFile, targetFile))
    {
        if (!work.copyMarker.isEmpty())
            renameBack(targetMarker, work.copyMarker);
        renameBack(work.folderPlace, work.copyFolder);
        return restore();
    }
    // The copy is in place; what is left of the old target is only logged when it cannot
    // be deleted.
    if (work.change)
    {
        try
        {
            if (!oldFile.isEmpty())
                work.change->drop(oldFile);
            if (!oldMarker.isEmpty())
                work.change->drop(oldMarker);
            if (!oldFolder.isEmpty())
                work.change->drop(oldFolder);
            work.change->forward();
        }
        catch (const std::exception& error)
        {
            // Unmarked, the settle takes the copy back out and the old target returns.
            logCaughtException(error);
        }
    }
    const auto finish = [&work] {
        if (work.change)
            work.change->end();
    };
    const struct Ending
    {
        const std::function<void()> end;
        ~Ending() { end(); }
    } ending{finish};
    if (!oldFolder.isEmpty() && !removeEntry(oldFolder))
        log(QStringLiteral("Could not delete \"%1\"; it is left there.").arg(oldFolder));
    for (const QString& file : {oldMarker, oldFile})
        if (!file.isEmpty() && !QFile::remove(file))
            log(QStringLiteral("Could not delete \"%1\"; it is left there.").arg(file));
    return true;
}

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

void planMerge(Installation& work)
{
    // A set named through links of its folder and its parameter file is the real set they
    // lead to: the copy merges into that set, both its parts, and the links stay.
    if (isLink(work.target) || isLink(work.target + SetSuffix))
    {
        const QString real = RealSetPath(work.target);
        if (real != work.target && !isLink(real) && !isLink(real + SetSuffix))
        {
            work.target = real;
            work.folderPlace = real;
        }
    }
    if (isLink(work.target))
        work.folderPlace = QFileInfo(work.target).canonicalFilePath();
    if (work.folderPlace.isEmpty() || !QFileInfo(work.folderPlace).isDir())
        work.folderPlace = work.target;
}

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
} // namespace SetApi::Management
