#include "Core/Sets/SetRename.h"

#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetNameShortening.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FolderOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace SetApi
{
namespace
{
//! A plain rename first; a folder that cannot be renamed (another volume, for example) is
//! copied and removed.
bool moveFolder(const QString& from, const QString& to)
{
    if (QDir().rename(from, to))
        return true;
    SetLogger::instance().write(
        QStringLiteral("\"QDir().rename(%1, %2);\" failed, trying MoveFolder instead.").arg(from, to));
    try
    {
        RTE::FileSystem::MoveFolder(from, to);
        return true;
    }
    catch (const RTE::Exception&)
    {
        return false;
    }
}

// The roll-back steps below are tried once; when one fails too, nothing further is done.
void moveFileBack(const QString& from, const QString& to)
{
    QFile::rename(from, to);
}
} // namespace

bool renameSetOrProject(const QString& oldPath, const QString& newPath, const QString& parameterFileEnding,
                        bool cleanTitle)
{
    const QString oldFile = oldPath + parameterFileEnding;
    const QString newFile = newPath + parameterFileEnding;
    if (QFile::exists(newPath))
    {
        if (oldPath.compare(newPath, Qt::CaseInsensitive) != 0)
        {
            SetLogger::instance().write(
                QStringLiteral("Cannot move folder because \"%1\" already exists.").arg(newPath));
            return false;
        }
        // Only the letter case changes: on a file system that ignores it the new name is
        // taken by the old one, so the set passes through a free name.
        const QString temporary = QDir::cleanPath(QFileInfo(newPath).absolutePath() + QLatin1Char('/') +
                                                  QUuid::createUuid().toString(QUuid::Id128));
        const QString temporaryFile = temporary + parameterFileEnding;
        if (!moveFolder(oldPath, temporary))
            return false;
        if (!QFile::rename(oldFile, temporaryFile))
        {
            moveFolder(temporary, oldPath);
            return false;
        }
        if (!moveFolder(temporary, newPath))
        {
            moveFileBack(temporaryFile, oldFile);
            moveFolder(temporary, oldPath);
            return false;
        }
        if (!QFile::rename(temporaryFile, newFile))
        {
            moveFileBack(temporaryFile, oldFile);
            moveFolder(newPath, oldPath);
            return false;
        }
    }
    else
    {
        if (!moveFolder(oldPath, newPath))
            return false;
        if (!QFile::rename(oldFile, newFile))
        {
            moveFolder(newPath, oldPath);
            return false;
        }
    }
    if (cleanTitle)
        SetNameShortening::cleanSetTitle(newPath);
    return true;
}
} // namespace SetApi
