#pragma once

// Conversions between the value types of planes and the numbers of the untyped
// plane operations. Integer targets are clamped to their range first and then
// truncated toward zero; only float rounds to nearest; NaN has a fixed result per type.

#include "Core/Buffer/DataType.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>

namespace BufferApi::Pixel
{
//! double to int: truncated toward zero; NaN or a value outside the int range gives INT_MIN.
inline int TruncateToInt(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT_MIN;
    return static_cast<int>(value);
}

//! double to int clamped to the int range; NaN gives INT_MIN.
inline int ClampToInt(double value)
{
    if (std::isnan(value) || value <= -2147483648.0)
        return INT_MIN;
    if (value >= 2147483647.0)
        return INT_MAX;
    return static_cast<int>(value);
}

template <typename T>
struct Convert;

template <>
struct Convert<unsigned char>
{
    static unsigned char FromDouble(double v)
    {
        return !(v > 0.0) ? 0 : v >= 255.0 ? 255 : static_cast<unsigned char>(v);
    }
    static unsigned char FromInt(int v) { return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<unsigned char>(v); }
    static double ToDouble(unsigned char v) { return v; }
    static int ToInt(unsigned char v) { return v; }
};

template <>
struct Convert<unsigned short>
{
    static unsigned short FromDouble(double v)
    {
        return !(v > 0.0) ? 0 : v >= 65535.0 ? 65535 : static_cast<unsigned short>(v);
    }
    static unsigned short FromInt(int v) { return v <= 0 ? 0 : v >= 65535 ? 65535 : static_cast<unsigned short>(v); }
    static double ToDouble(unsigned short v) { return v; }
    static int ToInt(unsigned short v) { return v; }
};

template <>
struct Convert<int>
{
    static int FromDouble(double v) { return ClampToInt(v); }
    static int FromInt(int v) { return v; }
    static double ToDouble(int v) { return v; }
    static int ToInt(int v) { return v; }
};

template <>
struct Convert<unsigned int>
{
    static unsigned int FromDouble(double v)
    {
        return !(v > 0.0) ? 0u : v >= 4294967295.0 ? 4294967295u : static_cast<unsigned int>(v);
    }
    static unsigned int FromInt(int v) { return v < 0 ? 0u : static_cast<unsigned int>(v); }
    static double ToDouble(unsigned int v) { return v; }
    //! The same 32 bits read as int.
    static int ToInt(unsigned int v) { return static_cast<int>(v); }
};

template <>
struct Convert<float>
{
    static float FromDouble(double v)
    {
        if (std::isnan(v))
            return static_cast<float>(v);
        if (v <= -FLT_MAX)
            return -FLT_MAX;
        if (v >= FLT_MAX)
            return FLT_MAX;
        return static_cast<float>(v);
    }
    static float FromInt(int v) { return static_cast<float>(v); }
    static double ToDouble(float v) { return v; }
    static int ToInt(float v) { return TruncateToInt(v); }
};

template <>
struct Convert<double>
{
    static double FromDouble(double v) { return v; }
    static double FromInt(int v) { return v; }
    static double ToDouble(double v) { return v; }
    static int ToInt(double v) { return TruncateToInt(v); }
};

//! Colour pixels read as blue + 256 × green + 65536 × red; the fourth byte does not count.
template <>
struct Convert<RgbQuad>
{
    static RgbQuad FromUInt32(std::uint32_t bits)
    {
        return RgbQuad{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                       static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    }
    //! Truncated toward zero to 64 bits, of which the low 32 become the four bytes;
    //! NaN and values outside the 64-bit range give 0.
    static std::int64_t TruncateToInt64(double v)
    {
        if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
            return 0;
        return static_cast<std::int64_t>(v);
    }
    static RgbQuad FromDouble(double v) { return FromUInt32(static_cast<std::uint32_t>(TruncateToInt64(v))); }
    static RgbQuad FromInt(int v) { return FromUInt32(static_cast<std::uint32_t>(v)); }
    //! The form of constant and default values: only the three colour bytes are taken.
    static RgbQuad FromDoubleColour(double v)
    {
        return FromUInt32(static_cast<std::uint32_t>(TruncateToInt64(v)) & 0xFFFFFFu);
    }
    static int ToInt(RgbQuad q) { return q.blue + 256 * q.green + 65536 * q.red; }
    static double ToDouble(RgbQuad q) { return ToInt(q); }
};
} // namespace BufferApi::Pixel
