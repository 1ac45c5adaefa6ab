/*
 * Copies 16-bit pixels byte for byte, without swapping or scaling, and registers the decoder
 * during static initialisation. The encoded size is twice the pixel count, and the source length
 * decides how much decode copies.
 */
#include "Core/DataObjects/FrameDecoders/PackedLayouts.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"

#include <cstring>

namespace DataObjects::FrameDecoder
{
namespace
{
const int registered = frameDecoders().registerDecoder<Raw16>();
}
std::uint64_t Raw16::encodedSize(const unsigned long& pixelCount) const
{
    if (pixelCount == 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Frame size is invalid"));
    return 2 * std::uint64_t(pixelCount);
}

void Raw16::decode(Hn::span<const unsigned char> source, const RTE::MemoryBlock& destination) const
{
    Packed::requireSource(source);
    const std::uint64_t sourceSize = source.size();
    const std::uint64_t destinationSize = destination.size();
    // An odd length would end in half a pixel.
    Packed::requireWholeGroups(sourceSize, 2);
    Packed::requireDestination(sourceSize, destinationSize);
    // An empty source with a non-null pointer is accepted and copies nothing; a larger destination
    // keeps its tail.
    if (sourceSize > 0)
        std::memcpy(destination.get(), source.data(), sourceSize);
}

QString Raw16::id() const
{
    return QStringLiteral("raw-16-bit");
}

QString Raw16::label() const
{
    return QStringLiteral("Raw 16 bit");
}

QVersionNumber Raw16::minimalZentuVersion() const
{
    return QVersionNumber(10, 0, 3);
}

std::unique_ptr<I_FrameDecoder> Raw16::clone() const
{
    return std::make_unique<Raw16>();
}
} // namespace DataObjects::FrameDecoder
