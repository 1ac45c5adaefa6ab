#include "Core/Common/FileSystem.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FolderCreation.h"
#include "Core/Common/OperatingSystem/FolderListing.h"
#include "Core/Common/SystemFileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include <cerrno>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace RTE::FileSystem
{
namespace
{
constexpr int retryAttempts = 300;
constexpr auto retryPause = std::chrono::milliseconds(100);

// Runs attempt until it succeeds, at most retryAttempts times, pausing between tries.
bool retry(const std::function<bool()>& attempt)
{
    for (int i = 0; i < retryAttempts; ++i)
    {
        if (attempt())
            return true;
        if (i + 1 < retryAttempts)
            std::this_thread::sleep_for(retryPause);
    }
    return false;
}

// Block counts of the volume that holds the path; false when it lies on no volume.
bool volumeOf(const QString& path, struct statvfs& info)
{
    if (path.isEmpty())
        return false;
    return ::statvfs(QFile::encodeName(path).constData(), &info) == 0;
}

QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

constexpr QDir::Filters visibleEntries = QDir::Dirs | QDir::Files;

// Longest path below the folder text d; symbolic links to folders count as entries
// and are not descended into.
qsizetype longestPathBelow(const QString& d)
{
    qsizetype longest = d.size();
    const QFileInfoList entries = Internal::listFolder(d, visibleEntries);
    for (const QFileInfo& entry : entries)
    {
        const QString child = d + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() && !entry.isSymLink())
            longest = std::max(longest, longestPathBelow(child));
        else
            longest = std::max(longest, child.size());
    }
    return longest;
}

qsizetype longestCopiedPath(const QString& target, const QString& source)
{
    const QString base = target + QLatin1Char('/') + QFileInfo(withoutTrailingSlashes(source)).fileName();
    qsizetype longest = base.size();
    const QFileInfoList entries = Internal::listFolder(source, visibleEntries);
    for (const QFileInfo& entry : entries)
    {
        if (entry.isDir() && !entry.isSymLink())
            longest = std::max(longest, longestCopiedPath(base, source + QLatin1Char('/') + entry.fileName()));
        else
            longest = std::max(longest, (base + QLatin1Char('/') + entry.fileName()).size());
    }
    return longest;
}

std::uint64_t dirSize(const QString& folder, const RTE::I_ActivityControl& control, int level)
{
    if (!QFileInfo(folder).isDir())
        return 0;
    std::uint64_t sum = 0;
    const QFileInfoList entries =
        Internal::listFolder(folder, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries)
    {
        sum += entry.isDir() ? dirSize(entry.absoluteFilePath(), control, level - 1)
                             : static_cast<std::uint64_t>(entry.size());
        if (control.isCanceled())
            return sum;
        if (level > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return sum;
}

void listMatching(const QString& folder, const QRegularExpression& filter, bool recursive, bool listFolders,
                  std::set<QString>& ancestors, std::vector<QString>& result)
{
    const QFileInfoList entries = Internal::listFolder(folder, visibleEntries);
    for (const QFileInfo& entry : entries)
    {
        const bool isFolder = entry.isDir();
        if (isFolder == listFolders && (isFolder || entry.isFile()) && filter.isValid() &&
            filter.match(entry.fileName()).hasMatch())
            result.push_back(entry.absoluteFilePath());
        if (!isFolder || !recursive)
            continue;
        // A folder that is already being listed further up (reached again through a
        // symbolic link) would make the walk endless.
        const QString canonical = entry.canonicalFilePath();
        if (!ancestors.insert(canonical).second)
            continue;
        listMatching(entry.absoluteFilePath(), filter, recursive, listFolders, ancestors, result);
        ancestors.erase(canonical);
    }
}

// Creates the folder, retrying only a failure that can pass (a network share that does not
// answer now); any other fails at once with the system's error number and the path.
void createFolder(const QString& path, const QString& operation)
{
    // The system's error number of the last attempt goes with the error (ENOENT for no path,
    // as the system gives it for an empty name).
    int code = ENOENT;
    const bool created = !path.isEmpty() && retry([&] {
        bool dangling = false;
        code = MakeFolderPath(path, &dangling);
        if (code != 0 && (dangling || !FolderCreationMayPass(code)))
            RTE_THROW(SystemFileIOError, QStringLiteral("Unknown error during '%1' ").arg(operation) + path, path,
                      code);
        return code == 0;
    });
    if (!created)
        RTE_THROW(SystemFileIOError, QStringLiteral("Unknown error during '%1' ").arg(operation) + path, path, code);
}

bool entryPresent(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}
} // namespace

bool Exists(const QString& path)
{
    const QString fixed = FixPath(path);
    if (fixed.isEmpty())
        return false;
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(fixed).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) || S_ISREG(info.st_mode);
}

QString GetCurrentWorkDirectory()
{
    return QDir(QStringLiteral(".")).absolutePath();
}

QDateTime GetModificationTime(const QString& path)
{
    const QFileInfo info(FixPath(path));
    if (!info.exists())
        return QDateTime();
    return info.lastModified().toLocalTime();
}

std::uint64_t GetSize(const QString& path)
{
    const QFileInfo info(FixPath(path));
    if (!info.exists())
        RTE_THROW(VerificationFailed, QStringLiteral("File not found during 'GetSize': ") + path);
    return static_cast<std::uint64_t>(info.size());
}

std::uint64_t GetSize(FILE* file)
{
    const std::uint64_t position = GetPosition(file);
    ::fseeko(file, 0, SEEK_END);
    const std::uint64_t size = GetPosition(file);
    SetPosition(file, position);
    return size;
}

QString GetDriveName(const QString& path)
{
    const QStorageInfo storage(path);
    return storage.isValid() ? storage.name() : QString();
}

double GetFreeDriveSpaceInMB(const QString& path)
{
    struct statvfs info
    {
    };
    if (!volumeOf(path, info))
        return 0.0;
    return static_cast<double>(static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize / 1048576u);
}

double GetTotalDriveSpaceInMB(const QString& path)
{
    struct statvfs info
    {
    };
    if (!volumeOf(path, info))
        return 0.0;
    return static_cast<double>(static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize / 1048576u);
}

std::uint64_t AvailableDriveSpace(const QString& drive)
{
    RTE_VERIFY(!drive.isEmpty(), QStringLiteral("drive must not be empty"));
    struct statvfs info
    {
    };
    if (!volumeOf(drive, info))
        return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool IsEnoughSpaceAvailable(const QString& drive, const std::vector<QString>& paths)
{
    unsigned long long available = 0;
    unsigned long long needed = 0;
    return IsEnoughSpaceAvailable(drive, paths, available, needed);
}

bool IsEnoughSpaceAvailable(const QString& drive, const std::vector<QString>& paths, unsigned long long& available,
                            unsigned long long& needed)
{
    RTE_VERIFY(!drive.isEmpty(), QStringLiteral("drive must not be empty"));
    const RTE::DummyActivityControl neverCanceled;
    unsigned long long sum = 0;
    for (const QString& path : paths)
    {
        const QFileInfo info(path);
        sum += info.isFile() ? static_cast<unsigned long long>(info.size()) : DirSize(path, neverCanceled, false);
    }
    needed = sum;
    available = AvailableDriveSpace(drive);
    return needed < available;
}

std::uint64_t DirSize(const QString& folder, const RTE::I_ActivityControl& control, bool throttle)
{
    return dirSize(folder, control, throttle ? 5 : 0);
}

std::uint32_t PathLength(const QString& path)
{
    const QFileInfo info(path);
    if (info.isFile())
        return static_cast<std::uint32_t>(info.absoluteFilePath().size());
    const QString folder = withoutTrailingSlashes(path);
    if (!QFileInfo(folder).isDir())
        return static_cast<std::uint32_t>(path.size());
    return static_cast<std::uint32_t>(longestPathBelow(folder));
}

bool PathLengthExceedsLimit(const QString& targetFolder, const std::vector<QString>& sources)
{
    qsizetype longest = 0;
    for (const QString& source : sources)
    {
        const QFileInfo info(source);
        if (info.isFile())
            longest = std::max(longest,
                               QFileInfo(targetFolder + QLatin1Char('/') + info.fileName()).absoluteFilePath().size());
        else
            longest = std::max(longest, longestCopiedPath(targetFolder, withoutTrailingSlashes(source)));
    }
    return longest > getMaxPathLength();
}

bool HasWritePermissions(const QString& path)
{
    const QFileInfo info(path);
    bool writable = info.isWritable();
    if (info.isDir())
    {
        // The probe is created new, so that an existing file of that name is never touched.
        const QString stem =
            path + QStringLiteral("/WritePermissionTest") + QString::number(QDateTime::currentMSecsSinceEpoch());
        QString probe = stem;
        for (int n = 1; entryPresent(probe); ++n)
            probe = stem + QLatin1Char('_') + QString::number(n);
        QFile file(probe);
        writable = file.open(QIODevice::ReadWrite | QIODevice::NewOnly);
        file.close();
        if (writable)
            QFile::remove(probe);
    }
    return writable;
}

std::vector<QString> GetFiles(const QString& folder, const QString& filter, bool recursive, bool listFolders)
{
    QString start = FixPath(folder);
    if (start.isEmpty())
        start = GetCurrentWorkDirectory();
    if (!Exists(start))
        return {};
    const QRegularExpression expression(filter, QRegularExpression::CaseInsensitiveOption);
    std::set<QString> ancestors{QFileInfo(start).canonicalFilePath()};
    std::vector<QString> result;
    listMatching(start, expression, recursive, listFolders, ancestors, result);
    return result;
}

bool FolderCreationMayPass(int code) noexcept
{
    switch (code)
    {
    // A call broken off, a resource busy or short for now, a network file system's stale
    // handle or a server that did not answer in time: the next attempt may get through.
    // ENOENT: a folder above was removed while the path was made; the next attempt makes
    // it again.
    case EINTR:
    case EAGAIN:
    case EBUSY:
    case ENOENT:
    case ESTALE:
    case ETIMEDOUT:
        return true;
    // Anything else stays until someone acts: no permission (EACCES, EPERM), a read-only
    // file system (EROFS), a file in the way (ENOTDIR, EEXIST), a name too long or a loop
    // of links, no space or quota (ENOSPC, EDQUOT), a folder with too many links, an I/O
    // error.
    default:
        return false;
    }
}

void CreateDirectory(const QString& path, const std::string& caller)
{
    const QString fixed = FixPath(path);
    createFolder(fixed, QStringLiteral("CreateDirectory"));
    WaitForAccess(fixed, caller);
}

void CreateDirectoryHierarchy(const QString& path, const std::string& caller)
{
    QString fixed = FixPath(path);
    while (fixed.endsWith(QLatin1Char('/')) || fixed.endsWith(QLatin1Char('\\')))
        fixed.chop(1);
    createFolder(fixed, QStringLiteral("CreateDirectoryHierarchy"));
    WaitForAccess(fixed, caller);
}

bool WaitForAccess(const QString& path, const std::string& /*caller*/)
{
    if (QFile::exists(path))
        return true;
    // Creating and removing an entry makes file systems that cache folder listings
    // (network shares) refresh them.
    QDir parent(QFileInfo(path).absolutePath());
    const QString probe =
        QStringLiteral("ZentuFSCache-%1.tmp").arg(QUuid::createUuid().toString(QUuid::WithBraces).toLower());
    if (parent.mkdir(probe))
        parent.rmdir(probe);
    return retry([&] { return QFile::exists(path); });
}

QString MakeUniqueFileName(const QString& path)
{
    if (!entryPresent(path))
        return path;
    // The number goes into the last path element only, also when that has no suffix
    // and a folder name holds a '.'.
    const QString name = QFileInfo(path).fileName();
    const QString folder = path.left(path.size() - name.size());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString suffix = dot < 0 ? QString() : name.mid(dot);
    for (unsigned long long n = 1;; ++n)
    {
        const QString candidate = folder + stem + QLatin1Char('_') + QString::number(n) + suffix;
        if (!entryPresent(candidate))
            return candidate;
    }
}

QString MakeUniqueFolderPath(const QString& path)
{
    QString candidate = path;
    for (unsigned long long n = 1; QFileInfo(candidate).isDir(); ++n)
        candidate = path + QLatin1Char('_') + QString::number(n);
    return QFileInfo(candidate).absoluteFilePath();
}
} // namespace RTE::FileSystem
