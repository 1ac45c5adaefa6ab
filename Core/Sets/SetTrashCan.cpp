#include "Core/Sets/SetTrashCan.h"

#include "Core/Sets/SetFileFormat.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/RegularFile.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetManagementDetail.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetOwnFiles.h"
#include "Core/Sets/SetRename.h"
#include "Core/Sets/SetReplace.h"

#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <QSet>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include <cerrno>
#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace SetApi
{
namespace
{
const QString SideFileSuffix = QStringLiteral(".originalSetName");
const QString SetSuffix = QStringLiteral(".set");
const QString HiddenSuffix = QStringLiteral(".hidden");

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QStringList componentsOf(const QString& path)
{
    return cleanAbsolute(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

//! The components of path behind those of folder when path lies at or below folder
//! (compared component by component, so /data/proj does not hold /data/project2); none
//! otherwise.
std::optional<QStringList> componentsBelow(const QString& path, const QString& folder)
{
    const QStringList inner = componentsOf(path);
    const QStringList outer = componentsOf(folder);
    if (inner.size() < outer.size())
        return std::nullopt;
    for (qsizetype i = 0; i < outer.size(); ++i)
    {
        if (inner[i] != outer[i])
            return std::nullopt;
    }
    return inner.mid(outer.size());
}

//! Whether the path lies at or below the folder, by its written form or, where both exist,
//! by the places their links lead to.
bool liesAtOrBelow(const QString& path, const QString& folder)
{
    if (componentsBelow(path, folder))
        return true;
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalPath.isEmpty() && !canonicalFolder.isEmpty() && componentsBelow(canonicalPath, canonicalFolder);
}

QString sideFileOf(QString trashedSetPath)
{
    if (trashedSetPath.endsWith(SetSuffix, Qt::CaseInsensitive))
        trashedSetPath.chop(SetSuffix.size());
    return trashedSetPath + SideFileSuffix;
}

//! Whether the folder is the current folder or one above it, by its written form or by
//! the place its links lead to.
bool holdsCurrentFolder(const QString& folder)
{
    return liesAtOrBelow(QDir::currentPath(), folder);
}

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

//! Whether anything is at the path, a link that leads nowhere included.
bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

//! Why the record beside a trashed set cannot be trusted to say where the set goes back
//! to; empty when it can. Only a record this library wrote for the calling account is
//! trusted: the record a regular file of this account with one name, not writable by
//! others, and the trashed set's folder and parameter file (links themselves) this
//! account's too. In a shared trash can another account could otherwise plant a set with
//! a record that sends this account's restore anywhere it can write.
QString untrustedRecordReason(const QString& trashed)
{
    const QString record = sideFileOf(trashed);
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(record).constData(), &status) != 0)
        return QStringLiteral("it has no record");
    const uid_t self = ::geteuid();
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("its record is no regular file");
    if (status.st_uid != self)
        return QStringLiteral("its record belongs to another account");
    if (status.st_nlink != 1 || (status.st_mode & S_IWOTH) != 0)
        return QStringLiteral("its record could have been written by another account");
    for (const QString& entry : {trashed, trashed + SetSuffix})
    {
        if (::lstat(QFile::encodeName(entry).constData(), &status) == 0 && status.st_uid != self)
            return QStringLiteral("the set belongs to another account");
    }
    return QString();
}

//! Whether the set's folder or its ".set" file is a link.
bool hasLinkedEntry(const QString& setPath)
{
    return QFileInfo(setPath).isSymLink() || QFileInfo(setPath + SetSuffix).isSymLink();
}

bool realFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

//! Plans the renames that bring every entry of the folder `from` into the folder `into`
//! under the same relative name, going down into folders that both hold (the folders of
//! sub sets that kept a user's files). False when an entry meets anything else of its
//! name there: nothing is ever replaced.
bool planMergeInto(const QString& from, const QString& into, std::vector<std::pair<QString, QString>>& moves)
{
    const QStringList names =
        QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
    {
        const QString here = from + QLatin1Char('/') + name;
        const QString there = into + QLatin1Char('/') + name;
        if (!present(there))
            moves.emplace_back(here, there);
        else if (!realFolder(here) || !realFolder(there) || !planMergeInto(here, there, moves))
            return false;
    }
    return true;
}

//! Whether a set put back at `place` goes into the folder there: a real folder without a
//! parameter file beside it (the folder a put left with a user's entries in it) that takes
//! every entry of the set's folder `from` without replacing anything.
bool goesIntoKeptFolder(const QString& from, const QString& place)
{
    std::vector<std::pair<QString, QString>> moves;
    return realFolder(from) && realFolder(place) && !present(place + SetSuffix) && planMergeInto(from, place, moves);
}

//! The set's own entries inside its folder (the one rule of a set's own files), each
//! with its path relative to the folder, and the folders of its sub sets that keep a
//! user's entries. Empty when the folder holds nothing but the set's own.
struct OwnPart
{
    std::vector<std::pair<QString, QString>> entries;
    QStringList keptSetFolders;
    bool split = false;
};

OwnPart ownPartOf(const QString& setPath)
{
    OwnPart part;
    if (!realFolder(setPath))
        return part;
    const SetFolderSplit split = SplitSetFolder(setPath);
    if (split.kept.isEmpty())
        return part;
    part.split = true;
    part.keptSetFolders = split.keptSetFolders;
    const QString inside = setPath + QLatin1Char('/');
    QStringList own;
    for (const QStringList& list : {split.own.folders, split.own.files})
        for (const QString& entry : list)
            if (entry.startsWith(inside) && present(entry))
                own << entry;
    for (const QString& entry : own)
    {
        // An entry inside an own folder goes with that folder.
        const bool inOwnFolder = std::any_of(own.begin(), own.end(), [&entry](const QString& other) {
            return entry.startsWith(other + QLatin1Char('/'));
        });
        if (!inOwnFolder)
            part.entries.emplace_back(entry, entry.mid(inside.size()));
    }
    return part;
}

//! The folder that holds the entry, with its links resolved where it exists.
QString realFolderOf(const QString& entry)
{
    const QString folder = QFileInfo(cleanAbsolute(entry)).absolutePath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? folder : canonical;
}

//! The text of the link.
std::optional<QString> linkText(const QString& link)
{
    std::error_code error;
    const std::filesystem::path text = std::filesystem::read_symlink(fsPath(link), error);
    if (error)
        return std::nullopt;
    return QFile::decodeName(QByteArray::fromStdString(text.string()));
}

//! The text a link at `to` needs to lead where the link at `from` with the given text
//! leads: an absolute text stays; a relative one is written anew from the folder of `to`,
//! so that it stays relative.
QString movedLinkText(const QString& from, const QString& written, const QString& to)
{
    if (QDir::isAbsolutePath(written))
        return written;
    const QString joined = realFolderOf(from) + QLatin1Char('/') + written;
    QString target = QDir::cleanPath(joined);
    if (written.split(QLatin1Char('/')).contains(QStringLiteral("..")))
    {
        // A ".." behind a link goes up from where that link leads: the folder of the target
        // is asked where it really is.
        const QFileInfo info(joined);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (!folder.isEmpty())
            target = folder + QLatin1Char('/') + info.fileName();
    }
    return QDir(realFolderOf(to)).relativeFilePath(target);
}

//! A file of the trash can's own that moves with the set: its record of where the set came
//! from, put beside the set in the trash can or taken away when the set leaves it.
struct RecordMove
{
    QByteArray text;  //!< written beside the target when not empty
    QString takeAway; //!< removed from beside the source when not empty
};

//! Moves the folder and the ".set" file of a set, and its record, in one journal of the
//! door: a real entry is renamed (on the same volume only), a link is made anew at the
//! target (leading where it led) and the old link set aside; what a link leads to is never
//! touched. The folder goes first and the ".set" file last, so that the set is at the target
//! only once it is whole there. A failure undoes every step; a kill leaves the journal, and
//! the next call on either name finds the set whole where it was or at the target.
bool moveSetEntries(SetDoor& door, const QString& source, const QString& target, const RecordMove& record)
{
    struct Step
    {
        QString from;
        QString to;
        bool link = false;
        QString moved;
    };
    // A set's folder that holds a user's entries stays where it is with them: only the
    // set's own entries go, gathered in a folder of the journal's that then takes the
    // target's name. A set put back where its folder kept a user's entries goes into that
    // folder, entry by entry beside them.
    const OwnPart ownPart = ownPartOf(source);
    std::vector<std::pair<QString, QString>> intoKept;
    const bool mergeBack = !ownPart.split && goesIntoKeptFolder(source, target);
    if (mergeBack && !planMergeInto(source, target, intoKept))
        return false;
    std::vector<Step> steps;
    // The hidden marker is the set's own file: it goes with the set, before the parameter
    // file. One that a set no longer there left at the target does not hide the set.
    DropLeftoverHiddenMarker(target);
    for (const QString& suffix : {QString(), HiddenSuffix, SetSuffix})
    {
        Step step;
        step.from = source + suffix;
        step.to = target + suffix;
        if (!present(step.from) || (suffix.isEmpty() && (ownPart.split || mergeBack)))
            continue;
        if (present(step.to))
            return false;
        step.link = QFileInfo(step.from).isSymLink();
        if (step.link)
        {
            const std::optional<QString> text = linkText(step.from);
            if (!text)
                return false;
            step.moved = movedLinkText(step.from, *text, step.to);
        }
        steps.push_back(step);
    }
    if (steps.empty() && !ownPart.split && !mergeBack)
        return false;
    if (ownPart.split && present(target))
        return false;
    const QString targetRecord = sideFileOf(target);
    if (!record.text.isEmpty() && present(targetRecord))
        return false;

    SetJournal journal(door);
    try
    {
        QStringList aside;
        // The parameter file leaves the source first and comes to the target last: a reader
        // meanwhile finds no set at either name, never a parameter file without its folder
        // (a set without buffers) nor one whose folder is being emptied entry by entry.
        QString heldFile;
        if (!steps.empty() && steps.back().from == source + SetSuffix)
        {
            heldFile = journal.scratch(QStringLiteral("parameter file"));
            journal.rename(steps.back().from, heldFile);
            steps.back().from = heldFile;
        }
        if (ownPart.split)
        {
            const QString gathered = journal.scratch(QStringLiteral("own entries"));
            for (const QString& folder : QStringList{QString()} + ownPart.keptSetFolders)
                if (!QDir().mkpath(gathered + QLatin1Char('/') + folder))
                    RTE_THROW(RTE::FileError, QStringLiteral("The set's entries cannot be gathered."), gathered);
            std::vector<std::pair<QString, QString>> moves;
            for (const auto& [entry, relative] : ownPart.entries)
                moves.emplace_back(entry, gathered + QLatin1Char('/') + relative);
            moves.emplace_back(gathered, target);
            journal.renameAll(moves);
        }
        else if (mergeBack)
        {
            // What is left of the trashed folder (the folders of sub sets whose user's
            // entries stayed behind, now empty) goes with the journal.
            aside.append(journal.scratch(QStringLiteral("emptied folder")));
            intoKept.emplace_back(source, aside.last());
            journal.renameAll(intoKept);
        }
        int number = 0;
        for (const Step& step : steps)
        {
            if (step.link)
            {
                journal.makeLink(step.to, step.moved);
                if (step.from == heldFile)
                {
                    aside.append(heldFile);
                    continue;
                }
                aside.append(journal.scratch(QStringLiteral("link %1").arg(++number)));
                journal.rename(step.from, aside.last());
            }
            else
            {
                journal.rename(step.from, step.to);
            }
        }
        if (!record.text.isEmpty())
        {
            const QString written = journal.scratch(QStringLiteral("record"));
            if (!RTE::tryWriteFileSafely(written, record.text))
                RTE_THROW(RTE::FileError, QStringLiteral("The record of the trashed set cannot be written."), written);
            // Writable by no other account, whatever the process's file mode mask: a restore
            // follows only such a record (untrustedRecordReason).
            struct stat status
            {
            };
            const QByteArray encoded = QFile::encodeName(written);
            if (::stat(encoded.constData(), &status) != 0 || ::chmod(encoded.constData(), status.st_mode & 0755) != 0)
                RTE_THROW(RTE::FileError, QStringLiteral("The record of the trashed set cannot be protected."),
                          written);
            journal.rename(written, targetRecord);
        }
        if (!record.takeAway.isEmpty() && present(record.takeAway))
        {
            aside.append(journal.scratch(QStringLiteral("record")));
            journal.rename(record.takeAway, aside.last());
        }
        journal.forward();
        for (const QString& entry : aside)
            journal.drop(entry);
    }
    catch (const std::exception& error)
    {
        SetLogger::instance().write(QStringLiteral("Moving the set \"%1\" to \"%2\" failed.").arg(source, target));
        logCaughtException(error);
        journal.rollBackOrKeep();
        return false;
    }
    journal.end();
    return true;
}

//! The longest name (in bytes, as the file system stores it) of a set in the trash can: its
//! record "<name>.originalSetName" must be a name the file system takes.
constexpr qsizetype longestTrashedName = NAME_MAX - 16;
static_assert(sizeof(".originalSetName") - 1 == 16);

qsizetype bytesOf(const QString& name)
{
    return QFile::encodeName(name).size();
}

//! The longest beginning of the name that takes at most `bytes` bytes, never cut inside a
//! character.
QString beginningOf(const QString& name, qsizetype bytes)
{
    QString cut = name;
    while (!cut.isEmpty() && bytesOf(cut) > bytes)
        cut.chop(cut.size() > 1 && cut.back().isLowSurrogate() && cut.at(cut.size() - 2).isHighSurrogate() ? 2 : 1);
    return cut;
}

//! A free name for the set in the trash folder: its own name, else the name with "_01",
//! "_02", ... behind it. A name too long for the set's record in the trash can (longer than
//! longestTrashedName) gives way to its beginning with the marker "~" and a counter
//! ("<beginning>~01", ...): the record beside it keeps the whole former path, so a restore
//! brings the set back under its own name. A name is taken when anything is at it or at its
//! ".set" file (a record without a set belongs to no set in the trash can). Only names are
//! looked at: a set in the trash can that this account cannot read (another account's, in a
//! shared trash can) takes its name and nothing more.
QString freeNameIn(const QString& folder, const QString& name)
{
    const auto taken = [](const QString& candidate) { return present(candidate) || present(candidate + SetSuffix); };
    if (bytesOf(name) <= longestTrashedName)
    {
        const QString base = pathOfNameInFolder(folder, name);
        if (!taken(base))
            return base;
    }
    for (unsigned long long counter = 1;; ++counter)
    {
        const QString number = QStringLiteral("%1").arg(counter, 2, 10, QLatin1Char('0'));
        QString candidate = name + QLatin1Char('_') + number;
        if (bytesOf(candidate) > longestTrashedName)
            candidate = beginningOf(name, longestTrashedName - 1 - number.size()) + QLatin1Char('~') + number;
        const QString path = pathOfNameInFolder(folder, candidate);
        if (!taken(path))
            return path;
    }
}

//! Finishes or undoes what a kill left at the set, under its lock, before the call looks
//! at it. Throws as the door does.
void settle(SetEntryPoint entry, const QString& setPath)
{
    const SetDoor door(entry, {setPath}, SetAccess::Change);
}

//! Logs why a call on the set failed, naming the set.
void logFailure(const QString& what, const QString& setPath, const std::exception& error)
{
    SetLogger::instance().write(QStringLiteral("%1 \"%2\" failed.").arg(what, setPath));
    logCaughtException(error);
}

//! Deletes the entry; a symbolic link is removed itself, never followed.
void removeEntry(const QFileInfo& entry)
{
    if (entry.isDir() && !entry.isSymLink())
        QDir(entry.absoluteFilePath()).removeRecursively();
    else
        QFile::remove(entry.absoluteFilePath());
}

//! The names of the sets the entries of the trash folder belong to, entry by entry: an
//! entry's set is that of its folder, its parameter file, its record, its hidden marker, and
//! its staging folders and locks (".<name>.writing", ".<name>.writing.lock" and the names
//! after them, past a gap too), told by the name rule alone; any other entry is its own.
QStringList setNamesOfEntries(const QString& folder, const QStringList& entries)
{
    QStringList sets;
    sets.reserve(entries.size());
    for (const QString& entry : entries)
    {
        QString set = entry;
        for (const QString& suffix : {SetSuffix, SideFileSuffix, HiddenSuffix})
        {
            if (entry.size() > suffix.size() && entry.endsWith(suffix, Qt::CaseInsensitive))
            {
                set = entry.chopped(suffix.size());
                break;
            }
        }
        if (set == entry)
        {
            const QString path = folder + QLatin1Char('/') + entry;
            QString owner = SetOfStagingName(path);
            if (owner.isEmpty())
                owner = SetOfLockName(path);
            if (!owner.isEmpty())
                set = QFileInfo(owner).fileName();
        }
        sets.append(set);
    }
    return sets;
}

//! The sets of the folder at whose staging or lock names this library's entries are (one
//! listing, the name rule, and a look at each such entry): a staging folder (a real folder),
//! or a lock file of this library, which a killed call leaves.
struct LeftSets
{
    QStringList staged;
    QStringList locked;
};

LeftSets setsWithLeftovers(const QString& folder)
{
    LeftSets left;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
    {
        if (!entry.startsWith(QLatin1Char('.')))
            continue;
        const QString path = folder + QLatin1Char('/') + entry;
        if (const QString set = SetOfStagingName(path); !set.isEmpty())
        {
            if (realFolder(path) && !left.staged.contains(set))
                left.staged.append(set);
        }
        else if (const QString owner = SetOfLockName(path); !owner.isEmpty())
        {
            if (IsSetLockFile(path) && !left.locked.contains(owner))
                left.locked.append(owner);
        }
    }
    return left;
}

//! Removes the set's entries that are there (folder, parameter file, record, hidden
//! marker) in one journal of the door: each is moved into the set's staging folder, and
//! only then is that deleted, so that a kill leaves the set whole in the trash can or gone.
void removeSetEntries(SetDoor& door, const QString& set)
{
    std::vector<QString> entries;
    for (const QString& suffix : {SetSuffix, SideFileSuffix, HiddenSuffix, QString()})
        if (present(set + suffix))
            entries.push_back(set + suffix);
    if (entries.empty())
        return;
    SetJournal journal(door);
    try
    {
        QStringList aside;
        for (const QString& entry : entries)
        {
            aside.append(journal.scratch(QStringLiteral("entry %1").arg(aside.size() + 1)));
            journal.rename(entry, aside.last());
        }
        journal.forward();
        for (const QString& entry : aside)
            journal.drop(entry);
    }
    catch (...)
    {
        journal.rollBackOrKeep();
        throw;
    }
    journal.end();
}

//! Deletes the entries of the trash folder, set by set: each set behind its door (a put or
//! restore at work on it is waited for, and what a kill left at it is settled first), its
//! entries removed in one journal. What is at the set's staging name and is not this
//! library's goes first, under the set's lock. A set whose door cannot be entered (an entry
//! that is not this library's at its lock's name) has its entries deleted one by one. A
//! symbolic link is removed itself, never followed.
void emptyFolder(const QString& folder)
{
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Whose each entry is, as the folder was listed: the sets' own entries below go away
    // set by set, and what the names mean is not asked again of a folder that changes.
    const QStringList setOfEntry = setNamesOfEntries(folder, entries);
    // The sets in the order their first entries were listed, each with its entries.
    std::vector<std::pair<QString, QStringList>> sets;
    std::map<QString, std::size_t> setIndex;
    for (qsizetype i = 0; i < entries.size(); ++i)
    {
        const auto [at, added] = setIndex.emplace(setOfEntry[i], sets.size());
        if (added)
            sets.emplace_back(setOfEntry[i], QStringList());
        sets[at->second].second.append(entries[i]);
    }
    for (const auto& [name, entriesOfSet] : sets)
    {
        const QString set = folder + QLatin1Char('/') + name;
        try
        {
            SetDoor door(SetEntryPoint::TrashEmpty, {set}, SetAccess::Change);
            // The staging folder of a set in the trash can lies in it, unless the set's
            // folder is a link: then the link alone goes, and what it leads to stays.
            const QString staging = folder + QStringLiteral("/.") + name + QStringLiteral(".writing");
            if (door.path(0) == door.namedPath(0) && present(staging))
                removeEntry(QFileInfo(staging));
            removeSetEntries(door, door.namedPath(0));
        }
        catch (const std::exception& error)
        {
            logFailure(QStringLiteral("Emptying the set"), set, error);
        }
        // What is left of the set's names goes too: every entry where the door could not be
        // entered, else a user's entry at a staging or lock name that the door passed by. A
        // lock file of this library stays: another call may hold it now, and its holder
        // removes it.
        for (const QString& entry : entriesOfSet)
        {
            const QString path = folder + QLatin1Char('/') + entry;
            if (!present(path) || IsSetLockFile(path))
                continue;
            removeEntry(QFileInfo(path));
        }
    }
}
} // namespace

SetTrashCan::SetTrashCan(const QString& trashFolder, const QString& projectRoot, bool removeWhenDestroyed,
                         bool emptyInBackground)
    : m_trashFolder(trashFolder), m_projectRoot(projectRoot), m_removeWhenDestroyed(removeWhenDestroyed),
      m_emptyInBackground(emptyInBackground)
{
    // A relative name is taken against the current folder now, so that a later change of
    // the current folder does not move the trash can.
    m_trashFolder.setPath(QFileInfo(trashFolder).absoluteFilePath());
    // An empty name would be the current folder; the root of the file system, the current
    // folder or one above it (".", "./", "..", or the same folder by another path), or a
    // folder at or above the project, would hold what the trash can must never delete.
    if (trashFolder.trimmed().isEmpty() || componentsOf(trashFolder).isEmpty() || holdsCurrentFolder(trashFolder))
        return;
    if (!projectRoot.isEmpty() && liesAtOrBelow(projectRoot, trashFolder))
        return;
    if (!m_trashFolder.exists() && !m_trashFolder.mkpath(QStringLiteral(".")) && !m_trashFolder.exists())
        return;
    m_share = m_trashFolder.absolutePath().startsWith(QLatin1String("//"));
    m_valid = true;
}

SetTrashCan::~SetTrashCan()
{
    if (m_pendingEmptying.valid())
        m_pendingEmptying.wait();
    // The current folder may have changed since the trash can was made: one that now lies
    // in the trash folder keeps it.
    if (m_removeWhenDestroyed && m_valid && !holdsCurrentFolder(m_trashFolder.absolutePath()))
    {
        const QString folder = m_trashFolder.absolutePath();
        if (QFileInfo(folder).isSymLink())
            QFile::remove(folder);
        else
            QDir(folder).removeRecursively();
    }
}

bool SetTrashCan::isValid() const
{
    return m_valid;
}

QString SetTrashCan::getRootFolder() const
{
    return m_trashFolder.absolutePath();
}

bool SetTrashCan::put(const QString& setPath, const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback)
{
    m_errors.clear();
    const bool moved = putOne(setPath, control, feedback);
    if (!moved)
        m_errors.append(setPath);
    return moved;
}

bool SetTrashCan::putOne(const QString& givenPath, const RTE::I_ActivityControl& control,
                         RTE::I_ActivityFeedback& feedback)
{
    const auto refuse = [&givenPath](const QString& reason) {
        SetLogger::instance().write(
            QStringLiteral("Putting the set \"%1\" into the trash can failed: %2").arg(givenPath, reason));
        return false;
    };
    if (!m_valid)
        return refuse(QStringLiteral("the trash can is invalid (its folder would hold the project or the current "
                                     "folder, or could not be made)"));
    // The set is named as every call of the factory names it: a name the factory's
    // preparation of set names would change ("", ".", "..", a trailing "/", dot or blank)
    // names no set, and one ".set" at the end names the set's parameter file and so the set.
    if (Management::targetPathOf(givenPath).isEmpty())
        return refuse(QStringLiteral("\"%1\" is no valid name of a set").arg(givenPath));
    QString setPath = givenPath;
    if (setPath.endsWith(SetSuffix, Qt::CaseInsensitive))
        setPath.chop(SetSuffix.size());
    try
    {
        // What a kill left at the set is settled first: the set is whole at one place then.
        settle(SetEntryPoint::TrashPut, cleanAbsolute(setPath));
        // Only a set goes into the trash: a folder beside no parameter file (a link to
        // nothing at the parameter file's name included) names no set, as for Remove.
        if (!C_SetFactory::Instance().Exists(setPath))
            return refuse(QStringLiteral("no set is there"));
        // Put by path, a listed sub set would stay in its multi set's list (refused as Remove
        // refuses it; the multi set's own removal of a sub set passes).
        Management::refuseListedSubSet(givenPath, Management::sourcePathOf(setPath));
        // A set whose folder or ".set" file is a link is moved entry by entry, the links as
        // links: it lies where its entries are, which is the folder that holds them.
        const bool linked = hasLinkedEntry(setPath);
        if (linked ? !present(setPath) && !present(setPath + SetSuffix) : !QFileInfo::exists(setPath))
            return refuse(QStringLiteral("nothing of the set is there"));
        if (m_share)
        {
            const QString root = m_trashFolder.absolutePath();
            const qsizetype server = root.indexOf(QLatin1Char('/'), 2);
            const qsizetype share = server < 0 ? -1 : root.indexOf(QLatin1Char('/'), server + 1);
            const QString prefix = share < 0 ? QString() : root.left(share + 1);
            if (!setPath.startsWith(prefix))
                return refuse(QStringLiteral("the set lies on another share than the trash can"));
        }
        else if (QStorageInfo(linked ? QFileInfo(cleanAbsolute(setPath)).absolutePath() : setPath).rootPath() !=
                 QStorageInfo(m_trashFolder.absolutePath()).rootPath())
        {
            return refuse(QStringLiteral("the set lies on another volume than the trash can"));
        }
        if (!moveToTrash(setPath, control, feedback))
            return refuse(QStringLiteral("the set could not be moved (it stays whole where it was)"));
        return true;
    }
    catch (const std::exception& error)
    {
        // A set that cannot be read or locked (another account's, for example) is reported
        // by the result, with the reason in the log.
        logFailure(QStringLiteral("Putting the set"), givenPath, error);
        return false;
    }
}

bool SetTrashCan::put(const QString& setPath)
{
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    return put(setPath, control, feedback);
}

bool SetTrashCan::put(const QList<QString>& setPaths, const RTE::I_ActivityControl& control,
                      RTE::I_ActivityFeedback& feedback)
{
    m_errors.clear();
    const double step = 100.0 / static_cast<double>(setPaths.size());
    double start = 0;
    bool all = true;
    for (const QString& path : setPaths)
    {
        RTE::SubActivityFeedback item(feedback, start, start + step);
        start += step;
        if (!putOne(path, control, item))
        {
            m_errors.append(path);
            all = false;
        }
    }
    return all;
}

bool SetTrashCan::put(const QList<QString>& setPaths)
{
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    return put(setPaths, control, feedback);
}

bool SetTrashCan::restore(const QList<QString>& trashedSetPaths, const RTE::I_ActivityControl& control,
                          RTE::I_ActivityFeedback& feedback)
{
    m_errors.clear();
    const double step = 100.0 / static_cast<double>(trashedSetPaths.size());
    double start = 0;
    bool all = true;
    for (const QString& path : trashedSetPaths)
    {
        RTE::SubActivityFeedback item(feedback, start, start + step);
        start += step;
        if (!restoreFromTrash(path, control, item))
        {
            m_errors.append(path);
            all = false;
        }
    }
    return all;
}

bool SetTrashCan::restore(const QList<QString>& trashedSetPaths)
{
    RTE::ActivityControl control;
    RTE::ActivityFeedback feedback;
    return restore(trashedSetPaths, control, feedback);
}

bool SetTrashCan::moveToTrash(const QString& setPath, const RTE::I_ActivityControl& control,
                              RTE::I_ActivityFeedback& feedback)
{
    if (!m_valid || setPath.isEmpty())
        return false;
    try
    {
        const QString source = cleanAbsolute(setPath);
        const QString name = QFileInfo(source).fileName();
        if (!isValidNameInFolder(name))
            return false;
        // The name in the trash can is chosen once what a kill left is settled.
        settle(SetEntryPoint::TrashPut, source);
        C_SetFactory& factory = C_SetFactory::Instance();
        if (!readyToMove(source, control))
            return false;
        QString target;
        {
            // The name is chosen free and entered with the set's lock as one step (the one
            // rule of free names): a name another call took while the put waited for its
            // lock is passed over for the next free one.
            std::optional<SetDoor> door;
            const QString folder = m_trashFolder.absolutePath();
            target = Management::enterFreeSetName(
                SetEntryPoint::TrashPut, folder + QLatin1Char('/') + name,
                [&folder, &name] { return freeNameIn(folder, name); }, {source}, door);
            if (!putAt(*door, door->namedPath(1), door->namedPath(0)))
                return false;
        }
        feedback.reportProgress(100.0);
        factory.NotifyOnRemove(source);
        factory.NotifyOnCreate(target);
        return true;
    }
    catch (const std::exception& error)
    {
        logFailure(QStringLiteral("Putting the set"), setPath, error);
        return false;
    }
}

bool SetTrashCan::readyToMove(const QString& source, const RTE::I_ActivityControl& control)
{
    // A set (or one named through links) that no object of this process holds open, and no
    // cancel asked for.
    C_SetFactory& factory = C_SetFactory::Instance();
    if (!hasLinkedEntry(source) && !factory.Exists(source))
        return false;
    factory.RemoveFromCacheAndClose(source);
    return !control.isCanceled();
}

bool SetTrashCan::putAt(SetDoor& door, const QString& source, const QString& target)
{
    // A record left behind under this name belongs to no set in the trash can.
    QFile::remove(sideFileOf(target));

    // Where the set came from: its path relative to the project, or, outside a project,
    // its whole path. Nothing is recorded when the name in the trash can says it already.
    QString record;
    const std::optional<QStringList> below =
        m_projectRoot.isEmpty() ? std::nullopt : componentsBelow(source, m_projectRoot);
    if (below && !below->isEmpty())
    {
        const QString relative = below->join(QLatin1Char('/'));
        if (!target.endsWith(QLatin1Char('/') + relative, Qt::CaseInsensitive))
            record = relative;
    }
    else
    {
        record = source;
    }

    // The trash can lies on the volume of the sets it takes: the set moves in by renames of
    // its entries only, in one journal (see moveSet()).
    return moveSetEntries(door, source, target, {record.toUtf8(), QString()});
}

bool SetTrashCan::moveSet(SetEntryPoint entry, const QString& source, const QString& target,
                          const QByteArray& recordText, const QString& recordToTakeAway,
                          const RTE::I_ActivityControl& control, RTE::I_ActivityFeedback& feedback)
{
    C_SetFactory& factory = C_SetFactory::Instance();
    // The trash can lies on the volume of the sets it takes, so a set moves in and out by
    // renames of its entries only, in one journal. A move that copies and then deletes (the
    // set factory's way when a rename fails, for example out of a write-protected folder)
    // could stop half way and leave the set's files split between its place and the trash
    // can. A link is never followed: it is moved as a link.
    if (!readyToMove(source, control))
        return false;
    {
        SetDoor door(entry, {source, target}, SetAccess::Change);
        if (!moveSetEntries(door, door.namedPath(0), door.namedPath(1), {recordText, recordToTakeAway}))
            return false;
    }
    feedback.reportProgress(100.0);
    factory.NotifyOnRemove(source);
    factory.NotifyOnCreate(target);
    return true;
}

QString SetTrashCan::restoreTarget(const QString& trashedSetPath) const
{
    const QString record = getOriginalSetName(trashedSetPath);
    QString name = QFileInfo(cleanAbsolute(trashedSetPath)).fileName();
    if (name.endsWith(SetSuffix, Qt::CaseInsensitive))
        name.chop(SetSuffix.size());
    if (m_projectRoot.isEmpty())
    {
        // Without a project only a whole former path says where the set belongs.
        if (record.isEmpty() || QDir::isRelativePath(record))
            return QString();
        return QDir::cleanPath(record);
    }
    const QString root = cleanAbsolute(m_projectRoot);
    if (record.isEmpty())
        return root + QLatin1Char('/') + name;
    const QString recorded = QDir::cleanPath(root + QLatin1Char('/') + record);
    const std::optional<QStringList> below = componentsBelow(recorded, root);
    // A folder of the recorded path that is a link out of the project does not take the set
    // out of it either.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString realFolder = QFileInfo(QFileInfo(recorded).absolutePath()).canonicalFilePath();
    const bool leadsOut = !realRoot.isEmpty() && !realFolder.isEmpty() && !componentsBelow(realFolder, realRoot);
    if (!QDir::isRelativePath(record) || !below || below->isEmpty() || leadsOut)
    {
        // A record that is absolute or leads out of the project brings the set back into
        // the project folder by its name.
        const QString recordedName = QFileInfo(QDir::cleanPath(record)).fileName();
        const bool usable =
            !recordedName.isEmpty() && recordedName != QLatin1String(".") && recordedName != QLatin1String("..");
        return root + QLatin1Char('/') + (usable ? recordedName : name);
    }
    return recorded;
}

bool SetTrashCan::restoreFromTrash(const QString& trashedSetPath, const RTE::I_ActivityControl& control,
                                   RTE::I_ActivityFeedback& feedback)
{
    QString trashed = trashedSetPath;
    if (trashed.endsWith(SetSuffix, Qt::CaseInsensitive))
        trashed.chop(SetSuffix.size());
    if (!m_valid || trashed.isEmpty())
        return false;
    try
    {
        // The place is chosen once what a kill left is settled: a restore stopped half way
        // is whole again in the trash can (or at its place), and its name is free.
        const QString source = cleanAbsolute(trashed);
        settle(SetEntryPoint::TrashRestore, source);
        // A record this library did not write for this account is not followed: the set
        // goes back into the project by its name, and without a project it stays.
        if (present(sideFileOf(source)))
        {
            const QString reason = untrustedRecordReason(source);
            if (!reason.isEmpty())
                SetLogger::instance().write(
                    QStringLiteral("The record of the trashed set \"%1\" is not followed: %2.").arg(source, reason));
        }
        const QString place = restoreTarget(trashed);
        if (place.isEmpty())
        {
            SetLogger::instance().write(
                QStringLiteral("The trashed set \"%1\" has no place to go back to; it stays.").arg(source));
            return false;
        }
        // The folder a put left with a user's entries in it takes the set back.
        const QString target = goesIntoKeptFolder(source, place) ? place : MakeUniqueSetName(place, true);
        return moveSet(SetEntryPoint::TrashRestore, source, target, QByteArray(), sideFileOf(source), control,
                       feedback);
    }
    catch (const std::exception& error)
    {
        logFailure(QStringLiteral("Restoring the set"), trashedSetPath, error);
        return false;
    }
}

QList<QString> SetTrashCan::getErrors() const
{
    return m_errors;
}

QList<QString> SetTrashCan::getSetsInTrashCan() const
{
    QList<QString> sets;
    if (!m_valid)
        return sets;
    // What a kill left in the trash can (a put or restore stopped half way, with the set's
    // parameter file in its staging folder) is settled before the sets are listed, so that
    // the list names whole sets only; each set passes the door, which settles the other
    // name of the change too. A set with only a lock file of this library at its lock names
    // passes a door that waits for nobody: a running call holds its lock file, and a killed
    // one's goes (with what its change left at the other name).
    LeftSets left = setsWithLeftovers(m_trashFolder.absolutePath());
    for (const QString& set : left.staged)
        left.locked.removeAll(set);
    for (const QString& set : left.staged + left.locked)
    {
        try
        {
            if (left.staged.contains(set))
            {
                settle(SetEntryPoint::TrashList, set);
            }
            else
            {
                const SetDoor door(SetEntryPoint::TrashList, {set}, SetAccess::Change, false);
            }
        }
        catch (const SetReplaceError& error)
        {
            if (error.systemError() != EWOULDBLOCK)
                logFailure(QStringLiteral("Settling the set"), set, error);
        }
        catch (const std::exception& error)
        {
            // The set stays as it is; the listing goes on.
            logFailure(QStringLiteral("Settling the set"), set, error);
        }
    }
    // Only sets, as the factory's Exists takes them: a name the reading calls take for a set's
    // and a parameter file at its ".set" name. A user's text file "notes.set" in the trash
    // folder is no trashed set.
    for (const QFileInfo& entry : m_trashFolder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted))
    {
        if (!entry.fileName().endsWith(SetSuffix, Qt::CaseInsensitive))
            continue;
        const QString set = entry.absoluteFilePath().chopped(SetSuffix.size());
        try
        {
            CheckedReadSetName(set);
        }
        catch (const RTE::Exception&)
        {
            continue;
        }
        if (SetFile::parameterFileAt(set))
            sets.append(set);
    }
    return sets;
}

QString SetTrashCan::getOriginalSetName(QString trashedSetPath)
{
    if (trashedSetPath.endsWith(SetSuffix, Qt::CaseInsensitive))
        trashedSetPath.chop(SetSuffix.size());
    if (!untrustedRecordReason(cleanAbsolute(trashedSetPath)).isEmpty())
        return QString();
    QFile file(sideFileOf(trashedSetPath));
    if (!openRegularFile(file, QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

void SetTrashCan::removeOriginalSetName(QString trashedSetPath)
{
    const QString file = sideFileOf(trashedSetPath);
    if (QFile::exists(file))
        QFile::remove(file);
}

void SetTrashCan::empty()
{
    if (!m_valid)
        return;
    const QString folder = m_trashFolder.absolutePath();
    if (!m_emptyInBackground)
    {
        emptyFolder(folder);
        return;
    }
    // One emptying at a time: the earlier one ends before the next lists the folder.
    if (m_pendingEmptying.valid())
        m_pendingEmptying.wait();
    m_pendingEmptying = std::async(std::launch::async, [folder] { emptyFolder(folder); });
}
} // namespace SetApi
