#pragma once

#include "Core/Common/Exception.h"

#include <utility>

namespace Hn
{
//! Accepts every value other than zero.
template <typename T>
struct NotZeroPredicate
{
    bool operator()(const T& value) const { return value != T(0); }
};

//! Accepts every value greater than zero.
template <typename T>
struct PositivePredicate
{
    bool operator()(const T& value) const { return value > T(0); }
};

//! A value that only ever holds values accepted by the predicate. Construction and
//! assignment test the new value first; a refused value throws
//! RTE::InvalidArgumentError "Cannot assign new value that is not in accepted range"
//! and leaves the held value unchanged.
template <typename T, typename Predicate>
class Constrained
{
public:
    Constrained(T value) : m_value(checked(std::move(value))) {}

    Constrained& operator=(T value)
    {
        m_value = checked(std::move(value));
        return *this;
    }

    const T& get() const { return m_value; }
    operator T() const { return m_value; }

private:
    static T checked(T value)
    {
        if (!Predicate()(value))
            RTE_THROW(RTE::InvalidArgumentError,
                      QStringLiteral("Cannot assign new value that is not in accepted range"));
        return value;
    }

    T m_value;
};
} // namespace Hn
