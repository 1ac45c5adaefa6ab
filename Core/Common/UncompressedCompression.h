#pragma once

#include "Core/Common/CompressionPlugin.h"

namespace RTE
{
//! Codec "Uncompressed": copies the block unchanged both ways.
//! Result codes: 0 success, 1 null destination, 2 destination smaller than the block
//! (`destinationSize` carries the destination's capacity on entry).
class WEXBASE_EXPORT C_Uncompressed : public C_CompressionPlugin<C_Uncompressed>
{
public:
    static constexpr const char* PluginType = "Uncompressed";
    static constexpr const char* PluginDescription = "Uncompressed memory compression";
    //! Unpacked bytes one packed byte gives: the bytes are copied.
    static constexpr unsigned long MaximalExpansion = 1;
    static constexpr int DestinationTooSmall = 2;

    ~C_Uncompressed() override;

    unsigned long GetCompressionSizeLimit(unsigned long size) override;
    int Compress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                 unsigned long& destinationSize) override;
    int Decompress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                   unsigned long& destinationSize) override;
    std::string GetErrorMessage(int code) override;
};
} // namespace RTE
