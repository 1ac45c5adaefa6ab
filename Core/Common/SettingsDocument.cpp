/*
 * Ties a settings tree to a file chosen by a scope and a context. FilePathFor gives the path: a
 * folder scope joins its folder, the context and ".xml", FileScope takes the context as the path
 * itself, and MemoryScope has none. DocumentNode passes the node operations on to the root element
 * of its SettingsDocImpl. SettingsDocument may load in its constructor and save in its destructor,
 * as m_autoSync says, with m_keepDamagedFile holding back the automatic save after an unreadable
 * file. The folders come from a process-wide provider guarded by a mutex, or from the application
 * defaults.
 */
#include "Core/Common/SettingsDocument.h"

#include "Core/Common/OperatingSystem/Locations.h"
#include "Core/Common/SettingsDocImpl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <mutex>

namespace Storage
{
namespace
{
struct ProviderSlot
{
    std::mutex mutex;
    ScopeFolderProvider provider;
};

ProviderSlot& providerSlot()
{
    // Created on first use, which C++ makes thread-safe, so the slot also works during the
    // start-up of other static objects.
    static ProviderSlot slot;
    return slot;
}

//! The application folders of the scope; they throw while no Qt core application
//! object exists, and the documents then take the path as unknown.
QString defaultScopeFolder(Scope scope)
{
    switch (scope)
    {
    case UserScope:
        return RTE::Locations::getUserSettingsPath();
    case AppScope:
        return RTE::Locations::getProgramDataSettingsPath();
    case ReadOnlyScope:
        return RTE::Locations::getReadOnlySettingsPath();
    // Scopes without a folder give an empty text, which FilePathFor turns into an empty path.
    default:
        return QString();
    }
}

bool isFolderScope(Scope scope)
{
    return scope == UserScope || scope == AppScope || scope == ReadOnlyScope;
}

//! An absolute context or a ".." component would place the file outside the folder.
bool leavesFolder(const QString& context)
{
    if (context.startsWith(QLatin1Char('/')))
        return true;
    // Whole components are compared, so "a/../b" is refused while "a..b" is allowed.
    const QStringList parts = context.split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

//! Writes the document to the file, creating its folder first; false for an empty path
//! and for any failure.
bool saveToFile(const Private::SettingsDocImpl& document, const QString& filePath)
{
    // A context may hold subfolders, as in "views/main", so the folder is made first; mkpath also
    // succeeds when it already exists.
    if (filePath.isEmpty() || !QDir().mkpath(QFileInfo(filePath).absolutePath()))
        return false;
    return document.WriteToFile(filePath);
}
} // namespace

// An empty provider brings back the default folders, as GetScopeFolder tests it before the call.
void SetScopeFolderProvider(ScopeFolderProvider provider)
{
    ProviderSlot& slot = providerSlot();
    const std::lock_guard<std::mutex> lock(slot.mutex);
    slot.provider = std::move(provider);
}

QString GetScopeFolder(Scope scope)
{
    // The provider is copied under the lock and called after its release. A provider that itself
    // calls GetScopeFolder or SetScopeFolderProvider would otherwise block on the mutex, which is
    // not recursive.
    ScopeFolderProvider provider;
    {
        ProviderSlot& slot = providerSlot();
        const std::lock_guard<std::mutex> lock(slot.mutex);
        provider = slot.provider;
    }
    return provider ? provider(scope) : defaultScopeFolder(scope);
}

QString GetUserScopePath()
{
    return GetScopeFolder(UserScope);
}

QString GetAppScopePath()
{
    return GetScopeFolder(AppScope);
}

namespace Private
{
// The node starts with an empty document of its own. The methods below ask GetRoot afresh at every
// call, because reading new content replaces the root element; a stored reference to it would
// dangle.
DocumentNode::DocumentNode() : m_impl(std::make_unique<SettingsDocImpl>()) {}

DocumentNode::~DocumentNode() = default;

void DocumentNode::SetVersion(unsigned int version)
{
    m_impl->GetRoot().SetVersion(version);
}

unsigned int DocumentNode::GetVersion() const
{
    return m_impl->GetRoot().GetVersion();
}

void DocumentNode::SetClass(const QString& className)
{
    m_impl->GetRoot().SetClass(className);
}

QString DocumentNode::GetClass() const
{
    return m_impl->GetRoot().GetClass();
}

bool DocumentNode::IsClass(const QString& className) const
{
    return m_impl->GetRoot().IsClass(className);
}

void DocumentNode::Report(const QString& message) const
{
    m_impl->GetRoot().Report(message);
}

bool DocumentNode::IsCollection(const QString& name) const
{
    return m_impl->GetRoot().IsCollection(name);
}

unsigned long DocumentNode::Count(const QString& name) const
{
    return m_impl->GetRoot().Count(name);
}

bool DocumentNode::Contains(const QString& name) const
{
    return m_impl->GetRoot().Contains(name);
}

QStringList DocumentNode::GetChildrenNames() const
{
    return m_impl->GetRoot().GetChildrenNames();
}

void DocumentNode::Remove(const QString& name)
{
    m_impl->GetRoot().Remove(name);
}

void DocumentNode::Clear()
{
    m_impl->GetRoot().Clear();
}

QString DocumentNode::ToString() const
{
    return m_impl->GetRoot().ToString();
}

std::shared_ptr<Settings> DocumentNode::CreateChild(const QString& name, bool collection, unsigned long index)
{
    return m_impl->GetRoot().CreateChild(name, collection, index);
}

std::vector<std::shared_ptr<Settings>> DocumentNode::GetCollectionItems(const QString& name) const
{
    return m_impl->GetRoot().GetCollectionItems(name);
}

std::shared_ptr<Settings> DocumentNode::GetChild(const QString& name, bool collection, unsigned long index) const
{
    return m_impl->GetRoot().GetChild(name, collection, index);
}

void DocumentNode::SetChild(const QString& name, const QString& className, const QString& value, bool collection,
                            unsigned long index)
{
    m_impl->GetRoot().SetChild(name, className, value, collection, index);
}

QString DocumentNode::GetValue(const QString& expectedClass) const
{
    return m_impl->GetRoot().GetValue(expectedClass);
}

// The document stays owned by this node, so the pointer must not outlive it or be deleted.
SettingsDocImpl* DocumentNode::GetDocImpl() const
{
    return m_impl.get();
}

// Prints the whole document including its declaration, whereas ToString asks the root element
// alone.
QString DocumentNode::GetContent() const
{
    return m_impl->ToString();
}

// On false the former content is gone too, since a failed Read leaves the empty document.
bool DocumentNode::SetContent(const QString& xml)
{
    return m_impl->Read(xml);
}

bool DocumentNode::HasReports() const
{
    return m_impl->HasReports();
}

bool SettingsSerializer::SaveAs(const QString& filePath) const
{
    // A node with no document behind it gives null here and cannot be saved.
    const SettingsDocImpl* document = m_settings.GetDocImpl();
    return document != nullptr && saveToFile(*document, filePath);
}
} // namespace Private

// Checks the context by scope and then loads if asked to. An unsuitable context in a folder scope,
// or an unknown scope, throws InvalidScopeOrContext before a file is touched.
SettingsDocument::SettingsDocument(Scope scope, const QString& context, AutoSync autoSync)
    : m_context(context), m_scope(scope), m_autoSync(autoSync)
{
    switch (scope)
    {
    case UserScope:
    case AppScope:
    case ReadOnlyScope:
        ValidateContextName(context);
        break;
    // Here the context is a file path, so a leading "/" or a ":" is allowed and the name check is
    // left out.
    case FileScope:
        break;
    case MemoryScope:
        // Whatever the caller passed is dropped, so neither loading nor the destructor's save
        // applies to a document in memory.
        m_context.clear();
        m_autoSync = NoSync;
        return;
    default:
        RTE_THROW(InvalidScopeOrContext, QObject::tr("Unknown Scope."));
    }
    // A file that does not exist yet is no failure: the tree stays empty and m_keepDamagedFile
    // stays unset, so LoadAndSave can create the file later.
    if ((m_autoSync == LoadAndSave || m_autoSync == LoadOnly) && QFileInfo::exists(GetFilePath()))
        Load();
}

SettingsDocument::SettingsDocument(const QString& filePath, AutoSync autoSync)
    : SettingsDocument(FileScope, filePath, autoSync)
{
}

SettingsDocument::SettingsDocument() : SettingsDocument(MemoryScope, QString(), NoSync) {}

// Saves when the mode is LoadAndSave and the scope can be written. After a failed load of, say, 10
// malformed bytes, m_keepDamagedFile is set and those bytes stay on disk, unless a successful Save
// has cleared the flag in between.
SettingsDocument::~SettingsDocument()
{
    if (m_autoSync != LoadAndSave || !(m_scope == UserScope || m_scope == AppScope || m_scope == FileScope) ||
        m_keepDamagedFile)
        return;
    try
    {
        // An exception leaving a destructor would end the program, so failures are swallowed; call
        // Save beforehand to learn the result.
        Save();
    }
    catch (...)
    {
    }
}

bool SettingsDocument::Load()
{
    // There is no file to read, which counts as success and leaves the tree as it is.
    if (m_scope == MemoryScope)
        return true;
    const QString path = GetFilePath();
    QFile file(path);
    const bool loaded = m_impl->Read(file);
    // A file of no bytes holds nothing to lose; any other unreadable file is kept
    // for its owner to repair rather than replaced by the empty tree.
    const QFileInfo info(path);
    // Worked out anew at each load, so a successful one lifts an earlier mark. A directory counts
    // whatever size it reports.
    m_keepDamagedFile = !loaded && info.exists() && (info.isDir() || info.size() > 0);
    return loaded;
}

// Writes to the document's own file. A document in memory reports success without writing, a
// read-only one reports failure.
bool SettingsDocument::Save() const
{
    if (m_scope == MemoryScope)
        return true;
    if (m_scope == ReadOnlyScope)
        return false;
    const bool saved = SaveAs(GetFilePath());
    // The file now holds this tree, so the destructor may write it again.
    if (saved)
        m_keepDamagedFile = false;
    return saved;
}

// Writes a copy: scope, context and m_keepDamagedFile stay unchanged, so a later Save still goes
// to the document's own file.
bool SettingsDocument::SaveAs(const QString& filePath) const
{
    return saveToFile(*m_impl, filePath);
}

bool SettingsDocument::SaveTo(Scope scope, const QString& context) const
{
    if (scope != UserScope && scope != AppScope)
        return false;
    QString target = context;
    // An empty context means the document's own name, so a read-only document "views" goes to
    // "views.xml" in the chosen folder. FileScope is left out because its context is a path, and
    // MemoryScope because its context is empty.
    if (target.isEmpty() && m_scope != FileScope && m_scope != MemoryScope)
        target = m_context;
    try
    {
        // The check throws, also for a target that is still empty; this method answers with false
        // instead.
        ValidateContextName(target);
    }
    catch (const InvalidScopeOrContext&)
    {
        return false;
    }
    return SaveAs(FilePathFor(scope, target));
}

QString SettingsDocument::GetFilePath() const
{
    return FilePathFor(m_scope, m_context);
}

// Returns an empty path when none can be formed, which the callers treat as no file. With the
// folder "/s/" and the context "a/b" the result is "/s/a/b.xml"; no separator is added, so the
// folder must end in one.
QString SettingsDocument::FilePathFor(Scope scope, const QString& context)
{
    if (scope == FileScope)
        return context;
    if (!isFolderScope(scope) || leavesFolder(context))
        return QString();
    try
    {
        const QString folder = GetScopeFolder(scope);
        if (folder.isEmpty())
            return QString();
        return folder + context + QStringLiteral(".xml");
    }
    catch (...)
    {
        // Finding the folder may throw, for instance from the default locations; the path then
        // counts as unknown.
        return QString();
    }
}

bool SettingsDocument::DeleteDocument(Scope scope, const QString& context)
{
    if (scope == ReadOnlyScope || scope == MemoryScope)
        return false;
    const QString path = FilePathFor(scope, context);
    if (path.isEmpty())
        return false;
    // A file that is already absent counts as deleted, so false means that it is still there or
    // that no path could be formed.
    return !QFileInfo::exists(path) || QFile::remove(path);
}

bool SettingsDocument::DocumentExists(Scope scope, const QString& context)
{
    if (scope == MemoryScope)
        return false;
    const QString path = FilePathFor(scope, context);
    return !path.isEmpty() && QFileInfo::exists(path);
}

void SettingsDocument::ValidateContextName(const QString& context) const
{
    // An empty name would otherwise lead to a file called just ".xml" in the settings folder.
    if (context.isEmpty())
        RTE_THROW(InvalidScopeOrContext, QObject::tr("Empty context is not allowed"));
    if (context.contains(QLatin1Char('*')) || context.contains(QLatin1Char('?')) || context.contains(QLatin1Char(':')))
        RTE_THROW(InvalidScopeOrContext, QObject::tr("Context contains invalid character(s)."));
    // The same test as in FilePathFor, but here the caller gets an exception rather than an empty
    // path.
    if (leavesFolder(context))
        RTE_THROW(InvalidScopeOrContext, QObject::tr("Context must not leave the settings folder."));
}

SettingsStringBasedDocument::SettingsStringBasedDocument(const QString& xml)
{
    // Unreadable text raises no error here, as Read then leaves the empty document; empty text
    // skips the parse.
    if (!xml.isEmpty())
        m_impl->Read(xml);
}

SettingsStringBasedDocument::~SettingsStringBasedDocument() = default;
} // namespace Storage
