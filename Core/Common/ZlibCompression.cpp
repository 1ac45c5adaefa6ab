#include "Core/Common/ZlibCompression.h"

#include <zlib.h>

namespace RTE
{
namespace
{
//! Negative zlib codes pass through; zlib's positive codes count as success.
int resultOf(int zlibCode)
{
    return zlibCode < 0 ? zlibCode : CompressionResult::Success;
}
} // namespace

C_Zlib::~C_Zlib() = default;

unsigned long C_Zlib::GetCompressionSizeLimit(unsigned long size)
{
    return compressBound(size);
}

int C_Zlib::Compress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                     unsigned long& destinationSize)
{
    if (destination == nullptr)
    {
        return CompressionResult::NoDestination;
    }
    uLongf length = destinationSize;
    const int code = compress(destination, &length, source, sourceSize);
    destinationSize = length;
    return resultOf(code);
}

int C_Zlib::Decompress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                       unsigned long& destinationSize)
{
    if (destination == nullptr)
    {
        return CompressionResult::NoDestination;
    }
    uLongf length = destinationSize;
    const int code = uncompress(destination, &length, source, sourceSize);
    destinationSize = length;
    return resultOf(code);
}

std::string C_Zlib::GetErrorMessage(int code)
{
    switch (code)
    {
    case Z_VERSION_ERROR:
        return "Zlib: Z_VERSION_ERROR";
    case Z_BUF_ERROR:
        return "Zlib: Z_BUF_ERROR";
    case Z_MEM_ERROR:
        return "Zlib: Z_MEM_ERROR";
    case Z_DATA_ERROR:
        return "Zlib: Z_DATA_ERROR";
    case Z_STREAM_ERROR:
        return "Zlib: Z_STREAM_ERROR";
    case Z_ERRNO:
        return "Zlib: Z_ERRNO";
    case CompressionResult::NoDestination:
        return CompressionResult::NoDestinationText;
    default:
        return CompressionResult::NoErrorText;
    }
}
} // namespace RTE
