// The set factory's questions about whole sets on disk: whether a set exists, whether two
// names are one, and the marker that hides a set.

#include "Core/Sets/SetManagementDetail.h"

#include "Core/Sets/SetFileFormat.h"
#include "Core/Sets/C_SetFactory.h"

#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetNameShortening.h"
#include "Core/Sets/SetRename.h"
#include "Core/Sets/SetReplace.h"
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

namespace
{
const QString HiddenSuffix = QStringLiteral(".hidden");
} // namespace

namespace
{
//! Whether a parameter file that the reader takes for a set's is at the set's ".set" name:
//! a user's text file of that name makes no set.
bool parameterFileThere(const QString& setPath)
{
    return SetFile::parameterFileAt(setPath);
}
} // namespace

bool C_SetFactory::Exists(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The one name rule of a call that reads a set: a name the set layer would change into
    // another ("N/.set", "shot.", "D/U/..") names no set.
    QString name;
    try
    {
        name = CheckedReadSetName(path);
    }
    catch (const RTE::Exception& error)
    {
        C_SetUtilities::LogSetNotUsable(QStringLiteral("Exists"), QStringLiteral("false"), path, error);
        return false;
    }
    // A change of the set stopped by a kill is finished or undone before the set is looked
    // at (Open() settles too, and reports a settle that cannot finish; here it only counts
    // as what is there).
    try
    {
        const SetDoor door(SetEntryPoint::FactoryExists, {name}, SetAccess::Read);
    }
    catch (const RTE::Exception&)
    {
    }
    if (findInCache(name)->IsOpen())
        return true;
    // A replacement under way (another call holds the set's lock) may leave no parameter
    // file at the name for a moment: the set is there throughout, old or new.
    for (int attempt = 0;; ++attempt)
    {
        if (parameterFileThere(name))
            return true;
        if (attempt >= 200 || !LookAgainAfterSetChange(name, attempt))
            return false;
    }
}

bool C_SetFactory::Same(const QString& a, const QString& b)
{
    return sameLetters(a, b);
}

namespace
{
//! The door of a change of a set's hidden marker: the set's lock, held while the marker is
//! written or removed, and the real set the name leads to (through links) as its path(0).
//! Null, logged, where the name names no set (nothing, "", ".", a user's plain folder, a
//! user's text at the ".set" name: the ".hidden" beside it is no file of a set's, file
//! managers keep their lists of hidden files under that name) or the lock can't be had.
std::unique_ptr<SetDoor> markerDoor(SetEntryPoint entry, const QString& path)
{
    if (resolvedSetPath(prepared(path)).isEmpty())
        return nullptr;
    std::unique_ptr<SetDoor> door;
    try
    {
        door = std::make_unique<SetDoor>(entry, QStringList{prepared(path)}, SetAccess::Change);
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        return nullptr;
    }
    if (!parameterFileThere(door->path(0)))
    {
        log(QStringLiteral("No set is at \"%1\"; its hidden marker is not changed.").arg(path));
        return nullptr;
    }
    return door;
}
} // namespace

void C_SetFactory::makeHidden(const QString& path, const QString& info)
{
    const std::unique_ptr<SetDoor> door = markerDoor(SetEntryPoint::FactoryMakeHidden, path);
    if (!door)
        return;
    const qsizetype end = info.indexOf(QChar(0));
    const QByteArray text = (end < 0 ? info : info.left(end)).toUtf8();
    // A marker that cannot be written is not reported; an earlier one stays as it was.
    RTE::tryWriteFileSafely(door->path(0) + HiddenSuffix, text);
    emit SetVisibilityChanged(path, false);
}

void C_SetFactory::makeVisible(const QString& path)
{
    const std::unique_ptr<SetDoor> door = markerDoor(SetEntryPoint::FactoryMakeVisible, path);
    if (!door)
        return;
    const QString marker = door->path(0) + HiddenSuffix;
    if (QFileInfo::exists(marker) || QFileInfo(marker).isSymLink())
        QFile::remove(marker);
    emit SetVisibilityChanged(path, true);
}

bool C_SetFactory::isHidden(std::shared_ptr<I_Set> set)
{
    return set && QFileInfo::exists(set->GetPath() + HiddenSuffix);
}

QString C_SetFactory::getHiddenInfo(std::shared_ptr<I_Set> set)
{
    if (!isHidden(set))
        return QString();
    QFile marker(set->GetPath() + HiddenSuffix);
    if (!openRegularFile(marker))
        return QString();
    return QString::fromUtf8(marker.readAll());
}

bool C_SetFactory::allVisible(const QList<QString>& paths)
{
    for (const QString& path : paths)
    {
        if (!Exists(path))
            return false;
        try
        {
            if (isHidden(Open(path, true)))
                return false;
        }
        catch (const RTE::Exception& error)
        {
            // A set that cannot be opened is not known to be visible.
            C_SetUtilities::LogSetNotUsable(QStringLiteral("allVisible"), QStringLiteral("false"), path, error);
            return false;
        }
    }
    return true;
}
} // namespace SetApi
