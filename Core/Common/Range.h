#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QLocale>
#include <QString>

#include <concepts>
#include <type_traits>

namespace Storage
{
class Settings;
}

namespace RTE
{
//! A closed range of two values, min and max, both inclusive. Nothing orders or
//! checks the ends.
template <typename T>
struct RangeT
{
    T min{};
    T max{};

    RangeT() = default;
    RangeT(T minimum, T maximum) : min(minimum), max(maximum) {}

    bool operator==(const RangeT&) const = default;

    //! "min-max"; a floating-point end in the shortest form that reads back exactly.
    QString ToString() const { return QStringLiteral("%1-%2").arg(text(min), text(max)); }

    //! Class "range" with the doubles "min" and "max"; no version.
    WEXBASE_EXPORT Storage::Settings& SerializeTo(Storage::Settings& node) const requires std::same_as<T, double>;
    //! A node of another class gives (0, 0). Otherwise "min" (0 when missing) is read
    //! first, raising the maximum to it when needed, then "max" (0 when missing),
    //! lowering the minimum to it when needed: the result always has min <= max.
    WEXBASE_EXPORT void DeserializeFrom(const Storage::Settings& node) requires std::same_as<T, double>;

private:
    static QString text(const T& value)
    {
        if constexpr (std::is_floating_point_v<T>)
            return QString::number(static_cast<double>(value), 'g', QLocale::FloatingPointShortest);
        else
            return QString::number(value);
    }
};
} // namespace RTE
