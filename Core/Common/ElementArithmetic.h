#pragma once

// Arithmetic on the element types of the geometry values with a defined result
// for every input. Integer sums, differences, products and negations wrap at the
// width of the element type (done in unsigned arithmetic, so signed overflow never
// happens); floating-point arithmetic is plain IEEE arithmetic. Division by zero and
// conversions to a type that cannot hold the value throw instead of misbehaving.

#include "Core/Common/WexbaseExport.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace Math::Arithmetic
{
//! Throws RTE::InvalidArgumentError "Division by zero".
[[noreturn]] WEXBASE_EXPORT void throwDivisionByZero();
//! Throws RTE::OutOfRangeError "Value <value> is out of the range of the element type".
[[noreturn]] WEXBASE_EXPORT void throwNotRepresentable(double value);
[[noreturn]] WEXBASE_EXPORT void throwNotRepresentable(long long value);
[[noreturn]] WEXBASE_EXPORT void throwNotRepresentable(unsigned long long value);

//! The unsigned type in which integer arithmetic of T wraps without overflow.
template <typename T>
using WrapType = std::make_unsigned_t<std::common_type_t<T, int>>;

template <typename T>
constexpr T add(T a, T b)
{
    if constexpr (std::is_integral_v<T>)
        return static_cast<T>(static_cast<WrapType<T>>(a) + static_cast<WrapType<T>>(b));
    else
        return a + b;
}

template <typename T>
constexpr T subtract(T a, T b)
{
    if constexpr (std::is_integral_v<T>)
        return static_cast<T>(static_cast<WrapType<T>>(a) - static_cast<WrapType<T>>(b));
    else
        return a - b;
}

template <typename T>
constexpr T multiply(T a, T b)
{
    if constexpr (std::is_integral_v<T>)
        return static_cast<T>(static_cast<WrapType<T>>(a) * static_cast<WrapType<T>>(b));
    else
        return a * b;
}

//! -a; for unsigned types the modular negation 0 - a, and the lowest signed value stays itself.
template <typename T>
constexpr T negate(T a)
{
    if constexpr (std::is_integral_v<T>)
        return subtract(T(0), a);
    else
        return -a;
}

//! a / b, truncated toward zero for integers. A zero divisor throws (also for floating
//! types, where it would silently make infinities); the lowest signed value divided by
//! -1 wraps to itself.
template <typename T>
T divide(T a, T b)
{
    if (b == T(0))
        throwDivisionByZero();
    if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
    {
        if (b == T(-1))
            return negate(a);
    }
    return static_cast<T>(a / b);
}

//! The value as To: exact for every value that To holds; a floating value converted to
//! an integer type is truncated toward zero. NaN, infinities and values outside the range
//! of an integer target throw RTE::OutOfRangeError. Floating targets round as IEEE
//! arithmetic does.
template <typename To, typename From>
To convert(From value)
{
    if constexpr (std::is_same_v<To, From>)
        return value;
    else if constexpr (std::is_floating_point_v<To>)
        return static_cast<To>(value);
    else if constexpr (std::is_integral_v<From>)
    {
        if (!std::in_range<To>(value))
        {
            if constexpr (std::is_signed_v<From>)
                throwNotRepresentable(static_cast<long long>(value));
            else
                throwNotRepresentable(static_cast<unsigned long long>(value));
        }
        return static_cast<To>(value);
    }
    else
    {
        // The bounds are powers of two (or zero) and so exact in double. Values in
        // (low - 1, low] truncate to low; for 64-bit targets low - 1 rounds to low itself.
        const double low = std::is_signed_v<To> ? -std::ldexp(1.0, std::numeric_limits<To>::digits) : 0.0;
        const double above = std::ldexp(1.0, std::numeric_limits<To>::digits);
        const double wide = static_cast<double>(value);
        if (!((wide > low - 1.0 || wide == low) && wide < above))
            throwNotRepresentable(wide);
        return static_cast<To>(wide);
    }
}
} // namespace Math::Arithmetic
