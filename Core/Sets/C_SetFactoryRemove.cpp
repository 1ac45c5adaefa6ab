// The set factory's removal of whole sets on disk.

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

namespace SetApi
{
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
} // namespace

bool C_SetFactory::Remove(const QString& path, QString& errorText)
{
    errorText.clear();
    try
    {
        // A name that breaks the name rule is refused before anything is looked at.
        if (targetPathOf(path).isEmpty())
            removalPathOf(path, false);
        // The set's lock, and what a kill left at the set settled, before it is looked at.
        SetDoor door(SetEntryPoint::FactoryRemove, {path}, SetAccess::Change);
        // A name that names a folder or file that is no set is refused with nothing
        // deleted; nothing at the name is nothing to remove.
        const QString setPath = removalPathOf(path, Exists(path));
        if (setPath.isEmpty())
            return true;
        uncache(*this, path, setPath);
        if (!Exists(path))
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

        // Both parts are moved aside (into the set's staging folder) before anything is
        // deleted, so that a set that cannot be removed completely is, in the common cases,
        // left whole under its name. A link is moved and deleted as a link: what it leads
        // to stays. Each step is journaled first, so that a kill leaves the set whole or gone.
        RemovalJournal journal(door, setPath);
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
                errorText = QStringLiteral("SET file can't be removed");
                return false;
            }
        }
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
        // A name that breaks the name rule ("", ".", "..", a trailing dot or blank) is
        // refused before anything is looked at.
        if (targetPathOf(path).isEmpty())
            removalPathOf(path, false);
        // The trash can moves the set through its own door.
        if (trashCan)
        {
            const QString setPath = removalPathOf(path, Exists(path));
            if (setPath.isEmpty())
                return true;
            uncache(*this, path, setPath);
            if (!anyPart(setPath))
                return true;
            return trashCan->put(prepared(path), control, feedback);
        }
        // The set's lock, and what a kill left at the set settled, before it is looked at.
        SetDoor door(SetEntryPoint::FactoryRemoveWithProgress, {path}, SetAccess::Change);
        // A name that names a folder or file that is no set is refused with nothing deleted.
        const QString setPath = removalPathOf(path, Exists(path));
        if (setPath.isEmpty())
            return true;
        uncache(*this, path, setPath);
        if (!anyPart(setPath))
            return true;

        // A folder that could only partly be emptied is left whole.
        if (!deletable(setPath))
            return false;
        // The set leaves its name first (both parts moved aside, a link as a link); then
        // what is aside is deleted. Once begun the removal is finished even when the
        // control is cancelled meanwhile (the list form stops after the item): a
        // half-deleted set is of no use to anyone.
        RemovalJournal journal(door, setPath);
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
} // namespace SetApi
