#include "Core/Sets/SetRename.h"

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/RegularFile.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetFileFormat.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetNameShortening.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FolderOperations.h"
#include "Core/Common/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <optional>

#include <sys/stat.h>

namespace SetApi
{
namespace
{
const QString SetSuffix = QStringLiteral(".set");

struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

//! The identity of the entry itself (a link is not followed); none when nothing is there.
std::optional<Identity> identityOf(const QString& path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

bool present(const QString& path)
{
    return identityOf(path).has_value();
}

void logTaken(const QString& newPath)
{
    SetLogger::instance().write(QStringLiteral("Cannot move folder because \"%1\" already exists.").arg(newPath));
}

//! Whether the new name is free or is the old entry itself; logs the reason when not.
bool newNameUsable(const QString& oldPath, const QString& newPath, const QString& ending)
{
    if (!present(newPath) && !present(newPath + ending))
        return true;
    if (namesSameSetEntry(oldPath, newPath, ending))
        return true;
    logTaken(newPath);
    return false;
}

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

//! A project (a folder and a file of another ending than a set's) is no set: it has no
//! door and no journal, and a failed step is undone once.
bool renameProject(const QString& oldPath, const QString& newPath, const QString& ending)
{
    const QString oldFile = oldPath + ending;
    const QString newFile = newPath + ending;
    if (namesSameSetEntry(oldPath, newPath, ending))
    {
        const QString temporary = QDir::cleanPath(QFileInfo(newPath).absolutePath() + QLatin1Char('/') +
                                                  QUuid::createUuid().toString(QUuid::Id128));
        const QString temporaryFile = temporary + ending;
        if (!moveFolder(oldPath, temporary))
            return false;
        if (!QFile::rename(oldFile, temporaryFile))
        {
            moveFolder(temporary, oldPath);
            return false;
        }
        if (!moveFolder(temporary, newPath))
        {
            QFile::rename(temporaryFile, oldFile);
            moveFolder(temporary, oldPath);
            return false;
        }
        if (!QFile::rename(temporaryFile, newFile))
        {
            QFile::rename(temporaryFile, oldFile);
            moveFolder(newPath, oldPath);
            return false;
        }
        return true;
    }
    if (!moveFolder(oldPath, newPath))
        return false;
    if (!QFile::rename(oldFile, newFile))
    {
        moveFolder(newPath, oldPath);
        return false;
    }
    return true;
}

//! Writes the parameter file the set has under its new name: the old file's lines with the
//! new parameters, headed by the new file's path. False when the old one cannot be read or
//! the new one cannot be written.
bool writeNewParameterFile(const QString& oldFile, const QString& newFile, const QString& at,
                           const C_DataSetParameter& parameters)
{
    QByteArray original;
    if (SetFile::readParameterFileBytes(oldFile, original) != SetFile::ParameterFileBytes::Read ||
        !RTE::tryWriteFileSafely(at, original) || !C_SetUtilities::WriteSettings(at, parameters, std::string()))
        return false;
    return headParameterFileAs(at, newFile);
}

//! The renames of a set's folder and parameter file, all through one journal: a kill at
//! any step leaves the journal, and the settle finds the set whole at one of its names.
bool renameSet(SetDoor& door, const QString& oldPath, const QString& newPath, const C_DataSetParameter* newParameters)
{
    const QString oldFile = oldPath + SetSuffix;
    const QString newFile = newPath + SetSuffix;
    SetJournal journal(door);
    try
    {
        // With new parameters the old file goes aside and the new one, written in the
        // staging folder, comes in; the old one is deleted once every rename is made.
        QString written;
        QString oldAside;
        if (newParameters)
        {
            written = journal.scratch(QStringLiteral("new parameters"));
            oldAside = journal.scratch(QStringLiteral("old parameters"));
            if (!writeNewParameterFile(oldFile, newFile, written, *newParameters))
                RTE_THROW(RTE::FileError, QStringLiteral("The parameter file of the set cannot be written."), written);
        }
        const bool sameEntry = namesSameSetEntry(oldPath, newPath, SetSuffix);
        const QString fileAside = newParameters ? oldAside : journal.scratch(QStringLiteral("parameters"));
        const QString fileIn = newParameters ? written : fileAside;
        // The parameter file leaves first and comes in last, as in every move of a set: a
        // reader meanwhile finds no set at either name, never a parameter file without its
        // folder. Where the new name is the old entry (only the letter case differs, on a
        // file system that ignores it) the folder passes through the staging folder too.
        journal.rename(oldFile, fileAside);
        if (sameEntry)
        {
            const QString folderAside = journal.scratch(QStringLiteral("folder"));
            journal.rename(oldPath, folderAside);
            journal.rename(folderAside, newPath);
        }
        else
        {
            journal.rename(oldPath, newPath);
        }
        journal.rename(fileIn, newFile);
        journal.forward();
        if (newParameters)
            journal.drop(oldAside);
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        journal.rollBackOrKeep();
        return false;
    }
    journal.end();
    return true;
}
} // namespace

QStringList SetsStagedIn(const QString& folder)
{
    QStringList sets;
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList({QStringLiteral(".*.writing"), QStringLiteral(".*.writing.[0-9]")},
                                    QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
    {
        const QString set = SetOfStagingName(entry.absoluteFilePath());
        if (!entry.isSymLink() && !set.isEmpty() && !sets.contains(set))
            sets.append(set);
    }
    return sets;
}

bool headParameterFileAs(const QString& at, const QString& file)
{
    QByteArray content;
    if (SetFile::readParameterFileBytes(at, content) != SetFile::ParameterFileBytes::Read)
        return false;
    const qsizetype lineEnd = content.indexOf('\n');
    if (lineEnd > 0 && SetFile::isHeaderLine(QByteArrayView(content).first(lineEnd)))
        content.replace(0, lineEnd, SetFile::headerLine(file).toUtf8());
    return RTE::tryWriteFileSafely(at, content);
}

bool namesSameSetEntry(const QString& oldPath, const QString& newPath, const QString& parameterFileEnding)
{
    const std::optional<Identity> oldFolder = identityOf(oldPath);
    if (!oldFolder || identityOf(newPath) != oldFolder)
        return false;
    const std::optional<Identity> oldFile = identityOf(oldPath + parameterFileEnding);
    const std::optional<Identity> newFile = identityOf(newPath + parameterFileEnding);
    return !newFile || newFile == oldFile;
}

bool renameSetOrProject(const QString& oldPath, const QString& newPath, const QString& parameterFileEnding,
                        bool cleanTitle)
{
    if (parameterFileEnding != SetSuffix)
    {
        if (!newNameUsable(oldPath, newPath, parameterFileEnding) ||
            !renameProject(oldPath, newPath, parameterFileEnding))
            return false;
        if (cleanTitle)
            SetNameShortening::cleanSetTitle(newPath);
        return true;
    }
    try
    {
        // One entry under two spellings has one lock: the door names it once.
        const QStringList names = namesSameSetEntry(oldPath, newPath, parameterFileEnding)
                                      ? QStringList{oldPath}
                                      : QStringList{oldPath, newPath};
        SetDoor door(SetEntryPoint::FactoryRename, names, SetAccess::Change);
        return renameSetOrProject(door, oldPath, newPath, parameterFileEnding, cleanTitle);
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        return false;
    }
}

bool renameSetOrProject(SetDoor& door, const QString& oldPath, const QString& newPath,
                        const QString& parameterFileEnding, bool cleanTitle, const C_DataSetParameter* newParameters)
{
    const QString oldFile = oldPath + parameterFileEnding;
    if (!present(oldPath) || !present(oldFile))
        return false;
    if (!newNameUsable(oldPath, newPath, parameterFileEnding))
        return false;
    const bool set = parameterFileEnding == SetSuffix;
    if (oldPath != newPath || (set && newParameters))
    {
        const bool renamed = set ? renameSet(door, oldPath, newPath, newParameters)
                                 : renameProject(oldPath, newPath, parameterFileEnding);
        if (!renamed)
            return false;
    }
    if (cleanTitle)
        SetNameShortening::cleanSetTitle(newPath);
    return true;
}
} // namespace SetApi
