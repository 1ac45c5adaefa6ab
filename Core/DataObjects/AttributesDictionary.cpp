/*
 * Parses the attribute XML into one definition and answers lookups by scanning its entries in file
 * order, where the first match wins. Loading has two steps: the entries are read, then the user's
 * display units are laid over them by name. Scoped lookups go through findEntry, which skips
 * entries switched off by the project type; the label, identifier and level queries do not look at
 * that flag. Custom groups are kept apart from the definition, so they survive a reload and serve
 * names without an entry. Unit changes stay in memory until they are saved, at the latest by
 * shutdownInstance.
 */
#include "Core/DataObjects/AttributesDictionary.h"

#include "Core/Common/Exception.h"
#include "Core/Common/HnPugi.h"
#include "Core/Common/OperatingSystem/Locations.h"
#include "Core/Common/SettingsContainers.h"
#include "Core/Common/SettingsDocument.h"

#include <QFileInfo>

#include <atomic>
#include <map>

namespace DataObjects
{
namespace
{
const QString AttributesUnitsStorageContext = QStringLiteral("AttributesUnits");
const QString AttributeUnitsMapId = QStringLiteral("AttributeUnitsMap");

// Set by shutdownInstance while the static instance itself still exists; it only makes later
// getInstance calls throw.
std::atomic<bool> m_instanceDestroyed{false};

// The variable exists only to run the registration during static initialisation, so that Qt can
// carry the enum in queued signals.
[[maybe_unused]] const int displayPreferenceRegistered = qRegisterMetaType<AttributesDictionary::DisplayPreference>();

QString attributeText(const pugi::xml_node& node, const char* name)
{
    return HnPugi::attributeAsQString(node, name);
}

// A missing child needs no test: pugixml returns a null node, whose text reads as an empty string.
QString childText(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.child(name).text().get());
}

RTE::HierarchyPath levelOf(const QString& text)
{
    return RTE::HierarchyPath(text, QStringLiteral("/"));
}

//! The lines of a description without empty lines, each trimmed.
QString descriptionText(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    return lines.join(QLatin1Char('\n'));
}

// The letter case is ignored, and a missing or unknown text gives 0.
int visibilityOf(const QString& text)
{
    const QString lower = text.toLower();
    if (lower == QStringLiteral("developer"))
        return 2;
    return lower == QStringLiteral("service") ? 1 : 0;
}

// None is also the result for a missing or unknown text, and findEntry lets an entry with that
// scope match every requested scope.
AttributeScope scopeOf(const QString& text)
{
    const QString lower = text.toLower();
    if (lower == QStringLiteral("global"))
        return AttributeScope::Global;
    if (lower == QStringLiteral("frame"))
        return AttributeScope::Frame;
    if (lower == QStringLiteral("devicedata"))
        return AttributeScope::DeviceData;
    if (lower == QStringLiteral("customimagetag"))
        return AttributeScope::CustomImageTag;
    return AttributeScope::None;
}

AttributeDescriptor attributeEntry(const pugi::xml_node& node)
{
    AttributeDescriptor descriptor;
    descriptor.m_name = attributeText(node, "name");
    descriptor.m_label = attributeText(node, "label");
    descriptor.m_unit = attributeText(node, "unit");
    // The unit of the file is the starting point; loadAttributesUnits may replace it, and
    // saveAttributesUnits stores only units that differ from it.
    descriptor.m_displayUnit = descriptor.m_unit;
    descriptor.m_unitSwitch = attributeText(node, "unitswitch").toLower() == QStringLiteral("true");
    descriptor.m_visibility = visibilityOf(attributeText(node, "visibility"));
    descriptor.m_scope = scopeOf(attributeText(node, "scope"));
    descriptor.m_visualizer = attributeText(node, "visualizer");
    descriptor.m_project = attributeText(node, "project");
    // The level is not added to the sorting order, so getSortingIndex gives -1 for it unless the
    // file's sorting section or a special entry supplies it.
    descriptor.m_level = levelOf(childText(node, "level"));
    descriptor.m_tip = childText(node, "tip");
    descriptor.m_description = descriptionText(childText(node, "description"));
    descriptor.m_developerInfo = childText(node, "developerInfo");
    descriptor.m_valid = true;
    return descriptor;
}

//! The descriptor of the device data or the custom image tags; its level joins the
//! sorting order unless it is there already. A missing element gives empty texts.
AttributeDescriptor specialEntry(const pugi::xml_node& node, std::vector<RTE::HierarchyPath>& levels)
{
    AttributeDescriptor descriptor;
    descriptor.m_level = levelOf(childText(node, "level"));
    descriptor.m_tip = childText(node, "tip");
    descriptor.m_description = childText(node, "description").remove(QLatin1Char('\t'));
    descriptor.m_developerInfo = childText(node, "developerInfo").remove(QLatin1Char('\t'));
    descriptor.m_valid = true;
    // With three levels in the file (positions 0 to 2), a new device-data level gets position 3
    // and a new image-tag level position 4, as the device data is read first. If both share one
    // level, it is added once.
    if (std::find(levels.begin(), levels.end(), descriptor.m_level) == levels.end())
        levels.push_back(descriptor.m_level);
    return descriptor;
}

// Only one star goes: "Temp*" becomes "Temp", "*" becomes the empty text, and "A**" becomes "A*",
// whose star is then compared as a plain character.
QString withoutTrailingStar(QString pattern)
{
    if (pattern.endsWith(QLatin1Char('*')))
        pattern.chop(1);
    return pattern;
}
} // namespace

bool AttributesDictionary::CustomGroupDefinition::matchesPattern(const QString& name) const
{
    // An empty pattern matches every name, since every string starts with the empty string.
    for (const QString& pattern : m_patterns)
        if (name.startsWith(pattern, Qt::CaseInsensitive))
            return true;
    return false;
}

AttributesDictionary& AttributesDictionary::getInstance()
{
    // The flag is tested before the static is reached, so a call after shutdown cannot create an
    // instance. If the constructor throws, for example on a file that cannot be parsed, the next
    // call tries again.
    if (m_instanceDestroyed)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("AttributesDictionary used after shutdown!"));
    static AttributesDictionary instance;
    return instance;
}

void AttributesDictionary::shutdownInstance()
{
    // Saving comes first: if it throws, the flag stays unset and the dictionary remains usable. A
    // second shutdown throws from getInstance, and a first one without an instance creates it.
    getInstance().saveAttributesUnits();
    m_instanceDestroyed = true;
}

AttributesDictionary::AttributesDictionary() : QObject(nullptr)
{
    reset(QStringLiteral("%1/Attributes.xml").arg(RTE::Locations::getReadOnlySettingsPath()));
}

AttributesDictionary::~AttributesDictionary() = default;

void AttributesDictionary::reset(const QString& path)
{
    if (!QFileInfo::exists(path))
        return;
    // The entries must be read before the units, which are written into them. Freshly read entries
    // are all valid, so a project type set earlier has to be set again after a reload.
    readDictEntries(path);
    loadAttributesUnits();
}

void AttributesDictionary::readDictEntries(const QString& path)
{
    pugi::xml_document document;
    if (!HnPugi::loadFromFile(document, path))
        RTE_THROW(RTE::FileIOError, QStringLiteral("File %1 could not be loaded.").arg(path));
    // Everything is collected in a local definition and moved in at the end, so a failure on the
    // way keeps the old one. The move invalidates iterators and entry pointers taken before.
    AttributesDictionaryDefinition definition;
    // The levels are read before the special entries, which look them up here before adding their
    // own.
    for (const pugi::xpath_node& level : document.select_nodes("/attributeTraits/sorting/level"))
        definition.m_levels.push_back(levelOf(attributeText(level.node(), "name")));
    for (const pugi::xpath_node& attribute : document.select_nodes("/attributeTraits/attributes/attribute"))
        definition.m_attributes.push_back(attributeEntry(attribute.node()));
    definition.m_deviceDataDescriptor =
        specialEntry(document.select_node("/attributeTraits/deviceData").node(), definition.m_levels);
    definition.m_customImageTagDescriptor =
        specialEntry(document.select_node("/attributeTraits/customImageTags").node(), definition.m_levels);
    m_definition = std::move(definition);
}

void AttributesDictionary::loadAttributesUnits()
{
    if (!Storage::SettingsDocument::DocumentExists(Storage::UserScope, AttributesUnitsStorageContext))
        return;
    const Storage::SettingsDocument document(Storage::UserScope, AttributesUnitsStorageContext, Storage::LoadOnly);
    std::map<QString, QString> units;
    document.Read(AttributeUnitsMapId, units);
    // Stored names without an entry are ignored, and entries without a stored unit keep the
    // display unit they have.
    for (const auto& [name, unit] : units)
    {
        const auto entry =
            std::find_if(begin(), end(), [&key = name](const AttributeDescriptor& d) { return d.m_name == key; });
        if (entry != end())
            entry->m_displayUnit = unit;
    }
}

void AttributesDictionary::saveAttributesUnits() const
{
    // Leaving out unchanged units lets a later change of the file's unit take effect. With unit
    // "mm" and display unit "cm" the name is stored with "cm"; once set back to "mm" it is not in
    // the map.
    std::map<QString, QString> units;
    for (const AttributeDescriptor& descriptor : m_definition.m_attributes)
        if (descriptor.m_displayUnit != descriptor.m_unit)
            units[descriptor.m_name] = descriptor.m_displayUnit;
    Storage::SettingsDocument document(Storage::UserScope, AttributesUnitsStorageContext, Storage::NoSync);
    document.Set(AttributeUnitsMapId, units);
    // The user's choice must not get lost without notice.
    if (!document.Save())
        RTE_THROW(RTE::FileWriteError, document.GetFilePath());
}

// An entry without a scope fits every request, and the order in the file decides: with an unscoped
// entry ahead of a Frame entry of the same name, a request for Frame gets the unscoped one. A
// request for None finds unscoped entries only. The pointer is valid until the definition is
// replaced.
const AttributeDescriptor* AttributesDictionary::findEntry(const QString& name, AttributeScope scope) const
{
    for (const AttributeDescriptor& descriptor : m_definition.m_attributes)
        if (descriptor.m_valid && descriptor.m_name.compare(name, Qt::CaseInsensitive) == 0 &&
            (descriptor.m_scope == AttributeScope::None || descriptor.m_scope == scope))
            return &descriptor;
    return nullptr;
}

AttributeDescriptor AttributesDictionary::getAttribute(const QString& name, AttributeScope scope) const
{
    if (const AttributeDescriptor* entry = findEntry(name, scope))
        return *entry;
    AttributeDescriptor descriptor;
    // A real entry takes precedence over a group. The group supplies only the level; the requested
    // name serves as the label too, and no unit is set.
    if (const auto group = findCustomGroupDefinition(name))
    {
        descriptor.m_name = name;
        descriptor.m_label = name;
        descriptor.m_valid = true;
        descriptor.m_scope = scope;
        descriptor.m_level = group->m_level;
    }
    return descriptor;
}

// Custom groups are not asked, so getAttribute can return a valid descriptor for a name that is
// reported as absent here.
bool AttributesDictionary::hasAttribute(const QString& name, AttributeScope scope) const
{
    return findEntry(name, scope) != nullptr;
}

std::vector<RTE::HierarchyPath> AttributesDictionary::getLevels() const
{
    return m_definition.m_levels;
}

bool AttributesDictionary::hasLevel(const RTE::HierarchyPath& level) const
{
    return getSortingIndex(level) >= 0;
}

int AttributesDictionary::getSortingIndex(const RTE::HierarchyPath& level) const
{
    const auto& levels = m_definition.m_levels;
    const auto it = std::find(levels.begin(), levels.end(), level);
    return it == levels.end() ? -1 : static_cast<int>(it - levels.begin());
}

AttributeDescriptor AttributesDictionary::getDeviceDataDescriptor() const
{
    return m_definition.m_deviceDataDescriptor;
}

AttributeDescriptor AttributesDictionary::getCustomImageTagDescriptor() const
{
    return m_definition.m_customImageTagDescriptor;
}

QString AttributesDictionary::getDeviceDataName(const RTE::HierarchyPath& path) const
{
    // Only the last two of the remaining tokens count: "Pump/Speed" and "Rack/Pump/Speed" both
    // give "Pump - Speed", while "Pump" alone gives "Pump - Value".
    const QStringList tokens = path.TrimParents(m_definition.m_deviceDataDescriptor.m_level).GetTokens();
    if (tokens.isEmpty())
        return QString();
    if (tokens.size() == 1)
        return tokens.front() + QStringLiteral(" - Value");
    return tokens[tokens.size() - 2] + QStringLiteral(" - ") + tokens.back();
}

std::vector<AttributeDescriptor> AttributesDictionary::getAllAttributesBelowLevel(const RTE::HierarchyPath& level)
{
    std::vector<AttributeDescriptor> below;
    for (const AttributeDescriptor& descriptor : m_definition.m_attributes)
        if (descriptor.m_level.StartsWith(level) && descriptor.isVisible())
            below.push_back(descriptor);
    return below;
}

// Labels are compared exactly, including the letter case, and the first entry wins when several
// share a label.
std::optional<QString> AttributesDictionary::getIdentifierFromLabel(const QString& label) const
{
    for (const AttributeDescriptor& descriptor : m_definition.m_attributes)
        if (descriptor.m_label == label)
            return descriptor.m_name;
    return std::nullopt;
}

std::optional<QString> AttributesDictionary::getLabelFromIdentifier(const QString& name) const
{
    for (const AttributeDescriptor& descriptor : m_definition.m_attributes)
        if (descriptor.m_name == name)
            return descriptor.m_label;
    return std::nullopt;
}

std::optional<AttributesDictionary::CustomGroupDefinition> AttributesDictionary::findCustomGroupDefinition(
    const QString& name) const
{
    // The group made first wins, not the longest prefix: if "Te" belongs to an earlier group than
    // "Temp", the name "Temperature" gets the level of "Te".
    for (const CustomGroupDefinition& group : m_customGroups)
        if (group.matchesPattern(name))
            return group;
    return std::nullopt;
}

AttributesDictionary::CustomGroupDefinition& AttributesDictionary::getCustomGroupDefinition(
    const RTE::HierarchyPath& level)
{
    for (CustomGroupDefinition& group : m_customGroups)
        if (group.m_level == level)
            return group;
    // A new group has no patterns and matches no name until addGroupDefinition adds one.
    m_customGroups.push_back(CustomGroupDefinition{level, {}});
    return m_customGroups.back();
}

void AttributesDictionary::addGroupDefinition(const QString& level, const QString& pattern)
{
    // The pattern is tested before its star is removed, so "*" passes and is stored as the empty
    // prefix that matches every name.
    if (level.isEmpty() || pattern.isEmpty())
        return;
    const QString prefix = withoutTrailingStar(pattern);
    CustomGroupDefinition& group = getCustomGroupDefinition(levelOf(level));
    if (!group.m_patterns.contains(prefix))
        group.m_patterns.append(prefix);
}

void AttributesDictionary::addGroupDefinition(const QString& level, const QList<QString>& patterns)
{
    if (level.isEmpty())
        return;
    CustomGroupDefinition& group = getCustomGroupDefinition(levelOf(level));
    for (const QString& pattern : patterns)
    {
        const QString prefix = withoutTrailingStar(pattern);
        // Here the test follows the removal of the star, so a "*" in the list is skipped instead
        // of matching everything.
        if (!prefix.isEmpty() && !group.m_patterns.contains(prefix))
            group.m_patterns.append(prefix);
    }
}

void AttributesDictionary::setProjectTypeIdentifier(const QString& identifier)
{
    // The names with an entry of this project are collected first, because a general entry may
    // stand ahead of the specific one that replaces it. Take "Gain" with one entry without a
    // project and one for "X": type "X" leaves only the second valid, type "Y" only the first.
    // Each flag is computed anew, so an earlier type leaves no trace.
    QList<QString> ownNames;
    for (const AttributeDescriptor& descriptor : m_definition.m_attributes)
        if (!descriptor.m_project.isEmpty() && descriptor.m_project == identifier)
            ownNames.append(descriptor.m_name);
    for (AttributeDescriptor& descriptor : m_definition.m_attributes)
    {
        if (ownNames.contains(descriptor.m_name))
            descriptor.m_valid = descriptor.m_project == identifier;
        else
            descriptor.m_valid = descriptor.m_project.isEmpty() || descriptor.m_project == QStringLiteral("default");
    }
}

void AttributesDictionary::setAttributeUnit(const AttributeDescriptor& descriptor, const QString& unit)
{
    const AttributeDescriptor* found = findEntry(descriptor.m_name, descriptor.m_scope);
    if (found == nullptr)
        return;
    // findEntry returns a pointer to const, so its distance from the start of the vector gives the
    // index of the writable entry. The descriptor passed in serves only as a key and is not
    // changed.
    AttributeDescriptor& entry =
        m_definition.m_attributes[static_cast<std::size_t>(found - m_definition.m_attributes.data())];
    entry.m_displayUnit = unit;
    emit attributeUnitChanged(entry);
}

// setDisplayPreference only stores the value; the caller has to call this afterwards for observers
// to hear of it.
void AttributesDictionary::notifyDisplayPreferenceObserver()
{
    emit displayPreferenceChanged(m_displayPreference);
}
} // namespace DataObjects
