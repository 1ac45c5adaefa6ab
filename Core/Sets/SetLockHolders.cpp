#include "Core/Sets/SetLockHolders.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace SetApi::Detail
{
namespace
{
//! The whole text of a file of /proc; nothing when it cannot be read.
std::optional<QByteArray> procText(const QByteArray& path)
{
    const int descriptor = open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    QByteArray text;
    char piece[8192];
    for (;;)
    {
        const ssize_t got = read(descriptor, piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            close(descriptor);
            return std::nullopt;
        }
        if (got == 0)
            break;
        text.append(piece, got);
    }
    close(descriptor);
    return text;
}

template <typename Number>
bool parsed(const QByteArray& word, Number& value, int base = 10)
{
    const char* end = word.constData() + word.size();
    const auto [at, error] = std::from_chars(word.constData(), end, value, base);
    return error == std::errc() && at == end && !word.isEmpty();
}

//! The pids that hold a flock on the file (device, inode), from /proc/locks; lines of
//! waiters ("->") are not holders. Nothing when the list cannot be read or a holder is not
//! named (pid 0: a process outside this pid namespace, or gone).
std::optional<std::vector<pid_t>> flockHolders(dev_t device, ino_t inode)
{
    const std::optional<QByteArray> text = procText("/proc/locks");
    if (!text)
        return std::nullopt;
    std::vector<pid_t> holders;
    for (const QByteArray& line : text->split('\n'))
    {
        const QList<QByteArray> words = line.simplified().split(' ');
        // "<n>: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> <start> <end>"
        if (words.size() < 6 || words[1] != "FLOCK")
            continue;
        const QList<QByteArray> identity = words[5].split(':');
        unsigned int majorNumber = 0;
        unsigned int minorNumber = 0;
        unsigned long long node = 0;
        if (identity.size() != 3 || !parsed(identity[0], majorNumber, 16) || !parsed(identity[1], minorNumber, 16) ||
            !parsed(identity[2], node))
            continue;
        if (majorNumber != major(device) || minorNumber != minor(device) || node != inode)
            continue;
        long long pid = 0;
        if (!parsed(words[4], pid) || pid <= 0 || pid > 0x7fffffff)
            return std::nullopt;
        holders.push_back(pid_t(pid));
    }
    std::sort(holders.begin(), holders.end());
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    return holders;
}

//! The identities a process may act as: its real, effective, saved and file-system user and
//! group ids and its supplementary groups; `privileged` when it has any capability at all
//! (one of them may let it past the folders' modes).
struct Account
{
    std::vector<uid_t> users;
    std::vector<gid_t> groups;
    bool privileged = false;
};

std::optional<Account> accountOf(pid_t pid)
{
    const std::optional<QByteArray> text = procText("/proc/" + QByteArray::number(pid) + "/status");
    if (!text)
        return std::nullopt;
    Account account;
    bool users = false;
    bool groups = false;
    bool capabilities = false;
    for (const QByteArray& line : text->split('\n'))
    {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon);
        const QByteArray value = line.mid(colon + 1).simplified();
        const QList<QByteArray> words = value.isEmpty() ? QList<QByteArray>() : value.split(' ');
        if (key == "Uid" || key == "Gid" || key == "Groups")
        {
            if (key != "Groups" && words.size() != 4)
                return std::nullopt;
            for (const QByteArray& word : words)
            {
                unsigned long long id = 0;
                if (!parsed(word, id))
                    return std::nullopt;
                if (key == "Uid")
                    account.users.push_back(uid_t(id));
                else
                    account.groups.push_back(gid_t(id));
            }
            if (key == "Uid")
                users = true;
            else if (key == "Gid")
                groups = true;
        }
        else if (key == "CapPrm" || key == "CapEff" || key == "CapAmb")
        {
            unsigned long long set = 0;
            if (!parsed(value, set, 16))
                return std::nullopt;
            account.privileged = account.privileged || set != 0;
            capabilities = capabilities || key == "CapPrm";
        }
    }
    if (!users || !groups || !capabilities)
        return std::nullopt;
    return account;
}

//! Whether the process has the file (device, inode) open, where its descriptors may be
//! looked at; true where they may not (the account then is all that is known), false when
//! the process is gone or holds no descriptor of the file (the pid /proc/locks shows is
//! that of the process that took the lock, which may have passed it on and ended).
bool mayHoldFile(pid_t pid, dev_t device, ino_t inode)
{
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR* descriptors = opendir(folder.constData());
    if (descriptors == nullptr)
        return errno == EACCES || errno == EPERM;
    bool found = false;
    while (const dirent* entry = readdir(descriptors))
    {
        if (entry->d_name[0] == '.')
            continue;
        struct stat info
        {
        };
        if (stat((folder + '/' + entry->d_name).constData(), &info) == 0 && info.st_dev == device &&
            info.st_ino == inode)
        {
            found = true;
            break;
        }
    }
    closedir(descriptors);
    return found;
}

bool isOneOf(uid_t user, const Account& account)
{
    return std::find(account.users.begin(), account.users.end(), user) != account.users.end();
}

//! Whether the folder carries an access list that may give the account more than its mode
//! says; true where that cannot be told.
bool mayHaveAccessList(const QByteArray& folder)
{
    if (getxattr(folder.constData(), "system.posix_acl_access", nullptr, 0) >= 0)
        return true;
    return errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP;
}

//! Whether the account may make and remove entries in the folder (its owner may give itself
//! the right at any time).
bool mayWrite(const struct stat& folder, const Account& account)
{
    if (isOneOf(folder.st_uid, account))
        return true;
    const bool group =
        std::find(account.groups.begin(), account.groups.end(), folder.st_gid) != account.groups.end();
    const mode_t bits = group ? (folder.st_mode >> 3) & 7 : folder.st_mode & 7;
    return (bits & 3) == 3;
}

//! Whether the account could change the set at the folder: it may write the set's parent
//! folder (in a sticky parent, only as the owner of the parent or of the set's entries, or
//! where the set is not there yet) or the set's folder. Root, a process with capabilities,
//! and a folder that cannot be looked at count as able.
bool mayChangeSet(const Account& account, const QString& setFolder)
{
    if (account.privileged || isOneOf(0, account))
        return true;
    const QByteArray parentName = QFile::encodeName(QFileInfo(setFolder).absolutePath());
    struct stat parent
    {
    };
    if (stat(parentName.constData(), &parent) != 0 || mayHaveAccessList(parentName))
        return true;
    if (mayWrite(parent, account))
    {
        if ((parent.st_mode & S_ISVTX) == 0 || isOneOf(parent.st_uid, account))
            return true;
        bool setThere = false;
        for (const QString& part : {setFolder, setFolder + QStringLiteral(".set")})
        {
            struct stat entry
            {
            };
            if (lstat(QFile::encodeName(part).constData(), &entry) != 0)
            {
                if (errno != ENOENT && errno != ENOTDIR)
                    return true;
                continue;
            }
            setThere = true;
            if (isOneOf(entry.st_uid, account))
                return true;
        }
        if (!setThere)
            return true;
    }
    const QByteArray folderName = QFile::encodeName(setFolder);
    struct stat folder
    {
    };
    if (stat(folderName.constData(), &folder) != 0)
        return errno != ENOENT && errno != ENOTDIR;
    if (!S_ISDIR(folder.st_mode))
        return false;
    return mayHaveAccessList(folderName) || mayWrite(folder, account);
}

//! The pause before the next try of a waiting call: from a millisecond, doubled up to a
//! tenth of a second.
void pauseAndGrow(std::chrono::milliseconds& pause)
{
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
}
} // namespace

LockHolders lockHoldersOf(int descriptor, const QString& setFolder)
{
    try
    {
        struct stat file
        {
        };
        if (fstat(descriptor, &file) != 0)
            return LockHolders::Others;
        const std::optional<std::vector<pid_t>> holders = flockHolders(file.st_dev, file.st_ino);
        if (!holders)
            return LockHolders::Others;
        if (holders->empty())
            return LockHolders::None;
        for (const pid_t pid : *holders)
        {
            if (pid == getpid())
                return LockHolders::Others;
            const std::optional<Account> account = accountOf(pid);
            if (!account || !mayHoldFile(pid, file.st_dev, file.st_ino) || mayChangeSet(*account, setFolder))
                return LockHolders::Others;
        }
        return LockHolders::OnlyOutsiders;
    }
    catch (...)
    {
        return LockHolders::Others;
    }
}

LockTaking takeLockExclusive(int descriptor, bool wait, const QString& setFolder)
{
    std::chrono::milliseconds pause(1);
    for (;;)
    {
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            return LockTaking::Taken;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return LockTaking::Failed;
        if (lockHoldersOf(descriptor, setFolder) == LockHolders::OnlyOutsiders)
            return LockTaking::HeldByOutsiders;
        if (!wait)
            return LockTaking::Busy;
        pauseAndGrow(pause);
    }
}

void waitWhileHeldByOthers(int descriptor, const QString& setFolder)
{
    std::chrono::milliseconds pause(1);
    for (;;)
    {
        if (flock(descriptor, LOCK_SH | LOCK_NB) == 0)
        {
            flock(descriptor, LOCK_UN);
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || lockHoldersOf(descriptor, setFolder) == LockHolders::OnlyOutsiders)
            return;
        pauseAndGrow(pause);
    }
}
} // namespace SetApi::Detail
