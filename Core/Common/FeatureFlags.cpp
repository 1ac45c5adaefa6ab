/*
 * Keeps a registry of named switches and answers whether one is on, backed by an XML file in the
 * user's settings folder. Three containers share the state: m_flags holds the registered flags,
 * m_storedValues what was loaded or is to be saved, and m_switched the identifiers set by
 * setFlag(), whose values win over the file. read() loads on demand, called from isValid() and
 * getRegisteredFlagsForUI(). Writing goes from setFlag() through updateXMLFile() to store().
 */
#include "Core/Common/FeatureFlags.h"

#include "Core/Common/OperatingSystem/Locations.h"
#include "Core/Common/SettingsDocument.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace Service
{
namespace Private
{
const QString RootTag = QStringLiteral("FeatureFlags");
const QString ItemTag = QStringLiteral("Item");
const QString NameTag = QStringLiteral("Name");
const QString ValueTag = QStringLiteral("Value");
} // namespace Private

namespace
{
void writeDiagnostic(const QString& text)
{
    std::cout << text.toStdString() << std::flush;
}
} // namespace

FeatureFlags::Flag::Flag(const QString& identifier, const QString& title, const QString& description,
                         const QString& versionText, bool offeredToUser)
    : identifier(identifier), title(title), description(description), versionText(versionText),
      offeredToUser(offeredToUser)
{
}

FeatureFlags& FeatureFlags::instance()
{
    static FeatureFlags flags;
    return flags;
}

FeatureFlags::Flag* FeatureFlags::findFlag(const QString& identifier) const
{
    const auto found =
        std::find_if(m_flags.begin(), m_flags.end(), [&](const Flag& flag) { return flag.identifier == identifier; });
    return found == m_flags.end() ? nullptr : &*found;
}

void FeatureFlags::registerFlag(const QString& identifier, const QString& title, const QString& description,
                                const QString& versionText, bool offeredToUser)
{
    // The first registration wins; a second one with the same identifier changes nothing.
    if (!findFlag(identifier))
        m_flags.emplace_back(identifier, title, description, versionText, offeredToUser);
}

bool FeatureFlags::isFlagRegistered(const QString& identifier) const
{
    return findFlag(identifier) != nullptr;
}

void FeatureFlags::unregisterFlag(const QString& identifier)
{
    std::erase_if(m_flags, [&](const Flag& flag) { return flag.identifier == identifier; });
    // Forgets the switch too, so a flag registered again under this identifier follows the stored
    // value.
    m_switched.remove(identifier);
}

void FeatureFlags::clearRegistry()
{
    // m_needsReading is not touched, so after a completed load the file's values need readAgain()
    // to come back.
    m_flags.clear();
    m_storedValues.clear();
    m_switched.clear();
}

std::vector<FeatureFlags::Flag> FeatureFlags::getRegisteredFlagsForUI() const
{
    // Loading has to come first, as the next step copies the loaded values into the flags.
    read();
    updateRegisteredFlagsFromXML();
    std::vector<Flag> offered;
    std::copy_if(m_flags.begin(), m_flags.end(), std::back_inserter(offered),
                 [](const Flag& flag) { return flag.offeredToUser; });
    return offered;
}

void FeatureFlags::read() const
{
    if (!m_needsReading)
        return;
    try
    {
        const QString path = getStoragePath();
        // Without an application object there is no storage path yet: the flags answer
        // from memory, silently (libraries and hosts without one are normal users).
        if (path.isEmpty())
            return;
        m_storedValues.clear();
        // A return here or at the empty path leaves m_needsReading set, so a later call looks
        // again and finds a file created meanwhile.
        if (!Storage::SettingsDocument::DocumentExists(Storage::FileScope, path))
            return;
        const Storage::SettingsDocument document(path, Storage::LoadOnly);
        if (!document.Contains(Private::RootTag))
            return;
        const std::shared_ptr<Storage::Settings> root = document.GetNode(Private::RootTag);
        if (root->IsCollection(Private::ItemTag))
        {
            const unsigned long count = root->Count(Private::ItemTag);
            for (unsigned long index = 0; index < count; ++index)
            {
                const std::shared_ptr<Storage::Settings> item = root->GetCollectionNode(Private::ItemTag, index);
                // emplace keeps the first of several items with the same name; an item without a
                // value counts as off.
                m_storedValues.emplace(item->Get<QString>(Private::NameTag, QString()),
                                       item->Get<bool>(Private::ValueTag, false));
            }
        }
    }
    catch (const std::exception& error)
    {
        writeDiagnostic(QStringLiteral("Error when reading feature flag file: ") +
                        QString::fromLocal8Bit(error.what()));
    }
    catch (...)
    {
        writeDiagnostic(QStringLiteral("Error when reading feature flag file: Undefined error - can not read a flag!"));
    }
    // Also reached after an error, so a damaged file is reported once and not at every query;
    // values loaded before the error stay in use.
    m_needsReading = false;
}

void FeatureFlags::updateRegisteredFlagsFromXML() const
{
    for (Flag& flag : m_flags)
    {
        const auto stored = m_storedValues.find(flag.identifier);
        if (stored != m_storedValues.end() && !m_switched.contains(flag.identifier))
            flag.value = stored->second;
    }
}

void FeatureFlags::setFlag(const QString& identifier, bool value, bool store)
{
    if (Flag* flag = findFlag(identifier))
    {
        flag->value = value;
        m_switched.insert(identifier);
    }
    if (!store)
        return;
    // The old entry goes first because updateXMLFile() adds just the flags that are offered and
    // on: switching such a flag off is thus saved as a missing entry.
    m_storedValues.erase(identifier);
    updateXMLFile();
}

void FeatureFlags::updateXMLFile()
{
    for (const Flag& flag : m_flags)
    {
        // Entries whose identifiers are not registered are left alone and written back by store().
        if (flag.offeredToUser && flag.value)
            m_storedValues[flag.identifier] = true;
    }
    store();
}

bool FeatureFlags::isValid(const QString& identifier) const
{
    read();
    if (const Flag* flag = findFlag(identifier))
    {
        // A registered flag that is off and was never switched falls through to the stored value,
        // so a file saying true turns it on. One switched off in this session stays off whatever
        // the file says.
        if (flag->value || m_switched.contains(identifier))
            return flag->value;
    }
    const auto stored = m_storedValues.find(identifier);
    return stored != m_storedValues.end() && stored->second;
}

void FeatureFlags::clearXMLFlags() const
{
    // Memory only: the file keeps its contents until the next store().
    m_storedValues.clear();
}

void FeatureFlags::store()
{
    const QString path = getStoragePath();
    if (path.isEmpty())
        return;
    Storage::SettingsDocument document(path, Storage::LoadAndSave);
    const std::shared_ptr<Storage::Settings> root = document.CreateNode(Private::RootTag);
    for (const auto& [identifier, value] : m_storedValues)
    {
        const std::shared_ptr<Storage::Settings> item = root->AppendCollectionNode(Private::ItemTag);
        item->Set(Private::NameTag, identifier);
        item->Set(Private::ValueTag, value);
    }
}

QString FeatureFlags::getStoragePath() const
{
    if (!RTE::Locations::areLocationsWorking())
        return QString();
    return RTE::Locations::getUserSettingsPath() + QStringLiteral("FeatureFlags.xml");
}

void FeatureFlags::readAgain()
{
    // Only marks the need; loading happens at the next query, and flags already switched keep
    // their session value.
    m_needsReading = true;
}

bool FeatureFlags::canBeEvaluated() const
{
    return RTE::Locations::areLocationsWorking();
}
} // namespace Service
