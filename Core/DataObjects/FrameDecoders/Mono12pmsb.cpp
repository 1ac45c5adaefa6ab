/*
 * Unpacks two 12-bit pixels from three bytes, most significant bits first, into 16-bit values, and
 * registers the decoder during static initialisation. encodedSize and decode both insist on whole
 * pixel pairs, and decode makes its checks before the shared loop touches the destination.
 */
#include "Core/DataObjects/FrameDecoders/PackedLayouts.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"

namespace DataObjects::FrameDecoder
{
namespace
{
const int registered = frameDecoders().registerDecoder<Mono12pmsb>();
}

std::uint64_t Mono12pmsb::encodedSize(const unsigned long& pixelCount) const
{
    if (pixelCount == 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Frame size is invalid"));
    if (pixelCount % 2 != 0)
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("Mono12pmsb: Invalid frame dimensions (%1)").arg(QString::number(pixelCount)));
    return std::uint64_t(pixelCount) / 2 * 3;
}

void Mono12pmsb::decode(Hn::span<const unsigned char> source, const RTE::MemoryBlock& destination) const
{
    using Layout = Packed::Mono12pmsbLayout;
    Packed::requireSource(source);
    const std::uint64_t sourceSize = source.size();
    const std::uint64_t destinationSize = destination.size();
    // Counts the 16-bit slots of the destination; an odd trailing byte is dropped by the division.
    const std::uint64_t pixelCount = destinationSize / 2;
    Packed::requireWholeGroups(sourceSize, Layout::bytesPerGroup);
    Packed::requireDestination(2 * (sourceSize * 8 / 12), destinationSize);
    // An odd slot count is refused even when the source would fit: 3 source bytes into 6
    // destination bytes, 3 slots, throws.
    Packed::requirePixelMultiple(pixelCount, 2);
    Packed::decodeGroups<Layout>(source.data(), sourceSize, static_cast<std::uint16_t*>(destination.get()), pixelCount);
}

QString Mono12pmsb::id() const
{
    return QStringLiteral("mono-12pmsb");
}

QString Mono12pmsb::label() const
{
    return QStringLiteral("Mono12pmsb to 16 bit");
}

QVersionNumber Mono12pmsb::minimalZentuVersion() const
{
    return QVersionNumber(10, 2, 0);
}

std::unique_ptr<I_FrameDecoder> Mono12pmsb::clone() const
{
    return std::make_unique<Mono12pmsb>();
}
} // namespace DataObjects::FrameDecoder
