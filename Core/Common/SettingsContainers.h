#pragma once

// The list form of sequences in settings: a node of class "list", version 1,
// with one collection item "item" per element in order (index 0, 1, …).
//
// The map form of text maps: a node of class "map", version 1, with one collection
// item "item" per entry in ascending key order, each of class "pair", version 1, with
// the texts "key" and "value". Readers do not look at the versions.

#include "Core/Common/Point.h"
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
//! class gives the empty container. The version is not looked at. Element i is item i
//! of "item" as GetCollectionItem reads it: a default element for every position when
//! there is no item 0, and NotExistingSetting (the elements before kept) for a missing
//! item among the items. The items are found in one pass, so long lists read in linear
//! time.
template <typename Container>
void DeserializeContainer(const Settings& node, Container& container)
{
    container.clear();
    if (!node.IsClass(QStringLiteral("list")))
        return;
    using Value = typename Container::value_type;
    const QString itemKey = QStringLiteral("item");
    const bool collection = node.IsCollection(itemKey);
    const std::vector<std::shared_ptr<Settings>> items = node.GetCollectionItems(itemKey);
    for (unsigned long i = 0; i < items.size(); ++i)
    {
        const std::shared_ptr<Settings> item = !collection ? nullptr
                                               : items[i]  ? items[i]
                                                           : node.GetChild(itemKey, true, i);
        if (!item)
        {
            container.push_back(Value{});
        }
        else if constexpr (PrimitiveSettingType<Value>)
        {
            container.push_back(item->template Get<Value>());
        }
        else
        {
            Value value{};
            DeserializeValue(*item, value);
            container.push_back(std::move(value));
        }
    }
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
//! Points in their own form (class "point2D") as the items; an item that cannot be
//! read gives (0, 0).
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const std::vector<Math::Point2T<double>>& list);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, std::vector<Math::Point2T<double>>& list);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const std::pair<QString, QString>& pair);
//! A node of another class than "pair" gives an empty key and value.
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, std::pair<QString, QString>& pair);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const std::map<QString, QString>& map);
//! A node of another class than "map" gives the empty map; of a key that occurs twice
//! the first entry is taken.
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, std::map<QString, QString>& map);
} // namespace Storage
