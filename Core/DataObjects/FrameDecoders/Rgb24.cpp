#include "Core/DataObjects/FrameDecoders/PackedLayouts.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"

#include <cstring>

namespace DataObjects::FrameDecoder
{
// Not registered: a host constructs it directly.

std::uint64_t Rgb24::encodedSize(const unsigned long& pixelCount) const
{
    if (pixelCount == 0)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Frame size is invalid"));
    return 3 * std::uint64_t(pixelCount);
}

void Rgb24::decode(Hn::span<const unsigned char> source, const RTE::MemoryBlock& destination) const
{
    Packed::requireSource(source);
    const std::uint64_t sourceSize = source.size();
    const std::uint64_t destinationSize = destination.size();
    const std::uint64_t pixelCount = sourceSize / 3;
    Packed::requireDestination(2 * pixelCount, destinationSize);
    const unsigned char* in = source.data();
    auto* out = static_cast<std::uint16_t*>(destination.get());
    // In single precision and in this order, each product rounded before the sum; this
    // file is built without contraction into fused multiply-adds so that every pixel is
    // the same whether the loop runs on vector registers or not. A trailing incomplete
    // pixel is not read.
    for (std::uint64_t i = 0; i < pixelCount; ++i)
    {
        const float b0 = in[3 * i];
        const float b1 = in[3 * i + 1];
        const float b2 = in[3 * i + 2];
        const float s = b0 * 29.89f + b1 * 11.4f;
        const float g = b2 * 58.7f + s;
        out[i] = static_cast<std::uint16_t>(g);
    }
}

QString Rgb24::id() const
{
    return QStringLiteral("rgb-24");
}

QString Rgb24::label() const
{
    return QStringLiteral("RGB 24");
}

QVersionNumber Rgb24::minimalZentuVersion() const
{
    return QVersionNumber(10, 2, 1);
}

std::unique_ptr<I_FrameDecoder> Rgb24::clone() const
{
    return std::make_unique<Rgb24>();
}
} // namespace DataObjects::FrameDecoder
