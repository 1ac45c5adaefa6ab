#pragma once

// Plug-in libraries: shared libraries that a host loads at run time, whose load-time
// initialisers register plug-ins with the factory. The library manager records which
// plug-ins each library brought, so that unloading it removes exactly those again.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace RTE
{
//! ".so", the file extension of plug-in libraries.
WEXBASE_EXPORT QString pluginExtension();
//! ".lib".
WEXBASE_EXPORT QString dynamicLibraryExtension();
//! The name without a trailing ".dll", ".lib" or ".so" (compared ignoring case).
WEXBASE_EXPORT QString removeLibraryExtension(const QString& fileName);

//! One loaded shared library, unloaded when the object goes away.
class WEXBASE_EXPORT Library
{
public:
    //! Loads the library at once (RTLD_NOW, with RTLD_GLOBAL when global); the path is
    //! handed to the loader in the file-system encoding.
    Library(const QString& fileName, bool global);
    virtual ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    //! The address of the symbol; null when absent or when the library did not load.
    void* getProcAddress(const char* name);

    const QString& fileName() const { return m_fileName; }
    bool isLoaded() const { return m_handle != nullptr; }
    //! The loader's error text after the load attempt; empty when there is none.
    const QString& errorText() const { return m_errorText; }

private:
    friend class LibraryManager;
    //! Unloads the library now; the object stays, holding no library.
    void release();

    QString m_fileName;
    void* m_handle = nullptr;
    QString m_errorText;
    bool m_unloadFlag = false;
};

//! The process-wide record of the plug-in libraries and the plug-ins each registered.
//! No locks: use it from one thread at a time; a library's initialisers run on the
//! loading thread.
class WEXBASE_EXPORT LibraryManager
{
public:
    struct PluginInfo
    {
        std::string name;
        std::string type;
        bool operator==(const PluginInfo& other) const = default;
    };

    struct LibraryInfo
    {
        std::unique_ptr<Library> library;
        std::vector<PluginInfo> plugins;
    };

    //! Created on first use; from then on it hears of every new registration.
    static LibraryManager* instance();

    //! Loads one library and records it: 0 loaded and recorded, 1 not loaded (the
    //! loader's text in getLastError()), 2 loaded but no new plug-in registered although
    //! requireNewPlugins asked for one (the load is undone).
    int registerLibrary(const QString& fileName, bool requireNewPlugins);
    //! registerLibrary(name, false), ".so" appended when nothing exists at name; true for 0.
    bool loadLibrary(const QString& name);
    //! registerLibrary(name, true), ".so" appended when nothing exists at name.
    int loadPluginLibrary(const QString& name);
    //! Registers the entries of the folder that match filter + ".so" ("*.so" for an
    //! empty filter), by name ignoring case; matching folders are scanned too when
    //! recursive. Returns how many were recorded.
    int scanFolderForLibraries(const QString& folder, bool requireNewPlugins, bool recursive, const QString& filter);
    //! Records a registration for the library being loaded (the factory reports each).
    void currentLibraryRegistered(const PluginInfo& plugin);

    QString getLastError() const { return m_lastError; }
    std::vector<QString> getLibraryNames() const;
    std::size_t getNumberOfLibraries() const { return m_libraries.size(); }
    std::vector<PluginInfo> getPluginsOfLibrary(const QString& name) const;
    //! The records, in load order.
    const std::vector<LibraryInfo>& getLibraries() const { return m_libraries; }
    //! Deregisters the plug-ins of the first library of that name, unloads it and drops
    //! its record; false when none matches.
    bool unloadLibrary(const QString& name, bool flag);
    //! Deregisters the plug-ins of every library and unloads them, in load order.
    void unloadAllLibraries();
    //! Deregisters the entry's plug-ins and unloads its library; the entry stays in the
    //! list with no plug-ins, so that nothing is released or deregistered twice.
    void unload(const LibraryInfo& info);
    //! Whether the dynamic loader holds that library (asked without loading it).
    bool isLoaded(const QString& name);

    ~LibraryManager();
    LibraryManager(const LibraryManager&) = delete;
    LibraryManager& operator=(const LibraryManager&) = delete;

private:
    LibraryManager();

    std::vector<LibraryInfo> m_libraries;
    std::vector<PluginInfo> m_currentRegistrations;
    QString m_lastError;
};

//! The "plugin-config" file: which plug-in libraries a host looks for, and where.
class WEXBASE_EXPORT PluginConfiguration
{
public:
    struct Plugin
    {
        QString name;
        QString path;
        bool recursive = false;
        bool operator==(const Plugin& other) const = default;
    };

    //! Reads the file; throws as parseXML.
    explicit PluginConfiguration(const QString& path);

    //! The "plugin" elements below the root "plugin-config". Throws FileIOError "The
    //! file with the given path '<path>' does not exists." and ParseError "XML error in
    //! file <path>: <description>" or "Node with tag name 'plugin' has no attribute
    //! named 'name'" (line and column -1).
    std::vector<Plugin> parseXML(const QString& path);
    std::vector<Plugin> plugins() const { return m_plugins; }
    //! The files "<name>.so" in "<application folder>/<path>" (and its subfolders when
    //! recursive); needs a Qt core application object.
    std::vector<QString> librariesFor(const Plugin& plugin) const;
    //! The whole file as UTF-8 text; throws FileIOError "Unable to open the file with the
    //! given path '<path>' to read the content." when it cannot be opened.
    QString readFile(const QString& path) const;

private:
    std::vector<Plugin> m_plugins;
};
} // namespace RTE
