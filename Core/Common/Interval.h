#pragma once

#include "Core/Common/Exception.h"

#include <optional>
#include <utility>

namespace Hn
{
//! A closed interval [left, right] of two optional ends. An interval built from two
//! values has both ends and left <= right; a default-constructed one has neither and
//! serves only as a placeholder to be assigned to.
template <typename T>
class Interval
{
public:
    Interval() = default;

    //! Throws RTE::InvalidArgumentError "left is not <= right" when left > right.
    Interval(T left, T right) : m_left(std::move(left)), m_right(std::move(right))
    {
        if (*m_right < *m_left)
            RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("left is not <= right"));
    }

    const std::optional<T>& left() const { return m_left; }
    const std::optional<T>& right() const { return m_right; }

    bool operator==(const Interval& other) const { return m_left == other.m_left && m_right == other.m_right; }
    bool operator!=(const Interval& other) const { return !(*this == other); }

private:
    std::optional<T> m_left;
    std::optional<T> m_right;
};
} // namespace Hn
