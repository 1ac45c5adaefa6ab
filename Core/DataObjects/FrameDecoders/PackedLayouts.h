#pragma once

// The group layouts of the packed monochrome decoders and the checks and loop they
// share. A group is a run of bytes holding a whole number of pixels; groups follow each
// other without gaps.
//
// Besides the group rule each layout has a step over several groups that reads the bytes
// as 64-bit words and moves all pixel bits of a word at once (little-endian hosts): eight
// pixels per step, one load per four pixels and one store per four pixels, instead of a
// load per byte and a store per pixel. A step may read a few bytes past its groups, so the
// loop takes it only while those bytes lie inside the source.

#include "Core/Common/Exception.h"
#include "Core/Common/MemoryBlock.h"
#include "Utils/Span.h"

#include <QString>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace DataObjects::FrameDecoder::Packed
{
//! Bytes b[0..7] as a number, b[0] least significant.
inline std::uint64_t loadLittle(const std::uint8_t* b)
{
    std::uint64_t w;
    std::memcpy(&w, b, sizeof w);
    return w;
}

//! Bytes b[0..7] as a number, b[0] most significant.
inline std::uint64_t loadBig(const std::uint8_t* b)
{
    return __builtin_bswap64(loadLittle(b));
}

//! Four 16-bit pixels, the first in the least significant bits.
inline void storeFour(std::uint16_t* p, std::uint64_t pixels)
{
    std::memcpy(p, &pixels, sizeof pixels);
}

//! The 16-bit lane k of a word of four pixels.
constexpr std::uint64_t lane(int k, std::uint64_t bits)
{
    return bits << (16 * k);
}

//! 4 pixels in 5 bytes, least significant bits first.
struct Mono10pLayout
{
    static constexpr std::uint64_t bytesPerGroup = 5;
    static constexpr std::uint64_t pixelsPerGroup = 4;
    static void group(const std::uint8_t* b, std::uint16_t* p)
    {
        p[0] = std::uint16_t(b[0] | ((b[1] & 0x03u) << 8));
        p[1] = std::uint16_t((b[1] >> 2) | ((b[2] & 0x0Fu) << 6));
        p[2] = std::uint16_t((b[2] >> 4) | ((b[3] & 0x3Fu) << 4));
        p[3] = std::uint16_t((b[3] >> 6) | (b[4] << 2));
    }
    // Two groups: each is a 40-bit little-endian run with pixel k at bit 10 k.
    static constexpr std::uint64_t groupsPerStep = 2;
    static constexpr std::uint64_t bytesReadPerStep = 5 + 8;
    static std::uint64_t four(std::uint64_t w)
    {
        return (w & lane(0, 0x3FF)) | ((w << 6) & lane(1, 0x3FF)) | ((w << 12) & lane(2, 0x3FF)) |
               ((w << 18) & lane(3, 0x3FF));
    }
    static void step(const std::uint8_t* b, std::uint16_t* p)
    {
        storeFour(p, four(loadLittle(b)));
        storeFour(p + 4, four(loadLittle(b + 5)));
    }
};

//! 4 pixels in 5 bytes, most significant bits first.
struct Mono10pmsbLayout
{
    static constexpr std::uint64_t bytesPerGroup = 5;
    static constexpr std::uint64_t pixelsPerGroup = 4;
    static void group(const std::uint8_t* b, std::uint16_t* p)
    {
        p[0] = std::uint16_t((b[0] << 2) | (b[1] >> 6));
        p[1] = std::uint16_t(((b[1] & 0x3Fu) << 4) | (b[2] >> 4));
        p[2] = std::uint16_t(((b[2] & 0x0Fu) << 6) | (b[3] >> 2));
        p[3] = std::uint16_t(((b[3] & 0x03u) << 8) | b[4]);
    }
    // Two groups: each is a 40-bit big-endian run, bits 63 to 24 of the word read most
    // significant byte first, with pixel k at bit 54 - 10 k.
    static constexpr std::uint64_t groupsPerStep = 2;
    static constexpr std::uint64_t bytesReadPerStep = 5 + 8;
    static std::uint64_t four(std::uint64_t w)
    {
        return ((w >> 54) & lane(0, 0x3FF)) | ((w >> 28) & lane(1, 0x3FF)) | ((w >> 2) & lane(2, 0x3FF)) |
               ((w << 24) & lane(3, 0x3FF));
    }
    static void step(const std::uint8_t* b, std::uint16_t* p)
    {
        storeFour(p, four(loadBig(b)));
        storeFour(p + 4, four(loadBig(b + 5)));
    }
};

//! 2 pixels in 3 bytes, least significant bits first.
struct Mono12pLayout
{
    static constexpr std::uint64_t bytesPerGroup = 3;
    static constexpr std::uint64_t pixelsPerGroup = 2;
    static void group(const std::uint8_t* b, std::uint16_t* p)
    {
        p[0] = std::uint16_t(b[0] | ((b[1] & 0x0Fu) << 8));
        p[1] = std::uint16_t((b[1] >> 4) | (b[2] << 4));
    }
    // Four groups: two 48-bit little-endian runs with pixel k at bit 12 k.
    static constexpr std::uint64_t groupsPerStep = 4;
    static constexpr std::uint64_t bytesReadPerStep = 6 + 8;
    static std::uint64_t four(std::uint64_t w)
    {
        return (w & lane(0, 0xFFF)) | ((w << 4) & lane(1, 0xFFF)) | ((w << 8) & lane(2, 0xFFF)) |
               ((w << 12) & lane(3, 0xFFF));
    }
    static void step(const std::uint8_t* b, std::uint16_t* p)
    {
        storeFour(p, four(loadLittle(b)));
        storeFour(p + 4, four(loadLittle(b + 6)));
    }
};

//! 2 pixels in 3 bytes: high bits in the outer bytes, the low nibbles in the middle one.
struct Mono12packedLayout
{
    static constexpr std::uint64_t bytesPerGroup = 3;
    static constexpr std::uint64_t pixelsPerGroup = 2;
    static void group(const std::uint8_t* b, std::uint16_t* p)
    {
        p[0] = std::uint16_t((b[0] << 4) | (b[1] & 0x0Fu));
        p[1] = std::uint16_t((b[2] << 4) | (b[1] >> 4));
    }
    // Four groups: two runs of 6 bytes b0..b5 read little-endian (b0 at bit 0). Shifted
    // left by 4, b0 and b2 land on their places in lanes 0 and 1 and the high nibble of
    // b1 under b2; shifted left by 12, b3 and b5 in lanes 2 and 3 and the high nibble of
    // b4 under b5; the low nibbles of b1 and b4 come down by 8 and stay.
    static constexpr std::uint64_t groupsPerStep = 4;
    static constexpr std::uint64_t bytesReadPerStep = 6 + 8;
    static std::uint64_t four(std::uint64_t w)
    {
        return ((w << 4) & (lane(0, 0xFF0) | lane(1, 0xFFF))) | ((w >> 8) & lane(0, 0xF)) | (w & lane(2, 0xF)) |
               ((w << 12) & (lane(2, 0xFF0) | lane(3, 0xFFF)));
    }
    static void step(const std::uint8_t* b, std::uint16_t* p)
    {
        storeFour(p, four(loadLittle(b)));
        storeFour(p + 4, four(loadLittle(b + 6)));
    }
};

//! 2 pixels in 3 bytes, most significant bits first.
struct Mono12pmsbLayout
{
    static constexpr std::uint64_t bytesPerGroup = 3;
    static constexpr std::uint64_t pixelsPerGroup = 2;
    static void group(const std::uint8_t* b, std::uint16_t* p)
    {
        p[0] = std::uint16_t((b[0] << 4) | (b[1] >> 4));
        p[1] = std::uint16_t(((b[1] & 0x0Fu) << 8) | b[2]);
    }
    // Four groups: two 48-bit big-endian runs, bits 63 to 16 of the word read most
    // significant byte first, with pixel k at bit 52 - 12 k.
    static constexpr std::uint64_t groupsPerStep = 4;
    static constexpr std::uint64_t bytesReadPerStep = 6 + 8;
    static std::uint64_t four(std::uint64_t w)
    {
        return (w >> 52) | ((w >> 24) & lane(1, 0xFFF)) | ((w << 4) & lane(2, 0xFFF)) | ((w << 32) & lane(3, 0xFFF));
    }
    static void step(const std::uint8_t* b, std::uint16_t* p)
    {
        storeFour(p, four(loadBig(b)));
        storeFour(p + 4, four(loadBig(b + 6)));
    }
};

inline void requireSource(Hn::span<const unsigned char> source)
{
    if (!source.data())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Null pointer for source"));
}

inline void requireWholeGroups(std::uint64_t sourceSize, std::uint64_t bytesPerGroup)
{
    if (sourceSize % bytesPerGroup != 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Source size %1 is not a multiple of %2 bytes")
                                                 .arg(QString::number(sourceSize), QString::number(bytesPerGroup)));
}

inline void requireDestination(std::uint64_t need, std::uint64_t destinationSize)
{
    if (destinationSize < need)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Destination too small: need %1 bytes, but got %2 bytes")
                                                 .arg(QString::number(need), QString::number(destinationSize)));
}

inline void requirePixelMultiple(std::uint64_t pixelCount, std::uint64_t multiple)
{
    if (pixelCount % multiple != 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Pixel count %1 is not a multiple of %2")
                                                 .arg(QString::number(pixelCount), QString::number(multiple)));
}

//! Writes min(pixelCount, pixels of the whole groups of the source) pixels: never reads
//! past the source nor writes past the destination.
template <typename Layout>
void decodeGroups(const std::uint8_t* source, std::uint64_t sourceSize, std::uint16_t* destination,
                  std::uint64_t pixelCount)
{
    const std::uint64_t available = (sourceSize / Layout::bytesPerGroup) * Layout::pixelsPerGroup;
    const std::uint64_t count = std::min(pixelCount, available);
    const std::uint64_t groups = count / Layout::pixelsPerGroup;
    std::uint64_t g = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (;
             g + Layout::groupsPerStep <= groups && g * Layout::bytesPerGroup + Layout::bytesReadPerStep <= sourceSize;
             g += Layout::groupsPerStep)
            Layout::step(source + g * Layout::bytesPerGroup, destination + g * Layout::pixelsPerGroup);
    for (; g < groups; ++g)
        Layout::group(source + g * Layout::bytesPerGroup, destination + g * Layout::pixelsPerGroup);
    const std::uint64_t rest = count - groups * Layout::pixelsPerGroup;
    if (rest > 0)
    {
        std::uint16_t last[Layout::pixelsPerGroup];
        Layout::group(source + groups * Layout::bytesPerGroup, last);
        std::copy(last, last + rest, destination + groups * Layout::pixelsPerGroup);
    }
}
} // namespace DataObjects::FrameDecoder::Packed
