#pragma once

// The list form of sequences in settings: a node of class "list", version 1,
// with one collection item "item" per element in order (index 0, 1, …).

#include "Core/Common/Settings.h"
#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QString>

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
} // namespace Storage
