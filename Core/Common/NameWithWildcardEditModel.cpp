/*
 * Builds the path of a new storage folder from a destination, a prefix and optional suffixes. The
 * setters change the stored parts and, except for the destination, emit StorageNameChanged.
 * CreateStorageName joins the parts on each call and leaves the choice of a free name to
 * FileSystem::MakeUniqueFolderPath. The settings methods carry the custom prefix and the three
 * switches, but neither the destination nor the default prefix.
 */
#include "Core/Common/NameWithWildcardEditModel.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileNameOps.h"
#include "Core/Common/FileSystem.h"

#include <QDateTime>

namespace RTE
{
namespace
{
QString dateText(const QDateTime& now)
{
    return now.toString(QStringLiteral("yyyy-MM-dd"));
}

QString timeText(const QDateTime& now)
{
    // Hyphens replace the usual colons, which Windows forbids in file names: 14:05:09 gives
    // "14-05-09".
    return now.toString(QStringLiteral("HH-mm-ss"));
}
} // namespace

QString GetDateAsString()
{
    return dateText(QDateTime::currentDateTime());
}

QString GetTimeAsString()
{
    return timeText(QDateTime::currentDateTime());
}

NameWithWildcardEditModel::NameWithWildcardEditModel(const QString& defaultPrefix, const QString& destinationPath)
    : m_destinationPath(destinationPath), m_defaultStorageNamePrefix(defaultPrefix)
{
}

NameWithWildcardEditModel::~NameWithWildcardEditModel() = default;

void NameWithWildcardEditModel::SetDestinationPath(const QString& path)
{
    m_destinationPath = path;
}

void NameWithWildcardEditModel::SetDefaultStorageNamePrefix(const QString& prefix)
{
    m_defaultStorageNamePrefix = prefix;
    emit StorageNameChanged();
}

void NameWithWildcardEditModel::SetCustomStorageNamePrefix(const QString& prefix)
{
    m_customStorageNamePrefix = prefix.trimmed();
    // "  run " is stored as "run" and turns the flag on; blanks alone turn it off, which brings
    // back the default prefix.
    m_useCustomStorageName = !m_customStorageNamePrefix.isEmpty();
    emit StorageNameChanged();
}

void NameWithWildcardEditModel::SetUseDateSuffix(bool use)
{
    m_useDateSuffix = use;
    emit StorageNameChanged();
}

void NameWithWildcardEditModel::SetUseTimeSuffix(bool use)
{
    m_useTimeSuffix = use;
    emit StorageNameChanged();
}

QString NameWithWildcardEditModel::GetCurrentStorageNamePrefix() const
{
    return m_useCustomStorageName ? m_customStorageNamePrefix : m_defaultStorageNamePrefix;
}

void NameWithWildcardEditModel::AddDateIfSet(QString& name) const
{
    if (m_useDateSuffix)
        name += QLatin1Char('_') + GetDateAsString();
}

void NameWithWildcardEditModel::AddTimeIfSet(QString& name) const
{
    if (m_useTimeSuffix)
        name += QLatin1Char('_') + GetTimeAsString();
}

QString NameWithWildcardEditModel::CreateStorageName() const
{
    // Without this test an empty destination would give "/" + name, a path at the file system
    // root.
    if (m_destinationPath.isEmpty())
        RTE_THROW(VerificationFailed, QStringLiteral("Destination path name has to be set"));
    QString name = GetCurrentStorageNamePrefix();
    // The prefix is user text: it must name one folder inside the destination.
    if (!name.isEmpty() && !FileNameOps::IsFileNameValid(name))
        RTE_THROW(VerificationFailed, QStringLiteral("Storage name prefix is no valid file name: '%1'").arg(name));
    // One reading of the clock, so that date and time belong to the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    if (m_useDateSuffix)
        name += QLatin1Char('_') + dateText(now);
    if (m_useTimeSuffix)
        name += QLatin1Char('_') + timeText(now);
    // With "/data", "run" and only the time suffix on, the path asked for is "/data/run_14-05-09";
    // an empty prefix leaves "/data/_14-05-09".
    return FileSystem::MakeUniqueFolderPath(m_destinationPath + QLatin1Char('/') + name);
}

void NameWithWildcardEditModel::SerializeTo(Storage::Settings& node) const
{
    // DeserializeFrom spells the same keys again, so change both together.
    node.Set(QStringLiteral("CustomStorageNamePrefix"), m_customStorageNamePrefix);
    node.Set(QStringLiteral("UseCustomStorageName"), m_useCustomStorageName);
    node.Set(QStringLiteral("UseStorageDate"), m_useDateSuffix);
    node.Set(QStringLiteral("UseStorageTime"), m_useTimeSuffix);
}

void NameWithWildcardEditModel::DeserializeFrom(const Storage::Settings& node)
{
    // The fallback is the default prefix held at this moment, so set the default before loading.
    // The flag comes from its own key and is not derived from the text as in
    // SetCustomStorageNamePrefix.
    m_customStorageNamePrefix = node.Get(QStringLiteral("CustomStorageNamePrefix"), m_defaultStorageNamePrefix);
    m_useCustomStorageName = node.Get(QStringLiteral("UseCustomStorageName"), false);
    m_useDateSuffix = node.Get(QStringLiteral("UseStorageDate"), true);
    m_useTimeSuffix = node.Get(QStringLiteral("UseStorageTime"), false);
}
} // namespace RTE
