/*
 * Widens 8-bit pixels to 16 bits and registers the decoder during static initialisation. One
 * source byte makes one pixel, so there is no group rule; the source length sets the loop, after
 * decode has checked that the destination holds two bytes for each.
 */
#include "Core/DataObjects/FrameDecoders/PackedLayouts.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"

#include <cstring>

namespace DataObjects::FrameDecoder
{
namespace
{
const int registered = frameDecoders().registerDecoder<Raw8>();
}
std::uint64_t Raw8::encodedSize(const unsigned long& pixelCount) const
{
    if (pixelCount == 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Frame size is invalid"));
    return std::uint64_t(pixelCount);
}

void Raw8::decode(Hn::span<const unsigned char> source, const RTE::MemoryBlock& destination) const
{
    Packed::requireSource(source);
    const std::uint64_t sourceSize = source.size();
    const std::uint64_t destinationSize = destination.size();
    Packed::requireDestination(2 * sourceSize, destinationSize);
    const unsigned char* in = source.data();
    auto* out = static_cast<std::uint16_t*>(destination.get());
    // Values are not scaled: 255 stays 255. An empty source writes nothing, and slots beyond the
    // source length keep their content.
    for (std::uint64_t i = 0; i < sourceSize; ++i)
        out[i] = in[i];
}

QString Raw8::id() const
{
    return QStringLiteral("raw-8-bit");
}

QString Raw8::label() const
{
    return QStringLiteral("8 to 16 bit");
}

QVersionNumber Raw8::minimalZentuVersion() const
{
    return QVersionNumber(10, 2, 0);
}

std::unique_ptr<I_FrameDecoder> Raw8::clone() const
{
    return std::make_unique<Raw8>();
}
} // namespace DataObjects::FrameDecoder
