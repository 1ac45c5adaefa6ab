#pragma once

#include "Core/Common/Exception.h"

#include <QString>

// The errors of the settings layer. Messages are built once, at construction;
// changing a field afterwards never changes the message.
namespace Storage
{
//! Root of every storage failure.
class WEXBASE_EXPORT StorageError : public RTE::Exception
{
public:
    explicit StorageError(const QString& message);
    ~StorageError() override;
};

//! A failure that concerns one named setting: "<message> (Setting name: '<name>')".
class WEXBASE_EXPORT SettingsError : public StorageError
{
public:
    SettingsError(const QString& message, const QString& name);
    ~SettingsError() override;

    virtual void SetName(const QString& name);
    virtual QString GetName() const;

private:
    QString m_name;
};

class WEXBASE_EXPORT InvalidSettingsName : public SettingsError
{
public:
    explicit InvalidSettingsName(const QString& name);
    ~InvalidSettingsName() override;
};

class WEXBASE_EXPORT NotExistingSetting : public SettingsError
{
public:
    NotExistingSetting(const QString& name, bool collection, unsigned int index);
    ~NotExistingSetting() override;

    bool IsCollection() const { return m_collection; }
    unsigned int GetCollectionIndex() const { return m_index; }

private:
    bool m_collection;
    quint32 m_index;
};

class WEXBASE_EXPORT SettingHasWrongClass : public SettingsError
{
public:
    SettingHasWrongClass(const QString& name, const QString& expectedClass, const QString& actualClass);
    ~SettingHasWrongClass() override;

    void SetExpectedClass(const QString& expectedClass) { m_expectedClass = expectedClass; }
    QString GetExpectedClass() const { return m_expectedClass; }
    void SetActualClass(const QString& actualClass) { m_actualClass = actualClass; }
    QString GetActualClass() const { return m_actualClass; }

private:
    QString m_expectedClass;
    QString m_actualClass;
};

//! The message names neither class nor version; both are only in the fields.
class WEXBASE_EXPORT InvalidVersion : public SettingsError
{
public:
    InvalidVersion(const QString& className, unsigned int version);
    ~InvalidVersion() override;

    QString className() const { return m_className; }
    unsigned int version() const { return m_version; }

private:
    QString m_className;
    quint32 m_version;
};

class WEXBASE_EXPORT InvalidValue : public SettingsError
{
public:
    InvalidValue(const QString& className, const QString& key);
    ~InvalidValue() override;

    QString className() const { return m_className; }
    QString key() const { return m_key; }

private:
    QString m_className;
    QString m_key;
};

//! A settings document's scope or context is not acceptable.
class WEXBASE_EXPORT InvalidScopeOrContext : public StorageError
{
public:
    explicit InvalidScopeOrContext(const QString& message);
    ~InvalidScopeOrContext() override;
};

//! "<message> (File: <fileName>)".
class WEXBASE_EXPORT StorageFileError : public StorageError
{
public:
    StorageFileError(const QString& message, const QString& fileName);
    ~StorageFileError() override;

    QString GetFileName() const { return m_fileName; }

private:
    QString m_fileName;
};
} // namespace Storage
