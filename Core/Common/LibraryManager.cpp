/*
 * Loads shared libraries through dlopen and records which plug-ins each one brought along. While a
 * library loads, its static initialisers can register plug-ins with the factory, whose observer
 * collects them in one list shared by all loads; registerLibrary empties that list first and
 * stores a copy with the library afterwards. Unloading uses the stored copy to take exactly those
 * plug-ins out of the factory before the library is closed. Registrations are observed only once
 * the singleton exists, so instance() has to run before the first library is loaded.
 */
#include "Core/Common/LibraryManager.h"

#include "Core/Common/FileSystem.h"
#include "Core/Common/OperatingSystem/FolderListing.h"
#include "Core/Common/PluginFactory.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <dlfcn.h>

namespace RTE
{
namespace
{
//! The name mapped onto a local path, with ".so" appended when nothing exists there.
QString fixLibraryName(const QString& name)
{
    const QString mapped = FileSystem::LinuxDriveMapping(name);
    // A name such as "foo" becomes "foo.so" only when no "foo" exists; records are searched by
    // this same mapped name, so loading and lookup agree.
    return FileSystem::Exists(mapped) ? mapped : mapped + pluginExtension();
}

QString loaderError()
{
    // dlerror hands out the pending message once and clears it; null means that nothing has failed
    // since the last call.
    const char* text = ::dlerror();
    return text != nullptr ? QString::fromLocal8Bit(text) : QString();
}

//! The first record whose file name equals fixLibraryName(name), or the end.
template <typename Libraries>
auto findLibrary(Libraries& libraries, const QString& name)
{
    const QString fileName = fixLibraryName(name);
    return std::find_if(libraries.begin(), libraries.end(),
                        [&](const LibraryManager::LibraryInfo& info) { return info.library->fileName() == fileName; });
}

void deregister(const std::vector<LibraryManager::PluginInfo>& plugins)
{
    for (const LibraryManager::PluginInfo& plugin : plugins)
        C_PluginFactory::GetInstance()->DeregisterPlugin(plugin.name, plugin.type);
}
} // namespace

QString pluginExtension()
{
    return QStringLiteral(".so");
}

QString dynamicLibraryExtension()
{
    return QStringLiteral(".lib");
}

QString removeLibraryExtension(const QString& fileName)
{
    const QString last4 = fileName.right(4).toLower();
    if (last4 == QLatin1String(".dll") || last4 == QLatin1String(".lib"))
        return fileName.left(fileName.size() - 4);
    // Three characters are compared here, not four: for "libA.so" the lowered tail is "a.so",
    // whose last three are ".so", and "libA" remains.
    if (last4.right(3) == QLatin1String(".so"))
        return fileName.left(fileName.size() - 3);
    return fileName;
}

Library::Library(const QString& fileName, bool global) : m_fileName(fileName)
{
    ::dlerror();
    // The path in the file-system encoding, so that every name that exists can load.
    m_handle = ::dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | (global ? RTLD_GLOBAL : 0));
    m_errorText = loaderError();
}

Library::~Library()
{
    release();
}

void Library::release()
{
    if (m_handle != nullptr)
        ::dlclose(m_handle);
    // A null handle marks the library as released, so the destructor does not close it a second
    // time after an explicit release.
    m_handle = nullptr;
}

void* Library::getProcAddress(const char* name)
{
    return m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
}

LibraryManager* LibraryManager::instance()
{
    static LibraryManager manager;
    return &manager;
}

LibraryManager::LibraryManager()
{
    // The factory exists before the manager and so outlives it.
    C_PluginFactory::GetInstance()->SetRegistrationObserver([this](const std::string& name, const std::string& type) {
        currentLibraryRegistered({name, type});
    });
}

LibraryManager::~LibraryManager()
{
    // The observer captures this manager, so it is detached before the members go away; the
    // factory would otherwise call into a destroyed object.
    C_PluginFactory::GetInstance()->SetRegistrationObserver({});
    unloadAllLibraries();
}

int LibraryManager::registerLibrary(const QString& fileName, bool requireNewPlugins)
{
    m_currentRegistrations.clear();
    m_lastError.clear();
    std::unique_ptr<Library> library;
    try
    {
        library = std::make_unique<Library>(fileName, false);
    }
    catch (...)
    {
        return 1;
    }
    if (!library->isLoaded())
    {
        m_lastError = library->errorText();
        return 1;
    }
    // dlopen of a library that is already resident only raises its reference count and runs no
    // initialisers, so the list stays empty. The reset gives that extra reference back, and no
    // record is kept.
    if (requireNewPlugins && m_currentRegistrations.empty())
    {
        library.reset();
        m_lastError = QStringLiteral("Library loaded before and didn't register a new plugin.");
        return 2;
    }
    m_libraries.push_back({std::move(library), m_currentRegistrations});
    return 0;
}

bool LibraryManager::loadLibrary(const QString& name)
{
    return registerLibrary(fixLibraryName(name), false) == 0;
}

int LibraryManager::loadPluginLibrary(const QString& name)
{
    return registerLibrary(fixLibraryName(name), true);
}

int LibraryManager::scanFolderForLibraries(const QString& folder, bool requireNewPlugins, bool recursive,
                                           const QString& filter)
{
    // Without a filter the pattern is "*.so"; "abc*" gives "abc*.so". The recursion passes on the
    // bare filter, so the extension is appended only once.
    const QString pattern = (filter.isEmpty() ? QStringLiteral("*") : filter) + pluginExtension();
    int count = 0;
    const QFileInfoList entries = FileSystem::Internal::listFolder(
        folder, QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot, {pattern});
    for (const QFileInfo& entry : entries)
    {
        if (entry.isDir())
        {
            if (recursive)
                count += scanFolderForLibraries(entry.absoluteFilePath(), requireNewPlugins, true, filter);
        }
        else if (registerLibrary(entry.absoluteFilePath(), requireNewPlugins) == 0)
            ++count;
    }
    return count;
}

void LibraryManager::currentLibraryRegistered(const PluginInfo& plugin)
{
    m_currentRegistrations.push_back(plugin);
}

std::vector<QString> LibraryManager::getLibraryNames() const
{
    std::vector<QString> names;
    names.reserve(m_libraries.size());
    for (const LibraryInfo& info : m_libraries)
        names.push_back(info.library->fileName());
    return names;
}

std::vector<LibraryManager::PluginInfo> LibraryManager::getPluginsOfLibrary(const QString& name) const
{
    const auto entry = findLibrary(m_libraries, name);
    return entry == m_libraries.end() ? std::vector<PluginInfo>() : entry->plugins;
}

bool LibraryManager::unloadLibrary(const QString& name, bool flag)
{
    // Only the first matching record is unloaded. A file loaded twice through loadLibrary has two
    // records, each holding its own dlopen reference, and needs two calls.
    const auto entry = findLibrary(m_libraries, name);
    if (entry == m_libraries.end())
        return false;
    entry->library->m_unloadFlag = flag;
    unload(*entry);
    m_libraries.erase(entry);
    return true;
}

void LibraryManager::unloadAllLibraries()
{
    for (const LibraryInfo& info : m_libraries)
        unload(info);
    m_libraries.clear();
}

void LibraryManager::unload(const LibraryInfo& info)
{
    // A library released before (by an earlier unload of its entry) is neither released
    // nor deregistered again: its plug-ins may since have come from another library.
    if (!info.library || !info.library->isLoaded())
        return;
    // Deregistration comes first because dlclose may unmap the library's code, and the factory
    // must not keep entries that point into it.
    deregister(info.plugins);
    info.library->release();
}

bool LibraryManager::isLoaded(const QString& name)
{
    // RTLD_NOLOAD asks the loader whether the library is resident in the process, whoever loaded
    // it, so a library without a record here counts too. A successful query still adds a
    // reference, which the dlclose below returns.
    void* handle = ::dlopen(QFile::encodeName(fixLibraryName(name)).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
    {
        ::dlerror();
        return false;
    }
    ::dlclose(handle);
    return true;
}
} // namespace RTE
