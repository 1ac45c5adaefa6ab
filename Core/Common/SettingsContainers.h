#pragma once

// The list form of sequences in settings: a node of class "list", version 1,
// with one collection item "item" per element in order (index 0, 1, …).
//
// The map form of text maps: a node of class "map", version 1, with one collection
// item "item" per entry in ascending key order, each of class "pair", version 1, with
// the texts "key" and "value". Readers do not look at the versions.

#include "Core/Common/Settings.h"
#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace Storage
{
namespace Private
{
//! Writes the container's elements as the items of a list node.
template <typename Container>
Settings& SerializeContainer(Settings& node, const Container& container)
{
    node.SetVersion(1);
    node.SetClass(QStringLiteral("list"));
    for (const auto& element : container)
        node.AppendCollectionItem(QStringLiteral("item"), element);
    return node;
}

//! Replaces the container's elements by those of a list node; a node of another
//! class gives the empty container. The version is not looked at.
template <typename Container>
void DeserializeContainer(const Settings& node, Container& container)
{
    container.clear();
    if (!node.IsClass(QStringLiteral("list")))
        return;
    const unsigned long count = node.Count(QStringLiteral("item"));
    for (unsigned long i = 0; i < count; ++i)
        container.push_back(node.template GetCollectionItem<typename Container::value_type>(QStringLiteral("item"), i));
}
} // namespace Private

WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QList<QString>& list);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QList<QString>& list);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const std::vector<QString>& list);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, std::vector<QString>& list);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const std::vector<long long>& list);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, std::vector<long long>& list);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const std::vector<double>& list);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, std::vector<double>& list);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const std::pair<QString, QString>& pair);
//! A node of another class than "pair" gives an empty key and value.
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, std::pair<QString, QString>& pair);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const std::map<QString, QString>& map);
//! A node of another class than "map" gives the empty map; of a key that occurs twice
//! the first entry is taken.
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, std::map<QString, QString>& map);
} // namespace Storage
