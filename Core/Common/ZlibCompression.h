#pragma once

#include "Core/Common/CompressionPlugin.h"

namespace RTE
{
//! Codec "Zlib": zlib streams (RFC 1950) at zlib's default level.
//! `destinationSize` carries the destination's capacity on entry. Result codes:
//! 0 success, 1 null destination, zlib's negative codes unchanged.
class WEXBASE_EXPORT C_Zlib : public C_CompressionPlugin<C_Zlib>
{
public:
    static constexpr const char* PluginType = "Zlib";
    static constexpr const char* PluginDescription = "Zlib memory compression";
    //! Unpacked bytes one packed byte gives at most: a deflate match of 258 bytes takes
    //! two bits at the least.
    static constexpr unsigned long MaximalExpansion = 1032;

    ~C_Zlib() override;

    unsigned long GetCompressionSizeLimit(unsigned long size) override;
    int Compress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                 unsigned long& destinationSize) override;
    int Decompress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                   unsigned long& destinationSize) override;
    std::string GetErrorMessage(int code) override;
};
} // namespace RTE
