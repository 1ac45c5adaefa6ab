#include "Core/Common/LZ4Compression.h"

#include <lz4.h>

#include <algorithm>
#include <climits>

namespace RTE
{
static_assert(C_LZ4::MaxInputSize == LZ4_MAX_INPUT_SIZE);

namespace
{
//! LZ4 takes sizes as int: a larger capacity is as good as INT_MAX bytes.
int capacityOf(unsigned long destinationSize)
{
    return static_cast<int>(std::min<unsigned long>(destinationSize, INT_MAX));
}
} // namespace

C_LZ4::~C_LZ4() = default;

unsigned long C_LZ4::GetCompressionSizeLimit(unsigned long size)
{
    if (size > MaxInputSize)
    {
        return 0;
    }
    return static_cast<unsigned long>(LZ4_compressBound(static_cast<int>(size)));
}

int C_LZ4::Compress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                    unsigned long& destinationSize)
{
    if (destination == nullptr)
    {
        return CompressionResult::NoDestination;
    }
    // Cutting the size to 32 bits would compress only part of the block.
    if (sourceSize > MaxInputSize)
    {
        destinationSize = 0;
        return BlockTooLarge;
    }
    const int written =
        LZ4_compress_default(reinterpret_cast<const char*>(source), reinterpret_cast<char*>(destination),
                             static_cast<int>(sourceSize), capacityOf(destinationSize));
    if (written <= 0)
    {
        // LZ4 answers 0 when the block does not fit; that is a failure, not an empty block.
        destinationSize = 0;
        return DestinationTooSmall;
    }
    destinationSize = static_cast<unsigned long>(written);
    return CompressionResult::Success;
}

int C_LZ4::Decompress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                      unsigned long& destinationSize)
{
    if (destination == nullptr)
    {
        return CompressionResult::NoDestination;
    }
    // No valid block is this long; cutting the size to 32 bits would decode garbage.
    if (sourceSize > INT_MAX)
    {
        return BlockTooLarge;
    }
    const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(source), reinterpret_cast<char*>(destination),
                                            static_cast<int>(sourceSize), capacityOf(destinationSize));
    if (decoded < 0)
    {
        return decoded;
    }
    destinationSize = static_cast<unsigned long>(decoded);
    return CompressionResult::Success;
}

std::string C_LZ4::GetErrorMessage(int code)
{
    switch (code)
    {
    case CompressionResult::Success:
        return CompressionResult::NoErrorText;
    case CompressionResult::NoDestination:
        return CompressionResult::NoDestinationText;
    case DestinationTooSmall:
        return "LZ4: compressed data does not fit into the destination memory.";
    case BlockTooLarge:
        return "LZ4: data block exceeds the size limit of LZ4.";
    case -1:
        return "Empty input or output buffer.";
    default:
        // LZ4 reports -(bytes read + 1); widen before negating so INT_MIN stays defined.
        return "LZ4 decompression failed after reading " + std::to_string(-static_cast<long long>(code)) + " bytes.";
    }
}
} // namespace RTE
