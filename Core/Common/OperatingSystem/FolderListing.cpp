/*
 * Lists, walks, removes and compares file system entries for the path code. Both listings go
 * through listFolder, which replaces the directory's own order by listingLess, and walkFolder
 * applies it level by level. The other functions look at single paths and differ in whether they
 * follow symbolic links.
 */
#include "Core/Common/OperatingSystem/FolderListing.h"

#include <QFile>

#include <algorithm>

#include <sys/stat.h>

namespace RTE::FileSystem::Internal
{
bool listingLess(const QString& a, const QString& b)
{
    const int folded = a.compare(b, Qt::CaseInsensitive);
    if (folded != 0)
        return folded < 0;
    // The exact comparison separates "README" from "Readme"; std::sort is not stable and could
    // otherwise return them in either order.
    return a.compare(b, Qt::CaseSensitive) < 0;
}

QFileInfoList listFolder(const QString& folder, QDir::Filters filters, const QStringList& nameFilters)
{
    QDir dir(folder);
    dir.setFilter(filters | QDir::NoDotAndDotDot);
    dir.setNameFilters(nameFilters);
    dir.setSorting(QDir::Unsorted);
    QFileInfoList entries = dir.entryInfoList();
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return listingLess(a.fileName(), b.fileName()); });
    return entries;
}

namespace
{
void walk(const QString& folder, QDir::Filters filters, QFileInfoList& result)
{
    // AllDirs brings in subfolders to descend into even if the caller wants files only; the Dirs
    // flag then decides whether they are reported.
    const QFileInfoList entries = listFolder(folder, filters | QDir::AllDirs);
    for (const QFileInfo& entry : entries)
    {
        const bool isFolder = entry.isDir();
        if (isFolder ? filters.testFlag(QDir::Dirs) : true)
            result.append(entry);
        if (isFolder && !entry.isSymLink())
            walk(entry.absoluteFilePath(), filters, result);
    }
}
} // namespace

QFileInfoList walkFolder(const QString& folder, QDir::Filters filters)
{
    QFileInfoList result;
    walk(folder, filters, result);
    return result;
}
bool isRegularFile(const QString& path)
{
    struct stat info
    {
    };
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool removeTree(const QString& path)
{
    const QFileInfo info(path);
    // Tested before the recursive removal, which would otherwise empty the folder the link points
    // to.
    if (info.isSymLink())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

bool sameEntry(const QString& a, const QString& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    if (a.isEmpty() || b.isEmpty() || ::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    // Inode numbers are unique only within one device, so both must agree; hard links to one file
    // count as the same entry.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
} // namespace RTE::FileSystem::Internal
