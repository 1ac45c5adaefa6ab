// Names to paths for the set management: the source and target a call names, the check of
// one against the other, free temporary names beside a set and single renames.

#include "Core/Sets/SetManagementDetail.h"

#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetNames.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FolderOperations.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace SetApi::Management
{
// Turns the names a call gives into resolved paths, and answers questions about the entries on
// disk that decide whether a set may be created, moved or deleted there. Names pass through
// sourcePathOf or targetPathOf first; both report an unusable name as an empty string, which
// removalPathOf turns into an exception for an invalid name. The checks hold no lock themselves,
// so enterFreeSetName repeats its check once the door is open. Single renames report failure by
// their result.
QString prepared(const QString& path)
{
    return C_SetUtilities::PrepareSetName(path);
}

bool sameLetters(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void log(const QString& text)
{
    SetLogger::instance().write(text);
}

bool present(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, which still occupies the name;
    // isSymLink() catches that case.
    return info.exists() || info.isSymLink();
}

bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

bool removeEntry(const QString& path)
{
    const QFileInfo info(path);
    // A link to a folder must not reach removeTree: only the link itself is removed below, and
    // what it points to stays. A path with nothing there counts as removed.
    if (info.isDir() && !info.isSymLink())
        return FS::Internal::removeTree(path);
    return !present(path) || QFile::remove(path);
}

bool deletable(const QString& folder)
{
    // A link or a plain file is removed through its parent folder, which is not tested here.
    if (isLink(folder) || !QFileInfo(folder).isDir())
        return true;
    const auto writable = [](const QString& path) {
        return ::access(QFile::encodeName(path).constData(), R_OK | W_OK | X_OK) == 0;
    };
    if (!writable(folder))
        return false;
    // Only folders are tested, because deleting a file needs write and search permission on the
    // folder holding it, not on the file.
    for (const QFileInfo& entry : FS::Internal::walkFolder(folder, QDir::Dirs | QDir::Hidden | QDir::System))
        if (entry.isDir() && !entry.isSymLink() && !writable(entry.absoluteFilePath()))
            return false;
    return true;
}

QString sourcePathOf(const QString& given)
{
    const QString path = prepared(given);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "run" gives ".", "/run" gives "/" (left(0) would be empty) and "/data/run" gives "/data".
    const QString parent = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    if (!QFileInfo(parent).isDir())
        return QString();
    return resolvedSetPath(path);
}

QString targetPathOf(const QString& given)
{
    QString name = given;
    if (name.endsWith(SetSuffix, Qt::CaseInsensitive))
        name.chop(SetSuffix.size());
    if (name.contains(QLatin1Char('\\')))
        return QString();
    // Without a slash lastIndexOf gives -1, so mid(0) checks the whole name.
    if (!isValidNameInFolder(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1)))
        return QString();
    return resolvedSetPath(name);
}

QStringList placesOf(const QString& setPath)
{
    QStringList places{setPath};
    const QFileInfo folder(setPath);
    if (folder.isSymLink())
    {
        const QString real = folder.canonicalFilePath();
        // A dangling link has no canonical path. An empty place would make within() match any
        // absolute path, as its prefix would become "/".
        if (!real.isEmpty())
            places.append(real);
    }
    return places;
}

bool within(const QString& inner, const QString& outer)
{
    // The added slash keeps "/d/run2" from counting as inside "/d/run"; an outer path of "/"
    // already ends in one.
    return inner == outer || inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

bool overlaps(const QString& source, const QString& target)
{
    // Paths differing only in letter case count as overlapping, even where the file system tells
    // them apart.
    if (sameLetters(source, target))
        return true;
    for (const QString& s : placesOf(source))
        for (const QString& t : placesOf(target))
            if (within(t, s) || within(s, t))
                return true;
    return false;
}

bool anyPart(const QString& setPath)
{
    return present(setPath) || present(setPath + SetSuffix);
}

// Compares device and inode without following links, so a link and its target differ. False when
// either entry is missing.
bool sameEntry(const QString& a, const QString& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    return ::lstat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::lstat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool emptyPlainFolder(const QString& setPath)
{
    const QFileInfo folder(setPath);
    return folder.isDir() && !folder.isSymLink() && !present(setPath + SetSuffix) &&
           FS::Internal::listFolder(setPath, QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty();
}

// Returns an empty path when there is nothing to remove, and throws when the name is invalid or
// when parts exist there that make up no set.
QString removalPathOf(const QString& given, bool existsAsSet)
{
    if (targetPathOf(given).isEmpty())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("\"%1\" is no valid name of a set").arg(given));
    const QString setPath = sourcePathOf(given);
    if (setPath.isEmpty() || existsAsSet)
        return setPath;
    if (anyPart(setPath))
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("\"%1\" names no set").arg(given));
    return QString();
}

QString temporaryName(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    QString name;
    do
    {
        // Staying in the same folder lets an entry be set aside by a plain rename. The name is
        // only found free, not reserved.
        name = folder + QStringLiteral("/_Temp") +
               QString::number(QRandomGenerator::global()->bounded(std::numeric_limits<int>::max())) +
               QString::number(QRandomGenerator::global()->bounded(std::numeric_limits<int>::max()));
    } while (present(name) || present(name + SetSuffix));
    return name;
}

QString titledPathInFolder(const QString& targetFolder, const QString& title, const QString& source)
{
    const QString name = isValidNameInFolder(title) ? title : QFileInfo(prepared(source)).fileName();
    return pathOfNameInFolder(targetFolder, name);
}

QString enterFreeSetName(SetEntryPoint entry, const QString& wanted, const QStringList& alsoLocked, bool addToCache,
                         std::optional<SetDoor>& door)
{
    return enterFreeSetName(
        entry, wanted, [&wanted, addToCache] { return MakeUniqueSetName(wanted, addToCache); }, alsoLocked, door);
}

// On return the door is open on the chosen name, so the caller holds it while creating the set.
// `choose` runs again on each turn and must look afresh at what is taken.
QString enterFreeSetName(SetEntryPoint entry, const QString& wanted, const std::function<QString()>& choose,
                         const QStringList& alsoLocked, std::optional<SetDoor>& door)
{
    QString takenMeanwhile;
    for (;;)
    {
        // The door of the previous turn is closed before choosing, so a rejected name does not
        // stay locked.
        door.reset();
        const QString name = choose();
        const bool takenBeforeLock = faulty(ManagementStep::ChooseFreeName, name);
        door.emplace(entry, QStringList{name} + alsoLocked, SetAccess::Change);
        // The name was chosen without a lock, so another process may have taken it since; only
        // this look under the lock counts.
        if (!takenBeforeLock && !anyPart(door->path(0)))
            return name;
        // A name that reads as free again although it is taken under its lock cannot be
        // used: refused rather than chosen for ever.
        if (name == takenMeanwhile)
        {
            door.reset();
            RTE_THROW(RTE::FileIOError, QStringLiteral("No free name for a set at \"%1\": \"%2\" is taken under its "
                                                       "lock although it reads as free")
                                            .arg(wanted, name));
        }
        // Only the last rejected name is kept: "A" rejected and then "B" chosen goes on, while "A"
        // chosen and rejected twice running throws.
        takenMeanwhile = name;
    }
}

QString targetFolderOf(const QString& given)
{
    if (given.isEmpty())
        return QString();
    return resolvedEntryPath(given);
}

// rename() silently replaces an existing file at `to`, so callers must make sure beforehand that
// the name is free.
bool renameEntry(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// On failure the entry stays at `from` and the log names that place, so that it can be found
// again.
bool renameBack(const QString& from, const QString& to)
{
    if (!faulty(ManagementStep::MoveBack, from) && renameEntry(from, to))
        return true;
    log(QStringLiteral("Could not move \"%1\" back to \"%2\"; it is left at \"%1\".").arg(from, to));
    return false;
}
} // namespace SetApi::Management
