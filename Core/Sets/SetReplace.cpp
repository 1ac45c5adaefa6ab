#include "Core/Sets/SetReplace.h"

#include "Core/Sets/SetOwnFiles.h"

#include "Core/Common/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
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
const QString JournalName = QStringLiteral("journal");

std::atomic<SetReplaceStepHook> stepHook{nullptr};

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

[[noreturn]] void fail(const QString& message, const QString& fileName, int code)
{
    RTE_THROW(SetReplaceError, message, fileName, code);
}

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

//! Removes a tree; links are removed, never followed.
void removeTree(const QString& path) noexcept
{
    try
    {
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isDir())
            QFile::remove(path);
        else
            QDir(path).removeRecursively();
    }
    catch (...)
    {
    }
}

void syncFolder(const QString& path)
{
    const int descriptor = open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    fsync(descriptor);
    close(descriptor);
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

QRegularExpression stagingNames(const QString& base)
{
    return QRegularExpression(
        QStringLiteral("^\\.%1\\.(writing|replaced)-[a-z0-9_]{8}$").arg(QRegularExpression::escape(base)));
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

struct Journal
{
    QStringList oldEntries;
    QStringList newEntries;
};

void writeJournal(const QString& work, const QString& base, const Journal& journal)
{
    QJsonObject content;
    content.insert(QStringLiteral("target"), base);
    content.insert(QStringLiteral("old"), QJsonArray::fromStringList(journal.oldEntries));
    content.insert(QStringLiteral("new"), QJsonArray::fromStringList(journal.newEntries));
    RTE::writeFileSafely(join(work, JournalName), QJsonDocument(content).toJson(QJsonDocument::Compact));
    syncFolder(work);
}

//! The journal of a staging folder; false without one. Throws for one that does not read
//! as the journal of a move of this set.
bool readJournal(const QString& work, const QString& base, Journal& journal)
{
    const QString path = join(work, JournalName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        if (!exists(path))
            return false;
        fail(QStringLiteral("the move of a set into place was stopped and its journal %1 can't be read (%2); "
                            "nothing was changed, the old set's files that are not at the set are kept in %3")
                 .arg(path, file.errorString(), work),
             work, EIO);
    }
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parsed);
    const auto refused = [&] {
        fail(QStringLiteral("the journal %1 does not describe a move of the set %2; nothing was changed, the "
                            "staging folder %3 is kept")
                 .arg(path, base, work),
             work, EIO);
    };
    if (parsed.error != QJsonParseError::NoError || !document.isObject())
        refused();
    const QJsonObject content = document.object();
    if (content.value(QStringLiteral("target")).toString() != base ||
        !content.value(QStringLiteral("target")).isString())
        refused();
    const auto entries = [&](const QString& key, QStringList& into) {
        const QJsonValue value = content.value(key);
        if (!value.isArray())
            refused();
        for (const QJsonValue& entry : value.toArray())
        {
            if (!entry.isString() || !validEntry(entry.toString(), base))
                refused();
            into.append(entry.toString());
        }
    };
    entries(QStringLiteral("old"), journal.oldEntries);
    entries(QStringLiteral("new"), journal.newEntries);
    return true;
}

//! Ends a move whose new set is in place: the staging folder, which holds the replaced
//! set's files, is renamed as done and removed.
void finish(const QString& work) noexcept
{
    const QFileInfo info(work);
    QString done =
        join(info.absolutePath(), info.fileName().replace(QStringLiteral(".writing-"), QStringLiteral(".replaced-")));
    // Removed where it is when it cannot be renamed: a staging folder none of whose new
    // entries is left settles as finished again, however much of it is gone.
    if (rename(native(work).constData(), native(done).constData()) != 0)
        done = work;
    removeTree(done);
}

struct Failure
{
    QString path;
    int code;
};

//! Moves the new set's entries that reached the set back to the staging folder and the
//! old set's entries back to the set, then removes the staging folder. An entry that
//! cannot be put back stays where it is, nothing is deleted, and SetReplaceError names
//! the staging folder that keeps it.
void rollBack(const QString& work, const Journal& journal)
{
    const QString parent = QFileInfo(work).absolutePath();
    std::vector<Failure> failures;
    for (auto entry = journal.newEntries.crbegin(); entry != journal.newEntries.crend(); ++entry)
    {
        const QString staged = join(work, QStringLiteral("new/") + *entry);
        const QString placed = join(parent, *entry);
        if (!exists(staged) && exists(placed) && rename(native(placed).constData(), native(staged).constData()) != 0)
            failures.push_back({placed, errno});
    }
    for (const QString& entry : journal.oldEntries)
    {
        const QString saved = join(work, QStringLiteral("old/") + entry);
        const QString placed = join(parent, entry);
        if (!exists(saved))
            continue;
        if (exists(placed))
            failures.push_back({placed, EEXIST});
        else if (rename(native(saved).constData(), native(placed).constData()) != 0)
            failures.push_back({placed, errno});
    }
    if (!failures.empty())
    {
        const Failure& first = failures.front();
        const QString reason = first.code == EEXIST ? QStringLiteral("in the way") : systemText(first.code);
        const QString more = failures.size() > 1 ? QStringLiteral(" and %1 more").arg(failures.size() - 1) : QString();
        fail(QStringLiteral("the set could not be put back as it was: %1 (%2)%3; nothing was deleted, the old "
                            "set's files that are not back are kept in %4 (the next call on the set tries again)")
                 .arg(first.path, reason, more, work),
             work, first.code != 0 ? first.code : EIO);
    }
    // Every entry is back: what is left (the unfinished new set) goes as after a finished
    // move, renamed first, so that a kill while it is removed never leaves a staging folder
    // without its journal that still holds the move's folders.
    finish(work);
}

// ---- Changes of sets made by several renames (SetChangeJournal) ----

const QString ChangeName = QStringLiteral("change");
const QString RenamedName = QStringLiteral("renamed");

struct Change
{
    QStringList sets;
    QStringList journals;
    std::vector<std::pair<QString, QString>> renames;
    QStringList drop;
    QStringList discard;
};

bool cleanAbsolute(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && QDir::cleanPath(path) == path && path != QLatin1String("/");
}

bool temporaryEntry(const QString& path)
{
    return cleanAbsolute(path) && QFileInfo(path).fileName().startsWith(QStringLiteral("_Temp"));
}

//! The change journal of a staging folder; throws for one that does not read as one
//! that names this staging folder.
Change readChange(const QString& work)
{
    const QString path = join(work, ChangeName);
    const auto refused = [&] {
        fail(QStringLiteral("the journal %1 does not describe a change of sets; nothing was changed, the staging "
                            "folder %2 is kept")
                 .arg(path, work),
             work, EIO);
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refused();
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isObject())
        refused();
    const QJsonObject content = document.object();
    const auto strings = [&](const QString& key, QStringList& into, bool (*valid)(const QString&)) {
        const QJsonValue value = content.value(key);
        if (!value.isArray())
            refused();
        for (const QJsonValue& entry : value.toArray())
        {
            if (!entry.isString() || !valid(entry.toString()))
                refused();
            into.append(entry.toString());
        }
    };
    Change change;
    strings(QStringLiteral("sets"), change.sets, cleanAbsolute);
    strings(QStringLiteral("journals"), change.journals, cleanAbsolute);
    strings(QStringLiteral("drop"), change.drop, temporaryEntry);
    strings(QStringLiteral("discard"), change.discard, temporaryEntry);
    const QJsonValue renames = content.value(QStringLiteral("renames"));
    if (!renames.isArray())
        refused();
    for (const QJsonValue& pair : renames.toArray())
    {
        const QJsonArray both = pair.toArray();
        if (!pair.isArray() || both.size() != 2 || !both[0].isString() || !both[1].isString() ||
            !cleanAbsolute(both[0].toString()) || !cleanAbsolute(both[1].toString()))
            refused();
        change.renames.emplace_back(both[0].toString(), both[1].toString());
    }
    // Every journal lies beside one of the sets, under that set's staging name; this one
    // is among them.
    bool self = false;
    for (const QString& journal : change.journals)
    {
        const QFileInfo info(journal);
        bool beside = false;
        for (const QString& set : change.sets)
        {
            const auto [parent, base] = split(set);
            beside = beside || (info.absolutePath() == parent && stagingNames(base).match(info.fileName()).hasMatch());
        }
        if (!beside)
            refused();
        self = self || journal == QFileInfo(work).absoluteFilePath();
    }
    if (!self)
        refused();
    // Every entry the journal names is one its call could name: the folder or parameter
    // file of one of the sets, a temporary "_Temp…" entry beside it, or an entry inside one
    // of those. Beside a set is its parent folder and, for a set whose folder is a link
    // (a copy merged into it works where the link leads), the folder the link leads into.
    // A journal that names anything else, outside the sets or up and away from them, is
    // none of this system's: the settle moves and deletes nothing for it.
    std::vector<std::pair<QString, QStringList>> places;
    for (const QString& set : change.sets)
    {
        const auto [parent, base] = split(set);
        places.push_back({parent, {base, base + QStringLiteral(".set")}});
        const QFileInfo folder(set);
        if (!folder.isSymLink())
            continue;
        const QFileInfo led(QDir::cleanPath(folder.symLinkTarget()));
        places.push_back({led.absolutePath(), {led.fileName()}});
        const QString canonicalParent = QFileInfo(led.absolutePath()).canonicalFilePath();
        if (!canonicalParent.isEmpty())
            places.push_back({canonicalParent, {led.fileName()}});
        const QFileInfo canonical(folder.canonicalFilePath());
        if (!folder.canonicalFilePath().isEmpty())
            places.push_back({canonical.absolutePath(), {canonical.fileName()}});
    }
    const auto named = [&places](const QString& path) {
        for (const auto& [root, names] : places)
        {
            const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
            if (!path.startsWith(prefix))
                continue;
            const QString first = path.mid(prefix.size()).section(QLatin1Char('/'), 0, 0);
            if (!first.isEmpty() && (names.contains(first) || first.startsWith(QStringLiteral("_Temp"))))
                return true;
        }
        return false;
    };
    for (const auto& [from, to] : change.renames)
        if (!named(from) || !named(to))
            refused();
    for (const QStringList* entries : {&change.drop, &change.discard})
        for (const QString& entry : *entries)
            if (!named(entry))
                refused();
    return change;
}

void removeJournals(const QStringList& journals) noexcept
{
    // The change files go first: a staging folder left without one is removed by the next
    // settle, and one that keeps its mark settles forward again.
    for (const QString& journal : journals)
        unlink(native(join(journal, ChangeName)).constData());
    for (const QString& journal : journals)
    {
        unlink(native(join(journal, RenamedName)).constData());
        rmdir(native(journal).constData());
    }
}

void settleChange(const QString& work, const QString& base)
{
    const Change change = readChange(work);
    // The other sets' locks too: a change whose call is still running is left alone.
    std::vector<std::unique_ptr<SetReplaceLock>> locks;
    for (const QString& set : change.sets)
    {
        if (split(set).second == base && split(set).first == QFileInfo(work).absolutePath())
            continue;
        auto lock = std::make_unique<SetReplaceLock>(set);
        try
        {
            if (!lock->acquire(false))
                return;
        }
        catch (const SetReplaceError&)
        {
            return;
        }
        locks.push_back(std::move(lock));
    }
    const bool marked = std::any_of(change.journals.cbegin(), change.journals.cend(),
                                    [](const QString& journal) { return exists(join(journal, RenamedName)); });
    if (marked)
    {
        for (const QString& entry : change.drop)
            if (exists(entry))
                removeTree(entry);
        removeJournals(change.journals);
        return;
    }
    std::vector<Failure> failures;
    for (auto step = change.renames.crbegin(); step != change.renames.crend(); ++step)
    {
        const auto& [from, to] = *step;
        if (!exists(to))
            continue;
        // Something new at the name a set was moved away from to be deleted: the set
        // stays under its temporary name and the journal with it.
        if (exists(from))
        {
            if (change.drop.contains(to))
                failures.push_back({from, EEXIST});
            continue;
        }
        if (rename(native(to).constData(), native(from).constData()) != 0)
            failures.push_back({to, errno});
    }
    if (!failures.empty())
        fail(
            QStringLiteral("a change of sets stopped by a kill could not be undone: %1 can't be moved back (%2); "
                           "nothing was deleted, the journal %3 is kept (the next call on the set tries again)")
                .arg(failures.front().path,
                     failures.front().code == EEXIST ? QStringLiteral("in the way") : systemText(failures.front().code),
                     work),
            work, failures.front().code);
    for (const QString& entry : change.discard)
    {
        if (exists(entry))
            removeTree(entry);
        // A file copy stopped by the kill is under the hidden name the copy writes to beside
        // its entry (".<name>.copying"); it is that entry's own unfinished part.
        const QFileInfo info(entry);
        const QByteArray partial =
            native(join(info.absolutePath(), QLatin1Char('.') + info.fileName() + QStringLiteral(".copying")));
        struct stat status
        {
        };
        if (lstat(partial.constData(), &status) == 0 && S_ISREG(status.st_mode))
            unlink(partial.constData());
    }
    removeJournals(change.journals);
}

//! Whether a staging folder without a journal holds only what a stopped replacement or
//! change leaves there: the unfinished new set ("new"), a change's mark, and a journal the
//! safe writer had not finished (under its temporary name). A folder holding anything else
//! is a user's folder of a like name, none of this system's.
bool onlyStagingEntries(const QString& work, const QString& base)
{
    // The move makes "old/<set name>" just before it writes its journal and moves nothing
    // there before: without a journal that folder is empty.
    const auto emptyOld = [&](const QString& old) {
        const QStringList inside = entriesOf(old);
        return inside.isEmpty() ||
               (inside == QStringList{base} && isFolder(join(old, base)) && entriesOf(join(old, base)).isEmpty());
    };
    static const QRegularExpression unfinished(QStringLiteral("^(journal|change)\\.[A-Za-z0-9]{6}$"));
    for (const QString& name : entriesOf(work))
    {
        struct stat info
        {
        };
        const bool folder = lstat(native(join(work, name)).constData(), &info) == 0 && S_ISDIR(info.st_mode);
        const bool file = !folder && S_ISREG(info.st_mode);
        if ((name == QLatin1String("new") && folder) ||
            (name == QLatin1String("old") && folder && emptyOld(join(work, name))) ||
            (file && (name == RenamedName || unfinished.match(name).hasMatch())))
            continue;
        return false;
    }
    return true;
}

void settle(const QString& work, const QString& base)
{
    // Only a real folder is a staging folder: a link of that name leads to someone's folder.
    struct stat info
    {
    };
    if (lstat(native(work).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    if (QFileInfo(work).fileName().startsWith(QLatin1Char('.') + base + QStringLiteral(".replaced-")))
    {
        removeTree(work);
        return;
    }
    if (exists(join(work, ChangeName)))
    {
        settleChange(work, base);
        return;
    }
    Journal journal;
    if (!readJournal(work, base, journal))
    {
        // Stopped before the move began: only the unfinished new set is there. A folder
        // that holds anything else only has the name of a staging folder and stays.
        if (onlyStagingEntries(work, base))
            removeTree(work);
        return;
    }
    const bool newLeft = std::any_of(journal.newEntries.cbegin(), journal.newEntries.cend(), [&](const QString& entry) {
        return exists(join(work, QStringLiteral("new/") + entry));
    });
    if (newLeft)
        rollBack(work, journal);
    else
        finish(work);
}

//! Whether a killed call may have left something beside the set: a staging folder, or
//! the lock file of a holder that was killed (a lock that is not held goes with the
//! settle).
bool hasLeftovers(const QString& parent, const QString& base)
{
    // Every set that is opened is looked for here: one pass over the parent's entries in
    // which only names that begin with "." + the set's name + "." are decoded and matched.
    const QByteArray prefix = native(QLatin1Char('.') + base + QLatin1Char('.'));
    DIR* directory = opendir(native(parent).constData());
    if (directory == nullptr)
        return false;
    const QRegularExpression names = stagingNames(base);
    const QString lock = QLatin1Char('.') + base + QStringLiteral(".writing.lock");
    bool found = false;
    while (const dirent* entry = readdir(directory))
    {
        if (std::strncmp(entry->d_name, prefix.constData(), static_cast<std::size_t>(prefix.size())) != 0)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (name == lock || names.match(name).hasMatch())
        {
            found = true;
            break;
        }
    }
    closedir(directory);
    return found;
}
} // namespace

SetReplaceError::SetReplaceError(const QString& message, const QString& fileName, int systemError)
    : RTE::FileError(message, fileName), m_systemError(systemError)
{
}

SetReplaceError::~SetReplaceError() = default;

SetReplaceLock::SetReplaceLock(const QString& setFolder)
{
    const auto [parent, base] = split(setFolder);
    m_path = join(parent, QLatin1Char('.') + base + QStringLiteral(".writing.lock"));
}

SetReplaceLock::~SetReplaceLock()
{
    release();
}

bool SetReplaceLock::acquire(bool wait)
{
    if (isHeld())
        return true;
    const QByteArray name = native(m_path);
    for (;;)
    {
        // Never through a link: a link of that name would have the lock made (and, once
        // released, the link deleted) where it leads, outside the set's folder.
        const int descriptor = open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (descriptor < 0)
        {
            const int code = errno;
            fail(QStringLiteral("set can't be created: %1 can't be made (%2)").arg(m_path, systemText(code)),
                 QFileInfo(m_path).absolutePath(), code);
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
        if (fstat(descriptor, &held) == 0 && stat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
        {
            m_descriptor = descriptor;
            return true;
        }
        close(descriptor);
    }
}

void SetReplaceLock::release() noexcept
{
    if (m_descriptor < 0)
        return;
    unlink(native(m_path).constData());
    close(m_descriptor);
    m_descriptor = -1;
}

void SettleSetReplacements(const QString& setFolder)
{
    const auto [parent, base] = split(setFolder);
    if (base.isEmpty())
        return;
    const QRegularExpression names = stagingNames(base);
    for (const QString& name : entriesOf(parent))
        if (names.match(name).hasMatch())
            settle(join(parent, name), base);
}

void SettleSetBeforeReading(const QString& setFolder)
{
    const auto [parent, base] = split(setFolder);
    if (base.isEmpty() || !hasLeftovers(parent, base))
        return;
    if (access(native(parent).constData(), W_OK | X_OK) != 0)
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
    SettleSetReplacements(setFolder);
}

QString MakeSetStagingFolder(const QString& setFolder)
{
    const auto [parent, base] = split(setFolder);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
    for (int attempt = 0;; ++attempt)
    {
        QString suffix;
        for (int i = 0; i < 8; ++i)
            suffix.append(QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]));
        const QString work = join(parent, QLatin1Char('.') + base + QStringLiteral(".writing-") + suffix);
        if (mkdir(native(work).constData(), 0700) != 0)
        {
            const int code = errno;
            if (code == EEXIST && attempt < 100)
                continue;
            refuse(systemText(code), setFolder, code);
        }
        if (mkdir(native(join(work, QStringLiteral("new"))).constData(), 0700) != 0)
        {
            const int code = errno;
            removeTree(work);
            refuse(systemText(code), setFolder, code);
        }
        return work;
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
    Journal journal;
    if (isFolder(folder))
    {
        for (const QString& name : entriesOf(join(newRoot, base)))
            journal.newEntries.append(base + QLatin1Char('/') + name);
    }
    else
    {
        journal.newEntries.append(base);
    }
    journal.newEntries.append(base + QStringLiteral(".set"));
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
                journal.oldEntries.append(beside);
        for (const QString& entry : inside)
            if (!journal.oldEntries.contains(entry) && validEntry(entry, base))
                rest.append(entry);
        std::sort(rest.begin(), rest.end());
        journal.oldEntries += rest;
    }
    for (const QString& entry : journal.newEntries)
        if (!journal.oldEntries.contains(entry) && exists(join(parent, entry)))
            refuse(QStringLiteral("the new set's %1 would replace a file that is not the set's").arg(entry), folder,
                   EEXIST);
    if (!QDir().mkpath(join(work, QStringLiteral("old/") + base)))
        refuse(QStringLiteral("%1 can't be made").arg(join(work, QStringLiteral("old/") + base)), folder, EIO);
    try
    {
        writeJournal(work, base, journal);
    }
    catch (const RTE::FileWriteError& error)
    {
        refuse(error.message(), folder, EIO);
    }

    std::vector<std::pair<QString, QString>> renames;
    for (const QString& entry : journal.oldEntries)
        renames.emplace_back(join(parent, entry), join(work, QStringLiteral("old/") + entry));
    for (const QString& entry : journal.newEntries)
        renames.emplace_back(join(newRoot, entry), join(parent, entry));
    int step = 0;
    try
    {
        for (const auto& [source, target] : renames)
        {
            ++step;
            if (const SetReplaceStepHook hook = stepHook.load())
                hook(step);
            if (rename(native(source).constData(), native(target).constData()) != 0)
            {
                const int code = errno;
                refuse(QStringLiteral("%1 can't be moved to %2 (%3)").arg(source, target, systemText(code)), folder,
                       code);
            }
        }
    }
    catch (...)
    {
        rollBack(work, journal);
        throw;
    }
    finish(work);
}

void RemoveSetStaging(const QString& work) noexcept
{
    try
    {
        if (isFolder(work) && !exists(join(work, JournalName)))
            removeTree(work);
    }
    catch (...)
    {
    }
}

SetChangeJournal::~SetChangeJournal() = default;

void SetChangeJournal::begin(const QStringList& sets, const Renames& renames, const QStringList& drop,
                             const QStringList& discard)
{
    QStringList ordered;
    for (const QString& set : sets)
        ordered.append(QFileInfo(set).absoluteFilePath());
    ordered.sort();
    ordered.removeDuplicates();
    try
    {
        for (const QString& set : ordered)
        {
            m_locks.push_back(std::make_unique<SetReplaceLock>(set));
            m_locks.back()->acquire(true);
        }
        m_sets = ordered;
        for (const QString& set : ordered)
        {
            const QString work = MakeSetStagingFolder(set);
            rmdir(native(join(work, QStringLiteral("new"))).constData());
            m_journals.append(work);
        }
        write(renames, drop, discard);
    }
    catch (...)
    {
        for (const QString& journal : m_journals)
            removeTree(journal);
        m_journals.clear();
        m_locks.clear();
        throw;
    }
}

void SetChangeJournal::update(const Renames& renames, const QStringList& drop, const QStringList& discard)
{
    write(renames, drop, discard);
}

void SetChangeJournal::write(const Renames& renames, const QStringList& drop, const QStringList& discard)
{
    QJsonArray steps;
    for (const auto& [from, to] : renames)
        steps.append(QJsonArray{from, to});
    QJsonObject content;
    content.insert(QStringLiteral("sets"), QJsonArray::fromStringList(m_sets));
    content.insert(QStringLiteral("journals"), QJsonArray::fromStringList(m_journals));
    content.insert(QStringLiteral("renames"), steps);
    content.insert(QStringLiteral("drop"), QJsonArray::fromStringList(drop));
    content.insert(QStringLiteral("discard"), QJsonArray::fromStringList(discard));
    const QByteArray text = QJsonDocument(content).toJson(QJsonDocument::Compact);
    for (const QString& journal : m_journals)
    {
        try
        {
            RTE::writeFileSafely(join(journal, ChangeName), text);
        }
        catch (const RTE::FileWriteError& error)
        {
            fail(QStringLiteral("the journal of a change of sets can't be written: %1").arg(error.message()), journal,
                 EIO);
        }
        syncFolder(journal);
        syncFolder(QFileInfo(journal).absolutePath());
    }
}

void SetChangeJournal::renamed()
{
    for (const QString& journal : m_journals)
    {
        const QString path = join(journal, RenamedName);
        const int descriptor = open(native(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0 || fsync(descriptor) != 0)
        {
            const int code = errno;
            if (descriptor >= 0)
                close(descriptor);
            fail(QStringLiteral("the journal of a change of sets can't be marked: %1 (%2)").arg(path, systemText(code)),
                 journal, code);
        }
        close(descriptor);
        syncFolder(journal);
    }
}

void SetChangeJournal::end() noexcept
{
    removeJournals(m_journals);
    m_journals.clear();
    m_locks.clear();
    m_sets.clear();
}

void SetSetReplaceStepHook(SetReplaceStepHook hook)
{
    stepHook.store(hook);
}
} // namespace SetApi
