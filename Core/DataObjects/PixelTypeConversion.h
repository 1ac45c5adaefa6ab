#pragma once

// The one rule by which a pixel of one of the six pixel types becomes a pixel of another.
// Images, pixel storage, scalar fields and the integer results of pixel arithmetic all
// convert through it.
//
// Per pair (source S, target T): the target's lowest and highest values are written in S
// (rounded to nearest where S is float); a source value at or below the lowest gives the
// lowest, one at or above the highest gives the highest, and a side is tested only where
// S reaches beyond T. Every other value is converted directly: exactly between integer
// types and when widening, truncated toward zero from floating point into an integer
// type, rounded to nearest into float. NaN gives the target's lowest value in every
// integer type (0, or -2147483648 for int) and stays NaN between float and double;
// double never becomes an infinite float.

#include <cstdint>

namespace DataObjects::Private
{
//! Converts `count` pixels from `source` into `target`. Between equal types the bytes are
//! copied unchanged (NaN payloads included) and the two ranges may overlap; otherwise they
//! must not. Instantiated for the 36 pairs of unsigned char, unsigned short, unsigned int,
//! int, float and double.
template <typename S, typename T>
void ConvertPixels(const S* source, T* target, std::uint64_t count);

#define WEX_DECLARE_CONVERSIONS_FROM(S)                                                                                \
    extern template void ConvertPixels<S, unsigned char>(const S*, unsigned char*, std::uint64_t);                     \
    extern template void ConvertPixels<S, unsigned short>(const S*, unsigned short*, std::uint64_t);                   \
    extern template void ConvertPixels<S, unsigned int>(const S*, unsigned int*, std::uint64_t);                       \
    extern template void ConvertPixels<S, int>(const S*, int*, std::uint64_t);                                         \
    extern template void ConvertPixels<S, float>(const S*, float*, std::uint64_t);                                     \
    extern template void ConvertPixels<S, double>(const S*, double*, std::uint64_t);
WEX_DECLARE_CONVERSIONS_FROM(unsigned char)
WEX_DECLARE_CONVERSIONS_FROM(unsigned short)
WEX_DECLARE_CONVERSIONS_FROM(unsigned int)
WEX_DECLARE_CONVERSIONS_FROM(int)
WEX_DECLARE_CONVERSIONS_FROM(float)
WEX_DECLARE_CONVERSIONS_FROM(double)
#undef WEX_DECLARE_CONVERSIONS_FROM
} // namespace DataObjects::Private
