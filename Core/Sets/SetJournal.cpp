#include "Core/Sets/SetJournal.h"

#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetReplace.h"
#include "Core/Sets/SetFileStepsDetail.h"

#include "Core/Common/SafeFileWriter.h"
#include "Core/Common/SystemFileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SetApi
{
namespace
{
const QString JournalName = QStringLiteral("journal");
const QString MarkerName = QStringLiteral("owner");
const QByteArray MarkerText = QByteArrayLiteral("wexbase set staging folder\n");
const QString JournalFormat = QStringLiteral("wexbase-set-journal");
constexpr int JournalVersion = 2;

std::atomic<SetFileStepHook> fileStepHook{nullptr};
std::atomic<int> fileSteps{0};

using Detail::fail;
using Detail::native;
using Detail::systemText;

void step(const char* what)
{
    const int number = ++fileSteps;
    if (const SetFileStepHook hook = fileStepHook.load())
        hook(what, number);
}

bool lstatOf(const QString& path, struct stat& info)
{
    return lstat(native(path).constData(), &info) == 0;
}

bool exists(const QString& path)
{
    struct stat info
    {
    };
    return lstatOf(path, info);
}

using Detail::syncFolder;

//! Removes a tree; links are removed, never followed.
void removeTree(const QString& path) noexcept
{
    try
    {
        struct stat info
        {
        };
        if (!lstatOf(path, info))
            return;
        step("remove");
        if (S_ISDIR(info.st_mode))
            QDir(path).removeRecursively();
        else
            unlink(native(path).constData());
    }
    catch (...)
    {
    }
}

//! Removes a staging folder of this library with its marker last: a kill while it is
//! removed leaves the marker (or an empty folder), so that the folder is still known as
//! this library's and the next settle removes the rest.
void removeStagingFolder(const QString& work) noexcept
{
    try
    {
        struct stat info
        {
        };
        if (!lstatOf(work, info))
            return;
        if (!S_ISDIR(info.st_mode))
        {
            removeTree(work);
            return;
        }
        const QStringList entries =
            QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries)
            if (entry != MarkerName)
                removeTree(work + QLatin1Char('/') + entry);
        const QString marker = work + QLatin1Char('/') + MarkerName;
        // The folder's identity goes into the lock first: a kill between the marker and the
        // folder leaves an empty folder that is still known as this library's.
        Detail::recordStaging(SetOfStagingName(work), work, quint64(info.st_dev), quint64(info.st_ino));
        if (lstatOf(marker, info))
        {
            step("unlink");
            unlink(native(marker).constData());
        }
        step("rmdir");
        if (rmdir(native(work).constData()) == 0)
            Detail::forgetStaging(SetOfStagingName(work), work);
    }
    catch (...)
    {
    }
}

//! Logs a kept entry once per process.
void logKept(const QString& path, const QString& why)
{
    static QMutex mutex;
    static QSet<QString> logged;
    {
        QMutexLocker locker(&mutex);
        if (logged.contains(path))
            return;
        logged.insert(path);
    }
    SetLogger::instance().write(QStringLiteral("Kept \"%1\": %2.").arg(path, why));
}

QString parentOf(const QString& setFolder)
{
    return QFileInfo(setFolder).absolutePath();
}

QString baseOf(const QString& setFolder)
{
    return QFileInfo(setFolder).fileName();
}

enum class Staging
{
    None,
    Foreign,
    Ours
};

//! Whether the staging folder is this library's: a real folder at a staging name of a set,
//! owned by this account, not writable by others, holding the marker file (a regular file of
//! this account) with the marker text, or one whose identity the set's lock file of this
//! library records (made by a change killed before its marker was written whole, or left
//! by a removal killed after its marker went). An empty folder or a partial marker alone
//! proves nothing: a user may have made either.
Staging stagingState(const QString& work, QString* why = nullptr)
{
    struct stat info
    {
    };
    if (!lstatOf(work, info))
        return Staging::None;
    const auto foreign = [&](const QString& reason) {
        if (why)
            *why = reason;
        return Staging::Foreign;
    };
    const QString set = SetOfStagingName(work);
    if (set.isEmpty())
        return foreign(QStringLiteral("not at a staging name of a set"));
    if (!S_ISDIR(info.st_mode))
        return foreign(QStringLiteral("not a folder"));
    if (info.st_uid != geteuid())
        return foreign(QStringLiteral("owned by another account"));
    if ((info.st_mode & 0077) != 0)
        return foreign(QStringLiteral("open to other accounts"));
    const QString marker = work + QLatin1Char('/') + MarkerName;
    const int descriptor = open(native(marker).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor >= 0)
    {
        struct stat markerInfo
        {
        };
        char text[64] = {};
        const bool regular = fstat(descriptor, &markerInfo) == 0 && S_ISREG(markerInfo.st_mode) &&
                             markerInfo.st_uid == geteuid() && markerInfo.st_size <= MarkerText.size();
        const qint64 got = regular ? ::read(descriptor, text, sizeof text) : -1;
        close(descriptor);
        if (got == MarkerText.size() && QByteArray(text, int(got)) == MarkerText)
            return Staging::Ours;
    }
    const bool asMade = (info.st_mode & 07777) == 0 &&
                        QDir(work).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (Detail::stagingRecorded(set, work, quint64(info.st_dev), quint64(info.st_ino), asMade))
        return Staging::Ours;
    return foreign(QStringLiteral("no staging folder of this library"));
}

//! Makes a staging folder of the set exclusively, with its marker, at the first of its
//! staging names at which nothing is; returns it. Its identity goes into the set's lock
//! file before the marker is written.
QString makeStaging(const QString& setFolder)
{
    const QStringList names = SetStagingNames(setFolder);
    for (const QString& work : names)
    {
        if (exists(work))
            continue;
        // The folder is made with mode 0 under a mark in the lock, and recorded with its
        // identity before it is opened to its owner: a kill at any point leaves a folder that
        // the settle can prove this library's.
        step("record");
        Detail::recordStaging(setFolder, work, 0, 0);
        step("mkdir");
        if (mkdir(native(work).constData(), 0) != 0)
        {
            const int code = errno;
            Detail::forgetStaging(setFolder, work);
            if (code == EEXIST)
                continue;
            fail(QStringLiteral("set can't be changed: %1 can't be made (%2)").arg(work, systemText(code)), work, code);
        }
        struct stat info
        {
        };
        step("record");
        if (lstatOf(work, info))
            Detail::recordStaging(setFolder, work, quint64(info.st_dev), quint64(info.st_ino));
        step("chmod");
        chmod(native(work).constData(), 0700);
        const QString marker = work + QLatin1Char('/') + MarkerName;
        step("journal");
        const int descriptor =
            open(native(marker).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const bool written = descriptor >= 0 &&
                             write(descriptor, MarkerText.constData(), MarkerText.size()) == MarkerText.size() &&
                             fsync(descriptor) == 0;
        const int code = errno;
        if (descriptor >= 0)
            close(descriptor);
        if (!written)
        {
            unlink(native(marker).constData());
            if (rmdir(native(work).constData()) == 0)
                Detail::forgetStaging(setFolder, work);
            fail(QStringLiteral("set can't be changed: %1 can't be made (%2)").arg(marker, systemText(code)), work,
                 code);
        }
        syncFolder(work);
        syncFolder(parentOf(work));
        return work;
    }
    fail(QStringLiteral("set can't be changed: every staging name of the set is taken by an entry that is not a "
                        "staging folder of this library, or one that could not be settled (%1; they are kept)")
             .arg(Detail::namesText(names)),
         names.value(0), EEXIST);
}

//! Whether an absolute path is one of the set's own entries or inside one of the staging
//! folders (null: inside any of the set's staging names).
bool derivedFrom(const QString& path, const QString& setFolder, const QStringList* staging = nullptr)
{
    if (!path.startsWith(QLatin1Char('/')) || QDir::cleanPath(path) != path)
        return false;
    if (path == setFolder || path == setFolder + QStringLiteral(".set") ||
        path == setFolder + QStringLiteral(".hidden") || path == setFolder + QStringLiteral(".originalSetName") ||
        path.startsWith(setFolder + QLatin1Char('/')))
        return true;
    // Inside one of the set's staging names, told by the name rule (no look at the disk).
    const QString parent = parentOf(setFolder);
    const QString prefix = parent.endsWith(QLatin1Char('/')) ? parent : parent + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return false;
    const qsizetype end = path.indexOf(QLatin1Char('/'), prefix.size());
    if (end < 0 || end + 1 >= path.size())
        return false;
    const QString work = path.left(end);
    return SetOfStagingName(work) == setFolder && (!staging || staging->contains(work));
}

QByteArray serialise(const QString& id, const QStringList& sets, const std::vector<SetJournal::Step>& steps,
                     bool forward)
{
    QJsonArray list;
    for (const SetJournal::Step& entry : steps)
    {
        QJsonObject object;
        object.insert(QStringLiteral("kind"), entry.kind);
        object.insert(QStringLiteral("from"), entry.from);
        object.insert(QStringLiteral("to"), entry.to);
        object.insert(QStringLiteral("device"), QString::number(entry.device));
        object.insert(QStringLiteral("inode"), QString::number(entry.inode));
        object.insert(QStringLiteral("detail"), entry.detail);
        list.append(object);
    }
    QJsonObject content;
    content.insert(QStringLiteral("format"), JournalFormat);
    content.insert(QStringLiteral("version"), JournalVersion);
    content.insert(QStringLiteral("id"), id);
    content.insert(QStringLiteral("sets"), QJsonArray::fromStringList(sets));
    content.insert(QStringLiteral("forward"), forward);
    content.insert(QStringLiteral("steps"), list);
    return QJsonDocument(content).toJson(QJsonDocument::Compact);
}

struct Parsed
{
    QString id;
    QStringList sets;
    std::vector<SetJournal::Step> steps;
    bool forward = false;
};

//! The journal of a staging folder of this library: false (with the reason) for one that
//! is not a regular file of this account in this library's format.
bool parse(const QString& work, Parsed& journal, QString& why)
{
    const QString path = work + QLatin1Char('/') + JournalName;
    const int descriptor = open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
    {
        why = QStringLiteral("its journal can't be read");
        return false;
    }
    struct stat info
    {
    };
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        info.st_size > 64 * 1024 * 1024)
    {
        close(descriptor);
        why = QStringLiteral("its journal is not a file of this account");
        return false;
    }
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    {
        close(descriptor);
        why = QStringLiteral("its journal can't be read");
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    why = QStringLiteral("its journal is not one of this library");
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject content = document.object();
    if (content.value(QStringLiteral("format")).toString() != JournalFormat ||
        content.value(QStringLiteral("version")).toInt() != JournalVersion ||
        !content.value(QStringLiteral("id")).isString() || !content.value(QStringLiteral("sets")).isArray() ||
        !content.value(QStringLiteral("steps")).isArray() || !content.value(QStringLiteral("forward")).isBool())
        return false;
    journal.id = content.value(QStringLiteral("id")).toString();
    journal.forward = content.value(QStringLiteral("forward")).toBool();
    for (const QJsonValue& set : content.value(QStringLiteral("sets")).toArray())
    {
        if (!set.isString())
            return false;
        journal.sets.append(set.toString());
    }
    for (const QJsonValue& value : content.value(QStringLiteral("steps")).toArray())
    {
        const QJsonObject object = value.toObject();
        SetJournal::Step entry;
        entry.kind = object.value(QStringLiteral("kind")).toString();
        entry.from = object.value(QStringLiteral("from")).toString();
        entry.to = object.value(QStringLiteral("to")).toString();
        entry.detail = object.value(QStringLiteral("detail")).toString();
        bool deviceRead = false;
        bool inodeRead = false;
        entry.device = object.value(QStringLiteral("device")).toString().toULongLong(&deviceRead);
        entry.inode = object.value(QStringLiteral("inode")).toString().toULongLong(&inodeRead);
        if (!deviceRead || !inodeRead)
            return false;
        if (entry.kind != QLatin1String("rename") && entry.kind != QLatin1String("link") &&
            entry.kind != QLatin1String("copying") && entry.kind != QLatin1String("drop"))
            return false;
        journal.steps.push_back(entry);
    }
    return true;
}

//! The identity of an entry: its device and inode, and for an entry that is not a folder
//! its size and modification time too (a file deleted and made anew may get the inode
//! number back; a folder's time changes with its entries).
QString identityOf(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return QString();
    return QStringLiteral("%1:%2.%3")
        .arg(qint64(info.st_size))
        .arg(qint64(info.st_mtim.tv_sec))
        .arg(qint64(info.st_mtim.tv_nsec));
}

bool hasIdentity(const QString& path, const SetJournal::Step& entry)
{
    struct stat info
    {
    };
    return lstatOf(path, info) && quint64(info.st_dev) == entry.device && quint64(info.st_ino) == entry.inode &&
           identityOf(info) == entry.detail;
}

bool isLinkWithText(const QString& path, const QString& text)
{
    struct stat info
    {
    };
    if (!lstatOf(path, info) || !S_ISLNK(info.st_mode))
        return false;
    char buffer[4096];
    const ssize_t size = readlink(native(path).constData(), buffer, sizeof buffer);
    return size >= 0 && QFile::decodeName(QByteArray(buffer, int(size))) == text;
}

//! Whether the path lies inside a staging folder of this library of a set.
bool insideStaging(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || QDir::cleanPath(path) != path)
        return false;
    for (QString folder = QFileInfo(path).absolutePath(); folder.size() > 1; folder = QFileInfo(folder).absolutePath())
    {
        if (!SetOfStagingName(folder).isEmpty() && stagingState(folder) == Staging::Ours)
            return true;
    }
    return false;
}

struct Undo
{
    QString path;
    int code;
};

//! Undoes the steps in reverse, each only where what it made is still there as it made it;
//! returns the first step that could not be undone.
std::vector<Undo> undo(const std::vector<SetJournal::Step>& steps, const std::function<bool(const QString&)>& mayTouch)
{
    std::vector<Undo> failures;
    for (auto entry = steps.crbegin(); entry != steps.crend(); ++entry)
    {
        if (entry->kind == QLatin1String("rename"))
        {
            if (!mayTouch(entry->from) || !mayTouch(entry->to) || !hasIdentity(entry->to, *entry))
                continue;
            if (exists(entry->from))
            {
                failures.push_back({entry->from, EEXIST});
                continue;
            }
            try
            {
                step("rename");
                RenameNoReplace(entry->to, entry->from);
            }
            catch (const SetReplaceError& error)
            {
                failures.push_back({entry->to, error.systemError()});
            }
        }
        else if (entry->kind == QLatin1String("link"))
        {
            if (mayTouch(entry->to) && isLinkWithText(entry->to, entry->from))
            {
                step("unlink");
                unlink(native(entry->to).constData());
            }
        }
        else if (entry->kind == QLatin1String("copying"))
        {
            // A copy is made only inside the change's own staging folder, which this
            // library made exclusively: what is there is the copy. Anything at a path
            // outside may be a user's entry made after the kill, and is kept.
            if (mayTouch(entry->to) && insideStaging(entry->to))
                removeTree(entry->to);
            else if (exists(entry->to))
                logKept(entry->to, QStringLiteral("a copy was journaled at this path outside the change's staging "
                                                  "folder; it is not removed"));
        }
    }
    return failures;
}

[[noreturn]] void failUndo(const Undo& failure, const QString& work)
{
    fail(QStringLiteral("a change of the set stopped by a kill or an error can't be undone: %1 can't be put back "
                        "(%2); nothing was deleted, the journal in %3 is kept")
             .arg(failure.path,
                  failure.code == EEXIST ? QStringLiteral("an entry is in the way") : systemText(failure.code), work),
         work, failure.code);
}

void finishForward(const std::vector<SetJournal::Step>& steps, const std::function<bool(const QString&)>& mayTouch)
{
    for (const SetJournal::Step& entry : steps)
        if (entry.kind == QLatin1String("drop") && mayTouch(entry.to))
            removeTree(entry.to);
}

//! Removes staging folders, each with its journal first, so that a kill while one is
//! removed leaves a folder without a journal, which the settle removes. The folders beside
//! a set that is there go last (after a move, the target's; after an undone move, the
//! source's): while the others are removed their journal still names the change, so that
//! the next call on the set, wherever the change left it, finds a half-removed folder of
//! the other name (ours, without a journal) and removes it with its own. A kill leaves
//! nothing that only a call on a name without a set would remove.
void removeStaging(const QStringList& folders) noexcept
{
    const auto setThere = [](const QString& work) {
        const QString set = SetOfStagingName(work);
        return !set.isEmpty() && (exists(set) || exists(set + QStringLiteral(".set")));
    };
    QStringList order;
    for (const QString& work : folders)
        if (!setThere(work))
            order.append(work);
    for (const QString& work : folders)
        if (!order.contains(work))
            order.append(work);
    for (const QString& work : order)
    {
        if (exists(work + QLatin1Char('/') + JournalName))
        {
            step("unlink");
            unlink(native(work + QLatin1Char('/') + JournalName).constData());
        }
        removeStagingFolder(work);
    }
}
} // namespace

void RenameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return;
    int code = errno;
    if (code == EINVAL || code == ENOSYS || code == ENOTSUP)
    {
        struct stat info
        {
        };
        if (lstat(source.constData(), &info) != 0)
            code = errno;
        else if (!S_ISDIR(info.st_mode))
        {
            // A new name made by link() never replaces an entry; the old name goes after.
            if (link(source.constData(), target.constData()) == 0)
            {
                unlink(source.constData());
                return;
            }
            code = errno;
        }
        else if (lstat(target.constData(), &info) == 0)
            code = EEXIST;
        else if (rename(source.constData(), target.constData()) == 0)
            return;
        else
            code = errno;
    }
    if (code == EEXIST || code == ENOTEMPTY)
        fail(QStringLiteral("%1 can't be moved to %2: an entry is there (it is kept)").arg(from, to), to, EEXIST);
    fail(QStringLiteral("%1 can't be moved to %2 (%3)").arg(from, to, systemText(code)), to, code);
}

void SetSetFileStepHook(SetFileStepHook hook)
{
    fileStepHook.store(hook);
    fileSteps.store(0);
}

namespace
{
//! How many names of one kind a set has at most beyond the entries that are at them: a
//! bound only against a folder that some program fills with look-alike names without end.
//! An entry at a name (a user's, a link another account planted) moves the bound on by one,
//! so that only names this library itself would make reach it.
constexpr qsizetype NameCeiling = 1000;
//! The most digits of a name's number (no number that long is ever reached).
constexpr qsizetype LongestNumber = 9;

enum class NameKind
{
    Staging,
    Lock
};

//! ".<name>.writing" of the set at the real folder, as the folder's entries spell it.
QByteArray nameStem(const QString& setFolder)
{
    return '.' + native(baseOf(setFolder)) + QByteArrayLiteral(".writing");
}

//! The number of the name (the first is 0) when the entry of the set's folder is one of
//! the set's names of the kind: ".<name>.writing" and ".<name>.writing.<n>" for staging,
//! ".<name>.writing.lock" and ".<name>.writing.lck<n>" for locks (n from 1, no leading
//! zero); -1 otherwise. Told by the name alone.
qsizetype nameIndex(const QByteArray& entry, const QByteArray& stem, NameKind kind)
{
    if (!entry.startsWith(stem))
        return -1;
    const QByteArray rest = entry.mid(stem.size());
    const QByteArray first = kind == NameKind::Staging ? QByteArray() : QByteArrayLiteral(".lock");
    const QByteArray next = kind == NameKind::Staging ? QByteArrayLiteral(".") : QByteArrayLiteral(".lck");
    if (rest == first)
        return 0;
    if (!rest.startsWith(next))
        return -1;
    const QByteArray number = rest.mid(next.size());
    if (number.isEmpty() || number.size() > LongestNumber || number.front() == '0')
        return -1;
    qsizetype index = 0;
    for (const char digit : number)
    {
        if (digit < '0' || digit > '9')
            return -1;
        index = index * 10 + (digit - '0');
    }
    return index;
}

QString nameAt(const QString& setFolder, NameKind kind, qsizetype index)
{
    const QString stem =
        parentOf(setFolder) + QLatin1Char('/') + QLatin1Char('.') + baseOf(setFolder) + QStringLiteral(".writing");
    if (kind == NameKind::Staging)
        return index == 0 ? stem : stem + QLatin1Char('.') + QString::number(index);
    return index == 0 ? stem + QStringLiteral(".lock") : stem + QStringLiteral(".lck") + QString::number(index);
}

//! Whether the name of the kind with the number is one the file system takes (at most
//! NAME_MAX bytes): a longer one is never tried, since no entry can be at it.
bool nameFits(const QString& setFolder, NameKind kind, qsizetype index)
{
    return native(QFileInfo(nameAt(setFolder, kind, index)).fileName()).size() <= NAME_MAX;
}

struct Listed
{
    qsizetype highest = -1; //!< the highest number there, -1 for none, -2 when not listed
    qsizetype count = 0;    //!< how many names of the kind are there
};

//! The names of the kind that are in the set's folder, by one listing of the folder.
Listed listNames(const QString& setFolder, NameKind kind)
{
    Listed listed;
    DIR* directory = opendir(native(parentOf(setFolder)).constData());
    if (directory == nullptr)
    {
        listed.highest = -2;
        return listed;
    }
    const QByteArray stem = nameStem(setFolder);
    while (const dirent* entry = readdir(directory))
    {
        // Most entries differ in their first bytes: the name rule looks at few of them.
        if (std::strncmp(entry->d_name, stem.constData(), std::size_t(stem.size())) != 0)
            continue;
        const qsizetype index = nameIndex(QByteArray(entry->d_name), stem, kind);
        if (index < 0)
            continue;
        listed.highest = std::max(listed.highest, index);
        ++listed.count;
    }
    closedir(directory);
    return listed;
}

//! The names of one kind: the first four always (the ones every call looks at), and every
//! later name up to the one after the highest that is there (gaps included, where a user
//! removed an entry between), up to the ceiling (NameCeiling names more than are there). A
//! name past the fourth is made only while the four before are taken, so the folder is
//! listed for them only when one of the second to fourth names is there (or always, where
//! the caller asks: the check that a lock has one holder and the settle under the lock): a
//! call on a set in a large folder makes a handful of lstats otherwise. Where the folder
//! can't be listed, names are looked at one after the other as long as the one before is
//! there. A name longer than the file system takes ends the list.
QStringList setNames(const QString& setFolder, NameKind kind, bool list)
{
    QStringList names;
    for (qsizetype index = 0; index < 4 && nameFits(setFolder, kind, index); ++index)
        names.append(nameAt(setFolder, kind, index));
    // A later name is longer still: where the fourth does not fit, none after it does.
    if (names.size() < 4)
        return names;
    if (!list)
        list = std::any_of(names.cbegin() + 1, names.cend(), [](const QString& name) { return exists(name); });
    if (!list)
        return names;
    const Listed listed = listNames(setFolder, kind);
    if (listed.highest == -2)
    {
        for (qsizetype index = 4; index < NameCeiling && exists(names.back()) && nameFits(setFolder, kind, index);
             ++index)
            names.append(nameAt(setFolder, kind, index));
        return names;
    }
    const qsizetype ceiling = NameCeiling + listed.count;
    for (qsizetype index = 4; index < ceiling && index <= listed.highest + 1 && nameFits(setFolder, kind, index);
         ++index)
        names.append(nameAt(setFolder, kind, index));
    return names;
}
} // namespace

QStringList SetStagingNames(const QString& setFolder)
{
    return setNames(setFolder, NameKind::Staging, false);
}

QStringList SetLockNames(const QString& setFolder)
{
    return setNames(setFolder, NameKind::Lock, false);
}

namespace Detail
{
QStringList stagingNamesListed(const QString& setFolder)
{
    return setNames(setFolder, NameKind::Staging, true);
}

QStringList lockNamesListed(const QString& setFolder)
{
    return setNames(setFolder, NameKind::Lock, true);
}

bool lockNameFits(const QString& setFolder, qsizetype index)
{
    return nameFits(setFolder, NameKind::Lock, index);
}

QStringList firstStagingAndLockNames(const QString& setFolder)
{
    QStringList names;
    for (const NameKind kind : {NameKind::Staging, NameKind::Lock})
        for (qsizetype index = 0; index < 4; ++index)
            names.append(nameAt(setFolder, kind, index));
    return names;
}

QString namesText(const QStringList& names)
{
    if (names.size() <= 2)
        return names.join(QStringLiteral(", "));
    return QStringLiteral("%1 names from %2 to %3").arg(names.size()).arg(names.front(), names.back());
}
} // namespace Detail

namespace
{
//! The set whose name of the kind the path is (its folder), or empty.
QString setOfName(const QString& path, NameKind kind)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype end = name.lastIndexOf(QStringLiteral(".writing"));
    if (!name.startsWith(QLatin1Char('.')) || end <= 1)
        return QString();
    const QString set = info.absolutePath() + QLatin1Char('/') + name.mid(1, end - 1);
    return nameIndex(native(name), nameStem(set), kind) >= 0 ? set : QString();
}
} // namespace

QString SetOfStagingName(const QString& path)
{
    return setOfName(path, NameKind::Staging);
}

QString SetOfLockName(const QString& path)
{
    return setOfName(path, NameKind::Lock);
}

QString SetStagingFolder(const QString& setFolder)
{
    const QStringList names = SetStagingNames(setFolder);
    for (const QString& work : names)
        if (stagingState(work) == Staging::Ours)
            return work;
    for (const QString& work : names)
        if (!exists(work))
            return work;
    return names.value(0);
}

bool SetHasStaging(const QString& setFolder)
{
    const QStringList names = SetStagingNames(setFolder);
    return std::any_of(names.cbegin(), names.cend(), [](const QString& work) { return exists(work); });
}

bool IsOwnSetStaging(const QString& work)
{
    return stagingState(work) == Staging::Ours;
}

QString MakeSetStagingFolder(const QString& setFolder)
{
    const QString work = makeStaging(setFolder);
    step("mkdir");
    if (mkdir(native(work + QStringLiteral("/new")).constData(), 0700) != 0)
    {
        const int code = errno;
        removeStagingFolder(work);
        fail(QStringLiteral("set can't be created: %1 can't be made (%2)")
                 .arg(work + QStringLiteral("/new"), systemText(code)),
             setFolder, code);
    }
    return work;
}

void RemoveSetStaging(const QString& work) noexcept
{
    if (stagingState(work) == Staging::Ours && !exists(work + QLatin1Char('/') + JournalName))
        removeStagingFolder(work);
}

namespace
{
//! Settles the staging folder `work` of this library of the set.
void settleStaging(const QString& setFolder, const QString& work)
{
    QString why;
    if (!exists(work + QLatin1Char('/') + JournalName))
    {
        // Stopped before its first step: only what the change made itself is there.
        removeStagingFolder(work);
        return;
    }
    Parsed journal;
    if (!parse(work, journal, why))
    {
        logKept(work, why);
        return;
    }
    if (!journal.sets.contains(setFolder))
    {
        logKept(work, QStringLiteral("its journal is not one of the set %1").arg(setFolder));
        return;
    }
    // The other sets of the change count only where their staging folder holds the same
    // change; a set whose staging folder is gone was settled already and is not touched.
    QStringList verified{setFolder};
    QStringList folders{work};
    std::vector<std::unique_ptr<SetReplaceLock>> locks;
    // The other set's lock, unless a door of this thread holds it: false while another
    // call holds it (a change whose call still runs is left to it).
    const auto lockOther = [&locks](const QString& other) {
        if (SetDoorHeldByThisThread(other))
            return true;
        auto lock = std::make_unique<SetReplaceLock>(other);
        try
        {
            if (!lock->acquire(false))
                return false;
        }
        catch (const SetReplaceError&)
        {
            return false;
        }
        locks.push_back(std::move(lock));
        return true;
    };
    for (const QString& other : journal.sets)
    {
        if (other == setFolder)
            continue;
        // The other set's staging folders of this library: the one that holds the same
        // change, else one without a journal. Every journal of a change is written before
        // its first step and removed only after its last: a staging folder of this
        // library's without one belongs to a change stopped before its first step, or one
        // whose end removed it already. None of the other set's entries is touched then;
        // its staging folder goes with this one. A set with none was settled already and
        // is not touched.
        QString same;
        QString unjournaled;
        QString different;
        Parsed otherJournal;
        // Every staging name of the other set that is there, past a gap too: the settle
        // holds this set's lock and lists the folder once.
        for (const QString& otherWork : Detail::stagingNamesListed(other))
        {
            if (stagingState(otherWork) != Staging::Ours)
                continue;
            if (!exists(otherWork + QLatin1Char('/') + JournalName))
            {
                if (unjournaled.isEmpty())
                    unjournaled = otherWork;
                continue;
            }
            Parsed candidate;
            QString otherWhy;
            if (same.isEmpty() && parse(otherWork, candidate, otherWhy) && candidate.id == journal.id &&
                candidate.sets.contains(setFolder))
            {
                same = otherWork;
                otherJournal = candidate;
            }
            else if (different.isEmpty())
                different = otherWork;
        }
        if (same.isEmpty() && unjournaled.isEmpty())
        {
            if (different.isEmpty())
            {
                // Settled already, or its staging folder removed by the end of the change
                // before the kill: the lock file the killed call held there goes with the
                // other set's lock taken and given back (a lock held by a running call is
                // left to it).
                const QStringList otherLocks = Detail::lockNamesListed(other);
                if (std::any_of(otherLocks.cbegin(), otherLocks.cend(),
                                [](const QString& lock) { return IsSetLockFile(lock); }))
                    lockOther(other);
                continue;
            }
            logKept(work, QStringLiteral("its journal names the set %1, whose staging folder does not hold the same "
                                         "change")
                              .arg(other));
            return;
        }
        // The change's own call is over: it ends its journals before it lets go of its
        // locks, and this call holds this set's. Another call holds the other set's lock
        // (one on that set alone, or a settle of it): the change can't be settled now, and
        // nothing may go on at this set until it is.
        if (!lockOther(other))
            throw SetSettleBlocked(setFolder, other);
        if (same.isEmpty())
        {
            folders.append(unjournaled);
            continue;
        }
        // The journals of one change are written one after the other: a kill between two
        // writes leaves one a step ahead. The change is forward once any of them says so
        // (the mark follows the last step), and the longer list of steps holds every step
        // that may have been made.
        journal.forward = journal.forward || otherJournal.forward;
        if (otherJournal.steps.size() > journal.steps.size())
            journal.steps = otherJournal.steps;
        verified.append(other);
        folders.append(same);
    }
    const auto mayTouch = [&verified, &folders](const QString& path) {
        return std::any_of(verified.cbegin(), verified.cend(),
                           [&](const QString& set) { return derivedFrom(path, set, &folders); });
    };
    for (const SetJournal::Step& entry : journal.steps)
    {
        // An entry of a set whose staging folder is gone is skipped (settled already);
        // one that belongs to none of the sets makes the journal none of this library's.
        const auto ofAnySet = [&journal](const QString& path) {
            return std::any_of(journal.sets.cbegin(), journal.sets.cend(),
                               [&path](const QString& set) { return derivedFrom(path, set); });
        };
        const bool known =
            entry.kind == QLatin1String("rename") ? ofAnySet(entry.from) && ofAnySet(entry.to) : ofAnySet(entry.to);
        if (!known)
        {
            logKept(work, QStringLiteral("its journal names %1, which is none of its sets' entries").arg(entry.to));
            return;
        }
    }
    if (journal.forward)
    {
        finishForward(journal.steps, mayTouch);
        removeStaging(folders);
        return;
    }
    const std::vector<Undo> failures = undo(journal.steps, mayTouch);
    if (!failures.empty())
        failUndo(failures.front(), work);
    removeStaging(folders);
}

//! Settles the other sets of a change of several sets that a killed call left, as the
//! lock of the set (which the caller holds) records them: each under its own lock, taken
//! without waiting (a set that a running call holds is that call's to settle), so that
//! what the change left at the other names (staging folders, lock files) goes whichever
//! name the next call uses. A set that a lock of this thread holds is its call's own.
void settlePartners(const QString& setFolder)
{
    for (const QString& partner : Detail::recordedPartners(setFolder))
    {
        if (SetLockHeldByThisThread(partner) || SetDoorHeldByThisThread(partner))
            continue;
        try
        {
            // A set whose lock can't be taken here (its folder gone or closed to this
            // account) has nothing of the change this account could settle.
            SetReplaceLock lock(partner);
            bool locked = false;
            try
            {
                locked = lock.acquire(false);
            }
            catch (const SetReplaceError&)
            {
                Detail::forgetPartner(setFolder, partner);
                continue;
            }
            if (!locked)
                continue;
            SettleSetStaging(partner);
            lock.release();
            Detail::forgetPartner(setFolder, partner);
        }
        catch (const std::exception& error)
        {
            // What is left there stays for a call on that set; this set is settled.
            SetLogger::instance().write(QStringLiteral("What a stopped change left at %1 is not settled from %2.")
                                            .arg(partner, setFolder));
            logCaughtException(error);
        }
    }
}
} // namespace

void SettleSetStaging(const QString& setFolder)
{
    // Every staging name that is there, past a gap too: the folder is listed once.
    for (const QString& work : Detail::stagingNamesListed(setFolder))
    {
        QString why;
        const Staging state = stagingState(work, &why);
        if (state == Staging::None)
            continue;
        if (state == Staging::Foreign)
        {
            logKept(work, why + QStringLiteral("; the set is read and written without it"));
            continue;
        }
        settleStaging(setFolder, work);
    }
    settlePartners(setFolder);
}

SetJournal::SetJournal(SetDoor& door)
{
    if (door.access() != SetAccess::Change)
        fail(QStringLiteral("a change of a set needs the set's lock"), door.count() > 0 ? door.path(0) : QString(),
             EPERM);
    QStringList sets;
    for (int i = 0; i < door.count(); ++i)
        if (!sets.contains(door.path(i)))
            sets.append(door.path(i));
    begin(sets);
}

SetJournal::SetJournal(const QString& setFolder)
{
    begin({setFolder});
}

SetJournal::SetJournal(const QString& setFolder, const QString& work)
{
    begin({setFolder}, work);
}

SetJournal::~SetJournal() = default;

void SetJournal::begin(const QStringList& setFolders, const QString& made)
{
    m_sets = setFolders;
    // Each set's lock names the others before anything is made at them: the settle finds
    // the change from every name.
    if (setFolders.size() > 1)
        for (const QString& set : setFolders)
            Detail::recordPartners(set, setFolders);
    m_id = QString::number(QRandomGenerator::system()->generate64(), 16);
    try
    {
        for (const QString& set : setFolders)
        {
            // The staging folder that this library made for the call and that holds no
            // journal yet (the replacement of a set writes its new set there first).
            if (!made.isEmpty() && set == setFolders.front() && SetStagingNames(set).contains(made) &&
                stagingState(made) == Staging::Ours && exists(made + QLatin1Char('/') + MarkerName) &&
                !exists(made + QLatin1Char('/') + JournalName))
            {
                m_staging.append(made);
                continue;
            }
            m_staging.append(makeStaging(set));
        }
        write();
    }
    catch (...)
    {
        removeStaging(m_staging);
        m_staging.clear();
        throw;
    }
}

void SetJournal::write()
{
    const QByteArray text = serialise(m_id, m_sets, m_steps, m_forward);
    for (const QString& work : m_staging)
    {
        step("journal");
        try
        {
            RTE::writeFileSafely(work + QLatin1Char('/') + JournalName, text);
        }
        catch (const RTE::FileWriteError& error)
        {
            // The system's number of the failure (ENOSPC for a full disk), EIO when it has none.
            const auto* numbered = dynamic_cast<const RTE::SystemErrorNumber*>(&error);
            const int code = numbered != nullptr && numbered->systemError() != 0 ? numbered->systemError() : EIO;
            fail(QStringLiteral("the journal of a change of the set can't be written: %1").arg(error.message()), work,
                 code);
        }
        syncFolder(work);
    }
}

void SetJournal::rename(const QString& from, const QString& to)
{
    struct stat info
    {
    };
    if (!lstatOf(from, info))
    {
        const int code = errno;
        fail(QStringLiteral("%1 can't be moved to %2 (%3)").arg(from, to, systemText(code)), from, code);
    }
    m_steps.push_back(
        {QStringLiteral("rename"), from, to, quint64(info.st_dev), quint64(info.st_ino), identityOf(info)});
    write();
    step("rename");
    RenameNoReplace(from, to);
}

void SetJournal::renameAll(const std::vector<std::pair<QString, QString>>& renames,
                           const std::function<void(int)>& beforeEach)
{
    // Every rename is journaled before the first is made: one that is not made yet has no
    // entry of its identity at its target, which the settle leaves alone. An entry that a
    // rename of the list makes is moved on under the identity it had before.
    const std::size_t first = m_steps.size();
    for (const auto& [from, to] : renames)
    {
        struct stat info
        {
        };
        quint64 device = 0;
        quint64 inode = 0;
        QString detail;
        if (lstatOf(from, info))
        {
            device = quint64(info.st_dev);
            inode = quint64(info.st_ino);
            detail = identityOf(info);
        }
        else
        {
            bool found = false;
            for (std::size_t i = m_steps.size(); i > first && !found; --i)
            {
                if (m_steps[i - 1].to == from)
                {
                    device = m_steps[i - 1].device;
                    inode = m_steps[i - 1].inode;
                    detail = m_steps[i - 1].detail;
                    found = true;
                }
            }
            if (!found)
            {
                const int code = errno;
                m_steps.resize(first);
                fail(QStringLiteral("%1 can't be moved to %2 (%3)").arg(from, to, systemText(code)), from, code);
            }
        }
        m_steps.push_back({QStringLiteral("rename"), from, to, device, inode, detail});
    }
    write();
    int number = 0;
    for (const auto& [from, to] : renames)
    {
        if (beforeEach)
            beforeEach(++number);
        step("rename");
        RenameNoReplace(from, to);
    }
}

void SetJournal::makeLink(const QString& at, const QString& text)
{
    m_steps.push_back({QStringLiteral("link"), text, at, 0, 0, {}});
    write();
    step("link");
    if (symlink(native(text).constData(), native(at).constData()) != 0)
    {
        const int code = errno;
        fail(QStringLiteral("the link %1 can't be made (%2)").arg(at, systemText(code)), at, code);
    }
}

QString SetJournal::scratch(const QString& what) const
{
    return m_staging.value(0) + QLatin1Char('/') + what;
}

QString SetJournal::scratchBeside(const QString& entry, const QString& what) const
{
    for (qsizetype i = 0; i < m_sets.size() && i < m_staging.size(); ++i)
        if (derivedFrom(entry, m_sets[i], &m_staging))
            return m_staging[i] + QLatin1Char('/') + what;
    return scratch(what);
}

void SetJournal::copying(const QString& to)
{
    if (!insideStaging(to))
        fail(QStringLiteral("a copy of a change is made inside its staging folder, not at %1").arg(to), to, EINVAL);
    m_steps.push_back({QStringLiteral("copying"), QString(), to, 0, 0, {}});
    write();
}

void SetJournal::copyComplete()
{
    forward();
}

void SetJournal::drop(const QString& path)
{
    m_steps.push_back({QStringLiteral("drop"), QString(), path, 0, 0, {}});
    write();
}

void SetJournal::forward()
{
    m_forward = true;
    write();
}

void SetJournal::end() noexcept
{
    if (m_ended)
        return;
    m_ended = true;
    try
    {
        if (!m_forward)
            forward();
        finishForward(m_steps, [this](const QString& path) {
            return std::any_of(m_sets.cbegin(), m_sets.cend(),
                               [&](const QString& set) { return derivedFrom(path, set, &m_staging); });
        });
    }
    catch (...)
    {
        // The journal stays marked (or not) for the settle.
        return;
    }
    removeStaging(m_staging);
}

void SetJournal::rollBack()
{
    if (m_ended)
        return;
    const std::vector<Undo> failures = undo(m_steps, [](const QString&) { return true; });
    if (!failures.empty())
        failUndo(failures.front(), m_staging.value(0));
    m_ended = true;
    removeStaging(m_staging);
}

void SetJournal::rollBackOrKeep() noexcept
{
    try
    {
        rollBack();
        end();
    }
    catch (const std::exception& error)
    {
        // The journal stays: the next call on either name settles it.
        logCaughtException(error);
    }
}

QString SetJournal::stagingFolder() const
{
    return m_staging.value(0);
}

SetJournal::SetJournal(SetDoor& door, const QStringList& alsoAt)
{
    if (door.access() != SetAccess::Change)
        fail(QStringLiteral("a change of a set needs the set's lock"), door.count() > 0 ? door.path(0) : QString(),
             EPERM);
    // The door's sets that it holds (a set in a folder that takes no changes has no
    // staging folder), then the other places of the change, each locked and settled.
    QStringList sets;
    for (int i = 0; i < door.count(); ++i)
        if (SetDoorHeldByThisThread(door.path(i)) && !sets.contains(door.path(i)))
            sets.append(door.path(i));
    for (const QString& place : alsoAt)
    {
        if (sets.contains(place))
            continue;
        if (!SetDoorHeldByThisThread(place) && !SetLockHeldByThisThread(place))
        {
            auto lock = std::make_unique<SetReplaceLock>(place);
            // Waiting here could wait for a call that waits for the door's locks.
            if (!lock->acquire(false))
                fail(QStringLiteral("set can't be changed: another call is changing %1").arg(place), place, EBUSY);
            m_locks.push_back(std::move(lock));
        }
        SettleSetStaging(place);
        sets.append(place);
    }
    if (sets.isEmpty())
        fail(QStringLiteral("set can't be changed: no folder of the change takes changes"), door.path(0), EACCES);
    begin(sets);
}
} // namespace SetApi
