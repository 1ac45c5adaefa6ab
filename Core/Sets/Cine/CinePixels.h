#pragma once

// Pixel packings of cine images and the value fixes applied to them.

#include "Core/Common/WexbaseExport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace SetApi::Cine
{
//! The cine 10-to-12-bit linearisation table (1024 entries, rising from 2 to 4064, then 4095).
WEXBASE_EXPORT extern const std::array<std::uint16_t, 1024> LUT10bit;

//! Bytes that unpacking `count` pixels of the packed 10-bit or 12-bit layout touches.
WEXBASE_EXPORT std::uint64_t packedBytesTouched10(std::uint64_t count);
WEXBASE_EXPORT std::uint64_t packedBytesTouched12(std::uint64_t count);

//! The 10-bit value of pixel i: ten bits from bit 10 x i of the byte stream, most
//! significant bit first. The caller keeps i within the bytes.
inline std::uint16_t getPixelMono10g(const std::uint8_t* bytes, std::size_t i)
{
    const std::size_t bit = 10 * i;
    const std::size_t k = bit / 8;
    const unsigned s = static_cast<unsigned>(bit % 8);
    return static_cast<std::uint16_t>(((bytes[k] << (s + 2)) & 0x3FC) | (bytes[k + 1] >> (6 - s)));
}

//! The 12-bit value of pixel i: pairs of pixels in three bytes, most significant bits first.
inline std::uint16_t getPixelMono12g(const std::uint8_t* bytes, std::size_t i)
{
    const std::uint8_t* group = bytes + (i / 2) * 3;
    if (i % 2 == 0)
        return static_cast<std::uint16_t>(group[0] * 16 + (group[1] >> 4));
    return static_cast<std::uint16_t>((group[1] & 0x0F) * 256 + group[2]);
}

//! Checked forms: pixel i must lie within the bytes, else RTE::VerificationFailed.
WEXBASE_EXPORT std::uint16_t getPixelMono10g(std::span<const std::uint8_t> bytes, std::size_t i);
WEXBASE_EXPORT std::uint16_t getPixelMono12g(std::span<const std::uint8_t> bytes, std::size_t i);

//! Fills every value from the packed bytes; throws RTE::VerificationFailed when the bytes
//! are fewer than the values need.
WEXBASE_EXPORT void unpackMono10g(std::span<const std::uint8_t> bytes, std::span<std::uint16_t> values);
WEXBASE_EXPORT void unpackMono12g(std::span<const std::uint8_t> bytes, std::span<std::uint16_t> values);

//! Replaces each value v by LUT10bit[min(v, 1023)].
WEXBASE_EXPORT void applyLookupTable10bit(std::span<std::uint16_t> values);

//! Row by row, for the columns 2 to width - 1 in ascending order: a value of 0xFF00 or
//! more takes the value two columns to its left. Throws RTE::VerificationFailed when the
//! values are fewer than width x height.
WEXBASE_EXPORT void fixBadPixels(std::span<std::uint16_t> values, std::uint32_t width, std::uint32_t height);

//! Maps [black, white] linearly onto [low, high] for the first count values, in single
//! precision, clamped to [low, high] and then truncated toward zero. Throws
//! RTE::VerificationFailed when white is not above black or count exceeds the values.
WEXBASE_EXPORT void applyBlackWhiteRangeToImage(std::span<std::uint16_t> values, std::size_t count, std::int32_t black,
                                                std::int32_t white, std::int32_t low, std::int32_t high);
} // namespace SetApi::Cine
