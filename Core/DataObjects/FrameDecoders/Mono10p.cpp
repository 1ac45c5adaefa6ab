/*
 * Decodes Mono10p data, where 4 pixels of 10 bits share 5 bytes, into 16-bit pixels, and registers
 * the decoder during static initialisation. The checks on source and destination run before the
 * shared Packed code unpacks the groups.
 */
#include "Core/DataObjects/FrameDecoders/PackedLayouts.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"

namespace DataObjects::FrameDecoder
{
namespace
{
const int registered = frameDecoders().registerDecoder<Mono10p>();
}

std::uint64_t Mono10p::encodedSize(const unsigned long& pixelCount) const
{
    if (pixelCount == 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Frame size is invalid"));
    if (pixelCount % 4 != 0)
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("Mono10p: Invalid frame dimensions (%1), not a multiple of 4")
                      .arg(QString::number(pixelCount)));
    // Dividing first is exact because the count is a multiple of 4: 640 x 480 pixels give 307200 /
    // 4 * 5 = 384000 bytes.
    return std::uint64_t(pixelCount) / 4 * 5;
}

void Mono10p::decode(Hn::span<const unsigned char> source, const RTE::MemoryBlock& destination) const
{
    using Layout = Packed::Mono10pLayout;
    Packed::requireSource(source);
    const std::uint64_t sourceSize = source.size();
    const std::uint64_t destinationSize = destination.size();
    const std::uint64_t pixelCount = destinationSize / 2;
    Packed::requireWholeGroups(sourceSize, Layout::bytesPerGroup);
    // Destination bytes the source calls for: 10 bytes hold 10 * 8 / 10 = 8 pixels and need 16.
    // The group check comes first, since with whole 5-byte groups this division leaves no
    // remainder.
    Packed::requireDestination(2 * (sourceSize * 8 / 10), destinationSize);
    Packed::decodeGroups<Layout>(source.data(), sourceSize, static_cast<std::uint16_t*>(destination.get()), pixelCount);
}

QString Mono10p::id() const
{
    return QStringLiteral("mono-10p");
}

QString Mono10p::label() const
{
    return QStringLiteral("Mono10p to 16 bit");
}

QVersionNumber Mono10p::minimalZentuVersion() const
{
    return QVersionNumber(10, 2, 0);
}

std::unique_ptr<I_FrameDecoder> Mono10p::clone() const
{
    return std::make_unique<Mono10p>();
}
} // namespace DataObjects::FrameDecoder
