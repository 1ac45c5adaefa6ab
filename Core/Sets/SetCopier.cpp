#include "Core/Sets/SetCopier.h"

#include "Core/Common/Exception.h"
#include "Core/Sets/SetNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace SetApi
{
namespace
{
const QString SetEnding = QStringLiteral(".set");

//! The set path without a ".set" ending (any letter case).
QString withoutSetEnding(const QString& path)
{
    return path.endsWith(SetEnding, Qt::CaseInsensitive) ? path.chopped(SetEnding.size()) : path;
}

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

//! A folder at the path and its ".set" file beside it.
bool isSet(const QString& path)
{
    const QFileInfo folder(path);
    return folder.isDir() && QFileInfo(folder.absoluteFilePath() + SetEnding).isFile();
}

//! Whether `inner` is `outer` or lies inside it, compared by path components after the
//! symbolic links of the existing part are resolved.
bool isSameOrInside(const QString& inner, const QString& outer)
{
    const auto resolved = [](const QString& path) {
        // The longest existing ancestor is resolved; the rest is appended as written.
        QString existing = absoluteClean(path);
        QString rest;
        while (!existing.isEmpty() && !QFileInfo::exists(existing))
        {
            const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
            if (slash < 0)
                break;
            rest = existing.mid(slash) + rest;
            existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
        }
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
    };
    const QString a = resolved(inner);
    const QString b = resolved(outer);
    return a == b || a.startsWith(b.endsWith(QLatin1Char('/')) ? b : b + QLatin1Char('/'));
}

//! Writes all bytes to the descriptor; false when a write fails.
bool writeAll(int out, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t put = ::write(out, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= std::size_t(put);
    }
    return true;
}

//! Copies one regular file to a path where nothing exists yet; false when something is
//! there already or a read or write fails (the target is then not made). The copy creates
//! a new file and replaces none, so every write and the close are checked here and the
//! whole set is synced to disk once, when it is complete (CopySet).
bool copyFile(const QString& source, const QString& target, std::vector<char>& chunk)
{
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() || targetInfo.isSymLink())
        return false;
    const QByteArray sourceName = QFile::encodeName(source);
    // Not waiting: a FIFO without writer would block a plain open; only a regular file
    // (links followed) is copied.
    const int in = ::open(sourceName.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat status = {};
    if (::fstat(in, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(in);
        return false;
    }
    const QByteArray targetName = QFile::encodeName(target);
    const int out = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
    {
        ::close(in);
        return false;
    }
    if (chunk.empty())
        chunk.resize(std::size_t(1) << 20);
    bool ok = true;
    for (;;)
    {
        const ssize_t got = ::read(in, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        if (!writeAll(out, chunk.data(), std::size_t(got)))
        {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (!ok)
        ::unlink(targetName.constData());
    return ok;
}

//! Flushes the file system that holds the folder to disk; false when that fails.
bool syncFileSystemOf(const QString& folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::syncfs(descriptor) == 0;
    ::close(descriptor);
    return synced;
}
} // namespace

//! What one CopySet made, so that a failed or stopped copy can take it away again.
struct SetCopier::Created
{
    std::vector<QString> files;
    std::vector<QString> folders;

    void removeAll()
    {
        for (auto file = files.rbegin(); file != files.rend(); ++file)
            QFile::remove(*file);
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            QDir().rmdir(*folder);
        files.clear();
        folders.clear();
    }
};

SetCopier::SetCopier(std::function<bool(const QString&)> callback) : m_callback(std::move(callback)) {}

bool SetCopier::Copy(const QList<QString>& sources, const QList<QString>& targets)
{
    if (sources.size() != targets.size())
    {
        RTE::InvalidArgumentError error{QString()};
        error.setLocation(QStringLiteral("SetCopier"), __LINE__);
        error.log();
        throw error;
    }
    m_sources = sources;
    m_targets = targets;
    m_targetSets.clear();
    bool result = true;
    for (qsizetype k = 0; k < sources.size() && result; ++k)
    {
        const QString target = MakeUniqueSetName(withoutSetEnding(targets[k]), true);
        m_targetSets.append(target);
        result = CopySet(sources[k], target);
    }
    return result;
}

bool SetCopier::CopySet(const QString& source, const QString& target)
{
    const QString from = withoutSetEnding(source);
    const QString to = withoutSetEnding(target);
    if (from.compare(to, Qt::CaseInsensitive) == 0)
        return true;
    if (from.isEmpty() || to.isEmpty() || !isSet(from))
        return false;
    // A copy inside its own source would copy itself over and over.
    if (isSameOrInside(to, from))
        return false;
    Created created;
    if (copyInto(from, to, created) && syncFileSystemOf(absoluteClean(to)))
        return true;
    created.removeAll();
    return false;
}

bool SetCopier::copyInto(const QString& source, const QString& target, Created& created)
{
    if (!isSet(source))
        return false;
    const QString sourceFolder = absoluteClean(source);
    const QString targetFolder = absoluteClean(target);

    // The target folder and its missing parents, outermost first.
    std::vector<QString> missing;
    for (QString folder = targetFolder; !QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink();)
    {
        missing.push_back(folder);
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
    {
        if (!QDir().mkdir(*folder))
            return false;
        created.folders.push_back(*folder);
    }
    if (!QFileInfo(targetFolder).isDir())
        return false;

    const QString sourceSetFile = sourceFolder + SetEnding;
    const QString targetSetFile = targetFolder + SetEnding;
    if (!copyFile(sourceSetFile, targetSetFile, m_chunk))
        return false;
    created.files.push_back(targetSetFile);
    if (!Notify(sourceSetFile))
        return false;

    const QDir folder(sourceFolder);
    const QFileInfoList files =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files)
    {
        if (file.suffix().compare(QStringLiteral("set"), Qt::CaseInsensitive) == 0)
            continue;
        if (!Notify(file.absoluteFilePath()))
            return false;
        const QString copy = targetFolder + QLatin1Char('/') + file.fileName();
        if (!copyFile(file.absoluteFilePath(), copy, m_chunk))
            return false;
        created.files.push_back(copy);
    }

    // Folders that are symbolic links are passed over: they may lead back into the set.
    const QFileInfoList subFolders = folder.entryInfoList(
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& subFolder : subFolders)
        if (!copyInto(subFolder.absoluteFilePath(), targetFolder + QLatin1Char('/') + subFolder.fileName(), created))
            return false;
    return true;
}

QList<QString> SetCopier::GetTargetSets() const
{
    return m_targetSets;
}

bool SetCopier::Notify(const QString& path)
{
    return !m_callback || m_callback(path);
}
} // namespace SetApi
