#pragma once

#include "Core/Common/WexbaseExport.h"

#include <iosfwd>

namespace Storage
{
class Settings;
}

namespace Math
{
// Extents of two, three and four dimensions. The components are the only members and
// lie contiguously, so an array of sizes is an array of T. No invariant is kept: zero,
// negative and non-finite components are stored as given.
//
// Settings form: no class name, one typed value per component under "Width", "Height",
// "Depth" and "Time"; a missing key reads as 0 and the class is not looked at.

template <typename T>
class WEXBASE_EXPORT Size2T
{
public:
    using value_type = T;

    T width{};
    T height{};

    constexpr Size2T() = default;
    constexpr Size2T(T width_, T height_) : width(width_), height(height_) {}

    constexpr void Set(const T& width_, const T& height_)
    {
        width = width_;
        height = height_;
    }

    Storage::Settings& SerializeTo(Storage::Settings& node) const;
    void DeserializeFrom(const Storage::Settings& node);
};

template <typename T>
class WEXBASE_EXPORT Size3T
{
public:
    using value_type = T;

    T width{};
    T height{};
    T depth{};

    constexpr Size3T() = default;
    constexpr Size3T(T width_, T height_, T depth_) : width(width_), height(height_), depth(depth_) {}

    constexpr void Set(const T& width_, const T& height_, const T& depth_)
    {
        width = width_;
        height = height_;
        depth = depth_;
    }

    Storage::Settings& SerializeTo(Storage::Settings& node) const;
    void DeserializeFrom(const Storage::Settings& node);
};

template <typename T>
class WEXBASE_EXPORT Size4T
{
public:
    using value_type = T;

    T width{};
    T height{};
    T depth{};
    T time{};

    constexpr Size4T() = default;
    constexpr Size4T(T width_, T height_, T depth_, T time_)
        : width(width_), height(height_), depth(depth_), time(time_)
    {
    }

    constexpr Size3T<T> ToSize3() const { return {width, height, depth}; }

    constexpr bool operator==(const Size4T& other) const
    {
        return width == other.width && height == other.height && depth == other.depth && time == other.time;
    }
    constexpr bool operator!=(const Size4T& other) const { return !(*this == other); }

    Storage::Settings& SerializeTo(Storage::Settings& node) const;
    void DeserializeFrom(const Storage::Settings& node);
};

//! "width x height".
template <typename T>
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const Size2T<T>& size);
//! "width x height x depth".
template <typename T>
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const Size3T<T>& size);
//! "(width: w height: h depth: d time: t)".
template <typename T>
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const Size4T<T>& size);

extern template class Size2T<float>;
extern template class Size2T<double>;
extern template class Size2T<unsigned int>;
extern template class Size2T<int>;
extern template class Size2T<unsigned long long>;
extern template class Size3T<float>;
extern template class Size3T<double>;
extern template class Size3T<unsigned int>;
extern template class Size3T<int>;
extern template class Size4T<float>;
extern template class Size4T<double>;
extern template class Size4T<unsigned int>;
extern template class Size4T<int>;
} // namespace Math
