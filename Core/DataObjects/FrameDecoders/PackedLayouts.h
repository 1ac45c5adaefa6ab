#pragma once

// The group layouts of the packed monochrome decoders and the checks and loop they
// share. A group is a run of bytes holding a whole number of pixels; groups follow each
// other without gaps.

#include "Core/Common/Exception.h"
#include "Core/Common/MemoryBlock.h"
#include "Utils/Span.h"

#include <QString>

#include <algorithm>
#include <cstdint>

namespace DataObjects::FrameDecoder::Packed
{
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
    // Several groups per step keep the loop body long enough to be scheduled well.
    constexpr std::uint64_t step = 4;
    std::uint64_t g = 0;
    for (; g + step <= groups; g += step)
    {
        const std::uint8_t* b = source + g * Layout::bytesPerGroup;
        std::uint16_t* p = destination + g * Layout::pixelsPerGroup;
        Layout::group(b, p);
        Layout::group(b + Layout::bytesPerGroup, p + Layout::pixelsPerGroup);
        Layout::group(b + 2 * Layout::bytesPerGroup, p + 2 * Layout::pixelsPerGroup);
        Layout::group(b + 3 * Layout::bytesPerGroup, p + 3 * Layout::pixelsPerGroup);
    }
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
