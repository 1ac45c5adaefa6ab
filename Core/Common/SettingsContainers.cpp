/*
 * Turns lists, text pairs and text maps into settings nodes and back. The sequence overloads hand
 * over to the two templates in Private, which go by the node's class "list", while pairs and maps
 * write and check the classes "pair" and "map" here. A map is stored as a collection of pairs, so
 * its form rests on the pair form. Reading replaces the target's former content, also when the
 * node has another class.
 */
#include "Core/Common/SettingsContainers.h"

namespace Storage
{
Settings& SerializeTo(Settings& node, const QList<QString>& list)
{
    return Private::SerializeContainer(node, list);
}

void DeserializeFrom(const Settings& node, QList<QString>& list)
{
    Private::DeserializeContainer(node, list);
}

Settings& SerializeTo(Settings& node, const std::vector<QString>& list)
{
    return Private::SerializeContainer(node, list);
}

void DeserializeFrom(const Settings& node, std::vector<QString>& list)
{
    Private::DeserializeContainer(node, list);
}

Settings& SerializeTo(Settings& node, const std::vector<long long>& list)
{
    return Private::SerializeContainer(node, list);
}

void DeserializeFrom(const Settings& node, std::vector<long long>& list)
{
    Private::DeserializeContainer(node, list);
}

Settings& SerializeTo(Settings& node, const std::vector<Math::Point2T<double>>& list)
{
    return Private::SerializeContainer(node, list);
}

void DeserializeFrom(const Settings& node, std::vector<Math::Point2T<double>>& list)
{
    Private::DeserializeContainer(node, list);
}

Settings& SerializeTo(Settings& node, const std::vector<double>& list)
{
    return Private::SerializeContainer(node, list);
}

void DeserializeFrom(const Settings& node, std::vector<double>& list)
{
    Private::DeserializeContainer(node, list);
}

Settings& SerializeTo(Settings& node, const std::pair<QString, QString>& pair)
{
    node.SetVersion(1);
    node.SetClass(QStringLiteral("pair"));
    node.Set(QStringLiteral("key"), pair.first);
    node.Set(QStringLiteral("value"), pair.second);
    return node;
}

void DeserializeFrom(const Settings& node, std::pair<QString, QString>& pair)
{
    if (!node.IsClass(QStringLiteral("pair")))
    {
        // Both texts are reset, so nothing of the caller's former pair survives a node of another
        // class.
        pair = {};
        return;
    }
    pair.first = node.Get(QStringLiteral("key"), QString());
    pair.second = node.Get(QStringLiteral("value"), QString());
}

Settings& SerializeTo(Settings& node, const std::map<QString, QString>& map)
{
    node.SetVersion(1);
    node.SetClass(QStringLiteral("map"));
    // The map's own entries have a const key, so each is copied into the plain pair type that the
    // pair overloads take.
    for (const std::pair<const QString, QString>& entry : map)
        node.AppendCollectionItem(QStringLiteral("item"), std::pair<QString, QString>(entry.first, entry.second));
    return node;
}

void DeserializeFrom(const Settings& node, std::map<QString, QString>& map)
{
    // Cleared before the class check, so that the early return leaves an empty map.
    map.clear();
    if (!node.IsClass(QStringLiteral("map")))
        return;
    const unsigned long count = node.Count(QStringLiteral("item"));
    // insert does not overwrite, so the items (a, 1) and (a, 2) leave a with 1.
    for (unsigned long i = 0; i < count; ++i)
        map.insert(node.GetCollectionItem<std::pair<QString, QString>>(QStringLiteral("item"), i));
}
} // namespace Storage
