#include "Core/Sets/SetDoor.h"

#include "Core/Sets/SetJournal.h"
#include "Core/Sets/SetReplace.h"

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
    if (const QString canonical = QFileInfo(path).canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    if (!isLink(path))
        return QString();
    const QFileInfo target(QFileInfo(path).symLinkTarget());
    const QString parent = QFileInfo(target.absolutePath()).canonicalFilePath();
    return parent.isEmpty() ? QString() : parent + QLatin1Char('/') + target.fileName();
}

[[noreturn]] void noSetPath(const QString& name)
{
    RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("\"%1\" names no set").arg(name));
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
void refuseUserFolder(const QString& folder)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    const QString parameters = folder + QStringLiteral(".set");
    if (::stat(QFile::encodeName(parameters).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(QFile::encodeName(parameters).constData(), R_OK) == 0)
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
    case SetEntryPoint::PyOther:
        return "PyOther";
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
    if (const QString canonical = QFileInfo(parent).canonicalFilePath(); !canonical.isEmpty())
        parent = canonical;
    const QString folder = parent == QLatin1String("/") ? parent + base : parent + QLatin1Char('/') + base;
    const QString parameters = folder + QStringLiteral(".set");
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
    return std::make_unique<SetDoor>(entry, QStringList{path}, SetAccess::Change);
}

SetDoor::SetDoor(SetEntryPoint entry, const QStringList& names, SetAccess access) : m_entry(entry), m_access(access)
{
    const auto index = static_cast<std::size_t>(entry);
    if (index < EntryCount)
        ++passes()[index];
    for (const QString& name : names)
    {
        m_paths.append(RealSetPath(name));
        QString named = QDir::cleanPath(QDir::isAbsolutePath(name) ? name : QDir::current().absoluteFilePath(name));
        if (named.endsWith(QStringLiteral(".set"), Qt::CaseInsensitive))
            named.chop(4);
        m_named.append(named);
    }
    if (access == SetAccess::Read)
    {
        for (const QString& path : m_paths)
            SettleRealSetBeforeReading(path);
        return;
    }
    // One order for every door, so that two doors never wait for each other.
    QStringList ordered = m_paths;
    ordered.sort();
    ordered.removeDuplicates();
    QStringList settle;
    try
    {
        for (const QString& path : ordered)
        {
            if (doorsOfThisThread().count(path) != 0)
            {
                ++doorsOfThisThread()[path];
                m_nested.append(path);
                continue;
            }
            // A set whose parent folder is not there yet, or takes no changes from this
            // account, has nothing to settle nor to lock: the call makes the folders, or
            // fails with its own error.
            const QByteArray parent = QFile::encodeName(QFileInfo(path).absolutePath());
            struct stat folder
            {
            };
            if (::stat(parent.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
                ::access(parent.constData(), W_OK | X_OK) != 0)
                continue;
            // A name that leaves no room for the lock's (".<name>.writing.lock") has no
            // lock: a new set of it is made in place, unlocked, as a set of such a name
            // always was. An existing set of it can't be changed safely (no other call
            // would be held off, and what a kill left could never be settled): that change
            // is refused here, before anything is touched.
            if (QFile::encodeName(QFileInfo(path).fileName()).size() + 14 > NAME_MAX)
            {
                struct stat entry
                {
                };
                const QByteArray set = QFile::encodeName(path);
                if (::lstat(set.constData(), &entry) != 0 && ::lstat((set + ".set").constData(), &entry) != 0)
                    continue;
                throw SetReplaceError(QStringLiteral("set can't be changed: the name of %1 is too long for its lock "
                                                     "(at most %2 bytes)")
                                          .arg(path)
                                          .arg(NAME_MAX - 14),
                                      path, ENAMETOOLONG);
            }
            auto lock = std::make_unique<SetReplaceLock>(path);
            lock->acquire(true);
            m_locks.push_back(std::move(lock));
            doorsOfThisThread()[path] = 1;
            m_nested.append(path);
            settle.append(path);
        }
        for (const QString& path : settle)
            SettleSetStaging(path);
        // Checked once what a killed call left is settled: a create that a kill
        // interrupted has finished its set or left nothing.
        if (isCreate(entry))
            for (const QString& path : m_paths)
                refuseUserFolder(path);
    }
    catch (...)
    {
        leave();
        throw;
    }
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
    leave();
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
