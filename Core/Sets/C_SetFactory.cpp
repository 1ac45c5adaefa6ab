#include "Core/Sets/C_SetFactory.h"

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_NullSet.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/LinkedRangedSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/SetManagementDetail.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetReplace.h"

#include "Core/Common/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace SetApi
{
namespace
{

std::shared_ptr<I_Set> nullSet(const QString& path = QString())
{
    return std::make_shared<C_NullSet>(path);
}

QString prepared(const QString& path)
{
    return C_SetUtilities::PrepareSetName(path);
}

//! The key the caches keep a set under and look it up by: the real set the name means, as
//! the door of every call resolves it (RealSetPath of the prepared name). Every spelling of
//! one set's path gives the one key: relative (taken from the working folder of the moment
//! it is asked), with "." or "..", a ".set" ending, through a linked parent folder, or
//! through a set whose folder and parameter file are links to it; a set that the door keeps
//! apart from what a link of it leads to (only one of its parts a link) keeps a key of its
//! own. Empty for a name of no set.
QString cacheKey(const QString& name)
{
    const QString preparedName = prepared(name);
    if (preparedName.isEmpty() || resolvedSetPath(preparedName).isEmpty())
        return QString();
    try
    {
        return RealSetPath(preparedName);
    }
    catch (const RTE::InvalidArgumentError&)
    {
        return QString();
    }
}

//! Closes a set that leaves the cache; a failure to close is logged, never passed on.
void closeQuietly(I_Set& set)
{
    try
    {
        set.Close();
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
    }
    catch (...)
    {
        SetLogger::instance().write(QStringLiteral("Closing the set \"%1\" failed.").arg(set.GetPath()));
    }
}

//! A create by path over a listed sub set would replace it behind its multi set's back
//! (its list and counters stay): refused as the factory's other changes by path refuse it
//! (Management::refuseListedSubSet). Throws; the creates that log their failures catch it.
void refuseCreateOverListedSubSet(const QString& givenPath, const QString& path)
{
    Management::refuseListedSubSet(givenPath, resolvedSetPath(prepared(path)));
}

//! Called while the exception of a failed creation is handled: its reason goes to the set
//! log (the caller hands out the null set).
void logCreateFailure(const QString& path)
{
    try
    {
        throw;
    }
    catch (const RTE::Exception& error)
    {
        SetLogger::instance().write(QStringLiteral("The set \"%1\" can't be created: %2").arg(path, error.message()));
    }
    catch (const std::exception& error)
    {
        SetLogger::instance().write(
            QStringLiteral("The set \"%1\" can't be created: %2").arg(path, QString::fromLocal8Bit(error.what())));
    }
    catch (...)
    {
        SetLogger::instance().write(QStringLiteral("The set \"%1\" can't be created.").arg(path));
    }
}

//! The door of a create: the set's lock for the whole create, and what a kill left at the
//! set settled first. Null when the door refuses (logged; the create then gives the null
//! set); a second lock of the set in this thread is thrown.
std::unique_ptr<SetDoor> createDoor(SetEntryPoint entry, const QString& path)
{
    try
    {
        return std::make_unique<SetDoor>(entry, QStringList{path}, SetAccess::Change);
    }
    catch (const SetReplaceError& error)
    {
        if (error.systemError() == EDEADLK)
            throw;
        logCaughtException(error);
    }
    catch (const RTE::Exception& error)
    {
        logCaughtException(error);
    }
    return nullptr;
}

//! The set a create through the name makes. Where the set's own name leads through links
//! to another set (the door's rule, RealSetPath: a folder and parameter file that link to a
//! set's, a linked folder without a parameter file, a parameter file that links to a set's
//! beside no folder), the create makes the set there, through its staging folder as over
//! any set, and keeps the links: write_set acts so on the same name. Any other name is
//! created as given (a folder that links to another set's folder beside a parameter file
//! of its own is refused by the set type's create).
QString createTarget(const SetDoor& door, const QString& path)
{
    const QString real = door.path(0);
    const QFileInfo named(QDir::cleanPath(C_SetUtilities::PrepareSetName(path)));
    const QString parent = QFileInfo(named.absolutePath()).canonicalFilePath();
    if (real.isEmpty() || parent.isEmpty())
        return path;
    const QString folder = parent == QLatin1String("/") ? parent + named.fileName()
                                                        : parent + QLatin1Char('/') + named.fileName();
    return real == folder ? path : real;
}
} // namespace

C_SetFactory& C_SetFactory::Instance()
{
    static C_SetFactory factory;
    return factory;
}

C_SetFactory::C_SetFactory() = default;

C_SetFactory::~C_SetFactory() = default;

void C_SetFactory::registerIdentifier(const QString& identifier, CreateFunction create, OpenFunction open,
                                      CreateWithTypeFunction createWithType)
{
    std::lock_guard lock(m_registryMutex);
    if (identifier.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set identifier is empty."));
    if (m_registry.count(identifier) != 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set identifier is already registered."));
    if (!create && !createWithType)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Create method is undefined"));
    m_registry[identifier] = SetInstanceFunctions{std::move(create), std::move(createWithType), std::move(open), {}};
}

void C_SetFactory::registerGenericOpenFunction(const QString& identifier, OpenFunction genericOpen)
{
    std::lock_guard lock(m_registryMutex);
    if (identifier.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set identifier is empty."));
    const auto entry = m_registry.find(identifier);
    if (entry == m_registry.end())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Set identifier is not registered yet."));
    entry->second.genericOpen = std::move(genericOpen);
}

void C_SetFactory::registerViewCallbackSet(const QString& viewCallback, OpenFunction open)
{
    std::lock_guard lock(m_registryMutex);
    if (viewCallback.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("View callback is empty."));
    if (m_viewCallbacks.count(viewCallback) != 0)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("View callback is already registered."));
    m_viewCallbacks[viewCallback] = std::move(open);
}

namespace
{
//! Which file is at a path, and as what: a file replaced or changed meanwhile differs.
struct FileStamp
{
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;

    static std::optional<FileStamp> of(const QString& path)
    {
        struct stat info
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return std::nullopt;
        return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    }

    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};
} // namespace

std::shared_ptr<I_Set> C_SetFactory::Open(const QString& path, bool addToCache)
{
    // The one way of every open by name (the set types' opens take it too): a name the set
    // layer would change into another ("N/.set", "shot.", "D/U/..") opens nothing, what a
    // change stopped by a kill left at the set is finished or undone first, and a set that
    // is there but cannot be read is an error, never an empty set.
    QString preparedName;
    try
    {
        preparedName = EnterSetOpen(SetEntryPoint::FactoryOpen, path);
    }
    catch (const RTE::InvalidArgumentError& error)
    {
        if (!path.isEmpty())
            C_SetUtilities::LogSetNotUsable(QStringLiteral("Open"), QStringLiteral("a closed set"), path, error);
        return nullSet(prepared(path));
    }
    // A replacement of the set under way (another call holds its lock) may leave no set,
    // or half of one, at the name for a moment (the old set's parameter file read, then its
    // buffer files moved away): the open waits for it and looks again, so that it opens the
    // old set or the new one. A set read from the disk counts only when its parameter file
    // is the same before and after.
    const QString parameters = preparedName + QStringLiteral(".set");
    for (int attempt = 0;; ++attempt)
    {
        std::shared_ptr<I_Set> set;
        bool cached = false;
        const std::optional<FileStamp> before = FileStamp::of(parameters);
        {
            std::lock_guard lock(m_cacheMutex);
            cached = findInCache(preparedName)->IsOpen();
            set = openLocked(preparedName, addToCache);
        }
        const bool steady = cached || (before && FileStamp::of(parameters) == before);
        if ((set->IsOpen() && steady) || attempt >= 200 || !LookAgainAfterSetChange(preparedName, attempt))
            return set;
        if (set->IsOpen())
        {
            if (addToCache)
                RemoveFromCache(*set);
            set->Close();
        }
    }
}

std::shared_ptr<I_Set> C_SetFactory::openLocked(const QString& preparedName, bool addToCache)
{
    std::shared_ptr<I_Set> set = findInCache(preparedName);
    if (set->IsOpen())
        return set;

    C_DataSetParameter parameters;
    // Without a readable parameter file there is no set; a project folder (a name with or
    // beside ".exp") gives the same closed null set, which the cache never takes. A ".set"
    // file that holds nothing of a parameter file (a user's text) is no set either. One too
    // large to be a parameter file is refused with the reason (never read whole).
    if (C_SetUtilities::HoldsNoSetParameters(preparedName + QStringLiteral(".set")) ||
        !C_SetUtilities::ReadSetGroupVariables(preparedName + QStringLiteral(".set"), parameters))
        return nullSet(preparedName);
    // What a set type's open throws gives the closed null set.
    try
    {
        set = openAs(preparedName, parameters);
    }
    catch (...)
    {
        return nullSet(preparedName);
    }
    if (addToCache)
        PushToCache(set);
    return set;
}

std::shared_ptr<I_Set> C_SetFactory::openAs(const QString& preparedName, const C_DataSetParameter& parameters)
{
    std::shared_ptr<I_Set> set = nullSet();

    QString identifier;
    QString viewCallback;
    QString loadCallback;
    int type = 0;
    parameters.GetValue("SetIdentifier", identifier);
    parameters.GetValue("SetViewCallback", viewCallback);
    parameters.GetValue("SetLoadCallback", loadCallback);
    parameters.GetValue("SetType", type);

    if (const auto callback = m_viewCallbacks.find(viewCallback); callback != m_viewCallbacks.end())
    {
        set = callback->second(preparedName);
        if (!set)
            return nullSet(preparedName);
    }
    else
    {
        if (identifier.isEmpty())
        {
            const bool strainPlot = type == I_Set::SET_TYPE_PLOT &&
                                    (QFile::exists(preparedName + QLatin1Char('/') + STRAIN_PLOT_SETTINGS_V2_XML) ||
                                     QFile::exists(preparedName + QLatin1Char('/') + STRAIN_PLOT_SETTINGS_V1_XML));
            if (strainPlot)
                identifier = SET_TYPE_ID_STRAIN_PLOT;
            else if (!loadCallback.isEmpty() || !viewCallback.isEmpty())
                identifier = SET_IDENTIFIER_CL;
            else
                identifier = SET_IDENTIFIER_DEFAULT;
        }
        // A set file that names a linked path is a linked-range set whatever its identifier.
        if (LinkedRangedSet::hasParameter(parameters))
        {
            set = LinkedRangedSet::open(preparedName);
        }
        else if (const auto entry = m_registry.find(identifier); entry != m_registry.end() && entry->second.open)
        {
            set = entry->second.open(preparedName);
            if (!set)
                return nullSet(preparedName);
            // What a host's generic open function adds is up to the host; its set is not kept.
            if (entry->second.genericOpen)
                entry->second.genericOpen(preparedName);
        }
    }
    return set;
}

std::shared_ptr<I_Set> C_SetFactory::createLocked(
    const QString& identifier, const QString& path, bool addToCache,
    const std::function<std::unique_ptr<I_Set>(const SetInstanceFunctions&)>& make, bool throwing)
{
    std::shared_ptr<I_Set> result = nullSet(path);
    std::lock_guard lock(m_registryMutex);
    if (const auto entry = m_registry.find(identifier); entry != m_registry.end())
    {
        try
        {
            if (std::unique_ptr<I_Set> made = make(entry->second))
                result = std::move(made);
        }
        catch (...)
        {
            if (throwing)
                throw;
            logCreateFailure(path);
        }
    }
    if (!addToCache)
        return result;
    PushToCache(result);
    if (result->IsOpen())
        emit SetCreated(result->GetPath());
    return result;
}

std::shared_ptr<I_Set> C_SetFactory::Create(const QString& givenPath, const QString& identifier, bool addToCache)
{
    // A relative path names a place below the working folder of this call.
    const QString path = C_SetUtilities::AbsoluteSetPath(givenPath);
    const std::unique_ptr<SetDoor> door = createDoor(SetEntryPoint::FactoryCreate, path);
    if (!door)
        return nullSet(path);
    try
    {
        refuseCreateOverListedSubSet(givenPath, path);
    }
    catch (const std::exception&)
    {
        logCreateFailure(path);
        return nullSet(path);
    }
    return createLocked(identifier, path, addToCache,
                        [&](const SetInstanceFunctions& functions) -> std::unique_ptr<I_Set> {
                            CheckedSetName(givenPath);
                            if (!functions.create)
                                return nullptr;
                            return functions.create(createTarget(*door, path), QString());
                        });
}

std::shared_ptr<I_Set> C_SetFactory::CreateOrThrow(const QString& givenPath, const QString& identifier, bool addToCache)
{
    const QString path = C_SetUtilities::AbsoluteSetPath(givenPath);
    const SetDoor door(SetEntryPoint::FactoryCreate, QStringList{path}, SetAccess::Change);
    refuseCreateOverListedSubSet(givenPath, path);
    return createLocked(
        identifier, path, addToCache,
        [&](const SetInstanceFunctions& functions) -> std::unique_ptr<I_Set> {
            CheckedSetName(givenPath);
            if (!functions.create)
                return nullptr;
            return functions.create(createTarget(door, path), QString());
        },
        true);
}

std::shared_ptr<I_Set> C_SetFactory::CreateWithDepricatedSetType(const QString& identifier, const QString& givenPath,
                                                                 I_Set::E_SetType type, bool, bool addToCache)
{
    const QString path = C_SetUtilities::AbsoluteSetPath(givenPath);
    const std::unique_ptr<SetDoor> door = createDoor(SetEntryPoint::FactoryCreate, path);
    if (!door)
        return nullSet(path);
    try
    {
        refuseCreateOverListedSubSet(givenPath, path);
    }
    catch (const std::exception&)
    {
        logCreateFailure(path);
        return nullSet(path);
    }
    return createLocked(identifier.isEmpty() ? SET_IDENTIFIER_DEFAULT : identifier, path, addToCache,
                        [&](const SetInstanceFunctions& functions) -> std::unique_ptr<I_Set> {
                            CheckedSetName(givenPath);
                            if (!functions.createWithType)
                                return nullptr;
                            return functions.createWithType(createTarget(*door, path), QString(), type);
                        });
}

std::shared_ptr<I_Set> C_SetFactory::CreateWithTypeOrThrow(const QString& identifier, const QString& givenPath,
                                                           I_Set::E_SetType type, bool addToCache)
{
    const QString path = C_SetUtilities::AbsoluteSetPath(givenPath);
    const QString kind = identifier.isEmpty() ? SET_IDENTIFIER_DEFAULT : identifier;
    const auto refuse = [&](const QString& reason) {
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("No set of the type \"%1\" can be created with a set type at \"%2\": %3")
                      .arg(kind, givenPath, reason));
    };
    const SetDoor door(SetEntryPoint::FactoryCreate, QStringList{path}, SetAccess::Change);
    refuseCreateOverListedSubSet(givenPath, path);
    bool registered = false;
    std::shared_ptr<I_Set> made = createLocked(
        kind, path, addToCache,
        [&](const SetInstanceFunctions& functions) -> std::unique_ptr<I_Set> {
            registered = true;
            CheckedSetName(givenPath);
            // A set type that is created by its identifier alone (its create fixes the set
            // type) is not made here: the caller's set type could not be kept.
            if (!functions.createWithType)
                refuse(QStringLiteral("the set type is created by its identifier alone, without a set type"));
            std::unique_ptr<I_Set> set = functions.createWithType(createTarget(door, path), QString(), type);
            if (!set)
                refuse(QStringLiteral("the set type declined to create it"));
            return set;
        },
        true);
    if (!registered)
        refuse(QStringLiteral("no set type is registered under that identifier"));
    if (!made || !made->IsOpen())
        refuse(QStringLiteral("the set type made no open set"));
    return made;
}

std::shared_ptr<MultiSet> C_SetFactory::CreateMultiSet(const QString& path, I_Set::E_SetType type)
{
    const QString absolute = C_SetUtilities::AbsoluteSetPath(path);
    const SetDoor door(SetEntryPoint::CreateMultiSet, {absolute}, SetAccess::Change);
    const QString target = createTarget(door, absolute);
    return MultiSet::Create(target == absolute ? path : target, QString(), type);
}

std::shared_ptr<I_Set> C_SetFactory::findInCache(const QString& path)
{
    std::lock_guard lock(m_cacheMutex);
    const QString key = cacheKey(path);
    if (key.isEmpty())
        return nullSet();
    for (const auto& [pinnedKey, set] : m_persistentCache)
    {
        if (set && pinnedKey == key)
            return set;
    }
    if (const auto entry = m_cache.find(key); entry != m_cache.end() && entry->second)
        return entry->second;
    return nullSet();
}

void C_SetFactory::PushToCache(std::shared_ptr<I_Set> set)
{
    if (!m_cacheEnabled || !set)
        return;
    std::lock_guard lock(m_cacheMutex);
    if (set->IsOpen())
    {
        // One entry for one set: a set cached under another spelling of its path gives way.
        if (const QString key = cacheKey(set->GetPath()); !key.isEmpty())
            m_cache[key] = std::move(set);
    }
}

void C_SetFactory::eraseFromCacheLocked(const QString& key)
{
    m_cache.erase(key);
}

void C_SetFactory::AddToPersistentCache(std::shared_ptr<I_Set> set)
{
    std::lock_guard lock(m_cacheMutex);
    QString key = set ? cacheKey(set->GetPath()) : QString();
    m_persistentCache.emplace_front(std::move(key), std::move(set));
}

void C_SetFactory::RemoveFromPersistantCache(const QString& path)
{
    std::lock_guard lock(m_cacheMutex);
    const std::shared_ptr<I_Set> set = findInCache(path);
    if (set->IsOpen())
        m_persistentCache.remove_if([&set](const auto& pinned) { return pinned.second == set; });
}

void C_SetFactory::RemoveFromPersistantCache(std::shared_ptr<I_Set> set)
{
    std::lock_guard lock(m_cacheMutex);
    for (auto entry = m_persistentCache.begin(); entry != m_persistentCache.end(); ++entry)
    {
        if (entry->second == set)
        {
            m_persistentCache.erase(entry);
            return;
        }
    }
}

void C_SetFactory::RemoveFromCache(const QString& path)
{
    RemoveFromCacheInternal(path, false);
}

void C_SetFactory::RemoveFromCache(const I_Set& set)
{
    RemoveFromCacheInternal(set.GetPath(), false);
}

void C_SetFactory::RemoveFromCacheAndClose(const QString& path)
{
    RemoveFromCacheInternal(path, true);
}

void C_SetFactory::removeFromAnyCache(const QString& path)
{
    RemoveFromPersistantCache(path);
    RemoveFromCacheInternal(path, true);
}

void C_SetFactory::RemoveFromCacheInternal(const QString& path, bool close)
{
    std::lock_guard lock(m_cacheMutex);
    const QString preparedName = prepared(path);
    // A set is matched by the name it was opened under and by what that name resolves to,
    // so that a set opened through another spelling or a linked parent folder goes too.
    const QString resolvedName = resolvedSetPath(preparedName);
    // Where the name is the real set itself, every set cached as that set goes as well: one
    // opened through a link that leads to it reads its files. A name that is such a link
    // takes only what was opened through it (a change of it changes the link alone).
    const QString realName = cacheKey(path);
    const bool itself = !realName.isEmpty() && realName == resolvedName;
    const auto inside = [](const QString& inner, const QString& outer) {
        return !outer.isEmpty() && (inner == outer || inner.startsWith(outer + QLatin1Char('/')));
    };
    std::vector<QString> doomed;
    for (const auto& [key, set] : m_cache)
    {
        if (!set)
            continue;
        const QString setPath = set->GetPath();
        if (inside(setPath, preparedName) || inside(resolvedSetPath(setPath), resolvedName) ||
            (itself && inside(key, realName)))
            doomed.push_back(key);
    }
    // Every matching set leaves the cache, and each is closed on its own: a set whose close
    // fails (a multi set whose list cannot be saved on a full disk) is closed as far as it
    // goes and dropped all the same, so that it can still be removed to free the space.
    std::vector<std::shared_ptr<I_Set>> dropped;
    for (const QString& key : doomed)
    {
        dropped.push_back(m_cache[key]);
        eraseFromCacheLocked(key);
    }
    if (!close)
        return;
    for (const std::shared_ptr<I_Set>& set : dropped)
        closeQuietly(*set);
}

void C_SetFactory::ClearCache()
{
    std::lock_guard lock(m_cacheMutex);
    m_cache.clear();
}

void C_SetFactory::EnableCache(bool on)
{
    m_cacheEnabled = on;
    if (!on)
        ClearCache();
}

void C_SetFactory::UpdateSet(const QString& path)
{
    const std::shared_ptr<I_Set> set = findInCache(path);
    if (set->IsOpen())
    {
        closeQuietly(*set);
        RemoveFromCacheInternal(path, false);
        emit SetRemoved(path);
    }
    emit SetCreated(path);
}

void C_SetFactory::NotifyOnCreate(const QString& path)
{
    emit SetCreated(path);
}

void C_SetFactory::NotifyOnCreate(std::shared_ptr<I_Set> set)
{
    if (!set || !set->IsOpen())
        return;
    RemoveFromCache(*set);
    PushToCache(set);
    emit SetCreated(set->GetPath());
}

void C_SetFactory::NotifyOnRemove(const QString& path)
{
    emit SetRemoved(path);
}

void C_SetFactory::NotifyOnRename(const QString& oldPath, const QString& newPath)
{
    emit SetRenamed(oldPath, newPath);
}

void C_SetFactory::NotifyOnStoredNewData(const QString& path, int index)
{
    emit SetStoredNewData(path, index);
}

void C_SetFactory::NotifyOnAppendSubSetsFinished(const QString& path)
{
    makeVisible(path);
    emit AppendSubSetsFinished(path);
}
} // namespace SetApi
