#include "Core/DataObjects/FrameDecoders/PackedLayouts.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"

#include <array>
#include <cstring>

namespace DataObjects::FrameDecoder
{
// Not registered: a host constructs it directly.

namespace
{
//! Every byte value times the weight, rounded to single precision.
constexpr std::array<float, 256> weighted(float weight)
{
    std::array<float, 256> products{};
    for (int b = 0; b < 256; ++b)
        products[std::size_t(b)] = float(b) * weight;
    return products;
}

constexpr std::array<float, 256> firstWeighted = weighted(29.89f);
constexpr std::array<float, 256> secondWeighted = weighted(11.4f);
constexpr std::array<float, 256> thirdWeighted = weighted(58.7f);
} // namespace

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
    // In single precision and in this order, each product rounded before the sum. The
    // products come from tables of every byte value times its weight, which hold exactly
    // the rounded products; this file is built without contraction into fused
    // multiply-adds, so the sums are rounded as written. A trailing incomplete pixel is
    // not read.
    for (std::uint64_t i = 0; i < pixelCount; ++i, in += 3)
    {
        const float s = firstWeighted[in[0]] + secondWeighted[in[1]];
        const float g = thirdWeighted[in[2]] + s;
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
