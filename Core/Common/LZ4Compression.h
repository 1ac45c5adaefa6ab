#pragma once

#include "Core/Common/CompressionPlugin.h"

namespace RTE
{
//! Codec "LZ4": LZ4 block format (not the frame format). `destinationSize` carries
//! the destination's capacity on entry. Result codes: 0 success, 1 null destination,
//! 2 the compressed block does not fit into the destination, 3 a block beyond LZ4's
//! size limits, LZ4's negative decoding codes unchanged.
class WEXBASE_EXPORT C_LZ4 : public C_CompressionPlugin<C_LZ4>
{
public:
    static constexpr const char* PluginType = "LZ4";
    static constexpr const char* PluginDescription = "LZ4 memory compression";
    //! Unpacked bytes one packed byte gives at most: each length byte of 255 adds 255
    //! bytes of a match.
    static constexpr unsigned long MaximalExpansion = 255;

    //! Largest block LZ4 compresses (LZ4_MAX_INPUT_SIZE).
    static constexpr unsigned long MaxInputSize = 0x7E000000ul;
    static constexpr int DestinationTooSmall = 2;
    static constexpr int BlockTooLarge = 3;

    ~C_LZ4() override;

    //! 0 for blocks above MaxInputSize, else LZ4's worst-case bound.
    unsigned long GetCompressionSizeLimit(unsigned long size) override;
    int Compress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                 unsigned long& destinationSize) override;
    int Decompress(const unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                   unsigned long& destinationSize) override;
    std::string GetErrorMessage(int code) override;
};
} // namespace RTE
