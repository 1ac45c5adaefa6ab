#pragma once

// Private to the geometry sources: the settings forms shared by the geometry values.
// Points, vectors and sizes store one typed setting per component under fixed keys;
// the 2-D rectangle and the bounding box store their corners as child points.

#include "Core/Common/GeometryAxes.h"
#include "Core/Common/Settings.h"

#include <QString>

#include <cmath>
#include <limits>
#include <type_traits>

namespace Math::GeometrySettings
{
//! Sets the class (unless className is null) and stores component i under keys[i]
//! with the typed Set of its element type.
template <typename Value>
Storage::Settings& write(Storage::Settings& node, const Value& value, const char* className, const char* const* keys)
{
    if (className != nullptr)
        node.SetClass(QString::fromLatin1(className));
    constexpr auto members = Axes::members<Value>;
    for (std::size_t i = 0; i < members.size(); ++i)
        node.Set(QString::fromLatin1(keys[i]), value.*members[i]);
    return node;
}

//! The typed value under the key, 0 when the node has no such key.
template <typename T>
T readComponent(const Storage::Settings& node, const QString& key)
{
    return node.Get<T>(key, T(0));
}

//! As readComponent; for floating types a text beyond the range of T (such as the
//! largest double written with 15 digits, which rounds up past it) reads as the
//! largest finite value of its sign instead of 0.
template <typename T>
T readSaturatedComponent(const Storage::Settings& node, const QString& key)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        if (!node.Contains(key))
            return T(0);
        const QString text = node.GetChild(key, false, 0)->GetValue(Storage::ClassTagOf<T>());
        bool ok = false;
        T value;
        if constexpr (std::is_same_v<T, float>)
            value = text.toFloat(&ok);
        else
            value = text.toDouble(&ok);
        if (ok)
            return value;
        return std::isinf(value) ? std::copysign(std::numeric_limits<T>::max(), value) : T(0);
    }
    else
    {
        return readComponent<T>(node, key);
    }
}

//! Sets component i from keys[i] with the reader (readComponent or readSaturatedComponent
//! of the element type); the class is not looked at.
template <typename Value, typename Reader>
void read(const Storage::Settings& node, Value& value, const char* const* keys, Reader reader)
{
    constexpr auto members = Axes::members<Value>;
    for (std::size_t i = 0; i < members.size(); ++i)
        value.*members[i] = reader(node, QString::fromLatin1(keys[i]));
}

//! Sets the class and stores the corners as the child points "Min" and "Max".
template <typename P>
Storage::Settings& writeCorners(Storage::Settings& node, const char* className, const P& min, const P& max)
{
    node.SetClass(QString::fromLatin1(className));
    node.Set(QStringLiteral("Min"), min);
    node.Set(QStringLiteral("Max"), max);
    return node;
}

//! Reads the corners written by writeCorners. A node of another class gives the origin
//! for both, a missing corner the origin. True when exactly one corner is stored: then
//! the origin stands in for the other and the caller orders them; with both stored the
//! box comes back as written (so an empty box stays empty).
template <typename P>
bool readCorners(const Storage::Settings& node, const char* className, P& min, P& max)
{
    if (!node.IsClass(QString::fromLatin1(className)))
    {
        min = max = P();
        return false;
    }
    const QString minKey = QStringLiteral("Min");
    const QString maxKey = QStringLiteral("Max");
    min = node.Get(minKey, P());
    max = node.Get(maxKey, P());
    return node.Contains(minKey) != node.Contains(maxKey);
}
} // namespace Math::GeometrySettings
