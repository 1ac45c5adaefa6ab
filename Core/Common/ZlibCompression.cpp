#include "Core/Common/ZlibCompression.h"

#include <zlib.h>

namespace RTE
{
namespace
{
//! zlib's compress and uncompress share one signature.
using ZlibCall = int (*)(Bytef* destination, uLongf* destinationLength, const Bytef* source, uLong sourceLength);

//! Runs `call` with the capacity as the destination length; the length it reports is
//! handed back also when zlib fails. Negative zlib codes pass through, positive ones
//! count as success.
int runZlib(ZlibCall call, const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
            unsigned long& destinationSize)
{
    if (destination == nullptr)
    {
        return CompressionResult::NoDestination;
    }
    uLongf length = destinationSize;
    const int code = call(destination, &length, source, sourceSize);
    destinationSize = length;
    return code < 0 ? code : CompressionResult::Success;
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
    return runZlib(&compress, source, sourceSize, destination, destinationSize);
}

int C_Zlib::Decompress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                       unsigned long& destinationSize)
{
    return runZlib(&uncompress, source, sourceSize, destination, destinationSize);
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
