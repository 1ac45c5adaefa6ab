#pragma once

#include <QString>

#include <type_traits>

namespace RTE
{
//! A closed range: both bounds belong to it. Nothing orders or checks the bounds.
template <typename T>
struct RangeT
{
    T min{};
    T max{};

    RangeT() = default;
    RangeT(T minimum, T maximum) : min(minimum), max(maximum) {}

    bool operator==(const RangeT& other) const { return min == other.min && max == other.max; }
    bool operator!=(const RangeT& other) const { return !(*this == other); }

    //! "min-max": a floating-point bound in its shortest exact form, an integer in decimal.
    QString ToString() const
    {
        return QStringLiteral("%1-%2").arg(boundText(min), boundText(max));
    }

private:
    static QString boundText(const T& value)
    {
        if constexpr (std::is_floating_point_v<T>)
            return QString::number(static_cast<double>(value), 'g', -1);
        else
            return QString::number(value);
    }
};
} // namespace RTE
