/*
 * Unpacks 10-bit and 12-bit cine pixels into 16-bit words and adjusts such words in place, by
 * table lookup, by replacing very high values or by scaling between two levels. The unpacking
 * functions first compare the bytes they would touch with the bytes they were given, then run
 * unchecked pointer code. The functions work on their arguments alone and share nothing but the
 * constant table.
 */
#include "Core/Sets/Cine/CinePixels.h"

#include "Core/Common/Exception.h"

#include <algorithm>

namespace SetApi::Cine
{
// Ten bits that start at an even bit offset span exactly two bytes. With 4 pixels the last one
// starts at bit 30, in byte 3, so 30 / 8 + 2 gives 5 bytes.
std::uint64_t packedBytesTouched10(std::uint64_t count)
{
    // The last pixel reads the byte holding its first bit and the one after it.
    return count == 0 ? 0 : (10 * (count - 1)) / 8 + 2;
}

std::uint64_t packedBytesTouched12(std::uint64_t count)
{
    if (count == 0)
        return 0;
    // A pair shares three bytes and its first pixel ends in the second of them, so 3 pixels need 3
    // + 2 = 5 bytes and 4 pixels need 6.
    const std::uint64_t last = count - 1;
    return (last / 2) * 3 + (last % 2 == 0 ? 2 : 3);
}

std::uint16_t getPixelMono10g(std::span<const std::uint8_t> bytes, std::size_t i)
{
    RTE_VERIFY(packedBytesTouched10(std::uint64_t(i) + 1) <= bytes.size(),
               QStringLiteral("Something wrong with 10 bit image data in cine file."));
    return getPixelMono10g(bytes.data(), i);
}

std::uint16_t getPixelMono12g(std::span<const std::uint8_t> bytes, std::size_t i)
{
    RTE_VERIFY(packedBytesTouched12(std::uint64_t(i) + 1) <= bytes.size(),
               QStringLiteral("Something wrong with 12 bit image data in cine file."));
    return getPixelMono12g(bytes.data(), i);
}

void unpackMono10g(std::span<const std::uint8_t> bytes, std::span<std::uint16_t> values)
{
    RTE_VERIFY(packedBytesTouched10(values.size()) <= bytes.size(),
               QStringLiteral("Something wrong with 10 bit image data in cine file."));
    const std::uint8_t* in = bytes.data();
    std::uint16_t* out = values.data();
    const std::size_t n = values.size();
    std::size_t i = 0;
    // Four pixels in five bytes.
    for (; i + 4 <= n; i += 4, in += 5)
    {
        out[i] = static_cast<std::uint16_t>((in[0] << 2) | (in[1] >> 6));
        out[i + 1] = static_cast<std::uint16_t>(((in[1] & 0x3F) << 4) | (in[2] >> 4));
        out[i + 2] = static_cast<std::uint16_t>(((in[2] & 0x0F) << 6) | (in[3] >> 2));
        out[i + 3] = static_cast<std::uint16_t>(((in[3] & 0x03) << 8) | in[4]);
    }
    // The up to three leftover pixels are addressed from the start of the buffer, not from `in`,
    // because i is an absolute pixel index.
    for (; i < n; ++i)
        out[i] = getPixelMono10g(bytes.data(), i);
}

void unpackMono12g(std::span<const std::uint8_t> bytes, std::span<std::uint16_t> values)
{
    RTE_VERIFY(packedBytesTouched12(values.size()) <= bytes.size(),
               QStringLiteral("Something wrong with 12 bit image data in cine file."));
    const std::uint8_t* in = bytes.data();
    std::uint16_t* out = values.data();
    const std::size_t n = values.size();
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2, in += 3)
    {
        out[i] = static_cast<std::uint16_t>((in[0] << 4) | (in[1] >> 4));
        out[i + 1] = static_cast<std::uint16_t>(((in[1] & 0x0F) << 8) | in[2]);
    }
    if (i < n)
        out[i] = getPixelMono12g(bytes.data(), i);
}

void applyLookupTable10bit(std::span<std::uint16_t> values)
{
    for (std::uint16_t& v : values)
        v = LUT10bit[std::min<std::uint16_t>(v, 1023)];
}

void fixBadPixels(std::span<std::uint16_t> values, std::uint32_t width, std::uint32_t height)
{
    RTE_VERIFY(std::uint64_t(width) * height <= values.size(),
               QStringLiteral("Image holds fewer values than its width and height."));
    for (std::uint32_t row = 0; row < height; ++row)
    {
        std::uint16_t* line = values.data() + std::size_t(row) * width;
        // Working in place from left to right lets a replaced value serve as a source: if columns
        // 2 and 4 are both bad, both end up with the value of column 0. Columns 0 and 1 have no
        // source in their row and stay as they are.
        for (std::uint32_t column = 2; column < width; ++column)
            if (line[column] >= 0xFF00)
                line[column] = line[column - 2];
    }
}

void applyBlackWhiteRangeToImage(std::span<std::uint16_t> values, std::size_t count, std::int32_t black,
                                 std::int32_t white, std::int32_t low, std::int32_t high)
{
    RTE_VERIFY(white > black, QStringLiteral("White level must lie above black level."));
    RTE_VERIFY(count <= values.size(), QStringLiteral("Image holds fewer values than requested."));
    // With black 100, white 1100, low 0 and high 255 the factor is 0.255, so 600 becomes 127.5 and
    // is stored as 127. low must not exceed high, since std::clamp needs ordered bounds.
    const float factor = static_cast<float>(high - low) / static_cast<float>(white - black);
    const float lowF = static_cast<float>(low);
    const float highF = static_cast<float>(high);
    for (std::size_t i = 0; i < count; ++i)
    {
        float r = (static_cast<float>(values[i]) - static_cast<float>(black)) * factor + lowF;
        // Clamped before the conversion: a value outside the integer range has no conversion.
        r = std::clamp(r, lowF, highF);
        // The second clamp matters when low or high lies outside the 16-bit range.
        const std::int64_t clamped = std::clamp<std::int64_t>(static_cast<std::int64_t>(r), 0, 65535);
        values[i] = static_cast<std::uint16_t>(clamped);
    }
}
} // namespace SetApi::Cine
