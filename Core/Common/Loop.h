#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <type_traits>
#include <utility>

namespace RTE
{
//! The indices 0 to count - 1, each delivered through a function that takes and returns
//! an index (the identity unless one is given).
template <typename Function, typename Index>
class Loop
{
public:
    Loop(Function function, Index count) : m_function(std::move(function)), m_count(count) {}
    explicit Loop(Index count) : Loop([](Index index) { return index; }, count) {}

    class iterator
    {
    public:
        iterator(const Function* function, Index index) : m_function(function), m_index(index) {}
        Index operator*() const { return (*m_function)(m_index); }
        iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const iterator& other) const { return m_index == other.m_index; }
        bool operator!=(const iterator& other) const { return m_index != other.m_index; }

    private:
        const Function* m_function;
        Index m_index;
    };

    iterator begin() const { return iterator(&m_function, Index(0)); }
    iterator end() const { return iterator(&m_function, m_count); }

private:
    Function m_function;
    Index m_count;
};

//! Two ranges walked in step, delivering pairs of their current elements. It goes on
//! while either range has elements left, so both must be of equal length.
template <typename First, typename Second>
class Combined
{
    using FirstIterator = decltype(std::begin(std::declval<First&>()));
    using SecondIterator = decltype(std::begin(std::declval<Second&>()));

public:
    Combined(First& first, Second second) : m_first(first), m_second(std::move(second)) {}

    class iterator
    {
    public:
        iterator(FirstIterator first, FirstIterator firstEnd, SecondIterator second, SecondIterator secondEnd)
            : m_first(first), m_firstEnd(firstEnd), m_second(second), m_secondEnd(secondEnd)
        {
        }
        auto operator*() const { return std::pair<decltype(*m_first), decltype(*m_second)>(*m_first, *m_second); }
        iterator& operator++()
        {
            ++m_first;
            ++m_second;
            return *this;
        }
        bool operator!=(const iterator&) const { return m_first != m_firstEnd || m_second != m_secondEnd; }

    private:
        FirstIterator m_first;
        FirstIterator m_firstEnd;
        SecondIterator m_second;
        SecondIterator m_secondEnd;
    };

    iterator begin()
    {
        return iterator(std::begin(m_first), std::end(m_first), std::begin(m_second), std::end(m_second));
    }
    iterator end() { return begin(); }

private:
    First& m_first;
    Second m_second;
};

//! The first range by reference, the second taken over.
template <typename First, typename Second>
Combined<First, std::remove_cvref_t<Second>> combine(First& first, Second&& second)
{
    return Combined<First, std::remove_cvref_t<Second>>(first, std::forward<Second>(second));
}
} // namespace RTE
