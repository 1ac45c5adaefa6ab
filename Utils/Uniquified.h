#pragma once

#include <algorithm>
#include <iterator>

namespace Hn
{
//! A copy of the container sorted by `less`, holding one element of every run of elements
//! that are equal under `less` (neither is less than the other). The sort is stable, so the
//! element that survives is the one that came first in the container.
template <typename Container, typename Less>
Container uniquified(const Container& container, Less less)
{
    Container result = container;
    std::stable_sort(std::begin(result), std::end(result), less);
    auto equal = [&less](const auto& a, const auto& b) { return !less(a, b) && !less(b, a); };
    result.erase(std::unique(std::begin(result), std::end(result), equal), std::end(result));
    return result;
}
} // namespace Hn
