/*
 * Builds the messages of the settings and storage exceptions and keeps their details in fields for
 * handlers. Each derived constructor passes a translated text down the chain; SettingsError
 * appends the setting name and StorageFileError the file name, before the text reaches
 * RTE::Exception.
 */
#include "Core/Common/StorageErrors.h"

#include <QObject>

namespace Storage
{
StorageError::StorageError(const QString& message) : RTE::Exception(message) {}
StorageError::~StorageError() = default;

// Both values go through one arg() call, so a "%1" or "%2" inside the message or the name is not
// taken for a placeholder.
SettingsError::SettingsError(const QString& message, const QString& name)
    : StorageError(QObject::tr("%1 (Setting name: '%2')").arg(message, name)), m_name(name)
{
}
SettingsError::~SettingsError() = default;

void SettingsError::SetName(const QString& name)
{
    m_name = name;
}

QString SettingsError::GetName() const
{
    return m_name;
}

InvalidSettingsName::InvalidSettingsName(const QString& name)
    : SettingsError(QObject::tr("Invalid settings name error."), name)
{
}
InvalidSettingsName::~InvalidSettingsName() = default;

// The collection flag and the index do not appear in the message; a handler has to ask for them.
NotExistingSetting::NotExistingSetting(const QString& name, bool collection, unsigned int index)
    : SettingsError(QObject::tr("Not existing setting error."), name), m_collection(collection), m_index(index)
{
}
NotExistingSetting::~NotExistingSetting() = default;

SettingHasWrongClass::SettingHasWrongClass(const QString& name, const QString& expectedClass,
                                           const QString& actualClass)
    : SettingsError(QObject::tr("Setting has wrong class."), name), m_expectedClass(expectedClass),
      m_actualClass(actualClass)
{
}
SettingHasWrongClass::~SettingHasWrongClass() = default;

// No setting name is known here, so the message ends with an empty name and GetName() returns an
// empty string until SetName() is called.
InvalidVersion::InvalidVersion(const QString& className, unsigned int version)
    : SettingsError(QObject::tr("Invalid/unsupported version"), QString()), m_className(className), m_version(version)
{
}
InvalidVersion::~InvalidVersion() = default;

// Untranslated, class "A" and key "B" give "Found invalid/unsupported value in A.B (Setting name:
// '')".
InvalidValue::InvalidValue(const QString& className, const QString& key)
    : SettingsError(QObject::tr("Found invalid/unsupported value in %1.%2").arg(className, key), QString()),
      m_className(className), m_key(key)
{
}
InvalidValue::~InvalidValue() = default;

InvalidScopeOrContext::InvalidScopeOrContext(const QString& message) : StorageError(message) {}
InvalidScopeOrContext::~InvalidScopeOrContext() = default;

// The message is joined on rather than passed through arg(), so percent signs in it stay
// untouched.
StorageFileError::StorageFileError(const QString& message, const QString& fileName)
    : StorageError(message + QObject::tr(" (File: %1)").arg(fileName)), m_fileName(fileName)
{
}
StorageFileError::~StorageFileError() = default;
} // namespace Storage
