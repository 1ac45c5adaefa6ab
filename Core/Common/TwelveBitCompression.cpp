#include "Core/Common/TwelveBitCompression.h"

namespace RTE
{
C_12bit::~C_12bit() = default;

unsigned long C_12bit::packedSize(unsigned long sourceSize)
{
    return 3 * (sourceSize / 4) + sourceSize % 4;
}

unsigned long C_12bit::unpackedSize(unsigned long packedSize)
{
    return 4 * (packedSize / 3) + packedSize % 3;
}

unsigned long C_12bit::GetCompressionSizeLimit(unsigned long size)
{
    // (3 * size) / 4 + 4 without overflowing for huge sizes.
    return 3 * (size / 4) + (3 * (size % 4)) / 4 + 4;
}

int C_12bit::Compress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                      unsigned long& destinationSize)
{
    if (destination == nullptr)
    {
        return CompressionResult::NoDestination;
    }
    if (sourceSize % 2 != 0)
    {
        return OddSourceSize;
    }
    const unsigned long size = packedSize(sourceSize);
    if (destinationSize < size)
    {
        return DestinationTooSmall;
    }

    const unsigned char* in = source;
    const unsigned char* const pairsEnd = source + (sourceSize - sourceSize % 4);
    unsigned char* out = destination;
    for (; in != pairsEnd; in += 4, out += 3)
    {
        out[0] = in[0];
        out[1] = static_cast<unsigned char>((in[1] << 4) | (in[2] >> 4));
        out[2] = static_cast<unsigned char>((in[2] << 4) | (in[3] & 0x0F));
    }
    if (sourceSize % 4 != 0)
    {
        out[0] = in[0];
        out[1] = static_cast<unsigned char>(in[1] << 4);
    }
    destinationSize = size;
    return CompressionResult::Success;
}

int C_12bit::Decompress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                        unsigned long& destinationSize)
{
    if (destination == nullptr)
    {
        return CompressionResult::NoDestination;
    }
    if (sourceSize % 3 == 1)
    {
        return InvalidPackedSize;
    }
    const unsigned long size = unpackedSize(sourceSize);
    if (destinationSize < size)
    {
        return DestinationTooSmall;
    }

    const unsigned char* in = source;
    const unsigned char* const groupsEnd = source + (sourceSize - sourceSize % 3);
    unsigned char* out = destination;
    for (; in != groupsEnd; in += 3, out += 4)
    {
        out[0] = in[0];
        out[1] = static_cast<unsigned char>(in[1] >> 4);
        out[2] = static_cast<unsigned char>((in[1] << 4) | (in[2] >> 4));
        out[3] = static_cast<unsigned char>(in[2] & 0x0F);
    }
    if (sourceSize % 3 != 0)
    {
        out[0] = in[0];
        out[1] = static_cast<unsigned char>(in[1] >> 4);
    }
    destinationSize = size;
    return CompressionResult::Success;
}

std::string C_12bit::GetErrorMessage(int code)
{
    switch (code)
    {
    case CompressionResult::NoDestination:
        return CompressionResult::NoDestinationText;
    case OddSourceSize:
        return "Source size must be multiple of 2 (for words).";
    case DestinationTooSmall:
        return CompressionResult::DestinationTooSmallText;
    case InvalidPackedSize:
        return "Packed 12bit data size must not be 1 more than a multiple of 3.";
    default:
        return CompressionResult::NoErrorText;
    }
}
} // namespace RTE
