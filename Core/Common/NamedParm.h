#pragma once

#include <utility>

namespace Hn
{
//! A value tagged with an empty type, so that two arguments of the same underlying type
//! (an exposure number and a count, say) cannot be swapped at a call site.
template <typename T, typename Tag>
class NamedParm
{
public:
    explicit constexpr NamedParm(T value) : m_value(std::move(value)) {}

    constexpr const T& get() const { return m_value; }

    constexpr bool operator==(const NamedParm& other) const { return m_value == other.m_value; }
    constexpr bool operator!=(const NamedParm& other) const { return m_value != other.m_value; }

private:
    T m_value;
};
} // namespace Hn
