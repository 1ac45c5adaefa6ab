/*
 * Packs 16-bit words, stored low byte first, into 12 bits each and unpacks them again, working on
 * single bytes so that no alignment is needed. Both directions compute the result size, let
 * checkBlock verify the arguments, convert the full groups and then a possible lone last word.
 * destinationSize is overwritten only on success, so after an error code it still holds the
 * capacity.
 */
#include "Core/Common/TwelveBitCompression.h"

namespace RTE
{
namespace
{
//! The checks that packing and unpacking share, in their order: a destination, a source
//! size the direction accepts (else `badSizeCode`), room for the `needed` bytes.
int checkBlock(const unsigned char* destination, bool sourceSizeValid, int badSizeCode, unsigned long needed,
               unsigned long destinationSize)
{
    // The first failing check decides the code: a null destination is reported even when the
    // source size is bad as well.
    if (destination == nullptr)
    {
        return CompressionResult::NoDestination;
    }
    if (!sourceSizeValid)
    {
        return badSizeCode;
    }
    if (destinationSize < needed)
    {
        return C_12bit::DestinationTooSmall;
    }
    return CompressionResult::Success;
}
} // namespace

C_12bit::~C_12bit() = default;

unsigned long C_12bit::packedSize(unsigned long sourceSize)
{
    // 10 bytes give 3 * 2 + 2 = 8. Dividing first keeps the product from overflowing.
    return 3 * (sourceSize / 4) + sourceSize % 4;
}

unsigned long C_12bit::unpackedSize(unsigned long packedSize)
{
    // The inverse of packedSize for even sizes: 8 bytes give 4 * 2 + 2 = 10.
    return 4 * (packedSize / 3) + packedSize % 3;
}

// For 10 bytes this is 6 + 1 + 4 = 11, enough for the 8 that packing writes. The added 4 also
// covers a lone last word, which packs to 2 bytes where the rounded-down term counts 1.
unsigned long C_12bit::GetCompressionSizeLimit(unsigned long size)
{
    // (3 * size) / 4 + 4 without overflowing for huge sizes.
    return 3 * (size / 4) + (3 * (size % 4)) / 4 + 4;
}

int C_12bit::Compress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                      unsigned long& destinationSize)
{
    const unsigned long size = packedSize(sourceSize);
    if (const int code = checkBlock(destination, sourceSize % 2 == 0, OddSourceSize, size, destinationSize);
        code != CompressionResult::Success)
    {
        return code;
    }

    const unsigned char* in = source;
    const unsigned char* const pairsEnd = source + (sourceSize - sourceSize % 4);
    unsigned char* out = destination;
    for (; in != pairsEnd; in += 4, out += 3)
    {
        out[0] = in[0];
        // The words 0x0ABC and 0x0123 lie in memory as BC 0A 23 01 and become BC A2 31. The cast
        // cuts off bits 12 to 15 of the first word.
        out[1] = static_cast<unsigned char>((in[1] << 4) | (in[2] >> 4));
        out[2] = static_cast<unsigned char>((in[2] << 4) | (in[3] & 0x0F));
    }
    // The size is even here, so exactly one word of two bytes remains.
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
    const unsigned long size = unpackedSize(sourceSize);
    if (const int code = checkBlock(destination, sourceSize % 3 != 1, InvalidPackedSize, size, destinationSize);
        code != CompressionResult::Success)
    {
        return code;
    }

    const unsigned char* in = source;
    const unsigned char* const groupsEnd = source + (sourceSize - sourceSize % 3);
    unsigned char* out = destination;
    for (; in != groupsEnd; in += 3, out += 4)
    {
        out[0] = in[0];
        out[1] = static_cast<unsigned char>(in[1] >> 4);
        // BC A2 31 turns back into BC 0A 23 01; the top four bits of each word come out as zero.
        out[2] = static_cast<unsigned char>((in[1] << 4) | (in[2] >> 4));
        out[3] = static_cast<unsigned char>(in[2] & 0x0F);
    }
    // Remainder 1 was refused above, so two bytes remain and hold one word.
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
    // Success and unlisted codes share this text.
    default:
        return CompressionResult::NoErrorText;
    }
}
} // namespace RTE
