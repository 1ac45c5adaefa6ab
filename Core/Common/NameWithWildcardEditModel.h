#pragma once

// The model behind the choice of a new storage folder's name: a default or a custom
// prefix and optional date and time suffixes below a destination folder.

#include "Core/Common/Settings.h"
#include "Core/Common/WexbaseExport.h"

#include <QObject>
#include <QString>

namespace RTE
{
//! Today's local date as "yyyy-MM-dd".
WEXBASE_EXPORT QString GetDateAsString();
//! The local time of day as "hh-mm-ss" (hours 00 to 23).
WEXBASE_EXPORT QString GetTimeAsString();

class WEXBASE_EXPORT NameWithWildcardEditModel : public QObject, public Storage::I_SerializableSettings
{
    Q_OBJECT

public:
    NameWithWildcardEditModel(const QString& defaultPrefix, const QString& destinationPath);
    ~NameWithWildcardEditModel() override;

    //! Emits nothing.
    void SetDestinationPath(const QString& path);
    void SetDefaultStorageNamePrefix(const QString& prefix);
    //! Stores the prefix without surrounding white space; the custom prefix is used
    //! exactly when what remains is not empty.
    void SetCustomStorageNamePrefix(const QString& prefix);
    void SetUseDateSuffix(bool use);
    void SetUseTimeSuffix(bool use);

    //! The custom prefix when it is used, else the default one.
    QString GetCurrentStorageNamePrefix() const;
    QString GetCustomStorageNamePrefix() const { return m_customStorageNamePrefix; }
    QString GetDefaultStorageNamePrefix() const { return m_defaultStorageNamePrefix; }
    bool GetIsCustomStorageNameUsed() const { return m_useCustomStorageName; }
    bool UseDateSuffix() const { return m_useDateSuffix; }
    bool UseTimeSuffix() const { return m_useTimeSuffix; }

    //! Appends "_" and today's date when the date suffix is on.
    void AddDateIfSet(QString& name) const;
    //! Appends "_" and the time of day when the time suffix is on.
    void AddTimeIfSet(QString& name) const;

    //! The absolute path of a folder that does not exist yet: destination + "/" + prefix
    //! with the suffixes (date and time from one reading of the clock), or the first free
    //! "_1", "_2", ... beside it. Nothing is created. Throws RTE::VerificationFailed for an
    //! empty destination and for a prefix that is no valid file name (an empty prefix is
    //! allowed).
    QString CreateStorageName() const;

    //! "CustomStorageNamePrefix", "UseCustomStorageName", "UseStorageDate", "UseStorageTime".
    void SerializeTo(Storage::Settings& node) const override;
    //! Takes the stored values as they are, without a signal.
    void DeserializeFrom(const Storage::Settings& node) override;

signals:
    void StorageNameChanged();

private:
    QString m_destinationPath;
    QString m_defaultStorageNamePrefix;
    QString m_customStorageNamePrefix;
    bool m_useCustomStorageName = false;
    bool m_useDateSuffix = true;
    bool m_useTimeSuffix = false;
};
} // namespace RTE
