#pragma once

namespace RTE
{
//! A closed range of two values of one type, lower end first. Nothing orders or
//! checks the ends.
template <typename T>
struct RangeT
{
    T min{};
    T max{};

    constexpr RangeT() = default;
    constexpr RangeT(T min_, T max_) : min(min_), max(max_) {}

    constexpr bool operator==(const RangeT& other) const { return min == other.min && max == other.max; }
    constexpr bool operator!=(const RangeT& other) const { return !(*this == other); }
};
} // namespace RTE
