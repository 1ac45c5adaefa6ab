/*
 * Unpacks pairs of 12-bit pixels that share the middle byte of a three-byte group, and registers
 * the decoder during static initialisation. The destination size sets how many pixels are decoded,
 * and decode asks encodedSize how many source bytes they need. Odd pixel counts are accepted.
 */
#include "Core/DataObjects/FrameDecoders/PackedLayouts.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"

namespace DataObjects::FrameDecoder
{
namespace
{
const int registered = frameDecoders().registerDecoder<Mono12packed>();
}

std::uint64_t Mono12packed::encodedSize(const unsigned long& pixelCount) const
{
    if (pixelCount == 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Frame size is invalid"));
    // An odd count rounds up to a whole group; the last pixel position of it stays unused.
    return (std::uint64_t(pixelCount) / 2 + pixelCount % 2) * 3;
}

void Mono12packed::decode(Hn::span<const unsigned char> source, const RTE::MemoryBlock& destination) const
{
    using Layout = Packed::Mono12packedLayout;
    Packed::requireSource(source);
    const std::uint64_t sourceSize = source.size();
    const std::uint64_t destinationSize = destination.size();
    const std::uint64_t pixelCount = destinationSize / 2;
    Packed::requireWholeGroups(sourceSize, Layout::bytesPerGroup);
    // 5 pixels need 9 bytes, the third group being half used. A destination with no room for a
    // pixel throws here, in encodedSize.
    const std::uint64_t need = encodedSize(static_cast<unsigned long>(pixelCount));
    if (sourceSize < need)
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("Source too small: need %1 bytes for %2 pixels, but got %3 bytes")
                      .arg(QString::number(need), QString::number(pixelCount), QString::number(sourceSize)));
    // Source groups beyond the requested pixels are ignored; for an odd count the loop unpacks the
    // last group aside and copies one pixel.
    Packed::decodeGroups<Layout>(source.data(), sourceSize, static_cast<std::uint16_t*>(destination.get()), pixelCount);
}

QString Mono12packed::id() const
{
    return QStringLiteral("mono-12packed");
}

QString Mono12packed::label() const
{
    return QStringLiteral("Mono12packed to 16 bit");
}

QVersionNumber Mono12packed::minimalZentuVersion() const
{
    return QVersionNumber(10, 2, 0);
}

std::unique_ptr<I_FrameDecoder> Mono12packed::clone() const
{
    return std::make_unique<Mono12packed>();
}
} // namespace DataObjects::FrameDecoder
