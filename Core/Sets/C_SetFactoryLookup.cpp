// The set factory's questions about whole sets on disk: whether a set exists, whether two
// names are one, and the marker that hides a set.

#include "Core/Sets/SetManagementDetail.h"

#include "Core/Sets/C_SetFactory.h"

#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetDoor.h"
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

namespace
{
const QString HiddenSuffix = QStringLiteral(".hidden");
} // namespace

bool C_SetFactory::Exists(const QString& path)
{
    if (path.isEmpty())
        return false;
    // A change of the set stopped by a kill is finished or undone before the set is looked
    // at (Open() settles too, and reports a settle that cannot finish; here it only counts
    // as what is there).
    try
    {
        if (const QString name = prepared(path); !name.isEmpty())
            const SetDoor door(SetEntryPoint::FactoryExists, {name}, SetAccess::Read);
    }
    catch (const RTE::Exception&)
    {
    }
    if (findInCache(path)->IsOpen())
        return true;
    // The parameter file makes the set, as the reader takes it: a user's text file of that
    // name makes none.
    const QString file = prepared(path) + SetSuffix;
    return FS::Exists(file) && !C_SetUtilities::HoldsNoSetParameters(file);
}

bool C_SetFactory::Same(const QString& a, const QString& b)
{
    return sameLetters(a, b);
}

void C_SetFactory::makeHidden(const QString& path, const QString& info)
{
    // A name that names no set ("", ".", a folder with a trailing "/") has no marker: the
    // ".hidden" it would prepare to is no file of a set's (file managers keep their lists
    // of hidden files under that name).
    if (resolvedSetPath(prepared(path)).isEmpty())
        return;
    // The set's lock: the marker is written while no other call changes the set. A lock that
    // cannot be had is logged, and no marker is written, as for a marker that cannot be.
    std::optional<SetDoor> door;
    try
    {
        door.emplace(SetEntryPoint::FactoryMakeHidden, QStringList{prepared(path)}, SetAccess::Change);
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        return;
    }
    // The marker lies beside the real set the name leads to (through links), and only a set
    // gets one: a name with no set there (a user's plain folder, a user's text at the ".set"
    // name, nothing) is refused.
    const QString set = door->path(0);
    if (!FS::Exists(set + SetSuffix) || C_SetUtilities::HoldsNoSetParameters(set + SetSuffix))
    {
        log(QStringLiteral("No set is at \"%1\"; it is not hidden.").arg(path));
        return;
    }
    const qsizetype end = info.indexOf(QChar(0));
    const QByteArray text = (end < 0 ? info : info.left(end)).toUtf8();
    // A marker that cannot be written is not reported; an earlier one stays as it was.
    RTE::tryWriteFileSafely(set + HiddenSuffix, text);
    emit SetVisibilityChanged(path, false);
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
