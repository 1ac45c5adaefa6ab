/*
 * Makes a folder path from the top level down, stopping at the first step that fails, and words
 * the failure for a message. An existing folder at the full path ends the work early.
 */
#include "Core/Common/FolderCreation.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace RTE::FileSystem
{
int MakeFolderPath(const QString& path, bool* dangling)
{
    if (dangling)
        *dangling = false;
    if (path.isEmpty())
        return ENOENT;
    const QByteArray name = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::stat(name.constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : EEXIST;
    // Searching from 1 skips a leading '/': "/a/b" is tried as "/a", then "/a/b".
    for (qsizetype end = name.indexOf('/', 1);; end = name.indexOf('/', end + 1))
    {
        const QByteArray part = end < 0 ? name : name.left(end);
        if (!part.endsWith('/') && ::mkdir(part.constData(), 0777) != 0)
        {
            const int code = errno;
            if (code != EEXIST)
                return code;
            // mkdir reports EEXIST for folders, files and links alike, so stat decides; a link
            // whose target is missing fails here with ENOENT.
            if (::stat(part.constData(), &info) != 0)
            {
                const int missing = errno;
                if (dangling)
                    *dangling =
                        missing == ENOENT && ::lstat(part.constData(), &info) == 0 && S_ISLNK(info.st_mode);
                return missing;
            }
            if (!S_ISDIR(info.st_mode))
                return end < 0 ? EEXIST : ENOTDIR;
        }
        if (end < 0)
            return 0;
    }
}

QString FolderNotMadeText(const QString& path, int code)
{
    return QStringLiteral("the folder '%1' can't be made (%2)").arg(path, QString::fromLocal8Bit(std::strerror(code)));
}
} // namespace RTE::FileSystem
