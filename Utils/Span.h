#pragma once

// A non-owning view of a run of elements: start address and element count, passed by
// value. Unlike std::span it keeps whatever it is given, so a null start with a
// non-zero count can be represented, and refused by whoever reads the view.

#include <cstddef>

namespace Hn
{
template <typename T>
class span
{
public:
    using element_type = T;
    using size_type = std::size_t;

    constexpr span() noexcept = default;
    constexpr span(T* data, size_type size) noexcept : m_data(data), m_size(size) {}

    constexpr T* data() const noexcept { return m_data; }
    constexpr size_type size() const noexcept { return m_size; }
    constexpr size_type size_bytes() const noexcept { return m_size * sizeof(T); }
    constexpr bool empty() const noexcept { return m_size == 0; }
    constexpr T* begin() const noexcept { return m_data; }
    constexpr T* end() const noexcept { return m_data + m_size; }
    constexpr T& operator[](size_type index) const noexcept { return m_data[index]; }

private:
    T* m_data = nullptr;
    size_type m_size = 0;
};
} // namespace Hn
