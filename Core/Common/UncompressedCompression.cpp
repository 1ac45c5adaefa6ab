/*
 * Passes blocks through unchanged: packing and unpacking are the same checked copy, done by
 * copyBlock. On failure neither the destination nor destinationSize is touched; on success
 * destinationSize becomes the number of bytes copied.
 */
#include "Core/Common/UncompressedCompression.h"

#include <cstring>

namespace RTE
{
namespace
{
int copyBlock(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
              unsigned long& destinationSize)
{
    if (destination == nullptr)
    {
        return CompressionResult::NoDestination;
    }
    if (destinationSize < sourceSize)
    {
        return C_Uncompressed::DestinationTooSmall;
    }
    // memcpy requires valid pointers even for zero bytes, so an empty block, whose source may be
    // null, skips the call.
    if (sourceSize > 0)
    {
        // The two blocks must not overlap, as memcpy demands.
        std::memcpy(destination, source, sourceSize);
    }
    destinationSize = sourceSize;
    return CompressionResult::Success;
}
} // namespace

C_Uncompressed::~C_Uncompressed() = default;

unsigned long C_Uncompressed::GetCompressionSizeLimit(unsigned long size)
{
    // Exact rather than an estimate, since nothing is added to the data.
    return size;
}

int C_Uncompressed::Compress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                             unsigned long& destinationSize)
{
    return copyBlock(source, sourceSize, destination, destinationSize);
}

int C_Uncompressed::Decompress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                               unsigned long& destinationSize)
{
    return copyBlock(source, sourceSize, destination, destinationSize);
}

std::string C_Uncompressed::GetErrorMessage(int code)
{
    switch (code)
    {
    case CompressionResult::NoDestination:
        return CompressionResult::NoDestinationText;
    case DestinationTooSmall:
        return CompressionResult::DestinationTooSmallText;
    default:
        return CompressionResult::NoErrorText;
    }
}
} // namespace RTE
