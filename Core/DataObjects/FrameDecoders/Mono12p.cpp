/*
 * Unpacks frames of two 12-bit pixels in three bytes, least significant bits first, into 16-bit
 * pixels, and registers the decoder during static initialisation. The buffer checks in decode
 * throw before the shared loop writes, so a rejected call leaves the destination unchanged.
 */
#include "Core/DataObjects/FrameDecoders/PackedLayouts.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"

namespace DataObjects::FrameDecoder
{
namespace
{
const int registered = frameDecoders().registerDecoder<Mono12p>();
}

std::uint64_t Mono12p::encodedSize(const unsigned long& pixelCount) const
{
    if (pixelCount == 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Frame size is invalid"));
    if (pixelCount % 2 != 0)
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("Mono12p: Invalid frame dimensions (%1)").arg(QString::number(pixelCount)));
    // Whole pairs only: 4 pixels take 6 bytes. Widening comes first so that the product is formed
    // in 64 bits.
    return std::uint64_t(pixelCount) / 2 * 3;
}

void Mono12p::decode(Hn::span<const unsigned char> source, const RTE::MemoryBlock& destination) const
{
    using Layout = Packed::Mono12pLayout;
    Packed::requireSource(source);
    const std::uint64_t sourceSize = source.size();
    const std::uint64_t destinationSize = destination.size();
    const std::uint64_t pixelCount = destinationSize / 2;
    Packed::requireWholeGroups(sourceSize, Layout::bytesPerGroup);
    // 6 source bytes hold 4 pixels and need 8 destination bytes; space beyond that is not written.
    Packed::requireDestination(2 * (sourceSize * 8 / 12), destinationSize);
    Packed::decodeGroups<Layout>(source.data(), sourceSize, static_cast<std::uint16_t*>(destination.get()), pixelCount);
}

QString Mono12p::id() const
{
    return QStringLiteral("mono-12p");
}

QString Mono12p::label() const
{
    return QStringLiteral("Mono12p to 16 bit");
}

QVersionNumber Mono12p::minimalZentuVersion() const
{
    return QVersionNumber(10, 2, 0);
}

std::unique_ptr<I_FrameDecoder> Mono12p::clone() const
{
    return std::make_unique<Mono12p>();
}
} // namespace DataObjects::FrameDecoder
