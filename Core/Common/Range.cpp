/*
 * Stores a range of doubles in a settings node and reads it back from there.
 */
#include "Core/Common/Range.h"

#include "Core/Common/Settings.h"

#include <algorithm>

namespace RTE
{
template <typename T>
Storage::Settings& RangeT<T>::SerializeTo(Storage::Settings& node) const requires std::same_as<T, double>
{
    node.SetClass(QStringLiteral("range"));
    node.Set(QStringLiteral("min"), min);
    node.Set(QStringLiteral("max"), max);
    return node;
}

// With "min" 5 and "max" 3 stored, min becomes 5, then max becomes 3 and pulls min down, giving
// (3, 3).
template <typename T>
void RangeT<T>::DeserializeFrom(const Storage::Settings& node) requires std::same_as<T, double>
{
    if (!node.IsClass(QStringLiteral("range")))
    {
        min = 0.0;
        max = 0.0;
        return;
    }
    min = node.Get(QStringLiteral("min"), 0.0);
    max = std::max(min, max);
    max = node.Get(QStringLiteral("max"), 0.0);
    min = std::min(min, max);
}

// The bodies are visible only in this source, so other sources link against these instantiations
// for double.
template WEXBASE_EXPORT Storage::Settings& RangeT<double>::SerializeTo(Storage::Settings& node) const;
template WEXBASE_EXPORT void RangeT<double>::DeserializeFrom(const Storage::Settings& node);
} // namespace RTE
