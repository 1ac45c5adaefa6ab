#pragma once

#include "Core/Common/Settings.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <functional>
#include <memory>

namespace Storage
{
//! Where the file of a settings document lives.
enum Scope : qint32
{
    UserScope = 0,     //!< user settings folder + context + ".xml"
    AppScope = 1,      //!< program-data settings folder + context + ".xml"
    ReadOnlyScope = 2, //!< read-only settings folder + context + ".xml"; never written by the document
    FileScope = 3,     //!< the context is the file path
    MemoryScope = 4    //!< no file
};

//! What a settings document does by itself. Other values behave as NoSync.
enum AutoSync : qint32
{
    LoadAndSave = 0, //!< loads an existing file on construction, saves on destruction
    NoSync = 1,      //!< neither
    LoadOnly = 2     //!< loads an existing file on construction, never writes
};

//! Answers the folder of UserScope, AppScope or ReadOnlyScope: an absolute path
//! ending with "/". It may throw; the documents then take the path as unknown.
using ScopeFolderProvider = std::function<QString(Scope scope)>;

//! Installs the function that names the folders of the folder scopes; an empty
//! function restores the default, the application folders: the user settings, the
//! program-data settings and the read-only settings folder of RTE::Locations.
WEXBASE_EXPORT void SetScopeFolderProvider(ScopeFolderProvider provider);

//! The folder of a folder scope from the installed provider; may throw.
WEXBASE_EXPORT QString GetScopeFolder(Scope scope);

//! The user settings folder, ending with "/".
WEXBASE_EXPORT QString GetUserScopePath();
//! The program-data settings folder, ending with "/".
WEXBASE_EXPORT QString GetAppScopePath();

namespace Private
{
class SettingsDocImpl;

//! A settings node whose operations act on the element "root" of its own document.
class WEXBASE_EXPORT DocumentNode : public Settings
{
public:
    DocumentNode();
    DocumentNode(const DocumentNode&) = delete;
    DocumentNode& operator=(const DocumentNode&) = delete;
    ~DocumentNode() override;

    using Settings::GetClass;

    void SetVersion(unsigned int version) override;
    unsigned int GetVersion() const override;
    void SetClass(const QString& className) override;
    QString GetClass() const override;
    bool IsClass(const QString& className) const override;
    void Report(const QString& message) const override;
    bool IsCollection(const QString& name) const override;
    unsigned long Count(const QString& name) const override;
    bool Contains(const QString& name) const override;
    QStringList GetChildrenNames() const override;
    void Remove(const QString& name) override;
    void Clear() override;
    //! The element "root" and its subtree, one blank per level, no declaration.
    QString ToString() const override;
    std::shared_ptr<Settings> CreateChild(const QString& name, bool collection, unsigned long index) override;
    std::shared_ptr<Settings> GetChild(const QString& name, bool collection, unsigned long index) const override;
    void SetChild(const QString& name, const QString& className, const QString& value, bool collection,
                  unsigned long index) override;
    QString GetValue(const QString& expectedClass) const override;
    SettingsDocImpl* GetDocImpl() const override;
    std::vector<std::shared_ptr<Settings>> GetCollectionItems(const QString& name) const override;

    //! The whole document as XML text, declaration first, no final line feed.
    QString GetContent() const;
    //! Replaces the tree by the text; false (and an empty tree) when it is no settings XML.
    bool SetContent(const QString& xml);
    //! Whether a reader reported a problem on any node of this document.
    bool HasReports() const;

protected:
    std::unique_ptr<SettingsDocImpl> m_impl;
};
} // namespace Private

//! A settings tree tied to an XML file chosen by a scope and a context.
class WEXBASE_EXPORT SettingsDocument : public Private::DocumentNode
{
public:
    //! Throws InvalidScopeOrContext for an unknown scope, and for a folder scope
    //! whose context is empty, contains "*", "?" or ":", or leaves the folder
    //! (begins with "/" or has a ".." component).
    SettingsDocument(Scope scope, const QString& context, AutoSync autoSync);
    SettingsDocument(const QString& filePath, AutoSync autoSync);
    //! An empty document in memory that never saves itself.
    SettingsDocument();
    //! Saves a LoadAndSave document of scope UserScope, AppScope or FileScope,
    //! unless its file exists but could not be loaded (so a damaged file is never
    //! replaced by an empty tree). A failed save is silent.
    ~SettingsDocument() override;

    //! Replaces the tree by the file's content; false, with an empty tree, on failure.
    bool Load();
    //! Writes the document to its own file; true without writing in memory scope,
    //! false in read-only scope or when the file cannot be written completely.
    bool Save() const;
    //! Writes the document to filePath, creating missing folders. The previous
    //! file is replaced only by a completely written new one.
    bool SaveAs(const QString& filePath) const;
    //! Writes a copy into the user or program-data folder; an empty context takes
    //! the document's own.
    bool SaveTo(Scope scope, const QString& context) const;

    Scope GetScope() const { return m_scope; }
    QString GetContext() const { return m_context; }
    QString GetFilePath() const;

    static QString FilePathFor(Scope scope, const QString& context);
    static bool DeleteDocument(Scope scope, const QString& context);
    static bool DocumentExists(Scope scope, const QString& context);

private:
    void ValidateContextName(const QString& context) const;

    QString m_context;
    Scope m_scope;
    AutoSync m_autoSync;
    //! The file exists but its content could not be loaded: it is not auto-saved over.
    mutable bool m_keepDamagedFile = false;
};

//! A settings tree kept as XML text, without a file.
class WEXBASE_EXPORT SettingsStringBasedDocument : public Private::DocumentNode
{
public:
    //! An empty document, then the text's content when the text is not empty
    //! (a text that does not read leaves the empty document).
    explicit SettingsStringBasedDocument(const QString& xml = QString());
    ~SettingsStringBasedDocument() override;
};

namespace Private
{
//! Writes a whole settings document to a file.
class WEXBASE_EXPORT SettingsSerializer
{
public:
    explicit SettingsSerializer(const Settings& settings) : m_settings(settings) {}

    //! Creates the folder of filePath when missing and writes the document there.
    //! False when the settings are no document or the file cannot be written
    //! completely (the previous file then stays as it was).
    bool SaveAs(const QString& filePath) const;

private:
    const Settings& m_settings;
};
} // namespace Private
} // namespace Storage
