#pragma once

// The per-pixel rules of image arithmetic, one pass over a contiguous pixel array. Used by
// ImageData and Image; the operand is prepared once per call, never per pixel.

#include <cstdint>

namespace DataObjects::Private
{
//! p + value by the rule of T (subtraction is the addition of the negated operand).
template <typename T>
void AddToPixels(T* pixels, std::uint64_t count, double value);
template <typename T>
void MultiplyPixels(T* pixels, std::uint64_t count, double value);
//! Division by +0.0 or -0.0 gives T's largest value where the pixel is not 0.
template <typename T>
void DividePixels(T* pixels, std::uint64_t count, double value);
//! Pixel i divided by divisor i; the arrays may be the same.
template <typename T>
void DividePixelsBy(T* pixels, const T* divisors, std::uint64_t count);

#define WEX_DECLARE_ARITHMETIC(T)                                                                                      \
    extern template void AddToPixels<T>(T*, std::uint64_t, double);                                                    \
    extern template void MultiplyPixels<T>(T*, std::uint64_t, double);                                                 \
    extern template void DividePixels<T>(T*, std::uint64_t, double);                                                   \
    extern template void DividePixelsBy<T>(T*, const T*, std::uint64_t);
WEX_DECLARE_ARITHMETIC(unsigned char)
WEX_DECLARE_ARITHMETIC(unsigned short)
WEX_DECLARE_ARITHMETIC(unsigned int)
WEX_DECLARE_ARITHMETIC(int)
WEX_DECLARE_ARITHMETIC(float)
WEX_DECLARE_ARITHMETIC(double)
#undef WEX_DECLARE_ARITHMETIC
} // namespace DataObjects::Private
