#include "Core/Sets/SetReplace.h"

#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetFileStepsDetail.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetLockHolders.h"
#include "Core/Sets/SetOwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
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
std::atomic<SetLockTakenHook> lockTakenHook{nullptr};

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

//! The locks this process holds, by set, with the thread that holds each (a second lock of
//! a set in the thread that holds it would wait for itself), its lock file, and for a lock
//! file of this library the staging folders it records.
struct HeldLock
{
    std::thread::id thread;
    QString path;
    int descriptor = -1;
    bool own = false;
    QStringList records;
};

std::mutex& heldMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<QString, HeldLock>& heldLocks()
{
    static std::map<QString, HeldLock> held;
    return held;
}

QString lockPathOf(const QString& setFolder)
{
    return SetLockNames(setFolder).value(0);
}

// A lock file of this library is made empty, with a modification time no file of a user's
// has (1970-01-01 00:00:01.271828182), so that it needs no room on the disk; once its holder
// records a staging folder in it, it starts with the line below, followed by a line for each
// staging folder of the set that its holder made ("staging <name> <device> <inode>").
const QByteArray LockText = QByteArrayLiteral("wexbase set lock\n");
constexpr timespec LockTime{1, 271828182};
constexpr qint64 LockFileLimit = 64 * 1024;

//! The text of the lock file open at the descriptor (its start at most).
QByteArray lockFileText(int descriptor)
{
    QByteArray text(int(LockFileLimit), Qt::Uninitialized);
    const ssize_t got = pread(descriptor, text.data(), std::size_t(text.size()), 0);
    text.resize(got > 0 ? int(got) : 0);
    return text;
}

//! Whether a call may lock the regular file open at the descriptor in place: a lock file of
//! this library (of any account), empty with its time or starting with its text. A user's
//! file (an empty one too) is passed over.
bool lockable(int descriptor)
{
    struct stat info
    {
    };
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (info.st_size == 0)
        return info.st_mtim.tv_sec == LockTime.tv_sec && info.st_mtim.tv_nsec == LockTime.tv_nsec;
    return lockFileText(descriptor).startsWith(LockText);
}

//! Whether the lock file open at the descriptor is this library's and this account's: the
//! only lock file a holder may write its records into and remove.
bool ownLockFile(int descriptor)
{
    struct stat info
    {
    };
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid())
        return false;
    if (info.st_size == 0)
        return info.st_mtim.tv_sec == LockTime.tv_sec && info.st_mtim.tv_nsec == LockTime.tv_nsec;
    return lockFileText(descriptor).startsWith(LockText);
}

//! Whether a lock file of this library keeps a call out. In a sticky folder (a folder shared
//! by several accounts, /tmp) an account may make entries but never move or delete
//! another's: a file at a lock name is honoured there when its owner is root, the folder's
//! owner or the owner of the set (its folder or parameter file); one of any other account is
//! passed over like any user's entry, so that it never holds the set's owner out. Where no
//! set is at the name (neither its folder nor its parameter file), every lock file of this
//! library is honoured: a set made there by two accounts at once is then made by one after
//! the other. That gives no account a hold it has not anyway: a lock is only a wait, never a
//! deletion, it lasts only while its holder runs, and the account could as well make the set
//! itself and so take the name. In a folder without the sticky bit anyone who could make the
//! file may change the set anyway, and the lock is honoured. The rule rests on the file
//! system alone, never on the caller, so that every call on the set, of whichever account,
//! takes the same file.
bool holderTrusted(const struct stat& lock, const QString& setFolder)
{
    if (lock.st_uid == 0)
        return true;
    struct stat parent
    {
    };
    if (stat(native(QFileInfo(setFolder).absolutePath()).constData(), &parent) != 0)
        return true;
    if ((parent.st_mode & S_ISVTX) == 0 || parent.st_uid == lock.st_uid)
        return true;
    bool setThere = false;
    for (const QString& part : {setFolder, setFolder + QStringLiteral(".set")})
    {
        struct stat owned
        {
        };
        if (lstat(native(part).constData(), &owned) != 0)
            continue;
        setThere = true;
        if (owned.st_uid == lock.st_uid)
            return true;
    }
    return !setThere;
}

//! Whether the text of a lock file records a staging folder of the set that is there (with
//! the recorded identity, or any entry for the mark made before the folder): the record is
//! what proves such a folder this library's (one killed before its marker), so the lock
//! file stays until the folder is settled. A record of a name where another entry is now
//! proves nothing and keeps nothing.
bool recordsStagingThere(const QString& setFolder, const QByteArray& text)
{
    if (!text.startsWith(LockText))
        return false;
    const QString parent = QFileInfo(setFolder).absolutePath();
    for (const QByteArray& line : text.mid(LockText.size()).split('\n'))
    {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 4 || words[0] != "staging")
            continue;
        struct stat info
        {
        };
        if (lstat(native(parent + QLatin1Char('/') + QFile::decodeName(QByteArray::fromHex(words[1]))).constData(),
                  &info) != 0)
            continue;
        const quint64 device = words[2].toULongLong();
        const quint64 inode = words[3].toULongLong();
        if ((device == 0 && inode == 0) || (quint64(info.st_dev) == device && quint64(info.st_ino) == inode))
            return true;
    }
    return false;
}

//! Removes the set's lock files of this library and this account that nobody holds, at
//! every lock name but `except`: what a call killed while it held the lock left. A file is
//! removed only while this call holds its flock (no other call holds it, and one that opened
//! it meanwhile finds it gone once it has the flock and looks at the name anew) and only
//! while it is still the file at the name; a user's file at a lock name is never touched.
//! Needs no file of its own.
void removeFreeLockFiles(const QString& setFolder, const QString& except, const QStringList& names) noexcept
{
    try
    {
        for (const QString& path : names)
        {
            if (path == except)
                continue;
            const QByteArray name = native(path);
            struct stat entry
            {
            };
            if (lstat(name.constData(), &entry) != 0 || !S_ISREG(entry.st_mode) || entry.st_uid != geteuid())
                continue;
            const int descriptor = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (descriptor < 0)
                continue;
            struct stat opened
            {
            };
            if (ownLockFile(descriptor) && !recordsStagingThere(setFolder, lockFileText(descriptor)) &&
                flock(descriptor, LOCK_EX | LOCK_NB) == 0 && fstat(descriptor, &opened) == 0 &&
                lstat(name.constData(), &entry) == 0 && opened.st_dev == entry.st_dev && opened.st_ino == entry.st_ino)
                unlink(name.constData());
            close(descriptor);
        }
    }
    catch (...)
    {
    }
}

//! Whether a call that looks at the lock name now passes over its entry: an entry that is
//! there and is no lock file of this library that it would lock in place. An absent name
//! (a call would make its lock file there) and such a lock file are not passed over.
bool passedOver(const QString& path, const QString& setFolder)
{
    const QByteArray name = native(path);
    struct stat entry
    {
    };
    if (lstat(name.constData(), &entry) != 0)
        return false;
    if (!S_ISREG(entry.st_mode))
        return true;
    const int descriptor = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return errno != ENOENT && errno != ELOOP;
    struct stat opened
    {
    };
    const bool lock = fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && lockable(descriptor) &&
                      holderTrusted(opened, setFolder);
    close(descriptor);
    return !lock;
}

//! Whether a call that looks at the lock name now passes it over because its lock file is
//! held only by processes that cannot change the set (SetLockHolders.h).
bool heldByOutsiders(const QString& path, const QString& setFolder)
{
    const int descriptor =
        open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    struct stat opened
    {
    };
    const bool outsiders = fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) &&
                           Detail::lockHoldersOf(descriptor, setFolder) == Detail::LockHolders::OnlyOutsiders;
    close(descriptor);
    return outsiders;
}

//! A read-only descriptor of a lock file of this library that another call holds at one of
//! the lock names after `index`, or -1 when there is none. A lock file held only by
//! processes that cannot change the set holds no call.
int heldAfter(const QStringList& names, qsizetype index, const QString& setFolder)
{
    for (qsizetype later = index + 1; later < names.size(); ++later)
    {
        const QByteArray name = native(names[later]);
        struct stat entry
        {
        };
        if (lstat(name.constData(), &entry) != 0)
            continue;
        if (!S_ISREG(entry.st_mode))
            continue;
        const int descriptor = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor < 0)
            continue;
        struct stat opened
        {
        };
        if (fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && lockable(descriptor) &&
            holderTrusted(opened, setFolder))
        {
            if (flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK &&
                Detail::lockHoldersOf(descriptor, setFolder) != Detail::LockHolders::OnlyOutsiders)
                return descriptor;
            flock(descriptor, LOCK_UN);
        }
        close(descriptor);
    }
    return -1;
}

} // namespace

bool IsSetLockFile(const QString& path)
{
    const int descriptor = open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    const bool lock = lockable(descriptor);
    close(descriptor);
    return lock;
}

namespace
{
//! The records of a lock file of this library: its staging folders ("staging ...") and the
//! other sets its holder's change locked with it ("partner <path in hex>").
QStringList recordsOf(const QByteArray& text)
{
    QStringList records;
    if (!text.startsWith(LockText))
        return records;
    for (const QByteArray& line : text.mid(LockText.size()).split('\n'))
        if (line.startsWith("staging ") || line.startsWith("partner "))
            records.append(QString::fromUtf8(line));
    return records;
}

QString partnerRecordOf(const QString& setFolder)
{
    return QStringLiteral("partner ") + QString::fromLatin1(QFile::encodeName(setFolder).toHex());
}

//! The sets that the partner records name.
QStringList partnersOf(const QStringList& records)
{
    QStringList partners;
    for (const QString& record : records)
    {
        if (!record.startsWith(QLatin1String("partner ")))
            continue;
        const QString partner = QFile::decodeName(QByteArray::fromHex(record.mid(8).toLatin1()));
        if (partner.startsWith(QLatin1Char('/')) && !partners.contains(partner))
            partners.append(partner);
    }
    return partners;
}

//! Whether a lock file of this library and this account that nobody holds is at one of the
//! names and records another set of its holder's change.
bool freeLockFileRecordsPartners(const QStringList& names)
{
    for (const QString& path : names)
    {
        const int descriptor = open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor < 0)
            continue;
        const bool partners = ownLockFile(descriptor) && !partnersOf(recordsOf(lockFileText(descriptor))).isEmpty() &&
                              flock(descriptor, LOCK_SH | LOCK_NB) == 0;
        close(descriptor);
        if (partners)
            return true;
    }
    return false;
}

QString recordOf(const QString& work, quint64 device, quint64 inode)
{
    return QStringLiteral("staging %1 %2 %3")
        .arg(QString::fromLatin1(QFile::encodeName(QFileInfo(work).fileName()).toHex()))
        .arg(device)
        .arg(inode);
}

//! Writes the records into the held lock file (its first line first, so that it is this
//! library's by its text from then on); best effort: a record not written only leaves a
//! folder of a kill at the wrong moment unproven, and so kept.
void writeRecords(const HeldLock& held) noexcept
{
    QByteArray text = LockText;
    for (const QString& record : held.records)
        text += record.toUtf8() + '\n';
    if (pwrite(held.descriptor, text.constData(), std::size_t(text.size()), 0) == text.size())
    {
        if (ftruncate(held.descriptor, text.size()) == 0)
            fdatasync(held.descriptor);
    }
}

//! Makes this library's lock file at the path, so that no other call ever sees it as
//! anything else: an unnamed file given its time, then linked to the name; where the file
//! system has no unnamed files, a file of a name of its own given its time, then linked to
//! the name. -1 with errno when not made.
int makeLockFile(const QByteArray& name)
{
    const timespec times[2] = {LockTime, LockTime};
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(name)).absolutePath());
    int descriptor = open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (descriptor >= 0)
    {
        fchmod(descriptor, 0644);
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(descriptor);
        if (futimens(descriptor, times) == 0 &&
            linkat(AT_FDCWD, proc.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return descriptor;
        const int code = errno;
        close(descriptor);
        if (code != ENOENT && code != EOPNOTSUPP && code != EPERM)
        {
            errno = code;
            return -1;
        }
    }
    else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        return -1;
    const QByteArray made = name + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    descriptor = open(made.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0)
        return -1;
    fchmod(descriptor, 0644);
    const bool linked = futimens(descriptor, times) == 0 && link(made.constData(), name.constData()) == 0;
    const int code = errno;
    unlink(made.constData());
    if (linked)
        return descriptor;
    close(descriptor);
    errno = code;
    return -1;
}

} // namespace

SetReplaceError::SetReplaceError(const QString& message, const QString& fileName, int systemError)
    : RTE::FileError(message, fileName), RTE::SystemErrorNumber(systemError)
{
}

SetReplaceError::~SetReplaceError() = default;

SetSettleBlocked::SetSettleBlocked(const QString& setFolder, const QString& other)
    : SetReplaceError(QStringLiteral("set can't be changed: what a stopped call left at %1 also moved entries of %2, "
                                     "which another call is changing")
                          .arg(setFolder, other),
                      setFolder, EBUSY),
      m_other(other)
{
}

SetSettleBlocked::~SetSettleBlocked() = default;

bool SetLockHeldByThisThread(const QString& setFolder)
{
    std::lock_guard guard(heldMutex());
    const auto held = heldLocks().find(setFolder);
    return held != heldLocks().end() && held->second.thread == std::this_thread::get_id();
}

SetReplaceLock::SetReplaceLock(const QString& setFolder) : m_set(setFolder), m_path(lockPathOf(setFolder)) {}

SetReplaceLock::~SetReplaceLock()
{
    // As a door's: the caller's errno outlives the release.
    const int code = errno;
    release();
    errno = code;
}

bool SetReplaceLock::acquire(bool wait)
{
    if (isHeld())
        return true;
    {
        std::lock_guard guard(heldMutex());
        const auto held = heldLocks().find(m_set);
        if (held != heldLocks().end() && held->second.thread == std::this_thread::get_id())
        {
            if (!wait)
                return false;
            fail(QStringLiteral("set can't be changed: this thread holds the lock %1 already (a call on the set "
                                "inside another call on it would wait for itself)")
                     .arg(held->second.path),
                 held->second.path, EDEADLK);
        }
    }
    // Where no lock file can be made beside the set, its folder's lock is all there is.
    if (const QString parent = QFileInfo(m_set).absolutePath(); access(native(parent).constData(), W_OK | X_OK) != 0)
        return acquireInFolder(wait, errno);
    // The lock is taken at the first of the set's lock names that is free or holds a file
    // that may be locked in place (this library's lock file, or an empty one); every call
    // applies the same rule, so that calls on the set take the same file. A user's entry
    // at a lock name (a link, a folder, a file of other text) is passed over and never
    // changed; the lock file of this library goes with its holder.
    for (int attempt = 0;; ++attempt)
    {
        bool retry = false;
        const QStringList names = SetLockNames(m_set);
        if (names.isEmpty())
            fail(QStringLiteral("set can't be changed: the name of %1 is too long for its lock (a lock name would be "
                                "longer than %2 bytes)")
                     .arg(m_set)
                     .arg(NAME_MAX),
                 m_set, ENAMETOOLONG);
        for (qsizetype index = 0; index < names.size(); ++index)
        {
            const QString& path = names[index];
            const QByteArray name = native(path);
            // An entry that is there already (a lock file, or one this library did not
            // make: a link, a folder, another account's file) is looked at in place, without
            // a file made for nothing at each name a folder full of them holds.
            struct stat there
            {
            };
            const bool taken = lstat(name.constData(), &there) == 0;
            if (taken && !S_ISREG(there.st_mode))
                continue;
            int descriptor = taken ? -1 : makeLockFile(name);
            const int makeError = taken ? EEXIST : errno;
            const bool made = descriptor >= 0;
            if (descriptor < 0 && makeError == EEXIST)
            {
                struct stat entry
                {
                };
                if (lstat(name.constData(), &entry) != 0)
                {
                    // Removed by its holder meanwhile: the names are looked at anew.
                    retry = true;
                    break;
                }
                if (!S_ISREG(entry.st_mode))
                    continue;
                // Opened for writing where it may be (a lock file of this library takes its
                // holder's records), else for reading only.
                descriptor = open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
                if (descriptor < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
                    descriptor = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
                if (descriptor < 0)
                {
                    if (errno == ENOENT || errno == ELOOP)
                    {
                        retry = true;
                        break;
                    }
                    continue;
                }
                struct stat opened
                {
                };
                if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || !lockable(descriptor) ||
                    !holderTrusted(opened, m_set))
                {
                    close(descriptor);
                    continue;
                }
            }
            else if (descriptor < 0)
            {
                const int code = makeError;
                fail(QStringLiteral("set can't be created: %1 can't be made (%2)").arg(path, systemText(code)),
                     QFileInfo(path).absolutePath(), code);
            }
            // A lock held only by processes that cannot change the set (an account that may
            // only read the folder can lock a file it may read) holds no call: the name is
            // passed over as a user's entry is, and a file this call made for it goes again.
            const Detail::LockTaking taking = Detail::takeLockExclusive(descriptor, wait, m_set);
            if (taking == Detail::LockTaking::HeldByOutsiders)
            {
                struct stat mine
                {
                };
                struct stat there
                {
                };
                if (made && fstat(descriptor, &mine) == 0 && lstat(name.constData(), &there) == 0 &&
                    mine.st_dev == there.st_dev && mine.st_ino == there.st_ino)
                    unlink(name.constData());
                close(descriptor);
                continue;
            }
            if (taking != Detail::LockTaking::Taken)
            {
                const int code = taking == Detail::LockTaking::Busy ? EWOULDBLOCK : errno;
                close(descriptor);
                if (code == EWOULDBLOCK)
                    return false;
                fail(QStringLiteral("set can't be created: %1 can't be locked (%2)").arg(path, systemText(code)), path,
                     code);
            }
            // The holder before may have removed the file after this call opened it: the
            // lock then is on a file nobody else finds, and the names are looked at anew.
            struct stat held
            {
            };
            struct stat named
            {
            };
            if (fstat(descriptor, &held) != 0 || lstat(name.constData(), &named) != 0 || held.st_dev != named.st_dev ||
                held.st_ino != named.st_ino)
            {
                close(descriptor);
                retry = true;
                break;
            }
            if (const SetLockTakenHook hook = lockTakenHook.load())
                hook(path);
            // The names before this one were passed over when this call looked at them; a
            // user may have removed one since, and another call may lock it now, or hold
            // a later name already (taken while this one held a user's entry). The lock holds
            // only while every earlier name is still passed over and no later name (up to the
            // first absent one) is held; else this call lets go and looks at the names anew,
            // after the other holder, when there is one, has let go.
            // The later names are those of a listing of the folder made now: a holder past a
            // gap (a user removed an entry between) is found too. An earlier name passed over
            // because only processes that cannot change the set held it stays passed over
            // only while such processes alone hold it (a call that took it once they let go
            // has not seen this one, or sees it and lets go).
            const QStringList current = Detail::lockNamesListed(m_set);
            bool earlierChanged = false;
            for (qsizetype earlier = 0; earlier < index && !earlierChanged; ++earlier)
                earlierChanged = !passedOver(names[earlier], m_set) && !heldByOutsiders(names[earlier], m_set);
            const int other = earlierChanged ? -1 : heldAfter(current, index, m_set);
            if (earlierChanged || other >= 0)
            {
                if (made && fstat(descriptor, &held) == 0 && lstat(name.constData(), &named) == 0 &&
                    held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                    unlink(name.constData());
                close(descriptor);
                if (other >= 0)
                {
                    if (!wait)
                    {
                        close(other);
                        return false;
                    }
                    Detail::waitWhileHeldByOthers(other, m_set);
                    close(other);
                }
                retry = true;
                break;
            }
            m_descriptor = descriptor;
            m_path = path;
            HeldLock entry;
            entry.thread = std::this_thread::get_id();
            entry.path = path;
            entry.descriptor = descriptor;
            entry.own = ownLockFile(descriptor);
            if (entry.own)
            {
                entry.records = recordsOf(lockFileText(descriptor));
                // A lock file that a killed holder left at another lock name goes below; the
                // other sets its change locked are what the settle of this set looks at
                // next, so they pass into this one first.
                const qsizetype before = entry.records.size();
                for (const QString& other : current)
                {
                    if (other == path)
                        continue;
                    const int left = open(native(other).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
                    if (left < 0)
                        continue;
                    if (ownLockFile(left))
                        for (const QString& partner : partnersOf(recordsOf(lockFileText(left))))
                            if (!entry.records.contains(partnerRecordOf(partner)))
                                entry.records.append(partnerRecordOf(partner));
                    close(left);
                }
                if (entry.records.size() != before)
                    writeRecords(entry);
            }
            {
                std::lock_guard guard(heldMutex());
                heldLocks()[m_set] = entry;
            }
            // A lock file that a killed holder left at another lock name (one taken while a
            // user's entry was at this one) would stay for ever: the holder of the lock
            // removes it.
            removeFreeLockFiles(m_set, path, current);
            // Then the folder's lock, which a call that can make no lock file takes alone.
            try
            {
                if (lockFolder(wait))
                    return true;
            }
            catch (...)
            {
                release();
                throw;
            }
            release();
            return false;
        }
        if (!retry || attempt > 1000)
        {
            // No name is left: each is taken by an entry that this library did not make (a
            // link, a folder, another account's file), which is kept. The list ends where
            // the next name would be longer than the file system takes, or at the ceiling.
            const bool tooLong = !Detail::lockNameFits(m_set, names.size());
            fail(QStringLiteral("set can't be changed: no lock name of the set is left, %1 %2 taken by entries that "
                                "this library did not make (they are kept)%3")
                     .arg(Detail::namesText(names), names.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                          tooLong ? QStringLiteral(", and a further lock name would be longer than %1 bytes")
                                        .arg(NAME_MAX)
                                  : QString()),
                 names.value(0), tooLong ? ENAMETOOLONG : EEXIST);
        }
    }
}

namespace
{
//! Whether the descriptor is open at the entry at the path (not followed).
bool openAt(int descriptor, const QString& path)
{
    struct stat held
    {
    };
    struct stat named
    {
    };
    return fstat(descriptor, &held) == 0 && lstat(native(path).constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

//! The set's folder opened for its lock, -1 (errno set) when it is no folder (a link, none).
int openFolder(const QString& setFolder)
{
    return open(native(setFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}
} // namespace

bool SetReplaceLock::lockFolder(bool wait)
{
    // The caller holds the set's lock file: no call of this library replaces the folder
    // meanwhile, but a user may, so the lock counts only on the folder at the set's name.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const int descriptor = openFolder(m_set);
        // No folder yet (a create makes it under the lock file), a link, or one this
        // account may not read: no call that can't make the lock file can change it either.
        if (descriptor < 0)
            return true;
        const Detail::LockTaking taking = Detail::takeLockExclusive(descriptor, wait, m_set);
        if (taking == Detail::LockTaking::HeldByOutsiders)
        {
            // Held only by processes that can change nothing here: the lock file keeps the
            // other callers out, and a call that needs the folder's lock is refused meanwhile.
            close(descriptor);
            return true;
        }
        if (taking == Detail::LockTaking::Busy)
        {
            close(descriptor);
            return false;
        }
        if (taking == Detail::LockTaking::Failed)
        {
            const int code = errno;
            close(descriptor);
            fail(
                QStringLiteral("set can't be changed: its folder %1 can't be locked (%2)").arg(m_set, systemText(code)),
                m_set, code);
        }
        if (openAt(descriptor, m_set))
        {
            m_folderDescriptor = descriptor;
            return true;
        }
        close(descriptor);
    }
    return true;
}

bool SetReplaceLock::acquireInFolder(bool wait, int parentError)
{
    const QString parent = QFileInfo(m_set).absolutePath();
    const auto refuse = [&](const QString& why) {
        fail(QStringLiteral("set can't be changed: its lock can't be made in the folder %1 (%2)%3")
                 .arg(parent, systemText(parentError), why),
             parent, parentError);
    };
    for (int attempt = 0;; ++attempt)
    {
        const int descriptor = openFolder(m_set);
        if (descriptor < 0 || access(native(m_set).constData(), W_OK | X_OK) != 0)
        {
            if (descriptor >= 0)
                close(descriptor);
            refuse(QString());
        }
        const Detail::LockTaking taking = Detail::takeLockExclusive(descriptor, wait, m_set);
        if (taking == Detail::LockTaking::Busy)
        {
            close(descriptor);
            return false;
        }
        if (taking != Detail::LockTaking::Taken)
        {
            const int code = errno;
            close(descriptor);
            refuse(taking == Detail::LockTaking::HeldByOutsiders
                       ? QStringLiteral(", and its folder's lock is held by a process that can't change it")
                       : QStringLiteral(", and its folder can't be locked (%1)").arg(systemText(code)));
        }
        // The set was replaced while this call waited: its new folder is locked instead.
        if (!openAt(descriptor, m_set))
        {
            close(descriptor);
            if (attempt > 1000)
                refuse(QStringLiteral(", and its folder keeps being replaced"));
            continue;
        }
        // A call that holds the set's lock file takes the folder's lock after it (and may
        // be replacing the folder): this call lets go and waits for it, so that it never
        // holds the folder while such a call is under way.
        QStringList names;
        try
        {
            names = Detail::lockNamesListed(m_set);
        }
        catch (...)
        {
            close(descriptor);
            throw;
        }
        if (const int other = heldAfter(names, -1, m_set); other >= 0)
        {
            close(descriptor);
            if (!wait)
            {
                close(other);
                return false;
            }
            Detail::waitWhileHeldByOthers(other, m_set);
            close(other);
            continue;
        }
        m_descriptor = descriptor;
        m_path = m_set;
        m_inFolder = true;
        HeldLock entry;
        entry.thread = std::this_thread::get_id();
        entry.path = m_set;
        entry.descriptor = descriptor;
        {
            std::lock_guard guard(heldMutex());
            heldLocks()[m_set] = entry;
        }
        return true;
    }
}

void SetReplaceLock::release() noexcept
{
    if (m_folderDescriptor >= 0)
        close(m_folderDescriptor);
    m_folderDescriptor = -1;
    if (m_descriptor < 0)
        return;
    if (m_inFolder)
    {
        {
            std::lock_guard guard(heldMutex());
            const auto held = heldLocks().find(m_set);
            if (held != heldLocks().end() && held->second.descriptor == m_descriptor)
                heldLocks().erase(held);
        }
        close(m_descriptor);
        m_descriptor = -1;
        m_inFolder = false;
        m_path = lockPathOf(m_set);
        return;
    }
    bool own = false;
    {
        std::lock_guard guard(heldMutex());
        const auto held = heldLocks().find(m_set);
        if (held != heldLocks().end() && held->second.descriptor == m_descriptor)
        {
            own = held->second.own;
            heldLocks().erase(held);
        }
    }
    // What the holder settled may have been the staging folder that another lock name's
    // leftover file records: that file goes now, while this holder still keeps others out.
    // Every lock name that is there, past a gap too: a killed holder's file there that
    // recorded a staging folder stayed while that folder was there.
    QStringList names;
    try
    {
        names = Detail::lockNamesListed(m_set);
    }
    catch (...)
    {
    }
    removeFreeLockFiles(m_set, m_path, names);
    // Only a lock file of this library that this holder locked is removed, and only while
    // it records no staging folder that is there: a holder that did not settle the set (a
    // call that only tried the lock, a change whose journal stays for the settle) leaves the
    // records of a killed call in place, which are what proves that call's staging folder
    // this library's to the next holder.
    struct stat held
    {
    };
    struct stat named
    {
    };
    const QByteArray name = native(m_path);
    if (own && fstat(m_descriptor, &held) == 0 && lstat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino && !recordsStagingThere(m_set, lockFileText(m_descriptor)))
        unlink(name.constData());
    close(m_descriptor);
    m_descriptor = -1;
}

namespace
{
//! The lock this thread holds for the set (named with or without links in its parent
//! folders); the caller holds heldMutex().
HeldLock* heldByThisThread(const QString& setFolder)
{
    auto held = heldLocks().find(setFolder);
    if (held == heldLocks().end())
    {
        const QFileInfo info(setFolder);
        const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (!parent.isEmpty())
            held = heldLocks().find(parent + (parent.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                                    info.fileName());
    }
    if (held == heldLocks().end() || !held->second.own || held->second.thread != std::this_thread::get_id())
        return nullptr;
    return &held->second;
}
} // namespace

namespace Detail
{
void recordStaging(const QString& setFolder, const QString& work, quint64 device, quint64 inode) noexcept
{
    try
    {
        std::lock_guard guard(heldMutex());
        HeldLock* held = heldByThisThread(setFolder);
        const QString record = recordOf(work, device, inode);
        if (!held || held->records.contains(record))
            return;
        // One record for each staging name: the identity replaces the mark made before mkdir.
        const QString name = record.section(QLatin1Char(' '), 0, 1) + QLatin1Char(' ');
        held->records.erase(std::remove_if(held->records.begin(), held->records.end(),
                                           [&](const QString& known) { return known.startsWith(name); }),
                            held->records.end());
        held->records.append(record);
        writeRecords(*held);
    }
    catch (...)
    {
    }
}

void forgetStaging(const QString& setFolder, const QString& work) noexcept
{
    try
    {
        const QString prefix = QStringLiteral("staging %1 ")
                                   .arg(QString::fromLatin1(QFile::encodeName(QFileInfo(work).fileName()).toHex()));
        std::lock_guard guard(heldMutex());
        HeldLock* held = heldByThisThread(setFolder);
        if (!held)
            return;
        const qsizetype before = held->records.size();
        held->records.erase(std::remove_if(held->records.begin(), held->records.end(),
                                           [&](const QString& record) { return record.startsWith(prefix); }),
                            held->records.end());
        if (held->records.size() != before)
            writeRecords(*held);
    }
    catch (...)
    {
    }
}

void recordPartners(const QString& setFolder, const QStringList& sets) noexcept
{
    try
    {
        std::lock_guard guard(heldMutex());
        HeldLock* held = heldByThisThread(setFolder);
        if (!held)
            return;
        bool added = false;
        for (const QString& set : sets)
        {
            const QString record = partnerRecordOf(set);
            if (set == setFolder || held->records.contains(record))
                continue;
            held->records.append(record);
            added = true;
        }
        if (added)
            writeRecords(*held);
    }
    catch (...)
    {
    }
}

QStringList recordedPartners(const QString& setFolder)
{
    std::lock_guard guard(heldMutex());
    const HeldLock* held = heldByThisThread(setFolder);
    return held ? partnersOf(held->records) : QStringList();
}

void forgetPartner(const QString& setFolder, const QString& partner) noexcept
{
    try
    {
        std::lock_guard guard(heldMutex());
        HeldLock* held = heldByThisThread(setFolder);
        if (held && held->records.removeAll(partnerRecordOf(partner)) > 0)
            writeRecords(*held);
    }
    catch (...)
    {
    }
}

bool stagingRecorded(const QString& setFolder, const QString& work, quint64 device, quint64 inode, bool asMade)
{
    const QString record = recordOf(work, device, inode);
    const QString made = recordOf(work, 0, 0);
    // Under the set's lock (the settle) the folder is listed, so that a lock file past a gap
    // (names before it removed by a user) proves its record too; a look without the lock
    // (a read) keeps to the fixed names.
    const QStringList names =
        SetLockHeldByThisThread(setFolder) ? Detail::lockNamesListed(setFolder) : SetLockNames(setFolder);
    for (const QString& path : names)
    {
        const int descriptor = open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor < 0)
            continue;
        const QStringList records = ownLockFile(descriptor) ? recordsOf(lockFileText(descriptor)) : QStringList();
        const bool recorded = records.contains(record) || (asMade && records.contains(made));
        close(descriptor);
        if (recorded)
            return true;
    }
    return false;
}
} // namespace Detail

void SettleSetReplacements(const QString& setFolder)
{
    if (split(setFolder).second.isEmpty())
        return;
    SettleSetStaging(setFolder);
}

void SettleRealSetBeforeReading(const QString& setFolder)
{
    // Eight lstats when nothing was left (the first four staging and lock names; a later
    // name is made only while those are taken): the cost of every look at a set. A read
    // makes no file of its own to find out whether it has anything to do: it acts only where
    // a staging folder of this library is there (a change was killed: it is settled under
    // the set's lock, when nobody holds that), or a lock file of this library and this
    // account that nobody holds (a call killed before its first step: removed in place). A
    // user's entry at a staging or a lock name is only looked at.
    const QStringList first = Detail::firstStagingAndLockNames(setFolder);
    if (std::none_of(first.cbegin(), first.cend(), [](const QString& path) { return exists(path); }))
        return;
    const QStringList stagings = SetStagingNames(setFolder);
    const QStringList locks = SetLockNames(setFolder);
    const auto [parent, base] = split(setFolder);
    if (base.isEmpty() || access(native(parent).constData(), W_OK | X_OK) != 0)
        return;
    if (SetLockHeldByThisThread(setFolder))
        return;
    // A lock file that a killed change of several sets left names the other sets: they are
    // settled under this set's lock (SettleSetStaging), then the file goes.
    if (std::none_of(stagings.cbegin(), stagings.cend(), [](const QString& work) { return IsOwnSetStaging(work); }) &&
        !freeLockFileRecordsPartners(locks))
    {
        removeFreeLockFiles(setFolder, QString(), locks);
        return;
    }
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
    try
    {
        SettleSetStaging(setFolder);
    }
    catch (const SetSettleBlocked&)
    {
        // The other set's holder is a live call: the read goes on as it does beside a
        // holder of this set's lock (a reader neither waits nor changes anything).
    }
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

bool LookAgainAfterSetChange(const QString& name, int attempt) noexcept
{
    try
    {
        const QString setFolder = RealSetPath(name);
        // A change this thread makes is not waited for: it would wait for itself.
        if (SetLockHeldByThisThread(setFolder) || SetDoorHeldByThisThread(setFolder))
            return false;
        // A change under way moves entries of the set through a staging folder with its
        // journal; a call still writing a new set in its staging folder (a long write_set
        // of a set not there before) is not waited for.
        const QStringList staging = Detail::stagingNamesListed(setFolder);
        const bool moving = std::any_of(staging.cbegin(), staging.cend(),
                                        [](const QString& work) { return exists(work + QStringLiteral("/journal")); });
        if (const int other = moving ? heldAfter(Detail::lockNamesListed(setFolder), -1, setFolder) : -1; other >= 0)
        {
            // A pause that grows from a millisecond to a twentieth of a second: the move
            // into place is over long before its call lets go of the lock (a call that
            // replaces the set again and again may hold it nearly all the time).
            close(other);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, 1 << std::min(attempt, 6))));
            return true;
        }
        // Two looks at most for a set that is whole now: one that can't be read for another
        // reason keeps its answer.
        return attempt < 2 && isFolder(setFolder) && isFile(setFolder + QStringLiteral(".set"));
    }
    catch (...)
    {
        return false;
    }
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
    SetJournal journal(folder, work);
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

void SetSetLockTakenHook(SetLockTakenHook hook)
{
    lockTakenHook.store(hook);
}
} // namespace SetApi
