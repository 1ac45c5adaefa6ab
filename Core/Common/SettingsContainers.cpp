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

Settings& SerializeTo(Settings& node, const std::vector<double>& list)
{
    return Private::SerializeContainer(node, list);
}

void DeserializeFrom(const Settings& node, std::vector<double>& list)
{
    Private::DeserializeContainer(node, list);
}
} // namespace Storage
