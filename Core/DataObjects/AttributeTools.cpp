/*
 * Looks up attributes across the global and the frame containers and fills user texts with their
 * values. Resolving a text first builds one map from prefixed names to value texts, then walks the
 * text once, asking at each position whether a placeholder begins there and looking its inner part
 * up in the map. The single lookups do not use this map and search the containers directly. No
 * state is kept between calls, so each resolved text builds its map anew.
 */
#include "Core/DataObjects/AttributeTools.h"

#include "Core/DataObjects/DeviceDataFromAttributes.h"

#include "Core/Common/Attr.h"
#include "Core/Common/FileNameOps.h"

namespace DataObjects
{
namespace PlaceholderPrefix
{
// The colon belongs to the prefix: the map key is prefix plus name, which is exactly what a
// placeholder holds between its angle brackets.
const QString attrPrefix = QStringLiteral("attr:");
const QString devDataPrefix = QStringLiteral("device:");
const QString citPrefix = QStringLiteral("tag:");
} // namespace PlaceholderPrefix

const RTE::HierarchyPath MiscAttributeLevel(QStringLiteral("Misc"), QStringLiteral("/"));

namespace
{
void addAttributeTexts(std::map<QString, QString>& map, const AttributesContainer& container)
{
    for (const Attribute& attribute : container.toStdVector())
    {
        const QString name = QString::fromLatin1(attribute.name.c_str());
        // The match may lie anywhere in the name. Such entries get their own "tag:" and "device:"
        // keys instead of an "attr:" key.
        if (name.contains(QStringLiteral("CustomImageTag")) || name.contains(QStringLiteral("DevData")))
            continue;
        map[PlaceholderPrefix::attrPrefix + name] = attribute.value.value<QString>();
    }
}

//! The length of the placeholder that begins at `position` ("<", a prefix in any letter
//! case, a name without line break, ">"); 0 when none begins there.
qsizetype placeholderLength(const QString& text, qsizetype position)
{
    if (text[position] != QLatin1Char('<'))
        return 0;
    for (const QString* prefix :
         {&PlaceholderPrefix::attrPrefix, &PlaceholderPrefix::devDataPrefix, &PlaceholderPrefix::citPrefix})
    {
        if (QStringView(text).mid(position + 1).startsWith(*prefix, Qt::CaseInsensitive))
        {
            // In "<attr:Gain>" at position 0 the search starts at 6, finds ">" at 10 and returns
            // 11, both brackets included. Without a ">" before the line break or the end of the
            // text the result is 0, and the "<" stays ordinary text.
            for (qsizetype end = position + 1 + prefix->size(); end < text.size(); ++end)
            {
                if (text[end] == QLatin1Char('\n'))
                    break;
                if (text[end] == QLatin1Char('>'))
                    return end - position + 1;
            }
        }
    }
    return 0;
}

QString replacementFor(const QString& key, const std::map<QString, QString>& map, bool makeValidFileName)
{
    const auto it = map.find(key);
    // An unknown name gives "_" whether or not a file name is wanted.
    if (it == map.end())
        return QStringLiteral("_");
    if (!makeValidFileName)
        return it->second;
    // Only the value is made valid, not the text around the placeholder, so a folder separator
    // typed into the text itself survives.
    const QString name = RTE::FileNameOps::MakeValidFileName(it->second, '_', true);
    // A value must not name the current or the parent folder.
    return name == QStringLiteral(".") || name == QStringLiteral("..") ? QStringLiteral("_") : name;
}
} // namespace

std::map<QString, QString> GetKeyValuePairsFromAttributes(const GlobalAndFrameAttributes& attributes,
                                                          bool withCustomImageTags, bool withDeviceData)
{
    std::map<QString, QString> map;
    // Assignment overwrites, so the order decides: with Gain 1 in the global attributes, 2 in the
    // first frame and 3 in the second, the map ends with 3.
    addAttributeTexts(map, attributes.globalAttributes);
    for (const AttributesContainer& frame : attributes.frameAttributes)
        addAttributeTexts(map, frame);
    if (withCustomImageTags)
        for (const CustomImageTag& tag : getCustomImageTags(attributes))
            map[PlaceholderPrefix::citPrefix + tag.name] = tag.value;
    // Device entries come from the global attributes alone; an average of 1234.5678 is stored as
    // "1234.57".
    if (withDeviceData)
        for (const RTE::DeviceDataT<double>& entry : GetAllDevData(attributes.globalAttributes))
            map[PlaceholderPrefix::devDataPrefix + entry.getAlias()] = QString::number(entry.getAverage(), 'g', 6);
    return map;
}

QString resolveAttributes(const QString& text, const GlobalAndFrameAttributes& attributes, bool makeValidFileName)
{
    const std::map<QString, QString> map = GetKeyValuePairsFromAttributes(attributes, true, true);
    QString result;
    result.reserve(text.size());
    qsizetype position = 0;
    while (position < text.size())
    {
        const qsizetype length = placeholderLength(text, position);
        // Only one character is copied before looking again, so in "<<attr:Gain>" the first "<" is
        // kept and the placeholder after it is still found.
        if (length == 0)
        {
            result += text[position++];
            continue;
        }
        result += replacementFor(text.mid(position + 1, length - 2), map, makeValidFileName);
        position += length;
    }
    return result;
}

bool containsAttribute(const GlobalAndFrameAttributes& attributes, const std::string& name)
{
    if (attributes.globalAttributes.contains(name))
        return true;
    for (const AttributesContainer& frame : attributes.frameAttributes)
        if (frame.contains(name))
            return true;
    return false;
}

// The global value goes first and then the earliest frame, the reverse of the precedence in
// GetKeyValuePairsFromAttributes(): Gain 1 globally and 2 in a frame gives 1 here.
QString getAttributeValue(const GlobalAndFrameAttributes& attributes, const std::string& name)
{
    if (attributes.globalAttributes.contains(name))
        return attributes.globalAttributes.attributeValue(name).value<QString>();
    for (const AttributesContainer& frame : attributes.frameAttributes)
        if (frame.contains(name))
            return frame.attributeValue(name).value<QString>();
    return QString();
}

QString getAttributeScopeAsString(AttributeScope scope)
{
    switch (scope)
    {
    case AttributeScope::Global:
        return QStringLiteral("Global");
    case AttributeScope::Frame:
        return QStringLiteral("Frame");
    case AttributeScope::DeviceData:
        return QStringLiteral("Device Data");
    case AttributeScope::CustomImageTag:
        return QStringLiteral("Custom Image Tag");
    default:
        return QStringLiteral("None");
    }
}

std::optional<RTE::TimeStamp> getTimeStampFromAttributes(const AttributesContainer& attributes)
{
    if (!attributes.contains(Attr::timestamp))
        return std::nullopt;
    return RTE::TimeStamp::FromISO8601String(attributes.attributeValue(Attr::timestamp).value<QString>());
}

bool hasEllipseData(const Attributes& attributes)
{
    return attributes.contains(Attr::cellSizeOrientation) &&
           attributes.attributeValue(Attr::cellSizeOrientation).value<int>() == 10;
}
} // namespace DataObjects
