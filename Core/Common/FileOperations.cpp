#include "Core/Common/FileOperations.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/Common/OperatingSystem/FolderListing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <vector>

#include <sys/stat.h>

namespace RTE::FileSystem
{
namespace
{
constexpr qint64 pieceSize = 1048576;

constexpr QFileDevice::Permissions writePermission =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup | QFileDevice::WriteGroup |
    QFileDevice::ExeGroup;

// Copies the source's permissions onto a regular target file (never onto a device).
void takePermissions(const QString& source, const QString& target)
{
    // The mode bits are taken as stored: Qt's permission flags mix in what the current
    // user may do, which would change them.
    struct stat info
    {
    };
    if (Internal::isRegularFile(target) && ::stat(QFile::encodeName(source).constData(), &info) == 0)
        ::chmod(QFile::encodeName(target).constData(), info.st_mode & 07777);
}

// Removes what a failed copy wrote, when it is a regular file.
void discardPartialCopy(const QString& target)
{
    if (Internal::isRegularFile(target))
        QFile::remove(target);
}

[[noreturn]] void throwCopyFailure(const QString& source, const QString& target)
{
    QFile readable(source);
    if (readable.open(QIODevice::ReadOnly))
        RTE_THROW(Exception,
                  QStringLiteral("Unknown error during 'CopyFile' ") + source + QStringLiteral(" to ") + target);
    RTE_THROW(VerificationFailed, QStringLiteral("Can't read source file for 'CopyFile' ") + source);
}

// Puts a copy of the source at the target path without ever leaving a partial file
// there: the copy is made under a hidden name beside the target and renamed over it once
// complete, so a copy that fails leaves an existing target as it was.
void copyIntoPlace(const QString& source, const QString& target)
{
    const QFileInfo targetInfo(target);
    const QString partial =
        targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() + QStringLiteral(".copying");
    discardPartialCopy(partial);
    if (!QFile::copy(source, partial))
        throwCopyFailure(source, target);
    takePermissions(source, partial);
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
    {
        discardPartialCopy(partial);
        RTE_THROW(Exception,
                  QStringLiteral("Unknown error during 'CopyFile' ") + source + QStringLiteral(" to ") + target);
    }
}
} // namespace

void CopyFile(const QString& source, const QString& target, bool overwrite)
{
    if (!Exists(source))
        RTE_THROW(VerificationFailed, QStringLiteral("Source file for 'CopyFile' doesn't exist: ") + source);
    if (Exists(target))
    {
        if (!overwrite)
            RTE_THROW(Exception, QStringLiteral("Target file of 'CopyFile' already exists: ") + target);
        // Removing the target would remove the source too.
        if (Internal::sameEntry(source, target))
            RTE_THROW(Exception, QStringLiteral("Source and target of 'CopyFile' are the same file: ") + source);
        if (!Internal::isRegularFile(target))
        {
            RemoveFile(target);
            if (!QFile::copy(source, target))
                throwCopyFailure(source, target);
            takePermissions(source, target);
            return;
        }
    }
    copyIntoPlace(source, target);
}

bool CopyFileInPieces(const QString& source, const QString& target,
                      std::function<void(unsigned int, unsigned int)> progress, std::function<bool()> cancel,
                      bool overwrite)
{
    if (Exists(target) && !overwrite)
        return false;
    if (Internal::sameEntry(source, target))
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;

    const auto pieces = static_cast<unsigned int>((static_cast<std::uint64_t>(in.size()) >> 20) + 1);
    std::vector<char> buffer(static_cast<std::size_t>(pieceSize));
    unsigned int written = 0;
    bool failed = false;
    for (;;)
    {
        const qint64 count = in.read(buffer.data(), pieceSize);
        if (count == 0)
            break;
        // A read error or a short write (a full disk) must not pass for a complete copy.
        if (count < 0 || out.write(buffer.data(), count) != count)
        {
            failed = true;
            break;
        }
        ++written;
        if (pieces > 1 && progress)
            progress(written, pieces);
        if (cancel && cancel())
            return false;
    }
    in.close();
    if (!out.flush())
        failed = true;
    out.close();
    if (failed || out.error() != QFileDevice::NoError)
    {
        discardPartialCopy(target);
        return false;
    }
    takePermissions(source, target);
    return true;
}

void MoveFile(const QString& source, const QString& target, bool overwrite)
{
    if (QDir::isRelativePath(source) || QDir::isRelativePath(target))
        RTE_THROW(VerificationFailed, QStringLiteral("Paths of source and target files must be absolute paths."));
    // Removing the target first would lose the only copy.
    const QString canonical = QFileInfo(source).canonicalFilePath();
    if (!canonical.isEmpty() && canonical == QFileInfo(target).canonicalFilePath())
        return;
    if (QFile::exists(target))
    {
        if (!overwrite)
            RTE_THROW(VerificationFailed, QStringLiteral("Target file exists already (and overwrite is off)."));
        RemoveFile(target);
    }
    QFile file(source);
    if (!file.rename(target))
        RTE_THROW(Exception, file.errorString());
}

void Rename(const QString& oldPath, const QString& newPath)
{
    if (!QFile::rename(FixPath(oldPath), FixPath(newPath)))
        RTE_THROW(Exception, QStringLiteral("Unknown error during 'Rename'."));
}

void RemoveFile(const QString& path)
{
    if (!QFile::exists(path))
        return;
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        RTE_THROW(Exception, QStringLiteral("Cannot remove a folder with 'RemoveFile': ") + path);
    if (path.startsWith(QLatin1String("//")) || path.startsWith(QLatin1String("\\\\")))
    {
        if (RemoveFileNative(path))
            return;
    }
    // Removing an entry depends on the folder's permissions only, so the file's own
    // mode is left as it is (a failed removal must not leave it changed).
    QFile file(path);
    if (!file.remove())
        RTE_THROW(Exception, file.errorString());
}

void RemoveFiles(const QString& folder, const QString& pattern)
{
    if (!QFileInfo(folder).isDir())
        return;
    QDir dir(folder);
    const QFileInfoList entries = Internal::listFolder(folder, QDir::Files, QStringList{pattern});
    for (const QFileInfo& entry : entries)
        dir.remove(entry.fileName());
}

void SetWritePermission(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return;
    if (info.isDir())
    {
        const QFileInfoList entries = Internal::listFolder(path, QDir::Dirs | QDir::Files);
        for (const QFileInfo& entry : entries)
            SetWritePermission(path + QLatin1Char('/') + entry.fileName());
        return;
    }
    if (Internal::isRegularFile(path))
        QFile::setPermissions(path, writePermission);
}
} // namespace RTE::FileSystem
