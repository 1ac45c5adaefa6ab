#pragma once

#include "Core/Common/WexbaseExport.h"

#include <cstdint>

//! One colour pixel: blue, green, red and a fourth byte that carries no colour.
//! Read as a little-endian 32-bit number, blue is the lowest byte.
struct RgbQuad
{
    // No default values: planes of quads can then be made without initial values for
    // data that overwrite every pixel. RgbQuad{} is all zeros.
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
    std::uint8_t reserved;

    friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};
static_assert(sizeof(RgbQuad) == 4);

namespace BufferApi
{
class I_PlaneBase;

//! Value type of planes, components and attribute planes.
enum E_DataType : std::int32_t
{
    DT_UNKNOWN = 0, //!< bool; never the type of a plane
    DT_BYTE = 1,    //!< unsigned char
    DT_RGB = 2,     //!< RgbQuad
    DT_DOUBLE = 3,
    DT_FLOAT = 4,
    DT_INT32 = 5,
    DT_UINT32 = 6,
    DT_WORD = 7, //!< unsigned short
};

//! Bytes of one value: 1, 4, 8, 4, 4, 4, 2 for the codes 1 to 7; 0 for 0 and unknown codes.
WEXBASE_EXPORT std::uint64_t GetDataTypeSize(E_DataType type);

//! The code of a value type.
template <typename T>
constexpr E_DataType GetDataType();

// clang-format off
template <> constexpr E_DataType GetDataType<bool>() { return DT_UNKNOWN; }
template <> constexpr E_DataType GetDataType<unsigned char>() { return DT_BYTE; }
template <> constexpr E_DataType GetDataType<RgbQuad>() { return DT_RGB; }
template <> constexpr E_DataType GetDataType<double>() { return DT_DOUBLE; }
template <> constexpr E_DataType GetDataType<float>() { return DT_FLOAT; }
template <> constexpr E_DataType GetDataType<int>() { return DT_INT32; }
template <> constexpr E_DataType GetDataType<unsigned int>() { return DT_UINT32; }
template <> constexpr E_DataType GetDataType<unsigned short>() { return DT_WORD; }
// clang-format on

//! Whether the plane holds values of type T. Types without planes (signed char,
//! short, long long, unsigned long long) are never the type of a plane.
template <typename T>
bool IsOfType(const I_PlaneBase& plane);

template <>
WEXBASE_EXPORT bool IsOfType<unsigned char>(const I_PlaneBase& plane);
template <>
WEXBASE_EXPORT bool IsOfType<RgbQuad>(const I_PlaneBase& plane);
template <>
WEXBASE_EXPORT bool IsOfType<double>(const I_PlaneBase& plane);
template <>
WEXBASE_EXPORT bool IsOfType<float>(const I_PlaneBase& plane);
template <>
WEXBASE_EXPORT bool IsOfType<int>(const I_PlaneBase& plane);
template <>
WEXBASE_EXPORT bool IsOfType<unsigned int>(const I_PlaneBase& plane);
template <>
WEXBASE_EXPORT bool IsOfType<unsigned short>(const I_PlaneBase& plane);
template <>
inline bool IsOfType<signed char>(const I_PlaneBase&)
{
    return false;
}
template <>
inline bool IsOfType<short>(const I_PlaneBase&)
{
    return false;
}
template <>
inline bool IsOfType<long long>(const I_PlaneBase&)
{
    return false;
}
template <>
inline bool IsOfType<unsigned long long>(const I_PlaneBase&)
{
    return false;
}
} // namespace BufferApi
