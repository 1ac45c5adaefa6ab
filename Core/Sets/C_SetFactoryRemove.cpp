// The set factory's removal of whole sets on disk.

#include "Core/Sets/SetManagementDetail.h"

#include "Core/Sets/C_SetFactory.h"

#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/MultiSetDetail.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetOwnFiles.h"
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

#include <algorithm>
#include <optional>
#include <vector>

namespace SetApi
{
namespace Private
{
namespace
{
//! The multi-set folders (links resolved) this thread's factory calls act for.
thread_local std::vector<QString> multiSetsActedFor;
} // namespace

SubSetChangeByItsMultiSet::SubSetChangeByItsMultiSet(const QString& multiSetFolder)
{
    multiSetsActedFor.push_back(resolvedEntryPath(multiSetFolder));
}

SubSetChangeByItsMultiSet::~SubSetChangeByItsMultiSet()
{
    multiSetsActedFor.pop_back();
}

bool SubSetChangeByItsMultiSet::active(const QString& multiSetFolder)
{
    if (multiSetsActedFor.empty())
        return false;
    const QString resolved = resolvedEntryPath(multiSetFolder);
    return std::find(multiSetsActedFor.begin(), multiSetsActedFor.end(), resolved) != multiSetsActedFor.end();
}
} // namespace Private

namespace Management
{
QString listingMultiSet(const QString& setPath)
{
    if (setPath.isEmpty())
        return QString();
    const QFileInfo info(setPath);
    const QString folder = info.path();
    // Only a set's folder holds sub sets; a multi set that changes its own sub set keeps
    // its list itself.
    if (!QFileInfo(folder + SetSuffix).isFile() || Private::SubSetChangeByItsMultiSet::active(folder))
        return QString();
    const std::set<QString> names = subSetNamesInFolder(folder);
    return names.count(info.fileName()) != 0 ? folder : QString();
}

void refuseListedSubSet(const QString& given, const QString& setPath)
{
    if (const QString multiSet = listingMultiSet(setPath); !multiSet.isEmpty())
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("\"%1\" is a sub set listed by the multi set \"%2\": a sub set is removed, moved, "
                                 "renamed or replaced through its multi set, so nothing was changed")
                      .arg(given, multiSet));
}
} // namespace Management

using namespace Management;

bool C_SetFactory::Remove(const QString& path)
{
    QString errorText;
    return Remove(path, errorText);
}

namespace
{
//! The journal of a removal (beginSetJournal()): at the set, and for a set named through
//! links of both its parts also at its name, where the links are removed.
class RemovalJournal
{
public:
    RemovalJournal(SetDoor& door, const QString& setPath) { beginSetJournal(m_change, door, {setPath}); }
    RemovalJournal(const RemovalJournal&) = delete;
    RemovalJournal& operator=(const RemovalJournal&) = delete;
    //! A journal not ended undoes what the call did not undo itself.
    ~RemovalJournal()
    {
        if (m_change)
            abandon(&*m_change);
    }

    SetJournal* change() { return m_change ? &*m_change : nullptr; }

    //! The set is aside: from here a kill finishes the removal.
    void decided(const MovedAside& aside)
    {
        if (!m_change)
            return;
        try
        {
            if (aside.file)
                m_change->drop(aside.path + SetSuffix);
            if (aside.marker)
                m_change->drop(aside.path + MarkerSuffix);
            if (aside.folder)
                m_change->drop(aside.path);
            m_change->forward();
        }
        catch (const std::exception& error)
        {
            logCaughtException(error);
        }
    }

    void end()
    {
        if (m_change)
            m_change->end();
    }

private:
    std::optional<SetJournal> m_change;
};

//! The opening every removal shares: the name checked by the rule of set names (a name
//! that breaks it throws before anything is looked at), the set's door passed (its lock
//! taken and what a kill left settled) unless `entry` is empty, then the set's resolved
//! path. Empty when nothing is at the name; throws when what is there is no set.
QString openRemoval(C_SetFactory& factory, const QString& path, std::optional<SetEntryPoint> entry,
                    std::optional<SetDoor>& door)
{
    if (targetPathOf(path).isEmpty())
        removalPathOf(path, false);
    // A ".set" file that the reader does not take for a set's (a user's text beside a
    // folder of the same name) names no set: neither it nor the folder is touched.
    if (const QString setPath = sourcePathOf(path);
        !setPath.isEmpty() && C_SetUtilities::HoldsNoSetParameters(setPath + SetSuffix))
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("\"%1\" names no set: \"%2\" holds no set parameters (no file of a set's), so "
                                 "nothing was removed")
                      .arg(path, setPath + SetSuffix));
    if (entry)
        door.emplace(*entry, QStringList{path}, SetAccess::Change);
    const QString setPath = removalPathOf(path, factory.Exists(path));
    if (setPath.isEmpty())
        return setPath;
    // Removed by path, a listed sub set would stay in its multi set's list.
    refuseListedSubSet(path, setPath);
    uncache(factory, path, setPath);
    return anyPart(setPath) ? setPath : QString();
}

//! The set's folder split by the one rule of its own files, for a removal: a folder that
//! is a link is the set's whole (the link goes, what it leads to stays).
SetFolderSplit splitForRemoval(const QString& setPath)
{
    if (!QFileInfo(setPath).isDir() || isLink(setPath))
        return {};
    return SplitSetFolder(setPath);
}

//! What a removal that kept entries says about them.
QString keptNote(const QString& setPath, const QStringList& kept)
{
    return QStringLiteral("The set \"%1\" was removed; the entries in its folder that are not the set's were kept: %2")
        .arg(setPath, kept.join(QStringLiteral(", ")));
}

//! Removes the set's own entries (split.own) and keeps every other entry of its folder,
//! and the folder with them. The own entries are moved into one place first (in the set's
//! staging folder when journaled, every move journaled before the first is made), so that
//! a kill or a failed move leaves the set whole; from the forward mark on the removal is
//! finished. False, with errorText, when the set could not be removed (it is then whole).
bool removeOwnEntries(RemovalJournal& journal, const QString& setPath, const SetFolderSplit& split, QString& errorText,
                      RTE::I_ActivityFeedback* feedback)
{
    SetJournal* const change = journal.change();
    QStringList entries;
    for (const QStringList& list : {split.own.files, split.own.folders})
        for (const QString& entry : list)
            if (present(entry))
                entries << entry;
    const QString place = change ? change->scratch(QStringLiteral("removed")) : temporaryName(setPath);
    if (!QDir().mkdir(place))
    {
        errorText = QStringLiteral("SET directory can't be removed");
        return false;
    }
    std::vector<std::pair<QString, QString>> moves;
    for (const QString& entry : entries)
        moves.emplace_back(entry, place + QLatin1Char('/') + QString::number(moves.size()));
    if (faulty(ManagementStep::RenameFolderAside, setPath))
    {
        QDir().rmdir(place);
        errorText = QStringLiteral("SET folder may be used by other application");
        return false;
    }
    if (change)
    {
        try
        {
            change->renameAll(moves);
        }
        catch (const std::exception& error)
        {
            // The journal's roll-back (when the journal is dropped) puts back what moved.
            logCaughtException(error);
            errorText = QStringLiteral("SET folder may be used by other application");
            return false;
        }
        try
        {
            change->forward();
        }
        catch (const std::exception& error)
        {
            logCaughtException(error);
        }
    }
    else
    {
        for (std::size_t i = 0; i < moves.size(); ++i)
        {
            if (!renameEntry(moves[i].first, moves[i].second))
            {
                while (i-- > 0)
                    renameBack(moves[i].second, moves[i].first);
                QDir().rmdir(place);
                errorText = QStringLiteral("SET folder may be used by other application");
                return false;
            }
        }
    }
    bool removed = false;
    if (feedback)
    {
        try
        {
            RTE::DummyActivityControl noCancel;
            FS::RemoveFolder(place, noCancel, *feedback, false);
        }
        catch (const RTE::Exception& error)
        {
            logCaughtException(error);
        }
        removed = !present(place);
    }
    else
    {
        removed = !faulty(ManagementStep::DeleteFolderAside, place) && FS::Internal::removeTree(place);
    }
    if (!removed)
    {
        // What is left goes back under its names, as a set removed whole is put back.
        for (auto move = moves.rbegin(); move != moves.rend(); ++move)
            if (present(move->second))
                renameBack(move->second, move->first);
        QDir().rmdir(place);
        errorText = QStringLiteral("SET directory can't be removed");
        return false;
    }
    return true;
}
} // namespace

bool C_SetFactory::Remove(const QString& path, QString& errorText)
{
    errorText.clear();
    try
    {
        // A name that names a folder or file that is no set is refused with nothing
        // deleted; nothing at the name is nothing to remove.
        std::optional<SetDoor> door;
        const QString setPath = openRemoval(*this, path, SetEntryPoint::FactoryRemove, door);
        if (setPath.isEmpty())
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

        // A folder that holds entries which are not the set's (a user's notes, a user's
        // files inside a sub set) keeps them: only the set's own entries go.
        RemovalJournal journal(*door, setPath);
        const SetFolderSplit split = splitForRemoval(setPath);
        if (!split.kept.isEmpty())
        {
            if (!removeOwnEntries(journal, setPath, split, errorText, nullptr))
                return false;
            journal.end();
            errorText = keptNote(setPath, split.kept);
            log(errorText);
            emit SetRemoved(path);
            return true;
        }

        // Both parts are moved aside (into the set's staging folder) before anything is
        // deleted, so that a set that cannot be removed completely is, in the common cases,
        // left whole under its name. A link is moved and deleted as a link: what it leads
        // to stays. Each step is journaled first, so that a kill leaves the set whole or gone.
        MovedAside aside;
        aside.path = asideName(journal.change(), setPath, QStringLiteral("removed"));
        const QString asideFile = aside.path + SetSuffix;
        if (!moveAside(setPath, aside, errorText, journal.change()))
            return false;
        journal.decided(aside);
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
                if (aside.marker)
                    renameBack(aside.path + MarkerSuffix, setPath + MarkerSuffix);
                errorText = QStringLiteral("SET file can't be removed");
                return false;
            }
        }
        // The marker went aside with the set and goes with it.
        if (aside.marker)
            QFile::remove(aside.path + MarkerSuffix);
        // The journal goes before anyone is told: a receiver may work on the set's name.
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
        // A name that names a folder or file that is no set is refused with nothing deleted.
        // The trash can moves the set through its own door.
        std::optional<SetDoor> door;
        const QString setPath = openRemoval(
            *this, path,
            trashCan ? std::nullopt : std::optional<SetEntryPoint>(SetEntryPoint::FactoryRemoveWithProgress), door);
        if (setPath.isEmpty())
            return true;
        if (trashCan)
            return trashCan->put(prepared(path), control, feedback);

        // A folder that could only partly be emptied is left whole.
        if (!deletable(setPath))
            return false;
        RemovalJournal journal(*door, setPath);
        // A folder that holds entries which are not the set's keeps them (said in the
        // feedback and the log): only the set's own entries go.
        const SetFolderSplit split = splitForRemoval(setPath);
        if (!split.kept.isEmpty())
        {
            QString errorText;
            if (!removeOwnEntries(journal, setPath, split, errorText, &feedback))
                return false;
            journal.end();
            const QString note = keptNote(setPath, split.kept);
            log(note);
            feedback.reportMessage(note);
            emit SetRemoved(path);
            return true;
        }
        // The set leaves its name first (both parts moved aside, a link as a link); then
        // what is aside is deleted. Once begun the removal is finished even when the
        // control is cancelled meanwhile (the list form stops after the item): a
        // half-deleted set is of no use to anyone.
        MovedAside aside;
        aside.path = asideName(journal.change(), setPath, QStringLiteral("removed"));
        QString errorText;
        if (!moveAside(setPath, aside, errorText, journal.change()))
            return false;
        journal.decided(aside);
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
            if (aside.marker)
                renameBack(aside.path + MarkerSuffix, setPath + MarkerSuffix);
            return false;
        }
        if (aside.marker)
            QFile::remove(aside.path + MarkerSuffix);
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
} // namespace SetApi
