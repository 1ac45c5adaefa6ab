#include "Core/Sets/SetDoor.h"

#include "Core/Sets/SetNames.h"

#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetOwnFiles.h"
#include "Core/Sets/SetReplace.h"
#include "Core/Sets/SetFileStepsDetail.h"
#include "Core/Sets/C_SetUtilities.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <array>
#include <atomic>
#include <map>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace SetApi
{
namespace
{
constexpr std::size_t EntryCount = static_cast<std::size_t>(SetEntryPoint::Count);

std::array<std::atomic<quint64>, EntryCount>& passes()
{
    static std::array<std::atomic<quint64>, EntryCount> counts{};
    return counts;
}

bool isLink(const QString& path)
{
    struct stat info
    {
    };
    return lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool lexists(const QString& path)
{
    struct stat info
    {
    };
    return lstat(QFile::encodeName(path).constData(), &info) == 0;
}

//! The sets whose lock a door of this thread holds, with the number of doors on each: a
//! door of the same set inside (a set type's create called by the factory's) passes on
//! the outer door's lock.
std::map<QString, int>& doorsOfThisThread()
{
    thread_local std::map<QString, int> doors;
    return doors;
}

//! Where an entry leads, with the folders on the way resolved; the entry itself need not
//! exist (a link whose target was moved away for a moment still names it).
QString linkedPath(const QString& path)
{
    bool whole = false;
    const QString followed = FollowedLinks(QFileInfo(path).absoluteFilePath(), &whole);
    if (whole)
        return followed;
    if (!isLink(path) || followed.isEmpty())
        return QString();
    // A dangling link: the place it leads to, where the folder that holds it is there.
    return QFileInfo(QFileInfo(followed).absolutePath()).isDir() ? followed : QString();
}

//! The set folder (path without ".set") a name means before any link of the set is
//! followed: absolute, its parent folder's links followed. Empty for a name of no set.
QString namedSetFolder(const QString& name)
{
    QString path = QDir::cleanPath(QDir::isAbsolutePath(name) ? name : QDir::current().absoluteFilePath(name));
    if (path.endsWith(QStringLiteral(".set"), Qt::CaseInsensitive))
        path.chop(4);
    const QFileInfo info(path);
    const QString base = info.fileName();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    QString parent = info.absolutePath();
    if (const QString canonical = FollowedExistingPath(parent); !canonical.isEmpty())
        parent = canonical;
    return parent == QLatin1String("/") ? parent + base : parent + QLatin1Char('/') + base;
}

//! Every place a name of a set reached through links involves: the name's own folder
//! (where the links are, and where a change of a set whose folder or parameter file alone
//! is a link works) and the set each link leads to. Empty for a name without links.
QStringList linkedPlacesOf(const QString& name)
{
    const QString folder = namedSetFolder(name);
    if (folder.isEmpty())
        return {};
    const QString parameters = folder + QStringLiteral(".set");
    const bool folderLink = isLink(folder);
    const bool parametersLink = isLink(parameters);
    if (!folderLink && !parametersLink)
        return {};
    QStringList places{folder};
    if (folderLink)
    {
        if (const QString real = linkedPath(folder); !real.isEmpty())
            places.append(real);
    }
    if (parametersLink)
    {
        if (const QString real = linkedPath(parameters); real.endsWith(QStringLiteral(".set")))
            places.append(real.chopped(4));
    }
    places.removeDuplicates();
    return places;
}

[[noreturn]] void noSetPath(const QString& name)
{
    RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("\"%1\" names no set").arg(name));
}

//! The calls that change a set only inside its own folder (they add or rewrite its files
//! there, and move nothing beside it): they may run where the set's parent folder takes no
//! new entries, under the lock of the set's folder.
bool changesInPlace(SetEntryPoint entry)
{
    switch (entry)
    {
    case SetEntryPoint::PyAppendToSet:
    case SetEntryPoint::PyScribe:
    case SetEntryPoint::WriteCreatedSet:
    case SetEntryPoint::ParticleFieldAttributes:
        return true;
    default:
        return false;
    }
}

//! Whether the entry at the path is a folder (not a link) that takes new files of this account.
bool writableFolder(const QString& path)
{
    struct stat info
    {
    };
    const QByteArray name = QFile::encodeName(path);
    return ::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(name.constData(), W_OK | X_OK) == 0;
}

bool isCreate(SetEntryPoint entry)
{
    switch (entry)
    {
    case SetEntryPoint::FactoryCreate:
    case SetEntryPoint::CreateNative:
    case SetEntryPoint::CreateMultiSet:
    case SetEntryPoint::CreateStreamSet:
    case SetEntryPoint::CreateXYPlot:
    case SetEntryPoint::CreateScatterPlot:
    case SetEntryPoint::CreateParticleField:
    case SetEntryPoint::CreateGeneric:
    case SetEntryPoint::CreateLinkedRanged:
    case SetEntryPoint::CreateObject3D:
    case SetEntryPoint::CreateOther:
    case SetEntryPoint::CreateViewCallback:
        return true;
    default:
        return false;
    }
}

//! A create makes its set in an existing folder only when that folder is empty or already
//! a set's (a parameter file the reader opens beside it): in a user's plain folder it would
//! overwrite the user's files that carry the names its type writes and adopt the others.
//! Refused with EEXIST, naming the folder and a few of its entries, before anything is
//! written.
//! Whether a parameter file this account may read is at the set's ".set" name; refuses
//! one that holds nothing of a parameter file: a user's (a report, notes), where the reader
//! takes no set and a new set would write over it.
bool refuseUserText(const QString& folder)
{
    struct stat info
    {
    };
    const QString parameters = folder + QStringLiteral(".set");
    const bool parameterFile = ::stat(QFile::encodeName(parameters).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
                               ::access(QFile::encodeName(parameters).constData(), R_OK) == 0;
    if (parameterFile && C_SetUtilities::HoldsNoSetParameters(parameters))
        RTE_THROW(RTE::SystemFileWriteError,
                  QStringLiteral("set can't be created: the file %1 holds no set parameters, it is not a set's; "
                                 "nothing was written")
                      .arg(parameters),
                  parameters, EEXIST);
    return parameterFile;
}

void refuseUserFolder(const QString& folder)
{
    const bool parameterFile = refuseUserText(folder);
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    if (parameterFile)
        return;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (entries.isEmpty())
        return;
    QString shown = entries.mid(0, 3).join(QStringLiteral(", "));
    if (entries.size() > 3)
        shown += QStringLiteral(", ...");
    RTE_THROW(RTE::SystemFileWriteError,
              QStringLiteral("set can't be created: the folder %1 is not a set and holds other files (%2); nothing "
                             "was written")
                  .arg(folder, shown),
              folder, EEXIST);
}
} // namespace

const char* SetEntryPointName(SetEntryPoint entry)
{
    switch (entry)
    {
    case SetEntryPoint::FactoryOpen:
        return "FactoryOpen";
    case SetEntryPoint::FactoryExists:
        return "FactoryExists";
    case SetEntryPoint::FactoryCreate:
        return "FactoryCreate";
    case SetEntryPoint::FactoryRemove:
        return "FactoryRemove";
    case SetEntryPoint::FactoryRemoveWithProgress:
        return "FactoryRemoveWithProgress";
    case SetEntryPoint::FactoryCopy:
        return "FactoryCopy";
    case SetEntryPoint::FactoryMove:
        return "FactoryMove";
    case SetEntryPoint::FactoryRename:
        return "FactoryRename";
    case SetEntryPoint::FactoryCopyMultiSet:
        return "FactoryCopyMultiSet";
    case SetEntryPoint::FactoryCopyList:
        return "FactoryCopyList";
    case SetEntryPoint::FactoryMoveList:
        return "FactoryMoveList";
    case SetEntryPoint::FactoryAllVisible:
        return "FactoryAllVisible";
    case SetEntryPoint::FactoryIsMultiSet:
        return "FactoryIsMultiSet";
    case SetEntryPoint::FactoryMakeHidden:
        return "FactoryMakeHidden";
    case SetEntryPoint::FactoryMakeVisible:
        return "FactoryMakeVisible";
    case SetEntryPoint::CreateNative:
        return "CreateNative";
    case SetEntryPoint::CreateMultiSet:
        return "CreateMultiSet";
    case SetEntryPoint::CreateStreamSet:
        return "CreateStreamSet";
    case SetEntryPoint::CreateXYPlot:
        return "CreateXYPlot";
    case SetEntryPoint::CreateScatterPlot:
        return "CreateScatterPlot";
    case SetEntryPoint::CreateParticleField:
        return "CreateParticleField";
    case SetEntryPoint::CreateGeneric:
        return "CreateGeneric";
    case SetEntryPoint::CreateLinkedRanged:
        return "CreateLinkedRanged";
    case SetEntryPoint::CreateObject3D:
        return "CreateObject3D";
    case SetEntryPoint::CreateViewCallback:
        return "CreateViewCallback";
    case SetEntryPoint::CreateOther:
        return "CreateOther";
    case SetEntryPoint::ParticleFieldAttributes:
        return "ParticleFieldAttributes";
    case SetEntryPoint::TrashPut:
        return "TrashPut";
    case SetEntryPoint::TrashRestore:
        return "TrashRestore";
    case SetEntryPoint::TrashList:
        return "TrashList";
    case SetEntryPoint::TrashEmpty:
        return "TrashEmpty";
    case SetEntryPoint::Shorten:
        return "Shorten";
    case SetEntryPoint::Unshorten:
        return "Unshorten";
    case SetEntryPoint::ConvertMultiSetToSingleSets:
        return "ConvertMultiSetToSingleSets";
    case SetEntryPoint::ConvertStreamSetToNativeSet:
        return "ConvertStreamSetToNativeSet";
    case SetEntryPoint::ConvertOther:
        return "ConvertOther";
    case SetEntryPoint::MakeUniqueSetName:
        return "MakeUniqueSetName";
    case SetEntryPoint::PyWriteSet:
        return "PyWriteSet";
    case SetEntryPoint::PyAppendToSet:
        return "PyAppendToSet";
    case SetEntryPoint::PyReadSet:
        return "PyReadSet";
    case SetEntryPoint::PyIsMultiSet:
        return "PyIsMultiSet";
    case SetEntryPoint::PyScribe:
        return "PyScribe";
    case SetEntryPoint::PyLector:
        return "PyLector";
    case SetEntryPoint::PyOther:
        return "PyOther";
    case SetEntryPoint::WriteCreatedSet:
        return "WriteCreatedSet";
    case SetEntryPoint::Count:
        break;
    }
    return "";
}

quint64 SetDoorPasses(SetEntryPoint entry)
{
    const auto index = static_cast<std::size_t>(entry);
    return index < EntryCount ? passes()[index].load() : 0;
}

QString RealSetPath(const QString& name)
{
    QString given = name;
    while (given.size() > 1 && given.endsWith(QLatin1Char('/')))
        given.chop(1);
    if (given.isEmpty() || given == QLatin1String(".") || given == QLatin1String("..") ||
        given.endsWith(QLatin1String("/.")) || given.endsWith(QLatin1String("/..")))
        noSetPath(name);
    QString path = QDir::cleanPath(QDir::isAbsolutePath(name) ? name : QDir::current().absoluteFilePath(name));
    if (path.endsWith(QStringLiteral(".set"), Qt::CaseInsensitive))
        path.chop(4);
    const QFileInfo info(path);
    const QString base = info.fileName();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..") || path == QLatin1String("/"))
        noSetPath(name);
    QString parent = info.absolutePath();
    if (const QString canonical = FollowedExistingPath(parent); !canonical.isEmpty())
        parent = canonical;
    const QString folder = parent == QLatin1String("/") ? parent + base : parent + QLatin1Char('/') + base;
    const QString parameters = folder + QStringLiteral(".set");
    // Neither part of the set at the name is a link that must not be followed, whichever
    // of them the rule below follows: a change of the set would write through it.
    for (const QString& part : {folder, parameters})
    {
        struct stat partInfo
        {
        };
        if (::lstat(QFile::encodeName(part).constData(), &partInfo) == 0 && S_ISLNK(partInfo.st_mode))
            CheckLinkMayBeFollowed(part, parent, partInfo.st_uid);
    }
    if (isLink(folder))
    {
        // A linked folder names the linked set when its parameter file links to the one
        // beside the linked folder, or is missing; beside a parameter file of its own the
        // link is the set's folder itself. It names the linked set also while that set's
        // folder is away for a moment (a change of the set moved it aside), so that the
        // call settles the change there.
        const QString real = linkedPath(folder);
        if (!real.isEmpty() && (!lexists(parameters) || linkedPath(parameters) == real + QStringLiteral(".set")))
            return real;
        return folder;
    }
    if (isLink(parameters) && !lexists(folder))
    {
        const QString real = linkedPath(parameters);
        if (real.endsWith(QStringLiteral(".set")))
            return real.chopped(4);
    }
    return folder;
}

QStringList EnclosingSets(const QString& realSet)
{
    QStringList sets;
    QString folder = QFileInfo(realSet).absolutePath();
    while (folder.size() > 1)
    {
        const QString parameters = folder + QStringLiteral(".set");
        if (!QFileInfo(folder).isDir() || !QFileInfo(parameters).isFile() ||
            C_SetUtilities::HoldsNoSetParameters(parameters) || !SetNameFitsItsLock(folder))
            break;
        const QString parent = QFileInfo(folder).absolutePath();
        if (::access(QFile::encodeName(parent).constData(), W_OK | X_OK) != 0)
            break;
        sets.append(folder);
        folder = parent;
    }
    return sets;
}

bool SetDoorHeldByThisThread(const QString& setFolder)
{
    return doorsOfThisThread().count(setFolder) != 0;
}

std::unique_ptr<SetDoor> EnterSetCreate(SetEntryPoint entry, const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    try
    {
        RealSetPath(path);
    }
    catch (const RTE::InvalidArgumentError&)
    {
        return nullptr;
    }
    // The name rule of every create (CheckedSetName): no set is made that its lock could
    // not serve later.
    if (!SetNameFitsItsLock(path))
        RTE_THROW(RTE::SystemFileWriteError,
                  QStringLiteral("A set can't be created at \"%1\": the set's name is too long for its lock (at most "
                                 "%2 bytes)")
                      .arg(path)
                      .arg(longestSetNameWithLock),
                  path, ENAMETOOLONG);
    auto door = std::make_unique<SetDoor>(entry, QStringList{path}, SetAccess::Change);
    // A new set is never hidden by a marker that a set no longer there left behind.
    DropLeftoverHiddenMarker(door->path(0));
    return door;
}

namespace
{
//! The factory's calls that move, copy, rename, hide or remove whole sets act only on sets
//! this account can read: a set whose folder or parameter file it may not read (another
//! account's) is refused before anything changes, although the system would let a folder
//! this account may write rename it, since what the set owns can't be known.
void refuseUnreadableSets(SetEntryPoint entry, const QStringList& paths)
{
    switch (entry)
    {
    case SetEntryPoint::FactoryRemove:
    case SetEntryPoint::FactoryRemoveWithProgress:
    case SetEntryPoint::FactoryCopy:
    case SetEntryPoint::FactoryMove:
    case SetEntryPoint::FactoryRename:
    case SetEntryPoint::FactoryCopyMultiSet:
    case SetEntryPoint::FactoryCopyList:
    case SetEntryPoint::FactoryMoveList:
    case SetEntryPoint::FactoryMakeHidden:
    case SetEntryPoint::FactoryMakeVisible:
    case SetEntryPoint::TrashPut:
        for (const QString& path : paths)
            C_SetUtilities::VerifySetReadable(path);
        break;
    default:
        break;
    }
}
} // namespace

SetDoor::SetDoor(SetEntryPoint entry, const QStringList& names, SetAccess access, bool wait)
    : m_entry(entry), m_access(access)
{
    const auto index = static_cast<std::size_t>(entry);
    if (index < EntryCount)
        ++passes()[index];
    QStringList places;
    for (const QString& name : names)
    {
        m_paths.append(RealSetPath(name));
        QString named = QDir::cleanPath(QDir::isAbsolutePath(name) ? name : QDir::current().absoluteFilePath(name));
        if (named.endsWith(QStringLiteral(".set"), Qt::CaseInsensitive))
            named.chop(4);
        m_named.append(named);
        for (const QString& place : linkedPlacesOf(name))
            if (!places.contains(place))
                places.append(place);
    }
    if (access == SetAccess::Read)
    {
        // The places a linked name involves first: a change killed there may have moved a
        // part of the set aside, so that the name leads elsewhere until it is settled.
        for (const QString& place : places)
            if (!m_paths.contains(place))
                SettleRealSetBeforeReading(place);
        if (!places.isEmpty())
            resolveAgain(names);
        for (const QString& path : m_paths)
            SettleRealSetBeforeReading(path);
        refuseUnreadableSets(entry, m_paths);
        return;
    }
    try
    {
        // A change a killed call left here that also moved another set's entries is settled
        // with that set's lock too: met while another call holds it, this door gives every
        // lock back and takes them again with that set's, in the one order (waiting where
        // the door waits).
        QStringList withOthers = places;
        for (const QString& outer : enclosingOfPaths())
            if (!withOthers.contains(outer))
                withOthers.append(outer);
        const qsizetype firstRound = withOthers.size();
        for (;;)
        {
            try
            {
                lockAndSettle(withOthers, wait, EWOULDBLOCK);
                break;
            }
            catch (const SetSettleBlocked& blocked)
            {
                if (withOthers.contains(blocked.other()) || m_paths.contains(blocked.other()) ||
                    withOthers.size() >= firstRound + 8)
                    throw;
                leave();
                withOthers.append(blocked.other());
            }
        }
        if (!places.isEmpty())
        {
            // Settled, the name may lead to another of its places (one a killed change had
            // moved a part of the set away from): that one is locked and settled too.
            resolveAgain(names);
            lockAndSettle(enclosingOfPaths(), false, EBUSY);
        }
        refuseUnreadableSets(entry, m_paths);
        // Checked once what a killed call left is settled: a create that a kill
        // interrupted has finished its set or left nothing.
        if (isCreate(entry))
            for (const QString& path : m_paths)
                refuseUserFolder(path);
        // write_set makes a new set at the name (its own check refuses a user's folder).
        if (entry == SetEntryPoint::PyWriteSet)
            for (const QString& path : m_paths)
                refuseUserText(path);
    }
    catch (...)
    {
        leave();
        throw;
    }
}

//! The sets that hold this door's real sets (EnclosingSets of each): a change of a sub set
//! and a change of its multi set as a whole exclude each other.
QStringList SetDoor::enclosingOfPaths() const
{
    QStringList outer;
    for (const QString& path : m_paths)
        for (const QString& set : EnclosingSets(path))
            if (!m_paths.contains(set) && !outer.contains(set))
                outer.append(set);
    return outer;
}

void SetDoor::resolveAgain(const QStringList& names)
{
    for (qsizetype i = 0; i < names.size() && i < m_paths.size(); ++i)
        m_paths[i] = RealSetPath(names[i]);
}

void SetDoor::lockAndSettle(const QStringList& places, bool wait, int busyError)
{
    // One order for every door, so that two doors never wait for each other.
    QStringList ordered = m_paths + places;
    ordered.sort();
    ordered.removeDuplicates();
    QStringList settle;
    for (const QString& path : ordered)
    {
        if (doorsOfThisThread().count(path) != 0)
        {
            if (!m_nested.contains(path))
            {
                ++doorsOfThisThread()[path];
                m_nested.append(path);
            }
            continue;
        }
        const bool real = m_paths.contains(path);
        // A set whose parent folder is not there yet has nothing to settle nor to lock: the
        // call makes the folders, or fails with its own error.
        const QString folder = QFileInfo(path).absolutePath();
        const QByteArray parent = QFile::encodeName(folder);
        struct stat info
        {
        };
        if (::stat(parent.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        // A set in a folder that takes no changes of this account can't be locked: a change
        // of it is refused before anything is touched (it would run beside other calls, and
        // what a kill left could never be settled). The other places of a linked name (the
        // name's own folder, where a link leads) are locked where they can be.
        // A change made in the set's own folder alone (an append) needs no entry beside
        // the set: where this account may write that folder, the folder's lock serves
        // (SetReplaceLock), which every change of the set takes too.
        bool inFolder = false;
        if (::access(parent.constData(), W_OK | X_OK) != 0)
        {
            const int code = errno;
            if (!real)
                continue;
            if (!changesInPlace(m_entry) || !writableFolder(path))
                throw SetReplaceError(
                    QStringLiteral("set can't be changed: its lock can't be made in the folder %1 (%2)")
                        .arg(folder, QString::fromLocal8Bit(std::strerror(code))),
                    folder, code);
            inFolder = true;
        }
        // A name that leaves no room for the lock's (".<name>.writing.lock") has no
        // lock: a set of it could never be changed safely (no other call would be held
        // off, and what a kill left could never be settled), so none is made there and an
        // existing one (made elsewhere) is not changed; both refused here, before
        // anything is touched. Reading such a set needs no lock.
        if (!inFolder && !SetNameFitsItsLock(path))
        {
            struct stat entry
            {
            };
            const QByteArray set = QFile::encodeName(path);
            if (!real)
                continue;
            const bool exists =
                ::lstat(set.constData(), &entry) == 0 || ::lstat((set + ".set").constData(), &entry) == 0;
            throw SetReplaceError(QStringLiteral("set can't be %1: the name of %2 is too long for its lock "
                                                 "(at most %3 bytes)")
                                      .arg(exists ? QStringLiteral("changed") : QStringLiteral("created"), path)
                                      .arg(longestSetNameWithLock),
                                  path, ENAMETOOLONG);
        }
        auto lock = std::make_unique<SetReplaceLock>(path);
        // The first round takes the locks in the one order and may wait; a set found only
        // after the settle is taken without waiting (a wait here could wait for a door
        // that waits for a lock this one holds).
        bool locked = false;
        try
        {
            locked = lock->acquire(wait);
        }
        catch (const SetReplaceError&)
        {
            if (real)
                throw;
            continue;
        }
        if (!locked)
            throw SetReplaceError(QStringLiteral("set can't be changed: another call is changing %1").arg(path), path,
                                  busyError);
        m_locks.push_back(std::move(lock));
        // A change of several sets: the lock names the others before the next is taken, so
        // that whatever a kill leaves at them is settled from this set's name too.
        if (ordered.size() > 1)
            Detail::recordPartners(path, ordered);
        doorsOfThisThread()[path] = 1;
        m_nested.append(path);
        if (!m_locks.back()->heldInFolder())
        {
            settle.append(path);
            continue;
        }
        // What a killed change left beside the set can't be finished or undone by this
        // account (nothing moves in the parent folder): the set is not changed meanwhile.
        for (const QString& left : Detail::stagingNamesListed(path))
        {
            struct stat staging
            {
            };
            if (::lstat(QFile::encodeName(left).constData(), &staging) == 0 && S_ISDIR(staging.st_mode))
                throw SetReplaceError(QStringLiteral("set can't be changed: %1 holds what a stopped change of %2 "
                                                     "left, which this account can't finish or undo (the folder %3 "
                                                     "takes no new entries)")
                                          .arg(left, path, folder),
                                      left, EACCES);
        }
    }
    for (const QString& path : settle)
        SettleSetStaging(path);
}

void SetDoor::leave() noexcept
{
    for (const QString& path : m_nested)
    {
        const auto entry = doorsOfThisThread().find(path);
        if (entry != doorsOfThisThread().end() && --entry->second <= 0)
            doorsOfThisThread().erase(entry);
    }
    m_nested.clear();
    m_locks.clear();
}

SetDoor::~SetDoor()
{
    // A call answers a failure by errno after its door is left: leaving (the release of the
    // locks looks at the disk) keeps the call's errno.
    const int code = errno;
    leave();
    errno = code;
}

QString SetDoor::path(int i) const
{
    return m_paths.value(i);
}

QString SetDoor::namedPath(int i) const
{
    return m_named.value(i);
}

int SetDoor::count() const
{
    return int(m_paths.size());
}
} // namespace SetApi
