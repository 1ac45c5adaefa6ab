/*
 * Unpacks frames of four 10-bit pixels in five bytes, most significant bits first, into 16-bit
 * pixels, and registers the decoder during static initialisation. encodedSize gives the byte count
 * for a frame; decode checks both buffers before the shared group loop writes anything.
 */
#include "Core/DataObjects/FrameDecoders/PackedLayouts.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"

namespace DataObjects::FrameDecoder
{
namespace
{
const int registered = frameDecoders().registerDecoder<Mono10pmsb>();
}

std::uint64_t Mono10pmsb::encodedSize(const unsigned long& pixelCount) const
{
    // Zero is a multiple of 4, so the group check below would let it through.
    if (pixelCount == 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Frame size is invalid"));
    if (pixelCount % 4 != 0)
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("Mono10pmsb: Invalid frame dimensions (%1), not a multiple of 4")
                      .arg(QString::number(pixelCount)));
    return std::uint64_t(pixelCount) / 4 * 5;
}

void Mono10pmsb::decode(Hn::span<const unsigned char> source, const RTE::MemoryBlock& destination) const
{
    using Layout = Packed::Mono10pmsbLayout;
    Packed::requireSource(source);
    const std::uint64_t sourceSize = source.size();
    const std::uint64_t destinationSize = destination.size();
    const std::uint64_t pixelCount = destinationSize / 2;
    Packed::requireWholeGroups(sourceSize, Layout::bytesPerGroup);
    // Room is needed for the whole source: 10 bytes hold 8 pixels and need 16 bytes. A larger
    // destination keeps its tail unwritten.
    Packed::requireDestination(2 * (sourceSize * 8 / 10), destinationSize);
    // Whole groups only, as encodedSize accepts them.
    Packed::requirePixelMultiple(pixelCount, 4);
    Packed::decodeGroups<Layout>(source.data(), sourceSize, static_cast<std::uint16_t*>(destination.get()), pixelCount);
}

QString Mono10pmsb::id() const
{
    return QStringLiteral("mono-10pmsb");
}

QString Mono10pmsb::label() const
{
    return QStringLiteral("Mono10pmsb to 16 bit");
}

QVersionNumber Mono10pmsb::minimalZentuVersion() const
{
    return QVersionNumber(10, 2, 0);
}

std::unique_ptr<I_FrameDecoder> Mono10pmsb::clone() const
{
    return std::make_unique<Mono10pmsb>();
}
} // namespace DataObjects::FrameDecoder
