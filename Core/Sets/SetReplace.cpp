#include "Core/Sets/SetReplace.h"

#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetFileStepsDetail.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetOwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SetApi
{
namespace
{
std::atomic<SetReplaceStepHook> stepHook{nullptr};

using Detail::fail;
using Detail::native;
using Detail::systemText;

[[noreturn]] void refuse(const QString& reason, const QString& folder, int code)
{
    fail(QStringLiteral("set can't be created: ") + reason, folder, code);
}

bool exists(const QString& path)
{
    struct stat info
    {
    };
    return lstat(native(path).constData(), &info) == 0;
}

bool isFolder(const QString& path)
{
    struct stat info
    {
    };
    return stat(native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFile(const QString& path)
{
    struct stat info
    {
    };
    return stat(native(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

//! The names in a folder, sorted; empty when it cannot be listed.
QStringList entriesOf(const QString& folder)
{
    QStringList names;
    DIR* directory = opendir(native(folder).constData());
    if (directory == nullptr)
        return names;
    while (const dirent* entry = readdir(directory))
    {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

std::pair<QString, QString> split(const QString& setFolder)
{
    const QFileInfo info(setFolder);
    return {info.absolutePath(), info.fileName()};
}

QString join(const QString& folder, const QString& relative)
{
    return folder + QLatin1Char('/') + relative;
}

bool validEntry(const QString& relative, const QString& base)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) || QDir::cleanPath(relative) != relative)
        return false;
    const QStringList parts = relative.split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral("..")) || parts.size() > 2)
        return false;
    if (parts.size() == 2)
        return parts[0] == base && !parts[1].isEmpty() && parts[1] != QLatin1String(".");
    return relative == base || relative == base + QStringLiteral(".set") ||
           relative == base + QStringLiteral(".hidden");
}

//! The locks this process holds, by lock file, with the thread that holds each: a second
//! lock of a set in the thread that holds it would wait for itself.
std::mutex& heldMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<QString, std::thread::id>& heldLocks()
{
    static std::map<QString, std::thread::id> held;
    return held;
}

QString lockPathOf(const QString& setFolder)
{
    const auto [parent, base] = split(setFolder);
    return join(parent, QLatin1Char('.') + base + QStringLiteral(".writing.lock"));
}

} // namespace

SetReplaceError::SetReplaceError(const QString& message, const QString& fileName, int systemError)
    : RTE::FileError(message, fileName), m_systemError(systemError)
{
}

SetReplaceError::~SetReplaceError() = default;

bool SetLockHeldByThisThread(const QString& setFolder)
{
    std::lock_guard guard(heldMutex());
    const auto held = heldLocks().find(lockPathOf(setFolder));
    return held != heldLocks().end() && held->second == std::this_thread::get_id();
}

SetReplaceLock::SetReplaceLock(const QString& setFolder) : m_path(lockPathOf(setFolder)) {}

SetReplaceLock::~SetReplaceLock()
{
    release();
}

bool SetReplaceLock::acquire(bool wait)
{
    if (isHeld())
        return true;
    {
        std::lock_guard guard(heldMutex());
        const auto held = heldLocks().find(m_path);
        if (held != heldLocks().end() && held->second == std::this_thread::get_id())
        {
            if (!wait)
                return false;
            fail(QStringLiteral("set can't be changed: this thread holds the lock %1 already (a call on the set "
                                "inside another call on it would wait for itself)")
                     .arg(m_path),
                 m_path, EDEADLK);
        }
    }
    const QByteArray name = native(m_path);
    for (;;)
    {
        // The lock file is this library's: made exclusively, a regular file of this
        // account, mode 0600, empty. Never through a link, and never a user's file of that
        // name, which is kept (and refuses the change, naming it).
        int descriptor = open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        bool reopened = false;
        if (descriptor >= 0)
            fchmod(descriptor, 0600);
        else if (errno == EEXIST)
        {
            reopened = true;
            descriptor = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        }
        if (descriptor < 0)
        {
            const int code = errno;
            // Removed by its holder between the two opens: made anew.
            if (code == ENOENT && reopened)
                continue;
            if (code == ELOOP)
                fail(QStringLiteral("set can't be changed: %1 is a link, not a lock of this library (it is kept)")
                         .arg(m_path),
                     m_path, EEXIST);
            fail(QStringLiteral("set can't be created: %1 can't be made (%2)").arg(m_path, systemText(code)),
                 QFileInfo(m_path).absolutePath(), code);
        }
        struct stat opened
        {
        };
        if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != geteuid() ||
            (opened.st_mode & 07777) != 0600 || opened.st_size != 0)
        {
            close(descriptor);
            fail(QStringLiteral("set can't be changed: %1 is not a lock of this library (it is kept)").arg(m_path),
                 m_path, EEXIST);
        }
        int locked = 0;
        do
            locked = flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB));
        while (locked != 0 && errno == EINTR);
        if (locked != 0)
        {
            const int code = errno;
            close(descriptor);
            if (code == EWOULDBLOCK)
                return false;
            fail(QStringLiteral("set can't be created: %1 can't be locked (%2)").arg(m_path, systemText(code)), m_path,
                 code);
        }
        // The holder before may have removed the file after this call opened it: the lock
        // then is on a file nobody else finds.
        struct stat held
        {
        };
        struct stat named
        {
        };
        if (fstat(descriptor, &held) == 0 && lstat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
        {
            m_descriptor = descriptor;
            std::lock_guard guard(heldMutex());
            heldLocks()[m_path] = std::this_thread::get_id();
            return true;
        }
        close(descriptor);
    }
}

void SetReplaceLock::release() noexcept
{
    if (m_descriptor < 0)
        return;
    {
        std::lock_guard guard(heldMutex());
        heldLocks().erase(m_path);
    }
    // Only the lock file this holder locked is removed.
    struct stat held
    {
    };
    struct stat named
    {
    };
    const QByteArray name = native(m_path);
    if (fstat(m_descriptor, &held) == 0 && lstat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        unlink(name.constData());
    close(m_descriptor);
    m_descriptor = -1;
}

void SettleSetReplacements(const QString& setFolder)
{
    if (split(setFolder).second.isEmpty())
        return;
    SettleSetStaging(setFolder);
}

void SettleRealSetBeforeReading(const QString& setFolder)
{
    // Two lstats when nothing was left: the cost of every look at a set. A lock file
    // without a staging folder is what a call killed before its first step leaves: taking
    // the free lock and giving it back removes it (only when it is this library's).
    if (!SetHasStaging(setFolder) && !exists(lockPathOf(setFolder)))
        return;
    const auto [parent, base] = split(setFolder);
    if (base.isEmpty() || access(native(parent).constData(), W_OK | X_OK) != 0)
        return;
    if (SetLockHeldByThisThread(setFolder))
        return;
    SetReplaceLock lock(setFolder);
    try
    {
        if (!lock.acquire(false))
            return;
    }
    catch (const SetReplaceError&)
    {
        return;
    }
    SettleSetStaging(setFolder);
}

void SettleSetBeforeReading(const QString& setFolder)
{
    QString real;
    try
    {
        real = RealSetPath(setFolder);
    }
    catch (const RTE::Exception&)
    {
        return;
    }
    SettleRealSetBeforeReading(real);
}

QString StagedSetPath(const QString& work, const QString& setFolder)
{
    return join(work, QStringLiteral("new/") + split(setFolder).second);
}

void MoveSetIntoPlace(const QString& work, const QString& setFolder)
{
    const auto [parent, base] = split(setFolder);
    const QString folder = join(parent, base);
    const QString newRoot = join(work, QStringLiteral("new"));
    QStringList newEntries;
    QStringList oldEntries;
    if (isFolder(folder))
    {
        for (const QString& name : entriesOf(join(newRoot, base)))
            newEntries.append(base + QLatin1Char('/') + name);
    }
    else
    {
        newEntries.append(base);
    }
    newEntries.append(base + QStringLiteral(".set"));
    if (isFile(folder + QStringLiteral(".set")))
    {
        const SetOwnEntries own = OwnEntriesOfSet(folder);
        const QDir relativeTo(parent);
        QStringList inside;
        for (const QString& path : own.files + own.folders)
            inside.append(relativeTo.relativeFilePath(path));
        QStringList rest;
        for (const QString& beside : {base + QStringLiteral(".set"), base + QStringLiteral(".hidden")})
            if (inside.contains(beside))
                oldEntries.append(beside);
        for (const QString& entry : inside)
            if (!oldEntries.contains(entry) && validEntry(entry, base))
                rest.append(entry);
        std::sort(rest.begin(), rest.end());
        oldEntries += rest;
    }
    for (const QString& entry : newEntries)
        if (!oldEntries.contains(entry) && exists(join(parent, entry)))
            refuse(QStringLiteral("the new set's %1 would replace a file that is not the set's").arg(entry), folder,
                   EEXIST);
    if (!QDir().mkpath(join(work, QStringLiteral("old/") + base)))
        refuse(QStringLiteral("%1 can't be made").arg(join(work, QStringLiteral("old/") + base)), folder, EIO);

    std::vector<std::pair<QString, QString>> renames;
    for (const QString& entry : oldEntries)
        renames.emplace_back(join(parent, entry), join(work, QStringLiteral("old/") + entry));
    for (const QString& entry : newEntries)
        renames.emplace_back(join(newRoot, entry), join(parent, entry));
    SetJournal journal(folder);
    try
    {
        journal.renameAll(renames, [](int step) {
            if (const SetReplaceStepHook hook = stepHook.load())
                hook(step);
        });
    }
    catch (const SetReplaceError& error)
    {
        try
        {
            journal.rollBack();
        }
        catch (const SetReplaceError&)
        {
            throw;
        }
        refuse(error.message(), folder, error.systemError());
    }
    catch (...)
    {
        journal.rollBack();
        throw;
    }
    journal.forward();
    journal.end();
}

void SetSetReplaceStepHook(SetReplaceStepHook hook)
{
    stepHook.store(hook);
}
} // namespace SetApi
