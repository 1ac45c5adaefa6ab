#pragma once

// The on-disk records of Windows bitmap files and the sizes derived from them. Private
// to the bitmap reader.

#include "Buffer2File.IM7/Bitmap/B2FIOHelpers.h"
#include "Buffer2File.IM7/Container/Bytes.h"

#include <cstdint>
#include <cstdlib>

namespace BitmapFormat
{
//! "BM".
inline constexpr std::uint16_t Signature = 0x4D42;

//! The 14-byte file header: the signature and the position of the pixel data.
struct FileHeader
{
    static constexpr std::size_t Size = 14;

    std::uint16_t signature = 0;   // at 0
    std::uint32_t pixelOffset = 0; // at 10

    static FileHeader decode(const unsigned char* bytes)
    {
        return {IM7Container::loadLE<std::uint16_t>(bytes), IM7Container::loadLE<std::uint32_t>(bytes + 10)};
    }
};

//! Info header sizes that are read, and where the colour masks of the longer ones lie.
inline constexpr std::uint32_t InfoSize = 40;
inline constexpr std::uint32_t InfoSizeV4 = 84;
inline constexpr std::uint32_t InfoSizeV5 = 100;
inline constexpr std::size_t RedMaskAt = 40, GreenMaskAt = 44, BlueMaskAt = 48;

//! The info header length read for a header size; 0 for sizes that are not read.
constexpr std::uint32_t infoLength(std::uint32_t headerSize)
{
    return headerSize == InfoSize || headerSize == InfoSizeV4 || headerSize == InfoSizeV5 ? headerSize : 0;
}

constexpr bool isSupportedBitCount(unsigned int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

//! Entries of the colour table: the full table of 1-, 4- and 8-bit bitmaps, or the
//! smaller number of colours used.
constexpr std::uint32_t colourTableEntries(const tagBITMAPINFOHEADER& header)
{
    const std::uint32_t full = header.bitCount == 8 ? 256 : header.bitCount == 4 ? 16 : header.bitCount == 1 ? 2 : 0;
    return header.coloursUsed != 0 && header.coloursUsed < full ? header.coloursUsed : full;
}

//! The sizes of the pixel rows in 64 bits; rowBytes 0 for unsupported bit counts.
struct Geometry
{
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t rowBytes = 0;
    std::uint64_t imageBytes = 0;
    //! A readable size: not empty, not the most negative value, within 32 bits.
    bool readable = false;
};

inline Geometry geometryOf(const tagBITMAPINFOHEADER& header)
{
    Geometry geometry;
    geometry.width = static_cast<std::uint64_t>(std::llabs(header.width));
    geometry.height = static_cast<std::uint64_t>(std::llabs(header.height));
    std::uint64_t bytes = 0;
    switch (header.bitCount)
    {
    case 1:
        bytes = (geometry.width + 7) / 8;
        break;
    case 4:
        bytes = (geometry.width + 1) / 2;
        break;
    case 8:
        bytes = geometry.width;
        break;
    case 16:
        bytes = 2 * geometry.width;
        break;
    case 24:
        bytes = 3 * geometry.width;
        break;
    case 32:
        bytes = 4 * geometry.width;
        break;
    default:
        break;
    }
    geometry.rowBytes = (bytes + 3) / 4 * 4;
    geometry.imageBytes = geometry.rowBytes * geometry.height;
    constexpr std::uint64_t Limit = 0xFFFFFFFFu;
    geometry.readable = geometry.width != 0 && geometry.height != 0 && geometry.width < 0x80000000u &&
                        geometry.height < 0x80000000u && geometry.imageBytes <= Limit;
    return geometry;
}
} // namespace BitmapFormat
