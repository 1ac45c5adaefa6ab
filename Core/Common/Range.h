#pragma once

#include <QLocale>
#include <QString>

#include <type_traits>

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
